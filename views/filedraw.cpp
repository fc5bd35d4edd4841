// The entry lines of a file window and the drawing of its page, header, cursor details and path
// line.
#include "views/filedraw.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/colorrules.h"
#include "core/filelist.h"
#include "core/layout.h"
#include "core/sort.h"
#include "core/treelines.h"
#include "platform/wstr.h"
#include "settings/colors.h"
#include "settings/options.h"
#include "ui/progress.h"
#include "ui/screen.h"
#include "ui/services.h"
#include "views/filecursor.h"
#include "views/filelayout.h"
#include "views/frame.h"
#include "views/panels.h"

namespace {

constexpr WCHAR kTagMark = 0x2666;
constexpr WCHAR kReplacement = 0xFFFD;

// Appends characters to a line while counting the screen cells they take.
class LineWriter {
 public:
  // `cap` counts the characters `out` can hold and must be at least 1, because terminate() needs
  // one of them for the null.
  LineWriter(WCHAR* out, int cap) : out_(out), cap_(cap) {}
  int cells() const { return cells_; }
  int length() const { return pos_; }
  // A full buffer drops further characters silently and stops the cell count with them, so text
  // that is too long is cut short and never runs past `cap`.
  void put(WCHAR c) {
    if (pos_ >= cap_) return;
    out_[pos_++] = c;
    cells_ += conCellWidth(c);
  }
  void blanks(int n) {
    for (int i = 0; i < n; ++i) put(u' ');
  }
  // The target is counted from the start of the line, not from the last field; a line already that
  // wide gets nothing.
  void padTo(int cells) { blanks(cells - cells_); }
  void ascii(const char* text) {
    for (; *text; ++text) put(WCHAR(static_cast<unsigned char>(*text)));
  }
  // The text in exactly `width` cells: cut with the cut mark in the last cell when longer, blanks
  // after it when shorter. A lone surrogate (a byte the name's encoding did not allow) shows as
  // the replacement character.
  void fitted(std::u16string_view text, int width, bool mark = true) {
    if (width <= 0) return;
    const int start = cells_;
    // The last cell is held back for the cut mark only when the text is too wide: "abcdef" in 4
    // cells becomes "abc" and the mark. With `mark` false the text simply stops at the edge.
    const bool cut = mark && columnsOf(text) > width;
    const int room = cut ? width - 1 : width;
    for (size_t i = 0; i < text.size(); ++i) {
      WCHAR c = text[i];
      bool pair = isHighSurrogate(c) && i + 1 < text.size() && isLowSurrogate(text[i + 1]);
      int need = pair ? 2 : conCellWidth(c);
      // A double-width character that meets a single free cell ends the text; the padding below
      // fills that cell, so the next field still starts in its column.
      if (cells_ - start + need > room) break;
      if (pair) {
        put(c);
        put(text[++i]);
      } else {
        put(c >= 0xD800 && c <= 0xDFFF ? kReplacement : c);
      }
    }
    padTo(start + room);
    if (cut) put(kCutMark);
  }
  // When the buffer is full the null replaces the last character.
  void terminate() { out_[std::min(pos_, cap_ - 1)] = 0; }

  static int columnsOf(std::u16string_view text) {
    int n = 0;
    for (WCHAR c : text) n += conCellWidth(c);
    return n;
  }

 private:
  WCHAR* out_;
  int cap_;
  int pos_ = 0;
  int cells_ = 0;
};

// The name field: modes 1 to 5 split a name at its last dot (not the first character) into the
// base part and the extension column; mode 0 and names without such a dot run across the field.
void layoutName(LineWriter& line, std::u16string_view name, int width) {
  const int ext = gbExtWidthShown;
  size_t dot = name.rfind(u'.');
  // The split needs at least one cell for the base part. With a width of 12 and an extension width
  // of 3, the base gets 8 cells, then the dot, then 3 cells, so the dots of a column stand below
  // each other whatever the name's length.
  if (gUi.fileDisplay == 0 || dot == std::u16string_view::npos || dot == 0 || ext == 0 || width - ext - 1 < 1) {
    line.fitted(name, width);
    return;
  }
  line.fitted(name.substr(0, dot), width - ext - 1);
  line.put(u'.');
  line.fitted(name.substr(dot + 1), ext);
}

// A blank, the size through the picture and "K" (in kilobytes above the limit) or a blank.
void sizeField(LineWriter& line, QWORD size, const char* picture, LONGLONG limit, bool leadingBlanks3) {
  char text[32];
  // A size above INT64_MAX turns negative in the cast and would pass the first test, hence the
  // second one.
  const bool kilo = LONGLONG(size) > limit || size > QWORD(INT64_MAX);
  // Adding half the divisor rounds to the nearest kilobyte: with a divisor of 1024, 1536 bytes
  // show as 2.
  QWORD shown = kilo ? (size + gdwKiloDivisor / 2) / gdwKiloDivisor : size;
  uiFormatNumber(text, LONGLONG(std::min<QWORD>(shown, QWORD(INT64_MAX))), picture);
  line.blanks(leadingBlanks3 ? (kilo ? 2 : 3) : 1);
  // In a file line the field ends at the attribute letters: a kilobyte figure that leaves a
  // picture place free moves one place left, so that a blank stays between "K" and the letters.
  const bool shiftKilo = kilo && !leadingBlanks3 && text[0] == ' ';
  // With a number as long as its picture, each path gives the same width: picture + 2 cells in a
  // file line, picture + 3 with `leadingBlanks3`. The columns after the size rely on this.
  line.ascii(shiftKilo ? text + 1 : text);
  if (kilo) line.put(u'K');
  if (shiftKilo || (!kilo && !leadingBlanks3)) line.put(u' ');
}

void attributeLetters(LineWriter& line, WORD attrib) {
  line.put(attrib & FILE_ATTRIBUTE_READONLY ? u'r' : u'.');
  line.put(attrib & FILE_ATTRIBUTE_ARCHIVE ? u'a' : u'.');
  line.put(attrib & FILE_ATTRIBUTE_SYSTEM ? u's' : u'.');
  line.put(attrib & FILE_ATTRIBUTE_HIDDEN ? u'h' : u'.');
}

// The stamp the pane's file order names: created, accessed, or else last written.
const PACKEDSTAMP& shownStamp(const ENTRYHEAD* e) {
  switch (gaSort[gUi.pane].file.bStampKind) {
    case 1: return e->stCreated;
    case 2: return e->stAccessed;
    default: return e->stWritten;
  }
}

void dateAndTime(LineWriter& line, const PACKEDSTAMP& stamp, bool withTime) {
  line.ascii(qioFormatDate(stamp.dwDate));
  if (withTime) {
    char time[kQioTimeTextSize];
    line.ascii(qioFormatTime(time, stamp.dwTime));
  }
}

bool wideTreeOrViewer() {
  ScreenState s = gScreenState;
  return gwTreeWidth > 56 || s == SCREEN_VIEWER || s == SCREEN_VIEW_TAGGED || s == SCREEN_AUTOVIEW;
}

}  // namespace

SizePicture ChooseSizePicture(bool small) {
  const PANEINFO& pane = gaPane[gUi.pane];
  const int name = pane.nNameWidth;
  static constexpr const char* kWide = "#,###,###,###";
  static constexpr const char* kMiddle = "###,###,###";
  if (gUi.fileDisplay == FD_DETAILS) {
    // The first two limits are the largest numbers their pictures can show. The wide picture is
    // two characters longer than the middle one, and the name gives up these two cells, so the
    // line keeps its length: 18 + 13 = 20 + 11.
    if (gwTreeWidth >= 61) return {kWide, 9'999'999'999LL, name - 2};
    if (gwTreeWidth >= 57) return {kMiddle, 999'999'999LL, name};
  } else if (gUi.fileDisplay == FD_SIZE) {
    if (gnCols >= 85) return {kWide, 9'999'999'999LL, name - 2};
    if (small ? (gnCols >= 81 || gUi.split) : (gUi.split || gnCols > 80)) return {kMiddle, 999'999'999LL, name};
  }
  int field = name;
  // These displays have no size column, so the name field takes its width from the column or from
  // the name setting; `small` keeps the pane's plain name width.
  if (!small && gUi.fileDisplay == FD_AUTOVIEW) field = pane.nColumnWidth - 1;
  if (!small && gUi.fileDisplay == FD_DESCRIPTION) field = gwNameExtra + 13;
  return {"####,###", 99'999'999LL, field};
}

// Writes from out[1] on; out[0] is the tag cell, which the caller must fill. `out` must hold
// kFileLineChars characters.
void FormatFileLine(WCHAR* out, WORD nameWidth, const FILEINFO* entry, const char* picture, LONGLONG limit) {
  LineWriter line(out + 1, kFileLineChars - 1);
  // The name view may point into this buffer, so it has to outlive the layout of the name.
  EntryNameBuf scratch;
  layoutName(line, EntryNameView(entry, scratch), nameWidth);
  if (gUi.fileDisplay == FD_DETAILS || gUi.fileDisplay == FD_SIZE) {
    sizeField(line, entry->qwSize, picture, limit, false);
    attributeLetters(line, entry->wAttrib);
    if (gUi.fileDisplay == FD_DETAILS) {
      line.put(u' ');
      dateAndTime(line, shownStamp(entry), wideTreeOrViewer());
    }
  }
  line.terminate();
}

// Leaves out[0] to the caller as FormatFileLine does. The name is not split at a dot here, and the
// root, level 0, shows as a backslash.
void FormatDirEntryLine(WCHAR* out, WORD nameWidth, const SUBDIRINFO* node, const char* picture, LONGLONG limit) {
  LineWriter line(out + 1, kFileLineChars - 1);
  std::u16string_view name = node->wLevel == 0 ? u"\\" : std::u16string_view(node->pszName ? node->pszName : u"");
  line.fitted(name, nameWidth);
  if (gUi.fileDisplay == FD_DETAILS || gUi.fileDisplay == FD_SIZE) {
    // The width of the size field with three leading blanks, or two and a "K": 14 cells for an
    // 11-character picture.
    const int S = int(std::strlen(picture)) + 3;
    const int start = line.cells();
    if (gHistToggles.bTreeSizeColumn) {
      WCHAR column[64];
      int width = std::min(S + 1, 63);
      FormatTreeSizeColumn(node, column, width);
      for (int i = 0; i < width - 1 && column[i]; ++i) line.put(column[i]);
    } else if (node->bFilesRead) {
      // The byte total is shown only once the directory's files have been read; until then the
      // field stays blank.
      sizeField(line, node->qwBytes, picture, limit, true);
    }
    // Brings the attribute letters to the same column whether a size column, a byte total or
    // nothing was written.
    line.padTo(start + S);
    line.put(u' ');
    attributeLetters(line, node->wAttrib);
    if (gUi.fileDisplay == FD_DETAILS) {
      line.put(u' ');
      dateAndTime(line, shownStamp(node), gwTreeWidth > 56);
    }
  }
  line.terminate();
}

// The tests run from fully read to not read at all, and the first that fits decides. Files and
// subdirectories both known gives a blank or a minus, files alone gives gwFilesOnlyMark, and the
// rest is told apart by the children and the release flag.
WCHAR DirEntryMark(const SUBDIRINFO* node) {
  if (node->bFilesRead && node->fSubdirsLogged) return node->fBranchReleased ? u'-' : u' ';
  if (node->bFilesRead) return gwFilesOnlyMark;
  // A child counts only when its level is deeper than the node's own; the colon then stands for
  // subdirectories that are in the tree but not shown.
  if (!node->fSubdirsLogged && node->psiChild && node->psiChild->wLevel > node->wLevel && !node->psiChild->fShown)
    return u':';
  return node->fBranchReleased ? WCHAR(0x00F7) : gwNotLoggedMark;
}

namespace {

bool rightSide() { return gUi.split && gwPaneSide == 1; }
// The list starts at gyTreeEnd below a visible tree and at row 2 when the file window has the full
// height.
WORD originRow() { return gaPane[gUi.pane].fTreeVisible ? gyTreeEnd : 2; }
WORD originCol() { return rightSide() && gUi.fileDisplay != FD_AUTOVIEW ? WORD(gxSplit + 1) : 1; }
bool dirEntries() { return gafDirEntries[gUi.pane] != 0; }

// Pads a formatted line (tag cell included) to `cells` screen cells and draws it.
void drawLine(WCHAR* line, int cells, WORD row, WORD col, WORD attr) {
  int length = int(wcslen(line));
  int used = 0;
  for (int i = 0; i < length; ++i) used += conCellWidth(line[i]);
  while (used < cells && length < kFileLineChars - 1) {
    line[length++] = u' ';
    ++used;
  }
  conPutTextWN(row, col, line, length, attr);
}

// Draws the page of a list without entries: the frame without column lines, a zero counter, a
// cleared area and the reason why nothing is listed.
void emptyList(WORD y, WORD x) {
  const PANEINFO& pane = gaPane[gUi.pane];
  DrawFileWindowHeader(0, !pane.fTreeVisible, 0);
  FilePositionCounter(0, 0, -1, 0);
  WORD width = gaUiPane[gUi.pane].autoview ? WORD(gxLast - 1) : gwTreeWidth;
  conClearBox(y, x, WORD(y + gwFileRows - 1), WORD(x + width - 1), gAttrWindow);
  const char16_t* what = dirEntries() ? u"directories" : u"files";
  std::u16string message;
  // The order matters: the tagged-only view is explained first, then a filter that hides existing
  // files, then a directory that was not read. The plain "No ..." is left for what is really
  // empty.
  if (gaUiPane[gUi.pane].taggedOnly)
    message = gView.tagged ? qformat(u"No tagged %s match the filter", what) : qformat(u"No tagged %s", what);
  else if (gView.files)
    message = qformat(u"No %s match the filter", what);
  else if (gaUiPane[gUi.pane].viewMode == VIEW_DIRECTORY && gView.psi && !gView.psi->bFilesRead && !dirEntries())
    message = u"Directory contents not logged";
  else
    message = qformat(u"No %s", what);
  conPutTextW(y, WORD(x + 1), message.c_str(), gAttrWindow);
  if (!gUi.split) {
    // Skips rows and columns outside the screen, so the fixed positions below are harmless on a
    // small console.
    auto blank = [](WORD row, int from) {
      if (row < gnRows && from <= gnCols - 2) conClearBox(row, WORD(from), row, WORD(gnCols - 2), gAttrWindow);
    };
    // DrawCursorFileInfo writes the entry's name, size, attributes, date and time in rows 19 to
    // 23. It writes none of them for an empty list, so the previous entry's details are wiped
    // here.
    blank(19, gnCols - 21);
    blank(20, gnCols - 13);
    if (gnRows > 27) {
      blank(21, gnCols - 8);
      blank(22, gnCols - 13);
      blank(23, gnCols - 13);
    }
  }
  if (gConsoleOptions.bTitleFlags & 0x02) ShowEntryInTitle(nullptr);
  if (gaUiPane[gUi.pane].viewMode != VIEW_DIRECTORY && !(gConsoleOptions.bTitleFlags & 0x10) && gView.psi)
    DrawEntryPathLine(gView.psi->pszFullName);
}

// `context` is the batch on DrawFileList's stack, so each call has to come before that function
// returns. An empty text is passed on as no description.
void deliverDescription(int index, const WCHAR* text, int kind, void* context) {
  DrawDescResult(index, text, kind != 0 && text && text[0], static_cast<DESCBATCH*>(context));
}

}  // namespace

// A negative `index` draws the whole page; otherwise only the slot of that list index is drawn.
// `row` and `column` place the bar relative to the list's origin and are not checked against
// `index`.
int DrawFileList(int row, int column, LONG index) {
  const PANEINFO& pane = gaPane[gUi.pane];
  const WORD y0 = originRow(), x0 = originCol();
  const WORD view = gaUiPane[gUi.pane].viewMode;
  const WORD tagAttr = view == VIEW_DIRECTORY || view == VIEW_ARCHIVE ? gAttrTagN : gAttrTagG;
  if (gView.count <= 0 || !gView.list) {
    emptyList(y0, x0);
    return 1;
  }
  const int pitch = pane.nColumnPitch;
  const int columns = std::max<int>(pane.nColumns, 1);
  const int rows = std::max<int>(gwFileRows, 1);
  // Looks at the cell where the first column line belongs, and draws the header again only when
  // something else stands there. This spares the frame on most page draws.
  if (gConfig.fColumnLines && gUi.fileDisplay >= FD_SIZE && columns > 1) {
    char cell[2] = {};
    conReadText(y0, WORD(pane.xText + pitch - 1), cell, 1);
    if (static_cast<unsigned char>(cell[0]) != 0xB3) DrawFileWindowHeader(gUi.fileDisplay, !pane.fTreeVisible, 0);
  }
  const SizePicture pic = ChooseSizePicture(false);
  const int width = std::min<int>(pane.nColumnWidth, kFileLineChars - 1);
  const bool describe = gUi.fileDisplay == FD_DESCRIPTION;
  // What the name and one separating cell leave over: a column of 60 with a name width of 25
  // leaves 34.
  const int descWidth = std::max(width - pic.nameWidth - 1, 0);
  DESCBATCH batch;
  // A whole page collects its entries and asks for the descriptions in one go at the end; a single
  // entry is described on the spot.
  const bool useBatch = describe && index < 0;
  if (useBatch) {
    batch.nNameWidth = pic.nameWidth;
    batch.nDescWidth = descWidth;
    batch.wCursorRow = WORD(y0 + row);
    batch.wCursorCol = WORD(x0 + column);
  }
  WCHAR line[kFileLineChars];
  const LONG first = gnFirstShown;
  const int slots = rows * columns;
  bool wholePage = true;
  for (int s = 0; s < slots; ++s) {
    const LONG at = first + s;
    if (index >= 0 && at != index) continue;
    // Slots run down each column before going right: with 20 rows and a pitch of 26, slot 23 is
    // row 3 of the second column, 26 cells from the origin.
    const WORD y = WORD(y0 + s % rows);
    const WORD x = WORD(x0 + (s / rows) * pitch);
    // Slots past the end of the list are cleared, or the last page would keep entries of the page
    // drawn before.
    if (at >= gView.count) {
      conClearBox(y, x, y, WORD(x + width - 1), gAttrWindow);
      if (index >= 0) break;
      continue;
    }
    ENTRYHEAD* e = gView.list->apEntries[at];
    const bool tagged = IsTagged(e, gUi.pane);
    const WORD attr = EntryColor(nullptr, at);
    if (dirEntries() && e->isDirectory()) {
      auto* node = static_cast<SUBDIRINFO*>(e);
      WCHAR head[2] = {DirEntryMark(node), 0x2502};
      conPutTextWN(y, x, head, 2, gAttrDirectory);
      line[0] = tagged ? kTagMark : u' ';
      // The name is 4 cells narrower to line up with file lines. With a name width of 20 and an
      // 11-character picture, a file line has 1 + 20 + 13 = 34 cells before the letters, and a
      // directory line has 2 for its mark and rule, then 1 + 16 + 14 + 1, also 34.
      FormatDirEntryLine(line, WORD(std::max(pic.nameWidth - 4, 1)), node, pic.picture, pic.limit);
      drawLine(line, width - 2, y, WORD(x + 2), attr);
      // The tag stands two cells in, behind the mark and the rule, and is coloured after the line
      // because drawLine gives all cells one attribute.
      if (tagged) conSetAttrRun(y, WORD(x + 2), tagAttr, 1);
    } else {
      line[0] = tagged ? kTagMark : u' ';
      FormatFileLine(line, WORD(std::max(pic.nameWidth, 1)), static_cast<FILEINFO*>(e), pic.picture, pic.limit);
      drawLine(line, width, y, x, attr);
      if (tagged) conSetAttrRun(y, x, tagAttr, 1);
    }
    if (describe && descWidth > 0) {
      const WORD dx = WORD(x + pic.nameWidth + 1);
      if (useBatch) {
        batch.apEntries.push_back(e);
        batch.awRows.push_back(y);
        batch.awCols.push_back(x);
        ++batch.nCount;
        // Blanks the field now, so that no old description shows beside the new name until the
        // batch delivers.
        std::fill_n(line, descWidth, u' ');
        conPutTextWN(y, dx, line, descWidth, gAttrWindow);
      } else {
        std::fill_n(line, descWidth, u' ');
        line[descWidth] = 0;
        gDescribe.describeFile(e, line, descWidth);
        conPutTextWN(y, dx, line, descWidth, gAttrWindow);
      }
    }
    if (index >= 0) {
      wholePage = false;
      break;
    }
  }
  if (index >= 0) wholePage = false;
  // The bar must follow the entry lines, which would otherwise put their own colours over it.
  conSetAttrRun(WORD(y0 + row), WORD(x0 + column), gAttrBar, WORD(width));
  if (wholePage && columns >= 2) {
    // Clears the strip between the last column and the window edge. With origin 1, 3 columns,
    // pitch 26 and width 25 it starts at 1 + 52 + 25 = 78.
    const int from = x0 + (columns - 1) * pitch + width;
    const int edge = gUi.split ? gxSplit * gwPaneSide + gwTreeWidth : gnCols - 23;
    if (from <= edge) conClearBox(y0, WORD(from), WORD(y0 + rows - 1), WORD(edge), gAttrWindow);
  }
  // Comes last because DrawDescResult writes into the drawn page and lays the bar again over the
  // cursor's description.
  if (useBatch && batch.nCount > 0)
    gDescribe.describeFiles(batch.apEntries.data(), batch.nCount, deliverDescription, &batch);
  return 1;
}

void DrawFileListAndStatistics(int row, int column, LONG index) {
  DrawFileList(row, column, index);
  UpdateDirStatistics();
}

// `position` is the index in the batch, not in the list; the batch's row and column arrays turn it
// into a screen place. A zero `flag` or a null text draws an empty field.
void DrawDescResult(int position, const WCHAR* text, int flag, DESCBATCH* batch) {
  if (!batch || position < 0 || position >= batch->nCount || batch->nDescWidth <= 0) return;
  WCHAR field[kFileLineChars];
  LineWriter out(field, kFileLineChars);
  out.put(u' ');
  // The leading blank uses one cell, so a field of 34 holds 33 cells of text. Longer text ends at
  // the edge without a cut mark.
  if (flag && text) out.fitted(text, std::min(batch->nDescWidth, kFileLineChars - 2) - 1, false);
  out.padTo(batch->nDescWidth);
  const WORD y = batch->awRows[size_t(position)];
  const WORD x = WORD(batch->awCols[size_t(position)] + batch->nNameWidth + 1);
  conPutTextWN(y, x, field, out.length(), gAttrWindow);
  // Both coordinates must match, since entries in other columns share the cursor's row.
  if (y == batch->wCursorRow && batch->awCols[size_t(position)] == batch->wCursorCol)
    conSetAttrRun(y, x, gAttrBar, WORD(batch->nDescWidth));
}

// Mode 0 draws the frame lines without column lines. With `refresh` set, the counter is drawn
// again from the position remembered in the current directory.
void DrawFileWindowHeader(WORD mode, int enlarged, int refresh) {
  const PANEINFO& pane = gaPane[gUi.pane];
  if (gConfig.fColumnLines && !gaUiPane[gUi.pane].autoview) {
    const WORD x0 = rightSide() ? gxSplit : 0;
    int w = gUi.split ? gxSplit - 7 - (gwSplitStats == 2 ? 21 : 0) : gnCols - 28;
    const bool top = !enlarged || !gUi.split;
    const WORD topRow = enlarged ? 1 : WORD(std::max<int>(gyTreeEnd - 1, 1));
    if (w > 0 && top) conDrawHLine(topRow, WORD(x0 + 1), WORD(w), 0xC4, 0xC4, 0xC4, gAttrFrames);
    // The bottom line starts 18 cells later than the top one, leaving the left part of that row
    // untouched.
    if (w > 18) conDrawHLine(gyFrameBottom, WORD(x0 + 19), WORD(w - 18), 0xC4, 0xC4, 0xC4, gAttrFrames);
    if (mode != 0 && pane.nColumnPitch > 0) {
      for (int k = 1; k < pane.nColumns; ++k) {
        const WORD col = WORD(x0 + k * pane.nColumnPitch);
        // The junction is set only where the grid still holds a plain horizontal line, so other
        // characters in the frame row are kept.
        const CHAR_INFO& above = gScreen[size_t(topRow) * kGridCols + col];
        if (above.Char.UnicodeChar == 0x2500) conPutTextW(topRow, col, u"\u252C", gAttrFrames);
        for (WORD r = WORD(topRow + 1); r <= gyWinLast; ++r) conPutTextW(r, col, u"\u2502", gAttrFrames);
        const CHAR_INFO& below = gScreen[size_t(gyFrameBottom) * kGridCols + col];
        if (below.Char.UnicodeChar == 0x2500) conPutTextW(gyFrameBottom, col, u"\u2534", gAttrFrames);
      }
    }
  }
  if (!refresh || !gView.psi) return;
  FilePositionCounter(0, 0, RememberedFilePosition(gView.psi), gView.psi->anMatchFiles[gUi.pane]);
}

// Turns the remembered cursor into a zero-based position. A directory list stores that position
// itself; a file list stores the file's ordinal, which has to be searched for.
LONG RememberedFilePosition(const SUBDIRINFO* dir) {
  if (!dir) return 0;
  if (dirEntries()) return dir->anSubCursor[gUi.pane];
  if (!dir->pFiles) return 0;
  const DWORD ordinal = DWORD(dir->anFileCursor[gUi.pane]);
  LONG ahead = 0;
  const size_t slots = FileArraySlots(dir->pFiles);
  for (size_t i = 0; i < slots; ++i) {
    const FILEINFO* f = &dir->pFiles[i];
    if (IsEntryDeleted(f)) continue;
    // Tested before the count, so the file does not count itself: with two matching files ahead of
    // it the result is 2. A remembered file that no longer matches still yields the number of
    // matches ahead, and one not found yields 0.
    if (f->dwOrdinal == ordinal) return ahead;
    if ((f->abPaneFlags[gUi.pane] & PF_MATCH)) ++ahead;
  }
  return 0;
}

void DrawCursorFileInfo(LONG index) {
  // Drawn before the range check, so the scroll thumb also follows a list that has become empty.
  conDrawScrollThumb(DWORD(std::max<LONG>(index, 0)), DWORD(std::max<LONG>(gView.count, 0)), gwFileRows, 1);
  if (!gView.list || index < 0 || index >= gView.count) return;
  const ENTRYHEAD* e = gView.list->apEntries[index];
  // The details need the statistics column, which the autoview and a split without statistics do
  // not have.
  if (!gaUiPane[gUi.pane].autoview && !(gUi.split && gwSplitStats == 0)) {
    // When both halves have their own statistics, the left pane's details end at the split and not
    // at the screen edge.
    const int edge = gUi.split && gwSplitStats == 2 && gwPaneSide == 0 ? gxSplitLast : gxLast;
    const WORD c = WORD(edge - 15);
    char text[40];
    const SUBDIRINFO* dir = EntryParent(e);
    if (gaUiPane[gUi.pane].viewMode == VIEW_GLOBAL && dir && dir->pdi) {
      const DISKINFO* pdi = dir->pdi;
      // The label is cut or padded to exactly 13 characters, so a short one erases what a longer
      // one left.
      std::snprintf(text, sizeof text, "%c:%-13.13s", pdi->cDrive, pdi->szLabel);
      conPutText(4, c, text, gAttrWindow);
      // A free-space value with the top bit set means unknown; the word is padded to 19
      // characters, the length of the number picture.
      if (LONGLONG(pdi->qwFree) < 0)
        std::snprintf(text, sizeof text, "%19s", "unknown");
      else
        uiFormatNumber(text, LONGLONG(pdi->qwFree), "###,###,###,###,###");
      conPutText(6, WORD(c - 4), text, gAttrWindow);
    }
    WCHAR name[64] = {};
    FitNameExt(name, index);
    conPutTextW(19, WORD(c - 5), name, gAttrWindow);
    uiFormatNumber(text, LONGLONG(std::min<QWORD>(e->qwSize, QWORD(INT64_MAX))), "###,###,###,###");
    conPutText(20, c, text, gAttrWindow);
    if (gnRows > 25) PutAttributeLetters(21, WORD(c + 9), e->wAttrib);
    if (gnRows > 26) conPutText(22, WORD(c - gScreenOptions.wDateExtra + 7), qioFormatDate(e->stWritten.dwDate), gAttrWindow);
    if (gnRows > 27) {
      char time[kQioTimeTextSize];
      // The 12-hour text starts three cells further left to make room for its longer form.
      conPutText(23, WORD(gf12HourClock ? c + 3 : c + 6), qioFormatTime(time, e->stWritten.dwTime), gAttrWindow);
    }
  }
  FilePositionCounter(0, 0, index, gView.count);
  if (gConsoleOptions.bTitleFlags & 0x02) ShowEntryInTitle(e);
  if (!(gConsoleOptions.bTitleFlags & 0x10) && EntryParent(e)) {
    // In a directory list the path is that of the entry itself; for a file it is that of the
    // directory holding it.
    const SUBDIRINFO* dir = e->isDirectory() && dirEntries() ? static_cast<const SUBDIRINFO*>(e) : EntryParent(e);
    if (dir->pszFullName) DrawEntryPathLine(dir->pszFullName);
  }
}

// Draws in row 0, and only in views that can list entries of several directories; directory,
// archive and autoview windows leave the row alone.
void DrawEntryPathLine(const WCHAR* path) {
  const WORD view = gaUiPane[gUi.pane].viewMode;
  if (view == VIEW_DIRECTORY || view == VIEW_ARCHIVE || gaUiPane[gUi.pane].autoview || !path) return;
  const WORD col = rightSide() ? WORD(gxSplit + 1) : 1;
  int width;
  if (rightSide() && gwSplitStats == 1)
    width = gwTreeWidth + 1;
  else if (rightSide() && gwSplitStats == 2)
    width = gwTreeWidth;
  else
    width = gUi.split ? gxSplitLast : gxLast - 22;
  width = std::clamp(width, 1, 260);
  WCHAR fitted[kGridCols + 1];
  FitPathMiddle(fitted, path, width);
  conPutTextW(0, col, fitted, gAttrFrames);
  // Colours only the cells the path fills, so a path of 12 characters in a field of 57 gets 12
  // coloured cells.
  if (view == VIEW_BRANCH && gCurrPathColor.bAttr)
    conSetAttrRun(0, col, gCurrPathColor.bAttr, WORD(std::min<size_t>(wcslen(path), size_t(width))));
}
