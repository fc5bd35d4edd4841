// FTP listings: the whole text through the MLSD parser, or line by line through the Unix and DOS
// parsers (the first byte chooses); every entry must carry a plain name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fs/ftpparse.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::quietStandardOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  RDRVENTRY* entries = nullptr;
  DWORD count = 0;
  ftpParseListing(reinterpret_cast<const char*>(data + 1), size - 1, data[0] & 1, &entries, &count);
  for (DWORD i = 0; i < count; ++i) {
    const WCHAR* name = entries[i].pszName;
    if (!name || !name[0]) __builtin_trap();
    if (name[0] == u'.' && (name[1] == 0 || (name[1] == u'.' && name[2] == 0))) __builtin_trap();
    for (const WCHAR* c = name; *c; ++c)
      if (*c == u'/' || *c == u'\\' || *c == u'\r' || *c == u'\n') __builtin_trap();
    DWORD kind = entries[i].dwAttributes & ~FTP_ENTRY_LINK;
    if (kind != 16 && kind != 32) __builtin_trap();
    free(entries[i].pszName);
  }
  free(entries);
  return 0;
}
