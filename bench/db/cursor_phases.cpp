// The cursor half of the database benchmark: the storage workload's table
// (autoinc key, indexed 40-character name, city, balance, date-time, a memo
// on half the rows) worked through the table cursor (TZvTable and its field
// objects) on our side and SQLite's C API on the other, with the same rows,
// in the same run:
//
//   append       N x Append, FieldByName(...)->SetValue for each value, Post;
//                an INSERT per row (one transaction per statement)
//   open         a cursor on the file path (temporary database, password
//                given in BeforeOpen, table load, primary index) and its
//                RecordCount; sqlite3_open and SELECT count(*)
//   scan         First, Next to Eof: each move decodes every stored field
//                into the record buffer (blobs are set up, not loaded); a
//                SELECT * step loop reading every non-blob column
//   field reads  the scan reading name, city, balance and date-time by
//                FieldByName on every record; the loop reading those four
//                columns
//   index scan   the scan with IndexName on the name index; SELECT * ORDER
//                BY name
//   updates      10,000 x RecNo := random, Edit, balance and city (every
//                tenth also the name), Post; UPDATE ... WHERE id = ?, the
//                same records
//   deletes      1% of the records by RecNo, Delete; DELETE ... WHERE id = ?,
//                the same records
//
// For the scan it also prints cursor / storage: the same records read
// through the table's storage object directly (TZvTableIO::ReadRecord of
// every field into one row, field by field, blobs set up and not loaded, as
// the cursor's move does), from a database object of its own opened shared
// as the cursor's is, each scan of the cursor followed by one of storage:
// what the cursor and its framework add, less what the cursor saves by
// reading through field lists compiled once per record buffer.
//
// SQLite runs with synchronous=OFF and journal_mode=MEMORY; ours plain and
// with Blowfish encryption and zlib compression. The reading phases keep the
// best of five runs on both sides and print the ratio of the first runs
// beside (the first scan after the open deciphers and decodes the records;
// the next ones find them decoded). The updates and the deletes keep the
// best of three runs, each from the same file: a copy of it taken before the
// first is put back, opened and scanned once (untimed) before each, on both
// sides. Every phase but the append checks that both sides saw the same
// records with the same balances.
#include <algorithm>
#include <cmath>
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
#include "tools/zvdb/ZvDBCreator.h"

namespace velmorak::bench {

namespace {

constexpr int kUpdates = 10000;
constexpr int kRuns = 5;
constexpr int kWriteRuns = 3;

// The file as it stands, kept beside it to be put back before each run of
// a phase that changes it.
std::string Keep(const std::string& path) {
  const std::string kept = path + ".kept";
  std::filesystem::copy_file(path, kept, std::filesystem::copy_options::overwrite_existing);
  return kept;
}

void PutBack(const std::string& kept, const std::string& path) {
  std::filesystem::copy_file(kept, path, std::filesystem::copy_options::overwrite_existing);
}

enum TPhase {
  phAppend,
  phOpen,
  phScan,
  phFieldReads,
  phIndexScan,
  phUpdates,
  phDeletes,
  phStorageRead,
  phCount
};
const char* const kPhaseNames[] = {"append",     "open",    "scan",    "field reads",
                                   "index scan", "updates", "deletes", "storage read"};

struct TRows : TClients {
  std::vector<int> UpdateRecNos;  // record numbers (= keys) to update
  std::vector<int> DeleteKeys;    // keys to delete, in order
  std::vector<int> DeleteRecNos;  // their record numbers when their turn comes
};

TRows MakeRows(int n) {
  TRows r;
  // Date-times as the cursor's fields take them: days, with a time of day.
  r.Draw(
      n,
      [](std::mt19937_64& rng) {
        const double day = 43000.0 + static_cast<double>(rng() % 3000);
        return day + static_cast<double>(rng() % 86400) / 86400.0;
      },
      [](std::mt19937_64&) {});
  std::mt19937_64& rng = r.Rng;
  for (int k = 0; k < kUpdates; ++k)
    r.UpdateRecNos.push_back(static_cast<int>(rng() % static_cast<unsigned>(n)) + 1);
  // Distinct keys in random order; a key's record number is the key less
  // the keys below it deleted before.
  std::vector<int> keys(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) keys[static_cast<std::size_t>(i)] = i + 1;
  std::shuffle(keys.begin(), keys.end(), rng);
  keys.resize(static_cast<std::size_t>(n / 100));
  std::vector<int> gone;
  for (int key : keys) {
    const auto below = std::lower_bound(gone.begin(), gone.end(), key);
    r.DeleteKeys.push_back(key);
    r.DeleteRecNos.push_back(key - static_cast<int>(below - gone.begin()));
    gone.insert(below, key);
  }
  return r;
}

std::string RenamedName(int RecNo, int Update) {
  char name[41];
  std::snprintf(name, sizeof name, "Renamed %08d %05d", RecNo, Update);
  return name;
}

struct TPhaseResult {
  double Seconds = 0;  // the best run
  double First = 0;    // the first run
  long Records = 0;
  double Balances = 0;  // the sum of the balances read, to compare the sides
};
using TResults = std::vector<TPhaseResult>;

// Work returns the number of records it saw and adds their balances;
// Before, when given, runs untimed ahead of each run.
TPhaseResult Measure(int Runs, const std::function<long(double&)>& Work,
                     const std::function<void()>& Before = {}) {
  TPhaseResult best;
  for (int r = 0; r < Runs; ++r) {
    if (Before) Before();
    long records = 0;
    double balances = 0;
    const double seconds = Time([&] { records = Work(balances); });
    if (r == 0) best.First = seconds;
    if (r == 0 || seconds < best.Seconds) best.Seconds = seconds;
    best.Records = records;
    best.Balances = balances;
  }
  return best;
}

// ---------------------------------------------------------------------------
// SQLite

double SumOfBalances(sqlite3* db) {
  sqlite3_stmt* s = Prepare(db, "SELECT balance FROM t ORDER BY id");
  double sum = 0;
  while (sqlite3_step(s) == SQLITE_ROW) sum += sqlite3_column_double(s, 0);
  sqlite3_finalize(s);
  return sum;
}

TResults RunSqlite(const TRows& d, const std::string& path) {
  TResults out(phCount);
  std::filesystem::remove(path);
  sqlite3* db = OpenSqlite(path);
  Exec(db,
       "CREATE TABLE t(id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, city TEXT, balance REAL, stamp REAL, "
       "memo TEXT); CREATE INDEX t_name ON t(name);");
  const int n = static_cast<int>(d.Names.size());
  out[phAppend] = Measure(1, [&](double&) {
    sqlite3_stmt* s = Prepare(db, "INSERT INTO t(name, city, balance, stamp, memo) VALUES(?,?,?,?,?)");
    for (int i = 0; i < n; ++i) {
      const auto k = static_cast<std::size_t>(i);
      sqlite3_bind_text(s, 1, d.Names[k].c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(s, 2, d.Cities[k].c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_double(s, 3, d.Balances[k]);
      sqlite3_bind_double(s, 4, d.Stamps[k]);
      if (d.Memos[k].empty())
        sqlite3_bind_null(s, 5);
      else
        sqlite3_bind_text(s, 5, d.Memos[k].c_str(), -1, SQLITE_STATIC);
      sqlite3_step(s);
      sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    return n;
  });
  sqlite3_close(db);
  db = nullptr;
  out[phOpen] = Measure(
      kRuns,
      [&](double&) {
        db = OpenSqlite(path);
        sqlite3_stmt* s = Prepare(db, "SELECT count(*) FROM t");
        sqlite3_step(s);
        const long count = sqlite3_column_int(s, 0);
        sqlite3_finalize(s);
        return count;
      },
      [&] {
        if (db) sqlite3_close(db);
        db = nullptr;
      });
  // The scans read every non-blob column (decoding them, as our cursor does
  // on each move); the field reads the four, adding the balances.
  auto walk = [&](const char* sql, bool all) {
    return Measure(kRuns, [&](double& balances) {
      sqlite3_stmt* s = Prepare(db, sql);
      long rows = 0;
      while (sqlite3_step(s) == SQLITE_ROW) {
        if (all) g_sink = g_sink + static_cast<std::size_t>(sqlite3_column_int(s, 0));
        g_sink = g_sink + std::strlen(reinterpret_cast<const char*>(sqlite3_column_text(s, 1)));
        g_sink = g_sink + std::strlen(reinterpret_cast<const char*>(sqlite3_column_text(s, 2)));
        const double balance = sqlite3_column_double(s, 3);
        if (!all) balances += balance;
        g_sink = g_sink + static_cast<std::size_t>(balance + sqlite3_column_double(s, 4));
        ++rows;
      }
      sqlite3_finalize(s);
      return rows;
    });
  };
  out[phScan] = walk("SELECT * FROM t", true);
  out[phFieldReads] = walk("SELECT * FROM t", false);
  out[phIndexScan] = walk("SELECT * FROM t ORDER BY name", true);
  // Before each run of a changing phase: the file as the phase found it,
  // opened afresh and read once.
  std::string kept;
  auto restore = [&] {
    sqlite3_close(db);
    PutBack(kept, path);
    db = OpenSqlite(path);
    SumOfBalances(db);
  };
  kept = Keep(path);
  out[phUpdates] = Measure(kWriteRuns, [&](double&) {
    sqlite3_stmt* s = Prepare(db, "UPDATE t SET balance = ?, city = ? WHERE id = ?");
    sqlite3_stmt* named = Prepare(db, "UPDATE t SET balance = ?, city = ?, name = ? WHERE id = ?");
    for (int m = 0; m < kUpdates; ++m) {
      const int r = d.UpdateRecNos[static_cast<std::size_t>(m)];
      sqlite3_stmt* u = m % 10 == 0 ? named : s;
      sqlite3_bind_double(u, 1, d.Balances[static_cast<std::size_t>(r - 1)] + 1);
      sqlite3_bind_text(u, 2, "Bordeaux", -1, SQLITE_STATIC);
      if (u == named) sqlite3_bind_text(u, 3, RenamedName(r, m).c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(u, u == named ? 4 : 3, r);
      sqlite3_step(u);
      sqlite3_reset(u);
    }
    sqlite3_finalize(named);
    sqlite3_finalize(s);
    return static_cast<long>(kUpdates);
  }, restore);
  out[phUpdates].Balances = SumOfBalances(db);
  kept = Keep(path);
  out[phDeletes] = Measure(kWriteRuns, [&](double&) {
    sqlite3_stmt* s = Prepare(db, "DELETE FROM t WHERE id = ?");
    for (int key : d.DeleteKeys) {
      sqlite3_bind_int(s, 1, key);
      sqlite3_step(s);
      sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    sqlite3_stmt* c = Prepare(db, "SELECT count(*) FROM t");
    sqlite3_step(c);
    const long left = sqlite3_column_int(c, 0);
    sqlite3_finalize(c);
    return left;
  }, restore);
  out[phDeletes].Balances = SumOfBalances(db);
  sqlite3_close(db);
  std::filesystem::remove(path);
  std::filesystem::remove(kept);
  return out;
}

// ---------------------------------------------------------------------------
// Ours

void CreateOurs(const std::string& path, bool processed) {
  ZvCreateDatabase(path, CreateOptions(processed), {ClientsTable()});
}

// A cursor on the file as the installer makes one: the path as database
// name, the password given in BeforeOpen.
std::unique_ptr<TZvTable> Cursor(const std::string& path) {
  auto t = std::make_unique<TZvTable>(nullptr);
  t->SetDatabaseName(path);
  t->SetTableName("Clients");
  t->BeforeOpen = [](TDataSet* ds) { static_cast<TZvTable*>(ds)->SetPassword("bench"); };
  return t;
}

// First, Next to Eof: the cursor decodes every stored field of each record
// into its record buffer (blobs are set up to load on first use, not
// loaded). With Balances, the balance of each record is added.
long Walk(TZvTable& t, double* Balances = nullptr) {
  TField* balance = Balances ? t.FieldByName("Balance") : nullptr;
  long n = 0;
  for (t.First(); !t.Eof(); t.Next(), ++n)
    if (balance) *Balances += balance->AsFloat();
  return n;
}

// The same records through the table's storage object, from a database
// object of its own (its own decoded-record cache), opened shared.
class TStorageReader {
 public:
  explicit TStorageReader(const std::string& path) {
    FDb.Open(path);
    FDb.SetPassword("bench");
    FTable = FDb.FindTableIO("Clients");
    FTable->Open();
  }
  ~TStorageReader() {
    FTable->Close();
    FDb.Close();
  }
  long ReadAll() {
    const TRecordList& list = *FTable->GetList(0);
    for (std::size_t k = 0; k < list.size(); ++k) FTable->ReadRecord(FRow.buffers, list, static_cast<int>(k));
    return static_cast<long>(list.size());
  }

 private:
  TZvFileDatabase FDb;
  TZvTableIO* FTable = nullptr;
  TClientRow FRow;
};

// The cursor's scan and storage's read of the same records, run by turns so
// that both meet the machine in the same state; the best of kRuns each.
void ScanAgainstStorage(TZvTable& t, const std::string& path, TPhaseResult& scan, TPhaseResult& read) {
  TStorageReader storage(path);
  for (int r = 0; r < kRuns; ++r) {
    long walked = 0, stored = 0;
    const double a = Time([&] { walked = Walk(t); });
    const double b = Time([&] { stored = storage.ReadAll(); });
    if (r == 0) scan.First = a, read.First = b;
    if (r == 0 || a < scan.Seconds) scan.Seconds = a;
    if (r == 0 || b < read.Seconds) read.Seconds = b;
    scan.Records = walked;
    read.Records = stored;
  }
}

TResults RunOurs(const TRows& d, const std::string& path, bool processed) {
  TResults out(phCount);
  CreateOurs(path, processed);
  const int n = static_cast<int>(d.Names.size());
  {
    auto t = Cursor(path);
    t->Open();
    out[phAppend] = Measure(1, [&](double&) {
      for (int i = 0; i < n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        t->Append();
        t->FieldByName("Name")->SetValue(Variant(d.Names[k]));
        t->FieldByName("City")->SetValue(Variant(d.Cities[k]));
        t->FieldByName("Balance")->SetValue(Variant(d.Balances[k]));
        t->FieldByName("Stamp")->SetValue(Variant::FromDateTime(d.Stamps[k]));
        if (!d.Memos[k].empty()) t->FieldByName("Memo")->SetValue(Variant(d.Memos[k]));
        t->Post();
      }
      return static_cast<long>(n);
    });
  }  // the last cursor closes: the temporary database writes and goes


  std::unique_ptr<TZvTable> t;
  out[phOpen] = Measure(
      kRuns,
      [&](double&) {
        t = Cursor(path);
        t->Open();
        return static_cast<long>(t->RecordCount());
      },
      [&] { t.reset(); });  // the last cursor closes: the next open starts afresh
  ScanAgainstStorage(*t, path, out[phScan], out[phStorageRead]);
  out[phFieldReads] = Measure(kRuns, [&](double& balances) {
    long rows = 0;
    for (t->First(); !t->Eof(); t->Next(), ++rows) {
      g_sink = g_sink + t->FieldByName("Name")->AsString().size();
      g_sink = g_sink + t->FieldByName("City")->AsString().size();
      balances += t->FieldByName("Balance")->AsFloat();
      g_sink = g_sink + static_cast<std::size_t>(t->FieldByName("Stamp")->AsDateTime());
    }
    return rows;
  });
  out[phIndexScan] = Measure(kRuns, [&](double&) {
    t->SetIndexName("ByName");
    return Walk(*t);
  });
  // Before each run of a changing phase: the file as the phase found it,
  // under a new cursor on the primary index that has read it once.
  std::string kept;
  auto restore = [&] {
    t.reset();
    PutBack(kept, path);
    t = Cursor(path);
    t->SetIndexName("PK");
    t->Open();
    Walk(*t);
  };
  t.reset();
  kept = Keep(path);
  out[phUpdates] = Measure(kWriteRuns, [&](double&) {
    for (int m = 0; m < kUpdates; ++m) {
      const int r = d.UpdateRecNos[static_cast<std::size_t>(m)];
      t->SetRecNo(r);
      t->Edit();
      t->FieldByName("Balance")->SetValue(Variant(d.Balances[static_cast<std::size_t>(r - 1)] + 1));
      t->FieldByName("City")->SetValue(Variant("Bordeaux"));
      if (m % 10 == 0) t->FieldByName("Name")->SetValue(Variant(RenamedName(r, m)));
      t->Post();
    }
    return static_cast<long>(kUpdates);
  }, restore);
  // Untimed: the balances of every record after the changes, to compare
  // with SQLite's (the same records changed on both sides).
  Walk(*t, &out[phUpdates].Balances);
  t.reset();
  kept = Keep(path);
  out[phDeletes] = Measure(kWriteRuns, [&](double&) {
    for (int r : d.DeleteRecNos) {
      t->SetRecNo(r);
      t->Delete();
    }
    return static_cast<long>(t->RecordCount());
  }, restore);
  Walk(*t, &out[phDeletes].Balances);
  t.reset();
  std::filesystem::remove(path);
  std::filesystem::remove(kept);
  return out;
}

void Report(const char* title, const TResults& ours, const TResults& peer) {
  std::printf("\n%s\n%-12s %9s %12s %12s %8s %10s\n", title, "phase", "records", "ours (s)", "SQLite (s)",
              "ratio", "1st runs");
  for (int p = 0; p < phStorageRead; ++p) {
    const TPhaseResult &a = ours[static_cast<std::size_t>(p)], &b = peer[static_cast<std::size_t>(p)];
    const double tolerance = 1e-9 * std::max(1.0, std::fabs(b.Balances));
    if (a.Records != b.Records || std::fabs(a.Balances - b.Balances) > tolerance) {
      std::fprintf(stderr, "%s: ours saw %ld records (balances %.2f), SQLite %ld (%.2f)\n", kPhaseNames[p],
                   a.Records, a.Balances, b.Records, b.Balances);
      std::exit(1);
    }
    std::printf("%-12s %9ld %12.4f %12.4f %7.2fx", kPhaseNames[p], a.Records, a.Seconds, b.Seconds,
                b.Seconds > 0 ? a.Seconds / b.Seconds : 0.0);
    if (p == phAppend || p == phUpdates || p == phDeletes)
      std::printf("\n");
    else
      std::printf(" %9.2fx\n", b.First > 0 ? a.First / b.First : 0.0);
  }
  const TPhaseResult &scan = ours[phScan], &storage = ours[phStorageRead];
  if (scan.Records != storage.Records) {
    std::fprintf(stderr, "storage read saw %ld records, the cursor %ld\n", storage.Records, scan.Records);
    std::exit(1);
  }
  std::printf("scan: cursor %.4f s, storage %.4f s: %.2fx (1st runs %.4f s, %.4f s: %.2fx)\n", scan.Seconds,
              storage.Seconds, storage.Seconds > 0 ? scan.Seconds / storage.Seconds : 0.0, scan.First,
              storage.First, storage.First > 0 ? scan.First / storage.First : 0.0);
}

}  // namespace

void RunCursorPhases(int N, const std::string& Dir) {
  const TRows rows = MakeRows(N);
  std::printf("\ncursor phases: %d rows, %d updates, %d deletions\n", N, kUpdates, N / 100);
  const TResults peer = RunSqlite(rows, Dir + "/db_cursor.sqlite");
  const std::string ours = Dir + "/db_cursor.zvc";
  Report("cursor, plain", RunOurs(rows, ours, false), peer);
  Report("cursor, Blowfish + zlib", RunOurs(rows, ours, true), peer);
}

}  // namespace velmorak::bench
