// The screen size: requests are fitted to what the terminal shows, and every row and column
// that other code draws at is derived here from the size.
//
// The console is always the terminal (gfTerminal): the terminal window has the size, the
// program adopts it, and the buffer calls only confirm it. The classic console's window and
// buffer dance (odd widths, full-screen mode, scroll bars, dragging) has no counterpart.
#include <algorithm>
#include <new>

#include "platform/codepage.h"
#include "platform/pathmap.h"
#include "platform/process.h"
#include "platform/shellfolders.h"
#include "platform/sync.h"
#include "platform/time.h"
#include "ui/hooks.h"
#include "ui/screen.h"

// Zero until the first sizing, which therefore always computes the rows.
WORD gnRows = 0;
WORD gnCols = 0;
WORD gyLast = 0;
WORD gxLast = 0;
WORD gyMsg = 0;
WORD gyCmd2 = 0;
WORD gyCmd1 = 0;
WORD gyFrameBottom = 0;
WORD gyWinLast = 0;
WORD gyWinLast1 = 0;
WORD gySplitRow = 0;
WORD gnTreeRows = 0;
WORD gnLowerRows = 0;
WORD gySplitDefault = 0;
WORD gxSplit = 0;
WORD gxSplitLast = 0;
WORD gnRowsFirst = 0;
WORD gnColsFirst = 0;
WORD gnMaxRows = 0;
WORD gnMaxCols = 0;
int gfMaxRows = 0;
int gfMaxCols = 0;
int gfMaximised = 0;
BYTE gbTreeSizeMode = 0;
BYTE gbTreeSizeValue = 75;
WORD gySplitKept = 0;
int gnSplitLayout = -1;
WORD gwNameExtra = 0;
int gfLeaving = 0;
int gfWakePending = 0;
int gfWakeForSize = 0;

void uiSetTreeSizeMode(BYTE mode) { gbTreeSizeMode = mode; }
void uiSetTreeSizeValue(BYTE value) { gbTreeSizeValue = value; }

void uiKeepTreeSize(WORD row) {
  switch (gbTreeSizeMode) {
    case 0: gbTreeSizeValue = BYTE(std::clamp((row - 3) * 100 / std::max(gnRows - 7, 1), 1, 99)); break;
    case 1: gbTreeSizeValue = BYTE(row); break;
    default: gbTreeSizeValue = BYTE(std::max(gnRows - row - 4, 0)); break;
  }
}

void uiSetScreenSize(WORD rows, WORD cols) {
  gnRows = rows;
  gnCols = cols;
}

void uiSetSplitRow(WORD row, WORD lowerRows) {
  gySplitRow = row;
  gnTreeRows = WORD(row - 4);
  gnLowerRows = lowerRows;
}

void uiKeepSplitRow(WORD row) { gySplitKept = row; }

void uiSetNameExtra(WORD extra) { gwNameExtra = extra; }

void uiSetSplitColumn(WORD column) {
  gxSplit = column;
  gxSplitLast = WORD(column - 1);
}

namespace {

constexpr WORD kCurrent = 0x7fff;
constexpr WORD kMaximise = 0xFFFF;
constexpr int kAltF6 = 2165;
constexpr int kAltF7 = 2166;

RECT grcBeforeMax{};
RECT grcLastNotice{};  // the window at the last size notice
bool gLastNoticeKnown = false;

// Up to `tries` calls, 20 ms apart, until one succeeds.
template <class Call>
bool tryTimes(int tries, Call call) {
  for (int i = 0; i < tries; ++i) {
    if (call()) return true;
    Sleep(20);
  }
  return false;
}

WORD rowsOf(DWORD size) { return WORD(size >> 16); }
WORD colsOf(DWORD size) { return WORD(size & 0xFFFF); }

// The next row count to try after the console refused one: the limit itself gives
// `afterLimit`, more than `above` gives the limit, and the usual heights step along `from` ->
// `to`.
struct RowSteps {
  WORD afterLimit;
  WORD above;
  WORD from[6];
  WORD to[6];
};
constexpr RowSteps kBufferRefused{25, 60, {25, 28, 34, 43, 50, 60}, {28, 34, 43, 50, 60, 80}};
constexpr RowSteps kWindowRefused{80, 80, {80, 60, 50, 43, 34, 28}, {60, 50, 43, 34, 28, 25}};

WORD nextRows(const RowSteps& steps, WORD rows, WORD limit) {
  if (rows == limit) return steps.afterLimit;
  if (rows > steps.above) return limit;
  for (int i = 0; i < 6; ++i)
    if (rows == steps.from[i]) return steps.to[i];
  return rows;
}

int splitLayout() {
  if (gnSplitLayout == -1) gnSplitLayout = 0;
  return gnSplitLayout;
}

// The rows of the windows for a row count.
void setRows(WORD rows, int key) {
  gySplitDefault = WORD(std::max((3 * rows - 19) / 4 + 3, 8));
  int split;
  switch (gbTreeSizeMode) {
    case 0: {
      int value = gbTreeSizeValue == 0 || gbTreeSizeValue > 99 ? 75 : gbTreeSizeValue;
      split = gySplitKept && !key ? gySplitKept : ((rows - 7) * value + 50) / 100 + 3;
      break;
    }
    case 1:
      if (!gbTreeSizeValue) gbTreeSizeValue = BYTE(gySplitDefault);
      split = gbTreeSizeValue;
      break;
    case 2:
      if (!gbTreeSizeValue) gbTreeSizeValue = BYTE(rows - gySplitDefault - 4);
      split = rows - gbTreeSizeValue - 4;
      break;
    default: split = 8; break;
  }
  if (split > rows - 5) split = gbTreeSizeMode == 2 ? 8 : rows - 5;
  split = std::max(split, 8);
  gyMsg = WORD(rows - 1);
  gyCmd2 = WORD(rows - 2);
  gyCmd1 = WORD(rows - 3);
  gyFrameBottom = WORD(rows - 4);
  gyWinLast = WORD(rows - 5);
  gyWinLast1 = WORD(rows - 6);
  uiSetSplitRow(WORD(split), WORD(rows - split - 4));
  uiKeepSplitRow(WORD(split));
}

// The geometry for a new size; `before` is the row count before the change (0 when adopted).
WORD setGeometry(WORD rows, WORD cols, WORD before, WORD colsBefore, int forceLayout, int key) {
  gnRows = rows;
  gnCols = cols;
  gyLast = WORD(rows - 1);
  gxLast = WORD(cols - 1);
  uiSetSplitColumn(WORD(splitLayout() == 1 ? (cols - 22) / 2 : cols / 2));
  if (gfLeaving) return before;
  if (rows != before || gyMsg != rows - 1) setRows(rows, key);
  if (!gnRowsFirst) gnRowsFirst = rows;
  if (!gnColsFirst) gnColsFirst = cols;
  if (cols < colsBefore) gwNameExtra = 0;
  if ((rows != before || cols != colsBefore || forceLayout) && gViewHooks.layoutFileWindow)
    gViewHooks.layoutFileWindow(-1);
  return before;
}

// The terminal asked to show rows x cols cells. It answers, if at all, with a size event that the
// key reader adopts; nothing waits for it here, as most terminals ignore the request.
void sizeTerminalWindow(WORD rows, WORD cols) {
  DWORD visible = conGetWindowSize();
  if (cols < 96 && !(cols == colsOf(visible) && cols >= 80)) cols = 96;
  rows = std::max<WORD>(rows, 25);
  if (visible && (rowsOf(visible) != rows || colsOf(visible) != cols))
    SetConsoleScreenBufferSize(ghConOut, {SHORT(cols), SHORT(rows)});
}

}  // namespace

DWORD conGetWindowSize() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(ghConOut, &info)) return 0;
  DWORD rows = DWORD(info.srWindow.Bottom - info.srWindow.Top + 1);
  DWORD cols = DWORD(info.srWindow.Right - info.srWindow.Left + 1);
  return (rows << 16) | cols;
}

DWORD conWaitWindowSize(DWORD previous) {
  DWORD last = previous;
  int same = 0;
  for (int round = 0; round < 50; ++round) {
    Sleep(20);
    DWORD now = conGetWindowSize();
    if (!now) return last;
    if (now != last) {
      same = 0;
    } else if (now != previous && ++same == 3) {
      return now;
    }
    last = now;
  }
  return last;
}

void conGetMonitorRect(RECT* rect, int wholeMonitor) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (GetMonitorInfoA(MonitorFromWindow(ghConWnd, MONITOR_DEFAULTTOPRIMARY), &info))
    *rect = wholeMonitor ? info.rcMonitor : info.rcWork;
  else
    *rect = {};
}

int conFitToMonitor() {
  DWORD visible = conGetWindowSize();
  RECT window, client;
  if (!gfTerminal || !ghConWnd || !visible || !GetWindowRect(ghConWnd, &window) || !GetClientRect(ghConWnd, &client))
    return 0;
  int rows = rowsOf(visible), cols = colsOf(visible);
  if (!IsZoomed(ghConWnd)) {
    RECT work;
    conGetMonitorRect(&work, 0);
    double cellW = double(client.right - client.left) / colsOf(visible);
    double cellH = double(client.bottom - client.top) / rowsOf(visible);
    if (cellW > 0) cols += int(((work.right - work.left) - (window.right - window.left)) / cellW);
    if (cellH > 0) rows += int(((work.bottom - work.top) - (window.bottom - window.top)) / cellH);
  }
  cols = std::max({std::min(cols, 1024), int(colsOf(visible)), 96});
  rows = std::max({std::min(rows, 250), int(rowsOf(visible)), 25});
  gnMaxCols = WORD(cols);
  gnMaxRows = WORD(rows);
  gfMaxCols = colsOf(visible) >= gnMaxCols;
  gfMaxRows = rowsOf(visible) >= gnMaxRows;
  return 1;
}

void conKeepOnScreen(int force) {
  RECT window, work;
  if (!force || !ghConWnd || !GetWindowRect(ghConWnd, &window)) return;
  conGetMonitorRect(&work, 0);
  LONG dx = 0, dy = 0;
  if (window.right > work.right) {
    dx = work.right - window.right;
    if (window.left + dx < work.left) dx += (work.left - (window.left + dx)) / 2;
  }
  if (window.bottom > work.bottom) {
    dy = work.bottom - window.bottom;
    if (window.top + dy < work.top) dy += (work.top - (window.top + dy)) / 2;
  }
  if (dx || dy)
    SetWindowPos(ghConWnd, nullptr, window.left + dx, window.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int conCheckWindowChanges() {
  RECT window;
  if (!ghConWnd || !GetWindowRect(ghConWnd, &window)) return 0;
  auto sameSize = [](const RECT& a, const RECT& b) {
    return a.right - a.left == b.right - b.left && a.bottom - a.top == b.bottom - b.top;
  };
  if (!gLastNoticeKnown) {
    grcLastNotice = window;
    gLastNoticeKnown = true;
    return 0;
  }
  if (sameSize(window, grcLastNotice)) return 0;
  DWORD waiting = 1;
  if (ghConIn && GetNumberOfConsoleInputEvents(ghConIn, &waiting) && waiting == 0) {
    grcLastNotice = window;
    gfWakeForSize = 1;
    INPUT_RECORD wake{};
    wake.EventType = MENU_EVENT;
    wake.Event.MenuEvent.dwCommandId = kWakeCommandId;
    DWORD written;
    WriteConsoleInputW(ghConIn, &wake, 1, &written);
  }
  return 1;
}

WORD conResizeScreen(WORD rows, WORD cols, int forceLayout, int key) {
  if (gfTerminal && conHasWindow()) {
    if (key == kAltF7) {
      ShowWindow(ghConWnd, IsZoomed(ghConWnd) ? SW_RESTORE : SW_MAXIMIZE);
      conWaitWindowSize(conGetWindowSize());
      gfMaxRows = gfMaxCols = gfMaximised = IsZoomed(ghConWnd) ? 1 : 0;
      rows = cols = kCurrent;
      forceLayout = 1;
      key = 1;
    } else if (key == 2167 || key == 2168 || key == 2679 || key == 2680) {
      sizeTerminalWindow(rows, cols);
      gfMaximised = 0;
      rows = cols = kCurrent;
      forceLayout = 1;
      key = 1;
    }
  }
  if (!gfAltScreen || ghAltScreenBuf != ghConOut) return conResizeEngine(rows, cols, forceLayout, key);

  CONSOLE_SCREEN_BUFFER_INFO info;
  if (((rows == kCurrent && cols == kCurrent) || (key == kAltF6 && !forceLayout)) &&
      GetConsoleScreenBufferInfo(ghConOut, &info)) {
    int visibleRows = info.srWindow.Bottom - info.srWindow.Top + 1;
    int visibleCols = info.srWindow.Right - info.srWindow.Left + 1;
    bool adopt;
    if (key != kAltF6) {
      if (visibleRows < 25 || visibleCols < 80) return gnRows;
      adopt = visibleRows <= kGridRows && visibleCols <= kGridCols;
    } else {
      adopt = visibleRows == rows && visibleCols == cols;
    }
    if (adopt) {
      DWORD size = conGetWindowSize();
      WORD colsBefore = gnCols;
      return setGeometry(rowsOf(size), colsOf(size), 0, colsBefore, forceLayout, key);
    }
  }

  // A real change: the visible cells are carried over the switch of the alternate screen.
  DWORD visible = conGetWindowSize();
  COORD corner{SHORT(colsOf(visible) - 1), SHORT(rowsOf(visible) - 1)};
  CHAR_INFO* copy = visible ? new (std::nothrow) CHAR_INFO[size_t(rowsOf(visible)) * colsOf(visible)] : nullptr;
  if (copy && !conReadRect({0, 0}, corner, copy)) {
    delete[] copy;
    copy = nullptr;
  }
  conAltScreen(0);
  if (copy) conWriteRect({0, 0}, corner, copy);
  WORD before = conResizeEngine(rows, cols, forceLayout, key);
  conAltScreen(1);
  if (copy) {
    conWriteRect({0, 0}, corner, copy);
    delete[] copy;
  }
  return before;
}

WORD conResizeEngine(WORD rows, WORD cols, int forceLayout, int key) {
  WORD before = gnRows, colsBefore = gnCols;
  if (gfTerminal && ghConWnd) {
    if (rows == kMaximise)
      ShowWindow(ghConWnd, SW_MAXIMIZE);
    else if (rows == kCurrent)
      GetWindowRect(ghConWnd, &grcWindowStart);
    else
      SetWindowPos(ghConWnd, nullptr, grcWindowStart.left, grcWindowStart.top,
                   grcWindowStart.right - grcWindowStart.left, grcWindowStart.bottom - grcWindowStart.top,
                   SWP_SHOWWINDOW);
  }

  // The window calls above are answered at once (the terminal keeps its own size and reports a
  // change as an event), so the size is read straight after them.
  DWORD visible = conGetWindowSize();
  WORD curRows = rowsOf(visible), curCols = colsOf(visible);
  WORD limitRows = curRows, limitCols = curCols;  // the terminal's window is the limit

  if (rows == 0 && cols == 0) {
    rows = kMaximise;
    cols = gnMaxCols;
  }
  if (rows == 0) rows = gnMaxRows;
  if (cols == 0) cols = gnMaxCols;
  if (rows == kCurrent) rows = curRows;
  if (cols == kCurrent) cols = curCols;

  if (rows == kMaximise) {
    // The terminal window was maximised above; what it shows now is the largest size.
    gfMaxRows = gfMaxCols = gfMaximised = 1;
    if (ghConWnd) GetWindowRect(ghConWnd, &grcBeforeMax);
    rows = curRows;
    cols = curCols;
  }

  // More than the window shows: the smallest size when more than now was asked (the flag tells
  // the size keys to wrap round), else what the window shows.
  auto overLimit = [&forceLayout](WORD& value, WORD limit, WORD current, WORD smallest, int& maxFlag) {
    if (value <= limit) return;
    if (value > current) {
      value = smallest;
      maxFlag = 1;
      forceLayout = 0;
    } else {
      value = limit;
    }
  };
  rows = std::max<WORD>(rows, 25);
  if (cols < 96 && !(cols == curCols && cols >= 80)) cols = 96;
  overLimit(cols, limitCols, curCols, 80, gfMaxCols);
  cols = std::min<WORD>(cols, kGridCols);
  rows = std::min<WORD>(rows, kGridRows);
  overLimit(rows, limitRows, curRows, 25, gfMaxRows);
  if (rows != curRows || cols != curCols) conClearScreen(gAttrFrames);

  for (int pass = 0; pass < 2;) {
    COORD larger{SHORT(std::max(cols, curCols)), SHORT(std::max(rows, curRows))};
    if (!tryTimes(5, [&] { return SetConsoleScreenBufferSize(ghConOut, larger); })) {
      if (cols > limitCols && gfMaxCols) {
        gfMaxCols = 0;
        cols = 80;
        continue;
      }
      if (rows > limitRows && gfMaxRows) {
        gfMaxRows = 0;
        rows = 25;
        continue;
      }
      if (rows != curRows) rows = nextRows(kBufferRefused, rows, limitRows);
      ++pass;
      continue;
    }
    SMALL_RECT window{0, 0, SHORT(cols - 1), SHORT(rows - 1)};
    if (!tryTimes(5, [&] { return SetConsoleWindowInfo(ghConOut, TRUE, &window); })) {
      if (rows != curRows) rows = nextRows(kWindowRefused, rows, limitRows);
      ++pass;
      continue;
    }
    // The buffer stays at least the requested size even where it refuses to shrink to it.
    tryTimes(2, [&] { return SetConsoleScreenBufferSize(ghConOut, {SHORT(cols), SHORT(rows)}); });
    break;
  }

  if (!gfLeaving && !ghConIn && !key) conKeepOnScreen(1);
  return setGeometry(rows, cols, before, colsBefore, forceLayout, key);
}
