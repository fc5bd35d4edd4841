// Quitting: the confirmation and the one quit sequence of the program.
#pragma once

#include "ui/keys.h"
#include "views/treecursor.h"

// The quit keys.
constexpr KEYCODE KEY_QUIT = u'q';
constexpr KEYCODE KEY_CTRL_Q = 0x451;
constexpr KEYCODE KEY_ALT_Q = 0x851;

// Asks "Are you sure you wish to exit?" when `ask` is set (never in an archive window): 1 quit,
// 0 stay. Only Y and Q (typed or clicked) quit.
[[nodiscard]] int ConfirmQuit(int ask);

// The quit sequence after a confirmed quit key ('q', Ctrl+Q or Alt+Q): the clock stopped, the
// keystroke log ended, the run's temporary folder removed, the current disk released, the history
// and exit batch written, the console given back. Returns the exit code (0).
[[nodiscard]] int RunQuitSequence(KEYCODE key);
