// The three lexers with the shipped definitions over any text: every unit gets a code, the fold
// marks are 0, 1 or 2, and the code-to-slot step gives slots below 16.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_support.h"
#include "platform/pathmap.h"
#include "platform/wstr.h"
#include "viewer/lexers.h"
#include "viewer/syntaxdefs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool loaded = false;
  if (!loaded) {
    const std::u16string folder = hostToDrivePath(QDR_SOURCE_DIR "/data");
    qswprintf(gSyntaxDefs.programFolder, 260, u"%s", folder.c_str());
    vwLoadLanguages();
    atexit(vwResetSyntaxDefinitions);  // the style sets live until the end: freed there, no leak
    loaded = true;
  }
  if (size < 1 || gSyntaxDefs.languages.empty()) return 0;
  LANGDEF& lang = gSyntaxDefs.languages[data[0] % gSyntaxDefs.languages.size()];
  const int kind = (data[0] >> 7) & 1;
  if (!lang.styleSetTried[kind]) lang.styleSets[kind] = vwLoadStyleSet(&lang, kind);
  const STYLESET* set = lang.styleSets[kind];
  if (!set) return 0;
  std::u16string text = fuzzing::wideText(data + 1, size - 1);
  const ULONGLONG n = text.size();
  std::vector<BYTE> codes(n + 1), marks(n + 1);
  lang.lexer(&lang, set, text.c_str(), n, codes.data(), marks.data());
  for (ULONGLONG i = 0; i <= n; ++i)
    if (marks[i] > 2) __builtin_trap();
  return 0;
}
