// The model services of the directory commands: inserting a new directory's node at its sorted
// place, and rewriting the paths below a renamed directory.
#include "core/dircmds.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "core/filters.h"
#include "core/sort.h"
#include "platform/wstr.h"

int gnLastAnswer = 0;

void SetLastAnswer(int answer) { gnLastAnswer = answer; }

void ForgetLastAnswer() { gnLastAnswer = 0; }

namespace {

constexpr WORD kMinNameWidth = 14;

WORD nameWidth(const WCHAR* name) { return WORD(std::max<size_t>(wcslen(name) + 1, kMinNameWidth)); }

}  // namespace

namespace {

// Links a new node for `fullPath` under `parent` in the sibling order and the threads.
SUBDIRINFO* linkNewNode(SUBDIRINFO* parent, const WCHAR* fullPath) {
  SUBDIRINFO* node = NewDirNode(fullPath);
  node->wLevel = WORD(parent->wLevel + 1);
  node->wNameWidth = nameWidth(node->pszName);
  node->wAttrib = FILE_ATTRIBUTE_DIRECTORY;
  node->psiParent = parent;
  DISKINFO* pdi = parent->pdi;
  node->pdi = pdi;
  if (parent->fSubdirsLogged) node->fSubdirsLogged = node->fShown = 1;
  node->bFilesRead = FILES_READ;  // a new directory has no files
  parent->nSubdirs += 1;
  pdi->nNodes += 1;
  if (node->fShown) pdi->nDirs += 1;  // nDirs counts the tree's lines
  // Equal names in the sibling order are the same name; the new node goes before it.
  SUBDIRINFO* first = parent->psiChild;
  if (!first) {
    parent->psiChild = node;
    node->psiNext = parent->psiNext;
    return node;
  }
  SUBDIRINFO* predecessor = nullptr;
  for (SUBDIRINFO* s = first; s && s->wLevel == node->wLevel; s = s->psiNext) {
    if (CompareSiblingNames(node->pszName, s->pszName) <= 0) break;
    predecessor = s;
  }
  if (!predecessor) {
    node->psiNext = first;
    parent->psiChild = node;
    return node;
  }
  // The threads that led out of the predecessor's subtree now lead to the new node.
  SUBDIRINFO* after = predecessor->psiNext;
  node->psiNext = after;
  for (SUBDIRINFO* n = predecessor->psiChild; n && n->wLevel > node->wLevel; n = n->psiChild ? n->psiChild : n->psiNext)
    if (n->psiNext == after) n->psiNext = node;
  predecessor->psiNext = node;
  return node;
}

}  // namespace

SUBDIRINFO* InsertDirNode(SUBDIRINFO* parent, const WCHAR* fullPath) {
  SUBDIRINFO* node = linkNewNode(parent, fullPath);
  // A pane listing directories counts the new one as an entry of its parent's list.
  for (WORD p = 0; p < 2; ++p)
    if (gafDirEntries[p] && (p == gUi.pane || gUi.split)) ApplyFilterToPane(node->pdi, node, p);
  return node;
}

int RenameSubtreePaths(const WCHAR* oldPath, const WCHAR* newPath, SUBDIRINFO* node) {
  size_t n = wcslen(oldPath);
  for (SUBDIRINFO* c = node->psiChild; c && c->wLevel > node->wLevel; c = c->psiChild ? c->psiChild : c->psiNext) {
    std::u16string path = std::u16string(newPath) + (c->pszFullName + std::min(n, wcslen(c->pszFullName)));
    SetNodePath(c, path);
  }
  return 1;
}
