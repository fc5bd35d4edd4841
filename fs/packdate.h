// Packed local dates and times: how every file entry and directory node stores its three times.
//
// PACKEDDATE: year << 9 | month << 5 | day (the full year, at most 9999). A date word below 512
// (no year) stands for no date, and 0 for a stamp not filled in.
// PACKEDTIME: hour << 27 | minute << 21 | second << 15 | milliseconds.
// PACKEDSTAMP: the date word followed by the time word, so that both compare field by field; read
// as one 64-bit value the date is the low half.
//
// The module also gives the texts of dates and times in the configured formats, the day number
// (the Julian Day Number: 1 January 2000 is 2,451,545) used by date masks and filters, the
// current local time as a LOCALDATETIME, and the English day and month names.
#pragma once

#include <atomic>
#include <cstddef>

#include "platform/wintypes.h"
#include "settings/formats.h"

using PACKEDDATE = DWORD;
using PACKEDTIME = DWORD;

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
  BYTE bHundredths;  // milliseconds / 10
  BYTE bDay;
  BYTE bMonth;
  WORD wYear;
  WORD wZero;  // always 0
  BYTE bDayOfWeek;  // 0 = Sunday
};
static_assert(offsetof(LOCALDATETIME, wYear) == 6 && offsetof(LOCALDATETIME, bDayOfWeek) == 10);

// The date and time settings the packing reads (own zone, tolerances) are in settings/formats.h.

// ---- Packing and comparing ----
// The local date and time of a FILETIME (by the own-zone setting: the zone's rules at that
// time, else today's offset). Years above 9999 pack as 9999; a time that cannot be converted
// packs as 0, 0.
void qioPackFileTime(FILETIME ft, PACKEDDATE* date, PACKEDTIME* time);
// The way back: the FILETIME of a packed local stamp, by the same zone rule; false when the stamp
// is no valid date and time.
[[nodiscard]] bool qioUnpackFileTime(const PACKEDSTAMP& stamp, FILETIME* ft);
// 1 when a is later, -1 when earlier, 0 when equal: year, month, day, then the time words.
int qioCompareStamps(const PACKEDSTAMP* a, const PACKEDSTAMP* b);
// Hours, minutes, seconds, then milliseconds.
int qioCompareTime(PACKEDTIME a, PACKEDTIME b);
// The same sense, to the second (milliseconds never count), with the configured tolerances: two
// seconds either way, and one hour (with the two seconds around it) for file systems that store
// local times. Stamps that are not valid dates are ordered by qioCompareStamps without their
// milliseconds.
int qioCompareStampsTolerant(const PACKEDSTAMP* a, const PACKEDSTAMP* b);
// How the file commands order two written stamps: qioCompareStampsTolerant when either tolerance
// is configured, else qioCompareStamps.
int qioCompareStampsConfigured(const PACKEDSTAMP* a, const PACKEDSTAMP* b);

// ---- Texts ----
// The date in the configured format, in a buffer of the calling thread that the next call
// overwrites. Two-digit years are the year's digits from the third one on. A format outside 0
// to 5 prints as the default format 1.
const char* qioFormatDate(PACKEDDATE date);
// " %2d:%02d:%02d" and " am"/" pm" in 12-hour mode; the Ms form adds ".%03d" before the suffix.
// `out` holds at least kQioTimeTextSize bytes; both return it.
constexpr size_t kQioTimeTextSize = 20;
char* qioFormatTime(char* out, PACKEDTIME time);
char* qioFormatTimeMs(char* out, PACKEDTIME time);

// ---- Day numbers ----
LONG qioDayNumber(const LOCALDATETIME* t);
// Writes "%02ld/%02ld/%2ld" in the order of the date format (two-digit years for formats 0 to 2)
// into `out` (at least 32 characters) and returns the century (year / 100). With a format
// outside 0 to 5 nothing is written.
int qioFormatDayNumber(LONG dayNumber, WCHAR* out);

// ---- The current time and names ----
void qioGetLocalDateTime(LOCALDATETIME* out);
// 1 to 12 when the text's first three letters are a month name ("Jan" to "Dec") in any case;
// 13 otherwise.
int qioMonthFromName(const char* text);
// "Sun" to "Sat" for 0 to 6 and "Jan" to "Dec" for 0 to 11; "" outside.
const char* qioDayName(int day);
const char* qioMonthName(int month);
