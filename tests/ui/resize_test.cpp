#include "common/screen_support.h"
#include "ui/hooks.h"

#include <chrono>

namespace {

using Resize = ScreenTest;

int layouts = 0;
void countLayout(int) { ++layouts; }

TEST_F(Resize, GeometryOfA43RowScreen) {
  open(100, 43);
  conResizeScreen(0x7fff, 0x7fff, 1, 0);
  EXPECT_EQ(43, gnRows);
  EXPECT_EQ(30, gySplitRow);
  EXPECT_EQ(40, gyCmd1);
  EXPECT_EQ(41, gyCmd2);
  EXPECT_EQ(42, gyMsg);
  EXPECT_EQ(39, gyFrameBottom);
  EXPECT_EQ(38, gyWinLast);
  EXPECT_EQ(26, gnTreeRows);
  EXPECT_EQ(9, gnLowerRows);
  EXPECT_EQ(30, gySplitDefault);
  EXPECT_EQ(50, gxSplit);
}

TEST_F(Resize, SplitColumnNarrowsForTheTreeBesideThePanes) {
  gnSplitLayout = 1;
  conResizeScreen(0x7fff, 0x7fff, 1, 0);
  EXPECT_EQ(39, gxSplit);
  EXPECT_EQ(38, gxSplitLast);
}

TEST_F(Resize, TreeWindowSizeModes) {
  struct Case {
    BYTE mode, value;
    WORD splitRow;
    BYTE valueAfter;
  } cases[] = {
      {0, 0, 20, 0},    // no value: 75 percent of a 30-row screen
      {0, 50, 15, 50},  // 50 percent
      {1, 0, 20, 20},   // fixed row: the default row becomes the value
      {1, 40, 25, 40},  // too low: at most rows - 5
      {2, 6, 20, 6},    // six rows counted from the bottom
      {2, 0, 20, 6},    // the default row, kept as a count from the bottom
      {2, 1, 25, 1},
      {7, 0, 8, 0},  // an unknown mode
  };
  for (const Case& c : cases) {
    gbTreeSizeMode = c.mode;
    gbTreeSizeValue = c.value;
    gySplitKept = 0;
    gnRows = 0;  // a change of rows recomputes the windows
    conResizeScreen(0x7fff, 0x7fff, 1, 0);
    EXPECT_EQ(c.splitRow, gySplitRow) << "mode " << int(c.mode) << " value " << int(c.value);
    EXPECT_EQ(c.valueAfter, gbTreeSizeValue) << "mode " << int(c.mode) << " value " << int(c.value);
    EXPECT_EQ(gySplitRow - 4, gnTreeRows);
  }
}

TEST_F(Resize, RequestsAreFittedToTheTerminal) {
  struct Case {
    SHORT termCols, termRows;
    WORD rows, cols;
    WORD wantRows, wantCols;
    int maxCols;
  } cases[] = {
      {120, 40, 0x7fff, 0x7fff, 40, 120, 0},  // the window's own size
      {120, 40, 30, 70, 30, 96, 0},           // too narrow: 96 columns
      {85, 40, 40, 85, 40, 85, 0},            // narrow but what the window shows
      {120, 40, 10, 100, 25, 100, 0},         // too few rows: 25
      {120, 40, 40, 2000, 40, 80, 1},         // wider than the window: back to 80, the widen key wraps
      {2000, 300, 0x7fff, 0x7fff, 250, 1024, 0},  // a giant terminal: the grid's limits
  };
  for (const Case& c : cases) {
    open(c.termCols, c.termRows);
    gfMaxCols = 0;
    conResizeScreen(c.rows, c.cols, 0, 0);
    EXPECT_EQ(c.wantRows, gnRows) << c.rows << "x" << c.cols << " on " << c.termRows << "x" << c.termCols;
    EXPECT_EQ(c.wantCols, gnCols) << c.rows << "x" << c.cols << " on " << c.termRows << "x" << c.termCols;
    EXPECT_EQ(c.maxCols, gfMaxCols) << c.rows << "x" << c.cols;
    EXPECT_EQ(gnCols - 1, gxLast);
  }
}

TEST_F(Resize, TerminalResizeIsAdoptedOnTheAlternateScreen) {
  conResizeScreen(0x7fff, 0x7fff, 1, 0);
  conAltScreen(1);
  layouts = 0;
  gViewHooks.layoutFileWindow = countLayout;
  gwNameExtra = 5;
  conHeadlessResize(90, 35);
  INPUT_RECORD r{};
  DWORD n;
  ReadConsoleInputW(GetStdHandle(STD_INPUT_HANDLE), &r, 1, &n);
  ASSERT_EQ(WINDOW_BUFFER_SIZE_EVENT, r.EventType);
  EXPECT_EQ(0, conResizeScreen(0x7fff, 0x7fff, 1, 1)) << "an adopted size counts the old one as 0";
  EXPECT_EQ(35, gnRows);
  EXPECT_EQ(90, gnCols);
  EXPECT_EQ(34, gyMsg);
  EXPECT_EQ(1, layouts) << "the file window's layout follows";
  EXPECT_EQ(0, gwNameExtra) << "a narrower screen clears the display flag";
  EXPECT_TRUE(conAlternateScreenOn());

  conHeadlessResize(60, 20);  // smaller than the program works with: the minimum buffer
  conResizeScreen(0x7fff, 0x7fff, 1, 1);
  EXPECT_EQ(25, gnRows);
  EXPECT_EQ(80, gnCols);
  gViewHooks.layoutFileWindow = nullptr;
  conAltScreen(0);
}

TEST_F(Resize, WindowChangeWakesTheKeyReaderOnce) {
  ghConIn = GetStdHandle(STD_INPUT_HANDLE);
  conCheckWindowChanges();  // the first look remembers the window
  FlushConsoleInputBuffer(ghConIn);
  EXPECT_EQ(0, conCheckWindowChanges()) << "nothing changed";
  conHeadlessResize(120, 30);
  FlushConsoleInputBuffer(ghConIn);
  EXPECT_EQ(1, conCheckWindowChanges());
  INPUT_RECORD r{};
  DWORD n = 0;
  ASSERT_TRUE(PeekConsoleInputW(ghConIn, &r, 1, &n));
  ASSERT_EQ(1u, n);
  EXPECT_EQ(MENU_EVENT, r.EventType);
  EXPECT_EQ(kWakeCommandId, r.Event.MenuEvent.dwCommandId);
  EXPECT_EQ(1, gfWakeForSize);
  FlushConsoleInputBuffer(ghConIn);
  EXPECT_EQ(0, conCheckWindowChanges()) << "the same size again: no second wake-up";
  ghConIn = nullptr;
  gfWakeForSize = 0;
}

TEST_F(Resize, FitToMonitorIsTheTerminal) {
  open(120, 40);
  ASSERT_EQ(1, conFitToMonitor());
  EXPECT_EQ(120, gnMaxCols);
  EXPECT_EQ(40, gnMaxRows);
  EXPECT_EQ(1, gfMaxCols);
  open(80, 25);
  conFitToMonitor();
  EXPECT_EQ(96, gnMaxCols) << "at least 96 columns";
  EXPECT_EQ(0, gfMaxCols);
}

TEST_F(Resize, SizeKeysAskTheTerminalWithoutWaitingForIt) {
  // The terminal ignores the request: the keys return at once and the screen keeps its size.
  open(100, 30);
  gfTerminal = 1;
  HWND before = ghConWnd;
  ghConWnd = GetConsoleWindow();
  for (int key : {2167, 2168, 2679, 2680}) {
    auto start = std::chrono::steady_clock::now();
    conResizeScreen(40, 120, 0, key);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::milliseconds(300)) << "key " << key;
    EXPECT_EQ(30, gnRows) << "key " << key;
    EXPECT_EQ(100, gnCols) << "key " << key;
  }
  ghConWnd = before;
}

}  // namespace
