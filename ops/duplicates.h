// The duplicates finder (FindDuplicates and CompareDuplicatePair in ops/fileops.h): the settings it
// keeps for the run of the program and the size tolerance's reading.
#pragma once

#include "platform/wintypes.h"

// Files of size 0 take part in the content and size modes (all of them equal); starts on.
extern BYTE gfDupZeroByteFiles;
// The size tolerance as typed (8-bit text, at most 20 characters); starts as "0".
extern char gszDupTolerance[21];

// The tolerance in bytes: the leading decimal number, times 1024 when the text holds a k and times
// 1,024,000 when it holds an m (either case; both multiply). Saturates instead of wrapping.
QWORD DupToleranceBytes(const char* text);
