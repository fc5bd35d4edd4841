// The tree line buffer of each pane and the settings that shape the tree's lines.
//
// Each line holds gwTreeWidth characters of text followed by the SUBDIRINFO pointer of that line
// in the next four characters; lines are gwTreeStride (width + 4) characters apart, and a null
// pointer marks a line without a node.
#pragma once

#include "core/model.h"
#include "ui/progress.h"  // gdwKiloDivisor

extern WCHAR* gaTreeLines[2];
extern WORD gwTreeWidth;
extern WORD gwTreeStride;
extern WORD gwTreeTopRow;     // 0 with the scrolling highlight bar, 3 with the fixed one
extern WORD gwLevelIndent;    // columns per level: 3, or 2 with the condensed tree
extern BYTE gbTreeSizeColumn;   // size column 0-8
extern WORD gwFileColours;    // file-colour mode 0, 1 or 2

// The node of a line of the current pane's buffer, or null for a line without one (lines past the
// last node line of the volume are never read).
SUBDIRINFO* TreeLineNode(LONG line);

// The figure the tree's size column shows for a node in a size mode (0 counts as 1): its own or its
// branch's bytes or file count, all or tagged in the pane; branch sums count only directories
// whose files were read.
QWORD TreeSizeFigure(const SUBDIRINFO* node, BYTE mode, WORD pane);

// Draws the tree's scroll-bar thumb for a line: type 1 in the tree's scroll column, type 2 in the
// pane's own tree column.
void DrawTreeThumb(int type, LONG line);

// Rebuilds the tree line buffer of the current pane for pdiCurrent.
void showtree();
// Paints the tree window's rows from buffer line `first`; the number of tree rows.
int PaintTreeLines(DWORD first);
// Lays a colour over one tree line (the BAR colour shows the cursor bar, DIRECTORY takes it away);
// `row` is the bar row counted from the first tree row.
int HighlightTreeLine(WORD row, WORD column, BYTE colour, SUBDIRINFO* node);
// Parks the console cursor on the first cell of a screen row of the current pane's tree.
int MarkTreeCursorRow(WORD row);
// Paints the current pane's buffer into the tree browse dialog from line `first`.
void PaintBrowseTreeLines(DWORD first);
// Draws the running logged-file count and bytes of a disk while it is logged.
void DrawByteTotals(DISKINFO* pdi, int fForce);

// Set when the tree window must be painted again before its next key (the line editor's browse
// from the application menu screen); cleared by the tree painter.
extern int gfTreeRepaint;
