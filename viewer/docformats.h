// The in-process reductions of document formats to text (each bounded by its input's length,
// one pass, no recursion that input can deepen without limit): mail (mailtext.cpp), HTML
// (htmltext.cpp), RTF (rtftext.cpp) and the XML of Office Open XML and OpenDocument
// (ooxml.cpp).
#pragma once

#include <string_view>

#include "platform/wintypes.h"
#include "viewer/doctext.h"

// ---- Mail ----

// A charset name (as it stands in a mail: case and a "*language" suffix ignored) as a code page;
// unknown names give 1252.
UINT CharsetToCodePage(const char* name, size_t count);
// The text of an encoded word (letter 'B' or 'Q', either case) decoded into `output` (room for
// `count` bytes is enough): the number of bytes written.
size_t DecodeEncodedWordText(const char* text, size_t count, char letter, BYTE* output);
// A header value with its encoded words decoded.
void AppendHeaderValue(TEXTBUF* text, const char* first, const char* end);
// The header block: From, To, Cc, Date and Subject as found in the bytes' header section, one
// "Name: value" CR LF line each, in that order.
void AppendMimeHeaders(TEXTBUF* text, const char* bytes, size_t count);
// The same over the first 64 KiB of the viewed file.
void AppendMimeHeadersFromFile(TEXTBUF* text);
// The body of a MIME message (a mail, an .mht page): its first text/plain part, else its first
// text/html part reduced to text; transfer encodings and charsets decoded. 1 when a body was
// found (it may be empty), 0 when the message holds no text part.
[[nodiscard]] int MimeMessageText(TEXTBUF* text, std::string_view message);

// ---- HTML ----

// HTML reduced to text: block ends end lines, <br> breaks one, script and style dropped,
// character references decoded, runs of blanks made one space.
void HtmlTextAppend(TEXTBUF* text, const WCHAR* html, ULONGLONG length);
// The same over bytes of a code page.
void HtmlBytesTextAppend(TEXTBUF* text, std::string_view html, UINT codePage);
// The value of the character reference whose name (without '&' and ';') is given, or -1.
LONG HtmlEntityValue(const WCHAR* name, size_t length);

// ---- RTF ----

// The text of an RTF document: control words obeyed, skipped destinations left out, \par and
// \tab as LF and TAB, \'hh in the document's code page, \uN with its \ucN fallback skipped.
void RtfTextAppend(TEXTBUF* text, std::string_view rtf);

// ---- XML of packages ----

// The text of Office Open XML parts (each [offsets[i], offsets[i+1]) of the block): paragraph and
// row ends and breaks LF, tabs TAB, references decoded, UTF-8 decoded, one LF after each part.
// A new buffer (malloc) of *units units; null when no memory.
WCHAR* ConvertOoxmlXml(const BYTE* block, const ULONGLONG* offsets, ULONGLONG parts, ULONGLONG* units);
// The same for an OpenDocument content.xml: paragraph and heading ends and line breaks LF, tab
// TAB, text:s its count of blanks, a cell's end TAB, a row's end LF.
WCHAR* ConvertOdfXml(const BYTE* xml, ULONGLONG length, ULONGLONG* units);
