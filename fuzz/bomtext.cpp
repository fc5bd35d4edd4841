// Files with a byte-order mark on any bytes, both forms: the handle's position is 0 afterwards
// and the text is never longer than the file allows.
#include <cstdint>
#include <cstdlib>

#include "archive_file.h"
#include "fs/qio.h"
#include "platform/fileapi.h"
#include "viewer/doctext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::InputFile input(data, size, ".txt");
  HANDLE h = qioCreateFileW(input.path(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  if (h == INVALID_HANDLE_VALUE) return 0;
  for (int wide : {1, 0}) {
    ULONGLONG count = 0;
    BYTE* text = ReadBomTextFile(h, wide, &count);
    if (text && (count == 0 || count > 3 * size)) std::abort();
    free(text);
    LARGE_INTEGER at{};
    SetFilePointerEx(h, LARGE_INTEGER{}, &at, FILE_CURRENT);
    if (at.QuadPart != 0) std::abort();
  }
  qioCloseHandle(h);
  return 0;
}
