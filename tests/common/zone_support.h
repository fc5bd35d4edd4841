// Switches the process's time zone for a test and puts the zone it started with back.
#pragma once

#include <string>

class ZoneSwitch {
 public:
  ZoneSwitch() = default;
  ZoneSwitch(const ZoneSwitch&) = delete;
  ZoneSwitch& operator=(const ZoneSwitch&) = delete;
  ~ZoneSwitch() { restore(); }

  // A POSIX zone string ("EST5") needs no tzdata; a zone name does: false, and nothing changed,
  // when its file is not installed.
  bool use(const char* zone, bool needsTzdata);
  // Puts the zone of before the first switch back (nothing when none was made).
  void restore();

 private:
  bool changed_ = false;
  bool hadZone_ = false;
  std::string oldZone_;
};
