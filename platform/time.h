// Clocks, the calendar and time zones.
//
// A FILETIME counts 100 ns ticks since 1601-01-01 00:00 UTC; the calendar is the proleptic
// Gregorian one, computed here without the C library so that every year from 1601 to 30827
// converts the same way. Two local-time rules exist side by side, as the program was written for
// both: FileTimeToLocalFileTime and LocalFileTimeToFileTime apply the offset in force now to every
// time ("current offset"), while SystemTimeToTzSpecificLocalTime and TzSpecificLocalTimeToSystemTime
// apply the zone's rules at the instant itself ("own zone"; the system's tzdata through
// localtime_r). Invalid input fails with ERROR_INVALID_PARAMETER (87).
#pragma once

#include <cstdint>

#include "platform/wintypes.h"

// ---- Clocks ----
// Milliseconds of the monotonic clock; the 32-bit form wraps after 49.7 days, so callers subtract.
DWORD GetTickCount();
ULONGLONG GetTickCount64();
// Nanoseconds of the monotonic clock; the frequency is 1,000,000,000.
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);

// ---- The current time ----
void GetLocalTime(SYSTEMTIME* st);
void GetSystemTime(SYSTEMTIME* st);
void GetSystemTimeAsFileTime(FILETIME* ft);

// ---- Calendar conversions ----
[[nodiscard]] BOOL FileTimeToSystemTime(const FILETIME* ft, SYSTEMTIME* st);  // ft above 0x7FFF... -> 87
[[nodiscard]] BOOL SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* ft);  // wDayOfWeek is ignored
// -1, 0 or 1 as a is earlier, equal or later.
LONG CompareFileTime(const FILETIME* a, const FILETIME* b);

// ---- Local time ----
[[nodiscard]] BOOL FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local);
[[nodiscard]] BOOL LocalFileTimeToFileTime(const FILETIME* local, FILETIME* utc);
// Only the system's own zone (a NULL zone) is offered, so the record stays incomplete; any other
// zone fails with 87. A local time in the hour skipped by a change to summer time, or in the
// hour that repeats when it ends, takes the offset in force before the change, every time.
struct TIME_ZONE_INFORMATION;
[[nodiscard]] BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* zone, const SYSTEMTIME* utc,
                                     SYSTEMTIME* local);
[[nodiscard]] BOOL TzSpecificLocalTimeToSystemTime(const TIME_ZONE_INFORMATION* zone, const SYSTEMTIME* local,
                                     SYSTEMTIME* utc);
// Each thread keeps the span of seconds over which the zone's offset last stayed the same and
// answers inside it without the C library (the same offsets, at a fraction of the cost). Whoever
// changes the zone of the process (TZ and tzset) calls timeZoneChanged() afterwards.
void timeZoneChanged();
// The zone's offset at an instant (Unix seconds) straight from the C library, without the kept
// span: false when it cannot convert the instant. Tests compare the two.
bool timeLibraryOffsetAt(int64_t unixSec, long* offset);

// ---- Other stamp forms ----
// MS-DOS stamps: date (year - 1980) << 9 | month << 5 | day, time hour << 11 | minute << 5 |
// second / 2; years 1980 to 2107. No zone conversion: the FILETIME is taken as it stands.
[[nodiscard]] BOOL FileTimeToDosDateTime(const FILETIME* ft, WORD* dosDate, WORD* dosTime);
[[nodiscard]] BOOL DosDateTimeToFileTime(WORD dosDate, WORD dosTime, FILETIME* ft);
// OLE automation dates: days since 1899-12-30, the fraction the time of day (for days before
// that date the fraction still counts forward from midnight: -1.25 is 1899-12-29 06:00).
// Years 100 to 9999, whole seconds (milliseconds are dropped going in and are 0 coming out).
using DATE = double;
[[nodiscard]] INT SystemTimeToVariantTime(const SYSTEMTIME* st, DATE* date);
[[nodiscard]] INT VariantTimeToSystemTime(DATE date, SYSTEMTIME* st);

// ---- Bridges for the file layer ----
constexpr ULONGLONG kFileTimeTicksPerSecond = 10000000;
constexpr ULONGLONG kFileTimeUnixEpoch = 116444736000000000;  // 1970-01-01 in ticks

inline ULONGLONG fileTimeToTicks(const FILETIME& ft) {
  return (ULONGLONG(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}
inline FILETIME fileTimeFromTicks(ULONGLONG ticks) {
  return FILETIME{DWORD(ticks), DWORD(ticks >> 32)};
}

// Unix seconds and nanoseconds to a FILETIME (nanoseconds rounded down to ticks). Times before
// 1601 give 0, times beyond the last representable tick give that tick.
FILETIME fileTimeFromUnix(int64_t sec, int64_t nsec);
struct UnixTime {
  int64_t sec;
  int64_t nsec;  // 0 to 999,999,900
};
UnixTime unixFromFileTime(const FILETIME& ft);

// Days since 1970-01-01 of a proleptic Gregorian date, and back. Month 1-12; any year.
int64_t timeDaysFromCivil(int64_t year, unsigned month, unsigned day);
void timeCivilFromDays(int64_t days, int64_t* year, unsigned* month, unsigned* day);
