// Temporary bodies of viewer services built later; each goes when its real one lands.
#include "viewer/compare.h"
#include "viewer/load.h"
#include "viewer/syntaxtheme.h"
#include "ui/screen.h"

int vwThemeBackground(DWORD*) { return 0; }
int CompareFileCommand(int, LONG, int) {
  uiBeep();
  return 0;
}
KEYCODE ViewFileByName(const WCHAR*, int) {
  uiBeep();
  return 0;
}
