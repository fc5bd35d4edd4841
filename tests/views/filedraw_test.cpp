/*
 * Checks the text and colours the file window draws, from single formatted lines up to whole
 * screens compared with golden files. openFiles sets up a list and its layout; ChooseSizePicture
 * then gives the name width, size picture and limit that the line formatters take. Screen tests
 * draw through FileCursorKey with Enter, which leaves the cursor where it is, or call DrawFileList
 * directly. Mode, pane and clock settings are globals that the layout depends on, so a test that
 * changes one after openFiles runs LayoutFileWindow again.
 */
#include "views/filedraw.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/filelist.h"
#include "core/layout.h"
#include "core/treelines.h"
#include "filewin_support.h"
#include "platform/wstr.h"
#include "settings/colors.h"
#include "settings/options.h"
#include "ui/services.h"
#include "views/filecursor.h"
#include "views/filelayout.h"
#include "views/filelist.h"

namespace {

using model_test::FileSpec;

class FileDraw : public FileWindowTest {
 protected:
  // The line of file i of the current directory as the window formats it (the tag cell left out).
  std::u16string line(size_t i) {
    // Chosen anew for each line, so that a changed mode or kilobyte divisor shows in the next
    // call. The buffer is zero after its first cell, which stands for the tag cell and is skipped
    // in the result.
    const SizePicture pic = ChooseSizePicture(false);
    WCHAR out[kFileLineChars] = {u' '};
    FormatFileLine(out, WORD(pic.nameWidth), &dir->pFiles[i], pic.picture, pic.limit);
    return std::u16string(out + 1);
  }
};

// The files of the golden screens: long names, 8.3 names, wide characters, a name with a byte
// that is not UTF-8, sizes past the picture, attributes and dates.
std::vector<FileSpec> goldenFiles() {
  // Tests address these files by position: archive.tar.gz is 2 and the file of 10,000,000,000
  // bytes is 8. Inserting one in front shifts those checks, and any change to the set alters the
  // golden screens.
  const PACKEDDATE d = PackDate(2026, 12, 14);
  std::vector<FileSpec> files = {
      {u"README", 1234, d, FILE_ATTRIBUTE_READONLY},
      {u"A.TXT", 0, d, FILE_ATTRIBUTE_ARCHIVE},
      {u"archive.tar.gz", 123456789, d, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN},
      {u"report.docxxx", 99999999, d},
      {u".profile", 42, d, FILE_ATTRIBUTE_HIDDEN},
      {u"\u65E5\u672C\u8A9E.txt", 7, d},
      {u"\u65E5\u672C\u8A9E\u65E5\u672C\u8A9E\u65E5\u672C\u8A9E.txt", 8, d},
      {u"caf\xDCE9.txt", 9, d},
      {u"a very long name that runs past every column of the window at any width it may have here "
       u"and then keeps going on for a while longer still.document",
       10000000000ULL, d},
      {u"tagged.one", 5, d, 0, {PF_TAGGED, 0}},
  };
  for (int i = 0; i < 14; ++i) files.push_back({qformat(u"plain%02d.c", i), QWORD(i * 1000), d});
  return files;
}

// The 12 cells are eight for the base, one for the dot and three for the extension. A is padded to
// eight cells before .TXT, while archive.tar keeps seven letters and the mark. Wide characters
// take two cells: three of them use six, and the fourth would need the cell of the mark, so one
// blank is left before it.
TEST_F(FileDraw, NameLayoutInTheNameField) {
  openFiles(80, 30, 2, false, goldenFiles());  // name width 12, extension 3
  ASSERT_EQ(12, gaPane[0].nNameWidth);
  const struct {
    size_t file;
    const char16_t* name;
  } cases[] = {
      {0, u"README      "},
      {1, u"A       .TXT"},
      {2, u"archive\u25BA.gz "},  // split at the last dot, the base cut
      {3, u"report  .do\u25BA"},  // a six-letter extension cut
      {4, u".profile    "},       // a leading dot does not split
      {5, u"\u65E5\u672C\u8A9E  .txt"},
      {6, u"\u65E5\u672C\u8A9E \u25BA.txt"},  // a wide character that does not fit leaves a blank
      {7, u"caf\uFFFD    .txt"},              // an invalid byte shows its replacement
  };
  // Compares only as many characters as the expected name has, since size and attributes follow
  // it.
  for (const auto& c : cases) EXPECT_EQ(c.name, line(c.file).substr(0, std::u16string(c.name).size())) << c.file;

  gUi.fileDisplay = 0;
  // The name width belongs to the mode, so it is read only after the new layout. Names of W + 4
  // and exactly W characters then test both sides of the cut.
  LayoutFileWindow(-1);
  const int W = gaPane[0].nNameWidth;
  std::u16string longName(size_t(W + 4), u'x'), exact(size_t(W), u'y');
  model_test::SetTestFiles(dir, {{longName}, {exact}});
  EXPECT_EQ(std::u16string(size_t(W - 1), u'x') + u"\u25BA", line(0)) << "mode 0 cuts with the mark";
  EXPECT_EQ(exact, line(1)) << "a name of exactly the width is shown whole";
}

TEST_F(FileDraw, SizeAndDetailFields) {
  openFiles(80, 30, 2, false, goldenFiles());
  // 123,456,789 bytes past the picture "####,###": kilobytes with K, a blank before the letters.
  EXPECT_EQ(u"archive\u25BA.gz  120,563K .a.h", line(2));
  EXPECT_EQ(u"report  .do\u25BA 99999999 ....", line(3)) << "the limit itself fills every digit place";
  // Skips the 12 cells of the name and one blank. Size and the gap before the attributes make nine
  // places: 120,563K takes eight and leaves the blank, while 10,000,000,000 / 1024 = 9,765,625
  // needs all nine with its K and drops one comma.
  EXPECT_EQ(u"9765,625K....", line(8).substr(13, 13)) << "kilobytes that fill the picture keep their places";
  // The divisor decides what a kilobyte is: 123,456,789 gives 120,563 with 1024 and 123,457 with
  // 1000. The second is 123,456.789 rounded up, so the result is not simply cut off.
  gdwKiloDivisor = 1000;
  EXPECT_EQ(u"archive\u25BA.gz  123,457K .a.h", line(2));

  openFiles(80, 30, 1, false, goldenFiles());  // W 57: "###,###,###", name 21, time shown
  EXPECT_EQ(u"README" + std::u16string(22, u' ') + u"1,234 r... 12-14-26  0:00:00", line(0));
  // The am mark needs three cells more than the 24-hour time, and the name field gives them up: 22
  // blanks become 19 and the line keeps its 56 cells. Midnight changes from 0:00:00 to 12:00:00
  // am.
  gf12HourClock = 1;
  LayoutFileWindow(-1);
  EXPECT_EQ(u"README" + std::u16string(19, u' ') + u"1,234 r... 12-14-26 12:00:00 am", line(0));
}

TEST_F(FileDraw, DirectoryEntryLines) {
  openFiles(100, 30, 2, false, numbered(1));
  SUBDIRINFO* sub = model_test::AddTestDir(dir, u"subdirectory");
  model_test::SetTestFiles(sub, {{u"x", 2048}});
  sub->fSubdirsLogged = 1;
  const SizePicture pic = ChooseSizePicture(false);
  WCHAR out[kFileLineChars] = {u' '};
  // A directory's name gets four cells fewer than a file's. The size comes from the files below
  // it, here the one of 2,048 bytes.
  FormatDirEntryLine(out, WORD(pic.nameWidth - 4), sub, pic.picture, pic.limit);
  EXPECT_EQ(u"subdirectory" + std::u16string(12, u' ') + u"2,048 ....", std::u16string(out + 1));
  WCHAR root[kFileLineChars] = {u' '};
  FormatDirEntryLine(root, WORD(pic.nameWidth - 4), this->root, pic.picture, pic.limit);
  EXPECT_EQ(u'\\', root[1]);
  // The mark depends on the three flags together: a released branch shows a minus while its files
  // are read and U+00F7 when they are not. Without a release, read and logged gives a blank, read
  // alone the files-only mark, and neither the not-logged mark.
  const struct {
    BYTE read, logged, released;
    WCHAR mark;
  } marks[] = {{1, 1, 1, u'-'}, {1, 1, 0, u' '}, {1, 0, 0, gwFilesOnlyMark}, {0, 0, 1, 0x00F7}, {0, 0, 0, gwNotLoggedMark}};
  for (const auto& m : marks) {
    sub->bFilesRead = m.read;
    sub->fSubdirsLogged = m.logged;
    sub->fBranchReleased = m.released;
    EXPECT_EQ(m.mark, DirEntryMark(sub)) << int(m.read) << int(m.logged) << int(m.released);
  }
  // The last case leaves the directory marked as unread.
  sub->bFilesRead = FILES_READ;
}

// Every display mode, in one pane and in split screen, at four widths.
TEST_F(FileDraw, GoldenScreens) {
  for (SHORT cols : {80, 96, 132, 250}) {
    for (bool split : {false, true}) {
      for (WORD mode = 0; mode <= 5; ++mode) {
        if (mode == 4) continue;  // the Autoview column has its own check below
        openFiles(cols, 25, mode, split, goldenFiles());
        DrawFileWindowHeader(mode, 1, 0);
        int r = 0, col = 0;
        // Enter moves nothing, so it serves to draw the list with its bar under the header.
        FileCursorKey(KEY_ENTER, &r, &col);
        // In split screen only the left half is compared. The file name carries mode, split and
        // width, so each of the 40 combinations has a golden screen of its own.
        const int width = split ? gxSplit : cols;
        expectGolden("mode" + std::to_string(mode) + (split ? "_split_" : "_single_") + std::to_string(cols),
                     screenText(1, gyFrameBottom, width));
      }
    }
  }
}

TEST_F(FileDraw, TheRightPaneOfASplitScreen) {
  for (BYTE stats : {0, 1, 2}) {
    openFiles(132, 25, 2, true, goldenFiles());
    gbSplitStatsChoice = stats;
    // Pane number, side and window flag have to agree before the layout runs again, as they make
    // the right half the one laid out and drawn. Both globals go back to 0 before the next
    // openFiles.
    gUi.pane = 1;
    gwPaneSide = 1;
    gaPane[1].fInFileWindow = 1;
    LayoutFileWindow(-1);
    DrawFileWindowHeader(2, 1, 0);
    int r = 0, col = 0;
    FileCursorKey(KEY_ENTER, &r, &col);
    EXPECT_EQ(LONG(gxSplit + 1), gaPane[1].xText);
    EXPECT_EQ(u"", row(2, 0, gxSplit)) << "nothing drawn on the left half";
    expectGolden("mode2_split_right_132_stats" + std::to_string(stats), screenText(1, gyFrameBottom, gnCols));
    gUi.pane = 0;
    gwPaneSide = 0;
  }
}

// The first toggle narrows the window to a single column and changes the screen state along with
// the mode. The second has to bring back the mode in use before, 3, with its three columns.
TEST_F(FileDraw, AutoviewColumn) {
  openFiles(100, 25, 3, false, goldenFiles());
  int r = 0, col = 0;
  gaPane[0].nCursor = 0;
  ToggleAutoview(&r, &col);
  EXPECT_EQ(FD_AUTOVIEW, gUi.fileDisplay);
  EXPECT_EQ(SCREEN_AUTOVIEW, gScreenState.load());
  EXPECT_EQ(16, gaPane[0].nColumnWidth) << "14 + (100 - 80) / 10";
  EXPECT_EQ(1, gaPane[0].nColumns);
  expectGolden("autoview_100", screenText(1, gyFrameBottom, 40));
  ToggleAutoview(&r, &col);
  EXPECT_EQ(3, gUi.fileDisplay);
  EXPECT_EQ(SCREEN_FILES, gScreenState.load());
  EXPECT_EQ(3, gaPane[0].nColumns);
}

TEST_F(FileDraw, EmptyListMessages) {
  // The list is empty in every case; the totals tell why. A total above zero means that the filter
  // hides the entries, zero that there are none, and an unread directory has a message of its own.
  // The flags become counts of 0 or 1 in gView.
  const struct {
    bool taggedOnly, dirEntries, read, anyFiles, anyTagged;
    const char16_t* message;
  } cases[] = {
      {true, false, true, true, true, u"No tagged files match the filter"},
      {true, false, true, true, false, u"No tagged files"},
      {false, false, true, true, false, u"No files match the filter"},
      {false, false, false, false, false, u"Directory contents not logged"},
      {false, false, true, false, false, u"No files"},
      {false, true, true, true, false, u"No directories match the filter"},
      {false, true, true, false, false, u"No directories"},
      {true, true, true, false, false, u"No tagged directories"},
  };
  for (const auto& c : cases) {
    openFiles(100, 30, 2, false, {});
    dir->bFilesRead = c.read;
    gaUiPane[0].taggedOnly = c.taggedOnly;
    gafDirEntries[0] = c.dirEntries;
    gView.count = 0;
    gView.files = c.anyFiles;
    gView.tagged = c.anyTagged;
    DrawFileList(0, 0, -1);
    EXPECT_EQ(c.message, row(2, 2)) << wideToUtf8(c.message);
  }
}

TEST_F(FileDraw, EveryListSlotShowsItsOwnEntry) {
  auto files = numbered(30);
  openFiles(100, 30, 3, false, files);
  // An entry whose match flag went away after the list was built still takes its slot, so the
  // slots after it show the entries the cursor index names.
  gView.list->apEntries[3]->abPaneFlags[0] &= BYTE(~PF_MATCH);
  int r = 6, col = 0;
  gaPane[0].nCursor = 6;
  FileCursorKey(KEY_ENTER, &r, &col);
  EXPECT_EQ(listName(6).substr(0, 6), barText().substr(0, 6));
  // The list starts on screen row 2, so entry 7 belongs on row 9, behind its blank tag cell.
  // Skipping entry 3 would move it up a row.
  EXPECT_EQ(u" " + listName(7).substr(0, 6), row(2 + 7, 1, 7));
}

// Text scribbled straight onto the console shows which cells a draw touches: the spare columns
// must lose theirs, while row 3 must keep its own when the index given is not on the page.
TEST_F(FileDraw, SingleEntryAndSpareColumns) {
  openFiles(96, 30, 3, false, numbered(10));
  int r = 0, col = 0;
  FileCursorKey(KEY_ENTER, &r, &col);
  // The spare columns right of the third column (72 and 73) are blank.
  scribble(2, 72, u"##");
  DrawFileList(0, 0, -1);
  EXPECT_EQ(u"  ", consoleText(2, 72, 2));
  // Drawing an index that is not on the page draws nothing but the bar.
  scribble(3, 1, u"@@");
  DrawFileList(0, 0, 500);
  EXPECT_EQ(u"@@", consoleText(3, 1, 2));
  EXPECT_EQ(gAttrBar, consoleAttr(2, 1));
}

TEST_F(FileDraw, DescriptionsArriveInTheirPlace) {
  openFiles(100, 30, 5, false, numbered(3));
  gDescribe.describeFiles = [](const ENTRYHEAD* const* entries, int count, DescribeHooks::Deliver deliver,
                               void* context) {
    // Delivers from the last entry to the first, so a description must be placed by its index and
    // not by its order of arrival. Entry 1 gets a null text and a 0, the case of no description.
    for (int i = count - 1; i >= 0; --i) {
      EntryNameBuf scratch;
      std::u16string text = u"about " + std::u16string(EntryNameView(entries[i], scratch));
      deliver(i, i == 1 ? nullptr : text.c_str(), i == 1 ? 0 : 1, context);
    }
  };
  int r = 0, col = 0;
  FileCursorKey(KEY_ENTER, &r, &col);
  // The description field starts after the column in front of the list, the name and one cell
  // more; its text begins with a blank.
  const int at = 1 + gaPane[0].nNameWidth + 1;
  EXPECT_EQ(u" about f00000.dat", row(2, WORD(at)));
  EXPECT_EQ(u"", row(3, WORD(at))) << "an entry without a description gets blanks";
  EXPECT_EQ(u" about f00002.dat", row(4, WORD(at)));
  EXPECT_EQ(gAttrBar, consoleAttr(2, WORD(at + 3))) << "the bar covers the cursor's description";
  EXPECT_EQ(gAttrWindow, consoleAttr(4, WORD(at + 3)));
  // The hook is a global that outlives the test, so one that delivers nothing takes its place.
  gDescribe.describeFiles = [](const ENTRYHEAD* const*, int, DescribeHooks::Deliver, void*) {};
}

TEST_F(FileDraw, CursorDetailsInThePanel) {
  openFiles(100, 30, 2, false, goldenFiles());
  gaUiPane[0].viewMode = VIEW_GLOBAL;
  std::strcpy(pdi->szLabel, "DATA");
  pdi->qwFree = 5000;
  // Entry 2 is archive.tar.gz, whose size, attributes and date are expected below. The panel's
  // fields are found from the right edge of the window.
  DrawCursorFileInfo(2);
  const WORD c = WORD(gxLast - 15);
  EXPECT_EQ(u"T:DATA", row(4, c));
  // The number stands at the right of its field, so the blanks before it are skipped. An empty
  // field makes substr throw, which also fails the test.
  EXPECT_EQ(u"5,000", row(6, WORD(c - 4)).substr(row(6, WORD(c - 4)).find_first_not_of(u' ')));
  EXPECT_EQ(u"123,456,789", row(20, c).substr(4));
  EXPECT_EQ(u".a.h..", row(21, WORD(c + 9)));
  EXPECT_EQ(u"12-14-26", row(22, WORD(c + 7)));
  EXPECT_NE(std::u16string::npos, row(0).find(u"T:\\Files")) << "the path line of a global window";
}

}  // namespace
