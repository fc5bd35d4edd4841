// A fake long operation in a real terminal, driven by tests/e2e/busy.sh: busy mode (two nested
// levels, as a command that calls a busy helper), the clock and the spinner, the progress line,
// and Esc answered by "Cancel operation?". Arguments: the number of steps and the milliseconds
// of each. Exit code 0 when all steps ran, 2 when the user cancelled.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/startup.h"
#include "platform/console.h"
#include "platform/sync.h"
#include "platform/winerror.h"
#include "ui/busy.h"
#include "ui/progress.h"
#include "ui/questions.h"
#include "ui/screen.h"
#include "ui/services.h"

int main(int argc, char* argv[]) {
  int steps = argc > 1 ? std::atoi(argv[1]) : 200;
  DWORD stepMs = argc > 2 ? DWORD(std::atoi(argv[2])) : 50;
  std::string why;
  if (conAttachTerminal(&why) != ERROR_SUCCESS) {
    std::fprintf(stderr, "busydemo: %s\n", why.c_str());
    return 1;
  }
  InitEnvironment();
  conInit();
  conSetCursorMode(0);
  ghConIn = GetStdHandle(STD_INPUT_HANDLE);
  FlushConsoleInputBuffer(ghConIn);

  conClearBox(0, 0, gyLast, gxLast, gAttrNormal);
  conDrawHLine(0, 0, gnCols, 0xC9, 0xCD, 0xBB, gAttrFrames);
  for (WORD row = 1; row < gyFrameBottom; ++row) {
    conPutText(row, 0, "\xBA", gAttrFrames);
    conPutText(row, gxLast, "\xBA", gAttrFrames);
  }
  conDrawHLine(gyFrameBottom, 0, gnCols, 0xC8, 0xCD, 0xBC, gAttrFrames);
  conClearBox(gyCmd1, 0, gyMsg, gxLast, gAttrFrames);
  conPutText(2, 2, "Busy demo: a long operation", gAttrNormal);
  gfClockShown = 1;
  SetClockRunning(1);

  SetBusy(1);
  SetBusy(1);
  ShowProgress(ProgressMode::Start, steps);
  int done = 0;
  bool cancelled = false;
  for (; done < steps; ++done) {
    Sleep(stepMs);
    ShowProgress(ProgressMode::AddBytes, 1);
    if (AskCancelOperation()) {
      cancelled = true;
      break;
    }
  }
  ShowProgress(ProgressMode::End, 0);
  SetBusy(0);
  SetBusy(0);

  char result[80];
  if (cancelled)
    std::snprintf(result, sizeof result, "Cancelled after %d of %d steps", done + 1, steps);
  else
    std::snprintf(result, sizeof result, "Completed %d steps", steps);
  conPutText(4, 2, result, gAttrNormal);
  conPutText(gyMsg, 1, "Press any key", gAttrFrames);
  kbdGetKey(0, 0);
  SetClockRunning(0);
  conRestore();
  std::printf("%s\n", result);
  return cancelled ? 2 : 0;
}
