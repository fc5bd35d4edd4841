// The prune prompt: the checks of the branch before it, its options with their keys, the typed
// confirmation, and the protected items of the branch held against the chosen force level.
#pragma once

#include "core/model.h"

// The options of one prune, from its prompt.
struct PruneOptions {
  BYTE force = 0;
  bool single = true, keep = false, onlyEmpty = false, accepted = false;
};

// The prompt and its checks on the branch of `cur`: false when cancelled. Sets the Recycle Bin
// flag (gHistToggles.fRecycleDeletes) as the prompt leaves it.
bool AskPruneOptions(SUBDIRINFO* cur, PruneOptions& o);
