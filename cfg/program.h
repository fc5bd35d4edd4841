// QDR_CFG from its arguments to its exit code: an optional "/NC" (only as the first argument,
// any case: draw in the caller's screen buffer) and an optional path of QDR.INI.
#pragma once

#include <string>
#include <vector>

struct CfgArguments {
  bool ownBuffer = true;
  std::u16string iniPath;
};
CfgArguments cfgParseArguments(const std::vector<std::u16string>& args);

// Runs the editor on the console that is there (the terminal, or the headless one in tests) and
// returns the exit code of settings/cfgexit.h. `sizeWaitMs` bounds the wait for the terminal to
// grow after it was asked for 80 x 34 cells.
[[nodiscard]] int cfgRun(const CfgArguments& args, unsigned sizeWaitMs);
