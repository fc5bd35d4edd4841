// The Open folder and the counted working copies.
#include "launch/opencopy.h"

#include <iterator>
#include <string>
#include <vector>

#include "fs/pathsvc.h"
#include "fs/qio.h"
#include "fs/qnt.h"
#include "platform/fileapi.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "ui/errors.h"

namespace {

struct OpenCopy {
  std::u16string source;
  std::u16string copy;
  int uses;
};
std::vector<OpenCopy> gOpenCopies;

OpenCopy* openCopyOf(std::u16string_view copy) {
  for (OpenCopy& c : gOpenCopies)
    if (c.copy == copy) return &c;
  return nullptr;
}

bool copyInUse(const std::u16string& copy) {
  const OpenCopy* c = openCopyOf(copy);
  return c && c->uses > 0;
}

WORD driveOfPath(const WCHAR* path) {
  const WCHAR* p = path;
  if (p[0] == u'\\' && p[1] == u'\\' && (p[2] == u'?' || p[2] == u'.') && p[3] == u'\\') p += 4;
  return p[0] && p[1] == u':' ? WORD(p[0]) : 0;
}

void copyOut(WCHAR* out, const std::u16string& text) {
  if (out) qswprintf(out, PATH_BUFFER_CHARS, u"%s", text.c_str());
}

// The Open folder, made when missing: "Open" in the run's own folder, else "QDR-Open" in the
// system's temporary folder. Copies go only where nobody else may write: the folder outside the
// run's must be the user's own and closed to others (not a link put there by someone else).
DWORD openFolder(std::u16string& open) {
  if (gszRunTempDir[0]) {
    open = std::u16string(gszRunTempDir) + u"\\Open";
    (void)CreatePrivateDirectoryW(open.c_str());
    return 0;
  }
  WCHAR temp[PATH_BUFFER_CHARS];
  const DWORD n = GetTempPathW(DWORD(std::size(temp)), temp);
  if (n == 0 || n >= std::size(temp)) return ERROR_PATH_NOT_FOUND;
  open = std::u16string(temp, n) + u"QDR-Open";
  (void)CreatePrivateDirectoryW(open.c_str());
  return IsPrivateDirectoryW(open.c_str()) ? 0 : ERROR_ACCESS_DENIED;
}

// One pass over the Open folder and its subfolders: 0 with the copy made, else the error that
// ended the pass (a name in use everywhere: 32).
DWORD copyIntoOpenFolder(const WCHAR* source, const std::u16string& name, const WCHAR* skipName,
                         std::u16string& target, std::u16string& folder) {
  std::u16string open;
  if (const DWORD e = openFolder(open)) return e;
  DWORD error = ERROR_SHARING_VIOLATION;
  for (int n = 0; n <= 9; ++n) {
    folder = n == 0 ? open : open + u"\\" + char16_t(u'0' + n);
    if (n) (void)CreatePrivateDirectoryW(folder.c_str());
    target = folder + u"\\" + name;
    if (skipName && _wcsicmp(target.c_str(), skipName) == 0) continue;
    if (copyInUse(target)) continue;
    if (qioCopyFileW(source, target.c_str(), FALSE)) return 0;
    error = GetLastError();
    if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION && error != ERROR_USER_MAPPED_FILE) return error;
  }
  return error;
}

}  // namespace

int CopyToOpenFolder(const WCHAR* source, WCHAR* target, WCHAR* folder, const WCHAR* skipName) {
  const std::u16string path = source;
  const size_t slash = path.find_last_of(u'\\');
  const std::u16string name = slash == std::u16string::npos ? path : path.substr(slash + 1);
  for (;;) {
    std::u16string copy, copyFolder;
    const DWORD error = copyIntoOpenFolder(source, name, skipName, copy, copyFolder);
    if (error == 0) {
      if (OpenCopy* c = openCopyOf(copy)) *c = {path, copy, 1};
      else gOpenCopies.push_back({path, copy, 1});
      copyOut(target, copy);
      copyOut(folder, copyFolder);
      return 1;
    }
    if (ErrorBox(driveOfPath(source), int(error), false, source) != ERR_ANSWER_RETRY) return 0;
  }
}

int GetLocalWorkingCopy(const WCHAR* source, WCHAR* local) {
  for (OpenCopy& c : gOpenCopies) {
    if (c.uses > 0 && _wcsicmp(c.source.c_str(), source) == 0 && qioGetAttributes(c.copy.c_str()) != INVALID_FILE_ATTRIBUTES) {
      ++c.uses;
      copyOut(local, c.copy);
      return 1;
    }
  }
  return CopyToOpenFolder(source, local, nullptr, nullptr);
}

BOOL ReleaseLocalWorkingCopy(const WCHAR* local) {
  if (OpenCopy* c = openCopyOf(local)) {
    if (--c->uses > 0) return 0;
    std::erase_if(gOpenCopies, [&](const OpenCopy& o) { return &o == c; });
  }
  return qioDeleteFileW(local);
}

int LocalWorkingCopyUses(const WCHAR* local) {
  const OpenCopy* c = openCopyOf(local);
  return c ? c->uses : 0;
}
