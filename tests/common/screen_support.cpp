/*
 * Prepares a headless console and sets the screen's globals by hand, then lets tests read two
 * separate pictures: the cells the console holds and the program's own grid, gScreen. Since
 * scribble changes only the console, a test can tell which of the two a call has touched.
 */
#include "screen_support.h"

#include <algorithm>
#include <vector>

void ScreenTest::open(SHORT cols, SHORT rows) {
  conHeadlessReset(cols, rows);
  ghConOut = GetStdHandle(STD_OUTPUT_HANDLE);
  ghConIn = nullptr;
  gfTerminal = 1;
  ghConWnd = GetConsoleWindow();
  gfAltScreen = 0;
  ghAltScreenBuf = nullptr;
  gfLeaving = 0;
  gConsoleOptions.fBeep = 1;
  gnSplitLayout = -1;
  gbTreeSizeMode = 0;
  gbTreeSizeValue = 75;
  gySplitKept = 0;
  gnRows = WORD(rows);
  gnCols = WORD(cols);
  // Last positions count from zero: 100 x 30 gives gxLast 99 and gyLast 29.
  gyLast = WORD(rows - 1);
  gxLast = WORD(cols - 1);
  gyMsg = 0;  // as at start: the first sizing computes the rows
  // Cleared first, so codes outside the table below map to 0.
  std::fill(std::begin(gOemToUnicode), std::end(gOemToUnicode), WCHAR(0));
  const struct {
    unsigned char oem;
    WCHAR c;
  } boxes[] = {{0x20, 0x0020}, {0xC4, 0x2500}, {0xB3, 0x2502}, {0xDA, 0x250C}, {0xBF, 0x2510}, {0xC0, 0x2514},
               {0xD9, 0x2518}, {0xCD, 0x2550}, {0xBA, 0x2551}, {0xC9, 0x2554}, {0xBB, 0x2557}, {0xFE, 0x25A0}};
  for (const auto& b : boxes) gOemToUnicode[b.oem] = b.c;
  CHAR_INFO blank{};
  blank.Char.UnicodeChar = u' ';
  blank.Attributes = 0x07;
  std::fill(std::begin(gScreen), std::end(gScreen), blank);
}

std::u16string ScreenTest::consoleText(WORD row, WORD col, int n) {
  std::u16string s(size_t(n), u'\0');
  DWORD read = 0;
  EXPECT_TRUE(ReadConsoleOutputCharacterW(ghConOut, s.data(), DWORD(n), {SHORT(col), SHORT(row)}, &read));
  // A short read gives a shorter string, not trailing zeros.
  s.resize(read);
  return s;
}

WORD ScreenTest::consoleAttr(WORD row, WORD col) {
  CHAR_INFO c{};
  EXPECT_TRUE(conReadRect({SHORT(col), SHORT(row)}, {SHORT(col), SHORT(row)}, &c));
  return c.Attributes;
}

std::u16string ScreenTest::gridText(WORD row, WORD col, int n) {
  std::u16string s;
  // Grid rows lie kGridCols apart whatever the terminal's width.
  for (int i = 0; i < n; ++i) s += gScreen[size_t(row) * kGridCols + col + size_t(i)].Char.UnicodeChar;
  return s;
}

std::vector<std::u16string> ScreenTest::gridBottomRows() {
  std::vector<std::u16string> rows;
  // Needs a sizing after open(), which leaves gyMsg at 0.
  for (WORD r = gyCmd1; r <= gyMsg; ++r) rows.push_back(gridText(r, 0, gnCols));
  return rows;
}

void ScreenTest::scribble(WORD row, WORD col, const std::u16string& text) {
  std::vector<CHAR_INFO> cells(text.size());
  for (size_t i = 0; i < text.size(); ++i) cells[i] = {{text[i]}, 0x07};
  // Both edges are inclusive: three characters at column 10 cover 10 to 12, so the text must not
  // be empty.
  SMALL_RECT r{SHORT(col), SHORT(row), SHORT(col + text.size() - 1), SHORT(row)};
  EXPECT_TRUE(WriteConsoleOutputW(ghConOut, cells.data(), {SHORT(text.size()), 1}, {0, 0}, &r));
}

// The weekday is stored as given, not worked out from the date; milliseconds stay zero.
SYSTEMTIME timeAt(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second, WORD weekday) {
  SYSTEMTIME t{};
  t.wYear = year;
  t.wMonth = month;
  t.wDay = day;
  t.wHour = hour;
  t.wMinute = minute;
  t.wSecond = second;
  t.wDayOfWeek = weekday;
  return t;
}
