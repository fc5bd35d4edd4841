// The application menu's item list, its visible lines and the file QDR.QAM.
#include "launch/menufile.h"

#include <algorithm>
#include <cstring>

#include "fs/pathsvc.h"
#include "fs/qio.h"
#include "platform/codepage.h"
#include "platform/pathmap.h"
#include "platform/process.h"
#include "platform/textcompare.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "settings/savefile.h"
#include "ui/edit.h"
#include "ui/history.h"
#include "ui/keybars.h"
#include "ui/keys.h"
#include "ui/prompts.h"
#include "ui/questions.h"
#include "ui/screen.h"

// Keeps one menu as a singly linked list of items plus a vector of pointers to those not hidden
// under a collapsed item, and converts the list to and from the file's bytes. ReadMenuFile settles
// a path, reads and parses the file, swaps the new list in and has BuildMenuLines derive the
// vector and counts. WriteMenuFile picks the target path, copies the old file aside and replaces
// it with what MenuFileBytes makes of the list. All of this shares the globals below, so after a
// change of links, levels or collapse flags the vector is stale until BuildMenuLines runs or the
// caller adjusts it.
MENUITEM* gpMenuFirst = nullptr;
std::vector<MENUITEM*> gpMenuLines;
LONG gnMenuLines = 0;
LONG gnMenuItems = 0;
WCHAR gszMenuPath[PATH_BUFFER_CHARS];
int gfMenuReadOnly = 0;
int gfMenuNew = 0;
LONG gwMenuTop = 0;
LONG gwMenuRows = 19;
std::vector<std::u16string> gpMenuText;

void SetMenuWindowRows(LONG rows) { gwMenuRows = rows; }

void SetMenuTop(LONG top) { gwMenuTop = top; }

// Rewrites every pNext, so the old links don't matter and the last item ends the list. An item
// left out of the vector is neither freed nor reachable from gpMenuFirst any more.
void LinkMenuItems(const std::vector<MENUITEM*>& items) {
  gpMenuFirst = items.empty() ? nullptr : items[0];
  for (size_t i = 0; i < items.size(); ++i) items[i]->pNext = i + 1 < items.size() ? items[i + 1] : nullptr;
}

void LinkMenuItemAfter(MENUITEM* before, MENUITEM* item) {
  item->pNext = before->pNext;
  before->pNext = item;
}

// The item must be in the list: the search for its predecessor has no other end.
void UnlinkMenuItem(MENUITEM* item) {
  if (gpMenuFirst == item) {
    gpMenuFirst = item->pNext;
  } else {
    MENUITEM* before = gpMenuFirst;
    while (before->pNext != item) before = before->pNext;
    before->pNext = item->pNext;
  }
  item->pNext = nullptr;
}

// Counts one item and one line, which fits an item that hides no sub-items. `line` may equal the
// current number of lines, which appends.
void OpenMenuLine(LONG line, MENUITEM* item) {
  gpMenuLines.insert(gpMenuLines.begin() + line, item);
  ++gnMenuItems;
  ++gnMenuLines;
}

void CloseMenuLine(LONG line) {
  gpMenuLines.erase(gpMenuLines.begin() + line);
  --gnMenuItems;
  --gnMenuLines;
}

void SetMenuText(std::vector<std::u16string> text) { gpMenuText = std::move(text); }

namespace {

constexpr size_t kHeaderBytes = 32;
// The 32 header bytes and the smallest record: 0x00 0xFF, level, flag and the NUL of an empty
// title.
constexpr size_t kMinFileBytes = 37;
constexpr char kMenuSignature[] = "PlotMenu (tm)";  // bytes 3 to 15

void putWord(std::string& out, LONG value) {
  // Values outside 16 bits are clamped, not wrapped: -1 is stored as 0 and 70000 as 65535.
  const unsigned v = unsigned(std::clamp<LONG>(value, 0, 0xFFFF));
  out.push_back(char(v & 0xFF));
  out.push_back(char(v >> 8));
}

LONG wordAt(std::string_view bytes, size_t at) {
  // The BYTE casts keep bytes from 0x80 up from being sign-extended: 0x2C 0x01 gives 300. The
  // caller makes sure that at + 1 lies inside the bytes.
  return LONG(BYTE(bytes[at])) | LONG(BYTE(bytes[at + 1])) << 8;
}

// The NUL-terminated text at `pos` (ending at the end of the bytes when it has no NUL); `pos`
// moves past its NUL.
std::string_view textAt(std::string_view bytes, size_t& pos) {
  size_t end = bytes.find('\0', pos);
  if (end == std::string_view::npos) end = bytes.size();
  std::string_view text = bytes.substr(pos, end - pos);
  // Without a NUL, end + 1 would lie past the bytes; the limit keeps `pos` a valid position for
  // the callers' comparisons and the next substr.
  pos = std::min(end + 1, bytes.size());
  return text;
}

// Where the file's title line shows the path: from column 12 to the last column less 21.
void blankTitlePath(WORD from) {
  // On 80 columns with `from` 12 this clears columns 12 to 58. A screen too narrow for the area is
  // left alone, which also keeps the right column from falling before the left one.
  if (gnCols > 22 + from) conClearBox(0, from, 0, WORD(gnCols - 22), gAttrFramesAlt);
}

std::u16string nameOf(const std::u16string& path) {
  size_t slash = path.rfind(u'\\');
  return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

void setMenuVariable() { SetEnvironmentVariableW(u"#QTMenu", gszMenuPath); }

// The path the file is found under: gszMenuPath as it is, or the newest menu file of the history,
// or QDR.QAM in the start folder.
void settleChosenPath() {
  if (gszMenuPath[0]) return;
  HISTLIST* list = histListOfKind(HIST_MENUFILE);
  // The path starts at the entry's second character; testing the first one for NUL keeps the + 1
  // inside the text.
  if (list && list->n && list->items[0] && list->items[0][0]) {
    ResolveTypedPath(gszMenuPath, list->items[0] + 1);
    return;
  }
  std::u16string path = gszStartDir;
  if (path.empty() || path.back() != u'\\') path += u'\\';
  path += u"QDR.QAM";
  // A longer path is not stored, so gszMenuPath stays empty and the callers see that nothing was
  // chosen.
  if (path.size() <= 1024) wcscpy(gszMenuPath, path.c_str());
}

// Callers may pass gszMenuPath itself: the conversion to a u16string copies it before the buffer
// is written. Text beyond 1024 characters is cut.
void setMenuPath(const std::u16string& path) {
  const size_t n = std::min<size_t>(path.size(), 1024);
  std::copy_n(path.data(), n, gszMenuPath);
  gszMenuPath[n] = 0;
}

// The one-item menu of a new file.
void buildDefaultMenu() {
  FreeMenuItems();
  gpMenuFirst = NewMenuItem(kMenuBanner, 0);
  gfMenuNew = 1;
  // Column 11 lies left of the path area, so drawing the path again leaves the star in place.
  conPutText(0, 11, "*", gAttrFramesAlt);
}

int reportWriteFailure(const std::u16string& path) {
  std::u16string text = u"Cannot write to: [" + path + u"]";
  ShowErrorTextW(0, text.c_str());
  ShowKeyBar(0, 1);
  return 0;
}

// No separator is put between the folder and the name.
std::u16string dataFolderPath(const std::u16string& name) { return std::u16string(gszDataDir) + name; }

}  // namespace

std::u16string MenuTextWide(std::string_view oem) {
  if (oem.empty()) return {};
  std::u16string wide(oem.size(), u'\0');
  const int n = MultiByteToWideChar(CP_OEMCP, 0, oem.data(), int(oem.size()), wide.data(), int(wide.size()));
  // A failed conversion gives an empty text instead of one filled with NULs.
  wide.resize(size_t(std::max(n, 0)));
  return wide;
}

bool MenuTextOem(std::u16string_view text, std::string* oem) {
  std::string out(text.size() * 2 + 1, '\0');
  BOOL lost = FALSE;
  // Without WC_NO_BEST_FIT_CHARS a character could be swapped for a similar one without `lost`
  // being set, and the text would change unnoticed.
  const int n = text.empty() ? 0
                             : WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, text.data(), int(text.size()),
                                                   out.data(), int(out.size()), nullptr, &lost);
  if (lost || (n == 0 && !text.empty())) return false;
  out.resize(size_t(n));
  *oem = std::move(out);
  return true;
}

char* MenuTextDup(std::string_view text) {
  // Even an empty text gets an array of its own, so the result is never null and stays distinct
  // from the null that marks an empty line.
  char* copy = new char[text.size() + 1];
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = 0;
  return copy;
}

MENUITEM* NewMenuItem(std::string_view title, BYTE level) {
  return new MENUITEM{MenuTextDup(title), level, ' ', nullptr, nullptr};
}

MENULINE* NewMenuLine(const char* text) { return new MENULINE{text ? MenuTextDup(text) : nullptr, nullptr}; }

void FreeMenuLines(MENULINE* line) {
  while (line) {
    MENULINE* next = line->pNext;
    delete[] line->pszText;
    delete line;
    line = next;
  }
}

void FreeMenuItem(MENUITEM* item) {
  FreeMenuLines(item->pFirstLine);
  delete[] item->pszTitle;
  delete item;
}

void FreeMenuItems() {
  for (MENUITEM* item = gpMenuFirst; item;) {
    MENUITEM* next = item->pNext;
    FreeMenuItem(item);
    item = next;
  }
  gpMenuFirst = nullptr;
  // The vector points at the items just freed, so it must go with them. The two counts keep their
  // old values until BuildMenuLines or the caller sets them.
  gpMenuLines.clear();
}

std::string MenuFileBytes(const MENUITEM* first, LONG top, LONG row) {
  std::string out;
  out += '\x02';
  out += " QPlotMenu (tm)";
  out += '\x1A';
  out += '\0';
  putWord(out, top);
  putWord(out, row);
  out.append(9, '\0');
  out += '\x02';
  for (const MENUITEM* item = first; item; item = item->pNext) {
    // A placeholder (from stray bytes after the last record, or a file without records) is
    // written as an item without a title, so that the file stays a menu file when read again.
    out += '\0';
    out += '\xFF';
    out += char(item->bLevel);
    out += item->chFlag == '+' ? '\x40' : '\0';
    if (item->pszTitle) out += item->pszTitle;
    out += '\0';
    // Empty lines (null text) after the last text are dropped: "dir", null, "cls", null is written
    // as three lines. A script of nothing but null lines is written as no script.
    const MENULINE* last = nullptr;
    for (const MENULINE* line = item->pFirstLine; line; line = line->pNext)
      if (line->pszText) last = line;
    if (!last) continue;
    // Needs no end test, because `last` is known to be in this list.
    for (const MENULINE* line = item->pFirstLine;; line = line->pNext) {
      if (line->pszText && line->pszText[0]) {
        // The reader skips one 0xFE before a line and ends the script at a 0xFF in its first two
        // bytes: such a text goes out behind a 0xFE of its own.
        const std::string_view text = line->pszText;
        if (BYTE(text[0]) == 0xFE || BYTE(text[0]) == 0xFF || (text.size() > 1 && BYTE(text[1]) == 0xFF))
          out += '\xFE';
        out += text;
        out += '\0';
      } else {
        // A bare NUL as the first line would make the reader take the item for one without a
        // script.
        out += "\xFE";
        out += '\0';
      }
      if (line == last) break;
    }
  }
  return out;
}

bool ParseMenuFileBytes(std::string_view bytes, MENUITEM** first, LONG* top, LONG* row) {
  *first = nullptr;
  if (bytes.size() < kMinFileBytes || BYTE(bytes[0]) != 0x02 ||
      bytes.substr(3, sizeof kMenuSignature - 1) != kMenuSignature)
    return false;
  *top = wordAt(bytes, 18);
  *row = wordAt(bytes, 20);
  // Stays as a placeholder (null title, flag 0) when no record follows; the result is still true.
  MENUITEM* item = new MENUITEM{};
  *first = item;
  const size_t end = bytes.size();
  // The search starts behind top and row, whose bytes may themselves be 0xFF, as with a row of
  // 255.
  size_t pos = bytes.find('\xFF', 22);
  pos = pos == std::string_view::npos ? end : pos + 1;
  // `pos` stands on a level byte here. For 01 40 "A" 00 "dir" 00 00 FF the item gets level 1, '+',
  // title "A" and one line; the 00 FF of the next record ends the script.
  while (pos + 1 < end) {
    item->bLevel = BYTE(bytes[pos]);
    item->chFlag = bytes[pos + 1] ? '+' : ' ';
    pos += 2;
    item->pszTitle = MenuTextDup(textAt(bytes, pos));
    // A NUL here is the start of the next record, so the item has no script. The first line is
    // read apart from the rest and keeps a non-null text even when empty; later empty lines become
    // null.
    if (pos < end && bytes[pos] != '\0' && BYTE(bytes[pos]) != 0xFF) {
      if (BYTE(bytes[pos]) == 0xFE) ++pos;
      MENULINE* line = NewMenuLine(nullptr);
      line->pszText = MenuTextDup(textAt(bytes, pos));
      item->pFirstLine = line;
      // Looks at two bytes because a record begins with 0x00 0xFF. The test against `end` lets a
      // single last byte still count as a line.
      while (pos < end && BYTE(bytes[pos]) != 0xFF && (pos + 1 >= end || BYTE(bytes[pos + 1]) != 0xFF)) {
        if (BYTE(bytes[pos]) == 0xFE) ++pos;
        std::string_view text = textAt(bytes, pos);
        line->pNext = NewMenuLine(nullptr);
        line = line->pNext;
        if (!text.empty()) line->pszText = MenuTextDup(text);
      }
    }
    // Fewer than two bytes can't hold a level and a flag, so no further item is added.
    if (pos + 1 >= end) break;
    item->pNext = new MENUITEM{};
    item = item->pNext;
    while (pos < end && bytes[pos] == '\0') ++pos;
    while (pos < end && BYTE(bytes[pos]) == 0xFF) ++pos;
  }
  return true;
}

// Levels 0 (collapsed), 1, 2, 0 give two lines and four items. Flags of hidden items are not
// looked at, but they stay set for when the parent is expanded. An empty menu returns -1.
int BuildMenuLines(int row) {
  gpMenuLines.clear();
  LONG items = 0;
  for (MENUITEM* item = gpMenuFirst; item;) {
    gpMenuLines.push_back(item);
    ++items;
    MENUITEM* next = item->pNext;
    if (item->chFlag == '+')
      while (next && next->bLevel > item->bLevel) {
        ++items;
        next = next->pNext;
      }
    item = next;
  }
  gnMenuLines = LONG(gpMenuLines.size());
  gnMenuItems = items;
  return row < gnMenuLines ? row : gnMenuLines - 1;
}

void DrawMenuFileName() {
  // Clears first, since a shorter path would leave the end of the longer one on the screen.
  blankTitlePath(12);
  conPutTextW(0, 12, gszMenuPath, gAttrFramesAlt);
}

int ChooseMenuFile(const WCHAR* path) {
  if (path) setMenuPath(path);
  settleChosenPath();
  if (!gszMenuPath[0] || qioGetFileAttributesW(gszMenuPath) == INVALID_FILE_ATTRIBUTES) {
    gszMenuPath[0] = 0;
    return 0;
  }
  // Set only once the file is known to exist, so the variable is not pointed at a missing file
  // here.
  setMenuVariable();
  return 1;
}

int ReadMenuFile(const WCHAR* path) {
  gnMenuItems = gnMenuLines = gwMenuTop = 0;
  gfMenuNew = 0;
  // Writable until a file found below says otherwise: a new menu started without a file is saved.
  gfMenuReadOnly = 0;
  blankTitlePath(13);
  FreeMenuItems();
  gpMenuText.assign(0, {});
  // The exits without a menu leave this placeholder as the list, with gnMenuItems at 0 and no
  // visible lines.
  gpMenuFirst = new MENUITEM{};

  bool foundHere = false;
  if (path) setMenuPath(path);
  settleChosenPath();
  if (gszMenuPath[0] && qioGetFileAttributesW(gszMenuPath) != INVALID_FILE_ATTRIBUTES) {
    setMenuVariable();
    foundHere = true;
  } else if (!path) {
    // Reached only without a `path`. A given path that is missing goes on to the open below, which
    // fails and brings the question whether to create it.
    gszMenuPath[0] = 0;
    const WCHAR* found = qioLocateDataFile(u"QDR.QAM");
    if (!found) found = qioLocateDataFile(u"QDR_MENU.DAT");
    if (!found) {
      ShowErrorText(0, "QDR.QAM Not found!");
      buildDefaultMenu();
      return BuildMenuLines(0);
    }
    setMenuPath(found);
  }

  WIN32_FIND_DATAW fd{};
  HANDLE find = qioFindFirstFileW(gszMenuPath, &fd);
  if (find != INVALID_HANDLE_VALUE) {
    gfMenuReadOnly = (fd.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    (void)qioFindClose(find);
  }

  FILE* file = qioFopen(gszMenuPath, u"rb");
  if (!file) {
    std::u16string question = u"Cannot open: [" + std::u16string(gszMenuPath) + u"] - create it?";
    if (uiAskErrorYesNoW(question.substr(0, 1024).c_str()) == 'Y') {
      // gszMenuPath is kept, so the new menu is later saved under the name asked for; no file is
      // created yet.
      buildDefaultMenu();
      return BuildMenuLines(0);
    }
    ShowKeyBar(0, 1);
    gszMenuPath[0] = 0;
    return 0;
  }
  std::string bytes;
  char block[65536];
  for (size_t n; (n = fread(block, 1, sizeof block, file)) > 0;) bytes.append(block, n);
  fclose(file);

  MENUITEM* first = nullptr;
  LONG top = 0, row = 0;
  // Parsing goes into a local list, and a refused file allocates nothing, so there is nothing to
  // free on this way out.
  if (!ParseMenuFileBytes(bytes, &first, &top, &row)) {
    std::u16string text = u"Invalid menu file: [" + std::u16string(gszMenuPath) + u"]";
    ShowErrorTextW(0, text.c_str());
    ShowKeyBar(0, 1);
    return 0;
  }
  FreeMenuItems();
  gpMenuFirst = first;
  gwMenuTop = top;
  if (row >= gwMenuRows) {
    gwMenuTop += row - gwMenuRows + 1;
    row = gwMenuRows - 1;
  }
  // Files found by qioLocateDataFile do not enter the history.
  if (foundHere) histAddItem(HIST_MENUFILE, gszMenuPath);
  DrawMenuFileName();
  return BuildMenuLines(row);
}

int WriteMenuFile(int row) {
  if (gfMenuReadOnly) return 0;
  std::u16string path = gszMenuPath;
  // A missing path, a bare name and a path under the program files folder are all redirected to
  // the data folder.
  if (path.empty()) {
    path = dataFolderPath(u"QDR.QAM");
  } else if (path.find(u'\\') == std::u16string::npos) {
    path = dataFolderPath(path);
  } else if (gszProgramFilesDir[0] && FindTextNoCase(path.c_str(), gszProgramFilesDir)) {
    path = dataFolderPath(nameOf(path));
  }
  // The extension is looked for in the name alone, so a dot in a folder name doesn't count.
  // QDR_MENU.DAT is read but never written: its menu is saved as QDR.QAM beside it.
  const std::u16string name = nameOf(path);
  if (_wcsicmp(name.c_str(), u"QDR_MENU.DAT") == 0)
    path = path.substr(0, path.size() - name.size()) + u"QDR.QAM";
  else if (name.find(u'.') == std::u16string::npos)
    path += u".QAM";
  // From here on gszMenuPath names the target, even if the write fails.
  setMenuPath(path);
  DrawMenuFileName();

  // The name has a dot by now, so rfind finds its extension: TOOLS.QAM gives TOOLS.QA$.
  const std::u16string backup = path.substr(0, path.rfind(u'.')) + u".QA$";
  if (path.size() > QDR_MAX_PATH || backup.size() > QDR_MAX_PATH) return reportWriteFailure(backup);
  // No old file just means a first save. Any other failed copy stops here, before the menu file is
  // touched.
  if (!qioCopyFileW(path.c_str(), backup.c_str(), FALSE) && GetLastError() != ERROR_FILE_NOT_FOUND)
    return reportWriteFailure(backup);
  const std::string bytes = MenuFileBytes(gpMenuFirst, gwMenuTop, row);
  if (ReplaceFileBytes(path.c_str(), std::span(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size())) != 0)
    return reportWriteFailure(path);
  gfMenuNew = 0;
  return 1;
}

int MenuFilePrompt() {
  std::u16string typed = gszMenuPath;
  for (;;) {
    conClearBox(gyCmd1, 0, gyMsg, WORD(gnCols - 1), gAttrFrames);
    uiClearHotSpots(0);
    conPutText(gyCmd1, 0, "MENU:", gAttrFrames);
    conPutText(gyMsg, 0, "Enter menu filename.qam", gAttrFrames);
    uiShowHistoryHints();
    WCHAR field[1026];
    uiFillBlanks(field, 1024);
    // The text is laid over a field of blanks without a NUL of its own; the blanks behind it are
    // trimmed after editing.
    std::copy_n(typed.data(), std::min<size_t>(typed.size(), 1024), field);
    field[1024] = 0;
    if (EditInputLine(gyCmd1, 7, field, 'x', HIST_MENUFILE, 2, 0, 1, 0, 16) != KEY_ENTER) return -1;
    uiTrimTrailing(field);
    typed = field;
    std::u16string text = typed;
    if (text.find(u'.') == std::u16string::npos) text += u".QAM";
    WCHAR resolved[QDR_MAX_PATH + 1];
    ResolveTypedPath(resolved, text.c_str());
    // Asks again with the text as typed, without the added extension.
    if (!resolved[0]) continue;
    // A resolved path is always drive-absolute: it is read, and a file that is not there brings
    // the question whether to create it.
    setMenuPath(resolved);
    return ReadMenuFile(gszMenuPath);
  }
}
