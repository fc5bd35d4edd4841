// The macro recorder and the loader: keys recorded and the recording loaded give the keys back,
// each as the name the recorder wrote for it gives it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "commands/macros.h"
#include "fuzz_support.h"
#include "platform/wstr.h"
#include "ui/keys.h"

namespace {

// The keys a recording may hold and play back: key names with a name of their own, and typed
// characters that cannot run together into a key name or "STOP" (lower-case letters, digits and
// characters from U+0080 on, no surrogates).
bool recordableChar(KEYCODE c) {
  return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || (c >= 0x80 && c <= 0xFFFF && (c < 0xD800 || c > 0xDFFF));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::quietStandardOutput();
  fuzzing::noKeyboard();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string recording;
  RECORDERSTATE state;
  std::vector<KEYCODE> expected;
  for (size_t i = 0; i + 2 < size && expected.size() < size_t(kMacroKeyCapacity); i += 3) {
    const unsigned pick = data[i];
    const KEYCODE value = KEYCODE(data[i + 1] | data[i + 2] << 8);
    if (pick & 0x80) {
      // A typed character.
      if (!recordableChar(value)) continue;
      RecorderWriteKey(&recording, value, 0, true, &state);
      expected.push_back(value);
      continue;
    }
    // A key of the table, or '+' from either block.
    const KEYCODE key = pick == 0x7F ? u'+' : KeyNameTable[value % kKeyNameCount].code;
    const DWORD flags = pick & 1 ? 0x100 : 0;
    bool isName = false;
    const std::string_view name = RecorderKeyName(key, flags, &isName);
    if (key < 0 || !isName) continue;
    RecorderWriteKey(&recording, key, flags, false, &state);
    const KEYCODE code = KeyNameToCode(std::u16string(name.begin(), name.end()));
    expected.push_back(code ? code : key);
  }
  const int keys = LoadMacro(utf8ToWide(recording).c_str());
  if (keys != int(expected.size())) __builtin_trap();
  for (int i = 0; i < keys; ++i)
    if ((MacroKeyStack[keys - 1 - i] & ~KEY_TYPED_TEXT) != expected[size_t(i)]) __builtin_trap();
  kbdEndMacro();
  return 0;
}
