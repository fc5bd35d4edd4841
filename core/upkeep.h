// Keeping the model current after the program's own changes: entering a copied or moved file
// into its logged destination directory (re-pointing list slots and cursors when its array
// grows), adding a newly written file, marking directories changed on disk and refreshing the
// marked ones, recounting a volume's figures from the flag bytes, and the small list services.
#pragma once

#include "core/model.h"

// A directory of the current volume was written or marked changed: the file window re-reads it.
extern BOOL gfDirWritten;
void SetDirWritten(BOOL written);
// Some directory's files wait to be sorted again.
extern BOOL gfResortPending;
// The open archive must be read again: a change on its drive was seen while its window ran.
extern BOOL gfArchiveChanged;
// The state of one copy or move run (begin call of RefreshTargetDir): the destination volume, the
// destination node found last, and whether that node's array is known to hold no deleted entries.
extern DISKINFO* gpdiTarget;
extern SUBDIRINFO* gpsiTargetCache;
extern BOOL gfTargetNoDeleted;

// Enters a copied or moved file into its logged destination directory. Begin call: targetPath
// null. Per file: -1 nothing entered, 0 entered out of view, 1 handled in view (the source was
// marked deleted and its list slot shows the destination entry, or a move in the source's own
// directory found no entry of the new name), 2 entered or updated in view.
int RefreshTargetDir(const WCHAR* dirPath, int fMove, FILEINFO** ppSource, const WCHAR* targetPath, DWORD attributes,
                     const PACKEDSTAMP* pStamp, int fKeepTags);
// Enters a file the program has just written into its logged directory: 0, or 2 when the file
// cannot be listed.
int AddNewFileToTree(const WCHAR* path);
// A logged directory changed on disk: marked for a later refresh, or with fNow re-read at once.
void NoteDirChanged(const WCHAR* drivePath, const WCHAR* dirPath, int fNow);
// The same for the directory that holds a path (unless it is the current pane's path).
void NoteParentDirChanged(const WCHAR* path);
// Refreshes the marked nodes of a branch (with fAll every read node): 1 done, 0 stopped.
int RefreshMarkedBranch(SUBDIRINFO* node, int fKeepTags, int fFromWindow, int fAll);
// Refreshes the marked nodes of every changed volume.
void RefreshMarkedDirs(int fOtherSort);
// Rebuilds a volume's matching and tagged figures from the flag bytes and the panes' filters.
void RecountVolume(DISKINFO* pdi);
void RecountAllVolumes();
// Takes a node whose directory is gone from disk out of the tree with its whole branch: the
// threads, the parent's first-child link, the panes' cursors, the file list and the caches stop
// pointing into the branch first; then the counts go down and each record is freed once.
void RemoveGoneBranch(SUBDIRINFO* node);
// Removes every file-list slot whose entry satisfies `gone`, lowering the view and tag figures
// by what each removed slot counted.
void RemoveListEntriesIf(bool (*gone)(const ENTRYHEAD* entry, const void* context), const void* context);
// The entry in list slot `i` leaves the list as RemoveListEntriesIf takes one out, without a
// search (the slots after it move up by one).
void RemoveListSlot(LONG i);
// A walk over the file list that takes entries out as it goes (a tagged delete): the slots it
// empties gather in a gap at the walk's place and the list is closed up only when it is needed
// whole (before it is drawn or handed to other code, and at the end), so that taking many entries
// out of a long list does not move its tail once for each. While the gap is open only the walk
// reads the list, through Entry; gView.count and the list's figures are right all the time.
class ListWalkGap {
 public:
  ListWalkGap() = default;
  ListWalkGap(const ListWalkGap&) = delete;
  ListWalkGap& operator=(const ListWalkGap&) = delete;
  ~ListWalkGap() { Close(); }
  // The entry at list index `index` (below gView.count) as the walk sees it.
  ENTRYHEAD* Entry(LONG index);
  // The entry at `index` leaves the list, its figures at once.
  void Take(LONG index);
  // The list whole again.
  void Close();

 private:
  LONG at_ = 0, size_ = 0;  // the gap: slots at_ .. at_ + size_ - 1
};
// Entries among the node's first nFiles that are tagged in a pane.
[[nodiscard]] LONG CountTaggedEntries(const SUBDIRINFO* node, WORD pane);

// The list slot (no node) or the array index (node) of the entry with an ordinal; 0 when none.
LONG FindEntryIndex(LONG ordinal, SUBDIRINFO* node, int fMatchingOnly);
// Removes slot i from the file list and lowers the view figures; the tagged one only when the
// entry in the slot is tagged in the current pane (so the caller removes it before clearing its tags).
void RemoveListEntry(LONG i);
// The current pane's remembered view keys and cursors take the other pane's, on every volume.
void CopyPanePositions();
