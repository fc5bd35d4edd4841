// The shadow grid and the drawing primitives: every primitive stores its cells in the grid and
// writes the same run to the console in one call.
#include "ui/screen.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/codepage.h"
#include "platform/pathmap.h"
#include "platform/process.h"
#include "platform/shellfolders.h"
#include "platform/sync.h"
#include "platform/time.h"
#include "platform/wstr.h"
#include "ui/keys.h"
#include "ui/questions.h"

// Keeps a row-major copy of the console's character cells and draws through it. Text passes
// through layOut, which places characters and colours in gScreen, and writeRun then sends those
// same cells to ghConOut. conSaveRect reads the copy, and conRestoreRect puts saved cells back on
// the console and, for ordinary screen rows, into the copy. conClearScreen, conWriteRect and
// conReadRect work on the console alone and leave gScreen as it was. The cursor functions share
// gyCursor and gxCursor, which decide where conEchoChar writes.
CHAR_INFO gScreen[kGridRows * kGridCols];
HANDLE ghConOut = nullptr;
// A zero entry means that no character has been set: oemChar then asks the OEM code page, while
// conDrawHLine leaves out a fill or right end that maps to zero.
WCHAR gOemToUnicode[256];
char gszHLine[kGridCols];
WORD gyCursor = 0;
WORD gxCursor = 0;
int gfCursorVisible = 0;
// conSetTextAttr replaces slots 1 to 3 only; slot 3 is the colour conPutTextCur draws with.
WORD gabTextAttr[4] = {0, 0x70, 0x07, 0x07};
std::atomic<ScreenState> gScreenState{SCREEN_NONE};

void uiSetScreenState(ScreenState state) { gScreenState = state; }

// The exchange reads the old state and sets the new one in a single atomic step, so a change by
// another thread cannot slip in between and be lost.
ScreenStateScope::ScreenStateScope(ScreenState shown) : saved_(gScreenState.exchange(shown)) {}
// Changes nothing now; it remembers the state so that whatever is set during the scope is undone
// at its end.
ScreenStateScope::ScreenStateScope() : saved_(gScreenState.load()) {}
ScreenStateScope::~ScreenStateScope() { giveBack(); }

// Clearing held_ makes a second call do nothing, so after an early return of the state the
// destructor does not overwrite a newer one.
void ScreenStateScope::giveBack() {
  if (held_) gScreenState = saved_;
  held_ = false;
}

void conSetOemCharacter(BYTE oem, WCHAR c) { gOemToUnicode[oem] = c; }

namespace {

constexpr WORD kWideFlags = COMMON_LVB_LEADING_BYTE | COMMON_LVB_TRAILING_BYTE;
// conPutText cuts longer text at 1031 characters.
constexpr size_t kConvertChars = 1032;  // the 8-bit conversion buffer, terminator included

enum class VtState { Unknown, Accepted, Refused };
VtState gVtState = VtState::Unknown;

// Nothing is checked here: row must be below kGridRows and col below kGridCols.
CHAR_INFO* gridAt(WORD row, WORD col) { return &gScreen[size_t(row) * kGridCols + col]; }

// One run of grid cells to the console.
BOOL writeRun(WORD row, WORD col, int length) {
  if (length <= 0) return TRUE;
  // Both edges are inclusive, hence the - 1: 5 cells from column 10 cover columns 10 to 14.
  SMALL_RECT region{SHORT(col), SHORT(row), SHORT(col + length - 1), SHORT(row)};
  return WriteConsoleOutputW(ghConOut, gridAt(row, col), {SHORT(length), 1}, {0, 0}, &region);
}

// Lays characters out into the grid from the column on, each as the screen shows it
// (conShownChar: no control, bidirectional formatting character or name stand-in stays in the
// grid): a wide character takes its cell and a continuation cell. Returns the cells used.
int layOut(WORD row, WORD col, const WCHAR* text, size_t count, WORD attr) {
  CHAR_INFO* cell = gridAt(row, col);
  int room = kGridCols - col, used = 0;
  // The two flags mark halves of a wide character, so they are stripped from the caller's colour
  // and set again only where this loop lays out a pair.
  attr &= WORD(~kWideFlags);
  for (size_t i = 0; i < count && used < room; ++i) {
    WCHAR c = conShownChar(text[i]);
    // A wide character needs two free cells. In the last column room is 1, so 0 + 1 < 1 fails and
    // it is stored as a single unflagged cell.
    bool wide = conCellWidth(c) == 2 && used + 1 < room;
    cell[used].Char.UnicodeChar = c;
    cell[used].Attributes = wide ? WORD(attr | COMMON_LVB_LEADING_BYTE) : attr;
    ++used;
    if (wide) {
      cell[used].Char.UnicodeChar = c;
      cell[used].Attributes = WORD(attr | COMMON_LVB_TRAILING_BYTE);
      ++used;
    }
  }
  return used;
}

// Bytes below 0x80 pass unchanged, then the table set by conSetOemCharacter wins over the system
// code page. If the conversion fails, the question mark stays.
WCHAR oemChar(unsigned char b) {
  if (b < 0x80) return b;
  if (gOemToUnicode[b]) return gOemToUnicode[b];
  WCHAR w = u'?';
  MultiByteToWideChar(CP_OEMCP, 0, reinterpret_cast<const char*>(&b), 1, &w, 1);
  return w;
}

CHAR_INFO* allocCells(WORD top, WORD left, WORD bottom, WORD right, size_t* count) {
  // Corners are inclusive, so rows 2 to 4 and columns 10 to 19 give 3 * 10 = 30 cells. Reversed
  // corners give 0 rather than a wrapped size.
  size_t w = right >= left ? size_t(right - left + 1) : 0, h = bottom >= top ? size_t(bottom - top + 1) : 0;
  *count = w * h;
  // At least one cell is allocated even for an empty rectangle, so a null result always means that
  // memory ran out.
  auto* cells = new (std::nothrow) CHAR_INFO[std::max<size_t>(*count, 1)]();
  if (!cells) ShowErrorText(1, "Fatal Error - out of memory");
  return cells;
}

}  // namespace

BOOL conPutText(WORD row, WORD col, const char* text, WORD attr) {
  WCHAR wide[kConvertChars];
  size_t n = 0;
  // Each byte becomes one character by itself. The array gets no terminator, because layOut is
  // given the count n.
  for (; n + 1 < kConvertChars && text[n]; ++n) wide[n] = oemChar(static_cast<unsigned char>(text[n]));
  return writeRun(row, col, layOut(row, col, wide, n, attr));
}

BOOL conPutTextCur(WORD row, WORD col, const char* text) { return conPutText(row, col, text, gabTextAttr[3]); }

BOOL conPutTextW(WORD row, WORD col, const WCHAR* text, WORD attr) {
  return writeRun(row, col, layOut(row, col, text, wcslen(text), attr));
}

// The text needs no terminator, and a negative count draws nothing.
BOOL conPutTextWN(WORD row, WORD col, const WCHAR* text, int count, WORD attr) {
  return writeRun(row, col, layOut(row, col, text, size_t(std::max(count, 0)), attr));
}

// The cells bypass layOut and are stored as they are, so the caller must supply matching
// wide-character flags and keep the run within the row.
BOOL conPutCells(WORD row, WORD col, const CHAR_INFO* cells, int width) {
  if (width <= 0) return TRUE;
  std::copy_n(cells, width, gridAt(row, col));
  return writeRun(row, col, width);
}

void conPutCharAt(WORD row, WORD col, WCHAR c) {
  writeRun(row, col, layOut(row, col, &c, 1, gAttrFrames));
  // The step starts from the stored cursor position, not from row and col.
  conStepCursor(4);
}

BOOL conEchoChar(WCHAR c, WORD attr) {
  writeRun(gyCursor, gxCursor, layOut(gyCursor, gxCursor, &c, 1, attr));
  return conStepCursor(4);
}

void conClearBox(WORD top, WORD left, WORD bottom, WORD right, WORD attr) {
  // This test must come before the width is computed, since a negative difference would turn into
  // a huge DWORD.
  if (top > bottom || left > right) return;
  DWORD width = DWORD(right - left + 1), written;
  CHAR_INFO blank{};
  blank.Char.UnicodeChar = u' ';
  blank.Attributes = attr;
  for (WORD row = top; row <= bottom; ++row) {
    FillConsoleOutputCharacterW(ghConOut, u' ', width, {SHORT(left), SHORT(row)}, &written);
    FillConsoleOutputAttribute(ghConOut, attr, width, {SHORT(left), SHORT(row)}, &written);
    std::fill_n(gridAt(row, left), width, blank);
  }
}

BOOL conClearScreen(WORD attr) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(ghConOut, &info)) return FALSE;
  // The size is that of the console's whole buffer, which can differ from the grid's.
  DWORD cells = DWORD(info.dwSize.X) * DWORD(info.dwSize.Y), written;
  FillConsoleOutputCharacterW(ghConOut, u' ', cells, {0, 0}, &written);
  return FillConsoleOutputAttribute(ghConOut, attr, cells, {0, 0}, &written);
}

BOOL conDrawHLine(WORD row, WORD col, WORD width, BYTE left, BYTE fill, BYTE right, WORD attr) {
  WCHAR l = gOemToUnicode[left], f = gOemToUnicode[fill], r = gOemToUnicode[right];
  CHAR_INFO* cell = gridAt(row, col);
  auto put = [&](int i, WCHAR c) {
    cell[i].Char.UnicodeChar = c;
    cell[i].Attributes = WORD(attr & ~kWideFlags);
  };
  put(0, l);
  if (width > 1) {
    // With width 5 the fill takes cells 1 to 3 and next ends at 4 for the right end. Without a
    // fill character next stays 1, so the right end lands beside the left one and the later cells
    // keep their grid contents.
    int next = 1;
    if (f)
      for (; next < width - 1; ++next) put(next, f);
    if (r) put(next, r);
  }
  return writeRun(row, col, width);
}

BOOL conSetAttrRun(WORD row, WORD col, WORD attr, WORD length) {
  CHAR_INFO* cell = gridAt(row, col);
  // Only the colour changes. The wide-character flags stay in the grid, so a later write from it
  // still pairs both halves.
  for (int i = 0; i < length; ++i)
    cell[i].Attributes = WORD((attr & ~kWideFlags) | (cell[i].Attributes & kWideFlags));
  DWORD written;
  return FillConsoleOutputAttribute(ghConOut, attr, length, {SHORT(col), SHORT(row)}, &written);
}

// Only the first byte behind attr is read; it colours the whole run.
BOOL conSetAttrRunP(const BYTE* attr, WORD length, WORD row, WORD col) {
  return conSetAttrRun(row, col, *attr, length);
}

BYTE conGetCellAttr(WORD row, WORD col) { return BYTE(gridAt(row, col)->Attributes & 0xFF); }

BOOL conWriteRect(COORD topLeft, COORD bottomRight, const CHAR_INFO* cells) {
  SMALL_RECT region{topLeft.X, topLeft.Y, bottomRight.X, bottomRight.Y};
  COORD size{SHORT(bottomRight.X - topLeft.X + 1), SHORT(bottomRight.Y - topLeft.Y + 1)};
  return WriteConsoleOutputW(ghConOut, cells, size, {0, 0}, &region);
}

BOOL conReadRect(COORD topLeft, COORD bottomRight, CHAR_INFO* cells) {
  SMALL_RECT region{topLeft.X, topLeft.Y, bottomRight.X, bottomRight.Y};
  COORD size{SHORT(bottomRight.X - topLeft.X + 1), SHORT(bottomRight.Y - topLeft.Y + 1)};
  return ReadConsoleOutputW(ghConOut, cells, size, {0, 0}, &region);
}

// Fills dest with exactly count bytes and no terminator. The result is 0 in every case, so it
// tells nothing about success.
int conReadText(WORD row, WORD col, char* dest, WORD count) {
  auto* chars = new (std::nothrow) WCHAR[std::max<size_t>(count, 1)];
  auto* bytes = new (std::nothrow) char[std::max<size_t>(count, 1)];
  if (!chars || !bytes) {
    ShowErrorText(1, "Fatal Error - out of memory");
  } else {
    DWORD read = 0;
    ReadConsoleOutputCharacterW(ghConOut, chars, count, {SHORT(col), SHORT(row)}, &read);
    // A short or failed read is padded with spaces, so the conversion always sees count defined
    // characters.
    std::fill(chars + read, chars + count, u' ');
    const char unknown = char(0xFA);
    // dest is written only when the conversion yields one byte per character; otherwise it keeps
    // its old contents.
    if (count && WideCharToMultiByte(CP_OEMCP, 0, chars, count, bytes, count, &unknown, nullptr) == count)
      std::memcpy(dest, bytes, count);
  }
  delete[] chars;
  delete[] bytes;
  return 0;
}

// The caller owns the returned cells; passing them to conRestoreRect with the same corners frees
// them.
CHAR_INFO* conSaveRect(WORD top, WORD left, WORD bottom, WORD right) {
  size_t count;
  CHAR_INFO* saved = allocCells(top, left, bottom, right, &count);
  if (!saved || !count) return saved;
  size_t width = size_t(right - left + 1);
  for (WORD row = top; row <= bottom; ++row) std::copy_n(gridAt(row, left), width, saved + (row - top) * width);
  return saved;
}

// Reads the console itself, which also captures contents that were never stored in the grid.
CHAR_INFO* conSaveConsoleRect(WORD top, WORD left, WORD bottom, WORD right) {
  size_t count;
  CHAR_INFO* saved = allocCells(top, left, bottom, right, &count);
  if (!saved || !count) return saved;
  size_t width = size_t(right - left + 1);
  for (WORD row = top; row <= bottom; ++row)
    conReadRect({SHORT(left), SHORT(row)}, {SHORT(right), SHORT(row)}, saved + (row - top) * width);
  return saved;
}

void conRestoreRect(WORD top, WORD left, WORD bottom, WORD right, CHAR_INFO* saved) {
  if (!saved) return;  // the save failed; the caller redraws
  size_t width = right >= left ? size_t(right - left + 1) : 0;
  for (WORD row = top; row <= bottom && width; ++row) {
    CHAR_INFO* cells = saved + (row - top) * width;
    conWriteRect({SHORT(left), SHORT(row)}, {SHORT(right), SHORT(row)}, cells);
    // Only the screen kept from the start reaches row 200 and beyond; it is not the grid's.
    if (top < 200) std::copy_n(cells, width, gridAt(row, left));
  }
  // A rectangle narrower than the screen: its rows are written again whole from the grid, so
  // that what it covered joins its surroundings (a wide character cut at its edge included).
  if (bottom < kGridRows && bottom >= top && (left != 0 || right < gxLast))
    for (WORD row = top; row <= bottom; ++row) writeRun(row, 0, gxLast + 1);
  // The buffer is used up here, so the caller must not restore or free it again.
  delete[] saved;
}

// The message row and the width are kept with the cells, because the screen size may change before
// restore runs.
SavedScreen::SavedScreen(WORD top)
    : top_(top), msg_(gyMsg), cols_(gnCols), cells_(conSaveRect(top, 0, gyMsg, WORD(gnCols - 1))) {}

SavedScreen::~SavedScreen() { restore(); }

void SavedScreen::restore() {
  // cells_ is null after a failed save or an earlier restore, so an explicit restore followed by
  // the destructor is harmless.
  if (!cells_) return;
  // The last three saved rows count as command rows and follow the bottom of the screen. Saved
  // with msg_ 24 and restored with gyMsg 29, rows 22, 23 and 24 go to 27, 28 and 29.
  const WORD firstCommandRow = msg_ >= 2 ? WORD(msg_ - 2) : 0;
  const WORD width = std::min(cols_, gnCols);
  for (WORD row = top_; row <= msg_; ++row) {
    const bool commandRow = row >= firstCommandRow;
    // On a very small screen this row would fall above row 0, and the unsigned subtraction below
    // would wrap.
    if (commandRow && msg_ - row > gyMsg) continue;
    const WORD at = commandRow ? WORD(gyMsg - (msg_ - row)) : row;
    // A row above the command rows that a smaller screen gave to them stays theirs.
    if (!commandRow && at >= gyCmd1) continue;
    // The source steps by the saved width cols_, while only the columns common to both sizes are
    // copied.
    std::copy_n(cells_ + size_t(row - top_) * cols_, width, gridAt(at, 0));
    writeRun(at, 0, gnCols);
  }
  // Taken at another size, the rows cannot make the whole screen again: the windows draw it.
  if (msg_ != gyMsg || cols_ != gnCols) kbdOweRedraw();
  delete[] cells_;
  cells_ = nullptr;
}

BOOL conSetCursorPos(WORD row, WORD col) {
  gyCursor = row;
  gxCursor = col;
  return SetConsoleCursorPosition(ghConOut, {SHORT(col), SHORT(row)});
}

// Directions 1 to 4 are up, down, left and right, wrapping at the grid's edges. A step right from
// the last column goes to column 0 of the next row, and from the bottom row to row 0. Another
// value just sends the stored position again.
BOOL conStepCursor(int direction) {
  switch (direction) {
    case 1: gyCursor = gyCursor == 0 ? kGridRows - 1 : gyCursor - 1; break;
    case 2: gyCursor = gyCursor == kGridRows - 1 ? 0 : gyCursor + 1; break;
    case 3:
      if (gxCursor == 0) {
        gxCursor = kGridCols - 1;
        return conStepCursor(1);
      }
      --gxCursor;
      break;
    case 4:
      if (gxCursor == kGridCols - 1) {
        gxCursor = 0;
        return conStepCursor(2);
      }
      ++gxCursor;
      break;
    default: break;
  }
  return SetConsoleCursorPosition(ghConOut, {SHORT(gxCursor), SHORT(gyCursor)});
}

int conSetCursorMode(int mode) {
  // These values stand if the query fails, and the previous mode is then reported as 1.
  CONSOLE_CURSOR_INFO info{25, TRUE};
  GetConsoleCursorInfo(ghConOut, &info);
  // The returned mode can be passed back later to restore the cursor: the sizes set below, 15 and
  // 100, fall on either side of 30.
  int previous = !info.bVisible ? 0 : info.dwSize < 30 ? 1 : 2;
  switch (mode) {
    case 0:
      // The hidden cursor is parked, and this overwrites the stored position, so set it again
      // before echoing characters.
      gxCursor = WORD(gnCols - 1);
      gyCursor = WORD(gnRows - 3);
      SetConsoleCursorPosition(ghConOut, {SHORT(gxCursor), SHORT(gyCursor)});
      info = {100, FALSE};
      break;
    case 1:
    case 2:
      SetConsoleCursorPosition(ghConOut, {SHORT(gxCursor), SHORT(gyCursor)});
      info = {mode == 1 ? 15u : 100u, TRUE};
      break;
    default: break;
  }
  gfCursorVisible = mode != 0;
  SetConsoleCursorInfo(ghConOut, &info);
  if (gfAltScreen && ghConOut == ghAltScreenBuf) conWriteVT(info.bVisible ? "\x1b[?25h" : "\x1b[?25l");
  // The sequences select a blinking block for mode 2, a blinking underline for mode 1 and the
  // terminal's default shape otherwise.
  conWriteVT(mode == 2 ? "\x1b[1 q" : mode == 1 ? "\x1b[3 q" : "\x1b[0 q");
  return previous;
}

BOOL conResetCursorShape() { return conWriteVT("\x1b[0 q"); }

BOOL conWriteVT(const char* text) {
  DWORD mode;
  if (!GetConsoleMode(ghConOut, &mode)) return FALSE;
  // Sequence processing is switched on for this one write and the old mode is put back afterwards.
  // If the console refuses the mode, nothing is written, so no escape characters show up as text.
  if (!SetConsoleMode(ghConOut, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) return FALSE;
  DWORD written;
  BOOL ok = WriteConsoleA(ghConOut, text, DWORD(std::strlen(text)), &written, nullptr);
  SetConsoleMode(ghConOut, mode);
  return ok;
}

// The console takes the colour whatever the slot, but a slot outside 1 to 3 is not recorded and
// returns 0.
WORD conSetTextAttr(int slot, WORD attr) {
  SetConsoleTextAttribute(ghConOut, attr);
  if (slot < 1 || slot > 3) return 0;
  WORD previous = gabTextAttr[slot];
  gabTextAttr[slot] = attr;
  return previous;
}

int conVtRefused() {
  if (gVtState == VtState::Unknown) {
    // The answer is found once and kept. If the mode cannot be read at all, it stays Accepted.
    gVtState = VtState::Accepted;
    DWORD mode;
    if (GetConsoleMode(ghConOut, &mode)) {
      // The test is to try the mode; when that works, the previous mode is restored at once.
      if (!SetConsoleMode(ghConOut, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING))
        gVtState = VtState::Refused;
      else
        SetConsoleMode(ghConOut, mode);
    }
  }
  return gVtState == VtState::Refused;
}

// A console without terminal sequences needs its window repainted by force; the terminal takes
// every sequence (conVtRefused is 0), so there is never anything to repaint.
void conRepaintLegacy() {}

void uiBeep() {
  if (gConsoleOptions.fBeep) MessageBeep(MB_OK);
}
