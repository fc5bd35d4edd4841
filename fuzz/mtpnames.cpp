// The names a phone's folder lists, from any list of device names (NUL-separated UTF-16): each
// unique without regard to ASCII case, never holding '/', ':' or '\', never "." or "..".
#include <cstddef>
#include <cstdint>
#include <set>

#include "fs/mtp.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text = fuzzing::wideText(data, size);
  std::vector<std::u16string> names;
  for (size_t start = 0; start <= text.size() && names.size() < 200;) {
    size_t nul = text.find(u'\0', start);
    names.push_back(text.substr(start, nul == std::u16string::npos ? std::u16string::npos : nul - start));
    if (nul == std::u16string::npos) break;
    start = nul + 1;
  }
  std::vector<size_t> kept;
  std::vector<std::u16string> listed = mtpListedNames(names, nullptr, &kept);
  if (listed.size() != kept.size() || listed.size() > names.size()) __builtin_trap();
  std::set<std::u16string> seen;
  for (std::u16string name : listed) {
    if (name.empty() || name == u"." || name == u"..") __builtin_trap();
    if (name.find_first_of(u"/:\\") != std::u16string::npos) __builtin_trap();
    for (char16_t& c : name)
      if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
    if (!seen.insert(name).second) __builtin_trap();
  }
  return 0;
}
