// The drive commands in a real terminal, for the end-to-end checks (not part of QDR64): 'l' runs
// the log-disk prompt and shows the logged drives on the row above the prompt rows, '/' the
// information screen of the current disk, 'q' ends.
#include <cstdio>
#include <string>

#include "commands/infoscreen.h"
#include "commands/logdisk.h"
#include "core/model.h"
#include "core/startup.h"
#include "platform/console.h"
#include "platform/wstr.h"
#include "settings/colors.h"
#include "ui/keys.h"
#include "ui/screen.h"

namespace {

void showState() {
  std::string line = "Logged:";
  DISKINFO* pdi = gpdiFirst;
  for (WORD i = 0; pdi && i < gnDisks; ++i, pdi = pdi->pdiNext) line += std::string(" ") + char(pdi->cDrive);
  if (pdiCurrent) line += std::string("  current ") + char(pdiCurrent->cDrive) + ":";
  conClearBox(0, 0, gyMsg, gxLast, gAttrFrames);
  conPutText(WORD(gyCmd1 - 1), 0, line.c_str(), gAttrFrames);
  conPutText(gyMsg, 0, "drivesdemo: l log  / information  q quit", gAttrFrames);
}

}  // namespace

int main() {
  std::string why;
  if (conAttachTerminal(&why) != 0) {
    std::fprintf(stderr, "drivesdemo: %s\n", why.c_str());
    return 1;
  }
  InitEnvironment();
  conInit();
  kbdOpenInput(1);
  for (;;) {
    showState();
    KEYCODE key = kbdGetKey(0, 0);
    if (key == 'q') break;
    if (key == 'l') PromptLogDisk(1, 0, 1);
    if (key == '/') ShowInfoScreen(nullptr);
  }
  conRestore();
  return 0;
}
