// The error log: entries written while a run over tagged items answers errors, the box at its end,
// and saving a copy of the whole log or of the last run.
#include "core/errorlog.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "fs/faultpath.h"
#include "settings/colors.h"
#include "core/dircmds.h"
#include "core/neighbours.h"
#include "settings/options.h"
#include "fs/pathsvc.h"
#include "fs/qio.h"
#include "fs/remote.h"
#include "ui/edit.h"
#include "ui/errors.h"
#include "ui/helptext.h"
#include "ui/history.h"
#include "ui/prompts.h"
#include "ui/screen.h"
#include "ui/services.h"
#include "platform/fileapi.h"
#include "platform/time.h"
#include "platform/winerror.h"
#include "platform/wstr.h"

// Collects the errors of a run in a UTF-16 text file and offers that file to the user when the run
// ends. ErrorLog is called with a start, then entries, then an end. The start only prepares the
// header text here; the first entry writes it, so a run without errors adds nothing to the file.
// The end opens a box if errors were counted, from which the log can be viewed or saved. This
// state is global, so it serves one run at a time.
char gszErrorLogHeader[300];
// Byte offset of the newest header in the log; saveLastRun copies from here to the end.
DWORD gdwErrorLogHeaderPos = 0;
DWORD gnErrorsLogged = 0;
// The answer to a failed save. ERR_ANSWER_NEXT keeps the save dialog open; other values let it
// close.
DWORD gnLogSaveAnswer = 0;

namespace {

// Has no terminating zero, so its length of 1 is passed wherever a string is made from it.
constexpr WCHAR kByteOrderMark[] = {0xFEFF};
constexpr int kSaveFieldLength = 259;

// The date of the date settings with a leading zero, and the time, as the log writes them.
std::string logDate() {
  char date[32];
  uiDateString(date);
  // A one-digit first part comes padded with a blank, which becomes a zero.
  if (date[0] == ' ') date[0] = '0';
  return date;
}

std::string logTime() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  char time[24];
  std::snprintf(time, sizeof time, "%02d:%02d:%02d", now.wHour, now.wMinute, now.wSecond);
  return time;
}

char answerLetter(DWORD answer) {
  switch (int(answer)) {
    case ERR_ANSWER_SKIP: return 'S';
    case ERR_ANSWER_NEXT: return 'N';
    case ERR_ANSWER_RETRY: return 'R';
    case ERR_ANSWER_CANCEL: return 'C';
    case ERR_ANSWER_IGNORE: return 'I';
    case KEY_UP: return '^';  // in autoview
    case KEY_DOWN: return 'v';
    // Any other answer below 0x80 is written as its own character.
    default: return answer < 0x80 ? char(answer) : '?';
  }
}

// Writes each unit low byte first, so the mark 0xFEFF becomes FF FE. The files are opened in
// binary mode, hence the explicit \r\n in the texts.
bool writeWide(FILE* f, const std::u16string& text) {
  std::string bytes;
  for (char16_t c : text) {
    bytes += char(c & 0xFF);
    bytes += char(c >> 8);
  }
  return std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
}

void writeEntry(DWORD code, DWORD answer, const char* text, const std::u16string& path) {
  // Counted before the file is touched, so the box at the end also counts errors that could not be
  // written.
  ++gnErrorsLogged;
  WCHAR log[300];
  ErrorLogPath(log, std::size(log));
  if (!log[0]) return;
  struct _stat64 st;
  // Must be asked before the open, because append mode creates the file.
  bool existed = qioStat(log, &st) == 0;
  FILE* f = qioFopen(log, u"ab");
  if (!f) return;
  if (!existed) writeWide(f, std::u16string(kByteOrderMark, 1));
  if (gszErrorLogHeader[0]) {
    if (existed) writeWide(f, u"\r\n");
    // Something has just been written in either case, a byte-order mark or a blank line, so this
    // is the true end of the file: 2 in a new one.
    gdwErrorLogHeaderPos = DWORD(std::ftell(f));
    writeWide(f, utf8ToWide(gszErrorLogHeader) + u"\r\n");
    // Emptied so that later entries of the same run do not repeat the header.
    gszErrorLogHeader[0] = 0;
  }
  char line[600];
  std::snprintf(line, sizeof line, "%s %s : %s [%d] (%c) :", logDate().c_str(), logTime().c_str(), text ? text : "",
                int(code), answerLetter(answer));
  // The path is joined outside the fixed buffer, so a long one is not cut by it.
  writeWide(f, utf8ToWide(line) + u" " + path + u"\r\n");
  std::fclose(f);
}

// The last run of the log (from its header on), behind a byte-order mark, into the target. It is
// written first into a file of its own beside the log, which the file layer's copy then puts in
// place complete: a disk too full for it leaves an existing target as it was.
DWORD saveLastRun(const WCHAR* log, const WCHAR* target) {
  const std::u16string run = std::u16string(log) + u".last";
  FILE* in = qioFopen(log, u"rb");
  if (!in) return winErrorFromErrno(errno);
  FILE* out = qioFopen(run.c_str(), u"wb");
  if (!out) {
    DWORD error = winErrorFromErrno(errno);
    std::fclose(in);
    return error;
  }
  // The header lies behind the log's own byte-order mark, so the copy needs a new one.
  bool ok = std::fseek(in, long(gdwErrorLogHeaderPos), SEEK_SET) == 0 && writeWide(out, std::u16string(kByteOrderMark, 1));
  char buf[8192];
  size_t n;
  while (ok && (n = std::fread(buf, 1, sizeof buf, in)) > 0) ok = std::fwrite(buf, 1, n, out) == n;
  std::fclose(in);
  // Buffered data may fail to reach the disk only at the close, so its result counts. The close
  // stands first so that it runs even after an earlier failure.
  ok = std::fclose(out) == 0 && ok;
  // Any failure while writing is reported as a full disk. The copy's error is fetched here, before
  // the delete below can change it.
  DWORD error = !ok ? DWORD(ERROR_HANDLE_DISK_FULL) : qioCopyFileW(run.c_str(), target, FALSE) ? ERROR_SUCCESS : GetLastError();
  (void)qioDeleteFileW(run.c_str());
  return error;
}

DWORD saveWholeLog(const WCHAR* log, const WCHAR* target) {
  // The file layer's copy serves remote drives too.
  return qioCopyFileW(log, target, FALSE) ? ERROR_SUCCESS : GetLastError();
}

void saveDialog(const std::u16string& proposedName) {
  uiSetTaggedOperation(0);
  bool all = true, autoTag = false;
  std::u16string folder = u"%#QTHome%";
  if (HISTLIST* list = histListOfKind(HIST_LOGFILE); list->n) {
    folder = list->items[0] + 1;
    // Cuts the file name off, so C:\logs\a.log gives C:\logs; without a backslash the folder
    // becomes empty.
    folder = folder.substr(0, folder.rfind(u'\\') == std::u16string::npos ? 0 : folder.rfind(u'\\'));
  }
  std::u16string proposal = folder + u"\\" + proposedName;
  WCHAR field[kSaveFieldLength + 2];
  for (;;) {
    uiClearHotSpots(1);
    conPutText(gyCmd1, 0, "LOG file name:", gAttrFrames);
    conPutText(gyMsg, 0, "Enter destination path and file name", gAttrFrames);
    uiPutKeyLabel(gyCmd2, 35, 0, 2, KEY_F4, u"F4 Operation (all )");
    uiPutKeyLabel(gyCmd2, 56, 0, 2, KEY_F5, u"F5 Auto-tag files (no )");
    conPutText(gyCmd2, 49, all ? "all " : "last", gAttrFrames);
    conPutText(gyCmd2, COL_TOGGLE_VALUE, autoTag ? "yes" : "no ", gAttrFrames);
    uiShowHistoryHints();
    std::u16string padded = proposal.substr(0, kSaveFieldLength);
    padded.resize(kSaveFieldLength, u' ');
    wcscpy(field, padded.c_str());
    KEYCODE key = EditInputLine(gyCmd1, 15, field, 'x', HIST_LOGFILE, 2, 0, 1, EditFKey(4) | EditFKey(5), HELP_TOPIC_ERROR_LOG);
    // Keeps what was typed when a toggle key or a failed save brings the prompt round again.
    proposal = field;
    if (key == KEY_F4 || key == KEY_F5) {
      if (key == KEY_F4) all = !all;
      if (key == KEY_F5) autoTag = !autoTag;
      continue;
    }
    std::u16string typed(field);
    // For a field of blanks the search returns npos, and npos + 1 is 0, so everything is erased
    // and the dialog ends.
    typed.erase(typed.find_last_not_of(u' ') + 1);
    if (key != 13 || typed.empty()) return;
    WCHAR target[PATH_BUFFER_CHARS];
    ResolveTypedPath(target, typed.c_str());
    WCHAR log[300];
    ErrorLogPath(log, std::size(log));
    DWORD error = !target[0] ? GetLastError() : all ? saveWholeLog(log, target) : saveLastRun(log, target);
    if (error) {
      gnLogSaveAnswer = DWORD(ReportError(typed[0], int(error), target[0] ? target : typed.c_str()));
    } else if (autoTag) {
      RunQlistFileHook(nullptr, 0, 0, nullptr, target);
    }
    if (gnLogSaveAnswer != DWORD(ERR_ANSWER_NEXT)) return;
    // Reset so that a successful next try ends the dialog instead of repeating it.
    gnLogSaveAnswer = 0;
  }
}

void endBox(const char* name) {
  SYSTEMTIME opened;
  GetLocalTime(&opened);
  WCHAR proposedName[40];
  qswprintf(proposedName, std::size(proposedName), u"%04d%02d%02d@%02d%02d%02d.log", opened.wYear, opened.wMonth,
            opened.wDay, opened.wHour, opened.wMinute, opened.wSecond);
  CHAR_INFO* saved = conSaveRect(6, 17, 12, 62);
  conClearBox(6, 17, 12, 62, gAttrBar);
  conClearBox(7, 20, 11, 59, gAttrNormal);
  // The frame of the error box: full blocks at the sides, half blocks along the edges.
  const std::string inner(40, ' ');
  uiPutStretchedLine(7, 0, ("\xDB" + std::string(40, '\xDF') + "\xDB").c_str());
  for (WORD row = 8; row <= 10; ++row) uiPutStretchedLine(row, 0, ("\xDB" + inner + "\xDB").c_str());
  uiPutStretchedLine(11, 0, ("\xDB" + std::string(40, '\xDC') + "\xDB").c_str());
  int len = int(std::strlen(name));
  conPutText(8, 21, name, gAttrNormal);
  // Columns follow the name's length: a name of 4 puts this text at 26 to 39, the count at 41 and,
  // for one digit, the last word at 43.
  conPutText(8, WORD(22 + len), "completed with", gAttrFrames);
  char count[16];
  int countLen = std::snprintf(count, sizeof count, "%d", int(gnErrorsLogged));
  conPutText(8, WORD(37 + len), count, gAttrNormal);
  conPutText(8, WORD(38 + len + countLen), gnErrorsLogged > 1 ? "errors" : "error", gAttrFrames);
  conPutText(9, 27, "An error log is available", gAttrFrames);
  conPutText(10, 27, "Press:", gAttrFrames);
  uiBeep();
  for (;;) {
    conPutText(10, 34, "[View]  Save", gAttrFrames);
    conSetAttrRun(10, 35, gAttrNormal, 1);
    conSetAttrRun(10, 42, gAttrNormal, 1);
    conPutText(10, 48, "Esc ", gAttrNormal);
    KEYCODE key = kbdGetKey(0, 1);
    if (key >= 'a' && key <= 'z') key -= 32;
    if (key == 13 || key == 'V') {
      conRestoreRect(6, 17, 12, 62, saved);
      // Queued before the viewer starts, to take it to the end of the log, where the newest run
      // stands.
      kbdPushKey(KEY_END);
      WCHAR log[300];
      ErrorLogPath(log, std::size(log));
      RunExternalViewer(1, 1, log, -1, 0);
      return;
    }
    if (key == 27) {
      conRestoreRect(6, 17, 12, 62, saved);
      return;
    }
    if (key == 'S') {
      conRestoreRect(6, 17, 12, 62, saved);
      saveDialog(proposedName);
      return;
    }
  }
}

}  // namespace

void ErrorLogPath(WCHAR* out, size_t capacity) {
  std::u16string path = gszRunTempDir[0] ? std::u16string(gszRunTempDir) + u"\\qdrerr.log" : u"";
  // A path needs room for its zero as well: 299 characters fit a capacity of 300. Callers get an
  // empty string if it does not fit or no temporary directory is set.
  if (path.size() >= capacity) path.clear();
  wcscpy(out, path.c_str());
}

int ErrorLog(WORD mode, int countOrCode, int answer, const char* nameOrText, const WCHAR* path) {
  // Copied before the fault path is cleared, so the text survives even if the argument points into
  // it.
  std::u16string failedPath = path ? std::u16string(path).substr(0, 1024) : std::u16string();
  qioClearFaultPath();
  // Comes before the option test, so the sticky answer ends with the run even when logging is off.
  if (mode == ERRLOG_END) uiSetStickyAnswer(0);
  if (!gConfig.fErrorLog) return 0;
  switch (mode) {
    case ERRLOG_START:
      std::snprintf(gszErrorLogHeader, sizeof gszErrorLogHeader, "[%s operation on %u files started @ %s %s]",
                    nameOrText ? nameOrText : "", unsigned(countOrCode), logDate().c_str(), logTime().c_str());
      gnErrorsLogged = 0;
      break;
    case ERRLOG_ENTRY: writeEntry(DWORD(countOrCode), DWORD(answer), nameOrText, failedPath); break;
    case ERRLOG_END:
      if (gnErrorsLogged) endBox(nameOrText ? nameOrText : "");
      gnErrorsLogged = 0;
      break;
    default: break;
  }
  return 0;
}
