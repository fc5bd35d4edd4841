// Placeholders for operations built elsewhere in the platform layer (see pending.h). Each is
// replaced, with its declaration, when the real one lands.
#include "platform/pending.h"

#include <chrono>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

#include <unistd.h>

#include "platform/winerror.h"
#include "platform/wstr.h"

namespace {

// Code page 437, bytes 0x80..0xFF.
constexpr WCHAR kOemHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// A host path as a path on drive C:, which is "/".
DWORD hostToDrive(const std::string& host, DWORD size, LPWSTR buffer) {
  std::u16string path = u"C:" + utf8ToWide(host);
  for (auto& c : path)
    if (c == u'/') c = u'\\';
  if (path.size() == 2) path += u'\\';
  if (path.size() + 1 > size) return DWORD(path.size() + 1);
  wcscpy(buffer, path.c_str());
  return DWORD(path.size());
}

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD, LPCSTR src, int srcBytes, LPWSTR dst, int dstChars) {
  if (codePage != CP_OEMCP && codePage != 437) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  int n = srcBytes < 0 ? int(std::char_traits<char>::length(src)) + 1 : srcBytes;
  if (!dstChars) return n;
  if (dstChars < n) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  for (int i = 0; i < n; ++i) {
    unsigned char b = static_cast<unsigned char>(src[i]);
    dst[i] = b < 0x80 ? WCHAR(b) : kOemHigh[b - 0x80];
  }
  return n;
}

int WideCharToMultiByte(UINT codePage, DWORD, LPCWSTR src, int srcChars, LPSTR dst, int dstBytes,
                        LPCSTR defaultChar, BOOL* usedDefaultChar) {
  if (codePage != CP_OEMCP && codePage != 437) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  int n = srcChars < 0 ? int(wcslen(src)) + 1 : srcChars;
  if (!dstBytes) return n;
  if (dstBytes < n) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (usedDefaultChar) *usedDefaultChar = FALSE;
  for (int i = 0; i < n; ++i) {
    WCHAR c = src[i];
    int b = c < 0x80 ? c : -1;
    for (int k = 0; b < 0 && k < 128; ++k)
      if (kOemHigh[k] == c) b = 0x80 + k;
    if (b < 0) {
      b = static_cast<unsigned char>(defaultChar ? *defaultChar : '?');
      if (usedDefaultChar) *usedDefaultChar = TRUE;
    }
    dst[i] = char(b);
  }
  return n;
}

void GetLocalTime(SYSTEMTIME* st) {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t t = system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  st->wYear = WORD(tm.tm_year + 1900);
  st->wMonth = WORD(tm.tm_mon + 1);
  st->wDayOfWeek = WORD(tm.tm_wday);
  st->wDay = WORD(tm.tm_mday);
  st->wHour = WORD(tm.tm_hour);
  st->wMinute = WORD(tm.tm_min);
  st->wSecond = WORD(tm.tm_sec);
  st->wMilliseconds = WORD(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
}

void Sleep(DWORD milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

DWORD GetCurrentDirectoryW(DWORD size, LPWSTR buffer) {
  char cwd[PATH_MAX];
  if (!getcwd(cwd, sizeof cwd)) return 0;
  return hostToDrive(cwd, size, buffer);
}

DWORD GetModuleFileNameW(HANDLE, LPWSTR filename, DWORD size) {
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return 0;
  DWORD len = hostToDrive(std::string(exe, size_t(n)), size, filename);
  return len < size ? len : 0;
}

HRESULT SHGetFolderPathW(HANDLE, int csidl, HANDLE, DWORD, LPWSTR path) {
  std::string host;
  if (csidl == CSIDL_APPDATA) {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    if (xdg && *xdg)
      host = xdg;
    else if (home && *home)
      host = std::string(home) + "/.config";
  } else if (csidl == CSIDL_PROGRAM_FILES) {
    host = "/usr";
  }
  if (host.empty()) return E_FAIL;
  return hostToDrive(host, MAX_PATH, path) < MAX_PATH ? S_OK : E_FAIL;
}
