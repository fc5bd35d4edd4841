// Office Open XML packages (.docx, .xlsx, .pptx and relatives) and OpenDocument files as text:
// the package is read into memory, opened by the archive engine over an in-memory stream, its
// text-bearing parts are extracted into one block and their XML reduced to text
// (viewer/docformats.h).
#pragma once

#include "platform/wintypes.h"
#include "viewer/doctext.h"

// Set while the viewer asks: extraction then leaves the keyboard alone (else Esc cancels).
extern int gfOoxmlQuiet;

// The extension (from the last '.') is one of the Office Open XML family's.
int IsOoxmlFile(const WCHAR* path);
// The package's text, UTF-16LE (wide) or OEM bytes, no mark or terminator; *count in bytes.
// The handle's position is 0 again on return. Null for no text.
BYTE* GetOoxmlText(HANDLE file, int wide, ULONGLONG* count);
// The viewer's form: U+FEFF, the text, one zero unit; *count in bytes without the zero unit.
BYTE* GetOoxmlViewerText(HANDLE file, ULONGLONG* count);
// An OpenDocument file's text (its content.xml) appended: 1 read, 0 cancelled, -1 no text.
[[nodiscard]] int OdfDocumentText(const WCHAR* path, TEXTBUF* text);
