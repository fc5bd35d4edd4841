// Files opened for reading in a folder held open: the folder's path is walked once, and each open
// walks only the file's own name. For a reader of many files of a few folders (the content
// search's workers), where the walk of every full path is much of the cost of a small file.
//
// An open checks and answers as CreateFileW with GENERIC_READ and OPEN_EXISTING does: a folder
// gives ERROR_ACCESS_DENIED, a pipe, socket or device ERROR_NOT_SUPPORTED (none of them is
// opened), a missing file 2 (3 when its folder is missing too); links are followed. The handle is
// an ordinary file handle (ReadFile, SetFilePointerEx, CloseHandle).
//
// Thread safety: an object belongs to one thread at a time; different objects are independent.
#pragma once

#include <string>
#include <string_view>

#include "platform/wintypes.h"

class HeldFolder {
 public:
  HeldFolder() = default;
  ~HeldFolder();
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;

  // Opens the file `path` (a Windows path, "\\?\" allowed) for reading, through the folder held
  // from the previous open when the file lies in it, else through its own folder, which is then
  // held. FILE_FLAG_SEQUENTIAL_SCAN in `flags` advises the system to read ahead. A handle, or
  // INVALID_HANDLE_VALUE with the last error set.
  HANDLE openForReading(const WCHAR* path, DWORD flags);

 private:
  std::u16string folder_;  // the held folder as the paths name it
  bool byText_ = false;    // folder_ names it (else only a full translation finds it)
  std::string host_;       // its host path
  std::string name_;       // the host name of the file being opened
  int fd_ = -1;
};
