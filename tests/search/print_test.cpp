// Printing: lines with wrap and margin, the targets (files, the clipboard, the print system's
// destinations and devices), and the tree, a catalogue and files printed through a real print
// scheduler (scripts/test-services.sh) whose output is checked as text.
#include <gtest/gtest.h>

#include <dirent.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <cups/cups.h>

#include "common/console_ui_support.h"
#include "common/screen_support.h"
#include "common/temptree.h"
#include "core/model_support.h"
#include "core/options.h"
#include "core/upkeep.h"
#include "fs/pathsvc.h"
#include "platform/clipboard.h"
#include "platform/printer.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "search/print.h"
#include "search/print_support.h"
#include "search/search_support.h"
#include "search/uphooks.h"
#include "ui/clipboard.h"
#include "ui/errors.h"
#include "ui/history.h"
#include "ui/keys.h"
#include "views/filelayout.h"
#include "views/filelist.h"
#include "views/treepaint.h"

using namespace search_test;

namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(PrintLines, WrapAndMarginCutLinesIntoPieces) {
  struct Case {
    size_t length;
    int wrap, margin;
    int pieces;
    std::string lastPiece;  // as printed, without its line end
  };
  const Case cases[] = {
      {100, 75, 1, 2, std::string(8, ' ') + std::string(33, 'x')},
      {140, 75, 1, 3, std::string(8, ' ') + std::string(6, 'x')},
      {140, 75, 0, 2, std::string(65, 'x')},
      {75, 75, 0, 1, std::string(75, 'x')},
      {10, 0, 1, 1, std::string(8, ' ') + std::string(10, 'x')},
      {0, 80, 0, 1, ""},
  };
  for (const Case& c : cases) {
    PRINTTARGET t{};
    t.pFile = tmpfile();
    std::string line = std::string(c.length, 'x') + "\n";
    EXPECT_EQ(c.pieces, PrintLine(&t, line.c_str(), c.wrap, c.margin, 0)) << c.length;
    rewind(t.pFile);
    std::string out;
    for (int ch; (ch = fgetc(t.pFile)) != EOF;) out += char(ch);
    fclose(t.pFile);
    ASSERT_FALSE(out.empty());
    out.pop_back();
    size_t last = out.rfind('\n');
    EXPECT_EQ(c.lastPiece, last == std::string::npos ? out : out.substr(last + 1)) << c.length;
  }
  PRINTTARGET t{};
  t.pFile = tmpfile();
  EXPECT_EQ(0, PrintLine(&t, "\f", 80, 1, 3));
  fclose(t.pFile);
}

// A volume S: over a fresh folder with the model's records for its files, the print service in
// use and the screen open.
class Printing : public ConsoleUiTest {
 protected:
  void SetUp() override {
    ConsoleUiTest::SetUp();
    ASSERT_TRUE(testPrintServiceRunning()) << "scripts/test-services.sh starts the test print service";
    model_test::ResetModel();
    clipUseDesktopTools(false);
    histFreeAll();
    gfPrintHeaders = 0;
    gHistToggles.bPrintWrap = 0;
    gHistToggles.fPrintMargin = 0;
    gwListLinesPerPage = gwFileLinesPerPage = gwTaggedLinesPerPage = 0;
    root_ = model_test::AddTestVolume('S')->psiRoot;
    gView.psi = root_;
  }
  void TearDown() override {
    gnPendingKeys = 0;
    FreeFileList();
    model_test::ResetModel();
    ConsoleUiTest::TearDown();
  }
  // Files in S:\ (on disk and in the model), the tagged ones tagged in pane 0, and the list.
  void files(const std::vector<std::pair<std::string, std::string>>& contents, const std::vector<bool>& tagged = {}) {
    std::vector<model_test::FileSpec> specs;
    for (size_t i = 0; i < contents.size(); ++i) {
      files_.write(contents[i].first, contents[i].second);
      model_test::FileSpec spec;
      spec.name = std::u16string(contents[i].first.begin(), contents[i].first.end());
      spec.size = contents[i].second.size();
      spec.written = PackDate(2024, 5, 17);
      if (i < tagged.size() && tagged[i]) spec.paneFlags[0] = PF_TAGGED;
      specs.push_back(spec);
    }
    model_test::SetTestFiles(root_, specs);
    BuildDirFileList(FALSE);
  }
  // Enter for the options line (pushed last, read first) after any answers for later questions.
  static void answer(std::initializer_list<KEYCODE> later = {}) {
    for (KEYCODE k : later) kbdPushKey(k);
    kbdPushKey(KEY_ENTER);
  }

  Files files_;
  SUBDIRINFO* root_ = nullptr;
};

TEST_F(Printing, DestinationsByNameAndPort) {
  EXPECT_EQ(2, CountPrinters());
  EXPECT_EQ(std::u16string(u"QdrTest"), std::u16string(PrinterNameByIndex(0)));
  EXPECT_EQ(std::u16string(u""), std::u16string(PrinterNameByIndex(2)));
  WCHAR name[PRINT_TARGET_CHARS + 1] = u"qdrtest2";
  EXPECT_EQ(1, ResolvePrinterName(name));
  EXPECT_EQ(std::u16string(u"QdrTest2"), std::u16string(name));
  // A local printer by its port (the device URI).
  DWORD needed = 0, count = 0;
  (void)EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 5, nullptr, 0, &needed, &count);
  std::vector<BYTE> buffer(needed);
  ASSERT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 5, buffer.data(), needed, &needed, &count));
  auto* info = reinterpret_cast<PRINTER_INFO_5W*>(buffer.data());
  wcscpy(name, info[0].pPortName);
  EXPECT_EQ(1, ResolvePrinterName(name));
  EXPECT_EQ(std::u16string(info[0].pPrinterName), std::u16string(name));
  for (const char16_t* other : {u"CLIP:", u"clip:", u"Windows Drivers"}) {
    wcscpy(name, other);
    EXPECT_EQ(1, ResolvePrinterName(name));
  }
  wcscpy(name, u"notes.txt");
  EXPECT_EQ(0, ResolvePrinterName(name));
}

TEST_F(Printing, AFileToTheDefaultDestination) {
  files({{"doc.txt", "line one\r\nline two\nlast"}});
  wcscpy(gszFilePrintTarget, u"QdrTest");
  answer();
  ASSERT_EQ(CmdDone(), PrintFile(0));
  EXPECT_EQ("line one\r\nline two\r\nlast\r\n\f", printedJob("QdrTest", printLastJobId()));
}

TEST_F(Printing, PrnAndLptAreRawJobsWrittenLikeFiles) {
  files({{"a.txt", "alpha\nbeta\n"}});
  wcscpy(gszFilePrintTarget, u"lpt2");
  answer();
  ASSERT_EQ(CmdDone(), PrintFile(0));
  EXPECT_EQ("alpha\nbeta\n\f", printedJob("QdrTest2", printLastJobId()));
  wcscpy(gszFilePrintTarget, u"PRN");
  answer();
  ASSERT_EQ(CmdDone(), PrintFile(0));
  EXPECT_EQ("alpha\nbeta\n\f", printedJob("QdrTest", printLastJobId()));
}

TEST_F(Printing, TheChooserSendsATextJobThePrintSystemLaysOut) {
  files({{"a.txt", "alpha\tone\nbeta\n"}});
  wcscpy(gszFilePrintTarget, u"Windows Drivers");
  auto saved = gSearchUpHooks.choosePrinter;
  gSearchUpHooks.choosePrinter = [](WCHAR* out) {
    wcscpy(out, u"QdrTest2");
    return 1;
  };
  answer();
  ASSERT_EQ(CmdDone(), PrintFile(0));
  EXPECT_EQ("alpha    one\nbeta\n", printedJob("QdrTest2", printLastJobId()));
  // A cancelled chooser prints nothing and says nothing.
  gSearchUpHooks.choosePrinter = [](WCHAR*) { return 0; };
  DWORD before = printLastJobId();
  answer();
  EXPECT_EQ(CmdCancelled(), PrintFile(0));
  EXPECT_EQ(before, printLastJobId());
  gSearchUpHooks.choosePrinter = saved;
}

TEST_F(Printing, HeadersAndPages) {
  std::string text;
  for (int i = 1; i <= 5; ++i) text += "row " + std::to_string(i) + "\n";
  files({{"pages.txt", text}});
  gfPrintHeaders = 1;
  wcscpy(gszFilePrintTarget, u"out.prn");
  // The options line takes the lines per page from the newest entry of their history.
  histAddItem(HIST_PAGELINES, u"6");
  answer();
  ASSERT_EQ(CmdDone(), PrintFile(0));
  std::string out = slurp(files_.host("out.prn"));
  // Page 1: Path, File and an empty line, then three rows; a form feed; page 2 the same with two.
  EXPECT_NE(std::string::npos, out.find("      Path: S:\\\n"));
  EXPECT_NE(std::string::npos, out.find("      File: pages.txt  "));
  EXPECT_NE(std::string::npos, out.find("Page 1\n\nrow 1\nrow 2\nrow 3\n\f"));
  EXPECT_NE(std::string::npos, out.find("Page 2\n\nrow 4\nrow 5\n\f"));
  EXPECT_NE(std::string::npos, out.find(" .... "));
}

// Lines end at CR LF, a lone CR, LF or NUL; a line longer than the line buffer goes on in the
// next line; a line of the file's own with a form feed makes the pages (and the print ends with a
// form feed); the last line needs no line end.
TEST_F(Printing, LineEndsLongLinesAndTheFilesOwnPages) {
  files({{"ends.txt", std::string("a\r\nb\rc\0d\n", 9) + std::string(600, 'y') + "\ne\ff\nlast"}});
  wcscpy(gszFilePrintTarget, u"ends.prn");
  answer();
  ASSERT_EQ(CmdDone(), PrintFile(0));
  EXPECT_EQ("a\nb\nc\nd\n" + std::string(508, 'y') + "\n" + std::string(92, 'y') + "\ne\ff\nlast\n\f",
            slurp(files_.host("ends.prn")));
}

TEST_F(Printing, AsaControlCharacters) {
  files({{"asa.txt", "1first\n second\n0third\n-fourth\n1fifth\n"}});
  wcscpy(gszFilePrintTarget, u"asa.prn");
  gfFilePrintAsa = 1;
  answer();
  ASSERT_EQ(CmdDone(), PrintFile(0));
  gfFilePrintAsa = 0;
  EXPECT_EQ("first\nsecond\n\nthird\n\n\nfourth\n\ffifth\n", slurp(files_.host("asa.prn")));
}

TEST_F(Printing, ExistingFilesAreAppendedToOrLeftAlone) {
  files({{"src.txt", "new text\n"}});
  files_.write("old.prn", "old text\n");
  gConfig.bAutoRefresh = 1;  // "No": the printed file is not added to the list
  wcscpy(gszFilePrintTarget, u"old.prn");
  answer({'A'});
  ASSERT_EQ(CmdDone(), PrintFile(0));
  EXPECT_EQ("old text\nnew text\n", slurp(files_.host("old.prn")));
  answer({'N'});
  (void)PrintFile(0);
  EXPECT_EQ("old text\nnew text\n", slurp(files_.host("old.prn")));
  answer({'Y'});
  ASSERT_EQ(CmdDone(), PrintFile(0));
  EXPECT_EQ("new text\n", slurp(files_.host("old.prn")));
}

TEST_F(Printing, AFileIsNeverPrintedOntoItself) {
  files({{"self.txt", "keep me\n"}});
  ASSERT_EQ(0, symlink(files_.host("self.txt").c_str(), files_.host("alias.txt").c_str()));
  for (const char16_t* target : {u"self.txt", u"S:\\self.txt", u"alias.txt", u"S:\\.\\self.txt"}) {
    wcscpy(gszFilePrintTarget, target);
    answer({'Y', KEY_ENTER});
    EXPECT_EQ(CmdCancelled(), PrintFile(0));
    EXPECT_EQ("keep me\n", slurp(files_.host("self.txt")));
    gnPendingKeys = 0;
  }
}

TEST_F(Printing, AnExpandedTargetLongerThanItsFieldIsRefusedNotCut) {
  std::string base(100, 'n');
  files({{base + ".txt", "text\n"}});
  // The expansion holds 304 characters: a cut one would name another file.
  wcscpy(gszFilePrintTarget, u"%4.prn%4%4");
  answer({KEY_ESC});
  EXPECT_EQ(CmdFailed(ERROR_FILENAME_EXCED_RANGE), PrintFile(0));
  DIR* dir = opendir(files_.host("").c_str());
  int entries = 0;
  while (readdir(dir)) ++entries;
  closedir(dir);
  EXPECT_EQ(entries, 3) << "only the source beside . and ..";
  gnPendingKeys = 0;
  // One that fits is expanded in place.
  wcscpy(gszFilePrintTarget, u"%4.prn");
  answer();
  ASSERT_EQ(CmdDone(), PrintFile(0));
  EXPECT_EQ("text\n", slurp(files_.host(base + ".prn")));
}

// A file that cannot be read is reported with the file system's reason and the drive it is on,
// whatever drive an earlier operation worked on; a tagged run goes on with the next file.
TEST_F(Printing, AnUnreadableFileIsReportedWithItsDrive) {
  const struct {
    const char* what;
    std::function<CmdResult()> print;
    const char16_t* answer;
    std::string printed;
    CmdResult result;
  } cases[] = {
      {"the cursor file", [] { return PrintFile(0); }, u"\x1b", "", CmdFailed(ERROR_ACCESS_DENIED)},
      {"a tagged run, as the file window runs it",
       [] {
         WORD row = 0, column = 0;
         gfTaggedOperation = 1;
         const CmdResult r = PrintTaggedFiles(&row, &column);
         gfTaggedOperation = 0;
         return r;
       },
       u"N", "b\n", CmdDone()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FreeFileList();
    std::filesystem::remove(files_.host("out.prn"));
    files({{"a.txt", "a\n"}, {"b.txt", "b\n"}}, {true, true});
    ASSERT_EQ(0, chmod(files_.host("a.txt").c_str(), 0));
    wcscpy(gszFilePrintTarget, u"out.prn");
    wcscpy(gszTaggedPrintTarget, u"out.prn");
    gConfig.bAutoRefresh = 1;
    gchOperationDrive = 'Q';  // left by an operation on another drive
    EXPECT_EQ(c.result, answering([&] { testing_fs::dropReadOverride(); return c.print(); },
                                  {{u"Select option or press enter to print", u"\r"}, {u"Device:", c.answer}}));
    EXPECT_TRUE(seenText(1, u"Disk drive S:"));
    EXPECT_TRUE(seenText(1, u"Access Denied [5]")) << "the reason the file system gave";
    EXPECT_EQ(c.printed, slurp(files_.host("out.prn")));
  }
}

// A target typed as a host path is the file it names; a bare name lies in the current directory.
TEST_F(Printing, AHostPathTargetIsTheFileItNames) {
  files({{"a.txt", "a\n"}});
  std::filesystem::create_directories(files_.host("sub"));
  const struct {
    std::string typed;
    std::string written;
  } cases[] = {
      {files_.host("sub/host.prn"), "sub/host.prn"},
      {"bare.prn", "bare.prn"},
      // A folder of the current directory named as this system writes it: made after the question.
      {"made/relative.prn", "made/relative.prn"},
  };
  gConfig.bAutoRefresh = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const std::u16string typed = utf8ToWide(c.typed);
    wcscpy(gszFilePrintTarget, typed.c_str());
    answer({'Y'});
    EXPECT_EQ(CmdDone(), PrintFile(0));
    EXPECT_EQ("a\n", slurp(files_.host(c.written)).substr(0, 2)) << "written where it names";
    gnPendingKeys = 0;
  }
}

// A target file that cannot be made is reported with the file system's reason, and nothing is
// printed.
TEST_F(Printing, ATargetThatCannotBeMadeIsReported) {
  files({{"a.txt", "a\n"}});
  // 134 characters fit the field; their 264 bytes are more than a file name may hold here.
  const std::u16string tooLong = std::u16string(130, u'\u00E9') + u".prn";
  wcscpy(gszFilePrintTarget, tooLong.c_str());
  gConfig.bAutoRefresh = 1;
  (void)answering([] { return PrintFile(0); },
                  {{u"Select option or press enter to print", u"\r"}, {u"Error: [206] Bad Filename", u"\x1b"}});
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(files_.host(""))) ++entries;
  EXPECT_EQ(1, entries) << "only the source";
}

TEST_F(Printing, TaggedFilesToTheClipboardAsOneText) {
  files({{"a.txt", "first file\n"}, {"b.txt", "not tagged\n"}, {"c.txt", "third file\n"}}, {true, false, true});
  wcscpy(gszTaggedPrintTarget, u"CLIP:");
  answer();
  WORD row = 0, column = 0;
  ASSERT_EQ(CmdDone(), PrintTaggedFiles(&row, &column));
  WCHAR text[1025] = {};
  ASSERT_GT(ClipboardText(0, nullptr, 0, 0, text), 0);
  EXPECT_EQ(std::u16string(u"first file\nthird file\n"), std::u16string(text));
  for (LONG i = 0; i < gView.count; ++i) EXPECT_EQ(0, gView.list->apEntries[i]->abPaneFlags[0] & PF_NOTDONE);
}

// The clipboard's text is collected in a temporary file: a disk that has no room for it when the
// run ends is told, and the run is not done.
TEST_F(Printing, ATaggedRunWhoseClipboardTextCannotBeWrittenIsTold) {
  testing_fs::TempTree full;
  if (!full.mountFs("t", "tmpfs", "size=1m")) GTEST_SKIP() << "needs root and a mount namespace to mount tmpfs";
  std::ofstream(full / "t/filler") << "x";
  struct statvfs vfs;
  ASSERT_EQ(0, statvfs((full / "t").c_str(), &vfs));
  const std::string size = "size=" + std::to_string((vfs.f_blocks - vfs.f_bfree) * vfs.f_frsize);
  ASSERT_EQ(0, mount("tmpfs", (full / "t").c_str(), "tmpfs", MS_REMOUNT, size.c_str())) << "no byte left";
  files({{"a.txt", "first file\n"}, {"b.txt", "second file\n"}}, {true, true});
  testing_fs::DriveMap map("S=" + files_.host("") + ";F=" + (full / "t"));
  const std::u16string savedTemp = gszRunTempDir;
  wcscpy(gszRunTempDir, u"F:\\");
  wcscpy(gszTaggedPrintTarget, u"CLIP:");
  WORD row = 0, column = 0;
  const CmdResult result = answering([&] { return PrintTaggedFiles(&row, &column); },
                                     {{u"Select option or press enter to print", u"\r"},
                                      {u"Unable to write to device", u" "}});
  wcscpy(gszRunTempDir, savedTemp.c_str());
  EXPECT_FALSE(result.isDone()) << "nothing reached the clipboard whole";
  EXPECT_TRUE(seenText(1, u"Unable to write to device - disk full?"));
  EXPECT_EQ((std::vector<std::string>{"filler"}), [&] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(full / "t")) names.push_back(e.path().filename());
    return names;
  }()) << "the temporary file is gone";
}

TEST_F(Printing, ATaggedRunWalksTheCursorAlong) {
  files({{"a.txt", "a\n"}, {"b.txt", "b\n"}, {"c.txt", "c\n"}, {"d.txt", "d\n"}, {"e.txt", "e\n"}},
        {false, true, false, true, false});
  // A one-column window of three rows: the last tagged file lies on the second page.
  gwFileRows = 3;
  gaPane[0].nColumns = 1;
  gaPane[0].nColumnPitch = gaPane[0].nColumnWidth = 20;
  gaPane[0].nPerPage = 3;
  gnFirstShown = 2;
  wcscpy(gszTaggedPrintTarget, u"CLIP:");
  answer();
  WORD row = 2, column = 0;
  ASSERT_EQ(CmdDone(), PrintTaggedFiles(&row, &column));
  // The cursor stands on the last file printed, the page moved on to show it.
  EXPECT_EQ(3, gnFirstShown + row);
  EXPECT_LE(1, gnFirstShown);
  EXPECT_EQ(0, column);
  WCHAR text[1025] = {};
  ASSERT_GT(ClipboardText(0, nullptr, 0, 0, text), 0);
  EXPECT_EQ(std::u16string(u"b\nd\n"), std::u16string(text));

  // Cancelled at the options line: the cursor stays where it was.
  const WORD rowBefore = row;
  const LONG firstBefore = gnFirstShown;
  kbdPushKey(KEY_ESC);
  EXPECT_EQ(CmdCancelled(), PrintTaggedFiles(&row, &column));
  EXPECT_EQ(rowBefore, row);
  EXPECT_EQ(firstBefore, gnFirstShown);
}

TEST_F(Printing, TheTreeAndPathNamesToTheDestination) {
  files({{"x.txt", "x"}});
  SUBDIRINFO* alpha = model_test::AddTestDir(root_, u"alpha");
  model_test::AddTestDir(alpha, u"one");
  model_test::AddTestDir(alpha, u"two");
  model_test::AddTestDir(root_, u"beta");
  showtree();
  wcscpy(gszListPrintTarget, u"QdrTest");
  answer();
  ASSERT_EQ(PrintOutcome{CmdDone()}, PrintCommand(PRINT_TREE)) << "a print job is no file";
  std::string out = printedJob("QdrTest", printLastJobId());
  EXPECT_NE(std::string::npos, out.find("      Disk Volume: ")) << out;
  EXPECT_NE(std::string::npos, out.find("S:\\\r\n├──alpha\r\n│  ├──one\r\n│  └──two\r\n└──beta\r\n\f")) << out;

  wcscpy(gszListPrintTarget, u"paths.prn");
  answer();
  ASSERT_EQ((PrintOutcome{CmdDone(), true}), PrintCommand(PRINT_PATHS));
  std::string paths = slurp(files_.host("paths.prn"));
  EXPECT_NE(std::string::npos, paths.find("      \\alpha\n      \\alpha\\one\n      \\alpha\\two\n      \\beta\n\f"))
      << paths;
  // The file written into the current directory joins the tree.
  std::vector<std::u16string> names = model_test::FileNames(root_);
  EXPECT_NE(names.end(), std::find(names.begin(), names.end(), u"paths.prn"));
}

TEST_F(Printing, ACatalogueOfTaggedFiles) {
  files({{"a.txt", "12345"}, {"b.txt", "x"}, {"c.txt", "1234567"}}, {true, false, true});
  showtree();
  wcscpy(gszListPrintTarget, u"QdrTest");
  answer();
  ASSERT_EQ(PrintOutcome{CmdDone()}, PrintCommand(PRINT_CATALOG));
  std::string out = printedJob("QdrTest", printLastJobId());
  EXPECT_NE(std::string::npos, out.find("      Path: S:\\\r\n")) << out;
  EXPECT_NE(std::string::npos, out.find("2 tagged files using")) << out;
  EXPECT_NE(std::string::npos, out.find(" 12 bytes\r\n")) << out;
  EXPECT_NE(std::string::npos, out.find("5 .... a.txt\r\n")) << out;
  EXPECT_NE(std::string::npos, out.find("7 .... c.txt\r\n")) << out;
  EXPECT_EQ(std::string::npos, out.find("b.txt")) << out;
}

}  // namespace

namespace {

// In directory-entries mode a tagged directory's size is the bytes of its branch, counting the
// directories whose files are read.
TEST_F(Printing, ACatalogueOfTaggedDirectoriesGivesTheirBranchBytes) {
  files({{"top.txt", "1234"}});
  std::filesystem::create_directories(files_.host("alpha/one"));
  std::filesystem::create_directories(files_.host("alpha/unread"));
  std::filesystem::create_directories(files_.host("beta"));
  std::filesystem::create_directories(files_.host("gamma"));
  const struct {
    SUBDIRINFO* dir;
    std::string folder;
    std::vector<std::pair<std::string, int>> contents;
  } tree[] = {
      {model_test::AddTestDir(root_, u"alpha"), "alpha", {{"big.bin", 1000}, {"small.bin", 20}}},
      {nullptr, "alpha/one", {{"deep.bin", 5}}},
      {nullptr, "alpha/unread", {}},
      {model_test::AddTestDir(root_, u"beta"), "beta", {{"b.bin", 7}}},
      {model_test::AddTestDir(root_, u"gamma"), "gamma", {{"g.bin", 3}}},
  };
  SUBDIRINFO* one = model_test::AddTestDir(tree[0].dir, u"one");
  SUBDIRINFO* unread = model_test::AddTestDir(tree[0].dir, u"unread");
  for (const auto& d : tree) {
    SUBDIRINFO* node = d.dir ? d.dir : d.folder == "alpha/one" ? one : unread;
    std::vector<model_test::FileSpec> specs;
    for (const auto& [name, size] : d.contents) {
      files_.write(d.folder + "/" + name, std::string(size_t(size), 'x'));
      model_test::FileSpec spec;
      spec.name = std::u16string(name.begin(), name.end());
      spec.size = QWORD(size);
      specs.push_back(spec);
    }
    // The files below alpha\unread exist on disk but were never read.
    if (node != unread) model_test::SetTestFiles(node, specs);
  }
  files_.write("alpha/unread/never.bin", std::string(500, 'x'));
  gafDirEntries[0] = 1;
  for (SUBDIRINFO* tagged : {tree[0].dir, tree[3].dir}) tagged->abPaneFlags[0] |= PF_TAGGED;
  RecountVolume(root_->pdi);
  showtree();
  wcscpy(gszListPrintTarget, u"CLIP:");
  answer();
  ASSERT_EQ((PrintOutcome{CmdDone(), true}), PrintCommand(PRINT_CATALOG));
  WCHAR wide[4097] = {};
  ASSERT_GT(ClipboardText(0, nullptr, 0, 0, wide), 0);
  std::u16string text(wide);
  std::string out(text.begin(), text.end());
  EXPECT_NE(std::string::npos, out.find("      Path: S:\\\n")) << out;
  EXPECT_NE(std::string::npos, out.find("2 tagged directories using")) << out;
  EXPECT_NE(std::string::npos, out.find("          1,025 .... alpha\n")) << out;
  EXPECT_NE(std::string::npos, out.find("              7 .... beta\n")) << out;
  EXPECT_EQ(std::string::npos, out.find("gamma")) << out;
}

TEST_F(Printing, TabStepsThroughTheTargets) {
  struct Case {
    std::vector<KEYCODE> keys;  // typed in this order, then Enter
    const char16_t* result;
  };
  const Case cases[] = {
      {{KEY_TAB}, u"QdrTest"},
      {{KEY_TAB, KEY_TAB}, u"QdrTest2"},
      {{KEY_TAB, KEY_TAB, KEY_TAB}, u"Windows Drivers"},
      {{KEY_TAB, KEY_TAB, KEY_TAB, KEY_TAB}, u"CLIP:"},
      {{KEY_TAB, KEY_TAB, KEY_TAB, KEY_TAB, KEY_TAB}, u""},
      {{KEY_SHIFT_TAB}, u"CLIP:"},
  };
  for (const Case& c : cases) {
    kbdPushKey(KEY_ENTER);
    for (auto it = c.keys.rbegin(); it != c.keys.rend(); ++it) kbdPushKey(*it);
    WCHAR target[PRINT_TARGET_CHARS + 1] = u"LPT1";
    EXPECT_EQ(KEY_ENTER, PromptPrintTarget(target));
    EXPECT_EQ(std::u16string(c.result), std::u16string(target));
  }
  kbdPushKey(KEY_ESC);
  WCHAR target[PRINT_TARGET_CHARS + 1] = u"kept.prn";
  EXPECT_EQ(KEY_ESC, PromptPrintTarget(target));
  EXPECT_EQ(std::u16string(u"kept.prn"), std::u16string(target));
}

TEST_F(Printing, TheMenuRunsTheListPrints) {
  files({{"x.txt", "x"}});
  model_test::AddTestDir(root_, u"only");
  showtree();
  wcscpy(gszListPrintTarget, u"menu.prn");
  kbdPushKey(KEY_ENTER);
  kbdPushKey('T');
  EXPECT_EQ((PrintOutcome{CmdDone(), true}), PrintMenu());
  EXPECT_NE(std::string::npos, slurp(files_.host("menu.prn")).find("S:\\\n└──only\n\f"));
  kbdPushKey(KEY_ESC);
  EXPECT_EQ(PrintOutcome{CmdCancelled()}, PrintMenu());
}

TEST_F(Printing, OptionsLineKeys) {
  // W steps the wrap, M toggles the margin, H switches headers on with 65 lines, A toggles ASA.
  for (KEYCODE k : {KEY_ENTER, KEYCODE('A'), KEYCODE('H'), KEYCODE('M'), KEYCODE('W'), KEYCODE('W')}) kbdPushKey(k);
  WORD lpp = 0;
  BYTE wrap = 0, margin = 0, asa = 0;
  WCHAR target[PRINT_TARGET_CHARS + 1] = u"";
  EXPECT_EQ(13, PrintOptionsPrompt(PRINT_FILE, u"x.txt", &lpp, &wrap, &margin, target, &asa));
  EXPECT_EQ(80, wrap);
  EXPECT_EQ(1, margin);
  EXPECT_EQ(65, lpp);
  EXPECT_EQ(1, gfPrintHeaders);
  EXPECT_EQ(1, asa);
  EXPECT_EQ(std::u16string(u"QdrTest"), std::u16string(target)) << "no target yet: the service's default destination";
  // Esc changes nothing.
  for (KEYCODE k : {KEY_ESC, KEYCODE('W')}) kbdPushKey(k);
  EXPECT_EQ(27, PrintOptionsPrompt(PRINT_FILE, u"x.txt", &lpp, &wrap, &margin, target, &asa));
  EXPECT_EQ(80, wrap);
}

// The option file's "headers printed by default" is the first value of the options line's
// headers; a choice made there holds for the run until the option file is read again.
TEST_F(Printing, TheOptionFilesHeaderDefaultStartsTheChoice) {
  const BYTE savedOption = gConfig.fPrintHeaders;
  struct Case {
    const char* what;
    BYTE option;
    std::vector<KEYCODE> keys;  // on the options line, after its first look
    const char16_t* first;      // the headers field the line starts with
    const char16_t* next;       // the next options line's
  };
  const Case cases[] = {
      {"headers off by default", 0, {KEY_ENTER}, u"Headers (off)", u"Headers (off)"},
      {"headers on by default", 1, {KEY_ENTER}, u"Headers (on )", u"Headers (on )"},
      {"switched off on the line", 1, {KEYCODE('H'), KEY_ENTER}, u"Headers (on )", u"Headers (off)"},
      {"switched on on the line", 0, {KEYCODE('H'), KEY_ENTER}, u"Headers (off)", u"Headers (on )"},
  };
  WORD lpp = 0;
  BYTE wrap = 0, margin = 0, asa = 0;
  WCHAR target[PRINT_TARGET_CHARS + 1] = u"";
  auto headersField = [&] {
    kbdPushKey(KEY_ESC);
    EXPECT_EQ(27, PrintOptionsPrompt(PRINT_FILE, u"x.txt", &lpp, &wrap, &margin, target, &asa));
    return consoleText(gyCmd2, 0, 13);
  };
  for (const Case& c : cases) {
    gConfig.fPrintHeaders = c.option;
    TakePrintHeaderDefault();
    EXPECT_EQ(std::u16string(c.first), headersField()) << c.what;
    for (auto k = c.keys.rbegin(); k != c.keys.rend(); ++k) kbdPushKey(*k);
    EXPECT_EQ(13, PrintOptionsPrompt(PRINT_FILE, u"x.txt", &lpp, &wrap, &margin, target, &asa)) << c.what;
    EXPECT_EQ(std::u16string(c.next), headersField()) << c.what;
  }
  gConfig.fPrintHeaders = savedOption;
}

// However wide the screen, the options line shows the target's own characters and blanks after
// them (it once showed whatever lay behind the target's buffer, and read past it on a screen
// wider than 319 columns).
TEST_F(Printing, TheOptionsLineShowsOnlyTheTargetOnAWideScreen) {
  open(400, 30);
  for (const WORD kind : {PRINT_FILE, PRINT_TREE}) {
    kbdPushKey(KEY_ESC);
    WORD lpp = 0;
    BYTE wrap = 0, margin = 0, asa = 0;
    WCHAR target[PRINT_TARGET_CHARS + 1] = u"QdrTest2";
    EXPECT_EQ(27, PrintOptionsPrompt(kind, u"x.txt", &lpp, &wrap, &margin, target, &asa));
    const std::u16string line = consoleText(gyCmd2, 0, gnCols);
    const size_t at = line.find(u"QdrTest2");
    ASSERT_NE(std::u16string::npos, at) << wideToUtf8(line);
    EXPECT_EQ(std::u16string(gnCols - at - 8, u' '), line.substr(at + 8)) << "kind " << kind;
  }
}

// No print scheduler answers: the first port is the default target, and printing to a port, to the
// default destination or through the chooser says that there is no print service.
class PrintingWithoutAService : public ConsoleUiTest {
 protected:
  void SetUp() override {
    ConsoleUiTest::SetUp();
    model_test::ResetModel();
    histFreeAll();
    gwListLinesPerPage = 0;
    gView.psi = model_test::AddTestVolume('S')->psiRoot;
    setenv("CUPS_SERVER", (nowhere_ / "cups.sock").c_str(), 1);
    cupsSetServer(nullptr);  // read CUPS_SERVER again
  }
  void TearDown() override {
    useTestPrintService();
    cupsSetServer(nullptr);
    gszListPrintTarget[0] = 0;
    model_test::ResetModel();
    ConsoleUiTest::TearDown();
  }
  testing_fs::TempTree nowhere_;
};

TEST_F(PrintingWithoutAService, TheMessageSaysThereIsNone) {
  WCHAR name[PRINT_TARGET_CHARS + 1];
  DWORD cch = PRINT_TARGET_CHARS + 1;
  EXPECT_FALSE(GetDefaultPrinterW(name, &cch));
  EXPECT_EQ(RPC_S_SERVER_UNAVAILABLE, GetLastError());
  for (const char16_t* target : {u"", u"LPT1", u"PRN", u"lpt3", u"Windows Drivers"}) {
    SCOPED_TRACE(wideToUtf8(target));
    wcscpy(gszListPrintTarget, target);
    PrintOutcome printed;
    answering([&] {
      printed = PrintCommand(PRINT_TREE);
      return 0;
    }, {{u"Select option or press enter to print", u"\r"}, {u"No print service is running", u" "}});
    EXPECT_EQ(PrintOutcome{CmdCancelled()}, printed);
    EXPECT_FALSE(seenText(1, u"Unable to write to device"));
    if (!target[0]) { EXPECT_EQ(std::u16string(u"LPT1"), std::u16string(gszListPrintTarget)); }
  }
}

}  // namespace
