// Busy mode: long operations bracket their work with SetBusy(1) ... SetBusy(0); the levels nest.
// While busy, Esc raises gfAbort, which operations test between items.
#pragma once

#include <atomic>

#include "platform/wintypes.h"

// Written by the main thread in SetBusy; read by the clock thread (gfAbort is also set by it).
extern std::atomic<WORD> gBusyDepth;
extern std::atomic<int> gfBusy;
extern std::atomic<int> gfAbort;

// Begins (1) or ends (0) one level of busy mode.
void SetBusy(int fBegin);
