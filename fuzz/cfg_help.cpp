// QDR.HLP's configuration chapter: the section index on the raw bytes and the reflow.
#include <cstddef>
#include <cstdint>
#include <span>

#include "cfg/help.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::quietStandardOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte chooses the section the window opens at.
  int section = data[0] % 10;
  CfgHelpText text = cfgHelpText(std::span<const BYTE>(data + 1, size - 1), section);
  for (const auto& line : text.lines)
    if (line.size() > 78) __builtin_trap();
  return 0;
}
