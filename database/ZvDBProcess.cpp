// ZvDBProcess: registries, managers and the chunked cipher stream procedure.
#include "database/ZvDBProcess.h"

#include <string>
#include <vector>

#include "database/ZvDBCollation.h"
#include "database/ZvDBFileIO.h"

namespace velmorak {

// The result is rounded to the nearest integer using the remainder, so no floating point is
// involved. Example: Done 3 of Total 8 gives scaled 300, q 37 and r2 8; r2 equals Total and q is
// odd, so the result is 38. Done 1 of 8 gives q 12 and r2 8; q is even, so the result stays 12.
int ProgressPercent(std::int64_t Done, std::int64_t Total) {
  if (Total == 0) return 0;
  const std::int64_t scaled = Done * 100;
  std::int64_t q = scaled / Total;
  const std::int64_t r2 = (scaled % Total) * 2;
  if (r2 > Total || (r2 == Total && (q & 1))) ++q;
  return static_cast<int>(q);
}

// Encoding chooses between the encode and decode handlers, and an unassigned handler is skipped
// without a call.
void TDataProcessAlgo::FireProgress(bool Encoding, int Percent) {
  const TOnProgressEvent& e = Encoding ? OnEncodeProgress : OnDecodeProgress;
  if (e) e(this, Percent);
}

// ---------------------------------------------------------------------------
// The chunked cipher procedure: one 4096-byte work buffer, separate read and
// write positions so Dest may be Source, one continuous cipher state.

void TEncryptAlgo::EncodeStream(TStream* Source, TStream* Dest, std::int64_t DataSize) {
  ProcessStream(Source, Dest, DataSize, true);
}

void TEncryptAlgo::DecodeStream(TStream* Source, TStream* Dest, std::int64_t DataSize) {
  ProcessStream(Source, Dest, DataSize, false);
}

void TEncryptAlgo::ProcessStream(TStream* Source, TStream* Dest, std::int64_t DataSize, bool Encoding) {
  if (!Source) return;
  if (!Dest) Dest = Source;
  if (DataSize < 0) {
    DataSize = Source->Size();
    Source->SetPosition(0);
  }
  constexpr std::int64_t kChunk = 4096;
  const std::int64_t total = DataSize;
  // A 0% event fires before any bytes are processed, even when total is 0.
  FireProgress(Encoding, ProgressPercent(0, total));
  std::uint8_t work[kChunk];
  // The destructor runs on every exit: the in-memory return, the end of the loop and an exception.
  // Listeners therefore always receive a closing 0 after the last figure.
  struct Finally {
    TEncryptAlgo* self;
    bool enc;
    ~Finally() { self->FireProgress(enc, ProgressPercent(0, 0)); }
  } finally{this, Encoding};
  // Separate read and write cursors are kept and each chunk re-seeks both. When Dest is Source, a
  // single stream position would otherwise be advanced by both the read and the write.
  std::int64_t readPos = Source->Position();
  std::int64_t writePos = Dest->Position();
  std::int64_t done = 0;
  // In place in memory: the same chunks and events, without the copies.
  if (auto* m = dynamic_cast<TMemoryStream*>(Source); m && Dest == Source && readPos == writePos) {
    // The end is clipped to the stream size. Example: Size 10000 with DataSize -1 gives chunks of
    // 4096, 4096 and 1808, and progress of 41, 82 and 100.
    const std::int64_t end = std::min(m->Size(), readPos + DataSize);
    for (std::int64_t at = readPos; at < end; at += kChunk) {
      const std::int64_t n = std::min(kChunk, end - at);
      auto* p = static_cast<std::uint8_t*>(m->Memory()) + at;
      if (Encoding)
        EncryptBuffer(p, p, n);
      else
        DecryptBuffer(p, p, n);
      done += n;
      FireProgress(Encoding, ProgressPercent(done, total));
    }
    // Source is left just past the processed bytes, which is where the chunked loop leaves it.
    m->SetPosition(readPos + done);
    return;
  }
  while (DataSize > 0) {
    Source->SetPosition(readPos);
    const std::int64_t n = Source->Read(work, std::min(DataSize, kChunk));
    // A short or failed read ends the loop early. Total keeps the requested size, so the last
    // figure may then stay below 100.
    if (n <= 0) break;
    // No Restart is called between chunks, so the cipher state carries on across chunk boundaries
    // as if the data were one buffer.
    if (Encoding)
      EncryptBuffer(work, work, n);
    else
      DecryptBuffer(work, work, n);
    Dest->SetPosition(writePos);
    Dest->WriteBuffer(work, n);
    readPos += n;
    writePos += n;
    DataSize -= n;
    done += n;
    FireProgress(Encoding, ProgressPercent(done, total));
  }
}

void TEncryptAlgo::DecryptValues(const TEncrypt::TValueSpan* Values, std::size_t Count) {
  for (std::size_t i = 0; i < Count; ++i) {
    // Each value is deciphered in place, and Restart after it makes the next value begin from the
    // initial state.
    DecryptBuffer(Values[i].Data, Values[i].Data, Values[i].Size);
    Restart();
  }
}

// ---------------------------------------------------------------------------
// Registries

namespace {

struct RegistryEntry {
  std::string Name;
  TDataProcessAlgoClass Class;
};

// Function-local statics, so registration from other units' static
// initialisers works whatever their order; freed at program end.
std::vector<RegistryEntry>& CompressRegistry() {
  static std::vector<RegistryEntry> r;
  return r;
}
std::vector<RegistryEntry>& EncryptRegistry() {
  static std::vector<RegistryEntry> r;
  return r;
}

// Registering a class that is already present only renames it. A second class under an existing
// name is appended, and Lookup then finds the earlier one.
void Register(std::vector<RegistryEntry>& r, TDataProcessAlgoClass c, const std::string& Name) {
  for (RegistryEntry& e : r)
    if (e.Class == c) {
      e.Name = Name;
      return;
    }
  r.push_back({Name, c});
}

// The result is the position of the first matching entry, or -1 if none matches. Entries are never
// removed, so positions stay valid.
int Lookup(const std::vector<RegistryEntry>& r, const std::string& Name) {
  for (std::size_t i = 0; i < r.size(); ++i)
    if (ZvCompareText(r[i].Name.data(), r[i].Name.size(), Name.data(), Name.size(), true) == 0)
      return static_cast<int>(i);
  return -1;
}

}  // namespace

void RegisterCompressAlgo(TDataProcessAlgoClass ModuleClass, const std::string& Name) {
  Register(CompressRegistry(), ModuleClass, Name);
}

void RegisterEncryptAlgo(TDataProcessAlgoClass ModuleClass, const std::string& Name) {
  Register(EncryptRegistry(), ModuleClass, Name);
}

// ---------------------------------------------------------------------------
// Managers

TDataProcessMgr::~TDataProcessMgr() = default;

TDataProcessAlgo& TDataProcessMgr::Selected() const {
  // Stream calls made before any SetAlgoName report SGeneralError here.
  if (!FAlgo) DatabaseError(SGeneralError);
  return *FAlgo;
}

void TDataProcessMgr::EncodeStream(TStream* Source, TStream* Dest, std::int64_t DataSize) {
  Selected().EncodeStream(Source, Dest, DataSize);
}

void TDataProcessMgr::DecodeStream(TStream* Source, TStream* Dest, std::int64_t DataSize) {
  Selected().DecodeStream(Source, Dest, DataSize);
}

void TDataProcessMgr::Select(TDataProcessAlgoClass ModuleClass, bool Compression) {
  // When the class is unchanged, the existing instance is kept along with its key, mode and
  // callbacks.
  if (FAlgo && FAlgo->ClassType() == ModuleClass) return;
  // The old module is destroyed before its replacement is created.
  FAlgo.reset();
  FAlgo = ModuleClass->Create(Owner);
  // Without an owner, the new module's progress events stay unassigned.
  if (!Owner) return;
  TZvDBFileIO* owner = Owner;
  // The database is looked up at each call: a module outlives a close, and
  // the database's handlers may be assigned after the file was opened.
  auto relay = [owner](TOnProgressEvent TZvCustomDatabase::*event) {
    // The database and its handler are fetched at event time, so a closed database or an
    // unassigned handler results in no call.
    return [owner, event](TObject*, int Percent) {
      TZvCustomDatabase* db = owner->Database();
      if (db && db->*event) (db->*event)(db, Percent);
    };
  };
  // Compression chooses which pair of database events receives the relayed progress.
  if (Compression) {
    FAlgo->OnEncodeProgress = relay(&TZvCustomDatabase::OnCompressProgress);
    FAlgo->OnDecodeProgress = relay(&TZvCustomDatabase::OnUncompressProgress);
  } else {
    FAlgo->OnEncodeProgress = relay(&TZvCustomDatabase::OnEncryptProgress);
    FAlgo->OnDecodeProgress = relay(&TZvCustomDatabase::OnDecryptProgress);
  }
}

int TCompressMgr::CheckAlgoRegistered(const std::string& Name) {
  const int i = Lookup(CompressRegistry(), Name);
  if (i < 0) DatabaseErrorFmt("Compression algorithm module '%s' not found", Name);
  return i;
}

void TCompressMgr::SetAlgoName(const std::string& Name) {
  const int i = CheckAlgoRegistered(Name);
  // The check keeps the registry from being indexed with -1.
  if (i < 0) return;
  Select(CompressRegistry()[static_cast<std::size_t>(i)].Class, true);
}

int TEncryptMgr::CheckAlgoRegistered(const std::string& Name) {
  const int i = Lookup(EncryptRegistry(), Name);
  if (i < 0) DatabaseErrorFmt("Encryption algorithm module '%s' not found", Name);
  return i;
}

void TEncryptMgr::SetAlgoName(const std::string& Name) {
  const int i = CheckAlgoRegistered(Name);
  if (i < 0) return;
  Select(EncryptRegistry()[static_cast<std::size_t>(i)].Class, false);
}

TEncryptAlgo& TEncryptMgr::Cipher() const {
  // The cast depends on this manager selecting only classes from the encryption registry.
  return static_cast<TEncryptAlgo&>(Selected());
}

void TEncryptMgr::EncodeStream(TStream* Source, TStream* Dest, std::int64_t DataSize) {
  TEncryptAlgo& c = Cipher();
  c.EncodeStream(Source, Dest, DataSize);
  // The cipher is restarted after the whole stream, not per chunk, so the next value starts from
  // the initial chaining state.
  c.Restart();
}

void TEncryptMgr::DecodeStream(TStream* Source, TStream* Dest, std::int64_t DataSize) {
  TEncryptAlgo& c = Cipher();
  c.DecodeStream(Source, Dest, DataSize);
  c.Restart();
}

void TEncryptMgr::EncryptBuffer(const void* Source, void* Dest, std::int64_t Size) {
  TEncryptAlgo& c = Cipher();
  c.EncryptBuffer(Source, Dest, Size);
  c.Restart();
}

void TEncryptMgr::DecryptBuffer(const void* Source, void* Dest, std::int64_t Size) {
  TEncryptAlgo& c = Cipher();
  c.DecryptBuffer(Source, Dest, Size);
  c.Restart();
}

void TEncryptMgr::DecryptValues(const TEncrypt::TValueSpan* Values, std::size_t Count) {
  TEncryptAlgo& c = Cipher();
  c.DecryptValues(Values, Count);
  // A module's DecryptValues override may leave the state mid-chain; this Restart resets it for
  // the next call.
  c.Restart();
}

void TEncryptMgr::SetMode(std::uint8_t Mode) {
  Cipher().SetMode(Mode);
}

void TEncryptMgr::InitKey(const std::string& Key) {
  // The key is set only on the current module. Selecting a different class later creates a fresh
  // module that has not been given this key.
  Cipher().InitKey(Key);
}

void TEncryptMgr::Restart() {
  Cipher().Restart();
}

}  // namespace velmorak
