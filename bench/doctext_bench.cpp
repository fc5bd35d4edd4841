// Document text against the outside tools on the same files, in turns, medians of 5: a generated
// 300-page PDF through the reader program (its start included) against `pdftotext -raw`
// (poppler-utils; goal: `ratio` at most 1.3), and a generated 20 MB .docx through the engine and
// the XML reduction against `7z x -so` of its word/document.xml (goal 1.5).
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "fs/qio.h"
#include "platform/pathmap.h"
#include "platform/process.h"
#include "platform/spawn.h"
#include "tests/tools/pdfwrite.h"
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

double medianSeconds(const std::function<void()>& run) {
  std::vector<double> times;
  for (int i = 0; i < 5; ++i) {
    const auto start = std::chrono::steady_clock::now();
    run();
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[2];
}

void report(benchmark::State& state, double ours, double theirs) {
  state.counters["ours_ms"] = ours * 1000;
  state.counters["tool_ms"] = theirs * 1000;
  state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
}

void PdfText(benchmark::State& state) {
  Fixture& f = fixture();
  const std::u16string path = hostToDrivePath(f.pdf);
  for (auto _ : state) {
    size_t bytes = 0;
    const double ours = medianSeconds([&] {
      ULONGLONG count = 0;
      BYTE* text = GetIFilterText(path.c_str(), 1, &count);
      bytes = size_t(count);
      free(text);
    });
    std::string output;
    const double theirs = medianSeconds([&] { procRunCapture({"pdftotext", "-raw", f.pdf, "-"}, 600000, output); });
    report(state, ours, output.empty() ? 0 : theirs);
    state.counters["text_bytes"] = double(bytes);
  }
}

void DocxText(benchmark::State& state) {
  Fixture& f = fixture();
  const std::u16string path = hostToDrivePath(f.docx);
  for (auto _ : state) {
    const double ours = medianSeconds([&] {
      HANDLE h = qioCreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
      ULONGLONG count = 0;
      BYTE* text = GetOoxmlText(h, 1, &count);
      free(text);
      qioCloseHandle(h);
    });
    std::string output;
    const double theirs =
        medianSeconds([&] { procRunCapture({"7z", "x", "-so", f.docx, "word/document.xml"}, 600000, output); });
    report(state, ours, theirs);
  }
}

}  // namespace

BENCHMARK(PdfText)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(DocxText)->Unit(benchmark::kMillisecond)->Iterations(1);
