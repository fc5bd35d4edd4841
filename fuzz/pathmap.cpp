// Host path and name mapping: Windows paths to host paths, host names to UTF-16 and back (which
// must give the same bytes), and host paths back to drive paths.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "platform/pathmap.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("QDRDRIVES", "D=/mnt/x;T=/tmp/y;Z=/", 1);
  drvReloadTable();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // As a Windows path.
  std::u16string path = fuzzing::upToNul(fuzzing::wideText(data, size));
  HostPath host;
  if (pathToHost(path.c_str(), host) == 0 && host.rootLen > host.path.size()) {
    std::fprintf(stderr, "the root is longer than the path\n");
    abort();
  }
  // As host bytes: one name (separators and NULs are not part of one) must come back unchanged.
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  size_t cut = bytes.find_first_of(std::string_view("/\0", 2));
  std::string_view name = bytes.substr(0, cut);
  std::string back;
  if (!name.empty() && (!nameToHost(nameFromHost(name), back) || back != name)) {
    std::fprintf(stderr, "a host name does not come back unchanged\n");
    abort();
  }
  (void)hostToDrivePath(std::string("/tmp/y/") + std::string(bytes.substr(0, bytes.find('\0'))));
  return 0;
}
