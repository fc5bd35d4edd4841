// The fuzz input as a file the archive readers can open: written once per input to one file in
// the temporary folder, named in drive form.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdint>
#include <string>

#include "platform/pathmap.h"

namespace fuzzing {

inline std::u16string inputAsFile(const uint8_t* data, size_t size, const char* extension) {
  static const std::string base = "/tmp/qdrfuzz-" + std::to_string(getpid());
  std::string host = base + extension;
  if (FILE* f = std::fopen(host.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  return hostToDrivePath(host);
}

}  // namespace fuzzing
