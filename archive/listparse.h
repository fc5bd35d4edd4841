// The entries of an archive from what its archiver's list command printed: the lines between the
// definition's start and end markers, cut into columns by the start marker used as a ruler, with
// the known quirks of some archivers.
#pragma once

#include "archive/arcitem.h"
#include "archive/archiver.h"

// Some entry of the open archive is encrypted (the listing said so, or a reader saw it); cleared
// by BeginArchiveRead (archive/openarchive.h).
extern int gfArchiveEncrypted;
void MarkArchiveEncrypted();

// Reads the list output at `path` by `def`'s layout into a list of entries linked through next,
// ended by an empty entry (`*first`, freed with FreeArcItems); raises `*hasPaths` when an entry
// has a folder part. The number of entries. The file is deleted after a successful parse; a
// listing without its start marker shows "Error: Archiver returned [...]" and gives none.
int ParseArchiverListing(ARCHIVERDEF* def, const WCHAR* path, ARCITEM** first, int* hasPaths);
