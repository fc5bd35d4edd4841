// Placeholder for the file-window loop, built with the file windows: until then a file window
// beeps, shows nothing and hands the tree loop no key.
#include "ui/screen.h"
#include "windows/filewindow.h"

KEYCODE FileWindowLoop(int) {
  uiBeep();
  return 0;
}
