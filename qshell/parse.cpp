// The command line and the object it names.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/pathmap.h"
#include "platform/wstr.h"
#include "qshell/qshell.h"

namespace {

// The 0x20 bit folds upper case to lower, so "C:" and "c:" both pass. A relative host name such as
// "a:b" also counts as a drive path; "./a:b" does not.
bool isDrivePath(std::string_view path) {
  bool letter = path.size() >= 2 && ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z') && path[1] == ':';
  return letter || path.starts_with("\\\\");
}

// "." and empty parts dropped, ".." taking back the part before it (never above the root), as
// the drive paths are resolved.
std::string normalise(std::string_view path) {
  // The parts are views into `path` and links are not consulted: "/a/../../b" gives "/b", the
  // second ".." finding nothing to take back.
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view part = path.substr(start, slash - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = slash + 1;
  }
  std::string out;
  for (auto part : parts) {
    out += '/';
    out += part;
  }
  return out.empty() ? "/" : out;
}

// The host form of what was given: "" when a drive path cannot be mapped.
std::string hostPathOf(std::string_view given) {
  if (isDrivePath(given)) {
    HostPath host;
    if (pathToHost(lineFromHost(given).c_str(), host) != 0) return {};
    return host.path;
  }
  // given[0] needs a non-empty path, which ParsePathToFolder ensures. "~name" is not expanded and
  // falls through to the relative case.
  if (given[0] == '~' && (given.size() == 1 || given[1] == '/')) {
    const char* home = std::getenv("HOME");
    return normalise(std::string(home ? home : "/") + "/" + std::string(given.substr(1)));
  }
  if (given[0] == '/') return normalise(given);
  // getcwd allocates the buffer here, hence the free; when it fails the path is taken from "/".
  char* cwd = getcwd(nullptr, 0);
  std::string base = cwd ? cwd : "/";
  std::free(cwd);
  return normalise(base + "/" + std::string(given));
}

}  // namespace

std::string ShellCommandLinePath(const std::vector<std::string>& args) {
  std::string path;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) path += ' ';
    path += args[i];
  }
  return path;
}

bool ParsePathToFolder(std::string_view path, SHELLITEM& item) {
  if (path.empty()) {
    gdwShellError = QSHELL_EMPTY_PATH;
    return false;
  }
  std::string host = hostPathOf(path);
  struct stat st;
  // lstat does not follow a final link, so a dangling link is still an object. errno is meaningful
  // only if lstat ran, which a non-empty host tells.
  if (host.empty() || lstat(host.c_str(), &st) != 0) {
    gdwShellError = !host.empty() && errno == EACCES ? QSHELL_NO_ENTRY : QSHELL_NOT_FOUND;
    return false;
  }
  item.path = host;
  size_t slash = host.rfind('/');
  // "/etc" gives folder "/" and name "etc"; "/" gives folder "/" and an empty name.
  item.folder = slash == 0 ? "/" : host.substr(0, slash);
  item.name = host.substr(slash + 1);
  return true;
}
