// The run-time copies of the date, time and number settings: set through the functions below by
// the settings reader at start-up (and again when the options are reread), read by the screen's
// formatting, the clock and the file layer's time packing. Until then they hold these defaults. The atomic ones are
// read by the clock thread and the directory workers while the main thread may reread the
// options.
#pragma once

#include <atomic>

#include "platform/wintypes.h"

struct CONFIGREC;

// Numbers: the thousands separator, the digit-group mark and the kilobyte (1000 or 1024).
extern char gchThousands;
extern char gchGroupMark;
extern DWORD gdwKiloDivisor;

// Dates and times: 0 dd-mm-yy, 1 mm-dd-yy, 2 yy-mm-dd, 3-5 the same with four-digit years; the
// 12-hour clock; four-digit years.
extern std::atomic<WORD> gwDateFormat;
extern std::atomic<int> gf12HourClock;
extern int gfFourDigitYear;
// The columns a date in one of the four-digit-year formats (3 to 5) takes beyond its two-digit form.
inline WORD FourDigitYearColumns() { return gwDateFormat >= 3 && gwDateFormat <= 5 ? 2 : 0; }

// File times: convert each time with the zone rules in force at that time; the tolerant compare
// counts a difference of exactly one hour, and differences up to two seconds, as none.
extern std::atomic<BYTE> gfStampsOwnZone;
extern std::atomic<BYTE> gfIgnoreHourDiff;
extern std::atomic<BYTE> gfIgnoreTwoSecDiff;

// Takes the date, time and stamp settings from the option record: its date format (and whether
// that has four-digit years), the 12-hour clock, the own-zone conversion and the tolerances.
void ApplyDateTimeOptions(const CONFIGREC& c);
// The thousands separator; figures written through picture masks ("###,###") group their digits
// by the same mark.
void SetThousandsSeparator(char separator);
// The kilobyte: 1000 when kiloIs1000, else 1024.
void SetKiloDivisor(bool kiloIs1000);
