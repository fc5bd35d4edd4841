// The pseudo-commands of the archiver-command history (QDR.HST is outside input) on any text: a
// format and level within their tables, and a command written back from what was read reads
// back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "archive/arcchoice.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string text = fuzzing::upToNul(fuzzing::wideText(data, size));
  int level = 3;
  BYTE encrypt = 0, zipCrypto = 0, newest = 0;
  const int format = arcParseEngineCommand(text.c_str(), &level, &encrypt, &zipCrypto, &newest);
  if (format < 0 || format > ARC_FORMAT_LAST || level < 0 || level >= ARC_LEVELS) std::abort();
  if (format == 0) return 0;
  const std::u16string again = arcEngineCommandText(format, level, encrypt, zipCrypto, newest);
  int level2 = -1;
  BYTE e2 = 0, z2 = 0, n2 = 0;
  if (arcParseEngineCommand(again.c_str(), &level2, &e2, &z2, &n2) != format || level2 != level || n2 != newest)
    std::abort();
  return 0;
}
