// ARCHIVER.RO2 on any text, and the signature decoder on any line: records hold together and a
// decoded signature is never longer than its line.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "archive/archiver.h"
#include "archive_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string line(reinterpret_cast<const char*>(data), size);
  line = line.substr(0, line.find('\0'));
  size_t before = line.size();
  WORD n = 0;
  arcParseSignature(line.data(), &n);
  if (n > before) std::abort();
  fuzzing::InputFile input(data, size, ".RO2");
  int code = -1;
  ARCHIVERDEF* first = LoadArchiverDefinitionsFrom(input.path(), &code);
  if ((first != nullptr) != (code == ARCDEF_LOADED)) std::abort();
  for (ARCHIVERDEF* d = first; d; d = d->pNext)
    if (d->cbSignature != d->pbSignature.size()) std::abort();
  FreeArchiverList(first);
  return 0;
}
