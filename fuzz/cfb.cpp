// Compound files on any bytes (the input is taken as a file with the signature and a header in
// front when it lacks them), and the .msg properties read from them: chains that loop or leave
// the file end their streams, and no stream is larger than the file.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/storage.h"
#include "viewer/doctext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<BYTE> bytes(data, data + size);
  if (bytes.size() >= 8) {
    static const BYTE kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::copy(kSignature, kSignature + 8, bytes.begin());
  }
  IStorage* storage = nullptr;
  if (StgOpenStorageOnBytes(bytes, &storage) != 0) return 0;
  for (const char* number : {"1000", "007D", "0037", "0C1A"}) {
    ULONGLONG units = 0;
    WCHAR* text = ReadMsgStringProperty(storage, number, &units);
    if (units > size) std::abort();
    free(text);
  }
  ULONGLONG units = 0;
  WCHAR* html = ReadMsgHtmlBodyText(storage, &units);
  if (units > size + 1) std::abort();
  free(html);
  storage->Release();
  return 0;
}
