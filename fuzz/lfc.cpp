// The compare engine on two random files and random options: every line of both files appears
// once, in order, and a pair is marked equal exactly when its lines compare equal.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "viewer/lfc.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::quietStandardOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  // Two option bytes, then the left file up to the first 0xFF byte and the right file after it.
  BYTE a = data[0], b = data[1];
  std::string rest(reinterpret_cast<const char*>(data) + 2, size - 2);
  size_t cut = rest.find('\xFF');
  std::string left = rest.substr(0, cut), right = cut == std::string::npos ? "" : rest.substr(cut + 1);
  LFCCONTEXT c;
  const std::string* texts[2] = {&left, &right};
  for (int side = 0; side < 2; ++side) {
    LFCFILE& f = c.files[side];
    f.data.assign(texts[side]->begin(), texts[side]->end());
    f.data.insert(f.data.end(), 4, 0);
    f.size = texts[side]->size();
    lfcDetectEncoding(f);
  }
  c.opt.caseInsensitive = a & 1;
  c.opt.white = (a >> 1) & 1;
  c.opt.empty = (a >> 2) & 1;
  c.opt.hex = (a >> 3) & 1;
  c.opt.oem = (a >> 4) & 1;
  c.opt.sync = (a >> 5) & 1;
  c.opt.blockSize = 1 + b % 9;
  if (lfcLineUp(c) != 0) return 0;
  if (!(a & 0x40)) {
    c.window = 1 + (b >> 4);  // a small window takes the search's other paths
    if (lfcMatchLines(c) != 0) return 0;
  }
  int next[2] = {0, 0};
  for (const LFCPAIR& p : c.pairs) {
    if (p.left < 0 && p.right < 0) __builtin_trap();
    if (p.left >= 0 && p.left != next[0]++) __builtin_trap();
    if (p.right >= 0 && p.right != next[1]++) __builtin_trap();
    bool both = p.left >= 0 && p.right >= 0;
    if (p.equal != (both && lfcLinesEqual(c, p.left, p.right))) __builtin_trap();
  }
  if (next[0] != int(c.files[0].lines.size()) || next[1] != int(c.files[1].lines.size())) __builtin_trap();
  return 0;
}
