#include "ops/bytecompare.h"

#include <cstring>
#include <memory>

#include "fs/qio.h"
#include "platform/fileapi.h"
#include "ui/busy.h"
#include "ui/progress.h"

namespace {

constexpr DWORD kBlock = 65535;

struct Handle {
  HANDLE h;
  ~Handle() {
    if (h != INVALID_HANDLE_VALUE) qioCloseHandle(h);
  }
};

HANDLE openForCompare(const WCHAR* path) {
  return qioCreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                        FILE_FLAG_SEQUENTIAL_SCAN);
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

int CompareFileBytes(const WCHAR* first, const WCHAR* second) {
  Handle a{openForCompare(first)};
  if (a.h == INVALID_HANDLE_VALUE) return COMPARE_FIRST_UNOPENED;
  Handle b{openForCompare(second)};
  if (b.h == INVALID_HANDLE_VALUE) return COMPARE_SECOND_UNOPENED;
  LARGE_INTEGER sa{}, sb{};
  if (!qioGetFileSizeEx(a.h, &sa)) return COMPARE_FIRST_UNOPENED;
  if (!qioGetFileSizeEx(b.h, &sb)) return COMPARE_SECOND_UNOPENED;
  if (sa.QuadPart != sb.QuadPart) return COMPARE_DIFFERENT;

  std::unique_ptr<BYTE[]> x(new BYTE[kBlock]), y(new BYTE[kBlock]);
  SetBusy(1);
  const bool progress = gfProgressRunning;
  LONGLONG counted = 0;
  int result = COMPARE_EQUAL;
  for (;;) {
    DWORD gx = 0, gy = 0;
    bool okX = readBlock(a.h, x.get(), kBlock, &gx);
    bool okY = readBlock(b.h, y.get(), kBlock, &gy);
    if (progress && gx) ShowProgress(1, gx);
    counted += gx;
    if (!okX || !okY || gx != gy || std::memcmp(x.get(), y.get(), gx) != 0) {
      result = COMPARE_DIFFERENT;
      break;
    }
    if (gfAbort) {
      result = COMPARE_CANCELLED;
      break;
    }
    if (!gx) break;
  }
  if (progress && counted < sa.QuadPart) ShowProgress(1, sa.QuadPart - counted);
  SetBusy(0);
  return result;
}
