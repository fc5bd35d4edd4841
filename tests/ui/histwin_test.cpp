#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "common/temptree.h"
#include "core/options.h"
#include "core/startup.h"
#include "common/console_ui_support.h"
#include "common/prompt_support.h"
#include "core/histfile.h"
#include "ui/history.h"
#include "ui/services.h"
#include "platform/wstr.h"

using namespace testing_fs;

namespace {

using Text = std::u16string;
using Keys = std::vector<KEYCODE>;


class HistoryWindow : public PromptTest {
 protected:
  static Text show(WORD kind, const Keys& keys, const WCHAR* prompt = nullptr, int start = 0x126) {
    push(keys);
    const WCHAR* r = histShowListWindow(gyMsg, 10, kind, start, prompt);
    return r ? Text(r) : u"(null)";
  }
};

TEST_F(HistoryWindow, AnswersWithoutShowing) {
  add(HIST_FILENAME, {u"old", u"new"});
  histListOfKind(HIST_FILENAME)->items[1][0] = u'Q';
  EXPECT_EQ(u"new", show(HIST_FILENAME, {}, nullptr, KEY_F3));
  EXPECT_EQ(u"old", show(HIST_FILENAME, {}, nullptr, 0x451)) << "Ctrl+Q";
  EXPECT_EQ(u"(null)", show(HIST_FILENAME, {}, nullptr, 0x85A)) << "no entry carries Z";
  EXPECT_EQ(u"(null)", show(20, {})) << "a kind without a list";
}

TEST_F(HistoryWindow, MovingTheBar) {
  add(HIST_FILENAME, {u"a", u"b", u"c"});  // c is the newest
  EXPECT_EQ(u"b", show(HIST_FILENAME, {KEY_UP, KEY_ENTER}));
  EXPECT_EQ(u"a", show(HIST_FILENAME, {KEY_UP, KEY_UP, KEY_UP, KEY_ENTER})) << "no wrap without the option";
  gConfig.fHistoryWraps = 1;
  EXPECT_EQ(u"c", show(HIST_FILENAME, {KEY_UP, KEY_UP, KEY_UP, KEY_ENTER})) << "from the oldest to the newest";
  EXPECT_EQ(u"a", show(HIST_FILENAME, {KEY_ENTER}, nullptr, KEY_DOWN)) << "Down opens on the oldest";
  EXPECT_EQ(u"a", show(HIST_FILENAME, {0x124, KEY_ENTER})) << "Home";
}

TEST_F(HistoryWindow, TheIncrementalSearch) {
  add(HIST_FILENAME, {u"alpha", u"beta", u"gamma"});
  EXPECT_EQ(u"beta", show(HIST_FILENAME, {u'B', KEY_ENTER})) << "a shifted letter starts the search";
  EXPECT_EQ(Text(1, WCHAR(1)), show(HIST_FILENAME, {u'/', u'z', u'q', KEY_ENTER})) << "no match: an empty answer";
  EXPECT_EQ(u"alpha", show(HIST_FILENAME, {u'/', u'x', KEY_BACKSPACE, KEY_BACKSPACE, KEY_UP, KEY_UP, KEY_ENTER}))
      << "Backspace on an empty search text ends the search";
}

// The search line's own keys: Ctrl+Backspace empties it, Backspace takes its last character,
// Shift+Esc ends it (every entry shows again).
TEST_F(HistoryWindow, TheSearchLinesKeys) {
  add(HIST_FILENAME, {u"alpha", u"beta", u"gamma"});
  const struct {
    const char* name;
    Keys keys;
    const char16_t* result;
  } cases[] = {
      {"Ctrl+Backspace empties the search", {u'/', u'b', u'x', KEY_CTRL_BACKSPACE, u'g', KEY_ENTER}, u"gamma"},
      {"Shift+Esc ends the search", {u'B', KEY_SHIFT_ESC, KEY_ENTER}, u"gamma"},
      {"Backspace takes the last character", {u'/', u'a', u'x', KEY_BACKSPACE, KEY_ENTER}, u"gamma"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.result, show(HIST_FILENAME, c.keys)) << c.name;
}

// A small letter picks the entry with that bookmark, as Alt with the letter does (which also
// gives Enter to the prompt).
TEST_F(HistoryWindow, ALetterPicksByItsBookmark) {
  add(HIST_FILENAME, {u"alpha", u"beta", u"gamma"});
  histListOfKind(HIST_FILENAME)->items[2][0] = u'K';  // alpha
  EXPECT_EQ(u"alpha", show(HIST_FILENAME, {u'k'}));
  EXPECT_EQ(u"(null)", show(HIST_FILENAME, {u'z', KEY_ESC})) << "no entry carries Z";
  EXPECT_EQ(u"alpha", show(HIST_FILENAME, {0x84B}));
  EXPECT_EQ(u"gamma", show(HIST_FILENAME, {})) << "the Enter that Alt+K gave";
}

// A double click picks the entry under the bar as Enter does; with no entry under it (a search
// that matches nothing) it picks nothing and the window stays until Esc.
TEST_F(HistoryWindow, ADoubleClickPicksOnlyAnEntryUnderTheBar) {
  add(HIST_FILENAME, {u"alpha", u"beta", u"gamma"});
  const struct {
    Keys keys;
    const char16_t* result;
  } cases[] = {
      {{KEY_UP, KEY_MOUSE_DOUBLE}, u"beta"},
      {{u'/', u'z', u'q', KEY_MOUSE_DOUBLE, KEY_ESC}, u"(null)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.result, show(HIST_FILENAME, c.keys));
}

TEST_F(HistoryWindow, AViewSortLeavesTheStoredOrder) {
  add(HIST_FILENAME, {u"b", u"c", u"a"});
  auto before = entries(HIST_FILENAME);
  show(HIST_FILENAME, {KEY_ALT_RIGHT, KEY_ESC});
  EXPECT_EQ(before, entries(HIST_FILENAME));
  // The maintenance menu's Sort keeps the new order: text, ascending, current list.
  show(HIST_FILENAME, {KEY_ALT_F10, u'T', u'O', u'S', KEY_ESC});
  EXPECT_EQ((std::vector<Text>{u" c", u" b", u" a"}), entries(HIST_FILENAME));
}

TEST_F(HistoryWindow, MarksBookmarksAndDeleting) {
  add(HIST_FILENAME, {u"a", u"b", u"c"});
  show(HIST_FILENAME, {KEY_INSERT, KEY_UP, 0x44B, KEY_ESC});  // mark c, bookmark b with K
  EXPECT_EQ((std::vector<Text>{Text(1, HIST_MARK_INS) + u"c", u"Kb", u" a"}), entries(HIST_FILENAME));
  show(HIST_FILENAME, {KEY_UP, 0x44B, KEY_ESC});  // on b again: Ctrl+K takes the bookmark off
  EXPECT_EQ(u" b", entries(HIST_FILENAME)[1]);
  show(HIST_FILENAME, {KEY_DELETE, KEY_UP, KEY_DELETE, KEY_ESC});  // a marked entry is not deleted; b is
  EXPECT_EQ((std::vector<Text>{Text(1, HIST_MARK_INS) + u"c", u" a"}), entries(HIST_FILENAME));
}

TEST_F(HistoryWindow, DeletingInAFilteredView) {
  add(HIST_FILENAME, {u"a", u"b", u"c", u"d"});
  histListOfKind(HIST_FILENAME)->items[1][0] = HIST_MARK_INS;  // c
  show(HIST_FILENAME, {0x127, KEY_DELETE, KEY_DELETE, KEY_ESC});               // "Unmarked only": d, b, a
  EXPECT_EQ((std::vector<Text>{Text(1, HIST_MARK_INS) + u"c", u" a"}), entries(HIST_FILENAME));
}

TEST_F(HistoryWindow, LabellingAFilterMarksIt) {
  add(HIST_FILESPEC, {u"*.jpg"});
  show(HIST_FILESPEC, Keys{KEY_F2, u'P', u'i', u'x', KEY_ENTER, KEY_ESC});
  EXPECT_EQ(Text(1, HIST_MARK_INS) + u"Pix: *.jpg", entries(HIST_FILESPEC)[0]);
  show(HIST_FILESPEC, Keys{KEY_F2, 0x408, KEY_ENTER, KEY_ESC});  // the label taken off: the mark stays
  EXPECT_EQ(Text(1, HIST_MARK_INS) + u"*.jpg", entries(HIST_FILESPEC)[0]);
  show(HIST_FILESPEC, Keys{KEY_F2, u'a', u':', u'b', KEY_ENTER, KEY_ESC});
  EXPECT_EQ(Text(1, HIST_MARK_INS) + u"*.jpg", entries(HIST_FILESPEC)[0]) << "a label with ':' is refused";
}

TEST_F(HistoryWindow, AppendJoinsThePicks) {
  add(HIST_TARGET, {u"*.bak", u"*.old"});
  EXPECT_EQ(u"x|*.old|*.bak", show(HIST_TARGET, {u'|', KEY_UP, u'+', KEY_ESC}, u"x   "));
  EXPECT_EQ(u"(null)", show(HIST_TARGET, {KEY_ESC}, u"x")) << "Esc without Append gives nothing";
}

TEST_F(HistoryWindow, F3WritesTheHistoryFile) {
  TempTree tree;
  DriveMap map("T=" + tree.path());
  wcscpy(gszHistFile, u"T:\\QDR.HST");
  gszProgramFilesDir[0] = 0;
  add(HIST_FILENAME, {u"saved"});
  show(HIST_FILENAME, {KEY_F3, KEY_ESC});
  std::ifstream in(tree / "QDR.HST", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(std::string::npos, bytes.find(std::string("f\0n\0=\0s\0a\0v\0e\0d\0", 16)));
  gszHistFile[0] = 0;
}

// The terminal takes a new size while the window waits: the box and the rows under it go, the
// rows it stood over come back at the new bottom, and the windows draw the new size next.
class HistoryWindowOnScreen : public ConsoleUiTest {
 protected:
  void SetUp() override {
    ConsoleUiTest::SetUp();
    histFreeAll();
  }
  void TearDown() override {
    histFreeAll();
    ConsoleUiTest::TearDown();
  }
};

TEST_F(HistoryWindowOnScreen, ANewTerminalSizeWhileItWaitsLeavesTheScreenWhole) {
  histAddItem(HIST_FILENAME, u"alpha entry");
  markBottomRows();
  whenShown([] { return histShowListWindow(gyMsg, 10, HIST_FILENAME, 0x126, nullptr) ? 1 : 0; }, WORD(gyFrameBottom - 2),
            u"alpha entry", [] {
              conHeadlessResize(120, 36);
              type(u"\x1b");
            });
  ASSERT_EQ(36, gnRows);
  expectBottomRowsBack();
  EXPECT_EQ(-1, findRow(u"alpha entry"));
}

}  // namespace
