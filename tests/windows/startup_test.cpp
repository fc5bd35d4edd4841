/*
 * Checks the way from a command line to the first screen: options become settings, named disks and
 * folders become an ordered start list, the tree window's frame is drawn and the first disk's root
 * becomes the current folder. The option pass leaves its results in globals that outlive a test,
 * so its tests run between two resets of those globals and read them back after parsing. What the
 * pass prints is captured and compared too, since a rejected option shows itself only there. The
 * start list, the usage text, the first screen and the current folder each have a test of their
 * own, which calls the function directly.
 */
#include "windows/startup.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "commands/macros.h"
#include "commands/qaap.h"
#include "commands/qlogfile.h"
#include "common/temptree.h"
#include "core/filespec.h"
#include "core/logging.h"
#include "core/model.h"
#include "core/nolog.h"
#include "core/options.h"
#include "core/startup.h"
#include "fs/copy.h"
#include "fs/readdir.h"
#include "settings/options.h"
#include "core/sort.h"
#include "core/treelines.h"
#include "platform/pathmap.h"
#include "platform/wstr.h"
#include "ui/history.h"
#include "ui/progress.h"
#include "ui/screen.h"
#include "ui/services.h"
#include "views/fileframe.h"
#include "views/filelayout.h"
#include "views/views_support.h"

namespace {

// The option pass on a command line; its printed lines come back.
std::string parse(std::vector<std::u16string> args) {
  // The program name has to go in before the pointers are taken below: inserting can move the
  // strings and leave earlier pointers dangling. It also makes the first element of `args`
  // argument 1, which matters for options such as /? that depend on their place.
  args.insert(args.begin(), u"qdr64");
  std::vector<WCHAR*> argv;
  // The pointers lead into this function's own copy of the strings, which is gone once the caller
  // has the result. A setting that kept such a pointer instead of the text would dangle by the
  // time a test reads it.
  for (auto& a : args) argv.push_back(a.data());
  // Anything still buffered from before must leave first, or it could turn up in the captured
  // text, which the tests compare whole.
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  ParseCommandLine(int(argv.size()), argv.data());
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

// Puts the globals the options write back to a known start before each test, and again afterwards
// so that later tests in the same program do not inherit them. A test that parses several
// independent command lines must call reset() between them itself. gwLogLevels and gfUseCopyApi
// are not covered: a test that changes them has to set them back.
class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  static void reset() {
    gStart = STARTOPTIONS{};
    // 0x7FFF is the state /AUTO returns to, and it differs from the other outcomes tested: a plain
    // number such as 43, 0xFFFF for a maximised screen and 0 for /COLS:MAX. A case can therefore
    // tell an untouched size from a set one: /MAX:+2:-1 ends with gnRows at 0xFFFF, /MAX=+2 leaves
    // it at 0x7FFF.
    gnRows = gnCols = 0x7FFF;
    gScreenOptions.sRowAdjust = gScreenOptions.sColAdjust = 0;
    gnRowsList = gnColsList = 0;
    gConsoleOptions.bTitleFlags = 0;
    gConsoleOptions.nTitleParts = gConsoleOptions.nTitleTexts = 0;
    gaSort[0].file = gaSort[0].dir = SORTREC{};
    gszEditor[0] = gszViewer[0] = 0;
    gnViewCodePage = 0;
    gbDefaultPathMode = 0;
    gQaapMode = {};
    // Only a negative count is replaced; a count of zero or more stays as it is.
    if (gnNoLogEntries < 0) gnNoLogEntries = 0;  // /QN switched the list off
    gConsoleOptions.fBeep = 1;
    gProgressOptions.fTiming = 1;
    gKeyOptions.fLegacyKeys = 0;
    // /gk exchanges these two marks, so both need their starting values for its case to mean
    // anything.
    gwNotLoggedMark = u'+';
    gwFilesOnlyMark = u'\u00B7';
    // A path entry alone turns this 2 into 0. That is what gives the /LF case its sense: with /LF
    // and D:\x together the value must still be 2.
    gwLogMethod = 2;
    gszQlogFile[0] = 0;
    gfKeyLog = 0;
    gKeyLog = {};
    gfSplitSortDifferent = gfTreeSortByNumber = FALSE;
    InitFileSpecSlots();
    // Written after the slots are set up, so that the first pane's filter is *.* whatever that
    // call left there. The /QF test relies on this text to see that nothing changed.
    wcscpy(gaszSpecText[0], u"*.*");
    histFreeAll();  // /QF reads the filter history
  }
};

// Each row is a command line of its own, parsed from the reset state, with arguments taking effect
// from left to right: /PMF followed by /PMR ends with mode 3. In /ROWS:43:50:MAX the word MAX is
// not counted in the list, so gnRowsList is 2 and the start height is the first number, 43.
TEST_F(CommandLine, OptionsSetTheirSettings) {
  const struct {
    const char* what;
    std::vector<std::u16string> args;
    // Evaluated after the parse. Rows that simply return true rest on the printed text alone.
    std::function<bool()> holds;
    // Compared in full, so an empty text also demands that the option is accepted without a word.
    const char* printed;
  } cases[] = {
      {"/sdn acts as /SDN", {u"/sdn"}, [] { return gaSort[0].dir.bCriterion == SORT_NAME; }, ""},
      {"/SDS sorts directories by size", {u"/SDS"}, [] { return gaSort[0].dir.bCriterion == SORT_SIZE; }, ""},
      {"/ss sorts files by size", {u"/ss"}, [] { return gaSort[0].file.bCriterion == SORT_SIZE; }, ""},
      {"/SDT after /SS leaves the file order", {u"/SS", u"/SDT"},
       [] { return gaSort[0].file.bCriterion == SORT_SIZE && gaSort[0].dir.bCriterion == SORT_TIME; }, ""},
      {"/OD and /ODD turn both orders round and keep their criteria", {u"/SS", u"/SDT", u"/OD", u"/ODD"},
       [] {
         return gaSort[0].file.fDescending == 1 && gaSort[0].dir.fDescending == 1 &&
                gaSort[0].file.bCriterion == SORT_SIZE && gaSort[0].dir.bCriterion == SORT_TIME;
       }, ""},
      {"/OA and /ODA turn them back", {u"/OD", u"/ODD", u"/OA", u"/ODA"},
       [] { return gaSort[0].file.fDescending == 0 && gaSort[0].dir.fDescending == 0; }, ""},
      {"/ODD alone leaves the file order ascending", {u"/ODD"},
       [] { return gaSort[0].file.fDescending == 0 && gaSort[0].dir.fDescending == 1; }, ""},
      {"/e keeps the case of its command", {u"/eMyEdit -X"}, [] { return std::string(gszEditor) == "MyEdit -X"; }, ""},
      {"/V names the viewer and leaves the editor", {u"/Vless -R"},
       [] { return std::string(gszViewer) == "less -R" && !gszEditor[0]; }, ""},
      {"/CP: sets the viewer's code page", {u"/CP:850"}, [] { return gnViewCodePage == 850; }, ""},
      {"/PMF makes the full path the default path mode", {u"/PMF"}, [] { return gbDefaultPathMode == 1; }, ""},
      {"/PMC makes it the current one", {u"/PMC"}, [] { return gbDefaultPathMode == 2; }, ""},
      {"/PMR makes it the relative one", {u"/PMF", u"/PMR"}, [] { return gbDefaultPathMode == 3; }, ""},
      {"/QB turns the program interface on in its current form", {u"/QB"},
       [] { return gQaapMode.fActive == 1 && gQaapMode.fUtf8 == 1; }, ""},
      {"/QB1 turns it on in its first form", {u"/QB1"}, [] { return gQaapMode.fActive == 1 && gQaapMode.fUtf8 == 0; }, ""},
      {"/QN switches the never-log list off", {u"/QN"}, [] { return gnNoLogEntries == -1; }, ""},
      {"/b turns beeps off", {u"/b"}, [] { return gConsoleOptions.fBeep == 0; }, ""},
      {"/deb in lower case is passed over silently", {u"/deb"}, [] { return !gConsoleOptions.fDebug; }, ""},
      {"/? after the first argument is invalid", {u"/B", u"/?"}, [] { return true; },
       "/? - Invalid option, ignored.  (Use /? for a list)\n"},
      {"an unknown option is reported and ignored", {u"/zap"}, [] { return true; },
       "/zap - Invalid option, ignored.  (Use /? for a list)\n"},
      {"/MAX +2:-1 sets both adjustments without maximising", {u"/MAX", u"+2:-1"},
       [] { return gScreenOptions.sRowAdjust == 2 && gScreenOptions.sColAdjust == -1 && gnRows == 0x7FFF; }, ""},
      {"/MAX:+2:-1 sets them and maximises", {u"/MAX:+2:-1"},
       [] { return gScreenOptions.sRowAdjust == 2 && gScreenOptions.sColAdjust == -1 && gnRows == 0xFFFF; }, ""},
      {"/MAX=+2 sets the row adjustment only", {u"/MAX=+2"},
       [] { return gScreenOptions.sRowAdjust == 2 && gScreenOptions.sColAdjust == 0 && gnRows == 0x7FFF; }, ""},
      {"/ROWS:43:50:MAX lists 43 and 50 and starts with 43", {u"/ROWS:43:50:MAX"},
       [] { return gnRowsList == 2 && gawRowsList[1] == 50 && gnRows == 43; }, ""},
      {"/5 gives 50 rows of 96 columns", {u"/5"}, [] { return gnRows == 50 && gnCols == 96; }, ""},
      {"/AUTO after /5 takes the console's size again", {u"/5", u"/AUTO"}, [] { return gnRows == 0x7FFF && gnCols == 0x7FFF; }, ""},
      {"/COLS:100:120 lists both, starts with 100 and leaves the rows", {u"/5", u"/COLS:100:120"},
       [] { return gnColsList == 2 && gawColsList[1] == 120 && gnCols == 100 && gnRows == 50; }, ""},
      {"/COLS:MAX asks for the widest screen", {u"/COLS:MAX"}, [] { return gnColsList == 0 && gnCols == 0 && gnRows == 0x7FFF; }, ""},
      {"/MAX then /ROWS:43 keeps the screen maximised", {u"/MAX", u"/ROWS:43"},
       [] { return gnRowsList == 1 && gawRowsList[0] == 43 && gnRows == 0xFFFF && gnCols == 0x7FFF; }, ""},
      {"/TOPV sets three title parts and no text", {u"/TOPV"},
       [] { return gConsoleOptions.nTitleParts == 3 && gConsoleOptions.nTitleTexts == 0 && gConsoleOptions.bTitleFlags == (0x03 | 0x13 | 0x08); }, ""},
      {"/T with a text stores it", {u"/TMy Title"},
       [] { return gConsoleOptions.nTitleTexts == 1 && std::u16string(gConsoleOptions.aszTitleText[0]) == u"My Title"; }, ""},
      {"two filters form one list", {u"*.txt", u"*.doc"}, [] { return std::u16string(gaszSpecText[0]) == u"*.txt,*.doc"; }, ""},
      {"a filter with a blank is quoted", {u"a b*.txt"}, [] { return std::u16string(gaszSpecText[0]) == u"\"a b*.txt\""; }, ""},
      {"/L3 D: gives a level limit", {u"/L3", u"D:"},
       [] { return gStart.levelLimit && gwLogLevels == 3 && gStart.entries == std::vector<std::u16string>{u"D:"}; }, ""},
      {"a path entry logs root only and keeps its case", {u"D:\\Data\\Mixed"},
       [] { return gwLogMethod == 0 && gStart.entries == std::vector<std::u16string>{u"D:\\Data\\Mixed"}; }, ""},
      {"/LF wins over a path entry", {u"/LF", u"D:\\x"}, [] { return gwLogMethod == 2; }, ""},
      {"/SSD gives the split panes their own orders", {u"/SSD"}, [] { return gfSplitSortDifferent == TRUE; }, ""},
      {"/SSS gives them one order", {u"/SSD", u"/SSS"}, [] { return gfSplitSortDifferent == FALSE; }, ""},
      {"/STM sorts the tree by number", {u"/STM"}, [] { return gfTreeSortByNumber == TRUE; }, ""},
      {"/STN sorts the tree by name", {u"/STM", u"/STN"}, [] { return gfTreeSortByNumber == FALSE; }, ""},
      {"/KBRZ logs the keys with the current directory", {u"/KBRZ"}, [] { return gfKeyLog == 1 && gKeyLog.fTrace == 1; }, ""},
      {"/NOAPI turns the system copy off", {u"/NOAPI"}, [] { return gfUseCopyApi == 0; }, ""},
      {"/qp takes the times off the progress line", {u"/qp"}, [] { return gProgressOptions.fTiming == 0; }, ""},
      {"/gk takes the legacy keys and exchanges the tree's two marks", {u"/gk"},
       [] { return gKeyOptions.fLegacyKeys && gwFilesOnlyMark == u'+' && gwNotLoggedMark == u'\u00B7'; }, ""},
      {"/API is deprecated", {u"/API"}, [] { return true; },
       "/API - Deprecated option.  (The Win32 API copy is now the default)\n"},
      {"/qv keeps the case of its path", {u"/qvC:\\Logs\\Mixed.QLOG"},
       [] { return std::u16string(gszQlogFile) == u"C:\\Logs\\Mixed.QLOG"; }, ""},
      {"/QV takes a host path", {u"/QV/var/Logs/x.qlog"},
       [] { return std::u16string(gszQlogFile) == u"C:\\var\\Logs\\x.qlog"; }, ""},
      {"a host path that names no folder is an unknown option", {u"/no/such/folder/here"}, [] { return gStart.entries.empty(); },
       "/no/such/folder/here - Invalid option, ignored.  (Use /? for a list)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // SetUp ran once for the whole table; without this a row would start from the settings of the
    // row before, for example with /OD's descending order still on.
    reset();
    // These two start at values their options must change: /L3 turns -1 into 3, /NOAPI turns 1
    // into 0.
    gwLogLevels = -1;
    gfUseCopyApi = 1;
    // The parse has to come before the check of the settings. It works on a copy of the arguments,
    // so the table stays as written, and a failure here still lets the remaining rows run.
    EXPECT_EQ(std::string(c.printed), parse(c.args));
    EXPECT_TRUE(c.holds());
  }
  // reset() does not touch these two, so the last row's values would otherwise reach later tests.
  gwLogLevels = -1;
  gfUseCopyApi = 1;
}

// /QF puts the newest filter of the history in force for the first pane; without a history the
// filter stays as it was.
TEST_F(CommandLine, QfTakesTheNewestFilterOfTheHistory) {
  // The fixture has just emptied the history, so this is the case without one.
  EXPECT_EQ("", parse({u"/QF"}));
  EXPECT_EQ(std::u16string(u"*.*"), std::u16string(gaszSpecText[0]));
  histAddItem(HIST_FILESPEC, u"*.doc");
  // Added last, so this is the newest. It is a list of two filters and must arrive whole, comma
  // included; *.doc in the result would mean the older entry was taken.
  histAddItem(HIST_FILESPEC, u"*.log,*.txt");
  EXPECT_EQ("", parse({u"/QF"}));
  EXPECT_EQ(std::u16string(u"*.log,*.txt"), std::u16string(gaszSpecText[0]));
  histFreeAll();
}

// A folder of this system named as the shell gives it is a start entry, like one after "--", even
// where its name begins like an option that takes a value ("/tmp/..." like "/T"); every printed
// line makes the start wait for Enter so that it is read before the screen opens.
TEST_F(CommandLine, AnExistingHostFolderIsAStartEntry) {
  testing_fs::TempTree folder;
  // The folder must really exist: a host path that names no folder is reported as an invalid
  // option instead. The capital letter shows that the entry keeps its case.
  mkdir((folder / "Sub").c_str(), 0755);
  const std::u16string host = utf8ToWide(folder / "Sub");
  EXPECT_EQ("", parse({host}));
  EXPECT_EQ(std::vector<std::u16string>{hostToDrivePath(folder / "Sub")}, gStart.entries);
  EXPECT_EQ(0, gwLogMethod);
  EXPECT_EQ(0, gConsoleOptions.nTitleTexts) << "not a title";
  EXPECT_FALSE(gStart.reported);
  // Runs on the state the first parse left, without a reset. The flag was false a moment ago, so
  // it is the line printed for /zap that raises it.
  parse({u"/zap"});
  EXPECT_TRUE(gStart.reported);
}

TEST_F(CommandLine, HostPathsAfterTheMarkAreStartEntriesOnTheirDrive) {
  parse({u"--", u"/"});
  EXPECT_EQ(std::vector<std::u16string>{u"C:\\"}, gStart.entries);
  EXPECT_EQ(0, gwLogMethod);
}

TEST(StartList, TheFirstOneNamedIsLoggedLastAndStaysCurrent) {
  // The first entry moves to the end and the others keep their order: D, E, F becomes E, F, D. The
  // letter in the second argument does not appear in the result while there are entries; with
  // none, it comes back alone and without a colon.
  EXPECT_EQ((std::vector<std::u16string>{u"E:", u"D:"}), StartListInLogOrder({u"D:", u"E:"}, u'C'));
  EXPECT_EQ((std::vector<std::u16string>{u"E:", u"F:", u"D:"}), StartListInLogOrder({u"D:", u"E:", u"F:"}, u'C'));
  EXPECT_EQ(std::vector<std::u16string>{u"C"}, StartListInLogOrder({}, u'C')) << "no entry: the default drive";
}

TEST(Usage, IsAnsweredBeforeTheTerminalCheckWithExitCodeTwo) {
  // All three spellings count as a request for help when they are the first argument. Further
  // along the line /? is an invalid option, as the table above shows.
  for (const char16_t* first : {u"/?", u"/help", u"?"}) {
    // wmain takes writable strings, so each round gets fresh buffers, which must live until the
    // call returns.
    std::u16string program = u"qdr64", arg = first;
    WCHAR* argv[] = {program.data(), arg.data(), nullptr};
    testing::internal::CaptureStdout();
    EXPECT_EQ(2, wmain(2, argv));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find(" Usage: QDR [/video mode] [/progs] [/options] [A..Z|path|filter] [/K[macro]]"));
    EXPECT_NE(std::string::npos, out.find("    /SDV - Sort directories by Value."));
    EXPECT_NE(std::string::npos, out.find("    /ROWS:nn[:nn:nn] - Screen heights in rows to be used for Alt-F9."));
    EXPECT_NE(std::string::npos, out.find(" [-- path ...]:")) << "the host-path form";
  }
}

}  // namespace

namespace {

// The first screen is the tree window's: the divider above the small file window holds the file
// window's sort indicator, and the tree's key bar is shown; no indicator stands on a row of its own.
class FirstScreen : public ViewTest {};

TEST_F(FirstScreen, IsTheTreeWindowsFrameWithItsDividerAndKeyBar) {
  LayoutFileWindow(-1);
  // Any value other than SCREEN_TREE would do, so that the check below proves that the drawing set
  // it.
  gScreenState = SCREEN_NONE;  // as at start, before any window runs
  gwLogMethod = 0;
  DrawFirstScreen();
  EXPECT_EQ(gScreenState, SCREEN_TREE);
  // The divider is the row just above gyTreeEnd. Reading the position from the layout keeps the
  // test independent of the screen's height.
  const std::u16string divider = row(WORD(gyTreeEnd - 1));
  EXPECT_EQ(divider.substr(0, 2), u"\u251C\u2500") << wideToUtf8(divider);
  // Guards the two indexed reads below, which count from the right edge: with gxLast at 99 they
  // look at columns 73 and 78. A shorter row would be read past its end.
  ASSERT_GT(divider.size(), size_t(gxLast - 21));
  EXPECT_EQ(divider[gxLast - 26], u'\u2524') << "the indicator's joint, on the divider";
  EXPECT_EQ(divider[gxLast - 21], u'\u2524') << "the divider's end at the panel";
  EXPECT_EQ(row(gyCmd1).substr(0, 4), u"TREE");
}

// Once the first disk is current, the program's current folder is that disk's root.
TEST(StartUp, TheCurrentFolderBecomesTheCurrentDisksRoot) {
  testing_fs::TempTree tree;
  testing_fs::DriveMap map("T=" + tree.path());
  mkdir((tree / "sub").c_str(), 0755);
  // Starting below the root makes the move visible. If this failed, the final comparison would say
  // nothing about the function, hence the assertion.
  ASSERT_TRUE(SetCurrentDirectoryW(u"T:\\sub"));
  // Only the drive letter is filled in, so the root has to be worked out from that alone.
  DISKINFO disk{};
  disk.cDrive = u'T';
  DISKINFO* saved = gView.pdi;
  gView.pdi = &disk;
  EnterCurrentDiskRoot();
  // Put back before any check that can leave the test early: `disk` is a local, and the view must
  // not keep pointing to it.
  gView.pdi = saved;
  WCHAR folder[MAX_PATH] = {};
  ASSERT_NE(0u, GetCurrentDirectoryW(MAX_PATH, folder));
  EXPECT_EQ(std::u16string(u"T:\\"), folder);
}

}  // namespace
