/*
 * Lays colours over rows that are already painted, leaving their characters alone.
 * vwPaintStyledLine walks a syntax line's UTF-16 units, turns their style bytes into console
 * attributes through vwStyleAttribute and writes them in runs. vwHighlightRegexHits overlays
 * search hits, whose byte ranges it converts to columns by display mode. Both need gViewFile to
 * hold the data their line pointers belong to, and must run after the row's text is painted.
 */
#include "viewer/styled.h"

#include <algorithm>

#include "settings/colors.h"
#include "ui/screen.h"
#include "viewer/layout.h"
#include "viewer/paint.h"
#include "viewer/search.h"
#include "viewer/state.h"
#include "viewer/syntax.h"
#include "viewer/syntaxtheme.h"

WORD vwStyleAttribute(int style, BYTE base) {
  // Foregrounds of styles 1-7: cyan, light cyan, yellow, light magenta, green, light green, light red.
  static constexpr BYTE kForeground[8] = {0, 3, 11, 14, 13, 2, 10, 12};
  const BYTE background = BYTE(base >> 4);
  // The fold marker's slot swaps the two colours whatever theme is in force: base 0x1F gives 0xF1.
  if (style == 8) return WORD(((base & 0x0F) << 4) | (base >> 4));
  if (style <= 0 || style > 15) return base;
  if (gViewSyntax.theme || gViewSyntax.type == ST_CODE) return vwSlotAttribute(style, base);
  if (style > 7) return base;
  const BYTE fg = kForeground[style];
  // A foreground equal to the background would make the text invisible, so such a style keeps the
  // base colours.
  if (fg == background) return base;
  return WORD(background << 4 | fg);
}

void vwPaintStyledLine(WORD row, const BYTE* lineStart, const BYTE* nextLineStart, int left, int firstColumn,
                       int width) {
  if (!gViewSyntax.styles || !lineStart) return;
  // When the next line's start is null, not past this one or beyond the data, the data's end
  // bounds the walk and a line-end unit stops it earlier.
  const BYTE* end = nextLineStart && nextLineStart > lineStart && nextLineStart <= gViewFile.end ? nextLineStart : gViewFile.end;
  auto unit = [](const BYTE* p) { return unsigned(p[0] | p[1] << 8); };
  auto lineEnd = [](unsigned u) { return u == 0 || u == '\n' || u == '\r'; };
  const BYTE* p = lineStart;
  for (int i = 0; i < firstColumn; ++i, p += 2)
    if (end - p < 2 || lineEnd(unit(p))) return;
  const BYTE base = gViewDisplay.attrText;
  int column = 0;
  while (column < width && end - p >= 2 && !lineEnd(unit(p))) {
    // The style index is half the byte offset. A run lasts while the resulting attribute, not the
    // style, stays the same, so neighbouring styles that look alike go out in one call.
    const WORD attr = vwStyleAttribute(gViewSyntax.styles[(p - gViewFile.start) / 2] & 0x0F, base);
    int length = 0;
    while (column + length < width && end - p >= 2 && !lineEnd(unit(p)) &&
           vwStyleAttribute(gViewSyntax.styles[(p - gViewFile.start) / 2] & 0x0F, base) == attr) {
      ++length;
      p += 2;
    }
    if (attr != base) conSetAttrRun(row, WORD(left + column), attr, WORD(length));
    column += length;
  }
}

const BYTE* vwHighlightRegexHits(int rowIndex, int left, int firstColumn, int width, BYTE hitColour,
                                 BYTE currentColour, const BYTE* currentHit) {
  const BYTE* lineStart = gViewPage.lineStart[rowIndex];
  if (!lineStart) return nullptr;
  const BYTE* next = gViewPage.lineStart[rowIndex + 1] ? gViewPage.lineStart[rowIndex + 1] : gViewFile.end;
  const BYTE* pageEnd = gViewPage.lineStart[gViewPage.lines] ? gViewPage.lineStart[gViewPage.lines] : gViewFile.end;
  // Hits are gathered for the whole page because one may begin on an earlier row and run into this
  // one.
  const int count = vwCollectRegexHits(gViewPage.lineStart[0], pageEnd);
  const BYTE* first = nullptr;
  const BYTE mode = gViewDisplay.modes.mode;
  const WORD screenRow = WORD(rowIndex + 2);
  auto colour = [&](long from, long to, BYTE attr) {
    from = std::max(0L, from);
    to = std::min(long(width), to);
    if (from < to) conSetAttrRun(screenRow, WORD(left + from), attr, WORD(to - from));
  };
  for (int i = 0; i < count; ++i) {
    const BYTE* hs = gViewFile.start + gViewSearch.regexHits[i].start;
    const BYTE* he = hs + gViewSearch.regexHits[i].length;
    if (he <= lineStart || hs >= next) continue;
    if (!first) first = hs;
    const BYTE attr = gViewSearch.byHit && hs == currentHit ? currentColour : hitColour;
    const BYTE* from = std::max(hs, lineStart);
    const BYTE* to = std::min(he, next);
    if (mode == VM_HEX) {
      for (const BYTE* p = from; p < to; ++p) {
        const long d = long(p - lineStart);
        // The digits of byte d start at 11 + 3d + d/4, with an extra column after four bytes: d =
        // 5 gives 11 + 15 + 1 = 27, and its character stands at 68. The limit of 49 admits d up to
        // 15.
        if (3 * d + 3 * d / 12 <= 49)
          colour(11 + 3 * d + 3 * d / 12 - firstColumn, 13 + 3 * d + 3 * d / 12 - firstColumn, attr);
        colour(63 + d - firstColumn, 64 + d - firstColumn, attr);
      }
    } else if (mode == VM_DUMP) {
      colour(11 + long(from - lineStart) - firstColumn, 11 + long(to - lineStart) - firstColumn, attr);
    } else {
      colour(vwDisplayColumn(lineStart, from) - firstColumn, vwDisplayColumn(lineStart, to) - firstColumn, attr);
    }
  }
  return first;
}
