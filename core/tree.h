// Operations that keep the threaded tree in shape: sorting sibling chains and a directory's
// files, repairing the threads, expanding and collapsing, finding nodes, freeing branches and
// volumes, removing nodes, creating a directory path, going to a typed path, and the QDR.LOG
// report written before the fatal tree-position stop.
//
// Identity lookups (a node by its path, a sibling by its name) compare names exactly, so two
// directories whose names differ only in case are two nodes; the orders (sorting) and the
// completion search ignore case as the user expects.
#pragma once

#include <string>

#include "core/model.h"
#include "core/sort.h"

// Sorts the chain of siblings from first (along psiNext while the level stays) and every child
// chain below; the last sibling's psiNext becomes follower. Returns the new first.
SUBDIRINFO* SortSiblings(SUBDIRINFO* first, SUBDIRINFO* follower);
// Repairs missing psiNext threads from node on (never a root; null does nothing).
void RethreadBranch(SUBDIRINFO* node);
// Sorts one directory's files by the pane's order, deleted entries behind the live ones.
void SortDirFiles(SUBDIRINFO* node);
// The records SortDirFiles would sort files and folders by now.
void DirFileSortRecords(SORTREC* pFileRec, SORTREC* pDirRec);
// SortDirFiles for a directory whose files are already in the order of fileRec and dirRec: they
// are moved only when SortDirFiles would sort by other records or some are deleted.
void SortDirFilesPresorted(SUBDIRINFO* node, const SORTREC& fileRec, const SORTREC& dirRec);
// Binary-search callbacks: a name against the node a pointer slot holds; two pointer slots by
// address.
int CompareNameKey(const void* name, const void* ppNode);
int ComparePointers(const void* a, const void* b);

// Finding on the current volume. A trailing backslash after "X:\" is ignored; the drive letter
// compares without case, the rest exactly. *pRow receives the node's tree line (shown nodes
// passed). Without fExact the nearest logged ancestor is returned.
[[nodiscard]] SUBDIRINFO* FindNodeByPath(const WCHAR* path, LONG* pRow, int fExact);
[[nodiscard]] SUBDIRINFO* FindShownNodeByPath(const WCHAR* path, LONG* pRow);
// Path completion over the first n characters of text (without case).
[[nodiscard]] SUBDIRINFO* FindNodeByPrefix(const WCHAR* text, int n, int fPrevious);
[[nodiscard]] SUBDIRINFO* FindNodeAnyVolume(const WCHAR* path);
// The node whose psiNext or psiChild points at node.
[[nodiscard]] SUBDIRINFO* FindLinkingNode(SUBDIRINFO* node);
// The node of tree line `row` of the current pane; type 1 and 2 also draw the scroll thumb.
// With "/DEB" a line without a node writes QDR.LOG and ends the program.
SUBDIRINFO* FindPathFromPos(LONG row, int type, int callerLine);
// The text of QDR.LOG for a tree line that holds no node (UTF-8).
std::string FormatTreeDebugReport(LONG row, int callerLine);

// The last match of the tree's quick search, kept between its steps; every routine here that
// frees nodes forgets it, so that it never names a freed node.
extern SUBDIRINFO* gpsiQuickSearchMatch;
void SetQuickSearchMatch(SUBDIRINFO* node);

SUBDIRINFO* ToggleBranchExpansion(int fAllLevels);
void FreeVolumeTree(DISKINFO* pdi);
void FreeBranchNodes(SUBDIRINFO* node, int fEmptyNode);
void ReplaceNodeLinks(int fTop, SUBDIRINFO* start, SUBDIRINFO* old, SUBDIRINFO* replacement, int fWholeVolume);
void UnlinkDeletedNodes(SUBDIRINFO* node, SUBDIRINFO* const* sortedList, size_t count);
// Creates every missing directory of path + extra: -1 nothing created, 0 created, ERROR_CANCELLED
// cancelled, or an error code / error answer. Every path it does not make (one past the path
// limit, a file where a folder belongs, a make that failed) is reported with the path at fault.
[[nodiscard]] LONG MakeDirectoryPath(const WCHAR* path, const WCHAR* extra, int fMarkChanged);
SUBDIRINFO* GoToPath(const WCHAR* path, LONG* pOffset, WORD* pBar);
