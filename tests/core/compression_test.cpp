/*
 * Checks the walk that adds up what sparse and compressed files save and what is lost in
 * part-filled clusters. The fixture maps T: to a temporary folder with one real sparse file and
 * gives the volume 4 KiB clusters. Each test then builds the model's nodes by hand, runs
 * qioSumCompressionSavings() and reads the results from globals and from the volume, so the model
 * is reset around each test.
 */
#include "core/compression.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "../common/temptree.h"
#include "model_support.h"
#include "ui/busy.h"

namespace {

using model_test::FileSpec;

class CompressionWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    model_test::ResetModel();
    // A sparse file: 1 MiB long, nothing written, so it takes no blocks.
    int fd = open((tree / "sparse.bin").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(0, ftruncate(fd, 1 << 20));
    close(fd);
    pdi = model_test::AddTestVolume('T');
    pdi->wBytesPerSector = 512;
    pdi->wSectorsPerCluster = 8;  // 4 KiB clusters
    std::strcpy(pdi->szFsName, "ext4");
    pdi->qwUsed = 1 << 20;
  }
  void TearDown() override {
    // The Esc test sets this, and it must not stop a later walk.
    gfAbort = 0;
    model_test::ResetModel();
  }
  // Declared before the mapping, which is built from its path.
  testing_fs::TempTree tree;
  testing_fs::DriveMap drives{"T=" + tree.path()};
  DISKINFO* pdi = nullptr;
};

TEST_F(CompressionWalk, SumsSparseSavingsAndClusterSlack) {
  SUBDIRINFO* sub = model_test::AddTestDir(pdi->psiRoot, u"sub");
  model_test::SetTestFiles(pdi->psiRoot, {{u"sparse.bin", 1 << 20, 0, FILE_ATTRIBUTE_SPARSE_FILE}});
  model_test::SetTestFiles(sub, {{u"a.txt", 100}, {u"b.txt", 4096}, {u"c.txt", 5000}});
  LONGLONG sum = qioSumCompressionSavings(0);
  // The sparse file saves its whole size; the slack of a.txt is 3996, b.txt none, c.txt 3192.
  EXPECT_EQ((1 << 20) + 3996 + 3192, sum);
  EXPECT_EQ(1u, gnCompressedFiles);
  EXPECT_EQ(1 << 20, gqwCompressedBytes);
  EXPECT_EQ(sum, pdi->qwSlack);
  EXPECT_EQ(LONGLONG(pdi->qwUsed) - LONGLONG(pdi->qwBytes) - sum, pdi->qwOverhead);
  model_test::ModelIsConsistent(pdi);
}

TEST_F(CompressionWalk, CountsOnlyTheBranchWhenAsked) {
  SUBDIRINFO* sub = model_test::AddTestDir(pdi->psiRoot, u"sub");
  model_test::SetTestFiles(pdi->psiRoot, {{u"sparse.bin", 1 << 20, 0, FILE_ATTRIBUTE_SPARSE_FILE}});
  model_test::SetTestFiles(sub, {{u"x", 10, 0, FILE_ATTRIBUTE_COMPRESSED}});
  // With 1 as its argument the walk covers the view's node, so this must be set first.
  gView.psi = sub;
  qioSumCompressionSavings(1);
  EXPECT_EQ(1u, gnCompressedFiles) << "the sparse file in the root lies outside the branch";
  EXPECT_EQ(10, gqwCompressedBytes);
}

TEST_F(CompressionWalk, UnreadNodesLeaveTheOverheadUnknownAndEscStops) {
  model_test::AddTestDir(pdi->psiRoot, u"unread");
  model_test::SetTestFiles(pdi->psiRoot, {{u"a", 1}});
  qioSumCompressionSavings(0);
  // The file that was read still counts: 4096 - 1.
  EXPECT_EQ(4095, pdi->qwSlack);
  EXPECT_EQ(-1, pdi->qwOverhead) << "a node whose files were not read makes the walk incomplete";

  SetBusy(1);  // Esc pressed during the outer work: the walk nests inside it
  gfAbort = 1;
  qioSumCompressionSavings(0);
  SetBusy(0);
  // A stopped walk leaves -1 in both figures, not a part of the sum.
  EXPECT_EQ(-1, gqwCompressedBytes);
  EXPECT_EQ(-1, pdi->qwSlack);
}

}  // namespace
