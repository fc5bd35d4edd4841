// The installer test on any bytes: an answer of 0, 1 or 2.
#include <cstdint>
#include <cstdlib>

#include "archive/arctype.h"
#include "archive_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::InputFile input(data, size, ".msi");
  int kind = IsMsiFile(INVALID_HANDLE_VALUE, input.path());
  if (kind < 0 || kind > 2) std::abort();
  return 0;
}
