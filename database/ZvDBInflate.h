// ZvDBInflate: the one-pass decoder of the zlib streams (RFC 1950 around
// RFC 1951 deflate data) that hold compressed stored values. The whole stream
// and the exact size of the value are known up front, so the value is decoded
// straight into a buffer of that size with no window, no state machine
// between calls and no allocation.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmorak {

struct TZvInflateResult {
  // nullptr on success, otherwise the fault in zlib's own words
  // ("incorrect header check", "invalid distance too far back", ...).
  const char* Error = nullptr;
  // Stream bytes whose bits were used, the last one possibly in part.
  std::size_t Consumed = 0;
};

// Holds the decoding tables of dynamic blocks, so one object decodes any
// number of values one after the other (the tables of fixed blocks are built
// once for the program). About 26 KiB; not safe for two threads at once.
class TZvInflater {
 public:
  // Decodes the zlib stream In[0, InSize) into Out[0, OutSize); OutSize is
  // the value's length, known from elsewhere.
  //
  // The value is the stream's first OutSize bytes. Decoding stops, without
  // error, at the first point where a byte must be written and Out is full;
  // up to that point everything read is checked as usual (codes, distances,
  // block headers, and the Adler-32 trailer when the final block ends exactly
  // at OutSize bytes). Running out of input is an error unless Out is full by
  // then: a stream cut after the value's last byte still yields the value.
  // Bytes after the trailer are ignored. An empty Out decodes nothing.
  // These are exactly the outcomes of zlib's inflate called once with the
  // whole input and an output buffer of OutSize bytes.
  TZvInflateResult Inflate(const std::uint8_t* In, std::size_t InSize, std::uint8_t* Out,
                           std::size_t OutSize);

  // Primary lookup of 11 bits for literals/lengths and 8 bits for distances,
  // each with one level of sub-tables for longer codes. A code set that
  // passes the checks has at most 286 literal/length and 30 distance codes;
  // each sub-table holds at least two of them (the set is complete), so at
  // most 143 sub-tables of 2^(15-11) entries and 15 of 2^(15-8).
  static constexpr unsigned kLitBits = 11, kDistBits = 8, kCodeLenBits = 7;
  static constexpr std::size_t kLitEntries = (1u << kLitBits) + 143 * (1u << (15 - kLitBits));
  static constexpr std::size_t kDistEntries = (1u << kDistBits) + 15 * (1u << (15 - kDistBits));

 private:
  std::uint32_t FLit[kLitEntries];
  std::uint32_t FDist[kDistEntries];
  std::uint32_t FCodeLen[1u << kCodeLenBits];
};

}  // namespace velmorak
