// Folders held open for a run of file calls on one thread.
//
// A run that reaches file after file of the same few folders opens a HeldFolders scope: while it
// is open, the lookups of one exact name (FindFirstFileW without wildcards), the copies of
// CopyFileExW and its kin, and the opens of openHeldForReading made on the thread that opened it
// find their folders through descriptors opened once, and look up, open, make and name each file
// relative to them, instead of walking the whole path again in every call. A folder is opened on
// its first use in the scope; one that cannot be opened is walked by its path as without a scope.
// A call that fails on a held folder lets it go: a lookup, an open for reading, and a copy that
// found nothing there before it told of any bytes, go again at once by the paths (a folder
// removed and made anew behind the run), and the next call walks the path again. The scope is for
// runs that neither rename nor delete the folders they reach: a folder renamed behind the run
// keeps taking the copies under its new name until a call fails on it.
#pragma once

#include "platform/wintypes.h"

class HeldFolders {
 public:
  HeldFolders();
  ~HeldFolders();
  HeldFolders(const HeldFolders&) = delete;
  HeldFolders& operator=(const HeldFolders&) = delete;

 private:
  bool outer_;  // the scope that opened the thread's held folders (an inner scope shares them)
};

// Opens the file `path` (a Windows path, "\\?\" allowed) for reading, by its name in its folder
// held by the thread's scope (by its path without one). It checks and answers as CreateFileW with
// GENERIC_READ and OPEN_EXISTING does: a folder gives ERROR_ACCESS_DENIED, a pipe, socket or
// device ERROR_NOT_SUPPORTED (none of them is opened), a missing file 2 (3 when its folder is
// missing too); links are followed. FILE_FLAG_SEQUENTIAL_SCAN in `flags` advises the system to
// read ahead. An ordinary file handle (ReadFile, SetFilePointerEx, CloseHandle), or
// INVALID_HANDLE_VALUE with the last error set. For a reader of many files of a few folders (the
// content search's workers), where the walk of every full path is much of the cost of a small file.
[[nodiscard]] HANDLE openHeldForReading(const WCHAR* path, DWORD flags);
