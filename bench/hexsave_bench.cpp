// The hex editor's save against `dd conv=notrunc` writing the same page of a 4 GiB file, in turns
// (`turns.h`), medians of the turns:
//
// - the program's side: `vwHexEdit` on a page of the loaded view with the keys 4 1 Enter Y typed
//   (the edit, the question, one positioned write of the page, the flush to the disk and the
//   view mapped again), the file loaded into the view untimed before each turn;
// - the tool's side: `dd` writing the same bytes at the same offset, with `conv=notrunc`
//   (argument 0) or `conv=notrunc,fdatasync` (argument 1, as durable as the editor's save);
// - each round a new page further into the file (so each round's first writer allocates it);
//   goal: `ratio` at most 1.5.
//
// The file is sparse, in TMPDIR (else /tmp); the page is the editor's page of a 100 x 30 screen.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/turns.h"
#include "core/neighbours.h"
#include "platform/pathmap.h"
#include "platform/wstr.h"
#include "viewer/gather.h"
#include "viewer/load.h"
#include "viewer/session.h"
#include "viewer/state.h"

namespace {

constexpr ULONGLONG kFileBytes = 4ull << 30;

struct Files {
  std::string root, big, page;
  Files() {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/qdrhexbench.XXXXXX";
    root = mkdtemp(pattern.data());
    big = root + "/big.bin";
    page = root + "/page.bin";
    const int fd = open(big.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    if (fd < 0 || ftruncate(fd, off_t(kFileBytes)) != 0) abort();
    close(fd);
  }
  ~Files() { bench::removeTree(root); }
};

Files& files() {
  static Files f;
  return f;
}

// The view of the big file as the viewer holds it after loading (a mapped view of the whole).
void loadView(const std::u16string& path) {
  vwFreeFile();
  qswprintf(gViewerSession.szPath, PATH_BUFFER_CHARS, u"%s", path.c_str());
  if (vwLoadFile() != 0 || !gViewFile.start) abort();
}

void BM_SavePage(benchmark::State& state) {
  bench::openHeadlessScreen();
  gViewPage.lines = gnRows - 6;
  gViewPage.left = 0;
  gViewDisplay.modes.mode = VM_HEX;
  const size_t pageBytes = size_t(16 * gViewPage.lines);
  const std::u16string path = hostToDrivePath(files().big);
  // The bytes both sides write: the editor's page after 4 1 on its first byte.
  std::vector<char> bytes(pageBytes, 0);
  bytes[0] = 0x41;
  FILE* f = fopen(files().page.c_str(), "wb");
  if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || fclose(f) != 0) abort();
  const std::string conv = state.range(0) ? "conv=notrunc,fdatasync" : "conv=notrunc";

  bench::Turns t;
  // Each side's preparation names the round's page: pages of the last gibibyte, spread out.
  ULONGLONG prepared = 0, top = 0;
  auto nextPage = [&] {
    const ULONGLONG round = prepared++ / 2;
    top = kFileBytes - (1ull << 30) + round * 7919 * pageBytes % (1ull << 30) / pageBytes * pageBytes;
    top = std::min<ULONGLONG>(top, kFileBytes - pageBytes);
  };
  const bool ok = bench::runTurns(
      state, t, nextPage,
      [&] {
        return bench::runProgram({"dd", "if=" + files().page, "of=" + files().big, "bs=" + std::to_string(pageBytes),
                                  "seek=" + std::to_string(top), "oflag=seek_bytes", conv, "status=none"});
      },
      [&] {
        nextPage();
        loadView(path);
      },
      [&] {
        bench::queueKeys(u"41\ry");
        return vwHexEdit(gViewerSession.szPath, gViewFile.size, top, -1) == 0 && gViewFile.start && gViewFile.start[top] == 0x41;
      });
  vwFreeFile();
  if (ok) bench::reportTurns(state, t, "dd_ms");
  state.counters["page_bytes"] = double(pageBytes);
}

}  // namespace

BENCHMARK(BM_SavePage)->Arg(0)->Arg(1)->Iterations(15)->Unit(benchmark::kMillisecond);
