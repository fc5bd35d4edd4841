// Quick search: the cursor of a file window moves to the next entry whose name fits a typed
// pattern, through the "Search for:" prompt or (active-mode spell searching) straight from the
// keys typed in the window; the bottom frame line shows the search state.
//
// A pattern is split at its last dot: the name part is matched against the part of the name
// before its last dot (a dot in first place does not count), the extension part against the part
// after it; a name without such a dot fits only an empty or "*" extension part.
#pragma once

#include "core/model.h"
#include "ui/keys.h"

// Draws a window's frame line (kind 0 file window, 1 tree) with the search text (or none), the
// typing position when `fCursor`, in state 0 (searching), 1 (every match seen) or 2 (no match).
void DrawWindowFrameLine(int kind, const WCHAR* text, int fCursor, int state);
// The prompt form of the tree's quick search: moves the cursor to the directory found.
void QuickSearchTree(WORD* pIndent, WORD* pRow, WORD* pLeft, LONG* pOffset);
// The file window's search. key 0: the prompt; otherwise one active-mode step for the pane's typed
// patterns (WindowAction::SearchAgain: the next match). The cursor (row, column offset, index)
// follows the match; the result is 0 or a key the prompt ended on that the loop runs next.
KEYCODE QuickSearchFiles(int* pRow, int* pCol, LONG* pCursor, LONG start, KEYCODE key);

// Whether a display name fits a name and extension pattern.
bool QuickSearchMatches(const WCHAR* namePattern, const WCHAR* extPattern, const WCHAR* name);
// The entry where a typed search begins (Shift+Esc returns there).
void QuickSearchBegin(LONG start);
// Ends the typed search in progress: its lengths are kept for the recall key and cleared.
void QuickSearchEndTyping();
// The recall key ('"'): empty patterns take back their last lengths; false when nothing is left
// to search for.
[[nodiscard]] bool QuickSearchRecall();
// Shift+Esc: the typed search is forgotten; the cursor goes back where it began. Shift+Backspace:
// one typed character less (false when nothing was typed).
void QuickSearchClear(int* pRow, int* pCol, LONG* pCursor);
[[nodiscard]] bool QuickSearchBackspace();
