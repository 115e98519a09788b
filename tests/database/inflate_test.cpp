// The one-pass decoder of stored values' zlib streams, checked against zlib:
// streams zlib's deflate made, at every level and strategy, decode to their
// source; damaged and hand-built streams get zlib's verdict.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "database/Compress_Zlib.h"
#include "database/ZvDBInflate.h"
#include "tests/database/ZlibReference.h"

namespace velmorak {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Deflate(const Bytes& src, int level, int strategy) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, 15, 8, strategy), Z_OK);
  Bytes out(deflateBound(&z, static_cast<uLong>(src.size())) + 16);
  z.next_in = const_cast<Bytef*>(src.data());
  z.avail_in = static_cast<uInt>(src.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// What our decoder gives for `stream` and a value of `size` bytes: the value,
// or the error text.
struct Outcome {
  std::optional<Bytes> value;
  std::string error;
};

Outcome Ours(const Bytes& stream, std::size_t size) {
  static TZvInflater inflater;  // one object for all, as the module keeps one
  Bytes out(size);
  const TZvInflateResult r = inflater.Inflate(stream.data(), stream.size(), out.data(), out.size());
  if (r.Error) return {std::nullopt, r.Error};
  EXPECT_LE(r.Consumed, stream.size());
  return {out, ""};
}

// zlib's verdict: the value, or none when zlib refuses the stream.
std::optional<Bytes> Zlibs(const Bytes& stream, std::size_t size) {
  Bytes out(size);
  return zlibref::Inflate(stream.data(), stream.size(), out) ? std::optional<Bytes>(out) : std::nullopt;
}

Bytes Text(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

Bytes Random(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& c : b) c = static_cast<std::uint8_t>(rng());
  return b;
}

Bytes Periodic(std::size_t period, std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>('a' + i % period * 3);
  return b;
}

// Words with repeats at every distance: the shape of a large text value.
Bytes Prose(std::size_t n) {
  static const char* words[] = {"client", "order", "Paris", "remarque", "balance",
                                "the",    "of",    "é",     "42",       "\n"};
  std::mt19937 rng(5);
  std::string s;
  while (s.size() < n) {
    s += words[rng() % 10];
    s += rng() % 7 ? " " : ", ";
  }
  s.resize(n);
  return Text(s);
}

TEST(Inflate, DecodesWhatZlibDeflatesAtEveryLevelAndStrategy) {
  Bytes longRepeat = Random(32768, 1);  // then its start again, 32 KiB back
  longRepeat.insert(longRepeat.end(), longRepeat.begin(), longRepeat.begin() + 3000);
  Bytes mixed;
  for (int i = 0; i < 40; ++i) {
    const Bytes part = i % 3 ? Periodic(1 + i % 9, 50 + i * 7) : Random(30 + i, i);
    mixed.insert(mixed.end(), part.begin(), part.end());
  }
  const struct {
    const char* what;
    Bytes value;
  } values[] = {
      {"one byte", Text("x")},
      {"two bytes", Text("ab")},
      {"memo", Text("Remarque 12: " + std::string(187, 'r'))},
      {"run of one byte", Bytes(70000, 'z')},
      {"run of 0xff, the largest sums", Bytes(70000, 0xff)},
      {"period 2", Periodic(2, 5000)},
      {"period 3", Periodic(3, 5001)},
      {"period 4", Periodic(4, 5002)},
      {"period 5", Periodic(5, 5003)},
      {"period 6", Periodic(6, 5004)},
      {"period 7", Periodic(7, 5005)},
      {"period 8", Periodic(8, 5006)},
      {"short periods mixed with noise", mixed},
      {"repeat 32 KiB back", longRepeat},
      {"random", Random(100000, 2)},
      {"1 MiB of text", Prose(1 << 20)},
  };
  const struct {
    int level, strategy;
  } modes[] = {{0, Z_DEFAULT_STRATEGY},
               {1, Z_DEFAULT_STRATEGY},
               {6, Z_DEFAULT_STRATEGY},
               {9, Z_DEFAULT_STRATEGY},
               {6, Z_FIXED},
               {6, Z_HUFFMAN_ONLY},
               {6, Z_RLE},
               {9, Z_FILTERED}};
  for (const auto& v : values)
    for (const auto& m : modes) {
      const Bytes stream = Deflate(v.value, m.level, m.strategy);
      const Outcome o = Ours(stream, v.value.size());
      ASSERT_TRUE(o.value) << v.what << ", level " << m.level << ", strategy " << m.strategy << ": "
                           << o.error;
      EXPECT_TRUE(*o.value == v.value) << v.what << ", level " << m.level << ", strategy " << m.strategy;
    }
}

// Deflate data built bit by bit, for streams zlib's deflate never writes.
class TBitWriter {
 public:
  // `n` bits of `v`, low bit first (header fields, extra bits).
  TBitWriter& Put(std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) Bit(v >> i & 1);
    return *this;
  }
  // A Huffman code of `len` bits, high bit first.
  TBitWriter& Code(std::uint32_t code, int len) {
    for (int i = len - 1; i >= 0; --i) Bit(code >> i & 1);
    return *this;
  }
  // A symbol of the fixed literal/length code.
  TBitWriter& Fixed(unsigned sym) {
    if (sym < 144) return Code(0x30 + sym, 8);
    if (sym < 256) return Code(0x190 + sym - 144, 9);
    if (sym < 280) return Code(sym - 256, 7);
    return Code(0xc0 + sym - 280, 8);
  }
  // The zlib stream: header, these deflate bits, and the Adler-32 of `value`.
  Bytes Stream(const Bytes& value) const {
    Bytes s(2 + FBytes.size());
    s[0] = 0x78, s[1] = 0x01;
    std::copy(FBytes.begin(), FBytes.end(), s.begin() + 2);
    if (FBits) s.push_back(FPartial);
    const uLong a = adler32(1, value.data(), static_cast<uInt>(value.size()));
    for (int i = 3; i >= 0; --i) s.push_back(static_cast<std::uint8_t>(a >> (8 * i)));
    return s;
  }

 private:
  void Bit(unsigned b) {
    FPartial |= static_cast<std::uint8_t>(b << FBits);
    if (++FBits == 8) FBytes.push_back(FPartial), FPartial = 0, FBits = 0;
  }
  Bytes FBytes;
  std::uint8_t FPartial = 0;
  int FBits = 0;
};

// The canonical codes of a set of code lengths.
std::vector<std::uint32_t> Canonical(const std::vector<int>& lens) {
  int count[16] = {}, next[16] = {};
  for (int l : lens) ++count[l];
  count[0] = 0;
  for (int len = 1, code = 0; len < 16; ++len) next[len] = code = (code + count[len - 1]) << 1;
  std::vector<std::uint32_t> codes(lens.size());
  for (std::size_t i = 0; i < lens.size(); ++i)
    if (lens[i]) codes[i] = static_cast<std::uint32_t>(next[lens[i]]++);
  return codes;
}

// A dynamic block's header: the code-length code `clens` (in symbol order
// 0..18), then the symbols `lens` through it (plain code lengths 0..15, or
// a repeat symbol whose extra bits the caller writes after).
TBitWriter& DynamicHeader(TBitWriter& w, bool final, const std::vector<int>& clens, unsigned nlit,
                          unsigned ndist, const std::vector<int>& lens) {
  static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  w.Put(final, 1).Put(2, 2).Put(nlit - 257, 5).Put(ndist - 1, 5).Put(15, 4);
  for (int sym : order) w.Put(clens[sym], 3);
  const std::vector<std::uint32_t> codes = Canonical(clens);
  for (int l : lens) w.Code(codes[l], clens[l]);
  return w;
}

// Code lengths of `n` symbols, all zero but the listed ones.
std::vector<int> Lens(std::size_t n, std::initializer_list<std::pair<int, int>> set) {
  std::vector<int> v(n, 0);
  for (auto [sym, len] : set) v[sym] = len;
  return v;
}

TEST(Inflate, DamagedStreamsGetZlibsErrors) {
  const Bytes one = {'a'};
  // Code-length code with 1-bit codes for lengths 0 and 1: two symbols.
  const std::vector<int> clens01 = Lens(19, {{0, 1}, {1, 1}});
  // Literal/length lengths where 'a' and end-of-block have 1-bit codes.
  std::vector<int> litAeob = Lens(257, {{'a', 1}, {256, 1}});
  auto withDist = [](std::vector<int> lit, std::vector<int> dist) {
    lit.insert(lit.end(), dist.begin(), dist.end());
    return lit;
  };

  TBitWriter overCodeLens;  // every code length symbol 1 bit long
  overCodeLens.Put(1, 1).Put(2, 2).Put(0, 5).Put(0, 5).Put(15, 4);
  for (int i = 0; i < 19; ++i) overCodeLens.Put(1, 3);
  TBitWriter lonelyCodeLen;  // a single 1-bit code-length code: incomplete
  lonelyCodeLen.Put(1, 1).Put(2, 2).Put(0, 5).Put(0, 5).Put(0, 4).Put(0, 3).Put(0, 3).Put(0, 3).Put(1, 3);
  TBitWriter repeatFirst;  // "repeat the previous length" with none before
  DynamicHeader(repeatFirst, true, Lens(19, {{0, 1}, {16, 1}}), 257, 1, {16}).Put(0, 2);
  TBitWriter repeatPastEnd;  // 2 x 138 zeros for 258 lengths
  DynamicHeader(repeatPastEnd, true, Lens(19, {{0, 1}, {18, 1}}), 257, 1, {18})
      .Put(127, 7)
      .Code(1, 1)
      .Put(127, 7);
  TBitWriter noEob;  // all literal/length lengths zero
  DynamicHeader(noEob, true, clens01, 257, 1, std::vector<int>(258, 0));
  TBitWriter overLit;  // three 1-bit literal/length codes
  DynamicHeader(overLit, true, clens01, 257, 1, withDist(Lens(257, {{0, 1}, {1, 1}, {256, 1}}), {1}));
  TBitWriter incompleteDist;  // two 2-bit distance codes: incomplete and not a lone 1-bit code
  DynamicHeader(incompleteDist, true, Lens(19, {{0, 2}, {1, 2}, {2, 1}}), 257, 2, withDist(litAeob, {2, 2}));
  TBitWriter tooMany;  // 287 literal/length codes announced
  tooMany.Put(1, 1).Put(2, 2).Put(30, 5).Put(0, 5).Put(0, 4);
  TBitWriter lonelyDistUnused;  // the lone 1-bit distance code's other pattern
  DynamicHeader(lonelyDistUnused, true, Lens(19, {{0, 2}, {1, 2}, {2, 1}}), 258, 1,
                withDist(Lens(258, {{'a', 1}, {256, 2}, {257, 2}}), {1}));
  lonelyDistUnused.Code(0, 1).Code(3, 2).Code(1, 1);  // 'a', length 3, distance code "1"
  TBitWriter tooFarBack;                              // 'a' then a match 2 back
  tooFarBack.Put(1, 1).Put(1, 2).Fixed('a').Fixed(257).Code(1, 5).Fixed(256);
  TBitWriter distCode30;
  distCode30.Put(1, 1).Put(1, 2).Fixed('a').Fixed(257).Code(30, 5).Fixed(256);
  TBitWriter litLen286;
  litLen286.Put(1, 1).Put(1, 2).Fixed('a').Fixed(286);
  TBitWriter blockType3;
  blockType3.Put(1, 1).Put(3, 2);
  TBitWriter storedLens;
  storedLens.Put(1, 1).Put(0, 2).Put(0, 5).Put(5, 16).Put(5, 16);

  Bytes badCheck = Deflate(Text("checked"), 6, Z_DEFAULT_STRATEGY);
  badCheck.back() ^= 1;
  const struct {
    const char* error;
    Bytes stream;
    std::size_t size;
  } cases[] = {
      {"incorrect header check", {0x78, 0x9d, 0x03, 0x00}, 1},
      {"unknown compression method", {0x77, 0x85, 0x03, 0x00}, 1},  // CM 7
      {"invalid window size", {0x88, 0x98, 0x03, 0x00}, 1},         // CINFO 8
      {"need dictionary", {0x78, 0xbb, 0, 0, 0, 1, 0x03, 0x00}, 1},
      {"invalid block type", blockType3.Stream(one), 1},
      {"invalid stored block lengths", storedLens.Stream(one), 1},
      {"too many length or distance symbols", tooMany.Stream(one), 1},
      {"invalid code lengths set", overCodeLens.Stream(one), 1},
      {"invalid code lengths set", lonelyCodeLen.Stream(one), 1},
      {"invalid bit length repeat", repeatFirst.Stream(one), 1},
      {"invalid bit length repeat", repeatPastEnd.Stream(one), 1},
      {"invalid code -- missing end-of-block", noEob.Stream(one), 1},
      {"invalid literal/lengths set", overLit.Stream(one), 1},
      {"invalid distances set", incompleteDist.Stream(one), 1},
      {"invalid distance code", lonelyDistUnused.Stream(Text("aaaa")), 4},
      {"invalid distance too far back", tooFarBack.Stream(Text("aaaa")), 4},
      {"invalid distance code", distCode30.Stream(Text("aaaa")), 4},
      {"invalid literal/length code", litLen286.Stream(Text("aa")), 2},
      {"incorrect data check", badCheck, 7},
      {"unexpected end of data", Deflate(Text("short"), 6, Z_DEFAULT_STRATEGY), 6},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Ours(c.stream, c.size).error, c.error);
    EXPECT_FALSE(Zlibs(c.stream, c.size)) << "zlib accepts the case of " << c.error;
  }
}

TEST(Inflate, IncompleteCodesZlibAcceptsDecode) {
  // A single 1-bit distance code (distance 1) and a block whose only
  // literal/length code is the end of block, then 'a' and a match.
  TBitWriter w;
  std::vector<int> eobOnly(257, 0);
  eobOnly[256] = 1;
  eobOnly.push_back(1);
  DynamicHeader(w, false, Lens(19, {{0, 1}, {1, 1}}), 257, 1, eobOnly).Code(0, 1);
  DynamicHeader(w, true, Lens(19, {{0, 2}, {1, 2}, {2, 1}}), 258, 1, [] {
    auto v = Lens(258, {{'a', 1}, {256, 2}, {257, 2}});
    v.push_back(1);
    return v;
  }());
  w.Code(0, 1).Code(3, 2).Code(0, 1).Code(2, 2);  // 'a', length 3 at distance 1, end of block
  const Bytes stream = w.Stream(Text("aaaa"));
  ASSERT_TRUE(Zlibs(stream, 4));
  const Outcome o = Ours(stream, 4);
  ASSERT_TRUE(o.value) << o.error;
  EXPECT_EQ(*o.value, Text("aaaa"));
}

// Every cut of a stream, and a value claimed shorter or longer than the
// stream holds: the outcome is zlib's, and no byte is read or written out of
// bounds (each cut is a buffer of its own, checked by the sanitizers).
TEST(Inflate, CutsAndOtherLengthsGetZlibsVerdict) {
  std::string value = "Remarque 7: ";
  for (int i = 0; i < 6; ++i) value += "abcabcab" + std::string(10 + i, 'r') + "xyz";
  for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED, Z_HUFFMAN_ONLY}) {
    const Bytes full = Deflate(Text(value), 9, strategy);
    for (std::size_t cut = 0; cut <= full.size(); ++cut) {
      const Bytes stream(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
      for (std::size_t size : {value.size() - 1, value.size(), value.size() + 1}) {
        const std::optional<Bytes> expected = Zlibs(stream, size);
        const Outcome o = Ours(stream, size);
        EXPECT_EQ(o.value, expected) << "cut at " << cut << ", value of " << size << ": " << o.error;
      }
      // Cut before the last literal: never a value.
      if (cut + 6 < full.size()) {
        EXPECT_FALSE(Ours(stream, value.size()).value) << cut;
      }
    }
  }
  // A value shorter than the stream is its start, trailer unread.
  const Bytes text = Prose(50000);
  const Bytes stream = Deflate(text, 6, Z_DEFAULT_STRATEGY);
  for (std::size_t size : {1, 100, 258, 4096, 49999}) {
    const Outcome o = Ours(stream, size);
    ASSERT_TRUE(o.value) << size << ": " << o.error;
    EXPECT_TRUE(std::equal(o.value->begin(), o.value->end(), text.begin())) << size;
  }
}

TEST(Inflate, ModuleReportsProgressOnceAndZlibsWords) {
  TCompAlgo_Zlib z(nullptr);
  std::vector<int> seen;
  z.OnDecodeProgress = [&](TObject*, int p) { seen.push_back(p); };
  const Bytes text = Prose(200000);
  TMemoryStream src, enc, dec;
  src.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
  z.EncodeStream(&src, &enc, 0);
  z.DecodeStream(&enc, &dec, 0);
  ASSERT_EQ(dec.Size(), static_cast<std::int64_t>(text.size()));
  EXPECT_EQ(std::memcmp(dec.Memory(), text.data(), text.size()), 0);
  // The whole zlib stream was consumed: all but the 4-byte length prefix.
  EXPECT_EQ(seen, std::vector<int>{ProgressPercent(enc.Size() - 4, enc.Size())});

  enc.Memory()[enc.Size() - 1] ^= 0x40;
  try {
    z.DecodeStream(&enc, &dec, 0);
    ADD_FAILURE() << "a damaged checksum passed";
  } catch (const EZDecompressionError& e) {
    EXPECT_STREQ(e.what(), "Zlib: incorrect data check");
  }
  // Decoding in place: Dest is the Source.
  enc.Memory()[enc.Size() - 1] ^= 0x40;
  z.DecodeStream(&enc, &enc, 0);
  ASSERT_EQ(enc.Size(), static_cast<std::int64_t>(text.size()));
  EXPECT_EQ(enc.Position(), 0);
  EXPECT_EQ(std::memcmp(enc.Memory(), text.data(), text.size()), 0);
}

}  // namespace
}  // namespace velmorak
