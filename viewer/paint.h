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

// The search hit the painter colours: its first byte (null when there is none) and its length in
// bytes. The search sets them; a hit that runs past a row's end goes on at the next row's start.
extern const BYTE* gViewSearch.hit;
extern ULONGLONG gViewSearch.hitLength;
// Placement by hit: the current hit (the first one painted) is coloured VHITC, else VHITO.
extern int gViewSearch.byHit;
// The first hit painted on the page (its first byte), null when the page shows none.
extern const BYTE* gViewSearch.firstHit;

// Marking for GATHER: the two ends of the marked text (null until the start is fixed). Rows whose
// first byte lies between them are drawn in BAR; before the start is fixed the marking cursor's
// row (gwViewerMarkRow) is drawn in BAR with its colours swapped.
extern const BYTE* gViewPage.markA;
extern const BYTE* gViewPage.markB;
