// What the tree does with the key a file window hands back: on a real tree mapped to W:, each key
// with the state it meets gives the loop's next key, the current directory, the keys pushed for
// the next read and what changed in the pane, the disk and the model.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "commands/launching.h"
#include "commands/macros.h"
#include "commands/qlist.h"
#include "commands/dirhistory.h"
#include "common/bookmarks.h"
#include "common/temptree.h"
#include "core/filelist.h"
#include "core/layout.h"
#include "core/logging.h"
#include "core/model_support.h"
#include "core/neighbours.h"
#include "core/ring.h"
#include "core/sort.h"
#include "core/tree.h"
#include "core/treelines.h"
#include "core/upkeep.h"
#include "settings/options.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "ui/services.h"
#include "views/filelayout.h"
#include "views/filelist.h"
#include "views/views_support.h"
#include "windows/filewindow.h"
#include "windows/treekeys.h"
#include "windows/treeloop.h"

namespace {

// W:\ holds A (a1.txt, a2.c), B and C > D; A's files are read; the bar on the root.
class AfterFileWindowTest : public ViewTest {
 protected:
  AfterFileWindowTest() : map_("W=" + tree.path()), config_(gConfig) {}
  void SetUp() override {
    openView(100, 30);
    LayoutFileWindow(-1);
    model_test::ResetModel();
    for (const auto& e : std::filesystem::directory_iterator(tree.path())) std::filesystem::remove_all(e.path());
    for (const char* d : {"A", "B", "C", "C/D"}) std::filesystem::create_directory(tree / d);
    for (const char* f : {"A/a1.txt", "A/a2.c"}) testing_fs::writeFile(tree / f, "x");
    gwLogMethod = 2;  // the files of every directory are read as it is logged
    DISKINFO* w = nullptr;
    ASSERT_EQ(0, AddVolume(u'W', 1, &w, 1));
    ASSERT_EQ(1, LogVolume(0));
    pdi = w;
    root = pdi->psiRoot;
    (void)qReadDir(pdi, node(u"W:\\A"));
    ASSERT_EQ(FILES_READ, node(u"W:\\A")->bFilesRead);
    gView.psi = root;
    gTree = TREELOOP{};
    RebuildAndLocate();
    SettleTree();
    FreshBookmarks::clear();
    gnPendingKeys = 0;
    gszJumpPath[0] = gszPendingCursorName[0] = 0;
    gConfig.bAutoRefresh = 1;
    gConfig.bRefreshOnExit = 0;
    gConfig.fKeepLastView = 0;
    gfArchiveChanged = gfResortPending = FALSE;
    gKeyOptions.fLegacyKeys = 0;
    gfDirEnterMode = FALSE;
    gafDirEntries[0] = FALSE;
    gfAutoviewFromTree = FALSE;
  }
  void TearDown() override {
    gKeyOptions.fLegacyKeys = 0;
    gfDirEnterMode = FALSE;
    gafDirEntries[0] = FALSE;
    gConfig = config_;
    gKeyLog.fTrace = 0;
    FreshBookmarks::clear();
    ViewTest::TearDown();
  }
  // The file window just left: its view, its list's length and the current directory.
  static void leaving(WORD view, LONG entries, const char16_t* dir) {
    gaUiPane[0].viewMode = view;
    gView.count = entries;
    gScreenState = SCREEN_FILES;
    gView.psi = node(dir);
    CopyPathLimited(gView.pdi->szSavedPathname[0], dir);
  }
  static SUBDIRINFO* node(const char16_t* path) { return FindNodeByPath(path, nullptr, 1); }
  static std::vector<KEYCODE> pushed() { return {gPendingKeys, gPendingKeys + gnPendingKeys}; }


 public:
  testing_fs::TempTree tree;

 private:
  testing_fs::DriveMap map_;
  CONFIGREC config_;
};

// A typed Enter reads the directory from disk before its window opens when the refresh-on-enter
// setting asks for it; without the setting a file made meanwhile stays unseen.
TEST_F(AfterFileWindowTest, RefreshOnEnterReadsTheDirectoryBeforeItsWindowOpens) {
  testing_fs::writeFile(tree / "A/new.txt", "y");
  for (BYTE setting : {0, 1}) {
    gConfig.bRefreshOnEnter = setting;
    gView.psi = node(u"W:\\A");
    RebuildAndLocate();
    SettleTree();
    kbdPushKey(KEY_ESC);
    (void)TreeLoopPass(KEY_ENTER, true);
    EXPECT_EQ(node(u"W:\\A")->nFiles, setting ? 3 : 2) << int(setting);
  }
}

// The other reasons to read the directory before its window opens: a directory marked changed on
// disk while the automatic refresh is Always, and a window reopened by a pane switch (not typed)
// under the split-refresh setting, which reads it again as it stands (for a branch window the
// setting Current does). Otherwise a file made meanwhile stays unseen.
TEST_F(AfterFileWindowTest, ChangesAndPaneSwitchesReadTheDirectoryBeforeItsWindowOpens) {
  const KEYCODE kDirWindow = 0x1060, kBranchWindow = 0x1062;
  const struct {
    const char* what;
    BYTE autoRefresh;
    bool changed;
    BYTE refreshOnTab;
    KEYCODE key;
    bool seen;
  } cases[] = {
      {"typed, nothing asks", 1, false, 0, KEY_ENTER, false},
      {"marked changed while the refresh is Always", 0, true, 0, KEY_ENTER, true},
      {"marked changed, the refresh not Always", 1, true, 0, KEY_ENTER, false},
      {"the refresh Always, not marked", 0, false, 0, KEY_ENTER, false},
      {"reopened by a pane switch with the split refresh", 1, false, 1, kDirWindow, true},
      {"reopened by a pane switch without it", 1, false, 0, kDirWindow, false},
      {"a typed key with the split refresh", 1, false, 1, KEY_ENTER, false},
      {"a branch window reopened with the split refresh Current", 1, false, 1, kBranchWindow, true},
  };
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    gConfig.bAutoRefresh = c.autoRefresh;
    gConfig.bRefreshOnTab = c.refreshOnTab;
    gConfig.bRefreshOnEnter = 0;
    gView.psi = node(u"W:\\A");
    RebuildAndLocate();
    SettleTree();
    const LONG before = node(u"W:\\A")->nFiles;
    testing_fs::writeFile(tree / ("A/new" + std::to_string(i++) + ".txt"), "y");
    if (c.changed) node(u"W:\\A")->bChangeBits |= NC_CHANGED;
    kbdPushKey(KEY_ESC);
    (void)TreeLoopPass(c.key, c.key < KEY_PSEUDO);
    const LONG onDisk = LONG(std::distance(std::filesystem::directory_iterator(tree / "A"), std::filesystem::directory_iterator{}));
    EXPECT_EQ(node(u"W:\\A")->nFiles, c.seen ? onDisk : before);
    gnPendingKeys = 0;
    node(u"W:\\A")->bChangeBits = 0;
  }
}

// F3 in the tree sets the file cursor the current directory keeps for the pane back to the top,
// unless the configuration keeps it across a refresh.
TEST_F(AfterFileWindowTest, F3InTheTreeSendsTheDirectorysFileCursorToTheTopUnlessKept) {
  for (BYTE keep : {BYTE(0), BYTE(1)}) {
    SCOPED_TRACE(keep ? "kept" : "sent to the top");
    gConfig.fRestoreAfterF3 = keep;
    gView.psi = node(u"W:\\A");
    RebuildAndLocate();
    SettleTree();
    node(u"W:\\A")->anFileCursor[0] = 2;
    node(u"W:\\A")->anFileFirstShown[0] = 1;
    (void)TreeLoopPass(KEY_F3, true);
    EXPECT_EQ(gView.psi, node(u"W:\\A"));
    EXPECT_EQ(keep ? 2 : 0, node(u"W:\\A")->anFileCursor[0]);
    EXPECT_EQ(keep ? 1 : 0, node(u"W:\\A")->anFileFirstShown[0]);
    gnPendingKeys = 0;
  }
}

// The small file window under the tree shows the refreshed list in its own rows, with its scroll
// thumb beside its own first row, and leaves the tree above it drawn; its key bar offers Enter as
// "More".
TEST_F(AfterFileWindowTest, TheSmallFileWindowRedrawsUnderTheTreeAfterARefresh) {
  for (KEYCODE refresh : {KEY_F3, KEY_ALT_F3}) {
    SCOPED_TRACE(refresh == KEY_F3 ? "F3" : "Alt+F3");
    gView.psi = node(u"W:\\A");
    RebuildAndLocate();
    SettleTree();
    gfDirEnterMode = TRUE;
    gaPane[0].fTreeVisible = 1;
    LayoutFileWindow(-1);
    std::vector<std::u16string> shown;
    std::vector<std::u16string> track;  // column 0 beside the tree: its scroll bar
    for (WORD r = 2; r + 1 < gyTreeEnd; ++r) {
      shown.push_back(row(r, 1, gwTreeWidth));
      track.push_back(row(r, 0, 1));
    }
    ASSERT_TRUE(std::any_of(shown.begin(), shown.end(), [](const std::u16string& t) { return t.find(u"A") != t.npos; }));
    const std::string name = refresh == KEY_F3 ? "fresh.txt" : "later.txt";
    testing_fs::writeFile(tree / ("A/" + name), "z");
    gaUiPane[0].viewMode = VIEW_DIRECTORY;
    BuildDirFileList(FALSE);
    // As the tree window runs its file window.
    gScreenState = SCREEN_FILES;
    gaPane[0].wLiveTreeBar = gTree.bar;
    gaPane[0].nLiveTreeOffset = gTree.offset;
    push({refresh, KEY_ESC});
    (void)FileWindowLoop(1);
    const std::u16string thumb(1, gScreenOptions.wScrollThumb);
    for (WORD r = 2; r + 1 < gyTreeEnd; ++r) {
      EXPECT_EQ(shown[r - 2], row(r, 1, gwTreeWidth)) << "row " << r;
      if (row(r, 0, 1) == thumb) { EXPECT_EQ(thumb, track[r - 2]) << "no thumb of the window's beside the tree, row " << r; }
    }
    EXPECT_EQ(thumb, row(gyTreeEnd, 0, 1)) << "the thumb beside the window's first row";
    EXPECT_NE(std::u16string::npos, row(gyMsg).find(u"More")) << "Enter in the key bar";
    std::u16string window;
    for (WORD r = gyTreeEnd; r < gyTreeEnd + SmallFileRows(); ++r) window += row(r, 1, gwTreeWidth) + u"\n";
    EXPECT_NE(std::u16string::npos, window.find(std::u16string(name.begin(), name.end()))) << "the new file";
    EXPECT_NE(std::u16string::npos, window.find(u"a1.txt")) << "the old ones";
    FreeFileList();
    gfDirEnterMode = FALSE;
    gaPane[0].fTreeVisible = 0;
  }
}

// A window refused for an empty list still gets the refresh on leaving when it reaches further
// than the refresh before entering.
TEST_F(AfterFileWindowTest, ARefusedWindowIsRefreshedAsLeft) {
  gConfig.bEmptyWindowAccess = gConfig.bNoMatchWindowAccess = 0;
  ASSERT_EQ(FILES_READ, node(u"W:\\B")->bFilesRead);
  testing_fs::writeFile(tree / "B/new.txt", "y");
  for (BYTE setting : {0, 1}) {
    gConfig.bRefreshOnExit = setting;
    gView.psi = node(u"W:\\B");
    RebuildAndLocate();
    SettleTree();
    (void)TreeLoopPass(KEY_ENTER, true);
    EXPECT_EQ(node(u"W:\\B")->nFiles, setting ? 1 : 0) << int(setting);
  }
}

TEST_F(AfterFileWindowTest, TheKeyAndTheStateDecideTheNextKey) {
  const KEYCODE kFindAndLog = 0x103D, kJumpPath = 0x103A, kShortcut = 0x1039, kSwitchPane = 0x101B;
  const struct {
    const char* what;
    KEYCODE r;
    std::function<void(AfterFileWindowTest&)> before;
    KEYCODE next;
    const char16_t* current;  // null: no current disk
    std::vector<KEYCODE> pushed;
    std::function<bool(AfterFileWindowTest&)> after;
  } cases[] = {
      {"'q' goes to the quit handling", u'q', [](auto&) { leaving(VIEW_BRANCH, 2, u"W:\\A"); }, u'q', u"W:\\A", {},
       [](auto&) { return gaUiPane[0].viewMode == VIEW_BRANCH; }},
      {"a directory window clears the Autoview request and the way back to the tree", KEY_ESC,
       [](auto&) {
         leaving(VIEW_DIRECTORY, 2, u"W:\\A");
         gaPane[0].nAutoviewPending = KEY_F7;
         gfAutoviewFromTree = TRUE;
       },
       KEY_ESC, u"W:\\A", {}, [](auto&) { return gaPane[0].nAutoviewPending == 0 && !gfAutoviewFromTree; }},
      {"a branch window keeps the Autoview request", KEY_ESC,
       [](auto&) {
         leaving(VIEW_BRANCH, 2, u"W:\\A");
         gaPane[0].nAutoviewPending = KEY_F7;
       },
       KEY_ESC, u"W:\\A", {}, [](auto&) { return gaPane[0].nAutoviewPending == KEY_F7; }},
      {"the pane switch leaves at once, the small window shown again in directory-Enter mode", kSwitchPane,
       [](auto&) {
         leaving(VIEW_SHOWALL, 2, u"W:\\A");
         gfDirEnterMode = TRUE;
         gaPane[0].fTreeVisible = 0;
       },
       kSwitchPane, u"W:\\A", {}, [](auto&) { return gaPane[0].fTreeVisible == 1 && gScreenState == SCREEN_TREE; }},
      {"no disk left: log one", KEY_ESC,
       [](auto&) {
         leaving(VIEW_DIRECTORY, 0, u"W:\\A");
         gView.pdi = nullptr;
       },
       0x102D, nullptr, {}, [](auto&) { return gaUiPane[0].viewMode == VIEW_DIRECTORY; }},
      {"',' goes to the previous disk", u',', [](auto&) { leaving(VIEW_DIRECTORY, 2, u"W:\\A"); }, u',', u"W:\\A", {},
       [](auto&) { return true; }},
      {"'.' under /GK becomes '+'", u'.',
       [](auto&) {
         leaving(VIEW_DIRECTORY, 2, u"W:\\A");
         gKeyOptions.fLegacyKeys = 1;
       },
       u'+', u"W:\\A", {}, [](auto&) { return true; }},
      {"automatic refresh Always refreshes the marked directories", KEY_ESC,
       [](auto&) {
         leaving(VIEW_DIRECTORY, 2, u"W:\\A");
         gConfig.bAutoRefresh = 0;
         gView.pdi->bChanged |= 0x01;
       },
       KEY_ESC, u"W:\\A", {}, [](auto&) { return !(gView.pdi->bChanged & 0x01); }},
      {"a pending re-sort refreshes them too", KEY_ESC,
       [](auto&) {
         leaving(VIEW_DIRECTORY, 2, u"W:\\A");
         gfResortPending = TRUE;
         gView.pdi->bChanged |= 0x01;
       },
       KEY_ESC, u"W:\\A", {}, [](auto&) { return !(gView.pdi->bChanged & 0x01); }},
      {"automatic refresh No leaves them marked", KEY_ESC,
       [](auto&) {
         leaving(VIEW_DIRECTORY, 2, u"W:\\A");
         gView.pdi->bChanged |= 0x01;
       },
       KEY_ESC, u"W:\\A", {}, [](auto&) { return (gView.pdi->bChanged & 0x01) != 0; }},
      {"refresh on exit reads the directory again", KEY_ESC,
       [](AfterFileWindowTest& t) {
         leaving(VIEW_DIRECTORY, 2, u"W:\\A");
         gConfig.bRefreshOnExit = 1;
         testing_fs::writeFile(t.tree / "A/new.txt", "y");
       },
       KEY_ESC, u"W:\\A", {}, [](auto&) { return node(u"W:\\A")->nFiles == 3; }},
      {"without it the new file stays unseen", KEY_ESC,
       [](AfterFileWindowTest& t) {
         leaving(VIEW_DIRECTORY, 2, u"W:\\A");
         testing_fs::writeFile(t.tree / "A/new.txt", "y");
       },
       KEY_ESC, u"W:\\A", {}, [](auto&) { return node(u"W:\\A")->nFiles == 2; }},
      {"'\\' in directory-entries mode: the treespec prompt, then Enter", u'\\',
       [](auto&) {
         leaving(VIEW_DIRECTORY, 2, u"W:\\A");
         gafDirEntries[0] = TRUE;
       },
       WindowAction::Refresh, u"W:\\A", {KEY_ENTER}, [](auto&) { return true; }},
      {"'\\' listing files goes to the tree's own prompt", u'\\', [](auto&) { leaving(VIEW_DIRECTORY, 2, u"W:\\A"); },
       u'\\', u"W:\\A", {}, [](auto&) { return true; }},
      {"Find and Log goes to the loop", kFindAndLog, [](auto&) { leaving(VIEW_DIRECTORY, 2, u"W:\\A"); }, kFindAndLog,
       u"W:\\A", {}, [](auto&) { return true; }},
      {"a command file's jump: the treespec prompt to gszJumpPath", kJumpPath,
       [](auto&) {
         leaving(VIEW_DIRECTORY, 2, u"W:\\A");
         CopyPathLimited(gszJumpPath, u"W:\\C\\D");
       },
       WindowAction::Refresh, u"W:\\C\\D", {}, [](auto&) { return true; }},
      {"Alt+Left away from the current bookmark goes back to it, then Enter", KEY_ALT_LEFT,
       [](auto&) {
         leaving(VIEW_DIRECTORY, 2, u"W:\\A");
         DirHistory(0, 0, u"W:\\B");
         DirHistory(0, 0, u"W:\\C\\D");
       },
       WindowAction::Refresh, u"W:\\C\\D", {KEY_ENTER}, [](auto&) { return true; }},
      {"Alt+Left on the current bookmark steps to the older one", KEY_ALT_LEFT,
       [](auto&) {
         leaving(VIEW_DIRECTORY, 2, u"W:\\C\\D");
         DirHistory(0, 0, u"W:\\B");
         DirHistory(0, 0, u"W:\\C\\D");
       },
       WindowAction::Refresh, u"W:\\B", {KEY_ENTER}, [](auto&) { return true; }},
      {"F11: the bookmark the list chose; a branch bookmark opens with 'b'", KEY_F11,
       [](auto&) {
         leaving(VIEW_BRANCH, 2, u"W:\\A");
         DirHistory(0, 1, u"W:\\C");
       },
       WindowAction::Refresh, u"W:\\C", {u'b'}, [](auto&) { return true; }},
      {"Alt+Right without bookmarks leaves the tree where it is", KEY_ALT_RIGHT,
       [](auto&) { leaving(VIEW_DIRECTORY, 2, u"W:\\A"); }, 0, u"W:\\A", {}, [](auto&) { return true; }},
      {"a shortcut's target without a name for the cursor pushes nothing", kShortcut,
       [](auto&) {
         leaving(VIEW_DIRECTORY, 2, u"W:\\A");
         CopyPathLimited(gszJumpPath, u"W:\\B");
       },
       WindowAction::Refresh, u"W:\\B", {}, [](auto&) { return true; }},
      {"a shortcut's target with a name waiting opens the window", kShortcut,
       [](auto&) {
         leaving(VIEW_DIRECTORY, 2, u"W:\\A");
         CopyPathLimited(gszJumpPath, u"W:\\B");
         CopyPathLimited(gszPendingCursorName, u"b.txt");
       },
       WindowAction::Refresh, u"W:\\B", {KEY_ENTER}, [](auto&) { return true; }},
      {"'R' finds the directory by the saved path and replays the disk's view", u'R',
       [](auto&) {
         leaving(VIEW_SHOWALL, 2, u"W:\\A");
         CopyPathLimited(gView.pdi->szSavedPathname[0], u"W:\\C");
         gConfig.fKeepLastView = 1;
         gView.pdi->anViewKey[0] = u's';
       },
       u's', u"W:\\C", {}, [](auto&) { return true; }},
      {"'R' without keep-view goes on as 'R'", u'R',
       [](auto&) {
         leaving(VIEW_SHOWALL, 2, u"W:\\A");
         CopyPathLimited(gView.pdi->szSavedPathname[0], u"W:\\C");
       },
       u'R', u"W:\\C", {}, [](auto&) { return true; }},
      {"a window left empty forgets the disk's view", KEY_ESC,
       [](auto&) {
         leaving(VIEW_BRANCH, 0, u"W:\\A");
         gView.pdi->anViewKey[0] = u'b';
       },
       KEY_ESC, u"W:\\A", {}, [](auto&) { return gView.pdi->anViewKey[0] == 0; }},
      {"a window with entries keeps it", KEY_ESC,
       [](auto&) {
         leaving(VIEW_BRANCH, 2, u"W:\\A");
         gView.pdi->anViewKey[0] = u'b';
       },
       KEY_ESC, u"W:\\A", {}, [](auto&) { return gView.pdi->anViewKey[0] == u'b'; }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    k.before(*this);
    KEYCODE next = AfterFileWindow(k.r);
    EXPECT_EQ(k.next, next);
    if (k.current) {
      ASSERT_NE(nullptr, gView.psi);
      EXPECT_EQ(std::u16string(k.current), gView.psi->pszFullName);
    } else {
      EXPECT_EQ(nullptr, gView.pdi);
    }
    EXPECT_EQ(k.pushed, pushed());
    EXPECT_EQ(0, gView.count) << "the list is freed";
    EXPECT_TRUE(k.after(*this));
    TearDown();
  }
  SetUp();
}

// After a window left for a history path, the directory window it reopens keeps the bookmarks'
// order; the next window records its directory again.
TEST_F(AfterFileWindowTest, AHistoryStepIsNotRecordedAgain) {
  DirHistory(0, 0, u"W:\\B");
  DirHistory(0, 0, u"W:\\A");
  (void)qReadDir(pdi, node(u"W:\\B"));
  ASSERT_EQ(FILES_READ, node(u"W:\\B")->bFilesRead);
  gConfig.bEmptyWindowAccess = 0;
  leaving(VIEW_DIRECTORY, 2, u"W:\\A");
  EXPECT_EQ(WindowAction::Refresh, AfterFileWindow(KEY_ALT_LEFT)) << "B's files are read";
  EXPECT_EQ(std::u16string(u"W:\\B"), gView.psi->pszFullName);
  ASSERT_EQ(std::vector<KEYCODE>{KEY_ENTER}, pushed());
  gnPendingKeys = 0;
  // The Enter that follows finds B empty and opens no window.
  (void)TreeLoopPass(KEY_ENTER, true);
  EXPECT_EQ(std::u16string(u"W:\\B"), reinterpret_cast<const WCHAR*>(DirHistory(8, 0, nullptr)));
  EXPECT_NE(0, DirHistory(6, 0, nullptr)) << "A is still the newer bookmark: B was not recorded again";
  // That Enter spent the step: the next directory entered by a key is recorded again.
  gView.psi = node(u"W:\\C");
  RebuildAndLocate();
  SettleTree();
  kbdPushKey(KEY_ESC);
  (void)TreeLoopPass(KEY_ENTER, true);
  ASSERT_EQ(3, int(DirHistory(4, 0, nullptr)));
  EXPECT_EQ(std::u16string(u"W:\\C"), std::u16string(gaszDirHistory[2]));
}

// The tree comes back whole after an enlarged window: the divider row under the tree, the tree's
// key bar, and no file list left behind it.
TEST_F(AfterFileWindowTest, TheTreeComesBackWithItsDividerAndKeyBar) {
  gView.psi = node(u"W:\\A");
  BuildDirFileList(0);
  ASSERT_NE(nullptr, gView.list);
  leaving(VIEW_DIRECTORY, 2, u"W:\\A");
  const WORD divider = WORD(gyTreeEnd - 1);
  conPutText(divider, 0, " a1.txt", gAttrNormal);  // the enlarged list's row
  gfRedrawKeyBar = 0;
  (void)AfterFileWindow(KEY_ESC);
  EXPECT_EQ(u"\u251C\u2500\u2500", consoleText(divider, 0, 3));
  EXPECT_TRUE(gfRedrawKeyBar);
  EXPECT_EQ(nullptr, gView.list);
  gfRedrawKeyBar = 0;
}

// Losing the current directory behind a file window is a fatal error naming the program's start.
TEST_F(AfterFileWindowTest, NoCurrentDirectoryIsFatal) {
  leaving(VIEW_DIRECTORY, 2, u"W:\\A");
  EXPECT_EXIT(
      {
        dup2(2, 1);
        gView.psi = nullptr;
        gKeyLog.fTrace = 1;
        (void)AfterFileWindow(KEY_ESC);
      },
      testing::ExitedWithCode(255), "wmain");
}

}  // namespace
