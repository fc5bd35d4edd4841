// The extraction's target path of any item name: a path it gives lies inside the folder, below
// it by the relative part, with no part that climbs ("..", ".") or is empty.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "archive/szextract.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int withPaths = data[0] & 1;
  std::u16string item;
  for (size_t i = 1; i + 1 < size; i += 2) item += char16_t(data[i] | data[i + 1] << 8);
  std::u16string path, relative;
  const std::u16string folder = u"T:\\out";
  if (!szExtractTargetPath(path, relative, folder.c_str(), item.c_str(), withPaths)) return 0;
  if (path != folder + u"\\" + relative || relative.empty() || path.size() > 1025) std::abort();
  size_t start = 0;
  for (;;) {
    const size_t end = std::min(relative.find(u'\\', start), relative.size());
    const std::u16string part = relative.substr(start, end - start);
    if (part.empty() || part == u".." || part == u"." || part.find(u'/') != std::u16string::npos ||
        part.find(u':') != std::u16string::npos)
      std::abort();
    if (!withPaths && end != relative.size()) std::abort();
    if (end == relative.size()) break;
    start = end + 1;
  }
  return 0;
}
