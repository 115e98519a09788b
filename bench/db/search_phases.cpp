// The selecting side of the database benchmark, through the table cursor
// (TZvTable) on our side and prepared statements on SQLite's, with the same
// rows: the benchmark's table of clients (key, indexed 40-character name,
// city, balance, date-time, memo on half the rows) plus an indexed ClientID
// from 1 to 1,000, and a 1,000-row master table Client.
//
//   filtered scan     Filter "City = 'Paris' and Balance > 500", Filtered,
//                     every passing record visited and its non-blob fields
//                     read; SELECT of the same columns WHERE the same (no
//                     index on City on either side). Run twice: "1st" is the
//                     first reading of the table after it was opened (ours
//                     deciphers and decodes its records then), the other
//                     once both sides have read it
//   filtered scan CI  the same with the case-insensitive option and 'PARIS',
//                     against COLLATE NOCASE
//   locate by name    10,000 Locate on the name index, the record read;
//   locate by key     the same on the key; prepared WHERE name = ? / id = ?
//   range scan        1,000 ranges of 100 consecutive keys, each walked;
//                     WHERE id BETWEEN ? AND ?
//   master/detail     every Client with its records through a linked detail
//                     cursor; a prepared WHERE ClientID = ? per master
//
// Ours runs plain and with Blowfish encryption and zlib compression. Each
// phase checks that both sides saw the same number of records; every phase
// but the first reading keeps the best of three runs on both sides, and the
// ratio of the first runs is printed beside (the first run of ours fills the
// decoded-key cache that the next ones use).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchCommon.h"
#include "database/ZvDB.h"
#include "database/ZvDBFileDatabase.h"
#include "database/ZvDBTable.h"
#include "platform/dataset/DataSource.h"
#include "tools/zvdb/ZvDBCreator.h"

namespace velmorak::bench {

namespace {

constexpr int kClients = 1000;
constexpr int kLocates = 10000;
constexpr int kRanges = 1000;
constexpr int kRangeSize = 100;

const char* const kPhases[] = {"filtered scan 1st", "filtered scan", "filtered scan CI", "locate by name",
                               "locate by key",     "range scan",    "master/detail"};
constexpr int kPhaseCount = sizeof kPhases / sizeof kPhases[0];

struct TRows : TClients {
  std::vector<int> ClientIds;
  std::vector<int> Probes;       // row numbers to locate
  std::vector<int> RangeStarts;  // first keys of the ranges
};

TRows MakeRows(int n) {
  TRows r;
  r.Draw(n, StampMilliseconds,
         [&](std::mt19937_64& rng) { r.ClientIds.push_back(static_cast<int>(rng() % kClients) + 1); });
  for (int k = 0; k < kLocates; ++k) r.Probes.push_back(static_cast<int>(r.Rng() % static_cast<unsigned>(n)));
  const int span = n > kRangeSize ? n - kRangeSize : 1;
  for (int k = 0; k < kRanges; ++k)
    r.RangeStarts.push_back(static_cast<int>(r.Rng() % static_cast<unsigned>(span)) + 1);
  return r;
}

struct TPhaseResult {
  double Seconds = 0;  // the best run
  double First = 0;    // the first run
  long Records = 0;
};
using TResults = std::vector<TPhaseResult>;

// The machine may be shared: a phase that can be repeated runs kRuns times
// and keeps its best time. Work returns the number of records it saw.
constexpr int kRuns = 3;
TPhaseResult Measure(int Runs, const std::function<long()>& Work) {
  TPhaseResult best;
  for (int r = 0; r < Runs; ++r) {
    long records = 0;
    const double seconds = Time([&] { records = Work(); });
    if (r == 0) best.First = seconds;
    if (r == 0 || seconds < best.Seconds) best.Seconds = seconds;
    best.Records = records;
  }
  return best;
}

// ---------------------------------------------------------------------------
// SQLite

long StepAll(sqlite3_stmt* s) {
  long rows = 0;
  while (sqlite3_step(s) == SQLITE_ROW) {
    g_sink = g_sink + static_cast<std::size_t>(sqlite3_column_int(s, 0));
    g_sink = g_sink + std::strlen(reinterpret_cast<const char*>(sqlite3_column_text(s, 1)));
    g_sink = g_sink + std::strlen(reinterpret_cast<const char*>(sqlite3_column_text(s, 2)));
    g_sink = g_sink + static_cast<std::size_t>(sqlite3_column_double(s, 3));
    g_sink = g_sink + static_cast<std::size_t>(sqlite3_column_double(s, 4));
    g_sink = g_sink + static_cast<std::size_t>(sqlite3_column_int(s, 5));
    ++rows;
  }
  sqlite3_reset(s);
  return rows;
}

#define SQL_COLUMNS "SELECT id, name, city, balance, stamp, clientid FROM t "

TResults RunSqlite(const TRows& d, const std::string& path) {
  std::filesystem::remove(path);
  sqlite3* db = OpenSqlite(path);
  Exec(db,
       "CREATE TABLE t(id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, city TEXT, balance REAL, stamp REAL, "
       "memo TEXT, clientid INTEGER); CREATE INDEX t_name ON t(name); CREATE INDEX t_client ON t(clientid);"
       "CREATE TABLE client(clientid INTEGER PRIMARY KEY, name TEXT);");
  Exec(db, "BEGIN");
  sqlite3_stmt* ins =
      Prepare(db, "INSERT INTO t(name, city, balance, stamp, memo, clientid) VALUES(?,?,?,?,?,?)");
  for (std::size_t i = 0; i < d.Names.size(); ++i) {
    sqlite3_bind_text(ins, 1, d.Names[i].c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(ins, 2, d.Cities[i].c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_double(ins, 3, d.Balances[i]);
    sqlite3_bind_double(ins, 4, d.Stamps[i]);
    if (d.Memos[i].empty())
      sqlite3_bind_null(ins, 5);
    else
      sqlite3_bind_text(ins, 5, d.Memos[i].c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_int(ins, 6, d.ClientIds[i]);
    sqlite3_step(ins);
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  ins = Prepare(db, "INSERT INTO client(clientid, name) VALUES(?, ?)");
  for (int c = 1; c <= kClients; ++c) {
    const std::string name = "Master " + std::to_string(c);
    sqlite3_bind_int(ins, 1, c);
    sqlite3_bind_text(ins, 2, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(ins);
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  Exec(db, "COMMIT");
  // Both sides start from a database opened afresh, as ours is by its cursors.
  sqlite3_close(db);
  db = OpenSqlite(path);

  TResults out(kPhaseCount);
  auto scan = [&](int runs, const char* sql) {
    return Measure(runs, [&] {
      sqlite3_stmt* s = Prepare(db, sql);
      const long rows = StepAll(s);
      sqlite3_finalize(s);
      return rows;
    });
  };
  out[0] = scan(1, SQL_COLUMNS "WHERE city = 'Paris' AND balance > 500");
  out[1] = scan(kRuns, SQL_COLUMNS "WHERE city = 'Paris' AND balance > 500");
  out[2] = scan(kRuns, SQL_COLUMNS "WHERE city = 'PARIS' COLLATE NOCASE AND balance > 500");
  out[3] = Measure(kRuns, [&] {
    long rows = 0;
    sqlite3_stmt* s = Prepare(db, SQL_COLUMNS "WHERE name = ?");
    for (int i : d.Probes) {
      sqlite3_bind_text(s, 1, d.Names[static_cast<std::size_t>(i)].c_str(), -1, SQLITE_STATIC);
      rows += StepAll(s);
    }
    sqlite3_finalize(s);
    return rows;
  });
  out[4] = Measure(kRuns, [&] {
    long rows = 0;
    sqlite3_stmt* s = Prepare(db, SQL_COLUMNS "WHERE id = ?");
    for (int i : d.Probes) {
      sqlite3_bind_int(s, 1, i + 1);
      rows += StepAll(s);
    }
    sqlite3_finalize(s);
    return rows;
  });
  out[5] = Measure(kRuns, [&] {
    long rows = 0;
    sqlite3_stmt* s = Prepare(db, SQL_COLUMNS "WHERE id BETWEEN ? AND ?");
    for (int lo : d.RangeStarts) {
      sqlite3_bind_int(s, 1, lo);
      sqlite3_bind_int(s, 2, lo + kRangeSize - 1);
      rows += StepAll(s);
    }
    sqlite3_finalize(s);
    return rows;
  });
  out[6] = Measure(kRuns, [&] {
    long rows = 0;
    sqlite3_stmt* masters = Prepare(db, "SELECT clientid, name FROM client");
    sqlite3_stmt* details = Prepare(db, SQL_COLUMNS "WHERE clientid = ?");
    while (sqlite3_step(masters) == SQLITE_ROW) {
      g_sink = g_sink + std::strlen(reinterpret_cast<const char*>(sqlite3_column_text(masters, 1)));
      sqlite3_bind_int(details, 1, sqlite3_column_int(masters, 0));
      rows += StepAll(details);
    }
    sqlite3_finalize(details);
    sqlite3_finalize(masters);
    return rows;
  });
  sqlite3_close(db);
  std::filesystem::remove(path);
  return out;
}

// ---------------------------------------------------------------------------
// Ours

// The rows are written through storage directly (the setup is not timed).
void CreateOurs(const TRows& d, const std::string& path, bool processed) {
  // The workload's table with the client's number and its index.
  TZvCreateTable clients = ClientsTable();
  clients.Fields.push_back({"ClientID", ftInteger, 0, 0});
  clients.Indexes.push_back({"ByClient", 0, {6}});
  ZvCreateDatabase(path, CreateOptions(processed),
                   {clients,
                    {"Client",
                     {{"ClientID", ftInteger, 0, 0}, {"Name", ftString, 40, 0}},
                     {{"PK", IndexOptionBit(tiPrimary), {0}}}}});
  TZvFileDatabase db;
  db.Exclusive = true;
  db.Open(path);
  db.SetPassword("bench");
  TZvTableIO* t = db.FindTableIO("Clients");
  t->Open();
  TClientRow row;
  std::int32_t client = 0;
  row.buffers.Add(&client, ftInteger, 4);
  for (std::size_t i = 0; i < d.Names.size(); ++i) {
    row.Fill(d, i);
    client = d.ClientIds[i];
    t->AppendRecord(row.buffers, false, nullptr, nullptr);
  }
  t->Close();
  TZvTableIO* m = db.FindTableIO("Client");
  m->Open();
  char name[41];
  TFieldBuffers master;
  master.Add(&client, ftInteger, 4);
  master.Add(name, ftString, 41);
  for (client = 1; client <= kClients; ++client) {
    std::memset(name, 0, sizeof name);
    std::snprintf(name, sizeof name, "Master %d", client);
    m->AppendRecord(master, false, nullptr, nullptr);
  }
  m->Close();
  db.Close();
}

std::unique_ptr<TZvTable> Cursor(const std::string& path, const char* table, const char* index) {
  auto t = std::make_unique<TZvTable>(nullptr);
  t->SetDatabaseName(path);
  t->SetTableName(table);
  t->SetIndexName(index);
  t->SetPassword("bench");
  return t;
}

// The non-blob fields of the current record, read as a program would.
struct TReader {
  TField *Id, *Name, *City, *Balance, *Stamp, *ClientId;
  explicit TReader(TZvTable& t)
      : Id(t.FieldByName("Id")),
        Name(t.FieldByName("Name")),
        City(t.FieldByName("City")),
        Balance(t.FieldByName("Balance")),
        Stamp(t.FieldByName("Stamp")),
        ClientId(t.FieldByName("ClientID")) {}
  void Read() const {
    g_sink = g_sink + static_cast<std::size_t>(Id->AsInteger());
    g_sink = g_sink + Name->AsString().size();
    g_sink = g_sink + City->AsString().size();
    g_sink = g_sink + static_cast<std::size_t>(Balance->AsFloat());
    g_sink = g_sink + static_cast<std::size_t>(Stamp->AsFloat());
    g_sink = g_sink + static_cast<std::size_t>(ClientId->AsInteger());
  }
  long Walk(TZvTable& t) const {
    long n = 0;
    for (t.First(); !t.Eof(); t.Next(), ++n) Read();
    return n;
  }
};

TResults RunOurs(const TRows& d, const std::string& path, bool processed) {
  CreateOurs(d, path, processed);
  TResults out(kPhaseCount);
  {
    auto t = Cursor(path, "Clients", "PK");
    t->Open();
    const TReader reader(*t);
    auto scan = [&](int runs, const char* filter, TFilterOptions options) {
      t->SetFilterOptions(options);
      t->SetFilterText(filter);
      const TPhaseResult r = Measure(runs, [&] {
        t->SetFiltered(true);
        const long rows = reader.Walk(*t);
        t->SetFiltered(false);
        return rows;
      });
      return r;
    };
    out[0] = scan(1, "City = 'Paris' and Balance > 500", {});
    out[1] = scan(kRuns, "City = 'Paris' and Balance > 500", {});
    out[2] = scan(kRuns, "City = 'PARIS' and Balance > 500", TFilterOptions{foCaseInsensitive});
    auto locate = [&](const char* field, const std::function<Variant(int)>& key) {
      return Measure(kRuns, [&] {
        long rows = 0;
        for (int i : d.Probes)
          if (t->Locate(field, key(i), {})) {
            reader.Read();
            ++rows;
          }
        return rows;
      });
    };
    out[3] = locate("Name", [&](int i) { return Variant(d.Names[static_cast<std::size_t>(i)]); });
    out[4] = locate("Id", [](int i) { return Variant(i + 1); });
    out[5] = Measure(kRuns, [&] {
      long rows = 0;
      for (int lo : d.RangeStarts) {
        t->ApplyRange({Variant(lo)}, {Variant(lo + kRangeSize - 1)});
        rows += reader.Walk(*t);
      }
      return rows;
    });
  }
  {
    auto master = Cursor(path, "Client", "PK");
    master->Open();
    TDataSource source(nullptr);
    source.SetDataSet(master.get());
    auto detail = Cursor(path, "Clients", "ByClient");
    detail->SetMasterSource(&source);
    detail->SetMasterFields("ClientID");
    detail->Open();
    const TReader reader(*detail);
    TField* masterName = master->FieldByName("Name");
    out[6] = Measure(kRuns, [&] {
      long rows = 0;
      for (master->First(); !master->Eof(); master->Next()) {
        g_sink = g_sink + masterName->AsString().size();
        rows += reader.Walk(*detail);
      }
      return rows;
    });
    detail.reset();
  }
  std::filesystem::remove(path);
  return out;
}

void Report(const char* title, const TResults& ours, const TResults& peer) {
  std::printf("\n%s\n%-18s %9s %12s %12s %8s %10s\n", title, "phase", "records", "ours (s)", "SQLite (s)",
              "ratio", "1st runs");
  for (int p = 0; p < kPhaseCount; ++p) {
    const TPhaseResult &a = ours[static_cast<std::size_t>(p)], &b = peer[static_cast<std::size_t>(p)];
    if (a.Records != b.Records) {
      std::fprintf(stderr, "%s: ours saw %ld records, SQLite %ld\n", kPhases[p], a.Records, b.Records);
      std::exit(1);
    }
    std::printf("%-18s %9ld %12.4f %12.4f %7.2fx %9.2fx\n", kPhases[p], a.Records, a.Seconds, b.Seconds,
                b.Seconds > 0 ? a.Seconds / b.Seconds : 0.0, b.First > 0 ? a.First / b.First : 0.0);
  }
}

}  // namespace

void RunSearchPhases(int N, const std::string& Dir) {
  const TRows rows = MakeRows(N);
  std::printf("\nsearch phases: %d rows, %d clients, %d locates per kind, %d ranges of %d keys\n", N,
              kClients, kLocates, kRanges, kRangeSize);
  const TResults peer = RunSqlite(rows, Dir + "/db_search.sqlite");
  const std::string ours = Dir + "/db_search.zvc";
  Report("cursor, plain", RunOurs(rows, ours, false), peer);
  Report("cursor, Blowfish + zlib", RunOurs(rows, ours, true), peer);
}

}  // namespace velmorak::bench
