// The syntax type and the decoding of any bytes: a type from 0 to 4 under any name, and a decoded
// text of at most one unit per byte, zero-terminated.
#include <cstdint>
#include <cstdlib>

#include "core/neighbours.h"
#include "platform/wstr.h"
#include "viewer/session.h"
#include "viewer/syntax.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const char16_t* const kNames[] = {u"C:\\x\\a.txt", u"C:\\x\\a.json", u"C:\\x\\a.html", u"C:\\x\\noext"};
  qswprintf(gViewerSession.szPath, PATH_BUFFER_CHARS, u"%s", kNames[data[0] % 4]);
  const int type = vwSyntaxTypeOfText(data + 1, size - 1);
  if (type < 0 || type > 4) __builtin_trap();
  ULONGLONG units = 0;
  WCHAR* text = vwDecodeForSyntax(data + 1, size - 1, data[0] & 4, &units);
  if (text) {
    if (units > size - 1 || text[units] != 0) __builtin_trap();
    free(text);
  } else if (units) {
    __builtin_trap();
  }
  return 0;
}
