// The version resource of a Windows program file: PE headers, the resource tree and the
// VS_VERSIONINFO blocks, read from memory.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz_support.h"
#include "search/describe.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::quietStandardOutput();
  return 0;
}

namespace {

struct Memory {
  const uint8_t* data;
  size_t size;
};

bool readMemory(void* context, ULONGLONG offset, void* buffer, size_t n) {
  auto* m = static_cast<Memory*>(context);
  if (offset > m->size || n > m->size - offset) return false;
  memcpy(buffer, m->data + offset, n);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Memory memory{data, size};
  BYTESOURCE source{size, readMemory, &memory};
  WCHAR version[80], description[257];
  VersionTextFromImage(source, version, description);
  return 0;
}
