// The tree window's key map: one table of key ranges and the command each runs.
#pragma once

#include <span>

#include "ui/keys.h"
#include "ui/keytable.h"
#include "windows/treeloop.h"

// The tree window's rows: each command leaves the loop's next key in TREELOOP::next.
std::span<const KeyRow<TREELOOP>> TreeKeyTable();

// Runs the row of a key: its next key; keys without a row do nothing (0).
KEYCODE DispatchTreeKey(KEYCODE key);
