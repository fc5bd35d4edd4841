#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "core/model.h"
#include "core/sort.h"
#include "model_support.h"
#include "platform/wstr.h"

namespace {

using namespace model_test;

class Store : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetModel();
    start_ = ModelStoreBytes();
  }
  void TearDown() override {
    ResetModel();
    EXPECT_EQ(start_, ModelStoreBytes()) << "every block made in the test was given back";
  }

 private:
  size_t start_ = 0;
};

class StoreNodes : public Store, public ::testing::WithParamInterface<ModelStorage> {};

// A node's path and name through renames that fit its block, outgrow it, shrink back and name
// a part of the old path, for nodes from the heap and from a bulk region.
TEST_P(StoreNodes, NodePathsRenameInPlaceOrInABlockOfTheirOwn) {
  SUBDIRINFO* root = NewDirNode(u"C:\\", GetParam());
  EXPECT_EQ(std::u16string(u"C:\\"), root->pszFullName);
  EXPECT_EQ(root->pszFullName, root->pszName) << "a root's name is its whole path";
  SUBDIRINFO* node = NewDirNode(u"C:\\dir\\leaf", GetParam());
  const struct {
    std::u16string path;
    const char16_t* name;
  } renames[] = {
      {u"C:\\dir\\x", u"x"},
      {u"C:\\a much longer folder name\\and a longer leaf than before", u"and a longer leaf than before"},
      {u"C:\\b\\c", u"c"},
      {u"C:\\another long name that needs its own block again", u"another long name that needs its own block again"},
  };
  for (const auto& r : renames) {
    SetNodePath(node, r.path);
    EXPECT_EQ(r.path, node->pszFullName);
    EXPECT_EQ(std::u16string(r.name), node->pszName);
  }
  // The new text taken from the node's own path.
  std::u16string_view own(node->pszFullName);
  SetNodePath(node, own.substr(0, 9));
  EXPECT_EQ(std::u16string(u"C:\\anothe"), node->pszFullName);
  EXPECT_EQ(std::u16string(u"anothe"), node->pszName);
  FreeDirNode(node);
  FreeDirNode(root);
}

auto storageName = [](const auto& info) { return info.param == ModelStorage::Bulk ? "Bulk" : "Heap"; };
INSTANTIATE_TEST_SUITE_P(Storage, StoreNodes, ::testing::Values(ModelStorage::Heap, ModelStorage::Bulk), storageName);

class StoreArrays : public Store, public ::testing::WithParamInterface<ModelStorage> {};

// Names in an array's block, names given later, grown arrays and temporaries, for an array from
// the heap and one from a bulk region.
TEST_P(StoreArrays, FileArraysKeepTheirNamesThroughRenamesAndGrowth) {
  DISKINFO* pdi = AddTestVolume('C');
  SUBDIRINFO* dir = AddTestDir(pdi->psiRoot, u"d");
  const std::vector<std::u16string> names = {u"short.txt", u"a long name with blanks.txt", u"makefile",
                                             u"notes.backup", u"another rather long name"};
  size_t units = 0;
  for (const auto& n : names) units += LongNameUnits(n);
  // The long fields keep what follows the inline field's first eleven characters.
  EXPECT_EQ(names[1].size() - 10 + names[3].size() - 10 + names[4].size() - 10, units);
  FileArrayBuilder builder(names.size(), units, GetParam());
  for (size_t i = 0; i < names.size(); ++i) {
    FILEINFO* f = builder.entries() + i;
    new (f) FILEINFO{};
    f->dwOrdinal = DWORD(i + 1);
    SetFileParent(f, dir);
    EXPECT_EQ(LongNameUnits(names[i]) ? 1 : 0, builder.name(f, names[i]));
  }
  dir->pFiles = builder.finish();
  dir->bFilesRead = FILES_READ;
  EXPECT_EQ(names, FileNames(dir));
  // Renames: to an inline name, to a long name of its own, and a deleted entry.
  EXPECT_EQ(0, SetEntryName(u"x.c", &dir->pFiles[1]));
  EXPECT_EQ(1, SetEntryName(u"a new long name given later", &dir->pFiles[0]));
  MarkEntryDeleted(&dir->pFiles[3]);
  // Growing moves every name with its entry; the new slot is empty.
  dir->pFiles = GrowFileArray(dir->pFiles, names.size() + 1);
  EXPECT_EQ(names.size() + 1, FileArrayCapacity(dir->pFiles));
  EXPECT_EQ(0, dir->pFiles[names.size()].szShortName[0]);
  EXPECT_EQ(0, dir->pFiles[names.size() + 1].szShortName[0]) << "the terminator";
  SetFileParent(&dir->pFiles[names.size()], dir);
  dir->pFiles[names.size()].dwOrdinal = DWORD(names.size() + 1);
  EXPECT_EQ(1, SetEntryName(u"the newest entry of them all", &dir->pFiles[names.size()]));
  std::vector<std::u16string> expected = {u"a new long name given later", u"x.c", u"makefile",
                                          u"another rather long name", u"the newest entry of them all"};
  std::vector<std::u16string> got;
  for (const FILEINFO* f = dir->pFiles; f->szShortName[0]; ++f) {
    if (IsEntryDeleted(f)) continue;
    WCHAR name[256];
    GetEntryDisplayName(name, f);
    got.push_back(name);
  }
  EXPECT_EQ(expected, got);
  // A temporary entry's name is its own block.
  FILEINFO temp{};
  SetFileParent(&temp, dir);
  EXPECT_EQ(1, SetEntryName(u"a temporary with a long name", &temp));
  FreeEntryName(&temp);
  EXPECT_EQ(nullptr, EntryLongName(&temp));
  // Shrinking drops the names of the slots cut off.
  dir->pFiles = GrowFileArray(dir->pFiles, 2);
  EXPECT_EQ(2u, FileArraySlots(dir->pFiles));
  dir->nFiles = 0;
  dir->bFilesRead = FILES_NOT_READ;
}

// Every field of a file record at the ends of its range survives the array's growth and a sort
// that reorders the entries. A name that fills the inline field whole has no terminator there:
// the next record follows it directly and must not show in the name.
TEST_P(StoreArrays, FileRecordFieldsSurviveGrowthAndSort) {
  DISKINFO* pdi = AddTestVolume('C');
  SUBDIRINFO* dir = AddTestDir(pdi->psiRoot, u"d");
  const auto& stamps = model_test::kStampsAtTheEnds;
  const struct {
    std::u16string name;
    DWORD ordinal;
    QWORD size;
    WORD attrib;
    BYTE flags[2];
  } cases[] = {
      {u"abcdefgh.txt", 0xFFFFFFFFu, ~QWORD(0), 0xFFEF, {0xFF, 0}},  // fills the inline field
      {u"Quarterly r\u25BA", 0x00410041u, 0, 0, {0, 0xFF}},         // fills it, and a long part
      {u"a name longer than the inline field", 1, QWORD(1) << 32, FILE_ATTRIBUTE_READONLY, {PF_TAGGED, PF_KEEP}},
      {u"x", 0x10000u, 1, FILE_ATTRIBUTE_ARCHIVE, {PF_MATCH, 0}},
  };
  constexpr size_t n = std::size(cases);
  size_t units = 0;
  for (const auto& c : cases) units += LongNameUnits(c.name);
  FileArrayBuilder builder(n, units, GetParam());
  for (size_t i = 0; i < n; ++i) {
    FILEINFO* f = builder.entries() + i;
    new (f) FILEINFO{};
    SetFileParent(f, dir);
    builder.name(f, cases[i].name);
    f->dwOrdinal = cases[i].ordinal;
    f->qwSize = cases[i].size;
    f->wAttrib = cases[i].attrib;
    f->stCreated = stamps[i % 5];
    f->stWritten = stamps[(i + 1) % 5];
    f->stAccessed = stamps[(i + 4) % 5];
    f->abPaneFlags[0] = cases[i].flags[0];
    f->abPaneFlags[1] = cases[i].flags[1];
  }
  dir->pFiles = builder.finish();
  dir->bFilesRead = FILES_READ;
  EXPECT_EQ(std::u16string(u"abcdefgh.txt"), std::u16string(InlineName(&dir->pFiles[0])));
  EXPECT_EQ(std::u16string(u"Quarterly r\u25BA"), std::u16string(InlineName(&dir->pFiles[1])));
  auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    for (const FILEINFO* f = dir->pFiles; f->szShortName[0]; ++f) {
      EntryNameBuf scratch;
      std::u16string_view name = EntryNameView(f, scratch);
      size_t i = 0;
      while (i < n && cases[i].name != name) ++i;
      ASSERT_LT(i, n) << "an entry's name came back whole";
      EXPECT_EQ(dir, FileParent(f));
      EXPECT_EQ(cases[i].ordinal, f->dwOrdinal);
      EXPECT_EQ(cases[i].size, f->qwSize);
      EXPECT_EQ(cases[i].attrib, f->wAttrib);
      EXPECT_EQ(0, std::memcmp(&stamps[i % 5], &f->stCreated, sizeof(PACKEDSTAMP)));
      EXPECT_EQ(0, std::memcmp(&stamps[(i + 1) % 5], &f->stWritten, sizeof(PACKEDSTAMP)));
      EXPECT_EQ(0, std::memcmp(&stamps[(i + 4) % 5], &f->stAccessed, sizeof(PACKEDSTAMP)));
      EXPECT_EQ(cases[i].flags[0], f->abPaneFlags[0]);
      EXPECT_EQ(cases[i].flags[1], f->abPaneFlags[1]);
    }
  };
  check("as built");
  dir->pFiles = GrowFileArray(dir->pFiles, n + 3);
  check("grown");
  // By size, largest first: the entries change places.
  SortFileEntries(dir->pFiles, n, SORTREC{SORT_SIZE, 0, 1, 0, 0}, SORTREC{SORT_SIZE, 0, 1, 0, 0});
  EXPECT_EQ(~QWORD(0), dir->pFiles[0].qwSize);
  EXPECT_EQ(QWORD(0), dir->pFiles[n - 1].qwSize);
  check("sorted");
  dir->nFiles = 0;
}

// Long names in the array's block, names the block had no room for, names given later and a
// deleted entry, through sorts that move every record, growth, and sorts after it: each entry's
// size tells which name it carries. Freeing the array gives back every loose name.
TEST_P(StoreArrays, LongNamesStayWithTheirEntriesThroughSortsAndGrowth) {
  DISKINFO* pdi = AddTestVolume('C');
  SUBDIRINFO* dir = AddTestDir(pdi->psiRoot, u"d");
  const size_t looseBefore = LooseEntryNames();
  std::vector<std::u16string> names = {
      u"zeta is a long name.txt", u"b.c",          u"Quarterly report.xlsx", u"hello world ",
      u"alpha, the first of the names", u"makefile", u"notes.backup",    u"middle of the road.doc",
      u"one more name that goes loose",
  };
  const size_t n = names.size();
  size_t units = 0;
  for (const auto& name : names) units += LongNameUnits(name);
  // The builder is told of one name less than it gets: the last goes to the loose-name table.
  FileArrayBuilder builder(n, units - LongNameUnits(names.back()), GetParam());
  for (size_t i = 0; i < n; ++i) {
    FILEINFO* f = new (builder.entries() + i) FILEINFO{};
    f->dwOrdinal = DWORD(i + 1);
    f->qwSize = i;
    SetFileParent(f, dir);
    builder.name(f, names[i]);
  }
  dir->pFiles = builder.finish();
  EXPECT_EQ(looseBefore + 1, LooseEntryNames());
  // A rename to a longer name, one to a short one, and a deleted entry.
  names[1] = u"b.c renamed to a much longer name";
  EXPECT_EQ(1, SetEntryName(names[1].c_str(), &dir->pFiles[1]));
  names[4] = u"alpha.txt";
  EXPECT_EQ(0, SetEntryName(names[4].c_str(), &dir->pFiles[4]));
  MarkEntryDeleted(&dir->pFiles[6]);
  EXPECT_EQ(looseBefore + 2, LooseEntryNames());
  auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    for (size_t k = 0; k < n; ++k) {
      const FILEINFO* f = &dir->pFiles[k];
      ASSERT_LT(f->qwSize, n);
      if (f->qwSize == 6) {
        EXPECT_TRUE(IsEntryDeleted(f));
        EXPECT_EQ(nullptr, EntryLongName(f));
        continue;
      }
      EntryNameBuf scratch;
      EXPECT_EQ(names[f->qwSize], std::u16string(EntryNameView(f, scratch))) << "slot " << k;
    }
  };
  const struct {
    const char* when;
    SORTREC rec;
  } sorts[] = {
      {"by name", SORTREC{SORT_NAME, 0, 0, 0, 0}},
      {"by name, descending", SORTREC{SORT_NAME, 0, 1, 0, 0}},
      {"by size, descending", SORTREC{SORT_SIZE, 0, 1, 0, 0}},
      {"by extension", SORTREC{SORT_EXTENSION, 0, 0, 0, 0}},
      {"by size", SORTREC{SORT_SIZE, 0, 0, 0, 0}},
  };
  for (bool grown : {false, true}) {
    if (grown) {
      dir->pFiles = GrowFileArray(dir->pFiles, n + 4);
      check("grown");
    }
    for (const auto& sort : sorts) {
      SortFileEntries(dir->pFiles, n, sort.rec, sort.rec);
      check(sort.when);
    }
  }
  EXPECT_EQ(std::u16string(u"zeta is a long name.txt"), FileNames(dir)[0]) << "the last sort was by size";
  FreeFileArray(dir->pFiles);
  dir->pFiles = nullptr;
  EXPECT_EQ(looseBefore, LooseEntryNames()) << "every loose name went with the array";
}

// Threads that build arrays whose names all go to the loose-name table (their builders told of
// no room) take slots at the same time, over many of the table's chunks, while this thread reads
// a loose name taken before: no two entries share a slot, every name reads back, and freeing the
// arrays gives every slot back.
TEST_F(Store, LooseNamesTakenOnSeveralThreadsAtOnceStayDistinct) {
  const size_t looseBefore = LooseEntryNames();
  FILEINFO early{};
  ASSERT_EQ(1, SetEntryName(u"a loose name taken before the threads", &early));
  const std::u16string earlyName(EntryLongName(&early));
  constexpr int kThreads = 3;
  constexpr size_t kSlots = 6000;
  auto nameOf = [](int t, size_t k) { return u"thread " + std::u16string(1, char16_t(u'a' + t)) + u" entry " +
                                              std::u16string(1, char16_t(u'A' + k % 26)) + std::u16string(k / 26 + 1, u'x'); };
  std::vector<FILEINFO*> built(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      FileArrayBuilder builder(kSlots, 0, ModelStorage::Heap);
      for (size_t k = 0; k < kSlots; ++k) builder.name(new (&builder.entries()[k]) FILEINFO{}, nameOf(t, k));
      built[t] = builder.finish();
    });
  size_t reads = 0;
  for (; reads < 1000; ++reads) ASSERT_EQ(earlyName, EntryLongName(&early));
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(looseBefore + 1 + kThreads * kSlots, LooseEntryNames());
  for (int t = 0; t < kThreads; ++t)
    for (size_t k = 0; k < kSlots; ++k) {
      EntryNameBuf scratch;
      ASSERT_EQ(nameOf(t, k), std::u16string(EntryNameView(&built[t][k], scratch))) << t << " " << k;
    }
  for (FILEINFO* files : built) FreeFileArray(files);
  FreeEntryName(&early);
  EXPECT_EQ(looseBefore, LooseEntryNames());
}

// A temporary entry reads a name it does not own through a borrowed slot, which goes back when
// the holder ends, leaving the entry without a long name.
TEST_F(Store, ABorrowedNameIsReadInPlaceAndItsSlotGoesBack) {
  const size_t looseBefore = LooseEntryNames();
  FILEINFO temp{};
  temp.szShortName[0] = u'?';
  const std::u16string listed[] = {u"a listed name longer than the field.txt", u"another listed name"};
  {
    BorrowedEntryName borrowed(&temp);
    EXPECT_EQ(looseBefore + 1, LooseEntryNames());
    EXPECT_EQ(nullptr, EntryLongName(&temp));
    for (const auto& text : listed) {
      borrowed.point(text.c_str());
      EXPECT_EQ(text.c_str(), EntryLongName(&temp)) << "read in place, not copied";
      EntryNameBuf scratch;
      EXPECT_EQ(text, std::u16string(EntryNameView(&temp, scratch)));
    }
  }
  EXPECT_EQ(looseBefore, LooseEntryNames());
  EXPECT_EQ(0u, temp.dwLongName);
}

INSTANTIATE_TEST_SUITE_P(Storage, StoreArrays, ::testing::Values(ModelStorage::Heap, ModelStorage::Bulk), storageName);

// Arrays built in bulk on threads that end, in numbers that fill several regions (with arrays too
// large for a region among them), freed on another thread: some while their builder still runs,
// some after it ended, in another order than they were built. Every region goes back to the
// system with its last array, and the arrays keep their entries until then.
TEST_F(Store, BulkArraysGiveTheirRegionsBackWithTheLastArray) {
  size_t bulkBefore = ModelBulkBytes();
  constexpr int kThreads = 3;
  constexpr size_t kArrays = 600;
  std::vector<std::vector<FILEINFO*>> built(kThreads);
  auto build = [&](int t, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
      // Mostly folder-sized arrays; every hundredth larger than a region takes.
      size_t slots = i % 100 == 99 ? 30000 : 40 + i % 50;
      FileArrayBuilder builder(slots, 0, ModelStorage::Bulk);
      for (size_t k = 0; k < slots; ++k) {
        new (&builder.entries()[k]) FILEINFO{};
        builder.entries()[k].dwOrdinal = DWORD(k + 1);
        builder.entries()[k].qwSize = t * 1000000 + i;
      }
      built[t].push_back(builder.finish());
    }
  };
  auto intact = [](const FILEINFO* files, QWORD mark) {
    for (size_t k = 0; k < FileArrayCapacity(files); ++k)
      if (files[k].qwSize != mark || files[k].dwOrdinal != k + 1) return false;
    return files[FileArrayCapacity(files)].dwOrdinal == 0;
  };
  // Each thread builds half its arrays; the main thread frees every other one of them meanwhile
  // (the builders are not yet done), then the threads build the rest and end.
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(build, t, 0, kArrays / 2);
  for (auto& th : threads) th.join();
  threads.clear();
  for (int t = 0; t < kThreads; ++t)
    for (size_t i = 0; i < built[t].size(); i += 2) {
      ASSERT_TRUE(intact(built[t][i], t * 1000000 + i));
      FreeFileArray(built[t][i]);
      built[t][i] = nullptr;
    }
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(build, t, kArrays / 2, kArrays);
  for (auto& th : threads) th.join();
  // The rest from the last built to the first.
  for (int t = 0; t < kThreads; ++t)
    for (size_t i = built[t].size(); i-- > 0;) {
      if (!built[t][i]) continue;
      ASSERT_TRUE(intact(built[t][i], t * 1000000 + i)) << t << " " << i;
      FreeFileArray(built[t][i]);
    }
  EXPECT_EQ(bulkBefore, ModelBulkBytes()) << "a region outlived its arrays";
}

// A thread that goes on living after building in bulk gives back the room its region holds for
// arrays to come; the arrays it built stay whole, and their region goes with the last of them.
TEST_F(Store, ALivingThreadGivesBackTheRoomOfItsRegion) {
  size_t bulkBefore = ModelBulkBytes();
  FileArrayBuilder builder(40, 0, ModelStorage::Bulk);
  for (size_t k = 0; k < 40; ++k) new (&builder.entries()[k]) FILEINFO{};
  builder.entries()[39].qwSize = 39;
  FILEINFO* files = builder.finish();
  if (ModelBulkBytes() == bulkBefore) {
    FreeFileArray(files);
    GTEST_SKIP() << "arrays are heap blocks in this build";
  }
  EXPECT_GE(ModelBulkBytes() - bulkBefore, size_t(1) << 20) << "a region is mapped whole";
  LetGoOfBulkRoom();
  EXPECT_LE(ModelBulkBytes() - bulkBefore, size_t(8192)) << "the room behind the array was kept";
  EXPECT_EQ(39u, files[39].qwSize);
  // The next array starts a region of its own.
  FileArrayBuilder next(10, 0, ModelStorage::Bulk);
  for (size_t k = 0; k < 10; ++k) new (&next.entries()[k]) FILEINFO{};
  FILEINFO* more = next.finish();
  FreeFileArray(files);
  FreeFileArray(more);
  LetGoOfBulkRoom();
  EXPECT_EQ(bulkBefore, ModelBulkBytes()) << "a region outlived its arrays";
}

// ---- Node numbers ----

// Nodes made and freed in turns while other nodes keep files: a file of a live node always finds
// its node, a freed node's number names no node until it is given to a new node, and numbers are
// given again rather than new ones, so the table grows no larger than the nodes alive at once.
TEST_F(Store, NodeNumbersAreGivenAgainButNeverNameAFreedNode) {
  DISKINFO* pdi = AddTestVolume('C');
  std::vector<SUBDIRINFO*> kept;
  for (int i = 0; i < 3; ++i) {
    SUBDIRINFO* dir = AddTestDir(pdi->psiRoot, u"kept" + std::u16string(1, char16_t(u'0' + i)));
    SetTestFiles(dir, {{u"a.txt"}, {u"a long name of a file.txt"}});
    kept.push_back(dir);
  }
  auto keptFilesFindTheirNodes = [&] {
    for (SUBDIRINFO* dir : kept)
      for (const FILEINFO* f = dir->pFiles; f->szShortName[0]; ++f)
        if (FileParent(f) != dir) return false;
    return true;
  };
  std::vector<DWORD> freed;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    std::vector<SUBDIRINFO*> passing;
    std::vector<DWORD> numbers;
    for (int i = 0; i < 50; ++i) {
      passing.push_back(NewDirNode(u"C:\\passing"));
      numbers.push_back(passing.back()->dwNodeNumber);
      ASSERT_NE(0u, numbers.back());
      ASSERT_EQ(passing.back(), NodeOfNumber(numbers.back()));
    }
    if (round > 0) {
      std::sort(numbers.begin(), numbers.end());
      EXPECT_EQ(freed, numbers) << "the numbers taken back are the ones given";
    }
    // A file array of a passing node, its node freed: the number it holds names no node.
    FILEINFO* files = NewFileArray(1);
    SetFileParent(&files[0], passing[7]);
    EXPECT_EQ(passing[7], FileParent(&files[0]));
    for (SUBDIRINFO* node : passing) FreeDirNode(node);
    EXPECT_EQ(nullptr, FileParent(&files[0]));
    for (DWORD n : numbers) EXPECT_EQ(nullptr, NodeOfNumber(n));
    EXPECT_TRUE(keptFilesFindTheirNodes());
    FreeFileArray(files);
    freed = numbers;
    std::sort(freed.begin(), freed.end());
  }
  // Nodes not freed through FreeDirNode (a record on the stack) give their number back with
  // their scope.
  FILEINFO file{};
  DWORD stackNumber = 0;
  {
    SUBDIRINFO stackNode{};
    NodeNumberScope number(stackNode);
    SetFileParent(&file, &stackNode);
    stackNumber = stackNode.dwNodeNumber;
    ASSERT_NE(0u, stackNumber);
    EXPECT_EQ(&stackNode, FileParent(&file));
  }
  EXPECT_EQ(nullptr, NodeOfNumber(stackNumber));
  SetFileParent(&file, nullptr);
  EXPECT_EQ(0u, file.dwParentNode);
  EXPECT_EQ(nullptr, FileParent(&file));
  EXPECT_TRUE(keptFilesFindTheirNodes());
}

// More nodes than a chunk of the table holds, with lookups from other threads while the main
// thread numbers them: each thread reads the numbers published to it so far, those of nodes made
// before it started and those made since, and every number gives back its own node.
TEST_F(Store, NodeNumbersAreLookedUpFromOtherThreadsWhileNodesAreMade) {
  constexpr size_t kNodes = 3 * NodeNumbers::kChunkSlots + 100;
  std::vector<SUBDIRINFO*> nodes(kNodes);
  std::vector<FILEINFO> files(kNodes);
  constexpr size_t kBefore = 10;
  for (size_t i = 0; i < kBefore; ++i) {
    nodes[i] = NewDirNode(u"C:\\d");
    SetFileParent(&files[i], nodes[i]);
  }
  std::atomic<size_t> published{kBefore};
  std::atomic<bool> wrong{false};
  auto look = [&] {
    size_t seen = 0;
    while (seen < kNodes) {
      size_t upTo = published.load(std::memory_order_acquire);
      for (size_t i = 0; i < upTo; ++i)
        if (FileParent(&files[i]) != nodes[i] || nodes[i]->dwNodeNumber != files[i].dwParentNode) wrong = true;
      seen = upTo;
    }
  };
  std::vector<std::thread> lookers;
  for (int t = 0; t < 2; ++t) lookers.emplace_back(look);
  for (size_t i = kBefore; i < kNodes; ++i) {
    nodes[i] = NewDirNode(u"C:\\d");
    SetFileParent(&files[i], nodes[i]);
    published.store(i + 1, std::memory_order_release);
  }
  for (auto& t : lookers) t.join();
  EXPECT_FALSE(wrong.load()) << "a lookup gave another node";
  std::vector<DWORD> numbers;
  for (size_t i = 0; i < kNodes; ++i) {
    EXPECT_EQ(nodes[i], FileParent(&files[i]));
    numbers.push_back(files[i].dwParentNode);
  }
  std::sort(numbers.begin(), numbers.end());
  EXPECT_EQ(numbers.end(), std::adjacent_find(numbers.begin(), numbers.end())) << "a number given twice";
  EXPECT_GE(numbers.back(), 2 * NodeNumbers::kChunkSlots) << "the nodes span chunks";
  for (SUBDIRINFO* node : nodes) FreeDirNode(node);
}

}  // namespace
