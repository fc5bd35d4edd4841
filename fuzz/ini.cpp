// QDR.INI: the option record, its strings, upgrades of older versions and clamps.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/options.h"
#include "fuzz_support.h"
#include "ui/keys.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::quietStandardOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte says whether this is the start-up reading (which may queue a key).
  int startUp = data[0] & 1;
  SettingsProblems problems;
  ApplyIniBytes(std::span<const BYTE>(data + 1, size - 1), true, startUp, u"QDR.INI", &problems);
  gnPendingKeys = 0;
  return 0;
}
