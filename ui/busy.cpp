// Busy mode: the nesting, the corner cells the spinner draws over, and the taskbar state.
#include "ui/busy.h"

#include <algorithm>

#include "platform/console.h"
#include "platform/sync.h"
#include "ui/progress.h"
#include "ui/screen.h"
#include "ui/keybars.h"
#include "ui/services.h"

std::atomic<WORD> gBusyDepth{0};
std::atomic<int> gfBusy{0};
std::atomic<int> gfAbort{0};
std::atomic<int> gfClockDrawing{0};
DWORD gTaskbarState = TBPF_NOPROGRESS;
std::atomic<int> gfFindLogRunning{0};

namespace {

// The four frame corners as busy mode found them: rows gyCmd1 - 1 and 1, columns 0 and gxLast.
struct Corner {
  WORD row, col;
  CHAR_INFO cell;
};
Corner gaCorners[4];
bool gfCornersSaved = false;
int gnTaskbarPercent = 0;

void saveCorners() {
  // Before the screen has its geometry there is no frame to draw on.
  gfCornersSaved = false;
  if (gyCmd1 < 2 || gyCmd1 > kGridRows || gxLast >= kGridCols) return;
  const WORD rows[2] = {WORD(gyCmd1 - 1), 1}, cols[2] = {0, gxLast};
  int i = 0;
  for (WORD row : rows)
    for (WORD col : cols) gaCorners[i++] = {row, col, gScreen[size_t(row) * kGridCols + col]};
  gfCornersSaved = true;
}

void restoreCorners() {
  if (!gfCornersSaved) return;
  for (const Corner& c : gaCorners) {
    gScreen[size_t(c.row) * kGridCols + c.col] = c.cell;
    COORD at{SHORT(c.col), SHORT(c.row)};
    conWriteRect(at, at, &c.cell);
  }
}

}  // namespace

void uiTaskbarSet(DWORD state) {
  gTaskbarState = state;
  conSetTaskbarProgress(state, ULONGLONG(gnTaskbarPercent), 100);
}

void uiTaskbarValue(int percent) {
  if (percent == gnTaskbarPercent) return;
  gnTaskbarPercent = percent;
  conSetTaskbarProgress(gTaskbarState, ULONGLONG(percent), 100);
}

void uiRaiseAbort() { gfAbort = 1; }

void uiClearAbort() { gfAbort = 0; }

int uiTakeAbort() { return gfAbort.exchange(0); }

void SetBusy(int fBegin) {
  if (fBegin) {
    if (gBusyDepth++ == 0) {
      gfAbort = 0;
      saveCorners();
      if (gProgressOptions.fTiming && gfProgressRunning)
        ShowProgress(ProgressMode::Redraw, 0);
      else if (gTaskbarState != TBPF_PAUSED && gTaskbarState != TBPF_INDETERMINATE)
        uiTaskbarSet(TBPF_INDETERMINATE);
    }
    gfBusy = 1;
    return;
  }
  if (gBusyDepth > 0 && --gBusyDepth > 0) return;
  gfBusy = 0;
  gfAbort = 0;
  MemoryBarrier();
  for (int i = 0; i < 50 && gfClockDrawing; ++i) Sleep(1);
  if (gScreenState == SCREEN_ERROR_BOX) {
    if (gTaskbarState != TBPF_ERROR && gTaskbarState != TBPF_PAUSED) uiTaskbarSet(TBPF_ERROR);
  } else if (gTaskbarState != TBPF_NOPROGRESS && gTaskbarState != TBPF_PAUSED) {
    uiTaskbarSet(TBPF_NOPROGRESS);
  }
  restoreCorners();
}

BusyAside::BusyAside(bool wanted)
    : depth_(wanted && gfBusy ? std::max<WORD>(gBusyDepth, 1) : 0), abort_(gfAbort) {
  if (!depth_) return;
  gBusyDepth = 1;
  SetBusy(0);
}

BusyAside::~BusyAside() {
  if (!depth_) return;
  SetBusy(1);
  gBusyDepth = depth_;
  gfAbort = abort_;  // an Esc pressed before the question still stops the work after it
}

void ResetBusy() {
  if (gBusyDepth == 0 || gfAutoRefresh) return;
  gBusyDepth = 1;
  SetBusy(0);
  ShowKeyBar(0, 1);
}
