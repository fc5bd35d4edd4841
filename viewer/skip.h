// The skip prompt: a line number (ALPHA and WRAP) or a file offset (the other modes), with the
// suffixes % (percentage), H or X (hexadecimal) and O (octal) outside the text modes.
#pragma once

#include "platform/wintypes.h"
#include "ui/keycodes.h"

// What was typed: a number, or a percentage (a decimal fraction, at most 100).
struct SKIPINPUT {
  bool valid;
  bool percent;
  ULONGLONG number;
  double fraction;
};
SKIPINPUT vwParseSkipInput(const char* text, bool textMode);
// The new top offset for an answer in the current mode; gViewFile.size or more means the end.
ULONGLONG vwSkipTarget(ULONGLONG top, const SKIPINPUT& input);
// Asks for the position (a digit as the first key starts the input with it); returns the new
// top offset, or `top` when the prompt was left without Enter.
ULONGLONG vwSkipPrompt(ULONGLONG top, KEYCODE firstKey);
