/*
 * Keeps the current pane's list, and what depends on it, in step after entries change. A rebuild
 * frees the old list, recounts the volumes and only then builds, so the builder starts from fresh
 * counts. The window check reads the figures left in gView, and tagging across panes switches the
 * current pane briefly and restores it.
 */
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

BYTE gafDuplicatesList[2];

void SetDuplicatesList(WORD pane, BYTE on) { gafDuplicatesList[pane] = on; }

void RebuildFileList() {
  gafDuplicatesList[gUi.pane] = 0;
  FreeFileList();
  const WORD view = gaUiPane[gUi.pane].viewMode;
  if (InArchiveWindow()) {
    if (gView.pdi) RecountVolume(gView.pdi);
  } else {
    RecountAllVolumes();
  }
  if (view == VIEW_DIRECTORY || view == VIEW_ARCHIVE) {
    BuildDirFileList(gaUiPane[gUi.pane].taggedOnly);
    SortFileList();
  } else {
    BuildGlobalFileList(gaUiPane[gUi.pane].taggedOnly, view == VIEW_GLOBAL ? 1 : 0, 16185);
  }
  UpdateDirStatistics();
}

void SaveGlobalViewCursor(SUBDIRINFO* psi, LONG cursor) {
  const WORD view = gaUiPane[gUi.pane].viewMode;
  // The comparison relies on branch, showall and global being numbered from VIEW_BRANCH upward.
  if (!psi || !psi->pdi || view < VIEW_BRANCH) return;
  psi->pdi->anViewCursor[gUi.pane] = cursor;
  psi->pdi->anViewFirstShown[gUi.pane] = gnFirstShown;
}

KEYCODE CheckEmptyFileWindow() {
  // Closing is tested first: a tagged-only pane without matching files gives Esc rather than
  // AllMatching unless the options allow such windows.
  if ((!gConfig.bNoMatchWindowAccess && gView.matching == 0) || (!gConfig.bEmptyWindowAccess && gView.files == 0))
    return KEY_ESC;
  if (gaUiPane[gUi.pane].taggedOnly && gView.tagged == 0) return WindowAction::AllMatching;
  if (gaUiPane[gUi.pane].autoview) {
    MarkPane(gUi.pane, PaneMark::AutoviewPending, KEY_F7);
    return KEY_F7;
  }
  if (gConsoleOptions.bTitleFlags & 0x02) ShowEntryInTitle(nullptr);
  if (QaapActive() && gCommandHooks.qaapExchange) gCommandHooks.qaapExchange(1, '-', 0x40, '-', 0, u"");
  return 0;
}

void TagInOtherPane() {
  if (!gView.list) return;
  const WORD other = WORD(gUi.pane ^ 1);
  const WORD saved = gUi.pane;
  const LONG viewTagged = gView.tagged;  // the view figure stays the current pane's
  for (LONG i = 0; i < gView.count; ++i) {
    ENTRYHEAD* e = gView.list->apEntries[i];
    if (!IsTagged(e, saved) || !(e->abPaneFlags[saved] & PF_MATCH) || IsTagged(e, other)) continue;
    // TagEntry is given no pane, so the other one must be current during the call.
    uiSetCurrentPane(other);
    TagEntry(nullptr, i);
    uiSetCurrentPane(saved);
  }
  SetViewFigures(gView.files, gView.matching, viewTagged);
}
