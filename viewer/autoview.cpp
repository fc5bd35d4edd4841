#include "viewer/autoview.h"

#include <algorithm>

#include "core/filelist.h"
#include "core/model.h"
#include "platform/console.h"
#include "settings/colors.h"
#include "ui/keybars.h"
#include "ui/keys.h"
#include "ui/hooks.h"
#include "ui/screen.h"
#include "viewer/session.h"
#include "viewer/state.h"
#include "views/filecursor.h"
#include "views/filedraw.h"
#include "views/fileframe.h"
#include "views/filelayout.h"

namespace {

// The keys that leave a Shift-flagged key in the file window all the same.
bool alwaysReturned(KEYCODE key) {
  return key == u'|' || key == KEY_SHIFT_BACKSPACE || key == KEY_SHIFT_ESC || key == KEY_F12 || key == KEY_ALT_F12;
}

// The screen-size keys: the file window resizes the screen, lays itself out and shows the view
// again. Not while text is marked, whose rows would no longer be the page's.
bool screenSizeKey(KEYCODE key) {
  for (KEYCODE size : {KEY_ALT_F7, KEY_ALT_F8, KEY_ALT_F9})
    if (key == size || key == size + KEY_SHIFT) return true;
  return false;
}

// Shift+F2 .. Shift+F6, Shift+F8 and Shift+Del are the viewer's F2 .. F6, F8 and d.
KEYCODE unshiftedCommand(KEYCODE key) {
  for (int n : {2, 3, 4, 5, 6, 8})
    if (key == keyShiftF(n)) return keyF(n);
  if (key == KEY_SHIFT_DELETE || key == KEY_SHIFT_DELETE_PAD) return u'd';
  return key;
}

// The Shift forms of the cursor block scroll the view: the viewer's commands take the plain keys.
KEYCODE plainCursorKey(KEYCODE key) {
  static constexpr struct {
    KEYCODE grey, pad, plain;
  } kKeys[] = {
      {KEY_SHIFT_UP, KEY_SHIFT_UP_PAD, KEY_UP},         {KEY_SHIFT_DOWN, KEY_SHIFT_DOWN_PAD, KEY_DOWN},
      {KEY_SHIFT_PGUP, KEY_SHIFT_PGUP_PAD, KEY_PGUP},   {KEY_SHIFT_PGDN, KEY_SHIFT_PGDN_PAD, KEY_PGDN},
      {KEY_SHIFT_HOME, KEY_SHIFT_HOME_PAD, KEY_HOME},   {KEY_SHIFT_END, KEY_SHIFT_END_PAD, KEY_END},
      {KEY_SHIFT_LEFT, KEY_SHIFT_LEFT_PAD, KEY_LEFT},   {KEY_SHIFT_RIGHT, KEY_SHIFT_RIGHT_PAD, KEY_RIGHT},
  };
  for (const auto& k : kKeys)
    if (key == k.grey || key == k.pad) return k.plain;
  return key;
}

// Home and Up on the first entry, End and Down on the last: holding the key does not run past the
// list. The waiting input is dropped and a macro that stops at that end is ended.
bool atListEnd(KEYCODE key) {
  const LONG cursor = gaPane[gUi.pane].nCursor;
  const bool top = (key == KEY_HOME || key == KEY_UP) && cursor <= 0;
  const bool bottom = (key == KEY_END || key == KEY_DOWN) && cursor >= gView.count - 1;
  if (!top && !bottom) return false;
  FlushConsoleInputBuffer(ghConIn);
  if ((top && gfMacroStopOnHome) || (bottom && gfMacroStopOnEnd)) kbdEndMacro();
  return true;
}

// The click's column lies right of the names column and its separator.
bool rightOfNames(DWORD detail) { return LONG(detail >> 16 & 0x0FFF) > gaPane[gUi.pane].nColumnWidth + 1; }

}  // namespace

bool vwAutoviewOn() { return gaUiPane[gUi.pane].autoview != 0; }

void vwAutoviewWindow() {
  gViewPage.left = int(gaPane[gUi.pane].nColumnWidth) + 2;
  gViewPage.width = std::max(int(gnCols) - gViewPage.left - 1, 1);
  conClearBox(2, WORD(gViewPage.left), gyWinLast, WORD(gViewPage.left + gViewPage.width - 1), gViewDisplay.attrText);
}

AUTOVIEWKEY vwAutoviewKey(KEYCODE key, DWORD detail) {
  if (gwModifierBar == 3) {
    // The Shift bar is up: the key counts as shifted, and Esc only takes the bar away.
    detail |= KEY_SHIFT;
    if (key == u'w') key = u'W';
    if (key == KEY_ESC) {
      ShowKeyBar(0, 1);
      return {0, false};
    }
  }
  key = unshiftedCommand(key);
  if (key == u's' || key == u'w') return {0, false};
  const bool marking = gViewerSession.wMarkRow != 0;
  if (!marking && atListEnd(key)) return {0, false};
  if (key == KEY_SHIFT) {
    ShowKeyBar(3, 1);
    return {0, false};
  }
  if (vwNamesColumnKey(key)) return {0, false};
  if ((key == KEY_MOUSE_DOUBLE || key == KEY_MOUSE_RDOUBLE) && gViewSyntax.view && rightOfNames(detail)) return {0, false};
  if (key == KEY_MOUSE_CLICK) return rightOfNames(detail) ? AUTOVIEWKEY{key, false} : AUTOVIEWKEY{key, true};
  const bool shifted = (detail & KEY_SHIFT) != 0;
  if (!key) return {0, false};
  if (!marking && !shifted) return {key, true};
  if (alwaysReturned(key) || (!marking && screenSizeKey(key))) return {key, true};
  // The viewer's letters arrive in upper case; its commands take the lower-case ones.
  if (key >= u'A' && key <= u'Z') key += 0x20;
  return {plainCursorKey(key), false};
}

bool vwNamesColumnKey(KEYCODE key) {
  if (!vwAutoviewOn()) return false;
  const PANEINFO& pane = gaPane[gUi.pane];
  WORD extra = gwNameExtra;
  if (key == KEY_ALT_HOME || key == KEY_ALT_LEFT) {
    if (!extra) return false;
    extra = key == KEY_ALT_HOME ? 0 : WORD(extra - 1);
  } else if (key == KEY_ALT_RIGHT) {
    if (pane.nColumnWidth >= LONG(gnCols) - 16) return false;
    ++extra;
  } else {
    return false;
  }
  uiSetNameExtra(extra);
  DrawFileWindowFrame(1);
  LayoutFileWindow(-1);
  if (gView.count > 0) {
    const int row = int(std::clamp<LONG>(pane.nCursor - gnFirstShown, 0, LONG(gwFileRows) - 1));
    DrawFileList(row, 0, -1);
    DrawCursorFileInfo(pane.nCursor);
  }
  vwAutoviewWindow();
  return true;
}

KEYCODE vwAutoviewErrorKey(int answer) {
  ShowKeyBar(0, 1);
  kbdDropPendingKey();
  if (answer == KEY_UP || answer == KEY_DOWN) return answer;
  KEYCODE key = 0;
  while (!key) key = kbdReadWindowKey();
  return key;
}
