// ZvDBTableIO: the storage side of one table. It loads the table's field and
// index definitions and its record tab, keeps the live records as ordered
// lists of (DataOffset, RecIndex) entries — list 0 in record-index order,
// list i + 1 in the order of index i — and appends, changes, deletes and
// reads records in the file format (ZvDBFormat.h). Index ordering, searches,
// chain maintenance and uniqueness are in ZvDBIndex.cpp.
//
// Field values travel in a TFieldBuffers list, one item per stored field in
// field order; blob values in memory streams (TOptimBlobStream loads its
// bytes from the file only when first read).
//
// Life: created per table name by its database; Open loads (first opener),
// Close unloads (last closer). The loaded state is this object's view of the
// table: it follows its own changes, and before every change it is read again
// from the file when another writer (another process, another database object
// on the file, or another storage object of this table on the same file
// object) changed the file since it was read, so a write never works from a
// stale header, record tab or chain (see SyncView in the .cpp).
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "database/ZvDBFileIO.h"
#include "database/ZvDBFormat.h"
#include "database/ZvDBRecordList.h"
#include "platform/classes/Classes.h"
#include "platform/os/Memory.h"

namespace velmorak {

struct TZvFieldDef {
  std::string Name;
  std::uint8_t FieldType = 0;
  std::int32_t FieldSize = 0;
  std::uint8_t DataProcessMode = 0;
};

struct TZvIndexDef {
  std::string Name;
  TZvIndexOptions Options = 0;
  TIntegerAry FieldNumbers;
  bool Has(TZvIndexOption o) const { return (Options & IndexOptionBit(o)) != 0; }
};

// A collection of definitions found by name, case-insensitively.
template <typename Def>
class TZvDefCollection {
 public:
  int Count() const { return static_cast<int>(FItems.size()); }
  const Def& Items(int i) const { return FItems.at(static_cast<std::size_t>(i)); }
  Def& Items(int i) { return FItems.at(static_cast<std::size_t>(i)); }
  void Add(Def d) { FItems.push_back(std::move(d)); }
  void Clear() { FItems.clear(); }
  int IndexOfName(const std::string& Name) const;

 private:
  std::vector<Def> FItems;
};
using TZvFieldDefs = TZvDefCollection<TZvFieldDef>;
using TZvIndexDefs = TZvDefCollection<TZvIndexDef>;

class TZvTableIO;

// A record's blob as a memory stream that reads its bytes from the file the
// first time it is read or positioned. Database reaches the file object.
class TOptimBlobStream : public TMemoryStream {
 public:
  explicit TOptimBlobStream(TObject* ADataset = nullptr, TZvCustomDatabase* ADatabase = nullptr)
      : Dataset(ADataset), Database(ADatabase) {}
  const char* ClassName() const override { return "TOptimBlobStream"; }

  // DescriptorOffset 0: nothing to load.
  void Setup(std::int64_t ADescriptorOffset, bool AEncrypt, bool ACompress);
  std::int64_t Read(void* Buffer, std::int64_t Count) override;
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
  std::int64_t Write(const void* Buffer, std::int64_t Count) override;
  void SetSize(std::int64_t NewSize) override;
  // Loads if needed; the whole content.
  const std::uint8_t* Data();

  TObject* Dataset;
  TZvCustomDatabase* Database;
  // When the stream belongs to no database (storage used on its own).
  TZvDBFileIO* FileIO = nullptr;
  std::int64_t DescriptorOffset = 0;
  bool Encrypt = false;
  bool Compress = false;
  bool Loaded = false;

 private:
  void LoadIfNeeded();
};

struct TFieldBufferItem {
  void* Buffer = nullptr;  // the value; for blob types the TMemoryStream
  std::uint8_t FieldType = 0;
  int DataSize = 0;
  bool Active = true;
};

// An owning list of value carriers, addressed by field position.
class TFieldBuffers {
 public:
  // For blob types Data is the address of a TMemoryStream pointer and the
  // item's Buffer becomes that stream; otherwise Buffer = Data.
  TFieldBufferItem& Add(void* Data, std::uint8_t FieldType, int DataSize);
  // A blob value given as its stream.
  TFieldBufferItem& AddStream(TMemoryStream* Stream, std::uint8_t FieldType);
  // A position the caller has no field for: kept as stored on change.
  TFieldBufferItem& AddInactive(std::uint8_t FieldType);
  void Clear() { FItems.clear(); }
  int Count() const { return static_cast<int>(FItems.size()); }
  TFieldBufferItem& Items(int i) { return *FItems.at(static_cast<std::size_t>(i)); }

  // The value's bytes: the stream's memory for blobs, else Buffer. Every
  // key comparison asks, so the usual case is answered inline.
  static const void* ValuePointer(TFieldBufferItem& Item) {
    return zvfmt::IsBlobType(Item.FieldType) ? BlobPointer(Item) : Item.Buffer;
  }
  // Length of the value at ValuePointer.
  static int ValueSize(TFieldBufferItem& Item) {
    return zvfmt::IsBlobType(Item.FieldType) ? BlobSize(Item) : (Item.Buffer ? Item.DataSize : 0);
  }
  // The value as text for messages; empty on any conversion problem.
  static std::string ValueAsText(TFieldBufferItem& Item);

 private:
  static const void* BlobPointer(TFieldBufferItem& Item);
  static int BlobSize(TFieldBufferItem& Item);
  std::vector<std::unique_ptr<TFieldBufferItem>> FItems;
};

// What a cursor deleting its current record may tell storage: the record
// index it reads next, whose decoded copy, current under the delete's lock,
// is then handed to that read; and the deleted record's place in the index
// it walks, which spares a search of that index's list (it is checked first).
struct TDeleteHints {
  std::int32_t Next = -1;
  int IndexNo = -1;
  int IndexPos = -1;
};

// A buffer list compiled against one table's record layout, for a reader
// that reads many records into the same place (a cursor's record buffers):
// fields adjacent both in the record and in the buffers are copied as one
// run, blob streams are resolved once, and the enciphered fields the reads
// need are known. It holds addresses of the list's buffers: it is compiled
// again whenever they change.
class TZvTableIO;
struct TReadPlan {
  struct TCopy {
    std::uint8_t* To;
    std::int32_t From;
    std::int32_t Size;
  };
  struct TBlob {
    TOptimBlobStream* Stream;
    int Field;
  };
  const TZvTableIO* Table = nullptr;
  std::vector<TCopy> Copies;
  std::vector<TBlob> Blobs;
  std::uint64_t Need = 0;
};

class TZvTableIO : public TObject {
 public:
  // OnIndexInsert (Table, ListIndex, Position, Entry): -1, -1 first, then
  // once per index before the entry enters that index's list.
  using TIndexInsertEvent =
      std::function<void(TObject* Table, int ListIndex, int Position, const TRecordEntry& Entry)>;
  // OnIndexMove (Table, IndexNo, OldPos, NewPos), positions in the full list.
  using TIndexMoveEvent = std::function<void(TObject* Table, int IndexNo, int OldPos, int NewPos)>;

  explicit TZvTableIO(TZvCustomDatabase* ADatabase);
  // Storage on its own: a file object and no database.
  explicit TZvTableIO(TZvDBFileIO* AFileIO);
  ~TZvTableIO() override;
  const char* ClassName() const override { return "TZvTableIO"; }

  void SetTableName(const std::string& Name) { FTableName = Name; }
  const std::string& TableName() const { return FTableName; }
  void Open();
  void Close();
  void Unload();
  int OpenCount() const { return FOpenCount; }
  int TableIndex() const { return FTableIndex; }

  const TZvFieldDefs& FieldDefs() const { return FFieldDefs; }
  const TZvIndexDefs& IndexDefs() const { return FIndexDefs; }
  int RecordSize() const { return FRecordSize; }
  const TIntegerAry& FieldOffsets() const { return FFieldOffsets; }
  int AutoIncFieldIndex() const { return FAutoIncFieldIndex; }
  const std::uint8_t* Header() const { return FHeader.data(); }
  std::int32_t RecordCount() const;
  std::int32_t AutoIncCounter() const;
  const TRecordTabItems& RecordTab() const { return FRecordTab; }
  const TIntegerAry& RecTabBlockOffsets() const { return FRecTabBlockOffsets; }
  // Index j's tab blocks, read with its list (empty before).
  const TIntegerAry& IndexTabBlockOffsets(int j) const {
    return FIndexTabBlockOffsets.at(static_cast<std::size_t>(j));
  }
  // The byte size of field i in a record.
  int FieldByteSize(int i) const { return FFieldSizes.at(static_cast<std::size_t>(i)); }
  bool IsBlobField(int i) const { return FFieldBlobs.at(static_cast<std::size_t>(i)) != 0; }

  // List 0 is physical order; list i + 1 is index i, built when first asked
  // for (null only for an i out of range). A list, once built, stays the
  // same object while the table is loaded: reading the view again replaces
  // its contents, not the list.
  TRecordList* GetList(int i);
  void BuildRecordList(int ListIndex, bool RereadRecordTab);

  // Takes the file lock and, when another writer changed the file since this
  // object's view was read, reads the view again: header, record tab, every
  // built list, and forgets the cached keys. Returns true when it did; what
  // others appended, changed and deleted is then in the lists.
  bool RefreshView();
  // Moves on each time the lists are read again from the file (RefreshView,
  // or a write that found the view stale). A copy of a list made at one
  // generation is no longer a copy of it once this differs.
  std::uint64_t ViewGeneration() const { return FViewGeneration; }
  // Moves on with every change of the lists: each append, change or deletion
  // through this object (once it starts writing, so also when it fails
  // half-way) and each reading of the view again. A copy of a list made at
  // one count is still a copy of it while the count is the same.
  std::uint64_t ChangeCount() const { return FChangeCount; }
  // The position in list 0 of the record with that record index, or -1.
  int PhysicalPosOfRecIndex(std::int32_t RecIndex) const;

  // The three writes bring the view up to date first (as RefreshView does)
  // under their own lock. Positions handed to OnIndexInsert and OnIndexMove
  // are positions in the lists as they are after that.
  void AppendRecord(TFieldBuffers& Buffers, bool FlushAfter, const TIndexInsertEvent& OnIndexInsert,
                    TObject* Table);
  // PhysicalPos names the record in list 0 as the list stood when the call
  // began; the record is then found again by its record index. A record
  // another writer deleted meanwhile raises "Record not found" and nothing is
  // written.
  void ModifyRecord(TFieldBuffers& Buffers, int PhysicalPos, const TIndexMoveEvent& OnIndexMove,
                    TObject* Table, bool FlushAfter);
  void DeleteRecord(int PhysicalPos, bool FlushAfter, const TDeleteHints& Hints = {});
  // Blob items must hold TOptimBlobStream objects; they are set up to load
  // on first read, not read here.
  void ReadRecord(TFieldBuffers& Buffers, const TRecordList& List, int Pos);
  // The same read into the buffers Plan was compiled from.
  void Compile(TFieldBuffers& Buffers, TReadPlan& Plan) const;
  void ReadRecord(const TReadPlan& Plan, const TRecordList& List, int Pos);

  bool IsFieldEncrypted(int i) const;
  bool IsFieldCompressed(int i) const;
  // Field i of record RecIndex, decoded, into Dest.
  void ReadKeyField(TMemoryStream* Dest, int RecIndex, int i);

  // --- indexes (ZvDBIndex.cpp) ---
  // -1, 0, 1: key less than, equal to, greater than the stored value.
  static int CompareFieldValues(const void* KeyValue, int KeySize, const void* StoredValue, int StoredSize,
                                std::uint8_t FieldType, bool Partial, bool CaseInsensitive);
  int SearchIndex(TFieldBuffers& Buffers, const TRecordList& List, bool Partial, int KeyCount, int& Cmp,
                  int IndexNo);
  int SearchIndexBound(TFieldBuffers& Buffers, const TRecordList& List, bool Partial, int KeyCount, int& Cmp,
                       bool FirstMatch, int IndexNo);
  int InsertPosition(TFieldBuffers& Buffers, int IndexNo);
  void CheckUniqueForAppend(TFieldBuffers& Buffers);
  void CheckUniqueForModify(TFieldBuffers& Buffers, int PhysicalPos);
  void IndexAppend(TFieldBuffers& Buffers, std::int32_t DataOffset, std::int32_t RecIndex,
                   const TIndexInsertEvent& OnIndexInsert, TObject* Table);
  void IndexModify(TFieldBuffers& Buffers, int PhysicalPos, const TIndexMoveEvent& OnIndexMove,
                   TObject* Table);
  // KnownIndex, KnownPos: where the record stands in that index's list, if
  // the caller knows (checked, then used instead of a search).
  void IndexDelete(int PhysicalPos, int KnownIndex = -1, int KnownPos = -1);
  int FindPrimaryIndex() const;
  int PhysicalPositionOf(const TRecordList& List, int Pos) const;
  int MapPosition(int FromIndex, int Pos, int ToIndex) const;
  int MapPositionToList(int FromIndex, int Pos, const TRecordList& TargetList) const;

  TZvCustomDatabase* Database() const { return FDatabase; }
  TZvDBFileIO& FileIO() const;

 private:
  // Raw header fields, kept current by the write operations.
  std::uint8_t* IndexEntry(int j) {
    return FHeader.data() + zvfmt::kThIndexEntries + j * zvfmt::kIndexEntrySize;
  }
  std::int64_t HeaderOffset() const;
  std::int64_t RecTabItemOffset(std::int32_t k) const;
  std::int64_t IdxTabItemOffset(int j, std::int32_t k) const;
  void Load();
  void DecodeHeader();
  // Under the lock: reads the view again when another writer changed the
  // file since it was read; true when it did.
  bool SyncView();
  void ReloadView();
  // The view is current as of now (after loading it, or after a write).
  void StampView();
  // Under the lock, before a write: the record PhysicalPos named when the
  // call began, at its position in the current list 0.
  int TargetPosition(int PhysicalPos);
  void ResetLists();
  void BuildAllLists();
  void FillList(int L, TRecordList& Out);
  // The decoded copy is as current as the file object's counts of foreign
  // changes and of writes to this table; PlainValid empties it when not.
  bool PlainCurrent() const;
  bool PlainValid();
  std::uint64_t NoteWrite();
  std::uint8_t* PlainSlot(std::int32_t k, bool Create);
  void ForgetPlain(std::int32_t k);
  void KeepWritten(std::int32_t k, const std::uint8_t* Stored);
  void OfferAhead(std::int32_t k);
  // Field f of record k as decoded in the copy, when the copy is current and
  // holds it deciphered; else null.
  const std::uint8_t* DecodedField(std::int32_t k, int f);
  // Record k's stored bytes from the copy, when the copy is current: in a
  // table without enciphered fields decoding changes nothing. Else null.
  const std::uint8_t* StoredFromCopy(std::int32_t k);
  void KeepPlain(TFieldBuffers& Buffers, std::int32_t k, const std::uint8_t* Stored);
  // The enciphered fields among the active items of Buffers, as bits.
  std::uint64_t NeededFields(TFieldBuffers& Buffers) const;
  // The record of entry E with at least the fields of Need deciphered: from
  // the copy, completed as needed, else read now. What is to be deciphered
  // in the copy waits in FPending until DecipherPending.
  // A record not in the copy yet is read there by ReadPending, with the
  // others waiting.
  const std::uint8_t* PlainRecord(const TRecordEntry& E, std::uint64_t Need,
                                  std::vector<std::uint8_t>& Scratch);
  // The decoded record at Pos of List with at least Need deciphered, for a
  // read (see ReadRecord); its entry in Entry. Valid until the next read.
  const std::uint8_t* RecordToRead(const TRecordList& List, int Pos, std::uint64_t Need, TRecordEntry& Entry);
  void SetupBlob(TOptimBlobStream& Stream, const TRecordEntry& Entry, int i);
  template <typename TOnBlob, typename TOnCopy>
  void ForEachCarried(TFieldBuffers& Buffers, TOnBlob OnBlob, TOnCopy OnCopy) const;
  void QueueFields(std::int32_t k, std::uint8_t* Rec, std::uint64_t Fields);
  void ReadPending();
  void DecipherPending();
  void WriteBlob(TFieldBuffers& Buffers, int i, TMemoryStream& Plain, std::int64_t At, std::int32_t& Stored);
  void CheckPosition(int PhysicalPos) const;

  // The decoded key value of field f of record k, cached in memory for
  // fixed-size fields; Size receives its length. Searches ask for many, and
  // most are cached.
  const std::uint8_t* KeyValue(std::int32_t k, int f, int& Size, TMemoryStream& Scratch) {
    const KeyColumn& c = FKeyCache[static_cast<std::size_t>(f)];
    if (c.Width > 0 && k >= 0 && static_cast<std::size_t>(k) < c.Known.size() &&
        c.Known[static_cast<std::size_t>(k)]) {
      Size = c.Width;
      return c.Bytes.data() + static_cast<std::size_t>(k) * static_cast<std::size_t>(c.Width);
    }
    return KeyValueToCache(k, f, Size, Scratch);
  }
  const std::uint8_t* KeyValueToCache(std::int32_t k, int f, int& Size, TMemoryStream& Scratch);
  void RememberKey(std::int32_t k, int f, const void* Value);
  int CompareKey(TFieldBuffers& Buffers, const TRecordEntry& Entry, int IndexNo, bool Partial, int KeyCount);
  TIndexTabItem ReadIdxItem(int j, std::int32_t k);
  void WriteIdxItem(int j, std::int32_t k, const TIndexTabItem& Item);
  int ListPosByRecIndex(const TRecordList& List, std::int32_t RecIndex) const;
  int IndexListPos(int IndexNo, std::int32_t R);

  TZvCustomDatabase* FDatabase = nullptr;
  TZvDBFileIO* FOwnFileIO = nullptr;
  int FOpenCount = 0;
  std::string FTableName;
  int FTableIndex = -1;
  TZvFieldDefs FFieldDefs;
  TZvIndexDefs FIndexDefs;
  int FRecordSize = 0;
  TIntegerAry FFieldOffsets;
  // By field, from the definitions: its byte size and whether it is a blob.
  TIntegerAry FFieldSizes;
  std::vector<std::uint8_t> FFieldBlobs;
  int FAutoIncFieldIndex = -1;
  std::vector<std::uint8_t> FHeader;
  TRecordTabItems FRecordTab;
  TIntegerAry FRecTabBlockOffsets;
  std::vector<TIntegerAry> FIndexTabBlockOffsets;
  std::vector<std::unique_ptr<TRecordList>> FRecordLists;
  // What the view was read against: the file object's count of foreign
  // changes and of writes to this table through it.
  std::uint64_t FViewForeign = 0;
  std::uint64_t FViewWrites = 0;
  std::uint64_t FViewGeneration = 0;
  std::uint64_t FChangeCount = 0;

  // Decoded records by record index (RecordSize bytes each, blob slots with
  // their descriptors), how much of each is known, and what they are current
  // against. A record partly known is held as stored with the fields of
  // FPlainFields deciphered in place: a filter deciphers only the fields it
  // names, and a reader of the whole record the rest, when it asks.
  enum : std::uint8_t { kPlainNone = 0, kPlainFull = 1, kPlainSome = 2 };
  // Its bytes are uninitialised until a record is read or kept there: only
  // the slots of the records a reader touches cost memory, in large pages
  // where the system has them (a scan fills them all).
  struct TPlainBytes {
    std::unique_ptr<std::uint8_t[]> Bytes;
    std::size_t Size = 0;
    std::uint8_t* data() const { return Bytes.get(); }
    void clear() { Bytes.reset(), Size = 0; }
    void resize(std::size_t n) {
      std::unique_ptr<std::uint8_t[]> grown(new std::uint8_t[n]);
      os::AdviseWholeUse(grown.get(), n);
      if (Size) std::memcpy(grown.get(), Bytes.get(), std::min(Size, n));
      Bytes = std::move(grown), Size = n;
    }
  } FPlain;
  std::vector<std::uint8_t> FPlainKnown;
  std::vector<std::uint64_t> FPlainFields;
  // The fields stored enciphered (blobs aside), a bit each; all bits when
  // the table has more than 64 fields, whose records are deciphered whole.
  std::uint64_t FCipherFields = 0;
  // Field values queued for one deciphering run: the record (by index, or
  // -1 for a record outside the copy), and the value's place in it.
  struct PendingValue {
    std::int32_t Rec;
    std::uint8_t* Scratch;
    int Offset, Size;
  };
  std::vector<PendingValue> FPending;
  std::vector<std::pair<std::int32_t, std::int32_t>> FPendingReads;  // record index, data offset
  std::vector<TZvDBFileIO::TReadPiece> FPieces;
  std::vector<TEncrypt::TValueSpan> FSpans;
  std::uint64_t FPlainForeign = ~0ull;
  std::uint64_t FPlainWrites = ~0ull;
  // The records a scan read ahead under its last lock, in list order.
  std::vector<std::int32_t> FAhead;
  std::size_t FAheadNext = 0;
  // A record read from the file outside the copy (a memory medium).
  std::vector<std::uint8_t> FReadScratch;
  std::uint64_t FAheadChange = 0;
  const TRecordList* FLastList = nullptr;
  int FLastPos = -2;

  // Key cache: for each field used by an index and of fixed size, the
  // decoded values of every record, FieldByteSize bytes each, with a flag
  // telling which records are known.
  struct KeyColumn {
    int Width = 0;
    std::vector<std::uint8_t> Bytes;
    std::vector<std::uint8_t> Known;
  };
  std::vector<KeyColumn> FKeyCache;  // by field position; Width 0 = not cached

  // Working memory of a change, kept between changes: the record as it is
  // rewritten, a key's bytes, a key searched for, and per index whether the
  // key stays and where the record was.
  std::vector<std::uint8_t> FWorkRecord;
  TMemoryStream FKeyScratch;  // a key value read from the file
  std::vector<std::uint8_t> FWorkKey;
  std::vector<std::uint8_t> FProbeKey;
  std::vector<std::pair<std::size_t, int>> FProbeFields;  // offset in FProbeKey, size
  std::vector<std::uint8_t> FKeySame;
  std::vector<int> FOldPos;
};

// How many tries the blob read-back check makes before it reports the
// medium as faulty.
inline constexpr int kReadBackAttempts = 4;
// The budget of a table's decoded records, and how much a scan reads ahead
// under one lock.
inline constexpr std::size_t kPlainCacheBytes = std::size_t{64} << 20;
inline constexpr int kReadAheadBytes = 64 * 1024;
inline constexpr int kReadAheadRecords = 256;
inline constexpr int kReadAheadKnown = 4096;  // records already decoded, handed out under one lock

}  // namespace velmorak
