// Command files (QLIST): the text in any encoding split into lines, and the grammar of each line.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "commands/qlist.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::quietStandardOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const std::u16string& line : SplitQlistText(bytes)) {
    if (line.size() > 1024) __builtin_trap();
    QLISTLINE parsed = ParseQlistLine(line);
    if (parsed.kind == QlistLineKind::Command && parsed.argument.size() > line.size()) __builtin_trap();
  }
  return 0;
}
