// The eXecute screen: a command console over the terminal's main screen. A header with the date,
// the time, the free memory and the drive's free space, a prompt with the working folder, and the
// output of each command kept below it (and in the terminal's scrollback). Commands run with
// /bin/sh -c; "cd" and drive changes are the screen's own, with a remembered folder per drive.
#include <cstdio>
#include <string>
#include <utility>

#include "commands/launching.h"
#include "commands/openarchive.h"
#include "core/filelist.h"
#include "core/model.h"
#include "core/neighbours.h"
#include "fs/pathsvc.h"
#include "fs/qnt.h"
#include "fs/remote.h"
#include "launch/expand.h"
#include "launch/run.h"
#include "launch/shellwords.h"
#include "ops/opsupport.h"
#include "platform/console.h"
#include "platform/fileapi.h"
#include "platform/pathmap.h"
#include "platform/process.h"
#include "platform/spawn.h"
#include "platform/sysinfo.h"
#include "platform/time.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "settings/colors.h"
#include "settings/formats.h"
#include "settings/options.h"
#include "ui/edit.h"
#include "ui/helptext.h"
#include "ui/history.h"
#include "ui/keys.h"
#include "ui/hooks.h"
#include "ui/screen.h"

namespace {

using Text = std::u16string;

constexpr KEYCODE kCtrlEnter = 0x40D;

bool isFolder(const Text& path) {
  const DWORD a = qioGetAttributes(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool onRemoteDrive(const Text& path) { return gnRemoteDrives > 0 && rdrvIsRemotePath(path.c_str()); }

// A folder that can be worked in: a folder, not on a remote drive (a command cannot run there).
bool usableFolder(const Text& path) { return !onRemoteDrive(path) && isFolder(path); }

// The folder, or its nearest ancestor that can be worked in.
Text existingAncestor(Text folder) {
  while (!usableFolder(folder)) {
    const size_t slash = folder.find_last_of(u'\\');
    if (slash == Text::npos || slash < 2) return folder.size() >= 2 ? folder.substr(0, 2) + u"\\" : folder;
    folder = slash == 2 ? folder.substr(0, 3) : folder.substr(0, slash);
    if (folder.size() == 3 && !usableFolder(folder)) return folder;
  }
  return folder;
}

int rememberedSlot(WCHAR c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'z') c = WCHAR(c - 32);
  if (c >= u'A' && c <= u'Z') return 10 + (c - u'A');
  return -1;
}

const char* signalName(int n) {
  static constexpr struct {
    int n;
    const char* name;
  } kSignals[] = {{1, "SIGHUP"},  {2, "SIGINT"},   {3, "SIGQUIT"}, {4, "SIGILL"},  {6, "SIGABRT"},
                  {8, "SIGFPE"},  {9, "SIGKILL"},  {11, "SIGSEGV"}, {13, "SIGPIPE"}, {14, "SIGALRM"},
                  {15, "SIGTERM"}, {24, "SIGXCPU"}, {25, "SIGXFSZ"}};
  for (const auto& s : kSignals)
    if (s.n == n) return s.name;
  return "a signal";
}

// The visit's state.
struct ExecuteScreen {
  Text folder;          // the working folder, drive form
  Text remembered[36];  // per drive character
  int fAlternate = 0;
  LONG index = -1;
  const WCHAR* path = nullptr;
  bool ran = false;  // a command line was run

  int outputRow() const { return gConfig.fBriefHeadings ? 3 : 5; }

  void clearOutput() {
    conClearBox(WORD(outputRow()), 0, gyMsg, gxLast, 7);
    conSetCursorPos(WORD(outputRow()), 0);
  }

  // A folder change: the rest of a "cd" line, or a remembered folder. False when the working
  // folder itself is gone (told), else true whether or not the change was made.
  bool changeFolder(const Text& text) {
    clearOutput();
    if (!usableFolder(folder)) {
      conPutText(WORD(gConfig.fBriefHeadings ? 4 : 5), 0, "Invalid directory", 7);
      return false;
    }
    // The %-parameters of the current folder and environment references, unquoted, in drive form.
    Text expanded;
    const DWORD e = [&] {
      const ScreenStateScope asTree(SCREEN_TREE);
      return ExpandCommandText(EXPAND_NO_ENTRY, u"", text, 0, QUOTE_OFF, expanded);
    }();
    if (e || expanded.empty()) return true;
    while (!expanded.empty() && (expanded.back() == u' ' || expanded.back() == u'\t')) expanded.pop_back();
    const bool absolute = expanded[0] == u'/' || expanded[0] == u'~' || expanded[0] == u'\\' ||
                          (expanded.size() >= 2 && expanded[1] == u':');
    const Text typed = absolute ? expanded : folder + (folder.back() == u'\\' ? u"" : u"\\") + expanded;
    WCHAR resolved[QDR_MAX_PATH + 1];
    ResolveTypedPath(resolved, typed.c_str());
    // ".." steps are taken as text, never above the drive's root.
    WCHAR full[QDR_MAX_PATH + 1];
    const DWORD n = resolved[0] ? GetFullPathNameW(resolved, DWORD(std::size(full)), full, nullptr) : 0;
    Text target = n && n < std::size(full) ? Text(full, n) : Text(resolved);
    if (target.empty() || !usableFolder(target)) return true;
    if (target.size() > 3 && target.back() == u'\\') target.pop_back();
    target[0] = WCHAR(target[0] >= u'a' && target[0] <= u'z' ? target[0] - 32 : target[0]);
    folder = target;
    if (int slot = rememberedSlot(folder[0]); slot >= 0) remembered[slot] = folder;
    return true;
  }

  // A command line: the cursor entry's %-parameters and the %NAME% references to variables that
  // are set, each value quoted for sh. False when it was too long to run.
  bool runCommand(const Text& typed) {
    clearOutput();
    Text line;
    const bool entry = index >= 0 && gView.list && index < gView.count;
    if (ExpandCommandText(entry ? DWORD(index) : EXPAND_NO_ENTRY, entry ? u"" : (path ? path : u""), typed, 0,
                          QUOTE_SHELL, line)) {
      conPutText(WORD(outputRow()), 0, "Command line too long", 7);
      return false;
    }
    if (!fAlternate) {
      // The command's output scrolls in the output area, from its first row, under the header
      // and the prompt (the terminal's scroll region; the program's terminal is set back after).
      // Earlier output is scrolled out of the area first, the rows outside it untouched.
      char place[80];
      std::snprintf(place, sizeof place, "printf '\\033[%d;%dr\\033[%dS\\033[%d;1H'; ", outputRow() + 1, int(gyMsg),
                    int(gyMsg) - outputRow(), outputRow() + 1);
      line = lineFromHost(place) + line;
    } else {
      if (!line.empty() && line[0] == u'"') {
        const size_t close = line.find(u'"', 1);
        line = u"START " + (close == Text::npos ? line : line.substr(0, close + 1)) + u" " + line;
      } else {
        line = u"START " + line;
      }
    }
    const WORD rc = RunShellCommand(1, 0, 1, 0, line.c_str(), folder.c_str());
    if (rc > 128 && rc < 128 + 65) {
      char text[80];
      std::snprintf(text, sizeof text, "Command ended by signal %d (%s)", rc - 128, signalName(rc - 128));
      conPutText(gyCmd2, 0, text, 7);
    }
    return true;
  }
};

std::string thousands(ULONGLONG value) {
  std::string digits = std::to_string(value), out;
  const char sep = gchThousands ? char(gchThousands) : ',';
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i && (digits.size() - i) % 3 == 0) out += sep;
    out += digits[i];
  }
  return out;
}

// The input line's proposal: the cursor entry (or the given path) when it is a program, as
// "./name", one sh word.
Text proposalFor(const Text& file) {
  HostPath host;
  if (file.empty() || pathToHost(file.c_str(), host) || !procIsDirectProgram(host.path)) return {};
  const std::string name = host.path.substr(host.path.find_last_of('/') + 1);
  std::string piece;
  ShellScanner scanner;
  if (!QuoteShellValue("./" + name, scanner, false, piece)) return {};
  return lineFromHost(piece);
}

// Sets the "/DEB" option through its owner and returns what it was.
int setDebugOption(int on) {
  CONSOLEOPTIONS options = gConsoleOptions;
  const int was = std::exchange(options.fDebug, on);
  uiSetConsoleOptions(options);
  return was;
}

}  // namespace

int DrawExecuteStatus(const WCHAR* folder, WORD* column) {
  const int b = gConfig.fBriefHeadings ? 1 : 0;
  const WORD last = gxLast;
  conClearBox(0, 0, WORD(4 - 2 * b), last, gAttrFrames);
  auto put = [](int row, int col, const char16_t* text) { conPutTextW(WORD(row), WORD(col), text, gAttrFrames); };
  const Text horizontal(size_t(last) + 1, u'\u2500');
  if (!b) {
    Text top = horizontal, bottom = horizontal, middle = horizontal;
    top[0] = u'\u250C', top[last] = u'\u2510';
    bottom[0] = u'\u2514', bottom[last] = u'\u2518';
    middle[0] = u'\u251C', middle[last] = u'\u2524';
    for (int c : {19, 32, 51}) top[size_t(c)] = u'\u252C';
    put(0, 0, top.c_str());
    put(2, 0, middle.c_str());
    put(4, 0, bottom.c_str());
    for (int row : {1, 3}) {
      put(row, 0, u"\u2502");
      put(row, last, u"\u2502");
    }
  } else {
    put(2 - b, 0, horizontal.c_str());
  }
  for (int c : {19, 32, 51}) {
    put(1 - b, c, u"\u2502");
    put(2 - b, c, u"\u2534");
  }
  if (!b) {
    put(2, 0, u"\u251C");
    put(2, last, u"\u2524");
  }
  // The date, the time, the free memory and the free disk space.
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  SYSTEMTIME now;
  GetLocalTime(&now);
  char text[64];
  std::snprintf(text, sizeof text, "%s %2d %s, %d", kDays[now.wDayOfWeek % 7], now.wDay, kMonths[(now.wMonth + 11) % 12],
                now.wYear);
  conPutTextW(WORD(1 - b), 23, u":  :     \u2502         Free Mem", gAttrFrames);
  conPutText(WORD(1 - b), 2, text, gAttrFrames);
  char time[32] = "";
  uiTimeString(time);
  conPutText(WORD(1 - b), 21, time, gAttrFrames);
  MEMORYSTATUSEX memory{};
  memory.dwLength = sizeof memory;
  if (GlobalMemoryStatusEx(&memory)) {
    const std::string mb = thousands(memory.ullAvailPhys / (1000ull * gdwKiloDivisor)) + "MB";
    conPutText(WORD(1 - b), 33, mb.c_str(), gAttrFrames);
  }
  int result = 1;
  if (folder && folder[0] && folder[1] == u':') {
    const WCHAR root[4] = {folder[0], u':', u'\\', 0};
    ULARGE_INTEGER freeBytes{}, total{}, totalFree{};
    if (!onRemoteDrive(root) && GetDiskFreeSpaceExW(root, &freeBytes, &total, &totalFree)) {
      const std::string space = thousands(freeBytes.QuadPart) + " Disk Space";
      conPutText(WORD(1 - b), 52, space.c_str(), gAttrFrames);
      result = 0;
    }
  }
  // The prompt and the key bar.
  WCHAR shown[64] = u"";
  FitPathMiddle(shown, folder ? folder : u"", 50);
  Text prompt = shown;
  while (!prompt.empty() && prompt.back() == u' ') prompt.pop_back();
  prompt += u">";
  const WORD promptCol = b ? 0 : 2;
  conClearBox(WORD(3 - b), WORD(b ? 0 : 1), WORD(3 - b), WORD(b ? last : last - 1), gAttrFrames);
  conPutTextW(WORD(3 - b), promptCol, prompt.c_str(), gAttrFrames);
  conPutTextW(gyMsg, WORD(gnCols - 56), u"Tab Current file  F3 Last  \u2191 History  \u25C4\u2500\u2518 OK  ESC Cancel",
              gAttrFrames);
  if (column) *column = WORD(promptCol + prompt.size());
  return result;
}

CmdResult ExecuteCommand(LONG cursor, int fAlternate, const WCHAR* path) {
  ExecuteScreen s;
  s.fAlternate = fAlternate;
  s.path = path;
  const ScreenStateScope shown(SCREEN_EXECUTE);
  uiPushHotSpots();
  const int savedDebug = setDebugOption(0);
  // The starting folder: the cursor entry's, else the tree's current one; in an archive window,
  // whose entries and folders are the archive's own, the archive file's folder.
  Text file;
  if (gView.list && cursor >= 0 && cursor < gView.count) {
    WCHAR entryPath[QDR_MAX_PATH + 2];
    if (GetEntryPath(entryPath, gView.list->apEntries[cursor])) file = entryPath;
    s.index = cursor;
  } else if (path) {
    file = path;
  }
  if (InArchiveWindow()) {
    s.folder = gszArcWorkDir;
    if (s.folder.size() > 3 && s.folder.back() == u'\\') s.folder.pop_back();
  } else if (!file.empty()) {
    s.folder = file.substr(0, file.find_last_of(u'\\'));
  } else if (gView.psi) {
    s.folder = gView.psi->pszFullName;
  }
  if (s.folder.size() == 2) s.folder += u'\\';
  if (s.folder.empty()) s.folder = u"C:\\";
  s.folder = existingAncestor(s.folder);
  WCHAR field[1026];
  const Text proposal = InArchiveWindow() ? Text() : proposalFor(file);
  const WORD help = WORD(fAlternate ? (proposal.empty() ? HELP_TOPIC_EXECUTE_TAGGED : HELP_TOPIC_EXECUTE_FILE_TAGGED) : (proposal.empty() ? HELP_TOPIC_EXECUTE : HELP_TOPIC_EXECUTE_FILE));
  OpsFillField(field, proposal, 1024);

  const WORD rows = gnRows, cols = gnCols;
  CHAR_INFO* saved = conSaveRect(0, 0, WORD(gnRows - 1), WORD(gnCols - 1));
  KeepMainScreen(true);
  // The visit is on the terminal's main screen, held by the program between the commands.
  conHandOverTerminal();
  conTakeBackTerminal(true);
  conClearBox(0, 0, WORD(gnRows - 1), gxLast, 7);
  for (;;) {
    WORD column = 0;
    (void)DrawExecuteStatus(s.folder.c_str(), &column);
    const KEYCODE key = EditInputLine(WORD(gConfig.fBriefHeadings ? 2 : 3), WORD(column + 1), field, 'x', HIST_EXECUTE, 2,
                                      0, 1, 0, help);
    if (key == KEY_ESC) {
      s.clearOutput();
      break;
    }
    if (key != KEY_ENTER && key != kCtrlEnter) continue;
    Text line = OpsFieldText(field);
    while (!line.empty() && line[0] == u' ') line.erase(0, 1);
    OpsFillField(field, u"", 1024);
    if (line.empty()) continue;
    if (_wcsicmp(line.c_str(), u"EXIT") == 0) break;
    if (line.size() == 2 && line[1] == u':' && rememberedSlot(line[0]) >= 0) {
      line[0] = WCHAR(line[0] >= u'a' && line[0] <= u'z' ? line[0] - 32 : line[0]);
      // The folder remembered for the drive, else the drive's own current folder.
      Text kept = s.remembered[rememberedSlot(line[0])];
      if (kept.empty()) {
        WCHAR full[QDR_MAX_PATH + 1];
        const DWORD n = GetFullPathNameW(line.c_str(), DWORD(std::size(full)), full, nullptr);
        kept = n && n < std::size(full) ? Text(full, n) : line + u"\\";
      }
      s.changeFolder(kept);
      continue;
    }
    if (line.size() > 3 && _wcsnicmp(line.c_str(), u"CD ", 3) == 0) {
      s.changeFolder(line.substr(3));
      continue;
    }
    if (_wcsicmp(line.c_str(), u"CD") == 0) {
      s.changeFolder(u"~");
      continue;
    }
    if (s.runCommand(line)) s.ran = true;
    const bool enterCloses = gConfig.fExecuteCloses != 0;
    if ((key == KEY_ENTER) == enterCloses) break;
  }
  KeepMainScreen(false);
  setDebugOption(savedDebug);
  conClearBox(0, 0, WORD(gnRows - 1), gxLast, 7);
  conTakeBackTerminal(false);
  conSetCursorMode(0);
  if (rows == gnRows && cols == gnCols && saved) {
    conRestoreRect(0, 0, WORD(rows - 1), WORD(cols - 1), saved);
    // The date of the screen put back may be a day old by now.
    if (!gUi.split && shown.saved() != SCREEN_VIEWER && shown.saved() != SCREEN_VIEW_TAGGED) {
      char date[32];
      uiDateString(date);
      conPutText(0, WORD(gxLast - 20), date, gAttrFrames);
    }
  } else {
    delete[] saved;
    kbdPushKey(KEY_REDRAW);
  }
  uiPopHotSpots();
  return s.ran ? CmdDone() : CmdCancelled();
}
