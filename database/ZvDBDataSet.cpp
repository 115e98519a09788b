// ZvDBDataSet: the cursor's database binding, its record buffers and its
// field access.
#include "database/ZvDBDataSet.h"

#include <algorithm>
#include <cstring>

#include "platform/classes/DateTime.h"

namespace velmorak {

namespace {

// The native forms of the zero date-time value, 30 December 1899 at
// midnight, which a cleared or new date or date-time field holds.
constexpr std::int32_t kZeroDate = DateDelta;
// The millisecond form of a time stamp whose Date is DateDelta and whose Time is 0, held as a
// double because a date-time field stores 8 bytes.
constexpr double kZeroDateTime = static_cast<double>(DateDelta) * static_cast<double>(MSecsPerDay);

// Scans Owner's components in order and returns the first TZvSession whose AutoSessionName is set;
// a null Owner or no such session gives nullptr.
TZvSession* AutoSessionOf(TComponent* Owner) {
  if (!Owner) return nullptr;
  for (int i = 0; i < Owner->ComponentCount(); ++i) {
    auto* s = dynamic_cast<TZvSession*>(Owner->Components(i));
    if (s && s->AutoSessionName()) return s;
  }
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// TZvDBDataSet

TZvDBDataSet::TZvDBDataSet(TComponent* AOwner) : TDataSet(AOwner) {
  // An owning database lends its session name; otherwise an auto-named session beside this dataset
  // does; otherwise FSessionName keeps its default.
  if (auto* db = dynamic_cast<TZvDatabase*>(AOwner))
    FSessionName = db->SessionName();
  else if (TZvSession* s = AutoSessionOf(AOwner))
    FSessionName = s->SessionName();
}

void TZvDBDataSet::Error(const std::string& Message) const {
  DatabaseError(Message, this);
}

TZvSession* TZvDBDataSet::DBSession() const {
  return Sessions().SessionByName(FSessionName);
}

// An unchanged name returns before any check, so assigning the current name to an open dataset is
// harmless; a new name is refused while active or while a database is still held.
void TZvDBDataSet::SetDatabaseName(const std::string& Value) {
  if (Value == FDatabaseName) return;
  if (Active()) Error(SDataSetOpen);
  if (FDatabase) Error(SDatabaseOpen);
  FDatabaseName = Value;
  DataEvent(dePropertyChange);
}

// Unlike SetDatabaseName, this checks for an inactive dataset even when the name does not change.
void TZvDBDataSet::SetSessionName(const std::string& Value) {
  CheckInactive();
  FSessionName = Value;
  DataEvent(dePropertyChange);
}

// While active the new name is ignored without an error or a property-change event.
void TZvDBDataSet::SetLinkSessionName(const std::string& Value) {
  if (!Active()) FSessionName = Value;
}

void TZvDBDataSet::CloseDataSet() {
  Close();
}

void TZvDBDataSet::OpenCursor(bool InfoQuery) {
  TZvSession* session = DBSession();
  // A database the program placed in the default session but meant for this
  // cursor's named session moves there.
  if (session != DefaultSession() && !session->FindDatabase(FDatabaseName))
    if (TZvDatabase* db = DefaultSession()->FindDatabase(FDatabaseName))
      if (!db->Temporary() && !db->Connected()) db->SetSessionName(session->SessionName());
  // The framework calls CloseCursor after a failure from here on, which
  // hands the database back.
  FDatabase = session->OpenDatabase(FDatabaseName, this, true);
  // Registering before CheckCanAccess means that when the access check throws, the CloseCursor
  // that follows finds a registered dataset to unregister.
  FDatabase->RegisterDataSet(this);
  FDatabase->CheckCanAccess();
  // The base cursor opens last, once the database is open and access is checked.
  TDataSet::OpenCursor(InfoQuery);
}

void TZvDBDataSet::CloseCursor() {
  TDataSet::CloseCursor();
  // FDatabase is cleared before the database is released, and a cursor that never got a database
  // skips the release altogether.
  if (TZvDatabase* db = FDatabase) {
    FDatabase = nullptr;
    db->UnregisterDataSet(this);
    if (TZvSession* s = db->Session()) s->CloseDatabase(db);
  }
}

// ---------------------------------------------------------------------------
// TZvEDataSet

TZvEDataSet::TZvEDataSet(TComponent* AOwner)
    : TZvDBDataSet(AOwner), FParser(std::make_unique<TFilterParser>(this)) {}

TZvEDataSet::~TZvEDataSet() = default;

// The OnFilterRecord handler runs first, and a rejection there means the parser is never
// consulted; an empty Filter text accepts without the parser.
bool TZvEDataSet::RecordPasses() {
  if (OnFilterRecord) {
    bool accept = true;
    OnFilterRecord(this, accept);
    if (!accept) return false;
  }
  return Filter().empty() || FParser->Passes(FilterOptions());
}

// An equal value returns before CheckInactive; the database is updated only if the session and the
// database already exist, since FindSession and FindDatabase look up without creating.
void TZvEDataSet::SetMediumType(TZvDBMediumType Value) {
  if (Value == FMediumType) return;
  CheckInactive();
  FMediumType = Value;
  if (TZvSession* s = Sessions().FindSession(FSessionName))
    if (TZvDatabase* db = s->FindDatabase(FDatabaseName)) db->SetMediumType(Value);
}

void TZvEDataSet::SetPassword(const std::string& Password) {
  TZvDatabase* db = DBSession()->OpenDatabase(FDatabaseName, this, false);
  db->SetPassword(Password);
}

// The buffer field access works on depends on State: an empty dataset in browse yields nullptr, so
// GetFieldData reports no data; in dsSetKey it is the key buffer at FKeyBufferIndex, or nullptr
// when there are none.
TRecordBuffer TZvEDataSet::GetActiveRecBuf() {
  switch (State()) {
    case dsBrowse:
    case dsBlockRead:
      return IsEmpty() ? nullptr : ActiveBuffer();
    case dsEdit:
    case dsInsert:
    case dsNewValue:
      return ActiveBuffer();
    case dsSetKey:
      return FKeyBuffers.empty() ? nullptr : FKeyBuffers[static_cast<std::size_t>(FKeyBufferIndex)];
    case dsCalcFields:
      return CalcBuffer();
    case dsFilter:
      return FFilterBuffer;
    default:
      return nullptr;
  }
}

// --- layout -------------------------------------------------------------------

void TZvEDataSet::ComputeLayout() {
  // Lays out data fields whose FieldNo is 1..Count, in Fields() order; index 0 and any field not
  // laid out stay -1 / nullptr. A blob takes one pointer. Example with 8-byte pointers: a 4-byte
  // field, a blob, then a 10-byte field get offsets 0, 4 and 12, and FPhysicalDataSize ends at 22.
  FPhysicalDataSize = 0;
  FBufferOffsets.assign(static_cast<std::size_t>(FieldDefs().Count()) + 1, -1);
  FFieldsByNo.assign(static_cast<std::size_t>(FieldDefs().Count()) + 1, nullptr);
  FBlobSlots.clear();
  for (TField* f : Fields()) {
    const int no = f->FieldNo();
    if (f->FieldKind() != fkData || no <= 0 || no > FieldDefs().Count()) continue;
    FBufferOffsets[static_cast<std::size_t>(no)] = FPhysicalDataSize;
    FFieldsByNo[static_cast<std::size_t>(no)] = f;
    if (f->IsBlob()) FBlobSlots.push_back(FPhysicalDataSize);
    FPhysicalDataSize += f->IsBlob() ? static_cast<int>(sizeof(TMemoryStream*)) : f->DataSize();
  }
}

void TZvEDataSet::ClearLayout() {
  FPhysicalDataSize = 0;
  FBufferOffsets.clear();
  FFieldsByNo.clear();
  FBlobSlots.clear();
}

TMemoryStream* TZvEDataSet::SlotStream(TRecordBuffer Buffer, const TField* Field) const {
  if (!Buffer || !Field || !Field->IsBlob() || Field->FieldKind() != fkData) return nullptr;
  const int no = Field->FieldNo();
  if (no <= 0 || no >= static_cast<int>(FBufferOffsets.size()) ||
      FBufferOffsets[static_cast<std::size_t>(no)] < 0)
    return nullptr;
  TMemoryStream* s;
  // The offset carries no alignment, for instance 4 for a pointer after a 4-byte field, so the
  // pointer is copied out with memcpy rather than read through a cast.
  std::memcpy(&s, Buffer + FBufferOffsets[static_cast<std::size_t>(no)], sizeof s);
  return s;
}

// Each blob slot of the zero-filled buffer gets its own TOptimBlobStream, which FreeRecordBuffer
// deletes. Both walk FBlobSlots, so the layout must not change between allocating a buffer and
// freeing it.
TRecordBuffer TZvEDataSet::AllocRecordBuffer() {
  ++FBufferGeneration;
  const auto size = static_cast<std::size_t>(RecordBufferSize());
  auto* buffer = new std::uint8_t[size]();
  for (int off : FBlobSlots) {
    TMemoryStream* s = new TOptimBlobStream(this, FDatabase);
    std::memcpy(buffer + off, &s, sizeof s);
  }
  return buffer;
}

void TZvEDataSet::FreeRecordBuffer(TRecordBuffer& Buffer) {
  if (!Buffer) return;
  for (int off : FBlobSlots) {
    TMemoryStream* s;
    std::memcpy(&s, Buffer + off, sizeof s);
    delete s;
  }
  delete[] Buffer;
  Buffer = nullptr;
}

void TZvEDataSet::ClearCalcFields(TRecordBuffer Buffer) {
  // Calculated fields live right after the physical data, from offset FPhysicalDataSize.
  if (Buffer && CalcFieldsSize() > 0)
    std::memset(Buffer + FPhysicalDataSize, 0, static_cast<std::size_t>(CalcFieldsSize()));
}

void TZvEDataSet::InternalInitRecord(TRecordBuffer Buffer) {
  if (!Buffer) return;
  ClearCalcFields(Buffer);
  // The clock is read only for a date or time field, which starts at now.
  const bool dated = std::any_of(FFieldsByNo.begin(), FFieldsByNo.end(), [](const TField* f) {
    return f && (f->DataType() == ftDate || f->DataType() == ftTime);
  });
  TTimeStamp stamp;
  if (dated && !TryDateTimeToTimeStamp(Now(), stamp)) stamp = TTimeStamp{};
  for (TField* f : FFieldsByNo) {
    if (!f) continue;
    std::uint8_t* slot = Buffer + FBufferOffsets[static_cast<std::size_t>(f->FieldNo())];
    if (f->IsBlob()) {
      TMemoryStream* s = SlotStream(Buffer, f);
      // Blob streams are emptied in place rather than replaced, so the buffer keeps ownership of
      // the same stream objects.
      if (auto* o = dynamic_cast<TOptimBlobStream*>(s)) o->Setup(0, false, false);
      s->SetSize(0);
      continue;
    }
    std::memset(slot, 0, static_cast<std::size_t>(f->DataSize()));
    switch (f->DataType()) {
      case ftDate:
        std::memcpy(slot, &stamp.Date, 4);
        break;
      case ftTime:
        std::memcpy(slot, &stamp.Time, 4);
        break;
      case ftDateTime:
        std::memcpy(slot, &kZeroDateTime, 8);
        break;
      default:
        break;
    }
  }
}

std::int32_t TZvEDataSet::BufferRecIndex(TRecordBuffer Buffer) const {
  std::int32_t v;
  // The record index is the 4 bytes that follow the physical data and the calculated fields.
  std::memcpy(&v, Buffer + FPhysicalDataSize + CalcFieldsSize(), 4);
  return v;
}

// --- field access ---------------------------------------------------------------

bool TZvEDataSet::GetFieldData(TField* Field, void* Buffer) {
  TRecordBuffer rec = GetActiveRecBuf();
  if (!rec) return false;
  if (Field->FieldKind() != fkData) {
    // A calculated or lookup value is a flag byte (nonzero when not null) followed by DataSize
    // bytes. A null Buffer only tests for null.
    const std::uint8_t* p = rec + FPhysicalDataSize + Field->Offset();
    const bool notNull = p[0] != 0;
    if (notNull && Buffer) std::memcpy(Buffer, p + 1, static_cast<std::size_t>(Field->DataSize()));
    return notNull;
  }
  // Blobs are not read through here; their data sits in the slot's stream.
  if (Field->IsBlob()) Error(SGeneralError);
  const int no = Field->FieldNo();
  if (no <= 0 || no >= static_cast<int>(FBufferOffsets.size()) ||
      FBufferOffsets[static_cast<std::size_t>(no)] < 0)
    return false;
  if (Buffer)
    std::memcpy(Buffer, rec + FBufferOffsets[static_cast<std::size_t>(no)],
                static_cast<std::size_t>(Field->DataSize()));
  // A laid-out stored field is never null, so this reports true even when it holds its zero value.
  return true;
}

void TZvEDataSet::SetFieldData(TField* Field, const void* Buffer) {
  TRecordBuffer rec = GetActiveRecBuf();
  if (!rec) return;
  const auto size = static_cast<std::size_t>(Field->DataSize());
  if (Field->FieldKind() != fkData) {
    std::uint8_t* p = rec + FPhysicalDataSize + Field->Offset();
    // A null Buffer marks a calculated value null and zeroes its bytes.
    p[0] = Buffer ? 1 : 0;
    if (Buffer)
      std::memcpy(p + 1, Buffer, size);
    else
      std::memset(p + 1, 0, size);
  } else {
    if (Field->IsBlob()) Error(SGeneralError);
    const int no = Field->FieldNo();
    if (no <= 0 || no >= static_cast<int>(FBufferOffsets.size()) ||
        FBufferOffsets[static_cast<std::size_t>(no)] < 0)
      return;
    std::uint8_t* slot = rec + FBufferOffsets[static_cast<std::size_t>(no)];
    if (Buffer) {
      std::memcpy(slot, Buffer, size);
    } else {
      // A stored field has no null: clearing it stores its type's zero value
      // (empty text, 0, false, 30 December 1899 at midnight).
      std::memset(slot, 0, size);
      // ftTime needs no special case, because its zero, midnight, is all zero bytes.
      if (Field->DataType() == ftDate) std::memcpy(slot, &kZeroDate, 4);
      if (Field->DataType() == ftDateTime) std::memcpy(slot, &kZeroDateTime, 8);
    }
  }
  // Writes made while computing calculated fields or while filtering raise no field-change event.
  if (State() != dsCalcFields && State() != dsFilter) DataEvent(deFieldChange, Field);
}

void TZvEDataSet::DataConvert(TField* Field, const void* Source, void* Dest, bool ToNative) {
  const TFieldType type = Field->DataType();
  // Date and time fields are stored as time-stamp parts: a date as its day number, a time as
  // milliseconds of the day, and a date-time as total milliseconds in a double.
  if (type != ftDate && type != ftTime && type != ftDateTime) {
    TDataSet::DataConvert(Field, Source, Dest, ToNative);
    return;
  }
  if (ToNative) {
    TDateTime value;
    std::memcpy(&value, Source, sizeof value);
    TTimeStamp stamp;
    if (!TryDateTimeToTimeStamp(value, stamp))
      throw EConvertError(Format("'%s' is not a valid date and time", Format("%.17g", value).c_str()));
    if (type == ftDate) {
      std::memcpy(Dest, &stamp.Date, 4);
    } else if (type == ftTime) {
      std::memcpy(Dest, &stamp.Time, 4);
    } else {
      const double ms = TimeStampToMSecs(stamp);
      std::memcpy(Dest, &ms, 8);
    }
    return;
  }
  TTimeStamp stamp;
  bool ok = true;
  if (type == ftDate) {
    std::memcpy(&stamp.Date, Source, 4);
    stamp.Time = 0;
  } else if (type == ftTime) {
    std::memcpy(&stamp.Time, Source, 4);
    // With Date set to DateDelta, the converted value carries only the time of day.
    stamp.Date = DateDelta;
  } else {
    double ms;
    std::memcpy(&ms, Source, 8);
    ok = TryMSecsToTimeStamp(ms, stamp);
  }
  // A stored value outside the calendar reads as 0.
  const TDateTime value = ok ? TimeStampToDateTime(stamp) : 0.0;
  std::memcpy(Dest, &value, sizeof value);
}

// --- record numbers -----------------------------------------------------------------

int TZvEDataSet::GetRecNo() {
  UpdateCursorPos();
  // Before the first record (FCurrentPos -1), a non-empty dataset reports 1; an empty one reports
  // 0.
  if (FCurrentPos == -1 && GetRecordCount() > 0) return 1;
  return FCurrentPos + 1;
}

void TZvEDataSet::SetRecNo(int Value) {
  CheckBrowseMode();
  // 0 passes the range check and moves to FCurrentPos -1. Asking for the current record returns
  // without firing the scroll events. Example: with 5 records, SetRecNo(3) sets FCurrentPos to 2
  // and then resyncs.
  if (Value < 0 || Value > GetRecordCount() || Value == GetRecNo()) return;
  if (BeforeScroll) BeforeScroll(this);
  FCurrentPos = Value - 1;
  Resync();
  if (AfterScroll) AfterScroll(this);
}

}  // namespace velmorak
