// Command lines run in the program's terminal, for the end-to-end checks of the hand-over to a
// child and back (not part of QDR64).
//
// rundemo: shows "CMD:" and runs each line typed there through RunShellCommand; after each run
// "Ran <code> [<line>]" stands on the row above. Esc ends.
#include <cstdio>
#include <string>

#include "core/startup.h"
#include "launch/run.h"
#include "platform/console.h"
#include "platform/wstr.h"
#include "ui/edit.h"
#include "ui/history.h"
#include "ui/keys.h"
#include "ui/screen.h"

int main() {
  std::string why;
  if (conAttachTerminal(&why) != 0) {
    std::fprintf(stderr, "rundemo: %s\n", why.c_str());
    return 1;
  }
  InitEnvironment();
  conInit();
  kbdOpenInput(1);
  conClearBox(0, 0, gyLast, gxLast, gAttrFrames);
  const std::u16string blank(60, u' ');
  WCHAR field[62];
  for (;;) {
    wcscpy(field, blank.c_str());
    conClearBox(gyCmd1, 0, gyCmd1, gxLast, gAttrFrames);
    conPutText(gyCmd1, 0, "CMD:", gAttrFrames);
    KEYCODE key = EditInputLine(gyCmd1, 5, field, 'x', HIST_FILENAME, 2, 0, 0, 0, 0);
    if (key == 27) break;
    std::u16string line(field);
    while (!line.empty() && line.back() == u' ') line.pop_back();
    WORD code = RunShellCommand(1, 0, 0, 0, line.c_str(), nullptr);
    char text[200];
    std::snprintf(text, sizeof text, "Ran %u [%s]", unsigned(code), wideToUtf8(line).c_str());
    conClearBox(gyCmd1 - 1, 0, gyCmd1 - 1, gxLast, gAttrFrames);
    conPutText(WORD(gyCmd1 - 1), 0, text, gAttrFrames);
  }
  conRestore();
  return 0;
}
