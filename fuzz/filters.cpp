// Filter terms as typed at the filter prompt (names, attributes, sizes, dates) and date texts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/filters.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::quietStandardOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string typed = fuzzing::upToNul(fuzzing::wideText(data, size));
  if (typed.size() > 4096) return 0;  // the prompt holds far less

  int terms = 0;
  std::u16string spec = NormalizeFilterSeparators(typed, &terms);
  WCHAR error[1025];
  if (ValidateFilterSpec(spec.c_str(), terms, error) && terms > 0) {
    std::vector<FILTERREC> records(static_cast<size_t>(terms));
    BOOL notAll = FALSE;
    int parsed = 0;
    for (const WCHAR* p = spec.c_str(); p && parsed < terms; p = NextFilterTerm(p)) ParseFilterTerm(p, &records[size_t(parsed++)], &notAll);
  }
  int isDate = 0;
  (void)CheckFilterTerm(typed, &isDate);

  std::u16string date = typed.substr(0, 64);
  WORD year = 0;
  BYTE month = 0, day = 0;
  ParseDateString(&year, &month, &day, date.data());
  return 0;
}
