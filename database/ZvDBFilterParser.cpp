// ZvDBFilterParser: the grammar of the filter language, the type rules that
// are checked as each node is built, and the engine's own date readers that
// turn a date-like string constant into the other side's type.
//
// Grammar, loosest first, each level left-associative:
//   expr        := and-term { OR and-term }
//   and-term    := not-term { AND not-term }
//   not-term    := [ NOT ] comparison
//   comparison  := sum [ (= <> > < >= <= LIKE) sum ] | sum IN "(" expr { "," expr } [","] ")"
//   sum         := product { (+ | -) product }
//   product     := factor { (* | /) factor }
//   factor      := function "(" [ expr { "," expr } ] ")" | TRUE | FALSE | field | number
//                | string | "(" expr ")"
#include "database/ZvDBFilter.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "database/ZvDBDataSet.h"
#include "platform/classes/DateUtils.h"
#include "platform/classes/FormatSettings.h"
#include "platform/classes/SysUtils.h"
#include "platform/dataset/Fields.h"

namespace velmorak {

using namespace zvfilter;

namespace {

constexpr const char* SLParenExpected = "'(' expected but %s found";
constexpr const char* SRParenExpected = "')' expected but %s found";
constexpr const char* SRParenOrCommaExpected = "')' or ',' expected but %s found";
constexpr const char* SEmptyInList = "IN predicate list may not be empty";
constexpr const char* SExprExpected = "Expression expected but %s found";
constexpr const char* STypeMismatch = "Type mismatch in expression";
constexpr const char* SIncorrectlyTerminated = "Filter expression incorrectly terminated";
constexpr const char* SNoStoredSlot = "Field '%s' has no stored value to filter on";

// Declared [[noreturn]] so callers can use it as the last statement of a path that must yield a
// value, as BinaryType does after all its accepted cases.
[[noreturn]] void TypeMismatch() {
  FilterError(STypeMismatch);
}

// Case-insensitive only on the left: each letter of a is folded to upper case, while b is compared
// as written, so every literal passed as b must already be upper case. For example, "or", "Or" and
// "OR" all match "OR". The final check needs both strings used up, so "ORX" does not match "OR".
bool SameText(const std::string& a, const char* b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    char x = a[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (x != b[i]) return false;
  }
  return i == a.size() && !b[i];
}

struct TFunctionInfo {
  const char* Name;
  int Id;
};
// Searched in order by FunctionIdOf; the names are distinct, so their order does not change the
// result.
constexpr TFunctionInfo kFunctions[] = {
    {"UPPER", fnUpper},       {"LOWER", fnLower},         {"SUBSTRING", fnSubstring}, {"TRIM", fnTrim},
    {"TRIMLEFT", fnTrimLeft}, {"TRIMRIGHT", fnTrimRight}, {"YEAR", fnYear},           {"MONTH", fnMonth},
    {"DAY", fnDay},           {"HOUR", fnHour},           {"MINUTE", fnMinute},       {"SECOND", fnSecond},
    {"GETDATE", fnGetDate},
};

// Returns fnNone for any name not in the table. ParseFactor and FunctionType both use this to
// decide whether a symbol is a function.
int FunctionIdOf(const std::string& Name) {
  for (const TFunctionInfo& f : kFunctions)
    if (SameText(Name, f.Name)) return f.Id;
  return fnNone;
}

// Gives the parse-time year that the two-digit-year window in TDateScanner::Date is measured from.
int YearOf(TDateTime Value) {
  int y, m, d;
  DecodeDate(Value, y, m, d);
  return y;
}

// --- the engine's own date readers ----------------------------------------------

class TDateScanner {
 public:
  // Holds a reference to Settings and a view of Text, so neither may go away while the scanner is
  // in use. P is the single read position that every reader below advances.
  TDateScanner(std::string_view Text, const TFormatSettings& Settings) : T(Text), S(Settings) {}
  void SkipSpaces() {
    while (P < T.size() && T[P] == ' ') ++P;
  }
  // Spaces, then up to four digits: reading stops once the value reaches 1000.
  bool Number(int& Value, int& Digits) {
    SkipSpaces();
    Value = 0;
    Digits = 0;
    // Leading zeros do not count toward the stop. For example, "2024" stops after four digits
    // because 2024 >= 1000, but "0012" reads all four digits, with Value 12 and Digits 4.
    while (P < T.size() && T[P] >= '0' && T[P] <= '9' && Value < 1000) {
      Value = Value * 10 + (T[P] - '0');
      ++P;
      ++Digits;
    }
    return Digits > 0;
  }
  bool Char(char c) {
    // Moves past c only if it matches, so a failed probe consumes nothing.
    if (P < T.size() && T[P] == c) return ++P, true;
    return false;
  }
  // An AM or PM marker (the locale's texts, or "AM"/"PM"), any case: 0 none,
  // 1 AM, 2 PM.
  int Marker() {
    SkipSpaces();
    const std::string_view rest = T.substr(P);
    auto starts = [&](const std::string& m) {
      if (m.empty() || rest.size() < m.size()) return false;
      for (std::size_t i = 0; i < m.size(); ++i) {
        unsigned char a = static_cast<unsigned char>(rest[i]), b = static_cast<unsigned char>(m[i]);
        if (a >= 'a' && a <= 'z') a = static_cast<unsigned char>(a - 32);
        if (b >= 'a' && b <= 'z') b = static_cast<unsigned char>(b - 32);
        if (a != b) return false;
      }
      return true;
    };
    // The locale's AM text is tried before the literal "AM", and all AM texts are tried before any
    // PM text. An empty locale text is skipped by the check in starts.
    for (const std::string& m : {S.TimeAMString, std::string("AM")})
      if (starts(m)) return P += m.size(), 1;
    for (const std::string& m : {S.TimePMString, std::string("PM")})
      if (starts(m)) return P += m.size(), 2;
    return 0;
  }
  bool AtEnd() {
    SkipSpaces();
    return P >= T.size();
  }

  // Reads month/day/year separated by '/'. On any failure, P is restored to where it started, so
  // the caller can try Time from the same place.
  bool Date(int CurrentYear, std::int32_t& Day) {
    const std::size_t start = P;
    int month, day, year, digits, unused;
    if (!Number(month, unused) || !Char('/') || !Number(day, unused) || !Char('/') || !Number(year, digits))
      return P = start, false;
    if (digits <= 2) {
      // The two-digit-year window: the century that puts the year within
      // the window before the current year.
      const int w = S.TwoDigitYearCenturyWindow;
      // A worked case with CurrentYear 2024 and a window of 50: the base is 1974/100*100 = 1900.
      // Year 30 becomes 1930, which is below 1974, so it moves to 2030. Year 80 becomes 1980 and
      // stays. With a window of 0 the year simply gets 2000 added.
      year += (CurrentYear - w) / 100 * 100;
      if (w > 0 && year < CurrentYear - w) year += 100;
    }
    TDateTime unusedValue;
    // Only the range check is used here, which rejects values such as 2/30/2024. The stored day
    // number comes from DayNumberFromCivil.
    if (!TryEncodeDate(year, month, day, unusedValue)) return P = start, false;
    Day = static_cast<std::int32_t>(DayNumberFromCivil(year, month, day));
    return true;
  }

  bool Time(std::int32_t& MSecs) {
    const std::size_t start = P;
    // A marker may come before the digits ("PM 3:15") or after them ("3:15 PM"). The second check
    // runs only if none was found first.
    int marker = Marker();
    int hour, minute = 0, second = 0, msec = 0, digits;
    if (!Number(hour, digits)) return P = start, false;
    if (Char(':')) {
      if (!Number(minute, digits)) return P = start, false;
      if (Char(':')) {
        if (!Number(second, digits)) return P = start, false;
        // Milliseconds as written: ".5" is 5 ms.
        if (Char(S.DecimalSeparator) && !Number(msec, digits)) return P = start, false;
      }
    }
    if (marker == 0) marker = Marker();
    if (marker != 0) {
      if (hour < 1 || hour > 12) return P = start, false;
      // On the 12-hour clock, 12 AM is hour 0 and 12 PM is hour 12. For example, "12:30 AM" gives
      // 0:30 and "1 PM" gives 13:00. An hour outside 1..12 with a marker fails.
      if (hour == 12) hour = 0;
      if (marker == 2) hour += 12;
    }
    if (hour > 23 || minute > 59 || second > 59 || msec > 999) return P = start, false;
    // For example, 1:02:03.4 gives ((1*60+2)*60+3)*1000+4 = 3723004.
    MSecs = ((hour * 60 + minute) * 60 + second) * 1000 + msec;
    return true;
  }

  std::size_t P = 0;

 private:
  std::string_view T;
  const TFormatSettings& S;
};

}  // namespace

// Succeeds only if the date is followed by nothing but spaces.
bool ZvReadDate(std::string_view Text, int CurrentYear, const TFormatSettings& Settings, std::int32_t& Day) {
  TDateScanner s(Text, Settings);
  return s.Date(CurrentYear, Day) && s.AtEnd();
}

bool ZvReadTime(std::string_view Text, const TFormatSettings& Settings, std::int32_t& MSecs) {
  TDateScanner s(Text, Settings);
  return s.Time(MSecs) && s.AtEnd();
}

// Accepts a date alone, a date followed by a time, or a time alone. A time alone is counted from
// the start of day 0.
bool ZvReadDateTime(std::string_view Text, int CurrentYear, const TFormatSettings& Settings, double& MSecs) {
  TDateScanner s(Text, Settings);
  std::int32_t day = 0, ms = 0;
  if (s.Date(CurrentYear, day)) {
    MSecs = static_cast<double>(day) * static_cast<double>(MSecsPerDay);
    if (s.AtEnd()) return true;
    // A date then a time; whatever follows that time is ignored.
    if (!s.Time(ms)) return false;
    // For day -1 and 06:00, the result is -86400000 - 21600000 = -108000000: the time moves away
    // from zero.
    MSecs += day < 0 ? -ms : ms;
    return true;
  }
  if (!s.Time(ms) || !s.AtEnd()) return false;
  MSecs = ms;
  return true;
}

// --- nodes --------------------------------------------------------------------

TExprNode::TExprNode(TExprNodes* AOwner) : Owner(AOwner) {}

// Always writes a terminating NUL, so empty text still occupies one byte. The copy is skipped for
// empty text because its data pointer need not be usable.
void TExprNode::SetText(std::string_view Text) {
  std::uint8_t* p = Alloc(static_cast<int>(Text.size()) + 1);
  if (!Text.empty()) std::memcpy(p, Text.data(), Text.size());
  p[Text.size()] = 0;
}

// Each node is pushed onto the owner's list regardless of where it ends up in the tree. Clear can
// then free nodes left unattached by a parse that raised partway through.
TExprNode* TExprNodes::NewNode(TExprNodeKind Kind) {
  auto* n = new TExprNode(this);
  n->Kind = Kind;
  n->Next = Head;
  Head = n;
  return n;
}

// Frees every node through the Next chain and resets Root. Any node pointer taken earlier is
// invalid afterwards.
void TExprNodes::Clear() {
  while (Head) {
    TExprNode* next = Head->Next;
    delete Head;
    Head = next;
  }
  Root = nullptr;
}

// --- the parser bases ------------------------------------------------------------

TExprParserBase::TExprParserBase() : FNodes(std::make_unique<TExprNodes>(this)) {}

TExprParserBase::~TExprParserBase() = default;

void TExprParserBase::CheckEnd() {
  if (Token != etEnd) FilterError(SIncorrectlyTerminated);
}

// Root is assigned only after CheckEnd succeeds. Clear has already nulled it, so a parse that
// raises leaves nothing to evaluate.
void TExprParserBase::Parse(const std::string& Text) {
  FNodes->Clear();
  // The text ends at its first NUL, as a C string would.
  ExprText = Text.substr(0, Text.find('\0'));
  Position = 0;
  TokenStart = 0;
  Token = etEnd;
  PrevToken = etEnd;
  TokenValue.clear();
  // Primes the first token before the descent begins, because every Parse* method inspects Token
  // on entry.
  NextToken();
  TExprNode* root = ParseExpr();
  // Rejects tokens left over after a complete expression. For example, "A = 1 = 2" parses "A = 1"
  // and then fails here, because a comparison takes only one operator.
  CheckEnd();
  FNodes->Root = root;
}

Variant TExprParserBase::Evaluate(TFilterOptions Options) {
  return Variant(CalculateRoot(Options));
}

bool TExprParserBase::CalculateRoot(TFilterOptions Options) {
  // Stored before the tree is computed, because Calculate passes EvalOptions to every comparison
  // and LIKE.
  EvalOptions = Options;
  TExprNode* root = FNodes->Root;
  if (!root) return false;
  Calculate(root);
  // The result is the first byte of the root's buffer. If there is no root, the result is false
  // without evaluating anything.
  return root->Data != nullptr && root->DataSize > 0 && root->Data[0] != 0;
}

// --- the filter parser ---------------------------------------------------------------

TFilterParser::TFilterParser(TZvEDataSet* ADataSet) : DataSet(ADataSet) {}

std::function<TDateTime()>& TFilterParser::Clock() {
  // A function-local static that is returned by reference, so it can be replaced. An empty
  // function falls back to Now() in Parse.
  static std::function<TDateTime()> clock = [] { return Now(); };
  return clock;
}

void TFilterParser::Parse(const std::string& Text) {
  FNesting = 0;
  // Read once per parse. This single time feeds both the two-digit-year window and GETDATE.
  FParseTime = Clock() ? Clock()() : Now();
  TExprParserBase::Parse(Text);
  try {
    // Runs after the whole tree is built, so it can walk the complete node list.
    ResolveFields();
  } catch (...) {
    Nodes().Root = nullptr;  // never evaluate a tree with unresolved fields
    throw;
  }
}

Variant TFilterParser::Evaluate(TFilterOptions Options) {
  return Variant(Passes(Options));
}

bool TFilterParser::Passes(TFilterOptions Options) {
  // LoadField reads slots relative to FRecord, so FRecord must be set before CalculateRoot. With
  // no data set or no active buffer, the record fails without any evaluation.
  FRecord = DataSet ? DataSet->GetActiveRecBuf() : nullptr;
  return FRecord && CalculateRoot(Options);
}

TFieldType TFilterParser::FieldType(const std::string& Name) {
  return DataSet->FieldByName(Name)->DataType();
}

Variant TFilterParser::FieldValue(const std::string& Name) {
  return DataSet->FieldByName(Name)->Value();
}

TFieldType TFilterParser::FunctionType(const std::string& Name) {
  switch (FunctionIdOf(Name)) {
    case fnUpper:
    case fnLower:
    case fnSubstring:
    case fnTrim:
    case fnTrimLeft:
    case fnTrimRight:
      return ftString;
    case fnGetDate:
      return ftDateTime;
    case fnNone:
      return ftUnknown;
    // Covers YEAR, MONTH, DAY, HOUR, MINUTE and SECOND, which all give 32-bit integers.
    default:
      return ftInteger;
  }
}

bool TFilterParser::IsFunctionName(const std::string& Name) {
  return FunctionIdOf(Name) != fnNone;
}

void TFilterParser::ResolveFields() {
  const int recordSize = DataSet->PhysicalDataSize();
  // Walks the owner's list rather than the tree, so every field node built by the parse is
  // reached. Blob fields are skipped because LoadField reads them through the field at each
  // evaluation.
  for (TExprNode* n = Nodes().Head; n; n = n->Next) {
    if (n->Kind != nkField || n->IsBlob) continue;
    const int no = n->Field->FieldNo();
    int offset = -1;
    if (no > 0 && no <= static_cast<int>(DataSet->FieldDefs().Count())) offset = DataSet->BufferOffset(no);
    const int size = n->Field->DataSize();
    // The check is written as offset > recordSize - size, so offset + size is never formed. For
    // example, with a 100-byte record and an 8-byte slot, the largest accepted offset is 92.
    if (offset < 0 || size <= 0 || offset > recordSize - size) FilterErrorFmt(SNoStoredSlot, n->Name);
    n->SlotOffset = offset;
    n->SlotSize = size;
  }
}

TExprNode* TFilterParser::NewOperator(TExprOperator Op, TExprNode* L, TExprNode* R) {
  TExprNode* n = Nodes().NewNode(nkOperator);
  n->Operator = Op;
  n->Left = L;
  n->Right = R;
  // A missing child counts as depth 0. The depth limit bounds how deep Calculate recurses over the
  // finished tree.
  n->Depth = 1 + std::max(L ? L->Depth : 0, R ? R->Depth : 0);
  if (n->Depth > kMaxDepth) FilterError(SExprTooComplex);
  return n;
}

TExprNode* TFilterParser::ParseExpr() {
  TExprNode* left = ParseAndTerm();
  while (Token == etSymbol && SameText(TokenValue, "OR")) {
    NextToken();
    TExprNode* right = ParseAndTerm();
    // Both operands of OR must be boolean, so "1 OR A = 2" is rejected while it is being built.
    if (left->DataType != ftBoolean || right->DataType != ftBoolean) TypeMismatch();
    left = NewOperator(opOR, left, right);
    left->DataType = ftBoolean;
  }
  return left;
}

TExprNode* TFilterParser::ParseAndTerm() {
  TExprNode* left = ParseNotTerm();
  while (Token == etSymbol && SameText(TokenValue, "AND")) {
    NextToken();
    TExprNode* right = ParseNotTerm();
    if (left->DataType != ftBoolean || right->DataType != ftBoolean) TypeMismatch();
    left = NewOperator(opAND, left, right);
    left->DataType = ftBoolean;
  }
  return left;
}

TExprNode* TFilterParser::ParseNotTerm() {
  // NOT applies to a single comparison, so "NOT A = 1 AND B = 2" is (NOT (A = 1)) AND (B = 2). A
  // second NOT right after the first is read as a factor, so double negation needs parentheses.
  if (Token == etSymbol && SameText(TokenValue, "NOT")) {
    NextToken();
    TExprNode* operand = ParseComparison();
    if (operand->DataType != ftBoolean) TypeMismatch();
    TExprNode* n = NewOperator(opNOT, operand, nullptr);
    n->DataType = ftBoolean;
    return n;
  }
  return ParseComparison();
}

namespace {

bool IsDateLike(const TExprNode* n, int CurrentYear) {
  // Only string constants qualify. The text is accepted if either the engine's reader or the class
  // library's reader can read it.
  if (n->Kind != nkConst || n->DataType != ftString) return false;
  const std::string_view text(
      reinterpret_cast<const char*>(n->Data),
      strnlen(reinterpret_cast<const char*>(n->Data), static_cast<std::size_t>(n->DataSize)));
  double ms;
  TDateTime value;
  return ZvReadDateTime(text, CurrentYear, FormatSettings(), ms) ||
         TryStrToDateTime(text, value, FormatSettings());
}

// Converts a date-like string constant to Target (ftDate, ftTime or
// ftDateTime): the engine's reader first, then the class library's.
void ConvertConstant(TExprNode* n, TFieldType Target, int CurrentYear) {
  const std::string text(
      reinterpret_cast<const char*>(n->Data),
      strnlen(reinterpret_cast<const char*>(n->Data), static_cast<std::size_t>(n->DataSize)));
  const TFormatSettings& fs = FormatSettings();
  TDateTime value;
  TTimeStamp stamp;
  if (Target == ftDate) {
    std::int32_t day;
    if (!ZvReadDate(text, CurrentYear, fs, day)) {
      if (!TryStrToDate(text, value, fs) || !TryDateTimeToTimeStamp(value, stamp))
        ConvertError(SInvalidDate, text);
      day = stamp.Date;
    }
    // SetValue replaces the text in the node's buffer with the day number.
    n->SetValue(day);
  } else if (Target == ftTime) {
    std::int32_t ms;
    if (!ZvReadTime(text, fs, ms)) {
      if (!TryStrToTime(text, value, fs) || !TryDateTimeToTimeStamp(value, stamp))
        ConvertError(SInvalidTime, text);
      ms = stamp.Time;
    }
    n->SetValue(ms);
  } else {
    double ms;
    if (!ZvReadDateTime(text, CurrentYear, fs, ms)) {
      if (!TryStrToDateTime(text, value, fs) || !TryDateTimeToTimeStamp(value, stamp))
        ConvertError(SInvalidDateTime, text);
      ms = TimeStampToMSecs(stamp);
    }
    n->SetValue(ms);
  }
  n->DataType = Target;
  // The converted constant is no longer text, so the '*' partial compare must not apply to it.
  n->PartialLength = -1;
}

}  // namespace

// The comparison rules (= <> > < >= <=, and each IN item against its left
// side); converts a date-like string constant on the way.
static void CheckComparable(TExprOperator Op, TExprNode* L, TExprNode* R, int CurrentYear) {
  // The left side's type decides the rule. A string constant on either side is converted to the
  // date type of the other side. Booleans accept only = and <>.
  const TFieldType lt = L->DataType, rt = R->DataType;
  if (IsNumeric(lt)) {
    if (!IsNumeric(rt)) TypeMismatch();
  } else if (IsDateClass(lt)) {
    if (IsDateLike(R, CurrentYear))
      ConvertConstant(R, lt, CurrentYear);
    else if (!IsDateClass(rt))
      TypeMismatch();
  } else if (IsText(lt)) {
    if (IsDateClass(rt) && IsDateLike(L, CurrentYear))
      ConvertConstant(L, rt, CurrentYear);
    else if (!IsText(rt))
      TypeMismatch();
  } else if (lt == ftBoolean) {
    if (rt != ftBoolean || (Op != opEQ && Op != opNE)) TypeMismatch();
  } else {
    TypeMismatch();
  }
}

// Each item is checked against the left side on its own, and date-like items are converted to the
// left side's date type.
void TFilterParser::CheckInItem(TExprNode* L, TExprNode* Item) {
  const int year = YearOf(FParseTime);
  const TFieldType lt = L->DataType, it = Item->DataType;
  if (IsNumeric(lt)) {
    if (!IsNumeric(it)) TypeMismatch();
  } else if (IsText(lt)) {
    if (!IsText(it)) TypeMismatch();
  } else if (lt == ftBoolean) {
    if (it != ftBoolean) TypeMismatch();
  } else if (IsDateClass(lt)) {
    if (IsDateLike(Item, year))
      ConvertConstant(Item, lt, year);
    else if (!IsDateClass(it))
      TypeMismatch();
  }
}

TExprNode* TFilterParser::ParseComparison() {
  TExprNode* left = ParseSum();
  TExprOperator op = opNone;
  switch (Token) {
    case etEQ:
      op = opEQ;
      break;
    case etNE:
      op = opNE;
      break;
    case etGT:
      op = opGT;
      break;
    case etLT:
      op = opLT;
      break;
    case etGE:
      op = opGE;
      break;
    case etLE:
      op = opLE;
      break;
    case etLIKE:
      op = opLIKE;
      break;
    case etIN:
      op = opIN;
      break;
    default:
      return left;
  }
  NextToken();
  // The IN node keeps its items in Args and has no right child. Its depth is raised by each item
  // after the list is parsed.
  if (op == opIN) {
    if (Token != etLParen) FilterErrorFmt(SLParenExpected, TokenText());
    TExprNode* n = NewOperator(opIN, left, nullptr);
    n->DataType = ftBoolean;
    ParseList(n->Args, true);
    for (TExprNode* item : n->Args) {
      CheckInItem(left, item);
      n->Depth = std::max(n->Depth, item->Depth + 1);
    }
    if (n->Depth > kMaxDepth) FilterError(SExprTooComplex);
    return n;
  }
  TExprNode* right = ParseSum();
  if (op == opLIKE) {
    // LIKE needs text on both sides. Date conversion does not apply to it.
    if (!IsText(left->DataType) || !IsText(right->DataType)) TypeMismatch();
  } else {
    CheckComparable(op, left, right, YearOf(FParseTime));
  }
  TExprNode* n = NewOperator(op, left, right);
  n->DataType = ftBoolean;
  return n;
}

TFieldType TFilterParser::BinaryType(TExprOperator Op, TExprNode* L, TExprNode* R) {
  const int year = YearOf(FParseTime);
  const TFieldType lt = L->DataType, rt = R->DataType;
  if (IsNumeric(lt) && IsNumeric(rt)) {
    // Division always gives a real, even for 7/2.
    if (Op == opDIV) return ftFloat;
    const TFieldType t = Rank(rt) > Rank(lt) ? rt : lt;
    // The higher-ranked type wins, and 16-bit results widen to ftInteger. For example, ftSmallint
    // + ftSmallint is computed as a 32-bit integer.
    return t == ftSmallint || t == ftWord ? ftInteger : t;
  }
  if (Op == opADD && IsText(lt) && IsText(rt)) return ftString;
  // For example, '1/2/2024' - D: the string is converted to a date-time and the result is a
  // millisecond difference.
  if (Op == opSUB && IsDateClass(rt) && IsDateLike(L, year)) {
    ConvertConstant(L, ftDateTime, year);
    return ftFloat;
  }
  if (IsDateClass(lt)) {
    if (Op == opSUB) {
      if (IsDateLike(R, year)) ConvertConstant(R, lt, year);
      const TFieldType r = R->DataType;
      if (IsDateClass(r) || IsNumeric(r)) {
        if (lt == ftDate && (r == ftDate || IsNumeric(r))) return ftInteger;
        if (lt == ftTime && (r == ftTime || IsNumeric(r))) return ftInteger;
        return ftFloat;
      }
    } else if (Op == opADD && IsNumeric(rt)) {
      // Only a date on the left may have a number added. "D + 5" gives D's type, while "5 + D"
      // falls through to a mismatch.
      return lt;
    }
  }
  TypeMismatch();
}

TExprNode* TFilterParser::ParseSum() {
  TExprNode* left = ParseProduct();
  while (Token == etAdd || Token == etSub) {
    const TExprOperator op = Token == etAdd ? opADD : opSUB;
    NextToken();
    TExprNode* right = ParseProduct();
    // The type is computed before the node is built, because BinaryType may convert a constant
    // child in place. The loop makes "A - B - C" mean (A - B) - C.
    const TFieldType type = BinaryType(op, left, right);
    left = NewOperator(op, left, right);
    left->DataType = type;
  }
  return left;
}

TExprNode* TFilterParser::ParseProduct() {
  TExprNode* left = ParseFactor();
  while (Token == etMul || Token == etDiv) {
    const TExprOperator op = Token == etMul ? opMUL : opDIV;
    NextToken();
    TExprNode* right = ParseFactor();
    const TFieldType type = BinaryType(op, left, right);
    left = NewOperator(op, left, right);
    left->DataType = type;
  }
  return left;
}

void TFilterParser::ParseList(std::vector<TExprNode*>& Args, bool IsIn) {
  // REQUIRES: Token is "(".
  if (++FNesting > kMaxNesting) FilterError(SExprTooComplex);
  NextToken();
  if (Token == etRParen) {
    // An empty list is an error only for IN. Functions such as GETDATE() may take no arguments.
    if (IsIn) FilterError(SEmptyInList);
  } else {
    for (;;) {
      Args.push_back(ParseExpr());
      if (Token == etRParen) break;
      if (Token != etComma) FilterErrorFmt(SRParenOrCommaExpected, TokenText());
      NextToken();
      if (Token == etEnd) FilterErrorFmt(SRParenExpected, TokenText());
      // For example, "(1, 2,)" is accepted as two items, while "(1," at the end of the text raises
      // ')' expected.
      if (Token == etRParen) break;  // a trailing comma ends the list
    }
  }
  // Consumes the ')' so that the caller resumes at the following token.
  NextToken();
  --FNesting;
}

TExprNode* TFilterParser::ParseFunction(int FunctionId, const std::string& Name) {
  TExprNode* n = Nodes().NewNode(nkFunc);
  n->FunctionId = FunctionId;
  n->Name = Name;
  ParseList(n->Args, false);
  for (TExprNode* a : n->Args) n->Depth = std::max(n->Depth, a->Depth + 1);
  if (n->Depth > kMaxDepth) FilterError(SExprTooComplex);
  const std::size_t argc = n->Args.size();
  auto arg = [&](std::size_t i) { return n->Args[i]->DataType; };
  switch (FunctionId) {
    case fnUpper:
    case fnLower:
    case fnTrim:
    case fnTrimLeft:
    case fnTrimRight:
      if (argc != 1 || !IsText(arg(0))) TypeMismatch();
      break;
    case fnSubstring:
      if (argc != 3 || !IsText(arg(0))) TypeMismatch();
      for (std::size_t i = 1; i < 3; ++i)
        if (n->Args[i]->Kind != nkConst || !IsInteger(arg(i))) TypeMismatch();
      break;
    case fnYear:
    case fnMonth:
    case fnDay:
      if (argc != 1 || (arg(0) != ftDate && arg(0) != ftDateTime)) TypeMismatch();
      break;
    case fnHour:
    case fnMinute:
    case fnSecond:
      if (argc != 1 || (arg(0) != ftTime && arg(0) != ftDateTime)) TypeMismatch();
      break;
    case fnGetDate: {
      if (argc != 0) TypeMismatch();
      // Read once, at the parse: every record of a pass sees the same time.
      TTimeStamp stamp;
      if (!TryDateTimeToTimeStamp(FParseTime, stamp)) stamp = TTimeStamp{};
      // The call becomes a constant, so Calculate never evaluates it. Every record in a pass sees
      // the same value.
      n->Kind = nkConst;
      n->DataType = ftDateTime;
      n->SetValue(TimeStampToMSecs(stamp));
      return n;
    }
    default:
      TypeMismatch();
  }
  n->DataType = FunctionType(Name);
  return n;
}

TExprNode* TFilterParser::ParseFactor() {
  switch (Token) {
    case etSymbol: {
      if (IsFunctionName(TokenValue)) {
        int p = Position;
        while (At(p) >= 1 && At(p) <= 32) ++p;
        // A function name counts as a call only when its next non-blank character is '('.
        // Otherwise, for example with YEAR alone, the symbol is looked up as a field.
        if (At(p) == '(') {
          const std::string name = TokenValue;
          NextToken();
          return ParseFunction(FunctionIdOf(name), name);
        }
      }
      if (SameText(TokenValue, "TRUE") || SameText(TokenValue, "FALSE")) {
        TExprNode* n = Nodes().NewNode(nkConst);
        n->DataType = ftBoolean;
        n->SetValue(static_cast<std::uint8_t>(SameText(TokenValue, "TRUE") ? 1 : 0));
        NextToken();
        return n;
      }
      [[fallthrough]];
    }
    case etName: {
      TField* field = DataSet->FieldByName(TokenValue);
      TExprNode* n = Nodes().NewNode(nkField);
      n->Name = TokenValue;
      n->Field = field;
      n->DataType = field->DataType();
      n->IsBlob = field->IsBlob();
      n->FieldIndex = DataSet->Fields().IndexOf(field);
      // Only data fields with a positive field number are accepted. Other fields would have no
      // slot for ResolveFields to locate.
      if (field->FieldKind() != fkData || field->FieldNo() <= 0)
        FilterErrorFmt(SNoStoredSlot, field->FieldName());
      NextToken();
      return n;
    }
    case etNumber: {
      TExprNode* n = Nodes().NewNode(nkConst);
      std::int64_t i;
      double d;
      // Integers in the 32-bit range become ftInteger. Anything else, such as 3000000000 or 1.5,
      // is read as a finite real.
      if (TryStrToInt64(TokenValue, i) && i >= INT32_MIN && i <= INT32_MAX) {
        n->DataType = ftInteger;
        n->SetValue(static_cast<std::int32_t>(i));
      } else if (TryStrToFloat(TokenValue, d, FormatSettings()) && std::isfinite(d)) {
        n->DataType = ftFloat;
        n->SetValue(d);
      } else {
        ConvertError(SInvalidFloatValue, TokenValue);
      }
      NextToken();
      return n;
    }
    case etString: {
      TExprNode* n = Nodes().NewNode(nkConst);
      n->DataType = ftString;
      n->SetText(TokenValue);
      const std::size_t star = TokenValue.find('*');
      // The '*' stays in the text. For example, 'AB*' gives PartialLength 2, so Compare uses only
      // the first two characters of each side. Without a star, the value is -1.
      n->PartialLength = star == std::string::npos ? -1 : static_cast<int>(star);
      NextToken();
      return n;
    }
    case etLParen: {
      if (++FNesting > kMaxNesting) FilterError(SExprTooComplex);
      NextToken();
      TExprNode* inner = ParseExpr();
      if (Token != etRParen) FilterErrorFmt(SRParenExpected, TokenText());
      NextToken();
      --FNesting;
      // The inner node is returned as it is, so parentheses add no node and no depth. Only the
      // nesting counter grows.
      return inner;
    }
    default:
      FilterErrorFmt(SExprExpected, TokenText());
  }
}

}  // namespace velmorak
