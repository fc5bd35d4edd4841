// The file list behind a file window: borrowed pointers into the model's arrays (or nodes in
// directory-entries mode) with per-pane tag figures.
#pragma once

#include "core/model.h"

struct FILELIST {
  LONG anTagEntries[2];
  LONG anTagListFiles[2];
  QWORD aqwTagListBytes[2];
  QWORD aqwMatchListBytes[2];
  ENTRYHEAD* apEntries[1];  // gFMax + 1 slots in the block
};

extern FILELIST* gpFileList;  // null when the view is empty
extern LONG gFMax;            // entries of the current file list; 0 when there is none
extern LONG gnViewFiles;
extern LONG gnViewMatching;
extern LONG gnViewTagged;

// Builds the list of the directory view for psiCurrent.
void BuildDirFileList(BOOL fTaggedOnly);
// Builds the list of the branch, showall or global view of the current pane (the two debug
// values only go into the builder's fatal report).
void BuildGlobalFileList(BOOL fTaggedOnly, int dbgA, int dbgB);

// Tagging one entry of the current pane: with a node the entry at an index of its array (-1: the
// node itself in directory-entries mode), without one the list slot at the index; every tagged
// count and byte total goes with it.
void TagEntry(SUBDIRINFO* node, LONG index);
void UntagEntry(SUBDIRINFO* node, LONG index);
