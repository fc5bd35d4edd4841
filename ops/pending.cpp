// Placeholders for the file and directory operations built later: each beeps and changes nothing.
#include "ops/fileops.h"
#include "ui/screen.h"

int StampFile(LONG) { return (uiBeep(), 0); }
int AttributesCommand(SUBDIRINFO*, LONG) { return (uiBeep(), 0); }
int MakeLinkCommand(LONG, const WCHAR*) { return (uiBeep(), 0); }
int AttributesTagged(int*, int*) { return (uiBeep(), 0); }
int StampTagged(LONG, int*, int*) { return (uiBeep(), 0); }
int MakeLinksForTagged(int*, int*) { return (uiBeep(), 0); }
int SearchTaggedFiles(int*, int*) { return (uiBeep(), 0); }
KEYCODE ShowFileInfo(LONG, WORD) { return (uiBeep(), 0); }
int StampDirectory() { return (uiBeep(), 0); }
