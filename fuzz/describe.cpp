// The readers of file descriptions: HTML titles, Internet shortcuts, ID3v2 and ID3v1 tags and the
// printable start of a file. The first byte picks the reader; the rest is the file's bytes.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "search/describe.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::quietStandardOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const BYTE* bytes = data + 1;
  size_t n = size - 1;
  char out[DESC_TEXT_CHARS + 1];
  switch (data[0] % 5) {
    case 0: HtmlTitleFromBytes(bytes, n, out, sizeof out); break;
    case 1: UrlFromBytes(bytes, n, out, sizeof out); break;
    case 2: Id3v2FromBytes(bytes, n, out, sizeof out); break;
    case 3: Id3v1FromBytes(bytes, n, out, sizeof out); break;
    default: PrintableFromBytes(bytes, n, out, sizeof out); break;
  }
  return 0;
}
