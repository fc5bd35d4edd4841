// The XML reductions of packages on any bytes: Office Open XML split into parts at the positions
// the first byte chooses, and OpenDocument's content. Office Open XML gives at most one unit per
// byte plus one per part; OpenDocument at most 1,024 blanks for each text:s tag.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "viewer/docformats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t parts = size_t(data[0] % 4) + 1;
  const BYTE* xml = data + 1;
  const ULONGLONG n = size - 1;
  std::vector<ULONGLONG> offsets;
  for (size_t i = 0; i <= parts; ++i) offsets.push_back(n * i / parts);
  ULONGLONG units = 0;
  WCHAR* text = ConvertOoxmlXml(xml, offsets.data(), parts, &units);
  if (!text || units > n + parts) std::abort();
  free(text);
  text = ConvertOdfXml(xml, n, &units);
  if (!text || units > n * 1024 + 1) std::abort();
  free(text);
  return 0;
}
