// A prompt with a history, for the end-to-end checks of the line editor (not part of QDR64).
//
// promptdemo HISTORYFILE: shows "NAME:" with a field of history kind 15 (F2 to F6 enabled) and,
// after each answer, "Answer <key> [<text>]" on the row above; Esc saves the history to the file
// and ends. A close, hang-up or termination saves it too.
#include <cstdio>
#include <string>

#include "core/startup.h"
#include "fs/pathsvc.h"
#include "platform/console.h"
#include "platform/pathmap.h"
#include "platform/wstr.h"
#include "ui/closing.h"
#include "ui/edit.h"
#include "core/histfile.h"
#include "ui/history.h"
#include "ui/hooks.h"
#include "ui/keys.h"
#include "ui/screen.h"

namespace {

void closeWork() { histSaveFile(0, nullptr, 0, 0, 0); }

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: promptdemo HISTORYFILE\n");
    return 2;
  }
  std::string why;
  if (conAttachTerminal(&why) != 0) {
    std::fprintf(stderr, "promptdemo: %s\n", why.c_str());
    return 1;
  }
  std::u16string hist = hostToDrivePath(argv[1]);
  wcscpy(gszHistFile, hist.c_str());
  InitEnvironment();
  gCoreHooks.closeWork = closeWork;
  histLoadFile(1);
  conInit();
  kbdOpenInput(1);
  conClearBox(0, 0, gyLast, gxLast, gAttrFrames);

  WCHAR field[42];
  std::u16string blank(40, u' ');
  wcscpy(field, blank.c_str());
  for (;;) {
    conClearBox(gyCmd1, 0, gyCmd1, gxLast, gAttrFrames);
    conPutText(gyCmd1, 0, "NAME:", gAttrFrames);
    KEYCODE key = EditInputLine(gyCmd1, 6, field, 'x', HIST_FILENAME, 2, 0, 0, 0x3E, 0);
    if (key == 27) break;
    std::u16string text(field);
    for (auto& c : text)
      if (c == 1) c = u'|';  // the cursor mark of a function key's hand-off
    char line[200];
    std::snprintf(line, sizeof line, "Answer %04X [%s]", unsigned(key), wideToUtf8(text).c_str());
    conClearBox(gyCmd1 - 1, 0, gyCmd1 - 1, gxLast, gAttrFrames);
    conPutText(WORD(gyCmd1 - 1), 0, line, gAttrFrames);
    // Enter starts a fresh answer; a function key hands the text back for the next call.
    if (key == 13) {
      wcscpy(field, blank.c_str());
    } else {
      std::u16string again(field);
      if (again.size() < 40) again.resize(40, u' ');
      wcscpy(field, again.c_str());
    }
  }
  histSaveFile(0, nullptr, 0, 0, 0);
  histFreeAll();
  conRestore();
  return 0;
}
