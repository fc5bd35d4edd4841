// Comparing two files byte for byte: the compare command, the directory compare, the duplicate
// search and the replace prompt ask whether two files hold the same bytes.
#pragma once

#include "platform/wintypes.h"

enum CompareBytesResult {
  COMPARE_EQUAL = 0,
  COMPARE_DIFFERENT = 1,  // also when the sizes differ
  COMPARE_FIRST_UNOPENED = 2,
  COMPARE_SECOND_UNOPENED = 3,
  COMPARE_CANCELLED = 27,  // Esc (the abort flag)
};

// Reads both files in blocks in busy mode; adds the first file's bytes to the progress line when
// one runs. A path that cannot be opened (pipes, sockets and devices are refused with 50, never
// opened) leaves its Windows code in the last error. `listedSize`: the size the caller's list gives
// both files, when it already found them equal there (-1: not known); the files are then read to
// their ends instead of asked for their sizes, and one that small is opened without read-ahead advice.
int CompareFileBytes(const WCHAR* first, const WCHAR* second, LONGLONG listedSize = -1);
// A 32-bit key of the first 4 KiB of a file, read once: files with different keys differ, files
// with the same key may still differ. False when the file cannot be opened or read.
bool FirstBlockKey(const WCHAR* path, DWORD* key);
