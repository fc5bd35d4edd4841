// Temporary bodies of viewer services built later; each goes when its real one lands.
#include "viewer/compare.h"
#include "viewer/syntaxtheme.h"
#include "ui/screen.h"

int vwThemeBackground(DWORD*) { return 0; }
int CompareFileCommand(int, LONG, int) {
  uiBeep();
  return 0;
}

// Folding comes with its own work.
#include "viewer/gather.h"

const BYTE* vwToggleFold(const BYTE*, ULONGLONG*) { return nullptr; }
// The style sets come with syntax colouring: no slot is defined yet.
WORD vwSlotAttribute(int, BYTE base) { return base; }
