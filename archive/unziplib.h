// The ZIP extraction library (the UnZip 6 library calls), bound at run time when it is there:
// "unzip64.dll", which platform/dynlib.h maps to libqdrunzip.so.6. No Debian package provides
// that interface, so without QDR_UNZIP_LIBRARY (tests) the binding finds nothing and stays
// inert: ZIP archives are then read and extracted through the archive engine.
//
// A library once bound stays loaded for the run. Main thread only.
#pragma once

#include "platform/dynlib.h"
#include "platform/wintypes.h"

// 0 bound (also when it was before); 2 no library; 1813 the library tells no version; 4 its
// version does not begin with "6."; 6 "Wiz_SingleEntryUnzip" is missing.
[[nodiscard]] int arcLoadUnzip();
// The bound library, or null.
HMODULE arcUnzipModule();

// Extracts the entry `name` (the library's pattern, 8-bit) of gOpenArchive.szPath into `target` (an
// 8-bit program path), with its stored folders (pathMode 1) or without them (0). The library's
// result (0 success, 82 a wrong password, which is not asked again); 0 also when the memory
// blocks cannot be had; 9 the archive has no host form; 10 the target has none or no library is
// bound. Each entry's listing line goes to standard output.
[[nodiscard]] int arcUnzipExtract(const char* target, int pathMode, const char* name);
