// QDR.INI's codec on its own: what a file's bytes give the record, what the record gives back as
// bytes, and the write through a work file.
#include "settings/options.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "../common/temptree.h"

namespace {

// Fields other than the magic and the version stay zero, so a test sets just what it is about, and
// a non-zero value it did not set must come from the decoder.
CONFIGREC record(char version) {
  CONFIGREC rec{};
  rec.achMagic[0] = 'Q';
  rec.achMagic[1] = 'T';
  rec.bVersion = BYTE(version);
  return rec;
}

// The round-trip test indexes this list up to INI_STRINGS, so it needs at least that many entries.
const std::vector<std::string> kStrings = {"EDIT %1", "ALT", "VIEW", "ALTVIEW", "CMP", "ALTCMP", "%TOOLS%"};

TEST(IniCodec, WrittenBytesReadBackAsTheSameRecordAndStrings) {
  CONFIGREC rec = record('?');
  rec.wRows = 50;
  // These values lie inside the decoder's accepted ranges; one outside, such as a zero history
  // colour, would be replaced and the byte comparison below would fail.
  rec.cThousands = '.';
  rec.bSearchHitOffset = 40;
  rec.bAttrHistory = 0x2F;
  std::vector<BYTE> bytes = EncodeIniBytes(rec, kStrings);
  SettingsProblems problems;
  INIDECODED d = DecodeIniBytes(bytes, true, 1, u"QDR.INI", &problems);
  EXPECT_TRUE(problems.empty());
  ASSERT_TRUE(d.good && d.whole);
  // The decoder puts the record into the global gConfig; the returned INIDECODED carries the state
  // flags and the strings.
  EXPECT_EQ(0, std::memcmp(&rec, &gConfig, sizeof(rec)));
  ASSERT_EQ(INI_STRINGS, d.nStrings);
  for (int i = 0; i < INI_STRINGS; ++i) EXPECT_EQ(kStrings[size_t(i)], d.strings[i]);
}

// Versions compare as characters, and ASCII goes on after '9' with ':', ';', '<' up to '?'. The
// upgrade cases use the version just below each limit, such as ';' for '<'. A number out of range
// falls back to its default and not to the nearest bound: a search offset of 150 becomes 0, not
// 100.
TEST(IniCodec, OlderVersionsAreBroughtUpToDateAndValuesClamped) {
  struct Case {
    const char* name;
    char version;
    void (*set)(CONFIGREC&);
    bool (*check)(const CONFIGREC&);
  } cases[] = {
      {"copy attribute modes before '4'", '3', [](CONFIGREC& c) { c.bCopyAttribModes = 0; },
       [](const CONFIGREC& c) { return c.bCopyAttribModes == 2; }},
      {"no error time-out before '9'", '8', [](CONFIGREC& c) { c.bErrorTimeout = 5, c.cErrorDefault = 'R'; },
       [](const CONFIGREC& c) { return c.bErrorTimeout == 0 && c.cErrorDefault == 0; }},
      {"compare defaults before '<'", ';', [](CONFIGREC& c) { c.fSwapTab = 1, c.fCmpUnique = 0; },
       [](const CONFIGREC& c) { return c.fSwapTab == 0 && c.fCmpUnique == 1 && c.bCmpCaseInsensitive == 1; }},
      {"search offset past 100", '?', [](CONFIGREC& c) { c.bSearchHitOffset = 150; },
       [](const CONFIGREC& c) { return c.bSearchHitOffset == 0; }},
      {"date protection past 3", '?', [](CONFIGREC& c) { c.bDateProtection = 9; },
       [](const CONFIGREC& c) { return c.bDateProtection == 0; }},
      {"a thousands separator that is none of ' .,'", '?', [](CONFIGREC& c) { c.cThousands = 'x'; },
       [](const CONFIGREC& c) { return c.cThousands == ','; }},
      {"no history colour", '?', [](CONFIGREC& c) { c.bAttrHistory = 0; },
       [](const CONFIGREC& c) { return c.bAttrHistory == 0x3E; }},
  };
  for (const Case& c : cases) {
    CONFIGREC rec = record(c.version);
    // Gives the cases a valid history colour to start from. The case's own setter runs afterwards,
    // so the last case can still put zero there.
    rec.bAttrHistory = 0x3E;
    c.set(rec);
    std::vector<BYTE> bytes = EncodeIniBytes(rec, kStrings);
    // No problem list is wanted here, so the decoder has to accept a null pointer for it.
    DecodeIniBytes(bytes, true, 1, u"QDR.INI", nullptr);
    EXPECT_TRUE(c.check(gConfig)) << c.name;
  }
}

TEST(IniCodec, ForeignShortAndMissingFilesAreNamedAndGetDefaults) {
  SettingsProblems problems;
  // The first bytes are not the QT magic, so the contents are refused as a whole and gConfig gets
  // defaults.
  std::vector<BYTE> foreign = {'M', 'Z', 0, 0, 1, 2, 3};
  INIDECODED d = DecodeIniBytes(foreign, true, 1, u"C:\\QDR.INI", &problems);
  EXPECT_FALSE(d.good);
  ASSERT_EQ(1u, problems.size());
  EXPECT_EQ(u"C:\\QDR.INI", problems[0].file);
  EXPECT_EQ(1, gConfig.fConfirmQuit) << "the defaults of a foreign file";

  problems.clear();
  std::vector<BYTE> shortFile = EncodeIniBytes(record('?'), {});
  // The magic and version survive the cut, so the file still counts as good but not as whole. The
  // record was written with zero columns, so the 96 below can only be the default.
  shortFile.resize(100);
  d = DecodeIniBytes(shortFile, true, 1, u"QDR.INI", &problems);
  EXPECT_TRUE(d.good);
  EXPECT_FALSE(d.whole);
  EXPECT_EQ(1u, problems.size());
  EXPECT_EQ(96, gConfig.wCols) << "a field the short record lacks keeps its default";

  problems.clear();
  std::vector<BYTE> cutStrings = EncodeIniBytes(record('?'), kStrings);
  // Three bytes fewer damage the end of the string list, while the strings before the cut must
  // still be read.
  cutStrings.resize(cutStrings.size() - 3);
  d = DecodeIniBytes(cutStrings, true, 1, u"QDR.INI", &problems);
  EXPECT_EQ(1u, problems.size()) << "the strings are cut short";
  EXPECT_EQ("EDIT %1", d.strings[0]);

  // The false argument says that there was no file, which the result reports through present,
  // apart from good.
  d = DecodeIniBytes({}, false, 1, u"QDR.INI", &problems);
  EXPECT_FALSE(d.present);
  EXPECT_FALSE(d.good);
}

TEST(IniCodec, WriteReplacesTheFileWholeOrLeavesItAlone) {
  testing_fs::TempTree tree;
  testing_fs::DriveMap drives("T=" + tree.path());
  testing_fs::writeFile(tree / "QDR.INI", "old contents");
  CONFIGREC rec = record('?');
  rec.wRows = 60;
  ASSERT_EQ(0u, WriteIniFile(u"T:\\QDR.INI", rec, kStrings));
  std::vector<BYTE> bytes;
  ASSERT_TRUE(ReadSettingsFile(u"T:\\QDR.INI", &bytes, INI_MAX_BYTES));
  // Comparing with a fresh encoding shows that nothing of the old contents remains.
  EXPECT_EQ(EncodeIniBytes(rec, kStrings), bytes);
  struct stat st {};
  EXPECT_NE(0, stat((tree / "QDR.INI.$$$").c_str(), &st)) << "no work file is left behind";

  // A folder that cannot be written: an error code, and the file as it was.
  if (getuid() != 0) {
    // Root is not held back by permission bits, hence the condition above. Without the write right
    // no work file can be created in the folder and no file in it replaced.
    chmod(tree.path().c_str(), 0555);
    rec.wRows = 70;
    EXPECT_NE(0u, WriteIniFile(u"T:\\QDR.INI", rec, kStrings));
    // Given back before the ASSERT below can leave the test, since files in a folder without the
    // write right cannot be deleted.
    chmod(tree.path().c_str(), 0755);
    bytes.clear();
    ASSERT_TRUE(ReadSettingsFile(u"T:\\QDR.INI", &bytes, INI_MAX_BYTES));
    // The record lies at the very start of the file. 60 is the value of the first write; 70 would
    // mean that the failed one got through.
    EXPECT_EQ(60, reinterpret_cast<const CONFIGREC*>(bytes.data())->wRows);
  }
  EXPECT_NE(0u, WriteIniFile(u"T:\\missing\\QDR.INI", rec, kStrings)) << "a folder that does not exist";
}

}  // namespace
