// The built-in viewer on one file, for the end-to-end checks of the viewer (not part of QDR64).
//
// viewfile PATH: draws a backdrop ("BACKDROP" on row 5), views the file, and when the view ends
// writes "Viewer returned <result>" on the backdrop's next row and waits for a key; Esc ends.
#include <cstdio>
#include <string>

#include "core/regex.h"
#include "core/startup.h"
#include "platform/console.h"
#include "platform/pathmap.h"
#include "platform/wstr.h"
#include "settings/colors.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "viewer/load.h"

int main(int argc, char* argv[]) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: viewfile PATH\n");
    return 2;
  }
  std::string why;
  if (conAttachTerminal(&why) != 0) {
    std::fprintf(stderr, "viewfile: %s\n", why.c_str());
    return 1;
  }
  InitEnvironment();
  conInit();
  kbdOpenInput(1);
  ProbePcre2();  // the search's regular expressions, as the program binds them at start
  std::u16string path = hostToDrivePath(argv[1]);
  for (;;) {
    conClearBox(0, 0, gyLast, gxLast, gAttrFrames);
    conPutText(5, 0, "BACKDROP", gAttrFrames);
    int result = ViewFile(0, 0, 0, -1, path.c_str(), 0, 0);
    char line[64];
    std::snprintf(line, sizeof line, "Viewer returned %d", result);
    conPutText(6, 0, line, gAttrFrames);
    KEYCODE key = kbdGetKey(0, 0);
    if (key == KEY_ESC) break;
  }
  conRestore();
  return 0;
}
