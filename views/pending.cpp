// Placeholders for the window services of the quick search that lands later: the frame line of
// the search and its prompt form. Until then the frame line shows nothing and the prompt beeps
// and changes nothing.
#include "ui/screen.h"
#include "views/quicksearch.h"

void DrawWindowFrameLine(int, const WCHAR*, int, int) {}
void QuickSearchTree(WORD*, WORD*, WORD*, LONG*) { uiBeep(); }
