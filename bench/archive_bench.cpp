// Listing a generated ZIP of 100,000 entries: the built-in reader into the list the archive window
// keeps, next to `unzip -Z1` (the same directory, names only). The goal: the reader at most 1.0
// times unzip. Each run also reports the bytes the listed entries take (records and names) per
// entry.
//
// The archive window on the same ZIP (read, volume built and sorted, the tree drawn, left with
// Esc), through the engine in turns with `7z l` and through the built-in reader in turns with
// `unzip -Z1`: goal at most 1.0x each, by the clock (`ratio`) and in processor time
// (`cpu_ratio`). `peak_over_volume` is the growth of the process's peak resident size while the
// window opens over the model storage the settled volume holds: goal at most 2.
//
// The archive engine on the same ZIP and its tree, one run each: listing next to `7z l` (goal at
// most 1.0x), extracting next to `7z x` (1.1x), creating ZIP and 7z at level 5 next to
// `7z a -mx5` with the same settings (`-mcu=on` for ZIP; 1.1x).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive/openarchive.h"
#include "bench/turns.h"
#include "archive/szengine.h"
#include "archive/szextract.h"
#include "archive/szread.h"
#include "archive/szupdate.h"
#include "archive/archiver.h"
#include "archive/arcwindow.h"
#include "archive/zipread.h"
#include "core/model.h"
#include "platform/console.h"
#include "platform/pathmap.h"
#include "ui/keys.h"
#include "ui/hooks.h"
#include "ui/screen.h"
#include "tests/tools/zipwrite.h"
#include "windows/archivewindow.h"

namespace {

constexpr int kEntries = 100000;

// A stored ZIP of kEntries empty files, written once, directly (no archiver run needed).
// The path is never freed: the removal at exit runs after the statics are gone.
const std::string& archive() {
  static const std::string& path = *new std::string([] {
    std::string p = "/tmp/qdr-archive-bench-" + std::to_string(getpid()) + ".zip";
    std::vector<std::pair<std::string, std::string>> items;
    for (int i = 0; i < kEntries; ++i)
      items.emplace_back("folder" + std::to_string(i % 100) + "/entry-" + std::to_string(i) + ".txt", "");
    const std::string bytes = testing_zip::storedZip(items);
    if (FILE* f = std::fopen(p.c_str(), "wb")) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    std::atexit([] { std::remove(archive().c_str()); });
    return p;
  }());
  return path;
}

void ZipReaderList(benchmark::State& state) {
  std::u16string path = hostToDrivePath(archive());
  size_t bytes = 0, entries = 0;
  for (auto _ : state) {
    ARCOPENINFO info{};
    ARCSCRATCH scratch{};
    bytes = entries = 0;
    if (arcZipOpen(path.c_str(), &info) != 0) {
      state.SkipWithError("the archive does not open");
      return;
    }
    ArcEntryList list;
    for (;;) {
      ARCITEM item;
      if (arcZipNext(&item, &scratch, DWORD(entries)) != 0) break;
      ++entries;
      list.add(item);
      bytes += sizeof(ArcEntry) + (item.name.size() + 1) * sizeof(char16_t);
    }
    arcZipClose(&info);
  }
  state.counters["entries"] = double(entries);
  state.counters["bytes_per_entry"] = entries ? double(bytes) / double(entries) : 0;
}

// What the window holds once it settled, seen from inside it (F12 runs the macro prompt's hook).
size_t gVolumeBytes = 0;
size_t gStoreBefore = 0;

// The window opened and left, in turns with its program's listing of the same archive: the
// engine with `7z l`, the built-in reader with `unzip -Z1`.
void ArchiveWindowOpen(benchmark::State& state) {
  const bool engine = state.range(0) != 0;
  if (engine && szLoadEngine() != 0) return state.SkipWithError("no archive engine (p7zip-full)");
  conHeadlessReset(120, 40);
  ghConOut = GetStdHandle(STD_OUTPUT_HANDLE);
  conResizeScreen(0x7fff, 0x7fff, 1, 0);
  gArcEngine.status = engine ? 0 : 2;
  gOpenArchive.pArchiver = arcBuiltInArchiver(u"ZIP");
  const std::u16string path = hostToDrivePath(archive());
  std::copy(path.begin(), path.end() + 1, gOpenArchive.szPath);
  gCommandHooks.macroPrompt = [](int) {
    gVolumeBytes = ModelStoreBytes() - gStoreBefore;
    return 0;
  };
  const std::vector<std::string> tool =
      engine ? std::vector<std::string>{"7z", "l", archive()} : std::vector<std::string>{"unzip", "-Z1", archive()};
  std::vector<double> peaks;
  bench::Turns t;
  const double loadBefore = bench::loadAverage();
  bench::runTurns(
      state, t, [] {}, [&] { return bench::runProgram(tool); }, [] {},
      [&] {
        gStoreBefore = ModelStoreBytes();
        const size_t rss = bench::statusBytes("VmRSS:");
        bench::restartPeak();
        kbdPushKey(KEY_ESC);
        kbdPushKey(KEY_F12);
        const bool opened = BuildArchiveWindow(u"", -1) == 1;
        peaks.push_back(double(bench::statusBytes("VmHWM:") - rss));
        return opened;
      });
  gCommandHooks.macroPrompt = nullptr;
  bench::reportTurns(state, t, engine ? "7z_l_ms" : "unzip_Z1_ms");
  state.counters["volume_bytes"] = double(gVolumeBytes);
  state.counters["peak_over_volume"] = gVolumeBytes ? bench::median(peaks) / double(gVolumeBytes) : 0;
  state.counters["load_before"] = loadBefore;
  state.counters["load"] = bench::loadAverage();
}

void UnzipZ1(benchmark::State& state) {
  archive();
  for (auto _ : state) benchmark::DoNotOptimize(bench::runProgram({"unzip", "-Z1", archive()}));
}

// The tree of the generated ZIP, extracted once by the engine's own program.
const std::string& tree() {
  static const std::string& path = *new std::string([] {
    std::string p = "/tmp/qdr-archive-bench-tree-" + std::to_string(getpid());
    bench::runProgram({"7z", "x", "-bd", "-bso0", "-o" + p, archive()});
    std::atexit([] { bench::removeTree(tree()); });
    return p;
  }());
  return path;
}

void EngineList(benchmark::State& state) {
  if (szLoadEngine() != 0) return state.SkipWithError("no archive engine (p7zip-full)");
  const std::u16string path = hostToDrivePath(archive());
  size_t entries = 0;
  for (auto _ : state) {
    ARCOPENINFO info{};
    ARCSCRATCH scratch{};
    if (szOpenArchive(path.c_str(), &info) != 0) return state.SkipWithError("the archive does not open");
    ARCITEM item;
    for (entries = 0; entries < info.itemCount && szReadItem(&item, &scratch, DWORD(entries)) == 0;) ++entries;
    szReaderClose(&info);
  }
  state.counters["entries"] = double(entries);
}

void SevenZipList(benchmark::State& state) {
  archive();
  for (auto _ : state) benchmark::DoNotOptimize(bench::runProgram({"7z", "l", archive()}));
}

void EngineExtract(benchmark::State& state) {
  if (szLoadEngine() != 0) return state.SkipWithError("no archive engine (p7zip-full)");
  const std::string out = "/tmp/qdr-archive-bench-x-" + std::to_string(getpid());
  const std::u16string path = hostToDrivePath(archive()), target = hostToDrivePath(out);
  const WCHAR* all[] = {u"*"};
  for (auto _ : state) {
    if (szExtractItems(path.c_str(), target.c_str(), 1, all, 1) != 0) state.SkipWithError("the extraction fails");
    state.PauseTiming();
    bench::removeTree(out);
    state.ResumeTiming();
  }
}

void SevenZipExtract(benchmark::State& state) {
  const std::string out = "/tmp/qdr-archive-bench-y-" + std::to_string(getpid());
  for (auto _ : state) {
    benchmark::DoNotOptimize(bench::runProgram({"7z", "x", "-bd", "-bso0", "-o" + out, archive()}));
    state.PauseTiming();
    bench::removeTree(out);
    state.ResumeTiming();
  }
}

// The files of the tree as items named by their paths below it.
struct TreeItems {
  std::vector<std::u16string> sources, names;
  std::vector<ARCADDITEM> items;
  TreeItems() {
    for (const auto& e : std::filesystem::recursive_directory_iterator(tree())) {
      if (!e.is_regular_file()) continue;
      const std::string name = e.path().lexically_relative(tree()).string();
      names.push_back(std::u16string(name.begin(), name.end()));  // ASCII names
      sources.push_back(hostToDrivePath(tree() + "/" + name));
    }
    for (size_t i = 0; i < names.size(); ++i) items.push_back({sources[i].c_str(), names[i].c_str()});
  }
};

void EngineCreate(benchmark::State& state, const char16_t* word, const char* extension) {
  if (szLoadEngine() != 0) return state.SkipWithError("no archive engine (p7zip-full)");
  static TreeItems items;
  const std::string out = "/tmp/qdr-archive-bench-c-" + std::to_string(getpid()) + extension;
  const std::u16string target = hostToDrivePath(out);
  for (auto _ : state) {
    DWORD unreadable = 0;
    if (szArchiveFiles(target.c_str(), word, 5, nullptr, nullptr, items.items.data(), DWORD(items.items.size()),
                       &unreadable) != 0)
      state.SkipWithError("the archive is not written");
  }
  std::remove(out.c_str());
}

void SevenZipCreate(benchmark::State& state, const char* switches, const char* extension) {
  const std::string out = "/tmp/qdr-archive-bench-d-" + std::to_string(getpid()) + extension;
  for (auto _ : state) {
    std::remove(out.c_str());
    std::vector<std::string> args{"7z", "a", "-bd", "-bso0"};
    std::istringstream words(switches);
    for (std::string w; words >> w;) args.push_back(w);
    args.push_back(out);
    args.push_back(".");
    benchmark::DoNotOptimize(bench::runProgram(args, tree()));
  }
  std::remove(out.c_str());
}

}  // namespace

BENCHMARK(EngineList)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(SevenZipList)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(EngineExtract)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(SevenZipExtract)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(EngineCreate, zip, u"ZIP", ".zip")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(SevenZipCreate, zip, "-tzip -mx5 -mcu=on", ".zip")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(EngineCreate, sevenzip, u"7Z", ".7z")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(SevenZipCreate, sevenzip, "-t7z -mx5", ".7z")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(ArchiveWindowOpen)->ArgName("engine")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(ZipReaderList)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(UnzipZ1)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
