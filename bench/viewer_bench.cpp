// Opening a file in the viewer, showing the first page, jumping to the end and paging back three
// times, through ViewFile with the keys queued: a 10 MB text file and a 4 GiB sparse file side by
// side. Goal: the same cost for both (`ratio` = sparse / text at most 1.5). `less +G` on the same
// files (in a pseudo-terminal through script(1), at most 60 s each) is printed as a reference.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/startup.h"
#include "platform/console.h"
#include "platform/pathmap.h"
#include "platform/wstr.h"
#include "settings/colors.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "viewer/load.h"
#include "viewer/state.h"

namespace {

struct Files {
  std::string root, text, sparse;
  Files() {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/qdrbench.XXXXXX";
    root = mkdtemp(pattern.data());
    text = root + "/text.txt";
    sparse = root + "/sparse.bin";
    FILE* f = fopen(text.c_str(), "w");
    for (long written = 0, i = 0; written < 10 * 1000 * 1000; ++i)
      written += fprintf(f, "%08ld the quick brown fox jumps over the lazy dog, line of a log file\n", i);
    fclose(f);
    int fd = open(sparse.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    if (fd < 0 || ftruncate(fd, 4ll << 30) != 0) abort();
    close(fd);
  }
  ~Files() {
    unlink(text.c_str());
    unlink(sparse.c_str());
    rmdir(root.c_str());
  }
};

Files& files() {
  static Files f;
  return f;
}

double gSeconds[2];

void openConsole() {
  static bool done = false;
  if (done) return;
  done = true;
  conHeadlessReset(120, 40);
  ghConOut = GetStdHandle(STD_OUTPUT_HANDLE);
  conResizeScreen(0x7fff, 0x7fff, 1, 0);
}

void BM_OpenEndPageBack(benchmark::State& state) {
  openConsole();
  std::u16string path = hostToDrivePath(state.range(0) ? files().sparse : files().text);
  double total = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    // The pushed keys are a stack: the last pushed is read first.
    for (KEYCODE key : {KEY_ESC, KEY_PGUP, KEY_PGUP, KEY_PGUP, KEY_END}) kbdPushKey(key);
    benchmark::DoNotOptimize(ViewFile(0, 0, 0, -1, path.c_str(), 0, 0));
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  gSeconds[state.range(0)] = total / double(state.iterations());
  state.counters["bytes"] = state.range(0) ? double(4ll << 30) : 10e6;
  state.counters["mode"] = double(gabViewModes.mode);
}
BENCHMARK(BM_OpenEndPageBack)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// `binary`: less first asks whether to show a binary file, answered with y.
double lessSeconds(const std::string& file, bool binary) {
  std::string command = std::string(binary ? "printf y | " : "") + "timeout 60 script -qec 'less +Gq " + file +
                        "' /dev/null >/dev/null 2>&1" + (binary ? "" : " </dev/null");
  auto start = std::chrono::steady_clock::now();
  int rc = system(command.c_str());
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return WEXITSTATUS(rc) == 124 ? -seconds : seconds;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (gSeconds[0] > 0 && gSeconds[1] > 0) {
    printf("viewer: 10 MB text %.3f ms, 4 GiB sparse %.3f ms, ratio %.2f (goal at most 1.5)\n", gSeconds[0] * 1e3,
           gSeconds[1] * 1e3, gSeconds[1] / gSeconds[0]);
    for (int i = 0; i < 2; ++i) {
      double s = lessSeconds(i ? files().sparse : files().text, i == 1);
      if (s < 0) printf("less +G on the %s: more than %.0f s (stopped)\n", i ? "4 GiB sparse file" : "10 MB text", -s);
      else printf("less +G on the %s: %.3f ms\n", i ? "4 GiB sparse file" : "10 MB text", s * 1e3);
    }
  }
  return 0;
}
