// Markup and JSON reformatting into a styled text (viewer/styledtext.h), and the markup tokenizer
// that the XML formatter uses strictly and the HTML formatter leniently. Every scan is bounded by
// the given length (the text need not be zero-terminated) and runs in one pass: a hostile text
// costs time in proportion to its length.
//
// Style slots of markup: 0 text and blanks, 1 tag punctuation (< > / ? =), 2 element name,
// 3 attribute name, 4 attribute value with its quotes, 5 comment, 6 declaration, processing-
// instruction target and CDATA delimiters, 7 character reference. Of JSON: 0 blanks, 1 { } [ ] , :,
// 2 number, 3 property name, 4 string value, 5 comment, 6 true, false, null, 7 escape sequence.
#pragma once

#include "platform/wintypes.h"
#include "viewer/styledtext.h"

enum MARKUPKIND : int {
  MK_END = 0,
  MK_MALFORMED = 1,  // strict mode only
  MK_TEXT = 2,       // up to the next '<'
  MK_START = 3,
  MK_EMPTY = 4,  // a start tag ending in "/>"
  MK_ENDTAG = 5,
  MK_COMMENT = 6,  // also, leniently, anything unterminated that began like markup
  MK_CDATA = 7,
  MK_PI = 8,    // a processing instruction with a target
  MK_DECL = 9,  // "<!" ...
};

struct MARKUPTOKEN {
  int kind;
  ULONGLONG start, end;           // the token is [start, end)
  ULONGLONG nameStart, nameEnd;   // the tag name or instruction target; empty for other kinds
};

// What the tokenizer has learnt about one text, for a caller that takes many tokens of it: no "?>"
// begins at or after `noPiCloseFrom`. Without it every "<?" left open would search the rest of the
// text again (a page of them would cost the square of its length); with it the tail is read once.
struct MARKUPSCAN {
  ULONGLONG noPiCloseFrom = ~0ull;
};

// The token at `position`; its kind. `scan`, when given, serves this one text only.
int vwNextMarkupToken(const WCHAR* text, ULONGLONG length, ULONGLONG position, MARKUPTOKEN* token, int lenient,
                      MARKUPSCAN* scan = nullptr);
// The length of the character reference at `at` ("&" 1-11 units ";"), or 0.
ULONGLONG vwEntityLength(const WCHAR* text, ULONGLONG end, ULONGLONG at);
bool vwIsMarkupBlank(WCHAR unit);

// 1 when the text was reformatted and the styled text has not failed, else 0.
[[nodiscard]] int vwFormatXml(const WCHAR* text, ULONGLONG length, STYLEDTEXT* st);
[[nodiscard]] int vwFormatJson(const WCHAR* text, ULONGLONG length, STYLEDTEXT* st);
[[nodiscard]] int vwFormatHtml(const WCHAR* text, ULONGLONG length, STYLEDTEXT* st);
// The HTML source in its own layout with the styles added: 1 unless the styled text failed.
[[nodiscard]] int vwFormatHtmlRawText(const WCHAR* text, ULONGLONG length, STYLEDTEXT* st);

// Copies shared by the XML and HTML formatters.
void stCopyText(STYLEDTEXT* st, const WCHAR* text, ULONGLONG from, ULONGLONG to);
void stCopyTextLines(STYLEDTEXT* st, const WCHAR* text, ULONGLONG from, ULONGLONG to, ULONGLONG level);
void stCopyAttributes(STYLEDTEXT* st, const WCHAR* text, ULONGLONG from, ULONGLONG to, bool instruction, bool keep);
void stCopyTag(STYLEDTEXT* st, const WCHAR* text, const MARKUPTOKEN& token, bool keep);
void stCopyCdata(STYLEDTEXT* st, const WCHAR* text, const MARKUPTOKEN& token);

// JSON scanners: the index after the string, number or keyword at `start`, or -1 (0 for keywords).
LONGLONG vwScanJsonString(const WCHAR* text, ULONGLONG end, ULONGLONG start);
LONGLONG vwScanJsonNumber(const WCHAR* text, ULONGLONG end, ULONGLONG start);
ULONGLONG vwScanJsonKeyword(const WCHAR* text, ULONGLONG end, ULONGLONG start);
