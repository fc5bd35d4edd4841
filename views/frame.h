// The screen frame: frame lines and joints, the divider below the tree, panel and window titles,
// the pane marker, the path line of row 0 with its copy in the console title, the start-up logo,
// the split-screen statistics choice (Shift+F8) and the sort indicator.
#pragma once

#include "core/model.h"

void DrawScreenFrame(int fFull);
// Whether the full-screen viewer covers the windows (autoview shares the screen with them): what
// the model updates meanwhile (a file the viewer wrote) changes lists and figures but draws
// nothing, and the windows draw themselves again when the viewer closes.
bool WindowsBehindViewer();
// Whether a pane shows its tree: no file window open (one left open for the other pane counts),
// or the small window under the tree.
bool PaneShowsTree(WORD pane);
// The divider between the tree and the window below it; joined draws T-joints, else a gap.
void DrawTreeDivider(int fJoined);
// Panel titles, the single-screen divider, split-screen repairs, window title and sort indicator.
int DrawStatsTitles();
// The start-up logo, boxed or filling the tree window; sets gfLogoShown.
void DrawLogo(int fBoxed);
// Row 0's path (fitted, or its last component in the object form) and the console title.
int DrawPathLine(const WCHAR* path);
void SetTitleFromPath(int fShortForm, const WCHAR* path);
// The current file entry (or with null the current directory) in the console title or on row 0.
void ShowEntryInTitle(const ENTRYHEAD* entry);
// Shift+F8: 0, or KEY_REDRAW when the screen must be drawn again.
int ChooseSplitStatistics();
// The split-screen title of one side's window on row 1.
void DrawWindowTitle(WORD side);
// The one-cell pane marker on row 0.
int DrawSplitMarker(WORD side);
// The sort indicator of a pane's order in the frame line above its file list.
int DrawSortIndicator(WORD pane);
