// Fields: the field classes' conversions between texts, variants and the
// native forms, and the field and index definition lists.
#include "platform/dataset/Fields.h"

#include <cmath>
#include <cstring>

#include "platform/classes/FormatSettings.h"
#include "platform/dataset/DataSet.h"
#include "platform/os/Locale.h"

namespace velmorak {

namespace {

// Compares two words byte by byte with std::tolower. Each byte is cast to unsigned char first, so
// bytes above 127 are never passed to tolower as negative values.
bool SameWordNoCase(const std::string& a, const std::string& b) {
  // An empty word never matches, not even another empty word. So if TrueBoolStr or FalseBoolStr is
  // empty, only the literal "true" or "false" can match in TBooleanField::SetAsString.
  if (a.size() != b.size() || a.empty()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

// Field names match when each byte pair is equal, either as is or after os::AnsiUpperChar, so
// "CustNo" and "CUSTNO" match. Unlike SameWordNoCase, two empty names do match.
bool SameFieldName(const std::string& A, const std::string& B) {
  if (A.size() != B.size()) return false;
  for (std::size_t i = 0; i < A.size(); ++i) {
    const unsigned char a = static_cast<unsigned char>(A[i]), b = static_cast<unsigned char>(B[i]);
    // The plain equality test comes first, so the upper-casing call is made only for bytes that
    // differ.
    if (a != b && os::AnsiUpperChar(a) != os::AnsiUpperChar(b)) return false;
  }
  return true;
}

// --- TField ----------------------------------------------------------------------

TField::TField(TComponent* AOwner, TFieldType DataType) : TComponent(AOwner), FDataType(DataType) {}

TField::~TField() {
  // Taking the field out of its dataset's list here means TFields never keeps a pointer to a
  // destroyed field.
  if (FDataSet) FDataSet->FFields.Remove(this);
}

void TField::CheckDataSet() const {
  if (!FDataSet) DatabaseErrorFmt(SDataSetMissing, DisplayName(), this);
}

void TField::SetDataSet(TDataSet* Value) {
  // Assigning the same dataset again returns at once, so the field is not checked as a duplicate
  // of itself.
  if (Value == FDataSet) return;
  // Both the old and the new dataset must be closed, because the field list changes on both sides.
  if (FDataSet && FDataSet->Active()) DatabaseError(SDataSetOpen, FDataSet);
  if (Value && Value->Active()) DatabaseError(SDataSetOpen, Value);
  // The name clash is checked only against the new dataset. A field with an empty name can join
  // any closed dataset.
  if (Value && !FFieldName.empty() && Value->FindField(FFieldName))
    DatabaseErrorFmt(SDuplicateFieldName, FFieldName, Value);
  if (FDataSet) FDataSet->FFields.Remove(this);
  FDataSet = Value;
  // FFieldNo is reset on every move, to -1 when Calculated() and 0 otherwise, so a number from the
  // old dataset is never carried over.
  FFieldNo = Calculated() ? -1 : 0;
  if (FDataSet) FDataSet->FFields.Add(this);
}

void TField::SetFieldName(const std::string& Value) {
  if (FDataSet && FDataSet->Active()) DatabaseError(SDataSetOpen, FDataSet);
  // The SameFieldName test lets a field be renamed to another case spelling of its own name.
  // Without it, FindField would find this field and report it as a duplicate.
  if (FDataSet && !SameFieldName(Value, FFieldName) && FDataSet->FindField(Value))
    DatabaseErrorFmt(SDuplicateFieldName, Value, FDataSet);
  FFieldName = Value;
}

void TField::SetSize(int Value) {
  if (FDataSet && FDataSet->Active()) DatabaseError(SDataSetOpen, FDataSet);
  // A negative size is stored as 0.
  FSize = Value < 0 ? 0 : Value;
}

void TField::SetFieldKind(TFieldKind Value) {
  if (FDataSet && FDataSet->Active()) DatabaseError(SDataSetOpen, FDataSet);
  FFieldKind = Value;
  // A new kind can make the field calculated or not, so FFieldNo is derived again by the same rule
  // as in SetDataSet.
  FFieldNo = Calculated() ? -1 : 0;
}

void TField::VarCastError() {
  DatabaseErrorFmt(SInvalidVarCast, DisplayName(), FDataSet);
}

bool TField::GetData(void* Buffer, bool NativeFormat) {
  CheckDataSet();
  // The result is whatever the dataset's GetFieldValue reports. IsNull reads false from it as "no
  // value".
  return FDataSet->GetFieldValue(this, Buffer, NativeFormat);
}

void TField::SetData(const void* Buffer, bool NativeFormat) {
  CheckDataSet();
  // Writability is checked before any bytes reach the dataset, so a rejected write leaves the
  // record unchanged.
  FDataSet->CheckFieldWritable(this);
  FDataSet->SetFieldValue(this, Buffer, NativeFormat);
}

Variant TField::Value() {
  return GetAsVariant();
}

void TField::SetValue(const Variant& Value) {
  // A clear variant empties the field through Clear rather than going to SetVarValue, where
  // subclasses would have to convert it.
  if (Value.IsClear())
    Clear();
  else
    SetVarValue(Value);
}

std::string TField::AsString() {
  // The base accessors all go through GetAsVariant. Subclasses override them to read their own
  // stored form directly.
  return GetAsVariant().AsString();
}
void TField::SetAsString(const std::string& Value) {
  SetVarValue(Variant(Value));
}

std::int32_t TField::AsInteger() {
  const Variant v = GetAsVariant();
  // A null value reads as 0 instead of being converted. The other base getters follow the same
  // rule, with false for booleans and 0 for dates.
  return v.IsNull() ? 0 : v.AsInteger();
}
void TField::SetAsInteger(std::int32_t Value) {
  SetVarValue(Variant(Value));
}

std::int64_t TField::AsLargeInt() {
  const Variant v = GetAsVariant();
  return v.IsNull() ? 0 : v.AsInt64();
}
void TField::SetAsLargeInt(std::int64_t Value) {
  SetVarValue(Variant(Value));
}

double TField::AsFloat() {
  const Variant v = GetAsVariant();
  return v.IsNull() ? 0 : v.AsDouble();
}
void TField::SetAsFloat(double Value) {
  SetVarValue(Variant(Value));
}

bool TField::AsBoolean() {
  const Variant v = GetAsVariant();
  return v.IsNull() ? false : v.AsBoolean();
}
void TField::SetAsBoolean(bool Value) {
  SetVarValue(Variant(Value));
}

TDateTime TField::AsDateTime() {
  const Variant v = GetAsVariant();
  return v.IsNull() ? 0 : v.AsDateTime();
}
void TField::SetAsDateTime(TDateTime Value) {
  SetVarValue(Variant::FromDateTime(Value));
}

bool TField::IsNull() {
  // A null buffer asks the dataset only whether a value exists, and no bytes are copied.
  return !GetData(nullptr);
}
void TField::Clear() {
  // A null buffer passed to SetData is what stands for clearing the value.
  SetData(nullptr);
}

// --- TStringField ------------------------------------------------------------------

TStringField::TStringField(TComponent* AOwner, TFieldType DataType) : TField(AOwner, DataType) {
  // The default width is 20 characters. It is set through SetSize so that the open-dataset check
  // applies.
  SetSize(20);
}

std::string TStringField::AsString() {
  char small[256];
  std::vector<char> large;
  char* p = small;
  // A 256-byte stack buffer is used unless DataSize is larger; then a heap buffer of exactly
  // DataSize bytes is used.
  const std::size_t n = static_cast<std::size_t>(DataSize());
  if (n > sizeof small) {
    large.resize(n);
    p = large.data();
  }
  // The buffer starts as an empty text in case GetData reports a value but writes nothing.
  p[0] = '\0';
  if (!GetData(p)) return {};
  // The text ends at the first zero byte or after n-1 bytes, whichever comes first. With DataSize
  // 21, at most 20 characters come back, and the last byte is kept for the terminator.
  return std::string(p, strnlen(p, n - 1));
}

void TStringField::SetAsString(const std::string& Value) {
  // Stored text is single-byte ANSI, so Size bytes are Size characters.
  const std::size_t n = static_cast<std::size_t>(Size());
  char small[256];
  std::vector<char> large;
  char* p = small;
  if (n + 1 > sizeof small) {
    large.resize(n + 1);
    p = large.data();
  }
  // Longer text is cut to Size: with Size 20, a 25-character value keeps only its first 20
  // characters.
  const std::size_t used = std::min(n, Value.size());
  std::memcpy(p, Value.data(), used);
  // Everything after the text, including the terminator at p[n], is zeroed. The dataset therefore
  // always receives n+1 bytes with no stale bytes after the text.
  std::memset(p + used, 0, n + 1 - used);
  SetData(p);
}

Variant TStringField::GetAsVariant() {
  // Null is tested first, so a stored empty text yields an empty-string variant, not Null.
  if (IsNull()) return Variant::Null();
  return Variant(AsString());
}

void TStringField::SetVarValue(const Variant& Value) {
  // Array variants are refused. Anything else is turned into text by Variant::AsString and then
  // cut to Size.
  if (Value.IsArray()) VarCastError();
  SetAsString(Value.AsString());
}

// --- TIntegerField -----------------------------------------------------------------

TIntegerField::TIntegerField(TComponent* AOwner, TFieldType DataType) : TField(AOwner, DataType) {
  // FMin and FMax are the limits that CheckRange enforces, for example 0 to 65535 for ftWord. Any
  // type not listed gets the 32-bit signed range.
  switch (DataType) {
    case ftSmallint:
      FMin = INT16_MIN, FMax = INT16_MAX;
      break;
    case ftWord:
      FMin = 0, FMax = UINT16_MAX;
      break;
    case ftLargeint:
      FMin = INT64_MIN, FMax = INT64_MAX;
      break;
    default:
      FMin = INT32_MIN, FMax = INT32_MAX;
      break;
  }
}

// This byte width matches the copies in AsLargeInt and SetAsLargeInt: 2 bytes for ftSmallint and
// ftWord, 8 for ftLargeint, 4 otherwise.
int TIntegerField::DataSize() const {
  switch (DataType()) {
    case ftSmallint:
    case ftWord:
      return 2;
    case ftLargeint:
      return 8;
    default:
      return 4;
  }
}

std::int64_t TIntegerField::AsLargeInt() {
  // A zeroed 8-byte buffer holds the widest form. memcpy into a typed local reads the bytes
  // without depending on the buffer's alignment.
  std::uint8_t buf[8] = {};
  // No value reads as 0, which matches the base getter's rule for null.
  if (!GetData(buf)) return 0;
  switch (DataType()) {
    case ftSmallint: {
      // The same two bytes read differently by type: FF FF gives -1 for ftSmallint, because it is
      // sign-extended, and 65535 for ftWord.
      std::int16_t v;
      std::memcpy(&v, buf, 2);
      return v;
    }
    case ftWord: {
      std::uint16_t v;
      std::memcpy(&v, buf, 2);
      return v;
    }
    case ftLargeint: {
      std::int64_t v;
      std::memcpy(&v, buf, 8);
      return v;
    }
    default: {
      std::int32_t v;
      std::memcpy(&v, buf, 4);
      return v;
    }
  }
}

std::int32_t TIntegerField::AsInteger() {
  const std::int64_t v = AsLargeInt();
  // Only a value outside 32 bits fails here. For example, an ftLargeint holding 5000000000 raises
  // a range error here, while AsLargeInt still returns it.
  if (v < INT32_MIN || v > INT32_MAX) FieldRangeError(IntToStr(v), DisplayName(), INT32_MIN, INT32_MAX);
  return static_cast<std::int32_t>(v);
}

void TIntegerField::CheckRange(std::int64_t Value, const std::string& Text) {
  // Text is the value as the caller gave it, so the error message shows the input rather than a
  // reformatted number.
  if (Value < FMin || Value > FMax) FieldRangeError(Text, DisplayName(), FMin, FMax);
}

void TIntegerField::SetAsLargeInt(std::int64_t Value) {
  // The range is checked before narrowing, so the casts below never wrap. For example, 70000 on an
  // ftSmallint field raises an error instead of being stored cut down.
  CheckRange(Value, IntToStr(Value));
  std::uint8_t buf[8] = {};
  switch (DataType()) {
    case ftSmallint: {
      const std::int16_t v = static_cast<std::int16_t>(Value);
      std::memcpy(buf, &v, 2);
      break;
    }
    case ftWord: {
      const std::uint16_t v = static_cast<std::uint16_t>(Value);
      std::memcpy(buf, &v, 2);
      break;
    }
    case ftLargeint:
      std::memcpy(buf, &Value, 8);
      break;
    default: {
      const std::int32_t v = static_cast<std::int32_t>(Value);
      std::memcpy(buf, &v, 4);
      break;
    }
  }
  SetData(buf);
}

std::string TIntegerField::AsString() {
  if (IsNull()) return {};
  return IntToStr(AsLargeInt());
}

void TIntegerField::SetAsString(const std::string& Value) {
  // Empty text clears the field instead of being parsed as a number.
  if (Value.empty()) return Clear();
  std::int64_t v;
  if (!TryStrToInt64(Value, v)) ConvertError(SInvalidIntegerValue, Value);
  // Checking here lets the error quote the caller's own text, such as leading zeros. SetAsLargeInt
  // then checks the same value again.
  CheckRange(v, Value);
  SetAsLargeInt(v);
}

Variant TIntegerField::GetAsVariant() {
  if (IsNull()) return Variant::Null();
  const std::int64_t v = AsLargeInt();
  // Only ftLargeint yields a 64-bit variant. The other types fit in 32 bits because of their FMin
  // and FMax, for example ftWord's 65535.
  return DataType() == ftLargeint ? Variant(v) : Variant(static_cast<std::int32_t>(v));
}

void TIntegerField::SetVarValue(const Variant& Value) {
  switch (Value.VarType()) {
    case varString:
      return SetAsString(Value.AsString());
    case varBoolean:
    case varInteger:
    case varInt64:
      // A boolean variant is stored as the number AsInt64 gives for it.
      return SetAsLargeInt(Value.AsInt64());
    case varDouble:
    case varCurrency:
    case varDate: {
      // Only whole numbers: a fraction would be lost without a word.
      const double d = Value.AsDouble();
      // NaN, infinities, fractions and magnitudes of 9.2e18 or more are refused, so the cast stays
      // inside the int64 range. For example, 3.0 stores 3, while 3.5 raises an error.
      if (!std::isfinite(d) || d != std::trunc(d) || std::fabs(d) >= 9.2e18)
        ConvertError(SInvalidIntegerValue, FloatToStr(d));
      return SetAsLargeInt(static_cast<std::int64_t>(d));
    }
    default:
      VarCastError();
  }
}

// --- TFloatField -------------------------------------------------------------------

TFloatField::TFloatField(TComponent* AOwner, TFieldType DataType) : TField(AOwner, DataType) {}

double TFloatField::AsFloat() {
  double d = 0;
  // A null value reads as 0. d also starts as 0, so nothing uninitialised is ever returned.
  return GetData(&d) ? d : 0;
}

void TFloatField::SetAsFloat(double Value) {
  // NaN and infinities are refused before they reach the dataset.
  if (!std::isfinite(Value)) ConvertError(SInvalidFloatValue, FloatToStr(Value));
  SetData(&Value);
}

std::string TFloatField::AsString() {
  double d = 0;
  if (!GetData(&d)) return {};
  return FloatToStr(d);
}

void TFloatField::SetAsString(const std::string& Value) {
  if (Value.empty()) return Clear();
  double d;
  if (!TryStrToFloat(Value, d)) ConvertError(SInvalidFloatValue, Value);
  SetData(&d);
}

Variant TFloatField::GetAsVariant() {
  double d = 0;
  if (!GetData(&d)) return Variant::Null();
  // A currency field gives a currency variant; every other float type gives a plain double.
  return DataType() == ftCurrency ? Variant::FromCurrency(d) : Variant(d);
}

void TFloatField::SetVarValue(const Variant& Value) {
  switch (Value.VarType()) {
    case varString:
      return SetAsString(Value.AsString());
    case varBoolean:
    case varInteger:
    case varInt64:
    case varDouble:
    case varCurrency:
    case varDate:
      // Every numeric kind, boolean and date included, is stored as its AsDouble value.
      return SetAsFloat(Value.AsDouble());
    default:
      VarCastError();
  }
}

// --- TBooleanField -----------------------------------------------------------------

TBooleanField::TBooleanField(TComponent* AOwner) : TField(AOwner, ftBoolean) {}

bool TBooleanField::AsBoolean() {
  std::int16_t v = 0;
  // The value is stored as a 16-bit integer. Any nonzero value reads as true, and a null value
  // reads as false.
  return GetData(&v) && v != 0;
}

void TBooleanField::SetAsBoolean(bool Value) {
  const std::int16_t v = Value ? 1 : 0;
  SetData(&v);
}

std::string TBooleanField::AsString() {
  std::int16_t v = 0;
  if (!GetData(&v)) return {};
  // Output text comes from the current format settings, so it can differ from "true" and "false".
  return v ? FormatSettings().TrueBoolStr : FormatSettings().FalseBoolStr;
}

void TBooleanField::SetAsString(const std::string& Value) {
  if (Value.empty()) return Clear();
  const TFormatSettings& s = FormatSettings();
  // Either the format settings' word or the English word is accepted, with case ignored, so "TRUE"
  // sets true. Any other non-empty text raises SInvalidBoolValue.
  if (SameWordNoCase(Value, s.TrueBoolStr) || SameWordNoCase(Value, "true")) return SetAsBoolean(true);
  if (SameWordNoCase(Value, s.FalseBoolStr) || SameWordNoCase(Value, "false")) return SetAsBoolean(false);
  ConvertError(SInvalidBoolValue, Value);
}

Variant TBooleanField::GetAsVariant() {
  std::int16_t v = 0;
  if (!GetData(&v)) return Variant::Null();
  return Variant(v != 0);
}

void TBooleanField::SetVarValue(const Variant& Value) {
  switch (Value.VarType()) {
    case varString:
      return SetAsString(Value.AsString());
    case varBoolean:
    case varInteger:
    case varInt64:
    case varDouble:
    case varCurrency:
      // varDate is not in this list, so a date variant falls to VarCastError.
      return SetAsBoolean(Value.AsBoolean());
    default:
      VarCastError();
  }
}

// --- TDateTimeField ----------------------------------------------------------------

TDateTimeField::TDateTimeField(TComponent* AOwner, TFieldType DataType) : TField(AOwner, DataType) {}

TDateTime TDateTimeField::AsDateTime() {
  TDateTime d = 0;
  // NativeFormat is false on both reads and writes, so the dataset passes dates in the non-native
  // form as a TDateTime.
  return GetData(&d, false) ? d : 0;
}

void TDateTimeField::SetAsDateTime(TDateTime Value) {
  SetData(&Value, false);
}

std::string TDateTimeField::AsString() {
  TDateTime d = 0;
  if (!GetData(&d, false)) return {};
  switch (DataType()) {
    case ftDate:
      return DateToStr(d);
    case ftTime:
      return TimeToStr(d);
    default:
      return DateTimeToStr(d);
  }
}

void TDateTimeField::SetAsString(const std::string& Value) {
  if (Value.empty()) return Clear();
  TDateTime d = 0;
  switch (DataType()) {
    case ftDate:
      // Date fields also accept full date-time text, and time fields do the same on the ftTime
      // branch. Other date-time types need full date-time text.
      if (!TryStrToDate(Value, d) && !TryStrToDateTime(Value, d)) ConvertError(SInvalidDate, Value);
      break;
    case ftTime:
      if (!TryStrToTime(Value, d) && !TryStrToDateTime(Value, d)) ConvertError(SInvalidTime, Value);
      break;
    default:
      if (!TryStrToDateTime(Value, d)) ConvertError(SInvalidDateTime, Value);
  }
  SetAsDateTime(d);
}

Variant TDateTimeField::GetAsVariant() {
  TDateTime d = 0;
  if (!GetData(&d, false)) return Variant::Null();
  return Variant::FromDateTime(d);
}

void TDateTimeField::SetVarValue(const Variant& Value) {
  switch (Value.VarType()) {
    case varString:
      return SetAsString(Value.AsString());
    case varInteger:
    case varInt64:
    case varDouble:
    case varCurrency:
    case varDate:
      // Numbers are taken as TDateTime values through AsDouble. Booleans are not listed and raise
      // VarCastError.
      return SetAsDateTime(Value.AsDouble());
    default:
      VarCastError();
  }
}

// --- TBlobField --------------------------------------------------------------------

TBlobField::TBlobField(TComponent* AOwner, TFieldType DataType) : TField(AOwner, DataType) {}

std::int64_t TBlobField::BlobSize() {
  CheckDataSet();
  // The read stream exists only for this statement. The temporary owner releases it as soon as
  // Size has been read.
  return DataSet()->CreateBlobStream(this, bmRead)->Size();
}

std::string TBlobField::AsString() {
  CheckDataSet();
  std::unique_ptr<TStream> s = DataSet()->CreateBlobStream(this, bmRead);
  // The string is sized to the whole blob, and the stream is rewound so the read starts at byte 0.
  std::string out(static_cast<std::size_t>(s->Size()), '\0');
  s->SetPosition(0);
  // An empty blob skips the read, so ReadBuffer is never called with a count of 0.
  if (!out.empty()) s->ReadBuffer(out.data(), static_cast<std::int64_t>(out.size()));
  return out;
}

void TBlobField::SetAsString(const std::string& Value) {
  CheckDataSet();
  DataSet()->CheckFieldWritable(this);
  std::unique_ptr<TStream> s = DataSet()->CreateBlobStream(this, bmWrite);
  // The write stream is opened even for empty text. Clear relies on this path, writing nothing.
  if (!Value.empty()) s->WriteBuffer(Value.data(), static_cast<std::int64_t>(Value.size()));
}

bool TBlobField::IsNull() {
  CheckDataSet();
  // A stored blob is never read through the plain field-data path.
  if (Calculated() && !DataSet()->GetFieldValue(this, nullptr, true)) return true;
  return BlobSize() == 0;
}

void TBlobField::Clear() {
  SetAsString(std::string());
}

void TBlobField::LoadFromStream(TStream& Stream) {
  CheckDataSet();
  DataSet()->CheckFieldWritable(this);
  std::unique_ptr<TStream> s = DataSet()->CreateBlobStream(this, bmWrite);
  // Only the bytes from the source's current position to its end are copied. A stream already at
  // its end copies nothing.
  const std::int64_t rest = Stream.Size() - Stream.Position();
  if (rest > 0) s->CopyFrom(Stream, rest);
}

void TBlobField::SaveToStream(TStream& Stream) {
  CheckDataSet();
  std::unique_ptr<TStream> s = DataSet()->CreateBlobStream(this, bmRead);
  // An empty blob skips the copy, so the target stream is left untouched.
  if (s->Size() > 0) Stream.CopyFrom(*s, 0);
}

void TBlobField::LoadFromFile(const std::string& FileName) {
  // The source file is opened for reading, and other writers are shut out while its bytes are
  // copied.
  TFileStream f(FileName, os::fmOpenRead | os::fmShareDenyWrite);
  LoadFromStream(f);
}

void TBlobField::SaveToFile(const std::string& FileName) {
  // TFileStream::fmCreate is used to open the target before the blob is saved into it.
  TFileStream f(FileName, TFileStream::fmCreate);
  SaveToStream(f);
}

Variant TBlobField::GetAsVariant() {
  if (IsNull()) return Variant::Null();
  return Variant(AsString());
}

void TBlobField::SetVarValue(const Variant& Value) {
  if (Value.IsArray()) VarCastError();
  SetAsString(Value.AsString());
}

// --- Factory -----------------------------------------------------------------------

TField* CreateFieldOfType(TFieldType DataType, TComponent* AOwner) {
  // Several types share one class and keep their DataType, for example ftWideString and ftGuid
  // become TStringField. Any type not listed returns nullptr, which callers must handle.
  switch (DataType) {
    case ftString:
    case ftWideString:
    case ftGuid:
      return new TStringField(AOwner, DataType);
    case ftFixedChar:
      return new TFixedCharField(AOwner);
    case ftSmallint:
      return new TSmallintField(AOwner);
    case ftWord:
      return new TWordField(AOwner);
    case ftInteger:
      return new TIntegerField(AOwner);
    case ftAutoInc:
      return new TAutoIncField(AOwner);
    case ftLargeint:
      return new TLargeintField(AOwner);
    case ftBoolean:
      return new TBooleanField(AOwner);
    case ftFloat:
      return new TFloatField(AOwner);
    case ftCurrency:
      return new TCurrencyField(AOwner);
    case ftDate:
      return new TDateField(AOwner);
    case ftTime:
      return new TTimeField(AOwner);
    case ftDateTime:
      return new TDateTimeField(AOwner);
    case ftMemo:
    case ftFmtMemo:
    case ftOraClob:
      return new TMemoField(AOwner, DataType);
    case ftGraphic:
      return new TGraphicField(AOwner);
    case ftBlob:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob:
      return new TBlobField(AOwner, DataType);
    default:
      return nullptr;
  }
}

// --- TFields -----------------------------------------------------------------------

int TFields::IndexOf(const TField* Field) const {
  // This search compares pointers, not names, and returns -1 when the field is absent.
  for (std::size_t i = 0; i < FList.size(); ++i)
    if (FList[i] == Field) return static_cast<int>(i);
  return -1;
}

TField* TFields::FindField(const std::string& FieldName) const {
  // Exact spelling first: the usual case, and the cheapest.
  for (TField* f : FList)
    if (f->FieldName() == FieldName) return f;
  // The second pass ignores case. So if both "id" and "ID" exist, the exact spelling asked for is
  // found by the first pass.
  for (TField* f : FList)
    if (SameFieldName(f->FieldName(), FieldName)) return f;
  return nullptr;
}

TField* TFields::FieldByName(const std::string& FieldName) const {
  TField* f = FindField(FieldName);
  if (!f) DatabaseErrorFmt(SFieldNotFound, FieldName, FDataSet);
  return f;
}

void TFields::Add(TField* Field) {
  // Nothing is checked here. SetDataSet has already refused a clashing name before calling Add.
  FList.push_back(Field);
}

void TFields::Remove(TField* Field) {
  const int i = IndexOf(Field);
  // Only the first copy of the pointer is removed. A field that is not in the list is ignored.
  if (i >= 0) FList.erase(FList.begin() + i);
}

// --- Definitions -------------------------------------------------------------------

TFieldDef& TFieldDefs::Add(const std::string& Name, TFieldType DataType, int Size, bool Required) {
  auto def = std::make_unique<TFieldDef>();
  def->Name = Name;
  def->DataType = DataType;
  def->Size = Size;
  def->Required = Required;
  // FieldNo counts from 1 and is taken before the push, so the first definition gets 1 and the
  // third gets 3.
  def->FieldNo = Count() + 1;
  FItems.push_back(std::move(def));
  // Each definition lives in its own unique_ptr, so growing FItems does not move it and the
  // returned reference stays valid.
  return *FItems.back();
}

int TFieldDefs::IndexOf(const std::string& Name) const {
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (SameFieldName(FItems[i]->Name, Name)) return static_cast<int>(i);
  return -1;
}

const TFieldDef& TFieldDefs::Find(const std::string& Name) const {
  const int i = IndexOf(Name);
  if (i < 0) DatabaseErrorFmt(SFieldNotFound, Name);
  return Items(i);
}

TIndexDef& TIndexDefs::Add(const std::string& Name, const std::string& Fields, TIndexOptions Options) {
  auto def = std::make_unique<TIndexDef>();
  def->Name = Name;
  def->Fields = Fields;
  def->Options = Options;
  // Unlike field definitions, index definitions get no number, and a duplicate name is not
  // refused.
  FItems.push_back(std::move(def));
  return *FItems.back();
}

int TIndexDefs::IndexOf(const std::string& Name) const {
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (SameFieldName(FItems[i]->Name, Name)) return static_cast<int>(i);
  return -1;
}

const TIndexDef& TIndexDefs::Find(const std::string& Name) const {
  const int i = IndexOf(Name);
  if (i < 0) DatabaseErrorFmt("Index '%s' not found", Name);
  return Items(i);
}

}  // namespace velmorak
