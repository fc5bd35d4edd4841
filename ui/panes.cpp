// The current pane, the tree window's scroll bar and the error box's stretched frame line.
#include <algorithm>
#include <string>

#include "ui/screen.h"
#include "ui/services.h"

// The row of each pane's last drawn thumb, indexed by pane. The starting 0 lies above row 2, the
// first window row, so the first erase of a pane draws nothing.
WORD gawThumbRow[2] = {0, 0};

SCREENOPTIONS gScreenOptions;

void uiSetScreenOptions(const SCREENOPTIONS& options) { gScreenOptions = options; }

// The pane index itself never changes with a swap; only the screen side is mirrored. With swapped
// panes in a split screen, pane 0 gets side 1 and pane 1 gets side 0.
void SelectPanel(WORD pane) {
  gUi.pane = pane;
  uiSetPaneSide(gfPanesSwapped && gUi.split ? WORD(1 - pane) : pane);
}

void conDrawScrollTrack(WORD firstRow, WORD col, WORD endRow, WORD attr) {
  for (WORD row = firstRow; row < endRow; ++row) conPutTextWN(row, col, &gScreenOptions.wScrollTrack, 1, attr);
}

// Position 0 maps to the first row and position == total to the last; anything between is scaled.
// With first 2, 20 visible rows, total 200 and position 50, step is 400, the row 2 + 2000 / 400 =
// 7, and the decrement makes it 6.
BOOL conDrawScrollThumb(DWORD position, DWORD total, WORD visible, int erase) {
  WORD col = gUi.split && gwPaneSide == 1 && gUi.fileDisplay != 4 ? gxSplit : 0;
  bool lowerWindow = gScreenState != SCREEN_TREE && gScreenState != SCREEN_ARCHIVE_TREE && gwQuickSearchState != 1 && gabPaneLayout[gUi.pane];
  WORD first = lowerWindow ? gySplitRow : 2;
  // A remembered row above this window belongs to the upper one, so no track cell is drawn there.
  if (erase && gawThumbRow[gUi.pane] >= first) conPutTextWN(gawThumbRow[gUi.pane], col, &gScreenOptions.wScrollTrack, 1, gAttrFrames);
  long last = long(first) + visible - 1, row;
  if (position == 0) {
    row = first;
  } else if (position == total) {
    row = last;
  } else {
    // The 64-bit type keeps total * 100 from wrapping for large lists.
    unsigned long long step = (unsigned long long)total * 100 / position;
    // step becomes 0 when position is more than 100 times total; the test avoids a division by
    // zero and puts the thumb on the last row.
    row = step ? long(first + (unsigned long long)visible * 100 / step) : last;
    if (row > first) --row;
    row = std::min(row, last);
  }
  gawThumbRow[gUi.pane] = WORD(row);
  return conPutTextWN(WORD(row), col, &gScreenOptions.wScrollThumb, 1, gAttrFrames);
}

// Keeps the first and last characters of the pattern and fills the middle with its second one, so
// that the result is n + extra long: "+-+" with extra 4 gives "+-----+". A pattern under 3
// characters, or a result that would not fit, is drawn unstretched.
BOOL uiPutStretchedLine(WORD row, int extra, const char* pattern) {
  std::string line = pattern;
  size_t n = line.size();
  if (extra != 0 && n >= 3 && long(n) + extra < kGridCols && long(n) + extra - 2 >= 0)
    line = pattern[0] + std::string(size_t(long(n) + extra - 2), pattern[1]) + pattern[n - 1];
  return conPutText(row, 19, line.c_str(), gAttrNormal);
}
