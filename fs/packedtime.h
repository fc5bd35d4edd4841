// Packed dates and times: the three stamps every file entry and directory node keeps, the civil
// day number, and the current local time.
#pragma once

#include "platform/wintypes.h"

// Bits 0-4 day, 5-8 month, 9-31 full year (at most 9999). Below 512 (no year): no date.
using PACKEDDATE = DWORD;
// Bits 0-14 milliseconds, 15-20 seconds, 21-26 minutes, 27-31 hours.
using PACKEDTIME = DWORD;

// A date followed by its time, two adjacent 32-bit words (4-byte aligned, so records stay lean).
struct PACKEDSTAMP {
  PACKEDDATE dwDate;
  PACKEDTIME dwTime;
};
static_assert(sizeof(PACKEDSTAMP) == 8 && alignof(PACKEDSTAMP) == 4);

constexpr PACKEDDATE PackDate(unsigned year, unsigned month, unsigned day) {
  return PACKEDDATE(year << 9 | month << 5 | day);
}
constexpr unsigned DateYear(PACKEDDATE d) { return d >> 9; }
constexpr unsigned DateMonth(PACKEDDATE d) { return (d >> 5) & 15; }
constexpr unsigned DateDay(PACKEDDATE d) { return d & 31; }

struct LOCALDATETIME {
  BYTE bHour;
  BYTE bMinute;
  BYTE bSecond;
  BYTE bHundredths;
  BYTE bDay;
  BYTE bMonth;
  WORD wYear;
  WORD wZero;
  BYTE bDayOfWeek;  // 0 Sunday
};

// The configured date format (QDR.INI +0x08): 0 dd-mm-yy, 1 mm-dd-yy, 2 yy-mm-dd, 3 dd-mm-yyyy,
// 4 mm-dd-yyyy, 5 yyyy-mm-dd; and the 12-hour clock (+0x0C). Copies taken when the options are read.
extern WORD gwDateFormat;
extern BOOL gfTime12;

void qioGetLocalDateTime(LOCALDATETIME* out);
// The Julian day number of the record's date (1 January 2000 is 2,451,545).
long qioDayNumber(const LOCALDATETIME* date);
// Writes the day number as "%02ld/%02ld/%2ld" in the configured date order (two-digit year for
// the date formats 0 to 2) and returns the century; nothing is written for a format above 5.
int qioFormatDayNumber(long dayNumber, WCHAR* out);
