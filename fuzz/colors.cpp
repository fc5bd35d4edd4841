// QCOLORS.INI: the colour rules of names and paths, and the screen colour bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/colorrules.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::quietStandardOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SettingsProblems problems;
  ApplyColorBytes(std::span<const BYTE>(data, size), u"QCOLORS.INI", &problems);
  FreeColorRules();
  return 0;
}
