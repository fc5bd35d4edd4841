// The command line's option pass: the input is the argument list (UTF-16, arguments separated by
// NUL), given to the parser after the program name as it would come from the shell.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "windows/startup.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::quietStandardOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text = fuzzing::wideText(data, size);
  std::vector<std::u16string> args{u"qdr64"};
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find(u'\0', at);
    if (end == std::u16string::npos) end = text.size();
    args.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  std::vector<WCHAR*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  gStart = STARTOPTIONS{};
  ParseCommandLine(int(args.size()), argv.data());
  return 0;
}
