#include "archive/openarchive.h"
#include "commands/qaap.h"
#include "windows/filecmds.h"

#include "commands/archiveops.h"
#include "commands/batchlist.h"
#include "commands/contentsearch.h"
#include "commands/dircmds.h"
#include "commands/fileinfo.h"
#include "commands/infoscreen.h"
#include "commands/launching.h"
#include "commands/openarchive.h"
#include "core/filelist.h"
#include "core/colorrules.h"
#include "core/layout.h"
#include "core/logging.h"
#include "core/nolog.h"
#include "core/options.h"
#include "core/treelines.h"
#include "core/tree.h"
#include "fs/qio.h"
#include "fs/qnt.h"
#include "platform/winerror.h"
#include "fs/readdir.h"
#include "core/neighbours.h"
#include "core/ring.h"
#include "core/upkeep.h"
#include "ops/deletes.h"
#include "ops/fileops.h"
#include "search/print.h"
#include "core/sort.h"
#include "views/fileframe.h"
#include "views/frame.h"
#include "views/filelist.h"
#include "views/quicksearch.h"
#include "views/treepaint.h"
#include "views/treecursor.h"
#include "viewer/compare.h"
#include "views/sortdialog.h"
#include "settings/options.h"
#include "ui/errors.h"
#include "ui/keybars.h"
#include "ui/hooks.h"
#include "ui/questions.h"
#include "ui/screen.h"
#include "views/filecursor.h"
#include "views/filedraw.h"
#include "views/filelayout.h"
#include "views/fileview.h"
#include "views/panels.h"
#include "windows/filewindow.h"
#include "windows/treeloop.h"

namespace {

ENTRYHEAD* cursorEntry(const FILELOOP& w) {
  return gView.list && w.cursor >= 0 && w.cursor < gView.count ? gView.list->apEntries[w.cursor] : nullptr;
}

// An archive window whose archive holds no file any more offers to delete the archive file:
// true when it is gone (an archiver that removed it already counts), so the window is left. A
// working copy of a remote archive or an unwrapped inner tar is no file of the user's: not asked.
bool deletedEmptyArchive() {
  if (!InArchiveWindow() || !gView.pdi || gView.pdi->nFiles != 0 || !gOpenArchive.szPath[0] || gszArchiveWorkPath[0])
    return false;
  // An archiver that removed the emptied archive itself (arj does) leaves nothing to ask about.
  if (qioGetFileAttributesW(gOpenArchive.szPath) == INVALID_FILE_ATTRIBUTES && GetLastError() == ERROR_FILE_NOT_FOUND) {
    SetDirWritten(TRUE);
    return true;
  }
  uiClearHotSpots(0);
  conClearBox(gyMsg, 0, gyMsg, gxLast, gAttrFrames);
  conPutText(gyMsg, 0, "Delete empty Archive file?", gAttrFrames);
  if (AskYesNoAll(gyMsg, 0) != u'Y') return false;
  for (;;) {
    const DWORD err = qioDeletePath(gOpenArchive.szPath, false, false);
    if (err == 0 || err == ERROR_FILE_NOT_FOUND) break;
    if (ReportError(WORD(gOpenArchive.szPath[0]), int(err), gOpenArchive.szPath) != ERR_ANSWER_RETRY) return false;
  }
  SetDirWritten(TRUE);
  return true;
}

// After entries left the list: the emptied window decides, else the cursor stays on its index.
void afterEntriesLeft(FILELOOP& w, bool wasLast) {
  if (gView.count == 0) {
    if (psiFileWindow) psiFileWindow->anFileCursor[gUi.pane] = psiFileWindow->anFileFirstShown[gUi.pane] = 0;
    if (deletedEmptyArchive()) {
      w.next = KEY_ESC;
      return;
    }
    const KEYCODE k = CheckEmptyFileWindow();
    if (k == 0) DrawFileWindowList();
    w.next = k;
    return;
  }
  if (w.cursor >= gView.count) w.cursor = gView.count - 1;
  if (gnFirstShown > w.cursor) SetFirstShown(0);
  DrawFileList(w.row, w.col, -1);
  if (wasLast) w.next = KEY_UP;
  else w.cursor = FileCursorKey(KEY_ENTER, &w.row, &w.col);
}

// The re-read that follows a command when the automatic refresh is "Always".
void refreshIfAlways(FILELOOP& w) {
  if (gConfig.bAutoRefresh == 0) w.next = WindowAction::Reread;
}

}  // namespace

void PositionAfterCommand(FILELOOP& w, int ran) {
  uiSetTaggedOperation(0);
  if (!ran) return;
  if (!gConfig.fRestoreAfterCtrl) {
    w.next = KEY_HOME;
    return;
  }
  w.next = WindowAction::Refresh;
}

namespace {

// The other pane of a split screen may show what a command changed on the disk: both panes open
// anew from the model, the other pane's window first, then this one (as after a full redraw).
// Autoview covers the other pane with its view, and stays.
void refreshOtherPane() {
  if (!gUi.split || InArchiveWindow() || gaUiPane[gUi.pane].autoview) return;
  kbdPushKey(WindowAction::SwitchPane);
  kbdPushKey(WindowAction::SwitchPane);
}

}  // namespace

bool CopyEntry(FILELOOP& w, KEYCODE) {
  // The copy tells only the key that follows it: a copy left at its prompt counts too.
  w.next = gafDirEntries[gUi.pane] ? CopyDirectory(w.cursor) : CopyFileCommand(w.cursor);
  return true;
}

bool MoveEntry(FILELOOP& w, KEYCODE) {
  const bool wasLast = w.cursor == gView.count - 1;
  if (gafDirEntries[gUi.pane]) {
    w.next = MoveDirectory(w.cursor);
    return w.next != 0;
  }
  if (const LONG listed = gView.count; MoveFileCommand(w.cursor).isDone()) {
    w.resort |= 2;
    // A file moved within its directory, or into one the list shows, keeps its slot.
    if (gView.count < listed) afterEntriesLeft(w, wasLast);
    else w.next = WindowAction::Refresh;
    return true;
  }
  return false;
}

bool DeleteCursorEntry(FILELOOP& w, KEYCODE) {
  const bool wasLast = w.cursor == gView.count - 1;
  if (!DeleteEntry(w.cursor, gConfig.bOverrideAttribs, nullptr).isDone()) return false;
  if (!gafDirEntries[gUi.pane]) {
    RemoveDeletedEntry(w.cursor);
    w.resort |= 2;
  } else {
    DropListedDirectory(w.cursor, 1);
  }
  UpdateDirStatistics();
  afterEntriesLeft(w, wasLast);
  return true;
}

bool RenameEntry(FILELOOP& w, KEYCODE) {
  // A listed directory is renamed by the directory command, which also renames its branch.
  ENTRYHEAD* e = gafDirEntries[gUi.pane] ? cursorEntry(w) : nullptr;
  const bool renamed =
      e ? RenameDirCommand(static_cast<SUBDIRINFO*>(e), w.cursor).isDone() : RenameCommand(w.cursor).isDone();
  if (!renamed) return false;
  if (NeedResortAfterChange(1)) w.resort |= 2;
  w.next = WindowAction::Refresh;
  return true;
}

bool StampEntry(FILELOOP& w, KEYCODE) {
  if (!StampFile(w.cursor).isDone()) return false;
  if (NeedResortAfterChange(0)) w.resort |= 2;
  w.next = WindowAction::Refresh;
  return true;
}

bool EntryAttributes(FILELOOP& w, KEYCODE) {
  w.next = WindowAction::Refresh;
  return AttributesCommand(nullptr, w.cursor).isDone();
}

bool LinkEntry(FILELOOP& w, KEYCODE) {
  WCHAR path[QDR_MAX_PATH + 2];
  const ENTRYHEAD* e = cursorEntry(w);
  const CmdResult made = gafDirEntries[gUi.pane] && e && GetEntryPath(path, e) ? MakeLinkCommand(0, path)
                                                                            : MakeLinkCommand(w.cursor, nullptr);
  if (!made.isDone()) return false;
  w.next = WindowAction::Refresh;
  return true;
}

bool CompareEntry(FILELOOP& w, KEYCODE key) {
  (void)CompareFileCommand(key == u'j' ? 0 : 2, w.cursor, 0);
  return false;
}

bool AssistEntry(FILELOOP& w, KEYCODE) {
  (void)AssistCommand(0, w.cursor, &w.row, &w.col);
  refreshIfAlways(w);
  return false;
}

bool BatchLineEntry(FILELOOP& w, KEYCODE) {
  if (RunBatchLine(unsigned(w.cursor))) w.next = WindowAction::Refresh;
  return false;
}

bool FollowShortcutEntry(FILELOOP& w, KEYCODE) {
  // In Autoview the target waits until F7 has closed it.
  const KEYCODE next = FollowShortcut(w.cursor);
  if (gaUiPane[gUi.pane].autoview && next) {
    kbdPushKey(next);
    w.next = KEY_F7;
  } else {
    w.next = next;
  }
  return false;
}

bool EntryInfo(FILELOOP& w, KEYCODE) {
  // The key that left the screen runs next; while it is kept the loop opens the screen again
  // on the entry that key reached.
  w.next = gfInfoBrowse = ShowFileInfo(w.cursor, WORD(w.row));
  return false;
}

int CopyTagged(FILELOOP& w, KEYCODE key) {
  const int keep = key == keyAltChar(u'C');
  return (gafDirEntries[gUi.pane] ? CopyMoveTaggedDirs(0, keep, &w.row, &w.col, w.cursor)
                                  : CopyMoveTaggedFiles(0, keep, &w.row, &w.col, w.cursor))
      .isDone();
}

int MoveTagged(FILELOOP& w, KEYCODE key) {
  const bool dirs = gafDirEntries[gUi.pane] != 0;
  const int keep = key == keyAltChar(u'M');
  const int ran = (dirs ? CopyMoveTaggedDirs(1, keep, &w.row, &w.col, w.cursor)
                        : CopyMoveTaggedFiles(1, keep, &w.row, &w.col, w.cursor))
                      .isDone();
  if (ran && !dirs) w.resort |= 2;
  return ran;
}

int DeleteTagged(FILELOOP& w, KEYCODE) {
  const bool dirs = gafDirEntries[gUi.pane] != 0;
  const int ran = (dirs ? DeleteTaggedDirs(&w.row, &w.col) : DeleteTaggedFiles(&w.row, &w.col)).isDone();
  if (ran && !dirs) w.resort |= 2;
  return ran;
}

int TaggedAttributes(FILELOOP& w, KEYCODE) { return AttributesTagged(&w.row, &w.col).isDone(); }

int RenameTaggedEntries(FILELOOP& w, KEYCODE) {
  const int ran = RenameTagged(&w.row, &w.col).isDone();
  if (ran && NeedResortAfterChange(1)) w.resort |= 2;
  return ran;
}

int StampTaggedEntries(FILELOOP& w, KEYCODE) {
  const int ran = StampTagged(w.cursor, &w.row, &w.col).isDone();
  if (ran && NeedResortAfterChange(0)) w.resort |= 2;
  return ran;
}

int LinkTagged(FILELOOP& w, KEYCODE) { return MakeLinksForTagged(&w.row, &w.col).isDone(); }

int SearchTagged(FILELOOP& w, KEYCODE) {
  // The error box asks in its search form (keep or lose the tag) while the search runs.
  uiSetTaggedSearch(1);
  const int ran = SearchTaggedFiles(&w.row, &w.col);
  uiSetTaggedSearch(0);
  return ran;
}

int ArchiveTagged(FILELOOP& w, KEYCODE) { return ArchiveFiles(w.cursor, &w.row, &w.col).isDone(); }

int OpenTagged(FILELOOP&, KEYCODE) {
  OpenTaggedFiles();
  return 0;
}

int BatchListTagged(FILELOOP& w, KEYCODE) { return WriteBatchList(&w.row, &w.col); }

int CompareTagged(FILELOOP& w, KEYCODE) {
  (void)CompareFileCommand(1, w.cursor, 0);
  return 0;
}

int AssistTagged(FILELOOP& w, KEYCODE) {
  // The window takes its place again after the prompt was left or the companion answered with an
  // error; a run it answered leaves the cursor on the last entry it sent.
  const CmdResult assisted = AssistCommand(1, w.cursor, &w.row, &w.col);
  return assisted.isCancelled() || assisted.isFailed();
}

// The commands ask on the key bar's rows, and a prompt left with Esc does not give them back:
// the loop draws the key bar again before its next read.
void AfterEntryCommand(bool changedDisk) {
  if (changedDisk) refreshOtherPane();
  kbdRequestKeyBarRedraw();
}

bool BeginTaggedCommand() {
  if (uiRequireTaggedFiles() <= 0) return false;
  uiSetTaggedOperation(1);
  return true;
}

bool EndTaggedCommand(FILELOOP& w, int ran, TaggedEnd end) {
  const bool changesDisk = ran && (end == TaggedEnd::ChangesDisk || end == TaggedEnd::ChangesDiskThenReread);
  if (gView.count == 0) {
    uiSetTaggedOperation(0);
    afterEntriesLeft(w, false);
    return changesDisk;
  }
  PositionAfterCommand(w, ran);
  if (end == TaggedEnd::ChangesDiskThenReread || end == TaggedEnd::LeavesDiskThenReread) refreshIfAlways(w);
  return changesDisk;
}

bool ArchiveEntryKey(FILELOOP& w, KEYCODE key) {
  if (!InArchiveWindow()) return false;
  struct Single {
    KEYCODE key;
    int viewKind, openKind;
  };
  static constexpr Single kSingle[] = {{u'e', 0, 0}, {u'v', 1, 0}, {keyAltChar(u'V'), 2, 0}, {u'o', 0, 1},
                                       {keyAltChar(u'O'), 0, 2}};
  for (const Single& s : kSingle) {
    if (s.key != key) continue;
    if (cursorEntry(w)) (void)ExtractArchiveFile(w.cursor, s.viewKind, s.openKind);
    ShowKeyBar(gwKeyBarPage, 1);
    w.next = WindowAction::Refresh;
    return true;
  }
  if (key != keyCtrlChar(u'E') && key != keyAltChar(u'E')) return false;
  if (uiRequireTaggedFiles() <= 0) return true;
  ExtractTaggedArchiveFiles(&w.row, &w.col, key == keyAltChar(u'E'));
  ShowKeyBar(gwKeyBarPage, 1);
  PositionAfterCommand(w, 1);
  return true;
}

namespace {

// After a program ran on the window's entries: the bar, and with the automatic refresh "Always"
// the window read again (after an editor in every view, after other programs in directory
// windows).
void afterProgram(FILELOOP& w, bool edited) {
  ShowKeyBar(gwKeyBarPage, 1);
  if (gConfig.bAutoRefresh == 0 && (edited || gaUiPane[gUi.pane].viewMode == VIEW_DIRECTORY))
    w.next = WindowAction::Reread;
}

}  // namespace

void EditKey(FILELOOP& w, KEYCODE key) {
  if (ArchiveEntryKey(w, key)) return;
  const LONG cursor = gView.count ? w.cursor : -1;
  const int alternate = key != u'e';
  if (gView.count == 0) {
    (void)EditCommand(psiFileWindow ? psiFileWindow->pszFullName : nullptr, alternate, 0, -1);
  } else if (gConfig.fNoEditReadOnly && cursorEntry(w) && (cursorEntry(w)->wAttrib & 0x0001)) {
    uiBeep();
    ShowErrorText(0, "File is read-only and cannot be edited!");
    return;
  } else {
    (void)EditCommand(nullptr, alternate, 0, cursor);
  }
  afterProgram(w, key == u'e');
}

void EditTaggedKey(FILELOOP& w, KEYCODE key) {
  if (ArchiveEntryKey(w, key)) return;
  if (uiRequireTaggedFiles() <= 0) return;
  (void)EditCommand(nullptr, 0, 1, gView.count ? w.cursor : -1);
  // The edited files may have changed on disk: a tagged-only window marks the cursor entry's
  // directory and its volume, so that they are read again.
  if (gaUiPane[gUi.pane].taggedOnly)
    if (ENTRYHEAD* e = cursorEntry(w); SUBDIRINFO* dir = e ? EntryParent(e) : nullptr) {
      dir->bChangeBits |= NC_CHANGED;
      if (dir->pdi) dir->pdi->bChanged = 1;
    }
  afterProgram(w, true);
}

void ExecuteKey(FILELOOP& w, KEYCODE key) {
  (void)ExecuteCommand(gView.count ? w.cursor : -1, key != u'x', nullptr);
  afterProgram(w, false);
}

void OpenKey(FILELOOP& w, KEYCODE key) {
  if (ArchiveEntryKey(w, key)) return;
  w.next = OpenFileCommand(w.cursor, nullptr, 0, key != u'o');
}

void ApplicationMenuKey(FILELOOP& w, KEYCODE) {
  ApplicationMenu(gView.count ? w.cursor : -1, nullptr);
  afterProgram(w, false);
}

void ArchiveKey(FILELOOP& w, KEYCODE) {
  if (gafDirEntries[gUi.pane]) return;
  if (ArchiveFiles(w.cursor, &w.row, &w.col).isDone()) w.next = WindowAction::Refresh;
  ShowKeyBar(gwKeyBarPage, 1);
}

void OpenArchiveKey(FILELOOP& w, KEYCODE) {
  if (gafDirEntries[gUi.pane]) return;
  OpenArchive(gaUiPane[gUi.pane].autoview, 0, w.cursor, 0);
  RefreshMarkedDirs(0);
  w.next = gfDirWritten ? WindowAction::Reread : WindowAction::Refresh;
}

void ContextMenuKey(FILELOOP& w, KEYCODE) {
  WCHAR path[QDR_MAX_PATH + 2] = u"";
  if (const ENTRYHEAD* e = cursorEntry(w)) GetEntryPath(path, e);
  ShowShellContextMenu(path, 0);
}

void MacroKey(FILELOOP&, KEYCODE key) {
  if (gCommandHooks.macroPrompt) gCommandHooks.macroPrompt(key == KEY_ALT_F12);
}

void InfoScreenKey(FILELOOP& w, KEYCODE) {
  const ENTRYHEAD* e = cursorEntry(w);
  const SUBDIRINFO* dir = e ? EntryParent(e) : nullptr;
  const KEYCODE r = ShowInfoScreen(dir ? dir->pdi : gView.pdi);
  w.next = r ? r : KEY_REDRAW;
}

void PrintKey(FILELOOP& w, KEYCODE) {
  if (PrintFile(w.cursor).isDone()) w.next = WindowAction::Refresh;
  ShowKeyBar(gwKeyBarPage, 1);
}

void ScreenSizeKey(FILELOOP& w, KEYCODE key) {
  if (ConsoleSizeKeys(key)) w.next = KEY_REDRAW;
}

void TreeDividerKey(FILELOOP& w, KEYCODE key) {
  if (gaPane[gUi.pane].fTreeVisible) w.next = AdjustTreeHeight(key, 0);
}

void SplitStatisticsKey(FILELOOP& w, KEYCODE) {
  w.next = ChooseSplitStatistics();
  ShowKeyBar(gwKeyBarPage, 1);
}

void FormatKey(FILELOOP& w, KEYCODE) {
  // A formatted volume holds none of the listed files: the tree logs it again from its root.
  if (gView.pdi && FormatDrive(WCHAR(gView.pdi->cDrive))) {
    w.result = WindowAction::Reread;
    w.next = KEY_ESC;
    return;
  }
  ShowKeyBar(gwKeyBarPage, 1);
}

void CompareOrDuplicatesKey(FILELOOP& w, KEYCODE) {
  // A directory window compares its files with another directory; the wider views look for
  // duplicates across theirs.
  if (gaUiPane[gUi.pane].viewMode == VIEW_DIRECTORY) {
    (void)CompareDirList(gView.psi);
    w.next = WindowAction::Refresh;
  } else {
    // The list may shrink under the cursor: a narrowed list is shown from its first entry, and
    // "All files" comes back to the entry the cursor was on.
    KeepCursorPath();
    w.next = FindDuplicates();
    if (w.next == KEY_HOME || w.next == KEY_ESC) {
      SetFirstShown(0);
      w.cursor = w.row = w.col = 0;
    }
  }
  DrawFileListAndStatistics(w.row, w.col, -1);
  DrawCursorFileInfo(w.cursor);
  ShowKeyBar(gwKeyBarPage, 1);
}

void HideKey(FILELOOP& w, KEYCODE) {
  // A flip that failed after Yes was reported there; the list is drawn again as after a flip.
  if (const CmdResult r = HideUnhideCommand(nullptr, w.cursor); r.isDone() || r.isFailed())
    w.next = WindowAction::Refresh;
  ShowKeyBar(gwKeyBarPage, 1);
}

void SortKey(FILELOOP& w, KEYCODE) {
  const int changed = ChooseDirSortOrder(0);
  ShowKeyBar(gwKeyBarPage, 1);
  if (!changed) return;
  if (!gafDirEntries[gUi.pane]) w.resort |= 1;
  DrawSortIndicator(gUi.pane);
  if (gView.count == 0) return;
  SortFileList();
  if (gConfig.fRestoreAfterSort) {
    w.next = WindowAction::Refresh;
  } else {
    SetFirstShown(1);
    w.row = w.col = 0;
    w.cursor = FileCursorKey(KEY_HOME, &w.row, &w.col);
  }
}

void PrintTaggedKey(FILELOOP& w, KEYCODE) {
  if (uiRequireTaggedFiles() <= 0) return;
  uiSetTaggedOperation(1);
  WORD row = WORD(w.row), col = WORD(w.col);
  PositionAfterCommand(w, PrintTaggedFiles(&row, &col).isDone());
}

void RedrawWholeScreen(FILELOOP& w, KEYCODE) {
  if (!w.kept[0]) KeepCursorPath();
  DrawScreenFrame(0);
  if (gaUiPane[gUi.pane].autoview) {
    // The Autoview frame at the screen's size; the list follows the redraw key, the view the
    // loop's next step.
    LayoutFileWindow(-1);
    DrawFileWindowFrame(1);
    ShowKeyBar(0, 1);
    w.next = WindowAction::Refresh;
    return;
  }
  // Both panes open anew: the other pane's window first, then this one. An archive's window keeps
  // the pane until it is left, and is drawn again in place.
  if (gUi.split && !InArchiveWindow()) {
    kbdPushKey(WindowAction::SwitchPane);
    kbdPushKey(WindowAction::SwitchPane);
    return;
  }
  DrawTreeAboveWindow();
  DrawFileWindowInPlace();
  ShowKeyBar(gwKeyBarPage, 1);
}

void DrawTreeAboveWindow() {
  const PANEINFO& p = gaPane[gUi.pane];
  if (!p.fTreeVisible) return;
  showtree();
  PaintTreeLines(DWORD(std::max<LONG>(p.nLiveTreeOffset, 0)));
  MarkTreeCursorRow(WORD(p.wLiveTreeBar + 2));
  DrawLiveTreeThumb();
  if (gView.pdi) TreePositionCounter(0, p.nLiveTreeOffset + p.wLiveTreeBar - gwTreeTopRow, gView.pdi->nDirs + 1);
}

void DrawFileWindowInPlace() {
  if (psiFileWindow && gaUiPane[gUi.pane].viewMode <= VIEW_ARCHIVE) DrawPathLine(psiFileWindow->pszFullName);
  UpdateDirStatistics();
  DrawFileWindowHeader(gUi.fileDisplay, !gaPane[gUi.pane].fTreeVisible, 0);
  RedrawAroundKept(false);
  const PANEINFO& p = gaPane[gUi.pane];
  DrawWindowFrameLine(0, p.szFileSearchText[0] ? p.szFileSearchText : nullptr, 0, 0);
}

namespace {

// After a directory entry's branch was let go or logged: the tree's lines are built again at once
// (they must keep no node that was let go) and drawn when the tree stands above the window.
void branchChanged() {
  if (gaPane[gUi.pane].fTreeVisible)
    DrawTreeAboveWindow();
  else
    showtree();
}

}  // namespace

void DirEntryKey(FILELOOP& w, KEYCODE key) {
  ENTRYHEAD* e = cursorEntry(w);
  if (!e || !(e->wAttrib & FILE_ATTRIBUTE_DIRECTORY)) return;
  SUBDIRINFO* node = reinterpret_cast<SUBDIRINFO*>(e);
  if (key == u'+' || key == u'=') {
    if (node->bFilesRead == FILES_READ) return;
    // Its own log with method 4: the branch first when it is not logged, then the files.
    const WORD saved = gwLogMethod;
    SetLogMethod(4);
    const bool logged = node->fSubdirsLogged || LogBranch(4, node, 0);
    if (logged && node->bFilesRead != FILES_READ) qReadDir(node->pdi, node);
    SetLogMethod(saved);
    branchChanged();
    w.next = WindowAction::Reread;
    return;
  }
  if (key == u'*') {
    SUBDIRINFO* saved = gView.psi;
    SetCurrentDir(node);
    const int r = RelogCurrentDir();
    SetCurrentDir(saved);
    // The branch was let go before it was read again, whether that worked or not.
    branchChanged();
    if (psiFileWindow && gaUiPane[gUi.pane].viewMode <= VIEW_ARCHIVE) DrawPathLine(psiFileWindow->pszFullName);
    if (r < 0) return;
    if (gaUiPane[gUi.pane].viewMode != VIEW_DIRECTORY) RebuildFileList();
    w.next = WindowAction::Refresh;
    return;
  }
  // '-', '_' and Ctrl+K: the branch below the entry is released.
  if (!node->fSubdirsLogged && !node->psiChild) return;
  FreeBranchNodes(node, 1);
  branchChanged();
  RebuildFileList();
  w.next = WindowAction::Refresh;
}

// Ctrl with keypad '+' or '=' logs every tagged subdirectory, with keypad '-' or '-' releases
// their branches.
void TaggedDirsKey(FILELOOP& w, KEYCODE key) {
  w.next = TaggedDirsCommand(key, &w.row, &w.col);
  ShowKeyBar(gwKeyBarPage, 1);
}

// The companion program's keys: the cursor entry reported with the key's letter.
void QaapKey(FILELOOP& w, KEYCODE key) {
  static constexpr struct {
    KEYCODE key;
    char letter;
  } kLetters[] = {{keyAlt(VK_OEM_PLUS), '='},
                  {keyAlt(VK_OEM_MINUS), '-'},
                  {KEY_ALT + KEY_SHIFT + VK_OEM_PLUS, '+'},
                  {KEY_ALT + KEY_SHIFT + VK_OEM_MINUS, '_'}};
  if (!gQaapMode.fActive || !gCommandHooks.qaapExchange) return;
  for (const auto& k : kLetters)
    if (k.key == key) gCommandHooks.qaapExchange(1, '-', k.letter, '-', w.cursor, u"");
}

void TreeSizeKey(FILELOOP& w, KEYCODE) {
  const PANEINFO& p = gaPane[gUi.pane];
  const KEYCODE r = ChooseTreeSizeColumn(DWORD(p.nLiveTreeOffset), p.wLiveTreeBar, WORD(gxSplit * gwPaneSide + 1));
  ShowKeyBar(gwKeyBarPage, 1);
  // Cancelled under the tree: the dialog has painted the tree back; otherwise the figures change.
  if (r == KEY_ESC && p.fTreeVisible) return;
  w.next = WindowAction::Reread;
}

void StepFileColours() {
  StepFileColourMode();
  UseFileWindowColour();
}

// Alt+F6: no file colours, then black and white, then the full colours again.
void ColourModeKey(FILELOOP& w, KEYCODE) {
  StepFileColours();
  w.next = KEY_REDRAW;
}

bool RunConfiguration(LONG cursor) {
  const WORD rows = gConfig.wRows, cols = gConfig.wCols, screenRows = gnRows, screenCols = gnCols;
  if (!RunConfigProgram(cursor)) return false;
  ForgetToolCommands();
  ReadIniFile(0);
  TakePrintHeaderDefault();
  LoadColorFile();
  LoadNoLogList();
  for (WORD p = 0; p < std::size(gaPane); ++p) {
    MarkPane(p, PaneMark::WindowAttr, gAttrWindow);
    MarkPane(p, PaneMark::TreeVisible, gfDirEnterMode);
  }
  if (gConfig.wRows == rows && gConfig.wCols == cols) {
    uiSetScreenSize(screenRows, screenCols);
  }
  LayoutFileWindow(-1);
  return true;
}

// Alt+F10: the configuration program; when it saved, the window is laid out anew (outside split
// screen by calling the loop again).
void ConfigureKey(FILELOOP& w, KEYCODE) {
  if (!RunConfiguration(gView.count ? w.cursor : -1)) {
    ShowKeyBar(gwKeyBarPage, 1);
    return;
  }
  gwKeyBarPage = 0;
  KeepCursorPath();
  conResizeScreen(gnRows, gnCols, 1, 0);
  if (gUi.split || gaUiPane[gUi.pane].autoview) {
    w.next = KEY_REDRAW;
    return;
  }
  if (gaUiPane[gUi.pane].viewMode <= VIEW_ARCHIVE)
    StoreCursorInDirectory();
  else
    SaveGlobalViewCursor(psiFileWindow, w.cursor);
  w.result = 1;
  w.atOnce = true;
  w.next = KEY_ENTER;
}
