// Opening a list entry as an archive: the local working copy of a remote archive (written back
// when the window changed it), the inner tar of a one-file compressed tar, the archiver
// definition, the list command of an external archiver, and the archive window or the viewer.
// OpenArchive itself is declared with the other archive commands (commands/archiveops.h).
#pragma once

#include "core/model.h"
#include "ui/keys.h"

// The archive being worked on lies on a removable or CD drive (drive type 2 or 5): outside
// programs then run in the plain console with the clock stopped.
extern int gfArchiveOnRemovable;
// The local working copy of a remote archive, or the unwrapped inner tar, used in place of the
// list entry's own path; empty otherwise.
extern WCHAR gszArchiveWorkPath[PATH_BUFFER_CHARS];
// The folder of the archive's list entry (with a trailing '\'), where archiver programs run, and
// the entry's display name.
extern WCHAR gszArcWorkDir[QDR_MAX_PATH + 2];
extern WCHAR gszArcNewArchive[PATH_BUFFER_CHARS];

// The failure of the RAR library was told in this run (once a run; tests lower it).
namespace openarchive {
extern bool gfRarMessageShown;
}

// The inner tar of a one-file compressed tar is opened in place of the file (kind 0, with the
// engine); else the file itself. The result of OpenArchiveFile.
[[nodiscard]] KEYCODE OpenArchiveUnwrapTar(int builtInViewer, int kind, LONG index, int returnKeys);
// The archive window of the file (kind 0) or its listing in the viewer (kind 1) or the alternate
// viewer (2): the viewer's key, or 0.
[[nodiscard]] KEYCODE OpenArchiveFile(int builtInViewer, int kind, LONG index, int returnKeys);
