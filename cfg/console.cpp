// The grid, its write-through to the console, and taking the console over and giving it back.
#include "cfg/console.h"

#include <algorithm>
#include <cstring>

#include "platform/codepage.h"
#include "platform/console.h"
#include "platform/fileapi.h"
#include "platform/handles.h"
#include "platform/time.h"

// Keeps an 80 by 34 picture of the screen in memory; the drawing functions change its cells first
// and then copy the changed run to the console handle in use. Saving, restoring and repainting
// therefore work from memory and never read the console back. Opening remembers the caller's
// buffer and attributes, may switch to a buffer of its own, and ends with a cleared grid; closing
// undoes this in reverse and needs the handles that opening stored. Code that changes cells by
// itself must also flush them, or the screen and the grid drift apart.
BYTE gCfgEditAttr = CFG_PLAIN;

namespace {

CHAR_INFO gGrid[CFG_ROWS][CFG_COLS];
HANDLE gOut = nullptr;      // the buffer drawn into
HANDLE gCaller = nullptr;   // the caller's buffer, given back at the end
HANDLE gOwn = nullptr;      // the program's own buffer, when it made one
CONSOLE_SCREEN_BUFFER_INFO gCallerInfo{};

// Falls back to the standard output on first use, so drawing also works when cfgConsoleOpen has
// not run.
HANDLE out() {
  if (!gOut) gOut = GetStdHandle(STD_OUTPUT_HANDLE);
  return gOut;
}

// Writes one run of a grid row to the console.
void flush(int row, int col, int length) {
  if (length <= 0) return;
  // The region's edges are inclusive, hence the -1. It is not const because the call writes back
  // the rectangle it really used.
  SMALL_RECT region{SHORT(col), SHORT(row), SHORT(col + length - 1), SHORT(row)};
  // The source is described as a single row starting at the first changed cell; the region's width
  // limits how many cells are taken from it.
  WriteConsoleOutputW(out(), &gGrid[row][col], COORD{SHORT(CFG_COLS), 1}, COORD{0, 0}, &region);
}

// Checks no bounds and does not flush; callers clip first and flush the whole run afterwards.
void putCell(int row, int col, WCHAR c, BYTE attr) {
  gGrid[row][col].Char.UnicodeChar = c;
  gGrid[row][col].Attributes = attr;
}

// The alternate screen of the terminal, switched through the console's text output.
void alternateScreen(HANDLE h, bool on) {
  DWORD mode = 0;
  GetConsoleMode(h, &mode);
  // Escape sequences are only interpreted with this mode on. The earlier mode is put back after
  // the write, and 8 is the length of either sequence.
  SetConsoleMode(h, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  DWORD written;
  WriteConsoleA(h, on ? "\x1b[?1049h" : "\x1b[?1049l", 8, &written, nullptr);
  SetConsoleMode(h, mode);
}

bool bigEnough() {
  COORD size = cfgConsoleSize();
  return size.X >= CFG_COLS && size.Y >= CFG_ROWS;
}

// After the terminal was asked to grow: size events are taken from the front of the input until
// the size is enough, a key waits, or the time is over.
void waitForSize(DWORD waitMs) {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  ULONGLONG deadline = GetTickCount64() + waitMs;
  while (!bigEnough()) {
    ULONGLONG now = GetTickCount64();
    if (now >= deadline) return;
    // Waits only for what is left of the time, so a stream of events cannot stretch the total.
    if (WaitForSingleObject(in, DWORD(deadline - now)) != WAIT_OBJECT_0) return;
    INPUT_RECORD rec;
    DWORD n = 0;
    if (!PeekConsoleInputW(in, &rec, 1, &n) || n == 0) return;
    // The event was only peeked at, so a key or other input that ends the wait stays queued for
    // the normal key reading. Just size and focus events are removed.
    if (rec.EventType != WINDOW_BUFFER_SIZE_EVENT && rec.EventType != FOCUS_EVENT) return;
    ReadConsoleInputW(in, &rec, 1, &n);
  }
}

}  // namespace

COORD cfgConsoleSize() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(out(), &info);
  // Measures the visible window, not the buffer, and its edges are inclusive. If the query fails,
  // the zeroed structure gives 1 by 1, which counts as too small.
  return COORD{SHORT(info.srWindow.Right - info.srWindow.Left + 1), SHORT(info.srWindow.Bottom - info.srWindow.Top + 1)};
}

bool cfgConsoleOpen(bool ownBuffer, DWORD waitMs) {
  gCaller = gOut = GetStdHandle(STD_OUTPUT_HANDLE);
  GetConsoleScreenBufferInfo(gCaller, &gCallerInfo);
  alternateScreen(gCaller, true);
  if (ownBuffer) {
    gOwn = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (gOwn && gOwn != INVALID_HANDLE_VALUE && SetConsoleActiveScreenBuffer(gOwn))
      gOut = gOwn;
    else
      gOwn = nullptr;
  }
  SetConsoleMode(gOut, ENABLE_PROCESSED_OUTPUT);
  if (!bigEnough()) {
    // The terminal is asked once; most terminals ignore it, and the user is told instead.
    SetConsoleScreenBufferSize(gOut, COORD{SHORT(CFG_COLS), SHORT(CFG_ROWS)});
    waitForSize(waitMs);
  }
  // Comes after the resize attempt so that the clearing covers the final size.
  cfgClearScreen();
  cfgSetCursorShape(0);
  // Measured again, since the terminal may have grown during the wait.
  return bigEnough();
}

void cfgConsoleClose() {
  // Clears while the output handle still points at the buffer that was drawn into.
  cfgClearScreen();
  if (gOwn) {
    // The caller's buffer must be active again before the program's own one is closed.
    SetConsoleActiveScreenBuffer(gCaller);
    (void)CloseHandle(gOwn);
    gOwn = nullptr;
  }
  // From here on the old handle may be closed, so later output has to go to the caller's buffer.
  gOut = gCaller;
  alternateScreen(gCaller, false);
  SetConsoleTextAttribute(gCaller, gCallerInfo.wAttributes);
  CONSOLE_CURSOR_INFO cursor{25, TRUE};
  SetConsoleCursorInfo(gCaller, &cursor);
}

void cfgRepaint() {
  for (int row = 0; row < CFG_ROWS; ++row) flush(row, 0, CFG_COLS);
}

WCHAR cfgOemCharToWide(BYTE c) {
  if (c < 128) return c;
  WCHAR w = 0;
  char b = char(c);
  // Codes from 128 up are read as code page 437, so 196 becomes the horizontal line U+2500. A
  // failed conversion or a zero result shows as a question mark.
  return MultiByteToWideChar(437, 0, &b, 1, &w, 1) == 1 && w ? w : u'?';
}

void cfgPutText(int row, int col, std::string_view text, BYTE attr) {
  if (row < 0 || row >= CFG_ROWS || col < 0 || col >= CFG_COLS) return;
  // Text is cut at the right edge and never wraps: five characters at column 78 leave two. A start
  // outside the grid draws nothing at all.
  int n = int(std::min<size_t>({text.size(), 99, size_t(CFG_COLS - col)}));
  for (int i = 0; i < n; ++i) putCell(row, col + i, cfgOemCharToWide(BYTE(text[i])), attr);
  flush(row, col, n);
}

void cfgPutWideText(int row, int col, std::u16string_view text, BYTE attr) {
  if (row < 0 || row >= CFG_ROWS || col < 0 || col >= CFG_COLS) return;
  int n = int(std::min<size_t>({text.size(), 99, size_t(CFG_COLS - col)}));
  // One UTF-16 unit goes into one cell, so a surrogate pair would take two.
  for (int i = 0; i < n; ++i) putCell(row, col + i, text[i], attr);
  flush(row, col, n);
}

void cfgPutLabels(int row, std::initializer_list<CfgLabel> labels) {
  // Drawn in list order, which lets later labels recolour parts of an earlier one.
  for (const CfgLabel& label : labels) cfgPutText(row, label.col, label.text, label.attr);
}

void cfgFillBox(int top, int left, int bottom, int right, BYTE attr) {
  // Clipped to the grid, as putCell does not check. A box whose edges end up reversed draws
  // nothing.
  top = std::max(top, 0), left = std::max(left, 0);
  bottom = std::min(bottom, CFG_ROWS - 1), right = std::min(right, CFG_COLS - 1);
  for (int row = top; row <= bottom; ++row) {
    for (int col = left; col <= right; ++col) putCell(row, col, u' ', attr);
    flush(row, left, right - left + 1);
  }
}

void cfgDrawEdge(int row, int col, int width, BYTE left, BYTE middle, BYTE right, BYTE attr) {
  // Below two there is no room for both end characters.
  if (width < 2) return;
  std::string edge(static_cast<size_t>(width), static_cast<char>(middle));
  edge.front() = char(left);
  edge.back() = char(right);
  cfgPutText(row, col, edge, attr);
}

void cfgDrawHorizontalEdge(int row, int col, int width, BYTE left, BYTE right, BYTE attr) {
  cfgDrawEdge(row, col, width, left, 196, right, attr);
}

void cfgDrawSeparator() { cfgPutText(30, 0, std::string(CFG_COLS, char(196)), CFG_PLAIN); }

void cfgSetAttribute(int row, int col, BYTE attr, int length) {
  if (row < 0 || row >= CFG_ROWS || col < 0 || col >= CFG_COLS) return;
  // Cells are counted through the whole grid, so a run can go on into the next row: 4 cells from
  // row 0, column 78 are positions 78 to 81, the last two cells of row 0 and the first two of row
  // 1.
  int pos = row * CFG_COLS + col;
  int end = std::min(pos + length, CFG_ROWS * CFG_COLS);
  for (int p = pos; p < end; ++p) gGrid[p / CFG_COLS][p % CFG_COLS].Attributes = attr;
  for (int r = row; r * CFG_COLS < end; ++r) {
    // Cuts the run down to its part of this row; in the example that is 78 to 80 for row 0 and 0
    // to 2 for row 1, the end excluded.
    int from = std::max(pos, r * CFG_COLS) - r * CFG_COLS;
    int to = std::min(end, (r + 1) * CFG_COLS) - r * CFG_COLS;
    flush(r, from, to - from);
  }
}

// Does no clipping, so the rows and `right` must lie within the grid. Rows are stored one after
// another, each right + 1 cells from column 0.
CfgRect cfgSaveRect(int top, int bottom, int right) {
  CfgRect rect{top, bottom, right, {}};
  for (int row = top; row <= bottom; ++row)
    rect.cells.insert(rect.cells.end(), &gGrid[row][0], &gGrid[row][0] + right + 1);
  return rect;
}

// Walks the cells in the order cfgSaveRect stored them. A default rectangle, with bottom -1,
// restores nothing.
void cfgRestoreRect(const CfgRect& rect) {
  size_t i = 0;
  for (int row = rect.top; row <= rect.bottom; ++row) {
    std::copy_n(rect.cells.begin() + long(i), rect.right + 1, &gGrid[row][0]);
    i += size_t(rect.right + 1);
    flush(row, 0, rect.right + 1);
  }
}

CfgRect cfgSaveScreen() { return cfgSaveRect(0, CFG_ROWS - 1, CFG_COLS - 1); }

void cfgSetCursor(int row, int col) {
  SetConsoleCursorPosition(out(), COORD{SHORT(col), SHORT(row)});
}

void cfgSetCursorShape(int shape) {
  // A hidden cursor still gets a size, because the console accepts only 1 to 100 percent.
  CONSOLE_CURSOR_INFO info{shape == 2 ? 99u : 20u, shape != 0};
  SetConsoleCursorInfo(out(), &info);
}

void cfgClearScreen() {
  for (auto& row : gGrid)
    for (auto& cell : row) cell = CHAR_INFO{{u' '}, CFG_PLAIN};
  // The whole console, also beyond the grid where the terminal is larger.
  COORD size = cfgConsoleSize();
  DWORD n;
  FillConsoleOutputCharacterW(out(), u' ', DWORD(size.X) * DWORD(size.Y), COORD{0, 0}, &n);
  FillConsoleOutputAttribute(out(), CFG_PLAIN, DWORD(size.X) * DWORD(size.Y), COORD{0, 0}, &n);
  cfgRepaint();
}

void cfgBeep() { MessageBeep(0x30); }

CHAR_INFO cfgCell(int row, int col) { return gGrid[row][col]; }

// Returns all 80 cells of the row, trailing blanks included.
std::u16string cfgRowText(int row) {
  std::u16string text;
  for (const CHAR_INFO& cell : gGrid[row]) text += cell.Char.UnicodeChar;
  return text;
}

void cfgTrimEnd(std::string& text) {
  size_t end = text.find_last_not_of(' ');
  // Text made up only of blanks becomes empty; other white space, such as tabs, is kept.
  text.erase(end == std::string::npos ? 0 : end + 1);
}
