// Start-up's environment: the folders of the run and the command-line facts the settings readers
// consult, and the preparation of the process (the entry itself is windows/startup.h).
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

// Options of the command line that the settings readers consult.
extern WCHAR gszIniFileOption[1025];    // "/QI": the option file named on the command line
extern WCHAR gszColorFileOption[1025];  // "/QC": the colour file named on the command line
extern BYTE gbDefaultPathMode;          // 1 full, 2 current, 3 relative

// The command line after the program name (#QTArgs), set by the entry before InitEnvironment.
extern std::u16string gszStartArguments;

// Sets an environment variable for the programs the program starts (#QTIniPath and the like).
void PublishEnvironment(const WCHAR* name, const WCHAR* value);

// Prepares the process: the console control handler, the folders, the OEM box characters; then
// decides the console kind and returns that decision.
int InitEnvironment();
