// ZvDBTable: the table cursor's steps — opening a table, its record list and
// index, reading records, appending, changing and deleting them — and the
// cursor's blob stream.
#include "database/ZvDBTable.h"

#include <algorithm>
#include <cstring>

namespace velmorak {

using namespace zvfmt;

namespace {

constexpr const char* SRecordNotFound = "Record not found";
constexpr const char* SNoRecords = "No records";
constexpr const char* SNoIndexActive = "No index currently active";

// Joins the names of the given field numbers, in the order given, with ';' between them and none
// at either end. For example, numbers {3, 1} give field 3's name, then ';', then field 1's name.
// An empty list gives an empty string.
std::string JoinFieldNames(const TZvTableIO& t, const TIntegerAry& numbers) {
  std::string out;
  for (std::int32_t f : numbers) {
    if (!out.empty()) out += ';';
    out += t.FieldDefs().Items(f).Name;
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// TZvBlobStream

TZvBlobStream::TZvBlobStream(TField* AField, TZvEDataSet* ATable, TBlobStreamMode AMode)
    : Field(AField), Table(ATable), FieldNo(AField->FieldNo()), Mode(AMode) {
  // The stream works on its own copy of the field's slot stream in the active record buffer. Write
  // mode empties the slot and signals a field change at once. Any other mode copies the slot's
  // bytes in and rewinds, so reading starts at byte 0.
  TMemoryStream* slot = Table->SlotStream(Table->GetActiveRecBuf(), Field);
  if (Mode == bmWrite) {
    if (slot) slot->SetSize(0);
    Modified = true;
    Table->DataEvent(deFieldChange, Field);
  } else if (slot) {
    auto* lazy = dynamic_cast<TOptimBlobStream*>(slot);
    // A lazily held slot hands out its bytes through Data() rather than Memory().
    const std::uint8_t* bytes = lazy ? lazy->Data() : slot->Memory();
    // The base class's Write is called here, so this initial fill is not published back to the
    // record.
    if (slot->Size() > 0) TMemoryStream::Write(bytes, slot->Size());
    TMemoryStream::Seek(0, TSeekOrigin::soBeginning);
  }
  // Only from here on does SetSize copy the stream back into the record. Size changes made while
  // opening stay local.
  Opened = true;
}

// Replaces the slot's whole content with this stream's content and then signals a field change.
// Each call copies the entire stream, so every Write re-copies everything written so far.
void TZvBlobStream::PublishToRecord() {
  Modified = true;
  if (TMemoryStream* slot = Table->SlotStream(Table->GetActiveRecBuf(), Field)) {
    slot->SetSize(0);
    if (Size() > 0) slot->WriteBuffer(Memory(), Size());
  }
  Table->DataEvent(deFieldChange, Field);
}

std::int64_t TZvBlobStream::Write(const void* Buffer, std::int64_t Count) {
  const std::int64_t n = TMemoryStream::Write(Buffer, Count);
  // In bmRead mode a write stays in this stream and never reaches the record.
  if (Mode != bmRead) PublishToRecord();
  return n;
}

void TZvBlobStream::SetSize(std::int64_t NewSize) {
  TMemoryStream::SetSize(NewSize);
  if (Mode != bmRead && Opened) PublishToRecord();
}

// ---------------------------------------------------------------------------
// TZvTable: properties

TZvTable::TZvTable(TComponent* AOwner)
    : TZvEDataSet(AOwner), FMasterLink(std::make_unique<TMasterDataLink>(this)) {
  // A change of master record re-applies the master's range. Disabling the master link drops the
  // range.
  FMasterLink->OnMasterChange = [this](TObject*) { MasterChanged(); };
  FMasterLink->OnMasterDisable = [this](TObject*) { CancelRange(); };
}

TZvTable::~TZvTable() {
  // Close may throw. The exception is handed to InternalHandleException so it does not leave the
  // destructor.
  try {
    Close();
  } catch (...) {
    InternalHandleException();
  }
}

void TZvTable::SetDatabaseName(const std::string& Value) {
  TZvEDataSet::SetDatabaseName(Value);
  // The table and index names are cleared, so names chosen under the previous database are not
  // kept.
  FTableName.clear();
  FIndexName.clear();
}

void TZvTable::SetTableName(const std::string& Value) {
  // Setting the same name returns before CheckInactive, so it is harmless on an open table.
  if (Value == FTableName) return;
  CheckInactive();
  FTableName = Value;
}

void TZvTable::SetIndexName(const std::string& Value) {
  FIndexName = Value;
  // An empty name means no index. Any other name is resolved only by SelectIndex, which falls back
  // to the primary index when the name is not found.
  if (Value.empty()) FIndexNo = -1;
  if (Active()) {
    CheckBrowseMode();
    SelectIndex();
    if (MasterLinked()) {
      // The master's range again, on the new index. Without one nothing is
      // applied: every record shows, the range stays on record, and Refresh
      // says "No index currently active" until an index is chosen.
      MasterChanged();
    } else {
      // A range set directly was over the old index's keys.
      FRangeActive = false;
      FRangeKeyCount = 0;
    }
    // SelectIndex reset the cursor to before the first record, so First moves it into the new
    // order.
    First();
  }
}

// ---------------------------------------------------------------------------
// Opening and closing

void TZvTable::InternalInitFieldDefs() {
  FieldDefs().Clear();
  if (!FTableIO) return;
  const TZvFieldDefs& defs = FTableIO->FieldDefs();
  for (int i = 0; i < defs.Count(); ++i) {
    const TZvFieldDef& d = defs.Items(i);
    const bool sized = IsTextType(d.FieldType);
    // Only text fields carry a size. Every other type is added with size 0 and as not required.
    FieldDefs().Add(d.Name, static_cast<TFieldType>(d.FieldType), sized ? d.FieldSize : 0, false);
  }
}

void TZvTable::InternalOpen() {
  if (!FDatabase) Error(SDatabaseClosed);
  TZvTableIO* table = FDatabase->FindTableIO(FTableName);
  if (!table) DatabaseErrorFmt("Table '%s' not found", FTableName, this);
  // FTableIO is set only after Open succeeds, so a failing Open leaves the cursor unattached.
  table->Open();
  FTableIO = table;
  FCursorList.clear();
  FCurrentPos = -1;
  // A bookmark holds the record's RecIndex, which GetRecord stores and InternalGotoBookmark reads
  // back.
  SetBookmarkSize(kBookmarkSize);
  FModifiable = true;
  FCursorOpen = true;
  InternalInitFieldDefs();
  // Field defs are built before CreateFields and BindFields, because both work from them.
  if (Fields().Count() == 0) CreateFields();
  BindFields(true);
  IndexDefs().Clear();
  const TZvIndexDefs& indexes = FTableIO->IndexDefs();
  for (int j = 0; j < indexes.Count(); ++j) {
    const TZvIndexDef& d = indexes.Items(j);
    TIndexOptions options;
    // Each storage index flag maps to the matching dataset index option. The fields are named by
    // JoinFieldNames.
    if (d.Has(tiPrimary)) options.Include(ixPrimary);
    if (d.Has(tiUnique)) options.Include(ixUnique);
    if (d.Has(tiDescending)) options.Include(ixDescending);
    if (d.Has(tiCaseInsensitive)) options.Include(ixCaseInsensitive);
    IndexDefs().Add(d.Name, JoinFieldNames(*FTableIO, d.FieldNumbers), options);
  }
  ComputeLayout();
  // SelectIndex runs after ComputeLayout because binding buffers reads field offsets.
  SelectIndex();
  FKeyBuffers.clear();
  // Four key buffers are created, each initialised as an empty record.
  for (int k = 0; k < 4; ++k) {
    FKeyBuffers.push_back(AllocRecordBuffer());
    InternalInitRecord(FKeyBuffers.back());
  }
  FOwnFilterBuffer = AllocRecordBuffer();
  FScanBuffer = AllocRecordBuffer();
  FFilterBuffer = FOwnFilterBuffer;
}

void TZvTable::InternalClose() {
  for (TRecordBuffer& b : FKeyBuffers) FreeRecordBuffer(b);
  FKeyBuffers.clear();
  FreeRecordBuffer(FOwnFilterBuffer);
  FreeRecordBuffer(FScanBuffer);
  FFilterBuffer = nullptr;
  FCursorList.clear();
  // The list memory is released, not just emptied.
  FCursorList.shrink_to_fit();
  ListChanged();
  for (TBufferBinding* b :
       {&FMainBinding, &FFilterBinding, &FLocateBinding, &FScanBinding, &FKeyBindings[0], &FKeyBindings[1]}) {
    // Clearing For makes the next Bind rebuild the binding. A freed buffer's address could
    // otherwise be matched by a new one.
    b->Buffers.Clear();
    b->For = nullptr;
  }
  FRangeActive = false;
  FRangeKeyCount = 0;
  FCursorOpen = false;
  if (FTableIO) FTableIO->Close();
  FTableIO = nullptr;
  FCurrentPos = -1;
  FModifiable = false;
}

void TZvTable::SelectIndex() {
  // If the name is empty or unknown, FindPrimaryIndex decides. A negative result means physical
  // order everywhere else in this code.
  FIndexNo = FIndexName.empty() ? -1 : FTableIO->IndexDefs().IndexOfName(FIndexName);
  if (FIndexNo < 0) FIndexNo = FTableIO->FindPrimaryIndex();
  CopyList();
}

void TZvTable::CopyList() {
  // What other cursors, database objects and processes wrote is taken in here.
  FTableIO->RefreshView();
  // List numbers are index numbers plus one. Index -1 (physical order) is list 0, and index 2 is
  // list 3.
  const int list = FIndexNo + 1;
  if (!FTableIO->GetList(list)) FTableIO->BuildRecordList(list, true);
  const TRecordList* source = FTableIO->GetList(list);
  // If storage still has no list, the cursor gets an empty one.
  FCursorList = source ? *source : TRecordList{};
  ListChanged();
  FCurrentPos = -1;
  // These two values let ListIsCopy tell later whether the list still equals storage's.
  FSyncedWrites = FDatabase->CursorWriteCount(FTableIO);
  FSyncedGeneration = FTableIO->ViewGeneration();
}

// True only when no cursor has written since the last sync, the view generation is unchanged, and
// neither a filter nor a range has trimmed the list. Only then do storage positions match
// positions in this list.
bool TZvTable::ListIsCopy() const {
  return FSyncedWrites == FDatabase->CursorWriteCount(FTableIO) &&
         FSyncedGeneration == FTableIO->ViewGeneration() && !Filtered() && !FRangeActive;
}

// Increments the database's per-table write counter, which all cursors share. This cursor catches
// up only if it was in sync before its own write. For example, synced 5 and count 5 become 6 and
// 6. If another cursor had written first (synced 5, count 6), the count becomes 7 and synced stays
// at 5.
void TZvTable::MarkSynced(bool WasCopy) {
  std::uint64_t& writes = FDatabase->CursorWriteCount(FTableIO);
  ++writes;
  if (WasCopy && FSyncedGeneration == FTableIO->ViewGeneration()) FSyncedWrites = writes;
}

// ---------------------------------------------------------------------------
// Reading

TFieldBuffers& TZvTable::BuildBuffers(TRecordBuffer Buffer) {
  return Bind(FMainBinding, Buffer);
}

// Describes each field def to storage. Fields with no TField, or masked out, are inactive. Blob
// fields point at their slot stream and note their offset. Other fields point into the buffer at
// their offset, with the field's data size. A full rebuild happens only when the buffer address or
// the field count changes.
TFieldBuffers& TZvTable::Rebind(TBufferBinding& Binding, TRecordBuffer Buffer) {
  const TZvFieldDefs& defs = FTableIO->FieldDefs();
  TFieldBuffers& buffers = Binding.Buffers;
  Binding.Fields = defs.Count();
  if (Binding.For != Buffer || buffers.Count() != defs.Count()) {
    auto carried = [&](int i) {
      // An empty mask carries every field. A mask shorter than the field list carries none of the
      // fields past its end.
      return Binding.Mask.empty() ||
             (static_cast<std::size_t>(i) < Binding.Mask.size() && Binding.Mask[static_cast<std::size_t>(i)]);
    };
    buffers.Clear();
    Binding.Blobs.clear();
    for (int i = 0; i < defs.Count(); ++i) {
      const std::uint8_t type = defs.Items(i).FieldType;
      // Field numbers and buffer offsets are 1-based, so def i is field i + 1.
      TField* f = FieldOfNo(i + 1);
      if (!f || !carried(i)) {
        buffers.AddInactive(type);
      } else if (IsBlobType(type)) {
        buffers.AddStream(SlotStream(Buffer, f), type);
        Binding.Blobs.push_back({i, BufferOffset(i + 1)});
      } else {
        buffers.Add(Buffer + BufferOffset(i + 1), type, f->DataSize());
      }
    }
    Binding.For = Buffer;
    Binding.Generation = FBufferGeneration;
  } else {
    // The same address may be a new buffer with streams of its own.
    for (const auto& [i, offset] : Binding.Blobs) {
      TMemoryStream* s;
      // Each blob offset in the buffer holds a TMemoryStream pointer, copied out byte for byte.
      std::memcpy(&s, Buffer + offset, sizeof s);
      buffers.Items(i).Buffer = s;
    }
    Binding.Generation = FBufferGeneration;
  }
  // The plan is recompiled on every bind, including when nothing was rebuilt.
  FTableIO->Compile(buffers, Binding.Plan);
  return buffers;
}

void TZvTable::SetMask(TBufferBinding& Binding, std::vector<std::uint8_t> Mask) {
  // An unchanged mask keeps the binding. A new one forces a rebuild on the next bind.
  if (Mask == Binding.Mask) return;
  Binding.Mask = std::move(Mask);
  Binding.For = nullptr;
}

void TZvTable::ReadRecordData(TRecordBuffer Buffer, int Pos) {
  // A position outside the list reads nothing and leaves the buffer as it was.
  if (Pos < 0 || Pos >= static_cast<int>(FCursorList.size())) return;
  Bind(FMainBinding, Buffer);
  FTableIO->ReadRecord(FMainBinding.Plan, FCursorList, Pos);
}

TGetResult TZvTable::GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) {
  const int n = static_cast<int>(FCursorList.size());
  if (n <= 0) return grEOF;
  // The list may have shrunk since the last move, so a position past the end is pulled back to the
  // count.
  if (FCurrentPos > n) FCurrentPos = n;
  int pos = FCurrentPos;
  switch (GetMode) {
    case gmCurrent:
      if (pos < 0 || pos >= n) {
        if (DoCheck) Error(SNoRecords);
        return grError;
      }
      break;
    case gmNext:
      // With n = 3, next from position 2 is EOF, and next from -1 reads position 0.
      if (pos >= n - 1) return grEOF;
      ++pos;
      break;
    case gmPrior:
      // After the clamp, prior from position n reads n - 1.
      if (pos <= 0) return grBOF;
      --pos;
      break;
  }
  // The cursor moves once the record is read: a read that fails leaves it.
  ReadRecordData(Buffer, pos);
  FCurrentPos = pos;
  SetBookmarkFlag(Buffer, bfCurrent);
  SetBookmarkData(Buffer, &FCursorList[static_cast<std::size_t>(pos)].RecIndex);
  GetCalcFields(Buffer);
  return grOK;
}

// ---------------------------------------------------------------------------
// Bookmarks

int TZvTable::FindEntry(std::int32_t RecIndex) {
  // Usually the bookmark is the current record, which saves the search done by ListPosition.
  if (FCurrentPos >= 0 && FCurrentPos < static_cast<int>(FCursorList.size()) &&
      FCursorList[static_cast<std::size_t>(FCurrentPos)].RecIndex == RecIndex)
    return FCurrentPos;
  return ListPosition(RecIndex);
}

void TZvTable::InternalGotoBookmark(const void* Bookmark) {
  std::int32_t rec;
  // The first four bytes of a bookmark are the record's RecIndex. If that record is not in the
  // list, an error is raised and the cursor stays put.
  std::memcpy(&rec, Bookmark, sizeof rec);
  const int pos = FindEntry(rec);
  if (pos < 0) Error(SBookmarkNotFound);
  FCurrentPos = pos;
}

void TZvTable::InternalSetToRecord(TRecordBuffer Buffer) {
  InternalGotoBookmark(Buffer + BookmarkOffset());
}

bool TZvTable::BookmarkValid(const TBookmark& Value) {
  // A closed cursor or a bookmark of the wrong size is rejected without a lookup.
  if (!FCursorOpen || Value.size() != kBookmarkSize) return false;
  std::int32_t rec;
  std::memcpy(&rec, Value.data(), sizeof rec);
  return FindEntry(rec) >= 0;
}

int TZvTable::CompareBookmarks(const TBookmark& A, const TBookmark& B) {
  // An empty bookmark sorts before a non-empty one: empty against non-empty gives 0 - 1 = -1, and
  // two empties give 0.
  if (A.empty() || B.empty()) return static_cast<int>(!A.empty()) - static_cast<int>(!B.empty());
  std::int32_t a = 0, b = 0;
  // Bookmarks compare by RecIndex, not by position in the current order. A bookmark shorter than
  // four bytes fills only the low bytes of a zeroed value.
  std::memcpy(&a, A.data(), std::min<std::size_t>(A.size(), 4));
  std::memcpy(&b, B.data(), std::min<std::size_t>(B.size(), 4));
  return a < b ? -1 : (a > b ? 1 : 0);
}

// ---------------------------------------------------------------------------
// Writing

bool TZvTable::GetCanModify() {
  // Writing needs an open cursor and writable settings at every level: this table, the database,
  // and its file.
  if (!FModifiable || FReadOnly || !FDatabase || FDatabase->ReadOnly()) return false;
  const TZvDBFileIO* io = FDatabase->GetFileIO();
  return io && !io->FileIsReadOnly() && !io->ReadOnly();
}

// Returns where a record with these key values belongs in the list. Without an index, that is the
// end. If cmp is -2, the record goes in front. Otherwise it goes after r when cmp >= 0 and at r
// when cmp < 0. For example, r = 4 with cmp 0 gives 5, and r = 4 with cmp -1 gives 4.
int TZvTable::SearchPlace(TFieldBuffers& Buffers) const {
  if (FIndexNo < 0) return static_cast<int>(FCursorList.size());
  int cmp = 0;
  const int r = FTableIO->SearchIndexBound(Buffers, FCursorList, false, 0, cmp, false, FIndexNo);
  if (cmp == -2) return 0;
  return cmp >= 0 ? r + 1 : r;
}

int TZvTable::CurrentPhysicalPos() const {
  if (FCurrentPos < 0 || FCurrentPos >= static_cast<int>(FCursorList.size())) Error(SNoRecords);
  const std::int32_t rec = FCursorList[static_cast<std::size_t>(FCurrentPos)].RecIndex;
  // Another cursor of this table may have deleted it.
  const int pos = FTableIO->PhysicalPosOfRecIndex(rec);
  if (pos < 0) Error(SRecordNotFound);
  return pos;
}

void TZvTable::AppendFrom(TRecordBuffer Buffer) {
  TFieldBuffers& buffers = BuildBuffers(Buffer);
  const bool wasCopy = ListIsCopy();
  bool placed = false;
  std::int32_t newRec = -1;
  // newRec is taken from any notification, but only the one whose ListIndex equals FIndexNo places
  // the entry. When this list is still a copy, storage's position is used as it stands; otherwise
  // the place is searched by key. The cursor moves to the new entry.
  auto onInsert = [&](TObject*, int ListIndex, int Position, const TRecordEntry& Entry) {
    newRec = Entry.RecIndex;
    if (ListIndex != FIndexNo) return;
    placed = true;
    if (FIndexNo < 0) {
      // Physical order: the new record goes to the end; CurrentPos stays.
      FCursorList.push_back(Entry);
      ListChanged();
      return;
    }
    const bool copy = wasCopy && FSyncedGeneration == FTableIO->ViewGeneration();
    int at = copy && Position >= 0 && Position <= static_cast<int>(FCursorList.size()) ? Position
                                                                                       : SearchPlace(buffers);
    FCursorList.insert(FCursorList.begin() + at, Entry);
    ListChanged();
    FCurrentPos = at;
  };
  FTableIO->AppendRecord(buffers, false, onInsert, this);
  // No notification matched this cursor's list, so the newest entry of list 0 is appended at the
  // end.
  if (!placed && newRec >= 0) {
    const TRecordList* list0 = FTableIO->GetList(0);
    if (list0 && !list0->empty()) FCursorList.push_back(list0->back());
    ListChanged();
  }
  // The buffer's bookmark becomes the new RecIndex, so the posted record can be found again.
  if (newRec >= 0) SetBookmarkData(Buffer, &newRec);
  MarkSynced(wasCopy);
}

void TZvTable::ModifyFrom(TRecordBuffer Buffer) {
  const int phys = CurrentPhysicalPos();
  const std::int32_t rec = FCursorList[static_cast<std::size_t>(FCurrentPos)].RecIndex;
  TFieldBuffers& buffers = BuildBuffers(Buffer);
  const bool wasCopy = ListIsCopy();
  // Follows storage's move of the edited record within this cursor's order. The cursor ends on the
  // record's new place.
  auto onMove = [&](TObject*, int IndexNo, int From, int To) {
    if (IndexNo != FIndexNo) return;
    const int size = static_cast<int>(FCursorList.size());
    const bool copy = wasCopy && FSyncedGeneration == FTableIO->ViewGeneration() && From >= 0 &&
                      From < size && FCursorList[static_cast<std::size_t>(From)].RecIndex == rec;
    const int mine = copy ? From : FindEntry(rec);
    if (mine < 0) return;
    int at;
    if (copy) {
      // Storage's move, made on the copy: only the entries in between shift.
      at = std::clamp(From < To ? To - 1 : To, 0, size - 1);
      FCursorList.Move(static_cast<std::size_t>(mine), static_cast<std::size_t>(at));
    } else {
      const TRecordEntry entry = FCursorList[static_cast<std::size_t>(mine)];
      FCursorList.erase(FCursorList.begin() + mine);
      // Outside the copy case the entry is taken out, and its place is searched by the new key
      // values.
      at = std::clamp(SearchPlace(buffers), 0, static_cast<int>(FCursorList.size()));
      FCursorList.insert(FCursorList.begin() + at, entry);
    }
    ListChanged();
    FCurrentPos = at;
  };
  FTableIO->ModifyRecord(buffers, phys, onMove, this, false);
  MarkSynced(wasCopy);
}

void TZvTable::InternalPost() {
  if (State() == dsEdit) {
    ModifyFrom(ActiveBuffer());
    return;
  }
  // A record appended (rather than inserted) goes after the last one.
  if (GetBookmarkFlag(ActiveBuffer()) == bfEOF) InternalLast();
  AppendFrom(ActiveBuffer());
}

void TZvTable::InternalAddRecord(TRecordBuffer Buffer, bool Append) {
  if (Append) InternalLast();
  AppendFrom(Buffer);
}

void TZvTable::InternalDelete() {
  const int phys = CurrentPhysicalPos();
  const bool wasCopy = ListIsCopy();
  TDeleteHints hints;
  // The record the cursor lands on, read next: the one after, or before the last.
  const int size = static_cast<int>(FCursorList.size());
  // With size 3 and the cursor at 2, the hint is entry 1. With a single record no hint is given.
  const int next = FCurrentPos + 1 < size ? FCurrentPos + 1 : FCurrentPos - 1;
  if (next >= 0) hints.Next = FCursorList[static_cast<std::size_t>(next)].RecIndex;
  // A list that is still a copy of storage's has the record where the cursor is.
  if (wasCopy) {
    hints.IndexNo = FIndexNo;
    hints.IndexPos = FCurrentPos;
  }
  FTableIO->DeleteRecord(phys, false, hints);
  FCursorList.erase(FCursorList.begin() + FCurrentPos);
  ListChanged();
  // Deleting the last entry steps the cursor back. Deleting the only record leaves it at -1.
  if (FCurrentPos >= static_cast<int>(FCursorList.size())) --FCurrentPos;
  MarkSynced(wasCopy);
}

void TZvTable::InternalRefresh() {
  // SelectIndex copies the list fresh. The range is then cut from it, and filters are applied
  // last.
  SelectIndex();
  if (FRangeActive) {
    if (FIndexNo < 0) Error(SNoIndexActive);
    RestrictToRange(FCursorList);
  }
  if (Filtered()) ActivateFilters();
}

std::unique_ptr<TStream> TZvTable::CreateBlobStream(TField* Field, TBlobStreamMode Mode) {
  // Key values (Locate, ranges) are written in the filter and set-key states.
  if (Mode != bmRead && State() != dsEdit && State() != dsInsert && State() != dsSetKey &&
      State() != dsFilter)
    Error(SNotEditing);
  return std::make_unique<TZvBlobStream>(Field, this, Mode);
}

}  // namespace velmorak
