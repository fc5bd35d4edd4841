// The program's entry: the usage text, the two passes over the command line, the numbered
// start-up steps, logging the start entries and the tree window's first screen; then the tree
// loop runs until a quit.
#pragma once

#include <string>
#include <vector>

#include "platform/wintypes.h"
#include "ui/keycodes.h"

// Settings the command line sets for parts of the program that read them later.
extern int gfKeyLog;              // "/KBR": keystrokes logged to QKEYS.LOG
extern int gfOwnBuffer;           // cleared by "/NC" and "/Y": no own buffer in the classic console
extern int gfConhostSwitch;       // "/CONHOST"

// What the option pass found besides the settings.
struct STARTOPTIONS {
  bool logMethodGiven = false;  // "/L1".."/L9", "/LF", "/LT", or a path entry chose one
  bool levelLimit = false;      // "/L2".."/L9"
  bool treespec = false;        // "/QT"
  bool reported = false;        // a line about the command line was printed: the start waits for Enter
  std::vector<std::u16string> entries;  // start entries (drives and paths) in command-line order
};
extern STARTOPTIONS gStart;

// Prints the usage text to standard output.
void PrintUsage();
// The option pass over every argument after the program name (arguments after "--" are host
// paths, taken as start entries in their drive form, and so is an argument beginning with '/'
// that names an existing folder and no option exactly). Options match without regard to case;
// their values keep theirs. Prints the lines of invalid and deprecated options and sets
// gStart.reported.
void ParseCommandLine(int argc, WCHAR* argv[]);
// The start list in the order it is logged: the default drive when empty, else rotated by one so
// that the first one named is logged last and stays current.
std::vector<std::u16string> StartListInLogOrder(const std::vector<std::u16string>& entries, WCHAR defaultDrive);
// Logs the start entries and makes the current directory (the log-disk prompt when none could be
// logged); false when the user quit instead.
[[nodiscard]] bool LogStartEntries(WCHAR defaultDrive);
// Restores the saved volume file (TEMP.QLOG or the one named with "/QV"): false when none was
// restored; else the tree cursor is set and *firstKey is the tree loop's first key (0 in split
// screen, where pane switches are queued instead).
[[nodiscard]] bool RestoreSavedVolumes(KEYCODE* firstKey);
// The first screen, drawn before the start entries are logged: the tree window's (its loop runs
// once they are), with the divider above the small file window and its sort indicator, the logo
// of the first log and the tree's key bar.
void DrawFirstScreen();
// The program's current folder becomes the current disk's root; a remote drive's root cannot be
// one (the last error is then 50).
void EnterCurrentDiskRoot();

// The program's entry: the exit code (2 after the usage text, 0 after a quit).
int wmain(int argc, WCHAR* argv[]);
