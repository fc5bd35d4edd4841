// The tree cursor: moving the highlight bar of the tree window (or of the tree in the browse
// dialog) by one key, and the position counter in the top frame line.
//
// A position is a line of the current pane's tree line buffer (core/treelines.h): the line shown
// on the first tree row (*pOffset) plus the bar row counted from the first tree row (*pRow). The
// root stands on line gwTreeTopRow, the last directory on gwTreeTopRow + nDirs. The mover takes
// the bar away, changes the two numbers, repaints the rows when the first shown line changed, and
// leaves the new bar and the panels to its caller, which it tells by its result.
#pragma once

#include <span>

#include "core/model.h"
#include "ui/keys.h"

// Moves the bar by `key`: WindowAction::Refresh when the bar or the window moved, 0 when nothing
// happened, another key for the caller to handle as if typed; keys it does not know come back
// unchanged. `ch` is the character of the letter jump; `browse` selects the browse dialog's limits
// and painter. *pIndent + *pLeft is the bar's start column.
KEYCODE MoveListCursor(KEYCODE key, WORD* pIndent, WORD* pRow, WORD* pLeft, LONG* pOffset, WCHAR ch, int browse);

// Where a running speed search began: the tree position Shift+Esc goes back to.
struct SearchStart {
  LONG offset = 0;
  WORD bar = 0;
  WORD indent = 0;
};

// A pane's previous speed search (lengths and the in-extension flag) that '"' recalls, shared by
// the tree window and the browse dialog; and where the tree window's running search began.
struct SEARCHMEMORY {
  BYTE nameLen = 0;
  BYTE extLen = 0;
  BYTE inExt = 0;
  SearchStart start;
};
extern SEARCHMEMORY gaSearchMemory[2];
// A pane's search memory taken over by the other pane (the split and unsplit of the screen).
void CopySearchMemory(WORD from, WORD to);

// A window's typed speed search: the search record the typed texts go into, the memories, the
// tree position it saves and restores, and what differs between the windows that take it.
struct SpeedSearch {
  WORD pane;  // the pane record (gaPane) the typed texts go into
  SEARCHMEMORY& memory;  // the previous search, for '"'
  SearchStart& start;    // where the running search began
  LONG* pOffset;
  WORD* pBar;
  WORD* pIndent;  // null where the window keeps no bar column
  bool colonAndShiftDelete;  // ':' and Shift+Delete are search keys without the Shift state
  bool shiftedPunctuation;   // "~^_` !#$%&'():@" typed with the Shift state are search keys
  bool repaintOnCancel;      // Shift+Esc repaints the tree window, and so always settles it
  std::span<const KEYCODE> keepRunning;  // keys that leave a running search running
};

// Takes a typed key with the reader's modifier detail. The result is the key to handle next:
// WindowAction::SearchStep or WindowAction::SearchAgain for a search step, WindowAction::LetterJump
// with *pLetter set while typed searching is off, WindowAction::Refresh after Shift+Esc put the
// position back, the key itself when it is no search key (a running search then ends unless the key
// keeps it), or 0 when the key was used up.
[[nodiscard]] KEYCODE SpeedSearchKey(const SpeedSearch& s, KEYCODE key, DWORD detail, WCHAR* pLetter);

// Draws the "n/total" counter for the 0-based position (ask 0), or also reads a line number
// there (ask 1): the 1-based line, or 0 when the edit was left with Esc.
LONG TreePositionCounter(int ask, LONG position, LONG total);

// The quick-search step's memory of its last match (one for the process). The tree operations
// forget it whenever they free nodes (core/tree.h gpsiQuickSearchMatch).
