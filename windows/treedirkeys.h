// The tree window's directory commands as the key table runs them: make, rename, delete,
// hide/unhide, drop a node, release, invert, and the filter keys. Each returns the loop's next key.
#pragma once

#include "platform/wintypes.h"
#include "ui/keycodes.h"
#include "ui/keys.h"

// 'm': queues the make key (after an Enter that reads the directory's files first).
[[nodiscard]] KEYCODE TreeMakeKey(KEYCODE key);
// WindowAction::MakeDir: the MAKE prompt; with Jump the treespec prompt goes to the new directory.
[[nodiscard]] KEYCODE TreeMakeDir(KEYCODE key);
// 'r': the RENAME prompt for the current directory.
[[nodiscard]] KEYCODE TreeRenameDir(KEYCODE key);
// 'd' and Delete: the directory read again (Shift+F3), then WindowAction::DeleteDir; at the root at
// once.
[[nodiscard]] KEYCODE TreeDeleteKey(KEYCODE key);
// WindowAction::DeleteDir, WindowAction::DeleteAfterPrune, WindowAction::DeleteSilently: the DELETE
// prompt and where the bar goes afterwards.
[[nodiscard]] KEYCODE TreeDeleteDir(KEYCODE key);
// Alt+H: HIDE/UNHIDE the current directory (not the root).
[[nodiscard]] KEYCODE TreeHideUnhide(KEYCODE key);
// Shift with the keypad '-': the current directory's node leaves the tree (at the root: as '-').
[[nodiscard]] KEYCODE TreeDropNode(KEYCODE key);
// Alt+R: the RELEASE prompt.
[[nodiscard]] KEYCODE TreeRelease(KEYCODE key);
// 'i' and Ctrl+I: the INVERT prompt for the current directory or for the whole disk.
[[nodiscard]] KEYCODE TreeInvert(KEYCODE key);
// 'f': the filter prompt (F9 may ask for Find and Log).
[[nodiscard]] KEYCODE TreeFilterPrompt(KEYCODE key);
// Ctrl+F: the other recent filter of the history, applied without a prompt.
[[nodiscard]] KEYCODE TreeRecentFilter(KEYCODE key);

// The filter Ctrl+F applies: the entry of the pane's filter history (file or directory-entry
// specifications) that is not the filter now in force, without its mark, or "*.*" when the one
// entry is in force; null when the history is empty.
const WCHAR* RecentFilterText();

// Where a command that handed the treespec prompt a path goes next: Esc and a failed drive draw
// the tree again (the settle key), other results are the next key.
[[nodiscard]] KEYCODE AfterTreespec(KEYCODE result);
// The release branch key '-' (also Shift with the keypad '-' at the root).
[[nodiscard]] KEYCODE TreeReleaseBranch(KEYCODE key);
