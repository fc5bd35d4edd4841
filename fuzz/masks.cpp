// Typed name masks: the field expansion of rename masks, the sequence-number fill, and the mask
// engine over a source name (wildcard, search-and-replace and regular-expression masks).
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/options.h"
#include "core/regex.h"
#include "fuzz_support.h"
#include "ops/masks.h"
#include "ops/renamemask.h"
#include "platform/wstr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool regex = ProbePcre2() != 0;
  (void)regex;
  if (size < 2) return 0;
  // First byte: the leading-dot and trailing-star options; then mask NUL name.
  gConfig.fLeadingDotStar = data[0] & 1;
  gConfig.fTrailingStarAll = (data[0] >> 1) & 1;
  std::u16string text = fuzzing::wideText(data + 1, size - 1);
  size_t nul = text.find(u'\0');
  std::u16string mask = text.substr(0, nul);
  std::u16string name = nul == std::u16string::npos ? std::u16string() : fuzzing::upToNul(text.substr(nul + 1));
  if (mask.size() > kMaskNameChars || name.size() > 255) return 0;

  WCHAR expanded[kMaskNameChars + 1];
  short step = 0;
  LONG first = ApplyNameMask(expanded, mask.c_str(), &step, -1, nullptr);
  WCHAR filled[kMaskNameChars + 1];
  if (first >= 0 && FormatSequenceName(expanded, first, filled) == 0) wcscpy(expanded, filled);
  WCHAR out[kMaskNameChars + 1];
  ApplyMaskList(name.c_str(), expanded, out);
  ApplyMaskList(name.c_str(), mask.c_str(), out);
  return 0;
}
