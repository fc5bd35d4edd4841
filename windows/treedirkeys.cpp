// The tree window's directory commands: each runs its prompt, then brings the tree, the bar and
// the panels in step with what changed and hands the loop its next key.
#include "views/filelayout.h"
#include "windows/treedirkeys.h"

#include <mutex>
#include <string_view>

#include "commands/dircmds.h"
#include "commands/filterprompt.h"
#include "commands/treespec.h"
#include "core/filespec.h"
#include "core/filters.h"
#include "core/layout.h"
#include "core/ring.h"
#include "core/tree.h"
#include "core/treelines.h"
#include "core/upkeep.h"
#include "platform/wstr.h"
#include "settings/options.h"
#include "ui/busy.h"
#include "ui/history.h"
#include "ui/keybars.h"
#include "ui/hooks.h"
#include "views/frame.h"
#include "views/panels.h"
#include "views/treecursor.h"
#include "views/treepaint.h"
#include "windows/treeloop.h"

namespace {

LONG barLine() { return gTree.offset + gTree.bar; }

// The node of the nearest line above `line` whose level is at most `level` (below it with
// `strictlyAbove`); none on the first line.
SUBDIRINFO* nodeAbove(LONG line, WORD level, bool strictlyAbove) {
  for (LONG l = line - 1; l >= LONG(gwTreeTopRow); --l) {
    SUBDIRINFO* n = TreeLineNode(l);
    if (n && (strictlyAbove ? n->wLevel < level : n->wLevel <= level)) return n;
  }
  return nullptr;
}

// After the picture was rebuilt: the bar at offset and row, the directory of that line current,
// the window painted.
void showBarAt(LONG offset, LONG bar) {
  gTree.offset = offset < 0 ? 0 : offset;
  gTree.bar = WORD(bar < 0 ? 0 : bar);
  SUBDIRINFO* node = TreeLineNode(barLine());
  SetCurrentDir(node ? node : gView.pdi->psiRoot);
  LocateCurrentDirLine(&gTree.offset, &gTree.bar);
  PaintTreeLines(DWORD(gTree.offset));
}

// The bar on a line: in the fixed-bar mode only the offset moves; scrolling, the bar goes to the
// line's row when it is shown (or the whole tree fits), else the line becomes the first shown.
void showLine(LONG line) {
  const LONG lastBarRow = LONG(gyTreeEnd) - 4;
  if (gwTreeTopRow) {
    showBarAt(line - gTree.bar, gTree.bar);
    return;
  }
  const LONG row = line - gTree.offset;
  const bool fits = gView.pdi->nDirs <= lastBarRow;
  if (row >= 0 && (row <= lastBarRow || fits))
    showBarAt(gTree.offset, row);
  else if (fits)
    showBarAt(0, line);
  else
    showBarAt(line, 0);
}

LONG lineOf(const SUBDIRINFO* node) {
  const TREEPICTURE& picture = gaTreeLines[gUi.pane];
  for (LONG l = 0; node && l < picture.nLines; ++l)
    if (picture.apNodes[l] == node) return l;
  return -1;
}

// The counts after a filter or inversion changed: every volume recounted, the figures drawn.
void recountAndShow() {
  SetBusy(1);
  RecountAllVolumes();
  SetBusy(0);
  UpdateDiskStatistics();
}

}  // namespace

KEYCODE AfterTreespec(KEYCODE r) {
  gTree.indent = WORD(gView.psi ? gView.psi->wLevel * gwLevelIndent : 0);
  if (r == KEY_ESC || r == 0 || r == KEY_SHIFT_ESC) {
    RebuildAndLocate();
    return WindowAction::Refresh;
  }
  return r;
}

// ---- Make ----

KEYCODE TreeMakeKey(KEYCODE) {
  if (!gView.psi) return 0;
  kbdPushKey(WindowAction::MakeDir);
  if (gView.psi->bFilesRead != FILES_READ) kbdPushKey(KEY_ENTER);
  return 0;
}

KEYCODE TreeMakeDir(KEYCODE) {
  SUBDIRINFO* node = gView.psi;
  if (!node) return 0;
  SUBDIRINFO* parent = nodeAbove(barLine(), node->wLevel, true);
  WCHAR jumpTo[PATH_BUFFER_CHARS] = {};
  if (!MakeDirCommand(parent, jumpTo).isDone()) {
    ShowKeyBar(0, 1);
    return 0;
  }
  if (gafDirEntries[gUi.pane]) ApplyFilterToDir(gView.pdi, node);
  if (jumpTo[0]) {
    KEYCODE r = PromptTreespec(&gTree.bar, &gTree.indent, gTree.left, &gTree.offset, 3, jumpTo);
    ShowKeyBar(0, 1);
    return AfterTreespec(r);
  }
  (void)ReadVolumeInfo(gView.pdi);
  ShowKeyBar(0, 1);
  RebuildAndLocate();
  return WindowAction::Refresh;
}

// ---- Rename ----

KEYCODE TreeRenameDir(KEYCODE) {
  if (!gView.psi) return 0;
  QaapTellState('h');
  const bool renamed = RenameDirCommand(gView.psi, -1).isDone();
  ShowKeyBar(0, 1);
  if (!renamed) {
    QaapTellState('@');
    return 0;
  }
  RebuildAndLocate();
  return WindowAction::Refresh;
}

// ---- Delete ----

KEYCODE TreeDeleteKey(KEYCODE) {
  if (!gView.psi) return 0;
  if (gView.psi->wLevel == 0) return WindowAction::DeleteDir;
  kbdPushKey(WindowAction::DeleteDir);
  return KEY_SHIFT_F3;
}

KEYCODE TreeDeleteDir(KEYCODE key) {
  SUBDIRINFO* node = gView.psi;
  if (!node || !gView.pdi) return 0;
  QaapTellState('h');
  const LONG line = barLine();
  const SUBDIRINFO* below = TreeLineNode(line + 1);
  const bool belowIsSibling = below && below->wLevel == node->wLevel;
  SUBDIRINFO* above = nodeAbove(line, node->wLevel, false);
  const bool afterPrune = key == WindowAction::DeleteAfterPrune;
  if (!DeleteDirCommand(node, above, afterPrune, key == WindowAction::DeleteSilently).isDone()) {
    QaapTellState('@');
    ShowKeyBar(0, 1);
    return 0;
  }
  (void)ReadVolumeInfo(gView.pdi);
  if (gafDirEntries[gUi.pane]) RecountVolume(gView.pdi);
  UpdateDiskStatistics();
  showtree();
  if (key != WindowAction::DeleteDir && belowIsSibling) {
    showBarAt(gTree.offset, gTree.bar);  // the sibling moved up into the freed line
  } else if (afterPrune && above && lineOf(above) >= 0) {
    showLine(lineOf(above));
  } else if (gTree.offset > 0) {
    showBarAt(gTree.offset - 1, gTree.bar);
  } else {
    showBarAt(0, LONG(gTree.bar) - 1);
  }
  ShowKeyBar(0, 1);
  return WindowAction::Refresh;
}

// ---- Hide / unhide, drop a node, release ----

KEYCODE TreeHideUnhide(KEYCODE) {
  if (!gView.psi || gView.psi->wLevel == 0) return 0;
  const CmdResult result = HideUnhideCommand(gView.psi, -1);
  ShowKeyBar(0, 1);
  // A flip that failed after Yes was reported there; the tree is shown again as after a flip.
  if (!result.isDone() && !result.isFailed()) return 0;
  RebuildAndLocate();
  return WindowAction::Refresh;
}

KEYCODE TreeDropNode(KEYCODE key) {
  SUBDIRINFO* node = gView.psi;
  if (!node || !gView.pdi) return 0;
  if (node->wLevel == 0) return TreeReleaseBranch(key);
  RemoveCurrentDirNode(node, nodeAbove(barLine(), node->wLevel, false), 1);
  if (gafDirEntries[gUi.pane]) {
    RecountVolume(gView.pdi);
    UpdateDiskStatistics();
  }
  showtree();
  // The bar stays on its row and shows the line that followed; without one it moves up a line.
  LONG offset = gTree.offset, bar = gTree.bar;
  if (!TreeLineNode(offset + bar)) {
    if ((gwTreeTopRow && offset) || (bar == 0 && offset)) --offset;
    else if (bar > 0) --bar;
  }
  showBarAt(offset, bar);
  return WindowAction::Refresh;
}

KEYCODE TreeRelease(KEYCODE) {
  if (!gView.pdi) return WindowAction::LogDisk;
  const ReleaseOutcome released = ReleaseDriveCommand(gView.pdi, -1);
  if (!gView.pdi) return WindowAction::LogDisk;
  ShowKeyBar(0, 1);
  if (!released.result.isDone()) return 0;
  LONG line = 0;
  const WCHAR* saved = gView.pdi->szSavedPathname[gUi.pane];
  SUBDIRINFO* node = saved[0] ? FindShownNodeByPath(saved, &line) : nullptr;
  if (node != gView.psi) {
    SetCurrentDir(node ? node : gView.pdi->psiRoot);
    gTree.offset = gView.pdi->Offset[gUi.pane];
    gTree.bar = gView.pdi->yBar[gUi.pane];
  }
  UpdateDiskStatistics();
  RebuildAndLocate();
  return WindowAction::Refresh;
}

// ---- Invert and the filter ----

KEYCODE TreeInvert(KEYCODE key) {
  if (!gView.pdi) return 0;
  const bool all = key == keyCtrlChar(u'i');
  const int r = InvertTagsCommand(all ? 1 : 0, all ? nullptr : gView.psi, 1);
  ShowKeyBar(0, 1);
  if (!r) return 0;
  recountAndShow();
  RebuildAndLocate();
  if (gUi.split) DrawWindowTitle(gwPaneSide);
  return WindowAction::Refresh;
}

KEYCODE TreeFilterPrompt(KEYCODE) {
  const int stored = PromptFilterFromKey(-1);
  ShowKeyBar(0, 1);
  if (gfFindLogRequest) return WindowAction::FindAndLog;
  if (stored) recountAndShow();
  RebuildAndLocate();
  return WindowAction::Refresh;
}

const WCHAR* RecentFilterText() {
  std::lock_guard lock(gcsHistory);
  const HISTLIST* list = histListOfKind(gafDirEntries[gUi.pane] ? HIST_DIRSPEC : HIST_FILESPEC);
  if (!list || list->n == 0 || !list->items[0]) return nullptr;
  const WCHAR* newest = list->items[0] + 1;
  const std::u16string_view spec = gaszSpecText[gUi.pane];
  // One filter in the history: while it is in force the other one is "*.*", which the history
  // never keeps.
  if (list->n == 1 || !list->items[1]) return spec == newest ? u"*.*" : newest;
  const WCHAR* second = list->items[1] + 1;
  const bool other = gafSpecNotAll[gUi.pane] && spec != newest && spec != second;
  return spec == newest || other ? second : newest;
}

KEYCODE TreeRecentFilter(KEYCODE) {
  const WCHAR* text = RecentFilterText();
  if (!text) return 0;
  WCHAR copy[PATH_BUFFER_CHARS];
  wcsncpy(copy, text, QDR_MAX_PATH);
  copy[QDR_MAX_PATH] = 0;
  if (!PromptFilter(copy, -1, 0)) return 0;
  recountAndShow();
  ShowCurrentDirectory();
  return 0;
}
