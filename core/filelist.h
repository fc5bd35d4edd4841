// The file list behind a file window: borrowed pointers into the model's arrays (or nodes in
// directory-entries mode) with per-pane tag figures. The list's data lives beside the model
// because the model's upkeep re-points its slots whenever an array moves, and the view's owner
// sorts it in place (below); the builders and the tagging primitives are in views/filelist.h and
// views/tagging.h.
#pragma once

#include "core/model.h"

struct FILELIST {
  LONG anTagEntries[2];
  LONG anTagListFiles[2];
  QWORD aqwTagListBytes[2];
  QWORD aqwMatchListBytes[2];
  ENTRYHEAD* apEntries[1];  // gView.count + 1 slots in the block
};

// The current list is gView.list (core/model.h).

// Frees the current list and clears gView.list and gView.count (core/currentview.cpp).
void FreeFileList();
// Narrows the current list to the `n` entries of `kept`, taken from it, in the order given: the
// pane's tag and match figures and the view's figures become theirs, and a list left empty is freed.
void NarrowFileList(WORD pane, ENTRYHEAD* const* kept, LONG n);

// Sorts the current list by the current pane's file order, stable (core/listsort.cpp).
void SortFileList();
// Sorts the current list by the level of its directory entries (deepest last).
void SortFileListByDepth();

using EntryCompare = int (*)(const ENTRYHEAD* a, const ENTRYHEAD* b);
// Stable natural merge sort over runs (ascending, or strictly descending ones reversed), short
// runs extended by binary insertion; `work` holds n pointers.
void MergeSortList(ENTRYHEAD** entries, size_t n, ENTRYHEAD** work, EntryCompare compare);
