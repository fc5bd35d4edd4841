// How the option editor QDR_CFG tells the program that started it what happened. A process
// exit code reaches the parent as 8 bits, so the codes are small: 0 when QDR.INI was saved (the
// caller reads it again), 27 when the user left without saving, 1 when the editor could not run
// (no terminal, a terminal too small that the user did not enlarge, a bad argument). Anything
// else (a signal, a program that could not be started) counts as not run.
#pragma once

constexpr int CFG_EXIT_SAVED = 0;
constexpr int CFG_EXIT_NOT_SAVED = 27;
constexpr int CFG_EXIT_NOT_RUN = 1;

enum class CfgOutcome { Saved, NotSaved, NotRun };

constexpr CfgOutcome cfgOutcomeOfExitCode(int code) {
  if (code == CFG_EXIT_SAVED) return CfgOutcome::Saved;
  if (code == CFG_EXIT_NOT_SAVED) return CfgOutcome::NotSaved;
  return CfgOutcome::NotRun;
}
