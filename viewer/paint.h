// Painting the viewer's text rows in every display mode: the bytes become the characters shown
// (through the character set's code page, the EBCDIC table, the mask and the control glyphs), and
// each row gets its colour (the current line in line mode, else the view's text colour); the cells
// of the search hit get the hit colour.
//
// Invariant: only the page's rows are read; a row never reads past gViewFile.end.
#pragma once

#include "platform/wintypes.h"

// Paints the rows of the page whose top is `top` from horizontal offset `firstColumn` (the text
// modes lay the page out first). Row starts go to gViewPage.lineStart.
void vwPaintPage(ULONGLONG top, int firstColumn);

