// The Autoview frame, the console size keys, the divider keys and the full redraw.
#include "views/fileframe.h"

#include <algorithm>

#include "core/filelist.h"
#include "core/layout.h"
#include "core/treelines.h"
#include "settings/colors.h"
#include "ui/keys.h"
#include "ui/hooks.h"
#include "ui/screen.h"
#include "ui/services.h"
#include "views/filecursor.h"
#include "views/filedraw.h"
#include "views/filelayout.h"
#include "views/frame.h"
#include "views/panels.h"
#include "views/treepaint.h"

// Picks console sizes, moves the divider between the tree and the small file window, and repaints
// the screen after such changes. A size key goes through ChooseConsoleSize, which reads and
// advances the shared list indexes and restore sizes, and the result goes to conResizeScreen. The
// divider keys store the new row first, lay the file window out from it, then repaint the trees.
// In split screen the other pane is brought up to date by making it current for a moment, by
// queuing two pane switches that end where they began, or by both.
WORD gawRowsList[16] = {};
WORD gnRowsList = 0;
WORD gwRowsIndex = 0;
WORD gawColsList[16] = {};
WORD gnColsList = 0;
WORD gwColsIndex = 0;
WORD gwRestoreRows = 0;
WORD gwRestoreCols = 0;

void StartSizeListsAtEnd() {
  if (gnColsList) gwColsIndex = gnColsList;
  if (gnRowsList) gwRowsIndex = gnRowsList;
}

namespace {

constexpr WORD kUnchanged = 0x7FFF;
constexpr WORD kLargest = 0xFFFF;

void putCell(WORD row, WORD col, WCHAR c) { conPutTextWN(row, col, &c, 1, gAttrFrames); }

// The next (step 1) or previous (step -1) entry of an offered list, wrapping at both ends.
WORD stepList(const WORD* list, WORD count, WORD& index, int step) {
  // Adding count keeps the sum from going negative: with 4 entries, stepping back from 0 gives (0
  // + 4 - 1) % 4 = 3. An empty list would divide by zero, so callers test the count first.
  index = WORD((index + count + step) % count);
  return list[index];
}

// Climbs a fixed ladder capped at gnMaxRows, and wraps to 25 from the top. A height off the ladder
// grows by 10: 30 gives 40, while 43 gives 50, or 45 when gnMaxRows is 45.
WORD heightUp(WORD rows) {
  if (rows == gnMaxRows || rows == 999) return 25;
  static constexpr WORD kSteps[][2] = {{25, 28}, {28, 34}, {34, 43}, {43, 50}, {50, 60}};
  for (const auto& s : kSteps)
    if (rows == s[0]) return std::min(s[1], gnMaxRows);
  return std::min<WORD>(WORD(rows + 10), gnMaxRows);
}

// Heights off the ladder drop by 10 only above 34, so 55 gives 45; 25 and other low heights wrap
// to gnMaxRows.
WORD heightDown(WORD rows) {
  static constexpr WORD kSteps[][2] = {{60, 50}, {50, 43}, {43, 34}, {34, 28}, {28, 25}};
  for (const auto& s : kSteps)
    if (rows == s[0]) return s[1];
  if (rows == 999) return gnMaxRows;
  return rows > 34 ? WORD(rows - 10) : gnMaxRows;
}

// The pane's tree painted again from `first`, with gView.pdi and the pane the drawing is for.
void repaintTree(WORD pane, DISKINFO* pdi, LONG first) {
  // The paint routines work on the current pane, side and disk, so all three are switched for the
  // call and must be put back before returning. A null pdi leaves the disk as it is.
  const WORD savedPane = gUi.pane, savedSide = gwPaneSide;
  DISKINFO* savedDisk = gView.pdi;
  uiSetCurrentPane(pane);
  uiSetPaneSide(gfPanesSwapped ? WORD(1 - pane) : pane);
  if (pdi) SetCurrentDisk(pdi);
  showtree();
  PaintTreeLines(DWORD(std::max<LONG>(first, 0)));
  uiSetCurrentPane(savedPane);
  uiSetPaneSide(savedSide);
  SetCurrentDisk(savedDisk);
}

}  // namespace

void DrawFileWindowFrame(int fullEdge) {
  PANEINFO layout = gaPane[gUi.pane];
  // Must stay the same formula as the FD_AUTOVIEW width in LayoutFileWindow, or separator and
  // names disagree. At 120 columns with gwNameExtra 0 it gives 14 + 40 / 10 = 18, and the
  // separator stands in column 19.
  layout.nColumnWidth = gwNameExtra + 14 + (gnCols > 80 ? (gnCols - 80) / 10 : 0);
  SetPaneLayout(gUi.pane, layout);
  const PANEINFO& pane = gaPane[gUi.pane];
  uiSetAutoviewListWidth(WORD(pane.nColumnWidth));
  const WORD s = WORD(pane.nColumnWidth + 1);
  conDrawHLine(1, 0, gnCols, 0xDA, 0xC4, 0xBF, gAttrFrames);
  conDrawHLine(gyFrameBottom, 0, gnCols, 0xC0, 0xC4, 0xD9, gAttrFrames);
  for (WORD r = 2; r <= gyWinLast; ++r) putCell(r, s, 0x2502);
  if (fullEdge) {
    for (WORD r = 2; r <= gyWinLast; ++r) putCell(r, gxLast, 0x2502);
  } else {
    for (int r : {int(gyTreeEnd) - 1, 3, 7})
      if (r >= 2 && r <= gyWinLast) putCell(WORD(r), gxLast, 0x2502);
  }
  // The junctions go on after the horizontal lines, which would otherwise overwrite them.
  putCell(1, s, 0x252C);
  putCell(gyFrameBottom, s, 0x2534);
  DrawSortIndicator(gUi.pane);
}

// Starts from the current size, so a key changes only its own dimension and an unknown key asks
// for the size already there. It is not a plain query: each call with a list in use moves that
// list's index, and a maximise stores the restore size.
ScreenSize ChooseConsoleSize(KEYCODE key) {
  ScreenSize size{gnRows, gnCols};
  if (key == KEY_ALT_F7) {
    if (gKeyOptions.fNoMaximise) return {kUnchanged, kUnchanged};
    if (gfMaxRows && gfMaxCols) {
      size.rows = gwRestoreRows ? gwRestoreRows : gnRowsFirst;
      size.cols = gwRestoreCols ? gwRestoreCols : gnColsFirst;
      // Restoring to the size already in force would do nothing visible, so 43 by 96 is used
      // instead.
      if (size.rows == gnRows && size.cols == gnCols) size = {43, 96};
    } else {
      gwRestoreRows = gnRows;
      gwRestoreCols = gnCols;
      size.rows = kLargest;
    }
  } else if (key == KEY_ALT_F8) {
    if (gnColsList)
      size.cols = stepList(gawColsList, gnColsList, gwColsIndex, 1);
    else
      size.cols = gfMaxCols ? 96 : std::min<WORD>(WORD(gnCols + 16), gnMaxCols);
  } else if (key == KEY_ALT + KEY_SHIFT + VK_F1 + 7) {
    if (gnColsList)
      size.cols = stepList(gawColsList, gnColsList, gwColsIndex, -1);
    else
      size.cols = gnCols <= 96 ? gnMaxCols : std::max<WORD>(WORD(gnCols - 16), 96);
  } else if (key == KEY_ALT_F9) {
    size.rows = gnRowsList ? stepList(gawRowsList, gnRowsList, gwRowsIndex, 1) : heightUp(gnRows);
  } else if (key == KEY_ALT + KEY_SHIFT + VK_F1 + 8) {
    size.rows = gnRowsList ? stepList(gawRowsList, gnRowsList, gwRowsIndex, -1) : heightDown(gnRows);
  }
  return size;
}

int ConsoleSizeKeys(KEYCODE key) {
  conFitToMonitor();
  ScreenSize size = ChooseConsoleSize(key);
  // Both fields are kUnchanged only when the options forbid maximising; then nothing is resized.
  if (size.rows == kUnchanged && size.cols == kUnchanged) return 1;
  conResizeScreen(size.rows, size.cols, 0, key);
  return 1;
}

void DrawLiveTreeThumb() {
  const PANEINFO& pane = gaPane[gUi.pane];
  // The thumb's rows are the tree's while the screen state says so.
  const ScreenStateScope shown(SCREEN_TREE);
  DrawTreeThumb(1, pane.nLiveTreeOffset + pane.wLiveTreeBar);
}

KEYCODE AdjustTreeHeight(KEYCODE key, int noBar) {
  const PANEINFO& pane = gaPane[gUi.pane];
  const WORD kept = gySplitKept ? gySplitKept : gyTreeEnd;
  int row;
  if (key == KEY_ALT_HOME) {
    if (kept == gySplitDefault) return 0;
    row = gySplitDefault;
  } else if (key == KEY_ALT_UP) {
    row = std::max(kept - 1, 8);
    // Tree rows end at gyTreeEnd - 2 and the bar stands on screen row wLiveTreeBar + 2. With the
    // divider going from 12 to 11 and the bar at 8, the last tree row becomes 9 while the bar is
    // on 10; scrolling one line and lifting the bar one row keeps it on the same tree line.
    if (row != kept && row == pane.wLiveTreeBar + 3) {
      SetPaneTreeLine(gUi.pane, pane.nLiveTreeOffset + 1, pane.wLiveTreeBar - 1);
    }
  } else {
    row = kept < gyCmd1 - 2 ? kept + 1 : kept;
  }
  if (row == kept) return 0;
  uiKeepSplitRow(WORD(row));
  uiKeepTreeSize(WORD(row));
  DrawTreeDivider(0);
  // Set before the next call because SmallFileRows counts from gyTreeEnd. The split row must
  // follow too, since LayoutFileWindow reloads gyTreeEnd from gySplitRow whenever that is not 0.
  gyTreeEnd = WORD(row);
  uiSetSplitRow(WORD(row), SmallFileRows());
  LayoutFileWindow(-1);
  DrawTreeDivider(1);
  if (gUi.split) {
    const WORD other = WORD(1 - gUi.pane);
    if (!gaPane[other].fInFileWindow || gaPane[other].fTreeVisible) {
      DISKINFO* pdi = gaPane[other].pdiShown ? gaPane[other].pdiShown : gView.pdi;
      repaintTree(other, pdi, pdi ? pdi->Offset[other] : 0);
      kbdPushKey(WindowAction::SwitchPane);
      kbdPushKey(WindowAction::SwitchPane);
    }
  }
  PaintTreeLines(DWORD(std::max<LONG>(pane.nLiveTreeOffset, 0)));
  if (!noBar) {
    MarkTreeCursorRow(WORD(pane.wLiveTreeBar + 2));
    DrawLiveTreeThumb();
  }
  return WindowAction::Refresh;
}

void RedrawScreen(CHAR_INFO* savedBar) {
  const PANEINFO& pane = gaPane[gUi.pane];
  const bool windowOpen = gafFileWindowOpen[gUi.pane] != 0;
  const WORD scrollRows = windowOpen ? WORD(gnRows - 6) : SmallFileRows();
  DrawScreenFrame(0);
  if (!gUi.split) {
    conDrawHLine(1, 0, WORD(gnCols - 22), 0xDA, 0xC4, 0xC4, gAttrFrames);
    conDrawHLine(gyFrameBottom, 0, WORD(gnCols - 22), 0xC0, 0xC4, 0xC4, gAttrFrames);
  }
  const WORD track = WORD(windowOpen && !pane.fTreeVisible ? 2 : gyTreeEnd);
  conDrawScrollTrack(track, gUi.split && gwPaneSide == 1 ? gxSplit : 0, WORD(track + scrollRows), gAttrFrames);
  if (pane.fTreeVisible || !windowOpen) {
    showtree();
    PaintTreeLines(DWORD(gView.pdi ? std::max<LONG>(gView.pdi->Offset[gUi.pane], 0) : 0));
    DrawStatsTitles();
  }
  if (gView.psi) DrawPathLine(gView.psi->pszFullName);
  const bool archive = InArchiveWindow();
  if (gUi.split) {
    const WORD other = WORD(1 - gUi.pane);
    if (archive) {
      if (!gaPane[other].fInFileWindow) {
        DISKINFO* pdi = gaPane[other].pdiShown ? gaPane[other].pdiShown : gView.pdi;
        repaintTree(other, pdi, pdi ? pdi->Offset[other] : 0);
      }
    } else {
      kbdPushKey(WindowAction::SwitchPane);
      kbdPushKey(WindowAction::SwitchPane);
    }
  }
  // In split screen outside an archive the queued pane switches stand in for this, so the list is
  // drawn here only for a single window or an archive.
  if (gView.list && (!gUi.split || archive)) {
    const LONG R = std::max<int>(gwFileRows, 1);
    const LONG cursor = ShowSavedPage(pane);
    // ShowSavedPage has just set gnFirstShown, so the slot is valid only after it. Slots run down
    // each column: with R 20, slot 45 is row 5 of the third column, at offset 2 * pitch.
    const LONG slot = cursor - gnFirstShown;
    DrawFileList(int(slot % R), int(slot / R) * pane.nColumnPitch, -1);
    DrawCursorFileInfo(cursor);
    SetPaneCursor(gUi.pane, cursor, pane.nFirstShown);
    UpdateDiskStatistics();
  }
  DrawFileWindowHeader(gUi.fileDisplay, windowOpen && !pane.fTreeVisible, 0);
  if (gaUiPane[gUi.pane].autoview) DrawFileWindowFrame(1);
  // Put back last, so that none of the drawing above covers the saved rows.
  if (savedBar) conRestoreRect(gyCmd1, 0, gyMsg, 79, savedBar);
}
