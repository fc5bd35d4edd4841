// The directory commands of the tree window (and two that a file window runs on its entry):
// rename, make, delete, hide or unhide, drop a node, release from memory, invert.
#pragma once

#include "core/model.h"
#include "platform/wintypes.h"
#include "ui/keycodes.h"

// The result of INVERT File specification: the pane's filter is applied again.
constexpr KEYCODE KEY_REFILTER = 0x101F;

// The former name of the directory renamed last (F5 of the rename prompt).
extern WCHAR gszPrevDirName[PATH_BUFFER_CHARS];

// Renames the directory (a node of the tree, or with listIndex >= 0 the directory entry of a
// file window, whose index feeds the mask's sequence numbers): 1 renamed, 0 not.
int RenameDirCommand(SUBDIRINFO* node, LONG listIndex);
// Makes a directory (a path, relative to the current directory, to the disk root with '\', to
// parent with "..\"): 1 made, 0 not. With Jump on, newPath (1,025 characters) gets its path.
int MakeDirCommand(SUBDIRINFO* parent, WCHAR* newPath);
// Deletes the current directory (or the link it is), to the Recycle Bin when chosen: 1 deleted.
// start: where the relinking searches first; fAfterPrune: the prune emptied it; fSilent: no
// questions.
int DeleteDirCommand(SUBDIRINFO* node, SUBDIRINFO* start, int fAfterPrune, int fSilent);
// Flips the hidden attribute of the directory (node) or of the file-list entry (listIndex): 1
// once the question was answered Yes (also after a reported failure), 0 declined.
int HideUnhideCommand(SUBDIRINFO* node, LONG listIndex);
// Drops the current directory's node with its branch from the tree (not from disk); fMark marks
// the parent as not fully logged. 1.
int RemoveCurrentDirNode(SUBDIRINFO* node, SUBDIRINFO* start, int fMark);
// The RELEASE prompt: 0 nothing done, else the letter of the choice.
int ReleaseDriveCommand(DISKINFO* pdi, LONG listIndex);
// The INVERT prompt: 0, 1, 'i' or KEY_REFILTER.
int InvertTagsCommand(int fAll, SUBDIRINFO* node, int fTreeWindow);
