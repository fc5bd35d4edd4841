// Character case on top of the wide-string module's case mapping.
#include "platform/charcase.h"

#include <cstdint>
#include <cstring>

#include "platform/wstr.h"

namespace {

// Changes exactly `length` units in place, so the buffer needs no terminator and a null inside it
// does not stop the work.
template <class Char, class Map>
DWORD mapBuffer(Char* s, DWORD length, Map map) {
  for (DWORD i = 0; i < length; ++i) s[i] = map(s[i]);
  return length;
}

// A value below 0x10000 is a character, not an address, and must not be dereferenced: 0x61 comes
// back as 0x41. A null pointer takes this way too and returns null.
template <class Map>
LPWSTR mapWide(LPWSTR s, Map map) {
  auto bits = reinterpret_cast<uintptr_t>(s);
  if ((bits >> 16) == 0) return reinterpret_cast<LPWSTR>(uintptr_t(map(WCHAR(bits))));
  mapBuffer(s, DWORD(wcslen(s)), map);
  return s;
}

WCHAR upper(WCHAR c) { return towupper(c); }
WCHAR lower(WCHAR c) { return towlower(c); }
// The cases lie 32 apart in ASCII: 'a' is 97 and gives 65, 'A'. Bytes of multibyte UTF-8
// characters fall outside the range and stay.
char asciiUpper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }
char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

}  // namespace

LPWSTR CharUpperW(LPWSTR s) { return mapWide(s, upper); }
LPWSTR CharLowerW(LPWSTR s) { return mapWide(s, lower); }
DWORD CharUpperBuffW(LPWSTR s, DWORD length) { return mapBuffer(s, length, upper); }
DWORD CharLowerBuffW(LPWSTR s, DWORD length) { return mapBuffer(s, length, lower); }
BOOL IsCharAlphaW(WCHAR c) { return iswalpha(c) ? TRUE : FALSE; }

LPSTR CharUpperA(LPSTR s) {
  mapBuffer(s, DWORD(strlen(s)), asciiUpper);
  return s;
}
LPSTR CharLowerA(LPSTR s) {
  mapBuffer(s, DWORD(strlen(s)), asciiLower);
  return s;
}
DWORD CharUpperBuffA(LPSTR s, DWORD length) { return mapBuffer(s, length, asciiUpper); }
DWORD CharLowerBuffA(LPSTR s, DWORD length) { return mapBuffer(s, length, asciiLower); }
