// The terminal renderer: bytes and time for a frame that changes every cell of a 250 x 200
// screen, and for a frame that changes one cell (a few dozen bytes).
#include <benchmark/benchmark.h>

#include <algorithm>

#include "platform/term_render.h"

namespace {

constexpr SHORT kCols = 250;
constexpr SHORT kRows = 200;

// Every cell gets the same character and attribute, 50,000 cells in all, so two screens with
// different arguments differ everywhere.
TermScreen filled(WCHAR c, WORD attr) {
  TermScreen s;
  s.cols = kCols;
  s.rows = kRows;
  CHAR_INFO cell{};
  cell.Char.UnicodeChar = c;
  cell.Attributes = attr;
  s.cells.assign(size_t(kCols) * kRows, cell);
  std::copy(std::begin(kConsoleDefaultPalette), std::end(kConsoleDefaultPalette), s.palette);
  return s;
}

void BM_FullChange(benchmark::State& state) {
  TermRenderer renderer;
  renderer.resize(kRows, kCols);
  TermScreen screens[2] = {filled(u'a', 0x1F), filled(u'\u2500', 0x2E)};
  std::string out;
  // Drawing screens[1] first means frame 0, which draws screens[0], already changes every cell;
  // the alternation keeps that true for each later frame.
  renderer.render(screens[1], out);
  size_t bytes = 0, frames = 0;
  for (auto _ : state) {
    // Emptied before each frame so that out.size() counts that frame's bytes alone.
    out.clear();
    renderer.render(screens[frames % 2], out);
    bytes += out.size();
    ++frames;
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes/frame"] = double(bytes) / double(frames);
  state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(BM_FullChange);

void BM_OneCellChange(benchmark::State& state) {
  TermRenderer renderer;
  renderer.resize(kRows, kCols);
  TermScreen screen = filled(u' ', 0x1F);
  screen.cursorVisible = true;
  screen.cursor = {10, 10};
  std::string out;
  renderer.render(screen, out);
  // Row 100, column 125, at index 25,125. The reference stays valid because the cell vector is
  // never resized.
  CHAR_INFO& cell = screen.cells[size_t(100) * kCols + 125];
  size_t bytes = 0, frames = 0;
  for (auto _ : state) {
    // Even frames write y on 0x1F and odd ones x on 0x4E, so the cell differs from the previous
    // frame each time, beginning with the blank drawn above.
    cell.Char.UnicodeChar = frames % 2 ? u'x' : u'y';
    cell.Attributes = frames % 2 ? 0x4E : 0x1F;
    out.clear();
    renderer.render(screen, out);
    bytes += out.size();
    ++frames;
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes/frame"] = double(bytes) / double(frames);
}
BENCHMARK(BM_OneCellChange);

}  // namespace
