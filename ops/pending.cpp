// Placeholders for the file and directory operations built later: each beeps and changes nothing.
#include "ops/fileops.h"
#include "ui/screen.h"

int SearchTaggedFiles(int*, int*) { return (uiBeep(), 0); }
KEYCODE ShowFileInfo(LONG, WORD) { return (uiBeep(), 0); }
