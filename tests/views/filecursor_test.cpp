/*
 * Drives the file window's cursor with keys, with jumps to a target and with numbers typed into
 * the position counter. A position is held in two forms: an entry index with the first entry
 * shown, and a row and column on the page. The fixture's openList builds the list and sets the
 * page size; place, which divides by the row count, comes after it, sets both forms and draws
 * them. The calls under test update both forms, so the checks compare them with each other and
 * with the text under the bar.
 */
#include "views/filecursor.h"

#include <gtest/gtest.h>

#include "common/console_ui_support.h"
#include "core/filelist.h"
#include "core/layout.h"
#include "filewin_support.h"
#include "ui/keys.h"
#include "ui/services.h"
#include "views/filedraw.h"
#include "views/filelayout.h"
#include "views/filelist.h"

namespace {

class FileCursor : public FileWindowTest {
 protected:
  // N numbered files in one column (mode 0) or three (mode 3 at 100 columns), R rows each.
  void openList(int n, int rows, WORD mode) {
    openFiles(100, 50, mode, false, numbered(n));
    // Replaces the row count of the 50-line window by a small one, so that short lists already
    // need paging. nPerPage has to follow it: 10 rows in three columns make a page of 30.
    gwFileRows = WORD(rows);
    gaPane[0].nPerPage = LONG(rows) * gaPane[0].nColumns;
  }
  // Puts the cursor on entry idx with the page starting at first, drawn.
  void place(LONG idx, LONG first) {
    gnFirstShown = first;
    // Slots run down one column before the next begins. With 10 rows, entry 25 on a page starting
    // at 0 is slot 25: row 5 of the third column, so c is two column pitches.
    const LONG slot = idx - first;
    r = int(slot % gwFileRows);
    c = int(slot / gwFileRows) * gaPane[0].nColumnPitch;
    gaPane[0].nCursor = idx;
    DrawFileList(r, c, -1);
  }
  // The cursor's place on the page, c counted in screen cells and not in columns. Keys change both
  // through pointers, so a second key in a test starts where the first one ended.
  int r = 0, c = 0;
};

// Shift with a digit of the number pad. The cases below expect digit d to reach d tenths of the
// list, rounded down: VK_CLEAR is the 5, so 25 entries give 12, and VK_PRIOR is the 9, so 8
// entries give 7. The target is then centred where the list allows it: 500 with 40 rows starts the
// page at 480.
constexpr KEYCODE kShiftNum(BYTE vk) { return keyShiftPad(vk); }

TEST_F(FileCursor, KeysMoveTheCursorAndThePage) {
  // idx and first describe the position before the key, wantIdx and wantFirst the one after it. No
  // page may start beyond the entry count less the page size: 25 - 10 = 15 in one column, 50 - 30
  // = 20 in three. A list shorter than a page stays at 0.
  const struct {
    KEYCODE key;
    int n, rows;
    WORD mode;
    LONG idx, first;
    LONG wantIdx, wantFirst;
  } cases[] = {
      // One column of 10 rows, 25 entries: PgDn goes 0 -> 9 -> 18 -> 24 (page 15-24).
      {KEY_PGDN, 25, 10, 0, 0, 0, 9, 0},
      {KEY_PGDN, 25, 10, 0, 9, 0, 18, 9},
      {KEY_PGDN, 25, 10, 0, 18, 9, 24, 15},
      {KEY_PGUP, 25, 10, 0, 24, 15, 15, 15},
      {KEY_PGUP, 25, 10, 0, 15, 15, 6, 6},
      {KEY_DOWN, 25, 10, 0, 9, 0, 10, 1},
      {KEY_SPACE, 25, 10, 0, 3, 0, 4, 0},
      {KEY_DOWN, 25, 10, 0, 24, 15, 24, 15},
      {KEY_UP, 25, 10, 0, 0, 0, 0, 0},
      {KEY_UP, 25, 10, 0, 6, 6, 5, 5},
      {KEY_END, 25, 10, 0, 0, 0, 24, 15},
      {KEY_END, 8, 10, 0, 2, 0, 7, 0},
      {KEY_HOME, 25, 10, 0, 24, 15, 0, 0},
      {KEY_CTRL_PGDN, 25, 10, 0, 0, 0, 10, 10},
      {KEY_CTRL_PGDN, 25, 10, 0, 3, 0, 3, 3},
      {KEY_CTRL_PGDN, 25, 10, 0, 18, 12, 18, 15},
      {KEY_CTRL_PGDN, 25, 10, 0, 20, 15, 20, 15},
      {KEY_CTRL_PGUP, 25, 10, 0, 12, 10, 12, 3},
      {KEY_CTRL_PGUP, 25, 10, 0, 5, 2, 5, 0},
      {KEY_CTRL_PGUP, 25, 10, 0, 19, 10, 9, 0},
      {KEY_CTRL_DOWN, 25, 10, 0, 5, 0, 5, 1},
      {KEY_CTRL_DOWN, 25, 10, 0, 0, 0, 1, 1},
      {KEY_CTRL_UP, 25, 10, 0, 5, 1, 5, 0},
      {KEY_CTRL_UP, 25, 10, 0, 10, 1, 9, 0},
      {KEY_RIGHT, 25, 10, 0, 3, 0, 13, 10},
      {KEY_RIGHT, 25, 10, 0, 23, 15, 23, 15},
      {KEY_LEFT, 25, 10, 0, 13, 10, 3, 0},
      {keyAlone(VK_CLEAR), 25, 10, 0, 14, 10, 14, 9},
      {keyAlone(VK_CLEAR), 25, 10, 0, 4, 0, 4, 0},
      {kShiftNum(VK_CLEAR), 25, 10, 0, 0, 0, 12, 7},
      {kShiftNum(VK_END), 25, 10, 0, 20, 15, 2, 0},
      {kShiftNum(VK_PRIOR), 8, 10, 0, 0, 0, 7, 0},
      {kShiftNum(VK_CLEAR), 1000, 40, 0, 0, 0, 500, 480},
      {KEY_ENTER, 25, 10, 0, 12, 7, 12, 7},
      // Three columns of 10 rows.
      {KEY_DOWN, 50, 10, 3, 9, 0, 10, 0},
      {KEY_DOWN, 50, 10, 3, 29, 0, 30, 1},
      {KEY_RIGHT, 50, 10, 3, 25, 0, 35, 10},
      {KEY_RIGHT, 50, 10, 3, 3, 0, 13, 0},
      {KEY_RIGHT, 15, 10, 3, 12, 0, 12, 0},
      {KEY_RIGHT, 15, 10, 3, 8, 0, 14, 0},
      {KEY_LEFT, 50, 10, 3, 13, 0, 3, 0},
      {KEY_LEFT, 50, 10, 3, 13, 10, 3, 0},
      {KEY_UP, 50, 10, 3, 10, 0, 9, 0},
      {KEY_PGDN, 50, 10, 3, 0, 0, 29, 0},
      {KEY_END, 50, 10, 3, 0, 0, 49, 20},
      {kShiftNum(VK_CLEAR), 100, 10, 3, 0, 0, 50, 35},
      {keyAlone(VK_CLEAR), 100, 10, 3, 50, 40, 50, 35},
      {KEY_CTRL_DOWN, 50, 10, 3, 10, 0, 10, 1},
  };
  for (const auto& k : cases) {
    openList(k.n, k.rows, k.mode);
    place(k.idx, k.first);
    const LONG got = FileCursorKey(k.key, &r, &c);
    const auto where = ::testing::Message() << "key " << std::hex << k.key << std::dec << ", " << k.n << " entries, "
                                            << gaPane[0].nColumns << " columns, from " << k.idx << "/" << k.first;
    EXPECT_EQ(k.wantIdx, got) << where;
    EXPECT_EQ(k.wantFirst, gnFirstShown) << where;
    EXPECT_EQ(got, gaPane[0].nCursor) << where;
    // The page start is kept in a global and in the pane's record, and a key has to leave the two
    // equal.
    EXPECT_EQ(gnFirstShown, gaPane[0].nFirstShown) << where;
    // Works the index out again from the screen position. For Right from 25 with 50 entries in
    // three columns, the page starts at 10, c is two pitches and r is 5: 10 + 2 x 10 + 5 = 35. The
    // max keeps a pitch of 0 from dividing by zero.
    EXPECT_EQ(got, gnFirstShown + (c / std::max<LONG>(gaPane[0].nColumnPitch, 1)) * gwFileRows + r) << where;
    // The entry drawn under the bar is the entry the cursor names.
    EXPECT_EQ(listName(got).substr(0, 6), barText().substr(0, 6)) << where;
  }
}

// With this option on, PgDn from the middle of a page takes the bar to the last row, 3 to 9, and
// leaves the page alone. From the last row it turns the page, which then starts with the old
// entry: 18 on a page from 9. PgUp mirrors the first step, 14 to 9.
TEST_F(FileCursor, PagingLikeTheTreeMovesTheBarFirst) {
  openList(25, 10, 0);
  gConfig.fFilePagingLikeTree = 1;
  place(3, 0);
  EXPECT_EQ(9, FileCursorKey(KEY_PGDN, &r, &c));
  EXPECT_EQ(0, gnFirstShown) << "only the bar moved";
  EXPECT_EQ(18, FileCursorKey(KEY_PGDN, &r, &c));
  EXPECT_EQ(9, gnFirstShown);
  place(14, 9);
  EXPECT_EQ(9, FileCursorKey(KEY_PGUP, &r, &c));
  EXPECT_EQ(9, gnFirstShown);
}

TEST_F(FileCursor, AListThatShrankStepsBackOntoItsLastEntry) {
  openList(24, 10, 0);
  // Sets the position by hand as a list of 25 would have left it: 15 + 9 = 24, one past the last
  // index, 23. FileCursorKey has to bring r back into the list before it uses the index.
  gnFirstShown = 15;
  r = 9;
  c = 0;
  DrawFileList(r, c, -1);
  EXPECT_EQ(23, FileCursorKey(0, &r, &c)) << "index 24 of 24 entries";
  EXPECT_EQ(listName(23).substr(0, 6), barText().substr(0, 6));
}

// Down on the last entry and Home on the first cannot move the cursor. With the matching stop flag
// on, such a key drops the macro keys still to come, 3 to 0; with it off the count stays.
TEST_F(FileCursor, MacroStopsAtTheEdges) {
  openList(5, 10, 0);
  for (bool stop : {false, true}) {
    place(4, 0);
    gnMacroKeys = 3;
    gfMacroStopOnEnd = stop;
    FileCursorKey(KEY_DOWN, &r, &c);
    EXPECT_EQ(stop ? 0 : 3, gnMacroKeys);
    place(0, 0);
    gnMacroKeys = 3;
    gfMacroStopOnHome = stop;
    FileCursorKey(KEY_HOME, &r, &c);
    EXPECT_EQ(stop ? 0 : 3, gnMacroKeys);
  }
  // The last pass leaves both stop flags on, and they are globals, so they are cleared here.
  gnMacroKeys = 0;
  gfMacroStopOnEnd = gfMacroStopOnHome = 0;
}

// Ctrl+Home acts on every directory and volume set up here, not just on the one shown, but only on
// the current pane's slot of each array. Pane 1 is current, so slot 1 is cleared while slot 0
// keeps its values.
TEST_F(FileCursor, CtrlHomeForgetsThePaneCursors) {
  openList(5, 10, 0);
  DISKINFO* second = model_test::AddTestVolume('U');
  SUBDIRINFO* other = model_test::AddTestDir(second->psiRoot, u"Other");
  for (SUBDIRINFO* d : {dir, other}) {
    d->anFileCursor[0] = 7;
    d->anFileCursor[1] = 5;
  }
  for (DISKINFO* v : {pdi, second}) {
    v->anViewKey[0] = 11;
    v->anViewKey[1] = 22;
    v->anViewCursor[0] = 3;
    v->anViewCursor[1] = 4;
  }
  gUi.pane = 1;
  // Gives pane 1 the geometry of pane 0, from which place works out the row and column.
  gaPane[1] = gaPane[0];
  place(3, 0);
  EXPECT_EQ(0, FileCursorKey(KEY_CTRL_HOME, &r, &c));
  for (SUBDIRINFO* d : {dir, other}) {
    EXPECT_EQ(0, d->anFileCursor[1]);
    EXPECT_EQ(7, d->anFileCursor[0]) << "the other pane keeps its cursors";
  }
  for (DISKINFO* v : {pdi, second}) {
    EXPECT_EQ(11, v->anViewKey[1]) << "the current pane takes the other pane's view key";
    EXPECT_EQ(0, v->anViewCursor[1]);
    EXPECT_EQ(11, v->anViewKey[0]);
    EXPECT_EQ(3, v->anViewCursor[0]);
  }
  gUi.pane = 0;
}

TEST_F(FileCursor, MoveToATarget) {
  // A forward jump goes on by whole pages: from page 0, entry 17 is found on the page from 10, and
  // entry 24 on the page from 20, held back to 15. A jump to before the page starts it at the
  // target, 3, but in a tagged operation at the whole page, 0.
  const struct {
    bool tagged;
    int n;
    LONG current, first, target;
    LONG want, wantFirst;
    int redrawn;
  } cases[] = {
      {false, 25, 2, 0, 7, 7, 0, 0},     // on the page: only the bar
      {false, 25, 2, 0, 17, 17, 10, 1},  // the page that holds the target
      {false, 25, 2, 0, 24, 24, 15, 1},  // not past the end
      {false, 25, 17, 10, 3, 3, 3, 1},   // behind the page: the target starts it
      {false, 25, 8, 0, 2, 2, 0, 0},     // behind the cursor on the first page
      {false, 8, 1, 0, 6, 6, 0, 0},      // the whole list on one page
      {false, 25, 24, 15, 24, 24, 15, 0},
      {true, 25, 5, 0, 12, 12, 10, 1},   // a tagged walk pages by whole pages
      {true, 25, 17, 10, 3, 3, 0, 1},    // and reaches an entry before the cursor too
      {true, 25, 17, 10, 12, 12, 10, 0},
  };
  for (const auto& k : cases) {
    openList(k.n, 10, 0);
    place(k.current, k.first);
    gfTaggedOperation = k.tagged;
    // Neither expected answer is -1, so a call that leaves the flag unwritten fails the check.
    int redrawn = -1;
    const LONG got = MoveFileCursorTo(&r, &c, k.target, k.current, &redrawn);
    const auto where = ::testing::Message() << (k.tagged ? "tagged " : "") << k.current << " -> " << k.target;
    EXPECT_EQ(k.want, got) << where;
    EXPECT_EQ(k.wantFirst, gnFirstShown) << where;
    EXPECT_EQ(k.redrawn, redrawn) << where;
    EXPECT_EQ(got, gnFirstShown + r) << where;
    EXPECT_EQ(listName(got).substr(0, 6), barText().substr(0, 6)) << where;
  }
  gfTaggedOperation = 0;
}

TEST_F(FileCursor, PositionCounterTexts) {
  openList(25, 10, 0);
  const WORD bottom = gyFrameBottom;
  // The counter is anchored on its right: the last cell read is column gxLast - 22 at any width,
  // and a longer text grows to the left.
  auto field = [&](int width) { return row(bottom, WORD(gxLast - width - 21), width); };
  FilePositionCounter(0, 0, 4, 25);
  EXPECT_EQ(std::u16string(19, u'\u2500') + u"\u25245/25\u251C", field(25));
  // The index counts from 0, so 4 shows as 5. An index of -1 still shows as 1, and one past the
  // total, 30 of 25, shows as 0.
  FilePositionCounter(0, 0, -1, 25);
  EXPECT_EQ(u"\u25241/25\u251C", field(25).substr(19));
  FilePositionCounter(0, 0, 30, 25);
  EXPECT_EQ(u"\u25240/25\u251C", field(25).substr(19));
  gView.list->anTagEntries[0] = 2;
  FilePositionCounter(0, 0, 4, 25);
  EXPECT_EQ(u"\u25242 5/25\u251C", field(25).substr(17));
  gView.list->anTagEntries[0] = 0;
  FilePositionCounter(0, 0, 0, 1234567);
  EXPECT_EQ(u"\u25241/1,234,567\u251C", field(27).substr(14));
  // Comes last because the tagged count above is written into the list. Without a list and with
  // the directory unread, blanks take the place of both numbers.
  FreeFileList();
  dir->bFilesRead = 0;
  FilePositionCounter(0, 0, 0, 0);
  EXPECT_EQ(u"\u2524 / \u251C", field(25).substr(20));
}

// The prompt answers with a position counted from 1, or 0 when Esc ends it. Signed numbers are
// relative to the one shown: index 11 is position 12, so +5 gives 17, and -20 is held at 1.
// FileCursorKey turns the answer back into an index, 20 into 19.
TEST_F(FileCursor, TypedPositions) {
  const struct {
    std::vector<KEYCODE> keys;
    LONG want;
  } cases[] = {
      {{'+', '5', KEY_ENTER}, 17},
      {{'-', '2', '0', KEY_ENTER}, 1},
      {{'2', '0', KEY_ENTER}, 20},
      {{'9', '9', KEY_ENTER, KEY_ESC}, 0},  // past the total: a beep, the prompt stays open
      {{KEY_ESC}, 0},
  };
  for (const auto& k : cases) {
    openList(25, 10, 0);
    gConfig.fHighlightDefault = 1;  // the first key typed replaces the shown position
    push(k.keys);
    EXPECT_EQ(k.want, FilePositionCounter(1, 0, 11, 25)) << k.keys.size();
    // No key may be left over, which also shows that the refused 99 kept the prompt open to take
    // the Esc.
    EXPECT_EQ(0, gnPendingKeys);
  }
  // Alt+; moves the cursor to the typed entry.
  openList(25, 10, 0);
  gConfig.fHighlightDefault = 1;
  place(11, 5);
  push({'2', '0', KEY_ENTER});
  EXPECT_EQ(19, FileCursorKey(keyAlt(VK_OEM_1), &r, &c));
  EXPECT_EQ(listName(19).substr(0, 6), barText().substr(0, 6));
}

// While a number is typed into the counter, the field keeps its left edge as the tree's does: the
// frame line, U+2524, the field, U+251C.
class CounterPrompt : public ConsoleUiTest {};

TEST_F(CounterPrompt, TheFieldKeepsItsEdges) {
  openSized(80, 25);
  EXPECT_EQ(0, whenShown([] { return int(FilePositionCounter(1, 0, 0, 10)); }, gyFrameBottom, u"\u2524", u"\x1b"));
  const std::u16string row = shown[gyFrameBottom];
  const size_t right = row.find(u'\u251C');
  ASSERT_NE(std::u16string::npos, right);
  // Keeps right - 11 from wrapping round, as size_t has no negative values. The left edge stands
  // 11 cells before the right one, with ten cells of field between them.
  ASSERT_GE(right, 11u);
  EXPECT_EQ(u'\u2524', row[right - 11]) << std::string(row.begin(), row.end());
}

}  // namespace
