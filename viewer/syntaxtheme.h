// The syntax style set's colours as the viewer needs them outside the syntax pipeline.
#pragma once

#include "platform/wintypes.h"

// 1 with the background colour (0xRRGGBB) of the current style set: its default style's background
// when that style defines one, else the set's global default background; 0 when no style set is
// loaded or it has no background.
int vwThemeBackground(DWORD* rgb);
// The attribute of a style slot of the style set in force, `base` when the slot is not defined.
WORD vwSlotAttribute(int slot, BYTE base);
