// Folders a run must find as they were when it learnt them.
//
// A command that changes what lies below folders it listed earlier (deletes, moves, renames,
// attribute and time changes) opens a CheckedFolders scope and records each folder on the way to
// the entries it changes, from the drive's root down, with the identity (device and inode) its
// listing gave. While a scope is open, the file calls that change an entry (DeleteFileW,
// RemoveDirectoryW, MoveFileExW and its kin, SetFileAttributesW, CreateFileW, the shell's
// delete to the Trash or for good) reach an entry whose folder is recorded through that folder's
// descriptor: the top folder is opened by its path (the drive's own place, links above it
// followed), every recorded folder below it by its name in the folder above it, without following
// a link (O_NOFOLLOW), and checked against its identity. The folders stay open for the run; on
// every call the entry's folder is looked at again by its name in the folder above (the ones above
// it were looked at when it was opened): a folder that became a link, or that another folder
// replaced, fails the call with ERROR_CANT_RESOLVE_FILENAME (1921), and nothing in it or behind it
// is touched; the folder's path is then told by TakeCheckedFolderFault. An entry whose folder is not
// recorded goes by its path as without a scope.
//
// A folder recorded as a link (a link the user's listing walked into) is followed while its name
// is still that link; another mount's root is reached as a folder.
//
// The records are shared by every thread (a run's helpers reach the same folders) and are
// forgotten when the last scope ends.
#pragma once

#include <string>

#include "platform/wintypes.h"

class CheckedFolders {
 public:
  CheckedFolders();
  ~CheckedFolders();
  CheckedFolders(const CheckedFolders&) = delete;
  CheckedFolders& operator=(const CheckedFolders&) = delete;
};

// How a recorded folder is reached from the one above it.
enum class CheckedStep {
  Top,     // by its path: the first folder of a chain (a drive's root)
  Folder,  // by its name in the folder above, never through a link
  Link,    // a reparse point the log saw: a link, followed while its name is still that link, or
           // another mount's root
};

// Records the folder `path` (a drive path, "\\?\" allowed) in the open scope: reached by `step`
// and, unless both are 0, the folder (for a link the link itself) with this device and inode. The
// folder above it is recorded first (except for a Top). A path that names no host folder (a
// remote drive's) is not recorded. Without an open scope nothing is done.
void CheckFolderOnWay(const WCHAR* path, CheckedStep step, ULONGLONG device, ULONGLONG inode);
// Whether the folder `path` stands recorded as given, with nothing on the way to it recorded anew
// or forgotten since: its way need not be recorded again (a run of many entries records the way to
// each folder once).
[[nodiscard]] bool CheckedWayKnown(const WCHAR* path, CheckedStep step, ULONGLONG device, ULONGLONG inode);

// Whether a scope is open.
[[nodiscard]] bool CheckedFoldersOpen();

// The drive path of the recorded folder a call of this thread last found changed, for the report of
// its ERROR_CANT_RESOLVE_FILENAME (the code a loop of links gives too); empty when none was found
// since the last take.
std::u16string TakeCheckedFolderFault();
