// The treespec prompt: moves the tree cursor to a directory named by a path (typed, from the
// history, or given by a caller), logging the drive and every level on the way that is not logged
// yet, one level deep, so that a directory deep below an unlogged branch is reached without
// logging the whole disk. It serves the tree window and the browse dialog (gfBrowseTree set).
#pragma once

#include <string>

#include "core/model.h"
#include "ui/keys.h"

extern BOOL gfTreespecEdit;                  // Edit mode (F5): the text is acted on with Enter
extern SUBDIRINFO* gpsiLastTreespecTarget;   // the directory reached last through a given path
extern BOOL gfTreespecActive;                // set while the prompt runs

// Kinds: 0 the typed prompt, 1 the previous target, 2 a junction's target, 3 to 5 a path given by
// the caller. Moves the tree cursor and writes back the bar row, the cursor column and the first
// line shown. Results: 13 reached and its files not read, WindowAction::Refresh reached and read,
// 27 left with Esc or the path led nowhere, 0x21B (Shift+Esc) stopped with the files not read, 0
// when the drive the path names could not be logged.
KEYCODE PromptTreespec(WORD* pyBar, WORD* pxCursor, int xTree, LONG* pOffset, BYTE kind, const WCHAR* path);
// The special-folders menu (F6): the chosen folder as typed into the prompt (environment
// references unexpanded), or null.
const WCHAR* SpecialFolderMenu();

// ---- The steps of the prompt (treewalk.cpp), used by the browse dialog and the tests ----

// Walks a whole path on the current drive (logging the drive first when the path names another):
// the deepest directory reached, or null when the drive could not be had. *pMissing is set when a
// component was not found (the walk stops at its parent). Each component is found exactly first,
// then without regard to case.
SUBDIRINFO* TreespecWalk(const std::u16string& path, int kind, bool* pMissing);
// The first line of the current pane's tree picture whose path begins with text (without case;
// with a closing backslash the path must equal text without it), or -1.
LONG TreespecPrefixLine(const std::u16string& text);
// Makes node current and shows it: the bar at least 3 lines from the window's edges where the
// tree allows, painted (the tree's text starting at column `left`), and the volume's position of
// the pane stored.
void TreespecShowNode(SUBDIRINFO* node, WORD* pyBar, LONG* pOffset, int left);
// Tab (forward) or Shift+Tab from the node: the next or previous directory at the same level, not
// passing a line of a higher level; null when there is none.
SUBDIRINFO* TreespecStepSibling(SUBDIRINFO* node, bool backwards);
// The rows the tree shows: in the browse dialog its box, else the tree window.
int TreespecTreeRows();
