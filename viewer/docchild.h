// Documents that outside code must parse, read in a child process: the PDF reader of our own
// (the program qdr_doctext beside qdr64, doctext/: PDF text and installer database reports) and the legacy Office converters
// (antiword, xls2csv, catppt), each started by an argument list, its input from /dev/null, its
// text on a pipe, under a processor-time limit, a wall-clock limit, no core file, an
// address-space limit (outside sanitizer builds) and the text buffer's size limit. A crash, a
// limit or a kill gives no text; Esc ends the child unless gfDocTextQuiet is set.
#pragma once

#include "platform/wintypes.h"
#include "viewer/doctext.h"

enum DOCCHILD : int { DOCCHILD_PDF = 0 };
enum DOCCONV : int { DOCCONV_WORD = 0, DOCCONV_EXCEL = 1, DOCCONV_POWERPOINT = 2 };

// The document's text from the reader program appended: 1 read, 0 cancelled (gfAbort raised),
// -1 no text.
[[nodiscard]] int docChildText(DOCCHILD kind, const WCHAR* path, TEXTBUF* text);
// The report of the viewed installer file (gViewerSession.szPath; kind 1 database or merge module, 2
// patch, from IsMsiFile) from the reader program: U+FEFF, the report, one zero unit; *count in
// bytes without the zero unit. Null for kind 0 or no report.
BYTE* GetMsiText(int kind, ULONGLONG* count);
// The same through a legacy Office converter; -1 also when the converter is not installed.
[[nodiscard]] int docConverterText(DOCCONV kind, const WCHAR* path, TEXTBUF* text);
// The wall-clock limit of each child in milliseconds and the most output taken (tests shorten
// them); 0 keeps a limit as it is.
void docSetChildLimits(DWORD wallMs, size_t maxOutput);
