// What the commands layer calls in the windows layer above it. Installed whole by
// InstallWindowHooks (windows/windowhooks.h) at start; each entry is null until then, with the
// answer given with it. Defined in commands/commandhooks.cpp.
#pragma once

#include "platform/wintypes.h"

struct INFOSYSTEM;

struct COMMANDSUPHOOKS {
  // The archive window (windows/archivewindow.h): 1 shown, empty or the password prompt
  // cancelled; 0 no reader could open the archive. Unset: 0.
  int (*buildArchiveWindow)(const WCHAR* listPath, LONG index) = nullptr;
  // Reads the system facts of the information screen (commands/infoscreen.h); the program leaves
  // it unset and tests put a reader of their own in. Unset: the system's own facts.
  void (*infoSystemFacts)(INFOSYSTEM* facts) = nullptr;
};
extern COMMANDSUPHOOKS gCommandsUpHooks;
