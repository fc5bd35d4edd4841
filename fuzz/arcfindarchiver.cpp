// The archiver that made an archive, found from a history line (QDR.HST is outside input) among
// the shipped kinds of add commands: none, or a definition of the asked type that adds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "archive/arcchoice.h"
#include "fuzz_support.h"

namespace {

ARCHIVERDEF* definitions() {
  static ARCHIVERDEF defs[4];
  static bool made = false;
  if (!made) {
    made = true;
    const char16_t* rows[4][4] = {{u"7-Zip zip [LFN,U]", u"ZIP", u"7z a -tzip -y @list", u"7z a -tzip -y -spf2 @list"},
                                  {u"Zip [LFN]", u"ZIP", u"@zip -q -@ <list", u""},
                                  {u"\"quoted prog\"", u"ZIP", u"\"/opt/my zip\" -a list", u"x-list"},
                                  {u"Arj", u"ARJ", u"arj a -y !list", u""}};
    for (int i = 0; i < 4; ++i) {
      defs[i].pszName = rows[i][0];
      defs[i].pszType = rows[i][1];
      defs[i].pszAdd = rows[i][2];
      defs[i].pszAddPaths = rows[i][3];
      defs[i].pNext = i < 3 ? &defs[i + 1] : nullptr;
      defs[i].pPrev = i > 0 ? &defs[i - 1] : &defs[3];
    }
  }
  return defs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gpArchiverFirst = definitions();
  const std::u16string text = fuzzing::upToNul(fuzzing::wideText(data, size));
  for (const char16_t* extension : {u"zip", u"ARJ", u"7z"}) {
    const ARCHIVERDEF* def = arcFindArchiverForCommand(text.c_str(), extension);
    if (!def) continue;
    if (def->pszAdd.empty() || def->pszType.size() != std::char_traits<char16_t>::length(extension)) std::abort();
  }
  if (arcProgramWordLength(text.c_str()) > text.size()) std::abort();
  return 0;
}
