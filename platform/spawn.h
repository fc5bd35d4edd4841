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
[[nodiscard]] bool procSpawnDetached(const std::vector<std::string>& argv, const std::string* input);
// Waits until every detached child has been handed its whole input (a program about to end
// calls it, so that the clipboard tool it started gets the text): false when `timeoutMs` passed
// first.
[[nodiscard]] bool procFinishDetachedInput(DWORD timeoutMs);
// Runs argv[0] and collects its standard output; a program still running after `timeoutMs` is
// killed. True when it ran to the end with exit status 0.
[[nodiscard]] bool procRunCapture(const std::vector<std::string>& argv, DWORD timeoutMs, std::string& output);
// Limits of a helper that parses outside input (a document reader, a converter): a wall-clock
// time, a processor time, an address space (0: none), the most output taken, and a question
// asked between reads (a key that cancels). The child gets no core file.
struct PROCLIMITS {
  DWORD wallMs;
  unsigned cpuSeconds;
  ULONGLONG addressSpace;
  size_t maxOutput;
  bool (*cancel)();
};
enum PROCRUN : int {
  PROCRUN_DONE = 0,       // ended by itself with exit status 0
  PROCRUN_FAILED = 1,     // another status, or a signal (a crash, a processor-time limit)
  PROCRUN_KILLED = 2,     // killed here: the wall clock or the output limit
  PROCRUN_CANCELLED = 3,  // killed here: `cancel` said so
  PROCRUN_NOPROGRAM = 4,  // not found or not started
};
// Runs argv[0] (a path, or a name searched along PATH) with its standard input from /dev/null,
// standard error on /dev/null and standard output collected into `output`, under `limits`.
// Ended by its process id when a limit is reached.
PROCRUN procRunLimited(const std::vector<std::string>& argv, const PROCLIMITS& limits, std::string& output);
// Whether a graphical session is there ($WAYLAND_DISPLAY or $DISPLAY).
bool procHasGraphicalSession();
// Starts argv in a new terminal window of the graphical session: $TERMINAL, else
// x-terminal-emulator, with "-e". False without a graphical session or when no terminal starts.
[[nodiscard]] bool procStartInNewTerminal(const std::vector<std::string>& argv);

// ---- Programs run for the user ----
// One child: argv[0] is the program's host path (never searched), `env` its whole environment
// ("NAME=value"), `folder` its working folder (empty, or one it cannot enter: the program's
// own). It gets the standard streams only and the default signal mask and dispositions. A hidden
// child runs in a session of its own with its standard streams on /dev/null.
struct ChildSpec {
  std::vector<std::string> argv;
  std::vector<std::string> env;
  std::string folder;
  bool hidden = false;
  int niceness = 0;  // raised by this much from its first instruction on (the child's own, not ours)
  // A hidden child's standard output goes to this file (created or truncated, mode 0600) instead
  // of /dev/null; empty: none.
  std::string output;
};
// Starts the child: 0 and its process id, or the Windows code of the failed start (2 for a
// program that is not there, 5 for one that may not run, ...).
[[nodiscard]] DWORD procSpawnChild(const ChildSpec& spec, int* pid);
// Waits for the child to end: its exit code, or 128 + n after signal n.
[[nodiscard]] int procWaitChild(int pid);
// Lets a child end on its own while nothing waits for it (it is reaped on a thread of its own).
void procReapLater(int pid);
// The host path of the program a command word names: a word holding '/' as it stands, else the
// first regular file of that name in a folder of PATH; empty when there is none.
std::string procFindProgram(const std::string& word);
// Whether the file is a program the system runs by itself: executable, and an ELF image or a
// script starting with "#!".
bool procIsDirectProgram(const std::string& path);
