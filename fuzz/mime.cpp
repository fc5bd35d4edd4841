// Mail on any bytes: the header block (encoded words, charset names, folded lines) and the body
// reader (parts at any depth, transfer encodings, HTML bodies). Nothing reads outside the input
// and the text grows at most in proportion to it.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "viewer/docformats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  TEXTBUF headers{}, body{};
  AppendMimeHeaders(&headers, bytes, size);
  MimeMessageText(&body, std::string_view(bytes, size));
  CharsetToCodePage(bytes, size);
  if (headers.cchText > 2 * size + 64 || body.cchText > 2 * size + 64) std::abort();
  TextBufFree(&headers);
  TextBufFree(&body);
  return 0;
}
