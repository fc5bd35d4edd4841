// A terminal size that changes while a disk is logged: the log's screen follows it at once.
#include <gtest/gtest.h>

#include "tree_support.h"
#include "core/display.h"
#include "platform/console.h"
#include "ui/keybars.h"
#include "ui/keys.h"
#include "ui/screen.h"

namespace {

class LogResize : public TreeCommandTest {};

// The grid's rows as the last drawing of the running totals left them (the log's last drawing
// before the tree takes the window).
std::vector<std::u16string> gLogScreen;

// Logs the volume, keeping in gLogScreen what each drawing of the running totals leaves.
int logKeepingTheTotalsScreen() {
  const DisplayHooks saved = gDisplay;
  gDisplay.drawByteTotals = [](DISKINFO* pdi, int fForce) {
    DrawByteTotals(pdi, fForce);
    gLogScreen.clear();
    for (WORD row = 0; row < gnRows; ++row) {
      gLogScreen.emplace_back();
      for (WORD col = 0; col < gnCols; ++col) gLogScreen.back() += gScreen[size_t(row) * kGridCols + col].Char.UnicodeChar;
    }
  };
  const int logged = LogVolume(1);
  gDisplay = saved;
  return logged;
}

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

  EXPECT_EQ(1, logKeepingTheTotalsScreen());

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


// A smaller size during the log (120 x 40 to 80 x 24, whose screen keeps 25 rows): nothing of the
// bigger screen (the boxed logo drawn at its size, the tree's scroll column) stays on the rows
// below the new frame; the new frame, panel and box are whole.
TEST_F(LogResize, ASmallerSizeLeavesNothingOfTheOldScreenBelowTheFrame) {
  make({"a/one/", "a/two/", "b/three/", "c/"});
  openSized(120, 40);
  logRoot();
  gScreenState = SCREEN_TREE;
  ShowKeyBar(0, 1);
  gwLogMethod = 2;
  conHeadlessResize(80, 24);
  SetBusy(1);
  kbdPoll(0);
  SetBusy(0);
  ASSERT_EQ(120, gnCols) << "not taken before the log";

  EXPECT_EQ(1, logKeepingTheTotalsScreen());

  ASSERT_EQ(80, gnCols);
  ASSERT_EQ(25u, gLogScreen.size());
  EXPECT_EQ(u'\u2514', gLogScreen[gyFrameBottom][0]);
  EXPECT_EQ(u'\u2518', gLogScreen[gyFrameBottom][79]);
  const int top = (25 - 23) / 2, left = (79 - 44) / 2 - 4;
  EXPECT_EQ(u'\u2554', gLogScreen[top][left]);
  EXPECT_EQ(u'\u2551', gLogScreen[top + 19][left]);
  for (WORD row = WORD(gyFrameBottom + 1); row < 25; ++row) {
    for (WORD col = 0; col < 80; ++col) {
      const char16_t c = gLogScreen[row][col];
      EXPECT_FALSE((c >= u'\u2500' && c <= u'\u257F') || (c >= u'\u2591' && c <= u'\u2593'))
          << "row " << row << ", column " << col << ": " << wideToUtf8(gLogScreen[row]);
    }
  }
  EXPECT_EQ(KEY_REDRAW, kbdReadKeyEvent(1, nullptr));
}

}  // namespace
