// HTML reduced to text on any UTF-16 text: unterminated tags, script and style without an end,
// references of any length. The text is never longer than the input plus its last line end.
#include <cstdint>
#include <cstdlib>

#include "fuzz_support.h"
#include "viewer/docformats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string html = fuzzing::wideText(data, size);
  TEXTBUF text{};
  HtmlTextAppend(&text, html.data(), html.size());
  if (text.cchText > html.size() + 1) std::abort();
  TextBufFree(&text);
  return 0;
}
