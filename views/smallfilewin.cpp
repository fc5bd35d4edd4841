// The small file window under the tree.
#include "views/smallfilewin.h"

#include <algorithm>
#include <vector>

#include "core/colorrules.h"
#include "core/filelist.h"
#include "core/layout.h"
#include "core/treelines.h"
#include "settings/colors.h"
#include "settings/options.h"
#include "ui/screen.h"
#include "ui/services.h"
#include "views/filecursor.h"
#include "views/filedraw.h"
#include "views/filelayout.h"
#include "views/filelist.h"

namespace {

// Redraws the window below the tree with one page of the current directory's matching files or
// subdirectories. DrawSmallFileWindow takes its geometry from windowOf, hands a directory with no
// entries to emptyDirectory, and otherwise lets firstShownFor choose where the page starts from
// the remembered cursor position. Entries are formatted one after another in a shared line buffer,
// placed by row and column and drawn by drawEntryLine; the scroll bar and then the header come
// last. gUi.pane decides which flags, counts and column sizes are read.
constexpr WCHAR kTagMark = 0x2666;

bool smallMatching(const ENTRYHEAD* e) { return (e->abPaneFlags[gUi.pane] & PF_MATCH) != 0; }
bool smallDirEntries() { return gafDirEntries[gUi.pane] != 0; }

// The first entry shown for cursor c of n entries in a window of capacity m.
LONG firstShownFor(LONG c, LONG n, LONG m, int columns, int rememberedColumn) {
  // A list that fits is shown from its start, so n is larger than m in everything below.
  if (n <= m) return 0;
  LONG f;
  if (columns <= 1) {
    // One column keeps the cursor near the middle: with m 10, n 30 and c 12 the page starts at 7
    // and the cursor is on its sixth line.
    f = c <= m / 2 ? 0 : c - m / 2;
  } else {
    // p is the number of rows in a column. In a long list with m 30, three columns, c 47 and
    // remembered column 2, t is 27 and f is 22. The cursor is then 25 entries into the page:
    // column 2, row 5, both counted from 0.
    const LONG p = m / columns;
    if (rememberedColumn >= 1) {
      const LONG t = c <= rememberedColumn * p ? 0 : c - rememberedColumn * p;
      f = t <= p / 2 ? t : t - p / 2;
      if (p % 2 && f != 0) --f;
    } else {
      // Without a remembered column to return to, a cursor past p lands in the first column: c 47
      // and p 10 give f 43, so it is the fifth entry shown.
      f = c > p ? c - p / 2 + 1 : 0;
    }
  }
  // The last page stays full: with n 30 and m 10 a start of 23 becomes 20.
  if (f != 0 && (n - f < m || f > n)) f = n - m;
  return std::max<LONG>(f, 0);
}

// Where the window stands and how it is cut into columns.
struct SmallWindow {
  WORD x0, top, rows;
  int width, columns, pitch, nameWidth;
  LONG capacity;
};

SmallWindow windowOf() {
  const PANEINFO& pane = gaPane[gUi.pane];
  SmallWindow w{};
  const bool right = gUi.split && gwPaneSide == 1;
  w.x0 = right ? gxSplit : 0;
  w.top = gyTreeEnd;
  w.rows = SmallFileRows();
  w.width = gwTreeWidth + (right && gwSplitStats == 1 ? 1 : 0);
  // A pane with no columns set counts as one, or the capacity would be 0 and no entry would be
  // drawn.
  w.columns = std::max<int>(pane.nColumns, 1);
  w.pitch = pane.nColumnPitch;
  w.nameWidth = pane.nNameWidth;
  w.capacity = LONG(w.rows) * w.columns;
  return w;
}

void clearArea(const SmallWindow& w, WORD attr) {
  // Clearing starts one cell right of x0, which is left for the scroll glyphs.
  conClearBox(w.top, WORD(w.x0 + 1), WORD(w.top + w.rows - 1), WORD(w.x0 + w.width), attr);
}

void putGlyph(WORD row, WORD col, WCHAR c) { conPutTextWN(row, col, &c, 1, gAttrFrames); }

// Draws one formatted line (tag cell first) padded to the column's cells.
void drawEntryLine(WCHAR* line, int cells, WORD row, WORD col, WORD attr, bool tagged) {
  // Characters and cells are counted apart, since a character of two cells would otherwise make
  // the padding too long. The padding overwrites the terminating null, so the length is passed
  // along and the line can't be read as a string afterwards.
  int length = 0, used = 0;
  while (line[length]) used += conCellWidth(line[length++]);
  while (used < cells && length < kFileLineChars - 1) {
    line[length++] = u' ';
    ++used;
  }
  conPutTextWN(row, col, line, length, attr);
  // This comes after the text, whose attribute covers the tag cell too.
  if (tagged) conSetAttrRun(row, col, gAttrTagN, 1);
}

void markCursor(WORD row, WORD col, WCHAR first) {
  conSetCursorPos(row, col);
  conEchoChar(first == u' ' ? WCHAR(0x2192) : first, gAttrBar);
}

void emptyDirectory(const SmallWindow& w, const SUBDIRINFO* dir) {
  const WORD colour = smallDirEntries() ? gAttrDmNormal : gAttrNormal;
  // A refused read is tested before the mode, so directory-entries mode reports it as well.
  const char* message = dir->bFilesRead == FILES_REFUSED ? "Access Denied!"
                        : smallDirEntries()                   ? "No directories"
                                                         : "No files      ";
  if (!gUi.split) {
    conPutText(20, WORD(gxLast - 15), "              0", gAttrWindow);
    if (dir->qwBytes == 0 && gnRows > 25) conPutText(21, WORD(gxLast - 15), "              0", gAttrWindow);
  }
  putGlyph(w.top, w.x0, gScreenOptions.wScrollTrack);
  clearArea(w, colour);
  if (smallDirEntries()) {
    conSetCursorPos(w.top, WORD(w.x0 + 2));
    conEchoChar(0x2502, gAttrWindow);
  }
  conPutText(w.top, WORD(w.x0 + (smallDirEntries() ? 4 : 2)), message, colour);
  conDrawScrollTrack(w.top, w.x0, gyFrameBottom, gAttrFrames);
  DrawFileWindowHeader(0, 0, 0);
  FilePositionCounter(0, 0, RememberedFilePosition(dir), dir->anMatchFiles[gUi.pane]);
}

// The scroll bar beside the window for the cursor's shown position r of s shown entries.
void drawScrollBar(const SmallWindow& w, LONG s, LONG r) {
  const WORD col = gUi.split && gwPaneSide == 1 && gUi.fileDisplay != FD_AUTOVIEW ? gxSplit : 0;
  conDrawScrollTrack(w.top, col, WORD(w.top + w.rows), gAttrFrames);
  const WORD last = WORD(w.top + w.rows - 1);
  // With r 0 handled here, the division by r below can't meet zero.
  if (r == 0) return putGlyph(w.top, col, gScreenOptions.wScrollFirst);
  if (r == s - 1) return putGlyph(last, col, gScreenOptions.wScrollLast);
  // Integer percentages place the thumb: 10 rows, s 21 and r 10 give q 200, v 5 and the fifth row.
  // A v of 0, as for s 30 and r 1, means the top row.
  const LONG q = std::max<LONG>((s - 1) * 100 / r, 1);
  const LONG v = LONG(w.rows) * 100 / q;
  const LONG row = v == 0 ? w.top : w.top + v - 1;
  if (row > last)
    putGlyph(last, col, gScreenOptions.wScrollLast);
  else
    putGlyph(WORD(row), col, gScreenOptions.wScrollThumb);
}

}  // namespace


void DrawSmallFileWindow(int useRemembered) {
  SUBDIRINFO* dir = gView.psi;
  if (!dir || gyTreeEnd < 3 || gyTreeEnd > gyWinLast) return;
  const SmallWindow w = windowOf();
  const bool dirs = smallDirEntries();
  // Entries count here whether or not they match; a filter that hides them all is dealt with after
  // drawing. psiChild counts only when it lies deeper than the directory.
  const bool empty = dirs ? !(dir->psiChild && dir->psiChild->wLevel > dir->wLevel) : dir->nFiles == 0;
  if (empty) return emptyDirectory(w, dir);

  const SizePicture pic = ChooseSizePicture(true);
  const bool keep = gConfig.fKeepFilePosition != 0;
  // With the setting off both stay 0: the page starts at the first entry and no cursor is marked.
  LONG c = 0, f = 0;
  if (!keep) {
    putGlyph(w.top, w.x0, gScreenOptions.wScrollFirst);
  } else {
    if (useRemembered) c = RememberedFilePosition(dir);
    LONG n = dir->anMatchFiles[gUi.pane];
    if (dirs) {
      n = 0;
      // Only direct subdirectories are counted; the walk ends at the first node that is not deeper
      // than the directory.
      for (SUBDIRINFO* s = dir->psiChild; s && s->wLevel > dir->wLevel; s = s->psiNext)
        if (s->wLevel == dir->wLevel + 1 && smallMatching(s)) ++n;
    }
    // The value 0xFFFF becomes -1, which firstShownFor treats like column 0, as it follows only a
    // remembered column of 1 or more.
    const int column = dirs ? dir->awSubColumn[gUi.pane] : dir->awFileColumn[gUi.pane];
    f = firstShownFor(c, n, w.capacity, w.columns, column == 0xFFFF ? -1 : column);
  }

  const BYTE savedWindow = gAttrWindow;
  if (dirs) SetWindowColor(gAttrDmNormal);
  clearArea(w, gAttrWindow);
  // One cell of the pitch stays free as the gap between columns.
  const int cells = std::min(w.width, w.pitch > 0 ? w.pitch - 1 : w.width);
  const int textCells = std::min(cells, gaPane[gUi.pane].nColumnWidth);
  // This is what the name and one blank leave over: 60 cells and a name width of 20 give 39.
  const int descWidth = std::max(textCells - pic.nameWidth - 1, 0);
  WCHAR line[kFileLineChars];
  LONG shown = 0, cursorShown = 0;
  auto place = [&](LONG k, WORD* row, WORD* col) {
    // Above FD_DETAILS the entries run down one column before the next begins: with 10 rows, k 23
    // goes to column 2, row 3, counted from 0.
    const LONG columnIndex = gUi.fileDisplay > FD_DETAILS ? k / w.rows : 0;
    *row = WORD(w.top + (gUi.fileDisplay > FD_DETAILS ? k % w.rows : k));
    *col = WORD(w.x0 + 1 + columnIndex * std::max(w.pitch, 0));
  };
  auto describe = [&](const ENTRYHEAD* e, WORD row, WORD col) {
    if (gUi.fileDisplay != FD_DESCRIPTION || descWidth <= 0) return;
    std::fill_n(line, descWidth, u' ');
    line[descWidth] = 0;
    gDescribe.describeFile(e, line + 1, descWidth - 1);
    conPutTextWN(row, WORD(col + pic.nameWidth + 1), line, descWidth, gAttrWindow);
  };

  if (!dirs) {
    std::vector<FILEINFO*> page;
    const size_t slots = FileArraySlots(dir->pFiles);
    LONG skipped = 0;
    // Deleted and non-matching slots are passed over without counting toward f, which is a
    // position among matching files.
    for (size_t i = 0; i < slots && LONG(page.size()) < w.capacity; ++i) {
      FILEINFO* e = &dir->pFiles[i];
      if (IsEntryDeleted(e) || !smallMatching(e)) continue;
      if (skipped++ < f) continue;
      page.push_back(e);
    }
    // The cast reads FILEINFO pointers as ENTRYHEAD pointers without adjusting them, so ENTRYHEAD
    // has to stay at the very start of FILEINFO.
    if (gUi.fileDisplay == FD_DESCRIPTION && !page.empty())
      gDescribe.describeFiles(reinterpret_cast<const ENTRYHEAD* const*>(page.data()), int(page.size()), nullptr, nullptr);
    for (FILEINFO* e : page) {
      WORD row, col;
      place(shown, &row, &col);
      const bool tagged = IsTagged(e, gUi.pane);
      line[0] = tagged ? kTagMark : u' ';
      FormatFileLine(line, WORD(std::max(pic.nameWidth, 1)), e, pic.picture, pic.limit);
      // EntryColor gets the slot in pFiles, which differs from the place on the page once slots
      // were skipped.
      drawEntryLine(line, textCells, row, col, EntryColor(dir, LONG(e - dir->pFiles)), tagged);
      describe(e, row, col);
      if (keep && shown == c - f) {
        markCursor(row, col, line[0]);
        cursorShown = shown;
      }
      ++shown;
    }
  } else {
    BuildSubdirList(gaUiPane[gUi.pane].taggedOnly);
    for (LONG i = f; i < gView.count && shown < w.capacity && gView.list; ++i) {
      auto* node = static_cast<SUBDIRINFO*>(gView.list->apEntries[i]);
      if (!node->pszName || !smallMatching(node)) continue;
      WORD row, col;
      place(shown, &row, &col);
      // The mark and the vertical line take two cells ahead of the tag cell, hence col + 2 and
      // textCells - 2 below.
      WCHAR head[2] = {DirEntryMark(node), 0x2502};
      conPutTextWN(row, col, head, 2, gAttrDirectory);
      const bool tagged = IsTagged(node, gUi.pane);
      line[0] = tagged ? kTagMark : u' ';
      FormatDirEntryLine(line, WORD(std::max(pic.nameWidth - 4, 1)), node, pic.picture, pic.limit);
      drawEntryLine(line, textCells - 2, row, WORD(col + 2), EntryColor(nullptr, i), tagged);
      if (gUi.fileDisplay == FD_DESCRIPTION && (node->wAttrib & FILE_ATTRIBUTE_REPARSE_POINT)) describe(node, row, col);
      if (keep && i == c) {
        markCursor(row, WORD(col + 2), line[0]);
        cursorShown = shown;
      }
      ++shown;
    }
    // The list can go only now, because the loop reads its entries up to the last line.
    FreeFileList();
    SetWindowColor(gAttrNormal);
  }
  if (!dirs) SetWindowColor(savedWindow);

  if (shown == 0) {
    putGlyph(w.top, w.x0, gScreenOptions.wScrollTrack);
    clearArea(w, gAttrWindow);
    if (dirs) {
      conPutTextW(w.top, WORD(w.x0 + 2), u"\u2502", gAttrWindow);
      conSetCursorPos(w.top, WORD(w.x0 + 3));
    }
    conPutText(w.top, WORD(w.x0 + (dirs ? 4 : 2)),
               dirs ? "No directories match the filter" : "No files match the filter", gAttrWindow);
  } else if (keep) {
    // The bar shows the cursor's place among the entries on this page, not in the whole list; a
    // cursor outside the page counts as position 0.
    drawScrollBar(w, shown, c - f < shown && c >= f ? cursorShown : 0);
  }
  DrawFileWindowHeader(gUi.fileDisplay, 0, 1);
}
