#include "core/upkeep.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/console_ui_support.h"
#include "core/filelist.h"
#include "core/filters.h"
#include "core/tree.h"
#include "disk_support.h"
#include "filter_support.h"
#include "platform/winerror.h"
#include "ui/errors.h"

using namespace model_test;
using testing_fs::writeFile;

namespace {

class Upkeep : public ::testing::Test {
 protected:
  Upkeep() {
    ResetModel();
    gfResortPending = gfDirWritten = FALSE;
  }
  ~Upkeep() override { ResetModel(); }

  static FILEINFO* entry(SUBDIRINFO* dir, const char16_t* name) {
    for (FILEINFO* f = dir->pFiles; f && f->szShortName[0]; ++f) {
      WCHAR buf[256];
      GetEntryDisplayName(buf, f);
      if (!IsEntryDeleted(f) && std::u16string(buf) == name) return f;
    }
    return nullptr;
  }
  static std::u16string nameOf(const ENTRYHEAD* e) {
    WCHAR buf[256];
    GetEntryDisplayName(buf, e);
    return buf;
  }
  static void makeList(const std::vector<ENTRYHEAD*>& entries) {
    std::free(gView.list);
    gView.list = static_cast<FILELIST*>(ModelCalloc(1, sizeof(FILELIST) + entries.size() * sizeof(ENTRYHEAD*)));
    for (size_t i = 0; i < entries.size(); ++i) gView.list->apEntries[i] = entries[i];
    gView.count = gView.files = gView.matching = LONG(entries.size());
  }
  // One file copied (or moved) from `from` into the directory `to`.
  static int copy(const char16_t* to, FILEINFO** ppSource, const char16_t* name, int fMove = 0, int fKeepTags = 0) {
    std::u16string target = std::u16string(to) + u"\\" + name;
    PACKEDSTAMP stamp{PackDate(2024, 5, 6), 0};
    return RefreshTargetDir(to, fMove, ppSource, target.c_str(), 0, &stamp, fKeepTags);
  }
};

// A branch removed after a sibling with nested folders: every thread from the sibling's subtree
// (the sibling, and each last child down to the deepest) leads past the removed branch.
TEST_F(Upkeep, ARemovedBranchLeavesNoThreadIntoIt) {
  for (const bool last : {true, false}) {
    SCOPED_TRACE(last ? "the last child" : "a middle child");
    ResetModel();
    DISKINFO* pdi = AddTestVolume('T');
    SUBDIRINFO* gone = nullptr;
    std::vector<DirSpec> tree = {{u"a", nullptr, {{u"docs", nullptr, {{u"one"}, {u"two"}}}}},
                                 {u"b", &gone, {{u"docs", nullptr, {{u"one"}}}}}};
    if (!last) tree.push_back({u"c"});
    AddTestTree(pdi->psiRoot, tree);
    RemoveGoneBranch(gone);
    EXPECT_TRUE(ModelIsConsistent(pdi));
    std::vector<std::u16string> paths = {u"T:\\", u"T:\\a", u"T:\\a\\docs", u"T:\\a\\docs\\one", u"T:\\a\\docs\\two"};
    if (!last) paths.push_back(u"T:\\c");
    EXPECT_EQ(paths, NodePaths(pdi));
  }
}

TEST_F(Upkeep, OnlyLoggedAndReadDirectoriesTakeEntries) {
  DISKINFO* pdi = AddTestVolume('C');
  SUBDIRINFO* src = AddTestDir(pdi->psiRoot, u"src");
  SetTestFiles(src, {{u"a.txt", 10}});
  SUBDIRINFO* unread = AddTestDir(pdi->psiRoot, u"unread");
  SUBDIRINFO* changed = AddTestDir(pdi->psiRoot, u"changed");
  SetTestFiles(changed, {});
  changed->bChangeBits = NC_CHANGED;
  FILEINFO* s = entry(src, u"a.txt");
  EXPECT_EQ(0, RefreshTargetDir(u"C:\\src", 0, nullptr, nullptr, 0, nullptr, 0)) << "the begin call";
  EXPECT_EQ(pdi, gpdiTarget);
  EXPECT_EQ(-1, copy(u"C:\\none", &s, u"a.txt"));
  EXPECT_EQ(-1, copy(u"C:\\unread", &s, u"a.txt"));
  EXPECT_EQ(-1, copy(u"C:\\changed", &s, u"a.txt"));
  EXPECT_EQ(-1, copy(u"D:\\src", &s, u"a.txt")) << "a volume that is not logged";
  EXPECT_EQ(nullptr, unread->pFiles);
  EXPECT_TRUE(ModelIsConsistent(pdi));
}

TEST_F(Upkeep, CopiesAppendOrReplace) {
  DISKINFO* pdi = AddTestVolume('C');
  SUBDIRINFO* src = AddTestDir(pdi->psiRoot, u"src");
  SUBDIRINFO* dst = AddTestDir(pdi->psiRoot, u"dst");
  SetTestFiles(src, {{u"a.txt", 100}, {u"b.txt", 7}});
  SetTestFiles(dst, {{u"a.txt", 40, 0, 0, {PF_TAGGED | PF_NOTDONE, 0}}});
  RefreshTargetDir(u"C:\\dst", 0, nullptr, nullptr, 0, nullptr, 0);
  FILEINFO* a = entry(src, u"a.txt");
  // Copying over a tagged file with fKeepTags keeps the tag; its bytes follow the new size.
  EXPECT_EQ(0, copy(u"C:\\dst", &a, u"a.txt", 0, 1));
  EXPECT_TRUE(ModelIsConsistent(pdi));
  EXPECT_TRUE(IsTagged(entry(dst, u"a.txt"), 0));
  EXPECT_EQ(100u, dst->aqwTagBytes[0]);
  EXPECT_EQ(1, dst->nFiles);
  EXPECT_TRUE(dst->bChangeBits & NC_RESORT) << "out of view: sorted later";
  EXPECT_TRUE(gfResortPending);
  // A name that differs only in case is another file.
  FILEINFO* b = entry(src, u"b.txt");
  EXPECT_EQ(0, copy(u"C:\\dst", &b, u"A.txt"));
  EXPECT_EQ(2, dst->nFiles);
  EXPECT_EQ(7u, entry(dst, u"A.txt")->qwSize);
  EXPECT_EQ(PackDate(2024, 5, 6), entry(dst, u"A.txt")->stWritten.dwDate);
  EXPECT_EQ(2u, entry(dst, u"A.txt")->dwOrdinal);
  EXPECT_TRUE(ModelIsConsistent(pdi));
  EXPECT_EQ(src->nFiles, 2) << "a copy leaves its source";
}

// Deleted entries give their slots to new ones first; then the array grows, and nothing new ever
// lands on a live entry.
TEST_F(Upkeep, DeletedSlotsAreReusedThenTheArrayGrows) {
  DISKINFO* pdi = AddTestVolume('C');
  SUBDIRINFO* src = AddTestDir(pdi->psiRoot, u"src");
  SUBDIRINFO* dst = AddTestDir(pdi->psiRoot, u"dst");
  SetTestFiles(src, {{u"n1", 1}, {u"n2", 2}, {u"n3", 3}});
  SetTestFiles(dst, {{u"x", 5}, {u"del1", 6}, {u"y", 7}, {u"del2", 8}});
  DeleteTestFile(entry(dst, u"del1"));
  DeleteTestFile(entry(dst, u"del2"));
  FILEINFO* array = dst->pFiles;
  RefreshTargetDir(u"C:\\dst", 0, nullptr, nullptr, 0, nullptr, 0);
  for (const char16_t* n : {u"n1", u"n2"}) {
    FILEINFO* s = entry(src, n);
    EXPECT_EQ(0, copy(u"C:\\dst", &s, n));
    EXPECT_EQ(array, dst->pFiles) << "a reused slot needs no new array";
  }
  EXPECT_EQ(2u, entry(dst, u"n1")->dwOrdinal) << "a reused slot keeps its ordinal";
  EXPECT_EQ(4u, entry(dst, u"n2")->dwOrdinal);
  FILEINFO* s = entry(src, u"n3");
  EXPECT_EQ(0, copy(u"C:\\dst", &s, u"n3"));
  EXPECT_EQ(5u, entry(dst, u"n3")->dwOrdinal);
  EXPECT_EQ((std::vector<std::u16string>{u"x", u"n1", u"y", u"n2", u"n3"}), FileNames(dst));
  EXPECT_TRUE(ModelIsConsistent(pdi));
}

// A file list of 10,000 entries and the panes' cursors stay on their entries when the destination
// array moves, in view.
TEST_F(Upkeep, ListsAndCursorsFollowAMovedArray) {
  DISKINFO* pdi = AddTestVolume('C');
  SUBDIRINFO* src = AddTestDir(pdi->psiRoot, u"src");
  SUBDIRINFO* dst = AddTestDir(pdi->psiRoot, u"dst");
  std::vector<FileSpec> many;
  for (int i = 0; i < 10000; ++i) many.push_back({u"f" + utf8ToWide(std::to_string(i)), QWORD(i)});
  SetTestFiles(dst, many);
  SetTestFiles(src, {{u"new", 1}});
  std::vector<ENTRYHEAD*> slots;
  std::vector<std::u16string> names;
  for (FILEINFO* f = dst->pFiles; f->szShortName[0]; ++f) slots.push_back(f), names.push_back(nameOf(f));
  FILEINFO* source = entry(src, u"new");
  slots.push_back(source);
  names.push_back(u"new");
  makeList(slots);
  gaUiPane[0].viewMode = VIEW_GLOBAL;
  gaPane[0].pCursorEntry = &dst->pFiles[9999];
  gaPane[1].pCursorEntry = &dst->pFiles[17];
  RefreshTargetDir(u"C:\\dst", 0, nullptr, nullptr, 0, nullptr, 0);
  EXPECT_EQ(2, copy(u"C:\\dst", reinterpret_cast<FILEINFO**>(&gView.list->apEntries[10000]), u"copied")) << "in view";
  for (LONG i = 0; i < gView.count; ++i) ASSERT_EQ(names[size_t(i)], nameOf(gView.list->apEntries[i])) << i;
  EXPECT_TRUE(IsEntryInArray(gView.list->apEntries[0], dst));
  EXPECT_EQ(u"f9999", nameOf(gaPane[0].pCursorEntry));
  EXPECT_EQ(u"f17", nameOf(gaPane[1].pCursorEntry));
  EXPECT_EQ(10001, dst->nFiles);
  EXPECT_TRUE(ModelIsConsistent(pdi));
}

// A move in the global view: the list slot shows the destination entry, the source no longer counts,
// and the moved file arrives untagged (only its match flag goes with it), so a second command on
// the tagged files leaves it alone.
TEST_F(Upkeep, MovesInView) {
  DISKINFO* pdi = AddTestVolume('C');
  SUBDIRINFO* src = AddTestDir(pdi->psiRoot, u"src");
  SUBDIRINFO* dst = AddTestDir(pdi->psiRoot, u"dst");
  SetTestFiles(src, {{u"m.txt", 30, 0, 0, {PF_TAGGED, 0}}, {u"stay", 1}});
  SetTestFiles(dst, {{u"z", 2}});
  makeList({entry(src, u"m.txt"), entry(src, u"stay"), entry(dst, u"z")});
  gaUiPane[0].viewMode = VIEW_GLOBAL;
  RefreshTargetDir(u"C:\\dst", 0, nullptr, nullptr, 0, nullptr, 0);
  EXPECT_EQ(1, copy(u"C:\\dst", reinterpret_cast<FILEINFO**>(&gView.list->apEntries[0]), u"m.txt", 1));
  EXPECT_TRUE(IsEntryInArray(gView.list->apEntries[0], dst));
  EXPECT_EQ(u"m.txt", nameOf(gView.list->apEntries[0]));
  EXPECT_FALSE(IsTagged(gView.list->apEntries[0], 0)) << "the tag stays behind";
  EXPECT_EQ(1, src->nFiles);
  EXPECT_EQ(2, dst->nFiles);
  EXPECT_EQ(0u, dst->aqwTagBytes[0]);
  EXPECT_EQ(0, dst->anTagFiles[0]);
  EXPECT_EQ(0, src->anTagFiles[0]);
  EXPECT_TRUE(src->bChangeBits & NC_DELETED);
  EXPECT_TRUE(ModelIsConsistent(pdi));
  // Within its own directory with no entry of the new name the caller renames the entry itself.
  FILEINFO* stay = entry(src, u"stay");
  EXPECT_EQ(1, copy(u"C:\\src", &stay, u"renamed", 1));
  EXPECT_EQ(1, src->nFiles);
  EXPECT_TRUE(ModelIsConsistent(pdi));
}

TEST_F(Upkeep, RecountRebuildsDriftedFigures) {
  DISKINFO* pdi = AddTestVolume('C');
  SUBDIRINFO* a = AddTestDir(pdi->psiRoot, u"a");
  SetTestFiles(a, {{u"x", 10, 0, 0, {PF_TAGGED, 0}}, {u"y", 20}});
  SetTestFiles(AddTestDir(a, u"b"), {{u"z", 5}});
  a->nFiles = 7;
  a->anTagFiles[0] = 3;
  pdi->nFiles = 99;
  pdi->qwBytes = 1;
  pdi->aqwMatchBytes[0] = 12345;
  pdi->nNodes = 1;
  a->nSubdirs = 4;
  ASSERT_FALSE(ModelIsConsistent(pdi));
  RecountVolume(pdi);
  EXPECT_TRUE(ModelIsConsistent(pdi));
  EXPECT_EQ(3, pdi->nFiles);
  EXPECT_EQ(10u, pdi->aqwTagBytes[0]);
  EXPECT_EQ(1, CountTaggedEntries(a, 0));
  RecountAllVolumes();
  EXPECT_TRUE(ModelIsConsistent(pdi));
}

// A walk that takes entries out through the gap sees each entry where the list would have it had
// each left at once, and leaves the kept ones in their order with the list's figures lowered.
TEST_F(Upkeep, AWalkTakesEntriesOutThroughAGap) {
  DISKINFO* pdi = AddTestVolume('C');
  SUBDIRINFO* a = AddTestDir(pdi->psiRoot, u"a");
  SetTestFiles(a, {{u"0", 1}, {u"1", 1}, {u"2", 1}, {u"3", 1}, {u"4", 1}, {u"5", 1}, {u"6", 1}});
  std::vector<ENTRYHEAD*> entries;
  for (int i = 0; i < 7; ++i) entries.push_back(&a->pFiles[i]);
  const std::u16string take = u"02356";
  for (const bool closeMidway : {false, true}) {
    makeList(entries);
    for (ENTRYHEAD* e : entries) e->abPaneFlags[0] |= PF_TAGGED;
    gView.list->anTagEntries[0] = gView.tagged = 7;
    {
      ListWalkGap gap;
      std::u16string seen;
      for (LONG i = 0; i < gView.count; ++i) {
        const std::u16string name = nameOf(gap.Entry(i));
        seen += name;
        if (take.find(name) == std::u16string::npos) continue;
        gap.Take(i);
        --i;
        if (closeMidway && name == u"3") {
          gap.Close();  // the list drawn in the middle of the walk
          ASSERT_EQ(4, gView.count);
          EXPECT_EQ(u"145", nameOf(gView.list->apEntries[0]) + nameOf(gView.list->apEntries[1]) +
                                nameOf(gView.list->apEntries[2]));
        }
      }
      EXPECT_EQ(u"0123456", seen);
    }
    ASSERT_EQ(2, gView.count);
    EXPECT_EQ(u"1", nameOf(gView.list->apEntries[0]));
    EXPECT_EQ(u"4", nameOf(gView.list->apEntries[1]));
    EXPECT_EQ(nullptr, gView.list->apEntries[2]) << "the list keeps its end";
    EXPECT_EQ(2, gView.tagged);
    EXPECT_EQ(2, gView.list->anTagEntries[0]);
    EXPECT_EQ(2, gView.files);
  }
}

TEST_F(Upkeep, SmallListServices) {
  DISKINFO* pdi = AddTestVolume('C');
  SUBDIRINFO* a = AddTestDir(pdi->psiRoot, u"a");
  SetTestFiles(a, {{u"x", 1}, {u"y", 2}, {u"z", 3}});
  a->pFiles[1].abPaneFlags[0] &= BYTE(~PF_MATCH);
  EXPECT_EQ(2, FindEntryIndex(3, a, 0));
  EXPECT_EQ(1, FindEntryIndex(3, a, 1)) << "counting matching entries only";
  EXPECT_EQ(0, FindEntryIndex(9, a, 0));
  makeList({&a->pFiles[0], &a->pFiles[2]});
  EXPECT_EQ(1, FindEntryIndex(3, nullptr, 0));
  RemoveListEntry(0);
  EXPECT_EQ(1, gView.count);
  EXPECT_EQ(&a->pFiles[2], gView.list->apEntries[0]);
  gView.list->apEntries[1] = nullptr;
  gView.tagged = 1;  // the view's one tagged file is elsewhere
  RemoveListEntry(0);
  EXPECT_EQ(0, gView.count);
  EXPECT_EQ(1, gView.tagged) << "an untagged entry leaves the tagged figure alone";
  makeList({&a->pFiles[1]});
  a->pFiles[1].abPaneFlags[0] |= PF_TAGGED;
  RemoveListEntry(0);
  EXPECT_EQ(0, gView.tagged) << "a tagged entry takes one off";
  gUi.pane = 1;
  pdi->anViewKey[0] = 'b';
  a->anFileCursor[0] = 2;
  CopyPanePositions();
  EXPECT_EQ('b', pdi->anViewKey[1]);
  EXPECT_EQ(2, a->anFileCursor[1]);
  gUi.pane = 0;
}

class UpkeepOnDisk : public disk_test::DiskTest {};

TEST_F(UpkeepOnDisk, NewFilesAndChangeNotes) {
  mkdir(host("d").c_str(), 0755);
  writeFile(host("d/old.txt"), "1");
  DISKINFO* pdi = logT(2);
  ASSERT_TRUE(pdi);
  SUBDIRINFO* d = node(u"T:\\d");
  writeFile(host("d/new.txt"), "123");
  EXPECT_EQ(0, AddNewFileToTree(u"T:\\d\\new.txt"));
  EXPECT_EQ(2, d->nFiles);
  EXPECT_EQ(2, AddNewFileToTree(u"T:\\d\\none.txt"));
  EXPECT_TRUE(ModelIsConsistent(pdi));
  // A folder named to it makes no file entry (an entry with the folder attribute is a node).
  mkdir(host("d/made").c_str(), 0755);
  EXPECT_EQ(2, AddNewFileToTree(u"T:\\d\\made"));
  EXPECT_EQ(2, d->nFiles);
  rmdir(host("d/made").c_str());
  // A note marks the directory; the refresh of marked directories reads it again.
  writeFile(host("d/third.txt"), "12");
  NoteDirChanged(u"T:\\", u"T:\\d", 0);
  EXPECT_TRUE(d->bChangeBits & NC_CHANGED);
  EXPECT_TRUE(gfDirWritten);
  EXPECT_TRUE(pdi->bChanged & 0x01);
  RefreshMarkedDirs(0);
  EXPECT_EQ(3, d->nFiles);
  EXPECT_EQ(0, d->bChangeBits);
  EXPECT_EQ(0, pdi->bChanged & 0x01);
  EXPECT_TRUE(ModelIsConsistent(pdi));
  // At once: a new directory below a logged one is merged in.
  mkdir(host("d/sub").c_str(), 0755);
  NoteDirChanged(u"", u"T:\\d\\sub", 1);
  EXPECT_TRUE(node(u"T:\\d\\sub"));
  EXPECT_TRUE(ModelIsConsistent(pdi));
}

// A pane that lists directories as entries counts each directory of the volume once, the root
// included, with the bytes of its own files: after a recount of the volume and after a recount of
// any one directory of it.
TEST_F(UpkeepOnDisk, DirectoryEntriesCountEachDirectoryOnce) {
  for (const char* d : {"a", "a/b", "a/b/c", "a/b/c/deep", "e"}) mkdir(host(d).c_str(), 0755);
  const struct {
    const char* file;
    size_t size;
  } files[] = {{"top", 3}, {"a/x", 10}, {"a/b/y", 5}, {"a/b/c/z", 7}, {"a/b/c/deep/w", 11}};
  for (const auto& f : files) writeFile(host(f.file), std::string(f.size, 'q'));
  DISKINFO* pdi = logT(2);
  ASSERT_TRUE(pdi);
  const disk_test::DiskView disk = disk_test::diskView(tree.path());
  const LONG dirs = LONG(disk.dirs.size());
  const QWORD bytes = 3 + 10 + 5 + 7 + 11;
  ASSERT_EQ(6, dirs);
  gafDirEntries[0] = TRUE;
  RecountVolume(pdi);
  EXPECT_EQ(dirs, pdi->anMatchFiles[0]) << "Matching Dirs";
  EXPECT_EQ(bytes, pdi->aqwMatchBytes[0]) << "Matching Bytes";
  EXPECT_EQ(2, pdi->psiRoot->anMatchFiles[0]) << "the root lists a and e";
  for (const char16_t* path : {u"T:\\a\\b\\c", u"T:\\a", u"T:\\a\\b\\c\\deep", u"T:\\"}) {
    ApplyFilterToDir(pdi, node(path));
    EXPECT_EQ(dirs, pdi->anMatchFiles[0]) << "after a recount of " << wideToUtf8(path);
    EXPECT_EQ(bytes, pdi->aqwMatchBytes[0]) << "after a recount of " << wideToUtf8(path);
  }
  // A filter that lets only c and deep pass, the recount of a directory above them and the
  // recount of the volume agree.
  ASSERT_TRUE(filter_test::setFilter(u"c,deep"));
  ApplyFilterToDir(pdi, node(u"T:\\a"));
  RecountVolume(pdi);
  EXPECT_EQ(2, pdi->anMatchFiles[0]);
  EXPECT_EQ(QWORD(7 + 11), pdi->aqwMatchBytes[0]);
  ApplyFilterToDir(pdi, node(u"T:\\a\\b"));
  EXPECT_EQ(2, pdi->anMatchFiles[0]);
  EXPECT_EQ(QWORD(7 + 11), pdi->aqwMatchBytes[0]);
  ASSERT_TRUE(filter_test::setFilter(u"*"));
  gafSpecNotAll[0] = FALSE;
  gafDirEntries[0] = FALSE;
  RecountVolume(pdi);
  EXPECT_EQ(5, pdi->anMatchFiles[0]) << "files again";
  EXPECT_TRUE(ModelIsConsistent(pdi));
}

// Making a path of new directories: each one is made on disk and, below a read directory, put in
// the tree; a path that stands already makes nothing.
TEST_F(UpkeepOnDisk, MakingADirectoryPathMakesTheDirectoriesAndTheirNodes) {
  DISKINFO* pdi = logT(2);
  ASSERT_TRUE(pdi);
  const struct {
    const char16_t* path;
    const char16_t* extra;
    LONG result;
    std::vector<const char16_t*> nodes;
  } cases[] = {
      {u"T:\\new\\deeper\\", nullptr, 0, {u"T:\\new", u"T:\\new\\deeper"}},
      {u"T:\\new\\deeper\\", nullptr, -1, {u"T:\\new\\deeper"}},            // nothing left to make
      {u"T:\\new\\", u"last", 0, {u"T:\\new\\last"}},                       // the extra part is made too
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(wideToUtf8(c.path));
    gnLastErrorAnswer = 0;
    EXPECT_EQ(c.result, MakeDirectoryPath(c.path, c.extra, 1));
    for (const char16_t* n : c.nodes) {
      SUBDIRINFO* made = node(n);
      ASSERT_TRUE(made) << wideToUtf8(n);
      std::string rel = wideToUtf8(n + 3);
      std::replace(rel.begin(), rel.end(), '\\', '/');
      struct stat st {};
      EXPECT_EQ(0, stat(host(rel).c_str(), &st));
      EXPECT_TRUE(S_ISDIR(st.st_mode));
    }
    EXPECT_TRUE(ModelIsConsistent(pdi));
  }
}

// The directory maker on T: with the headless console, where its reports wait for their answers.
class MakingAPath : public ConsoleUiTest {
 protected:
  MakingAPath() : map_("T=" + tree.path()) {}
  void SetUp() override {
    ConsoleUiTest::SetUp();
    ResetModel();
    gwLogMethod = 2;
    writeFile(tree / "plain", "x");
    EXPECT_EQ(0, AddVolume(u'T', 1, &pdi, 1));
    EXPECT_TRUE(LogVolume(0));
  }
  void TearDown() override {
    ResetModel();
    gfTaggedOperation = 0;
    ConsoleUiTest::TearDown();
  }
  // Whether a row of the screen the report showed holds `text`.
  bool shownText(std::u16string_view text) const {
    return std::any_of(shown.begin(), shown.end(), [text](const std::u16string& row) { return row.find(text) != row.npos; });
  }

  testing_fs::TempTree tree;
  testing_fs::DriveMap map_;
  DISKINFO* pdi = nullptr;
};

// A path the maker does not make is reported with the path at fault, and nothing of it is made:
// a path past the limit (its end, which names the folder, shown), a file where a folder belongs.
// Cancel cancels; the other answers give the error. The answer stays as the file layer's last
// one, where callers that loop on it look.
TEST_F(MakingAPath, EveryPathNotMadeIsReportedWithThePathAtFault) {
  const std::u16string tooLong = u"T:\\" + std::u16string(500, u'l') + u"\\";
  const std::u16string deeper = std::u16string(300, u'x') + u"\\" + std::u16string(300, u'y');
  const struct {
    const char* what;
    int taggedRun;
    std::u16string path, extra;
    const char16_t *error, *pathShown, *keys;
    LONG result;
    int answer;
  } cases[] = {
      {"past the limit, cancelled", 0, tooLong, deeper, u"Invalid path\\filename - too long [9991]", u"yyyyyyyy", u"c",
       ERR_ANSWER_CANCEL, ERR_ANSWER_CANCEL},
      {"past the limit in a tagged run, next file", 1, tooLong, deeper, u"Invalid path\\filename - too long [9991]",
       u"yyyyyyyy", u"n", ERR_PATH_TOO_LONG, ERR_ANSWER_NEXT},
      {"a file where a folder belongs", 1, u"T:\\plain\\under\\", u"", u"Invalid Name [123]", u"T:\\plain ", u"n",
       ERROR_INVALID_NAME, ERR_ANSWER_NEXT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    gfTaggedOperation = c.taggedRun;
    gErrorSkipCodes = ERRORSKIPCODES{};
    gnLastErrorAnswer = 0;
    const LONG result = whenShown([&] { return int(MakeDirectoryPath(c.path.c_str(), c.extra.c_str(), 1)); }, 8,
                                  u"Device:", c.keys);
    EXPECT_EQ(c.result, result);
    EXPECT_EQ(c.answer, gnLastErrorAnswer);
    EXPECT_TRUE(shownText(c.error));
    EXPECT_TRUE(shownText(c.pathShown));
    EXPECT_TRUE(shownText(u"Disk drive T:"));
  }
  struct stat st {};
  EXPECT_NE(0, stat((tree / std::string(500, 'l')).c_str(), &st)) << "nothing of the long path made";
  ASSERT_EQ(0, stat((tree / "plain").c_str(), &st));
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_FALSE(FindNodeByPath(u"T:\\plain\\under", nullptr, 1));
  EXPECT_TRUE(ModelIsConsistent(pdi));
}

// Retry looks again: once the file on the way is gone, the path is made, with its nodes.
TEST_F(MakingAPath, RetryMakesThePathOnceTheFileOnTheWayIsGone) {
  gfTaggedOperation = 1;
  const int result = whenShown([] { return int(MakeDirectoryPath(u"T:\\plain\\under\\", nullptr, 1)); }, 8, u"Device:",
                               [&] {
                                 EXPECT_EQ(0, unlink((tree / "plain").c_str()));
                                 type(u"r");
                               });
  EXPECT_EQ(0, result);
  struct stat st {};
  ASSERT_EQ(0, stat((tree / "plain/under").c_str(), &st));
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_TRUE(FindNodeByPath(u"T:\\plain\\under", nullptr, 1));
  EXPECT_TRUE(ModelIsConsistent(pdi));
}

}  // namespace
