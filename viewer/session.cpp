// The viewer's session record, and the questions about it that the layers below ask.
#include "viewer/session.h"

#include "core/neighbours.h"
#include "ui/hooks.h"

VIEWERSESSION gViewerSession;

namespace {
// Installed with the record, so that they answer wherever the record exists.
[[maybe_unused]] const bool viewerSessionHooksInstalled = [] {
  gpfnViewerMarkingRows = [] { return int(gViewerSession.wMarkRow != 0); };
  gpfnViewerHexEditing = [] { return gViewerSession.fHexEdit; };
  gpfnViewerShowing = [] { return gViewerSession.fActive; };
  gpfnViewedPath = [] { return static_cast<const WCHAR*>(gViewerSession.szPath); };
  return true;
}();
}  // namespace
