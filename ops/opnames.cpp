// The name steps of copy, move and rename: case changes, sequence names for a taken name, and
// the check of a rename target.
#include <string>

#include "ops/copymove.h"
#include "ops/masks.h"
#include "ui/edit.h"

using Text = std::u16string;

namespace {

// Where the extension starts: the last dot, unless it is the first character.
size_t extensionStart(const Text& name) {
  const size_t dot = name.rfind(u'.');
  return dot == Text::npos || dot == 0 ? name.size() : dot;
}

// The largest sequence number read back from a name; longer digit runs start a new sequence.
constexpr size_t kMaxSequenceDigits = 9;

}  // namespace

Text ChangeNameCase(const Text& name, int nameMode, int extMode) {
  Text out = name;
  const size_t ext = extensionStart(out);
  if (nameMode) uiChangeCase(out.data(), nameMode, 1, 0, int(ext), 1);
  if (extMode && ext + 1 < out.size()) uiChangeCase(out.data(), extMode, 1, int(ext + 1), int(out.size()), 1);
  return out;
}

Text NextSequenceTarget(const Text& name) {
  const size_t ext = extensionStart(name);
  Text stem = name.substr(0, ext), extension = name.substr(ext);
  unsigned long n = 2;
  if (stem.size() >= 3 && stem.back() == u')') {
    const size_t open = stem.rfind(u'(');
    const size_t digits = open == Text::npos ? 0 : stem.size() - open - 2;
    bool number = digits > 0 && digits <= kMaxSequenceDigits;
    for (size_t i = 0; number && i < digits; ++i) number = stem[open + 1 + i] >= u'0' && stem[open + 1 + i] <= u'9';
    if (number) {
      n = std::stoul(std::string(stem.begin() + long(open) + 1, stem.end() - 1)) + 1;
      stem.resize(open);
    }
  }
  const std::string digits = std::to_string(n);
  Text suffix = u"(" + Text(digits.begin(), digits.end()) + u")";
  // The result keeps to the longest name a mask may give: the stem gives way first.
  const size_t limit = kMaskNameChars;
  const size_t over = stem.size() + suffix.size() + extension.size() > limit
                          ? stem.size() + suffix.size() + extension.size() - limit
                          : 0;
  stem.resize(stem.size() - std::min(over, stem.size()));
  Text out = stem + suffix + extension;
  if (out.size() > limit) out.resize(limit);
  return out;
}

bool IsValidTargetName(const Text& name) {
  if (name.empty() || name == u"." || name == u"..") return false;
  return name.find_first_of(Text(u"\\/:*?\"<>|\0", 10)) == Text::npos;
}
