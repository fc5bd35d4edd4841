// Shows the key code of every key the command loops' reader delivers, for the end-to-end checks
// of the keyboard in a real terminal. The tree window's key bar stands on the bottom rows, so a
// click on a label shows the label's key. Ctrl+Q ends it.
#include <cstdio>
#include <string>

#include "core/model.h"
#include "platform/console.h"
#include "platform/winerror.h"
#include "ui/keybars.h"
#include "ui/keys.h"
#include "ui/hooks.h"
#include "ui/screen.h"
#include "windows/windowbars.h"

namespace {

constexpr KEYCODE kQuit = KEY_CTRL + 'Q';

void draw(int count, KEYCODE last, DWORD detail, const std::string& recent) {
  conClearBox(0, 0, gyFrameBottom, gxLast, gAttrNormal);
  conPutText(0, 0, "keyshow: every key's code; Ctrl+Q ends", gAttrNormal);
  char line[160];
  std::snprintf(line, sizeof line, "count: %d", count);
  conPutText(2, 0, line, gAttrNormal);
  std::snprintf(line, sizeof line, "last: 0x%04X detail 0x%08X", unsigned(last), unsigned(detail));
  conPutText(3, 0, line, gAttrNormal);
  std::string keys = "keys:" + recent;
  conPutText(4, 0, keys.c_str(), gAttrNormal);
  gScreenState = SCREEN_TREE;
  ShowKeyBar(0, 1);
}

}  // namespace

int main() {
  std::string why;
  if (conAttachTerminal(&why) != ERROR_SUCCESS) {
    std::fprintf(stderr, "keyshow: %s\n", why.c_str());
    return 1;
  }
  conDetectHost();
  conInit();
  conSetCursorMode(0);
  kbdOpenInput(1);
  gnDisks = 1;
  // The tree window's bar is drawn from its key table, as the program installs it.
  gWindowHooks.keyBar = DrawWindowKeyBar;

  int count = 0;
  KEYCODE last = 0;
  std::string recent;
  draw(count, last, 0, recent);
  for (;;) {
    KEYCODE key = kbdReadKeyEvent(1, &gKeyDetail);
    if (key == kQuit) break;
    if (key == KEY_REDRAW) {
      draw(count, last, gKeyDetail, recent);
      continue;
    }
    if (!key) continue;
    ++count;
    last = key;
    char code[16];
    std::snprintf(code, sizeof code, " %04X", unsigned(key));
    recent += code;
    if (recent.size() > 75) recent.erase(0, recent.size() - 75);
    draw(count, last, gKeyDetail, recent);
  }
  conRestore();
  return 0;
}
