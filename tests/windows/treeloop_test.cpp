#include "windows/treeloop.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/layout.h"
#include "core/sort.h"
#include "core/tree.h"
#include "core/treelines.h"
#include "settings/options.h"
#include "ui/prompts.h"
#include "views/filelayout.h"
#include "views/treepaint.h"
#include "views/views_support.h"
#include "windows/quit.h"
#include "windows/treekeys.h"

namespace {

using model_test::AddTestDir;
using model_test::SetTestFiles;

// T:\ > a (a1, a2), b (b1), c; the loop's bar on the root.
class TreeLoop : public ViewTest {
 protected:
  void SetUp() override {
    openView(100, 30);
    LayoutFileWindow(-1);
    a = AddTestDir(root, u"a");
    a1 = AddTestDir(a, u"a1");
    a2 = AddTestDir(a, u"a2");
    b = AddTestDir(root, u"beta");
    b1 = AddTestDir(b, u"b1");
    c = AddTestDir(root, u"c");
    SetTestFiles(b, {{u"x.txt", 5}});
    gTree = TREELOOP{};
    psiCurrent = root;
    gfLegacyKeys = 0;
    RebuildAndLocate();
    SettleTree();
  }
  void TearDown() override {
    gfLegacyKeys = 0;
    gfQuitAfterLog = 0;
    ViewTest::TearDown();
  }
  // Runs keys through the loop's passes as the loop does, following every next key, until a
  // command leaves none or a quit is due.
  static void press(std::initializer_list<KEYCODE> keys) {
    for (KEYCODE key : keys) {
      bool typed = true;
      for (int guard = 0; key && !gTree.quitKey && guard < 20; ++guard) {
        if (!typed && (key == KEY_QUIT || key == KEY_CTRL_Q || key == KEY_ALT_Q)) {
          gTree.quitKey = key;
          break;
        }
        key = TreeLoopPass(key, typed);
        typed = false;
      }
    }
  }
  static std::u16string current() { return psiCurrent->wLevel ? psiCurrent->pszName : u"\\"; }
  SUBDIRINFO *a, *a1, *a2, *b, *b1, *c;
};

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
      {"/GK: '+' and '-' change disks, ',' does nothing", [] { gfLegacyKeys = 1; }, {KEY_DOWN, u',', u'+'}, u"a"},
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
  EXPECT_TRUE(gfSplit);
  EXPECT_EQ(1, gwPane);
  EXPECT_EQ(u"a", current()) << "the new pane starts where the first one was";
  press({KEY_DOWN, KEY_DOWN, KEY_DOWN});
  EXPECT_EQ(u"beta", current());
  press({KEY_TAB});
  EXPECT_EQ(0, gwPane) << "Tab switches panes in split screen";
  EXPECT_EQ(u"a", current());
  press({KEY_TAB});
  EXPECT_EQ(u"beta", current());
  press({KEY_F8});
  EXPECT_FALSE(gfSplit);
  EXPECT_EQ(0, gwPane);
  EXPECT_EQ(u"beta", current()) << "the current pane's place is kept";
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
      {"a command's quit request quits as q", 0, KEY_QUIT_REQUEST, {}, KEY_QUIT},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    gTree.quitKey = 0;
    gConfig.fConfirmQuit = k.confirm;
    push(k.answers);
    TreeLoopPass(k.key, true);
    EXPECT_EQ(k.quit, gTree.quitKey);
    EXPECT_EQ(0, gnPendingKeys);
  }
  EXPECT_NE(u"QUIT", row(gyCmd1).substr(0, 4)) << "the question's rows are put back";
}

TEST_F(TreeLoop, QuitAtTheLogQuestionEndsTheLoopWithoutAsking) {
  gConfig.fConfirmQuit = 1;
  gfQuitAfterLog = 1;  // as the log question leaves it after Q
  TreeLoopPass(KEY_DOWN, true);
  EXPECT_EQ(KEY_QUIT, gTree.quitKey);
  EXPECT_EQ(0, gfQuitAfterLog);
}

TEST_F(TreeLoop, TheSortDialogSortsTheTree) {
  SORTREC before = gaFileSortRec[0];
  push({u's'});
  TreeLoopPass(keyAltChar(u's'), true);
  EXPECT_EQ(SORT_SIZE, gaFileSortRec[0].bCriterion);
  push({u'o', KEY_ESC});
  TreeLoopPass(keyAltChar(u's'), true);
  EXPECT_EQ(SORT_SIZE, gaFileSortRec[0].bCriterion) << "Esc puts the record back";
  EXPECT_EQ(0, gaFileSortRec[0].fDescending);
  gaFileSortRec[0] = before;
}

TEST_F(TreeLoop, EveryKeyHasOneRow) {
  std::vector<KEYCODE> keys;
  for (const auto& row : TreeKeyTable()) keys.push_back(row.key);
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys.end(), std::adjacent_find(keys.begin(), keys.end()));
}

}  // namespace
