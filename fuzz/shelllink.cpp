// The shell link reader on any bytes, both forms: the input as it is (a desktop entry, or any
// text), and behind a valid binary header (the link flags taken from the input), so that the
// id list, link information and string data are read from fuzzed bytes. A target read back is
// never longer than the input allows.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/shelllink.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::string binary(0x4C, '\0');
  const unsigned char header[20] = {0x4C, 0, 0, 0, 0x01, 0x14, 0x02, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
  binary.replace(0, 20, reinterpret_cast<const char*>(header), 20);
  for (size_t i = 0; i < 4 && i < size; ++i) binary[0x14 + i] = input[i];
  binary += input;
  for (const std::string& bytes : {input, binary}) {
    IShellLinkW link;
    if (link.LoadFromBytes(bytes, u"C:\\links\\") != S_OK) continue;
    WCHAR path[4096], text[4096];
    link.GetPath(path, 4096, nullptr, 0);
    link.GetArguments(text, 4096);
    link.GetDescription(text, 4096);
    link.GetWorkingDirectory(text, 4096);
    std::u16string target(path);
    if (target.empty() || target.size() > bytes.size() + 4096) std::abort();
  }
  return 0;
}
