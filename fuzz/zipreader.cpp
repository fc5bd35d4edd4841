// The built-in ZIP reader and its directory locator on any bytes: every entry stays within the
// name limit and the walk ends.
#include <cstdint>
#include <cstdlib>

#include "archive/zipread.h"
#include "archive_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::InputFile input(data, size, ".zip");
  ULONGLONG offset = arcZipCentralDirOffset(input.path());
  if (offset > size) std::abort();
  ARCOPENINFO info{};
  if (arcZipOpen(input.path(), &info) != 0) return 0;
  ARCSCRATCH scratch{};
  for (DWORD i = 0; i <= size; ++i) {
    ARCITEM item;
    if (arcZipNext(&item, &scratch, i) != 0) break;
    if (item.name.size() > ARC_NAME_LIMIT) std::abort();
  }
  arcZipClose(&info);
  return 0;
}
