// The definition-file scanner over any text: a langs.xml and a styler file made of the input must
// give languages and style sets whose names fit their fields, keyword lists sorted and made of
// words below 128 units, and maps that name defined styles or none. Every keyword element takes
// words of its own stretch of the text, so all the lists together hold no more units than the text.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "fuzz_support.h"
#include "platform/wstr.h"
#include "viewer/syntaxdefs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string text = fuzzing::wideText(data, size);
  vwReadLanguages(text.c_str(), text.size());
  size_t units = 0;
  for (const LANGDEF& lang : gSyntaxDefs.languages) {
    if (wcslen(lang.name) >= 40 || wcslen(lang.extensions) >= 256 || !lang.lexer) __builtin_trap();
    for (const KEYWORDLIST& list : lang.keywords) {
      if (!std::is_sorted(list.words.begin(), list.words.end())) __builtin_trap();
      for (const auto& w : list.words) {
        if (w.empty() || w.size() >= 128) __builtin_trap();
        units += w.size();
      }
    }
  }
  if (units > text.size()) __builtin_trap();
  static const char16_t* const kNames[] = {u"cpp", u"xml", u"json", u"html", u"powershell"};
  auto* set = new STYLESET();
  memset(set->categoryStyle, kNoStyle, sizeof set->categoryStyle);
  memset(set->keywordStyle, kNoStyle, sizeof set->keywordStyle);
  memset(set->markupSlotStyle, kNoStyle, sizeof set->markupSlotStyle);
  vwReadStyleSet(set, kNames[size % 5], text.c_str(), text.size());
  for (BYTE id : set->categoryStyle)
    if (id != kNoStyle && !set->styles[id].defined) __builtin_trap();
  for (BYTE id : set->markupSlotStyle)
    if (id != kNoStyle && !set->styles[id].defined) __builtin_trap();
  units = 0;
  for (const KEYWORDLIST& list : set->keywords) {
    if (!std::is_sorted(list.words.begin(), list.words.end())) __builtin_trap();
    for (const auto& w : list.words) units += w.size();
  }
  if (units > text.size()) __builtin_trap();
  (void)vwIsDarkStyleFile(text.c_str(), text.size());
  delete set;
  vwResetSyntaxDefinitions();
  return 0;
}
