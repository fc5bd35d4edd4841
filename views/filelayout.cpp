// The file window's layout, Autoview on and off, and the display-mode keys.
#include "views/filelayout.h"

#include <algorithm>

#include "core/filelist.h"
#include "core/layout.h"
#include "core/treelines.h"
#include "settings/colors.h"
#include "settings/options.h"
#include "ui/services.h"
#include "ui/keybars.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "views/filecursor.h"
#include "views/filedraw.h"
#include "views/fileframe.h"
#include "views/frame.h"
#include "views/panels.h"
#include "views/treepaint.h"

// Turns the screen size, display mode, split state and Autoview flag into the figures that drawing
// and cursor code read from gaPane. LayoutFileWindow does this in steps: the usable width W, then
// pitch and column count, then the name field, then the rows and origin of the pane. The mode keys
// change gUi.fileDisplay or the name widths first and lay out afterwards, since the layout reads
// both. Autoview and description mode each keep a single saved record, filled on switching on and
// used on switching off.
WORD gyTreeEnd = 0;
WORD gwFileRows = 1;

void SetFileRows(WORD rows) { gwFileRows = rows; }
LONG gnFirstShown = 0;

void SetFirstShown(LONG first) { gnFirstShown = first; }

LONG ShowSavedPage(const PANEINFO& pane) {
  const LONG cursor = std::clamp<LONG>(pane.nCursor, 0, std::max<LONG>(gView.count - 1, 0));
  // The first slot may not lie past the cursor, and the next line pulls it forward when the cursor
  // is below the page. With 20 entries per page, cursor 70 and a saved first of 30, the page
  // starts at 51 and the cursor takes its last slot. An empty list gives 0 for both.
  gnFirstShown = std::clamp<LONG>(pane.nFirstShown, 0, cursor);
  if (cursor - gnFirstShown >= pane.nPerPage) gnFirstShown = cursor - pane.nPerPage + 1;
  return cursor;
}

WORD gwTreeStride = 4;
BYTE gbSplitStatsChoice = kSplitStatsUnset;
BYTE gbExtWidth = 3;
BYTE gbExtWidthShown = 3;

// The defaults do nothing rather than being null, so callers can use the hooks without testing
// them.
DescribeHooks gDescribe = {
    .describeFile = [](const ENTRYHEAD*, WCHAR*, int) -> WORD { return 0; },
    .describeFiles = [](const ENTRYHEAD* const*, int, DescribeHooks::Deliver, void*) {},
    .clearCache = [] {},
};

namespace {

// What Autoview keeps from switching on to switching off.
struct AutoviewSaved {
  WORD display = 0;
  ScreenState screen = SCREEN_NONE;
  LONG rightText = 0;
  WORD rows = 0, cols = 0;
  // Both saved rectangles stay null when Autoview starts in split screen. Switching off hands each
  // to conRestoreRect or frees it, then clears the pointer so that it is not used twice.
  CHAR_INFO* statsColumn = nullptr;
  CHAR_INFO* topLine = nullptr;
};
AutoviewSaved gAutoview;

// What description mode keeps from switching on to switching off.
struct DescriptionSaved {
  WORD display = 0;
  BYTE extWidth = 3;
  WORD nameExtra = 0;
};
DescriptionSaved gDescMode;

WORD rightPaneIndex() { return gfPanesSwapped ? 0 : 1; }

}  // namespace

WORD SmallFileRows() {
  // With 25 rows and gyTreeEnd 15 this is 6, screen rows 15 to 20. The floor of 1 keeps page sizes
  // and divisions by the row count valid on a tiny screen.
  int rows = int(gnRows) - 4 - int(gyTreeEnd);
  return WORD(std::max(rows, 1));
}

void LayoutFileWindow(int splitChange) {
  // The window below the tree starts where the screen's geometry (or the divider keys) put it.
  if (gySplitRow) gyTreeEnd = gySplitRow;
  PANEINFO pane = gaPane[gUi.pane];
  const bool autoview = gaUiPane[gUi.pane].autoview != 0;
  int W;
  if (autoview) {
    uiSetSplitColumn(WORD(gnCols / 2));
    W = gnCols >= 120 ? gxSplit - 23 : gxSplit - 2;
  } else if (gUi.split) {
    // Until a choice is made the option file's setting (kept in gwSplitStats) is the one wanted.
    if (gbSplitStatsChoice == kSplitStatsUnset) gbSplitStatsChoice = BYTE(gwSplitStats <= 2 ? gwSplitStats : 0);
    // The fallback works on a local copy, so the wish survives a narrow screen: choice 2 at 110
    // columns lays out as 1, and a later layout at 122 or more gets 2 again.
    WORD mode = gbSplitStatsChoice;
    if (mode == 2 && gnCols < 122) mode = 1;
    if (mode == 1 && gnCols < 101) mode = 0;
    SetSplitStats(mode);
    // Mode 1 takes 22 columns off before halving: 110 columns give a split at 44 and W 42. W is
    // read from gxSplit, so the split column has to be set first.
    uiSetSplitColumn(WORD(mode == 1 ? (gnCols - 22) / 2 : gnCols / 2));
    W = mode == 2 ? gxSplit - 23 : gxSplit - 2;
    if (mode == 0)
      uiSetStatsPanel(0);
    else if (gUi.fileDisplay != FD_AUTOVIEW)
      uiSetStatsPanel(mode);
  } else {
    W = int(gxLast) - 22;
    uiSetStatsPanel(1);
  }
  // The screen layer keeps at least 80 columns; narrower figures would leave no column.
  W = std::clamp(W, 1, 1023);

  int pitch = pane.nColumnPitch, width = W, columns = pane.nColumns;
  switch (gUi.fileDisplay) {
    case FD_SIZE:
      pitch = gnCols <= 80 ? (gUi.split ? 38 : 29) : 33;
      width = pitch - 1;
      break;
    case FD_NAMES:
      pitch = gnCols >= 84 ? 20 : 19;
      width = pitch - 1;
      break;
    case FD_AUTOVIEW:
      width = gwNameExtra + 14 + (gnCols > 80 ? (gnCols - 80) / 10 : 0);
      if (columns <= 0) columns = 1;
      break;
    case FD_DESCRIPTION:
      pitch = 0;
      columns = 1;
      if (splitChange == 1) uiSetNameExtra(WORD(gwNameExtra / 2));
      if (splitChange == 0) uiSetNameExtra(WORD(gwNameExtra * 2));
      // A pane too narrow for the name extra plus 13 cells drops the extra altogether. This
      // changes the shared gwNameExtra, which is why ToggleDescriptionMode saves it beforehand.
      if (W < gwNameExtra + 13) uiSetNameExtra(0);
      break;
    default:
      pitch = 0;
      break;
  }
  if (gUi.fileDisplay == FD_SIZE || gUi.fileDisplay == FD_NAMES) {
    // The last column needs no separator, hence W + 1. Spare cells are then shared out: W 97 at
    // pitch 20 gives 4 columns with 18 cells over, so the pitch becomes 24 and the width 23.
    columns = (W + 1) / pitch;
    if (columns <= 1) {
      columns = 1;
      pitch = 0;
      width = W;
    } else {
      int spare = (W + 1) - columns * pitch;
      if (spare > columns) {
        pitch += spare / columns;
        width = pitch - 1;
      }
    }
  } else if (gUi.fileDisplay != FD_AUTOVIEW) {
    columns = 1;
  }

  int name;
  switch (gUi.fileDisplay) {
    case FD_DETAILS:
      // The name gets what the other fields leave. With W 57, no date extra and a 24-hour clock
      // that is 57 - 39 + 3 = 21 cells; a 12-hour clock leaves 18.
      if (gUi.split && W < 57)
        name = width - 24 - gScreenOptions.wDateExtra;
      else
        name = width - 39 - gScreenOptions.wDateExtra + (W > 56 && !gf12HourClock ? 3 : 0);
      break;
    case FD_SIZE:
      name = width - 16;
      if ((gUi.split || gnCols > 80) && width - 16 > 14) name = width - 19;
      break;
    case FD_DESCRIPTION: name = gwNameExtra + 13; break;
    default: name = width - 1; break;
  }
  // The width is clamped before the name because it is the name's upper bound; both end up at
  // least 1.
  width = std::clamp(width, 1, 1023);
  name = std::clamp(name, 1, width);
  // At least nine cells of the name field stay outside the extension part where the field has
  // them. Only the shown width is cut: name 11 with a wanted width of 5 shows 2, and the wish
  // returns when the column is wider.
  gbExtWidthShown = BYTE(std::clamp(int(gbExtWidth), 0, std::max(name - 9, 0)));

  gwFileRows = pane.fTreeVisible ? SmallFileRows() : WORD(std::max(int(gnRows) - 6, 1));
  pane.nColumns = std::max(columns, 1);
  // Pitch 0 marks a single column, so any column number times the pitch stays at offset 0.
  // Autoview keeps the pitch the pane already had.
  pane.nColumnPitch = pane.nColumns == 1 && gUi.fileDisplay != FD_AUTOVIEW ? 0 : pitch;
  pane.nColumnWidth = width;
  pane.nNameWidth = name;
  pane.nPerPage = LONG(gwFileRows) * pane.nColumns;
  pane.yTop = pane.fTreeVisible ? gyTreeEnd : 2;
  pane.xLeft = gUi.split && gwPaneSide != 0 && !autoview ? gxSplit : 0;
  pane.xText = pane.xLeft + 1;
  SetPaneLayout(gUi.pane, pane);
  // Both panes share the column figures, but the other one gets the opposite side and a top row
  // that depends on whether its own tree is visible.
  if (gUi.split && !autoview) {
    PANEINFO other = gaPane[1 - gUi.pane];
    other.nColumnPitch = pane.nColumnPitch;
    other.nColumnWidth = pane.nColumnWidth;
    other.nNameWidth = pane.nNameWidth;
    other.nColumns = pane.nColumns;
    other.nPerPage = pane.nPerPage;
    other.yTop = other.fTreeVisible ? gyTreeEnd : 2;
    other.xLeft = gwPaneSide == 0 ? gxSplit : 0;
    other.xText = other.xLeft + 1;
    SetPaneLayout(WORD(1 - gUi.pane), other);
  }
  SetTreeWidth(WORD(W));
  gwTreeStride = WORD(W + 4);
}

void ToggleAutoview(int* row, int* column) {
  const PANEINFO& pane = gaPane[gUi.pane];
  const PANEINFO& right = gaPane[rightPaneIndex()];
  auto relayout = [](WORD index, auto change) {
    PANEINFO p = gaPane[index];
    change(p);
    SetPaneLayout(index, p);
  };
  if (!gaUiPane[gUi.pane].autoview && gUi.fileDisplay != FD_AUTOVIEW) {
    gAutoview.display = gUi.fileDisplay;
    uiSetAutoview(gUi.pane, 1);
    uiSetStatsPanel(0);
    gAutoview.rightText = right.xText;
    relayout(rightPaneIndex(), [](PANEINFO& p) { p.xText = gaPane[1 - rightPaneIndex()].xText; });
    // Taken before the screen state is set to Autoview below; switching off puts this value back.
    gAutoview.screen = gScreenState;
    uiSetFileDisplay(FD_AUTOVIEW);
    relayout(gUi.pane, [](PANEINFO& p) {
      p.nColumns = 1;
      p.nColumnPitch = 0;
      p.nPerPage = gwFileRows;
    });
    uiSetScreenState(SCREEN_AUTOVIEW);
    conDrawScrollTrack(2, 0, gyFrameBottom, gAttrFrames);
    if (!gUi.split) {
      gAutoview.statsColumn = conSaveRect(0, WORD(gnCols - 22), gyLast, gxLast);
      gAutoview.topLine = conSaveRect(0, 0, 0, WORD(gnCols - 22));
    }
    gAutoview.rows = gnRows;
    gAutoview.cols = gnCols;
    // Autoview has one column, so a cursor that stood in a later column may now be off the page.
    // With 20 rows, first slot 10 and cursor 45, the page moves to 26 and the cursor to row 19.
    if (pane.nCursor - gnFirstShown >= gwFileRows) {
      gnFirstShown = pane.nCursor - gwFileRows + 1;
      *row = gwFileRows - 1;
      *column = 0;
    }
    DrawFileWindowFrame(0);
    LayoutFileWindow(-1);
    const LONG cursor = FileCursorKey(KEY_ENTER, row, column);
    SetPaneCursor(gUi.pane, cursor, pane.nFirstShown);
    ShowKeyBar(0, 1);
    return;
  }

  // Mode and flag are reset before the layout, which reads both to choose the widths.
  uiSetFileDisplay(gAutoview.display);
  uiSetAutoview(gUi.pane, 0);
  LayoutFileWindow(-1);
  relayout(rightPaneIndex(), [](PANEINFO& p) { p.xText = gAutoview.rightText; });
  uiSetScreenState(gAutoview.screen);
  LayoutFileWindow(-1);
  if (!gUi.split) {
    if (gAutoview.statsColumn) {
      // The saved block is 22 columns wide at any screen width, so its first rows still line up
      // after a change of height. The panel is then drawn anew and only rows 0 to 18 come from the
      // copy.
      if (gnRows != gAutoview.rows) {
        DrawStatsPanel(WORD(gnCols - 22), 0);
        conRestoreRect(0, WORD(gnCols - 22), 18, gxLast, gAutoview.statsColumn);
      } else {
        conRestoreRect(0, WORD(gnCols - 22), gyLast, gxLast, gAutoview.statsColumn);
      }
      gAutoview.statsColumn = nullptr;
    }
    // This copy's width depends on gnCols, so it fits only at the same number of columns;
    // otherwise it is freed and the path line is drawn again.
    if (gAutoview.topLine && gnCols == gAutoview.cols) {
      conRestoreRect(0, 0, 0, WORD(gnCols - 22), gAutoview.topLine);
    } else {
      if (gAutoview.topLine) std::free(gAutoview.topLine);
      if (gView.psi) DrawPathLine(gView.psi->pszFullName);
    }
    gAutoview.topLine = nullptr;
    // Up to the statistics column, whose junctions came back with it.
    conDrawHLine(gyFrameBottom, 1, WORD(gnCols - 23), 0xC4, 0xC4, 0xC4, gAttrFrames);
    if (!gConfig.fColumnLines) {
      conClearBox(WORD(pane.yTop), WORD(pane.xText), WORD(pane.yTop + gwFileRows - 1),
                  WORD(pane.xText + gwTreeWidth - 1), gAttrWindow);
      conDrawHLine(1, 1, WORD(gnCols - 23), 0xC4, 0xC4, 0xC4, gAttrFrames);
    } else {
      DrawFileWindowHeader(gUi.fileDisplay, !pane.fTreeVisible, 0);
    }
    // With no entries there is no cursor to place, so the pane's saved one is left alone.
    if (gView.count > 0) {
      const LONG cursor = FileCursorKey(KEY_ENTER, row, column);
      SetPaneCursor(gUi.pane, cursor, pane.nFirstShown);
    }
  } else {
    DrawScreenFrame(0);
    const WORD self = gUi.pane, other = WORD(1 - gUi.pane);
    if (gaPane[other].fTreeVisible) {
      uiSetCurrentPane(other);
      uiSetPaneSide(gfPanesSwapped ? WORD(1 - gUi.pane) : gUi.pane);
      showtree();
      PaintTreeLines(DWORD(std::max<LONG>(gaPane[other].nLiveTreeOffset, 0)));
      uiSetCurrentPane(self);
      uiSetPaneSide(gfPanesSwapped ? WORD(1 - gUi.pane) : gUi.pane);
    }
    // Two queued switches visit the other pane and come back, leaving the same pane current.
    kbdPushKey(WindowAction::SwitchPane);
    kbdPushKey(WindowAction::SwitchPane);
  }
  UpdateDirStatistics();
  uiSetStatsPanel(gUi.split ? gwSplitStats : 1);
  DrawSortIndicator(gUi.pane);
  ShowKeyBar(0, 1);
}

namespace {

// After a change of display mode: the layout, the sort indicator, the cleared window and its
// header.
KEYCODE afterDisplayChange() {
  const PANEINFO& pane = gaPane[gUi.pane];
  // The layout comes first: pane refers to gaPane itself, so the clearing below uses the new top
  // row and text column.
  LayoutFileWindow(-1);
  DrawSortIndicator(gUi.pane);
  conClearBox(WORD(pane.yTop), WORD(pane.xText), WORD(pane.yTop + gwFileRows - 1),
              WORD(pane.xText + gwTreeWidth - 1), gAttrWindow);
  DrawFileWindowHeader(gUi.fileDisplay, !pane.fTreeVisible, 0);
  return KEY_REDRAW;
}

}  // namespace

void StepFileDisplay() {
  if (gUi.fileDisplay == FD_DESCRIPTION) {
    gDescribe.clearCache();
    // Going through mode 4 makes the step below end at FD_NAMES, 5 to 4 to 3. Mode 0 wraps to 3 as
    // well.
    uiSetFileDisplay(FD_AUTOVIEW);
  }
  uiSetFileDisplay(gUi.fileDisplay == 0 ? FD_NAMES : WORD(gUi.fileDisplay - 1));
}

KEYCODE NextFileDisplay() {
  StepFileDisplay();
  return afterDisplayChange();
}

KEYCODE ToggleDescriptionMode() {
  if (gaUiPane[gUi.pane].autoview) return 0;
  if (gUi.fileDisplay == FD_DESCRIPTION) {
    gDescribe.clearCache();
    uiSetFileDisplay(gDescMode.display);
    gbExtWidth = gbExtWidthShown = gDescMode.extWidth;
    uiSetNameExtra(gDescMode.nameExtra);
  } else {
    // The width in force is saved, not the wanted one, so leaving description mode sets both to
    // what was on screen before.
    gDescMode = {gUi.fileDisplay, gbExtWidthShown, gwNameExtra};
    uiSetFileDisplay(FD_DESCRIPTION);
    gbExtWidth = gbExtWidthShown = 3;
  }
  return afterDisplayChange();
}

bool ChangeExtWidth(KEYCODE key) {
  // Handled ahead of the long-name test, so the reset to 3 also works in mode 0.
  if (key == KEY_SHIFT_HOME) {
    if (gafDirEntries[gUi.pane]) return false;
    gbExtWidth = gbExtWidthShown = 3;
    return true;
  }
  if (gUi.fileDisplay == FD_LONGNAME) return false;
  // A step starts from the width on screen, not from a wish the column could not hold: wanted 8
  // but shown 5, Shift+Left gives 6.
  if (gbExtWidth != gbExtWidthShown) gbExtWidth = gbExtWidthShown;
  const LONG name = gaPane[gUi.pane].nNameWidth;
  if (key == KEY_SHIFT_LEFT) {
    // The same limit as in LayoutFileWindow: a name field of 20 allows up to 11. At either limit
    // the width stays put, yet the key still counts as applied and true comes back.
    if (gbExtWidth < name - 9) gbExtWidth = gbExtWidthShown = BYTE(gbExtWidth + 1);
  } else if (key == KEY_SHIFT_RIGHT) {
    if (gbExtWidth > 3) gbExtWidth = gbExtWidthShown = BYTE(gbExtWidth - 1);
  } else {
    return false;
  }
  return true;
}
