// The folders a HeldFolders scope keeps open: a few descriptors per thread, by host path.
#include "platform/heldfolders.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "platform/fileimpl.h"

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
