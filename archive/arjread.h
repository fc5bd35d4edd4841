// The built-in ARJ reader: walks the chain of ARJ headers from the main header to the end marker,
// checking each header's CRC-32 and stepping over the compressed data; it never decompresses.
#pragma once

#include <cstddef>

#include "archive/arcitem.h"

// 0 positioned at the first entry; 1 the file cannot be opened; 2 no valid main header.
[[nodiscard]] int arcArjOpen(const WCHAR* path, ARCOPENINFO* info);
// 0 an entry was delivered; 1 no header id where a header must start; 2 end of the archive;
// 3 a header size above 2,348; 4 a CRC mismatch (also a header cut short); 5 a size of 2 GiB or
// more.
[[nodiscard]] int arcArjNext(ARCITEM* item, ARCSCRATCH* scratch, DWORD index);
[[nodiscard]] int arcArjClose(ARCOPENINFO* info);

// The position of the first ARJ header in `bytes` whose size and CRC-32 hold, or -1: the main
// header an archive begins with, also behind a self-extractor.
long long arcArjFindHeader(const BYTE* bytes, size_t length);
