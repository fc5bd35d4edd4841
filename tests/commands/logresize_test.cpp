// A terminal size that changes while a disk is logged: the log's screen follows it at once.
#include <gtest/gtest.h>

#include "tree_support.h"
#include "core/display.h"
#include "platform/console.h"
#include "ui/keys.h"
#include "ui/screen.h"

namespace {

class LogResize : public TreeCommandTest {};

// The grid's rows as the last drawing of the running totals left them (the log's last drawing
// before the tree takes the window).
std::vector<std::u16string> gLogScreen;

TEST_F(LogResize, ANewSizeDuringTheLogRedrawsFrameAndLogoBoxAtOnce) {
  make({"a/one/", "a/two/", "b/three/", "c/"});
  logRoot();
  gwLogMethod = 2;  // the whole disk with the boxed logo
  // The size arrives while busy: the clock's poll notes it for the main thread.
  conHeadlessResize(120, 40);
  SetBusy(1);
  kbdPoll(0);
  SetBusy(0);
  ASSERT_EQ(100, gnCols) << "not taken before the log";

  const DisplayHooks saved = gDisplay;
  gDisplay.drawByteTotals = [](DISKINFO* pdi, int fForce) {
    DrawByteTotals(pdi, fForce);
    gLogScreen.clear();
    for (WORD row = 0; row < gnRows; ++row) {
      gLogScreen.emplace_back();
      for (WORD col = 0; col < gnCols; ++col) gLogScreen.back() += gScreen[size_t(row) * kGridCols + col].Char.UnicodeChar;
    }
  };
  EXPECT_EQ(1, LogVolume(1));
  gDisplay = saved;

  EXPECT_EQ(120, gnCols);
  EXPECT_EQ(40, gnRows);
  ASSERT_EQ(40u, gLogScreen.size());
  // The frame spans the new width; the box stands in the middle of the new screen.
  EXPECT_EQ(u'\u2510', gLogScreen[1][119]);
  const int top = (40 - 23) / 2, left = (119 - 44) / 2 - 4;
  EXPECT_EQ(u'\u2554', gLogScreen[top][left]);
  EXPECT_EQ(u'\u2557', gLogScreen[top][left + 52]);
  EXPECT_EQ(u'\u2551', gLogScreen[top + 19][left + 52]);
  // The windows still redraw at their next read.
  EXPECT_EQ(KEY_REDRAW, kbdReadKeyEvent(1, nullptr));
}

}  // namespace
