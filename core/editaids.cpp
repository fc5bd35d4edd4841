// The line editor's aids that the model answers (core/editaids.h).
#include "core/editaids.h"

#include "core/filelist.h"
#include "core/filespec.h"
#include "core/model.h"
#include "core/neighbours.h"
#include "core/ring.h"
#include "core/tree.h"
#include "core/treelines.h"
#include "fs/packdate.h"
#include "platform/wstr.h"
#include "ui/hooks.h"
#include "ui/screen.h"

// Answers the line editor's questions from the model's globals, turning null pointers into empty
// strings or false. EditAidEntry finds the current pane's entry through its cursor index in
// gView.list, but the other pane's through the stored pCursorEntry, since gView describes one view
// at a time. Results are copied into strings, so the editor holds no pointers into the model.
bool EditAidEntry(int which, EDITENTRY* out) {
  const ENTRYHEAD* e = nullptr;
  if (which == 0) {
    LONG i = gaPane[gUi.pane].nCursor;
    if (gView.list && i >= 0 && i < gView.count) e = gView.list->apEntries[i];
  } else if (gUi.split) {
    e = gaPane[1 - gUi.pane].pCursorEntry;
  }
  if (!e) return false;
  WCHAR name[PATH_BUFFER_CHARS];
  int n = GetEntryDisplayName(name, e);
  // A negative length counts as an empty name.
  out->name.assign(name, size_t(n > 0 ? n : 0));
  out->size = e->qwSize;
  out->date = utf8ToWide(qioFormatDate(e->stWritten.dwDate));
  return true;
}

std::u16string EditAidPaneText(int pane, EditPaneText what) {
  switch (what) {
    case EDIT_PANE_PATH: return gaPane[pane].szPath;
    case EDIT_PANE_SPELL_TEXT: return gaPane[pane].szFileSearchText;
    case EDIT_PANE_FILESPEC: return gaszSpecText[pane];
  }
  return {};
}

std::u16string EditAidViewedPath() { return ViewedPath(); }

std::u16string EditAidArchiveStart() {
  // The disk is tested too, as szRemoteName is read through it.
  return InArchiveWindow() && gView.pdi ? std::u16string(gView.pdi->szRemoteName) : std::u16string();
}

std::u16string EditAidBrowseTree(const WCHAR* start) {
  SUBDIRINFO* node = BrowseTreeForDirHook(9, start);
  // Requested after the dialog has closed, whether or not a directory was chosen.
  if (gScreenState == SCREEN_APP_MENU) RequestTreeRepaint();
  return node && node->pszFullName ? node->pszFullName : u"";
}

std::u16string EditAidPickRingPath() {
  const WCHAR* path = reinterpret_cast<const WCHAR*>(DirHistoryHook(7, 0, nullptr));
  return path ? path : u"";
}

std::u16string EditAidCompleteDirectory(const WCHAR* query, int length, bool backwards) {
  SUBDIRINFO* node = FindNodeByPrefix(query, length, backwards);
  return node && node->pszFullName ? node->pszFullName : u"";
}
