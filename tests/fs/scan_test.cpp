/*
 * Tests the walks over folders, which tell what a folder holds, look for hidden folders and add up
 * file sizes, and the functions that stamp times on entries. The fixture maps one temporary tree
 * to drive T:, and some tests also mount a TestServer as R: to compare local and remote behaviour.
 * Entries are made through host paths and then examined through drive paths. The walks return
 * plain numbers, so a missing folder or a walk stopped by Esc looks the same as an empty result.
 */
#include "fs/scan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/console_ui_support.h"
#include "common/temptree.h"
#include "fs/copy.h"
#include "fs/qio.h"
#include "platform/pathmap.h"
#include "platform/time.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "testprovider.h"
#include "ui/busy.h"

using namespace testing_fs;

namespace {

class Scans : public ConsoleUiTest {
 protected:
  Scans() : map_("T=" + tree.path()) {}
  // The Esc test raises gfAbort, which would stop the walks of a later test. The drives are
  // unmounted here because server is destroyed right after this body.
  ~Scans() override {
    gfAbort = 0;
    rdrvUnmountAll();
  }
  // host() and T() name the same entry from two sides: host("b/sub") is the real path and
  // T(u"b\\sub") the drive path given to the code under test.
  std::string host(const std::string& rel) const { return tree / rel; }
  static std::u16string T(const char16_t* rel) { return std::u16string(u"T:\\") + rel; }
  void folder(const std::string& rel) { mkdir(host(rel).c_str(), 0755); }

  // Declared before map_, which is built from the path of tree. The second tree backs the remote
  // drive in the test that must keep it apart from T:.
  TempTree tree, remote;
  TestServer server;

 private:
  DriveMap map_;
};

TEST_F(Scans, WhatAFolderHolds) {
  folder("empty");
  folder("dirs");
  folder("dirs/a");
  folder("files");
  writeFile(host("files/f"), "x");
  folder("both");
  folder("both/a");
  writeFile(host("both/f"), "x");
  // The result is a sum of bits, 1 for folders and 2 for files, so a folder with both gives 3. A
  // missing folder and a path that names a file give 0.
  const struct {
    const char16_t* path;
    int kinds;
  } cases[] = {
      {u"T:\\empty", 0}, {u"T:\\empty\\", 0}, {u"T:\\dirs", 1}, {u"T:\\files", 2},
      {u"T:\\both", 3},  {u"T:\\missing", 0}, {u"T:\\files\\f", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.kinds, qioDirContentKinds(c.path)) << wideToUtf8(c.path);
  SetBusy(1);
  EXPECT_EQ(0, qioDirContentKinds(u"T:\\empty")) << "busy or not, the dot entries are no folders";
  SetBusy(0);

  // A drive root lists no dot entries: the first real entries count.
  DriveMap root("T=" + tree.path() + ";F=" + host("files"));
  // F: is mapped straight to the folder "files", so its root holds one file and no folder.
  EXPECT_EQ(2, qioDirContentKinds(u"F:\\"));

  server.root = host("both");
  ASSERT_EQ(0u, mountTestServer('R', &server));
  EXPECT_EQ(3, qioDirContentKinds(u"R:\\")) << "a remote drive answers through its listing";
}

TEST_F(Scans, AHiddenFolderAnywhereInTheBranch) {
  folder("b");
  folder("b/visible");
  folder("b/visible/deeper");
  writeFile(host("b/.hiddenfile"), "");
  EXPECT_EQ(0, qioBranchHasHiddenDir(T(u"b").c_str())) << "hidden files do not count";
  folder("b/visible/deeper/.git");
  EXPECT_EQ(1, qioBranchHasHiddenDir(T(u"b").c_str()));
  // The .git folder is still there, so the 0 that follows can only come from the interruption.
  typeEscWhileBusy();
  clockPass();
  EXPECT_EQ(0, qioBranchHasHiddenDir(T(u"b").c_str())) << "Esc ends the search";
  SetBusy(0);
  // With .git gone, the system attribute set below is the only thing left that can make the search
  // succeed.
  rmdir(host("b/visible/deeper/.git").c_str());
  // The system attribute has no counterpart in the file mode, so it is tested only where the file
  // system takes extended attributes.
  if (hasUserXattrs(tree.path())) {
    (void)SetFileAttributesW(T(u"b\\visible\\deeper").c_str(), FILE_ATTRIBUTE_SYSTEM);
    EXPECT_EQ(1, qioBranchHasHiddenDir(T(u"b").c_str())) << "a system folder counts as hidden";
  }
}

TEST_F(Scans, SizeSumsOfAFolderAndOfABranch) {
  folder("b");
  folder("b/sub");
  folder("b/sub/deeper");
  writeFile(host("b/one"), std::string(100, 'x'));
  writeFile(host("b/two"), std::string(23, 'x'));
  writeFile(host("b/sub/three"), std::string(1000, 'x'));
  writeFile(host("b/sub/deeper/four"), std::string(4, 'x'));
  // The folder alone gives 100 + 23 = 123; the branch adds 1000 and 4 from the levels below, which
  // makes 1127.
  EXPECT_EQ(123u, qioDirFilesSize(T(u"b").c_str()));
  EXPECT_EQ(1127u, qioBranchFilesSize(T(u"b").c_str()));
  EXPECT_EQ(0u, qioBranchFilesSize(T(u"missing").c_str()));

  WCHAR before[2050], after[2050];
  // Starts in a folder other than the one being measured, so that a current folder left changed
  // would be noticed.
  ASSERT_TRUE(SetCurrentDirectoryW(T(u"b\\sub").c_str()));
  GetCurrentDirectoryW(2050, before);
  EXPECT_EQ(123u, qioDirFilesSize(T(u"b").c_str()));
  GetCurrentDirectoryW(2050, after);
  EXPECT_EQ(std::u16string(before), std::u16string(after)) << "the current folder is put back";

  server.root = host("b");
  ASSERT_EQ(0u, mountTestServer('R', &server));
  // The same files give 0 here because this sum works through the current folder. The branch walk
  // does not depend on it and still finds 1127 bytes.
  EXPECT_EQ(0u, qioDirFilesSize(u"R:\\")) << "a remote drive is never the current folder";
  EXPECT_EQ(1127u, qioBranchFilesSize(u"R:\\"));
}

TEST_F(Scans, BranchWalksFollowLinksButEndAtACycle) {
  folder("b");
  folder("b/sub");
  folder("elsewhere");
  writeFile(host("b/sub/f"), std::string(10, 'x'));
  writeFile(host("elsewhere/g"), std::string(5, 'x'));
  ASSERT_EQ(0, symlink("../elsewhere", host("b/link").c_str()));
  // 10 bytes in b/sub/f and 5 behind the link in elsewhere/g make 15.
  EXPECT_EQ(15u, qioBranchFilesSize(T(u"b").c_str())) << "a link to a folder is walked";
  // Link targets are resolved from the folder that holds the link, so both new links lead back to
  // b: one from below it, the other by way of elsewhere.
  ASSERT_EQ(0, symlink("..", host("b/sub/up").c_str()));
  ASSERT_EQ(0, symlink("../b", host("elsewhere/back").c_str()));
  EXPECT_EQ(15u, qioBranchFilesSize(T(u"b").c_str())) << "every folder counts once, the cycles end";
  EXPECT_EQ(0, qioBranchHasHiddenDir(T(u"b").c_str()));
  folder("elsewhere/.cache");
  EXPECT_EQ(1, qioBranchHasHiddenDir(T(u"b").c_str())) << "found through the link";
}

TEST_F(Scans, AFolderPastThePathLimitIsNotEntered) {
  // Nested folders whose path grows past the limit: the walk stops there without overflow.
  std::string rel = "b";
  folder(rel);
  std::string name(200, 'n');
  // Each round adds 201 characters, so the loop ends with a path at least 300 past the limit.
  while ((tree.path() + "/" + rel).size() < QDR_MAX_PATH + 300) {
    rel += "/" + name;
    folder(rel);
  }
  // These 4 bytes lie beyond the limit and must be missing from the sum, which leaves the 3 bytes
  // of b/top.
  writeFile(host(rel + "/deep"), "deep");
  writeFile(host("b/top"), "top");
  EXPECT_EQ(3u, qioBranchFilesSize(T(u"b").c_str()));
}

// ---- Times ----

FILETIME timeOf(WORD year, WORD month, WORD day) {
  // The zero in third place is the day of the week, which SystemTimeToFileTime ignores. The
  // milliseconds are zero too, so a file system that keeps whole seconds returns the same value.
  SYSTEMTIME st{year, month, 0, day, 12, 30, 15, 0};
  FILETIME ft;
  (void)SystemTimeToFileTime(&st, &ft);
  return ft;
}

TEST_F(Scans, StampingAFolderOrAFileKeepsItReadOnly) {
  folder("d");
  writeFile(host("f"), "x");
  // Both entries are read-only before they are stamped: the call has to succeed in spite of that
  // and leave the attribute in place.
  ASSERT_TRUE(SetFileAttributesW(T(u"f").c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(SetFileAttributesW(T(u"d").c_str(), FILE_ATTRIBUTE_READONLY));
  FILETIME ft = timeOf(2001, 2, 3);

  EXPECT_EQ(0u, SetEntryTimes(ENTRYTIME_WRITTEN, T(u"d").c_str(), ft));
  WIN32_FILE_ATTRIBUTE_DATA data;
  ASSERT_TRUE(GetFileAttributesExW(T(u"d").c_str(), GetFileExInfoStandard, &data));
  EXPECT_EQ(0, CompareFileTime(&ft, &data.ftLastWriteTime));
  EXPECT_TRUE(data.dwFileAttributes & FILE_ATTRIBUTE_READONLY);

  // ENTRYTIME_CREATED must succeed yet leave the written and accessed times alone; ENTRYTIME_ALL
  // changes both.
  const struct {
    int kind;
    bool written, accessed;
  } cases[] = {
      {ENTRYTIME_WRITTEN, true, false},
      {ENTRYTIME_ACCESSED, false, true},
      {ENTRYTIME_CREATED, false, false},
      {ENTRYTIME_ALL, true, true},
  };
  // Each case uses a year of its own, so a stamp left by the case before cannot pass for the new
  // one.
  WORD year = 2002;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    ASSERT_TRUE(GetFileAttributesExW(T(u"f").c_str(), GetFileExInfoStandard, &data));
    FILETIME oldWritten = data.ftLastWriteTime, oldAccessed = data.ftLastAccessTime;
    FILETIME t = timeOf(year++, 6, 7);
    EXPECT_EQ(0u, SetEntryTimes(c.kind, T(u"f").c_str(), t));
    ASSERT_TRUE(GetFileAttributesExW(T(u"f").c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(0, CompareFileTime(c.written ? &t : &oldWritten, &data.ftLastWriteTime));
    EXPECT_EQ(0, CompareFileTime(c.accessed ? &t : &oldAccessed, &data.ftLastAccessTime));
    EXPECT_EQ(FILE_ATTRIBUTE_READONLY, data.dwFileAttributes);
  }

  unlink(host("f").c_str());
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, SetEntryTimes(ENTRYTIME_WRITTEN, T(u"f").c_str(), ft));
  (void)SetFileAttributesW(T(u"d").c_str(), 0);
}

TEST_F(Scans, SettingATimeNeverOpensAPipeForData) {
  // Opening a pipe for writing normally waits for a reader, and there is none here, so an open for
  // data would hang the test.
  ASSERT_EQ(0, mkfifo(host("fifo").c_str(), 0644));
  FILETIME ft = timeOf(2010, 1, 1);
  EXPECT_EQ(0u, qioSetPathTime(ENTRYTIME_WRITTEN, 0, T(u"fifo").c_str(), false, ft));
  struct stat st;
  stat(host("fifo").c_str(), &st);
  UnixTime t = unixFromFileTime(ft);
  EXPECT_EQ(t.sec, st.st_mtim.tv_sec);
  // The drive prefix comes on top of QDR_MAX_PATH characters, so the path is three over and must
  // be refused.
  std::u16string over = u"T:\\" + std::u16string(QDR_MAX_PATH, u'a');
  EXPECT_EQ(ERROR_BAD_PATHNAME, qioSetPathTime(ENTRYTIME_WRITTEN, 0, over.c_str(), false, ft));
}

TEST_F(Scans, ARemoteFileTakesItsNewTimeWhenClosed) {
  server.root = remote.path();
  ASSERT_EQ(0u, mountTestServer('R', &server));
  // Written straight into the server's folder, so the drive meets a file it did not create.
  writeFile(remote / "f", "remote");
  FILETIME ft = timeOf(2005, 5, 5);
  EXPECT_EQ(0u, qioSetPathTime(ENTRYTIME_WRITTEN, 0, u"R:\\f", false, ft));
  struct stat st;
  stat((remote / "f").c_str(), &st);
  EXPECT_EQ(unixFromFileTime(ft).sec, st.st_mtim.tv_sec);
  // Setting the time must not empty or rewrite the file, so its content is compared as well.
  EXPECT_EQ("remote", readFile(remote / "f"));
}

}  // namespace
