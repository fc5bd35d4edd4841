// The RAR and ZIP extraction libraries through their stand-ins (tests/tools/fakelibs): Debian's
// main section has neither (the RAR library is non-free, the ZIP library interface is in no
// package), so the bindings are checked against libraries built from the same declarations.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "archive/archive_support.h"
#include "archive/openarchive.h"
#include "archive/password.h"
#include "archive/rarlib.h"
#include "archive/szcom.h"
#include "archive/unziplib.h"
#include "archive/unzipabi.h"
#include "common/console_ui_support.h"
#include "common/temptree.h"
#include "platform/dynlib.h"
#include "platform/wstr.h"
#include "ui/hooks.h"
#include "ui/screen.h"

using namespace testing_arc;
using testing_fs::readFile;
using testing_fs::TempTree;
using testing_fs::writeFile;

namespace {

// The directory macro has to be a string literal, because it is joined to the slash at compile
// time.
std::string fakeLibrary(const char* name) { return std::string(QDR_FAKELIB_DIR "/") + name + ".so"; }

// A library once bound stays for the run, so each binding runs in a child of its own.
TEST(ArcLibsDeathTest, BindingTellsWhyALibraryIsNotUsed) {
  // This style runs the test program afresh for each child, so no library bound earlier in the
  // parent can answer for the one under test.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    const char* variable;
    const char* library;  // null: not there
    int (*load)();
    // The load result expected from both calls; 0 means bound, and each other value tells one
    // reason for refusal.
    int want;
  } kCases[] = {
      {"QDR_UNRAR_LIBRARY", nullptr, arcLoadUnrar, 2},
      {"QDR_UNRAR_LIBRARY", "fakeunrar_partial", arcLoadUnrar, 3},
      {"QDR_UNRAR_LIBRARY", "fakeunrar_old", arcLoadUnrar, 4},
      {"QDR_UNRAR_LIBRARY", "fakeunrar", arcLoadUnrar, 0},
      {"QDR_UNZIP_LIBRARY", nullptr, arcLoadUnzip, 2},
      {"QDR_UNZIP_LIBRARY", "fakeunzip_unversioned", arcLoadUnzip, 1813},
      {"QDR_UNZIP_LIBRARY", "fakeunzip_v5", arcLoadUnzip, 4},
      {"QDR_UNZIP_LIBRARY", "fakeunzip_partial", arcLoadUnzip, 6},
      {"QDR_UNZIP_LIBRARY", "fakeunzip", arcLoadUnzip, 0},
  };
  for (const auto& c : kCases) {
    const std::string library = c.library ? fakeLibrary(c.library) : fakeLibrary("absent");
    // The second call must repeat the first, for failures as well as success. The comparison is
    // made inside the child because an exit status keeps only eight bits: 1813 could not be passed
    // out whole. A mismatch exits with 10 plus the first result, cut the same way, so 1813 would
    // show as 31.
    EXPECT_EXIT(
        {
          setenv(c.variable, library.c_str(), 1);
          const int first = c.load();
          const int second = c.load();
          std::exit(first == c.want && second == c.want ? 0 : 10 + first);
        },
        ::testing::ExitedWithCode(0), "")
        << c.variable << " " << library;
  }
}

// The machine's own library names: the RAR library only where the non-free package is installed,
// the ZIP library never.
TEST(ArcLibsDeathTest, WithoutAStandInTheZipBindingFindsNothing) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Here the load result is itself the exit status, which works because 2 fits in eight bits.
  EXPECT_EXIT(
      {
        unsetenv("QDR_UNZIP_LIBRARY");
        std::exit(arcLoadUnzip());
      },
      ::testing::ExitedWithCode(2), "");
  // Refusing the library name makes the result the same on machines that have the package. It is
  // done in the child, so the refusal ends with it.
  EXPECT_EXIT(
      {
        unsetenv("QDR_UNRAR_LIBRARY");
        dynlibRefuseForTesting({"libunrar.so.5"});
        std::exit(arcLoadUnrar());
      },
      ::testing::ExitedWithCode(2), "");
}

// Both stand-ins bound once for the tests below.
class ArcLibs : public ConsoleUiTest {
 protected:
  // The variables must be set before the loads, which take the library from them. The first test
  // binds, and later ones in the same process must still get 0. A failed assertion here keeps the
  // test body from running.
  void SetUp() override {
    ConsoleUiTest::SetUp();
    setenv("QDR_UNRAR_LIBRARY", fakeLibrary("fakeunrar").c_str(), 1);
    setenv("QDR_UNZIP_LIBRARY", fakeLibrary("fakeunzip").c_str(), 1);
    ASSERT_EQ(0, arcLoadUnrar());
    ASSERT_EQ(0, arcLoadUnzip());
    ClearArchivePassword();
  }
  // The password is a global buffer, so one left behind would reach whatever test runs next.
  void TearDown() override {
    ClearArchivePassword();
    ConsoleUiTest::TearDown();
  }
  // An archive of fakearchive.h: its head line, then one entry a line (fields by tab).
  std::u16string archive(const std::string& name, const std::string& head, const std::vector<std::string>& entries) {
    std::string text = "FAKEARC " + head + "\n";
    for (const std::string& e : entries) text += e + "\n";
    writeFile(t / name, text);
    const std::u16string path = drive(t / name);
    // The extraction calls take no archive name, only folder, path choice and entry, so the
    // archive to read is set here. The listing calls get the returned path instead.
    wcscpy(gOpenArchive.szPath, path.c_str());
    return path;
  }
  // Paths are relative and sorted, so two snapshots can be compared as plain strings.
  std::string tree() { return run(t.path(), "find . | sort"); }
  TempTree t;
};

// 2021-03-14 10:07:30 as MS-DOS date and time.
constexpr const char* kWhen = "526E50EF";

TEST_F(ArcLibs, TheRarRowListsEntriesAsTheWindowKeepsThem) {
  // The third field is a hexadecimal attribute, a Unix mode for the first two entries and DOS bits
  // for the others. The fourth holds the flags, also hexadecimal. An empty size field leaves the
  // size to the length of the data, as with the 5 of hello.
  archive("a.rar", "0 -",
          {std::string("dir\t3\t41ED\t0\t") + kWhen + "\t\t-\t", std::string("dir/a.txt\t3\t81A4\t8\t") + kWhen + "\t\t-\thello",
           std::string("big.bin\t2\t21\t24\t") + kWhen + "\t5000000000\t-\tx", "w:col\t2\t20\t0\t0\t\t-\tc"});
  const ARCREADER* rar = arcReaderForType(u"rar");
  ASSERT_NE(nullptr, rar);
  int last = 0;
  const auto items = readAll(t / "a.rar", rar->open, rar->next, rar->close, &last);
  // The end code shows that the list ran out normally and was not cut short by an error.
  EXPECT_EQ(ERAR_END_ARCHIVE, last);
  ASSERT_EQ(4u, items.size());
  EXPECT_EQ(u"dir", items[0].name);
  EXPECT_EQ(ARC_ATTR_FOLDER, items[0].attributes);
  EXPECT_EQ(u"dir/a.txt", items[1].name);
  EXPECT_EQ(0u, items[1].attributes);  // a Unix mode tells only folder or not
  EXPECT_EQ(5u, items[1].size);
  // The window's date counts years from 1900, so 2021 is 121, where the MS-DOS form holds 41.
  EXPECT_EQ((121u << 9) | (3u << 5) | 14u, items[1].date);
  // Seconds are kept whole here: the 15 of the MS-DOS form becomes 30.
  EXPECT_EQ((10u << 27) | (7u << 21) | (30u << 15), items[1].time);
  EXPECT_EQ(ARC_ATTR_ARCHIVE | ARC_ATTR_READONLY | ARC_ATTR_ENCRYPTED, items[2].attributes);
  // This size needs more than 32 bits; with the high part lost it would read 705032704.
  EXPECT_EQ(5000000000ull, items[2].size);
  EXPECT_EQ(2500000000ull, items[2].packedSize);
  // The colon, 3A, is moved to F03A in the private use area, so it cannot be taken for a drive
  // separator.
  EXPECT_EQ(u"w\uF03Acol", items[3].name);  // a ':' inside a name stays a name

  ARCOPENINFO info{};
  ARCSCRATCH scratch{};
  ASSERT_EQ(0, arcRarOpen(drive(t / "a.rar").c_str(), &info));
  ARCITEM item;
  // One scratch is passed through all three reads and gathers facts about the archive. The comment
  // mark comes from the second entry's flag 8 and must survive the third, whose flags 24 lack it.
  for (DWORD i = 0; i < 3; ++i) ASSERT_EQ(0, arcRarNext(&item, &scratch, i));
  EXPECT_EQ(1, scratch.fComment);
  EXPECT_EQ(1, scratch.fEncrypted);
  // The index 1 doubles the base of 64 KB.
  EXPECT_EQ(128u * 1024, scratch.dictionary);  // flag bits 5 to 7 of the last entry: 1
  EXPECT_EQ(1, arcRarClose(&info));
  // Reading after the close must fail; the call is given no open info, so the reader itself has to
  // know that nothing is open.
  EXPECT_NE(0, arcRarNext(&item, &scratch, 0));
  EXPECT_EQ(1, arcRarOpen(drive(t / "missing.rar").c_str(), &info));
}

TEST_F(ArcLibs, EncryptedHeadersAskForThePassword) {
  archive("e.rar", "80 secret", {"a.txt\t2\t20\t4\t0\t\t-\tlocked"});
  // Starting at -1 tells a successful open, 0, from one that was never reported.
  int last = 0, opened = -1;
  EXPECT_TRUE(readAll(t / "e.rar", arcRarOpen, arcRarNext, arcRarClose, &last, &opened).empty());
  EXPECT_EQ(0, opened);
  EXPECT_EQ(1, last);  // bad data: the headers need the password
  ARCOPENINFO info{};
  ASSERT_EQ(0, arcRarOpen(drive(t / "e.rar").c_str(), &info));
  // The open succeeds without the password and sets this flag, so a caller can ask for one before
  // reading entries.
  EXPECT_TRUE(info.flags & ARCOPEN_PASSWORD);
  (void)arcRarClose(&info);
  wcscpy(gszArchivePassword, u"secret");
  const auto items = readAll(t / "e.rar", arcRarOpen, arcRarNext, arcRarClose, &last);
  ASSERT_EQ(1u, items.size());
  EXPECT_EQ(ARC_ATTR_ARCHIVE | ARC_ATTR_ENCRYPTED, items[0].attributes);
}

TEST_F(ArcLibs, RarExtractionWritesOnlyTheWantedEntryInsideTheFolder) {
  // The head flags are 0, so the names can be read without the password; only the entry with flag
  // 4 needs it.
  archive("x.rar", "0 pw",
          {"top.txt\t2\t20\t0\t0\t\t-\ttop", "dir/sub/a.txt\t2\t20\t0\t0\t\t-\thello",
           "dir/locked.txt\t2\t20\t4\t0\t\t-\tsecret", "../up.txt\t2\t20\t0\t0\t\t-\tup",
           "/abs.txt\t2\t20\t0\t0\t\t-\tabs"});
  const struct {
    const char* folder;
    int keepPaths;
    const WCHAR* name;
    // Names match by exact case, so the upper-case one runs to the end of the archive. Names
    // leading out of the folder give a create error, and dropping the paths does not make
    // ../up.txt acceptable.
    int want;
    const char* file;  // what the folder then holds ("": nothing)
  } kCases[] = {
      {"keep", 1, u"dir/sub/a.txt", 0, "./dir/sub/a.txt"},
      {"flat", 0, u"dir/sub/a.txt", 0, "./a.txt"},
      {"top", 0, u"top.txt", 0, "./top.txt"},
      {"none", 1, u"DIR/SUB/A.TXT", ERAR_END_ARCHIVE, ""},
      {"up", 1, u"../up.txt", ERAR_ECREATE, ""},
      {"abs", 1, u"/abs.txt", ERAR_ECREATE, ""},
      {"upflat", 0, u"../up.txt", ERAR_ECREATE, ""},
  };
  for (const auto& c : kCases) {
    run(t.path(), std::string("mkdir ") + c.folder);
    // Taken after the mkdir, so the new folder itself does not count as a change.
    const std::string before = tree();
    EXPECT_EQ(c.want, arcRarExtract(drive(t / c.folder).c_str(), c.keepPaths, c.name)) << c.folder;
    // The find prints the folder as a dot even when it is empty, hence the dot line in both
    // expectations.
    EXPECT_EQ(*c.file ? std::string(".\n") + c.file + "\n" : ".\n",
              run(t / c.folder, "find . -type f -o -path . | sort"))
        << c.folder;
    // The folder alone would not show an escape: ../up.txt would land beside it, as up.txt in the
    // temporary tree.
    if (c.want != 0) { EXPECT_EQ(before, tree()) << c.folder; }
  }
  EXPECT_EQ("hello", readFile(t / "keep/dir/sub/a.txt"));

  // The password goes to the library; a wrong one writes nothing.
  run(t.path(), "mkdir pw");
  wcscpy(gszArchivePassword, u"wrong");
  EXPECT_EQ(ERAR_BAD_PASSWORD, arcRarExtract(drive(t / "pw").c_str(), 1, u"dir/locked.txt"));
  EXPECT_EQ("", run(t / "pw", "find . -type f"));
  wcscpy(gszArchivePassword, u"pw");
  EXPECT_EQ(0, arcRarExtract(drive(t / "pw").c_str(), 1, u"dir/locked.txt"));
  EXPECT_EQ("secret", readFile(t / "pw/dir/locked.txt"));

  wcscpy(gOpenArchive.szPath, drive(t / "missing.rar").c_str());
  // An archive that cannot be opened gives 1, as in arcRarOpen, and not one of the library's
  // codes.
  EXPECT_EQ(1, arcRarExtract(drive(t / "pw").c_str(), 1, u"top.txt"));
}

TEST_F(ArcLibs, AMissingVolumeIsReportedAndEndsTheExtraction) {
  archive("v.rar", "0 -", {"part.bin\t2\t20\t0\t0\t\t/media/disk/v.part2.rar\tdata"});
  run(t.path(), "mkdir out");
  // The call blocks on its message, so the carriage return is supplied once the text is on the
  // message row.
  EXPECT_EQ(ERAR_EOPEN, whenShown([&] { return arcRarExtract(drive(t / "out").c_str(), 1, u"part.bin"); }, gyMsg,
                                  u"Error: Cannot find volume v.part2.rar", u"\r"));
  // Position 0 means the text starts the row, with the volume's directory left out.
  EXPECT_EQ(0u, shown[gyMsg].find(u"Error: Cannot find volume v.part2.rar"));
  // The message must have consumed the key, or it would answer a later prompt.
  EXPECT_EQ(0u, waitingInput());
  EXPECT_EQ("", run(t / "out", "find . -type f"));
}

TEST_F(ArcLibs, TheCallbackHandsThePasswordOverWithinTheLibrarysBuffer) {
  wcscpy(gszArchivePassword, u"s\u00E9same");
  const struct {
    unsigned message;
    // Counted in bytes for the narrow message and in characters for the wide one. With 3, two
    // places remain beside the zero: the narrow form cuts the accented letter in half, while the
    // wide form holds it whole.
    long size;
    std::string want;  // UTF-8 of what the buffer holds
  } kCases[] = {
      {UCM_NEEDPASSWORD, 64, "s\xC3\xA9same"},
      {UCM_NEEDPASSWORD, 3, "s\xC3"},  // cut at the buffer, its zero included
      {UCM_NEEDPASSWORDW, 64, "s\xC3\xA9same"},
      {UCM_NEEDPASSWORDW, 3, "s\xC3\xA9"},
      {UCM_NEEDPASSWORDW, 1, ""},
  };
  for (const auto& c : kCases) {
    char narrow[64];
    // The library's wide characters are 32 bits here, unlike the program's 16-bit ones, so the
    // password has to be converted.
    char32_t wide[64];
    // Filling with x makes a missing closing zero show up as extra letters in the result.
    std::memset(narrow, 'x', sizeof narrow);
    std::fill(std::begin(wide), std::end(wide), U'x');
    const bool isWide = c.message == UCM_NEEDPASSWORDW;
    EXPECT_EQ(0, arcRarCallback(c.message, 0, isWide ? RARLPARAM(wide) : RARLPARAM(narrow), c.size));
    const std::string got = isWide ? wideToUtf8(szFromEngine(wide)) : std::string(narrow);
    EXPECT_EQ(c.want, got) << c.message << " " << c.size;
  }
  EXPECT_EQ(0, arcRarCallback(UCM_CHANGEVOLUME, 0, RARLPARAM("x.r01"), RAR_VOL_NOTIFY));
  // The name is null here, so the answer to this message must not depend on reading it.
  EXPECT_EQ(0, arcRarCallback(UCM_CHANGEVOLUMEW, 0, 0, RAR_VOL_ASK));
}

TEST_F(ArcLibs, ZipExtractionListsEachEntryAndCancelsAWrongPassword) {
  archive("x.zip", "0 pw", {"dir/a.txt\t0\t20\t0\t0\t\t-\thello", "dir/locked.txt\t0\t20\t4\t0\t\t-\tsecret"});
  // Neither folder is made beforehand, so the extraction has to create them. This binding takes
  // UTF-8 names, where the RAR one takes UTF-16.
  const std::string keep = wideToUtf8(drive(t / "keep")), flat = wideToUtf8(drive(t / "flat"));
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(0, arcUnzipExtract(keep.c_str(), 1, "dir/a.txt"));
  // Without paths the file lands directly in the folder, yet its listing line still shows the full
  // entry name.
  EXPECT_EQ(0, arcUnzipExtract(flat.c_str(), 0, "dir/a.txt"));
  const std::string lines = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ("hello", readFile(t / "keep/dir/a.txt"));
  EXPECT_EQ("hello", readFile(t / "flat/a.txt"));
  // The library's own messages are dropped; each entry gives its listing line.
  EXPECT_EQ("      5        2  50%  03-14-25  10:07   dir/a.txt\n"
            "      5        2  50%  03-14-25  10:07   dir/a.txt\n",
            lines);

  wcscpy(gszArchivePassword, u"wrong");
  ::testing::internal::CaptureStdout();
  // The two attempts go to different folders, so the file checks below can tell which one wrote.
  EXPECT_EQ(IZ_BADPWD, arcUnzipExtract(keep.c_str(), 1, "dir/locked.txt"));
  wcscpy(gszArchivePassword, u"pw");
  EXPECT_EQ(0, arcUnzipExtract(flat.c_str(), 1, "dir/locked.txt"));
  // The capture spans both attempts but holds one line: the wrong password lists nothing. The star
  // marks an encrypted entry.
  EXPECT_EQ("      6        3  50%  03-14-25  10:07  *dir/locked.txt\n", ::testing::internal::GetCapturedStdout());
  EXPECT_NE(0, access((t / "keep/dir/locked.txt").c_str(), F_OK));
  EXPECT_EQ("secret", readFile(t / "flat/dir/locked.txt"));
}

}  // namespace
