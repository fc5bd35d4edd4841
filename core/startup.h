// Start-up: the program's entry function, the environment it prepares, and the folders and
// command-line facts it records for the rest of the run.
#pragma once

#include <string>
#include <vector>

#include "platform/wintypes.h"

// The folders found at start, each ending in '\': the current folder at start, the program's
// folder, the data folder (the user's configuration folder when the program is installed under
// the system's programs folder, else the program's folder) and the tools folder (the data folder
// without its trailing '\').
extern WCHAR gszStartDir[520];
extern WCHAR gszProgramDir[1025];
extern WCHAR gszDataDir[1025];
extern WCHAR gszToolsDir[1025];
// The system's programs folder (cut before " ("): a program installed below it keeps its data in
// the user's configuration folder.
extern WCHAR gszProgramFilesDir[261];

// Arguments that are neither options nor after "--": drives, paths and filters, in order.
extern std::vector<std::u16string> gaszStartArgs;
// Arguments after "--": paths in the host's own form, in order.
extern std::vector<std::u16string> gaszPosixPaths;

// Options of the command line that the settings readers consult.
extern WCHAR gszIniFileOption[1025];    // "/QI": the option file named on the command line
extern WCHAR gszColorFileOption[1025];  // "/QC": the colour file named on the command line
extern BYTE gbDefaultPathMode;          // 1 full, 2 current, 3 relative

// Sets an environment variable for the programs the program starts (#QTIniPath and the like).
void PublishEnvironment(const WCHAR* name, const WCHAR* value);

// The program's entry: returns the process's exit code.
int wmain(int argc, WCHAR* argv[]);
// Prepares the process: the console control handler, the folders, the OEM box characters; then
// decides the console kind and returns that decision.
int InitEnvironment();
// Reads the options and arguments after the program name (the second pass over the arguments).
void ParseCommandLine(int argc, WCHAR* argv[]);

// The first screen: the frame in colour with the start folder and the paths given.
void DrawFirstScreen();
// Temporary, until the tree window is built: waits for any key of the command loops' reader,
// redrawing the first screen when the terminal changes its size.
void WaitForAnyKey();
