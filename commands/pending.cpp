// Placeholders for services of the commands layer that are built later. Each keeps its final
// signature.
#include "commands/filterprompt.h"
#include "commands/remotesite.h"
#include "ui/screen.h"

// Placeholder: the remote-site dialog comes with the FTP work; nothing is mounted.
int LogRemoteSiteDialog(WCHAR* siteText) {
  if (siteText) siteText[0] = 0;
  return 0;
}

// Placeholder: the filter prompt comes with the filter commands; a start-up filter is ignored.
int PromptFilter(const WCHAR*, LONG, int) {
  uiBeep();
  return 0;
}
