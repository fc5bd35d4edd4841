// Files written below one folder by names relative to it, for writers whose names come from
// outside (an archive's entries): nothing is ever made or replaced outside the folder, and no
// link is followed on the way. The folder is opened once; every further step starts from it and
// opens one name at a time without following a link (O_NOFOLLOW), so a link standing in the
// folder, or one an earlier entry planted, ends the walk instead of leading out.
//
// A file is written under a temporary name (".qdr<pid>-....tmp", created exclusively in its own
// folder, the form the copy engine's sweep removes once the run that made it is gone) and takes
// its final name by a rename when it is whole; an old file of that name stays until then. Only
// its owner may read or write it until the writer gives it its permission bits
// (SetFilePermissionsByHandle), so data meant for the owner alone is never open to others while
// it is written.
//
// Names are '\'-separated relative paths in the program's name form; "", ".", ".." and a
// drive-letter first part are refused (123), as is a name no host name can give.
//
// Thread safety: an object belongs to one thread at a time; different objects are independent.
#pragma once

#include <string>
#include <string_view>

#include "platform/wintypes.h"

class BeneathFolder {
 public:
  BeneathFolder() = default;
  ~BeneathFolder();
  BeneathFolder(const BeneathFolder&) = delete;
  BeneathFolder& operator=(const BeneathFolder&) = delete;

  // Opens the folder (a Windows path, made when missing together with its parents). 0 or the
  // Windows error.
  [[nodiscard]] DWORD open(const WCHAR* folder);
  bool isOpen() const { return root_ >= 0; }

  // Makes the folders of `relative` that are missing, `relative` itself included. 0, or 5 when a
  // link or a file stands where a folder belongs, 123 a refused name, 206 a host path too long,
  // else the system's error.
  [[nodiscard]] DWORD makeFolders(std::u16string_view relative);

  // A new file for `relative` under a temporary name in the folder that will hold it (its
  // folders made first). On success `file` is a file handle open for writing and `temporary`
  // the host name to hand to `commit` or `discard`. 0 or an error as for makeFolders (112 no
  // room).
  [[nodiscard]] DWORD createTemporary(std::u16string_view relative, HANDLE& file, std::string& temporary);
  // Renames the temporary over the final name of `relative` (replacing a file, never a folder;
  // a link there is replaced, not followed). 0 or the Windows error (the temporary is then
  // removed).
  [[nodiscard]] DWORD commit(std::u16string_view relative, const std::string& temporary);
  // Removes the temporary.
  void discard(std::u16string_view relative, const std::string& temporary);

  // Moves the file `fromRelative` of `from` (a folder on the same file system, such as a private
  // folder inside this one that another writer filled) to `relative` here by one rename, its
  // folders made first; an old file of that name is replaced, a folder never. Only a regular
  // file moves: 4392 (ERROR_NOT_A_REPARSE_POINT's neighbour ERROR_CANT_ACCESS_FILE, 1920) when a
  // link or anything else stands there, 2 when nothing does; else 0 or an error as for
  // makeFolders.
  [[nodiscard]] DWORD takeFile(BeneathFolder& from, std::u16string_view fromRelative, std::u16string_view relative);

 private:
  // Opens the folder that holds the last part of `relative`; `name` receives that part's host
  // name and `parentHost` (when given) that folder's host path. With `make` missing folders are
  // made. A descriptor, or -1 with `err` set.
  [[nodiscard]] int openParent(std::u16string_view relative, bool make, std::string& name, DWORD& err,
                 std::string* parentHost = nullptr);

  int root_ = -1;
  std::string rootHost_;
};
