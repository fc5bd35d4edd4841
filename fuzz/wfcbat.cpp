// The one-line WFC.BAT rewrite: the split into program and arguments and the placeholders.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "viewer/comparecmd.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::quietStandardOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string line(reinterpret_cast<const char*>(data), size);
  std::string program, arguments;
  SplitWfcLine(line, &program, &arguments);
  if (program.size() + arguments.size() > line.size()) __builtin_trap();
  std::u16string out = RewriteWfcArguments(arguments, u"C:\\a b\\first.txt", u"C:\\second;$x.txt", 25, 80);
  // The rewrite never holds more than the two quoted paths and the size for each byte.
  if (out.size() > 64 * (arguments.size() + 1)) __builtin_trap();
  return 0;
}
