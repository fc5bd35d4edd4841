// Autoview in the file window over real files: F7 shows the entry under the cursor beside the
// names column, the cursor keys show the next entry, the keys the view hands back are the
// window's, the Shift keys are the viewer's, and F7 or Esc give the plain list back.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/console_ui_support.h"
#include "common/temptree.h"
#include "core/filelist.h"
#include "platform/console.h"
#include "platform/keylayout.h"
#include "settings/options.h"
#include "ui/history.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "viewer/state.h"
#include "views/filelayout.h"
#include "views/filewin_support.h"
#include "windows/fileloop.h"
#include "windows/filewindow.h"

namespace {

void keyDown(WORD vk, WCHAR c = 0, DWORD state = 0) { queueKeyDown(vk, c, state); }
void typed(WCHAR c) { keyDown(WORD(c >= u'a' && c <= u'z' ? c - 32 : c), c, c >= u'A' && c <= u'Z' ? SHIFT_PRESSED : 0); }

const std::string kBinary = std::string("MZ\x90\0\0\0\0\0\0\0\x03\0", 12) + std::string(200, '\0') + "tail";

class Autoview : public FileWindowTest {
 protected:
  void SetUp() override { SetUp(100, 30); }
  void SetUp(SHORT cols, SHORT rows) {
    FileWindowTest::SetUp();
    saved_ = gConfig;
    gConfig.bEmptyWindowAccess = gConfig.bNoMatchWindowAccess = 0;
    gConfig.fSpellSearch = gConfig.fSpaceInvertsTag = 0;
    gKeyOptions.fEnterViews = 0;
    gConfig.bAutoRefresh = 1;
    gConfig.bNoModeDetection = 0;
    histSetToggle(&HISTTOGGLES::bViewReturnMode, 0);
    gViewDisplay.ruler = gViewDisplay.info = gViewDisplay.lineMode = 0;
    mkdir((disk / "Files").c_str(), 0755);
    const std::vector<std::pair<std::u16string, std::string>> files = {
        {u"a.txt", "alpha one\nalpha two\n"},
        {u"b.txt", "bravo line\n"},
        {u"c.bin", kBinary},
        {u"d.txt", "delta\n"},
    };
    std::vector<model_test::FileSpec> specs;
    for (const auto& [name, text] : files) {
      testing_fs::writeFile(disk / ("Files/" + std::string(name.begin(), name.end())), text);
      specs.push_back({name, text.size()});
    }
    openFiles(cols, rows, FD_LONGNAME, false, specs);
    gaUiPane[0].viewMode = VIEW_DIRECTORY;
    gaUiPane[0].taggedOnly = gafDirEntries[0] = FALSE;
    gView.pdi = pdi;
    kbdOpenInput(1);
    FlushConsoleInputBuffer(ghConIn);
    keyboardState().clear();
    gwModifierBar = 0;
    gnPendingKeys = 0;
    // The window entered once, left with ';', its state kept for single steps.
    push({u';'});
    (void)FileWindowLoop(1);
    gFile.next = 0;
  }
  void TearDown() override {
    // As the window does when it is left: the screen autoview set aside is given back.
    EndAutoview();
    FlushConsoleInputBuffer(ghConIn);
    ghConIn = nullptr;
    gConfig = saved_;
    histSetToggle(&HISTTOGGLES::bViewReturnMode, 0);
    FileWindowTest::TearDown();
  }
  // The viewer's text on screen row r from its left column.
  std::u16string viewRow(WORD r) { return textAt(r, WORD(gaPane[0].nColumnWidth + 2)); }
  // The text of row r from column c up to the frame's right edge.
  std::u16string textAt(WORD r, WORD c) { return row(r, c, int(gnCols) - 1 - c); }

  testing_fs::TempTree disk;
  testing_fs::DriveMap map{"T=" + disk.path()};
  CONFIGREC saved_{};
};

TEST_F(Autoview, F7ShowsTheCursorFileBesideTheNamesAndDownTheNext) {
  EXPECT_EQ(FileLoopStep(KEY_F7, true), 0);
  ASSERT_TRUE(gaUiPane[0].autoview);
  EXPECT_EQ(gUi.fileDisplay, FD_AUTOVIEW);
  EXPECT_EQ(gScreenState, SCREEN_AUTOVIEW);
  const WORD column = WORD(gaPane[0].nColumnWidth + 1);
  EXPECT_EQ(gaPane[0].nColumnWidth, 16);  // 14 and 2 more at 100 columns

  keyDown(VK_DOWN);
  EXPECT_EQ(AutoviewStep(), KEY_DOWN);
  EXPECT_EQ(viewRow(2), u"alpha one");
  EXPECT_EQ(viewRow(3), u"alpha two");
  EXPECT_EQ(row(2, column, 1), u"\u2502");  // the separator beside the names
  EXPECT_EQ(row(0, 1).substr(0, 14), u"T:\\Files\\a.txt");
  EXPECT_EQ(row(gyCmd1, 0, 8), u"AUTOVIEW");

  EXPECT_EQ(FileLoopStep(KEY_DOWN, true), 0);
  EXPECT_EQ(gFile.cursor, 1);
  keyDown(VK_ESCAPE, 27);
  EXPECT_EQ(AutoviewStep(), KEY_F7);  // Esc closes Autoview
  EXPECT_EQ(viewRow(2), u"bravo line");
  EXPECT_EQ(viewRow(3), u"");
  EXPECT_EQ(row(0, 1).substr(0, 14), u"T:\\Files\\b.txt");

  EXPECT_EQ(FileLoopStep(KEY_F7, true), 0);
  EXPECT_FALSE(gaUiPane[0].autoview);
  EXPECT_EQ(gUi.fileDisplay, FD_LONGNAME);
  EXPECT_EQ(gScreenState, SCREEN_FILES);
  EXPECT_EQ(listName(1), u"b.txt");
  EXPECT_EQ(gFile.cursor, 1);
  EXPECT_EQ(row(2).find(u"alpha"), std::u16string::npos);
}

TEST_F(Autoview, TheWindowCarriesOutTheKeysTheViewHandsBackAndTheViewerTheShiftKeys) {
  // t is the window's (tag and down), H with Shift the viewer's (hex), Esc closes Autoview and
  // the second Esc leaves the window.
  keyDown(VK_F1 + 6);
  typed(u't');
  typed(u'H');
  keyDown(VK_DOWN);
  keyDown(VK_ESCAPE, 27);
  keyDown(VK_ESCAPE, 27);
  EXPECT_EQ(FileWindowLoop(0), 0);
  EXPECT_EQ(dir->anTagFiles[0], 1);
  EXPECT_EQ(gHistToggles.bViewReturnMode, VM_HEX);  // the view of b.txt kept the mode H chose
  EXPECT_FALSE(gaUiPane[0].autoview);
  EXPECT_EQ(gUi.fileDisplay, FD_LONGNAME);
  EXPECT_TRUE(model_test::ModelIsConsistent(pdi));
}

TEST_F(Autoview, TheWindowDropsItsKeysThatAutoviewRefuses) {
  EXPECT_EQ(FileLoopStep(KEY_F7, true), 0);
  for (KEYCODE key : {KEYCODE(KEY_TAB), KEYCODE(u';'), KEYCODE(u'\\'), KEYCODE(u'l'), KEY_F8, keyAltChar(u'F')})
    EXPECT_EQ(FileTranslateKey(key), 0) << key;
  EXPECT_EQ(FileTranslateKey(KEY_DOWN), KEY_DOWN);
  EXPECT_EQ(FileTranslateKey(u't'), u't');
}

TEST_F(Autoview, ABinaryFileShowsItsBytesAndATextFileItsLines) {
  EXPECT_EQ(FileLoopStep(KEY_F7, true), 0);
  EXPECT_EQ(FileLoopStep(KEY_END, true), 0);
  EXPECT_EQ(FileLoopStep(KEY_UP, true), 0);  // c.bin
  keyDown(VK_DOWN);
  EXPECT_EQ(AutoviewStep(), KEY_DOWN);
  EXPECT_TRUE(gViewDisplay.modes.mode == VM_DUMP || gViewDisplay.modes.mode == VM_HEX);
  EXPECT_EQ(viewRow(2).substr(0, 10), u" 00000000 ");
  EXPECT_NE(viewRow(2).find(u"MZ"), std::u16string::npos);
  EXPECT_EQ(FileLoopStep(KEY_DOWN, true), 0);  // d.txt
  keyDown(VK_ESCAPE, 27);
  EXPECT_EQ(AutoviewStep(), KEY_F7);
  EXPECT_EQ(viewRow(2), u"delta");
}

TEST_F(Autoview, AltRightWidensTheNamesColumnAndTheViewMoves) {
  EXPECT_EQ(FileLoopStep(KEY_F7, true), 0);
  keyDown(VK_RIGHT, 0, LEFT_ALT_PRESSED);
  keyDown(VK_ESCAPE, 27);
  EXPECT_EQ(AutoviewStep(), KEY_F7);
  EXPECT_EQ(gwNameExtra, 1);
  EXPECT_EQ(gaPane[0].nColumnWidth, 17);
  EXPECT_EQ(row(2, 18, 1), u"\u2502");
  EXPECT_EQ(textAt(2, 19), u"alpha one");
  // Alt+Home puts the default width back.
  keyDown(VK_HOME, 0, LEFT_ALT_PRESSED);
  keyDown(VK_ESCAPE, 27);
  EXPECT_EQ(AutoviewStep(), KEY_F7);
  EXPECT_EQ(gwNameExtra, 0);
  EXPECT_EQ(textAt(2, 18), u"alpha one");
}

TEST_F(Autoview, AKeyACommandPushedIsTheWindowsAndTheViewOnlyPaints) {
  EXPECT_EQ(FileLoopStep(KEY_F7, true), 0);
  kbdPushKey(KEY_DOWN);
  typed(u'H');  // stays waiting: the view reads no key
  EXPECT_EQ(AutoviewStep(), KEY_DOWN);
  EXPECT_EQ(viewRow(2), u"alpha one");
  EXPECT_EQ(gnPendingKeys, 0);
  keyDown(VK_ESCAPE, 27);
  EXPECT_EQ(AutoviewStep(), KEY_F7);
  EXPECT_EQ(gViewDisplay.modes.mode, VM_HEX);  // H reached the viewer in the next step
}

TEST_F(Autoview, AFileThatCannotBeReadIsReportedAndTheNextKeyIsTheWindows) {
  std::remove((disk / "Files/b.txt").c_str());
  EXPECT_EQ(FileLoopStep(KEY_F7, true), 0);
  EXPECT_EQ(FileLoopStep(KEY_DOWN, true), 0);
  keyDown(VK_RETURN, 13);  // answers the error line
  typed(u't');
  EXPECT_EQ(AutoviewStep(), u't');
  EXPECT_EQ(viewRow(2), u"");
  EXPECT_EQ(row(gyCmd1, 0, 8), u"AUTOVIEW");
  keyDown(VK_ESCAPE, 27);
  EXPECT_EQ(FileLoopStep(KEY_DOWN, true), 0);
  EXPECT_EQ(AutoviewStep(), KEY_F7);
  EXPECT_EQ(viewRow(2).substr(0, 10), u" 00000000 ");  // c.bin is shown again
}

TEST_F(Autoview, VViewsFullScreenAndAutoviewComesBack) {
  EXPECT_EQ(FileLoopStep(KEY_F7, true), 0);
  keyDown(VK_ESCAPE, 27);  // ends the full-screen view
  EXPECT_EQ(FileLoopStep(u'v', true), KEY_REDRAW);
  EXPECT_TRUE(gaUiPane[0].autoview);
  EXPECT_EQ(gScreenState, SCREEN_AUTOVIEW);
  EXPECT_EQ(FileLoopStep(KEY_REDRAW, true), WindowAction::Refresh);
  EXPECT_EQ(row(2, WORD(gaPane[0].nColumnWidth + 1), 1), u"\u2502");
}

class NarrowAutoview : public Autoview {
 protected:
  void SetUp() override { Autoview::SetUp(80, 25); }
};

TEST_F(NarrowAutoview, HexFitsTheNarrowWindowAndRightScrollsIt) {
  EXPECT_EQ(FileLoopStep(KEY_F7, true), 0);
  EXPECT_EQ(gaPane[0].nColumnWidth, 14);
  typed(u'H');
  keyDown(VK_ESCAPE, 27);
  EXPECT_EQ(AutoviewStep(), KEY_F7);
  ASSERT_EQ(gViewDisplay.modes.mode, VM_HEX);
  const std::u16string hex = row(2, 16, 63);
  EXPECT_EQ(hex.substr(0, 14), u" 00000000  61 ");
  EXPECT_EQ(row(2, 79, 1), u"\u2502");  // the frame's right edge stays
  // Shift+Right moves the narrow hex rows by two columns.
  keyDown(VK_RIGHT, 0, SHIFT_PRESSED);
  keyDown(VK_ESCAPE, 27);
  EXPECT_EQ(AutoviewStep(), KEY_F7);
  EXPECT_EQ(row(2, 16, 11), hex.substr(2, 11));
  EXPECT_EQ(row(2, 79, 1), u"\u2502");
}

}  // namespace
