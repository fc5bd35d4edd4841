// The first screen the program shows, and the wait for a key that ends the run for now.
#include <string>

#include "core/startup.h"
#include "platform/console.h"
#include "ui/keys.h"
#include "ui/screen.h"

void DrawFirstScreen() {
  conClearBox(0, 0, gyLast, gxLast, gAttrNormal);
  conDrawHLine(0, 0, gnCols, 0xC9, 0xCD, 0xBB, gAttrFrames);
  for (WORD row = 1; row < gyFrameBottom; ++row) {
    conPutText(row, 0, "\xBA", gAttrFrames);
    conPutText(row, gxLast, "\xBA", gAttrFrames);
  }
  conDrawHLine(gyFrameBottom, 0, gnCols, 0xC8, 0xCD, 0xBC, gAttrFrames);
  std::u16string caption = std::u16string(u" Quadrl64 v") + kProgramVersion + u" ";
  conPutTextW(0, 2, caption.c_str(), gAttrFrames);

  // The folder the program started in, and the paths it was given, fitted inside the frame.
  int width = gnCols - 4;
  std::u16string line(size_t(kGridCols) + 1, u'\0');
  WORD row = 2;
  FitPathMiddle(line.data(), gszStartDir, width);
  conPutTextW(row++, 2, line.c_str(), gAttrNormal);
  for (const auto& path : gaszPosixPaths) {
    if (row >= gyWinLast) break;
    FitPathMiddle(line.data(), path.c_str(), width);
    conPutTextW(row++, 2, line.c_str(), gAttrNormal);
  }

  conClearBox(gyCmd1, 0, gyMsg, gxLast, gAttrFrames);
  conPutText(gyMsg, 1, "Press any key to leave Quadrell.", gAttrFrames);
}

void WaitForAnyKey() {
  for (;;) {
    KEYCODE key = kbdReadKeyEvent(1, &gKeyDetail);
    if (key == KEY_REDRAW)
      DrawFirstScreen();
    else if (key)
      return;
  }
}
