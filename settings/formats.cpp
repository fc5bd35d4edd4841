// The run-time copies of the date, time and number settings, with their defaults.
#include "settings/formats.h"

char gchThousands = ',';
char gchGroupMark = ',';
DWORD gdwKiloDivisor = 1024;

std::atomic<WORD> gwDateFormat{1};
std::atomic<int> gf12HourClock{0};
int gfFourDigitYear = 0;

std::atomic<BYTE> gfStampsOwnZone{0};
std::atomic<BYTE> gfIgnoreHourDiff{0};
std::atomic<BYTE> gfIgnoreTwoSecDiff{0};
