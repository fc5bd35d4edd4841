// The styled text of a syntax view: UTF-16 text in which every unit carries a style slot (0-15),
// laid out in lines that each begin with a marker column, and the fold records of the lines that
// open a foldable block. The markup formatters and the code copy write it through the operations
// below; the finished text becomes the view's syntax buffers (viewer/syntax.h).
//
// Layout: unit 0 is U+FEFF; every line is a marker column (a blank, or '>' in slot 8 on the first
// line of a foldable block) followed by the line's content and CR LF; the text never ends with an
// empty marker column. Line breaks are written as CR LF whatever the source used; TAB stops are
// every 4 columns from the line's content start; other control units become blanks.
//
// Every append is ignored once `failed` is set (memory ran out, the size bound was reached or the
// user pressed Esc); the producer checks `failed` at the end and discards the whole text.
#pragma once

#include "platform/wintypes.h"

// One foldable block: the marker column of its first and last lines, the ends of those lines
// (after their LF, or the length), its marker's index in the shown view (-1 while hidden inside a
// folded block) and whether it is folded.
struct FOLDREC {
  ULONGLONG marker;
  ULONGLONG lastLine;
  ULONGLONG firstLineEnd;
  ULONGLONG lastLineEnd;
  LONGLONG viewPos;
  DWORD folded;
};

struct STYLEDTEXT {
  WCHAR* text;
  BYTE* styles;
  ULONGLONG length;
  ULONGLONG capacity;  // units allocated; each array has room for capacity + 2
  ULONGLONG limit;     // the most units the text may grow to
  FOLDREC* folds;
  ULONGLONG foldCount, foldCapacity;
  ULONGLONG contentStart;  // the first unit after the current line's marker column
  ULONGLONG lineStart;     // the current line's marker column
  DWORD failed;
  int inlineOpen, inlineFresh, inlinePendingBlank;  // the HTML formatter's inline run
  DWORD appendsSinceAbortCheck;
};

// The most units a styled text may hold at all.
constexpr ULONGLONG kStyledTextMaxUnits = 1ull << 30;
// The slot of the fold marker.
constexpr BYTE kFoldMarkerSlot = 8;

// A styled text for a source of n units: capacity min(n + n/4 + 65536, 2^30) units, and a bound of
// 8 x n + 65536 units (formatting may indent every line by its depth: a deeply nested source would
// otherwise grow with the square of its length). A failed allocation leaves capacity 0, so the
// first append fails.
void stInit(STYLEDTEXT* st, ULONGLONG n);
// Frees the three arrays and zeroes the block.
void stFree(STYLEDTEXT* st);
// Back to only the U+FEFF, no fold records, no inline run, and a fresh first line.
void stRestart(STYLEDTEXT* st);
void stAppend(STYLEDTEXT* st, WCHAR unit, BYTE style);
// CR LF, then the next line's marker column.
void stNewLine(STYLEDTEXT* st);
// A new line when the current one has content, then 2 x level blanks.
void stIndentLine(STYLEDTEXT* st, ULONGLONG level);
// Appends source unit i (end bounds a CR LF pair); the index of the last source unit consumed.
ULONGLONG stCopyChar(STYLEDTEXT* st, const WCHAR* source, ULONGLONG i, ULONGLONG end, BYTE style);
void stCopyRange(STYLEDTEXT* st, const WCHAR* source, ULONGLONG from, ULONGLONG to, BYTE style);
// Gives back the unused capacity; an array that cannot be reallocated keeps its block.
void stShrink(STYLEDTEXT* st);
// Sets the capacity to `units` (not below the length nor above the bound), for a producer that
// knows its final length: no growth by half later, and no slack. A failed reallocation keeps the
// old block and capacity.
void stReserve(STYLEDTEXT* st, ULONGLONG units);
// The units stCopyRange appends for source[0, n) from the start of a line's content.
ULONGLONG stCopiedLength(const WCHAR* source, ULONGLONG n);
// Registers the block whose first line's marker column is `marker` and whose last line is the
// current one; nothing for a one-line block.
void stAddFold(STYLEDTEXT* st, ULONGLONG marker);
