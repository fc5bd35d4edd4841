// Case of characters and strings, as the Windows character calls give it.
//
// The wide forms use the Unicode simple case mapping (one unit to one unit; surrogates and
// characters without a simple mapping stay as they are). The 8-bit forms change ASCII letters
// only: the ANSI page is UTF-8, where a case change could change a text's length.
#pragma once

#include "platform/wintypes.h"

// Called with a pointer whose high bits are zero, CharUpperW and CharLowerW take its low word as
// one character and return the changed character the same way, as Windows does.
LPWSTR CharUpperW(LPWSTR s);
LPWSTR CharLowerW(LPWSTR s);
DWORD CharUpperBuffW(LPWSTR s, DWORD length);
DWORD CharLowerBuffW(LPWSTR s, DWORD length);
BOOL IsCharAlphaW(WCHAR c);

LPSTR CharUpperA(LPSTR s);
LPSTR CharLowerA(LPSTR s);
DWORD CharUpperBuffA(LPSTR s, DWORD length);
DWORD CharLowerBuffA(LPSTR s, DWORD length);
