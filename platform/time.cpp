// Clocks, calendar arithmetic and the two local-time rules.
#include "platform/time.h"

#include <atomic>
#include <cmath>
#include <ctime>

#include "platform/winerror.h"

namespace {

constexpr int64_t kSecondsPerDay = 86400;
constexpr ULONGLONG kMaxTicks = 0x7FFFFFFFFFFFFFFFULL;  // FileTimeToSystemTime refuses more
constexpr int64_t kUnixEpochSeconds = 11644473600;      // 1601-01-01 to 1970-01-01
// Days from 1970-01-01 back to 1899-12-30, the origin of OLE dates.
constexpr int64_t kOleEpochDays = -25569;

int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

bool isLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned daysInMonth(int64_t y, unsigned m) {
  static const unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

bool validDate(int64_t y, unsigned m, unsigned d) { return m >= 1 && m <= 12 && d >= 1 && d <= daysInMonth(y, m); }

bool validClock(const SYSTEMTIME& st) {
  return st.wHour < 24 && st.wMinute < 60 && st.wSecond < 60 && st.wMilliseconds < 1000;
}

BOOL failTime(DWORD code) {
  SetLastError(code);
  return FALSE;
}

WORD dayOfWeek(int64_t days) { return WORD(((days % 7) + 7 + 4) % 7); }  // 1970-01-01 was a Thursday

// A day (since 1970) and a time of day into a SYSTEMTIME; the year may fall outside WORD only
// when the caller checks it first.
void fillSystemTime(int64_t days, unsigned secondOfDay, unsigned milliseconds, SYSTEMTIME* st) {
  int64_t y;
  unsigned m, d;
  timeCivilFromDays(days, &y, &m, &d);
  st->wYear = WORD(y);
  st->wMonth = WORD(m);
  st->wDay = WORD(d);
  st->wDayOfWeek = dayOfWeek(days);
  st->wHour = WORD(secondOfDay / 3600);
  st->wMinute = WORD(secondOfDay / 60 % 60);
  st->wSecond = WORD(secondOfDay % 60);
  st->wMilliseconds = WORD(milliseconds);
}

// Ticks since 1601 to a SYSTEMTIME; the caller has checked the range.
void ticksToSystemTime(ULONGLONG ticks, SYSTEMTIME* st) {
  ULONGLONG totalSeconds = ticks / kFileTimeTicksPerSecond;
  int64_t days = int64_t(totalSeconds / kSecondsPerDay) - kUnixEpochSeconds / kSecondsPerDay;
  fillSystemTime(days, unsigned(totalSeconds % kSecondsPerDay), unsigned(ticks % kFileTimeTicksPerSecond / 10000), st);
}

bool systemTimeToTicks(const SYSTEMTIME& st, ULONGLONG* ticks) {
  if (st.wYear < 1601 || st.wYear > 30827 || !validDate(st.wYear, st.wMonth, st.wDay) || !validClock(st))
    return false;
  int64_t days = timeDaysFromCivil(st.wYear, st.wMonth, st.wDay);
  int64_t seconds = days * kSecondsPerDay + st.wHour * 3600 + st.wMinute * 60 + st.wSecond + kUnixEpochSeconds;
  *ticks = ULONGLONG(seconds) * kFileTimeTicksPerSecond + ULONGLONG(st.wMilliseconds) * 10000;
  return true;
}

// Seconds since 1970 of a tick count, rounded down.
int64_t unixSeconds(ULONGLONG ticks) { return int64_t(ticks / kFileTimeTicksPerSecond) - kUnixEpochSeconds; }

// The zone's offset from UTC in seconds at an instant, from the C library.
bool libraryOffsetAt(int64_t unixSec, long* offset) {
  time_t t = time_t(unixSec);
  struct tm tm;
  if (!localtime_r(&t, &tm)) return false;
  *offset = tm.tm_gmtoff;
  return true;
}

// The offset stays the same over long spans, so each thread keeps the last span it met (the
// seconds from `first` to `last`) and answers inside it without the C library, whose conversion
// takes a lock and walks the zone's rules. A span lies within one UTC day: when the day's first
// and last second have the same offset the whole day has it (a zone changes its offset at most
// once a day); else the second of the change is found by halving, and the span is the part of
// the day on the instant's side of it.
struct OffsetSpan {
  int64_t first = 1;
  int64_t last = 0;  // empty
  long offset = 0;
  unsigned generation = 0;
};
std::atomic<unsigned> gZoneGeneration{1};
thread_local OffsetSpan tlSpan;

bool offsetAt(int64_t unixSec, long* offset) {
  OffsetSpan& span = tlSpan;
  unsigned generation = gZoneGeneration.load(std::memory_order_relaxed);
  if (span.generation == generation && unixSec >= span.first && unixSec <= span.last) {
    *offset = span.offset;
    return true;
  }
  int64_t first = floorDiv(unixSec, kSecondsPerDay) * kSecondsPerDay;
  int64_t last = first + kSecondsPerDay - 1;
  long atFirst, atLast;
  if (!libraryOffsetAt(first, &atFirst) || !libraryOffsetAt(last, &atLast)) return libraryOffsetAt(unixSec, offset);
  if (atFirst != atLast) {
    // The first second with the new offset lies in (lo, hi].
    int64_t lo = first, hi = last;
    while (hi - lo > 1) {
      int64_t mid = lo + (hi - lo) / 2;
      long atMid;
      if (!libraryOffsetAt(mid, &atMid)) return libraryOffsetAt(unixSec, offset);
      (atMid == atFirst ? lo : hi) = mid;
    }
    if (unixSec < hi) {
      last = lo;
    } else {
      first = hi;
      atFirst = atLast;
    }
  }
  span = OffsetSpan{first, last, atFirst, generation};
  *offset = atFirst;
  return true;
}

bool offsetNow(long* offset) { return offsetAt(time(nullptr), offset); }

// ticks + seconds, refused when either end lies outside the FILETIME range.
bool shiftTicks(ULONGLONG ticks, int64_t seconds, ULONGLONG* out) {
  if (ticks > kMaxTicks) return false;
  int64_t delta = seconds * int64_t(kFileTimeTicksPerSecond);
  if (delta < 0 && ULONGLONG(-delta) > ticks) return false;
  ULONGLONG r = ticks + ULONGLONG(delta);
  if (delta > 0 && (r < ticks || r > kMaxTicks)) return false;
  *out = r;
  return true;
}

}  // namespace

void timeZoneChanged() { gZoneGeneration.fetch_add(1, std::memory_order_relaxed); }

bool timeLibraryOffsetAt(int64_t unixSec, long* offset) { return libraryOffsetAt(unixSec, offset); }

// ---- Civil days ----

int64_t timeDaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  int64_t era = floorDiv(y, 400);
  unsigned yearOfEra = unsigned(y - era * 400);
  unsigned dayOfYear = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + int64_t(dayOfEra) - 719468;
}

void timeCivilFromDays(int64_t days, int64_t* year, unsigned* month, unsigned* day) {
  days += 719468;
  int64_t era = floorDiv(days, 146097);
  unsigned dayOfEra = unsigned(days - era * 146097);
  unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  unsigned mp = (5 * dayOfYear + 2) / 153;  // March-based month
  *day = dayOfYear - (153 * mp + 2) / 5 + 1;
  *month = mp < 10 ? mp + 3 : mp - 9;
  *year = int64_t(yearOfEra) + era * 400 + (*month <= 2);
}

// ---- Clocks ----

namespace {
ULONGLONG monotonicNanoseconds() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ULONGLONG(ts.tv_sec) * 1000000000ULL + ULONGLONG(ts.tv_nsec);
}
}  // namespace

DWORD GetTickCount() { return DWORD(GetTickCount64()); }
ULONGLONG GetTickCount64() { return monotonicNanoseconds() / 1000000; }

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
  count->QuadPart = LONGLONG(monotonicNanoseconds());
  return TRUE;
}
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  frequency->QuadPart = 1000000000;
  return TRUE;
}

// ---- The current time ----

void GetSystemTimeAsFileTime(FILETIME* ft) {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  *ft = fileTimeFromUnix(ts.tv_sec, ts.tv_nsec);
}

void GetSystemTime(SYSTEMTIME* st) {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  ticksToSystemTime(fileTimeToTicks(ft), st);
}

void GetLocalTime(SYSTEMTIME* st) {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  ULONGLONG ticks = fileTimeToTicks(ft);
  long offset = 0;
  ULONGLONG local = ticks;
  if (offsetAt(unixSeconds(ticks), &offset)) shiftTicks(ticks, offset, &local);
  ticksToSystemTime(local, st);
}

// ---- Calendar conversions ----

BOOL FileTimeToSystemTime(const FILETIME* ft, SYSTEMTIME* st) {
  ULONGLONG ticks = fileTimeToTicks(*ft);
  if (ticks > kMaxTicks) return failTime(ERROR_INVALID_PARAMETER);
  ticksToSystemTime(ticks, st);
  return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* ft) {
  ULONGLONG ticks;
  if (!systemTimeToTicks(*st, &ticks)) return failTime(ERROR_INVALID_PARAMETER);
  *ft = fileTimeFromTicks(ticks);
  return TRUE;
}

LONG CompareFileTime(const FILETIME* a, const FILETIME* b) {
  ULONGLONG x = fileTimeToTicks(*a), y = fileTimeToTicks(*b);
  return x < y ? -1 : x > y ? 1 : 0;
}

// ---- Local time ----

BOOL FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local) {
  long offset;
  ULONGLONG ticks;
  if (!offsetNow(&offset) || !shiftTicks(fileTimeToTicks(*utc), offset, &ticks))
    return failTime(ERROR_INVALID_PARAMETER);
  *local = fileTimeFromTicks(ticks);
  return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* local, FILETIME* utc) {
  long offset;
  ULONGLONG ticks;
  if (!offsetNow(&offset) || !shiftTicks(fileTimeToTicks(*local), -int64_t(offset), &ticks))
    return failTime(ERROR_INVALID_PARAMETER);
  *utc = fileTimeFromTicks(ticks);
  return TRUE;
}

BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* zone, const SYSTEMTIME* utc, SYSTEMTIME* local) {
  ULONGLONG ticks, shifted;
  long offset;
  if (zone || !systemTimeToTicks(*utc, &ticks) || !offsetAt(unixSeconds(ticks), &offset) ||
      !shiftTicks(ticks, offset, &shifted))
    return failTime(ERROR_INVALID_PARAMETER);
  ticksToSystemTime(shifted, local);
  return TRUE;
}

BOOL TzSpecificLocalTimeToSystemTime(const TIME_ZONE_INFORMATION* zone, const SYSTEMTIME* local, SYSTEMTIME* utc) {
  ULONGLONG localTicks;
  if (zone || !systemTimeToTicks(*local, &localTicks)) return failTime(ERROR_INVALID_PARAMETER);
  // The offsets that can apply are those in force around the time; offsets never exceed a day
  // and changes are further apart than that. A candidate is valid when the instant it gives
  // carries that same offset. Several valid ones (the repeated hour): the first instant, whose
  // offset is the one before the change. None (the skipped hour): the offset in force before the
  // change, which is the one at the earliest candidate instant.
  int64_t wall = unixSeconds(localTicks);
  long offsets[3];
  if (!offsetAt(wall - kSecondsPerDay, &offsets[0]) || !offsetAt(wall, &offsets[1]) ||
      !offsetAt(wall + kSecondsPerDay, &offsets[2]))
    return failTime(ERROR_INVALID_PARAMETER);
  bool found = false;
  int64_t best = 0, earliest = wall - offsets[0];
  for (long o : offsets) {
    int64_t instant = wall - o;
    long actual;
    if (!offsetAt(instant, &actual)) return failTime(ERROR_INVALID_PARAMETER);
    if (actual == o && (!found || instant < best)) best = instant, found = true;
    if (instant < earliest) earliest = instant;
  }
  long chosen;
  if (found) {
    chosen = long(wall - best);
  } else if (!offsetAt(earliest, &chosen)) {
    return failTime(ERROR_INVALID_PARAMETER);
  }
  ULONGLONG ticks;
  if (!shiftTicks(localTicks, -int64_t(chosen), &ticks)) return failTime(ERROR_INVALID_PARAMETER);
  ticksToSystemTime(ticks, utc);
  return TRUE;
}

// ---- Other stamp forms ----

BOOL FileTimeToDosDateTime(const FILETIME* ft, WORD* dosDate, WORD* dosTime) {
  SYSTEMTIME st;
  if (!FileTimeToSystemTime(ft, &st)) return FALSE;
  if (st.wYear < 1980 || st.wYear > 2107) return failTime(ERROR_INVALID_PARAMETER);
  *dosDate = WORD((st.wYear - 1980) << 9 | st.wMonth << 5 | st.wDay);
  *dosTime = WORD(st.wHour << 11 | st.wMinute << 5 | st.wSecond / 2);
  return TRUE;
}

BOOL DosDateTimeToFileTime(WORD dosDate, WORD dosTime, FILETIME* ft) {
  SYSTEMTIME st{};
  st.wYear = WORD(1980 + (dosDate >> 9));
  st.wMonth = WORD(dosDate >> 5 & 15);
  st.wDay = WORD(dosDate & 31);
  st.wHour = WORD(dosTime >> 11);
  st.wMinute = WORD(dosTime >> 5 & 63);
  st.wSecond = WORD((dosTime & 31) * 2);
  return SystemTimeToFileTime(&st, ft);
}

INT SystemTimeToVariantTime(const SYSTEMTIME* st, DATE* date) {
  if (st->wYear < 100 || st->wYear > 9999 || !validDate(st->wYear, st->wMonth, st->wDay) || !validClock(*st))
    return FALSE;
  int64_t days = timeDaysFromCivil(st->wYear, st->wMonth, st->wDay) - kOleEpochDays;
  double fraction = (st->wHour * 3600 + st->wMinute * 60 + st->wSecond) / double(kSecondsPerDay);
  *date = days >= 0 ? double(days) + fraction : double(days) - fraction;
  return TRUE;
}

INT VariantTimeToSystemTime(DATE date, SYSTEMTIME* st) {
  // 0100-01-01 to the end of 9999-12-31.
  if (!(date > -657435.0 && date < 2958466.0)) return FALSE;
  double whole = std::trunc(date);
  int64_t days = int64_t(whole);
  int64_t seconds = std::llround(std::fabs(date - whole) * kSecondsPerDay);
  if (seconds >= kSecondsPerDay) seconds -= kSecondsPerDay, ++days;
  days += kOleEpochDays;
  if (days < timeDaysFromCivil(100, 1, 1) || days > timeDaysFromCivil(9999, 12, 31)) return FALSE;
  fillSystemTime(days, unsigned(seconds), 0, st);
  return TRUE;
}

// ---- Bridges ----

FILETIME fileTimeFromUnix(int64_t sec, int64_t nsec) {
  // The file system's stamps hold their nanoseconds within the second; other values carry whole
  // seconds into `sec`.
  if (nsec < 0 || nsec >= 1000000000) {
    const int64_t carried = floorDiv(nsec, 1000000000);
    sec += carried;
    nsec -= carried * 1000000000;
  }
  if (sec < -kUnixEpochSeconds) return FILETIME{0, 0};
  ULONGLONG since1601 = ULONGLONG(sec + kUnixEpochSeconds);
  if (since1601 > kMaxTicks / kFileTimeTicksPerSecond) return fileTimeFromTicks(kMaxTicks);
  ULONGLONG ticks = since1601 * kFileTimeTicksPerSecond + ULONGLONG(nsec) / 100;
  return fileTimeFromTicks(ticks > kMaxTicks ? kMaxTicks : ticks);
}

UnixTime unixFromFileTime(const FILETIME& ft) {
  ULONGLONG ticks = fileTimeToTicks(ft);
  return UnixTime{unixSeconds(ticks), int64_t(ticks % kFileTimeTicksPerSecond) * 100};
}
