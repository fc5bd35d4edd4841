// Date and time stamps: the prompt's texts read into values, the values applied to a time, the
// current date and time as the prompt's text; the stamp commands' request and the interface their
// worker reports through (the prompts are in stampsdialog.cpp).
#pragma once

#include <string>

#include "core/model.h"
#include "platform/wintypes.h"
#include "ui/cmdresult.h"
#include "ui/progress.h"
#include "ui/stepanswer.h"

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
[[nodiscard]] bool ReadStampDateTime(const WCHAR* text, const STAMPTEXTRULES& rules, STAMPVALUES* values,
                                     bool* dateGiven, bool* timeGiven);
// Reads an adjust or increment text: amounts by sign, number and the letters y m d h n s (e sets
// *evenSeconds); other characters are skipped. A text that does not start with a sign or e is
// read by the set-to rules and its numbers taken as amounts.
void ReadStampAmounts(const WCHAR* text, const STAMPTEXTRULES& rules, STAMPVALUES* values, BYTE* evenSeconds);

// The new time of one FILETIME by the mode and values (see the prompt).
[[nodiscard]] FILETIME ApplyStampValues(FILETIME time, int mode, const STAMPVALUES& values,
                                        const STAMPOPTIONS& options);

// The current local date and time in the configured date and time format ("31-01-24 14:05:09"),
// into `out` of at least 32 characters; returns `out`.
WCHAR* NowDateTimeText(WCHAR* out);

// The stamp prompt: `index` the list entry (-1 the current directory), `times` its written,
// created and accessed times, the help topic 53 directory, 54 file, 55 tagged. 0 cancelled, else
// the mode with the values.
[[nodiscard]] int AskStampValues(int fItem, LONG index, const FILETIME times[3], STAMPOPTIONS* options,
                                 STAMPVALUES* values, WORD helpTopic);

// The longest path a stamp takes.
constexpr size_t kStampMaxPath = 1024;

// What a stamp prompt gathered.
struct STAMPREQUEST {
  int mode = 0;                  // STAMP_SET, STAMP_ADJUST or STAMP_INCREMENT
  STAMPVALUES values{};
  STAMPOPTIONS options{};
  bool protection = false;       // read-only, system and hidden entries are guarded (a tagged run asks)
  SUBDIRINFO* node = nullptr;    // the tree window's current directory
  ENTRYHEAD* entry = nullptr;    // the file window's cursor entry (null: the directory)
  LONG index = -1;               // the cursor entry's list index
  std::u16string path;           // the one item's path
  FILETIME times[3] = {};        // the one item's written, created and accessed times
};

// How a stamp worker tells the person what happens and asks what it cannot decide itself.
class StampReport {
 public:
  virtual ~StampReport() = default;
  // An error about `path` put to the user (`drive` 0: the path's drive): the answer code (ERR_ANSWER_...).
  [[nodiscard]] virtual int error(WORD drive, int code, const WCHAR* path) = 0;
  // A tagged run begins: its rows drawn.
  virtual void runStarts() = 0;
  // The walk over the tagged entries begins: the cursor Home.
  virtual void walkStarts() = 0;
  // The progress line: started over a count, an entry counted as handled, or ended.
  virtual void progress(ProgressMode mode, LONG amount) = 0;
  // Whether the user stopped the walk (Esc).
  [[nodiscard]] virtual bool stopAsked() = 0;
  // The walk reached the tagged entry at `index`: the cursor on it, its name shown.
  virtual void entry(const ENTRYHEAD* e, LONG index) = 0;
  // A protected entry the level in `force` misses: Done stamps it, Skip passes it over, Cancel ends the run.
  [[nodiscard]] virtual StepAnswer protectedEntry(const ENTRYHEAD* e, BYTE& force) = 0;
  // The time the entry is about to get: shown.
  virtual void newTime(FILETIME time) = 0;
  // The entry's question in a run that confirms each: Done (All clears `confirm`), Skip, Cancel ends the run.
  [[nodiscard]] virtual StepAnswer confirmEntry(bool directory, BYTE& confirm) = 0;
  // The entry at `index` holds its new times and attributes: shown.
  virtual void entryChanged(LONG index) = 0;
  // An entry left the list, gone from the disk: the list and the statistics shown again.
  virtual void entryGone() = 0;
};

// Stamps the one item of the request (the directory, or the cursor entry): done.
[[nodiscard]] CmdResult RunStamp(const STAMPREQUEST& request, StampReport& report);
// Stamps each tagged matching entry of the list but a volume root: done.
[[nodiscard]] CmdResult RunStampTagged(const STAMPREQUEST& request, StampReport& report);
