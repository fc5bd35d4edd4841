// Rebuilding and painting the tree picture, the cursor bar on a tree line, the size column's
// dialog and the byte totals drawn while a disk is logged.
#include "views/filelayout.h"
#include "views/treepaint.h"

#include <algorithm>
#include <vector>

#include "core/colorrules.h"
#include "core/filelist.h"
#include "core/layout.h"
#include "core/logging.h"
#include "fs/readdir.h"
#include "platform/console.h"
#include "ui/busy.h"
#include "ui/help.h"
#include "ui/keys.h"
#include "ui/prompts.h"
#include "ui/questions.h"
#include "ui/screen.h"
#include "views/frame.h"
#include "views/panels.h"

// Turns a pane's tree picture into console cells and keeps the cursor bar, scroll thumb and byte
// totals on top of it. showtree rebuilds the picture in memory and draws none of its rows;
// PaintTreeLines or PaintBrowseTreeLines then formats a line at a time, colours it through
// layOutLine and writes it to the screen. Painting overwrites the bar, so HighlightTreeLine has to
// come after it, as the size column's dialog does after each change. Pane side, split position and
// tree width are shared globals read afresh on each call.
int gfLogoShown = 0;
BOOL gfSizeBranch = FALSE;
BOOL gfSizeTagged = FALSE;

namespace {

WORD treeLeftEdge() { return gUi.split && gwPaneSide == 1 ? gxSplit : 0; }

// The boxed start-up logo reaches over the frame lines above and below the window (on short
// screens) and over the divider below the tree. The tree rows are painted again by the caller;
// these lines are drawn again here, up to the statistics panel's edge. The position counters on
// them are the caller's to draw, as after every move.
void redrawLinesUnderLogo() {
  const WORD width = WORD(gxLast - 21);
  conDrawHLine(1, 0, width, 0xDA, 0xC4, 0xC4, gAttrFrames);
  conDrawHLine(gyFrameBottom, 0, width, 0xC0, 0xC4, 0xC4, gAttrFrames);
  DrawStatsTitles();
}

// Lays a line's text out into `cells` display cells from `attrAt`, each character as the screen
// shows it (conShownChar): a wide character takes two cells; one that no longer fits ends the run
// with U+25BA.
void layOutLine(const WCHAR* text, int chars, CHAR_INFO* cells, int width, WORD (*attrAt)(int, const void*),
                const void* ctx) {
  int c = 0;
  for (int i = 0; i < chars && c < width; ++i) {
    WCHAR ch = conShownChar(text[i]);
    WORD attr = attrAt(i, ctx);
    if (conCellWidth(ch) == 2) {
      // A wide character with one cell left becomes the marker: at width 10 and c 9 the marker
      // fills cell 9, c becomes 10 and the filling loop below has nothing to do.
      if (c + 1 >= width) {
        cells[c].Char.UnicodeChar = u'\u25BA';
        cells[c++].Attributes = attr;
        break;
      }
      cells[c].Char.UnicodeChar = ch;
      cells[c++].Attributes = WORD(attr | COMMON_LVB_LEADING_BYTE);
      cells[c].Char.UnicodeChar = ch;
      cells[c++].Attributes = WORD(attr | COMMON_LVB_TRAILING_BYTE);
    } else {
      cells[c].Char.UnicodeChar = ch;
      cells[c++].Attributes = attr;
    }
  }
  for (; c < width; ++c) {
    cells[c].Char.UnicodeChar = u' ';
    // The index one past the text is asked for, so the filling carries on in the colour that
    // follows the last character.
    cells[c].Attributes = attrAt(chars, ctx);
  }
}

struct PaintColours {
  int nameFrom;  // text index from which the line colour applies
  WORD base;
  WORD line;
};

// The cell at nameFrom itself still has the base colour: at level 2 with an indent of 3, nameFrom
// is 6, so indexes 0 to 6 are base and 7 onwards take the line colour.
WORD paintAttr(int index, const void* ctx) {
  const auto* c = static_cast<const PaintColours*>(ctx);
  return index > c->nameFrom ? c->line : c->base;
}

WORD flatAttr(int, const void* ctx) { return *static_cast<const WORD*>(ctx); }

}  // namespace

BYTE TreeLineColour(const SUBDIRINFO* node) {
  if (!node || gwFileColours != 0 || node->wLevel == 0) return gAttrDirectory;
  const COLORSET* c = DirAttrColor(node);
  return c ? c->bAttr : gAttrDirectory;
}

void showtree() {
  // Only the call that finds the program idle switches busy mode on and off; called from work
  // already busy, it leaves the caller's state alone.
  bool enteredBusy = gfBusy == 0;
  if (enteredBusy) SetBusy(1);
  // Dropped before the disk is checked, so a pane without a disk or root is not left with the old
  // picture.
  FreeTreePicture(gUi.pane);
  DISKINFO* pdi = gView.pdi;
  if (pdi && pdi->psiRoot) {
    SUBDIRINFO* root = pdi->psiRoot;
    if ((gfBrowseTree || gScreenState == SCREEN_TREE || gScreenState == SCREEN_ARCHIVE_TREE) &&
        (!gaUiPane[gUi.pane].autoview || gnCols >= 120))
      UpdateDiskStatistics();
    SetCurrentDiskShownDirs(BuildTreePicture(gUi.pane, root, gfBrowseTree ? 0 : gHistToggles.bTreeSizeColumn));
  }
  if (enteredBusy) SetBusy(0);
}

size_t TreePictureBytes(WORD pane) {
  const TREEPICTURE& pic = gaTreeLines[pane];
  return size_t(pic.nLines) * (sizeof(SUBDIRINFO*) + (pic.aqwBranch ? sizeof(QWORD) : 0));
}

int PaintTreeLines(DWORD first) {
  int rows = int(gyTreeEnd) - 3;
  // Read before gfLogoShown is cleared below; the frame lines themselves wait until the rows are
  // painted.
  const bool logoCovered = gfLogoShown && !gUi.split && !gfBrowseTree && rows > 0;
  if (rows > 0) {
    const int W = gwTreeWidth;
    const WORD x0 = treeLeftEdge();
    // Caps the level used to find where the name colour starts, so deeper folders all change
    // colour at the same column: 18 levels of 3 give 54.
    int maxLevel = gwLevelIndent == 3 ? 18 : 25;
    if (gUi.split) maxLevel = gwLevelIndent == 3 ? 12 : 15;
    // The spare cell is needed in `cells` for the extra blank appended in the right-hand split
    // pane.
    std::vector<WCHAR> text(size_t(W) + 1);
    std::vector<CHAR_INFO> cells(size_t(W) + 1);
    // With gyTreeEnd at 20 this runs over rows 2 to 18, the 17 rows returned; row 2 shows picture
    // line `first`.
    for (int y = 2; y <= int(gyTreeEnd) - 2; ++y) {
      LONG line = LONG(first) + y - 2;
      FormatTreeLine(gUi.pane, line, text.data());
      const SUBDIRINFO* node = TreeLineNode(line);
      // Without a node the limit is W, which no index passes, so the whole row keeps the directory
      // colour.
      PaintColours colours{node ? std::min<int>(node->wLevel, maxLevel) * gwLevelIndent : W, gAttrDirectory,
                           TreeLineColour(node)};
      layOutLine(text.data(), W, cells.data(), W, paintAttr, &colours);
      int width = W;
      if (gUi.split && gwPaneSide == 1 && gwSplitStats == 1) {
        cells[size_t(W)].Char.UnicodeChar = u' ';
        cells[size_t(W)].Attributes = gAttrDirectory;
        ++width;
      }
      conPutCells(WORD(y), WORD(x0 + 1), cells.data(), width);
    }
  }
  if (logoCovered) redrawLinesUnderLogo();
  gfLogoShown = 0;
  TreeRepainted();
  return rows;
}

void PaintBrowseTreeLines(DWORD first) {
  int W = int(gwTreeWidth) - 2;
  if (W <= 0) return;
  WORD left = 2;
  if (gaUiPane[gUi.pane].autoview)
    left = WORD(gaPane[gUi.pane].nColumnWidth + 3);
  else if (gUi.split && gwPaneSide == 0)
    left = WORD(gxSplit + 2);
  WORD attr = gabTextAttr[3];
  // Sized by the full tree width, as in PaintTreeLines, because FormatTreeLine is not told that
  // only W characters are shown.
  std::vector<WCHAR> text(size_t(gwTreeWidth) + 1);
  std::vector<CHAR_INFO> cells(static_cast<size_t>(W));
  int rows = int(gnRows) - 5 - 3;
  for (int r = 3; r < 3 + rows; ++r) {
    FormatTreeLine(gUi.pane, LONG(first) + r - 3, text.data());
    layOutLine(text.data(), W, cells.data(), W, flatAttr, &attr);
    conPutCells(WORD(r), left, cells.data(), W);
  }
}

int HighlightTreeLine(WORD row, WORD column, WORD colour, const SUBDIRINFO* node) {
  const int W = gwTreeWidth;
  // The browse tree lies on the opposite side of the split from the pane it belongs to, hence the
  // inverted test; with autoview it is right of the split in either case.
  int x0 = (gUi.split && (gwPaneSide == 1) != (gfBrowseTree != 0)) || gaUiPane[gUi.pane].autoview ? gxSplit : 0;
  bool sizeColumn = gHistToggles.bTreeSizeColumn != 0 && !gfBrowseTree;
  int length = sizeColumn ? W : (node ? node->wNameWidth : 0);
  int limit = sizeColumn ? W - 17 : W - 7;
  int start = column;
  // Keeps the bar's start inside the tree for deep folders. With W 50, x0 0 and no size column the
  // limit is 43: column 48 starts at 43, and a name width of 14 is then cut to 7.
  if (column - x0 > limit)
    start = x0 + limit;
  else if (node && node->wLevel > TreeLevelLimit(sizeColumn ? W - 10 : W))
    start = column - 1;
  if (length - x0 + start > W) length = W - start + x0;
  if (gfBrowseTree) --length;
  WORD screenRow = WORD(row + (gfBrowseTree ? 3 : 2));
  // The first cell is coloured separately and before `colour` may change, so taking the bar away
  // leaves it in the directory colour while the name gets its own. It is also the only cell
  // coloured when the length is zero or less.
  BOOL result = conSetAttrRun(screenRow, WORD(start), colour, 1);
  if (!gfBrowseTree && gwFileColours == 0 && colour == gAttrDirectory && node && node->wLevel != 0)
    colour = TreeLineColour(node);
  if (length > 0) result = conSetAttrRun(screenRow, WORD(start + 1), colour, WORD(length));
  return result;
}

// `row` is used as a screen row, so callers add the tree's top offset of 2 first. A blank cell is
// echoed as an arrow, which keeps the spot visible.
int MarkTreeCursorRow(WORD row) {
  WORD column = WORD(gxSplit * gwPaneSide + 1);
  conSetCursorPos(row, column);
  WCHAR c = gScreen[size_t(row) * kGridCols + column].Char.UnicodeChar;
  return conEchoChar(c == u' ' ? u'\u2192' : c, gAttrBar);
}

void DrawTreeThumb(int type, LONG line) {
  DISKINFO* pdi = gView.pdi;
  if (!pdi || gyTreeEnd < 4) return;
  // Clamped while still signed: a line above the top row would otherwise turn into a huge DWORD.
  DWORD position = DWORD(std::max<LONG>(line - LONG(gwTreeTopRow), 0));
  DWORD total = DWORD(std::max<LONG>(pdi->nDirs, 0));
  WORD visible = WORD(gyTreeEnd - 3);
  if (type == 1 || type == 2) conDrawScrollThumb(std::min(position, total), total, visible, 1);
}

int ChooseTreeSizeColumn(DWORD first, WORD row, WORD column) {
  uiDrawTreeStatsPrompt();
  BYTE entry = gHistToggles.bTreeSizeColumn;
  BYTE mode = entry;
  // Modes 1 to 4 are sizes and 5 to 8 counts; in each group the order is directory, branch, tagged
  // directory, tagged branch, so even means branch. With mode 0 the flags keep their last choice.
  if (mode) {
    gfSizeBranch = (mode & 1) == 0;
    gfSizeTagged = mode == 3 || mode == 4 || mode == 7 || mode == 8;
  }
  auto showUnit = [&] { conPutText(gyCmd1, 39, mode == 0 ? "none " : mode <= 4 ? "size " : "count", gAttrFrames); };
  showUnit();
  // The size column is part of the picture, so a new mode needs a rebuild before the paint, and
  // the bar goes on last. Behind a file window whose tree is hidden only the setting changes.
  auto apply = [&] {
    histSetToggle(&HISTTOGGLES::bTreeSizeColumn, mode);
    if (!gView.list || gaPane[gUi.pane].fTreeVisible) {
      showtree();
      PaintTreeLines(first);
      // The cursor parks on the bar's row: the one the file window kept, or in the tree window
      // the bar itself (the kept row may be stale there).
      MarkTreeCursorRow(WORD((gView.list ? gaPane[gUi.pane].wLiveTreeBar : row) + 2));
      if (!gView.list) {
        HighlightTreeLine(row, column, gAttrBar, gView.psi);
        if (gafDirEntries[gUi.pane]) ShowCurrentDirectory();
      }
    }
  };
  for (;;) {
    conPutText(gyCmd2, 34, gfSizeTagged ? "tagged" : "all   ", gAttrFrames);
    conPutText(gyCmd2, 64, gfSizeBranch ? "branch" : "dir   ", gAttrFrames);
    KEYCODE key = kbdGetKey(0, 1);
    bool finish = false;
    switch (key) {
      case 'D':
        // Testing the flag first keeps mode and flag in step: a second D must not step from 1 to
        // 0, which would switch the column off. Mode 0 stays 0 and only the flag is remembered.
        if (gfSizeBranch) {
          gfSizeBranch = FALSE;
          if (mode) --mode;
        }
        break;
      case 'B':
        if (!gfSizeBranch) {
          gfSizeBranch = TRUE;
          if (mode) ++mode;
        }
        break;
      case 'A':
        if (gfSizeTagged) {
          gfSizeTagged = FALSE;
          if (mode) mode = BYTE(mode - 2);
        }
        break;
      case 'T':
        if (!gfSizeTagged) {
          gfSizeTagged = TRUE;
          if (mode) mode = BYTE(mode + 2);
        }
        break;
      case 'S':
      case 'C':
        // For example, C with branch and tagged chosen gives 2 + 2 + 4 = 8.
        mode = BYTE((gfSizeBranch ? 2 : 1) + (gfSizeTagged ? 2 : 0) + (key == 'C' ? 4 : 0));
        finish = true;
        break;
      case 'N':
        mode = 0;
        finish = true;
        break;
      case KEY_ENTER:
        finish = true;
        break;
      case KEY_ESC:
        // Earlier keys have already been applied to the screen and the setting, so the entry mode
        // must be applied again; the two flags are not rolled back.
        mode = entry;
        apply();
        return KEY_ESC;
      case KEY_F1:
        ShowHelp(HELP_TOPIC_SIZE_COLUMN);
        continue;
      case KEY_REDRAW:
        DrawScreenFrame(0);
        DrawStatsTitles();
        UpdateDiskStatistics();
        ShowCurrentDirectory();
        uiDrawTreeStatsPrompt();
        break;
      default:
        continue;
    }
    showUnit();
    // Each choice shows at once, before Enter; F1 and unknown keys skip this rebuild through
    // `continue`.
    apply();
    if (finish) return KEY_ENTER;
  }
}

void DrawByteTotals(DISKINFO* pdi, int fForce) {
  if (!pdi || gwLogMethod != 2 || (gUi.split && gwSplitStats == 0)) return;
  if (!fForce && !PathDisplayDue(0)) return;
  int x = gwTreeWidth + 7;
  if (gUi.split && gwSplitStats == 1) x += gxSplit + 1;
  if (gUi.split && gwSplitStats == 2 && gwPaneSide == 1) x += gxSplit;
  char text[32];
  bool dirEntries = gafDirEntries[gUi.pane] != 0;
  // In a file window that lists directory entries both counts are left out, and only the byte rows
  // below are drawn.
  if (!(dirEntries && gaPane[gUi.pane].fInFileWindow)) {
    uiFormatNumber(text, dirEntries ? pdi->nNodes : pdi->nFiles, "###,###,###,###");
    conPutText(10, WORD(x), text, gAttrWindow);
    uiFormatNumber(text, pdi->anMatchFiles[gUi.pane], "###,###,###,###");
    conPutText(13, WORD(x), text, gAttrWindow);
  }
  const struct {
    WORD row;
    QWORD bytes;
  } kRows[] = {{11, pdi->qwBytes}, {14, pdi->aqwMatchBytes[gUi.pane]}};
  for (const auto& r : kRows) {
    // Twelve digits fill the 15-character mask. From 1,000,000,000,000 the mask is 19 characters,
    // so the number starts 4 columns further left, over the label's place, and ends in the same
    // column.
    if (r.bytes < 1000000000000ULL) {
      uiFormatNumber(text, LONGLONG(r.bytes), "###,###,###,###");
      conPutText(r.row, WORD(x), text, gAttrWindow);
      conPutText(r.row, WORD(x - 5), "Bytes", gAttrFrames);
    } else {
      uiFormatNumber(text, LONGLONG(r.bytes), "###,###,###,###,###");
      conPutText(r.row, WORD(x - 4), text, gAttrWindow);
    }
  }
}
