// Placeholder for the prompt form of the tree's quick search, which lands with the tree window's
// search work: until then it beeps and changes nothing.
#include "ui/screen.h"
#include "views/quicksearch.h"

void QuickSearchTree(WORD*, WORD*, WORD*, LONG*) { uiBeep(); }
