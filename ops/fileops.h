// The file and directory operations the file window runs on its cursor entry or on its tagged
// entries. Each takes the list index of the cursor entry (or the cursor's row and column, which
// it may move) and reports what it did; the model is updated by the operation itself, except
// after DeleteEntry, whose caller removes the entry.
#pragma once

#include "core/model.h"
#include "ui/cmdresult.h"
#include "ui/keys.h"

struct MADEFOLDER;

// The cursor entry. CopyFileCommand and CopyDirectory return the window's next key (0 none).
KEYCODE CopyFileCommand(LONG cursor);
KEYCODE CopyDirectory(LONG cursor);
// Done when the file was moved (and left the list); cancelled by Esc at a prompt or the error
// prompt; skipped without a cursor file or when it was passed over; failed with the worker's
// error (already reported).
CmdResult MoveFileCommand(LONG cursor);
KEYCODE MoveDirectory(LONG cursor);
// Deletes the cursor entry (a listed directory with its contents) after asking: done when deleted;
// skipped when answered No or when the entry stayed after errors answered where they came (a
// wash's, a part of the directory's, the archiver's); failed with the error answered other than
// Retry; cancelled by Esc, a refusal, no entry, or an archive that cannot delete. With `all` null
// it is the single-entry command, which refuses a read-only, system or hidden entry the level does
// not cover until O is pressed; with `all` it is one question of a confirm-each run, offering All
// (which sets *all to 1). After done a file's model entry is the caller's to remove; a directory
// has already left the model.
CmdResult DeleteEntry(LONG cursor, BYTE force, int* all);
// Done when the entry took the typed name or already had it; cancelled by Esc, an empty name or a
// question or error answered Cancel; skipped without a cursor entry, when answered No, passed over
// at the question about its attributes or when the name cannot be made; failed with the error of
// the rename (already reported).
CmdResult RenameCommand(LONG cursor);
// The cursor entry's times: done once they were set (a time's error is reported and answered
// there); cancelled at the prompt; skipped without a cursor entry; failed when the entry's path or
// times cannot be read.
CmdResult StampFile(LONG cursor);
// With a directory node its attributes, else those of the cursor entry: done once the changes
// were applied (an item's error is reported and answered there); cancelled when no change was
// typed; skipped without a cursor entry; failed when the item's path or record cannot be read.
CmdResult AttributesCommand(SUBDIRINFO* node, LONG cursor);
// A link to the cursor file (cursor) or to a directory (path): done when it was made; cancelled by
// Esc at a prompt or at the replace question; skipped without a cursor file or when an existing
// shortcut was passed over; failed with the error of a source path that cannot be formed, a name
// the mask cannot make or the link itself (each reported).
CmdResult MakeLinkCommand(LONG cursor, const WCHAR* path);

// Takes list entry `index`, gone from disk (deleted, or moved elsewhere), out of the model and the
// list with every figure.
void RemoveDeletedEntry(LONG index);

// The tagged entries. The copy or move: done once the walk started (a run stopped on the way
// too); cancelled at the mask or the first destination; skipped when the tagged directories hold
// the branch view's own directory.
CmdResult CopyMoveTaggedFiles(int fMove, int fKeepPaths, int* row, int* col, LONG cursor);
CmdResult CopyMoveTaggedDirs(int fMove, int fKeepPaths, int* row, int* col, LONG cursor);
// The tagged files' delete: done once the walk started (a run stopped on the way too) or the
// archiver deleted them in one command; cancelled at the question, by an archive that cannot
// delete or whose owner refused, or at the archiver's password; skipped without a list.
CmdResult DeleteTaggedFiles(int* row, int* col);
// The tagged directories' delete: done when a directory went; cancelled at the question, at the
// typed confirmation or when the walk was stopped before one went; skipped without a list or a
// tagged directory, when refused in the branch view, or when every directory was passed over or
// stayed after its errors.
CmdResult DeleteTaggedDirs(int* row, int* col);
// The tagged entries' attributes, names and times: done once the walk started (a run stopped on
// the way too); cancelled at the prompt (Esc, or no change or mask typed). The stamp is also
// skipped without a cursor entry and failed when the cursor entry's path or times, which the
// prompt offers, cannot be read.
CmdResult AttributesTagged(int* row, int* col);
CmdResult RenameTagged(int* row, int* col);
CmdResult StampTagged(LONG cursor, int* row, int* col);
// The links for the tagged entries: done once the walk started (a run stopped on the way too);
// cancelled at the mask, the destination or the replace policy.
CmdResult MakeLinksForTagged(int* row, int* col);
// One logging command on every tagged subdirectory of the directory-entries list: key 0 asks for
// it ('D' comes back at once, for the caller's log prompt; 0 for Esc), Ctrl+keypad '+' and
// Ctrl+'=' log each one and read its files, Ctrl+keypad '-' and Ctrl+'-' release each one's
// branch. The next key: WindowAction::Refresh after a release, else WindowAction::Reread.
KEYCODE TaggedDirsCommand(KEYCODE key, int* row, int* col);
// Compares the window's files with another directory and tags by the compare options: done when
// it tagged anything (a run stopped on the way too); cancelled by Esc at the path or the options,
// or a run stopped before it tagged; skipped when refused (the directory itself, not logged,
// empty) or when nothing matched; failed when the other path is not found or its files could not
// be read for lack of access.
CmdResult CompareDirList(SUBDIRINFO* node);
// Narrows a branch, showall or global list to the files that have duplicates by name, size or
// content (or to those whose names are unique), sorted so that duplicates lie together; nothing is
// tagged and nothing on disk changes. The next key: 0 after Esc at a prompt, WindowAction::Refresh
// after "All files", Home when entries remain, Esc when none does.
KEYCODE FindDuplicates();
// 0 when list entries a and b are duplicates by name for the scope (0 and 1 anywhere, 2 on two
// disks, 3 on two disks at the same path), else their names' order without case, or -1 for one
// name on one disk; at matching paths the order of their directory paths after the drive.
int CompareDuplicatePair(LONG a, LONG b, int scope);

// The tree window's commands on the current directory and its branch.
// Stamps the current directory with a new date and time: done; cancelled at the prompt; skipped
// without a current directory or for a root; failed when the directory's times cannot be read or
// its path is too long.
CmdResult StampDirectory();
// Compares the files of each logged directory of the branch with those of another branch and
// tags by the compare options: done when it tagged anything; cancelled, skipped or failed as the
// directory-list compare (skipped also in directory-entries mode).
CmdResult CompareBranch(SUBDIRINFO* node);
// Copies the current branch to a destination and can keep the two in step: done; cancelled at a
// prompt or stopped on the way; skipped when refused or nothing was left to do. The cursor
// variables are the tree's bar column and row, its left column and the first shown line. With a
// destination (graft mode) nothing is asked, and `pMade` gets the first folder the run made (none
// when it made none), the only one a clean-up may remove.
CmdResult MirrorBranch(WORD* pBarColumn, WORD* pBarRow, WORD* pLeft, LONG* pFirst, const WCHAR* destination,
                       MADEFOLDER* pMade = nullptr);
// How a prune ended, and the tree window's next key.
struct PruneOutcome {
  CmdResult result = CmdSkipped();
  KEYCODE key = 0;
};
// Deletes the current branch (or its empty directories) from disk and from the tree; graft removes
// its source branch the same way without a prompt. Done once the walk started (a walk stopped on
// the way too) or the branch went to the Trash whole; cancelled at the prompt; skipped without a
// current directory or when the Trash left the branch where it was; failed with the error that kept
// the branch from the Trash (answered there). The next key: 0 (ERROR_CANCELLED in the file window)
// when cancelled, WindowAction::Refresh the branch went to the Trash whole,
// WindowAction::RelogBranch a directory stayed, KEY_F3 re-log the branch,
// WindowAction::DeleteAfterPrune (graft: WindowAction::DeleteSilently) everything below the current
// directory is gone and the tree deletes the directory itself; else 0. `first`, `barRow` and
// `left`: the tree's first shown line, bar row and name column.
PruneOutcome PruneBranch(int fGraft, LONG first, WORD barRow, WORD left);
// Walks the branch from `node` (with its later siblings, never above the current directory's
// level) and returns check bits: 1 a directory not fully logged, 2 a released or hidden one, 4 a
// read-only item and 8 a system or hidden item the force `level` does not cover. `presence` (may be
// null) gathers 4 and 8 for every such item whatever the level.
int ScanBranchFlags(int fHiddenCheck, SUBDIRINFO* node, BYTE level, int fSkipCurrent, int fOnlyEmpty, int fAccepted,
                    int* presence, int fRefresh);

