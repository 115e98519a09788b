// The forms layer on its own: the numeric edit's display format, the folder
// chooser's text, HTML lines, the default exception handler and timers.
#include <gtest/gtest.h>

#include <climits>

#include "WizardFixture.h"
#include "platform/classes/SysUtils.h"
#include "platform/dataset/DBTypes.h"
#include "platform/forms/ShellCtrls.h"

namespace velmorak::testing {
namespace {

// The format string has a part for positives and, after the semicolon, a part for negatives, which
// puts the digits in brackets with no minus sign. The third argument is the group separator; for
// example, -1234567 becomes "(1 234 567)". The LLONG_MIN case needs a magnitude one past LLONG_MAX
// to print in full.
TEST(NumEdit, DisplayFormatGroupsThousandsAndBracketsNegatives) {
  struct Case {
    long long value;
    const char* shown;
  } cases[] = {
      {0, "0"},
      {999, "999"},
      {1000, "1 000"},
      {1234567, "1 234 567"},
      {-5, "(5)"},
      {-1234567, "(1 234 567)"},
      {LLONG_MIN, "(9 223 372 036 854 775 808)"},
  };
  for (const Case& c : cases) EXPECT_EQ(TNumEdit::FormatValue(c.value, ",0;(,0)", " "), c.shown) << c.value;
  // With no negative part, a negative keeps its minus sign, and "." as the separator gives
  // "1.234".
  EXPECT_EQ(TNumEdit::FormatValue(-42, ",0", "."), "-42");
  EXPECT_EQ(TNumEdit::FormatValue(1234, ",0", "."), "1.234");
}

TEST_F(WizardTest, NumEditTakesWhatTheUserTypedOrKeepsItsValue) {
  auto* e = new TNumEdit(Application);
  struct Case {
    const char* typed;
    long long value;
    const char* shown;
  } cases[] = {
      {"1500000", 1500000, "1 500 000"}, {"-20", -20, "(20)"}, {"(1 234)", -1234, "(1 234)"},
      {"12a", -1234, "(1 234)"},         {"", 0, "0"},         {"99999999999999999999", 0, "0"},
  };
  // The cases run in order on one edit, so "12a" is judged against the -1234 left by the case
  // before it. Being rejected, it keeps that value.
  for (const Case& c : cases) {
    e->CommitUserText(c.typed);
    EXPECT_EQ(e->Value(), c.value) << c.typed;
    EXPECT_EQ(e->Text(), c.shown) << c.typed;
  }
}

TEST(ShellFolderChooser, TextIsTheFullPathWithABackslashOnlyAfterADrive) {
  struct Case {
    const char* chosen;
    const char* text;
  } cases[] = {{"D:", "D:\\"},
               {"D:\\", "D:\\"},
               {"C:\\Program Files\\", "C:\\Program Files"},
               {"C:\\Data", "C:\\Data"},
               {"", ""}};
  // A bare drive gains a backslash, while any other path loses its trailing one.
  for (const Case& c : cases) EXPECT_EQ(TShellFolderChooser::NormalisePath(c.chosen), c.text) << c.chosen;
}

TEST(HtmlLine, EntitiesNestedFontsAndBrokenTags) {
  auto runs =
      ParseHtmlLine("<FONT color=\"#102030\">a &amp; <FONT size=8>b</FONT>c</FONT><unknown>d<IMG src=");
  // The line gives four runs. The inner FONT inherits the outer colour, its close ends the size 8,
  // and the unknown tag adds no text of its own.
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[0].Text, "a & ");
  EXPECT_EQ(runs[0].Color, RGBToColor(0x10, 0x20, 0x30));
  EXPECT_EQ(runs[1].Text, "b");
  EXPECT_EQ(runs[1].FontSize, 8);
  EXPECT_EQ(runs[1].Color, RGBToColor(0x10, 0x20, 0x30));
  EXPECT_EQ(runs[2].Text, "c");
  EXPECT_EQ(runs[2].FontSize, 0);
  EXPECT_EQ(runs[3].Text, "d");  // the unclosed IMG tag ends the line
}

TEST_F(WizardTest, DefaultHandlerShowsTheMessageInAnErrorBox) {
  Application->SetTitle("Software VELMORAK Installer");
  bool after = false;
  // The throw reaches the default handler, and dispatching goes on afterwards, as the flag set by
  // the next callback shows.
  Application->Dispatch([] { throw Exception("Archive is not open"); });
  Application->Dispatch([&] { after = true; });
  // A cancelled operation's silent abort shows nothing.
  Application->Dispatch([] { Abort(); });
  ASSERT_EQ(Dlg.Shown().size(), 1u);
  EXPECT_EQ(Dlg.Shown()[0].Caption, "Software VELMORAK Installer");
  // The box takes the application's title as its caption and adds a full stop to the message.
  EXPECT_EQ(Dlg.Shown()[0].Text, "Archive is not open.");
  EXPECT_EQ(Dlg.Shown()[0].DlgType, TMsgDlgType::mtError);
  EXPECT_TRUE(after);
}

// The dataset layer's wait sign reaches the screen as the hour-glass, once
// for nested work, and is taken back when the work fails.
TEST_F(WizardTest, DatabaseWaitShowsTheHourGlassOnce) {
  // The hook is cleared afterwards so that later tests see no cursor changes.
  DatabaseWaitHook = ShowDatabaseWait;
  try {
    TDatabaseWait outer;
    { TDatabaseWait inner; }
    // The nested wait records nothing more.
    EXPECT_EQ(Ws->BusyCursor, std::vector<bool>({true}));
    throw Exception("Filter expression incorrectly terminated");
  } catch (const Exception&) {
  }
  DatabaseWaitHook = nullptr;
  // The outer wait, ended while the exception unwinds, restores the cursor.
  EXPECT_EQ(Ws->BusyCursor, std::vector<bool>({true, false}));
}

TEST_F(WizardTest, TimersFireOnTheLoopAndStopWithTheirOwner) {
  auto* t = new TTimer(Application);
  int fired = 0;
  t->OnTimer = [&](TObject*) { ++fired; };
  t->SetInterval(20);
  t->SetEnabled(true);
  // With a 20 ms interval, 19 ms is not enough, and a total of 60 ms gives firings at 20, 40 and
  // 60.
  Ws->AdvanceTime(19);
  EXPECT_EQ(fired, 0);
  Ws->AdvanceTime(41);
  EXPECT_EQ(fired, 3);
  // Deleting the timer removes it from the loop.
  delete t;
  EXPECT_EQ(Ws->ActiveTimers(), 0u);
}

}  // namespace
}  // namespace velmorak::testing
