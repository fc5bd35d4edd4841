// Reading the tree line buffer, and the figures of the tree's size column, which sorting and
// filtering of directories use too.
#include "core/treelines.h"

#include <cstring>

SUBDIRINFO* TreeLineNode(LONG line) {
  const WCHAR* lines = gaTreeLines[gwPane];
  if (!lines || !pdiCurrent || line < 0 || line > LONG(gwTreeTopRow) + pdiCurrent->nDirs) return nullptr;
  SUBDIRINFO* node;
  std::memcpy(&node, lines + size_t(line) * gwTreeStride + gwTreeWidth, sizeof(node));
  return node;
}

QWORD TreeSizeFigure(const SUBDIRINFO* node, BYTE mode, WORD pane) {
  if (mode == 0) mode = 1;
  bool tagged = mode == 3 || mode == 4 || mode == 7 || mode == 8;
  bool count = mode >= 5;
  bool branch = (mode & 1) == 0;
  auto figure = [&](const SUBDIRINFO* n) -> QWORD {
    if (count) return QWORD(tagged ? n->anTagFiles[pane] : n->nFiles);
    return tagged ? n->aqwTagBytes[pane] : n->qwBytes;
  };
  if (!branch) return figure(node);
  QWORD sum = 0;
  for (const SUBDIRINFO* n = node; n; n = NextInBranch(n, node))
    if (n->bFilesRead == FILES_READ) sum += figure(n);
  return sum;
}
