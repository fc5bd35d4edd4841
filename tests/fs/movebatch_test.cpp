// Moves across file systems in a batch: each copy takes its name at once, every source stays until
// the batch is flushed, and a source that cannot go then is reported with its copy taken back
// (unless the copy replaced a target).
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "common/console_ui_support.h"
#include "common/temptree.h"
#include "fs/copy.h"

using namespace testing_fs;

namespace {

class MoveBatch : public ConsoleUiTest {
 protected:
  MoveBatch() : map_("T=" + (tree / "to") + ";O=" + (tree / "from")) { mkdir((tree / "to").c_str(), 0755); }
  void SetUp() override {
    ConsoleUiTest::SetUp();
    if (!tree.mountFs("from", "tmpfs", "size=16m")) GTEST_SKIP() << "needs root and a mount namespace to mount tmpfs";
  }
  void TearDown() override {
    (void)qioEndMoveBatch();
    ConsoleUiTest::TearDown();
  }

  static void write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }
  int move(const char16_t* from, const char16_t* to, int replace = 0) {
    return qioMoveFileWithProgress(from, to, {}, replace, 0, nullptr, nullptr);
  }

  TempTree tree;

 private:
  DriveMap map_;
};

TEST_F(MoveBatch, SourcesStayUntilTheFlushAndGoAfterIt) {
  write(tree / "from/a.txt", "aaa");
  write(tree / "from/b.txt", "bbb");
  write(tree / "from/c.txt", "ccc");
  qioBeginMoveBatch();
  EXPECT_EQ(0, move(u"O:\\a.txt", u"T:\\a.txt"));
  EXPECT_EQ(0, move(u"O:\\b.txt", u"T:\\b.txt"));
  // A move within one file system is a rename, done at once.
  EXPECT_EQ(0, move(u"O:\\c.txt", u"O:\\d.txt"));
  EXPECT_FALSE(exists(tree / "from/c.txt"));
  EXPECT_EQ("ccc", read(tree / "from/d.txt"));
  EXPECT_EQ("aaa", read(tree / "to/a.txt")) << "the copy stands under its name";
  EXPECT_TRUE(exists(tree / "from/a.txt")) << "the source waits for the flush";
  EXPECT_TRUE(exists(tree / "from/b.txt"));
  EXPECT_FALSE(qioMoveBatchFull());
  EXPECT_TRUE(qioEndMoveBatch().empty());
  EXPECT_FALSE(exists(tree / "from/a.txt"));
  EXPECT_FALSE(exists(tree / "from/b.txt"));
  EXPECT_EQ("aaa", read(tree / "to/a.txt"));
  EXPECT_EQ("bbb", read(tree / "to/b.txt"));
  // Closed: the next move across file systems deletes its source itself.
  write(tree / "from/e.txt", "eee");
  EXPECT_EQ(0, move(u"O:\\e.txt", u"T:\\e.txt"));
  EXPECT_FALSE(exists(tree / "from/e.txt"));
}

TEST_F(MoveBatch, ASourceThatCannotGoIsReportedAndOnlyAReplacingCopyStays) {
  write(tree / "from/new.txt", "new");
  write(tree / "from/over.txt", "fresh");
  write(tree / "to/over.txt", "old");
  qioBeginMoveBatch();
  EXPECT_EQ(0, move(u"O:\\new.txt", u"T:\\new.txt"));
  EXPECT_EQ(0, move(u"O:\\over.txt", u"T:\\over.txt", 1));
  // The source's file system turns read-only before the flush: neither source can go.
  ASSERT_EQ(0, mount(nullptr, (tree / "from").c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr));
  const std::vector<MOVEBATCHFAILURE> failures = qioEndMoveBatch();
  mount(nullptr, (tree / "from").c_str(), nullptr, MS_REMOUNT, nullptr);
  ASSERT_EQ(2u, failures.size());
  EXPECT_EQ(u"O:\\new.txt", failures[0].source);
  EXPECT_FALSE(failures[0].targetKept);
  EXPECT_NE(0, failures[0].error);
  EXPECT_EQ(u"O:\\over.txt", failures[1].source);
  EXPECT_TRUE(failures[1].targetKept);
  EXPECT_EQ("new", read(tree / "from/new.txt"));
  EXPECT_FALSE(exists(tree / "to/new.txt")) << "a new copy goes again: the file is in one place";
  EXPECT_EQ("fresh", read(tree / "from/over.txt"));
  EXPECT_EQ("fresh", read(tree / "to/over.txt")) << "the copy that replaced a target is the only data under its name";
}

}  // namespace
