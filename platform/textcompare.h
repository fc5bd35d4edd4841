// Text comparison: the Windows comparison calls the program sorts and searches with.
//
// These are the layer's own orders, defined here, not a copy of any Windows locale table:
//
// - Folding: each code point is decomposed canonically (precomposed letters become a base letter
//   and combining marks), then, with NORM_IGNORENONSPACE, the combining marks (categories Mn, Mc,
//   Me) are dropped and, with NORM_IGNORECASE, the rest is case-folded. Folded texts compare by
//   code point (not by UTF-16 unit), so "Ä", "a\u0308" and "a" are equal under both flags, "ä"
//   and "Ä" under NORM_IGNORECASE only. Combining marks are not reordered canonically.
// - `lstrcmpW` compares the decomposed texts without folding; `lstrcmpiW` folds case only.
// - `StrCmpLogicalW` ("natural" order): runs of the ASCII digits 0-9 compare as numbers of any
//   length (leading zeros do not count, so "file9" < "file10" and "a01" equals "a1"); everything
//   else compares as `lstrcmpiW` does, code point by code point. A digit against another
//   character compares by the digit's code point, so digits sort after blanks and most
//   punctuation and before letters, consistently for every digit.
//
// An unpaired surrogate is taken as the code point of its unit. A null string sorts before every
// other string, an empty one before every non-empty one.
#pragma once

#include "platform/wintypes.h"

using LCID = DWORD;
constexpr LCID LOCALE_INVARIANT = 0x007F;
constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;

constexpr DWORD NORM_IGNORECASE = 0x00000001;
constexpr DWORD NORM_IGNORENONSPACE = 0x00000002;

constexpr int CSTR_LESS_THAN = 1;
constexpr int CSTR_EQUAL = 2;
constexpr int CSTR_GREATER_THAN = 3;

// Compares cchA units of a with cchB units of b (-1: up to the terminator) under the flags above;
// any other flag, or a null string, fails with 0 and ERROR_INVALID_PARAMETER. Every locale
// identifier is served by the one order described above.
int CompareStringW(LCID locale, DWORD flags, LPCWSTR a, int cchA, LPCWSTR b, int cchB);
// -1, 0 or 1.
int lstrcmpW(LPCWSTR a, LPCWSTR b);
int lstrcmpiW(LPCWSTR a, LPCWSTR b);
int StrCmpLogicalW(LPCWSTR a, LPCWSTR b);

// The first place in text where what matches ignoring case and non-spacing marks (the folding of
// CompareStringW with NORM_IGNORECASE | NORM_IGNORENONSPACE, over the same number of units), or
// null; an empty `what` matches at the start.
const WCHAR* FindTextNoCase(const WCHAR* text, const WCHAR* what);
