#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "bench/treegen.h"
#include "common/readahead_cases.h"
#include "common/temptree.h"
#include "fs/readdir.h"
#include "platform/fileapi.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "settings/options.h"

using namespace testing_fs;

namespace {

// One entry as a listing reports it (the access time of folders moves when they are listed).
struct Entry {
  std::u16string name;
  DWORD attributes;
  DWORD reserved0;
  QWORD size;
  QWORD written;
  QWORD created;
  QWORD accessed;
  bool operator==(const Entry&) const = default;
};

QWORD ticks(FILETIME ft) { return (QWORD(ft.dwHighDateTime) << 32) | ft.dwLowDateTime; }

Entry entryOf(const WIN32_FIND_DATAW& fd) {
  bool folder = fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
  return Entry{fd.cFileName, fd.dwFileAttributes, fd.dwReserved0,
               (QWORD(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow, ticks(fd.ftLastWriteTime),
               ticks(fd.ftCreationTime), folder ? 0 : ticks(fd.ftLastAccessTime)};
}

bool isDots(const std::u16string& n) { return n == u"." || n == u".."; }

// The listing of a folder through the find-first the read-ahead serves: the entries, or the error.
std::pair<std::vector<Entry>, DWORD> listFolder(const std::u16string& folder) {
  std::u16string pattern = u"\\\\?\\" + folder + u"\\*.*";
  WIN32_FIND_DATAW fd;
  HANDLE h = qioFindFirstFileBasic(pattern.c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return {{}, GetLastError()};
  std::vector<Entry> entries;
  do entries.push_back(entryOf(fd));
  while (qioPFFindNext(h, &fd));
  EXPECT_EQ(DWORD(ERROR_NO_MORE_FILES), GetLastError());
  EXPECT_TRUE(qioPFFindClose(h));
  return {entries, 0};
}

// Every folder below `folder` in the order a tree reader asks for them, with its listing.
void walk(const std::u16string& folder, std::vector<std::pair<std::u16string, std::vector<Entry>>>& out) {
  auto [entries, error] = listFolder(folder);
  EXPECT_EQ(0u, error) << wideToUtf8(folder);
  out.push_back({folder, entries});
  for (const Entry& e : entries)
    if ((e.attributes & FILE_ATTRIBUTE_DIRECTORY) && !(e.attributes & FILE_ATTRIBUTE_REPARSE_POINT) && !isDots(e.name))
      walk(folder + u"\\" + e.name, out);
}

std::vector<std::u16string> names(const std::vector<Entry>& entries) {
  std::vector<std::u16string> out;
  for (const Entry& e : entries)
    if (!isDots(e.name)) out.push_back(e.name);
  return out;
}

class ReadAhead : public ::testing::Test {
 protected:
  ReadAhead() : map_("T=" + tree.path()) {}
  ~ReadAhead() override {
    qioPFStop();
    gqwPFBufferCap = PF_BUFFER_CAP;
    gnPFWorkersWanted = 0;
    gConfig.bHideDirs = 0;
  }
  static int start(std::vector<const char16_t*> paths, int recursive) {
    return qioPFStart(reinterpret_cast<const WCHAR* const*>(paths.data()), int(paths.size()), recursive);
  }

  TempTree tree;

 private:
  DriveMap map_;
};

TEST_F(ReadAhead, HashIsFnv1aOverTheUnits) {
  EXPECT_EQ(0x811C9DC5u, qioPFHash(u""));
  EXPECT_EQ(0xE40C292Cu, qioPFHash(u"a"));
  EXPECT_NE(qioPFHash(u"T:\\ab"), qioPFHash(u"T:\\ba"));
}

TEST_F(ReadAhead, OneAtATime) {
  EXPECT_EQ(0, start({}, 1)) << "nothing to read";
  qioPFStop();  // none runs: nothing happens
  ASSERT_EQ(1, start({u"T:\\"}, 1));
  EXPECT_TRUE(qioPFIsActive());
  EXPECT_EQ(0, start({u"T:\\"}, 1)) << "a second read-ahead is refused";
  qioPFStop();
  EXPECT_FALSE(qioPFIsActive());
}

TEST_F(ReadAhead, ServesOnlyFolderPatterns) {
  mkdir((tree / "a").c_str(), 0755);
  writeFile(tree / "a/x.txt", "x");
  writeFile(tree / "root.txt", "r");
  ASSERT_EQ(1, start({u"T:\\"}, 0)) << "a root is queued as its letter and colon";
  ASSERT_TRUE(qioPFWaitIdle(10000));
  WIN32_FIND_DATAW fd;
  int handled = 0;
  HANDLE h = qioPrefetchFindFirst(u"\\\\?\\T:\\*.txt", &fd, &handled);
  EXPECT_EQ(0, handled) << "another wildcard is left to the caller";
  EXPECT_EQ(INVALID_HANDLE_VALUE, h);
  h = qioPrefetchFindFirst(u"\\\\?\\T:\\*.*", &fd, &handled);
  EXPECT_EQ(1, handled);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  std::vector<std::u16string> got;
  do got.push_back(fd.cFileName);
  while (qioPFFindNext(h, &fd));
  (void)qioPFFindClose(h);
  std::sort(got.begin(), got.end());
  EXPECT_EQ((std::vector<std::u16string>{u"a", u"root.txt"}), got);
  // "X:\*" asks for the same folder; it was taken, so it is read now, and not kept.
  h = qioPrefetchFindFirst(u"T:\\a\\*", &fd, &handled);
  EXPECT_EQ(1, handled);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  (void)qioPFFindClose(h);
  PFSTATS stats;
  qioPFGetStats(&stats);
  EXPECT_EQ(0u, stats.qwBuffered);
  EXPECT_EQ(0, stats.nQueued);
}

TEST_F(ReadAhead, AFailedFolderGivesItsError) {
  ASSERT_EQ(1, start({u"T:\\missing"}, 1));
  WIN32_FIND_DATAW fd;
  int handled = 0;
  EXPECT_EQ(INVALID_HANDLE_VALUE, qioPrefetchFindFirst(u"\\\\?\\T:\\missing\\*.*", &fd, &handled));
  EXPECT_EQ(1, handled);
  EXPECT_EQ(DWORD(ERROR_PATH_NOT_FOUND), GetLastError());
}

// What the workers read stays in memory until it is taken: a folder removed from disk after the
// read-ahead listed it is still served, one it never queued is read from disk.
TEST_F(ReadAhead, DiscoversDepthFirstButNoHiddenFoldersOrLinks) {
  for (const char* d : {"a", "a/deep", "b", ".hid", "real"}) mkdir((tree / d).c_str(), 0755);
  writeFile(tree / "a/deep/f", "1");
  writeFile(tree / "real/f", "2");
  symlink("real", (tree / "lnk").c_str());
  gConfig.bHideDirs = 1;
  ASSERT_EQ(1, start({u"T:\\"}, 1));
  ASSERT_TRUE(qioPFWaitIdle(10000));
  unlink((tree / "a/deep/f").c_str());
  rmdir((tree / "a/deep").c_str());
  unlink((tree / "real/f").c_str());
  rmdir((tree / ".hid").c_str());
  EXPECT_EQ(std::vector<std::u16string>{u"f"}, names(listFolder(u"T:\\a\\deep").first)) << "read ahead";
  EXPECT_EQ(std::vector<std::u16string>{u"f"}, names(listFolder(u"T:\\real").first)) << "read ahead";
  EXPECT_EQ(std::vector<std::u16string>{}, names(listFolder(u"T:\\lnk").first)) << "a link is never discovered";
  EXPECT_EQ(DWORD(ERROR_PATH_NOT_FOUND), listFolder(u"T:\\.hid").second) << "a hidden folder is not discovered";
}

// The workers read the queued folders in the order the tree reader asks for them: the subfolders
// of the first folder it takes come before those of the second, whichever of the two was read
// last. With the cap at one byte a worker takes a folder only while nothing waits to be taken.
TEST_F(ReadAhead, WorkersReadInTheWalksOrder) {
  for (const char* d : {"p", "p/s1", "p/s2", "q", "q/s1", "q/s2"}) mkdir((tree / d).c_str(), 0755);
  for (const char* f : {"p/s1/f", "p/s2/f", "q/s1/f", "q/s2/f"}) writeFile(tree / f, "1");
  gqwPFBufferCap = 1;
  gnPFWorkersWanted = 2;
  ASSERT_EQ(1, start({u"T:\\"}, 1));
  ASSERT_TRUE(qioPFWaitIdle(10000));
  std::vector<std::u16string> top = names(listFolder(u"T:").first);
  ASSERT_EQ(2u, top.size());
  ASSERT_TRUE(qioPFWaitIdle(10000));  // both folders read, their subfolders queued
  std::u16string first = u"T:\\" + top[0], second = u"T:\\" + top[1];
  std::vector<std::u16string> firstSubs = names(listFolder(first).first);
  ASSERT_EQ(2u, firstSubs.size());
  listFolder(second);
  ASSERT_TRUE(qioPFWaitIdle(10000));
  for (const char* f : {"p/s1/f", "p/s2/f", "q/s1/f", "q/s2/f"}) unlink((tree / f).c_str());
  for (const char* d : {"p/s1", "p/s2", "q/s1", "q/s2"}) rmdir((tree / d).c_str());
  EXPECT_EQ(std::vector<std::u16string>{u"f"}, names(listFolder(first + u"\\" + firstSubs[0]).first)) << "read ahead";
  EXPECT_EQ(DWORD(ERROR_PATH_NOT_FOUND), listFolder(second + u"\\s1").second) << "still queued";
  EXPECT_EQ(DWORD(ERROR_PATH_NOT_FOUND), listFolder(second + u"\\s2").second) << "still queued";
}

TEST_F(ReadAhead, TheSamePathIsReadOnce) {
  mkdir((tree / "a").c_str(), 0755);
  writeFile(tree / "a/x", "x");
  ASSERT_EQ(1, start({u"T:\\a"}, 0));
  ASSERT_TRUE(qioPFWaitIdle(10000));
  PFSTATS once;
  qioPFGetStats(&once);
  qioPFStop();
  ASSERT_EQ(1, start({u"T:\\a", u"T:\\a\\", u"T:\\a"}, 0));
  ASSERT_TRUE(qioPFWaitIdle(10000));
  PFSTATS thrice;
  qioPFGetStats(&thrice);
  EXPECT_GT(once.qwBuffered, 0u);
  EXPECT_EQ(once.qwBuffered, thrice.qwBuffered);
}

// Reading a served listing in place gives what its find data gives: every field, and the name
// whatever room its entry pads it to (one to four spare units, and the longest name).
TEST_F(ReadAhead, TheInPlaceViewMatchesTheFindData) {
  std::vector<std::string> made = {"a", "ab", "abc", "abcd", "abcde", "n\xC3\xA4me with blanks.txt", std::string(255, 'x')};
  for (const std::string& name : made) writeFile(tree / name, name);
  mkdir((tree / "sub").c_str(), 0755);
  ASSERT_EQ(1, start({u"T:\\"}, 0));
  ASSERT_TRUE(qioPFWaitIdle(10000));
  WIN32_FIND_DATAW fd;
  int handled = 0;
  HANDLE h = qioPrefetchFindFirst(u"\\\\?\\T:\\*.*", &fd, &handled);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  PFFIND* find = qioPFServedFind(h);
  ASSERT_NE(nullptr, find);
  std::vector<std::u16string> seen = {fd.cFileName};
  PFVIEW view;
  for (QWORD offset = find->cbOffset; qioPFNextView(find, &view); offset = find->cbOffset) {
    WIN32_FIND_DATAW copied;
    PFFIND again{nullptr, find->pDir, offset};
    qioPFNextEntry(&again, &copied);
    EXPECT_EQ(find->cbOffset, again.cbOffset) << "both step over the same entry";
    EXPECT_EQ(entryOf(copied).name, std::u16string(view.pszName, view.cchName));
    EXPECT_EQ(0, view.pszName[view.cchName]);
    EXPECT_EQ(copied.dwFileAttributes, view.dwFileAttributes);
    EXPECT_EQ((QWORD(copied.nFileSizeHigh) << 32) | copied.nFileSizeLow, view.qwSize);
    EXPECT_EQ(ticks(copied.ftLastWriteTime), ticks(view.ftLastWriteTime));
    EXPECT_EQ(ticks(copied.ftCreationTime), ticks(view.ftCreationTime));
    EXPECT_EQ(ticks(copied.ftLastAccessTime), ticks(view.ftLastAccessTime));
    WIN32_FIND_DATAW fromEntry;
    qioPFEntryFindData(view.pEntry, &fromEntry);
    EXPECT_EQ(entryOf(copied), entryOf(fromEntry));
    seen.push_back(copied.cFileName);
  }
  EXPECT_EQ(made.size() + 1, seen.size()) << "every entry once, the folder too";
  EXPECT_NE(seen.end(), std::find(seen.begin(), seen.end(), std::u16string(255, u'x')));
  EXPECT_FALSE(qioPFNextView(find, &view)) << "the end stays the end";
  EXPECT_TRUE(qioPFFindClose(h));
  EXPECT_EQ(nullptr, qioPFServedFind(INVALID_HANDLE_VALUE));
}

// A tree reader gets the very same listings with the read-ahead as without it, with few or many
// workers and with the buffer cap holding the workers back.
TEST_F(ReadAhead, ListingsAreTheSameWithAndWithout) {
  treegen::Shape shape = treegen::makeShape(3, 3, 12);
  treegen::makeTree(tree.path(), shape);
  symlink("dir00", (tree / "link").c_str());
  std::vector<std::pair<std::u16string, std::vector<Entry>>> warm, plain;
  walk(u"T:", warm);  // folders' access times settle on the first listing
  walk(u"T:", plain);
  ASSERT_EQ(treegen::folderCount(shape), plain.size());
  for (const testing_fs::ReadAheadCase& c : testing_fs::kReadAheadCases) {
    SCOPED_TRACE(testing::Message() << c.workers << " workers, cap " << c.cap);
    gnPFWorkersWanted = c.workers;
    gqwPFBufferCap = c.cap;
    ASSERT_EQ(1, start({u"T:\\"}, 1));
    std::vector<std::pair<std::u16string, std::vector<Entry>>> served;
    walk(u"T:", served);
    PFSTATS stats;
    qioPFGetStats(&stats);
    qioPFStop();
    EXPECT_EQ(plain, served);
    if (c.cap < PF_BUFFER_CAP) {
      QWORD largest = 0;
      for (auto& [folder, entries] : plain) largest = std::max<QWORD>(largest, entries.size() * 128);
      EXPECT_LE(stats.qwPeakBuffered, c.cap + QWORD(c.workers) * largest) << "the cap holds the workers back";
    }
  }
}

}  // namespace
