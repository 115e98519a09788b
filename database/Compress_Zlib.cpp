// Compress_Zlib: deflate through zlib and inflate through our one-pass
// decoder, with the engine's length prefix, and the module's registration
// under "ZLIB" at program start.
#include "database/Compress_Zlib.h"

#include "database/ZvDBInflate.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace velmorak {

namespace {

std::vector<std::uint8_t> ReadAll(TStream* s) {
  std::vector<std::uint8_t> v(static_cast<std::size_t>(s->Size()));
  s->SetPosition(0);
  if (!v.empty()) s->ReadBuffer(v.data(), static_cast<std::int64_t>(v.size()));
  return v;
}

void Replace(TStream* Dest, const std::uint8_t* data, std::size_t n) {
  Dest->SetSize(0);
  Dest->SetPosition(0);
  if (n) Dest->WriteBuffer(data, static_cast<std::int64_t>(n));
}

int ZlibLevel(std::uint8_t Level) {
  if (Level == 0) return Z_BEST_COMPRESSION;
  if (Level == 1) return Z_DEFAULT_COMPRESSION;
  if (Level <= 3) return Z_BEST_SPEED;
  return Z_NO_COMPRESSION;
}

// deflate can expand by at most about 0.1%; inflate can multiply by at most
// 1032 (RFC 1951 bound), so a claimed length beyond that cannot be honest.
constexpr std::int64_t kMaxInflateRatio = 1032;
constexpr std::size_t kChunk = 64 * 1024;  // deflate's input per call
// The decode buffer kept between values: memos and most blobs fit.
constexpr std::size_t kKeptOutput = 256 * 1024;

[[noreturn]] void InflateError(const char* what) {
  throw EZDecompressionError(Format("Zlib: %s", what));
}

}  // namespace

struct TCompAlgo_Zlib::Inflater {
  TZvInflater decoder;
  // Where values are decoded before they replace Dest's content, kept from
  // one value to the next unless it grew beyond kKeptOutput.
  std::vector<std::uint8_t> out;
};

struct TCompAlgo_Zlib::Deflater {
  z_stream z{};
  bool ready = false;
  int level = 0;  // what z was set up with
  ~Deflater() {
    if (ready) deflateEnd(&z);
  }
};

TCompAlgo_Zlib::TCompAlgo_Zlib(TZvDBFileIO* AOwner) : TCompressAlgo(AOwner) {}
TCompAlgo_Zlib::~TCompAlgo_Zlib() = default;

const TDataProcessAlgoClassInfo TCompAlgo_Zlib::ClassInfo = {
    "TCompAlgo_Zlib", [](TZvDBFileIO* Owner) -> std::unique_ptr<TDataProcessAlgo> {
      return std::make_unique<TCompAlgo_Zlib>(Owner);
    }};

void TCompAlgo_Zlib::EncodeStream(TStream* Source, TStream* Dest, std::int64_t) {
  const std::vector<std::uint8_t> src = ReadAll(Source);
  FSourceSize = static_cast<std::int64_t>(src.size());
  if (src.empty()) {
    Replace(Dest, nullptr, 0);
    return;
  }
  const auto L = static_cast<std::int32_t>(src.size());
  std::vector<std::uint8_t> out(4 + deflateBound(nullptr, static_cast<uLong>(src.size())) + 64);
  if (!FDeflater) FDeflater = std::make_unique<Deflater>();
  z_stream& z = FDeflater->z;
  if (FDeflater->ready && FDeflater->level != ZlibLevel(Level)) {
    deflateEnd(&z);
    FDeflater->ready = false;
  }
  if (!FDeflater->ready) {
    z = z_stream{};
    if (deflateInit(&z, ZlibLevel(Level)) != Z_OK) throw Exception("Zlib: deflateInit failed");
    FDeflater->ready = true;
    FDeflater->level = ZlibLevel(Level);
  } else if (deflateReset(&z) != Z_OK) {
    throw Exception("Zlib: deflateReset failed");
  }
  z.next_out = out.data() + 4;
  z.avail_out = static_cast<uInt>(out.size() - 4);
  std::size_t consumed = 0;
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    const std::size_t n = std::min(kChunk, src.size() - consumed);
    z.next_in = const_cast<Bytef*>(src.data() + consumed);
    z.avail_in = static_cast<uInt>(n);
    const bool last = consumed + n == src.size();
    rc = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
    if (rc == Z_STREAM_ERROR || (rc == Z_BUF_ERROR && z.avail_out == 0))
      throw Exception("Zlib: deflate failed");
    consumed += n - z.avail_in;
    FireProgress(true, ProgressPercent(static_cast<std::int64_t>(consumed), L));
  }
  const std::size_t payload = z.total_out;
  if (payload < src.size()) {
    out[0] = static_cast<std::uint8_t>(L), out[1] = static_cast<std::uint8_t>(L >> 8);
    out[2] = static_cast<std::uint8_t>(L >> 16), out[3] = static_cast<std::uint8_t>(L >> 24);
    Replace(Dest, out.data(), 4 + payload);
    return;
  }
  std::vector<std::uint8_t> raw(4 + src.size());
  const auto negL = static_cast<std::uint32_t>(-L);
  raw[0] = static_cast<std::uint8_t>(negL), raw[1] = static_cast<std::uint8_t>(negL >> 8);
  raw[2] = static_cast<std::uint8_t>(negL >> 16), raw[3] = static_cast<std::uint8_t>(negL >> 24);
  std::memcpy(raw.data() + 4, src.data(), src.size());
  Replace(Dest, raw.data(), raw.size());
}

void TCompAlgo_Zlib::DecodeStream(TStream* Source, TStream* Dest, std::int64_t) {
  // A stored value arrives in memory: read it there, unless the result is to
  // replace it.
  std::vector<std::uint8_t> copy;
  const std::uint8_t* src;
  std::size_t size;
  auto* memory = dynamic_cast<TMemoryStream*>(Source);
  if (memory && Source != Dest) {
    src = memory->Memory();
    size = static_cast<std::size_t>(memory->Size());
  } else {
    copy = ReadAll(Source);
    src = copy.data();
    size = copy.size();
  }
  FSourceSize = static_cast<std::int64_t>(size);
  if (size == 0) {
    Replace(Dest, nullptr, 0);
    return;
  }
  if (size < 4) InflateError("compressed value shorter than its length prefix");
  const std::int32_t L = static_cast<std::int32_t>(static_cast<std::uint32_t>(src[0]) | src[1] << 8 |
                                                   src[2] << 16 | static_cast<std::uint32_t>(src[3]) << 24);
  if (L <= 0) {
    // Stored as it is; or a zero length, with nothing to decode.
    Replace(Dest, src + 4, L < 0 ? size - 4 : 0);
    Dest->SetPosition(0);
    return;
  }
  if (static_cast<std::int64_t>(L) > static_cast<std::int64_t>(size - 4) * kMaxInflateRatio + 64)
    InflateError("claimed length exceeds what the data can hold");
  if (!FInflater) FInflater = std::make_unique<Inflater>();
  std::vector<std::uint8_t>& out = FInflater->out;
  const auto length = static_cast<std::size_t>(L);
  if (out.size() < length) out.resize(length);
  // The value is the stream's first L bytes; see TZvInflater::Inflate for
  // what is checked beyond them.
  const TZvInflateResult r = FInflater->decoder.Inflate(src + 4, size - 4, out.data(), length);
  FireProgress(false, ProgressPercent(static_cast<std::int64_t>(r.Consumed), FSourceSize));
  if (!r.Error) Replace(Dest, out.data(), length);
  if (out.size() > kKeptOutput) out = {};
  if (r.Error) InflateError(r.Error);
  Dest->SetPosition(0);
}

void RegisterZlibModule() {
  static const bool once = (RegisterCompressAlgo(&TCompAlgo_Zlib::ClassInfo, "ZLIB"), true);
  (void)once;
}

namespace {
// Enrols the module before main runs; the file object calls the same
// function too, so a static library's unreferenced unit cannot be dropped.
const bool registered = (RegisterZlibModule(), true);
}  // namespace

}  // namespace velmorak
