// zvdb dump --filter and zvdb find against SQLite: the same rows go into a
// file made by zvdb create and into an SQLite table, and each zvdb command
// must print the records the equivalent query selects, in the same order.
// Where the engine's rules differ from SQL the query is written to compute
// the engine's answer, and a comment says which rule.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "ZvdbTestSupport.h"

namespace velmorak {
namespace {

using namespace dbtest;

struct Client {
  int id;
  std::string nom, ville;
  int qty;
  double solde;
  bool actif;
  std::string ne;
};

// Forty rows from a fixed rule: repeated towns (one of them accented, one
// empty), quantities 0..24, negative and fractional balances, a few dates.
std::vector<Client> Clients() {
  const char* names[] = {"Alpha", "beta", "Gamma", "delta", "Epsilon", "Zeta", "eta", "Theta"};
  // Towns differ in their first letter, so the index's collation and
  // SQLite's byte order agree on them.
  const char* towns[] = {"Lyon", "Paris", "Besançon", "", "Nice", "Lyon"};
  std::vector<Client> out;
  for (int i = 1; i <= 40; ++i)
    out.push_back({i, std::string(names[i % 8]) + std::to_string(i), towns[i % 6], (i * 7) % 25,
                   ((i * 13) % 17 - 5) * 1.25, i % 3 == 0,
                   Format("20%02d-0%d-%02d", 10 + i % 7, 1 + i % 9, 1 + i % 28)});
  return out;
}

class ZvdbVersusSqlite : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string rows;
    for (const Client& c : Clients())
      rows += Format(R"(%s{"Nom": "%s", "Ville": "%s", "Qty": %d, "Solde": %s, "Actif": %s, "Ne": "%s"})",
                     rows.empty() ? "" : ",\n", c.nom.c_str(), c.ville.c_str(), c.qty,
                     FloatToStr(c.solde).c_str(), c.actif ? "true" : "false", c.ne.c_str());
    Write(dir.File("s.json"), R"({"tables": [{"name": "Clients", "fields": [
      {"name": "Id", "type": "ftAutoInc"}, {"name": "Nom", "type": "ftString", "size": 12},
      {"name": "Ville", "type": "ftString", "size": 12}, {"name": "Qty", "type": "ftSmallint"},
      {"name": "Solde", "type": "ftFloat"}, {"name": "Actif", "type": "ftBoolean"}, {"name": "Ne", "type": "ftDate"}],
      "indexes": [{"name": "PK", "fields": ["Id"], "options": ["tiPrimary"]},
                  {"name": "ByVille", "fields": ["Ville", "Qty"]},
                  {"name": "ByNomCI", "fields": ["Nom"], "options": ["tiCaseInsensitive"]}],
      "rows": [)" + rows + "]}]}");
    ASSERT_EQ(Zvdb({"create", dir.File("s.json"), db}).status, 0);

    ASSERT_EQ(sqlite3_open(":memory:", &sql), SQLITE_OK);
    Exec(
        "CREATE TABLE Clients (Id INTEGER PRIMARY KEY, Nom TEXT, Ville TEXT, Qty INTEGER, Solde REAL, "
        "Actif INTEGER, Ne TEXT)");
    // The engine's LIKE tells case apart; SQLite's does not unless told.
    Exec("PRAGMA case_sensitive_like = ON");
    for (const Client& c : Clients())
      Exec(Format("INSERT INTO Clients VALUES (%d, '%s', '%s', %d, %s, %d, '%s')", c.id, c.nom.c_str(),
                  c.ville.c_str(), c.qty, FloatToStr(c.solde).c_str(), c.actif ? 1 : 0, c.ne.c_str()));
  }
  void TearDown() override { sqlite3_close(sql); }

  void Exec(const std::string& statement) {
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(sql, statement.c_str(), nullptr, nullptr, &error), SQLITE_OK) << error << "\n"
                                                                                         << statement;
  }
  // The Ids a query selects, in its order, joined by blanks.
  std::string Query(const std::string& where, const std::string& order) {
    std::string ids;
    sqlite3_stmt* st = nullptr;
    const std::string q = "SELECT Id FROM Clients WHERE " + where + " ORDER BY " + order;
    EXPECT_EQ(sqlite3_prepare_v2(sql, q.c_str(), -1, &st, nullptr), SQLITE_OK) << q;
    while (sqlite3_step(st) == SQLITE_ROW)
      ids += (ids.empty() ? "" : " ") + std::to_string(sqlite3_column_int(st, 0));
    sqlite3_finalize(st);
    return ids;
  }
  std::string Zv(std::vector<std::string> args) {
    args.insert(args.begin() + 1, db);
    for (const char* a : {"--table", "Clients", "--format", "csv"}) args.push_back(a);
    const ToolRun r = Zvdb(args);
    EXPECT_EQ(r.status, 0) << r.err;
    return FirstColumn(r.out);
  }

  TempDir dir;
  const std::string db = dir.File("c.zvc");
  sqlite3* sql = nullptr;
};

TEST_F(ZvdbVersusSqlite, FiltersSelectWhatSqlSelects) {
  struct Case {
    std::string filter;
    std::vector<std::string> options;
    std::string where;
  } cases[] = {
      {"Ville = 'Lyon'", {}, "Ville = 'Lyon'"},
      {"Ville = 'lyon'", {"--case-insensitive"}, "Ville = 'lyon' COLLATE NOCASE"},
      {"Ville = 'Besançon'", {}, "Ville = 'Besançon'"},
      {"Ville <> 'Paris' and Qty >= 7", {}, "Ville <> 'Paris' AND Qty >= 7"},
      {"Actif or Solde < -3", {}, "Actif OR Solde < -3"},
      {"not (Qty > 3 and Qty < 20)", {}, "NOT (Qty > 3 AND Qty < 20)"},
      {"Solde * 2 > 7.5", {}, "Solde * 2 > 7.5"},
      {"Qty / 4 > 3", {}, "Qty / 4.0 > 3"},  // "/" gives a real
      {"Ville IN ('Nice', 'Paris', 'nowhere')", {}, "Ville IN ('Nice', 'Paris', 'nowhere')"},
      {"Nom LIKE '%ta_'", {}, "Nom LIKE '%ta_'"},
      {"Nom LIKE 'e%'", {}, "Nom LIKE 'e%'"},
      {"UPPER(Nom) = 'BETA1'", {}, "upper(Nom) = 'BETA1'"},
      {"SUBSTRING(Nom, 2, 3) = 'amm'", {}, "substr(Nom, 2, 3) = 'amm'"},
      {"YEAR(Ne) = 2013 and MONTH(Ne) > 4",
       {},
       "strftime('%Y', Ne) = '2013' AND CAST(strftime('%m', Ne) AS INT) > 4"},
      {"Ne >= '2014-01-01'", {}, "Ne >= '2014-01-01'"},
      {"Ne < '06/30/2012'", {}, "Ne < '2012-06-30'"},  // a month/day/year constant
      // A text left out is stored empty, never null: SQL's empty text.
      {"Ville = ''", {}, "Ville = ''"},
      // 'x*' is a prefix: every text starting with it, unless the option
      // asks for whole texts.
      {"Nom = 'Th*'", {}, "Nom LIKE 'Th%'"},
      {"Nom = 'Th*'", {"--no-partial-compare"}, "Nom = 'Th*'"},
      {"Nom = 'th*'", {"--case-insensitive"}, "lower(Nom) LIKE 'th%'"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"dump", "--filter", c.filter};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const std::string expected = Query(c.where, "Id");
    EXPECT_EQ(Zv(args), expected) << c.filter;
    // Each case selects some rows and leaves others (the whole text 'Th*'
    // is no name).
    EXPECT_EQ(expected.empty(), c.where == "Nom = 'Th*'") << c.filter;
    EXPECT_NE(expected, Query("1", "Id")) << c.filter;
  }
}

TEST_F(ZvdbVersusSqlite, FindSelectsWhatSqlSelects) {
  struct Case {
    std::vector<std::string> args;
    std::string where, order;
  } cases[] = {
      // The ranges walk ByVille, in its order; with a filter on top.
      {{"--index", "ByVille", "Lyon"}, "Ville = 'Lyon'", "Ville, Qty, Id"},
      {{"--index", "ByVille", "Paris", "16"}, "Ville = 'Paris' AND Qty = 16", "Ville, Qty, Id"},
      {{"--index", "ByVille", "Lyon", "2"}, "Ville = 'Lyon' AND Qty = 2", "Ville, Qty, Id"},
      {{"--index", "ByVille", "--range", "Lyon;5", "Paris;10"},
       "(Ville > 'Lyon' OR (Ville = 'Lyon' AND Qty >= 5)) AND (Ville < 'Paris' OR (Ville = 'Paris' AND Qty "
       "<= 10))",
       "Ville, Qty, Id"},
      {{"--index", "ByVille", "--range", "Besançon", "Lyon", "--filter", "Actif or Qty > 20"},
       "Ville BETWEEN 'Besançon' AND 'Lyon' AND (Actif OR Qty > 20)",
       "Ville, Qty, Id"},
      // Locate: the first match, by the index whose fields are the keys or
      // else in the cursor's (primary) order.
      {{"--locate", "Ville=Lyon;Qty=10"}, "Ville = 'Lyon' AND Qty = 10", "Ville, Qty, Id LIMIT 1"},
      {{"--locate", "Qty=14"}, "Qty = 14", "Id LIMIT 1"},
      {{"--locate", "Nom=ze", "--partial-key", "--case-insensitive"},
       "lower(Nom) LIKE 'ze%'",
       "lower(Nom) LIMIT 1"},
      {{"--locate", "Qty=14", "--filter", "not Actif"}, "Qty = 14 AND NOT Actif", "Id LIMIT 1"},
      {{"--locate", "Ville=nowhere"}, "Ville = 'nowhere'", "Id LIMIT 1"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"find"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const std::string expected = Query(c.where, c.order);
    EXPECT_EQ(Zv(args), expected) << c.args[0] << " " << c.args[1];
    EXPECT_EQ(expected.empty(), c.args[1] == "Ville=nowhere") << c.where;
  }
}

}  // namespace
}  // namespace velmorak
