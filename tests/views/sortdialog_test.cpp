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

}  // namespace
