// The compare's line-up (load, decode, hash, match; no screen) on two generated 100,000-line
// files next to diff with the nearest options, and the byte compare of two equal 1 GiB files next
// to cmp. Goals: the line-up at most 1.5x diff in each case, the byte compare at most 1.2x cmp.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/turns.h"
#include "ops/bytecompare.h"
#include "ops/opsupport.h"
#include "platform/wstr.h"
#include "viewer/lfc.h"

namespace {

constexpr int kLines = 100000;

std::string line(std::mt19937& r, int n) {
  return "value " + std::to_string(n) + " = compute(" + std::to_string(r() % 100000) + ", alpha, beta);\n";
}

// The four cases: scattered changes, a moved 500-line block, a 3,000-line insertion (with Sync),
// all lines different.
struct Pair {
  std::string left, right;
  int sync;
};
Pair makePair(int kind) {
  std::mt19937 r(7);
  std::vector<std::string> base;
  for (int i = 0; i < kLines; ++i) base.push_back(line(r, i));
  std::vector<std::string> other = base;
  switch (kind) {
    case 0:
      for (int i = 50; i < kLines; i += 97) other[size_t(i)] = "changed " + other[size_t(i)];
      break;
    case 1: {
      std::vector<std::string> block(other.begin() + 20000, other.begin() + 20500);
      other.erase(other.begin() + 20000, other.begin() + 20500);
      other.insert(other.begin() + 70000, block.begin(), block.end());
      break;
    }
    case 2:
      for (int i = 0; i < 3000; ++i) other.insert(other.begin() + 50000, "inserted " + std::to_string(i) + "\n");
      break;
    default:
      for (std::string& s : other) s = "other " + s;
  }
  Pair p{"", "", kind == 2};
  for (const std::string& s : base) p.left += s;
  for (const std::string& s : other) p.right += s;
  return p;
}

const Pair& pairOf(int kind) {
  static Pair pairs[4] = {makePair(0), makePair(1), makePair(2), makePair(3)};
  return pairs[kind];
}

std::string folder() {
  static std::string dir = [] {
    std::string pattern = "/tmp/qdrlfcbench.XXXXXX";
    return std::string(mkdtemp(pattern.data()));
  }();
  return dir;
}

std::string writePair(int kind) {
  std::string base = folder() + "/case" + std::to_string(kind);
  std::ofstream(base + ".left", std::ios::binary) << pairOf(kind).left;
  std::ofstream(base + ".right", std::ios::binary) << pairOf(kind).right;
  return base;
}

void BM_LineUp(benchmark::State& state) {
  int kind = int(state.range(0));
  std::string base = writePair(kind);
  std::u16string left = lineFromHost(base + ".left"), right = lineFromHost(base + ".right");
  for (auto _ : state) {
    LFCCONTEXT c;
    if (lfcLoadFile(c.files[0], left.c_str()) || lfcLoadFile(c.files[1], right.c_str())) state.SkipWithError("load");
    for (LFCFILE& f : c.files) lfcDetectEncoding(f);
    c.opt.caseInsensitive = 1;
    c.opt.white = 1;
    c.opt.empty = 1;
    c.opt.sync = pairOf(kind).sync;
    benchmark::DoNotOptimize(lfcLineUp(c));
  }
}
BENCHMARK(BM_LineUp)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Diff(benchmark::State& state) {
  std::string base = writePair(int(state.range(0)));
  const std::vector<std::string> args{"diff", "-i", "-b", "-B", base + ".left", base + ".right"};
  for (auto _ : state) benchmark::DoNotOptimize(bench::runProgram(args));
}
BENCHMARK(BM_Diff)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(1);

// Two equal files of 1 GiB (written, so that both are read from the page cache alike).
std::string bigPair() {
  static std::string base = [] {
    std::string b = folder() + "/big";
    std::string block(1 << 20, 'q');
    for (const char* side : {".a", ".b"}) {
      std::ofstream out(b + side, std::ios::binary);
      for (int i = 0; i < 1024; ++i) out << block;
    }
    return b;
  }();
  return base;
}

void BM_CompareFileBytes(benchmark::State& state) {
  std::string base = bigPair();
  std::u16string a = lineFromHost(base + ".a"), b = lineFromHost(base + ".b");
  OpsProgressBytes bytes;
  for (auto _ : state) benchmark::DoNotOptimize(CompareFileBytes(a.c_str(), b.c_str(), bytes));
}
BENCHMARK(BM_CompareFileBytes)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Cmp(benchmark::State& state) {
  std::string base = bigPair();
  const std::vector<std::string> args{"cmp", "-s", base + ".a", base + ".b"};
  for (auto _ : state) benchmark::DoNotOptimize(bench::runProgram(args));
}
BENCHMARK(BM_Cmp)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
