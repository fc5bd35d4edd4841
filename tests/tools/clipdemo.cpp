// The names command on a logged folder, for the end-to-end check of the terminal's clipboard (not
// part of QDR64).
//
// clipdemo: logs drive T: (QDRDRIVES maps it), lists its root's files and runs "Copy to clipboard:"
// on the first entry again and again, showing "Copied <key>" after each copy; Esc at the prompt
// ends.
#include <cstdio>
#include <string>

#include "commands/clipnames.h"
#include "core/logging.h"
#include "core/ring.h"
#include "core/startup.h"
#include "platform/console.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "views/filelist.h"
#include "views/viewhooks.h"

int main() {
  std::string why;
  if (conAttachTerminal(&why) != 0) {
    std::fprintf(stderr, "clipdemo: %s\n", why.c_str());
    return 1;
  }
  InstallViewHooks();
  InitEnvironment();
  conInit();
  kbdOpenInput(1);
  conClearBox(0, 0, gyLast, gxLast, gAttrFrames);
  DISKINFO* pdi = nullptr;
  if (AddVolume(u'T', 1, &pdi, 1) != 0 || !LogVolume(0)) {
    conRestore();
    std::fprintf(stderr, "clipdemo: T: cannot be logged\n");
    return 1;
  }
  gView.psi = pdi->psiRoot;
  BuildDirFileList(FALSE);
  for (;;) {
    KEYCODE key = CopyNamesToClipboard(gView.list ? 0 : -1);
    if (!key) break;
    char line[40];
    std::snprintf(line, sizeof line, "Copied %c", char(key));
    conClearBox(2, 0, 2, gxLast, gAttrFrames);
    conPutText(2, 0, line, gAttrFrames);
  }
  conRestore();
  return 0;
}
