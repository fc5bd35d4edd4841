// The file-system call wrappers: every file-system call of the program goes through one of
// these. Each takes the arguments of the Windows or runtime-library function it is named after and
// gives the same results and errors; paths on a mounted remote drive go to the remote-drive layer.
#pragma once

#include <cstdio>

#include "platform/wintypes.h"

// _wfopen; on a remote drive a read-only working copy. Errors in errno.
FILE* qioFopen(const WCHAR* path, const WCHAR* mode);
BOOL qioCreateDirectoryW(const WCHAR* path);
DWORD qioGetFileAttributesW(const WCHAR* path);
BOOL qioSetCurrentDirectoryW(const WCHAR* path);
// GetFullPathNameW; "X:" gives the drive's current directory.
DWORD qioGetFullPathNameW(const WCHAR* path, DWORD size, WCHAR* out, WCHAR** filePart);
