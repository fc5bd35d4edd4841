// The text of a PDF file: each page's text in reading order, one LF between pages, as UTF-8. A
// document that does not open, or that a password locks, gives no text.
#pragma once

#include <cstdio>

// Writes the text to `out`: 0 written, 1 no text.
int PdfWriteText(const char* hostPath, FILE* out);
