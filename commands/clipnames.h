// "Copy to clipboard:" - the name, part of the name, path, date or information line of the
// current entry or directory, or the names of every tagged entry, as text, as a list of files, or
// both; and the OEM form of the clipboard text service. The texts go to other programs of this
// system: paths and names in their host form ("/home/x/a.txt"), tagged lines ended by "\n"; the
// file list keeps the drive form (the clipboard turns it into URIs of host paths).
#pragma once

#include <string>

#include "core/model.h"

// The prompt's options, kept for the run (F12 resets them).
struct CLIPOPTIONS {
  BYTE bCase = 0;        // 0 retain, 1 upper, 2 lower
  BYTE fShortNames = 0;  // 0 long names, 1 short
  BYTE bDelimiter = 0;   // tagged list: 0 line end ("\n"), 1 space, 2 comma, 3 semicolon, 4 Tab
  BYTE fNoPaths = 0;     // tagged list: names only
  BYTE fResultant = 0;   // links replaced by their targets
  BYTE fUnc = 0;         // a network drive's name in place of its letter
  BYTE fSlashes = 0;     // forward slashes
  BYTE bForm = 0;        // 0 text, 1 file list, 2 both
};
extern CLIPOPTIONS gClipOptions;

// ClipboardText with len characters of OEM text (converted to UTF-16, one line); len 0 calls it
// without text.
[[nodiscard]] int ClipboardTextOem(int op, const char* oemText, int len);

// The command: index is the file list slot of the current entry, or -1 for the tree's current
// directory. Returns the key that ended it (0 for Esc).
KEYCODE CopyNamesToClipboard(LONG index);

// The text a copy key (N, B, E, F, P, M, I) gives for an entry or (entry null) the current
// directory with the current options, or false after an error was reported (a path too long).
[[nodiscard]] bool ClipNameText(const ENTRYHEAD* entry, char key, std::u16string& text);
