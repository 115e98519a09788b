// What the database benchmark's parts share: the workload's rows, the timer,
// the SQLite calls that stop the run on an error, and the sink that keeps
// reads from being optimised away.
#pragma once

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "database/ZvDBFormat.h"
#include "database/ZvDBTableIO.h"
#include "tools/zvdb/ZvDBCreator.h"

namespace velmorak::bench {

// The workload's clients, the same in every part: a distinct 40-character
// name in random order (the name index sees inserts everywhere), one of
// eight cities, a balance, a date-time and a memo on every other row, drawn
// in that order from one generator seeded alike. Stamp draws a row's
// date-time in the part's own form; Extra draws what the part adds to a
// row. Rng goes on with the part's other draws.
struct TClients {
  std::vector<std::string> Names, Cities, Memos;
  std::vector<double> Balances, Stamps;
  std::mt19937_64 Rng{20171201};

  template <class StampFn, class ExtraFn>
  void Draw(int n, StampFn Stamp, ExtraFn Extra) {
    static const char* cities[] = {"Paris", "Lyon",   "Marseille", "Toulouse",
                                   "Nice",  "Nantes", "Lille",     "Rennes"};
    for (int i = 0; i < n; ++i) {
      char name[41];
      std::snprintf(name, sizeof name, "Client %016llx %08d", static_cast<unsigned long long>(Rng()), i);
      Names.push_back(name);
      Cities.push_back(cities[Rng() % 8]);
      Balances.push_back(static_cast<double>(Rng() % 1000000) / 100.0);
      Stamps.push_back(Stamp(Rng));
      Memos.push_back(i % 2 ? ""
                            : "Remarque " + std::to_string(i) + ": " + std::string(40 + Rng() % 200, 'r'));
      Extra(Rng);
    }
  }
};

// A record of the workload's table (ClientsTable) as table storage reads and
// writes it: a buffer per field, memo included. Parts add buffers for their
// own fields after these.
struct TClientRow {
  std::int32_t id = 0;
  char name[41] = {};
  char city[31] = {};
  double balance = 0, stamp = 0;
  TOptimBlobStream memo;
  TFieldBuffers buffers;

  TClientRow() {
    buffers.Add(&id, ftAutoInc, 4);
    buffers.Add(name, ftString, 41);
    buffers.Add(city, ftString, 31);
    buffers.Add(&balance, ftFloat, 8);
    buffers.Add(&stamp, ftDateTime, 8);
    buffers.AddStream(&memo, ftMemo);
  }
  TClientRow(const TClientRow&) = delete;
  TClientRow& operator=(const TClientRow&) = delete;

  // Client i of Rows, its key left for the table to number.
  void Fill(const TClients& Rows, std::size_t i) {
    id = 0;
    std::memset(name, 0, sizeof name);
    std::memcpy(name, Rows.Names[i].data(), std::min(Rows.Names[i].size(), sizeof name - 1));
    std::memset(city, 0, sizeof city);
    std::memcpy(city, Rows.Cities[i].data(), std::min(Rows.Cities[i].size(), sizeof city - 1));
    balance = Rows.Balances[i];
    stamp = Rows.Stamps[i];
    memo.Setup(0, false, false);
    const std::string& m = Rows.Memos[i];
    if (!m.empty()) memo.WriteBuffer(m.data(), static_cast<std::int64_t>(m.size()));
  }
};

// A date-time as the storage part keeps it, milliseconds from year 1: a day
// from 43000 on (2017 to 2025), at midnight.
inline double StampMilliseconds(std::mt19937_64& Rng) {
  return static_cast<double>(693594 + 43000 + Rng() % 3000) * 86400000.0;
}

inline double Time(const std::function<void()>& fn) {
  const auto t0 = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

inline void Exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n", err);
    std::exit(1);
  }
}

inline sqlite3_stmt* Prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    std::exit(1);
  }
  return s;
}

// synchronous=OFF and journal_mode=MEMORY: we do not flush per record either.
inline sqlite3* OpenSqlite(const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  Exec(db, "PRAGMA synchronous=OFF; PRAGMA journal_mode=MEMORY;");
  return db;
}

inline volatile std::size_t g_sink = 0;

// Our side's file: plain, or compressed with zlib and enciphered with
// Blowfish under the password "bench".
inline TZvCreateOptions CreateOptions(bool Processed) {
  TZvCreateOptions opt;
  if (Processed) {
    opt.CompressName = "ZLIB";
    opt.EncryptName = "Blowfish";
    opt.CipherMode = 1;
    opt.Password = "bench";
  }
  return opt;
}

// The workload's table: Id (autoinc, primary index PK), Name (40, index
// ByName), City (30), Balance, Stamp (date-time) and Memo, in that order.
inline TZvCreateTable ClientsTable() {
  return {"Clients",
          {{"Id", ftAutoInc, 0, 0},
           {"Name", ftString, 40, 0},
           {"City", ftString, 30, 0},
           {"Balance", ftFloat, 0, 0},
           {"Stamp", ftDateTime, 0, 0},
           {"Memo", ftMemo, 0, 0}},
          {{"PK", IndexOptionBit(tiPrimary), {0}}, {"ByName", 0, {1}}}};
}

// The search part of the benchmark (search_phases.cpp): filtered scans,
// Locate, ranges and master/detail through the table cursor, against the
// equivalent SQLite queries, on N rows in DIR.
void RunSearchPhases(int N, const std::string& Dir);

// The cursor part (cursor_phases.cpp): append, open, scans, field reads,
// updates and deletes through the table cursor, against SQLite, on N rows.
void RunCursorPhases(int N, const std::string& Dir);

}  // namespace velmorak::bench
