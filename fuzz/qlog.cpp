// Saved volume files: any bytes are read as a file to load and to merge, once as a whole image and
// once as a file read in small pieces (the reader's window then moves inside records, lines and
// the trailer), the second with every file array built on the reading thread; both readings must
// agree. Whatever was taken is released again, so every input
// starts from an empty ring.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "commands/qlogfile.h"
#include "core/ring.h"
#include "fuzz_support.h"

namespace {

void releaseAll() {
  while (gnDisks && gpdiFirst) ReleaseVolume(gpdiFirst);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::quietStandardOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const BYTE> bytes(data, size);
  int fLoad = size && (data[size / 2] & 1);
  bool whole = DecodeQlog(bytes, fLoad) == QlogRead::Restored;
  releaseAll();
  size_t at = 0, piece = 1 + (size ? data[size - 1] % 97 : 0);
  QlogReadFn read = [&](BYTE* to, size_t room) {
    size_t n = std::min({room, piece, size - at});
    if (n) std::memcpy(to, data + at, n);
    at += n;
    return n;
  };
  gnQlogBuilders = -1;
  bool pieces = DecodeQlog(size, read, fLoad) == QlogRead::Restored;
  gnQlogBuilders = 0;
  releaseAll();
  if (whole != pieces) std::abort();
  return 0;
}
