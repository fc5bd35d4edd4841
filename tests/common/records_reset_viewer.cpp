#include <utility>

#include "records_reset.h"

#include "ui/history.h"
#include "viewer/lfcscreen.h"
#include "viewer/load.h"
#include "viewer/search.h"
#include "viewer/session.h"
#include "viewer/state.h"
#include "viewer/syntax.h"
#include "viewer/syntaxdefs.h"
#include "viewer/theme.h"

void ResetViewerRecords() {
  ResetSearchRecords();
  // What the records own: a loaded file (a test's own bytes are not the viewer's to free), the
  // styled text, the compiled search expressions, the saved screen (made by conSaveRect), the
  // read syntax definitions.
  if (gViewFile.heap || gViewFile.mapped) vwFreeFile();
  vwFreeSyntaxBuffers();
  vwFreeRegexMatchers();
  delete[] std::exchange(gViewRun.savedScreen, nullptr);
  vwResetSyntaxDefinitions();
  gViewFile = {};
  gViewPage = {};
  gViewDisplay = {};
  gViewSyntax = {};
  gViewRun = {};
  gViewSearch = {};
  gViewerSession = {};
  gLfcScreen = {};
  gViewPalette = {};
  gSyntaxDefs = {};
  // The remembered choices are references into the history's toggles, which start-up reads from
  // QDR.HST: none remembered, the toggles' own tab width.
  histSetToggle(&HISTTOGGLES::bViewReturnMode, 0);
  histSetToggle(&HISTTOGGLES::bViewCharSet, 0);
  histSetToggle(&HISTTOGGLES::bViewTabWidth, 4);
}
