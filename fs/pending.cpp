// Temporary bodies of services that later work builds; each is replaced when the real one lands.
#include "fs/mtp.h"
#include "fs/pathsvc.h"
#include "fs/qnt.h"
#include "fs/wash.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "ui/screen.h"

// Placeholder: no MTP provider yet; every device address is refused.
DWORD mtpConnect(const WCHAR*, REMOTEDRIVE*, void**, WCHAR*, WCHAR*, WCHAR*, WCHAR* pszMessage) {
  if (pszMessage) pszMessage[0] = 0;
  return ERROR_NOT_SUPPORTED;
}

// Placeholder: no washing yet; the key beeps and nothing is written.
int WashDisk() {
  uiBeep();
  return 0;
}
