/*
 * Draws the small file window, the strip of the tree screen that starts at row gyTreeEnd, and
 * checks the text, colours and globals it leaves behind. Each test opens a directory through
 * openSmall, adjusts the directory's fields or the global switches, then draws and reads rows back
 * from the screen. The adjustments come after openSmall and before the draw, which picks them up.
 */
#include "views/smallfilewin.h"

#include <gtest/gtest.h>

#include "core/filelist.h"
#include "core/layout.h"
#include "filewin_support.h"
#include "settings/options.h"
#include "ui/services.h"
#include "views/filelayout.h"
#include "views/filelist.h"
#include "views/panels.h"

namespace {

class SmallFileWindow : public FileWindowTest {
 protected:
  void openSmall(SHORT cols, WORD mode, const std::vector<model_test::FileSpec>& files) {
    openFiles(cols, 30, mode, false, files, true);
    FreeFileList();  // the tree window has no list of its own
  }
};

TEST_F(SmallFileWindow, GoldenScreens) {
  const struct {
    SHORT cols;
    WORD mode;
  } cases[] = {{80, 2}, {132, 3}, {96, 1}, {100, 0}};
  // The captured rows run from the one above the window down to the bottom frame line, so the
  // borders are compared too. Mode and width name the golden, as in small_mode2_80.
  for (const auto& c : cases) {
    openSmall(c.cols, c.mode, numbered(40));
    model_test::TagTestFile(&dir->pFiles[3]);
    DrawSmallFileWindow(1);
    expectGolden("small_mode" + std::to_string(c.mode) + "_" + std::to_string(c.cols),
                 screenText(WORD(gyTreeEnd - 1), gyFrameBottom, c.cols));
  }
}

TEST_F(SmallFileWindow, EmptyDirectories) {
  openSmall(100, 2, {});
  // The same empty directory gives a different message once its read status says refused; the
  // second case below leaves the status as opened.
  dir->bFilesRead = FILES_REFUSED;
  DrawSmallFileWindow(1);
  EXPECT_EQ(u"Access Denied!", row(gyTreeEnd, 2, 40));
  EXPECT_EQ(u"              0", row(20, WORD(gxLast - 15), 15));
  EXPECT_EQ(u"              0", row(21, WORD(gxLast - 15), 15)) << "no bytes either";

  openSmall(100, 2, {});
  DrawSmallFileWindow(1);
  EXPECT_EQ(u"No files", row(gyTreeEnd, 2, 40));

  // Three files are present, yet the message speaks of directories: with gafDirEntries set, the
  // window lists subdirectories, and this directory has none.
  openSmall(100, 2, numbered(3));
  gafDirEntries[0] = TRUE;
  DrawSmallFileWindow(1);
  EXPECT_EQ(u"\u2502 No directories", row(gyTreeEnd, 2, 40));
  gafDirEntries[0] = FALSE;
}

TEST_F(SmallFileWindow, FilesThatFailTheFilter) {
  auto files = numbered(3);
  openSmall(100, 2, files);
  // The files stay in the directory and lose only their match bit, which separates this message
  // from "No files".
  for (size_t i = 0; i < 3; ++i) dir->pFiles[i].abPaneFlags[0] &= BYTE(~PF_MATCH);
  DrawSmallFileWindow(1);
  EXPECT_EQ(u"No files match the filter", row(gyTreeEnd, 2, 30));
}

TEST_F(SmallFileWindow, KeptPositionCentresTheRememberedEntry) {
  openSmall(100, 1, numbered(200));  // one column
  gConfig.fKeepFilePosition = 1;
  const WORD rows = SmallFileRows();
  // The stored cursor counts from 1, so 101 means pFiles[100], named f00100. Centring puts it rows
  // / 2 below gyTreeEnd.
  dir->anFileCursor[0] = 101;  // the ordinal of entry 100
  dir->awFileColumn[0] = 0xFFFF;
  DrawSmallFileWindow(1);
  const WORD cursorRow = WORD(gyTreeEnd + rows / 2);
  EXPECT_EQ(u"f00100", row(cursorRow, 2, 6));
  EXPECT_EQ(cursorRow, gyCursor);
  EXPECT_EQ(gAttrBar, consoleAttr(cursorRow, 1)) << "the cursor mark";

  // Ordinal 199 is f00198; centring it would leave blank rows below f00199, the last of 200.
  dir->anFileCursor[0] = 199;  // near the end the window ends with the last entry
  DrawSmallFileWindow(1);
  EXPECT_EQ(u"f00199", row(WORD(gyTreeEnd + rows - 1), 2, 6));

  DrawSmallFileWindow(0);
  EXPECT_EQ(u"f00000", row(gyTreeEnd, 2, 6)) << "without the remembered entry the list starts at the top";
}

TEST_F(SmallFileWindow, DirectoryEntriesLeaveNoList) {
  openSmall(100, 2, numbered(1));
  SUBDIRINFO* a = model_test::AddTestDir(dir, u"alpha");
  SUBDIRINFO* b = model_test::AddTestDir(dir, u"beta");
  // Entries are filtered by the pane's match bit, so both directories need it to be listed.
  a->abPaneFlags[0] = b->abPaneFlags[0] = PF_MATCH;
  dir->fSubdirsLogged = 1;
  a->bFilesRead = FILES_READ;
  gafDirEntries[0] = TRUE;
  DrawSmallFileWindow(1);
  EXPECT_EQ(nullptr, gView.list);
  EXPECT_EQ(0, gView.count);
  EXPECT_NE(std::u16string::npos, row(gyTreeEnd, 1).find(u"alpha"));
  EXPECT_NE(std::u16string::npos, row(WORD(gyTreeEnd + 1), 1).find(u"beta"));
  EXPECT_EQ(gAttrNormal, gAttrWindow) << "the window colour is NORMAL again";
  gafDirEntries[0] = FALSE;
}

TEST_F(SmallFileWindow, ShowCurrentDirectoryDrawsIt) {
  openSmall(100, 2, numbered(5));
  ShowCurrentDirectory();
  EXPECT_EQ(u"f00000", row(gyTreeEnd, 2, 6));
  // The frame shows the cursor's ordinal and the file count, here 1 of 5.
  EXPECT_NE(std::u16string::npos, row(gyFrameBottom).find(u"\u25241/5\u251C"));
}

}  // namespace
