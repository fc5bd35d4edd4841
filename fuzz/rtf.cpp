// The RTF reader on any bytes: control words with any parameters, \bin counts past the end,
// groups deeper than its stack, \uN fallbacks. The text is never longer than the input.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "viewer/docformats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TEXTBUF text{};
  RtfTextAppend(&text, std::string_view(reinterpret_cast<const char*>(data), size));
  if (text.cchText > size) std::abort();
  TextBufFree(&text);
  return 0;
}
