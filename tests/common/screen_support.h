// A fresh headless console with the screen's globals set up for it, and readers of what the
// console and the grid hold.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/screen.h"

// A local time as the clock reads it.
SYSTEMTIME timeAt(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second, WORD weekday = 0);

class ScreenTest : public ::testing::Test {
 protected:
  // A terminal of `cols` x `rows`, the box characters in the OEM table and the geometry set.
  void open(SHORT cols, SHORT rows);
  void SetUp() override { open(100, 30); }

  // Characters and attributes as the console holds them.
  std::u16string consoleText(WORD row, WORD col, int n);
  WORD consoleAttr(WORD row, WORD col);
  // Characters as the grid holds them.
  static std::u16string gridText(WORD row, WORD col, int n);
  // The command rows and the message row as the grid holds them, whole, top first (for hooks
  // that record what stood on the bar's rows when they were called).
  static std::vector<std::u16string> gridBottomRows();
  // Writes straight to the console, leaving the grid alone.
  void scribble(WORD row, WORD col, const std::u16string& text);
};
