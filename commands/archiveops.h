// The archive commands the file window offers (the archive subsystem builds them).
#pragma once

#include "core/model.h"
#include "ui/keys.h"

// Adds the cursor file (or, with gfTaggedOperation, the tagged files) to an archive: 0 nothing
// done, 1 cancelled, else non-zero.
int ArchiveFiles(LONG cursor, int* row, int* col);
// Opens list entry `index` as an archive window (kind 0) or shows the archiver's list output
// (kind 1 viewer, 2 alternate viewer); the key that ended it.
KEYCODE OpenArchive(int builtInViewer, int kind, LONG index, int returnKeys);
