// The built-in ARJ reader on any bytes: every entry stays within the name limit and the walk ends.
#include <cstdint>
#include <cstdlib>

#include "archive/arjread.h"
#include "archive_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::InputFile input(data, size, ".arj");
  ARCOPENINFO info{};
  if (arcArjOpen(input.path(), &info) != 0) return 0;
  ARCSCRATCH scratch{};
  for (DWORD i = 0; i <= size; ++i) {
    ARCITEM item;
    if (arcArjNext(&item, &scratch, i) != 0) break;
    if (item.name.size() > ARC_NAME_LIMIT) std::abort();
  }
  arcArjClose(&info);
  return 0;
}
