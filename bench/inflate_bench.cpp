// inflate_bench: our decoder of stored values' zlib streams against zlib's
// inflate, in one run, on what the database stores: short memos (a line of
// text and a run of one letter, the shape of the storage benchmark's memos;
// a thousand of them decoded over and over, as a just-deciphered value is
// in the cache when it is inflated) and one large text value. Each side decodes every
// stream into a buffer of the value's length, as the zlib module does, and
// the best of a few runs is kept. Prints MB/s of decoded bytes (10^6 bytes
// per second) and the ratio ours / zlib.
//
//   build/native-release/bench/inflate_bench
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "database/ZvDBInflate.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

struct Value {
  Bytes plain, stream;
};

Bytes Deflate(const Bytes& src) {
  uLongf n = compressBound(static_cast<uLong>(src.size()));
  Bytes out(n);
  if (compress2(out.data(), &n, src.data(), static_cast<uLong>(src.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
    std::abort();
  out.resize(n);
  return out;
}

std::vector<Value> Memos(int count) {
  std::mt19937_64 rng(20171201);
  std::vector<Value> v;
  for (int i = 0; i < count; ++i) {
    const std::string m = "Remarque " + std::to_string(i) + ": " + std::string(40 + rng() % 200, 'r');
    Bytes plain(m.begin(), m.end());
    v.push_back({plain, Deflate(plain)});
  }
  return v;
}

std::vector<Value> Text(std::size_t size) {
  static const char* words[] = {"client", "commande",  "Paris", "remarque", "solde", "le",
                                "de",     "livraison", "42",    "facture",  "\n",    "été"};
  std::mt19937 rng(5);
  std::string s;
  while (s.size() < size) s += std::string(words[rng() % 12]) + (rng() % 7 ? " " : ", ");
  s.resize(size);
  Bytes plain(s.begin(), s.end());
  return {{plain, Deflate(plain)}};
}

velmorak::TZvInflater gOurs;

void Ours(const Value& v, Bytes& out) {
  if (gOurs.Inflate(v.stream.data(), v.stream.size(), out.data(), v.plain.size()).Error) std::abort();
}

void Zlibs(z_stream& z, const Value& v, Bytes& out) {
  inflateReset(&z);
  z.next_in = const_cast<Bytef*>(v.stream.data());
  z.avail_in = static_cast<uInt>(v.stream.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(v.plain.size());
  if (inflate(&z, Z_NO_FLUSH) != Z_STREAM_END) std::abort();
}

// Best MB/s of each side over `runs` runs, the sides alternating.
void Row(const char* name, const std::vector<Value>& values, int rounds, int runs) {
  std::size_t total = 0, largest = 0;
  for (const Value& v : values) total += v.plain.size(), largest = std::max(largest, v.plain.size());
  total *= static_cast<std::size_t>(rounds);
  Bytes out(largest);
  z_stream z{};
  inflateInit(&z);
  double best[2] = {1e9, 1e9};
  for (int r = 0; r < runs; ++r) {
    for (int side = 0; side < 2; ++side) {
      const auto t0 = Clock::now();
      for (int i = 0; i < rounds; ++i)
        for (const Value& v : values) side == 0 ? Ours(v, out) : Zlibs(z, v, out);
      best[side] = std::min(best[side], std::chrono::duration<double>(Clock::now() - t0).count());
      if (std::memcmp(out.data(), values.back().plain.data(), values.back().plain.size())) std::abort();
    }
  }
  inflateEnd(&z);
  const double ours = total / best[0] / 1e6, theirs = total / best[1] / 1e6;
  std::printf("%-34s %9.1f %9.1f %7.2f\n", name, ours, theirs, ours / theirs);
}

}  // namespace

int main() {
  std::printf("inflate_bench: best of 15 runs, MB/s of decoded bytes = 10^6 bytes/s\n\n");
  std::printf("%-34s %9s %9s %7s\n", "values", "ours", "zlib", "ratio");
  Row("1000 memos of 52-251 bytes, x 50", Memos(1000), 50, 15);
  Row("1 MiB of text", Text(1 << 20), 1, 15);
  return 0;
}
