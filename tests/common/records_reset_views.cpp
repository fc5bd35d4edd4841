/*
 * Resets three layers as a chain: each function first runs the one below it, then clears its own
 * records, so calling the highest covers all.
 */
#include "records_reset.h"

#include "archive/openarchive.h"
#include "search/terms.h"
#include "views/sortdialog.h"
#include "views/treecursor.h"

void ResetArchiveRecords() {
  ResetCoreRecords();
  gOpenArchive = {};
}

void ResetViewsRecords() {
  ResetArchiveRecords();
  for (SEARCHMEMORY& memory : gaSearchMemory) memory = {};
  gDefaultFileSortRec = {};
  gDefaultDirSortRec = {};
}

void ResetSearchRecords() {
  ResetViewsRecords();
  ClearSearchMatchers();
  gSearchTerm = {};
  gSearchExpr = {};
  for (TERMMATCHER& matcher : gaTermMatchers) matcher = {};
}
