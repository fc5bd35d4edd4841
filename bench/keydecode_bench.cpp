// Decoding speed of terminal input: a 1 MiB stream mixing typed text, control keys, legacy and
// kitty key sequences, mouse reports and bracketed pastes, decoded whole and in 4 KiB reads.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "platform/keydecode.h"

namespace {

// The generator's seed is fixed, so each run builds the same bytes for a given size and mode. With
// kitty set, about half the pieces come from kKitty and the rest from kLegacy.
std::string mixedStream(size_t size, bool kitty) {
  static const char* const kLegacy[] = {
      "a",          "Hello, world ",      "\xc3\xa9\xd0\xb6\xe4\xb8\xad", "\xf0\x9f\x98\x80", "\r",
      "\x7f",       "\x01",               "\x1bx",                        "\x1bOP",           "\x1b[1;5A",
      "\x1b[15;2~", "\x1b[Z",             "\x1b[27;5;105~",               "\x1b[65;6u",       "\x1b[<0;10;5M",
      "\x1b[<0;10;5m", "\x1b[<64;3;4M",   "\x1b[I",                       "\x1b[O",
      "\x1b[200~pasted text\r\nsecond line\x1b[201~",
  };
  static const char* const kKitty[] = {
      "\x1b[97;;97u",  "\x1b[97;1:3u", "\x1b[57441;2u", "\x1b[57441;1:3u", "\x1b[1092::97;5u",
      "\x1b[57399;129u", "\x1b[1;5:2A", "\x1b[13~",     "\x1b[27u",        "\x1b[<32;11;5M",
  };
  std::mt19937 rng(42);
  std::string out;
  // The loop overshoots by less than one piece, and the longest, the bracketed paste, has 36
  // bytes, so 64 spare bytes avoid a reallocation.
  out.reserve(size + 64);
  while (out.size() < size) {
    if (kitty && rng() % 2) out += kKitty[rng() % std::size(kKitty)];
    else out += kLegacy[rng() % std::size(kLegacy)];
  }
  // The cut to the exact size can fall inside a sequence or a UTF-8 character.
  out.resize(size);
  return out;
}

// A chunk of 1 << 20 feeds the stream in one call; 4096 makes 256 calls, whose borders can split a
// sequence, so the decoder has to carry it over.
void decodeStream(benchmark::State& state, bool kitty, size_t chunk) {
  const std::string stream = mixedStream(1 << 20, kitty);
  std::vector<INPUT_RECORD> out;
  KeyboardState keys;
  for (auto _ : state) {
    InputDecoder decoder(&keys);
    decoder.setKittyFlags(kitty ? kKittyAllFlags : 0);
    // Clearing keeps the capacity, so later passes hardly pay for growing the vector.
    out.clear();
    for (size_t at = 0; at < stream.size(); at += chunk) {
      decoder.feed(std::string_view(stream).substr(at, chunk), 0, out);
    }
    // The stream may end in an unfinished sequence, so the decoder is flushed before the pass
    // ends.
    decoder.flushPending(10000, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stream.size()));
  // Since each pass clears the vector, this is the record count of the last pass, not a sum.
  state.counters["records"] = static_cast<double>(out.size());
}

void BM_DecodeLegacyWhole(benchmark::State& state) { decodeStream(state, false, 1 << 20); }
void BM_DecodeLegacyReads(benchmark::State& state) { decodeStream(state, false, 4096); }
void BM_DecodeKittyReads(benchmark::State& state) { decodeStream(state, true, 4096); }

BENCHMARK(BM_DecodeLegacyWhole)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeLegacyReads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeKittyReads)->Unit(benchmark::kMillisecond);

}  // namespace
