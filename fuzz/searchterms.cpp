// Search terms: the And/or expression, hex strings and the matchers. The first byte picks the
// kind and the case; the text (UTF-16) up to the first NUL is the search, and the bytes after it
// are searched as one block in both scan paths.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "search/terms.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::quietStandardOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  gSearchKind = BYTE(data[0] & 3);
  gfSearchCase = (data[0] >> 2) & 1;
  int mode = (data[0] >> 3) & 1;  // plain or expression; regular expressions need the libraries
  std::u16string all = fuzzing::wideText(data + 1, size - 1);
  std::u16string text = fuzzing::upToNul(all);
  size_t blockAt = 1 + 2 * (text.size() + 1);
  (void)ParseSearchExpression(text.c_str());
  char narrow[600];
  size_t n = 0;
  for (; n < text.size() && n < sizeof narrow - 1; ++n) narrow[n] = char(text[n]);
  narrow[n] = 0;
  BYTE bytes[SEARCH_TERM_CHARS];
  (void)ParseHexString(narrow, bytes);
  PrepareSearch(text.c_str(), mode);
  if (blockAt < size) {
    for (int plain = 0; plain < 2; ++plain) {
      gfSearchPlainPath = plain;
      for (int i = 0; i < gnTermMatchers; ++i) {
        size_t carry = 0;
        FindTermInBlock(&gaTermMatchers[i], data + blockAt, size - blockAt, gfSearchCase, &carry);
        if (carry > size - blockAt) __builtin_trap();
      }
    }
    gfSearchPlainPath = 0;
  }
  ClearSearchMatchers();
  return 0;
}
