// A headless console with the screen's geometry, the whole code page 437 box set, a fresh model
// with one volume T: and the views layer's hooks installed; readers for whole screen rows.
#pragma once

#include <string>
#include <vector>

#include "common/screen_support.h"
#include "core/model_support.h"
#include "ui/keys.h"

class ViewTest : public ScreenTest {
 protected:
  void SetUp() override { openView(100, 30); }
  void TearDown() override;
  // A terminal of cols x rows, a tree window with rows 2 to treeEnd - 2 (the screen's split row
  // when 0) and the tree `width` wide (the single screen's width when 0).
  void openView(SHORT cols, SHORT rows, WORD treeEnd = 0, WORD width = 0);

  // Pushes the keys so that the first is read first.
  static void push(const std::vector<KEYCODE>& keys);
  // The text of a console row from a column, trailing blanks dropped.
  std::u16string row(WORD r, WORD col = 0, int n = -1);

  DISKINFO* pdi = nullptr;
  SUBDIRINFO* root = nullptr;
};
