// ZvdbRecords: the commands of the zvdb tool that read and write records,
// all through table cursors (TZvTable) as the installer works: records are
// walked with First/Next, values read and written with FieldByName, blobs
// through their streams, and every value given on the command line is
// handed to its field's own conversion (Value := the text), so the tool
// refuses exactly what the cursor refuses.
//
// In the shell a table's cursor stays open from one command to the next, so
// each command first puts it back to a plain state: no edit pending, no
// filter, no range, and the index it needs.
#include <algorithm>
#include <cmath>
#include <ostream>
#include <sstream>

#include "database/ZvDB.h"
#include "database/ZvDBTable.h"
#include "tools/zvdb/Json.h"
#include "tools/zvdb/ZvdbInternal.h"

namespace velmorak::zvdb {

namespace {

std::string FieldLabel(const TField* F) {
  return "field '" + ToUtf8(F->FieldName()) + "'";
}

std::vector<std::string> SplitList(const std::string& Text, char Separator) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (std::size_t at; (at = Text.find(Separator, from)) != std::string::npos; from = at + 1)
    parts.push_back(Text.substr(from, at - from));
  parts.push_back(Text.substr(from));
  return parts;
}

// The key fields of an index, as IndexDefs lists them.
std::vector<std::string> IndexFields(const TIndexDef& D) {
  return SplitList(D.Fields, ';');
}

bool IsBinaryBlob(const TField* F) {
  return F->IsBlob() && !IsMemoFieldType(F->DataType());
}

bool IsFloat(const TField* F) {
  return F->DataType() == ftFloat || F->DataType() == ftCurrency;
}

// --- Values out ----------------------------------------------------------------------

// A field's value in the schema's forms, as plain text (text and csv).
std::string PlainValue(TField* F) {
  if (F->DataType() == ftBoolean) return F->AsBoolean() ? "true" : "false";
  if (IsFloat(F)) return FloatToStr(F->AsFloat());
  if (IsBinaryBlob(F)) return ToBase64(F->AsString());
  return ToUtf8(F->AsString());
}

// The same value in JSON, as create reads it.
std::string JsonValue(TField* F) {
  switch (F->DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
      return F->AsString();
    case ftBoolean:
      return PlainValue(F);
    case ftFloat:
    case ftCurrency: {
      const double v = F->AsFloat();
      return std::isfinite(v) ? FloatToStr(v) : "null";
    }
    default:
      if (IsBinaryBlob(F)) return "{\"base64\": " + json::Quote(PlainValue(F)) + "}";
      return json::Quote(PlainValue(F));
  }
}

std::string Csv(const std::string& S) {
  if (S.find_first_of(",\"\r\n") == std::string::npos) return S;
  std::string out = "\"";
  for (const char c : S) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

// Writes tables of records in one of dump's formats: text (a "# table"
// line, then tab-separated names and values), csv, or one JSON document
// {"tables": [{"name": ..., "rows": [{field: value, ...}]}]}.
class TRecordPrinter {
 public:
  TRecordPrinter(std::ostream& Os, std::string Format) : FOs(Os), FFormat(std::move(Format)) {
    if (FFormat == "json") FOs << "{\"tables\": [";
  }

  void BeginTable(TZvTable& T) {
    FRows = 0;
    if (FFormat == "json") {
      FOs << (FTables ? "," : "") << "\n  {\"name\": " << json::Quote(ToUtf8(T.TableName()))
          << ", \"rows\": [";
    } else {
      if (FFormat == "text") FOs << (FTables ? "\n" : "") << "# " << ToUtf8(T.TableName()) << "\n";
      for (int i = 0; i < T.FieldCount(); ++i)
        FOs << (i ? Separator() : "") << ToUtf8(T.Fields()[i]->FieldName());
      FOs << "\n";
    }
    ++FTables;
  }

  void Row(TZvTable& T) {
    const int n = T.FieldCount();
    if (FFormat == "json") {
      FOs << (FRows ? "," : "") << "\n    {";
      for (int i = 0; i < n; ++i) {
        TField* f = T.Fields()[i];
        FOs << (i ? ", " : "") << json::Quote(ToUtf8(f->FieldName())) << ": " << JsonValue(f);
      }
      FOs << "}";
    } else {
      for (int i = 0; i < n; ++i) {
        const std::string v = PlainValue(T.Fields()[i]);
        FOs << (i ? Separator() : "") << (FFormat == "csv" ? Csv(v) : v);
      }
      FOs << "\n";
    }
    ++FRows;
  }

  void EndTable() {
    if (FFormat == "json") FOs << (FRows ? "\n  " : "") << "]}";
  }

  void Finish() {
    if (FFormat == "json") FOs << "\n]}\n";
  }

  // Every record of T from the first, in the cursor's order.
  void Table(TZvTable& T) {
    BeginTable(T);
    for (T.First(); !T.Eof(); T.Next()) Row(T);
    EndTable();
  }

 private:
  const char* Separator() const { return FFormat == "csv" ? "," : "\t"; }
  std::ostream& FOs;
  std::string FFormat;
  int FTables = 0;
  int FRows = 0;
};

// --- The cursor's state ----------------------------------------------------------------

// The index Utf8Name names on T (case-insensitive), as the table spells it
// (ANSI); an unknown name is refused with the table's indexes.
std::string IndexOf(TZvTable& T, const std::string& Utf8Name) {
  const int at = T.IndexDefs().IndexOf(ToAnsi(Utf8Name, "the index name"));
  if (at >= 0) return T.IndexDefs()[at].Name;
  std::string known;
  for (int i = 0; i < T.IndexDefs().Count(); ++i) known += (i ? ", " : "") + ToUtf8(T.IndexDefs()[i].Name);
  Fail("Index '" + Utf8Name + "' not found; table '" + ToUtf8(T.TableName()) + "' has " +
       (known.empty() ? std::string("no index") : "the indexes " + known));
}

// T as a command expects to find it: browsing, no filter, no range, on
// AnsiIndex (empty: the primary index, else physical order). Choosing an
// index reads the table's record list again, so it is done only when the
// index changes or a range must go.
void Prepare(TZvTable& T, const std::string& AnsiIndex) {
  if (T.State() == dsEdit || T.State() == dsInsert) T.Cancel();
  if (T.Filtered()) T.SetFiltered(false);
  if (!T.Filter().empty()) T.SetFilterText("");
  if (!T.FilterOptions().Empty()) T.SetFilterOptions({});
  if (T.RangeActive() || T.IndexName() != AnsiIndex) T.SetIndexName(AnsiIndex);
}

void ApplyFilter(TZvTable& T, const TOptions& O) {
  TFilterOptions options;
  if (O.CaseInsensitive) options.Include(foCaseInsensitive);
  if (O.NoPartialCompare) options.Include(foNoPartialCompare);
  T.SetFilterOptions(options);
  T.SetFilterText(ToAnsi(*O.Filter, "the filter"));  // a syntax error raises here
  T.SetFiltered(true);
}

// --- Values in ---------------------------------------------------------------------------

// A conversion error of field F's value, naming the field (unless the
// engine's message does already).
[[noreturn]] void RaiseNamed(const TField* F, const EConvertError& E) {
  const std::string message = MessageText(E);
  if (message.find(FieldLabel(F)) != std::string::npos) throw ToolError(message);
  throw ToolError(FieldLabel(F) + ": " + message);
}

// Value := Text, a conversion error naming the field.
void Assign(TField* F, const std::string& AnsiText) {
  try {
    F->SetValue(Variant(AnsiText));
  } catch (const EConvertError& e) {
    RaiseNamed(F, e);
  }
}

// The bytes of the file at Path (UTF-8, as the platform's file calls take
// it).
std::string ReadFileBytes(const std::string& Path, const TField* F) {
  try {
    TFileStream f(Path, os::fmOpenRead | os::fmShareDenyWrite);
    std::string bytes(static_cast<std::size_t>(f.Size()), '\0');
    if (!bytes.empty()) f.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    return bytes;
  } catch (const std::exception&) {
    Fail(FieldLabel(F) + ": cannot read " + Path);
  }
}

struct TAssignment {
  TField* Field;
  std::string Value;  // ANSI text, or a blob's bytes
};

// The assignments as the fields will take them: names and texts in ANSI, a
// blob's @PATH read now (so a missing file fails before anything changes).
std::vector<TAssignment> Assignments(TZvTable& T,
                                     const std::vector<std::pair<std::string, std::string>>& Pairs,
                                     bool Files) {
  std::vector<TAssignment> out;
  for (const auto& [name, value] : Pairs) {
    TField* f = T.FieldByName(ToAnsi(name, "the field name"));
    std::string v = value;
    if (Files && f->IsBlob() && !v.empty() && v[0] == '@') {
      if (v.size() > 1 && v[1] == '@') {
        v.erase(0, 1);
      } else {
        out.push_back({f, ReadFileBytes(v.substr(1), f)});
        continue;
      }
    }
    out.push_back({f, IsBinaryBlob(f) ? v : ToAnsi(v, FieldLabel(f))});
  }
  return out;
}

// --where FIELD=VALUE: each value converted as an assignment to its field
// would convert it, on a new record that is never posted, and read back;
// a record matches when each field reads back the same (texts byte for
// byte, numbers by value).
struct TCondition {
  TField* Field;
  std::string Text;
  double Number = 0;
};

std::vector<TCondition> Conditions(TZvTable& T,
                                   const std::vector<std::pair<std::string, std::string>>& Where) {
  const std::vector<TAssignment> given = Assignments(T, Where, false);
  std::vector<TCondition> out;
  T.Append();
  try {
    for (const TAssignment& a : given) {
      Assign(a.Field, a.Value);
      out.push_back({a.Field, a.Field->AsString(), IsFloat(a.Field) ? a.Field->AsFloat() : 0});
    }
  } catch (...) {
    T.Cancel();
    throw;
  }
  T.Cancel();
  return out;
}

bool Matches(const std::vector<TCondition>& Conditions) {
  return std::all_of(Conditions.begin(), Conditions.end(), [](const TCondition& c) {
    return IsFloat(c.Field) ? c.Field->AsFloat() == c.Number : c.Field->AsString() == c.Text;
  });
}

// The bookmarks of the records that match, found with First/Next; a post
// may move a record in index order, a bookmark follows it.
std::vector<TBookmark> MatchingRecords(TZvTable& T, const std::vector<TCondition>& Conditions) {
  std::vector<TBookmark> marks;
  for (T.First(); !T.Eof(); T.Next())
    if (Matches(Conditions)) marks.push_back(T.GetBookmark());
  return marks;
}

// The assignments in the order given, then Post; any failure cancels the
// record, so nothing of it reaches the file.
void AssignAndPost(TZvTable& T, const std::vector<TAssignment>& Assignments) {
  try {
    for (const TAssignment& a : Assignments) Assign(a.Field, a.Value);
    T.Post();
  } catch (...) {
    if (T.State() == dsEdit || T.State() == dsInsert) T.Cancel();
    throw;
  }
}

// Runs Search; when a key value does not convert, finds which one (each
// alone through Lookup, which converts as an assignment and never moves)
// and names its field.
template <class TSearch>
void NamingKeyField(TZvTable& T, const std::vector<std::string>& AnsiFields,
                    const std::vector<std::string>& Values, TSearch Search) {
  try {
    Search();
  } catch (const EConvertError&) {
    for (std::size_t i = 0; i < Values.size() && i < AnsiFields.size(); ++i) {
      try {
        T.Lookup(AnsiFields[i], Variant(Values[i]), AnsiFields[i]);
      } catch (const EConvertError& e) {
        RaiseNamed(T.FieldByName(AnsiFields[i]), e);
      }
    }
    throw;
  }
}

// --- The commands --------------------------------------------------------------------------

std::vector<std::string> ChosenTables(TConnection& Conn, const TOptions& O) {
  if (O.Table) return {ToAnsi(*O.Table, "the table name")};
  return Conn.TableNames();
}

int Tables(TConnection& Conn, std::ostream& Os) {
  for (const std::string& name : Conn.TableNames()) {
    TZvTable& t = Conn.Table(name);
    Prepare(t, "");
    Os << ToUtf8(name) << "\t" << t.RecordCount() << " record(s)\t" << t.FieldDefs().Count() << " field(s)\t"
       << t.IndexDefs().Count() << " index(es)\n";
  }
  return 0;
}

std::string IndexOptionNames(const TIndexDef& D, const char* Separator, bool Quoted) {
  static const std::pair<TIndexOption, const char*> kNames[] = {{ixPrimary, "ixPrimary"},
                                                                {ixUnique, "ixUnique"},
                                                                {ixDescending, "ixDescending"},
                                                                {ixCaseInsensitive, "ixCaseInsensitive"}};
  std::string out;
  for (const auto& [option, name] : kNames) {
    if (!D.Options.Contains(option)) continue;
    if (!out.empty()) out.append(Separator);
    out.append(Quoted ? json::Quote(name) : std::string(name));
  }
  return out;
}

// Each table's fields and indexes as the cursor's FieldDefs and IndexDefs
// give them.
int Schema(TConnection& Conn, const TOptions& O, std::ostream& Os) {
  const bool json = O.Format == "json";
  if (json) Os << "{\"tables\": [";
  bool first = true;
  for (const std::string& name : ChosenTables(Conn, O)) {
    TZvTable& t = Conn.Table(name);
    if (json) {
      Os << (first ? "" : ",") << "\n  {\"name\": " << json::Quote(ToUtf8(t.TableName()))
         << ", \"fields\": [";
      for (int i = 0; i < t.FieldDefs().Count(); ++i) {
        const TFieldDef& d = t.FieldDefs()[i];
        Os << (i ? ", " : "") << "{\"name\": " << json::Quote(ToUtf8(d.Name))
           << ", \"type\": " << json::Quote(FieldTypeNames(d.DataType)) << ", \"size\": " << d.Size << "}";
      }
      Os << "], \"indexes\": [";
      for (int j = 0; j < t.IndexDefs().Count(); ++j) {
        const TIndexDef& d = t.IndexDefs()[j];
        Os << (j ? ", " : "") << "{\"name\": " << json::Quote(ToUtf8(d.Name)) << ", \"fields\": [";
        const std::vector<std::string> fields = IndexFields(d);
        for (std::size_t k = 0; k < fields.size(); ++k)
          Os << (k ? ", " : "") << json::Quote(ToUtf8(fields[k]));
        Os << "], \"options\": [" << IndexOptionNames(d, ", ", true) << "]}";
      }
      Os << "]}";
    } else {
      Os << (first ? "" : "\n") << "# " << ToUtf8(t.TableName()) << "\n";
      for (int i = 0; i < t.FieldDefs().Count(); ++i) {
        const TFieldDef& d = t.FieldDefs()[i];
        Os << "field\t" << ToUtf8(d.Name) << "\t" << FieldTypeNames(d.DataType) << "\t" << d.Size << "\n";
      }
      for (int j = 0; j < t.IndexDefs().Count(); ++j) {
        const TIndexDef& d = t.IndexDefs()[j];
        Os << "index\t" << ToUtf8(d.Name) << "\t" << ToUtf8(d.Fields) << "\t"
           << IndexOptionNames(d, ",", false) << "\n";
      }
    }
    first = false;
  }
  if (json) Os << "\n]}\n";
  return 0;
}

int Dump(TConnection& Conn, const TOptions& O, std::ostream& Os) {
  TRecordPrinter printer(Os, O.Format);
  for (const std::string& name : ChosenTables(Conn, O)) {
    TZvTable& t = Conn.Table(name);
    Prepare(t, O.Index ? IndexOf(t, *O.Index) : std::string());
    if (O.Filter) ApplyFilter(t, O);
    printer.Table(t);
  }
  printer.Finish();
  return 0;
}

// Without --where: Edit on the record the cursor is on after opening (the
// first, or a new one when the table is empty), as the installer does.
int Set(TConnection& Conn, const TOptions& O, std::ostream& Os) {
  TZvTable& t = Conn.Table(ToAnsi(*O.Table, "the table name"));
  Prepare(t, "");
  const std::vector<TAssignment> assignments = Assignments(t, O.Assign, true);
  std::vector<TBookmark> marks;
  if (!O.Where.empty()) {
    marks = MatchingRecords(t, Conditions(t, O.Where));
    if (marks.empty()) Fail("no record of table '" + ToUtf8(t.TableName()) + "' matches --where");
  }
  int changed = 0;
  if (O.Where.empty()) {
    t.First();
    t.Edit();
    AssignAndPost(t, assignments);
    changed = 1;
  }
  for (const TBookmark& m : marks) {
    t.GotoBookmark(m);
    t.Edit();
    AssignAndPost(t, assignments);
    ++changed;
  }
  Os << changed << " record(s) changed\n";
  return 0;
}

int Append(TConnection& Conn, const TOptions& O, std::ostream& Os) {
  TZvTable& t = Conn.Table(ToAnsi(*O.Table, "the table name"));
  Prepare(t, "");
  const std::vector<TAssignment> assignments = Assignments(t, O.Assign, true);
  t.Append();
  AssignAndPost(t, assignments);
  // The posted record is current: its autoinc value is the one to show.
  for (TField* f : t.Fields())
    if (f->DataType() == ftAutoInc) {
      Os << f->AsString() << "\n";
      return 0;
    }
  Os << "1 record(s) appended\n";
  return 0;
}

int Delete(TConnection& Conn, const TOptions& O, std::ostream& Os) {
  TZvTable& t = Conn.Table(ToAnsi(*O.Table, "the table name"));
  Prepare(t, "");
  const std::vector<TBookmark> marks = MatchingRecords(t, Conditions(t, O.Where));
  int deleted = 0;
  for (const TBookmark& m : marks) {
    t.GotoBookmark(m);
    t.Delete();
    ++deleted;
  }
  Os << deleted << " record(s) deleted\n";
  return 0;
}

// --index NAME KEY... and --range: the range operation over the first n key
// fields of the index (low = high for KEYs); --locate: Locate. A filter is
// set on top: after the range (which would switch it off), before Locate (so
// a hidden record is not found).
int Find(TConnection& Conn, const TOptions& O, std::ostream& Os) {
  TZvTable& t = Conn.Table(ToAnsi(*O.Table, "the table name"));
  TRecordPrinter printer(Os, O.Format);
  if (O.Locate) {
    Prepare(t, "");
    if (O.Filter) ApplyFilter(t, O);
    std::vector<std::string> fields, values;
    for (const std::string& part : SplitList(*O.Locate, ';')) {
      const std::size_t eq = part.find('=');
      if (eq == std::string::npos || eq == 0) throw UsageError("--locate '" + part + "' is not FIELD=VALUE");
      TField* f = t.FieldByName(ToAnsi(part.substr(0, eq), "the field name"));
      fields.push_back(f->FieldName());
      values.push_back(ToAnsi(part.substr(eq + 1), FieldLabel(f)));
    }
    std::string keyFields;
    std::vector<Variant> keys;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      keyFields += (i ? ";" : "") + fields[i];
      keys.emplace_back(values[i]);
    }
    TLocateOptions options;
    if (O.CaseInsensitive) options.Include(loCaseInsensitive);
    if (O.PartialKey) options.Include(loPartialKey);
    bool found = false;
    NamingKeyField(t, fields, values, [&] {
      found = t.Locate(keyFields, keys.size() == 1 ? keys[0] : Variant::Array(keys), options);
    });
    printer.BeginTable(t);
    if (found) printer.Row(t);
    printer.EndTable();
    printer.Finish();
    return 0;
  }

  const std::string index = IndexOf(t, *O.Index);
  Prepare(t, index);
  const TIndexDef& def = t.IndexDefs().Find(index);
  const std::vector<std::string> keyFields = IndexFields(def);
  const std::vector<std::string> lowText = O.Range ? SplitList(O.Range->first, ';') : O.Keys;
  const std::vector<std::string> highText = O.Range ? SplitList(O.Range->second, ';') : O.Keys;
  for (const std::vector<std::string>* given : {&lowText, &highText})
    if (given->size() > keyFields.size())
      Fail(Format("%d key values given for index '%s' of %d key fields", static_cast<int>(given->size()),
                  ToUtf8(def.Name).c_str(), static_cast<int>(keyFields.size())));
  auto convert = [&](const std::vector<std::string>& Text, std::vector<std::string>& Ansi) {
    std::vector<Variant> out;
    for (std::size_t i = 0; i < Text.size(); ++i) {
      Ansi.push_back(ToAnsi(Text[i], FieldLabel(t.FieldByName(keyFields[i]))));
      out.emplace_back(Ansi.back());
    }
    return out;
  };
  std::vector<std::string> lowAnsi, highAnsi;
  const std::vector<Variant> low = convert(lowText, lowAnsi), high = convert(highText, highAnsi);
  NamingKeyField(t, keyFields, lowAnsi,
                 [&] { NamingKeyField(t, keyFields, highAnsi, [&] { t.ApplyRange(low, high); }); });
  if (O.Filter) ApplyFilter(t, O);
  printer.Table(t);
  printer.Finish();
  return 0;
}

}  // namespace

int RunRecordCommand(TConnection& Conn, const TOptions& O, std::ostream& Os) {
  const std::string& c = O.Command;
  if (c == "tables") return Tables(Conn, Os);
  if (c == "schema") return Schema(Conn, O, Os);
  if (c == "dump") return Dump(Conn, O, Os);
  if (c == "set") return Set(Conn, O, Os);
  if (c == "append") return Append(Conn, O, Os);
  if (c == "delete") return Delete(Conn, O, Os);
  if (c == "find") return Find(Conn, O, Os);
  if (c == "refresh") {
    Conn.Refresh(O.Table ? ToAnsi(*O.Table, "the table name") : std::string());
    return 0;
  }
  throw UsageError("unknown command '" + c + "'");
}

}  // namespace velmorak::zvdb
