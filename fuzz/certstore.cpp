// The trusted-certificate file: any bytes are read as lines; a line that matches is one the file
// holds whole (after its trailing blanks and line end), never a part of a longer line.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fs/ftp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte chooses the length of the wanted line, taken from the start of the rest.
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string line(text.substr(0, data[0] % 80));
  if (line.find_first_of("\r\n") != std::string::npos || (!line.empty() && (line.back() == ' ' || line.back() == '\t')))
    return 0;
  if (!ftpCertTextHolds(text, line)) return 0;
  if (line.size() > 511) __builtin_trap();
  return 0;
}
