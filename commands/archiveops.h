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
// Extracts list entry `index` of the current archive window: to a destination under a name the
// user may change with a mask (both kinds 0), to the run's folder for the viewer (viewKind 1) or
// alternate viewer (2), or to a fresh folder for the open command (openKind 1, 2 alternate).
// 1 extracted (and shown or opened), 0 nothing done or failed.
int ExtractArchiveFile(LONG index, int viewKind, int openKind);
// Extracts the tagged entries of the current archive window into one folder; fWithPaths also
// makes their folders below it.
void ExtractTaggedArchiveFiles(int* row, int* col, int fWithPaths);
