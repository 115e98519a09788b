// The table cursor: opening through temporary databases and passwords, the
// record positions after posts, cancels and deletes, bookmarks, field values
// per stored type, blobs, read-only refusals, and several cursors on one
// table (the faults of stale record lists included).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "CursorTestSupport.h"
#include "database/ZvDBTable.h"
#include "platform/classes/DateTime.h"

namespace velmorak {
namespace {

using namespace dbtest;

// "Id" autoinc primary, "Name" string 20 (unique, "ByName"), "Amount"
// integer, "Notes" memo, "Stamp" date-time.
TZvCreateTable PeopleTable() {
  return {"People",
          {Fld("Id", ftAutoInc), Fld("Name", ftString, 20), Fld("Amount", ftInteger), Fld("Notes", ftMemo),
           Fld("Stamp", ftDateTime)},
          {Idx("PK", {0}, kPrimary), Idx("ByName", {1}, kUnique)}};
}

// Each test gets a new temporary directory holding a newly created people.zvc with an empty People
// table. TearDown runs after the test body's locals, its cursors included, are destroyed. So a
// test passes its TearDown check only if no temporary database for the path is still registered in
// the default session by then.
class CursorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The expected texts below use day/month/year dates such as "31/12/9999 23:59:59". Setting the
    // formats here, before any field converts text, makes SetValue and AsString parse and print
    // with the test's formats.
    FormatSettings() = TestFormats();
    path = dir.File("people.zvc");
    // The tests that loop over cases call ZvCreateDatabase again on this same path. Each call
    // replaces the table, so a case never sees the records of the case before it.
    ZvCreateDatabase(path, {}, {PeopleTable()});
  }
  void TearDown() override {
    // The login hooks capture a test's locals by reference. Clearing the hook here keeps it from
    // being called after those locals are gone.
    SetZvLoginHook(nullptr);
    EXPECT_EQ(DefaultSession()->FindDatabase(path), nullptr) << "a temporary database outlived its cursors";
  }
  // The database name is set before the table and index names because setting it clears both, as
  // DatabaseNameClearsTableAndIndexName shows. The cursor has no owner, so the returned unique_ptr
  // alone decides when it is destroyed.
  std::unique_ptr<TZvTable> Table(const std::string& name = "T1", const std::string& index = "") {
    auto t = std::make_unique<TZvTable>(nullptr);
    t->SetName(name);
    t->SetDatabaseName(path);
    t->SetTableName("People");
    t->SetIndexName(index);
    return t;
  }
  // A cursor on the same file through a session of its own, named "Second"
  // (its own database object and file object), the session made here.
  std::unique_ptr<TZvTable> TableInSecondSession(TZvSession& Session, const std::string& name) {
    // The session gets its name before the cursor refers to it by that name. Callers declare the
    // session before the cursor, so the cursor is destroyed first.
    Session.SetSessionName("Second");
    auto t = Table(name);
    t->SetSessionName("Second");
    return t;
  }
  // Appends the names with Amount = position, in the order given.
  void Fill(const std::vector<std::string>& names) {
    // Fill works through a cursor of its own that is closed at the end, so its use of the file
    // ends before the test opens its own cursors. For example, Fill({"D","B","F","A","C"}) stores
    // D with Amount 0, then B with 1, and so on, in that physical order.
    auto t = Table("Filler");
    t->Open();
    for (std::size_t i = 0; i < names.size(); ++i) {
      t->Append();
      t->FieldByName("Name")->SetValue(names[i]);
      t->FieldByName("Amount")->SetValue(static_cast<int>(i));
      t->Post();
    }
    t->Close();
  }
  static std::string Names(TZvTable& t) {
    std::string out;
    // The loop leaves the cursor at Eof. A caller that needs its former place must save RecNo
    // first, as PositionAfterPostInIndexOrder does.
    for (t.First(); !t.Eof(); t.Next()) {
      if (!out.empty()) out += ',';
      out += t.FieldByName("Name")->AsString();
    }
    return out;
  }
  // An empty table gives "" without reading a field. The delete case for the only record compares
  // against that.
  static std::string Current(TZvTable& t) { return t.IsEmpty() ? "" : t.FieldByName("Name")->AsString(); }
  TempDir dir;
  std::string path;
};

// --- opening, temporary databases, passwords -------------------------------------

TEST_F(CursorTest, ThreeCursorsShareOneTemporaryDatabase) {
  // None of the three cursors names a database object, only the file path. The first Open creates
  // a temporary database in the default session, and later Opens reuse it; RefCount counts the
  // open cursors.
  auto a = Table("A"), b = Table("B"), c = Table("C");
  a->Open();
  TZvDatabase* db = a->Database();
  ASSERT_NE(db, nullptr);
  EXPECT_TRUE(db->Temporary());
  EXPECT_EQ(db->RefCount(), 1);
  b->Open();
  c->Open();
  EXPECT_EQ(b->Database(), db);
  EXPECT_EQ(db->RefCount(), 3);
  // All three cursors share one table object, so the table is loaded once and its open count is 3.
  EXPECT_EQ(db->FindTableIO("People")->OpenCount(), 3);  // the table is loaded once
  a->Close();
  b->Close();
  // With one cursor still open, the database stays registered. Closing that last cursor, at the
  // end of the test, unregisters and frees it.
  EXPECT_EQ(db->RefCount(), 1);
  EXPECT_EQ(DefaultSession()->FindDatabase(path), db);
  c->Close();
  EXPECT_EQ(DefaultSession()->FindDatabase(path), nullptr);
}

TEST_F(CursorTest, DatabaseNameClearsTableAndIndexName) {
  auto t = Table("T1", "ByName");
  // Setting the database name clears the table and index names even when the value does not
  // change.
  t->SetDatabaseName(path);  // the same value
  EXPECT_EQ(t->TableName(), "");
  EXPECT_EQ(t->IndexName(), "");
  // The empty table name shows in the message, and the failed Open leaves the cursor inactive.
  EXPECT_EQ(ErrorOf([&] { t->Open(); }), "T1: Table '' not found");
  EXPECT_FALSE(t->Active());
  // The table is stored as "People". A lower-case name still opens it, as this call shows.
  t->SetTableName("people");
  t->Open();
  // Once the cursor is open, changing the database, table or session name is refused. The message
  // is the same each time, prefixed by the cursor's name.
  EXPECT_EQ(ErrorOf([&] { t->SetDatabaseName("x"); }),
            "T1: Cannot perform this operation on an open dataset");
  EXPECT_EQ(ErrorOf([&] { t->SetTableName("x"); }), "T1: Cannot perform this operation on an open dataset");
  EXPECT_EQ(ErrorOf([&] { t->SetSessionName("x"); }), "T1: Cannot perform this operation on an open dataset");
}

TEST_F(CursorTest, MissingFileFailsAndFreesTheTemporaryDatabase) {
  auto t = Table();
  t->SetDatabaseName(dir.File("none.zvc"));
  t->SetTableName("People");
  // The Open fails on the missing file, and the temporary database made for the attempt does not
  // stay in the session.
  EXPECT_EQ(ErrorOf([&] { t->Open(); }), "Cannot open file " + dir.File("none.zvc"));
  EXPECT_EQ(DefaultSession()->FindDatabase(dir.File("none.zvc")), nullptr);
}

TEST_F(CursorTest, PasswordFromBeforeOpenAndTheLoginPrompt) {
  const std::string secret = dir.File("secret.zvc");
  // Created with InstallerOptions, this file needs a password, as the prompts below show.
  ZvCreateDatabase(secret, InstallerOptions(), {PeopleTable()});
  int prompts = 0;
  std::string shown, typed = "wexor";
  bool ok = true;
  // The hook counts its calls and records the file name it is given. It writes the current typed
  // text into the out-parameter and returns ok; false stands for the user cancelling.
  SetZvLoginHook([&](const std::string& file, std::string& password) {
    ++prompts;
    shown = file;
    password = typed;
    return ok;
  });
  TZvTable t(nullptr);
  t.SetName("T1");
  t.SetDatabaseName(secret);
  t.SetTableName("People");
  // Set before opening, from BeforeOpen: no prompt.
  t.BeforeOpen = [&](TDataSet*) { t.SetPassword("wexor"); };
  t.Open();
  EXPECT_EQ(prompts, 0);
  t.Close();
  // A wrong one: "Access denied" and no prompt.
  t.BeforeOpen = [&](TDataSet*) { t.SetPassword("WEXOR"); };
  // A wrong password given in advance fails at once and does not fall back to the prompt. The
  // failed attempt leaves no database registered.
  EXPECT_EQ(ErrorOf([&] { t.Open(); }), "Access denied");
  EXPECT_EQ(prompts, 0);
  EXPECT_FALSE(t.Active());
  EXPECT_EQ(DefaultSession()->FindDatabase(secret), nullptr);
  // None: the prompt, once, with the file name.
  t.BeforeOpen = nullptr;
  t.Open();
  EXPECT_EQ(prompts, 1);
  EXPECT_EQ(shown, secret);
  t.Close();
  typed = "nope";
  // A wrong typed answer fails with the same message after one more prompt. The hook is not asked
  // again.
  EXPECT_EQ(ErrorOf([&] { t.Open(); }), "Access denied");
  EXPECT_EQ(prompts, 2);
  // Cancel: the silent abort, the cursor closed, the temporary database gone.
  ok = false;
  // When the hook returns false, Open raises the silent EAbort. The cursor ends closed and the
  // temporary database is removed, the same as for a wrong password.
  EXPECT_THROW(t.Open(), EAbort);
  EXPECT_EQ(prompts, 3);
  EXPECT_FALSE(t.Active());
  EXPECT_EQ(DefaultSession()->FindDatabase(secret), nullptr);
}

TEST_F(CursorTest, SetPasswordWhileClosedConnectsAtOnce) {
  TZvTable t(nullptr);
  t.SetDatabaseName(path);
  // SetPassword on a closed cursor that has only a database name registers the database and
  // connects it straight away. RefCount stays 0 because no cursor is open yet.
  t.SetPassword("anything");
  TZvDatabase* db = DefaultSession()->FindDatabase(path);
  ASSERT_NE(db, nullptr);
  EXPECT_TRUE(db->Connected());
  EXPECT_EQ(db->RefCount(), 0);
  EXPECT_TRUE(db->CanAccess());
  t.SetTableName("People");
  // Open reuses that database instead of making another. After the cursor closes, TearDown expects
  // it gone as well.
  t.Open();
  EXPECT_EQ(t.Database(), db);
  t.Close();
}

// --- positions ---------------------------------------------------------------------

TEST_F(CursorTest, PositionAfterPostInIndexOrder) {
  // Each case renames one record while the ByName index is in use and checks that the cursor
  // follows it to its new sorted place. For example, "forward" renames B to E: the list becomes
  // A,C,D,E,F, so the cursor moves from second to fourth.
  struct Case {
    const char* what;
    const char* from;
    const char* to;
    const char* order;
  };
  const Case cases[] = {
      {"forward", "B", "E", "A,C,D,E,F"},    {"backward", "D", "Ab", "A,Ab,B,C,F"},
      {"to first", "C", "0", "0,A,B,D,F"},   {"to last", "A", "Z", "B,C,D,F,Z"},
      {"in place", "C", "Ca", "A,B,Ca,D,F"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The file is recreated for each case. Fill then stores the five names unsorted, so the index
    // alone gives the order.
    ZvCreateDatabase(path, {}, {PeopleTable()});
    Fill({"D", "B", "F", "A", "C"});
    auto t = Table("T1", "ByName");
    t->Open();
    ASSERT_TRUE(t->Locate("Name", Variant(c.from), {}));
    t->Edit();
    t->FieldByName("Name")->SetValue(c.to);
    t->Post();
    EXPECT_EQ(Current(*t), c.to);
    const int rec = t->RecNo();
    EXPECT_EQ(Names(*t), c.order);
    // Names left the cursor at Eof. The number read before the walk brings it back to the renamed
    // record.
    t->SetRecNo(rec);
    EXPECT_EQ(Current(*t), c.to);
  }
}

TEST_F(CursorTest, PositionAfterInsertAppendAndCancel) {
  Fill({"B", "D"});
  auto t = Table("T1", "ByName");
  t->Open();
  t->Last();
  // Insert is called at Last, yet the posted "A" takes its sorted place: it becomes the current
  // record with RecNo 1.
  t->Insert();
  t->FieldByName("Name")->SetValue("A");
  t->Post();
  EXPECT_EQ(Current(*t), "A");  // current in index order
  EXPECT_EQ(t->RecNo(), 1);
  t->Insert();
  t->FieldByName("Name")->SetValue("X");
  // Cancelling an Insert returns to the record that was current when Insert was called, not to the
  // table's end.
  t->Cancel();
  EXPECT_EQ(Current(*t), "A");  // back on the former record
  t->Edit();
  t->FieldByName("Name")->SetValue("Q");
  t->Cancel();
  EXPECT_EQ(Current(*t), "A");  // values restored
  t->Close();

  // Physical order: a posted record goes to the end; current after Append,
  // not after Insert.
  auto p = Table("P1");
  // With no index name, the cursor opens on the primary index, number 0.
  p->SetIndexName("");
  p->Open();
  ASSERT_EQ(p->IndexNo(), 0);  // no name: the primary index
  TZvCreateTable noIndex = PeopleTable();
  noIndex.Indexes.clear();
  // The cursor is closed before the file is recreated without indexes, so it holds nothing from
  // the old file.
  p->Close();
  ZvCreateDatabase(path, {}, {noIndex});
  Fill({"B", "D"});
  p->SetTableName("People");
  p->Open();
  // With no index at all, IndexNo is -1 and records come in physical order.
  ASSERT_EQ(p->IndexNo(), -1);
  p->First();
  // Insert at B posts C at the physical end. The cursor stays on B, whereas after Append the
  // posted record becomes current. The final order, B,D,C,A, follows from that.
  p->Insert();
  p->FieldByName("Name")->SetValue("C");
  p->Post();
  EXPECT_EQ(Current(*p), "B");
  p->Append();
  p->FieldByName("Name")->SetValue("A");
  p->Post();
  EXPECT_EQ(Current(*p), "A");
  EXPECT_EQ(Names(*p), "B,D,C,A");
}

// A delete moves the cursor to the next record in index order, or to the previous one when the
// last record was deleted. Deleting the only record leaves the cursor empty, with Bof and Eof both
// true.
TEST_F(CursorTest, PositionAfterDelete) {
  struct Case {
    const char* what;
    std::vector<std::string> names;
    const char* victim;
    const char* current;  // "" = empty
    const char* left;
  };
  const Case cases[] = {
      {"first", {"A", "B", "C"}, "A", "B", "B,C"},
      {"middle", {"A", "B", "C"}, "B", "C", "A,C"},
      {"last", {"A", "B", "C"}, "C", "B", "A,B"},
      {"only", {"A"}, "A", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZvCreateDatabase(path, {}, {PeopleTable()});
    Fill(c.names);
    auto t = Table("T1", "ByName");
    t->Open();
    ASSERT_TRUE(t->Locate("Name", Variant(c.victim), {}));
    t->Delete();
    EXPECT_EQ(Current(*t), c.current);
    if (std::string(c.current).empty()) {
      EXPECT_TRUE(t->Bof());
      EXPECT_TRUE(t->Eof());
    }
    EXPECT_EQ(Names(*t), c.left);
    t->Close();
    // A new cursor, opened after t is closed, shows that the delete reached the file and not only
    // t's list.
    auto again = Table();
    again->SetIndexName("ByName");
    again->Open();
    EXPECT_EQ(Names(*again), c.left);
  }
}

TEST_F(CursorTest, RecNoAndEmptyTableEdit) {
  auto t = Table();
  t->Open();
  EXPECT_TRUE(t->IsEmpty());
  EXPECT_EQ(t->RecordCount(), 0);
  // Edit on an empty table does not fail; it starts a new record in the insert state.
  t->Edit();  // an empty table: a new record
  EXPECT_EQ(t->State(), dsInsert);
  t->FieldByName("Name")->SetValue("Only");
  t->Post();
  EXPECT_EQ(t->RecordCount(), 1);
  t->Close();
  // The table now holds Only, X, Y. The cursor opens on the primary index, so RecNo 3 is Y.
  Fill({"X", "Y"});
  int scrolls = 0;
  t->AfterScroll = [&](TDataSet*) { ++scrolls; };
  t->Open();
  EXPECT_EQ(t->RecNo(), 1);
  // The count is reset after Open, so only the SetRecNo calls below are measured.
  scrolls = 0;
  t->SetRecNo(1);
  EXPECT_EQ(scrolls, 0);  // the current number: nothing
  t->SetRecNo(3);
  EXPECT_EQ(scrolls, 1);
  EXPECT_EQ(Current(*t), "Y");
}

// --- bookmarks ---------------------------------------------------------------------------

TEST_F(CursorTest, BookmarksAreRecordIndexes) {
  Fill({"C", "A", "B"});
  auto t = Table("T1", "ByName");
  t->Open();
  ASSERT_TRUE(t->Locate("Name", Variant("A"), {}));
  // A bookmark is 4 bytes. It stays with its record when a rename moves it in index order and when
  // the index changes, and it stops being valid once that record is deleted.
  const TBookmark a = t->GetBookmark();
  ASSERT_EQ(a.size(), 4u);
  t->Edit();
  t->FieldByName("Name")->SetValue("Z");  // moves to the end
  t->Post();
  t->First();
  t->GotoBookmark(a);
  EXPECT_EQ(Current(*t), "Z");
  t->SetIndexName("PK");  // index change
  t->GotoBookmark(a);
  EXPECT_EQ(Current(*t), "Z");
  t->Delete();
  EXPECT_FALSE(t->BookmarkValid(a));
  EXPECT_EQ(ErrorOf([&] { t->GotoBookmark(a); }), "T1: Bookmark not found");
}

// --- field values ------------------------------------------------------------------------

TEST_F(CursorTest, ValuesPerStoredTypeRoundTrip) {
  const std::string file = dir.File("types.zvc");
  // Table V has no indexes. The first Edit on its empty table inserts the single record, as
  // RecNoAndEmptyTableEdit shows, and every later iteration edits that same record.
  ZvCreateDatabase(file, {},
                   {{"V",
                     {Fld("S", ftString, 5), Fld("Sm", ftSmallint), Fld("W", ftWord), Fld("I", ftInteger),
                      Fld("L", ftLargeint), Fld("B", ftBoolean), Fld("F", ftFloat), Fld("C", ftCurrency),
                      Fld("D", ftDate), Fld("Tm", ftTime), Fld("DT", ftDateTime), Fld("FC", ftFixedChar, 3)},
                     {}}});
  struct Case {
    const char* field;
    Variant value;
    std::string expected;  // AsString after a post and a reopen
  };
  // Texts longer than the field size are cut, "S" to 5 characters and "FC" to 3. "TRUE" reads back
  // as "True" and "1.5e3" as "1500". The time's AsString drops the milliseconds.
  const Case cases[] = {
      {"S", "\xC9t\xE9 ensoleill\xE9", "\xC9t\xE9 e"},  // ANSI bytes, cut to 5 characters
      {"Sm", "-32768", "-32768"},
      {"W", "65535", "65535"},
      {"I", "2147483647", "2147483647"},
      {"L", "-9000000000", "-9000000000"},
      {"B", "TRUE", "True"},
      {"F", "1.5e3", "1500"},
      {"C", 12.25, "12.25"},
      {"D", "01/01/0001", "01/01/0001"},
      {"Tm", "23:59:59.999", "23:59:59"},
      {"DT", "31/12/9999 23:59:59", "31/12/9999 23:59:59"},
      {"DT", "28/12/1899 06:00:00", "28/12/1899 06:00:00"},  // before the epoch: the time of day kept
      {"FC", "abcdef", "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    {
      // The writing cursor is destroyed before the reading one opens. So the expected text is what
      // the new cursor reads back from the file.
      TZvTable t(nullptr);
      t.SetDatabaseName(file);
      t.SetTableName("V");
      t.Open();
      t.Edit();
      t.FieldByName(c.field)->SetValue(c.value);
      t.Post();
    }
    TZvTable t(nullptr);
    t.SetDatabaseName(file);
    t.SetTableName("V");
    t.Open();
    EXPECT_EQ(t.FieldByName(c.field)->AsString(), c.expected);
  }
}

TEST_F(CursorTest, MillisecondsRoundTripExactly) {
  const std::string file = dir.File("ms.zvc");
  ZvCreateDatabase(file, {}, {{"V", {Fld("Tm", ftTime), Fld("DT", ftDateTime)}, {}}});
  TZvTable t(nullptr);
  t.SetDatabaseName(file);
  t.SetTableName("V");
  t.Open();
  // Values whose day fractions truncation turns into the millisecond below.
  struct Case {
    int year, month, day, ms;
  };
  const Case cases[] = {{2017, 12, 1, 1}, {2017, 12, 1, 7}, {2017, 12, 1, 29},       {2017, 12, 1, 999},
                        {1, 1, 1, 0},     {1, 1, 1, 1},     {9999, 12, 31, 86399999}};
  for (const Case& c : cases) {
    const int ms = c.ms;
    SCOPED_TRACE(Format("%04d-%02d-%02d %d ms", c.year, c.month, c.day, ms));
    // One millisecond as a day fraction: for example, 7 ms gives 7/86400000 of a day.
    const TDateTime tm = ms / 86400000.0;
    // Before 30 December 1899 the fraction still counts forwards from midnight.
    const TDateTime day = EncodeDate(c.year, c.month, c.day);
    // For negative days, those before 30 December 1899, the time of day is the fraction's
    // magnitude. Subtracting tm moves the value away from zero, which is later in that day.
    const TDateTime dt = day < 0 ? day - tm : day + tm;
    t.Edit();
    t.FieldByName("Tm")->SetAsDateTime(tm);
    t.FieldByName("DT")->SetAsDateTime(dt);
    t.Post();
    std::int32_t nativeTm = 0;
    double nativeDt = 0;
    ASSERT_TRUE(t.FieldByName("Tm")->GetData(&nativeTm));
    ASSERT_TRUE(t.FieldByName("DT")->GetData(&nativeDt));
    EXPECT_EQ(nativeTm, ms);
    EXPECT_EQ(std::fmod(nativeDt, 86400000.0), ms);
    // The value read back through AsDateTime equals exactly the one written.
    EXPECT_EQ(t.FieldByName("DT")->AsDateTime(), dt);
  }
}

TEST_F(CursorTest, ConversionErrorsKeepTheRecordAndState) {
  // The single record A has Amount 0 from Fill, and that value must survive every failed
  // conversion below.
  Fill({"A"});
  auto t = Table();
  t->Open();
  t->Edit();
  struct Case {
    const char* field;
    const char* text;
    std::string error;
  };
  const Case cases[] = {
      {"Amount", "12x", "'12x' is not a valid integer value"},
      {"Amount", "1,000", "'1,000' is not a valid integer value"},
      {"Amount", "99999999999",
       "Value 99999999999 is out of range for field 'Amount' (-2147483648 to 2147483647)"},
      {"Stamp", "31/02/2020", "'31/02/2020' is not a valid date and time"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    bool convert = false;
    // Only EConvertError is caught. Any other exception escapes and fails the test, and a call
    // that raises nothing leaves convert false.
    try {
      t->FieldByName(c.field)->SetValue(c.text);
    } catch (const EConvertError& e) {
      convert = true;
      EXPECT_EQ(e.Message(), c.error);
    }
    EXPECT_TRUE(convert);
    EXPECT_EQ(t->State(), dsEdit);
    EXPECT_EQ(t->FieldByName("Amount")->AsInteger(), 0);
  }
  // After Cancel the cursor is no longer in edit mode, so SetValue itself is refused.
  t->Cancel();
  EXPECT_EQ(ErrorOf([&] { t->FieldByName("Amount")->SetValue(1); }),
            "T1: Dataset not in edit or insert mode");
}

TEST_F(CursorTest, ClearingAStoredFieldStoresItsZeroValue) {
  Fill({"A"});
  {
    auto t = Table();
    t->Open();
    t->Edit();
    // Non-zero values are posted first, so the clearing post below must overwrite them.
    t->FieldByName("Amount")->SetValue(42);
    t->FieldByName("Stamp")->SetAsDateTime(EncodeDate(2020, 5, 17) + 0.5);
    t->Post();
    t->Edit();
    // Empty text, a null value and Clear all store the type's zero value. After a reopen they read
    // back as 0, 0.0 and "", and the field does not report null.
    t->FieldByName("Amount")->SetValue("");              // empty text for a number
    t->FieldByName("Stamp")->SetValue(Variant::Null());  // a null value
    t->FieldByName("Name")->Clear();
    t->Post();
  }
  auto t = Table();
  t->Open();
  EXPECT_EQ(t->FieldByName("Amount")->AsInteger(), 0);
  EXPECT_EQ(t->FieldByName("Stamp")->AsDateTime(), 0.0);  // 30 December 1899, midnight
  EXPECT_EQ(t->FieldByName("Name")->AsString(), "");
  EXPECT_FALSE(t->FieldByName("Amount")->IsNull());
}

TEST_F(CursorTest, NewRecordDefaultsAndTooLargeStoredDateTime) {
  const std::string file = dir.File("new.zvc");
  ZvCreateDatabase(file, {}, {{"V", {Fld("D", ftDate), Fld("Tm", ftTime), Fld("DT", ftDateTime)}, {}}});
  TZvTable t(nullptr);
  t.SetDatabaseName(file);
  t.SetTableName("V");
  t.Open();
  const TDateTime before = Now();
  // On Append, D gets today's date and Tm the current time of day. The check allows two seconds
  // (2.0 / 86400 of a day) after the time taken before Append. DT starts at 0.
  t.Append();
  EXPECT_EQ(t.FieldByName("D")->AsDateTime(), Date());
  EXPECT_NEAR(t.FieldByName("Tm")->AsDateTime(), before - Date(), 2.0 / 86400);
  EXPECT_EQ(t.FieldByName("DT")->AsDateTime(), 0.0);
  const double huge = 1e300;
  // SetData writes the raw native value directly. A stored date-time this large reads back as 0.
  t.FieldByName("DT")->SetData(&huge);
  EXPECT_EQ(t.FieldByName("DT")->AsDateTime(), 0.0);
}

// "T0".."T8", built without operator+ on a literal, which GCC 12 warns about
// wrongly (-Wrestrict).
std::string TextField(int i) {
  std::string name = "T";
  name += std::to_string(i);
  return name;
}

// Each string field takes its size plus one byte and the integer takes 4. That gives 9 * 8193 + 4
// = 73,741 bytes, which is more than 16 bits can hold.
TEST_F(CursorTest, RecordsOf64KiBAndMore) {
  const std::string file = dir.File("big.zvc");
  // Nine texts of 8192 characters: 73,737 bytes per record, past 16 bits.
  TZvCreateTable big{"Big", {}, {}};
  for (int i = 0; i < 9; ++i) big.Fields.push_back(Fld(TextField(i), ftString, 8192));
  big.Fields.push_back(Fld("N", ftInteger));
  ZvCreateDatabase(file, {}, {big});
  // Each field gets its own letter, so a field shifted or cut short by the record layout would not
  // compare equal.
  auto text = [](int i) { return std::string(8192, static_cast<char>('a' + i)); };
  {
    TZvTable t(nullptr);
    t.SetDatabaseName(file);
    t.SetTableName("Big");
    t.Open();
    EXPECT_EQ(t.RecordSize(), 9 * 8193 + 4);
    t.Append();
    for (int i = 0; i < 9; ++i) t.FieldByName(TextField(i))->SetValue(text(i));
    t.FieldByName("N")->SetValue(7);
    t.Post();
  }
  TZvTable t(nullptr);
  t.SetDatabaseName(file);
  t.SetTableName("Big");
  t.Open();
  for (int i = 0; i < 9; ++i) EXPECT_EQ(t.FieldByName(TextField(i))->AsString(), text(i));
  EXPECT_EQ(t.FieldByName("N")->AsInteger(), 7);
}

TEST_F(CursorTest, PersistentFieldsForPartOfTheTable) {
  Fill({"A"});
  {
    auto t = Table();
    t->Open();
    t->Edit();
    t->FieldByName("Amount")->SetValue(5);
    t->FieldByName("Notes")->SetAsString("kept");
    t->Post();
  }
  auto t = Table();
  // The fields are owned by the cursor and are created before Open. Because of that, Open uses
  // only these two fields: FieldCount is 2 and Amount is not found. The OnCalcFields lambda relies
  // on name and calc living as long as t.
  auto* name = new TStringField(t.get());
  name->SetFieldName("Name");
  name->SetSize(20);
  name->SetDataSet(t.get());
  auto* calc = new TStringField(t.get());
  calc->SetFieldName("Shout");
  calc->SetSize(30);
  calc->SetFieldKind(fkCalculated);
  calc->SetDataSet(t.get());
  t->OnCalcFields = [&](TDataSet*) { calc->SetAsString(name->AsString() + "!"); };
  t->Open();
  EXPECT_EQ(t->FieldCount(), 2);
  EXPECT_EQ(t->FindField("Amount"), nullptr);
  EXPECT_EQ(calc->AsString(), "A!");
  t->Edit();
  name->SetAsString("B");
  // Posting through the smaller field set leaves Amount and Notes as they were stored. The cursor
  // with all fields shows that below.
  t->Post();
  EXPECT_EQ(calc->AsString(), "B!");
  t->Close();
  auto all = Table();
  all->Open();
  EXPECT_EQ(all->FieldByName("Name")->AsString(), "B");
  EXPECT_EQ(all->FieldByName("Amount")->AsInteger(), 5);
  EXPECT_EQ(all->FieldByName("Notes")->AsString(), "kept");
}

// --- blobs -----------------------------------------------------------------------------------

TEST_F(CursorTest, BlobsLoadOnFirstUseAndSurviveOtherEdits) {
  Fill({"A", "B"});
  const std::string big(100000, 'q');
  {
    auto t = Table();
    t->Open();
    t->Edit();
    t->FieldByName("Notes")->SetAsString(big);
    t->Post();
  }
  auto t = Table();
  t->Open();
  // The active record buffer changes as the cursor moves, so the slot is looked up again on each
  // call.
  auto slot = [&] {
    return dynamic_cast<TOptimBlobStream*>(t->SlotStream(t->GetActiveRecBuf(), t->FieldByName("Notes")));
  };
  for (t->First(); !t->Eof(); t->Next()) {
    ASSERT_NE(slot(), nullptr);
    EXPECT_FALSE(slot()->Loaded);  // a scan reads no blob bytes
  }
  t->First();
  t->Edit();
  t->FieldByName("Amount")->SetValue(9);
  t->Post();
  // Fetching the memo with GetFieldData into a plain buffer raises this error. Its content is
  // still read through AsString below.
  EXPECT_EQ(ErrorOf([&] {
              char b[8];
              t->GetFieldData(t->FieldByName("Notes"), b);
            }),
            "T1: General error");
  // Written and cancelled: nothing of it stays.
  t->Edit();
  t->FieldByName("Notes")->SetAsString("short");
  // The short text is cancelled, so after the reopen the memo still holds the 100,000 characters.
  // The Amount posted while the memo was unloaded stays 9.
  t->Cancel();
  t->Close();
  t->Open();
  EXPECT_EQ(t->FieldByName("Notes")->AsString(), big);
  EXPECT_EQ(t->FieldByName("Amount")->AsInteger(), 9);
}

// --- read-only ---------------------------------------------------------------------------------

TEST_F(CursorTest, ReadOnlyRefusesEveryChange) {
  Fill({"A"});
  struct Case {
    const char* what;
    std::function<void(TZvTable&)> setup;
  };
  TZvDatabase* ownDb = nullptr;
  // Each case makes the cursor read-only in a different way. The record can still be read, but
  // Edit, Append and Delete all fail with the same message.
  const Case cases[] = {
      {"cursor ReadOnly", [](TZvTable& t) { t.SetReadOnly(true); }},
      {"database ReadOnly",
       [&](TZvTable& t) {
         ownDb = new TZvDatabase(nullptr);
         ownDb->SetDatabaseName("RO");
         ownDb->SetFileName(path);
         ownDb->SetReadOnly(true);
         // Here the cursor reaches the file through the database object named "RO". Setting the
         // database name clears the table name, so it is set again.
         t.SetDatabaseName("RO");
         t.SetTableName("People");
       }},
      {"read-only file", [&](TZvTable&) { os::FileSetAttr(path, os::faReadOnly); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      auto t = Table();
      c.setup(*t);
      t->Open();
      EXPECT_EQ(Current(*t), "A");
      EXPECT_FALSE(t->CanModify());
      const std::string refused = "T1: Cannot modify a read-only dataset";
      EXPECT_EQ(ErrorOf([&] { t->Edit(); }), refused);
      EXPECT_EQ(ErrorOf([&] { t->Append(); }), refused);
      EXPECT_EQ(ErrorOf([&] { t->Delete(); }), refused);
    }
    // The cursor's block has already ended, so the database object is deleted with no cursor on
    // it. The attribute is reset after every case so that the next one starts from a writable
    // file.
    delete ownDb;
    ownDb = nullptr;
    os::FileSetAttr(path, 0);
  }
}

// --- several cursors ----------------------------------------------------------------------------

TEST_F(CursorTest, TwoCursorsOnOneTableKeepTheirOwnLists) {
  Fill({"B", "D", "F"});
  auto a = Table("A", "ByName"), b = Table("B", "ByName");
  a->Open();
  // Each cursor keeps the record list it read at Open. B's appends do not enter A's list until
  // Refresh.
  b->Open();
  // B adds records A does not know yet; A's list is no longer a copy.
  for (const char* n : {"A", "C", "E", "G"}) {
    b->Append();
    b->FieldByName("Name")->SetValue(n);
    b->Post();
  }
  EXPECT_EQ(Names(*a), "B,D,F");
  ASSERT_TRUE(a->Locate("Name", Variant("B"), {}));
  a->Edit();
  a->FieldByName("Name")->SetValue("E2");
  // A's rename is placed within its own list only: D,E2,F, still without B's records.
  a->Post();
  EXPECT_EQ(Current(*a), "E2");
  EXPECT_EQ(Names(*a), "D,E2,F");  // its own entries, none of B's, in order
  a->Append();
  a->FieldByName("Name")->SetValue("Ab");
  a->Post();
  EXPECT_EQ(Names(*a), "Ab,D,E2,F");
  a->Refresh();
  // After Refresh, A's list holds all 8 records: the 3 from Fill with B renamed to E2, B's 4, and
  // A's own Ab.
  EXPECT_EQ(Names(*a), "A,Ab,C,D,E,E2,F,G");
  b->Refresh();
  EXPECT_EQ(Names(*b), "A,Ab,C,D,E,E2,F,G");
}

TEST_F(CursorTest, RecordDeletedByAnotherCursorIsNotFound) {
  Fill({"A", "B"});
  auto a = Table("A"), b = Table("B");
  a->Open();
  b->Open();
  a->First();
  // B still lists A. Posting to it or deleting it from B fails because the record no longer exists
  // in the file.
  a->Delete();
  b->First();
  ASSERT_EQ(Current(*b), "A");
  b->Edit();
  b->FieldByName("Amount")->SetValue(7);
  EXPECT_EQ(ErrorOf([&] { b->Post(); }), "B: Record not found");
  // A failed Post keeps the edit open, so it must be cancelled before Delete.
  EXPECT_EQ(b->State(), dsEdit);
  b->Cancel();
  EXPECT_EQ(ErrorOf([&] { b->Delete(); }), "B: Record not found");
  b->Refresh();
  EXPECT_EQ(Names(*b), "B");
}

TEST_F(CursorTest, UniqueViolationPassesThroughAndWritesNothing) {
  Fill({"A", "B"});
  // The file's bytes are taken before the duplicate post, so any write at all would show.
  const auto before = Slurp(path);
  auto t = Table("T1");
  t->Open();
  t->Append();
  t->FieldByName("Name")->SetValue("A");
  // The message comes through unchanged, without the cursor-name prefix the other errors carry,
  // and the record stays in insert mode.
  EXPECT_EQ(ErrorOf([&] { t->Post(); }), "Invalid unique field value 'A'");
  EXPECT_EQ(t->State(), dsInsert);
  t->Cancel();
  t->Close();
  EXPECT_EQ(Slurp(path), before);
}

TEST_F(CursorTest, TwoSessionsOnOneFileExcludeEachOtherThroughTheByteLock) {
  Fill({"A"});
  TZvSession s(nullptr);
  auto b = TableInSecondSession(s, "B");
  // The lock settings are made before B opens. With 2 retries of 5 ms each, a held lock fails B's
  // calls quickly.
  s.SetLockRetryCount(2);
  s.SetLockWaitTime(5);
  auto a = Table("A");
  a->Open();
  b->Open();
  // The two sessions reach one file through two different database objects.
  ASSERT_NE(a->Database(), b->Database());
  a->Edit();
  a->FieldByName("Amount")->SetValue(1);
  a->Post();
  b->Append();
  b->FieldByName("Name")->SetValue("B");
  // B's append must not overwrite A's change. A's Refresh below then shows both A's Amount and B's
  // record.
  b->Post();  // B's storage sees A's change before writing
  a->Refresh();
  EXPECT_EQ(Names(*a), "A,B");
  a->First();
  EXPECT_EQ(a->FieldByName("Amount")->AsInteger(), 1);
  // Records are read under the lock too; a write waits for it, then gives up.
  b->First();
  b->Edit();
  b->FieldByName("Amount")->SetValue(2);
  {
    // The holder takes the file's byte lock until the end of this block. It lets go before Cancel,
    // so Cancel can reread the record.
    ByteLockHolder other(path);
    const auto before = Slurp(path);
    EXPECT_EQ(ErrorOf([&] { b->Post(); }), "Wait for unlock time out");
    EXPECT_EQ(Slurp(path), before);  // nothing written
    EXPECT_EQ(b->State(), dsEdit);
    // A move needs the lock too, because records are read under it.
    EXPECT_EQ(ErrorOf([&] { b->Next(); }), "Wait for unlock time out");
  }
  b->Cancel();
  // The restored value is 1, from A's post, read by B earlier.
  EXPECT_EQ(b->FieldByName("Amount")->AsInteger(), 1);
  b->Close();
}

// The record a delete lands on is read under the delete's lock: a change
// another session made to it shows, whether the cursor moves on to the next
// record or back from a deleted last one.
TEST_F(CursorTest, TheRecordADeleteLandsOnShowsWhatAnotherSessionWrote) {
  Fill({"A", "B", "C"});
  TZvSession s(nullptr);
  auto b = TableInSecondSession(s, "B");
  auto a = Table("A");
  a->Open();
  b->Open();
  // A decoded B before B's change, so the Amount checked after each delete can only come from
  // reading the record again.
  EXPECT_EQ(Names(*a), "A,B,C");  // A has read and decoded every record
  // The first pass deletes A, the first record, and lands on B going forward. The second pass
  // deletes C, the last record, and lands back on B. B's Amount is changed just before each
  // delete, to 41 and then to 42.
  for (const bool last : {false, true}) {
    ASSERT_TRUE(b->Locate("Name", Variant("B"), {}));
    b->Edit();
    b->FieldByName("Amount")->SetValue(last ? 42 : 41);
    b->Post();
    if (last)
      a->Last();
    else
      a->First();
    a->Delete();
    EXPECT_EQ(Current(*a), "B");
    EXPECT_EQ(a->FieldByName("Amount")->AsInteger(), last ? 42 : 41);
  }
  b->Close();
}

// --- databases closing under their cursors -----------------------------------------------------

TEST_F(CursorTest, DisconnectingClosesTheCursorsWhileTheFileIsThere) {
  Fill({"A"});
  auto t = Table();
  std::string seen;
  t->BeforeClose = [&](TDataSet*) { seen = t->FieldByName("Name")->AsString(); };
  t->Open();
  TZvDatabase* db = t->Database();
  // Closing the database closes the cursor too. BeforeClose still runs while the file is open.
  db->Close();
  EXPECT_EQ(seen, "A");  // read in BeforeClose, from the still open file
  EXPECT_FALSE(t->Active());
  // Not freed from inside its own disconnection: still there, unused.
  ASSERT_EQ(DefaultSession()->FindDatabase(path), db);
  EXPECT_EQ(db->RefCount(), 0);
  // Without this call the database would stay registered, and TearDown's check would fail.
  DefaultSession()->CloseDatabase(db);  // the last hand-back frees it
}

TEST_F(CursorTest, DeactivatingASessionClosesItsCursorsAndFreesItsTemporaryDatabases) {
  Fill({"A"});
  TZvSession s(nullptr);
  // The cursor finds this session by its name. The session is declared first, so the cursor is
  // destroyed before it.
  s.SetSessionName("Work");
  auto t = Table();
  t->SetSessionName("Work");
  t->Open();
  ASSERT_EQ(s.FindDatabase(path), t->Database());
  // Deactivating the session closes its cursors and frees the temporary database it made for them.
  s.SetActive(false);
  EXPECT_FALSE(t->Active());
  EXPECT_EQ(s.FindDatabase(path), nullptr);
}

TEST_F(CursorTest, MemoryDatabaseAndTheDefinitions) {
  TMemoryStream image;
  image.LoadFromFile(path);
  // The engine uses the stream in memory through the handle, and MemoryDatabaseName(handle) turns
  // that handle into the name the cursor opens.
  const std::uint32_t handle = RegisterMemoryDatabase(&image);
  {
    TZvTable t(nullptr);
    t.SetMediumType(mtMemory);
    t.SetDatabaseName(MemoryDatabaseName(handle));
    t.SetTableName("People");
    t.Open();
    EXPECT_EQ(t.Database()->MediumType(), mtMemory);
    // The definitions come from the People table: 5 fields, Name a 20-character string, Amount
    // with size 0, and two indexes with the primary one first.
    ASSERT_EQ(t.FieldDefs().Count(), 5);
    EXPECT_EQ(t.FieldDefs()[1].Name, "Name");
    EXPECT_EQ(t.FieldDefs()[1].DataType, ftString);
    EXPECT_EQ(t.FieldDefs()[1].Size, 20);
    EXPECT_EQ(t.FieldDefs()[2].Size, 0);
    ASSERT_EQ(t.IndexDefs().Count(), 2);
    EXPECT_EQ(t.IndexDefs()[1].Name, "ByName");
    EXPECT_EQ(t.IndexDefs()[1].Fields, "Name");
    EXPECT_TRUE(t.IndexDefs()[1].Options.Contains(ixUnique));
    EXPECT_TRUE(t.IndexDefs()[0].Options.Contains(ixPrimary));
    t.Append();
    t.FieldByName("Name")->SetValue("InMemory");
    // The record is written into the stream in memory, so the stream grows while people.zvc stays
    // empty.
    t.Post();
  }
  // The handle is unregistered before the image it points to goes out of scope at the end of the
  // test.
  UnregisterMemoryDatabase(handle);
  auto t = Table();
  t->Open();
  EXPECT_TRUE(t->IsEmpty());  // the file itself is untouched
  EXPECT_GT(image.Size(), static_cast<std::int64_t>(Slurp(path).size()));
}

// IndexDefs lists an index's fields as the framework's field lists are
// written, separated by ';', so the list goes straight back into Locate.
TEST_F(CursorTest, IndexFieldsAreAFieldList) {
  const std::string two = dir.File("two.zvc");
  ZvCreateDatabase(two, {},
                   {{"People",
                     {Fld("Id", ftAutoInc), Fld("Name", ftString, 20), Fld("Amount", ftInteger)},
                     {Idx("PK", {0}, kPrimary), Idx("ByNameAmount", {1, 2})}}});
  TZvTable t(nullptr);
  t.SetDatabaseName(two);
  t.SetTableName("People");
  t.Open();
  // The null first value leaves the autoinc Id to the table.
  t.AppendRecord({Variant(), Variant("Ann"), Variant(1)});
  t.AppendRecord({Variant(), Variant("Ann"), Variant(2)});
  ASSERT_EQ(t.IndexDefs().Count(), 2);
  EXPECT_EQ(t.IndexDefs()[1].Fields, "Name;Amount");
  t.First();
  // The same "Name;Amount" list and a two-value array find the second Ann, whose Amount is 2.
  ASSERT_TRUE(t.Locate(t.IndexDefs()[1].Fields, Variant::Array({Variant("Ann"), Variant(2)}), {}));
  EXPECT_EQ(t.FieldByName("Amount")->AsInteger(), 2);
}

}  // namespace
}  // namespace velmorak
