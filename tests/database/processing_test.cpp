// Stored-data processing: the byte form of compressed values, the order of
// compression and encryption, the module registries and the password check.
#include <gtest/gtest.h>

#include <zlib.h>
#include <random>

#include "DbTestSupport.h"

namespace velmorak {
namespace {

using namespace dbtest;

// Reads the signed 32-bit word at the start of a stream's buffer. The zlib cases use its sign to
// tell the two stored forms apart: a positive value is the original length ahead of deflated data,
// and a negative value is the negated length ahead of the raw bytes.
std::int32_t I32(const TMemoryStream& s) {
  return zvfmt::GetI32(const_cast<TMemoryStream&>(s).Memory());
}

// Builds a memory stream holding the text's bytes. An empty text skips the write, so the stream
// keeps size 0.
TMemoryStream Bytes(const std::string& text) {
  TMemoryStream m;
  if (!text.empty()) m.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
  return m;
}

// Copies the whole buffer, whatever the stream's position, so a comparison sees every stored byte.
std::string Content(TMemoryStream& m) {
  return std::string(reinterpret_cast<const char*>(m.Memory()), m.Size());
}

TEST(Zlib, StoresDeflatedOnlyWhenShorter) {
  TCompAlgo_Zlib z(nullptr);
  const std::string repetitive(1000, 'a');
  std::string random(1000, '\0');
  // The fixed seed gives the same bytes on every run. Random bytes have nothing for deflate to
  // remove, so they must take the raw form.
  std::mt19937 rng(7);
  for (char& c : random) c = static_cast<char>(rng());
  // Each case names why it holds, the input, and whether the encoder must choose the deflated form
  // over the raw one.
  struct Case {
    const char* why;
    std::string input;
    bool deflated;
  } cases[] = {
      {"repetitive text shrinks", repetitive, true},
      {"one byte cannot shrink", "x", false},
      {"random bytes cannot shrink", random, false},
  };
  for (const Case& c : cases) {
    TMemoryStream src = Bytes(c.input), enc, dec;
    z.EncodeStream(&src, &enc, 0);
    if (c.deflated) {
      // Deflated form: the header holds the original length (1000 for the repetitive text), and
      // the data after the 4-byte header is shorter than that.
      EXPECT_EQ(I32(enc), static_cast<std::int32_t>(c.input.size())) << c.why;
      EXPECT_LT(enc.Size() - 4, static_cast<std::int64_t>(c.input.size())) << c.why;
      // The payload is a zlib stream that zlib itself inflates.
      std::string out(c.input.size(), '\0');
      uLongf outLen = static_cast<uLongf>(out.size());
      // The output buffer is sized to the original length. Z_OK means the bytes after the header
      // form a complete zlib stream of exactly that size.
      ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &outLen, enc.Memory() + 4,
                           static_cast<uLong>(enc.Size() - 4)),
                Z_OK);
      EXPECT_EQ(out, c.input);
    } else {
      // Raw form: "x" gives header -1 and 5 bytes in all, the header plus the one byte.
      EXPECT_EQ(I32(enc), -static_cast<std::int32_t>(c.input.size())) << c.why;
      EXPECT_EQ(enc.Size(), static_cast<std::int64_t>(c.input.size()) + 4) << c.why;
    }
    // Decoding picks the form from the header's sign, so both kinds of case must give back the
    // input.
    z.DecodeStream(&enc, &dec, 0);
    EXPECT_EQ(Content(dec), c.input) << c.why;
  }
}

TEST(Zlib, EmptyValueIsNoBytesAndDamageRaises) {
  TCompAlgo_Zlib z(nullptr);
  TMemoryStream empty, enc, dec;
  // An empty value gets no header at all, and decoding zero bytes gives zero bytes.
  z.EncodeStream(&empty, &enc, 0);
  EXPECT_EQ(enc.Size(), 0);
  z.DecodeStream(&enc, &dec, 0);
  EXPECT_EQ(dec.Size(), 0);

  TMemoryStream src = Bytes(std::string(500, 'q')), packed;
  z.EncodeStream(&src, &packed, 0);
  packed.Memory()[8] ^= 0x55;  // inside the deflate data
  // Damage must surface as EZDecompressionError rather than as wrong output.
  EXPECT_THROW(z.DecodeStream(&packed, &dec, 0), EZDecompressionError);
  TMemoryStream truncated = Bytes(std::string("\x10\x00\x00\x00\x78", 5));  // claims 16 bytes
  EXPECT_THROW(z.DecodeStream(&truncated, &dec, 0), EZDecompressionError);
  TMemoryStream huge = Bytes(std::string("\xff\xff\xff\x7f\x78\x9c", 6));  // claims 2 GiB from 2 bytes
  EXPECT_THROW(z.DecodeStream(&huge, &dec, 0), EZDecompressionError);
}

// A 300,000-byte value makes the encoder report progress. The last report must be 100 and the
// values must never go down.
TEST(Zlib, ProgressEndsAtHundredForLargeValues) {
  TCompAlgo_Zlib z(nullptr);
  std::vector<int> seen;
  z.OnEncodeProgress = [&](TObject*, int p) { seen.push_back(p); };
  TMemoryStream src = Bytes(std::string(300000, 'z')), enc;
  z.EncodeStream(&src, &enc, 0);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), 100);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
}

TEST(Progress, RoundsHalfToEven) {
  // Halves round to even: 12.5 becomes 12 and 37.5 becomes 38. Other fractions round to nearest,
  // so 66.67 becomes 67. A zero total gives 0 instead of dividing by zero.
  EXPECT_EQ(ProgressPercent(1, 8), 12);  // 12.5
  EXPECT_EQ(ProgressPercent(3, 8), 38);  // 37.5
  EXPECT_EQ(ProgressPercent(2, 3), 67);
  EXPECT_EQ(ProgressPercent(5, 0), 0);
}

TEST(Registry, LookupIgnoresCaseAndRenameDropsOldName) {
  TZvDBFileIO io(nullptr);
  // Module names are matched without regard to case.
  EXPECT_NO_THROW(io.CompressMgr().SetAlgoName("zlib"));
  EXPECT_NO_THROW(io.EncryptMgr().SetAlgoName("BLOWFISH"));
  EXPECT_STREQ(io.EncryptMgr().Algo()->ClassName(), "TEncAlgo_Blowfish");
  EXPECT_EQ(ErrorOf([&] { io.EncryptMgr().SetAlgoName("Rot13"); }),
            "Encryption algorithm module 'Rot13' not found");

  RegisterCompressAlgo(&TCompAlgo_Zlib::ClassInfo, "DEFLATE");
  EXPECT_EQ(ErrorOf([&] { io.CompressMgr().SetAlgoName("ZLIB"); }),
            "Compression algorithm module 'ZLIB' not found");
  EXPECT_NO_THROW(io.CompressMgr().SetAlgoName("deflate"));
  RegisterCompressAlgo(&TCompAlgo_Zlib::ClassInfo, "ZLIB");
  EXPECT_NO_THROW(io.CompressMgr().SetAlgoName("ZLIB"));
}

TEST(Managers, WithoutModuleRaiseGeneralError) {
  TZvDBFileIO io(nullptr);
  std::uint8_t b[2] = {};
  // With no module selected, both managers raise "General error" instead of doing any work.
  EXPECT_EQ(ErrorOf([&] { io.EncryptMgr().EncryptBuffer(b, b, 2); }), "General error");
  TMemoryStream s;
  EXPECT_EQ(ErrorOf([&] { io.CompressMgr().EncodeStream(&s, &s, 0); }), "General error");
}

TEST(Managers, ReselectingSameModuleKeepsTheKey) {
  TZvDBFileIO io(nullptr);
  io.EncryptMgr().SetAlgoName("Gost");
  io.EncryptMgr().InitKey("secret");
  const TDataProcessAlgo* before = io.EncryptMgr().Algo();
  // Naming the active module again, in any case, keeps the same module object, so the key set by
  // InitKey still applies.
  io.EncryptMgr().SetAlgoName("gost");
  EXPECT_EQ(io.EncryptMgr().Algo(), before);
  std::uint8_t b[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_NO_THROW(io.EncryptMgr().EncryptBuffer(b, b, 8));  // still keyed
}

// Every cipher and mode: a 2-byte value enciphers to 2 bytes, equal values
// to equal bytes, and deciphers back.
TEST(Ciphers, FieldValuesRoundTripPerCipherAndMode) {
  // Modes 0 to 4 are tried on each cipher with a fresh file object. Each value is enciphered twice
  // to show the result repeats exactly, then deciphered once.
  for (const char* name : {"Blowfish", "Twofish", "Gost"})
    for (std::uint8_t mode = 0; mode <= 4; ++mode) {
      TZvDBFileIO io(nullptr);
      io.EncryptMgr().SetAlgoName(name);
      io.EncryptMgr().SetMode(mode);
      io.EncryptMgr().InitKey("pw");
      for (int size : {2, 7, 8, 33}) {
        std::vector<std::uint8_t> plain(static_cast<std::size_t>(size));
        for (int i = 0; i < size; ++i)
          plain[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 37 + 1);
        std::vector<std::uint8_t> c1(plain.size()), c2(plain.size()), back(plain.size());
        io.EncodeField(plain.data(), c1.data(), true, size);
        io.EncodeField(plain.data(), c2.data(), true, size);
        io.DecodeField(c1.data(), back.data(), true, size);
        const std::string where =
            std::string(name) + " mode " + std::to_string(mode) + " size " + std::to_string(size);
        EXPECT_EQ(c1, c2) << where;
        // Electronic code book leaves a value shorter than one block as it is.
        const int block = static_cast<TEncAlgo_Base*>(io.EncryptMgr().Algo())->Cipher().BlockSize();
        if (mode != 4 || size >= block) {
          EXPECT_NE(c1, plain) << where;
        }
        EXPECT_EQ(back, plain) << where;
      }
    }
}

// The cipher modules' stream procedure: in place in memory it skips the
// work buffer, and must give the same bytes, events and position as through
// a second stream, over several 4,096-byte chunks and a short last one.
TEST(Ciphers, StreamInPlaceMatchesStreamToStream) {
  // Both directions run on the same plain bytes. Deciphering data that was never enciphered still
  // changes every chunk, so the same checks hold.
  for (const bool encoding : {true, false}) {
    TZvDBFileIO io(nullptr);
    io.EncryptMgr().SetAlgoName("Blowfish");
    io.EncryptMgr().SetMode(1);
    io.EncryptMgr().InitKey("k");
    auto& algo = *static_cast<TEncryptAlgo*>(io.EncryptMgr().Algo());
    std::string value(10000, '\0');
    for (std::size_t i = 0; i < value.size(); ++i) value[i] = static_cast<char>(i * 31 + 7);
    std::vector<int> seenApart, seenInPlace;
    TMemoryStream src = Bytes(value), apart, inplace = Bytes(value);
    algo.OnEncodeProgress = algo.OnDecodeProgress = [&](TObject*, int p) { seenApart.push_back(p); };
    // Only the source of the stream-to-stream pass is rewound. The in-place pass must still end
    // with the same bytes and the same position.
    src.SetPosition(0);
    if (encoding)
      io.EncryptMgr().EncodeStream(&src, &apart, -1);
    else
      io.EncryptMgr().DecodeStream(&src, &apart, -1);
    algo.OnEncodeProgress = algo.OnDecodeProgress = [&](TObject*, int p) { seenInPlace.push_back(p); };
    if (encoding)
      io.EncryptMgr().EncodeStream(&inplace, &inplace, -1);
    else
      io.EncryptMgr().DecodeStream(&inplace, &inplace, -1);
    EXPECT_EQ(Content(inplace), Content(apart)) << encoding;
    EXPECT_NE(Content(inplace), value) << encoding;
    EXPECT_EQ(seenInPlace, seenApart) << encoding;
    // 10,000 bytes make two 4,096-byte chunks and one of 1,808. After each chunk: 4096/10000 gives
    // 41, 8192/10000 gives 82, and the end gives 100. A final 0 follows.
    EXPECT_EQ(seenApart, (std::vector<int>{0, 41, 82, 100, 0})) << encoding;
    EXPECT_EQ(inplace.Position(), apart.Position()) << encoding;
  }
}

TEST(Blobs, CompressThenEncipherAndBack) {
  TZvDBFileIO io(nullptr);
  io.CompressMgr().SetAlgoName("ZLIB");
  io.EncryptMgr().SetAlgoName("Blowfish");
  io.EncryptMgr().SetMode(1);
  io.EncryptMgr().InitKey("k");
  const std::string big(10000, 'm');
  for (const std::string& value : {std::string(), std::string("x"), big}) {
    TMemoryStream src = Bytes(value), stored, back;
    // Both flags are on, so the value is compressed and then enciphered. An empty value still
    // stores nothing.
    io.EncodeBlob(&src, &stored, true, true);
    if (value.empty()) {
      EXPECT_EQ(stored.Size(), 0);
    }
    // Deciphering alone gives the compressed form: compression ran first.
    TMemoryStream deciphered;
    io.DecodeBlob(&stored, &deciphered, true, false);
    if (!value.empty()) {
      // The absolute value is taken because "x" is stored raw, with header -1, while the 10,000
      // 'm's are deflated, with header 10000.
      EXPECT_EQ(std::abs(I32(deciphered)), static_cast<std::int32_t>(value.size()));
    }
    io.DecodeBlob(&stored, &back, true, true);
    EXPECT_EQ(Content(back), value);
    // In place, as the file object allows.
    TMemoryStream inplace = Bytes(value);
    // The same stream serves as source and destination for both steps.
    io.EncodeBlob(&inplace, &inplace, true, true);
    io.DecodeBlob(&inplace, &inplace, true, true);
    EXPECT_EQ(Content(inplace), value);
  }
}

TEST(Password, DigestIsBase64ShaZeroAndKeysOnlyOnMatch) {
  TempDir dir;
  const std::string path = dir.File("enc.zvc");
  TZvCreateOptions opt;
  opt.EncryptName = "Blowfish";
  opt.Password = "abc";
  ZvCreateDatabase(path, opt, {});
  // The stored digest of "abc" is the SHA-0 digest in the base-64 form that
  // drops the last group's trailing zero sextet.
  const auto bytes = Slurp(path);
  // The digest is read as text of at most 129 bytes at its place in the options block.
  EXPECT_EQ(zvfmt::GetText(bytes.data() + zvfmt::kOptionsOffset + zvfmt::kOptPasswordDigest, 129),
            "AWS4qRTNKl50xPf/CCxNl/Ht+I=");

  TZvDBFileIO io(nullptr);
  // A file object that is not open refuses any password.
  EXPECT_FALSE(io.SetPassword("abc"));  // closed
  io.Open(path, mtDisk, false, false);
  // The password is case-sensitive. A refused password leaves the cipher without a key, so
  // enciphering raises EEncryptException.
  EXPECT_FALSE(io.SetPassword("ABC"));
  std::uint8_t b[4] = {};
  EXPECT_THROW(io.EncodeField(b, b, true, 4), EEncryptException);  // not keyed by the wrong password
  // The matching password returns true and keys the cipher, after which enciphering works.
  EXPECT_TRUE(io.SetPassword("abc"));
  EXPECT_NO_THROW(io.EncodeField(b, b, true, 4));

  TZvCreateOptions plain;
  ZvCreateDatabase(dir.File("plain.zvc"), plain, {});
  TZvDBFileIO io2(nullptr);
  io2.Open(dir.File("plain.zvc"), mtDisk, false, false);
  // A database created without a password accepts any password.
  EXPECT_TRUE(io2.SetPassword("anything"));
}

}  // namespace
}  // namespace velmorak
