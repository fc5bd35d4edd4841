// Packing, comparing and printing local dates and times.
#include "fs/packdate.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/time.h"
#include "platform/wstr.h"
#include "ui/screen.h"


namespace {

// Turns FILETIMEs into packed local date and time words and back, compares such stamps and prints
// them. Packing and unpacking must run under the same gfStampsOwnZone setting, or a stamp does not
// return to the time it came from. Exact comparison works on the packed fields, while the tolerant
// one converts both stamps to ticks so that differences can be measured across midnight or a
// month's end. The texts follow the global date format and 12-hour clock at the time of the call.
constexpr const char* kDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr DWORD kMaxPackedYear = 9999;
// Links the two day counts: 2,451,545 - 2,440,588 = 10,957, the days from 1 January 1970 to 1
// January 2000.
constexpr LONG kJulianDayOf1970 = 2440588;
constexpr ULONGLONG kTwoSeconds = 2 * kFileTimeTicksPerSecond;
constexpr ULONGLONG kOneHour = 3600 * kFileTimeTicksPerSecond;

DWORD yearOf(PACKEDDATE d) { return d >> 9; }
DWORD monthOf(PACKEDDATE d) { return (d >> 5) & 15; }
DWORD dayOf(PACKEDDATE d) { return d & 31; }
DWORD hourOf(PACKEDTIME t) { return t >> 27; }
DWORD minuteOf(PACKEDTIME t) { return (t >> 21) & 63; }
DWORD secondOf(PACKEDTIME t) { return (t >> 15) & 63; }
DWORD millisecondsOf(PACKEDTIME t) { return t & 0x7FFF; }

// Compares instead of subtracting, since an unsigned difference would wrap when a is the smaller.
int order(DWORD a, DWORD b) { return a < b ? -1 : a > b ? 1 : 0; }

// The local time of a FILETIME under the configured zone rule.
bool localTimeOf(FILETIME ft, SYSTEMTIME* local) {
  // In a zone at UTC+1 with summer time, noon UTC on a July day gives 14:00 by the zone's own
  // rules, whatever today's date. The other branch applies today's offset and gives 13:00 when run
  // in winter.
  if (gfStampsOwnZone) {
    SYSTEMTIME utc;
    return FileTimeToSystemTime(&ft, &utc) && SystemTimeToTzSpecificLocalTime(nullptr, &utc, local);
  }
  FILETIME shifted;
  return FileTimeToLocalFileTime(&ft, &shifted) && FileTimeToSystemTime(&shifted, local);
}

// The fields of a stamp to the second (milliseconds 0).
SYSTEMTIME stampFields(const PACKEDSTAMP& s) {
  SYSTEMTIME st{};
  st.wYear = WORD(yearOf(s.dwDate));
  st.wMonth = WORD(monthOf(s.dwDate));
  st.wDay = WORD(dayOf(s.dwDate));
  st.wHour = WORD(hourOf(s.dwTime));
  st.wMinute = WORD(minuteOf(s.dwTime));
  st.wSecond = WORD(secondOf(s.dwTime));
  return st;
}

// A stamp as ticks, to the second; false when it is not a valid date and time.
bool stampTicks(const PACKEDSTAMP& s, ULONGLONG* ticks) {
  // Must come before the cast to WORD in stampFields, which would turn year 67,536 into 2000.
  // 30,827 is the last year a SYSTEMTIME may hold.
  if (yearOf(s.dwDate) > 30827) return false;
  const SYSTEMTIME st = stampFields(s);
  FILETIME ft;
  if (!SystemTimeToFileTime(&st, &ft)) return false;
  *ticks = fileTimeToTicks(ft);
  return true;
}

// The 12-hour form of an hour and its suffix.
DWORD clockHour(DWORD hour, const char** suffix) {
  if (!gf12HourClock) {
    *suffix = "";
    return hour;
  }
  *suffix = hour < 12 ? " am" : " pm";
  // Hour 0 prints as 12 am, 12 as 12 pm and 13 as 1 pm.
  return hour == 0 ? 12 : hour > 12 ? hour - 12 : hour;
}

}  // namespace

void qioPackFileTime(FILETIME ft, PACKEDDATE* date, PACKEDTIME* time) {
  SYSTEMTIME st;
  if (!localTimeOf(ft, &st)) {
    *date = 0;
    *time = 0;
    return;
  }
  // 15 March 2024 packs as 2024 * 512 + 3 * 32 + 15 = 1,036,399.
  DWORD year = st.wYear > kMaxPackedYear ? kMaxPackedYear : st.wYear;
  *date = year << 9 | DWORD(st.wMonth) << 5 | st.wDay;
  *time = DWORD(st.wHour) << 27 | DWORD(st.wMinute) << 21 | DWORD(st.wSecond) << 15 | st.wMilliseconds;
}

bool qioUnpackFileTime(const PACKEDSTAMP& stamp, FILETIME* ft) {
  const DWORD year = yearOf(stamp.dwDate);
  // FILETIME starts in 1601, so this also turns away the 0 of a stamp not filled in, before the
  // year is narrowed to a WORD.
  if (year < 1601 || year > 30827) return false;
  SYSTEMTIME local = stampFields(stamp);
  local.wMilliseconds = WORD(millisecondsOf(stamp.dwTime));
  if (gfStampsOwnZone) {
    SYSTEMTIME utc;
    return TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc) && SystemTimeToFileTime(&utc, ft);
  }
  FILETIME shifted;
  return SystemTimeToFileTime(&local, &shifted) && LocalFileTimeToFileTime(&shifted, ft);
}

int qioCompareTime(PACKEDTIME a, PACKEDTIME b) {
  if (int r = order(hourOf(a), hourOf(b))) return r;
  if (int r = order(minuteOf(a), minuteOf(b))) return r;
  if (int r = order(secondOf(a), secondOf(b))) return r;
  return order(millisecondsOf(a), millisecondsOf(b));
}

int qioCompareStamps(const PACKEDSTAMP* a, const PACKEDSTAMP* b) {
  if (int r = order(yearOf(a->dwDate), yearOf(b->dwDate))) return r;
  if (int r = order(monthOf(a->dwDate), monthOf(b->dwDate))) return r;
  if (int r = order(dayOf(a->dwDate), dayOf(b->dwDate))) return r;
  return qioCompareTime(a->dwTime, b->dwTime);
}

int qioCompareStampsTolerant(const PACKEDSTAMP* a, const PACKEDSTAMP* b) {
  ULONGLONG x, y;
  // One invalid stamp is enough to send both to the field comparison; the mask clears the 15
  // millisecond bits.
  if (!stampTicks(*a, &x) || !stampTicks(*b, &y)) {
    PACKEDSTAMP ca{a->dwDate, a->dwTime & ~0x7FFFu}, cb{b->dwDate, b->dwTime & ~0x7FFFu};
    return qioCompareStamps(&ca, &cb);
  }
  if (x == y) return 0;
  // Ticks are unsigned, so the smaller is taken from the larger.
  ULONGLONG diff = x > y ? x - y : y - x;
  ULONGLONG tolerance = gfIgnoreTwoSecDiff ? kTwoSeconds : 0;
  if (diff <= tolerance) return 0;
  // With both tolerances on, differences from 3598 to 3602 seconds count as equal; with the hour
  // alone, exactly 3600. Equality here does not carry over: with two seconds allowed, 0 equals 2
  // and 2 equals 4, but 0 is earlier than 4.
  if (gfIgnoreHourDiff && diff + tolerance >= kOneHour && diff <= kOneHour + tolerance) return 0;
  return x > y ? 1 : -1;
}

int qioCompareStampsConfigured(const PACKEDSTAMP* a, const PACKEDSTAMP* b) {
  return gfIgnoreHourDiff || gfIgnoreTwoSecDiff ? qioCompareStampsTolerant(a, b) : qioCompareStamps(a, b);
}

const char* qioFormatDate(PACKEDDATE date) {
  thread_local char text[32];
  DWORD format = gwDateFormat;
  if (format > 5) format = 1;
  int year = date < 512 ? 0 : int(yearOf(date));
  int month = int(monthOf(date)), day = int(dayOf(date));
  // 2024 gives "24" and so 24, and 2005 gives 5, which %02d pads back to "05". A year of one or
  // two digits becomes 0.
  if (format <= 2) {
    char digits[16];
    snprintf(digits, sizeof digits, "%d", year);
    year = strlen(digits) > 2 ? atoi(digits + 2) : 0;
  }
  switch (format) {
    // The leading day or month is padded with a space, not a zero: 5 March 2024 prints as "
    // 5-03-24" here and " 3-05-24" in format 1.
    case 0: snprintf(text, sizeof text, "%2d-%02d-%02d", day, month, year); break;
    case 1: snprintf(text, sizeof text, "%2d-%02d-%02d", month, day, year); break;
    case 2: snprintf(text, sizeof text, "%02d-%02d-%02d", year, month, day); break;
    case 3: snprintf(text, sizeof text, "%2d-%02d-%04d", day, month, year); break;
    case 4: snprintf(text, sizeof text, "%2d-%02d-%04d", month, day, year); break;
    default: snprintf(text, sizeof text, "%4d-%02d-%02d", year, month, day); break;
  }
  return text;
}

char* qioFormatTime(char* out, PACKEDTIME time) {
  const char* suffix;
  DWORD hour = clockHour(hourOf(time), &suffix);
  snprintf(out, kQioTimeTextSize, " %2u:%02u:%02u%s", hour, minuteOf(time), secondOf(time), suffix);
  return out;
}

char* qioFormatTimeMs(char* out, PACKEDTIME time) {
  const char* suffix;
  DWORD hour = clockHour(hourOf(time), &suffix);
  // 13:05:09.250 becomes "  1:05:09.250 pm". Even a full 15-bit millisecond field of five digits
  // fits the 20 bytes.
  snprintf(out, kQioTimeTextSize, " %2u:%02u:%02u.%03u%s", hour, minuteOf(time), secondOf(time),
           millisecondsOf(time), suffix);
  return out;
}

LONG qioDayNumber(const LOCALDATETIME* t) {
  LONG y = t->wYear, m = t->bMonth, d = t->bDay;
  // Counts years from March, so January and February belong to the year before and the leap day
  // falls at the end. Month lengths then follow the 153-days-in-five-months pattern used below.
  LONG yp = m < 3 ? y - 1 : y;
  LONG mp = m < 3 ? m + 9 : m - 3;
  // For 1 January 2000, yp is 1999 and mp is 10: 1 + 306 + 36,159 + 693,960 + 1,721,119 =
  // 2,451,545. The divisions must truncate separately, as each drops its own fraction.
  return d + (153 * mp + 2) / 5 + (yp % 100) * 1461 / 4 + (yp / 100) * 146097 / 4 + 1721119;
}

int qioFormatDayNumber(LONG dayNumber, WCHAR* out) {
  int64_t year;
  unsigned month, day;
  timeCivilFromDays(int64_t(dayNumber) - kJulianDayOf1970, &year, &month, &day);
  WORD format = gwDateFormat;
  // Day 2,451,545 in format 0 is written as "01/01/ 0", the year padded with a space, and the
  // function returns 20; the century supplies what the two digits leave out.
  LONG y = LONG(format <= 2 ? year % 100 : year), m = LONG(month), d = LONG(day);
  constexpr size_t kCap = 32;
  switch (format) {
    case 0:
    case 3: qswprintf(out, kCap, u"%02ld/%02ld/%2ld", d, m, y); break;
    case 1:
    case 4: qswprintf(out, kCap, u"%02ld/%02ld/%2ld", m, d, y); break;
    case 2:
    case 5: qswprintf(out, kCap, u"%02ld/%02ld/%2ld", y, m, d); break;
    default: break;
  }
  return int(year / 100);
}

void qioGetLocalDateTime(LOCALDATETIME* out) {
  SYSTEMTIME st;
  GetLocalTime(&st);
  *out = LOCALDATETIME{};
  out->bHour = BYTE(st.wHour);
  out->bMinute = BYTE(st.wMinute);
  out->bSecond = BYTE(st.wSecond);
  // 0 to 999 milliseconds become 0 to 99, which fits the byte.
  out->bHundredths = BYTE(st.wMilliseconds / 10);
  out->bDay = BYTE(st.wDay);
  out->bMonth = BYTE(st.wMonth);
  out->wYear = st.wYear;
  out->bDayOfWeek = BYTE(st.wDayOfWeek);
}

int qioMonthFromName(const char* text) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
  // Tests the characters in order and stops at the terminator, so a shorter text is not read past
  // its end.
  if (!text || !text[0] || !text[1] || !text[2]) return 13;
  for (int m = 0; m < 12; ++m) {
    const char* name = kMonthNames[m];
    // Lowers just the first letter of the table name, as the other two are lower case already.
    // What follows the third letter is ignored, so "March" gives 3.
    if (lower(text[0]) == lower(name[0]) && lower(text[1]) == name[1] && lower(text[2]) == name[2]) return m + 1;
  }
  return 13;
}

const char* qioDayName(int day) { return day >= 0 && day < 7 ? kDayNames[day] : ""; }
// Counts from 0 while qioMonthFromName counts from 1: its 3 for "Mar" would print "Apr" here
// unless 1 is subtracted.
const char* qioMonthName(int month) { return month >= 0 && month < 12 ? kMonthNames[month] : ""; }
