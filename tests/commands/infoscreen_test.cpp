// The information screen and the available-space prompt, with the system's facts injected.
#include "commands/infoscreen.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "commands/logdisk.h"
#include "commands/uphooks.h"
#include "core/filespec.h"
#include "core/ring.h"
#include "common/temptree.h"
#include "drive_support.h"
#include "platform/wstr.h"

namespace {

// Stands in for the machine's own facts so that the page can be compared cell by cell. The page
// shows these 16,384,000,000 bytes as 16,000 MB, so its MB is 1,024,000 bytes, and a load of 75
// appears as 25% free.
void testFacts(INFOSYSTEM* f) {
  f->fMemory = true;
  f->qwTotalPhys = 16384000ULL * 1000;
  f->qwAvailPhys = 4096000ULL * 1000;
  f->dwMemoryLoad = 75;
  f->dwCpuMhz = 3600;
  f->fCpuName = true;
  // The leading blanks and the runs of blanks are deliberate: the page squeezes them and breaks
  // the name between words, giving "Example Processor Model" and "9000 with Eight Cores" on two
  // rows.
  f->cpuName = u"  Example   Processor Model 9000 with  Eight Cores";
  f->computer = u"testhost";
  f->user = u"tester";
  f->dwJoinStatus = 3;
  f->joinName = u"example.org";
  f->nScreenWidth = 800;
  f->nScreenHeight = 480;
}

// Swaps the fact source around each test and gives the home folder two files of known size, 100
// and 5,000 bytes, from which the file figures on the page follow.
class InfoScreen : public DriveTest {
 protected:
  void SetUp() override {
    DriveTest::SetUp();
    gCommandsUpHooks.infoSystemFacts = testFacts;
    testing_fs::writeFile(home + "/a", std::string(100, 'a'));
    testing_fs::writeFile(home + "/b", std::string(5000, 'b'));
  }
  void TearDown() override {
    gCommandsUpHooks.infoSystemFacts = saved_;
    DriveTest::TearDown();
  }
  // Returns rows from to to, both included, of the captured screen without their trailing blanks.
  // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the erase leaves an
  // empty string.
  std::vector<std::u16string> page(WORD from, WORD to) const {
    std::vector<std::u16string> rows;
    for (WORD r = from; r <= to; ++r) {
      std::u16string t = shown[r];
      t.erase(t.find_last_not_of(u' ') + 1);
      rows.push_back(t);
    }
    return rows;
  }

 private:
  // Initialised when the fixture is constructed, before SetUp installs testFacts, so it holds the
  // hook that was in force earlier.
  void (*saved_)(INFOSYSTEM*) = gCommandsUpHooks.infoSystemFacts;
};

TEST_F(InfoScreen, ShowsTheVolumeTheLoggedFilesAndTheSystem) {
  // D is logged last and so becomes the current disk; E stays in the ring, which gives the bottom
  // line its "< > Select drive".
  ASSERT_EQ(0, LogDisk(u'E', 0, 0, 1));
  ASSERT_EQ(0, LogDisk(u'D', 0, 0, 1));
  EXPECT_EQ(0, whenShown([] { return int(ShowInfoScreen(nullptr)); }, 2, u"DISK STATISTICS", u"\x1b"));
  // The figures hang together. Used space is capacity less available. In 4,096-byte clusters the
  // files waste 3,996 and 3,192 bytes, the 7,188 of slack. Other overhead is used space less 5,100
  // and 7,188. Total sectors is 2,199,023,255,552 / 512 = 4,294,967,296, one more than 32 bits can
  // hold. The box is 80 columns wide, centred in 100 by an indent of 10.
  std::vector<std::u16string> golden = {
      u"          \u250c" + std::u16string(78, u'\u2500') + u"\u2510",
      u"          \u2502 DISK STATISTICS                        LOGGED FILE STATISTICS                \u2502",
      u"          \u2502 Disk drive  D:HOME                                                           \u2502",
      u"          \u2502 File system ext4                       Filter                                \u2502",
      u"          \u2502                                                                              \u2502",
      u"          \u2502                                        Logged files                  2 files \u2502",
      u"          \u2502 Capacity      2,199,023,255,552 bytes                            5,100 bytes \u2502",
      u"          \u2502 Available         1,610,612,736 bytes  Matching files                2 files \u2502",
      u"          \u2502 Used space    2,197,412,642,816 bytes                            5,100 bytes \u2502",
      u"          \u2502 Slack space               7,188 bytes  Tagged files                  0 files \u2502",
      u"          \u2502 Other overhead2,197,412,630,528 bytes                                0 bytes \u2502",
      u"          \u2502 Cluster size              4,096 bytes                                        \u2502",
      u"          \u2502 Sector size                 512 bytes                                        \u2502",
      u"          \u2502                                                                              \u2502",
      u"          \u2502 Total sectors     4,294,967,296        Directories logged            1       \u2502",
      u"          \u2502 Total clusters      536,870,912        Displayed files               2 files \u2502",
      u"          \u2502                                                                  5,100 bytes \u2502",
      u"          \u2502 Sectors/cluster               8        Average size              2,550 bytes \u2502",
      u"          \u2502                                                                              \u2502",
      u"          \u2502 SYSTEM INFORMATION                     DISPLAY INFORMATION  (Terminal)       \u2502",
      u"          \u2502 RAM total    16,000 MB                 Cols 100  Rows  30  List height  24   \u2502",
      u"          \u2502 RAM free      4,000 MB (25%)           Files/page   0  Name.ext length   0   \u2502",
      u"          \u2502 Commit total                           Screen resolution 800 x 480           \u2502",
      u"          \u2502 Commit peak                                                                  \u2502",
      u"          \u2502 CPU speed     3,600 MHz                LOGON INFORMATION                     \u2502",
      u"          \u2502 CPU type      Example Processor Model  Computer name   testhost              \u2502",
      u"          \u2502               9000 with Eight Cores    User login name tester                \u2502",
      u"          \u2514" + std::u16string(78, u'\u2500') + u"\u2518",
      u"                                < > Select drive  F1 Help  F3 Refresh  Esc Cancel  \u25c4\u2500\u2518 OK",
  };
  EXPECT_EQ(golden, page(1, 29));
  EXPECT_EQ(u"Quadrl64 v2.9.12", shown[0].substr(12, 16));
  EXPECT_EQ(u'D', WCHAR(gView.pdi->cDrive));
}

TEST_F(InfoScreen, StepsThroughTheRingAndEnterMovesOn) {
  ASSERT_EQ(0, LogDisk(u'E', 0, 0, 1));
  ASSERT_EQ(0, LogDisk(u'D', 0, 0, 1));
  DISKINFO* d = gView.pdi;
  // Queued before the screen opens, so the screen reads it first and steps from D to E; the wait
  // for E:STICK then shows that the step was made before the closing key goes in.
  type(u".");
  EXPECT_EQ(0, whenShown([] { return int(ShowInfoScreen(nullptr)); }, 3, u"E:STICK", u"\x1b"));
  EXPECT_EQ(d, gView.pdi) << "Esc keeps the current disk";
  type(u".");
  // Enter hands the step key back as the result instead of 0.
  EXPECT_EQ('.', whenShown([] { return int(ShowInfoScreen(nullptr)); }, 3, u"E:STICK", u"\r"));
  // In this ring of two the disk before E is D. One step forward from there arrives at the disk
  // that was shown.
  EXPECT_EQ(FindVolumeByLetter(u'E')->pdiPrev, gView.pdi) << "one before the shown disk";
}

// The filter's text ends before the box's right edge: one wider than 30 columns keeps 27 and ends
// in U+25BA, a wide character taking two columns.
TEST_F(InfoScreen, TheFilterTextStaysInsideTheBox) {
  ASSERT_EQ(0, LogDisk(u'D', 0, 0, 1));
  const std::u16string kept = gaszSpecText[0];
  // Twenty wide characters need 40 columns. Of the 27 kept, thirteen characters fill 26 and a
  // fourteenth would not fit, so one blank precedes the mark. Fifteen need exactly 30 and stay
  // whole. The captured row repeats a wide character in both its cells, hence 26 and 30 in the
  // expected text.
  const struct {
    std::u16string spec;
    std::u16string shown;
  } cases[] = {{u"*.txt", u"*.txt"},
               {std::u16string(20, u'\u6F22'), std::u16string(26, u'\u6F22') + u" \u25BA"},
               {std::u16string(15, u'\u6F22'), std::u16string(30, u'\u6F22')}};
  for (const auto& c : cases) {
    SCOPED_TRACE(wideToUtf8(c.spec));
    wcscpy(gaszSpecText[0], c.spec.c_str());
    EXPECT_EQ(0, whenShown([] { return int(ShowInfoScreen(nullptr)); }, 2, u"DISK STATISTICS", u"\x1b"));
    const size_t at = shown[4].find(u"Filter");
    ASSERT_NE(std::u16string::npos, at);
    // The field starts 7 columns after the label's first letter: six for "Filter" and one blank.
    std::u16string field = shown[4].substr(at + 7, 30);
    field.erase(field.find_last_not_of(u' ') + 1);
    EXPECT_EQ(c.shown, field);
    // Row 2 holds plain labels, so its right edge is the reference; a filter text that ran too
    // wide would move or overwrite the edge on row 4.
    EXPECT_EQ(shown[2].find_last_of(u'\u2502'), shown[4].find_last_of(u'\u2502')) << "the box's right edge";
  }
  wcscpy(gaszSpecText[0], kept.c_str());
}

// A location wider than the box's 65 columns keeps 64 and ends in U+25BA; a wide character takes
// two columns, and the box's right edge stays.
TEST_F(InfoScreen, ALongLocationStaysInsideTheBox) {
  std::string folder = home + "/";
  // Forty wide characters take 80 columns, so the folder's name alone exceeds the 65 available,
  // whatever the length of the path before it. In UTF-8 it is 120 bytes.
  for (int i = 0; i < 40; ++i) folder += "\xE6\xBC\xA2";  // U+6F22
  mkdir(folder.c_str(), 0755);
  // The mapping has to stay alive through both the logging and the screen, since T stands for the
  // long folder.
  testing_fs::DriveMap map("T=" + folder);
  ASSERT_EQ(0, LogDisk(u'T', 0, 0, 1));
  EXPECT_EQ(0, whenShown([] { return int(ShowInfoScreen(nullptr)); }, 2, u"DISK STATISTICS", u"\x1b"));
  const std::u16string& text = shown[5];
  ASSERT_NE(std::u16string::npos, text.find(u"Location"));
  const size_t edge = text.find_last_of(u'\u2502');
  EXPECT_EQ(shown[2].find_last_of(u'\u2502'), edge) << "the box's right edge";
  ASSERT_NE(std::u16string::npos, edge);
  // The box is 78 columns wide inside; 13 go to the margin and label and 65 to the location, so a
  // cut text puts its mark directly against the edge.
  EXPECT_EQ(u'\u25BA', text[edge - 1]) << "the cut mark in the last column";
}

TEST_F(InfoScreen, ASmallConsoleShowsTheShortPage) {
  // The full page needs 30 rows, with its bottom edge on row 28, so 25 rows force the shorter one.
  // At 80 columns the box has no indent, and its corner is in column 0.
  openSized(80, 25);
  ASSERT_EQ(0, LogDisk(u'D', 0, 0, 1));
  EXPECT_EQ(0, whenShown([] { return int(ShowInfoScreen(nullptr)); }, 2, u"DISK STATISTICS", u"\x1b"));
  EXPECT_EQ(u"\u2514", shown[23].substr(0, 1)) << "the bottom edge on row 23";
  EXPECT_EQ(-1, findRow(u"CPU")) << "no processor lines";
  EXPECT_EQ(std::u16string::npos, shown[22].find(u"Select drive")) << "one disk: nothing to select";
}

TEST_F(InfoScreen, AvailableSpaceAsksForALetter) {
  unsigned beeps = conHeadlessBeeps();
  // Q is refused with a beep and the prompt keeps waiting, E shows its figure, N asks for the next
  // media and Enter leaves. No disk is logged first: the prompt works from the letter alone.
  type(u"qen\r");
  EXPECT_EQ(1, ShowAvailableSpace());
  EXPECT_EQ(beeps + 1, conHeadlessBeeps()) << "Q is no drive";
  std::u16string row = rowText(gyCmd1);
  EXPECT_EQ(u"AVAILABLE SPACE on disk: E:          734,003,200 Bytes", row.substr(0, 54));
  EXPECT_GE(findOnRow(gyMsg, u"Next media"), 0) << "a removable drive";
  type(u"dn\x1b");
  EXPECT_EQ(1, ShowAvailableSpace());
  // The count runs on from the start of the test: one beep for Q, one for N on the fixed disk.
  EXPECT_EQ(beeps + 2, conHeadlessBeeps()) << "no Next media on a fixed disk";
  EXPECT_EQ(-1, findOnRow(gyMsg, u"Next media"));
}

// The window under the prompt gets its screen state back on each way out: Esc at the letter,
// and Enter on the figure shown.
TEST_F(InfoScreen, AvailableSpaceGivesTheScreenStateBack) {
  const struct {
    const char* way;
    const char16_t* keys;
  } kCases[] = {{"Esc at the letter", u"\x1b"}, {"Enter on the figure", u"d\r"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.way);
    // Set anew for each way out, so that the second case does not depend on what the first left
    // behind.
    uiSetScreenState(SCREEN_FILES);
    type(c.keys);
    EXPECT_EQ(1, ShowAvailableSpace());
    EXPECT_EQ(SCREEN_FILES, gScreenState.load());
  }
}

}  // namespace
