// What the model, the settings readers and the tree operations use of the console layer: error
// reporting, busy mode, the questions and fatal stops, the key readers and the screen settings
// that the option and colour files write.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"
#include "ui/busy.h"
#include "ui/errors.h"
#include "ui/keys.h"
#include "ui/questions.h"
#include "ui/screen.h"


// ---- Screen settings handed down by start-up and the option file's reader ----
// `= {}` is the start; the owners hand a changed copy to uiSetScreenOptions.
struct SCREENOPTIONS {
  // The adjustment of a maximised screen size (the command line's size option), rows and columns.
  SHORT sRowAdjust = 0;
  SHORT sColAdjust = 0;
  // The scroll-bar glyphs every window draws with: shaded blocks until the option file asks for
  // lines (its scroll-bar character 179); a missing option file stands for the blocks.
  WCHAR wScrollTrack = 0x2591;
  WCHAR wScrollThumb = 0x2593;
  WCHAR wScrollFirst = 0x2593;
  WCHAR wScrollLast = 0x2593;
  WORD wDateExtra = 0;  // four-digit years: 2, else 0
};
extern SCREENOPTIONS gScreenOptions;
void uiSetScreenOptions(const SCREENOPTIONS& options);
