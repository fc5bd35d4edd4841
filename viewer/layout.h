// The page: where each screen row of the view begins, how far the view may scroll, the line
// number of the current line (counted on a thread of its own for large files), and what the
// viewer draws on row 1 (ruler, file-information line, line-number box) and on the frame row
// above the key bars (the position gauge).
//
// Invariant: the line counter never reads keys and never touches the page globals: it counts the
// line ends before a position taken on the main thread and publishes the result under a lock.
// The view's data is released only after vwStopLineCounter has joined it.
#pragma once

#include <atomic>

#include "platform/wintypes.h"
#include "viewer/state.h"

extern std::atomic<LONG> gnViewLineNo;  // -1 while the counter thread counts, 0 when not counted

// The code page of 8-bit text; sets the character set, the Unicode kind and the line-end codes.
UINT vwGuessCharset();

struct PAGEGEOMETRY {
  ULONGLONG pageBytes;
  int bytesPerLine;
  int shownWidth;
};
PAGEGEOMETRY vwGetPageGeometry(int narrow);

// Fills gViewPage.lineStart from gViewPage.top and sets gViewFile.limit; leaves gViewPage.top at its scan
// position (callers put it back to the first row's start).
int vwLayoutPage(int width, int firstColumn);
// The start of the row after the row that starts at `row` (the end of the data when none).
const BYTE* vwNextRowStart(const BYTE* row, int width, int firstColumn);
// The start of the row before the one at `row` (text modes; gViewFile.start at the top).
const BYTE* vwPrevRowStart(const BYTE* row, int width);
// The offset of the last page's top (also stored in gViewFile.limit).
ULONGLONG vwFindLastPageTop(BYTE mode, ULONGLONG size, ULONGLONG pageBytes, int bytesPerLine, int width);

// The number of line ends in [from, to) plus 1 for the text kind of the view (`wide`: UTF-16);
// 0 when `stop` became set. With `pollKeys` (main thread only) Esc ends the count too.
LONG vwCountLineEnds(const BYTE* from, const BYTE* to, bool wide, const std::atomic<bool>* stop, bool pollKeys);
// Tests: 8-bit text is counted 16 units a vector (`narrow`) or with the widest vectors the
// processor has (the default).
void vwInjectNarrowLineCount(bool narrow);
// The line number of the current line in line mode, 0 when not counted; with `show` it is drawn.
LONG vwCountLines(int show, int active, int width, int firstColumn);
// Counts the current line's number on a thread; #QTLine follows when it is done.
void vwStartLineCounter(int width);
// Stops a running count and waits for its thread; the data's line counts are forgotten.
void vwStopLineCounter();
// Waits until a running count has its result.
void vwJoinLineCounter();

// Row 1: ruler, file-information line or frame line, and the line-number box.
void vwDrawRuler(int firstColumn);
// The gauge's text (w columns of 0xC4 and the thumb of 0xCD, code page 437); returns the lead.
int vwBuildPositionGauge(char* out, ULONGLONG total, ULONGLONG page, ULONGLONG position, int width);
