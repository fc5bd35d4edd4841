// Start-up: the program's entry function, the environment it prepares, and the folders and
// command-line facts it records for the rest of the run.
#pragma once

#include <string>
#include <vector>

#include "fs/pathsvc.h"
#include "platform/wintypes.h"


// Arguments that are neither options nor after "--": drives, paths and filters, in order.
extern std::vector<std::u16string> gaszStartArgs;
// Arguments after "--": paths in the host's own form, in order.
extern std::vector<std::u16string> gaszPosixPaths;

// Options of the command line that the settings readers consult.
extern WCHAR gszIniFileOption[1025];    // "/QI": the option file named on the command line
extern WCHAR gszColorFileOption[1025];  // "/QC": the colour file named on the command line
extern BYTE gbDefaultPathMode;          // 1 full, 2 current, 3 relative

// Installs the hooks that the layers below declare and this layer serves (core/corehooks.cpp);
// InitEnvironment calls it first.
void InstallCoreHooks();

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
