// The quit confirmation and the quit sequence.
#include "commands/macros.h"
#include "commands/qaap.h"
#include "windows/quit.h"


#include "archive/archiver.h"
#include "core/colorrules.h"
#include "core/filespec.h"
#include "core/histfile.h"
#include "core/neighbours.h"
#include "core/ring.h"
#include "core/sort.h"
#include "core/treelines.h"
#include "views/treepaint.h"
#include "fs/pathsvc.h"
#include "platform/sync.h"
#include "ui/busy.h"
#include "ui/history.h"
#include "ui/hooks.h"
#include "ui/screen.h"
#include "ui/services.h"

// Settles whether the program ends and then takes the run down in a fixed order. ConfirmQuit draws
// its prompt over the command lines, reads one key and puts the screen back before it answers.
// RunQuitSequence asks nothing, so a caller that wants the question puts it first and hands over
// the key that led to the quit.
int ConfirmQuit(int ask) {
  if (!ask || InArchiveWindow()) return 1;
  SavedScreen saved(gyCmd1);
  ScreenStateScope shown(SCREEN_QUIT);
  uiPushHotSpots();
  uiClearHotSpots(0);
  conClearBox(gyCmd1, 0, gyMsg, gxLast, gAttrFrames);
  conPutText(gyCmd1, 0, "QUIT", gAttrFrames);
  conPutText(gyMsg, 0, "Are you sure you wish to exit?", gAttrFrames);
  uiPutKeyLabel(gyMsg, 53, 1, 1, u'n', u"[No]");
  uiPutKeyLabel(gyMsg, 59, 0, 1, u'y', u"Yes/");
  uiPutKeyLabel(gyMsg, 63, 0, 1, u'q', u"Quit");
  uiPutKeyLabel(gyMsg, COL_HINT_ESC, 0, 3, KEY_ESC, u"Esc Cancel");
  KEYCODE key = kbdGetKey(0, 1);
  saved.restore();
  uiPopHotSpots();
  shown.giveBack();
  if (key != u'Y' && key != u'Q') return 0;
  Sleep(100);
  return 1;
}

int RunQuitSequence(KEYCODE key) {
  SetClockRunning(0);
  // The keystroke log is written inside the run's temporary folder and appended to the one
  // beside the program when it ends, so it ends before that folder goes.
  if (gKeyLog.fOpen && gCommandHooks.keyLogRecorder) gCommandHooks.keyLogRecorder(4, 0, 0, nullptr);
  if (gKeyLog.fRecording && gCommandHooks.keyLogRecorder) gCommandHooks.keyLogRecorder(5, 0, 0, nullptr);
  RemoveSessionTempDir();
  FreeTreePicture(0);
  FreeTreePicture(1);
  FreeColorRules();
  FreeArchiverDefinitions();
  if (gQaapMode.fActive && gCommandHooks.qaapExchange) gCommandHooks.qaapExchange(2, '-', 'Q', '-', 0, u"");
  static WCHAR lastPath[PATH_BUFFER_CHARS];
  lastPath[0] = 0;
  if (gView.pdi) {
    // The name is copied before ReleaseVolume, because the directory belongs to the volume about
    // to be released.
    if (gView.psi) CopyPathLimited(lastPath, gView.psi->pszFullName);
    ReleaseVolume(gView.pdi);
  }
  // The three flags depend on the key: Ctrl+Q passes 1, 0, 0, Alt+Q passes 0, 1, 1 and a plain q
  // passes 0, 1, 0. Without a current directory the path goes as null.
  histSaveFile(1, lastPath[0] ? lastPath : nullptr, key == KEY_CTRL_Q ? 1 : 0, key == KEY_CTRL_Q ? 0 : 1,
               key == KEY_ALT_Q ? 1 : 0);
  histFreeAll();
  conRestore();
  return 0;
}
