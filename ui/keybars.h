// The command key bars: the three bottom rows show the commands of the window that owns the
// keyboard (gScreenState), one bar per window and modifier (plain, Ctrl, Alt, and for some
// screens Shift). Every label registers a hot spot, so the bars are also the mouse menu.
//
// Invariant: a bar is drawn once per change of screen state or modifier (or when forced); the
// last drawn pair is remembered even for screens that draw nothing.
#pragma once

#include "platform/wintypes.h"

// Draws the bar of the current screen state for a modifier (0 plain, 1 Ctrl, 2 Alt, 3 Shift)
// unless busy or browsing, or when it is the bar last drawn and `fForce` is 0; then
// gwModifierBar is that modifier.
void ShowKeyBar(WORD modifier, int fForce);
// Before a command loop reads its next key: when gfRedrawKeyBar asks for it, the plain bar;
// else, when anything was written over the three rows since the bar was drawn (an error, a
// notice, a progress text), the bar that stood there again; then gfRedrawKeyBar is cleared. The
// last cell of the message row belongs to the clock's macro marks and does not count.
void RedrawCoveredKeyBar();
// The open archive's name and its reader's library in " (%s)", fitted to 47 columns at column 12
// of the message row.
void uiDrawArchiveCaption();
