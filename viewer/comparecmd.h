// The compare command and the compare programs: the file window's COMPARE (a prompt for the
// second file with defaults and suggestions, or two tagged files), the byte compare that decides
// whether the files differ, and the program that then shows them: the user's compare command of
// QDR.INI, or the built-in compare when none is set.
//
// An outside program gets each file as one word of its command line (its host path quoted for
// sh), whatever characters the name holds.
#pragma once

#include <string>
#include <string_view>

#include "platform/wintypes.h"

// The second file of a compare from what was typed: empty (or the first file's own folder) means
// the first file with ".BAK" for its extension; a bare name or ".\name" is taken in the first
// file's folder; a folder ending in '\' gets the first file's name. A path as this system writes
// it ('/' or "~/" first) is taken in its drive form.
std::u16string ResolveCompareName(std::u16string_view first, std::u16string_view typed);
// The first file's name with its extension replaced by ".BAK" (appended without a dot).
std::u16string BakName(std::u16string_view name);
// Whether two paths name one file (device and inode, links followed); false when either is missing.
bool SameFile(const WCHAR* a, const WCHAR* b);

// The one-line WFC.BAT rewrite: the arguments of `line` after the program with %1 as "-z", %6 as
// the screen size "-a<rows>,<cols>", %2 and %4 the first file, %3 and %5 the second (each as one
// quoted sh word); other text as it stands, up to a line feed.
std::u16string RewriteWfcArguments(std::string_view arguments, const WCHAR* first, const WCHAR* second, int rows,
                                   int cols);
// Splits a WFC.BAT line (without its '@') into program and arguments: a quoted program ends at its
// closing quote, else at the first blank followed by '-' or '%'.
void SplitWfcLine(std::string_view line, std::string* program, std::string* arguments);

// The built-in compare on the two files: lfcCompareFiles' result.
WORD lfcCompareLocal(LONG fileIndex, const WCHAR* first, const WCHAR* second, int alternate);
// The compare program of QDR.INI (the alternate one with the flag), or the built-in compare when
// it is empty: 0xFFFF after a program that is not WFC, the WFC exit code, the built-in compare's
// result, or 0 when the program cannot be found.
WORD RunCompareProgram(LONG fileIndex, const WCHAR* first, const WCHAR* second, int alternate);
