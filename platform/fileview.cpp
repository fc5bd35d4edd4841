#include "platform/fileview.h"

#include <signal.h>
#include <sys/mman.h>

#include <atomic>
#include <csetjmp>
#include <cstdint>
#include <mutex>

#include "platform/fileimpl.h"
#include "platform/winerror.h"

namespace {

// The live views, readable from a signal handler without a lock (a slot is 0 when free).
constexpr int kViewSlots = 64;
struct ViewSlot {
  std::atomic<uintptr_t> start{0};
  std::atomic<uintptr_t> length{0};
};
ViewSlot gViews[kViewSlots];

std::atomic<ULONGLONG> gMapLimit{0};
std::mutex gInstallLock;
bool gInstalled = false;
struct sigaction gPrevious {};

// The innermost guarded section of this thread, or null.
thread_local sigjmp_buf* tGuard = nullptr;

bool insideView(uintptr_t address) {
  for (ViewSlot& slot : gViews) {
    uintptr_t start = slot.start.load(std::memory_order_acquire);
    if (start && address >= start && address - start < slot.length.load(std::memory_order_acquire)) return true;
  }
  return false;
}

void onBusError(int sig, siginfo_t* info, void* context) {
  if (tGuard && info && insideView(reinterpret_cast<uintptr_t>(info->si_addr))) siglongjmp(*tGuard, 1);
  // Not ours: hand the signal to the handler installed before.
  sigaction(SIGBUS, &gPrevious, nullptr);
  if (gPrevious.sa_flags & SA_SIGINFO) {
    if (gPrevious.sa_sigaction) gPrevious.sa_sigaction(sig, info, context);
  } else if (gPrevious.sa_handler != SIG_DFL && gPrevious.sa_handler != SIG_IGN) {
    gPrevious.sa_handler(sig);
  }
  // A fault comes back on return; a signal sent by someone is raised again.
  if (!info || info->si_code <= 0) raise(sig);
}

void installLocked() {
  struct sigaction action {};
  action.sa_sigaction = onBusError;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  struct sigaction previous {};
  sigaction(SIGBUS, &action, &previous);
  if (previous.sa_sigaction != onBusError) gPrevious = previous;
  gInstalled = true;
}

void ensureInstalled() {
  std::lock_guard lock(gInstallLock);
  if (!gInstalled) installLocked();
}

}  // namespace

DWORD MapFileView(HANDLE file, ULONGLONG size, const BYTE** view) {
  *view = nullptr;
  std::shared_ptr<fileimpl::FileObject> object = fileimpl::fileObjectOf(file);
  if (!object) return ERROR_INVALID_HANDLE;
  ULONGLONG limit = gMapLimit.load();
  if (size == 0 || size > SIZE_MAX || (limit && size > limit)) return ERROR_NOT_ENOUGH_MEMORY;
  void* mapped = mmap(nullptr, size_t(size), PROT_READ, MAP_SHARED, object->fd, 0);
  if (mapped == MAP_FAILED) return errno == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : winErrorFromErrno(errno);
  ensureInstalled();
  for (ViewSlot& slot : gViews) {
    uintptr_t expected = 0;
    slot.length.store(uintptr_t(size), std::memory_order_release);
    if (slot.start.compare_exchange_strong(expected, reinterpret_cast<uintptr_t>(mapped))) {
      *view = static_cast<const BYTE*>(mapped);
      return 0;
    }
  }
  munmap(mapped, size_t(size));
  return ERROR_NOT_ENOUGH_MEMORY;  // more live views than the guard can watch
}

void UnmapFileView(const BYTE* view) {
  if (!view) return;
  for (ViewSlot& slot : gViews)
    if (slot.start.load() == reinterpret_cast<uintptr_t>(view)) {
      size_t length = slot.length.load();
      slot.start.store(0, std::memory_order_release);
      munmap(const_cast<BYTE*>(view), length);
      return;
    }
}

DWORD RunGuardedFileView(void (*work)(void* context), void* context) {
  ensureInstalled();
  sigjmp_buf here;
  sigjmp_buf* outer = tGuard;
  if (sigsetjmp(here, 1)) {
    tGuard = outer;
    return ERROR_FILE_INVALID;
  }
  tGuard = &here;
  work(context);
  tGuard = outer;
  return 0;
}

void fileViewRestackGuard() {
  std::lock_guard lock(gInstallLock);
  if (gInstalled) installLocked();
}

void fileViewInjectMapLimit(ULONGLONG bytes) { gMapLimit.store(bytes); }
