#include "core/model.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "model_support.h"
#include "platform/winerror.h"
#include "platform/wstr.h"

namespace {

using namespace model_test;

class EntryNames : public ::testing::Test {
 protected:
  void SetUp() override { ResetModel(); }
  void TearDown() override {
    FreeEntryName(&file);
    ResetModel();
  }
  FILEINFO file{};
};

TEST_F(EntryNames, StoreInlineOnlyWhenTheNameComesBackExactly) {
  const std::u16string longest = u"a name of the longest kind " + std::u16string(MAX_NAME_CHARS - 27, u'x');
  const struct {
    std::u16string name;
    int result;             // 0 inline, 1 long name kept
    const char16_t* inlineForm;
    std::u16string kept;    // what the long field holds: the rest after the inline's eleven, or all
  } cases[] = {
      {u"readme.txt", 0, u"readme  .txt", u""},
      {u"makefile", 0, u"makefile    ", u""},
      {u"ABCDEFGH.TXT", 0, u"ABCDEFGH.TXT", u""},      // exactly 8 + 3, no blanks
      {u".profile", 0, u".profile    ", u""},          // a leading dot only: padded to 12
      {u"a.b.c", 0, u"a.b     .c", u""},               // the part before the last dot, padded
      {u"abc.", 0, u"abc     .", u""},
      {u"notes.backup", 1, u"notes.backup", u"p"},     // extension of 6: long name, whole inline
      {u"file00001.dat", 1, u"file00001.d\u25BA", u"at"},
      {u"Quarterly report.xlsx", 1, u"Quarterly r\u25BA", u"eport.xlsx"},
      {u"abcdefghijk lmn", 1, u"abcdefghijk\u25BA", u" lmn"},  // a blank right after the inline part
      {u"hello world ", 1, u"hello world ", u"hello world "},  // twelve, the last a blank: kept whole
      {u"abc def ghi\u25BA", 1, u"abc def ghi\u25BA", u"\u25BA"},  // twelve, the last the cut mark
      {u"a .txt", 1, u"a .txt      ", u"a .txt"},            // a blank before the last dot
      {u"a b", 1, u"a b         ", u"a b"},                  // a blank and no dot
      {u"a.b ", 1, u"a.b         ", u"a.b "},                // a trailing blank would be lost inline
      {u"abcdefghi", 1, u"abcdefghi   ", u"abcdefghi"},      // nine characters without a dot
      {longest, 1, u"a name of t\u25BA", longest.substr(11)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(wideToUtf8(c.name));
    EXPECT_EQ(c.result, SetEntryName(c.name.c_str(), &file));
    EXPECT_EQ(std::u16string(c.inlineForm), std::u16string(InlineName(&file)));
    EXPECT_EQ(c.kept, EntryLongName(&file) ? std::u16string(EntryLongName(&file)) : std::u16string());
    EXPECT_EQ(c.kept.empty() ? 0 : c.kept.size() + 1, LongNameUnits(c.name));
    WCHAR shown[MAX_NAME_CHARS + 1];
    EXPECT_EQ(int(c.name.size()), GetEntryDisplayName(shown, &file));
    EXPECT_EQ(c.name, std::u16string(shown));
  }
}

// Every name of up to thirteen units made of dots, blanks and letters is shown back exactly,
// whether it went inline or long.
TEST_F(EntryNames, EveryShortNameComesBackExactly) {
  const char16_t units[] = u". aB";
  int inlined = 0;
  for (size_t length = 1; length <= 13; ++length) {
    // Every name of this length over the four units when there are few, else a sample of them.
    size_t total = size_t(1) << (2 * length), step = total <= 65536 ? 1 : total / 65536 + 1;
    for (size_t code = 0; code < total; code += step) {
      std::u16string name;
      for (size_t i = 0, c = code; i < length; ++i, c >>= 2) name += units[c & 3];
      inlined += SetEntryName(name.c_str(), &file) == 0;
      WCHAR shown[MAX_NAME_CHARS + 1];
      GetEntryDisplayName(shown, &file);
      ASSERT_EQ(name, std::u16string(shown)) << wideToUtf8(name);
    }
  }
  EXPECT_GT(inlined, 0);
}

TEST_F(EntryNames, ANewNameReplacesTheOldOne) {
  EXPECT_EQ(1, SetEntryName(u"a rather long file name.text", &file));
  EXPECT_EQ(0, SetEntryName(u"short.c", &file));
  EXPECT_EQ(nullptr, EntryLongName(&file));
  WCHAR shown[256];
  GetEntryDisplayName(shown, &file);
  EXPECT_EQ(u"short.c", std::u16string(shown));
}

TEST_F(EntryNames, ADeletedEntryIsMarkedAndLosesItsLongName) {
  SetEntryName(u"a long name for a file.txt", &file);
  MarkEntryDeleted(&file);
  EXPECT_TRUE(IsEntryDeleted(&file));
  EXPECT_EQ(nullptr, EntryLongName(&file));
  EXPECT_EQ(DELETED_MARK, file.szShortName[DELETED_MARK_INDEX]);
  FILEINFO other{};
  SetEntryName(u"x", &other);
  EXPECT_FALSE(IsEntryDeleted(&other));
}

TEST_F(EntryNames, DirectoryEntriesModeRenamesTheNode) {
  DISKINFO* pdi = AddTestVolume('C');
  SUBDIRINFO* dir = AddTestDir(pdi->psiRoot, u"old");
  SUBDIRINFO* sub = AddTestDir(dir, u"Projects");
  gafDirEntries[0] = TRUE;
  EXPECT_EQ(1, SetEntryName(u"Renamed Projects", sub));
  EXPECT_EQ(u"C:\\old\\Renamed Projects", std::u16string(sub->pszFullName));
  EXPECT_EQ(u"Renamed Projects", std::u16string(sub->pszName));
  EXPECT_TRUE(ModelIsConsistent(pdi));
  FILEINFO fresh{};
  SetFileParent(&fresh, dir);
  EXPECT_EQ(0, SetEntryName(u"new.txt", &fresh)) << "a file entry stays a file entry";
  EXPECT_EQ(u"C:\\old", std::u16string(dir->pszFullName));
}

class EntryPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetModel();
    pdi = AddTestVolume('D');
    dir = AddTestDir(pdi->psiRoot, u"data");
    SetTestFiles(dir, {{u"report.txt", 10}, {u"a much longer name.markdown", 20}});
    SetTestFiles(pdi->psiRoot, {{u"boot.ini", 5}});
  }
  void TearDown() override { ResetModel(); }
  DISKINFO* pdi;
  SUBDIRINFO* dir;
};

TEST_F(EntryPaths, BuildsPathsOfFilesDirectoriesAndTheRoot) {
  WCHAR out[MAX_PATH_CHARS + 1];
  ASSERT_EQ(1, GetEntryPath(out, &dir->pFiles[1]));
  EXPECT_EQ(u"D:\\data\\a much longer name.markdown", std::u16string(out));
  ASSERT_EQ(1, GetEntryPath(out, &pdi->psiRoot->pFiles[0]));
  EXPECT_EQ(u"D:\\boot.ini", std::u16string(out)) << "no doubled backslash after the root";
  ASSERT_EQ(1, GetEntryPath(out, pdi->psiRoot));
  EXPECT_EQ(u"D:\\", std::u16string(out));
  ASSERT_EQ(1, GetEntryPath(out, dir));
  EXPECT_EQ(u"D:\\data", std::u16string(out));
  EXPECT_EQ(wcslen(out), GetEntryPathLength(dir));

  WCHAR full[MAX_PATH_CHARS + 1];
  WCHAR* name = GetEntryPathStatic(full, &dir->pFiles[0]);
  ASSERT_NE(nullptr, name);
  EXPECT_EQ(u"report.txt", std::u16string(name));
  EXPECT_EQ(u"D:\\data\\report.txt", std::u16string(full));
  EXPECT_EQ(u"D:\\data\\report.txt", std::u16string(GetEntryPathStatic(nullptr, &dir->pFiles[0])));
}

TEST_F(EntryPaths, RefuseAPathPastTheLimitWithoutTouchingTheOutput) {
  // A directory whose path leaves room for exactly a 1024-character file path.
  std::u16string longName(1024 - 3 - 1 - 12, u'x');  // "D:\" + name + "\" + 12-character file name
  SUBDIRINFO* deep = AddTestDir(pdi->psiRoot, longName);
  SetTestFiles(deep, {{u"exactly.12ch", 1}, {u"one more.13ch", 1}});
  WCHAR out[MAX_PATH_CHARS + 1];
  ASSERT_EQ(1, GetEntryPath(out, &deep->pFiles[0]));
  EXPECT_EQ(1024u, wcslen(out));
  wcscpy(out, u"untouched");
  EXPECT_EQ(0, GetEntryPath(out, &deep->pFiles[1]));
  EXPECT_EQ(u"untouched", std::u16string(out));
  SetLastError(0);
  EXPECT_EQ(nullptr, GetEntryPathStatic(out, &deep->pFiles[1]));
  EXPECT_EQ(ERROR_FILENAME_EXCED_RANGE, GetLastError());
  EXPECT_EQ(u"untouched", std::u16string(out));
  EXPECT_EQ(1025u, GetEntryPathLength(&deep->pFiles[1]));
}

}  // namespace
