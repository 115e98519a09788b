// Decodes arbitrary bytes as the zlib stream of a stored value, with our
// decoder and with zlib's inflate called as the zlib module once did (one
// output buffer of the value's length, inflate until it is full or the
// stream ends), and requires the same verdict: both accept with the same
// bytes, or both refuse. Input: 3 bytes giving the value's length (low 17
// bits, little-endian), then the stream.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "database/ZvDBInflate.h"
#include "tests/database/ZlibReference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::size_t length = (data[0] | data[1] << 8 | data[2] << 16) & 0x1ffff;
  // The stream in a buffer of its own size, so any read past it is caught.
  const std::vector<std::uint8_t> stream(data + 3, data + size);
  std::vector<std::uint8_t> theirs(length), ours(length);
  const bool zlibOk = velmorak::zlibref::Inflate(stream.data(), stream.size(), theirs);

  static velmorak::TZvInflater inflater;
  const velmorak::TZvInflateResult r =
      inflater.Inflate(stream.data(), stream.size(), ours.data(), ours.size());
  if (r.Consumed > stream.size()) std::abort();
  if (zlibOk != (r.Error == nullptr)) {
    std::fprintf(stderr, "verdicts differ: zlib %s, ours %s\n", zlibOk ? "accepts" : "refuses",
                 r.Error ? r.Error : "accepts");
    std::abort();
  }
  if (zlibOk && theirs != ours) {
    std::fprintf(stderr, "same verdict, different bytes\n");
    std::abort();
  }
  return 0;
}
