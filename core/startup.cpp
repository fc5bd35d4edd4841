// The program's entry and the environment it prepares: the terminal check, the console control
// handler, the folders of the run, the OEM box characters and the command line.
#include "core/startup.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/filters.h"
#include "core/options.h"
#include "fs/pathsvc.h"
#include "fs/qio.h"
#include "platform/console.h"
#include "platform/codepage.h"
#include "platform/pathmap.h"
#include "platform/process.h"
#include "platform/shellfolders.h"
#include "platform/sync.h"
#include "platform/time.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "ui/busy.h"
#include "ui/closing.h"
#include "core/histfile.h"
#include "ui/history.h"
#include "ui/neighbours.h"
#include "ui/keys.h"
#include "ui/screen.h"

std::vector<std::u16string> gaszStartArgs;
std::vector<std::u16string> gaszPosixPaths;
WCHAR gszIniFileOption[1025];
WCHAR gszColorFileOption[1025];
BYTE gbDefaultPathMode = 1;

void PublishEnvironment(const WCHAR* name, const WCHAR* value) { SetEnvironmentVariableW(name, value); }

namespace {

// The box characters of code page 437 the screen draws with; every other OEM byte is shown
// through the code page.
const struct {
  unsigned char oem;
  WCHAR c;
} kOemBoxCharacters[] = {
    {0x20, 0x0020}, {0xC4, 0x2500}, {0xB3, 0x2502}, {0xDA, 0x250C}, {0xBF, 0x2510}, {0xC0, 0x2514},
    {0xD9, 0x2518}, {0xC3, 0x251C}, {0xB4, 0x2524}, {0xC2, 0x252C}, {0xC1, 0x2534}, {0xCD, 0x2550},
    {0xBA, 0x2551}, {0xC9, 0x2554}, {0xBB, 0x2557}, {0xC8, 0x255A}, {0xBC, 0x255D}, {0xC5, 0x253C},
    {0xDB, 0x2588}, {0xDC, 0x2584}, {0xDF, 0x2580}, {0xFE, 0x25A0},
};

constexpr size_t kTitleTextChars = 127;

void copyTo(WCHAR* dest, size_t cap, const std::u16string& s) {
  size_t n = std::min(s.size(), cap - 1);
  std::copy_n(s.begin(), n, dest);
  dest[n] = 0;
}

bool containsNoCase(const std::u16string& text, const std::u16string& what) {
  if (what.empty() || what.size() > text.size()) return false;
  for (size_t i = 0; i + what.size() <= text.size(); ++i)
    if (_wcsnicmp(text.c_str() + i, what.c_str(), what.size()) == 0) return true;
  return false;
}

std::u16string knownFolder(int csidl) {
  WCHAR path[MAX_PATH] = {};
  return SHGetFolderPathW(nullptr, csidl, nullptr, 0, path) == S_OK ? std::u16string(path) : std::u16string();
}

void recordFolders() {
  std::u16string start(520, u'\0');
  start.resize(GetCurrentDirectoryW(DWORD(start.size()), start.data()));
  if (start.size() > 3) start += u'\\';
  copyTo(gszStartDir, std::size(gszStartDir), start);

  std::u16string program(1025, u'\0');
  program.resize(GetModuleFileNameW(nullptr, program.data(), DWORD(program.size())));
  program.resize(program.rfind(u'\\') + 1);  // the folder, with its backslash
  copyTo(gszProgramDir, std::size(gszProgramDir), program);

  // Installed under the system's programs folder, the program keeps its data in the user's
  // configuration folder, where it may write.
  std::u16string appData = knownFolder(CSIDL_APPDATA), programs = knownFolder(CSIDL_PROGRAM_FILES);
  programs = programs.substr(0, programs.find(u" ("));
  copyTo(gszProgramFilesDir, std::size(gszProgramFilesDir), programs);
  std::u16string data = program;
  if (!appData.empty() && containsNoCase(program, programs)) {
    data = appData + u"\\quadrell\\";
    qioCreateDirectoryW(data.c_str());  // an existing folder is fine
  }
  copyTo(gszDataDir, std::size(gszDataDir), data);
  copyTo(gszToolsDir, std::size(gszToolsDir), data.substr(0, data.size() - 1));
}

// "/T" followed by the title letters O, P, Q, V, or by a title text.
void titleOption(const std::u16string& text) {
  if (text.empty()) return;
  bool letters = text.find_first_not_of(u"OPQV") == std::u16string::npos;
  if (letters) {
    for (WCHAR c : text) {
      gbTitleFlags |= c == u'O' ? 0x03 : c == u'P' ? 0x13 : c == u'Q' ? 0x04 : 0x08;
      if (gnTitleParts < int(std::size(gacTitleParts))) gacTitleParts[gnTitleParts++] = char(c);
    }
  } else if (gnTitleTexts < 2 && gnTitleParts < int(std::size(gacTitleParts))) {
    copyTo(gaszTitleText[gnTitleTexts++], kTitleTextChars + 1, text);
    gacTitleParts[gnTitleParts++] = 'T';
  }
}

void debugLine(const char* text) {
  if (gfDebug) std::printf("%s\n", text);
}


// The close-time work of a console close, hang-up or termination: the history with the current
// directory, the run's temporary folder, and the companion program told.
void closeRunWork() {
  histSaveFile(1, psiCurrent ? psiCurrent->pszFullName : nullptr, 0, 0, 0);
  RemoveSessionTempDir();
  if (gfQaapActive && gpfnQaapExchange) gpfnQaapExchange(2, '-', 'Q', '-', 0, u"");
}

}  // namespace

int InitEnvironment() {
  InstallCoreHooks();
  SetConsoleCtrlHandler(conCtrlHandler, TRUE);
  gpfnCloseWork = closeRunWork;
  gpfnConsoleClosing = uiConsoleClosing;
  recordFolders();
  for (const auto& box : kOemBoxCharacters) gOemToUnicode[box.oem] = box.c;
  return conDetectHost();
}

void ParseCommandLine(int argc, WCHAR* argv[]) {
  for (int i = 1; i < argc; ++i) {
    std::u16string arg = argv[i];
    if (arg == u"--") {
      gaszPosixPaths.assign(argv + i + 1, argv + argc);
      return;
    }
    if (arg.empty() || arg[0] != u'/') {
      gaszStartArgs.push_back(arg);
      continue;
    }
    // Options are matched without regard to case, except the texts of /E, /K, /T and /V.
    if (arg.size() > 1) arg[1] = towupper(arg[1]);
    if (arg.size() > 1 && arg[1] != u'E' && arg[1] != u'K' && arg[1] != u'T' && arg[1] != u'V')
      for (auto& c : arg) c = towupper(c);
    if (arg == u"/B")
      gfBeep = 0;
    else if (arg == u"/QD")
      gbStartupOptions |= 0x1;
    else if (arg == u"/QM")
      gbStartupOptions |= 0x2;
    else if (arg[1] == u'T')
      titleOption(arg.substr(2));
    // "/DEB" and "/CONHOST" were taken by the first pass; the other options of the option
    // table take effect with the settings they change.
  }
}

int wmain(int argc, WCHAR* argv[]) {
  // Nothing is created and no key is awaited before it is certain that a terminal is there.
  std::string why;
  if (conAttachTerminal(&why) != ERROR_SUCCESS) {
    std::fprintf(stderr, "qdr64: %s\n", why.c_str());
    return 1;
  }

  std::u16string joined;
  for (int i = 1; i < argc; ++i) {
    joined += u' ';
    joined += argv[i];
    if (wcscmp(argv[i], u"/DEB") == 0) gfDebug = 1;
    if (wcscmp(argv[i], u"/CONHOST") == 0) gfConhostSwitch = 1;
  }
  if (gfDebug) std::printf("\n0. Command line args:%s\n", wideToUtf8(joined).c_str());

  debugLine("\n1. Initializing environment...");
  InitEnvironment();
  debugLine("8. Parsing command line...");
  ParseCommandLine(argc, argv);
  if (!gbTitleFlags) {
    gbTitleFlags = 0x0F;
    for (char part : {'Q', 'V', 'O'})
      if (gnTitleParts < int(std::size(gacTitleParts))) gacTitleParts[gnTitleParts++] = part;
  }
  debugLine("2. Loading QDR.INI...");
  ReadIniFile(1);
  CreateSessionTempDir();
  debugLine("6. Loading QDR.HST...");
  histLoadFile(1);
  debugLine("10. About to configure console...");
  debugLine(gfTerminal ? "11. Windows terminal detected" : "11. Windows terminal NOT detected");

  conInit();
  conSetCursorMode(0);
  kbdOpenInput(1);

  DrawFirstScreen();
  gpfnAdvanceTodayFilters = AdvanceTodayFilters;
  SetClockRunning(1);
  WaitForAnyKey();
  SetClockRunning(0);
  RemoveSessionTempDir();
  histSaveFile(1, psiCurrent ? psiCurrent->pszFullName : nullptr, 0, 1, 0);
  histFreeAll();
  conRestore();
  if (gszQuitNote[0]) std::printf("%s", gszQuitNote);
  return 0;
}
