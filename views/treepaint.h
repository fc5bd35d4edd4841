// The tree window's picture: rebuilding the current pane's tree picture, painting its rows,
// the cursor bar, the size column's dialog (Alt+K) and the running byte totals while logging.
#pragma once

#include <cstddef>

#include "core/treelines.h"

// Rebuilds the tree picture of the current pane (gUi.pane) for gView.pdi, in busy mode. Sets the
// volume's nDirs to the node lines below the root.
void showtree();
// Paints rows 2 to gyTreeEnd - 2 from picture line `first`; clears gfTreeRepaint and gfLogoShown;
// the number of tree rows (gyTreeEnd - 3; nothing painted when it is 3 or fewer).
int PaintTreeLines(DWORD first);
// Paints the current pane's picture into the browse dialog in the current text colour.
void PaintBrowseTreeLines(DWORD first);
// Lays `colour` over one tree line (the cursor bar, or DIRECTORY to take it away).
int HighlightTreeLine(WORD row, WORD column, WORD colour, const SUBDIRINFO* node);
// Parks the console cursor at the first cell of tree row `row` of the current pane.
int MarkTreeCursorRow(WORD row);
// The Alt+K dialog: 13 with the chosen size column in force, 27 with the one at entry back.
int ChooseTreeSizeColumn(DWORD first, WORD row, WORD column);
// The running logged-file count and bytes of a disk while it is logged (every 75 ms at most
// unless forced).
void DrawByteTotals(DISKINFO* pdi, int fForce);
// The tree's scroll thumb for a picture line: type 1 in the tree's scroll column, type 2 in the
// pane's own column.
void DrawTreeThumb(int type, LONG line);
// The colour of a tree line's name: the first directory attribute colour that applies, else
// DIRECTORY (file-colour mode 0 only; never for the root).
BYTE TreeLineColour(const SUBDIRINFO* node);

// Heap bytes of a pane's picture (benchmarks and tests).
size_t TreePictureBytes(WORD pane);

extern int gfLogoShown;  // the start-up logo covers the tree window
// The Alt+K dialog's last choices (branch or directory, tagged or all files), kept while no size
// column is shown.
extern BOOL gfSizeBranch;
extern BOOL gfSizeTagged;
