// KolvaneData: reading the installation back, one source at a time, each
// failure turned into a sentence for the window.
#include "demo/Kolvane/KolvaneData.h"

#include <cmath>
#include <exception>
#include <memory>

#include "database/ZvDBTable.h"
#include "platform/classes/CodePages.h"
#include "platform/classes/DateTime.h"
#include "platform/os/FileSystem.h"
#include "platform/os/Registry.h"

namespace velmorak::kolvane {

namespace {

// The engine says "Access denied." for a password that does not fit; the
// user reads it in French.
std::string Reason(const std::exception& e) {
  // Any engine message containing "Access denied" becomes the French sentence about the refused
  // password. Any other message keeps its text with one trailing period dropped, because every
  // caller appends its own period.
  std::string text = e.what();
  if (text.find("Access denied") != std::string::npos) return "mot de passe de la base refusé";
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

// One table of the configuration, opened read-only with the password.
class TConfigTable {
 public:
  TConfigTable(const std::string& File, const char* Table) : FTable(std::make_unique<TZvTable>(nullptr)) {
    FTable->SetDatabaseName(File);
    FTable->SetTableName(Table);
    FTable->SetReadOnly(true);
    // The password is set in BeforeOpen, so it is applied at the moment Open runs on the cursor.
    FTable->BeforeOpen = [this](TDataSet*) { FTable->SetPassword(TablePassword); };
    FTable->Open();
  }
  // Callers read inside a try block, so this destructor also runs while an engine exception
  // unwinds. Letting Close throw here would end the program.
  ~TConfigTable() {
    try {
      FTable->Close();
    } catch (const std::exception&) {
      // Closing a read-only cursor writes nothing; a failure here loses nothing.
    }
  }
  // Gives callers direct access to the cursor (RecordCount, First, FindField) without exposing
  // ownership.
  TZvTable* operator->() { return FTable.get(); }
  // A field's text, empty when the table lacks the field.
  std::string Text(const char* Field) {
    TField* f = FTable->FindField(Field);
    // A null field and a missing field both give an empty string. The stored text is converted
    // from ANSI to UTF-8 for the window.
    return f && !f->IsNull() ? AnsiToUtf8(f->AsString()) : std::string();
  }

 private:
  std::unique_ptr<TZvTable> FTable;
};

std::string Joined(const std::string& Folder, const std::string& Name) {
  // A folder already ending in either slash is joined as is. Any other folder, including an empty
  // one, gets the platform delimiter in between.
  if (!Folder.empty() && (Folder.back() == '\\' || Folder.back() == '/')) return Folder + Name;
  return Folder + os::PathDelim() + Name;
}

void ReadConfig(TInstalledProduct& p) {
  try {
    TConfigTable config(p.ConfigFile, "Config");
    // An empty table leaves ConfigRead false. ReadInstalledProduct then skips the exercise
    // database check.
    if (config->RecordCount() <= 0) {
      p.Problems.push_back("La table Config ne contient aucun enregistrement.");
      return;
    }
    // Only the first record is read.
    config->First();
    if (TField* f = config->FindField("Exercice"); f && !f->IsNull()) p.Exercice = f->AsInteger();
    p.AppPath = config.Text("App_Path");
    p.PdfPath = config.Text("Prn_PdfPath");
    p.SavePath = config.Text("Save_Path");
    p.Langue = config.Text("Langue");
    if (TField* f = config->FindField("Install_Date"); f && !f->IsNull())
      p.InstallDate = FormatDateTime("dd/mm/yyyy", f->AsDateTime());
    if (TField* f = config->FindField("Install_Time"); f && !f->IsNull())
      p.InstallTime = FormatDateTime("dd/mm/yyyy hh:nn:ss", f->AsDateTime());
    // Set last, so an exception thrown while reading any field leaves ConfigRead false.
    p.ConfigRead = true;
  } catch (const std::exception& e) {
    p.Problems.push_back("La table Config n'a pas pu être lue : " + Reason(e) + ".");
  }
}

void ReadSociete(TInstalledProduct& p) {
  try {
    TConfigTable societe(p.ConfigFile, "Societe");
    if (societe->RecordCount() <= 0) {
      p.Problems.push_back("La table Societe ne contient aucun enregistrement.");
      return;
    }
    societe->First();
    for (const char* name : SocieteFieldNames) {
      std::string value;
      // The capital is rounded to a whole number before grouping, e.g. 1500000.4 becomes 1500000
      // and then "1 500 000". A null capital stays empty.
      if (std::string(name) == "CapitalS") {
        if (TField* f = societe->FindField(name); f && !f->IsNull())
          value = GroupThousands(std::llround(f->AsFloat()));
      } else {
        value = societe.Text(name);
      }
      // Every name gets an entry in SocieteFieldNames order, even an empty one.
      p.Societe.emplace_back(name, value);
    }
    p.SocieteRead = true;
  } catch (const std::exception& e) {
    p.Problems.push_back("La table Societe n'a pas pu être lue : " + Reason(e) + ".");
  }
}

void ReadRegistry(TInstalledProduct& p) {
  try {
    os::TRegistry registry(os::KEY_READ_ACCESS);
    registry.SetRootKey(os::rkLocalMachine);
    // Without the key, Registry stays empty, RegistryValue returns "" for every name, and only
    // this one sentence is added.
    if (!registry.OpenKeyReadOnly(RegistryKey)) {
      p.Problems.push_back(std::string("La clé de registre ") + RegistryKeyText + " est absente.");
      return;
    }
    for (const char* name : RegistryValueNames) {
      // A missing value still gets an empty entry, so Registry keeps the installer's order and
      // length.
      if (!registry.ValueExists(name)) {
        p.Problems.push_back(std::string("La valeur de registre \"") + name + "\" est absente.");
        p.Registry.emplace_back(name, "");
        continue;
      }
      p.Registry.emplace_back(name, registry.ReadString(name));
    }
    registry.CloseKey();
    p.RegistryRead = true;
  } catch (const std::exception& e) {
    p.Problems.push_back(std::string("Le registre n'a pas pu être lu : ") + Reason(e) + ".");
  }
}

}  // namespace

// Linear search that returns the first match. The result is empty for an unknown field or when
// Societe was never filled.
std::string TInstalledProduct::SocieteValue(const std::string& Field) const {
  for (const auto& [name, value] : Societe)
    if (name == Field) return value;
  return {};
}

// Same lookup over Registry.
std::string TInstalledProduct::RegistryValue(const std::string& Name) const {
  for (const auto& [name, value] : Registry)
    if (name == Name) return value;
  return {};
}

std::string GroupThousands(long long Value) {
  const bool negative = Value < 0;
  // Through unsigned, so the smallest value has a magnitude too.
  std::string digits = std::to_string(negative ? 0ull - static_cast<unsigned long long>(Value)
                                               : static_cast<unsigned long long>(Value));
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A blank goes before each digit that starts a group of three counted from the right. For
    // "1500000" (size 7) this happens at i=1 and i=4, giving "1 500 000". For -250 the digits are
    // "250", which yields "-250".
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ' ';
    out += digits[i];
  }
  return negative ? "-" + out : out;
}

// Problems accumulate in a fixed order: config file, Config, Societe, exercise database, registry.
// The registry is read even when the file is missing.
TInstalledProduct ReadInstalledProduct(const std::string& Folder) {
  TInstalledProduct p;
  p.Folder = Folder;
  p.ConfigFile = Joined(Folder, ConfigFileName);
  if (!os::FileExists(p.ConfigFile)) {
    p.Problems.push_back("Le fichier de configuration " + p.ConfigFile + " est introuvable.");
  } else {
    ReadConfig(p);
    ReadSociete(p);
  }
  if (p.ConfigRead) {
    // With Exercice 7, the name is "DBEx_7.FDB" and the file is looked for in Folder, then
    // Ex_Data, then that name.
    const std::string name = "DBEx_" + std::to_string(p.Exercice) + ".FDB";
    p.ExerciseFile = Joined(Joined(Folder, "Ex_Data"), name);
    p.ExerciseDatabase = os::FileExists(p.ExerciseFile);
    if (!p.ExerciseDatabase)
      p.Problems.push_back("La base de l'exercice " + std::to_string(p.Exercice) + " (Ex_Data" +
                           os::PathDelim() + name + ") est introuvable.");
  }
  ReadRegistry(p);
  return p;
}

}  // namespace velmorak::kolvane
