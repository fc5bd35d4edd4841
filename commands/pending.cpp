// Placeholders for services of the commands layer that are built later. Each keeps its final
// signature.
#include "commands/remotesite.h"

// Placeholder: the remote-site dialog comes with the FTP work; nothing is mounted.
int LogRemoteSiteDialog(WCHAR* siteText) {
  if (siteText) siteText[0] = 0;
  return 0;
}
