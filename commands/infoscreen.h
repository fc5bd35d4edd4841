// Two read-only displays: the information screen (an 80-column page of the figures of one logged
// volume, the logged files of the current pane's scope, memory, display, processor and logon), which
// can step through the ring and refresh itself once a second, and the available-space prompt. Main
// thread only. They change nothing of the model but the volume figures they refresh and, when the
// screen is left with Enter on another volume, the current volume pointer.
#pragma once

#include <string>

#include "core/model.h"
#include "ui/keys.h"

// The system facts the screen shows, read afresh at every pass.
struct INFOSYSTEM {
  bool fMemory = false;  // the memory figures were read
  ULONGLONG qwTotalPhys = 0, qwAvailPhys = 0;
  DWORD dwMemoryLoad = 0;
  DWORD dwCommitTotal = 0, dwCommitPeak = 0;  // units of 1,024,000 bytes; 0 unknown
  DWORD dwCpuMhz = 0;                         // 0 unknown
  bool fCpuName = false;
  std::u16string cpuName;
  std::u16string computer, user;
  DWORD dwJoinStatus = 0;  // 2 workgroup, 3 domain, else nothing shown
  std::u16string joinName;
  LONG nScreenWidth = 0, nScreenHeight = 0;  // pixels of the whole monitor
};
// The facts are read by gCommandsUpHooks.infoSystemFacts (commands/uphooks.h) when set, else
// from the system.

// The information screen of `pdi` (null: the current volume). '.' when it was left with Enter
// while another volume than the one current at the call was shown: gView.pdi is then that
// volume's predecessor, so that the caller's next-disk key moves on to it. Otherwise 0, with
// gView.pdi as before.
[[nodiscard]] KEYCODE ShowInfoScreen(DISKINFO* pdi);
// 'a': asks for a drive letter and shows its free bytes (Next media for removable and CD
// drives). Always 1.
int ShowAvailableSpace();
