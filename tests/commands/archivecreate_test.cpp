// The ARCHIVE command's name prompt and one-screen dialog on a headless console: the name offered,
// the choice made from the name, the walk along the choices with a and A, the level, encryption and
// paths keys, and the rows as drawn. Keys are typed ahead; Esc leaves the dialog (result 1) so
// that its state shows what the keys did.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "archive/arcchoice.h"
#include "commands/archiveops.h"
#include "commands/taggedlist_support.h"
#include "archive/definitions_support.h"
#include "ui/history.h"

namespace {

using Text = std::u16string;

using Definitions = testing_arc::DefinitionList;

class ArchiveDialog : public TaggedListTest {
 protected:
  void SetUp() override {
    TaggedListTest::SetUp();
    saved_ = gpArchiverFirst;
    gpArchiverFirst = nullptr;
    resetDialog();
    histFreeAll();
  }
  void TearDown() override {
    resetDialog();
    gfArcSfxSearched = 0;
    gszArcSfxModule.clear();
    gpArchiverFirst = saved_;
    histFreeAll();
    TaggedListTest::TearDown();
  }
  static void resetDialog() {
    gArcFormat = -1;
    gpArcArchiver = nullptr;
    gArcLevel = 3;
    gfArcEncrypt = gfArcZipCrypto = gfArcTimeNewest = 0;
    gfEngineWrites7z = 1;
    gHistToggles.nArcArchiverPos = 0;
    gHistToggles.fArcDisplayOutput = 0;
  }
  // Whether a self-extractor module is found (the search counts as done for the run).
  static void sfxModule(bool found) {
    gfArcSfxSearched = 1;
    gszArcSfxModule = found ? u"C:\\stand-in\\7zCon.sfx" : u"";
  }
  // Runs the command on the cursor file (one file "report.txt" unless the test listed others)
  // with the keys typed ahead, then Esc.
  CmdResult dialog(const Text& keys, LONG cursor = 0) {
    type(keys + u"\x1b");
    int row = 0, col = 0;
    return ArchiveFiles(cursor, &row, &col);
  }
  void oneFile(const std::string& name = "report.txt") {
    taggedFiles("d", {{name, "x"}});
    gfTaggedOperation = 0;
  }
  // The choice as the dialog shows it: a built-in format's extension, else the archiver's name.
  static Text choice() { return gArcFormat > 0 ? Text(u".") + arcFormatExtension(gArcFormat) : gpArcArchiver->pszName; }

 private:
  ARCHIVERDEF* saved_ = nullptr;
};

TEST_F(ArchiveDialog, TheNameOfferedFirst) {
  Definitions defs({{u"RAR [LFN]", u"RAR", u"rar a"}});
  const struct {
    bool tagged;
    bool cursorTagged;
    const char* cursorName;
    const char16_t* offered;
  } cases[] = {
      {false, true, "report.txt", u"report"},
      {true, false, "old.rar", u"old.rar"},  // add the tagged files to the archive under the cursor
      {true, true, "old.rar", u"old"},       // the cursor file is one of those to archive
      {true, false, "notes.txt", u"notes"},  // not an archive kind
  };
  taggedFiles("d", {{"report.txt", "x"}, {"old.rar", "y"}, {"notes.txt", "z"}});
  gConfig.fHighlightDefault = 1;  // the offered name stands in the field; Enter takes it
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cursorName);
    gfTaggedOperation = c.tagged;
    const LONG at = slot(c.cursorName);
    for (LONG i = 0; i < gView.count; ++i)
      (i != at || c.cursorTagged) ? TagEntry(nullptr, i) : UntagEntry(nullptr, i);
    type(u"\r\x1b");
    int row = 0, col = 0;
    EXPECT_EQ(CmdDone(), ArchiveFiles(at, &row, &col));
    const HISTLIST* names = histListOfKind(HIST_ARCNAME);
    ASSERT_TRUE(names && names->n);
    EXPECT_EQ(Text(c.offered), Text(names->items[0] + 1));
  }
}

// Every ARCHIVE command offers its name afresh: a name typed at the prompt replaces the offered
// one, the first command of the run and every later one alike.
TEST_F(ArchiveDialog, ATypedNameReplacesTheOfferedOneEachTime) {
  oneFile();
  for (const Text typed : {u"ab", u"cd", u"xyz"}) {
    EXPECT_EQ(CmdDone(), dialog(typed + u"\r"));
    const HISTLIST* names = histListOfKind(HIST_ARCNAME);
    ASSERT_TRUE(names && names->n);
    EXPECT_EQ(typed, Text(names->items[0] + 1));
  }
}

TEST_F(ArchiveDialog, TheChoiceFromTheName) {
  Definitions defs({{u"7-Zip 7z [LFN,U]", u"7Z", u"7z a -t7z @list"},
                    {u"Zip [LFN]", u"ZIP", u"zip -@ <list", u"zip -r -@ <list"},
                    {u"Zip store [LFN]", u"ZIP", u"zip -0 -@ <list"}});
  const struct {
    const char16_t* typed;
    bool module;
    const char16_t* choice;
  } cases[] = {
      {u"x.tgz", true, u".tar.gz"},
      {u"x.tar.bz2", true, u".tar.bz2"},
      {u"x.exe", true, u".exe"},
      {u"x.exe", false, u"7-Zip 7z [LFN,U]"},  // no module: no exe format, the archivers stay
      {u"x.zip", true, u".zip"},
      {u"x", true, u".zip"},  // nothing chosen yet, no history: the first format
  };
  oneFile();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.typed, c.typed + std::char_traits<char16_t>::length(c.typed)));
    resetDialog();
    sfxModule(c.module);
    EXPECT_EQ(CmdDone(), dialog(Text(c.typed) + u"\r"));
    EXPECT_EQ(Text(c.choice), choice());
  }
  // The archiver that made the last zip archive, by its command in the history.
  resetDialog();
  histAddItem(HIST_ARCCMD, u"zip -0 -@ x.zip");
  EXPECT_EQ(CmdDone(), dialog(u"y.zip\r"));
  EXPECT_EQ(0, gArcFormat);
  EXPECT_EQ(defs[2], gpArcArchiver);
  // A zip pseudo-command gives the built-in format its options.
  resetDialog();
  histAddItem(HIST_ARCCMD, u"7-Zip built in: .zip, level ultra, zipcrypto");
  EXPECT_EQ(CmdDone(), dialog(u"report.zip\r"));
  EXPECT_EQ(u".zip", choice());
  EXPECT_EQ(5, gArcLevel);
  EXPECT_EQ(1, gfArcZipCrypto);
}

// The first dialog of a run starts from the archiver last used (its position kept between runs)
// or from the program of the newest archiver command, and a name without an extension takes the
// built-in format only when that command was the engine's.
TEST_F(ArchiveDialog, TheFirstChoiceOfARun) {
  Definitions defs({{u"7-Zip 7z", u"7Z", u"7z a"}, {u"Zip one", u"ZIP", u"zip1"}, {u"Zip two", u"ZIP", u"zip2"},
                    {u"Arj", u"ARJ", u"arj a"}});
  oneFile();
  sfxModule(true);
  const struct {
    const char16_t* typed;
    BYTE position;
    const char16_t* newest;  // the newest archiver command, "" for none
    const char16_t* choice;
    int level;
  } cases[] = {
      {u"data", 3, u"", u".zip", 3},
      {u"data", 0, u"zip2 -r x.zip", u"Zip two", 3},
      {u"data", 0, u"arj a x.arj", u"Arj", 3},
      {u"data", 0, u"7-Zip built in: .tar.xz, level fast", u".tar.xz", 2},
      {u"data.arj", 2, u"", u"Arj", 3},
      {u"data.zip", 4, u"zip2 -r x.zip", u"Zip two", 3},
      {u"data.zip", 4, u"", u".zip", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.typed, c.typed + std::char_traits<char16_t>::length(c.typed)) + " " +
                 std::to_string(c.position));
    resetDialog();
    histFreeAll();
    gHistToggles.nArcArchiverPos = c.position;
    if (*c.newest) histAddItem(HIST_ARCCMD, c.newest);
    EXPECT_EQ(CmdDone(), dialog(Text(c.typed) + u"\r"));
    EXPECT_EQ(Text(c.choice), choice());
    EXPECT_EQ(c.level, gArcLevel);
  }
  // The position names the archiver behind a built-in choice too: A from the first format.
  resetDialog();
  histFreeAll();
  gHistToggles.nArcArchiverPos = 3;
  EXPECT_EQ(CmdDone(), dialog(u"data\r"));
  EXPECT_EQ(defs[2], gpArcArchiver);
}

TEST_F(ArchiveDialog, AWalksTheChoicesOfTheNamesKindOrAllOfThem) {
  Definitions defs({{u"7-Zip 7z", u"7Z", u"7z a"}, {u"Zip one", u"ZIP", u"zip1"}, {u"Zip two", u"ZIP", u"zip2"},
                    {u"Arj", u"ARJ", u"arj a"}});
  oneFile();
  sfxModule(true);
  const struct {
    const char16_t* typed;
    const char16_t* keys;
    std::vector<Text> seen;  // the choice after each key
    const char16_t* nameAfter;
  } cases[] = {
      {u"data.zip", u"aaa", {u"Zip one", u"Zip two", u".zip"}, u"data.zip"},
      {u"data.zip", u"AAA", {u"Zip two", u"Zip one", u".zip"}, u"data.zip"},
      {u"data", u"aaaaaaaaaaaa",
       {u".7z", u".exe", u".tar", u".tar.gz", u".tar.xz", u".tar.bz2", u"7-Zip 7z", u"Zip one", u"Zip two", u"Arj",
        u".zip", u".7z"},
       u"data"},
      {u"data", u"AA", {u"Arj", u"Zip two"}, u"data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.typed, c.typed + std::char_traits<char16_t>::length(c.typed)) + " " +
                 std::string(c.keys, c.keys + std::char_traits<char16_t>::length(c.keys)));
    const Text keys = c.keys;
    for (size_t n = 1; n <= keys.size(); ++n) {
      resetDialog();
      EXPECT_EQ(CmdDone(), dialog(Text(c.typed) + u"\r" + keys.substr(0, n)));
      EXPECT_EQ(c.seen[n - 1], choice()) << "after " << n << " keys";
    }
    EXPECT_NE(-1, findOnRow(gyCmd1, c.nameAfter));
  }
}

TEST_F(ArchiveDialog, ANameOfOneKindOrOfNone) {
  Definitions defs({{u"Zip", u"ZIP", u"zip -@ <list"}});
  oneFile();
  sfxModule(true);
  EXPECT_EQ(CmdDone(), dialog(u"x.tgz\ra"));
  EXPECT_EQ(u".tar.gz", choice()) << "only the built-in tar.gz fits the name: a comes back to it";
  EXPECT_NE(-1, findOnRow(gyCmd1, u"x.tgz")) << "the name carried its choice: a keeps to its kind, none fits";
  resetDialog();
  histAddItem(HIST_ARCCMD, u"7-Zip built in: .7z, level fast");
  EXPECT_EQ(CmdDone(), dialog(u"x\ra"));
  EXPECT_EQ(u".exe", choice());
  EXPECT_NE(-1, findOnRow(gyCmd1, u"x ")) << "a name without an extension stays";
}

TEST_F(ArchiveDialog, LevelEncryptionAndTimestampKeys) {
  oneFile();
  sfxModule(true);
  const struct {
    const char16_t* typed;
    int startLevel;
    const char16_t* keys;
    int level;
    BYTE encrypt, zipCrypto;
    const char16_t* encryptShown;  // on the message row, "" when not offered
  } cases[] = {
      {u"x.zip", 5, u"l", 0, 0, 0, u"no  "},    // ultra wraps to store
      {u"x.zip", 0, u"L", 5, 0, 0, u"no  "},    // store wraps to ultra
      {u"x.zip", 3, u"e", 3, 1, 0, u"AES "},
      {u"x.zip", 3, u"ee", 3, 1, 1, u"ZipC"},
      {u"x.zip", 3, u"eee", 3, 0, 0, u"no  "},
      {u"x.zip", 3, u"E", 3, 1, 1, u"ZipC"},
      {u"x.7z", 3, u"ee", 3, 0, 0, u"no  "},     // toggles only
      {u"x.tar", 3, u"e", 3, 0, 0, u""},         // nothing to encrypt
      {u"x.tar", 3, u"E", 3, 0, 0, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.keys, c.keys + std::char_traits<char16_t>::length(c.keys)));
    resetDialog();
    gArcLevel = c.startLevel;
    EXPECT_EQ(CmdDone(), dialog(Text(c.typed) + u"\r" + c.keys));
    EXPECT_EQ(c.level, gArcLevel);
    EXPECT_EQ(c.encrypt, gfArcEncrypt);
    EXPECT_EQ(c.zipCrypto, gfArcZipCrypto);
    if (*c.encryptShown) {
      EXPECT_EQ(9, findOnRow(gyMsg, c.encryptShown));
    } else {
      EXPECT_EQ(-1, findOnRow(gyMsg, u"Encrypt"));
    }
    EXPECT_EQ(23, findOnRow(gyMsg, Text(arcLevelWord(c.level), arcLevelWord(c.level) + 7)));
  }
  resetDialog();
  EXPECT_EQ(CmdDone(), dialog(u"x.zip\rt"));
  EXPECT_EQ(1, gfArcTimeNewest);
  EXPECT_EQ(46, findOnRow(gyMsg, u"newest"));
}

TEST_F(ArchiveDialog, PathsKeys) {
  Definitions defs({{u"Nap [LFN,NAP]", u"ZIP", u"nz -@ <list", u"nz -r -@ <list"},
                    {u"Plain", u"ARJ", u"arj a"}});
  oneFile();
  sfxModule(true);
  const struct {
    WORD view;
    const char16_t* typed;
    const char16_t* keys;
    const char16_t* word;
    bool dimmed;
  } cases[] = {
      {VIEW_DIRECTORY, u"x.7z", u"", u"none)    ", false},
      {VIEW_DIRECTORY, u"x.7z", u"p", u"relative)", false},
      {VIEW_DIRECTORY, u"x.7z", u"pp", u"current) ", false},
      {VIEW_DIRECTORY, u"x.7z", u"P", u"full)    ", false},
      {VIEW_DIRECTORY, u"x.7z", u"c", u"current) ", false},
      {VIEW_GLOBAL, u"x.7z", u"", u"full)    ", false},
      {VIEW_GLOBAL, u"x.7z", u"p", u"none)    ", false},
      {VIEW_GLOBAL, u"x.7z", u"pp", u"full)    ", false},   // relative and current skipped
      {VIEW_GLOBAL, u"x.7z", u"r", u"full)    ", false},
      {VIEW_GLOBAL, u"x.zip", u"a", u"none)    ", true},    // the NAP archiver in the global view
      {VIEW_GLOBAL, u"x.zip", u"af", u"none)    ", true},
      {VIEW_DIRECTORY, u"x.zip", u"ap", u"relative)", false},
      {VIEW_DIRECTORY, u"x.arj", u"p", u"none)    ", true},  // no add command with paths
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.typed, c.typed + std::char_traits<char16_t>::length(c.typed)) + " " +
                 std::string(c.keys, c.keys + std::char_traits<char16_t>::length(c.keys)) + " view " +
                 std::to_string(c.view));
    resetDialog();
    gaUiPane[0].viewMode = c.view;
    EXPECT_EQ(CmdDone(), dialog(Text(c.typed) + u"\r" + c.keys));
    EXPECT_EQ(70, findOnRow(gyCmd2, c.word));
    EXPECT_EQ(c.dimmed, consoleAttr(gyCmd2, 63) == gAttrDim);
  }
  gaUiPane[0].viewMode = VIEW_DIRECTORY;
}

TEST_F(ArchiveDialog, WithoutAnEngineOneDefinitionStaysTheOnlyChoice) {
  Definitions defs({{u"Zip", u"ZIP", u"zip -@ <list"}});
  oneFile();
  gfEngineWrites7z = 0;
  EXPECT_EQ(CmdDone(), dialog(u"x.zip\rAAaa"));
  EXPECT_EQ(0, gArcFormat);
  EXPECT_EQ(defs[0], gpArcArchiver);
  EXPECT_NE(-1, findOnRow(gyMsg, u"Background (no )"));
  EXPECT_NE(-1, findOnRow(gyMsg, u"Display output (no )"));
}

TEST_F(ArchiveDialog, ExternalRoadKeys) {
  Definitions defs({{u"Zip", u"ZIP", u"zip -@ <list"}});
  oneFile();
  gfEngineWrites7z = 0;
  EXPECT_EQ(CmdDone(), dialog(u"x.zip\rde"));
  EXPECT_EQ(1, gHistToggles.fArcDisplayOutput);
  EXPECT_EQ(1, gfArcEncrypt);
  EXPECT_EQ(40, findOnRow(gyMsg, u"Encrypt (yes)"));
  EXPECT_EQ(CmdDone(), dialog(u"x.zip\rb"));
  EXPECT_EQ(-1, findOnRow(gyMsg, u"Display output")) << "hidden while Background is on";
  EXPECT_EQ(12, findOnRow(gyMsg, u"yes"));
}

TEST_F(ArchiveDialog, AHeadThatCannotAddIsNeverWaitedFor) {
  // The head lists RAR archives only; a name of its kind chooses it, and a and A still end.
  Definitions defs({{u"List only", u"RAR", u""}, {u"Zip", u"ZIP", u"zip -@ <list"}});
  oneFile();
  sfxModule(true);
  EXPECT_EQ(CmdDone(), dialog(u"x.rar\raAaA"));
  gfEngineWrites7z = 0;
  resetDialog();
  gfEngineWrites7z = 0;
  histAddItem(HIST_ARCCMD, u"zip -@ x.zip");
  EXPECT_EQ(CmdDone(), dialog(u"x.rar\raaAA"));
}

TEST_F(ArchiveDialog, NothingToOfferAndEscAtTheName) {
  oneFile();
  gfEngineWrites7z = 0;
  int row = 0, col = 0;
  EXPECT_EQ(CmdSkipped(), ArchiveFiles(0, &row, &col)) << "no definitions and no engine";
  gfEngineWrites7z = 1;
  type(u"\x1b");
  EXPECT_EQ(CmdCancelled(), ArchiveFiles(0, &row, &col));
}

}  // namespace
