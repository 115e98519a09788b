// ZvdbConnection: how the zvdb tool reaches a file — through table cursors,
// as the installer does — and the console login prompt the engine asks
// when a cursor opens an enciphered file and no password was given.
#include <algorithm>
#include <istream>

#include "database/ZvDB.h"
#include "database/ZvDBTable.h"
#include "tools/zvdb/ZvdbInternal.h"

namespace velmorak::zvdb {

namespace {

// The shell's database component, which its cursors name.
constexpr const char* kShellDatabaseName = "zvdb_shell";

void Wipe(std::string& Text) {
  SecureZero(Text.data(), Text.size());
  Text.clear();
}

}  // namespace

// --- The login prompt ---------------------------------------------------------------

struct TConsoleLogin::TSaved {
  TZvLoginHook Hook;
};

TConsoleLogin::TConsoleLogin(const TConsole& Console) : FSaved(std::make_unique<TSaved>()) {
  FSaved->Hook = SetZvLoginHook([Console](const std::string& FileName, std::string& Password) {
    std::string line;
    if (Console.InIsTerminal) {
      if (!ReadHiddenLine("Database Login: " + FileName + "\nPassword: ", line)) return false;
    } else {
      if (!Console.In || !std::getline(*Console.In, line)) return false;
      if (!line.empty() && line.back() == '\r') line.pop_back();
    }
    try {
      Password = ToAnsi(line, "the password");
    } catch (...) {
      Wipe(line);
      throw;
    }
    Wipe(line);
    return true;
  });
}

TConsoleLogin::~TConsoleLogin() {
  SetZvLoginHook(std::move(FSaved->Hook));
}

// --- The connection ---------------------------------------------------------------

TConnection::TConnection(std::string File, std::optional<std::string> AnsiPassword, bool Shell)
    : FFile(std::move(File)), FPassword(std::move(AnsiPassword)), FShell(Shell) {}

TConnection::~TConnection() {
  try {
    Close();
  } catch (...) {
    // Reported by Close when the command ends normally; here an error is
    // already on its way.
  }
  if (FPassword) Wipe(*FPassword);
}

void TConnection::Connect() {
  if (FDatabase) return;
  if (FShell) {
    auto db = std::make_unique<TZvDatabase>(nullptr);
    db->SetDatabaseName(kShellDatabaseName);
    db->SetFileName(FFile);
    // Cursors that fail to open drop their reference: the connection (and
    // the password checked with it) stays for the next command.
    db->SetKeepConnection(true);
    if (FPassword) db->SetPassword(*FPassword);
    db->Open();
    db->CheckCanAccess();
    FShellDatabase = std::move(db);
    FDatabase = FShellDatabase.get();
    return;
  }
  // The session's temporary database of the path, which the cursors share;
  // the reference held here keeps it while no cursor is open.
  TZvSession* session = DefaultSession();
  TZvDatabase* db = session->OpenDatabase(FFile, nullptr, true);
  try {
    if (FPassword) db->SetPassword(*FPassword);
    db->CheckCanAccess();
  } catch (...) {
    session->CloseDatabase(db);
    throw;
  }
  FDatabase = db;
}

void TConnection::Close() {
  // Last opened, first closed; the file after its cursors.
  while (!FTables.empty()) {
    std::unique_ptr<TZvTable> t = std::move(FTables.back());
    FTables.pop_back();
    t->Close();
  }
  if (!FDatabase) return;
  TZvDatabase* db = FDatabase;
  FDatabase = nullptr;
  if (FShellDatabase) {
    std::unique_ptr<TZvDatabase> own = std::move(FShellDatabase);
    own->Close();
  } else {
    db->Session()->CloseDatabase(db);
  }
}

std::vector<std::string> TConnection::TableNames() {
  Connect();
  std::vector<std::string> names;
  for (int i = 0; i < FDatabase->TableDefs().Count(); ++i)
    names.push_back(FDatabase->TableDefs().Items(i).Name);
  return names;
}

TZvTable& TConnection::Table(const std::string& AnsiName) {
  Connect();
  const int at = FDatabase->TableDefs().IndexOf(AnsiName);
  const std::string name = at >= 0 ? FDatabase->TableDefs().Items(at).Name : AnsiName;
  for (const auto& t : FTables)
    if (t->TableName() == name) return *t;
  auto t = std::make_unique<TZvTable>(nullptr);
  t->SetDatabaseName(FShell ? kShellDatabaseName : FFile);
  t->SetTableName(name);
  if (!FShell && FPassword) {
    const std::string* password = &*FPassword;
    t->BeforeOpen = [password](TDataSet* DataSet) {
      static_cast<TZvTable*>(DataSet)->SetPassword(*password);
    };
  }
  t->Open();  // "Table '%s' not found" for a name the file lacks
  FTables.push_back(std::move(t));
  return *FTables.back();
}

void TConnection::Refresh(const std::string& AnsiName) {
  if (!AnsiName.empty()) {
    Table(AnsiName).Refresh();
    return;
  }
  for (const auto& t : FTables) t->Refresh();
}

}  // namespace velmorak::zvdb
