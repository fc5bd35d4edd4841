// How a command ended, as one value the window that ran it reads: it did its work, the user
// cancelled it (Esc at a prompt, a question answered No, a run stopped on the way), it did nothing
// (nothing to act on, or a run that found nothing to do), or it failed with a Windows error code.
// A command whose work is another program's run (an archiver, the archive engine) fails with that
// run's own exit or result code, the number the user was shown. The code is set only for a failure.
#pragma once

#include "platform/wintypes.h"

struct [[nodiscard]] CmdResult {
  enum Kind : BYTE { Done, Cancelled, Skipped, Failed };
  Kind kind = Skipped;
  DWORD error = 0;

  constexpr bool isDone() const { return kind == Done; }
  constexpr bool isCancelled() const { return kind == Cancelled; }
  constexpr bool isSkipped() const { return kind == Skipped; }
  constexpr bool isFailed() const { return kind == Failed; }
  constexpr bool operator==(const CmdResult&) const = default;
};

constexpr CmdResult CmdDone() { return {CmdResult::Done, 0}; }
constexpr CmdResult CmdCancelled() { return {CmdResult::Cancelled, 0}; }
constexpr CmdResult CmdSkipped() { return {CmdResult::Skipped, 0}; }
constexpr CmdResult CmdFailed(DWORD error) { return {CmdResult::Failed, error}; }
