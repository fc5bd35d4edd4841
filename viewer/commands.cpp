// The viewer's commands besides moving row by row and switching modes (viewer/loop.cpp): jumps by
// percent and bookmark, the horizontal edge, line mode's page moves, colours, reload, marking for
// GATHER, the walk's untag, and the services of the launching layer.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/filelist.h"
#include "core/model.h"
#include "core/neighbours.h"
#include "platform/fileapi.h"
#include "platform/wstr.h"
#include "settings/colors.h"
#include "settings/options.h"
#include "ui/busy.h"
#include "ui/clipboard.h"
#include "ui/keys.h"
#include "ui/hooks.h"
#include "ui/history.h"
#include "ui/prompts.h"
#include "ui/screen.h"
#include "viewer/commands.h"
#include "viewer/gather.h"
#include "viewer/keybars.h"
#include "viewer/layout.h"
#include "viewer/load.h"
#include "viewer/loop.h"
#include "viewer/paint.h"
#include "viewer/search.h"
#include "viewer/session.h"
#include "viewer/state.h"
#include "viewer/syntax.h"
#include "views/tagging.h"

VIEWERUPHOOKS gViewerUpHooks;

namespace {

ULONGLONG dataBytes() { return ULONGLONG(gViewFile.end - gViewFile.start); }
bool textModes() { return gViewDisplay.modes.mode == VM_ALPHA || gViewDisplay.modes.mode == VM_WRAP; }

// The page laid out from the loop's top as the painter lays it out.
void layout(const ViewerLoop& v) {
  gViewPage.top = gViewFile.start + v.top;
  if (textModes() || gViewDisplay.modes.mode == VM_JUNK)
    vwLayoutPage(gViewPage.width, gViewDisplay.modes.mode == VM_ALPHA ? v.firstColumn : 0);
  gViewPage.top = gViewFile.start + v.top;
}

bool longerThanPage(const ViewerLoop& v) {
  layout(v);
  return gViewPage.lineStart[gViewPage.lines] || v.top != 0 || gViewFile.limit != 0;
}

// Offset of the line start before `offset` (text modes), counting back `lines` lines.
ULONGLONG linesBack(ULONGLONG offset, int lines) {
  const BYTE* p = gViewFile.start + offset;
  for (int i = 0; i < lines && p > gViewFile.start; ++i) p = vwPrevRowStart(p, gViewPage.width);
  return ULONGLONG(p - gViewFile.start);
}

// The start of the row that holds `offset` (text modes).
ULONGLONG rowStartOf(ULONGLONG offset) {
  const BYTE* next = gViewFile.start + std::min(offset + 1, dataBytes());
  return ULONGLONG(vwPrevRowStart(next, gViewPage.width) - gViewFile.start);
}

}  // namespace

void vwJumpPercent(ViewerLoop& v, int percent) {
  if (!longerThanPage(v)) return;
  const ULONGLONG size = gViewFile.size;
  if (textModes()) {
    ULONGLONG target = ULONGLONG(percent) * (size / 100);
    target = target ? target - 1 : 0;
    target = std::min(target, dataBytes() ? dataBytes() - 1 : 0);
    // An LF after a CR counts as the CR.
    if (target > 0 && gViewFile.start[target] == '\n' && gViewFile.start[target - 1] == '\r') --target;
    ULONGLONG line = rowStartOf(target);
    if (gViewFile.start[target] == '\n' || gViewFile.start[target] == '\r') line = rowStartOf(target);
    ULONGLONG top = linesBack(line, gViewPage.lines / 2 - 1);
    ViewerLoop probe = v;
    probe.top = top;
    layout(probe);
    if (!gViewPage.lineStart[gViewPage.lines] && top > vwLastPageTop()) top = v.top;
    v.top = top;
  } else {
    PAGEGEOMETRY g = vwGetPageGeometry(gViewPage.left != 0);
    if (size <= g.pageBytes) return;
    ULONGLONG top = ULONGLONG(percent) * ((size - g.pageBytes) / 100);
    ULONGLONG row = ULONGLONG(std::max(1, g.bytesPerLine));
    v.top = top - top % row;
  }
}

void vwSetBookmark(ViewerLoop& v, int digit) {
  v.bookmarks[digit] = v.top;
  v.bookmarkRows[digit] = gViewDisplay.lineMode ? gViewPage.curRow : 0;
}

void vwGoBookmark(ViewerLoop& v, int digit) {
  v.top = std::min(v.bookmarks[digit], dataBytes());
  if (gViewDisplay.lineMode) gViewPage.curRow = v.bookmarkRows[digit];
}

void vwCtrlEnd(ViewerLoop& v) {
  if (gViewDisplay.modes.mode != VM_ALPHA) return;
  layout(v);
  const bool wide = gViewDisplay.charset == VCS_UNICODE && (gViewDisplay.encoding.unicode == VU_UTF16LE || gViewDisplay.encoding.unicode == VU_UTF16BE);
  int longest = 0;
  for (int r = 0; r < gViewPage.lines && gViewPage.lineStart[r]; ++r) {
    const BYTE* start = gViewPage.lineStart[r];
    const BYTE* p = start;
    const int step = wide ? 2 : 1;
    while (gViewFile.end - p >= step) {
      unsigned u = wide ? (gViewDisplay.encoding.unicode == VU_UTF16BE ? unsigned(p[0] << 8 | p[1]) : unsigned(p[0] | p[1] << 8)) : *p;
      if (u == 0 || u == '\r' || u == '\n' || (wide && u == 12)) break;
      p += step;
    }
    longest = std::max(longest, vwDisplayColumn(start, p));
  }
  const int width = vwGetPageGeometry(gViewPage.left != 0).shownWidth;
  int first = longest > width ? longest - width : 0;
  if (first % 2) ++first;
  v.firstColumn = first;
  vwDrawRuler(v.firstColumn);
}

void vwNextColour(int background) {
  const int fg = gViewDisplay.attrText & 0x0F, bg = gViewDisplay.attrText >> 4;
  gViewDisplay.attrText = background ? BYTE(((bg + 1) & 0x0F) << 4 | fg) : BYTE(bg << 4 | ((fg + 1) & 0x0F));
  gViewDisplay.attrBase = gViewDisplay.attrText;  // the chosen colour outlasts a reload
}

bool vwReload(ViewerLoop& v) {
  if (InArchiveWindow()) return true;
  vwFreeFile();
  gViewFile.changed = 1;
  if (vwLoadFile() || !gViewFile.start) return false;
  const ULONGLONG last = vwLastPageTop();
  if (v.top > dataBytes() || v.top > last) v.top = last;
  return true;
}

bool vwFormat(ViewerLoop& v) {
  if (!gViewSyntax.candidate && !gViewFile.docFile) return true;
  const bool document = gViewFile.docFile != 0;
  if (document) {
    gViewFile.docRaw = !gViewFile.docRaw;
  } else if (gViewSyntax.deferred) {
    // Colouring put off in autoview starts now: the toggle below ends the deferral.
  } else if (gViewSyntax.tooBig) {
    gViewSyntax.force = gViewSyntax.off || !gViewSyntax.force;
    gViewSyntax.off = 0;
  } else {
    gViewSyntax.off = !gViewSyntax.off;
  }
  gViewSyntax.toggled = 1;
  gViewFile.rawBytes = 0;
  vwFreeFile();
  gViewFile.changed = 1;
  if (vwLoadFile() || !gViewFile.start) return false;
  if (document && !gViewFile.docText && !gViewFile.docRaw) {
    // The document gave no text: its own bytes are shown.
    gViewFile.docRaw = gViewFile.docFile = 1;
    uiBeep();
  } else if (!document && !gViewSyntax.off && !gViewSyntax.view && !gViewSyntax.deferred && (!gViewSyntax.tooBig || gViewSyntax.force)) {
    // Colouring was asked for and did not come: the request is taken back.
    if (gViewSyntax.tooBig) gViewSyntax.force = 0;
    else gViewSyntax.off = 1;
    uiBeep();
  }
  if (gViewDisplay.modes.mode == VM_JUNK) vwRestoreTabWidth();
  gViewDisplay.modes.mode = gViewFile.docText ? VM_WRAP : VM_ALPHA;
  gViewDisplay.modes.openMode = gViewDisplay.modes.mode;
  gViewFile.limit = gViewFile.size;
  vwGuessCharset();
  v.top = 0;
  v.firstColumn = 0;
  gViewPage.curRow = 0;
  conClearBox(2, WORD(gViewPage.left), WORD(gyWinLast), WORD(gViewPage.left + gViewPage.width - 1), gViewDisplay.attrText);
  vwBuildSearchPatterns(0);
  vwDrawRuler(0);
  vwDrawKeyBar();
  return true;
}

void vwToggleLineMode(ViewerLoop& v) {
  if (!textModes()) return;
  if (gViewDisplay.lineMode) {
    v.lineModeRow = gViewPage.curRow;
    gViewDisplay.lineMode = 0;
  } else {
    gViewDisplay.lineMode = 1;
    int row = std::min((gViewPage.lines * gViewSearch.hitPercent + 50) / 100, gViewPage.lines - 1);
    if (v.lineModeRow) row = v.lineModeRow;
    layout(v);
    while (row > 0 && !gViewPage.lineStart[row]) --row;
    gViewPage.curRow = WORD(row);
  }
  vwDrawRuler(v.firstColumn);
  if (!gViewDisplay.lineMode && v.autoview) conPutTextW(1, WORD(gnCols - 1), u"\u2510", gAttrFrames);
}

void vwUntagCurrent(ViewerLoop&) {
  if (!gViewRun.allTagged || gViewRun.taggedCount <= 0 || !gView.list) return;
  const LONG index = gaPane[gUi.pane].nCursor;
  if (index < 0 || index >= gView.count) return;
  ENTRYHEAD* e = gView.list->apEntries[index];
  if (!e || !(e->abPaneFlags[gUi.pane] & PF_TAGBITS)) return;
  UntagEntry(nullptr, index);
  --gViewRun.taggedCount;
  snprintf(gViewRun.counter, sizeof gViewRun.counter, "-/%d", gViewRun.taggedCount);
  vwDrawWalkCounter();
}

bool vwEditRefused() {
  if (!gConfig.fNoEditReadOnly) return false;
  DWORD attributes = GetFileAttributesW(gViewerSession.szPath);
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY)) return false;
  uiBeep();
  conClearBox(gyCmd1, 0, gyMsg, 79, gAttrFrames);
  conPutText(gyMsg, 0, "File is read-only and cannot be edited!", gAttrFrames);
  uiShowOkHelpHints();
  kbdGetKey(0, 0);
  return true;
}

void vwEdit(ViewerLoop& v, KEYCODE key, int entryIndex, int fromFileList) {
  if (InArchiveWindow() || gViewFile.helpFile || gViewFile.arcExtract) return;
  if (vwEditRefused()) {
    vwDrawKeyBar();
    return;
  }
  // In HEX every edit key (Alt+E too) edits the bytes in place.
  if (gViewDisplay.modes.mode == VM_HEX) {
    if (v.autoview || gViewFile.docText || gViewSyntax.view) return;
    // PgUp and PgDn save and move a page, F8 ('E') drops the edits: both open the editor again
    // on the page as the file holds it.
    for (KEYCODE next = vwHexEdit(gViewerSession.szPath, gViewFile.size, v.top, entryIndex); next;
         next = vwHexEdit(gViewerSession.szPath, gViewFile.size, v.top, entryIndex)) {
      if (!gViewFile.start) break;
      if (next != 'E') vwRunKey(v, next);
      vwPaintPage(v.top, v.firstColumn);
    }
    if (!gViewFile.start) v.done = true;
    vwDrawKeyBar();
    return;
  }
  if (!gViewerUpHooks.editCommand) return;
  vwStopLineCounter();
  // The line is counted now, line mode or not: a number the page's last paint left behind is
  // that of line mode only.
  const LONG line = vwCountLines(0, 1, gViewPage.width, v.firstColumn);
  WCHAR path[PATH_BUFFER_CHARS];
  wcscpy(path, gViewerSession.szPath);
  vwFreeFile();
  vwSetLineEnvironment(line > 0 ? line : 1);
  (void)gViewerUpHooks.editCommand(fromFileList ? nullptr : path, key == keyAltChar(u'e'), 0, entryIndex);
  wcscpy(gViewerSession.szPath, path);
  gViewFile.changed = 1;
  if (vwLoadFile() || !gViewFile.start) {
    v.done = true;
    return;
  }
  if (v.top > dataBytes()) v.top = vwLastPageTop();
  vwDrawKeyBar();
}

void vwExecute(KEYCODE key, int entryIndex) {
  vwStartLineCounter(gViewPage.width);
  if (gViewerUpHooks.executeCommand)
    (void)gViewerUpHooks.executeCommand(entryIndex, key == keyAltChar(u'x'), gViewerSession.szPath);
}

// ---- Marking ----

namespace {

// The line on the marking cursor's row (null when the row holds none).
const BYTE* markRowLine() {
  int r = int(gViewerSession.wMarkRow) - 2;
  return r >= 0 && r < gViewPage.lines ? gViewPage.lineStart[r] : nullptr;
}

int lastRowWithLine() {
  int r = gViewPage.lines - 1;
  while (r > 0 && !gViewPage.lineStart[r]) --r;
  return r;
}

void showMarkCursor() { conSetCursorPos(gViewerSession.wMarkRow, 39); }

void endMarking() {
  gViewerSession.wMarkRow = 0;
  gViewPage.markA = gViewPage.markB = nullptr;
  conSetCursorMode(0);
  vwDrawKeyBar();
}

void showGap() {
  const char digit[2] = {char('0' + gHistToggles.bGatherGap % 3), 0};
  conPutText(gyMsg, 29, digit, gAttrFrames);
}

// Enter: the start is fixed at the cursor row's line; from now on the other end follows the cursor.
void fixStart(const ViewerLoop& v) {
  gViewPage.markA = gViewPage.markB = markRowLine();
  if (v.autoview) uiDrawGatherPrompt();
  conPutText(gyCmd1, 23, "Finish marking text", gAttrFrames);
  conClearBox(gyCmd2, 10, gyCmd2, 79, gAttrFrames);
  uiPutKeyLabel(gyCmd2, 21, 0, 2, keyF(4), u"F4 Copy marked to clipboard");
  uiPutKeyLabel(gyCmd2, 50, 0, 2, keyF(5), u"F5 Append marked");
}

// The marked range to the gather command; marking ends.
void gather(ViewerLoop&, const BYTE* a, const BYTE* b, KEYCODE key, int entryIndex) {
  vwMarkedRange(&a, &b);
  if (vwGatherText(entryIndex, gViewerSession.szPath, gViewDisplay.modes.mode, a, b, key)) gViewFile.changed = 1;
  endMarking();
}

// F4 or F5 before the start is fixed: the current text, the cursor row's line or (line mode) the
// current line's rows.
void gatherCurrent(ViewerLoop& v, KEYCODE key, int entryIndex) {
  const BYTE* a = markRowLine();
  const BYTE* b = a;
  if (gViewDisplay.lineMode && textModes()) {
    a = gViewPage.lineStart[std::min<int>(gViewPage.curRow, gViewPage.lines - 1)];
    b = gViewPage.lineStart[std::clamp<int>(gViewPage.curRowEnd, gViewPage.curRow, gViewPage.lines - 1)];
  }
  if (!a || !b) {
    endMarking();
    return;
  }
  gather(v, a, b, key, entryIndex);
}

}  // namespace

void vwMarkedRange(const BYTE** a, const BYTE** b) {
  if (*a > *b) std::swap(*a, *b);
  if (gViewDisplay.modes.mode != VM_WRAP) return;
  const int unit = gViewDisplay.charset == VCS_UNICODE && gViewDisplay.encoding.unicode >= VU_UTF16LE ? 2 : 1;
  const BYTE* next = vwNextRowStart(*b, gViewPage.width, 0);
  *b = next && next > *b && next < gViewFile.end ? next - unit : gViewFile.end - unit;
  if (*b < *a) *b = *a;
}

void vwStartMarking(ViewerLoop& v) {
  layout(v);
  gViewerSession.wMarkRow = 2;
  gViewPage.markA = gViewPage.markB = nullptr;
  uiDrawGatherPrompt();
  conSetCursorMode(1);
  showMarkCursor();
}

bool vwMarkingKey(ViewerLoop& v, KEYCODE key, int entryIndex) {
  if (!gViewerSession.wMarkRow) return false;
  layout(v);
  const int last = lastRowWithLine() + 2;
  const WORD row = gViewerSession.wMarkRow;
  // Keys that move the cursor; at the window's edge they move the page as usual (false).
  bool moved = true;
  switch (key) {
    case KEY_HOME: case KEY_SHIFT_HOME: gViewerSession.wMarkRow = 2; moved = false; break;
    case KEY_END: case KEY_SHIFT_END:
      v.top = vwLastPageTop();
      layout(v);
      gViewerSession.wMarkRow = WORD(lastRowWithLine() + 2);
      break;
    case KEY_UP: case KEY_SHIFT_UP: if (row > 2) gViewerSession.wMarkRow = WORD(row - 1); else moved = false; break;
    case KEY_DOWN: case KEY_SHIFT_DOWN: if (row < last) gViewerSession.wMarkRow = WORD(row + 1); else moved = false; break;
    case KEY_PGUP: case KEY_SHIFT_PGUP: if (row > 2) gViewerSession.wMarkRow = 2; else moved = false; break;
    case KEY_PGDN: case KEY_SHIFT_PGDN: if (row < last) gViewerSession.wMarkRow = WORD(last); else moved = false; break;
    case KEY_MOUSE_CLICK: {
      const int clicked = int(gKeyDetail & 0xFFFF);
      if (clicked < 2 || clicked > last) return true;
      gViewerSession.wMarkRow = WORD(clicked);
      if (!gViewPage.markA) fixStart(v);
      break;
    }
    case KEY_ESC: endMarking(); return true;
    case KEY_ENTER:
      if (!gViewPage.markA) {
        fixStart(v);
        break;
      }
      gather(v, gViewPage.markA, gViewPage.markB, key, entryIndex);
      return true;
    case KEY_F4: case KEY_F5: case KEY_CTRL_INSERT:
      key = key == KEY_F5 ? KEY_F5 : KEY_F4;
      if (gViewPage.markA) gather(v, gViewPage.markA, gViewPage.markB, key, entryIndex);
      else gatherCurrent(v, key, entryIndex);
      return true;
    case KEY_F2: ClipboardText(3, nullptr, 0, 0, nullptr); return true;
    case KEY_F6:
      histSetToggle(&HISTTOGGLES::bGatherGap, BYTE((gHistToggles.bGatherGap + 1) % 3));
      showGap();
      return true;
    default:
      if (key == keyCtrlChar(u'c')) return vwMarkingKey(v, KEY_F4, entryIndex);
      return true;  // the other commands wait until marking ends
  }
  if (moved) {
    vwFollowMarking(v);
    return true;
  }
  return false;
}

void vwFollowMarking(ViewerLoop& v) {
  if (!gViewerSession.wMarkRow) return;
  layout(v);
  gViewerSession.wMarkRow = WORD(std::min<int>(gViewerSession.wMarkRow, lastRowWithLine() + 2));
  if (gViewPage.markA && markRowLine()) gViewPage.markB = markRowLine();
  showMarkCursor();
}

// The current line (line mode) copied or appended to the clipboard, then the next line made
// current; without line mode marking begins.
void vwCopyLine(ViewerLoop& v, KEYCODE key, int entryIndex) {
  if (!gViewDisplay.lineMode || !textModes()) {
    vwStartMarking(v);
    return;
  }
  layout(v);
  if (!gViewPage.lineStart[std::min<int>(gViewPage.curRow, gViewPage.lines - 1)]) return;
  gViewerSession.wMarkRow = WORD(gViewPage.curRow + 2);
  gatherCurrent(v, key == KEY_F5 ? KEY_F5 : KEY_F4, entryIndex);
  v.nextKey = v.autoview ? KEY_SHIFT_DOWN : KEY_DOWN;
}
