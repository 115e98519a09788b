// zlib's verdict on a compressed value, called as the database's zlib module
// called it before it had a decoder of its own: one buffer of the value's
// length, inflate until the buffer is full or the stream ends. The inflate
// tests and the inflate fuzz target hold our decoder to it.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <vector>

namespace velmorak::zlibref {

// Fills Out (its size is the value's length); false when zlib refuses.
inline bool Inflate(const std::uint8_t* In, std::size_t N, std::vector<std::uint8_t>& Out) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(In);
  z.avail_in = static_cast<uInt>(N);
  z.next_out = Out.data();
  z.avail_out = static_cast<uInt>(Out.size());
  bool ok = true;
  while (z.avail_out > 0) {
    const int rc = inflate(&z, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) break;
    if (rc != Z_OK) {
      ok = false;
      break;
    }
  }
  ok = ok && z.avail_out == 0;
  inflateEnd(&z);
  return ok;
}

}  // namespace velmorak::zlibref
