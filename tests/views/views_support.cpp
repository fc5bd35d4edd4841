/*
 * Puts the console, screen globals and model into one known state before each view test, queues
 * the keys to be read, and returns console rows as text.
 */
#include "views_support.h"

#include "common/records_reset.h"
#include "core/colorrules.h"
#include "core/filelist.h"
#include "core/layout.h"
#include "core/options.h"
#include "core/treelines.h"
#include "platform/codepage.h"
#include "ui/screen.h"
#include "views/filelayout.h"
#include "views/viewhooks.h"

void ViewTest::openView(SHORT cols, SHORT rows, WORD treeEnd, WORD width) {
  open(cols, rows);
  conResizeScreen(0x7fff, 0x7fff, 1, 0);
  for (int b = 0x80; b < 0x100; ++b) {
    char c = char(b);
    WCHAR w = 0;
    MultiByteToWideChar(437, 0, &c, 1, &w, 1);
    gOemToUnicode[b] = w;
  }
  gnPendingKeys = 0;
  ResetViewsRecords();
  InstallViewHooks();
  gAttrFrames = 0x1B;
  gAttrDirectory = 0x1F;
  gAttrWindow = gAttrNormal = 0x1E;
  gAttrBar = 0x70;
  gScreenState = SCREEN_TREE;
  gyTreeEnd = treeEnd ? treeEnd : gySplitRow;
  // Without a given width, 100 columns make the tree 77 wide.
  gwTreeWidth = width ? width : WORD(cols - 23);
  gwLevelIndent = 3;
  gwPaneSide = 0;
  gwSplitStats = 0;
  pdi = model_test::AddTestVolume('T');
  root = pdi->psiRoot;
}

void ViewTest::TearDown() {
  gnPendingKeys = 0;
  model_test::ResetModel();
  gHistToggles = {};
  gUi.split = FALSE;
}

void ViewTest::push(const std::vector<KEYCODE>& keys) {
  // Keys are taken from the end, so {a, b} is stored as b, a, and a later push is read before keys
  // still waiting.
  for (auto it = keys.rbegin(); it != keys.rend(); ++it) gPendingKeys[gnPendingKeys++] = *it;
}

std::u16string ViewTest::row(WORD r, WORD col, int n) {
  // A negative n reads to the right edge: from column 90 of 100, 10 cells.
  std::u16string s = consoleText(r, col, n < 0 ? int(gnCols) - col : n);
  while (!s.empty() && s.back() == u' ') s.pop_back();
  return s;
}
