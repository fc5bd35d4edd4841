/*
 * Builds a small tree, paints it on a console screen and compares the cells and colours with the
 * expected picture. showtree() lays the nodes out as numbered lines, and the tests run it again
 * after changing nodes, width or size mode; the painter and lineText() then work from those lines.
 * In these tests line n stands on screen row n + 2, and the unsplit tree window starts in column
 * 1. Later tests cover the size column and its prompt, the right pane, the browse dialog, the bar
 * and the logo.
 */
#include "views/filelayout.h"
#include "views/treepaint.h"

#include <gtest/gtest.h>

#include "core/colorrules.h"
#include "core/layout.h"
#include "views/frame.h"
#include "views/panels.h"
#include "views_support.h"

namespace {

using model_test::AddTestDir;
using model_test::AddTestTree;
using model_test::SetTestFiles;

// T:\ with Alpha (files read) > x > deep, beta > Y1, y2, and gamma.
class TreePicture : public ViewTest {
 protected:
  void SetUp() override {
    openView(100, 30, 14, 40);
    // The lines from the top are: 0 root, 1 Alpha, 2 x, 3 deep, 4 beta, 5 Y1, 6 y2, 7 gamma.
    AddTestTree(root, {{u"Alpha", &alpha, {{u"x", &x, {{u"deep", &deep}}}}},
                       {u"beta", &beta, {{u"Y1", &y1}, {u"y2", &y2}}},
                       {u"gamma", &gamma}});
    SetTestFiles(alpha, {{u"a.txt", 1}, {u"b.txt", 2047}});
    model_test::TagTestFile(&alpha->pFiles[1]);
  }
  // Picture line `line`'s text as the formatter makes it, trailing blanks dropped.
  static std::u16string lineText(LONG line) {
    std::u16string text(size_t(gwTreeWidth) + 1, u' ');
    FormatTreeLine(gUi.pane, line, text.data());
    text.resize(gwTreeWidth);
    while (!text.empty() && text.back() == u' ') text.pop_back();
    return text;
  }
  SUBDIRINFO *alpha, *x, *deep, *beta, *y1, *y2, *gamma;
};

TEST_F(TreePicture, PaintsMarksAndConnectorsFromTheNodes) {
  gamma->fBranchReleased = 1;
  showtree();
  EXPECT_EQ(7, pdi->nDirs);
  // Of the eleven rows eight hold lines; the loop below also checks that the row after gamma is
  // blank.
  EXPECT_EQ(11, PaintTreeLines(0));
  const char16_t* expected[] = {
      u"+T:\\",          u" ├──Alpha",     u"+│  └──x", u"+│     └──deep", u"+├──beta",
      u"+│  ├──Y1",      u"+│  └──y2",      u"÷└──gamma", u"",
  };
  for (WORD r = 0; r < std::size(expected); ++r) EXPECT_EQ(expected[r], row(WORD(r + 2), 1, 40)) << "row " << r + 2;
  EXPECT_EQ(u"├──Alpha", lineText(1).substr(1)) << "painting and the formatter agree";
}

TEST_F(TreePicture, MarksFollowTheLoggingState) {
  // /GK trades the two marks; a directory with its files but not its subdirectories read.
  gwNotLoggedMark = u'\u00B7';
  gwFilesOnlyMark = u'+';
  // An empty set still counts as files read, so gamma gets the files-only mark. x has neither its
  // files nor its subdirectories read and shows ':' instead.
  SetTestFiles(gamma, {});
  gamma->fSubdirsLogged = 0;
  x->fSubdirsLogged = 0;
  deep->fShown = 0;
  showtree();
  EXPECT_EQ(u"+└──gamma", lineText(6));
  EXPECT_EQ(u":│  └──x", lineText(2)) << "unread, children hidden";
  EXPECT_EQ(u"·├──beta", lineText(3));
  gwNotLoggedMark = u'+';
  gwFilesOnlyMark = u'\u00B7';
}

TEST_F(TreePicture, ARootWithoutLoggedSubdirectoriesShowsOnlyItself) {
  root->fSubdirsLogged = 0;
  showtree();
  EXPECT_EQ(0, pdi->nDirs);
  EXPECT_EQ(root, TreeLineNode(0));
  EXPECT_EQ(nullptr, TreeLineNode(1));
}

TEST_F(TreePicture, DeepNodesShowDotsInsteadOfConnectors) {
  // Alpha on level 1 is within the limit and keeps its connector; x and deep lie beyond it and
  // share the column where level 1 begins.
  gwTreeWidth = 16;  // level limit 16 / 3 - 4 = 1
  showtree();
  EXPECT_EQ(u" ├──Alpha", lineText(1));
  EXPECT_EQ(u"+...x", lineText(2));
  EXPECT_EQ(u"+...deep", lineText(3));
  // The limit never passes 511 levels, nor 1024 / indent - 1: a chain of 600 keeps its columns.
  gwTreeWidth = 1024;
  SUBDIRINFO* n = gamma;
  for (int i = 0; i < 600; ++i) n = AddTestDir(n, u"d");
  showtree();
  LONG last = pdi->nDirs;
  EXPECT_EQ(n, TreeLineNode(last));
  std::u16string text = lineText(last);
  int limit = TreeLevelLimit(1024);
  EXPECT_EQ(337, limit);
  // The limit is 1024 / 3 - 4 = 337, below both caps. The dots begin where level 337 would, at 1 +
  // 336 * 3 = 1009, so the name still fits in the 1024 cells.
  EXPECT_EQ(u"...d", text.substr(1 + size_t(limit - 1) * 3));
}

TEST_F(TreePicture, LongNamesEndInAMarkAndWideNamesKeepTheFrame) {
  gwTreeWidth = 20;
  gamma->pszName = nullptr;  // a node without a name is not shown
  SUBDIRINFO* wide = AddTestDir(root, u"日本語のとても長いフォルダ名");
  SUBDIRINFO* longName = AddTestDir(root, u"abcdefghijklmnopqrstuvwxyz");
  showtree();
  EXPECT_EQ(u"+└──abcdefghijklmno►", lineText(pdi->nDirs));
  EXPECT_EQ(longName, TreeLineNode(pdi->nDirs));
  EXPECT_EQ(wide, TreeLineNode(pdi->nDirs - 1));
  // A guard put in the cell right of the tree before painting: a name running past column 20 would
  // overwrite it.
  conPutTextW(2 + WORD(pdi->nDirs - 1), 21, u"│", gAttrFrames);
  PaintTreeLines(0);
  WORD r = WORD(2 + pdi->nDirs - 1);
  EXPECT_EQ(u"│", consoleText(r, 21, 1)) << "the painted run stays within its 20 cells";
  CHAR_INFO cells[20];
  // cells[0] is screen column 1, so the name begins at cells[4]. Seven characters of two cells
  // each take 14 of the 15 cells before the end mark; an eighth would be cut in half.
  ASSERT_TRUE(conReadRect({1, SHORT(r)}, {20, SHORT(r)}, cells));
  EXPECT_EQ(u'日', cells[4].Char.UnicodeChar);
  EXPECT_TRUE(cells[4].Attributes & COMMON_LVB_LEADING_BYTE);
  EXPECT_TRUE(cells[5].Attributes & COMMON_LVB_TRAILING_BYTE);
  EXPECT_EQ(u'►', cells[19].Char.UnicodeChar) << "a wide character that no longer fits";
}

TEST_F(TreePicture, NamesTakeTheirDirectoryAttributeColour) {
  beta->wAttrib |= FILE_ATTRIBUTE_HIDDEN;
  gaDirAttrColors[DATTRC_H].bAttr = 0x1C;
  showtree();
  PaintTreeLines(0);
  EXPECT_EQ(gAttrDirectory, consoleAttr(6, 3)) << "connector";
  EXPECT_EQ(0x1C, consoleAttr(6, 5)) << "name";
  EXPECT_EQ(gAttrDirectory, consoleAttr(3, 5)) << "a plain directory";
  gwFileColours = 1;
  PaintTreeLines(0);
  EXPECT_EQ(gAttrDirectory, consoleAttr(6, 5)) << "only in file-colour mode 0";
  gwFileColours = 0;
  gaDirAttrColors[DATTRC_H].bAttr = 0;
}

TEST_F(TreePicture, SizeColumnModes) {
  // Alpha: 1 + 2047 bytes, b.txt tagged; its branch holds x and deep, whose files are not read.
  const struct {
    // Odd modes cover the directory's own files, even ones its whole branch: 1 and 2 show bytes, 3
    // and 4 tagged bytes, 5 and 6 files, 7 and 8 tagged files. Alpha's 2048 bytes give 2k, and the
    // 2047 tagged ones also round up to 2. The brace marks a branch not fully read, and '?' a
    // directory whose files are unread.
    BYTE mode;
    const char16_t* alpha;
    const char16_t* gamma;
  } cases[] = {
      {1, u"(          2k", u"           ?"}, {2, u"{          2k", u"           ?"},
      {3, u"(          2t", u"           ?"}, {4, u"{          2t", u"           ?"},
      {5, u"(          2#", u"           ?"}, {6, u"{          2#", u"           ?"},
      {7, u"(          1♦", u"           ?"}, {8, u"{          1♦", u"           ?"},
  };
  for (const auto& c : cases) {
    gHistToggles.bTreeSizeColumn = c.mode;
    showtree();
    EXPECT_EQ(c.alpha, lineText(1).substr(27)) << "mode " << int(c.mode);
    EXPECT_EQ(c.gamma, lineText(7).substr(28)) << "mode " << int(c.mode);
    // With a buffer the result is 0; the byte figure comes back when the text pointer is null, as
    // at the end of this test.
    EXPECT_EQ(QWORD(0), FormatTreeSizeColumn(alpha, std::u16string(41, u' ').data(), 41));
  }
  gHistToggles.bTreeSizeColumn = 2;
  // Reading both directories below Alpha completes its branch: 2048 + 5000 = 7048 bytes, rounded
  // up to 7k, and the bracket turns square.
  SetTestFiles(x, {});
  SetTestFiles(deep, {{u"big", 5000}});
  showtree();
  EXPECT_EQ(u"[          7k", lineText(1).substr(27)) << "complete once every directory is read";
  EXPECT_EQ(u"+T:\\                       {          7k", lineText(0)) << "beta and gamma are not read";
  deep->fBranchReleased = 1;
  showtree();
  EXPECT_EQ(u"{          7k", lineText(1).substr(27)) << "a released branch is incomplete";
  EXPECT_EQ(QWORD(7048), FormatTreeSizeColumn(alpha, nullptr, 0)) << "the figure without text";
}

TEST_F(TreePicture, RootSizeColumnNeedsARead) {
  model_test::ResetModel();
  pdi = model_test::AddTestVolume('T');
  AddTestDir(pdi->psiRoot, u"a");
  gHistToggles.bTreeSizeColumn = 1;
  showtree();
  EXPECT_EQ(u"+T:\\", lineText(0)) << "no directory read yet";
  SetTestFiles(pdi->psiRoot, {{u"f", 10}});
  showtree();
  EXPECT_EQ(u"(          1k", lineText(0).substr(27));
}

TEST_F(TreePicture, ByteFiguresRoundUp) {
  gHistToggles.bTreeSizeColumn = 1;
  SetTestFiles(gamma, {{u"one", 1}});
  // Y1 has a file of 0 bytes, so its figure is known and stays 0k; rounding up does not turn it
  // into 1k.
  SetTestFiles(y1, {{u"empty", 0}});
  showtree();
  EXPECT_EQ(u"(          1k", lineText(7).substr(27));
  EXPECT_EQ(u"(          0k", lineText(5).substr(27)) << "0 bytes in a directory with files";
}

// S, C and N end the prompt with result 13, while T, A, B and D change the choice and wait for
// more. From mode 0, the keys B, A and C mean branch, all files and count, which is mode 6. Esc
// returns 27 and goes back to the starting mode.
TEST_F(TreePicture, ChoosingTheSizeColumn) {
  const struct {
    BYTE start;
    std::vector<KEYCODE> keys;
    int result;
    BYTE mode;
  } cases[] = {
      {1, {'T', 27}, 27, 1}, {1, {'T', 'S'}, 13, 3}, {0, {'B', 'A', 'C'}, 13, 6},
      {6, {'N'}, 13, 0},     {2, {'D', 13}, 13, 1},  {4, {'A', 'D', 'c'}, 13, 5},
  };
  for (const auto& c : cases) {
    gHistToggles.bTreeSizeColumn = c.start;
    showtree();
    push(c.keys);
    EXPECT_EQ(c.result, ChooseTreeSizeColumn(0, 1, 1));
    EXPECT_EQ(c.mode, gHistToggles.bTreeSizeColumn) << int(c.start);
    EXPECT_EQ(c.mode, gaTreeLines[0].bSizeMode) << "the picture follows the choice";
  }
  gHistToggles.bTreeSizeColumn = 1;
  push({'T', 27});
  ChooseTreeSizeColumn(0, 1, 1);
  // Had the picture stayed on tagged bytes after T, this would read 2t.
  EXPECT_EQ(u"(          2k", row(3, 28, 13)) << "the mode at entry is painted again";
}

// In the tree window the dialog leaves one bar, on the current line: no cursor mark stays on the
// first tree row when the bar stands lower.
TEST_F(TreePicture, TheSizeColumnDialogLeavesNoMarkOffTheBar) {
  for (KEYCODE key : {KEYCODE('S'), KEYCODE('N')}) {
    gHistToggles.bTreeSizeColumn = 0;
    // Differs from the bar row 2 given to the dialog, so a dialog that took the bar from this
    // field would mark screen row 2 instead of row 4.
    gaPane[0].wLiveTreeBar = 0;  // as no file window has set it
    showtree();
    PaintTreeLines(0);
    push({key});
    ChooseTreeSizeColumn(0, 2, 3);
    EXPECT_NE(u'\u2192', row(2, 1, 1)[0]) << char(key);
    EXPECT_NE(gAttrBar, consoleAttr(2, 1)) << char(key);
    EXPECT_EQ(gAttrBar, consoleAttr(4, 3)) << "the bar on its own row";
  }
  gHistToggles.bTreeSizeColumn = 0;
}

TEST_F(TreePicture, TheSizeColumnDialogShowsItsChoices) {
  gHistToggles.bTreeSizeColumn = 4;
  push({'D', 27});
  ChooseTreeSizeColumn(0, 1, 1);
  EXPECT_EQ(u"TREE STATS:  show Size, Count or None (size )", row(gyCmd1, 0, 45));
  EXPECT_EQ(u"tagged", row(gyCmd2, 34, 6));
  EXPECT_EQ(u"dir", row(gyCmd2, 64, 6)) << "the last choice shown before Esc";
  EXPECT_EQ(4, gHistToggles.bTreeSizeColumn);
}

TEST_F(TreePicture, TheRightPaneAndTheBrowseDialogPaintTheirOwnColumns) {
  gUi.split = TRUE;
  gxSplit = 50;
  gwPaneSide = 1;
  gwSplitStats = 1;
  gwTreeWidth = 30;
  showtree();
  // A marker in the left pane's columns: the right pane's tree spans columns 51 to 80 and must
  // leave it alone.
  conPutTextW(3, 1, u"left", gAttrFrames);
  PaintTreeLines(0);
  EXPECT_EQ(u"left", row(3, 1, 4)) << "the other pane is untouched";
  EXPECT_EQ(u" ├──Alpha", row(3, 51, 30));
  EXPECT_EQ(gAttrDirectory, consoleAttr(3, 81)) << "the blank after the tree in statistics mode 1";
  gUi.split = FALSE;
  gwPaneSide = 0;
  gfBrowseTree = TRUE;
  // Turned on to show that the browse tree ignores it; its lines start in column 2 and take their
  // colour from gabTextAttr[3].
  gHistToggles.bTreeSizeColumn = 1;
  showtree();
  gabTextAttr[3] = 0x2F;
  PaintBrowseTreeLines(1);
  EXPECT_EQ(u" ├──Alpha", row(3, 2, 28)) << "no size column while browsing";
  EXPECT_EQ(0x2F, consoleAttr(3, 2));
  gfBrowseTree = FALSE;
  gabTextAttr[3] = 0x07;
}

TEST_F(TreePicture, FewTreeRowsPaintNothing) {
  showtree();
  // The painted rows come to gyTreeEnd - 3, so 5 gives two and 3 gives none. The repaint flag is
  // read after both calls.
  gyTreeEnd = 5;
  gfTreeRepaint = 1;
  EXPECT_EQ(2, PaintTreeLines(0));
  gyTreeEnd = 3;
  EXPECT_EQ(0, PaintTreeLines(0));
  EXPECT_EQ(0, gfTreeRepaint);
}

TEST_F(TreePicture, TheBarCoversTheName) {
  showtree();
  PaintTreeLines(0);
  HighlightTreeLine(1, 4, gAttrBar, alpha);
  EXPECT_EQ(gAttrBar, consoleAttr(3, 4));
  EXPECT_EQ(gAttrBar, consoleAttr(3, 4 + alpha->wNameWidth));
  HighlightTreeLine(1, 4, gAttrDirectory, alpha);
  EXPECT_EQ(gAttrDirectory, consoleAttr(3, 5));
  // Takes a screen row, where HighlightTreeLine() takes a row within the tree: 3 here and 1 above
  // are the same line.
  MarkTreeCursorRow(3);
  EXPECT_EQ(gAttrBar, consoleAttr(3, 1));
}

}  // namespace

// The boxed logo shown while a disk is logged reaches over the frame lines of a 25-row screen and
// over the divider; painting the tree afterwards leaves none of its double lines behind.
class TreeLogo : public ViewTest {};

TEST_F(TreeLogo, PaintingAfterTheLogoRestoresTheLinesItCovered) {
  for (SHORT rows : {25, 30, 40}) {
    SCOPED_TRACE(rows);
    // SetUp() has opened a view already, so it is closed before another height is opened; the last
    // one is left to the framework's own TearDown() call.
    TearDown();
    openView(80, rows);
    DrawScreenFrame(0);
    // The order matters: the frame first, the logo over it, and the tree last to repair what the
    // logo covered.
    DrawLogo(1);
    showtree();
    PaintTreeLines(0);
    EXPECT_FALSE(gfLogoShown);
    for (WORD r : {WORD(1), WORD(gyTreeEnd - 1), gyFrameBottom}) {
      std::u16string line = row(r, 0, gxLast - 21);
      EXPECT_EQ(std::u16string::npos, line.find_first_of(u"\u2550\u2551\u2554\u2557\u255A\u255D")) << "row " << r;
    }
    EXPECT_EQ(u"\u2524", row(WORD(gyTreeEnd - 1), WORD(gxLast - 21), 1)) << "the divider meets the panel";
    DrawStatsPanels(0);
    EXPECT_EQ(u"\u2524", row(WORD(gyTreeEnd - 1), WORD(gxLast - 21), 1)) << "the panel keeps the joint";
  }
}
