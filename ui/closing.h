// The close-time work of a console close, hang-up or termination (save the history, remove the
// run's temporary folder, tell the companion program). The control handler runs on a thread of
// its own; it asks the main thread to do the work, which the main thread does the next time it
// reads input, and waits for it. When the main thread does not answer in time (a long operation
// that reads no keys), the handler's thread does the work itself, but only while it can hold the
// history lock, so the lists are never read while the main thread changes them.
#pragma once

#include "platform/wintypes.h"

// The work is gCoreHooks.closeWork (ui/hooks.h), installed by start-up.
// The wake-up record's command id: "QTCL" with the first letter in the most significant byte.
constexpr UINT kCloseCommandId = 0x5154434C;
// How long the handler waits for the main thread (the terminal allows the handlers 5 s).
extern DWORD gdwCloseWaitMs;

// Installed as gCoreHooks.consoleClosing; returns when the work is done (or given up).
void uiConsoleClosing();
// Main thread, before it reads input: runs the work when a close asked for it and then waits for
// the end of the process; returns at once otherwise.
void uiServeCloseRequest();
// Tests: forgets a close that was asked for or done.
void uiCloseRequestReset();
