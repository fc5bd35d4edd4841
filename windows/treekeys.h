// The tree window's key map: one table of key ranges and the command each runs.
#pragma once

#include <span>

#include "ui/keys.h"
#include "ui/keytable.h"
#include "windows/treeloop.h"

// The tree window's rows: each command leaves the loop's next key in TREELOOP::next.
std::span<const KeyRow<TREELOOP>> TreeKeyTable();

// Runs the row of a key: its next key; keys without a row do nothing (0).
[[nodiscard]] KEYCODE DispatchTreeKey(KEYCODE key);

// Set when the tree's F7 opens the directory window for Autoview: closing Autoview then leaves
// the window back to the tree.
extern BOOL gfAutoviewFromTree;

// Pane `to` takes the other pane's place in every volume's tree (offset, bar row, saved path), its
// file specification and its tags: splitting, and ending the split from the right pane.
void CopyPanePlacesAndTags(WORD to);

// What the tree does after a file window handed back key r: the pane back in the tree (redrawn
// and refreshed as the settings ask) and the loop's next key, which the key may turn into a
// treespec prompt, a history step or the disk's remembered view.
[[nodiscard]] KEYCODE AfterFileWindow(KEYCODE r);

// The tree and file windows drawn again whole at the screen's present size without a key pushed
// (gDisplay.redrawWindows): the frame and panels, in split screen the other pane as it was left
// (its tree with its bar parked and the window below it), then the current pane's tree or file
// window. A pane whose file window fills it while the other pane runs keeps its frame only until
// the windows' own redraw, since its list is built only when it is entered again. False when the
// screen is neither the tree nor a file window (nothing drawn).
bool RedrawWindowsInPlace();
