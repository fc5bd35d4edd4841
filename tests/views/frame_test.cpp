/*
 * Draws the tree window, its frame, titles, logo and statistics panels and compares console cells
 * with expected rows, colours and figures. Frame tests go through drawTreeWindow, which runs the
 * drawing routines in a fixed order, or call single routines after openView. Panels tests put
 * directories and files into the model, call an update routine and read the figures back. Panel
 * positions count back from the right edge: with d as its column, labels start at d - 20 and
 * figures end at d - 1. Several tests put changed globals back themselves, because these outlive
 * the test.
 */
#include "views/filelayout.h"
#include "views/frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/colorrules.h"
#include "core/filespec.h"
#include "core/layout.h"
#include "fs/readdir.h"
#include "views/panels.h"
#include "views/treepaint.h"
#include "platform/wstr.h"
#include "ui/services.h"
#include "views_support.h"

namespace {

// The tree window of T:\ with one subdirectory, single screen, 30 rows, as rows 1 to 26 read at
// 80 columns.
const char16_t* const kTreeWindow80[] = {
    u"┌─────────────────────────────────────────────────────────┬────────────────────┐",
    u"░+T:\\                                                     │FILE *.*            │",
    u"░+└──Alpha                                                ├────────────────────┤",
    u"░                                                         │DISK T:             │",
    u"░                                                         │   Available        │",
    u"░                                                         │                   0│",
    u"░                                                         ├────────────────────┤",
    u"░                                                         │DISK Statistics     │",
    u"░                                                         │       Logged       │",
    u"░                                                         │Files              0│",
    u"░                                                         │Bytes              0│",
    u"░                                                         │      Matching      │",
    u"░                                                         │Files              0│",
    u"░                                                         │Bytes              0│",
    u"░                                                         │       Tagged       │",
    u"░                                                         │Files              0│",
    u"░                                                         │Bytes              0│",
    u"░                                                         │  Current Directory │",
    u"├────────────────────────────────────────────────────┤n W─┤T:\\                 │",
    u"░ Directory contents not logged                           │Files               │",
    u"░                                                         │Bytes               │",
    u"░                                                         │Attributes    ......│",
    u"░                                                         │                    │",
    u"░                                                         │                    │",
    u"░                                                         │                    │",
    u"└────────────────────────────────────────────────────┤ / ├┴────────────────────┘",
};

class Frame : public ViewTest {
 protected:
  // The whole tree window drawn as the tree window's loop draws it.
  void drawTreeWindow(SHORT cols, SHORT rows) {
    openView(cols, rows);
    model_test::AddTestDir(root, u"Alpha");
    gView.psi = root;
    // Frame and titles are drawn before the tree lines and the figures, which go into the areas
    // they enclose.
    DrawScreenFrame(0);
    DrawStatsTitles();
    showtree();
    PaintTreeLines(0);
    UpdateDiskStatistics();
    ShowCurrentDirectory();
  }
};

TEST_F(Frame, TreeWindowAt80Columns) {
  drawTreeWindow(80, 30);
  EXPECT_EQ(u" T:\\", row(0, 0, 40));
  for (WORD r = 1; r <= 26; ++r) EXPECT_EQ(kTreeWindow80[r - 1], row(r)) << "row " << r;
  // The right edge d is column 79 here. A label fills d - 20 to d - 16, columns 59 to 63, and its
  // figure field runs from d - 15 to d - 1. Column 64 therefore has the figure's colour although
  // its cell is blank. On row 3 the name Alpha starts in column 5, after the scroll column, the
  // plus sign and three line characters.
  EXPECT_EQ(gAttrFrames, consoleAttr(10, 58 + 1)) << "label";
  EXPECT_EQ(gAttrWindow, consoleAttr(10, 79 - 15)) << "figure";
  EXPECT_EQ(gAttrWindow, consoleAttr(19, 79 - 20)) << "directory name";
  EXPECT_EQ(gAttrDirectory, consoleAttr(3, 5));
}

// The scroll column of the tree keeps one track glyph, whichever glyphs the options choose, when
// the frame is drawn again and the thumb moves on.
TEST_F(Frame, TheScrollColumnKeepsItsGlyphsWhenTheFrameIsRedrawn) {
  const WCHAR keptTrack = gScreenOptions.wScrollTrack, keptThumb = gScreenOptions.wScrollThumb;
  const struct {
    WCHAR track, thumb;
  } glyphs[] = {{u'\u2591', u'\u2593'}, {u'\u2502', u'\u2195'}};
  // The second pair's track is the same character as the frame's vertical line, so there the track
  // and a frame edge look alike. Redrawing the frame between the two thumb calls must leave a
  // column of one track glyph for both pairs.
  for (const auto& g : glyphs) {
    gScreenOptions.wScrollTrack = g.track;
    gScreenOptions.wScrollThumb = g.thumb;
    drawTreeWindow(80, 30);
    DrawTreeThumb(1, 1);
    DrawScreenFrame(0);
    DrawTreeThumb(1, 0);
    std::u16string column;
    for (WORD r = 2; r <= gyWinLast; ++r) column += row(r, 0, 1);
    std::u16string expected(column.size(), g.track);
    // The string starts at row 2, so index i stands for row i + 2. With 30 rows gyTreeEnd is 20,
    // and index 17 is row 19, the divider.
    expected[0] = g.thumb;
    expected[gyTreeEnd - 3] = u'\u251C';  // the divider's left end
    EXPECT_EQ(expected, column);
  }
  gScreenOptions.wScrollTrack = keptTrack;
  gScreenOptions.wScrollThumb = keptThumb;
}

TEST_F(Frame, ThePanelAndFrameKeepTheirShapeAtEveryWidth) {
  for (SHORT cols : {80, 132, 250}) {
    drawTreeWindow(cols, 30);
    // The panel with both edges is 22 columns wide and starts at column 58, 110 or 228. Columns 58
    // to 79 of the 80-column picture therefore serve for all three widths, and the tree part alone
    // takes up the extra columns.
    const WORD panel = WORD(cols - 22);
    for (WORD r = 1; r <= 26; ++r) {
      std::u16string expected = std::u16string(kTreeWindow80[r - 1]).substr(58);
      EXPECT_EQ(expected, row(r, panel)) << cols << " columns, row " << r;
    }
    EXPECT_EQ(u'┌', row(1)[0]);
    EXPECT_EQ(std::u16string(size_t(panel - 1), u'─'), row(1, 1, panel - 1));
    EXPECT_EQ(u'└', row(26)[0]);
    EXPECT_EQ(u"├──", row(19, 0, 3));
    EXPECT_EQ(u"┤n W─┤", row(19, WORD(panel - 5), 6)) << "the sort indicator 25 columns from the right";
    EXPECT_EQ(u"+└──Alpha", row(3, 1, 20));
  }
}

TEST_F(Frame, TheLogoAndTheDividerGap) {
  drawTreeWindow(80, 30);
  DrawLogo(0);
  EXPECT_TRUE(gfLogoShown);
  EXPECT_EQ(u"", row(3, 1, 4)) << "the logo covers the tree";
  // Integer division gives (57 - 40) / 2 = 8, so the version is read from column 24 of row 22.
  EXPECT_EQ(u"Version: 2.9.12", row(4 + 18, WORD((57 - 40) / 2 + 16), 15));
  // Painting the tree lines is what ends the logo: it clears the flag and writes the tree back
  // over the area.
  PaintTreeLines(0);
  EXPECT_FALSE(gfLogoShown);
  EXPECT_EQ(u"+└──Alpha", row(3, 1, 9));
  DrawTreeDivider(0);
  // consoleText is used here because row drops trailing blanks, and the blank beside the edge is
  // part of what is compared.
  EXPECT_EQ(u"│ ", consoleText(19, 0, 2)) << "a gap with vertical edges";
  EXPECT_EQ(u"│", row(19, 58, 1));
  DrawTreeDivider(1);
  EXPECT_EQ(u"├─", row(19, 0, 2));
}

// The boxed logo of the first logging holds the whole name inside its box, at the smallest
// screen too.
TEST_F(Frame, TheBoxedLogoHoldsTheWholeName) {
  drawTreeWindow(80, 25);
  DrawLogo(1);
  // top is 1 and left is 35 / 2 - 4 = 13. The box is 53 columns wide, from 13 to 65, and its sides
  // are read on rows 2 to 20.
  const WORD top = (25 - 23) / 2, left = (79 - 44) / 2 - 4;
  const std::u16string bottom = row(WORD(top + 12), left, 53);
  EXPECT_EQ(u"\u2551    ## #  ###  #   # ####  #   # ##### ##### ##### \u2551", bottom)
      << "the last art row: Q, U, A, D, R, E and both L";
  for (WORD r = WORD(top + 1); r < top + 20; ++r) {
    EXPECT_EQ(u'\u2551', row(r, left, 1)[0]) << "row " << r;
    EXPECT_EQ(u'\u2551', row(r, WORD(left + 52), 1)[0]) << "row " << r;
  }
}

TEST_F(Frame, ProductLinesNeedMoreThanThirtyRows) {
  drawTreeWindow(100, 40);
  EXPECT_EQ(u"Quadrl64 v2.9.12", row(34, WORD(99 - 18), 16)) << "ends at d - 3";
  EXPECT_EQ(u"Attributes    ......", row(22, WORD(99 - 20), 20));
  drawTreeWindow(100, 25);
  // At 30 rows, row 20 holds the Files line and row 21 the Bytes line. With 25 rows Files is
  // dropped and Bytes moves up into row 20.
  EXPECT_EQ(u"Bytes", row(20, WORD(99 - 20), 5)) << "only the bytes with 25 rows";
  EXPECT_EQ(u"", row(22, WORD(99 - 20), 10)) << "no attributes below 27 rows";
}

TEST_F(Frame, SplitScreenJointsAndTitles) {
  for (SHORT cols : {80, 132, 250}) {
    for (WORD stats : {0, 1, 2}) {
      openView(cols, 30);
      gUi.split = TRUE;
      gxSplit = WORD(cols / 2);
      gwTreeWidth = WORD(gxSplit - 25);
      gwSplitStats = stats;
      DrawScreenFrame(0);
      // The left half ends at split - 1 and the right half starts at split, so their corners stand
      // side by side, in columns 39 and 40 on an 80-column screen. Mode 0 has no panel, mode 1 has
      // one at the right edge, and mode 2 adds one whose right edge is split - 1. That is why the
      // left title is looked for at split - 1 - 20.
      const WORD split = gxSplit, last = gxLast;
      EXPECT_EQ(u"┐┌", row(1, WORD(split - 1), 2)) << cols << "/" << stats;
      EXPECT_EQ(u"┘└", row(26, WORD(split - 1), 2)) << cols << "/" << stats;
      EXPECT_EQ(u"│", row(10, WORD(split - 1), 1)) << "separator or the left panel's edge";
      EXPECT_EQ(u"<tree: *.*>", row(1, 1, 11));
      EXPECT_EQ(u"<tree: *.*>", row(1, WORD(split + 1), 11));
      EXPECT_EQ(u"│", row(10, last, 1)) << "right edge or the panel's";
      EXPECT_EQ(stats == 0 ? u"" : u"DISK Statistics", row(8, WORD(last - 20), 15)) << cols << "/" << stats;
      EXPECT_EQ(stats == 2 ? u"DISK Statistics" : u"", row(8, WORD(split - 1 - 20), 15)) << "the left-hand panel";
    }
  }
}

TEST_F(Frame, AWindowTitleIsRedrawnOnlyWhenItChanged) {
  openView(132, 30);
  gUi.split = TRUE;
  gxSplit = 66;
  gwTreeWidth = 41;
  gwSplitStats = 1;
  DrawScreenFrame(0);
  // The X is a marker the title routine does not know about. It survives as long as the routine
  // sees no change, and a line character replaces it once the title is written again.
  conPutTextW(1, 30, u"X", gAttrFrames);  // in the title's padding
  DrawWindowTitle(0);
  EXPECT_EQ(u"X", row(1, 30, 1)) << "unchanged: nothing written";
  gUi.fileDisplay = WORD(gUi.fileDisplay + 1);
  DrawWindowTitle(0);
  EXPECT_EQ(u"─", row(1, 30, 1)) << "the display mode changed";
  gUi.fileDisplay = WORD(gUi.fileDisplay - 1);
  // A specification longer than the title's room ends in U+25BA and stays in its half.
  std::char_traits<char16_t>::copy(gaszSpecLabel[0], u"*.averyveryverylongextension;*.another;*.andmore", std::char_traits<char16_t>::length(u"*.averyveryverylongextension;*.another;*.andmore") + 1);
  DrawWindowTitle(0);
  std::u16string title = row(1, 1, 64);
  EXPECT_NE(std::u16string::npos, title.find(u'►'));
  // The title text was read from column 1, so index 40 is column 41, the last one of the 41-column
  // tree window. A line character there shows that the shortened specification ended before it.
  EXPECT_EQ(u'─', title[size_t(41 - 1)]);
  EXPECT_EQ(u"┐", row(1, 65, 1)) << "the other half's joint is untouched";
  std::char_traits<char16_t>::copy(gaszSpecLabel[0], u"*.*", std::char_traits<char16_t>::length(u"*.*") + 1);
}

TEST_F(Frame, PathLineAndConsoleTitle) {
  openView(80, 30);
  gConsoleOptions.nTitleParts = 1;
  gConsoleOptions.acTitleParts[0] = 'P';
  gConsoleOptions.bTitleFlags = 0x01;
  // The path has 3 + 30 + 1 + 40 + 4 = 78 characters for a room of 57, so it has to be shortened,
  // and the root and the last part must survive.
  std::u16string longPath = u"T:\\" + std::u16string(30, u'a') + u"\\" + std::u16string(40, u'b') + u"\\end";
  DrawPathLine(longPath.c_str());
  std::u16string shown = row(0, 1, 57);
  EXPECT_NE(std::u16string::npos, shown.find(u"...")) << "fitted with dots in the middle";
  EXPECT_EQ(u"T:\\", shown.substr(0, 3));
  EXPECT_EQ(u"\\end", shown.substr(shown.size() - 4));
  WCHAR title[300] = {};
  GetConsoleTitleW(title, 300);
  EXPECT_EQ(u"T: end\\", std::u16string(title)) << "the short form";
  // The object form splits the path at its last backslash: row 0 shows what follows it, and the
  // console title shows the part up to and including it.
  gConsoleOptions.bTitleFlags = 0x10;  // the object form
  DrawPathLine(u"T:\\dir\\object");
  EXPECT_EQ(u"object", row(0, 1, 20));
  GetConsoleTitleW(title, 300);
  EXPECT_EQ(u"T:\\dir\\", std::u16string(title));
  DrawPathLine(u"nobackslash");
  EXPECT_EQ(u"object", row(0, 1, 20)) << "a path without a backslash leaves row 0";
  gConsoleOptions.bTitleFlags = 0x02;
  SUBDIRINFO* a = model_test::AddTestDir(root, u"a");
  model_test::SetTestFiles(a, {{u"file.txt", 3}});
  ShowEntryInTitle(&a->pFiles[0]);
  GetConsoleTitleW(title, 300);
  EXPECT_EQ(u"T: file.txt", std::u16string(title));
  // Without an entry the title falls back to the drive alone, so no old file name stays behind.
  ShowEntryInTitle(nullptr);
  GetConsoleTitleW(title, 300);
  EXPECT_EQ(u"T:", std::u16string(title));
  gConsoleOptions.bTitleFlags = 0;
  gConsoleOptions.nTitleParts = 0;
}

TEST_F(Frame, SplitStatisticsChoiceFollowsTheWidth) {
  const struct {
    SHORT cols;
    BOOL split;
    std::vector<KEYCODE> keys;
    int result;
    WORD mode;
  } cases[] = {
      {80, FALSE, {'C', 'B', 'N'}, 0, 0},   {110, FALSE, {'B', 'C'}, 0, 1},
      {132, FALSE, {'B'}, 0, 2},            {132, TRUE, {'B'}, KEY_REDRAW, 2},
      {132, TRUE, {'N'}, 0, 0},             {132, FALSE, {'S', KEY_ESC}, 0, 0},
  };
  // Keys that do not apply are skipped and the next one is read. At 80 columns C and B are both
  // refused and N decides; at 110 B is refused but C is taken; at 132 B is taken. S needs a split
  // screen, so without one it is passed over and Esc ends the prompt. KEY_REDRAW comes back when a
  // split screen gets a new mode; choosing the mode it already has returns 0.
  for (const auto& c : cases) {
    openView(c.cols, 30);
    gUi.split = c.split;
    gwSplitStats = 0;
    push(c.keys);
    EXPECT_EQ(c.result, ChooseSplitStatistics()) << c.cols;
    EXPECT_EQ(c.mode, gwSplitStats) << c.cols;
  }
  openView(132, 30);
  gUi.split = TRUE;
  gwSplitStats = 1;
  push({'S'});
  // A swap asks for a redraw although the mode stays the same, because the panes change sides.
  EXPECT_EQ(KEY_REDRAW, ChooseSplitStatistics());
  EXPECT_TRUE(gfPanesSwapped);
  EXPECT_EQ(1, gwPaneSide);
  EXPECT_EQ(1, gwSplitStats) << "swapping keeps the statistics mode";
  EXPECT_EQ(u"Split Mode: Statistics None Current Both (Current)", row(gyCmd1, 0, 50));
  EXPECT_EQ(u"Swap", row(gyCmd2, 12, 4));
  gfPanesSwapped = FALSE;
  gwPaneSide = 0;
}

class Panels : public ViewTest {};

TEST_F(Panels, FiguresOfTheVolume) {
  SUBDIRINFO* a = model_test::AddTestDir(root, u"a");
  // The sum 1,500,000,000,005 takes 17 characters, more than the 15 columns right of the label, so
  // it spreads into the label's five columns.
  model_test::SetTestFiles(a, {{u"x", 1500000000000ULL}, {u"y", 5}});
  DrawStatsPanels(0);
  UpdateDiskStatistics();
  EXPECT_EQ(2, gnStatFiles);
  EXPECT_EQ(u"2", row(10, WORD(gxLast - 1), 1));
  EXPECT_EQ(u"   1,500,000,000,005", row(11, WORD(gxLast - 20), 20)) << "a figure that takes the label's place";
  // A figure of twelve digits leaves four places: a blank stays between the label's place and it.
  model_test::SetTestFiles(a, {{u"x", 101073741879ULL}});
  UpdateDiskStatistics();
  EXPECT_EQ(u"     101,073,741,879", row(11, WORD(gxLast - 20), 20));
  model_test::SetTestFiles(a, {{u"y", 5}});
  UpdateDiskStatistics();
  EXPECT_EQ(u"Bytes              5", row(11, WORD(gxLast - 20), 20));
  // All bits set marks a free space that is not known, and the panel shows a word for it instead
  // of a huge number.
  pdi->qwFree = ~QWORD(0);
  UpdateDiskStatistics();
  EXPECT_EQ(u"            unknown", row(6, WORD(gxLast - 19), 19));
  // Split screen without panels: the figures are summed, nothing is drawn.
  conClearBox(0, 0, gyLast, gxLast, 0x07);
  gUi.split = TRUE;
  gwSplitStats = 0;
  gaUiPane[0].viewMode = VIEW_GLOBAL;
  UpdateDiskStatistics();
  EXPECT_EQ(1, gnStatFiles) << "the global view of one volume";
  EXPECT_EQ(u"", row(10));
}

// The filter's text on row 2 takes fifteen columns and no more: wide characters take two.
TEST_F(Panels, TheFilterTextStaysInsideThePanel) {
  const struct {
    const char16_t* label;
    std::u16string shown;
  } cases[] = {{u"*.txt", u"*.txt"},
               {u"\u65E5\u672C\u8A9E*.txt", u"\u65E5\u65E5\u672C\u672C\u8A9E\u8A9E*.txt"},
               {u"\u65E5\u672C\u8A9E\u65E5\u672C\u8A9E\u65E5\u672C*.txt",
                u"\u65E5\u65E5\u672C\u672C\u8A9E\u8A9E\u65E5\u65E5\u672C\u672C\u8A9E\u8A9E\u65E5\u65E5\u25BA"}};
  DrawStatsPanels(0);
  for (const auto& c : cases) {
    SCOPED_TRACE(wideToUtf8(c.label));
    wcscpy(gaszSpecLabel[0], c.label);
    UpdateDiskStatistics();
    // Console text repeats a wide character for each of its two cells. The last label needs 8 * 2
    // + 5 = 21 columns: seven wide characters take 14, and the cut mark fills the fifteenth.
    EXPECT_EQ(c.shown, row(2, WORD(gxLast - 15), 15));
    EXPECT_EQ(u"\u2502", row(2, gxLast, 1)) << "the panel's right edge stays";
  }
  wcscpy(gaszSpecLabel[0], u"*.*");
}

TEST_F(Panels, FiguresOfTheCurrentDirectory) {
  SUBDIRINFO* a = model_test::AddTestDir(root, u"a");
  model_test::SetTestFiles(a, {{u"x", 100}, {u"y", 5, 0, 0, {PF_TAGGED | PF_NOTDONE, 0}}});
  gView.psi = a;
  gaUiPane[0].viewMode = VIEW_DIRECTORY;
  gaPane[0].fInFileWindow = 1;
  DrawStatsPanels(0);
  // Both files count towards the totals, 100 + 5 = 105 bytes, and y alone is tagged.
  UpdateDirStatistics();
  const WORD d = gxLast;
  EXPECT_EQ(u"          2", row(10, WORD(d - 11), 11));
  EXPECT_EQ(u"Bytes", row(11, WORD(d - 20), 5));
  EXPECT_EQ(u"105", row(11, WORD(d - 3), 3));
  EXPECT_EQ(u"1", row(16, WORD(d - 1), 1)) << "the directory's own tagged files";
  EXPECT_EQ(u"DIRECTORY Statistics", row(8, WORD(d - 20), 20));
  EXPECT_EQ(u"Current File", row(18, WORD(d - 15), 12));
}

// Each panel's captions follow its own pane: with a panel per pane in split screen the other
// pane's mode decides its panel, and a directory-entries window's captions stand in the rows its
// cursor entry is written to.
TEST_F(Panels, CaptionsFollowThePanelsOwnPane) {
  const struct {
    const char* what;
    BOOL split;
    BOOL dirEntries[2];
    BYTE inWindow[2];
    WORD edge;  // 0: the left panel, 1: the right one
    const char16_t* files;  // row 10
    const char16_t* heading;  // row 18
    const char16_t* row20;
  } cases[] = {
      {"tree, files", FALSE, {FALSE, FALSE}, {0, 0}, 1, u"Files", u"Current Directory", u"Files"},
      {"tree, directory entries", FALSE, {TRUE, FALSE}, {0, 0}, 1, u"Dirs", u"Current Directory", u"Dirs"},
      {"file window", FALSE, {FALSE, FALSE}, {1, 0}, 1, u"Files", u"Current File", u"Bytes"},
      {"directory-entries window", FALSE, {TRUE, FALSE}, {1, 0}, 1, u"Dirs", u"Current Directory", u"Bytes"},
      {"split: the left pane lists files", TRUE, {FALSE, TRUE}, {0, 0}, 0, u"Files", u"Current Directory", u"Files"},
      {"split: the right pane lists directories", TRUE, {FALSE, TRUE}, {0, 0}, 1, u"Dirs", u"Current Directory",
       u"Dirs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    openView(132, 30);
    gUi.split = c.split;
    // Mode 2 gives each pane a panel of its own. Pane 0 stays active in all cases, so in the split
    // cases the right panel must take its captions from pane 1 although that pane is not the
    // active one.
    gwSplitStats = c.split ? 2 : 1;
    if (c.split) gxSplit = WORD(gnCols / 2);
    gUi.pane = 0;
    gwPaneSide = 0;
    for (WORD p : {0, 1}) {
      gafDirEntries[p] = c.dirEntries[p];
      gaPane[p].fInFileWindow = c.inWindow[p];
    }
    DrawStatsPanels(0);
    const WORD d = c.edge ? gxLast : WORD(gxSplit - 1);
    // The text read is cut to the length of the expected caption, so what follows a short one such
    // as Dirs does not matter.
    EXPECT_EQ(c.files, row(10, WORD(d - 20), 5).substr(0, std::u16string(c.files).size()));
    EXPECT_NE(std::u16string::npos, row(18, WORD(d - 20), 20).find(c.heading));
    EXPECT_EQ(c.row20, row(20, WORD(d - 20), 5).substr(0, std::u16string(c.row20).size()));
  }
  gUi.split = FALSE;
  gwSplitStats = 0;
  for (WORD p : {0, 1}) {
    gafDirEntries[p] = FALSE;
    gaPane[p].fInFileWindow = 0;
  }
}

TEST_F(Panels, CurrentDirectoryNameAndNotLoggedNotice) {
  // Ten wide characters, each taking two columns (and two cells of the console).
  const std::u16string wide = u"\u65E5\u672C\u8A9E\u306E\u30C7\u30A3\u30EC\u30AF\u30C8\u30EA";
  std::u16string wideCells;
  for (char16_t c : wide) wideCells += std::u16string(2, c);
  const struct {
    std::u16string name;
    std::u16string shown;
  } cases[] = {{u"exactlytwentychars20", u"exactlytwentychars20"},
               {u"twentyonecharacters21", u"twentyonecharacters►"},
               {wide, wideCells},  // twenty columns: shown whole
               {wide + u"\u540D", wideCells.substr(0, 18) + u" \u25BA"}};
  DrawStatsPanels(0);
  for (const auto& c : cases) {
    SCOPED_TRACE(wideToUtf8(c.name));
    gView.psi = model_test::AddTestDir(root, c.name.c_str());
    ShowCurrentDirName();
    // The name has 20 columns. Eleven wide characters need 22, and ten would leave no place for
    // the cut mark, so nine are kept: 18 columns, a blank and the mark. The 21 letters of the
    // second name keep 19 and the mark.
    EXPECT_EQ(c.shown, row(19, WORD(gxLast - 20), 20));
    EXPECT_EQ(u"\u2502", row(19, gxLast, 1)) << "the panel's right edge stays";
  }
  ShowCurrentDirectory();
  EXPECT_EQ(u"Directory contents not logged", row(gyTreeEnd, 2, 29));
  // The marker stands outside the notice's text, so it would be lost if the second call cleared
  // and wrote the row again.
  conPutTextW(gyTreeEnd, 40, u"X", gAttrFrames);
  ShowCurrentDirectory();
  EXPECT_EQ(u"X", row(gyTreeEnd, 40, 1)) << "drawn once; the second call changes nothing";
}

// In directory-entries mode the notice moves two columns right; nothing is left at column 2.
TEST_F(Panels, NotLoggedNoticeOfDirectoryEntries) {
  gView.psi = model_test::AddTestDir(root, u"Alpha");
  gafDirEntries[0] = TRUE;
  // These letters lie in columns 1 to 3, left of the moved notice, which starts in column 4. They
  // must be blanked, not just partly written over.
  conPutTextW(gyTreeEnd, 1, u"xyz", gAttrNormal);
  ShowCurrentDirectory();
  gafDirEntries[0] = FALSE;
  EXPECT_EQ(u"   Directory contents not logged", row(gyTreeEnd, 1, 32));
  EXPECT_NE(std::u16string::npos, row(gyFrameBottom).find(u"\u2524 / \u251C")) << "no entries to count yet";
}

TEST_F(Panels, ByteTotalsWhileLogging) {
  gwLogMethod = 2;
  pdi->nFiles = 1234;
  pdi->qwBytes = 5678;
  DrawByteTotals(pdi, 1);
  // This is the first column of the figure field, and the label starts five columns to its left.
  // The file count fills the 15 columns from here.
  WORD x = WORD(gwTreeWidth + 7);
  EXPECT_EQ(u"          1,234", row(10, x, 15));
  EXPECT_EQ(u"Bytes          5,678", row(11, WORD(x - 5), 20));
  pdi->qwBytes = 2000000000000ULL;
  DrawByteTotals(pdi, 1);
  EXPECT_EQ(u"  2,000,000,000,000", row(11, WORD(x - 4), 19)) << "over the label";
  // With this method the call must leave the two cleared rows alone, although the volume still has
  // totals to show.
  gwLogMethod = 0;
  conClearBox(10, 0, 11, gxLast, 0x07);
  DrawByteTotals(pdi, 1);
  EXPECT_EQ(u"", row(10)) << "only while a whole disk is logged";
}

}  // namespace
