// The file-specification slots.
#include "core/filespec.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/wstr.h"

// Each slot owns its own heap block, so two slots must not share a pointer: ResetFileSpecSlot
// frees the block and the other writers reallocate it.
FILTERREC* gapSpecRecords[SPEC_SLOTS];
WORD gawSpecTerms[SPEC_SLOTS];
BOOL gafSpecNotAll[SPEC_SLOTS];
BOOL gafFilterInverted[SPEC_SLOTS];
WCHAR gaszSpecText[SPEC_SLOTS][1025];
WCHAR gaszSpecLabel[SPEC_SLOTS][21];

void ResetFileSpecSlot(WORD slot) {
  // The old block goes first because the pointer is replaced on the next line; before the first
  // InitFileSpecSlots it is null, and free ignores that.
  std::free(gapSpecRecords[slot]);
  gapSpecRecords[slot] = static_cast<FILTERREC*>(ModelCalloc(1, sizeof(FILTERREC)));
  wcscpy(gapSpecRecords[slot]->szPattern, u"*.*");
  gawSpecTerms[slot] = 0;
  gafSpecNotAll[slot] = FALSE;
  gafFilterInverted[slot] = FALSE;
  gaszSpecText[slot][0] = 0;
  wcscpy(gaszSpecLabel[slot], u"*.*");
}

void InitFileSpecSlots() {
  for (WORD slot = 0; slot < SPEC_SLOTS; ++slot) ResetFileSpecSlot(slot);
}

BOOL CopyFileSpecSlot(WORD destination, WORD source) {
  // Copying a slot onto itself would hand memcpy the same block as source and destination, so it
  // stops here.
  if (destination == source) return gafFilterInverted[source];
  size_t terms = gawSpecTerms[source];
  // With no terms in force, the one record that stays allocated is still copied, so its pattern
  // goes along with the count of 0.
  size_t records = terms ? terms : 1;
  gapSpecRecords[destination] =
      static_cast<FILTERREC*>(ModelRealloc(gapSpecRecords[destination], records * sizeof(FILTERREC)));
  std::memcpy(gapSpecRecords[destination], gapSpecRecords[source], records * sizeof(FILTERREC));
  gafSpecNotAll[destination] = gafSpecNotAll[source];
  gawSpecTerms[destination] = gawSpecTerms[source];
  wcscpy(gaszSpecText[destination], gaszSpecText[source]);
  wcscpy(gaszSpecLabel[destination], gaszSpecLabel[source]);
  gafFilterInverted[destination] = gafFilterInverted[source];
  return gafFilterInverted[source];
}

void StoreFileSpec(WORD slot, std::span<const FILTERREC> terms, BOOL notAll, std::u16string_view typed,
                   std::u16string_view label) {
  gafSpecNotAll[slot] = notAll;
  gafFilterInverted[slot] = gafFilterInverted[slot] == 2 ? 1 : 0;
  // `terms` must not point into this slot's own records, because the reallocation may move them
  // before they are copied.
  gapSpecRecords[slot] =
      static_cast<FILTERREC*>(ModelRealloc(gapSpecRecords[slot], std::max<size_t>(terms.size(), 1) * sizeof(FILTERREC)));
  std::copy(terms.begin(), terms.end(), gapSpecRecords[slot]);
  gawSpecTerms[slot] = WORD(terms.size());
  SetFileSpecText(slot, typed);
  // A label longer than 20 characters is cut to leave room for the terminator.
  const size_t n = std::min(label.size(), std::size(gaszSpecLabel[slot]) - 1);
  std::copy_n(label.data(), n, gaszSpecLabel[slot]);
  gaszSpecLabel[slot][n] = 0;
}

void SetFileSpecText(WORD slot, std::u16string_view text) {
  const size_t n = std::min<size_t>(text.size(), 1024);
  std::copy_n(text.data(), n, gaszSpecText[slot]);
  // The whole rest of the buffer is zeroed, which also ends the text: at most 1,024 of the 1,025
  // characters are ever filled.
  std::fill(gaszSpecText[slot] + n, std::end(gaszSpecText[slot]), u'\0');
}

void SetFilterInverted(WORD slot, BOOL inverted) { gafFilterInverted[slot] = inverted; }
