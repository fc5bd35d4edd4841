// Mail messages stored as compound files (.msg): their property streams read as text.
#include <cstdlib>
#include <cstring>

#include "platform/codepage.h"
#include "platform/storage.h"
#include "platform/wstr.h"
#include "viewer/docformats.h"
#include "viewer/session.h"
#include "viewer/state.h"

namespace {

// Turns a message's property streams into one text: header lines, a blank line, then the body.
// GetMsgText passes the session's path to MsgFileText, which opens the storage and reads each
// property through ReadMsgStringProperty, or the HTML body when the plain one is empty. Both
// readers get their bytes from ReadStorageStream, and the buffers they hand back belong to the
// caller, who frees them.
constexpr ULONGLONG kStreamLimit = 0x20000000;

struct LABELLED {
  const char16_t* label;
  const char* property;
};
constexpr LABELLED kMsgHeaderProperties[] = {{u"From", "0C1A"}, {u"To", "0E04"}, {u"Cc", "0E03"}, {u"Subject", "0037"}};

// Units without the trailing zero units.
ULONGLONG trimmed(const WCHAR* text, ULONGLONG units) {
  while (units && !text[units - 1]) --units;
  return units;
}

}  // namespace

// Null means the stream could not be opened, sized or given memory; a failed read still returns a
// buffer, with a count of 0.
BYTE* ReadStorageStream(IStorage* storage, const WCHAR* name, ULONGLONG* count) {
  *count = 0;
  IStream* stream = nullptr;
  if (storage->OpenStream(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream) != S_OK) return nullptr;
  STATSTG stat{};
  BYTE* data = nullptr;
  // The limit also keeps the size within the ULONG and int casts made here and by the callers.
  if (stream->Stat(&stat, STATFLAG_NONAME) == S_OK && stat.cbSize < kStreamLimit &&
      (data = static_cast<BYTE*>(malloc(size_t(stat.cbSize) + 2))) != nullptr) {
    ULONG read = 0;
    if (stream->Read(data, ULONG(stat.cbSize), &read) != S_OK) read = 0;
    // Two zero bytes, so that the data ends in a whole zero unit when read as UTF-16.
    data[read] = data[read + 1] = 0;
    *count = read;
  }
  stream->Release();
  return data;
}

// The UTF-16 stream (001F) wins whenever it can be read, even if empty; else the 8-bit one (001E)
// is converted. "0037" gives "__substg1.0_0037001F".
WCHAR* ReadMsgStringProperty(IStorage* storage, const char* number, ULONGLONG* units) {
  *units = 0;
  WCHAR name[40];
  ULONGLONG bytes = 0;
  qswprintf(name, 40, u"__substg1.0_%hs001F", number);
  if (BYTE* data = ReadStorageStream(storage, name, &bytes)) {
    WCHAR* text = reinterpret_cast<WCHAR*>(data);
    *units = trimmed(text, bytes / 2);
    return text;
  }
  qswprintf(name, 40, u"__substg1.0_%hs001E", number);
  BYTE* data = ReadStorageStream(storage, name, &bytes);
  if (!data) return nullptr;
  // No byte converts to more than one unit, so bytes + 1 units are enough.
  WCHAR* text = static_cast<WCHAR*>(malloc(size_t(bytes + 1) * sizeof(WCHAR)));
  const int n = text && bytes ? MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(data), int(bytes), text,
                                                    int(bytes + 1))
                              : 0;
  free(data);
  if (text) *units = n > 0 ? trimmed(text, ULONGLONG(n)) : 0;
  return text;
}

WCHAR* ReadMsgHtmlBodyText(IStorage* storage, ULONGLONG* units) {
  *units = 0;
  ULONGLONG bytes = 0;
  BYTE* html = ReadStorageStream(storage, u"__substg1.0_10130102", &bytes);
  if (!html) return nullptr;
  TEXTBUF text{};
  HtmlBytesTextAppend(&text, std::string_view(reinterpret_cast<const char*>(html), size_t(bytes)), CP_UTF8);
  free(html);
  *units = text.cchText;
  if (!text.cchText) TextBufFree(&text);
  return text.pText;
}

int MsgFileText(const WCHAR* path, TEXTBUF* text) {
  IStorage* storage = nullptr;
  // The second mode shares the file with a program that has it open for writing.
  if (StgOpenStorage(path, nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &storage) != S_OK &&
      StgOpenStorage(path, nullptr, STGM_TRANSACTED | STGM_SHARE_DENY_NONE, nullptr, 0, &storage) != S_OK)
    return -1;
  ULONGLONG units = 0;
  WCHAR* body = ReadMsgStringProperty(storage, "1000", &units);
  if (!units) {
    free(body);
    body = ReadMsgHtmlBodyText(storage, &units);
  }
  // The buffer may already hold text, so growth past this length is what tells whether headers
  // were added.
  const ULONGLONG before = text->cchText;
  if (body && units) {
    ULONGLONG headerUnits = 0;
    WCHAR* headers = ReadMsgStringProperty(storage, "007D", &headerUnits);
    if (headers && headerUnits) {
      const std::string converted = wideToUtf8(std::u16string_view(headers, size_t(headerUnits)));
      AppendMimeHeaders(text, converted.data(), converted.size());
    }
    free(headers);
    // The single properties stand in when the header block is absent or yields nothing.
    if (text->cchText == before)
      for (const LABELLED& row : kMsgHeaderProperties) {
        ULONGLONG n = 0;
        WCHAR* value = ReadMsgStringProperty(storage, row.property, &n);
        if (value && n) {
          TextBufAppend(text, row.label, std::char_traits<char16_t>::length(row.label));
          TextBufAppend(text, u": ", 2);
          TextBufAppend(text, value, n);
          TextBufAppend(text, u"\r\n", 2);
        }
        free(value);
      }
    // Subject "Lunch" and body "Hi" give "Subject: Lunch\r\n\r\nHi"; without headers the body
    // comes first.
    if (text->cchText != before) TextBufAppend(text, u"\r\n", 2);
    TextBufAppend(text, body, units);
  }
  const bool found = body && units;
  free(body);
  storage->Release();
  return found ? 1 : -1;
}

BYTE* GetMsgText(ULONGLONG* count) {
  TEXTBUF text{};
  MsgFileText(gViewerSession.szPath, &text);
  return docFinishText(&text, 1, count);
}
