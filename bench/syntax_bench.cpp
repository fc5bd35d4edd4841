// Syntax colouring of large files through the whole build (read, decode, format or lex, styled
// text, folded view), with the definition files already read:
// - a generated C source of 100 MB (QDR_BENCH_SYNTAX_MIB sets the size): goal a peak memory of at
//   most 8x the file (`peak_ratio`);
// - 100 MB of JSON next to `jq .` and 100 MB of XML next to `xmllint --format`, one run each:
//   goals a time of at most 1.0x and a peak memory of at most 2x the tool's (`time_ratio`,
//   `memory_ratio`). The tools' figures come from /usr/bin/time.
// - HTML pages of 2,000,000 and 4,000,000 processing instructions never closed ("<?a>"): the second
//   should take about twice the first (`doubling_ratio`, goal at most 2.5), not four times;
// - C sources of 125,000 and 250,000 blocks that open on one long line and close on lines of their
//   own: the same doubling goal (`doubling_ratio`).
// Peak memory is the process's high-water mark, reset before each build (/proc/self/clear_refs).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/turns.h"
#include "core/neighbours.h"
#include "fs/qio.h"
#include "platform/pathmap.h"
#include "platform/wstr.h"
#include "viewer/session.h"
#include "viewer/state.h"
#include "viewer/syntax.h"
#include "viewer/syntaxdefs.h"

namespace {

long long mib() {
  const char* v = getenv("QDR_BENCH_SYNTAX_MIB");
  return (v && atoll(v) > 0 ? atoll(v) : 100) << 20;
}

std::string tempPath(const char* name) {
  const char* base = getenv("TMPDIR");
  return std::string(base && *base ? base : "/tmp") + "/qdrsyntaxbench-" + std::to_string(getpid()) + name;
}

// The peak resident size since the last reset, in bytes.
long long peakBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return atoll(line.c_str() + 6) * 1024;
  return 0;
}
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void write(const std::string& path, long long size, const std::string& head, const std::string& unit,
           const std::string& separator, const std::string& tail) {
  std::ofstream out(path, std::ios::binary);
  out << head;
  long long written = static_cast<long long>(head.size());
  for (long long i = 0; written < size; ++i) {
    if (i) out << separator;
    out << unit;
    written += static_cast<long long>(unit.size() + separator.size());
  }
  out << tail;
}

struct Built {
  double seconds;
  long long peak;
};

// One build of the file, as the viewer's loader runs it.
Built build(const std::string& host) {
  const std::u16string path = hostToDrivePath(host);
  qswprintf(gViewerSession.szPath, PATH_BUFFER_CHARS, u"%s", path.c_str());
  HANDLE h = qioCreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0);
  LARGE_INTEGER size{};
  qioGetFileSizeEx(h, &size);
  resetPeak();
  const auto start = std::chrono::steady_clock::now();
  ULONGLONG bytes = 0;
  const BYTE* styles = nullptr;
  const BYTE* view = vwBuildSyntaxText(h, ULONGLONG(size.QuadPart), &bytes, &styles);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const long long peak = peakBytes();
  if (!view) fprintf(stderr, "syntax_bench: %s was not coloured\n", host.c_str());
  vwFreeSyntaxBuffers();
  qioCloseHandle(h);
  return {seconds, peak};
}

// A tool's time and peak memory on the file (/usr/bin/time), or zeros when it is missing.
Built tool(const std::vector<std::string>& command) {
  const std::string report = tempPath(".time");
  std::vector<std::string> args{"/usr/bin/time", "-f", "%e %M", "-o", report};
  args.insert(args.end(), command.begin(), command.end());
  if (!bench::runProgram(args)) return {0, 0};
  double seconds = 0;
  long long kib = 0;
  FILE* f = fopen(report.c_str(), "r");
  if (f && fscanf(f, "%lf %lld", &seconds, &kib) != 2) seconds = 0;
  if (f) fclose(f);
  unlink(report.c_str());
  return {seconds, kib * 1024};
}

void prepare() {
  static bool done = false;
  if (done) return;
  qswprintf(gSyntaxDefs.programFolder, 260, u"%s", hostToDrivePath(QDR_SOURCE_DIR "/data").c_str());
  vwLoadLanguages();
  gViewDisplay.attrText = 0x1F;
  done = true;
}

void BM_SyntaxCSource(benchmark::State& state) {
  prepare();
  const std::string path = tempPath(".c");
  const long long size = mib();
  // Functions of a few lines, as source files hold them (every block is a fold record).
  write(path, size, "#include <stdio.h>\n",
        "/* Sums the even values of a table. */\nstatic long sum_even(const int* table, size_t count) {\n"
        "  long total = 0;\n  for (size_t i = 0; i < count; ++i) {\n    if (table[i] % 2 == 0) total += table[i];\n"
        "  }\n  printf(\"%ld\\n\", total);  // the sum\n  return total;\n}\n\n",
        "", "");
  for (auto _ : state) {
    const Built b = build(path);
    state.counters["seconds"] = b.seconds;
    state.counters["peak_ratio"] = double(b.peak) / double(size);
  }
  unlink(path.c_str());
}

void BM_SyntaxJsonAgainstJq(benchmark::State& state) {
  prepare();
  const std::string path = tempPath(".json");
  write(path, mib(), "[", "{\"id\":12345,\"name\":\"item\",\"tags\":[\"a\",\"b\"],\"ok\":true}", ",", "]");
  for (auto _ : state) {
    const Built b = build(path);
    const Built jq = tool({"jq", ".", path});
    state.counters["time_ratio"] = jq.seconds > 0 ? b.seconds / jq.seconds : 0;
    state.counters["memory_ratio"] = jq.peak > 0 ? double(b.peak) / double(jq.peak) : 0;
  }
  unlink(path.c_str());
}

void BM_SyntaxXmlAgainstXmllint(benchmark::State& state) {
  prepare();
  const std::string path = tempPath(".xml");
  write(path, mib(), "<?xml version=\"1.0\"?><items>", "<item id=\"12345\"><name>item &amp; co</name><ok/></item>", "",
        "</items>");
  for (auto _ : state) {
    const Built b = build(path);
    const Built lint = tool({"xmllint", "--format", path});
    state.counters["time_ratio"] = lint.seconds > 0 ? b.seconds / lint.seconds : 0;
    state.counters["memory_ratio"] = lint.peak > 0 ? double(b.peak) / double(lint.peak) : 0;
  }
  unlink(path.c_str());
}

void BM_SyntaxHtmlOpenInstructions(benchmark::State& state) {
  prepare();
  double seconds[2] = {};
  for (auto _ : state) {
    for (int i = 0; i < 2; ++i) {
      const std::string path = tempPath(".html");
      write(path, (i + 1) * 8000000LL, "", "<?a>", "", "<p>end</p>");
      seconds[i] = build(path).seconds;
      unlink(path.c_str());
    }
  }
  state.counters["seconds"] = seconds[1];
  state.counters["doubling_ratio"] = seconds[0] > 0 ? seconds[1] / seconds[0] : 0;
}

void BM_SyntaxBlocksOnOneLine(benchmark::State& state) {
  prepare();
  double seconds[2] = {};
  for (auto _ : state) {
    for (int i = 0; i < 2; ++i) {
      const std::string path = tempPath(".c");
      const size_t blocks = (i + 1) * 125000;
      std::string text = std::string(blocks, '{') + "\n";
      for (size_t b = 0; b < blocks; ++b) text += "}\n";
      std::ofstream(path, std::ios::binary) << text;
      seconds[i] = build(path).seconds;
      unlink(path.c_str());
    }
  }
  state.counters["seconds"] = seconds[1];
  state.counters["doubling_ratio"] = seconds[0] > 0 ? seconds[1] / seconds[0] : 0;
}

}  // namespace

BENCHMARK(BM_SyntaxBlocksOnOneLine)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_SyntaxHtmlOpenInstructions)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_SyntaxCSource)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_SyntaxJsonAgainstJq)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_SyntaxXmlAgainstXmllint)->Iterations(1)->Unit(benchmark::kSecond);
