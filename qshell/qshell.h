// qshell: the menu of one file or folder (Open, Open containing folder, Copy path, Move to
// Trash, Properties), drawn on the terminal it runs in; the chosen action is started and the
// program ends.
//
// The path is a drive path of the program's drive table ("X:\dir\name") or a host path ('/',
// '~' or relative to the working folder). Every action hands the path to other programs as one
// argument of its own, absolute and byte for byte: no shell reads it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/wintypes.h"

// The error codes, which are also the exit status.
constexpr DWORD QSHELL_NOT_FOUND = 5;     // the path does not exist (or its drive letter is unknown)
constexpr DWORD QSHELL_NO_ENTRY = 7;      // a folder on the way cannot be entered
constexpr DWORD QSHELL_EMPTY_PATH = 8;    // nothing was given
constexpr DWORD QSHELL_NO_TERMINAL = 11;  // no terminal to draw the menu on

// The first failing step's code; 0 while all went well.
extern DWORD gdwShellError;
// Whether a console is there to draw on: set by ShellAttachConsole.
extern bool gfShellConsole;
// Attaches the terminal for the menu (the program's entry calls it first); whether one is there to
// draw on, with why not in `why`.
bool ShellAttachConsole(std::string* why);

// The object the menu is for: its host path, its folder and its name (empty for "/").
struct SHELLITEM {
  std::string path;
  std::string folder;
  std::string name;
};

// The whole run for the arguments after the program's name: the menu, then the error box titled
// "QSHELL Error" when a step failed. Returns the exit status.
int ShellHelperMain(const std::vector<std::string>& args);
// The arguments joined by one blank (the path is taken whole).
std::string ShellCommandLinePath(const std::vector<std::string>& args);
// Finds the object and shows its menu. 0 (a failure leaves its code in gdwShellError).
int ShowContextMenuForPath(std::string_view path);
// The object of a path, checked on disk: false with gdwShellError set when it cannot be found.
bool ParsePathToFolder(std::string_view path, SHELLITEM& item);
// Shows the menu and runs the chosen action: whether one was chosen.
bool ShowContextMenu(const SHELLITEM& item);
