// The password of the archive being worked on, its prompt, the password switch of an external
// archiver's command line, and the column skipper of the list-output parser.
#pragma once

#include <string>

#include "platform/wintypes.h"

constexpr size_t ARC_PASSWORD_CHARS = 254;
// The one password buffer of the archive code. While a prompt edits it, it holds the typed text
// filled with blanks; otherwise the password alone.
extern WCHAR gszArchivePassword[ARC_PASSWORD_CHARS + 1];

// Empties the password buffer, wiping what it held.
void ClearArchivePassword();
// "Password:" on the command rows, the input masked: 1 when a password was entered (any ending
// key but Esc), 0 on Esc (the buffer is then emptied). The password is the typed text without
// the trailing blanks of the field.
[[nodiscard]] int AskArchivePassword();
// Appends the password switch of gOpenArchive.pArchiver's program: " -P " (Zip/), " -P" (RAR
// signature), " -p" (7-Zip), " -pass=" (PKZip for Windows), " -g" (Arj, Jar), else " -s".
void ArchiverPasswordSwitch(std::u16string& command);
// The position in a listing line reached after skipping n blank-separated columns (blanks and the
// box line 0xB3 between them) and the blanks behind them.
WORD arcSkipColumns(const char* line, int n);
