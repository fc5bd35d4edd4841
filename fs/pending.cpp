// Temporary bodies of services that later work builds; each is replaced when the real one lands.
#include <chrono>

#include "fs/ftp.h"
#include "fs/mtp.h"
#include "fs/packtime.h"
#include "platform/winerror.h"

// Placeholder: no FTP provider yet; every FTP address is refused.
DWORD ftpConnectDrive(const WCHAR*, const WCHAR*, REMOTEDRIVE*, WCHAR* pszMessage) {
  if (pszMessage) pszMessage[0] = 0;
  return ERROR_NOT_SUPPORTED;
}

// Placeholder: no MTP provider yet; every device address is refused.
DWORD mtpConnect(const WCHAR*, REMOTEDRIVE*, void**, WCHAR*, WCHAR*, WCHAR*, WCHAR* pszMessage) {
  if (pszMessage) pszMessage[0] = 0;
  return ERROR_NOT_SUPPORTED;
}

// Placeholder: packs the time as UTC (the local-time rules come with the packed-time module).
void qioPackFileTime(FILETIME ft, PACKEDDATE* pDate, PACKEDTIME* pTime) {
  using namespace std::chrono;
  ULONGLONG ticks = (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  auto t = sys_days(year(1601) / January / 1) + milliseconds(ticks / 10000);
  auto day = floor<days>(t);
  year_month_day ymd(day);
  hh_mm_ss hms(floor<milliseconds>(t - day));
  unsigned y = std::min(static_cast<int>(ymd.year()), 9999);
  *pDate = y << 9 | static_cast<unsigned>(ymd.month()) << 5 | static_cast<unsigned>(ymd.day());
  *pTime = static_cast<DWORD>(hms.hours().count()) << 27 | static_cast<DWORD>(hms.minutes().count()) << 21 |
           static_cast<DWORD>(hms.seconds().count()) << 15 | static_cast<DWORD>(hms.subseconds().count());
}
