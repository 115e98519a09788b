// The selecting half of the table cursor, headless, over real database
// files: the record test and its order, the filter pass with its progress
// and its database-wait sign, the filter properties, FindFirst to FindLast,
// Locate by index and by scan, Lookup, ranges, and master/detail through a
// real data source. Each case reads the records the cursor shows, so a
// fault in the list the cursor keeps shows as a wrong list of names.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "CursorTestSupport.h"
#include "database/ZvDBTable.h"
#include "platform/dataset/DataSource.h"

namespace velmorak {
namespace {

using namespace dbtest;

std::string Message(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "";
}

// Eight people. Two Bobs (one in Paris, one in Lyon) for the duplicate
// cases, a lower-case "anne" for the case cases, and Baby aged 0 so that a
// filter dividing by Age fails on that record only.
//   Id Name  City  Age
//    1 John  Paris  30
//    2 Jo    Lyon   25
//    3 anne  Paris  40
//    4 Bob   Paris  50
//    5 Bob   Lyon    5
//    6 Zoe   Nice   25
//    7 Baby  Nice    0
//    8 Max   Lyon   60
// Indexes: PK (Id, primary), ByName (Name, case-sensitive, not unique),
// ByCityAge (City, Age).
struct TPerson {
  const char* Name;
  const char* City;
  int Age;
};
const TPerson kPeople[] = {{"John", "Paris", 30}, {"Jo", "Lyon", 25}, {"anne", "Paris", 40},
                           {"Bob", "Paris", 50},  {"Bob", "Lyon", 5}, {"Zoe", "Nice", 25},
                           {"Baby", "Nice", 0},   {"Max", "Lyon", 60}};

class SearchTest : public ::testing::Test {
 public:
  void SetUp() override {
    FormatSettings() = TestFormats();
    path = dir.File("people.zvc");
    ZvCreateDatabase(path, {},
                     {{"People",
                       {Fld("Id", ftAutoInc), Fld("Name", ftString, 20), Fld("City", ftString, 20),
                        Fld("Age", ftInteger), Fld("Notes", ftMemo)},
                       {Idx("PK", {0}, kPrimary), Idx("ByName", {1}), Idx("ByCityAge", {2, 3})}}});
    auto t = Table();
    t->Open();
    for (const TPerson& p : kPeople)
      t->AppendRecord({Variant(), Variant(p.Name), Variant(p.City), Variant(p.Age), Variant("note")});
  }
  void TearDown() override {
    DatabaseWaitHook = nullptr;
    DefaultSession()->SetSQLHourGlass(true);
  }

  std::unique_ptr<TZvTable> Table(const std::string& index = "") {
    auto t = std::make_unique<TZvTable>(nullptr);
    t->SetDatabaseName(path);
    t->SetTableName("People");
    t->SetIndexName(index);
    t->BeforeScroll = [this](TDataSet*) { ++beforeScroll; };
    t->AfterScroll = [this](TDataSet*) { ++afterScroll; };
    return t;
  }
  // The names the cursor shows, in its order, from its first record.
  static std::string Names(TZvTable& t) {
    std::string out;
    for (t.First(); !t.Eof(); t.Next()) out += (out.empty() ? "" : ",") + t.FieldByName("Name")->AsString();
    return out;
  }
  static std::string Current(TZvTable& t) {
    return t.FieldByName("Name")->AsString() + "/" + t.FieldByName("City")->AsString();
  }

  TempDir dir;
  std::string path;
  int beforeScroll = 0, afterScroll = 0;
};

// --- filters ------------------------------------------------------------------------------

TEST_F(SearchTest, OnFilterRecordRunsFirstAndARejectedRecordIsNotEvaluated) {
  std::vector<bool> waits;
  DatabaseWaitHook = [&](bool on) { waits.push_back(on); };
  auto t = Table();
  t->Open();
  // 100 / Age divides by zero on Baby alone; the handler rejects Baby first.
  t->SetFilterText("100 / Age > 1");
  t->OnFilterRecord = [](TDataSet* d, bool& accept) { accept = d->FieldByName("Age")->AsInteger() != 0; };
  t->SetFiltered(true);
  EXPECT_EQ(Names(*t), "John,Jo,anne,Bob,Bob,Zoe,Max");
  EXPECT_EQ(waits, (std::vector<bool>{true, false}));

  // Without the handler the division fails: the error passes on, and the
  // cursor is back in browse state on its first record, unfiltered, with
  // the normal mouse cursor back.
  t->SetFiltered(false);
  t->OnFilterRecord = nullptr;
  waits.clear();
  t->Last();
  EXPECT_THROW(t->SetFiltered(true), EZeroDivide);
  EXPECT_EQ(waits, (std::vector<bool>{true, false}));
  EXPECT_EQ(t->State(), dsBrowse);
  EXPECT_FALSE(t->Filtered());
  EXPECT_EQ(t->RecNo(), 1);
  EXPECT_EQ(t->RecordCount(), 8);
  EXPECT_EQ(Names(*t), "John,Jo,anne,Bob,Bob,Zoe,Baby,Max");

  // The handler alone filters too; a session without the hour-glass shows
  // no sign.
  t->DBSession()->SetSQLHourGlass(false);
  waits.clear();
  t->SetFilterText("");
  t->OnFilterRecord = [](TDataSet* d, bool& accept) {
    accept = d->FieldByName("City")->AsString() == "Nice";
  };
  t->SetFiltered(true);
  EXPECT_EQ(Names(*t), "Zoe,Baby");
  EXPECT_TRUE(waits.empty());
}

TEST_F(SearchTest, ProgressIsReportedAfterEachRecordRoundedHalfToEven) {
  auto t = Table();
  t->Open();
  std::vector<int> seen;
  t->OnFilterProgress = [&](TObject*, int percent) { seen.push_back(percent); };
  t->SetFilterText("Age > 0");
  t->SetFiltered(true);
  // 8 records: 12.5 -> 12, 37.5 -> 38, 62.5 -> 62, 87.5 -> 88.
  EXPECT_EQ(seen, (std::vector<int>{0, 12, 25, 38, 50, 62, 75, 88}));
  EXPECT_EQ(t->RecordCount(), 7);

  // Over a range of 4 the filter pass sees those 4 only.
  t->SetFiltered(false);
  t->ApplyRange({Variant(1)}, {Variant(4)});
  seen.clear();
  t->SetFiltered(true);
  EXPECT_EQ(seen, (std::vector<int>{0, 25, 50, 75}));
  EXPECT_EQ(Names(*t), "John,Jo,anne,Bob");
}

TEST_F(SearchTest, FilterPropertiesOnClosedAndOpenCursors) {
  auto t = Table();
  // Closed: stored only; Open applies the filter before AfterOpen.
  t->SetFilterText("City = 'Nice'");
  t->SetFiltered(true);
  int countAtAfterOpen = -1;
  t->AfterOpen = [&](TDataSet* d) { countAtAfterOpen = d->RecordCount(); };
  t->Open();
  EXPECT_EQ(countAtAfterOpen, 2);
  EXPECT_EQ(Names(*t), "Zoe,Baby");

  // Setting Filtered to its value still goes to the first record.
  t->Last();
  t->SetFiltered(true);
  EXPECT_EQ(t->RecNo(), 1);
  EXPECT_EQ(Current(*t), "Zoe/Nice");

  // A syntax error raises and changes nothing, not even the position.
  t->Next();
  EXPECT_EQ(Message([&] { t->SetFilterText("City = "); }), "Expression expected but nothing found");
  EXPECT_EQ(t->Filter(), "City = 'Nice'");
  EXPECT_EQ(Current(*t), "Baby/Nice");
  EXPECT_EQ(t->RecordCount(), 2);

  // A new text or new options while Filtered apply at once, on the first
  // record.
  t->SetFilterText("City = 'Lyon'");
  EXPECT_EQ(t->RecNo(), 1);
  EXPECT_EQ(Names(*t), "Jo,Bob,Max");
  t->SetFilterText("Name = 'bob'");
  EXPECT_EQ(Names(*t), "");
  t->SetFilterOptions(TFilterOptions{foCaseInsensitive});
  EXPECT_EQ(Names(*t), "Bob,Bob");
  t->SetFilterOptions({});
  t->SetFilterText("Name = 'Jo*'");
  EXPECT_EQ(Names(*t), "John,Jo");
  t->SetFilterOptions(TFilterOptions{foNoPartialCompare});
  EXPECT_EQ(Names(*t), "");
  t->SetFilterOptions({});

  // A new filter that fails while it is applied: the old text and options
  // come back, the old filter is in force again, and the error passes on.
  EXPECT_THROW(t->SetFilterText("100 / Age > 1"), EZeroDivide);
  EXPECT_EQ(t->Filter(), "Name = 'Jo*'");
  EXPECT_TRUE(t->FilterOptions().Empty());
  EXPECT_TRUE(t->Filtered());
  EXPECT_EQ(t->State(), dsBrowse);
  EXPECT_EQ(Names(*t), "John,Jo");

  // Lifting the filter shows every record again.
  t->SetFiltered(false);
  EXPECT_EQ(t->RecordCount(), 8);
}

// --- FindFirst, FindNext, FindPrior, FindLast --------------------------------------------

TEST_F(SearchTest, FindRecordAppliesTheFilterWhetherFilteredOrNot) {
  auto t = Table();
  t->Open();
  t->SetFilterText("City = 'Paris'");
  beforeScroll = afterScroll = 0;
  struct TStep {
    bool (TDataSet::*Find)();
    bool Found;
    const char* Current;
  };
  // Unfiltered: every record stays in the cursor, the search skips the rest.
  const TStep steps[] = {
      {&TDataSet::FindFirst, true, "John/Paris"}, {&TDataSet::FindNext, true, "anne/Paris"},
      {&TDataSet::FindNext, true, "Bob/Paris"},   {&TDataSet::FindNext, false, "Bob/Paris"},
      {&TDataSet::FindLast, true, "Bob/Paris"},   {&TDataSet::FindPrior, true, "anne/Paris"},
      {&TDataSet::FindPrior, true, "John/Paris"}, {&TDataSet::FindPrior, false, "John/Paris"},
  };
  int found = 0;
  for (const TStep& s : steps) {
    EXPECT_EQ((t.get()->*s.Find)(), s.Found) << s.Current;
    EXPECT_EQ(t->Found(), s.Found);
    EXPECT_EQ(Current(*t), s.Current);
    found += s.Found ? 1 : 0;
  }
  EXPECT_EQ(t->FieldByName("Id")->AsInteger(), 1);
  EXPECT_EQ(beforeScroll, 8);
  EXPECT_EQ(afterScroll, found);
  EXPECT_EQ(t->RecordCount(), 8);

  // Forward from the last record: nothing, and the record stays.
  t->Last();
  EXPECT_FALSE(t->FindNext());
  EXPECT_EQ(Current(*t), "Max/Lyon");

  // Filtered, with OnFilterRecord on top of the expression.
  t->SetFilterText("Age >= 25");
  t->SetFiltered(true);
  EXPECT_EQ(Names(*t), "John,Jo,anne,Bob,Zoe,Max");
  t->OnFilterRecord = [](TDataSet* d, bool& accept) {
    accept = d->FieldByName("City")->AsString() != "Paris";
  };
  EXPECT_TRUE(t->FindFirst());
  EXPECT_EQ(Current(*t), "Jo/Lyon");
  EXPECT_TRUE(t->FindNext());
  EXPECT_EQ(Current(*t), "Zoe/Nice");
  EXPECT_TRUE(t->FindLast());
  EXPECT_EQ(Current(*t), "Max/Lyon");
  EXPECT_FALSE(t->FindNext());
  EXPECT_EQ(Current(*t), "Max/Lyon");
}

TEST_F(SearchTest, AFailingFindRecordLeavesTheCursorWhereItWas) {
  auto t = Table();
  t->Open();
  t->SetFilterText("100 / Age > 1");
  ASSERT_TRUE(t->Locate("Name", Variant("Zoe"), {}));
  // The next record is Baby, where the filter divides by zero.
  EXPECT_THROW(t->FindNext(), EZeroDivide);
  EXPECT_EQ(t->State(), dsBrowse);
  EXPECT_EQ(Current(*t), "Zoe/Nice");
  EXPECT_EQ(t->RecNo(), 6);
  EXPECT_TRUE(t->FindPrior());
  EXPECT_EQ(Current(*t), "Bob/Lyon");
  t->Next();
  EXPECT_EQ(Current(*t), "Zoe/Nice");
}

// --- Locate and Lookup -----------------------------------------------------------------------

TEST_F(SearchTest, LocateByIndexAndByScan) {
  // In ByCityAge order: Bob/Lyon Jo Max, Baby Zoe, John anne Bob/Paris. The
  // index ByName meets Bob/Paris first (inserted first), a scan of the
  // cursor's list meets Bob/Lyon first: which one is found shows the path.
  auto t = Table("ByCityAge");
  t->Open();
  struct TCase {
    const char* Fields;
    Variant Values;
    TLocateOptions Options;
    const char* Found;  // "" when not found
  };
  const TCase cases[] = {
      {"Name", Variant("Bob"), {}, "Bob/Paris"},                                     // ByName
      {"Name", Variant("BOB"), {loCaseInsensitive}, "Bob/Lyon"},                     // no CI index: scan
      {"Name", Variant("Bob"), {loCaseInsensitive}, "Bob/Lyon"},                     // scan
      {"Name", Variant("ANNE"), {loCaseInsensitive}, "anne/Paris"},                  // scan
      {"Name", Variant("ANNE"), {}, ""},                                             // ByName, exact
      {"Name", Variant("Jo"), {}, "Jo/Lyon"},                                        // ByName
      {"Name", Variant("Joh"), {}, ""},                                              // ByName
      {"Name", Variant("Joh"), {loPartialKey}, "John/Paris"},                        // ByName, partial
      {"Name", Variant("jOH"), {loPartialKey, loCaseInsensitive}, "John/Paris"},     // scan, partial
      {"City;Age", Variant::Array({Variant("Nice"), Variant(25)}), {}, "Zoe/Nice"},  // ByCityAge
      {"Age;City", Variant::Array({Variant(25), Variant("Nice")}), {}, "Zoe/Nice"},  // scan
      {"Age;City", Variant::Array({Variant(25), Variant("Paris")}), {}, ""},         // scan
      {"Age", Variant(60), {}, "Max/Lyon"},                                          // scan
      {"Name", Variant::Array({Variant("Zoe"), Variant("ignored")}), {}, "Zoe/Nice"},
  };
  for (const TCase& c : cases) {
    t->First();
    const std::string before = Current(*t);
    const int b = beforeScroll, a = afterScroll;
    const bool found = t->Locate(c.Fields, c.Values, c.Options);
    const std::string expected = *c.Found ? c.Found : before;
    EXPECT_EQ(found, *c.Found != 0) << c.Fields << " " << c.Values.AsString();
    EXPECT_EQ(Current(*t), expected) << c.Fields << " " << c.Values.AsString();
    EXPECT_EQ(beforeScroll, b + 1);
    EXPECT_EQ(afterScroll, a + (found ? 1 : 0));
  }
  // The found record is the cursor's current record for what follows.
  ASSERT_TRUE(t->Locate("Name", Variant("Zoe"), {}));
  t->Next();
  EXPECT_EQ(Current(*t), "John/Paris");
}

TEST_F(SearchTest, LocateFindsOnlyWhatTheCursorShows) {
  auto t = Table();
  t->Open();
  t->SetFilterText("City = 'Lyon'");
  t->SetFiltered(true);
  t->Last();
  // John exists but the filter hides him: not found, by index or by scan.
  EXPECT_FALSE(t->Locate("Name", Variant("John"), {}));
  EXPECT_FALSE(t->Locate("Name", Variant("john"), {loCaseInsensitive}));
  EXPECT_EQ(Current(*t), "Max/Lyon");
  // The first Bob of the index is hidden, the second is visible: found.
  EXPECT_TRUE(t->Locate("Name", Variant("Bob"), {}));
  EXPECT_EQ(t->FieldByName("Id")->AsInteger(), 5);

  // Under a range as well.
  t->SetFiltered(false);
  t->ApplyRange({Variant(4)}, {Variant(6)});
  EXPECT_EQ(Names(*t), "Bob,Bob,Zoe");
  EXPECT_FALSE(t->Locate("Name", Variant("Jo"), {}));
  EXPECT_TRUE(t->Locate("Name", Variant("Bob"), {}));
  EXPECT_EQ(t->FieldByName("Id")->AsInteger(), 4);
}

TEST_F(SearchTest, LocateRefusesKeyValuesThatDoNotFit) {
  auto t = Table();
  t->Open();
  t->Next();
  EXPECT_EQ(Message([&] { t->Locate("City;Age", Variant("Nice"), {}); }),
            "1 key values given for 2 key fields");
  EXPECT_EQ(Message([&] {
              t->Locate("City;Age", Variant::Array({Variant("Nice"), Variant(25), Variant(1)}), {});
            }),
            "3 key values given for 2 key fields");
  EXPECT_EQ(Message([&] { t->Locate("Name", Variant::Array({}), {}); }),
            "0 key values given for 1 key fields");
  EXPECT_EQ(Message([&] { t->Locate("Nope", Variant(1), {}); }), "Field 'Nope' not found");
  EXPECT_THROW(t->Locate("Age", Variant("abc"), {}), EConvertError);
  EXPECT_EQ(t->State(), dsBrowse);
  EXPECT_EQ(Current(*t), "Jo/Lyon");
  // The cursor still searches after the errors.
  EXPECT_TRUE(t->Locate("Age", Variant(40), {}));
  EXPECT_EQ(Current(*t), "anne/Paris");
}

TEST_F(SearchTest, LookupReturnsValuesArraysOrNullAndNeverMoves) {
  auto t = Table();
  // Persistent fields with a calculated one, which Lookup computes.
  auto* name = new TStringField(t.get());
  name->SetFieldName("Name");
  name->SetSize(20);
  name->SetDataSet(t.get());
  auto* city = new TStringField(t.get());
  city->SetFieldName("City");
  city->SetSize(20);
  city->SetDataSet(t.get());
  auto* age = new TIntegerField(t.get());
  age->SetFieldName("Age");
  age->SetDataSet(t.get());
  auto* label = new TStringField(t.get());
  label->SetFieldName("Label");
  label->SetSize(50);
  label->SetFieldKind(fkCalculated);
  label->SetDataSet(t.get());
  t->OnCalcFields = [&](TDataSet*) { label->SetAsString(name->AsString() + "@" + city->AsString()); };
  t->Open();
  t->Next();
  beforeScroll = afterScroll = 0;
  EXPECT_EQ(t->Lookup("Name", Variant("Zoe"), "City").AsString(), "Nice");
  EXPECT_EQ(t->Lookup("Name", Variant("Zoe"), "Label").AsString(), "Zoe@Nice");
  const Variant pair = t->Lookup("City;Age", Variant::Array({Variant("Paris"), Variant(40)}), "Name;Label");
  ASSERT_TRUE(pair.IsArray());
  ASSERT_EQ(pair.ArrayCount(), 2);
  EXPECT_EQ(pair[0].AsString(), "anne");
  EXPECT_EQ(pair[1].AsString(), "anne@Paris");
  // No options: neither case-insensitive nor partial.
  EXPECT_TRUE(t->Lookup("Name", Variant("zoe"), "City").IsNull());
  EXPECT_TRUE(t->Lookup("Name", Variant("Zo"), "City").IsNull());
  EXPECT_TRUE(t->Lookup("Name", Variant("Nobody"), "City").IsNull());
  // The current record and its calculated field are as they were.
  EXPECT_EQ(Current(*t), "Jo/Lyon");
  EXPECT_EQ(label->AsString(), "Jo@Lyon");
  EXPECT_EQ(beforeScroll, 0);
  EXPECT_EQ(afterScroll, 0);
  t->Next();
  EXPECT_EQ(Current(*t), "anne/Paris");

  // A calculated field has no stored value to search on; a record the
  // filter hides is not looked up.
  EXPECT_EQ(Message([&] { t->Locate("Label", Variant("Zoe@Nice"), {}); }),
            "Field 'Label' has no stored value to search on");
  t->SetFilterText("City = 'Lyon'");
  t->SetFiltered(true);
  EXPECT_TRUE(t->Lookup("Name", Variant("Zoe"), "City").IsNull());
  EXPECT_EQ(t->Lookup("Name", Variant("Max"), "Label").AsString(), "Max@Lyon");
}

// --- writing and bookmarks on a selection -------------------------------------------------

TEST_F(SearchTest, WritesAndBookmarksOnAFilteredCursor) {
  auto t = Table("ByCityAge");
  t->Open();
  t->SetFilterText("City = 'Lyon'");
  t->SetFiltered(true);
  EXPECT_EQ(Names(*t), "Bob,Jo,Max");
  // A new record goes to its place in the index among the records shown.
  t->AppendRecord({Variant(), Variant("Ann"), Variant("Lyon"), Variant(30), Variant()});
  EXPECT_EQ(Current(*t), "Ann/Lyon");
  EXPECT_EQ(t->RecNo(), 3);
  EXPECT_EQ(Names(*t), "Bob,Jo,Ann,Max");
  // A changed key moves the record within the selection.
  ASSERT_TRUE(t->Locate("Name", Variant("Bob"), {}));
  t->Edit();
  t->FieldByName("Age")->SetValue(Variant(99));
  t->Post();
  EXPECT_EQ(t->RecNo(), 4);
  EXPECT_EQ(Names(*t), "Jo,Ann,Max,Bob");
  // Bookmarks follow the list the cursor shows now.
  ASSERT_TRUE(t->Locate("Name", Variant("Max"), {}));
  const TBookmark max = t->Bookmark();
  ASSERT_TRUE(t->Locate("Name", Variant("Jo"), {}));
  t->Delete();
  EXPECT_EQ(Names(*t), "Ann,Max,Bob");
  t->GotoBookmark(max);
  EXPECT_EQ(Current(*t), "Max/Lyon");
  t->SetFilterText("City = 'Nice'");
  EXPECT_EQ(Message([&] { t->GotoBookmark(max); }), "Bookmark not found");
  EXPECT_FALSE(t->BookmarkValid(max));
  t->SetFiltered(false);
  EXPECT_TRUE(t->BookmarkValid(max));
  t->GotoBookmark(max);
  EXPECT_EQ(Current(*t), "Max/Lyon");
  EXPECT_EQ(t->RecordCount(), 8);
}

// --- ranges -----------------------------------------------------------------------------------

TEST_F(SearchTest, RangesOverTheFirstKeyFieldsOfTheIndex) {
  auto t = Table("ByCityAge");
  t->Open();
  struct TCase {
    std::vector<Variant> Low, High;
    const char* Names;
  };
  const TCase cases[] = {
      {{Variant("Lyon"), Variant(5)}, {Variant("Lyon"), Variant(25)}, "Bob,Jo"},
      {{Variant("Lyon")}, {Variant("Nice")}, "Bob,Jo,Max,Baby,Zoe"},
      {{Variant("Nice")}, {Variant("Nice")}, "Baby,Zoe"},
      {{Variant("M")}, {Variant("Pa")}, "Baby,Zoe"},  // between keys at both ends
      {{Variant("Nice"), Variant(1)}, {Variant("Nice"), Variant(24)}, ""},
      {{Variant("Rome")}, {Variant("Zurich")}, ""},
      {{Variant("Nice")}, {Variant("Lyon")}, ""},  // low above high
      {{}, {}, "Bob,Jo,Max,Baby,Zoe,John,anne,Bob"},
  };
  for (const TCase& c : cases) {
    t->ApplyRange(c.Low, c.High);
    EXPECT_TRUE(t->RangeActive());
    EXPECT_EQ(t->RangeKeyCount(), static_cast<int>(c.Low.size()));
    EXPECT_EQ(Names(*t), c.Names);
  }
  EXPECT_EQ(Message([&] { t->ApplyRange({Variant("Nice")}, {}); }),
            "A range needs as many low as high values (1 and 0 given)");
  EXPECT_EQ(Message([&] {
              t->ApplyRange({Variant("a"), Variant(1), Variant(2)}, {Variant("b"), Variant(1), Variant(2)});
            }),
            "3 range values given for index 'ByCityAge' of 2 key fields");
  EXPECT_THROW(t->ApplyRange({Variant("Nice"), Variant("old")}, {Variant("Nice"), Variant(3)}),
               EConvertError);
  EXPECT_EQ(t->State(), dsBrowse);

  // A range switches Filtered off; a filter then applies within it, and
  // lifting the filter keeps the range.
  t->SetFilterText("Age > 20");
  t->SetFiltered(true);
  t->ApplyRange({Variant("Lyon")}, {Variant("Lyon")});
  EXPECT_FALSE(t->Filtered());
  EXPECT_EQ(Names(*t), "Bob,Jo,Max");
  t->SetFiltered(true);
  EXPECT_EQ(Names(*t), "Jo,Max");
  t->SetFilterText("Age < 30");
  EXPECT_EQ(Names(*t), "Bob,Jo");
  t->SetFiltered(false);
  EXPECT_TRUE(t->RangeActive());
  EXPECT_EQ(Names(*t), "Bob,Jo,Max");

  // Refresh keeps the range and takes in what another cursor wrote.
  auto other = Table();
  other->Open();
  other->AppendRecord({Variant(), Variant("Eve"), Variant("Lyon"), Variant(33), Variant()});
  other->AppendRecord({Variant(), Variant("Ian"), Variant("Paris"), Variant(33), Variant()});
  t->Refresh();
  EXPECT_EQ(Names(*t), "Bob,Jo,Eve,Max");
  t->SetFiltered(true);
  other->AppendRecord({Variant(), Variant("Kim"), Variant("Lyon"), Variant(1), Variant()});
  other->AppendRecord({Variant(), Variant("Lou"), Variant("Lyon"), Variant(41), Variant()});
  t->Refresh();
  EXPECT_EQ(Names(*t), "Kim,Bob,Jo");
  EXPECT_TRUE(t->RangeActive());
  EXPECT_TRUE(t->Filtered());
}

// --- master/detail ----------------------------------------------------------------------------

// Clients 1 Alpha, 2 Beta, 3 Gamma (no orders), 4 Delta; orders by ClientID,
// one for a client 5 that does not exist yet. Orders has no primary index,
// so that dropping its index name leaves the cursor without any; Plain is
// Orders without an index at all.
class MasterDetailTest : public ::testing::Test {
 public:
  void SetUp() override {
    FormatSettings() = TestFormats();
    path = dir.File("orders.zvc");
    const std::vector<TZvCreateField> orderFields = {Fld("Id", ftAutoInc), Fld("ClientID", ftInteger),
                                                     Fld("Amount", ftInteger)};
    ZvCreateDatabase(
        path, {},
        {{"Client", {Fld("ClientID", ftInteger), Fld("Name", ftString, 20)}, {Idx("PK", {0}, kPrimary)}},
         {"Orders", orderFields, {Idx("ByClient", {1})}},
         {"Plain", orderFields, {}}});
    auto clients = Open("Client");
    for (auto [id, n] : {std::pair{1, "Alpha"}, {2, "Beta"}, {3, "Gamma"}, {4, "Delta"}})
      clients->AppendRecord({Variant(id), Variant(n)});
    for (const char* table : {"Orders", "Plain"}) {
      auto orders = Open(table);
      for (auto [c, a] : {std::pair{1, 5}, {2, 7}, {1, 15}, {4, 1}, {2, 70}, {1, 25}, {5, 50}})
        orders->AppendRecord({Variant(), Variant(c), Variant(a)});
    }
    master = Open("Client");
    source = std::make_unique<TDataSource>(nullptr);
    source->SetDataSet(master.get());
  }
  void TearDown() override {
    // The links go before the datasets they point at.
    for (auto& d : details) d.reset();
    source.reset();
  }

  std::unique_ptr<TZvTable> Open(const std::string& table, const std::string& index = "") {
    auto t = std::make_unique<TZvTable>(nullptr);
    t->SetDatabaseName(path);
    t->SetTableName(table);
    t->SetIndexName(index);
    t->Open();
    return t;
  }
  // A detail cursor on table, linked to the master by ClientID, opened.
  TZvTable& Detail(const std::string& table = "Orders", const std::string& index = "ByClient") {
    auto t = std::make_unique<TZvTable>(nullptr);
    t->SetDatabaseName(path);
    t->SetTableName(table);
    t->SetIndexName(index);
    t->SetMasterSource(source.get());
    t->SetMasterFields("ClientID");
    t->Open();
    details.push_back(std::move(t));
    return *details.back();
  }
  // The amounts the cursor shows, by client, and within one client in
  // ascending order: where an equal key goes in an index is the storage's
  // affair, not the cursor's.
  static std::string Amounts(TZvTable& t) {
    std::vector<std::pair<int, int>> seen;
    for (t.First(); !t.Eof(); t.Next())
      seen.emplace_back(t.FieldByName("ClientID")->AsInteger(), t.FieldByName("Amount")->AsInteger());
    if (!t.IndexName().empty()) {
      for (std::size_t i = 1; i < seen.size(); ++i)
        if (seen[i - 1].first > seen[i].first) return "not in ClientID order";
      std::sort(seen.begin(), seen.end());
    }
    std::string out;
    for (auto [c, a] : seen) out += (out.empty() ? "" : ",") + std::to_string(a);
    return out;
  }

  TempDir dir;
  std::string path;
  std::unique_ptr<TZvTable> master;
  std::unique_ptr<TDataSource> source;
  std::vector<std::unique_ptr<TZvTable>> details;
};

TEST_F(MasterDetailTest, TheDetailFollowsTheMasterAsItScrollsPostsAndCloses) {
  TZvTable& d = Detail();
  EXPECT_TRUE(d.RangeActive());
  EXPECT_EQ(d.RangeKeyCount(), 1);
  EXPECT_EQ(Amounts(d), "5,15,25");
  const char* const byClient[] = {"5,15,25", "7,70", "", "1"};
  int i = 0;
  for (master->First(); !master->Eof(); master->Next()) EXPECT_EQ(Amounts(d), byClient[i++]);
  master->First();
  EXPECT_EQ(Amounts(d), "5,15,25");

  // Gamma becomes client 5, who has an order.
  ASSERT_TRUE(master->Locate("Name", Variant("Gamma"), {}));
  EXPECT_EQ(Amounts(d), "");
  master->Edit();
  master->FieldByName("ClientID")->SetValue(Variant(5));
  master->Post();
  EXPECT_EQ(Amounts(d), "50");

  // A closed master: every record, no range.
  master->Close();
  EXPECT_FALSE(d.RangeActive());
  EXPECT_EQ(d.RangeKeyCount(), 0);
  EXPECT_EQ(Amounts(d), "5,15,25,7,70,1,50");
  master->Open();
  EXPECT_EQ(Amounts(d), "5,15,25");
  // A disabled source is the same as a closed master.
  source->SetEnabled(false);
  EXPECT_EQ(Amounts(d), "5,15,25,7,70,1,50");
  source->SetEnabled(true);
  EXPECT_EQ(Amounts(d), "5,15,25");
}

TEST_F(MasterDetailTest, ADetailWithoutAnIndexShowsEveryRecord) {
  TZvTable& d = Detail("Plain", "");
  for (master->First(); !master->Eof(); master->Next()) {
    EXPECT_FALSE(d.RangeActive());
    EXPECT_EQ(Amounts(d), "5,7,15,1,70,25,50");
  }
}

TEST_F(MasterDetailTest, AFilterOverTheRangeIsSwitchedOnAndOff) {
  TZvTable& d = Detail();
  d.SetFilterText("Amount > 10");
  d.SetFiltered(true);
  EXPECT_EQ(Amounts(d), "15,25");
  // Lifting the filter keeps the master's range.
  d.SetFiltered(false);
  EXPECT_TRUE(d.RangeActive());
  EXPECT_EQ(Amounts(d), "5,15,25");
  d.SetFiltered(true);
  d.SetFilterText("Amount < 20");
  EXPECT_EQ(Amounts(d), "5,15");
  // The master moving applies its range and switches the filter off.
  master->Next();
  EXPECT_FALSE(d.Filtered());
  EXPECT_EQ(Amounts(d), "7,70");

  // Refresh: the range again within the reloaded list, then the filter.
  d.SetFilterText("Amount > 10");
  d.SetFiltered(true);
  EXPECT_EQ(Amounts(d), "70");
  auto other = Open("Orders");
  other->AppendRecord({Variant(), Variant(2), Variant(700)});
  other->AppendRecord({Variant(), Variant(2), Variant(3)});
  other->AppendRecord({Variant(), Variant(1), Variant(99)});
  d.Refresh();
  EXPECT_EQ(Amounts(d), "70,700");
  d.SetFiltered(false);
  EXPECT_EQ(Amounts(d), "3,7,70,700");
}

TEST_F(MasterDetailTest, LinkErrorsAndTheirMessages) {
  TZvTable& d = Detail();
  // A chain back to the detail itself.
  TDataSource detailSource(nullptr);
  detailSource.SetDataSet(&d);
  EXPECT_EQ(Message([&] { master->SetMasterSource(&detailSource); }), "Circular datalinks are not allowed");
  EXPECT_EQ(Message([&] { d.SetMasterSource(&detailSource); }), "Circular datalinks are not allowed");
  EXPECT_EQ(d.MasterSource(), source.get());
  EXPECT_EQ(master->MasterSource(), nullptr);

  // A name the master lacks, or more names than the index has key fields:
  // refused, and the link stays as it was.
  EXPECT_EQ(Message([&] { d.SetMasterFields("Nope"); }), "Field 'Nope' not found");
  EXPECT_EQ(d.MasterFields(), "ClientID");
  EXPECT_EQ(Message([&] { d.SetMasterFields("ClientID;Name"); }),
            "MasterFields names 2 fields but index 'ByClient' has 1 key fields");
  EXPECT_EQ(d.MasterFields(), "ClientID");
  master->Next();
  EXPECT_EQ(Amounts(d), "7,70");

  // Without an index the range cannot be applied again.
  d.SetIndexName("");
  EXPECT_EQ(Message([&] { d.Refresh(); }), "No index currently active");
  d.SetIndexName("ByClient");
  EXPECT_EQ(Amounts(d), "7,70");
  d.Refresh();
  EXPECT_EQ(Amounts(d), "7,70");
}

TEST_F(MasterDetailTest, OpeningAppliesTheRangeBeforeAfterOpen) {
  master->Next();
  auto d = std::make_unique<TZvTable>(nullptr);
  d->SetDatabaseName(path);
  d->SetTableName("Orders");
  d->SetIndexName("ByClient");
  d->SetMasterSource(source.get());
  d->SetMasterFields("ClientID");
  int seen = -1;
  d->AfterOpen = [&](TDataSet* ds) { seen = ds->RecordCount(); };
  d->Open();
  EXPECT_EQ(seen, 2);
  EXPECT_EQ(Amounts(*d), "7,70");
  details.push_back(std::move(d));
}

}  // namespace
}  // namespace velmorak
