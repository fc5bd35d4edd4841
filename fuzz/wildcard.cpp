// Wildcard patterns against names and paths under every option set, the filter's name and
// extension pair, and the mask test of typed targets.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/options.h"
#include "core/wildcard.h"
#include "fuzz_support.h"
#include "platform/wstr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // First byte: option bits and the trailing-'?' setting; then pattern NUL name.
  DWORD flags = data[0] & 0x3F;
  gConfig.fTrailingQuestionExact = (data[0] >> 6) & 1;
  std::u16string text = fuzzing::wideText(data + 1, size - 1);
  size_t nul = text.find(u'\0');
  std::u16string pattern = text.substr(0, nul);
  std::u16string name = nul == std::u16string::npos ? std::u16string() : fuzzing::upToNul(text.substr(nul + 1));
  if (pattern.size() > 1024 || name.size() > 4096) return 0;

  (void)MatchWildcard(pattern.c_str(), name.c_str(), flags);
  if (pattern.size() < 256) {
    WCHAR pair[512] = {};
    wcscpy(pair, pattern.c_str());
    std::u16string ext = name.substr(0, 255);
    wcscpy(pair + 256, ext.c_str());
    (void)MatchFilterName(pair, name.c_str());
  }
  if (pattern.size() <= 263) (void)IsComplexMask(pattern.c_str());
  return 0;
}
