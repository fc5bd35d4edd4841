// The mouse keys of the file window: clicks on list rows (with Shift a range is tagged or
// untagged), double clicks that open or view the cursor entry, the right click, the scroll track
// and the rows above and below the list. The mouse translator leaves the click's column and row
// in gKeyDetail (column << 16 | row, the row counted from 2 for the window's first entry row,
// KEY_SHIFT for a Shift-click).
#include <algorithm>

#include "core/filelist.h"
#include "settings/options.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "views/filecursor.h"
#include "views/filedraw.h"
#include "views/filelayout.h"
#include "views/tagging.h"
#include "windows/filecmds.h"

namespace {

// The list entry under the click, or -1 beyond the list.
LONG clickedEntry(DWORD detail) {
  const LONG row = LONG(detail & 0xFFFF) - 2;
  const LONG column = LONG((detail >> 16) & 0x0FFF);
  if (row < 0 || row >= LONG(gwFileRows)) return -1;
  LONG index = gnFirstShown + row;
  const PANEINFO& p = gaPane[gUi.pane];
  if (gUi.fileDisplay > FD_DETAILS && p.nColumns > 1 && p.nColumnPitch > 0) {
    const LONG offset = column - LONG(gUi.split ? gxSplit * gwPaneSide : 0);
    index += std::max<LONG>(offset, 0) / p.nColumnPitch * LONG(gwFileRows);
  }
  return index < gView.count ? index : -1;
}

void moveTo(FILELOOP& w, LONG target) {
  int drawn = 0;
  w.cursor = MoveFileCursorTo(&w.row, &w.col, target, w.cursor, &drawn);
  if (!drawn) DrawFileList(w.row, w.col, -1);
  DrawCursorFileInfo(w.cursor);
}

// A click above (step -1) or below (step 1) the list: with the cursor on the window's edge row
// the list scrolls by one line under it, else the cursor steps.
void scrollByLine(FILELOOP& w, int step) {
  const bool up = step < 0;
  if (up ? gnFirstShown == 0 : gView.count == 0) return;
  const bool onEdge = up ? w.row == 0 && w.col == 0
                         : w.row == int(gwFileRows) - 1 && gnFirstShown + gaPane[gUi.pane].nPerPage < gView.count;
  if (!onEdge) {
    w.next = up ? KEY_UP : KEY_DOWN;
    return;
  }
  SetFirstShown(gnFirstShown + step);
  w.cursor += step;
  w.cursor = FileCursorKey(KEY_ENTER, &w.row, &w.col);
  DrawFileList(w.row, w.col, -1);
}

}  // namespace

void MouseKey(FILELOOP& w, KEYCODE key) {
  const DWORD detail = gKeyDetail;
  const bool shift = (detail & DWORD(KEY_SHIFT)) != 0;
  const DWORD where = detail & ~DWORD(KEY_SHIFT) & 0x0FFFFFFFu;
  if (key == KEY_MOUSE_ABOVE || key == KEY_MOUSE_BELOW) {
    scrollByLine(w, key == KEY_MOUSE_ABOVE ? -1 : 1);
    return;
  }
  if (key == KEY_MOUSE_EDGE) {
    const LONG r = LONG(where & 0xFFFF) - 2;
    if (r <= 0 || r > LONG(gwFileRows) || gView.count == 0) return;
    LONG target = r * gView.count / LONG(gwFileRows);
    if (target >= gView.count) target = gView.count - 1;
    SetFirstShown(0);
    w.row = w.col = 0;
    w.cursor = 0;
    moveTo(w, target);
    return;
  }
  const LONG target = clickedEntry(where);
  if (target < 0) return;
  if (target == w.cursor) {
    if (key == KEY_MOUSE_DOUBLE) w.next = u'o';
    if (key == KEY_MOUSE_RDOUBLE) w.next = u'v';
    if (key != KEY_MOUSE_RIGHT) return;
  }
  const LONG old = w.cursor;
  moveTo(w, target);
  if (key == KEY_MOUSE_RIGHT) {
    if (!gConfig.fRightClickTags) {
      kbdPushKey(KEY_SHIFT_F10);
      return;
    }
    if (IsTagged(gView.list->apEntries[w.cursor], gUi.pane))
      UntagEntry(nullptr, w.cursor);
    else
      TagEntry(nullptr, w.cursor);
    DrawFileList(w.row, w.col, -1);
    return;
  }
  if (key == KEY_MOUSE_CLICK && shift) {
    // Every entry from the old cursor to the new takes the opposite of the old entry's state.
    const bool tag = !IsTagged(gView.list->apEntries[old], gUi.pane);
    for (LONG i = std::min(old, target); i <= std::max(old, target); ++i) {
      const bool tagged = IsTagged(gView.list->apEntries[i], gUi.pane);
      if (tag && !tagged) TagEntry(nullptr, i);
      if (!tag && tagged) UntagEntry(nullptr, i);
    }
    DrawFileList(w.row, w.col, -1);
    DrawCursorFileInfo(w.cursor);
  }
}
