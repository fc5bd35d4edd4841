// The folders a HeldFolders scope keeps open: a few descriptors per thread, by host path; and the
// open for reading that goes through them.
#include "platform/heldfolders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>
#include <string>
#include <string_view>

#include "platform/fileimpl.h"
#include "platform/handles.h"
#include "platform/pathmap.h"
#include "platform/winerror.h"

namespace {

// The source and target folders of a run, and room for the folders a run of several source
// folders passes from one to the next; the least recently used goes first.
constexpr size_t kHeldSlots = 4;

struct HeldSlot {
  std::string folder;
  int fd = -1;
  unsigned used = 0;
};

struct HeldSet {
  std::array<HeldSlot, kHeldSlots> slots;
  unsigned clock = 0;

  HeldSet() = default;
  HeldSet(const HeldSet&) = delete;
  HeldSet& operator=(const HeldSet&) = delete;
  ~HeldSet() {
    for (HeldSlot& s : slots) release(s);
  }
  static void release(HeldSlot& s) {
    if (s.fd >= 0) close(s.fd);
    s = HeldSlot{};
  }
};

// The thread's open scope, or null: only the thread that opened it uses its folders.
thread_local std::unique_ptr<HeldSet> tHeld;

}  // namespace

HeldFolders::HeldFolders() : outer_(tHeld == nullptr) {
  if (outer_) tHeld = std::make_unique<HeldSet>();
}

HeldFolders::~HeldFolders() {
  if (outer_) tHeld.reset();
}

namespace fileimpl {

int heldFolder(std::string_view hostFolder) {
  HeldSet* set = tHeld.get();
  if (!set || hostFolder.empty()) return AT_FDCWD;
  HeldSlot* oldest = &set->slots[0];
  for (HeldSlot& s : set->slots) {
    if (s.fd >= 0 && s.folder == hostFolder) {
      s.used = ++set->clock;
      return s.fd;
    }
    if (s.used < oldest->used) oldest = &s;
  }
  const int fd = open(std::string(hostFolder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return AT_FDCWD;
  HeldSet::release(*oldest);
  *oldest = HeldSlot{std::string(hostFolder), fd, ++set->clock};
  return fd;
}

void letHeldFolderGo(int fd) {
  HeldSet* set = tHeld.get();
  if (!set || fd == AT_FDCWD) return;
  for (HeldSlot& s : set->slots)
    if (s.fd == fd) HeldSet::release(s);
}

}  // namespace fileimpl

namespace {

HANDLE failed(DWORD error) {
  SetLastError(error);
  return INVALID_HANDLE_VALUE;
}

// What opening an entry for reading gave: a descriptor, the errno of the call that failed, or the
// refusal of an entry of another kind than a file.
struct ReadOpen {
  bool readsWhole = false;
  int fd = -1;
  int err = 0;
  DWORD refused = 0;
};

// Opens the file `name` of the folder `dirfd` (or the absolute host path `name` with AT_FDCWD).
ReadOpen openFile(int dirfd, const char* name) {
  // The kind is looked at before the open: a device or a pipe is never opened.
  struct statx st;
  if (statx(dirfd, name, 0, fileimpl::ReadsWholeFacts(), &st) != 0) return {.err = errno};
  if (!S_ISREG(st.stx_mode)) return {.refused = S_ISDIR(st.stx_mode) ? ERROR_ACCESS_DENIED : ERROR_NOT_SUPPORTED};
  // O_NONBLOCK keeps a pipe that appeared since the look from blocking; files ignore it.
  const int fd = openat(dirfd, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return {.err = errno};
  return {.readsWhole = fileimpl::ReadsWhole(st, fd), .fd = fd};
}

}  // namespace

HANDLE openHeldForReading(const WCHAR* path, DWORD flags) {
  HostPath host;
  if (DWORD err = pathToHost(path, host)) return failed(err);
  if (host.isRoot()) return failed(ERROR_ACCESS_DENIED);  // a drive root is a folder
  ReadOpen got;
  (void)fileimpl::atHeldFolder(host.path, [&](int dirfd, const char* name) {
    got = openFile(dirfd, name);
    return got.err;
  });
  if (got.refused) return failed(got.refused);
  if (got.err) return failed(fileimpl::errorAt(got.err, host.path));
  if (flags & FILE_FLAG_SEQUENTIAL_SCAN) posix_fadvise(got.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  auto object = std::make_shared<fileimpl::FileObject>(got.fd, std::move(host.path), GENERIC_READ);
  object->readsWhole = got.readsWhole;
  return handleInsert(object);
}
