// Deleting entries of the open archive (gOpenArchive.szPath, described by gOpenArchive.pArchiver) through
// the definition's delete command, for the delete commands of an archive window
// (gOpsUpHooks, ops/uphooks.h).
//
// The archiver rewrites the archive itself. Whatever its exit code says, the archive is read
// again afterwards and only entries that are gone from it leave the model, so that a failed or
// partial run leaves the window equal to the archive on disk; when the archive cannot be read
// again the exit code decides.
#pragma once

#include "platform/wintypes.h"
#include "ui/cmdresult.h"

// Restore 0: skipped when the archive is not read-only; done when it was and the user chose
// Override ("Archive is read-only", O), the attribute lifted; cancelled when declined; failed with
// the error of reading or lifting the attribute that was not retried. Restore 1 sets the read-only
// attribute again: done, or failed with the error. A read-only archive is one without the owner's
// write bit.
[[nodiscard]] CmdResult CheckArchiveWritable(int restore);

// Deletes list entry `index` with one archiver run: the entry path as a word of its own (a
// delete command with a list file is cut before its list word). Done when the entry is gone from
// the archive (the caller removes it from the model), whatever the run's exit code (a failure is
// shown); cancelled by Esc at the password; skipped without an entry or a delete command (a beep),
// for a name the archiver would read as a switch (told), or when the archiver returned 0 and the
// entry stayed; failed with the code of a run that left the entry (RunArchiverCommand's, after the
// error was shown: Esc at it raises gfAbort) or with pathToHost's error for an archive path the
// archiver cannot be given. Other entries the run took away too leave the model here.
[[nodiscard]] CmdResult DeleteFromArchive(LONG index);

// Deletes the tagged entries with one run through a list file in the run's temporary folder; the
// entries gone from the archive leave the model and the list whatever the exit code. Done when the
// archiver returned 0 or nothing was tagged; cancelled by Esc at the password; the remaining entries
// are to be deleted one by one when skipped (no open archive, no list word in the delete command, a
// name the list file cannot hold exactly) or failed (ERROR_WRITE_FAULT for a list file that cannot
// be written, told; pathToHost's error for a list file or archive path the archiver cannot be
// given; RunArchiverCommand's code when the run returned non-zero, shown).
[[nodiscard]] CmdResult DeleteTaggedFromArchive(int* row, int* col);

// Stores the archive file's current size in the archive volume's record (its free-space field).
void UpdateArchiveFileInfo();
