// Keeping the model current after the program's own changes, and the small list services.
#pragma once

#include "core/model.h"

// The list slot (no node) or the array index (node) of the entry with an ordinal; 0 when none.
LONG FindEntryIndex(LONG ordinal, SUBDIRINFO* node, int fMatchingOnly);
// Removes slot i from the file list and lowers the view figures.
void RemoveListEntry(LONG i);
