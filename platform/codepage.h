// 8-bit text: conversions between code pages and UTF-16.
//
// The program's pages: the OEM page is 437 and the ANSI page (CP_ACP) is UTF-8 (65001). Pages
// 437 and 1252 have their own tables; UTF-8 its own codec (invalid input becomes U+FFFD, or
// fails with ERROR_NO_UNICODE_TRANSLATION under MB_ERR_INVALID_CHARS); every other page goes
// through the C library's iconv. An unknown page fails with ERROR_INVALID_PARAMETER.
//
// Results follow Windows: a count of 0 asks for the size needed; a source length of -1 converts
// through the terminator and counts it. An output buffer that is too small fails with
// ERROR_INSUFFICIENT_BUFFER; it then holds the whole characters that fit before its last unit and
// a terminator, so that a caller who ignores the failure still reads a short, terminated text.
// Nothing is ever written past the end.
// In page 437 the bytes 0x00-0x1F and 0x7F are the control characters; the glyphs the screen shows
// for them come from the console's own table.
#pragma once

#include "platform/wintypes.h"

constexpr UINT CP_ACP = 0;
constexpr UINT CP_OEMCP = 1;
constexpr UINT CP_MACCP = 2;
constexpr UINT CP_THREAD_ACP = 3;
constexpr UINT CP_UTF8 = 65001;

// Accepted and ignored: composition and glyph choice do not apply to the pages offered here.
constexpr DWORD MB_PRECOMPOSED = 0x01;
constexpr DWORD MB_COMPOSITE = 0x02;
constexpr DWORD MB_USEGLYPHCHARS = 0x04;
constexpr DWORD MB_ERR_INVALID_CHARS = 0x08;

constexpr DWORD WC_COMPOSITECHECK = 0x0200;
constexpr DWORD WC_ERR_INVALID_CHARS = 0x0080;  // an unpaired surrogate fails with 1113 (UTF-8)
constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x0400;  // never a best fit: unmapped characters take the default

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int srcBytes, LPWSTR dst, int dstChars);
// `defaultChar` (its first byte) replaces a character the page cannot hold ('?' when null) and
// `usedDefaultChar` tells whether that happened. For an explicit CP_UTF8 both must be null, as in
// Windows; for CP_ACP they are accepted (callers were written for a single-byte ANSI page) and
// `usedDefaultChar` reports an unpaired surrogate replaced by U+FFFD.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int srcChars, LPSTR dst, int dstBytes,
                        LPCSTR defaultChar, BOOL* usedDefaultChar);

UINT GetACP();    // 65001
UINT GetOEMCP();  // 437

struct CPINFO {
  UINT MaxCharSize;      // 1 for single-byte pages, 2 for the East Asian double-byte pages, 4 for UTF-8 and 54936
  BYTE DefaultChar[2];   // '?'
  BYTE LeadByte[12];     // ranges of lead bytes of double-byte pages, in pairs, ending with 0, 0
};
[[nodiscard]] BOOL GetCPInfo(UINT codePage, CPINFO* info);

// OEM (437) <-> ANSI (UTF-8). UTF-8 text can be longer than its OEM bytes: OemToCharA never
// writes more bytes than the source has (plus the terminator), cutting at a whole character, so
// that a destination of the source's size (the Windows contract) is never overrun; the Buff forms
// write at most `length` bytes and fill the rest of those bytes with zeros. Callers that need
// the whole text convert through UTF-16 instead.
BOOL OemToCharA(LPCSTR src, LPSTR dst);
BOOL OemToCharBuffA(LPCSTR src, LPSTR dst, DWORD length);
BOOL CharToOemA(LPCSTR src, LPSTR dst);
BOOL CharToOemBuffA(LPCSTR src, LPSTR dst, DWORD length);
