// Helpers the fuzz targets share: the input as UTF-16 text, and a quiet standard output.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzzing {

// The bytes as little-endian UTF-16 units (an odd last byte is dropped); NULs are kept.
inline std::u16string wideText(const uint8_t* data, size_t size) {
  std::u16string text(size / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = char16_t(data[2 * i] | (data[2 * i + 1] << 8));
  return text;
}

// The text up to its first NUL.
inline std::u16string upToNul(std::u16string text) {
  size_t nul = text.find(u'\0');
  if (nul != std::u16string::npos) text.resize(nul);
  return text;
}

// Messages the readers print for the user would drown libFuzzer's own (which go to standard error).
inline void quietStandardOutput() {
  int null = open("/dev/null", O_WRONLY);
  if (null >= 0) {
    dup2(null, STDOUT_FILENO);
    close(null);
  }
}

// A message shown without a console waits for a key from standard input: it gets none at once.
inline void noKeyboard() {
  int null = open("/dev/null", O_RDONLY);
  if (null >= 0) {
    dup2(null, STDIN_FILENO);
    close(null);
  }
}

}  // namespace fuzzing
