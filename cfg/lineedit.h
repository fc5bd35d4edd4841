// The one-line text editor of the option editor: a field on row 32 from column 5, at most 73
// columns wide (a longer field scrolls sideways), with insert and overwrite mode, word moves and
// the clipboard.
#pragma once

#include <string>

#include "cfg/keys.h"

// Edits `text`, whose length is the field's (pad it with blanks). Enter stores the text without
// its trailing blanks and returns 13; Esc and line feed leave `text` as it was and return their
// key. With `fixedMode` Insert does not switch modes.
CFGKEY cfgEditLine(std::string& text, bool fixedMode);

// Paste (mode 2): the clipboard's first line, at most 256 characters, in the OEM code page.
// Copy (any other mode): `text` goes to the clipboard. Returns the length handled.
size_t cfgClipboard(int mode, std::string& text);

// Insert mode, remembered for the whole run.
extern bool gfCfgInsertMode;
