// The statistics panels: frame and labels, the summed figures and the current directory's part.
#include "archive/openarchive.h"
#include "core/model.h"
#include "views/filelayout.h"
#include "views/panels.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/colorrules.h"
#include "core/filelist.h"
#include "core/filespec.h"
#include "core/layout.h"
#include "core/neighbours.h"
#include "core/treelines.h"
#include "platform/wstr.h"
#include "settings/version.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "ui/services.h"
#include "views/filecursor.h"
#include "views/filedraw.h"
#include "views/frame.h"
#include "views/smallfilewin.h"

// Sums the file, match and tag figures of a directory, branch or volume into shared globals and
// writes them into a framed panel 22 columns wide. Text inside a panel is placed by its distance
// from the right edge column, `d`, so the same code serves a panel at the screen's right edge and
// one beside the split. DrawStatsPanel clears the inside and paints the labels, so the figures
// have to be written after it. The two Update functions first choose the scope and sum it, then
// write the numbers, and recolour the labels last. The ShowCurrentDir functions fill the rows from
// 19 down with the directory under the tree cursor.
LONG gnStatFiles = 0;
QWORD gqwStatBytes = 0;
LONG gnStatMatch = 0;
QWORD gqwStatMatchBytes = 0;
LONG gnStatTagged = 0;
QWORD gqwStatTagBytes = 0;
// Kept apart from the other figures: SumVolumeStatistics clears it only when asked to count
// directories, SumBranchStatistics on each call.
LONG gnStatDirsRead = 0;

namespace {

// 15 characters, so a number put at d - 15 ends at d - 1, just inside the right edge; the byte
// picture below has 19 and starts at d - 19.
constexpr const char* kCountPicture = "###,###,###,###";
constexpr const char* kBytesPicture = "###,###,###,###,###";
constexpr const char* kProduct = "Quadrl64";
// Fills the panel's 20 columns between its edges, never more.
constexpr const char* kNotice = "Keyboard file tools";

// Reads the current pane's flag. DrawStatsPanel looks the flag up itself, because the panel it
// draws may describe the other pane.
bool panelDirEntries() { return gafDirEntries[gUi.pane] != 0; }
bool filterSet(WORD pane) { return gafSpecNotAll[pane] != 0; }

// The right edge of the current pane's panel.
WORD panelRight(bool browseExchange) {
  // Only with a panel per pane can the edge lie at the split; gxSplit - 1 matches the left panel
  // that DrawStatsPanels starts at gxSplit - 22, since 21 columns further is gxSplit - 1.
  if (gUi.split && gwSplitStats == 2) {
    bool left = gwPaneSide == 0;
    // While a tree is browsed the figures go to the panel on the opposite side, if the caller asks
    // for that exchange.
    if (browseExchange && gfBrowseTree) left = !left;
    if (left) return WORD(gxSplit - 1);
  }
  return gxLast;
}

bool panelShown() { return !(gUi.split && gwSplitStats == 0); }

void putNumber(WORD row, WORD col, LONGLONG value, const char* picture, WORD attr) {
  char text[32];
  uiFormatNumber(text, value, picture);
  conPutText(row, col, text, attr);
}

// A byte figure at d - 19 with the "Bytes" label at d - 20 when the figure leaves room for it
// and a blank after it (its first five places blank), in both panels alike.
void putBytes(WORD row, WORD d, QWORD bytes) {
  char text[32];
  uiFormatNumber(text, LONGLONG(bytes), kBytesPicture);
  conPutText(row, WORD(d - 19), text, gAttrWindow);
  // The label covers d - 20 to d - 16 and so shares four places with the figure; the fifth place
  // is the blank between them. 99,999,999,999 has 14 characters and leaves five blanks, so the
  // label stays; 100,000,000,000 leaves four and the label gives way.
  if (std::strspn(text, " ") >= 5)
    conPutText(row, WORD(d - 20), "Bytes", gAttrFrames);
  else
    conPutText(row, WORD(d - 20), " ", gAttrFrames);  // no stray letter of the label before the figure
}

// A text in a field of `columns` screen columns (a wide character takes two): one that is longer
// keeps what fits in one column less and ends in U+25BA; a shorter one is padded with blanks.
std::u16string fitColumns(const WCHAR* source, int columns) {
  std::u16string text = source ? source : u"";
  // Zero-filled, so that an empty or null source, for which the fitting call is skipped, still
  // reads back as an empty string and becomes a field of blanks.
  std::vector<WCHAR> fitted(text.size() + size_t(columns) + 2, 0);
  if (!text.empty()) FitTextMarked(fitted.data(), text.data(), -1, columns);
  std::u16string out(fitted.data());
  // Padding is counted in screen columns, not characters: five wide characters take 10 of 15
  // columns and get 5 blanks. The lower bound of 0 keeps a negative difference from turning into a
  // huge size_t.
  out.append(size_t(std::max(columns - uiTextColumns(out.c_str(), out.size()), 0)), u' ');
  return out;
}

// The file specification on row 2, coloured by the filter's state.
void putSpec(WORD d) {
  const std::u16string text = fitColumns(gaszSpecLabel[gUi.pane], 15);
  WORD attr = gAttrWindow;
  // An inverted filter takes precedence over the statistics colour, which applies only to a set
  // filter, with a colour defined and gwFileColours at 0.
  if (gafFilterInverted[gUi.pane])
    attr = gAttrBar;
  else if (filterSet(gUi.pane) && gFsStatsColor.bAttr && gwFileColours == 0)
    attr = gFsStatsColor.bAttr;
  conPutTextW(2, WORD(d - 15), text.c_str(), attr);
}

void putVolume(WORD d) {
  char text[32];
  // Drive letter and colon plus exactly 13 characters of label make 15, the whole field, so a
  // short label also wipes out a longer one shown before.
  std::snprintf(text, sizeof(text), "%c:%-13.13s", gView.pdi->cDrive, gView.pdi->szLabel);
  conPutText(4, WORD(d - 15), text, gAttrWindow);
}

// Whether the panel shows the open archive (its name and size) rather than a disk: in an archive
// window, unless a disk is being browsed over it.
bool showsArchive() { return InArchiveWindow() && !gfBrowseTree; }

// Row 6: the disk's free bytes, or the archive's size with its "Bytes" label.
void putFree(WORD d) {
  if (showsArchive()) {
    putBytes(6, d, gView.pdi->qwFree);
    return;
  }
  char text[32];
  // The field is unsigned; a value with its top bit set reads as negative here and stands for an
  // unknown amount. The word is right-aligned over the same 19 places as a figure.
  if (LONGLONG(gView.pdi->qwFree) < 0)
    std::snprintf(text, sizeof(text), "%*s", 19, "unknown");
  else
    uiFormatNumber(text, LONGLONG(gView.pdi->qwFree), kBytesPicture);
  conPutText(6, WORD(d - 19), text, gAttrWindow);
}

// Matching and tagged labels in their statistics colours.
void colourStatLabels(WORD d, QWORD matchBytes, LONG tagged) {
  // Without a colour defined the labels keep what the panel painted. With one, the else value
  // restores the frame colour, so the highlight goes away again when the filter is dropped.
  if (gFsStatsColor.bAttr) {
    WORD attr = filterSet(gUi.pane) && gwFileColours == 0 ? gFsStatsColor.bAttr : gAttrFrames;
    conSetAttrRun(12, WORD(d - 14), attr, 8);
    conSetAttrRun(13, WORD(d - 20), attr, 5);
    char text[32];
    uiFormatNumber(text, LONGLONG(matchBytes), kBytesPicture);
    // The same test as in putBytes: when the figure has taken the label's place, this run would
    // colour its leading digits.
    if (std::strspn(text, " ") >= 5) conSetAttrRun(14, WORD(d - 20), attr, 5);
  }
  if (gTagStatsColor.bAttr) {
    WORD attr = tagged != 0 && gwFileColours == 0 ? gTagStatsColor.bAttr : gAttrFrames;
    conSetAttrRun(15, WORD(d - 13), attr, 6);
    conSetAttrRun(16, WORD(d - 20), attr, 5);
    conSetAttrRun(17, WORD(d - 20), attr, 5);
  }
}

void addVolume(const DISKINFO* pdi, WORD p, bool countDirs) {
  // In directory-entries mode the volume's node count takes the place of its file count.
  gnStatFiles += panelDirEntries() ? pdi->nNodes : pdi->nFiles;
  gqwStatBytes += pdi->qwBytes;
  gnStatMatch += pdi->anMatchFiles[p];
  gqwStatMatchBytes += pdi->aqwMatchBytes[p];
  gnStatTagged += pdi->anTagFiles[p];
  gqwStatTagBytes += pdi->aqwTagBytes[p];
  if (countDirs && pdi->psiRoot)
    for (const SUBDIRINFO* n = pdi->psiRoot; n; n = NextInBranch(n, pdi->psiRoot)) gnStatDirsRead += n->bFilesRead != 0;
}

// The pane a panel describes: the current pane's, or with a panel per pane in split screen the
// one drawn on the panel's side.
WORD panelPane(WORD d) {
  // Without a panel per pane the single panel always follows the current pane, whichever side that
  // pane is on.
  if (!(gUi.split && gwSplitStats == 2)) return gUi.pane;
  const WORD side = d == gxLast ? 1 : 0;
  // The panes are numbered 0 and 1, so 1 - pane is the other one. With the current pane on side 0,
  // the panel ending at gxLast is side 1 and describes the other pane.
  return side == gwPaneSide ? gUi.pane : WORD(1 - gUi.pane);
}

// Every title is padded to 20 characters, the full inside width, so a new one covers the old.
// Views wider than one directory also switch the attribute to gAttrGlobal.
const char* panelTitle(WORD pane, WORD* attr) {
  *attr = gAttrFrames;
  // With the tree in front, or browsed over a file window, the figures cover the whole volume,
  // whatever view mode the pane remembers.
  if (!gaPane[pane].fInFileWindow || gfBrowseTree)
    return InArchiveWindow() ? "ARCHIVE Statistics  " : "DISK Statistics     ";
  switch (gaUiPane[pane].viewMode) {
    case VIEW_DIRECTORY:
      return "DIRECTORY Statistics";
    case VIEW_ARCHIVE:
      return "ARC Directory Stats ";
    case VIEW_BRANCH:
      *attr = gAttrGlobal;
      return InArchiveWindow() ? "ARC Branch Stats    " : "BRANCH Statistics   ";
    case VIEW_SHOWALL:
      *attr = gAttrGlobal;
      return InArchiveWindow() ? "ARC Showall Stats   " : "SHOWALL Statistics  ";
    default:
      *attr = gAttrGlobal;
      return "GLOBAL Statistics   ";
  }
}

}  // namespace

void DrawStatsPanel(WORD column, int first) {
  // With column 58 the right edge is 79 and the inside runs from 59 to 78, which is d - 20 to d -
  // 1.
  const WORD d = WORD(column + 21);
  const WORD pane = panelPane(d);
  const bool dirs = gafDirEntries[pane] != 0;
  // A file window's panel describes the cursor entry (a file, or a directory in
  // directory-entries mode) in the rows its cursor writes; the tree's the current directory.
  const bool windowOpen = gaPane[pane].fInFileWindow && !gfBrowseTree;
  const bool fileWindow = windowOpen && !dirs;
  // Stands before the panelShown test, so the date and time on row 0 appear even when split screen
  // shows no panel.
  if (first) {
    char text[32];
    uiDateString(text);
    conPutText(0, WORD(gxLast - 20), text, gAttrFrames);
    uiTimeString(text);
    conPutText(0, WORD(gxLast - (gwDateFormat >= 3 ? 9 : 11)), text, gAttrFrames);
  }
  if (!panelShown()) return;
  conDrawHLine(1, column, 22, 0xC2, 0xC4, 0xBF, gAttrFrames);
  for (WORD row = 2; row <= gyWinLast; ++row) {
    // Rows 3 and 7 are the panel's own dividers and are drawn whole, edges included; the other
    // rows are cleared between two edge characters.
    if (row == 3 || row == 7) {
      conDrawHLine(row, column, 22, 0xC3, 0xC4, 0xB4, gAttrFrames);
      continue;
    }
    conClearBox(row, WORD(column + 1), row, WORD(d - 1), gAttrFrames);
    conPutTextW(row, column, u"\u2502", gAttrFrames);
    conPutTextW(row, d, u"\u2502", gAttrFrames);
  }
  conDrawHLine(gyFrameBottom, column, 22, 0xC1, 0xC4, 0xD9, gAttrFrames);
  // The divider below the tree ends on the panel's left edge: the joint stays when the panel is
  // drawn after the divider.
  const WORD divider = WORD(gyTreeEnd - 1);
  // Rows 3 and 7 already have a joint on the left edge. The test column > 0 must come before the
  // grid is read, because the cell looked at is the one left of the panel; only a horizontal line
  // there gets a joint.
  if (gyTreeEnd > 2 && divider <= gyWinLast && divider != 3 && divider != 7 && column > 0 &&
      gScreen[size_t(divider) * kGridCols + column - 1].Char.UnicodeChar == u'\u2500')
    conPutTextW(divider, column, u"\u2524", gAttrFrames);
  const char* files = dirs ? "Dirs" : "Files";
  struct Label {
    WORD row;
    int offset;
    const char* text;
  };
  const Label labels[] = {{2, 20, dirs ? "DIR" : "FILE"},
                          {4, 20, InArchiveWindow() ? "ARCHIVE" : "DISK"},
                          {9, 13, "Logged"},
                          {10, 20, files},
                          {11, 20, "Bytes"},
                          {12, 14, "Matching"},
                          {13, 20, files},
                          {14, 20, "Bytes"},
                          {15, 13, "Tagged"},
                          {16, 20, files},
                          {17, 20, "Bytes"}};
  for (const Label& l : labels) conPutText(l.row, WORD(d - l.offset), l.text, gAttrFrames);
  if (showsArchive()) {
    WCHAR line[24];
    qswprintf(line, 24, u"%-20.20s", gOpenArchive.szPanelName);
    conPutTextW(5, WORD(d - 20), line, gAttrWindow);
  } else {
    conPutText(5, WORD(d - 17), "Available", gAttrFrames);
  }
  WORD titleAttr;
  const char* title = panelTitle(pane, &titleAttr);
  conPutText(8, WORD(d - 20), title, titleAttr);
  if (fileWindow)
    conPutText(18, WORD(d - 15), "Current File", gAttrFrames);
  else
    conPutText(18, WORD(d - 18), "Current Directory", gAttrFrames);
  // The rows below 20 exist only on taller screens: each further label needs one more screen row,
  // from 26 on. The functions that fill these rows use the same limits.
  if (windowOpen) {
    conPutText(20, WORD(d - 20), "Bytes", gAttrFrames);
    if (gnRows >= 26) conPutText(21, WORD(d - 18), "Attributes", gAttrFrames);
    if (gnRows >= 27) conPutText(22, WORD(d - 18), "Date", gAttrFrames);
    if (gnRows >= 28) conPutText(23, WORD(d - 18), "Time", gAttrFrames);
  } else {
    // Below 26 rows only row 20 is left for the directory, and it shows bytes instead of the
    // count; ShowCurrentDirTotals makes the same choice.
    conPutText(20, WORD(d - 20), gnRows < 26 ? "Bytes" : dirs ? "Dirs " : "Files", gAttrFrames);
    if (gnRows >= 26) conPutText(21, WORD(d - 20), "Bytes", gAttrFrames);
    if (gnRows >= 27) conPutText(22, WORD(d - 20), "Attributes", gAttrFrames);
  }
  // In split screen only the panel right of the split carries the product lines, so they appear
  // once.
  if (gnRows > 30 && (!gUi.split || (column > gxSplit && gwSplitStats != 0))) {
    char product[32];
    std::snprintf(product, sizeof(product), "%s v%s", kProduct, kProgramVersionNarrow);
    // Right-aligned to end at d - 3: a text of 14 characters starts at d - 16.
    conPutText(WORD(gnRows - 6), WORD(d - 2 - std::strlen(product)), product, gAttrFrames);
    conPutText(WORD(gnRows - 5), WORD(d - 20), kNotice, gAttrFrames);
  }
  // Gives the value cells the window colour after the labels are written. Row 4 is left out in an
  // archive window because "ARCHIVE" reaches d - 14 and its last two letters would be recoloured.
  for (WORD row : {2, 4, 6, 10, 11, 13, 14, 16, 17, 20})
    if (row != 4 || !InArchiveWindow()) conSetAttrRun(row, WORD(d - 15), gAttrWindow, 15);
  conSetAttrRun(19, WORD(d - 20), gAttrWindow, 20);
  // With no tree in the current pane, the edge on the divider's row becomes a plain line again. A
  // tree end of 8 is excluded since row 7 holds the panel's own divider.
  if (!gaPane[gUi.pane].fTreeVisible && gyTreeEnd != 8 && gyTreeEnd > 0)
    conPutTextW(WORD(gyTreeEnd - 1), gUi.split && gwPaneSide == 0 ? WORD(gxSplit - 1) : gxLast, u"\u2502", gAttrFrames);
  conSetTextAttr(3, gAttrWindow);
}

void DrawStatsPanels(int first) {
  DrawStatsPanel(WORD(gxLast - 21), first);
  // Passes 0 for `first`, as the date and time belong to the screen and the call above has already
  // handled them.
  if (gUi.split && gwSplitStats == 2) DrawStatsPanel(WORD(gxSplit - 22), 0);
}

void SumVolumeStatistics(int fCountDirs) {
  gnStatFiles = gnStatMatch = gnStatTagged = 0;
  gqwStatBytes = gqwStatMatchBytes = gqwStatTagBytes = 0;
  // Left alone otherwise, so a refresh that doesn't count directories keeps the earlier count.
  if (fCountDirs) gnStatDirsRead = 0;
  if (!gView.pdi) return;
  addVolume(gView.pdi, gUi.pane, fCountDirs);
  // The volumes may form a ring, so the walk ends on coming back to the current one as well as on
  // a null link; the current one was added above.
  if (gaUiPane[gUi.pane].viewMode == VIEW_GLOBAL && gnDisks >= 2)
    for (const DISKINFO* pdi = gView.pdi->pdiNext; pdi && pdi != gView.pdi; pdi = pdi->pdiNext)
      addVolume(pdi, gUi.pane, fCountDirs);
}

int SumBranchStatistics(const SUBDIRINFO* node, int fReset) {
  const WORD p = gUi.pane;
  const bool dirs = panelDirEntries();
  int matching = 0;
  if (fReset) {
    gnStatFiles = gnStatMatch = gnStatTagged = 0;
    gqwStatBytes = gqwStatMatchBytes = gqwStatTagBytes = 0;
    // The loop adds each node's subdirectory count, which never includes the branch's top, so that
    // one is added here. A top with 2 subdirectories, one of them holding 3 more, gives 1 + 2 + 3
    // = 6.
    if (dirs && gaUiPane[p].viewMode >= VIEW_BRANCH) ++gnStatFiles;
    if (dirs && IsTagged(node, p)) {
      ++gnStatTagged;
      gqwStatTagBytes += node->qwBytes;
    }
  }
  // Cleared in both modes: a call without reset changes this count too, while the other figures
  // stay as they were.
  gnStatDirsRead = 0;
  if (!node) return 0;
  for (const SUBDIRINFO* n = node; n; n = NextInBranch(n, node)) {
    gnStatDirsRead += n->bFilesRead != 0;
    // Comes after the directory count, so a directory that was read but holds no file list still
    // counts as read. In directory-entries mode unread directories take part as well.
    if (!dirs && !(n->bFilesRead != 0 && n->pFiles)) continue;
    if (!fReset) {
      matching += n->anMatchFiles[p];
      continue;
    }
    gnStatFiles += dirs ? n->nSubdirs : n->nFiles;
    gqwStatBytes += n->qwBytes;
    // In file mode a node contributes its matching files; in directory-entries mode it is itself
    // one entry, which matches or not by its pane flag.
    if (!dirs) {
      gnStatMatch += n->anMatchFiles[p];
      gqwStatMatchBytes += n->aqwMatchBytes[p];
    } else if (n->abPaneFlags[p] & PF_MATCH) {
      ++gnStatMatch;
      gqwStatMatchBytes += n->qwBytes;
    }
    gnStatTagged += n->anTagFiles[p];
    gqwStatTagBytes += n->aqwTagBytes[p];
  }
  return fReset ? gnStatMatch : matching;
}

int UpdateDiskStatistics() {
  // The sums are made before the test that may leave without drawing, so the globals are up to
  // date even when nothing is written.
  if (gaUiPane[gUi.pane].viewMode == VIEW_BRANCH && gView.psi)
    SumBranchStatistics(gView.psi, 1);
  else
    SumVolumeStatistics(0);
  if (!panelShown() || !gView.pdi || (gaUiPane[gUi.pane].autoview && !gfBrowseTree) || WindowsBehindViewer()) return 0;
  const WORD d = panelRight(true);
  putSpec(d);
  if (!((gScreenState == SCREEN_ARCHIVE_TREE || gScreenState == SCREEN_ARCHIVE_FILES) && !gfBrowseTree)) putVolume(d);
  putFree(d);
  putNumber(10, WORD(d - 15), gnStatFiles, kCountPicture, gAttrWindow);
  putNumber(13, WORD(d - 15), gnStatMatch, kCountPicture, gAttrWindow);
  putNumber(16, WORD(d - 15), gnStatTagged, kCountPicture, gAttrWindow);
  putBytes(11, d, gqwStatBytes);
  putBytes(14, d, gqwStatMatchBytes);
  putBytes(17, d, gqwStatTagBytes);
  // Must follow putBytes, which writes its label in the frame colour and would undo the highlight.
  colourStatLabels(d, gqwStatMatchBytes, gnStatTagged);
  return 0;
}

void UpdateDirStatistics() {
  // Unlike UpdateDiskStatistics this leaves before summing, so without a panel the globals keep
  // their previous figures.
  if ((gUi.split && gwSplitStats == 0) || gaUiPane[gUi.pane].autoview || !gView.psi || !gView.pdi) return;
  if (gaUiPane[gUi.pane].viewMode >= VIEW_BRANCH) {
    UpdateDiskStatistics();
    return;
  }
  const WORD p = gUi.pane;
  const SUBDIRINFO* dir = gView.psi;
  // The tagged rows are written from these two values of the directory itself, not from the
  // globals that the walk below fills.
  LONG ownTagged = dir->anTagFiles[p];
  QWORD ownTagBytes = dir->aqwTagBytes[p];
  if (!panelDirEntries()) {
    gnStatFiles = dir->nFiles;
    gqwStatBytes = dir->qwBytes;
    gnStatMatch = dir->anMatchFiles[p];
    gqwStatMatchBytes = dir->aqwMatchBytes[p];
  } else {
    gnStatFiles = gnStatMatch = gnStatTagged = 0;
    gqwStatBytes = gqwStatMatchBytes = gqwStatTagBytes = 0;
    if (IsTagged(dir, p)) {
      ++gnStatTagged;
      gqwStatTagBytes += dir->qwBytes;
    }
    // Starts at the node after dir, so the directory itself adds nothing to the file and byte
    // figures; its own tag was counted just above.
    for (const SUBDIRINFO* n = NextInBranch(dir, dir); n; n = NextInBranch(n, dir)) {
      gnStatFiles += n->nSubdirs;
      gqwStatBytes += n->qwBytes;
      // Only direct children raise the match and tag counts, while bytes are added from every
      // depth. For a directory at level 2, a matching one at level 3 adds 1 and its bytes, one at
      // level 4 only its bytes.
      bool child = n->wLevel == dir->wLevel + 1;
      if (n->abPaneFlags[p] & PF_MATCH) {
        gqwStatMatchBytes += n->aqwMatchBytes[p];
        gnStatMatch += child;
      }
      if (IsTagged(n, p)) {
        gqwStatTagBytes += n->aqwTagBytes[p];
        gnStatTagged += child;
      }
    }
  }
  const WORD d = gUi.split && gwSplitStats == 2 && gwPaneSide == 0 ? WORD(gxSplit - 1) : gxLast;
  putSpec(d);
  if (gaUiPane[p].viewMode == VIEW_DIRECTORY) putVolume(d);
  putFree(d);
  putNumber(10, WORD(d - 11), panelDirEntries() ? dir->nSubdirs : dir->nFiles, "###,###,###", gAttrWindow);
  putBytes(11, d, gqwStatBytes);
  putNumber(13, WORD(d - 11), gnStatMatch, "###,###,###", gAttrWindow);
  putBytes(14, d, gqwStatMatchBytes);
  putNumber(16, WORD(d - 15), ownTagged, kCountPicture, gAttrWindow);
  putBytes(17, d, ownTagBytes);
  colourStatLabels(d, gqwStatMatchBytes, ownTagged);
}

void ShowCurrentDirName() {
  if (!gView.psi || !panelShown()) return;
  const WORD d = panelRight(true);
  // Padded to all 20 columns, so a shorter name leaves nothing of the one before it.
  conPutTextW(19, WORD(d - 20), fitColumns(gView.psi->pszName, 20).c_str(), gAttrWindow);
}

void ShowCurrentDirTotals() {
  if (!gView.psi || !panelShown()) return;
  const WORD d = panelRight(true);
  const WORD c = WORD(d - 15);
  const SUBDIRINFO* dir = gView.psi;
  // In directory-entries mode the totals are shown even when the files of the directory have not
  // been read.
  if (dir->bFilesRead != 0 || panelDirEntries()) {
    if (gnRows >= 26) {
      putNumber(20, c, panelDirEntries() ? dir->nSubdirs : dir->nFiles, kCountPicture, gAttrWindow);
      putNumber(21, c, LONGLONG(dir->qwBytes), kCountPicture, gAttrWindow);
    } else {
      putNumber(20, c, LONGLONG(dir->qwBytes), kCountPicture, gAttrWindow);
    }
  } else {
    // Blanks the 15 value places, so the figures of the directory the cursor came from don't stay
    // beside the new name.
    conClearBox(20, c, gnRows > 25 ? 21 : 20, WORD(c + 14), gAttrWindow);
  }
  if (gnRows >= 27) PutAttributeLetters(22, WORD(c + 9), dir->wAttrib);
}

void PutAttributeLetters(WORD row, WORD col, WORD attrib) {
  static constexpr struct {
    WORD bit;
    char letter;
  } kLetters[] = {{FILE_ATTRIBUTE_READONLY, 'r'},      {FILE_ATTRIBUTE_ARCHIVE, 'a'},
                  {FILE_ATTRIBUTE_SYSTEM, 's'},        {FILE_ATTRIBUTE_HIDDEN, 'h'},
                  {FILE_ATTRIBUTE_REPARSE_POINT, 'j'}, {FILE_ATTRIBUTE_ENCRYPTED, 'e'}};
  char text[8] = {};
  // Each letter has a fixed place: read-only plus hidden gives "r..h..". Six letters put at d - 6
  // by ShowCurrentDirTotals end just inside the edge.
  for (int i = 0; i < 6; ++i) text[i] = (attrib & kLetters[i].bit) ? kLetters[i].letter : '.';
  conPutText(row, col, text, gAttrWindow);
}

void ShowCurrentDirectory() {
  if (!gView.psi) return;
  ShowCurrentDirName();
  ShowCurrentDirTotals();
  DrawPathLine(gView.psi->pszFullName);
  const SUBDIRINFO* dir = gView.psi;
  // No room lies below the tree for a file window or the notice.
  if (gyTreeEnd == 0 || gyTreeEnd > gyWinLast) return;
  // Logged subdirectories are enough in directory-entries mode, as they are the entries to list.
  if (dir->bFilesRead != 0 || (panelDirEntries() && dir->fSubdirsLogged)) {
    DrawSmallFileWindow(1);
    return;
  }
  const WORD x0 = gUi.split && gwPaneSide == 1 ? gxSplit : 0;
  const WORD t = WORD(x0 + 2 + (panelDirEntries() ? 2 : 0));
  static constexpr char kNotLogged[] = "Directory contents not logged";
  char shown[24] = {};
  // The screen itself tells whether the notice is already up: moving from one unlogged directory
  // to the next finds its first 20 characters and skips the repaint. The text starts two columns
  // further right in directory-entries mode, so a change of mode is normally noticed too.
  conReadText(gyTreeEnd, t, shown, 20);
  if (std::strncmp(shown, kNotLogged, 20) != 0) {
    WCHAR track[2] = {gScreenOptions.wScrollTrack, 0};
    conPutTextW(gyTreeEnd, x0, track, gAttrFrames);
    WORD right = WORD(x0 + gwTreeWidth + (gUi.split && gwPaneSide == 1 && gwSplitStats == 1 ? 1 : 0));
    conClearBox(gyTreeEnd, WORD(x0 + 1), gyWinLast, right, gAttrWindow);
    conPutText(gyTreeEnd, t, kNotLogged, panelDirEntries() ? gAttrDmNormal : gAttrNormal);
    conDrawScrollTrack(gyTreeEnd, x0, gyFrameBottom, gAttrFrames);
    DrawFileWindowHeader(gUi.fileDisplay, 0, 0);
  }
  // Runs even when the notice was already there, since the position and matching count belong to
  // the new directory. The search prompt sets SCREEN_TREE_SEARCH while it runs, which holds the
  // counter back.
  if (gScreenState != SCREEN_TREE_SEARCH) FilePositionCounter(0, 0, RememberedFilePosition(dir), dir->anMatchFiles[gUi.pane]);
}
