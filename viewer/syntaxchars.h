// ASCII character tests of the syntax readers, formatters and lexers (the locale never changes
// them: units of 128 and above are no letters, digits or blanks here).
#pragma once

#include "platform/wintypes.h"

inline WCHAR asciiLower(WCHAR u) { return u >= u'A' && u <= u'Z' ? WCHAR(u + 32) : u; }
inline bool isAsciiLetter(WCHAR u) { return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z'); }
inline bool isAsciiDigit(WCHAR u) { return u >= u'0' && u <= u'9'; }
inline bool isAsciiAlnum(WCHAR u) { return isAsciiLetter(u) || isAsciiDigit(u); }
