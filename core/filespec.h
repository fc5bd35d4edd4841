// The five file-specification slots: 0 and 1 hold the current filter of pane 0 and pane 1, 2 is a
// work slot (a pane's filter while an archive window is open, and the go-between when two slots
// are exchanged), 3 and 4 the other filter of each pane (file lists and directory lists keep
// separate filters). Every slot always has at least one record allocated.
#pragma once

#include <span>
#include <string_view>

#include "core/filters.h"

constexpr int SPEC_SLOTS = 5;

extern FILTERREC* gapSpecRecords[SPEC_SLOTS];
extern WORD gawSpecTerms[SPEC_SLOTS];        // terms in force
extern BOOL gafSpecNotAll[SPEC_SLOTS];       // the filter is something other than *.*
// The slot's filter is inverted: 0 no, 1 yes. 2 comes only from a saved volume file's byte: the
// filter is inverted and stays so when the next filter is stored into the slot (the filter
// prompt makes it 1 then; a plain 1 is cleared by a newly stored filter). Matching treats every
// value but 0 as inverted.
extern BOOL gafFilterInverted[SPEC_SLOTS];
extern WCHAR gaszSpecText[SPEC_SLOTS][1025];  // as typed, with its label
extern WCHAR gaszSpecLabel[SPEC_SLOTS][21];   // short display text

// Every slot: one zero-filled record whose name pattern is "*.*", no terms, label "*.*".
void InitFileSpecSlots();
// One slot so: "*.*" with every filter option cleared.
void ResetFileSpecSlot(WORD slot);
// Copies a slot (records, counts, texts, inversion); returns the source's inversion flag.
BOOL CopyFileSpecSlot(WORD destination, WORD source);

// The slots change only through the functions here. A filter stored whole: its terms (at least one
// record stays allocated; none keeps the slot's first record as it was), whether it is other than
// *.*, the text as typed and the display label; the inversion becomes 1 when it was 2, else 0.
void StoreFileSpec(WORD slot, std::span<const FILTERREC> terms, BOOL notAll, std::u16string_view typed,
                   std::u16string_view label);
// The text as typed (up to 1,024 characters), alone.
void SetFileSpecText(WORD slot, std::u16string_view text);
// The inversion (see gafFilterInverted).
void SetFilterInverted(WORD slot, BOOL inverted);
