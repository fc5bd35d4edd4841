// Tool command normalisation on any text: the result stays inside its field, and normalising a
// normalised command changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "launch/toolcmd.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  size_t capacity = 16 + size_t(data[0]) * 4;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  text = text.substr(0, std::min(text.find('\0'), capacity - 1));
  std::string field(capacity, '\0');
  std::memcpy(field.data(), text.data(), text.size());
  (void)NormalizeToolCommand(field.data(), capacity);
  if (std::strlen(field.c_str()) >= capacity) std::abort();
  std::string once = field.c_str();
  (void)NormalizeToolCommand(field.data(), capacity);
  if (once != field.c_str()) std::abort();
  (void)ShortenCommandProgram(field.data(), capacity);
  if (std::strlen(field.c_str()) >= capacity) std::abort();
  return 0;
}
