// Console output: screen buffers, cells, text at the cursor, cursor, attribute, modes and sizes.
#include <algorithm>
#include <utf8proc.h>

#include "platform/console_model.h"
#include "platform/pathmap.h"
#include "platform/winerror.h"
#include "platform/wstr.h"

using namespace conmodel;

namespace {

// Marks that tie the two cells of a wide character together. They belong to the cell, not the
// colour, so they are stripped from attributes given by the program.
constexpr WORD kWideFlags = COMMON_LVB_LEADING_BYTE | COMMON_LVB_TRAILING_BYTE;
// The mode bits SetConsoleMode accepts for a screen buffer; a value with any other bit is refused
// whole.
constexpr DWORD kOutputModes = ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT |
                               ENABLE_VIRTUAL_TERMINAL_PROCESSING | 0x0008 /* no auto return */ |
                               0x0010 /* grid */;

std::shared_ptr<ScreenBuffer> bufferOf(HANDLE h) { return handleLookupAs<ScreenBuffer>(h, HandleKind::ConsoleOutput); }

BOOL failOutput(DWORD code) {
  SetLastError(code);
  return FALSE;
}

bool inside(const ScreenBuffer& b, COORD c) { return c.X >= 0 && c.Y >= 0 && c.X < b.cols && c.Y < b.rows; }

// The caller holds the model lock. The list keeps only a weak pointer, so the buffer lives through
// the returned pointer, a handle, or the model's `active` and `standard`.
std::shared_ptr<ScreenBuffer> newBuffer(Model& m) {
  auto b = std::make_shared<ScreenBuffer>(m.bufferCols(), m.bufferRows());
  m.buffers.push_back(b);
  return b;
}

// The part of `region` inside the buffer and inside the caller's cell array; false when empty.
bool clipRegion(const ScreenBuffer& b, COORD arraySize, COORD arrayCoord, SMALL_RECT& region) {
  if (arrayCoord.X < 0 || arrayCoord.Y < 0 || arrayCoord.X >= arraySize.X || arrayCoord.Y >= arraySize.Y) {
    // An empty region is reported by a right edge one less than the left, and likewise for the
    // bottom.
    region.Right = SHORT(region.Left - 1);
    region.Bottom = SHORT(region.Top - 1);
    return false;
  }
  // Works from the unclipped left edge, so it must come before the clamping. With Left -2, Right
  // 9, an array 5 wide and array column 0, right is min(9, 79, -2 + 5 - 0 - 1) = 2 in an 80-column
  // buffer. Left becomes 0, so columns 0 to 2 remain.
  int right = std::min<int>({region.Right, b.cols - 1, region.Left + arraySize.X - arrayCoord.X - 1});
  int bottom = std::min<int>({region.Bottom, b.rows - 1, region.Top + arraySize.Y - arrayCoord.Y - 1});
  int left = std::max<int>(region.Left, 0), top = std::max<int>(region.Top, 0);
  bool any = left <= right && top <= bottom;
  region = {SHORT(left), SHORT(top), SHORT(right), SHORT(bottom)};
  return any;
}

// Moves down a row and leaves the column alone; callers reset it where they need to. On the last
// row the cursor stays and the contents move up by one row, the top row being lost.
void lineFeed(ScreenBuffer& b) {
  if (b.cursor.Y + 1 < b.rows) {
    ++b.cursor.Y;
    return;
  }
  std::copy(b.cells.begin() + b.cols, b.cells.end(), b.cells.begin());
  CHAR_INFO blank{};
  blank.Char.UnicodeChar = u' ';
  blank.Attributes = b.attr;
  std::fill(b.cells.end() - b.cols, b.cells.end(), blank);
}

// One character at the cursor; a wide one takes its cell and a continuation cell.
void putChar(ScreenBuffer& b, WCHAR c) {
  int width = conCellWidth(c);
  bool wrap = b.mode & ENABLE_WRAP_AT_EOL_OUTPUT;
  // A wide character is not split over two rows: at column 79 of 80, 79 + 2 is over 80, so it
  // starts on the next row.
  if (b.cursor.X + width > b.cols && wrap) {
    b.cursor.X = 0;
    lineFeed(b);
  }
  // Without wrapping, a character that does not fit is moved back to the last cells: a wide one at
  // column 79 goes to 78 and 79. The result is negative only if the buffer is narrower than the
  // character.
  int x = std::min<int>(b.cursor.X, b.cols - width);
  if (x < 0) return;
  CHAR_INFO& cell = b.at(x, b.cursor.Y);
  cell.Char.UnicodeChar = c;
  cell.Attributes = WORD(b.attr & ~kWideFlags);
  if (width == 2) {
    cell.Attributes |= COMMON_LVB_LEADING_BYTE;
    CHAR_INFO& next = b.at(x + 1, b.cursor.Y);
    // The continuation cell repeats the character, so code reading cells must use the marks to
    // tell the halves apart.
    next.Char.UnicodeChar = c;
    next.Attributes = WORD((b.attr & ~kWideFlags) | COMMON_LVB_TRAILING_BYTE);
  }
  x += width;
  // Wrapping happens as soon as the last column is filled, not at the next character, so writing
  // the bottom right cell scrolls the buffer at once. Without wrapping the cursor stays in the
  // last column and further text overwrites it.
  if (x >= b.cols) {
    if (wrap) {
      x = 0;
      lineFeed(b);
    } else {
      x = b.cols - 1;
    }
  }
  b.cursor.X = SHORT(x);
}

// A finished escape sequence written by the program: the few it uses become model state.
void applyEscape(Model& m, ScreenBuffer& b, std::u16string_view seq) {
  if (seq.size() < 3 || seq[1] != u'[') return;  // OSC and two-character sequences are dropped
  // Cuts off the two opening characters and the final one: ESC [ ? 2 5 l leaves "?25" with the
  // final 'l', which hides the cursor.
  std::u16string_view params = seq.substr(2, seq.size() - 3);
  WCHAR final = seq.back();
  if (params == u"?25" && (final == u'h' || final == u'l')) {
    b.cursorInfo.bVisible = final == u'h';
  } else if (params == u"?1049" && (final == u'h' || final == u'l')) {
    bool on = final == u'h';
    // The back end hears of real switches only; asking for the alternate screen twice takes the
    // terminal over once.
    if (on != m.alternateScreen) {
      m.alternateScreen = on;
      m.backend->alternateScreen(on);
    }
  } else if (final == u'q' && !params.empty() && params.back() == u' ') {
    int shape = 0;
    for (WCHAR c : params.substr(0, params.size() - 1)) {
      if (c < u'0' || c > u'9') return;
      shape = shape * 10 + (c - u'0');
    }
    if (shape <= 6) b.cursorShape = shape;
  }
}

// Adds a character to the escape sequence being written and acts on the sequence once it ends.
void continueEscape(Model& m, ScreenBuffer& b, WCHAR c) {
  std::u16string& e = b.escape;
  e += c;
  bool done;
  // The second character decides the kind of sequence. It needs its own test, because '[' lies in
  // the range 0x40 to 0x7E that ends a CSI sequence and would finish it at once. An OSC sequence
  // runs on until BEL or ESC \.
  if (e.size() == 2)
    done = c != u'[' && c != u']';
  else if (e[1] == u'[')
    done = c >= 0x40 && c <= 0x7E;
  else
    done = c == 0x07 || (c == u'\\' && e[e.size() - 2] == 0x1B);
  if (done) {
    applyEscape(m, b, e);
    e.clear();
  } else if (e.size() > 4096) {
    e.clear();  // a runaway sequence is dropped, never shown
  }
}

// The caller holds the model lock and reports the change afterwards; nothing here redraws.
void writeText(Model& m, ScreenBuffer& b, std::u16string_view text) {
  for (WCHAR c : text) {
    // An open sequence takes characters before any other rule. It is kept in the buffer, so a
    // program may split it over several writes.
    if (!b.escape.empty()) {
      continueEscape(m, b, c);
      continue;
    }
    // With terminal processing off, ESC is stored in a cell like any other character.
    if (c == 0x1B && (b.mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
      b.escape.assign(1, c);
      continue;
    }
    // With processed output off, control characters also go into cells and move nothing.
    if (b.mode & ENABLE_PROCESSED_OUTPUT) {
      switch (c) {
        case u'\r':
          b.cursor.X = 0;
          continue;
        case u'\n':
          // A line feed also returns to the first column, so "\n" alone starts a new line.
          b.cursor.X = 0;
          lineFeed(b);
          continue;
        case u'\b':
          if (b.cursor.X > 0) --b.cursor.X;
          continue;
        case 0x07:
          ++m.beeps;
          continue;
        case u'\t':
          // Writes at least one space, so a tab at column 8 goes on to 16, and one at column 5
          // writes three to reach 8. It also stops at the last column. A tab starting there writes
          // one space, which with wrapping on ends at column 0 of the next row.
          do putChar(b, u' ');
          while (b.cursor.X % 8 != 0 && b.cursor.X < b.cols - 1);
          continue;
        default:
          break;
      }
    }
    putChar(b, c);
  }
}

// Runs `fn(model, buffer)` under the model lock for the buffer behind a handle; any other
// handle fails with ERROR_INVALID_HANDLE.
template <class Fn>
BOOL onBuffer(HANDLE h, Fn fn) {
  // The shared pointer keeps the buffer alive while `fn` runs, even if another thread closes the
  // handle. The mutex is not recursive, so `fn` must not call anything that takes the model lock.
  auto b = bufferOf(h);
  if (!b) return FALSE;
  Model& m = model();
  std::lock_guard lock(m.lock);
  return fn(m, *b);
}

// Up to `length` cells from a coordinate, wrapping to the next rows and stopping at the end of
// the buffer, each handed to `each` with its index in the run; the count goes to `count`.
template <class Each>
BOOL forCellRun(HANDLE h, DWORD length, COORD coord, DWORD* count, bool changes, Each each) {
  return onBuffer(h, [&](Model& m, ScreenBuffer& b) {
    // A start inside the buffer keeps `from` below the cell count, so the unsigned subtraction
    // below cannot wrap. In an 80x25 buffer, (78, 24) is cell 1998; a length of 10 is cut to 2000
    // - 1998 = 2.
    if (!inside(b, coord)) return failOutput(ERROR_INVALID_PARAMETER);
    size_t from = size_t(coord.Y) * size_t(b.cols) + size_t(coord.X);
    size_t n = std::min<size_t>(length, b.cells.size() - from);
    for (size_t i = 0; i < n; ++i) each(b.cells[from + i], i);
    if (count) *count = DWORD(n);
    if (changes) m.changed(&b);
    return TRUE;
  });
}

// `count` is what the caller is told, in its own units; it can differ from the length of `text`
// when that was converted from UTF-8.
BOOL writeConsole(HANDLE h, std::u16string_view text, DWORD* written, DWORD count) {
  return onBuffer(h, [&](Model& m, ScreenBuffer& b) {
    writeText(m, b, text);
    if (written) *written = count;
    m.changed(&b);
    return TRUE;
  });
}

}  // namespace

int conCharWidth(char32_t cp) {
  if (cp < 0x300) return 1;  // Latin text and controls (drawn as pictures): no wide or zero-width ones
  // Half of a surrogate pair, or a value beyond Unicode, has no width to look up and counts as 1.
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return 1;
  return utf8proc_charwidth(utf8proc_int32_t(cp));
}

// Each cell holds one UTF-16 unit, so both halves of a surrogate pair get a cell of their own.
// Zero-width characters take a cell too: the result is 1 or 2.
int conCellWidth(WCHAR c) { return (c < 0xD800 || c > 0xDFFF) && conCharWidth(c) == 2 ? 2 : 1; }

WCHAR conShownChar(WCHAR c) {
  // Code page 437's pictures of the C0 controls; U+0000 stays an empty cell.
  static constexpr char16_t kControlPictures[32] = {
      0,         u'\u263A', u'\u263B', u'\u2665', u'\u2666', u'\u2663', u'\u2660', u'\u2022',
      u'\u25D8', u'\u25CB', u'\u25D9', u'\u2642', u'\u2640', u'\u266A', u'\u266B', u'\u263C',
      u'\u25BA', u'\u25C4', u'\u2195', u'\u203C', u'\u00B6', u'\u00A7', u'\u25AC', u'\u21A8',
      u'\u2191', u'\u2193', u'\u2192', u'\u2190', u'\u221F', u'\u2194', u'\u25B2', u'\u25BC',
  };
  constexpr WCHAR kReplacement = 0xFFFD;
  if (c < 0x20) return kControlPictures[c];
  if (c < 0x7F) return c;
  if (c == 0x7F) return 0x2302;
  // C1 controls are replaced, since a terminal may act on them as commands.
  if (c <= 0x9F) return kReplacement;
  if (c < 0x061C) return c;
  // Marks that set the text direction, and U+FEFF, are invisible, and the direction marks could
  // reorder the rest of a row on the terminal. A visible replacement keeps each cell in its place.
  if (c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ||
      c == 0xFEFF)
    return kReplacement;
  return nameShownChar(c);
}

HANDLE GetStdHandle(DWORD n) {
  Model& m = model();
  std::lock_guard lock(m.lock);
  if (n == STD_INPUT_HANDLE) {
    // The stored handle is checked on each call, so a program that closed its standard handle gets
    // a new one for the same queue. The output handle below is treated likewise.
    if (!m.hStdIn || !handleLookup(m.hStdIn, HandleKind::ConsoleInput)) m.hStdIn = handleInsert(inputQueue());
    return m.hStdIn;
  }
  if (n == STD_OUTPUT_HANDLE || n == STD_ERROR_HANDLE) {
    if (!m.standard) m.standard = newBuffer(m);
    // Set only when nothing is shown, so asking for the standard handle does not take the screen
    // from a buffer the program has activated. Output and error share one buffer and one handle.
    if (!m.active) m.active = m.standard;
    if (!m.hStdOut || !handleLookup(m.hStdOut, HandleKind::ConsoleOutput)) m.hStdOut = handleInsert(m.standard);
    return m.hStdOut;
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return INVALID_HANDLE_VALUE;
}

HANDLE CreateConsoleScreenBuffer(DWORD, DWORD, const void*, DWORD flags, LPVOID) {
  if (flags != CONSOLE_TEXTMODE_BUFFER) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  Model& m = model();
  // Holds the new buffer until the handle table has it; the model's list alone would let it
  // expire. It is not shown until SetConsoleActiveScreenBuffer is called.
  std::shared_ptr<ScreenBuffer> b;
  {
    std::lock_guard lock(m.lock);
    b = newBuffer(m);
  }
  return handleInsert(b);
}

BOOL SetConsoleActiveScreenBuffer(HANDLE h) {
  // onBuffer() passes only a reference, but `active` needs shared ownership, which keeps the shown
  // buffer alive after its handle is closed.
  auto b = bufferOf(h);
  return onBuffer(h, [&b](Model& m, ScreenBuffer&) {
    m.active = b;
    m.backend->screenChanged();
    return TRUE;
  });
}

BOOL WriteConsoleOutputW(HANDLE h, const CHAR_INFO* cells, COORD size, COORD coord, SMALL_RECT* region) {
  if (!cells || !region) return failOutput(ERROR_INVALID_PARAMETER);
  return onBuffer(h, [&](Model& m, ScreenBuffer& b) {
    // Computed before clipRegion() overwrites the region: these offsets lead from a buffer cell to
    // its array cell. With Left -2 and array column 0, dx is 2, so buffer column 0 takes array
    // column 2. The caller gets the clipped region back, and an empty one still returns TRUE.
    SHORT dx = SHORT(coord.X - region->Left), dy = SHORT(coord.Y - region->Top);
    if (clipRegion(b, size, coord, *region)) {
      for (int y = region->Top; y <= region->Bottom; ++y)
        std::copy_n(&cells[size_t(y + dy) * size_t(size.X) + size_t(region->Left + dx)],
                    region->Right - region->Left + 1, &b.at(region->Left, y));
      m.changed(&b);
    }
    return TRUE;
  });
}

BOOL ReadConsoleOutputW(HANDLE h, CHAR_INFO* cells, COORD size, COORD coord, SMALL_RECT* region) {
  if (!cells || !region) return failOutput(ERROR_INVALID_PARAMETER);
  return onBuffer(h, [&](Model&, ScreenBuffer& b) {
    // Offsets as in WriteConsoleOutputW, taken before clipping. Array cells outside the clipped
    // region keep what the caller had in them.
    SHORT dx = SHORT(coord.X - region->Left), dy = SHORT(coord.Y - region->Top);
    if (clipRegion(b, size, coord, *region))
      for (int y = region->Top; y <= region->Bottom; ++y)
        std::copy_n(&b.at(region->Left, y), region->Right - region->Left + 1,
                    &cells[size_t(y + dy) * size_t(size.X) + size_t(region->Left + dx)]);
    return TRUE;
  });
}

BOOL ReadConsoleOutputCharacterW(HANDLE h, LPWSTR out, DWORD length, COORD coord, DWORD* numberRead) {
  // The count is required here but optional for the two fill calls. A wide character written as
  // text is returned twice, once for each of its cells.
  if (!out || !numberRead) return failOutput(ERROR_INVALID_PARAMETER);
  return forCellRun(h, length, coord, numberRead, false,
                    [out](CHAR_INFO& cell, size_t i) { out[i] = cell.Char.UnicodeChar; });
}

BOOL FillConsoleOutputCharacterW(HANDLE h, WCHAR c, DWORD length, COORD coord, DWORD* written) {
  return forCellRun(h, length, coord, written, true, [c](CHAR_INFO& cell, size_t) {
    cell.Char.UnicodeChar = c;
    cell.Attributes &= WORD(~kWideFlags);  // no longer part of a wide character
  });
}

BOOL FillConsoleOutputAttribute(HANDLE h, WORD attribute, DWORD length, COORD coord, DWORD* written) {
  // A wide character keeps its lead and continuation marks: only its colours change.
  return forCellRun(h, length, coord, written, true, [attribute](CHAR_INFO& cell, size_t) {
    cell.Attributes = WORD((attribute & ~kWideFlags) | (cell.Attributes & kWideFlags));
  });
}

BOOL WriteConsoleW(HANDLE h, const void* text, DWORD count, DWORD* written, LPVOID) {
  if (!text && count) return failOutput(ERROR_INVALID_PARAMETER);
  return writeConsole(h, std::u16string_view(static_cast<const WCHAR*>(text), count), written, count);
}

BOOL WriteConsoleA(HANDLE h, const void* text, DWORD count, DWORD* written, LPVOID) {
  if (!text && count) return failOutput(ERROR_INVALID_PARAMETER);
  // Converted call by call, so the bytes of one character should arrive in the same call. The
  // reported count is in bytes, not in converted characters.
  std::u16string wide = utf8ToWide(std::string_view(static_cast<const char*>(text), count));
  return writeConsole(h, wide, written, count);
}

BOOL SetConsoleCursorPosition(HANDLE h, COORD position) {
  return onBuffer(h, [position](Model& m, ScreenBuffer& b) {
    if (!inside(b, position)) return failOutput(ERROR_INVALID_PARAMETER);
    b.cursor = position;
    m.changed(&b);
    return TRUE;
  });
}

BOOL GetConsoleCursorInfo(HANDLE h, CONSOLE_CURSOR_INFO* info) {
  if (!info) return failOutput(ERROR_INVALID_PARAMETER);
  return onBuffer(h, [info](Model&, ScreenBuffer& b) {
    *info = b.cursorInfo;
    return TRUE;
  });
}

BOOL SetConsoleCursorInfo(HANDLE h, const CONSOLE_CURSOR_INFO* info) {
  if (!info || info->dwSize < 1 || info->dwSize > 100) return failOutput(ERROR_INVALID_PARAMETER);
  return onBuffer(h, [info](Model& m, ScreenBuffer& b) {
    b.cursorInfo = *info;
    // Drops a shape set by an escape sequence, so that snapshot() derives it from dwSize; a later
    // sequence overrides it again.
    b.cursorShape = -1;
    m.changed(&b);
    return TRUE;
  });
}

BOOL SetConsoleTextAttribute(HANDLE h, WORD attributes) {
  return onBuffer(h, [attributes](Model&, ScreenBuffer& b) {
    // Colours later text and the blanks added by scrolling or resizing. Existing cells keep
    // theirs, so the back end has nothing to redraw.
    b.attr = attributes;
    return TRUE;
  });
}

BOOL GetConsoleMode(HANDLE h, DWORD* mode) {
  if (!mode) return failOutput(ERROR_INVALID_PARAMETER);
  // The handle may be an input queue or a screen buffer, so the kind is tested after the lookup.
  // The queue guards its mode with its own lock, while a buffer's mode needs the model lock.
  auto object = handleLookup(h, HandleKind::Other);
  if (!object) return FALSE;
  if (object->kind() == HandleKind::ConsoleInput) {
    *mode = static_cast<InputQueue&>(*object).mode();
    return TRUE;
  }
  if (object->kind() != HandleKind::ConsoleOutput) return failOutput(ERROR_INVALID_HANDLE);
  Model& m = model();
  std::lock_guard lock(m.lock);
  *mode = static_cast<ScreenBuffer&>(*object).mode;
  return TRUE;
}

BOOL SetConsoleMode(HANDLE h, DWORD mode) {
  auto object = handleLookup(h, HandleKind::Other);
  if (!object) return FALSE;
  Model& m = model();
  if (object->kind() == HandleKind::ConsoleInput) {
    if (mode & ~DWORD(0x3FF)) return failOutput(ERROR_INVALID_PARAMETER);
    static_cast<InputQueue&>(*object).setMode(mode);
    // Taken after setMode() has returned and released the queue's lock, so the two locks are not
    // nested.
    std::lock_guard lock(m.lock);
    bool mouse = mode & ENABLE_MOUSE_INPUT;
    // Compared with what the back end was last told, not with the old input mode. That starts as
    // false although the default mode has the mouse bit, so the first call with that bit turns
    // mouse input on.
    if (mouse != m.mouseInput) {
      m.mouseInput = mouse;
      m.backend->mouseInput(mouse);
    }
    return TRUE;
  }
  if (object->kind() != HandleKind::ConsoleOutput) return failOutput(ERROR_INVALID_HANDLE);
  if (mode & ~kOutputModes) return failOutput(ERROR_INVALID_PARAMETER);
  std::lock_guard lock(m.lock);
  static_cast<ScreenBuffer&>(*object).mode = mode;
  return TRUE;
}

BOOL GetConsoleScreenBufferInfo(HANDLE h, CONSOLE_SCREEN_BUFFER_INFO* info) {
  if (!info) return failOutput(ERROR_INVALID_PARAMETER);
  return onBuffer(h, [info](Model& m, ScreenBuffer& b) {
    info->dwSize = {b.cols, b.rows};
    info->dwCursorPosition = b.cursor;
    info->wAttributes = b.attr;
    // The window is always the whole buffer, with inclusive edges: 80x25 gives 0, 0, 79, 24.
    info->srWindow = {0, 0, SHORT(b.cols - 1), SHORT(b.rows - 1)};
    info->dwMaximumWindowSize = {m.bufferCols(), m.bufferRows()};
    return TRUE;
  });
}

BOOL GetConsoleScreenBufferInfoEx(HANDLE h, CONSOLE_SCREEN_BUFFER_INFOEX* info) {
  if (!info || info->cbSize != sizeof(CONSOLE_SCREEN_BUFFER_INFOEX)) return failOutput(ERROR_INVALID_PARAMETER);
  CONSOLE_SCREEN_BUFFER_INFO basic;
  // Called before the lock is taken here, because it takes the same non-recursive mutex itself.
  if (!GetConsoleScreenBufferInfo(h, &basic)) return FALSE;
  Model& m = model();
  std::lock_guard lock(m.lock);
  info->dwSize = basic.dwSize;
  info->dwCursorPosition = basic.dwCursorPosition;
  info->wAttributes = basic.wAttributes;
  info->srWindow = basic.srWindow;
  info->dwMaximumWindowSize = basic.dwMaximumWindowSize;
  info->wPopupAttributes = 0xF5;
  info->bFullscreenSupported = FALSE;
  std::copy(std::begin(m.palette), std::end(m.palette), info->ColorTable);
  return TRUE;
}

BOOL SetConsoleScreenBufferInfoEx(HANDLE h, CONSOLE_SCREEN_BUFFER_INFOEX* info) {
  if (!info || info->cbSize != sizeof(CONSOLE_SCREEN_BUFFER_INFOEX)) return failOutput(ERROR_INVALID_PARAMETER);
  // The terminal decides the size and the window: only the colours and the attribute apply.
  return onBuffer(h, [info](Model& m, ScreenBuffer& b) {
    // Keeps the 24 colour bits and clears the top byte. The palette belongs to the whole console,
    // so the back end is told even when this buffer is not the one shown.
    for (int i = 0; i < 16; ++i) m.palette[i] = info->ColorTable[i] & 0x00FFFFFF;
    b.attr = info->wAttributes;
    m.backend->screenChanged();
    return TRUE;
  });
}

BOOL SetConsoleScreenBufferSize(HANDLE h, COORD size) {
  return onBuffer(h, [size](Model& m, ScreenBuffer& b) {
    // Succeeds only for the size the console already has. With an 80x25 terminal, a first request
    // for 120x40 is passed on and fails, and repeating it fails without asking again. Once the
    // terminal has really become 120x40, the same call succeeds.
    if (size.X == m.bufferCols() && size.Y == m.bufferRows()) {
      b.resize(size.X, size.Y);
      return TRUE;
    }
    if (size.X > 0 && size.Y > 0 && (size.X != m.sizeAsked.X || size.Y != m.sizeAsked.Y)) {
      m.sizeAsked = size;
      m.backend->requestSize(size.X, size.Y);
    }
    return failOutput(ERROR_INVALID_PARAMETER);
  });
}

BOOL SetConsoleWindowInfo(HANDLE h, BOOL absolute, const SMALL_RECT* window) {
  if (!window) return failOutput(ERROR_INVALID_PARAMETER);
  return onBuffer(h, [absolute, window](Model&, ScreenBuffer& b) {
    SMALL_RECT r = *window;
    if (!absolute) {  // relative to the current window, which is the whole buffer
      // The given values are added to the current edges: all zeros on an 80x25 buffer give 0, 0,
      // 79, 24 and pass, while a Right of 1 gives 80 and fails. The rectangle is only checked; no
      // window is stored or moved.
      r.Right = SHORT(r.Right + b.cols - 1);
      r.Bottom = SHORT(r.Bottom + b.rows - 1);
    }
    if (r.Left < 0 || r.Top < 0 || r.Left > r.Right || r.Top > r.Bottom || r.Right >= b.cols || r.Bottom >= b.rows)
      return failOutput(ERROR_INVALID_PARAMETER);
    return TRUE;
  });
}

COORD GetLargestConsoleWindowSize(HANDLE h) {
  if (!bufferOf(h)) return {0, 0};
  Model& m = model();
  std::lock_guard lock(m.lock);
  // The terminal's size raised to the 80x25 minimum, the same for each buffer; the handle serves
  // only as a check.
  return {m.bufferCols(), m.bufferRows()};
}
