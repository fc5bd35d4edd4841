// The run-time copies of the date, time and number settings, with their defaults.
#include "settings/formats.h"

#include "settings/options.h"

// Holds the formatting and time settings that other code reads, each with a default that lasts
// until a setter below replaces it.
char gchThousands = ',';
char gchGroupMark = ',';
DWORD gdwKiloDivisor = 1024;

std::atomic<WORD> gwDateFormat{1};
std::atomic<int> gf12HourClock{0};
int gfFourDigitYear = 0;

std::atomic<BYTE> gfStampsOwnZone{0};
std::atomic<BYTE> gfIgnoreHourDiff{0};
std::atomic<BYTE> gfIgnoreTwoSecDiff{0};

void ApplyDateTimeOptions(const CONFIGREC& c) {
  // Each value is stored on its own, so another thread may briefly see the new date format with
  // the old clock setting.
  gwDateFormat = c.wDateFormat;
  gfFourDigitYear = c.wDateFormat > 2 ? 1 : 0;
  gf12HourClock = c.fTime12 != 0;
  gfStampsOwnZone = BYTE(c.fOwnTimeZone != 0);
  gfIgnoreHourDiff = BYTE(c.fIgnoreHour != 0);
  gfIgnoreTwoSecDiff = BYTE(c.fIgnoreTwoSeconds != 0);
}

void SetThousandsSeparator(char separator) {
  gchThousands = separator;
  gchGroupMark = separator;
}

void SetKiloDivisor(bool kiloIs1000) { gdwKiloDivisor = kiloIs1000 ? 1000 : 1024; }
