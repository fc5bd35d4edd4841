// The item-path mask matcher against a plain reference (a table over mask and path positions):
// the same answer for every mask and path, in time bounded by their lengths' product.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive/szextract.h"

namespace {

char16_t fold(char16_t c) {
  if (c >= u'a' && c <= u'z') return char16_t(c - 32);
  return c == u'\\' ? u'/' : c;
}

bool reference(const std::u16string& mask, const std::u16string& path) {
  // can[i][j]: mask from i matches path from j.
  std::vector<std::vector<char>> can(mask.size() + 1, std::vector<char>(path.size() + 1, 0));
  can[mask.size()][path.size()] = 1;
  for (size_t i = mask.size(); i-- > 0;) {
    for (size_t j = path.size() + 1; j-- > 0;) {
      if (mask[i] == u'*') can[i][j] = can[i + 1][j] || (j < path.size() && can[i][j + 1]);
      else if (j < path.size() && (mask[i] == u'?' || fold(mask[i]) == fold(path[j]))) can[i][j] = can[i + 1][j + 1];
    }
  }
  return can[0][0];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The mask, then after the first 0 byte the path; bytes are characters (a few letters and the
  // wildcards make most inputs interesting).
  std::u16string mask, path;
  bool second = false;
  for (size_t i = 0; i < size && mask.size() < 300 && path.size() < 300; ++i) {
    if (data[i] == 0 && !second) {
      second = true;
      continue;
    }
    (second ? path : mask) += char16_t(data[i]);
  }
  if (mask.find(u'\0') != std::u16string::npos || path.find(u'\0') != std::u16string::npos) return 0;
  if (arcMatchItemMask(mask.c_str(), path.c_str()) != (reference(mask, path) ? 1 : 0)) std::abort();
  return 0;
}
