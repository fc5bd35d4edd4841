// Placeholders for file-layer services built later (see pending.h).
#include "fs/pending.h"

#include <filesystem>
#include <system_error>

#include "platform/winerror.h"
#include "platform/wstr.h"

BOOL qioCreateDirectoryW(LPCWSTR path) {
  std::u16string p = path;
  if (p.rfind(u"\\\\?\\", 0) == 0) p.erase(0, 4);
  if (p.size() < 2 || (p[0] != u'C' && p[0] != u'c') || p[1] != u':') {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  std::u16string host = p.substr(2);
  for (auto& c : host)
    if (c == u'\\') c = u'/';
  std::error_code ec;
  std::filesystem::path target(wideToUtf8(host.empty() ? u"/" : host));
  if (std::filesystem::create_directory(target, ec)) return TRUE;
  if (ec)
    setLastErrorFromErrno(ec.value());
  else
    SetLastError(ERROR_ALREADY_EXISTS);
  return FALSE;
}
