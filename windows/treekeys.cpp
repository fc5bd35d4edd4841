// The tree window's commands and the table that binds them to keys.
#include "windows/treekeys.h"

#include <algorithm>

#include "commands/infoscreen.h"
#include "commands/logdisk.h"
#include "settings/colors.h"
#include "core/filelist.h"
#include "views/filelist.h"
#include "views/frame.h"
#include "core/layout.h"
#include "core/logging.h"
#include "core/options.h"
#include "core/ring.h"
#include "core/sort.h"
#include "views/panels.h"
#include "core/tree.h"
#include "core/treelines.h"
#include "views/treepaint.h"
#include "core/upkeep.h"
#include "ui/busy.h"
#include "ui/help.h"
#include "ui/keybars.h"
#include "ui/neighbours.h"
#include "ui/screen.h"
#include "views/filelayout.h"
#include "views/quicksearch.h"
#include "views/sortdialog.h"
#include "views/treecursor.h"
#include "windows/filewindow.h"
#include "windows/quit.h"
#include "windows/treeloop.h"

namespace {

constexpr KEYCODE kF3 = 0x172, kShiftF3 = 0x272, kAltF3 = 0x872;
constexpr KEYCODE kLogDisk = 0x102D, kSwitchDisk = 0x102F, kRelogDisk = 0x1018, kSwitchPane = 0x101B;

SUBDIRINFO* current() { return psiCurrent; }

KEYCODE moveCursor(KEYCODE key) {
  KEYCODE next = MoveListCursor(key, &gTree.indent, &gTree.bar, &gTree.left, &gTree.offset, gTree.letter, 0);
  if (pdiCurrent) {
    SUBDIRINFO* node = TreeLineNode(gTree.offset + gTree.bar);
    if (node) CopyPathLimited(pdiCurrent->szSavedPathname[gwPane], node->pszFullName);
    pdiCurrent->Offset[gwPane] = gTree.offset;
    pdiCurrent->yBar[gwPane] = gTree.bar;
  }
  return next;
}

KEYCODE keyBarThenMove(KEYCODE key) {
  ShowKeyBar(0, 1);
  return moveCursor(key);
}

KEYCODE settle(KEYCODE) { return SettleTree(); }

// Commands that belong to parts of the program not built yet: a beep, and nothing changes.
KEYCODE notYet(KEYCODE) {
  uiBeep();
  return 0;
}

// ---- Reading a directory before its window opens ----

// Logs the current directory where needed and reads its files; the tree is rebuilt. The next key.
KEYCODE readCurrentDir(KEYCODE key) {
  SUBDIRINFO* node = current();
  int result = ReadVolumeInfo(pdiCurrent);
  if (result == 1) return kRelogDisk;
  if (result != 0 && result != 2) return 0;  // 2: only the free space is unknown
  WORD method = gwLogMethod;
  if ((!node->fSubdirsLogged && !node->psiChild) || node->bFilesRead == FILES_REFUSED) {
    if (node->wLevel == 0 && !node->psiChild)
      LogVolume(1);
    else
      LogBranch(4, node, 1);
  }
  if (psiCurrent && (!gafDirEntries[gwPane] || key == u'+') && psiCurrent->bFilesRead != FILES_READ)
    qReadDir(pdiCurrent, psiCurrent);
  gwLogMethod = method;
  RebuildAndLocate();
  return KEY_SETTLE;
}

bool refuseEmpty(bool typed, bool taggedOnly) {
  if (gFMax > 0 || !typed) return false;
  SUBDIRINFO* node = current();
  bool isDir = gawViewMode[gwPane] == VIEW_DIRECTORY;
  LONG files = isDir ? node->nFiles : pdiCurrent->nFiles;
  LONG matching = isDir ? node->anMatchFiles[gwPane] : pdiCurrent->anMatchFiles[gwPane];
  LONG tagged = isDir ? node->anTagFiles[gwPane] : pdiCurrent->anTagFiles[gwPane];
  return (files == 0 && !(gConfig.bEmptyWindowAccess & 2)) || (matching == 0 && !(gConfig.bNoMatchWindowAccess & 2)) ||
         (taggedOnly && tagged == 0);
}

KEYCODE refuseWindow() {
  pdiCurrent->anViewKey[gwPane] = 0;
  gawViewMode[gwPane] = VIEW_DIRECTORY;
  gafTaggedOnly[gwPane] = FALSE;
  gaPane[gwPane].fInFileWindow = 0;
  gaPane[gwPane].fWindowSuspended = 0;
  RebuildAndLocate();
  ShowKeyBar(0, 1);
  return KEY_SETTLE;
}

// What the tree does after a file window handed back key r.
KEYCODE afterFileWindow(KEYCODE r) {
  gFMax = 0;
  gScreenState = SCREEN_TREE;
  gwKeyBarPage = 0;
  if (r == u'q' || r == 0x451 || r == 0x851) return r;
  if (gawViewMode[gwPane] != VIEW_DIRECTORY && gfDirEnterMode) gaPane[gwPane].fTreeVisible = 1;
  if (r == kSwitchPane) return r;
  gawViewMode[gwPane] = VIEW_DIRECTORY;
  if (!pdiCurrent) {
    DrawScreenFrame(0);
    return kLogDisk;
  }
  if (r == u',' || r == u'.') return gfLegacyKeys ? (r == u',' ? u'-' : u'+') : r;
  gTree.offset = pdiCurrent->Offset[gwPane];
  gTree.bar = pdiCurrent->yBar[gwPane];
  if (!psiCurrent) psiCurrent = pdiCurrent->psiRoot;
  RebuildAndLocate();
  SettleTree();
  return r;
}

KEYCODE runFileWindow() {
  gaPane[gwPane].wLiveTreeBar = gTree.bar;
  gaPane[gwPane].nLiveTreeOffset = gTree.offset;
  gScreenState = SCREEN_FILES;
  ShowKeyBar(gwKeyBarPage, 1);
  KEYCODE r = FileWindowLoop(1);
  while (r == 1) r = FileWindowLoop(0);
  return afterFileWindow(r);
}

// Enter, Ctrl+Enter and their pseudo keys: the directory window.
KEYCODE directoryWindow(KEYCODE key) {
  SUBDIRINFO* node = current();
  if (!node) return 0;
  bool typed = key < KEY_PSEUDO;
  if (key == 0x1036) {
    key = KEY_ENTER;
    if (node->bFilesRead != FILES_READ) kbdPushKey(KEY_ENTER);
  }
  bool subdirsOnly = gafDirEntries[gwPane] && node->fSubdirsLogged;
  if (node->bFilesRead != FILES_READ && !(subdirsOnly && key != u'+')) return readCurrentDir(key);
  if (gafDirEntries[gwPane] && node->bFilesRead == FILES_REFUSED) return 0;
  if (typed) DirHistory(0, 0, node->pszFullName);
  bool tagged = key == 0x40D || (key == 0x1061 && node->anTagFiles[gwPane] > 0);
  gafTaggedOnly[gwPane] = tagged;
  gawViewMode[gwPane] = VIEW_DIRECTORY;
  BuildDirFileList(tagged);
  if (refuseEmpty(typed, tagged)) return refuseWindow();
  pdiCurrent->anViewKey[gwPane] = key;
  return runFileWindow();
}

// 'b', 's', 'g' and their Ctrl and pseudo forms: branch, showall and global windows.
KEYCODE globalWindow(KEYCODE key) {
  if (!current()) return 0;
  WORD view;
  if (key == u'b' || key == 0x442 || key == 0x1062 || key == 0x1063)
    view = current()->wLevel == 0 ? VIEW_SHOWALL : VIEW_BRANCH;
  else if (key == u's' || key == 0x453 || key == 0x1064 || key == 0x1065)
    view = VIEW_SHOWALL;
  else
    view = VIEW_GLOBAL;
  bool tagged = (key >= KEY_CTRL && key < KEY_ALT) || (key >= 0x1062 && (key & 1));
  pdiCurrent->anViewKey[gwPane] = view == VIEW_GLOBAL ? 0 : key;
  gawViewMode[gwPane] = view;
  gafTaggedOnly[gwPane] = tagged;
  BuildGlobalFileList(tagged, 0, 0);
  if (refuseEmpty(key < KEY_PSEUDO, tagged)) return refuseWindow();
  gaPane[gwPane].fTreeVisible = 0;
  return runFileWindow();
}

// '+', '=' and Insert: read the directory, or refresh it dropping its tags once it is read.
KEYCODE readOrRefresh(KEYCODE key);

// '-', '_' and the "/GK" Delete: the branch leaves memory.
KEYCODE releaseBranch(KEYCODE) {
  SUBDIRINFO* node = current();
  if (!node || !(node->fSubdirsLogged || node->psiChild)) return 0;
  SetBusy(1);
  FreeBranchNodes(node, 1);
  RebuildAndLocate();
  SetBusy(0);
  return KEY_SETTLE;
}

// F3, Shift+F3 and Alt+F3: the directory (and its branch) read again from disk.
KEYCODE refreshBranch(KEYCODE key) {
  SUBDIRINFO* node = current();
  if (!node) return 0;
  int info = ReadVolumeInfo(pdiCurrent);
  if (info == 1 || info == 1223) return 0;
  SetBusy(1);
  if (!node->fSubdirsLogged && node->bFilesRead != FILES_READ) {
    LogBranch(4, node, 1);
  } else {
    if (key != kShiftF3) node->fBranchReleased = 0;
    int done = qioReadNewDir(node, key == kShiftF3 ? 0 : 1, 1);
    if (done && psiCurrent == node && node->bFilesRead == FILES_READ) RereadDirKeepTags(node, key != kAltF3, 0);
  }
  if (!gConfig.fRestoreAfterF3 && psiCurrent) {
    psiCurrent->anFileCursor[gwPane] = 0;
    psiCurrent->anFileFirstShown[gwPane] = 0;
  }
  RebuildAndLocate();
  SetBusy(0);
  ShowKeyBar(0, 1);
  return KEY_SETTLE;
}

KEYCODE readOrRefresh(KEYCODE key) {
  SUBDIRINFO* node = current();
  if (!node) return 0;
  if (node->bFilesRead == FILES_READ) return refreshBranch(kAltF3);
  return readCurrentDir(key == u'+' ? key : u'=');
}

// '*' and 0x1030: the current directory and its branch logged again.
KEYCODE relogBranch(KEYCODE) {
  if (!current()) return 0;
  SetBusy(1);
  int info = ReadVolumeInfo(pdiCurrent);
  if (info <= 1) RelogCurrentDir();
  SetBusy(0);
  if (info > 1 && info != 2) return 0;
  RebuildAndLocate();
  return KEY_SETTLE;
}

// Ctrl+Backspace: the current directory's files leave memory.
KEYCODE dropFiles(KEYCODE) {
  if (!current()) return 0;
  UnlogBranchFiles(current(), 0);
  RebuildAndLocate();
  return KEY_SETTLE;
}

// F5, F6 (and with Shift): one or every level of the branch shown or hidden.
KEYCODE expandCollapse(KEYCODE key) {
  if (!current()) return 0;
  ToggleBranchExpansion(key == 0x175 || key == 0x275);
  RebuildAndLocate();
  return KEY_SETTLE;
}

// 0x1018: the current disk logged again from its root.
KEYCODE relogDisk(KEYCODE) {
  if (!pdiCurrent) return kLogDisk;
  LogDisk(WCHAR(pdiCurrent->cDrive), 1, 0, 0);
  gTree.offset = 0;
  gTree.bar = gwTreeTopRow;
  gTree.indent = 0;
  if (pdiCurrent) psiCurrent = pdiCurrent->psiRoot;
  DrawStatsPanels(0);
  RebuildAndLocate();
  return KEY_SETTLE;
}

// 0x1029 (and the size change): the whole screen again.
KEYCODE fullRedraw(KEYCODE) {
  DrawScreenFrame(0);
  DrawStatsPanels(0);
  ShowKeyBar(0, 1);
  if (!pdiCurrent) return 0;
  RebuildAndLocate();
  if (gfSplit) {
    kbdPushKey(kSwitchPane);
    kbdPushKey(kSwitchPane);
  }
  return KEY_SETTLE;
}

// ---- Disks ----

// Makes a disk current with the directory its pane last showed.
void showDisk(DISKINFO* pdi) {
  pdiCurrent = pdi;
  LONG line = 0;
  psiCurrent = pdi->szSavedPathname[gwPane][0] ? FindShownNodeByPath(pdi->szSavedPathname[gwPane], &line) : nullptr;
  if (!psiCurrent) {
    psiCurrent = pdi->psiRoot;
    gTree.offset = 0;
    gTree.bar = gwTreeTopRow;
  } else {
    gTree.offset = pdi->Offset[gwPane];
    gTree.bar = pdi->yBar[gwPane];
  }
  RebuildAndLocate();
  gaPane[gwPane].pdiShown = pdi;
}

KEYCODE switchDisk(KEYCODE key) {
  if (!pdiCurrent || gnDisks <= 1) return 0;
  bool previous = key == u',' || key == u'<';
  SetBusy(1);
  showDisk(previous ? pdiCurrent->pdiPrev : pdiCurrent->pdiNext);
  KEYCODE next = 0;
  if (gConfig.fKeepLastView && pdiCurrent->anViewKey[gwPane]) {
    next = pdiCurrent->anViewKey[gwPane];
    pdiCurrent->anViewKey[gwPane] = 0;
  }
  if (gfQaapActive) QaapExchange(1, '-', previous ? '<' : '>', '-', 0, u"");
  SetBusy(0);
  if (next) return next;
  ShowKeyBar(0, 1);
  gaPane[gwPane].fInFileWindow = 0;
  gaPane[gwPane].nCursor = gaPane[gwPane].nFirstShown = 0;
  return KEY_SETTLE;
}

// 'l', Ctrl+L, 0x102D and 0x102F: the log-disk prompt.
KEYCODE logDiskKey(KEYCODE key) {
  bool swap = gConfig.fSwapLogKeys != 0;
  if (key == u'l') return swap ? kSwitchDisk : kLogDisk;
  if (key == 0x44C) return swap ? kLogDisk : kSwitchDisk;
  if (pdiCurrent) pdiCurrent->Offset[gwPane] = gTree.offset, pdiCurrent->yBar[gwPane] = gTree.bar;
  DISKINFO* before = pdiCurrent;
  int result = PromptLogDisk(key == kLogDisk ? 1 : 0, 0, 0);
  if (!pdiCurrent) {
    if (ConfirmQuit(1)) gTree.quitKey = u'q';
    return 0;
  }
  if (result == 27 && pdiCurrent == before) {
    ShowKeyBar(0, 1);
    return 0;
  }
  if (pdiCurrent != before || key == kSwitchDisk) {
    showDisk(pdiCurrent);
  } else {
    gTree.offset = 0;
    gTree.bar = gwTreeTopRow;
    psiCurrent = pdiCurrent->psiRoot;
    RebuildAndLocate();
  }
  return KEY_SETTLE;
}

KEYCODE infoScreen(KEYCODE) {
  if (gfQaapActive) QaapExchange(1, '-', '?', '-', 0, u"");
  return ShowInfoScreen(nullptr);
}

// ---- Panes ----

void keepPane(WORD pane) {
  PANEINFO& p = gaPane[pane];
  p.pdiShown = pdiCurrent;
  p.psiShown = psiCurrent;
  if (psiCurrent) CopyPathLimited(p.szPath, psiCurrent->pszFullName);
  p.wLiveTreeBar = gTree.bar;
  p.nLiveTreeOffset = gTree.offset;
}

void takePane(WORD pane) {
  SelectPanel(pane);
  PANEINFO& p = gaPane[pane];
  if (p.pdiShown) pdiCurrent = p.pdiShown;
  if (!pdiCurrent) return;
  gTree.offset = pdiCurrent->Offset[pane];
  gTree.bar = pdiCurrent->yBar[pane];
  gTree.left = WORD(gfSplit && gwPaneSide == 1 ? gxSplit + 1 : 1);
  LONG line = 0;
  psiCurrent = FindShownNodeByPath(pdiCurrent->szSavedPathname[pane], &line);
  if (!psiCurrent) psiCurrent = pdiCurrent->psiRoot;
}

KEYCODE switchPane(KEYCODE) {
  if (!gfSplit) return 0;
  WORD left = gwPane, next = WORD(1 - gwPane);
  keepPane(left);
  HighlightTreeLine(gTree.bar, WORD(gTree.indent + gTree.left), gAttrDirectory, psiCurrent);
  if (gafDirEntries[left] != gafDirEntries[next])
    gapSortRec[next] = gafDirEntries[next] ? &gaDirSortRec[next] : &gaFileSortRec[next];
  else if (!gfSplitSortDifferent && !gafLoseSortOnExit[0] && !gafLoseSortOnExit[1] && !(*gapSortRec[next] == *gapSortRec[left]))
    *gapSortRec[next] = *gapSortRec[left];
  takePane(next);
  if (!pdiCurrent) return 0;
  gafTaggedOnly[gwPane] = FALSE;
  gaPane[gwPane].fInFileWindow = 0;
  RebuildAndLocate();
  DrawWindowFrameLine(1, nullptr, 0, 0);
  ShowKeyBar(0, 1);
  return KEY_SETTLE;
}

KEYCODE splitScreen(KEYCODE key) {
  bool split = key == SPLIT ? true : key == UNSPLIT ? false : !gfSplit;
  if (split == bool(gfSplit)) return 0;
  keepPane(gwPane);
  if (split) {
    gaPane[1] = gaPane[0];
    gapSortRec[1] = gafDirEntries[0] ? &gaDirSortRec[1] : &gaFileSortRec[1];
    gafDirEntries[1] = gafDirEntries[0];
    for (DISKINFO* pdi = gpdiFirst; pdi; pdi = pdi->pdiNext == gpdiFirst ? nullptr : pdi->pdiNext) {
      pdi->Offset[1] = pdi->Offset[0];
      pdi->yBar[1] = pdi->yBar[0];
      CopyPathLimited(pdi->szSavedPathname[1], pdi->szSavedPathname[0]);
    }
    gfSplit = TRUE;
    LayoutFileWindow(1);
    DrawScreenFrame(0);
    takePane(1);
  } else {
    if (gwPane == 1) {
      gaPane[0] = gaPane[1];
      for (DISKINFO* pdi = gpdiFirst; pdi; pdi = pdi->pdiNext == gpdiFirst ? nullptr : pdi->pdiNext) {
        pdi->Offset[0] = pdi->Offset[1];
        pdi->yBar[0] = pdi->yBar[1];
        CopyPathLimited(pdi->szSavedPathname[0], pdi->szSavedPathname[1]);
      }
    }
    gfSplit = FALSE;
    LayoutFileWindow(0);
    takePane(0);
    DrawScreenFrame(0);
    DrawStatsPanels(0);
    if (gfQaapActive) QaapExchange(1, '-', 'w', '-', 0, u"");
  }
  RebuildAndLocate();
  ShowKeyBar(0, 1);
  return KEY_SETTLE;
}

// 0x1016 a left click, 0x102C a double click, 0x0E a right click on the tree.
KEYCODE mouseOnTree(KEYCODE key) {
  if (!pdiCurrent) return 0;
  LONG row = LONG(gKeyDetail & 0xFFFF) - 2;
  LONG last = std::max<LONG>(LONG(gySplitRow) - 4, 0);
  if (row < 0) return moveCursor(KEY_UP);
  if (row > last) return moveCursor(KEY_DOWN);
  if (!TreeLineNode(gTree.offset + row)) return 0;
  HighlightTreeLine(gTree.bar, WORD(gTree.indent + gTree.left), gAttrDirectory, psiCurrent);
  gTree.bar = WORD(row);
  SettleTree();
  if (key == 0x102C) {
    LONG column = LONG(gKeyDetail >> 16) - gTree.left;
    return column >= 0 && column <= 3 && psiCurrent->bFilesRead == FILES_READ ? 0x175 : KEY_ENTER;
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
  gTree.quitKey = key == KEY_QUIT_REQUEST ? KEY_QUIT : key;
  return 0;
}

KEYCODE sortDialog(KEYCODE) {
  if (!ChooseDirSortOrder(1)) {
    ShowKeyBar(0, 1);
    return 0;
  }
  if (!gafDirEntries[gwPane]) ResortChangedDirs(1);
  RebuildAndLocate();
  ShowKeyBar(0, 1);
  return KEY_SETTLE;
}

KEYCODE help(KEYCODE) {
  ShowHelp(0);
  ShowKeyBar(0, 1);
  return 0;
}

KEYCODE keyBarPage(KEYCODE) {
  gwKeyBarPage = WORD((gwKeyBarPage + 1) % 3);
  ShowKeyBar(gwKeyBarPage, 1);
  return 0;
}

// Rows for keys whose commands come with later parts of the program are marked notYet.
const TREEKEYROW kTreeKeys[] = {
    // Cursor keys.
    {0x08, 0x09, moveCursor},          // Backspace, Tab
    {u' ', u' ', moveCursor},
    {0x10C, 0x10C, moveCursor},        // Clear
    {0x121, 0x128, moveCursor},        // PgUp .. Down
    {0x209, 0x209, moveCursor},        // Shift+Tab
    {0x20C, 0x20C, moveCursor},        // Shift+Clear
    {0x221, 0x228, moveCursor},        // Shift with the keypad cursor keys
    {0x321, 0x322, moveCursor},        // Shift+PgUp, Shift+PgDn
    {0x326, 0x326, moveCursor},        // Shift+Up
    {0x328, 0x328, moveCursor},        // Shift+Down
    {0x409, 0x409, moveCursor},        // Ctrl+Tab
    {0x421, 0x428, moveCursor},        // Ctrl with the cursor keys
    {0x609, 0x609, moveCursor},        // Shift+Ctrl+Tab
    {0x8BA, 0x8BA, keyBarThenMove},    // Alt+; : typed line number
    {0x8DC, 0x8DC, keyBarThenMove},    // Alt+\ .
    {KEY_SEARCH_NEXT, KEY_SEARCH_AGAIN, moveCursor},
    {KEY_LETTER_JUMP, KEY_LETTER_JUMP, moveCursor},
    {KEY_SETTLE, KEY_SETTLE, settle},
    {KEY_MOUSE_CLICK, KEY_MOUSE_CLICK, mouseOnTree},
    {KEY_MOUSE_DOUBLE, KEY_MOUSE_DOUBLE, mouseOnTree},
    {KEY_MOUSE_RIGHT, KEY_MOUSE_RIGHT, mouseOnTree},
    // Windows.
    {KEY_ENTER, KEY_ENTER, directoryWindow},
    {0x40D, 0x40D, directoryWindow},   // Ctrl+Enter
    {0x1036, 0x1036, directoryWindow},
    {0x1060, 0x1061, directoryWindow},
    {u'b', u'b', globalWindow},
    {u'g', u'g', globalWindow},
    {u's', u's', globalWindow},
    {0x442, 0x442, globalWindow},      // Ctrl+B
    {0x447, 0x447, globalWindow},      // Ctrl+G
    {0x453, 0x453, globalWindow},      // Ctrl+S
    {0x1062, 0x1067, globalWindow},
    // The tree in memory.
    {u'+', u'+', readOrRefresh},
    {u'=', u'=', readOrRefresh},
    {0x12D, 0x12D, readOrRefresh},     // Insert
    {u'-', u'-', releaseBranch},
    {u'_', u'_', releaseBranch},
    {0x0B, 0x0B, releaseBranch},
    {u'*', u'*', relogBranch},
    {0x1030, 0x1030, relogBranch},
    {0x408, 0x408, dropFiles},         // Ctrl+Backspace
    {kF3, kF3, refreshBranch},
    {kShiftF3, kShiftF3, refreshBranch},
    {kAltF3, kAltF3, refreshBranch},
    {0x174, 0x175, expandCollapse},    // F5, F6
    {0x274, 0x275, expandCollapse},    // Shift+F5, Shift+F6
    {kRelogDisk, kRelogDisk, relogDisk},
    {KEY_REDRAW, KEY_REDRAW, fullRedraw},
    // Disks and panes.
    {u',', u',', switchDisk},
    {u'<', u'<', switchDisk},
    {u'.', u'.', switchDisk},
    {u'>', u'>', switchDisk},
    {u'l', u'l', logDiskKey},
    {0x44C, 0x44C, logDiskKey},        // Ctrl+L
    {kLogDisk, kLogDisk, logDiskKey},
    {kSwitchDisk, kSwitchDisk, logDiskKey},
    {u'/', u'/', infoScreen},
    {u'?', u'?', infoScreen},
    {kSwitchPane, kSwitchPane, switchPane},
    {0x177, 0x177, splitScreen},       // F8
    {SPLIT, UNSPLIT, splitScreen},
    // Quitting, sorting, help and the key bars.
    {u'q', u'q', quitKey},
    {0x451, 0x451, quitKey},           // Ctrl+Q
    {0x851, 0x851, quitKey},           // Alt+Q
    {KEY_QUIT_REQUEST, KEY_QUIT_REQUEST, quitKey},
    {0x853, 0x853, sortDialog},        // Alt+S
    {KEY_F1, KEY_F1, help},
    {0x173, 0x173, keyBarPage},        // F4
    // Commands of the directory, file, launching and other windows still to come.
    {u';', u';', notYet},   {u'\\', u'\\', notYet}, {u'[', u'[', notYet},   {u']', u']', notYet},
    {u'|', u'|', notYet},   {u'a', u'a', notYet},   {u'c', u'f', notYet},   {u'h', u'i', notYet},
    {u'm', u'p', notYet},   {u'r', u'r', notYet},   {u't', u'y', notYet},   {0x12E, 0x12E, notYet},
    {0x15D, 0x15D, notYet}, {0x176, 0x176, notYet}, {0x178, 0x178, notYet}, {0x17A, 0x17B, notYet},
    {0x324, 0x325, notYet}, {0x327, 0x327, notYet}, {0x26D, 0x26D, notYet}, {0x273, 0x273, notYet},
    {0x277, 0x277, notYet}, {0x279, 0x279, notYet}, {0x41C, 0x41C, notYet}, {0x42D, 0x42D, notYet},
    {0x446, 0x446, notYet}, {0x449, 0x449, notYet}, {0x454, 0x456, notYet}, {0x45A, 0x45A, notYet},
    {0x476, 0x478, notYet}, {0x4BA, 0x4BA, notYet}, {0x4DB, 0x4DB, notYet}, {0x4DD, 0x4DD, notYet},
    {0x824, 0x828, notYet}, {0x841, 0x850, notYet}, {0x852, 0x852, notYet}, {0x854, 0x85A, notYet},
    {0x871, 0x879, notYet}, {0xA77, 0xA79, notYet}, {0x87B, 0x87B, notYet}, {0x1015, 0x1015, notYet}, {0x1028, 0x1028, notYet}, {0x1031, 0x1031, notYet},
    {0x1069, 0x1069, notYet}, {0x102E, 0x102E, notYet}, {0x103A, 0x103D, notYet},
};

}  // namespace

std::span<const TREEKEYROW> TreeKeyTable() { return kTreeKeys; }

KEYCODE DispatchTreeKey(KEYCODE key) {
  for (const TREEKEYROW& row : kTreeKeys)
    if (key >= row.first && key <= row.last) return row.command(key);
  return 0;
}
