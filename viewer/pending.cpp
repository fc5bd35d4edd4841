// Temporary bodies of viewer services built later; each goes when its real one lands.
#include "viewer/load.h"
#include "viewer/syntaxtheme.h"
#include "ui/screen.h"

int vwThemeBackground(DWORD*) { return 0; }
KEYCODE ViewFileByName(const WCHAR*, int) {
  uiBeep();
  return 0;
}

// Gathering marked text, the hex editor and folding come with their own work.
#include "viewer/gather.h"

int vwGatherText(int, const WCHAR*, BYTE, const BYTE*, const BYTE*, KEYCODE) {
  uiBeep();
  return 0;
}
KEYCODE vwHexEdit(const WCHAR*, ULONGLONG, ULONGLONG, int) {
  uiBeep();
  return 0;
}
const BYTE* vwToggleFold(const BYTE*, ULONGLONG*) { return nullptr; }
// The style sets come with syntax colouring: no slot is defined yet.
WORD vwSlotAttribute(int, BYTE base) { return base; }
