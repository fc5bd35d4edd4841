// Running outside programs: a command line in the program's terminal (RunShellCommand), a
// program found by its first word, shown, hidden or in a new terminal window, waited for or not
// (RunProgram), and the option editor QDR_CFG (RunConfigProgram).
//
// A command line holds host bytes in the form of launch/shellwords.h (lines built by the
// expander with QUOTE_SHELL). A line with an unquoted operator, glob, keyword or leading
// assignment runs as /bin/sh -c line; a program that is a .BAT, .CMD or .sh file, or neither an
// ELF image nor a "#!" script, runs as /bin/sh path args; any other line is split by sh rules into
// the argument vector of the program itself. A leading "START [title] [/options]" starts the rest
// in a new terminal window when a graphical session is there (else it runs waited in the
// program's terminal); "/B" starts it detached. " >NUL" means " >/dev/null".
//
// A waited run in the program's terminal pauses the clock, hands the terminal over
// (conHandOverTerminal) and takes it back afterwards; "Press any key to continue..." is written
// on the main screen. With gfKeepScreen the program stays on the main screen after the run.
//
// Results are 16-bit: the exit code, 128 + n after signal n; a program that could not be started
// gives its Windows code (2: not found) after the "Unable to find:" box, never 0. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/wintypes.h"

// Set (through KeepMainScreen) by the screens that show program output themselves: the runners
// leave the program on the main screen after a run, uncleared.
extern int gfKeepScreen;
void KeepMainScreen(bool keep);
// 1 when the last RunProgram ran its program to the end (its temporary inputs may go), else 0;
// ForgetProgramWaited lowers it for a run that may end before any program starts.
extern int gfProgramWaited;
void ForgetProgramWaited();

// Runs a command line in the program's terminal and waits for it; `folder` (drive form, or null)
// is its working folder.
WORD RunShellCommand(int showConsole, int clearScreen, int stopClock, int pauseAfter, const WCHAR* command,
                     const WCHAR* folder);
// Runs the program the command names: hidden (own session, /dev/null) unless showConsole or the
// debug option; waited for when `wait`, else in a new terminal window or detached.
WORD RunProgram(int showConsole, int clearScreen, int wait, int pauseAfter, const WCHAR* command,
                const WCHAR* folder);
// A program given as its argument vector (argv[0] its host path; no shell reads any word), in
// `folder` (drive form, or null), its priority lowered by `niceness`. RunProgramWords waits for
// it, in the program's terminal when showConsole (or the debug option), its output kept there
// until a key is pressed ("Press any key to continue..."), else hidden: the exit
// code, or the code of a failed start after the "Unable to find:" box. SpawnProgramWords starts
// it hidden and leaves the waiting (procWaitChild) to the caller, which may be another thread:
// 0 and its process id, or the code of the failed start (nothing shown).
WORD RunProgramWords(const std::vector<std::string>& argv, const WCHAR* folder, int showConsole, int niceness);
[[nodiscard]]
DWORD SpawnProgramWords(const std::vector<std::string>& argv, const WCHAR* folder, int niceness, int* pid);
// Runs a program given as its words (host bytes; the first names the program, found as the
// command runners find it) hidden and waited for, in `folder` (drive form, or null), its standard
// output written to `outputFile` (drive form). No shell reads the words. The exit code, or the
// Windows code of a failed start (after the "Unable to find:" box).
WORD RunProgramToFile(const std::vector<std::string>& words, const WCHAR* folder, const WCHAR* outputFile);
// Runs QDR_CFG (beside the program) on the option file and waits for it: whether it saved the
// options (not when it did not, or could not run, which is told).
[[nodiscard]] bool RunConfigProgram(LONG listIndex);
