/*
 * Reads an archive file at given offsets through one cached block. Opening drops the previous file
 * and records the size; small reads are then served from the block, refilled when needed, while
 * reads above 256 KiB bypass it. A count below the one asked for means the file ended.
 */
#include "archive/arcfile.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "fs/qio.h"

bool ArcFile::open(const WCHAR* path) {
  close();
  h_ = qioCreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                      FILE_FLAG_SEQUENTIAL_SCAN);
  if (h_ == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  if (!qioGetFileSizeEx(h_, &size)) {
    close();
    return false;
  }
  size_ = ULONGLONG(size.QuadPart);
  return true;
}

void ArcFile::close() {
  if (h_ != INVALID_HANDLE_VALUE) (void)qioCloseHandle(h_);
  h_ = INVALID_HANDLE_VALUE;
  size_ = 0;
  blockBytes_ = 0;
}

long long ArcFile::readDirect(ULONGLONG offset, void* buffer, DWORD count) {
  if (h_ == INVALID_HANDLE_VALUE || offset > ULONGLONG(LLONG_MAX)) return -1;
  LARGE_INTEGER to;
  to.QuadPart = LONGLONG(offset);
  if (!SetFilePointerEx(h_, to, nullptr, FILE_BEGIN)) return -1;
  DWORD got = 0;
  BYTE* p = static_cast<BYTE*>(buffer);
  while (got < count) {
    DWORD n = 0;
    if (!ReadFile(h_, p + got, count - got, &n, nullptr)) return -1;
    if (n == 0) break;
    got += n;
  }
  return got;
}

long long ArcFile::readAt(ULONGLONG offset, void* buffer, DWORD count) {
  if (count > kBlock) return readDirect(offset, buffer, count);
  // The block must hold the whole request or reach the file's end. With a size of 300000 and a
  // block of 262144 at 0, 100 bytes at 262100 need a new block.
  bool inside = blockBytes_ && offset >= blockAt_ && offset - blockAt_ <= blockBytes_ &&
                (offset - blockAt_ + count <= blockBytes_ || blockAt_ + blockBytes_ >= size_);
  if (!inside) {
    if (!block_) block_.reset(new BYTE[kBlock]);  // not zeroed: only what was read is used
    // Emptied first, so that a failed read cannot leave new bytes under the old offset.
    blockBytes_ = 0;
    long long got = readDirect(offset, block_.get(), kBlock);
    if (got < 0) return -1;
    blockAt_ = offset;
    blockBytes_ = DWORD(got);
  }
  ULONGLONG from = offset - blockAt_;
  DWORD n = DWORD(std::min<ULONGLONG>(count, blockBytes_ - from));
  std::memcpy(buffer, block_.get() + from, n);
  return n;
}
