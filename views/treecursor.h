// The tree cursor: moving the highlight bar of the tree window (or of the tree in the browse
// dialog) by one key, and the position counter in the top frame line.
//
// A position is a line of the current pane's tree line buffer (core/treelines.h): the line shown
// on the first tree row (*pOffset) plus the bar row counted from the first tree row (*pRow). The
// root stands on line gwTreeTopRow, the last directory on gwTreeTopRow + nDirs. The mover takes
// the bar away, changes the two numbers, repaints the rows when the first shown line changed, and
// leaves the new bar and the panels to its caller, which it tells by its result.
#pragma once

#include "core/model.h"
#include "ui/keys.h"

// Keys that only the program puts into the tree loop's key stream.
constexpr KEYCODE KEY_SETTLE = 0x1017;         // bring bar, panels and counter in step
constexpr KEYCODE KEY_SEARCH_NEXT = 0x1019;    // speed search: from the next line
constexpr KEYCODE KEY_SEARCH_AGAIN = 0x101A;   // speed search: from the current line
constexpr KEYCODE KEY_LETTER_JUMP = 0x101C;    // next directory beginning with a letter
constexpr KEYCODE KEY_SWITCH_PANE = 0x101B;    // the other pane of split screen
constexpr KEYCODE KEY_QUIT_REQUEST = 0x1035;   // a command asks for 'q'

// Moves the bar by `key`: 0x1017 when the bar or the window moved, 0 when nothing happened,
// another key for the caller to handle as if typed; keys it does not know come back unchanged.
// `ch` is the character of the letter jump; `browse` selects the browse dialog's limits and
// painter. *pIndent + *pLeft is the bar's start column.
KEYCODE MoveListCursor(KEYCODE key, WORD* pIndent, WORD* pRow, WORD* pLeft, LONG* pOffset, WCHAR ch, int browse);

// A pane's previous speed search (lengths and the in-extension flag) that '"' recalls, shared by
// the tree window and the browse dialog; and where the tree window's running search began.
struct SEARCHMEMORY {
  BYTE nameLen = 0;
  BYTE extLen = 0;
  BYTE inExt = 0;
  LONG offset = 0;
  WORD bar = 0;
  WORD indent = 0;
};
extern SEARCHMEMORY gaSearchMemory[2];

// Draws the "n/total" counter for the 0-based position (ask 0), or also reads a line number
// there (ask 1): the 1-based line, or 0 when the edit was left with Esc.
LONG TreePositionCounter(int ask, LONG position, LONG total);

// The quick-search step's memory of its last match (one for the process). The tree operations
// forget it whenever they free nodes (core/tree.h gpsiQuickSearchMatch).
