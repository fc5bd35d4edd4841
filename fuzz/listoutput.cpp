// The list-output parser on any text, under each definition of the shipped ARCHIVER.RO2 (the
// first input byte chooses it): entries stay within the name limit.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "archive/archiver.h"
#include "archive/listparse.h"
#include "archive_file.h"
#include "fuzz_support.h"
#include "platform/pathmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ARCHIVERDEF* first = [] {
    fuzzing::quietStandardOutput();
    fuzzing::noKeyboard();
    int code = 0;
    return LoadArchiverDefinitionsFrom(hostToDrivePath(QDR_SOURCE_DIR "/data/ARCHIVER.RO2").c_str(), &code);
  }();
  if (!first || size < 1) return 0;
  ARCHIVERDEF* d = first;
  for (int i = data[0] % 8; i > 0 && d->pNext; --i) d = d->pNext;
  // The listing always holds the definition's start marker, so that the entries are read.
  std::string text = d->pszStartMarker + "\n" + std::string(reinterpret_cast<const char*>(data + 1), size - 1);
  fuzzing::InputFile input(reinterpret_cast<const uint8_t*>(text.data()), text.size(), ".lst");
  ARCITEM* items = nullptr;
  int paths = 0;
  ParseArchiverListing(d, input.path(), &items, &paths);
  for (ARCITEM* i = items; i; i = i->next)
    if (i->name.size() > ARC_NAME_LIMIT) std::abort();
  FreeArcItems(items);
  return 0;
}
