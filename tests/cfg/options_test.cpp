// QDR.INI as the option editor reads and writes it: golden files in, exact bytes out.
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstring>
#include <filesystem>

#include "cfg/cfg_support.h"
#include "cfg/colorsetup.h"
#include "cfg/console.h"
#include "cfg/keys.h"
#include "cfg/pages.h"
#include "platform/wstr.h"

// Drives the option file through its whole round: a golden file is loaded into the global gCfg,
// changed directly or by queued keys, saved by cfgSaveIni or F3 in cfgPageLoop, and compared byte
// for byte. Loading has to come first, since the page loop and the save both work on gCfg.
// Alongside the plain round trip, the tests cover older versions, absent, foreign and damaged
// files, stored values out of range, failing writes, and the order in which folders are searched.
class OptionFile : public CfgTest {};

TEST_F(OptionFile, ACurrentFileSavedUnchangedKeepsEveryByte) {
  loadFixture("current.ini");
  EXPECT_FALSE(gCfg.needsUpgrade);
  EXPECT_TRUE(gCfg.problem.empty());
  EXPECT_EQ(gCfg.edit.strings[STR_EDITOR], "vim [SINGLE]");
  EXPECT_EQ(gCfg.edit.strings[STR_TOOLS], "C:\\tools");
  ASSERT_TRUE(cfgSaveIni());
  EXPECT_EQ(fileBytes("QDR.INI"), fixture("current.ini"));
}

TEST_F(OptionFile, OneChangeOnEachPageIsSavedExactly) {
  loadFixture("current.ini");
  // A letter acts on an item and a digit goes to that page, so this presses K on page 1, H on page
  // 2, B on page 3, A on page 4, N on page 5, R on page 6 and A on page 7 before saving.
  keys("K2H3B4A5N6R7A{F3}");
  EXPECT_EQ(cfgPageLoop(), cfgkey::F3);
  EXPECT_EQ(fileBytes("QDR.INI"), fixture("current_changed.ini"));
  // The name with .$$$ is the temporary file of a save; none may be left behind once the save has
  // succeeded.
  EXPECT_FALSE(std::filesystem::exists(tree / "QDR.INI.$$$"));
}

TEST_F(OptionFile, AnOlderVersionAsksToUpgradeAndIsWrittenInTheCurrentForm) {
  loadFixture("v4.ini");
  EXPECT_TRUE(gCfg.needsUpgrade);
  EXPECT_EQ(gCfg.edit.strings[STR_ALT_EDITOR], "START ed");
  EXPECT_EQ(gCfg.edit.rec.wSyntaxLimit, 200);
  EXPECT_EQ(gCfg.edit.rec.bCopyAttribModes, 0x21);  // kept: version '4' already has the modes
  // Esc does not leave at once although nothing was edited: a file that needs upgrading brings up
  // the question first, and the F3 sent once it shows answers it.
  keys("{Esc}");
  std::vector<std::string> shown;
  EXPECT_EQ(whenShown(cfgPageLoop, "needs upgrading", "{F3}", &shown), cfgkey::F3);
  EXPECT_NE(shown[33].find("Configuration file needs upgrading!"), std::string::npos);
  EXPECT_NE(shown[33].find("F3 Upgrade & exit"), std::string::npos);
  EXPECT_EQ(fileBytes("QDR.INI"), fixture("v4_upgraded.ini"));
}

TEST_F(OptionFile, TheOldestVersionTakesItsCommandsFromTheRecord) {
  loadFixture("v1.ini");
  EXPECT_EQ(gCfg.edit.strings[STR_EDITOR], "EDIT.X");
  EXPECT_EQ(gCfg.edit.strings[STR_VIEWER], "VIEW.Y");
  EXPECT_EQ(gCfg.edit.strings[STR_ALT_VIEWER], "ALTVW");
  EXPECT_EQ(gCfg.edit.rec.bOverrideAttribs, 0);
  EXPECT_EQ(gCfg.edit.rec.bNoArchiveOnRename, 0);
  EXPECT_EQ(gCfg.edit.rec.bCopyAttribModes, 2);
  ASSERT_TRUE(cfgSaveIni());
  std::vector<BYTE> saved = fileBytes("QDR.INI");
  // The record takes 280 bytes and seven strings follow, each ended by a zero. The terms after 280
  // are the zero of an empty first string, EDIT.X and its zero, another empty string, VIEW.Y and
  // its zero, ALTVW, then its zero and two empty strings: 280 + 17 characters + 7 zeros = 304.
  ASSERT_EQ(saved.size(), 280u + 1 + 6 + 1 + 1 + 6 + 1 + 5 + 3);
  EXPECT_EQ(saved[2], '?');
  EXPECT_EQ(saved[0x80], 0);  // the legacy areas are written as zeros
  EXPECT_EQ(saved[0xB7], 0);
  EXPECT_EQ(saved[0x4A], 0);
  EXPECT_EQ(std::string(saved.begin() + 281, saved.begin() + 287), "EDIT.X");
}

TEST_F(OptionFile, WithoutAFileTheDefaultsAreShownAndNothingIsWrittenUnlessSaved) {
  cfgLoadIni(u"");
  EXPECT_TRUE(gCfg.iniPath.empty());
  const CONFIGREC& r = gCfg.edit.rec;
  EXPECT_EQ(r.wRows, 43);
  EXPECT_EQ(r.wCols, 96);
  EXPECT_EQ(r.wDateFormat, 1);
  EXPECT_EQ(r.bScrollChar, 176);
  EXPECT_EQ(r.bRecycleBin, 3);
  EXPECT_EQ(r.bHideDirs, 2);
  EXPECT_EQ(r.cThousands, ',');
  EXPECT_EQ(r.bAttrNormal, 0x1E);
  EXPECT_EQ(r.wSyntaxLimit, 200);
  EXPECT_EQ(r.cErrorDefault, 'C');
  EXPECT_EQ(r.wFileDisplay, 0);  // the long name, as QDR64 shows files without an option file
  // A fresh configuration keeps the editor empty: QDR64 then starts its standard editor itself.
  EXPECT_EQ(gCfg.edit.strings[STR_EDITOR], "");
  // Defaults that were never saved count as unsaved changes, so Esc asks even though no item was
  // touched.
  keys("{Esc}");
  EXPECT_EQ(whenShown(cfgPageLoop, "You have unsaved changes!", "q"), cfgkey::Esc);
  EXPECT_FALSE(std::filesystem::exists(tree / "QDR.INI"));

  // The first loop ended without saving and gCfg still holds the defaults, so the second one can
  // save them without loading again.
  keys("{F3}");
  EXPECT_EQ(cfgPageLoop(), cfgkey::F3);
  std::vector<BYTE> saved = fileBytes("QDR.INI");
  // This is the record of 280 bytes and seven empty strings of one zero each; offset 280 ends the
  // first string and 281 is the editor.
  ASSERT_EQ(saved.size(), 287u);
  EXPECT_EQ(saved[281], 0);  // the editor string, empty
}

TEST_F(OptionFile, AFileOfTheWrongKindIsNamedAndReplacedOnlyWhenSaved) {
  loadFixture("foreign.ini");
  // The path is kept although the contents were refused, because a later F3 has to replace this
  // very file.
  EXPECT_FALSE(gCfg.iniPath.empty());
  EXPECT_NE(gCfg.problem.find("not an option file"), std::string::npos);
  EXPECT_EQ(gCfg.edit.rec.wRows, 43);
  EXPECT_EQ(gCfg.edit.rec.bRecycleBin, 3);
  keys("{Esc}");
  std::vector<std::string> shown;
  EXPECT_EQ(whenShown(cfgPageLoop, "unsaved changes", "q", &shown), cfgkey::Esc);
  EXPECT_NE(shown[30].find("QDR.INI is not an option file"), std::string::npos);
  EXPECT_EQ(fileBytes("QDR.INI"), fixture("foreign.ini"));

  keys("{F3}");
  EXPECT_EQ(cfgPageLoop(), cfgkey::F3);
  std::vector<BYTE> saved = fileBytes("QDR.INI");
  ASSERT_GE(saved.size(), 280u);
  EXPECT_EQ(std::string(saved.begin(), saved.begin() + 3), "QT?");
}

TEST_F(OptionFile, ADamagedFileKeepsWhatItHoldsAndIsOnlyOverwrittenBySaving) {
  loadFixture("damaged.ini");
  EXPECT_EQ(gCfg.edit.strings[STR_EDITOR], "vim");
  EXPECT_EQ(gCfg.edit.strings[STR_ALT_EDITOR], "");
  EXPECT_NE(gCfg.problem.find("cut short"), std::string::npos);
  keys("{Esc}q");
  // The q answers the question that Esc brings up.
  EXPECT_EQ(cfgPageLoop(), cfgkey::Esc);  // the lost strings count as a change
  EXPECT_EQ(fileBytes("QDR.INI"), fixture("damaged.ini"));

  std::vector<BYTE> shortRecord = fixture("current.ini");
  // Cutting inside the 280-byte record tests a partial merge: fields within the first 100 bytes
  // come from the file, and the rest keep their defaults. The 50 rows below must have been read,
  // as the default is 43.
  shortRecord.resize(100);
  writeFile("QDR.INI", shortRecord);
  cfgLoadIni(u"");
  EXPECT_NE(gCfg.problem.find("cut short"), std::string::npos);
  EXPECT_EQ(gCfg.edit.rec.bAttrFrames, 0x1B);  // beyond the bytes read: the default colours
  EXPECT_EQ(gCfg.edit.rec.wRows, 50);
}

TEST_F(OptionFile, ValuesOutOfRangeAreCheckedWhenRead) {
  struct Case {
    const char* what;
    char version;
    WORD offset;
    int width;
    WORD stored;
    WORD loaded;
  };
  // Versions are ordered by character code, so '8' < '9' < ';' < '<' < '=' < '>' < '?'. A field
  // that is newer than the file's version takes its default whatever the byte holds: 40 is a valid
  // hit offset, yet it becomes 0 in a '=' file. Window sizes have forms of their own: 40 means
  // MAX+40 and 65526, which is -10 as a signed word, means MAX-10, so both stay while 90 is raised
  // to 96.
  const Case cases[] = {
      {"columns 90 become 96", '?', 0x100, 2, 90, 96},
      {"columns MAX+40 stay", '?', 0x100, 2, 40, 40},
      {"columns MAX-10 stay", '?', 0x100, 2, 65526, 65526},
      {"date format 9 becomes 0", '?', 0x08, 2, 9, 0},
      {"thousands ';' becomes ','", '?', 0x23, 1, ';', ','},
      {"prune confirmation 5 becomes 0", '?', 0x15, 1, 5, 0},
      {"hit offset 150 becomes 0", '?', 0x44, 1, 150, 0},
      {"automatic refresh 7 becomes 2", '?', 0x40, 1, 7, 2},
      {"syntax limit 0 becomes 200", '?', 0x7E, 2, 0, 200},
      {"syntax limit before '?' becomes 200", '>', 0x7E, 2, 77, 200},
      {"hit offset before '>' becomes 0", '=', 0x44, 1, 40, 0},
      {"compare size before '<' becomes 0", ';', 0x77, 1, 2, 0},
      {"unique before '<' becomes 1", ';', 0x6C, 1, 0, 1},
      {"error time-out before '9' becomes None", '8', 0x74, 1, 3, 0},
      {"attribute modes before '4' become 2", '3', 0xFC, 1, 0x21, 2},
  };
  for (const Case& c : cases) {
    std::vector<BYTE> bytes = fixture("current.ini");
    bytes[2] = BYTE(c.version);
    bytes[c.offset] = BYTE(c.stored);
    // Words are stored low byte first: 65526 is 0xFFF6 and goes in as F6, then FF.
    if (c.width == 2) bytes[c.offset + 1u] = BYTE(c.stored >> 8);
    cfgApplyIniBytes(bytes, true, gCfg);
    WORD got = c.width == 2 ? cfgWord(gCfg.edit.rec, c.offset) : cfgByte(gCfg.edit.rec, c.offset);
    EXPECT_EQ(got, c.loaded) << c.what;
  }
  // The two access levels are checked against each other, not just against their own range: a
  // level of 2 over a limit of 1 is lowered to 1.
  std::vector<BYTE> bytes = fixture("current.ini");
  bytes[0x3A] = 2;
  bytes[0x105] = 1;
  cfgApplyIniBytes(bytes, true, gCfg);
  EXPECT_EQ(gCfg.edit.rec.bEmptyWindowAccess, 1) << "empty-window access above the no-match access";
}

TEST_F(OptionFile, AChangeOfLetterCaseInAPathIsAChange) {
  loadFixture("current.ini");
  gCfg.edit.strings[STR_VIEWER] = "LESS";
  keys("{Esc}");
  // The first Esc in the answer takes the question back, the next one raises it again, and q then
  // leaves without saving.
  EXPECT_EQ(whenShown(cfgPageLoop, "You have unsaved changes!", "{Esc}{Esc}q"), cfgkey::Esc);
}

TEST_F(OptionFile, NothingChangedLeavesAtOnce) {
  loadFixture("current.ini");
  // No answer is queued, because an unchanged current file must not bring up the question.
  keys("{Esc}");
  EXPECT_EQ(cfgPageLoop(), cfgkey::Esc);
}

TEST_F(OptionFile, ASaveToAReadOnlyFileShowsTheFileAndKeepsIt) {
  loadFixture("current.ini");
  gCfg.edit.rec.bRecycleBin = 0;
  // Only the file is made read-only. The folder still allows a rename over it, so the save has to
  // respect the file's own mode instead of relying on the replacement to fail.
  chmod((tree / "QDR.INI").c_str(), 0444);
  std::vector<std::string> shown;
  EXPECT_EQ(whenShown([] { return int(cfgSaveIni()); }, "could not be saved!", "x", &shown), 0);
  EXPECT_NE(shown[33].find("QDR.INI] could not be saved!"), std::string::npos);
  EXPECT_NE(shown[33].find("Esc Cancel"), std::string::npos);
  EXPECT_EQ(gridRow(33), "");  // the row is given back
  EXPECT_EQ(fileBytes("QDR.INI"), fixture("current.ini"));
  EXPECT_FALSE(std::filesystem::exists(tree / "QDR.INI.$$$"));
}

// A full disk: writes beyond a small size fail (the file-size limit stands in for the disk).
TEST_F(OptionFile, AFullDiskLeavesTheOldFilesAsTheyWere) {
  loadFixture("current.ini");
  std::vector<BYTE> colors(600, 'c');
  writeFile("qcolors.txt", colors);
  gCfg.edit.strings[STR_EDITOR] = std::string(200, 'e');
  gCfg.colors[COLOR_BAR] = 0x07;
  struct rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  // Exceeding the file-size limit raises SIGXFSZ, which ends the process by default. With the
  // signal ignored, the write returns an error that the code under test can report.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // Just the soft limit is lowered, to less than the 280-byte record; the hard limit stays, so the
  // old value can be set again without privileges.
  small.rlim_cur = 64;
  setrlimit(RLIMIT_FSIZE, &small);
  // The writers are called directly because cfgSaveIni shows a message on failure and waits for a
  // key. Their results are kept in variables, since the limit holds for the whole process and must
  // be lifted before the checks print or write.
  DWORD iniError = WriteIniFile(cfgSavePath().c_str(), cfgRecordToSave(gCfg.edit), gCfg.edit.strings);
  DWORD colorsError = cfgExportColors(gCfg.colors);
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_NE(iniError, 0u);
  EXPECT_NE(colorsError, 0u);
  EXPECT_EQ(fileBytes("QDR.INI"), fixture("current.ini"));
  EXPECT_EQ(fileBytes("qcolors.txt"), colors);
  EXPECT_FALSE(std::filesystem::exists(tree / "QDR.INI.$$$"));
  EXPECT_FALSE(std::filesystem::exists(tree / "qcolors.txt.$$$"));
}

TEST_F(OptionFile, TheFileIsFoundInTheCurrentFolderBeforeTheHomeFolder) {
  std::filesystem::create_directory(tree / "home");
  writeFile("home/QDR.INI", fixture("v4.ini"));
  gCfg.homeDir = drivePath("home\\");
  // With no file in the current folder yet, the search falls through to the home folder. The same
  // call is repeated after one is written there, and the nearer file then wins.
  cfgLoadIni(u"");
  EXPECT_EQ(gCfg.iniPath, drivePath("home\\QDR.INI"));
  writeFile("QDR.INI", fixture("current.ini"));
  cfgLoadIni(u"");
  EXPECT_EQ(gCfg.iniPath, drivePath("QDR.INI"));
  // A path given on the command line comes first, also in its host form.
  cfgLoadIni(utf8ToWide(tree / "home/QDR.INI"));
  EXPECT_EQ(gCfg.iniPath, drivePath("home\\QDR.INI"));
}

TEST_F(OptionFile, ANamedFileThatDoesNotExistYetIsCreatedWhereNamed) {
  writeFile("QDR.INI", fixture("current.ini"));  // found by the search, but not the file named
  std::filesystem::create_directory(tree / "other");
  cfgLoadIni(utf8ToWide(tree / "other/QDR.INI"));
  // The path names a file that does not exist, yet it becomes the place to save to; the search is
  // not used as a substitute, or saving would overwrite the other file.
  EXPECT_EQ(gCfg.iniPath, drivePath("other\\QDR.INI"));
  EXPECT_EQ(gCfg.edit.rec.wRows, 43);  // the defaults, not the other file's options
  keys("{Esc}");
  std::vector<std::string> shown;
  EXPECT_EQ(whenShown(cfgPageLoop, "unsaved changes", "{F3}", &shown), cfgkey::F3);
  EXPECT_NE(shown[30].find("QDR.INI does not exist yet"), std::string::npos);
  ASSERT_EQ(fileBytes("other/QDR.INI").size(), 287u);
  EXPECT_EQ(fileBytes("QDR.INI"), fixture("current.ini"));

  // In a folder that does not exist the save is refused with the file's name and nothing is written.
  cfgLoadIni(utf8ToWide(tree / "missing/QDR.INI"));
  std::vector<std::string> refused;
  EXPECT_EQ(whenShown([] { return int(cfgSaveIni()); }, "could not be saved!", "x", &refused), 0);
  EXPECT_NE(refused[33].find("missing\\QDR.INI] could not be saved!"), std::string::npos);
  // A refused save must not create the folder either.
  EXPECT_FALSE(std::filesystem::exists(tree / "missing"));
  EXPECT_EQ(fileBytes("QDR.INI"), fixture("current.ini"));
}
