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

// What a byte compare tells while it reads (the screen's is OpsProgressBytes, ops/opsupport.h).
class ByteCompareReport {
 public:
  virtual ~ByteCompareReport() = default;
  // Busy mode on or off around the reading.
  virtual void busy(bool on) = 0;
  // Bytes of the first file read, or left unread after a difference (a running progress line counts them).
  virtual void bytesRead(LONGLONG bytes) = 0;
};

// Reads both files in blocks in busy mode; reports the first file's bytes as it reads them, and
// the rest of them after a difference. A path that cannot be opened (pipes, sockets and devices are refused with 50, never
// opened) leaves its Windows code in the last error. `listedSize`: the size the caller's list gives
// both files, when it already found them equal there (-1: not known); the files are then read to
// their ends instead of asked for their sizes, and one that small is opened without read-ahead advice.
[[nodiscard]] int CompareFileBytes(const WCHAR* first, const WCHAR* second, ByteCompareReport& report,
                                   LONGLONG listedSize = -1);
// A 32-bit key of the first 4 KiB of a file, read once: files with different keys differ, files
// with the same key may still differ. False when the file cannot be opened or read.
[[nodiscard]] bool FirstBlockKey(const WCHAR* path, DWORD* key);
