// Starting helper programs: detached ones (the clipboard tools, a new terminal window) and short
// ones whose output is read back under a time limit.
//
// Children get the program's own environment table, the default signal mask and dispositions, and
// only the standard streams; they are reaped on a thread of their own, so none is left behind as a
// zombie. Arguments are passed as they are: no shell sees them.
#pragma once

#include <string>
#include <vector>

#include "platform/wintypes.h"

// Starts argv[0] (searched along PATH) in a session of its own, its standard output and error on
// /dev/null and its standard input fed from `input` (or /dev/null when null). Nothing waits for it.
// False when it could not be started.
bool procSpawnDetached(const std::vector<std::string>& argv, const std::string* input);
// Runs argv[0] and collects its standard output; a program still running after `timeoutMs` is
// killed. True when it ran to the end with exit status 0.
bool procRunCapture(const std::vector<std::string>& argv, DWORD timeoutMs, std::string& output);
// Whether a graphical session is there ($WAYLAND_DISPLAY or $DISPLAY).
bool procHasGraphicalSession();
// Starts argv in a new terminal window of the graphical session: $TERMINAL, else
// x-terminal-emulator, with "-e". False without a graphical session or when no terminal starts.
bool procStartInNewTerminal(const std::vector<std::string>& argv);
