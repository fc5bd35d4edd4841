// The attribute changes of a typed text such as +R-A, and setting attributes so that what the
// model records is what the disk keeps.
#pragma once

#include "platform/wintypes.h"

// The attributes a change text sets and clears.
struct ATTRCHANGES {
  WORD set = 0;
  WORD clear = 0;
  bool operator==(const ATTRCHANGES&) const = default;
};
// Reads a change text: for each of R, A, S, H (and T with `withTemporary`) only its first
// occurrence counts, and the character before it decides: '+' sets, '-' clears, anything else
// (or nothing) leaves the attribute alone. Letters are taken in either case; other characters
// are ignored.
ATTRCHANGES ParseAttributeChanges(const WCHAR* text, bool withTemporary);
inline WORD ApplyAttributeChanges(WORD attributes, ATTRCHANGES c) { return WORD((attributes & ~c.clear) | c.set); }

// Sets the attributes of `path` and reads them back into *held (the attributes the disk now
// holds, INVALID_FILE_ATTRIBUTES when they cannot be read): 0 when every bit of `wanted` among
// read-only, hidden, system, archive and temporary stuck; 50 (not supported) when the file system
// did not keep one of them; else the Windows error of the set. On a remote drive, which stores no
// attributes, *held is `wanted` when the path exists.
int SetAttributesKept(const WCHAR* path, DWORD wanted, DWORD* held);
