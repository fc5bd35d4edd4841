// Commands handed to the user's scripts and the desktop: formatting a drive (QFORMAT.BAT), the
// menu of a file or folder (qshell), the deleted files of a folder (VEVID.BAT, else the Trash)
// and the program again in a new terminal window. Every path goes out as one word of its own.
#include <string>

#include "commands/launching.h"
#include "core/model.h"
#include "fs/pathsvc.h"
#include "launch/expand.h"
#include "launch/run.h"
#include "platform/shellfolders.h"
#include "platform/spawn.h"
#include "settings/colors.h"
#include "ui/keys.h"
#include "ui/prompts.h"
#include "ui/questions.h"
#include "ui/screen.h"

namespace {

using Text = std::u16string;

// A program of the program's folder as the first word of a line.
Text programWord(const char16_t* name) { return CommandLineQuote((Text(gszProgramDir) + name).c_str()); }

// The working folder of the tree's commands: the current directory.
const WCHAR* currentFolder() { return gView.psi ? gView.psi->pszFullName : nullptr; }

// A notice on the message row, until a key is pressed.
void tellOnMessageRow(const Text& text) {
  uiBeep();
  conClearBox(gyMsg, 0, gyMsg, gxLast, gAttrFrames);
  conPutTextW(gyMsg, 0, text.c_str(), gAttrFrames);
  uiShowOkHelpHints();
  (void)kbdGetKey(0, 0);
  conClearBox(gyMsg, 0, gyMsg, gxLast, gAttrFrames);
}

}  // namespace

int FormatDrive(WCHAR letter) {
  if (const WCHAR* script = qioLocateProgram(u"QFORMAT.BAT")) {
    const Text line = CommandLineQuote(script) + u" " + letter + u":";
    (void)RunShellCommand(1, 0, 1, 0, line.c_str(), nullptr);
    return 1;
  }
  // No format dialog here: every drive, the system's, the home folder's and the program's among
  // them, is refused at once.
  uiClearHotSpots(0);
  (void)ShowErrorTextW(0, (Text(u"Quadrell cannot be used to format drive ") + letter + u":").c_str());
  return 0;
}

int ShowShellContextMenu(const WCHAR* path, int) {
  const Text line = programWord(u"qshell") + u" " + CommandLineQuote(path);
  (void)RunProgram(1, 0, 1, 0, line.c_str(), currentFolder());
  return 1;
}

int OpenUndelete(const WCHAR* path) {
  if (const WCHAR* script = qioLocateProgram(u"VEVID.BAT")) {
    const Text line = CommandLineQuote(script) + u" " + CommandLineQuote(path);
    (void)RunShellCommand(1, 0, 1, 0, line.c_str(), nullptr);
  } else if (procHasGraphicalSession()) {
    (void)RunProgram(0, 0, 0, 0, u"gio open trash:///", nullptr);
  } else {
    // The home Trash, fitted before the hints of the message row.
    WCHAR data[MAX_PATH] = {};
    WCHAR fitted[MAX_PATH] = {};
    if (SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, data) == S_OK)
      FitPathMiddle(fitted, (Text(data) + u"\\Trash").c_str(), 30);
    tellOnMessageRow(u"Deleted files are in " + Text(fitted[0] ? fitted : u"the Trash"));
  }
  return 1;
}

void RestartInConsoleHost() {
  if (!procHasGraphicalSession()) {
    (void)ShowErrorTextW(0, u"No terminal window can be opened without a graphical session");
    return;
  }
  // Shown and not waited for: a new terminal window of the session.
  (void)RunProgram(1, 0, 0, 0, programWord(u"qdr64").c_str(), currentFolder());
}
