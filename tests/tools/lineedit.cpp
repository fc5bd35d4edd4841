// The line editor in a program of the lower layers only (platform, settings and the screen layer),
// as the option editor and the other small programs use it: no file layer, no model, no hooks.
//
// lineedit: shows "NAME:" with a field of history kind 15 and, after each answer, "Answer <key>
// [<text>]" on the row above; Esc ends. The history lives in memory for the run.
#include <cstdio>
#include <string>

#include "platform/console.h"
#include "platform/wstr.h"
#include "ui/edit.h"
#include "ui/history.h"
#include "ui/keys.h"
#include "ui/screen.h"

int main() {
  std::string why;
  if (conAttachTerminal(&why) != 0) {
    std::fprintf(stderr, "lineedit: %s\n", why.c_str());
    return 1;
  }
  conInit();
  kbdOpenInput(1);
  conClearBox(0, 0, gyLast, gxLast, gAttrFrames);

  WCHAR field[42];
  const std::u16string blank(40, u' ');
  for (;;) {
    wcscpy(field, blank.c_str());
    conClearBox(gyCmd1, 0, gyCmd1, gxLast, gAttrFrames);
    conPutText(gyCmd1, 0, "NAME:", gAttrFrames);
    KEYCODE key = EditInputLine(gyCmd1, 6, field, 'x', HIST_FILENAME, 2, 0, 0, 0, 0);
    if (key == KEY_ESC) break;
    char line[200];
    std::snprintf(line, sizeof line, "Answer %04X [%s]", unsigned(key), wideToUtf8(field).c_str());
    conClearBox(gyCmd1 - 1, 0, gyCmd1 - 1, gxLast, gAttrFrames);
    conPutText(WORD(gyCmd1 - 1), 0, line, gAttrFrames);
  }
  histFreeAll();
  conRestore();
  return 0;
}
