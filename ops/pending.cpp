// Placeholders for the file and directory operations built later: each beeps and changes nothing.
#include "ops/fileops.h"
#include "ui/screen.h"

int SearchTaggedFiles(int*, int*) { return (uiBeep(), 0); }
KEYCODE ShowFileInfo(LONG, WORD) { return (uiBeep(), 0); }
int CompareDirList(SUBDIRINFO*) { return (uiBeep(), 0); }
KEYCODE FindDuplicates() { return (uiBeep(), 0); }
int CompareBranch(SUBDIRINFO*) { return (uiBeep(), 0); }
int gfMirrorRunning = 0;
int MirrorBranch(WORD*, WORD*, WORD*, LONG*, WCHAR*) { return (uiBeep(), 0); }
