#include "archive/openarchive.h"
#include "commands/qaap.h"
#include "windows/fileloop.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commands/dirhistory.h"
#include "commands/launching.h"
#include "commands/qlist.h"
#include "commands/qlogfile.h"
#include "core/colorrules.h"
#include "core/histfile.h"
#include "core/layout.h"
#include "core/options.h"
#include "core/treelines.h"
#include "ui/hooks.h"
#include "ui/screen.h"
#include "ui/services.h"
#include "views/treepaint.h"
#include "common/bookmarks.h"
#include "common/console_ui_support.h"
#include "common/records_reset.h"
#include "common/temptree.h"
#include "platform/clipboard.h"
#include "platform/wstr.h"
#include "ui/clipboard.h"
#include "core/filelist.h"
#include "core/filespec.h"
#include "core/sort.h"
#include "settings/options.h"
#include "ui/busy.h"
#include "ui/history.h"
#include "ui/keybars.h"
#include "ui/keys.h"
#include "views/filecursor.h"
#include "views/filelayout.h"
#include "views/filelist.h"
#include "views/frame.h"
#include "views/fileview.h"
#include "views/filewin_support.h"
#include "views/tagging.h"
#include "windows/filewindow.h"
#include "windows/treeloop.h"

namespace {

class FileLoop : public FileWindowTest {
 protected:
  void SetUp() override {
    ResetWindowsRecords();
    FileWindowTest::SetUp();
    saved_ = gConfig;
    gConfig.bEmptyWindowAccess = 0;
    gConfig.bNoMatchWindowAccess = 0;
    gConfig.fSpellSearch = 0;
    gConfig.fSpaceInvertsTag = 0;
    gConfig.bAutoRefresh = 1;
    openFiles(100, 30, FD_LONGNAME, false, numbered(20));
    gaUiPane[0].viewMode = VIEW_DIRECTORY;
    gaUiPane[0].taggedOnly = gafDirEntries[0] = FALSE;
    gView.pdi = pdi;
  }
  void TearDown() override {
    gConfig = saved_;
    gKeyOptions.fEnterViews = 0;
    gaUiPane[0].taggedOnly = gafDirEntries[0] = FALSE;
    FileWindowTest::TearDown();
  }
  // The windows remember their cursors per branch and per volume.
  FreshBookmarks bookmarks_;
  // The disk's folder Files with f00000.dat .. f00019.dat, the files the window lists.
  static void twentyFiles(const testing_fs::TempTree& disk) {
    std::filesystem::create_directories(disk / "Files");
    for (int i = 0; i < 20; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "f%05d.dat", i);
      std::ofstream(disk / ("Files/" + std::string(name))) << "x";
    }
  }
  // Runs the window over the keys (a final ';' leaves it keeping the cursor); its result.
  KEYCODE run(const std::vector<KEYCODE>& keys) {
    push(keys);
    KEYCODE r = FileWindowLoop(1);
    while (r == 1) r = FileWindowLoop(0);
    return r;
  }
  CONFIGREC saved_{};
};

constexpr KEYCODE kLeave = u';';  // leaves with 0x5C and keeps the pane's cursor

TEST_F(FileLoop, KeysMoveTagAndLeaveAsTheTableSays) {
  const struct {
    const char* what;
    std::vector<KEYCODE> keys;
    KEYCODE result;
    LONG cursor;  // the pane's cursor after leaving with ';' (-1: not checked)
    LONG tagged;  // the directory's tagged files of the pane
    int beeps = 0;  // a command still to come beeps once and changes nothing
  } cases[] = {
      {"cursor keys", {KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_UP, kLeave}, 0x5C, 2, 0},
      {"t tags and moves down", {u't', u't', kLeave}, 0x5C, 2, 2},
      {"u untags and moves down", {u't', KEY_UP, u'u', kLeave}, 0x5C, 1, 0},
      {"u on an untagged entry only moves", {u'u', kLeave}, 0x5C, 1, 0},
      {"Ctrl+T tags all", {keyCtrlChar(u'T'), kLeave}, 0x5C, 0, 20},
      {"Ctrl+U untags all", {keyCtrlChar(u'T'), keyCtrlChar(u'U'), kLeave}, 0x5C, 0, 0},
      {"tag from the top to the cursor", {KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_TAG_UP, kLeave}, 0x5C, 3, 4},
      {"tag from the cursor to the end", {KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_TAG_DOWN, kLeave}, 0x5C, 3, 17},
      {"untag from the cursor to the end",
       {keyCtrlChar(u'T'), KEY_END, KEY_UP, KEY_UNTAG_DOWN, kLeave}, 0x5C, 18, 18},
      {"untag from the top", {keyCtrlChar(u'T'), KEY_DOWN, KEY_UNTAG_UP, kLeave}, 0x5C, 1, 18},
      {"Ctrl+F8 keeps the tags no command handled", {keyCtrlChar(u'T'), KEY_CTRL_F8, kLeave}, 0x5C, 0, 20},
      {"Tab outside split screen is dropped", {KEY_TAB, KEY_DOWN, kLeave}, 0x5C, 1, 0},
      {"a typed letter jumps to the next name with it", {u'F', kLeave}, 0x5C, 1, 0},
      {"Enter leaves with 0", {KEY_DOWN, KEY_ENTER}, 0, -1, 0},
      {"Esc leaves with 0", {u't', KEY_ESC}, 0, -1, 1},
      {"Backspace goes to the parent", {KEY_BACKSPACE}, KEY_BACKSPACE, -1, 0},
      {"q leaves for the quit", {u'q'}, u'q', -1, 0},
      {"Ctrl+\\ shows the entry in the tree", {KEY_CTRL_BACKSLASH}, KEY_CTRL_BACKSLASH, -1, 0},
      {"',' with one volume does nothing", {u',', kLeave}, 0x5C, 0, 0},
      {"l leaves for the tree's log prompt", {u'l'}, 0x102D, -1, 0},
      {"Ctrl+L leaves for the switch prompt", {keyCtrlChar(u'L')}, 0x102F, -1, 0},
      {"Alt+L leaves for the log prompt", {keyAltChar(u'L')}, 0x102D, -1, 0},
      {"the log pseudo key leaves with itself", {0x102F}, 0x102F, -1, 0},
      {"Alt+R and Esc keeps the window", {KEY_DOWN, keyAltChar(u'R'), KEY_ESC, kLeave}, 0x5C, 1, 0},
      {"Alt+Z and Esc keeps the window", {KEY_DOWN, keyAltChar(u'Z'), KEY_ESC, kLeave}, 0x5C, 1, 0},
      {"Ctrl+Z and Esc keeps the entry, Home without the restore option",
       {KEY_DOWN, KEY_DOWN, keyCtrlChar(u'Z'), KEY_ESC, kLeave}, 0x5C, 0, 0},
      {"j reaches the COMPARE prompt, Esc keeps the window", {KEY_DOWN, u'j', KEY_ESC, kLeave}, 0x5C, 1, 0, 0},
      {"Alt+J reaches the alternate compare's prompt", {keyAltChar(u'J'), KEY_ESC, kLeave}, 0x5C, 0, 0, 0},
      {"Ctrl+J compares the tagged file at once, without a prompt",
       {u't', keyCtrlChar(u'J'), kLeave}, 0x5C, 1, 1, 0},
      {"Ctrl+B reaches the batch list's prompt, Esc keeps the window", {u't', keyCtrlChar(u'B'), KEY_ESC, kLeave}, 0x5C, 1, 1, 0},
      {"Alt+B reaches the batch line's prompt", {keyAltChar(u'B'), KEY_ESC, kLeave}, 0x5C, 0, 0, 0},
      // The test's disk has no folder behind it: the error is told and the box shows what it has.
      {"Alt+I reaches the file information, Esc closes it", {KEY_DOWN, keyAltChar(u'I'), KEY_ESC, kLeave}, 0x5C, 1, 0, 0},
      {"Alt+G on a file that is no shortcut does nothing", {keyAltChar(u'G'), kLeave}, 0x5C, 0, 0, 0},
      {"Alt+F10 reaches the configuration program, which is not beside the tests: its box is told",
       {KEY_ALT_F10, KEY_ESC, kLeave}, 0x5C, 0, 0, 1},
      {"Alt+; goes to the entry by its number", {keyAlt(VK_OEM_1), KEY_BACKSPACE, u'5', KEY_ENTER, kLeave}, 0x5C, 4, 0},
      {"Shift+F8 asks for the split-screen statistics", {keyShiftF(8), KEY_ESC, kLeave}, 0x5C, 0, 0},
      {"Alt+F2 reaches the format command, which refuses the drive", {KEY_ALT_F2, kLeave}, 0x5C, 0, 0, 0},
      {"Alt+F4 reaches the directory compare's prompt, Esc keeps the window", {KEY_ALT_F4, KEY_ESC, kLeave}, 0x5C, 0,
       0, 0},
      {"y without the companion program does nothing", {u'y', kLeave}, 0x5C, 0, 0, 0},
      {"Alt+= without the companion program does nothing", {keyAlt(VK_OEM_PLUS), kLeave}, 0x5C, 0, 0, 0},
      {"Ctrl+keypad + in files mode does nothing", {keyCtrl(VK_ADD), kLeave}, 0x5C, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    gConsoleOptions.fBeep = 1;
    const unsigned beeps = conHeadlessBeeps();
    EXPECT_EQ(run(c.keys), c.result);
    if (c.cursor >= 0) { EXPECT_EQ(gaPane[0].nCursor, c.cursor); }
    EXPECT_EQ(dir->anTagFiles[0], c.tagged);
    EXPECT_EQ(gView.psi, dir);
    EXPECT_EQ(conHeadlessBeeps() - beeps, unsigned(c.beeps));
    EXPECT_TRUE(model_test::ModelIsConsistent(pdi));
  }
  gfLogReleasesOthers = 0;
}

// Shift+Esc in a typed search takes the cursor back to the entry where the typing began.
TEST_F(FileLoop, ShiftEscEndsATypedSearchWhereItBegan) {
  gConfig.fSpellSearch = 1;
  EXPECT_EQ(0x5C, run({KEY_DOWN, KEY_DOWN, u'F', u'0', u'0', u'0', u'1', u'5', kLeave}));
  EXPECT_EQ(15, gaPane[0].nCursor) << "the search found f00015";
  TearDown();
  SetUp();
  gConfig.fSpellSearch = 1;
  EXPECT_EQ(0x5C, run({KEY_DOWN, KEY_DOWN, u'F', u'0', u'0', u'0', u'1', u'5', KEY_SHIFT_ESC, kLeave}));
  EXPECT_EQ(2, gaPane[0].nCursor);
  EXPECT_EQ(0, gaPane[0].bFileSearchNameLen + gaPane[0].bFileSearchExtLen) << "the search is over";
}

TEST_F(FileLoop, KeysAreTranslatedByTheWindowState) {
  const struct {
    const char* what;
    bool empty, dirEntries, spaceTags, enterViews, legacy, spell;
    KEYCODE key, want;
  } cases[] = {
      {"a plain key passes", false, false, false, false, false, false, u't', u't'},
      {"Shift+Enter is Enter", false, false, false, false, false, false, KEY_SHIFT_ENTER, KEY_ENTER},
      {"Enter views with the option", false, false, false, true, false, false, KEY_ENTER, u'v'},
      {"Space tags an untagged entry with the option", false, false, true, false, false, false, KEY_SPACE, u't'},
      {"Space is a cursor key without it", false, false, false, false, false, false, KEY_SPACE, KEY_SPACE},
      {"an empty list drops t", true, false, false, false, false, false, u't', 0},
      {"an empty list keeps Esc", true, false, false, false, false, false, KEY_ESC, KEY_ESC},
      {"an empty list keeps w", true, false, false, false, false, false, u'w', u'w'},
      {"directory entries drop p", false, true, false, false, false, false, u'p', 0},
      {"directory entries keep Alt+M", false, true, false, false, false, false, keyAltChar(u'M'), keyAltChar(u'M')},
      {"legacy keys make '+' the next volume", false, false, false, false, true, false, u'+', u'>'},
      {"legacy keys drop ','", false, false, false, false, true, false, u',', 0},
      {"a letter jumps without spell search", false, false, false, false, false, false, u'B', WindowAction::LetterJump},
      {"a letter searches with it", false, false, false, false, false, true, u'B', WindowAction::SearchStep},
      {"Alt+Up is dropped in the enlarged window", false, false, false, false, false, false, KEY_ALT_UP, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    if (c.empty) {
      model_test::SetTestFiles(dir, {});
      BuildDirFileList(FALSE);
    }
    gafDirEntries[0] = c.dirEntries;
    gConfig.fSpaceInvertsTag = c.spaceTags;
    gKeyOptions.fEnterViews = c.enterViews;
    gConfig.fSpellSearch = c.spell;
    gKeyOptions.fLegacyKeys = c.legacy;
    gFile = FILELOOP{};
    EXPECT_EQ(FileTranslateKey(c.key), c.want);
    gKeyOptions.fLegacyKeys = 0;
  }
}

TEST_F(FileLoop, SpaceTagsWithTheOptionAndCtrlSpaceStays) {
  gConfig.fSpaceInvertsTag = 1;
  EXPECT_EQ(run({KEY_SPACE, KEY_SPACE, KEY_UP, KEY_SPACE, kLeave}), 0x5C);
  EXPECT_EQ(dir->anTagFiles[0], 1);  // entry 0 stays tagged, entry 1 was tagged and untagged
  EXPECT_EQ(gaPane[0].nCursor, 2);
  TearDown();
  SetUp();
  gConfig.fSpaceInvertsTag = 1;
  EXPECT_EQ(run({keyCtrl(VK_SPACE), kLeave}), 0x5C);
  EXPECT_EQ(dir->anTagFiles[0], 1);
  EXPECT_EQ(gaPane[0].nCursor, 0);
}

TEST_F(FileLoop, TaggedOnlyShowsTheTaggedEntriesAndFallsBack) {
  push({KEY_DOWN, u't', KEY_DOWN, KEY_DOWN, u't', KEY_CTRL_F4, kLeave});
  EXPECT_EQ(FileWindowLoop(1), 0x5C);
  EXPECT_TRUE(gaUiPane[0].taggedOnly);
  EXPECT_EQ(gView.count, 2);
  EXPECT_EQ(gView.tagged, 2);
  // The fall-back key lists every matching entry again, the cursor on the same entry.
  const LONG cursor = gaPane[0].nCursor;
  const ENTRYHEAD* onCursor = gView.list->apEntries[cursor];
  push({WindowAction::AllMatching, kLeave});
  EXPECT_EQ(FileWindowLoop(0), 0x5C);
  EXPECT_FALSE(gaUiPane[0].taggedOnly);
  EXPECT_EQ(gView.count, 20);
  EXPECT_EQ(gView.list->apEntries[gaPane[0].nCursor], onCursor);
}

// Where the cursor lands when a window opens: on the name a followed shortcut left (once), and in
// a branch window kept by position on the entry it was last left on in that branch.
TEST_F(FileLoop, TheCursorLandsOnAPendingNameAndOnTheRememberedEntry) {
  wcscpy(gszPendingCursorName, u"f00007.dat");
  EXPECT_EQ(run({kLeave}), 0x5C);
  EXPECT_EQ(gaPane[0].nCursor, 7);
  EXPECT_EQ(gszPendingCursorName[0], 0) << "taken once";

  gConfig.fKeepFilePosition = 1;
  gaUiPane[0].viewMode = VIEW_BRANCH;
  RebuildFileList();
  gaPane[0].nCursor = gaPane[0].nFirstShown = 0;
  EXPECT_EQ(run({KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_ESC}), 0);
  RebuildFileList();
  gaPane[0].nCursor = gaPane[0].nFirstShown = 0;
  EXPECT_EQ(run({kLeave}), 0x5C);
  EXPECT_EQ(gaPane[0].nCursor, 3) << "the entry remembered for the branch";
  RememberedFilesB(2, nullptr, nullptr);
  gaUiPane[0].viewMode = VIEW_DIRECTORY;
}

// A wider window kept by position starts on the volume's saved cursor and first shown entry only
// when the tree loop reopened the view remembered for the volume; opened otherwise, it lands on
// the entry remembered for its directory.
TEST_F(FileLoop, TheVolumesSavedCursorServesOnlyAReopenedView) {
  gConfig.fKeepFilePosition = 1;
  gaUiPane[0].viewMode = VIEW_BRANCH;
  RebuildFileList();
  gaPane[0].nCursor = gaPane[0].nFirstShown = 0;
  EXPECT_EQ(run({KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_ESC}), 0);
  const struct {
    const char* what;
    BOOL restore;
    LONG cursor;
  } cases[] = {
      {"opened by a typed key", FALSE, 3},
      {"reopened by the tree loop", TRUE, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RebuildFileList();
    gaPane[0].nCursor = gaPane[0].nFirstShown = 0;
    pdi->anViewCursor[0] = 9;
    pdi->anViewFirstShown[0] = 5;
    gfRestoreViewCursor = c.restore;
    EXPECT_EQ(run({kLeave}), 0x5C);
    EXPECT_EQ(gaPane[0].nCursor, c.cursor);
    EXPECT_FALSE(gfRestoreViewCursor) << "taken once";
  }
  RememberedFilesB(2, nullptr, nullptr);
  gaUiPane[0].viewMode = VIEW_DIRECTORY;
}

// A small window under the tree, opened by Enter on a cursor remembered beyond half its page,
// shows that cursor in the middle of the page rather than on its last row.
TEST_F(FileLoop, ASmallWindowOpensWithItsRememberedCursorMidPage) {
  openFiles(100, 30, FD_LONGNAME, false, numbered(60), true);
  gaUiPane[0].viewMode = VIEW_DIRECTORY;
  gView.pdi = pdi;
  pdi->anViewKey[0] = KEY_ENTER;
  dir->anFileCursor[0] = LONG(gView.list->apEntries[40]->dwOrdinal);
  EXPECT_EQ(run({kLeave}), 0x5C);
  ASSERT_GT(gaPane[0].nPerPage, 4);
  EXPECT_EQ(gaPane[0].nCursor, 40);
  EXPECT_EQ(gnFirstShown, 40 - gaPane[0].nPerPage / 2);
}

// Before a key is read the key bar a command asked for is drawn and busy mode ends.
TEST_F(FileLoop, TheKeyBarIsRedrawnAndBusyModeEndsBeforeAKeyIsRead) {
  gfRedrawKeyBar = 1;
  SetBusy(1);
  EXPECT_EQ(run({kLeave}), 0x5C);
  EXPECT_EQ(gfRedrawKeyBar, 0);
  EXPECT_EQ(gBusyDepth.load(), 0);
}

// A command's prompt left with Esc gives the key bar its rows back (seen through F12, whose macro
// prompt the test replaces).
TEST_F(FileLoop, APromptLeftWithEscGivesTheKeyBarBack) {
  static std::u16string seen;
  auto* const macroPrompt = gCommandHooks.macroPrompt;
  gCommandHooks.macroPrompt = [](int) {
    seen.clear();
    for (WORD c = 0; c < gnCols; ++c) seen += gScreen[size_t(gyCmd1) * kGridCols + c].Char.UnicodeChar;
    return 0;
  };
  const struct {
    const char* what;
    std::vector<KEYCODE> keys;
  } cases[] = {
      {"copy", {u'c', KEY_ESC}},
      {"move", {u'm', KEY_ESC}},
      {"rename", {u'r', KEY_ESC}},
      {"tagged copy", {u't', keyCtrlChar(u'C'), KEY_ESC}},
      {"tagged rename", {u't', keyCtrlChar(u'R'), KEY_ESC}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    seen.clear();
    std::vector<KEYCODE> keys = c.keys;
    keys.insert(keys.end(), {KEY_F12, kLeave});
    run(keys);
    EXPECT_TRUE(seen.starts_with(u"FILE")) << wideToUtf8(seen);
  }
  gCommandHooks.macroPrompt = macroPrompt;
}

TEST_F(FileLoop, EmptyListTakesOnlyItsKeys) {
  gConfig.bEmptyWindowAccess = 1;
  gConfig.bNoMatchWindowAccess = 1;
  model_test::SetTestFiles(dir, {});
  BuildDirFileList(FALSE);
  EXPECT_EQ(gView.count, 0);
  gFile = FILELOOP{};
  EXPECT_EQ(FileTranslateKey(u't'), 0);
  EXPECT_EQ(FileTranslateKey(KEY_DOWN), 0);
  EXPECT_EQ(FileTranslateKey(keyCtrlChar(u'T')), 0);
  EXPECT_EQ(FileTranslateKey(KEY_ESC), KEY_ESC);
  EXPECT_EQ(FileTranslateKey(KEY_F3), KEY_F3);
  EXPECT_EQ(run({u'd', KEY_DOWN, KEY_ESC}), 0);
}

// The redraw key on an empty list of a read directory reads the directory again: a file a program
// made meanwhile is listed, with the cursor on the top.
TEST_F(FileLoop, TheRedrawKeyReadsAnEmptyListsDirectoryAgain) {
  testing_fs::TempTree disk;
  std::filesystem::create_directories(disk / "Files");
  testing_fs::DriveMap map("T=" + disk.path());
  gConfig.bEmptyWindowAccess = 1;
  gConfig.bNoMatchWindowAccess = 1;
  model_test::SetTestFiles(dir, {});
  BuildDirFileList(FALSE);
  ASSERT_EQ(gView.count, 0);
  ASSERT_EQ(FILES_READ, dir->bFilesRead);
  std::ofstream(disk / "Files/made.txt") << "x";
  EXPECT_EQ(run({WindowAction::Refresh, kLeave}), 0x5C);
  EXPECT_EQ(gView.count, 1);
  EXPECT_EQ(gaPane[0].nCursor, 0);
}

// In every list of an archive (whatever its view) only the keys with an archive form pass: copy
// becomes extract, the disk commands, the refresh and the format command are dropped, and an
// empty list of the archive takes fewer keys still.
TEST_F(FileLoop, AnArchivesListsTakeOnlyTheArchiveKeys) {
  const struct {
    const char* what;
    WORD view;
    bool empty, split, spell;
    KEYCODE key, want;
  } cases[] = {
      {"c extracts", VIEW_ARCHIVE, false, false, false, u'c', u'e'},
      {"c extracts in a branch list", VIEW_BRANCH, false, false, false, u'c', u'e'},
      {"Ctrl+C extracts the tagged entries in a showall list", VIEW_SHOWALL, false, false, false, keyCtrlChar(u'C'),
       keyCtrlChar(u'E')},
      {"Alt+C extracts them with their folders", VIEW_SHOWALL, false, false, false, keyAltChar(u'C'), keyAltChar(u'E')},
      {"v passes", VIEW_BRANCH, false, false, false, u'v', u'v'},
      {"e passes", VIEW_SHOWALL, false, false, false, u'e', u'e'},
      {"d passes", VIEW_BRANCH, false, false, false, u'd', u'd'},
      {"Ctrl+D passes", VIEW_SHOWALL, false, false, false, keyCtrlChar(u'D'), keyCtrlChar(u'D')},
      {"Del passes", VIEW_ARCHIVE, false, false, false, KEY_DELETE, KEY_DELETE},
      {"m is dropped", VIEW_BRANCH, false, false, false, u'm', 0},
      {"Ctrl+M is dropped", VIEW_SHOWALL, false, false, false, keyCtrlChar(u'M'), 0},
      {"r is dropped", VIEW_ARCHIVE, false, false, false, u'r', 0},
      {"Ctrl+R is dropped", VIEW_BRANCH, false, false, false, keyCtrlChar(u'R'), 0},
      {"a is dropped", VIEW_SHOWALL, false, false, false, u'a', 0},
      {"n is dropped", VIEW_BRANCH, false, false, false, u'n', 0},
      {"h is dropped", VIEW_BRANCH, false, false, false, u'h', 0},
      {"j is dropped", VIEW_SHOWALL, false, false, false, u'j', 0},
      {"p is dropped", VIEW_ARCHIVE, false, false, false, u'p', 0},
      {"Alt+H is dropped", VIEW_BRANCH, false, false, false, keyAltChar(u'H'), 0},
      {"Alt+M is dropped", VIEW_SHOWALL, false, false, false, keyAltChar(u'M'), 0},
      {"F5 is dropped", VIEW_BRANCH, false, false, false, KEY_F5, 0},
      {"Alt+F5 is dropped", VIEW_SHOWALL, false, false, false, KEY_ALT_F5, 0},
      {"F3 is dropped", VIEW_ARCHIVE, false, false, false, KEY_F3, 0},
      {"Ctrl+F3 is dropped", VIEW_BRANCH, false, false, false, KEY_CTRL_F3, 0},
      {"Alt+F2 is dropped", VIEW_SHOWALL, false, false, false, KEY_ALT_F2, 0},
      {"F9 is dropped", VIEW_BRANCH, false, false, false, KEY_F9, 0},
      {"Shift+F10 is dropped", VIEW_BRANCH, false, false, false, KEY_SHIFT_F10, 0},
      {"Tab is dropped", VIEW_ARCHIVE, false, true, false, KEY_TAB, 0},
      {"Alt+F7 passes outside split screen", VIEW_ARCHIVE, false, false, false, KEY_ALT_F7, KEY_ALT_F7},
      {"Alt+F7 is dropped in split screen", VIEW_ARCHIVE, false, true, false, KEY_ALT_F7, 0},
      {"Shift+Esc passes with spell search", VIEW_BRANCH, false, false, true, KEY_SHIFT_ESC, KEY_SHIFT_ESC},
      {"Shift+Esc is dropped without it", VIEW_BRANCH, false, false, false, KEY_SHIFT_ESC, 0},
      {"an empty list keeps f", VIEW_ARCHIVE, true, false, false, u'f', u'f'},
      {"an empty list drops e", VIEW_ARCHIVE, true, false, false, u'e', 0},
      {"an empty list drops x", VIEW_ARCHIVE, true, false, false, u'x', 0},
      {"an empty list keeps Ctrl+F4", VIEW_ARCHIVE, true, false, false, KEY_CTRL_F4, KEY_CTRL_F4},
      {"'|' passes", VIEW_ARCHIVE, false, false, false, u'|', u'|'},
      {"Alt+';' passes", VIEW_BRANCH, false, false, false, keyAlt(VK_OEM_1), keyAlt(VK_OEM_1)},
      {"Alt+Shift+F9 passes outside split screen", VIEW_ARCHIVE, false, false, false, KEY_ALT_F9 + KEY_SHIFT,
       KEY_ALT_F9 + KEY_SHIFT},
      {"a click on a row passes", VIEW_ARCHIVE, false, false, false, KEY_MOUSE_CLICK, KEY_MOUSE_CLICK},
      {"the tag-range key passes", VIEW_SHOWALL, false, false, false, KEY_TAG_DOWN, KEY_TAG_DOWN},
      {"the log prompt's key is dropped", VIEW_ARCHIVE, false, false, false, 0x102D, 0},
      {"Ctrl+W is dropped", VIEW_ARCHIVE, false, false, false, keyCtrlChar(u'W'), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    if (c.empty) {
      model_test::SetTestFiles(dir, {});
      BuildDirFileList(FALSE);
    }
    gaUiPane[0].viewMode = c.view;
    gUi.split = c.split;
    gConfig.fSpellSearch = c.spell;
    gOpenArchive.fWindow = 1;
    gFile = FILELOOP{};
    EXPECT_EQ(FileTranslateKey(c.key), c.want);
    gOpenArchive.fWindow = 0;
    gUi.split = 0;
  }
  gaUiPane[0].viewMode = VIEW_DIRECTORY;
}

TEST_F(FileLoop, DirectoryEntriesListSubdirectoriesAndReleaseBranches) {
  SUBDIRINFO* sub = model_test::AddTestDir(dir, u"sub");
  model_test::AddTestDir(sub, u"deeper");
  model_test::AddTestDir(dir, u"other");
  sub->fSubdirsLogged = 1;
  EXPECT_EQ(run({u'w', KEY_END, u'-', kLeave}), 0x5C);  // "other", then "sub"
  EXPECT_TRUE(gafDirEntries[0]);
  EXPECT_EQ(gView.count, 2);
  EXPECT_EQ(gView.list->apEntries[1], reinterpret_cast<const ENTRYHEAD*>(sub));
  EXPECT_EQ(sub->psiChild, nullptr);  // the branch below it was released
  // 'w' again lists the files, with the files' figures counted again.
  EXPECT_EQ(run({u'w', kLeave}), 0x5C);
  EXPECT_FALSE(gafDirEntries[0]);
  EXPECT_EQ(gView.count, 20);
  EXPECT_TRUE(model_test::ModelIsConsistent(pdi));
}

// v and Alt+V on a directory entry ask for the name of a file in that directory (Esc answers the
// prompt and the window stays); nothing tries to view the directory itself.
TEST_F(FileLoop, ViewKeysOnADirectoryEntryAskForAFileInIt) {
  model_test::AddTestDir(dir, u"sub");
  gConsoleOptions.fBeep = 1;
  for (KEYCODE key : {KEYCODE(u'v'), keyAltChar(u'V')}) {
    SCOPED_TRACE(key == u'v' ? "v" : "Alt+V");
    const unsigned beeps = conHeadlessBeeps();
    EXPECT_EQ(run({u'w', key, KEY_ESC, kLeave}), 0x5C) << "Esc went to the prompt, not to the window";
    EXPECT_TRUE(gafDirEntries[0]);
    EXPECT_EQ(conHeadlessBeeps() - beeps, 0u) << "no error about viewing a directory";
    EXPECT_EQ(run({u'w', kLeave}), 0x5C);
  }
}

// With directories opening small, Enter grows a small window (the loop is called again) and puts
// an enlarged one back to its small form as it leaves; Esc leaves it small too, and without the
// option nothing changes the window's form.
TEST_F(FileLoop, EnterAndEscToggleTheSmallFormWithDirectoriesOpeningSmall) {
  const struct {
    const char* what;
    BOOL enterMode;
    BYTE small;
    KEYCODE key;
    KEYCODE result;
    BYTE smallAfter;
  } cases[] = {
      {"Enter in the small window grows it", TRUE, 1, KEY_ENTER, 1, 0},
      {"Enter in the enlarged window leaves it small", TRUE, 0, KEY_ENTER, 0, 1},
      {"Esc in the enlarged window leaves it small", TRUE, 0, KEY_ESC, 0, 1},
      {"Esc in the small window keeps it small", TRUE, 1, KEY_ESC, 0, 1},
      {"Enter without the option", FALSE, 0, KEY_ENTER, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    gfDirEnterMode = c.enterMode;
    gaPane[0].fTreeVisible = c.small;
    push({c.key});
    EXPECT_EQ(FileWindowLoop(1), c.result);
    EXPECT_EQ(gaPane[0].fTreeVisible, c.smallAfter);
    gfDirEnterMode = FALSE;
    gaPane[0].fTreeVisible = 0;
  }
}

// 'w' in the window switches the filters and the sort records with the kind, as in the tree.
TEST_F(FileLoop, DirectoryEntriesKeepTheirOwnFilterAndSortRecord) {
  model_test::AddTestDir(dir, u"sub");
  CopyPathLimited(gaszSpecText[0], u"*.*");
  CopyPathLimited(gaszSpecText[3], u"s*");
  EXPECT_EQ(run({u'w', kLeave}), 0x5C);
  EXPECT_TRUE(gafDirEntries[0]);
  EXPECT_EQ(std::u16string(u"s*"), gaszSpecText[0]) << "the directory-entries filter";
  EXPECT_EQ(std::u16string(u"*.*"), gaszSpecText[3]) << "the files filter kept aside";
  EXPECT_EQ(&gaSort[0].dir, gaSort[0].pActive);
  EXPECT_EQ(run({u'w', kLeave}), 0x5C);
  EXPECT_FALSE(gafDirEntries[0]);
  EXPECT_EQ(std::u16string(u"*.*"), gaszSpecText[0]);
  EXPECT_EQ(std::u16string(u"s*"), gaszSpecText[3]);
  EXPECT_EQ(&gaSort[0].file, gaSort[0].pActive);
  EXPECT_EQ(gView.count, 20);
  EXPECT_TRUE(model_test::ModelIsConsistent(pdi));
}

// Ctrl+F applies the filter of the history that is not in force, without a prompt, and the list
// shows what it matches; with an empty history the filter in force is applied again.
TEST_F(FileLoop, CtrlFAppliesTheOtherRecentFilter) {
  histFreeList(histListOfKind(HIST_FILESPEC));
  CopyPathLimited(gaszSpecText[0], u"*.*");
  gafSpecNotAll[0] = FALSE;
  run({keyCtrlChar(u'F'), kLeave});
  EXPECT_EQ(std::u16string(u"*.*"), gaszSpecText[0]);
  // One filter in the history: it and "*.*", which the history never keeps, take turns.
  histAddItem(HIST_FILESPEC, u"f0001?.*");
  run({keyCtrlChar(u'F'), kLeave});
  EXPECT_EQ(std::u16string(u"f0001?.*"), gaszSpecText[0]);
  EXPECT_EQ(10, dir->anMatchFiles[0]);
  run({keyCtrlChar(u'F'), kLeave});
  EXPECT_EQ(std::u16string(u"*.*"), gaszSpecText[0]) << "back to every file";
  histAddItem(HIST_FILESPEC, u"f00005.*");
  run({keyCtrlChar(u'F'), kLeave});
  EXPECT_EQ(std::u16string(u"f00005.*"), gaszSpecText[0]) << "the newest while *.* is in force";
  EXPECT_EQ(1, dir->anMatchFiles[0]);
  run({keyCtrlChar(u'F'), kLeave});
  EXPECT_EQ(std::u16string(u"f0001?.*"), gaszSpecText[0]) << "the one before while the newest is in force";
  EXPECT_EQ(10, dir->anMatchFiles[0]);
  histFreeList(histListOfKind(HIST_FILESPEC));
}

TEST_F(FileLoop, CheckEmptyFileWindowFollowsTheOptions) {
  const struct {
    BYTE emptyAccess, noMatchAccess;
    BOOL taggedOnly;
    LONG files, matching, tagged;
    KEYCODE want;
  } cases[] = {
      {0, 1, FALSE, 0, 0, 0, KEY_ESC},
      {1, 0, FALSE, 3, 0, 0, KEY_ESC},
      {1, 1, TRUE, 3, 3, 0, WindowAction::AllMatching},
      {1, 1, FALSE, 0, 0, 0, 0},
      {0, 0, FALSE, 3, 3, 0, 0},
  };
  for (const auto& c : cases) {
    gConfig.bEmptyWindowAccess = c.emptyAccess;
    gConfig.bNoMatchWindowAccess = c.noMatchAccess;
    gaUiPane[0].taggedOnly = c.taggedOnly;
    gView.files = c.files;
    gView.matching = c.matching;
    gView.tagged = c.tagged;
    EXPECT_EQ(CheckEmptyFileWindow(), c.want);
  }
}

TEST_F(FileLoop, ActiveSpellSearchFindsTypedNames) {
  gConfig.fSpellSearch = 1;
  EXPECT_EQ(run({u'F', u'0', u'0', u'0', u'1', u'2', kLeave}), 0x5C);
  EXPECT_EQ(gaPane[0].nCursor, 12);
  EXPECT_EQ(std::u16string(gaPane[0].szFileSearchName), u"F00012");
}

TEST_F(FileLoop, SplitScreenCopiesThePaneAndTagsInTheOtherPane) {
  EXPECT_EQ(run({u't', KEY_F8, u't', KEY_TAB}), 0x101B);
  EXPECT_TRUE(gUi.split);
  EXPECT_EQ(dir->anTagFiles[0], 2);
  EXPECT_EQ(dir->anTagFiles[1], 1);  // the tag copied when the screen was split
  EXPECT_EQ(gaPane[0].fWindowSuspended, 1);
  // Ctrl+F6 carries pane 0's tags over.
  EXPECT_EQ(run({KEY_CTRL_F6, kLeave}), 0x5C);
  EXPECT_EQ(dir->anTagFiles[1], 2);
  EXPECT_TRUE(model_test::ModelIsConsistent(pdi));
  EXPECT_EQ(run({KEY_F8, kLeave}), 0x5C);
  EXPECT_FALSE(gUi.split);
}

// Tab out of a tagged-only list keeps its entries untagged meanwhile, so that the list shows them
// again when the pane comes back; the tagged ones need no mark.
TEST_F(FileLoop, TabFromATaggedOnlyListKeepsItsUntaggedEntries) {
  ASSERT_EQ(run({KEY_F8, u't', KEY_DOWN, u't', KEY_CTRL_F4, KEY_HOME, u'u', KEY_TAB}), 0x101B);
  ASSERT_TRUE(gaUiPane[0].taggedOnly);
  std::vector<LONG> kept, tagged;  // indexes of the directory's files
  for (LONG i = 0; i < dir->nFiles; ++i) {
    if (dir->pFiles[i].abPaneFlags[0] & PF_KEEP) kept.push_back(i);
    if (IsTagged(&dir->pFiles[i], 0)) tagged.push_back(i);
  }
  EXPECT_EQ(1u, kept.size()) << "the entry untagged in the list";
  EXPECT_EQ(1u, tagged.size());
  EXPECT_NE(kept, tagged);
}

// F8 in the right pane's window ends the split there: pane 0 first takes that pane's state (cursor,
// tags) and the window goes on at full width, with file rows where the panes' captions stood.
TEST_F(FileLoop, UnsplitFromTheRightPaneGoesOnWithThatPane) {
  ASSERT_EQ(run({KEY_F8, KEY_TAB}), 0x101B);
  ASSERT_TRUE(gUi.split);
  SelectPanel(1);  // as the tree loop switches panes and reopens pane 1's window
  EXPECT_EQ(run({KEY_DOWN, u't', u't', KEY_F8, kLeave}), 0x5C);
  EXPECT_FALSE(gUi.split);
  EXPECT_EQ(0, gUi.pane);
  EXPECT_EQ(2, dir->anTagFiles[0]) << "pane 1's tags";
  EXPECT_EQ(3, gaPane[0].nCursor);
  EXPECT_TRUE(model_test::ModelIsConsistent(pdi));
  const WORD windowRight = WORD(gaPane[0].xText + gaPane[0].nColumns * gaPane[0].nColumnWidth);
  for (WORD r = 2; r <= gyWinLast; ++r)
    EXPECT_EQ(std::u16string::npos, consoleText(r, 0, windowRight).find(u"Current")) << "row " << r << "\n"
                                                                                      << wideToUtf8(screenText(0, WORD(gnRows - 1), gnCols));
}

// F8 in a small window splits and joins the screen with the tree still drawn above the window:
// in each pane while split, and across the screen again after.
TEST_F(FileLoop, SplittingAndJoiningKeepTheTreeAboveASmallWindow) {
  openFiles(100, 30, FD_LONGNAME, false, numbered(5), true);
  gaUiPane[0].viewMode = VIEW_DIRECTORY;
  gView.pdi = pdi;
  const std::u16string files = u"\u2514\u2500\u2500Files";
  auto treeAt = [&](WORD col) {
    for (WORD r = 2; r + 1 < gyTreeEnd; ++r)
      if (consoleText(r, col, 30).find(files) != std::u16string::npos) return true;
    return false;
  };
  ASSERT_EQ(run({KEY_F8, kLeave}), 0x5C);
  ASSERT_TRUE(gUi.split);
  EXPECT_TRUE(treeAt(1)) << "the left pane\n" << wideToUtf8(screenText(0, WORD(gnRows - 1), gnCols));
  EXPECT_TRUE(treeAt(WORD(gxSplit + 1))) << "the right pane";
  EXPECT_EQ(run({KEY_F8, kLeave}), 0x5C);
  ASSERT_FALSE(gUi.split);
  EXPECT_TRUE(treeAt(1)) << wideToUtf8(screenText(0, WORD(gnRows - 1), gnCols));
}

// Each window draws its own scroll track down its left frame, in split screen too, where no
// frame of the whole screen is drawn for it.
TEST_F(FileLoop, TheWindowDrawsItsScrollTrackDownItsLeftFrame) {
  for (bool split : {false, true}) {
    openFiles(100, 30, FD_LONGNAME, split, numbered(40));
    gView.pdi = pdi;
    conClearBox(2, 0, gyWinLast, gxLast, gAttrNormal);
    EXPECT_EQ(run({kLeave}), 0x5C);
    const PANEINFO& p = gaPane[gUi.pane];
    std::u16string column;
    for (LONG r = p.yTop; r < p.yTop + LONG(gwFileRows); ++r) column += consoleText(WORD(r), WORD(p.xLeft), 1);
    std::u16string expected(gwFileRows, gScreenOptions.wScrollTrack);
    expected[0] = gScreenOptions.wScrollThumb;
    EXPECT_EQ(expected, column) << (split ? "split screen" : "one pane");
  }
}

TEST_F(FileLoop, RefreshAfterTheFolderWentAwayClosesTheWindowOnTheParent) {
  // T: is a real folder without "Files": the window's folder went away outside the program.
  testing_fs::TempTree disk;
  testing_fs::DriveMap map("T=" + disk.path());
  EXPECT_EQ(run({u't', u't', KEY_F3, KEY_ESC, KEY_ESC}), 0);
  EXPECT_EQ(gView.psi, root);
  EXPECT_EQ(root->psiChild, nullptr);
  EXPECT_EQ(pdi->anTagFiles[0], 0);
  EXPECT_EQ(gView.count, 0);
  EXPECT_TRUE(model_test::ModelIsConsistent(pdi));
}

}  // namespace

namespace {

class FileLoopMouse : public FileLoop {
 protected:
  // The window entered and left again, its state kept for single steps.
  void SetUp() override {
    FileLoop::SetUp();
    push({kLeave});
    (void)FileWindowLoop(1);
    gFile.next = 0;
  }
  KEYCODE click(KEYCODE key, WORD column, WORD row, bool shift = false) {
    gKeyDetail = DWORD(column) << 16 | row | (shift ? DWORD(KEY_SHIFT) : 0);
    return FileLoopStep(key, true);
  }
};

TEST_F(FileLoopMouse, ClicksMoveTagOpenAndView) {
  const struct {
    const char* what;
    KEYCODE key;
    WORD row;
    bool shift;
    LONG cursor;
    LONG tagged;
    KEYCODE next;
  } steps[] = {
      {"a click on row 7 takes the cursor to entry 5", KEY_MOUSE_CLICK, 7, false, 5, 0, 0},
      {"a Shift-click tags from the old cursor to the new", KEY_MOUSE_CLICK, 10, true, 8, 4, 0},
      {"a Shift-click from a tagged entry untags", KEY_MOUSE_CLICK, 9, true, 7, 2, 0},
      {"a click beyond the list does nothing", KEY_MOUSE_CLICK, 25, false, 7, 2, 0},
      {"a double click on the cursor row opens", KEY_MOUSE_DOUBLE, 9, false, 7, 2, u'o'},
      {"a double click elsewhere moves", KEY_MOUSE_DOUBLE, 2, false, 0, 2, 0},
      {"a right double click on the cursor row views", KEY_MOUSE_RDOUBLE, 2, false, 0, 2, u'v'},
      {"the row below the list steps down", KEY_MOUSE_BELOW, 29, false, 0, 2, KEY_DOWN},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    EXPECT_EQ(click(s.key, 10, s.row, s.shift), s.next);
    EXPECT_EQ(gFile.cursor, s.cursor);
    EXPECT_EQ(dir->anTagFiles[0], s.tagged);
  }
  EXPECT_TRUE(model_test::ModelIsConsistent(pdi));
}

TEST_F(FileLoopMouse, RightClickTagsWithTheOptionElseAsksForTheMenu) {
  gConfig.fRightClickTags = 1;
  EXPECT_EQ(click(KEY_MOUSE_RIGHT, 10, 4), 0);
  EXPECT_EQ(gFile.cursor, 2);
  EXPECT_EQ(dir->anTagFiles[0], 1);
  EXPECT_EQ(click(KEY_MOUSE_RIGHT, 10, 4), 0);
  EXPECT_EQ(dir->anTagFiles[0], 0);
  gConfig.fRightClickTags = 0;
  gnPendingKeys = 0;
  EXPECT_EQ(click(KEY_MOUSE_RIGHT, 10, 5), 0);
  EXPECT_EQ(gFile.cursor, 3);
  ASSERT_EQ(gnPendingKeys, 1);
  EXPECT_EQ(gPendingKeys[0], KEY_SHIFT_F10);
}

}  // namespace

namespace {

// The history holds two paths, newest last (the position on it): the keys that leave for the tree
// leave with the step or the chosen path, the others stay in the window.
// A directory or branch window left other than towards the directory history makes its directory
// the newest bookmark when the history holds it; a branch window's bookmark keeps the lower-case
// drive letter that brings the branch window back. Other views leave the bookmarks alone.
TEST_F(FileLoop, LeavingAWindowRefreshesItsBookmark) {
  const std::u16string path = dir->pszFullName;
  const std::u16string branch = u"t" + path.substr(1);
  const std::u16string other = pdi->psiRoot->pszFullName;
  const struct {
    const char* what;
    WORD view;
    std::vector<KEYCODE> keys;
    KEYCODE result;
    std::u16string newest;
  } cases[] = {
      {"a directory window left with Esc", VIEW_DIRECTORY, {KEY_ESC}, 0, path},
      {"a directory window left for the tree", VIEW_DIRECTORY, {kLeave}, 0x5C, path},
      {"a branch window left with Esc", VIEW_BRANCH, {KEY_ESC}, 0, branch},
      {"a branch window left for a step back", VIEW_BRANCH, {KEY_ALT_LEFT}, KEY_ALT_LEFT, other},
      {"a directory window left for the history list", VIEW_DIRECTORY, {KEY_F11, KEY_ENTER}, 0x103A, other},
      {"a showall window", VIEW_SHOWALL, {KEY_ESC}, 0, other},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DirHistory(3, 0, nullptr);
    DirHistory(0, c.view == VIEW_BRANCH, path.c_str());
    DirHistory(0, 0, other.c_str());
    gaUiPane[0].viewMode = c.view;
    gView.psi = dir;
    RebuildFileList();
    gaPane[0].nCursor = gaPane[0].nFirstShown = 0;
    EXPECT_EQ(c.result, run(c.keys));
    ASSERT_EQ(2, int(DirHistory(4, 0, nullptr)));
    EXPECT_EQ(c.newest, std::u16string(gaszDirHistory[1]));
  }
  DirHistory(3, 0, nullptr);
  gaUiPane[0].viewMode = VIEW_DIRECTORY;
}

// A wider window kept by position with no file remembered for its directory starts on the entry
// at the remembered cursor of the directory the directory history stands on.
TEST_F(FileLoop, WithoutARememberedFileTheHistorysDirectoryPlacesTheCursor) {
  gConfig.fKeepFilePosition = 1;
  WCHAR fifth[1026];
  const struct {
    const char* what;
    bool bookmark;
    bool rememberedFile;
    LONG cursor;
  } cases[] = {
      {"the bookmarked directory's remembered cursor", true, false, 12},
      {"no bookmark", false, false, 0},
      {"a remembered file comes first", true, true, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RememberedFilesB(2, nullptr, nullptr);
    DirHistory(3, 0, nullptr);
    if (c.bookmark) DirHistory(0, 0, dir->pszFullName);
    dir->anFileCursor[0] = LONG(dir->pFiles[12].dwOrdinal);
    gView.psi = pdi->psiRoot;
    gaUiPane[0].viewMode = VIEW_BRANCH;
    RebuildFileList();
    ASSERT_EQ(20, gView.count);
    ASSERT_TRUE(GetEntryPath(fifth, gView.list->apEntries[5]));
    if (c.rememberedFile) RememberedFilesB(0, pdi->psiRoot->pszFullName, fifth);
    gaPane[0].nCursor = gaPane[0].nFirstShown = 0;
    EXPECT_EQ(0x5C, run({kLeave}));
    EXPECT_EQ(c.cursor, gaPane[0].nCursor);
  }
  RememberedFilesB(2, nullptr, nullptr);
  DirHistory(3, 0, nullptr);
  gaUiPane[0].viewMode = VIEW_DIRECTORY;
}

TEST_F(FileLoop, HistoryKeysLeaveForTheTreeAndCtrlInsCopiesNames) {
  const KEYCODE ctrlClose = keyCtrl(VK_OEM_6);
  const struct {
    const char* what;
    std::vector<KEYCODE> keys;
    KEYCODE result;
    int count;  // history entries afterwards
  } cases[] = {
      {"[ leaves for a step back", {u'['}, KEY_ALT_LEFT, 2},
      {"Alt+Left leaves for a step back", {KEY_ALT_LEFT}, KEY_ALT_LEFT, 2},
      {"] at the newest entry stays", {u']', kLeave}, 0x5C, 2},
      {"Alt+Right at the newest entry stays", {KEY_ALT_RIGHT, kLeave}, 0x5C, 2},
      {"F11 and Enter leaves for the chosen path", {KEY_F11, KEY_ENTER}, 0x103A, 2},
      {"F11 and Esc stays", {KEY_F11, KEY_ESC, kLeave}, 0x5C, 2},
      {"Ctrl+] forgets the history", {ctrlClose, kLeave}, 0x5C, 0},
      {"Ctrl+Ins copies and stays", {KEY_CTRL_INSERT, u'N', kLeave}, 0x5C, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    DirHistory(3, 0, nullptr);
    DirHistory(0, 0, pdi->psiRoot->pszFullName);
    DirHistory(0, 0, dir->pszFullName);
    gszJumpPath[0] = 0;
    clipUseDesktopTools(false);
    ClipboardText(1, u"before", 7, 0, nullptr);
    EXPECT_EQ(run(c.keys), c.result);
    EXPECT_EQ(c.count, int(DirHistory(4, 0, nullptr)));
    if (c.result == 0x103A) { EXPECT_EQ(std::u16string(dir->pszFullName), std::u16string(gszJumpPath)); }
    if (c.keys[0] == KEY_CTRL_INSERT) {
      WCHAR out[1025];
      ClipboardText(0, nullptr, 0, 0, out);
      EXPECT_NE(u"before", std::u16string(out));
    }
    DirHistory(3, 0, nullptr);
  }
}

}  // namespace

namespace {

// Alt+Z: the saved-volumes dialog from the file window. Saving keeps the window on its entry;
// loading leaves it at once for the tree, which opens the restored panes; save and quit quits.
// The volume file goes beside the history file, in a real folder mapped to H:.
TEST_F(FileLoop, AltZSavesResumesLoadsAndQuits) {
  testing_fs::TempTree home;
  testing_fs::DriveMap map("H=" + home.path());
  CopyPathLimited(gszHistFile, u"H:\\QDR.HST");
  gszQlogFile[0] = 0;
  gConfig.fConfirmQuit = 0;
  const std::string saved = home / "TEMP.QLOG";

  EXPECT_EQ(run({KEY_DOWN, KEY_DOWN, keyAltChar(u'Z'), keyAltChar(u'R'), kLeave}), 0x5C);
  EXPECT_TRUE(std::filesystem::exists(saved));
  EXPECT_EQ(gaPane[0].nCursor, 2);
  const LONG ordinal = LONG(gView.list->apEntries[2]->dwOrdinal);

  // Loading releases every volume the list pointed into: the window leaves without its leaving
  // steps, its list gone, the tree on the restored folder.
  EXPECT_EQ(run({keyAltChar(u'Z'), keyAltChar(u'L')}), WindowAction::Refresh);
  EXPECT_EQ(gView.list, nullptr);
  EXPECT_EQ(gView.count, 0);
  ASSERT_NE(gView.psi, nullptr);
  EXPECT_EQ(std::u16string(gView.psi->pszFullName), u"T:\\Files");
  EXPECT_EQ(gView.psi->nFiles, 20);
  EXPECT_EQ(gView.psi->anFileCursor[0], ordinal) << "the cursor was saved with the folder";
  EXPECT_TRUE(model_test::ModelIsConsistent(gView.pdi));

  dir = gView.psi;
  BuildDirFileList(FALSE);
  EXPECT_EQ(run({keyAltChar(u'Z'), u'Z'}), KEYCODE(u'q'));
  EXPECT_TRUE(std::filesystem::exists(saved));
  gszHistFile[0] = 0;
}

// ',' and '.' leave a tagged-only window for another volume: the view remembered for this volume
// becomes its tagged-only form, so that coming back reopens it tagged-only.
TEST_F(FileLoop, LeavingATaggedOnlyWindowForAnotherVolumeKeepsItTaggedOnly) {
  model_test::AddTestVolume('U');
  const struct {
    const char* what;
    LONG viewKey;
    BOOL taggedOnly;
    KEYCODE key;
    LONG after;
  } cases[] = {
      {"directory window, previous volume", KEY_ENTER, TRUE, u',', 0x1061},
      {"reopened directory window, next volume", 0x1060, TRUE, u'.', 0x1061},
      {"branch window", u'b', TRUE, u',', 0x1063},
      {"reopened branch window", 0x1062, TRUE, u'.', 0x1063},
      {"a window listing every file", KEY_ENTER, FALSE, u',', KEY_ENTER},
      {"a typed Esc", KEY_ENTER, TRUE, KEY_ESC, KEY_ENTER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    gView.pdi = pdi;
    gView.psi = dir;
    pdi->anViewKey[0] = c.viewKey;
    gaUiPane[0].taggedOnly = c.taggedOnly;
    EXPECT_EQ(run({c.key}), c.key == KEY_ESC ? 0 : c.key);
    EXPECT_EQ(pdi->anViewKey[0], c.after);
    EXPECT_FALSE(gaUiPane[0].taggedOnly);
  }
}

// Alt+R: the release prompt for the window's volume. Releasing the only volume leaves for the log
// prompt with nothing left; releasing it beside another makes the other current and the tree
// shows it ('R').
TEST_F(FileLoop, AltRReleasesTheVolumeUnderTheWindow) {
  EXPECT_EQ(run({keyAltChar(u'R'), u'T'}), 0x102D);
  EXPECT_EQ(gnDisks, 0);
  EXPECT_EQ(gView.pdi, nullptr);
  EXPECT_EQ(gView.psi, nullptr);
  EXPECT_EQ(gView.count, 0);

  TearDown();
  SetUp();
  DISKINFO* other = model_test::AddTestVolume('U');
  gView.pdi = pdi;
  gView.psi = dir;
  EXPECT_EQ(run({KEY_DOWN, keyAltChar(u'R'), u'T'}), KEYCODE(u'R'));
  EXPECT_EQ(gnDisks, 1);
  EXPECT_EQ(gView.pdi, other);
  EXPECT_EQ(gView.psi, other->psiRoot);
  EXPECT_EQ(gView.count, 0);
  EXPECT_TRUE(model_test::ModelIsConsistent(other));
}

// An error a command leaves on the bar's rows (a read-only file that may not be edited, Ctrl+E
// without tagged files) gives way to the file window's bar before the next key is read.
TEST_F(FileLoop, AnErrorOnTheBarsRowsGivesWayToTheBarBeforeTheNextKey) {
  static std::vector<std::u16string> seen;
  auto* const macroPrompt = gCommandHooks.macroPrompt;
  gCommandHooks.macroPrompt = [](int) {
    seen = gridBottomRows();
    return 0;
  };
  kbdOpenInput(1);  // the errors wait for their answer on the console
  gConfig.fNoEditReadOnly = 1;
  const_cast<ENTRYHEAD*>(gView.list->apEntries[0])->wAttrib |= 0x0001;
  const struct {
    const char* what;
    std::vector<KEYCODE> keys;  // the command and the key that answers its error
  } cases[] = {
      {"e on a read-only file", {u'e', KEY_ENTER}},
      {"Ctrl+E without tagged files", {keyCtrlChar(u'E'), KEY_ENTER}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    seen.clear();
    std::vector<KEYCODE> keys = c.keys;
    keys.insert(keys.end(), {KEY_F12, kLeave});
    run(keys);
    EXPECT_EQ(3u, seen.size());
    if (seen.size() != 3) continue;
    EXPECT_TRUE(seen[0].starts_with(u"FILE      Attributes")) << wideToUtf8(seen[0]);
    EXPECT_TRUE(seen[1].starts_with(u"COMMANDS  Move")) << wideToUtf8(seen[1]);
    EXPECT_TRUE(seen[2].starts_with(u"\u25C4\u2500\u2518 Tree  F1 Help")) << wideToUtf8(seen[2]);
  }
  const_cast<ENTRYHEAD*>(gView.list->apEntries[0])->wAttrib &= WORD(~0x0001);
  ghConIn = nullptr;
  gCommandHooks.macroPrompt = macroPrompt;
}

// Ctrl+F4 draws its own label again under the held Ctrl key: what a second press would do.
TEST_F(FileLoop, CtrlF4RewritesItsLabel) {
  gScreenState = SCREEN_FILES;
  ShowKeyBar(1, 1);  // Ctrl is held: its bar stands on the rows
  run({u't', u't', KEY_CTRL_F4, kLeave});
  EXPECT_TRUE(gaUiPane[0].taggedOnly);
  EXPECT_NE(row(gyMsg).find(u"Show matching"), std::u16string::npos) << std::string(row(gyMsg).begin(), row(gyMsg).end());
  run({KEY_CTRL_F4, kLeave});
  EXPECT_FALSE(gaUiPane[0].taggedOnly);
  EXPECT_NE(row(gyMsg).find(u"Show tags only"), std::u16string::npos);
  gwModifierBar = 0;
}

// Ctrl+F4 draws the window's title again: its corner shows the tagged-only mark while the window
// lists the tagged entries only, and loses it when all matching entries come back.
TEST_F(FileLoop, CtrlF4MarksTheTitleWhileTaggedOnly) {
  gScreenState = SCREEN_FILES;
  DrawScreenFrame(0);
  ASSERT_NE(u"\u2666", consoleText(0, 0, 1));
  run({u't', u't', KEY_CTRL_F4, kLeave});
  EXPECT_EQ(u"\u2666", consoleText(0, 0, 1)) << "the tagged-only mark";
  run({KEY_CTRL_F4, kLeave});
  EXPECT_NE(u"\u2666", consoleText(0, 0, 1)) << "the mark after all matching came back";
}

// A bar chosen with F4 serves one key: after that key the window's page is the plain bar again,
// so that a bar drawn later (after the viewer, a prompt) is the plain one and the next key is
// plain too.
TEST_F(FileLoop, ABarChosenWithF4ServesOneKey) {
  kbdOpenInput(1);
  FlushConsoleInputBuffer(ghConIn);
  gScreenState = SCREEN_FILES;
  gwKeyBarPage = 1;
  ShowKeyBar(gwKeyBarPage, 1);
  queueKeyDown('T', u't');
  EXPECT_EQ(keyCtrl('T'), ReadWindowKey()) << "t counts as Ctrl+T";
  EXPECT_EQ(0, gwKeyBarPage);
  ShowKeyBar(gwKeyBarPage, 1);  // as the window does after the viewer
  EXPECT_EQ(0, gwModifierBar);
  queueKeyDown('X', u'x');
  EXPECT_EQ(KEYCODE(u'x'), ReadWindowKey()) << "the next key is plain";
  FlushConsoleInputBuffer(ghConIn);
  ghConIn = nullptr;
  gwKeyBarPage = 0;
  gwModifierBar = 0;
}

// The companion program's keys report the cursor entry with their letters while the exchange is
// on; y then reaches the assist command.
TEST_F(FileLoop, CompanionKeysReportTheCursorEntry) {
  static std::string letters;
  static int index = -1;
  letters.clear();
  const auto programsExchange = gCommandHooks.qaapExchange;
  gCommandHooks.qaapExchange = [](int, char, char state, BYTE, int fileIndex, const WCHAR*) {
    if (std::string("=-+_y").find(state) != std::string::npos) {
      letters += state;
      index = fileIndex;
    }
    return 0;
  };
  gQaapMode.fActive = 1;
  gConsoleOptions.fBeep = 1;
  const unsigned beeps = conHeadlessBeeps();
  EXPECT_EQ(run({KEY_DOWN, keyAlt(VK_OEM_PLUS), KEY_ALT + KEY_SHIFT + VK_OEM_PLUS, KEY_DOWN,
                 keyAlt(VK_OEM_MINUS), KEY_ALT + KEY_SHIFT + VK_OEM_MINUS, u'y', KEY_ESC, kLeave}),
            0x5C);
  EXPECT_EQ(letters, "=+-_y") << "y opened the assist prompt";
  EXPECT_EQ(index, 2);
  EXPECT_EQ(conHeadlessBeeps() - beeps, 0u);
  gQaapMode.fActive = 0;
  gCommandHooks.qaapExchange = programsExchange;
}

// The companion program follows the window: every command ends with the cursor entry reported
// ('@', also after a cursor move), and the commands it must know of are announced before they run.
TEST_F(FileLoop, TheCompanionFollowsTheCursorAndIsToldOfCommands) {
  static std::string told;
  told.clear();
  const auto programsExchange = gCommandHooks.qaapExchange;
  gCommandHooks.qaapExchange = [](int, char, char state, BYTE, int fileIndex, const WCHAR*) {
    told += state;
    told += char('0' + fileIndex);
    told += ' ';
    return 0;
  };
  gQaapMode.fActive = 1;
  run({KEY_DOWN, KEY_DOWN, KEY_UP, u',', u'.', kLeave});
  EXPECT_EQ(told, "@0 @1 @2 @1 <1 @1 >1 @1 @1 ");
  // A rename is announced as a change of files and reported as done only when it was.
  testing_fs::TempTree disk;
  twentyFiles(disk);
  testing_fs::DriveMap map("T=" + disk.path());
  told.clear();
  run({u'r', KEY_ESC, u'r', u'a', u'.', u'd', u'a', u't', KEY_ENTER, kLeave});
  ASSERT_TRUE(std::filesystem::exists(disk / "Files/a.dat"));
  EXPECT_EQ(told.substr(0, 15), "@1 h1 @1 h1 r1 ") << told;  // the window opens where it was left
  gQaapMode.fActive = 0;
  gCommandHooks.qaapExchange = programsExchange;
}

// Alt+F6 steps the file colours: none, black and white, the full colours again.
TEST_F(FileLoop, AltF6StepsTheColourModeAndComesBack) {
  const BYTE normal = gAttrNormal;
  run({KEY_ALT_F6, kLeave});
  EXPECT_EQ(gwFileColours, 1);
  EXPECT_FALSE(gfMonoColours);
  run({KEY_ALT_F6, kLeave});
  EXPECT_EQ(gwFileColours, 2);
  EXPECT_TRUE(gfMonoColours);
  EXPECT_EQ(gAttrNormal, 0xF0);
  run({KEY_ALT_F6, kLeave});
  EXPECT_EQ(gwFileColours, 0);
  EXPECT_FALSE(gfMonoColours);
  EXPECT_EQ(gAttrNormal, normal);
}

// Alt+K sets the tree's size column and reads the window's folder again (a real one on T:).
TEST_F(FileLoop, AltKChoosesTheTreeSizeColumn) {
  testing_fs::TempTree disk;
  twentyFiles(disk);
  testing_fs::DriveMap map("T=" + disk.path());
  EXPECT_EQ(run({KEY_DOWN, keyAltChar(u'K'), u'C', kLeave}), 0x5C);
  EXPECT_EQ(gHistToggles.bTreeSizeColumn, 5) << "file counts of the directory, all files";
  EXPECT_EQ(gaPane[0].nCursor, 1);
  EXPECT_EQ(gView.count, 20);
}

// A new filter ends as the commands on tagged entries end: the cursor at the top, or with the
// restore-position option on the entry it was on.
TEST_F(FileLoop, ANewFilterPlacesTheCursorByTheRestorePositionOption) {
  const struct {
    BYTE restore;
    LONG cursor;
  } cases[] = {{0, 0}, {1, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.restore ? "restore on" : "restore off");
    TearDown();
    SetUp();
    gConfig.fRestoreAfterCtrl = c.restore;
    std::vector<KEYCODE> keys(15, KEY_DOWN);
    for (char16_t ch : std::u16string_view(u"f0001?.*")) keys.push_back(ch);
    keys.insert(keys.begin() + 15, u'f');
    keys.push_back(KEY_ENTER);
    keys.push_back(kLeave);
    EXPECT_EQ(run(keys), 0x5C);
    EXPECT_EQ(gView.count, 10);
    EXPECT_EQ(gaPane[0].nCursor, c.cursor);
    CopyPathLimited(gaszSpecText[0], u"*.*");
    gafSpecNotAll[0] = FALSE;
  }
}

// A rename that changes where a name belongs in a list sorted by name leaves the directory's files
// sorted again once the window is left, so the next window shows them in order.
TEST_F(FileLoop, ARenamedFileTakesItsPlaceInTheDirectoryWhenTheWindowIsLeft) {
  testing_fs::TempTree disk;
  twentyFiles(disk);
  testing_fs::DriveMap map("T=" + disk.path());
  gaSort[0].file.bCriterion = SORT_NAME;
  gaSort[0].file.fDescending = 0;
  EXPECT_EQ(run({KEY_DOWN, KEY_DOWN, u'r', u'a', u'.', u'd', u'a', u't', KEY_ENTER, kLeave}), 0x5C);
  ASSERT_TRUE(std::filesystem::exists(disk / "Files/a.dat"));
  WCHAR name[260];
  GetEntryDisplayName(name, &dir->pFiles[0]);
  EXPECT_EQ(std::u16string(u"a.dat"), name) << "the directory's files in name order";
  GetEntryDisplayName(name, &dir->pFiles[2]);
  EXPECT_EQ(std::u16string(u"f00001.dat"), name);
}

// With the automatic refresh "Always", e and Ctrl+E read the cursor entry's directory again after
// the editor in every view (a branch window here), and Ctrl+O after opening the tagged files (here
// refused at its question): a file made meanwhile joins the list.
TEST_F(FileLoop, EditingAndOpeningRereadTheDirectoryWhenRefreshIsAlways) {
  testing_fs::TempTree disk;
  twentyFiles(disk);
  testing_fs::DriveMap map("T=" + disk.path());
  const std::string editor = gszEditor;
  std::snprintf(gszEditor, sizeof gszEditor, "%s", "true");
  gConfig.bAutoRefresh = 0;
  gConfig.fShowEditPrompt = 0;
  gConfig.fNoEditReadOnly = 0;
  const struct {
    const char* what;
    std::vector<KEYCODE> keys;
    const char* made;  // the file made on disk while the window is open
  } cases[] = {
      {"e", {u'e', kLeave}, "Files/new1.dat"},
      {"Ctrl+E", {u't', KEY_UP, keyCtrlChar(u'E'), kLeave}, "Files/new2.dat"},
      {"Ctrl+O", {u't', u't', u't', u't', u't', u't', keyCtrlChar(u'O'), u'n', kLeave}, "Files/new3.dat"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    gaUiPane[0].viewMode = VIEW_BRANCH;
    RebuildFileList();
    const LONG before = gView.count;
    std::ofstream(disk / c.made) << "y";
    run(c.keys);
    EXPECT_EQ(gView.count, before + 1) << "the directory was read again";
  }
  std::snprintf(gszEditor, sizeof gszEditor, "%s", editor.c_str());
  gaUiPane[0].viewMode = VIEW_DIRECTORY;
}

// Ctrl+E in a tagged-only window marks the cursor entry's directory changed on disk and its volume
// changed, so that the tree reads it again; a window that lists every entry marks nothing.
TEST_F(FileLoop, CtrlEInATaggedOnlyWindowMarksTheDirectoryChanged) {
  const std::string editor = gszEditor;
  std::snprintf(gszEditor, sizeof gszEditor, "%s", "true");
  gConfig.fNoEditReadOnly = 0;
  for (const bool taggedOnly : {false, true}) {
    SCOPED_TRACE(taggedOnly ? "tagged only" : "every entry");
    TearDown();
    SetUp();
    std::snprintf(gszEditor, sizeof gszEditor, "%s", "true");
    dir->bChangeBits = 0;
    pdi->bChanged = 0;
    std::vector<KEYCODE> keys = {u't', u't', KEY_UP};
    if (taggedOnly) keys.push_back(KEY_CTRL_F4);
    keys.insert(keys.end(), {keyCtrlChar(u'E'), kLeave});
    run(keys);
    EXPECT_EQ(taggedOnly, (dir->bChangeBits & NC_CHANGED) != 0);
    EXPECT_EQ(taggedOnly ? 1 : 0, pdi->bChanged);
  }
  std::snprintf(gszEditor, sizeof gszEditor, "%s", editor.c_str());
}

// ';' in a tagged-only global window keeps the cursor as the entry's place in the whole list, the
// list the view shows when it opens again; outside tagged-only the place is the list's own.
TEST_F(FileLoop, ShowingTheEntryInTheTreeKeepsItsPlaceInTheWholeGlobalList) {
  const struct {
    const char* what;
    std::vector<KEYCODE> keys;
    LONG kept;
  } cases[] = {
      {"tagged only", {KEY_CTRL_F4, KEY_DOWN, u';'}, 10},
      {"every entry", {KEY_UP, KEY_UP, u';'}, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    gaUiPane[0].viewMode = VIEW_GLOBAL;
    RebuildFileList();
    ASSERT_EQ(gView.count, 20);
    std::vector<KEYCODE> keys(5, KEY_DOWN);
    keys.push_back(u't');
    keys.insert(keys.end(), 4, KEY_DOWN);
    keys.push_back(u't');
    keys.insert(keys.end(), c.keys.begin(), c.keys.end());
    EXPECT_EQ(run(keys), 0x5C);
    EXPECT_EQ(pdi->anViewCursor[0], c.kept);
    gaUiPane[0].viewMode = VIEW_DIRECTORY;
  }
}

// The commands on the tagged subdirectories are reached in directory-entries mode only: the
// release of a tagged subdirectory lets go of what is logged below it.
TEST_F(FileLoop, TaggedSubdirectoryKeysWorkInDirectoryEntriesOnly) {
  SUBDIRINFO* sub = model_test::AddTestDir(dir, u"sub");
  model_test::AddTestDir(sub, u"inner");
  sub->abPaneFlags[0] |= PF_TAGGED;
  EXPECT_EQ(run({keyCtrl(VK_SUBTRACT), kLeave}), 0x5C);
  EXPECT_NE(sub->psiChild, nullptr) << "not in directory-entries mode";
  EXPECT_EQ(run({u'w', keyCtrl(VK_OEM_MINUS), kLeave}), 0x5C);
  EXPECT_EQ(sub->psiChild, nullptr);
}

}  // namespace

namespace {

// A window opened in split screen over its pane's tree draws that pane's statistics panel by the
// split-statistics mode (the tree's captions would stand over the window's figures) and clears its
// whole area, the last cell of the old tree divider included.
TEST_F(FileLoop, ASplitWindowDrawsItsPanesPanelAndCoversTheTreeDivider) {
  struct Case {
    const char* what;
    BYTE mode;
    WORD pane;
  };
  const Case cases[] = {
      {"Current, left pane", 1, 0},
      {"Current, right pane", 1, 1},
      {"Both, left pane", 2, 0},
      {"Both, right pane", 2, 1},
  };
  for (const Case& c : cases) {
    openFiles(130, 32, FD_LONGNAME, true, numbered(20), true);
    gbSplitStatsChoice = c.mode;
    LayoutFileWindow(-1);
    for (WORD p : {0, 1}) {
      gaPane[p].fTreeVisible = 1;
      gaPane[p].fInFileWindow = 0;
      gaUiPane[p].viewMode = VIEW_DIRECTORY;
    }
    SelectPanel(c.pane);
    gScreenState = SCREEN_TREE;
    DrawScreenFrame(1);
    gaPane[c.pane].fTreeVisible = 0;
    gScreenState = SCREEN_FILES;
    BuildDirFileList(FALSE);
    EXPECT_EQ(run({kLeave}), 0x5C) << c.what;
    const std::string screen = wideToUtf8(screenText(0, WORD(gnRows - 1), gnCols));
    const WORD d = c.mode == 2 && c.pane == 0 ? WORD(gxSplit - 1) : gxLast;
    EXPECT_EQ(u"DIRECTORY Statistics", consoleText(8, WORD(d - 20), 20)) << c.what << "\n" << screen;
    EXPECT_EQ(u"Current File", consoleText(18, WORD(d - 15), 12)) << c.what;
    const PANEINFO& p = gaPane[c.pane];
    const int width = gwTreeWidth + (c.pane == 1 && c.mode == 1 ? 1 : 0);
    EXPECT_EQ(std::u16string::npos, consoleText(WORD(gyTreeEnd - 1), WORD(p.xText), width).find(u'\u2500'))
        << c.what << "\n" << screen;
    SelectPanel(0);
  }
}

}  // namespace
