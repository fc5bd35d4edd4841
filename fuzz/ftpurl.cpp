// FTP site addresses as typed: the parser's fields stay within their sizes; the display form is an
// address again with the same host, port and mode and no password and, unless cut to fit, the same
// path, and is its own display form.
#include <cstddef>
#include <cstdint>

#include "fs/ftp.h"
#include "fuzz_support.h"
#include "platform/wstr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string url = fuzzing::upToNul(fuzzing::wideText(data, size));
  WCHAR user[FTP_USER_CHARS], password[FTP_USER_CHARS], host[FTP_HOST_CHARS], path[FTP_PATH_CHARS];
  int port = 0, mode = 0;
  int valid = ftpParseUrl(url.c_str(), user, password, host, &port, &mode, path);
  WCHAR display[FTP_DISPLAY_CHARS];
  ftpDisplayUrl(url.c_str(), display);
  ftpUrlNeedsPassword(url.c_str());
  if (!valid) return 0;
  if (port < 1 || port > 65535 || mode < 1 || mode > 3) __builtin_trap();
  WCHAR host2[FTP_HOST_CHARS], path2[FTP_PATH_CHARS], password2[FTP_USER_CHARS];
  int port2 = 0, mode2 = 0;
  if (!ftpParseUrl(display, nullptr, password2, host2, &port2, &mode2, path2)) __builtin_trap();
  if (password2[0] || port2 != port || mode2 != mode || wcscmp(host2, host) != 0) __builtin_trap();
  // A path of escapes can make the display longer than its buffer: what was cut off names no path.
  if (wcslen(display) == FTP_DISPLAY_CHARS - 1) return 0;
  if (wcscmp(path2, path) != 0) __builtin_trap();
  WCHAR again[FTP_DISPLAY_CHARS];
  ftpDisplayUrl(display, again);
  if (wcscmp(again, display) != 0) __builtin_trap();  // the display form is its own display form
  return 0;
}
