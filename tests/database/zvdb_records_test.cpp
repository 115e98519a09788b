// The zvdb tool on the table cursor, driven in-process: reading (tables,
// schema, dump in its formats, orders and filters), finding (index keys,
// ranges, Locate, a filter on top), writing (set, append, delete with their
// counts and failures), the text boundary between UTF-8 and the ANSI code
// page, the shell and the console login. Every error is one line and a
// non-zero status, and leaves the file as it was.
#include <gtest/gtest.h>

#include <functional>
#include <streambuf>

#include "CursorTestSupport.h"
#include "ZvdbTestSupport.h"
#include "database/ZvDBSession.h"
#include "tools/zvdb/Json.h"

namespace velmorak {
namespace {

using namespace dbtest;

// Six clients. ByNom is unique and case-insensitive ("beta" sorts between
// Alpha and Delta); ByVille orders by town, then quantity. Zeta leaves every
// other field out, so it holds empty text and zeros (there is no null).
//   index order  PK: 1 2 3 4 5 6   ByNom: 1 2 4 5 3 6   ByVille: 6 4 1 3 5 2
const char* kClients = R"({"tables": [
  {"name": "Clients",
   "fields": [
     {"name": "Id", "type": "ftAutoInc"},
     {"name": "Nom", "type": "ftString", "size": 12},
     {"name": "Ville", "type": "ftString", "size": 12},
     {"name": "Qty", "type": "ftSmallint"},
     {"name": "Solde", "type": "ftFloat"},
     {"name": "Actif", "type": "ftBoolean"},
     {"name": "Ne", "type": "ftDate"},
     {"name": "Vu", "type": "ftDateTime"},
     {"name": "Notes", "type": "ftMemo"},
     {"name": "Logo", "type": "ftBlob"}],
   "indexes": [
     {"name": "PK", "fields": ["Id"], "options": ["tiPrimary"]},
     {"name": "ByNom", "fields": ["Nom"], "options": ["tiUnique", "tiCaseInsensitive"]},
     {"name": "ByVille", "fields": ["Ville", "Qty"]}],
   "rows": [
     {"Nom": "Alpha", "Ville": "Lyon", "Qty": 5, "Solde": 10.5, "Actif": true, "Ne": "2015-03-15",
      "Vu": "2015-03-15T08:00:00.000", "Notes": "first"},
     {"Nom": "beta", "Ville": "Paris", "Qty": 20, "Solde": -2, "Actif": false, "Ne": "2016-01-01"},
     {"Nom": "Gamma", "Ville": "Lyon", "Qty": 20, "Solde": 0, "Actif": true, "Ne": "1999-12-31"},
     {"Nom": "Delta", "Ville": "Besançon", "Qty": 7, "Solde": 100, "Actif": false, "Ne": "2015-03-15"},
     {"Nom": "Epsilon", "Ville": "Paris", "Qty": 5, "Solde": 3.25, "Actif": true},
     {"Nom": "Zeta"}]},
  {"name": "Vide", "fields": [{"name": "X", "type": "ftInteger"}]}]})";

class ZvdbRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    Write(dir.File("s.json"), kClients);
    ASSERT_EQ(Zvdb({"create", dir.File("s.json"), db}).status, 0);
  }
  // The Ids a command prints, in its order (csv output).
  std::string Ids(std::vector<std::string> args) {
    args.insert(args.begin() + 1, db);
    for (const char* a : {"--table", "Clients", "--format", "csv"}) args.push_back(a);
    const ToolRun r = Zvdb(args);
    EXPECT_EQ(r.status, 0) << r.err;
    return FirstColumn(r.out);
  }
  TempDir dir;
  // db is declared after dir and so is built after it.
  const std::string db = dir.File("c.zvc");
};

TEST_F(ZvdbRecords, TablesSchemaAndDumpFormats) {
  // The counts come from the fixture: six clients with ten fields and three indexes, and Vide with
  // nothing but X.
  ToolRun r = Zvdb({"tables", db});
  EXPECT_EQ(r.out,
            "Clients\t6 record(s)\t10 field(s)\t3 index(es)\nVide\t0 record(s)\t1 field(s)\t0 index(es)\n");

  // The table name "vide" finds Vide. In the text schema, each field is one tab-separated line
  // giving its name, type and size.
  r = Zvdb({"schema", db, "--table", "vide"});
  EXPECT_EQ(r.out, "# Vide\nfield\tX\tftInteger\t0\n");
  r = Zvdb({"schema", db, "--format", "json"});
  ASSERT_EQ(r.status, 0) << r.err;
  const json::Value schema = json::Parse(r.out);
  const json::Value& clients = schema.Find("tables")->items.at(0);
  EXPECT_EQ(clients.Find("name")->text, "Clients");
  const json::Value& nom = clients.Find("fields")->items.at(1);
  EXPECT_EQ(nom.Find("name")->text + " " + nom.Find("type")->text + " " + nom.Find("size")->text,
            "Nom ftString 12");
  const json::Value& byVille = clients.Find("indexes")->items.at(2);
  EXPECT_EQ(byVille.Find("fields")->items.size(), 2u);
  EXPECT_EQ(byVille.Find("fields")->items.at(1).text, "Qty");
  const json::Value& byNom = clients.Find("indexes")->items.at(1);
  ASSERT_EQ(byNom.Find("options")->items.size(), 2u);
  // The options were written as ti names in the schema and come back as ix names.
  EXPECT_EQ(byNom.Find("options")->items.at(0).text, "ixUnique");
  EXPECT_EQ(byNom.Find("options")->items.at(1).text, "ixCaseInsensitive");

  // Text: a "# table" line, names and values tab-separated; Zeta's left-out
  // fields read as empty text, 0, false and the zero date.
  r = Zvdb({"dump", db, "--table", "Clients", "--index", "ByVille"});
  // The output is cut after the third newline: the "# Clients" line, the field names, and the
  // first row in ByVille order. That row is Zeta (Id 6), because its empty Ville sorts first; its
  // left-out fields show 0, false and the 1899-12-30 zero date.
  EXPECT_EQ(r.out.substr(0, r.out.find('\n', r.out.find('\n', r.out.find('\n') + 1) + 1) + 1),
            "# Clients\nId\tNom\tVille\tQty\tSolde\tActif\tNe\tVu\tNotes\tLogo\n"
            "6\tZeta\t\t0\t0\tfalse\t1899-12-30\t1899-12-30T00:00:00.000\t\t\n");
  r = Zvdb({"dump", db, "--table", "Clients", "--format", "csv"});
  // In CSV an empty blob is an empty last column, hence the trailing comma.
  EXPECT_NE(r.out.find("\n1,Alpha,Lyon,5,10.5,true,2015-03-15,2015-03-15T08:00:00.000,first,\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\n4,Delta,Besançon,7,100,false,"), std::string::npos) << r.out;
  // Without --table, the JSON dump covers every table. Numbers keep their text form ("10.5"),
  // booleans are Bool values, and a blob is an object with a base64 member.
  r = Zvdb({"dump", db, "--format", "json"});
  const json::Value dump = json::Parse(r.out);
  ASSERT_EQ(dump.Find("tables")->items.size(), 2u);
  const json::Value& alpha = dump.Find("tables")->items[0].Find("rows")->items.at(0);
  EXPECT_EQ(alpha.Find("Solde")->text, "10.5");
  EXPECT_EQ(alpha.Find("Actif")->kind, json::Value::Bool);
  EXPECT_EQ(alpha.Find("Logo")->Find("base64")->text, "");
  EXPECT_TRUE(dump.Find("tables")->items[1].Find("rows")->items.empty());
}

TEST_F(ZvdbRecords, DumpOrdersAndFilters) {
  // Some worked results. LIKE '%a' keeps names ending in a (Alpha, beta, Gamma, Delta, Zeta),
  // which gives "1 2 3 4 6". 'G*' matches Gamma only while partial compare is on. "Qty >= 7 and
  // Actif" keeps Gamma alone, since beta and Delta are inactive. "Solde > 1.5" gives 10.5, 100 and
  // 3.25, that is Ids 1, 4 and 5.
  struct Case {
    std::vector<std::string> args;
    std::string ids;
  } cases[] = {
      {{"dump"}, "1 2 3 4 5 6"},
      {{"dump", "--index", "ByVille"}, "6 4 1 3 5 2"},
      {{"dump", "--index", "bynom"}, "1 2 4 5 3 6"},
      {{"dump", "--filter", "Ville = 'Lyon'"}, "1 3"},
      {{"dump", "--filter", "Ville = 'lyon'"}, ""},
      {{"dump", "--filter", "Ville = 'lyon'", "--case-insensitive"}, "1 3"},
      {{"dump", "--filter", "Nom = 'G*'"}, "3"},
      {{"dump", "--filter", "Nom = 'G*'", "--no-partial-compare"}, ""},
      {{"dump", "--filter", "Qty >= 7 and Actif"}, "3"},
      {{"dump", "--filter", "Ville = '' and Qty = 0 and Solde = 0"}, "6"},  // no null
      {{"dump", "--filter", "Ne = '03/15/2015'"}, "1 4"},                   // month/day/year
      {{"dump", "--filter", "Ne = '2015-03-15'"}, "1 4"},
      {{"dump", "--filter", "Solde > 1.5"}, "1 4 5"},
      {{"dump", "--filter", "Ville = 'Besançon'"}, "4"},  // UTF-8 given, CP1252 stored
      {{"dump", "--filter", "Nom LIKE '%a'"}, "1 2 3 4 6"},
      {{"dump", "--filter", "Notes = 'first'"}, "1"},
      {{"dump", "--index", "ByVille", "--filter", "Qty = 5"}, "1 5"},
  };
  for (const Case& c : cases) EXPECT_EQ(Ids(c.args), c.ids) << c.args.back();
}

TEST_F(ZvdbRecords, FindByKeyRangeAndLocate) {
  // Ranges follow ByVille order (6 4 1 3 5 2). "Lyon;5" to "Paris;5" takes Lyon 5, Lyon 20 and
  // Paris 5 (Ids 1 3 5) and stops before Paris 20. "A" to "M" takes Besançon and the two Lyon
  // rows; Zeta's empty town sorts before "A". Locate prints only the first match: Ville=Lyon gives
  // 1.
  struct Case {
    std::vector<std::string> args;
    std::string ids;
  } cases[] = {
      {{"find", "--index", "ByVille", "Lyon"}, "1 3"},
      {{"find", "--index", "ByVille", "Lyon", "20"}, "3"},
      {{"find", "--index", "ByVille", "--range", "Lyon;5", "Paris;5"}, "1 3 5"},
      {{"find", "--index", "ByVille", "--range", "A", "M"}, "4 1 3"},
      {{"find", "--index", "ByNom", "gamma"}, "3"},  // the index's own case option
      {{"find", "--index", "PK", "4"}, "4"},
      {{"find", "--index", "ByVille", "Nowhere"}, ""},  // nothing found is no error
      {{"find", "--index", "ByVille", "Lyon", "--filter", "Qty > 5"}, "3"},
      {{"find", "--index", "ByVille", "--range", "A", "Z", "--filter", "Actif"}, "1 3 5"},
      {{"find", "--locate", "Nom=Gamma"}, "3"},
      {{"find", "--locate", "Nom=gam", "--partial-key", "--case-insensitive"}, "3"},
      {{"find", "--locate", "Nom=gam", "--partial-key"}, ""},
      {{"find", "--locate", "Ville=Paris;Qty=20"}, "2"},  // through ByVille
      {{"find", "--locate", "Qty=20;Ville=Paris"}, "2"},  // another order: a scan
      {{"find", "--locate", "Ville=Lyon"}, "1"},
      {{"find", "--locate", "Ville=Lyon", "--filter", "Qty > 5"}, "3"},
      {{"find", "--locate", "Nom=Alpha", "--filter", "Ville <> 'Lyon'"}, ""},  // hidden by the filter
      {{"find", "--locate", "Ne=2015-03-15"}, "1"},
      {{"find", "--locate", "Ville=besançon", "--case-insensitive"}, "4"},
  };
  for (const Case& c : cases) {
    std::string text;
    for (const std::string& a : c.args) text += a + " ";
    EXPECT_EQ(Ids(c.args), c.ids) << text;
  }
}

TEST_F(ZvdbRecords, EveryErrorIsOneLineAndLeavesTheFile) {
  Write(dir.File("bytes"), "xyz");
  // A byte snapshot of the file, so the test can prove that no failing command wrote anything.
  const std::vector<std::uint8_t> before = Slurp(db);
  // Status 1 marks an error met while running. Status 2 marks a usage error, whose message ends
  // with the pointer to zvdb help.
  struct Case {
    std::vector<std::string> args;
    std::string err;
    int status;
  } cases[] = {
      {{"dump", "--table", "Nope"}, "Table 'Nope' not found", 1},
      {{"dump", "--table", "Clients", "--index", "Nope"},
       "Index 'Nope' not found; table 'Clients' has the indexes PK, ByNom, ByVille",
       1},
      {{"dump", "--table", "Vide", "--index", "X"}, "Index 'X' not found; table 'Vide' has no index", 1},
      {{"dump", "--table", "Clients", "--filter", "Qty >"}, "Expression expected but nothing found", 1},
      {{"dump", "--table", "Clients", "--filter", "Ville IS NULL"},
       "Filter expression incorrectly terminated",
       1},
      {{"dump", "--table", "Clients", "--filter", "Phone = 1"}, "Field 'Phone' not found", 1},
      {{"dump", "--table", "Clients", "--filter", "Ville = 'ā'"},
       "the filter: 'ā' is not in the ANSI code page",
       1},
      {{"find", "--table", "Clients", "--index", "ByVille", "Lyon", "x"},
       "field 'Qty': 'x' is not a valid integer value",
       1},
      {{"find", "--table", "Clients", "--index", "ByVille", "--range", "A;1", "B;y"},
       "field 'Qty': 'y' is not a valid integer value",
       1},
      {{"find", "--table", "Clients", "--index", "ByVille", "Lyon", "5", "9"},
       "3 key values given for index 'ByVille' of 2 key fields",
       1},
      {{"find", "--table", "Clients", "--locate", "Ville=Lyon;Qty=abc"},
       "field 'Qty': 'abc' is not a valid integer value",
       1},
      {{"find", "--table", "Clients", "--locate", "Nope=1"}, "Field 'Nope' not found", 1},
      {{"find", "--table", "Clients", "--locate", "Nom=ā"},
       "field 'Nom': 'ā' is not in the ANSI code page",
       1},
      {{"set", "--table", "Clients", "--where", "Nom=Alpha", "Qty=70000"},
       "Value 70000 is out of range for field 'Qty' (-32768 to 32767)",
       1},
      {{"set", "--table", "Clients", "--where", "Nom=Alpha", "Ne=2015-02-30"},
       "field 'Ne': '2015-02-30' is not a valid date",
       1},
      {{"set", "--table", "Clients", "--where", "Nom=Alpha", "Nom=Ω"},
       "field 'Nom': 'Ω' is not in the ANSI code page",
       1},
      {{"set", "--table", "Clients", "--where", "Qty=many", "Nom=X"},
       "field 'Qty': 'many' is not a valid integer value",
       1},
      {{"set", "--table", "Clients", "--where", "Nom=Nobody", "Qty=1"},
       "no record of table 'Clients' matches --where",
       1},
      {{"set", "--table", "Clients", "--where", "Nom=Alpha", "Nom=BETA"},
       "Invalid unique field value 'BETA'",
       1},
      {{"set", "--table", "Clients", "Logo=@" + dir.File("none")},
       "field 'Logo': cannot read " + dir.File("none"),
       1},
      {{"append", "--table", "Clients", "Nope=1"}, "Field 'Nope' not found", 1},
      {{"append", "--table", "Clients", "Nom=alpha"}, "Invalid unique field value 'alpha'", 1},
      {{"delete", "--table", "Clients", "--where", "Solde=lots"},
       "field 'Solde': 'lots' is not a valid floating point value",
       1},
      {{"dump", "--bogus"}, "unknown option --bogus (zvdb help shows the usage)", 2},
      {{"set", "Nom=X"}, "set needs --table (zvdb help shows the usage)", 2},
      {{"set", "--table", "Clients"}, "set needs FIELD=VALUE (zvdb help shows the usage)", 2},
      {{"set", "--table", "Clients", "Nom"},
       "the assignment 'Nom' is not FIELD=VALUE (zvdb help shows the usage)",
       2},
      {{"delete", "--table", "Clients"}, "delete needs --where FIELD=VALUE (zvdb help shows the usage)", 2},
      {{"find", "--table", "Clients"}, "find needs --index NAME or --locate (zvdb help shows the usage)", 2},
      {{"find", "--table", "Clients", "--index", "PK"},
       "find --index needs KEY values or --range (zvdb help shows the usage)",
       2},
      {{"dump", "--filter", "Qty = 1"},
       "dump --index and --filter need --table (zvdb help shows the usage)",
       2},
      {{"dump", "--case-insensitive"},
       "--case-insensitive goes with --filter or --locate (zvdb help shows the usage)",
       2},
      {{"tables", "--table", "T"}, "tables takes no --table (zvdb help shows the usage)", 2},
      {{"schema", "--format", "csv"}, "unknown format 'csv' (text or json) (zvdb help shows the usage)", 2},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin() + 1, db);
    const ToolRun r = Zvdb(args);
    // Each error is exactly one line with the "zvdb: " prefix. The message shows the command and
    // the argument after FILE.
    EXPECT_EQ(r.err, "zvdb: " + c.err + "\n") << args[0] << " " << args[2];
    EXPECT_EQ(r.status, c.status) << c.err;
  }
  // With no arguments at all, the tool exits with the usage status.
  EXPECT_EQ(Zvdb({}).status, 2);
  EXPECT_EQ(Zvdb({"dump"}).err, "zvdb: dump needs FILE first (zvdb help shows the usage)\n");
  EXPECT_EQ(Zvdb({"refresh", db}).status, 2);  // a shell command only
  // After every failing command above, the file is unchanged byte for byte.
  EXPECT_EQ(Slurp(db), before);
}

TEST_F(ZvdbRecords, SetAppendDeleteThroughTheCursor) {
  const std::string blob = dir.File("logo.bin");
  // The explicit length 3 keeps the embedded null byte, which a C string would cut off.
  Write(blob, std::string("\x00\x01\xff", 3));
  // The steps run in order on the same file. Ville=Paris matches beta and Epsilon, so 2 records
  // change. "@path" reads a file, while "@@home" stores the literal "@home". Appending to Clients
  // prints the new autoinc Id (7), while Vide prints a count. Two --where options must both match,
  // so the second Paris delete finds nothing. The last step matches Alpha and Gamma: Alpha becomes
  // Same, and renaming Gamma breaks the unique index.
  struct Step {
    std::vector<std::string> args;
    std::string out;
    int status = 0;
  } steps[] = {
      // Without --where: the record the cursor opens on (the first).
      {{"set", "--table", "Clients", "Notes=changed"}, "1 record(s) changed\n"},
      {{"set", "--table", "Clients", "--where", "Ville=Paris", "Qty=9", "Actif=FALSE"},
       "2 record(s) changed\n"},
      {{"set", "--table", "Clients", "--where", "Nom=Gamma", "Logo=@" + blob, "Notes=@@home",
        "Vu=2020-01-02 03:04:05.006"},
       "1 record(s) changed\n"},
      // An empty value clears: empty text, 0, the zero date.
      {{"set", "--table", "Clients", "--where", "Nom=Delta", "Qty=", "Ne=", "Ville=", "Nom=Çédille"},
       "1 record(s) changed\n"},
      {{"append", "--table", "Clients", "Nom=Eta", "Ville=Nice", "Solde=1e3"}, "7\n"},
      {{"append", "--table", "Vide", "X=-4"}, "1 record(s) appended\n"},
      {{"delete", "--table", "Clients", "--where", "Ville=Paris", "--where", "Qty=9"},
       "2 record(s) deleted\n"},
      {{"delete", "--table", "Clients", "--where", "Ville=Paris"}, "0 record(s) deleted\n"},
      // Two matches; the second post breaks the unique index: the first stays
      // written, the second is cancelled.
      {{"set", "--table", "Clients", "--where", "Ville=Lyon", "Nom=Same"}, "", 1},
  };
  for (const Step& s : steps) {
    std::vector<std::string> args = s.args;
    args.insert(args.begin() + 1, db);
    const ToolRun r = Zvdb(args);
    EXPECT_EQ(r.out, s.out) << args[0] << " " << args.back() << "\n" << r.err;
    EXPECT_EQ(r.status, s.status) << r.err;
  }
  // In PK order the five remaining rows are Ids 1, 3, 4, 6 and 7, so row 0 is the renamed Alpha,
  // row 1 Gamma, row 2 Delta, and row 4 Eta.
  const ToolRun r = Zvdb({"dump", db, "--table", "Clients", "--format", "json"});
  const json::Value rows = *json::Parse(r.out).Find("tables")->items.at(0).Find("rows");
  ASSERT_EQ(rows.items.size(), 5u) << r.out;
  auto field = [&](std::size_t row, const char* name) { return rows.items.at(row).Find(name)->text; };
  EXPECT_EQ(field(0, "Nom"), "Same");
  EXPECT_EQ(field(0, "Notes"), "changed");
  EXPECT_EQ(field(1, "Nom"), "Gamma");
  // The three blob bytes come back as four base64 characters.
  EXPECT_EQ(rows.items[1].Find("Logo")->Find("base64")->text, "AAH/");
  EXPECT_EQ(field(1, "Notes"), "@home");
  EXPECT_EQ(field(1, "Vu"), "2020-01-02T03:04:05.006");
  EXPECT_EQ(field(2, "Nom"), "Çédille");
  // Delta's cleared fields read as empty text, 0 and the zero date.
  EXPECT_EQ(field(2, "Ville") + "|" + field(2, "Qty") + "|" + field(2, "Ne"), "|0|1899-12-30");
  EXPECT_EQ(field(4, "Id") + " " + field(4, "Nom") + " " + field(4, "Qty") + " " + field(4, "Solde"),
            "7 Eta 0 1000");
  EXPECT_EQ(Zvdb({"dump", db, "--table", "Vide", "--format", "csv"}).out, "X\n-4\n");
  // The text reached the file in the ANSI code page.
  TZvFileDatabase engine;
  engine.Open(db);
  TZvTableIO* t = engine.FindTableIO("Clients");
  t->Open();
  Row row(*t);
  row.Read(*t->GetList(0), 2);
  EXPECT_EQ(row.GetText(1),
            "\xC7\xE9"
            "dille");
  engine.Close();
  // After all the writes, the file still passes the tool's check.
  EXPECT_EQ(Zvdb({"check", db}).status, 0);
}

// On an empty table, set without --where adds a record; the second set then changes that record,
// so only X=4 remains.
TEST_F(ZvdbRecords, SetOnAnEmptyTableAddsTheRecord) {
  EXPECT_EQ(Zvdb({"set", db, "--table", "Vide", "X=3"}).out, "1 record(s) changed\n");
  EXPECT_EQ(Zvdb({"set", db, "--table", "Vide", "X=4"}).out, "1 record(s) changed\n");
  EXPECT_EQ(Zvdb({"dump", db, "--table", "Vide", "--format", "csv"}).out, "X\n4\n");
}

TEST_F(ZvdbRecords, ALockTimeOutIsOneLineAndWritesNothing) {
  const std::vector<std::uint8_t> before = Slurp(db);
  TZvSession* session = DefaultSession();
  // The session is shared by the tests, so its lock settings are saved here and restored
  // afterwards.
  const int retries = session->LockRetryCount(), wait = session->LockWaitTime();
  // Few retries with a short wait keep the time-out fast.
  session->SetLockRetryCount(3);
  session->SetLockWaitTime(20);
  {
    // The lock is held only inside this block; leaving the block releases it before the settings
    // are restored.
    ByteLockHolder other(db);  // another writer, holding the file
    ASSERT_TRUE(other.Locked);
    const ToolRun r = Zvdb({"set", db, "--table", "Clients", "--where", "Nom=Alpha", "Qty=1"});
    EXPECT_EQ(r.err, "zvdb: Wait for unlock time out\n");
    EXPECT_EQ(r.status, 1);
  }
  session->SetLockRetryCount(retries);
  session->SetLockWaitTime(wait);
  EXPECT_EQ(Slurp(db), before);
  // Once the other writer is gone, the same set succeeds.
  EXPECT_EQ(Zvdb({"set", db, "--table", "Clients", "--where", "Nom=Alpha", "Qty=1"}).status, 0);
}

// Standard input for the shell that runs Before(k) just before it hands out
// line k, so a test can change the file between two commands.
class ScriptBuf : public std::streambuf {
 public:
  ScriptBuf(std::vector<std::string> Lines, std::function<void(std::size_t)> Before)
      : FLines(std::move(Lines)), FBefore(std::move(Before)) {}

 protected:
  // Lines are handed out one at a time, each with a "\n". FBefore(k) runs just before line k, so
  // it runs only after the reader has used up every line before k. With no lines left, the result
  // is end of file.
  int_type underflow() override {
    if (FNext >= FLines.size()) return traits_type::eof();
    FBefore(FNext);
    FLine = FLines[FNext++] + "\n";
    // FLine is a member, so the get area stays valid until the next underflow replaces it.
    setg(FLine.data(), FLine.data(), FLine.data() + FLine.size());
    return traits_type::to_int_type(FLine[0]);
  }

 private:
  std::vector<std::string> FLines;
  std::function<void(std::size_t)> FBefore;
  std::size_t FNext = 0;
  std::string FLine;
};

TEST_F(ZvdbRecords, ShellRunsAScriptAndStopsAtItsFirstError) {
  const std::string script =
      "# set up\n"
      "\n"
      "append --table Vide X=5\n"
      "dump --table Vide --format csv\n"
      "find --table Clients --index PK 3 --format csv\n"
      "dump --table 'Clients' --filter \"Nom = 'G*'\" --format csv\n"
      "set --table Vide X=oops\n"
      "append --table Vide X=6\n";
  ToolRun r = Zvdb({"shell", db}, script);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "zvdb: line 7: field 'X': 'oops' is not a valid integer value\n");
  // The filter dump matches only Gamma, so its output equals the output of finding PK 3.
  EXPECT_EQ(r.out, "1 record(s) appended\nX\n5\n" +
                       Zvdb({"find", db, "--table", "Clients", "--index", "PK", "3", "--format", "csv"}).out +
                       Zvdb({"find", db, "--table", "Clients", "--index", "PK", "3", "--format", "csv"}).out);
  EXPECT_EQ(Zvdb({"dump", db, "--table", "Vide", "--format", "csv"}).out, "X\n5\n");  // line 8 never ran

  r = Zvdb({"shell", db}, "tables\nfrob\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "zvdb: line 2: unknown command 'frob' (help shows the commands)\n");
  r = Zvdb({"shell", db}, "dump --table 'Vide\n");
  EXPECT_EQ(r.err, "zvdb: line 1: unterminated quote ' in the line\n");
  // --password is refused inside the shell as a usage error.
  EXPECT_EQ(Zvdb({"shell", db}, "dump --password x\n").status, 2);
}

TEST_F(ZvdbRecords, ShellAtATerminalPromptsAndGoesOnAfterAnError) {
  // The last argument marks input as a terminal. The shell then prompts before every line, goes on
  // after the bad set, and stops at quit, so X=7 never runs.
  const ToolRun r =
      Zvdb({"shell", db}, "set --table Vide X=oops\nappend --table Vide X=6\nquit\nappend --table Vide X=7\n",
           true);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "zvdb: field 'X': 'oops' is not a valid integer value\n");
  // Three prompts appear: before the failing line, before the append (followed by its output), and
  // before quit.
  EXPECT_EQ(r.out, "zvdb> zvdb> 1 record(s) appended\nzvdb> ");
  EXPECT_EQ(Zvdb({"dump", db, "--table", "Vide", "--format", "csv"}).out, "X\n6\n");
}

TEST_F(ZvdbRecords, ShellCursorsStayOpenUntilRefresh) {
  // Before line 2 another connection appends a record; the shell's open
  // cursor shows it only after refresh.
  ScriptBuf script({"dump --table Vide --format csv", "dump --table Vide --format csv", "refresh",
                    "dump --table Vide --format csv", "refresh --table Vide", "tables"},
                   [&](std::size_t line) {
                     if (line == 1 || line == 4) {
                       const std::string x = line == 1 ? "X=1" : "X=2";
                       EXPECT_EQ(Zvdb({"append", db, "--table", "Vide", x}).status, 0);
                     }
                   });
  std::istream in(&script);
  std::ostringstream out, err;
  // The tool runs in-process with input that is not a terminal.
  EXPECT_EQ(RunZvdb({"shell", db}, in, false, out, err), 0) << err.str();
  EXPECT_EQ(out.str(),
            "X\nX\nX\n1\n"
            "Clients\t6 record(s)\t10 field(s)\t3 index(es)\nVide\t2 record(s)\t1 field(s)\t0 index(es)\n");
}

// An enciphered copy of the fixture, password "s3cret".
class ZvdbLogin : public ZvdbRecords {
 protected:
  void SetUp() override {
    std::string schema = kClients;
    // Inserted just after the opening brace, the member with its trailing comma comes before
    // "tables".
    schema.insert(1, R"("encrypt": {"algorithm": "Blowfish", "password": "s3cret"}, )");
    Write(dir.File("s.json"), schema);
    ASSERT_EQ(Zvdb({"create", dir.File("s.json"), db}).status, 0);
  }
};

// unread is what the command left on standard input. The prompt reads exactly one line, so
// "REST\n" stays, and a password given with --password leaves the input untouched.
TEST_F(ZvdbLogin, ThePromptReadsOneLineOnceAndCancelLeavesTheFile) {
  const std::vector<std::uint8_t> before = Slurp(db);
  struct Case {
    std::vector<std::string> args;
    std::string input, out, err, unread;
    int status;
  } cases[] = {
      {{"tables"},
       "s3cret\nREST\n",
       "Clients\t6 record(s)\t10 field(s)\t3 index(es)\nVide\t0 record(s)\t1 field(s)\t0 index(es)\n",
       "",
       "REST\n",
       0},
      // Both tables' cursors open on one connection: asked once.
      {{"dump", "--format", "csv"}, "s3cret\nREST\n", "", "", "REST\n", 0},
      {{"tables"}, "", "", "zvdb: login cancelled; the file was not opened\n", "", 1},
      {{"set", "--table", "Vide", "X=1"}, "", "", "zvdb: login cancelled; the file was not opened\n", "", 1},
      {{"tables"}, "wrong\n", "", "zvdb: Access denied\n", "", 1},
      // A password given is not asked for, and a wrong one is refused.
      {{"tables", "--password", "wrong"}, "s3cret\n", "", "zvdb: Access denied\n", "s3cret\n", 1},
      {{"tables", "--password", "ā"},
       "",
       "",
       "zvdb: the password: 'ā' is not in the ANSI code page\n",
       "",
       1},
      {{"find", "--password", "s3cret", "--table", "Clients", "--index", "PK", "2", "--format", "csv"},
       "s3cret\n",
       "Id,Nom,Ville,Qty,Solde,Actif,Ne,Vu,Notes,Logo\n2,beta,Paris,20,-2,false,2016-01-01,1899-12-30T00:00:"
       "00.000,,\n",
       "",
       "s3cret\n",
       0},
      {{"shell"},
       "s3cret\ntables\n",
       "Clients\t6 record(s)\t10 field(s)\t3 index(es)\nVide\t0 record(s)\t1 field(s)\t0 index(es)\n",
       "",
       "",
       0},
      {{"shell"}, "", "", "zvdb: login cancelled; the file was not opened\n", "", 1},
      {{"check"}, "s3cret\n", "", "zvdb: Access denied\n", "s3cret\n", 1},  // storage level: no prompt
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin() + 1, db);
    const ToolRun r = Zvdb(args, c.input);
    // Nothing but the command's output on standard output.
    if (!c.out.empty() || c.status != 0) {
      EXPECT_EQ(r.out, c.out) << args[0];
    }
    EXPECT_EQ(r.err, c.err) << args[0];
    EXPECT_EQ(r.unread, c.unread) << args[0];
    EXPECT_EQ(r.status, c.status) << args[0] << " " << r.err;
  }
  // Neither cancelled logins nor refused passwords change the file.
  EXPECT_EQ(Slurp(db), before);
}

}  // namespace
}  // namespace velmorak
