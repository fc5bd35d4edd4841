// The program runners.
#include "launch/run.h"

#include <cctype>
#include <string>
#include <vector>

#include "core/options.h"
#include "fs/pathsvc.h"
#include "fs/remote.h"
#include "launch/expand.h"
#include "launch/shellwords.h"
#include "platform/console.h"
#include "platform/message.h"
#include "platform/pathmap.h"
#include "platform/process.h"
#include "platform/spawn.h"
#include "platform/textcompare.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "settings/cfgexit.h"
#include "settings/colors.h"
#include "settings/options.h"
#include "ui/busy.h"
#include "ui/keys.h"
#include "ui/hooks.h"
#include "ui/prompts.h"
#include "ui/questions.h"
#include "ui/screen.h"

int gfKeepScreen = 0;
int gfProgramWaited = 0;

void ForgetProgramWaited() { gfProgramWaited = 0; }

void KeepMainScreen(bool keep) { gfKeepScreen = keep ? 1 : 0; }

namespace {

constexpr char kPressAnyKey[] = "Press any key to continue...";

// The host line of a command: " >NUL" (any case, ending a word) becomes " >/dev/null".
std::string hostLine(const WCHAR* command) {
  std::string line = lineToHost(command ? command : u"");
  for (size_t at = 0; (at = line.find(" >", at)) != std::string::npos; at += 2) {
    std::string_view rest = std::string_view(line).substr(at + 2);
    if (StartsWithNoCase(rest, "NUL") && (rest.size() == 3 || rest[3] == ' ' || rest[3] == '\t'))
      line.replace(at + 2, 3, "/dev/null");
  }
  return line;
}

// A leading "START [title] [/options]": whether it was there, "/B", and the command after it.
struct Start {
  bool present = false;
  bool detached = false;
  std::string rest;
};

Start takeStart(const std::string& line) {
  Start s;
  if (!StartsWithNoCase(line, "START ")) {
    s.rest = line;
    return s;
  }
  s.present = true;
  size_t at = 6;
  auto blanks = [&] {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  };
  blanks();
  if (at < line.size() && line[at] == '"') {
    size_t close = line.find('"', at + 1);
    at = close == std::string::npos ? line.size() : close + 1;
    blanks();
  }
  while (at < line.size() && line[at] == '/') {
    size_t end = line.find_first_of(" \t", at);
    if (end == std::string::npos) end = line.size();
    if (line.find('/', at + 1) < end) break;  // a host path, not an option
    if (end - at == 2 && (line[at + 1] == 'B' || line[at + 1] == 'b')) s.detached = true;
    at = end;
    blanks();
  }
  if (at < line.size() && line[at] == '@') ++at;
  s.rest = line.substr(at);
  return s;
}

bool endsWithNoCase(const std::string& text, std::string_view suffix) {
  return text.size() >= suffix.size() && StartsWithNoCase(std::string_view(text).substr(text.size() - suffix.size()), suffix);
}

DWORD wordsArgv(const std::vector<std::string>& words, const std::string& folder, std::vector<std::string>& argv,
                std::string& missing);

// The argument vector that runs a line; 0, or 2 with the program's word in `missing`.
DWORD commandArgv(const std::string& line, const std::string& folder, std::vector<std::string>& argv,
                  std::string& missing) {
  std::vector<std::string> words;
  if (LineNeedsShell(line) || SplitCommandWords(line, words) != 0) {
    argv = {"/bin/sh", "-c", line};
    return 0;
  }
  return wordsArgv(words, folder, argv, missing);
}

// The argument vector that runs a program given as words; 0, or 2 with its word in `missing`.
DWORD wordsArgv(const std::vector<std::string>& words, const std::string& folder, std::vector<std::string>& argv,
                std::string& missing) {
  if (words.empty()) {
    missing.clear();
    return ERROR_FILE_NOT_FOUND;
  }
  // A program named by a relative path ("./tool") lies in the run's folder, as sh would find it there.
  const bool relative = words[0].find('/') != std::string::npos && words[0][0] != '/';
  std::string path = procFindProgram(relative && !folder.empty() ? folder + "/" + words[0] : words[0]);
  if (path.empty()) {
    missing = words[0];
    return ERROR_FILE_NOT_FOUND;
  }
  argv.clear();
  if (endsWithNoCase(path, ".bat") || endsWithNoCase(path, ".cmd") || endsWithNoCase(path, ".sh") ||
      !procIsDirectProgram(path))
    argv.push_back("/bin/sh");
  argv.push_back(path);
  argv.insert(argv.end(), words.begin() + 1, words.end());
  return 0;
}

// The environment of a child: the program's table, with the drive paths of the #QT variables in
// host form, and each #QT variable once more under its name without the '#' (QTLine for #QTLine):
// a POSIX shell keeps only names that are identifiers, so a program started through /bin/sh
// finds them there. That name's own value from outside gives way to the copy.
std::vector<std::string> childEnvironment() {
  std::vector<std::string> env = platformEnvironmentBlock();
  std::vector<std::string> copies;
  for (std::string& entry : env) {
    if (!StartsWithNoCase(entry, "#QT")) continue;
    size_t eq = entry.find('=');
    if (eq == std::string::npos) continue;
    const std::u16string name = lineFromHost(std::string_view(entry).substr(0, eq));
    entry = entry.substr(0, eq + 1) + VariableHostValue(name, lineFromHost(std::string_view(entry).substr(eq + 1)));
    copies.push_back(entry.substr(1));
  }
  std::erase_if(env, [&](const std::string& entry) {
    for (const std::string& copy : copies)
      if (entry.compare(0, copy.find('=') + 1, copy, 0, copy.find('=') + 1) == 0) return true;
    return false;
  });
  env.insert(env.end(), copies.begin(), copies.end());
  return env;
}

// The host folder a run enters: none for null, and none for a folder on a remote drive (the last
// error is then 50).
std::string hostFolder(const WCHAR* folder) {
  if (!folder || !folder[0]) return {};
  WCHAR letter = towupper(folder[0]);
  if (folder[1] == u':' && letter >= u'A' && letter <= u'Z' && gRemoteDrives[letter - u'A'].load()) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return {};
  }
  HostPath host;
  if (pathToHost(folder, host) != 0) return {};
  return host.path;
}

// "Unable to find:" with the program's name, and the system's text for any code but 2.
void showUnableToFind(const std::string& name, DWORD code) {
  SavedScreen saved(gyCmd1);
  uiBeep();
  conClearBox(gyCmd1, 0, gyMsg, gxLast, gAttrFrames);
  conPutText(gyCmd1, 0, "Unable to find:", gAttrFrames);
  std::u16string line = lineFromHost(name);
  if (code != ERROR_FILE_NOT_FOUND) {
    WCHAR text[512] = {};
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text, 512, nullptr);
    std::u16string reason = text;
    while (!reason.empty() && (reason.back() == u'\n' || reason.back() == u'\r')) reason.pop_back();
    line += u" - " + reason;
  }
  conPutTextW(gyCmd2, 0, line.c_str(), gAttrFrames);
  uiShowSkipHints();
  (void)kbdGetKey(0, 0);
}

// A program run in the program's terminal and waited for: the clock pauses, the terminal is handed
// over and taken back. The exit code, or the code of a failed start (after its box).
WORD runInTerminal(const std::vector<std::string>& argv, const std::string& folder, bool pause, int niceness = 0) {
  bool clock = gfClockRunning.load() != 0;
  if (clock) SetClockRunning(0);
  conHandOverTerminal();
  ChildSpec spec{argv, childEnvironment(), folder, false, niceness};
  int pid = -1;
  DWORD rc = procSpawnChild(spec, &pid);
  int code = 0;
  if (rc == 0) {
    conChildRunning(pid);
    code = procWaitChild(pid);
    conChildRunning(0);
    if (pause) conPauseOnMainScreen(kPressAnyKey);
  }
  conTakeBackTerminal(gfKeepScreen != 0);
  if (clock) SetClockRunning(1);
  if (rc != 0) {
    showUnableToFind(argv[0], rc);
    return WORD(rc);
  }
  gfProgramWaited = 1;
  return WORD(code);
}

// A program the program does not wait for: detached, or in a new terminal window.
WORD runApart(const std::vector<std::string>& argv, const std::string& folder, bool newWindow) {
  if (newWindow && procHasGraphicalSession()) {
    std::vector<std::string> inFolder = argv;
    if (!folder.empty()) {
      // The terminal's own folder is not the run's: a shell enters it first.
      std::string cd;
      (void)QuoteShellValue(folder, ShellScanner(), false, cd);
      std::string line = "cd " + cd + " && exec";
      for (const std::string& a : argv) {
        std::string word;
        (void)QuoteShellValue(a, ShellScanner(), false, word);
        line += " " + word;
      }
      inFolder = {"/bin/sh", "-c", line};
    }
    if (procStartInNewTerminal(inFolder)) return 0;
  }
  ChildSpec spec{argv, childEnvironment(), folder, true};
  int pid = -1;
  DWORD rc = procSpawnChild(spec, &pid);
  if (rc != 0) {
    showUnableToFind(argv[0], rc);
    return WORD(rc);
  }
  procReapLater(pid);
  return 0;
}

// The ARJ archiver, which answers its questions in the terminal it was started from: a shown run
// of it stays in the program's terminal and is waited for, never sent to a window of its own.
bool consoleArchiver(const std::string& program) {
  std::string name = program.substr(program.rfind('/') + 1);
  for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
  return name == "arj" || name == "arj32" || name == "arj32.exe";
}

// Both runners: the line, its START prefix and its program, then the run.
WORD run(const WCHAR* command, const WCHAR* folder, bool shown, bool wait, bool pause) {
  Start start = takeStart(hostLine(command));
  std::vector<std::string> argv;
  std::string missing;
  const std::string dir = hostFolder(folder);
  if (commandArgv(start.rest, dir, argv, missing) != 0) {
    showUnableToFind(missing, ERROR_FILE_NOT_FOUND);
    return WORD(ERROR_FILE_NOT_FOUND);
  }
  if (start.detached) return runApart(argv, dir, false);
  if (start.present && procHasGraphicalSession()) return runApart(argv, dir, true);
  if (!shown) {
    ChildSpec spec{argv, childEnvironment(), dir, true};
    int pid = -1;
    DWORD rc = procSpawnChild(spec, &pid);
    if (rc != 0) {
      showUnableToFind(argv[0], rc);
      return WORD(rc);
    }
    if (!wait) {
      procReapLater(pid);
      return 0;
    }
    WORD code = WORD(procWaitChild(pid));
    gfProgramWaited = 1;
    return code;
  }
  if (!wait && !start.present && procHasGraphicalSession() && !consoleArchiver(argv[0]))
    return runApart(argv, dir, true);
  return runInTerminal(argv, dir, pause);
}

// Starts a program hidden: its priority lowered by `niceness`, its standard output to the host
// file `output` (empty: none).
DWORD spawnHidden(const std::vector<std::string>& argv, const std::string& dir, int niceness, const std::string& output,
                  int* pid) {
  ChildSpec spec{argv, childEnvironment(), dir, true};
  spec.niceness = niceness;
  spec.output = output;
  return procSpawnChild(spec, pid);
}

// Runs a program hidden and waits for it: its exit code, or the code of a failed start after the
// "Unable to find:" box.
WORD runHidden(const std::vector<std::string>& argv, const std::string& dir, int niceness, const std::string& output) {
  int pid = -1;
  if (DWORD rc = spawnHidden(argv, dir, niceness, output, &pid)) {
    showUnableToFind(argv[0], rc);
    return WORD(rc);
  }
  const WORD code = WORD(procWaitChild(pid));
  gfProgramWaited = 1;
  return code;
}

}  // namespace

WORD RunShellCommand(int showConsole, int clearScreen, int stopClock, int pauseAfter, const WCHAR* command,
                     const WCHAR* folder) {
  return run(command, folder, true, true, pauseAfter || gConsoleOptions.fDebug);
}

WORD RunProgram(int showConsole, int clearScreen, int wait, int pauseAfter, const WCHAR* command,
                const WCHAR* folder) {
  gfProgramWaited = 0;
  bool shown = showConsole || gConsoleOptions.fDebug;
  return run(command, folder, shown, wait != 0, gConsoleOptions.fDebug || (showConsole && pauseAfter));
}

WORD RunProgramWords(const std::vector<std::string>& argv, const WCHAR* folder, int showConsole, int niceness) {
  gfProgramWaited = 0;
  if (argv.empty()) return WORD(ERROR_FILE_NOT_FOUND);
  const std::string dir = hostFolder(folder);
  // A program shown in the terminal leaves its output there until a key is pressed.
  if (showConsole || gConsoleOptions.fDebug) return runInTerminal(argv, dir, true, niceness);
  return runHidden(argv, dir, niceness, {});
}

WORD RunProgramToFile(const std::vector<std::string>& words, const WCHAR* folder, const WCHAR* outputFile) {
  gfProgramWaited = 0;
  std::vector<std::string> argv;
  std::string missing;
  const std::string dir = hostFolder(folder);
  if (DWORD rc = wordsArgv(words, dir, argv, missing)) {
    showUnableToFind(missing, rc);
    return WORD(rc);
  }
  HostPath output;
  if (pathToHost(outputFile, output) != 0) return WORD(ERROR_PATH_NOT_FOUND);
  return runHidden(argv, dir, 0, output.path);
}

DWORD SpawnProgramWords(const std::vector<std::string>& argv, const WCHAR* folder, int niceness, int* pid) {
  *pid = -1;
  if (argv.empty()) return ERROR_FILE_NOT_FOUND;
  return spawnHidden(argv, hostFolder(folder), niceness, {}, pid);
}

bool RunConfigProgram(LONG listIndex) {
  if (QaapActive() && gCommandHooks.qaapExchange) gCommandHooks.qaapExchange(1, '-', 'x', '-', int(listIndex), u"");
  std::string exe = platformExecutablePath();
  std::string program = exe.substr(0, exe.rfind('/') + 1) + "qdr_cfg";
  std::string line;
  (void)QuoteShellValue(program, ShellScanner(), false, line);
  line += " /NC";
  if (gszIniPath[0]) line += " " + lineToHost(CommandLineQuote(gszIniPath));
  WORD code = RunProgram(1, 1, 1, 0, lineFromHost(line).c_str(), u"\\");
  if (QaapActive() && gCommandHooks.qaapExchange) gCommandHooks.qaapExchange(1, '-', '@', '-', int(listIndex), u"");
  // QDR_CFG saves a file kept under the system's programs folder into the user's configuration
  // folder instead: the next reading looks for QDR.INI again.
  if (gszProgramFilesDir[0] && FindTextNoCase(gszIniPath, gszProgramFilesDir)) ForgetIniPath();
  switch (cfgOutcomeOfExitCode(code)) {
    case CfgOutcome::Saved: return true;
    case CfgOutcome::NotSaved: return false;
    case CfgOutcome::NotRun: break;
  }
  // A program that could not start was told by its box already.
  if (gfProgramWaited) ShowErrorTextW(0, u"The configuration program did not run; the options are unchanged");
  return false;
}
