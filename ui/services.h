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


// ---- Screen settings written when the option file is read ----
// Size (0 for a maximised dimension, with the adjustment in gScreenOptions.sRowAdjust / gScreenOptions.sColAdjust; 0x7FFF for
// the current size), scroll-bar glyphs, the thousands separator, four-digit years (2, else 0).
extern SHORT gScreenOptions.sRowAdjust;
extern SHORT gScreenOptions.sColAdjust;
extern WCHAR gScreenOptions.wScrollTrack;
extern WCHAR gScreenOptions.wScrollThumb;
extern WCHAR gScreenOptions.wScrollFirst;
extern WCHAR gScreenOptions.wScrollLast;
extern WORD gScreenOptions.wDateExtra;
