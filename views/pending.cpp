// Placeholders for the window services of the file-window work that lands later: the frame line
// of the quick search and its prompt form, and the file windows' layout. Until then the frame
// line shows nothing, the prompt beeps and changes nothing, and the layout sets only what the
// tree window needs: its text width and the rows it takes.
#include "core/layout.h"
#include "core/treelines.h"
#include "ui/screen.h"
#include "views/filelayout.h"
#include "views/quicksearch.h"

void LayoutFileWindow(int) {
  int width = gfSplit ? int(gxSplit) - 2 : int(gxLast) - 22;
  gwTreeWidth = WORD(width > 0 ? width : 1);
  gyTreeEnd = gySplitRow;
}

void DrawWindowFrameLine(int, const WCHAR*, int, int) {}
void QuickSearchTree(WORD*, WORD*, WORD*, LONG*) { uiBeep(); }
