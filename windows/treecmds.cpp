// The tree window's commands that reach the tagging, display, logging and screen services of the
// program and the operations, viewer and launching layers, for the current directory.
#include "commands/qaap.h"
#include "windows/treecmds.h"

#include <algorithm>

#include "commands/fileinfo.h"
#include "commands/graft.h"
#include "commands/launching.h"
#include "commands/logdisk.h"
#include "commands/tagmenu.h"
#include "core/filespec.h"
#include "core/layout.h"
#include "core/logging.h"
#include "core/options.h"
#include "core/ring.h"
#include "core/sort.h"
#include "core/tree.h"
#include "core/treelines.h"
#include "core/upkeep.h"
#include "fs/readdir.h"
#include "fs/wash.h"
#include "ops/fileops.h"
#include "settings/options.h"
#include "ui/busy.h"
#include "ui/errors.h"
#include "ui/history.h"
#include "ui/keybars.h"
#include "ui/hooks.h"
#include "ui/screen.h"
#include "viewer/load.h"
#include "views/fileframe.h"
#include "views/filelayout.h"
#include "views/frame.h"
#include "views/panels.h"
#include "views/quicksearch.h"
#include "views/smallfilewin.h"
#include "views/tagging.h"
#include "views/treecursor.h"
#include "views/treepaint.h"
#include "windows/filecmds.h"
#include "windows/fileloop.h"
#include "windows/treeloop.h"

namespace {

void highlightBar() {
  HighlightTreeLine(gTree.bar, WORD(gTree.indent + gTree.left), gAttrBar, gView.psi);
}

// The tree drawn again around the current directory, its bar included.
void redrawTree() {
  RebuildAndLocate();
  highlightBar();
}

bool filesRead(const SUBDIRINFO* node) { return node && node->bFilesRead == FILES_READ; }

// After tags changed across directories: the volume recounted in directory-entries mode (where
// the counts follow the entries' own flags), the current directory's part redrawn, and the tree
// with a tagged size column, else the statistics.
void afterTags(bool recount) {
  if (recount && gafDirEntries[gUi.pane]) RecountVolume(gView.pdi);
  ShowCurrentDirectory();
  if (gHistToggles.bTreeSizeColumn > 2)
    redrawTree();
  else
    UpdateDiskStatistics();
}

// After the editor or the viewer: with the automatic refresh "Always" a read directory is read
// again keeping its tags, and its figures and small window drawn again.
KEYCODE refreshAfterTool(SUBDIRINFO* node) {
  if (filesRead(node) && gConfig.bAutoRefresh == 0 && RereadDirKeepTags(node, 1, 0)) {
    UpdateDiskStatistics();
    DrawSmallFileWindow(1);
  }
  ShowKeyBar(0, 1);
  return 0;
}

// After a compare: its tags in the statistics, and in the size column when it shows tags.
KEYCODE afterCompare(CmdResult compared) {
  if (compared.isDone()) {
    UpdateDiskStatistics();
    if (gHistToggles.bTreeSizeColumn > 2) {
      showtree();
      RequestTreeRepaint();
    }
  }
  ShowKeyBar(0, 1);
  return WindowAction::Refresh;
}

// Alt+P: when the bar's line went with the pruned branch, the bar moves up one line.
void barAfterPrune() {
  if (TreeLineNode(gTree.offset + gTree.bar)) return;
  if ((gwTreeTopRow != 0 || gTree.bar <= gwTreeTopRow) && gTree.offset > 0) {
    --gTree.offset;
    PaintTreeLines(DWORD(gTree.offset));
  } else if (gTree.bar > gwTreeTopRow) {
    --gTree.bar;
  }
}

// Alt+L 'T': the branch logged again as a tree only (its files first let go when read).
void logTreeOnly(SUBDIRINFO* node) {
  const WORD method = gwLogMethod;
  if (node->bFilesRead == FILES_READ) FreeBranchNodes(node, 1);
  const int quiet = gnErrorQuiet;
  if (gfLogQuietly) uiSetErrorQuiet(1);
  (void)LogBranch(1, node, 1);
  uiSetErrorQuiet(quiet);
  SetLogMethod(method);
}

}  // namespace

KEYCODE TreeTagDirectory(KEYCODE key) {
  SUBDIRINFO* node = gView.psi;
  if (!node) return 0;
  if (key == u't')
    TagAllMatching(node);
  else
    UntagAll(node);
  if (gafDirEntries[gUi.pane]) RecountVolume(gView.pdi);
  if (gHistToggles.bTreeSizeColumn > 2)
    RebuildAndLocate();
  else
    UpdateDiskStatistics();
  if (TreeLineNode(gTree.offset + gTree.bar + 1)) return KEY_DOWN;
  // The last line: the bar stays; a macro that stops at the end ends here.
  ShowCurrentDirectory();
  if (gHistToggles.bTreeSizeColumn > 2) highlightBar();
  if (gfMacroStopOnEnd) kbdEndMacro();
  return 0;
}

KEYCODE TreeTagVolume(KEYCODE key) {
  if (!gView.pdi || !gView.psi) return 0;
  TagDiskFiles(key == keyCtrlChar(u't') ? u'T' : u'U');
  afterTags(true);
  return 0;
}

KEYCODE TreeTagBranch(KEYCODE key) {
  if (!gView.pdi || !gView.psi) return 0;
  TagBranchByKey(key == KEY_CTRL_F7 ? KEY_F7 : key == KEY_CTRL_F8 ? KEY_F8 : KEY_F9);
  afterTags(key != KEY_CTRL_F9);
  return 0;
}

KEYCODE TreeTagByCriteria(KEYCODE key) {
  if (!gView.pdi || !gView.psi) return 0;
  (void)TagByCriteriaMenu(1, key == keyAltChar(u't'));
  afterTags(true);
  ShowKeyBar(0, 1);
  return 0;
}

KEYCODE TreeQuickSearch(KEYCODE) {
  if (!gView.pdi) return 0;
  QuickSearchTree(&gTree.indent, &gTree.bar, &gTree.left, &gTree.offset);
  ShowKeyBar(0, 1);
  return WindowAction::Refresh;
}

void SwitchPaneEntryKind(WORD pane) {
  uiSetDirEntries(pane, !gafDirEntries[pane]);
  // Files and directory entries keep separate filters: the pane's slot and its other slot
  // change places through the work slot.
  (void)CopyFileSpecSlot(2, pane);
  (void)CopyFileSpecSlot(pane, WORD(pane + 3));
  (void)CopyFileSpecSlot(WORD(pane + 3), 2);
  UseDirEntriesSort(pane, gafDirEntries[pane]);
}

KEYCODE TreeDirEntriesMode(KEYCODE key) {
  const WORD pane = gUi.pane;
  if ((key == DMODE && gafDirEntries[pane]) || (key == FMODE && !gafDirEntries[pane])) return 0;
  SwitchPaneEntryKind(pane);
  SetBusy(1);
  RecountAllVolumes();
  SetBusy(0);
  DrawSortIndicator(pane);
  DrawStatsPanels(0);
  if (gUi.split) DrawWindowTitle(gwPaneSide);
  ShowKeyBar(key == u'w' ? 0 : 2, 1);
  if (!gView.pdi) return 0;
  RebuildAndLocate();
  return WindowAction::Refresh;
}

KEYCODE TreeDisplayKey(KEYCODE key) {
  if (key == keyAltChar(u'f')) {
    StepFileDisplay();
    LayoutFileWindow(-1);
    DrawSortIndicator(gUi.pane);
    if (gView.psi) DrawSmallFileWindow(1);
    return 0;
  }
  if (ChangeExtWidth(key) && filesRead(gView.psi)) DrawSmallFileWindow(1);
  return 0;
}

KEYCODE TreeHeightKey(KEYCODE key) {
  // The divider command works on the pane's live tree position.
  const PANEINFO& pane = gaPane[gUi.pane];
  SetPaneTreeLine(gUi.pane, gTree.offset, gTree.bar);
  const KEYCODE r = AdjustTreeHeight(key, 1);
  gTree.bar = pane.wLiveTreeBar;
  gTree.offset = pane.nLiveTreeOffset;
  if (r && gView.psi) highlightBar();
  return r;
}

KEYCODE TreeScreenSizeKey(KEYCODE key) {
  // Only Alt+F7 works without a console window of its own; the stepping keys beep there.
  if (key != KEY_ALT_F7 && !conHasWindow()) {
    uiBeep();
    return 0;
  }
  return ConsoleSizeKeys(key) ? KEY_REDRAW : 0;
}

KEYCODE TreeColourKey(KEYCODE) {
  StepFileColours();
  MarkPane(1 - gUi.pane, PaneMark::WindowAttr, gAttrWindow);
  return KEY_REDRAW;
}

KEYCODE TreeConfigureKey(KEYCODE key) {
  if (key == KEY_ALT_F10 && !RunConfiguration(-1)) {
    ShowKeyBar(0, 1);
    return 0;
  }
  conResizeScreen(gnRows, gnCols, 1, 0);
  conSetCursorMode(0);
  return KEY_REDRAW;
}

KEYCODE TreeSizeColumnKey(KEYCODE) {
  if (!gView.pdi) return 0;
  if (ChooseTreeSizeColumn(DWORD(gTree.offset), gTree.bar, WORD(gTree.indent + gTree.left)) == KEY_ESC)
    redrawTree();
  if (gafDirEntries[gUi.pane]) UpdateDiskStatistics();
  ShowKeyBar(0, 1);
  return 0;
}

KEYCODE TreeLogOptions(KEYCODE) {
  const KEYCODE answer = PromptLogOptions(0, 0);
  SUBDIRINFO* node = gView.psi;
  if (!node && answer != u'D') {
    ShowKeyBar(0, 1);
    return 0;
  }
  if (answer >= u'0' && answer <= u'9') {
    SetLogLevelLimit(SHORT(answer - u'0'));
    SetBusy(1);
    (void)RelogCurrentDir();
    SetBusy(0);
    SetLogLevelLimit(-1);
    RebuildAndLocate();
    DrawTreeThumb(1, gTree.offset + gTree.bar);
    ShowKeyBar(0, 1);
    return WindowAction::Refresh;
  }
  switch (answer) {
    case u'B':
      return WindowAction::RelogBranch;
    case u'D':
      gfLogReleasesOthers = 1;
      return WindowAction::LogDisk;
    case u'O':
      if (node->fSubdirsLogged || gTree.offset + gTree.bar == gwTreeTopRow) {
        FreeBranchNodes(node, 1);
        RebuildAndLocate();
      }
      ShowKeyBar(0, 1);
      return KEY_CTRL_RIGHT;
    case u'R':
      return KEY_ALT_F3;
    case u'T':
      logTreeOnly(node);
      RebuildAndLocate();
      ShowKeyBar(0, 1);
      return WindowAction::Refresh;
    case u'U':
      (void)LogUnloggedBranches();
      RebuildAndLocate();
      ShowKeyBar(0, 1);
      return WindowAction::Refresh;
    default:
      ShowKeyBar(0, 1);
      return 0;
  }
}

KEYCODE TreeVolumeLabel(KEYCODE) {
  if (gView.pdi && ChangeVolumeLabel()) UpdateDiskStatistics();
  ShowKeyBar(0, 1);
  return 0;
}

KEYCODE TreeScrollBarClick(KEYCODE) {
  if (!gView.pdi) return 0;
  // Row r of the bar rows maps to line r * lines / rows + 1, shown first where the window stays
  // full; the bar goes to row r, or to the last line when the tree is shorter.
  const LONG rows = std::max<LONG>(LONG(gyTreeEnd) - 3, 1);
  const LONG r = std::clamp<LONG>(LONG(gKeyDetail & 0xFFFF) - 2 - LONG(gwTreeTopRow), 0, rows - 1);
  const LONG lines = gView.pdi->nDirs;
  const LONG line = r * lines / rows + 1;
  gTree.offset = std::clamp<LONG>(line, 0, std::max<LONG>(lines + 1 - rows, 0));
  gTree.bar = WORD(std::min<LONG>(r, lines - gTree.offset) + gwTreeTopRow);
  PaintTreeLines(DWORD(gTree.offset));
  return WindowAction::Refresh;
}

KEYCODE TreeCompareFiles(KEYCODE) {
  SUBDIRINFO* node = gView.psi;
  if (!node) return 0;
  return afterCompare(CompareDirList(node));
}

KEYCODE TreeCompareBranch(KEYCODE) {
  SUBDIRINFO* node = gView.psi;
  if (!node || gafDirEntries[gUi.pane]) return 0;
  return afterCompare(CompareBranch(node));
}

KEYCODE TreeMakeLink(KEYCODE) {
  SUBDIRINFO* node = gView.psi;
  if (!node || !MakeLinkCommand(0, node->pszFullName).isDone()) return 0;
  (void)ReadVolumeInfo(gView.pdi);
  return WindowAction::Refresh;
}

KEYCODE TreeNewDate(KEYCODE) {
  if (!gView.psi) return 0;
  (void)StampDirectory();
  ShowKeyBar(0, 1);
  return 0;
}

KEYCODE TreeAttributes(KEYCODE) {
  SUBDIRINFO* node = gView.psi;
  if (!node) return 0;
  (void)AttributesCommand(node, 0);
  RebuildAndLocate();
  ShowKeyBar(0, 1);
  return WindowAction::Refresh;
}

KEYCODE TreeGraft(KEYCODE) {
  SUBDIRINFO* node = gView.psi;
  if (!node) return 0;
  QaapTellState('h');
  const CmdResult moved = GraftBranchCommand(node, &gTree.offset, &gTree.bar, &gTree.indent, gTree.left);
  ShowKeyBar(0, 1);
  if (moved.isDone()) {
    RebuildAndLocate();
    return WindowAction::Refresh;
  }
  QaapTellState('@');
  return gfTreeRepaint ? WindowAction::Refresh : 0;
}

KEYCODE TreeMirror(KEYCODE) {
  if (!gView.psi) return 0;
  const CmdResult mirrored = MirrorBranch(&gTree.indent, &gTree.bar, &gTree.left, &gTree.offset, nullptr);
  ShowKeyBar(0, 1);
  if (mirrored.isDone()) {
    RebuildAndLocate();
    return WindowAction::Refresh;
  }
  return gfTreeRepaint ? WindowAction::Refresh : 0;
}

KEYCODE TreePrune(KEYCODE) {
  if (!gView.psi) return 0;
  QaapTellState('h');
  SetPaneTreeLine(gUi.pane, gTree.offset, gTree.bar);
  const PruneOutcome pruned = PruneBranch(0, gTree.offset, gTree.bar, gTree.left);
  ShowKeyBar(0, 1);
  // The branch went to the Trash whole: the bar's line may have gone with it.
  if (pruned.key == WindowAction::Refresh) {
    barAfterPrune();
  } else {
    QaapTellState('@');
    highlightBar();
    ShowCurrentDirectory();
  }
  return pruned.key;
}

KEYCODE TreeInfo(KEYCODE) {
  if (!gView.psi) return 0;
  gfInfoBrowse = ShowFileInfo(-1, gTree.bar);
  return gfInfoBrowse;
}

KEYCODE TreeWash(KEYCODE) {
  if (!gView.psi) return 0;
  (void)WashDisk();
  ShowKeyBar(0, 1);
  return 0;
}

KEYCODE TreeEdit(KEYCODE key) {
  SUBDIRINFO* node = gView.psi;
  if (!node) return 0;
  (void)EditCommand(node->pszFullName, key != u'e', 0, -1);
  return refreshAfterTool(node);
}

KEYCODE TreeView(KEYCODE key) {
  SUBDIRINFO* node = gView.psi;
  if (!node) return 0;
  QaapTellState('v');
  (void)ViewFileByName(node->pszFullName, key != u'v');
  return refreshAfterTool(node);
}

KEYCODE TreeExecute(KEYCODE) {
  SUBDIRINFO* node = gView.psi;
  QaapTellState('x');
  (void)ExecuteCommand(-1, 0, nullptr);
  return filesRead(node) && gConfig.bAutoRefresh == 0 ? KEY_F3 : 0;
}

KEYCODE TreeExecuteAlternate(KEYCODE) {
  QaapTellState('x');
  (void)ExecuteCommand(-1, 1, nullptr);
  ShowKeyBar(0, 1);
  return 0;
}

KEYCODE TreeUndelete(KEYCODE) {
  if (gView.psi) (void)OpenUndelete(gView.psi->pszFullName);
  return 0;
}

KEYCODE TreeAssist(KEYCODE) {
  if (gQaapMode.fActive) {
    int row = gTree.bar, col = gTree.indent;
    (void)AssistCommand(0, -1, &row, &col);
    ShowKeyBar(0, 1);
  }
  return 0;
}

KEYCODE TreeContextMenu(KEYCODE) {
  if (gView.psi) (void)ShowShellContextMenu(gView.psi->pszFullName, 1);
  return 0;
}

KEYCODE TreeApplicationMenu(KEYCODE) {
  SUBDIRINFO* node = gView.psi;
  QaapTellState('m');
  ShowEntryInTitle(nullptr);
  (void)ApplicationMenu(-1, nullptr);
  if (gfTreeRepaint && gView.pdi) RebuildAndLocate();
  if (node) DrawPathLine(node->pszFullName);
  return 0;
}

KEYCODE TreeMacroPrompt(KEYCODE key) {
  // The macro prompt is installed by the macro layer; until it is, the key only beeps.
  if (gCommandHooks.macroPrompt)
    gCommandHooks.macroPrompt(key == KEY_ALT_F12);
  else
    uiBeep();
  ShowKeyBar(0, 1);
  return 0;
}

KEYCODE TreeOwnConsole(KEYCODE) {
  RestartInConsoleHost();
  return 0;
}

KEYCODE TreeFormat(KEYCODE) {
  // A formatted volume holds none of what was logged: it is logged again from its root.
  if (gView.pdi && FormatDrive(WCHAR(gView.pdi->cDrive))) return WindowAction::Reread;
  ShowKeyBar(0, 1);
  return 0;
}
