// Destination name masks: turning a source name into a target name by a list of masks separated
// by '|' (wildcard masks with overlays, insertions '<' '>' and deletions '/', quoted
// search-and-replace masks and quoted regular-expression masks).
#pragma once

#include "platform/wintypes.h"

// The longest name a mask may give (the out buffers hold one more character).
constexpr int kMaskNameChars = 1024;

// Applies every mask of the list in turn, each to the result of the one before. out (1,025
// characters) receives the target name; an empty out means that no valid name came out. 0.
int ApplyMaskList(const WCHAR* name, const WCHAR* maskList, WCHAR* out);
// Applies one mask: 0, or the result of ApplyRegexMask for a regular-expression mask.
int ApplyWildcardMask(const WCHAR* name, const WCHAR* mask, WCHAR* out);
// Applies a quoted regular-expression mask ("pattern"replacement"flags with R among the flags):
// 0, or -1 with an empty out (no PCRE2, a pattern that does not compile, a result that is too
// long or holds a character a name cannot hold).
int ApplyRegexMask(const WCHAR* name, const WCHAR* mask, WCHAR* out);
// The pointer to the flags of a quoted regular-expression alternative (after its third double
// quote), or null when text does not start one.
const WCHAR* IsRegexRenameMask(const WCHAR* text);
// The end of the alternative that starts at text: its '|' or its terminator. A quoted
// alternative ends only at a '|' after its third double quote.
const WCHAR* MaskAlternativeEnd(const WCHAR* text);
