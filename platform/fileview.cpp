/*
 * Maps files read-only and lists the views in a fixed table of atomic slots, which the SIGBUS
 * handler searches without a lock. When a bus error hits a listed view during RunGuardedFileView,
 * the handler jumps back to the thread's innermost guard; other bus errors go to the previous
 * handler. ReadFileView avoids the mapping and uses pread, so a truncated file gives a short count
 * instead of a signal. The first map or guarded run installs the handler, and code that sets its
 * own SIGBUS handler later must call fileViewRestackGuard afterwards.
 */
#include "platform/fileview.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <mutex>

#include "platform/fileimpl.h"
#include "platform/winerror.h"

namespace {

// The live views, readable from a signal handler without a lock (a slot is 0 when free), each
// with a descriptor of its file of its own for ReadFileView.
constexpr int kViewSlots = 64;
struct ViewSlot {
  std::atomic<uintptr_t> start{0};
  std::atomic<uintptr_t> length{0};
  std::atomic<int> fd{-1};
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
    // Subtracting avoids overflow in start + length. With start 0x1000 and length 0x2000, 0x2fff
    // is inside and 0x3000 is not.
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
  // When this handler is already on top, saving it as the previous one would make it hand signals
  // to itself.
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
  // The duplicate lets reads go on after the caller closes its handle. If duplicating fails, the
  // view is still made, but ReadFileView refuses it.
  int own = fcntl(object->fd, F_DUPFD_CLOEXEC, 0);
  if (own >= 0) posix_fadvise(own, 0, 0, POSIX_FADV_SEQUENTIAL);
  for (ViewSlot& slot : gViews) {
    uintptr_t expected = 0;
    slot.length.store(uintptr_t(size), std::memory_order_release);
    slot.fd.store(own, std::memory_order_release);
    if (slot.start.compare_exchange_strong(expected, reinterpret_cast<uintptr_t>(mapped))) {
      *view = static_cast<const BYTE*>(mapped);
      return 0;
    }
  }
  if (own >= 0) close(own);
  munmap(mapped, size_t(size));
  return ERROR_NOT_ENOUGH_MEMORY;  // more live views than the guard can watch
}

void UnmapFileView(const BYTE* view) {
  if (!view) return;
  for (ViewSlot& slot : gViews)
    if (slot.start.load() == reinterpret_cast<uintptr_t>(view)) {
      // Length and descriptor are taken before start is cleared, because from then on another
      // thread may claim the slot.
      size_t length = slot.length.load();
      int fd = slot.fd.exchange(-1);
      slot.start.store(0, std::memory_order_release);
      if (fd >= 0) close(fd);
      munmap(const_cast<BYTE*>(view), length);
      return;
    }
}

DWORD ReadFileView(const BYTE* view, ULONGLONG offset, void* out, DWORD want, DWORD* got) {
  *got = 0;
  if (!view) return ERROR_INVALID_HANDLE;
  for (ViewSlot& slot : gViews) {
    if (slot.start.load(std::memory_order_acquire) != reinterpret_cast<uintptr_t>(view)) continue;
    int fd = slot.fd.load(std::memory_order_acquire);
    if (fd < 0) return ERROR_INVALID_HANDLE;
    BYTE* to = static_cast<BYTE*>(out);
    while (*got < want) {
      // A short read continues where it stopped: 6 of 10 bytes at offset 100 leave 4 to read at
      // 106. pread leaves the file position, shared with the duplicated descriptor, unmoved.
      ssize_t n = pread(fd, to + *got, want - *got, off_t(offset + *got));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return winErrorFromErrno(errno);
      if (n == 0) break;
      *got += DWORD(n);
    }
    return 0;
  }
  return ERROR_INVALID_HANDLE;
}

DWORD RunGuardedFileView(void (*work)(void* context), void* context) {
  ensureInstalled();
  sigjmp_buf here;
  sigjmp_buf* outer = tGuard;
  // A bus error returns here a second time with 1. The jump runs no destructors, so `work` must
  // not rely on them for cleanup.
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
  // Before the first install there is nothing to restack.
  if (gInstalled) installLocked();
}

// Only later MapFileView calls see the limit; existing views stay mapped.
void fileViewInjectMapLimit(ULONGLONG bytes) { gMapLimit.store(bytes); }
