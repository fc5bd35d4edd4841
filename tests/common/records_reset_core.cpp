#include <cstdlib>

#include "records_reset.h"

#include "core/colorrules.h"
#include "core/filespec.h"
#include "core/filters.h"
#include "core/model.h"
#include "core/sort.h"
#include "core/tree.h"
#include "core/treelines.h"
#include "core/upkeep.h"
#include "fs/mtpdevice.h"

void ResetFsRecords() {
  ResetUiRecords();
  gMtpFake = {};
}

namespace {

// The view and the panes point into the volumes: at start there are none.
void freeVolumes() {
  while (gpdiFirst) {
    DISKINFO* pdi = gpdiFirst;
    FreeVolumeTree(pdi);
    gpdiFirst = gnDisks > 1 ? pdi->pdiNext : nullptr;
    --gnDisks;
    std::free(pdi);
  }
  gpdiLast = nullptr;
  gnDisks = 0;
}

}  // namespace

void ResetCoreRecords() {
  ResetFsRecords();
  FreeFilterRegexCache();
  freeVolumes();
  std::free(gView.list);
  gView = {};
  for (PANEINFO& pane : gaPane) pane = {};
  // `pActive` points into its own element, which a copy of a fresh record would not: each element
  // is reset member by member, the file order active as at start (no pane lists directory entries).
  for (PANESORT& sort : gaSort) {
    sort.file = {};
    sort.dir = {};
    sort.pActive = &sort.file;
  }
  FreeTreePicture(0);
  FreeTreePicture(1);
  FreeColorRules();
  InitFileSpecSlots();
  // Globals still waiting for a record.
  gfTreeSortByNumber = gfSplitSortDifferent = FALSE;
  gwFileColours = 0;
  gwTreeTopRow = 0;
  gfLongTags = FALSE;
  SetDirWritten(FALSE);  // a command that wrote to a disk leaves it set for the windows to re-read
}
