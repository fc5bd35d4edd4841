/*
 * Resets the two highest layers: the windows reset runs the commands reset first, and that starts
 * with the viewer's, which leads on down.
 */
#include "records_reset.h"

#include "commands/clipnames.h"
#include "commands/macros.h"
#include "commands/qaap.h"
#include "windows/fileloop.h"
#include "windows/filewindow.h"
#include "windows/startup.h"
#include "windows/treeloop.h"

void ResetCommandsRecords() {
  ResetViewerRecords();
  gQaapMode = {};
  gKeyLog = {};
  gClipOptions = {};
}

void ResetWindowsRecords() {
  ResetCommandsRecords();
  gTree = {};
  gFile = {};
  gStart = {};
  // Globals still waiting for a record.
  gfRestoreViewCursor = FALSE;
}
