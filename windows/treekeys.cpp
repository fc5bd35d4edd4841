// The tree window's commands and the table that binds them to keys.
#include "windows/treekeys.h"

#include <algorithm>
#include <string>
#include <utility>

#include "commands/filterprompt.h"
#include "commands/findlog.h"
#include "commands/clipnames.h"
#include "commands/infoscreen.h"
#include "commands/launching.h"
#include "commands/logdisk.h"
#include "commands/qlist.h"
#include "commands/qlogdialog.h"
#include "commands/treespec.h"
#include "platform/winerror.h"
#include "settings/colors.h"
#include "core/filelist.h"
#include "views/tagging.h"
#include "core/filespec.h"
#include "views/filelist.h"
#include "views/filecursor.h"
#include "views/filedraw.h"
#include "views/fileview.h"
#include "views/frame.h"
#include "core/layout.h"
#include "core/logging.h"
#include "core/model.h"
#include "core/neighbours.h"
#include "core/options.h"
#include "commands/dirhistory.h"
#include "core/ring.h"
#include "core/sort.h"
#include "views/panels.h"
#include "core/tree.h"
#include "core/treelines.h"
#include "views/treepaint.h"
#include "core/upkeep.h"
#include "ops/compare.h"
#include "platform/wstr.h"
#include "search/print.h"
#include "ui/busy.h"
#include "ui/commandbar.h"
#include "ui/help.h"
#include "ui/keytable.h"
#include "ui/keybars.h"
#include "ui/hooks.h"
#include "ui/questions.h"
#include "ui/screen.h"
#include "views/filelayout.h"
#include "views/quicksearch.h"
#include "views/sortdialog.h"
#include "views/treecursor.h"
#include "views/fileframe.h"
#include "windows/filecmds.h"
#include "windows/filewindow.h"
#include "windows/quit.h"
#include "windows/treecmds.h"
#include "windows/treedirkeys.h"
#include "windows/treeloop.h"

namespace {

// Keys the program and the mouse put into the tree loop's key stream.
constexpr KEYCODE kCollapseLegacy = 0x0B;  // "/GK" turns Delete into it

SUBDIRINFO* current() { return gView.psi; }

KEYCODE moveCursor(KEYCODE key) {
  KEYCODE next = MoveListCursor(key, &gTree.indent, &gTree.bar, &gTree.left, &gTree.offset, gTree.letter, 0);
  if (gView.pdi) {
    SUBDIRINFO* node = TreeLineNode(gTree.offset + gTree.bar);
    if (node) SetVolumeSavedPath(gUi.pane, node->pszFullName);
    SetVolumeTreePlace(gUi.pane, gTree.offset, gTree.bar);
  }
  return next;
}

KEYCODE keyBarThenMove(KEYCODE key) {
  ShowKeyBar(0, 1);
  return moveCursor(key);
}

KEYCODE settle(KEYCODE) { return SettleTree(); }

// ---- Reading a directory before its window opens ----

// Logs the current directory where needed and reads its files; the tree is rebuilt. The next key.
KEYCODE readCurrentDir(KEYCODE key) {
  SUBDIRINFO* node = current();
  int result = ReadVolumeInfo(gView.pdi);
  if (result == 1) return WindowAction::Reread;
  if (result != 0 && result != 2) return 0;  // 2: only the free space is unknown
  WORD method = gwLogMethod;
  if ((!node->fSubdirsLogged && !node->psiChild) || node->bFilesRead == FILES_REFUSED) {
    if (node->wLevel == 0 && !node->psiChild)
      LogVolume(1);
    else
      LogBranch(4, node, 1);
  }
  if (gView.psi && (!gafDirEntries[gUi.pane] || key == u'+') && gView.psi->bFilesRead != FILES_READ)
    qReadDir(gView.pdi, gView.psi);
  SetLogMethod(method);
  RebuildAndLocate();
  return WindowAction::Refresh;
}

bool refuseEmpty(bool typed, bool taggedOnly) {
  if (gView.count > 0 || !typed) return false;
  SUBDIRINFO* node = current();
  bool isDir = gaUiPane[gUi.pane].viewMode == VIEW_DIRECTORY;
  LONG files = isDir ? node->nFiles : gView.pdi->nFiles;
  LONG matching = isDir ? node->anMatchFiles[gUi.pane] : gView.pdi->anMatchFiles[gUi.pane];
  LONG tagged = isDir ? node->anTagFiles[gUi.pane] : gView.pdi->anTagFiles[gUi.pane];
  return (files == 0 && !(gConfig.bEmptyWindowAccess & 2)) || (matching == 0 && !(gConfig.bNoMatchWindowAccess & 2)) ||
         (taggedOnly && tagged == 0);
}

KEYCODE refuseWindow() {
  SetVolumeViewKey(gUi.pane, 0);
  uiSetViewMode(gUi.pane, VIEW_DIRECTORY);
  uiSetTaggedOnly(gUi.pane, FALSE);
  MarkPane(gUi.pane, PaneMark::FileWindow, 0);
  MarkPane(gUi.pane, PaneMark::Suspended, 0);
  RebuildAndLocate();
  ShowKeyBar(0, 1);
  return WindowAction::Refresh;
}

}  // namespace

BOOL gfAutoviewFromTree = FALSE;
int gfLogReleasesOthers = 0;

namespace {

// Set when the last file window was left towards a directory of the history: the directory
// window that follows does not record its directory again. A window's end clears it.
bool leftToHistory = false;

// Alt+Left, Alt+Right, F11 and WindowAction::ShowShortcutTarget handed back by a file window: the
// treespec prompt takes the tree to a directory of the history, or to the target a shortcut left in
// gszJumpPath. A key follows unless the prompt was left with Esc: 'b' for a bookmark of a branch
// window (its drive letter stored in lower case), else Enter. The prompt's result is the next key.
KEYCODE toHistoryPath(KEYCODE r) {
  const WCHAR* path = r == KEY_ALT_LEFT    ? reinterpret_cast<const WCHAR*>(DirHistory(1, -1, nullptr))
                      : r == KEY_ALT_RIGHT ? reinterpret_cast<const WCHAR*>(DirHistory(1, 1, nullptr))
                      : r == KEY_F11       ? reinterpret_cast<const WCHAR*>(DirHistory(8, 0, nullptr))
                                           : gszJumpPath;
  if (!path || !path[0]) return 0;  // no bookmark left, or no target: the tree stays
  const std::u16string target(path);
  if (r != WindowAction::ShowShortcutTarget) leftToHistory = true;
  KEYCODE result = PromptTreespec(&gTree.bar, &gTree.indent, gTree.left, &gTree.offset, 3, target.c_str());
  if (result != KEY_ESC && (r != WindowAction::ShowShortcutTarget || gszPendingCursorName[0]))
    kbdPushKey(target[0] >= u'a' && target[0] <= u'z' ? KEYCODE(u'b') : KEY_ENTER);
  else
    leftToHistory = false;  // no window follows to spend the mark on
  return result;
}

// The refresh-on-exit setting: the current directory (2: with its branch) read again from disk,
// its files keeping their tags, and the volume's figures.
void refreshOnExit() {
  SUBDIRINFO* node = gView.psi;
  if (!gConfig.bRefreshOnExit || !node) return;
  SetBusy(1);
  if (qioReadNewDir(node, gConfig.bRefreshOnExit == 2, 1) && node->bFilesRead == FILES_READ)
    RereadDirKeepTags(node, 1, 0);
  (void)ReadVolumeInfo(gView.pdi);
  SetBusy(0);
}

// The tree's bar, position counter, scroll bar and panels drawn again for the current directory.
KEYCODE paintTreeAgain(KEYCODE r) {
  PaintTreeLines(DWORD(gTree.offset));
  UpdateDiskStatistics();
  SettleTree();
  DrawTreeThumb(1, gTree.offset + gTree.bar);
  return r;
}

}  // namespace

KEYCODE AfterFileWindow(KEYCODE r) {
  const WORD view = gaUiPane[gUi.pane].viewMode;
  const bool emptyList = gView.count <= 0;
  FreeFileList();
  leftToHistory = false;
  if (r == u'q' || r == KEY_ALT_Q || r == KEY_CTRL_Q) return r;
  if (view == VIEW_DIRECTORY) {
    MarkPane(gUi.pane, PaneMark::AutoviewPending, 0);
    gfAutoviewFromTree = FALSE;
  }
  if (view >= VIEW_BRANCH && gfDirEnterMode) MarkPane(gUi.pane, PaneMark::TreeVisible, 1);
  conSetTextAttr(3, gAttrWindow);
  gTree.left = WORD(gUi.split && gwPaneSide == 1 ? gxSplit + 1 : 1);
  if (gConfig.bAutoRefresh == 0 || gfArchiveChanged || gfResortPending)
    RefreshMarkedDirs(r == WindowAction::SwitchPane ? 1 : 0);
  uiSetScreenState(SCREEN_TREE);
  gwKeyBarPage = 0;
  kbdRequestKeyBarRedraw();  // the tree's key bar where the file window had its own
  DrawStatsPanels(0);  // the tree's captions where the file window had its own
  if (r == WindowAction::SwitchPane) return r;
  uiSetViewMode(gUi.pane, VIEW_DIRECTORY);
  if (!gView.pdi) {
    DrawScreenFrame(0);
    return WindowAction::LogDisk;
  }
  if (r == u',' || r == u'.') return gKeyOptions.fLegacyKeys ? (r == u',' ? u'-' : u'+') : r;
  refreshOnExit();
  DrawStatsTitles();  // with the divider under the tree, which an enlarged window covered
  showtree();
  gTree.offset = gView.pdi->Offset[gUi.pane];
  gTree.bar = gView.pdi->yBar[gUi.pane];
  if (r == u'\\' && gafDirEntries[gUi.pane]) {
    r = PromptTreespec(&gTree.bar, &gTree.indent, gTree.left, &gTree.offset, 2, nullptr);
    if (r != KEY_ESC) kbdPushKey(KEY_ENTER);
  }
  LocateCurrentDirLine(&gTree.offset, &gTree.bar);
  DrawWindowFrameLine(1, gaPane[gUi.pane].szDirSearchText, 0, 0);
  if (r == WindowAction::FindAndLog) return r;
  if (r == WindowAction::GoToJumpPath)
    r = PromptTreespec(&gTree.bar, &gTree.indent, gTree.left, &gTree.offset, 4, gszJumpPath);
  else if (r == KEY_ALT_LEFT || r == KEY_ALT_RIGHT || r == KEY_F11 || r == WindowAction::ShowShortcutTarget)
    r = toHistoryPath(r);
  if (r == u'R') {
    LONG line = 0;
    if (SUBDIRINFO* node = FindShownNodeByPath(gView.pdi->szSavedPathname[gUi.pane], &line)) SetCurrentDir(node);
    LocateCurrentDirLine(&gTree.offset, &gTree.bar);
    if (gConfig.fKeepLastView) r = gView.pdi->anViewKey[gUi.pane];
  } else if (emptyList) {
    SetVolumeViewKey(gUi.pane, 0);
  }
  if (!gView.psi) FatalOutOfMemory("qdr", __LINE__, "wmain");
  return paintTreeAgain(r);
}

namespace {

KEYCODE runFileWindow() {
  SetPaneTreeLine(gUi.pane, gTree.offset, gTree.bar);
  uiSetScreenState(SCREEN_FILES);
  ShowKeyBar(gwKeyBarPage, 1);
  KEYCODE r = FileWindowLoop(1);
  while (r == 1) r = FileWindowLoop(0);
  return AfterFileWindow(r);
}

// The refresh before a directory window opens: a window reopened by a pane switch with the
// split-refresh setting on reads the directory again as it stands; one changed on disk while the
// automatic refresh is Always, or a typed key by the refresh-on-enter setting, first merges the
// directory (with its branch for the setting 2 and for a change on disk) from disk. The level
// done: 0 none, 1 the directory, 2 with its branch, 3 read again as it stands.
int refreshBeforeEntering(SUBDIRINFO* node, bool typed) {
  const int level = !typed && gConfig.bRefreshOnTab                              ? 3
                    : gConfig.bAutoRefresh == 0 && (node->bChangeBits & NC_CHANGED) ? 2
                    : typed                                                        ? gConfig.bRefreshOnEnter
                                                                                   : 0;
  if (!level) return 0;
  SetBusy(1);
  if (level == 3 || qioReadNewDir(node, level == 2, 1)) {
    if (node->bFilesRead == FILES_READ) (void)RereadDirKeepTags(node, 1, 0);
    (void)ReadVolumeInfo(gView.pdi);
  }
  SetBusy(0);
  return level;
}

// Enter, Ctrl+Enter and their pseudo keys: the directory window.
KEYCODE directoryWindow(KEYCODE key) {
  SUBDIRINFO* node = current();
  if (!node) return 0;
  bool typed = key < KEY_PSEUDO;
  if (key == WindowAction::EnterDirectory) {
    key = KEY_ENTER;
    if (node->bFilesRead != FILES_READ) kbdPushKey(KEY_ENTER);
  }
  bool subdirsOnly = gafDirEntries[gUi.pane] && node->fSubdirsLogged;
  if (node->bFilesRead != FILES_READ && !(subdirsOnly && key != u'+')) return readCurrentDir(key);
  if (gafDirEntries[gUi.pane] && node->bFilesRead == FILES_REFUSED) return 0;
  // The mark is spent on the window that follows the history, whether it opens or not.
  const bool ledByHistory = std::exchange(leftToHistory, false);
  if (typed && !ledByHistory) DirHistory(0, 0, node->pszFullName);
  const int refreshed = refreshBeforeEntering(node, typed);
  bool tagged = key == 0x40D || (key == WindowAction::DirWindowTagged && node->anTagFiles[gUi.pane] > 0);
  uiSetTaggedOnly(gUi.pane, tagged);
  uiSetViewMode(gUi.pane, VIEW_DIRECTORY);
  BuildDirFileList(tagged);
  if (refuseEmpty(typed, tagged)) {
    // The window is not entered, but it counts as left: the refresh on leaving still runs when
    // it reaches further than the one before entering.
    if (gConfig.bRefreshOnExit > refreshed) {
      refreshOnExit();
      RebuildAndLocate();
    }
    return refuseWindow();
  }
  SetVolumeViewKey(gUi.pane, key);
  return runFileWindow();
}

// F7: the directory window opens with Autoview on, and goes back to the tree when it closes.
KEYCODE autoviewWindow(KEYCODE) {
  const SUBDIRINFO* node = current();
  if (!node || node->bFilesRead != FILES_READ || node->anMatchFiles[gUi.pane] <= 0 || gafDirEntries[gUi.pane]) return 0;
  MarkPane(gUi.pane, PaneMark::AutoviewPending, KEY_F7);
  gfAutoviewFromTree = TRUE;
  return KEY_ENTER;
}

// 'b', 's', 'g' and their Ctrl and pseudo forms: branch, showall and global windows.
KEYCODE globalWindow(KEYCODE key) {
  if (!current()) return 0;
  WORD view;
  if (key == u'b' || key == 0x442 || key == WindowAction::BranchWindow || key == WindowAction::BranchWindowTagged)
    view = current()->wLevel == 0 ? VIEW_SHOWALL : VIEW_BRANCH;
  else if (key == u's' || key == 0x453 || key == WindowAction::ShowallWindow || key == WindowAction::ShowallWindowTagged)
    view = VIEW_SHOWALL;
  else
    view = VIEW_GLOBAL;
  bool tagged = (key >= KEY_CTRL && key < KEY_ALT) || (key >= WindowAction::BranchWindow && (key & 1));
  SetVolumeViewKey(gUi.pane, view == VIEW_GLOBAL ? 0 : key);
  // A window reopened by a pane switch shows the disk as it stands now: the current directory
  // read again (setting Current), else the window's own refresh (F3) runs first.
  if (key >= WindowAction::BranchWindow && gConfig.bRefreshOnTab) {
    SetBusy(1);
    if (gConfig.bRefreshOnTab == 1 && current()->bFilesRead == FILES_READ) {
      (void)RereadDirKeepTags(current(), 1, 0);
      (void)ReadVolumeInfo(gView.pdi);
    } else {
      kbdPushKey(KEY_F3);
    }
    SetBusy(0);
  }
  // A branch window opened by a typed key records its branch in the directory history, as a
  // directory window does, the drive letter in lower case so that the history brings the branch
  // window back; not when the history led here.
  const bool ledByHistory = std::exchange(leftToHistory, false);
  if (view == VIEW_BRANCH && key < KEY_PSEUDO && !ledByHistory) DirHistory(0, 1, current()->pszFullName);
  uiSetViewMode(gUi.pane, view);
  uiSetTaggedOnly(gUi.pane, tagged);
  BuildGlobalFileList(tagged, 0, 0);
  if (refuseEmpty(key < KEY_PSEUDO, tagged)) return refuseWindow();
  MarkPane(gUi.pane, PaneMark::TreeVisible, 0);
  return runFileWindow();
}

// ---- Reaching a directory fast ----

// '\': the treespec prompt.
KEYCODE treespec(KEYCODE) {
  return AfterTreespec(PromptTreespec(&gTree.bar, &gTree.indent, gTree.left, &gTree.offset, 0, nullptr));
}

// Ctrl+'\' and Ctrl+';': the treespec prompt in its form that starts from the current directory.
KEYCODE treespecHere(KEYCODE) {
  return AfterTreespec(PromptTreespec(&gTree.bar, &gTree.indent, gTree.left, &gTree.offset, 1, nullptr));
}

// WindowAction::GoToJumpPath: the place a command file named (gszJumpPath); the drive table stays
// as the run left it.
KEYCODE jumpPath(KEYCODE) {
  return AfterTreespec(PromptTreespec(&gTree.bar, &gTree.indent, gTree.left, &gTree.offset, 4, gszJumpPath));
}

// Ctrl+Z: a command file.
KEYCODE qlist(KEYCODE) { return RunQlistFile(&gTree.bar, 0, 0, &gTree.offset, nullptr); }

// WindowAction::FindAndLog: Find and Log; what it found opens in the showall (or branch) window.
KEYCODE findAndLog(KEYCODE) {
  bool branch = gszFindLogBranch[0] != 0;
  int found = FindAndLog();
  ClearFindLogRequest();
  RebuildAndLocate();
  ShowKeyBar(0, 1);
  if (!found) return WindowAction::Refresh;
  return branch ? WindowAction::BranchWindow : WindowAction::ShowallWindow;
}

// '+', '=' and Insert: read the directory, or refresh it dropping its tags once it is read.
KEYCODE readOrRefresh(KEYCODE key);

}  // namespace

// '-', '_' and the "/GK" Delete: the branch leaves memory.
KEYCODE TreeReleaseBranch(KEYCODE) {
  SUBDIRINFO* node = current();
  if (!node || !(node->fSubdirsLogged || node->psiChild)) return 0;
  SetBusy(1);
  FreeBranchNodes(node, 1);
  RebuildAndLocate();
  SetBusy(0);
  return WindowAction::Refresh;
}

namespace {

// F3, Shift+F3 and Alt+F3: the directory (and its branch) read again from disk.
KEYCODE refreshBranch(KEYCODE key) {
  SUBDIRINFO* node = current();
  if (!node) return 0;
  int info = ReadVolumeInfo(gView.pdi);
  if (info == 1 || info == ERROR_CANCELLED) return 0;
  SetBusy(1);
  if (!node->fSubdirsLogged && node->bFilesRead != FILES_READ) {
    LogBranch(4, node, 1);
  } else {
    if (key != KEY_SHIFT_F3) node->fBranchReleased = 0;
    int done = qioReadNewDir(node, key == KEY_SHIFT_F3 ? 0 : 1, 1);
    if (done && gView.psi == node && node->bFilesRead == FILES_READ) RereadDirKeepTags(node, key != KEY_ALT_F3, 0);
  }
  if (!gConfig.fRestoreAfterF3 && gView.psi) SetCurrentDirCursor(gUi.pane, 0, 0);
  RebuildAndLocate();
  SetBusy(0);
  ShowKeyBar(0, 1);
  return WindowAction::Refresh;
}

KEYCODE readOrRefresh(KEYCODE key) {
  SUBDIRINFO* node = current();
  if (!node) return 0;
  if (node->bFilesRead == FILES_READ) return refreshBranch(KEY_ALT_F3);
  return readCurrentDir(key == u'+' ? key : u'=');
}

// '*' and WindowAction::RelogBranch: the current directory and its branch logged again.
KEYCODE relogBranch(KEYCODE) {
  if (!current()) return 0;
  SetBusy(1);
  int info = ReadVolumeInfo(gView.pdi);
  if (info <= 1) RelogCurrentDir();
  SetBusy(0);
  if (info > 1 && info != 2) return 0;
  RebuildAndLocate();
  return WindowAction::Refresh;
}

// Ctrl+Backspace: the current directory's files leave memory.
KEYCODE dropFiles(KEYCODE) {
  if (!current()) return 0;
  UnlogBranchFiles(current(), 0);
  RebuildAndLocate();
  return WindowAction::Refresh;
}

// F5, F6 (and with Shift): one or every level of the branch shown or hidden.
KEYCODE expandCollapse(KEYCODE key) {
  if (!current()) return 0;
  ToggleBranchExpansion(key == 0x175 || key == 0x275);
  RebuildAndLocate();
  return WindowAction::Refresh;
}

// WindowAction::Reread: the current disk logged again from its root.
KEYCODE relogDisk(KEYCODE) {
  if (!gView.pdi) return WindowAction::LogDisk;
  LogDisk(WCHAR(gView.pdi->cDrive), 1, 0, 0);
  gTree.offset = 0;
  gTree.bar = gwTreeTopRow;
  gTree.indent = 0;
  if (gView.pdi) SetCurrentDir(gView.pdi->psiRoot);
  DrawStatsPanels(0);
  RebuildAndLocate();
  return WindowAction::Refresh;
}

// KEY_REDRAW (and the size change): the whole screen again.
KEYCODE fullRedraw(KEYCODE) {
  DrawScreenFrame(0);
  DrawStatsPanels(0);
  ShowKeyBar(0, 1);
  if (!gView.pdi) return 0;
  RebuildAndLocate();
  if (gUi.split) {
    kbdPushKey(WindowAction::SwitchPane);
    kbdPushKey(WindowAction::SwitchPane);
  }
  return WindowAction::Refresh;
}

// ---- Disks ----

// Makes a disk current with the directory its pane last showed.
void showDisk(DISKINFO* pdi) {
  SetCurrentDisk(pdi);
  LONG line = 0;
  SetCurrentDir(pdi->szSavedPathname[gUi.pane][0] ? FindShownNodeByPath(pdi->szSavedPathname[gUi.pane], &line) : nullptr);
  if (!gView.psi) {
    SetCurrentDir(pdi->psiRoot);
    gTree.offset = 0;
    gTree.bar = gwTreeTopRow;
  } else {
    gTree.offset = pdi->Offset[gUi.pane];
    gTree.bar = pdi->yBar[gUi.pane];
  }
  RebuildAndLocate();
  SetPaneShown(gUi.pane, pdi, gaPane[gUi.pane].psiShown);
}

bool isDirWindowKey(KEYCODE key) {
  return key == KEY_ENTER || key == KEY_CTRL_ENTER || key == WindowAction::DirWindow ||
         key == WindowAction::DirWindowTagged;
}

// A remembered directory-window key is not replayed on a directory whose window would be empty
// by the empty-window and no-match settings, or tagged-only without tagged files.
bool nothingToShow(const SUBDIRINFO* node, KEYCODE key) {
  bool taggedOnly = key == KEY_CTRL_ENTER || key == WindowAction::DirWindowTagged;
  return (node->nFiles == 0 && !(gConfig.bEmptyWindowAccess & 2)) || (taggedOnly && node->anTagFiles[gUi.pane] == 0) ||
         (node->anMatchFiles[gUi.pane] == 0 && !(gConfig.bNoMatchWindowAccess & 2));
}

KEYCODE switchDisk(KEYCODE key) {
  if (!gView.pdi || gnDisks <= 1) return 0;
  bool previous = key == u',' || key == u'<';
  SetBusy(1);
  showDisk(previous ? gView.pdi->pdiPrev : gView.pdi->pdiNext);
  KEYCODE next = 0;
  if (gConfig.fKeepLastView && gView.pdi->anViewKey[gUi.pane]) {
    next = gView.pdi->anViewKey[gUi.pane];
    SetVolumeViewKey(gUi.pane, 0);
    if (isDirWindowKey(next)) {
      DrawPathLine(gView.psi->pszFullName);
      if (nothingToShow(gView.psi, next)) next = 0;
    }
    gfRestoreViewCursor = next != 0;
  }
  QaapTellState(previous ? '<' : '>');
  SetBusy(0);
  if (next) return next;
  ShowKeyBar(0, 1);
  MarkPane(gUi.pane, PaneMark::FileWindow, 0);
  SetPaneCursor(gUi.pane, 0, 0);
  return WindowAction::Refresh;
}

// 'l', Ctrl+L, WindowAction::LogDisk and WindowAction::SwitchDisk: the log-disk prompt.
KEYCODE logDiskKey(KEYCODE key) {
  bool swap = gConfig.fSwapLogKeys != 0;
  if (key == u'l') return swap ? WindowAction::SwitchDisk : WindowAction::LogDisk;
  if (key == 0x44C) return swap ? WindowAction::LogDisk : WindowAction::SwitchDisk;
  if (gView.pdi) SetVolumeTreePlace(gUi.pane, gTree.offset, gTree.bar);
  DISKINFO* before = gView.pdi;
  const int releaseOthers = key == WindowAction::LogDisk ? gfLogReleasesOthers : 0;
  gfLogReleasesOthers = 0;
  int result = PromptLogDisk(key == WindowAction::LogDisk ? 1 : 0, releaseOthers, 0);
  if (!gView.pdi) {
    if (ConfirmQuit(1)) gTree.quitKey = u'q';
    return 0;
  }
  if (result == kLogPromptPath) return u'\\';
  if (result == 27 && gView.pdi == before) {
    ShowKeyBar(0, 1);
    return 0;
  }
  if (gView.pdi != before || key == WindowAction::SwitchDisk) {
    showDisk(gView.pdi);
  } else {
    gTree.offset = 0;
    gTree.bar = gwTreeTopRow;
    SetCurrentDir(gView.pdi->psiRoot);
    RebuildAndLocate();
  }
  return WindowAction::Refresh;
}

// 'a': the free space of a drive; the current disk's figures are read again afterwards.
KEYCODE availableSpace(KEYCODE) {
  ShowAvailableSpace();
  if (gView.pdi) {
    (void)ReadVolumeInfo(gView.pdi);
    UpdateDiskStatistics();
  }
  ShowKeyBar(0, 1);
  return 0;
}

// Shift+F8: what the statistics area shows in split screen; a changed split screen is redrawn.
KEYCODE splitStatistics(KEYCODE) {
  KEYCODE next = ChooseSplitStatistics();
  ShowKeyBar(0, 1);
  return next;
}

KEYCODE infoScreen(KEYCODE) {
  QaapTellState('?');
  return ShowInfoScreen(nullptr);
}

// 'p': the PRINT menu; a print into a file may have added it to the tree, so the tree is painted
// again when something went out.
KEYCODE printMenu(KEYCODE) {
  const KEYCODE r = PrintMenu().toFile ? paintTreeAgain(0) : 0;
  ShowKeyBar(0, 1);
  return r;
}

// ---- Panes ----

void keepPane(WORD pane) {
  SetPaneShown(pane, gView.pdi, gView.psi);
  if (gView.psi) {
    WCHAR path[MAX_PATH_CHARS + 2];
    CopyPathLimited(path, gView.psi->pszFullName);
    SetPanePath(pane, path);
  }
  SetPaneTreeLine(pane, gTree.offset, gTree.bar);
}

void takePane(WORD pane) {
  SelectPanel(pane);
  const PANEINFO& p = gaPane[pane];
  if (p.pdiShown) SetCurrentDisk(p.pdiShown);
  if (!gView.pdi) return;
  gTree.offset = gView.pdi->Offset[pane];
  gTree.bar = gView.pdi->yBar[pane];
  gTree.left = WORD(gUi.split && gwPaneSide == 1 ? gxSplit + 1 : 1);
  LONG line = 0;
  SetCurrentDir(FindShownNodeByPath(gView.pdi->szSavedPathname[pane], &line));
  if (!gView.psi) SetCurrentDir(gView.pdi->psiRoot);
}

// The file window a parked pane left open over its whole height, drawn from a list of its own
// (the current pane's list is put back after): the window's frame, its page from the first entry
// it showed, the cursor entry marked as the cursor of a pane that is not current, and its counter.
void drawParkedWindow() {
  const PANEINFO& p = gaPane[gUi.pane];
  if (!p.fWindowSuspended || !gView.psi) return;
  const VIEWSTATE kept = gView;
  const LONG first = gnFirstShown;
  SUBDIRINFO* const window = psiFileWindow;
  const WORD rows = gwFileRows;
  const BYTE attr = gAttrWindow;
  SetViewList(nullptr, 0);
  const WORD view = gaUiPane[gUi.pane].viewMode;
  if (view == VIEW_DIRECTORY) {
    BuildDirFileList(gaUiPane[gUi.pane].taggedOnly);
    SortFileList();
  } else {
    BuildGlobalFileList(gaUiPane[gUi.pane].taggedOnly, view == VIEW_GLOBAL ? 1 : 0, 0);
  }
  psiFileWindow = gView.psi;
  SetFileRows(WORD(gnRows - 6));
  PANEINFO layout = p;
  layout.nPerPage = LONG(gwFileRows) * p.nColumns;
  SetPaneLayout(gUi.pane, layout);
  SetWindowColor(p.bWindowAttr);
  const LONG cursor = ShowSavedPage(p);
  const LONG slot = cursor - gnFirstShown, perColumn = std::max<LONG>(gwFileRows, 1);
  const int row = int(slot % perColumn), col = int(slot / perColumn) * p.nColumnPitch;
  conClearBox(WORD(p.yTop), WORD(p.xText), gyWinLast, WORD(p.xText + gwTreeWidth - 1), gAttrWindow);
  DrawFileWindowHeader(gUi.fileDisplay, 1, 1);
  conDrawScrollTrack(WORD(p.yTop), WORD(p.xLeft), WORD(p.yTop + gwFileRows), gAttrFrames);
  DrawFileList(row, col, -1);
  if (gView.count) PaintFileRow(WORD(p.yTop + row), WORD(p.xText + col), gAttrWindow, WORD(p.nColumnWidth), 2);
  FreeFileList();
  SetViewList(kept.list, kept.count);
  SetViewFigures(kept.files, kept.matching, kept.tagged);
  SetFirstShown(first);
  psiFileWindow = window;
  SetFileRows(rows);
  SetWindowColor(attr);
}

// A parked pane drawn again as it was left: its title, its tree with the bar parked, its position
// counter and thumb, and the window below its tree; or the file window that fills it, with its
// path line.
void drawParkedPane(WORD pane) {
  const bool tree = PaneShowsTree(pane);
  takePane(pane);
  DrawWindowTitle(gUi.pane);
  if (!tree) {
    if (gView.psi) DrawPathLine(gView.psi->pszFullName);
    drawParkedWindow();
    return;
  }
  if (!gView.pdi) return;
  RebuildAndLocate();
  gTree.indent = WORD(gView.psi->wLevel * gwLevelIndent);
  ShowCurrentDirectory();
  HighlightTreeLine(gTree.bar, WORD(gTree.indent + gTree.left), gAttrDirectory, gView.psi);
  TreePositionCounter(0, gTree.offset + gTree.bar - gwTreeTopRow, gView.pdi->nDirs + 1);
  DrawTreeThumb(1, gTree.offset + gTree.bar);
}

// The key that reopens the file window the pane left open, or 0 when it is not to be reopened (the
// pane's directory moved off its saved path, or a directory window has nothing to show).
KEYCODE suspendedWindowKey(WORD pane) {
  const PANEINFO& q = gaPane[pane];
  SUBDIRINFO* node = gView.psi;
  if (!node || std::u16string_view(node->pszFullName) != std::u16string_view(gView.pdi->szSavedPathname[gUi.pane]))
    MarkPane(pane, PaneMark::Suspended, 0);
  const WORD view = gaUiPane[gUi.pane].viewMode;
  if (q.fWindowSuspended && view == VIEW_DIRECTORY) {
    bool empty = gafDirEntries[gUi.pane] ? !node->fSubdirsLogged : node->bFilesRead != FILES_READ || node->nFiles == 0;
    if (empty && !(gConfig.bRefreshOnEnter && (gConfig.bEmptyWindowAccess & 2))) MarkPane(pane, PaneMark::Suspended, 0);
  }
  if (!q.fWindowSuspended) return 0;
  KEYCODE key;
  switch (view) {
    case VIEW_DIRECTORY: key = WindowAction::DirWindow; break;
    case VIEW_BRANCH: key = WindowAction::BranchWindow; break;
    case VIEW_SHOWALL: key = WindowAction::ShowallWindow; break;
    case VIEW_GLOBAL: key = WindowAction::GlobalWindow; break;
    default: MarkPane(pane, PaneMark::Suspended, 0); return 0;
  }
  if (view == VIEW_DIRECTORY) {
    if (q.fTreeVisible) RebuildAndLocate();
    DrawPathLine(node->pszFullName);
  }
  if (gConfig.fKeepLastView) gfRestoreViewCursor = TRUE;
  return KEYCODE(key + (gaUiPane[gUi.pane].taggedOnly ? 1 : 0));
}

KEYCODE switchPane(KEYCODE) {
  if (!gUi.split) return 0;
  WORD left = gUi.pane, next = WORD(1 - gUi.pane);
  keepPane(left);
  HighlightTreeLine(gTree.bar, WORD(gTree.indent + gTree.left), gAttrDirectory, gView.psi);
  if (gafDirEntries[left] != gafDirEntries[next])
    UseDirEntriesSort(next, gafDirEntries[next]);
  else if (!gfSplitSortDifferent && !gafLoseSortOnExit[0] && !gafLoseSortOnExit[1] && !(*gaSort[next].pActive == *gaSort[left].pActive))
    SetActiveSort(next, *gaSort[left].pActive);
  takePane(next);
  // The counts of a pane listing directories as entries differ from those of a pane listing
  // files, so they are taken again for the pane that becomes current.
  if (gafDirEntries[left] || gafDirEntries[next]) {
    RecountAllVolumes();
    DrawWindowTitle(gwPaneSide);
    if (gwSplitStats) DrawStatsPanels(0);
  }
  if (!gView.pdi) return 0;
  if (KEYCODE reopen = suspendedWindowKey(gUi.pane)) return reopen;
  uiSetTaggedOnly(gUi.pane, FALSE);
  MarkPane(gUi.pane, PaneMark::FileWindow, 0);
  RebuildAndLocate();
  DrawWindowFrameLine(1, nullptr, 0, 0);
  ShowKeyBar(0, 1);
  return WindowAction::Refresh;
}

}  // namespace

void CopyPanePlacesAndTags(WORD to) {
  const WORD from = WORD(1 - to);
  for (DISKINFO* pdi = gpdiFirst; pdi; pdi = pdi->pdiNext == gpdiFirst ? nullptr : pdi->pdiNext) {
    pdi->Offset[to] = pdi->Offset[from];
    pdi->yBar[to] = pdi->yBar[from];
    CopyPathLimited(pdi->szSavedPathname[to], pdi->szSavedPathname[from]);
  }
  (void)CopyFileSpecSlot(to, from);
  CopyTagsToOtherPanel(0, to);
}

namespace {

KEYCODE splitScreen(KEYCODE key) {
  bool split = key == SPLIT ? true : key == UNSPLIT ? false : !gUi.split;
  if (split == bool(gUi.split)) return 0;
  keepPane(gUi.pane);
  if (split) {
    RestorePane(1, gaPane[0]);
    CopySearchMemory(0, 1);  // '"' recalls the same search in the new pane
    UseDirEntriesSort(1, gafDirEntries[0]);
    uiSetDirEntries(1, gafDirEntries[0]);
    CopyPanePlacesAndTags(1);
    uiSetSplit(TRUE);
    LayoutFileWindow(1);
    DrawScreenFrame(0);
    // The left half keeps showing pane 0's tree and files, its bar parked, while pane 1 starts.
    takePane(0);
    if (gView.pdi) {
      RebuildAndLocate();
      SettleTree();
      HighlightTreeLine(gTree.bar, WORD(gTree.indent + gTree.left), gAttrDirectory, gView.psi);
      keepPane(0);
    }
    takePane(1);
  } else {
    const bool fromRight = gUi.pane == 1;
    if (fromRight) {
      RestorePane(0, gaPane[1]);
      CopySearchMemory(1, 0);
      CopyPanePlacesAndTags(0);
    }
    uiSetSplit(FALSE);
    LayoutFileWindow(0);
    takePane(0);
    if (fromRight) CopyPanePositions();
    ClearViewTags(1);
    RecountAllVolumes();
    DrawScreenFrame(0);
    DrawStatsPanels(0);
    QaapTellState('w');
  }
  RebuildAndLocate();
  ShowKeyBar(0, 1);
  return WindowAction::Refresh;
}

// KEY_MOUSE_CLICK a left click, KEY_MOUSE_DOUBLE a double click, KEY_MOUSE_RIGHT a right click on
// the tree.
KEYCODE mouseOnTree(KEYCODE key) {
  if (!gView.pdi) return 0;
  LONG row = LONG(gKeyDetail & 0xFFFF) - 2;
  LONG last = std::max<LONG>(LONG(gyTreeEnd) - 4, 0);
  if (row < 0) return moveCursor(KEY_UP);
  if (row > last) return moveCursor(KEY_DOWN);
  if (!TreeLineNode(gTree.offset + row)) return 0;
  HighlightTreeLine(gTree.bar, WORD(gTree.indent + gTree.left), gAttrDirectory, gView.psi);
  gTree.bar = WORD(row);
  SettleTree();
  if (key == KEY_MOUSE_DOUBLE) {
    LONG column = LONG(gKeyDetail >> 16) - gTree.left;
    return column >= 0 && column <= 3 && gView.psi->bFilesRead == FILES_READ ? 0x175 : KEY_ENTER;
  }
  if (key == 0x0E && !gConfig.fRightClickTags) kbdPushKey(0x279);
  return 0;
}

// ---- Smaller keys ----

KEYCODE quitKey(KEYCODE key) {
  if (!ConfirmQuit(gConfig.fConfirmQuit)) {
    ShowKeyBar(0, 1);
    return 0;
  }
  gTree.quitKey = key == WindowAction::Quit ? KEY_QUIT : key;
  return 0;
}

KEYCODE sortDialog(KEYCODE) {
  if (!ChooseDirSortOrder(1)) {
    ShowKeyBar(0, 1);
    return 0;
  }
  if (!gafDirEntries[gUi.pane]) ResortChangedDirs(1);
  RebuildAndLocate();
  ShowKeyBar(0, 1);
  return WindowAction::Refresh;
}

KEYCODE help(KEYCODE) {
  ShowHelp(HELP_TOPIC_TREE);
  ShowKeyBar(0, 1);
  return 0;
}

KEYCODE keyBarPage(KEYCODE) {
  gwKeyBarPage = WORD((gwKeyBarPage + 1) % 3);
  ShowKeyBar(gwKeyBarPage, 1);
  return 0;
}

// ---- Directory history, saved volume files, names to the clipboard ----

// A path of the directory history goes to the treespec prompt, which logs and finds it.
KEYCODE openHistoryPath(LONG_PTR found) {
  const auto* path = reinterpret_cast<const WCHAR*>(found);
  if (!path || !path[0]) return 0;
  WCHAR copy[PATH_BUFFER_CHARS];
  wcsncpy(copy, path, QDR_MAX_PATH);
  copy[QDR_MAX_PATH] = 0;
  return AfterTreespec(PromptTreespec(&gTree.bar, &gTree.indent, gTree.left, &gTree.offset, 3, copy));
}

// '[' and Alt+Left back, ']' and Alt+Right forward.
KEYCODE historyStep(KEYCODE key) {
  bool back = key == u'[' || key == KEY_ALT_LEFT;
  return openHistoryPath(DirHistory(1, back ? -1 : 1, nullptr));
}

KEYCODE historyList(KEYCODE) { return openHistoryPath(DirHistory(7, 0, nullptr)); }

// Ctrl+[ forgets the current directory, Ctrl+] the whole history.
KEYCODE historyForget(KEYCODE key) {
  DirHistory(key == keyCtrl(VK_OEM_4) ? 2 : 3, 0, CurrentDirPath());
  return 0;
}

KEYCODE namesToClipboard(KEYCODE) {
  CopyNamesToClipboard(-1);
  ShowKeyBar(0, 1);
  return 0;
}

// After a volume file was loaded or merged: the windows of the restored panes are reopened, in
// split screen by switching through both panes.
KEYCODE afterVolumesLoaded() {
  KEYCODE next = WindowAction::Refresh;
  if (gUi.split) {
    kbdPushKey(WindowAction::SwitchPane);
    if (gwPaneSide == 1) kbdPushKey(WindowAction::SwitchPane);
    SelectPanel(0);
    next = WindowAction::SwitchPane;
  } else if (gView.pdi && gView.pdi->anViewKey[0]) {
    next = KEYCODE(gView.pdi->anViewKey[0]);
  }
  takePane(gUi.pane);
  if (!gView.pdi) return WindowAction::LogDisk;
  RebuildAndLocate();
  if (!gConfig.fColumnLines) DrawTreeDivider(1);
  ShowKeyBar(0, 1);
  return next;
}

// Alt+Z: save the volumes and quit or resume, or load or merge a saved file.
KEYCODE volumeFiles(KEYCODE) {
  WORD other = WORD(1 - gUi.pane);
  keepPane(gUi.pane);
  MarkPane(gUi.pane, PaneMark::WindowAttr, gAttrNormal);
  if (gView.pdi && gUi.split && gaUiPane[other].viewMode == VIEW_GLOBAL)
    SetVolumeViewKey(other, gaUiPane[other].taggedOnly ? keyCtrlChar(u'g') : KEYCODE(u'g'));
  int result = QlogVolumesDialog(&gTree.offset, &gTree.bar, 0);
  if (result == 'L' || result == 'M') return afterVolumesLoaded();
  if (result == 'Q' && ConfirmQuit(gConfig.fConfirmQuit)) {
    gTree.quitKey = u'q';
    return 0;
  }
  if (gView.pdi) {
    RebuildAndLocate();
    SettleTree();
  }
  ShowKeyBar(0, 1);
  return 0;
}

// Adapts a command that returns the loop's next key to the key table's row.
template <KEYCODE (*Command)(KEYCODE)>
void run(TREELOOP& loop, KEYCODE key) {
  loop.next = Command(key);
}

// The labels of the tree's letter commands on its plain, Ctrl and Alt bars.
constexpr KeyLabel plain(const char16_t* text, BYTE hot = 0, BYTE when = kLabelAlways) {
  return commandLabel(text, BAR_PLAIN, hot, when);
}
constexpr KeyLabel ctrl(const char16_t* text) { return commandLabel(text, BAR_CTRL); }
constexpr KeyLabel alt(const char16_t* text, BYTE hot = 0, BYTE when = kLabelAlways) {
  return commandLabel(text, BAR_ALT, hot, when);
}
// Ctrl+S names what the pane lists.
const char16_t* showallTagged(BYTE) { return gafDirEntries[gUi.pane] ? u"Showall tagged dirs" : u"Showall tagged files"; }

const KeyRow<TREELOOP> kTreeKeys[] = {
    // The letter commands of the plain, Ctrl and Alt bars, each bar's in the order it shows them.
    {u'a', run<availableSpace>, plain(u"Avail")},
    {u'b', run<globalWindow>, plain(u"Branch")},
    {u'c', run<TreeCompareFiles>, plain(u"Compare", 0, kLabelFilesMode)},
    {u'd', run<TreeDeleteKey>, plain(u"Del")},
    {u'e', run<TreeEdit>, plain(u"Edit", 0, kLabelWide)},
    {u'f', run<TreeFilterPrompt>, plain(u"Filter")},
    {u'g', run<globalWindow>, plain(u"Global")},
    {u'h', run<TreeMakeLink>, plain(u"sHortcut", 1)},
    {u'i', run<TreeInvert>, plain(u"Invert")},
    {u'l', run<logDiskKey>, plain(u"Log")},
    {u'm', run<TreeMakeKey>, plain(u"Make")},
    {u'n', run<TreeNewDate>, plain(u"New date")},
    {u'o', run<TreeUndelete>, plain(u"Oops!")},
    {u'p', run<printMenu>, plain(u"Print"), nullptr, nullptr, HELP_TOPIC_PRINT},
    {u'r', run<TreeRenameDir>, plain(u"Rename"), nullptr, nullptr, HELP_TOPIC_RENAME},
    {u's', run<globalWindow>, plain(u"Showall")},
    {u't', run<TreeTagDirectory>, plain(u"Tag")},
    {u'u', run<TreeTagDirectory>, plain(u"Untag")},
    {u'v', run<TreeView>, plain(u"View")},
    {u'w', run<TreeDirEntriesMode>, plain(u"sWitch", 1, kLabelWide)},
    {u'x', run<TreeExecute>, plain(u"eXecute", 1)},
    {u'q', run<quitKey>, plain(u"Quit")},
    {keyCtrlChar(u'b'), run<globalWindow>, ctrl(u"Branch")},
    {keyCtrlChar(u'f'), run<TreeRecentFilter>, ctrl(u"Filter")},
    {keyCtrlChar(u'g'), run<globalWindow>, ctrl(u"Global")},
    {keyCtrlChar(u'i'), run<TreeInvert>, ctrl(u"Invert")},
    {keyCtrlChar(u'l'), run<logDiskKey>, ctrl(u"Log disk")},
    {KEY_CTRL_Q, run<quitKey>, ctrl(u"Quit")},
    {keyCtrlChar(u's'), run<globalWindow>, withTextNow(ctrl(u"Showall tagged files"), showallTagged)},
    {keyCtrlChar(u't'), run<TreeTagVolume>, ctrl(u"Tag")},
    {keyCtrlChar(u'u'), run<TreeTagVolume>, ctrl(u"Untag")},
    {keyCtrlChar(u'v'), run<TreeVolumeLabel>, ctrl(u"Volume"), nullptr, nullptr, HELP_TOPIC_VOLUME_NAME},
    {keyCtrlChar(u'z'), run<qlist>, ctrl(u"Qlist"), nullptr, nullptr, HELP_TOPIC_QLIST_TREE},
    {keyAltChar(u'a'), run<TreeAttributes>, alt(u"Attributes"), nullptr, nullptr, HELP_TOPIC_FOLDER_ATTRIBUTES},
    {keyAltChar(u'c'), run<TreeCompareBranch>, alt(u"Compare", 0, kLabelFilesMode), nullptr, nullptr, HELP_TOPIC_COMPARE_BRANCH},
    {keyAltChar(u'f'), run<TreeDisplayKey>, alt(u"File display")},
    {keyAltChar(u'g'), run<TreeGraft>, alt(u"Graft")},
    {keyAltChar(u'h'), run<TreeHideUnhide>, alt(u"Hide")},
    {keyAltChar(u'i'), run<TreeInfo>, alt(u"Info")},
    {keyAltChar(u'k'), run<TreeSizeColumnKey>, alt(u"KByte")},
    {keyAltChar(u'l'), run<TreeLogOptions>, alt(u"Log")},
    {keyAltChar(u'm'), run<TreeMirror>, alt(u"Mirror")},
    {keyAltChar(u'p'), run<TreePrune>, alt(u"Prune")},
    {keyAltChar(u'r'), run<TreeRelease>, alt(u"Release")},
    {keyAltChar(u's'), run<sortDialog>, alt(u"Sort")},
    {keyAltChar(u't'), run<TreeTagByCriteria>, alt(u"Tag")},
    {keyAltChar(u'u'), run<TreeTagByCriteria>, alt(u"Untag")},
    {keyAltChar(u'v'), run<TreeView>, alt(u"View")},
    {keyAltChar(u'w'), run<TreeWash>, alt(u"Wash")},
    {keyAltChar(u'x'), run<TreeExecuteAlternate>, alt(u"eXecute", 1)},
    {KEY_ALT_Q, run<quitKey>, alt(u"Quit")},
    {KEY_BACKSPACE, run<moveCursor>},
    {KEY_TAB, run<moveCursor>},
    {KEY_SPACE, run<moveCursor>},
    {keyAlone(VK_CLEAR), run<moveCursor>},
    {KEY_PGUP, run<moveCursor>},
    {KEY_PGDN, run<moveCursor>},
    {KEY_END, run<moveCursor>},
    {KEY_HOME, run<moveCursor>},
    {KEY_LEFT, run<moveCursor>},
    {KEY_UP, run<moveCursor>},
    {KEY_RIGHT, run<moveCursor>},
    {KEY_DOWN, run<moveCursor>},
    {KEY_SHIFT_TAB, run<moveCursor>},
    {keyShiftPad(VK_CLEAR), run<moveCursor>},
    {KEY_SHIFT_PGUP_PAD, run<moveCursor>},
    {KEY_SHIFT_PGDN_PAD, run<moveCursor>},
    {KEY_SHIFT_END_PAD, run<moveCursor>},
    {KEY_SHIFT_HOME_PAD, run<moveCursor>},
    {KEY_SHIFT_LEFT_PAD, run<moveCursor>},
    {KEY_SHIFT_UP_PAD, run<moveCursor>},
    {KEY_SHIFT_RIGHT_PAD, run<moveCursor>},
    {KEY_SHIFT_DOWN_PAD, run<moveCursor>},
    {KEY_SHIFT_PGUP, run<moveCursor>},
    {KEY_SHIFT_PGDN, run<moveCursor>},
    {KEY_SHIFT_UP, run<moveCursor>},
    {KEY_SHIFT_DOWN, run<moveCursor>},
    {KEY_CTRL_TAB, run<moveCursor>},
    {KEY_CTRL_PGUP, run<moveCursor>},
    {KEY_CTRL_PGDN, run<moveCursor>},
    {KEY_CTRL_END, run<moveCursor>},
    {KEY_CTRL_HOME, run<moveCursor>},
    {KEY_CTRL_LEFT, run<moveCursor>},
    {KEY_CTRL_UP, run<moveCursor>},
    {KEY_CTRL_RIGHT, run<moveCursor>},
    {KEY_CTRL_DOWN, run<moveCursor>},
    {keyCtrlShift(VK_TAB), run<moveCursor>},
    {keyAlt(VK_OEM_1), run<keyBarThenMove>},
    {keyAlt(VK_OEM_5), run<keyBarThenMove>},
    {WindowAction::SearchStep, run<moveCursor>},
    {WindowAction::SearchAgain, run<moveCursor>},
    {WindowAction::LetterJump, run<moveCursor>},
    {WindowAction::Refresh, run<settle>},
    {KEY_MOUSE_CLICK, run<mouseOnTree>},
    {KEY_MOUSE_DOUBLE, run<mouseOnTree>},
    {KEY_MOUSE_RIGHT, run<mouseOnTree>},
    {KEY_ENTER, run<directoryWindow>},
    {KEY_CTRL_ENTER, run<directoryWindow>},
    {WindowAction::EnterDirectory, run<directoryWindow>},
    {WindowAction::DirWindow, run<directoryWindow>},
    {WindowAction::DirWindowTagged, run<directoryWindow>},
    {WindowAction::BranchWindow, run<globalWindow>},
    {WindowAction::BranchWindowTagged, run<globalWindow>},
    {WindowAction::ShowallWindow, run<globalWindow>},
    {WindowAction::ShowallWindowTagged, run<globalWindow>},
    {WindowAction::GlobalWindow, run<globalWindow>},
    {WindowAction::GlobalWindowTagged, run<globalWindow>},
    {u'+', run<readOrRefresh>},
    {u'=', run<readOrRefresh>},
    {KEY_INSERT, run<readOrRefresh>},
    {u'-', run<TreeReleaseBranch>},
    {u'_', run<TreeReleaseBranch>},
    {kCollapseLegacy, run<TreeReleaseBranch>},
    {u'*', run<relogBranch>},
    {WindowAction::RelogBranch, run<relogBranch>},
    {KEY_CTRL_BACKSPACE, run<dropFiles>},
    {KEY_F3, run<refreshBranch>},
    {KEY_SHIFT_F3, run<refreshBranch>},
    {KEY_ALT_F3, run<refreshBranch>},
    {KEY_F5, run<expandCollapse>},
    {KEY_F6, run<expandCollapse>},
    {KEY_SHIFT_F5, run<expandCollapse>},
    {KEY_SHIFT_F6, run<expandCollapse>},
    {WindowAction::Reread, run<relogDisk>},
    {KEY_REDRAW, run<fullRedraw>},
    {u',', run<switchDisk>},
    {u'<', run<switchDisk>},
    {u'.', run<switchDisk>},
    {u'>', run<switchDisk>},
    {WindowAction::LogDisk, run<logDiskKey>},
    {WindowAction::SwitchDisk, run<logDiskKey>},
    {u'/', run<infoScreen>},
    {u'?', run<infoScreen>},
    {WindowAction::SwitchPane, run<switchPane>},
    {KEY_F8, run<splitScreen>},
    {SPLIT, run<splitScreen>},
    {UNSPLIT, run<splitScreen>},
    {WindowAction::Quit, run<quitKey>},
    {KEY_F1, run<help>},
    {KEY_F4, run<keyBarPage>},
    {u';', run<treespec>},
    {u'\\', run<treespec>},
    {u'[', run<historyStep>},
    {u']', run<historyStep>},
    {u'|', run<TreeQuickSearch>},
    {u'y', run<TreeAssist>},
    {KEY_DELETE, run<TreeDeleteKey>},
    {keyAlone(VK_APPS), run<TreeContextMenu>},
    {KEY_F7, run<autoviewWindow>},
    {KEY_F9, run<TreeApplicationMenu>},
    {KEY_F11, run<historyList>},
    {KEY_F12, run<TreeMacroPrompt>},
    {KEY_SHIFT_HOME, run<TreeDisplayKey>},
    {KEY_SHIFT_LEFT, run<TreeDisplayKey>},
    {KEY_SHIFT_RIGHT, run<TreeDisplayKey>},
    {KEY_SHIFT_NUM_MINUS, run<TreeDropNode>},
    {KEY_SHIFT_F4, run<TreeOwnConsole>},
    {KEY_SHIFT_F8, run<splitStatistics>},
    {KEY_SHIFT_F10, run<TreeContextMenu>},
    {KEY_CTRL_BACKSLASH, run<treespecHere>},
    {KEY_CTRL_INSERT, run<namesToClipboard>},
    {KEY_CTRL_F7, run<TreeTagBranch>},
    {KEY_CTRL_F8, run<TreeTagBranch>},
    {KEY_CTRL_F9, run<TreeTagBranch>},
    {keyCtrl(VK_OEM_1), run<treespecHere>},
    {keyCtrl(VK_OEM_4), run<historyForget>},
    {keyCtrl(VK_OEM_6), run<historyForget>},
    {KEY_ALT_HOME, run<TreeHeightKey>},
    {KEY_ALT_LEFT, run<historyStep>},
    {KEY_ALT_UP, run<TreeHeightKey>},
    {KEY_ALT_RIGHT, run<historyStep>},
    {KEY_ALT_DOWN, run<TreeHeightKey>},
    {keyAltChar(u'e'), run<TreeEdit>},
    {keyAltChar(u'z'), run<volumeFiles>},
    {KEY_ALT_F2, run<TreeFormat>},
    {KEY_ALT_F6, run<TreeColourKey>},
    {KEY_ALT_F7, run<TreeScreenSizeKey>},
    {KEY_ALT_F8, run<TreeScreenSizeKey>},
    {KEY_ALT_F9, run<TreeScreenSizeKey>},
    {KEY_ALT_F10, run<TreeConfigureKey>},
    {KEY_ALT + KEY_SHIFT_F8, run<TreeScreenSizeKey>},
    {KEY_ALT + KEY_SHIFT_F9, run<TreeScreenSizeKey>},
    {KEY_ALT + KEY_SHIFT_F10, run<TreeConfigureKey>},
    {KEY_ALT_F12, run<TreeMacroPrompt>},
    {KEY_MOUSE_EDGE, run<TreeScrollBarClick>},
    {WindowAction::DeleteAfterPrune, run<TreeDeleteDir>, {}, nullptr, nullptr, HELP_TOPIC_DELETE_FOLDER},
    {WindowAction::DeleteDir, run<TreeDeleteDir>, {}, nullptr, nullptr, HELP_TOPIC_DELETE_FOLDER},
    {WindowAction::DeleteSilently, run<TreeDeleteDir>},
    {WindowAction::MakeDir, run<TreeMakeDir>, {}, nullptr, nullptr, HELP_TOPIC_MAKE_FOLDER},
    {WindowAction::GoToJumpPath, run<jumpPath>},
    {DMODE, run<TreeDirEntriesMode>},
    {FMODE, run<TreeDirEntriesMode>},
    {WindowAction::FindAndLog, run<findAndLog>},
};

const bool kTreeKeysRegistered = registerKeyTable<TREELOOP>("tree window", kTreeKeys);

}  // namespace

std::span<const KeyRow<TREELOOP>> TreeKeyTable() { return kTreeKeys; }

KEYCODE DispatchTreeKey(KEYCODE key) {
  gTree.next = 0;
  // The other root of the last branch compare lasts only on the way into a file window.
  const bool intoFiles = key == u'b' || key == keyCtrlChar(u'b') || key == KEY_ENTER ||
                         key == KEY_CTRL_ENTER || key >= KEY_PSEUDO;
  if (!intoFiles) ForgetCompareRoot();
  if (!runKeyRow<TREELOOP>(kTreeKeys, gTree, key)) return 0;
  return gTree.next;
}

bool RedrawWindowsInPlace() {
  const PANEINFO& p = gaPane[gUi.pane];
  const bool files = gScreenState == SCREEN_FILES && p.fInFileWindow;
  if ((gScreenState != SCREEN_TREE && !files) || gaUiPane[gUi.pane].autoview) return false;
  DrawScreenFrame(0);
  DrawStatsPanels(0);
  if (!gView.pdi) return true;
  if (gUi.split) {
    const WORD pane = gUi.pane;
    DISKINFO* const disk = gView.pdi;
    SUBDIRINFO* const dir = gView.psi;
    const TREELOOP tree = gTree;
    drawParkedPane(WORD(1 - pane));
    SelectPanel(pane);
    SetCurrentPlace(disk, dir);
    gTree = tree;
    DrawWindowTitle(gUi.pane);
  }
  if (!files) {
    RebuildAndLocate();
    SettleTree();
    DrawTreeThumb(1, gTree.offset + gTree.bar);
    return true;
  }
  // The tree picture is this pane's again; above a small window the tree keeps its parked bar.
  showtree();
  DrawTreeAboveWindow();
  DrawFileWindowInPlace();
  return true;
}
