// Wide strings: the C runtime's wide-string functions for UTF-16 (`WCHAR` = char16_t), with the
// semantics the program was written against, and the program's one wide formatter.
//
// The formatter follows the Windows conventions, never glibc's: in a wide format "%s" takes a
// wide string and "%hs" a narrow (UTF-8) one; "%ls" is wide too; "%c" a wide character, "%hc"
// a narrow one; "%ld", "%lu", "%lx" read 32-bit values (LONG and DWORD are 32-bit); "%I64d",
// "%lld" and "%llu" read 64-bit values; "%zu" reads a size_t. A null string prints "(null)".
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

#include "platform/wintypes.h"

size_t wcslen(const WCHAR* s);
size_t wcsnlen(const WCHAR* s, size_t max);
WCHAR* wcscpy(WCHAR* dst, const WCHAR* src);
WCHAR* wcsncpy(WCHAR* dst, const WCHAR* src, size_t n);  // pads with zeros like the C runtime
WCHAR* wcscat(WCHAR* dst, const WCHAR* src);
WCHAR* wcsncat(WCHAR* dst, const WCHAR* src, size_t n);
int wcscmp(const WCHAR* a, const WCHAR* b);
int wcsncmp(const WCHAR* a, const WCHAR* b, size_t n);
// Ordinal compares that fold ASCII letters only, as the C runtime does in its default locale.
int _wcsicmp(const WCHAR* a, const WCHAR* b);
int _wcsnicmp(const WCHAR* a, const WCHAR* b, size_t n);
WCHAR* wcschr(const WCHAR* s, WCHAR c);
WCHAR* wcsrchr(const WCHAR* s, WCHAR c);
WCHAR* wcsstr(const WCHAR* hay, const WCHAR* needle);
WCHAR* wcspbrk(const WCHAR* s, const WCHAR* set);
size_t wcsspn(const WCHAR* s, const WCHAR* set);
size_t wcscspn(const WCHAR* s, const WCHAR* set);
WCHAR* _wcsupr(WCHAR* s);  // ASCII letters only, as the C runtime's default locale
WCHAR* _wcslwr(WCHAR* s);
int _wtoi(const WCHAR* s);
long long _wtoi64(const WCHAR* s);
unsigned long wcstoul(const WCHAR* s, WCHAR** end, int base);
long wcstol(const WCHAR* s, WCHAR** end, int base);

// Unicode simple case mapping of one UTF-16 unit; surrogates pass unchanged.
WCHAR towupper(WCHAR c);
WCHAR towlower(WCHAR c);
bool iswdigit(WCHAR c);
bool iswspace(WCHAR c);
bool iswalpha(WCHAR c);
bool iswalnum(WCHAR c);

// The formatter. `cap` counts WCHARs including the terminator; output is always terminated and
// cut at the capacity. The result is the number of characters written (without the terminator),
// or -1 when the output was cut.
int qvswprintf(WCHAR* buf, size_t cap, const WCHAR* fmt, va_list ap);
int qswprintf(WCHAR* buf, size_t cap, const WCHAR* fmt, ...);
// The Windows forms: wsprintfW writes at most 1024 characters plus the terminator.
int wsprintfW(WCHAR* buf, const WCHAR* fmt, ...);
int wvsprintfW(WCHAR* buf, const WCHAR* fmt, va_list ap);
// Convenience for callers that want a string object.
std::u16string qformat(const WCHAR* fmt, ...);

// UTF-16 surrogate pairs: a code point above U+FFFF takes a high unit (U+D800..U+DBFF) followed
// by a low one (U+DC00..U+DFFF).
constexpr bool isHighSurrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
constexpr bool isLowSurrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
struct SURROGATEPAIR {
  char16_t high, low;
};
// The two units of a code point from U+10000 to U+10FFFF.
constexpr SURROGATEPAIR surrogatePair(char32_t cp) {
  cp -= 0x10000;
  return {char16_t(0xD800 + (cp >> 10)), char16_t(0xDC00 + (cp & 0x3FF))};
}
// The code point of a high and a low unit.
constexpr char32_t joinSurrogates(char32_t high, char32_t low) { return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00); }

// UTF-8 <-> UTF-16. Invalid UTF-8 decodes to U+FFFD; unpaired surrogates encode as U+FFFD.
// (File names on disk use the lossless mapping of the path layer instead.)
std::u16string utf8ToWide(std::string_view s);
std::string wideToUtf8(std::u16string_view s);
// The first sequence of `s` (not empty) as utf8ToWide decodes it: the bytes it takes and the
// UTF-16 units it gives (2 for a character past U+FFFF; 1 for U+FFFD in place of a sequence that
// is not UTF-8).
struct Utf8Step {
  size_t bytes;
  int units;
};
Utf8Step utf8FirstStep(std::string_view s);
// The same conversions, answering false when some input was invalid (a malformed UTF-8 sequence,
// an unpaired surrogate); the output then holds U+FFFD in its place.
[[nodiscard]] bool utf8ToWideChecked(std::string_view s, std::u16string& out);
[[nodiscard]] bool wideToUtf8Checked(std::u16string_view s, std::string& out);
// UTF-8 decoded straight into `out`, which has room for s.size() units (never more are
// written): the units written; *valid as utf8ToWideChecked answers.
size_t utf8ToWideInto(std::string_view s, char16_t* out, bool* valid);
// One code point appended to `out` in UTF-8.
void appendUtf8(std::string& out, char32_t cp);
// Host bytes (a command line, a path handed to another program) in UTF-16 and back, losslessly:
// valid UTF-8 as characters, every other byte as U+DC80 + byte, so that names which are not
// valid UTF-8 reach a child exactly (the two are each other's inverse on any bytes).
std::u16string lineFromHost(std::string_view bytes);
std::string lineToHost(std::u16string_view line);
