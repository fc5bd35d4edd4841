// The screen frame, the divider below the tree, panel and window titles, the pane marker, the
// path line with the console title, the start-up logo, Shift+F8 and the sort indicator.
#include "archive/openarchive.h"
#include "views/frame.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/colorrules.h"
#include "core/filelist.h"
#include "core/filespec.h"
#include "core/layout.h"
#include "core/neighbours.h"
#include "core/sort.h"
#include "core/treelines.h"
#include "fs/readdir.h"
#include "platform/wstr.h"
#include "settings/version.h"
#include "ui/help.h"
#include "ui/keybars.h"
#include "ui/keys.h"
#include "ui/hooks.h"
#include "ui/prompts.h"
#include "ui/screen.h"
#include "ui/services.h"
#include "views/filelayout.h"
#include "views/fileview.h"
#include "views/panels.h"
#include "views/treepaint.h"


namespace {

// Per screen side: the display mode and inverted-filter flag the title was last drawn with.
struct TitleState {
  // Start values outside the usual modes and the flag's 0 and 1, so the first title of a side is
  // drawn even when row 1 already holds the same text.
  WORD display = 0xFFFF;
  BOOL inverted = -1;
};
TitleState gTitleDrawn[2];

// The mapping is its own inverse: swapped, 0 gives 1 and 1 gives 0. Callers therefore use it both
// to find a pane's side and to find the pane on a side.
WORD screenSide(WORD side) { return gfPanesSwapped ? WORD(1 - side) : side; }
void putCell(WORD row, WORD col, WCHAR c, WORD attr) { conPutTextWN(row, col, &c, 1, attr); }
// Both end rows are included; a top below the bottom draws nothing.
void vline(WORD col, WORD top, WORD bottom, WCHAR c) {
  for (WORD r = top; r <= bottom; ++r) putCell(r, col, c, gAttrFrames);
}

// One divider line: left end, fill, right end over `width` cells.
void dividerLine(WORD row, WORD col, WORD width, BYTE left, BYTE fill, BYTE right) {
  // A line narrower than two cells has no room for both ends and is left out.
  if (width >= 2) conDrawHLine(row, col, width, left, fill, right, gAttrFrames);
}

// The program's name in a five-by-seven letter art, 47 columns: it fits the boxed logo's 51.
constexpr const char* kLogoArt[] = {
    " ###  #   #  ###  ####  ####  ##### #     #    ",
    "#   # #   # #   # #   # #   # #     #     #    ",
    "#   # #   # #   # #   # #   # #     #     #    ",
    "#   # #   # ##### #   # ####  ####  #     #    ",
    "# # # #   # #   # #   # # #   #     #     #    ",
    "#  #  #   # #   # #   # #  #  #     #     #    ",
    " ## #  ###  #   # ####  #   # ##### ##### #####",
};
constexpr const char* kLogoNotice = "A keyboard-driven file manager";

}  // namespace

bool WindowsBehindViewer() { return ViewerShowing() && !gaUiPane[gUi.pane].autoview; }

bool PaneShowsTree(WORD pane) {
  const PANEINFO& p = gaPane[pane];
  // A suspended window counts only in split screen; in single screen such a pane shows its tree.
  const bool window = p.fInFileWindow || (gUi.split && p.fWindowSuspended);
  return !window || (p.fTreeVisible && gaUiPane[pane].viewMode == VIEW_DIRECTORY);
}

// Repaints the scroll tracks first and the divider over them, because both use the same columns.
// The joined form also overwrites the sort marks on the divider's row, so they are drawn again
// last, the current pane's after the other's.
void DrawTreeDivider(int fJoined) {
  const BYTE left = fJoined ? 0xC3 : 0xB3, fill = fJoined ? 0xC4 : ' ', right = fJoined ? 0xB4 : 0xB3;
  const WORD W = gwTreeWidth;
  // The divider lies one row above gyTreeEnd. A value of 3 puts it on row 2, the first below the
  // top frame line; a smaller one would hit that line or leave the screen.
  if (gyTreeEnd < 3) return;
  const WORD row = WORD(gyTreeEnd - 1);
  // In split screen the other pane's track is drawn again too, for the divider's old row; the
  // thumbs it shows (its tree's and its window's) stay, since nothing of that pane draws them again.
  const bool bothTracks = gUi.split && !gaUiPane[gUi.pane].autoview;
  const WORD otherCol = gwPaneSide == 1 ? 0 : gxSplit;
  std::vector<WORD> otherThumbs;
  // The thumbs must be read from the screen buffer before the tracks are painted over them. The
  // divider's own row is skipped, as a thumb put back there would break the line.
  for (WORD r = 2; bothTracks && r <= gyWinLast; ++r)
    if (r != row && gScreen[size_t(r) * kGridCols + otherCol].Char.UnicodeChar == gScreenOptions.wScrollThumb) otherThumbs.push_back(r);
  vline(0, 2, gyWinLast, gScreenOptions.wScrollTrack);
  if (!gUi.split) {
    // The line ends on the statistics panel's left edge: in 80 columns it is 59 cells wide and
    // ends on column 58. Only with gyTreeEnd at 8, on row 7, does that end also open to the right.
    BYTE end = gyTreeEnd == 8 ? (fJoined ? 0xC5 : 0xC3) : right;
    dividerLine(row, 0, WORD(gnCols - 21), left, fill, end);
  } else if (!gaUiPane[gUi.pane].autoview) {
    vline(gxSplit, 2, gyWinLast, gScreenOptions.wScrollTrack);
    for (WORD r : otherThumbs) putCell(r, otherCol, gScreenOptions.wScrollThumb, gAttrFrames);
    WORD leftPane = screenSide(0), rightPane = screenSide(1);
    BYTE joint = fJoined ? 0xC5 : 0xC3;
    // A pane whose window covers its whole height keeps only the right end of the row: the
    // frame's edge, or the statistics panel's joint beside it.
    auto divide = [&](bool tree, WORD col, WORD width, bool statsJoint) {
      if (tree)
        dividerLine(row, col, width, left, fill, statsJoint ? joint : right);
      else if (width >= 2)
        putCell(row, WORD(col + width - 1), statsJoint ? u'\u251C' : u'\u2502', gAttrFrames);
    };
    divide(PaneShowsTree(leftPane), 0, WORD(W + 2), gyTreeEnd == 8 && gwSplitStats == 2);
    // The right half is one cell wider with the current-only statistics and one more with an odd
    // number of columns. A tree width of 37 in 101 columns with gwSplitStats 1 gives 37 + 2 + 1 +
    // 1 = 41.
    WORD rightWidth = WORD(W + 2 + (gwSplitStats == 1 ? 1 : 0) + (gnCols % 2 ? 1 : 0));
    divide(PaneShowsTree(rightPane), gxSplit, rightWidth, gyTreeEnd == 8 && gwSplitStats != 0);
  }
  if (fJoined) {
    WORD other = WORD(1 - gUi.pane);
    if (gUi.split && PaneShowsTree(other)) DrawSortIndicator(other);
    DrawSortIndicator(gUi.pane);
  }
}

// Clears the area and builds the frame from the outside in: the outer lines, then titles and
// panels, then the inner corners and edges that split screen cuts into those lines. The order
// matters, since later steps overwrite cells of earlier ones.
void DrawScreenFrame(int fFull) {
  // Without fFull the bottom three rows keep their content, and the key bar and logo further down
  // are not drawn either.
  conClearBox(0, 0, fFull ? gyLast : WORD(gyLast - 3), gxLast, gAttrFrames);
  if (gyTreeEnd > 0) {
    putCell(gyTreeEnd, 2, u' ', gAttrWindow);
    if (gUi.split) putCell(gyTreeEnd, WORD(gxSplit + 2), u' ', gAttrWindow);
  }
  conDrawHLine(1, 0, gnCols, 0xDA, 0xC4, 0xBF, gAttrFrames);
  conDrawHLine(gyFrameBottom, 0, gnCols, 0xC0, 0xC4, 0xD9, gAttrFrames);
  DrawWindowTitle(gUi.pane);
  if (!gaUiPane[gUi.pane].autoview) {
    DrawStatsPanel(WORD(gxLast - 21), 1);
    if (gUi.split && gwSplitStats == 2) DrawStatsPanel(WORD(gxSplit - 22), 0);
    if (gUi.split) {
      // The other pane's title from that pane's own state (a tree, or the view its window shows).
      const WORD pane = gUi.pane;
      // DrawWindowTitle takes the title's text from gUi.pane, not from its argument, so the other
      // pane has to be selected for the call and the first one selected again afterwards.
      SelectPanel(WORD(1 - pane));
      DrawWindowTitle(gUi.pane);
      SelectPanel(pane);
      putCell(1, WORD(gxSplit - 1), u'\u2510', gAttrFrames);
      putCell(1, gxSplit, u'\u250C', gAttrFrames);
      for (WORD r = 2; r <= 20 && r <= gyWinLast; ++r) {
        // With both panels shown, the left one starts at gxSplit - 22 and reaches this column
        // itself. The right edge needs drawing by hand only when there is no panel at all.
        if (gwSplitStats != 2) putCell(r, WORD(gxSplit - 1), u'\u2502', gAttrFrames);
        if (gwSplitStats == 0) putCell(r, gxLast, u'\u2502', gAttrFrames);
      }
      putCell(gyFrameBottom, WORD(gxSplit - 1), u'\u2518', gAttrFrames);
      putCell(gyFrameBottom, gxSplit, u'\u2514', gAttrFrames);
    }
  }
  // Continues the edges from row 21, where the loop above stops. Here the column left of the split
  // is drawn for each statistics choice.
  if (gUi.split && !gaUiPane[gUi.pane].autoview && gnRows > 27) {
    vline(WORD(gxSplit - 1), 21, gyWinLast, u'\u2502');
    // Without a statistics panel nothing else closes the right half below row 20.
    if (gwSplitStats == 0) vline(gxLast, 21, gyWinLast, u'\u2502');
  }
  // A file window over the full height has no divider, so its sort marks go on row 1. In the other
  // case DrawTreeDivider draws the marks itself.
  if (gScreenState != SCREEN_TREE && !gUi.split && !gaPane[gUi.pane].fTreeVisible) {
    vline(0, 2, gyWinLast, gScreenOptions.wScrollTrack);
    DrawSortIndicator(gUi.pane);
  } else {
    DrawTreeDivider(1);
    if (fFull) {
      if (!gUi.split && (gwLogMethod == 1 || gwLogMethod == 2)) DrawLogo(1);
      ShowKeyBar(0, 1);
    }
  }
  conSetTextAttr(3, gAttrWindow);
}

int DrawStatsTitles() {
  // The right edge of the panel to be titled: the left half's panel when both are shown and the
  // left side is current, otherwise the screen's last column.
  const WORD c = gUi.split && gwSplitStats == 2 && gwPaneSide == 0 ? WORD(gxSplit - 1) : gxLast;
  const WORD W = gwTreeWidth;
  if (!(gUi.split && gwSplitStats == 0)) {
    // Both titles are padded to 20 characters, so either one fully replaces the other. With c at
    // 79 they fill columns 59 to 78.
    conPutText(8, WORD(c - 20), InArchiveWindow() ? "ARCHIVE Statistics  " : "DISK Statistics     ", gAttrFrames);
    conPutText(18, WORD(c - 18), "Current Directory", gAttrFrames);
    if (!gUi.split) {
      // As wide as the frame draws it, so that it meets the panel's left edge.
      if (gyTreeEnd > 1) dividerLine(WORD(gyTreeEnd - 1), 0, WORD(gnCols - 21), 0xC3, 0xC4, gyTreeEnd == 8 ? 0xC5 : 0xB4);
      // Turns the cells where single screen puts the sort marks on row 1 back into frame line, so
      // marks of a full-height window do not stay behind. The call at the end draws them on the
      // row that applies now.
      conDrawHLine(1, WORD(gxLast - 25), 4, 0xC4, 0xC4, 0xC4, gAttrFrames);
      DrawSplitMarker(gUi.pane);
    }
  }
  if (gUi.split) {
    for (WORD side = 0; side < 2; ++side) {
      WORD pane = screenSide(side);
      bool archiveHere = InArchiveWindow() && gwPaneSide == side;
      // A pane with an open file window is passed over, except for the current side's archive
      // window.
      if (gaPane[pane].fInFileWindow && !archiveHere) continue;
      WORD col = side ? gxSplit : 0;
      // A T-joint in the left column means the joined divider already stands there. The gap form
      // begins with a plain vertical line and so gets redrawn.
      if (gyTreeEnd < 2 || gScreen[size_t(gyTreeEnd - 1) * kGridCols + col].Char.UnicodeChar == u'\u251C') continue;
      WORD width = WORD(W + 2 + (side && gwSplitStats == 1 ? 1 : 0));
      dividerLine(WORD(gyTreeEnd - 1), col, width, 0xC3, 0xC4, gyTreeEnd == 8 ? 0xC5 : 0xB4);
    }
    putCell(gyFrameBottom, WORD(gxSplit - 1), u'\u2518', gAttrFrames);
    putCell(gyFrameBottom, gxSplit, u'\u2514', gAttrFrames);
    DrawWindowTitle(gUi.pane);
  }
  return DrawSortIndicator(gUi.pane);
}

// Computes a top row and a left column for the chosen form, then prints art, version and notice at
// fixed offsets from them: the art on top + 6 to top + 12, the texts on top + 18 and top + 19.
void DrawLogo(int fBoxed) {
  const int W = gwTreeWidth;
  int top, a;
  if (fBoxed) {
    top = (int(gnRows) - 23) / 2;
    // On a screen of 25 rows and 80 columns, top is 1, a is 17 and left is 13. The box then spans
    // rows 1 to 21 and columns 13 to 65, with the art on columns 17 to 63.
    a = (int(gxLast) - 44) / 2;
    int left = std::max(a - 4, 0);
    conDrawHLine(WORD(top), WORD(left), 53, 0xC9, 0xCD, 0xBB, gAttrWindow);
    for (int r = top + 1; r <= top + 19; ++r) conDrawHLine(WORD(r), WORD(left), 53, 0xBA, ' ', 0xBA, gAttrWindow);
    conDrawHLine(WORD(top + 20), WORD(left), 53, 0xC8, 0xCD, 0xBC, gAttrWindow);
  } else {
    conClearBox(2, 1, gyWinLast, WORD(W), gAttrWindow);
    if (gyTreeEnd > 1) {
      putCell(WORD(gyTreeEnd - 1), 0, gScreenOptions.wScrollTrack, gAttrFrames);
      putCell(WORD(gyTreeEnd - 1), WORD(gxLast - 21), u'\u2502', gAttrFrames);
    }
    conDrawHLine(1, 0, WORD(W + 1), 0xDA, 0xC4, 0xC4, gAttrFrames);
    conDrawHLine(gyFrameBottom, 0, WORD(W + 1), 0xC0, 0xC4, 0xC4, gAttrFrames);
    // The start row grows with the screen: 1 below 29 rows, 4 from 29 to 43 and 8 from 44. At 1
    // the notice falls on row 20.
    top = gnRows >= 44 ? 8 : gnRows < 29 ? 1 : 4;
    a = (W - 40) / 2;
  }
  // A tree narrower than 42 columns would put the art on or left of the frame column, so it starts
  // at column 1 at the least.
  a = std::max(a, 1);
  WORD attr = gabTextAttr[3];
  int art = 0;
  for (const char* line : kLogoArt) conPutText(WORD(top + 6 + art++), WORD(a), line, attr);
  conPutText(WORD(top + 18), WORD(a + 16), "Version:", attr);
  conPutText(WORD(top + 18), WORD(a + 25), kProgramVersionNarrow, attr);
  conPutText(WORD(top + 19), WORD(a + 6), kLogoNotice, attr);
  gfLogoShown = 1;
}

void SetTitleFromPath(int fShortForm, const WCHAR* path) {
  std::u16string title;
  const size_t len = wcslen(path);
  // Trailing backslashes are dropped first, so "C:\Work\Src\" gives "Src" and not an empty string.
  // A text without a backslash is returned whole.
  auto lastComponent = [](const std::u16string& p) {
    std::u16string t = p;
    while (!t.empty() && t.back() == u'\\') t.pop_back();
    size_t slash = t.rfind(u'\\');
    return slash == std::u16string::npos ? t : t.substr(slash + 1);
  };
  if (len >= 2 && path[1] == u':') {
    // With fewer than two backslashes, as in "C:\Work", the path is short enough to show whole. In
    // the short form "C:\Work\Src" becomes "C: Src\". The long form is cut at 250 characters.
    size_t slashes = std::count(path, path + len, u'\\');
    if (slashes < 2)
      title = path;
    else if (fShortForm && !(gConsoleOptions.bTitleFlags & 0x10))
      title = std::u16string(1, path[0]) + u": " + lastComponent(path) + u"\\";
    else
      title = std::u16string(path, std::min<size_t>(len, 250));
  } else {
    // A path without a drive letter lies inside an archive, so the archive's own name has to come
    // from the volume or, failing that, from the open archive.
    std::u16string s = gView.pdi && gView.pdi->cDrive == '$' ? gView.pdi->szRemoteName : gOpenArchive.szPath;
    size_t slash = s.rfind(u'\\');
    // A last backslash at index 2 means the archive lies in the drive's root and its path is shown
    // whole, as in "C:\a.zip : docs\". A deeper archive is shortened to the form "C: a.zip :
    // docs\".
    if (slash == 2)
      title = s + u" : " + lastComponent(path) + u"\\";
    else
      title =
          std::u16string(1, s.empty() ? u'?' : s[0]) + u": " + lastComponent(s) + u" : " + lastComponent(path) + u"\\";
  }
  conSetTitle(title.c_str());
}

// Bit 0x10 of the title flags chooses the form. Without it the whole path is fitted to row 0; with
// it row 0 gets the last component and the console title the part before it. While gfBrowseTree is
// set, the console title is left alone.
int DrawPathLine(const WCHAR* path) {
  if (!path) return 0;
  WORD col = 1;
  int width = int(gxLast) - 22;
  if (gUi.split) {
    bool right = gwPaneSide == 1 || (gfBrowseTree && gwPaneSide == 0) || gaUiPane[gUi.pane].autoview;
    col = right ? WORD(gxSplit + 1) : 1;
    if (gaUiPane[gUi.pane].autoview)
      width = gxLast;
    else if (right)
      width = gwSplitStats == 0 ? gxSplit - 1 : gwTreeWidth + (gwSplitStats == 1 ? 1 : 0);
    else
      width = gxSplit - 1;
  }
  // Keeps the text inside the screen from its start column on and leaves at least one cell,
  // whatever the layout values gave.
  width = std::clamp(width, 1, int(gnCols) - int(col));
  std::u16string label;
  if (InArchiveWindow()) label = gView.pdi && gView.pdi->cDrive == '$' ? gView.pdi->szRemoteName : gOpenArchive.szPath;
  // The width counts screen cells, not UTF-16 units, so the buffer holds two units for each cell
  // and some to spare.
  std::vector<WCHAR> fitted(size_t(width) * 2 + 8);
  if (!(gConsoleOptions.bTitleFlags & 0x10)) {
    FitPathMiddle(fitted.data(), path, width);
    int cells = uiTextColumns(fitted.data(), wcslen(fitted.data()));
    std::u16string line(fitted.data());
    // Blanks up to the full width wipe out what a longer earlier path left behind.
    line.append(size_t(std::max(width - cells, 0)), u' ');
    BOOL result = conPutTextW(0, col, line.c_str(), gAttrFrames);
    if ((gConsoleOptions.bTitleFlags & 0x01) && !gfBrowseTree) SetTitleFromPath(1, path);
    return result;
  }
  std::u16string text;
  size_t objectFrom;
  if (InArchiveWindow()) {
    text = label + u" :";
    if (label != path) text += std::u16string(u" ") + path;
    size_t behind = label.size();
    size_t slash = text.rfind(u'\\');
    // A backslash before the label's end belongs to the archive's own path and must not split the
    // text. With the label "C:\a.zip" (8 characters), "docs\x.txt" gives the object "x.txt", while
    // "x.txt" alone gives " : x.txt".
    objectFrom = slash != std::u16string::npos && slash >= behind ? slash + 1 : behind;
  } else {
    text.assign(path, std::min<size_t>(wcslen(path), 1024));
    size_t slash = text.rfind(u'\\');
    // Without a backslash there is nothing to split: row 0 and the title stay as they are.
    if (slash == std::u16string::npos) return 0;
    objectFrom = slash + 1;
  }
  std::u16string object = text.substr(objectFrom);
  FitPathMiddle(fitted.data(), object.c_str(), width);
  int cells = uiTextColumns(fitted.data(), wcslen(fitted.data()));
  std::u16string line(fitted.data());
  line.append(size_t(std::max(width - cells, 0)), u' ');
  BOOL result = conPutTextW(0, col, line.c_str(), gAttrFrames);
  size_t cut = text.rfind(u'\\');
  // The backslash stays with the title's part. For a path that ends in one, the object is empty:
  // row 0 goes blank and the title receives the whole path.
  std::u16string copy = cut == std::u16string::npos ? text : text.substr(0, cut + 1);
  if (!gfBrowseTree) SetTitleFromPath(0, copy.c_str());
  return result;
}

// Does nothing unless bit 0x02 is set. With bit 0x10 as well, the text goes through DrawPathLine
// and so also to row 0; otherwise a short title is composed here.
void ShowEntryInTitle(const ENTRYHEAD* entry) {
  if (!(gConsoleOptions.bTitleFlags & 0x02)) return;
  if (gConsoleOptions.bTitleFlags & 0x10) {
    if (!entry) {
      if (!gView.psi) return;
      std::u16string path = gView.psi->pszFullName;
      // The added backslash makes DrawPathLine treat the whole directory as the title's part. A
      // directory at level 0 is passed as it is.
      if (gView.psi->wLevel != 0) path += u'\\';
      DrawPathLine(path.c_str());
    } else {
      WCHAR* full = GetEntryPathStatic(nullptr, entry);
      if (full) DrawPathLine(full);
    }
    return;
  }
  std::u16string title;
  if (!entry) {
    title = std::u16string(1, gView.pdi ? WCHAR(gView.pdi->cDrive) : u'?') + u":";
  } else {
    WCHAR name[260];
    GetEntryDisplayName(name, entry);
    // In directory-entries mode a directory stands for itself, otherwise its parent is used;
    // either way the archive's name is then read from that directory's volume.
    const SUBDIRINFO* dir =
        entry->isDirectory() && gafDirEntries[gUi.pane] ? static_cast<const SUBDIRINFO*>(entry) : EntryParent(entry);
    if (InArchiveWindow()) {
      std::u16string s = dir->pdi->szRemoteName;
      size_t slash = s.rfind(u'\\');
      if (slash == 2)
        title = s + u" : " + name;
      else
        title = std::u16string(1, s.empty() ? u'?' : s[0]) + u": " +
                (slash == std::u16string::npos ? s : s.substr(slash + 1)) + u" : " + name;
    } else if (entry->isDirectory() && static_cast<const SUBDIRINFO*>(entry)->wLevel == 0 && gafDirEntries[gUi.pane]) {
      title = name;
    } else {
      const SUBDIRINFO* owner = EntryParent(entry);
      // A backslash marks an entry directly in the root, as in "C:\a.txt". A blank, as in "C:
      // a.txt", shows that directories between were left out.
      title = std::u16string(1, WCHAR(owner->pdi->cDrive)) + u":" + (owner->wLevel == 0 ? u'\\' : u' ') + name;
    }
  }
  conSetTitle(title.c_str());
}

// Shows the choices on the command rows and waits until a key that is valid now arrives; others
// are ignored. The choice is kept in gwSplitStats through SetSplitStats and in gbSplitStatsChoice,
// in single screen too.
int ChooseSplitStatistics() {
  uiClearHotSpots(1);
  conPutText(gyCmd1, 0, "Split Mode:", gAttrFrames);
  conPutText(gyCmd1, 12, "Statistics", gAttrFrames);
  uiPutKeyLabel(gyCmd1, 23, 0, 1, 'N', u"None");
  // These limits must agree with the key tests below, 101 columns for C and 122 for B, or a label
  // would offer a key that does nothing.
  if (gnCols > 100) uiPutKeyLabel(gyCmd1, 28, 0, 1, 'C', u"Current");
  if (gnCols > 121) uiPutKeyLabel(gyCmd1, 36, 0, 1, 'B', u"Both");
  static constexpr const char* kModes[] = {"(None   )", "(Current)", "(Both   )"};
  // A value above 2 is shown as None, which also keeps the index inside kModes.
  WORD present = gwSplitStats <= 2 ? gwSplitStats : 0;
  conPutText(gyCmd1, 41, kModes[present], gAttrFrames);
  if (gUi.split) {
    uiPutKeyLabel(gyCmd2, 12, 0, 1, 'S', u"Swap");
  } else {
    conPutText(gyCmd2, 12, "S", gAttrFrames);
    conPutText(gyCmd2, 13, "wap", gAttrFrames);
  }
  uiShowOkHelpHints();
  WORD chosen;
  for (;;) {
    KEYCODE key = kbdGetKey(0, 1);
    if (key == KEY_ESC) return 0;
    if (key == KEY_F1) {
      ShowHelp(HELP_TOPIC_DISPLAY);
      continue;
    }
    if (key == 'N') {
      chosen = 0;
    } else if (key == 'C' && gnCols >= 101) {
      chosen = 1;
    } else if (key == 'B' && gnCols >= 122) {
      chosen = 2;
    } else if (key == 'S' && gUi.split) {
      uiSetPanesSwapped(!gfPanesSwapped);
      // The same pane stays current but now lies on the other half, so the side has to follow the
      // new swap state.
      uiSetPaneSide(gfPanesSwapped ? WORD(1 - gUi.pane) : gUi.pane);
      RequestTreeRepaint();
      return KEY_REDRAW;
    } else {
      continue;
    }
    break;
  }
  if (chosen == present) return 0;
  SetSplitStats(chosen);
  gbSplitStatsChoice = BYTE(chosen);
  // The panels' widths changed, so the windows are laid out anew before the caller redraws. In
  // single screen the result is 0, as nothing visible depends on the choice.
  if (gViewHooks.layoutFileWindow) gViewHooks.layoutFileWindow(-1);
  return gUi.split ? KEY_REDRAW : 0;
}

// The argument only decides the screen half; view, file specification and filter state come from
// gUi.pane. A caller that wants the other pane's title must select that pane first. Outside split
// screen, and in autoview, only the pane marker is drawn.
void DrawWindowTitle(WORD side) {
  if (gUi.split && !gaUiPane[gUi.pane].autoview) {
    WORD s = screenSide(side);
    WORD pane = gUi.pane;
    std::u16string tmpl;
    if (!gaPane[pane].fInFileWindow && !gaPane[pane].fWindowSuspended) {
      tmpl = u"<tree: %s>";
    } else {
      static constexpr const char16_t* kViews[] = {u"directory", u"archive", u"branch", u"showall", u"global"};
      // Views are numbered from 1, and the clamp keeps view - 1 inside the five names.
      WORD view = std::clamp<WORD>(gaUiPane[pane].viewMode, 1, 5);
      tmpl = std::u16string(u"<") + kViews[view - 1] + u": %s>";
    }
    int L = gwTreeWidth + 2 + (gwSplitStats == 1 && s == 1 ? 1 : 0);
    std::u16string spec = gaszSpecLabel[pane];
    // The room left for the file specification, without the two characters of "%s" and with five
    // cells held back. With L at 39, "<branch: %s>" leaves 39 - 10 - 5 = 24, so a longer one is
    // cut to 24 and gets an arrow.
    int room = L - int(tmpl.size() - 2) - 5;
    if (room >= 0 && int(spec.size()) > room) {
      spec.resize(size_t(room));
      spec += u'\u25BA';
    }
    size_t at = tmpl.find(u"%s");
    std::u16string title = tmpl.substr(0, at) + spec + tmpl.substr(at + 2);
    WORD col = WORD(gxSplit * s + 1);
    std::u16string cells;
    // Comparing with the cells on the screen, not with a remembered text, means a title that
    // something else painted over is drawn again.
    for (size_t i = 0; i < title.size(); ++i) cells += gScreen[size_t(1) * kGridCols + col + i].Char.UnicodeChar;
    BOOL inverted = gafFilterInverted[pane];
    TitleState& drawn = gTitleDrawn[s];
    if (cells != title || drawn.display != gUi.fileDisplay || drawn.inverted != inverted) {
      // Frame line fills the rest of the width, so no end of a longer earlier title remains.
      if (int(title.size()) < L - 2) title.append(size_t(L - 2) - title.size(), u'\u2500');
      conPutTextW(1, col, title.c_str(), gAttrFrames);
      WORD attr = gAttrFrames;
      if (inverted)
        attr = gAttrBar;
      else if (gafSpecNotAll[pane] && gFsStatsColor.bAttr && gwFileColours == 0)
        attr = gFsStatsColor.bAttr;
      // Only the file specification is coloured: it starts at the offset where "%s" stood. An
      // inverted filter takes precedence over the statistics colour.
      conSetAttrRun(1, WORD(col + at), attr, WORD(spec.size()));
      drawn.display = gUi.fileDisplay;
      drawn.inverted = inverted;
      // The padded title can cover the sort marks of a full-height window, which share row 1, so
      // they are drawn after it.
      DrawSortIndicator(side);
    }
  }
  DrawSplitMarker(side);
}

// A duplicates list goes before tagged-only, and both go before the filter's "-". A filter still
// shows under the first two through the bar colour. With none of them a blank erases the old
// marker. As with the title, the state is that of gUi.pane.
int DrawSplitMarker(WORD side) {
  WORD col = WORD(gxSplit * screenSide(side));
  bool filter = gafSpecNotAll[gUi.pane] != 0;
  if (gafDuplicatesList[gUi.pane] || gaUiPane[gUi.pane].taggedOnly) {
    WCHAR c = gafDuplicatesList[gUi.pane] ? u'#' : u'\u2666';
    return conPutTextWN(0, col, &c, 1, filter ? gAttrBar : gAttrTagN);
  }
  if (filter) return conPutTextWN(0, col, u"-", 1, gAttrBar);
  return conPutTextWN(0, col, u" ", 1, gAttrFrames);
}

// Builds three characters: the criterion's letter, in upper case when descending, "p" when sorted
// by path, and the letter of the stamp kind. Criterion 3, descending, by path and with stamp kind
// 0 gives "SpW". Unsorted is a plain "u" followed by blanks.
int DrawSortIndicator(WORD pane) {
  const SORTREC* rec = gaSort[pane].pActive ? gaSort[pane].pActive : &gaSort[pane].file;
  static constexpr char kLetters[] = {'n', 'e', 'd', 's', 'u', 'n', 'n', 'l', 't', 'm', 'v', 'a', 'f'};
  char marks[4] = {'u', ' ', ' ', 0};
  if (rec->bCriterion != SORT_UNSORTED) {
    // A criterion beyond the table falls back to "n" instead of reading past its end.
    char letter = rec->bCriterion < sizeof(kLetters) ? kLetters[rec->bCriterion] : 'n';
    marks[0] = rec->fDescending ? char(letter - 'a' + 'A') : letter;
    marks[1] = rec->fByPath ? 'p' : ' ';
    marks[2] = "WCA"[std::min<int>(rec->bStampKind, 2)];
  }
  WORD side = screenSide(pane);
  int point;
  // The column follows the layout: the pane's own width in autoview, the panel's edge in single
  // screen, the half's width in split screen. A tree width of 37 puts the left half's marks on
  // columns 34 to 36.
  if (gaUiPane[pane].autoview)
    point = gaPane[pane].nColumnWidth - 3;
  else if (!gUi.split)
    point = gxLast - 25;
  else
    point = gwTreeWidth - 3 + (side ? gxSplit + (gwSplitStats == 1 ? 1 : 0) : 0);
  const PANEINFO& p = gaPane[pane];
  // A full-height window has no divider, so the marks go on the top frame line; otherwise they sit
  // on the divider's row.
  bool enlarged = (p.fInFileWindow || (gUi.split && p.fWindowSuspended)) && !p.fTreeVisible;
  WORD row = enlarged || gyTreeEnd < 2 ? 1 : WORD(gyTreeEnd - 1);
  // Ten cells of line are drawn left of the marks, ending in a joint; a smaller column would start
  // before the screen's edge.
  if (point < 10) return 0;
  conDrawHLine(row, WORD(point - 10), 10, 0xC4, 0xC4, 0xB4, gAttrFrames);
  return conPutText(row, WORD(point), marks, gAttrFrames);
}
