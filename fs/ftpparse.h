// Readers of what an FTP server sends, on bytes (never on sockets): the assembly of replies, the
// EPSV, PASV, PWD, FEAT, SIZE and MLST answers, and the three forms of listing lines.
//
// A listed name becomes an entry only as a plain name: an empty name, ".", "..", or one holding
// '/', CR, LF or NUL is dropped; other bytes take the platform's name conversion (fs/remote.h
// sends them back unchanged).
#pragma once

#include "fs/remote.h"
#include "platform/time.h"
#include "platform/wintypes.h"

// Assembles one reply from the bytes of a control connection: lines end at LF, CR is dropped, at
// most 1023 bytes of a line are kept. Its text (lines joined by '\n', as many whole lines as fit
// in 4096 bytes) goes to the caller's buffer.
struct FTPREPLYREADER {
  char* pszText;       // 4096 bytes
  size_t cbText;
  char achLine[1024];
  size_t cbLine;
  int nCode;           // 0 until a code line was seen
  int nLines;
};
constexpr int FTP_REPLY_MAX_LINES = 4096;
void ftpReplyBegin(FTPREPLYREADER* r, char* pszText);
// Takes bytes until a reply is complete: its code (the bytes used in `*pcbUsed`), 0 when every
// byte was used and more are needed, -1 when the reply grew past FTP_REPLY_MAX_LINES lines.
[[nodiscard]] int ftpReplyFeed(FTPREPLYREADER* r, const char* p, size_t cb, size_t* pcbUsed);

// The port of an EPSV answer's "(|||port|)", or -1 without one.
long ftpEpsvPort(const char* pszText);
// The port of a PASV answer's six numbers, or -1 with fewer than six.
long ftpPasvPort(const char* pszText);
// The folder of a PWD answer ("quoted", a doubled quote standing for one); false without quotes.
[[nodiscard]] bool ftpPwdFolder(const char* pszText, WCHAR* pszOut, size_t cchOut);
// The features of a FEAT answer that the client uses.
void ftpReadFeatures(const char* pszText, int* pfMlst, int* pfMfmt, int* pfUtf8);
// The size of a file from a SIZE answer ("213 N") or from the "size=" fact of an MLST answer's
// fact line (the line that begins with a blank); false when the answer gives none.
bool ftpReplySize(const char* pszText, ULONGLONG* pqwSize);

// An entry marked as a link while its listing is parsed (resolved before the listing is handed on).
constexpr DWORD FTP_ENTRY_LINK = 0x400;
// One listing line each (without its line end) into `out` (its name malloc'd): false skips it.
[[nodiscard]] bool ftpParseMlsdLine(const char* pLine, size_t cb, RDRVENTRY* out);
// `pNow` is the local time that dates without a year are placed near (null: now).
[[nodiscard]] bool ftpParseUnixLine(const char* pLine, size_t cb, RDRVENTRY* out, const SYSTEMTIME* pNow = nullptr);
[[nodiscard]] bool ftpParseDosLine(const char* pLine, size_t cb, RDRVENTRY* out);
// A whole listing: MLSD lines, or each line by its form (a digit first: DOS, else Unix). The
// array grows by 64 entries; when it cannot grow, the entries so far are kept. Returns 0.
DWORD ftpParseListing(const char* pText, size_t cb, bool fMlsd, RDRVENTRY** ppEntries, DWORD* pnCount);
