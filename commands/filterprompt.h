// The filter prompt of the windows.
#pragma once

#include "platform/wintypes.h"

// Asks for a filter (or, with a text, applies it without asking) for the current pane: 1 when a
// filter was stored, 0 when the prompt was left without one. `cursorIndex` is the file list
// entry under the cursor or -1; `fQuiet` suppresses the prompt's own messages.
int PromptFilter(const WCHAR* text, LONG cursorIndex, int fQuiet);
