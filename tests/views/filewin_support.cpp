/*
 * Sets up a file window on the test console and reads text back from it. SetUp stores the screen
 * settings that openFiles overwrites with fixed values, and TearDown puts them back along with
 * neutral pane and layout globals. openFiles can be called several times in one test, each time
 * with a new screen size, display mode and set of files. The readers then take names from the
 * built list or cells from the console.
 */
#include "filewin_support.h"

#include "core/filelist.h"
#include "core/layout.h"
#include "common/golden_support.h"
#include "core/treelines.h"
#include "platform/wstr.h"
#include "settings/colors.h"
#include "settings/options.h"
#include "ui/services.h"
#include "views/filelayout.h"
#include "views/filelist.h"

void FileWindowTest::SetUp() {
  // The values are matched to the members of Saved by position, so both orders must change
  // together. Two swapped members of the same type would still compile and restore the wrong
  // setting.
  saved_ = {gScreenOptions.wScrollTrack, gScreenOptions.wScrollThumb, gScreenOptions.wScrollFirst, gScreenOptions.wScrollLast, gwDateFormat, gf12HourClock, gdwKiloDivisor,
            gchGroupMark, gchThousands, gAttrTagN, gAttrTagG, gAttrDmNormal};
  ViewTest::SetUp();
}

void FileWindowTest::TearDown() {
  gUi.fileDisplay = 0;
  gnFirstShown = 0;
  gbExtWidth = gbExtWidthShown = 3;
  gbSplitStatsChoice = 0;
  gwNameExtra = 0;
  gaUiPane[0].autoview = gaUiPane[1].autoview = 0;
  gfTaggedOperation = 0;
  gawThumbRow[0] = gawThumbRow[1] = 0;
  gafFileWindowOpen[0] = gafFileWindowOpen[1] = 0;
  gabPaneLayout[0] = gabPaneLayout[1] = 0;
  gScreenState = SCREEN_TREE;
  gScreenOptions.wScrollTrack = saved_.track;
  gScreenOptions.wScrollThumb = saved_.thumb;
  gScreenOptions.wScrollFirst = saved_.first;
  gScreenOptions.wScrollLast = saved_.last;
  gwDateFormat = saved_.dateFormat;
  gf12HourClock = saved_.clock12;
  gdwKiloDivisor = saved_.kilo;
  gchGroupMark = saved_.group;
  gchThousands = saved_.thousands;
  gAttrTagN = saved_.tagN;
  gAttrTagG = saved_.tagG;
  gAttrDmNormal = saved_.dmNormal;
  ViewTest::TearDown();
}

void FileWindowTest::openFiles(SHORT cols, SHORT rows, WORD mode, bool split,
                               const std::vector<model_test::FileSpec>& files, bool treeVisible) {
  openView(cols, rows);
  gawThumbRow[0] = gawThumbRow[1] = 0;
  gwDateFormat = 1;
  gf12HourClock = 0;
  gdwKiloDivisor = 1024;
  gchGroupMark = ',';
  gchThousands = ',';
  gScreenOptions.wScrollTrack = u'\u2591';
  gScreenOptions.wScrollThumb = gScreenOptions.wScrollFirst = gScreenOptions.wScrollLast = u'\u2593';
  gAttrTagN = gAttrTagG = 0x1C;
  gAttrDmNormal = 0x1A;
  gConfig.fColumnLines = 1;
  gUi.fileDisplay = mode;
  gUi.split = split;
  gbSplitStatsChoice = 0;
  gnFirstShown = 0;
  dir = model_test::AddTestDir(root, u"Files");
  model_test::SetTestFiles(dir, files);
  gView.psi = dir;
  // Tree and file window are opposites here: the three settings that follow and the screen state
  // must agree on which of them is active.
  gaPane[0].fTreeVisible = treeVisible;
  gaPane[0].fInFileWindow = !treeVisible;
  gafFileWindowOpen[0] = !treeVisible;
  gabPaneLayout[0] = treeVisible;
  gScreenState = treeVisible ? SCREEN_TREE : SCREEN_FILES;
  BuildDirFileList(FALSE);
  // The list is built before the layout. The argument -1 leaves the extra name width as it is,
  // where 1 and 0 halve and double it for a change of split.
  LayoutFileWindow(-1);
}

std::vector<model_test::FileSpec> FileWindowTest::numbered(int n) {
  std::vector<model_test::FileSpec> files;
  // Five digits with leading zeros make name order equal number order, and the size equals the
  // number: f00003.dat has 3 bytes.
  for (int i = 0; i < n; ++i) files.push_back({qformat(u"f%05d.dat", i), QWORD(i)});
  return files;
}

std::u16string FileWindowTest::listName(LONG i) {
  EntryNameBuf scratch;
  return std::u16string(EntryNameView(gView.list->apEntries[i], scratch));
}

std::u16string FileWindowTest::barText() {
  for (WORD r = 0; r < gnRows; ++r)
    for (WORD c = 0; c < gnCols; ++c)
      if (consoleAttr(r, c) == gAttrBar) {
        // The first bar cell in reading order is the slot's tag cell, so the text starts one
        // column further and is one shorter than the column.
        std::u16string s = row(r, WORD(c + 1), gaPane[gUi.pane].nColumnWidth - 1);
        return s;
      }
  return u"";
}

std::u16string FileWindowTest::screenText(WORD first, WORD last, int width) {
  std::u16string out;
  for (WORD r = first; r <= last; ++r) {
    std::u16string line = consoleText(r, 0, width);
    // A wide character fills two cells: keep it once.
    std::u16string shown;
    for (size_t i = 0; i < line.size(); ++i) {
      shown += line[i];
      // The width test keeps real double letters such as ll. Two equal wide characters in a row
      // fill four cells and come out as two.
      if (i + 1 < line.size() && line[i + 1] == line[i] && conCellWidth(line[i]) == 2) ++i;
    }
    while (!shown.empty() && shown.back() == u' ') shown.pop_back();
    out += shown + u"\n";
  }
  return out;
}

void FileWindowTest::expectGolden(const std::string& name, const std::u16string& text) {
  expectGoldenText("views", name, text);
}
