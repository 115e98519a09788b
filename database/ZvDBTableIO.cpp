// ZvDBTableIO: loading a table, the record lists, and appending, changing,
// deleting and reading records and their blobs.
#include "database/ZvDBTableIO.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <typeinfo>

#include "crypto/HashBase.h"
#include "crypto/Hash_CheckSum.h"

namespace velmorak {

using namespace zvfmt;

template <typename Def>
int TZvDefCollection<Def>::IndexOfName(const std::string& Name) const {
  for (std::size_t i = 0; i < FItems.size(); ++i) {
    const std::string& n = FItems[i].Name;
    if (n.size() != Name.size()) continue;
    bool same = true;
    for (std::size_t k = 0; k < n.size() && same; ++k)
      same =
          std::tolower(static_cast<unsigned char>(n[k])) == std::tolower(static_cast<unsigned char>(Name[k]));
    if (same) return static_cast<int>(i);
  }
  return -1;
}
template class TZvDefCollection<TZvFieldDef>;
template class TZvDefCollection<TZvIndexDef>;

namespace {

// Lock for the length of a scope; Unlock also on error.
class FileLock {
 public:
  explicit FileLock(TZvDBFileIO& io, bool take = true, bool readOnly = false) : FIo(io), FTaken(take) {
    if (FTaken) FIo.Lock(readOnly);
  }
  ~FileLock() noexcept(false) {
    if (!FTaken) return;
    if (std::uncaught_exceptions() > 0) {
      try {
        FIo.Unlock();
      } catch (...) {
      }
    } else {
      FIo.Unlock();
    }
  }

 private:
  TZvDBFileIO& FIo;
  bool FTaken;
};

std::uint32_t Crc32(const void* data, std::int64_t size) {
  std::uint8_t out[4] = {};
  THash::HashBuffer(&THash_CRC32::ClassInfo, data, static_cast<int>(size), out);
  return static_cast<std::uint32_t>(out[0]) | out[1] << 8 | out[2] << 16 |
         static_cast<std::uint32_t>(out[3]) << 24;
}

}  // namespace

TZvTableIO::TZvTableIO(TZvCustomDatabase* ADatabase) : FDatabase(ADatabase) {}

TZvTableIO::TZvTableIO(TZvDBFileIO* AFileIO) : FOwnFileIO(AFileIO) {}

TZvTableIO::~TZvTableIO() = default;

TZvDBFileIO& TZvTableIO::FileIO() const {
  TZvDBFileIO* io = FDatabase ? FDatabase->GetFileIO() : FOwnFileIO;
  if (!io || !io->IsOpen()) DatabaseError(SDatabaseClosed);
  return *io;
}

std::int32_t TZvTableIO::RecordCount() const {
  return FHeader.empty() ? 0 : GetI32(FHeader.data() + kThRecordCount);
}

std::int32_t TZvTableIO::AutoIncCounter() const {
  return FHeader.empty() ? 0 : GetI32(FHeader.data() + kThAutoIncCounter);
}

std::int64_t TZvTableIO::HeaderOffset() const {
  return FileIO().TableHeaderOffset(FTableIndex);
}

std::int64_t TZvTableIO::RecTabItemOffset(std::int32_t k) const {
  const std::size_t b = static_cast<std::size_t>(k / kItemsPerBlock);
  if (k < 0 || b >= FRecTabBlockOffsets.size())
    FileIO().Damaged(Format("record %d has no record-tab block", k));
  return static_cast<std::int64_t>(FRecTabBlockOffsets[b]) + 4 + (k % kItemsPerBlock) * kRecTabItemSize;
}

std::int64_t TZvTableIO::IdxTabItemOffset(int j, std::int32_t k) const {
  const TIntegerAry& blocks = FIndexTabBlockOffsets.at(static_cast<std::size_t>(j));
  const std::size_t b = static_cast<std::size_t>(k / kItemsPerBlock);
  if (k < 0 || b >= blocks.size())
    FileIO().Damaged(
        Format("record %d has no index-tab block in index '%s'", k, FIndexDefs.Items(j).Name.c_str()));
  return static_cast<std::int64_t>(blocks[b]) + 4 + (k % kItemsPerBlock) * kIdxTabItemSize;
}

// ---------------------------------------------------------------------------
// Open, load, unload

void TZvTableIO::Open() {
  if (FOpenCount == 0) Load();
  ++FOpenCount;
}

void TZvTableIO::Close() {
  if (FOpenCount == 0) return;
  if (--FOpenCount == 0) Unload();
}

void TZvTableIO::Unload() {
  FPlain.clear();
  FPlainKnown.clear();
  FPlainFields.clear();
  FPending.clear();
  FAhead.clear();
  FLastList = nullptr;
  FFieldDefs.Clear();
  FIndexDefs.Clear();
  FFieldSizes.clear();
  FFieldBlobs.clear();
  FRecordLists.clear();
  FKeyCache.clear();
  FRecordTab.clear();
  FRecTabBlockOffsets.clear();
  FIndexTabBlockOffsets.clear();
  FHeader.clear();
}

void TZvTableIO::DecodeHeader() {
  TZvDBFileIO& io = FileIO();
  const std::uint8_t* h = FHeader.data();
  const std::int32_t fieldCount = GetI32(h + kThFieldCount);
  const std::int32_t indexCount = GetI32(h + kThIndexCount);
  if (fieldCount < 0 || fieldCount > kMaxFields)
    io.Damaged(Format("table '%s' claims %d fields", FTableName.c_str(), fieldCount));
  if (indexCount < 0 || indexCount > kMaxIndexes)
    io.Damaged(Format("table '%s' claims %d indexes", FTableName.c_str(), indexCount));
  FFieldDefs.Clear();
  for (int i = 0; i < fieldCount; ++i) {
    const std::uint8_t* e = h + kThFieldEntries + i * kFieldEntrySize;
    FFieldDefs.Add({GetText(e + kFeName, kNameSize), e[kFeType], GetI32(e + kFeSize), e[kFeProcessMode]});
  }
  FIndexDefs.Clear();
  for (int j = 0; j < indexCount; ++j) {
    const std::uint8_t* e = h + kThIndexEntries + j * kIndexEntrySize;
    TZvIndexDef d{GetText(e + kIeName, kNameSize), e[kIeOptions], {}};
    for (int s = 0; s < kMaxKeyFields; ++s) {
      const std::int32_t f = GetI32(e + kIeFieldNumbers + 4 * s);
      if (f == -1) break;
      if (f < 0 || f >= fieldCount)
        io.Damaged(Format("index '%s' names field %d of %d", d.Name.c_str(), f, fieldCount));
      d.FieldNumbers.push_back(f);
    }
    if (d.FieldNumbers.empty()) io.Damaged(Format("index '%s' has no key field", d.Name.c_str()));
    FIndexDefs.Add(std::move(d));
  }
  // Record layout: fields follow one another without gaps.
  FFieldOffsets.assign(static_cast<std::size_t>(fieldCount), 0);
  FFieldSizes.assign(static_cast<std::size_t>(fieldCount), 0);
  FFieldBlobs.assign(static_cast<std::size_t>(fieldCount), 0);
  FRecordSize = 0;
  FAutoIncFieldIndex = -1;
  for (int i = 0; i < fieldCount; ++i) {
    const TZvFieldDef& f = FFieldDefs.Items(i);
    const int bytes = zvfmt::FieldByteSize(f.FieldType, f.FieldSize);
    FFieldOffsets[static_cast<std::size_t>(i)] = FRecordSize;
    FFieldSizes[static_cast<std::size_t>(i)] = bytes;
    FFieldBlobs[static_cast<std::size_t>(i)] = IsBlobType(f.FieldType) ? 1 : 0;
    if (bytes == 0) DatabaseError(SGeneralError);
    FRecordSize += bytes;
    if (FAutoIncFieldIndex < 0 && FFieldDefs.Items(i).FieldType == ftAutoInc) FAutoIncFieldIndex = i;
  }
  FCipherFields = 0;
  for (int i = 0; i < fieldCount; ++i)
    if (!FFieldBlobs[static_cast<std::size_t>(i)] && IsFieldEncrypted(i))
      FCipherFields = fieldCount > 64 ? ~std::uint64_t{0} : FCipherFields | std::uint64_t{1} << i;
}

void TZvTableIO::Load() {
  TZvDBFileIO& io = FileIO();
  FileLock lock(io);
  TStringList names;
  io.GetTableNames(names);
  FTableIndex = names.IndexOf(FTableName);
  if (FTableIndex < 0) DatabaseErrorFmt("Table '%s' not found", FTableName);
  FHeader.assign(kTableHeaderSize, 0);
  try {
    io.ReadTableHeader(FTableIndex, FHeader.data());
    DecodeHeader();
    FIndexTabBlockOffsets.assign(static_cast<std::size_t>(FIndexDefs.Count()), {});
    io.ReadRecordTab(FHeader.data(), FRecordTab, FRecTabBlockOffsets);
    FKeyCache.assign(static_cast<std::size_t>(FFieldDefs.Count()), {});
    for (int j = 0; j < FIndexDefs.Count(); ++j)
      for (int f : FIndexDefs.Items(j).FieldNumbers) {
        KeyColumn& c = FKeyCache[static_cast<std::size_t>(f)];
        if (IsBlobType(FFieldDefs.Items(f).FieldType)) continue;
        c.Width = FieldByteSize(f);
      }
    ResetLists();
    StampView();
  } catch (...) {
    Unload();
    FTableIndex = -1;
    throw;
  }
}

void TZvTableIO::StampView() {
  TZvDBFileIO& io = FileIO();
  FViewForeign = io.ForeignChanges();
  FViewWrites = io.TableWrites(FTableIndex);
}

// Loading builds list 0 only; an index's list is built from its chain when
// it is first asked for, or before the first write, which keeps every list.
// Walking a chain is a pointer chase through the index tab, the dearest part
// of opening a table, and a cursor needs one index at a time.
void TZvTableIO::ResetLists() {
  FRecordLists.clear();
  FRecordLists.resize(static_cast<std::size_t>(FIndexDefs.Count() + 1));
  BuildRecordList(0, false);
}

void TZvTableIO::BuildAllLists() {
  for (std::size_t L = 1; L < FRecordLists.size(); ++L)
    if (!FRecordLists[L]) BuildRecordList(static_cast<int>(L), false);
}

TRecordList* TZvTableIO::GetList(int i) {
  if (i < 0 || i >= static_cast<int>(FRecordLists.size())) return nullptr;
  if (!FRecordLists[static_cast<std::size_t>(i)]) BuildRecordList(i, true);
  return FRecordLists[static_cast<std::size_t>(i)].get();
}

void TZvTableIO::BuildRecordList(int L, bool Reread) {
  if (L < 0 || L >= static_cast<int>(FRecordLists.size()) || FRecordLists[static_cast<std::size_t>(L)])
    return;
  TZvDBFileIO& io = FileIO();
  // A chain read now must meet a view of the same moment.
  std::optional<FileLock> lock;
  if (Reread) {
    lock.emplace(io);
    SyncView();
  }
  auto list = std::make_unique<TRecordList>();
  FillList(L, *list);
  FRecordLists[static_cast<std::size_t>(L)] = std::move(list);
}

// List L from the record tab and, for an index, its chain in the file.
void TZvTableIO::FillList(int L, TRecordList& Out) {
  TZvDBFileIO& io = FileIO();
  Out.clear();
  const std::int32_t n = RecordCount();
  if (L == 0) {
    Out.reserve(static_cast<std::size_t>(n));
    for (std::int32_t k = 0; k < n; ++k)
      if (FRecordTab[static_cast<std::size_t>(k)].DeleteFlag == 0)
        Out.push_back({FRecordTab[static_cast<std::size_t>(k)].DataOffset, k});
    return;
  }
  const int j = L - 1;
  const std::uint8_t* e = IndexEntry(j);
  TIntegerAry& blocks = FIndexTabBlockOffsets[static_cast<std::size_t>(j)];
  blocks.clear();
  if (GetI32(e + kIeIndexTabOffset) == 0) return;
  TIndexTabItems items;
  io.ReadIndexTab(FHeader.data(), j, blocks, items);
  std::vector<std::uint8_t> seen(static_cast<std::size_t>(n), 0);
  Out.reserve(static_cast<std::size_t>(n));
  std::int32_t k = GetI32(e + kIeHead);
  for (std::int32_t steps = 0; steps < n && k != -1; ++steps) {
    if (k < 0 || k >= n)
      io.Damaged(Format("index '%s' links to record %d of %d", FIndexDefs.Items(j).Name.c_str(), k, n));
    if (seen[static_cast<std::size_t>(k)]++)
      io.Damaged(Format("index '%s' chain visits record %d twice", FIndexDefs.Items(j).Name.c_str(), k));
    if (FRecordTab[static_cast<std::size_t>(k)].DeleteFlag == 0)
      Out.push_back({FRecordTab[static_cast<std::size_t>(k)].DataOffset, k});
    k = items[static_cast<std::size_t>(k)].Next;
  }
}

// The view against the file. Within this process, writes through this object
// are followed as they happen; the file object tells of everything else: a
// foreign change (another process or file object wrote since our last hold),
// or a write to this table by another storage object sharing the file
// object. Either way the whole view is read again: the header (counts, heads,
// autoinc counter), the record tab with its delete flags, every built list
// from its chain, and the key cache starts empty, since keys may have
// changed in place. Must run under the lock.
bool TZvTableIO::SyncView() {
  TZvDBFileIO& io = FileIO();
  if (FViewForeign == io.ForeignChanges() && FViewWrites == io.TableWrites(FTableIndex)) return false;
  ReloadView();
  return true;
}

void TZvTableIO::ReloadView() {
  TZvDBFileIO& io = FileIO();
  std::vector<std::uint8_t> h(kTableHeaderSize);
  io.ReadTableHeader(FTableIndex, h.data());
  if (GetI32(h.data() + kThRecordCount) < RecordCount())
    io.Damaged(Format("table '%s' lost records", FTableName.c_str()));
  // The definitions never change: a header that says otherwise is not this table's.
  if (std::memcmp(h.data() + kThFieldCount, FHeader.data() + kThFieldCount,
                  kThIndexEntries - kThFieldCount) != 0)
    io.Damaged(Format("the definitions of table '%s' changed", FTableName.c_str()));
  FHeader.swap(h);
  io.ReadRecordTab(FHeader.data(), FRecordTab, FRecTabBlockOffsets);
  for (KeyColumn& c : FKeyCache)
    if (c.Width) c.Known.assign(static_cast<std::size_t>(RecordCount()), 0);
  for (std::size_t L = 0; L < FRecordLists.size(); ++L)
    if (FRecordLists[L]) FillList(static_cast<int>(L), *FRecordLists[L]);
  StampView();
  PlainValid();
  ++FViewGeneration;
  ++FChangeCount;
}

bool TZvTableIO::RefreshView() {
  TZvDBFileIO& io = FileIO();
  FileLock lock(io);
  return SyncView();
}

int TZvTableIO::PhysicalPosOfRecIndex(std::int32_t RecIndex) const {
  if (FRecordLists.empty() || !FRecordLists[0]) return -1;
  const TRecordList& l0 = *FRecordLists[0];
  auto it = std::lower_bound(l0.begin(), l0.end(), RecIndex,
                             [](const TRecordEntry& e, std::int32_t v) { return e.RecIndex < v; });
  return it != l0.end() && it->RecIndex == RecIndex ? static_cast<int>(it - l0.begin()) : -1;
}

int TZvTableIO::TargetPosition(int PhysicalPos) {
  CheckPosition(PhysicalPos);
  const std::int32_t r = (*FRecordLists[0])[static_cast<std::size_t>(PhysicalPos)].RecIndex;
  if (!SyncView()) return PhysicalPos;
  const int now = PhysicalPosOfRecIndex(r);
  if (now < 0) DatabaseError("Record not found");
  return now;
}

void TZvTableIO::CheckPosition(int PhysicalPos) const {
  const TRecordList* l = FRecordLists.empty() ? nullptr : FRecordLists[0].get();
  if (!l || PhysicalPos < 0 || PhysicalPos >= static_cast<int>(l->size()))
    DatabaseError(Format("Record position %d outside the table '%s'", PhysicalPos, FTableName.c_str()));
}

// ---------------------------------------------------------------------------
// Flags

bool TZvTableIO::IsFieldEncrypted(int i) const {
  return FileIO().EncryptEnabled() && FFieldDefs.Items(i).DataProcessMode == 0;
}

bool TZvTableIO::IsFieldCompressed(int i) const {
  const TZvFieldDef& f = FFieldDefs.Items(i);
  return FileIO().CompressEnabled() && IsBlobType(f.FieldType) && f.DataProcessMode == 0;
}

void TZvTableIO::ReadKeyField(TMemoryStream* Dest, int RecIndex, int i) {
  const bool blob = IsBlobType(FFieldDefs.Items(i).FieldType);
  FileIO().ReadFieldValue(Dest, RecTabItemOffset(RecIndex), IsFieldCompressed(i), IsFieldEncrypted(i), blob,
                          blob ? kBlobDescriptorSize : FieldByteSize(i),
                          FFieldOffsets[static_cast<std::size_t>(i)]);
}

const std::uint8_t* TZvTableIO::KeyValueToCache(std::int32_t k, int f, int& Size, TMemoryStream& Scratch) {
  KeyColumn& c = FKeyCache[static_cast<std::size_t>(f)];
  if (c.Width > 0) {
    // A record this object has decoded holds the value already.
    if (const std::uint8_t* rec = DecodedField(k, f)) {
      RememberKey(k, f, rec);
      Size = c.Width;
      return c.Bytes.data() + static_cast<std::size_t>(k) * static_cast<std::size_t>(c.Width);
    }
  }
  ReadKeyField(&Scratch, k, f);
  if (c.Width > 0 && Scratch.Size() == c.Width) {
    RememberKey(k, f, Scratch.Memory());
    Size = c.Width;
    return c.Bytes.data() + static_cast<std::size_t>(k) * static_cast<std::size_t>(c.Width);
  }
  Size = static_cast<int>(Scratch.Size());
  return Scratch.Memory();
}

void TZvTableIO::RememberKey(std::int32_t k, int f, const void* Value) {
  KeyColumn& c = FKeyCache[static_cast<std::size_t>(f)];
  if (c.Width == 0 || k < 0) return;
  const auto need = static_cast<std::size_t>(k) + 1;
  if (c.Known.size() < need) c.Known.resize(std::max(need, static_cast<std::size_t>(RecordCount())), 0);
  if (c.Bytes.size() < c.Known.size() * static_cast<std::size_t>(c.Width)) {
    std::size_t want = c.Bytes.size() ? c.Bytes.size() : 1024;
    while (want < c.Known.size() * static_cast<std::size_t>(c.Width)) want *= 2;
    c.Bytes.resize(want, 0);
  }
  std::memcpy(c.Bytes.data() + static_cast<std::size_t>(k) * static_cast<std::size_t>(c.Width), Value,
              static_cast<std::size_t>(c.Width));
  c.Known[static_cast<std::size_t>(k)] = 1;
}

// ---------------------------------------------------------------------------
// Blobs

// Writes the encoded form of Plain at At, then checks it by reading it back
// when the database asks for that; Stored receives the stored size.
void TZvTableIO::WriteBlob(TFieldBuffers& Buffers, int i, TMemoryStream& Plain, std::int64_t At,
                           std::int32_t& Stored) {
  TZvDBFileIO& io = FileIO();
  const bool enc = IsFieldEncrypted(i), comp = IsFieldCompressed(i);
  TMemoryStream work;
  io.EncodeBlob(&Plain, &work, enc, comp);
  Stored = static_cast<std::int32_t>(work.Size());
  if (!io.CrcCheckEnabled()) {
    io.WriteBuffer(At, work.Memory(), Stored);
  } else {
    const std::uint32_t c0 = Crc32(Plain.Memory(), Plain.Size());
    bool ok = false;
    for (int attempt = 0; attempt < kReadBackAttempts && !ok; ++attempt) {
      if (attempt > 0) {
        io.EncodeBlob(&Plain, &work, enc, comp);
        Stored = static_cast<std::int32_t>(work.Size());
      }
      io.WriteBuffer(At, work.Memory(), Stored);
      TMemoryStream back, decoded;
      back.SetSize(Stored);
      io.ReadBuffer(At, back.Memory(), Stored);
      try {
        io.DecodeBlob(&back, &decoded, enc, comp);
      } catch (const Exception&) {
        // What was decoded so far is compared; a mismatch repeats the write.
      }
      ok = Crc32(decoded.Memory(), decoded.Size()) == c0;
    }
    if (!ok)
      DatabaseError(Format("Blob of field '%s' in table '%s' does not read back as written",
                           FFieldDefs.Items(i).Name.c_str(), FTableName.c_str()));
  }
  (void)Buffers;
  const std::int32_t filler = kBlobAreaStep - Stored % kBlobAreaStep;
  static const std::uint8_t zeros[kBlobAreaStep] = {};
  io.WriteBuffer(At + Stored, zeros, filler);
}

namespace {

// The caller's blob value as a memory stream with its bytes loaded; an
// absent stream is the empty value.
TMemoryStream& PlainBlob(TFieldBufferItem& item, TMemoryStream& empty) {
  auto* s = item.Active ? static_cast<TMemoryStream*>(item.Buffer) : nullptr;
  if (!s) return empty;
  s->Seek(0, TSeekOrigin::soBeginning);  // a lazy blob stream loads here
  return *s;
}

}  // namespace

// ---------------------------------------------------------------------------
// Append, modify, delete, read

// After an append: the new record's decoded form is what the caller gave,
// when every value filled its field (a shorter one was enciphered short).
void TZvTableIO::KeepPlain(TFieldBuffers& Buffers, std::int32_t k, const std::uint8_t* Stored) {
  if (!PlainValid()) return;
  std::uint8_t* slot = PlainSlot(k, true);
  if (!slot) return;
  std::memset(slot, 0, static_cast<std::size_t>(FRecordSize));
  for (int i = 0; i < FFieldDefs.Count(); ++i) {
    TFieldBufferItem& item = Buffers.Items(i);
    const int off = FFieldOffsets[static_cast<std::size_t>(i)], size = FieldByteSize(i);
    if (IsBlobType(FFieldDefs.Items(i).FieldType)) {
      std::memcpy(slot + off, Stored + off, static_cast<std::size_t>(size));
    } else if (item.Active && item.Buffer) {
      if (item.DataSize < size && IsFieldEncrypted(i)) return;
      std::memcpy(slot + off, item.Buffer, static_cast<std::size_t>(std::min(size, item.DataSize)));
    }
  }
  FPlainKnown[static_cast<std::size_t>(k)] = kPlainFull;
}

void TZvTableIO::AppendRecord(TFieldBuffers& Buffers, bool FlushAfter, const TIndexInsertEvent& OnIndexInsert,
                              TObject* Table) {
  TZvDBFileIO& io = FileIO();
  FileLock lock(io);
  SyncView();
  BuildAllLists();
  const int fieldCount = FFieldDefs.Count();
  if (Buffers.Count() < fieldCount) DatabaseError(SGeneralError);
  CheckUniqueForAppend(Buffers);
  // From here on the file changes; a failure half-way leaves a view that
  // the next operation reads again.
  const std::uint64_t stamp = NoteWrite();

  std::uint8_t* h = FHeader.data();
  if (FAutoIncFieldIndex >= 0) {
    TFieldBufferItem& item = Buffers.Items(FAutoIncFieldIndex);
    std::int32_t v = 0;
    if (item.Active && item.Buffer) std::memcpy(&v, item.Buffer, 4);
    std::int32_t counter = GetI32(h + kThAutoIncCounter);
    if (v == 0) {
      v = ++counter;
      if (item.Active && item.Buffer) std::memcpy(item.Buffer, &v, 4);
    } else if (v > counter) {
      counter = v;
    }
    PutI32(h + kThAutoIncCounter, counter);
  }

  const std::int32_t n = RecordCount();
  const std::int64_t E = io.FileSize();
  std::int32_t dataOffset;
  if (n % kItemsPerBlock != 0) {
    dataOffset = static_cast<std::int32_t>(E);
    std::uint8_t item[kRecTabItemSize] = {};
    PutI32(item, dataOffset);
    io.WriteBuffer(RecTabItemOffset(n), item, kRecTabItemSize);
  } else {
    std::vector<std::uint8_t> block(kRecTabBlockSize, 0);
    dataOffset = static_cast<std::int32_t>(E + kRecTabBlockSize);
    PutI32(block.data() + 4, dataOffset);
    if (n == 0) {
      PutI32(h + kThRecTabOffset, static_cast<std::int32_t>(E));
    } else {
      std::uint8_t next[4];
      PutI32(next, static_cast<std::int32_t>(E));
      io.WriteBuffer(FRecTabBlockOffsets.back(), next, 4);
    }
    FRecTabBlockOffsets.push_back(static_cast<std::int32_t>(E));
    io.WriteBuffer(E, block.data(), kRecTabBlockSize);
  }
  FRecordTab.push_back({dataOffset, 0});
  PutI32(h + kThRecordCount, n + 1);
  io.WriteBuffer(HeaderOffset() + kThRecTabOffset, h + kThRecTabOffset, FAutoIncFieldIndex >= 0 ? 12 : 8);

  // Texts: nothing after the terminating NUL, and a NUL there is one.
  for (int i = 0; i < fieldCount; ++i) {
    TFieldBufferItem& item = Buffers.Items(i);
    if (!item.Active || !item.Buffer || !IsTextType(item.FieldType) || item.DataSize <= 0) continue;
    auto* c = static_cast<char*>(item.Buffer);
    const std::size_t len = strnlen(c, static_cast<std::size_t>(item.DataSize));
    if (len == static_cast<std::size_t>(item.DataSize))
      c[item.DataSize - 1] = 0;
    else
      std::memset(c + len, 0, static_cast<std::size_t>(item.DataSize) - len);
  }

  std::vector<std::uint8_t> rec(static_cast<std::size_t>(FRecordSize), 0);
  io.WriteBuffer(dataOffset, rec.data(), FRecordSize);  // reserves the record's place
  std::int64_t P = static_cast<std::int64_t>(dataOffset) + FRecordSize;
  TMemoryStream empty;
  for (int i = 0; i < fieldCount; ++i) {
    TFieldBufferItem& item = Buffers.Items(i);
    std::uint8_t* slot = rec.data() + FFieldOffsets[static_cast<std::size_t>(i)];
    if (IsBlobType(FFieldDefs.Items(i).FieldType)) {
      std::int32_t stored = 0;
      WriteBlob(Buffers, i, PlainBlob(item, empty), P, stored);
      PutI32(slot + kBdDataOffset, static_cast<std::int32_t>(P));
      PutI32(slot + kBdDataSize, stored);
      PutI32(slot + kBdAreaSize, BlobAreaFor(stored));
      P += BlobAreaFor(stored);
    } else if (item.Active && item.Buffer) {
      io.EncodeField(item.Buffer, slot, IsFieldEncrypted(i), std::min(item.DataSize, FieldByteSize(i)));
    } else if (IsFieldEncrypted(i)) {
      io.EncodeField(slot, slot, true, FieldByteSize(i));  // the zero value, enciphered like any other
    }
  }
  io.WriteBuffer(dataOffset, rec.data(), FRecordSize);
  KeepPlain(Buffers, n, rec.data());

  for (int i = 0; i < fieldCount; ++i) {
    if (FKeyCache[static_cast<std::size_t>(i)].Width == 0) continue;
    TFieldBufferItem& item = Buffers.Items(i);
    std::vector<std::uint8_t> v(static_cast<std::size_t>(FieldByteSize(i)), 0);
    if (item.Active && item.Buffer)
      std::memcpy(v.data(), item.Buffer,
                  std::min<std::size_t>(v.size(), static_cast<std::size_t>(item.DataSize)));
    RememberKey(n, i, v.data());
  }

  FRecordLists[0]->push_back({dataOffset, n});
  IndexAppend(Buffers, dataOffset, n, OnIndexInsert, Table);
  FViewWrites = stamp;
  if (static_cast<std::size_t>(n) < FPlainKnown.size() &&
      FPlainKnown[static_cast<std::size_t>(n)] == kPlainFull)
    OfferAhead(n);
  if (FlushAfter) io.Flush();
}

void TZvTableIO::ModifyRecord(TFieldBuffers& Buffers, int PhysicalPos, const TIndexMoveEvent& OnIndexMove,
                              TObject* Table, bool FlushAfter) {
  TZvDBFileIO& io = FileIO();
  FileLock lock(io);
  PhysicalPos = TargetPosition(PhysicalPos);
  BuildAllLists();
  const int fieldCount = FFieldDefs.Count();
  if (Buffers.Count() < fieldCount) DatabaseError(SGeneralError);
  const TRecordEntry entry = (*FRecordLists[0])[static_cast<std::size_t>(PhysicalPos)];

  // Key fields the caller does not carry keep their stored values, and so
  // does an autoinc field given as 0; the index searches below need those
  // values in the buffers. The caller's items get their own back at the end.
  std::vector<std::vector<std::uint8_t>> kept;
  struct Restore {
    TFieldBuffers& Buffers;
    std::vector<std::pair<int, std::pair<void*, int>>> Saved;
    ~Restore() {
      for (const auto& [i, was] : Saved) {
        Buffers.Items(i).Buffer = was.first;
        Buffers.Items(i).DataSize = was.second;
      }
    }
  } restore{Buffers, {}};
  TMemoryStream scratch;
  for (int i = 0; i < fieldCount; ++i) {
    TFieldBufferItem& item = Buffers.Items(i);
    const bool storedAutoInc = item.Active && i == FAutoIncFieldIndex &&
                               (!item.Buffer || GetI32(static_cast<const std::uint8_t*>(item.Buffer)) == 0);
    if ((item.Active && !storedAutoInc) || FKeyCache[static_cast<std::size_t>(i)].Width == 0) continue;
    int size = 0;
    const std::uint8_t* v = KeyValue(entry.RecIndex, i, size, scratch);
    kept.resize(static_cast<std::size_t>(fieldCount));
    kept[static_cast<std::size_t>(i)].assign(v, v + size);
    restore.Saved.push_back({i, {item.Buffer, item.DataSize}});
    item.Buffer = kept[static_cast<std::size_t>(i)].data();
    item.DataSize = size;
  }
  CheckUniqueForModify(Buffers, PhysicalPos);
  // The old key must be known before the record is rewritten (see below).
  for (int i = 0; i < fieldCount; ++i) {
    if (FKeyCache[static_cast<std::size_t>(i)].Width == 0) continue;
    int size = 0;
    KeyValue(entry.RecIndex, i, size, scratch);
  }

  std::vector<std::uint8_t>& rec = FWorkRecord;
  rec.resize(static_cast<std::size_t>(FRecordSize));
  if (const std::uint8_t* copy = StoredFromCopy(entry.RecIndex))
    std::memcpy(rec.data(), copy, rec.size());
  else
    io.ReadBuffer(entry.DataOffset, rec.data(), FRecordSize);
  const std::uint64_t stamp = NoteWrite();
  std::uint8_t* h = FHeader.data();
  TMemoryStream empty;
  for (int i = 0; i < fieldCount; ++i) {
    TFieldBufferItem& item = Buffers.Items(i);
    if (!item.Active) continue;
    std::uint8_t* slot = rec.data() + FFieldOffsets[static_cast<std::size_t>(i)];
    const std::uint8_t type = FFieldDefs.Items(i).FieldType;
    if (IsBlobType(type)) {
      // A value read with this record and neither loaded nor written since
      // is what is stored: its bytes stay where they are.
      const auto* lazy = dynamic_cast<const TOptimBlobStream*>(static_cast<TMemoryStream*>(item.Buffer));
      if (lazy && !lazy->Loaded &&
          lazy->DescriptorOffset ==
              static_cast<std::int64_t>(entry.DataOffset) + FFieldOffsets[static_cast<std::size_t>(i)])
        continue;
      TMemoryStream& plain = PlainBlob(item, empty);
      const std::int32_t D = GetI32(slot + kBdDataOffset), area = GetI32(slot + kBdAreaSize);
      const std::int64_t E = io.FileSize();
      // Where the new value goes. It stays in its area while it leaves room
      // for its filler there, grows in place when the area ends the file,
      // and moves to the end of the file otherwise.
      TMemoryStream probe;
      io.EncodeBlob(&plain, &probe, IsFieldEncrypted(i), IsFieldCompressed(i));
      const auto S = static_cast<std::int32_t>(probe.Size());
      const bool areaValid = D >= kDataAreaOffset && area >= 0 && static_cast<std::int64_t>(D) + area <= E;
      std::int64_t at;
      std::int32_t newArea;
      if (areaValid && BlobAreaFor(S) <= area) {
        at = D, newArea = area;
      } else if (areaValid && static_cast<std::int64_t>(D) + area == E) {
        at = D, newArea = BlobAreaFor(S);
      } else {
        at = E, newArea = BlobAreaFor(S);
      }
      std::int32_t stored = 0;
      WriteBlob(Buffers, i, plain, at, stored);
      PutI32(slot + kBdDataOffset, static_cast<std::int32_t>(at));
      PutI32(slot + kBdDataSize, stored);
      PutI32(slot + kBdAreaSize, std::max(newArea, BlobAreaFor(stored)));
    } else if (type == ftAutoInc) {
      std::int32_t v = 0;
      if (item.Buffer) std::memcpy(&v, item.Buffer, 4);
      if (v == 0) continue;
      io.EncodeField(&v, slot, IsFieldEncrypted(i), 4);
      if (v > GetI32(h + kThAutoIncCounter)) {
        PutI32(h + kThAutoIncCounter, v);
        io.WriteBuffer(HeaderOffset() + kThAutoIncCounter, h + kThAutoIncCounter, 4);
      }
    } else if (item.Buffer) {
      io.EncodeField(item.Buffer, slot, IsFieldEncrypted(i), std::min(item.DataSize, FieldByteSize(i)));
    }
  }
  io.WriteBuffer(entry.DataOffset, rec.data(), FRecordSize);
  ForgetPlain(entry.RecIndex);

  // The index lists are searched by the stored keys: the record's old key
  // finds its old places, then the cache learns the new one.
  IndexModify(Buffers, PhysicalPos, OnIndexMove, Table);
  for (int i = 0; i < fieldCount; ++i) {
    TFieldBufferItem& item = Buffers.Items(i);
    if (!item.Active || !item.Buffer || FKeyCache[static_cast<std::size_t>(i)].Width == 0) continue;
    if (FFieldDefs.Items(i).FieldType == ftAutoInc && GetI32(static_cast<std::uint8_t*>(item.Buffer)) == 0)
      continue;
    std::vector<std::uint8_t>& v = FWorkKey;
    v.assign(static_cast<std::size_t>(FieldByteSize(i)), 0);
    std::memcpy(v.data(), item.Buffer,
                std::min<std::size_t>(v.size(), static_cast<std::size_t>(item.DataSize)));
    RememberKey(entry.RecIndex, i, v.data());
  }
  FViewWrites = stamp;
  KeepWritten(entry.RecIndex, rec.data());
  if (FlushAfter) io.Flush();
}

void TZvTableIO::DeleteRecord(int PhysicalPos, bool FlushAfter, const TDeleteHints& Hints) {
  TZvDBFileIO& io = FileIO();
  FileLock lock(io);
  PhysicalPos = TargetPosition(PhysicalPos);
  BuildAllLists();
  const TRecordEntry entry = (*FRecordLists[0])[static_cast<std::size_t>(PhysicalPos)];
  const std::uint64_t stamp = NoteWrite();
  io.MarkRecordDeleted(RecTabItemOffset(entry.RecIndex));
  FRecordTab[static_cast<std::size_t>(entry.RecIndex)].DeleteFlag = 1;
  // The index lists find the record by its key, which its decoded copy
  // still gives.
  IndexDelete(PhysicalPos, Hints.IndexNo, Hints.IndexPos);
  ForgetPlain(entry.RecIndex);
  FRecordLists[0]->erase(FRecordLists[0]->begin() + PhysicalPos);
  FViewWrites = stamp;
  if (Hints.Next >= 0 && Hints.Next != entry.RecIndex && PlainCurrent()) OfferAhead(Hints.Next);
  if (FlushAfter) io.Flush();
}

// ---------------------------------------------------------------------------
// Decoded records and reading ahead

// The decoded copy of every record read or written through this object, by
// record index, while it fits the budget. It is as current as the view: a
// foreign change or a write to the table through another storage object
// empties it, a change through this object forgets the record changed.
bool TZvTableIO::PlainCurrent() const {
  const TZvDBFileIO& io = FileIO();
  return FPlainForeign == io.ForeignChanges() && FPlainWrites == io.TableWrites(FTableIndex);
}

bool TZvTableIO::PlainValid() {
  if (PlainCurrent()) return true;
  TZvDBFileIO& io = FileIO();
  std::fill(FPlainKnown.begin(), FPlainKnown.end(), 0);
  FPlainForeign = io.ForeignChanges();
  FPlainWrites = io.TableWrites(FTableIndex);
  FAhead.clear();
  return false;
}

std::uint8_t* TZvTableIO::PlainSlot(std::int32_t k, bool Create) {
  if (k < 0 || FRecordSize <= 0) return nullptr;
  const auto need = (static_cast<std::size_t>(k) + 1) * static_cast<std::size_t>(FRecordSize);
  if (need > kPlainCacheBytes) return nullptr;
  if (FPlainKnown.size() <= static_cast<std::size_t>(k)) {
    if (!Create) return nullptr;
    // Room for every record of the table at once (a scan reads them all),
    // then doubling as appends add more.
    std::size_t want = std::max<std::size_t>({FPlainKnown.size() * 2, 1024, FRecordTab.size()});
    want = std::max(want, static_cast<std::size_t>(k) + 1);
    want = std::min(want, kPlainCacheBytes / static_cast<std::size_t>(FRecordSize));
    FPlainKnown.resize(want, kPlainNone);
    FPlainFields.resize(want, 0);
    FPlain.resize(want * static_cast<std::size_t>(FRecordSize));
  }
  return FPlain.data() + static_cast<std::size_t>(k) * static_cast<std::size_t>(FRecordSize);
}

// Before the first write of an operation: the lists are about to change, and
// the decoded copy, when it was current, stays so through this write.
std::uint64_t TZvTableIO::NoteWrite() {
  TZvDBFileIO& io = FileIO();
  const bool plainCurrent = PlainCurrent();
  const std::uint64_t stamp = io.NoteTableWrite(FTableIndex);
  if (plainCurrent) FPlainWrites = stamp;
  ++FChangeCount;
  return stamp;
}

// A record just written under the lock is what a read under that lock would
// find: the reader that follows a write (the cursor's, after Post) takes it
// as read ahead, unless anything of this process touched the table between.
void TZvTableIO::OfferAhead(std::int32_t k) {
  FAhead.assign(1, k);
  FAheadNext = 0;
  FAheadChange = FChangeCount;
}

// After a change: the record as now stored, deciphered into the copy when
// the copy is current, and offered to the next read.
void TZvTableIO::KeepWritten(std::int32_t k, const std::uint8_t* Stored) {
  ForgetPlain(k);
  if (!PlainCurrent()) return;
  std::uint8_t* slot = PlainSlot(k, true);
  if (!slot) return;
  std::memcpy(slot, Stored, static_cast<std::size_t>(FRecordSize));
  QueueFields(k, slot, FCipherFields);
  try {
    DecipherPending();
  } catch (const Exception&) {
    return;  // the change is made; the next read decodes the record itself
  }
  FPlainFields[static_cast<std::size_t>(k)] = FCipherFields;
  FPlainKnown[static_cast<std::size_t>(k)] = kPlainFull;
  OfferAhead(k);
}

const std::uint8_t* TZvTableIO::DecodedField(std::int32_t k, int f) {
  if (k < 0 || static_cast<std::size_t>(k) >= FPlainKnown.size() || FRecordSize <= 0) return nullptr;
  const std::uint8_t state = FPlainKnown[static_cast<std::size_t>(k)];
  if (state == kPlainNone) return nullptr;
  if (state == kPlainSome && FCipherFields != ~std::uint64_t{0} && ((FCipherFields >> f) & 1) &&
      !((FPlainFields[static_cast<std::size_t>(k)] >> f) & 1))
    return nullptr;
  if (!PlainCurrent()) return nullptr;
  return FPlain.data() + static_cast<std::size_t>(k) * static_cast<std::size_t>(FRecordSize) +
         FFieldOffsets[static_cast<std::size_t>(f)];
}

const std::uint8_t* TZvTableIO::StoredFromCopy(std::int32_t k) {
  if (FCipherFields != 0 || k < 0 || static_cast<std::size_t>(k) >= FPlainKnown.size() || FRecordSize <= 0 ||
      FPlainKnown[static_cast<std::size_t>(k)] == kPlainNone || !PlainCurrent())
    return nullptr;
  return FPlain.data() + static_cast<std::size_t>(k) * static_cast<std::size_t>(FRecordSize);
}

void TZvTableIO::ForgetPlain(std::int32_t k) {
  if (k >= 0 && static_cast<std::size_t>(k) < FPlainKnown.size())
    FPlainKnown[static_cast<std::size_t>(k)] = 0;
  FAhead.clear();
}

std::uint64_t TZvTableIO::NeededFields(TFieldBuffers& Buffers) const {
  if (FCipherFields == 0 || FCipherFields == ~std::uint64_t{0}) return FCipherFields;
  std::uint64_t need = 0;
  const int n = std::min(Buffers.Count(), FFieldDefs.Count());
  for (int i = 0; i < n; ++i)
    if (Buffers.Items(i).Active) need |= std::uint64_t{1} << i;
  return need & FCipherFields;
}

// Each field of Fields (every enciphered one in a table of more than 64
// fields) is one value: the unit it was enciphered as.
void TZvTableIO::QueueFields(std::int32_t k, std::uint8_t* Rec, std::uint64_t Fields) {
  const bool wide = FCipherFields == ~std::uint64_t{0};
  for (int i = 0; i < FFieldDefs.Count(); ++i) {
    const bool wanted =
        wide ? !FFieldBlobs[static_cast<std::size_t>(i)] && IsFieldEncrypted(i) : ((Fields >> i) & 1) != 0;
    if (!wanted) continue;
    FPending.push_back(
        {k, k < 0 ? Rec : nullptr, FFieldOffsets[static_cast<std::size_t>(i)], FieldByteSize(i)});
  }
}

// Reads the records queued for reading into the copy, in the order they lie
// in the file. On an error they are forgotten, as DecipherPending's are.
void TZvTableIO::ReadPending() {
  if (FPendingReads.empty()) return;
  std::sort(FPendingReads.begin(), FPendingReads.end(),
            [](const auto& a, const auto& b) { return a.second < b.second; });
  FPieces.clear();
  for (const auto& [k, offset] : FPendingReads)
    FPieces.push_back({offset,
                       FPlain.data() + static_cast<std::size_t>(k) * static_cast<std::size_t>(FRecordSize),
                       FRecordSize});
  try {
    FileIO().ReadPieces(FPieces.data(), FPieces.size());
  } catch (...) {
    for (const auto& read : FPendingReads) FPlainKnown[static_cast<std::size_t>(read.first)] = kPlainNone;
    FPendingReads.clear();
    FPending.clear();
    FAhead.clear();
    throw;
  }
  FPendingReads.clear();
}

// Deciphers what was queued in one run. The copy may have grown since the
// values were queued, so their places are found now. On an error the
// records concerned are forgotten, so that none stays half deciphered.
void TZvTableIO::DecipherPending() {
  ReadPending();
  if (FPending.empty()) return;
  FSpans.clear();
  for (const PendingValue& v : FPending) {
    std::uint8_t* rec =
        v.Rec < 0 ? v.Scratch
                  : FPlain.data() + static_cast<std::size_t>(v.Rec) * static_cast<std::size_t>(FRecordSize);
    FSpans.push_back({rec + v.Offset, v.Size});
  }
  try {
    FileIO().DecodeFields(FSpans.data(), FSpans.size());
  } catch (...) {
    for (const PendingValue& v : FPending)
      if (v.Rec >= 0) FPlainKnown[static_cast<std::size_t>(v.Rec)] = kPlainNone;
    FPending.clear();
    FAhead.clear();
    throw;
  }
  FPending.clear();
}

const std::uint8_t* TZvTableIO::PlainRecord(const TRecordEntry& E, std::uint64_t Need,
                                            std::vector<std::uint8_t>& Scratch) {
  TZvDBFileIO& io = FileIO();
  std::uint8_t* slot = PlainSlot(E.RecIndex, true);
  if (!slot) {
    // Beyond the copy's budget: read and decipher into the scratch buffer.
    Scratch.resize(static_cast<std::size_t>(FRecordSize));
    io.ReadBuffer(E.DataOffset, Scratch.data(), FRecordSize);
    QueueFields(-1, Scratch.data(), Need);
    DecipherPending();
    return Scratch.data();
  }
  const auto k = static_cast<std::size_t>(E.RecIndex);
  std::uint8_t& known = FPlainKnown[k];
  if (known == kPlainFull) return slot;
  if (known == kPlainNone) {
    FPendingReads.emplace_back(E.RecIndex, E.DataOffset);
    FPlainFields[k] = 0;
    known = kPlainSome;
  }
  const std::uint64_t missing = Need & ~FPlainFields[k];
  if (missing) {
    QueueFields(E.RecIndex, slot, missing);
    FPlainFields[k] |= missing;
  }
  if (FPlainFields[k] == FCipherFields) known = kPlainFull;
  return slot;
}

const std::uint8_t* TZvTableIO::RecordToRead(const TRecordList& List, int Pos, std::uint64_t Need,
                                             TRecordEntry& Entry) {
  TZvDBFileIO& io = FileIO();
  if (Pos < 0 || Pos >= static_cast<int>(List.size()))
    DatabaseError(Format("Record position %d outside the table '%s'", Pos, FTableName.c_str()));
  Entry = List[static_cast<std::size_t>(Pos)];
  const bool sequential = &List == FLastList && Pos == FLastPos + 1;
  FLastList = &List;
  FLastPos = Pos;
  // A scan reads its records several at a time (under one lock, when the
  // file is shared), reading the file once for neighbours and deciphering
  // their fields together; the next ones are delivered from that reading
  // while nothing of this process changed the table meanwhile. A memory
  // medium may have other writers and no lock: it reads record by record.
  const bool disk = io.MediumType() == mtDisk;
  const auto known = [&](std::int32_t k) {
    if (k < 0 || static_cast<std::size_t>(k) >= FPlainKnown.size()) return false;
    const std::uint8_t state = FPlainKnown[static_cast<std::size_t>(k)];
    return state == kPlainFull ||
           (state == kPlainSome && (Need & ~FPlainFields[static_cast<std::size_t>(k)]) == 0);
  };
  const bool ahead = disk && FAheadNext < FAhead.size() && FAhead[FAheadNext] == Entry.RecIndex &&
                     FAheadChange == FChangeCount && io.TableWrites(FTableIndex) == FPlainWrites &&
                     known(Entry.RecIndex);
  if (ahead) {
    ++FAheadNext;
    return FPlain.data() + static_cast<std::size_t>(Entry.RecIndex) * static_cast<std::size_t>(FRecordSize);
  }
  FileLock lock(io, !io.Exclusive(), true);
  PlainValid();
  const std::uint8_t* rec = PlainRecord(Entry, Need, FReadScratch);
  FAhead.clear();
  FAheadNext = 0;
  if (disk && sequential && PlainSlot(Entry.RecIndex, false)) {
    // Records to read from the file are bounded by the read's size;
    // records the copy holds already, current under this lock, cost
    // nothing to hand out and go in a wider window.
    const int window = std::clamp(kReadAheadBytes / std::max(FRecordSize, 1), 1, kReadAheadRecords);
    const int last = std::min(static_cast<int>(List.size()), Pos + 1 + kReadAheadKnown);
    int toRead = 0;
    for (int p = Pos + 1; p < last; ++p) {
      const TRecordEntry& e = List[static_cast<std::size_t>(p)];
      if (!known(e.RecIndex)) {
        if (toRead++ == window || !PlainSlot(e.RecIndex, true)) break;
        PlainRecord(e, Need, FReadScratch);
      }
      FAhead.push_back(e.RecIndex);
    }
    FAheadChange = FChangeCount;
  }
  DecipherPending();
  // The slot of this record may have moved while the copy grew.
  if (const std::uint8_t* slot = PlainSlot(Entry.RecIndex, false)) rec = slot;
  return rec;
}

// The exact class is the usual case and costs no search of the hierarchy.
static TOptimBlobStream& BlobStreamOf(TFieldBufferItem& Item) {
  auto* m = static_cast<TMemoryStream*>(Item.Buffer);
  auto* s = m && typeid(*m) == typeid(TOptimBlobStream)
                ? static_cast<TOptimBlobStream*>(m)
                : dynamic_cast<TOptimBlobStream*>(static_cast<TStream*>(m));
  if (!s) throw EInvalidCast("Invalid class typecast");
  return *s;
}

void TZvTableIO::SetupBlob(TOptimBlobStream& Stream, const TRecordEntry& Entry, int i) {
  if (!Stream.Database) {
    Stream.Database = FDatabase;
    Stream.FileIO = &FileIO();
  }
  Stream.Setup(static_cast<std::int64_t>(Entry.DataOffset) + FFieldOffsets[static_cast<std::size_t>(i)],
               IsFieldEncrypted(i), IsFieldCompressed(i));
}

// What a read into Buffers carries: OnBlob (stream, field) for each blob
// item, OnCopy (destination, offset in the record, byte count) for each
// other one. A read does it at once; a compiled read keeps it for later.
template <typename TOnBlob, typename TOnCopy>
void TZvTableIO::ForEachCarried(TFieldBuffers& Buffers, TOnBlob OnBlob, TOnCopy OnCopy) const {
  const int n = std::min(Buffers.Count(), FFieldDefs.Count());
  for (int i = 0; i < n; ++i) {
    TFieldBufferItem& item = Buffers.Items(i);
    const auto f = static_cast<std::size_t>(i);
    if (!item.Active) continue;
    if (FFieldBlobs[f])
      OnBlob(BlobStreamOf(item), i);
    else if (item.Buffer && item.DataSize > 0)
      OnCopy(static_cast<std::uint8_t*>(item.Buffer), FFieldOffsets[f],
             std::min(item.DataSize, FFieldSizes[f]));
  }
}

void TZvTableIO::ReadRecord(TFieldBuffers& Buffers, const TRecordList& List, int Pos) {
  TRecordEntry entry;
  const std::uint8_t* rec = RecordToRead(List, Pos, NeededFields(Buffers), entry);
  ForEachCarried(
      Buffers, [&](TOptimBlobStream& Stream, int i) { SetupBlob(Stream, entry, i); },
      [&](std::uint8_t* To, std::int32_t From, std::int32_t Size) {
        std::memcpy(To, rec + From, static_cast<std::size_t>(Size));
      });
}

void TZvTableIO::Compile(TFieldBuffers& Buffers, TReadPlan& Plan) const {
  Plan.Table = this;
  Plan.Copies.clear();
  Plan.Blobs.clear();
  Plan.Need = NeededFields(Buffers);
  ForEachCarried(
      Buffers,
      [&](TOptimBlobStream& Stream, int i) {
        Plan.Blobs.push_back({&Stream, i});
      },
      [&](std::uint8_t* To, std::int32_t From, std::int32_t Size) {
        // Neighbours both in the record and in the buffers are one copy.
        if (!Plan.Copies.empty()) {
          TReadPlan::TCopy& last = Plan.Copies.back();
          if (last.To + last.Size == To && last.From + last.Size == From) {
            last.Size += Size;
            return;
          }
        }
        Plan.Copies.push_back({To, From, Size});
      });
}

void TZvTableIO::ReadRecord(const TReadPlan& Plan, const TRecordList& List, int Pos) {
  if (Plan.Table != this) DatabaseError(SGeneralError);  // compiled for another table's layout
  TRecordEntry entry;
  const std::uint8_t* rec = RecordToRead(List, Pos, Plan.Need, entry);
  for (const TReadPlan::TCopy& c : Plan.Copies)
    std::memcpy(c.To, rec + c.From, static_cast<std::size_t>(c.Size));
  for (const TReadPlan::TBlob& b : Plan.Blobs) SetupBlob(*b.Stream, entry, b.Field);
}

}  // namespace velmorak
