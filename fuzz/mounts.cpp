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
// The letter file of one input: named by the process (scripts/fuzz.sh looks for what a target
// leaves under /tmp/qdrfuzz-<pid>.*) and removed when the input is done, with the work file the
// program writes beside it.
std::string gStore;

struct StoreOfOneInput {
  StoreOfOneInput(std::string_view text) { std::ofstream(gStore, std::ios::binary | std::ios::trunc) << text; }
  ~StoreOfOneInput() {
    std::remove(gStore.c_str());
    std::remove((gStore + ".new").c_str());
  }
  StoreOfOneInput(const StoreOfOneInput&) = delete;
  StoreOfOneInput& operator=(const StoreOfOneInput&) = delete;
};
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  gStore = "/tmp/qdrfuzz-" + std::to_string(getpid()) + ".letters";
  setenv("QDR_AUTODRIVES", "1", 1);
  unsetenv("QDRDRIVES");
  drvSetLetterStore(gStore);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t nul = input.find('\0');
  std::string table(input.substr(0, nul));
  StoreOfOneInput store(nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1));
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
