// Document text against the outside tools on the same files, in turns, medians of 9 turns a side:
// a generated 300-page PDF through the reader program (its start included) against
// `pdftotext -raw` (poppler-utils; goal: `ratio` at most 1.3), and a generated 20 MB .docx through
// the engine and the XML reduction against `7z x -so` of its word/document.xml (goal 1.5). Each
// side's processor time (this process's threads and the children it waited for) gives
// `cpu_ratio`, the figure to trust on a loaded machine; `load` is the load average at the end.
// Two costs of packages on their own: 300,000 one-letter slides (`us_per_part`, which should not
// grow with the number of parts: about 10 us), and a part whose headers claim 496 MiB while it
// holds 21 bytes (`ms` and `peak_growth_KiB`, both the cost of its text alone: a few ms, flat).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/turns.h"
#include "fs/qio.h"
#include "platform/pathmap.h"
#include "platform/process.h"
#include "platform/spawn.h"
#include "tests/tools/pdfwrite.h"
#include "tests/tools/zipwrite.h"
#include "viewer/doctext.h"
#include "viewer/ooxml.h"

namespace {

struct Fixture {
  std::string dir, pdf, docx;
  Fixture() {
    char pattern[] = "/tmp/qdrdocbench.XXXXXX";
    dir = mkdtemp(pattern);
    std::vector<std::string> pages;
    for (int p = 0; p < 300; ++p) {
      std::string page;
      for (int line = 0; line < 40; ++line)
        page += "Page " + std::to_string(p) + " line " + std::to_string(line) + " of the generated benchmark text\n";
      pages.push_back(page);
    }
    pdf = dir + "/bench.pdf";
    std::ofstream(pdf, std::ios::binary) << testing_pdf::makePdf(pages);
    mkdir((dir + "/word").c_str(), 0755);
    {
      std::ofstream xml(dir + "/word/document.xml", std::ios::binary);
      xml << "<w:document><w:body>";
      size_t written = 0;
      for (int i = 0; written < 20u << 20; ++i) {
        const std::string p = "<w:p><w:r><w:t>Paragraph " + std::to_string(i) +
                              " of the generated document, with &amp; entities</w:t><w:tab/><w:t>and tabs</w:t></w:r></w:p>";
        xml << p;
        written += p.size();
      }
      xml << "</w:body></w:document>";
    }
    docx = dir + "/bench.docx";
    const std::string self = platformExecutablePath();
    setenv("QDR_DOCTEXT_PROGRAM", (self.substr(0, self.rfind('/')) + "/../qdr_doctext").c_str(), 1);
    std::string output;
    procRunCapture({"sh", "-c", "cd \"$0\" && 7z a -tzip -mx=5 bench.docx word/document.xml", dir}, 600000, output);
  }
  ~Fixture() {
    std::string output;
    procRunCapture({"rm", "-rf", dir}, 60000, output);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void report(benchmark::State& state, const bench::Turns& turns, const char* toolName) {
  bench::reportTurns(state, turns, toolName);
  state.counters["qdr_cpu_ms"] = bench::median(turns.qdrCpu);
  state.counters["tool_cpu_ms"] = bench::median(turns.toolCpu);
  state.counters["load"] = bench::loadAverage();
}

void PdfText(benchmark::State& state) {
  Fixture& f = fixture();
  const std::u16string path = hostToDrivePath(f.pdf);
  size_t bytes = 0;
  bench::Turns turns;
  // One capture buffer for all the tool's turns: its growth is no part of the tool's time.
  std::string output;
  const auto byTool = [&] {
    return procRunCapture({"pdftotext", "-raw", f.pdf, "-"}, 600000, output) && !output.empty();
  };
  const auto byQdr = [&] {
    ULONGLONG count = 0;
    BYTE* text = GetIFilterText(path.c_str(), 1, &count);
    bytes = size_t(count);
    free(text);
    return text != nullptr;
  };
  if (!bench::runTurns(state, turns, [] {}, byTool, [] {}, byQdr)) return;
  report(state, turns, "tool_ms");
  state.counters["text_bytes"] = double(bytes);
}

void DocxText(benchmark::State& state) {
  Fixture& f = fixture();
  const std::u16string path = hostToDrivePath(f.docx);
  bench::Turns turns;
  // One capture buffer for all the tool's turns: its growth is no part of the tool's time.
  std::string output;
  const auto byTool = [&] {
    return procRunCapture({"7z", "x", "-so", f.docx, "word/document.xml"}, 600000, output) && !output.empty();
  };
  const auto byQdr = [&] {
    HANDLE h = qioCreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    ULONGLONG count = 0;
    BYTE* text = GetOoxmlText(h, 1, &count);
    free(text);
    qioCloseHandle(h);
    return text != nullptr;
  };
  if (bench::runTurns(state, turns, [] {}, byTool, [] {}, byQdr)) report(state, turns, "tool_ms");
}

// Writes `bytes` into the fixture's folder as `name` and gives its drive path.
std::u16string written(const std::string& name, const std::string& bytes) {
  const std::string path = fixture().dir + "/" + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return hostToDrivePath(path);
}

// The package's text through the engine, in ms; false when there is none.
bool packageText(const std::u16string& path, double& ms) {
  HANDLE h = qioCreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  const auto start = std::chrono::steady_clock::now();
  ULONGLONG count = 0;
  BYTE* text = GetOoxmlText(h, 1, &count);
  ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  free(text);
  qioCloseHandle(h);
  return text != nullptr;
}

void ManyParts(benchmark::State& state) {
  constexpr size_t kSlides = 300000;
  std::vector<std::pair<std::string, std::string>> slides;
  for (size_t i = 0; i < kSlides; ++i) slides.emplace_back("ppt/slides/slide" + std::to_string(i) + ".xml", "x");
  const std::u16string path = written("many.pptx", testing_zip::storedZip(slides));
  double ms = 0;
  for (auto _ : state)
    if (!packageText(path, ms)) return state.SkipWithError("the package gave no text");
  state.counters["us_per_part"] = ms * 1000 / kSlides;
}

void ClaimedSize(benchmark::State& state) {
  std::string bytes = testing_zip::storedZip({{"word/document.xml", "<w:p>0123456789</w:p>"}});
  const size_t central = bytes.find("PK\x01\x02");
  for (size_t at : {size_t(22), central + 24}) {
    bytes.replace(at, 4, std::string("\0\0\0\x1F", 4));  // 496 MiB claimed, 21 bytes held
  }
  const std::u16string path = written("claims.docx", bytes);
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  double ms = 0;
  for (auto _ : state)
    if (!packageText(path, ms)) return state.SkipWithError("the package gave no text");
  getrusage(RUSAGE_SELF, &after);
  state.counters["ms"] = ms;
  state.counters["peak_growth_KiB"] = double(after.ru_maxrss - before.ru_maxrss);
}

}  // namespace

BENCHMARK(ManyParts)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(ClaimedSize)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(PdfText)->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(DocxText)->Unit(benchmark::kMillisecond)->Iterations(9);
