// The directory commands of the tree window (and two that a file window runs on its entry):
// rename, make, delete, hide or unhide, drop a node, release from memory, invert.
#pragma once

#include "core/model.h"
#include "platform/wintypes.h"
#include "ui/cmdresult.h"
#include "ui/keycodes.h"

// The former name of the directory renamed last (F5 of the rename prompt).
extern WCHAR gszPrevDirName[PATH_BUFFER_CHARS];

// Renames the directory (a node of the tree, or with listIndex >= 0 the directory entry of a
// file window, whose index feeds the mask's sequence numbers): done when renamed; cancelled by
// Esc or a question answered Esc; skipped for the root, when the typed name is the one it has, or
// when a question was answered No; failed with the rename's error (reported and answered).
[[nodiscard]] CmdResult RenameDirCommand(SUBDIRINFO* node, LONG listIndex);
// Makes a directory (a path, relative to the current directory, to the disk root with '\', to
// parent with "..\"): done when made; cancelled by Esc, an empty name, or Cancel at the maker's
// error; skipped without a current directory or when its contents are not logged; failed with the
// error reported for the typed path or the maker's. With Jump on, newPath (1,025 characters) gets
// its path.
[[nodiscard]] CmdResult MakeDirCommand(SUBDIRINFO* parent, WCHAR* newPath);
// Deletes the current directory (or the link it is), to the Recycle Bin when chosen: done when
// deleted; cancelled by Esc at a question; skipped for the root, a directory not empty or not
// logged, or a question answered No; failed with the delete's error (reported and answered).
// start: where the relinking searches first; fAfterPrune: the prune emptied it; fSilent: no
// questions.
[[nodiscard]] CmdResult DeleteDirCommand(SUBDIRINFO* node, SUBDIRINFO* start, int fAfterPrune, int fSilent);
// Flips the hidden attribute of the directory (node) or of the file-list entry (listIndex): done
// when flipped; cancelled by Esc at the question; skipped without an entry or when answered No;
// failed with the error reported and answered after Yes.
[[nodiscard]] CmdResult HideUnhideCommand(SUBDIRINFO* node, LONG listIndex);
// Drops the current directory's node with its branch from the tree (not from disk); fMark marks
// the parent as not fully logged. 1.
int RemoveCurrentDirNode(SUBDIRINFO* node, SUBDIRINFO* start, int fMark);
// How the RELEASE prompt ended, and the letter of the choice that was carried out ('A', 'B',
// 'C', 'D', 'F', 'N', 'O', 'T'; 0 when none was).
struct [[nodiscard]] ReleaseOutcome {
  CmdResult result;
  int choice = 0;
  constexpr bool operator==(const ReleaseOutcome&) const = default;
};
// The RELEASE prompt: done with the choice's letter (also 'D' when the drive list was left with
// Esc); cancelled by Esc; skipped when F4 found no disk whose letter is gone.
ReleaseOutcome ReleaseDriveCommand(DISKINFO* pdi, LONG listIndex);
// The INVERT prompt: 0, 1, 'i' or WindowAction::Refilter.
[[nodiscard]] int InvertTagsCommand(int fAll, SUBDIRINFO* node, int fTreeWindow);
