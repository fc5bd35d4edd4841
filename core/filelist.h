// The file list behind a file window: borrowed pointers into the model's arrays (or nodes in
// directory-entries mode) with per-pane tag figures. The list's data lives beside the model
// because the model's upkeep re-points its slots whenever an array moves; the builders, the sort
// and the tagging primitives are in views/filelist.h and views/tagging.h.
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
