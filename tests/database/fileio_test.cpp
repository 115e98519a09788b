// The file object: open checks and their messages, media, read-only files,
// the byte-1 lock with its retry budget, flushing, and the tab walks.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "DbTestSupport.h"
#include "platform/os/FileSystem.h"

namespace velmorak {
namespace {

using namespace dbtest;

std::string MakeDb(const TempDir& dir, const std::string& name = "db.zvc",
                   const std::string& version = "2.0") {
  TZvCreateOptions opt;
  opt.Version = version;
  ZvCreateDatabase(dir.File(name), opt, {{"Clients", {Fld("Nom", ftString, 10)}, {}}, {"Villes", {}, {}}});
  return dir.File(name);
}

TEST(FileIOOpen, RefusesWithTheExactMessages) {
  TempDir dir;
  const std::string good = MakeDb(dir);
  auto bytes = Slurp(good);
  auto withSignature = [&](const char* sig) {
    auto b = bytes;
    std::memcpy(b.data(), sig, 7);
    Spit(dir.File("sig.zvc"), b);
    return dir.File("sig.zvc");
  };
  struct Case {
    const char* why;
    std::string path;
    std::string message;
  } cases[] = {
      {"missing file", dir.File("none.zvc"), "Cannot open file " + dir.File("none.zvc")},
      {"wrong signature", withSignature("ZvDX\0\0\0"),
       "Database file '" + dir.File("sig.zvc") + "' is a invalid ZvDB"},
      {"version 1.00", MakeDb(dir, "v100.zvc", "1.00"), "Version 1.00 is not compatible"},
      {"version 2.1", MakeDb(dir, "v21.zvc", "2.1"), "Version of database file is too High"},
      {"version 3", MakeDb(dir, "v3.zvc", "3"), "Version of database file is too High"},
      {"version 1.5 is fine", MakeDb(dir, "v15.zvc", "1.5"), ""},
  };
  for (const Case& c : cases) {
    TZvDBFileIO io(nullptr);
    EXPECT_EQ(ErrorOf([&] { io.Open(c.path, mtDisk, false, false); }), c.message) << c.why;
  }
  Spit(dir.File("short.zvc"), std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 12));
  TZvDBFileIO io(nullptr);
  EXPECT_NE(ErrorOf([&] { io.Open(dir.File("short.zvc"), mtDisk, false, false); }).find("is damaged"),
            std::string::npos);
}

TEST(FileIOOpen, SecondOpenChangesNothingAndTableNamesListInOrder) {
  TempDir dir;
  const std::string path = MakeDb(dir);
  TZvDBFileIO io(nullptr);
  io.Open(path, mtDisk, false, false);
  io.Open(dir.File("other.zvc"), mtDisk, true, true);
  EXPECT_EQ(io.FileName(), path);
  EXPECT_FALSE(io.ReadOnly());
  TStringList names;
  int changes = 0;
  names.OnChange = [&](TObject*) { ++changes; };
  io.GetTableNames(names);
  ASSERT_EQ(names.Count(), 2);
  EXPECT_EQ(names.Strings(0), "Clients");
  EXPECT_EQ(names.Strings(1), "Villes");
  EXPECT_EQ(changes, 1);  // notifications suspended while filling
}

TEST(FileIOOpen, ReadOnlyAttributeOpensReadOnly) {
  TempDir dir;
  const std::string path = MakeDb(dir, "ro.zvc");
  ASSERT_TRUE(os::FileSetAttr(path, os::faReadOnly));
  TZvDBFileIO io(nullptr);
  io.Open(path, mtDisk, false, false);
  EXPECT_TRUE(io.FileIsReadOnly());
  std::uint8_t b = 0;
  EXPECT_THROW(io.WriteBuffer(4000, &b, 1), EWriteError);
  io.Close();
  os::FileSetAttr(path, os::faNormal);
}

TEST(FileIOMemory, NamesAndBorrowedStream) {
  TempDir dir;
  const auto image = Slurp(MakeDb(dir));
  auto* stream = new TMemoryStream;
  stream->WriteBuffer(image.data(), static_cast<std::int64_t>(image.size()));
  const std::uint32_t h = RegisterMemoryDatabase(stream);
  for (const std::string bad : {":", ":12G4", "C:\\db.zvc", ":FFFFFFF0"}) {
    TZvDBFileIO io(nullptr);
    EXPECT_EQ(ErrorOf([&] { io.Open(bad, mtMemory, false, false); }), "Invalid database name '" + bad + "'");
  }
  {
    TZvDBFileIO io(nullptr);
    std::string name = MemoryDatabaseName(h);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    io.Open(name, mtMemory, false, false);
    EXPECT_TRUE(io.IsOpen());
    EXPECT_EQ(io.TableCount(), 2);
    io.Lock();  // memory databases are never locked; must not fail
    io.Unlock();
    io.Close();
  }
  EXPECT_EQ(stream->Size(), static_cast<std::int64_t>(image.size()));  // still alive
  UnregisterMemoryDatabase(h);
  delete stream;
}

TEST(FileIOLock, RetryBudgetAndWaitingForRelease) {
  TempDir dir;
  const std::string path = MakeDb(dir);
  // Another handle holds byte 1, as another writer would.
  const os::THandle other = os::FileOpen(path, os::fmOpenReadWrite | os::fmShareDenyNone);
  ASSERT_NE(other, os::InvalidHandle);
  ASSERT_TRUE(os::FileLockRange(other, 1, 1));

  TZvDBFileIO io(nullptr);
  io.Open(path, mtDisk, false, false);
  io.LockRetryCount = 3;
  io.LockWaitTime = 30;
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(ErrorOf([&] { io.Lock(); }), "Wait for unlock time out");
  const auto waited = std::chrono::steady_clock::now() - t0;
  EXPECT_GE(waited, std::chrono::milliseconds(3 * 30 - 5));  // three waits, then the fourth failure raised
  EXPECT_FALSE(io.Locked());

  io.LockRetryCount = 0;  // without limit
  io.LockWaitTime = 10;
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    os::FileUnlockRange(other, 1, 1);
  });
  io.Lock();
  EXPECT_TRUE(io.Locked());
  releaser.join();
  // While held here, the other handle cannot take it.
  EXPECT_FALSE(os::FileLockRange(other, 1, 1));
  io.Unlock();
  EXPECT_TRUE(os::FileLockRange(other, 1, 1));
  os::FileUnlockRange(other, 1, 1);
  os::FileClose(other);
}

TEST(FileIOFlush, FlushedStateFollowsWrites) {
  TempDir dir;
  const std::string path = MakeDb(dir);
  for (bool exclusive : {false, true}) {
    TZvDBFileIO io(nullptr);
    io.Open(path, mtDisk, false, exclusive);
    EXPECT_TRUE(io.IsFlushed());
    const std::uint8_t b[3] = {1, 2, 3};
    io.Lock();
    io.WriteBuffer(io.FileSize(), b, 3);
    io.Unlock();
    EXPECT_FALSE(io.IsFlushed());
    io.Flush();
    EXPECT_TRUE(io.IsFlushed());
    io.Close();
  }
  EXPECT_EQ(Slurp(path).size(),
            static_cast<std::size_t>(zvfmt::kDataAreaOffset + 2 * zvfmt::kTableHeaderSize + 6));
}

TEST(FileIOCache, WritesReachTheFileAtUnlock) {
  TempDir dir;
  const std::string path = MakeDb(dir);
  TZvDBFileIO writer(nullptr), reader(nullptr);
  writer.Open(path, mtDisk, false, false);
  reader.Open(path, mtDisk, false, false);
  const std::int64_t end = writer.FileSize();
  const std::uint8_t data[5] = {9, 8, 7, 6, 5};
  writer.Lock();
  writer.WriteBuffer(end, data, 5);
  writer.Unlock();
  std::uint8_t back[5] = {};
  reader.Lock();
  reader.ReadBuffer(end, back, 5);
  reader.Unlock();
  EXPECT_EQ(std::memcmp(back, data, 5), 0);
}

// Another writer of this engine moves the change counter, which every hold
// reads; a writer that only appends, without it, shows in the file's size,
// which a hold that may write checks before writing. A reading hold does not
// ask for the size.
TEST(FileIOLock, OtherWritersAreNoticedByCounterAndBeforeWritingBySize) {
  TempDir dir;
  const std::string path = MakeDb(dir);
  TZvDBFileIO reader(nullptr), writer(nullptr);
  reader.Open(path, mtDisk, false, false);
  writer.Open(path, mtDisk, false, false);
  reader.Lock(true);
  reader.Unlock();
  const std::uint64_t seen = reader.ForeignChanges();

  const std::uint8_t b[2] = {1, 2};
  writer.Lock();
  writer.WriteBuffer(writer.FileSize(), b, 2);
  writer.Unlock();
  reader.Lock(true);
  EXPECT_EQ(reader.ForeignChanges(), seen + 1);
  reader.Unlock();

  // Bytes appended behind the engine's back.
  const std::int64_t before = writer.FileSize();
  {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out.write("xyz", 3);
  }
  reader.Lock(true);
  EXPECT_EQ(reader.ForeignChanges(), seen + 1);
  reader.Unlock();
  reader.Lock();
  EXPECT_EQ(reader.ForeignChanges(), seen + 2);
  EXPECT_EQ(reader.FileSize(), before + 3);
  reader.Unlock();
}

// A hold's writes reach the file as runs over neighbouring pages, cut to the
// bytes written, and a page the hold has not read is not read for a write:
// whatever the pattern, the file ends as the same writes made directly would
// leave it, the bytes between them included, and reads within the hold
// (page by page, or several pieces at once) see the writes and the file
// around them.
TEST(FileIOCache, HeldWritesLeaveTheFileAsDirectWritesWould) {
  TempDir dir;
  const std::string path = MakeDb(dir);
  const std::int64_t base = [&] {
    TZvDBFileIO io(nullptr);
    io.Open(path, mtDisk, false, false);
    return io.FileSize();
  }();
  constexpr std::int64_t kPage = 4096;
  std::vector<std::uint8_t> filler(static_cast<std::size_t>(4 * kPage));
  for (std::size_t i = 0; i < filler.size(); ++i) filler[i] = static_cast<std::uint8_t>(i * 7 + 3);
  {
    TZvDBFileIO io(nullptr);
    io.Open(path, mtDisk, false, true);
    io.WriteBuffer(base, filler.data(), static_cast<std::int64_t>(filler.size()));
    io.Close();
  }
  // Offsets from the first page boundary after base.
  const std::int64_t p0 = (base / kPage + 1) * kPage;
  const std::vector<std::pair<std::int64_t, int>> patterns[] = {
      {{p0 + 10, 4}, {p0 + 100, 8}},                             // two places in one page
      {{p0 + 10, 4}, {p0 + 14, 8}, {p0 + 6, 4}},                 // one place, grown at both ends
      {{p0 + kPage - 3, 9}},                                     // across a boundary
      {{p0 + 5, 2}, {p0 + kPage + 7, 3}},                        // neighbouring pages
      {{p0 + 20, 4}, {p0 + 2 * kPage + 1, 5}, {p0 + kPage, 1}},  // a gap, then the page between
      {{p0 + 2 * kPage + 4000, 300}},                            // past the end of the file
  };
  for (bool readInHold : {false, true}) {
    for (const auto& writes : patterns) {
      const std::string where =
          "writing at " + std::to_string(writes.front().first - p0) + (readInHold ? ", reading" : "");
      std::vector<std::uint8_t> expected = Slurp(path);
      TZvDBFileIO io(nullptr);
      io.Open(path, mtDisk, false, false);
      io.Lock();
      std::uint8_t value = 0xA0;
      for (const auto& [at, n] : writes) {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(n), value++);
        io.WriteBuffer(at, bytes.data(), n);
        if (expected.size() < static_cast<std::size_t>(at + n))
          expected.resize(static_cast<std::size_t>(at + n));
        std::copy(bytes.begin(), bytes.end(), expected.begin() + at);
      }
      if (readInHold) {
        auto want = [&](std::int64_t at, std::int64_t n) {
          return std::vector<std::uint8_t>(expected.begin() + at, expected.begin() + at + n);
        };
        // Pieces read together (one stretch of the file), then one alone,
        // then a page-by-page read over all of it.
        std::vector<std::uint8_t> a(64), b(64), c(32);
        const TZvDBFileIO::TReadPiece pieces[] = {{p0, a.data(), 64}, {p0 + kPage - 32, b.data(), 64}};
        io.ReadPieces(pieces, 2);
        EXPECT_EQ(a, want(p0, 64)) << where;
        EXPECT_EQ(b, want(p0 + kPage - 32, 64)) << where;
        const TZvDBFileIO::TReadPiece alone[] = {{p0 + 2, c.data(), 32}};
        io.ReadPieces(alone, 1);
        EXPECT_EQ(c, want(p0 + 2, 32)) << where;
        const std::int64_t all = static_cast<std::int64_t>(expected.size()) - p0;
        std::vector<std::uint8_t> whole(static_cast<std::size_t>(all));
        io.ReadBuffer(p0, whole.data(), all);
        EXPECT_EQ(whole, want(p0, all)) << where;
      }
      io.Unlock();
      // The next hold finds the pages this one wrote, read or not.
      io.Lock(true);
      std::vector<std::uint8_t> later(expected.size() - static_cast<std::size_t>(p0));
      io.ReadBuffer(p0, later.data(), static_cast<std::int64_t>(later.size()));
      EXPECT_TRUE(std::equal(later.begin(), later.end(), expected.begin() + p0)) << where << ", next hold";
      io.Unlock();
      io.Close();
      const std::vector<std::uint8_t> now = Slurp(path);
      ASSERT_EQ(now.size(), expected.size()) << where;
      // The change counter moved; everything else is as written.
      for (std::size_t i = 0; i < now.size(); ++i) {
        if (i < static_cast<std::size_t>(zvfmt::kChangeCounterOffset) ||
            i >= static_cast<std::size_t>(zvfmt::kChangeCounterOffset + zvfmt::kChangeCounterSize)) {
          ASSERT_EQ(now[i], expected[i]) << "byte " << i << ", " << where;
        }
      }
    }
  }
}

}  // namespace
}  // namespace velmorak
