// What the line editor's aids (ui/edit.h, EDITAIDS) read of the model: the cursor entries of the
// file lists, the panes' texts, the viewed file, the browse start in an archive window, the tree
// browse dialog, the directory ring's picker and completion from the tree. InstallCommandHooks
// (commands/commandhooks.h) puts them into gEditAids.
#pragma once

#include <string>

#include "platform/wintypes.h"
#include "ui/edit.h"

// The entry under the cursor of the current file list (which 0), or the other pane's cursor entry
// while the screen is split (which 1); false when there is none.
bool EditAidEntry(int which, EDITENTRY* out);
std::u16string EditAidPaneText(int pane, EditPaneText what);
// The file the viewer shows (empty: none).
std::u16string EditAidViewedPath();
// The open archive's volume name in an archive window (empty: not in one).
std::u16string EditAidArchiveStart();
// The tree browse dialog (F2) from a start path: the chosen directory, empty when none; from the
// application menu screen the tree is painted again before its next key.
std::u16string EditAidBrowseTree(const WCHAR* start);
// The directory ring's picker (F11): the chosen path, empty when none.
std::u16string EditAidPickRingPath();
// The next logged directory (the previous one with `backwards`) whose path starts with the first
// `length` characters of `query`; empty when none.
std::u16string EditAidCompleteDirectory(const WCHAR* query, int length, bool backwards);
