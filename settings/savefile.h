// Replacing a settings file safely: the new bytes go to a work file beside it (the name with
// ".$$$" added), every write is checked, the work file is flushed to the disk and then renamed
// over the file. On any failure (a full disk, a folder that cannot be written, a read-only file)
// the old file stays exactly as it was and the work file is removed.
#pragma once

#include <span>

#include "platform/wintypes.h"

// A Windows error code; 0 when the file holds the new bytes.
[[nodiscard]] DWORD ReplaceFileBytes(const WCHAR* path, std::span<const BYTE> bytes);
