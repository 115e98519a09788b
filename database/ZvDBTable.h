// ZvDBTable: TZvTable, the engine's table cursor. It opens one table of a
// database, presents its records one at a time in the order of an index (or
// in physical order), and reads, changes, adds and deletes them through the
// table's storage object (ZvDBTableIO.h).
//
// CursorList is the cursor's own list of (DataOffset, RecIndex) entries,
// copied from storage's list for IndexNo + 1 when the index is selected (at
// open, on IndexName, on Refresh). CurrentPos indexes it: -1 before the
// first record, RecordCount after the last. A bookmark is the record index.
//
// Where a write places its record. Storage reports the new place of an
// appended or moved record as a position in its own list. While CursorList
// is still a copy of that list (no other cursor of the table, nor a re-read
// of the file, changed storage's list since the copy) the cursor uses the
// position as it is; otherwise it finds the place by a binary search on the
// record's key in its own list, and it always finds its own entry by record
// index, so a write never moves another record's entry. Writes reach storage
// through the record's index as well: a record that another cursor or
// process deleted raises "Record not found" and nothing is written.
//
// What others wrote appears at the next Open or Refresh.
//
// Selecting records (ZvDBSearch.cpp). Filters, ranges and searches all work
// on CursorList, never on storage's lists:
//
//   full list --ApplyRange / master change--> lo..hi of the index's list
//             (RangeActive)                   (Filtered switched off first)
//   any list  --Filtered := True (ActivateFilters)--> the records of it that
//             pass (a range stays beneath)
//   filtered  --Filtered := False (DeactivateFilters)--> the full list, the
//             range applied again when RangeActive
//   ranged    --master closed or disabled (CancelRange)--> the full list,
//             filters applied again when Filtered
//   Refresh   the full list, then the range (RangeActive), then the filters
//             (Filtered); "No index currently active" for a range without
//             an index
//   IndexName the new index's full list; a detail applies its master's
//             range on it (and keeps RangeActive when there is no index),
//             a range set directly is dropped
//
// After any of them CurrentPos is -1 and the cursor is on its first record.
// A map from record index to position in CursorList, rebuilt after each
// change of the list, lets Locate and bookmarks find an entry without a
// scan.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "database/ZvDBDataSet.h"
#include "database/ZvDBTableIO.h"
#include "platform/dataset/DataSource.h"

namespace velmorak {

class TZvTable;

// The stream a cursor hands out for a blob field of its current record.
// Reading gives the record's value (loaded on first use); writing, in edit
// or insert state, replaces the record buffer's value and raises the field's
// change notification. Cancel discards what was written.
class TZvBlobStream : public TMemoryStream {
 public:
  TZvBlobStream(TField* AField, TZvEDataSet* ATable, TBlobStreamMode AMode);
  const char* ClassName() const override { return "TZvBlobStream"; }
  std::int64_t Write(const void* Buffer, std::int64_t Count) override;
  void SetSize(std::int64_t NewSize) override;

  TField* Field;
  TZvEDataSet* Table;
  int FieldNo;
  TBlobStreamMode Mode;
  bool Opened = false;
  bool Modified = false;

 private:
  void PublishToRecord();
};

class TZvTable final : public TZvEDataSet {
 public:
  explicit TZvTable(TComponent* AOwner);
  ~TZvTable() override;
  const char* ClassName() const override { return "TZvTable"; }

  // Setting DatabaseName, even to the same value, clears TableName and
  // IndexName: set DatabaseName first.
  void SetDatabaseName(const std::string& Value) override;
  const std::string& TableName() const { return FTableName; }
  void SetTableName(const std::string& Value);
  const std::string& IndexName() const { return FIndexName; }
  void SetIndexName(const std::string& Value);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value) { FReadOnly = Value; }

  int IndexNo() const { return FIndexNo; }
  const TRecordList& CursorList() const { return FCursorList; }
  TZvTableIO* TableIO() const { return FTableIO; }

  std::unique_ptr<TStream> CreateBlobStream(TField* Field, TBlobStreamMode Mode) override;
  bool BookmarkValid(const TBookmark& Value) override;
  int CompareBookmarks(const TBookmark& A, const TBookmark& B) override;

  // --- Filters -------------------------------------------------------------------
  // Closed: the value is stored only. Open: leaves edit state; a change
  // activates or deactivates the filters; in every case the cursor then goes
  // to its first record.
  void SetFiltered(bool Value) override;
  // Open: leaves edit state and parses a non-empty text first (a syntax
  // error raises and changes nothing). A change while Filtered applies the
  // new filter; when that fails, the old text and options come back, the old
  // filter is applied again, and the error passes on.
  void SetFilterText(const std::string& Value) override;
  void SetFilterOptions(TFilterOptions Value) override;
  // After each record a filter pass tests: Percent = position / RecordCount
  // x 100, rounded half to even (4 records: 0, 25, 50, 75).
  std::function<void(TObject* Sender, int Percent)> OnFilterProgress;

  // --- Search --------------------------------------------------------------------
  // From the first (Restart) or the current record, forwards or backwards,
  // the first record that passes the record test (Filter and OnFilterRecord,
  // whether Filtered or not) becomes current; Found tells. When none passes
  // the cursor stays where it was. BeforeScroll always, AfterScroll only when
  // found. On an error the cursor is back where it was, in browse state.
  bool FindRecord(bool Restart, bool GoForward) override;
  // KeyFields "A;B"; KeyValues one value, or an array of exactly one value
  // per key field (one key field takes an array's first element; another
  // count is a database error). An index whose fields are exactly the key
  // fields, in order (and, for a text key, whose case-insensitive option is
  // the Locate option), is searched; otherwise CursorList is scanned. Only
  // records in CursorList are found (not those a filter or range hides).
  // Locate: BeforeScroll; when found the record becomes current and
  // AfterScroll follows. Lookup: no options, never moves; the ResultFields'
  // values (one value, or an array), with calculated fields computed, or
  // null when nothing matches.
  bool Locate(const std::string& KeyFields, const Variant& KeyValues, TLocateOptions Options) override;
  Variant Lookup(const std::string& KeyFields, const Variant& KeyValues,
                 const std::string& ResultFields) override;

  // --- Master/detail and ranges -----------------------------------------------------
  // The master's data source: refused with "Circular datalinks are not
  // allowed" when following masters from it leads back to this cursor.
  TDataSource* MasterSource() const { return FMasterLink->DataSource(); }
  void SetMasterSource(TDataSource* Value);
  // The master's fields, ";"-separated, matched in order with the first key
  // fields of the current index. A name the master lacks, or (on an open
  // cursor) more names than the index has key fields, raises and the old
  // value stays; an index change to one with fewer key fields raises when
  // the range is applied.
  const std::string& MasterFields() const { return FMasterLink->FieldNames(); }
  void SetMasterFields(const std::string& Value);
  TDataSource* GetDataSource() override { return MasterSource(); }
  // Limits the cursor to the records whose first n key fields of the current
  // index lie between Low and High (n values each, both ends included, in
  // the index's order and with its options); Filtered is switched off first
  // and the cursor goes to its first record. Values convert as assignments
  // to the key fields do. Without an index nothing happens (every record
  // stays). Low and High of different sizes, or more values than the index
  // has key fields, raise. The master link calls it with the master's values
  // as both ends; Refresh applies it again.
  void ApplyRange(const std::vector<Variant>& Low, const std::vector<Variant>& High);
  bool RangeActive() const { return FRangeActive; }
  int RangeKeyCount() const { return FRangeKeyCount; }

 protected:
  void InternalOpen() override;
  void InternalClose() override;
  void InternalInitFieldDefs() override;
  bool IsCursorOpen() const override { return FCursorOpen; }
  TGetResult GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) override;
  void InternalFirst() override { FCurrentPos = -1; }
  void InternalLast() override { FCurrentPos = static_cast<int>(FCursorList.size()); }
  void InternalSetToRecord(TRecordBuffer Buffer) override;
  void InternalGotoBookmark(const void* Bookmark) override;
  int GetRecordCount() override { return FCursorOpen ? static_cast<int>(FCursorList.size()) : 0; }
  bool GetCanModify() override;
  void InternalPost() override;
  void InternalAddRecord(TRecordBuffer Buffer, bool Append) override;
  void InternalDelete() override;
  void InternalRefresh() override;
  void ReadRecordData(TRecordBuffer Buffer, int Pos) override;
  void ActivateFilters() override;
  void DeactivateFilters() override;
  // The master range, then the filters, then AfterOpen.
  void DoAfterOpen() override;

 private:
  // A value-carrier list bound to one record buffer. Mask, by field
  // position, names the fields to carry (empty: every field the cursor
  // has); the others are inactive, so a read leaves them alone.
  struct TBufferBinding {
    TFieldBuffers Buffers;
    TRecordBuffer For = nullptr;
    std::uint64_t Generation = 0;  // the buffer generation For was bound in
    int Fields = -1;               // the table's field count then
    std::vector<std::uint8_t> Mask;
    std::vector<std::pair<int, int>> Blobs;  // the carried blob fields: position, slot offset
    TReadPlan Plan;                          // Buffers, compiled for reading records
  };
  // Binding's buffer list for the record buffer Buffer; every record read
  // asks, and the usual answer is the list as it stands.
  TFieldBuffers& Bind(TBufferBinding& Binding, TRecordBuffer Buffer) {
    if (Binding.For == Buffer && Binding.Generation == FBufferGeneration && Binding.Plan.Table == FTableIO &&
        Binding.Fields == FTableIO->FieldDefs().Count())
      return Binding.Buffers;
    return Rebind(Binding, Buffer);
  }
  TFieldBuffers& Rebind(TBufferBinding& Binding, TRecordBuffer Buffer);
  static void SetMask(TBufferBinding& Binding, std::vector<std::uint8_t> Mask);

  // ZvDBSearch.cpp
  void SetFilterData(const std::string& Text, TFilterOptions Options);
  // The fields the parsed filter names, as a mask (every field when
  // OnFilterRecord is assigned, since it may read any).
  std::vector<std::uint8_t> FilterMask();
  void FinishFilterPass(TDataSetState Old);
  // The position in CursorList of the record with that index, or -1.
  int ListPosition(std::int32_t RecIndex);
  void ListChanged() { FPosMapValid = false; }
  // Locate's search: the position in CursorList of the first record whose
  // key fields match, or -1. ReadFound: the record is then in the temporary
  // buffer.
  int LocateKey(const std::string& KeyFields, const Variant& KeyValues, TLocateOptions Options,
                bool ReadFound);
  int ChooseIndex(const std::vector<TField*>& Keys, bool CaseInsensitive) const;
  // Key buffer K (0: range start, 1: range end) holds Values in the first
  // key fields of the current index.
  void SetRangeKey(int K, const std::vector<Variant>& Values);
  // CursorList := the entries of List between the range keys. List may be
  // CursorList itself.
  void RestrictToRange(const TRecordList& List);
  void MasterChanged();
  void CancelRange();
  // The master link is active and names fields.
  bool MasterLinked() const { return FMasterLink->Active() && !FMasterLink->Fields().empty(); }
  // "MasterFields names ..." when Count master fields are more than the
  // current index has key fields.
  void CheckMasterFieldCount(int Count) const;

  std::unique_ptr<TMasterDataLink> FMasterLink;
  bool FRangeActive = false;
  int FRangeKeyCount = 0;
  std::vector<int> FPosMap;  // by record index
  bool FPosMapValid = false;
  TRecordBuffer FOwnFilterBuffer = nullptr;
  TRecordBuffer FScanBuffer = nullptr;
  TBufferBinding FFilterBinding, FLocateBinding, FScanBinding;
  TBufferBinding FKeyBindings[2];

  // IndexNo from IndexName (else the primary index), and CursorList copied
  // from storage.
  void SelectIndex();
  void CopyList();
  bool ListIsCopy() const;
  void MarkSynced(bool WasCopy);
  // One value carrier per stored field of the table, pointing into Buffer;
  // positions without a field object are inactive.
  TFieldBuffers& BuildBuffers(TRecordBuffer Buffer);
  // Where an entry with Buffer's key goes in CursorList (after equal keys).
  int SearchPlace(TFieldBuffers& Buffers) const;
  int FindEntry(std::int32_t RecIndex);
  void AppendFrom(TRecordBuffer Buffer);
  void ModifyFrom(TRecordBuffer Buffer);
  // The position in storage's list 0 of the current entry's record;
  // "Record not found" when it is no longer live.
  int CurrentPhysicalPos() const;

  std::string FTableName;
  std::string FIndexName;
  bool FReadOnly = false;
  int FIndexNo = -1;
  bool FCursorOpen = false;
  TRecordList FCursorList;
  TZvTableIO* FTableIO = nullptr;
  TBufferBinding FMainBinding;
  // What CursorList was copied against (see ListIsCopy).
  std::uint64_t FSyncedWrites = 0;
  std::uint64_t FSyncedGeneration = 0;
};

}  // namespace velmorak
