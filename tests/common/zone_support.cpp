/*
 * Changes TZ for the whole process, then has the C library and the program's own time code take it
 * up.
 */
#include "common/zone_support.h"

#include <unistd.h>

#include <cstdlib>
#include <ctime>

#include "platform/time.h"

namespace {

void zoneIs(const char* zone) {
  if (zone)
    setenv("TZ", zone, 1);
  else
    unsetenv("TZ");
  tzset();
  timeZoneChanged();
}

}  // namespace

bool ZoneSwitch::use(const char* zone, bool needsTzdata) {
  if (needsTzdata && access((std::string("/usr/share/zoneinfo/") + zone).c_str(), R_OK) != 0) return false;
  // Saved once only, so a second switch does not overwrite the starting zone.
  if (!changed_) {
    const char* old = getenv("TZ");
    hadZone_ = old != nullptr;
    if (old) oldZone_ = old;
    changed_ = true;
  }
  zoneIs(zone);
  return true;
}

void ZoneSwitch::restore() {
  if (!changed_) return;
  zoneIs(hadZone_ ? oldZone_.c_str() : nullptr);
  changed_ = false;
}
