// Filter terms as typed at the filter prompt (names, attributes, sizes, dates, regular expressions
// through the PCRE2 libraries) and date texts; a regular expression in slashes is matched against
// the text after the first NUL as a name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/filters.h"
#include "core/regex.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::quietStandardOutput();
  fuzzing::noKeyboard();
  if (!ProbePcre2()) __builtin_trap();  // regular-expression terms would go untested
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string all = fuzzing::wideText(data, size);
  std::u16string typed = fuzzing::upToNul(all);
  if (typed.size() > 4096) return 0;  // the prompt holds far less
  std::u16string name = typed.size() < all.size() ? fuzzing::upToNul(all.substr(typed.size() + 1)) : u"";
  if (name.size() > 1024) name.resize(1024);

  int terms = 0;
  std::u16string spec = NormalizeFilterSeparators(typed, &terms);
  WCHAR error[1025];
  if (ValidateFilterSpec(spec.c_str(), terms, error) && terms > 0) {
    std::vector<FILTERREC> records(static_cast<size_t>(terms));
    BOOL notAll = FALSE;
    int parsed = 0;
    for (const WCHAR* p = spec.c_str(); p && parsed < terms; p = NextFilterTerm(p)) ParseFilterTerm(p, &records[size_t(parsed++)], &notAll);
  }
  // A text in slashes is a regular-expression filter (at most 255 units between them), matched
  // against names as the filter does.
  if (typed.size() >= 3 && typed.front() == u'/' && typed.back() == u'/' && typed.size() - 2 <= 255) {
    (void)MatchFilterRegex(typed.substr(1, typed.size() - 2).c_str(), name.c_str());
    FreeFilterRegexCache();
  }
  int isDate = 0;
  (void)CheckFilterTerm(typed, &isDate);

  std::u16string date = typed.substr(0, 64);
  WORD year = 0;
  BYTE month = 0, day = 0;
  ParseDateString(&year, &month, &day, date.data());
  return 0;
}
