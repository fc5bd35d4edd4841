#include "viewer/theme.h"

#include "ui/screen.h"
#include "viewer/syntaxtheme.h"

int gfPaletteChanged = 0;
DWORD gdwSavedPaletteRGB = 0;

namespace {
constexpr int kLightBackgroundSlot = 15;
}

bool vwIsLightColour(DWORD rgb) {
  DWORD r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  return 587 * g + 299 * r + 114 * b >= 128000;
}

void vwAdjustPaletteForTheme(int flag) {
  if (!flag) {
    if (gfPaletteChanged) (void)conSetPaletteEntry(kLightBackgroundSlot, gdwSavedPaletteRGB, nullptr);
    gfPaletteChanged = 0;
    return;
  }
  DWORD rgb = 0;
  if (gfPaletteChanged || !vwThemeBackground(&rgb) || !vwIsLightColour(rgb)) return;
  DWORD old = 0;
  if (conSetPaletteEntry(kLightBackgroundSlot, rgb, &old)) {
    gdwSavedPaletteRGB = old;
    gfPaletteChanged = 1;
  }
}
