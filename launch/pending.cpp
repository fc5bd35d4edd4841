// Placeholder for the menu script generator (launch/menufile.h) until it lands: it beeps and runs
// nothing.
#include "launch/menufile.h"
#include "ui/screen.h"

int GenerateMenuBatch(LONG, int, int, int) {
  uiBeep();
  return 0;
}
