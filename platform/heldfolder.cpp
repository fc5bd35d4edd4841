// Files opened for reading by their names in a folder held open.
#include "platform/heldfolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/fileimpl.h"
#include "platform/handles.h"
#include "platform/pathmap.h"
#include "platform/winerror.h"

using namespace fileimpl;

HeldFolder::~HeldFolder() {
  if (fd_ >= 0) close(fd_);
}

namespace {

HANDLE failed(DWORD error) {
  SetLastError(error);
  return INVALID_HANDLE_VALUE;
}

// Whether the path's last part is one name of its folder that translates alone as it does within
// the path: an absolute path ("X:\..." or "\\..."), within the length limit, whose last part is no
// "." or "..", holds no '/' (another separator) and is not empty.
bool nameOfItsFolder(std::u16string_view path, size_t cut) {
  const bool absolute = path.size() >= 3 && ((path[1] == u':' && path[2] == u'\\') || path.substr(0, 2) == u"\\\\");
  if (!absolute || cut == path.npos || path.size() > QDR_MAX_PATH) return false;
  const std::u16string_view name = path.substr(cut + 1);
  return !name.empty() && name != u"." && name != u".." && name.find(u'/') == name.npos;
}

}  // namespace

HANDLE HeldFolder::openForReading(const WCHAR* path, DWORD flags) {
  // A file of the folder held: only its name is translated.
  const std::u16string_view full(path);
  const size_t cut = full.rfind(u'\\');
  const bool byName = nameOfItsFolder(full, cut);
  const bool held = fd_ >= 0 && byName && byText_ && full.substr(0, cut) == folder_ &&
                    nameToHost(full.substr(cut + 1), name_);
  if (!held) {
    HostPath host;
    if (DWORD err = pathToHost(path, host)) return failed(err);
    if (host.isRoot()) return failed(ERROR_ACCESS_DENIED);  // a drive root is a folder
    const size_t slash = host.path.rfind('/');
    if (fd_ >= 0) close(fd_);
    // A folder is known by its text only from a path whose name translates alone.
    byText_ = byName;
    folder_.assign(byName ? full.substr(0, cut) : std::u16string_view());
    host_.assign(host.path, 0, slash ? slash : 1);
    name_.assign(host.path, slash + 1);
    fd_ = open(host_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return failed(errorAt(errno, host.path));
  }
  std::string hostPath = host_;
  if (hostPath.back() != '/') hostPath += '/';
  hostPath += name_;
  // The kind is looked at before the open: a device or a pipe is never opened.
  struct stat st;
  if (fstatat(fd_, name_.c_str(), &st, 0) != 0) return failed(errorAt(errno, hostPath));
  if (!S_ISREG(st.st_mode)) return failed(S_ISDIR(st.st_mode) ? ERROR_ACCESS_DENIED : ERROR_NOT_SUPPORTED);
  // O_NONBLOCK keeps a pipe that appeared since the look from blocking; files ignore it.
  const int fd = openat(fd_, name_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return failed(errorAt(errno, hostPath));
  if (flags & FILE_FLAG_SEQUENTIAL_SCAN) posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return handleInsert(std::make_shared<FileObject>(fd, std::move(hostPath), GENERIC_READ));
}
