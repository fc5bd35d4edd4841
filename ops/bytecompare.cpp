// Comparing two files byte for byte in blocks, and the key of a file's first block.
#include "ops/bytecompare.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "fs/qio.h"
#include "platform/fileapi.h"
#include "ui/busy.h"

namespace {

constexpr DWORD kBlock = 65535;

struct Handle {
  HANDLE h;
  ~Handle() {
    if (h != INVALID_HANDLE_VALUE) (void)qioCloseHandle(h);
  }
};

// A file read in one block gains nothing from the advice to read ahead.
HANDLE openForCompare(const WCHAR* path, bool oneBlock) {
  return qioCreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                        oneBlock ? 0 : FILE_FLAG_SEQUENTIAL_SCAN);
}

// Reads up to `want` bytes, as many as there are; false on a read error.
bool readBlock(HANDLE h, BYTE* buffer, DWORD want, DWORD* got) {
  *got = 0;
  while (*got < want) {
    DWORD n = 0;
    if (!ReadFile(h, buffer + *got, want - *got, &n, nullptr)) return false;
    if (n == 0) break;
    *got += n;
  }
  return true;
}

}  // namespace

int CompareFileBytes(const WCHAR* first, const WCHAR* second, ByteCompareReport& report, LONGLONG listedSize) {
  const bool toEnd = listedSize >= 0;
  const bool oneBlock = toEnd && listedSize < LONGLONG(kBlock);
  Handle a{openForCompare(first, oneBlock)};
  if (a.h == INVALID_HANDLE_VALUE) return COMPARE_FIRST_UNOPENED;
  Handle b{openForCompare(second, oneBlock)};
  if (b.h == INVALID_HANDLE_VALUE) return COMPARE_SECOND_UNOPENED;
  // Sizes the caller already found equal are not asked for again: both files are read to their
  // ends, so that one that changed since it was listed still differs where its bytes do.
  LARGE_INTEGER sa{}, sb{};
  sa.QuadPart = listedSize;
  if (!toEnd) {
    if (!qioGetFileSizeEx(a.h, &sa)) return COMPARE_FIRST_UNOPENED;
    if (!qioGetFileSizeEx(b.h, &sb)) return COMPARE_SECOND_UNOPENED;
    if (sa.QuadPart != sb.QuadPart) return COMPARE_DIFFERENT;
  }

  // The two blocks stay for the thread's life: a run compares many small files.
  thread_local std::unique_ptr<BYTE[]> buffers(new BYTE[2 * size_t(kBlock)]);
  BYTE* const x = buffers.get();
  BYTE* const y = x + kBlock;
  report.busy(true);
  LONGLONG counted = 0;
  int result = COMPARE_EQUAL;
  // Up to the size both had when opened (a file that came out shorter differs), or to the ends.
  while (toEnd || counted < sa.QuadPart) {
    const DWORD want = toEnd ? kBlock : DWORD(std::min<LONGLONG>(sa.QuadPart - counted, kBlock));
    DWORD gx = 0, gy = 0;
    const bool okX = readBlock(a.h, x, want, &gx);
    const bool okY = readBlock(b.h, y, want, &gy);
    if (gx) report.bytesRead(gx);
    counted += gx;
    if (!okX || !okY || gx != gy || (!toEnd && gx != want) || std::memcmp(x, y, gx) != 0) {
      result = COMPARE_DIFFERENT;
      break;
    }
    if (gx < want) break;  // both ended here
    if (gfAbort) {
      result = COMPARE_CANCELLED;
      break;
    }
  }
  if (counted < sa.QuadPart) report.bytesRead(sa.QuadPart - counted);
  report.busy(false);
  return result;
}

bool FirstBlockKey(const WCHAR* path, DWORD* key) {
  constexpr DWORD kKeyBlock = 4096;
  Handle h{openForCompare(path, true)};
  if (h.h == INVALID_HANDLE_VALUE) return false;
  BYTE block[kKeyBlock];
  DWORD got = 0;
  if (!readBlock(h.h, block, kKeyBlock, &got)) return false;
  // Eight bytes at a time through a multiply and a shift; the tail padded with zeros and the
  // length mixed in, so that a short file does not match a longer one that begins with it.
  uint64_t x = 0x9E3779B97F4A7C15ull ^ got;
  for (DWORD at = 0; at < got; at += 8) {
    uint64_t word = 0;
    std::memcpy(&word, block + at, std::min<DWORD>(8, got - at));
    x = (x ^ word) * 0xFF51AFD7ED558CCDull;
    x ^= x >> 29;
  }
  *key = DWORD(x ^ (x >> 32));
  return true;
}
