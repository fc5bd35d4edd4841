/*
 * Checks that the tag flags on files and directories and the figures derived from them stay in
 * step. The fixture builds an eight-slot list over two directories; the list tests change tags
 * through a slot or through a node, then read the result back with tags() and countsExact(). The
 * calls work on global state (view, list, pane 0, mode flags), so a change made through a node
 * needs a fresh list before the list's totals can be compared. Further tests cover partly finished
 * work, directory entries, copying to the other pane and clearing a view.
 */
#include "views/tagging.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "core/sort.h"
#include "core/treelines.h"
#include "core/upkeep.h"
#include "views/filelist.h"
#include "views_support.h"

namespace {

using model_test::AddTestDir;
using model_test::ModelIsConsistent;
using model_test::SetTestFiles;

// T:\a with five files and T:\a\b with three, the showall list of both.
class Tagging : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    a = AddTestDir(root, u"a");
    b = AddTestDir(a, u"b");
    SetTestFiles(a, {{u"a1", 1}, {u"a2", 20}, {u"a3", 300}, {u"a4", 4000}, {u"a5", 50000}});
    SetTestFiles(b, {{u"b1", 7}, {u"b2", 70}, {u"b3", 700}});
    gView.psi = a;
    gaPane[0].fInFileWindow = 1;
    gaUiPane[0].viewMode = VIEW_SHOWALL;
    gaSort[0].file.bCriterion = gaSort[2].file.bCriterion = 4;
    // The slots run a1 to a5 and then b1 to b3, so slot 4 is a5 with 50000 bytes and slot 5 is b1;
    // the expected vectors below depend on this order.
    BuildGlobalFileList(FALSE, 0, 0);
  }
  // The list's and the view's tagged figures against a recount from the flags, and the model's
  // figures against the model's own recount.
  ::testing::AssertionResult countsExact() {
    LONG entries = 0, files = 0;
    QWORD bytes = 0;
    for (LONG i = 0; i < gView.count; ++i) entries += IsTagged(gView.list->apEntries[i], 0);
    for (SUBDIRINFO* n : {a, b}) {
      files += n->anTagFiles[0];
      bytes += n->aqwTagBytes[0];
    }
    if (entries != gView.list->anTagEntries[0]) return ::testing::AssertionFailure() << "tagged entries " << gView.list->anTagEntries[0] << " counted " << entries;
    if (files != gView.list->anTagListFiles[0] || files != gView.tagged)
      return ::testing::AssertionFailure() << "tagged files " << gView.list->anTagListFiles[0] << "/" << gView.tagged << " counted " << files;
    if (bytes != gView.list->aqwTagListBytes[0]) return ::testing::AssertionFailure() << "tagged bytes";
    return ModelIsConsistent(pdi);
  }
  std::vector<bool> tags() {
    std::vector<bool> t;
    for (LONG i = 0; i < gView.count; ++i) t.push_back(IsTagged(gView.list->apEntries[i], 0));
    return t;
  }
  SUBDIRINFO *a, *b;
};

// The steps build on one another: untagging from slot 2 leaves {1,1,0,0,0,0,0,0}, and inverting
// that gives {0,0,1,1,1,1,1,1}. Adding or moving a step therefore changes the vectors after it.
// TagRange's last argument picks the direction: FALSE covers the start through the slot, TRUE the
// slot through the end.
TEST_F(Tagging, EveryPrimitiveKeepsTheCountsExact) {
  const struct {
    const char* name;
    bool nodeForm;  // leaves the list header alone: the list is built again, as the window does
    std::function<void()> step;
    std::vector<bool> tags;
  } steps[] = {
      {"tag slot 1", false, [] { TagEntry(nullptr, 1); }, {0, 1, 0, 0, 0, 0, 0, 0}},
      {"range to 3", false, [] { TagRange(3, TRUE, FALSE); }, {1, 1, 1, 1, 0, 0, 0, 0}},
      {"untag from 2 on", false, [] { TagRange(2, FALSE, TRUE); }, {1, 1, 0, 0, 0, 0, 0, 0}},
      {"invert the list", false, [] { InvertTags(nullptr); }, {0, 0, 1, 1, 1, 1, 1, 1}},
      {"untag b", true, [this] { UntagAll(b); }, {0, 0, 1, 1, 1, 0, 0, 0}},
      {"tag a's array entry 0", true, [this] { TagEntry(a, 0); }, {1, 0, 1, 1, 1, 0, 0, 0}},
      {"all matching", false, [] { TagAllMatching(nullptr); }, {1, 1, 1, 1, 1, 1, 1, 1}},
      {"untag the branch", true, [] { TagBranchByKey(KEY_F8); }, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"tag the disk", true, [] { TagDiskFiles(u'T'); }, {1, 1, 1, 1, 1, 1, 1, 1}},
      {"invert the disk", true, [] { TagDiskFiles(u'I'); }, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"invert a", true, [this] { InvertTags(a); }, {1, 1, 1, 1, 1, 0, 0, 0}},
      {"untag slot 0", false, [] { UntagEntry(nullptr, 0); }, {0, 1, 1, 1, 1, 0, 0, 0}},
  };
  for (const auto& s : steps) {
    s.step();
    // Must come before countsExact(), which would otherwise hold the header's old totals against
    // the new flags.
    if (s.nodeForm) BuildGlobalFileList(FALSE, 0, 0);
    EXPECT_EQ(s.tags, tags()) << s.name;
    EXPECT_TRUE(countsExact()) << s.name;
  }
}

TEST_F(Tagging, AnEntryTaggedAndUntaggedLeavesEveryFigure) {
  LONG volumeTagged = pdi->anTagFiles[0];
  QWORD volumeBytes = pdi->aqwTagBytes[0];
  TagEntry(nullptr, 4);
  EXPECT_EQ(QWORD(50000), pdi->aqwTagBytes[0] - volumeBytes);
  // Slot 4 is already tagged here, so coming back to the starting figures also shows that tagging
  // it again did not count its 50000 bytes twice.
  TagAllMatching(nullptr);
  UntagAll(nullptr);
  EXPECT_EQ(volumeTagged, pdi->anTagFiles[0]);
  EXPECT_EQ(volumeBytes, pdi->aqwTagBytes[0]);
  EXPECT_TRUE(countsExact());
  UntagEntry(nullptr, 4);  // already untagged: the list's entry count stays at 0
  EXPECT_EQ(0, gView.list->anTagEntries[0]);
  EXPECT_EQ(0, gView.tagged);
}

TEST_F(Tagging, PartialUntagTakesTheHandledEntries) {
  TagRange(4, TRUE, FALSE);
  // Sets up work that stopped part-way: slots 0 to 4 are tagged and pending, then the loop takes
  // the pending flag off the first four as if they had been handled. PartialUntag() drops the tags
  // whose pending flag is gone, so slot 4 alone stays tagged.
  MarkTaggedPending();
  for (LONG i = 0; i < 4; ++i) gView.list->apEntries[i]->abPaneFlags[0] &= BYTE(~PF_NOTDONE);
  PartialUntag();
  EXPECT_EQ((std::vector<bool>{0, 0, 0, 0, 1, 0, 0, 0}), tags());
  EXPECT_TRUE(countsExact());
}

// In directory-entries mode a directory's tag counts its own files' bytes in its parent's and its
// volume's figures, whichever form tags and which untags it and whatever the size column shows in
// between; the recount of the volume finds the same figures.
TEST_F(Tagging, DirectoryEntryTagsCountOneFigure) {
  gafDirEntries[0] = TRUE;
  gaUiPane[0].viewMode = VIEW_DIRECTORY;
  gView.psi = root;
  RecountVolume(pdi);
  BuildDirFileList(FALSE);
  ASSERT_EQ(1, gView.count);
  ASSERT_EQ(a, gView.list->apEntries[0]);
  const std::function<void()> byList[2] = {[] { TagEntry(nullptr, 0); }, [] { UntagEntry(nullptr, 0); }};
  // Slot -1 names the node itself as the entry, where TagEntry(a, 0) would tag the first file of
  // a.
  const std::function<void()> byNode[2] = {[this] { TagEntry(a, -1); }, [this] { UntagEntry(a, -1); }};
  const struct {
    const char* name;
    const std::function<void()>* tag;
    const std::function<void()>* untag;
  } cases[] = {{"list, list", byList, byList}, {"node, node", byNode, byNode},
               {"node, list", byNode, byList}, {"list, node", byList, byNode}};
  for (const auto& c : cases) {
    for (BYTE column : {BYTE(0), BYTE(1), BYTE(2)}) {
      // The column is set to 2 for tagging and changed before untagging, so an untag that took its
      // byte count from the column's current figure would leave a remainder. The 54321 is 1 + 20 +
      // 300 + 4000 + 50000; b's 777 bytes stay out of it.
      gHistToggles.bTreeSizeColumn = 2;
      c.tag[0]();
      EXPECT_EQ(1, pdi->anTagFiles[0]) << c.name;
      EXPECT_EQ(QWORD(54321), pdi->aqwTagBytes[0]) << c.name << ": a's own files";
      EXPECT_EQ(1, root->anTagFiles[0]) << c.name;
      EXPECT_EQ(QWORD(54321), root->aqwTagBytes[0]) << c.name;
      RecountVolume(pdi);
      EXPECT_EQ(QWORD(54321), pdi->aqwTagBytes[0]) << c.name << ": the recount agrees";
      EXPECT_EQ(QWORD(54321), root->aqwTagBytes[0]) << c.name << ": the recount agrees";
      gHistToggles.bTreeSizeColumn = column;
      c.untag[1]();
      EXPECT_EQ(0, pdi->anTagFiles[0]) << c.name << ", column " << int(column);
      EXPECT_EQ(0u, pdi->aqwTagBytes[0]) << c.name << ", column " << int(column);
      EXPECT_EQ(0, root->anTagFiles[0]) << c.name << ", column " << int(column);
      EXPECT_EQ(0u, root->aqwTagBytes[0]) << c.name << ", column " << int(column);
      EXPECT_EQ(0u, a->aqwTagBytes[0]) << c.name << ", column " << int(column);
    }
  }
  gafDirEntries[0] = FALSE;
  gHistToggles.bTreeSizeColumn = 0;
}

TEST_F(Tagging, TagsCopyToTheOtherPane) {
  gUi.split = TRUE;
  // Tags slots 2 to 7, six entries over both directories, which is the count the copy returns.
  TagRange(2, TRUE, TRUE);
  EXPECT_EQ(6, CopyTagsToOtherPanel(FALSE, 1));
  for (SUBDIRINFO* n : {a, b}) {
    EXPECT_EQ(n->anTagFiles[0], n->anTagFiles[1]);
    EXPECT_EQ(n->aqwTagBytes[0], n->aqwTagBytes[1]);
    for (size_t i = 0; i < size_t(n->nFiles); ++i) EXPECT_EQ(n->pFiles[i].abPaneFlags[0], n->pFiles[i].abPaneFlags[1]);
  }
  EXPECT_EQ(pdi->aqwTagBytes[0], pdi->aqwTagBytes[1]);
  EXPECT_EQ(gView.list->anTagEntries[0], gView.list->anTagEntries[1]) << "the list's figures follow";
  EXPECT_EQ(gView.list->anTagListFiles[0], gView.list->anTagListFiles[1]);
  EXPECT_EQ(gView.list->aqwTagListBytes[0], gView.list->aqwTagListBytes[1]);
  // Without this, the equalities above would also hold if both panes had stayed at zero.
  EXPECT_NE(0u, gView.list->aqwTagListBytes[1]);
  EXPECT_TRUE(ModelIsConsistent(pdi));
}

TEST_F(Tagging, ClearingAViewLeavesTheRecountToTheCaller) {
  TagAllMatching(nullptr);
  gaUiPane[0].viewMode = VIEW_DIRECTORY;
  gView.psi = b;
  ClearViewTags(0);
  // Read from b's own array because the list still shows both directories; it was not built again
  // after the view changed.
  for (LONG i = 0; i < 3; ++i) EXPECT_FALSE(IsTagged(&b->pFiles[i], 0));
  EXPECT_TRUE(IsTagged(&a->pFiles[0], 0));
}

// In directory-entries mode the directory view's entries are its subdirectories: clearing the
// view clears their tags.
TEST_F(Tagging, ClearingADirectoryEntriesViewClearsItsSubdirectories) {
  gafDirEntries[0] = TRUE;
  gaUiPane[0].viewMode = VIEW_DIRECTORY;
  // The directories get the match flag by hand before the list is built, so that TagAllMatching()
  // has matching entries to tag.
  for (SUBDIRINFO* n : model_test::AllNodes(pdi)) n->abPaneFlags[0] |= PF_MATCH;
  gView.psi = root;
  BuildDirFileList(FALSE);
  ASSERT_GT(gView.count, 0);
  TagAllMatching(nullptr);
  std::vector<const SUBDIRINFO*> children;
  for (SUBDIRINFO* c = root->psiChild; c && c->wLevel == 1; c = c->psiNext) children.push_back(c);
  ASSERT_FALSE(children.empty());
  // The tags must be there first, or the check after clearing would pass without anything having
  // been cleared.
  for (const SUBDIRINFO* c : children) ASSERT_TRUE(IsTagged(c, 0));
  ClearViewTags(0);
  for (const SUBDIRINFO* c : children) EXPECT_FALSE(IsTagged(c, 0)) << "a subdirectory entry";
  gafDirEntries[0] = FALSE;
}

}  // namespace
