#include "platform/textunicode.h"

#include <array>

BOOL IsTextUnicode(const void* buffer, int size, int* result) {
  int asked = result ? *result : (IS_TEXT_UNICODE_ASCII16 | IS_TEXT_UNICODE_STATISTICS);
  int passed = 0;
  const BYTE* b = static_cast<const BYTE*>(buffer);
  int units = size / 2;
  if (b && units > 0) {
    bool allLowPage = true, anyNul = false, anyLowNul = false;
    std::array<int, 256> highCounts{}, lowCounts{};
    for (int i = 0; i < units; ++i) {
      BYTE lo = b[2 * i], hi = b[2 * i + 1];
      if (hi) allLowPage = false;
      if (!lo && !hi) anyNul = true;
      if (!lo) anyLowNul = true;
      ++highCounts[hi];
      ++lowCounts[lo];
    }
    // ASCII16: characters below 0x100 with no NUL among them.
    if (allLowPage && !anyNul && !anyLowNul) passed |= IS_TEXT_UNICODE_ASCII16;
    // STATISTICS: the most frequent high byte covers most units while the low bytes vary.
    // That high byte must be one of the alphabetic blocks below U+2000 and no control character
    // of 8-bit text (tab, line feed, carriage return), which odd bytes of 8-bit text often are.
    int topHigh = 0, topByte = 0, distinctLow = 0;
    for (int v = 0; v < 256; ++v)
      if (highCounts[size_t(v)] > topHigh) topHigh = highCounts[size_t(v)], topByte = v;
    for (int n : lowCounts) distinctLow += n ? 1 : 0;
    bool blockByte = topByte < 0x20 && topByte != '\t' && topByte != '\n' && topByte != '\r';
    if (!anyNul && units >= 2 && blockByte && topHigh * 4 >= units * 3 && distinctLow * 2 > (units < 16 ? units : 16))
      passed |= IS_TEXT_UNICODE_STATISTICS;
  }
  passed &= asked;
  if (result) *result = passed;
  return passed != 0;
}
