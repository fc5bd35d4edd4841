// Numbers through picture masks and with thousands separators, and the clock's time and date
// texts in the configured forms.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/codepage.h"
#include "platform/pathmap.h"
#include "platform/process.h"
#include "platform/shellfolders.h"
#include "platform/sync.h"
#include "platform/time.h"
#include "ui/screen.h"


int uiFormatNumber(char* dest, LONGLONG value, const char* mask) {
  constexpr size_t kLongestMask = 23;
  char places[kLongestMask + 1] = {};
  std::strncpy(places, mask, kLongestMask);
  int n = int(std::strlen(places));
  std::string number = std::to_string(value);
  int digitPlaces = 0;
  for (int i = 0; i < n; ++i) digitPlaces += places[i] == '#';
  // Too long for the digit places: group places become digit places, from the left.
  for (int i = 0, extra = int(number.size()) - digitPlaces; i < n && extra > 0; ++i)
    if (places[i] == ',') {
      places[i] = '#';
      --extra;
    }
  int next = int(number.size()) - 1;  // the next character of the number, from the right
  for (int i = n - 1; i >= 0; --i) {
    bool digitsLeft = next >= 0 && number[size_t(next)] != '-';
    if (places[i] == '#' && next >= 0)
      dest[i] = number[size_t(next--)];
    else if (places[i] == ',' && digitsLeft)
      dest[i] = gchGroupMark;
    else if (places[i] == ',' && next >= 0)
      dest[i] = number[size_t(next--)];  // only the sign is left: no group mark in front of it
    else
      dest[i] = ' ';
  }
  dest[n] = 0;
  if (next >= 0) {
    std::memset(dest, '*', size_t(n));  // the field overflowed
    return 0;
  }
  return n > 0 && dest[0] != ' ' && dest[0] != '0' ? 1 : 0;
}

const char* uiFormatThousands(DWORD value) {
  static char text[32];
  std::string digits = std::to_string(value), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i && (digits.size() - i) % 3 == 0 && gchThousands) out += gchThousands;
    out += digits[i];
  }
  std::snprintf(text, sizeof text, "%s", out.c_str());
  return text;
}

void uiFormatTime(char* dest, const SYSTEMTIME& time) {
  int hour = time.wHour;
  const char* suffix = "";
  if (gf12HourClock) {
    suffix = hour >= 12 ? (gfFourDigitYear ? "pm" : " pm") : (gfFourDigitYear ? "am" : " am");
    hour %= 12;
    if (hour == 0) hour = 12;
  }
  std::sprintf(dest, "%2d:%02d:%02d%s", hour, time.wMinute, time.wSecond, suffix);
}

void uiFormatDate(char* dest, const SYSTEMTIME& time) {
  int year = time.wYear;
  if (!gfFourDigitYear) year -= year <= 1999 ? 1900 : 2000;
  int day = time.wDay, month = time.wMonth;
  switch (gwDateFormat) {
    case 0:
    case 3: std::sprintf(dest, "%2d-%02d-%02d", day, month, year); break;
    case 1:
    case 4: std::sprintf(dest, "%2d-%02d-%02d", month, day, year); break;
    case 2:
    case 5: std::sprintf(dest, "%2d-%02d-%02d", year, month, day); break;
    default: std::sprintf(dest, "%2d-%02d-%02d", 0, 0, 0); break;
  }
}

void uiTimeString(char* dest) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  uiFormatTime(dest, now);
}

void uiDateString(char* dest) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  uiFormatDate(dest, now);
}
