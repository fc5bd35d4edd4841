// A settings file replaced through a work file.
#include "settings/savefile.h"

#include <algorithm>
#include <string>

#include "platform/fileapi.h"
#include "platform/handles.h"
#include "platform/winerror.h"

// Collects the new bytes in a work file opened without sharing and keeps the first error met while
// producing, flushing, closing or renaming; after an error the steps that remain are the close and
// the removal of the work file. ReplaceFileBytes is the same path with one piece already in
// memory.
DWORD ReplaceFileFrom(const WCHAR* path, const std::function<DWORD(const FileBytesWriter&)>& produce) {
  std::u16string work = std::u16string(path) + u".$$$";
  HANDLE h = CreateFileW(work.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return GetLastError();
  DWORD error = produce([h](std::span<const BYTE> bytes) {
    for (size_t at = 0; at < bytes.size();) {
      DWORD written = 0;
      DWORD chunk = DWORD(std::min<size_t>(bytes.size() - at, 1 << 20));
      // A write that reports success but moves nothing must end the loop too, or `at` would not
      // advance and the loop could run on.
      if (!WriteFile(h, bytes.data() + at, chunk, &written, nullptr) || written == 0)
        return GetLastError() ? GetLastError() : DWORD(ERROR_DISK_FULL);
      at += written;
    }
    return DWORD(ERROR_SUCCESS);
  });
  if (!error && !FlushFileBuffers(h)) error = GetLastError();
  // The close runs even after an error, and an earlier error is kept over its own.
  if (!CloseHandle(h) && !error) error = GetLastError();
  if (!error && !MoveFileExW(work.c_str(), path, MOVEFILE_REPLACE_EXISTING))
    error = GetLastError() ? GetLastError() : ERROR_ACCESS_DENIED;
  if (error) (void)DeleteFileW(work.c_str());
  return error;
}

DWORD ReplaceFileBytes(const WCHAR* path, std::span<const BYTE> bytes) {
  return ReplaceFileFrom(path, [bytes](const FileBytesWriter& write) { return write(bytes); });
}
