// ZvDBInflate: table-driven deflate decoding with a 64-bit bit buffer.
#include "database/ZvDBInflate.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>

namespace velmorak {

namespace {

// A table entry, 32 bits:
//   [7:0]   bits the code takes (for a sub-table link: the primary bits)
//   [11:8]  extra bits of a length or distance; index bits of a sub-table
//   [15:12] kind: literal, end of block, sub-table link, invalid code;
//           none of them for a length or a distance
//   [31:16] literal byte, base length or distance, code-length symbol, or
//           where the sub-table starts
constexpr std::uint32_t kLiteral = 0x1000, kEndOfBlock = 0x2000, kSubTable = 0x4000, kInvalid = 0x8000;

constexpr std::uint16_t kLenBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                        31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t kLenExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                        2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint16_t kDistBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                         33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                         1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                         6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr std::uint8_t kCodeLenOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

std::uint32_t LitLenEntry(unsigned sym, unsigned bits) {
  if (sym < 256) return sym << 16 | kLiteral | bits;
  if (sym == 256) return kEndOfBlock | bits;
  if (sym < 286) return std::uint32_t{kLenBase[sym - 257]} << 16 | kLenExtra[sym - 257] << 8 | bits;
  return kInvalid | bits;  // 286 and 287 exist in the fixed code only
}

std::uint32_t DistEntry(unsigned sym, unsigned bits) {
  if (sym < 30) return std::uint32_t{kDistBase[sym]} << 16 | kDistExtra[sym] << 8 | bits;
  return kInvalid | bits;  // 30 and 31 exist in the fixed code only
}

std::uint32_t CodeLenEntry(unsigned sym, unsigned bits) {
  return sym << 16 | bits;
}

enum class TCodeKind { CodeLengths, LitLen, Dist };

// Builds the lookup table of a canonical Huffman code from its code lengths
// and answers false where zlib refuses the set: over-subscribed, or
// incomplete unless it is a single 1-bit code of literals/lengths or
// distances (the other 1-bit pattern then decodes as an invalid code). A set
// with no code at all is accepted: every lookup is then an invalid 1-bit
// code, which for code lengths zlib reads as a zero length.
template <class MakeEntry>
bool BuildTable(std::uint32_t* table, std::size_t capacity, unsigned rootBits, const std::uint8_t* lens,
                unsigned n, TCodeKind kind, MakeEntry make) {
  unsigned count[16] = {};
  for (unsigned i = 0; i < n; ++i) ++count[lens[i]];
  count[0] = 0;
  unsigned maxLen = 15;
  while (maxLen > 0 && count[maxLen] == 0) --maxLen;
  const std::uint32_t rootSize = 1u << rootBits;
  if (maxLen == 0) {
    for (std::uint32_t i = 0; i < rootSize; ++i) table[i] = kInvalid | 1;
    return true;
  }
  int left = 1;
  for (unsigned len = 1; len <= 15; ++len) {
    left = 2 * left - static_cast<int>(count[len]);
    if (left < 0) return false;
  }
  if (left > 0) {
    if (kind == TCodeKind::CodeLengths || maxLen != 1) return false;
    for (std::uint32_t i = 0; i < rootSize; ++i) table[i] = kInvalid | 1;
  }

  // Symbols in canonical order: by code length, then by value.
  unsigned offs[16];
  offs[1] = 0;
  for (unsigned len = 1; len < 15; ++len) offs[len + 1] = offs[len] + count[len];
  std::uint16_t sorted[288];
  for (unsigned sym = 0; sym < n; ++sym)
    if (lens[sym]) sorted[offs[lens[sym]]++] = static_cast<std::uint16_t>(sym);

  // Codes are read from the stream first bit first, so the table is indexed
  // by the bit-reversed code; `code` walks the codes in that reversed form.
  unsigned toPlace[16];
  std::memcpy(toPlace, count, sizeof toPlace);
  std::uint32_t code = 0, next = rootSize, prefix = ~0u, subStart = 0, subBits = 0;
  unsigned idx = 0;
  for (unsigned len = 1; len <= maxLen; ++len) {
    for (; toPlace[len] > 0; --toPlace[len]) {
      const unsigned sym = sorted[idx++];
      if (len <= rootBits) {
        const std::uint32_t e = make(sym, len);
        for (std::uint32_t i = code; i < rootSize; i += 1u << len) table[i] = e;
      } else {
        if ((code & (rootSize - 1)) != prefix) {
          // A new sub-table holds every code that starts with this prefix.
          // Those still to place come next in canonical order, so it grows
          // until their lengths fill it.
          prefix = code & (rootSize - 1);
          subBits = len - rootBits;
          int room = 1 << subBits;
          while (subBits + rootBits < maxLen) {
            room -= static_cast<int>(toPlace[subBits + rootBits]);
            if (room <= 0) break;
            ++subBits;
            room <<= 1;
          }
          subStart = next;
          next += 1u << subBits;
          if (next > capacity) return false;  // cannot happen for a complete set
          table[prefix] = subStart << 16 | subBits << 8 | kSubTable | rootBits;
        }
        const std::uint32_t e = make(sym, len - rootBits);
        for (std::uint32_t i = code >> rootBits; i < (1u << subBits); i += 1u << (len - rootBits))
          table[subStart + i] = e;
      }
      // The next code of the same length, in reversed form.
      std::uint32_t step = 1u << (len - 1);
      while (code & step) step >>= 1;
      code = step ? (code & (step - 1)) + step : 0;
    }
  }
  return true;
}

struct TFixedTables {
  std::uint32_t lit[1u << TZvInflater::kLitBits];
  std::uint32_t dist[1u << TZvInflater::kDistBits];
  TFixedTables() {
    std::uint8_t lens[288];
    std::memset(lens, 8, 144);
    std::memset(lens + 144, 9, 112);
    std::memset(lens + 256, 7, 24);
    std::memset(lens + 280, 8, 8);
    BuildTable(lit, std::size(lit), TZvInflater::kLitBits, lens, 288, TCodeKind::LitLen, LitLenEntry);
    std::memset(lens, 5, 32);
    BuildTable(dist, std::size(dist), TZvInflater::kDistBits, lens, 32, TCodeKind::Dist, DistEntry);
  }
};

const TFixedTables& FixedTables() {
  static const TFixedTables tables;
  return tables;
}

std::uint64_t Load64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

// Writes a match of `len` bytes at `dst` from `dist` bytes back. The caller
// guarantees at least 8 bytes of room after the match: whole 8-byte words are
// written and the excess is overwritten later.
inline void CopyMatchFast(std::uint8_t* dst, std::size_t dist, std::size_t len) {
  const std::uint8_t* src = dst - dist;
  std::uint8_t* const end = dst + len;
  if (dist >= 8) {
    // Each word is read from bytes at least 8 behind, all already final.
    do {
      std::memcpy(dst, src, 8);
      dst += 8, src += 8;
    } while (dst < end);
  } else if (dist == 1) {
    std::memset(dst, *src, len);
  } else {
    // A short period: one word of the repeating pattern, written at steps
    // of the largest multiple of the period that fits in a word.
    std::uint8_t pattern[8];
    for (unsigned i = 0; i < 8; ++i) pattern[i] = src[i % dist];
    const std::size_t step = 8 - 8 % dist;
    do {
      std::memcpy(dst, pattern, 8);
      dst += step;
    } while (dst < end);
  }
}

// Near the end of the output: exactly `len` bytes, overlapping forwards.
inline void CopyMatchExact(std::uint8_t* dst, std::size_t dist, std::size_t len) {
  const std::uint8_t* src = dst - dist;
  if (dist == 1)
    std::memset(dst, *src, len);
  else if (dist >= len)
    std::memcpy(dst, src, len);
  else
    for (std::size_t i = 0; i < len; ++i) dst[i] = src[i];
}

// Adler-32 in blocks of 32 bytes: over a block, the second sum grows by 32
// times the first plus the bytes weighted 32..1. Written so the compiler
// turns the weighted sum into 16-bit multiply-adds; about twice zlib's
// adler32 here. The modulo is taken per chunk of at most 5552 bytes, the
// most that keeps both sums within 32 bits.
std::uint32_t Adler32(const std::uint8_t* p, std::size_t n) {
  constexpr std::uint32_t kBase = 65521;
  constexpr std::size_t kBlock = 32, kChunk = 173 * kBlock;
  std::uint32_t a = 1, b = 0;
  while (n >= kBlock) {
    std::size_t chunk = n < kChunk ? n - n % kBlock : kChunk;
    n -= chunk;
    for (; chunk; chunk -= kBlock, p += kBlock) {
      std::int32_t sum = 0, weighted = 0;
      for (std::size_t i = 0; i < kBlock; ++i) {
        sum += p[i];
        weighted += static_cast<std::int16_t>(kBlock - i) * static_cast<std::int16_t>(p[i]);
      }
      b += a * kBlock + static_cast<std::uint32_t>(weighted);
      a += static_cast<std::uint32_t>(sum);
    }
    a %= kBase;
    b %= kBase;
  }
  for (; n; --n) {
    a += *p++;
    b += a;
  }
  return (b % kBase) << 16 | a % kBase;
}

const char* const kUnexpectedEnd = "unexpected end of data";

}  // namespace

TZvInflateResult TZvInflater::Inflate(const std::uint8_t* In, std::size_t InSize, std::uint8_t* Out,
                                      std::size_t OutSize) {
  if (OutSize == 0) return {};

  // The bit buffer: `bits` valid bits at the bottom of `buf`. Bits above them
  // are zero or already the stream's next bits, so a whole word can be ORed
  // in at any time. Past the end of the input the buffer is filled with zero
  // bytes, counted in `over`: the input ran out as soon as more bits have
  // been taken than real ones were put in (over * 8 > bits).
  const std::uint8_t* ip = In;
  const std::uint8_t* const ipEnd = In + InSize;
  std::uint64_t buf = 0;
  unsigned bits = 0, over = 0;
  std::uint8_t* op = Out;
  std::uint8_t* const opEnd = Out + OutSize;

  // Leaves at least 56 bits in the buffer.
  auto refill = [&] {
    if (ipEnd - ip >= 8) {
      buf |= Load64(ip) << bits;
      ip += (63 - bits) >> 3;
      bits |= 56;
    } else {
      while (bits <= 56) {
        if (ip < ipEnd)
          buf |= std::uint64_t{*ip++} << bits;
        else
          ++over;
        bits += 8;
      }
    }
  };
  auto take = [&](unsigned n) {
    const auto v = static_cast<std::uint32_t>(buf & ((std::uint64_t{1} << n) - 1));
    buf >>= n;
    bits -= n;
    return v;
  };
  auto decode = [&](const std::uint32_t* table, unsigned rootBits) {
    std::uint32_t e = table[buf & ((1u << rootBits) - 1)];
    if (e & kSubTable) {
      buf >>= rootBits;
      bits -= rootBits;
      e = table[(e >> 16) + (buf & ((1u << (e >> 8 & 15)) - 1))];
    }
    buf >>= e & 0xff;
    bits -= e & 0xff;
    return e;
  };
  auto result = [&](const char* error) {
    const std::size_t usedBits = (static_cast<std::size_t>(ip - In) + over) * 8 - bits;
    const std::size_t used = (usedBits + 7) / 8;
    return TZvInflateResult{error, used < InSize ? used : InSize};
  };
  // The input ran out before the next step: the value is complete if the
  // output is full, otherwise the stream was cut short.
  auto ranOut = [&] {
    bits = over * 8;  // nothing beyond the input counts as consumed
    return result(op == opEnd ? nullptr : kUnexpectedEnd);
  };
#define ZV_CHECK_INPUT() \
  if (over * 8 > bits) return ranOut()

  refill();
  const unsigned cmf = take(8), flg = take(8);
  ZV_CHECK_INPUT();
  if ((cmf << 8 | flg) % 31) return result("incorrect header check");
  if ((cmf & 15) != 8) return result("unknown compression method");
  if ((cmf >> 4) > 7) return result("invalid window size");
  // No preset dictionary is ever used for stored values.
  if (flg & 0x20) return result("need dictionary");

  const TFixedTables& fixed = FixedTables();
  for (;;) {
    refill();
    const unsigned final = take(1), type = take(2);
    ZV_CHECK_INPUT();
    const std::uint32_t* lit = FLit;
    const std::uint32_t* dist = FDist;
    if (type == 0) {
      take(bits & 7);
      refill();
      const unsigned len = take(16), nlen = take(16);
      ZV_CHECK_INPUT();
      if (len != (~nlen & 0xffff)) return result("invalid stored block lengths");
      // Give back the whole bytes still in the buffer and copy from memory.
      ip -= bits / 8 - over;
      buf = 0, bits = 0, over = 0;
      const std::size_t n = std::min<std::size_t>(
          {len, static_cast<std::size_t>(opEnd - op), static_cast<std::size_t>(ipEnd - ip)});
      std::memcpy(op, ip, n);
      op += n, ip += n;
      if (n < len) return ranOut();
    } else if (type == 3) {
      return result("invalid block type");
    } else if (type == 1) {
      lit = fixed.lit;
      dist = fixed.dist;
    } else {
      refill();
      const unsigned nlit = take(5) + 257, ndist = take(5) + 1, ncode = take(4) + 4;
      ZV_CHECK_INPUT();
      if (nlit > 286 || ndist > 30) return result("too many length or distance symbols");
      std::uint8_t codeLens[19] = {};
      for (unsigned i = 0; i < ncode; ++i) {
        if (bits < 3) refill();
        codeLens[kCodeLenOrder[i]] = static_cast<std::uint8_t>(take(3));
      }
      ZV_CHECK_INPUT();
      if (!BuildTable(FCodeLen, std::size(FCodeLen), kCodeLenBits, codeLens, 19, TCodeKind::CodeLengths,
                      CodeLenEntry))
        return result("invalid code lengths set");
      std::uint8_t lens[286 + 30];
      const unsigned total = nlit + ndist;
      for (unsigned n = 0; n < total;) {
        refill();
        const unsigned sym = decode(FCodeLen, kCodeLenBits) >> 16;
        if (sym < 16) {
          ZV_CHECK_INPUT();
          lens[n++] = static_cast<std::uint8_t>(sym);
          continue;
        }
        unsigned repeat;
        std::uint8_t value = 0;
        if (sym == 16) {
          repeat = 3 + take(2);
          ZV_CHECK_INPUT();
          if (n == 0) return result("invalid bit length repeat");
          value = lens[n - 1];
        } else {
          repeat = sym == 17 ? 3 + take(3) : 11 + take(7);
          ZV_CHECK_INPUT();
        }
        if (n + repeat > total) return result("invalid bit length repeat");
        std::memset(lens + n, value, repeat);
        n += repeat;
      }
      if (lens[256] == 0) return result("invalid code -- missing end-of-block");
      if (!BuildTable(FLit, std::size(FLit), kLitBits, lens, nlit, TCodeKind::LitLen, LitLenEntry))
        return result("invalid literal/lengths set");
      if (!BuildTable(FDist, std::size(FDist), kDistBits, lens + nlit, ndist, TCodeKind::Dist, DistEntry))
        return result("invalid distances set");
    }

    if (type != 0) {
      // Symbols. After a refill there are at least 56 bits: room for three
      // codes of up to 15 bits, or a literal/length code and its extra bits
      // with a refill before the distance. Every step checks the input
      // before acting, so a full output stops the value exactly where a byte
      // would be written, as the stopping rule says.
      for (;;) {
        refill();
        std::uint32_t e = decode(lit, kLitBits);
        ZV_CHECK_INPUT();
        if (e & kLiteral) {
          if (op == opEnd) return result(nullptr);
          *op++ = static_cast<std::uint8_t>(e >> 16);
          // Two more literals from the bits at hand, when they are all real
          // input and the output has room.
          if (over != 0 || opEnd - op < 2) continue;
          e = decode(lit, kLitBits);
          if (!(e & kLiteral)) goto other;
          *op++ = static_cast<std::uint8_t>(e >> 16);
          e = decode(lit, kLitBits);
          if (!(e & kLiteral)) goto other;
          *op++ = static_cast<std::uint8_t>(e >> 16);
          continue;
        }
      other:
        if (e & kEndOfBlock) break;
        if (e & kInvalid) return result("invalid literal/length code");
        std::size_t len = (e >> 16) + take(e >> 8 & 15);
        ZV_CHECK_INPUT();
        if (bits < 28) refill();
        e = decode(dist, kDistBits);
        ZV_CHECK_INPUT();
        if (e & kInvalid) return result("invalid distance code");
        const std::size_t distance = (e >> 16) + take(e >> 8 & 15);
        ZV_CHECK_INPUT();
        if (op == opEnd) return result(nullptr);
        if (distance > static_cast<std::size_t>(op - Out)) return result("invalid distance too far back");
        const auto room = static_cast<std::size_t>(opEnd - op);
        if (room >= len + 8) {
          CopyMatchFast(op, distance, len);
        } else {
          const bool cut = len > room;
          if (cut) len = room;
          CopyMatchExact(op, distance, len);
          if (cut) {
            op += len;
            return result(nullptr);
          }
        }
        op += len;
      }
    }
    if (final) break;
  }

  // The trailer: Adler-32 of the value, big-endian, from the next byte.
  take(bits & 7);
  refill();
  std::uint32_t check = 0;
  for (int i = 0; i < 4; ++i) check = check << 8 | take(8);
  ZV_CHECK_INPUT();
#undef ZV_CHECK_INPUT
  const auto produced = static_cast<std::size_t>(op - Out);
  if (check != Adler32(Out, produced)) return result("incorrect data check");
  return result(op == opEnd ? nullptr : kUnexpectedEnd);
}

}  // namespace velmorak
