// Temporary bodies of viewer services built later; each goes when its real one lands.
#include "viewer/load.h"
#include "ui/screen.h"

KEYCODE ViewFileByName(const WCHAR*, int) {
  uiBeep();
  return 0;
}

// Gathering marked text and the hex editor come with their own work.
#include "viewer/gather.h"

int vwGatherText(int, const WCHAR*, BYTE, const BYTE*, const BYTE*, KEYCODE) {
  uiBeep();
  return 0;
}
KEYCODE vwHexEdit(const WCHAR*, ULONGLONG, ULONGLONG, int) {
  uiBeep();
  return 0;
}
