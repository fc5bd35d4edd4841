// Document text: the plain text of files whose bytes are not readable as they stand (PDF, mail,
// RTF, OpenDocument, legacy Office, .msg), for the viewer's "DOC TEXT" and the content search.
//
// Every reader answers with a heap buffer (malloc; the caller frees it) or null for "no text":
// the caller then treats the file as ordinary bytes. Readers are chosen by extension through one
// table (doctext.cpp); formats that an outside program must parse (PDF, legacy Office) are read
// in a child process under time and size limits, so that a hostile file can neither stop nor
// hang the program (viewer/docchild.h).
#pragma once

#include <string>

#include "platform/wintypes.h"
#include "search/content.h"

// Growable UTF-16 text. Empty when all zero. No terminator is kept.
struct TEXTBUF {
  WCHAR* pText;
  ULONGLONG cchText;
  ULONGLONG cchCapacity;
};
constexpr ULONGLONG TEXTBUF_LIMIT = 0x10000000;  // units

// 1 appended; 0 when the text would pass TEXTBUF_LIMIT or memory runs out (the buffer unchanged).
int TextBufAppend(TEXTBUF* buffer, const WCHAR* units, ULONGLONG count);
// Bytes of a code page appended as UTF-16 (UTF-8 strictly, falling back to 1252). 1 or 0.
int TextBufAppendBytes(TEXTBUF* buffer, const BYTE* bytes, ULONGLONG count, UINT codePage);
void TextBufFree(TEXTBUF* buffer);

// Set while the viewer asks for document text: the readers then leave the keyboard alone.
// Otherwise Esc between reading steps cancels (gfAbort raised, no text).
extern int gfDocTextQuiet;

// The extension (from the last '.') is one of the content search's documents / the viewer's.
int IsDocumentFile(const WCHAR* path);
int IsViewerDocumentFile(const WCHAR* path);

// 0 not a .msg file (or unreadable), 1 a .msg compound file, 2 a .msg file of MIME text.
int GetMsgFileKind(const WCHAR* path);

// ---- Mail messages stored as compound files ----
class IStorage;
// A stream's bytes with two zero bytes behind them; *count without them. Null when the stream
// is missing, larger than 512 MiB or memory runs out.
BYTE* ReadStorageStream(IStorage* storage, const WCHAR* name, ULONGLONG* count);
// A string property by its four-digit number: its UTF-16 stream, else its 8-bit one converted;
// *units without trailing zero units.
WCHAR* ReadMsgStringProperty(IStorage* storage, const char* number, ULONGLONG* units);
// The HTML body reduced to text, or null.
WCHAR* ReadMsgHtmlBodyText(IStorage* storage, ULONGLONG* units);
// A .msg file's headers and body appended: 1, or -1 when it holds no body.
int MsgFileText(const WCHAR* path, TEXTBUF* text);
// The viewed .msg file's headers and body as UTF-16LE (no mark); *count in bytes. Null when it
// holds no body.
BYTE* GetMsgText(ULONGLONG* count);

// The document's text by its extension's reader: UTF-16LE (wide) or OEM bytes, no mark or
// terminator, *count in bytes; null for no text or when cancelled.
BYTE* GetIFilterText(const WCHAR* path, int wide, ULONGLONG* count);
// The viewed file's (gViewerSession.szPath) text for the viewer: U+FEFF, the mail header block where one
// applies, the text, one zero unit; *count in bytes without the zero unit. Null for no text.
BYTE* GetDocumentText(ULONGLONG* count);
// A whole text file that starts with a byte-order mark, as UTF-16LE (wide) or OEM bytes. The
// handle's position is 0 again on return. Null for no mark or no text.
BYTE* ReadBomTextFile(HANDLE file, int wide, ULONGLONG* count);

// The content search's reader choice (installed as gSearchUpHooks.documentText).
DOCUMENTTEXT vwSearchDocumentText(const WCHAR* path, HANDLE file, int wide);

// ---- Shared by the readers ----

// The text from the last '.' of a path, or null (no '.', or a '\' or '/' after it).
const WCHAR* docExtension(const WCHAR* path);
// Esc pressed (and gfDocTextQuiet clear): gfAbort raised, true.
bool docCancelled();
// A file's bytes (a path in the program's form): the whole file, false when it holds more than
// `limit` bytes (mustFit), or its first `limit` bytes. False when it cannot be opened or read.
[[nodiscard]] bool docReadFile(const WCHAR* path, ULONGLONG limit, std::string& bytes, bool mustFit = true);
// A UTF-16 result in the caller's form: the buffer itself (wide) or an OEM copy (the buffer
// freed). Null when empty.
BYTE* docFinishText(TEXTBUF* text, int wide, ULONGLONG* count);
