// The tree window's key map: one table of key ranges and the command each runs.
#pragma once

#include <span>

#include "ui/keys.h"

// One row of the key map: the keys first..last run `command`, which gets the key and returns the
// loop's next key (0 none).
struct TREEKEYROW {
  KEYCODE first;
  KEYCODE last;
  KEYCODE (*command)(KEYCODE key);
};

// The tree window's rows, in the order they are searched.
std::span<const TREEKEYROW> TreeKeyTable();

// Runs the row of a key: its next key; keys without a row do nothing (0).
KEYCODE DispatchTreeKey(KEYCODE key);
