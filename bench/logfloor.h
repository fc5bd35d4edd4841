// What the logging benchmarks share: the floor walk (only what a log must do per entry) and the
// process's usage (processor time in user and system mode, faults, switches).
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/fileimpl.h"

namespace bench {

// Keeps a value the compiler would otherwise drop as unused.
template <class T>
inline void keep(const T& value) {
  asm volatile("" : : "r,m"(value) : "memory");
}

// What the listing asks statx for each entry: the basic facts, the birth time and the mount's
// identity (STATX_MNT_ID and STATX_MNT_ID_UNIQUE), without following a link or mounting.
inline constexpr int kFactsFlags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT;
inline constexpr unsigned kFactsMask = STATX_BASIC_STATS | STATX_BTIME | 0x1000U | 0x4000U;

// A folder the floor walks, with the identities of the folders it lies in (itself first), so
// that a link is entered as the log enters it: when it leads to a folder that is not one of them.
struct FloorFolder {
  int fd;
  const struct FloorChain* chain;
};
struct FloorChain {
  dev_t dev;
  ino_t ino;
  const FloorChain* up;
  bool holds(dev_t d, ino_t i) const {
    for (const FloorChain* c = this; c; c = c->up)
      if (c->dev == d && c->ino == i) return true;
    return false;
  }
};

// The floor: only what the log must do per entry. Threads take open folders from one stack (depth
// first; the lock is taken once per folder), read each with getdents64 into a buffer of their
// own, statx every entry as the listing does and read its stored attribute relative to the folder
// (of a link: whether it leads to a folder), open the folders found below it (a link to a folder
// too, unless it leads back into the folders it lies in) and count in counters of their own: no
// strings, no allocation per entry.
inline size_t floorWalk(const std::string& root, int threads) {
  std::mutex lock;  // guards folders and busy
  std::condition_variable more;
  std::vector<FloorFolder> folders;
  folders.reserve(1 << 16);
  std::deque<FloorChain> rootChain;
  {
    const int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st {};
    fstat(fd, &st);
    rootChain.push_back({st.st_dev, st.st_ino, nullptr});
    folders.push_back({fd, &rootChain.back()});
  }
  int busy = 0;
  std::vector<size_t> counts(size_t(threads) * 8);  // one cache line apart
  std::vector<std::deque<FloorChain>> chains(static_cast<size_t>(threads));  // each thread's, kept to the end
  auto work = [&](size_t& entries, size_t thread) {
    std::deque<FloorChain>& made = chains[thread];
    std::vector<char> buffer(1 << 16);
    std::vector<FloorFolder> found;
    found.reserve(1024);
    for (;;) {
      FloorFolder folder;
      {
        std::unique_lock guard(lock);
        more.wait(guard, [&] { return !folders.empty() || busy == 0; });
        if (folders.empty()) return;
        folder = folders.back();
        folders.pop_back();
        ++busy;
      }
      const int fd = folder.fd;
      for (long n; fd >= 0 && (n = syscall(SYS_getdents64, fd, buffer.data(), buffer.size())) > 0;) {
        for (long at = 0; at < n;) {
          auto* e = reinterpret_cast<struct dirent64*>(buffer.data() + at);
          at += e->d_reclen;
          if (e->d_name[0] == '.' && (!e->d_name[1] || (e->d_name[1] == '.' && !e->d_name[2]))) continue;
          struct statx sx;
          statx(fd, e->d_name, kFactsFlags, kFactsMask, &sx);
          ++entries;
          if (S_ISLNK(sx.stx_mode)) {
            // A link: whether it leads to a folder, as the listing asks; it holds no attribute.
            struct stat target;
            if (fstatat(fd, e->d_name, &target, 0) != 0 || !S_ISDIR(target.st_mode) ||
                folder.chain->holds(target.st_dev, target.st_ino))
              continue;
            made.push_back({target.st_dev, target.st_ino, folder.chain});
            found.push_back({openat(fd, e->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC), &made.back()});
            continue;
          }
          // Relative to the folder (getxattrat); the path is only for kernels without it.
          keep(fileimpl::readStoredBitsAt(fd, e->d_name, {}));
          if (S_ISDIR(sx.stx_mode)) {
            made.push_back({makedev(sx.stx_dev_major, sx.stx_dev_minor), sx.stx_ino, folder.chain});
            found.push_back({openat(fd, e->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW), &made.back()});
          }
        }
      }
      if (fd >= 0) close(fd);
      std::lock_guard guard(lock);
      folders.insert(folders.end(), found.begin(), found.end());
      found.clear();
      --busy;
      more.notify_all();
    }
  };
  std::vector<std::thread> pool;
  for (int i = 0; i < threads; ++i) pool.emplace_back(work, std::ref(counts[size_t(i) * 8]), size_t(i));
  for (auto& t : pool) t.join();
  size_t entries = 0;
  for (size_t c : counts) entries += c;
  return entries;
}

// What the process (all its threads, those that ended too) has used so far: processor time in
// user and in system mode, minor page faults, and voluntary and forced context switches.
struct Usage {
  double user = 0;
  double system = 0;
  double faults = 0;
  double waits = 0;   // voluntary switches: a thread waited (a lock, a futex, the disk)
  double preempts = 0;  // involuntary switches: a thread was taken off its processor
  double seconds() const { return user + system; }
  Usage operator-(const Usage& o) const {
    return {user - o.user, system - o.system, faults - o.faults, waits - o.waits, preempts - o.preempts};
  }
  Usage& operator+=(const Usage& o) {
    user += o.user, system += o.system, faults += o.faults, waits += o.waits, preempts += o.preempts;
    return *this;
  }
};

inline Usage usage(int who) {
  struct rusage ru;
  getrusage(who, &ru);
  auto secs = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return {secs(ru.ru_utime), secs(ru.ru_stime), double(ru.ru_minflt), double(ru.ru_nvcsw), double(ru.ru_nivcsw)};
}
inline double threadSeconds() { return usage(RUSAGE_THREAD).seconds(); }
inline Usage processUsage() { return usage(RUSAGE_SELF); }

}  // namespace bench
