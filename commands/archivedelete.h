// Deleting entries of the open archive (gOpenArchive.szPath, described by gOpenArchive.pArchiver) through
// the definition's delete command, for the delete commands of an archive window
// (gArcDeleteHooks, ops/fileops.h).
//
// The archiver rewrites the archive itself. Whatever its exit code says, the archive is read
// again afterwards and only entries that are gone from it leave the model, so that a failed or
// partial run leaves the window equal to the archive on disk; when the archive cannot be read
// again the exit code decides.
#pragma once

#include "platform/wintypes.h"

// Restore 0: 0 the archive is not read-only; 1 it was and the user chose Override ("Archive is
// read-only", O), the attribute is lifted; -1 declined or an error of reading it stayed. Restore
// 1: sets the read-only attribute again: 1, or -1. A read-only archive is one without the
// owner's write bit.
int CheckArchiveWritable(int restore);

// Deletes list entry `index` with one archiver run: the entry path as a word of its own (a
// delete command with a list file is cut before its list word). 1 when the entry is gone from the
// archive (the caller removes it from the model); 0 otherwise, after the error was shown (Esc at
// it raises gfAbort). Other entries the run took away too leave the model here.
int DeleteFromArchive(LONG index);

// Deletes the tagged entries with one run through a list file in the run's temporary folder; the
// entries gone from the archive leave the model and the list whatever the exit code. 1 when the
// archiver returned 0 or nothing was tagged; 0 when the remaining entries are to be deleted one
// by one (no list word in the delete command, a name the list file cannot hold exactly, a list
// file that cannot be written, a non-zero exit code, which was shown); -1 on Esc at the password.
int DeleteTaggedFromArchive(int* row, int* col);

// Stores the archive file's current size in the archive volume's record (its free-space field).
void UpdateArchiveFileInfo();
