// Date and time stamps: the prompt's texts read into values, the values applied to a time, and
// the current date and time as the prompt's text.
#pragma once

#include "platform/wintypes.h"

// The options a stamp command owns and its prompt changes in place.
struct STAMPOPTIONS {
  BYTE fEvenSeconds;  // move each time up to an even second
  BYTE bKind;         // 0 written, 1 created, 2 accessed, 3 all three
  BYTE bForce;        // the read-only/system/hidden force level
  BYTE fConfirm;      // ask before each tagged entry
};

// Modes of the prompt (0 is a cancel).
constexpr int STAMP_SET = 1;
constexpr int STAMP_ADJUST = 2;
constexpr int STAMP_INCREMENT = 3;
// In set-to mode a date number of 0 and a time number of this keep the entry's own value.
constexpr short STAMP_KEEP_TIME = 99;

struct STAMPVALUES {
  short year, month, day, hour, minute, second;
  bool operator==(const STAMPVALUES&) const = default;
};

// What reading a date and time depends on: the date format (0 to 5), the 12-hour option and
// whether the item's volume is FAT (which holds only the years 1980 to 2127).
struct STAMPTEXTRULES {
  WORD dateFormat;
  bool twelveHour;
  bool fatVolume;
};

// Reads a set-to text (blank-padded to the field's 23 characters): true when it is valid, with the
// values (a date not given reads 0, 0, 0 and a time not given 99, 99, 99) and whether a date
// and a time were given.
bool ReadStampDateTime(const WCHAR* text, const STAMPTEXTRULES& rules, STAMPVALUES* values, bool* dateGiven,
                       bool* timeGiven);
// Reads an adjust or increment text: amounts by sign, number and the letters y m d h n s (e sets
// *evenSeconds); other characters are skipped. A text that does not start with a sign or e is
// read by the set-to rules and its numbers taken as amounts.
void ReadStampAmounts(const WCHAR* text, const STAMPTEXTRULES& rules, STAMPVALUES* values, BYTE* evenSeconds);

// The new time of one FILETIME by the mode and values (see the prompt).
FILETIME ApplyStampValues(FILETIME time, int mode, const STAMPVALUES& values, const STAMPOPTIONS& options);

// The current local date and time in the configured date and time format ("31-01-24 14:05:09"),
// into `out` of at least 32 characters; returns `out`.
WCHAR* NowDateTimeText(WCHAR* out);

// The stamp prompt: `index` the list entry (-1 the current directory), `times` its written,
// created and accessed times, the help topic 53 directory, 54 file, 55 tagged. 0 cancelled, else
// the mode with the values.
int AskStampValues(int fItem, LONG index, const FILETIME times[3], STAMPOPTIONS* options, STAMPVALUES* values,
                   WORD helpTopic);
