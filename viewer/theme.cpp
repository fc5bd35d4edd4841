/*
 * Lends a console palette slot to a light theme background and later restores the saved colour.
 */
#include "viewer/theme.h"

#include "ui/screen.h"
#include "viewer/syntaxtheme.h"

VIEWPALETTE gViewPalette;

namespace {
constexpr int kLightBackgroundSlot = 15;
}

bool vwIsLightColour(DWORD rgb) {
  DWORD r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  // The weights sum to 1000, so grey 128 gives exactly 128000 and is light; grey 127 is not.
  return 587 * g + 299 * r + 114 * b >= 128000;
}

void vwAdjustPaletteForTheme(int flag) {
  if (!flag) {
    if (gViewPalette.changed) (void)conSetPaletteEntry(kLightBackgroundSlot, gViewPalette.savedRgb, nullptr);
    gViewPalette.changed = 0;
    return;
  }
  DWORD rgb = 0;
  // A second call must stop here, or savedRgb would take the theme's own colour.
  if (gViewPalette.changed || !vwThemeBackground(&rgb) || !vwIsLightColour(rgb)) return;
  DWORD old = 0;
  if (conSetPaletteEntry(kLightBackgroundSlot, rgb, &old)) {
    gViewPalette.savedRgb = old;
    gViewPalette.changed = 1;
  }
}
