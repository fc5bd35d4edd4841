// Temporary bodies of services that later work builds; each is replaced when the real one lands.
#include "fs/pathsvc.h"
#include "fs/qnt.h"
#include "fs/wash.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "ui/screen.h"

// Placeholder: no washing yet; the key beeps and nothing is written.
int WashDisk() {
  uiBeep();
  return 0;
}
