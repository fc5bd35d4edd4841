/*
 * Checks how the text of a colour file turns into screen attributes, rules and a list of problems,
 * and how those decide the colour of an entry. The ColorFile fixture puts known attributes in the
 * globals, and apply() hands bytes straight to the parser without a file on disk. EntryColors adds
 * a volume with five files and asks EntryColor() for the outcome. The last test goes through
 * LoadColorFile() and a mapped drive instead.
 */
#include "core/colorrules.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "ui/busy.h"

#include "common/temptree.h"
#include "core/filelist.h"
#include "core/startup.h"
#include "core/treelines.h"
#include "model_support.h"
#include "platform/wstr.h"

namespace {

using namespace model_test;
using Bytes = std::vector<BYTE>;

Bytes utf8(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Puts the byte order mark first, then each unit in the same order: 'N' (0x004E) becomes 4E 00
// after FF FE, and 00 4E after FE FF.
Bytes utf16(const std::u16string& text, bool little) {
  Bytes bytes = little ? Bytes{0xFF, 0xFE} : Bytes{0xFE, 0xFF};
  for (char16_t c : text) {
    BYTE lo = BYTE(c & 0xFF), hi = BYTE(c >> 8);
    bytes.push_back(little ? lo : hi);
    bytes.push_back(little ? hi : lo);
  }
  return bytes;
}

class ColorFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetModel();
    // The high digit of an attribute is the background, the low one the foreground: 0x1E is bright
    // yellow on blue. Known starting values let a test see which half a line changed.
    gAttrNormal = gAttrDmNormal = gAttrWindow = 0x1E;
    gAttrFrames = 0x1B;
    gAttrBar = 0x70;
    gAttrDirectory = 0x1E;
    gAttrTagN = gAttrTagG = 0x1F;
    gConfig.bAttrHistory = 0x3E;
    gAttrMenu = 0x3E;
    gfMonoColours = FALSE;
  }
  void TearDown() override { ResetModel(); }
  void apply(const Bytes& bytes) {
    // Cleared first, so the line numbers a test reads belong to this text alone.
    problems.clear();
    ApplyColorBytes(bytes, u"QCOLORS.INI", &problems);
  }
  SettingsProblems problems;
};

TEST_F(ColorFile, SetsElementColoursByHalves) {
  // BRI adds 8 to a colour: WHI is 7, so BRI WHI ON BLU gives 0x1F. FRAMES starts at 0x1B, and YEL
  // (6) replaces only the B.
  apply(utf8("NORMAL: BRI WHI ON BLU\nFRAMES: YEL\nBAR: BLU ON BLU\nMENU: ON RED\nhistory : bright green on black ; note\n"
             "DIRECTORY: MAG ON CYAN\n"));
  ASSERT_EQ(1u, problems.size()) << "\"ON RED\" has no colour in front of its \" ON \"";
  EXPECT_EQ(4, problems[0].line);
  EXPECT_EQ(0x1F, gAttrNormal);
  EXPECT_EQ(0x16, gAttrFrames) << "only the foreground changes";
  EXPECT_EQ(0x16, gAttrClock) << "the clock beside the frames takes their colour";
  EXPECT_EQ(0x12, gAttrBar) << "equal halves move the foreground one up";
  EXPECT_EQ(0x3E, gAttrMenu) << "a background needs \" ON \" with a blank before it";
  EXPECT_EQ(0x0A, gConfig.bAttrHistory) << "lower case and a comment after ';'";
  EXPECT_EQ(0x35, gAttrDirectory);
  EXPECT_EQ(0x1F, gAttrWindow) << "the copies of NORMAL follow it";
  EXPECT_EQ(0x18, gAttrDim);
}

TEST_F(ColorFile, AttributeAndStatisticsColours) {
  apply(utf8("DATTR-H: RED\nDATTR-HX: RED\nATTR-R: GRE ON BLA\nATTR-A: ON WHI\nTAGSTATS: RED\nLFRAME: BLA ON BLA\n"
             "ATTR-Q: RED\nTAGN: BRI YEL\n"));
  EXPECT_EQ(0x14, gaDirAttrColors[DATTRC_H].bAttr) << "red on the DIRECTORY background";
  EXPECT_EQ(0x1E, gaDirAttrColors[DATTRC_S].bAttr) << "not given: the DIRECTORY colour";
  // The halves are kept apart here. 0x00 is a real black background, so a half that was not given
  // needs COLOR_NONE to tell it from black.
  EXPECT_EQ(2, gaFileAttrColors[ATTRC_R].bFore);
  EXPECT_EQ(0x00, gaFileAttrColors[ATTRC_R].bBack);
  EXPECT_EQ(COLOR_NONE, gaFileAttrColors[ATTRC_A].bFore);
  EXPECT_EQ(COLOR_NONE, gaFileAttrColors[ATTRC_A].bBack) << "\"ON WHI\" without a blank in front sets nothing";
  EXPECT_EQ(0x14, gTagStatsColor.bAttr) << "halves not given come from FRAMES";
  // BLA ON BLA would be 0x00, so the foreground moves up to 1.
  EXPECT_EQ(0x01, gaCompareColors[0]) << "equal halves made visible";
  EXPECT_EQ(0x1E, gAttrTagN);
  EXPECT_EQ(0x0E, gTagNColor.bFore);
  ASSERT_EQ(3u, problems.size());
  EXPECT_EQ(2, problems[0].line);
  EXPECT_EQ(u"unknown key DATTR-HX", problems[0].text);
  EXPECT_EQ(4, problems[1].line);
  EXPECT_EQ(7, problems[2].line);
  EXPECT_EQ(0, gnColorRules) << "unknown attribute keys never become rules";
}

TEST_F(ColorFile, ReadsRulesAndIgnoresOddLines) {
  apply(utf8("; comment\nFRAMES = RED\nEXE COM BAT: BRI GRE\n*.TMP: ;grey\nreport*.txt, a?.*: RED ON BLU\n"
             "bad\\\\path: RED\nNORMAL: PURPLE\n\n" +
             std::string(300, 'x') + ": RED\n"));
  ASSERT_EQ(3, gnColorRules);
  EXPECT_EQ(3, gaColorRules[0].nRecords);
  EXPECT_EQ(u"COM", std::u16string(gaColorRules[0].pRecords[1].szExtPattern)) << "each word became \"*.<word>\"";
  EXPECT_EQ(10, gaColorRules[0].bFore);
  EXPECT_EQ(COLOR_NONE, gaColorRules[0].bBack);
  EXPECT_EQ(COLOR_NONE, gaColorRules[1].bFore) << "a rule that gives neither half";
  EXPECT_EQ(2, gaColorRules[2].nRecords);
  EXPECT_EQ(0x10, gaColorRules[2].bBack);
  ASSERT_EQ(3u, problems.size());
  EXPECT_EQ(6, problems[0].line);
  EXPECT_EQ(7, problems[1].line);
  EXPECT_EQ(9, problems[2].line);
  EXPECT_EQ(0x1E, gAttrNormal);
}

TEST_F(ColorFile, ReadsTheSameWithEveryByteOrderMark) {
  const std::u16string text = u"NORMAL: WHI ON BLA\r\nEXE: RED\r\n";
  Bytes withMark = {0xEF, 0xBB, 0xBF};
  Bytes body = utf8(wideToUtf8(text));
  withMark.insert(withMark.end(), body.begin(), body.end());
  for (const Bytes& file : {body, withMark, utf16(text, true), utf16(text, false)}) {
    // Put back each round, so that a text which was not decoded would leave 0x1E and show up.
    gAttrNormal = 0x1E;
    apply(file);
    EXPECT_EQ(0x07, gAttrNormal);
    EXPECT_EQ(1, gnColorRules);
    EXPECT_TRUE(problems.empty());
  }
}

class EntryColors : public ColorFile {
 protected:
  void SetUp() override {
    ColorFile::SetUp();
    pdi = AddTestVolume('C');
    dir = AddTestDir(pdi->psiRoot, u"dir");
    // The tests name these files by position: 0 is plain.txt, 4 is tagged.txt.
    SetTestFiles(dir, {{u"plain.txt", 1},
                       {u"tool.exe", 2},
                       {u"locked.exe", 3, 0, FILE_ATTRIBUTE_READONLY},
                       {u"hidden.dat", 4, 0, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE},
                       {u"tagged.txt", 5, 0, 0, {PF_TAGGED, 0}}});
  }
  DISKINFO* pdi;
  SUBDIRINFO* dir;
};

TEST_F(EntryColors, CombineTagsAttributesRulesAndNormal) {
  // ATTR-H has no foreground before its ON and so sets neither half. That is why hidden.dat gets
  // no cyan: ATTR-A gives foreground 0 and the HIDDEN.DAT rule fills in background 4, which makes
  // 0x40.
  apply(utf8("EXE: BRI GRE\nATTR-R: RED\nATTR-H: ON CYA\nATTR-A: BLA\nHIDDEN.DAT: YEL ON RED\nTAGN: BRI WHI ON MAG\n"));
  EXPECT_EQ(0x1E, EntryColor(dir, 0)) << "nothing applies: NORMAL";
  EXPECT_EQ(0x1A, EntryColor(dir, 1)) << "the rule's foreground on NORMAL's background";
  EXPECT_EQ(0x14, EntryColor(dir, 2)) << "the attribute colour comes before the rules";
  EXPECT_EQ(0x40, EntryColor(dir, 3)) << "archive gives the foreground, the rule the missing background";
  EXPECT_EQ(0x1E, EntryColor(dir, 4)) << "without long tags a tagged file shows its own colour";
  gfLongTags = TRUE;
  EXPECT_EQ(0x5F, EntryColor(dir, 4));
  EXPECT_EQ(0x1E, EntryColor(dir, 9)) << "past the list: NORMAL";
  gwFileColours = 1;
  EXPECT_EQ(0x1E, EntryColor(dir, 1)) << "file colours switched off";
}

TEST_F(EntryColors, DirectoryEntriesTakeTheDirectoryAttributeColours) {
  apply(utf8("DATTR-H: RED\nDATTR-R: GRE\n"));
  gafDirEntries[0] = TRUE;
  // Position 0 lies within this count and gets an attribute colour, while 5 is past it.
  gView.count = 3;
  SUBDIRINFO* hidden = AddTestDir(pdi->psiRoot, u"hid");
  hidden->wAttrib |= FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY;
  EXPECT_EQ(0x14, EntryColor(hidden, 0)) << "hidden is tried before read-only";
  EXPECT_EQ(0x1E, EntryColor(dir, 0));
  EXPECT_EQ(0x1E, EntryColor(hidden, 5)) << "past the list: DIRECTORY";
  // The count was set by hand, so it is taken back by hand.
  gView.count = 0;
}

TEST_F(EntryColors, SwapsToBlackAndWhiteAndBack) {
  BYTE normal = gAttrNormal, bar = gAttrBar, frames = gAttrFrames;
  EXPECT_EQ(0x1029, SwapColorSets());
  EXPECT_TRUE(gfMonoColours);
  EXPECT_EQ(0xF0, gAttrNormal);
  EXPECT_EQ(0x0F, gAttrBar);
  EXPECT_EQ(0xF0, gAttrClock) << "the clock follows the frames";
  SwapColorSets();
  EXPECT_FALSE(gfMonoColours);
  EXPECT_EQ(normal, gAttrNormal);
  EXPECT_EQ(bar, gAttrBar);
  EXPECT_EQ(frames, gAttrClock);
}

// The colour file is a settings file: it is read from the folder the program was started in,
// as QDR.INI and QNOLOG.INI are.
TEST_F(ColorFile, IsReadFromTheStartFolder) {
  testing_fs::TempTree tree;
  testing_fs::DriveMap map("T=" + tree.path());
  for (const char* d : {"start", "prog"}) mkdir((tree / d).c_str(), 0755);
  std::ofstream(tree / "start/QCOLORS.INI") << "NORMAL: BRI WHI ON BLU\r\n";
  wcscpy(gszStartDir, u"T:\\start\\");
  wcscpy(gszProgramDir, u"T:\\prog\\");
  wcscpy(gszDataDir, u"T:\\prog\\");
  // With both names empty, LoadColorFile() has to look for the file itself. Only the start folder
  // holds one, so the path it finds shows where it looked.
  gszColorFile[0] = gszColorFileOption[0] = 0;
  EXPECT_EQ(1, LoadColorFile());
  EXPECT_EQ(u"T:\\start\\QCOLORS.INI", std::u16string(gszColorFile));
  EXPECT_EQ(0x1F, gAttrNormal);
  // Later tests must not inherit paths on this test's own T: mapping.
  gszColorFile[0] = gszStartDir[0] = gszProgramDir[0] = gszDataDir[0] = 0;
}

}  // namespace
