// Listing a generated ZIP of 100,000 entries: the built-in reader next to `unzip -Z1` (the same
// directory, names only). The goal: the reader at most 1.0 times unzip. Each run also reports the
// bytes the listed entries take (records and names) per entry.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "archive/zipread.h"
#include "platform/pathmap.h"

namespace {

constexpr int kEntries = 100000;

// A stored ZIP of kEntries empty files, written once, directly (no archiver run needed).
const std::string& archive() {
  static const std::string path = [] {
    std::string p = "/tmp/qdr-archive-bench-" + std::to_string(getpid()) + ".zip";
    std::string local, central;
    auto put16 = [](std::string& s, unsigned v) { s += char(v & 0xFF), s += char(v >> 8 & 0xFF); };
    auto put32 = [&](std::string& s, unsigned v) { put16(s, v & 0xFFFF), put16(s, v >> 16); };
    for (int i = 0; i < kEntries; ++i) {
      std::string name = "folder" + std::to_string(i % 100) + "/entry-" + std::to_string(i) + ".txt";
      unsigned offset = unsigned(local.size());
      local += "PK\x03\x04";
      put16(local, 10), put16(local, 0), put16(local, 0), put32(local, 0x21000000), put32(local, 0);
      put32(local, 0), put32(local, 0), put16(local, unsigned(name.size())), put16(local, 0);
      local += name;
      central += "PK\x01\x02";
      put16(central, 0x031E), put16(central, 10), put16(central, 0), put16(central, 0), put32(central, 0x21000000);
      put32(central, 0), put32(central, 0), put32(central, 0), put16(central, unsigned(name.size()));
      put16(central, 0), put16(central, 0), put16(central, 0), put16(central, 0), put32(central, 0x81A40000);
      put32(central, offset);
      central += name;
    }
    // More than 65,535 entries: the Zip64 end record and its locator carry the counts.
    auto put64 = [&](std::string& s, unsigned long long v) { put32(s, unsigned(v & 0xFFFFFFFF)), put32(s, unsigned(v >> 32)); };
    std::string end = "PK\x06\x06";
    put64(end, 44), put16(end, 45), put16(end, 45), put32(end, 0), put32(end, 0);
    put64(end, kEntries), put64(end, kEntries), put64(end, central.size()), put64(end, local.size());
    end += "PK\x06\x07";
    put32(end, 0), put64(end, local.size() + central.size()), put32(end, 1);
    end += "PK\x05\x06";
    put16(end, 0), put16(end, 0), put16(end, 0xFFFF), put16(end, 0xFFFF);
    put32(end, unsigned(central.size())), put32(end, 0xFFFFFFFF), put16(end, 0);
    if (FILE* f = std::fopen(p.c_str(), "wb")) {
      std::fwrite(local.data(), 1, local.size(), f);
      std::fwrite(central.data(), 1, central.size(), f);
      std::fwrite(end.data(), 1, end.size(), f);
      std::fclose(f);
    }
    std::atexit([] { std::remove(archive().c_str()); });
    return p;
  }();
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
    ARCITEM item;
    while (arcZipNext(&item, &scratch, DWORD(entries)) == 0) {
      ++entries;
      bytes += sizeof(ARCITEM) + (item.name.size() + 1) * sizeof(char16_t);
    }
    arcZipClose(&info);
  }
  state.counters["entries"] = double(entries);
  state.counters["bytes_per_entry"] = entries ? double(bytes) / double(entries) : 0;
}

void UnzipZ1(benchmark::State& state) {
  std::string command = "unzip -Z1 " + archive() + " >/dev/null 2>&1";
  for (auto _ : state) benchmark::DoNotOptimize(std::system(command.c_str()));
}

}  // namespace

BENCHMARK(ZipReaderList)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(UnzipZ1)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
