// The fuzz input as a file the archive readers can open: written to one file per process in the
// temporary folder, named in drive form, and removed again when the input is done, so that no
// run leaves it behind.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/pathmap.h"

namespace fuzzing {

class InputFile {
 public:
  InputFile(const uint8_t* data, size_t size, const char* extension)
      : host_("/tmp/qdrfuzz-" + std::to_string(getpid()) + extension) {
    if (FILE* f = std::fopen(host_.c_str(), "wb")) {
      if (size) std::fwrite(data, 1, size, f);
      std::fclose(f);
    }
    path_ = hostToDrivePath(host_);
  }
  ~InputFile() { std::remove(host_.c_str()); }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  const WCHAR* path() const { return path_.c_str(); }

 private:
  std::string host_;
  std::u16string path_;
};

}  // namespace fuzzing
