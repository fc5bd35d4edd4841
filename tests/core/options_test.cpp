/*
 * Checks that the bytes of an option file become the program's working settings. The helper
 * optionFile builds such a file in memory, the fixture's apply passes it to ApplyIniBytes, and the
 * tests then look at the record gConfig, at the globals derived from it and at the list of
 * problems. One test goes through ReadIniFile and a real file instead, and the last one follows an
 * option as far as the screen layout. The settings are global and some win over the file when
 * already set, so the fixture resets them around each test.
 */
#include "core/options.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/colorrules.h"
#include "core/layout.h"
#include "core/logging.h"
#include "core/sort.h"
#include "core/startup.h"
#include "core/treelines.h"
#include "fs/packdate.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "ui/services.h"
#include "model_support.h"
#include "platform/time.h"
#include "platform/wstr.h"
#include "../common/temptree.h"
#include "common/screen_support.h"
#include "../common/zone_support.h"

namespace {

using Bytes = std::vector<BYTE>;

// An option file: the record with the version and fields set, then the strings.
Bytes optionFile(char version, const std::function<void(CONFIGREC&)>& fields = {},
                 const std::vector<std::string>& strings = {}) {
  // The record starts as all zeros, so a field that a test does not set reaches the reader as 0,
  // which for some fields means "use the default" and for others is a value of its own.
  CONFIGREC rec{};
  rec.achMagic[0] = 'Q';
  rec.achMagic[1] = 'T';
  rec.bVersion = BYTE(version);
  if (fields) fields(rec);
  Bytes bytes(reinterpret_cast<BYTE*>(&rec), reinterpret_cast<BYTE*>(&rec) + sizeof(rec));
  for (const std::string& s : strings) {
    // One length byte leads each string, without a terminator: "ed.exe" is stored as 6 and then
    // six characters. A string here can therefore be 255 bytes at most.
    bytes.push_back(BYTE(s.size()));
    bytes.insert(bytes.end(), s.begin(), s.end());
  }
  return bytes;
}

class OptionFile : public ::testing::Test {
 protected:
  void SetUp() override {
    model_test::ResetModel();
    // An editor that is already set counts as given on the command line and wins over the file's,
    // and so does a row count other than 0. Left over from an earlier test, either would hide what
    // the file says.
    for (char* s : {gszEditor, gszAltEditor, gszViewer, gszAltViewer, gszCompareCmd, gszAltCompareCmd}) s[0] = 0;
    gnRows = gnCols = 0;
    gScreenOptions.sRowAdjust = gScreenOptions.sColAdjust = 0;
    gnPendingKeys = 0;
    gwSplitStats = 0xFFFF;
    gdwKiloDivisor = 1024;
    gfSplitSortDifferent = FALSE;
    wcscpy(gszDataDir, u"C:\\Data\\");
    wcscpy(gszToolsDir, u"C:\\Data");
  }
  void TearDown() override {
    gnPendingKeys = 0;
    // The '.' separator and the yyyy-mm-dd format set by one test would otherwise stay in force
    // for whatever formats numbers and dates after it.
    gchThousands = gchGroupMark = ',';
    gwDateFormat = 1;
    gfFourDigitYear = 0;
    gScreenOptions.wDateExtra = 0;
    model_test::ResetModel();
  }
  // A startUp of 1 reads as at program start and 0 as a later re-read; present is false when there
  // is no file. The problems are cleared first, so a test that applies several files sees those of
  // the last one only.
  void apply(const Bytes& bytes, int startUp = 1, bool present = true) {
    problems.clear();
    ApplyIniBytes(bytes, present, startUp, u"QDR.INI", &problems);
  }
  SettingsProblems problems;
};

TEST_F(OptionFile, TheFileNamedOnTheCommandLineIsReadFromDisk) {
  testing_fs::TempTree tree;
  // Drive T: is mapped to the temporary folder, so the option can be given as a drive path as a
  // user would write it.
  testing_fs::DriveMap drives("T=" + tree.path());
  Bytes bytes = optionFile('?', [](CONFIGREC& c) {
    c.wRows = 50;
    c.wCols = 132;
  }, {"", "", "", "", "", "", ""});
  {
    // The stream lives in its own block so that it is closed, and its bytes written out, before
    // ReadIniFile opens the file.
    std::ofstream out(tree / "opts.ini", std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  wcscpy(gszIniFileOption, u"T:\\opts.ini");
  // Emptied so that the path found afterwards can only come from the read.
  gszIniPath[0] = 0;
  ReadIniFile(1);
  EXPECT_EQ(std::u16string(u"T:\\opts.ini"), gszIniPath);
  EXPECT_EQ(50, gnRows);
  EXPECT_EQ(132, gnCols);
  // A name left here would send a later ReadIniFile to a file that is gone with the temporary
  // folder.
  gszIniFileOption[0] = 0;
  gszIniPath[0] = 0;
}

TEST_F(OptionFile, CurrentVersionGivesTheWorkingSettings) {
  apply(optionFile(
      '?',
      [](CONFIGREC& c) {
        c.wRows = 50;
        c.wCols = 132;
        c.wLogMethod = 1;
        c.wDateFormat = 5;
        c.bScrollChar = 176;
        c.fTime12 = 1;
        c.bFixedBar = 1;
        c.fCondensedTree = 1;
        c.fAnsiSort = 1;
        c.fTreeSortByNumber = 1;
        c.wSortMethod = SORT_SIZE;
        c.wSortOrder = 1;
        c.cThousands = '.';
        c.bAttrNormal = 0x87;
        c.bAttrFrames = 0x13;
        c.bAttrBar = 0x4F;
        c.bAttrDirectory = 0x1B;
        c.bAttrHistory = 0;
        c.fKiloIs1000 = 1;
        c.bSplitStats = 2;
        c.fSplitSortDifferent = 1;
        c.fLongTags = 1;
        c.bDefaultPathMode = 2;
        c.wSyntaxLimit = 20;
      },
      {"D:\\Tools\\ed.exe [SINGLE]", "", "view.exe", "", "cmp.exe [SFN]", "cmp.exe", "C:\\Tools\\"}));
  EXPECT_TRUE(problems.empty());
  EXPECT_EQ(50, gnRows);
  EXPECT_EQ(132, gnCols);
  EXPECT_EQ(1, gwLogMethod);
  EXPECT_EQ(5, gwDateFormat);
  EXPECT_EQ(2, gScreenOptions.wDateExtra);
  EXPECT_TRUE(gfFourDigitYear) << "yyyy-mm-dd dates show the whole year";
  // Scroll character 176 comes out as the Unicode shade U+2591 for the track, and the thumb gets
  // the darker U+2593.
  EXPECT_EQ(0x2591, gScreenOptions.wScrollTrack);
  EXPECT_EQ(0x2593, gScreenOptions.wScrollThumb);
  EXPECT_TRUE(gf12HourClock);
  EXPECT_EQ(3, gwTreeTopRow);
  EXPECT_EQ(2, gwLevelIndent);
  // The record's single fAnsiSort reaches the file order and the directory order in gaSort; one of
  // each is checked, in different entries.
  EXPECT_EQ(1, gaSort[1].file.fAnsiOrder);
  EXPECT_EQ(1, gaSort[0].dir.fAnsiOrder);
  EXPECT_TRUE(gfTreeSortByNumber);
  EXPECT_EQ(SORT_SIZE, gaSort[0].file.bCriterion);
  EXPECT_EQ(1, gaSort[1].file.fDescending);
  EXPECT_EQ('.', gchThousands);
  char grouped[16];
  uiFormatNumber(grouped, 1234567, "###,###,###");
  // The mask is 11 characters wide and 1.234.567 takes 9, hence the two leading spaces. The commas
  // in the mask only mark where the separator goes.
  EXPECT_STREQ("  1.234.567", grouped) << "the figures of picture masks are grouped by it too";
  EXPECT_EQ(0x87, gAttrNormal);
  EXPECT_EQ(0x87, gAttrWindow);
  EXPECT_EQ(0x87, gAttrHotKey) << "hot letters start in NORMAL";
  EXPECT_EQ(0x13, gAttrFramesAlt);
  // DIM keeps the background of NORMAL and takes 8 as its foreground, as 0x1E gives 0x18 for a
  // missing file. On background 8 such text could not be seen, so 0x87 gives 0x80.
  EXPECT_EQ(0x80, gAttrDim) << "a grey background gets a black foreground";
  EXPECT_EQ(0x1B, gAttrDirectory);
  EXPECT_EQ(0x4F, gAttrBrowse) << "BROWSE 0 gives BAR";
  EXPECT_EQ(0x3E, gConfig.bAttrHistory) << "HISTORY 0 is replaced in the record";
  EXPECT_EQ(1000u, gdwKiloDivisor);
  EXPECT_EQ(2, gwSplitStats);
  EXPECT_TRUE(gfSplitSortDifferent);
  EXPECT_TRUE(gfLongTags);
  EXPECT_EQ(3, gbDefaultPathMode);
  EXPECT_EQ(20, gConfig.wSyntaxLimit);
  // The "[SINGLE]" suffix is taken off the command and kept as gfEditorSingle. The file's
  // alternate editor is empty, so it is made from the main one with START in front.
  EXPECT_STREQ("D:\\Tools\\ed.exe", gszEditor);
  EXPECT_TRUE(gfEditorSingle);
  EXPECT_STREQ("START D:\\Tools\\ed.exe", gszAltEditor);
  EXPECT_STREQ("view.exe", gszViewer);
  // Normalised first: cmp.exe is not found, so its "[SFN]" became " %8" before the names were added.
  EXPECT_STREQ("cmp.exe %8 %4 %5", gszCompareCmd);
  // A compare command that names no files gets " %4 %5" added; one with its own placeholders, such
  // as "cmp.exe %2 %3" in the version-'5' test, stays as written.
  EXPECT_STREQ("cmp.exe %4 %5", gszAltCompareCmd);
  // The closing backslash of the stored folder is dropped.
  EXPECT_EQ(u"C:\\Tools", std::u16string(gszToolsDir));
  EXPECT_EQ(0, gnPendingKeys);
}

// MENU comes from the record; a record without one, or no usable file, gives the default.
TEST_F(OptionFile, TheMenuColourIsTheRecordsOrItsDefault) {
  // The third case is as long as a full record, so it is refused for its first bytes and not for
  // its length.
  const struct {
    const char* what;
    Bytes bytes;
    BYTE menu;
  } cases[] = {
      {"MENU given", optionFile('?', [](CONFIGREC& c) { c.bAttrMenu = 0x5A; }), 0x5A},
      {"MENU 0", optionFile('?', [](CONFIGREC& c) { c.bAttrMenu = 0; }), 0x3E},
      {"not an option file", Bytes(sizeof(CONFIGREC), 'x'), 0x3E},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A colour that no case expects, so a value left from before cannot pass for the result.
    gAttrMenu = 0x11;
    apply(c.bytes);
    EXPECT_EQ(c.menu, gAttrMenu);
  }
}

// The time options of the record reach the comparing and packing of stamps: the tolerances for
// file systems with coarse or shifted times, and each time's own zone rules.
TEST_F(OptionFile, TheTimeOptionsReachTheStamps) {
  // A packed date holds the full year from bit 9, the month from bit 5 and the day below, here 15
  // July 2024. A packed time holds the hour from bit 27 and the seconds from bit 15.
  const PACKEDSTAMP base{2024u << 9 | 7u << 5 | 15u, 12u << 27};
  const PACKEDSTAMP hourLater{base.dwDate, 13u << 27};
  const PACKEDSTAMP twoSecondsLater{base.dwDate, 12u << 27 | 2u << 15};
  // An order of -1 means the base is older, 0 that the two count as equal. Each option forgives
  // only its own difference: with fIgnoreHour alone, the stamp an hour later is equal but the one
  // two seconds later is still newer.
  const struct {
    BYTE hour, twoSeconds;
    int hourApart, twoSecondsApart;  // the tolerant order of the base against each
  } cases[] = {{0, 0, -1, -1}, {1, 0, 0, -1}, {0, 1, -1, 0}, {1, 1, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.hour) + " " + std::to_string(c.twoSeconds));
    apply(optionFile('?', [&](CONFIGREC& r) {
      r.fIgnoreHour = c.hour;
      r.fIgnoreTwoSeconds = c.twoSeconds;
    }));
    EXPECT_EQ(c.hourApart, qioCompareStampsTolerant(&base, &hourLater));
    EXPECT_EQ(c.twoSecondsApart, qioCompareStampsTolerant(&base, &twoSecondsLater));
  }
  // Central European rules as a POSIX zone string: one hour ahead in winter, two in summer.
  ZoneSwitch zone;
  ASSERT_TRUE(zone.use("CET-1CEST,M3.5.0,M10.5.0/3", false));
  const time_t now = time(nullptr);
  struct tm today {};
  localtime_r(&now, &today);
  // The third member is the weekday and the fourth the day. A FILETIME counts in UTC, so this is
  // noon UTC.
  SYSTEMTIME julyNoon{2024, 7, 0, 15, 12, 0, 0, 0};
  FILETIME ft{};
  ASSERT_TRUE(SystemTimeToFileTime(&julyNoon, &ft));
  for (BYTE own : {1, 0}) {
    apply(optionFile('?', [&](CONFIGREC& r) { r.fOwnTimeZone = own; }));
    PACKEDDATE date = 0;
    PACKEDTIME time = 0;
    qioPackFileTime(ft, &date, &time);
    // The hour is the top five bits. With its own zone rules a July stamp is two hours ahead, 14,
    // whatever today's date. Without them it is shifted by the offset in force today, which makes
    // 13 in winter and 14 in summer, so that value has to be worked out at run time.
    EXPECT_EQ(own ? 14u : DWORD(12 + today.tm_gmtoff / 3600), time >> 27) << "own zone " << int(own);
  }
}

TEST_F(OptionFile, OlderVersionsAreBroughtUpToDate) {
  apply(optionFile('5', [](CONFIGREC& c) { c.wSyntaxLimit = 9; c.bSearchHitOffset = 50; c.bCmpSize = 2; },
                   {"ed.exe", "", "", "", "cmp.exe %2 %3", "", "C:\\Ignored"}));
  EXPECT_STREQ("cmp.exe %2 %3", gszCompareCmd) << "strings 5 and 6 are read";
  EXPECT_EQ(u"C:\\Data", std::u16string(gszToolsDir)) << "string 7 is not, the tools folder stays";
  // A version-'5' record is not believed for these fields: the 9, 50 and 2 set above become 0, and
  // the two compare flags below, which are 0 in the record, become 1.
  EXPECT_EQ(0, gConfig.wSyntaxLimit);
  EXPECT_EQ(0, gConfig.bSearchHitOffset);
  EXPECT_EQ(0, gConfig.bCmpSize);
  EXPECT_EQ(1, gConfig.fCmpUnique);
  EXPECT_EQ(1, gConfig.bCmpCaseInsensitive);
  EXPECT_EQ(0, gnPendingKeys);
  EXPECT_STREQ("START ed.exe", gszAltEditor);
  EXPECT_FALSE(gfEditorSingle);

  // A version-'4' file at start-up queues the configuration key; read again afterwards, nothing.
  gszEditor[0] = 0;
  apply(optionFile('4', [](CONFIGREC& c) { c.bCopyAttribModes = 0x11; }, {"ed.exe", "", "", ""}));
  ASSERT_EQ(1, gnPendingKeys);
  EXPECT_EQ(KEY_CONFIGURE, gPendingKeys[0]);
  EXPECT_EQ(0x11, gConfig.bCopyAttribModes);
  gnPendingKeys = 0;
  apply(optionFile('4', {}, {"ed.exe", "", "", ""}), 0);
  EXPECT_EQ(0, gnPendingKeys);
  // A full key stack keeps its keys; the configuration key is dropped, nothing is written past it.
  gnPendingKeys = kPendingKeyCapacity;
  apply(optionFile('4', {}, {"ed.exe", "", "", ""}));
  EXPECT_EQ(kPendingKeyCapacity, gnPendingKeys);
  gnPendingKeys = 0;

  // The version decides whether bCopyAttribModes is taken: the 0x11 that a version-'4' record kept
  // above is replaced here by the default 2, and the error timeout of 4 by 0.
  apply(optionFile('3', [](CONFIGREC& c) { c.bCopyAttribModes = 0x11; c.bErrorTimeout = 4; }, {"", "", "", ""}));
  EXPECT_EQ(2, gConfig.bCopyAttribModes);
  EXPECT_EQ(0, gConfig.bErrorTimeout);
}

TEST_F(OptionFile, TheOldestVersionsKeepTheirCommandsInTheRecord) {
  apply(optionFile('1', [](CONFIGREC& c) {
    std::strcpy(c.szLegacyEditor, "OLDED.EXE");
    std::strcpy(c.szLegacyViewer, "OLDVIEW.EXE");
    c.bOverrideAttribs = 3;
    c.bAttrDirectory = 0x4E;
    c.bAttrNormal = 0x1F;
  }));
  EXPECT_STREQ("OLDED.EXE", gszEditor);
  EXPECT_STREQ("OLDVIEW.EXE", gszViewer);
  EXPECT_EQ(0, gConfig.bOverrideAttribs);
  EXPECT_EQ(0x1F, gAttrDirectory) << "versions up to '2' take DIRECTORY from NORMAL";

  // The command line's editor wins over the file's.
  std::strcpy(gszEditor, "FROMCMD.EXE");
  // Only the viewer is emptied, so one run shows both cases: the editor already set stays, the
  // empty viewer is filled from the file.
  gszViewer[0] = 0;
  apply(optionFile('?', {}, {"file.exe", "", "fileview.exe", "", "", "", ""}));
  EXPECT_STREQ("FROMCMD.EXE", gszEditor);
  EXPECT_STREQ("fileview.exe", gszViewer);
}

// The record holds the default path mode less 1; the run's mode, which the Alt forms of copy and
// move and the mirror start from, is always one of the three.
TEST_F(OptionFile, TheDefaultPathModeIsTheStoredValuePlusOne) {
  // Stored 3 would give 4, and 255 would give 256, or 0 in a byte; none of these is a mode, so
  // both fall back to 1.
  const struct {
    BYTE stored;
    BYTE mode;
  } cases[] = {{0, 1}, {1, 2}, {2, 3}, {3, 1}, {255, 1}};
  for (const auto& c : cases) {
    gbDefaultPathMode = 0;
    apply(optionFile('?', [&](CONFIGREC& r) { r.bDefaultPathMode = c.stored; }));
    EXPECT_EQ(c.mode, gbDefaultPathMode) << int(c.stored);
  }
}

TEST_F(OptionFile, SizeCodesFollowTheReaderAndAreClamped) {
  // A row value is a size or an adjustment: 25 is taken as 25 rows, but 24 leaves gnRows at 0 and
  // goes to sRowAdjust, and 0xFFFE is -2 as a signed 16-bit number. 0x7FFF passes through
  // unchanged, other large sizes stop at 250 rows and 1,024 columns, and 0 gives 43 by 96.
  const struct {
    WORD rows, cols;
    WORD gotRows, gotCols;
    SHORT rowAdjust, colAdjust;
  } cases[] = {
      {0x0018, 85, 0, 96, 24, 0},      {0xFFFE, 0xFFFC, 0, 0, -2, -4}, {0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF, 0, 0},
      {300, 2000, 250, 1024, 0, 0},    {25, 96, 25, 96, 0, 0},         {0, 0, 43, 96, 0, 0},
  };
  for (const auto& c : cases) {
    // Without this the size from the previous case would win over the record, as the 60 rows do at
    // the end of this test.
    gnRows = gnCols = 0;
    gScreenOptions.sRowAdjust = gScreenOptions.sColAdjust = 0;
    apply(optionFile('?', [&](CONFIGREC& r) {
      r.wRows = c.rows;
      r.wCols = c.cols;
    }));
    EXPECT_EQ(c.gotRows, gnRows) << c.rows;
    EXPECT_EQ(c.gotCols, gnCols) << c.cols;
    EXPECT_EQ(c.rowAdjust, gScreenOptions.sRowAdjust) << c.rows;
    EXPECT_EQ(c.colAdjust, gScreenOptions.sColAdjust) << c.cols;
  }
  gnRows = 60;  // given on the command line
  apply(optionFile('?', [](CONFIGREC& r) { r.wRows = 30; }));
  EXPECT_EQ(60, gnRows);
}

TEST_F(OptionFile, OutOfRangeValuesAreReplaced) {
  // Such values fall back to a default and are not cut to the nearest limit: a hit offset of 150
  // becomes 0, and the separator ';' becomes ','.
  apply(optionFile('?', [](CONFIGREC& c) {
    c.cThousands = ';';
    c.bSearchHitOffset = 150;
    c.bCmpSize = 9;
    c.bDateProtection = 7;
  }));
  EXPECT_EQ(',', gchThousands);
  EXPECT_EQ(0, gConfig.bSearchHitOffset);
  EXPECT_EQ(0, gConfig.bCmpSize);
  EXPECT_EQ(0, gConfig.bDateProtection);
}

TEST_F(OptionFile, AMissingFileGivesTheDefaults) {
  // A file that is not there is no problem to report, unlike one that is there and cannot be used.
  apply({}, 1, false);
  EXPECT_TRUE(problems.empty());
  EXPECT_EQ(43, gnRows);
  EXPECT_EQ(96, gnCols);
  EXPECT_STREQ("", gszEditor) << "the edit command takes the user's editor from the environment";
  EXPECT_FALSE(gfEditorSingle);
  EXPECT_STREQ("", gszAltEditor);
  EXPECT_EQ(0x1E, gAttrNormal);
  EXPECT_EQ(0x18, gAttrDim);
  EXPECT_EQ(3, gConfig.bRecycleBin);
  EXPECT_EQ(2, gConfig.bHideDirs);
  EXPECT_EQ(',', gConfig.cThousands);
}

TEST_F(OptionFile, AForeignFileIsRefusedAndNamed) {
  Bytes bytes = optionFile('?', [](CONFIGREC& c) {
    c.wRows = 77;
    c.bAttrNormal = 0x47;
    c.fTreeSortByNumber = 1;
    c.bAutoRefresh = 2;
  });
  // Only the first byte of the mark is spoiled. The rest is a well-formed record with values
  // unlike the defaults, so a field taken over in spite of the refusal would show.
  bytes[0] = 'X';
  apply(bytes);
  ASSERT_EQ(1u, problems.size());
  EXPECT_EQ(u"QDR.INI", problems[0].file);
  EXPECT_NE(std::u16string::npos, problems[0].text.find(u"not an option file"));
  EXPECT_EQ(0, gConfig.bAutoRefresh) << "nothing of the foreign bytes is kept";
  EXPECT_EQ(0, gConfig.fTreeSortByNumber);
  EXPECT_EQ(43, gnRows);
  EXPECT_EQ(0x1E, gAttrNormal);
  EXPECT_EQ(1, gConfig.fConfirmQuit);
  EXPECT_EQ(2, gConfig.bCopyAttribModes);
  EXPECT_EQ(0, gnPendingKeys);
}

TEST_F(OptionFile, AShortFileKeepsTheDefaultsForWhatIsMissing) {
  Bytes bytes = optionFile('?', [](CONFIGREC& c) { c.wLogMethod = 1; c.wRows = 30; });
  // At 64 bytes the file ends after wLogMethod and wRows but before wCols.
  bytes.resize(0x40);
  apply(bytes);
  ASSERT_EQ(1u, problems.size());
  EXPECT_NE(std::u16string::npos, problems[0].text.find(u"cut short"));
  EXPECT_EQ(1, gwLogMethod);
  EXPECT_EQ(30, gnRows);
  EXPECT_EQ(96, gnCols) << "the columns were not in the file";
  // The full record held 0 here, so the 1 shows that the missing part is filled from the defaults
  // and not with zeros.
  EXPECT_EQ(1, gConfig.bArchiveListOutput);
  EXPECT_EQ(0x70, gAttrBrowse);

  // Three bytes or fewer cannot hold a record: refused like a foreign file.
  apply(Bytes{'Q', 'T'});
  EXPECT_NE(std::u16string::npos, problems.at(0).text.find(u"not an option file"));
}

TEST_F(OptionFile, StringsCutShortAreNamedAndTheRestKept) {
  Bytes bytes = optionFile('?', {}, {"ed.exe", "alted.exe", "view.exe"});
  bytes.push_back(40);  // a fourth string that says 40 bytes follow, and only 3 do
  bytes.insert(bytes.end(), {'a', 'b', 'c'});
  apply(bytes);
  ASSERT_EQ(1u, problems.size());
  EXPECT_NE(std::u16string::npos, problems[0].text.find(u"command strings"));
  EXPECT_STREQ("ed.exe", gszEditor);
  EXPECT_STREQ("alted.exe", gszAltEditor);
  EXPECT_STREQ("view.exe", gszViewer);
  // The broken string is dropped whole; its three bytes do not become a command.
  EXPECT_STREQ("", gszAltViewer);
}

// The window-sizing option decides how the tree window's height follows a new screen height:
// in proportion, the tree window's rows kept, or the small file window's rows kept.
class WindowSizing : public ScreenTest {};

TEST_F(WindowSizing, TheOptionDecidesWhatANewHeightKeeps) {
  // At 30 rows the split at 20 leaves 10 below it. At 50 rows, sizing 1 keeps the 20, while sizing
  // 2 keeps the 10 and so splits at 50 - 10 = 40.
  const struct {
    BYTE sizing;
    WORD splitAt30, splitAt50;
  } cases[] = {
      {0, 20, 35},  // three quarters of the rows in both
      {1, 20, 20},  // the tree window keeps its rows
      {2, 20, 40},  // the small file window keeps its rows
      {9, 20, 35},  // an unknown value: in proportion
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.sizing));
    open(100, 30);
    SettingsProblems problems;
    ApplyIniBytes(optionFile('?', [&](CONFIGREC& r) {
      r.bWindowSizing = c.sizing;
      // With 0x7FFF the file asks for no size of its own, so the height comes from the screen,
      // here and in the conResizeScreen calls below.
      r.wRows = r.wCols = 0x7FFF;
    }), true, 1, u"QDR.INI", &problems);
    conResizeScreen(0x7fff, 0x7fff, 1, 1);
    EXPECT_EQ(c.splitAt30, gySplitRow);
    // This changes only the screen's size; the split moves when conResizeScreen lays the windows
    // out again.
    conHeadlessResize(100, 50);
    conResizeScreen(0x7fff, 0x7fff, 1, 1);
    EXPECT_EQ(c.splitAt50, gySplitRow);
  }
  model_test::ResetModel();
}

}  // namespace
