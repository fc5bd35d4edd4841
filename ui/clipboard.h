// Clipboard text for the line editor, the history window and the file windows' name copies.
#pragma once

#include "platform/wintypes.h"

// Operation 1 empties the clipboard and puts `length` characters of `text` (terminator included)
// there as Unicode text; 2 appends them to the clipboard's text (the line end the text ends with,
// gHistToggles.bGatherGap times, between the two; as 1 when the clipboard holds no text); 3 empties it;
// operation 0 reads the clipboard's text into `out` (room for 1025 characters), with `fFirstLine`
// cut at its first line end, always at 1024 characters (a beep when cut). With a file list (full
// paths each ended by a NUL, the list by an empty string), 1 and 2 also put it as a list of files
// and return its length in bytes. Returns the length, or -1 (and a beep) when the clipboard
// cannot be used.
int ClipboardText(int operation, const WCHAR* text, int length, int fFirstLine, WCHAR* out,
                  const WCHAR* fileList = nullptr);
