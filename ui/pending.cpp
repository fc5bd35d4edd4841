// Placeholders for services later pieces of work build (see pending.h).
#include "ui/pending.h"

#include <string>

#include "ui/screen.h"

int ShowErrorText(int, const char* text) {
  std::string line = std::string("Error: ") + text;
  conClearBox(gyMsg, 0, gyMsg, gxLast, gAttrFrames);
  conPutText(gyMsg, 0, line.c_str(), gAttrFrames);
  uiBeep();
  return 0;
}
