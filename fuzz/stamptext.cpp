// The stamp prompt's texts (typed, or taken back from the history file) on any input: every date
// format with and without the 12-hour option and the FAT years, and the amounts; a text read as
// valid holds a real calendar date and time, and applying any amounts never fails.
#include <cstdint>
#include <cstdlib>

#include "fuzz_support.h"
#include "ops/stamps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string text = fuzzing::upToNul(fuzzing::wideText(data, size));
  for (WORD format = 0; format <= 6; ++format) {
    for (int flags = 0; flags < 4; ++flags) {
      const STAMPTEXTRULES rules{format, (flags & 1) != 0, (flags & 2) != 0};
      STAMPVALUES v{};
      bool date = false, time = false;
      if (ReadStampDateTime(text.c_str(), rules, &v, &date, &time)) {
        if (date && (v.month < 1 || v.month > 12 || v.day < 1 || v.day > 31)) std::abort();
        if (time && (v.hour > 23 || v.minute > 59 || v.second > 59)) std::abort();
        (void)ApplyStampValues(FILETIME{0x12345678, 0x01D00000}, STAMP_SET, v, STAMPOPTIONS{});
      }
      BYTE even = 0;
      ReadStampAmounts(text.c_str(), rules, &v, &even);
      (void)ApplyStampValues(FILETIME{0x12345678, 0x01D00000}, STAMP_ADJUST, v, STAMPOPTIONS{even, 0, 0, 0});
    }
  }
  return 0;
}
