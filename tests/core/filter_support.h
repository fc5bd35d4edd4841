// Storing a typed filter into a file-specification slot the way the filter prompt stores it, for
// the tests (and benchmarks) that need a pane's filter.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/filespec.h"
#include "core/filters.h"

namespace filter_test {

// Parses a typed filter into slot `slot`: false when the filter is not valid.
inline bool setFilter(const std::u16string& typed, WORD slot = 0) {
  int terms = 0;
  std::u16string spec = NormalizeFilterSeparators(typed, &terms);
  if (!ValidateFilterSpec(spec.c_str(), terms, nullptr)) return false;
  gapSpecRecords[slot] = static_cast<FILTERREC*>(std::realloc(gapSpecRecords[slot], size_t(terms) * sizeof(FILTERREC)));
  std::memset(gapSpecRecords[slot], 0, size_t(terms) * sizeof(FILTERREC));
  gafSpecNotAll[slot] = FALSE;
  gawSpecTerms[slot] = 0;
  for (const WCHAR* p = spec.c_str(); p && gawSpecTerms[slot] < terms; p = NextFilterTerm(p))
    ParseFilterTerm(p, &gapSpecRecords[slot][gawSpecTerms[slot]++], &gafSpecNotAll[slot]);
  return true;
}

}  // namespace filter_test
