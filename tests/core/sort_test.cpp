/*
 * Builds small directory trees in memory, sorts their entries and compares the resulting names
 * with orders written out by hand or worked out another way. Two routes to an order are exercised:
 * std::sort over entry pointers with the single-pair comparator, and the in-place array sort,
 * which has to agree with it. The trees, the sort settings and the size column mode are shared
 * global state, so a test that builds a tree resets the model before and after. Within a test the
 * volume comes first, then directories, then files, and only then pointers into the file arrays.
 * Display names are what gets compared, since entries move during an array sort.
 */
#include "core/sort.h"
#include "platform/textcompare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/treelines.h"
#include "model_support.h"
#include "platform/wstr.h"

namespace {

using namespace model_test;
using Names = std::vector<std::u16string>;

// Year, month, day, hour and minute, in that order, so that the table rows can spell a time as a
// plain brace list.
struct Stamp {
  unsigned y, m, d, hh, mm;
};
// Hours sit above minutes in the time word, so comparing two words as numbers compares the times:
// 10:00 gives 10 << 27, which is above 9:59. Hour 23 still fits in 32 bits because the fields are
// unsigned. The lower bits, below the minutes, stay zero.
PACKEDSTAMP stamp(Stamp s) { return {PackDate(s.y, s.m, s.d), DWORD(s.hh << 27 | s.mm << 21)}; }

// Ten files in D:\a and D:\bb, each criterion's order written out below.
class SortOrders : public ::testing::Test {
 protected:
  // Fills the entries in reading order, D:\a first and D:\bb last, which is the order the unsorted
  // criterion is expected to give back.
  void SetUp() override {
    ResetModel();
    DISKINFO* pdi = AddTestVolume('D');
    SUBDIRINFO* a = AddTestDir(pdi->psiRoot, u"a");
    SUBDIRINFO* bb = AddTestDir(pdi->psiRoot, u"bb");
    struct Row {
      const char16_t* name;
      QWORD size;
      Stamp written, created;
    };
    // The values are chosen so that criteria disagree and ties occur. b.txt and A.txt share a date
    // and differ only in the hour, as do file10 and file9, so a date sort has to go on to the
    // time. Changing one value can move a name in several of the expected lists.
    const Row rowsA[] = {
        {u"b.txt", 300, {2024, 3, 5, 10, 0}, {2019, 6, 1, 0, 0}},
        {u"a.doc", 100, {2023, 1, 1, 9, 0}, {2021, 1, 1, 0, 0}},
        {u"A.txt", 200, {2024, 3, 5, 8, 0}, {2018, 1, 1, 0, 0}},
        {u"file10", 60, {2022, 7, 7, 7, 7}, {2017, 1, 1, 0, 0}},
        {u"file9", 50, {2022, 7, 7, 23, 0}, {2022, 1, 1, 0, 0}},
        {u"readme", 1000, {2021, 12, 31, 12, 0}, {2016, 1, 1, 0, 0}},
        {u"x.c", 70, {2020, 2, 2, 2, 2}, {2015, 1, 1, 0, 0}},
        {u"a.h", 80, {2019, 9, 9, 21, 0}, {2023, 6, 1, 0, 0}},
        {u"2beta.txt", 150, {2018, 5, 5, 5, 5}, {2024, 1, 1, 0, 0}},
    };
    // The specs follow the rows one for one, so index i below means the same file in rowsA and in
    // a->pFiles.
    std::vector<FileSpec> specs;
    for (const Row& r : rowsA) specs.push_back({r.name, r.size});
    SetTestFiles(a, specs);
    SetTestFiles(bb, {{u"a.doc", 90}});
    for (size_t i = 0; i < std::size(rowsA); ++i) {
      a->pFiles[i].stWritten = stamp(rowsA[i].written);
      a->pFiles[i].stCreated = stamp(rowsA[i].created);
      entries.push_back(&a->pFiles[i]);
    }
    // This second a.doc is written earlier than the one in D:\a (2022 against 2023), which
    // separates the two name-and-date criteria: one puts it first by date, the other second by
    // path. Its midnight time and its creation in 2014 are the earliest of all ten, so it leads
    // those two orders.
    bb->pFiles[0].stWritten = stamp({2022, 1, 1, 0, 0});
    bb->pFiles[0].stCreated = stamp({2014, 1, 1, 0, 0});
    entries.push_back(&bb->pFiles[0]);
  }
  void TearDown() override { ResetModel(); }

  // The names in sorted order; the one in D:\bb is shown as "a.doc@bb".
  Names sorted(const SORTREC& rec) {
    // Sorts a copy, so that entries keeps the reading order and each criterion starts from the
    // same list.
    std::vector<const ENTRYHEAD*> list(entries.begin(), entries.end());
    std::sort(list.begin(), list.end(),
              [&](const ENTRYHEAD* x, const ENTRYHEAD* y) { return CompareFileEntriesBy(rec, rec, x, y) < 0; });
    Names names;
    for (const ENTRYHEAD* e : list) {
      WCHAR name[256];
      GetEntryDisplayName(name, e);
      // Both directories hold an a.doc; without the suffix an exchange of the two would go
      // unnoticed.
      names.push_back(std::u16string(name) + (EntryParent(e)->pszName == std::u16string(u"bb") ? u"@bb" : u""));
    }
    return names;
  }

  // Pointers into the file arrays of the model; they are good only until the model is reset.
  std::vector<const ENTRYHEAD*> entries;
};

// Some orders worked out: by number file9 comes before file10, by plain name after it. By value
// the names without a number come first, then 2, 9 and 10. By path length D:\bb\a.doc has 11
// units, as many as D:\a\file10, so it falls in with the six-unit names of D:\a and the name
// decides there.
TEST_F(SortOrders, EveryCriterionOnOneList) {
  const struct {
    BYTE criterion;
    Names order;
  } cases[] = {
      {SORT_NAME, {u"2beta.txt", u"a.doc", u"a.doc@bb", u"a.h", u"A.txt", u"b.txt", u"file10", u"file9", u"readme", u"x.c"}},
      {SORT_EXTENSION,
       {u"file10", u"file9", u"readme", u"x.c", u"a.doc", u"a.doc@bb", u"a.h", u"2beta.txt", u"A.txt", u"b.txt"}},
      {SORT_DATE, {u"2beta.txt", u"a.h", u"x.c", u"readme", u"a.doc@bb", u"file10", u"file9", u"a.doc", u"A.txt", u"b.txt"}},
      {SORT_SIZE, {u"file9", u"file10", u"x.c", u"a.h", u"a.doc@bb", u"a.doc", u"2beta.txt", u"A.txt", u"b.txt", u"readme"}},
      {SORT_UNSORTED,
       {u"b.txt", u"a.doc", u"A.txt", u"file10", u"file9", u"readme", u"x.c", u"a.h", u"2beta.txt", u"a.doc@bb"}},
      {SORT_NAME_DATE,
       {u"2beta.txt", u"a.doc@bb", u"a.doc", u"a.h", u"A.txt", u"b.txt", u"file10", u"file9", u"readme", u"x.c"}},
      {SORT_NAME_DATE_PATH,
       {u"2beta.txt", u"a.doc", u"a.doc@bb", u"a.h", u"A.txt", u"b.txt", u"file10", u"file9", u"readme", u"x.c"}},
      {SORT_LENGTH, {u"a.h", u"x.c", u"a.doc", u"a.doc@bb", u"A.txt", u"b.txt", u"file9", u"file10", u"readme", u"2beta.txt"}},
      {SORT_TIME, {u"a.doc@bb", u"x.c", u"2beta.txt", u"file10", u"A.txt", u"a.doc", u"b.txt", u"readme", u"a.h", u"file9"}},
      {SORT_NUMBER, {u"2beta.txt", u"a.doc", u"a.doc@bb", u"a.h", u"A.txt", u"b.txt", u"file9", u"file10", u"readme", u"x.c"}},
      {SORT_VALUE, {u"a.doc", u"a.doc@bb", u"a.h", u"A.txt", u"b.txt", u"readme", u"x.c", u"2beta.txt", u"file9", u"file10"}},
      {SORT_ALPHA, {u"a.doc", u"a.doc@bb", u"a.h", u"A.txt", u"b.txt", u"2beta.txt", u"file10", u"file9", u"readme", u"x.c"}},
      {SORT_PATH_LENGTH,
       {u"a.h", u"x.c", u"a.doc", u"A.txt", u"b.txt", u"file9", u"a.doc@bb", u"file10", u"readme", u"2beta.txt"}},
      {SORT_ORDINAL, {u"a.doc@bb", u"b.txt", u"a.doc", u"A.txt", u"file10", u"file9", u"readme", u"x.c", u"a.h", u"2beta.txt"}},
      {SORT_CREATED, {u"a.doc@bb", u"x.c", u"readme", u"file10", u"A.txt", u"b.txt", u"a.doc", u"file9", u"a.h", u"2beta.txt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.criterion));
    // The record is filled by position: criterion, grouping by path, descending, ANSI order, and
    // use of the creation stamp instead of the written one.
    SORTREC rec{c.criterion, 0, 0, 0, 0};
    EXPECT_EQ(c.order, sorted(rec));
    rec.fDescending = 1;
    // Ties are turned round too: a.doc and a.doc@bb, equal by name, also change places when
    // descending.
    Names reversed(c.order.rbegin(), c.order.rend());
    EXPECT_EQ(c.criterion == SORT_UNSORTED ? c.order : reversed, sorted(rec))
        << "descending reverses the whole order (unsorted stays the order of reading)";
  }
}

// By size alone the 90 bytes of a.doc@bb would put it fifth, between 80 and 100; grouping by path
// moves it to the end. By written date it would be fifth as well, and its creation stamp of 2014
// brings it to the front.
TEST_F(SortOrders, GroupsByPathAndUsesTheChosenStamp) {
  SORTREC byPath{SORT_SIZE, 1, 0, 0, 0};
  Names names = sorted(byPath);
  EXPECT_EQ(u"a.doc@bb", names.back()) << "D:\\bb after every entry of D:\\a";
  EXPECT_EQ(u"file9", names.front());
  SORTREC created{SORT_DATE, 0, 0, 0, 1};
  EXPECT_EQ(u"a.doc@bb", sorted(created).front());
}

// The display names of entries sorted by a record.
Names sortedNames(std::vector<const ENTRYHEAD*> list, const SORTREC& rec) {
  // The list came in by value, so the caller's own order is untouched and can be sorted again by
  // another record.
  std::sort(list.begin(), list.end(), [&](auto x, auto y) { return CompareFileEntriesBy(rec, rec, x, y) < 0; });
  Names names;
  for (auto e : list) {
    WCHAR n[256];
    GetEntryDisplayName(n, e);
    names.push_back(n);
  }
  return names;
}

// The OEM order lets the length decide once a dot lay before the first difference, also when
// that dot is in a common start that differs only in case or not at all.
TEST(NameOrders, OemOrderNotesADotInTheCommonStart) {
  // In each pair the first text must sort before the second. For x.b.txt and x.ab.txt the code
  // units alone would say the opposite, as 'a' is below 'b'; the dot in the common "x." lets the
  // one-unit part come before the two-unit part. In xab.txt and xb.txt no dot comes before the
  // difference, so 'a' below 'b' stands.
  const struct {
    const char16_t* first;
    const char16_t* second;
  } cases[] = {
      {u"x.b.txt", u"x.ab.txt"},        // a dot before the difference: the shorter part first
      {u"X.b.txt", u"x.ab.txt"},        // the same with the start differing in case
      {u"xab.txt", u"xb.txt"},          // no dot: the code units decide
      {u"file00012.dat", u"FILE00034.dat"},
      {u"file00012.dat", u"file00012.datx"},
      {u"abcdefgh.b.txt", u"abcdefgh.ab.txt"},  // the dot after two whole groups of four units
      {u"a.bcdefgY.txt", u"a.bcdefgXy.txt"},    // the dot only in the first group: length decides
      {u"abcde.b.txt", u"abcde.ab.txt"},        // the dot inside the group that differs
      {u"abcdefghij", u"abcdefghik"},           // a difference after two groups, no dot
      {u"abcdefgh", u"abcdefghi"},              // one text the start of the other
      {u"ab", u"AC"},
  };
  SORTREC byName{SORT_NAME, 0, 0, 0, 0};
  for (const auto& c : cases) {
    ResetModel();
    DISKINFO* pdi = AddTestVolume('C');
    SetTestFiles(pdi->psiRoot, {{c.first, 1}, {c.second, 2}});
    const FILEINFO* files = pdi->psiRoot->pFiles;
    // Both directions are asked, so a comparator that calls the pair equal, or gives the same sign
    // whichever comes first, fails too.
    EXPECT_LT(CompareFileEntriesBy(byName, byName, &files[0], &files[1]), 0) << wideToUtf8(c.first);
    EXPECT_GT(CompareFileEntriesBy(byName, byName, &files[1], &files[0]), 0) << wideToUtf8(c.first);
  }
  ResetModel();
}

TEST(NameOrders, AnsiOrderFoldsAccentsAndCase) {
  ResetModel();
  DISKINFO* pdi = AddTestVolume('C');
  SetTestFiles(pdi->psiRoot, {{u"\u00E9t\u00E9.txt", 1}, {u"Ezra.txt", 2}, {u"etc.txt", 3}, {u"zebra.txt", 4}});
  std::vector<const ENTRYHEAD*> list;
  for (int i = 0; i < 4; ++i) list.push_back(&pdi->psiRoot->pFiles[i]);
  EXPECT_EQ((Names{u"etc.txt", u"\u00E9t\u00E9.txt", u"Ezra.txt", u"zebra.txt"}), sortedNames(list, {SORT_NAME, 0, 0, 1, 0}));
  EXPECT_EQ((Names{u"etc.txt", u"Ezra.txt", u"zebra.txt", u"\u00E9t\u00E9.txt"}), sortedNames(list, {SORT_NAME, 0, 0, 0, 0}))
      << "the OEM order compares code units";
  EXPECT_LT(CompareNames(u"beta", u"Gamma"), 0);
  // CompareNames takes no record; it follows the directory settings of the first pane. Folded, the
  // third letter decides here, 'o' below 'u'; by code units the accented capital would come after
  // the plain e.
  gaSort[0].dir.fAnsiOrder = 1;
  EXPECT_LT(CompareNames(u"\u00C9cole", u"ecurie"), 0);
  EXPECT_EQ(0, CompareNames(u"Same", u"same"));
  EXPECT_LT(CompareSiblingNames(u"Same", u"same"), 0) << "siblings equal without case still take one place";
  ResetModel();
}

TEST(NameOrders, PrefixesAndDeletedEntries) {
  ResetModel();
  DISKINFO* pdi = AddTestVolume('C');
  SetTestFiles(pdi->psiRoot, {{u"ab c.txt", 1}, {u"ab.txt", 2}, {u"abc.txt", 3}, {u"zz.txt", 4}, {u"", 5}});
  // The deleted entry keeps its slot in the array, so the list still has five members, but its
  // display name is now a run of U+FFFF with a colon at the end.
  DeleteTestFile(&pdi->psiRoot->pFiles[3]);
  std::vector<const ENTRYHEAD*> list;
  for (int i = 0; i < 5; ++i) list.push_back(&pdi->psiRoot->pFiles[i]);
  Names names = sortedNames(list, {SORT_NAME, 0, 0, 0, 0});
  EXPECT_EQ(u"", names[0]) << "an empty name first";
  // A blank is below a dot as a code unit, yet ab.txt comes before "ab c.txt": the name part "ab"
  // has ended at its dot, while the other goes on. The range leaves out the first and last names,
  // which are checked on their own.
  EXPECT_EQ((Names{u"ab.txt", u"ab c.txt", u"abc.txt"}), Names(names.begin() + 1, names.begin() + 4))
      << "a prefix sorts first, and a word ending at a blank before a longer word";
  EXPECT_EQ(u"\uFFFF\uFFFF\uFFFF\uFFFF\uFFFF\uFFFF\uFFFF\uFFFF\uFFFF\uFFFF\uFFFF:", names.back())
      << "a deleted entry after every other";
  ResetModel();
}

// Sorting a whole array gives the order of the entry comparator, for names kept inline, names
// rebuilt from an inline form with blanks, long names and deleted entries alike.
TEST(NameOrders, ArraySortAgreesWithTheComparator) {
  ResetModel();
  DISKINFO* pdi = AddTestVolume('C');
  SetTestFiles(pdi->psiRoot, {{u"ab c.txt", 7}, {u"name with blanks.txt", 1}, {u"x y", 3}, {u"B.TXT", 9},
                              {u"a rather long file name.doc", 2}, {u"file10", 4}, {u"file9", 5}, {u"z", 6},
                              {u"ab.txt", 8}, {u".hidden", 0},
                              // Names alike in their first eight units, or with a dot or blank
                              // among them, or shorter, or alike but for case.
                              {u"x.b.txt", 1}, {u"x.ab.txt", 2}, {u"file00012.dat", 3}, {u"FILE00034.dat", 4},
                              {u"abcdefgh", 5}, {u"abcdefghi", 6}, {u"abcdefgh.b.txt", 7}, {u"abcdefgh.ab.txt", 8},
                              {u"a.bcdefgY.txt", 9}, {u"a.bcdefgXy.txt", 1}, {u"abcdefghij", 2}, {u"abcdefghik", 3},
                              {u"ab", 4}, {u"AC", 5}, {u"abc", 6}, {u"ABC", 7}, {u"abcd efg", 8}, {u"abcd", 9},
                              {u"\u00E9t\u00E9", 1}, {u"zz\u00E9", 2}});
  // Index 6 is file9, so a deleted entry takes part in each of the sorts below.
  DeleteTestFile(&pdi->psiRoot->pFiles[6]);
  // Must equal the number of names listed above: a smaller count would leave entries untested, a
  // larger one would run past the array.
  const size_t count = 30;
  for (BYTE criterion : {SORT_NAME, SORT_EXTENSION, SORT_SIZE, SORT_LENGTH, SORT_NUMBER, SORT_VALUE, SORT_ALPHA}) {
    for (BYTE descending : {0, 1}) {
      SCOPED_TRACE(testing::Message() << int(criterion) << (descending ? " descending" : ""));
      SORTREC rec{criterion, 0, descending, 0, 0};
      std::vector<const ENTRYHEAD*> list;
      for (size_t i = 0; i < count; ++i) list.push_back(&pdi->psiRoot->pFiles[i]);
      // The expected names have to be read before the array sort, which moves the entries
      // themselves and so changes what these pointers show. Each round starts from the order the
      // previous one left.
      Names expected = sortedNames(list, rec);
      SortFileEntries(pdi->psiRoot->pFiles, count, rec, rec);
      list.clear();
      for (size_t i = 0; i < count; ++i) list.push_back(&pdi->psiRoot->pFiles[i]);
      Names got;
      for (auto e : list) {
        WCHAR n[256];
        GetEntryDisplayName(n, e);
        got.push_back(n);
      }
      EXPECT_EQ(expected, got);
    }
  }
  ResetModel();
}

// A sort given the names the entries were made from puts them in the very order the sort that
// reads each name from its entry does, equal names included ("abc" and "ABC" tie by name): names
// kept inline, rebuilt from an inline form with blanks, kept long from the twelfth unit or whole,
// and the longest an entry holds.
TEST(NameOrders, ArraySortWithGivenNamesTakesTheSameOrder) {
  const std::vector<std::u16string> texts{
      u"abc", u"ABC", u"x y", u"ab c.txt", u"name    .ext", u"abcdefghijk ", u"abcdefghijkl", u"abcdefghijklm",
      u"a rather long file name.doc", u"B.TXT", u".hidden", u"file10", u"file9", u"x.b.txt", u"x.ab.txt",
      u"abcd efg", u"abcd", u"\u00E9t\u00E9", u"zz\u00E9", std::u16string(MAX_NAME_CHARS, u'q'),
      std::u16string(MAX_NAME_CHARS - 2, u'Q') + u".c"};
  for (BYTE criterion : {SORT_NAME, SORT_EXTENSION, SORT_SIZE, SORT_LENGTH}) {
    for (BYTE descending : {0, 1}) {
      SCOPED_TRACE(testing::Message() << int(criterion) << (descending ? " descending" : ""));
      // The tree is built anew for each round because given names are matched to entries by
      // position, and the round before left the entries sorted.
      ResetModel();
      DISKINFO* pdi = AddTestVolume('C');
      SUBDIRINFO* read = AddTestDir(pdi->psiRoot, u"read");
      SUBDIRINFO* given = AddTestDir(pdi->psiRoot, u"given");
      std::vector<FileSpec> specs;
      // Sizes run 0, 1, 2 and round again, giving seven files of each size, so the sort by size
      // has many ties for the names to settle.
      for (size_t i = 0; i < texts.size(); ++i) specs.push_back({texts[i], i % 3});
      SetTestFiles(read, specs);
      SetTestFiles(given, specs);
      // If an entry had shortened or altered a name, the two sorts would be working from different
      // texts and their agreement would prove nothing.
      ASSERT_EQ(texts, FileNames(given)) << "every name kept as it was given";
      SORTREC rec{criterion, 0, descending, 0, 0};
      // The views own no text; they point into texts, which outlives the loop. views[i] must name
      // pFiles[i] as it stands before the sort.
      std::vector<std::u16string_view> views(texts.begin(), texts.end());
      SortFileEntries(read->pFiles, texts.size(), rec, rec);
      SortFileEntries(given->pFiles, texts.size(), rec, rec, views.data());
      EXPECT_EQ(FileNames(read), FileNames(given));
    }
  }
  ResetModel();
}

// Three names whose order went round in a circle, and the list that showed it: every sort of
// them has one result, with the dot names together before the letters.
TEST(NameOrders, DotNamesHaveOnePlace) {
  ResetModel();
  DISKINFO* pdi = AddTestVolume('C');
  SetTestFiles(pdi->psiRoot, {{u"c", 1}, {u".b", 2}, {u"ab", 3}});
  // f[0] is "c", f[1] is ".b" and f[2] is "ab"; the three comparisons below go round the whole
  // triangle, so a circular order fails at least one of them.
  const FILEINFO* f = pdi->psiRoot->pFiles;
  SORTREC byName{SORT_NAME, 0, 0, 0, 0};
  EXPECT_LT(CompareFileEntriesBy(byName, byName, &f[1], &f[2]), 0) << "\".b\" before \"ab\"";
  EXPECT_LT(CompareFileEntriesBy(byName, byName, &f[2], &f[0]), 0) << "\"ab\" before \"c\"";
  EXPECT_LT(CompareFileEntriesBy(byName, byName, &f[1], &f[0]), 0) << "so \".b\" before \"c\"";

  ResetModel();
  pdi = AddTestVolume('C');
  SetTestFiles(pdi->psiRoot, {{u"zeta", 1}, {u".gitattributes", 2}, {u"CMakeLists.txt", 3}, {u"src.c", 4},
                              {u".gitignore", 5}, {u"README.md", 6}, {u"a b", 7}, {u"ab", 8}, {u"a.b.c", 9}});
  for (BYTE descending : {0, 1}) {
    SORTREC rec{SORT_NAME, 0, descending, 0, 0};
    SortFileEntries(pdi->psiRoot->pFiles, 9, rec, rec);
    // After the common dot, "gitignore" has 9 units and "gitattributes" 13, so the shorter comes
    // first although 'a' is below 'i'. The descending round starts from the array already sorted
    // upwards and must give the exact reverse.
    Names expected{u".gitignore", u".gitattributes", u"a b", u"a.b.c", u"ab", u"CMakeLists.txt", u"README.md",
                   u"src.c", u"zeta"};
    if (descending) std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(expected, FileNames(pdi->psiRoot)) << "behind a common dot the shorter first";
  }
  ResetModel();
}

// The order as a property over random names with leading, inner and trailing dots, blanks and
// both cases: antisymmetric and transitive, and the array sort's shortcut through packed prefixes
// takes every decision the full comparison takes.
TEST(NameOrders, IsATotalOrderOnRandomNames) {
  ResetModel();
  DISKINFO* pdi = AddTestVolume('C');
  // The fixed seed gives the same names and the same picks on each run, so a failure can be
  // repeated.
  std::mt19937 random(53);
  // The dot stands twice, making it twice as likely as any other unit, and the alphabet is small
  // so that common starts and names differing only in case come up often.
  const char16_t units[] = u". .aAbB-~z9\u00E9";
  auto name = [&] {
    std::u16string s;
    // Lengths run from 0 to 13, so empty names occur. The array size counts the closing null,
    // hence the minus one.
    for (size_t n = random() % 14; n > 0; --n) s += units[random() % (std::size(units) - 1)];
    return s;
  };
  constexpr size_t kNames = 4000;
  std::vector<FileSpec> specs;
  for (size_t i = 0; i < kNames; ++i) specs.push_back({name(), i});
  SetTestFiles(pdi->psiRoot, specs);
  FILEINFO* files = pdi->psiRoot->pFiles;
  // Deletes the first entry and each 97th after it, 42 in all, so that deleted entries also meet
  // each other in the comparisons.
  for (size_t i = 0; i < kNames; i += 97) DeleteTestFile(&files[i]);
  auto text = [&](const FILEINFO* f) {
    WCHAR n[256];
    GetEntryDisplayName(n, f);
    return wideToUtf8(n);
  };

  for (BYTE criterion : {SORT_NAME, SORT_EXTENSION}) {
    SORTREC rec{criterion, 0, 0, 0, 0};
    auto cmp = [&](size_t a, size_t b) {
      int c = CompareFileEntriesBy(rec, rec, &files[a], &files[b]);
      // Reduces the result to -1, 0 or 1, since only its sign has a meaning; the check against the
      // swapped pair needs equal magnitudes.
      return c < 0 ? -1 : (c > 0 ? 1 : 0);
    };
    int failures = 0;
    for (int round = 0; round < 200000 && failures < 5; ++round) {
      size_t a = random() % kNames, b = random() % kNames, c = random() % kNames;
      int ab = cmp(a, b), bc = cmp(b, c), ac = cmp(a, c);
      bool antisymmetric = ab == -cmp(b, a);
      // Only triples with a <= b and b <= c are judged. Then a <= c must hold, and a may equal c
      // only if both steps were equal: results -1, -1, 1 are a circle and fail, and so do -1, 0,
      // 0. Other triples pass unjudged.
      bool transitive = !(ab <= 0 && bc <= 0) || (ac <= 0 && (ac < 0 || (ab == 0 && bc == 0)));
      if (!antisymmetric || !transitive) {
        ++failures;
        ADD_FAILURE() << "\"" << text(&files[a]) << "\" \"" << text(&files[b]) << "\" \"" << text(&files[c])
                      << "\": " << ab << bc << ac;
      }
    }
  }

  for (BYTE descending : {0, 1}) {
    SORTREC rec{SORT_NAME, 0, descending, 0, 0};
    auto inOrder = [&](const FILEINFO* x, const FILEINFO* y) { return CompareFileEntriesBy(rec, rec, x, y) <= 0; };
    // Each pair sorted alone: the prefixes decide it or hand it on, never against the comparator.
    int failures = 0;
    for (size_t i = 0; i + 1 < kNames && failures < 5; ++i) {
      // The pairs overlap: the later of the two moves on to i + 1 and meets the next entry there.
      // The pair must therefore be checked at once, before the next step moves it.
      SortFileEntries(files + i, 2, rec, rec);
      if (!inOrder(&files[i], &files[i + 1])) {
        ++failures;
        ADD_FAILURE() << "\"" << text(&files[i]) << "\" before \"" << text(&files[i + 1]) << "\"";
      }
    }
    SortFileEntries(files, kNames, rec, rec);
    // Neighbours are enough to check here, because the order was tested for transitivity above.
    // Equal neighbours are allowed.
    for (size_t i = 0; i + 1 < kNames; ++i)
      ASSERT_TRUE(inOrder(&files[i], &files[i + 1])) << text(&files[i]) << " | " << text(&files[i + 1]);
  }
  ResetModel();
}

TEST(DirectorySizes, FollowTheTreeSizeColumn) {
  ResetModel();
  DISKINFO* pdi = AddTestVolume('C');
  // "unread" gets no file list at all, while "empty" gets one with no files; the two states sort
  // differently although both show zero bytes.
  SUBDIRINFO* unread = AddTestDir(pdi->psiRoot, u"unread");
  SUBDIRINFO* empty = AddTestDir(pdi->psiRoot, u"empty");
  SUBDIRINFO* small = AddTestDir(pdi->psiRoot, u"small");
  SUBDIRINFO* big = AddTestDir(pdi->psiRoot, u"big");
  SUBDIRINFO* inner = AddTestDir(small, u"inner");
  SetTestFiles(empty, {});
  SetTestFiles(small, {{u"a", 10}});
  SetTestFiles(inner, {{u"b", 5000}, {u"c", 1}});
  SetTestFiles(big, {{u"d", 1000}});
  // The starting list is the exact reverse of the first expected order, so a sort that did nothing
  // would fail.
  std::vector<const ENTRYHEAD*> dirs = {big, small, empty, unread};
  auto order = [&](BYTE mode) {
    // For directories the size criterion compares whichever figure the tree's size column shows,
    // so the mode set here changes the order under the same record. The list is sorted in place,
    // each call starting from the result of the last.
    gHistToggles.bTreeSizeColumn = mode;
    SORTREC rec{SORT_SIZE, 0, 0, 0, 0};
    std::sort(dirs.begin(), dirs.end(), [&](auto x, auto y) { return CompareFileEntriesBy(rec, rec, x, y) < 0; });
    Names names;
    for (auto d : dirs) names.push_back(static_cast<const SUBDIRINFO*>(d)->pszName);
    return names;
  };
  // Own bytes only: small has 10 and big 1000. In the next mode the branch counts, and small with
  // inner reaches 5011, which puts it behind big.
  EXPECT_EQ((Names{u"unread", u"empty", u"small", u"big"}), order(1)) << "unread, then without files, then by bytes";
  EXPECT_EQ((Names{u"unread", u"empty", u"big", u"small"}), order(2))
      << "branch bytes; equal zeros go by the file count, then unread first";
  // Both big and small hold one file of their own, so the name decides; counting whole branches in
  // the next mode it is 1 against 3.
  EXPECT_EQ((Names{u"unread", u"empty", u"big", u"small"}), order(5)) << "file counts, ties by name";
  EXPECT_EQ((Names{u"unread", u"empty", u"big", u"small"}), order(6));
  big->aqwTagBytes[0] = 7;  // tagged bytes of the pane
  EXPECT_EQ(u"big", order(3).back());
  // 10 bytes in small plus 5000 and 1 in inner; the file count below is 1 plus 2.
  EXPECT_EQ(5011u, TreeSizeFigure(small, 2, 0));
  EXPECT_EQ(3u, TreeSizeFigure(small, 6, 0));
  ResetModel();
}

TEST(SortServices, ResortAfterChangeFollowsTheCriterion) {
  ResetModel();
  // Each row gives the criterion, then whether a change of dates and whether a change of names
  // calls for a new sort. Sorting by creation date answers no to both, and sorting by length
  // follows names, as a new name may have another length.
  const struct {
    BYTE criterion;
    int dates, names;
  } cases[] = {{SORT_NAME, 0, 1},     {SORT_EXTENSION, 0, 1}, {SORT_DATE, 1, 0},   {SORT_SIZE, 0, 0},
               {SORT_UNSORTED, 0, 0}, {SORT_TIME, 1, 0},      {SORT_NUMBER, 0, 1}, {SORT_ALPHA, 0, 1},
               {SORT_PATH_LENGTH, 0, 0}, {SORT_CREATED, 0, 0}, {SORT_LENGTH, 0, 1}};
  for (const auto& c : cases) {
    gaSort[0].file.bCriterion = c.criterion;
    EXPECT_EQ(c.dates, NeedResortAfterChange(0)) << int(c.criterion);
    EXPECT_EQ(c.names, NeedResortAfterChange(1)) << int(c.criterion);
  }
  ResetModel();
}

TEST(SortServices, SearchesAndCopiesText) {
  const WCHAR* text = u"Caf\u00E9 au lait";
  EXPECT_EQ(text + 5, FindTextNoCase(text, u"AU"));
  EXPECT_EQ(text, FindTextNoCase(text, u"cafe"));
  EXPECT_EQ(nullptr, FindTextNoCase(text, u"milk"));
  const char* narrow = "Program Files";
  EXPECT_EQ(narrow + 8, FindAnsiTextNoCase(narrow, "FILES"));
  // An empty search text is found at the very start.
  EXPECT_EQ(narrow, FindAnsiTextNoCase(narrow, ""));
  EXPECT_EQ(nullptr, FindAnsiTextNoCase(narrow, "x"));

  std::u16string path = u"C:";
  while (path.size() < 1030) path += u"\\abcdefghi";
  // Pieces of ten units after "C:" put the separators at 2, 12, 22 and so on; the path is cut to
  // 1030 units and so ends inside a folder name.
  path.resize(1030);
  WCHAR out[1100];
  int n = CopyPathLimited(out, path.c_str());
  // The last separator within the first 1025 units is at 1022, so 1022 units are kept: a path that
  // is too long ends at a whole folder, without a closing separator. The return value is the
  // length copied, 6 for the short path below.
  size_t cut = path.substr(0, 1025).rfind(u'\\');
  EXPECT_EQ(int(cut), n);
  EXPECT_EQ(path.substr(0, cut), std::u16string(out));
  EXPECT_EQ(6, CopyPathLimited(out, u"C:\\dir"));
}

}  // namespace
