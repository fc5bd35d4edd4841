// Building the file list of a pane's view (directory, branch, showall, global; in
// directory-entries mode the subdirectories or the directories of the view) and sorting it.
//
// Every builder sets gView.list anew (null for an empty view), gView.count to the entries stored and the
// view figures gView.files, gView.matching and gView.tagged. A builder that finds more entries
// than the model's counts promised grows the list, stores them all and recounts the volumes it
// walked, so the figures agree with the flags again.
#pragma once

#include <cstddef>

#include "core/filelist.h"

void BuildDirFileList(BOOL fTaggedOnly);
// The branch (view 3), showall (4) and global (5) views; the two debug values are kept for the
// callers' sake and play no part.
void BuildGlobalFileList(BOOL fTaggedOnly, int dbgA, int dbgB);
void BuildGlobalDirList(BOOL fTaggedOnly);
void BuildSubdirList(BOOL fTaggedOnly);
// Frees the list and clears gView.count.
void FreeFileList();

// Sorts the list by the current pane's file order, stable.
void SortFileList();
// Sorts the list by the level of its directory entries (deepest last).
void SortFileListByDepth();

using EntryCompare = int (*)(const ENTRYHEAD* a, const ENTRYHEAD* b);
// Stable natural merge sort over runs (ascending, or strictly descending ones reversed), short
// runs extended by binary insertion; `work` holds n pointers.
void MergeSortList(ENTRYHEAD** entries, size_t n, ENTRYHEAD** work, EntryCompare compare);
