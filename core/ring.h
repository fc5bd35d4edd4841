// The ring of logged volumes (its globals are declared with the model): creating, refreshing,
// finding and releasing volume records, reading a volume's facts, and logging a drive letter.
//
// The ring is circular and doubly linked in drive-letter order with unique letters; a lone record's
// links are null. Every walk starts at gpdiFirst and is bounded by gnDisks.
#pragma once

#include "core/model.h"
#include "core/neighbours.h"

// Adds (fNew) or refreshes the volume of a letter; with fReadInfo its facts are read and its
// figures cleared, and it becomes current. 0, or the answer of the error box.
[[nodiscard]] int AddVolume(WCHAR letter, int fNew, DISKINFO** ppdi, int fReadInfo);
// Reads label, serial, file system, drive type and space: 0 unchanged, 1 the removable medium
// changed, 2 space unknown, or the answer of the error box.
int ReadVolumeInfo(DISKINFO* pdi);
// Takes a volume out of the ring and frees it with its tree; returns the volume now current.
DISKINFO* ReleaseVolume(DISKINFO* pdi);
// The logged volume of a drive letter, or null.
[[nodiscard]] DISKINFO* FindVolumeByLetter(WCHAR letter);
// Logs a drive letter: switches to it or adds and logs it. 0 done, 1 invalid letter, 2 or 3
// logging aborted (the letter was or was not current), or an answer of the error box.
int LogDisk(WCHAR letter, int fRelog, int fReleaseOthers, int fQuiet);

// The directory bookmarks (DirHistory, commands/dirhistory.h) as the layers below the commands
// reach them (gCoreUpHooks.dirHistory); until it is installed every operation answers 0.
inline LONG_PTR DirHistoryHook(int op, LONG_PTR arg, const WCHAR* text) {
  return gCoreUpHooks.dirHistory ? gCoreUpHooks.dirHistory(op, arg, text) : 0;
}
