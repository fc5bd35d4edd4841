// The question of the commands that log or release every tagged directory at once: the LOG
// options (or the key that chose the command), the Esc label while they run, and the tree drawn
// again after a release.
#include "core/dircmds.h"
#include "ops/deletes.h"
#include "ops/fileops.h"
#include "ops/uphooks.h"
#include "ui/keys.h"
#include "ui/prompts.h"
#include "ui/screen.h"
#include "views/treepaint.h"

KEYCODE TaggedDirsCommand(KEYCODE key, int* row, int* col) {
  (void)row;
  (void)col;
  KEYCODE command;
  if (key == 0) {
    command = gOpsUpHooks.promptLogOptions ? gOpsUpHooks.promptLogOptions() : KEY_ESC;
    if (command == KEY_ESC || command == 0) return 0;
  } else if (key == keyCtrl(VK_ADD) || key == keyCtrl(VK_OEM_PLUS)) {
    command = 'F';
  } else {
    command = '-';
  }
  uiClearHotSpots(1);
  uiPutKeyLabel(gyMsg, COL_HINT_ESC, 0, 3, KEY_ESC, u"Esc Cancel");
  if (command == 'D') return 'D';
  const KEYCODE action = RunTaggedDirsLog(command);
  if (command == '-') showtree();
  return action;
}
