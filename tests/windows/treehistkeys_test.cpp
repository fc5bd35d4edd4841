// The tree window's directory-history keys, Ctrl+Ins and Alt+Z on a real tree mapped to W:, and
// the saved volume file restored at start-up: each key reaches its command through the loop, and
// the current directory, the history, the clipboard and the saved file show it afterwards.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "commands/dirhistory.h"
#include "commands/qlogdialog.h"
#include "commands/qlogfile.h"
#include "core/histfile.h"
#include "platform/wstr.h"
#include "common/bookmarks.h"
#include "common/temptree.h"
#include "core/logging.h"
#include "core/model_support.h"
#include "core/ring.h"
#include "core/tree.h"
#include "settings/options.h"
#include "platform/clipboard.h"
#include "ui/clipboard.h"
#include "ui/history.h"
#include "views/filelayout.h"
#include "views/treecursor.h"
#include "views/views_support.h"
#include "windows/quit.h"
#include "windows/startup.h"
#include "windows/treekeys.h"
#include "windows/treeloop.h"

namespace {

// The keys `a`, then the keys `b`.
std::vector<KEYCODE> afterKeys(std::vector<KEYCODE> a, const std::vector<KEYCODE>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// W:\ holds A, B, C > D; the history file's folder is T:\ (so TEMP.QLOG is T:\TEMP.QLOG).
class TreeHistoryKeys : public ViewTest {
 protected:
  TreeHistoryKeys() : map_("W=" + tree.path() + ";T=" + home.path()) {}
  void SetUp() override {
    openView(100, 30);
    LayoutFileWindow(-1);
    model_test::ResetModel();
    clipUseDesktopTools(false);
    for (const char* d : {"A", "B", "C", "C/D"}) std::filesystem::create_directories(tree / d);
    gwLogMethod = 2;
    gConfig.fConfirmQuit = 0;
    gConfig.fBookmarksWrap = 0;
    wcscpy(gszHistFile, u"T:\\QDR.HST");
    gszQlogFile[0] = 0;
    FreshBookmarks::clear();
    DISKINFO* w = nullptr;
    ASSERT_EQ(0, AddVolume(u'W', 1, &w, 1));
    ASSERT_EQ(1, LogVolume(0));
    pdi = w;
    gView.psi = pdi->psiRoot;
    gTree = TREELOOP{};
    RebuildAndLocate();
    SettleTree();
  }
  void TearDown() override {
    FreshBookmarks::clear();
    gszHistFile[0] = 0;
    gszQlogFile[0] = 0;
    model_test::ResetModel();
    ViewTest::TearDown();
  }
  // Runs the loop on the keys and quits after them; the key the loop ended with.
  static KEYCODE run(std::vector<KEYCODE> keys) {
    keys.push_back(KEY_QUIT);
    push(keys);
    return TreeWindowLoop(0);
  }
  static std::u16string current() { return gView.psi ? gView.psi->pszFullName : u""; }
  static std::u16string clipboard() {
    WCHAR out[1025];
    ClipboardText(0, nullptr, 0, 0, out);
    return out;
  }
  bool saved() const {
    struct stat st;
    return stat((home / "TEMP.QLOG").c_str(), &st) == 0;
  }

  testing_fs::TempTree tree, home;

 private:
  testing_fs::DriveMap map_;
};

// The history holds A, B, C (position on C); each key moves or edits it. A step first goes to the
// history's position when the tree is elsewhere.
TEST_F(TreeHistoryKeys, HistoryKeysStepListAndForget) {
  const KEYCODE ctrlOpen = keyCtrl(VK_OEM_4), ctrlClose = keyCtrl(VK_OEM_6);
  const std::vector<KEYCODE> onC = {KEY_DOWN, KEY_DOWN, KEY_DOWN};
  const struct {
    const char* what;
    std::vector<KEYCODE> keys;
    const char16_t* current;
    int count;
  } cases[] = {
      {"[ goes back", afterKeys(onC, {u'['}), u"W:\\B", 3},
      {"[ twice goes back twice", afterKeys(onC, {u'[', u'['}), u"W:\\A", 3},
      {"[ then ] comes forward again", afterKeys(onC, {u'[', u'[', u']'}), u"W:\\B", 3},
      {"Alt+Left goes back", afterKeys(onC, {KEY_ALT_LEFT}), u"W:\\B", 3},
      {"Alt+Left then Alt+Right", afterKeys(onC, {KEY_ALT_LEFT, KEY_ALT_RIGHT}), u"W:\\C", 3},
      {"[ away from the history goes to its position first", {u'['}, u"W:\\C", 3},
      {"] at the end without wrapping stays", afterKeys(onC, {u']'}), u"W:\\C", 3},
      {"F11 and Enter opens the newest entry", {KEY_F11, KEY_ENTER}, u"W:\\C", 3},
      {"F11 and Esc changes nothing", {KEY_F11, KEY_ESC}, u"W:\\", 3},
      {"Ctrl+[ forgets the current directory", {KEY_DOWN, ctrlOpen}, u"W:\\A", 2},
      {"Ctrl+] forgets them all", {ctrlClose}, u"W:\\", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    for (const char16_t* path : {u"W:\\A", u"W:\\B", u"W:\\C"}) DirHistory(0, 0, path);
    run(c.keys);
    EXPECT_EQ(std::u16string(c.current), current());
    EXPECT_EQ(c.count, int(DirHistory(4, 0, nullptr)));
  }
}

TEST_F(TreeHistoryKeys, CtrlInsCopiesTheCurrentDirectoryName) {
  ClipboardText(1, u"before", 7, 0, nullptr);
  run({KEY_DOWN, KEY_CTRL_INSERT, u'F'});
  EXPECT_EQ(utf8ToWide(tree.path() + "/A/"), clipboard()) << "as other programs of this system name it";
}

// Alt+Z: save and resume writes TEMP.QLOG beside the history file and the tree stays; save and
// quit ends the loop; load brings the saved tree back.
TEST_F(TreeHistoryKeys, AltZSavesLoadsAndQuits) {
  run({KEY_DOWN, KEY_DOWN, keyAltChar(u'z'), keyAltChar(u'r')});
  ASSERT_TRUE(saved());
  EXPECT_EQ(u"W:\\B", current());

  model_test::ResetModel();
  DISKINFO* w = nullptr;
  ASSERT_EQ(0, AddVolume(u'W', 1, &w, 1));
  ASSERT_EQ(1, LogVolume(0));
  gView.psi = w->psiRoot;
  gTree = TREELOOP{};
  RebuildAndLocate();
  // Loading drops the keys still pending, so the load key is dispatched alone.
  push({keyAltChar(u'l')});
  EXPECT_EQ(WindowAction::Refresh, DispatchTreeKey(keyAltChar(u'z'))) << "no view was open: the tree is settled";
  EXPECT_TRUE(saved()) << "a file loaded through the dialog is kept";
  EXPECT_EQ(u"W:\\B", current());

  EXPECT_EQ(KEYCODE(u'q'), run({keyAltChar(u'z'), u'Z'}));
  EXPECT_TRUE(saved());
}

TEST_F(TreeHistoryKeys, StartUpRestoresTheSavedFileWithoutLogging) {
  run({KEY_DOWN, KEY_DOWN, KEY_DOWN, keyAltChar(u'z'), keyAltChar(u'r')});
  ASSERT_TRUE(saved());
  model_test::ResetModel();
  std::filesystem::remove_all(tree / "C");  // the restored tree does not come from the disk
  KEYCODE first = 0;
  ASSERT_TRUE(RestoreSavedVolumes(&first));
  EXPECT_EQ(WindowAction::Refresh, first);
  EXPECT_EQ(u"W:\\C", current());
  EXPECT_NE(nullptr, FindNodeByPath(u"W:\\C\\D", nullptr, 1));
  EXPECT_FALSE(saved());
  EXPECT_FALSE(RestoreSavedVolumes(&first)) << "nothing left to restore";
}

// Saved in split screen with a window open in each pane (pane 0 a showall window from W:\C, pane
// 1 a branch window of W:\B, pane 1 current): at start-up both panes come back with their disk,
// directory and view without logging; the loop reopens each pane's window in turn and ends on
// pane 1, and saving then gives the same bytes again.
TEST_F(TreeHistoryKeys, StartUpRestoresBothPanesOfASplitScreen) {
  for (const char* f : {"B/b1.txt", "C/c1.txt", "C/D/d1.txt"}) testing_fs::writeFile(tree / f, f);
  SetUp();  // logged again with the files
  histTogglesFromText("", 0);  // the toggles a fresh start has
  run({KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_F8, KEY_UP});
  ASSERT_TRUE(gUi.split);
  ASSERT_EQ(1, gUi.pane);
  // The keys the loop keeps for the windows it reopens: showall in pane 0, branch in pane 1.
  pdi->anViewKey[0] = 0x1064;
  pdi->anViewKey[1] = 0x1062;
  run({keyAltChar(u'z'), keyAltChar(u'r')});
  ASSERT_TRUE(saved());
  const std::string file = testing_fs::readFile(home / "TEMP.QLOG");

  model_test::ResetModel();
  std::filesystem::remove_all(tree / "C");  // the restored tree does not come from the disk
  KEYCODE first = -1;
  ASSERT_TRUE(RestoreSavedVolumes(&first));
  // W's free and used space as the file brought them back.
  ASSERT_NE(nullptr, FindVolumeByLetter(u'W'));
  const QWORD restoredFree = FindVolumeByLetter(u'W')->qwFree;
  const QWORD restoredUsed = FindVolumeByLetter(u'W')->qwUsed;
  EXPECT_FALSE(saved());
  EXPECT_TRUE(gUi.split);
  ASSERT_TRUE(gaPane[0].psiShown && gaPane[1].psiShown);
  EXPECT_EQ(u"W:\\C", std::u16string(gaPane[0].psiShown->pszFullName));
  EXPECT_EQ(u"W:\\B", std::u16string(gaPane[1].psiShown->pszFullName));
  EXPECT_NE(nullptr, FindNodeByPath(u"W:\\C\\D", nullptr, 1));
  EXPECT_EQ(VIEW_SHOWALL, gaUiPane[0].viewMode);
  EXPECT_EQ(VIEW_BRANCH, gaUiPane[1].viewMode);
  EXPECT_EQ(1, gaPane[0].fWindowSuspended);
  EXPECT_EQ(1, gaPane[1].fWindowSuspended);
  // The loop starts on pane 0 with three pane switches queued: 1, 0, 1.
  EXPECT_EQ(0, gUi.pane);
  EXPECT_EQ(0, first);
  ASSERT_EQ(3, gnPendingKeys);

  // Quit behind the queued switches (the pending keys are read from the top of their stack).
  std::vector<KEYCODE> queued(gPendingKeys, gPendingKeys + gnPendingKeys);
  gnPendingKeys = 0;
  push({KEY_QUIT});
  for (KEYCODE k : queued) gPendingKeys[gnPendingKeys++] = k;
  EXPECT_EQ(KEYCODE(u'q'), TreeWindowLoop(first));
  EXPECT_EQ(1, gUi.pane);
  const WORD right = WORD(gnCols / 2);
  EXPECT_NE(std::u16string::npos, row(1, 0, right).find(u"<showall: *.*>"));
  EXPECT_NE(std::u16string::npos, row(1, right).find(u"<branch: *.*>"));
  for (const char16_t* name : {u"b1.txt", u"c1.txt", u"d1.txt"}) {
    bool listed = false;
    for (WORD r = 2; r < 6; ++r) listed = listed || row(r, 0, right).find(name) != std::u16string::npos;
    EXPECT_TRUE(listed) << "pane 0's showall window lists every file";
  }
  EXPECT_NE(std::u16string::npos, row(2, right).find(u"b1.txt"));
  EXPECT_EQ(std::u16string::npos, row(3, right).find(u"c1.txt")) << "pane 1's branch window lists W:\\B only";
  // Any reading of W's space from the disk since then sees what other processes wrote there
  // meanwhile; the figures the file brought back stand in for it, so the rest is compared whole.
  ASSERT_NE(nullptr, FindVolumeByLetter(u'W'));
  FindVolumeByLetter(u'W')->qwFree = restoredFree;
  FindVolumeByLetter(u'W')->qwUsed = restoredUsed;
  std::vector<BYTE> again = EncodeQlog();
  EXPECT_TRUE(file == std::string(again.begin(), again.end())) << "saving again gives other bytes";
}

}  // namespace
