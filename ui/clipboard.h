// Clipboard text for the line editor, the history window and the file windows' name copies.
#pragma once

#include "platform/wintypes.h"

// Operation 1 empties the clipboard and puts `length` characters of `text` (terminator included)
// there as Unicode text; operation 0 reads the clipboard's text into `out` (room for 1025
// characters), with `fFirstLine` cut at its first line end, always at 1024 characters (a beep when
// cut). Returns the length, or -1 (and a beep) when the clipboard cannot be used.
int ClipboardText(int operation, const WCHAR* text, int length, int fFirstLine, WCHAR* out);
