// Office Open XML and OpenDocument packages through the archive engine on any bytes (the input
// taken as a zip package: "PK" in front when it lacks it): the text parts are chosen by their
// names and sizes whatever the package claims, each extracted into its own slice, and reduced to
// text; the handle's position is 0 afterwards and wide text is whole units.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "archive/szengine.h"
#include "archive_file.h"
#include "fs/qio.h"
#include "platform/fileapi.h"
#include "viewer/doctext.h"
#include "viewer/ooxml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (szLoadEngine() != 0) return 0;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (bytes.size() >= 2) bytes.replace(0, 2, "PK");
  fuzzing::InputFile input(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), ".docx");
  HANDLE h = qioCreateFileW(input.path(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  if (h == INVALID_HANDLE_VALUE) return 0;
  // No key is read: the fuzzer's input is the file alone.
  gfOoxmlQuiet = gfDocTextQuiet = 1;
  for (int wide : {1, 0}) {
    ULONGLONG count = 0;
    BYTE* text = GetOoxmlText(h, wide, &count);
    if (text && (count == 0 || (wide && count % 2))) std::abort();
    free(text);
    LARGE_INTEGER at{};
    SetFilePointerEx(h, LARGE_INTEGER{}, &at, FILE_CURRENT);
    if (at.QuadPart != 0) std::abort();
  }
  qioCloseHandle(h);
  TEXTBUF content{};
  if (OdfDocumentText(input.path(), &content) == 0) std::abort();  // nothing cancels here
  TextBufFree(&content);
  gfOoxmlQuiet = gfDocTextQuiet = 0;
  return 0;
}
