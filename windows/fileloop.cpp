// The file-window loop: entering, reading and translating keys, the state filters, dispatch, the
// keys commands leave behind, and leaving.
#include "commands/qaap.h"
#include "windows/fileloop.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string>

#include "commands/dircmds.h"
#include "commands/dirhistory.h"
#include "commands/launching.h"
#include "core/filelist.h"
#include "core/layout.h"
#include "core/logging.h"
#include "core/sort.h"
#include "core/tree.h"
#include "core/upkeep.h"
#include "platform/wstr.h"
#include "settings/colors.h"
#include "settings/options.h"
#include "ui/busy.h"
#include "ui/keybars.h"
#include "ui/keys.h"
#include "ui/hooks.h"
#include "ui/screen.h"
#include "views/filecursor.h"
#include "views/filedraw.h"
#include "views/fileframe.h"
#include "views/filelayout.h"
#include "views/filelist.h"
#include "views/fileview.h"
#include "views/frame.h"
#include "core/treelines.h"
#include "views/panels.h"
#include "views/quicksearch.h"
#include "windows/filewindow.h"
#include "windows/treeloop.h"

FILELOOP gFile;
KEYCODE gfInfoBrowse = 0;
BOOL gfRestoreViewCursor = FALSE;
SUBDIRINFO* psiFileWindow = nullptr;

namespace {

bool isWiderView() { return gaUiPane[gUi.pane].viewMode >= VIEW_BRANCH; }

// The keys an empty list still takes.
bool passesEmptyList(KEYCODE key) {
  static constexpr KEYCODE kKeys[] = {
      KEY_BACKSPACE, KEY_TAB, KEY_ENTER, KEY_ESC, u'+', u',', u'.', u'/', u';', u'<', u'>', u'?', u'[', u'\\', u']',
      u'e', u'f', u'i', u'l', u'q', u'w', u'x', KEY_F1, KEY_F3, KEY_F4, KEY_F7, KEY_F8, KEY_F9, KEY_F11, KEY_F12,
      KEY_SHIFT_TAB, KEY_SHIFT_ESC, KEY_CTRL_TAB, KEY_CTRL_ENTER, KEY_CTRL_INSERT, keyCtrlChar(u'F'),
      keyCtrlChar(u'I'), keyCtrlChar(u'L'), keyCtrlChar(u'Q'), KEY_CTRL_F3, KEY_CTRL_F4, KEY_ALT_HOME, KEY_ALT_LEFT,
      KEY_ALT_UP, KEY_ALT_RIGHT, KEY_ALT_DOWN, keyAltChar(u'E'), keyAltChar(u'L'), keyAltChar(u'Q'),
      keyAltChar(u'R'), keyAltChar(u'S'), keyAltChar(u'X'), keyAltChar(u'Z'), KEY_ALT_F2, KEY_ALT_F3, KEY_ALT_F6,
      KEY_ALT_F7, KEY_ALT_F8, KEY_ALT_F9, KEY_ALT_F10, KEY_ALT_F12, keyShiftF(8) + KEY_ALT, keyShiftF(9) + KEY_ALT,
      WindowAction::Refresh, WindowAction::Reread, WindowAction::SwitchPane, WindowAction::Refilter,
      WindowAction::LogDisk, WindowAction::SwitchDisk, WindowAction::AllMatching, DMODE, FMODE};
  for (KEYCODE k : kKeys)
    if (k == key) return true;
  return false;
}

// The keys directory-entries mode refuses.
bool refusedInDirEntries(KEYCODE key) {
  static constexpr KEYCODE kKeys[] = {u'j', u'p', keyCtrlChar(u'E'), keyCtrlChar(u'J'), keyCtrlChar(u'P'),
                                      keyCtrlChar(u'S'), keyCtrlChar(u'V'), keyAltChar(u'J')};
  for (KEYCODE k : kKeys)
    if (k == key) return true;
  return false;
}

// The keys of an archive's file windows (its folders, its branch and showall lists): those whose
// commands have an archive form (e extracts, v and o extract for the viewer and the open
// command, d deletes through the archiver) or touch only the list. The others would run a disk
// command on an entry that is no file of a disk, and are dropped without a sound. The automatic
// refresh (Ctrl+F3) and the format command (Alt+F2) are dropped too: the one re-reads folders of
// the archive as if they were a disk's, the other names the archive's pseudo-drive.
KEYCODE archiveWindowKey(KEYCODE key) {
  struct Mapped {
    KEYCODE key, becomes;
  };
  // Copy takes the entries out of the archive, as extract does.
  static constexpr Mapped kExtracting[] = {
      {u'c', u'e'}, {keyCtrlChar(u'C'), keyCtrlChar(u'E')}, {keyAltChar(u'C'), keyAltChar(u'E')}};
  static constexpr KEYCODE kKeys[] = {
      KEY_BACKSPACE, KEY_ENTER, KEY_ESC, KEY_SPACE, u';', u'\\', u'd', u'e', u'f', u'i', u'o', u'q', u't', u'u',
      u'v', u'x', u'|', keyAlone(VK_CLEAR), KEY_PGUP, KEY_PGDN, KEY_END, KEY_HOME, KEY_LEFT, KEY_UP, KEY_RIGHT,
      KEY_DOWN, KEY_DELETE, KEY_F1, KEY_F4, KEY_F12, keyShiftPad(VK_CLEAR), KEY_SHIFT_PGUP_PAD, KEY_SHIFT_PGDN_PAD,
      KEY_SHIFT_END_PAD, KEY_SHIFT_HOME_PAD, KEY_SHIFT_LEFT_PAD, KEY_SHIFT_UP_PAD, KEY_SHIFT_RIGHT_PAD,
      KEY_SHIFT_DOWN_PAD, KEY_SHIFT_LEFT, KEY_SHIFT_RIGHT, KEY_CTRL_ENTER, KEY_CTRL_UP, KEY_CTRL_DOWN,
      KEY_CTRL_INSERT, KEY_CTRL_DELETE, keyCtrlChar(u'D'), keyCtrlChar(u'E'), keyCtrlChar(u'F'), keyCtrlChar(u'I'),
      keyCtrlChar(u'T'), keyCtrlChar(u'U'), KEY_CTRL_F4, KEY_CTRL_F8, KEY_ALT_UP, KEY_ALT_DOWN, keyAltChar(u'E'),
      keyAltChar(u'F'), keyAltChar(u'O'), keyAltChar(u'S'), keyAltChar(u'T'), keyAltChar(u'U'), keyAltChar(u'V'),
      keyAltChar(u'X'), KEY_ALT_F12, keyAlt(VK_OEM_1), keyAlt(VK_OEM_5),
      // From the mouse, the loop and the commands.
      KEY_MOUSE_RIGHT, KEY_MOUSE_EDGE, KEY_MOUSE_CLICK, WindowAction::Refresh, WindowAction::Reread,
      WindowAction::SearchAgain, WindowAction::Refilter,
      KEY_TAG_UP, KEY_TAG_DOWN, KEY_UNTAG_UP, KEY_UNTAG_DOWN, KEY_REDRAW, KEY_MOUSE_ABOVE, KEY_MOUSE_BELOW,
      WindowAction::AllMatching, DMODE, FMODE};
  // The screen keys, while the archive's window has the whole screen.
  static constexpr KEYCODE kWholeScreen[] = {KEY_ALT_F6, KEY_ALT_F7, KEY_ALT_F8, KEY_ALT_F9, KEY_ALT_F8 + KEY_SHIFT,
                                             KEY_ALT_F9 + KEY_SHIFT};
  // An empty list of the archive.
  static constexpr KEYCODE kEmpty[] = {KEY_ENTER, KEY_ESC, u'f', u'i', KEY_F1, KEY_F12, KEY_CTRL_ENTER,
                                       keyCtrlChar(u'F'), keyCtrlChar(u'I'), KEY_CTRL_F4, KEY_ALT_F12, WindowAction::Refresh,
                                       WindowAction::Refilter, WindowAction::AllMatching};
  const auto holds = [key](std::span<const KEYCODE> keys) { return std::ranges::find(keys, key) != keys.end(); };
  if (gView.count == 0) return holds(kEmpty) ? key : 0;
  for (const Mapped& m : kExtracting)
    if (m.key == key) return m.becomes;
  // The quick search's own keys with spell search on.
  if (gConfig.fSpellSearch && (key == KEY_SHIFT_ESC || key == KEY_SHIFT_BACKSPACE)) return key;
  if (holds(kKeys)) return key;
  return !gUi.split && holds(kWholeScreen) ? key : 0;
}

ENTRYHEAD* cursorEntry() {
  return gView.list && gFile.cursor >= 0 && gFile.cursor < gView.count ? gView.list->apEntries[gFile.cursor] : nullptr;
}

// Keys routed to the quick search (typed letters and digits; the reassigned punctuation with
// the spell-search options).
bool routedToSearch(KEYCODE key) {
  if (gView.count == 0) return false;
  if ((key >= u'A' && key <= u'Z') || (key >= u'0' && key <= u'9')) return true;
  if (!gConfig.fSpellSearch) return false;
  if (gConfig.fReassignPlusMinus && (key == u'*' || key == u'+' || key == u'-' || key == u'=')) return true;
  if (gConfig.fReassignLessGreater && (key == u'<' || key == u'>' || key == u'?')) return true;
  if (gConfig.fReassignBrackets && (key == u'[' || key == u']' || key == u'{' || key == u'}')) return true;
  return false;
}

// Active-mode typing: the key edits the pane's file search record; the search step follows.
KEYCODE typeIntoSearch(KEYCODE key) {
  PANEINFO p = gaPane[gUi.pane];
  if (!gConfig.fSpellSearch) {
    gFile.letter = WCHAR(key);
    return WindowAction::LetterJump;
  }
  if (key == u':') {
    p.fFileSearchInExt = !p.fFileSearchInExt;
    SetPaneSearch(gUi.pane, false, p);
    DrawWindowFrameLine(0, p.szFileSearchText[0] ? p.szFileSearchText : u"*.*", 1, 0);
    return 0;
  }
  if (p.bFileSearchNameLen >= 20 || p.bFileSearchExtLen >= 20) return 0;
  if (p.bFileSearchNameLen + p.bFileSearchExtLen == 0) {
    QuickSearchBegin(gFile.cursor);
    p.szFileSearchText[0] = 0;
  }
  WCHAR c = key == u'<' ? u',' : key == u'>' ? u'.' : WCHAR(key);
  if (p.fFileSearchInExt) {
    p.szFileSearchExt[p.bFileSearchExtLen++] = c;
    p.szFileSearchExt[p.bFileSearchExtLen] = 0;
  } else {
    p.szFileSearchName[p.bFileSearchNameLen++] = c;
    p.szFileSearchName[p.bFileSearchNameLen] = 0;
  }
  SetPaneSearch(gUi.pane, false, p);
  return WindowAction::SearchStep;
}

// Any other key ends an active-mode search in progress. Shift+Esc is the search's own: it
// ends the search itself and takes the cursor back to where the typing began.
void endTypedSearch(KEYCODE key) {
  const PANEINFO& p = gaPane[gUi.pane];
  if (!gConfig.fSpellSearch || p.bFileSearchNameLen + p.bFileSearchExtLen == 0) return;
  if (key == u'"' || key == u'|' || key == KEY_TAB || key == KEY_F1 || key == KEY_ALT_F7 || key == KEY_ALT_F8 ||
      key == KEY_ALT_F9 || key == KEY_SHIFT_ESC || key >= KEY_PSEUDO)
    return;
  QuickSearchEndTyping();
}

}  // namespace

void KeepCursorPath() {
  gFile.kept[0] = 0;
  if (const ENTRYHEAD* e = cursorEntry()) GetEntryPath(gFile.kept, e);
}

void DrawFileWindowList() {
  if (gView.count == 0) {
    gFile.cursor = gFile.row = gFile.col = 0;
    SetFirstShown(0);
  }
  DrawFileList(gFile.row, gFile.col, -1);
  SetPaneCursor(gUi.pane, gFile.cursor, gnFirstShown);
}

bool RedrawAroundKept(bool reread) {
  if (reread) {
    SetDirWritten(FALSE);
    ENTRYHEAD* e = cursorEntry();
    SUBDIRINFO* dir = e ? EntryParent(e) : gView.psi;
    if (!InArchiveWindow() && dir) {
      if (!RereadDirKeepTags(dir, 1, 1)) return false;
      RebuildFileList();
    }
  }
  if (gView.count == 0) {
    gFile.cursor = 0;
    SetFirstShown(0);
    gFile.row = gFile.col = 0;
    DrawFileWindowList();
    return true;
  }
  LONG old = gFile.cursor < gView.count ? gFile.cursor : gView.count - 1;
  if (old < 0) old = 0;
  LONG found = -1;
  if (gFile.kept[0]) {
    WCHAR path[QDR_MAX_PATH + 2];
    for (LONG i = old; i < gView.count && found < 0; ++i)
      if (GetEntryPath(path, gView.list->apEntries[i]) && !wcscmp(path, gFile.kept)) found = i;
    for (LONG i = gView.count - 1; i >= 1 && found < 0; --i)
      if (GetEntryPath(path, gView.list->apEntries[i]) && !wcscmp(path, gFile.kept)) found = i;
  }
  const LONG target = found >= 0 ? found : old;
  if (gnFirstShown >= gView.count || gnFirstShown > target || reread) SetFirstShown(0);
  gFile.row = gFile.col = 0;
  gFile.cursor = gnFirstShown;
  int drawn = 0;
  DrawFileList(0, 0, -1);
  gFile.cursor = MoveFileCursorTo(&gFile.row, &gFile.col, target, gnFirstShown, &drawn);
  if (!drawn) DrawFileList(gFile.row, gFile.col, -1);
  DrawCursorFileInfo(gFile.cursor);
  SetPaneCursor(gUi.pane, gFile.cursor, gnFirstShown);
  return true;
}

BYTE FileWindowColour() {
  if (!isWiderView()) return gafDirEntries[gUi.pane] ? gAttrDmNormal : gAttrNormal;
  return gafDirEntries[gUi.pane] ? gAttrDmGlobal : gAttrGlobal;
}

BYTE UseFileWindowColour() {
  const BYTE attr = FileWindowColour();
  SetWindowColor(attr);
  MarkPane(gUi.pane, PaneMark::WindowAttr, attr);
  return attr;
}

void StoreCursorInDirectory() {
  if (!psiFileWindow) return;
  const PANEINFO& p = gaPane[gUi.pane];
  const WORD column = WORD(p.nColumnPitch > 0 ? gFile.col / p.nColumnPitch : 0);
  if (gafDirEntries[gUi.pane]) {
    psiFileWindow->anSubCursor[gUi.pane] = gFile.cursor;
    psiFileWindow->anSubFirstShown[gUi.pane] = gnFirstShown;
    psiFileWindow->awSubColumn[gUi.pane] = column;
  } else if (const ENTRYHEAD* e = cursorEntry()) {
    psiFileWindow->anFileCursor[gUi.pane] = LONG(e->dwOrdinal);
    psiFileWindow->anFileFirstShown[gUi.pane] = gnFirstShown;
    psiFileWindow->awFileColumn[gUi.pane] = column;
  }
}

KEYCODE FileTranslateKey(KEYCODE key) {
  if (key == KEY_SHIFT_ENTER) key = KEY_ENTER;
  if (key == KEY_F5 && gConfig.fF5Refreshes) key = KEY_F3;
  if (key == KEY_ALT_UP || key == KEY_ALT_DOWN) {
    if (gKeyOptions.fCtrlUpDownTags) return key == KEY_ALT_UP ? KEY_UNTAG_UP : KEY_UNTAG_DOWN;
    if (!gaPane[gUi.pane].fTreeVisible) return 0;
  }
  if (gKeyOptions.fLegacyKeys) {
    if (key == u'+' || key == u'=') key = u'>';
    else if (key == u'-') key = u'<';
    else if (key == u',' || key == u'.' || key == u'<' || key == u'>') return 0;
    if (gafDirEntries[gUi.pane] && key == KEY_INSERT) key = u'+';
    if (gafDirEntries[gUi.pane] && key == KEY_DELETE) key = u'-';
  }
  if (gView.count == 0 && !passesEmptyList(key)) return 0;
  if (key < KEY_SPECIAL && routedToSearch(key)) return typeIntoSearch(key);
  const bool autoview = gaUiPane[gUi.pane].autoview != 0;
  if (autoview && AutoviewDropsKey(key)) return 0;
  if (gConfig.fSpellSearch && key == u':' && gaPane[gUi.pane].bFileSearchNameLen + gaPane[gUi.pane].bFileSearchExtLen)
    return typeIntoSearch(key);
  if (!autoview) {
    if (key == u'"') return QuickSearchRecall() ? WindowAction::SearchAgain : 0;
    endTypedSearch(key);
    if (InArchiveWindow()) {
      key = archiveWindowKey(key);
      if (!key) return 0;
    }
    if (gafDirEntries[gUi.pane] && refusedInDirEntries(key)) return 0;
  }
  if (key == KEY_ENTER && gKeyOptions.fEnterViews && !(gaPane[gUi.pane].fTreeVisible && gfDirEnterMode))
    return gView.count ? u'v' : 0;
  gFile.typed = key;
  if ((key == KEY_SPACE || key == keyCtrl(VK_SPACE)) && gConfig.fSpaceInvertsTag) {
    const ENTRYHEAD* e = cursorEntry();
    return e && IsTagged(e, gUi.pane) ? u'u' : u't';
  }
  return key;
}

namespace {

// What the companion program is told around a command: the letter before it runs (0: none) and
// the state after it ('@', the window with the cursor entry, unless the command says otherwise;
// 'r' only when the cursor entry was renamed, else '@').
struct CompanionLetters {
  KEYCODE key;
  char before;
  char after;
};
constexpr CompanionLetters kCompanionLetters[] = {
    {u'd', 'h', '@'},
    {KEY_DELETE, 'h', '@'},
    {u'm', 'h', '@'},
    {u'r', 'h', 'r'},
    {keyCtrlChar(u'D'), 'h', '@'},
    {KEY_CTRL_DELETE, 'h', '@'},
    {keyCtrlChar(u'M'), 'h', '@'},
    {keyCtrlChar(u'R'), 'h', '@'},
    {u'e', 'w', '@'},
    {keyCtrlChar(u'E'), 'w', '@'},
    {keyAltChar(u'E'), 'w', '@'},
    {KEY_F7, 'w', '@'},
    {u'v', 'v', '@'},
    {keyAltChar(u'V'), 'v', '@'},
    {keyCtrlChar(u'V'), 0, 'w'},
    {u'x', 'x', '@'},
    {keyAltChar(u'X'), 'x', '@'},
    {KEY_F9, 'm', '@'},
    {u',', '<', '@'},
    {u'<', '<', '@'},
    {u'.', '>', '@'},
    {u'>', '>', '@'},
    {u'?', '?', '@'},
    {u'/', '?', '@'},
    {KEY_F8, 0, 'w'},
    {SPLIT, 0, 'w'},
    {UNSPLIT, 0, 'w'},
};

// Tells the companion program the state letter with the cursor entry, while it listens.
void tellCompanion(char letter) {
  if (letter && gQaapMode.fActive && gCommandHooks.qaapExchange) gCommandHooks.qaapExchange(1, '-', letter, '-', gFile.cursor, u"");
}

}  // namespace

KEYCODE FileLoopStep(KEYCODE key, bool typed) {
  if (typed) {
    gFile.typed = key;
    key = FileTranslateKey(key);
    if (!key) return 0;
  }
  gFile.next = 0;
  if (key != WindowAction::Refresh && key != WindowAction::Reread && key != KEY_REDRAW) KeepCursorPath();
  const auto letters = std::ranges::find(kCompanionLetters, key, &CompanionLetters::key);
  const bool listed = letters != std::end(kCompanionLetters);
  tellCompanion(listed ? letters->before : 0);
  const bool renaming = listed && letters->after == 'r';
  const std::u16string before = renaming ? gFile.kept : u"";
  if (!FileDispatch(key)) return 0;
  if (gFile.next != KEY_ENTER) {
    SetPaneCursor(gUi.pane, gFile.cursor, gnFirstShown);
  }
  // After every command, cursor moves among them: the companion follows the cursor entry (an
  // unchanged '@' is not written again).
  char after = listed ? letters->after : '@';
  if (renaming) {
    WCHAR now[std::size(gFile.kept)] = {};
    const ENTRYHEAD* e = cursorEntry();
    if (!e || !GetEntryPath(now, e) || before == now) after = '@';
  }
  tellCompanion(after);
  return gFile.next;
}

namespace {

// The list of remembered files for the pane's mode: the cursor entry of a wider window, per
// directory (directory entries and files are remembered apart).
const WCHAR* rememberedFiles(int op, const WCHAR* key, const WCHAR* value) {
  return gafDirEntries[gUi.pane] ? RememberedFilesA(op, key, value) : RememberedFilesB(op, key, value);
}

// Whether an entry of the list has the full path `path`.
bool listHolds(const WCHAR* path) {
  WCHAR entry[QDR_MAX_PATH + 2];
  for (LONG i = 0; i < gView.count; ++i)
    if (GetEntryPath(entry, gView.list->apEntries[i]) && !wcscmp(entry, path)) return true;
  return false;
}

// The entry at the remembered cursor of the directory the directory history stands on, as a full
// path: the file with the remembered ordinal, or in directory-entries mode the subdirectory at the
// remembered index among the matching ones. Empty: none.
std::u16string historyCursorPath() {
  const auto* bookmark = reinterpret_cast<const WCHAR*>(DirHistory(8, 0, nullptr));
  SUBDIRINFO* dir = bookmark && bookmark[0] ? FindNodeAnyVolume(bookmark) : nullptr;
  if (!dir) return {};
  const ENTRYHEAD* entry = nullptr;
  if (gafDirEntries[gUi.pane]) {
    LONG index = dir->anSubCursor[gUi.pane];
    for (const SUBDIRINFO* c = dir->psiChild; c && c->wLevel == dir->wLevel + 1 && !entry; c = c->psiNext)
      if ((c->abPaneFlags[gUi.pane] & PF_MATCH) && index-- == 0) entry = c;
  } else {
    const DWORD ordinal = DWORD(dir->anFileCursor[gUi.pane]);
    for (const FILEINFO* f = dir->pFiles; f && f->szShortName[0] && !entry; ++f)
      if (!IsEntryDeleted(f) && f->dwOrdinal == ordinal) entry = f;
  }
  WCHAR path[QDR_MAX_PATH + 2];
  return entry && GetEntryPath(path, entry) ? std::u16string(path) : std::u16string();
}

// The path the cursor should land on when the window opens: a name a followed shortcut left
// (taken once), else in a wider window kept by position the file remembered for its directory
// when the list holds it, unless the window starts on the volume's saved cursor. Empty: none.
std::u16string pathToLandOn(bool restoreViewCursor) {
  if (std::u16string path = TakePendingCursorName(); !path.empty()) {
    if (path.find(u'\\') == std::u16string::npos && gView.psi) {
      std::u16string dir = gView.psi->pszFullName;
      path = dir + (dir.empty() || dir.back() != u'\\' ? u"\\" : u"") + path;
    }
    return path;
  }
  if (!isWiderView() || !gConfig.fKeepFilePosition || restoreViewCursor || !psiFileWindow || !gView.count) return {};
  const WCHAR* remembered = rememberedFiles(1, psiFileWindow->pszFullName, nullptr);
  if (remembered && listHolds(remembered)) return remembered;
  return historyCursorPath();
}

// Remembers the cursor entry of a wider window for the window's directory.
void rememberCursorEntry() {
  const ENTRYHEAD* e = cursorEntry();
  WCHAR path[QDR_MAX_PATH + 2];
  if (e && psiFileWindow && GetEntryPath(path, e)) (void)rememberedFiles(0, psiFileWindow->pszFullName, path);
}

// The first entry shown when a small window under the tree, opened by Enter, starts on a
// remembered cursor in a list longer than its page: the page that shows that cursor about where
// it stood (near the middle of its column). 0: the list starts at its top.
LONG smallWindowFirstShown(LONG cursor) {
  const PANEINFO& p = gaPane[gUi.pane];
  if (!p.fTreeVisible || !gView.pdi || gView.pdi->anViewKey[gUi.pane] != KEY_ENTER || gView.count <= p.nPerPage ||
      !psiFileWindow)
    return 0;
  const LONG rows = gwFileRows;
  const LONG column = gafDirEntries[gUi.pane] ? psiFileWindow->awSubColumn[gUi.pane] : psiFileWindow->awFileColumn[gUi.pane];
  LONG f = 0;
  if (p.nColumns <= 1) {
    if (cursor > p.nPerPage / 2) f = cursor - p.nPerPage / 2;
  } else if (column >= 1) {
    f = std::max<LONG>(cursor - column * rows, 0);
    if (f > rows / 2) f -= rows / 2;
    if ((rows & 1) && f) --f;
  } else if (cursor > rows / 2) {
    f = cursor - rows / 2 + 1;
  }
  if (f && f > gView.count - p.nPerPage) f = gView.count - p.nPerPage;
  return f;
}

// Entering: window figures, colour, drawing, the starting cursor. Returns the first key: the
// redraw key when the cursor is to land on a kept path, else 0.
KEYCODE enterWindow(int firstEntry) {
  const PANEINFO& p = gaPane[gUi.pane];
  MarkPane(gUi.pane, PaneMark::FileWindow, 1);
  uiSetFileWindowOpen(gUi.pane, !p.fTreeVisible);
  // Whether the window is the small one under the tree: the rows of its scroll thumb and of its
  // mouse clicks, and its key bar's Enter ("More"), which is drawn again when that changes.
  const BYTE layout = p.fTreeVisible ? 1 : 0;
  if (gabPaneLayout[gUi.pane] != layout) {
    uiSetPaneLayout(gUi.pane, layout);
    kbdRequestKeyBarRedraw();
  }
  LayoutFileWindow(-1);
  SetFileRows(p.fTreeVisible ? SmallFileRows() : WORD(gnRows - 6));
  PANEINFO perPage = p;
  perPage.nPerPage = LONG(gwFileRows) * p.nColumns;
  SetPaneLayout(gUi.pane, perPage);
  if (!InArchiveWindow()) psiFileWindow = gView.psi;
  const BYTE attr = UseFileWindowColour();
  gFile = FILELOOP{};
  if (!InArchiveWindow() && psiFileWindow && wcslen(psiFileWindow->pszFullName) < std::size(gFile.entryPath))
    wcscpy(gFile.entryPath, psiFileWindow->pszFullName);
  // The frame: outside split screen the whole screen (frame, panels, the scroll track), or with
  // the tree still shown above the small window the panels, the divider and the window area
  // only, so that the tree stays drawn; in split screen this pane's window area only.
  if (!gUi.split && p.fTreeVisible) {
    DrawStatsPanels(1);
    DrawTreeDivider(1);
    DrawLiveTreeThumb();
    conClearBox(WORD(p.yTop), WORD(p.xText), gyWinLast, WORD(p.xText + gwTreeWidth - 1), attr);
  } else if (!gUi.split) {
    DrawScreenFrame(0);
    if (gView.psi && !isWiderView()) DrawPathLine(gView.psi->pszFullName);
  } else {
    // The pane's panel by the split-statistics mode: the one panel (Current) stands at the
    // screen's right edge, with a panel per pane (Both) the left pane's beside its window. On the
    // right with one panel the window is a column wider.
    if (gwSplitStats != 0)
      DrawStatsPanel(gwSplitStats == 2 && gwPaneSide == 0 ? WORD(gxSplit - 22) : WORD(gxLast - 21), 0);
    const WORD width = WORD(gwTreeWidth + (gwPaneSide == 1 && gwSplitStats == 1 ? 1 : 0));
    conClearBox(WORD(p.yTop), WORD(p.xText), gyWinLast, WORD(p.xText + width - 1), attr);
    DrawWindowTitle(gwPaneSide);
    DrawTreeDivider(1);
    if (p.fTreeVisible) DrawLiveTreeThumb();
  }
  // The starting cursor: the directory's remembered position, else the pane's.
  LONG start = 0;
  LONG firstShown = -1;  // the first shown entry that comes with the start, -1: chosen by it
  const bool restoreViewCursor = gfRestoreViewCursor;
  gfRestoreViewCursor = FALSE;
  if (!isWiderView()) {
    UpdateDirStatistics();
    if (gView.psi && firstEntry) {
      start = gafDirEntries[gUi.pane] ? gView.psi->anSubCursor[gUi.pane]
                                    : FindEntryIndex(gView.psi->anFileCursor[gUi.pane], nullptr, 1);
      if (start < 0) start = 0;
    }
  } else {
    UpdateDiskStatistics();
    if (gConfig.fKeepFilePosition && gView.pdi && restoreViewCursor) {
      start = gView.pdi->anViewCursor[gUi.pane];
      firstShown = gView.pdi->anViewFirstShown[gUi.pane];
    }
  }
  if (!start && p.nCursor) start = p.nCursor;
  if (start >= gView.count) start = gView.count ? gView.count - 1 : 0;
  DrawFileWindowHeader(gUi.fileDisplay, !p.fTreeVisible, 0);
  // The window's own scroll track down its left frame; the cursor's thumb follows.
  conDrawScrollTrack(WORD(p.yTop), WORD(p.xLeft), WORD(p.yTop + gwFileRows), gAttrFrames);
  if (firstShown < 0 || firstShown > start || firstShown >= gView.count) firstShown = start > 0 ? smallWindowFirstShown(start) : 0;
  SetFirstShown(firstShown);
  gFile.cursor = gnFirstShown;
  int drawn = 0;
  DrawFileList(0, 0, -1);
  if (start > gnFirstShown) gFile.cursor = MoveFileCursorTo(&gFile.row, &gFile.col, start, gnFirstShown, &drawn);
  if (!drawn) DrawFileList(gFile.row, gFile.col, -1);
  if (gView.count) DrawCursorFileInfo(gFile.cursor);
  SetPaneCursor(gUi.pane, gFile.cursor, gnFirstShown);
  DrawWindowFrameLine(0, p.szFileSearchText[0] ? p.szFileSearchText : nullptr, 0, 0);
  QuickSearchBegin(gFile.cursor);
  if (gQaapMode.fActive && gCommandHooks.qaapExchange) {
    static constexpr char kLetters[] = {0x40, 0x40, 0x40, 'b', 's', 'g'};
    gCommandHooks.qaapExchange(1, '-', gView.count ? kLetters[gaUiPane[gUi.pane].viewMode % 6] : 'w', '-', gFile.cursor, u"");
  }
  const std::u16string land = pathToLandOn(restoreViewCursor);
  if (land.empty() || land.size() >= std::size(gFile.kept)) return 0;
  wcscpy(gFile.kept, land.c_str());
  return WindowAction::Refresh;
}

// The directory arrays behind the view are sorted again only when the window is left: after
// entries moved, were deleted or renamed (flag 2) the view's arrays, after the pane's order
// changed here (flag 1) every read array when that order is not the one the arrays keep.
void resortOnLeaving(KEYCODE result) {
  if (result == 1 || !gFile.resort) return;
  MarkPane(gUi.pane, PaneMark::SortedOther, 0);
  if (gFile.resort & 2) {
    const WORD view = gaUiPane[gUi.pane].viewMode;
    if (view <= VIEW_ARCHIVE) {
      if (psiFileWindow && psiFileWindow->pFiles) {
        psiFileWindow->bChangeBits |= NC_RESORT;
        ResortChangedDirs(0);
      }
    } else if (view == VIEW_GLOBAL) {
      ResortChangedDirs(0);
    } else {
      ResortBranchFiles(view == VIEW_SHOWALL && gView.pdi ? gView.pdi->psiRoot : gView.psi, 0);
    }
  } else if (!(*gaSort[gUi.pane].pActive == gaSort[2].file)) {
    ResortChangedDirs(1);
  }
}

// Leaving: remembered cursors, re-sort, the pane's state.
void leaveWindow(KEYCODE result) {
  if (!isWiderView() && psiFileWindow && gView.count) {
    if (!gConfig.fKeepFilePosition && result != 1 && result != WindowAction::DirWindow)
      psiFileWindow->anFileCursor[gUi.pane] = psiFileWindow->anFileFirstShown[gUi.pane] = 0;
    else
      StoreCursorInDirectory();
  }
  if (result == 0 && gView.pdi) SetVolumeViewCursor(gUi.pane, 0, 0);
  if (isWiderView() && gView.count && result != WindowAction::SwitchPane && (psiFileWindow == gView.psi || result == 0x5C))
    rememberCursorEntry();
  MarkPane(gUi.pane, PaneMark::FileWindow, 0);
  resortOnLeaving(result);
  if (result != 0x5C && !InArchiveWindow() && psiFileWindow) SetCurrentDir(psiFileWindow);
  SetWindowColor(gAttrNormal);
  if (result != WindowAction::SwitchPane) {
    MarkPane(gUi.pane, PaneMark::Suspended, 0);
    SetPaneCursorEntry(gUi.pane, nullptr);
    gfInfoBrowse = 0;
  }
  SetDuplicatesList(gUi.pane, 0);
  if (!gUi.split) {
    PANEINFO right = gaPane[1];
    std::memcpy(right.szFileSearchName, gaPane[0].szFileSearchName, sizeof gaPane[0].szFileSearchName);
    SetPaneSearch(1, false, right);
  }
  // A directory or branch window that was not left towards the directory history makes its
  // directory the newest bookmark when the history holds it.
  const WORD view = gaUiPane[gUi.pane].viewMode;
  if ((view == VIEW_DIRECTORY || view == VIEW_BRANCH) && gFile.entryPath[0] && !gFile.toHistory)
    DirHistory(12, view == VIEW_BRANCH, gFile.entryPath);
}

}  // namespace

KEYCODE FileWindowLoop(int firstEntry) {
  KEYCODE key = enterWindow(firstEntry);
  for (;;) {
    bool typed = false;
    if (key == 0) {
      const PANEINFO& p = gaPane[gUi.pane];
      if (gfInfoBrowse && gView.count && !gnPendingKeys) {
        key = keyAltChar(u'I');
      } else if (gView.count && gfDirWritten && gConfig.bAutoRefresh != 1 && !InArchiveWindow()) {
        key = WindowAction::Reread;
      } else if (!gaUiPane[gUi.pane].autoview && p.nAutoviewPending == KEY_F7 && gView.count) {
        // Autoview asked for by the tree, or closed while the list was empty: it opens again.
        MarkPane(gUi.pane, PaneMark::AutoviewPending, 0);
        key = KEY_F7;
      } else if (gaUiPane[gUi.pane].autoview && gView.count) {
        key = AutoviewStep();
        typed = true;
      } else {
        ResetBusy();
        key = ReadWindowKey();
        typed = true;
      }
    }
    key = FileLoopStep(key, typed);
    if (key == KEY_ENTER) break;
  }
  const KEYCODE result = gFile.result;
  // The window is left in its plain layout (a window called again opens as it was); a window
  // left at once after a load has no list of its own any more.
  if (result != 1 && !gFile.atOnce) EndAutoview();
  if (gFile.atOnce || result == 1 || result == WindowAction::LogDisk || result == u'q' || result == 0x451 ||
      result == 0x851 || result == WindowAction::Quit)
    return result;
  leaveWindow(result);
  return result;
}
