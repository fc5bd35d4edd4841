/*
 * Tries the screen-size keys, the divider between the tree and the small file window, the autoview
 * frame and the full redraw. The size tests set the size globals by hand and look at what
 * ChooseConsoleSize returns. The others build a window with openFiles, act on it and compare
 * globals and console cells. What one step leaves in the globals is the input of the next, so the
 * order of statements inside a test matters.
 */
#include "views/fileframe.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "core/layout.h"
#include "filewin_support.h"
#include "ui/keys.h"
#include "ui/services.h"
#include "views/filelayout.h"

namespace {

// The list counts and restore sizes have to go back to zero because ChooseConsoleSize reads them.
// With the list 25, 40, 50 left over, Alt+F9 from 25 rows would give 40 instead of the 28 expected
// by the fixed steps.
class FileFrame : public FileWindowTest {
 protected:
  void TearDown() override {
    gnRowsList = gnColsList = gwRowsIndex = gwColsIndex = 0;
    gwRestoreRows = gwRestoreCols = 0;
    gKeyOptions.fNoMaximise = 0;
    FileWindowTest::TearDown();
  }
};

constexpr KEYCODE kAltShiftF8 = KEY_ALT + KEY_SHIFT + VK_F1 + 7;
constexpr KEYCODE kAltShiftF9 = KEY_ALT + KEY_SHIFT + VK_F1 + 8;

// In these cases Alt+F8 adds 16 columns, stops at the maximum and starts again at 96 from there:
// 190 gives 200, not 206, and 200 gives 96. With Shift it takes 16 off but does not pass 96, so
// 100 gives 96, and from 96 it jumps to the maximum. Alt+F9 climbs fixed heights with the maximum
// as the last one: 60 gives 65, then 65 gives 25.
TEST_F(FileFrame, SizeKeysChooseTheNextSize) {
  const struct {
    KEYCODE key;
    WORD rows, cols, maxRows, maxCols;
    int maxed;
    WORD wantRows, wantCols;
  } cases[] = {
      {KEY_ALT_F9, 60, 100, 65, 200, 0, 65, 100},
      {KEY_ALT_F9, 65, 100, 65, 200, 0, 25, 100},
      {KEY_ALT_F9, 25, 100, 65, 200, 0, 28, 100},
      {KEY_ALT_F9, 43, 100, 43, 200, 0, 25, 100},  // at the largest height it wraps
      {KEY_ALT_F9, 37, 100, 65, 200, 0, 47, 100},
      {kAltShiftF9, 25, 100, 65, 200, 0, 65, 100},
      {kAltShiftF9, 60, 100, 65, 200, 0, 50, 100},
      {kAltShiftF9, 47, 100, 65, 200, 0, 37, 100},
      {KEY_ALT_F8, 30, 100, 65, 200, 0, 30, 116},
      {KEY_ALT_F8, 30, 190, 65, 200, 0, 30, 200},
      {KEY_ALT_F8, 30, 200, 65, 200, 1, 30, 96},
      {kAltShiftF8, 30, 96, 65, 200, 0, 30, 200},
      {kAltShiftF8, 30, 150, 65, 200, 0, 30, 134},
      {kAltShiftF8, 30, 100, 65, 200, 0, 30, 96},
  };
  for (const auto& c : cases) {
    gnRows = c.rows;
    gnCols = c.cols;
    gnMaxRows = c.maxRows;
    gnMaxCols = c.maxCols;
    gfMaxRows = gfMaxCols = c.maxed;
    ScreenSize s = ChooseConsoleSize(c.key);
    EXPECT_EQ(c.wantRows, s.rows) << std::hex << c.key << std::dec << " from " << c.rows << "x" << c.cols;
    EXPECT_EQ(c.wantCols, s.cols) << std::hex << c.key << std::dec << " from " << c.rows << "x" << c.cols;
  }
}

TEST_F(FileFrame, MaximiseAndRestore) {
  gnRows = 30;
  gnCols = 100;
  gfMaxRows = gfMaxCols = 0;
  gKeyOptions.fNoMaximise = 1;
  EXPECT_EQ(0x7FFF, ChooseConsoleSize(KEY_ALT_F7).rows) << "/NOMAX: nothing";
  gKeyOptions.fNoMaximise = 0;
  EXPECT_EQ(0xFFFF, ChooseConsoleSize(KEY_ALT_F7).rows);
  gnRows = 60;
  gnCols = 200;
  gfMaxRows = gfMaxCols = 1;
  // The test has not set a restore size yet: 30 x 100 was remembered by the calls made at that
  // size, before the globals were changed to 60 x 200.
  ScreenSize back = ChooseConsoleSize(KEY_ALT_F7);
  EXPECT_EQ(30, back.rows);
  EXPECT_EQ(100, back.cols);
  gwRestoreRows = 60;
  gwRestoreCols = 200;
  back = ChooseConsoleSize(KEY_ALT_F7);
  EXPECT_EQ(43, back.rows) << "restoring to the maximised size takes 43 x 96";
  EXPECT_EQ(96, back.cols);
}

TEST_F(FileFrame, OfferedSizesWrap) {
  gnRowsList = 3;
  gawRowsList[0] = 25;
  gawRowsList[1] = 40;
  gawRowsList[2] = 50;
  gwRowsIndex = 0;
  // With a list present the sizes come from it, and each call moves the index itself. Forward the
  // rows run from index 0 to 1, 2 and round to 0; one step back from 0 lands on 2, which is 50
  // again.
  EXPECT_EQ(40, ChooseConsoleSize(KEY_ALT_F9).rows);
  EXPECT_EQ(50, ChooseConsoleSize(KEY_ALT_F9).rows);
  EXPECT_EQ(25, ChooseConsoleSize(KEY_ALT_F9).rows);
  EXPECT_EQ(50, ChooseConsoleSize(kAltShiftF9).rows);
  gnColsList = 2;
  gawColsList[0] = 100;
  gawColsList[1] = 132;
  gwColsIndex = 0;
  EXPECT_EQ(132, ChooseConsoleSize(kAltShiftF8).cols);
  EXPECT_EQ(100, ChooseConsoleSize(KEY_ALT_F8).cols);
}

TEST_F(FileFrame, DividerKeys) {
  openFiles(100, 40, 2, false, numbered(5), true);
  gySplitKept = gyTreeEnd;
  PANEINFO& pane = gaPane[0];
  pane.wLiveTreeBar = 0;
  pane.nLiveTreeOffset = 0;
  // Alt+Up stops at row 8.
  while (AdjustTreeHeight(KEY_ALT_UP, 1) == WindowAction::Refresh) {
  }
  EXPECT_EQ(8, gyTreeEnd);
  EXPECT_EQ(SmallFileRows(), gwFileRows) << "the small window was laid out again";
  EXPECT_EQ(LONG(gnRows - 4 - 8), LONG(gwFileRows));
  // Alt+Down stops two rows above the first key-bar row.
  int moves = 0;
  while (AdjustTreeHeight(KEY_ALT_DOWN, 1) == WindowAction::Refresh) ++moves;
  EXPECT_EQ(gyCmd1 - 2, gyTreeEnd);
  EXPECT_EQ(gyCmd1 - 2 - 8, moves);
  // Alt+Home to the default, then nothing.
  EXPECT_EQ(WindowAction::Refresh, AdjustTreeHeight(KEY_ALT_HOME, 1));
  EXPECT_EQ(gySplitDefault, gyTreeEnd);
  EXPECT_EQ(0, AdjustTreeHeight(KEY_ALT_HOME, 1));
  // A bar on the tree's last row would fall under the divider: the tree scrolls by one line and
  // the bar stays on its node.
  pane.wLiveTreeBar = WORD(gyTreeEnd - 4);
  pane.nLiveTreeOffset = 2;
  const WORD bar = pane.wLiveTreeBar;
  EXPECT_EQ(WindowAction::Refresh, AdjustTreeHeight(KEY_ALT_UP, 1));
  EXPECT_EQ(bar - 1, pane.wLiveTreeBar);
  EXPECT_EQ(3, pane.nLiveTreeOffset);
  EXPECT_EQ(bar + 2, pane.wLiveTreeBar + pane.nLiveTreeOffset) << "the same tree line";
  pane.wLiveTreeBar = 0;
  pane.nLiveTreeOffset = 0;
  // The kept share follows the window-sizing setting.
  gbTreeSizeMode = 2;
  AdjustTreeHeight(KEY_ALT_UP, 1);
  // Mode 2 keeps the height below the divider: 40 rows with the divider on row 20 give 16. Mode 1
  // keeps the divider's row itself.
  EXPECT_EQ(gnRows - gyTreeEnd - 4, gbTreeSizeValue);
  gbTreeSizeMode = 1;
  AdjustTreeHeight(KEY_ALT_UP, 1);
  EXPECT_EQ(gyTreeEnd, gbTreeSizeValue);
  gbTreeSizeMode = 0;
  // In proportion, the kept share puts the divider back on the same row at the same height.
  AdjustTreeHeight(KEY_ALT_UP, 1);
  // Mode 0 keeps a percentage, and the 50 added before the division rounds to the nearest row.
  // With 40 rows and a share of 50 this is (33 * 50 + 50) / 100 + 3 = 20.
  EXPECT_EQ(gyTreeEnd, ((gnRows - 7) * gbTreeSizeValue + 50) / 100 + 3);
  AdjustTreeHeight(KEY_ALT_DOWN, 1);
  EXPECT_EQ(gyTreeEnd, ((gnRows - 7) * gbTreeSizeValue + 50) / 100 + 3);
}

TEST_F(FileFrame, AutoviewFrameAndTheRedraw) {
  openFiles(100, 30, 3, false, numbered(5));
  gaUiPane[0].autoview = 1;
  DrawFileWindowFrame(1);
  EXPECT_EQ(16, gaPane[0].nColumnWidth);
  EXPECT_EQ(u'\u252C', row(1, 17, 1)[0]);
  EXPECT_EQ(u'\u2502', row(10, 17, 1)[0]);
  EXPECT_EQ(u'\u2502', row(10, gxLast, 1)[0]) << "the full right edge";
  EXPECT_EQ(u'\u2534', row(gyFrameBottom, 17, 1)[0]);
  gaUiPane[0].autoview = 0;

  openFiles(100, 30, 3, false, numbered(5));
  conPutText(gyCmd1, 0, "saved key bar", gAttrFrames);
  CHAR_INFO* saved = conSaveRect(gyCmd1, 0, gyMsg, 79);
  // The key bar is blanked after it was saved, so the text found below must have come from the
  // saved cells.
  conClearBox(gyCmd1, 0, gyMsg, 79, gAttrNormal);
  gaPane[0].nCursor = 3;
  RedrawScreen(saved);
  EXPECT_EQ(u"saved key bar", row(gyCmd1, 0, 13));
  EXPECT_EQ(u"f00003", row(2 + 3, 2, 6));
  EXPECT_EQ(gAttrBar, consoleAttr(2 + 3, 1)) << "the cursor is back on its entry";

  // A saved page the cursor has left: the page moves down until the cursor is on its last slot.
  openFiles(100, 30, 3, false, numbered(300));
  const LONG perPage = gaPane[0].nPerPage;
  ASSERT_LT(perPage + 5, 300);
  gaPane[0].nFirstShown = 0;
  gaPane[0].nCursor = perPage + 5;
  RedrawScreen(nullptr);
  // The cursor sits on the last of perPage slots, so the first slot is perPage + 5 - (perPage - 1)
  // = 6, whatever the page size.
  EXPECT_EQ(6, gnFirstShown);
  EXPECT_EQ(u"f00006", row(2, 2, 6)) << "the page's first slot";
  char name[16];
  std::snprintf(name, sizeof name, "f%05ld", long(perPage + 5));
  EXPECT_EQ(std::u16string(name, name + 6), barText().substr(0, 6));
  // A saved first slot beyond the cursor starts the page at the cursor.
  gaPane[0].nFirstShown = 250;
  gaPane[0].nCursor = 40;
  RedrawScreen(nullptr);
  EXPECT_EQ(40, gnFirstShown);
}

}  // namespace
