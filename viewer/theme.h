// The console palette under a light syntax theme: slot 15 (the background of bright white with
// black text) takes the theme's light background for the time of a view and gets its old colour
// back afterwards.
//
// Invariant: gViewPalette.changed is set exactly while slot 15 holds the theme's colour, and
// gViewPalette.savedRgb then holds the colour it replaced.
#pragma once

#include "platform/wintypes.h"

struct VIEWPALETTE {
  int changed = 0;
  DWORD savedRgb = 0;
};
extern VIEWPALETTE gViewPalette;

// A colour (0xRRGGBB) is light when its weighted brightness reaches half the scale.
bool vwIsLightColour(DWORD rgb);
// 1: puts a light theme background into slot 15 (once; nothing without a style set or with a dark
// background). 0: puts the remembered colour back.
void vwAdjustPaletteForTheme(int flag);
