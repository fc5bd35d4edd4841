// Services of the launching layer that the console layer uses.
#pragma once

#include "platform/wintypes.h"

// Re-establishes a remembered but disconnected network connection of a drive ("X:"), asking the
// user for credentials when `interactive` is set; with `probeOnly` only tells whether the letter
// has such a connection. 1 when reconnected (or, probing, when it could be), else 0.
int ReconnectNetworkDrive(const WCHAR* drive, int interactive, int probeOnly);
