// db_bench: one workload on our storage engine and on SQLite, in one run,
// with the same data: a table of an autoinc key, a 40-character indexed
// name, a city, a balance, a date-time and a memo on half the rows.
//
//   append N rows (one transaction per row on SQLite, as we do not flush per
//   record either), 10,000 point searches by name and 10,000 by key, a full
//   read of every record, 10,000 modifications, 1% deletions, reopen.
//
// SQLite runs with synchronous=OFF and journal_mode=MEMORY. Ours runs twice:
// plain, and with Blowfish encryption and zlib compression. Each phase prints
// its time and the ratio ours / SQLite.
//
// Then the selecting side, through the table cursor (search_phases.cpp):
// filtered scans, Locate, ranges and master/detail; and the cursor's own
// work (cursor_phases.cpp): append, open, scans, updates and deletes.
//
//   db_bench [N] [DIR] [search|cursor]   (defaults: 100000, the temporary
//                                         folder; "search" or "cursor": those
//                                         phases only)
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchCommon.h"
#include "database/ZvDB.h"
#include "database/ZvDBFileDatabase.h"
#include "tools/zvdb/ZvDBCreator.h"

using namespace velmorak;
using namespace velmorak::bench;

namespace {

// Number of random row numbers drawn into the probe list; the name and key searches each visit
// every one of them.
constexpr int kSearches = 10000;
// Modifications walk the probe list cyclically (m % probes.size()), so with 10,000 of each every
// probe is changed once; a row drawn twice is changed twice.
constexpr int kModifications = 10000;

// The shared client rows with no extra per-row column: the lambda given to Draw does nothing with
// the generator.
struct Data : TClients {
  explicit Data(int n) {
    Draw(n, StampMilliseconds, [](std::mt19937_64&) {});
  }
};

using Phases = std::map<std::string, double>;
// Report looks these names up with Phases::at, which throws std::out_of_range, so each must match
// a key set in both RunSqlite and RunOurs.
const char* kPhaseOrder[] = {"append", "search by name", "search by key", "full read",
                             "modify", "delete",         "reopen"};

// Folds every column of the current result row into g_sink, so each row is really read: id and the
// two REAL values as numbers, name, city and memo as byte counts (0 for a NULL memo).
void ReadRow(sqlite3_stmt* s) {
  g_sink = g_sink + static_cast<std::size_t>(sqlite3_column_int(s, 0));
  g_sink = g_sink + static_cast<std::size_t>(sqlite3_column_bytes(s, 1));
  g_sink = g_sink + static_cast<std::size_t>(sqlite3_column_bytes(s, 2));
  g_sink = g_sink + static_cast<std::size_t>(sqlite3_column_double(s, 3));
  g_sink = g_sink + static_cast<std::size_t>(sqlite3_column_double(s, 4));
  g_sink = g_sink + static_cast<std::size_t>(sqlite3_column_bytes(s, 5));
}

// Builds a fresh SQLite file at path with the same schema and timed phases as RunOurs and returns
// the seconds per phase; probes holds zero-based row numbers.
Phases RunSqlite(const Data& d, const std::string& path, const std::vector<int>& probes) {
  Phases p;
  std::filesystem::remove(path);
  sqlite3* db = OpenSqlite(path);
  Exec(db,
       "CREATE TABLE t(id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, city TEXT, balance REAL, stamp REAL, "
       "memo "
       "TEXT); CREATE INDEX t_name ON t(name);");
  const int n = static_cast<int>(d.Names.size());
  p["append"] = Time([&] {
    sqlite3_stmt* s = Prepare(db, "INSERT INTO t(name, city, balance, stamp, memo) VALUES(?,?,?,?,?)");
    for (int i = 0; i < n; ++i) {
      sqlite3_bind_text(s, 1, d.Names[i].c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(s, 2, d.Cities[i].c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_double(s, 3, d.Balances[i]);
      sqlite3_bind_double(s, 4, d.Stamps[i]);
      // Bindings survive sqlite3_reset, so both branches must bind column 5 on every row, or a
      // NULL or earlier memo would carry over.
      if (d.Memos[i].empty())
        sqlite3_bind_null(s, 5);
      else
        sqlite3_bind_text(s, 5, d.Memos[i].c_str(), -1, SQLITE_STATIC);
      sqlite3_step(s);
      // Resets the statement so the next iteration can step it again with new bindings;
      // SQLITE_STATIC is enough because the strings in d outlive each step.
      sqlite3_reset(s);
    }
    sqlite3_finalize(s);
  });
  p["search by name"] = Time([&] {
    sqlite3_stmt* s = Prepare(db, "SELECT * FROM t WHERE name = ?");
    for (int i : probes) {
      sqlite3_bind_text(s, 1, d.Names[static_cast<std::size_t>(i)].c_str(), -1, SQLITE_STATIC);
      if (sqlite3_step(s) == SQLITE_ROW) ReadRow(s);
      sqlite3_reset(s);
    }
    sqlite3_finalize(s);
  });
  p["search by key"] = Time([&] {
    sqlite3_stmt* s = Prepare(db, "SELECT * FROM t WHERE id = ?");
    for (int i : probes) {
      // AUTOINCREMENT ids start at 1 and follow the order of appending, so zero-based probe row i
      // has id i + 1.
      sqlite3_bind_int(s, 1, i + 1);
      if (sqlite3_step(s) == SQLITE_ROW) ReadRow(s);
      sqlite3_reset(s);
    }
    sqlite3_finalize(s);
  });
  p["full read"] = Time([&] {
    sqlite3_stmt* s = Prepare(db, "SELECT * FROM t");
    while (sqlite3_step(s) == SQLITE_ROW) ReadRow(s);
    sqlite3_finalize(s);
  });
  p["modify"] = Time([&] {
    sqlite3_stmt* s = Prepare(db, "UPDATE t SET balance = ?, city = ? WHERE id = ?");
    for (int m = 0; m < kModifications; ++m) {
      const int i = probes[static_cast<std::size_t>(m) % probes.size()];
      sqlite3_bind_double(s, 1, d.Balances[static_cast<std::size_t>(i)] + 1);
      sqlite3_bind_text(s, 2, "Bordeaux", -1, SQLITE_STATIC);
      sqlite3_bind_int(s, 3, i + 1);
      sqlite3_step(s);
      sqlite3_reset(s);
    }
    sqlite3_finalize(s);
  });
  p["delete"] = Time([&] {
    sqlite3_stmt* s = Prepare(db, "DELETE FROM t WHERE id = ?");
    // Deletes ids 1, 101, 201, …: n / 100 rows by integer division, so none when n < 100.
    for (int k = 0; k < n / 100; ++k) {
      sqlite3_bind_int(s, 1, k * 100 + 1);
      sqlite3_step(s);
      sqlite3_reset(s);
    }
    sqlite3_finalize(s);
  });
  // Closing outside the timer lets the reopen phase time only opening the file and one keyed read.
  sqlite3_close(db);
  p["reopen"] = Time([&] {
    sqlite3* again = OpenSqlite(path);
    sqlite3_stmt* s = Prepare(again, "SELECT * FROM t WHERE id = ?");
    // Id 2 is never among the deleted ids (1, 101, …), so this lookup finds a row.
    sqlite3_bind_int(s, 1, 2);
    if (sqlite3_step(s) == SQLITE_ROW) ReadRow(s);
    sqlite3_finalize(s);
    sqlite3_close(again);
  });
  return p;
}

// ---------------------------------------------------------------------------
// Ours

constexpr int fId = 0, fName = 1, fCity = 2, fBalance = 3, fStamp = 4, fMemo = 5;

// The row with a read that touches every value, as reading the columns does.
struct OurRow : TClientRow {
  void Touch() {
    g_sink = g_sink + static_cast<std::size_t>(id) + std::strlen(name) + std::strlen(city) +
             static_cast<std::size_t>(balance + stamp);
    memo.Seek(0, TSeekOrigin::soEnd);  // loads the memo, as reading the column does
    g_sink = g_sink + static_cast<std::size_t>(memo.Size());
  }
};

// processed selects the encrypted and compressed creation options; exclusive sets the database's
// Exclusive flag before each Open. Phase keys and their order match RunSqlite.
Phases RunOurs(const Data& d, const std::string& path, const std::vector<int>& probes, bool processed,
               bool exclusive) {
  Phases p;
  ZvCreateDatabase(path, CreateOptions(processed), {ClientsTable()});
  // Used twice, for the first open and for the timed reopen, so both use the same Exclusive
  // setting and password.
  auto open = [&] {
    auto db = std::make_unique<TZvFileDatabase>();
    db->Exclusive = exclusive;
    db->Open(path);
    db->SetPassword("bench");
    return db;
  };
  auto db = open();
  TZvTableIO* t = db->FindTableIO("Clients");
  t->Open();
  const int n = static_cast<int>(d.Names.size());
  OurRow row;
  p["append"] = Time([&] {
    for (int i = 0; i < n; ++i) {
      row.Fill(d, static_cast<std::size_t>(i));
      t->AppendRecord(row.buffers, false, nullptr, nullptr);
    }
  });
  OurRow key, out;
  // index 0 searches by key and 1 by name; the list passed with index is GetList(index + 1). A
  // non-zero cmp is taken as not found and ends the program, so a timing is never printed for a
  // search that missed.
  auto search = [&](int index, const std::function<void(int)>& setKey) {
    const TRecordList& list = *t->GetList(index + 1);
    for (int i : probes) {
      setKey(i);
      int cmp = 0;
      const int pos = t->SearchIndex(key.buffers, list, false, 0, cmp, index);
      if (cmp != 0) {
        std::fprintf(stderr, "ours: key %d not found\n", i);
        std::exit(1);
      }
      t->ReadRecord(out.buffers, list, pos);
      out.Touch();
    }
  };
  p["search by name"] = Time([&] {
    search(1, [&](int i) {
      // Zeroing the whole buffer first keeps bytes of a longer earlier name from staying after the
      // shorter copied one.
      std::memset(key.name, 0, sizeof key.name);
      std::memcpy(key.name, d.Names[static_cast<std::size_t>(i)].data(),
                  d.Names[static_cast<std::size_t>(i)].size());
    });
  });
  // Same i + 1 mapping from row number to key as in the SQLite phase.
  p["search by key"] = Time([&] { search(0, [&](int i) { key.id = i + 1; }); });
  p["full read"] = Time([&] {
    const TRecordList& list = *t->GetList(0);
    // GetList(0) is the list that ReadRecord takes physical positions in, as the modify phase
    // shows; this reads every record in it once.
    for (std::size_t k = 0; k < list.size(); ++k) {
      t->ReadRecord(out.buffers, list, static_cast<int>(k));
      out.Touch();
    }
  });
  p["modify"] = Time([&] {
    // The memo is not part of the change: its item is inactive and keeps its bytes.
    OurRow change;
    change.buffers.Items(fMemo).Active = false;
    for (int m = 0; m < kModifications; ++m) {
      const int i = probes[static_cast<std::size_t>(m) % probes.size()];
      key.id = i + 1;
      int cmp = 0;
      const int pos = t->SearchIndex(key.buffers, *t->GetList(1), false, 0, cmp, 0);
      // Converts the position in key order into the physical position that both ReadRecord on
      // GetList(0) and ModifyRecord take.
      const int physical = t->PhysicalPositionOf(*t->GetList(1), pos);
      t->ReadRecord(change.buffers, *t->GetList(0), physical);
      change.balance += 1;
      // Clearing the city before strcpy leaves no trailing bytes of the old city in the fixed
      // buffer, which is written back whole.
      std::memset(change.city, 0, sizeof change.city);
      // The same city as the SQLite UPDATE, so both sides do equal work.
      std::strcpy(change.city, "Bordeaux");
      t->ModifyRecord(change.buffers, physical, nullptr, nullptr, false);
    }
  });
  p["delete"] = Time([&] {
    for (int k = 0; k < n / 100; ++k) {
      key.id = k * 100 + 1;
      int cmp = 0;
      const int pos = t->SearchIndex(key.buffers, *t->GetList(1), false, 0, cmp, 0);
      // Deletes the same ids as the SQLite phase: k * 100 + 1, found through the key index.
      t->DeleteRecord(t->PhysicalPositionOf(*t->GetList(1), pos), false);
    }
  });
  // Closed outside the timer so that, as on SQLite, reopen times only opening the file and one
  // read.
  t->Close();
  db->Close();
  p["reopen"] = Time([&] {
    auto again = open();
    TZvTableIO* t2 = again->FindTableIO("Clients");
    t2->Open();
    OurRow r;
    // Reads the record at physical position 1 and touches every value, memo included.
    t2->ReadRecord(r.buffers, *t2->GetList(0), 1);
    r.Touch();
  });
  return p;
}

// ratio is ours / SQLite: for example 0.5 s against 0.25 s prints 2.00x; a SQLite time of 0 prints
// 0.00x.
void Report(const char* title, const Phases& ours, const Phases& peer) {
  std::printf("\n%s\n%-16s %12s %12s %8s\n", title, "phase", "ours (s)", "SQLite (s)", "ratio");
  for (const char* phase : kPhaseOrder) {
    const double a = ours.at(phase), b = peer.at(phase);
    std::printf("%-16s %12.4f %12.4f %7.2fx\n", phase, a, b, b > 0 ? a / b : 0.0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // std::atoi gives 0 for a non-numeric argument.
  const int n = argc > 1 ? std::atoi(argv[1]) : 100000;
  const std::string dir = argc > 2 ? argv[2] : std::filesystem::temp_directory_path().string();
  // A mode argument runs only its phases and skips the comparison below.
  if (argc > 3 && std::strcmp(argv[3], "search") == 0) {
    RunSearchPhases(n, dir);
    return 0;
  }
  if (argc > 3 && std::strcmp(argv[3], "cursor") == 0) {
    RunCursorPhases(n, dir);
    return 0;
  }
  const Data data(n);
  std::vector<int> probes;
  std::mt19937 rng(5);
  // The fixed seed 5 makes every run probe the same rows; each value lies in [0, n).
  for (int i = 0; i < kSearches; ++i) probes.push_back(static_cast<int>(rng() % static_cast<unsigned>(n)));

  std::printf("db_bench: %d rows, %d searches per kind, %d modifications, %d deletions; SQLite %s\n", n,
              kSearches, kModifications, n / 100, sqlite3_libversion());
  const std::string sq = dir + "/db_bench.sqlite", ours = dir + "/db_bench.zvc";
  // SQLite runs once; its phases are the reference for all three runs of ours.
  const Phases peer = RunSqlite(data, sq, probes);
  // All three runs of ours use the same file path.
  Report("plain, exclusive open", RunOurs(data, ours, probes, false, true), peer);
  Report("plain, shared open", RunOurs(data, ours, probes, false, false), peer);
  Report("Blowfish + zlib, exclusive open", RunOurs(data, ours, probes, true, true), peer);
  std::filesystem::remove(sq);
  std::filesystem::remove(ours);
  // After the comparison and cleanup come the cursor search phases and then the cursor phases, in
  // their own files.
  RunSearchPhases(n, dir);
  RunCursorPhases(n, dir);
  return 0;
}
