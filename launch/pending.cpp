// Temporary bodies of launching services built later; each goes when its real one lands.
#include "launch/opencopy.h"
#include "ui/screen.h"

// The Open folder comes with the Open command: no copy is made, so nothing is started.
int CopyToOpenFolder(const WCHAR*, WCHAR*, WCHAR*, const WCHAR*) {
  uiBeep();
  return 0;
}
