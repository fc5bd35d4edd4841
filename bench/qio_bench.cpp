// Listing and stat-ing 100,000 files through the qio wrappers against the bare system calls that
// do the same work (getdents and statx per entry, plus the extended-attribute read the
// attribute emulation needs). Each benchmark times both and reports their ratio.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fs/qio.h"
#include "platform/pathmap.h"
#include "platform/wstr.h"

namespace {

// Each file costs one bare call pair or one wrapped call, so this count scales both sides alike;
// six digits in the name hold it, up to file099999.dat.
constexpr int kFiles = 100000;

// The fixture tree: one folder of kFiles small files on drive B:, made once per run.
struct Tree {
  std::string root;
  std::vector<std::string> hostNames;
  std::vector<std::u16string> drivePaths;
  Tree() {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/qdrbench.XXXXXX";
    // mkdtemp replaces the X's in place, so it needs the writable buffer of pattern rather than a
    // literal.
    root = mkdtemp(pattern.data());
    // The variable must be set before the table is reloaded, and both must precede the first B:
    // path.
    setenv("QDRDRIVES", ("B=" + root).c_str(), 1);
    drvReloadTable();
    for (int i = 0; i < kFiles; ++i) {
      char name[32];
      snprintf(name, sizeof name, "file%06d.dat", i);
      std::string path = root + "/" + name;
      int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
      // Eight bytes of the name, "file0000" for file 42, give a non-zero size, which is what both
      // listings count.
      if (fd >= 0) {
        (void)!write(fd, name, 8);
        close(fd);
      }
      // Both lists grow even if the open failed, so index i names the same file in each.
      hostNames.push_back(path);
      drivePaths.push_back(u"B:\\" + utf8ToWide(name));
    }
  }
  ~Tree() {
    // FTW_DEPTH reports the files before their folder, so remove finds the folder empty; FTW_PHYS
    // keeps links from being followed.
    nftw(root.c_str(), [](const char* p, const struct stat*, int, FTW*) { return remove(p); }, 16,
         FTW_DEPTH | FTW_PHYS);
  }
};

// The tree is built on the first call, which each benchmark makes before its timed loop, and
// removed at program exit.
Tree& tree() {
  static Tree t;
  return t;
}

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// The bare listing: every entry's status and stored attributes, as the listing reports them.
size_t bareListing(const std::string& root) {
  size_t n = 0;
  DIR* dir = opendir(root.c_str());
  char value[64];
  while (struct dirent* e = readdir(dir)) {
    struct statx sx;
    statx(dirfd(dir), e->d_name, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx);
    // The fixture stores no such attribute, so this times a failed lookup; the result is ignored.
    // Unlike statx, the call takes a full path, built anew for each entry.
    lgetxattr((root + "/" + e->d_name).c_str(), "user.DOSATTRIB", value, sizeof value);
    n += sx.stx_size != 0;
  }
  closedir(dir);
  return n;
}

size_t qioListing() {
  size_t n = 0;
  WIN32_FIND_DATAW fd;
  HANDLE h = qioFindFirstFileW(u"B:\\*", &fd);
  // The find call has already filled fd with the first entry, so it is counted before asking for
  // the next.
  do n += fd.nFileSizeLow != 0;
  while (qioFindNextFileW(h, &fd));
  qioFindClose(h);
  return n;
}

void BM_ListFolder(benchmark::State& state) {
  Tree& t = tree();
  // Totals over all iterations; the two sides alternate within each one, so slow drift in the
  // machine affects both.
  double bare = 0, wrapped = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    benchmark::DoNotOptimize(bareListing(t.root));
    bare += seconds(start);
    start = Clock::now();
    benchmark::DoNotOptimize(qioListing());
    wrapped += seconds(start);
  }
  // Mean per iteration: 2 seconds in total over 5 iterations gives 400 ms. The ratio needs no such
  // division, as both totals cover the same iterations.
  state.counters["bare_ms"] = bare * 1000 / state.iterations();
  state.counters["qio_ms"] = wrapped * 1000 / state.iterations();
  state.counters["ratio"] = wrapped / bare;
}
BENCHMARK(BM_ListFolder)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_StatEachFile(benchmark::State& state) {
  Tree& t = tree();
  double bare = 0, wrapped = 0;
  char value[64];
  for (auto _ : state) {
    auto start = Clock::now();
    // Full paths are resolved from the root here, where the bare listing looks names up relative
    // to an open folder.
    for (const auto& path : t.hostNames) {
      struct statx sx;
      statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx);
      lgetxattr(path.c_str(), "user.DOSATTRIB", value, sizeof value);
      benchmark::DoNotOptimize(sx.stx_size);
    }
    bare += seconds(start);
    start = Clock::now();
    for (const auto& path : t.drivePaths) {
      WIN32_FILE_ATTRIBUTE_DATA data;
      qioGetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
      benchmark::DoNotOptimize(data.nFileSizeLow);
    }
    wrapped += seconds(start);
  }
  state.counters["bare_ms"] = bare * 1000 / state.iterations();
  state.counters["qio_ms"] = wrapped * 1000 / state.iterations();
  state.counters["ratio"] = wrapped / bare;
}
BENCHMARK(BM_StatEachFile)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
