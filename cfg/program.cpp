// The start and end of QDR_CFG.
#include "cfg/program.h"

#include <cstdio>

#include "cfg/console.h"
#include "cfg/keys.h"
#include "cfg/options.h"
#include "cfg/pages.h"
#include "platform/console.h"
#include "platform/wstr.h"
#include "settings/cfgexit.h"

namespace {

// A terminal smaller than 80 x 34: the user is told, and may enlarge it to go on. Returns true
// when it became large enough, false when a key was pressed.
bool tooSmall() {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  for (;;) {
    COORD size = cfgConsoleSize();
    if (size.X >= CFG_COLS && size.Y >= CFG_ROWS) {
      cfgClearScreen();
      return true;
    }
    cfgClearScreen();
    char text[100];
    std::snprintf(text, sizeof text, "QDR_CFG needs a window of 80 columns and 34 rows; this one has %d x %d.",
                  size.X, size.Y);
    cfgPutText(1, 1, text, CFG_BRIGHT);
    cfgPutText(2, 1, "Make the window larger to go on, or press any key to leave.", CFG_PLAIN);
    for (bool resized = false; !resized;) {
      INPUT_RECORD rec;
      DWORD n = 0;
      if (!ReadConsoleInputW(in, &rec, 1, &n) || n == 0) return false;
      if (rec.EventType == WINDOW_BUFFER_SIZE_EVENT) resized = true;
      if (rec.EventType == KEY_EVENT && cfgKeyFromRecord(rec.Event.KeyEvent)) return false;
    }
  }
}

}  // namespace

CfgArguments cfgParseArguments(const std::vector<std::u16string>& args) {
  CfgArguments parsed;
  size_t at = 0;
  if (!args.empty() && args[0].size() == 3 && _wcsicmp(args[0].c_str(), u"/NC") == 0) {
    parsed.ownBuffer = false;
    at = 1;
  }
  if (at < args.size()) parsed.iniPath = args[at];
  return parsed;
}

int cfgRun(const CfgArguments& args, unsigned sizeWaitMs) {
  if (!cfgConsoleOpen(args.ownBuffer, sizeWaitMs) && !tooSmall()) {
    cfgConsoleClose();
    return CFG_EXIT_NOT_RUN;
  }
  cfgInitFolders();
  cfgLoadIni(args.iniPath);
  cfgSetInputMode();
  int result = cfgPageLoop();
  cfgRestoreInputMode();
  cfgConsoleClose();
  return result == cfgkey::F3 ? CFG_EXIT_SAVED : CFG_EXIT_NOT_SAVED;
}
