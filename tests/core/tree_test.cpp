/*
 * Checks the in-memory directory tree: its order, its links, the searches by path, the expanding
 * and freeing of branches, and the sorting of files within a directory. The fixture builds a small
 * volume C with its directories out of order, and tests that depend on display order call sortTree
 * before they look anything up. Results are compared with node pointers or path lists, and
 * ModelIsConsistent then checks the links and totals. The code under test works on globals such as
 * gView, gaPane and gaTreeLines, so the model is reset before and after each test.
 */
#include "core/tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/filelist.h"
#include "core/layout.h"
#include "core/sort.h"
#include "core/startup.h"
#include "core/treelines.h"
#include "core/upkeep.h"
#include "model_support.h"
#include "platform/wstr.h"
#include "views/filelayout.h"

namespace {

using namespace model_test;
using Paths = std::vector<std::u16string>;

// C:\ with directories added out of order, some with files.
class Tree : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetModel();
    pdi = AddTestVolume('C');
    root = pdi->psiRoot;
    // The names under beta are chosen to tell the two sort orders apart: y10 comes before y2 by
    // name and after it by number.
    AddTestTree(root, {{u"beta", &beta, {{u"y2", &y2}, {u"y10", &y10}, {u"Y1", &Y1}}},
                       {u"Alpha", &alpha, {{u"x", &x, {{u"deep", &deep}}}}},
                       {u"gamma", &gamma}});
    SetTestFiles(gamma, {{u"one.txt", 100}, {u"two.txt", 200}});
    SetTestFiles(x, {{u"note.md", 7}});
    SetTestFiles(root, {{u"boot.ini", 3}});
    // Proves the starting model sound, so that a later failure points at the operation under test
    // and not at the fixture.
    ASSERT_TRUE(ModelIsConsistent(pdi));
  }
  void TearDown() override { ResetModel(); }

  // SortSiblings returns the new first child, which must be stored before rethreading starts from
  // it. Sorting changes which child is last at a level, and the last child's psiNext has to lead
  // out of the branch, so the threads are set again afterwards.
  void sortTree() {
    root->psiChild = SortSiblings(root->psiChild, nullptr);
    RethreadBranch(root->psiChild);
  }

  // Filled anew by SetUp for each test. A test that frees a branch must not follow the pointers
  // into it afterwards.
  DISKINFO* pdi;
  SUBDIRINFO *root, *beta, *y2, *y10, *Y1, *alpha, *x, *deep, *gamma;
};

TEST_F(Tree, SortsSiblingsByNameOrByNumberAndKeepsTheThreads) {
  sortTree();
  EXPECT_EQ((Paths{u"C:\\", u"C:\\Alpha", u"C:\\Alpha\\x", u"C:\\Alpha\\x\\deep", u"C:\\beta", u"C:\\beta\\Y1",
                   u"C:\\beta\\y10", u"C:\\beta\\y2", u"C:\\gamma"}),
            NodePaths(pdi));
  EXPECT_TRUE(ModelIsConsistent(pdi));

  gfTreeSortByNumber = TRUE;
  sortTree();
  // Only y2 and y10 change places: as text '1' sorts before '2', as numbers 2 comes before 10.
  EXPECT_EQ((Paths{u"C:\\", u"C:\\Alpha", u"C:\\Alpha\\x", u"C:\\Alpha\\x\\deep", u"C:\\beta", u"C:\\beta\\Y1",
                   u"C:\\beta\\y2", u"C:\\beta\\y10", u"C:\\gamma"}),
            NodePaths(pdi));
  EXPECT_TRUE(ModelIsConsistent(pdi));
}

TEST_F(Tree, RethreadingRepairsMissingThreads) {
  sortTree();
  y2->psiNext = nullptr;  // the last child of beta lost its thread to gamma
  // deep ends Alpha's subtree two levels down, so its thread has to climb past x and Alpha to
  // reach beta.
  deep->psiNext = nullptr;
  RethreadBranch(root->psiChild);
  EXPECT_TRUE(ModelIsConsistent(pdi));
  // An empty branch must be accepted; the check is simply that the call returns.
  RethreadBranch(nullptr);
}

TEST_F(Tree, NamesDifferingOnlyInCaseAreTwoNodes) {
  SUBDIRINFO* upper = AddTestDir(root, u"Data");
  SUBDIRINFO* lower = AddTestDir(root, u"data");
  sortTree();
  EXPECT_TRUE(ModelIsConsistent(pdi));
  EXPECT_EQ(upper, FindNodeByPath(u"C:\\Data", nullptr, 1));
  EXPECT_EQ(lower, FindNodeByPath(u"C:\\data", nullptr, 1));
  EXPECT_EQ(nullptr, FindNodeByPath(u"C:\\DATA", nullptr, 1));
  // Sorting puts them side by side in one fixed order, and the merge key finds each of them.
  std::vector<SUBDIRINFO*> siblings;
  // The level test keeps the array to root's direct children, in the sorted order that bsearch
  // depends on.
  for (SUBDIRINFO* c = root->psiChild; c; c = c->psiNext)
    if (c->wLevel == 1) siblings.push_back(c);
  // The key is a bare name while the elements are node pointers, so CompareNameKey must agree with
  // the order SortSiblings produced. bsearch returns the address of the array slot, hence the
  // extra dereference.
  auto slot = [&](const WCHAR* name) {
    auto* found = static_cast<SUBDIRINFO**>(
        std::bsearch(name, siblings.data(), siblings.size(), sizeof(SUBDIRINFO*), CompareNameKey));
    return found ? *found : nullptr;
  };
  EXPECT_EQ(upper, slot(u"Data"));
  EXPECT_EQ(lower, slot(u"data"));
  EXPECT_EQ(nullptr, slot(u"DATA"));
}

TEST_F(Tree, FindsNodesByPath) {
  sortTree();
  LONG row = -1;
  EXPECT_EQ(x, FindNodeByPath(u"C:\\Alpha\\x", &row, 1));
  // Rows count from the root at 0, so Alpha is 1 and x is 2.
  EXPECT_EQ(2, row);
  EXPECT_EQ(x, FindNodeByPath(u"C:\\Alpha\\x\\", nullptr, 1)) << "a trailing backslash is ignored";
  EXPECT_EQ(x, FindNodeByPath(u"c:\\Alpha\\x", nullptr, 1)) << "the drive letter compares without case";
  EXPECT_EQ(root, FindNodeByPath(u"C:\\", &row, 1));
  EXPECT_EQ(0, row);
  // With 1 as the last argument the whole path must exist; with 0, as in the next check, the
  // search settles for the deepest node it reached.
  EXPECT_EQ(nullptr, FindNodeByPath(u"C:\\Alpha\\x\\missing\\more", nullptr, 1));
  EXPECT_EQ(x, FindNodeByPath(u"C:\\Alpha\\x\\missing\\more", nullptr, 0)) << "the nearest logged ancestor";
  EXPECT_EQ(nullptr, FindNodeByPath(u"D:\\Alpha", nullptr, 0)) << "another drive";
  EXPECT_EQ(nullptr, FindNodeByPath(std::u16string(1100, u'a').c_str(), nullptr, 0));

  // Hidden nodes are found by path, but the shown search stops at the nearest shown ancestor.
  gView.psi = alpha;
  ToggleBranchExpansion(1);
  EXPECT_EQ(deep, FindNodeByPath(u"C:\\Alpha\\x\\deep", nullptr, 1));
  EXPECT_EQ(alpha, FindShownNodeByPath(u"C:\\Alpha\\x\\deep", &row));
  EXPECT_EQ(1, row);
  EXPECT_EQ(beta, FindShownNodeByPath(u"C:\\beta", &row));
  // Collapsing Alpha hides x and deep, so beta moves up from row 4 to row 2: only shown nodes
  // count as rows.
  EXPECT_EQ(2, row);
}

TEST_F(Tree, FindsOnAnyVolumeAndTheLinkingNode) {
  sortTree();
  DISKINFO* other = AddTestVolume('E');
  SUBDIRINFO* music = AddTestDir(other->psiRoot, u"music");
  // Set by hand so that the search on E: has a known volume to put back.
  gView.pdi = pdi;
  EXPECT_EQ(music, FindNodeAnyVolume(u"E:\\music"));
  EXPECT_EQ(pdi, gView.pdi) << "the current volume comes back";
  EXPECT_EQ(nullptr, FindNodeAnyVolume(u"F:\\music"));
  EXPECT_EQ(alpha, FindLinkingNode(x));           // first child
  // Both Alpha and deep have a psiNext that leads to beta, Alpha as its sibling and deep by its
  // thread. The sibling is the one wanted.
  EXPECT_EQ(alpha, FindLinkingNode(beta));        // the previous sibling, before deep's thread
  EXPECT_EQ(Y1, FindLinkingNode(y10));
  EXPECT_EQ(root, FindLinkingNode(alpha));
}

// The number is how many leading characters a candidate must match; the text beyond them is the
// completion reached so far. With 4, "C:\betamax" means the prefix "C:\b" with betamax as the
// current choice, so repeated calls step through beta and betamax.
TEST_F(Tree, CompletesPathsByPrefix) {
  sortTree();
  SUBDIRINFO* betaToo = AddTestDir(root, u"betamax");
  sortTree();
  // Forward: the first candidate after the whole text, else the first at or before it.
  EXPECT_EQ(beta, FindNodeByPrefix(u"C:\\b", 4, 0));
  EXPECT_EQ(betaToo, FindNodeByPrefix(u"C:\\beta", 4, 0));
  EXPECT_EQ(beta, FindNodeByPrefix(u"C:\\betamax", 4, 0)) << "wraps to the first candidate";
  // Backward: the candidate before the one that equals the text, else the last one.
  EXPECT_EQ(beta, FindNodeByPrefix(u"C:\\betamax", 4, 1));
  // beta is the first candidate and has none before it, so stepping backward wraps to betamax.
  EXPECT_EQ(betaToo, FindNodeByPrefix(u"C:\\beta", 4, 1));
  // Nine characters reach into beta, so its children are the candidates. The typed y also matches
  // Y1, so the prefix compares without case, unlike FindNodeByPath.
  EXPECT_EQ(Y1, FindNodeByPrefix(u"C:\\beta\\y", 9, 0));
  EXPECT_EQ(nullptr, FindNodeByPrefix(u"D:\\b", 4, 0));
}

TEST_F(Tree, ExpandsAndCollapsesBranches) {
  sortTree();
  auto shown = [&] {
    Paths paths;
    // AllNodes also yields hidden nodes, so fShown decides what a user would see.
    for (SUBDIRINFO* n : AllNodes(pdi))
      if (n->fShown) paths.push_back(n->pszFullName);
    return paths;
  };
  // ToggleBranchExpansion takes no node: it works on the current directory. Its argument is 1 for
  // all levels and 0 for one level.
  gView.psi = alpha;
  EXPECT_EQ(alpha, ToggleBranchExpansion(1));
  EXPECT_EQ((Paths{u"C:\\", u"C:\\Alpha", u"C:\\beta", u"C:\\beta\\Y1", u"C:\\beta\\y10", u"C:\\beta\\y2", u"C:\\gamma"}),
            shown())
      << "collapsing all levels hides everything below";
  EXPECT_FALSE(alpha->fSubdirsLogged);

  EXPECT_EQ(alpha, ToggleBranchExpansion(0));
  EXPECT_TRUE(x->fShown && deep->fShown) << "the branch comes back";
  EXPECT_TRUE(alpha->fSubdirsLogged && x->fSubdirsLogged);

  // With everything open, one level collapses the level below the children.
  ToggleBranchExpansion(0);
  EXPECT_TRUE(x->fShown);
  EXPECT_FALSE(deep->fShown);
  // A cleared fSubdirsLogged marks a node as collapsed. Here x is collapsed while Alpha above it
  // stays open.
  EXPECT_FALSE(x->fSubdirsLogged);
  // A child now collapsed with children of its own: one level expands again.
  ToggleBranchExpansion(0);
  EXPECT_TRUE(deep->fShown);
  EXPECT_TRUE(ModelIsConsistent(pdi, false));
}

TEST_F(Tree, FreesBranchesAndKeepsEveryFigure) {
  sortTree();
  // A tagged file inside the branch makes the freeing take tag counts and bytes off the totals
  // too, not just files.
  SetTestFiles(deep, {{u"big.bin", 5000, 0, 0, {PF_TAGGED, 0}}});
  gView.psi = deep;
  // One cursor points into the branch about to be freed and the other outside it; only the first
  // may be cleared.
  gaPane[0].pCursorEntry = &deep->pFiles[0];
  gaPane[1].pCursorEntry = &gamma->pFiles[1];
  FreeBranchNodes(alpha, 0);
  EXPECT_EQ(nullptr, alpha->psiChild);
  EXPECT_EQ(alpha, gView.psi) << "the current directory moves up to the freed branch's top";
  EXPECT_EQ(nullptr, gaPane[0].pCursorEntry);
  EXPECT_EQ(&gamma->pFiles[1], gaPane[1].pCursorEntry);
  alpha->nSubdirs = 0;  // the caller's count of children, as the release command keeps it
  EXPECT_TRUE(ModelIsConsistent(pdi));

  // With 1 the node's own file array is dropped as well and its child count is zeroed, so no
  // correction by the caller is needed as it was for Alpha. The node itself stays in the tree.
  FreeBranchNodes(beta, 1);
  beta->fShown = 1;
  EXPECT_EQ(0, beta->nSubdirs);
  EXPECT_EQ(FILES_NOT_READ, beta->bFilesRead);
  EXPECT_TRUE(ModelIsConsistent(pdi));

  FreeBranchNodes(gamma, 1);
  EXPECT_EQ(nullptr, gamma->pFiles);
  EXPECT_EQ(nullptr, gaPane[1].pCursorEntry);
  EXPECT_TRUE(ModelIsConsistent(pdi));
  // Of five files, note.md and big.bin went with Alpha's branch and two more with gamma, which
  // leaves boot.ini.
  EXPECT_EQ(1, pdi->nFiles) << "only the root's file is left";

  FreeVolumeTree(pdi);
  EXPECT_EQ(nullptr, pdi->psiRoot);
  EXPECT_EQ(nullptr, gView.psi);
  EXPECT_TRUE(ModelIsConsistent(pdi));
}

// Removing a leaf the way the directory commands do: unlink it, free it, fix the counts.
TEST_F(Tree, ReplacesTheLinksOfARemovedNode) {
  sortTree();
  for (SUBDIRINFO* gone : {y10, Y1, y2}) {  // a middle child, then the first, then the only one
    SUBDIRINFO* parent = gone->psiParent;
    // nDirs counts the shown nodes and nNodes counts hidden ones too, so only the first depends on
    // fShown.
    if (gone->fShown) --pdi->nDirs;
    // When y2 goes as the only child, its psiNext is a thread to gamma, which is no child of beta.
    // beta's psiChild must therefore become null and not gamma.
    ReplaceNodeLinks(1, parent, gone, gone->psiNext, 1);
    --parent->nSubdirs;
    --pdi->nNodes;
    EXPECT_TRUE(ModelIsConsistent(pdi));
  }
  EXPECT_EQ(nullptr, beta->psiChild);
  EXPECT_EQ(gamma, beta->psiNext);
}

TEST_F(Tree, UnlinksManyDeletedNodesThenRethreads) {
  sortTree();
  std::vector<SUBDIRINFO*> gone = {Y1, y2, deep};
  // binary_search below needs the array ordered by address, and std::less gives unrelated pointers
  // a well-defined order.
  std::sort(gone.begin(), gone.end(), std::less<SUBDIRINFO*>());
  for (SUBDIRINFO* n : AllNodes(pdi))
    if (!std::binary_search(gone.begin(), gone.end(), n)) UnlinkDeletedNodes(n, gone.data(), gone.size());
  // With Y1 and y2 gone, y10 is beta's last child and needs a thread to gamma.
  RethreadBranch(root->psiChild);
  // The counts are lowered before FreeDirNode because the parent is reached through the node being
  // freed.
  for (SUBDIRINFO* n : gone) {
    --n->psiParent->nSubdirs;
    --pdi->nNodes;
    --pdi->nDirs;
    FreeDirNode(n);
  }
  EXPECT_TRUE(ModelIsConsistent(pdi));
  EXPECT_EQ((Paths{u"C:\\", u"C:\\Alpha", u"C:\\Alpha\\x", u"C:\\beta", u"C:\\beta\\y10", u"C:\\gamma"}), NodePaths(pdi));
}

TEST_F(Tree, SortsFilesWithDeletedEntriesBehindTheLiveOnes) {
  SetTestFiles(gamma, {{u"c.txt", 3}, {u"a.txt", 1}, {u"d.txt", 4}, {u"b.txt", 2}});
  DeleteTestFile(&gamma->pFiles[2]);  // d.txt
  gaPane[0].pCursorEntry = &gamma->pFiles[3];  // b.txt
  SortDirFiles(gamma);
  EXPECT_EQ((Paths{u"a.txt", u"b.txt", u"c.txt"}), FileNames(gamma));
  EXPECT_TRUE(IsEntryDeleted(&gamma->pFiles[3]));
  EXPECT_EQ(3, gamma->nFiles);
  EXPECT_EQ(0, gamma->bChangeBits & NC_DELETED);
  // b.txt moves from index 3 to index 1, and both the pointer and nCursor must follow it.
  EXPECT_EQ(&gamma->pFiles[1], gaPane[0].pCursorEntry) << "the cursor follows its entry by ordinal";
  EXPECT_EQ(1, gaPane[0].nCursor);
  EXPECT_TRUE(ModelIsConsistent(pdi));

  // The edge case where no live entry is left to sort.
  SetTestFiles(y2, {{u"only.txt", 9}});
  DeleteTestFile(&y2->pFiles[0]);
  SortDirFiles(y2);
  EXPECT_EQ(0, y2->nFiles);
  EXPECT_TRUE(ModelIsConsistent(pdi));
}

TEST_F(Tree, ResortsOnlyTheMarkedDirectories) {
  SetTestFiles(gamma, {{u"b", 1}, {u"a", 2}});
  SetTestFiles(x, {{u"d", 1}, {u"c", 2}});
  gamma->bChangeBits = NC_RESORT | NC_CREATED;
  ResortChangedDirs(0);
  EXPECT_EQ((Paths{u"a", u"b"}), FileNames(gamma));
  EXPECT_EQ((Paths{u"d", u"c"}), FileNames(x)) << "not marked";
  // Sorting clears only its own mark; NC_CREATED has to survive it.
  EXPECT_EQ(NC_CREATED, gamma->bChangeBits);
  // x was not marked, but it lies below Alpha, and this call sorts a branch whatever its marks.
  ResortBranchFiles(alpha, 1);
  EXPECT_EQ((Paths{u"c", u"d"}), FileNames(x));
  EXPECT_TRUE(ModelIsConsistent(pdi));
}

TEST_F(Tree, KeepsEveryEntryOfAHugeDirectoryFindable) {
  std::vector<FileSpec> files;
  const size_t count = 70000;
  // Names run downward as ordinals run upward: the first file read is file69999.dat with ordinal
  // 1, the last is file00000.dat with ordinal 70000. Sorting by name thus reverses the whole
  // array.
  for (size_t i = 0; i < count; ++i) files.push_back({qformat(u"file%05u.dat", unsigned(count - 1 - i)), i});
  SetTestFiles(gamma, files);
  SortDirFiles(gamma);
  EXPECT_EQ(u"file00000.dat", FileNames(gamma).front());
  // Ordinals past 65,535 stay distinct, so every entry is found again after sorting.
  for (LONG ordinal : {1L, 65535L, 65536L, 65537L, 70000L}) {
    LONG index = FindEntryIndex(ordinal, gamma, 0);
    EXPECT_EQ(DWORD(ordinal), gamma->pFiles[index].dwOrdinal);
  }
  gaSort[0].file.bCriterion = SORT_UNSORTED;
  SortDirFiles(gamma);
  EXPECT_EQ(u"file69999.dat", FileNames(gamma).front()) << "the order of reading comes back";
  EXPECT_EQ(70000u, gamma->pFiles[count - 1].dwOrdinal);
  EXPECT_TRUE(ModelIsConsistent(pdi));
}

// A tree picture as the painter builds it: one node per line, blank lines after the last.
class TreeLines : public Tree {
 protected:
  void SetUp() override {
    Tree::SetUp();
    sortTree();
    gwTreeWidth = 40;
    gwLevelIndent = 3;  // the default: an options file read by another test may have set another
    std::vector<SUBDIRINFO*> shown;
    for (SUBDIRINFO* n : AllNodes(pdi))
      if (n->fShown) shown.push_back(n);
    TREEPICTURE& pic = gaTreeLines[0];
    // Nine shown nodes give 9 + 1 + 25 = 35 lines. calloc leaves the slots after the last node
    // null, and these are the blank lines.
    pic.nLines = LONG(shown.size() + 1 + 25);
    pic.apNodes = static_cast<SUBDIRINFO**>(std::calloc(size_t(pic.nLines), sizeof(SUBDIRINFO*)));
    std::copy(shown.begin(), shown.end(), pic.apNodes);
  }
};

TEST_F(TreeLines, MapsLinesToNodes) {
  EXPECT_EQ(root, FindPathFromPos(0, 0, __LINE__));
  EXPECT_EQ(x, FindPathFromPos(2, 1, __LINE__));
  // Row 10 still lies inside the 35 slots but holds null, while row 100000 in the next check lies
  // outside the buffer.
  EXPECT_EQ(nullptr, FindPathFromPos(LONG(pdi->nDirs) + 1, 1, __LINE__)) << "no node without /DEB";
  EXPECT_EQ(nullptr, FindPathFromPos(100000, 0, __LINE__)) << "never read past the buffer";
}

TEST_F(TreeLines, GoingToAPathPlacesTheBarOnItsLine) {
  gyTreeEnd = 10;  // tree rows 2 to 8: bar rows 0 to 6
  LONG offset = -1;
  WORD bar = 99;
  EXPECT_EQ(x, GoToPath(u"C:\\Alpha\\x", &offset, &bar));
  EXPECT_EQ(0, offset);
  EXPECT_EQ(2, bar);
  EXPECT_EQ(y10, GoToPath(u"C:\\beta\\y10", &offset, &bar));
  EXPECT_EQ(2, offset) << "the last screenful of lines is shown";
  EXPECT_EQ(4, bar);
  EXPECT_EQ(y10, FindPathFromPos(offset + bar, 0, __LINE__));
  EXPECT_EQ(2, pdi->Offset[0]);
  EXPECT_EQ(4, pdi->yBar[0]);
  // This global is put back so that the small window does not reach other tests.
  gyTreeEnd = 0;
}

TEST_F(TreeLines, WritesTheDebugReport) {
  gUi.split = TRUE;
  gView.psi = beta;
  wcscpy(pdi->szSavedPathname[0], u"C:\\beta");
  pdi->Offset[0] = 0;
  pdi->yBar[0] = 4;
  // The two arguments come back in the text as the row asked for and the calling line. Max [8] is
  // the last row of the nine shown nodes.
  std::string report = FormatTreeDebugReport(12, 77);
  EXPECT_EQ(
      "\nException in module: qtb Called From: 77 - FindPathFromPos()\nrow [12] Max [8] Split[Yes]\n"
      "Saved Pathname = C:\\beta\n        Offset = [  0]\n          yBar = [  4]\n\n"
      "psiCurrent->pszFullName = C:\\beta\n\n"
      " C:\\\n+├──Alpha\n │  └──x\n+│     └──deep\n+├──beta\n+│  ├──Y1\n+│  ├──y10\n+│  └──y2\n·└──gamma\n",
      report);
  // The report must still be produced when there is no current volume or directory to describe.
  gView.pdi = nullptr;
  gView.psi = nullptr;
  EXPECT_NE(std::string::npos, FormatTreeDebugReport(0, 1).find("pdiCurrent is invalid\npsiCurrent is invalid\n\n"));
}

TEST_F(Tree, GoesToATypedPathByExactNames) {
  sortTree();
  LONG offset;
  WORD bar;
  EXPECT_EQ(y10, GoToPath(u"C:\\beta\\y10", &offset, &bar));
  EXPECT_EQ(y10, gView.psi);
  // A path without a drive is looked up on the current volume.
  EXPECT_EQ(x, GoToPath(u"\\Alpha\\x\\missing", &offset, &bar)) << "the deepest directory matched";
  EXPECT_EQ(root, GoToPath(u"C:\\ALPHA", &offset, &bar)) << "names are matched exactly";
  EXPECT_EQ(root, GoToPath(u"C:\\", &offset, &bar));
}

}  // namespace
