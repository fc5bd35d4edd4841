// QNOLOG.INI: the folders never logged, and the test of a path against them.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/nolog.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::quietStandardOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SettingsProblems problems;
  ApplyNoLogBytes(std::span<const BYTE>(data, size), u"QNOLOG.INI", &problems);
  for (const char16_t* path : {u"C:\\", u"C:\\tmp", u"D:\\a\\b\\$RECYCLE.BIN", u"C:\\proc\\1\\fd"})
    for (int level = 0; level < 3; ++level) (void)IsNoLogPath(level, path);
  FreeNoLogList();
  return 0;
}
