// The quick search of the windows: the frame line that shows what was typed, and the prompt form
// of the tree's search.
#pragma once

#include "platform/wintypes.h"

// Draws a window's frame line (kind 0 file window, 1 tree) with the search text (or none), the
// typing position when `fCursor`, in state 0 (searching), 1 (the only match) or 2 (no match).
void DrawWindowFrameLine(int kind, const WCHAR* text, int fCursor, int state);
// The prompt form of the tree's quick search: moves the cursor to the directory found.
void QuickSearchTree(WORD* pIndent, WORD* pRow, WORD* pLeft, LONG* pOffset);
