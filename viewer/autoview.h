// Autoview: the viewer running inside the file window, right of its names column. The file
// window keeps the plain keys (a key the view reads without Shift goes back to it as the view's
// result) and the viewer acts on the Shift keys; the file window shows the entry under its cursor
// again after each of its commands.
//
// A terminal reports no Shift press of its own: the Shift flag of a key is the Shift state the
// terminal sent with it, and the Shift key bar comes from its label on the AUTOVIEW bar (the key
// KEY_SHIFT), after which the next key counts as shifted.
#pragma once

#include "platform/wintypes.h"
#include "ui/keycodes.h"

// Autoview is on in the current pane.
bool vwAutoviewOn();
// The viewer's window right of the names column: gViewPage.left (the column's width plus 2),
// gViewPage.width (up to the last column but one) and the text rows cleared.
void vwAutoviewWindow();

// What the view does with a key read in autoview.
struct AUTOVIEWKEY {
  KEYCODE key;    // the key for the viewer's own commands (0: nothing to do)
  bool returned;  // the key ends the view and goes back to the file window
};
// The preprocessing of a key read in autoview, `detail` its detail word (the Shift flag, or a
// click's column << 16): the Shift forms the viewer takes, the ends of the file list, the names
// column keys, clicks beside or over the list, and which keys go back to the file window.
AUTOVIEWKEY vwAutoviewKey(KEYCODE key, DWORD detail);

// Alt+Home (the column's default width), Alt+Left (one narrower) and Alt+Right (one wider) on the
// names column: the file window's frame, list and counter redrawn and the viewer's window moved.
// False for other keys and when the width does not change.
[[nodiscard]] bool vwNamesColumnKey(KEYCODE key);

// A load that failed in autoview: the key bar back, a pushed key dropped, and the key the file
// window carries out next (Up and Down from the error box; else the next key read).
[[nodiscard]] KEYCODE vwAutoviewErrorKey(int answer);
