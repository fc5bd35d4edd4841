// Placeholders for file-layer services whose real bodies arrive with the file layer. Each one
// keeps its final signature; until then the wrappers that touch the disk answer "not found" or
// "not supported", and the pure computations are done in their plain form.
#include <cerrno>
#include <ctime>

#include "fs/packedtime.h"
#include "fs/pathsvc.h"
#include "fs/qio.h"
#include "platform/winerror.h"
#include "platform/wstr.h"

FILE* qioFopen(const WCHAR*, const WCHAR*) {
  errno = ENOENT;
  return nullptr;
}

BOOL qioCreateDirectoryW(const WCHAR*) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
}

DWORD qioGetFileAttributesW(const WCHAR*) {
  SetLastError(ERROR_FILE_NOT_FOUND);
  return INVALID_FILE_ATTRIBUTES;
}

BOOL qioSetCurrentDirectoryW(const WCHAR*) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
}

DWORD qioGetFullPathNameW(const WCHAR* path, DWORD size, WCHAR* out, WCHAR** filePart) {
  DWORD n = DWORD(wcslen(path));
  if (filePart) *filePart = nullptr;
  if (n >= size) return n + 1;
  wcscpy(out, path);
  return n;
}

int qioTruePathName(const WCHAR* path, WCHAR* out, int) {
  size_t n = wcslen(path);
  if (n > 1024) return 0;
  wcscpy(out, path);
  if (n > 3 && out[n - 1] == u'\\') out[--n] = 0;
  return int(n);
}

const WCHAR* qioLocateProgram(const WCHAR*) { return nullptr; }
const WCHAR* qioLocateDataFile(const WCHAR*) { return nullptr; }

int ResolveTypedPath(WCHAR* out, const WCHAR* typed) {
  wcscpy(out, typed);
  return 0;
}

void qioGetLocalDateTime(LOCALDATETIME* out) {
  std::time_t now = std::time(nullptr);
  std::tm tm = *std::localtime(&now);
  *out = LOCALDATETIME{BYTE(tm.tm_hour), BYTE(tm.tm_min), BYTE(tm.tm_sec), 0,
                       BYTE(tm.tm_mday), BYTE(tm.tm_mon + 1), WORD(tm.tm_year + 1900), 0, BYTE(tm.tm_wday)};
}

long qioDayNumber(const LOCALDATETIME* date) {
  long y = date->wYear, m = date->bMonth, d = date->bDay;
  if (m < 3) {
    y -= 1;
    m += 9;
  } else {
    m -= 3;
  }
  return d + (153 * m + 2) / 5 + (y % 100) * 1461 / 4 + (y / 100) * 146097 / 4 + 1721119;
}

WORD gwDateFormat = 1;
BOOL gfTime12 = FALSE;

int qioFormatDayNumber(long dayNumber, WCHAR* out) {
  long j = dayNumber - 1721119;
  long y = (4 * j - 1) / 146097;
  j = 4 * j - 1 - 146097 * y;
  long d = j / 4;
  j = (4 * d + 3) / 1461;
  d = (4 * d + 3 - 1461 * j + 4) / 4;
  long m = (5 * d - 3) / 153;
  d = (5 * d - 3 - 153 * m + 5) / 5;
  y = 100 * y + j;
  if (m < 10) {
    m += 3;
  } else {
    m -= 9;
    y += 1;
  }
  if (gwDateFormat > 5) return int(y / 100);
  long shownYear = gwDateFormat <= 2 ? y % 100 : y;
  const WCHAR* fmt = u"%02ld/%02ld/%2ld";
  switch (gwDateFormat) {
    case 0:
    case 3: qswprintf(out, 16, fmt, int32_t(d), int32_t(m), int32_t(shownYear)); break;
    case 1:
    case 4: qswprintf(out, 16, fmt, int32_t(m), int32_t(d), int32_t(shownYear)); break;
    default: qswprintf(out, 16, fmt, int32_t(shownYear), int32_t(m), int32_t(d)); break;
  }
  return int(y / 100);
}
