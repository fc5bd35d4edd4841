#include "viewer/paint.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/codepage.h"
#include "settings/colors.h"
#include "ui/neighbours.h"
#include "ui/screen.h"
#include "viewer/layout.h"
#include "viewer/search.h"
#include "viewer/state.h"
#include "viewer/styled.h"

const BYTE* gpViewHit = nullptr;
ULONGLONG gqwViewHitLength = 0;
int gfSearchByHit = 0;
const BYTE* gpViewFirstHit = nullptr;
const BYTE* gpViewMarkA = nullptr;
const BYTE* gpViewMarkB = nullptr;

namespace {

constexpr int kRowBytes = 65536;
constexpr int kRowUnits = 8192;


BYTE middleDot() { return gViewCharset == VCS_ANSI ? 0xB7 : 0xFA; }

// The offset field: 8 digits after a blank below 4 GiB, else 9; 11 columns with two blanks.
void offsetField(char* row, ULONGLONG offset) {
  char text[16];
  if (gqwViewSize < (1ull << 32)) snprintf(text, sizeof text, " %08llX  ", (unsigned long long)offset);
  else snprintf(text, sizeof text, "%09llX  ", (unsigned long long)(offset & 0xFFFFFFFFFull));
  memcpy(row, text, 11);
}

BYTE shownByte(BYTE b, bool* control) {
  if (b == 0x00 || b == 0xFF || (gfViewMask && (b < 0x20 || b > 0x7F))) return middleDot();
  if (b < 0x20) *control = true;
  return b;
}

WORD rowAttr(int r) {
  BYTE mode = gabViewModes.mode;
  const BYTE* start = gaViewLineStart[r];
  if (gwViewerMarkRow && !gpViewMarkA && r + 2 == gwViewerMarkRow) return WORD(((gAttrBar >> 4) | (gAttrBar << 4)) & 0xFF);
  if (gpViewMarkA && start && start >= std::min(gpViewMarkA, gpViewMarkB) && start <= std::max(gpViewMarkA, gpViewMarkB))
    return gAttrBar;
  if (gfViewLineMode && (mode == VM_ALPHA || mode == VM_WRAP) && start && gpViewCurStart && start >= gpViewCurStart &&
      start < gpViewCurEnd) {
    if (start == gpViewCurStart) gwViewCurRow = WORD(r);
    gwViewCurRowEnd = WORD(r);
    return gAttrBar;
  }
  return gAttrViewText;
}

// The page's hits: what the search's patterns find on it, and the hit the search placed.
std::vector<VIEWREGEXHIT> gPageHits;
// The page's current hit (null when the page shows none): the placed hit when it is on the page,
// else the first one.
const BYTE* gpCurrentHit = nullptr;

void collectPageHits(const BYTE* pageTop, const BYTE* pageEnd) {
  vwCollectPatternHits(pageTop, pageEnd, &gPageHits);
  gpCurrentHit = nullptr;
  if (!pageTop) return;
  if (gpViewHit && gqwViewHitLength && gpViewHit >= gpViewStart && gpViewHit < gpViewEnd) {
    const ULONGLONG at = ULONGLONG(gpViewHit - gpViewStart);
    auto it = std::lower_bound(gPageHits.begin(), gPageHits.end(), at,
                               [](const VIEWREGEXHIT& h, ULONGLONG start) { return h.start < start; });
    if (it == gPageHits.end() || it->start != at) gPageHits.insert(it, {at, gqwViewHitLength});
    if ((!pageEnd || gpViewHit < pageEnd) && gpViewHit + gqwViewHitLength > pageTop) gpCurrentHit = gpViewHit;
  }
  if (!gpCurrentHit) {
    for (const VIEWREGEXHIT& h : gPageHits)
      if (gpViewStart + h.start >= pageTop) {
        gpCurrentHit = gpViewStart + h.start;
        break;
      }
  }
}

// The colour of a hit's cells on a row drawn in `rowAttr`.
WORD hitAttr(WORD rowAttr, const BYTE* hit) {
  if (gfSearchByHit && hit == gpCurrentHit) return gAttrVHitC;
  if (rowAttr == gAttrBar && gAttrVHitO == gAttrBar) return WORD(((gAttrBar >> 4) | (gAttrBar << 4)) & 0xFF);
  return gAttrVHitO;
}

// Calls colour(hit start, its part in [start, end), its colour) for each page hit that overlaps
// [start, end).
template <class Colour>
void forEachHit(const BYTE* start, const BYTE* end, WORD rowAttr, Colour colour) {
  for (const VIEWREGEXHIT& h : gPageHits) {
    const BYTE* hit = gpViewStart + h.start;
    if (hit >= end) break;
    const BYTE* last = hit + std::min<ULONGLONG>(h.length, ULONGLONG(gpViewEnd - hit));
    const BYTE* from = std::max(hit, start);
    const BYTE* to = std::min(last, end);
    if (from < to) colour(hit, from, to, hitAttr(rowAttr, hit));
  }
}

// Colours `length` cells of page row r from window column `column`, clipped to the window; true
// when a cell was coloured.
bool colourCells(int r, long column, long length, int width, WORD attr) {
  long from = std::max(0L, column);
  long to = std::min(long(width), column + length);
  if (from >= to) return false;
  conSetAttrRun(WORD(r + 2), WORD(gnViewLeft + from), attr, WORD(to - from));
  return true;
}

// The first hit painted on the page, or the current hit once that is painted.
void painted(const BYTE* hit) {
  if (!gpViewFirstHit || hit == gpCurrentHit) gpViewFirstHit = hit;
}

// DUMP and HEX: each hit byte's cells.
void colourByteHits(int r, const BYTE* start, int n, int firstColumn, int width, bool hex, WORD attr) {
  forEachHit(start, start + n, attr, [&](const BYTE* hit, const BYTE* from, const BYTE* to, WORD colour) {
    bool shown = false;
    for (const BYTE* p = from; p < to; ++p) {
      long k = long(p - start);
      if (hex) {
        shown |= colourCells(r, 11 + 3 * k + k / 4 - firstColumn, 2, width, colour);
        shown |= colourCells(r, 63 + k - firstColumn, 1, width, colour);
      } else {
        shown |= colourCells(r, 11 + k - firstColumn, 1, width, colour);
      }
    }
    if (shown) painted(hit);
  });
}

// Text rows: walks the row as it is laid out (tabs expanded; UTF-8 continuation bytes take no
// column and lead bytes from 0xF0 two; UTF-16 one column a unit) and colours each hit's columns.
void colourTextHits(int r, const BYTE* start, const BYTE* next, int firstColumn, int width, bool unicode, WORD attr) {
  const BYTE* stop = next && next <= gpViewEnd ? next : gpViewEnd;
  BYTE mode = gabViewModes.mode;
  BYTE kind = unicode ? gabViewEncoding.unicode : VU_NONE;
  int step = kind == VU_UTF16LE || kind == VU_UTF16BE ? 2 : 1;
  int tab = std::max<int>(1, gabViewModes.tabWidth);
  forEachHit(start, stop, attr, [&](const BYTE* hit, const BYTE* from, const BYTE* to, WORD colour) {
    bool shown = false;
    long column = 0;
    for (const BYTE* p = start; p + step <= to && column < long(firstColumn) + width; p += step) {
      unsigned u = step == 2 ? (kind == VU_UTF16BE ? unsigned(p[0] << 8 | p[1]) : unsigned(p[0] | p[1] << 8)) : *p;
      long cells = 1;
      if (mode == VM_JUNK) {
        if (u < 32 || u > 126) continue;
      } else {
        if (u == 0 || u == '\n' || u == '\f' || u == '\r') break;
        if (u == '\t') cells = tab - column % tab;
        else if (kind == VU_UTF8) cells = u >= 0x80 && u < 0xC0 ? 0 : u >= 0xF0 ? 2 : 1;
      }
      if (p >= from) shown |= colourCells(r, column - firstColumn, cells, width, colour);
      column += cells;
    }
    if (shown) painted(hit);
  });
}

// The regex hits on page row r; the first one met is the page's first hit.
void regexHits(int r, int firstColumn, int width) {
  if (!gfRegexSearch) return;
  const BYTE* first = vwHighlightRegexHits(r, gnViewLeft, firstColumn, width, gAttrVHitO, gAttrVHitC, gpViewHit);
  if (first) painted(first);
}

// Calls paint(row, its first byte, its colour) for every page row that holds data; the rows past
// the end of the data are cleared.
template <class Paint>
void forEachRow(Paint paint) {
  for (int r = 0; r < gnViewLines; ++r) {
    WORD attr = rowAttr(r);
    if (const BYTE* start = gaViewLineStart[r]) paint(r, start, attr);
    else conClearBox(WORD(r + 2), WORD(gnViewLeft), WORD(r + 2), WORD(gnViewLeft + gnViewWidth - 1), gAttrViewText);
  }
}

// Converts `count` 8-bit characters of `row` from `from` and writes them on page row r.
void writeEightBit(int r, const char* row, int from, int count, bool control, WORD attr) {
  static WCHAR wide[kRowUnits];
  int n = MultiByteToWideChar(vwViewCodePage(), 0, row + from, count, wide, kRowUnits);
  if (control && n > 0) vwControlGlyphs(wide, n - 1);
  for (int i = 0; i < n; ++i)
    if (wide[i] == 0x7F) wide[i] = 0x2302;  // code page 437's glyph: the terminal never gets a DEL
  conPutTextWN(WORD(r + 2), WORD(gnViewLeft), wide, n, attr);
}

void paintByteRows(ULONGLONG top, int firstColumn, bool hex) {
  static char row[kRowBytes];
  PAGEGEOMETRY g = vwGetPageGeometry(gnViewLeft != 0);
  int perRow = g.bytesPerLine;
  ULONGLONG count = ULONGLONG(gpViewEnd - gpViewStart);
  for (int r = 0; r <= gnViewLines; ++r) {
    ULONGLONG at = top + ULONGLONG(r) * ULONGLONG(perRow);
    gaViewLineStart[r] = at < count ? gpViewStart + at : nullptr;
  }
  int width = hex ? g.shownWidth + 1 : g.shownWidth;
  collectPageHits(gaViewLineStart[0], gaViewLineStart[gnViewLines]);
  forEachRow([&](int r, const BYTE* start, WORD attr) {
    int n = int(std::min<ULONGLONG>(ULONGLONG(perRow), ULONGLONG(gpViewEnd - start)));
    int length = std::min(kRowBytes, std::max(hex ? 128 : 11 + perRow, firstColumn + width));
    memset(row, ' ', size_t(length));
    offsetField(row, ULONGLONG(start - gpViewStart));
    bool control = false;
    if (hex) {
      for (int k = 0; k < n; ++k) {
        char digits[3];
        snprintf(digits, sizeof digits, "%02X", start[k]);
        memcpy(row + 11 + 3 * k + k / 4, digits, 2);
        row[63 + k] = char(shownByte(start[k], &control));
      }
      if (gViewCharset == VCS_EBCDIC) vwEbcdicToDisplay(reinterpret_cast<BYTE*>(row) + 63, reinterpret_cast<BYTE*>(row) + 63, size_t(n));
    } else {
      for (int k = 0; k < n; ++k) row[11 + k] = char(shownByte(start[k], &control));
      if (gViewCharset == VCS_EBCDIC) vwEbcdicToDisplay(reinterpret_cast<BYTE*>(row) + 11, reinterpret_cast<BYTE*>(row) + 11, size_t(n));
    }
    if (gViewCharset == VCS_EBCDIC) control = false;
    writeEightBit(r, row, firstColumn, std::max(0, std::min(width, length - firstColumn)), control, attr);
    colourByteHits(r, start, n, firstColumn, std::max(0, std::min(width, length - firstColumn)), hex, attr);
    regexHits(r, firstColumn, std::max(0, std::min(width, length - firstColumn)));
  });
}

// One 8-bit text row from `start` (ALPHA, WRAP, JUNK).
void paintEightBitRow(int r, const BYTE* start, const BYTE* next, int firstColumn, int width, WORD attr) {
  static char row[kRowBytes];
  static bool placed[kRowBytes];
  BYTE mode = gabViewModes.mode;
  int tab = std::max<int>(1, gabViewModes.tabWidth);
  memset(row, ' ', size_t(width));
  memset(placed, 0, size_t(width));
  bool control = false;
  long column = 0;
  long end = long(firstColumn) + width;
  for (const BYTE* p = start; p < gpViewEnd && column < end; ++p) {
    BYTE b = *p;
    if (mode == VM_JUNK) {
      if (b < 32 || b > 126) continue;
    } else {
      if (b == 0 || b == '\n' || b == '\f' || b == '\r') break;
      if (mode == VM_WRAP && p == next) break;
      if (b == '\t') {
        column += tab - column % tab;
        continue;
      }
    }
    if (gfViewMask) {
      if (b < 0x20 || (b >= 0x80 && b < 0xA0)) b = ' ';
      else if (b >= 0xA0) b = BYTE(b - 0x80);
    } else if (b < 0x20) {
      control = true;
    }
    if (column >= firstColumn) {
      row[column - firstColumn] = char(b);
      placed[column - firstColumn] = true;
    }
    ++column;
  }
  if (gViewCharset == VCS_EBCDIC) {
    for (int i = 0; i < width; ++i)
      if (placed[i]) vwEbcdicToDisplay(reinterpret_cast<BYTE*>(row) + i, reinterpret_cast<BYTE*>(row) + i, 1);
    control = false;
  }
  writeEightBit(r, row, 0, width, control, attr);
}

// One Unicode text row (ALPHA, WRAP).
void paintUnicodeRow(int r, const BYTE* start, const BYTE* next, int firstColumn, int width, WORD attr) {
  static std::vector<WCHAR> text;
  static WCHAR out[kRowUnits + 8];
  BYTE kind = gabViewEncoding.unicode;
  int tab = std::max<int>(1, gabViewModes.tabWidth);
  const BYTE* stop = next && next <= gpViewEnd ? next : gpViewEnd;
  // Only as much of the row as can reach the window is converted: every unit takes a column.
  size_t wantUnits = size_t(firstColumn) + size_t(width) + 1;
  if (text.size() < wantUnits) text.resize(wantUnits);
  int units = 0;
  if (kind == VU_UTF8) {
    size_t bytes = std::min<size_t>(size_t(stop - start), wantUnits * 4);
    units = MultiByteToWideChar(65001, 0, reinterpret_cast<const char*>(start), int(bytes), text.data(), int(wantUnits));
    if (units <= 0 && bytes) {
      // The cut fell inside a character that did not fit: convert a little less.
      units = MultiByteToWideChar(65001, 0, reinterpret_cast<const char*>(start), int(std::min(bytes, wantUnits)),
                                  text.data(), int(wantUnits));
    }
    units = std::max(units, 0);
  } else {
    for (const BYTE* p = start; p + 2 <= stop && size_t(units) < wantUnits; p += 2)
      text[units++] = kind == VU_UTF16BE ? WCHAR(p[0] << 8 | p[1]) : WCHAR(p[0] | p[1] << 8);
  }
  std::fill(out, out + width, u' ');
  long column = 0;
  long end = long(firstColumn) + width;
  for (int i = 0; i < units && column < end; ++i) {
    WCHAR u = text[i];
    if (u == 0 || u == 10 || u == 12 || u == 13) break;
    if (u == 9) {
      column += tab - column % tab;
      continue;
    }
    if (gfViewMask) {
      if ((u >= 1 && u < 32) || (u >= 128 && u < 160)) u = ' ';
      else if (u >= 160 && u < 256) u = WCHAR(u - 128);
    }
    if (column >= firstColumn) out[column - firstColumn] = u;
    ++column;
  }
  conPutTextWN(WORD(r + 2), WORD(gnViewLeft), out, width, attr);
}

void paintTextRows(ULONGLONG top, int firstColumn) {
  PAGEGEOMETRY g = vwGetPageGeometry(gnViewLeft != 0);
  int width = std::min(g.shownWidth, kRowUnits);
  gpViewTop = gpViewStart + top;
  vwLayoutPage(gnViewWidth, gabViewModes.mode == VM_ALPHA ? firstColumn : 0);
  gpViewTop = gaViewLineStart[0] ? gaViewLineStart[0] : gpViewStart + top;
  if (gfViewLineMode && gabViewModes.mode != VM_JUNK) vwCountLines(1, 1, gnViewWidth, firstColumn);
  bool unicode = gViewCharset == VCS_UNICODE && gabViewEncoding.unicode != VU_NONE && gabViewModes.mode != VM_JUNK;
  int shift = gabViewModes.mode == VM_ALPHA ? firstColumn : 0;
  collectPageHits(gaViewLineStart[0], gaViewLineStart[gnViewLines]);
  forEachRow([&](int r, const BYTE* start, WORD attr) {
    if (unicode) paintUnicodeRow(r, start, gaViewLineStart[r + 1], shift, width, attr);
    else paintEightBitRow(r, start, gaViewLineStart[r + 1], shift, width, attr);
    if (gfSyntaxView && unicode && gabViewEncoding.unicode == VU_UTF16LE && attr == gAttrViewText)
      vwPaintStyledLine(WORD(r + 2), start, gaViewLineStart[r + 1], gnViewLeft, shift, width);
    colourTextHits(r, start, gaViewLineStart[r + 1], shift, width, unicode, attr);
    regexHits(r, shift, width);
  });
}

}  // namespace

void vwPaintPage(ULONGLONG top, int firstColumn) {
  if (!gpViewStart) return;
  gpViewFirstHit = nullptr;
  switch (gabViewModes.mode) {
    case VM_DUMP: paintByteRows(top, firstColumn, false); break;
    case VM_HEX: paintByteRows(top, firstColumn, true); break;
    default: paintTextRows(top, firstColumn); break;
  }
  gpViewCurStart = gpViewCurEnd = nullptr;
}
