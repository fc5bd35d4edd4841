// Local working copies of files on remote drives, for the programs that open them: the Open
// folder below the run's own temporary folder, with numbered subfolders "1" to "9" for copies of
// the same name still in use.
//
// Every copy made here carries uses: its maker holds one, and each GetLocalWorkingCopy of the
// same source while the copy is in use adds one. ReleaseLocalWorkingCopy gives one back and the
// last one deletes the copy. A copy handed to a program that was not waited for is never given
// back: it stays in use for the run, so no later copy is written over it. Main thread only.
#pragma once

#include "platform/wintypes.h"

// Copies `source` into the Open folder, in the first of the Open folder and its subfolders "1" to
// "9" where the name is free or holds a copy of this run that nobody uses; `skipName` (or null)
// is a target passed over (compared without case). 1 with the copy's path in `target` and its
// folder in `folder` (1,025 characters each, either may be null), the copy holding one use of
// the caller's; or 0 after the error box was answered with anything but Retry.
[[nodiscard]] int CopyToOpenFolder(const WCHAR* source, WCHAR* target, WCHAR* folder, const WCHAR* skipName);
// The copy of `source` in use (same source without regard to case, the copy still there) with
// one use more, else a fresh copy (CopyToOpenFolder). 1 with its path in `local` (1,025
// characters), or 0.
[[nodiscard]] int GetLocalWorkingCopy(const WCHAR* source, WCHAR* local);
// Gives back one use of a copy: 0 while uses remain; at the last one, or for a path that is no
// copy of this run's, the file is deleted and the delete's result returned.
[[nodiscard]] BOOL ReleaseLocalWorkingCopy(const WCHAR* local);
// The uses a copy of this run holds (0: none, or no such copy).
int LocalWorkingCopyUses(const WCHAR* local);
