// ZvDBSearch: the selecting half of the table cursor — filters (the record
// test, the filter pass and the filter properties), the record search of
// FindFirst..FindLast, Locate and Lookup, and master/detail ranges. All of
// them shrink or search CursorList; none touches storage's lists.
//
// What each costs: a filter pass reads every record of CursorList once, and
// only the fields the filter names unless OnFilterRecord is assigned (it may
// read any field). Locate with a matching index is one binary search in
// storage's list of that index and a look-up in the map from record index
// to position in CursorList (a second search and one look-up per equal key
// when the first record with the key is hidden); without one it reads only
// the key fields of each record. A range is two binary searches.
#include <algorithm>
#include <cstring>
#include <optional>

#include "database/ZvDBTable.h"
#include "platform/classes/SysUtils.h"

namespace velmorak {

namespace {

constexpr const char* SKeyValueCount = "%d key values given for %d key fields";
constexpr const char* SNoStoredKey = "Field '%s' has no stored value to search on";
constexpr const char* SRangeSizes = "A range needs as many low as high values (%d and %d given)";
constexpr const char* STooManyRangeValues = "%d range values given for index '%s' of %d key fields";
constexpr const char* STooManyMasterFields = "MasterFields names %d fields but index '%s' has %d key fields";

// Percent of Done out of Count, rounded to the nearest integer with ties to
// the even one, computed exactly.
int HalfEvenPercent(int Done, int Count) {
  const std::int64_t num = static_cast<std::int64_t>(Done) * 100, den = Count;
  std::int64_t q = num / den;
  const std::int64_t twice = (num % den) * 2;
  if (twice > den || (twice == den && (q & 1) != 0)) ++q;
  return static_cast<int>(q);
}

bool IsTextKey(TFieldType t) {
  return t == ftString || t == ftFixedChar || t == ftWideString;
}

}  // namespace

// ---------------------------------------------------------------------------
// Filters

std::vector<std::uint8_t> TZvTable::FilterMask() {
  if (OnFilterRecord) return {};
  std::vector<std::uint8_t> mask(static_cast<std::size_t>(FTableIO->FieldDefs().Count()), 0);
  // A filter that names no field still needs a carrier list; an all-zero
  // mask is one with every item inactive.
  if (!Filter().empty())
    for (const TExprNode* n = FParser->Nodes().Head; n; n = n->Next)
      if (n->Kind == nkField && n->Field && n->Field->FieldNo() > 0 &&
          n->Field->FieldNo() <= static_cast<int>(mask.size()))
        mask[static_cast<std::size_t>(n->Field->FieldNo() - 1)] = 1;
  return mask;
}

void TZvTable::FinishFilterPass(TDataSetState Old) {
  RestoreState(Old == dsFilter ? dsBrowse : Old);
  FFilterBuffer = FOwnFilterBuffer;
  FCurrentPos = -1;
}

void TZvTable::ActivateFilters() {
  std::optional<TDatabaseWait> wait;
  if (DBSession()->SQLHourGlass()) wait.emplace();
  const TDataSetState old = SetTempState(dsFilter);
  FFilterBuffer = FOwnFilterBuffer;
  try {
    if (!Filter().empty()) FParser->Parse(Filter());
    SetMask(FFilterBinding, FilterMask());
    Bind(FFilterBinding, FFilterBuffer);
    const int count = static_cast<int>(FCursorList.size());
    TRecordList passing;
    passing.reserve(FCursorList.size());
    for (int i = 0; i < count; ++i) {
      FCurrentPos = i;
      FTableIO->ReadRecord(FFilterBinding.Plan, FCursorList, i);
      if (RecordPasses()) passing.push_back(FCursorList[static_cast<std::size_t>(i)]);
      if (OnFilterProgress) OnFilterProgress(this, HalfEvenPercent(i, count));
    }
    if (passing.size() != FCursorList.size()) {
      FCursorList.swap(passing);
      ListChanged();
    }
  } catch (...) {
    wait.reset();
    FinishFilterPass(old);
    try {
      First();
    } catch (...) {
      // The first error is the one to report.
    }
    throw;
  }
  wait.reset();
  FinishFilterPass(old);
  First();
}

void TZvTable::DeactivateFilters() {
  SelectIndex();
  // A range stays in force beneath a filter, so lifting the filter keeps it.
  if (FRangeActive && FIndexNo >= 0) RestrictToRange(FCursorList);
  FCurrentPos = -1;
  First();
  FModifiable = true;
}

void TZvTable::SetFiltered(bool Value) {
  if (!Active()) {
    StoreFiltered(Value);
    return;
  }
  CheckBrowseMode();
  if (Value != Filtered()) {
    if (Value)
      ActivateFilters();
    else
      DeactivateFilters();
    StoreFiltered(Value);
  }
  First();
}

void TZvTable::SetFilterText(const std::string& Value) {
  SetFilterData(Value, FilterOptions());
}

void TZvTable::SetFilterOptions(TFilterOptions Value) {
  SetFilterData(Filter(), Value);
}

void TZvTable::SetFilterData(const std::string& Text, TFilterOptions Options) {
  const std::string oldText = Filter();
  const TFilterOptions oldOptions = FilterOptions();
  if (Active()) {
    CheckBrowseMode();
    if (!Text.empty()) FParser->Parse(Text);
  }
  const bool changed = Text != oldText || Options != oldOptions;
  StoreFilterText(Text);
  StoreFilterOptions(Options);
  if (!changed || !Active() || !Filtered()) return;
  try {
    DeactivateFilters();
    ActivateFilters();
  } catch (...) {
    // Back to the filter that was in force, shown as it was.
    StoreFilterText(oldText);
    StoreFilterOptions(oldOptions);
    try {
      DeactivateFilters();
      ActivateFilters();
    } catch (...) {
      // The new filter's error is the one to report.
    }
    throw;
  }
}

void TZvTable::DoAfterOpen() {
  if (MasterLinked()) MasterChanged();
  if (Filtered()) ActivateFilters();
  TZvEDataSet::DoAfterOpen();
}

// ---------------------------------------------------------------------------
// FindFirst, FindNext, FindPrior, FindLast

bool TZvTable::FindRecord(bool Restart, bool GoForward) {
  CheckBrowseMode();
  if (BeforeScroll) BeforeScroll(this);
  SetFound(false);
  UpdateCursorPos();
  const int before = FCurrentPos;
  const int count = static_cast<int>(FCursorList.size());
  int pos = GoForward ? (Restart ? 0 : std::max(FCurrentPos + 1, 0))
                      : (Restart ? count - 1 : std::min(FCurrentPos - 1, count - 1));
  bool found = false;
  if (!Filter().empty()) FParser->Parse(Filter());
  // The records are read into the active buffer, which the filter state
  // then shows to the record test.
  const TDataSetState old = SetTempState(dsFilter);
  FFilterBuffer = ActiveBuffer();
  try {
    for (; pos >= 0 && pos < count; pos += GoForward ? 1 : -1) {
      FCurrentPos = pos;
      ReadRecordData(ActiveBuffer(), pos);
      if (RecordPasses()) {
        found = true;
        break;
      }
    }
  } catch (...) {
    RestoreState(old);
    FFilterBuffer = FOwnFilterBuffer;
    FCurrentPos = before;
    try {
      Resync();
    } catch (...) {
      // The search's error is the one to report.
    }
    throw;
  }
  RestoreState(old);
  FFilterBuffer = FOwnFilterBuffer;
  if (!found) FCurrentPos = before;
  SetFound(found);
  Resync();
  if (found && AfterScroll) AfterScroll(this);
  return found;
}

// ---------------------------------------------------------------------------
// Locate and Lookup

int TZvTable::ListPosition(std::int32_t RecIndex) {
  if (!FPosMapValid) {
    std::int32_t top = -1;
    for (const TRecordEntry& e : FCursorList) top = std::max(top, e.RecIndex);
    FPosMap.assign(static_cast<std::size_t>(top + 1), -1);
    for (std::size_t i = 0; i < FCursorList.size(); ++i)
      if (FCursorList[i].RecIndex >= 0)
        FPosMap[static_cast<std::size_t>(FCursorList[i].RecIndex)] = static_cast<int>(i);
    FPosMapValid = true;
  }
  if (RecIndex < 0 || RecIndex >= static_cast<std::int32_t>(FPosMap.size())) return -1;
  const int pos = FPosMap[static_cast<std::size_t>(RecIndex)];
  return pos >= 0 && pos < static_cast<int>(FCursorList.size()) &&
                 FCursorList[static_cast<std::size_t>(pos)].RecIndex == RecIndex
             ? pos
             : -1;
}

int TZvTable::ChooseIndex(const std::vector<TField*>& Keys, bool CaseInsensitive) const {
  bool text = false;
  for (const TField* f : Keys) text = text || IsTextKey(f->DataType());
  const TZvIndexDefs& indexes = FTableIO->IndexDefs();
  for (int j = 0; j < indexes.Count(); ++j) {
    const TZvIndexDef& d = indexes.Items(j);
    if (text && d.Has(tiCaseInsensitive) != CaseInsensitive) continue;
    if (d.FieldNumbers.size() != Keys.size()) continue;
    bool same = true;
    for (std::size_t m = 0; m < Keys.size() && same; ++m) same = d.FieldNumbers[m] == Keys[m]->FieldNo() - 1;
    if (same) return j;
  }
  return -1;
}

int TZvTable::LocateKey(const std::string& KeyFields, const Variant& KeyValues, TLocateOptions Options,
                        bool ReadFound) {
  const std::vector<TField*> keys = GetFieldList(KeyFields);
  if (keys.empty()) return -1;
  for (const TField* f : keys)
    if (f->FieldKind() != fkData || f->FieldNo() <= 0 || f->FieldNo() > FieldNoCount())
      DatabaseErrorFmt(SNoStoredKey, f->DisplayName(), this);
  const int given = KeyValues.IsArray() ? KeyValues.ArrayCount() : 1;
  if ((keys.size() > 1 && (!KeyValues.IsArray() || given != static_cast<int>(keys.size()))) || given < 1)
    Error(Format(SKeyValueCount, given, static_cast<int>(keys.size())));
  CursorPosChanged();
  const bool partial = Options.Contains(loPartialKey);
  const bool ci = Options.Contains(loCaseInsensitive);
  TRecordBuffer key = TempBuffer();
  const TDataSetState old = SetTempState(dsFilter);
  FFilterBuffer = key;
  int found = -1;
  try {
    InternalInitRecord(key);
    for (std::size_t i = 0; i < keys.size(); ++i)
      keys[i]->SetValue(KeyValues.IsArray() ? KeyValues[static_cast<int>(i)] : KeyValues);
    TFieldBuffers& keyBuffers = Bind(FLocateBinding, key);
    const int index = ChooseIndex(keys, ci);
    if (index >= 0) {
      const int listNo = index + 1;
      if (!FTableIO->GetList(listNo)) FTableIO->BuildRecordList(listNo, false);
      const TRecordList& list = *FTableIO->GetList(listNo);
      int cmp = 0;
      const int first = FTableIO->SearchIndexBound(keyBuffers, list, partial, 0, cmp, true, index);
      if (cmp == 0) found = ListPosition(list[static_cast<std::size_t>(first)].RecIndex);
      if (cmp == 0 && found < 0) {
        // The first record with the key, in the index's order, that this
        // cursor shows: a hidden duplicate does not hide a visible one.
        const int last = FTableIO->SearchIndexBound(keyBuffers, list, partial, 0, cmp, false, index);
        for (int p = first + 1; p <= last && found < 0; ++p)
          found = ListPosition(list[static_cast<std::size_t>(p)].RecIndex);
      }
    } else {
      std::vector<std::uint8_t> mask(static_cast<std::size_t>(FTableIO->FieldDefs().Count()), 0);
      for (const TField* f : keys) mask[static_cast<std::size_t>(f->FieldNo() - 1)] = 1;
      SetMask(FScanBinding, std::move(mask));
      TFieldBuffers& stored = Bind(FScanBinding, FScanBuffer);
      const int count = static_cast<int>(FCursorList.size());
      for (int pos = 0; pos < count && found < 0; ++pos) {
        FTableIO->ReadRecord(FScanBinding.Plan, FCursorList, pos);
        bool all = true;
        for (std::size_t i = 0; i < keys.size() && all; ++i) {
          const int f = keys[i]->FieldNo() - 1;
          TFieldBufferItem& k = keyBuffers.Items(f);
          TFieldBufferItem& v = stored.Items(f);
          all = TZvTableIO::CompareFieldValues(TFieldBuffers::ValuePointer(k), TFieldBuffers::ValueSize(k),
                                               TFieldBuffers::ValuePointer(v), TFieldBuffers::ValueSize(v),
                                               k.FieldType, partial, ci) == 0;
        }
        if (all) found = pos;
      }
    }
    if (found >= 0 && ReadFound) ReadRecordData(key, found);
  } catch (...) {
    RestoreState(old);
    FFilterBuffer = FOwnFilterBuffer;
    throw;
  }
  RestoreState(old);
  FFilterBuffer = FOwnFilterBuffer;
  return found;
}

bool TZvTable::Locate(const std::string& KeyFields, const Variant& KeyValues, TLocateOptions Options) {
  CheckBrowseMode();
  if (BeforeScroll) BeforeScroll(this);
  const int pos = LocateKey(KeyFields, KeyValues, Options, false);
  if (pos < 0) return false;
  FCurrentPos = pos;
  Resync();
  if (AfterScroll) AfterScroll(this);
  return true;
}

Variant TZvTable::Lookup(const std::string& KeyFields, const Variant& KeyValues,
                         const std::string& ResultFields) {
  CheckBrowseMode();
  const std::vector<TField*> results = GetFieldList(ResultFields);
  if (LocateKey(KeyFields, KeyValues, TLocateOptions{}, true) < 0) return Variant::Null();
  TRecordBuffer record = TempBuffer();
  GetCalcFields(record);
  const TDataSetState old = SetTempState(dsFilter);
  FFilterBuffer = record;
  Variant result;
  try {
    if (results.size() == 1) {
      result = results[0]->Value();
    } else {
      std::vector<Variant> values;
      values.reserve(results.size());
      for (TField* f : results) values.push_back(f->Value());
      result = Variant::Array(std::move(values));
    }
  } catch (...) {
    RestoreState(old);
    FFilterBuffer = FOwnFilterBuffer;
    throw;
  }
  RestoreState(old);
  FFilterBuffer = FOwnFilterBuffer;
  return result;
}

// ---------------------------------------------------------------------------
// Ranges and the master link

void TZvTable::SetMasterSource(TDataSource* Value) {
  if (Value && IsLinkedTo(Value)) DatabaseError(SCircularDataLink, this);
  FMasterLink->SetDataSource(Value);
}

void TZvTable::SetMasterFields(const std::string& Value) {
  // Counted before the link takes the names, so that a list the index cannot
  // take leaves the old one in force.
  if (Active()) {
    int names = 0;
    for (std::size_t at = 0; at <= Value.size();) {
      const std::size_t end = std::min(Value.find(';', at), Value.size());
      if (Value.substr(at, end - at).find_first_not_of(' ') != std::string::npos) ++names;
      at = end + 1;
    }
    CheckMasterFieldCount(names);
  }
  FMasterLink->SetFieldNames(Value);
}

void TZvTable::CheckMasterFieldCount(int Count) const {
  if (FIndexNo < 0) return;
  const TZvIndexDef& def = FTableIO->IndexDefs().Items(FIndexNo);
  if (Count > static_cast<int>(def.FieldNumbers.size()))
    Error(Format(STooManyMasterFields, Count, def.Name.c_str(), static_cast<int>(def.FieldNumbers.size())));
}

void TZvTable::SetRangeKey(int K, const std::vector<Variant>& Values) {
  TRecordBuffer buffer = FKeyBuffers[static_cast<std::size_t>(K)];
  InternalInitRecord(buffer);
  const TZvIndexDef& def = FTableIO->IndexDefs().Items(FIndexNo);
  const TDataSetState old = SetTempState(dsSetKey);
  FKeyBufferIndex = K;
  try {
    for (std::size_t m = 0; m < Values.size(); ++m) {
      const int no = def.FieldNumbers[m] + 1;
      TField* f = FieldOfNo(no);
      if (!f) DatabaseErrorFmt(SNoStoredKey, FTableIO->FieldDefs().Items(no - 1).Name, this);
      f->SetValue(Values[m]);
    }
  } catch (...) {
    RestoreState(old);
    FKeyBufferIndex = 0;
    throw;
  }
  RestoreState(old);
  FKeyBufferIndex = 0;
}

void TZvTable::RestrictToRange(const TRecordList& List) {
  if (FRangeKeyCount <= 0) {
    // No key field constrained: the whole list.
    FCursorList = List;
    ListChanged();
    return;
  }
  TFieldBuffers& low = Bind(FKeyBindings[0], FKeyBuffers[0]);
  TFieldBuffers& high = Bind(FKeyBindings[1], FKeyBuffers[1]);
  int cmpLo = 0, cmpHi = 0;
  int lo = FTableIO->SearchIndexBound(low, List, false, FRangeKeyCount, cmpLo, true, FIndexNo);
  int hi = FTableIO->SearchIndexBound(high, List, false, FRangeKeyCount, cmpHi, false, FIndexNo);
  if (cmpLo == -2 || cmpHi == -2) return;  // an empty list stays as it is
  // lo: the first entry not below the start key; hi: the last not above the
  // end key.
  if (cmpLo == 1) ++lo;
  if (cmpHi == -1) --hi;
  TRecordList range;
  if (lo <= hi) range.assign(List.begin() + lo, List.begin() + hi + 1);
  FCursorList.swap(range);
  ListChanged();
}

void TZvTable::ApplyRange(const std::vector<Variant>& Low, const std::vector<Variant>& High) {
  CheckActive();
  if (FIndexNo < 0) return;
  const TZvIndexDef& def = FTableIO->IndexDefs().Items(FIndexNo);
  if (Low.size() != High.size())
    Error(Format(SRangeSizes, static_cast<int>(Low.size()), static_cast<int>(High.size())));
  if (Low.size() > def.FieldNumbers.size())
    Error(Format(STooManyRangeValues, static_cast<int>(Low.size()), def.Name.c_str(),
                 static_cast<int>(def.FieldNumbers.size())));
  if (Filtered()) SetFiltered(false);
  CheckBrowseMode();
  SetRangeKey(0, Low);
  SetRangeKey(1, High);
  FRangeKeyCount = static_cast<int>(Low.size());
  const int listNo = FIndexNo + 1;
  if (!FTableIO->GetList(listNo)) FTableIO->BuildRecordList(listNo, false);
  RestrictToRange(*FTableIO->GetList(listNo));
  FRangeActive = true;
  FCurrentPos = -1;
  First();
}

void TZvTable::MasterChanged() {
  if (!Active() || FIndexNo < 0) return;  // without an index a detail shows every record
  const std::vector<TField*>& fields = FMasterLink->Fields();
  CheckMasterFieldCount(static_cast<int>(fields.size()));
  std::vector<Variant> values;
  values.reserve(fields.size());
  for (TField* f : fields) values.push_back(f->Value());
  ApplyRange(values, values);
}

void TZvTable::CancelRange() {
  if (!Active()) return;
  CheckBrowseMode();
  UpdateCursorPos();
  FRangeActive = false;
  FRangeKeyCount = 0;
  SelectIndex();
  Resync();
  First();
  FModifiable = true;
  if (Filtered()) ActivateFilters();
}

}  // namespace velmorak
