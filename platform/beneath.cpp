// Files written below one folder, one name at a time, no link followed.
#include "platform/beneath.h"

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

namespace {

// The host names of the parts of `relative`; false (with `err`) for a refused part.
bool splitRelative(std::u16string_view relative, std::vector<std::string>& parts, DWORD& err) {
  // The loop runs while i equals the size too, so a trailing separator yields an empty last part
  // and is refused: "a\" gives "a", then i is 2 and the part is "". An empty `relative` fails the
  // same way on its first turn.
  size_t i = 0;
  while (i <= relative.size()) {
    size_t j = relative.find(u'\\', i);
    if (j == std::u16string_view::npos) j = relative.size();
    std::u16string_view part = relative.substr(i, j - i);
    std::string host;
    if (part.empty() || part == u"." || part == u".." || !nameToHost(part, host)) {
      err = ERROR_INVALID_NAME;
      return false;
    }
    parts.push_back(std::move(host));
    i = j + 1;
  }
  if (parts.empty()) {
    err = ERROR_INVALID_NAME;
    return false;
  }
  return true;
}

// Makes the folders of a host path that are missing.
int makeHostFolders(const std::string& path) {
  // The search starts at 1 to pass over the leading slash: "/a/b" makes "/a" first, then the whole
  // path when no further slash is found. EEXIST counts as success even for a file, which the
  // O_DIRECTORY open in `open` then refuses.
  for (size_t at = path.find('/', 1); ; at = path.find('/', at + 1)) {
    const std::string prefix = at == std::string::npos ? path : path.substr(0, at);
    if (mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) return errno;
    if (at == std::string::npos) return 0;
  }
}

// A link or a file met where a folder belongs arrives as ELOOP or ENOTDIR, so both become the one
// access-denied answer. `host` only gives `errorAt` the path concerned.
DWORD errnoCode(int err, const std::string& host) {
  if (err == ELOOP || err == ENOTDIR || err == EISDIR) return ERROR_ACCESS_DENIED;
  if (err == ENAMETOOLONG) return ERROR_FILENAME_EXCED_RANGE;
  return errorAt(err, host);
}

}  // namespace

BeneathFolder::~BeneathFolder() {
  if (root_ >= 0) close(root_);
}

DWORD BeneathFolder::open(const WCHAR* folder) {
  HostPath host;
  if (DWORD err = pathToHost(folder, host)) return err;
  if (int err = makeHostFolders(host.path)) return errnoCode(err, host.path);
  // Links in the folder's own path are followed here; O_NOFOLLOW applies only to the steps below
  // it.
  const int fd = ::open(host.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errnoCode(errno, host.path);
  // The old root is closed only once the new one is open, so a failed call leaves the object on
  // its former folder.
  if (root_ >= 0) close(root_);
  root_ = fd;
  // The root is kept as an empty string so that appending "/" and a name gives "/a", not "//a".
  rootHost_ = host.path == "/" ? std::string() : host.path;
  return 0;
}

// Walks from the root descriptor one part at a time, holding one folder open and closing it once
// the next is reached. The last part is never opened, only returned in `name`, so the caller
// decides what may stand there. The caller owns the returned descriptor and must close it.
int BeneathFolder::openParent(std::u16string_view relative, bool make, std::string& name, DWORD& err,
                              std::string* parentHost) {
  std::vector<std::string> parts;
  if (root_ < 0) {
    err = ERROR_INVALID_HANDLE;
    return -1;
  }
  if (!splitRelative(relative, parts, err)) return -1;
  // The walk closes each descriptor it leaves, so it starts on a duplicate and root_ stays open
  // for later calls.
  int at = dup(root_);
  std::string host = rootHost_;
  for (size_t i = 0; i + 1 < parts.size() && at >= 0; ++i) {
    host += '/' + parts[i];
    // EEXIST does not tell what has the name; the openat below accepts it only if it is a real
    // folder.
    if (make && mkdirat(at, parts[i].c_str(), 0777) != 0 && errno != EEXIST) {
      err = errnoCode(errno, host);
      close(at);
      return -1;
    }
    const int next = openat(at, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // Saved before close, which may change errno.
    const int openErr = errno;
    close(at);
    if (next < 0) {
      err = errnoCode(openErr, host);
      return -1;
    }
    at = next;
  }
  // Failures inside the loop have returned already, so a negative value here means that dup
  // failed.
  if (at < 0) err = errnoCode(errno, host);
  name = parts.back();
  if (parentHost) *parentHost = host.empty() ? "/" : host;
  return at;
}

DWORD BeneathFolder::makeFolders(std::u16string_view relative) {
  std::string name;
  DWORD err = 0;
  const int parent = openParent(relative, true, name, err);
  if (parent < 0) return err;
  // openParent makes only the folders above, so the last one is made here.
  if (mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST) err = errnoCode(errno, rootHost_);
  if (!err) {
    // What stands under the name must be a folder itself, not a link to one.
    struct stat st;
    if (fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) err = errnoCode(errno, rootHost_);
    else if (!S_ISDIR(st.st_mode)) err = ERROR_ACCESS_DENIED;
  }
  close(parent);
  return err;
}

DWORD BeneathFolder::createTemporary(std::u16string_view relative, HANDLE& file, std::string& temporary) {
  std::string name, parentHost;
  DWORD err = 0;
  const int parent = openParent(relative, true, name, err, &parentHost);
  if (parent < 0) return err;
  sweepStaleTemps(parentHost);
  int fd = -1;
  // Only a name already taken is worth another try; any other error ends the loop at once, and
  // after 16 taken names the call fails too.
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    const std::string full = tempNameBeside((parentHost == "/" ? "" : parentHost) + "/" + name);
    temporary = full.substr(full.rfind('/') + 1);
    // O_EXCL makes the call fail rather than open something already there, and 0600 keeps the data
    // to the owner from the first byte.
    fd = openat(parent, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    err = errnoCode(errno, parentHost);
    close(parent);
    return err;
  }
  // The file no longer needs its folder's descriptor; commit and discard walk to the folder again
  // from `relative`, so they must get the same one.
  close(parent);
  auto object = std::make_shared<FileObject>(fd, (parentHost == "/" ? "" : parentHost) + "/" + temporary, GENERIC_WRITE);
  file = handleInsert(std::move(object));
  return 0;
}

DWORD BeneathFolder::commit(std::u16string_view relative, const std::string& temporary) {
  std::string name;
  DWORD err = 0;
  const int parent = openParent(relative, false, name, err);
  if (parent < 0) return err;
  struct stat st;
  // Looked at without following, so a link to a folder does not count as a folder and is itself
  // replaced by the rename.
  if (fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
    err = ERROR_ACCESS_DENIED;
  else if (renameat(parent, temporary.c_str(), parent, name.c_str()) != 0)
    err = errnoCode(errno, rootHost_ + "/" + name);
  if (err) unlinkat(parent, temporary.c_str(), 0);
  close(parent);
  return err;
}

// Best effort: with no error to return, a folder that can't be reached just ends the call.
void BeneathFolder::discard(std::u16string_view relative, const std::string& temporary) {
  std::string name;
  DWORD err = 0;
  const int parent = openParent(relative, false, name, err);
  if (parent < 0) return;
  unlinkat(parent, temporary.c_str(), 0);
  close(parent);
}

DWORD BeneathFolder::takeFile(BeneathFolder& from, std::u16string_view fromRelative,
                              std::u16string_view relative) {
  std::string fromName, name;
  DWORD err = 0;
  const int source = from.openParent(fromRelative, false, fromName, err);
  // A missing folder on the way means the file is missing as well, so both cases give the caller
  // the same code.
  if (source < 0) return err == ERROR_PATH_NOT_FOUND ? DWORD(ERROR_FILE_NOT_FOUND) : err;
  struct stat st;
  if (fstatat(source, fromName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    err = errno == ENOENT ? DWORD(ERROR_FILE_NOT_FOUND) : errnoCode(errno, from.rootHost_);
  } else if (!S_ISREG(st.st_mode)) {
    err = ERROR_CANT_ACCESS_FILE;
  } else {
    // The target's folders are made only after the source has proved to be a regular file, so a
    // refused source leaves no empty folders behind.
    const int parent = openParent(relative, true, name, err);
    if (parent >= 0) {
      struct stat old;
      if (fstatat(parent, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(old.st_mode))
        err = ERROR_ACCESS_DENIED;
      else if (renameat(source, fromName.c_str(), parent, name.c_str()) != 0)
        err = errnoCode(errno, rootHost_ + "/" + name);
      close(parent);
    }
  }
  close(source);
  return err;
}
