// Keyboard macros: a macro text, or a .qtm file of any bytes, parsed into the macro queue. The
// queue never holds more than its capacity, and every key is a code of the language or a
// character of the text.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "commands/macros.h"
#include "fuzz_support.h"
#include "platform/pathmap.h"
#include "platform/wstr.h"
#include "ui/keys.h"

namespace {
std::string gFolder, gFile;

void removeFolder() {
  unlink(gFile.c_str());
  rmdir(gFolder.c_str());
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::quietStandardOutput();
  fuzzing::noKeyboard();
  const char* base = getenv("TMPDIR");
  std::string folder = "/dev/shm/qdrfuzz.XXXXXX";
  if (!mkdtemp(folder.data())) {
    folder = std::string(base && *base ? base : "/tmp") + "/qdrfuzz.XXXXXX";
    if (!mkdtemp(folder.data())) abort();
  }
  setenv("QDRDRIVES", ("T=" + folder).c_str(), 1);
  drvReloadTable();
  gFolder = folder;
  gFile = folder + "/f.qtm";
  atexit(removeFolder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  int keys;
  // First byte: odd reads the rest as a file's bytes, even as a typed text (UTF-16).
  if (data[0] & 1) {
    FILE* f = std::fopen(gFile.c_str(), "wb");
    if (!f) abort();
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);
    keys = LoadMacro(u"@T:\\f.qtm");
  } else {
    const std::u16string text = fuzzing::upToNul(fuzzing::wideText(data + 1, size - 1));
    keys = LoadMacro(text.c_str());
  }
  // -1: the macro file could not be opened, and nothing was queued.
  if (keys == -1) {
    if (gnQueuedKeys != 0 || gnMacroKeys != 0) __builtin_trap();
    return 0;
  }
  if (keys < 0 || keys > kMacroKeyCapacity || keys != gnQueuedKeys || keys != gnMacroKeys) __builtin_trap();
  for (int i = 0; i < keys; ++i) {
    const KEYCODE k = MacroKeyStack[i];
    if (k <= 0 || (k > 0xFFFF && !(k & KEY_TYPED_TEXT)) || (k & ~KEY_TYPED_TEXT) > 0xFFFF) __builtin_trap();
  }
  kbdEndMacro();
  return 0;
}
