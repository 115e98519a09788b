// DataSet: the framework's logic around the steps a concrete dataset
// implements — states, navigation over one active buffer, editing with its
// event order, bookmarks, calculated and lookup fields, the generic search,
// and the notifications to data sources.
#include "platform/dataset/DataSet.h"

#include <cmath>
#include <cstring>

#include "platform/dataset/DataSource.h"
#include "platform/os/Locale.h"

namespace velmorak {

// Shared by every dataset. In this file only InternalHandleException calls it, which happens when
// CloseCursor fails while a failed open is being undone; the open's own exception is then
// rethrown.
std::function<void()> TDataSet::ApplicationHandleException;

namespace {

// Only these three types have a value form (TDateTime) that differs from the native form, so
// GetFieldValue, SetFieldValue and DataConvert convert for them alone and copy every other type
// unchanged.
bool IsDateTimeType(TFieldType t) {
  return t == ftDate || t == ftTime || t == ftDateTime;
}

// BindFields accepts a field against its def when the types match, both are text, both are blobs,
// or one is ftInteger and the other ftAutoInc. For example, an ftInteger field on an ftAutoInc def
// binds, and an ftInteger field on an ftString def raises SFieldTypeMismatch.
bool CompatibleTypes(TFieldType field, TFieldType def) {
  if (field == def) return true;
  if (IsTextFieldType(field) && IsTextFieldType(def)) return true;
  if (IsBlobFieldType(field) && IsBlobFieldType(def)) return true;
  return (field == ftInteger && def == ftAutoInc) || (field == ftAutoInc && def == ftInteger);
}

}  // namespace

TDataSet::TDataSet(TComponent* AOwner) : TComponent(AOwner), FFields(this) {}

TDataSet::~TDataSet() {
  // The concrete dataset has closed itself (its steps are gone by now).
  FActive = false;
  FState = dsInactive;
  // The sources are told from a copy, so the loop does not depend on FDataSources staying
  // unchanged while each source reacts to DataSetGone.
  const std::vector<TDataSource*> sources = FDataSources;
  for (TDataSource* s : sources) s->DataSetGone();
  FDataSources.clear();
  // The fields are only detached, not deleted, so a field that outlives the dataset no longer
  // points at it.
  for (TField* f : FFields.FList) f->FDataSet = nullptr;
  FFields.FList.clear();
}

// --- Checks ------------------------------------------------------------------------

void TDataSet::CheckActive() const {
  if (!FActive) DatabaseError(SDataSetClosed, this);
}

void TDataSet::CheckInactive() const {
  if (FActive) DatabaseError(SDataSetOpen, this);
}

void TDataSet::CheckCanModify() {
  if (!GetCanModify()) DatabaseError(SDataSetReadOnly, this);
}

void TDataSet::CheckEditMode() const {
  if (FState != dsEdit && FState != dsInsert) DatabaseError(SNotEditing, this);
}

void TDataSet::CheckFieldWritable(TField* Field) {
  // Only dsEdit and dsInsert stop a read-only data field. In dsCalcFields only calculated and
  // lookup fields may be assigned, and dsSetKey, dsFilter, dsNewValue and dsInternalCalc accept
  // any field. Every other state, dsBrowse included, raises SNotEditing.
  switch (FState) {
    case dsEdit:
    case dsInsert:
      if (Field->ReadOnly && Field->FieldKind() == fkData)
        DatabaseErrorFmt(SFieldReadOnly, Field->DisplayName(), this);
      break;
    case dsSetKey:
    case dsFilter:
    case dsNewValue:
    case dsInternalCalc:
      break;
    case dsCalcFields:
      if (Field->FieldKind() == fkData) DatabaseErrorFmt(SFieldReadOnly, Field->DisplayName(), this);
      break;
    default:
      DatabaseError(SNotEditing, this);
  }
}

// --- States and notifications --------------------------------------------------------

void TDataSet::SetState(TDataSetState Value) {
  // Setting the same state again sends nothing and keeps Modified. A real change always clears
  // Modified and tells the links, so each of Edit, Insert, Post and Cancel starts its state
  // unmodified.
  if (FState == Value) return;
  FState = Value;
  FModified = false;
  Notify(deUpdateState, nullptr);
}

TDataSetState TDataSet::SetTempState(TDataSetState Value) {
  // No notification and no reset of Modified. The caller must call RestoreState even on an
  // exception, as CalculateFields does, or the dataset stays in the temporary state.
  const TDataSetState old = FState;
  FState = Value;
  return old;
}

void TDataSet::RestoreState(TDataSetState Value) {
  FState = Value;
}

void TDataSet::NotifyLinks(TDataEvent Event, TField* Info) {
  // While controls are disabled, events are dropped. The only thing remembered is that the state
  // changed, so that the last EnableControls can send deUpdateState.
  if (FDisableCount > 0) {
    if (Event == deUpdateState) FStateChangedWhileDisabled = true;
    return;
  }
  // The links are told from a copy, so a source that detaches itself while it handles the event
  // cannot break the loop.
  const std::vector<TDataSource*> sources = FDataSources;
  for (TDataSource* s : sources) s->DataEvent(Event, Info);
}

void TDataSet::DataEvent(TDataEvent Event, TField* Info) {
  if (Event == deFieldChange && Info) {
    // Only data and internal-calc fields mark the record modified, and only in a writing state.
    // Changes made to calculated fields while they are being computed in dsCalcFields never set
    // Modified. Every field kind still gets its OnChange.
    if (Info->FieldKind() == fkData || Info->FieldKind() == fkInternalCalc) {
      if (FState == dsEdit || FState == dsInsert || FState == dsSetKey) FModified = true;
      // The calculated fields are recomputed on the active buffer after each change, but only in
      // dsEdit or dsInsert and only when there is a calculated-field area.
      if (AutoCalcFields && FCalcFieldsSize > 0 && (FState == dsEdit || FState == dsInsert))
        GetCalcFields(FActiveBuffer);
    }
    Info->Change();
  }
  Notify(Event, Info);
}

void TDataSet::DisableControls() {
  // Calls nest. Only the outermost DisableControls clears the flag. For example, Disable, Disable,
  // Enable leaves the count at 1 and sends nothing; the second Enable reaches 0 and sends the
  // notifications.
  if (FDisableCount++ == 0) FStateChangedWhileDisabled = false;
}

void TDataSet::EnableControls() {
  // An EnableControls without a matching DisableControls finds the count at 0 and returns without
  // sending anything.
  if (FDisableCount == 0 || --FDisableCount > 0) return;
  if (FStateChangedWhileDisabled) Notify(deUpdateState, nullptr);
  Notify(deDataSetChange, nullptr);
}

bool TDataSet::IsLinkedTo(TDataSource* Source) {
  // Bounded: a chain longer than the number of sources in it would be a loop
  // that an earlier check failed to stop.
  for (int guard = 0; Source && guard < 10000; ++guard) {
    // The walk goes from Source to its dataset, then to that dataset's own master source, and
    // stops at a source with no dataset or a dataset with no master.
    TDataSet* ds = Source->DataSet();
    if (!ds) break;
    if (ds == this) return true;
    Source = ds->GetDataSource();
  }
  return false;
}

// --- Opening and closing -------------------------------------------------------------

TRecordBuffer TDataSet::AllocRecordBuffer() {
  const int size = GetRecordSize();
  // The size is at least one byte even when GetRecordSize returns 0 (the framework's default), so
  // the active and temporary buffers are always real, distinct allocations. The trailing ()
  // zero-fills them.
  return new std::uint8_t[static_cast<std::size_t>(size > 0 ? size : 1)]();
}

void TDataSet::FreeRecordBuffer(TRecordBuffer& Buffer) {
  delete[] Buffer;
  Buffer = nullptr;
}

void TDataSet::FreeBuffers() {
  if (FActiveBuffer) FreeRecordBuffer(FActiveBuffer);
  if (FTempBuffer) FreeRecordBuffer(FTempBuffer);
  // FCalcBuffer only ever points at a buffer owned elsewhere, so it is cleared here rather than
  // freed.
  FActiveBuffer = FTempBuffer = FCalcBuffer = nullptr;
}

void TDataSet::DoInternalOpen() {
  // This is decided before InternalOpen: fields count as default only when none existed before the
  // open. CloseCursor deletes them on that basis.
  FDefaultFields = FFields.Count() == 0;
  InternalOpen();
  FActiveBuffer = AllocRecordBuffer();
  FTempBuffer = AllocRecordBuffer();
}

void TDataSet::OpenCursor(bool InfoQuery) {
  if (InfoQuery)
    InternalInitFieldDefs();
  else
    DoInternalOpen();
}

void TDataSet::CloseCursor() {
  // The order is buffers first, then the concrete close, then unbinding (FieldNo and offsets
  // reset), then default fields deleted.
  FreeBuffers();
  InternalClose();
  BindFields(false);
  if (FDefaultFields) DestroyFields();
}

void TDataSet::DoAfterOpen() {
  Raise(AfterOpen, this);
}

void TDataSet::InternalHandleException() {
  if (ApplicationHandleException) ApplicationHandleException();
}

void TDataSet::SetActive(bool Value) {
  if (Value == FActive) return;
  if (Value) {
    Raise(BeforeOpen, this);
    // dsOpening marks that the links have not yet been told anything. The catch block reads it to
    // decide whether they must hear about the return to dsInactive.
    FState = dsOpening;
    try {
      OpenCursor(false);
      FActive = true;
      InternalFirst();
      FHasRecord = GetRecord(FActiveBuffer, gmNext, true) == grOK;
      // After an open the dataset is at the start: Bof is always true, and Eof is true only when
      // no first record came back.
      FBOF = true;
      FEOF = !FHasRecord;
      FCursorPosValid = true;
      SetState(dsBrowse);
      DoAfterOpen();
      if (!IsEmpty()) Raise(AfterScroll, this);
    } catch (...) {
      // If the failure came after SetState(dsBrowse), for example an AfterOpen handler throwing,
      // the links saw dsBrowse and are told again. If InternalOpen failed, the state is still
      // dsOpening and nothing is sent. FState is set directly, so this explicit notify is the only
      // one.
      const bool linksSawIt = FState != dsOpening;
      FActive = false;
      FState = dsInactive;
      FHasRecord = false;
      FBOF = FEOF = true;
      try {
        CloseCursor();
      } catch (...) {
        InternalHandleException();
      }
      if (linksSawIt) Notify(deUpdateState, nullptr);
      throw;
    }
  } else {
    Raise(BeforeClose, this);
    // Pending changes are dropped with the buffers.
    FActive = false;
    FHasRecord = false;
    FBOF = FEOF = true;
    FFormerRecord.clear();
    // The links hear dsInactive while the buffers and fields still exist; CloseCursor frees them
    // only afterwards.
    SetState(dsInactive);
    CloseCursor();
    Raise(AfterClose, this);
  }
}

// --- Reading the current record --------------------------------------------------------

bool TDataSet::ReadCurrentIntoActive() {
  FCursorPosValid = true;
  // The current record is tried first, then the next, then the prior. For example, after deleting
  // the last record the current and next reads fail and the prior read gives the new last record.
  // Bof and Eof are both false whenever a record is found, even if it is the first.
  if (GetRecord(FActiveBuffer, gmCurrent, false) == grOK || GetRecord(FActiveBuffer, gmNext, false) == grOK ||
      GetRecord(FActiveBuffer, gmPrior, false) == grOK) {
    FHasRecord = true;
    FBOF = FEOF = false;
  } else {
    FHasRecord = false;
    FBOF = FEOF = true;
  }
  return FHasRecord;
}

void TDataSet::Resync() {
  ReadCurrentIntoActive();
  Notify(deDataSetChange, nullptr);
}

void TDataSet::UpdateCursorPos() {
  // In dsInsert the active buffer holds a new record that is not yet in the data, so there is
  // nothing to reposition the cursor to.
  if (!FCursorPosValid && FHasRecord && FState != dsInsert) InternalSetToRecord(FActiveBuffer);
  FCursorPosValid = true;
}

void TDataSet::InitRecord(TRecordBuffer Buffer) {
  InternalInitRecord(Buffer);
  ClearCalcFields(Buffer);
  // The bfInserted flag makes GetBookmark return empty for this buffer, since it only reads
  // bookmarks from bfCurrent buffers.
  SetBookmarkFlag(Buffer, bfInserted);
}

void TDataSet::CalculateFields(TRecordBuffer Buffer) {
  // The saved FCalcBuffer lets calculations nest. dsCalcFields makes CheckFieldWritable refuse
  // assignments to data fields during OnCalcFields. Lookup fields are filled before OnCalcFields
  // runs, so the handler can read them.
  const TDataSetState old = SetTempState(dsCalcFields);
  const TRecordBuffer oldCalc = FCalcBuffer;
  FCalcBuffer = Buffer;
  try {
    ClearCalcFields(Buffer);
    for (TField* f : FFields)
      if (f->FieldKind() == fkLookup) CalculateLookup(f);
    Raise(OnCalcFields, this);
  } catch (...) {
    FCalcBuffer = oldCalc;
    RestoreState(old);
    throw;
  }
  FCalcBuffer = oldCalc;
  RestoreState(old);
}

void TDataSet::CalculateLookup(TField* Field) {
  TDataSet* lookup = Field->LookupDataSet;
  if (!lookup || !lookup->Active()) return;
  const std::vector<TField*> keys = GetFieldList(Field->KeyFields);
  // A lookup with no key fields, or with any null key value, leaves the field as ClearCalcFields
  // left it. Several keys are passed to the lookup dataset as one array in KeyFields order.
  if (keys.empty()) return;
  std::vector<Variant> values;
  for (TField* k : keys) {
    values.push_back(k->Value());
    if (values.back().IsNull()) return;
  }
  const Variant result =
      lookup->Lookup(Field->LookupKeyFields, values.size() == 1 ? values[0] : Variant::Array(values),
                     Field->LookupResultField);
  if (!result.IsClear()) Field->SetValue(result);
}

// --- Navigation -------------------------------------------------------------------------

void TDataSet::First() {
  // CheckBrowseMode posts or cancels a pending edit before the move. AfterScroll is raised only if
  // a record was reached, while BeforeScroll is always raised.
  CheckBrowseMode();
  Raise(BeforeScroll, this);
  InternalFirst();
  FHasRecord = GetRecord(FActiveBuffer, gmNext, true) == grOK;
  FBOF = true;
  FEOF = !FHasRecord;
  FCursorPosValid = true;
  Notify(deDataSetChange, nullptr);
  if (FHasRecord) Raise(AfterScroll, this);
}

void TDataSet::Last() {
  CheckBrowseMode();
  Raise(BeforeScroll, this);
  InternalLast();
  FHasRecord = GetRecord(FActiveBuffer, gmPrior, true) == grOK;
  FEOF = true;
  FBOF = !FHasRecord;
  FCursorPosValid = true;
  Notify(deDataSetChange, nullptr);
  if (FHasRecord) Raise(AfterScroll, this);
}

int TDataSet::MoveBy(int Distance) {
  CheckBrowseMode();
  Raise(BeforeScroll, this);
  int moved = 0;
  // Nothing moves when there is no record, when a forward move starts at Eof, or when a backward
  // move starts at Bof. For example, on the second of three records MoveBy(5) reads two records,
  // the third read fails, Eof is set and 2 is returned.
  if (FHasRecord && ((Distance > 0 && !FEOF) || (Distance < 0 && !FBOF))) {
    // The concrete cursor may have been moved by Locate or BookmarkValid, so it is put back on the
    // active record before stepping from it.
    UpdateCursorPos();
    while (moved != Distance) {
      if (Distance > 0) {
        if (GetRecord(FActiveBuffer, gmNext, true) != grOK) {
          FEOF = true;
          break;
        }
        ++moved;
        FBOF = false;
      } else {
        if (GetRecord(FActiveBuffer, gmPrior, true) != grOK) {
          FBOF = true;
          break;
        }
        --moved;
        FEOF = false;
      }
    }
  }
  // A move of 0 (Next on the last record, for instance) sends no scroll notification and no
  // AfterScroll, although BeforeScroll was already raised.
  if (moved != 0) {
    Notify(deDataSetScroll, nullptr);
    Raise(AfterScroll, this);
  }
  return moved;
}

// --- Editing ----------------------------------------------------------------------------

void TDataSet::UpdateRecord() {
  if (FState != dsEdit && FState != dsInsert && FState != dsSetKey) DatabaseError(SNotEditing, this);
  Notify(deUpdateRecord, nullptr);
}

void TDataSet::LeaveEditing() {
  CheckActive();
  // The links are told first, then UpdateRecord asks them to write pending control edits. Only
  // after that does Modified decide between Post and Cancel.
  Notify(deCheckBrowseMode, nullptr);
  switch (FState) {
    case dsEdit:
    case dsInsert:
      UpdateRecord();
      if (FModified)
        Post();
      else
        Cancel();
      break;
    case dsSetKey:
      // Post flushes the control edits and then returns early, because dsSetKey is not dsEdit or
      // dsInsert, so the dataset stays in dsSetKey.
      Post();
      break;
    default:
      break;
  }
}

void TDataSet::Edit() {
  CheckActive();
  if (FState == dsEdit || FState == dsInsert) return;
  // On an empty dataset Edit becomes Insert, with Insert's own events. Calling Edit while already
  // editing or inserting does nothing.
  if (IsEmpty()) return Insert();
  CheckBrowseMode();
  CheckCanModify();
  Raise(BeforeEdit, this);
  UpdateCursorPos();
  InternalEdit();
  // Edit what is stored now, not what was read when the dataset got here.
  GetRecord(FActiveBuffer, gmCurrent, true);
  SetState(dsEdit);
  Notify(deRecordChange, nullptr);
  Raise(AfterEdit, this);
}

void TDataSet::BeginInsertAppend(bool Append) {
  CheckBrowseMode();
  CheckCanModify();
  Raise(BeforeInsert, this);
  Raise(BeforeScroll, this);
  UpdateCursorPos();
  // The bookmark is taken before the new buffer replaces the record, so that Cancel or a failing
  // OnNewRecord can return to it. It is empty when there was no current record.
  FFormerRecord = GetBookmark();
  if (!Append) InternalInsert();
  InitRecord(FActiveBuffer);
  // An appended record is flagged bfEOF and the cursor goes to the end. An inserted record instead
  // gets InternalInsert at the current position.
  if (Append) {
    SetBookmarkFlag(FActiveBuffer, bfEOF);
    InternalLast();
  }
  FCursorPosValid = true;
}

void TDataSet::FinishInsertAppend() {
  SetState(dsInsert);
  try {
    // OnNewRecord runs in dsInsert, so its assignments pass CheckFieldWritable. The Modified flag
    // they set is then cleared, so a record holding only defaults counts as unmodified and
    // LeaveEditing cancels rather than posts it.
    Raise(OnNewRecord, this);
  } catch (...) {
    SetState(dsBrowse);
    ReturnToFormerRecord();
    throw;
  }
  FModified = false;
  FBOF = FEOF = false;
  Notify(deDataSetChange, nullptr);
  Raise(AfterInsert, this);
  Raise(AfterScroll, this);
}

void TDataSet::Insert() {
  CheckActive();
  BeginInsertAppend(false);
  FinishInsertAppend();
}

void TDataSet::Append() {
  CheckActive();
  BeginInsertAppend(true);
  FinishInsertAppend();
}

void TDataSet::ReturnToFormerRecord() {
  // An empty bookmark, as from an insert into an empty dataset, goes to the first record instead.
  // Resync then reads whatever record is there.
  if (!FFormerRecord.empty()) {
    try {
      InternalGotoBookmark(FFormerRecord.data());
    } catch (const EDatabaseError&) {
      // The former record is gone; the nearest one will do.
    }
  } else {
    InternalFirst();
  }
  FFormerRecord.clear();
  Resync();
}

void TDataSet::Post() {
  // Outside dsEdit, dsInsert and dsSetKey this raises. In dsSetKey it only flushes the control
  // edits.
  UpdateRecord();
  if (FState != dsEdit && FState != dsInsert) return;
  Notify(deCheckBrowseMode, nullptr);
  Raise(BeforePost, this);
  if (FState == dsEdit) UpdateCursorPos();
  // If InternalPost throws, the state stays dsEdit or dsInsert and FFormerRecord is kept, so a
  // later Cancel can still return to the record that was current before.
  InternalPost();
  FFormerRecord.clear();
  SetState(dsBrowse);
  Resync();
  Raise(AfterPost, this);
}

void TDataSet::InternalAddRecord(TRecordBuffer Buffer, bool Append) {
  (void)Buffer;
  // The framework's version does not read Buffer; it only moves to the end for Append and then
  // calls InternalPost.
  if (Append) InternalLast();
  InternalPost();
}

void TDataSet::Cancel() {
  if (FState != dsEdit && FState != dsInsert) return;
  Notify(deCheckBrowseMode, nullptr);
  Raise(BeforeCancel, this);
  // Captured before SetState clears the insert state. A cancelled insert returns to the former
  // record; a cancelled edit re-reads the current one, which drops the edited values.
  const bool wasInsert = FState == dsInsert;
  InternalCancel();
  SetState(dsBrowse);
  if (wasInsert)
    ReturnToFormerRecord();
  else
    Resync();
  Raise(AfterCancel, this);
}

void TDataSet::Delete() {
  CheckActive();
  // Deleting a record that has not been posted is cancelling it.
  if (FState == dsInsert || FState == dsSetKey) return Cancel();
  if (IsEmpty()) DatabaseError(SDataSetEmpty, this);
  CheckCanModify();
  Notify(deCheckBrowseMode, nullptr);
  Raise(BeforeDelete, this);
  Raise(BeforeScroll, this);
  UpdateCursorPos();
  InternalDelete();
  SetState(dsBrowse);
  // After InternalDelete, Resync lands on the record that follows the deleted one, else the one
  // before it, else none.
  Resync();
  Raise(AfterDelete, this);
  Raise(AfterScroll, this);
}

void TDataSet::Refresh() {
  CheckBrowseMode();
  Raise(BeforeRefresh, this);
  UpdateCursorPos();
  // The bookmark is taken before InternalRefresh may rebuild the data.
  const TBookmark bm = GetBookmark();
  InternalRefresh();
  if (!bm.empty()) {
    try {
      InternalGotoBookmark(bm.data());
    } catch (const EDatabaseError&) {
      // Gone: the record now at its place is current.
    }
  }
  Resync();
  Raise(AfterRefresh, this);
}

void TDataSet::SetFields(const std::vector<Variant>& Values) {
  CheckEditMode();
  // Extra values are ignored and missing ones leave the rest of the fields alone. For example,
  // with three fields, {1, empty, "x", 7} sets field 0 to 1, leaves field 1, sets field 2 to "x"
  // and ignores 7.
  const int n = std::min<int>(static_cast<int>(Values.size()), FFields.Count());
  for (int i = 0; i < n; ++i)
    if (!Values[static_cast<std::size_t>(i)].IsEmpty())
      FFields[i]->SetValue(Values[static_cast<std::size_t>(i)]);
}

void TDataSet::AppendRecord(const std::vector<Variant>& Values) {
  Append();
  try {
    SetFields(Values);
    Post();
  } catch (...) {
    // Any failure in the assignments or the post cancels the new record before the exception
    // passes on.
    Cancel();
    throw;
  }
}

void TDataSet::InsertRecord(const std::vector<Variant>& Values) {
  Insert();
  try {
    SetFields(Values);
    Post();
  } catch (...) {
    Cancel();
    throw;
  }
}

// --- Bookmarks --------------------------------------------------------------------------

TBookmark TDataSet::GetBookmark() {
  // An empty bookmark is returned for a closed dataset, for no record, for a dataset that never
  // set a bookmark size, and for a record being inserted.
  if (!FActive || !FHasRecord || FBookmarkSize <= 0 || FState == dsInsert) return {};
  if (GetBookmarkFlag(FActiveBuffer) != bfCurrent) return {};
  TBookmark b(static_cast<std::size_t>(FBookmarkSize));
  GetBookmarkData(FActiveBuffer, b.data());
  return b;
}

void TDataSet::GotoBookmark(const TBookmark& Value) {
  if (Value.empty()) return;
  CheckBrowseMode();
  // A size mismatch raises before BeforeScroll, so no scroll event is seen for a bookmark of the
  // wrong length.
  if (static_cast<int>(Value.size()) != FBookmarkSize) DatabaseError(SBookmarkNotFound, this);
  Raise(BeforeScroll, this);
  InternalGotoBookmark(Value.data());
  Resync();
  Raise(AfterScroll, this);
}

bool TDataSet::BookmarkValid(const TBookmark& Value) {
  if (!FActive || Value.empty() || static_cast<int>(Value.size()) != FBookmarkSize) return false;
  bool ok = true;
  try {
    InternalGotoBookmark(Value.data());
  } catch (const EDatabaseError&) {
    ok = false;
  }
  // Back to where the dataset was.
  if (FState == dsInsert) {
    if (GetBookmarkFlag(FActiveBuffer) == bfEOF)
      InternalLast();
    else if (!FFormerRecord.empty())
      InternalGotoBookmark(FFormerRecord.data());
  } else {
    CursorPosChanged();
    UpdateCursorPos();
  }
  return ok;
}

int TDataSet::CompareBookmarks(const TBookmark& A, const TBookmark& B) {
  // An empty bookmark sorts first. For example, {1,2} against {1,2,0} compares equal over two
  // bytes, and the shorter one comes first, giving -1.
  if (A.empty() || B.empty()) return A.empty() == B.empty() ? 0 : (A.empty() ? -1 : 1);
  const int c = std::memcmp(A.data(), B.data(), std::min(A.size(), B.size()));
  if (c != 0) return c < 0 ? -1 : 1;
  return A.size() == B.size() ? 0 : (A.size() < B.size() ? -1 : 1);
}

// --- Fields -----------------------------------------------------------------------------

TField* TDataSet::FieldByName(const std::string& FieldName) const {
  return FFields.FieldByName(FieldName);
}

std::vector<TField*> TDataSet::GetFieldList(const std::string& FieldNames) const {
  std::vector<TField*> out;
  std::size_t start = 0;
  // Using <= lets the segment after the last ';' be read as well. For example, "A; B;;C " gives A,
  // B and C, because segments that are blank after trimming spaces are skipped. An empty string
  // gives no fields.
  while (start <= FieldNames.size()) {
    std::size_t end = FieldNames.find(';', start);
    if (end == std::string::npos) end = FieldNames.size();
    std::string name = FieldNames.substr(start, end - start);
    while (!name.empty() && name.front() == ' ') name.erase(0, 1);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (!name.empty()) out.push_back(FieldByName(name));
    start = end + 1;
  }
  return out;
}

void TDataSet::CreateFields() {
  for (int i = 0; i < FFieldDefs.Count(); ++i) {
    const TFieldDef& def = FFieldDefs[i];
    TField* f = CreateFieldOfType(def.DataType, this);
    if (!f) DatabaseError(Format("Field '%s' is of an unknown type", def.Name.c_str()), this);
    f->FFieldName = def.Name;
    // Only text fields take their size from the def. Other types keep the size they were created
    // with.
    if (IsTextFieldType(def.DataType)) f->FSize = def.Size;
    f->Required = def.Required;
    f->FDataSet = this;
    FFields.Add(f);
  }
}

void TDataSet::DestroyFields() {
  // Default fields are made with the dataset as owner and freed here;
  // persistent fields stay.
  const std::vector<TField*> fields = FFields.FList;
  for (TField* f : fields)
    if (f->Owner() == this && FDefaultFields) delete f;
}

void TDataSet::BindFields(bool Binding) {
  // When unbinding, calculated fields get FieldNo -1 and all others 0, and every offset returns to
  // 0.
  FCalcFieldsSize = 0;
  for (TField* f : FFields) {
    if (!Binding) {
      f->FFieldNo = f->Calculated() ? -1 : 0;
      f->FOffset = 0;
      continue;
    }
    if (f->FieldKind() == fkData) {
      const int i = FFieldDefs.IndexOf(f->FieldName());
      if (i < 0) DatabaseErrorFmt(SFieldNotFound, f->DisplayName(), this);
      const TFieldDef& def = FFieldDefs[i];
      if (!CompatibleTypes(f->DataType(), def.DataType))
        DatabaseError(Format(SFieldTypeMismatch, f->DisplayName().c_str(), FieldTypeNames(f->DataType()),
                             FieldTypeNames(def.DataType)),
                      this);
      // A text field holds what the data declare, whatever it was made with.
      if (IsTextFieldType(def.DataType)) f->FSize = def.Size;
      f->FFieldNo = def.FieldNo;
    } else {
      f->FFieldNo = -1;
      // The calculated-field area is laid out in field order, with one byte plus the data for each
      // field and a pointer for a blob. For example, a 4-byte calculated field followed by a
      // calculated blob on a 64-bit build gets offsets 0 and 5, making the area 14 bytes.
      f->FOffset = FCalcFieldsSize;
      const int size = f->IsBlob() ? static_cast<int>(sizeof(void*)) : f->DataSize();
      FCalcFieldsSize += 1 + size;
    }
  }
}

// --- Field data ---------------------------------------------------------------------------

bool TDataSet::GetFieldValue(TField* Field, void* Buffer, bool NativeFormat) {
  if (NativeFormat || !IsDateTimeType(Field->DataType())) return GetFieldData(Field, Buffer);
  // The eight bytes hold the largest native date form, which is the millisecond double of
  // ftDateTime. A null Buffer only asks whether there is a value, so no conversion is done.
  std::uint8_t native[8] = {};
  if (!GetFieldData(Field, native)) return false;
  if (Buffer) DataConvert(Field, native, Buffer, false);
  return true;
}

void TDataSet::SetFieldValue(TField* Field, const void* Buffer, bool NativeFormat) {
  // A null Buffer goes straight to SetFieldData, which clears the value without any conversion.
  if (NativeFormat || !Buffer || !IsDateTimeType(Field->DataType())) return SetFieldData(Field, Buffer);
  std::uint8_t native[8] = {};
  DataConvert(Field, Buffer, native, true);
  SetFieldData(Field, native);
}

void TDataSet::DataConvert(TField* Field, const void* Source, void* Dest, bool ToNative) {
  const TFieldType type = Field->DataType();
  if (!IsDateTimeType(type)) {
    std::memcpy(Dest, Source, static_cast<std::size_t>(Field->DataSize()));
    return;
  }
  // The native forms are the time stamp's 4-byte Date for ftDate, its 4-byte Time for ftTime, and
  // an 8-byte millisecond count for ftDateTime.
  if (ToNative) {
    TDateTime v;
    std::memcpy(&v, Source, sizeof v);
    TTimeStamp st;
    if (!TryDateTimeToTimeStamp(v, st)) {
      const char* msg = type == ftDate ? SInvalidDate : type == ftTime ? SInvalidTime : SInvalidDateTime;
      ConvertError(msg, FloatToStr(v));
    }
    if (type == ftDate) {
      std::memcpy(Dest, &st.Date, 4);
    } else if (type == ftTime) {
      std::memcpy(Dest, &st.Time, 4);
    } else {
      const double ms = TimeStampToMSecs(st);
      std::memcpy(Dest, &ms, 8);
    }
    return;
  }
  TDateTime v = 0;
  if (type == ftDate) {
    TTimeStamp st;
    std::memcpy(&st.Date, Source, 4);
    st.Time = 0;
    v = TimeStampToDateTime(st);
  } else if (type == ftTime) {
    std::int32_t t;
    std::memcpy(&t, Source, 4);
    // Milliseconds since midnight become a fraction of a day. For example, 43200000 becomes 0.5,
    // and a value outside 0 to MSecsPerDay becomes 0.
    v = t >= 0 && t < MSecsPerDay ? static_cast<double>(t) / static_cast<double>(MSecsPerDay) : 0;
  } else {
    double ms;
    std::memcpy(&ms, Source, 8);
    TTimeStamp st;
    v = TryMSecsToTimeStamp(ms, st) ? TimeStampToDateTime(st) : 0;
  }
  std::memcpy(Dest, &v, sizeof v);
}

std::unique_ptr<TStream> TDataSet::CreateBlobStream(TField* Field, TBlobStreamMode Mode) {
  (void)Mode;
  DatabaseError(Format("Field '%s' has no blob stream in this dataset", Field->DisplayName().c_str()), this);
}

// --- Filters and search ---------------------------------------------------------------------

void TDataSet::SetFilterText(const std::string& Value) {
  // The framework only stores the filter text and options. Overrides are the ones that apply them.
  FFilterText = Value;
}

void TDataSet::SetFiltered(bool Value) {
  if (FActive) {
    CheckBrowseMode();
    FFiltered = Value;
    // On an open dataset a change of Filtered first leaves edit state and then moves to the first
    // record.
    First();
  } else {
    FFiltered = Value;
  }
}

void TDataSet::SetFilterOptions(TFilterOptions Value) {
  FFilterOptions = Value;
}

bool TDataSet::RecordPassesFilter() {
  bool accept = true;
  // With no handler, every record passes.
  if (OnFilterRecord) OnFilterRecord(this, accept);
  return accept;
}

bool TDataSet::FindRecord(bool Restart, bool GoForward) {
  CheckBrowseMode();
  Raise(BeforeScroll, this);
  FFound = false;
  UpdateCursorPos();
  const TBookmark bm = GetBookmark();
  const bool bof = FBOF, eof = FEOF;
  // Without Restart the scan starts from the current cursor, so the current record itself is not
  // tested. Each record read replaces the active buffer, which is why FHasRecord is set inside the
  // loop.
  if (Restart || !FHasRecord) {
    if (GoForward)
      InternalFirst();
    else
      InternalLast();
  }
  while (GetRecord(FActiveBuffer, GoForward ? gmNext : gmPrior, true) == grOK) {
    FHasRecord = true;
    if (RecordPassesFilter()) {
      FFound = true;
      break;
    }
  }
  if (FFound)
    SettleOnFoundRecord();
  else
    ReturnToRecord(bm, bof, eof);
  return FFound;
}

// A search that found its record makes it current and tells the links and
// the after-scroll handler, as any move does.
void TDataSet::SettleOnFoundRecord() {
  FBOF = FEOF = false;
  FCursorPosValid = true;
  Notify(deDataSetScroll, nullptr);
  Raise(AfterScroll, this);
}

// A search that found nothing (or failed) puts back the record that was
// current before it, with its end-of-data flags.
void TDataSet::ReturnToRecord(const TBookmark& Bookmark, bool Bof, bool Eof) {
  if (!Bookmark.empty()) InternalGotoBookmark(Bookmark.data());
  ReadCurrentIntoActive();
  FBOF = Bof;
  FEOF = Eof;
}

namespace {

bool MatchText(const std::string& value, const std::string& key, TLocateOptions options) {
  std::string v = value;
  // With loPartialKey the value is cut to the key's length. For example, the key "Sm" matches
  // "Smith", while the value "S" never matches the key "Sm".
  if (options.Contains(loPartialKey) && v.size() > key.size()) v.resize(key.size());
  if (options.Contains(loCaseInsensitive)) return os::AnsiCompareText(v, key) == 0;
  return v == key;
}

bool SameStamp(TDateTime a, TDateTime b, TFieldType type) {
  TTimeStamp x, y;
  // Only the parts that the field type holds are compared. Values that do not convert fall back to
  // an exact comparison of the doubles.
  if (!TryDateTimeToTimeStamp(a, x) || !TryDateTimeToTimeStamp(b, y)) return a == b;
  if (type == ftDate) return x.Date == y.Date;
  if (type == ftTime) return x.Time == y.Time;
  return x.Date == y.Date && x.Time == y.Time;
}

TDateTime KeyAsDateTime(const Variant& key, TFieldType type) {
  // A string key is parsed as the field's type first and then as a general date-time. If neither
  // works, a conversion error is raised.
  if (key.VarType() != varString) return key.AsDateTime();
  TDateTime d = 0;
  const std::string text = key.AsString();
  if (type == ftDate && TryStrToDate(text, d)) return d;
  if (type == ftTime && TryStrToTime(text, d)) return d;
  if (TryStrToDateTime(text, d)) return d;
  const char* msg = type == ftDate ? SInvalidDate : type == ftTime ? SInvalidTime : SInvalidDateTime;
  ConvertError(msg, text);
}

bool MatchValue(TField* field, const Variant& key, TLocateOptions options) {
  // A clear key matches only a null field, and a null field matches no other key.
  if (key.IsClear()) return field->IsNull();
  if (field->IsNull()) return false;
  const TFieldType type = field->DataType();
  if (IsTextFieldType(type) || IsBlobFieldType(type))
    return MatchText(field->AsString(), key.AsString(), options);
  switch (type) {
    case ftBoolean:
      return field->AsBoolean() == key.AsBoolean();
    case ftSmallint:
    case ftWord:
    case ftInteger:
    case ftAutoInc:
    case ftLargeint:
      // A floating key is compared as a double. For example, the integer 3 matches 3.0 but not
      // 3.5.
      if (key.VarType() == varDouble || key.VarType() == varCurrency)
        return static_cast<double>(field->AsLargeInt()) == key.AsDouble();
      return field->AsLargeInt() == key.AsInt64();
    case ftDate:
    case ftTime:
    case ftDateTime:
      return SameStamp(field->AsDateTime(), KeyAsDateTime(key, type), type);
    default:
      return field->AsFloat() == key.AsDouble();
  }
}

}  // namespace

bool TDataSet::LocateRecord(const std::vector<TField*>& Keys, const Variant& KeyValues,
                            TLocateOptions Options) {
  if (Keys.empty()) return false;
  // With several key fields, KeyValues must be an array with at least one element per key, and any
  // extra elements are ignored. With a single key, an array gives its first element.
  if (Keys.size() > 1 && (!KeyValues.IsArray() || KeyValues.ArrayCount() < static_cast<int>(Keys.size())))
    throw EVariantError("Variant array index out of bounds");
  // The scan always starts from the first record and stops at the first full match. A failing key
  // ends the test of that record early. When nothing matches, the cursor is left past the end.
  InternalFirst();
  while (GetRecord(FActiveBuffer, gmNext, true) == grOK) {
    FHasRecord = true;
    bool all = true;
    for (std::size_t i = 0; i < Keys.size() && all; ++i) {
      const Variant& key = KeyValues.IsArray() ? KeyValues[static_cast<int>(i)] : KeyValues;
      all = MatchValue(Keys[i], key, Options);
    }
    if (all) return true;
  }
  return false;
}

bool TDataSet::Locate(const std::string& KeyFields, const Variant& KeyValues, TLocateOptions Options) {
  CheckBrowseMode();
  // The key names are resolved before BeforeScroll, so a bad field name raises without any scroll
  // event.
  const std::vector<TField*> keys = GetFieldList(KeyFields);
  Raise(BeforeScroll, this);
  UpdateCursorPos();
  const TBookmark bm = GetBookmark();
  const bool bof = FBOF, eof = FEOF, had = FHasRecord;
  bool found = false;
  try {
    found = LocateRecord(keys, KeyValues, Options);
  } catch (...) {
    ReturnToRecord(bm, bof, eof);
    // The record flag is restored as well, so a dataset that had no record before the failed
    // search does not end up with one.
    FHasRecord = had && FHasRecord;
    throw;
  }
  if (found)
    SettleOnFoundRecord();
  else
    ReturnToRecord(bm, bof, eof);
  return found;
}

Variant TDataSet::Lookup(const std::string& KeyFields, const Variant& KeyValues,
                         const std::string& ResultFields) {
  // Lookup raises no scroll events and sends no notification, and it always puts the record back.
  // It matches exactly and case-sensitively, because it uses empty options.
  CheckBrowseMode();
  const std::vector<TField*> keys = GetFieldList(KeyFields);
  const std::vector<TField*> results = GetFieldList(ResultFields);
  UpdateCursorPos();
  const TBookmark bm = GetBookmark();
  const bool bof = FBOF, eof = FEOF;
  Variant result = Variant::Null();
  auto restore = [&] {
    if (!bm.empty()) InternalGotoBookmark(bm.data());
    ReadCurrentIntoActive();
    FBOF = bof, FEOF = eof;
  };
  try {
    if (LocateRecord(keys, KeyValues, TLocateOptions{})) {
      // A single result field gives its value directly; several give an array in list order. When
      // nothing matches the result stays null.
      if (results.size() == 1) {
        result = results[0]->Value();
      } else {
        std::vector<Variant> values;
        for (TField* f : results) values.push_back(f->Value());
        result = Variant::Array(std::move(values));
      }
    }
  } catch (...) {
    restore();
    throw;
  }
  restore();
  return result;
}

}  // namespace velmorak
