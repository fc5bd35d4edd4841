// Replacing a settings file safely: the new bytes go to a work file beside it (the name with
// ".$$$" added), every write is checked, the work file is flushed to the disk and then renamed
// over the file. On any failure (a full disk, a folder that cannot be written, a read-only file)
// the old file stays exactly as it was and the work file is removed.
#pragma once

#include <functional>
#include <span>

#include "platform/wintypes.h"

// A Windows error code; 0 when the file holds the new bytes.
[[nodiscard]] DWORD ReplaceFileBytes(const WCHAR* path, std::span<const BYTE> bytes);

// Takes the next piece of the new bytes; a Windows error code, 0 when it went.
using FileBytesWriter = std::function<DWORD(std::span<const BYTE>)>;
// The same with the bytes handed to the work file piece by piece as `produce` makes them (through
// the writer it is given), so they are never held whole; `produce` returns the first error.
[[nodiscard]] DWORD ReplaceFileFrom(const WCHAR* path, const std::function<DWORD(const FileBytesWriter&)>& produce);
