// ShellExecuteExW by xdg-open.
#include <string>

#include "platform/pathmap.h"
#include "platform/process.h"
#include "platform/shellfolders.h"
#include "platform/spawn.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "platform/fileimpl.h"

namespace {

// A drive path in host form; anything else (a URL) as it stands.
bool shellHostForm(const WCHAR* path, std::string& out) {
  if (path[0] && path[1] == u':') {
    HostPath host;
    if (DWORD e = pathToHost(path, host)) return fileimpl::fail(e);
    out = host.path;
    return true;
  }
  out = wideToUtf8(path);
  return true;
}

}  // namespace

BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info) {
  if (!info || !info->lpFile || !info->lpFile[0]) return fileimpl::fail(ERROR_INVALID_PARAMETER);
  // A missing or empty verb skips this test and counts as "open"; the comparison ignores case.
  if (info->lpVerb && info->lpVerb[0] && _wcsicmp(info->lpVerb, u"open") != 0)
    return fileimpl::fail(_wcsicmp(info->lpVerb, u"runas") == 0 ? ERROR_PRIVILEGE_NOT_HELD : ERROR_NO_ASSOCIATION);
  const std::string program = procFindProgram("xdg-open");
  if (program.empty()) return fileimpl::fail(ERROR_FILE_NOT_FOUND);
  ChildSpec spec;
  std::string file;
  if (!shellHostForm(info->lpFile, file)) return FALSE;
  spec.argv = {program, file};
  if (info->lpDirectory && info->lpDirectory[0]) {
    HostPath folder;
    // A folder that cannot be mapped does not stop the launch; spec.folder is then just left
    // unset.
    if (pathToHost(info->lpDirectory, folder) == 0) spec.folder = folder.path;
  }
  spec.env = platformEnvironmentBlock();
  spec.hidden = true;
  int pid = 0;
  if (DWORD e = procSpawnChild(spec, &pid)) return fileimpl::fail(e);
  // Without the flag nobody waits here: the pid is handed on for later reaping, and the exit
  // status of xdg-open does not reach the caller.
  if (!(info->fMask & SEE_MASK_NOASYNC)) {
    procReapLater(pid);
    return TRUE;
  }
  const int status = procWaitChild(pid);
  if (status == 0) return TRUE;
  return fileimpl::fail(status == 2 ? ERROR_FILE_NOT_FOUND : ERROR_NO_ASSOCIATION);
}
