// Commands handed to the user's scripts and the desktop: formatting a drive (QFORMAT.BAT, else the
// system's formatter for a removable or image-backed volume), the menu of a file or folder
// (qshell), the deleted files of a folder (VEVID.BAT, else the Trash) and the program again in a
// new terminal window. Every path goes out as one word of its own.
#include <cstdlib>
#include <string>

#include "commands/launching.h"
#include "core/model.h"
#include "fs/pathsvc.h"
#include "launch/expand.h"
#include "launch/run.h"
#include "launch/shellwords.h"
#include "platform/pathmap.h"
#include "platform/shellfolders.h"
#include "platform/spawn.h"
#include "platform/wstr.h"
#include "settings/colors.h"
#include "ui/keys.h"
#include "ui/prompts.h"
#include "ui/questions.h"
#include "ui/screen.h"

namespace {

using Text = std::u16string;

// A program of the program's folder as the first word of a line.
Text programWord(const char16_t* name) { return CommandLineQuote((Text(gszProgramDir) + name).c_str()); }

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
  uiClearHotSpots(0);
  letter = towupper(letter);
  const Text drive = Text(1, letter) + u":";
  // The system's drive, the home folder's and the program's are never formatted.
  const char* home = getenv("HOME");
  const Text system = hostToDrivePath("/"), homes = home && *home ? hostToDrivePath(home) : Text();
  for (const Text& kept : {system, homes, Text(gszProgramDir)}) {
    if (!kept.empty() && towupper(kept[0]) == letter) {
      (void)ShowErrorTextW(0, (u"Quadrell cannot be used to format drive " + drive).c_str());
      return 0;
    }
  }
  FormatVolume volume;
  Text why;
  if (!drvFormatVolume(letter, volume, why)) {
    (void)ShowErrorTextW(0, (u"Cannot format drive " + drive + u" " + why).c_str());
    return 0;
  }
  conClearBox(gyMsg, 0, gyMsg, gxLast, gAttrFrames);
  conPutTextW(gyMsg, 0, (u"Are you sure you want to format drive " + drive).c_str(), gAttrFrames);
  const KEYCODE answer = AskYesNoAll(gyMsg, 0);
  conClearBox(gyMsg, 0, gyMsg, gxLast, gAttrFrames);
  if (answer != u'Y') return 0;
  // The volume is taken off its folder, made anew with the system's formatter for its own file
  // system type (which may ask again), and put back on the folder whatever the formatter did, so
  // that the letter keeps it.
  std::string mountPoint, device, type;
  (void)QuoteShellValue(volume.mountPoint, ShellScanner(), false, mountPoint);  // outside quotes every value fits
  (void)QuoteShellValue(volume.device, ShellScanner(), false, device);
  (void)QuoteShellValue(volume.fsType, ShellScanner(), false, type);
  const std::string line = "umount " + mountPoint + " && (mkfs -t " + type + " " + device + "; mount " + device +
                           " " + mountPoint + ")";
  (void)RunShellCommand(1, 0, 1, 1, lineFromHost(line).c_str(), nullptr);
  return 1;
}

int ShowShellContextMenu(const WCHAR* path, int) {
  const Text line = programWord(u"qshell") + u" " + CommandLineQuote(path);
  (void)RunProgram(1, 0, 1, 0, line.c_str(), CurrentDirPath());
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
  (void)RunProgram(1, 0, 0, 0, programWord(u"qdr64").c_str(), CurrentDirPath());
}
