/*
 * Checks what re-reading a logged directory does to the tree in memory once the disk has changed
 * under it. The usual path is to make folders on the mapped T:, log them, change the disk, run
 * qioReadNewDir() or qioMergeNodeSubdirs(), and then look at nodes, tags, cursors and list slots.
 * ModelIsConsistent() goes over the tree after a merge, while diskView() and snapshot() give a
 * whole picture to compare. Node pointers taken before a merge tell a kept node from a new one.
 */
#include <gtest/gtest.h>

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ftw.h>
#include <string>
#include <vector>

#include "bench/treegen.h"
#include "core/filelist.h"
#include "core/logging.h"
#include "core/sort.h"
#include "disk_support.h"

using namespace disk_test;
using model_test::ModelIsConsistent;
using testing_fs::writeFile;

namespace {

// Goes depth first, because remove() takes a directory only when it is empty, and does not follow
// links, so what they lead to stays. The first remove() that fails ends the walk.
void removeAll(const std::string& path) {
  nftw(path.c_str(), [](const char* p, const struct stat*, int, FTW*) { return remove(p); }, 16, FTW_DEPTH | FTW_PHYS);
}

std::vector<std::u16string> childNames(const SUBDIRINFO* n) {
  std::vector<std::u16string> names;
  // The last child's psiNext leads out of the branch to a node with a smaller wLevel, so the level
  // test ends the loop there.
  for (SUBDIRINFO* c = n->psiChild; c && c->wLevel == n->wLevel + 1; c = c->psiNext) names.push_back(c->pszName);
  return names;
}

class Merge : public DiskTest {
 protected:
  // dir00..dir02 with two children each, three files everywhere, and "Docs\inner", "Case\x".
  void makeTree(const std::string& root) {
    treegen::makeTree(root, treegen::makeShape(2, 3, 3, false));
    for (const char* d : {"Docs", "Docs/inner", "Case", "Case/x"}) mkdir((root + "/" + d).c_str(), 0755);
    writeFile(root + "/Case/x/f.txt", "12345");
  }
  // What changes on disk between the log and the re-read.
  static void changeTree(const std::string& root) {
    mkdir((root + "/added").c_str(), 0755);
    mkdir((root + "/added/sub").c_str(), 0755);
    removeAll(root + "/dir02");
    // To a merge this is one directory gone and another one new, while Case and CASE below count
    // as the same one. Making docs beside Docs needs a file system that tells case apart.
    rename((root + "/dir01").c_str(), (root + "/renamed").c_str());
    rename((root + "/Case").c_str(), (root + "/CASE").c_str());
    mkdir((root + "/docs").c_str(), 0755);
  }
  // Looks a file up by its displayed name in the node's array, which ends at an entry with an
  // empty szShortName. Null when the directory or the file is not in the model.
  FILEINFO* file(const char16_t* dir, const char16_t* name) {
    SUBDIRINFO* n = node(dir);
    for (FILEINFO* f = n ? n->pFiles : nullptr; f && f->szShortName[0]; ++f) {
      WCHAR buf[256];
      GetEntryDisplayName(buf, f);
      if (std::u16string(buf) == name) return f;
    }
    return nullptr;
  }
  // A file list of the given entries.
  static void makeList(std::vector<ENTRYHEAD*> entries) {
    // One block holds the list's header and its slots. The three counts agree because nothing is
    // filtered out.
    gView.list = static_cast<FILELIST*>(ModelCalloc(1, sizeof(FILELIST) + entries.size() * sizeof(ENTRYHEAD*)));
    for (size_t i = 0; i < entries.size(); ++i) gView.list->apEntries[i] = entries[i];
    gView.count = gView.files = gView.matching = LONG(entries.size());
  }
};

TEST_F(Merge, AReReadBringsTheModelInStep) {
  makeTree(tree.path());
  DISKINFO* pdi = logT(2);
  ASSERT_TRUE(pdi);
  SUBDIRINFO* caseNode = node(u"T:\\Case");
  FILEINFO* tagged = file(u"T:\\Case\\x", u"f.txt");
  ASSERT_TRUE(tagged);
  model_test::TagTestFile(tagged);
  // Both panes and two of the three list slots point into dir01 or dir02, which are about to go,
  // so the merge has to clear or move them. Only kept, in dir00, survives, and it moves from slot
  // 1 to slot 0.
  gaPane[0].pCursorEntry = file(u"T:\\dir02\\dir00", u"file00001.dat");
  gaPane[1].pCursorEntry = node(u"T:\\dir02");
  gaPane[1].psiShown = node(u"T:\\dir02\\dir01");
  FILEINFO* kept = file(u"T:\\dir00", u"file00000.dat");
  makeList({file(u"T:\\dir02", u"file00000.dat"), kept, file(u"T:\\dir01\\dir01", u"file00002.dat")});
  changeTree(tree.path());

  ASSERT_EQ(1, qioReadNewDir(pdi->psiRoot, 1, 0));
  EXPECT_TRUE(ModelIsConsistent(pdi));
  EXPECT_EQ(nullptr, node(u"T:\\dir02")) << "deleted with its branch";
  EXPECT_EQ(nullptr, node(u"T:\\dir01"));
  ASSERT_TRUE(node(u"T:\\renamed"));
  EXPECT_EQ(FILES_NOT_READ, node(u"T:\\renamed")->bFilesRead) << "a new directory is not logged yet";
  EXPECT_EQ(0, node(u"T:\\renamed")->fSubdirsLogged);
  ASSERT_TRUE(node(u"T:\\added"));
  EXPECT_EQ(caseNode, node(u"T:\\CASE")) << "a change of case keeps the node";
  ASSERT_TRUE(node(u"T:\\CASE\\x")) << "and the paths below it follow";
  EXPECT_TRUE(IsTagged(file(u"T:\\CASE\\x", u"f.txt"), 0)) << "with its files and tags";
  EXPECT_EQ(1, pdi->anTagFiles[0]);
  ASSERT_TRUE(node(u"T:\\Docs") && node(u"T:\\docs"));
  EXPECT_NE(node(u"T:\\Docs"), node(u"T:\\docs")) << "names that differ in case are two directories";
  EXPECT_TRUE(node(u"T:\\Docs\\inner"));
  std::vector<std::u16string> order = childNames(pdi->psiRoot);
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end(), [](const std::u16string& a, const std::u16string& b) {
    return CompareSiblingNames(a.c_str(), b.c_str()) < 0;
  }));
  EXPECT_EQ(nullptr, gaPane[0].pCursorEntry) << "a cursor into a removed branch is cleared";
  EXPECT_EQ(nullptr, gaPane[1].pCursorEntry);
  EXPECT_EQ(pdi->psiRoot, gaPane[1].psiShown) << "a pane that showed a removed directory shows its parent";
  ASSERT_EQ(1, gView.count) << "list slots into removed branches are gone";
  EXPECT_EQ(kept, gView.list->apEntries[0]);
  EXPECT_EQ(1, gView.files);

  std::string once = snapshot(pdi);
  ASSERT_EQ(1, qioReadNewDir(pdi->psiRoot, 1, 0));
  EXPECT_EQ(once, snapshot(pdi)) << "a second re-read changes nothing";
  // The re-read left renamed unlogged, so the model can match the directories on disk only after
  // the unlogged branches are logged too.
  gView.psi = pdi->psiRoot;
  (void)LogUnloggedBranches();
  EXPECT_TRUE(ModelIsConsistent(pdi));
  EXPECT_EQ(diskView(tree.path()).dirs, modelView(pdi).dirs);
}

// A change of case is recognised only when it cannot be anything else.
TEST_F(Merge, ChangesOfCase) {
  // In the second row docs and DOCS could each be the old Docs, so neither takes over its node. In
  // the last row Docs is still there, which leaves docs and DOCS as the one possible pair.
  struct Case {
    const char* what;
    std::vector<const char*> before;
    std::vector<const char*> after;
    bool keepsNode;  // the node of before[0] is the node of after[0]
  } cases[] = {
      {"one directory renamed in case", {"Docs"}, {"docs"}, true},
      {"two new spellings of one old name", {"Docs"}, {"docs", "DOCS"}, false},
      {"the old spelling is still there", {"Docs"}, {"Docs", "docs"}, true},
      {"one of two spellings renamed", {"docs", "Docs"}, {"DOCS", "Docs"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    testing_fs::TempTree t;
    testing_fs::DriveMap map("T=" + t.path());
    for (const char* d : c.before) mkdir((t / d).c_str(), 0755);
    DISKINFO* pdi = logT(2);
    ASSERT_TRUE(pdi);
    std::u16string first = u"T:\\" + utf8ToWide(c.before[0]);
    SUBDIRINFO* before = node(first.c_str());
    // Removing and making anew stands for a rename here: the node has to be recognised by its
    // name.
    for (const char* d : c.before) rmdir((t / d).c_str());
    for (const char* d : c.after) mkdir((t / d).c_str(), 0755);
    ASSERT_EQ(1, qioReadNewDir(pdi->psiRoot, 0, 0));
    EXPECT_TRUE(ModelIsConsistent(pdi));
    std::u16string after = u"T:\\" + utf8ToWide(c.after[0]);
    EXPECT_EQ(c.keepsNode, node(after.c_str()) == before);
    EXPECT_EQ(diskView(t.path()).dirs, modelView(pdi).dirs);
  }
}

TEST_F(Merge, GoneAndRefusedDirectories) {
  makeTree(tree.path());
  DISKINFO* pdi = logT(2);
  ASSERT_TRUE(pdi);
  SUBDIRINFO* gone = node(u"T:\\dir00");
  removeAll(host("dir00"));
  // The node itself stays in the tree although its directory is gone, so the pointer can still be
  // read after the call.
  EXPECT_EQ(0, qioMergeNodeSubdirs(gone));
  EXPECT_EQ(nullptr, gone->psiChild) << "a directory that is gone loses its branch";
  EXPECT_EQ(0, gnLastErrorAnswer) << "no box";
  EXPECT_TRUE(ModelIsConsistent(pdi));

  SUBDIRINFO* refused = node(u"T:\\dir01");
  // Makes the listing of dir01 fail as refused. Unlike a missing directory, this says nothing
  // about what is inside, so the children must stay.
  findRefuseForTesting({host("dir01")});
  EXPECT_EQ(0, qioMergeNodeSubdirs(refused));
  EXPECT_EQ(0, gnLastErrorAnswer) << "no box";
  EXPECT_EQ(3u, childNames(refused).size()) << "what the tree knows of it stays";
  EXPECT_EQ(FILES_REFUSED, refused->bFilesRead);
  EXPECT_TRUE(ModelIsConsistent(pdi));
  findRefuseForTesting({});
  EXPECT_EQ(0, qioMergeNodeSubdirs(refused));
  EXPECT_EQ(FILES_NOT_READ, refused->bFilesRead) << "readable again";
  EXPECT_TRUE(ModelIsConsistent(pdi));
}

// The answer of the last listing box stays for the code after a merge: a listing that works
// forgets an older answer; one that fails with another error than gone or refused (here a link
// that leads to itself, in place of a logged directory) asks, and its answer is kept (the quiet
// box of a quiet log skips). The node keeps what the tree knew of it.
TEST_F(Merge, TheAnswerOfAListingBoxIsKept) {
  makeTree(tree.path());
  DISKINFO* pdi = logT(2);
  ASSERT_TRUE(pdi);
  removeAll(host("dir00"));
  // The target is relative to the link's own folder, so dir00 points to itself and cannot be
  // resolved.
  ASSERT_EQ(0, symlink("dir00", host("dir00").c_str()));
  const struct {
    const char16_t* dir;
    int result;
    int answer;
  } cases[] = {
      {u"T:\\dir01", 0, 0},
      {u"T:\\dir00", -1, ERR_ANSWER_SKIP},
  };
  uiSetErrorQuiet(1);
  for (const auto& c : cases) {
    SCOPED_TRACE(wideToUtf8(c.dir));
    gnLastErrorAnswer = ERR_ANSWER_NEXT;  // an answer of an earlier box
    SUBDIRINFO* n = node(c.dir);
    ASSERT_TRUE(n);
    const size_t children = childNames(n).size();
    EXPECT_EQ(c.result, qioMergeNodeSubdirs(n));
    EXPECT_EQ(c.answer, gnLastErrorAnswer);
    EXPECT_EQ(children, childNames(n).size());
    EXPECT_TRUE(ModelIsConsistent(pdi));
  }
  uiSetErrorQuiet(0);
}

TEST_F(Merge, TheBrowseDialogRemovesNothing) {
  makeTree(tree.path());
  DISKINFO* pdi = logT(2);
  ASSERT_TRUE(pdi);
  removeAll(host("dir00"));
  mkdir(host("added").c_str(), 0755);
  // While this is set, dir00 stays in the tree although the disk no longer has it, and added still
  // comes in. The fixture's reset() switches it off again.
  gfBrowsing = TRUE;
  EXPECT_EQ(1, qioMergeNodeSubdirs(pdi->psiRoot));
  EXPECT_TRUE(node(u"T:\\dir00"));
  EXPECT_TRUE(node(u"T:\\added"));
  for (SUBDIRINFO* c = pdi->psiRoot->psiChild; c && c->wLevel == 1; c = c->psiNext) EXPECT_EQ(0, c->bChangeBits);
  EXPECT_TRUE(ModelIsConsistent(pdi));
}

// A branch re-read with the read-ahead (16 or more directories) ends as one without it.
TEST_F(Merge, ReadAheadGivesTheSameMerge) {
  std::string results[2];
  for (int withReadAhead = 0; withReadAhead < 2; ++withReadAhead) {
    reset();
    testing_fs::TempTree t;
    testing_fs::DriveMap map("T=" + t.path());
    makeTree(t.path());
    DISKINFO* pdi = logT(2);
    ASSERT_TRUE(pdi);
    // With fewer directories the read-ahead would not start, and both rounds would compare the
    // same way of reading.
    ASSERT_GE(pdi->nNodes, 16);
    ASSERT_TRUE(logT(2));  // the folders' access times settle
    pdi = FindVolumeByLetter(u'T');
    changeTree(t.path());
    // Set after both logs, so that only the re-read differs between the rounds.
    gfMultiThreadLog = withReadAhead;
    gnPFWorkersWanted = 2;
    ASSERT_EQ(1, qioReadNewDir(pdi->psiRoot, 1, 1));
    EXPECT_FALSE(qioPFIsActive());
    EXPECT_TRUE(ModelIsConsistent(pdi));
    results[withReadAhead] = snapshot(pdi, false);
  }
  EXPECT_EQ(results[0], results[1]);
}

TEST_F(Merge, BranchesWithReparsePoints) {
  makeTree(tree.path());
  // Made before the log, so that the model gets a node for it. It leads to dir01\dir00, beside the
  // link.
  symlink("dir00", host("dir01/link").c_str());
  DISKINFO* pdi = logT(2);
  ASSERT_TRUE(pdi);
  EXPECT_EQ(1, qioBranchHasReparseNode(pdi->psiRoot));
  EXPECT_EQ(1, qioBranchHasReparseNode(node(u"T:\\dir01")));
  EXPECT_EQ(0, qioBranchHasReparseNode(node(u"T:\\dir00")));
  SetBusy(1);
  // The same search answered 1 above, so the 0 comes from the abort.
  gfAbort = 1;
  EXPECT_EQ(0, qioBranchHasReparseNode(pdi->psiRoot)) << "Esc stops the search";
  SetBusy(0);
}

}  // namespace
