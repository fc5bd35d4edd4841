// Placeholders for platform calls whose real bodies arrive with the code-page tables and the
// environment table. Until then UTF-8 pages convert fully, the OEM page converts ASCII only
// (other bytes become U+FFFD, other characters the default character), and variables are not
// kept.
#include <cstring>
#include <string>

#include "platform/codepage.h"
#include "platform/environment.h"
#include "platform/winerror.h"
#include "platform/wstr.h"

namespace {

size_t lengthOf(LPCSTR s, int count) { return count < 0 ? std::strlen(s) + 1 : size_t(count); }
size_t lengthOf(LPCWSTR s, int count) { return count < 0 ? wcslen(s) + 1 : size_t(count); }

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD, LPCSTR text, int count, LPWSTR out, int size) {
  std::string_view in(text, lengthOf(text, count));
  std::u16string wide;
  if (codePage == CP_UTF8 || codePage == CP_ACP) {
    wide = utf8ToWide(in);
  } else {
    for (unsigned char c : in) wide += c < 0x80 ? char16_t(c) : char16_t(0xFFFD);
  }
  if (size == 0) return int(wide.size());
  if (wide.size() > size_t(size)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(out, wide.data(), wide.size() * sizeof(WCHAR));
  return int(wide.size());
}

int WideCharToMultiByte(UINT codePage, DWORD, LPCWSTR text, int count, LPSTR out, int size, LPCSTR defaultChar,
                        BOOL* usedDefault) {
  std::u16string_view in(text, lengthOf(text, count));
  std::string narrow;
  if (usedDefault) *usedDefault = FALSE;
  if (codePage == CP_UTF8 || codePage == CP_ACP) {
    narrow = wideToUtf8(in);
  } else {
    for (char16_t c : in) {
      if (c < 0x80) {
        narrow += char(c);
      } else {
        narrow += defaultChar ? *defaultChar : '?';
        if (usedDefault) *usedDefault = TRUE;
      }
    }
  }
  if (size == 0) return int(narrow.size());
  if (narrow.size() > size_t(size)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(out, narrow.data(), narrow.size());
  return int(narrow.size());
}

BOOL SetEnvironmentVariableW(LPCWSTR, LPCWSTR) { return TRUE; }
