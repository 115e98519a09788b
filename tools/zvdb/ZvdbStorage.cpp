// ZvdbStorage: the two commands of the zvdb tool that work on table storage
// itself rather than through cursors. `create` writes a new file with the
// creator and appends the schema's rows through the storage layer; `check`
// walks every table, record tab and index chain and reports damage, which a
// cursor would rather refuse than show.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <limits>
#include <memory>
#include <set>
#include <sstream>

#include "database/ZvDB.h"
#include "database/ZvDBFileDatabase.h"
#include "platform/classes/CodePages.h"
#include "platform/classes/DateUtils.h"
#include "tools/zvdb/Json.h"
#include "tools/zvdb/ZvDBCreator.h"
#include "tools/zvdb/ZvdbInternal.h"

namespace velmorak::zvdb {

using namespace zvfmt;

namespace {

// Milliseconds in one day; a date-time value is stored as the day number times this plus the
// milliseconds into that day.
constexpr std::int64_t kMsPerDay = 86400000;

// --- dates -------------------------------------------------------------------

bool ParseDate(const std::string& s, std::int64_t& day) {
  int y, m, d;
  char tail;
  // The length must be exactly 10, and sscanf must fill only three fields: if anything is left for
  // the trailing %c the count becomes 4 and the text is refused. For example, "23-01-0100" has 10
  // characters but leaves a digit for the tail.
  if (s.size() != 10 || std::sscanf(s.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3) return false;
  // This only bounds the day at 31; month lengths and leap years are enforced by the round trip
  // below.
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > 31) return false;
  day = DayNumberFromCivil(y, m, d);
  int y2, m2, d2;
  CivilFromDayNumber(day, y2, m2, d2);
  return y2 == y && m2 == m && d2 == d;  // refuses 2023-02-30
}

bool ParseTime(const std::string& s, std::int64_t& ms) {
  int h, mi, sec, milli = 0;
  char tail;
  // Exactly four conversions means a fraction was read and nothing trails it.
  const int n = std::sscanf(s.c_str(), "%2d:%2d:%2d.%3d%c", &h, &mi, &sec, &milli, &tail);
  // Three conversions are accepted only for the exact 8-character form HH:MM:SS; milli then keeps
  // its initial 0.
  if (n != 4 && !(n == 3 && s.size() == 8)) return false;
  if (h > 23 || mi > 59 || sec > 59 || h < 0 || mi < 0 || sec < 0 || milli < 0) return false;
  // Worked example: 01:02:03.004 gives ((1*60+2)*60+3)*1000+4 = 3723004.
  ms = ((h * 60 + mi) * 60 + sec) * 1000LL + milli;
  return true;
}

// --- base 64 -------------------------------------------------------------------

const char* kB64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Decodes the standard alphabet, stopping at the first '='; bits left over below a full byte are
// dropped. For example, two characters give 12 bits, so one byte is written and 4 bits are
// discarded.
bool FromBase64(const std::string& in, std::string& out) {
  std::uint32_t acc = 0;
  int bits = 0;
  out.clear();
  for (const char c : in) {
    if (c == '=') break;
    const char* p = std::strchr(kB64, c);
    // strchr finds the terminating NUL when c is '\0', so a NUL must be refused explicitly.
    if (!p || !c) return false;
    // The accumulator may shift its high bits away; this is harmless because only the lowest
    // unconsumed 8 bits are read below.
    acc = acc << 6 | static_cast<std::uint32_t>(p - kB64);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>(acc >> bits & 0xFF);
    }
  }
  return true;
}

// Values for these blob types are text and go through ANSI conversion; other blob types take the
// JSON string's bytes unchanged.
bool IsTextBlob(std::uint8_t t) {
  return t == ftMemo || t == ftFmtMemo || t == ftOraClob;
}

// --- opening -------------------------------------------------------------------

// The storage-level commands take the password as given (no prompt).
struct Options {
  // Used only when the file is encrypted.
  std::string password;
  // Kept separate from password so that "no password given" differs from an empty password.
  bool hasPassword = false;
};

// Opens read-only unless told otherwise. On an encrypted file it fails unless a password was
// supplied and SetPassword accepts it; on an unencrypted file the password is never used.
std::unique_ptr<TZvFileDatabase> OpenDatabase(const std::string& path, const Options& o,
                                              bool readOnly = true) {
  auto db = std::make_unique<TZvFileDatabase>();
  db->Open(path, readOnly);
  TZvDBFileIO& io = *db->GetFileIO();
  if (io.EncryptEnabled() && !(o.hasPassword && db->SetPassword(o.password))) Fail("Access denied");
  return db;
}

// --- values of a record ----------------------------------------------------------

// A record buffer over all the fields of a loaded table.
class Record {
 public:
  // Builds one slot per field definition in the same order. A non-blob field gets a zero-filled
  // buffer of FieldByteSize bytes, and a blob field gets an empty byte vector plus its own stream.
  explicit Record(TZvTableIO& t) : FTable(t) {
    for (int i = 0; i < t.FieldDefs().Count(); ++i) {
      const bool blob = IsBlobType(t.FieldDefs().Items(i).FieldType);
      FValues.emplace_back(blob ? 0 : t.FieldByteSize(i), 0);
      FBlobs.push_back(blob ? std::make_unique<TOptimBlobStream>() : nullptr);
    }
  }
  // Rebuilt on every call so it lists the current buffers. It holds pointers into FValues and
  // FBlobs, so the Record must outlive any use of the result; the vectors are never resized after
  // construction, which keeps those pointers stable.
  TFieldBuffers& Buffers() {
    FBuffers.Clear();
    for (std::size_t i = 0; i < FValues.size(); ++i) {
      const std::uint8_t type = FTable.FieldDefs().Items(static_cast<int>(i)).FieldType;
      if (FBlobs[i])
        FBuffers.AddStream(FBlobs[i].get(), type);
      else
        FBuffers.Add(FValues[i].data(), type, static_cast<int>(FValues[i].size()));
    }
    return FBuffers;
  }
  std::uint8_t* Value(int i) { return FValues[static_cast<std::size_t>(i)].data(); }
  std::size_t Size(int i) const { return FValues[static_cast<std::size_t>(i)].size(); }
  // Precondition: i must be a blob field, since other fields have a null stream.
  TOptimBlobStream& Blob(int i) { return *FBlobs[static_cast<std::size_t>(i)]; }
  // Rewinds first so the whole stream is returned whatever its current position; an empty stream
  // yields an empty string without a read.
  std::string BlobBytes(int i) {
    TOptimBlobStream& s = Blob(i);
    s.SetPosition(0);
    std::string b(static_cast<std::size_t>(s.Size()), '\0');
    if (!b.empty()) s.ReadBuffer(b.data(), static_cast<std::int64_t>(b.size()));
    return b;
  }

 private:
  TZvTableIO& FTable;
  std::vector<std::vector<std::uint8_t>> FValues;
  std::vector<std::unique_ptr<TOptimBlobStream>> FBlobs;
  TFieldBuffers FBuffers;
};

// memcpy allows record bytes at any alignment to be read or written without breaking aliasing
// rules.
template <typename T>
T Get(const std::uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <typename T>
void Put(std::uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

// Puts a JSON value into field i; the error names the table and field.
void SetValue(Record& r, TZvTableIO& t, int i, const json::Value& v) {
  const TZvFieldDef& def = t.FieldDefs().Items(i);
  const std::string where = "table '" + t.TableName() + "', field '" + def.Name + "'";
  auto bad = [&](const std::string& what) { Fail("schema: " + where + ": " + what); };
  std::uint8_t* p = r.Value(i);
  // Accepts only an integer JSON token within [lo, hi]. Text too large even for long long makes
  // stoll throw, and that is reported as the same range error; for example, 40000 for an
  // ftSmallint field fails the bounds check.
  auto integer = [&](std::int64_t lo, std::int64_t hi) -> std::int64_t {
    if (v.kind != json::Value::Number || !v.IsInteger()) bad("an integer expected");
    long long n = 0;
    try {
      n = std::stoll(v.text);
    } catch (const std::exception&) {
      bad("integer out of range");
    }
    if (n < lo || n > hi) bad("integer out of range");
    return n;
  };
  auto number = [&]() -> double {
    if (v.kind != json::Value::Number) bad("a number expected");
    return std::stod(v.text);
  };
  auto text = [&]() -> std::string {
    if (v.kind != json::Value::String) bad("a string expected");
    return v.text;
  };
  switch (def.FieldType) {
    case ftString:
    case ftFixedChar: {
      // Conversion happens before the length check, so FieldSize limits the converted bytes. The
      // buffer is zeroed first, so with FieldSize 10 the text "abc" leaves 3 bytes followed by
      // zero padding.
      const std::string a = ToAnsi(text(), "schema: " + where);
      if (a.size() > static_cast<std::size_t>(def.FieldSize))
        bad(Format("text longer than %d characters", def.FieldSize));
      std::memset(p, 0, r.Size(i));
      std::memcpy(p, a.data(), a.size());
      break;
    }
    case ftSmallint:
      Put(p, static_cast<std::int16_t>(integer(-32768, 32767)));
      break;
    case ftWord:
      Put(p, static_cast<std::uint16_t>(integer(0, 65535)));
      break;
    case ftBoolean:
      if (v.kind != json::Value::Bool) bad("true or false expected");
      // Booleans occupy 16 bits holding 1 or 0.
      Put<std::uint16_t>(p, v.boolean ? 1 : 0);
      break;
    case ftInteger:
    case ftAutoInc:
      Put(p, static_cast<std::int32_t>(integer(std::numeric_limits<std::int32_t>::min(),
                                               std::numeric_limits<std::int32_t>::max())));
      break;
    case ftLargeint:
      Put(p, static_cast<std::int64_t>(integer(std::numeric_limits<std::int64_t>::min(),
                                               std::numeric_limits<std::int64_t>::max())));
      break;
    case ftFloat:
    case ftCurrency:
      Put(p, number());
      break;
    case ftDate: {
      std::int64_t day = 0;
      if (!ParseDate(text(), day)) bad("a date YYYY-MM-DD expected");
      // Stored as a 32-bit day number.
      Put(p, static_cast<std::int32_t>(day));
      break;
    }
    case ftTime: {
      std::int64_t ms = 0;
      if (!ParseTime(text(), ms)) bad("a time HH:MM:SS.mmm expected");
      // Milliseconds since midnight; the largest value, 86399999, fits in 32 bits.
      Put(p, static_cast<std::int32_t>(ms));
      break;
    }
    case ftDateTime: {
      const std::string s = text();
      std::int64_t day = 0, ms = 0;
      // The date must fill positions 0 to 9, with 'T' at position 10 and the time in the
      // remainder, so ParseTime's own length rule applies. "2023-01-02T03:04:05" leaves the 8
      // characters "03:04:05".
      if (s.size() < 19 || s[10] != 'T' || !ParseDate(s.substr(0, 10), day) || !ParseTime(s.substr(11), ms))
        bad("a date-time YYYY-MM-DDTHH:MM:SS.mmm expected");
      // For 03:04:05 this is the day number times 86400000 plus 11045000.
      Put(p, static_cast<double>(day * kMsPerDay + ms));
      break;
    }
    // All remaining types are treated as blobs. A plain string is taken as text (ANSI-converted
    // for text blobs), and an object carrying a "base64" string is decoded to raw bytes.
    default: {
      std::string bytes;
      if (v.kind == json::Value::String) {
        bytes = IsTextBlob(def.FieldType) ? ToAnsi(v.text, "schema: " + where) : v.text;
      } else if (const json::Value* b = v.kind == json::Value::Object ? v.Find("base64") : nullptr;
                 b && b->kind == json::Value::String) {
        if (!FromBase64(b->text, bytes)) bad("bad base64 text");
      } else {
        bad("a string or {\"base64\": ...} expected");
      }
      TOptimBlobStream& s = r.Blob(i);
      // The stream is truncated first so the new value replaces any earlier content instead of
      // adding to it.
      s.SetSize(0);
      if (!bytes.empty()) s.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    }
  }
}

// --- create ---------------------------------------------------------------------

std::string ReadFile(const std::string& path) {
  // Reads the whole file in binary mode so the text reaches the JSON parser unchanged.
  std::ifstream f(path, std::ios::binary);
  if (!f) Fail("cannot read " + path);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace

// Works in two passes over the schema's tables. The first pass validates the definitions and
// builds the empty file image; the second reopens the written file through the engine and appends
// each table's rows. It then flushes, closes and prints the table and row counts.
int Create(const std::string& schemaPath, const std::string& out, std::ostream& os) {
  const json::Value schema = json::Parse(ReadFile(schemaPath));
  if (schema.kind != json::Value::Object) Fail("schema: an object expected");
  TZvCreateOptions opt;
  auto str = [](const json::Value* v, const std::string& where) {
    if (!v || v->kind != json::Value::String) Fail("schema: " + where + ": a string expected");
    return v->text;
  };
  // Every top-level key is optional; for compress and encrypt, a null value means the same as
  // leaving the key out.
  if (const json::Value* v = schema.Find("version")) opt.Version = str(v, "version");
  if (const json::Value* v = schema.Find("compress"); v && v->kind != json::Value::Null)
    opt.CompressName = str(v, "compress");
  if (const json::Value* v = schema.Find("encrypt"); v && v->kind != json::Value::Null) {
    if (v->kind != json::Value::Object) Fail("schema: encrypt: an object or null expected");
    opt.EncryptName = str(v->Find("algorithm"), "encrypt.algorithm");
    const json::Value* mode = v->Find("mode");
    if (mode) {
      // The mode must be an integer from 0 to 4; without it, CipherMode keeps its default.
      if (!mode->IsInteger() || std::stoi(mode->text) < 0 || std::stoi(mode->text) > 4)
        Fail("schema: encrypt.mode: 0 to 4 expected");
      opt.CipherMode = static_cast<std::uint8_t>(std::stoi(mode->text));
    }
    opt.Password = str(v->Find("password"), "encrypt.password");
  }
  if (const json::Value* v = schema.Find("crc_check")) {
    if (v->kind != json::Value::Bool) Fail("schema: crc_check: true or false expected");
    opt.CrcCheck = v->boolean;
  }
  // The modules must exist before a file names them.
  {
    TZvDBFileIO probe(nullptr);
    if (!opt.CompressName.empty()) probe.CompressMgr().SetAlgoName(opt.CompressName);
    if (!opt.EncryptName.empty()) probe.EncryptMgr().SetAlgoName(opt.EncryptName);
  }

  std::vector<TZvCreateTable> tables;
  const json::Value* tv = schema.Find("tables");
  if (!tv || tv->kind != json::Value::Array) Fail("schema: tables: an array expected");
  for (const json::Value& t : tv->items) {
    TZvCreateTable table;
    table.Name = str(t.Find("name"), "table name");
    const std::string where = "table '" + table.Name + "'";
    const json::Value* fields = t.Find("fields");
    if (!fields || fields->kind != json::Value::Array)
      Fail("schema: " + where + ": fields: an array expected");
    for (const json::Value& f : fields->items) {
      TZvCreateField field;
      field.Name = str(f.Find("name"), where + ": field name");
      const std::string fw = where + ", field '" + field.Name + "'";
      const std::string type = str(f.Find("type"), fw + ": type");
      field.FieldType = FieldTypeByName(type);
      if (!field.FieldType) Fail("schema: " + fw + ": unknown type '" + type + "'");
      // Size is required only for text types; for other types it may be omitted.
      if (const json::Value* size = f.Find("size")) {
        if (!size->IsInteger()) Fail("schema: " + fw + ": size: an integer expected");
        field.FieldSize = std::stoi(size->text);
      } else if (IsTextType(field.FieldType)) {
        Fail("schema: " + fw + ": size missing");
      }
      if (const json::Value* raw = f.Find("raw")) {
        if (raw->kind != json::Value::Bool) Fail("schema: " + fw + ": raw: true or false expected");
        // raw true sets DataProcessMode to 1, and false sets it to 0.
        field.DataProcessMode = raw->boolean ? 1 : 0;
      }
      table.Fields.push_back(field);
    }
    if (const json::Value* indexes = t.Find("indexes")) {
      if (indexes->kind != json::Value::Array) Fail("schema: " + where + ": indexes: an array expected");
      for (const json::Value& x : indexes->items) {
        TZvCreateIndex index;
        index.Name = str(x.Find("name"), where + ": index name");
        const std::string iw = where + ", index '" + index.Name + "'";
        const json::Value* keys = x.Find("fields");
        if (!keys || keys->kind != json::Value::Array) Fail("schema: " + iw + ": fields: an array expected");
        for (const json::Value& k : keys->items) {
          const std::string name = str(&k, iw + ": field");
          // Key names are matched against the table's fields ignoring ASCII case. The first match
          // wins, and its position in table.Fields becomes the stored field number.
          auto it = std::find_if(table.Fields.begin(), table.Fields.end(), [&](const TZvCreateField& f) {
            return f.Name.size() == name.size() &&
                   std::equal(f.Name.begin(), f.Name.end(), name.begin(), [](char a, char b) {
                     return std::tolower(static_cast<unsigned char>(a)) ==
                            std::tolower(static_cast<unsigned char>(b));
                   });
          });
          if (it == table.Fields.end()) Fail("schema: " + iw + ": unknown field '" + name + "'");
          index.FieldNumbers.push_back(static_cast<std::int32_t>(it - table.Fields.begin()));
        }
        if (const json::Value* options = x.Find("options")) {
          for (const json::Value& o : options->items) {
            const std::string name = str(&o, iw + ": option");
            if (name == "tiPrimary")
              index.Options |= IndexOptionBit(tiPrimary);
            else if (name == "tiUnique")
              index.Options |= IndexOptionBit(tiUnique);
            else if (name == "tiDescending")
              index.Options |= IndexOptionBit(tiDescending);
            else if (name == "tiCaseInsensitive")
              index.Options |= IndexOptionBit(tiCaseInsensitive);
            else
              Fail("schema: " + iw + ": unknown option '" + name + "'");
          }
        }
        table.Indexes.push_back(index);
      }
    }
    tables.push_back(std::move(table));
  }
  // An immediately invoked lambda lets image stay const while creator errors are re-reported with
  // the schema prefix.
  const std::vector<std::uint8_t> image = [&] {
    try {
      return ZvCreateDatabaseImage(opt, tables);
    } catch (const EDatabaseError& e) {
      Fail(std::string("schema: ") + e.what());
    }
  }();
  {
    // Scoped so the file stream is closed before the engine opens the same path.
    TFileStream f(out, TFileStream::fmCreate);
    f.WriteBuffer(image.data(), static_cast<std::int64_t>(image.size()));
  }

  // The rows go in through the engine, as any writer's would.
  Options o;
  o.password = opt.Password;
  // Always marked as given; OpenDatabase consults it only if the new file is encrypted. The
  // database is opened writable so rows can be appended.
  o.hasPassword = true;
  std::unique_ptr<TZvFileDatabase> db = OpenDatabase(out, o, false);
  std::size_t rows = 0;
  for (const json::Value& t : tv->items) {
    const json::Value* rv = t.Find("rows");
    if (!rv) continue;
    // The name was already checked to be a string in the first pass, and the table exists because
    // the image was built from the same list.
    TZvTableIO* table = db->FindTableIO(t.Find("name")->text);
    table->Open();
    const std::string where = "table '" + table->TableName() + "'";
    if (rv->kind != json::Value::Array) Fail("schema: " + where + ": rows: an array expected");
    for (const json::Value& row : rv->items) {
      if (row.kind != json::Value::Object) Fail("schema: " + where + ": a row must be an object");
      // A fresh Record for each row, so fields the row omits stay zero-filled or empty.
      Record r(*table);
      for (const auto& [name, value] : row.members) {
        // Row keys are looked up by name; a name matching no field fails the whole run.
        const int i = table->FieldDefs().IndexOfName(name);
        if (i < 0) Fail("schema: " + where + ", field '" + name + "': no such field");
        SetValue(r, *table, i, value);
      }
      try {
        table->AppendRecord(r.Buffers(), false, nullptr, nullptr);
      } catch (const EDatabaseError& e) {
        Fail("schema: " + where + ": " + e.what());
      }
      // Counts rows across all tables, for the summary line.
      ++rows;
    }
    table->Close();
  }
  // Flushed explicitly before closing so the appended rows reach the file.
  db->GetFileIO()->Flush();
  db->Close();
  os << "created " << out << ": " << tables.size() << " table(s), " << rows << " row(s)\n";
  return 0;
}

// --- check ------------------------------------------------------------------------

int Check(const std::string& path, const TOptions& options, std::ostream& os) {
  Options o;
  // The password is optional here and is converted to ANSI before use; the file is opened
  // read-only.
  o.hasPassword = options.Password.has_value();
  if (o.hasPassword) o.password = ToAnsi(*options.Password, "the password");
  auto db = OpenDatabase(path, o);
  TZvDBFileIO& io = *db->GetFileIO();
  const std::int64_t size = io.FileSize();
  int problems = 0;
  // Each report adds one line and one problem; table names are stored as ANSI and printed as
  // UTF-8.
  auto report = [&](const std::string& table, const std::string& what) {
    os << "table '" << AnsiToUtf8(table) << "': " << what << "\n";
    ++problems;
  };
  for (int t = 0; t < db->TableCount(); ++t) {
    TZvTableIO& table = *db->TableIO(t);
    const std::string name = table.TableName();
    try {
      // A table that fails to open is reported and skipped, and checking goes on with the next
      // table.
      table.Open();
    } catch (const Exception& e) {
      report(name, e.what());
      continue;
    }
    const std::int32_t n = table.RecordCount();
    const TRecordTabItems& tab = table.RecordTab();
    std::int32_t live = 0;
    std::set<std::pair<std::int64_t, std::int64_t>> areas;
    for (std::int32_t k = 0; k < n; ++k) {
      const TRecordTabItem& item = tab[static_cast<std::size_t>(k)];
      // Flag 0 marks a live record and 1 a deleted one; any larger value is reported. Every
      // nonzero record is left out of the live count and the data checks.
      if (item.DeleteFlag > 1) report(name, Format("record %d has delete flag %d", k, item.DeleteFlag));
      if (item.DeleteFlag != 0) continue;
      ++live;
      // A live record must start at or after the data area and end within the file.
      if (item.DataOffset < kDataAreaOffset ||
          item.DataOffset + static_cast<std::int64_t>(table.RecordSize()) > size) {
        report(name, Format("record %d lies outside the file (offset %d)", k, item.DataOffset));
        continue;
      }
      std::vector<std::uint8_t> rec(static_cast<std::size_t>(table.RecordSize()));
      io.ReadBuffer(item.DataOffset, rec.data(), table.RecordSize());
      for (int i = 0; i < table.FieldDefs().Count(); ++i) {
        if (!IsBlobType(table.FieldDefs().Items(i).FieldType)) continue;
        // Each blob field's descriptor (offset, stored size, area size) is read from the raw
        // record bytes at that field's offset.
        const std::uint8_t* d = rec.data() + table.FieldOffsets()[static_cast<std::size_t>(i)];
        const std::int32_t at = GetI32(d + kBdDataOffset), stored = GetI32(d + kBdDataSize),
                           area = GetI32(d + kBdAreaSize);
        const std::string field = table.FieldDefs().Items(i).Name;
        // Rules for a descriptor: the stored size is non-negative and strictly below the area
        // size, the area is a multiple of kBlobAreaStep, and it starts at or after the data area
        // and ends inside the file. For example, stored 10 with area 10 is reported.
        if (stored < 0 || area <= stored || area % kBlobAreaStep != 0 || at < kDataAreaOffset ||
            static_cast<std::int64_t>(at) + area > size) {
          report(name, Format("record %d, field '%s': blob descriptor (%d, %d, %d) is inconsistent", k,
                              field.c_str(), at, stored, area));
          continue;
        }
        // The set lives for one table and is keyed on the pair (offset, area size), so a second
        // descriptor with the same pair counts as shared.
        if (!areas.insert({at, area}).second)
          report(name, Format("record %d, field '%s': blob area at %d is shared", k, field.c_str(), at));
        TMemoryStream value;
        try {
          // The value is read only so that any exception from reading it is reported.
          table.ReadKeyField(&value, k, i);
        } catch (const Exception& e) {
          report(name, Format("record %d, field '%s': %s", k, field.c_str(), e.what()));
        }
      }
    }
    for (int j = 0; j < table.IndexDefs().Count(); ++j) {
      const TZvIndexDef& def = table.IndexDefs().Items(j);
      const std::string index = "index '" + def.Name + "'";
      // Indexes of an empty table are not read at all.
      if (n == 0) continue;
      TIntegerAry blocks;
      TIndexTabItems items;
      try {
        io.ReadIndexTab(table.Header(), j, blocks, items);
      } catch (const Exception& e) {
        report(name, index + ": " + e.what());
        continue;
      }
      // Item k of the index tab must refer to record k.
      for (std::int32_t k = 0; k < n; ++k)
        if (items[static_cast<std::size_t>(k)].RecIndex != k)
          report(name, Format("%s: item %d names record %d", index.c_str(), k,
                              items[static_cast<std::size_t>(k)].RecIndex));
      std::vector<std::uint8_t> seen(static_cast<std::size_t>(n), 0);
      // The chain head is kept in the table header, in index entry j.
      const std::uint8_t* e = table.Header() + kThIndexEntries + j * kIndexEntrySize;
      std::int32_t k = GetI32(e + kIeHead), prev = -1, linkedLive = 0;
      Record a(table), b(table);
      // Follows Next links until -1. A link outside 0..n-1, a revisited record, or more than n
      // steps ends the walk with a report.
      for (std::int32_t steps = 0; k != -1; ++steps) {
        if (k < 0 || k >= n) {
          report(name, Format("%s: the chain links to record %d of %d", index.c_str(), k, n));
          break;
        }
        if (seen[static_cast<std::size_t>(k)] || steps >= n) {
          report(name, Format("%s: the chain loops at record %d", index.c_str(), k));
          break;
        }
        seen[static_cast<std::size_t>(k)] = 1;
        // Deleted records may sit in the chain but are skipped for ordering, so prev always names
        // the last live record.
        if (tab[static_cast<std::size_t>(k)].DeleteFlag == 0) {
          ++linkedLive;
          if (prev >= 0) {
            // Consecutive live records must be in key order.
            int c = 0;
            // Key fields are compared in index order until one differs. With keys (A, B), B
            // decides only when the A values are equal.
            for (std::size_t m = 0; m < def.FieldNumbers.size() && c == 0; ++m) {
              const int f = def.FieldNumbers[m];
              TMemoryStream va, vb;
              table.ReadKeyField(&va, prev, f);
              table.ReadKeyField(&vb, k, f);
              c = TZvTableIO::CompareFieldValues(
                  va.Memory(), static_cast<int>(va.Size()), vb.Memory(), static_cast<int>(vb.Size()),
                  table.FieldDefs().Items(f).FieldType, false, def.Has(tiCaseInsensitive));
            }
            // Negating for descending indexes makes c > 0 always mean "out of order".
            if (def.Has(tiDescending)) c = -c;
            if (c > 0)
              report(name,
                     Format("%s: record %d comes after record %d out of order", index.c_str(), k, prev));
            // Equal keys are reported only for primary or unique indexes.
            if (c == 0 && (def.Has(tiPrimary) || def.Has(tiUnique)))
              report(name, Format("%s: records %d and %d share a unique key", index.c_str(), prev, k));
          }
          prev = k;
        }
        k = items[static_cast<std::size_t>(k)].Next;
      }
      // Compares the number of live records reached by the chain with the number counted in the
      // record tab.
      if (linkedLive != live)
        report(name,
               Format("%s: the chain links %d of the %d live records", index.c_str(), linkedLive, live));
    }
    table.Close();
  }
  if (problems == 0) os << "ok: " << db->TableCount() << " table(s) checked\n";
  // The exit code is 1 when any problem was reported; the "ok" line is printed only when none was.
  return problems == 0 ? 0 : 1;
}

}  // namespace velmorak::zvdb
