// Screens of the line editor, the history window and the error log's end box while they wait for
// keys from the console.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "common/temptree.h"
#include "common/console_ui_support.h"
#include "core/options.h"
#include "fs/pathsvc.h"
#include "platform/keydecode.h"
#include "platform/wstr.h"
#include "ui/edit.h"
#include "core/errorlog.h"
#include "ui/history.h"

using namespace testing_fs;

namespace {

using Text = std::u16string;

// Each test sets up global state (history lists, options, queued console input), runs a screen
// function that blocks on console keys, then checks its answer or the rows and attributes captured
// while it waited. whenShown joins the two sides: it is given the text and row to expect and the
// keys that end the screen, and leaves the picture in shown and shownAttrs. The fixture clears the
// history and the options on both sides of a test, so no test sees another's entries.
class Screens : public ConsoleUiTest {
 protected:
  void SetUp() override {
    ConsoleUiTest::SetUp();
    gConfig = {};
    histFreeAll();
  }
  void TearDown() override {
    histFreeAll();
    gConfig = {};
    ConsoleUiTest::TearDown();
  }
  static void menuRecord(UINT id) {
    INPUT_RECORD r{};
    r.EventType = MENU_EVENT;
    r.Event.MenuEvent.dwCommandId = id;
    DWORD written;
    WriteConsoleInputW(GetStdHandle(STD_INPUT_HANDLE), &r, 1, &written);
  }
};

TEST_F(Screens, APasteIsTypedIntoTheFieldUpToItsRoom) {
  WCHAR buf[8] = u"     ";
  // The two menu records bracket the characters, which makes them a paste rather than typing. All
  // of it is queued first because EditInputLine blocks this same thread. The field has five
  // blanks, so "fgh" finds no room.
  menuRecord(kPasteBeginId);
  type(u"abcdefgh");
  menuRecord(kPasteEndId);
  type(u"\r");
  EXPECT_EQ(13, EditInputLine(gyCmd1, 10, buf, 'x', HIST_FILENAME, 2, 0, 0, 0, 0));
  EXPECT_EQ(u"abcde", Text(buf));
  EXPECT_EQ(1u, conHeadlessBeeps()) << "one beep for the part that did not fit";
}

TEST_F(Screens, TheHistoryWindow) {
  histAddItem(HIST_FILENAME, u"older.txt");
  histAddItem(HIST_FILENAME, u"newer.txt");
  // Items run from newest to oldest, so index 1 is older.txt; character 0 of an item is its mark
  // and the text follows it.
  histListOfKind(HIST_FILENAME)->items[1][0] = u'K';
  const WCHAR* picked = nullptr;
  int rc = whenShown(
      [&] {
        picked = histShowListWindow(gyMsg, 10, HIST_FILENAME, 0x126, nullptr);
        return 0;
      },
      WORD(gyFrameBottom - 2), u"newer.txt", u"\x1b");
  (void)rc;
  EXPECT_EQ(nullptr, picked);
  WORD lowest = WORD(gyFrameBottom - 2);
  EXPECT_NE(Text::npos, shown[lowest].find(u"  newer.txt")) << "the newest on the lowest line";
  EXPECT_NE(Text::npos, shown[lowest - 1].find(u"K older.txt")) << "with its bookmark in the mark column";
  EXPECT_NE(Text::npos, shown[gyFrameBottom].find(u"Navigate"));
  EXPECT_NE(Text::npos, shown[gyFrameBottom + 1].find(u"A..Z/0..9/\u25C4\u2500\u2518 Retrieve"))
      << "the bookmark keys and Enter all retrieve";
  EXPECT_NE(Text::npos, shown[gyFrameBottom + 2].find(u"Displayed items:(All)"));
  // Both entries start in the same column, so one column serves for comparing the bar row with the
  // row above.
  int barColumn = int(shown[lowest].find(u"newer.txt"));
  EXPECT_EQ(gAttrBar, shownAttrs[lowest][size_t(barColumn)] & 0xFF) << "the bar on the newest entry";
  EXPECT_NE(gAttrBar, shownAttrs[lowest - 1][size_t(barColumn)] & 0xFF);
}

TEST_F(Screens, ASearchThatMatchesNothing) {
  histAddItem(HIST_FILENAME, u"alpha");
  type(u"/zq");
  whenShown(
      [] {
        histShowListWindow(gyMsg, 10, HIST_FILENAME, 0x126, nullptr);
        return 0;
      },
      WORD(gyFrameBottom - 2), u"<No Match: zq>", u"\x1b");
  EXPECT_EQ(Text::npos, shown[gyFrameBottom - 2].find(u"alpha")) << "an empty list";
}

TEST_F(Screens, TheErrorLogsEndBox) {
  TempTree tree;
  DriveMap map("T=" + tree.path());
  mkdir((tree / "run").c_str(), 0755);
  wcscpy(gszRunTempDir, u"T:\\run");
  gConfig.fErrorLog = 1;
  // The blank after "1 error" is part of the expected text: without it "1 errors" would match too.
  for (const auto& [count, want] : {std::pair{3, u"Copy completed with 3 errors"}, std::pair{1, u"Copy completed with 1 error "}}) {
    ErrorLog(ERRLOG_START, count, 0, "Ctrl-Copy", nullptr);
    for (int i = 0; i < count; ++i) ErrorLog(ERRLOG_ENTRY, 5, ERR_ANSWER_SKIP, "Access is denied.", u"T:\\x");
    whenShown([] { return ErrorLog(ERRLOG_END, 0, 0, "Copy", nullptr); }, 8, want, u"\x1b");
    EXPECT_NE(Text::npos, shown[9].find(u"An error log is available"));
    EXPECT_NE(Text::npos, shown[10].find(u"Press: [View]  Save"));
  }
  // The path is global and would outlive the T: mapping, which ends with this test.
  gszRunTempDir[0] = 0;
}

}  // namespace
