// The compare screen of the built-in compare (viewer/lfc.h): lfcCompareFiles loads two files,
// tells identical ones at once and otherwise lines them up and shows them side by side (or one
// above the other) until the user leaves.
#pragma once

#include "ui/keycodes.h"
#include "viewer/lfc.h"

// The five colour elements.
enum { LFC_COLOR_FRAME, LFC_COLOR_EQUAL, LFC_COLOR_LINENUM, LFC_COLOR_MATCH, LFC_COLOR_DIFF };

// The compare's screen state.
struct LFCSCREEN {
  // The compare on screen (null outside a compare); the key bars read its options.
  LFCCONTEXT* context = nullptr;
  // The colours of WFC.INI (elements in the order above; 0: not set).
  BYTE colors[5] = {};
};
extern LFCSCREEN gLfcScreen;

// 0: identical, or lined up and similar; 1: the user left a compare of differing files; 2: an
// error (reported).
WORD lfcCompareFiles(const WCHAR* path1, const WCHAR* path2);
// The effective colour of an element: the monochrome set, QCOLORS.INI (unless file colours are
// off), the colour setup, WFC.INI, the default.
BYTE lfcColor(int element);
void lfcDrawScreen(LFCCONTEXT& c);
void lfcDrawKeyBar(int modifier);
[[nodiscard]] int lfcLineUpProgress(LFCCONTEXT* c, int done, int total);
void lfcColorSetup(LFCCONTEXT& c);
void lfcShowIdentical();
// Reads WFC.INI's colours (once at start-up).
void lfcLoadColors();
// One key of the compare screen: 0 go on, -1 leave, 2 out of memory.
[[nodiscard]] int lfcRunKey(LFCCONTEXT& c, KEYCODE key);
