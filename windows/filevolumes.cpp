// The file window's commands that change the logged volumes under its list: the saved-volumes
// dialog (Alt+Z), the release prompt (Alt+R), command files (Ctrl+Z) and the log prompt keys. A
// command after which the list's entries may be gone frees the list before anything reads it.
#include "commands/qlist.h"
#include "commands/qlogdialog.h"
#include "commands/dircmds.h"
#include "core/sort.h"
#include "core/tree.h"
#include "ops/fileops.h"
#include "platform/wstr.h"
#include "settings/options.h"
#include "ui/keybars.h"
#include "ui/screen.h"
#include "views/filelayout.h"
#include "views/filelist.h"
#include "views/fileview.h"
#include "views/panels.h"
#include "windows/filecmds.h"
#include "windows/filewindow.h"
#include "windows/quit.h"
#include "windows/treeloop.h"

namespace {

// The panes' remembered cursor entries may lie in released volumes.
void forgetCursorEntries() {
  for (WORD p = 0; p < std::size(gaPane); ++p) SetPaneCursorEntry(p, nullptr);
}

// Leaves with `result` without the leaving steps: the list may point into released volumes.
void leaveAtOnce(FILELOOP& w, KEYCODE result) {
  FreeFileList();
  forgetCursorEntries();
  psiFileWindow = gView.psi;
  SetWindowColor(gAttrNormal);
  w.result = result;
  w.atOnce = true;
  w.next = KEY_ENTER;
}

// After a volume file was loaded or merged the tree reopens the windows of the restored panes:
// in split screen by switching through both panes, else with the volume's remembered view key.
void volumesLoaded(FILELOOP& w) {
  if (gUi.split) {
    kbdPushKey(WindowAction::SwitchPane);
    if (gUi.pane == 1) kbdPushKey(WindowAction::SwitchPane);
    SelectPanel(0);
    leaveAtOnce(w, WindowAction::SwitchPane);
    return;
  }
  const KEYCODE view = gView.pdi && gView.pdi->anViewKey[0] ? KEYCODE(gView.pdi->anViewKey[0]) : WindowAction::Refresh;
  leaveAtOnce(w, view);
}

}  // namespace

void VolumeFilesKey(FILELOOP& w, KEYCODE) {
  if (gaUiPane[gUi.pane].autoview) return;
  const WORD pane = gUi.pane;
  const bool global = gaUiPane[pane].viewMode == VIEW_GLOBAL;
  if (gaUiPane[pane].viewMode <= VIEW_ARCHIVE)
    StoreCursorInDirectory();
  else
    SaveGlobalViewCursor(psiFileWindow, w.cursor);
  // The saved file reopens a global window through its volume's view key.
  if (global && gView.pdi) SetVolumeViewKey(pane, gaUiPane[pane].taggedOnly ? keyCtrlChar(u'G') : KEYCODE(u'g'));
  if (gUi.split) {
    SUBDIRINFO* shown = psiFileWindow ? psiFileWindow : gView.psi;
    SetPaneCursor(pane, w.cursor, gnFirstShown);
    SetPaneShown(pane, gView.pdi, shown);
    if (shown) {
      WCHAR path[MAX_PATH_CHARS + 2];
      CopyPathLimited(path, shown->pszFullName);
      SetPanePath(pane, path);
    }
  }
  const int r = QlogVolumesDialog(nullptr, nullptr, w.resort != 0);
  if (r == 'L' || r == 'M') {
    volumesLoaded(w);
    return;
  }
  if (r == 'Q' && ConfirmQuit(gConfig.fConfirmQuit)) {
    w.result = u'q';
    w.atOnce = true;
    w.next = KEY_ENTER;
    return;
  }
  ShowKeyBar(gwKeyBarPage, 1);
  if (r == 0) return;
  if (global && gView.pdi) SetVolumeViewKey(pane, 0);
  // Saving sorted the arrays in the pane's order again when entries had moved.
  if (w.resort) RebuildFileList();
  w.next = WindowAction::Refresh;
}

void ReleaseKey(FILELOOP& w, KEYCODE) {
  const bool global = gaUiPane[gUi.pane].viewMode == VIEW_GLOBAL;
  const LONG cursor = gView.count ? w.cursor : -1;
  DISKINFO* volume = global && cursor >= 0 ? EntryParent(gView.list->apEntries[cursor])->pdi : gView.pdi;
  const BYTE before = gView.pdi ? gView.pdi->cDrive : 0;
  const ReleaseOutcome released = ReleaseDriveCommand(volume, cursor);
  const int r = released.choice;
  ShowKeyBar(gwKeyBarPage, 1);
  if (!released.result.isDone()) return;
  forgetCursorEntries();
  if (!gView.pdi) {
    // Nothing is logged any more: the tree asks for a volume.
    FreeFileList();
    psiFileWindow = nullptr;
    SetCurrentDir(nullptr);
    w.next = WindowAction::LogDisk;
    return;
  }
  if ((r == 'A' || r == 'D' || r == 'T') && gView.pdi->cDrive != before) {
    // The window's volume went away: the new current volume shows its saved directory.
    SUBDIRINFO* node = FindNodeByPath(gView.pdi->szSavedPathname[gUi.pane], nullptr, 1);
    if (!node) node = FindNodeByPath(gView.pdi->szSavedPathname[1 - gUi.pane], nullptr, 1);
    SetCurrentDir(node ? node : gView.pdi->psiRoot);
    psiFileWindow = nullptr;
    if (!global) {
      FreeFileList();
      w.result = u'R';
      w.next = KEY_ESC;
      return;
    }
  } else if (r == 'B' && psiFileWindow != gView.psi) {
    psiFileWindow = nullptr;
  }
  RebuildFileList();
  w.next = gView.count == 0 && !gConfig.bEmptyWindowAccess ? KEY_ESC : WindowAction::Refresh;
}

void QlistKey(FILELOOP& w, KEYCODE) {
  const KEYCODE r = RunQlistFile(nullptr, 0, 0, nullptr, nullptr);
  ShowKeyBar(gwKeyBarPage, 1);
  if (r == WindowAction::GoToJumpPath) {
    w.next = r;
    return;
  }
  RebuildFileList();
  if (gView.count == 0) {
    DrawFileWindowList();
    return;
  }
  // The cursor goes to the entry it was on, found by its path.
  w.cursor = 0;
  WCHAR path[QDR_MAX_PATH + 2];
  for (LONG i = 0; i < gView.count && w.kept[0]; ++i)
    if (GetEntryPath(path, gView.list->apEntries[i]) && !wcscmp(path, w.kept)) {
      w.cursor = i;
      break;
    }
  PositionAfterCommand(w, 1);
}

void LogPromptKey(FILELOOP& w, KEYCODE key) {
  const bool swap = gConfig.fSwapLogKeys != 0;
  if (key == u'l') key = swap ? WindowAction::SwitchDisk : WindowAction::LogDisk;
  if (key == keyCtrlChar(u'L')) key = swap ? WindowAction::LogDisk : WindowAction::SwitchDisk;
  if (key == keyAltChar(u'L')) {
    if (gafDirEntries[gUi.pane]) {
      const KEYCODE r = TaggedDirsCommand(0, &w.row, &w.col);
      ShowKeyBar(gwKeyBarPage, 1);
      if (r != u'D') {
        w.next = r;
        return;
      }
    }
    gfLogReleasesOthers = 1;
    key = WindowAction::LogDisk;
  }
  // The log prompt is the tree's: the window leaves with the key that asks for it.
  SaveGlobalViewCursor(psiFileWindow, w.cursor);
  w.result = key;
  w.next = KEY_ESC;
}
