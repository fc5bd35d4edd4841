// The stamp prompt's texts: a date and time, or amounts, read into values; the values applied
// to a time; the current date and time as text.
#include <cstdio>
#include <cstring>

#include "fs/packdate.h"
#include "ops/stamps.h"
#include "platform/time.h"
#include "settings/formats.h"

namespace {

// The padded buffers have this many characters plus a terminator, so the fixed columns read below,
// the am/pm letter at 20 being the furthest, always lie inside them.
constexpr size_t kStampTextChars = 23;
// A FILETIME counts in units of 100 nanoseconds.
constexpr ULONGLONG kStampTicksPerSecond = 10000000ULL;

bool stampLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must be at least 1, since 0 would index before the table; callers check or normalize
// it first.
int stampDaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && stampLeapYear(year) ? 29 : kDays[(month - 1) % 12];
}

// The number starting at `at` of the stampPadded text, ending at a '-' or ':' or the end of the part
// (blanks before its digits count as nothing, so a blank counts as a leading '0').
int stampNumberAt(const WCHAR* text, size_t at, size_t partEnd) {
  int value = 0;
  for (size_t i = at; i < partEnd; ++i) {
    const WCHAR c = text[i];
    // Only blanks before a nonzero digit are skipped: " 5" reads 5, while in "5 " the blank ends
    // the number.
    if (c == u' ' && value == 0) continue;
    if (c < u'0' || c > u'9') break;
    value = value * 10 + (c - u'0');
    if (value > 9999) break;
  }
  return value;
}

// A two-character time field: 99 when both are blank.
short stampTimeField(const WCHAR* text, size_t at) {
  if (text[at] == u' ' && text[at + 1] == u' ') return STAMP_KEEP_TIME;
  return short(stampNumberAt(text, at, at + 2));
}

// The text stampPadded with blanks to the field's length.
void stampPadded(const WCHAR* text, WCHAR* out) {
  // Longer text is cut and shorter text filled, so `out` needs 24 characters and the column reads
  // need no check for the end.
  size_t n = 0;
  for (; text[n] && n < kStampTextChars; ++n) out[n] = text[n];
  for (; n < kStampTextChars; ++n) out[n] = u' ';
  out[kStampTextChars] = 0;
}

// The numbers of a set-to text without any checks.
void stampReadNumbers(const WCHAR* text, WORD format, STAMPVALUES* v) {
  // Formats 3 to 5 are the orders of 0 to 2 with a four-digit year, which moves the time two
  // columns right. Only format 5 has its long year in front, so only there do the second and third
  // parts start later, at 5 and 8.
  const bool four = format >= 3 && format <= 5;
  const size_t dateEnd = four ? 10 : 8;
  const size_t at[3] = {0, format == 5 ? size_t(5) : 3, format == 5 ? size_t(8) : 6};
  int n[3];
  for (int i = 0; i < 3; ++i) n[i] = stampNumberAt(text, at[i], i < 2 ? at[i + 1] : dateEnd);
  switch (format % 3) {
    case 0: v->day = short(n[0]), v->month = short(n[1]), v->year = short(n[2]); break;
    case 1: v->month = short(n[0]), v->day = short(n[1]), v->year = short(n[2]); break;
    default: v->year = short(n[0]), v->month = short(n[1]), v->day = short(n[2]); break;
  }
  const size_t t = four ? 11 : 9;
  v->hour = stampTimeField(text, t);
  v->minute = stampTimeField(text, t + 3);
  v->second = stampTimeField(text, t + 6);
}

// Division and remainder both truncate toward zero, so one correction brings the month into 1 to
// 12: January 2024 with -13 months gives year 2023 and month 0, which becomes December 2022. A day
// past the new month's end is pulled back, January 31 plus one month giving February 29 in 2024.
void stampAddMonths(SYSTEMTIME& st, int years, int months) {
  int year = int(st.wYear) + years + months / 12;
  int month = int(st.wMonth) + months % 12;
  if (month >= 13) month -= 12, ++year;
  if (month <= 0) month += 12, --year;
  if (year < 1601) year = 1601;
  if (year > 30827) year = 30827;
  st.wYear = WORD(year);
  st.wMonth = WORD(month);
  const int last = stampDaysInMonth(year, month);
  if (st.wDay > last) st.wDay = WORD(last);
}

}  // namespace

// `values` is written only on success, but both given flags are set even when the text is
// rejected. A date of typed zeros counts as given and then fails the range check; only a blank
// second column makes it absent.
bool ReadStampDateTime(const WCHAR* text, const STAMPTEXTRULES& rules, STAMPVALUES* values, bool* dateGiven,
                       bool* timeGiven) {
  WCHAR t[kStampTextChars + 1];
  stampPadded(text, t);
  const WORD format = rules.dateFormat > 5 ? 1 : rules.dateFormat;
  const bool four = format >= 3;
  STAMPVALUES v{};
  stampReadNumbers(t, format, &v);
  *dateGiven = !(v.day == 0 && v.month == 0 && v.year == 0 && t[1] == u' ');
  *timeGiven = !(v.hour == STAMP_KEEP_TIME && v.minute == STAMP_KEEP_TIME && v.second == STAMP_KEEP_TIME);
  // Without a p the hour counts as morning: 12 becomes 0, while 1 with p becomes 13 and 12 with p
  // stays. A blank hour (99) passes through unchanged.
  if (*timeGiven && rules.twelveHour) {
    const WCHAR ampm = t[four ? 20 : 18];
    if (ampm == u'p' || ampm == u'P') {
      if (v.hour < 12) v.hour = short(v.hour + 12);
    } else if (v.hour == 12) {
      v.hour = 0;
    }
  }
  if (*dateGiven) {
    // Two-digit years from 80 up fall in the 1900s, the others in the 2000s: 80 is 1980, 79 is
    // 2079.
    if (!four) v.year = short(v.year + (v.year >= 80 ? 1900 : 2000));
    // Clearing the day makes the check below reject a year the volume cannot hold.
    if (rules.fatVolume && (v.year < 1980 || v.year > 2127)) v.day = 0;
    int leapYear = v.year < 100 ? 1900 + v.year : v.year < 1000 ? 2000 + v.year : v.year;
    if (v.month < 1 || v.month > 12 || v.day < 1 || v.day > stampDaysInMonth(leapYear, v.month)) return false;
  }
  // A blank part reads 99, so a partly given time such as "14:05" without seconds fails here; the
  // time is given whole or not at all.
  if (*timeGiven && (v.hour > 23 || v.minute > 59 || v.second > 59)) return false;
  *values = v;
  return true;
}

void ReadStampAmounts(const WCHAR* text, const STAMPTEXTRULES& rules, STAMPVALUES* values, BYTE* evenSeconds) {
  STAMPVALUES v{};
  const WCHAR first = text[0];
  if (first != u'+' && first != u'-' && first != u'e' && first != u'E') {
    WCHAR t[kStampTextChars + 1];
    stampPadded(text, t);
    stampReadNumbers(t, rules.dateFormat > 5 ? 1 : rules.dateFormat, &v);
    // As an amount, a blank time part must add nothing, not 99.
    for (short* f : {&v.hour, &v.minute, &v.second})
      if (*f == STAMP_KEEP_TIME) *f = 0;
    *values = v;
    return;
  }
  // Sign and number stay in force until replaced, so "-1d2h" is minus one day and minus two hours.
  // When a letter repeats, its last amount wins.
  int sign = 1;
  int number = 0;
  bool inDigits = false;
  for (size_t i = 0; text[i]; ++i) {
    const WCHAR c = text[i];
    if (c >= u'0' && c <= u'9') {
      number = inDigits ? number * 10 + (c - u'0') : c - u'0';
      // The cap keeps the signed amount within a short and stops a long run of digits from
      // overflowing.
      if (number > 30000) number = 30000;
      inDigits = true;
      continue;
    }
    inDigits = false;
    const short amount = short(sign * number);
    switch (c) {
      case u'+': sign = 1; break;
      case u'-': sign = -1; break;
      case u'y': case u'Y': v.year = amount; break;
      case u'm': case u'M': v.month = amount; break;
      case u'd': case u'D': v.day = amount; break;
      case u'h': case u'H': v.hour = amount; break;
      case u'n': case u'N': v.minute = amount; break;
      case u's': case u'S': v.second = amount; break;
      case u'e': case u'E': *evenSeconds = 1; break;
      default: break;  // blanks and other characters between amounts
    }
  }
  *values = v;
}

// Any conversion that fails returns the time unchanged. Every mode but STAMP_SET treats the values
// as amounts.
FILETIME ApplyStampValues(FILETIME time, int mode, const STAMPVALUES& v, const STAMPOPTIONS& options) {
  FILETIME local;
  SYSTEMTIME st;
  if (!FileTimeToLocalFileTime(&time, &local) || !FileTimeToSystemTime(&local, &st)) return time;
  if (mode == STAMP_SET) {
    if (v.year) st.wYear = WORD(v.year);
    if (v.month) st.wMonth = WORD(v.month);
    if (v.day) st.wDay = WORD(v.day);
    // Time parts use 99 as the keep mark because 0 is a real hour, minute or second.
    if (v.hour != STAMP_KEEP_TIME) st.wHour = WORD(v.hour);
    if (v.minute != STAMP_KEEP_TIME) st.wMinute = WORD(v.minute);
    if (v.second != STAMP_KEEP_TIME) st.wSecond = WORD(v.second);
    st.wMilliseconds = 0;
    FILETIME out;
    if (!SystemTimeToFileTime(&st, &local) || !LocalFileTimeToFileTime(&local, &out)) return time;
    return out;
  }
  // Years and months vary in length, so they are applied to the calendar date first; days and
  // smaller units follow as a fixed number of ticks.
  stampAddMonths(st, v.year, v.month);
  const ULONGLONG whole = ULONGLONG(time.dwHighDateTime) << 32 | time.dwLowDateTime;
  // The fraction is taken from the original ticks and added back later, because SYSTEMTIME holds
  // only milliseconds.
  ULONGLONG subSecond = whole % kStampTicksPerSecond;
  LONGLONG seconds = v.second;
  // A fraction is dropped and, when no seconds amount was given, counts as one second up; then an
  // odd total moves up one more. So 10.5 goes to 11 and then 12, 11.5 goes to 12, and 10.0 stays.
  // Minutes, hours and days are even numbers of seconds and cannot upset this.
  if (options.fEvenSeconds) {
    if (subSecond != 0) {
      subSecond = 0;
      if (seconds == 0) seconds = 1;
    }
    if ((st.wSecond + seconds) % 2 != 0) ++seconds;
  }
  st.wMilliseconds = 0;
  FILETIME base;
  if (!SystemTimeToFileTime(&st, &local) || !LocalFileTimeToFileTime(&local, &base)) return time;
  const LONGLONG delta = (LONGLONG(v.day) * 86400 + LONGLONG(v.hour) * 3600 + LONGLONG(v.minute) * 60 + seconds) *
                         LONGLONG(kStampTicksPerSecond);
  const ULONGLONG start = (ULONGLONG(base.dwHighDateTime) << 32 | base.dwLowDateTime) + subSecond;
  // An amount that would carry the time past either end of the stamp range stops at that end.
  constexpr ULONGLONG kLatest = 0x7FFFFFFFFFFFFFFFULL;
  // Each amount is compared with the room left before the arithmetic, so the unsigned values never
  // wrap.
  ULONGLONG result;
  if (delta < 0) result = ULONGLONG(-delta) > start ? 0 : start - ULONGLONG(-delta);
  else result = start >= kLatest || ULONGLONG(delta) > kLatest - start ? kLatest : start + ULONGLONG(delta);
  return FILETIME{DWORD(result), DWORD(result >> 32)};
}

WCHAR* NowDateTimeText(WCHAR* out) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  const PACKEDDATE date = PackDate(now.wYear, now.wMonth, now.wDay);
  // The packed time holds the hour from bit 27, the minute from bit 21 and the second from bit 15;
  // the lower bits stay zero.
  const PACKEDTIME time = PACKEDTIME(now.wHour) << 27 | PACKEDTIME(now.wMinute) << 21 | PACKEDTIME(now.wSecond) << 15;
  char clock[kQioTimeTextSize];
  char text[64];
  snprintf(text, sizeof text, "%s%s", qioFormatDate(date), qioFormatTime(clock, time));
  size_t n = 0;
  // The copy stops at 31 characters to leave room for the terminator, and the BYTE cast keeps
  // characters above 127 from being sign-extended.
  for (; text[n] && n < 31; ++n) out[n] = WCHAR(BYTE(text[n]));
  out[n] = 0;
  return out;
}
