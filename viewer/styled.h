// Recolouring painted rows without touching their characters: the styled text of a syntax view
// (one style byte per UTF-16 unit) and the regular-expression hits of the page.
#pragma once

#include "platform/wintypes.h"

// The attribute of style `style` (0-15) built from the text attribute `base`.
WORD vwStyleAttribute(int style, BYTE base);
// Colours screen row `row` from the styles of the units in [lineStart, nextLineStart), skipping
// `firstColumn` units, `width` columns from column `left`.
void vwPaintStyledLine(WORD row, const BYTE* lineStart, const BYTE* nextLineStart, int left, int firstColumn,
                       int width);
// Colours the page row `rowIndex` (0 the first text row) where regex hits cover it; the start of
// the first hit touching the row, or null.
const BYTE* vwHighlightRegexHits(int rowIndex, int left, int firstColumn, int width, BYTE hitColour,
                                 BYTE currentColour, const BYTE* currentHit);
