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
#include "ui/history.h"
#include "ui/hooks.h"
#include "ui/keys.h"
#include "ui/screen.h"

WCHAR gszIniFileOption[PATH_BUFFER_CHARS];
WCHAR gszColorFileOption[PATH_BUFFER_CHARS];
BYTE gbDefaultPathMode = 1;
int gfWipeAlt = 0;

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

  std::u16string program(PATH_BUFFER_CHARS, u'\0');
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
    (void)qioCreateDirectoryW(data.c_str());  // an existing folder is fine
  }
  copyTo(gszDataDir, std::size(gszDataDir), data);
  qioSetToolsDir(std::u16string_view(data).substr(0, data.size() - 1));
}

// The variables child programs inherit: the program's name, version, home and drive, the tools
// folder, the arguments, the user's shell folders and the menu's line number.
void publishVariables() {
  std::u16string program(gszProgramDir);
  std::u16string exe(PATH_BUFFER_CHARS, u'\0');
  exe.resize(GetModuleFileNameW(nullptr, exe.data(), DWORD(exe.size())));
  PublishEnvironment(u"#QTExe", exe.substr(exe.rfind(u'\\') + 1).c_str());
  PublishEnvironment(u"#QTVersion", kProgramVersion);
  std::u16string home = program.size() > 3 ? program.substr(0, program.size() - 1) : program;
  PublishEnvironment(u"#QTHome", home.c_str());
  PublishEnvironment(u"#QTDrive", home.substr(0, 1).c_str());
  PublishEnvironment(u"#QTTools", gszToolsDir);
  PublishEnvironment(u"#QTArgs", gszStartArguments.c_str());
  PublishEnvironment(u"#QTMyDocuments", knownFolder(CSIDL_PERSONAL).c_str());
  PublishEnvironment(u"#QTDesktop", knownFolder(CSIDL_DESKTOPDIRECTORY).c_str());
  PublishEnvironment(u"#QTFavorites", knownFolder(CSIDL_FAVORITES).c_str());
  PublishEnvironment(u"#QTStartMenu", knownFolder(CSIDL_STARTMENU).c_str());
  PublishEnvironment(u"#QTLine", u"0");
}

// An installer's compatibility layer is not handed on to child programs, except its
// RunAsAdmin part.
void settleCompatLayer() {
  WCHAR value[512];
  DWORD n = GetEnvironmentVariableW(u"__COMPAT_LAYER", value, DWORD(std::size(value)));
  if (n == 0 || n >= std::size(value)) return;
  std::u16string layer(value, n);
  if (layer.find(u"Installer") == std::u16string::npos) return;
  SetEnvironmentVariableW(u"__COMPAT_LAYER", layer.find(u"RunAsAdmin") != std::u16string::npos ? u"RunAsAdmin" : u"");
}

}  // namespace

std::u16string gszStartArguments;

void AllowWipeAlt() { gfWipeAlt = 1; }

void SetDefaultPathMode(BYTE mode) { gbDefaultPathMode = mode; }

void SetStartArguments(std::u16string arguments) { gszStartArguments = std::move(arguments); }

void ReadComSpec() {
  DWORD n = GetEnvironmentVariableW(u"COMSPEC", gszComSpec, DWORD(std::size(gszComSpec)));
  if (n == 0 || n >= std::size(gszComSpec)) copyTo(gszComSpec, std::size(gszComSpec), u"/bin/sh");
}

int InitEnvironment() {
  InstallCoreHooks();
  settleCompatLayer();
  SetConsoleCtrlHandler(conCtrlHandler, TRUE);
  recordFolders();
  publishVariables();
  for (const auto& box : kOemBoxCharacters) conSetOemCharacter(box.oem, box.c);
  return conDetectHost();
}
