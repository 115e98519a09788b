// Decoding ahead on worker threads against decoding in the loop: the same
// archive and the same handler answers must give the same events, in the
// same order with the same values, the same failures and the same files,
// whichever way the items are decoded. The archives are built here, with
// items large enough to span several 1 MiB blocks, and damaged, cancelled,
// retried or re-entered in the middle of such an item.
#include <zlib.h>

#include <functional>
#include <map>
#include <random>

#include "ArchiveTestUtil.h"
#include "archive/ZipCrypt.h"
#include "archive/ZipPipeline.h"
#include "platform/os/FileSystem.h"

#ifdef __linux__
#include <dirent.h>
#endif
#ifndef _WIN32
#include <sys/resource.h>

#include <csignal>
#endif

namespace velmorak::test {

namespace {

// Deflate false stores the data as it is (method 0).
struct TItem {
  std::string Name;
  Bytes Data;
  bool Deflate = true;
  std::string Password;  // empty: not encrypted
};

// Traditional encryption, written here from the algorithm so that the
// reader's own decryption is not used to make its input.
struct TEncryptor {
  // The fixed starting keys of traditional encryption. Update must run over every password byte
  // before the first Encrypt.
  std::uint32_t K0 = 0x12345678u, K1 = 0x23456789u, K2 = 0x34567890u;
  // zlib's crc32 inverts its input and its result, so inverting around the call gives the raw
  // one-byte CRC step on k that the key update needs.
  static std::uint32_t Step(std::uint32_t k, std::uint8_t b) {
    return ~static_cast<std::uint32_t>(crc32(~k & 0xFFFFFFFFu, &b, 1));
  }
  void Update(std::uint8_t b) {
    K0 = Step(K0, b);
    // K1 takes in the low byte of the new K0, and K2 the top byte of the new K1, so every plain
    // byte changes all three keys.
    K1 = (K1 + (K0 & 0xFF)) * 134775813u + 1;
    K2 = Step(K2, static_cast<std::uint8_t>(K1 >> 24));
  }
  std::uint8_t Encrypt(std::uint8_t plain) {
    // The keystream byte comes from the low 16 bits of K2 with bit 1 forced on. Update then takes
    // the plain byte, so every later byte depends on all the earlier plaintext and must be
    // decrypted in order.
    const std::uint32_t t = (K2 | 2) & 0xFFFF;
    const std::uint8_t c = plain ^ static_cast<std::uint8_t>((t * (t ^ 1)) >> 8);
    Update(plain);
    return c;
  }
};

// A negative window size gives raw deflate, with no zlib header or trailer, as ZIP method 8 stores
// it. The output is sized by deflateBound, so one Z_FINISH call completes the stream; it is then
// cut to total_out.
Bytes RawDeflate(const Bytes& data) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  Bytes out(deflateBound(&z, static_cast<uLong>(data.size())));
  z.next_in = const_cast<Bytes::value_type*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// A whole archive: local headers and data, central directory, end record.
Bytes MakeZip(const std::vector<TItem>& items) {
  // Local records go into zip and central entries into dir as each item is written. dir is
  // appended only after the last item, so the central directory follows all the data.
  Bytes zip, dir;
  // Every field is written little-endian.
  auto put16 = [](Bytes& b, unsigned v) { b.push_back(v & 0xFF), b.push_back((v >> 8) & 0xFF); };
  auto put32 = [&](Bytes& b, std::uint32_t v) { put16(b, v & 0xFFFF), put16(b, v >> 16); };
  for (const TItem& item : items) {
    // The CRC is over the uncompressed bytes, and the encryption header's check byte at 543 is
    // taken from it.
    const std::uint32_t crc =
        static_cast<std::uint32_t>(crc32(0, item.Data.data(), static_cast<uInt>(item.Data.size())));
    // Compression comes first and encryption is applied to the compressed bytes.
    Bytes data = item.Deflate ? RawDeflate(item.Data) : item.Data;
    const bool encrypted = !item.Password.empty();
    if (encrypted) {
      TEncryptor e;
      for (char c : item.Password) e.Update(static_cast<std::uint8_t>(c));
      Bytes header(12);
      // A fixed pattern in place of random header bytes keeps every build of an archive byte for
      // byte the same.
      for (int i = 0; i < 11; ++i) header[i] = static_cast<std::uint8_t>(i * 37 + 11);
      header[11] = static_cast<std::uint8_t>(crc >> 24);
      // The header is encrypted first and the data continues with the same keys. The header is
      // then put in front, so the compressed size written below counts its 12 bytes.
      for (auto& b : header) b = e.Encrypt(b);
      for (auto& b : data) b = e.Encrypt(b);
      data.insert(data.begin(), header.begin(), header.end());
    }
    // Offsets and sizes are 32-bit with no zip64 records, so each archive must stay under 4 GiB.
    const std::uint32_t offset = static_cast<std::uint32_t>(zip.size());
    // Fields shared by the local header and the central entry: version needed 20, flag bit 0 for
    // encryption, method 8 or 0, a fixed DOS time and date, CRC, compressed size, uncompressed
    // size, name length, and no extra field.
    auto fields = [&](Bytes& b) {
      put16(b, 20), put16(b, encrypted ? 1 : 0), put16(b, item.Deflate ? 8 : 0), put16(b, 0x6000),
          put16(b, 0x4B81), put32(b, crc), put32(b, static_cast<std::uint32_t>(data.size())),
          put32(b, static_cast<std::uint32_t>(item.Data.size())), put16(b, item.Name.size()), put16(b, 0);
    };
    put32(zip, 0x04034b50), fields(zip);
    zip.insert(zip.end(), item.Name.begin(), item.Name.end());
    zip.insert(zip.end(), data.begin(), data.end());
    // A central entry adds version made by before the shared fields. After them it has comment
    // length, disk start and internal attributes (all zero), the external attributes and the local
    // header offset.
    put32(dir, 0x02014b50), put16(dir, 20), fields(dir);
    put16(dir, 0), put16(dir, 0), put16(dir, 0), put32(dir, 0x20), put32(dir, offset);
    dir.insert(dir.end(), item.Name.begin(), item.Name.end());
  }
  const std::uint32_t dirAt = static_cast<std::uint32_t>(zip.size());
  zip.insert(zip.end(), dir.begin(), dir.end());
  // Disk numbers are 0 and both entry counts are items.size(), written in 16 bits, so an archive
  // holds at most 65535 items.
  put32(zip, 0x06054b50), put16(zip, 0), put16(zip, 0), put16(zip, items.size()), put16(zip, items.size());
  put32(zip, static_cast<std::uint32_t>(dir.size())), put32(zip, dirAt), put16(zip, 0);
  return zip;
}

// About 3 MiB that deflates to about 2.3 MiB: random runs and text, so
// that the packed item spans three blocks.
Bytes LargeContent(unsigned seed) {
  std::mt19937 rng(seed);
  Bytes out;
  // Roughly three chunks in four are 65536 random bytes and the rest are text lines. Whole chunks
  // are appended, so the result may pass 3 MiB by up to one chunk. A given seed always yields the
  // same bytes, which the write-failure test relies on when it rebuilds LargeContent(1).
  while (out.size() < 3u * 1048576) {
    if (rng() % 4) {
      for (int i = 0; i < 65536; ++i) out.push_back(static_cast<std::uint8_t>(rng()));
    } else {
      std::string line;
      while (line.size() < 65536) line += "ligne " + std::to_string(rng() % 1000) + " Kolvane\n";
      out.insert(out.end(), line.begin(), line.end());
    }
  }
  return out;
}

// Every item uses the same password. The stored large item sits between a deflated large item and
// a small one.
std::vector<TItem> PackageItems(const std::string& password) {
  std::vector<TItem> items;
  items.push_back({"first.txt", Bytes(5000, 'a'), true, password});
  items.push_back({"big/large.dat", LargeContent(1), true, password});
  items.push_back({"big/stored.dat", LargeContent(2), false, password});
  items.push_back({"after.txt", Bytes(70000, 'z'), true, password});
  return items;
}

// The package, built once per password.
const Bytes& Package(const std::string& password) {
  // Building is costly, so each password's archive is made once per process. A std::map does not
  // move its nodes on emplace, so a returned reference stays valid. Callers copy it before
  // damaging it.
  static std::map<std::string, Bytes> built;
  auto it = built.find(password);
  if (it == built.end()) it = built.emplace(password, MakeZip(PackageItems(password))).first;
  return it->second;
}

// The local data offset and the central directory entry of an item.
std::size_t LocalData(const Bytes& zip, const std::string& name) {
  const std::size_t local = Get32(zip, CentralEntry(zip, name) + 42);
  // 30 plus the name and extra lengths from the local header gives the first byte of the stored
  // data. For an encrypted item that is the 12-byte encryption header.
  return local + 30 + (zip[local + 26] | zip[local + 27] << 8) + (zip[local + 28] | zip[local + 29] << 8);
}

#ifdef __linux__
// /proc/self/task holds one entry per thread of the process, and entries starting with '.' (. and
// ..) are skipped. The count is 0 if the directory cannot be opened.
int ThreadCount() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++n;
    closedir(d);
  }
  return n;
}
#endif

// One run of the component over an archive, written down as it is seen from
// outside: every event with its values, then the files left behind.
struct TScenario {
  const char* Reason;
  std::function<void(Bytes&)> Damage;                                      // may be empty
  // Called after the logging handlers are installed, so a scenario can wrap or replace them.
  std::function<void(TZipArchiver&, std::vector<std::string>&)> Handlers;  // may be empty
  std::string Password = "";                                               // the package's
  // True runs TestMatching instead of ExtractMatching.
  bool Test = false;                                                       // TestMatching
};

}  // namespace

class PipelineTest : public ArchiveTest {
 protected:
  // The decode-ahead setting is changed through a static call and so outlives this fixture. It is
  // put back to what it was when the fixture was built.
  void TearDown() override {
    zippipe::TDecodePipeline::SetEnabled(FEnabledBefore);
    ArchiveTest::TearDown();
  }

  std::vector<std::string> Transcript(const TScenario& s, bool ahead) {
    zippipe::TDecodePipeline::SetEnabled(ahead);
    Bytes zip = Package(s.Password);
    if (s.Damage) s.Damage(zip);
    // Each mode has its own archive and output directory, so the second run does not find the
    // first run's files.
    const std::string file = Path(ahead ? "ahead.zip" : "serial.zip");
    const std::string out = Path(ahead ? "ahead" : "serial");
    WriteFile(file, zip);
    std::vector<std::string> log;
    auto zipper = Archiver(file);
    zipper->BaseDir = out;
    zipper->Password = s.Password;
    zipper->OnFileProgress = [&](TObject*, const std::string& name, double p, TZAProcessOperation,
                                 TZAProgressPhase phase, bool&) {
      log.push_back("file " + name + " " + std::to_string(p) + " " + std::to_string(phase));
    };
    zipper->OnOverallProgress = [&](TObject*, double p, TZAProcessOperation, TZAProgressPhase phase, bool&) {
      log.push_back("overall " + std::to_string(p) + " " + std::to_string(phase));
    };
    zipper->OnProcessFileFailure = [&](TObject*, const std::string& name, TZAProcessOperation, int native,
                                       int, const std::string& message, TZAAction& action) {
      log.push_back("failure " + name + " " + std::to_string(native) + " " + message);
      // Ignoring each failure lets the run go on, so later items still show up in the transcript.
      action = fxaIgnore;
    };
    if (s.Handlers) s.Handlers(*zipper, log);
    zipper->Open();
#ifdef __linux__
    // Counted after Open and before the run, so only the run's own workers raise the peak.
    const int threads = ThreadCount();
    int peak = threads;
    // This wrapper is installed after the scenario's handlers, so it wraps them and samples the
    // thread count on every overall progress event.
    auto watched = zipper->OnOverallProgress;
    zipper->OnOverallProgress = [&](TObject* o, double p, TZAProcessOperation op, TZAProgressPhase ph,
                                    bool& cancel) {
      peak = std::max(peak, ThreadCount());
      watched(o, p, op, ph, cancel);
    };
#endif
    if (s.Test)
      zipper->TestMatching();
    else
      zipper->ExtractMatching();
#ifdef __linux__
    // Two workers run during the run when decoding ahead, and none is left
    // once it returns.
    EXPECT_EQ(peak, threads + (ahead ? 2 : 0)) << s.Reason;
    EXPECT_EQ(ThreadCount(), threads) << s.Reason;
#endif
    // The counts are logged after the run and before Close, so both modes are compared on them
    // too.
    log.push_back("done " + std::to_string(zipper->DoneCount()) + " cancelled " +
                  std::to_string(zipper->CancelRequested()));
    zipper->Close();
    if (fs::exists(out))
      for (const auto& e : fs::recursive_directory_iterator(out)) {
        if (e.is_directory()) continue;
        // Output is read only after Close. Kept names use '/' through generic_string, while
        // failure names use the platform's delimiter.
        const Bytes data = ReadFile(e.path().string());
        log.push_back("kept " + fs::relative(e.path(), out).generic_string() + " " +
                      std::to_string(data.size()) + " " +
                      std::to_string(crc32(0, data.data(), static_cast<uInt>(data.size()))));
      }
    return log;
  }

  // Runs the scenario both ways and returns the transcript they share.
  std::vector<std::string> Both(const TScenario& s) {
    // The decode-ahead run comes first. Its transcript is returned; when the expectation holds, it
    // equals the serial one.
    const std::vector<std::string> ahead = Transcript(s, true);
    const std::vector<std::string> serial = Transcript(s, false);
    EXPECT_EQ(ahead, serial) << s.Reason;
    return ahead;
  }

  static bool Has(const std::vector<std::string>& log, const std::string& prefix) {
    // rfind from position 0 is a starts-with test.
    for (const std::string& line : log)
      if (line.rfind(prefix, 0) == 0) return true;
    return false;
  }

  bool FEnabledBefore = zippipe::TDecodePipeline::Enabled();
};

TEST_F(PipelineTest, SameEventsFailuresAndFilesEitherWay) {
  // Failure lines carry the item name with the platform delimiter and native code 8.
  const std::string corrupt = "failure big" + std::string(1, os::PathDelim()) + "large.dat 8 ";
  auto flipMiddle = [](Bytes& zip) {
    // Bytes 1.5 MiB into the packed data: inflate fails, or the CRC does,
    // in the second of three blocks.
    const std::size_t at = LocalData(zip, "big/large.dat") + 1572864;
    // 1572864 bytes is 1.5 MiB. For an encrypted item the offset counts from its 12-byte header.
    for (int i = 0; i < 64; ++i) zip[at + i] ^= 0x5A;
  };
  const TScenario scenarios[] = {
      {"a clean package", nullptr, nullptr},
      {"a clean encrypted package, tested", nullptr, nullptr, "s3cret", true},
      {"packed data damaged in the middle", flipMiddle, nullptr},
      {"damaged, encrypted", flipMiddle, nullptr, "s3cret"},
      {"damaged, tested", flipMiddle, nullptr, "", true},
      {"a CRC that does not match", [](Bytes& zip) { zip[CentralEntry(zip, "big/stored.dat") + 16] ^= 1; },
       nullptr},
      {"declared 2 MiB long, kept as damaged output",
       [](Bytes& zip) { Put32(zip, CentralEntry(zip, "big/large.dat") + 24, 2 * 1048576); },
       [](TZipArchiver& z, std::vector<std::string>&) { z.ExtractCorruptedFiles = true; }},
      {"declared longer than it is",
       [](Bytes& zip) { Put32(zip, CentralEntry(zip, "big/stored.dat") + 24, 4 * 1048576); }, nullptr},
      {"cancelled through file progress past 40%", nullptr,
       [](TZipArchiver& z, std::vector<std::string>&) {
         auto inner = z.OnFileProgress;
         z.OnFileProgress = [inner](TObject* o, const std::string& n, double p, TZAProcessOperation op,
                                    TZAProgressPhase ph, bool& cancel) {
           // The wrapped handler runs first, so the event is logged before cancel is decided.
           inner(o, n, p, op, ph, cancel);
           // cancel is rewritten on every call and becomes true only in the process phase once the
           // value passes 40.
           cancel = ph == ppProcess && p > 40;
         };
       }},
      {"cancelled through overall progress, encrypted", nullptr,
       [](TZipArchiver& z, std::vector<std::string>&) {
         auto inner = z.OnOverallProgress;
         z.OnOverallProgress = [inner](TObject* o, double p, TZAProcessOperation op, TZAProgressPhase ph,
                                       bool& cancel) {
           inner(o, p, op, ph, cancel);
           cancel = ph == ppProcess && p > 30;
         };
       },
       "s3cret"},
      {"the password asked for, wrong first", nullptr,
       [](TZipArchiver& z, std::vector<std::string>& log) {
         z.Password = "wrong";
         // Each Transcript calls this setup again, so tries restarts at 0 in both runs. The first
         // answer is still wrong and the second is right.
         z.OnPassword = [&log, tries = 0](TObject*, const std::string& name, std::string& password,
                                          bool& skip) mutable {
           log.push_back("password " + name);
           password = ++tries == 1 ? "still wrong" : "s3cret";
           skip = false;
         };
       },
       "s3cret"},
      {"the large item skipped, then the password changed to a wrong one", nullptr,
       [](TZipArchiver& z, std::vector<std::string>& log) {
         z.OnConfirmProcessFile = [&z](TObject*, const std::string& name, TZAProcessOperation,
                                       bool& confirm) {
           // Any name holding "large" is declined. When the stored item is confirmed, the password
           // is switched to one that fails, and OnPassword then skips it.
           confirm = name.find("large") == std::string::npos;
           if (name.find("stored") != std::string::npos) z.Password = "nope";
         };
         z.OnPassword = [&log](TObject*, const std::string& name, std::string&, bool& skip) {
           log.push_back("password " + name);
           skip = true;
         };
       },
       "s3cret"},
      {"damaged, retried once, then aborted", flipMiddle,
       [](TZipArchiver& z, std::vector<std::string>& log) {
         z.OnProcessFileFailure = [&log, n = 0](TObject*, const std::string& name, TZAProcessOperation,
                                                int native, int, const std::string&,
                                                TZAAction& action) mutable {
           log.push_back("failure " + name + " " + std::to_string(native));
           // Only the first failure is retried. Any later one aborts the run, so after.txt is
           // never reached.
           action = ++n == 1 ? fxaRetry : fxaAbort;
         };
       }},
  };
  for (const TScenario& s : scenarios) {
    const std::vector<std::string> log = Both(s);
    // Placed after Both, whose own expectations name the scenario through s.Reason.
    SCOPED_TRACE(s.Reason);
    // A few facts per scenario, so that agreeing on nothing cannot pass.
    const std::string reason = s.Reason;
    if (reason == "a clean package") {
      // The trailing space keeps "done 4" from matching a larger count such as "done 40".
      EXPECT_TRUE(Has(log, "done 4 "));
      // LargeContent(1) is a little over 3145728 bytes, a seven-digit size beginning with 3.
      EXPECT_TRUE(Has(log, "kept big/large.dat 3"));
    }
    if (reason == "packed data damaged in the middle") {
      EXPECT_TRUE(Has(log, corrupt));
      EXPECT_FALSE(Has(log, "kept big/large.dat"));
      EXPECT_TRUE(Has(log, "kept after.txt 70000"));
    }
    if (reason.rfind("cancelled", 0) == 0) {
      // A run cancelled inside a large item counts only first.txt as done. Printing log.back()
      // shows the real final line on failure.
      EXPECT_TRUE(Has(log, "done 1 cancelled 1")) << log.back();
      EXPECT_FALSE(Has(log, "kept big"));
    }
    if (reason == "the password asked for, wrong first") {
      EXPECT_TRUE(Has(log, "done 4 "));
    }
    if (reason == "damaged, retried once, then aborted") {
      EXPECT_FALSE(Has(log, "kept after.txt"));
    }
  }
}

TEST(DecryptInStepTest, SameBytesAndKeysAsOneStreamAtATime) {
  // Streams of different keys, decrypted in step in two uneven calls, must
  // end as each decrypted alone: the bytes and the keys carried on.
  std::mt19937 rng(99);
  // From one to four streams decrypted together, each with its own key.
  for (int n = 1; n <= 4; ++n) {
    zipcrypt::TKeys alone[4], together[4];
    Bytes expected[4], data[4];
    for (int s = 0; s < n; ++s) {
      alone[s].Init("key " + std::to_string(s * 7 + n));
      // together starts from the same keys as alone, before alone decrypts anything.
      together[s] = alone[s];
      data[s].resize(1000);
      for (auto& b : data[s]) b = static_cast<std::uint8_t>(rng());
      expected[s] = data[s];
      alone[s].Decrypt(expected[s].data(), expected[s].size());
    }
    zipcrypt::TKeys* keys[4];
    std::uint8_t* at[4];
    for (int s = 0; s < n; ++s) keys[s] = &together[s], at[s] = data[s].data();
    // 333 + 667 = 1000 bytes in two calls, so the keys must carry over between calls and end where
    // one call over the whole stream leaves them.
    zipcrypt::DecryptInStep(keys, at, n, 333);
    for (int s = 0; s < n; ++s) at[s] += 333;
    zipcrypt::DecryptInStep(keys, at, n, 667);
    for (int s = 0; s < n; ++s) {
      EXPECT_EQ(data[s], expected[s]) << n << " streams, stream " << s;
      EXPECT_EQ(together[s].Key2, alone[s].Key2) << n << " streams, stream " << s;
    }
  }
}

TEST_F(PipelineTest, AnotherExtractionInsideAProgressHook) {
  // A handler extracts another archive while the large item is half done;
  // the outer run goes on with its own decoding.
  WriteFile(Path("inner.zip"), MakeZip({{"inner.txt", Bytes(3000000, 'i'), true, "in"}}));
  const TScenario nested{"nested", nullptr, [this](TZipArchiver& z, std::vector<std::string>& log) {
                           auto inner = z.OnFileProgress;
                           // done is a copy of its own in each run's handler, so the inner
                           // extraction happens once per run.
                           z.OnFileProgress = [this, inner, &log, done = false](
                                                  TObject* o, const std::string& n, double p,
                                                  TZAProcessOperation op, TZAProgressPhase ph,
                                                  bool& cancel) mutable {
                             inner(o, n, p, op, ph, cancel);
                             if (done || ph != ppProcess || p < 30) return;
                             done = true;
                             // A second archiver runs to its end inside the outer run's progress
                             // hook. Both runs write to inner-out, and the second overwrites the
                             // first.
                             auto other = Archiver(Path("inner.zip"));
                             other->BaseDir = Path("inner-out");
                             other->Password = "in";
                             other->Open();
                             other->ExtractMatching();
                             log.push_back("inner " + std::to_string(other->DoneCount()) + " " +
                                           std::to_string(fs::file_size(Path("inner-out/inner.txt"))));
                           };
                         }};
  const std::vector<std::string> log = Both(nested);
  EXPECT_TRUE(Has(log, "inner 1 3000000"));
  EXPECT_TRUE(Has(log, "done 4 cancelled 0"));
}

#ifndef _WIN32
TEST_F(PipelineTest, RetryAfterAWriteFailureInTheMiddleOfAnItem) {
  // A file size limit of 1.5 MiB makes the writes of the large items fall
  // short part-way, as a full disk does; the handler lifts it and retries.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit before{};
  getrlimit(RLIMIT_FSIZE, &before);
  // The limit is set here, after Transcript has written the archive, so the archive itself is not
  // cut short. It is set again in each of the two runs.
  const TScenario full{"write failure", nullptr, [before](TZipArchiver& z, std::vector<std::string>& log) {
                         rlimit limited = before;
                         // 1.5 MiB is below the size of both large items. With SIGXFSZ ignored, a
                         // write past the limit fails with an error instead of ending the process.
                         limited.rlim_cur = 1572864;
                         setrlimit(RLIMIT_FSIZE, &limited);
                         z.OnProcessFileFailure = [&log, before](TObject*, const std::string& name,
                                                                 TZAProcessOperation, int native, int,
                                                                 const std::string&, TZAAction& action) {
                           log.push_back("failure " + name + " " + std::to_string(native));
                           // Lifting the limit before the retry lets the retry succeed. large.dat
                           // comes before stored.dat, so only large.dat fails.
                           setrlimit(RLIMIT_FSIZE, &before);
                           action = fxaRetry;
                         };
                       }};
  const std::vector<std::string> log = Both(full);
  // Restored here as well, so the limit does not outlive the test even if no failure reached the
  // handler.
  setrlimit(RLIMIT_FSIZE, &before);
  EXPECT_TRUE(Has(log, "failure big" + std::string(1, os::PathDelim()) + "large.dat 8"));
  EXPECT_TRUE(Has(log, "done 4 cancelled 0"));
  // The same seed rebuilds the exact bytes, so the retried file must match their size and CRC.
  const Bytes large = LargeContent(1);
  EXPECT_TRUE(Has(log, "kept big/large.dat " + std::to_string(large.size()) + " " +
                           std::to_string(crc32(0, large.data(), static_cast<uInt>(large.size())))));
}
#endif

}  // namespace velmorak::test
