#include "views/sortdialog.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/sort.h"
#include "settings/options.h"
#include "ui/keycodes.h"
#include "views_support.h"

namespace {

class SortDialog : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    gaSort[0].pActive = &gaSort[0].file;
  }
  void TearDown() override {
    gfTreeSortByNumber = gfSplitSortDifferent = FALSE;
    gConfig.fTreeSortByNumber = gConfig.fSplitSortDifferent = 0;
    gaSort[0].file = SORTREC{};
    ViewTest::TearDown();
  }
};

// The sort prompt's F9 (the tree in number order) and F8 (the split panes keep their own orders):
// Enter keeps what they were set to, Esc puts back what was in force, F12 takes the option file's.
TEST_F(SortDialog, TreeAndSplitOrdersTakeEnterEscAndTheOptionFile) {
  const struct {
    const char* what;
    BOOL before;  // both flags when the prompt opens
    std::vector<KEYCODE> keys;
    BOOL tree, split;
  } cases[] = {
      {"F9 and Enter", FALSE, {KEY_F9, KEY_ENTER}, TRUE, FALSE},
      {"F8 and Enter", FALSE, {KEY_F8, KEY_ENTER}, FALSE, TRUE},
      {"F9 twice and Enter", FALSE, {KEY_F9, KEY_F9, KEY_ENTER}, FALSE, FALSE},
      {"F9, F8 and Esc", FALSE, {KEY_F9, KEY_F8, KEY_ESC}, FALSE, FALSE},
      {"F9, F8 and Esc from both set", TRUE, {KEY_F9, KEY_F8, KEY_ESC}, TRUE, TRUE},
      {"F12 takes the option file's (tree by number, the same order)", FALSE, {KEY_F12, KEY_ENTER}, TRUE, FALSE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    gfTreeSortByNumber = gfSplitSortDifferent = c.before;
    gConfig.fTreeSortByNumber = 1;
    gConfig.fSplitSortDifferent = 0;
    push(c.keys);
    (void)ChooseDirSortOrder(0);
    EXPECT_EQ(c.tree, gfTreeSortByNumber);
    EXPECT_EQ(c.split, gfSplitSortDifferent);
    EXPECT_EQ(0, gnPendingKeys);
  }
}

// The prompt's keys change the order the pane uses now: a criterion letter (also with Alt) ends
// the prompt, C, O, P and F4 switch the name order, the direction, the grouping by path and the
// stamp, '.' and ',' set the direction, F12 takes the order the program started with, Esc puts
// the order back. 1 when the order changed or the prompt ended with Enter.
TEST_F(SortDialog, KeysSetTheOrderThePaneUses) {
  const SORTREC start{SORT_NAME, 0, 0, 0, 0};
  const struct {
    const char* what;
    std::vector<KEYCODE> keys;
    SORTREC after;
    int result;
  } cases[] = {
      {"S sorts by size", {u'S'}, {SORT_SIZE, 0, 0, 0, 0}, 1},
      {"Alt+E sorts by extension", {KEY_ALT + u'E'}, {SORT_EXTENSION, 0, 0, 0, 0}, 1},
      {"N on a name order changes nothing", {u'N'}, start, 0},
      {"C, O, P and F4, then Enter", {u'C', u'O', u'P', KEY_F4, KEY_ENTER}, {SORT_NAME, 1, 1, 1, 1}, 1},
      {"F4 three times comes round to the written stamp", {KEY_F4, KEY_F4, KEY_F4, KEY_ENTER}, start, 1},
      {"',' descends", {u',', KEY_ENTER}, {SORT_NAME, 0, 1, 0, 0}, 1},
      {"'.' after ',' ascends again", {u',', u'.', KEY_ENTER}, start, 1},
      {"O then a criterion keeps the direction", {u'O', u'D'}, {SORT_DATE, 0, 1, 0, 0}, 1},
      {"F12 takes the start-up order", {u'O', KEY_F12, KEY_ENTER}, {SORT_EXTENSION, 0, 1, 0, 2}, 1},
      {"Esc puts the order back", {u'O', u'P', KEY_F4, u'C', KEY_ESC}, start, 0},
  };
  const SORTREC savedDefault = gDefaultFileSortRec;
  gDefaultFileSortRec = SORTREC{SORT_EXTENSION, 0, 1, 0, 2};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    gaSort[0].file = start;
    push(c.keys);
    EXPECT_EQ(c.result, ChooseDirSortOrder(0));
    EXPECT_EQ(c.after, gaSort[0].file);
    EXPECT_EQ(0, gnPendingKeys);
  }
  gDefaultFileSortRec = savedDefault;
}

}  // namespace
