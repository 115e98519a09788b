// The ciphers and the mode engine against reference vectors (tests/data/
// crypto/*.vec, made by gen_vectors.cpp: Blowfish and GOST from Botan, the
// published Twofish from Botan, our variant from an independent slow
// reference). Each vector is run one-shot, in place, from misaligned
// buffers and split over several calls, and deciphered back. Then round
// trips over every mode and size, and the behaviours of the frame itself:
// key lengths, the initial vector, the error without a key, the inert mode.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "crypto/Enc_Blowfish.h"
#include "crypto/Enc_Gost.h"
#include "crypto/Enc_Twofish.h"
#include "crypto/EncryptBase.h"
#include "crypto/Hash_SHA.h"
#include "crypto/detail/Twofish.h"
#include "tests/crypto/VectorFile.h"

namespace velmorak::test {
namespace {

// One parameter of CipherVectorTest: the vector file and section prefix that hold a cipher's
// records, and the class whose Create makes the cipher under test.
struct CipherCase {
  const char* name;     // test name
  const char* file;     // vector file
  const char* section;  // its section prefix
  TEncryptClass cipherClass;
};

// These are the three ciphers that every parameterized test and every loop over kCiphers runs. The
// section prefix is not always the test name: GOST records sit under "GOST" and the Twofish
// variant's under "TwofishVariant".
const CipherCase kCiphers[] = {
    {"Blowfish", "blowfish.vec", "Blowfish", &TEnc_Blowfish::ClassInfo},
    {"Gost", "gost.vec", "GOST", &TEnc_Gost::ClassInfo},
    {"Twofish", "twofish_variant.vec", "TwofishVariant", &TEnc_Twofish::ClassInfo},
};

// gtest calls this overload when it prints a parameter, so failure messages name the cipher
// instead of dumping the struct's bytes.
void PrintTo(const CipherCase& c, std::ostream* os) {
  *os << c.name;
}

// Creates a cipher of class c, keys it with all of key, and sets the mode after Init. A null iv
// lets Init choose the initial vector itself; InitialVectorIsGivenOrEncipheredAllFF checks that
// choice.
std::unique_ptr<TEncrypt> Keyed(TEncryptClass c, const Bytes& key, const Bytes* iv = nullptr,
                                TEncryptMode mode = cmFeedbackXor) {
  auto cipher = c->Create();
  cipher->Init(key.data(), static_cast<int>(key.size()), iv != nullptr ? iv->data() : nullptr);
  cipher->Mode = mode;
  return cipher;
}

// Enciphers into a new buffer of the same size. The cipher's chain advances, so a caller must
// Restart before treating the next call as a fresh message.
Bytes Encrypted(TEncrypt& c, const Bytes& in) {
  Bytes out(in.size());
  c.EncryptBuffer(in.data(), out.data(), static_cast<int>(in.size()));
  return out;
}

// The deciphering twin of Encrypted. It advances the chain in the same way.
Bytes Decrypted(TEncrypt& c, const Bytes& in) {
  Bytes out(in.size());
  c.DecryptBuffer(in.data(), out.data(), static_cast<int>(in.size()));
  return out;
}

// Each byte is the low 8 bits of one mt19937 draw, so a fixed seed yields the same bytes on every
// run.
Bytes RandomBytes(std::mt19937& rng, std::size_t n) {
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(rng());
  return b;
}

// The fixture is shared by the per-cipher vector tests. GetParam supplies the file, the section
// prefix and the class.
class CipherVectorTest : public ::testing::TestWithParam<CipherCase> {
 protected:
  // Rereads the whole vector file on every call. It keeps only the records whose section is the
  // prefix plus suffix, for example "Blowfish/Modes".
  std::vector<VectorRecord> Section(const std::string& suffix) const {
    const auto all = ReadVectorFile(GetParam().file);
    auto records = SectionOf(all, GetParam().section + suffix);
    // This is EXPECT, not ASSERT. An empty section still fails the test, and the caller's loop
    // then simply runs zero times.
    EXPECT_FALSE(records.empty()) << "no [" << GetParam().section << suffix << "] vectors";
    return records;
  }
  TEncryptClass Class() const { return GetParam().cipherClass; }
};

// Checks the bare block function with no chaining. Each record's In is enciphered in place to Out,
// then deciphered back to In.
TEST_P(CipherVectorTest, SingleBlocks) {
  for (const auto& r : Section("")) {
    SCOPED_TRACE(r.Where());
    auto c = Keyed(Class(), r.Hex("Key"));
    Bytes block = r.Hex("In");
    // ASSERT ends the test when a record's block is not exactly one cipher block. EncryptBlock is
    // therefore only ever given a buffer of block size.
    ASSERT_EQ(block.size(), static_cast<std::size_t>(c->BlockSize()));
    c->EncryptBlock(block.data());
    EXPECT_EQ(ToHex(block), r.Text("Out"));
    c->DecryptBlock(block.data());
    EXPECT_EQ(ToHex(block), r.Text("In"));
  }
}

TEST_P(CipherVectorTest, ModesOneCall) {
  for (const auto& r : Section("/Modes")) {
    SCOPED_TRACE(r.Where());
    // A record without an IV gives Keyed a null pointer rather than an empty vector's data. Init
    // then falls back to its default initial vector.
    const Bytes iv = r.Has("IV") ? r.Hex("IV") : Bytes();
    auto c = Keyed(Class(), r.Hex("Key"), r.Has("IV") ? &iv : nullptr,
                   static_cast<TEncryptMode>(r.Number("Mode")));
    const Bytes in = r.Hex("In");
    EXPECT_EQ(ToHex(Encrypted(*c, in)), r.Text("Out"));
    // Restart returns the chain to the initial vector, so deciphering starts from the state that
    // enciphering began with.
    c->Restart();
    EXPECT_EQ(ToHex(Decrypted(*c, r.Hex("Out"))), r.Text("In"));
  }
}

TEST_P(CipherVectorTest, ModesInPlaceAndMisaligned) {
  for (const auto& r : Section("/Modes")) {
    SCOPED_TRACE(r.Where());
    const Bytes iv = r.Has("IV") ? r.Hex("IV") : Bytes();
    auto c = Keyed(Class(), r.Hex("Key"), r.Has("IV") ? &iv : nullptr,
                   static_cast<TEncryptMode>(r.Number("Mode")));
    const Bytes in = r.Hex("In");
    // Offsets 1 and 3 shift the data off word alignment inside the buffer. Source and destination
    // are the same pointer, so this also tests in-place work.
    for (std::size_t offset : {0u, 1u, 3u}) {
      SCOPED_TRACE("offset " + std::to_string(offset));
      Bytes buffer(in.size() + offset);
      std::memcpy(buffer.data() + offset, in.data(), in.size());
      std::uint8_t* p = buffer.data() + offset;
      // A Restart is needed for each offset, because the previous offset's decipher left the chain
      // advanced.
      c->Restart();
      c->EncryptBuffer(p, p, static_cast<int>(in.size()));
      EXPECT_EQ(ToHex(p, in.size()), r.Text("Out"));
      c->Restart();
      c->DecryptBuffer(p, p, static_cast<int>(in.size()));
      EXPECT_EQ(ToHex(p, in.size()), r.Text("In"));
    }
  }
}

TEST_P(CipherVectorTest, ModesSplitOverCalls) {
  // The chaining carries over between calls. A call that ends in a partial
  // block finishes it as a tail, so the block modes are split only at block
  // boundaries; the byte-feedback modes at any byte.
  for (std::uint32_t seed : {21u, 22u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    for (const auto& r : Section("/Modes")) {
      SCOPED_TRACE(r.Where());
      const auto mode = static_cast<TEncryptMode>(r.Number("Mode"));
      const Bytes iv = r.Has("IV") ? r.Hex("IV") : Bytes();
      auto c = Keyed(Class(), r.Hex("Key"), r.Has("IV") ? &iv : nullptr, mode);
      const Bytes in = r.Hex("In"), expected = r.Hex("Out");
      // The unit is the piece size a split may use. CFB8 and OFB8 carry state byte by byte; the
      // other modes carry it only across whole blocks.
      const std::size_t unit =
          (mode == cmCFB8 || mode == cmOFB8) ? 1 : static_cast<std::size_t>(c->BlockSize());
      Bytes out(in.size()), back(in.size());
      for (std::size_t at = 0; at < in.size();) {
        // Each piece is 0 to 3 units long. A draw of 0, or a piece that would overrun, becomes the
        // rest of the buffer. For example, with 8-byte blocks and 20 bytes, draws of 2 and 3 give
        // 16 bytes, then 24 overruns, so the last piece is 4.
        std::size_t n = unit * (rng() % 4);
        if (n == 0 || at + n > in.size()) n = in.size() - at;
        c->EncryptBuffer(in.data() + at, out.data() + at, static_cast<int>(n));
        at += n;
      }
      EXPECT_EQ(out, expected);
      // Deciphering restarts the chain and takes fresh draws, so its pieces usually differ from
      // the enciphering pieces.
      c->Restart();
      for (std::size_t at = 0; at < in.size();) {
        std::size_t n = unit * (rng() % 4);
        if (n == 0 || at + n > in.size()) n = in.size() - at;
        c->DecryptBuffer(out.data() + at, back.data() + at, static_cast<int>(n));
        at += n;
      }
      EXPECT_EQ(back, in);
    }
  }
}

// InitKey derives the key from password text. The vector stores the password as hex so that it may
// hold any byte.
TEST_P(CipherVectorTest, InitKeyFromPassword) {
  for (const auto& r : Section("/InitKey")) {
    SCOPED_TRACE(r.Where());
    const Bytes pw = r.Hex("Password");
    auto c = Class()->Create();
    // Copies the hex-decoded bytes into a std::string byte for byte, with no text decoding.
    c->InitKey(std::string(pw.begin(), pw.end()));
    c->Mode = static_cast<TEncryptMode>(r.Number("Mode"));
    EXPECT_EQ(ToHex(Encrypted(*c, r.Hex("In"))), r.Text("Out"));
    c->Restart();
    EXPECT_EQ(ToHex(Decrypted(*c, r.Hex("Out"))), r.Text("In"));
  }
}

TEST_P(CipherVectorTest, RoundTripEveryModeAndSize) {
  std::mt19937 rng(31);
  auto c = Class()->Create();
  const Bytes key = RandomBytes(rng, static_cast<std::size_t>(c->MaxKeySize()));
  c->Init(key.data(), static_cast<int>(key.size()));
  // Steps through the mode values as integers, from cmFeedbackXor to cmECB inclusive, on one
  // cipher keyed with a key of MaxKeySize random bytes.
  for (int mode = cmFeedbackXor; mode <= cmECB; ++mode) {
    c->Mode = static_cast<TEncryptMode>(mode);
    // Sizes 0 to 51 cover empty input, sub-block input, exact multiples and tails up to three
    // 16-byte blocks. Each size also runs with 1000 or 4099 extra bytes; for example, 5 plus 4099
    // gives 4104.
    for (std::size_t size = 0; size <= 3 * 16 + 3; ++size) {
      for (std::size_t large : {0u, 1000u, 4099u}) {
        SCOPED_TRACE("mode " + std::to_string(mode) + ", size " + std::to_string(size + large));
        const Bytes plain = RandomBytes(rng, size + large);
        c->Restart();
        const Bytes cipher = Encrypted(*c, plain);
        c->Restart();
        EXPECT_EQ(Decrypted(*c, cipher), plain);
        // ECB is left out here. EcbLeavesTheTailAsItIs shows that ECB keeps a sub-block tail as
        // plaintext, and inputs under 4 bytes are excluded as well.
        if (mode != cmECB && plain.size() >= 4) {
          EXPECT_NE(cipher, plain);
        }
      }
    }
  }
}

// The database deciphers a record's field values together: that must give,
// value for value, what one DecryptBuffer per value from a restarted chain
// gives, in every mode, with sizes around the block size, values longer
// than one batch among short ones, and an empty value.
TEST_P(CipherVectorTest, ManyValuesAtOnceMatchOneByOne) {
  std::mt19937 rng(77);
  auto c = Class()->Create();
  const Bytes key = RandomBytes(rng, static_cast<std::size_t>(c->MaxKeySize()));
  c->Init(key.data(), static_cast<int>(key.size()));
  // The sizes sit around the 8- and 16-byte blocks and include an empty value and values of 1024,
  // 1025 and 2000. Each gets 0 to 2 extra random bytes, so the 0 entry yields 0, 1 or 2.
  const std::size_t sizes[] = {4, 41, 31, 8, 8, 4, 0, 1, 15, 16, 17, 2000, 7, 33, 1024, 1025, 3, 64};
  // The loop runs one past cmECB, so the mode above ECB, which writes nothing, is compared too.
  for (int mode = cmFeedbackXor; mode <= cmECB + 1; ++mode) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    c->Mode = static_cast<TEncryptMode>(mode);
    // Several records' worth, so that the values spill over batches.
    std::vector<Bytes> values, expected;
    for (int rec = 0; rec < 8; ++rec)
      for (std::size_t size : sizes)
        values.push_back(RandomBytes(rng, size + static_cast<std::size_t>(rng() % 3)));
    // v is taken by copy, so values keep their ciphertext for DecryptValues. Each expected value
    // comes from a chain restarted for that value alone.
    for (Bytes v : values) {
      c->Restart();
      c->DecryptBuffer(v.data(), v.data(), static_cast<int>(v.size()));
      expected.push_back(v);
    }
    c->Restart();
    std::vector<TEncrypt::TValueSpan> spans;
    for (Bytes& v : values) spans.push_back({v.data(), static_cast<int>(v.size())});
    // A single call deciphers every value in place through its span.
    c->DecryptValues(spans.data(), spans.size());
    for (std::size_t i = 0; i < values.size(); ++i) ASSERT_EQ(values[i], expected[i]) << "value " << i;
    // After the batch, the feedback equals the initial vector. The batch thus leaves the chain as
    // a Restart would.
    EXPECT_EQ(Bytes(c->Feedback(), c->Feedback() + c->BlockSize()),
              Bytes(c->InitVector(), c->InitVector() + c->BlockSize()));
  }
  // Without a key, DecryptValues must throw kErrNotInitialized. The 20 bytes of 0x5A must stay
  // unchanged, which the last check confirms.
  auto unkeyed = Class()->Create();
  Bytes v(20, 0x5A);
  TEncrypt::TValueSpan span{v.data(), 20};
  try {
    unkeyed->DecryptValues(&span, 1);
    ADD_FAILURE() << "no error without a key";
  } catch (const EEncryptException& e) {
    EXPECT_EQ(e.ErrorCode, kErrNotInitialized);
  }
  EXPECT_EQ(v, Bytes(20, 0x5A));
}

// Blowfish that leaves runs of blocks and the chaining to the frame's
// generic code (one EncryptBlock/DecryptBlock at a time), so that code is
// checked against the same vectors as the ciphers' own.
class TBlowfishBlockByBlock : public TEnc_Blowfish {
 protected:
  // Each override calls the TEncrypt version and skips TEnc_Blowfish's own. The frame's generic
  // loop therefore drives the cipher one EncryptBlock or DecryptBlock at a time.
  void EncryptBlocks(const std::uint8_t* Source, std::uint8_t* Dest, std::size_t Count) override {
    TEncrypt::EncryptBlocks(Source, Dest, Count);
  }
  void DecryptBlocks(const std::uint8_t* Source, std::uint8_t* Dest, std::size_t Count) override {
    TEncrypt::DecryptBlocks(Source, Dest, Count);
  }
  void EncryptChained(const std::uint8_t* Source, std::uint8_t* Dest, std::size_t Count,
                      bool FeedbackXor) override {
    TEncrypt::EncryptChained(Source, Dest, Count, FeedbackXor);
  }
};

// Runs the Blowfish mode vectors through TBlowfishBlockByBlock. Results must match the vectors
// that the optimized paths pass.
TEST(CipherFrame, GenericBlockCodeMatchesVectors) {
  const auto records = SectionOf(ReadVectorFile("blowfish.vec"), "Blowfish/Modes");
  ASSERT_FALSE(records.empty());
  for (const auto& r : records) {
    SCOPED_TRACE(r.Where());
    // A fresh object is made per record, so no chain state carries over from one record to the
    // next.
    TBlowfishBlockByBlock c;
    const Bytes key = r.Hex("Key"), iv = r.Has("IV") ? r.Hex("IV") : Bytes();
    c.Init(key.data(), static_cast<int>(key.size()), r.Has("IV") ? iv.data() : nullptr);
    c.Mode = static_cast<TEncryptMode>(r.Number("Mode"));
    Bytes buffer = r.Hex("In");
    c.EncryptBuffer(buffer.data(), buffer.data(), static_cast<int>(buffer.size()));
    EXPECT_EQ(ToHex(buffer), r.Text("Out"));
    c.Restart();
    EXPECT_EQ(ToHex(Decrypted(c, r.Hex("Out"))), r.Text("In"));
  }
}

// The lambda names each instance after the cipher, giving names like
// Ciphers/CipherVectorTest.SingleBlocks/Gost.
INSTANTIATE_TEST_SUITE_P(Ciphers, CipherVectorTest, ::testing::ValuesIn(kCiphers),
                         [](const auto& info) { return std::string(info.param.name); });

// -------------------------------------------------------------- Blowfish --

TEST(Blowfish, PublishedVectors) {
  struct Row {
    const char* key;
    const char* plain;
    const char* cipher;
  };
  // From Eric Young's published Blowfish test set.
  const Row rows[] = {
      {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
      {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
      {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
      {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
      {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
      {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
  };
  // Only the enciphering direction is checked against each row; decipherment of these rows is not
  // tested here.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key);
    auto c = Keyed(&TEnc_Blowfish::ClassInfo, FromHex(row.key));
    Bytes block = FromHex(row.plain);
    c->EncryptBlock(block.data());
    EXPECT_EQ(ToHex(block), row.cipher);
  }
}

// ---------------------------------------------------------------- Twofish --

// The shared Twofish code with the published parameters, on the vectors of
// the published cipher: it reproduces them, while TEnc_Twofish does not.
TEST(TwofishParameterSets, PublishedSetReproducesPublishedTwofish) {
  // Drives the detail templates directly with kTwofishPublished, without any TEncrypt object,
  // keying a raw context array.
  const auto records = SectionOf(ReadVectorFile("twofish.vec"), "Twofish");
  ASSERT_FALSE(records.empty());
  for (const auto& r : records) {
    SCOPED_TRACE(r.Where());
    const Bytes key = r.Hex("Key");
    std::uint32_t context[detail::kTwofishContextWords];
    detail::TwofishSetupKey<detail::kTwofishPublished>(context, key.data(), static_cast<int>(key.size()));
    Bytes block = r.Hex("In");
    // The last argument is the block count; one block is enciphered in place.
    detail::TwofishEncrypt<detail::kTwofishPublished>(context, block.data(), block.data(), 1);
    EXPECT_EQ(ToHex(block), r.Text("Out"));
    detail::TwofishDecrypt<detail::kTwofishPublished>(context, block.data(), block.data(), 1);
    EXPECT_EQ(ToHex(block), r.Text("In"));

    // The same key through TEnc_Twofish must produce a block that differs from the published Out.
    auto ours = Keyed(&TEnc_Twofish::ClassInfo, key);
    Bytes variant = r.Hex("In");
    ours->EncryptBlock(variant.data());
    EXPECT_NE(ToHex(variant), r.Text("Out")) << "the variant must differ from published Twofish";
  }
}

// A single 5-block call into a separate buffer must equal five 1-block calls done in place, 16
// bytes apart.
TEST(TwofishParameterSets, RunsOfBlocksMatchSingleBlocks) {
  std::mt19937 rng(41);
  const Bytes key = RandomBytes(rng, 32);
  std::uint32_t context[detail::kTwofishContextWords];
  detail::TwofishSetupKey<detail::kTwofishPublished>(context, key.data(), 32);
  const Bytes in = RandomBytes(rng, 5 * 16);
  Bytes run(in.size()), single = in;
  detail::TwofishEncrypt<detail::kTwofishPublished>(context, in.data(), run.data(), 5);
  for (int b = 0; b < 5; ++b) {
    detail::TwofishEncrypt<detail::kTwofishPublished>(context, single.data() + 16 * b, single.data() + 16 * b,
                                                      1);
  }
  EXPECT_EQ(run, single);
}

// --------------------------------------------------------------- the frame --

TEST(CipherClasses, ContextsAndNames) {
  struct Row {
    TEncryptClass cipherClass;
    const char* name;
    int blockSize, maxKeySize, contextSize;
  };
  // The expected block size, maximum key size and context size per class, as GetContext reports
  // them.
  const Row rows[] = {
      {&TEnc_Blowfish::ClassInfo, "TEnc_Blowfish", 8, 56, 4168},
      {&TEnc_Twofish::ClassInfo, "TEnc_Twofish", 16, 32, 4256},
      {&TEnc_Gost::ClassInfo, "TEnc_Gost", 8, 32, 32},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto c = row.cipherClass->Create();
    EXPECT_STREQ(c->ClassName(), row.name);
    int bs = 0, mk = 0, cs = 0;
    c->GetContext(bs, mk, cs);
    EXPECT_EQ(bs, row.blockSize);
    EXPECT_EQ(mk, row.maxKeySize);
    EXPECT_EQ(cs, row.contextSize);
    // The class info's BlockSize must agree with what the object itself reports.
    EXPECT_EQ(row.cipherClass->BlockSize, row.blockSize);
    // A new object: mode 0, the default hash class, no key, all-FF blocks.
    EXPECT_EQ(c->Mode, cmFeedbackXor);
    EXPECT_EQ(c->HashClass(), DefaultHashClass);
    EXPECT_EQ(DefaultHashClass, &THash_SHA::ClassInfo);
    EXPECT_FALSE(c->Initialized());
    EXPECT_EQ(c->Hash(), nullptr);
    // A new object's InitVector and Feedback are bs bytes of 0xFF. That is 2*bs hex 'F'
    // characters, for example 16 for an 8-byte block.
    EXPECT_EQ(ToHex(c->InitVector(), static_cast<std::size_t>(bs)), std::string(2 * bs, 'F'));
    EXPECT_EQ(ToHex(c->Feedback(), static_cast<std::size_t>(bs)), std::string(2 * bs, 'F'));
  }
}

// Each cipher is used without a key in both directions. The error must carry code 3 and a message
// built from ClassName.
TEST(CipherFrame, UseWithoutKeyRaisesCode3AndWritesNothing) {
  for (const CipherCase& cc : kCiphers) {
    SCOPED_TRACE(cc.name);
    auto c = cc.cipherClass->Create();
    const std::string expected =
        std::string(c->ClassName()) + " is not initialized call Init() or InitKey() before.";
    // out is prefilled with 0x22 so that any write by a failing call shows.
    Bytes in(20, 0x11), out(20, 0x22);
    for (int decrypt = 0; decrypt < 2; ++decrypt) {
      try {
        if (decrypt) {
          c->DecryptBuffer(in.data(), out.data(), 20);
        } else {
          c->EncryptBuffer(in.data(), out.data(), 20);
        }
        ADD_FAILURE() << "no exception";
      } catch (const EEncryptException& e) {
        EXPECT_EQ(e.ErrorCode, 3);
        EXPECT_EQ(e.Message(), expected);
      }
      EXPECT_EQ(out, Bytes(20, 0x22));
    }
    // Wipe makes a keyed cipher unusable again.
    const Bytes key(8, 1);
    c->Init(key.data(), 8);
    EXPECT_TRUE(c->Initialized());
    // Wipe makes Initialized false again and sets Feedback back to all 0xFF. After that,
    // enciphering throws once more.
    c->Wipe();
    EXPECT_FALSE(c->Initialized());
    EXPECT_EQ(ToHex(c->Feedback(), static_cast<std::size_t>(c->BlockSize())),
              std::string(2 * c->BlockSize(), 'F'));
    EXPECT_THROW(c->EncryptBuffer(in.data(), out.data(), 20), EEncryptException);
  }
}

TEST(CipherFrame, ModeAboveEcbLeavesDestUntouched) {
  for (const CipherCase& cc : kCiphers) {
    SCOPED_TRACE(cc.name);
    // Mode value 5 lies above cmECB. In both directions the keyed cipher must leave out exactly as
    // filled.
    auto c = Keyed(cc.cipherClass, Bytes(16, 7), nullptr, static_cast<TEncryptMode>(5));
    Bytes in(40, 0x11), out(40, 0x22);
    c->EncryptBuffer(in.data(), out.data(), 40);
    EXPECT_EQ(out, Bytes(40, 0x22));
    c->DecryptBuffer(in.data(), out.data(), 40);
    EXPECT_EQ(out, Bytes(40, 0x22));
  }
}

TEST(CipherFrame, EcbLeavesTheTailAsItIs) {
  // 13 bytes on an 8-byte cipher: one enciphered block, 5 plaintext bytes.
  for (TEncryptClass cls : {&TEnc_Blowfish::ClassInfo, &TEnc_Gost::ClassInfo}) {
    SCOPED_TRACE(cls->ClassName);
    auto c = Keyed(cls, Bytes(16, 9), nullptr, cmECB);
    const Bytes in = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    // The reference is the first 8 bytes enciphered on their own. With ECB, the buffer's first
    // block must equal it and the 5-byte tail must stay as it was.
    Bytes block(in.begin(), in.begin() + 8);
    c->EncryptBlock(block.data());
    const Bytes out = Encrypted(*c, in);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 8), block);
    EXPECT_EQ(Bytes(out.begin() + 8, out.end()), Bytes(in.begin() + 8, in.end()));
  }
}

TEST(CipherFrame, ShortBufferIsXoredWithEncipheredInitialVector) {
  // cmCBC and cmFeedbackXor with less than a block: input ^ E(IV), both ways.
  for (const CipherCase& cc : kCiphers) {
    for (TEncryptMode mode : {cmFeedbackXor, cmCBC}) {
      SCOPED_TRACE(std::string(cc.name) + " mode " + std::to_string(mode));
      std::mt19937 rng(51);
      // The IV is 16 bytes, but only bs of them are used, for example the first 8 for Blowfish and
      // GOST.
      const Bytes iv = RandomBytes(rng, 16);
      auto c = Keyed(cc.cipherClass, RandomBytes(rng, 16), &iv, mode);
      const std::size_t bs = static_cast<std::size_t>(c->BlockSize());
      Bytes k(iv.begin(), iv.begin() + static_cast<long>(bs));
      c->EncryptBlock(k.data());
      const Bytes in = RandomBytes(rng, bs - 3);
      Bytes expected(in.size());
      // The expected output is each input byte XORed with the enciphered initial vector k. The
      // input is 3 bytes short of a block.
      for (std::size_t i = 0; i < in.size(); ++i) expected[i] = in[i] ^ k[i];
      EXPECT_EQ(Encrypted(*c, in), expected);
      c->Restart();
      // Deciphering the same input gives the same bytes, because the tail uses E in both
      // directions.
      EXPECT_EQ(Decrypted(*c, in), expected) << "the tail is enciphered with E in both directions";
    }
  }
}

TEST(CipherFrame, InitialVectorIsGivenOrEncipheredAllFF) {
  for (const CipherCase& cc : kCiphers) {
    SCOPED_TRACE(cc.name);
    std::mt19937 rng(61);
    const Bytes key = RandomBytes(rng, 16), iv = RandomBytes(rng, 16);
    auto c = Keyed(cc.cipherClass, key, &iv);
    const std::size_t bs = static_cast<std::size_t>(c->BlockSize());
    EXPECT_EQ(ToHex(c->InitVector(), bs), ToHex(iv.data(), bs));
    EXPECT_EQ(ToHex(c->Feedback(), bs), ToHex(iv.data(), bs));
    // d is keyed without an IV. Its InitVector must equal an all-0xFF block enciphered under the
    // same key.
    auto d = Keyed(cc.cipherClass, key);
    Bytes ff(bs, 0xFF);
    d->EncryptBlock(ff.data());
    EXPECT_EQ(ToHex(d->InitVector(), bs), ToHex(ff));
  }
}

TEST(CipherFrame, RestartStartsTheChainAgain) {
  auto c = Keyed(&TEnc_Blowfish::ClassInfo, Bytes(8, 3), nullptr, cmCBC);
  const Bytes in(24, 0x5A);
  const Bytes first = Encrypted(*c, in);
  // The second call carries on from the feedback the first call left, so it differs. After
  // Restart, the first result comes back.
  const Bytes second = Encrypted(*c, in);
  EXPECT_NE(first, second) << "without Restart the chain goes on";
  c->Restart();
  EXPECT_EQ(Encrypted(*c, in), first);
}

// Our key-length rules: cut to MaxKeySize, negative counts as 0, and the
// per-cipher padding.
TEST(CipherKeys, LengthRules) {
  std::mt19937 rng(71);
  const Bytes key = RandomBytes(rng, 64);
  // Keys a new cipher with size bytes of k and enciphers one block of 0x42. Equal outputs stand
  // for equal effective keys.
  auto block = [&](TEncryptClass cls, const Bytes& k, int size) {
    auto c = cls->Create();
    c->Init(k.data(), size);
    Bytes b(static_cast<std::size_t>(c->BlockSize()), 0x42);
    c->EncryptBlock(b.data());
    return ToHex(b);
  };
  // Returns the first n bytes of key followed by zeros more zero bytes; for example, prefix(20, 4)
  // is 24 bytes.
  auto prefix = [&](std::size_t n, std::size_t zeros) {
    Bytes k(key.begin(), key.begin() + static_cast<long>(n));
    k.resize(n + zeros, 0);
    return k;
  };
  struct Row {
    TEncryptClass cls;
    Bytes a;
    int aSize;
    Bytes b;
    int bSize;
    const char* reason;
  };
  const Row rows[] = {
      {&TEnc_Twofish::ClassInfo, key, 20, prefix(20, 4), 24, "Twofish: 20 bytes act as 24 with 4 zero bytes"},
      {&TEnc_Twofish::ClassInfo, key, 5, prefix(5, 11), 16, "Twofish: up to 16 bytes act as 16"},
      {&TEnc_Twofish::ClassInfo, key, 0, Bytes(16, 0), 16, "Twofish: no key is 16 zero bytes"},
      {&TEnc_Gost::ClassInfo, key, 20, prefix(20, 12), 32, "GOST: 20 bytes act as 32 with 12 zero bytes"},
      {&TEnc_Gost::ClassInfo, key, -5, Bytes(32, 0), 32, "GOST: a negative size counts as 0"},
      {&TEnc_Blowfish::ClassInfo, key, 64, key, 56, "Blowfish: longer keys are cut to 56 bytes"},
      {&TEnc_Twofish::ClassInfo, key, 64, key, 32, "Twofish: longer keys are cut to 32 bytes"},
      {&TEnc_Gost::ClassInfo, key, 40, key, 32, "GOST: longer keys are cut to 32 bytes"},
      {&TEnc_Blowfish::ClassInfo, key, 0, Bytes(1, 0), 1, "Blowfish: the empty key is the key 00"},
      {&TEnc_Blowfish::ClassInfo, key, -1, Bytes(1, 0), 1, "Blowfish: a negative size is the empty key"},
  };
  // For each row, key a with aSize must encipher exactly as key b with bSize. The row's reason is
  // traced on failure.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.reason);
    EXPECT_EQ(block(row.cls, row.a, row.aSize), block(row.cls, row.b, row.bSize));
  }
  // And the padding rule is not a no-op: 16 and 24 key bytes differ.
  EXPECT_NE(block(&TEnc_Twofish::ClassInfo, prefix(16, 8), 24), block(&TEnc_Twofish::ClassInfo, key, 16));
}

TEST(CipherKeys, InitKeyUsesTheSha0DigestOfTheText) {
  for (const std::string& text : {std::string(), std::string("Kolvane")}) {
    std::uint8_t digest[20];
    // Hashes the text with THash_SHA into a 20-byte digest, the key that InitKey is expected to
    // use.
    THash::HashText(&THash_SHA::ClassInfo, text, digest);
    for (const CipherCase& cc : kCiphers) {
      SCOPED_TRACE(std::string(cc.name) + " \"" + text + "\"");
      auto byText = cc.cipherClass->Create();
      byText->InitKey(text);
      auto byKey = cc.cipherClass->Create();
      // Keys the second cipher with the 20-byte digest, so any difference from byText shows in the
      // enciphered block or the IV.
      byKey->Init(digest, 20);
      const std::size_t bs = static_cast<std::size_t>(byText->BlockSize());
      Bytes a(bs, 0x37), b(bs, 0x37);
      byText->EncryptBlock(a.data());
      byKey->EncryptBlock(b.data());
      EXPECT_EQ(a, b);
      EXPECT_EQ(ToHex(byText->InitVector(), bs), ToHex(byKey->InitVector(), bs));
      EXPECT_EQ(ToHex(byText->Feedback(), bs), ToHex(byText->InitVector(), bs))
          << "InitKey ends with Restart";
      // Hash() is set after InitKey, but its Digest must no longer match the digest that became
      // the key.
      ASSERT_NE(byText->Hash(), nullptr);
      EXPECT_NE(ToHex(byText->Hash()->Digest(), 20), ToHex(digest, 20))
          << "the digest does not stay readable";
    }
  }
}

TEST(CipherKeys, InitKeyWithGivenInitialVector) {
  const Bytes iv(16, 0xA5);
  auto c = TEnc_Gost::ClassInfo.Create();
  // Passes a 16-byte buffer as the IV. GOST's block is 8 bytes, so only the first 8 become its
  // initial vector.
  c->InitKey("x", iv.data());
  EXPECT_EQ(ToHex(c->InitVector(), 8), ToHex(iv.data(), 8));
}

}  // namespace
}  // namespace velmorak::test
