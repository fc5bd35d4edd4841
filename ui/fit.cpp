// Fitting text into a number of cells: paths cut in the middle, texts cut with a mark, names
// laid out with their extension, and the small buffer helpers. Widths are display columns, as
// the screen lays the text out (a wide character takes two).
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/wstr.h"
#include "ui/hooks.h"
#include "ui/screen.h"

// Measures text in screen cells instead of characters and cuts or pads it to a given width. Two
// counting helpers find how many characters fit from the front or from the back; the
// wide-character fitting functions build their result in a string, and store() copies it out with
// its terminator, so the caller's buffer must be large enough. The shared pane and layout state
// also lives here, changed through small setters, next to an encoding guess and a word wrap.
UISTATE gUi;
// Indexed by pane, 0 or 1; the setters use the index as given.
UIPANE gaUiPane[2];
WORD gwPaneSide = 0;
int gfPanesSwapped = 0;
BYTE gabPaneLayout[2] = {0, 0};
WORD gwQuickSearchState = 0;
WORD gxPathColumn = 0;

void uiSetCurrentPane(WORD pane) { gUi.pane = pane; }
void uiSetSplit(int split) { gUi.split = split; }
void uiSetFileDisplay(WORD display) { gUi.fileDisplay = display; }
void uiSetState(const UISTATE& state) { gUi = state; }
void uiSetViewMode(WORD pane, WORD viewMode) { gaUiPane[pane].viewMode = viewMode; }
void uiSetTaggedOnly(WORD pane, BOOL taggedOnly) { gaUiPane[pane].taggedOnly = taggedOnly; }
// Hands back the previous value, so a caller can put it back later.
int uiSetAutoview(WORD pane, int autoview) { return std::exchange(gaUiPane[pane].autoview, autoview); }
void uiSetPaneState(WORD pane, const UIPANE& state) { gaUiPane[pane] = state; }
void uiSetPanesSwapped(int swapped) { gfPanesSwapped = swapped; }
void uiSetPaneSide(WORD side) { gwPaneSide = side; }
void uiSetPaneLayout(WORD pane, BYTE layout) { gabPaneLayout[pane] = layout; }

namespace {

// Upper limit in columns for FitTextAnsi and FitTextMarked, whatever width the caller asks for.
constexpr int kLongestCut = 256;
constexpr int kNameColumns = 20;

// How many characters from `text` fit into `columns`.
size_t charsInColumns(const WCHAR* text, size_t length, int columns) {
  size_t n = 0;
  for (int used = 0; n < length; ++n) {
    used += conCellWidth(text[n]);
    // Leaves before n is raised, so the character that crosses the limit is not counted. A
    // two-column character at the edge can leave one column unused, which callers fill with padTo.
    if (used > columns) break;
  }
  return n;
}

// How many characters at the end of `text` fit into `columns`.
size_t tailInColumns(const WCHAR* text, size_t length, int columns) {
  size_t n = 0;
  for (int used = 0; n < length; ++n) {
    // Walks backwards from the last character, so the result is a count to take from the end.
    used += conCellWidth(text[length - 1 - n]);
    if (used > columns) break;
  }
  return n;
}

// Appends blanks up to `columns` display columns.
void padTo(std::u16string& s, int columns) {
  int used = uiTextColumns(s.data(), s.size());
  // Only lengthens: text already at or past the width stays as it is.
  if (used < columns) s.append(size_t(columns - used), u' ');
}

void store(WCHAR* dest, const std::u16string& s) {
  std::copy(s.begin(), s.end(), dest);
  dest[s.size()] = 0;
}

// Columns of one UTF-8 sequence starting at `p`, and its length in bytes.
int utf8Columns(const unsigned char* p, size_t* bytes) {
  unsigned char b = p[0];
  // The lead byte tells the sequence length; the loop below stops at the first byte that is no
  // continuation byte, so the terminating zero ends it too.
  size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  size_t n = 1;
  while (n < need && (p[n] & 0xC0) == 0x80) ++n;
  *bytes = n;
  if (n != need) return 1;  // a broken sequence shows as one replacement character
  if (need == 4) return 2;  // outside the BMP: a surrogate pair takes two cells
  std::u16string wide = utf8ToWide(std::string_view(reinterpret_cast<const char*>(p), n));
  return wide.empty() ? 1 : conCellWidth(wide[0]);
}

}  // namespace

int uiTextColumns(const WCHAR* text, size_t length) {
  int columns = 0;
  for (size_t i = 0; i < length; ++i) columns += conCellWidth(text[i]);
  return columns;
}

// Returns the path's full column count when it was cut, but gxPathColumn when it fitted and was
// only padded.
int FitPathMiddle(WCHAR* dest, const WCHAR* path, int width) {
  width = std::min(width, kGridCols);
  size_t length = wcslen(path);
  int columns = uiTextColumns(path, length);
  std::u16string out;
  if (columns <= width) {
    out.assign(path, length);
    padTo(out, width);
    store(dest, out);
    return gxPathColumn;
  }
  // Width 40 gives 19 tail, 18 head and 3 dot columns, together 40. Width 20 leaves no tail: 17
  // head columns and the dots.
  int tailColumns = std::max(width - 21, 0);
  int headColumns = std::max(std::min(18, width - 3 - tailColumns), 0);
  size_t head = charsInColumns(path, length, headColumns);
  size_t tail = tailInColumns(path, length, tailColumns);
  out.assign(path, head);
  // Below three columns the dots shrink as well: width 2 gives two dots and nothing else.
  out.append(u"...", size_t(std::min(3, std::max(width - headColumns - tailColumns, 0))));
  // Fills what wide characters left unused between the dots and the tail, so the tail still ends
  // at the right edge.
  padTo(out, width - uiTextColumns(path + length - tail, tail));
  out.append(path + length - tail, tail);
  store(dest, out);
  return columns;
}

// Takes UTF-8 and returns bytes, not columns, so dest may need several bytes per column. Text that
// is too wide is cut to width - 1 columns with no mark added: "abcdef" at width 4 gives "abc" and
// returns 3.
int FitTextAnsi(char* dest, const char* text, int width) {
  if (width <= 0) {
    dest[0] = 0;
    return 0;
  }
  width = std::min(width, kLongestCut);
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  size_t length = std::strlen(text), keep = 0, fitting = 0;
  int columns = 0;
  for (size_t i = 0; i < length;) {
    size_t bytes;
    columns += utf8Columns(p + i, &bytes);
    i += bytes;
    // Both positions move by whole sequences, so the cut never splits one.
    if (columns <= width - 1) keep = i;
    if (columns <= width) fitting = i;
  }
  size_t n = columns <= width ? fitting : keep;
  std::memcpy(dest, text, n);
  dest[n] = 0;
  return int(n);
}

// An empty text with an index of 0 or more is first filled in by the entryName hook, so `text`
// must be a writable buffer with room for a name. Returns the characters stored, which can be
// fewer than the columns.
int FitTextMarked(WCHAR* dest, WCHAR* text, int index, int width) {
  if (!text[0] && index >= 0 && gViewHooks.entryName) {
    int isLong = 0;
    gViewHooks.entryName(index, text, &isLong);
  }
  if (!text[0] || width <= 0) {
    dest[0] = 0;
    return 0;
  }
  width = std::min(width, kLongestCut);
  size_t length = wcslen(text);
  std::u16string out;
  if (uiTextColumns(text, length) <= width) {
    out.assign(text, length);
  } else {
    out.assign(text, charsInColumns(text, length, width - 1));
    // Keeps the mark in the last column: at width 4 a text of two-column characters gives one
    // character, one blank, then the mark.
    padTo(out, width - 1);
    out += kCutMark;
  }
  store(dest, out);
  return int(out.size());
}

// Lays a long name out in 20 columns with its extension kept visible: "quarterly-summary.txt" (21
// columns) becomes "quarterly-summa", the mark and ".txt". A name that is not long is only padded
// and may run past 20.
void uiLayoutNameExt(WCHAR* dest, const WCHAR* name, int isLong) {
  size_t length = wcslen(name);
  std::u16string out;
  if (!isLong || uiTextColumns(name, length) <= kNameColumns) {
    out.assign(name, length);  // a short name is never cut
  } else {
    const WCHAR* dot = wcsrchr(name, u'.');
    auto cutAt = [&](int columns) {
      out.assign(name, charsInColumns(name, length, columns));
      padTo(out, columns);
      out += kCutMark;
    };
    // With no dot, or one among the first 14 characters, the name is simply cut at the end.
    if (!dot || dot - name <= 13) {
      cutAt(kNameColumns - 1);
    } else {
      const WCHAR* ext = dot + 1;
      int extColumns = uiTextColumns(ext, wcslen(ext));
      // Up to three extension columns share the 20 with the mark and the dot, hence 18 minus them;
      // four still fit exactly as 14 + 1 + 5.
      cutAt(extColumns <= 3 ? 18 - extColumns : 14);
      out += dot;
      // An extension of five or more columns overruns, so the joined text is cut once more with a
      // second mark.
      if (uiTextColumns(out.data(), out.size()) > kNameColumns) {
        out.resize(charsInColumns(out.data(), out.size(), kNameColumns - 1));
        padTo(out, kNameColumns - 1);
        out += kCutMark;
      }
    }
  }
  padTo(out, kNameColumns);
  store(dest, out);
}

int FitNameExt(WCHAR* dest, int index) {
  // Zeroed so that without a hook the name is empty and the result is 20 blanks.
  WCHAR name[1024] = {};
  int isLong = 0;
  if (gViewHooks.entryName) gViewHooks.entryName(index, name, &isLong);
  uiLayoutNameExt(dest, name, isLong);
  return 0;
}

// n includes the terminator: 5 gives four blanks and a zero.
void uiFillBlanks(WCHAR* buffer, int n) {
  if (n <= 0) return;
  std::fill_n(buffer, n - 1, u' ');
  buffer[n - 1] = 0;
}

// Writes no terminator, unlike uiFillBlanks.
WCHAR uiFillChars(WCHAR* buffer, WCHAR c, int n) {
  if (n > 0) std::fill_n(buffer, n, c);
  return c;
}

WCHAR* uiTrimTrailing(WCHAR* text) {
  size_t n = wcslen(text);
  while (n && text[n - 1] == u' ') --n;
  text[n] = 0;
  return text;
}

// Returns 1 for UTF-8, 2 for a FF FE mark, 3 for FE FF and 0 for anything else, plain ASCII
// included. Without a mark, one bad sequence decides for 0 at once, while 1 needs at least one
// good one: C3 A9 20 gives 1, E9 20 74 gives 0.
int DetectTextEncoding(const BYTE* bytes, DWORD length) {
  if (length >= 4 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) return 1;
  if (length >= 3 && bytes[0] == 0xFF && bytes[1] == 0xFE) return 2;
  if (length >= 3 && bytes[0] == 0xFE && bytes[1] == 0xFF) return 3;
  bool utf8 = false;
  for (DWORD i = 0; i + 3 <= length; ++i) {  // bytes 0 .. length - 3
    BYTE b = bytes[i];
    if (b < 0xC0) continue;
    if (bytes[i + 1] < 0x80) return 0;
    // A two-byte lead gets 0 because its one following byte was tested just above.
    DWORD follow = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 0;
    for (DWORD k = 2; k <= follow && i + k < length; ++k)
      if (bytes[i + k] < 0x80) return 0;
    if (bytes[i + 1] < 0xC0) utf8 = true;
  }
  return utf8 ? 1 : 0;
}

// Breaks at the last blank that fits and drops the blanks at the break: "hello world" at width 5
// gives "hello" and "world". A word longer than the width is split.
std::vector<std::u16string> uiWrapText(const std::u16string& text, int width) {
  std::vector<std::u16string> lines;
  size_t pos = 0, n = text.size();
  while (pos < n) {
    size_t end = pos;
    int cols = 0;
    while (end < n && cols + conCellWidth(text[end]) <= width) cols += conCellWidth(text[end++]);
    if (end == pos) ++end;  // a character wider than the width still takes a line
    if (end < n) {
      // Stops above pos, since a break at pos itself would make an empty line and no progress.
      for (size_t i = end; i > pos; --i)  // a blank at the width itself still counts
        if (text[i] == u' ') {
          end = i;
          break;
        }
    }
    lines.push_back(text.substr(pos, end - pos));
    pos = end;
    while (pos < n && text[pos] == u' ') ++pos;
  }
  // Callers can count on at least one line, even for an empty text.
  if (lines.empty()) lines.emplace_back();
  return lines;
}
