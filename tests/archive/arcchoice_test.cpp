// The ARCHIVE dialog's choices without a screen: formats by name, the pseudo-commands of the
// archiver-command history both ways, archivers found by a command line, and the walk along the
// archivers that add.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "archive/arcchoice.h"
#include "archive/szengine.h"
#include "common/temptree.h"
#include "fs/pathsvc.h"
#include "platform/wstr.h"
#include "archive/definitions_support.h"
#include "ui/history.h"

namespace {

using Text = std::u16string;

// Drives the choices behind the ARCHIVE dialog with tables of input and expected result. The
// functions under test take much of their input from globals: the command history, the option
// variables gArcLevel and gfArc..., the program and data folders, and the archiver list, which a
// DefinitionList must have set up before a lookup is made. Tests that change the history, the
// options or the folders put them back by hand at their end, so a new test has to do the same or
// the next one starts from its leftovers.
TEST(ArchiveChoice, FormatOfANameByItsEnding) {
  const struct {
    const char16_t* name;
    int format;
    int dotAt;  // index of the '.' found, -1 none
  } cases[] = {
      {u"x.zip", 1, 1},           {u"C:\\a.b\\X.ZIP", 1, 8},   {u"x.7z", 2, 1},      {u"x.exe", 3, 1},
      {u"x.tar", 4, 1},           {u"x.tar.gz", 5, 1},         {u"x.tar.xz", 6, 1},  {u"x.tar.bz2", 7, 1},
      {u"x.tgz", 5, 1},           {u"x.txz", 6, 1},            {u"x.tbz2", 7, 1},    {u"x.tbz", 7, 1},
      {u".zip", 0, -1},           {u"x.gz", 0, -1},            {u"C:\\x.zip\\y", 0, -1},
      {u"backup", 0, -1},         {u"x.rar", 0, -1},
  };
  for (const auto& c : cases) {
    // Narrowing unit by unit is enough for the trace because the names in the table are plain
    // ASCII.
    SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
    // Starting from null lets -1 stand for "no ending found". In "C:\a.b\X.ZIP" the dot of the
    // folder at index 4 is passed over for the one at 8, and in "x.tar.gz" the dot at 1 is
    // reported, where the two-part ending begins.
    const WCHAR* dot = nullptr;
    EXPECT_EQ(c.format, arcEngineFormatOfName(c.name, &dot));
    EXPECT_EQ(c.dotAt, dot ? int(dot - c.name) : -1);
  }
}

// Writes the command text for each combination of format, level and flags and parses it again, so
// a change to the wording on one side alone fails here.
TEST(ArchiveChoice, PseudoCommandsReadBackAsWritten) {
  for (int format = 1; format <= ARC_FORMAT_LAST; ++format)
    for (int level = 0; level < ARC_LEVELS; ++level)
      for (int flags = 0; flags < 8; ++flags) {
        // The three low bits are the three options: flags 6 means no encryption, zipCrypto asked
        // for and newest time on. The shift binds tighter than the mask, so no brackets are
        // needed.
        const int encrypt = flags & 1, zipCrypto = flags >> 1 & 1, newest = flags >> 2 & 1;
        const Text text = arcEngineCommandText(format, level, encrypt, zipCrypto, newest);
        int gotLevel = -1;
        // 9 is neither off nor on, so an output the parser forgets to set shows up wherever off is
        // expected.
        BYTE e = 9, z = 9, t = 9;
        ASSERT_EQ(format, arcParseEngineCommand(text.c_str(), &gotLevel, &e, &z, &t)) << format << level << flags;
        EXPECT_EQ(level, gotLevel);
        // What is asked for is not what is written in every case: encryption is dropped for
        // formats after ARC_FORMAT_SFX, and the zipCrypto choice counts for an encrypted ZIP
        // alone.
        const bool encrypts = encrypt && format <= ARC_FORMAT_SFX;
        EXPECT_EQ(encrypts, e != 0);
        EXPECT_EQ(encrypts && zipCrypto && format == ARC_FORMAT_ZIP, z != 0);
        EXPECT_EQ(newest, t);
      }
  // Fixes the exact wording, which the round trip above cannot do. Format 2 ignores the zipCrypto
  // request and says "aes"; format 5 leaves encryption out altogether.
  EXPECT_EQ(u"7-Zip built in: .7z, level ultra, aes, time newest", arcEngineCommandText(2, 5, 1, 1, 1));
  EXPECT_EQ(u"7-Zip built in: .tar.gz, level normal", arcEngineCommandText(5, 3, 1, 1, 0));
}

// Two kinds of failure are told apart. With a foreign prefix the result is 0 and the outputs keep
// their -1 and 9; with the right prefix but an unknown ending the result is also 0, yet the
// options are still read, so ".rar, level ultra" gives level 5 and clears the three flags.
TEST(ArchiveChoice, PseudoCommandReadingCases) {
  const struct {
    const char16_t* text;
    int format;
    int level;  // -1: left as it was
    BYTE encrypt, zipCrypto, newest;
  } cases[] = {
      {u"7-Zip built in: .7z, sfx, level fast", 3, 2, 0, 0, 0},
      {u"7-Zip built in: .zip, level store, zipcrypto", 1, 0, 1, 1, 0},
      {u"7-Zip built in: .tgz, level maximum", 5, 4, 0, 0, 0},
      {u"7-Zip built in: .zip, level normalx", 1, -1, 0, 0, 0},  // a level word must end there
      {u"7-Zip built in: .zip", 1, -1, 0, 0, 0},
      {u"7-Zip built in: .rar, level ultra", 0, 5, 0, 0, 0},
      {u"7-zip built in: .zip, level ultra", 0, -1, 9, 9, 9},  // the prefix is case-sensitive
      {u"7z a -tzip -y @list", 0, -1, 9, 9, 9},
      {u"7-Zip built in: .averyveryverylongextension, aes", 0, -1, 1, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
    int level = -1;
    BYTE e = 9, z = 9, t = 9;
    EXPECT_EQ(c.format, arcParseEngineCommand(c.text, &level, &e, &z, &t));
    EXPECT_EQ(c.level, level);
    EXPECT_EQ(c.encrypt, e);
    EXPECT_EQ(c.zipCrypto, z);
    EXPECT_EQ(c.newest, t);
  }
}

// The history is searched from its newest item back to the first pseudo-command of the wanted
// format. For format 1 the plain "zip -r x" and the .7z entry are passed over and the "level fast,
// aes, time newest" entry is used.
TEST(ArchiveChoice, OptionsComeFromTheNewestPseudoCommandOfTheFormat) {
  histFreeAll();
  histAddItem(HIST_ARCCMD, u"7-Zip built in: .zip, level store, zipcrypto");
  histAddItem(HIST_ARCCMD, u"7-Zip built in: .zip, level fast, aes, time newest");
  histAddItem(HIST_ARCCMD, u"7-Zip built in: .7z, level ultra");
  histAddItem(HIST_ARCCMD, u"zip -r x");
  // The start values differ from those expected for level, encryption and time, so a call that did
  // nothing would be noticed.
  gArcLevel = 3;
  gfArcEncrypt = gfArcZipCrypto = gfArcTimeNewest = 0;
  EXPECT_EQ(1, arcRestoreEngineOptions(1));
  EXPECT_EQ(2, gArcLevel);
  EXPECT_EQ(1, gfArcEncrypt);
  // The older .zip entry asks for zipcrypto; a 0 here shows that options are taken from one entry
  // and not gathered from several.
  EXPECT_EQ(0, gfArcZipCrypto);
  EXPECT_EQ(1, gfArcTimeNewest);
  // No entry names format 4, so the call reports 0 and the level set by the call before stays at
  // 2.
  EXPECT_EQ(0, arcRestoreEngineOptions(4));
  EXPECT_EQ(2, gArcLevel);
  histFreeAll();
  gArcLevel = 3;
  gfArcEncrypt = gfArcZipCrypto = gfArcTimeNewest = 0;
}

// Quotes are part of the length: "/opt/my zip" is 11 characters and counts as 13 with its quotes.
// A quote that is not closed takes the rest of the command, and an empty command has length 0.
TEST(ArchiveChoice, ProgramWordLength) {
  const struct {
    const char16_t* command;
    size_t length;
  } cases[] = {{u"zip -r x", 3}, {u"\"/opt/my zip\" -r x", 13}, {u"zip", 3}, {u"\"open", 5}, {u"", 0}};
  for (const auto& c : cases) EXPECT_EQ(c.length, arcProgramWordLength(c.command));
}

// The expected `def` is an index into this list, so the order of the definitions matters: the bare
// "7z x.zip" fits both 7z definitions for ZIP and must give the first of them. With the extension
// 7z the ZIP definitions do not count, and the program word alone leads to index 4.
TEST(ArchiveChoice, TheArchiverThatMadeAnArchiveOfAKind) {
  testing_arc::DefinitionList list({{u"7-Zip zip [LFN,U]", u"ZIP", u"7z a -tzip -y @list", u"7z a -tzip -y -spf2 @list"},
                       {u"7-Zip zip store [LFN,U]", u"ZIP", u"7z a -tzip -mx0 -y @list"},
                       {u"Zip [LFN]", u"ZIP", u"@zip -q -@ <list"},
                       {u"No list", u"ZIP", u"pk -a", u"", u"pk-list"},
                       {u"7-Zip 7z", u"7Z", u"7z a -t7z -y @list"}});
  const struct {
    const char16_t* command;
    const char16_t* extension;
    int def;  // -1 none
  } cases[] = {
      {u"7z a -tzip -y x.zip @/tmp/list.$$$", u"zip", 0},
      {u"7z a -tzip -y -spf2 x.zip", u"ZIP", 0},           // the add-with-paths command
      {u"7z a -tzip -mx0 -y x.zip", u"zip", 1},            // the longer program part wins
      {u"7Z A -TZIP -Y x.zip", u"zip", 0},                 // without case
      {u"zip -q -@ x.zip", u"zip", 2},                     // the part before "<list"
      {u"pk -a x.zip", u"zip", 3},                         // a command without "list" is all program part
      {u"7z a -t7z -y x.7z @l", u"7z", 4},
      {u"7z a -tzip -y x.zip", u"7z", 4},                  // another kind: by the program word alone
      {u"7-Zip built in: .zip, level normal", u"zip", -1}, // a pseudo-command
      {u"7z x.zip", u"zip", 0},                            // the program word alone: the first of the kind
      {u"unzip x.zip", u"zip", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command, c.command + std::char_traits<char16_t>::length(c.command)));
    ARCHIVERDEF* got = arcFindArchiverForCommand(c.command, c.extension);
    // Compares pointers, so the lookup has to return the list's own definition and not an equal
    // copy.
    EXPECT_EQ(c.def < 0 ? nullptr : list[size_t(c.def)], got);
  }
}

// Both directions skip B, which has no add command, and wrap round at the ends: the next after D
// is A, and the one before A is D. Starting on B itself is allowed and goes on to C.
TEST(ArchiveChoice, WalkingTheArchiversThatAdd) {
  testing_arc::DefinitionList list({{u"A", u"ZIP", u"a"}, {u"B (list only)", u"RAR", u""}, {u"C", u"7Z", u"c"}, {u"D", u"ARJ", u"d"}});
  EXPECT_EQ(list[2], NextArchiverWithAdd(list[0]));
  EXPECT_EQ(list[2], NextArchiverWithAdd(list[1]));
  EXPECT_EQ(list[0], NextArchiverWithAdd(list[3]));
  EXPECT_EQ(list[3], PrevArchiverWithAdd(list[0]));
  EXPECT_EQ(list[0], PrevArchiverWithAdd(list[2]));
  // Positions count from 1 and leave out archivers that cannot add: D is fourth in the list but
  // third here, and B gets 0.
  EXPECT_EQ(1, arcArchiverPosition(list[0]));
  EXPECT_EQ(0, arcArchiverPosition(list[1]));
  EXPECT_EQ(3, arcArchiverPosition(list[3]));
  testing_arc::DefinitionList one({{u"Only", u"ZIP", u"z"}});
  // A lone archiver is its own next and previous one, so the walk ends instead of searching on.
  EXPECT_EQ(one[0], NextArchiverWithAdd(one[0]));
  EXPECT_EQ(one[0], PrevArchiverWithAdd(one[0]));
}

TEST(ArchiveChoice, NameFlags) {
  testing_arc::DefinitionList list({{u"Zip [LFN,NAP]", u"ZIP", u"z"}, {u"NAPster zip", u"ZIP", u"z"}, {u"7z [LFN,UNICODE]", u"7Z", u"z"}});
  EXPECT_TRUE(arcNameFlag(list[0], u"NAP"));
  EXPECT_FALSE(arcNameFlag(list[1], u"NAP")) << "only the text from '[' on holds flags";
  // The definition holds UNICODE, not U, so a flag is matched by the text it begins with; new
  // flags must not begin like one already asked for.
  EXPECT_TRUE(arcNameFlag(list[2], u"U"));
  EXPECT_FALSE(arcNameFlag(list[2], u"NAP"));
}

TEST(ArchiveChoice, TheSelfExtractorModuleIsLookedForInOrder) {
  testing_fs::TempTree tree;
  testing_fs::DriveMap map("T=" + tree.path());
  for (const char* folder : {"program", "data", "empty"}) mkdir((tree / folder).c_str(), 0755);
  // The two folders hold different module names, so swapping them between program and data shows
  // that the name is ranked before the folder: 7zCon.sfx is found in either place ahead of 7z.sfx.
  testing_fs::writeFile(tree / "program/7z.sfx", "second name");
  testing_fs::writeFile(tree / "data/7zCon.sfx", "first name");
  const Text savedProgram = gszProgramDir, savedData = gszDataDir;
  const bool engine = szLoadEngine() == 0;
  const struct {
    const char16_t* program;
    const char16_t* data;
    const char16_t* found;  // null: the engine's folder
  } cases[] = {
      {u"T:\\program\\", u"T:\\data\\", u"T:\\data\\7zCon.sfx"},  // the first name anywhere wins
      {u"T:\\data\\", u"T:\\program\\", u"T:\\data\\7zCon.sfx"},
      {u"T:\\empty\\", u"T:\\empty\\", nullptr},                 // beside the engine (p7zip-full)
  };
  for (const auto& c : cases) {
    wcscpy(gszProgramDir, c.program);
    wcscpy(gszDataDir, c.data);
    // The search result is remembered behind this flag; without clearing it the second and third
    // case would get the answer of the first.
    gfArcSfxSearched = 0;
    const WCHAR* found = arcFindSfxModule();
    // With neither module in the folders and no engine loaded, nothing is checked, since the
    // result then depends on the machine.
    if (c.found) {
      ASSERT_TRUE(found);
      EXPECT_EQ(Text(c.found), Text(found));
    } else if (engine) {
      ASSERT_TRUE(found) << "p7zip-full puts 7zCon.sfx beside 7z.so";
      EXPECT_EQ(szEngineFolder() + u"7zCon.sfx", Text(found));
    }
  }
  // Kept for the run: a module that appears later is not looked for again.
  wcscpy(gszProgramDir, u"T:\\empty\\");
  testing_fs::writeFile(tree / "empty/7zCon.sfx", "late");
  EXPECT_NE(u"T:\\empty\\7zCon.sfx", Text(arcFindSfxModule() ? arcFindSfxModule() : u""));
  // The flag and the remembered path are cleared along with the folders, because the path found
  // here points into a temporary tree that goes away with the test.
  wcscpy(gszProgramDir, savedProgram.c_str());
  wcscpy(gszDataDir, savedData.c_str());
  gfArcSfxSearched = 0;
  gszArcSfxModule.clear();
}

}  // namespace
