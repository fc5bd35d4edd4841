// Search terms: the And/or expression, hex strings and the matchers, regular expressions through
// the PCRE2 libraries included. The first byte picks the kind, the case, the mode and the block
// size; the text (UTF-16) up to the first NUL is the search, and the bytes after it are searched
// in both scan paths, once as one block and once in blocks that carry their last bytes into the
// next, as the content search reads a file (the carried bytes searched last as the text's end); a
// regular expression searched on its literal's lines must give what the search of the whole block
// gives, for a block that ends the text and for one that more text follows.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/regex.h"
#include "fuzz_support.h"
#include "search/terms.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::quietStandardOutput();
  fuzzing::noKeyboard();
  if (!ProbePcre2()) __builtin_trap();  // the regular-expression mode would go untested
  return 0;
}

namespace {

// The matcher over the bytes in blocks of `block` new bytes, each after the bytes the last one
// carried, with the regex restart as the content search keeps it for a single term, and then
// the bytes the last block carried as the end of the text.
void searchInBlocks(TERMMATCHER* m, const uint8_t* data, size_t size, size_t block) {
  std::vector<BYTE> buffer;
  m->cbRestart = 0;
  size_t carry = 0;
  for (size_t at = 0; at < size; at += block) {
    size_t fresh = std::min(block, size - at);
    buffer.erase(buffer.begin(), buffer.end() - std::ptrdiff_t(carry));
    buffer.insert(buffer.end(), data + at, data + at + fresh);
    size_t length = buffer.size();
    if (FindTermInBlock(m, buffer.data(), length, gfSearchCase, 0, &carry) == 1) return;
    if (carry > length) __builtin_trap();
    carry = std::min(carry, length / 2);
  }
  if (m->pRegex && carry) FindTermInBlock(m, buffer.data() + buffer.size() - carry, carry, gfSearchCase, 1, &carry);
}

// A regular expression searched on the lines that hold its literal gives what the search of the
// whole block gives (a search stopped at the library's limit may differ: it is no answer).
void compareLineSearch(REGEXMATCHER* m, const uint8_t* data, size_t size) {
  if (!m || !m->literal.cb || !m->literal.fOneLine) return;
  size_t start = size ? data[0] % size : 0;
  int last = size ? data[size - 1] & 1 : 1;
  size_t o1 = 0, l1 = 0, c1 = 0, r1 = 0, o2 = 0, l2 = 0, c2 = 0, r2 = 0;
  int byLines = SearchRegexInBuffer(m, data, size, start, last, &o1, &l1, &c1, &r1);
  REGEXLITERAL literal = m->literal;
  m->literal = REGEXLITERAL{};
  int whole = SearchRegexInBuffer(m, data, size, start, last, &o2, &l2, &c2, &r2);
  m->literal = literal;
  if (byLines == RX_LIMIT || whole == RX_LIMIT) return;
  if (byLines != whole) __builtin_trap();
  if (whole == 1 ? (o1 != o2 || l1 != l2) : (c1 != c2 || r1 != r2)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  gSearchKind = BYTE(data[0] & 3);
  gfSearchCase = (data[0] >> 2) & 1;
  int mode = (data[0] >> 3) & 3;  // plain, expression, regular expression (3 counts as plain)
  if (mode == 3) mode = 0;
  size_t block = size_t(16) << ((data[0] >> 5) & 7);  // 16 bytes to 2 KiB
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
        gaTermMatchers[i].cbRestart = 0;
        FindTermInBlock(&gaTermMatchers[i], data + blockAt, size - blockAt, gfSearchCase, 1, &carry);
        if (carry > size - blockAt) __builtin_trap();
        searchInBlocks(&gaTermMatchers[i], data + blockAt, size - blockAt, block);
        if (!plain) compareLineSearch(gaTermMatchers[i].pRegex, data + blockAt, size - blockAt);
      }
    }
    gfSearchPlainPath = 0;
  }
  ClearSearchMatchers();
  return 0;
}
