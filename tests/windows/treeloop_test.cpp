#include "windows/treeloop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "commands/dirhistory.h"
#include "common/console_ui_support.h"
#include "common/golden_support.h"
#include "common/temptree.h"
#include "core/layout.h"
#include "core/upkeep.h"
#include "core/filespec.h"
#include "core/sort.h"
#include "core/tree.h"
#include "core/treelines.h"
#include "settings/options.h"
#include "ui/keys.h"
#include "ui/hooks.h"
#include "ui/prompts.h"
#include "ui/services.h"
#include "views/filelayout.h"
#include "views/filelist.h"
#include "views/treecursor.h"
#include "views/treepaint.h"
#include "views/views_support.h"
#include "windows/filewindow.h"
#include "windows/quit.h"
#include "windows/treekeys.h"
#include "core/display.h"
#include "platform/console.h"
#include "platform/process.h"
#include "platform/wstr.h"
#include "ui/keybars.h"
#include "windows/treeloop_support.h"

namespace {

using model_test::SetTestFiles;

// The loop's decisions: the current directory (and the pane and quit state) after keys.
TEST_F(TreeLoop, KeysDecideTheCurrentDirectory) {
  const struct {
    const char* what;
    std::function<void()> before;
    std::initializer_list<KEYCODE> keys;
    const char16_t* current;
  } cases[] = {
      {"Down, Down", [] {}, {KEY_DOWN, KEY_DOWN}, u"a1"},
      {"End then Home", [] {}, {KEY_END, KEY_HOME}, u"\\"},
      {"Right on the root goes down", [] {}, {KEY_RIGHT}, u"a"},
      {"an upper-case letter jumps (speed search off)", [] {}, {u'C'}, u"c"},
      {"speed search types a prefix", [] { gConfig.fSpellSearch = 1; }, {u'B', u'1'}, u"b1"},
      {"Shift+Esc ends the search where it began", [] { gConfig.fSpellSearch = 1; }, {u'B', KEY_SHIFT_ESC}, u"\\"},
      {"'\"' recalls the last search", [] { gConfig.fSpellSearch = 1; }, {u'C', KEY_HOME, u'x', u'"'}, u"c"},
      {"the new pane of F8 recalls the search too", [] { gConfig.fSpellSearch = 1; },
       {u'C', KEY_HOME, KEY_F8, KEY_HOME, u'"'}, u"c"},
      {"/GK: '+' and '-' change disks, ',' does nothing", [] { gKeyOptions.fLegacyKeys = 1; }, {KEY_DOWN, u',', u'+'}, u"a"},
      {"Tab goes to the next sibling outside split screen", [] {}, {KEY_DOWN, KEY_TAB}, u"beta"},
      {"F6 on a hides its branch", [] {}, {KEY_DOWN, KEY_F6, KEY_DOWN}, u"beta"},
      {"'-' releases a's branch", [] {}, {KEY_DOWN, u'-', KEY_DOWN}, u"beta"},
      {"a key without a command changes nothing", [] {}, {KEY_DOWN, KEY_ALT_F11}, u"a"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    k.before();
    press(k.keys);
    EXPECT_EQ(std::u16string(k.current), current());
    EXPECT_EQ(0, gTree.quitKey);
    gConfig.fSpellSearch = 0;
    gaPane[0].bDirSearchNameLen = gaPane[0].bDirSearchExtLen = 0;
    for (SEARCHMEMORY& m : gaSearchMemory) m = SEARCHMEMORY();
    TearDown();
  }
  SetUp();
}

TEST_F(TreeLoop, TheSettleKeyKeepsTheDiskRecordInStep) {
  press({KEY_DOWN, KEY_DOWN, KEY_DOWN});
  EXPECT_EQ(u"a2", current());
  EXPECT_EQ(std::u16string(u"T:\\a\\a2"), pdi->szSavedPathname[0]);
  EXPECT_EQ(0, pdi->Offset[0]);
  EXPECT_EQ(3, pdi->yBar[0]);
  EXPECT_NE(std::u16string::npos, row(1).find(u"4/7")) << "the position counter";
  // A lost line (the picture rebuilt without the directory) makes the first line current.
  a->fSubdirsLogged = 0;
  a1->fShown = a2->fShown = 0;
  RebuildAndLocate();
  EXPECT_EQ(u"\\", current());
  EXPECT_EQ(0, gTree.bar);
}

TEST_F(TreeLoop, SplitScreenAndPaneSwitch) {
  press({KEY_DOWN, KEY_F8});
  EXPECT_TRUE(gUi.split);
  EXPECT_EQ(1, gUi.pane);
  EXPECT_EQ(u"a", current()) << "the new pane starts where the first one was";
  press({KEY_DOWN, KEY_DOWN, KEY_DOWN});
  EXPECT_EQ(u"beta", current());
  press({KEY_TAB});
  EXPECT_EQ(0, gUi.pane) << "Tab switches panes in split screen";
  EXPECT_EQ(u"a", current());
  press({KEY_TAB});
  EXPECT_EQ(u"beta", current());
  press({KEY_F8});
  EXPECT_FALSE(gUi.split);
  EXPECT_EQ(0, gUi.pane);
  EXPECT_EQ(u"beta", current()) << "the current pane's place is kept";
}

// Switching to a pane whose file window was left open reopens that window by its view's key,
// unless its directory has nothing to show.
TEST_F(TreeLoop, PaneSwitchReopensASuspendedWindow) {
  const struct {
    const char* what;
    KEYCODE dir;
    WORD view;
    BOOL taggedOnly;
    KEYCODE next;
  } cases[] = {
      {"directory window", u'B', VIEW_DIRECTORY, FALSE, 0x1060},
      {"tagged-only directory window", u'B', VIEW_DIRECTORY, TRUE, 0x1061},
      {"branch window", u'B', VIEW_BRANCH, FALSE, 0x1062},
      {"global window", u'C', VIEW_GLOBAL, FALSE, 0x1066},
      {"directory window on a directory without files", u'C', VIEW_DIRECTORY, FALSE, WindowAction::Refresh},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    press({KEY_HOME, c.dir, KEY_F8});
    ASSERT_TRUE(gUi.split);
    ASSERT_EQ(1, gUi.pane);
    gaPane[0].fWindowSuspended = 1;
    gaUiPane[0].viewMode = c.view;
    gaUiPane[0].taggedOnly = c.taggedOnly;
    EXPECT_EQ(c.next, DispatchTreeKey(0x101B));
    EXPECT_EQ(0, gUi.pane);
    EXPECT_EQ(c.next != WindowAction::Refresh, gaPane[0].fWindowSuspended != 0);
    gaPane[0].fWindowSuspended = 0;
    gaUiPane[0].viewMode = VIEW_DIRECTORY;
    gaUiPane[0].taggedOnly = FALSE;
    press({KEY_F8});
    ASSERT_FALSE(gUi.split);
  }
}

// A pane listing directories as entries counts them by its own mode, in which the root is an
// entry of its own list while the pane is current: switching to it recounts what was counted while
// the other pane, listing files, was current.
TEST_F(TreeLoop, PaneSwitchRecountsForDirectoryEntries) {
  press({KEY_F8});
  ASSERT_EQ(1, gUi.pane);
  gafDirEntries[0] = TRUE;
  RecountAllVolumes();  // counted while pane 1, listing files, is current
  const LONG countedByPane1 = pdi->anMatchFiles[0];
  EXPECT_EQ(6, countedByPane1) << "every directory below the root";
  press({KEY_TAB});
  ASSERT_EQ(0, gUi.pane);
  const LONG shown = pdi->anMatchFiles[0];
  RecountAllVolumes();
  EXPECT_EQ(pdi->anMatchFiles[0], shown) << "the counts are those of pane 0's mode";
  EXPECT_EQ(countedByPane1 + 1, shown) << "the root too";
  gafDirEntries[0] = FALSE;
  gaSort[0].pActive = &gaSort[0].file;
  RecountAllVolumes();
  press({KEY_F8});
}

// Splitting leaves pane 0's tree on the left, gives pane 1 pane 0's filter and tags, and closes
// the right half's frame on every row when no statistics panel stands there.
TEST_F(TreeLoop, SplitKeepsTheLeftTreeAndCopiesFilterAndTags) {
  const WORD keptStats = gwSplitStats;
  gwSplitStats = 0;
  FILEINFO& x = b->pFiles[0];
  x.abPaneFlags[0] |= PF_TAGGED;
  RecountVolume(pdi);
  CopyPathLimited(gaszSpecText[0], u"*.txt");
  gafSpecNotAll[0] = TRUE;
  press({KEY_DOWN, KEY_F8});
  ASSERT_TRUE(gUi.split);
  EXPECT_NE(std::u16string::npos, row(3, 0, gxSplit).find(u"\u251C\u2500\u2500a")) << "the left tree is drawn";
  EXPECT_NE(std::u16string::npos, row(3, gxSplit).find(u"\u251C\u2500\u2500a")) << "the right tree is drawn";
  for (WORD r = 2; r <= gyWinLast; ++r)
    EXPECT_EQ(r == gyTreeEnd - 1 ? u"\u2524" : u"\u2502", row(r, gxLast, 1)) << "right edge on row " << r;
  EXPECT_EQ(std::u16string(u"*.txt"), gaszSpecText[1]);
  EXPECT_TRUE(gafSpecNotAll[1]);
  EXPECT_TRUE(x.abPaneFlags[1] & PF_TAGGED);
  EXPECT_EQ(1, b->anTagFiles[1]);
  // Pane 1's tags come back to pane 0 when the split ends from the right.
  x.abPaneFlags[1] &= BYTE(~PF_TAGBITS);
  RecountVolume(pdi);
  press({KEY_F8});
  EXPECT_FALSE(gUi.split);
  EXPECT_FALSE(x.abPaneFlags[0] & PF_TAGBITS);
  EXPECT_EQ(0, b->anTagFiles[0]);
  gwSplitStats = keptStats;
}

// 'a' asks for a drive and shows its free space; the tree's key bar comes back afterwards.
TEST_F(TreeLoop, AvailableSpaceAsksForADrive) {
  push({u'C', KEY_ESC});
  (void)TreeLoopPass(u'a', true);
  EXPECT_EQ(0, gnPendingKeys) << "the prompt read the letter and the closing key";
  EXPECT_EQ(u"TREE", row(gyCmd1).substr(0, 4));
}

// 'p' opens the PRINT menu (here left with Esc at its options line); the key bar comes back.
TEST_F(TreeLoop, PrintOpensThePrintMenu) {
  push({u'T', KEY_ESC});
  (void)TreeLoopPass(u'p', true);
  EXPECT_EQ(0, gnPendingKeys) << "the menu read the kind and the options line read Esc";
  EXPECT_EQ(u"TREE", row(gyCmd1).substr(0, 4));
}

// Switching disks replays the remembered view key of the disk, except a directory-window key
// whose window would show nothing by the settings; a replayed window starts on the disk's saved
// cursor.
TEST_F(TreeLoop, DiskSwitchDropsAnEmptyDirectoryWindow) {
  const struct {
    const char* what;
    bool files, tagged;
    BYTE emptyAccess, noMatchAccess;
    KEYCODE remembered, next;
  } cases[] = {
      {"Enter on a directory with files", true, false, 0, 0, KEY_ENTER, KEY_ENTER},
      {"Enter on an empty directory", false, false, 0, 0, KEY_ENTER, WindowAction::Refresh},
      {"Enter on an empty directory, empty windows allowed", false, false, 2, 2, KEY_ENTER, KEY_ENTER},
      {"Ctrl+Enter without tagged files", true, false, 0, 0, KEY_CTRL_ENTER, WindowAction::Refresh},
      {"Ctrl+Enter with a tagged file", true, true, 0, 0, KEY_CTRL_ENTER, KEY_CTRL_ENTER},
      {"the tagged pseudo key without tagged files", true, false, 2, 2, 0x1061, WindowAction::Refresh},
      {"a showall key is not checked", false, false, 0, 0, u's', u's'},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    DISKINFO* t = pdi;
    DISKINFO* u = model_test::AddTestVolume('U');
    if (k.files) SetTestFiles(u->psiRoot, {{u"y.txt", 3}});
    if (k.tagged) model_test::TagTestFile(&u->psiRoot->pFiles[0]);
    u->anViewKey[0] = k.remembered;
    gView.pdi = t;
    gView.psi = t->psiRoot;
    gConfig.fKeepLastView = 1;
    gConfig.bEmptyWindowAccess = k.emptyAccess;
    gConfig.bNoMatchWindowAccess = k.noMatchAccess;
    EXPECT_EQ(k.next, TreeLoopPass(u'.', true));
    EXPECT_EQ(u, gView.pdi);
    EXPECT_EQ(0, u->anViewKey[0]) << "the remembered key is used once";
    EXPECT_EQ(k.next != WindowAction::Refresh, bool(gfRestoreViewCursor));
    gfRestoreViewCursor = FALSE;
    TearDown();
  }
  SetUp();
}

// F7 opens the directory window with Autoview asked for, and only where there are files to show.
TEST_F(TreeLoop, F7AsksForAutoviewOnADirectoryWithFiles) {
  const struct {
    const char* what;
    SUBDIRINFO* node;
    BOOL dirEntries;
    KEYCODE next;
  } cases[] = {
      {"a directory with a file", b, FALSE, KEY_ENTER},
      {"a directory without files", c, FALSE, 0},
      {"directory-entries mode", b, TRUE, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    gaPane[0].nAutoviewPending = 0;
    gfAutoviewFromTree = FALSE;
    gView.psi = k.node;
    gafDirEntries[0] = k.dirEntries;
    EXPECT_EQ(DispatchTreeKey(KEY_F7), k.next);
    EXPECT_EQ(gaPane[0].nAutoviewPending, k.next ? KEY_F7 : 0);
    EXPECT_EQ(gfAutoviewFromTree, k.next ? TRUE : FALSE);
  }
  gafDirEntries[0] = FALSE;
  gaPane[0].nAutoviewPending = 0;
  gfAutoviewFromTree = FALSE;
}

// Shift+F8 chooses what the statistics area shows in split screen; the key bar comes back.
TEST_F(TreeLoop, ShiftF8ChoosesTheSplitStatistics) {
  const WORD keptStats = gwSplitStats;
  gwSplitStats = 1;
  push({u'n'});
  (void)TreeLoopPass(KEY_SHIFT_F8, true);
  EXPECT_EQ(0, gwSplitStats);
  EXPECT_EQ(0, gnPendingKeys);
  EXPECT_EQ(u"TREE", row(gyCmd1).substr(0, 4));
  gwSplitStats = keptStats;
}

TEST_F(TreeLoop, QuitKeysAskByTheSetting) {
  const struct {
    const char* what;
    BYTE confirm;
    KEYCODE key;
    std::initializer_list<KEYCODE> answers;
    KEYCODE quit;
  } cases[] = {
      {"q without the confirmation quits at once", 0, KEY_QUIT, {}, KEY_QUIT},
      {"Y quits", 1, KEY_QUIT, {u'y'}, KEY_QUIT},
      {"Q quits", 1, KEY_CTRL_Q, {u'q'}, KEY_CTRL_Q},
      {"n stays", 1, KEY_QUIT, {u'n'}, 0},
      {"Enter stays", 1, KEY_ALT_Q, {KEY_ENTER}, 0},
      {"Esc stays", 1, KEY_QUIT, {KEY_ESC}, 0},
      {"a command's quit request quits as q", 0, WindowAction::Quit, {}, KEY_QUIT},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    gTree.quitKey = 0;
    gConfig.fConfirmQuit = k.confirm;
    push(k.answers);
    (void)TreeLoopPass(k.key, true);
    EXPECT_EQ(k.quit, gTree.quitKey);
    EXPECT_EQ(0, gnPendingKeys);
  }
  EXPECT_NE(u"QUIT", row(gyCmd1).substr(0, 4)) << "the question's rows are put back";
}

TEST_F(TreeLoop, QuitAtTheLogQuestionEndsTheLoopWithoutAsking) {
  gConfig.fConfirmQuit = 1;
  gfQuitAfterLog = 1;  // as the log question leaves it after Q
  (void)TreeLoopPass(KEY_DOWN, true);
  EXPECT_EQ(KEY_QUIT, gTree.quitKey);
  EXPECT_EQ(0, gfQuitAfterLog);
}

TEST_F(TreeLoop, TheSortDialogSortsTheTree) {
  SORTREC before = gaSort[0].file;
  push({u's'});
  (void)TreeLoopPass(keyAltChar(u's'), true);
  EXPECT_EQ(SORT_SIZE, gaSort[0].file.bCriterion);
  push({u'o', KEY_ESC});
  (void)TreeLoopPass(keyAltChar(u's'), true);
  EXPECT_EQ(SORT_SIZE, gaSort[0].file.bCriterion) << "Esc puts the record back";
  EXPECT_EQ(0, gaSort[0].file.fDescending);
  gaSort[0].file = before;
}

// With the small file window under the tree (directories open small first), entering the window
// leaves the tree above it as it was drawn.
TEST_F(TreeLoop, TheSmallFileWindowLeavesTheTreeDrawn) {
  press({KEY_DOWN, KEY_TAB});
  ASSERT_EQ(u"beta", current());
  gfDirEnterMode = TRUE;
  gaPane[0].fTreeVisible = 1;
  std::vector<std::u16string> tree;
  for (WORD r = 2; r + 1 < gyTreeEnd; ++r) tree.push_back(row(r, 1, gwTreeWidth));
  // The tree's own scroll thumb stays where it was while the small window draws and moves its own.
  auto treeThumbRow = [this] {
    for (WORD r = 2; r + 1 < gyTreeEnd; ++r)
      if (row(r, 0, 1) == std::u16string(1, gScreenOptions.wScrollThumb)) return int(r);
    return -1;
  };
  const int thumb = treeThumbRow();
  ASSERT_GE(thumb, 2) << "the tree shows its thumb to begin with";
  gaUiPane[0].viewMode = VIEW_DIRECTORY;
  BuildDirFileList(FALSE);
  push({KEY_DOWN, KEY_UP, KEY_ESC});
  // As the tree window runs its file window.
  gScreenState = SCREEN_FILES;
  gaPane[0].wLiveTreeBar = gTree.bar;
  gaPane[0].nLiveTreeOffset = gTree.offset;
  (void)FileWindowLoop(1);
  for (WORD r = 2; r + 1 < gyTreeEnd; ++r) EXPECT_EQ(tree[r - 2], row(r, 1, gwTreeWidth)) << "row " << r;
  EXPECT_EQ(thumb, treeThumbRow()) << "the tree's scroll thumb";
  EXPECT_TRUE(std::any_of(tree.begin(), tree.end(), [](const std::u16string& t) { return t.find(u"beta") != t.npos; }))
      << "the tree was drawn to begin with";
  EXPECT_NE(std::u16string::npos, row(gyTreeEnd).find(u"x.txt")) << "the file in the small window";
  FreeFileList();
  gfDirEnterMode = FALSE;
  gaPane[0].fTreeVisible = 0;
  gScreenState = SCREEN_TREE;
}

// Releasing a subdirectory's branch in the small window's directory entries ('-'), or logging it
// again ('*', which lets the branch go first and here finds no disk to read), takes the branch off
// the tree drawn above the window at once, and the tree's lines hold no node that was let go.
TEST_F(TreeLoop, ReleasingABranchInTheSmallWindowRepaintsTheTreeAboveIt) {
  for (KEYCODE key : {KEYCODE(u'-'), KEYCODE(u'*')}) {
    SCOPED_TRACE(key == u'-' ? "-" : "*");
    TearDown();
    SetUp();
    model_test::AddTestDir(b1, u"deep");
    b1->fSubdirsLogged = 1;
    RebuildAndLocate();
    press({KEY_DOWN, KEY_TAB});
    ASSERT_EQ(u"beta", current());
    auto treeShows = [this](const char16_t* name) {
      for (WORD r = 2; r + 1 < gyTreeEnd; ++r)
        if (row(r, 1, gwTreeWidth).find(name) != std::u16string::npos) return true;
      return false;
    };
    ASSERT_TRUE(treeShows(u"deep")) << "the branch below b1 is drawn to begin with";
    gfDirEnterMode = TRUE;
    gaPane[0].fTreeVisible = 1;
    gaUiPane[0].viewMode = VIEW_DIRECTORY;
    BuildDirFileList(FALSE);
    gScreenState = SCREEN_FILES;
    gaPane[0].wLiveTreeBar = gTree.bar;
    gaPane[0].nLiveTreeOffset = gTree.offset;
    // w lists b1, the key lets its branch go; the window stays open until Esc.
    push({u'w', key, KEY_ESC});
    (void)FileWindowLoop(1);
    EXPECT_EQ(nullptr, b1->psiChild);
    EXPECT_FALSE(treeShows(u"deep")) << "the released branch is still drawn above the window";
    LONG shownNodes = 0;
    for (LONG line = 0; line < gaTreeLines[0].nLines; ++line) shownNodes += gaTreeLines[0].apNodes[line] != nullptr;
    EXPECT_EQ(pdi->nDirs + 1, shownNodes) << "the tree's lines follow the released branch";
    FreeFileList();
    gafDirEntries[0] = FALSE;
    gfDirEnterMode = FALSE;
    gaPane[0].fTreeVisible = 0;
    gScreenState = SCREEN_TREE;
  }
}

// In split screen the small file window of one pane draws the divider below both trees again; the
// other pane's scroll thumb stays where that pane left it.
TEST_F(TreeLoop, TheSmallFileWindowLeavesTheOtherPanesThumbDrawn) {
  press({KEY_F8, KEY_END, KEY_TAB, u'B', KEY_TAB});
  ASSERT_TRUE(gUi.split);
  ASSERT_EQ(1, gUi.pane);
  ASSERT_EQ(u"c", current());
  press({KEY_TAB});
  ASSERT_EQ(u"beta", current());
  const std::u16string thumb(1, gScreenOptions.wScrollThumb);
  auto thumbRow = [&](WORD col) {
    for (WORD r = 2; r + 1 < gyTreeEnd; ++r)
      if (row(r, col, 1) == thumb) return int(r);
    return -1;
  };
  const int other = thumbRow(gxSplit);
  ASSERT_GE(other, 2) << "the right pane shows its thumb to begin with";
  ASSERT_NE(other, thumbRow(0)) << "the two thumbs stand on different rows";
  gfDirEnterMode = TRUE;
  gaPane[0].fTreeVisible = 1;
  gaUiPane[0].viewMode = VIEW_DIRECTORY;
  BuildDirFileList(FALSE);
  push({KEY_DOWN, KEY_ESC});
  // As the tree window runs its file window.
  gScreenState = SCREEN_FILES;
  gaPane[0].wLiveTreeBar = gTree.bar;
  gaPane[0].nLiveTreeOffset = gTree.offset;
  (void)FileWindowLoop(1);
  EXPECT_EQ(other, thumbRow(gxSplit)) << "the right pane's thumb";
  FreeFileList();
  gfDirEnterMode = FALSE;
  gaPane[0].fTreeVisible = 0;
  gScreenState = SCREEN_TREE;
  press({KEY_F8});
}

// A pane's window over its whole height in split screen closes the right edge on the row where
// the divider below its tree stood; the other pane's divider stays.
TEST_F(TreeLoop, AWholeHeightWindowClosesTheOldDividersEdge) {
  press({u'B', KEY_F8});
  ASSERT_TRUE(gUi.split);
  ASSERT_EQ(1, gUi.pane);
  const WORD divider = WORD(gyTreeEnd - 1);
  ASSERT_EQ(u"\u2524", row(divider, gxLast, 1)) << "the right tree's divider ends at the edge";
  gaPane[1].fTreeVisible = 0;
  gaUiPane[1].viewMode = VIEW_DIRECTORY;
  BuildDirFileList(FALSE);
  push({KEY_ESC});
  gScreenState = SCREEN_FILES;
  (void)FileWindowLoop(1);
  EXPECT_EQ(u"\u2502", row(divider, gxLast, 1)) << "the window's right edge";
  EXPECT_EQ(u"\u2524", row(divider, WORD(gxSplit - 1), 1)) << "the left tree's divider";
  FreeFileList();
  gScreenState = SCREEN_TREE;
  press({KEY_F8});
}

// The screen a prompt's redraw hook finds on its second call: what the first call drew with the
// prompt drawn over it at the new bottom.
std::u16string gPromptScreen;
int gPromptRedraws = 0;
KEYCODE gPromptEnd = 0;  // a key the window reads after the prompt ends

// The screen's text without the clock's corner of row 0 (the date and time of the run).
std::u16string wholeScreen() {
  std::u16string out;
  for (WORD r = 0; r < gnRows; ++r) {
    std::u16string line;
    for (WORD c = 0; c < gnCols; ++c) {
      const WCHAR ch = gScreen[size_t(r) * kGridCols + c].Char.UnicodeChar;
      line += r == 0 && c >= gnCols - 22 ? u' ' : ch;
    }
    while (!line.empty() && line.back() == u' ') line.pop_back();
    out += line + u"\n";
  }
  return out;
}

// A new terminal size while the sort prompt is open draws the whole screen again at that size,
// both panes of the split screen, or the file window the prompt was opened from, with the prompt
// still open on the new bottom rows.
TEST_F(TreeLoop, ANewSizeUnderTheSortPromptDrawsTheWindowsAgain) {
  const DisplayHooks saved = gDisplay;
  gDisplay.redrawWindows = [] {
    if (++gPromptRedraws == 1) {
      RedrawWindowsInPlace();
      kbdPushKey(KEY_REDRAW);  // read after the prompt is drawn again: the screen is kept then
    } else {
      gPromptScreen = wholeScreen();
      // The stack of pushed keys: the prompt's Esc is read first.
      if (gPromptEnd) kbdPushKey(gPromptEnd);
      kbdPushKey(KEY_ESC);
    }
  };
  const struct {
    const char* golden;
    std::function<void()> run;
  } cases[] = {
      {"sortprompt_resize_split",
       [] {
         press({KEY_F8, KEY_END, KEY_TAB, u'B'});
         ASSERT_TRUE(gUi.split);
         ASSERT_EQ(0, gUi.pane);
         (void)TreeLoopPass(keyAltChar(u's'), true);
         press({KEY_F8});
       }},
      {"sortprompt_resize_split_window",
       [] {
         // Pane 0 left its directory window open on beta over its whole height; pane 1 is
         // current in its tree.
         press({u'B', KEY_F8});
         ASSERT_TRUE(gUi.split);
         ASSERT_EQ(1, gUi.pane);
         gaPane[0].fWindowSuspended = 1;
         gaPane[0].fTreeVisible = 0;
         gaPane[0].nCursor = gaPane[0].nFirstShown = 0;
         gaPane[0].bWindowAttr = BYTE(gAttrNormal);
         gaUiPane[0].viewMode = VIEW_DIRECTORY;
         (void)TreeLoopPass(keyAltChar(u's'), true);
         gaPane[0].fWindowSuspended = 0;
         press({KEY_F8});
       }},
      {"sortprompt_resize_filewindow",
       [] {
         press({u'B'});
         gaUiPane[0].viewMode = VIEW_DIRECTORY;
         BuildDirFileList(FALSE);
         gScreenState = SCREEN_FILES;
         // Alt+S in the window; after the prompt the window reads its redraw, then Esc leaves it.
         push({keyAltChar(u's')});
         gPromptEnd = KEY_ESC;
         (void)FileWindowLoop(1);
         FreeFileList();
         gScreenState = SCREEN_TREE;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.golden);
    SetUp();
    gPromptRedraws = 0;
    gPromptEnd = 0;
    gPromptScreen.clear();
    kbdOpenInput(1);
    conHeadlessResize(120, 36);
    c.run();
    EXPECT_EQ(2, gPromptRedraws);
    EXPECT_EQ(120, gnCols);
    EXPECT_EQ(36, gnRows);
    expectGoldenText("windows", c.golden, gPromptScreen);
    // A redraw the prompt still owes the windows is their next key (read before the typed one).
    queueKeyDown(VK_ESCAPE, 27);
    EXPECT_EQ(KEY_REDRAW, kbdReadKeyEvent(0, nullptr));
    FlushConsoleInputBuffer(ghConIn);
    ghConIn = nullptr;
    TearDown();
  }
  gDisplay = saved;
  SetUp();
}

// Opening a branch window by its key records the branch as the newest bookmark, its drive letter
// in lower case; a branch window the directory history led to leaves the bookmarks' order alone.
TEST_F(TreeLoop, ABranchWindowRecordsItsBranchInTheDirectoryHistory) {
  const BYTE autoRefresh = gConfig.bAutoRefresh;
  gConfig.bAutoRefresh = 1;  // a bookmark is reachable when it is logged
  DirHistory(3, 0, nullptr);
  press({KEY_DOWN, KEY_TAB});
  ASSERT_EQ(u"beta", current());
  const std::u16string branch = u"t" + std::u16string(b->pszFullName).substr(1);
  DirHistory(0, 0, c->pszFullName);
  push({KEY_ESC});
  (void)DispatchTreeKey(u'b');
  ASSERT_EQ(2, int(DirHistory(4, 0, nullptr)));
  EXPECT_EQ(branch, std::u16string(gaszDirHistory[1])) << "the newest bookmark";

  DirHistory(0, 0, c->pszFullName);
  ASSERT_EQ(std::u16string(c->pszFullName), std::u16string(gaszDirHistory[1]));
  gnDirHistoryPos = 0;
  (void)AfterFileWindow(KEY_ALT_LEFT);  // a window left towards the history: it leads to the branch
  EXPECT_EQ(u"beta", current());
  ASSERT_EQ(1, gnPendingKeys);
  ASSERT_EQ(KEYCODE(u'b'), gPendingKeys[0]) << "the bookmark opens the branch window";
  gnPendingKeys = 0;
  push({KEY_ALT_RIGHT});
  (void)DispatchTreeKey(u'b');
  EXPECT_EQ(branch, std::u16string(gaszDirHistory[0])) << "the order is left alone";
  EXPECT_EQ(std::u16string(c->pszFullName), std::u16string(gaszDirHistory[1]));
  gnPendingKeys = 0;
  DirHistory(3, 0, nullptr);
  gConfig.bAutoRefresh = autoRefresh;
  gaUiPane[0].viewMode = VIEW_DIRECTORY;
}

// A command that leaves its message on the bar's rows (the notice of the Trash, the refused new
// terminal window) gets the tree's bar back before the next key is read (seen through F12, whose
// macro prompt the test replaces).
TEST_F(TreeLoop, AMessageOnTheBarsRowsGivesWayToTheBarBeforeTheNextKey) {
  static std::vector<std::u16string> seen;
  auto* const macroPrompt = gCommandHooks.macroPrompt;
  gCommandHooks.macroPrompt = [](int) {
    seen = gridBottomRows();
    return 0;
  };
  kbdOpenInput(1);  // the errors wait for their answer on the console
  // No graphical session, and no VEVID.BAT anywhere on the search path.
  std::vector<std::pair<const char16_t*, std::u16string>> saved;
  for (const char16_t* name : {u"DISPLAY", u"WAYLAND_DISPLAY", u"PATH"}) {
    WCHAR value[4096] = {};
    (void)GetEnvironmentVariableW(name, value, DWORD(std::size(value)));
    saved.emplace_back(name, value);
  }
  SetEnvironmentVariableW(u"DISPLAY", nullptr);
  SetEnvironmentVariableW(u"WAYLAND_DISPLAY", nullptr);
  testing_fs::TempTree empty;
  SetEnvironmentVariableW(u"PATH", utf8ToWide(empty.path()).c_str());
  const struct {
    const char* what;
    std::vector<KEYCODE> keys;  // the command and the key that answers its message
  } cases[] = {
      {"Shift+F4 without a graphical session", {KEY_SHIFT_F4, KEY_ENTER}},
      {"o without VEVID.BAT", {u'o', KEY_ENTER}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ShowKeyBar(0, 1);
    std::vector<KEYCODE> keys = c.keys;
    keys.insert(keys.end(), {KEY_F12, KEY_QUIT});
    push(keys);
    EXPECT_EQ(KEY_QUIT, TreeWindowLoop(0));
    EXPECT_EQ(3u, seen.size());
    if (seen.size() != 3) continue;
    EXPECT_TRUE(seen[0].starts_with(u"TREE      Avail")) << wideToUtf8(seen[0]);
    EXPECT_TRUE(seen[1].starts_with(u"COMMANDS  New date")) << wideToUtf8(seen[1]);
    EXPECT_TRUE(seen[2].starts_with(u"\u25C4\u2500\u2518 File  F1 Help")) << wideToUtf8(seen[2]);
  }
  for (const auto& [name, value] : saved) SetEnvironmentVariableW(name, value.empty() ? nullptr : value.c_str());
  ghConIn = nullptr;
  gCommandHooks.macroPrompt = macroPrompt;
}

TEST_F(TreeLoop, EveryKeyHasOneRow) {
  std::vector<KEYCODE> keys;
  for (const auto& row : TreeKeyTable()) keys.push_back(row.key);
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys.end(), std::adjacent_find(keys.begin(), keys.end()));
}

}  // namespace
