// Folders held open for a run of copies on one thread.
//
// A run that copies file after file between the same folders opens a HeldFolders scope: while it
// is open, the lookups of one exact name (FindFirstFileW without wildcards) and the copies of
// CopyFileExW and its kin made on the thread that opened it find their folders through
// descriptors opened once, and look up, open, make and name each file relative to them, instead
// of walking the whole path again in every call. A folder is opened on its first use in the
// scope; one that cannot be opened is walked by its path as without a scope. A call that fails on
// a held folder lets it go: a lookup, and a copy that found nothing there before it told of any
// bytes, go again at once by the paths (a folder removed and made anew behind the run), and the
// next call walks the path again. The scope is for runs that neither rename nor delete the folders
// they copy between: a folder renamed behind the run keeps taking the copies under its new name
// until a call fails on it.
#pragma once

class HeldFolders {
 public:
  HeldFolders();
  ~HeldFolders();
  HeldFolders(const HeldFolders&) = delete;
  HeldFolders& operator=(const HeldFolders&) = delete;

 private:
  bool outer_;  // the scope that opened the thread's held folders (an inner scope shares them)
};
