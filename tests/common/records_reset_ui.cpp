#include "records_reset.h"

#include "settings/options.h"
#include "ui/errors.h"
#include "ui/history.h"
#include "ui/keys.h"
#include "ui/progress.h"
#include "ui/screen.h"

void ResetUiRecords() {
  gConfig = {};
  gUi = {};
  for (UIPANE& pane : gaUiPane) pane = {};
  gErrorSkipCodes = {};
  gProgressEstimate = {};
  gaHistView = {};
  gaHistSavedOrder = {};
  gHistToggles = {};
  // Globals of their own, set through their owner's functions.
  gafDirEntries[0] = gafDirEntries[1] = FALSE;
  gfPanesSwapped = FALSE;
  // A key bar a key release asked for, which the next command loop would draw over the bar the
  // test draws.
  gfRedrawKeyBar = 0;
}
