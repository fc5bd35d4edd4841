// The print commands: the PRINT menu, the options line and the target prompt, list prints
// (tree, path names, catalogue) and file prints (the cursor file, the tagged files).
#include "search/print.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "core/colorrules.h"
#include "core/model.h"
#include "core/neighbours.h"
#include "core/treelines.h"
#include "fs/faultpath.h"
#include "fs/packdate.h"
#include "fs/qio.h"
#include "launch/expand.h"
#include "platform/codepage.h"
#include "platform/winerror.h"
#include "platform/printer.h"
#include "platform/wstr.h"
#include "settings/options.h"
#include "ui/busy.h"
#include "ui/edit.h"
#include "ui/errors.h"
#include "ui/help.h"
#include "ui/history.h"
#include "ui/keys.h"
#include "ui/keytable.h"
#include "ui/progress.h"
#include "ui/prompts.h"
#include "ui/questions.h"
#include "ui/screen.h"
#include "views/filecursor.h"
#include "views/filelist.h"
#include "views/panels.h"

WCHAR gszListPrintTarget[PRINT_TARGET_CHARS + 1];
WCHAR gszFilePrintTarget[PRINT_TARGET_CHARS + 1];
WCHAR gszTaggedPrintTarget[PRINT_TARGET_CHARS + 1];
WORD gwListLinesPerPage, gwFileLinesPerPage, gwTaggedLinesPerPage;
BYTE gfFilePrintAsa, gfTaggedPrintAsa;
int gfPrintHeaders;

namespace {

constexpr char16_t kPrintDialogTarget[] = u"Windows Drivers";
constexpr char kWriteError[] = "Unable to write to device - disk full?";
constexpr size_t kFileLineBytes = 508;

PRINTTARGET gRunTarget;  // the clipboard target of a tagged run

std::string utf8(const WCHAR* s, size_t n = size_t(-1)) {
  if (n == size_t(-1)) n = wcslen(s);
  std::string out(n * 3 + 1, '\0');
  int m = WideCharToMultiByte(CP_UTF8, 0, s, int(n), out.data(), int(out.size()), nullptr, nullptr);
  out.resize(m > 0 ? size_t(m) : 0);
  return out;
}

std::string oemToUtf8(const char* s) {
  WCHAR wide[PATH_BUFFER_CHARS];
  int n = MultiByteToWideChar(437, 0, s, -1, wide, PATH_BUFFER_CHARS);
  return n > 0 ? utf8(wide, size_t(n - 1)) : std::string();
}

std::string number(LONGLONG value, const char* mask) {
  char text[64];
  uiFormatNumber(text, value, mask);
  return text;
}

std::string format(const char* fmt, auto... args) {
  char text[2048];
  snprintf(text, sizeof text, fmt, args...);
  return text;
}

void clearRow(WORD row) { conClearBox(row, 0, row, WORD(gnCols - 1), gAttrNormal); }

// No target chosen yet: the print service's default destination, else the first printer port.
void setDefaultTarget(WCHAR* target) {
  if (target[0]) return;
  DWORD cch = PRINT_TARGET_CHARS + 1;
  if (!GetDefaultPrinterW(target, &cch)) wcscpy(target, u"LPT1");
}

// The newest entry of a history list, or null.
const WCHAR* newestHistory(WORD kind) {
  HISTLIST* list = histListOfKind(kind);
  if (!list || !list->n) return nullptr;
  const WCHAR* text = list->items[0];
  return histIsModeChar(text[0]) ? text + 1 : text;
}

// "Unable to write to device: " with the target fitted to 38 characters.
void reportUnopenable(const WCHAR* target) {
  WCHAR fitted[64];
  FitPathMiddle(fitted, target, 38);
  ShowErrorTextW(0, qformat(u"Unable to write to device: %s", fitted).c_str());
}

void reportWriteError(int busy) {
  uiEndMacroOnError();
  ShowErrorText(busy, kWriteError);
}

// The target as typed, made ready to open: a leading single backslash gets the current drive,
// trailing blanks go, '%' parameters are expanded. 0, or 206 for an expansion that does not fit.
[[nodiscard]] DWORD prepareTarget(WCHAR* target, LONG fileIndex) {
  size_t n = wcslen(target);
  while (n && target[n - 1] == ' ') target[--n] = 0;
  if (target[0] == '\\' && target[1] != '\\' && gView.pdi && n + 2 <= PRINT_TARGET_CHARS) {
    memmove(target + 2, target, (n + 1) * sizeof(WCHAR));
    target[0] = WCHAR(gView.pdi->cDrive);
    target[1] = ':';
  }
  if (_wcsicmp(target, kPrintDialogTarget) == 0) {
    conPutText(gyMsg, 10, "Select printer from Windows Print dialog", gAttrNormal);
  } else if (wcschr(target, '%')) {
    // A target cut to its field could name another file: one that does not fit is refused.
    WCHAR expanded[PRINT_TARGET_CHARS + 1] = {};
    if (ExpandCommandParameters(DWORD(fileIndex), expanded, PRINT_TARGET_CHARS + 1, target, 0, QUOTE_OFF) != 0)
      return ERROR_FILENAME_EXCED_RANGE;
    wcscpy(target, expanded);
  }
  return 0;
}

// The drive a path names, else the current disk's.
WORD driveOf(const WCHAR* path) {
  if (path[0] && path[1] == ':') return WORD(path[0]);
  return gView.pdi ? WORD(gView.pdi->cDrive) : 0;
}

// A failed file print reported with the file's folder and drive: the answer.
int reportFileError(const WCHAR* path, int error) {
  std::u16string folder(path);
  if (const size_t slash = folder.rfind(u'\\'); slash != std::u16string::npos) folder.resize(slash);
  return ReportError(driveOf(path), error, folder.c_str());
}

bool hasNextSibling(const SUBDIRINFO* n) {
  return n->psiNext && n->psiNext->psiParent == n->psiParent && n->psiParent != n;
}

// The printed tree line of a node.
std::string treeLine(const SUBDIRINFO* node) {
  std::string line;
  if (gHistToggles.bTreeSizeColumn) {
    WCHAR size[16];
    FormatTreeSizeColumn(node, size, 14);
    line += utf8(size) + ' ';
  }
  int indent = gwLevelIndent ? gwLevelIndent : 3;
  if (node->wLevel == 0) {
    line += utf8(node->pszFullName);
    if (node->pdi && node->pdi->szRemoteName[0]) line += ' ' + utf8(node->pdi->szRemoteName);
    return line;
  }
  int limit = std::min(993 / indent - 1, 511);
  // Ancestors from level 1 to the node's parent: a vertical line where that level continues.
  const SUBDIRINFO* chain[1024];
  int depth = 0;
  for (const SUBDIRINFO* a = node->psiParent; a && a->wLevel > 0 && depth < 1024; a = a->psiParent) chain[depth++] = a;
  int columns = 0;
  for (int i = depth - 1; i >= 0 && columns < limit - 1; --i, ++columns) {
    line += hasNextSibling(chain[i]) ? "\u2502" : " ";
    line += std::string(size_t(indent - 1), ' ');
  }
  line += hasNextSibling(node) ? "\u251C" : "\u2514";
  for (int i = 0; i < indent - 1; ++i) line += "\u2500";
  line += utf8(node->pszName ? node->pszName : node->pszFullName);
  return line;
}

std::string attributeLetters(WORD a) {
  std::string s;
  s += (a & 0x01) ? 'r' : '.';
  s += (a & 0x20) ? 'a' : '.';
  s += (a & 0x04) ? 's' : '.';
  s += (a & 0x02) ? 'h' : '.';
  return s;
}

std::string stampText(const PACKEDSTAMP& st) {
  char time[kQioTimeTextSize];
  return format("%s %s ", qioFormatDate(st.dwDate), qioFormatTime(time, st.dwTime));
}

// The bytes of the files of a directory and of every directory below it, counting only the
// directories whose files are read.
QWORD branchBytes(const SUBDIRINFO* top) {
  QWORD bytes = 0;
  for (const SUBDIRINFO* n = top; n; n = NextInBranch(n, top))
    if (n->bFilesRead == FILES_READ) bytes += n->qwBytes;
  return bytes;
}

// One list print's state between lines.
struct ListPrint {
  PRINTTARGET target{};
  int page = 1;
  int lines = 0;
  WORD linesPerPage = 0;
  bool failed = false;

  bool header() {
    if (linesPerPage == 0 && page > 1) return true;
    int n = PrintPageHeader(&target, page, &lines, gnStatFiles, gqwStatBytes, gnStatTagged, gqwStatTagBytes);
    return !(failed = n < 0);
  }
  bool newPage() {
    if (PrintLine(&target, "\f", 0, 0, 0) == 0xFFFF) return !(failed = true);
    ++page;
    lines = 0;
    return header();
  }
  bool put(const std::string& text) {
    if (failed) return false;
    if (lines == 0 && !header()) return false;
    int n = PrintLine(&target, text.c_str(), gHistToggles.bPrintWrap, gHistToggles.fPrintMargin, lines);
    if (n == 0xFFFF) return !(failed = true);
    lines += n;
    if (linesPerPage && lines >= linesPerPage) return newPage();
    return true;
  }
};

void printCatalogDirectory(ListPrint& p, SUBDIRINFO* dir) {
  bool dirs = gafDirEntries[gUi.pane] != 0;
  if (p.linesPerPage && p.linesPerPage - p.lines < 4 && p.lines > 0 && !p.newPage()) return;
  p.put("      Path: " + utf8(dir->pszFullName));
  p.put(format("          %s tagged %s using %s bytes\n", number(dir->anTagFiles[gUi.pane], "###,###,###").c_str(),
               dirs ? "directories" : "files", number(LONGLONG(dir->aqwTagBytes[gUi.pane]), "###,###,###,###").c_str()));
  p.put("");
  SUBDIRINFO* saved = gView.psi;
  SetCurrentDir(dir);
  BuildDirFileList(TRUE);
  int printed = 0;
  for (LONG i = 0; i < gView.count && gView.list && !p.failed; ++i) {
    const ENTRYHEAD* e = gView.list->apEntries[i];
    BYTE flags = e->abPaneFlags[gUi.pane];
    if (!(flags & PF_TAGGED) || !(flags & PF_MATCH)) continue;
    WCHAR name[260];
    GetEntryDisplayName(name, e);
    std::string shown = utf8(name);
    if (!gHistToggles.bPrintWrap && shown.size() > 256) {
      shown.resize(256);
      shown += '>';
    }
    QWORD size = dirs && e->isDirectory() ? branchBytes(static_cast<const SUBDIRINFO*>(e)) : e->qwSize;
    p.put(stampText(e->stWritten) + number(LONGLONG(size), "###,###,###,###") + ' ' +
          attributeLetters(e->wAttrib) + ' ' + shown);
    ++printed;
  }
  SetCurrentDir(saved);
  if (printed >= 4) p.put("");
}

// The options line for one kind of print with its remembered target and lines per page (and
// ASA flag); on Enter the choices are remembered and target and lpp hold them.
bool askOptions(int kind, const WCHAR* title, WCHAR* remembered, WORD* rememberedLpp, BYTE* asa, WCHAR* target,
                WORD* lpp) {
  setDefaultTarget(remembered);
  wcscpy(target, remembered);
  *lpp = *rememberedLpp;
  BYTE wrap = gHistToggles.bPrintWrap, margin = gHistToggles.fPrintMargin;
  if (PrintOptionsPrompt(kind, title, lpp, &wrap, &margin, target, asa) != 13) return false;
  histSetToggle(&HISTTOGGLES::bPrintWrap, wrap);
  histSetToggle(&HISTTOGGLES::fPrintMargin, margin);
  wcscpy(remembered, target);
  *rememberedLpp = *lpp;
  return true;
}

}  // namespace

int PrintPageHeader(PRINTTARGET* target, int page, int* lineCount, LONG files, QWORD bytes, LONG tagged,
                    QWORD taggedBytes) {
  char date[32] = {}, time[kQioTimeTextSize] = {};
  LOCALDATETIME now{};
  qioGetLocalDateTime(&now);
  snprintf(date, sizeof date, "%s", qioFormatDate(PackDate(now.wYear, now.bMonth, now.bDay)));
  qioFormatTime(time, PACKEDTIME(DWORD(now.bHour) << 27 | DWORD(now.bMinute) << 21 | DWORD(now.bSecond) << 15));
  std::string label = gView.pdi ? oemToUtf8(gView.pdi->szLabel) : std::string();
  std::string free = gView.pdi && LONGLONG(gView.pdi->qwFree) >= 0
                         ? number(LONGLONG(gView.pdi->qwFree), "###,###,###,###")
                         : format("%15s", "unknown");
  bool dirs = gafDirEntries[gUi.pane] != 0;
  const std::string lines[5] = {
      page ? format("      Disk Volume: %-25s%s  %s   Page %d\n", label.c_str(), date, time, page)
           : format("      Disk Volume: %-25s%s  %s\n", label.c_str(), date, time),
      format("                      Available space    %s bytes\n", free.c_str()),
      format("      %s logged files using %s bytes\n", number(files, "###,###,###").c_str(),
             number(LONGLONG(bytes), "###,###,###,###").c_str()),
      format("      %s tagged %s using %s bytes\n", number(tagged, "###,###,###").c_str(), dirs ? "directories" : "files",
             number(LONGLONG(taggedBytes), "###,###,###,###").c_str()),
      "\n"};
  for (const std::string& line : lines)
    if (PrintLine(target, line.c_str(), gHistToggles.bPrintWrap, gHistToggles.fPrintMargin, *lineCount) == 0xFFFF) return -1;
  *lineCount += 5;
  return 5;
}

KEYCODE PromptPrintTarget(WCHAR* target) {
  WCHAR saved[PRINT_TARGET_CHARS + 1];
  wcscpy(saved, target);
  WCHAR field[PRINT_TARGET_CHARS + 3];
  int step = 0;  // 0 blank, 1..N destinations, N+1 the chooser, N+2 the clipboard
  for (;;) {
    clearRow(gyCmd2);
    clearRow(gyMsg);
    conPutText(gyCmd2, 0, "Printer/Port/File name: ", gAttrFrames);
    conPutText(gyMsg, 27, "Tab Printers", gAttrNormal);
    uiShowHistoryHints();
    size_t n = wcslen(target);
    wcscpy(field, target);
    for (size_t i = n; i < PRINT_TARGET_CHARS; ++i) field[i] = ' ';
    field[PRINT_TARGET_CHARS] = 0;
    KEYCODE key = EditInputLine(gyCmd2, 24, field, 0, HIST_PRINTER, 0, 0, 0, 0, HELP_TOPIC_PRINT_TAGGED);
    size_t m = wcslen(field);
    while (m && field[m - 1] == ' ') field[--m] = 0;
    if (key == KEY_ESC) {
      wcscpy(target, saved);
      return key;
    }
    wcscpy(target, field);
    if (key != KEY_TAB && key != KEY_SHIFT_TAB) return key;
    int count = CountPrinters();
    step = (step + (key == KEY_TAB ? 1 : count + 2)) % (count + 3);
    if (step == 0)
      target[0] = 0;
    else if (step <= count)
      wcscpy(target, PrinterNameByIndex(step - 1));
    else
      wcscpy(target, step == count + 1 ? kPrintDialogTarget : u"CLIP:");
  }
}

void TakePrintHeaderDefault() { gfPrintHeaders = gConfig.fPrintHeaders != 0; }

namespace {

// The choices of the options line while it is open.
struct PrintChoices {
  WORD lpp;
  int headers;
  BYTE wrap;
  BYTE margin;
  BYTE asa;
  WCHAR target[PRINT_TARGET_CHARS + 1];
};

// The options line's starting choices: lines per page and the target from their histories, page
// headers as the last print left them.
PrintChoices startingChoices(WORD linesPerPage, BYTE wrap, BYTE margin, const WCHAR* target, const BYTE* asa) {
  PrintChoices c{linesPerPage, gfPrintHeaders, wrap, margin, BYTE(asa ? *asa : 0), {}};
  if (const WCHAR* last = newestHistory(HIST_PAGELINES)) c.lpp = WORD(_wtoi(last));
  if (c.headers && c.lpp == 0) c.lpp = 65;
  wcscpy(c.target, target);
  if (const WCHAR* last = newestHistory(HIST_PRINTER)) {
    wcsncpy(c.target, last, PRINT_TARGET_CHARS);
    c.target[PRINT_TARGET_CHARS] = 0;
  }
  setDefaultTarget(c.target);
  return c;
}

// Draws the options line: the title, each option with its value (headers and ASA for the file
// prints) and the target.
void drawChoices(const PrintChoices& c, int kind, const WCHAR* shownTitle, bool fileKinds) {
  clearRow(gyCmd1);
  clearRow(gyCmd2);
  clearRow(gyMsg);
  conPutText(gyCmd1, 0, "PRINT:", gAttrFrames);
  conPutTextW(gyCmd1, 7, shownTitle ? shownTitle : u"", kind == PRINT_FILE ? gAttrWindow : gAttrFrames);
  conPutText(gyMsg, 0, "Select option or press enter to print", gAttrNormal);
  char value[16];
  WORD base = fileKinds ? 14 : 0;
  if (fileKinds) {
    conPutText(gyCmd2, 0, "Headers (off)", gAttrNormal);
    conPutText(gyCmd2, 9, c.headers ? "on " : "off", gAttrNormal);
    conPutText(gyMsg, 39, "ASA (", gAttrNormal);
    conPutText(gyMsg, 44, c.asa ? "yes)" : "no )", gAttrNormal);
  }
  conPutText(gyCmd2, base, "Lines/page (  0)", gAttrNormal);
  snprintf(value, sizeof value, "%3u", unsigned(c.lpp));
  conPutText(gyCmd2, WORD(base + 12), value, gAttrNormal);
  conPutText(gyCmd2, WORD(base + 17), "Margin (0)", gAttrNormal);
  conPutText(gyCmd2, WORD(base + 25), c.margin ? "1" : "0", gAttrNormal);
  conPutText(gyCmd2, WORD(base + 28), "Wrap (0  )", gAttrNormal);
  snprintf(value, sizeof value, "%-3u", unsigned(c.wrap));
  conPutText(gyCmd2, WORD(base + 34), value, gAttrNormal);
  conPutText(gyCmd2, WORD(base + 39), "Print to:    ", gAttrNormal);
  // The target's own characters, as many as the row holds; the row was cleared above.
  int room = std::min(int(gnCols) - (base + 49), int(wcslen(c.target)));
  if (room > 0) conPutTextWN(gyCmd2, WORD(base + 49), c.target, room, gAttrNormal);
}

// 'L': the number of lines per page asked on the prompt rows (0 turns headers off).
void askLinesPerPage(PrintChoices& c) {
  clearRow(gyCmd2);
  clearRow(gyMsg);
  conPutText(gyCmd2, 0, "Number of lines per page: 0", gAttrNormal);
  conPutText(gyMsg, 0, "Enter new value (0 = no form feeds)", gAttrNormal);
  WCHAR field[8];
  qswprintf(field, 8, u"%-3u", unsigned(c.lpp));
  if (EditInputLine(gyCmd2, 26, field, '0', HIST_PAGELINES, 0, 0, 0, 0, 0) == KEY_ENTER) {
    c.lpp = WORD(_wtoi(field));
    if (c.lpp == 0) c.headers = 0;
  }
}

// An option key of the options line: F1 help, A ASA, H headers, M margin, W wrap, P target, L lines.
void changeChoice(PrintChoices& c, KEYCODE key, bool fileKinds) {
  // The options of a file print are its command's first prompt; those of the PRINT menu's choices
  // come after the menu.
  if (key == KEY_F1) ShowHelp(fileKinds ? commandHelpTopic() : WORD(HELP_TOPIC_PRINT));
  if (fileKinds && key == 'A') c.asa = !c.asa;
  if (fileKinds && key == 'H') {
    c.headers = !c.headers;
    if (c.headers && c.lpp == 0) c.lpp = 65;
  }
  if (key == 'M') c.margin = !c.margin;
  if (key == 'W') c.wrap = c.wrap == 0 ? 75 : c.wrap == 75 ? 80 : c.wrap == 80 ? 132 : 0;
  if (key == 'P') PromptPrintTarget(c.target);
  if (key == 'L') askLinesPerPage(c);
}

}  // namespace

int PrintOptionsPrompt(int kind, const WCHAR* title, WORD* linesPerPage, BYTE* wrap, BYTE* margin, WCHAR* target,
                       BYTE* asa) {
  PrintChoices c = startingChoices(*linesPerPage, *wrap, *margin, target, asa);
  bool fileKinds = kind == PRINT_FILE || kind == PRINT_TAGGED;
  const ScreenStateScope shown(fileKinds ? SCREEN_PRINT_OPTIONS : SCREEN_PRINT_BARE);
  static const char16_t* const kTitles[] = {nullptr, u"All tagged files", nullptr, u"Path names", u"Tree"};
  const WCHAR* shownTitle = kind == PRINT_FILE ? title
                            : kind == PRINT_CATALOG
                                ? (gafDirEntries[gUi.pane] ? u"Catalog of tagged directories" : u"Catalog of tagged files")
                                : kTitles[kind];
  int result = 27;
  for (;;) {
    drawChoices(c, kind, shownTitle, fileKinds);
    KEYCODE key = kbdGetKey(0, 1);
    if (key == KEY_ENTER) {
      *linesPerPage = c.lpp;
      *wrap = c.wrap;
      *margin = c.margin;
      if (asa) *asa = c.asa;
      gfPrintHeaders = c.headers;
      wcscpy(target, c.target);
      result = 13;
      break;
    }
    if (key == KEY_ESC) break;
    changeChoice(c, key, fileKinds);
  }
  return result;
}

PrintOutcome PrintCommand(int kind) {
  WCHAR target[PRINT_TARGET_CHARS + 1];
  WORD lpp = 0;
  if (!askOptions(kind, nullptr, gszListPrintTarget, &gwListLinesPerPage, nullptr, target, &lpp))
    return {CmdCancelled()};
  if (DWORD rc = prepareTarget(target, -1)) {
    (void)ReportError(driveOf(target), int(rc), target);
    return {CmdFailed(rc)};
  }
  bool dialog = _wcsicmp(target, kPrintDialogTarget) == 0;

  ListPrint p;
  int opened = OpenPrintTarget(target, &p.target, u"Quadrell");
  if (opened <= 0) {
    if (opened < 0 || dialog) return {CmdCancelled()};
    reportUnopenable(target);
    return {CmdFailed(ERROR_WRITE_FAULT)};
  }
  SetBusy(1);
  p.linesPerPage = p.target.fPagePrinter && lpp == 0 ? 60 : lpp;
  const TREEPICTURE& picture = gaTreeLines[gUi.pane];
  for (LONG i = gwTreeTopRow; i < picture.nLines && !p.failed; ++i) {
    SUBDIRINFO* node = picture.apNodes ? picture.apNodes[i] : nullptr;
    if (!node) break;
    if (kind == PRINT_TREE) {
      p.put(treeLine(node));
    } else if (kind == PRINT_PATHS) {
      if (node->wLevel == 0) continue;
      const WCHAR* path = node->pszFullName;
      if (!InArchiveWindow() && path[0] && path[1] == ':') path += 2;
      p.put("      " + utf8(path));
    } else if (node->anTagFiles[gUi.pane] > 0) {
      printCatalogDirectory(p, node);
    }
  }
  bool toFile = p.target.fClipboard || p.target.pFile || p.target.fDevice;
  bool formFeed = !p.target.fPagePrinter && !p.target.fClipboard;
  int closed = ClosePrintTarget(&p.target, formFeed);
  SetBusy(0);
  if (p.failed || !closed) {
    reportWriteError(0);
    return {CmdFailed(ERROR_WRITE_FAULT)};
  }
  return {CmdDone(), toFile};
}

namespace {

// How a file's lines are laid out on the target: page headers, lines per page (0: no pages),
// wrap and margin, and whether the first character of each line is an ASA control character.
struct PageLayout {
  int headers;
  WORD linesPerPage;
  BYTE wrap;
  BYTE margin;
  BYTE asa;
};

// One file print's state between lines: the target, the page and line reached, and how it ended.
struct FilePrint {
  PRINTTARGET* out;
  PageLayout layout;
  std::string headerText;  // size, attributes and stamp, for the page headers
  std::string folder;      // the file's folder, for the page headers
  std::string name;
  int page = 1;
  int lines = 0;
  bool failed = false;
  bool filePaged = false;  // the file's own form feeds made the pages
  bool cancelled = false;

  FilePrint(PRINTTARGET* target, const PageLayout& pages) : out(target), layout(pages) {}
  bool put(const std::string& text) {
    int n = PrintLine(out, text.c_str(), layout.wrap, layout.margin, lines);
    if (n == 0xFFFF) return !(failed = true);
    lines += n;
    return true;
  }
  // The page header, when headers are asked for and the page is still empty.
  bool topOfPage() {
    if (!layout.headers || lines) return true;
    return put("      Path: " + folder) &&
           put(format("      File: %s  %s   Page %d", name.c_str(), headerText.c_str(), page)) && put("");
  }
  bool newPage() {
    if (PrintLine(out, "\f", 0, 0, 0) == 0xFFFF) return !(failed = true);
    ++page;
    lines = 0;
    return true;
  }
};

// Reads one line of the file (at most kFileLineBytes; CR, LF, CR LF or NUL end it), counting the
// bytes read; false at the end of the file with nothing read.
bool readFileLine(FILE* source, std::string& line, LONGLONG& done, bool& eof) {
  line.clear();
  int c = 0;
  while (line.size() < kFileLineBytes && (c = fgetc(source)) != EOF) {
    ++done;
    if (c == '\r') {
      // CR LF is one line end.
      int next = fgetc(source);
      if (next == '\n')
        ++done;
      else if (next != EOF)
        ungetc(next, source);
    }
    if (c == '\r' || c == '\n' || c == 0) break;
    line += char(c);
  }
  if (c == EOF) {
    eof = true;
    if (line.empty()) return false;
  }
  return true;
}

// Prints one line: its ASA control character acted on, the page header first, and a new page after
// the file's own form feed or a full page; false when printing failed.
bool printFileLine(FilePrint& f, std::string& line) {
  const PageLayout& layout = f.layout;
  bool pages = line.find('\f') != std::string::npos;
  if (layout.asa && !line.empty()) {
    char control = line[0];
    line.erase(0, 1);
    if ((control == '0' || control == '+') && !f.put("")) return false;
    if (control == '-' && !(f.put("") && f.put(""))) return false;
    if (control == '1' && f.lines && !f.newPage()) return false;
  }
  if (!f.topOfPage() || !f.put(line)) return false;
  if (pages) {
    f.filePaged = true;
    ++f.page;
    f.lines = 0;
  } else if (layout.linesPerPage && f.lines >= layout.linesPerPage && !f.newPage()) {
    return false;
  }
  return true;
}

// Prints the file line by line until its end, a failed write or Esc, the progress shown for a
// file over 64 KiB.
void printFileLines(FilePrint& f, FILE* source) {
  LARGE_INTEGER size{};
  fseek(source, 0, SEEK_END);
  size.QuadPart = ftell(source);
  fseek(source, 0, SEEK_SET);
  bool progress = size.QuadPart > 65535;
  if (progress) ShowProgress(ProgressMode::Start, size.QuadPart);
  std::string line;
  LONGLONG done = 0, shown = 0;
  bool eof = false;
  while (!f.failed && !f.cancelled && !eof) {
    if (!readFileLine(source, line, done, eof)) break;
    if (progress && done - shown >= 65536) {
      ShowProgress(ProgressMode::AddBytes, done - shown);
      shown = done;
    }
    if (gfAbort && AskCancelOperation()) {
      f.cancelled = true;
      break;
    }
    if (!printFileLine(f, line)) break;
  }
  fclose(source);
  if (progress && size.QuadPart > shown) ShowProgress(ProgressMode::AddBytes, size.QuadPart - shown);
}

// The page headers' texts: the entry's size, attributes and stamp, and its folder.
void takeHeaderTexts(FilePrint& f, const ENTRYHEAD* entry, const WCHAR* path, const WCHAR* name) {
  f.headerText = number(LONGLONG(entry->qwSize), "####,###") + ' ' + attributeLetters(entry->wAttrib) + ' ' +
                 stampText(entry->stWritten);
  while (!f.headerText.empty() && f.headerText.back() == ' ') f.headerText.pop_back();
  WCHAR folder[PATH_BUFFER_CHARS];
  wcscpy(folder, path);
  if (WCHAR* slash = wcsrchr(folder, '\\')) slash[slash - folder <= 2 ? 1 : 0] = 0;
  f.folder = utf8(folder);
  if (f.folder.size() > 3) f.folder += '\\';
  f.name = utf8(name);
}

// Tells a write that failed while busy: ERROR_CANCELLED.
int tellWriteFailure() {
  SetBusy(0);
  reportWriteError(1);
  SetBusy(1);
  return ERROR_CANCELLED;
}

// Ends the print: a single file's target closed, a run's given its closing form feed; a failed
// write is told. The result: 0, or ERROR_CANCELLED after a failure or Esc.
int endFilePrint(FilePrint& f, int mode) {
  bool rawHolds = f.out->hPrinter && !f.out->fPagePrinter && f.lines;
  bool closingFeed = (f.lines && f.layout.linesPerPage) || rawHolds || f.filePaged;
  int closed = 1;
  if (mode == 0)
    closed = ClosePrintTarget(f.out, closingFeed);
  else if (closingFeed && !f.failed)
    f.failed = PrintLine(f.out, "\f", 0, 0, 0) == 0xFFFF;
  if (f.failed || !closed) return tellWriteFailure();
  return f.cancelled ? ERROR_CANCELLED : 0;
}

// Opens the file to print: its error code when it cannot be read (the path kept for the box).
DWORD openSource(const WCHAR* path, FILE** source) {
  errno = 0;
  *source = qioFopen(path, u"rb");
  if (*source) return 0;
  // The stream call leaves its reason in errno.
  const int reason = errno;
  qioSetFaultPath(path);
  return reason ? winErrorFromErrno(reason) : ERROR_FILE_NOT_FOUND;
}

// Shows which file is printed on the prompt rows.
void showPrinting(const WCHAR* name) {
  clearRow(gyCmd1);
  clearRow(gyCmd2);
  clearRow(gyMsg);
  conPutText(gyCmd1, 0, "Printing:", gAttrNormal);
  conPutTextW(gyCmd1, 10, name, gAttrWindow);
}

}  // namespace

int PrintFileContent(LONG listIndex, const WCHAR* target, int headers, WORD linesPerPage, BYTE wrap, BYTE margin,
                     BYTE asa, int mode) {
  if (mode == 3) return ClosePrintTarget(&gRunTarget, 0) ? 0 : tellWriteFailure();
  if (mode == 2) {
    WCHAR clip[PRINT_TARGET_CHARS + 1] = u"CLIP:";
    gRunTarget = PRINTTARGET{};
    return OpenPrintTarget(clip, &gRunTarget, u"Quadrell") == 1 ? 0 : ERROR_CANCELLED;
  }
  if (!gView.list || listIndex < 0 || listIndex >= gView.count) return ERROR_INVALID_PARAMETER;
  const ENTRYHEAD* entry = gView.list->apEntries[listIndex];
  WCHAR path[PATH_BUFFER_CHARS], name[260];
  if (!GetEntryPath(path, entry)) return ERROR_BAD_PATHNAME;
  GetEntryDisplayName(name, entry);
  showPrinting(name);
  WCHAR t[PRINT_TARGET_CHARS + 1];
  wcscpy(t, target);
  if (DWORD rc = prepareTarget(t, listIndex)) return int(rc);
  bool dialog = _wcsicmp(t, kPrintDialogTarget) == 0;

  // The source first: an unreadable file leaves the target untouched.
  FILE* source = nullptr;
  if (DWORD error = openSource(path, &source)) return int(error);
  PRINTTARGET single{};
  PRINTTARGET* out = mode == 1 ? &gRunTarget : &single;
  if (mode == 0) {
    int opened = OpenPrintTarget(t, out, name, path);
    if (opened <= 0) {
      fclose(source);
      if (opened == 0 && !dialog) reportUnopenable(t);
      return ERROR_CANCELLED;
    }
  }
  FilePrint f(out, {headers, linesPerPage, wrap, margin, asa});
  if (asa) f.layout.headers = 0, f.layout.linesPerPage = 0;
  if (out->fPagePrinter && (asa || f.layout.linesPerPage == 0)) f.layout.linesPerPage = 60;
  takeHeaderTexts(f, entry, path, name);
  printFileLines(f, source);
  return endFilePrint(f, mode);
}

CmdResult PrintFile(LONG listIndex) {
  if (!gView.list || listIndex < 0 || listIndex >= gView.count) return CmdSkipped();
  const ENTRYHEAD* entry = gView.list->apEntries[listIndex];
  WCHAR path[PATH_BUFFER_CHARS], name[260];
  if (!GetEntryPath(path, entry)) {
    (void)ReportError(driveOf(path), ERROR_BAD_PATHNAME, nullptr);
    return CmdFailed(ERROR_BAD_PATHNAME);
  }
  GetEntryDisplayName(name, entry);
  WCHAR target[PRINT_TARGET_CHARS + 1];
  WORD lpp = 0;
  if (!askOptions(PRINT_FILE, name, gszFilePrintTarget, &gwFileLinesPerPage, &gfFilePrintAsa, target, &lpp))
    return CmdCancelled();
  if (!target[0]) return CmdCancelled();
  // The same refusal as the open's, which finds the file itself by identity: both cancel.
  if (_wcsicmp(target, name) == 0 || _wcsicmp(target, path) == 0) {
    uiEndMacroOnError();
    ShowErrorText(0, "Cannot print to same file");
    return CmdCancelled();
  }
  SetBusy(1);
  CmdResult result;
  for (;;) {
    int error = PrintFileContent(listIndex, target, gfPrintHeaders, lpp, gHistToggles.bPrintWrap, gHistToggles.fPrintMargin,
                                 gfFilePrintAsa, 0);
    if (error == 0) {
      result = CmdDone();
      break;
    }
    if (error == ERROR_CANCELLED) {
      result = CmdCancelled();
      break;
    }
    if (reportFileError(path, error) != ERR_ANSWER_RETRY) {
      result = CmdFailed(DWORD(error));
      break;
    }
  }
  SetBusy(0);
  return result;
}

CmdResult PrintTaggedFiles(WORD* cursorRow, WORD* cursorColumn) {
  WCHAR target[PRINT_TARGET_CHARS + 1];
  WORD lpp = 0;
  if (!askOptions(PRINT_TAGGED, nullptr, gszTaggedPrintTarget, &gwTaggedLinesPerPage, &gfTaggedPrintAsa, target,
                  &lpp))
    return CmdCancelled();
  SetBusy(1);
  // The cursor walks along with the run, so the user sees which file is printing.
  int row = *cursorRow, column = *cursorColumn;
  LONG at = FileCursorKey(KEY_HOME, &row, &column);
  for (LONG i = 0; i < gView.count && gView.list; ++i) {
    BYTE& flags = gView.list->apEntries[i]->abPaneFlags[gUi.pane];
    if ((flags & PF_TAGGED) && (flags & PF_MATCH)) flags |= PF_NOTDONE;
  }
  bool clipboard = _wcsicmp(target, u"CLIP:") == 0;
  if (clipboard && PrintFileContent(-1, target, 0, 0, 0, 0, 0, 2) != 0) {
    *cursorRow = WORD(row), *cursorColumn = WORD(column);
    SetBusy(0);
    return CmdCancelled();
  }
  int printed = 0;
  bool stop = false;
  DWORD passedOver = 0;  // the error of the last file passed over
  for (LONG i = 0; i < gView.count && gView.list && !stop; ++i) {
    BYTE& flags = gView.list->apEntries[i]->abPaneFlags[gUi.pane];
    if (!(flags & PF_NOTDONE)) continue;
    if (AskCancelOperation()) {
      stop = true;
      break;
    }
    at = MoveFileCursorTo(&row, &column, i, at, nullptr);
    for (;;) {
      int error = PrintFileContent(i, target, gfPrintHeaders, lpp, gHistToggles.bPrintWrap, gHistToggles.fPrintMargin, gfTaggedPrintAsa,
                                   clipboard ? 1 : 0);
      if (error == 0) {
        flags &= BYTE(~PF_NOTDONE);
        ++printed;
        break;
      }
      if (error == ERROR_CANCELLED) {
        stop = true;
        break;
      }
      WCHAR path[PATH_BUFFER_CHARS];
      const int answer = GetEntryPath(path, gView.list->apEntries[i]) ? reportFileError(path, error)
                                                                      : qioReportFault(driveOf(target), error);
      if (answer == ERR_ANSWER_RETRY) continue;
      if (answer == ERR_ANSWER_CANCEL) stop = true;
      else passedOver = DWORD(error);
      break;
    }
  }
  // A clipboard text that could not be written whole is told, and no file counts as printed.
  if (clipboard && PrintFileContent(-1, target, 0, 0, 0, 0, 0, 3) != 0) {
    printed = 0;
    stop = true;
  }
  *cursorRow = WORD(row), *cursorColumn = WORD(column);
  SetBusy(0);
  // The window takes its place again after any file went out, also when the run stopped on the way.
  if (printed) return CmdDone();
  if (stop) return CmdCancelled();
  return passedOver ? CmdFailed(passedOver) : CmdSkipped();
}

PrintOutcome PrintMenu() {
  const ScreenStateScope shown(SCREEN_PRINT_SELECT);
  clearRow(gyCmd1);
  clearRow(gyCmd2);
  clearRow(gyMsg);
  conPutText(gyCmd1, 0, "PRINT", gAttrFrames);
  conPutText(gyCmd2, 0, "COMMANDS", gAttrFrames);
  conPutText(gyCmd1, 10, gafDirEntries[gUi.pane] ? "Catalog of tagged dirs" : "Catalog of tagged files", gAttrNormal);
  conPutText(gyCmd1, 36, "Pathnames", gAttrNormal);
  conPutText(gyCmd1, 48, "Tree", gAttrNormal);
  uiShowHelpCancelHints();
  PrintOutcome result{CmdCancelled()};
  for (;;) {
    KEYCODE key = kbdGetKey(0, 1);
    int kind = key == 'C' ? PRINT_CATALOG : key == 'P' ? PRINT_PATHS : key == 'T' ? PRINT_TREE : -1;
    if (kind >= 0) {
      result = PrintCommand(kind);
      break;
    }
    if (key == KEY_F1) ShowHelp(commandHelpTopic());
    if (key == KEY_ESC) break;
  }
  return result;
}
