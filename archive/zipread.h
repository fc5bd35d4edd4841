// The built-in ZIP reader: lists a ZIP archive from its central directory (or, when no end record
// is found, by walking its local headers) without decompressing anything. Positions and sizes are
// 64-bit throughout (Zip64 end records and extra fields). Data in front of the archive, such as a
// self-extractor, does not matter: the directory is found back from the end record.
#pragma once

#include "archive/arcitem.h"

// 0 ready, 1 the file cannot be opened, 2 no entries (no end record, or it counts none).
[[nodiscard]] int arcZipOpen(const WCHAR* path, ARCOPENINFO* info);
// 0 an entry was delivered; 1 the directory ended (an end record, a header of another kind, or
// nothing more to read); 3 the next header lies beyond the end of the file; 4 a read failed or a
// name is longer than 1,024 bytes.
[[nodiscard]] int arcZipNext(ARCITEM* item, ARCSCRATCH* scratch, DWORD index);
[[nodiscard]] int arcZipClose(ARCOPENINFO* info);
// Where the central directory of a ZIP file begins; 0 when the file cannot be opened or holds no
// end record with entries. Independent of an archive open through arcZipOpen.
ULONGLONG arcZipCentralDirOffset(const WCHAR* path);
