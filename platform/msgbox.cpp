// The framed box on the console and MessageBoxW, which shows its text in one or on standard error.
#include "platform/msgbox.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "platform/console.h"
#include "platform/console_model.h"
#include "platform/handles.h"
#include "platform/keylayout.h"
#include "platform/wstr.h"

namespace {

// Frame pieces.
constexpr WCHAR kTopLeft = 0x250C, kTopRight = 0x2510, kBottomLeft = 0x2514, kBottomRight = 0x2518;
constexpr WCHAR kHorizontal = 0x2500, kVertical = 0x2502;

// A handle to the buffer the console shows now (closed by the caller).
HANDLE activeBuffer() {
  using conmodel::Model;
  using conmodel::model;
  GetStdHandle(STD_OUTPUT_HANDLE);
  Model& m = model();
  // Held until the handle is made, so that the choice of buffer and the handle to it belong
  // together.
  std::lock_guard lock(m.lock);
  // Without an active buffer the standard one is taken. The handle stays with the box until
  // conCloseBox closes it.
  return handleInsert(m.active ? m.active : m.standard);
}

// This is the size of the whole screen buffer, not of the window onto it; conOpenBox limits and
// centres the box by it.
COORD bufferSize(HANDLE out) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(out, &info);
  return info.dwSize;
}

// `cells` needs one entry for each column from the left to the right edge, frame included. The
// region is a local because the console call writes back the area it really used.
void writeRow(const ConBox& box, int row, const std::vector<CHAR_INFO>& cells) {
  SMALL_RECT region{box.rect.Left, SHORT(row), box.rect.Right, SHORT(row)};
  WriteConsoleOutputW(box.out, cells.data(), COORD{SHORT(cells.size()), 1}, COORD{0, 0}, &region);
}

// One row of the box: the left edge, `text` padded or cut to the inside, the right edge.
std::vector<CHAR_INFO> innerRow(int width, std::u16string_view text, WORD frameAttr, WORD textAttr) {
  std::vector<CHAR_INFO> cells(size_t(width), CHAR_INFO{});
  for (int i = 0; i < width; ++i) {
    cells[size_t(i)].Char.UnicodeChar = u' ';
    cells[size_t(i)].Attributes = i == 0 || i == width - 1 ? frameAttr : textAttr;
  }
  cells.front().Char.UnicodeChar = kVertical;
  cells.back().Char.UnicodeChar = kVertical;
  // Text starts in column 2 and stops before the last two columns, which leaves a blank beside
  // each edge. A width of 24 therefore shows up to 20 characters.
  for (int i = 0; i < int(text.size()) && i + 2 < width - 2; ++i) cells[size_t(i + 2)].Char.UnicodeChar = text[size_t(i)];
  return cells;
}

std::vector<CHAR_INFO> edgeRow(int width, std::u16string_view title, bool top, WORD attr) {
  std::vector<CHAR_INFO> cells(size_t(width), CHAR_INFO{});
  for (auto& c : cells) {
    c.Char.UnicodeChar = kHorizontal;
    c.Attributes = attr;
  }
  cells.front().Char.UnicodeChar = top ? kTopLeft : kBottomLeft;
  cells.back().Char.UnicodeChar = top ? kTopRight : kBottomRight;
  // Up to a width of 6 the title is dropped, as width - 6 would leave no room or turn negative.
  // The longest title with its two blanks fills width - 4 columns, so a corner and one line piece
  // remain on each side.
  if (top && !title.empty() && width > 6) {
    std::u16string shown = u" " + std::u16string(title.substr(0, size_t(width - 6))) + u" ";
    // For a width of 24 and the title "Error", `shown` has 7 characters and starts at column 8.
    int at = (width - int(shown.size())) / 2;
    for (size_t i = 0; i < shown.size(); ++i) cells[size_t(at) + i].Char.UnicodeChar = shown[i];
  }
  return cells;
}

// "a\r\nb" gives "a" and "b". An empty text gives one empty line and a final line break gives an
// empty last line, so the result is never empty.
std::vector<std::u16string> splitLines(std::u16string_view text) {
  std::vector<std::u16string> lines;
  size_t start = 0;
  while (true) {
    size_t nl = text.find(u'\n', start);
    std::u16string line(text.substr(start, nl == std::u16string_view::npos ? std::u16string_view::npos : nl - start));
    if (!line.empty() && line.back() == u'\r') line.pop_back();
    lines.push_back(line);
    if (nl == std::u16string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

// Changes ASCII letters only, which is enough for comparing with Y and N.
WCHAR upper(WCHAR c) { return c >= u'a' && c <= u'z' ? WCHAR(c - 32) : c; }

// The answer from /dev/tty to a yes/no question written on standard error: IDNO without a
// terminal or on anything but y.
int askOnTty() {
  // The terminal is opened directly, so the answer does not come from a redirected standard input.
  int fd = open("/dev/tty", O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return IDNO;
  char line[64] = {};
  ssize_t n = read(fd, line, sizeof line - 1);
  close(fd);
  return n > 0 && (line[0] == 'y' || line[0] == 'Y') ? IDYES : IDNO;
}

}  // namespace

ConBox conOpenBox(std::u16string_view title, const std::vector<std::u16string>& lines, WORD attr) {
  ConBox box;
  box.out = activeBuffer();
  box.attr = attr;
  COORD size = bufferSize(box.out);
  // The 4 extra columns here and the 4 added to the width below let the title fit uncut unless the
  // buffer is too narrow. For "Error" and a longest line of 7, widest is 9 and the width 13.
  size_t widest = title.size() + 4;
  for (const auto& line : lines) widest = std::max(widest, line.size());
  int width = int(std::min<size_t>(widest + 4, size_t(size.X)));
  int height = std::min(int(lines.size()) + 2, int(size.Y));
  // The right and bottom edges are inclusive, hence the - 1 below. A width of 24 in 80 columns
  // covers columns 28 to 51.
  box.rect.Left = SHORT((size.X - width) / 2);
  box.rect.Top = SHORT((size.Y - height) / 2);
  box.rect.Right = SHORT(box.rect.Left + width - 1);
  box.rect.Bottom = SHORT(box.rect.Top + height - 1);
  box.saved.resize(size_t(width) * size_t(height));
  SMALL_RECT region = box.rect;
  // The cells underneath must be read before the first row is drawn, or conCloseBox would put back
  // parts of the box.
  ReadConsoleOutputW(box.out, box.saved.data(), COORD{SHORT(width), SHORT(height)}, COORD{0, 0}, &region);
  writeRow(box, box.rect.Top, edgeRow(width, title, true, attr));
  // The two frame rows are left out of the count, and as height is at most lines.size() + 2, the
  // index stays within `lines`.
  for (int i = 0; i + 2 < height; ++i) writeRow(box, box.rect.Top + 1 + i, innerRow(width, lines[size_t(i)], attr, attr));
  writeRow(box, box.rect.Bottom, edgeRow(width, u"", false, attr));
  return box;
}

// Replaces a whole inner row, counted from 0, so a shorter text leaves nothing of the old one. The
// frame keeps the box's own colour and only the inside takes `attr`.
void conBoxLine(const ConBox& box, int index, std::u16string_view text, WORD attr) {
  int row = box.rect.Top + 1 + index;
  // Rows on or below the bottom edge are ignored, which keeps the frame whole when the box was cut
  // to the buffer's height.
  if (row >= box.rect.Bottom) return;
  writeRow(box, row, innerRow(box.width(), text, box.attr, attr));
}

void conCloseBox(ConBox& box) {
  // The handle is cleared at the end, so closing the same box again does nothing.
  if (!box.out) return;
  SMALL_RECT region = box.rect;
  SHORT height = SHORT(box.rect.Bottom - box.rect.Top + 1);
  WriteConsoleOutputW(box.out, box.saved.data(), COORD{SHORT(box.width()), height}, COORD{0, 0}, &region);
  (void)CloseHandle(box.out);
  box.out = nullptr;
}

INPUT_RECORD conReadKeyOrClick() {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  while (true) {
    INPUT_RECORD rec{};
    DWORD n = 0;
    if (!ReadConsoleInputW(in, &rec, 1, &n) || n == 0) {
      // The input is gone: answer as Esc would.
      rec.EventType = KEY_EVENT;
      rec.Event.KeyEvent = KEY_EVENT_RECORD{TRUE, 1, VK_ESCAPE, 0, {}, 0};
      rec.Event.KeyEvent.uChar.UnicodeChar = 27;
      return rec;
    }
    // Key releases are skipped, so one keystroke does not answer twice.
    if (rec.EventType == KEY_EVENT && rec.Event.KeyEvent.bKeyDown) return rec;
    // Event flags of 0 mean a button changed state; moves, wheel turns and double clicks carry a
    // flag and are passed over.
    if (rec.EventType == MOUSE_EVENT && rec.Event.MouseEvent.dwEventFlags == 0 &&
        (rec.Event.MouseEvent.dwButtonState & FROM_LEFT_1ST_BUTTON_PRESSED))
      return rec;
  }
}

int MessageBoxW(HWND, LPCWSTR text, LPCWSTR caption, UINT type) {
  // Only the low four bits name the set of buttons; every set but yes/no is handled as a plain OK
  // box.
  bool yesNo = (type & 0xF) == MB_YESNO;
  std::u16string_view body = text ? std::u16string_view(text) : std::u16string_view();
  std::u16string_view title = caption ? std::u16string_view(caption) : std::u16string_view(u"Error");
  if (!conAlternateScreenOn()) {
    // A path in the text keeps its bytes (lineToHost), as the user's terminal shows them.
    std::string line = lineToHost(title) + ": " + lineToHost(body);
    // The hint goes out before askOnTty waits for the answer. An OK message returns at once
    // without reading anything.
    std::fprintf(stderr, "%s%s\n", line.c_str(), yesNo ? " (y/n)" : "");
    std::fflush(stderr);
    return yesNo ? askOnTty() : IDOK;
  }
  std::vector<std::u16string> lines = splitLines(body);
  lines.push_back(u"");
  lines.push_back(yesNo ? u"Yes  No" : u"OK");
  ConBox box = conOpenBox(title, lines, 0x70);
  int answer = 0;
  // The answers are all nonzero, so 0 means undecided. In a yes/no box clicks and other keys leave
  // it at 0 and the wait goes on, while an OK box ends at the first key or click. When the input
  // is gone, the Esc from conReadKeyOrClick ends either one.
  while (!answer) {
    INPUT_RECORD rec = conReadKeyOrClick();
    if (!yesNo) {
      answer = IDOK;
    } else if (rec.EventType == KEY_EVENT) {
      const KEY_EVENT_RECORD& key = rec.Event.KeyEvent;
      WCHAR c = upper(key.uChar.UnicodeChar);
      if (c == u'Y' || key.wVirtualKeyCode == VK_RETURN) answer = IDYES;
      else if (c == u'N' || key.wVirtualKeyCode == VK_ESCAPE) answer = IDNO;
    }
  }
  conCloseBox(box);
  return answer;
}
