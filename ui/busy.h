// Busy mode: long operations bracket their work with SetBusy(1) ... SetBusy(0); the levels nest.
// While busy, Esc raises gfAbort, which operations test between items.
#pragma once

#include <atomic>

#include "platform/wintypes.h"

// Written by the main thread in SetBusy; read by the clock thread (gfAbort is also set by it).
extern std::atomic<WORD> gBusyDepth;
extern std::atomic<int> gfBusy;
extern std::atomic<int> gfAbort;
// The timed automatic refresh of the information screen or a file window runs: while it is set any
// key raises gfAbort, and an Esc does not interrupt directory listings (written by those windows).
extern std::atomic<int> gfAutoRefresh;

// Begins (1) or ends (0) one level of busy mode.
void SetBusy(int fBegin);
