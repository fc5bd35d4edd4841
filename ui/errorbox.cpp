// The central error reporter: the message-line report and the error box with its modes, the skip
// memory, the time-out answer and the reconnection of network drives.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/checkedfolders.h"
#include "platform/codepage.h"
#include "platform/console.h"
#include "platform/window.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "ui/busy.h"
#include "ui/errors.h"
#include "ui/hooks.h"
#include "ui/prompts.h"
#include "ui/questions.h"
#include "ui/screen.h"
#include "ui/services.h"

WCHAR gchOperationDrive = 0;
std::atomic<int> gfTaggedOperation{0};
int gnErrorQuiet = 0;
std::atomic<int> gfTaggedSearch{0};
std::atomic<int> gfLoggingDrives{0};
ERRORSKIPCODES gErrorSkipCodes;
std::atomic<WORD> gnErrorTimeout{0};
std::atomic<WORD> gyErrorTimeout{0};
std::atomic<ERROROPTIONS> gErrorOptions{ERROROPTIONS{}};

namespace {

constexpr size_t kPathChars = 1024;
constexpr size_t kPathWithMessage = 1425;
constexpr WORD kBoxTop = 6;

bool isCodeOneOf(int code, std::initializer_list<int> codes) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// The codes that always open the box.
bool boxClass(int code) {
  if ((code >= 17 && code <= 23) || (code >= 25 && code <= 27) || (code >= 29 && code <= 33)) return true;
  return isCodeOneOf(code, {1, 5, 6, 11, 15, 51, 53, 55, 58, 59, 64, 66, 67, 111, 121, 433, 999, 1117, 1351, 1392,
                        1785, 1920, 1921, 2404, 4350, 9990, 9991, int(0xC0000005), int(0xC0000006), int(0xC0000008),
                        int(0xC0000017)});
}

// A minimised console window comes back to the front (the terminal never is minimised).
void bringForward() {
  if (ghConWnd && IsIconic(ghConWnd)) {
    ShowWindow(ghConWnd, SW_RESTORE);
    SetForegroundWindow(ghConWnd);
  }
}

// The caller's letter; else the drive of the path the error is about, since a step that fails
// before the copy of its file begins has not named the operation's drive yet (or named the last
// file's target); else the operation's drive.
WCHAR driveLetter(WORD chDrive, const std::u16string& path) {
  const bool pathDrive = ((path[0] | 0x20) >= u'a' && (path[0] | 0x20) <= u'z') && path[1] == u':';
  WCHAR c = chDrive ? WCHAR(chDrive) : pathDrive ? path[0] : gchOperationDrive;
  return c >= u'a' && c <= u'z' ? WCHAR(c - 32) : c;
}

// Without a console the report goes to standard output and a key answers it: Esc (or the end of
// the input) cancels, R retries, S skips and N goes on where the report offers them, and any
// other key goes on from a message line and cancels a box.
int reportWithoutConsole(const char* text, int code, const std::u16string& path, bool box, bool offerSkip,
                         bool offerNext) {
  if (box)
    std::printf("Error: %s [%d] %s\n", text, code, wideToUtf8(path.c_str()).c_str());
  else
    std::printf("Error: %s\n", text);
  std::fflush(stdout);
  int key = _getch();
  if (key >= 'a' && key <= 'z') key -= 32;
  if (key == KEY_ESC || key < 0) return ERR_ANSWER_CANCEL;
  if (key == 'R') return ERR_ANSWER_RETRY;
  if (key == 'S' && offerSkip) return ERR_ANSWER_SKIP;
  if (key == 'N' && offerNext) return ERR_ANSWER_NEXT;
  return box ? ERR_ANSWER_CANCEL : ERR_ANSWER_NEXT;
}

// ---- The message-line report ----

int lineReport(int code) {
  // The program's own codes (9000 and up) have no code prefix.
  char text[140];
  if (code >= 9000)
    std::snprintf(text, sizeof text, "%s", ErrorLineText(code));
  else
    std::snprintf(text, sizeof text, "[%02d] %s", code, ErrorLineText(code));
  if (!ghConIn) return reportWithoutConsole(text, code, u"", false, false, false);
  BusyAside aside;
  uiEndMacroOnError();
  bool spaceError = code == ERROR_DISK_FULL || code == ERR_NOT_ENOUGH_SPACE;
  SavedScreen saved(gyMsg);
  const ErrorTextRows rows(utf8ToWide(text).c_str(), uiSkipHintsColumn(spaceError));
  uiShowSkipHints();
  if (spaceError) {
    conPutText(gyMsg, uiSkipHintsColumn(), "  ", gAttrFrames);
    uiPutKeyLabel(gyMsg, uiSkipHintsColumn(true), 0, 3, KEY_ENTER, u"\u25C4\u2500\u2518 OK");
  }
  uiBeep();
  ScreenStateScope shown(SCREEN_ERROR_LINE);
  if (gTaskbarState != TBPF_ERROR && gTaskbarState != TBPF_PAUSED) uiTaskbarSet(TBPF_ERROR);
  bringForward();
  KEYCODE key;
  do {
    key = kbdGetKey(0, 1);
    if (spaceError && key != KEY_ESC) key = KEY_ENTER;
  } while (key != KEY_ENTER && key != KEY_ESC);
  shown.giveBack();
  if (spaceError && key == KEY_ENTER && gfTaggedOperation && shown.saved() != SCREEN_ARCHIVE_FILES) {
    conClearBox(gyMsg, 0, gyMsg, 68, gAttrFrames);
    uiPushHotSpots();
    conPutText(gyMsg, 0, "OPTIONS:", gAttrFrames);
    uiPutKeyLabel(gyMsg, 23, 0, 1, 'r', u"Retry file");
    uiPutKeyLabel(gyMsg, 36, 0, 1, 's', u"Skip file");
    uiPutKeyLabel(gyMsg, 48, 0, 3, KEY_ENTER, shown.saved() == SCREEN_TREE ? u"\u25C4\u2500\u2518 next media" : u"\u25C4\u2500\u2518 new destination");
    key = kbdGetKey(0, 1);
    uiPopHotSpots();
  }
  if (gTaskbarState != TBPF_NOPROGRESS && gTaskbarState != TBPF_PAUSED) {
    uiTaskbarSet(TBPF_NOPROGRESS);
    uiTaskbarSet(TBPF_NORMAL);
  }
  saved.restore();
  switch (key) {
    case 'R': return ERR_ANSWER_RETRY;
    case 'S': return ERR_ANSWER_SKIP;
    case KEY_ESC: return ERR_ANSWER_CANCEL;
    default: return ERR_ANSWER_NEXT;
  }
}

// ---- The box ----

enum class BoxMode { Plain, TaggedSearch, LoggingDrives, TaggedOperation };

BoxMode boxMode() {
  if (gfTaggedSearch) return BoxMode::TaggedSearch;
  if (gfLoggingDrives) return BoxMode::LoggingDrives;
  if (gfTaggedOperation) return BoxMode::TaggedOperation;
  return BoxMode::Plain;
}

// The option line of a mode, with its hot letters in NORMAL and their hot spots.
struct Hot {
  WORD rowOffset, letterCol, first, last;
  KEYCODE key;
};

void drawOptions(WORD r, std::initializer_list<std::pair<WORD, const char*>> lines, std::initializer_list<Hot> hots) {
  WORD offset = 0;
  for (const auto& [col, textLine] : lines) conPutText(WORD(r + offset++), col, textLine, gAttrFrames);
  for (const Hot& h : hots) {
    conSetAttrRun(WORD(r + h.rowOffset), h.letterCol, gAttrNormal, 1);
    uiAddErrorHotSpot(WORD(r + h.rowOffset), h.first, WORD(h.last - h.first + 1), h.key);
  }
}

// The default answer's mark: the rest of its word in the BAR colour.
void markDefault(WORD r, BoxMode mode, char letter) {
  struct Mark {
    char letter;
    WORD rowOffset, first, last;
  };
  static constexpr Mark kSearch[] = {{'C', 0, 31, 35}, {'R', 0, 41, 44}, {'K', 2, 51, 53}, {'L', 3, 51, 53}};
  static constexpr Mark kTagged[] = {{'C', 0, 31, 35}, {'R', 0, 39, 42}, {'N', 0, 46, 48}, {'S', 1, 31, 33}};
  const Mark* begin = mode == BoxMode::TaggedSearch ? std::begin(kSearch) : std::begin(kTagged);
  const Mark* end = mode == BoxMode::TaggedSearch ? std::end(kSearch) : std::end(kTagged);
  for (const Mark* m = begin; m != end; ++m)
    if (m->letter == letter) conSetAttrRun(WORD(r + m->rowOffset), m->first, gAttrBar, WORD(m->last - m->first + 1));
}

void drawTimeoutLine(WORD row) {
  gyErrorTimeout = row;
  conPutText(row, 30, "Error timeout in:", gAttrFrames);
}

// Draws the mode's options from row r.
void drawModeOptions(WORD r, BoxMode mode, int code, bool offerSkip) {
  bool timeout = gErrorOptions.load().bTimeout != 0;
  switch (mode) {
    case BoxMode::TaggedSearch:
      drawOptions(r, {{23, "Press: Cancel or Retry"}, {30, "Skip file and Tag or Untag"},
                      {30, "Skip same error and Keep tags"}, {30, "Skip same error and Lose tags"}},
                  {{0, 30, 30, 35, 'C'}, {0, 40, 40, 44, 'R'}, {1, 44, 44, 46, 'T'}, {1, 51, 51, 55, 'U'},
                   {2, 50, 30, 58, 'K'}, {3, 50, 30, 58, 'L'}});
      if (timeout) {
        drawTimeoutLine(WORD(r + 4));
        markDefault(r, mode, gErrorOptions.load().chSearchDefault);
      }
      break;
    case BoxMode::LoggingDrives:
      drawOptions(r, {{23, "Press: Next drive  Retry"}, {30, "Skip all errors"}},
                  {{0, 30, 30, 39, 'N'}, {0, 42, 42, 46, 'R'}, {1, 30, 30, 44, 'S'}});
      break;
    case BoxMode::TaggedOperation:
      drawOptions(r, {{23, "Press: Cancel, Retry, Next file"}, {30, "Skip same error"}},
                  {{0, 30, 30, 35, 'C'}, {0, 38, 38, 42, 'R'}, {0, 45, 45, 53, 'N'}, {1, 30, 30, 44, 'S'}});
      if (timeout) {
        drawTimeoutLine(WORD(r + 2));
        markDefault(r, mode, gErrorOptions.load().chDefault);
      }
      break;
    case BoxMode::Plain:
      drawOptions(r, {{23, "Press: Cancel or Retry"}}, {{0, 30, 30, 35, 'C'}, {0, 40, 40, 44, 'R'}});
      if (offerSkip) {
        conPutText(r, 46, "or Skip", gAttrFrames);
        conSetAttrRun(r, 49, gAttrNormal, 1);
        uiAddErrorHotSpot(r, 49, 4, 'S');
      } else if (code == ERROR_CRC) {
        conPutText(r, 46, "or Ignore", gAttrFrames);
        conSetAttrRun(r, 49, gAttrNormal, 1);
        uiAddErrorHotSpot(r, 49, 6, 'I');
      }
      break;
  }
}

bool accepted(KEYCODE key, BoxMode mode, int code, bool offerSkip) {
  switch (key) {
    case KEY_ESC:
    case 'C':
    case 'R': return true;
    case 'N': return mode != BoxMode::Plain;
    case 'S': return mode != BoxMode::TaggedSearch && (mode != BoxMode::Plain || offerSkip);
    case 'I': return code == ERROR_CRC;
    case 'K':
    case 'L':
    case 'T':
    case 'U': return mode == BoxMode::TaggedSearch;
    case KEY_UP:
    case KEY_DOWN: return gaUiPane[gUi.pane].autoview != 0;
    default: return false;
  }
}

void rememberCode(int code, int slotAnswer, int sticky) {
  ERRORSKIPCODES& m = gErrorSkipCodes;
  int slot = 0;
  if (m.nSticky != 0) {
    slot = 4;
    for (int i = 1; i < 5; ++i)
      if (m.anCodes[i] == 0) {
        slot = i;
        break;
      }
  }
  m.anCodes[slot] = code;
  m.anAnswers[slot] = slotAnswer;
  m.nSticky = sticky;
}

void logAnswer(int code, int answer, int asked, const char* text, const std::u16string& path) {
  if (!path.empty() && (gErrorOptions.load().fLogRetried || asked != ERR_ANSWER_RETRY))
    if (gCoreHooks.logErrorEntry) gCoreHooks.logErrorEntry(code, answer, text, path.c_str());
}

void drawBox(WCHAR letter, int code, const char* text, const std::u16string& path, BoxMode mode, bool offerSkip) {
  int pathCols = uiTextColumns(path.c_str(), path.size());
  int extra = 0;
  if (pathCols > 38 && gxLast > 84) extra = std::min({int(gxLast) - 84, pathCols - 38, 900});
  std::vector<std::u16string> lines = uiWrapText(path, 38 + extra);
  // The error line with its code; one too long for the box goes on at its last blank within its
  // first 28 characters, and the path follows below the rows the line takes.
  char errorLine[96];
  if (unsigned(code) >= 0xC0000005u)
    std::snprintf(errorLine, sizeof errorLine, "%s [%05x]", text, unsigned(code));
  else
    std::snprintf(errorLine, sizeof errorLine, "%s [%d]", text, code);
  std::string first = errorLine, rest;
  if (int(first.size()) > extra + 30) {
    size_t blank = first.find_last_of(' ', 27);
    if (blank != std::string::npos) {
      rest = first.substr(blank + 1);
      first.resize(blank);
    }
  }
  int t = rest.empty() ? 1 : 2;
  int modeRows = 0;  // the rows of options and the count-down below the first options row
  if (mode == BoxMode::TaggedSearch) modeRows += 3;
  if (mode == BoxMode::LoggingDrives || mode == BoxMode::TaggedOperation) ++modeRows;
  if (mode != BoxMode::Plain && gErrorOptions.load().bTimeout) ++modeRows;
  // The options stay on the screen: a path with more rows than the room above them keeps its
  // first rows and its last ones, a row of "..." standing for the rest.
  const size_t room = size_t(std::max(int(gnRows) - 11 - t - modeRows, 4));
  if (lines.size() > room) {
    constexpr size_t kHeadRows = 2;
    lines.erase(lines.begin() + kHeadRows, lines.end() - long(room - kHeadRows - 1));
    lines.insert(lines.begin() + kHeadRows, u"...");
  }
  int p = int(lines.size());
  int l = p + t + 2 + modeRows;
  WORD r = WORD(10 + p + t);

  conClearBox(kBoxTop, 17, WORD(l + 10), WORD(extra + 62), gAttrBar);
  conClearBox(7, 20, WORD(l + 9), WORD(extra + 59), gAttrNormal);
  std::string edge(40, '\xDF'), side(40, ' '), bottom(40, '\xDC');
  uiPutStretchedLine(7, extra, ("\xDB" + edge + "\xDB").c_str());
  for (int row = 8; row <= l + 8; ++row) uiPutStretchedLine(WORD(row), extra, ("\xDB" + side + "\xDB").c_str());
  uiPutStretchedLine(WORD(l + 9), extra, ("\xDB" + bottom + "\xDB").c_str());

  conPutText(8, 22, "Device:", gAttrFrames);
  char device[32];
  std::snprintf(device, sizeof device, "Disk drive %c:", letter ? char(letter) : ' ');
  conPutText(8, 30, device, gAttrNormal);
  conPutText(10, 23, "Error:", gAttrFrames);
  conPutText(10, 30, first.c_str(), gAttrNormal);
  if (!rest.empty()) conPutText(11, 30, rest.c_str(), gAttrNormal);
  for (int i = 0; i < p; ++i)
    conPutTextWN(WORD(10 + t + i), 21, lines[size_t(i)].c_str(), int(lines[size_t(i)].size()), gAttrNormal);
  drawModeOptions(r, mode, code, offerSkip);
}

// Draws the box over the screen and reads keys until one answers it. The box stands until then:
// busy mode is set aside first (in the box's screen state, which shows the error on the taskbar),
// so that neither the spinner nor a progress redraw touches the screen until the box has put it
// back; busy mode comes back after that, drawing a running progress line over the screen put
// back. The count-down starts with the wait.
KEYCODE boxAnswer(WCHAR letter, int code, const char* text, const std::u16string& path, BoxMode mode, bool offerSkip) {
  gnErrorTimeout = 0;
  ScreenStateScope shown(SCREEN_ERROR_BOX);
  BusyAside aside;
  SavedScreen screen(0);
  drawBox(letter, code, text, path, mode, offerSkip);
  if (gErrorOptions.load().bTimeout != 1) bringForward();
  KEYCODE key;
  for (;;) {
    if (WORD tenths = ErrorTimeoutTenths(gErrorOptions.load().bTimeout)) gnErrorTimeout = tenths;
    uiBeep();
    key = kbdGetKey(0, 1);
    if (accepted(key, mode, code, offerSkip)) break;
  }
  screen.restore();
  uiAddErrorHotSpot(0, 0, 0, 0);
  shown.giveBack();
  return key;
}

}  // namespace

void uiSetOperationDrive(WCHAR letter) { gchOperationDrive = letter; }
void uiSetTaggedOperation(int on) { gfTaggedOperation = on; }
void uiSetTaggedSearch(int on) { gfTaggedSearch = on; }
void uiSetLoggingDrives(int on) { gfLoggingDrives = on; }
void uiSetStickyAnswer(int answer) { gErrorSkipCodes.nSticky = answer; }
void uiSetErrorQuiet(int quiet) { gnErrorQuiet = quiet; }
void uiSetErrorOptions(const ERROROPTIONS& options) { gErrorOptions = options; }

WORD ErrorTimeoutTenths(BYTE setting) {
  static constexpr WORD kTenths[9] = {0, 10, 30, 100, 300, 600, 1800, 6000, 18000};
  return setting < 9 ? kTenths[setting] : 0;
}

int ReportError(WORD chDrive, int nError, const WCHAR* pszPath) {
  if (gfTaggedOperation && isCodeOneOf(nError, {2, 3, 87, 123, 183})) return ErrorBox(chDrive, nError, false, pszPath);
  if (boxClass(nError)) return ErrorBox(chDrive, nError, false, pszPath);
  return lineReport(nError);
}

int ErrorBox(WORD chDrive, int nError, bool fOfferSkip, const WCHAR* pszPath) {
  // Quiet logging: outside a run over tagged items the box is not shown and skips quietly.
  if (gnErrorQuiet && !gfTaggedOperation) return ERR_ANSWER_SKIP;
  uiEndMacroOnError();
  std::u16string shown = ErrorPathShown(pszPath);
  // A folder on the way that changed since it was listed is named itself, not the entry in it.
  if (nError == int(ERROR_CANT_RESOLVE_FILENAME)) {
    const std::u16string folder = TakeCheckedFolderFault();
    if (!folder.empty()) shown = ErrorPathShown(folder.c_str());
  }
  WCHAR letter = driveLetter(chDrive, shown);
  const WCHAR drive[3] = {letter, u':', 0};
  if ((nError == ERROR_PATH_NOT_FOUND || nError == ERROR_INVALID_DRIVE) && letter && gCommandHooks.reconnectNetworkDrive && gCommandHooks.reconnectNetworkDrive(drive, 1, 0))
    return ERR_ANSWER_RETRY;
  const char* text = ErrorBoxText(nError);
  ERRORSKIPCODES& memory = gErrorSkipCodes;
  if (memory.nSticky != 0) {
    if (!gfTaggedOperation) return ERR_ANSWER_SKIP;
    for (int i = 0; i < 5; ++i)
      if (memory.anCodes[i] == nError) {
        int answer = gfTaggedSearch ? memory.anAnswers[i] : memory.nSticky;
        logAnswer(nError, answer, memory.nSticky, text, shown);
        return answer;
      }
  } else {
    memory = ERRORSKIPCODES{};
  }

  BoxMode mode = boxMode();
  if (!ghConIn)
    return reportWithoutConsole(text, nError, shown, true, mode != BoxMode::TaggedSearch && (mode != BoxMode::Plain || fOfferSkip),
                                mode != BoxMode::Plain);
  std::u16string path(shown, 0, std::min(shown.size(), kPathChars));
  if (letter && gRemoteDriveHooks.message) {
    const char* message = gRemoteDriveHooks.message(letter);
    if (message && *message) {
      int n = MultiByteToWideChar(CP_ACP, 0, message, -1, nullptr, 0);
      std::u16string wide(size_t(std::max(n, 1)), u'\0');
      if (n > 0) MultiByteToWideChar(CP_ACP, 0, message, -1, wide.data(), n);
      path += u" - ";
      path += wide.c_str();
      if (path.size() > kPathWithMessage) path.resize(kPathWithMessage);
    }
  }
  const KEYCODE key = boxAnswer(letter, nError, text, path, mode, fOfferSkip);

  int answer;
  switch (key) {
    case KEY_ESC:
    case 'C': answer = ERR_ANSWER_CANCEL; break;
    case 'I': answer = ERR_ANSWER_IGNORE; break;
    case 'N': answer = ERR_ANSWER_NEXT; break;
    case 'R': answer = ERR_ANSWER_RETRY; break;
    case 'S':
      answer = ERR_ANSWER_SKIP;
      rememberCode(nError, ERR_ANSWER_SKIP, ERR_ANSWER_SKIP);
      break;
    case 'K':
    case 'L':
      answer = key;
      rememberCode(nError, key, key);
      break;
    default: answer = key; break;  // T, U, Up and Down are returned as they are
  }
  if ((nError == ERROR_PATH_NOT_FOUND || nError == ERROR_INVALID_DRIVE) && answer == ERR_ANSWER_RETRY && letter &&
      std::find(gKnownDriveLetters, gKnownDriveLetters + gnKnownDriveLetters, BYTE(letter)) !=
          gKnownDriveLetters + gnKnownDriveLetters)
    if (gCommandHooks.reconnectNetworkDrive) gCommandHooks.reconnectNetworkDrive(drive, 1, 0);
  logAnswer(nError, answer, answer, text, shown);
  return answer;
}
