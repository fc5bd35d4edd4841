// The compare screen: the layout of the two panes, the drawing of the pairs (one buffer, one
// write), the keys, the three key bars, the colours from their four sources and the colour setup,
// the progress line of a long line-up, and lfcCompareFiles around it all.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <memory>
#include <string>

#include "core/colorrules.h"
#include "core/options.h"
#include "fs/pathsvc.h"
#include "fs/qio.h"
#include "platform/winerror.h"
#include "platform/codepage.h"
#include "platform/time.h"
#include "settings/colors.h"
#include "settings/options.h"
#include "ui/busy.h"
#include "ui/errors.h"
#include "ui/help.h"
#include "ui/history.h"
#include "ui/keybars.h"
#include "ui/keys.h"
#include "ui/keytable.h"
#include "ui/hooks.h"
#include "ui/screen.h"
#include "viewer/lfcscreen.h"
#include "views/fileframe.h"
#include "ops/bytecompare.h"
#include "ops/replaceprompt.h"
#include "viewer/comparecmd.h"

// Two files are loaded and compared byte for byte; only when they differ does the side by side (or
// above and below) view start. Each key then runs through one path: a table handler changes the
// LFCCONTEXT or sets flags in LfcScreen, and lfcRunKey lines up again if asked, clamps the top row
// and redraws. Drawing reads the layout words, so lfcLayout has to run after a change of screen
// size, split or number column and before the next draw. The global here lends the running context
// to the key bar code, which gets no context argument, and holds the colours read from the
// settings file.
LFCSCREEN gLfcScreen;

namespace {

// Caps the rendered cells of one row, because drawLines renders into fixed buffers of this size.
// In a wider pane the cells beyond the cap are drawn blank.
constexpr int kMaxTextWidth = 1024;
constexpr KEYCODE kNumMinus = KEY_SPECIAL + u'-';
constexpr KEYCODE kAltShiftF8 = KEY_ALT + KEY_SHIFT + 0x77;
constexpr KEYCODE kAltShiftF9 = KEY_ALT + KEY_SHIFT + 0x78;
constexpr int kMaxOffset = 8192;
// The position of a letter is the colour number that lfcColorSetup passes to lfcColor and
// histSetLfcColour, so the order must agree with the LFC_COLOR values.
constexpr int kSetupLetters[5] = {'F', 'I', 'L', 'M', 'D'};
// The code page 437 pictures of the control characters 0x00 to 0x1F.
constexpr char16_t kControlPictures[33] =
    u" \u263A\u263B\u2665\u2666\u2663\u2660\u2022\u25D8\u25CB\u25D9\u2642\u2640\u266A\u266B\u263C\u25BA\u25C4\u2195"
    u"\u203C\u00B6\u00A7\u25AC\u21A8\u2191\u2193\u2192\u2190\u221F\u2194\u25B2\u25BC";

// Frame and line numbers have no case of their own and share the frame attribute. This is the last
// resort of lfcColor, and its only source on a monochrome screen.
BYTE defaultColor(int n) {
  switch (n) {
    case LFC_COLOR_EQUAL: return gAttrNormal;
    case LFC_COLOR_MATCH: return gAttrVHitO;
    case LFC_COLOR_DIFF: return gAttrVHitC;
    default: return gAttrFrames;
  }
}

// Counts the divisions until one digit is left, so 0 still gives 1; 255 in base 16 goes to 15 and
// gives 2.
int digitsOf(ULONGLONG v, int base) {
  int d = 1;
  while (v >= ULONGLONG(base)) v /= ULONGLONG(base), ++d;
  return d;
}

// ---- Drawing into the cell buffer ----

struct Canvas {
  // Stored row by row. Canvas has no destructor, so copies share one buffer and nothing is freed
  // when a Canvas goes out of scope.
  CHAR_INFO* cells;
  int cols, rows;
  // Clips silently. The callers compute positions from the layout without checking them, and on a
  // very small screen these can fall outside the buffer.
  void put(int row, int col, WCHAR ch, BYTE attr) {
    if (row < 0 || row >= rows || col < 0 || col >= cols) return;
    cells[row * cols + col] = {{ch}, attr};
  }
  void text(int row, int col, const WCHAR* s, BYTE attr) {
    for (; *s; ++s, ++col) put(row, col, *s, attr);
  }
};

void drawFrame(Canvas& cv, int row, int col, int width, int height, const WCHAR* title) {
  BYTE a = lfcColor(LFC_COLOR_FRAME);
  // The height counts only the text rows between the borders: a frame at row 0 with height 20 has
  // its bottom border on row 21.
  int right = col + width - 1, bottom = row + height + 1;
  cv.put(row, col, u'\u250C', a);
  cv.put(row, right, u'\u2510', a);
  cv.put(bottom, col, u'\u2514', a);
  cv.put(bottom, right, u'\u2518', a);
  for (int x = col + 1; x < right; ++x) cv.put(row, x, u'\u2500', a), cv.put(bottom, x, u'\u2500', a);
  for (int y = row + 1; y < bottom; ++y) cv.put(y, col, u'\u2502', a), cv.put(y, right, u'\u2502', a);
  // The title goes over the finished top border, between the corners, so the border line stays
  // visible to the right of a short path. A frame without a cell between its corners gets no
  // title.
  if (title && width > 2) {
    WCHAR fitted[1100];
    FitPathMiddle(fitted, title, width - 2);
    uiTrimTrailing(fitted);
    cv.text(row, col + 1, fitted, a);
  }
}

WCHAR cellOf(WCHAR u) { return u < 0x20 ? WCHAR(kControlPictures[u]) : u; }

// One pane's text cells for a line, from the horizontal offset on.
int renderTextLine(const LFCCONTEXT& c, const LFCFILE& f, const LFCLINE& line, WCHAR* out, int width) {
  const WCHAR* t = f.text.data() + line.start;
  // Tab stops must be counted from the start of the line, not from the left edge of the pane. That
  // is why column also grows for cells that the offset hides or that no longer fit.
  int n = 0, column = 0;  // column: cells of the whole line so far, before the offset is taken off
  DWORD i = 0;
  auto emit = [&](WCHAR ch) {
    if (column++ >= c.hOffset && n < width) out[n++] = ch;
  };
  // With white space ignored, leading blanks vanish and each later run shrinks to one blank, so
  // the drawn text follows the option and columns can match cell by cell.
  if (c.opt.white)
    while (i < line.length && (t[i] == u' ' || t[i] == u'\t')) ++i;
  for (; i < line.length && n < width; ++i) {
    WCHAR u = t[i];
    if (c.opt.white && (u == u' ' || u == u'\t')) {
      while (i + 1 < line.length && (t[i + 1] == u' ' || t[i + 1] == u'\t')) ++i;
      emit(u' ');
    } else if (u == u'\t') {
      // The loop emits first and tests afterwards, so a tab takes at least one cell. With a width
      // of 4, a tab at column 2 emits 2 blanks and one at column 4 emits 4.
      int tab = std::clamp(c.tab, 1, 9);
      do emit(u' ');
      while (column % tab);
    } else {
      emit(cellOf(u));
    }
  }
  // The mark appears only if the whole line was consumed, a cell is left and the end of the line
  // is not scrolled off to the left.
  if (c.returns && i >= line.length && n < width && column >= c.hOffset) out[n++] = u'\u00B6';
  return n;
}

// Writes the hex digits of the units first and their characters after them. The horizontal offset
// plays no part here, which is why the sideways keys are limited to text mode.
int renderHexLine(const LFCCONTEXT& c, const LFCFILE& f, const LFCLINE& line, WCHAR* out, int width) {
  int n = 0;
  auto put = [&](WCHAR ch) {
    if (n < width) out[n++] = ch;
  };
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  const BYTE* b = f.data.data() + line.start;
  DWORD units = line.length / DWORD(c.unitSize);
  for (DWORD u = 0; u < units; ++u) {
    for (int k = 0; k < c.unitSize; ++k) {
      BYTE v = b[u * DWORD(c.unitSize) + DWORD(k)];
      put(kHex[v >> 4]);
      put(kHex[v & 15]);
    }
    put(u' ');
  }
  // A short last row is padded to the width of a full one, so its characters start in the same
  // column: 16 one-byte units give (2 + 1) * 16 + 1 = 49 cells.
  int textColumn = (2 * c.unitSize + 1) * std::max(c.hexUnitsPerRow, 1) + 1;
  while (n < textColumn && n < width) put(u' ');
  for (DWORD u = 0; u < units; ++u) {
    WCHAR ch;
    if (c.unitSize == 2) {
      // The low byte comes first: the bytes 41 00 give 0x0041.
      ch = WCHAR(b[2 * u] | b[2 * u + 1] << 8);
    } else {
      ch = b[u];
      WCHAR wide[2];
      // Each byte is converted alone. If it does not give exactly one character in the code page,
      // for instance a lead byte without its partner, the byte value itself is shown as the
      // character.
      if (ch >= 0x80 && MultiByteToWideChar(UINT(c.codePage), MB_ERR_INVALID_CHARS,
                                            reinterpret_cast<LPCSTR>(b + u), 1, wide, 2) == 1)
        ch = wide[0];
    }
    put(cellOf(ch));
  }
  return n;
}

// Works in two passes per row: both sides are rendered first, because colouring a cell on one side
// needs the cell at the same place on the other.
void drawLines(const LFCCONTEXT& c, Canvas& cv) {
  const int width = std::clamp(c.layout[LFC_INNER] - (c.layout[LFC_NUMWIDTH] ? c.layout[LFC_NUMWIDTH] + 1 : 0), 1,
                               kMaxTextWidth);
  const int numWidth = c.layout[LFC_NUMWIDTH];
  // Static, so the buffers are not on the stack, but two calls must not overlap. Their contents
  // hold only for the current row, and only up to length[side].
  static WCHAR text[2][kMaxTextWidth + 1];
  for (int k = 0; k < c.linesPerPane; ++k) {
    int index = c.top + k;
    // Rows past the last pair, and the whole pane while there is no line-up or the files are
    // similar, have no pair. They are still painted, as blanks in the colour of equal lines.
    bool hasPair = index < int(c.pairs.size()) && c.linedUp && !c.similar;
    const LFCPAIR* p = hasPair ? &c.pairs[size_t(index)] : nullptr;
    // With the diff option on, a differing row starts in the matching colour and the cell loop
    // below decides each cell. With it off, the whole row takes the differing colour.
    BYTE rowColor = !p || p->equal ? lfcColor(LFC_COLOR_EQUAL)
                    : c.diff       ? lfcColor(LFC_COLOR_MATCH)
                                   : lfcColor(LFC_COLOR_DIFF);
    int length[2] = {0, 0};
    for (int side = 0; side < 2; ++side) {
      int line = p ? (side ? p->right : p->left) : -1;
      // A negative index means the pair has no line on this side. The length stays 0, so the text
      // is blank and the number column shows a dash.
      if (line < 0) continue;
      const LFCFILE& f = c.files[side];
      const LFCLINE& l = f.lines[size_t(line)];
      length[side] = c.hexActive ? renderHexLine(c, f, l, text[side], width) : renderTextLine(c, f, l, text[side], width);
    }
    for (int side = 0; side < 2; ++side) {
      int row = c.layout[LFC_LEFTROW + side] + 1 + k;
      int col = c.layout[LFC_LEFTCOL + side] + 1;
      int paneInner = c.layout[LFC_LEFTWIDTH + side] - 2;
      BYTE numColor = lfcColor(LFC_COLOR_LINENUM);
      if (numWidth) {
        WCHAR num[40] = {};
        int line = p ? (side ? p->right : p->left) : -1;
        if (!p) {
          std::fill_n(num, numWidth, u' ');
        } else if (line < 0) {
          std::fill_n(num, numWidth - 1, u' ');
          num[numWidth - 1] = u'-';
        } else {
          char buf[40];
          const LFCLINE& l = c.files[side].lines[size_t(line)];
          // Hex rows show the byte offset of the row, padded with zeros: 0x30 in a column of 4
          // becomes 0030. Text rows show the line number, padded with blanks.
          if (c.hexActive)
            std::snprintf(buf, sizeof buf, "%0*llX", numWidth, static_cast<unsigned long long>(l.start));
          else
            std::snprintf(buf, sizeof buf, "%*u", numWidth, unsigned(l.number));
          for (int x = 0; x < numWidth && buf[x]; ++x) num[x] = WCHAR(BYTE(buf[x]));
        }
        for (int x = 0; x < numWidth; ++x) cv.put(row, col + x, num[x] ? num[x] : u' ', numColor);
        cv.put(row, col + numWidth, u' ', numColor);
        // The number column costs its digits plus one blank. The width computed at the top
        // subtracts the same amount, and the two have to stay in step.
        col += numWidth + 1;
        paneInner -= numWidth + 1;
      }
      bool cellwise = p && !p->equal && c.diff;
      for (int x = 0; x < paneInner; ++x) {
        WCHAR ch = x < length[side] ? text[side][x] : u' ';
        BYTE a = rowColor;
        // LFC_INNER is taken from the left pane, and with an odd number of columns the right pane
        // is one cell wider. That extra cell was not rendered and keeps the row colour.
        if (cellwise && x < width) {
          // Cells past the end of a line count as blanks, so "abc" against "abc " shows no
          // differing cell.
          WCHAR other = x < length[1 - side] ? text[1 - side][x] : u' ';
          WCHAR m = ch, o = other;
          // Folding affects only the comparison; the characters are drawn in their own case. Hex
          // rows are compared exactly, since their digits stand for bytes.
          if (c.opt.caseInsensitive && !c.hexActive && c.fold) m = WCHAR(c.fold[m]), o = WCHAR(c.fold[o]);
          a = m == o ? lfcColor(LFC_COLOR_MATCH) : lfcColor(LFC_COLOR_DIFF);
        }
        cv.put(row, col + x, ch, a);
      }
    }
  }
}

// Marks the visible share of the pairs on the bottom border of each pane. It must come after
// drawFrame, which would paint over it.
void drawScrollMark(const LFCCONTEXT& c, Canvas& cv) {
  long long count = long(c.pairs.size());
  if (!count || c.similar) return;
  for (int side = 0; side < 2; ++side) {
    int paneWidth = c.layout[LFC_LEFTWIDTH + side];
    long long M = paneWidth - 2, N = std::min<long long>(count, c.linesPerPane);
    if (M <= 0) continue;
    // With 200 pairs, 20 visible and a pane 42 wide, M is 40. A top row of 100 gives start 20 and
    // a share of 4, so cells 20 to 23 are marked.
    long long O = c.top * M / count;
    // Moves the mark off the left end as soon as the first pair has scrolled out, even when the
    // division rounds down to 0.
    if (c.top && !O) O = 1;
    long long share = std::max<long long>(M * N / count, 1);
    // When the last pair is visible, the mark is stretched to the right end, so that rounding
    // leaves no gap there.
    long long length = (c.top + N >= count || O + share > M) ? std::max<long long>(M - O, 1) : share;
    long long start = O < M ? O : paneWidth - 3;
    int row = c.layout[LFC_LEFTROW + side] + c.linesPerPane + 1;
    int col = c.layout[LFC_LEFTCOL + side] + 1;
    for (long long x = 0; x < length && start + x < M; ++x) cv.put(row, col + int(start + x), u'\u2550', lfcColor(LFC_COLOR_FRAME));
  }
}

void drawCentre(Canvas& cv, const char* message) {
  int length = int(std::strlen(message));
  // A message wider than the canvas starts at column 0 and put cuts off the rest.
  int col = length > cv.cols ? 0 : (cv.cols - length) / 2;
  for (int x = 0; x < length; ++x) cv.put(cv.rows / 2, col + x, WCHAR(BYTE(message[x])), gAttrHotKey);
}

Canvas newCanvas() {
  // The three rows left out at the bottom belong to the key bars, so drawing the panes does not
  // disturb them.
  int rows = gnRows - 3, cols = gnCols;
  auto* cells = new CHAR_INFO[size_t(rows) * size_t(cols)];
  std::fill_n(cells, size_t(rows) * size_t(cols), CHAR_INFO{{u' '}, lfcColor(LFC_COLOR_EQUAL)});
  return {cells, cols, rows};
}

// Passes the buffer to conRestoreRect and does not touch it afterwards. lfcCompareFiles treats its
// saved screen the same way and uses delete[] only when it does not make that call.
void showCanvas(Canvas& cv) { conRestoreRect(0, 0, WORD(cv.rows - 1), WORD(cv.cols - 1), cv.cells); }

// ---- The preview of the colour setup ----

void drawColorPreview() {
  // Draws sample rows through the same lfcColor as the real panes, so an edit in lfcColorSetup
  // shows at once. The panes are always side by side here, whatever the split option says.
  Canvas cv = newCanvas();
  static constexpr const char16_t* kSamples[5][2] = {
      {u"Identical line", u"Identical line"},
      {u"Line with some differences", u"Line with few  differences"},
      {u"Totally differing line", u"Empty line follows"},
      {u"", u""},
      {u"**** LFC color setup ****", u"**** LFC color setup ****"},
  };
  int half = gnCols / 2, lines = gnRows - 5;
  drawFrame(cv, 0, 0, half, lines, u"color1.txt");
  drawFrame(cv, 0, half, gnCols - half, lines, u"color2.txt");
  for (int r = 0; r < 5 && r < lines; ++r) {
    std::u16string a = kSamples[r][0], b = kSamples[r][1];
    bool same = a == b;
    for (int side = 0; side < 2; ++side) {
      int col = side ? half : 0;
      int inner = (side ? gnCols - half : half) - 2;
      const std::u16string& mine = side ? b : a;
      const std::u16string& other = side ? a : b;
      cv.put(r + 1, col + 1, WCHAR(u'1' + r), lfcColor(LFC_COLOR_LINENUM));
      cv.put(r + 1, col + 2, u' ', lfcColor(LFC_COLOR_LINENUM));
      for (int x = 0; x < inner - 2; ++x) {
        WCHAR ch = x < int(mine.size()) ? mine[size_t(x)] : u' ';
        WCHAR o = x < int(other.size()) ? other[size_t(x)] : u' ';
        BYTE attr = same ? lfcColor(LFC_COLOR_EQUAL) : ch == o ? lfcColor(LFC_COLOR_MATCH) : lfcColor(LFC_COLOR_DIFF);
        cv.put(r + 1, col + 3 + x, ch, attr);
      }
    }
  }
  showCanvas(cv);
}

// ---- Keys ----

struct LfcScreen {
  // Handlers only change state and set these flags. lfcRunKey acts on them once the handler is
  // back, so a costly line-up runs at most once per key.
  LFCCONTEXT& c;
  bool leave = false;
  bool lineUp = false;    // the options changed what lines up
  bool keyBar = false;    // the bar shows an option that changed
};

// Starts of the differences from the top row on.
void nextDifference(LfcScreen& s, KEYCODE) {
  LFCCONTEXT& c = s.c;
  // Leaves the block of differing rows under the top row, then skips the equal ones. If rows 10 to
  // 12 and 20 differ, the top goes from 0 to 10 and from 10 to 20. Without a further difference it
  // goes near the end.
  int n = int(c.pairs.size()), k = c.top;
  while (k < n && !c.pairs[size_t(k)].equal) ++k;
  while (k < n && c.pairs[size_t(k)].equal) ++k;
  c.top = k < n ? k : std::max(0, n - 5);
  if (n < 6 && k >= n) c.top = 0;
}
void previousDifference(LfcScreen& s, KEYCODE) {
  LFCCONTEXT& c = s.c;
  // Walking backwards stops at the last row of the earlier block, not its first: if rows 10 to 12
  // and 20 differ, the top goes from 20 to 12.
  int k = c.top;
  while (k > 0 && !c.pairs[size_t(k)].equal) --k;
  while (k > 0 && c.pairs[size_t(k)].equal) --k;
  c.top = std::max(0, k);
}

bool textMode(const LfcScreen& s) { return !s.c.hexActive; }

template <int LFCOPTIONS::*field>
void toggleMatching(LfcScreen& s, KEYCODE) {
  s.c.opt.*field = !(s.c.opt.*field);
  // These options decide which lines count as equal, so the present pairs no longer hold and must
  // be built again.
  s.lineUp = true;
}
void toggleOem(LfcScreen& s, KEYCODE) {
  s.c.opt.oem = !s.c.opt.oem;
  s.lineUp = true;
}
void toggleHex(LfcScreen& s, KEYCODE) {
  s.c.opt.hex = !s.c.opt.hex;
  s.lineUp = true;
}
template <int LFCCONTEXT::*field>
void toggleDisplay(LfcScreen& s, KEYCODE) {
  s.c.*field = !(s.c.*field);
  // Showing or hiding line numbers changes the width of the number column. The pairs themselves
  // stay valid, so no new line-up is asked for.
  lfcLayout(s.c);
}
void toggleSplit(LfcScreen& s, KEYCODE) {
  s.c.split = !s.c.split;
  lfcLayout(s.c);
  if (s.c.hexActive) s.lineUp = true;  // the units per row follow the pane width
}
// The tab width is applied while a row is rendered, so a redraw is enough.
void tabWidth(LfcScreen& s, KEYCODE key) { s.c.tab = int(key - '0'); }
void blockSize(LfcScreen& s, KEYCODE key) {
  s.c.opt.blockSize = int(key - (KEY_ALT + '0'));
  s.lineUp = true;
}
void toggleSync(LfcScreen& s, KEYCODE) {
  s.c.opt.sync = !s.c.opt.sync;
  s.lineUp = true;
}
void scroll(LfcScreen& s, KEYCODE key) {
  LFCCONTEXT& c = s.c;
  // A page is one row less than the pane, so one row stays in view as an anchor. The steps may
  // push the top row out of range, even below 0; lfcRunKey clamps it afterwards.
  int page = std::max(1, int(c.linesPerPane) - 1);
  switch (key) {
    case KEY_UP: c.top -= 1; break;
    case KEY_DOWN: c.top += 1; break;
    case KEY_PGUP: c.top -= page; break;
    case KEY_PGDN: c.top += page; break;
    case KEY_END: c.top = int(c.pairs.size()) - c.linesPerPane; break;
    default: break;
  }
}
void home(LfcScreen& s, KEYCODE) {
  // The first press only undoes a sideways scroll; the next one goes to the first row.
  if (s.c.hOffset)
    s.c.hOffset = 0;
  else
    s.c.top = 0;
}
void sideways(LfcScreen& s, KEYCODE key) {
  int step = key == KEY_LEFT ? -1 : key == KEY_RIGHT ? 1 : key == KEY_CTRL_LEFT ? -20 : 20;
  s.c.hOffset = std::clamp(s.c.hOffset + step, 0, kMaxOffset);
}
// The help over the compare; the screen comes back at the size it was taken (a new size meanwhile
// is drawn again by the redraw key the key reader gives next).
void showCompareHelp() {
  SavedScreen saved(0);
  ShowHelp(HELP_TOPIC_COMPARE);
  uiSetScreenState(SCREEN_COMPARE);
}
void help(LfcScreen&, KEYCODE) {
  showCompareHelp();
  ShowKeyBar(0, 1);
}
void redraw(LfcScreen& s, KEYCODE) {
  uiSetClockShown(0);
  uiSetDateLine(0);
  lfcLayout(s.c);
  // In hex the units per row depend on the pane width, so a new screen size also changes where the
  // rows are cut.
  if (s.c.hexActive) s.lineUp = true;
  s.keyBar = true;
}
void sizeKey(LfcScreen& s, KEYCODE key) {
  // The size before the call is kept because a handled key need not have changed it; the console
  // is resized only on a real difference.
  WORD rows = gnRows, cols = gnCols;
  if (!ConsoleSizeKeys(key)) return;
  if (gnRows != rows || gnCols != cols) conResizeScreen(gnRows, gnCols, 0, 0);
  redraw(s, key);
}
void colors(LfcScreen& s, KEYCODE) {
  WORD rows = gnRows, cols = gnCols;
  lfcColorSetup(s.c);
  // lfcColorSetup draws a new size but does not lay the panes out again. The pushed key makes
  // redraw do that as the next key.
  if (rows != gnRows || cols != gnCols) kbdPushKey(KEY_REDRAW);
  s.keyBar = true;
}
void leave(LfcScreen& s, KEYCODE) { s.leave = true; }

constexpr KeyRow<LfcScreen> kLfcKeys[] = {
    {' ', nextDifference},
    {'+', nextDifference},
    {KEY_NUM_PLUS, nextDifference},
    {'-', previousDifference},
    {kNumMinus, previousDifference},
    {'C', toggleMatching<&LFCOPTIONS::caseInsensitive>},
    {'W', toggleMatching<&LFCOPTIONS::white>},
    {'E', toggleMatching<&LFCOPTIONS::empty>},
    {'H', toggleHex},
    {'O', toggleOem, {}, textMode},
    {'D', toggleDisplay<&LFCCONTEXT::diff>},
    {'R', toggleDisplay<&LFCCONTEXT::returns>},
    {'L', toggleDisplay<&LFCCONTEXT::lineNumbers>, {}, textMode},
    {'N', toggleDisplay<&LFCCONTEXT::lineNumbers>, {}, textMode},
    {'S', toggleSplit},
    {'1', tabWidth}, {'2', tabWidth}, {'3', tabWidth}, {'4', tabWidth}, {'5', tabWidth},
    {'6', tabWidth}, {'7', tabWidth}, {'8', tabWidth}, {'9', tabWidth},
    {KEY_ALT + '1', blockSize}, {KEY_ALT + '2', blockSize}, {KEY_ALT + '3', blockSize},
    {KEY_ALT + '4', blockSize}, {KEY_ALT + '5', blockSize}, {KEY_ALT + '6', blockSize},
    {KEY_ALT + '7', blockSize}, {KEY_ALT + '8', blockSize}, {KEY_ALT + '9', blockSize},
    {KEY_ALT + 'S', toggleSync},
    {KEY_UP, scroll}, {KEY_DOWN, scroll}, {KEY_PGUP, scroll}, {KEY_PGDN, scroll}, {KEY_END, scroll},
    {KEY_HOME, home},
    {KEY_LEFT, sideways, {}, textMode},
    {KEY_RIGHT, sideways, {}, textMode},
    {KEY_CTRL_LEFT, sideways, {}, textMode},
    {KEY_CTRL_RIGHT, sideways, {}, textMode},
    {KEY_F1, help},
    {KEY_ALT_F7, sizeKey}, {KEY_ALT_F8, sizeKey}, {KEY_ALT_F9, sizeKey},
    {kAltShiftF8, sizeKey}, {kAltShiftF9, sizeKey},
    {KEY_ALT_F10, colors},
    {KEY_REDRAW, redraw},
    {KEY_ENTER, leave}, {KEY_ESC, leave}, {'Q', leave},
};
// The table is also registered under a name during static initialisation; lfcRunKey itself uses
// kLfcKeys directly.
const bool kLfcKeysRegistered = registerKeyTable<LfcScreen>("compare", kLfcKeys);

// Keys that act while the files are not lined up; any other key lines them up again.
bool actsUnlinedUp(KEYCODE key) {
  // A new key that must work without a line-up has to be added here as well as to kLfcKeys.
  // Otherwise lfcRunKey takes it as a request to line up and never runs its handler.
  switch (key) {
    case KEY_ENTER: case KEY_ESC: case 'Q': case KEY_F1: case KEY_ALT_F7: case KEY_ALT_F8: case KEY_ALT_F9:
    case KEY_ALT_F10: case kAltShiftF8: case kAltShiftF9: case KEY_REDRAW: return true;
    default: return false;
  }
}

// ---- Key bars ----

const WCHAR* yesNo(int v) { return v ? u"yes" : u"no "; }

WORD label(WORD row, WORD col, WORD hot, KEYCODE key, const WCHAR* text) {
  // Returns the column for the next label, which lets the bars chain their calls through x.
  return uiPutKeyLabel(row, col, 0, hot, key, text);
}
WORD optionLabel(WORD row, WORD col, KEYCODE key, const char16_t* name, const WCHAR* value) {
  std::u16string t = std::u16string(name) + u" (" + value + u")";
  return label(row, col, 1, key, t.c_str());
}
void caption(const char* first, const char* second) {
  conPutText(gyCmd1, 0, first, gAttrFrames);
  conPutText(gyCmd2, 0, second, gAttrFrames);
}
void dimHotLetter(WORD row, WORD col) { conSetAttrRun(row, col, gAttrDim, 1); }

void drawPlainBar(const LFCCONTEXT& c) {
  caption("COMPARE", "COMMANDS");
  WORD x = 10;
  x = optionLabel(gyCmd1, x, 'c', u"Case", yesNo(c.opt.caseInsensitive));
  x = optionLabel(gyCmd1, x, 'w', u"White", yesNo(c.opt.white));
  x = optionLabel(gyCmd1, x, 'e', u"Empty", yesNo(c.opt.empty));
  x = optionLabel(gyCmd1, x, 'd', u"Diff", yesNo(c.diff));
  WORD oem = x;
  optionLabel(gyCmd1, x, 'o', u"Oem", yesNo(c.opt.oem));
  bool unicode = c.files[0].encoding != LFC_ANSI && c.files[1].encoding != LFC_ANSI;
  // The Oem letter is dimmed when both files have an encoding other than LFC_ANSI or hex is
  // active. One LFC_ANSI file is enough to keep it bright in text mode.
  if (c.hexActive || unicode) dimHotLetter(gyCmd1, oem);
  x = 10;
  WORD numbers = x;
  x = optionLabel(gyCmd2, x, 'l', u"Line numbers", yesNo(c.lineNumbers));
  if (c.hexActive) dimHotLetter(gyCmd2, numbers);
  x = optionLabel(gyCmd2, x, 'r', u"Returns", yesNo(c.returns));
  x = optionLabel(gyCmd2, x, 'h', u"Hex", yesNo(c.opt.hex));
  x = optionLabel(gyCmd2, x, 's', u"Split", c.split ? u"above" : u"beside");
  char tab[24];
  std::snprintf(tab, sizeof tab, "1..9 Tab (%d)", c.tab);
  conPutText(gyCmd2, x, tab, gAttrFrames);
  conSetAttrRun(gyCmd2, x, gAttrHotKey, 4);
  uiPutKeyLabel(gyMsg, 0, 0, 1, KEY_UP, u"\u2191");
  uiPutKeyLabel(gyMsg, 1, 0, 1, KEY_DOWN, u"\u2193");
  conPutText(gyMsg, 3, "Scroll", gAttrFrames);
  label(gyMsg, 11, 2, KEY_F1, u"F1 Help");
  const WORD next = 20;
  conPutText(gyMsg, next, "Space +/- Next/prev difference", gAttrFrames);
  uiPutKeyLabel(gyMsg, next, 0, 5, ' ', u"Space");
  uiPutKeyLabel(gyMsg, WORD(next + 6), 0, 1, '+', u"+");
  uiPutKeyLabel(gyMsg, WORD(next + 8), 0, 1, '-', u"-");
  x = label(gyMsg, WORD(next + 32), 3, KEY_ENTER, u"\u25C4\u2500\u2518 Done");
  label(gyMsg, x, 3, KEY_ESC, u"Esc Done");
}

void drawCtrlBar() {
  caption("CTRL COMPARE", "COMMANDS");
  uiPutKeyLabel(gyCmd2, 10, 0, 1, KEY_CTRL_LEFT, u"\u2190");
  uiPutKeyLabel(gyCmd2, 11, 0, 1, KEY_CTRL_RIGHT, u"\u2192");
  conPutText(gyCmd2, 13, "Scroll 20 columns", gAttrFrames);
  label(gyMsg, 11, 2, KEY_F1, u"F1 Help");
}

void drawAltBar(const LFCCONTEXT& c) {
  caption("ALT COMPARE", "COMMANDS");
  char block[32];
  std::snprintf(block, sizeof block, "1..9 Block size (%d)", c.opt.blockSize);
  conPutText(gyCmd2, 10, block, gAttrFrames);
  conSetAttrRun(gyCmd2, 10, gAttrHotKey, 4);
  label(gyCmd2, 34, 1, KEY_ALT + 'S', c.opt.sync ? u"Sync (whole file)" : u"Sync (2400 lines)");
  WORD x = label(gyMsg, 11, 2, KEY_F1, u"F1 Help");
  x = label(gyMsg, x, 2, KEY_ALT_F7, u"F7 Zoom");
  if (conHasWindow()) {
    WORD after = label(gyMsg, x, 2, KEY_ALT_F8, u"F8");
    conPutText(gyMsg, WORD(after - 2), "/", gAttrFrames);
    x = label(gyMsg, WORD(after - 1), 2, KEY_ALT_F9, u"F9 Video");
  }
  label(gyMsg, x, 3, KEY_ALT_F10, u"F10 Colors");
}

void drawSetupBar() {
  caption("COLOR", "SETUP");
  WORD x = 10;
  x = label(gyCmd1, x, 1, 'F', u"Frame");
  x = label(gyCmd1, x, 1, 'I', u"Identical lines");
  x = label(gyCmd1, x, 1, 'L', u"Line numbers");
  label(gyCmd1, x, 1, 'R', u"Restore defaults");
  x = label(gyCmd2, 10, 1, 'M', u"Matching characters");
  label(gyCmd2, x, 1, 'D', u"Differing characters in a differing line");
  conPutText(gyMsg, 0, "Uppercase: foreground  Lowercase: background", gAttrFrames);
  x = label(gyMsg, 46, 2, KEY_F1, u"F1 Help");
  x = label(gyMsg, x, 3, KEY_ENTER, u"\u25C4\u2500\u2518 OK");
  label(gyMsg, x, 3, KEY_ESC, u"Esc Cancel");
}

void showScreen(LFCCONTEXT& c) {
  lfcDrawScreen(c);
  ShowKeyBar(0, 1);
}

// Lines the files up again and keeps the place of the top row.
int lineUpAgain(LFCCONTEXT& c) {
  int side = 0;
  // The position must be taken before lfcLineUp, because the row numbers belong to the old pairs.
  // If the new line-up does not succeed there is no row to return to, and the top becomes 0.
  ULONGLONG at = lfcPairPosition(c, c.top, &side);
  int result = lfcLineUp(c);
  c.top = result ? 0 : lfcPairAtPosition(c, at, side);
  return result;
}

void copyOptionsIn(LFCCONTEXT& c) {
  c.opt.caseInsensitive = gHistToggles.fLfcCase;
  c.opt.white = gHistToggles.fLfcWhite;
  c.opt.empty = gHistToggles.fLfcEmpty;
  c.diff = gHistToggles.fLfcDiff;
  c.lineNumbers = gHistToggles.fLfcLineNumbers;
  c.returns = gHistToggles.fLfcReturns;
  c.split = gHistToggles.fLfcSplit;
  // A stored tab width or block size outside 1 to 9 falls back to 4. Hex and whole-file sync are
  // not stored, so each compare starts with them off.
  c.tab = gHistToggles.bLfcTab >= 1 && gHistToggles.bLfcTab <= 9 ? gHistToggles.bLfcTab : 4;
  c.opt.oem = gHistToggles.fLfcOem;
  c.opt.blockSize = gHistToggles.bLfcBlockSize >= 1 && gHistToggles.bLfcBlockSize <= 9 ? gHistToggles.bLfcBlockSize : 4;
  c.opt.hex = 0;
  c.opt.sync = 0;
}
void copyOptionsOut(const LFCCONTEXT& c) {
  histSetToggle(&HISTTOGGLES::fLfcCase, BYTE(c.opt.caseInsensitive));
  histSetToggle(&HISTTOGGLES::fLfcWhite, BYTE(c.opt.white));
  histSetToggle(&HISTTOGGLES::fLfcEmpty, BYTE(c.opt.empty));
  histSetToggle(&HISTTOGGLES::fLfcDiff, BYTE(c.diff));
  histSetToggle(&HISTTOGGLES::fLfcLineNumbers, BYTE(c.lineNumbers));
  histSetToggle(&HISTTOGGLES::fLfcReturns, BYTE(c.returns));
  histSetToggle(&HISTTOGGLES::fLfcSplit, BYTE(c.split));
  histSetToggle(&HISTTOGGLES::bLfcTab, BYTE(c.tab));
  histSetToggle(&HISTTOGGLES::fLfcOem, BYTE(c.opt.oem));
  histSetToggle(&HISTTOGGLES::bLfcBlockSize, BYTE(c.opt.blockSize));
}

void reportPath(const WCHAR* path, DWORD code) {
  (void)ReportError(path[0], code == ERROR_NOT_ENOUGH_MEMORY ? ERR_COMPARE_OUT_OF_MEMORY : int(code), path);
}

}  // namespace

BYTE lfcColor(int n) {
  // The first source with a nonzero value wins: gaCompareColors unless switched off, then the
  // stored colours, then those from the settings file. Zero means not set, so the attribute 0
  // cannot be chosen through these sources.
  BYTE def = defaultColor(n);
  if (gfMonoColours) return def;
  if (gaCompareColors[n] && !gConfig.fNoFileColours) return gaCompareColors[n];
  if (gHistToggles.abLfcColours[n]) return gHistToggles.abLfcColours[n];
  if (gLfcScreen.colors[n]) return gLfcScreen.colors[n];
  return def;
}

void lfcLayout(LFCCONTEXT& c) {
  // Everything here follows from the current screen size, the split, the display mode and the file
  // sizes, so it can be called again at any time.
  WORD* l = c.layout;
  if (!c.split) {
    c.linesPerPane = WORD(std::max(gnRows - 5, 1));
    l[LFC_LEFTCOL] = 0;
    l[LFC_RIGHTCOL] = WORD(gnCols / 2);
    l[LFC_LEFTWIDTH] = WORD(gnCols / 2);
    l[LFC_RIGHTWIDTH] = WORD(gnCols - gnCols / 2);
    l[LFC_LEFTROW] = l[LFC_RIGHTROW] = 0;
    // The left pane is never the wider one, so its inner width fits both: 81 columns give 40 and
    // 41, and an inner width of 38.
    l[LFC_INNER] = WORD(l[LFC_LEFTWIDTH] - 2);
  } else {
    // Two panes need four border rows beside the three key bar rows. With 25 rows P is 9: the
    // upper frame takes rows 0 to 10 and the lower 11 to 21. A spare row falls between them when
    // the screen has an even number of rows.
    int P = std::max((gnRows - 7) / 2, 1);
    c.linesPerPane = WORD(P);
    l[LFC_LEFTCOL] = l[LFC_RIGHTCOL] = 0;
    l[LFC_LEFTWIDTH] = l[LFC_RIGHTWIDTH] = gnCols;
    l[LFC_LEFTROW] = 0;
    l[LFC_RIGHTROW] = WORD(std::max(gnRows - 5 - P, 0));
    l[LFC_INNER] = WORD(gnCols - 2);
  }
  ULONGLONG biggest = std::max(c.files[0].size, c.files[1].size);
  if (c.hexActive) {
    // The widest number is the offset of the last byte, hence the size less 1: 65536 bytes end at
    // FFFF and need 4 digits.
    int digits = digitsOf(biggest ? biggest - 1 : 0, 16);
    l[LFC_NUMWIDTH] = WORD(digits);
    // A byte costs two digits, a blank and its character, 4 cells; a two-byte unit costs 6. An
    // inner width of 38 with 4 digits gives (38 - 4 - 3) / 4 = 7 units.
    int perUnit = c.files[0].encoding == LFC_UTF16 && c.files[1].encoding == LFC_UTF16 ? 6 : 4;
    c.hexUnitsPerRow = std::max((l[LFC_INNER] - digits - 3) / perUnit, 1);
  } else if (c.lineNumbers) {
    int most = std::max(c.files[0].physicalLines, c.files[1].physicalLines);
    // While both line counts are 0, the larger file size stands in for them and gives a column
    // that may be wider than needed.
    l[LFC_NUMWIDTH] = WORD(most ? digitsOf(ULONGLONG(most), 10) : digitsOf(std::min<ULONGLONG>(biggest, 0xFFFFFFFF), 10));
  } else {
    l[LFC_NUMWIDTH] = 0;
  }
}

void lfcDrawScreen(LFCCONTEXT& c) {
  if (c.colorSetup) return drawColorPreview();
  // The order matters: the scroll mark overwrites the bottom border, and a message in the middle
  // overwrites the rows.
  Canvas cv = newCanvas();
  for (int side = 0; side < 2; ++side)
    drawFrame(cv, c.layout[LFC_LEFTROW + side], c.layout[LFC_LEFTCOL + side], c.layout[LFC_LEFTWIDTH + side],
              c.linesPerPane, c.paths[side]);
  drawScrollMark(c, cv);
  drawLines(c, cv);
  if (c.similar)
    drawCentre(cv, "Files are similar");
  else if (!c.linedUp)
    drawCentre(cv, "Not lined up (Esc) - press a key to try again");
  showCanvas(cv);
}

void lfcDrawKeyBar(int modifier) {
  const LFCCONTEXT* c = gLfcScreen.context;
  // The context is set only while lfcCompareFiles has the screen up, so outside that time this
  // draws nothing.
  if (!c) return;
  uiClearHotSpots(1);
  if (c->colorSetup) return drawSetupBar();
  if (modifier == 1) return drawCtrlBar();
  if (modifier == 2) return drawAltBar(*c);
  drawPlainBar(*c);
}

int lfcLineUpProgress(LFCCONTEXT* c, int done, int total) {
  if (!c->progressShown) {
    // Nothing is shown or polled in the first 300 ms, so a quick line-up does not make the bars
    // flicker.
    if (GetTickCount() - c->lineUpStart < 300) return 0;
    uiClearHotSpots(1);
    conPutText(gyCmd1, 0, "COMPARE", gAttrFrames);
    uiPutKeyLabel(gyMsg, WORD(gnCols - 12), 0, 3, KEY_ESC, u"Esc Cancel");
    c->progressShown = 1;
  }
  char line[64];
  // The product is formed in 64 bits because done * 100 can exceed an int: 30000000 steps already
  // give 3000000000. A total of 0 shows as 0%.
  std::snprintf(line, sizeof line, "Lining up the files ... %3u%%",
                total ? unsigned(ULONGLONG(done) * 100 / ULONGLONG(total)) : 0u);
  conPutText(gyCmd2, 10, line, gAttrHotKey);
  // A nonzero result tells the line-up to stop. Any other key polled here gives 0 and the work
  // goes on.
  return kbdPoll(0) == KEY_ESC;
}

void lfcColorSetup(LFCCONTEXT& c) {
  // Edits go straight into the stored colours so that the preview can show them; this copy is what
  // Esc puts back.
  BYTE saved[5];
  std::copy_n(gHistToggles.abLfcColours, 5, saved);
  c.colorSetup = 1;
  lfcDrawScreen(c);
  ShowKeyBar(0, 1);
  for (;;) {
    KEYCODE key = kbdReadKeyEvent(1, nullptr);
    if (key == KEY_ENTER) break;
    if (key == KEY_ESC) {
      for (size_t i = 0; i < 5; ++i) histSetLfcColour(i, saved[i]);
      break;
    }
    if (key == 'R' || key == 'r') {
      // Zero means not set, so the colours fall back to the next source in lfcColor.
      for (size_t i = 0; i < 5; ++i) histSetLfcColour(i, 0);
    } else if (key >= 0x21 && key <= 0x7F) {
      const int* hit = std::find(kSetupLetters, kSetupLetters + 5, int(std::towupper(wint_t(key))));
      if (hit == kSetupLetters + 5) continue;
      int n = int(hit - kSetupLetters);
      BYTE v = lfcColor(n);
      // A capital steps the low four bits and leaves the background alone: 0x1F becomes 0x10. A
      // small letter adds 0x10 and wraps in the byte: 0xF7 becomes 0x07.
      v = std::iswupper(wint_t(key)) ? BYTE((v & 0xF0) | ((v + 1) & 0x0F)) : BYTE(v + 0x10);
      // A step that ends at 0 is stored as 1, because 0 would read as not set: capital F on 0x0F
      // gives 0x00 and stores 0x01.
      histSetLfcColour(size_t(n), v ? v : 1);
    } else if (key == KEY_F1) {
      showCompareHelp();
    } else if (key != KEY_REDRAW) {
      continue;
    }
    lfcDrawScreen(c);
    ShowKeyBar(0, 1);
  }
  c.colorSetup = 0;
}

void lfcLoadColors() {
  // Cleared first, so that with a missing or unreadable file the colours count as not set.
  std::fill_n(gLfcScreen.colors, 5, BYTE(0));
  const WCHAR* path = qioLocateProgram(u"WFC.INI");
  if (!path) return;
  FILE* f = qioFopen(path, u"rb");
  if (!f) return;
  BYTE bytes[14];
  size_t got = std::fread(bytes, 1, sizeof bytes, f);
  std::fclose(f);
  // A short file is refused as a whole; no colour is taken from a partly filled buffer.
  if (got != sizeof bytes) return;
  static constexpr int kOffsets[5] = {2, 4, 12, 8, 10};
  for (int n = 0; n < 5; ++n) gLfcScreen.colors[n] = bytes[kOffsets[n]];
}

void lfcShowIdentical() {
  uiPushHotSpots();
  SavedScreen saved(gyCmd1);
  conClearBox(gyCmd1, 0, gyMsg, WORD(gnCols - 1), gAttrFrames);
  uiClearHotSpots(0);
  conPutText(gyMsg, 0, "Files are identical", gAttrFrames);
  uiPutKeyLabel(gyMsg, WORD(gnCols - 23), 0, 3, KEY_ENTER, u"\u25C4\u2500\u2518 OK");
  kbdGetKey(0, 0);
  // The rows are put back before the hot spots, so the old key labels are on screen again when
  // their mouse areas return.
  saved.restore();
  uiPopHotSpots();
}

int lfcRunKey(LFCCONTEXT& c, KEYCODE key) {
  // The table lists capitals only, so small letters are folded here. Special keys of 256 and above
  // must not go through towupper.
  if (key > 0 && key < 256) key = KEYCODE(std::towupper(wint_t(key)));
  LfcScreen s{c};
  if (!c.linedUp && !actsUnlinedUp(key)) {
    // The key serves only as the wish to try again; its own action is not carried out.
    s.lineUp = true;
  } else if (!runKeyRow<LfcScreen>(kLfcKeys, s, key)) {
    // A key that no row takes leaves the screen untouched.
    return 0;
  }
  if (s.leave) return -1;
  // Only result 2 ends the compare. After a cancelled line-up the screen is drawn with the message
  // that asks for a key.
  if (s.lineUp && lineUpAgain(c) == 2) return 2;
  // At least five pairs stay in view at the end: with 100 pairs the top row can reach 95. Handlers
  // rely on this clamp.
  c.top = std::clamp(c.top, 0, std::max(0, int(c.pairs.size()) - 5));
  lfcDrawScreen(c);
  // Letters and digits can change an option shown in the bar, and a line-up may have written its
  // progress over it.
  if (s.keyBar || s.lineUp || (key >= 'A' && key <= 'Z') || (key >= '1' && key <= '9')) ShowKeyBar(0, 1);
  return 0;
}

// Returns 0 for identical or similar files, 1 for different ones or a compare left without a
// line-up, and 2 when a file could not be loaded or memory ran out.
WORD lfcCompareFiles(const WCHAR* path1, const WCHAR* path2) {
  auto c = std::make_unique<LFCCONTEXT>();
  c->paths[0] = path1;
  c->paths[1] = path2;
  copyOptionsIn(*c);
  c->progress = lfcLineUpProgress;
  static bool colorsLoaded = false;
  if (!colorsLoaded) {
    // Set before the attempt, so a failed load is not repeated with every compare.
    colorsLoaded = true;
    lfcLoadColors();
  }
  for (int side = 0; side < 2; ++side) {
    const WCHAR* path = side ? path2 : path1;
    if (DWORD err = lfcLoadFile(c->files[side], path)) {
      reportPath(path, err);
      copyOptionsOut(*c);
      return 2;
    }
  }
  // The size test comes first because std::equal reads as many bytes from the second file as the
  // first one has. Two empty files count as identical.
  if (c->files[0].size == c->files[1].size &&
      std::equal(c->files[0].data.begin(), c->files[0].data.end(), c->files[1].data.begin())) {
    lfcShowIdentical();
    return 0;
  }
  for (LFCFILE& f : c->files) lfcDetectEncoding(f);

  const WORD oldBar = gwModifierBar, rows = gnRows, cols = gnCols;
  const int clock = gfClockShown, dateLine = gfDateLine;
  // The screen is saved before anything is drawn over it, with the size noted above, since the
  // rectangle fits only a screen of that size.
  CHAR_INFO* saved = conSaveRect(0, 0, gyMsg, WORD(gnCols - 1));
  uiPushHotSpots();
  // Must be set before the first key bar is drawn, as lfcDrawKeyBar does nothing without it.
  gLfcScreen.context = c.get();
  ScreenStateScope shown(SCREEN_COMPARE);
  uiSetClockShown(0);
  uiSetDateLine(0);
  kbdSetModifierBar(0);

  WORD result = 1;
  lfcLayout(*c);
  if (lfcLineUp(*c) == 2) {
    result = 2;
  } else {
    showScreen(*c);
    for (;;) {
      int r = lfcRunKey(*c, kbdReadKeyEvent(1, nullptr));
      if (r == -1) break;
      if (r == 2) {
        result = 2;
        break;
      }
    }
    if (result != 2) result = c->linedUp && c->similar ? 0 : 1;
  }
  copyOptionsOut(*c);
  // The context is destroyed when this function returns, so the global pointer must not outlive
  // it.
  gLfcScreen.context = nullptr;
  if (result == 2) {
    (void)ReportError(path1[0], ERR_COMPARE_OUT_OF_MEMORY, path1);
  }
  shown.giveBack();
  uiSetClockShown(clock);
  uiSetDateLine(dateLine);
  kbdSetModifierBar(oldBar);
  uiPopHotSpots();
  if (gnRows == rows && gnCols == cols) {
    conRestoreRect(0, 0, gyMsg, WORD(gnCols - 1), saved);
  } else {
    // After a change of size the saved cells no longer fit. They are dropped, and the pushed key
    // asks whoever reads keys next to draw afresh.
    delete[] saved;
    kbdPushKey(KEY_REDRAW);
  }
  return result;
}

