// QDR.HST: the history lists, the directory paths, the last directory and the toggles, read from
// a file as at start-up.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "platform/pathmap.h"
#include "platform/wstr.h"
#include "core/histfile.h"
#include "ui/history.h"

namespace {
std::string gFolder, gFile;

void removeFolder() {
  unlink(gFile.c_str());
  rmdir(gFolder.c_str());
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::quietStandardOutput();
  // The file is rewritten for every input: a memory file system where there is one.
  const char* base = getenv("TMPDIR");
  std::string folder = "/dev/shm/qdrfuzz.XXXXXX";
  if (!mkdtemp(folder.data())) {
    folder = std::string(base && *base ? base : "/tmp") + "/qdrfuzz.XXXXXX";
    if (!mkdtemp(folder.data())) abort();
  }
  setenv("QDRDRIVES", ("T=" + folder).c_str(), 1);
  drvReloadTable();
  gFolder = folder;
  gFile = folder + "/QDR.HST";
  atexit(removeFolder);
  wcscpy(gszHistFile, u"T:\\QDR.HST");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* f = std::fopen(gFile.c_str(), "wb");
  if (!f) abort();
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  // The first byte picks the restore-the-ring start-up option, which makes "pn=" lines count.
  gbStartupOptions = size && (data[0] & 1) ? 0x2 : 0;
  histLoadFile(1);
  histFreeAll();
  histFreeList(&gHistDirPaths);
  return 0;
}
