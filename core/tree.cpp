// Tree structure: sorting, threading, expanding and collapsing, freeing and unlinking nodes.
#include "core/tree.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/filelist.h"
#include "core/sort.h"
#include "core/upkeep.h"
#include "platform/heap.h"
#include "platform/wstr.h"
#include "ui/services.h"

namespace {

// Maintains a volume's directory tree as one thread: psiChild leads to the first child, psiNext to
// the next sibling or, from a last sibling, to the node that follows the parent's branch. Taking
// psiChild where there is one and psiNext otherwise therefore walks a branch in tree order, and a
// drop in wLevel marks its end. Sorting relinks these chains and rethreading fills gaps in them.
// The freeing routines first move cursors, the current directory and links off the nodes, because
// panes and globals hold plain pointers to them.
constexpr long kMaxRethreadSteps = 50000000;

// Clears each pane's cursor entry that lies in the node's array or is the node itself.
void clearCursorsOwnedBy(const SUBDIRINFO* node) {
  for (WORD p = 0; p < 2; ++p) {
    const ENTRYHEAD* cursor = gaPane[p].pCursorEntry;
    if (IsEntryInArray(cursor, node) || cursor == node) SetPaneCursorEntry(p, nullptr);
  }
}

void removeFromFileList(const ENTRYHEAD* entry) {
  if (!gafDirEntries[gUi.pane] || !gView.list) return;
  for (LONG i = 0; i < gView.count; ++i)
    if (gView.list->apEntries[i] == entry) {
      // Removal changes the list under the loop, so the search ends at the first match.
      RemoveListEntry(i);
      return;
    }
}

// Compares levels only, so it is meant for a node and its own psiNext: the thread out of a last
// sibling leads to a shallower node, which fails the test.
bool isSibling(const SUBDIRINFO* a, const SUBDIRINFO* b) { return a && b && a->wLevel == b->wLevel; }

// The list must be sorted by address with the same std::less order; a null node counts as not
// listed.
bool inSortedList(SUBDIRINFO* const* list, size_t count, const SUBDIRINFO* n) {
  return n && std::binary_search(list, list + count, n, std::less<const SUBDIRINFO*>());
}

// Covers start, its later siblings and all their descendants. Each recursion ends where the last
// child's thread drops below that chain's level, so nodes behind the branch are not visited twice.
void replaceInChain(SUBDIRINFO* start, SUBDIRINFO* old, SUBDIRINFO* replacement) {
  WORD level = start->wLevel;
  for (SUBDIRINFO* n = start; n && n->wLevel >= level; n = n->psiNext) {
    if (n->psiNext == old) n->psiNext = replacement;
    if (n->psiChild) replaceInChain(n->psiChild, old, replacement);
  }
}

}  // namespace

// first must not be null. With siblings c, a, b and follower F the links become a, b, c, F, and a
// is returned for the caller to store as the new head.
SUBDIRINFO* SortSiblings(SUBDIRINFO* first, SUBDIRINFO* follower) {
  std::vector<SUBDIRINFO*> chain;
  WORD level = first->wLevel;
  for (SUBDIRINFO* n = first; n && n->wLevel == level; n = n->psiNext) chain.push_back(n);
  std::sort(chain.begin(), chain.end(),
            [](const SUBDIRINFO* a, const SUBDIRINFO* b) { return CompareSiblingNames(a->pszName, b->pszName) < 0; });
  // This must be finished before the child chains are sorted: each of them ends in its parent's
  // new psiNext, so a's last child has to lead to b.
  for (size_t i = 0; i < chain.size(); ++i) chain[i]->psiNext = i + 1 < chain.size() ? chain[i + 1] : follower;
  for (SUBDIRINFO* n : chain)
    if (n->psiChild) n->psiChild = SortSiblings(n->psiChild, n->psiNext);
  return chain.front();
}

void RethreadBranch(SUBDIRINFO* node) {
  if (node && node->psiParent == node) node = node->psiChild;  // a whole volume
  if (!node) return;
  WORD level = node->wLevel;
  SUBDIRINFO* n = node;
  // The step limit ends the walk even if damaged threads form a loop. The walk does not stop at
  // the end of the branch but follows psiNext to the end of the thread.
  for (long steps = 0; n && steps < kMaxRethreadSteps; ++steps) {
    if (n->psiChild) {
      // Parents are visited before their children, so the parent's own gap is already filled and
      // one step up is enough. Ancestors above the starting level are not consulted.
      if (!n->psiNext && n->psiParent->wLevel >= level) n->psiNext = n->psiParent->psiNext;
      n = n->psiChild;
      continue;
    }
    // A leaf takes the psiNext of its nearest ancestor that has one, down to the starting level.
    // If none has, psiNext stays null and the walk ends here.
    if (!n->psiNext)
      for (SUBDIRINFO* a = n->psiParent; a->wLevel >= level && a->psiParent != a; a = a->psiParent)
        if (a->psiNext) {
          n->psiNext = a->psiNext;
          break;
        }
    n = n->psiNext;
  }
}

namespace {

// Whether SortDirFiles sorts by the other pane's records: the split panes sort differently and
// only the other pane's file window is closed.
bool sortsByOtherPane() {
  WORD pane = gUi.pane, other = WORD(1 - gUi.pane);
  // Only the file records are compared; a difference in the folder records alone does not count.
  bool panesDiffer = gfSplitSortDifferent || !(gaSort[0].file == gaSort[1].file);
  return gUi.split && panesDiffer && gaPane[pane].fInFileWindow && !gaPane[other].fInFileWindow;
}

// SortDirFiles; with presorted (file and folder records) the live entries are known to be in
// that order already.
void sortDirFiles(SUBDIRINFO* node, const SORTREC* presorted) {
  WORD pane = gUi.pane, other = WORD(1 - gUi.pane);
  bool switched = sortsByOtherPane();
  if (switched) {
    MarkPane(pane, PaneMark::SortedOther, 1);
    SelectPanel(other);
  }
  FILEINFO* files = node->pFiles;
  size_t count = FileArraySlots(files);
  size_t live = 0;
  for (size_t i = 0; i < count; ++i) live += IsEntryDeleted(&files[i]) ? 0 : 1;
  if (count > 1) {
    // Sorting moves the records within the array, so a cursor pointer would end up on another
    // file. The ordinal identifies the entry across the sort; 0 means there is no cursor to
    // restore.
    DWORD ordinals[2] = {0, 0};
    for (int p = 0; p < 2; ++p)
      if (!(p == 1 && gafDirEntries[1]) && IsEntryInArray(gaPane[p].pCursorEntry, node))
        ordinals[p] = gaPane[p].pCursorEntry->dwOrdinal;
    const SORTREC& dirRec = gaSort[gUi.pane].dir;
    const SORTREC& fileRec = gView.count ? gaSort[2].file : gaSort[gUi.pane].file;
    // Presorted order vouches for the live entries alone, so a single deleted entry among them
    // forces the sort.
    bool inOrder = presorted && live == count && presorted[0] == fileRec && presorted[1] == dirRec;
    // This pass over all slots brings the deleted entries to the end, which the next sort relies
    // on. With 10 slots and 3 deleted, the next one sorts slots 0 to 6 and nFiles becomes 7.
    if (live < count) {
      SORTREC byName = gaSort[gUi.pane].file;
      byName.bCriterion = SORT_NAME;
      byName.fDescending = byName.fByPath = 0;
      SortFileEntries(files, count, byName, dirRec);
    }
    if (!inOrder) SortFileEntries(files, live, fileRec, dirRec);
    for (WORD p = 0; p < 2; ++p)
      if (ordinals[p]) {
        LONG index = FindEntryIndex(LONG(ordinals[p]), node, 0);
        SetPaneCursorEntry(p, &files[index]);
        SetPaneCursor(p, index, gaPane[p].nFirstShown);
      }
  }
  node->bChangeBits &= BYTE(~NC_DELETED);
  node->nFiles = LONG(live);
  if (switched) SelectPanel(pane);
}

}  // namespace

void SortDirFiles(SUBDIRINFO* node) { sortDirFiles(node, nullptr); }

void DirFileSortRecords(SORTREC* pFileRec, SORTREC* pDirRec) {
  // Has to choose the same records as sortDirFiles, which reads them after switching panels; here
  // the pane is worked out without a switch.
  WORD used = sortsByOtherPane() ? WORD(1 - gUi.pane) : gUi.pane;
  *pFileRec = gView.count ? gaSort[2].file : gaSort[used].file;
  *pDirRec = gaSort[used].dir;
}

void SortDirFilesPresorted(SUBDIRINFO* node, const SORTREC& fileRec, const SORTREC& dirRec) {
  const SORTREC presorted[2] = {fileRec, dirRec};
  sortDirFiles(node, presorted);
}

// Uses the same comparison as SortSiblings, so nodes listed in sibling order can be searched with
// it.
int CompareNameKey(const void* name, const void* ppNode) {
  return CompareSiblingNames(static_cast<const WCHAR*>(name), (*static_cast<SUBDIRINFO* const*>(ppNode))->pszName);
}

// std::less orders pointers into unrelated blocks consistently, which a plain < does not promise.
int ComparePointers(const void* a, const void* b) {
  auto pa = *static_cast<void* const*>(a);
  auto pb = *static_cast<void* const*>(b);
  return std::less<void*>()(pa, pb) ? -1 : (pa == pb ? 0 : 1);
}

SUBDIRINFO* ToggleBranchExpansion(int fAllLevels) {
  SUBDIRINFO* cur = gView.psi;
  WORD level = cur->wLevel;
  bool expand = !cur->fSubdirsLogged;
  // A one-level collapse leaves the direct children shown but closed, and cur still marked as
  // expanded. Finding such a child with children of its own turns this call into an expansion, so
  // repeated calls alternate.
  if (!fAllLevels && !expand)
    for (SUBDIRINFO* c = cur->psiChild; c && c->wLevel == level + 1; c = c->psiNext)
      if (c->fShown && !c->fSubdirsLogged && c->psiChild) expand = true;
  SUBDIRINFO* n = cur->psiChild;
  for (; n && n->wLevel > level; n = n->psiChild ? n->psiChild : n->psiNext) {
    bool read = n->bFilesRead == FILES_READ;
    if (fAllLevels) {
      n->fShown = expand;
      if (read) n->fSubdirsLogged = expand;
    } else if (n->wLevel == level + 1) {
      // Collapsing does not touch fShown of the direct children; it only closes those that have
      // children.
      if (expand) {
        n->fShown = 1;
        if (n->psiChild || read) n->fSubdirsLogged = 1;
      }
      if (n->psiChild) n->fSubdirsLogged = expand;
    } else {
      n->fShown = expand;
      if (expand && read) n->fSubdirsLogged = 1;
      if (!expand && !n->psiChild && !read) n->fSubdirsLogged = 0;
    }
  }
  // After a one-level collapse cur keeps its flag, as its children are still shown. The result is
  // then the first node behind the branch, or null at the end of the tree.
  if (expand || fAllLevels) {
    cur->fSubdirsLogged = expand;
    return cur;
  }
  return n;
}

SUBDIRINFO* gpsiQuickSearchMatch = nullptr;

void SetQuickSearchMatch(SUBDIRINFO* node) { gpsiQuickSearchMatch = node; }

void FreeVolumeTree(DISKINFO* pdi) {
  // Nothing keeps a node of the freed tree: the quick search's match and the copy target's cache.
  gpsiQuickSearchMatch = nullptr;
  gpsiTargetCache = nullptr;
  SetBusy(1);
  for (WORD p = 0; p < 2; ++p) {
    const ENTRYHEAD* cursor = gaPane[p].pCursorEntry;
    const SUBDIRINFO* dir = cursor ? EntryParent(cursor) : nullptr;
    if (dir && dir->pdi == pdi) SetPaneCursorEntry(p, nullptr);
  }
  SUBDIRINFO* root = pdi->psiRoot;
  // The root is detached and the totals are zeroed before any node is freed, so the volume never
  // points at a freed tree.
  pdi->psiRoot = nullptr;
  pdi->nFiles = 0;
  pdi->qwBytes = 0;
  pdi->nDirs = 0;
  pdi->nNodes = 0;
  for (int p = 0; p < 2; ++p) {
    pdi->anMatchFiles[p] = pdi->anTagFiles[p] = 0;
    pdi->aqwMatchBytes[p] = pdi->aqwTagBytes[p] = 0;
  }
  // The walk reads the root's level at every step, so the root goes last.
  for (SUBDIRINFO* n = root; n;) {
    // The successor must be fetched before n is freed, because it is found through n's links.
    SUBDIRINFO* next = NextInBranch(n, root);
    if (n == gView.psi) SetCurrentDir(nullptr);
    if (n != root) FreeDirNode(n);
    n = next;
  }
  FreeDirNode(root);
  HeapCompact(GetProcessHeap(), 0);
  SetBusy(0);
}

void FreeBranchNodes(SUBDIRINFO* node, int fEmptyNode) {
  gpsiQuickSearchMatch = nullptr;
  gpsiTargetCache = nullptr;
  DISKINFO* pdi = node->pdi;
  if (fEmptyNode) {
    DropDirFiles(node);
    pdi->qwSlack = 0;
    node->nSubdirs = 0;
    node->fSubdirsLogged = node->fBranchReleased = 0;
  }
  // Children that belong to another DISKINFO are left alone.
  if (node->psiChild && node->psiChild->pdi == pdi) {
    std::vector<SUBDIRINFO*> subtree;
    for (SUBDIRINFO* n = node->psiChild; n; n = NextInBranch(n, node)) subtree.push_back(n);
    // Two lists: subtree keeps the tree order for freeing, sorted allows a quick lookup by
    // address.
    std::vector<SUBDIRINFO*> sorted(subtree);
    std::sort(sorted.begin(), sorted.end(), std::less<const SUBDIRINFO*>());
    for (SUBDIRINFO* m = pdi->psiRoot; m; m = NextInBranch(m, pdi->psiRoot)) {
      if (inSortedList(sorted.data(), sorted.size(), m)) continue;
      // A surviving node whose thread leads into the doomed branch is sent on to whatever follows
      // node.
      if (inSortedList(sorted.data(), sorted.size(), m->psiNext)) m->psiNext = node->psiNext;
    }
    // Cut off only now, since the walks above need the links, and before the first node is freed.
    node->psiChild = nullptr;
    for (SUBDIRINFO* n : subtree) {
      clearCursorsOwnedBy(n);
      // nDirs drops for shown nodes, nNodes for all: 5 nodes with 3 shown take off 3 and 5. All of
      // this reads the node and so must come before FreeDirNode.
      if (n->fShown && pdi->nDirs > 0) --pdi->nDirs;
      if (n->bFilesRead == FILES_READ) TakeDirFiguresOffVolume(n);
      removeFromFileList(n);
      if (n == gView.psi) SetCurrentDir(node);
      FreeDirNode(n);
      if (pdi->nNodes > 0) --pdi->nNodes;
    }
  }
  HeapCompact(GetProcessHeap(), 0);
}

void ReplaceNodeLinks(int fTop, SUBDIRINFO* start, SUBDIRINFO* old, SUBDIRINFO* replacement, int fWholeVolume) {
  replaceInChain(start, old, replacement);
  if (!fTop) return;
  // If old has no sibling behind it, its psiNext is the thread out of the branch and must not
  // become a child.
  if (start->psiChild == old) start->psiChild = isSibling(old->psiNext, old) ? old->psiNext : nullptr;
  if (start->psiNext == old) start->psiNext = old->psiNext;
  // Up to here old is merely unlinked and stays allocated; it is freed only when both fTop and
  // fWholeVolume are set.
  if (!fWholeVolume) return;
  DISKINFO* pdi = old->pdi;
  for (SUBDIRINFO* n = pdi->psiRoot; n; n = NextInBranch(n, pdi->psiRoot))
    if (n->psiNext == old) n->psiNext = replacement;
  if (replacement && old->pFiles == replacement->pFiles) old->pFiles = nullptr;  // taken over
  if (gpsiTargetCache == old) gpsiTargetCache = replacement;
  FreeDirNode(old);
}

void UnlinkDeletedNodes(SUBDIRINFO* node, SUBDIRINFO* const* sortedList, size_t count) {
  gpsiQuickSearchMatch = nullptr;
  // Drops listed nodes from the head of the children: with A, B, C and A, B listed, psiChild
  // becomes C; with all three listed it becomes null. The nodes are not freed here, and their
  // psiNext must still be intact.
  while (inSortedList(sortedList, count, node->psiChild)) {
    SUBDIRINFO* child = node->psiChild;
    node->psiChild = isSibling(child->psiNext, child) ? child->psiNext : nullptr;
  }
  if (inSortedList(sortedList, count, node->psiNext)) node->psiNext = nullptr;
}
