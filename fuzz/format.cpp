// The wide formatter against the C library's printf: integer conversions with any flags, width,
// precision and size taken from the input must give the same text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/wstr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 12) return 0;
  long long value;
  std::memcpy(&value, data, sizeof value);
  const uint8_t* p = data + 8;
  const uint8_t* end = data + size;
  // Flags: one bit each; width and precision: none, a number, or '*'; size: none, h, ll (l is
  // 32 bits here as on Windows, 64 in the C library, so it has no counterpart to compare with).
  std::string format = "<%";
  const char flags[] = "-+ 0#";
  for (int i = 0; i < 5; ++i)
    if (p[0] & (1 << i)) format += flags[i];
  int width = p[1] % 160, precision = p[2] % 160;
  bool starWidth = p[1] >= 250, hasPrecision = p[2] & 0x80, starPrecision = p[2] >= 250;
  if (starWidth) format += '*';
  else if (p[1] & 1) format += std::to_string(width);
  if (hasPrecision) format += starPrecision ? std::string(".*") : "." + std::to_string(precision);
  const char* sizes[] = {"", "h", "ll"};
  int sizeKind = (p[3] >> 3) % 3;
  format += sizes[sizeKind];
  const char conversions[] = "diuxXo";
  format += conversions[p[3] % 6];
  format += '>';
  p += 4;
  // The rest of the input is literal text after the number (no '%').
  for (; p < end && format.size() < 200; ++p)
    if (*p != '%' && *p != 0) format += char(*p);

  int starValue = int(int8_t(data[9])) * 3;  // negative widths and precisions too
  std::u16string wide;
  for (char c : format) wide += char16_t(uint8_t(c));
  char narrow[1024];
  WCHAR out[1024];
  int n = 0;
  auto both = [&](auto... args) {
    n = std::snprintf(narrow, sizeof narrow, format.c_str(), args...);
    qswprintf(out, std::size(out), wide.c_str(), args...);
  };
  int asInt = int(value);
  if (sizeKind == 2) {
    if (starWidth && starPrecision) both(starValue, starValue / 2, value);
    else if (starWidth || starPrecision) both(starValue, value);
    else both(value);
  } else {
    if (starWidth && starPrecision) both(starValue, starValue / 2, asInt);
    else if (starWidth || starPrecision) both(starValue, asInt);
    else both(asInt);
  }
  if (n < 0 || size_t(n) >= sizeof narrow) return 0;
  std::u16string expected;
  for (int i = 0; i < n; ++i) expected += char16_t(uint8_t(narrow[i]));
  if (expected != std::u16string(out)) {
    std::fprintf(stderr, "format \"%s\": C gives \"%s\"\n", format.c_str(), narrow);
    abort();
  }
  return 0;
}
