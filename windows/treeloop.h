// The tree window's command loop: one key at a time from the pending keys or the console,
// dispatched through the tree key table, with the settle key that keeps bar, panels and counter in
// step with the current directory, the speed search, the legacy key remap, the file windows opened
// from the tree, disk and pane switching, and split screen.
//
// Invariant: between keys gView.pdi's Offset[gUi.pane] and yBar[gUi.pane] hold the loop's offset and
// bar, and gView.psi is never null while a disk is current (a line without a node makes the root
// current).
#pragma once

#include "core/model.h"
#include "ui/keys.h"
#include "ui/hooks.h"
#include "views/treecursor.h"

// The loop's position state, kept across keys.
struct TREELOOP {
  LONG offset = 0;   // buffer line on the first tree row
  WORD bar = 0;      // bar row counted from the first tree row
  WORD indent = 0;   // the current directory's level times the level indent
  WORD left = 1;     // the tree's left column in the pane
  WCHAR letter = 0;  // the character of a pending letter jump
  KEYCODE quitKey = 0;  // set once a quit was confirmed: 'q', Ctrl+Q or Alt+Q
  KEYCODE next = 0;     // the next key a command of the key table leaves for the loop
};
extern TREELOOP gTree;

// The file-window key-bar page (F4 steps it 0, 1, 2).
extern WORD gwKeyBarPage;

// Finds gView.psi's line in the current pane's tree buffer and sets offset and bar so that it is
// shown; when it is not there the first line of the window becomes current.
void LocateCurrentDirLine(LONG* pOffset, WORD* pBar);

// One pass of the loop for a key: for a typed key (read from the keys pushed, the macro queue or
// the console) the speed search and the "/GK" remap first; then dispatch, and the position stored
// back. A key carried from the last command goes to dispatch as it is. Returns the next key (0
// none); after a confirmed quit gTree.quitKey is set.
[[nodiscard]] KEYCODE TreeLoopPass(KEYCODE key, bool typed);

// The tree's speed search over a typed key: the key to dispatch next (0 when the search took it).
[[nodiscard]] KEYCODE TreeSpeedSearch(KEYCODE key);

// Reads the next key for the tree or a file window, the key bar drawn again first when it is owed
// or covered (RedrawCoveredKeyBar); the clock at the top right runs meanwhile where the screen
// shows it (not in split screen without statistics, nor beside Autoview).
[[nodiscard]] KEYCODE ReadWindowKey();

// Runs the loop from a first key until a quit is confirmed; returns the quit key.
[[nodiscard]] KEYCODE TreeWindowLoop(KEYCODE first);

// Set by the file window's Alt+L: the log prompt that follows releases the other volumes once one
// is logged. The prompt clears it.
extern int gfLogReleasesOthers;

// gKeyLog.fTrace ("/KBRZ", commands/macros.h): a lost current line then stays lost instead of falling
// back to the first line.

// The settle key WindowAction::Refresh: the directory under the bar becomes current, its path and
// the position go into the disk record, and bar, panels and position counter are drawn. Returns 0.
KEYCODE SettleTree();

// Rebuilds the tree buffer, finds the current directory's line and paints the window.
void RebuildAndLocate();
