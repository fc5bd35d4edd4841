// The file window's key table: which key runs which command on the loop's state (FILELOOP).
// Commands leave the key that follows in gFile.next and, to leave the window, KEY_ENTER with the
// result in gFile.result.
#include <algorithm>
#include <span>
#include <utility>

#include "commands/archiveops.h"
#include "commands/clipnames.h"
#include "commands/dircmds.h"
#include "commands/dirhistory.h"
#include "commands/filterprompt.h"
#include "commands/qaap.h"
#include "commands/qlist.h"
#include "commands/tagmenu.h"
#include "core/filelist.h"
#include "core/filespec.h"
#include "core/model.h"
#include "platform/wstr.h"
#include "core/neighbours.h"
#include "core/upkeep.h"
#include "core/layout.h"
#include "core/logging.h"
#include "core/sort.h"
#include "fs/dirrec.h"
#include "fs/qnt.h"
#include "platform/sync.h"
#include "platform/winerror.h"
#include "platform/time.h"
#include "settings/colors.h"
#include "settings/options.h"
#include "ui/busy.h"
#include "ui/commandbar.h"
#include "ui/help.h"
#include "ui/keybars.h"
#include "ui/keytable.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "views/filecursor.h"
#include "views/filedraw.h"
#include "views/filelayout.h"
#include "views/filelist.h"
#include "views/frame.h"
#include "views/fileview.h"
#include "views/panels.h"
#include "views/quicksearch.h"
#include "views/tagging.h"
#include "viewer/load.h"
#include "ui/questions.h"
#include "windows/filecmds.h"
#include "windows/fileloop.h"
#include "windows/filewindow.h"
#include "windows/quit.h"
#include "windows/treedirkeys.h"
#include "windows/treekeys.h"
#include "windows/treecmds.h"
#include "windows/treeloop.h"

namespace {

using Row = KeyRow<FILELOOP>;

ENTRYHEAD* keyCursorEntry(const FILELOOP& w) {
  return gView.list && w.cursor >= 0 && w.cursor < gView.count ? gView.list->apEntries[w.cursor] : nullptr;
}
bool hasList(const FILELOOP&) { return gView.count > 0; }
bool isSplit(const FILELOOP&) { return gUi.split != 0; }
bool notSplit(const FILELOOP&) { return gUi.split == 0; }
bool filesMode(const FILELOOP&) { return !gafDirEntries[gUi.pane]; }
bool filesModeWithList(const FILELOOP& w) { return filesMode(w) && hasList(w); }
bool dirEntriesWithList(const FILELOOP& w) { return !filesMode(w) && hasList(w); }
bool dirEntriesMode(const FILELOOP& w) { return !filesMode(w); }
bool qaapWithList(const FILELOOP& w) { return gQaapMode.fActive && hasList(w); }

void leave(FILELOOP& w, KEYCODE result) {
  w.result = result;
  w.next = KEY_ENTER;
}

// The list, statistics and position counter after the tags changed.
void tagsChanged(FILELOOP& w) {
  DrawFileListAndStatistics(w.row, w.col, -1);
  DrawCursorFileInfo(w.cursor);
}

void cursorKey(FILELOOP& w, KEYCODE key) {
  w.cursor = FileCursorKey(key, &w.row, &w.col);
  SetPaneCursorCell(gUi.pane, WORD(w.row), WORD(w.col));
}

// Alt+';' and Alt+'\': the position counter takes the number of the entry to go to.
void numberKey(FILELOOP& w, KEYCODE key) {
  ShowKeyBar(gwKeyBarPage, 1);
  cursorKey(w, key);
}

void tagKey(FILELOOP& w, KEYCODE key) {
  ENTRYHEAD* e = keyCursorEntry(w);
  if (!e) return;
  const bool tagged = IsTagged(e, gUi.pane);
  if (key == u't' && !tagged) TagEntry(nullptr, w.cursor);
  if (key == u'u' && tagged) UntagEntry(nullptr, w.cursor);
  DrawFileListAndStatistics(w.row, w.col, w.cursor);
  if (w.typed == keyCtrl(VK_SPACE))
    DrawCursorFileInfo(w.cursor);
  else
    w.next = KEY_DOWN;
}

void tagAll(FILELOOP& w, KEYCODE key) {
  if (key == keyCtrlChar(u'T')) TagAllMatching(nullptr);
  else if (key == keyCtrlChar(u'U')) UntagAll(nullptr);
  else PartialUntag();
  tagsChanged(w);
}

// i and Ctrl+I: the INVERT prompt; its answer 'i' toggles the cursor entry's tag.
void invertKey(FILELOOP& w, KEYCODE key) {
  const int r = InvertTagsCommand(key == keyCtrlChar(u'I'), nullptr, 0);
  ShowKeyBar(gwKeyBarPage, 1);
  if (r == u'i') {
    const ENTRYHEAD* e = keyCursorEntry(w);
    w.next = e && IsTagged(e, gUi.pane) ? u'u' : u't';
    return;
  }
  if (r) tagsChanged(w);
  if (r == WindowAction::Refilter) w.next = WindowAction::Refilter;
}

// f, Ctrl+F (the other recent filter, or the one in force again, without a prompt), and the
// pseudo key that applies the pane's specification again.
void filterKey(FILELOOP& w, KEYCODE key) {
  if (key == keyCtrlChar(u'F')) {
    const WCHAR* recent = RecentFilterText();
    WCHAR text[1025];
    wcsncpy(text, recent ? recent : gaszSpecText[gUi.pane], 1024);
    text[1024] = 0;
    if (!PromptFilter(text, gView.count ? w.cursor : -1, 0)) return;
  } else if (key == u'f') {
    const int r = PromptFilterFromKey(gView.count ? w.cursor : -1);
    ShowKeyBar(gwKeyBarPage, 1);
    if (!r) return;
    if (gfFindLogRequest) {
      kbdPushKey(WindowAction::FindAndLog);
      return;
    }
  }
  SetBusy(1);
  RebuildFileList();
  SetBusy(0);
  if (gView.count == 0) {
    DrawFileWindowList();
    w.next = CheckEmptyFileWindow();
    return;
  }
  // As after a command on tagged entries: the top of the list, or the entry the cursor was on.
  if (!gConfig.fRestoreAfterCtrl) w.kept[0] = 0;
  w.cursor = 0;
  SetFirstShown(0);
  RedrawAroundKept(false);
}

void tagRange(FILELOOP& w, KEYCODE key) {
  const BOOL tag = key == KEY_TAG_UP || key == KEY_TAG_DOWN;
  const BOOL toEnd = key == KEY_TAG_DOWN || key == KEY_UNTAG_DOWN;
  TagRange(w.cursor, tag, toEnd);
  tagsChanged(w);
}

void tagOtherPane(FILELOOP&, KEYCODE) { TagInOtherPane(); }

void tagMenu(FILELOOP& w, KEYCODE key) {
  const KEYCODE r = TagByCriteriaMenu(0, key == keyAltChar(u'T'));
  ShowKeyBar(gwKeyBarPage, 1);
  tagsChanged(w);
  w.next = r;
}

void searchPrompt(FILELOOP& w, KEYCODE) {
  const KEYCODE r = QuickSearchFiles(&w.row, &w.col, &w.cursor, w.cursor, 0);
  ShowKeyBar(gwKeyBarPage, 1);
  w.next = r;
}

void searchStep(FILELOOP& w, KEYCODE key) { QuickSearchFiles(&w.row, &w.col, &w.cursor, w.cursor, key); }

void searchClear(FILELOOP& w, KEYCODE) { QuickSearchClear(&w.row, &w.col, &w.cursor); }

void searchBackspace(FILELOOP& w, KEYCODE) {
  if (QuickSearchBackspace()) w.next = WindowAction::SearchStep;
}

// The next entry after the cursor (wrapping) whose name starts with the typed character.
void jumpLetter(FILELOOP& w, KEYCODE) {
  const WCHAR want = WCHAR(w.letter >= u'a' && w.letter <= u'z' ? w.letter - 0x20 : w.letter);
  WCHAR name[260];
  for (LONG step = 1; step <= gView.count; ++step) {
    const LONG i = (w.cursor + step) % gView.count;
    GetEntryDisplayName(name, gView.list->apEntries[i]);
    WCHAR c = name[0] >= u'a' && name[0] <= u'z' ? WCHAR(name[0] - 0x20) : name[0];
    if (c == want) {
      w.cursor = MoveFileCursorTo(&w.row, &w.col, i, w.cursor, nullptr);
      return;
    }
  }
}

// Enter with directories opening small: a small window grows (the loop is called again), an
// enlarged one goes back to its small form as it leaves.
void enterKey(FILELOOP& w, KEYCODE) {
  const PANEINFO& p = gaPane[gUi.pane];
  SetPaneCursor(gUi.pane, 0, 0);
  if (gfDirEnterMode && gaUiPane[gUi.pane].viewMode <= VIEW_ARCHIVE) {
    MarkPane(gUi.pane, PaneMark::TreeVisible, !p.fTreeVisible);
    if (!p.fTreeVisible) {
      leave(w, 1);
      return;
    }
  }
  uiSetTaggedOnly(gUi.pane, FALSE);
  leave(w, w.result);
}

void escKey(FILELOOP& w, KEYCODE) {
  SetPaneCursor(gUi.pane, 0, 0);
  if (gfDirEnterMode && w.result != KEY_BACKSPACE) MarkPane(gUi.pane, PaneMark::TreeVisible, 1);
  // Leaving a tagged-only window for another volume: the view remembered for this volume comes
  // back tagged-only too when the tree returns to it.
  if ((w.result == u',' || w.result == u'.') && gaUiPane[gUi.pane].taggedOnly && gView.pdi) {
    const LONG view = gView.pdi->anViewKey[gUi.pane];
    if (view == WindowAction::DirWindow || view == KEY_ENTER) SetVolumeViewKey(gUi.pane, WindowAction::DirWindowTagged);
    else if (view == u'b' || view == WindowAction::BranchWindow) SetVolumeViewKey(gUi.pane, WindowAction::BranchWindowTagged);
  }
  uiSetTaggedOnly(gUi.pane, FALSE);
  if (gfAutoRefresh) {
    uiSetAutoRefresh(0);
    SetBusy(0);
  }
  leave(w, w.result);
}

void parentKey(FILELOOP& w, KEYCODE) {
  if (gaUiPane[gUi.pane].viewMode > VIEW_ARCHIVE || !psiFileWindow || psiFileWindow->wLevel == 0) return;
  w.result = KEY_BACKSPACE;
  kbdPushKey(WindowAction::EnterDirectory);
  w.next = KEY_ESC;
}

// The whole list of a tagged-only global window, the cursor on the entry with `path` (else on the
// first entry): the view's place of the entry when it opens again.
void wholeGlobalList(FILELOOP& w, const WCHAR* path) {
  FreeFileList();
  BuildGlobalFileList(FALSE, 0, 0);
  w.cursor = 0;
  WCHAR entry[QDR_MAX_PATH + 2];
  for (LONG i = 0; i < gView.count; ++i)
    if (GetEntryPath(entry, gView.list->apEntries[i]) && !wcscmp(entry, path)) {
      w.cursor = i;
      break;
    }
}

void showInTree(FILELOOP& w, KEYCODE key) {
  const bool ctrl = key == KEY_CTRL_BACKSLASH || key == keyCtrl(VK_OEM_1);
  if (const ENTRYHEAD* e = keyCursorEntry(w)) {
    if (gaUiPane[gUi.pane].viewMode >= VIEW_BRANCH) SetCurrentDir(EntryParent(e));
    WCHAR path[QDR_MAX_PATH + 2];
    if (!ctrl && gaUiPane[gUi.pane].viewMode == VIEW_GLOBAL && gaUiPane[gUi.pane].taggedOnly && GetEntryPath(path, e))
      wholeGlobalList(w, path);
    SaveGlobalViewCursor(psiFileWindow, w.cursor);
  }
  leave(w, ctrl ? KEY_CTRL_BACKSLASH : key >= KEY_PSEUDO ? key : KEYCODE(0x5C));
}

void volumeKey(FILELOOP& w, KEYCODE key) {
  if (gnDisks < 2) return;
  SaveGlobalViewCursor(psiFileWindow, w.cursor);
  w.result = key == u',' || key == u'<' ? u',' : u'.';
  w.next = KEY_ESC;
}

// '[' and Alt+Left, ']' and Alt+Right: the tree steps through the directory history once the
// window has closed; nothing happens when there is no entry that way.
void historyStepKey(FILELOOP& w, KEYCODE key) {
  const bool back = key == u'[' || key == KEY_ALT_LEFT;
  if (DirHistory(4, 0, nullptr) < 2) return;
  if (!gConfig.fBookmarksWrap && !DirHistory(back ? 5 : 6, 0, nullptr)) return;
  SaveGlobalViewCursor(psiFileWindow, w.cursor);
  w.result = back ? KEY_ALT_LEFT : KEY_ALT_RIGHT;
  w.toHistory = true;
  w.next = KEY_ESC;
}

// F11: the history's pick list; the chosen directory is opened by the tree as a jump target.
void historyListKey(FILELOOP& w, KEYCODE) {
  const auto* chosen = reinterpret_cast<const WCHAR*>(DirHistory(7, 0, nullptr));
  if (!chosen || !chosen[0]) {
    DrawFileWindowList();
    ShowKeyBar(gwKeyBarPage, 1);
    return;
  }
  SetJumpPath(chosen);
  SaveGlobalViewCursor(psiFileWindow, w.cursor);
  w.result = WindowAction::GoToJumpPath;
  w.toHistory = true;
  w.next = KEY_ESC;
}

// Ctrl+[ forgets the tree's directory, Ctrl+] the whole history.
void historyForgetKey(FILELOOP&, KEYCODE key) {
  DirHistory(key == keyCtrl(VK_OEM_4) ? 2 : 3, 0, CurrentDirPath());
}

// Ctrl+Ins: names to the clipboard, from the cursor entry (or the directory on an empty list).
void namesToClipboardKey(FILELOOP& w, KEYCODE) {
  CopyNamesToClipboard(hasList(w) ? w.cursor : -1);
  ShowKeyBar(gwKeyBarPage, 1);
}

// q, Ctrl+Q, Alt+Q and the quit pseudo key: the quit confirmation; the tree loop then quits
// without asking again.
void quitKey(FILELOOP& w, KEYCODE key) {
  if (!ConfirmQuit(gConfig.fConfirmQuit && !InArchiveWindow())) {
    ShowKeyBar(gwKeyBarPage, 1);
    if (gnDisks == 0) leave(w, WindowAction::LogDisk);
    return;
  }
  if (key != u'q' && gView.count)
    if (const ENTRYHEAD* e = keyCursorEntry(w)) SetCurrentDir(EntryParent(e));
  leave(w, key == WindowAction::Quit ? KEYCODE(u'q') : key);
}

// F4: the next page of the key bar.
void keyBarPage(FILELOOP&, KEYCODE) {
  gwKeyBarPage = WORD((gwKeyBarPage + 1) % 3);
  ShowKeyBar(gwKeyBarPage, 1);
}

void switchPane(FILELOOP& w, KEYCODE key) {
  if (!gUi.split) return;
  if (key == KEY_TAB && gKeyOptions.fSwapTab) return;
  if (key == KEY_CTRL_TAB && !gKeyOptions.fSwapTab) return;
  const PANEINFO& p = gaPane[gUi.pane];
  SetPaneCursor(gUi.pane, w.cursor, gnFirstShown);
  PaintFileRow(WORD(p.yTop + w.row), WORD(p.xText + w.col), gAttrWindow, WORD(p.nColumnWidth), 2);
  SetPaneCursorEntry(gUi.pane, keyCursorEntry(w));
  MarkPane(gUi.pane, PaneMark::Suspended, 1);
  if (gaUiPane[gUi.pane].taggedOnly && gView.tagged == 0) uiSetTaggedOnly(gUi.pane, FALSE);
  if (gaUiPane[gUi.pane].taggedOnly)
    for (LONG i = 0; i < gView.count; ++i)
      if (!IsTagged(gView.list->apEntries[i], gUi.pane)) MarkViewEntry(i, gUi.pane, PF_KEEP, true);
  SaveGlobalViewCursor(psiFileWindow, w.cursor);
  leave(w, WindowAction::SwitchPane);
}

// The redraw key. An empty list of a directory window whose files were read reads them again
// first (a program may have made files meanwhile), the cursor then on the top.
void redrawKey(FILELOOP& w, KEYCODE) {
  SUBDIRINFO* dir = psiFileWindow ? psiFileWindow : gView.psi;
  if (gView.count == 0 && gaUiPane[gUi.pane].viewMode <= VIEW_ARCHIVE && !InArchiveWindow() && dir &&
      dir->bFilesRead == FILES_READ) {
    if (RereadDirKeepTags(dir, 1, 1)) RebuildFileList();
    w.cursor = 0;
    w.kept[0] = 0;
    SetFirstShown(0);
  }
  RedrawAroundKept(false);
}

void rereadKey(FILELOOP& w, KEYCODE) {
  if (!RedrawAroundKept(true)) {
    MarkPane(gUi.pane, PaneMark::Suspended, 0);
    leave(w, WindowAction::Reread);
    return;
  }
  if (gView.count == 0) w.next = CheckEmptyFileWindow();
}

// The pause between two automatic refreshes: 1.4 s on the platform's clock, cut short by the
// abort flag or by any key (consumed; Esc at once). True when it was cut short.
bool autoRefreshWait() {
  const ULONGLONG end = GetTickCount64() + 1400;
  for (;;) {
    if (gfAbort) return true;
    const ULONGLONG now = GetTickCount64();
    if (now >= end) return false;
    if (kbdWaitKey(DWORD(std::min<ULONGLONG>(end - now, 100))) && kbdPoll(1)) return true;
  }
}

// Whether a directory below the root no longer exists on disk.
bool directoryGone(const SUBDIRINFO* dir) {
  if (!dir || dir->psiParent == dir) return false;
  DIRFILEREC facts{};
  const DWORD error = qioGetFileInfo(dir->pszFullName, &facts);
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// The window's directory went away outside the program: its branch leaves the tree (with every
// figure) and the window closes on the parent.
void leaveGoneDirectory(FILELOOP& w) {
  SUBDIRINFO* parent = gView.psi->psiParent;
  SUBDIRINFO* gone = gView.psi;
  FreeFileList();
  RemoveGoneBranch(gone);
  psiFileWindow = parent;
  SetCurrentDir(parent);
  gFile.cursor = 0;
  UpdateDirStatistics();
  w.next = KEY_ESC;
}

// F3 and Alt+F3: the window's directory (or the view's branches) read again.
void refreshKey(FILELOOP& w, KEYCODE key) {
  const int full = key == KEY_F3;
  if (gfAutoRefresh && autoRefreshWait()) {
    w.next = KEY_CTRL_F3;
    return;
  }
  KeepCursorPath();
  bool ok = true;
  if (gaUiPane[gUi.pane].viewMode == VIEW_DIRECTORY) {
    ok = gView.psi && RereadDirKeepTags(gView.psi, full, 1);
    if (!ok && directoryGone(gView.psi)) {
      leaveGoneDirectory(w);
      return;
    }
    RebuildFileList();
  } else {
    // The global view refreshes every volume of the ring, in ring order.
    const bool global = gaUiPane[gUi.pane].viewMode == VIEW_GLOBAL;
    for (DISKINFO* d = global ? gpdiFirst : gView.pdi; d && ok;
         d = global && d->pdiNext != gpdiFirst ? d->pdiNext : nullptr) {
      SUBDIRINFO* node = gaUiPane[gUi.pane].viewMode == VIEW_BRANCH && d == gView.pdi ? gView.psi : d->psiRoot;
      ok = RefreshMarkedBranch(node, full, 0, 1) >= 0;
    }
    RebuildFileList();
  }
  if (!ok && gfAutoRefresh) {
    w.next = KEY_CTRL_F3;
    return;
  }
  if (gView.count == 0) {
    DrawFileWindowList();
    w.next = CheckEmptyFileWindow();
    return;
  }
  if (!gConfig.fRestoreAfterF3) {
    SetFirstShown(1);
    w.row = w.col = 0;
    w.cursor = FileCursorKey(KEY_HOME, &w.row, &w.col);
  } else {
    RedrawAroundKept(false);
  }
  if (gfAutoRefresh) w.next = gfAbort ? KEY_CTRL_F3 : KEY_F3;
}

void autoRefreshKey(FILELOOP& w, KEYCODE) {
  uiSetAutoRefresh(!gfAutoRefresh);
  if (gfAutoRefresh) {
    SetBusy(1);
    conClearBox(gyCmd1, 0, gyMsg, WORD(gnCols - 1), gAttrNormal);
    conPutText(gyCmd1, 0, "AUTO", gAttrNormal);
    conPutText(gyCmd2, 0, "REFRESH", gAttrNormal);
    conPutText(gyMsg, 0, "Press any key to stop", gAttrNormal);
    w.next = KEY_F3;
  } else {
    SetBusy(0);
    ShowKeyBar(gwKeyBarPage, 1);
    w.next = WindowAction::Refresh;
  }
}

// Split screen on and off (F8, SPLIT, UNSPLIT).
void splitKey(FILELOOP& w, KEYCODE key) {
  if ((key == SPLIT && gUi.split) || (key == UNSPLIT && !gUi.split)) return;
  if (!gUi.split) {
    uiSetPanesSwapped(0);
    if (gafDirEntries[0]) RecountAllVolumes();
    RestorePane(1, gaPane[0]);
    uiSetViewMode(1, gaUiPane[0].viewMode);
    uiSetTaggedOnly(1, gaUiPane[0].taggedOnly);
    uiSetDirEntries(1, gafDirEntries[0]);
    MarkPane(1, PaneMark::Suspended, 1);
    CopyTagsToOtherPanel(0, 1);
    uiSetSplit(1);
  } else {
    if (gUi.pane == 1) {
      // The right pane's window goes on at full width: pane 0 takes over its state, its place
      // in every volume's tree and its tags before pane 1's are cleared.
      RestorePane(0, gaPane[1]);
      uiSetViewMode(0, gaUiPane[1].viewMode);
      uiSetTaggedOnly(0, gaUiPane[1].taggedOnly);
      uiSetDirEntries(0, gafDirEntries[1]);
      SetDuplicatesList(0, gafDuplicatesList[1]);
      UseDirEntriesSort(0, gafDirEntries[0]);
      SetActiveSort(0, *gaSort[1].pActive);
      CopyPanePlacesAndTags(0);
      SelectPanel(0);
      CopyPanePositions();
    }
    ClearViewTags(1);
    SetPaneCursorEntry(0, nullptr);
    SetPaneCursorEntry(1, nullptr);
    MarkPane(1, PaneMark::Suspended, 0);
    uiSetTaggedOnly(1, FALSE);
    SetDuplicatesList(1, 0);
    uiSetSplit(0);
  }
  LayoutFileWindow(gUi.split ? 1 : 0);
  DrawScreenFrame(0);
  // A small window keeps its tree above it, in each pane.
  DrawTreeAboveWindow();
  if (psiFileWindow && gaUiPane[gUi.pane].viewMode <= VIEW_ARCHIVE) DrawPathLine(psiFileWindow->pszFullName);
  if (gUi.split) {
    // Pane 1 shows the same list with the cursor on the same entry, its row marked as the
    // cursor of a pane that is not current.
    const int row = w.row, col = w.col;
    const LONG first = gnFirstShown;
    SelectPanel(1);
    DrawTreeAboveWindow();
    if (psiFileWindow && gaUiPane[gUi.pane].viewMode <= VIEW_ARCHIVE) DrawPathLine(psiFileWindow->pszFullName);
    DrawWindowTitle(gwPaneSide);
    DrawFileList(row, col, -1);
    DrawFileWindowHeader(gUi.fileDisplay, 1, 0);
    const PANEINFO& p1 = gaPane[1];
    PaintFileRow(WORD(p1.yTop + row), WORD(p1.xText + col), gAttrWindow, WORD(p1.nColumnWidth), 2);
    SetPaneCursor(1, w.cursor, first);
    SetPaneCursorEntry(1, keyCursorEntry(w));
    SelectPanel(0);
    SetFirstShown(first);
    DrawWindowTitle(gwPaneSide);
  }
  UpdateDirStatistics();
  RedrawAroundKept(false);
  DrawFileWindowHeader(gUi.fileDisplay, 1, 0);
  ShowKeyBar(gwKeyBarPage, 1);
  w.next = 0;
}

// w, DMODE, FMODE: files or subdirectories of the window.
void dirEntriesKey(FILELOOP& w, KEYCODE key) {
  if ((key == DMODE && gafDirEntries[gUi.pane]) || (key == FMODE && !gafDirEntries[gUi.pane])) return;
  if (gaUiPane[gUi.pane].viewMode <= VIEW_ARCHIVE) StoreCursorInDirectory();
  SwitchPaneEntryKind(gUi.pane);
  UseFileWindowColour();
  if (gaSort[gUi.pane].file != gaSort[gUi.pane].dir) DrawSortIndicator(gUi.pane);
  RebuildFileList();
  UpdateDirStatistics();
  if (gView.count == 0 && !gConfig.bEmptyWindowAccess) {
    w.next = KEY_ESC;
    return;
  }
  LONG start = 0;
  if (psiFileWindow && gaUiPane[gUi.pane].viewMode <= VIEW_ARCHIVE)
    start = gafDirEntries[gUi.pane] ? psiFileWindow->anSubCursor[gUi.pane]
                                  : FindEntryIndex(psiFileWindow->anFileCursor[gUi.pane], nullptr, 1);
  w.cursor = start > 0 && start < gView.count ? start : 0;
  w.kept[0] = 0;
  SetFirstShown(0);
  RedrawAroundKept(false);
  DrawFileWindowHeader(gUi.fileDisplay, !gaPane[gUi.pane].fTreeVisible, 0);
  ShowKeyBar(gwKeyBarPage, 1);
}

// Ctrl+F4, Ctrl+Enter, WindowAction::AllMatching: the tagged entries only, or all matching ones again.
void taggedOnlyKey(FILELOOP& w, KEYCODE key) {
  if (key == WindowAction::AllMatching && !gaUiPane[gUi.pane].taggedOnly) return;
  if (gView.tagged == 0 && !gaUiPane[gUi.pane].taggedOnly) return;
  const bool someUntagged = gView.tagged < gView.count;
  uiSetTaggedOnly(gUi.pane, !gaUiPane[gUi.pane].taggedOnly && gView.tagged > 0 && someUntagged &&
                                key != WindowAction::AllMatching);
  if (gaUiPane[gUi.pane].taggedOnly && gView.list) {
    // The cursor goes to the nearest tagged entry.
    LONG pick = -1;
    for (LONG i = w.cursor; i >= 0 && pick < 0; --i)
      if (IsTagged(gView.list->apEntries[i], gUi.pane)) pick = i;
    for (LONG i = w.cursor; i < gView.count && pick < 0; ++i)
      if (IsTagged(gView.list->apEntries[i], gUi.pane)) pick = i;
    if (pick >= 0) GetEntryPath(w.kept, gView.list->apEntries[pick]);
  }
  RebuildFileList();
  w.cursor = 0;
  SetFirstShown(0);
  RedrawAroundKept(false);
  UpdateDirStatistics();
  // The title's corner marks a tagged-only list (with split screen the whole title is drawn).
  DrawWindowTitle(gwPaneSide);
  // Ctrl+F4's own label says what it does next: the bar is drawn again under the held modifier.
  if (key == KEY_CTRL_F4) ShowKeyBar(gwModifierBar, 1);
}

void takeOutOfList(FILELOOP& w, KEYCODE) {
  ENTRYHEAD* e = keyCursorEntry(w);
  if (!e) return;
  const bool last = w.cursor == gView.count - 1;
  if (IsTagged(e, gUi.pane)) UntagEntry(nullptr, w.cursor);
  e->abPaneFlags[gUi.pane] &= BYTE(~PF_MATCH);
  RebuildFileList();
  if (gView.count == 0) {
    DrawFileWindowList();
    w.next = CheckEmptyFileWindow();
    return;
  }
  DrawFileList(w.row, w.col, -1);
  if (last) w.next = KEY_UP;
}

void displayKey(FILELOOP& w, KEYCODE key) {
  KEYCODE r = 0;
  if (key == keyAltChar(u'F')) r = NextFileDisplay();
  else if (key == KEY_CTRL_F7) r = ToggleDescriptionMode();
  else if (!ChangeExtWidth(key)) return;
  RedrawAroundKept(false);
  if (r == KEY_REDRAW) DrawFileWindowHeader(gUi.fileDisplay, !gaPane[gUi.pane].fTreeVisible, 0);
}

void helpKey(FILELOOP&, KEYCODE) { ShowHelp(HELP_TOPIC_FILE_WINDOW); }

// v: the cursor entry with the configured viewer, else the built-in one; Alt+V: with the
// alternate viewer. With the option's View (Alt-View) bit an archive shows its archiver's list
// output instead. A directory entry asks for the name of a file in that directory to view. The
// screen is drawn again afterwards.
void viewKey(FILELOOP& w, KEYCODE key) {
  if (ArchiveEntryKey(w, key)) return;
  const ENTRYHEAD* e = keyCursorEntry(w);
  if (!e) return;
  const int alternate = key != u'v';
  if (gafDirEntries[gUi.pane]) {
    WCHAR path[QDR_MAX_PATH + 2];
    if (GetEntryPath(path, e)) (void)ViewFileByName(path, alternate);
  } else if (gConfig.bArchiveListOutput & (alternate ? 0x02 : 0x01)) {
    (void)OpenArchive(0, alternate ? 2 : 1, w.cursor, 0);
  } else {
    RunExternalViewer(alternate ? 2 : 1, 0, nullptr, w.cursor, 0);
  }
  w.next = KEY_REDRAW;
}

// Ctrl+V: the tagged files one after another; the cursor on the last one viewed, or back where it
// was with the restore-position option.
void viewTaggedKey(FILELOOP& w, KEYCODE) {
  if (uiRequireTaggedFiles() <= 0) return;
  const LONG last = ViewTaggedFiles(gConfig.fViewFromCurrent ? w.cursor : 0);
  if (!gConfig.fRestoreAfterCtrl && last >= 0 && last < gView.count) GetEntryPath(w.kept, gView.list->apEntries[last]);
  w.next = KEY_REDRAW;
}

// The labels of the letter commands on the plain, Ctrl and Alt bars, in the kinds of the
// window's bars that show them: its own (a directory's or a wider view's), Autoview's, an archive's.
constexpr BYTE kOwn = kFileWindowBar, kOwnAndAutoview = kFileWindowBar | kAutoviewBar,
               kOwnAndArchive = kFileWindowBar | kArchiveFilesBar,
               kEveryBar = kFileWindowBar | kAutoviewBar | kArchiveFilesBar;
constexpr KeyLabel plain(const char16_t* text, BYTE kinds, BYTE hot = 0, BYTE when = kLabelAlways) {
  return commandLabel(text, BAR_PLAIN, hot, when, kinds);
}
constexpr KeyLabel ctrl(const char16_t* text, BYTE kinds, BYTE hot = 0, BYTE when = kLabelAlways) {
  return commandLabel(text, BAR_CTRL, hot, when, kinds);
}
constexpr KeyLabel alt(const char16_t* text, BYTE kinds, BYTE hot = 0, BYTE when = kLabelAlways) {
  return commandLabel(text, BAR_ALT, hot, when, kinds);
}
// An archive's bars name what its entry keys do there.
const char16_t* editOrExtract(BYTE kind) { return kind == kArchiveFilesBar ? u"Extract" : u"Edit"; }
const char16_t* tagOrTagAll(BYTE kind) { return kind == kArchiveFilesBar ? u"Tag all" : u"Tag"; }
const char16_t* untagOrUntagAll(BYTE kind) { return kind == kArchiveFilesBar ? u"Untag all" : u"Untag"; }

constexpr Row kFileKeys[] = {
    // The letter commands of the plain, Ctrl and Alt bars, each bar's in the order it shows them.
    {u'a', EntryCommand<EntryAttributes>, plain(u"Attributes", kOwnAndAutoview), hasList, nullptr, HELP_TOPIC_FILE_ATTRIBUTES},
    {u'c', EntryCommand<CopyEntry>, plain(u"Copy", kOwnAndAutoview), hasList, nullptr, HELP_TOPIC_COPY},
    {u'd', EntryCommand<DeleteCursorEntry>, plain(u"Delete", kEveryBar, 0, kLabelDeletable), hasList, nullptr,
     HELP_TOPIC_DELETE_FILE},
    {u'e', EditKey, withTextNow(plain(u"Edit", kEveryBar), editOrExtract)},
    {u'f', filterKey, plain(u"Filter", kEveryBar)},
    {u'h', EntryCommand<LinkEntry>, plain(u"sHortcut", kOwnAndAutoview, 1), hasList},
    {u'i', invertKey, plain(u"Invert", kEveryBar)},
    {u'j', EntryCommand<CompareEntry>, plain(u"LFC", kOwnAndAutoview, 0, kLabelFilesMode), hasList},
    {u'l', LogPromptKey, plain(u"Log", kOwn)},
    {u'm', EntryCommand<MoveEntry>, plain(u"Move", kOwnAndAutoview), hasList, nullptr, HELP_TOPIC_MOVE},
    {u'n', EntryCommand<StampEntry>, plain(u"New date", kOwnAndAutoview), hasList},
    {u'o', OpenKey, plain(u"Open", kEveryBar), hasList},
    {u'p', PrintKey, plain(u"Print", kOwnAndAutoview, 0, kLabelFilesMode), filesModeWithList, nullptr,
     HELP_TOPIC_PRINT_TAGGED},
    {u'r', EntryCommand<RenameEntry>, plain(u"Rename", kOwnAndAutoview), hasList, nullptr, HELP_TOPIC_RENAME},
    {u't', tagKey, plain(u"Tag", kEveryBar), hasList},
    {u'u', tagKey, plain(u"Untag", kEveryBar), hasList},
    {u'v', viewKey, plain(u"View", kEveryBar), hasList},
    {u'w', dirEntriesKey, plain(u"sWitch", kOwn, 1, kLabelWide)},
    {u'x', ExecuteKey, plain(u"eXecute", kEveryBar, 1)},
    {u'q', quitKey, plain(u"Quit", kOwnAndAutoview)},
    {keyCtrlChar(u'A'), TaggedCommand<TaggedAttributes>, ctrl(u"Attributes", kOwnAndAutoview), hasList, nullptr,
     HELP_TOPIC_TAGGED_ATTRIBUTES},
    {keyCtrlChar(u'B'), TaggedCommand<BatchListTagged, TaggedEnd::LeavesDisk>, ctrl(u"Batch", kOwnAndAutoview), hasList},
    {keyCtrlChar(u'C'), TaggedCommand<CopyTagged>, ctrl(u"Copy", kOwnAndAutoview), hasList, nullptr, HELP_TOPIC_COPY_TAGGED},
    {keyCtrlChar(u'D'), TaggedCommand<DeleteTagged>, ctrl(u"Delete", kEveryBar, 0, kLabelDeletable), hasList, nullptr,
     HELP_TOPIC_DELETE_TAGGED},
    {keyCtrlChar(u'E'), EditTaggedKey, withTextNow(ctrl(u"Edit", kOwnAndArchive, 0, kLabelFilesMode), editOrExtract), hasList},
    {keyCtrlChar(u'H'), TaggedCommand<LinkTagged>, ctrl(u"sHortcut", kOwn, 1), hasList},
    {keyCtrlChar(u'I'), invertKey, ctrl(u"Invert", kEveryBar)},
    {keyCtrlChar(u'J'), TaggedCommand<CompareTagged>, ctrl(u"LFC", kOwn, 0, kLabelFilesMode), hasList},
    {keyCtrlChar(u'L'), LogPromptKey, ctrl(u"Log", kOwn)},
    {keyCtrlChar(u'M'), TaggedCommand<MoveTagged>, ctrl(u"Move", kOwnAndAutoview), hasList, nullptr, HELP_TOPIC_MOVE_TAGGED},
    {keyCtrlChar(u'N'), TaggedCommand<StampTaggedEntries>, ctrl(u"New date", kOwnAndAutoview), hasList},
    {keyCtrlChar(u'O'), TaggedCommand<OpenTagged, TaggedEnd::ChangesDiskThenReread>, ctrl(u"Open", kOwn), hasList},
    {keyCtrlChar(u'P'), PrintTaggedKey, ctrl(u"Print", kOwnAndAutoview, 0, kLabelFilesMode), filesModeWithList, nullptr,
     HELP_TOPIC_PRINT_TAGGED},
    {keyCtrlChar(u'R'), TaggedCommand<RenameTaggedEntries>, ctrl(u"Rename", kOwnAndAutoview), hasList, nullptr,
     HELP_TOPIC_RENAME},
    {keyCtrlChar(u'S'), TaggedCommand<SearchTagged, TaggedEnd::LeavesDisk>, ctrl(u"Search", kOwnAndAutoview, 0, kLabelFilesMode), hasList},
    {keyCtrlChar(u'T'), tagAll, withTextNow(ctrl(u"Tag", kEveryBar), tagOrTagAll)},
    {keyCtrlChar(u'U'), tagAll, withTextNow(ctrl(u"Untag", kEveryBar), untagOrUntagAll)},
    {keyCtrlChar(u'V'), viewTaggedKey, ctrl(u"View", kOwnAndAutoview, 0, kLabelFilesMode), filesModeWithList},
    {keyCtrlChar(u'Z'), QlistKey, ctrl(u"Qlist", kOwn, 0, kLabelFilesMode), hasList, nullptr, HELP_TOPIC_QLIST_FILES},
    {keyAltChar(u'B'), EntryCommand<BatchLineEntry>, alt(u"Batch", kOwnAndAutoview), hasList},
    {keyAltChar(u'C'), TaggedCommand<CopyTagged>, alt(u"Copy", kOwnAndAutoview), hasList, nullptr, HELP_TOPIC_COPY_WITH_PATHS},
    {keyAltChar(u'E'), EditKey, withTextNow(alt(u"Edit", kEveryBar), editOrExtract)},
    {keyAltChar(u'F'), displayKey, alt(u"File display", kOwnAndArchive)},
    {keyAltChar(u'G'), EntryCommand<FollowShortcutEntry>, alt(u"Goto", kOwn, 0, kLabelFilesMode | kLabelLinkEntry), hasList},
    {keyAltChar(u'H'), HideKey, alt(u"Hide", kOwn), hasList},
    {keyAltChar(u'I'), EntryCommand<EntryInfo>, alt(u"Info", kOwnAndAutoview), hasList},
    {keyAltChar(u'J'), EntryCommand<CompareEntry>, alt(u"LFC", kOwnAndAutoview, 0, kLabelFilesMode), hasList},
    {keyAltChar(u'K'), TreeSizeKey, alt(u"KByte", kOwn)},
    {keyAltChar(u'L'), LogPromptKey, alt(u"Log disk", kOwn)},
    {keyAltChar(u'M'), TaggedCommand<MoveTagged>, alt(u"Move", kOwnAndAutoview), hasList, nullptr, HELP_TOPIC_MOVE_WITH_PATHS},
    {keyAltChar(u'O'), OpenKey, alt(u"Open", kEveryBar), hasList},
    {keyAltChar(u'R'), ReleaseKey, alt(u"Release", kOwn)},
    {keyAltChar(u'S'), SortKey, alt(u"Sort criteria", kEveryBar)},
    {keyAltChar(u'T'), tagMenu, alt(u"Tag", kEveryBar), hasList},
    {keyAltChar(u'U'), tagMenu, alt(u"Untag", kEveryBar), hasList},
    {keyAltChar(u'V'), viewKey, alt(u"View", kOwnAndArchive), hasList},
    {keyAltChar(u'X'), ExecuteKey, alt(u"eXecute", kEveryBar, 1)},
    {keyAltChar(u'Q'), quitKey, alt(u"Quit", kOwn)},
    {keyAltChar(u'Z'), VolumeFilesKey, alt(u"QLog", kOwn)},
    {KEY_BACKSPACE, parentKey},
    {KEY_TAB, switchPane, {}, isSplit},
    {KEY_SHIFT_TAB, switchPane, {}, isSplit},
    {KEY_CTRL_TAB, switchPane, {}, isSplit},
    {WindowAction::SwitchPane, switchPane, {}, isSplit},
    {KEY_ENTER, enterKey},
    {KEY_ESC, escKey},
    {u',', volumeKey},
    {u'<', volumeKey},
    {u'.', volumeKey},
    {u'>', volumeKey},
    {u';', showInTree},
    {u'\\', showInTree},
    {KEY_CTRL_BACKSLASH, showInTree},
    {keyCtrl(VK_OEM_1), showInTree},
    {WindowAction::ShowShortcutTarget, showInTree},
    {WindowAction::GoToJumpPath, showInTree},
    {WindowAction::FindAndLog, showInTree},
    {u'[', historyStepKey},
    {u']', historyStepKey},
    {KEY_ALT_LEFT, historyStepKey},
    {KEY_ALT_RIGHT, historyStepKey},
    {KEY_F11, historyListKey},
    {keyCtrl(VK_OEM_4), historyForgetKey},
    {keyCtrl(VK_OEM_6), historyForgetKey},
    {KEY_CTRL_INSERT, namesToClipboardKey},
    {keyCtrlChar(u'Q'), quitKey},
    {WindowAction::Quit, quitKey},
    {DMODE, dirEntriesKey},
    {FMODE, dirEntriesKey},
    {u'|', searchPrompt, {}, hasList},
    {WindowAction::SearchStep, searchStep, {}, hasList},
    {WindowAction::SearchAgain, searchStep, {}, hasList},
    {WindowAction::LetterJump, jumpLetter, {}, hasList},
    {KEY_SHIFT_ESC, searchClear},
    {KEY_SHIFT_BACKSPACE, searchBackspace},
    {KEY_SPACE, cursorKey},
    {keyAlone(VK_CLEAR), cursorKey},
    {KEY_PGUP, cursorKey},
    {KEY_PGDN, cursorKey},
    {KEY_END, cursorKey},
    {KEY_HOME, cursorKey},
    {KEY_LEFT, cursorKey},
    {KEY_UP, cursorKey},
    {KEY_RIGHT, cursorKey},
    {KEY_DOWN, cursorKey},
    {KEY_CTRL_PGUP, cursorKey},
    {KEY_CTRL_PGDN, cursorKey},
    {KEY_CTRL_HOME, cursorKey},
    {KEY_CTRL_UP, cursorKey},
    {KEY_CTRL_DOWN, cursorKey},
    {keyShiftPad(VK_CLEAR), cursorKey},
    {KEY_SHIFT_PGUP_PAD, cursorKey},
    {KEY_SHIFT_PGDN_PAD, cursorKey},
    {KEY_SHIFT_END_PAD, cursorKey},
    {KEY_SHIFT_HOME_PAD, cursorKey},
    {KEY_SHIFT_LEFT_PAD, cursorKey},
    {KEY_SHIFT_UP_PAD, cursorKey},
    {KEY_SHIFT_RIGHT_PAD, cursorKey},
    {KEY_SHIFT_DOWN_PAD, cursorKey},
    {KEY_DELETE, EntryCommand<DeleteCursorEntry>, {}, hasList, nullptr, HELP_TOPIC_DELETE_FILE},
    {KEY_CTRL_DELETE, TaggedCommand<DeleteTagged>, {}, hasList, nullptr, HELP_TOPIC_DELETE_TAGGED},
    {KEY_CTRL_F5, TaggedCommand<ArchiveTagged>, {}, filesModeWithList, nullptr, HELP_TOPIC_ARCHIVE},
    {KEY_F9, ApplicationMenuKey},
    {KEY_F5, ArchiveKey, {}, hasList, nullptr, HELP_TOPIC_ARCHIVE},
    {KEY_SHIFT_F5, ArchiveKey, {}, hasList, nullptr, HELP_TOPIC_ARCHIVE},
    {KEY_ALT_F5, OpenArchiveKey, {}, hasList},
    {KEY_ALT_F5 + KEY_SHIFT, OpenArchiveKey, {}, hasList},
    {keyAlone(VK_APPS), ContextMenuKey, {}, hasList},
    {KEY_SHIFT_F10, ContextMenuKey, {}, hasList},
    {KEY_F12, MacroKey},
    {KEY_ALT_F12, MacroKey},
    {KEY_F1, helpKey},
    {KEY_F4, keyBarPage},
    {KEY_F3, refreshKey},
    {KEY_ALT_F3, refreshKey},
    {KEY_CTRL_F3, autoRefreshKey},
    {KEY_F7, AutoviewKey},
    {KEY_F8, splitKey},
    {SPLIT, splitKey},
    {UNSPLIT, splitKey},
    {KEY_SHIFT_NUM_MINUS, takeOutOfList, {}, hasList},
    {KEY_SHIFT_HOME, displayKey, {}, filesMode},
    {KEY_SHIFT_LEFT, displayKey},
    {KEY_SHIFT_RIGHT, displayKey},
    {KEY_CTRL_F7, displayKey},
    {KEY_CTRL_ENTER, taggedOnlyKey},
    {KEY_CTRL_F4, taggedOnlyKey},
    {WindowAction::AllMatching, taggedOnlyKey},
    {keyCtrl(VK_SPACE), tagKey, {}, hasList},
    {keyCtrlChar(u'F'), filterKey},
    {WindowAction::Refilter, filterKey},
    {KEY_CTRL_F8, tagAll},
    {KEY_CTRL_F6, tagOtherPane, {}, isSplit},
    {KEY_TAG_UP, tagRange, {}, hasList},
    {KEY_TAG_DOWN, tagRange, {}, hasList},
    {KEY_UNTAG_UP, tagRange, {}, hasList},
    {KEY_UNTAG_DOWN, tagRange, {}, hasList},
    {KEY_MOUSE_CLICK, MouseKey, {}, hasList},
    {KEY_MOUSE_DOUBLE, MouseKey, {}, hasList},
    {KEY_MOUSE_RDOUBLE, MouseKey, {}, hasList},
    {KEY_MOUSE_RIGHT, MouseKey, {}, hasList},
    {KEY_MOUSE_EDGE, MouseKey, {}, hasList},
    {KEY_MOUSE_ABOVE, MouseKey},
    {KEY_MOUSE_BELOW, MouseKey, {}, hasList},
    {u'+', DirEntryKey, {}, dirEntriesWithList},
    {u'=', DirEntryKey, {}, dirEntriesWithList},
    {u'*', DirEntryKey, {}, dirEntriesWithList},
    {u'-', DirEntryKey, {}, dirEntriesWithList},
    {u'_', DirEntryKey, {}, dirEntriesWithList},
    {0x0B, DirEntryKey, {}, dirEntriesWithList},
    {u'/', InfoScreenKey},
    {u'?', InfoScreenKey},
    {KEY_ALT_HOME, TreeDividerKey},
    {KEY_ALT_F7, ScreenSizeKey, {}, notSplit},
    {KEY_ALT_F8, ScreenSizeKey, {}, notSplit},
    {KEY_ALT_F9, ScreenSizeKey, {}, notSplit},
    {KEY_ALT_F8 + KEY_SHIFT, ScreenSizeKey, {}, notSplit},
    {KEY_ALT_F9 + KEY_SHIFT, ScreenSizeKey, {}, notSplit},
    {KEY_ALT_UP, TreeDividerKey},
    {KEY_ALT_DOWN, TreeDividerKey},
    {WindowAction::LogDisk, LogPromptKey},
    {WindowAction::SwitchDisk, LogPromptKey},
    {u'y', EntryCommand<AssistEntry>, {}, qaapWithList},
    {keyCtrlChar(u'Y'), TaggedCommand<AssistTagged, TaggedEnd::LeavesDiskThenReread>, {}, qaapWithList},
    {keyAlt(VK_OEM_PLUS), QaapKey},
    {keyAlt(VK_OEM_MINUS), QaapKey},
    {KEY_ALT + KEY_SHIFT + VK_OEM_PLUS, QaapKey},
    {KEY_ALT + KEY_SHIFT + VK_OEM_MINUS, QaapKey},
    {keyCtrl(VK_ADD), TaggedDirsKey, {}, dirEntriesMode},
    {keyCtrl(VK_SUBTRACT), TaggedDirsKey, {}, dirEntriesMode},
    {keyCtrl(VK_OEM_PLUS), TaggedDirsKey, {}, dirEntriesMode},
    {keyCtrl(VK_OEM_MINUS), TaggedDirsKey, {}, dirEntriesMode},
    {keyAlt(VK_OEM_1), numberKey, {}, hasList},
    {keyAlt(VK_OEM_5), numberKey, {}, hasList},
    {keyShiftF(8), SplitStatisticsKey},
    {KEY_ALT_F2, FormatKey},
    {KEY_ALT_F4, CompareOrDuplicatesKey, {}, hasList},
    {KEY_ALT_F6, ColourModeKey},
    {KEY_ALT_F10, ConfigureKey},
    {KEY_ALT_F10 + KEY_SHIFT, ConfigureKey},
    {KEY_REDRAW, RedrawWholeScreen},
    {WindowAction::Refresh, redrawKey},
    {WindowAction::Reread, rereadKey},
};

const bool kKeysRegistered = registerKeyTable<FILELOOP>("file window", std::span<const Row>(kFileKeys));

}  // namespace

std::span<const KeyRow<FILELOOP>> FileKeyTable() { return kFileKeys; }

bool FileDispatch(KEYCODE key) {
  return runKeyRow(std::span<const Row>(kFileKeys), gFile, key);
}
