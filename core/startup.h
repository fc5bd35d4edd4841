// Start-up's environment: the folders of the run and the command-line facts the settings readers
// consult, and the preparation of the process (the entry itself is windows/startup.h).
#pragma once

#include <string>
#include <vector>

#include "fs/pathsvc.h"
#include "platform/wintypes.h"


// Options of the command line that the settings readers consult.
extern WCHAR gszIniFileOption[PATH_BUFFER_CHARS];    // "/QI": the option file named on the command line
extern WCHAR gszColorFileOption[PATH_BUFFER_CHARS];  // "/QC": the colour file named on the command line
extern BYTE gbDefaultPathMode;          // 1 full, 2 current, 3 relative: the run's default (QDR.INI, /PMx)
void SetDefaultPathMode(BYTE mode);     // the command line gave "/PMF", "/PMC" or "/PMR"
extern int gfWipeAlt;                   // "/QZ7" or "/TE6": a tagged delete may wash (W)
void AllowWipeAlt();                    // the command line gave "/QZ7" or "/TE6"

// The command line after the program name (#QTArgs), set by the entry (SetStartArguments) before
// InitEnvironment.
extern std::u16string gszStartArguments;
void SetStartArguments(std::u16string arguments);

// Installs the hooks that the layers below declare and this layer serves (core/corehooks.cpp);
// InitEnvironment calls it first.
void InstallCoreHooks();

// Sets an environment variable for the programs the program starts (#QTIniPath and the like).
void PublishEnvironment(const WCHAR* name, const WCHAR* value);

// Reads the command interpreter into gszComSpec: the COMSPEC variable, else "/bin/sh".
void ReadComSpec();

// Prepares the process: the console control handler, the folders, the OEM box characters; then
// decides the console kind and returns that decision.
int InitEnvironment();
