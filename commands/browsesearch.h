// The browse dialog's speed search: letters typed in the dialog build a name pattern (and, after
// ':', an extension pattern) in the dialog's own pane record, and the tree cursor goes to the next
// directory that fits. The lengths of a search that was left are remembered per pane, shared with
// the tree window, for '"' to take back.
#pragma once

#include "core/model.h"
#include "ui/keys.h"
#include "views/treecursor.h"

struct BrowseSearch {
  // The tree position when the running search began (Shift+Esc goes back there).
  SearchStart start;

  // Takes a key read in the dialog, with the modifier detail the reader gave: the key the dialog
  // handles next (a tree-cursor pseudo key with *pch the letter of a letter jump,
  // WindowAction::Refresh after Shift+Esc moved *pOffset and *pBar back, or the key itself), or 0
  // when the key was used up.
  [[nodiscard]] KEYCODE take(KEYCODE key, DWORD detail, LONG* pOffset, WORD* pBar, WCHAR* pch);
};

// The dialog's own pane record: 3 while pane 0 is current, 2 while pane 1 is.
const PANEINFO& BrowseSearchPane();
