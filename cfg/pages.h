// The seven option pages: one frame and key bar, items described by tables (letter, row, label,
// the record field, how the value is shown and how a key changes it), and the loop that moves
// between the pages and ends the program.
#pragma once

#include <string>

#include "cfg/options.h"

constexpr int CFG_PAGE_COUNT = 7;

// Runs the pages until the options are saved (370) or the user leaves without saving (27).
[[nodiscard]] int cfgPageLoop();
// Runs one page until a key leaves it; returns that key (F3 also for the exit prompt's answer).
[[nodiscard]] int cfgRunPage(int page);
void cfgDrawKeyBar();

// How an item shows its value and how its key changes it.
enum class CfgShow : BYTE { YesNo, Inverted, Texts, String, Columns, Rows, ScrollChar, ArchiveOutput, Percent, Megabytes };
enum class CfgStep : BYTE {
  Toggle,       // nonzero becomes 0, 0 becomes 1
  Cycle,        // the next value of the list, after the last the first
  CountDown,    // 3, 2, 1, 0, 3
  AutoRefresh,  // 0 to 2, 2 to 1, 1 to 0
  SortMethod,   // one up, 4 to 7, 12 to 0
  ScrollChar,   // 179 to 176, anything else to 179
  ZeroTwo,      // 0 to 2, anything else to 0
  EmptyAccess,  // one up, beyond the no-match access back to 0
  Edit,         // the value editor
};
enum : BYTE {
  CFG_NEEDS_SPELL = 1,     // acts only while spell search is on
  CFG_NEEDS_TIMEOUT = 2,   // acts and shows only while the error time-out is not None
  CFG_CLEARS_EMPTY = 4,    // on the way back to 0 the empty-window access becomes 0 too
  CFG_CLEARS_SPELL = 8,    // switched off it clears the reassignments and the byte after them
};

// A field of the record: a byte, a 16-bit word, bits of a byte, or a letter of a list.
struct CfgField {
  WORD offset = 0;
  BYTE width = 1;
  BYTE shift = 0;
  BYTE mask = 0xFF;
  const char* letters = nullptr;  // the value is the letter's index (0 when not in the list)
};

struct CfgItem {
  char letter;
  BYTE row;
  const char* label;
  CfgField field;
  CfgShow show;
  CfgStep step;
  const char* const* texts = nullptr;  // Texts: one a value (a toggle: the zero text, then the other)
  BYTE count = 0;                      // values of a cycle
  BYTE edit = 0;                       // the value editor's kind
  BYTE flags = 0;
  signed char string = -1;  // the program string edited (page 1)
};

struct CfgHeading {
  BYTE row;
  const char* text;
};

struct CfgPage {
  const CfgHeading* headings;
  int headingCount;
  const CfgItem* items;
  int itemCount;
};
const CfgPage& cfgPage(int page);

int cfgFieldValue(const CONFIGREC& rec, const CfgField& field);
void cfgSetFieldValue(CONFIGREC& rec, const CfgField& field, int value);
// The text shown for an item's value (without the blanks that clear its area).
std::string cfgItemText(const CfgItem& item, const CfgState& state);
// What the item's key does, the value editor aside; false when it only moves the bar.
bool cfgStepItem(const CfgItem& item, CONFIGREC& rec);
// The packed and lettered values of page 6 written back in their normal form.
void cfgNormalisePage6(CONFIGREC& rec);
