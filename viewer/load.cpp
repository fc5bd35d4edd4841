#include "viewer/load.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "archive/arctype.h"
#include "core/filelist.h"
#include "core/model.h"
#include "core/neighbours.h"
#include "fs/qio.h"
#include "fs/remote.h"
#include "platform/fileapi.h"
#include "platform/fileview.h"
#include "platform/time.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "settings/colors.h"
#include "ui/busy.h"
#include "ui/errors.h"
#include "ui/history.h"
#include "ui/keybars.h"
#include "ui/keys.h"
#include "ui/hooks.h"
#include "ui/questions.h"
#include "ui/screen.h"
#include "viewer/autoview.h"
#include "viewer/docchild.h"
#include "viewer/doctext.h"
#include "viewer/layout.h"
#include "viewer/loop.h"
#include "viewer/ooxml.h"
#include "viewer/paint.h"
#include "viewer/session.h"
#include "viewer/state.h"
#include "viewer/styled.h"
#include "viewer/syntax.h"
#include "viewer/theme.h"
#include "views/frame.h"

void vwOpenPath(WCHAR* out, size_t room, const WCHAR* path) {
  if (path[0] == u'\\' && path[1] == u'\\') qswprintf(out, room, u"%s", path);
  else qswprintf(out, room, u"\\\\?\\%s", path);
}

WORD vwDriveOf(const WCHAR* path) {
  const WCHAR* p = path;
  if (p[0] == u'\\' && p[1] == u'\\' && (p[2] == u'?' || p[2] == u'.') && p[3] == u'\\') p += 4;
  return p[0] && p[1] == u':' ? WORD(p[0]) : 0;
}

VIEWFILESTAMP vwFileStamp(HANDLE h, const WCHAR* path) {
  WCHAR remote[RDRV_PATH_CHARS];
  if (REMOTEDRIVE* d = gnRemoteDrives > 0 && path ? rdrvMapPath(path, remote) : nullptr) {
    // The drive's word now, not what its listing cache remembers (after an upload, the time of
    // the upload's end): the folder is listed afresh.
    RemoteLock lock(gcsRemote);
    WCHAR folder[RDRV_PATH_CHARS];
    const WCHAR* name = nullptr;
    rdrvSplitPath(remote, folder, &name);
    rdrvDropListing(d, folder);
    RDRVENTRY e{};
    if (rdrvStat(d, remote, &e) != 1) return {};
    return {true, 0, 0, e.qwSize, (ULONGLONG{e.ftModified.dwHighDateTime} << 32) | e.ftModified.dwLowDateTime};
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!qioGetFileInformationByHandle(h, &info)) return {};
  return {true, info.dwVolumeSerialNumber, (ULONGLONG{info.nFileIndexHigh} << 32) | info.nFileIndexLow,
          (ULONGLONG{info.nFileSizeHigh} << 32) | info.nFileSizeLow,
          (ULONGLONG{info.ftLastWriteTime.dwHighDateTime} << 32) | info.ftLastWriteTime.dwLowDateTime};
}

void vwSaveScreen() {
  gViewRun.savedScreen = conSaveRect(0, 0, WORD(gnRows - 1), WORD(gnCols - 1));
  gViewRun.savedRows = gnRows;
  gViewRun.savedCols = gnCols;
}

bool vwRestoreScreen() {
  CHAR_INFO* saved = std::exchange(gViewRun.savedScreen, nullptr);
  if (!saved) return false;
  if (gViewRun.savedRows != gnRows || gViewRun.savedCols != gnCols) {
    delete[] saved;
    kbdPushKey(KEY_REDRAW);
    return false;
  }
  conRestoreRect(0, 0, WORD(gnRows - 1), WORD(gnCols - 1), saved);
  return true;
}

namespace {

// The file handle of one load, closed on every way out.
struct OpenFile {
  HANDLE h = INVALID_HANDLE_VALUE;
  ~OpenFile() {
    if (h != INVALID_HANDLE_VALUE) (void)qioCloseHandle(h);
  }
};


void publish(const BYTE* start, ULONGLONG bytes) {
  gViewFile.start = start;
  gViewFile.end = start + bytes;
  gViewFile.size = gViewFile.limit = bytes + 1;
}

// Reads `bytes` from the start of the file into a fresh heap block (one spare zero byte).
DWORD readIntoHeap(HANDLE h, ULONGLONG bytes) {
  LARGE_INTEGER zero{};
  if (!SetFilePointerEx(h, zero, nullptr, FILE_BEGIN)) return GetLastError();
  BYTE* block = static_cast<BYTE*>(calloc(size_t(bytes) + 1, 1));
  if (!block) return 0;  // nothing loaded: the loop ends the view
  ULONGLONG done = 0;
  while (done < bytes) {
    DWORD got = 0;
    DWORD want = DWORD(bytes - done > 0x40000000 ? 0x40000000 : bytes - done);
    if (!ReadFile(h, block + done, want, &got, nullptr)) {
      DWORD error = GetLastError();
      free(block);
      return error;
    }
    if (got == 0) break;  // the file shrank: show what was there
    done += got;
  }
  gViewFile.heap = block;
  publish(block, done);
  return 0;
}

int gfViewTruncMsg = 0;  // the message row of autoview tells that the last load was shortened

// Tells that only the first part of a file that could not be mapped whole is shown: in autoview
// on the message row (`told`), else in a box, whose Esc gives ERROR_CANCELLED.
int truncationMessage(ULONGLONG shown, bool* told) {
  WCHAR text[128];
  qswprintf(text, 128, u"File too large to view.  Only the first %dMB shown", int(shown / 1000000));
  if (vwAutoviewOn()) {
    conPutTextW(gyMsg, 10, text, gAttrFrames);
    uiBeep();
    *told = true;
    return 0;
  }
  uiClearHotSpots(0);
  return ShowErrorTextW(0, text) == KEY_ESC ? ERROR_CANCELLED : 0;
}

}  // namespace

void vwFitTitle(WCHAR* out, const WCHAR* folder, const WCHAR* name) {
  int w = int(gnCols) - 1;
  int nameLength = int(wcslen(name));
  int folderLength = int(wcslen(folder));
  if (nameLength < w) {
    bool slash = folderLength > 0 && folder[folderLength - 1] == u'\\';
    if (folderLength + nameLength < w)
      qswprintf(out, PATH_BUFFER_CHARS, slash ? u"%s%s" : u"%s\\%s", folder, name);
    else if (nameLength + 4 < w)
      qswprintf(out, PATH_BUFFER_CHARS, u"%.*s...\\%s", w - nameLength - 4, folder, name);
    else
      qswprintf(out, PATH_BUFFER_CHARS, u"%s", name);
  } else {
    qswprintf(out, PATH_BUFFER_CHARS, u"%.*s\u25BA", w - 2, name);
  }
}

int vwPrepareFile(int fromFileList, int fileIndex, const WCHAR* path) {
  if (path && wcslen(path) > 1024) return 161;
  gViewFile.helpFile = 0;
  WCHAR title[PATH_BUFFER_CHARS] = u"";
  gViewFile.entry = nullptr;
  ENTRYHEAD* entry = (fileIndex >= 0 && gView.list && fileIndex < gView.count) ? gView.list->apEntries[fileIndex] : nullptr;
  // An entry is titled by its folder and name; inside an archive window, whose folders are the
  // archive's, by its name alone.
  auto entryTitle = [&] {
    WCHAR folder[PATH_BUFFER_CHARS], name[PATH_BUFFER_CHARS];
    GetEntryDisplayName(name, entry);
    if (InArchiveWindow()) {
      qswprintf(title, PATH_BUFFER_CHARS, u"%s", name);
    } else {
      GetEntryPath(folder, entry);
      WCHAR* slash = folder;
      for (WCHAR* p = folder; *p; ++p)
        if (*p == u'\\') slash = p;
      *slash = 0;
      vwFitTitle(title, folder, name);
    }
    gViewFile.entry = static_cast<const FILEINFO*>(entry);
  };
  if (fromFileList) {
    if (!entry || !GetEntryPath(gViewerSession.szPath, entry)) {
      (void)ReportError(WORD(gView.pdi ? gView.pdi->cDrive : u'C'), ERROR_BAD_PATHNAME, u"");
      return ERROR_CANCELLED;
    }
    entryTitle();
  } else {
    if (!path) path = u"";
    size_t n = wcslen(path);
    // The archiver's extract file, or a copy an archive window extracted, is titled by the
    // entry it was made from.
    if (fileIndex >= 0 && entry && (InArchiveWindow() || (n >= 8 && !wcscmp(path + n - 8, u"\\QDR.$$$")))) {
      entryTitle();
      if (!InArchiveWindow()) gViewFile.arcExtract = 1;
    } else {
      FitPathMiddle(title, path, gnCols - 1);
    }
    qswprintf(gViewerSession.szPath, PATH_BUFFER_CHARS, u"%s", path);
  }
  size_t n = wcslen(gViewerSession.szPath);
  if (n >= 8 && !_wcsicmp(gViewerSession.szPath + n - 8, u"\\QDR.HLP")) gViewFile.helpFile = 1;
  conClearBox(0, 1, 0, WORD(gnCols - 1), gAttrFrames);
  DrawSplitMarker(gfPanesSwapped);
  conPutTextW(0, 1, title, gAttrFrames);
  // The autoview of a branch view colours the current directory's part of the title, as the
  // window's path line does.
  if (vwAutoviewOn() && gaUiPane[gUi.pane].viewMode == VIEW_BRANCH && gCurrPathColor.bAttr && !InArchiveWindow() &&
      gView.psi && gView.psi->pszFullName) {
    const WCHAR* current = gView.psi->pszFullName;
    size_t length = wcslen(current);
    if (wcsstr(title, u"...") && wcsncmp(title, current, length) != 0) {
      const WCHAR* slash = wcsrchr(title, u'\\');
      length = slash ? size_t(slash - title) : 0;
    }
    if (length) conSetAttrRun(0, 1, gCurrPathColor.bAttr, WORD(std::min<size_t>(length, size_t(gnCols - 1))));
  }
  return 0;
}

namespace {

// The load itself, in busy mode; `truncated` tells whether autoview's message row now says that
// only a part is shown.
int loadView(bool* truncated) {
  SetBusy(1);
  struct EndBusy {
    ~EndBusy() { SetBusy(0); }
  } endBusy;
  // A light theme's palette belongs to the file it was set for.
  vwAdjustPaletteForTheme(0);
  gViewFile.start = nullptr;
  gViewFile.end = nullptr;
  gViewFile.docText = gViewFile.docFile = gViewSyntax.view = gViewSyntax.deferred = gViewFile.slow = 0;
  gViewFile.mapped = 0;
  gViewSyntax.candidate = 0;
  gViewSyntax.theme = 0;
  const DWORD started = GetTickCount() / 1000;
  gViewFile.stamp = {};  // a file that cannot be opened has no stamp: it is not the one the view opened
  WCHAR opened[1040];
  vwOpenPath(opened, 1040, gViewerSession.szPath);
  OpenFile file;
  file.h = qioCreateFileW(opened, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL);
  if (file.h == INVALID_HANDLE_VALUE) return int(GetLastError());
  gViewFile.stamp = vwFileStamp(file.h, gViewerSession.szPath);
  BYTE probe;
  DWORD got = 0;
  if (!ReadFile(file.h, &probe, 1, &got, nullptr)) return int(GetLastError());
  LARGE_INTEGER size{};
  if (!qioGetFileSizeEx(file.h, &size)) return int(GetLastError());
  ULONGLONG bytes = ULONGLONG(size.QuadPart);
  // Document text comes first: a document that gives none is shown as its bytes.
  const int msiKind = IsMsiFile(file.h, gViewerSession.szPath);
  if (msiKind || IsOoxmlFile(gViewerSession.szPath) || IsViewerDocumentFile(gViewerSession.szPath)) {
    if (gViewFile.docRaw || gViewFile.rawBytes) {
      gViewFile.docFile = 1;
    } else {
      ULONGLONG count = 0;
      BYTE* text = msiKind                   ? GetMsiText(msiKind, &count)
                   : IsOoxmlFile(gViewerSession.szPath) ? GetOoxmlViewerText(file.h, &count)
                                              : GetDocumentText(&count);
      if (text) {
        gViewFile.docFile = gViewFile.docText = 1;
        gViewFile.heap = text;
        publish(text, count);
        if (count > 0x1FFFF) gViewFile.slow = 1;
        return 0;
      }
    }
  }
  if (vwLoadSyntaxView(file.h, bytes)) return 0;
  // A file that took long to come this far (a slow drive, a document reader that gave nothing)
  // is slow to work on too: its long commands show the busy state, where Esc stops them.
  if (GetTickCount() / 1000 - started > 2) gViewFile.slow = 1;
  if (bytes < kViewHeapLimit) return int(readIntoHeap(file.h, bytes));
  ULONGLONG want = bytes;
  const BYTE* view = nullptr;
  DWORD error = ERROR_NOT_ENOUGH_MEMORY;
  while (want >= kViewMapFloor) {
    error = MapFileView(file.h, want, &view);
    if (error != ERROR_NOT_ENOUGH_MEMORY) break;
    want /= 2;
  }
  if (error && error != ERROR_NOT_ENOUGH_MEMORY) return int(error);
  if (!view) {
    // Not even the floor maps: the first part is read instead.
    want = bytes < kViewReadFallback ? bytes : kViewReadFallback;
    if (DWORD e = readIntoHeap(file.h, want)) return int(e);
    if (!gViewFile.start) return 0;
  } else {
    gViewFile.mapped = 1;
    publish(view, want);
  }
  if (want > 0x1FFFF) gViewFile.slow = 1;
  if (want < bytes) return truncationMessage(want, truncated);
  return 0;
}

}  // namespace

int vwLoadFile() {
  bool truncated = false;
  const int result = loadView(&truncated);
  // Autoview's message row keeps the message of a shortened view until a load shows a file whole.
  if (vwAutoviewOn()) {
    if (!truncated && gfViewTruncMsg) ShowKeyBar(0, 1);
    gfViewTruncMsg = truncated;
  }
  return result;
}

void vwFreeFile() {
  vwStopLineCounter();
  vwFreeSyntaxView();
  if (gViewFile.mapped) UnmapFileView(gViewFile.start);
  else free(gViewFile.heap);
  gViewFile.heap = nullptr;
  gViewFile.mapped = 0;
  gViewFile.start = gViewFile.end = gViewPage.top = nullptr;
  gViewFile.size = gViewFile.limit = 1;
  for (const BYTE*& row : gViewPage.lineStart) row = nullptr;
  gViewPage.curStart = gViewPage.curEnd = nullptr;
  // Marking ends with the data it marked.
  gViewPage.markA = gViewPage.markB = nullptr;
  gViewerSession.wMarkRow = 0;
}

void vwCloseFile(KEYCODE exitKey) {
  vwFreeFile();
  if (exitKey != 'N' && exitKey != 'P') {
    if (!gViewRun.savedScreen) {
      gViewDisplay.ruler = 0;
      vwDrawRuler(0);
      kbdPushKey(KEY_REDRAW);
    } else if (!vwRestoreScreen()) {
      gViewDisplay.ruler = 0;
      vwDrawRuler(0);
    }
    vwSetLineEnvironment(0);
  }
  // The entry belongs to the file list, which may change once the view has ended.
  gViewFile.entry = nullptr;
  gViewerSession.szPath[0] = 0;
}

int ViewFile(int allTagged, int noModeMemory, int fromFileList, int fileIndex, const WCHAR* path, DWORD startOffset,
             int returnKeys) {
  BYTE savedAttr = gViewDisplay.attrText;
  const BYTE savedBase = std::exchange(gViewDisplay.attrBase, gViewDisplay.attrText);
  int savedRaw = gViewFile.rawBytes, savedForce = gViewSyntax.force, savedToggled = gViewSyntax.toggled;
  gViewFile.rawBytes = gViewSyntax.force = gViewSyntax.toggled = 0;
  ++gViewRun.nesting;
  int result = vwViewerLoop({allTagged, noModeMemory, fromFileList, fileIndex, path, startOffset, returnKeys});
  --gViewRun.nesting;
  vwAdjustPaletteForTheme(0);
  gViewFile.rawBytes = savedRaw;
  gViewSyntax.force = savedForce;
  gViewSyntax.toggled = savedToggled;
  gViewDisplay.attrText = savedAttr;
  gViewDisplay.attrBase = savedBase;
  return result;
}

LONG ViewTaggedFiles(LONG startIndex) {
  WORD pane = gUi.pane;
  auto tagged = [pane](LONG i) {
    const ENTRYHEAD* e = gView.list->apEntries[i];
    return e && (e->abPaneFlags[pane] & PF_TAGBITS) && (e->abPaneFlags[pane] & PF_MATCH);
  };
  if (!gView.list) return 0;
  LONG count = 0, ordinal = -1, last = 0;
  for (LONG i = 0; i < gView.count; ++i)
    if (tagged(i)) {
      if (ordinal < 0 && i >= startIndex) ordinal = count;
      ++count;
      last = i;
    }
  gViewRun.taggedCount = int(count);
  if (!count) return 0;
  const ScreenStateScope shown;
  // The walk is shown full screen, also from a window in autoview.
  const int savedAutoview = uiSetAutoview(pane, 0);
  uiSetScreenState(SCREEN_VIEW_TAGGED);
  histSetToggle(&HISTTOGGLES::bViewReturnMode, 0);  // each file is detected afresh
  vwSaveScreen();
  uiSetTaggedOperation(1);  // error boxes offer the answers of a run over tagged items
  for (LONG i = 0; i < gView.count; ++i)
    if (tagged(i)) MarkViewEntry(i, pane, PF_NOTDONE, true);
  LONG index = startIndex, step = 1, skipMark = -1;
  int previous = 1;
  bool first = true;
  DWORD continueSearch = 0;
  if (ordinal < 0) ordinal = 0;
  for (;;) {
    int code = 1;
    if (index >= 0 && index < gView.count && tagged(index)) {
      MarkViewEntry(index, pane, PF_NOTDONE, false);
      ordinal += step;
      if (ordinal == 0) ordinal = count;
      snprintf(gViewRun.counter, sizeof gViewRun.counter, "%d/%d", int(ordinal), int(gViewRun.taggedCount));
      const WCHAR* marker = nullptr;
      if ((ordinal == gViewRun.taggedCount && (gViewRun.taggedCount == 1 || previous == 2)) || (ordinal == 1 && previous == 6))
        marker = u"L";
      SetPaneCursor(pane, index, gaPane[pane].nFirstShown);
      ShowEntryInTitle(gView.list->apEntries[index]);
      // The companion program learns each file the walk shows: the one it starts on as 'w'.
      if (QaapActive() && gCommandHooks.qaapExchange)
        gCommandHooks.qaapExchange(1, 'v', first && index == startIndex ? 'w' : '@', '-', int(index), u"");
      first = false;
      code = ViewFile(1, 0, 1, int(index), marker, continueSearch, 0);
      if (code == ERR_ANSWER_SKIP) {
        if (skipMark < 0) {
          skipMark = index;
        } else if (skipMark == index) {
          vwCloseFile(ERR_ANSWER_SKIP);
          break;
        }
        code = previous;
      } else {
        skipMark = -1;
        if (code != ERR_ANSWER_NEXT) previous = code;
      }
      if (!tagged(index)) --ordinal;
      // A search runs on into the next file unless Esc waits, which ends the search (the walk
      // goes on to that file without it).
      continueSearch = 0;
      if (code == 2 || code == 6) {
        if (kbdPoll(0) == KEY_ESC) gViewRun.searching = 0;
        else continueSearch = 1;
      }
    }
    if (gViewRun.taggedCount == 0 || code == ERROR_CANCELLED || code == 0) break;
    if (code == 4 || code == 5) {
      index = code == 4 ? 0 : last;
      ordinal = code == 4 ? 0 : gViewRun.taggedCount - 1;
      step = 1;
      previous = 1;
      continue;
    }
    step = (code == 3 || code == 6) ? -1 : 1;
    if (step < 0 && index == 0) {
      index = gView.count - 1;
    } else {
      index += step;
      if (index >= gView.count) {
        index = 0;
        ordinal = 0;
      }
    }
  }
  vwRestoreScreen();
  uiSetStickyAnswer(0);
  uiSetTaggedOperation(0);
  uiSetAutoview(pane, savedAutoview);
  return index;
}
