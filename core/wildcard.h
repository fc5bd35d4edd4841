// Wildcard matching of names, name parts and paths, without regard to case.
//
// '*' matches any run (also none), '?' one character, "**" like '*' but across backslashes under
// WM_DEEPSTAR, and a set is the characters between U+25C4 and U+25BA (square brackets are
// ordinary characters, since they are legal in names): a first '!' or '^' negates it, "a-z" is
// a range, a '-' just before the closing mark is a member, and the first character after the
// opening (or the negation) is always a member. Pattern and name characters are both folded to
// lower case before every comparison.
#pragma once

#include "platform/wintypes.h"

constexpr DWORD WM_NOSLASH = 0x01;    // '?', '*' and sets never match '/'
constexpr DWORD WM_NOESCAPE = 0x02;   // a backslash is an ordinary pattern character
constexpr DWORD WM_STOPATDOT = 0x04;  // only the name part before the last dot is matched
constexpr DWORD WM_PATHSEP = 0x08;    // a single '*' does not cross a backslash
constexpr DWORD WM_DEEPSTAR = 0x10;   // "**" crosses backslashes; "**\" may stand for no folder
constexpr DWORD WM_PREFIX = 0x20;     // a name that ends where the pattern expects more matches

constexpr DWORD WILD_NAMEEXT = 7;      // filter name and extension patterns, name searches
constexpr DWORD WILD_LEVEL = 11;       // command-file paths: '*' within one level
constexpr DWORD WILD_DEEP = 27;        // never-log paths, command-file lines with "\**\"
constexpr DWORD WILD_DEEPPREFIX = 59;  // directories on the way to a deep pattern

constexpr WCHAR SET_OPEN = 0x25C4;
constexpr WCHAR SET_CLOSE = 0x25BA;

// Nonzero when the name fits the pattern under the option bits.
int MatchWildcard(const WCHAR* pattern, const WCHAR* name, DWORD flags);
// The name and extension test of a filter: pair holds the name pattern (256 characters) followed
// by the extension pattern (256 characters), as a FILTERREC begins.
int MatchFilterName(const WCHAR* pair, const WCHAR* name);
// 1 when a typed target (at most 263 characters) needs the full mask machinery, 0 for a plain
// name or a simple mask such as "*.*", "*.txt" or "name.*".
int IsComplexMask(const WCHAR* text);
