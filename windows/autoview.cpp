// Autoview in the file window: F7 switches it on and off, and while it is on the entry under the
// cursor is shown in the viewer beside the names column after every command; the key that ends
// that view is the window's next key.
#include "commands/archiveops.h"
#include "core/filelist.h"
#include "settings/options.h"
#include "ui/keybars.h"
#include "ui/keys.h"
#include "viewer/load.h"
#include "views/filelayout.h"
#include "views/fileview.h"
#include "windows/fileloop.h"
#include "windows/treekeys.h"

namespace {

// Autoview was switched on in a small window, which F7 enlarged first: closing it reopens the
// small window.
bool gfFromSmallWindow = false;

void leaveWith(FILELOOP& w, KEYCODE result) {
  w.result = result;
  w.next = KEY_ENTER;
}

}  // namespace

void AutoviewKey(FILELOOP& w, KEYCODE) {
  const PANEINFO& p = gaPane[gUi.pane];
  if (!gaUiPane[gUi.pane].autoview) {
    if (gafDirEntries[gUi.pane] || gView.count == 0) return;
    if (p.fTreeVisible) {
      // The small window is enlarged first; F7 follows in the large one.
      gfFromSmallWindow = true;
      MarkPane(gUi.pane, PaneMark::TreeVisible, 0);
      kbdPushKey(KEY_F7);
      leaveWith(w, 1);
      return;
    }
    ToggleAutoview(&w.row, &w.col);
    w.cursor = p.nCursor;
    return;
  }
  ToggleAutoview(&w.row, &w.col);
  w.cursor = p.nCursor;
  const bool fromSmall = gfFromSmallWindow;
  gfFromSmallWindow = false;
  if (gfAutoviewFromTree) {
    gfAutoviewFromTree = FALSE;
    w.next = KEY_ESC;
    return;
  }
  if (fromSmall) {
    MarkPane(gUi.pane, PaneMark::TreeVisible, 1);
    leaveWith(w, gaUiPane[gUi.pane].taggedOnly ? WindowAction::DirWindowTagged : WindowAction::DirWindow);
    return;
  }
  if (gView.count == 0) w.next = CheckEmptyFileWindow();
}

KEYCODE AutoviewStep() {
  // A command may leave its prompt on the bar's rows: the bar comes back before the view waits.
  RedrawCoveredKeyBar();
  // Keys a command pushed for the window are the window's: the view only paints then.
  const bool pushed = gnPendingKeys > 0;
  // With the option's Autoview bit an archive shows its archiver's list output.
  KEYCODE key = gConfig.bArchiveListOutput & 0x04 ? OpenArchive(1, 1, gFile.cursor, pushed ? 1 : 0)
                                                  : KEYCODE(ViewFile(0, 0, 1, gFile.cursor, nullptr, 0, pushed ? 1 : 0));
  if (pushed) return kbdReadWindowKey();
  if (key == KEY_ENTER || key == KEY_ESC) {
    MarkPane(gUi.pane, PaneMark::AutoviewPending, 0);
    key = KEY_F7;
  }
  return key;
}

bool AutoviewDropsKey(KEYCODE key) {
  static constexpr KEYCODE kDropped[] = {KEY_TAB,        u';',           u'\\',          u'l',
                                         KEY_F8,         KEY_SHIFT_TAB,  KEY_CTRL_BACKSLASH, keyCtrl(VK_OEM_1),
                                         keyCtrlChar(u'L'), KEY_CTRL_F6, KEY_CTRL_F8,    keyAltChar(u'F'),
                                         keyAltChar(u'L'), keyAltChar(u'R'), KEY_ALT_F4, KEY_ALT_F10};
  for (KEYCODE k : kDropped)
    if (k == key) return true;
  return false;
}

void EndAutoview() {
  gfFromSmallWindow = false;
  if (gaUiPane[gUi.pane].autoview) ToggleAutoview(&gFile.row, &gFile.col);
}
