#include "views/fileview.h"

#include "core/filelist.h"
#include "core/upkeep.h"
#include "settings/options.h"
#include "ui/hooks.h"
#include "ui/screen.h"
#include "views/filelayout.h"
#include "views/filelist.h"
#include "views/frame.h"
#include "views/panels.h"
#include "views/tagging.h"

SUBDIRINFO* psiFileWindow = nullptr;
BYTE gafDuplicatesList[2];

void RebuildFileList() {
  gafDuplicatesList[gwPane] = 0;
  FreeFileList();
  const WORD view = gawViewMode[gwPane];
  if (InArchiveWindow()) {
    if (pdiCurrent) RecountVolume(pdiCurrent);
  } else {
    RecountAllVolumes();
  }
  if (view == VIEW_DIRECTORY || view == VIEW_ARCHIVE) {
    BuildDirFileList(gafTaggedOnly[gwPane]);
    SortFileList();
  } else {
    BuildGlobalFileList(gafTaggedOnly[gwPane], view == VIEW_GLOBAL ? 1 : 0, 16185);
  }
  UpdateDirStatistics();
}

void SaveGlobalViewCursor(SUBDIRINFO* psi, LONG cursor) {
  const WORD view = gawViewMode[gwPane];
  if (!psi || !psi->pdi || view < VIEW_BRANCH) return;
  psi->pdi->anViewCursor[gwPane] = cursor;
  psi->pdi->anViewFirstShown[gwPane] = gnFirstShown;
}

KEYCODE CheckEmptyFileWindow() {
  if ((!gConfig.bNoMatchWindowAccess && gnViewMatching == 0) || (!gConfig.bEmptyWindowAccess && gnViewFiles == 0))
    return KEY_ESC;
  if (gafTaggedOnly[gwPane] && gnViewTagged == 0) return KEY_ALL_MATCHING;
  if (gafAutoview[gwPane]) {
    gaPane[gwPane].nAutoviewPending = KEY_F7;
    return KEY_F7;
  }
  if (gbTitleFlags & 0x02) ShowEntryInTitle(nullptr);
  if (QaapActive() && gpfnQaapExchange) gpfnQaapExchange(1, '-', 0x40, '-', 0, u"");
  return 0;
}

void TagInOtherPane() {
  if (!gpFileList) return;
  const WORD other = WORD(gwPane ^ 1);
  const WORD saved = gwPane;
  const LONG viewTagged = gnViewTagged;  // the view figure stays the current pane's
  for (LONG i = 0; i < gFMax; ++i) {
    ENTRYHEAD* e = gpFileList->apEntries[i];
    if (!IsTagged(e, saved) || !(e->abPaneFlags[saved] & PF_MATCH) || IsTagged(e, other)) continue;
    gwPane = other;
    TagEntry(nullptr, i);
    gwPane = saved;
  }
  gnViewTagged = viewTagged;
}
