// Content-search terms and matchers: one search text in every encoding files commonly use (OEM,
// ANSI, EBCDIC, UTF-8, UTF-16LE/BE), And/or expressions of up to 16 terms, hex byte strings and
// regular expressions, and the matchers that find a term in one block of bytes and tell how many
// bytes must be carried into the next block.
//
// A plain term of one piece is found by a scan for its first and last byte, 32 bytes at a time
// with AVX2 or 16 with SSE2 where the processor has them (gfSearchPlainPath forces the
// byte-by-byte scan, which gives the same results). Everything runs on one thread at a time.
#pragma once

#include <cstddef>

#include "core/regex.h"
#include "platform/wintypes.h"

// Search kinds (gSearchKind).
constexpr BYTE SEARCH_TEXT = 0;
constexpr BYTE SEARCH_HEX = 1;
constexpr BYTE SEARCH_UNICODE = 2;
constexpr BYTE SEARCH_TEXTUNICODE = 3;

constexpr int SEARCH_TERM_CHARS = 260;
constexpr int SEARCH_MAX_TERMS = 16;
constexpr int SEARCH_MAX_POSTFIX = 64;
constexpr int SEARCH_MAX_PIECES = 10;
// The operators of the postfix list; terms are 0 and up.
constexpr int SEARCH_AND = -1;
constexpr int SEARCH_OR = -2;
// The most matchers one search makes: every term as text, as Unicode and as UTF-8.
constexpr int SEARCH_MAX_MATCHERS = 3 * SEARCH_MAX_TERMS;

// The kind the search text is typed in and whether the search is case-sensitive: set through
// SetSearchKind and SetSearchCase by the search prompts (the content search, the viewer's find).
extern BYTE gSearchKind;
extern int gfSearchCase;
void SetSearchKind(BYTE kind);
void SetSearchCase(int caseSensitive);
extern int gfSearchPlainPath;   // tests and benchmarks: no scan of many bytes at a time

struct SEARCHPIECE {
  WORD wOffset;
  WORD wLength;
};

// One prepared term (the current one is gSearchTerm).
struct SEARCHTERM {
  WCHAR szUtf16Le[SEARCH_TERM_CHARS];
  WCHAR szUtf16Be[SEARCH_TERM_CHARS];  // byte-swapped units
  BYTE abOem[SEARCH_TERM_CHARS];
  BYTE abAnsi[SEARCH_TERM_CHARS];
  BYTE abEbcdic[SEARCH_TERM_CHARS];      // the OEM bytes through the EBCDIC table
  BYTE abOemSwapped[SEARCH_TERM_CHARS];  // ASCII case swapped; the parsed bytes of a hex term
  BYTE abAnsiUpper[SEARCH_TERM_CHARS];
  BYTE abEbcdicUpper[SEARCH_TERM_CHARS];
  BYTE abUtf8[3 * SEARCH_TERM_CHARS];
  int cchWide;
  int cbOem;
  int cbAnsi;
  int cbUtf8;
  // The first character's other case in each form (the character itself when it has none).
  BYTE bOemOther;
  BYTE bAnsiOther;
  BYTE bEbcdicOther;
  BYTE bUtf8Other;  // first byte
  WCHAR wOther;
  int fOemHigh;  // the OEM text holds a byte of 128 or more
  int nHexBytes;
  int nPieces;   // pieces between '*' characters (0: none)
  SEARCHPIECE aPieces[SEARCH_MAX_PIECES];
};

extern SEARCHTERM gSearchTerm;
// The term a caller prepared elsewhere becomes the current one (the viewer's selected slot, or
// the term it kept while it prepared others); ClearSearchTerm leaves none.
void SetSearchTerm(const SEARCHTERM& term);
void ClearSearchTerm();

// The And/or expression: term texts and the postfix list.
struct SEARCHEXPR {
  int nTerms;
  WCHAR aszTerms[SEARCH_MAX_TERMS][SEARCH_TERM_CHARS];
  int nPostfix;
  int anPostfix[SEARCH_MAX_POSTFIX];
};

extern SEARCHEXPR gSearchExpr;

// The byte forms a matcher works on.
constexpr BYTE FORM_OEM = 0;      // OEM text (folded through the OEM table)
constexpr BYTE FORM_UTF8 = 1;     // UTF-8 text
constexpr BYTE FORM_UTF16 = 2;    // UTF-16LE units, at any byte offset
constexpr BYTE FORM_HEX = 3;      // bytes, always exact
constexpr BYTE FORM_LITERAL = 4;  // a fixed byte string given by the caller
constexpr BYTE FORM_REGEX = 5;

struct TERMMATCHER {
  BYTE ab[3 * SEARCH_TERM_CHARS];  // the bytes to find (UTF-16 units as their bytes)
  int cb;
  BYTE bForm;
  int fCase;                       // case-sensitive
  BYTE bFirst, bFirstOther;        // first byte and its other case (byte forms)
  WCHAR wFirst, wFirstOther;       // first unit and its other case (FORM_UTF16)
  // 0 when `length` bytes of the term from `offset` are at data.
  int (*pfnCompare)(const TERMMATCHER* m, const BYTE* data, int offset, int length);
  BYTE abFold[3 * SEARCH_TERM_CHARS];  // the bytes through pFold
  int fFast;                       // the scan of many bytes at a time applies
  int cbFast;
  int iLast;                       // the second anchor of the scan
  BYTE abFirstSet[2], abLastSet[2];
  const BYTE* pFold;               // folding table of the scan, null when case-sensitive
  int nPieces;
  SEARCHPIECE aPieces[SEARCH_MAX_PIECES];
  REGEXMATCHER* pRegex;
  size_t cbRestart;                // where a regex search resumes within the carried bytes
  int iTerm;                       // the expression term it serves
};

extern TERMMATCHER gaTermMatchers[SEARCH_MAX_MATCHERS];
extern int gnTermMatchers;

// The EBCDIC table and the OEM folding table (built on first use).
extern const BYTE gabEbcdic[256];
const BYTE* OemFoldTable();

// Fills gSearchTerm from the text for gSearchKind; the number of '*' pieces (0 for none).
int PrepareSearchTerm(const WCHAR* text);
// Recomputes gSearchTerm's pieces for another narrow form of the term.
void ComputeWildcardPieces(const BYTE* text, int length);
// "41 42 43" -> the bytes; 0 when invalid. out holds SEARCH_TERM_CHARS bytes.
[[nodiscard]] int ParseHexString(const char* text, BYTE* out);
[[nodiscard]] int HexTextToBytes(const WCHAR* text, BYTE* out);
// 1 valid (gSearchExpr filled), 0 invalid.
[[nodiscard]] int ParseSearchExpression(const WCHAR* text);
// 1 when the expression parses and every term is a valid hex string; changes nothing.
[[nodiscard]] int CheckHexSearchTerms(const WCHAR* text);
// 1 valid, 0 with the library's error text (at least 160 bytes).
[[nodiscard]] int CheckRegexPattern(const WCHAR* pattern, BYTE kind, int caseSensitive, char* errorText);
// Mode 0 plain text, 1 And/or expression, 2 regular expression. 1 when matchers were prepared
// for an expression or a pattern; 0 for a plain term that one matcher serves (gaTermMatchers[0]
// made from gSearchTerm, gnTermMatchers 1) and for an invalid search (gnTermMatchers 0).
int PrepareSearch(const WCHAR* text, int mode);
// Frees the regex matchers and forgets the matchers.
void ClearSearchMatchers();
// A matcher for a fixed byte string (literal, length) or, with null, for gSearchTerm.
void InitTermMatcher(TERMMATCHER* m, const BYTE* literal, int length, int caseSensitive);
// 1 when the term is in block[0, length); otherwise 0 and the bytes at the block's end that the
// next block must follow. A regular expression that stopped at the library's limit in this block
// gives RX_LIMIT (core/regex.h), with the carry set as for 0. `last`: the block ends the text, so a
// regular expression's match at its end is decided there rather than carried.
[[nodiscard]]
int FindTermInBlock(TERMMATCHER* m, const BYTE* block, size_t length, int caseSensitive, int last, size_t* carry);
// 1 when the remaining pieces follow the first one (found at `at`) in order on its line.
int MatchWildcardPieces(const TERMMATCHER* m, const BYTE* at, const BYTE* end, bool* reachedEnd);
// Copies the search terms for the viewer; the number of terms (0 after a regex search).
[[nodiscard]] int SaveSearchTerms(SEARCHEXPR* out, WCHAR* searchText);
// 1 with the pattern (260 characters) and kind when the last prepared search was a regex.
int GetLastRegexSearch(WCHAR* pattern, BYTE* kind);
