// Document text: the text buffer, the extension tests, the reader table and the results the
// viewer and the content search take.
#include "viewer/doctext.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fs/qio.h"
#include "platform/codepage.h"
#include "platform/fileapi.h"
#include "platform/wstr.h"
#include "ui/busy.h"
#include "ui/keys.h"
#include "viewer/docchild.h"
#include "viewer/docformats.h"
#include "viewer/ooxml.h"
#include "viewer/session.h"
#include "viewer/state.h"

// Turns documents into text for the viewer and the content search. GetDocumentText serves the
// viewed file and vwSearchDocumentText a searched one; both can go through GetIFilterText, which
// picks a reader from kReaders by extension, lets it fill a TEXTBUF and passes that to
// docFinishText. In a search, files without a document extension are tried by ReadBomTextFile
// instead. Text lives in malloc blocks whose ownership moves from the TEXTBUF to the returned
// pointer. While this flag is nonzero, docCancelled leaves the keyboard alone.
int gfDocTextQuiet = 0;

namespace {

// Room for `need` units in all (need at most TEXTBUF_LIMIT): 1, or 0 when memory runs out.
int textBufReserve(TEXTBUF* buffer, ULONGLONG need) {
  if (need <= buffer->cchCapacity) return 1;
  // Capacity doubles from 65536 units, so many small appends cause few reallocations: a need of
  // 200000 gives 131072, then 262144.
  ULONGLONG capacity = buffer->cchCapacity ? buffer->cchCapacity : 65536;
  while (capacity < need) capacity *= 2;
  // The cut cannot fall below the need, which the callers have already held to TEXTBUF_LIMIT.
  if (capacity > TEXTBUF_LIMIT) capacity = TEXTBUF_LIMIT;
  void* grown = realloc(buffer->pText, capacity * sizeof(WCHAR));
  // A failed realloc leaves the old block valid and still owned by the buffer, so the text
  // gathered so far survives.
  if (!grown) return 0;
  buffer->pText = static_cast<WCHAR*>(grown);
  buffer->cchCapacity = capacity;
  return 1;
}

}  // namespace

int TextBufAppend(TEXTBUF* buffer, const WCHAR* units, ULONGLONG count) {
  if (!count) return 1;
  // The first test keeps the subtraction from wrapping, and subtracting instead of adding keeps
  // the sum from overflowing.
  if (count > TEXTBUF_LIMIT || buffer->cchText > TEXTBUF_LIMIT - count) return 0;
  if (!textBufReserve(buffer, buffer->cchText + count)) return 0;
  memcpy(buffer->pText + buffer->cchText, units, count * sizeof(WCHAR));
  buffer->cchText += count;
  return 1;
}

int TextBufAppendBytes(TEXTBUF* buffer, const BYTE* bytes, ULONGLONG count, UINT codePage) {
  if (!count) return 1;
  if (count > TEXTBUF_LIMIT) return 0;
  // No code page gives more units than bytes: the text is decoded straight into the buffer's room
  // for as many units as bytes (up to the limit; a text whose units pass it does not fit).
  if (!textBufReserve(buffer, std::min(buffer->cchText + count, TEXTBUF_LIMIT))) return 0;
  WCHAR* room = buffer->pText + buffer->cchText;
  const int roomUnits = int(buffer->cchCapacity - buffer->cchText);
  if (!roomUnits) return 0;
  const char* src = reinterpret_cast<const char*>(bytes);
  // UTF-8 is decoded strictly, so one invalid sequence fails the whole call. The bytes are then
  // decoded again as 1252 over the same room, which works because cchText has not advanced yet.
  int n = MultiByteToWideChar(codePage, codePage == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0, src, int(count), room,
                              roomUnits);
  if (n <= 0) n = MultiByteToWideChar(1252, 0, src, int(count), room, roomUnits);
  if (n <= 0) return 0;
  buffer->cchText += ULONGLONG(n);
  return 1;
}

void TextBufFree(TEXTBUF* buffer) {
  free(buffer->pText);
  *buffer = TEXTBUF{};
}

namespace {

// Each extension here also has a row in kReaders; one added without a row would make
// GetIFilterText return null.
constexpr const char16_t* kDocumentExtensions[] = {u".pdf", u".msg", u".eml", u".mht", u".mhtml", u".rtf",
                                                   u".doc", u".dot", u".xls", u".xlt", u".ppt", u".pot",
                                                   u".pps", u".odt", u".ods", u".odp"};
// The narrower set for the viewer: .mht, .mhtml and .rtf are not in it.
constexpr const char16_t* kViewerDocumentExtensions[] = {u".pdf", u".doc", u".dot", u".xls", u".xlt",
                                                         u".ppt", u".pot", u".pps", u".eml", u".msg",
                                                         u".odt", u".ods", u".odp"};

template <size_t N>
int extensionIn(const WCHAR* path, const char16_t* const (&table)[N]) {
  const WCHAR* ext = docExtension(path);
  if (!ext) return 0;
  for (const char16_t* e : table)
    if (!_wcsicmp(ext, e)) return 1;
  return 0;
}

// A reader: 1 finished (the text may be empty), 0 cancelled, -1 none for this file.
using EXTRACTOR = int (*)(const WCHAR* path, TEXTBUF* text);

int readRtf(const WCHAR* path, TEXTBUF* text) {
  std::string bytes;
  if (!docReadFile(path, TEXTBUF_LIMIT, bytes)) return -1;
  // Esc is polled between reading and parsing, because RtfTextAppend has no result that could
  // report a cancel.
  if (docCancelled()) return 0;
  RtfTextAppend(text, bytes);
  return 1;
}

int readMime(const WCHAR* path, TEXTBUF* text) {
  std::string bytes;
  if (!docReadFile(path, TEXTBUF_LIMIT, bytes)) return -1;
  if (docCancelled()) return 0;
  // MimeMessageText answers 0 for a message without a text part, but 0 means cancelled for a
  // reader, so it becomes -1.
  return MimeMessageText(text, bytes) ? 1 : -1;
}

int readOpenDocument(const WCHAR* path, TEXTBUF* text) { return OdfDocumentText(path, text); }

int readPdf(const WCHAR* path, TEXTBUF* text) { return docChildText(DOCCHILD_PDF, path, text); }

int readWord(const WCHAR* path, TEXTBUF* text) { return docConverterText(DOCCONV_WORD, path, text); }
int readExcel(const WCHAR* path, TEXTBUF* text) { return docConverterText(DOCCONV_EXCEL, path, text); }
int readPowerPoint(const WCHAR* path, TEXTBUF* text) { return docConverterText(DOCCONV_POWERPOINT, path, text); }

struct READERROW {
  const char16_t* extension;
  EXTRACTOR read;
};
constexpr READERROW kReaders[] = {
    {u".pdf", readPdf},       {u".eml", readMime},       {u".mht", readMime},       {u".mhtml", readMime},
    {u".rtf", readRtf},       {u".doc", readWord},       {u".dot", readWord},       {u".xls", readExcel},
    {u".xlt", readExcel},     {u".ppt", readPowerPoint}, {u".pot", readPowerPoint}, {u".pps", readPowerPoint},
    {u".msg", MsgFileText},   {u".odt", readOpenDocument}, {u".ods", readOpenDocument}, {u".odp", readOpenDocument},
};

EXTRACTOR readerFor(const WCHAR* key) {
  for (const READERROW& row : kReaders)
    if (!_wcsicmp(key, row.extension)) return row.read;
  return nullptr;
}

}  // namespace

const WCHAR* docExtension(const WCHAR* path) {
  if (!path) return nullptr;
  const WCHAR* dot = wcsrchr(path, u'.');
  // A separator after the last dot means the dot belongs to a folder: "C:\my.dir\file" has no
  // extension. The result points into path, dot included, and lives only as long as path does.
  if (!dot || wcschr(dot, u'\\') || wcschr(dot, u'/')) return nullptr;
  return dot;
}

int IsDocumentFile(const WCHAR* path) { return extensionIn(path, kDocumentExtensions); }
int IsViewerDocumentFile(const WCHAR* path) { return extensionIn(path, kViewerDocumentExtensions); }

bool docCancelled() {
  // Tested before kbdPoll, so that a quiet run does not touch the keyboard.
  if (gfDocTextQuiet) return false;
  if (kbdPoll(1) != 27) return false;
  uiRaiseAbort();
  return true;
}

bool docReadFile(const WCHAR* path, ULONGLONG limit, std::string& bytes, bool mustFit) {
  bytes.clear();
  HANDLE h = qioCreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL);
  if (h == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  // With mustFit a file longer than limit is refused; without it only the first limit bytes are
  // read.
  bool ok = qioGetFileSizeEx(h, &size) && (!mustFit || ULONGLONG(size.QuadPart) <= limit);
  if (ok) {
    try {
      // The resize may throw when memory runs out. Catching it here lets the handle still be
      // closed below and the failure be returned as false.
      bytes.resize(size_t(std::min<ULONGLONG>(ULONGLONG(size.QuadPart), limit)));
    } catch (...) {
      ok = false;
    }
  }
  size_t done = 0;
  while (ok && done < bytes.size()) {
    DWORD got = 0;
    // ReadFile counts in a DWORD, so the file is read in pieces of at most 16 MiB.
    const DWORD want = DWORD(std::min<size_t>(bytes.size() - done, 1u << 24));
    if (!ReadFile(h, bytes.data() + done, want, &got, nullptr)) ok = false;
    if (!got) break;
    done += got;
  }
  // A file that ends early, having shrunk since its size was taken, is cut to the bytes read and
  // still counts as a success.
  bytes.resize(done);
  (void)qioCloseHandle(h);
  return ok;
}

BYTE* docFinishText(TEXTBUF* text, int wide, ULONGLONG* count) {
  *count = 0;
  if (!text->cchText) {
    TextBufFree(text);
    return nullptr;
  }
  if (wide) {
    *count = text->cchText * 2;
    // The buffer itself becomes the result, to be released with free. Clearing the TEXTBUF ends
    // its ownership of the block.
    BYTE* result = reinterpret_cast<BYTE*>(text->pText);
    *text = TEXTBUF{};
    return result;
  }
  // At most three bytes per unit in the OEM page's stand-in; a failed conversion gives nothing.
  const ULONGLONG room = text->cchText * 3;
  // The conversion takes int lengths, so a larger room is not even allocated; oem stays null, n
  // becomes 0 and the result is null.
  char* oem = room <= 0x7FFFFFFF ? static_cast<char*>(malloc(room)) : nullptr;
  int n = oem ? WideCharToMultiByte(CP_OEMCP, 0, text->pText, int(text->cchText), oem, int(room), nullptr, nullptr)
              : 0;
  TextBufFree(text);
  if (n <= 0) {
    free(oem);
    return nullptr;
  }
  *count = ULONGLONG(n);
  return reinterpret_cast<BYTE*>(oem);
}

// Gives 0 for another extension, a file that cannot be read or one shorter than four bytes, 1 for
// the compound file signature and 2 for other content.
int GetMsgFileKind(const WCHAR* path) {
  const WCHAR* ext = docExtension(path);
  if (!ext || _wcsicmp(ext, u".msg")) return 0;
  HANDLE h = qioCreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL);
  if (h == INVALID_HANDLE_VALUE) return 0;
  BYTE first[4];
  DWORD got = 0;
  const BOOL read = ReadFile(h, first, 4, &got, nullptr);
  (void)qioCloseHandle(h);
  if (!read || got < 4) return 0;
  return memcmp(first, "\xD0\xCF\x11\xE0", 4) == 0 ? 1 : 2;
}

BYTE* GetIFilterText(const WCHAR* path, int wide, ULONGLONG* count) {
  *count = 0;
  const WCHAR* ext = docExtension(path);
  if (!ext || wcslen(ext) > 32) return nullptr;
  // A .msg file without the compound file signature is read as a mail message, whatever its
  // extension says.
  const WCHAR* key = GetMsgFileKind(path) == 2 ? u".eml" : ext;
  EXTRACTOR read = readerFor(key);
  if (!read || docCancelled()) return nullptr;
  TEXTBUF text{};
  // Text that a reader appended before it failed or was cancelled is thrown away.
  if (read(path, &text) != 1) {
    TextBufFree(&text);
    return nullptr;
  }
  return docFinishText(&text, wide, count);
}

BYTE* GetDocumentText(ULONGLONG* count) {
  *count = 0;
  // Must be set before the readers run, so that Esc does not end the extraction.
  gfDocTextQuiet = 1;
  ULONGLONG bytes = 0;
  BYTE* body = nullptr;
  const int msgKind = GetMsgFileKind(gViewerSession.szPath);
  if (msgKind == 1) body = GetMsgText(&bytes);
  // Also the second try for a compound .msg file when GetMsgText gives nothing.
  if (!body) body = GetIFilterText(gViewerSession.szPath, 1, &bytes);
  gfDocTextQuiet = 0;
  if (!body) return nullptr;
  TEXTBUF headers{};
  const WCHAR* ext = docExtension(gViewerSession.szPath);
  if ((ext && !_wcsicmp(ext, u".eml")) || msgKind == 2) {
    AppendMimeHeadersFromFile(&headers);
    if (headers.cchText) TextBufAppend(&headers, u"\r\n", 2);
  }
  const ULONGLONG headerBytes = headers.cchText * 2;
  // Room for the mark, the headers, the body and a zero unit. With 20 header bytes and 100 body
  // bytes the block has 124 bytes, the body starts at 22, the zero unit lies at 122 and *count is
  // 122. If realloc fails, the old block is still owned here.
  BYTE* result = static_cast<BYTE*>(realloc(body, bytes + headerBytes + 4));
  if (!result) {
    free(body);
    TextBufFree(&headers);
    return nullptr;
  }
  // The body moves first, since the mark and the headers are written over its old place; the two
  // ranges may overlap, hence memmove.
  memmove(result + 2 + headerBytes, result, bytes);
  const WCHAR mark = 0xFEFF, zero = 0;
  memcpy(result, &mark, 2);
  if (headerBytes) memcpy(result + 2, headers.pText, headerBytes);
  memcpy(result + 2 + headerBytes + bytes, &zero, 2);
  TextBufFree(&headers);
  *count = bytes + headerBytes + 2;
  return result;
}

BYTE* ReadBomTextFile(HANDLE file, int wide, ULONGLONG* count) {
  *count = 0;
  // Puts the file position back to the start on every return path, so the caller can read the file
  // from its beginning.
  struct Rewind {
    HANDLE h;
    ~Rewind() { (void)SetFilePointerEx(h, LARGE_INTEGER{}, nullptr, FILE_BEGIN); }
  } rewind{file};
  BYTE head[4];
  DWORD got = 0;
  (void)SetFilePointerEx(file, LARGE_INTEGER{}, nullptr, FILE_BEGIN);
  if (!ReadFile(file, head, 4, &got, nullptr)) return nullptr;
  (void)SetFilePointerEx(file, LARGE_INTEGER{}, nullptr, FILE_BEGIN);
  enum { UTF8, LE, BE } kind;
  if (got >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) kind = UTF8;
  else if (got < 2) return nullptr;
  else if (head[0] == 0xFF && head[1] == 0xFE) {
    // FF FE 00 00 is taken as the UTF-32 mark and refused. With wide set, a little-endian file
    // already holds the units wanted, so no converted copy is made.
    if ((got == 4 && !head[2] && !head[3]) || wide) return nullptr;
    kind = LE;
  } else if (head[0] == 0xFE && head[1] == 0xFF) kind = BE;
  else return nullptr;
  LARGE_INTEGER size{};
  if (!qioGetFileSizeEx(file, &size) || ULONGLONG(size.QuadPart) > TEXTBUF_LIMIT) return nullptr;
  const ULONGLONG n = ULONGLONG(size.QuadPart);
  BYTE* raw = static_cast<BYTE*>(malloc(n + 2));
  if (!raw) return nullptr;
  ULONGLONG done = 0;
  while (done < n) {
    DWORD part = 0;
    const DWORD want = DWORD(std::min<ULONGLONG>(n - done, 1u << 24));
    if (!ReadFile(file, raw + done, want, &part, nullptr) || !part) break;
    done += part;
  }
  // A short read gives no text at all rather than a part of it.
  if (done < n) {
    free(raw);
    return nullptr;
  }
  TEXTBUF text{};
  if (kind == UTF8) {
    if (n > 3) {
      WCHAR* wideText = static_cast<WCHAR*>(malloc((n - 3) * sizeof(WCHAR)));
      const int units = wideText ? MultiByteToWideChar(CP_UTF8, 0, reinterpret_cast<const char*>(raw + 3),
                                                       int(n - 3), wideText, int(n - 3))
                                 : 0;
      // UTF-8 never gives more units than bytes, so n - 3 units are enough room. A file holding
      // only its mark leaves text empty, and docFinishText then returns null.
      if (units > 0) text = TEXTBUF{wideText, ULONGLONG(units), ULONGLONG(n - 3)};
      else free(wideText);
    }
    free(raw);
  } else {
    // The mark and an odd last byte are left out: 9 bytes give (9 - 2) / 2 = 3 units.
    const ULONGLONG units = n >= 2 ? (n - 2) / 2 : 0;  // the file may have shrunk since its mark was read
    if (!units) {
      free(raw);
      return nullptr;
    }
    // The text is shifted over the mark and swapped in place; raw then becomes the TEXTBUF's
    // block, so this branch does not free it.
    memmove(raw, raw + 2, units * 2);
    if (kind == BE)
      for (ULONGLONG i = 0; i < units; ++i) std::swap(raw[2 * i], raw[2 * i + 1]);
    text = TEXTBUF{reinterpret_cast<WCHAR*>(raw), units, units};
  }
  return docFinishText(&text, wide, count);
}

DOCUMENTTEXT vwSearchDocumentText(const WCHAR* path, HANDLE file, int wide) {
  DOCUMENTTEXT result{};
  ULONGLONG bytes = 0;
  BYTE* text = nullptr;
  // Package formats are tested first because GetOoxmlText works from the open handle, while
  // GetIFilterText opens the file again by its path.
  if (IsOoxmlFile(path)) {
    text = GetOoxmlText(file, wide, &bytes);
    result.fDocument = 1;
  } else if (IsDocumentFile(path)) {
    text = GetIFilterText(path, wide, &bytes);
    result.fDocument = 1;
  } else {
    text = ReadBomTextFile(file, wide, &bytes);
  }
  // Returning an empty value also clears fDocument, so a document that gave no text is not
  // reported as one.
  if (!text) return DOCUMENTTEXT{};
  // The search frees its text with delete[].
  result.pText = new (std::nothrow) BYTE[bytes];
  if (result.pText) {
    memcpy(result.pText, text, bytes);
    result.cbText = bytes;
  } else {
    result = DOCUMENTTEXT{};
  }
  free(text);
  return result;
}
