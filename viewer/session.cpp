// The viewer's session record, and the questions about it that the layers below ask.
#include "viewer/session.h"

#include "ui/hooks.h"
#include "viewer/keybars.h"
#include "viewer/lfcscreen.h"

VIEWERSESSION gViewerSession;

namespace {
// Installed with the record, so that they answer wherever the record exists; the viewer's and the
// compare's key bars with them.
[[maybe_unused]] const bool viewerSessionHooksInstalled = [] {
  gViewerHooks = VIEWERHOOKS{
      .markingRows = [] { return int(gViewerSession.wMarkRow != 0); },
      .hexEditing = [] { return gViewerSession.fHexEdit; },
      .showing = [] { return gViewerSession.fActive; },
      .keyBars = {[] { vwDrawKeyBar(); }, vwDrawCtrlKeyBar, vwDrawAltKeyBar, vwDrawShiftKeyBar},
      .compareKeyBar = lfcDrawKeyBar,
  };
  return true;
}();
}  // namespace
