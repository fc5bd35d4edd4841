// Placeholders for the file and directory operations built later: each beeps and changes nothing.
#include "ops/fileops.h"
#include "ui/screen.h"

int StampFile(LONG) { return (uiBeep(), 0); }
int AttributesCommand(SUBDIRINFO*, LONG) { return (uiBeep(), 0); }
int MakeLinkCommand(LONG, const WCHAR*) { return (uiBeep(), 0); }
int AttributesTagged(int*, int*) { return (uiBeep(), 0); }
int StampTagged(LONG, int*, int*) { return (uiBeep(), 0); }
int MakeLinksForTagged(int*, int*) { return (uiBeep(), 0); }
int CompareDirList(SUBDIRINFO*) { return (uiBeep(), 0); }
KEYCODE FindDuplicates() { return (uiBeep(), 0); }
int StampDirectory() { return (uiBeep(), 0); }
int CompareBranch(SUBDIRINFO*) { return (uiBeep(), 0); }
int gfMirrorRunning = 0;
int MirrorBranch(WORD*, WORD*, WORD*, LONG*, WCHAR*) { return (uiBeep(), 0); }
