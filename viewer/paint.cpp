#include "viewer/paint.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/codepage.h"
#include "settings/colors.h"
#include "ui/hooks.h"
#include "ui/screen.h"
#include "viewer/layout.h"
#include "viewer/search.h"
#include "viewer/session.h"
#include "viewer/state.h"
#include "viewer/styled.h"

namespace {

constexpr int kRowBytes = 65536;
constexpr int kRowUnits = 8192;


BYTE middleDot() { return gViewDisplay.charset == VCS_ANSI ? 0xB7 : 0xFA; }

// The offset field: 8 digits after a blank below 4 GiB, else 9; 11 columns with two blanks.
void offsetField(char* row, ULONGLONG offset) {
  char text[16];
  if (gViewFile.size < (1ull << 32)) snprintf(text, sizeof text, " %08llX  ", (unsigned long long)offset);
  else snprintf(text, sizeof text, "%09llX  ", (unsigned long long)(offset & 0xFFFFFFFFFull));
  memcpy(row, text, 11);
}

BYTE shownByte(BYTE b, bool* control) {
  if (b == 0x00 || b == 0xFF || (gViewDisplay.mask && (b < 0x20 || b > 0x7F))) return middleDot();
  if (b < 0x20) *control = true;
  return b;
}

WORD rowAttr(int r) {
  BYTE mode = gViewDisplay.modes.mode;
  const BYTE* start = gViewPage.lineStart[r];
  if (gViewerSession.wMarkRow && !gViewPage.markA && r + 2 == gViewerSession.wMarkRow) return WORD(((gAttrBar >> 4) | (gAttrBar << 4)) & 0xFF);
  if (gViewPage.markA && start && start >= std::min(gViewPage.markA, gViewPage.markB) && start <= std::max(gViewPage.markA, gViewPage.markB))
    return gAttrBar;
  if (gViewDisplay.lineMode && (mode == VM_ALPHA || mode == VM_WRAP) && start && gViewPage.curStart && start >= gViewPage.curStart &&
      start < gViewPage.curEnd) {
    if (start == gViewPage.curStart) gViewPage.curRow = WORD(r);
    gViewPage.curRowEnd = WORD(r);
    return gAttrBar;
  }
  return gViewDisplay.attrText;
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
  if (gViewSearch.hit && gViewSearch.hitLength && gViewSearch.hit >= gViewFile.start && gViewSearch.hit < gViewFile.end) {
    const ULONGLONG at = ULONGLONG(gViewSearch.hit - gViewFile.start);
    auto it = std::lower_bound(gPageHits.begin(), gPageHits.end(), at,
                               [](const VIEWREGEXHIT& h, ULONGLONG start) { return h.start < start; });
    if (it == gPageHits.end() || it->start != at) gPageHits.insert(it, {at, gViewSearch.hitLength});
    if ((!pageEnd || gViewSearch.hit < pageEnd) && gViewSearch.hit + gViewSearch.hitLength > pageTop) gpCurrentHit = gViewSearch.hit;
  }
  if (!gpCurrentHit) {
    for (const VIEWREGEXHIT& h : gPageHits)
      if (gViewFile.start + h.start >= pageTop) {
        gpCurrentHit = gViewFile.start + h.start;
        break;
      }
  }
}

// The colour of a hit's cells on a row drawn in `rowAttr`.
WORD hitAttr(WORD rowAttr, const BYTE* hit) {
  if (gViewSearch.byHit && hit == gpCurrentHit) return gAttrVHitC;
  if (rowAttr == gAttrBar && gAttrVHitO == gAttrBar) return WORD(((gAttrBar >> 4) | (gAttrBar << 4)) & 0xFF);
  return gAttrVHitO;
}

// Calls colour(hit start, its part in [start, end), its colour) for each page hit that overlaps
// [start, end).
template <class Colour>
void forEachHit(const BYTE* start, const BYTE* end, WORD rowAttr, Colour colour) {
  for (const VIEWREGEXHIT& h : gPageHits) {
    const BYTE* hit = gViewFile.start + h.start;
    if (hit >= end) break;
    const BYTE* last = hit + std::min<ULONGLONG>(h.length, ULONGLONG(gViewFile.end - hit));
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
  conSetAttrRun(WORD(r + 2), WORD(gViewPage.left + from), attr, WORD(to - from));
  return true;
}

// The first hit painted on the page, or the current hit once that is painted.
void painted(const BYTE* hit) {
  if (!gViewSearch.firstHit || hit == gpCurrentHit) gViewSearch.firstHit = hit;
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

// Text rows: walks the row as it is laid out (tabs expanded; a UTF-8 character as many columns as
// its UTF-16 units, a sequence that is not UTF-8 one; UTF-16 one column a unit) and colours each
// hit's columns.
void colourTextHits(int r, const BYTE* start, const BYTE* next, int firstColumn, int width, bool unicode, WORD attr) {
  const BYTE* stop = next && next <= gViewFile.end ? next : gViewFile.end;
  BYTE mode = gViewDisplay.modes.mode;
  BYTE kind = unicode ? gViewDisplay.encoding.unicode : VU_NONE;
  int step = kind == VU_UTF16LE || kind == VU_UTF16BE ? 2 : 1;
  int tab = std::max<int>(1, gViewDisplay.modes.tabWidth);
  forEachHit(start, stop, attr, [&](const BYTE* hit, const BYTE* from, const BYTE* to, WORD colour) {
    bool shown = false;
    long column = 0;
    for (const BYTE* p = start; p + step <= to && column < long(firstColumn) + width;) {
      const BYTE* at = p;
      unsigned u = step == 2 ? (kind == VU_UTF16BE ? unsigned(p[0] << 8 | p[1]) : unsigned(p[0] | p[1] << 8)) : *p;
      long cells = 1;
      p += step;
      if (kind == VU_UTF8 && u >= 0x80) {
        const Utf8Step character = vwUtf8Step(at, stop);
        p = at + character.bytes;
        cells = character.units;
      }
      if (mode == VM_JUNK) {
        if (u < 32 || u > 126) continue;
      } else {
        if (u == 0 || u == '\n' || u == '\f' || u == '\r') break;
        if (u == '\t') cells = tab - column % tab;
      }
      if (at >= from) shown |= colourCells(r, column - firstColumn, cells, width, colour);
      column += cells;
    }
    if (shown) painted(hit);
  });
}

// The regex hits on page row r; the first one met is the page's first hit.
void regexHits(int r, int firstColumn, int width) {
  if (!gViewSearch.regex) return;
  const BYTE* first = vwHighlightRegexHits(r, gViewPage.left, firstColumn, width, gAttrVHitO, gAttrVHitC, gViewSearch.hit);
  if (first) painted(first);
}

// Calls paint(row, its first byte, its colour) for every page row that holds data; the rows past
// the end of the data are cleared.
template <class Paint>
void forEachRow(Paint paint) {
  for (int r = 0; r < gViewPage.lines; ++r) {
    WORD attr = rowAttr(r);
    if (const BYTE* start = gViewPage.lineStart[r]) paint(r, start, attr);
    else conClearBox(WORD(r + 2), WORD(gViewPage.left), WORD(r + 2), WORD(gViewPage.left + gViewPage.width - 1), gViewDisplay.attrText);
  }
}

// Converts `count` 8-bit characters of `row` from `from` and writes them on page row r.
void writeEightBit(int r, const char* row, int from, int count, bool control, WORD attr) {
  static WCHAR wide[kRowUnits];
  int n = MultiByteToWideChar(vwViewCodePage(), 0, row + from, count, wide, kRowUnits);
  if (control && n > 0) vwControlGlyphs(wide, n - 1);
  for (int i = 0; i < n; ++i)
    if (wide[i] == 0x7F) wide[i] = 0x2302;  // code page 437's glyph: the terminal never gets a DEL
  conPutTextWN(WORD(r + 2), WORD(gViewPage.left), wide, n, attr);
}

void paintByteRows(ULONGLONG top, int firstColumn, bool hex) {
  static char row[kRowBytes];
  PAGEGEOMETRY g = vwGetPageGeometry(gViewPage.left != 0);
  int perRow = g.bytesPerLine;
  ULONGLONG count = ULONGLONG(gViewFile.end - gViewFile.start);
  for (int r = 0; r <= gViewPage.lines; ++r) {
    ULONGLONG at = top + ULONGLONG(r) * ULONGLONG(perRow);
    gViewPage.lineStart[r] = at < count ? gViewFile.start + at : nullptr;
  }
  int width = hex ? g.shownWidth + 1 : g.shownWidth;
  collectPageHits(gViewPage.lineStart[0], gViewPage.lineStart[gViewPage.lines]);
  forEachRow([&](int r, const BYTE* start, WORD attr) {
    int n = int(std::min<ULONGLONG>(ULONGLONG(perRow), ULONGLONG(gViewFile.end - start)));
    int length = std::min(kRowBytes, std::max(hex ? 128 : 11 + perRow, firstColumn + width));
    memset(row, ' ', size_t(length));
    offsetField(row, ULONGLONG(start - gViewFile.start));
    bool control = false;
    if (hex) {
      for (int k = 0; k < n; ++k) {
        char digits[3];
        snprintf(digits, sizeof digits, "%02X", start[k]);
        memcpy(row + 11 + 3 * k + k / 4, digits, 2);
        row[63 + k] = char(shownByte(start[k], &control));
      }
      if (gViewDisplay.charset == VCS_EBCDIC) vwEbcdicToDisplay(reinterpret_cast<BYTE*>(row) + 63, reinterpret_cast<BYTE*>(row) + 63, size_t(n));
    } else {
      for (int k = 0; k < n; ++k) row[11 + k] = char(shownByte(start[k], &control));
      if (gViewDisplay.charset == VCS_EBCDIC) vwEbcdicToDisplay(reinterpret_cast<BYTE*>(row) + 11, reinterpret_cast<BYTE*>(row) + 11, size_t(n));
    }
    if (gViewDisplay.charset == VCS_EBCDIC) control = false;
    writeEightBit(r, row, firstColumn, std::max(0, std::min(width, length - firstColumn)), control, attr);
    colourByteHits(r, start, n, firstColumn, std::max(0, std::min(width, length - firstColumn)), hex, attr);
    regexHits(r, firstColumn, std::max(0, std::min(width, length - firstColumn)));
  });
}

// One 8-bit text row from `start` (ALPHA, WRAP, JUNK).
void paintEightBitRow(int r, const BYTE* start, const BYTE* next, int firstColumn, int width, WORD attr) {
  static char row[kRowBytes];
  static bool placed[kRowBytes];
  BYTE mode = gViewDisplay.modes.mode;
  int tab = std::max<int>(1, gViewDisplay.modes.tabWidth);
  memset(row, ' ', size_t(width));
  memset(placed, 0, size_t(width));
  bool control = false;
  long column = 0;
  long end = long(firstColumn) + width;
  for (const BYTE* p = start; p < gViewFile.end && column < end; ++p) {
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
    if (gViewDisplay.mask) {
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
  if (gViewDisplay.charset == VCS_EBCDIC) {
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
  BYTE kind = gViewDisplay.encoding.unicode;
  int tab = std::max<int>(1, gViewDisplay.modes.tabWidth);
  const BYTE* stop = next && next <= gViewFile.end ? next : gViewFile.end;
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
    if (gViewDisplay.mask) {
      if ((u >= 1 && u < 32) || (u >= 128 && u < 160)) u = ' ';
      else if (u >= 160 && u < 256) u = WCHAR(u - 128);
    }
    if (column >= firstColumn) out[column - firstColumn] = u;
    ++column;
  }
  conPutTextWN(WORD(r + 2), WORD(gViewPage.left), out, width, attr);
}

void paintTextRows(ULONGLONG top, int firstColumn) {
  PAGEGEOMETRY g = vwGetPageGeometry(gViewPage.left != 0);
  int width = std::min(g.shownWidth, kRowUnits);
  gViewPage.top = gViewFile.start + top;
  vwLayoutPage(gViewPage.width, gViewDisplay.modes.mode == VM_ALPHA ? firstColumn : 0);
  gViewPage.top = gViewPage.lineStart[0] ? gViewPage.lineStart[0] : gViewFile.start + top;
  if (gViewDisplay.lineMode && gViewDisplay.modes.mode != VM_JUNK) vwCountLines(1, 1, gViewPage.width, firstColumn);
  bool unicode = gViewDisplay.charset == VCS_UNICODE && gViewDisplay.encoding.unicode != VU_NONE && gViewDisplay.modes.mode != VM_JUNK;
  int shift = gViewDisplay.modes.mode == VM_ALPHA ? firstColumn : 0;
  collectPageHits(gViewPage.lineStart[0], gViewPage.lineStart[gViewPage.lines]);
  forEachRow([&](int r, const BYTE* start, WORD attr) {
    if (unicode) paintUnicodeRow(r, start, gViewPage.lineStart[r + 1], shift, width, attr);
    else paintEightBitRow(r, start, gViewPage.lineStart[r + 1], shift, width, attr);
    if (gViewSyntax.view && unicode && gViewDisplay.encoding.unicode == VU_UTF16LE && attr == gViewDisplay.attrText)
      vwPaintStyledLine(WORD(r + 2), start, gViewPage.lineStart[r + 1], gViewPage.left, shift, width);
    colourTextHits(r, start, gViewPage.lineStart[r + 1], shift, width, unicode, attr);
    regexHits(r, shift, width);
  });
}

}  // namespace

void vwPaintPage(ULONGLONG top, int firstColumn) {
  if (!gViewFile.start) return;
  gViewSearch.firstHit = nullptr;
  switch (gViewDisplay.modes.mode) {
    case VM_DUMP: paintByteRows(top, firstColumn, false); break;
    case VM_HEX: paintByteRows(top, firstColumn, true); break;
    default: paintTextRows(top, firstColumn); break;
  }
  gViewPage.curStart = gViewPage.curEnd = nullptr;
}
