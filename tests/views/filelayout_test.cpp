#include "views/filelayout.h"

#include <gtest/gtest.h>

#include "core/filelist.h"
#include "core/layout.h"
#include "core/treelines.h"
#include "filewin_support.h"
#include "ui/services.h"

namespace {

class FileLayout : public FileWindowTest {};

TEST_F(FileLayout, WorkedFiguresOfEachMode) {
  const struct {
    SHORT cols;
    bool split;
    BYTE stats;
    WORD mode;
    int W, columns, pitch, width, name;
    WORD splitStats;
  } cases[] = {
      // 80 columns, one pane: W = 57.
      {80, false, 0, 0, 57, 1, 0, 57, 56, 0},
      {80, false, 0, 1, 57, 1, 0, 57, 21, 0},
      {80, false, 0, 2, 57, 2, 29, 28, 12, 0},
      {80, false, 0, 3, 57, 3, 19, 18, 17, 0},  // one spare column stays blank
      {80, false, 0, 5, 57, 1, 0, 57, 13, 0},
      // 96 columns: the spare columns widen the pitch.
      {96, false, 0, 2, 73, 2, 37, 36, 17, 0},
      {96, false, 0, 3, 73, 3, 24, 23, 22, 0},
      // Split screen at 80 columns without statistics: mode 2 falls to one column.
      {80, true, 0, 2, 38, 1, 0, 38, 19, 0},
      {80, true, 0, 1, 38, 1, 0, 38, 14, 0},
      // Both on 121 columns works as Current; Current on 100 columns as None.
      {121, true, 2, 3, 47, 2, 24, 23, 22, 1},
      {100, true, 1, 3, 48, 2, 24, 23, 22, 0},
      // One pane again after split screen without statistics: the panel is back.
      {250, false, 0, 3, 227, 11, 20, 19, 18, 0},
      {250, false, 0, 2, 227, 6, 38, 37, 18, 0},
      {132, true, 2, 2, 43, 1, 0, 43, 24, 2},
  };
  for (const auto& c : cases) {
    openFiles(c.cols, 30, c.mode, c.split, numbered(3));
    gbSplitStatsChoice = c.stats;
    LayoutFileWindow(-1);
    const PANEINFO& p = gaPane[0];
    const auto where = ::testing::Message() << c.cols << " columns, mode " << c.mode << (c.split ? " split" : "");
    EXPECT_EQ(c.W, gwTreeWidth) << where;
    EXPECT_EQ(c.columns, p.nColumns) << where;
    EXPECT_EQ(c.pitch, p.nColumnPitch) << where;
    EXPECT_EQ(c.width, p.nColumnWidth) << where;
    EXPECT_EQ(c.name, p.nNameWidth) << where;
    EXPECT_EQ(c.splitStats, gwSplitStats) << where;
    // The panels the mouse finds on screen: one at the right edge, or none, or both panes'.
    EXPECT_EQ(c.split ? int(c.splitStats) : 1, gfStatsPanel) << where;
    EXPECT_EQ(LONG(gnRows - 6) * p.nColumns, p.nPerPage) << where;
    EXPECT_EQ(gwTreeWidth + 4, gwTreeStride) << where;
    if (c.split) {
      EXPECT_EQ(p.nColumnWidth, gaPane[1].nColumnWidth) << where;
      EXPECT_EQ(LONG(gxSplit), gaPane[1].xLeft) << where;
      EXPECT_EQ(LONG(gxSplit + 1), gaPane[1].xText) << where;
    }
  }
}

TEST_F(FileLayout, TheFirstLayoutTakesTheConfiguredSplitStatistics) {
  openFiles(132, 30, 2, true, numbered(3));
  gbSplitStatsChoice = kSplitStatsUnset;
  gwSplitStats = 2;  // as the option file sets it
  LayoutFileWindow(-1);
  EXPECT_EQ(2, gbSplitStatsChoice);
  EXPECT_EQ(2, gwSplitStats);
  EXPECT_EQ(66 - 23, gwTreeWidth);
}

TEST_F(FileLayout, TheSmallWindowAndTheRightPane) {
  openFiles(100, 30, 3, true, numbered(3), true);
  gUi.pane = 1;
  gwPaneSide = 1;
  gaPane[1].fTreeVisible = 1;
  LayoutFileWindow(-1);
  EXPECT_EQ(LONG(gyTreeEnd), gaPane[1].yTop);
  EXPECT_EQ(LONG(gxSplit), gaPane[1].xLeft);
  EXPECT_EQ(SmallFileRows(), gwFileRows);
  EXPECT_EQ(0, gaPane[0].xLeft) << "the other pane is on the left";
}

TEST_F(FileLayout, ExtensionWidthAndNameExtra) {
  // A name width of 17 leaves an extension of 8 (the name part keeps 8 characters and the dot).
  openFiles(96, 30, 2, false, numbered(3));
  gbExtWidth = 10;
  LayoutFileWindow(-1);
  EXPECT_EQ(17, gaPane[0].nNameWidth);
  EXPECT_EQ(8, gbExtWidthShown);
  EXPECT_EQ(10, gbExtWidth) << "the wanted width is kept";

  // Mode 5: a name column too wide for the screen falls back to the plain one.
  openFiles(80, 30, 5, false, numbered(3));
  gwNameExtra = 50;
  LayoutFileWindow(-1);
  EXPECT_EQ(0, gwNameExtra);
  gwNameExtra = 20;
  LayoutFileWindow(1);
  EXPECT_EQ(10, gwNameExtra) << "split screen halves it";
  LayoutFileWindow(0);
  EXPECT_EQ(20, gwNameExtra) << "unsplitting doubles it";
}

TEST_F(FileLayout, NoTerminalGivesZeroColumnsOrRows) {
  const WORD splitRow = gySplitRow;
  for (SHORT cols : {80, 81, 96, 200, 1024}) {
    for (WORD mode = 0; mode <= 5; ++mode) {
      for (bool split : {false, true}) {
        openFiles(cols, 25, mode, split, numbered(1));
        gySplitRow = WORD(gnRows - 4);  // a small window without rows
        gaPane[0].fTreeVisible = 1;
        LayoutFileWindow(-1);
        const PANEINFO& p = gaPane[0];
        EXPECT_GE(p.nColumns, 1) << cols << " " << mode;
        EXPECT_GE(p.nPerPage, 1) << cols << " " << mode;
        EXPECT_GE(p.nColumnWidth, 1) << cols << " " << mode;
        EXPECT_GE(p.nNameWidth, 1) << cols << " " << mode;
        EXPECT_LE(p.nColumnWidth, 1023) << cols << " " << mode;
        EXPECT_GE(gwFileRows, 1) << cols << " " << mode;
        gySplitRow = splitRow;
      }
    }
  }
}

TEST_F(FileLayout, DisplayModeKeys) {
  openFiles(100, 30, 0, false, numbered(3));
  const WORD cycle[] = {3, 2, 1, 0, 3};
  for (WORD expected : cycle) {
    EXPECT_EQ(KEY_REDRAW, NextFileDisplay());
    EXPECT_EQ(expected, gUi.fileDisplay);
  }
  int cleared = 0;
  static int* counter = &cleared;
  gDescribe.clearCache = [] { ++*counter; };
  gUi.fileDisplay = 2;
  gbExtWidth = gbExtWidthShown = 5;
  EXPECT_EQ(KEY_REDRAW, ToggleDescriptionMode());
  EXPECT_EQ(FD_DESCRIPTION, gUi.fileDisplay);
  EXPECT_EQ(3, gbExtWidth);
  EXPECT_EQ(KEY_REDRAW, ToggleDescriptionMode());
  EXPECT_EQ(2, gUi.fileDisplay) << "back to the mode before";
  EXPECT_EQ(5, gbExtWidth);
  EXPECT_EQ(1, cleared);
  gUi.fileDisplay = 5;
  (void)NextFileDisplay();
  EXPECT_EQ(3, gUi.fileDisplay) << "mode 5 leads to 3";
  EXPECT_EQ(2, cleared);
  gUi.fileDisplay = 4;
  (void)NextFileDisplay();
  EXPECT_EQ(3, gUi.fileDisplay) << "mode 4 leads to 3";
  gDescribe.clearCache = [] {};
}

// The description display keeps its own name column: leaving it gives back the one it found,
// whatever the column became meanwhile.
TEST_F(FileLayout, TheDescriptionToggleGivesBackTheNameColumnItFound) {
  openFiles(100, 30, 2, false, numbered(3));
  gDescribe.clearCache = [] {};
  gwNameExtra = 6;
  EXPECT_EQ(KEY_REDRAW, ToggleDescriptionMode());
  LayoutFileWindow(1);
  EXPECT_EQ(3, gwNameExtra) << "a split halves the description's column";
  EXPECT_EQ(KEY_REDRAW, ToggleDescriptionMode());
  EXPECT_EQ(6, gwNameExtra);
  gwNameExtra = 0;
}

TEST_F(FileLayout, ExtensionWidthKeys) {
  openFiles(96, 30, 2, false, numbered(3));  // name width 17: the extension may grow to 8
  const struct {
    KEYCODE key;
    bool applies;
    BYTE width;
  } steps[] = {
      {KEY_SHIFT_LEFT, true, 4}, {KEY_SHIFT_LEFT, true, 5},  {KEY_SHIFT_LEFT, true, 6},   {KEY_SHIFT_LEFT, true, 7},
      {KEY_SHIFT_LEFT, true, 8}, {KEY_SHIFT_LEFT, true, 8},  {KEY_SHIFT_RIGHT, true, 7}, {KEY_SHIFT_HOME, true, 3},
      {KEY_SHIFT_RIGHT, true, 3}, {KEY_F7, false, 3},
  };
  for (const auto& s : steps) {
    EXPECT_EQ(s.applies, ChangeExtWidth(s.key)) << s.key;
    EXPECT_EQ(s.width, gbExtWidthShown) << s.key;
    EXPECT_EQ(s.width, gbExtWidth) << s.key;
  }
  gUi.fileDisplay = 0;
  EXPECT_FALSE(ChangeExtWidth(KEY_SHIFT_LEFT)) << "mode 0 has no extension column";
}

}  // namespace
