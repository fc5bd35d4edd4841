// Start-up: the folders found at start and the options of the command line that the settings
// readers consult.
#pragma once

#include "platform/wintypes.h"

extern WCHAR gszStartDir[1025];
extern WCHAR gszProgramDir[1025];
extern WCHAR gszDataDir[1025];    // ends in a backslash
extern WCHAR gszToolsDir[1025];
extern WCHAR gszIniFileOption[1025];    // "/QI": the option file named on the command line
extern WCHAR gszColorFileOption[1025];  // "/QC": the colour file named on the command line
extern BOOL gfDebug;                    // "/DEB"
extern BYTE gbDefaultPathMode;          // 1 full, 2 current, 3 relative

// Sets an environment variable for the programs the program starts (#QTIniPath and the like).
void PublishEnvironment(const WCHAR* name, const WCHAR* value);
