// Saved volume files: any bytes are read as a file to load and to merge; whatever was taken is
// released again, so every input starts from an empty ring.
#include <cstddef>
#include <cstdint>
#include <span>

#include "commands/qlogfile.h"
#include "core/ring.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::quietStandardOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const BYTE> bytes(data, size);
  (void)DecodeQlog(bytes, size && (data[size / 2] & 1));
  while (gnDisks && gpdiFirst) ReleaseVolume(gpdiFirst);
  return 0;
}
