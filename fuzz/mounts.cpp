// The mount table and the remembered drive letters: the input is a mount table in the format of
// /proc/self/mountinfo, then (after a NUL) the file of remembered letters. Every automatic letter
// must lead to a mount point of the table, or to none when its mount is gone.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/fileapi.h"
#include "platform/pathmap.h"

namespace {
std::string gStore;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/qdrfuzz-letters.XXXXXX";
  int fd = mkstemp(pattern);
  if (fd >= 0) close(fd);
  gStore = pattern;
  setenv("QDR_AUTODRIVES", "1", 1);
  unsetenv("QDRDRIVES");
  drvSetLetterStore(gStore);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t nul = input.find('\0');
  std::string table(input.substr(0, nul));
  std::ofstream(gStore, std::ios::binary | std::ios::trunc) << (nul == std::string_view::npos ? "" : input.substr(nul + 1));
  MountSource source{table, "/nonexistent-sys"};
  volInjectMountTable(&source);
  drvReloadTable();
  DWORD letters = GetLogicalDrives();
  if (!(letters & (1u << 2))) {
    std::fprintf(stderr, "C: is gone\n");
    abort();
  }
  for (char16_t c = u'D'; c <= u'Z'; ++c) {
    DriveLetterFacts facts;
    if (!drvAutoLetterFacts(c, facts)) continue;
    std::string root = drvHostRoot(c);
    if (facts.present ? root != facts.mountPoint : !root.empty()) {
      std::fprintf(stderr, "a letter leads elsewhere than its mount\n");
      abort();
    }
  }
  return 0;
}
