// The lexers of source code: each walks the decoded text once and writes a style code and a fold
// mark for every unit; vwColorCode turns the codes into style slots through the language's style
// set (viewer/syntaxdefs.h).
//
// Style codes: 0 nothing; 1-199 a style id of the styler file, used as it is (PowerShell); 200 + c
// category c (200 comment, 201 line comment, 202 doc comment, 203 line doc comment, 204 doc
// comment keyword, 205 string, 206 character, 207 verbatim, 208 raw string, 209 number,
// 210 operator, 211 preprocessor, 212 regular expression); 213 + k keyword class k; 230-255 no
// colour. Fold marks: 1 a block opens at the unit, 2 a block closes there.
#pragma once

#include "viewer/syntaxdefs.h"

enum : BYTE {
  SC_COMMENT = 200,
  SC_LINE_COMMENT = 201,
  SC_DOC_COMMENT = 202,
  SC_LINE_DOC_COMMENT = 203,
  SC_DOC_KEYWORD = 204,
  SC_STRING = 205,
  SC_CHARACTER = 206,
  SC_VERBATIM = 207,
  SC_RAW_STRING = 208,
  SC_NUMBER = 209,
  SC_OPERATOR = 210,
  SC_PREPROCESSOR = 211,
  SC_KEYWORD = 213,
};

// The style slots (n + 1 bytes) of the viewed file's text (zero at n) and its fold marks in
// `marks`; null when the file has no language or style set, memory runs out or Esc was pressed.
// The caller frees both with free().
BYTE* vwColorCode(const WCHAR* text, ULONGLONG n, BYTE** marks);

void vwLexGeneric(const LANGDEF* lang, const STYLESET* set, const WCHAR* text, ULONGLONG n, BYTE* codes, BYTE* marks);
void vwLexCFamily(const LANGDEF* lang, const STYLESET* set, const WCHAR* text, ULONGLONG n, BYTE* codes, BYTE* marks);
void vwLexPowerShell(const LANGDEF* lang, const STYLESET* set, const WCHAR* text, ULONGLONG n, BYTE* codes,
                     BYTE* marks);
BYTE vwKeywordCode(const STYLESET* set, const WCHAR* text, ULONGLONG start, ULONGLONG end);
ULONGLONG vwScanNumber(const WCHAR* text, ULONGLONG end, ULONGLONG start);
void vwFillStyle(const WCHAR* text, ULONGLONG start, ULONGLONG end, BYTE code, BYTE* codes, BYTE* marks);
int vwIsOperatorChar(WCHAR unit);
