#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "archive/arcchoice.h"
#include "common/bookmarks.h"
#include "common/console_ui_support.h"
#include "common/temptree.h"
#include "core/ring.h"
#include "core/startup.h"
#include "platform/process.h"
#include "platform/wstr.h"
#include "common/prompt_support.h"
#include "core/histfile.h"
#include "ui/history.h"

using namespace testing_fs;

namespace {

using Text = std::u16string;

// QDR.HST in a fresh folder on drive T:, which is also the data folder.
class HistoryFile : public PromptTest {
 protected:
  HistoryFile() : map_("T=" + tree.path()) {}
  void SetUp() override {
    PromptTest::SetUp();
    wcscpy(gszHistFile, u"T:\\QDR.HST");
    wcscpy(gszDataDir, u"T:\\");
    gszProgramFilesDir[0] = 0;
    gszLastDirectory[0] = 0;
    gbStartupOptions = 0;
    gszQuitNote[0] = 0;
    histTogglesFromText("", 0);
  }
  void TearDown() override {
    gszHistFile[0] = gszDataDir[0] = 0;
    gbStartupOptions = 0;
    PromptTest::TearDown();
  }
  std::string bytes(const std::string& rel) {
    std::ifstream in(tree / rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Writes a file as UTF-16 with its byte-order mark.
  void writeWide(const std::string& rel, const Text& text) {
    std::string b = "\xFF\xFE";
    for (char16_t c : text) b += char(c & 0xFF), b += char(c >> 8);
    std::ofstream(tree / rel, std::ios::binary) << b;
  }
  static std::string toggles() {
    char t[52];
    histTogglesToText(t);
    return std::string(t, 52);
  }

  TempTree tree;

 private:
  DriveMap map_;
  FreshBookmarks bookmarks_;  // every save writes them as "pn=" lines; a load under /QM fills them
};

TEST_F(HistoryFile, ArchivePseudoCommandsAndTogglesComeBackFromTheFile) {
  histFreeAll();
  const Text made[] = {arcEngineCommandText(ARC_FORMAT_SFX, 5, 1, 0, 1), arcEngineCommandText(ARC_FORMAT_ZIP, 0, 1, 1, 0),
                       arcEngineCommandText(ARC_FORMAT_TGZ, 2, 0, 0, 0)};
  for (const Text& text : made) histAddItem(HIST_ARCCMD, text.c_str());
  histAddItem(HIST_ARCCMD, u"zip -r -@ x.zip");
  gHistToggles.fArcDisplayOutput = 1;
  gHistToggles.nArcArchiverPos = 2;
  histSaveFile(0, u"C:\\", 0, 0, 0);
  histFreeAll();
  histTogglesFromText("", 0);
  EXPECT_EQ(0, gHistToggles.fArcDisplayOutput);
  histLoadFile(1);
  EXPECT_EQ('1', toggles()[9]) << "Display output keeps the place and form of toggle 9";
  EXPECT_EQ('B', toggles()[14]) << "the archiver's position: '@' plus 2";
  EXPECT_EQ(1, gHistToggles.fArcDisplayOutput);
  EXPECT_EQ(2, gHistToggles.nArcArchiverPos);
  const HISTLIST* list = histListOfKind(HIST_ARCCMD);
  ASSERT_TRUE(list);
  ASSERT_EQ(4, list->n);
  EXPECT_EQ(u"zip -r -@ x.zip", Text(list->items[0] + 1));
  const struct {
    int format, level;
    BYTE encrypt, zipCrypto, newest;
  } expected[] = {{ARC_FORMAT_TGZ, 2, 0, 0, 0}, {ARC_FORMAT_ZIP, 0, 1, 1, 0}, {ARC_FORMAT_SFX, 5, 1, 0, 1}};
  for (int i = 0; i < 3; ++i) {
    int level = -1;
    BYTE e = 9, z = 9, t = 9;
    EXPECT_EQ(expected[i].format, arcParseEngineCommand(list->items[i + 1] + 1, &level, &e, &z, &t)) << i;
    EXPECT_EQ(expected[i].level, level);
    EXPECT_EQ(expected[i].encrypt, e);
    EXPECT_EQ(expected[i].zipCrypto, z);
    EXPECT_EQ(expected[i].newest, t);
  }
  gHistToggles.fArcDisplayOutput = 0;
  gHistToggles.nArcArchiverPos = 0;
  histFreeAll();
}

TEST_F(HistoryFile, WrittenThenReadGivesTheSameLists) {
  add(HIST_FILESPEC, {u"*.txt", u"Pics: *.jpg", u"\u25BA*.c"});
  add(HIST_EXECUTE, {u"make", u"MAKE test", u"\u00e9t\u00e9 \U0001F600"});
  add(HIST_TARGET, {u"C:\\out"});
  histAddItem(HIST_SEARCH, (Text(1, WCHAR(0xFDDA)) + HIST_LABEL_MARK + u"lbl" + HIST_LABEL_MARK + u"needle").c_str());
  histListOfKind(HIST_FILESPEC)->items[0][0] = u'K';
  histListOfKind(HIST_FILESPEC)->items[2][0] = HIST_MARK_INS;
  histListOfKind(HIST_EXECUTE)->items[1][0] = u'7';
  gHistToggles.fRecycleDeletes = 0;
  gHistToggles.bViewTabWidth = 8;
  gHistToggles.bPrintWrap = 132;
  gHistToggles.nArcArchiverPos = 3;
  gHistToggles.bFileWindowWidth = 17;
  gHistToggles.fLfcLineNumbers = 0;
  gHistToggles.abLfcColours[2] = 0x1F;
  gHistToggles.bTreeSizeColumn = 5;
  std::string before = toggles();
  std::vector<std::vector<Text>> lists;
  for (WORD kind : {HIST_FILESPEC, HIST_EXECUTE, HIST_TARGET, HIST_SEARCH}) lists.push_back(entries(kind));

  histSaveFile(0, u"C:\\last dir", 0, 0, 0);
  std::string file = bytes("QDR.HST");
  ASSERT_GE(file.size(), 2u);
  EXPECT_EQ("\xFF\xFE", file.substr(0, 2));
  struct stat st;
  EXPECT_NE(0, stat((tree / "QDR.HST$").c_str(), &st)) << "the work file was renamed";

  histFreeAll();
  histTogglesFromText("", 0);
  histLoadFile(1);
  size_t i = 0;
  for (WORD kind : {HIST_FILESPEC, HIST_EXECUTE, HIST_TARGET, HIST_SEARCH}) EXPECT_EQ(lists[i++], entries(kind)) << kind;
  EXPECT_EQ(before, toggles());
  EXPECT_EQ(u"C:\\last dir", Text(gszLastDirectory));
  EXPECT_EQ(5, gHistToggles.bTreeSizeColumn);
  EXPECT_EQ(17, gHistToggles.bFileWindowWidth);
}

TEST_F(HistoryFile, LinesAsWritten) {
  add(HIST_ARCCMD, {u"7z a"});
  add(HIST_FILESPEC, {u"*.x"});
  histListOfKind(HIST_FILESPEC)->items[0][0] = u'K';
  histSaveFile(0, nullptr, 0, 0, 0);
  std::string raw = bytes("QDR.HST");
  Text text;
  for (size_t i = 2; i + 1 < raw.size(); i += 2) text += char16_t((unsigned char)raw[i] | ((unsigned char)raw[i + 1] << 8));
  EXPECT_EQ(0u, text.find(u"ac=7z a\r\nFSK*.x\r\nPN=\r\nqt=101101"));
  EXPECT_EQ(55u, text.size() - text.find(u"qt=")) << "52 toggle characters, no line end";
}

TEST_F(HistoryFile, AFileOfAnOlderVersionIsReadThroughTheOemPage) {
  std::string old = "fs=\x10x\x11\r\nfn=caf\x82\r\nPN=C:\\d\xC3\xA9j\xC3\xA0\r\nqt=0\r\n";
  std::ofstream(tree / "QDR.HST", std::ios::binary) << old;
  histLoadFile(1);
  EXPECT_EQ((std::vector<Text>{u" \u25BAx\u25C4"}), entries(HIST_FILESPEC));
  EXPECT_EQ((std::vector<Text>{u" caf\u00e9"}), entries(HIST_FILENAME)) << "0x82 is e acute in the OEM page";
  EXPECT_EQ(u"C:\\d\u00e9j\u00e0", Text(gszLastDirectory)) << "the last directory through the ANSI page";
  EXPECT_EQ(0, gHistToggles.fRecycleDeletes) << "a short toggles line sets its positions";
  EXPECT_EQ(1, gHistToggles.fCmpListUnique) << "and leaves the rest at their defaults";
  histSaveFile(0, nullptr, 0, 0, 0);
  EXPECT_EQ("\xFF\xFE", bytes("QDR.HST").substr(0, 2)) << "written back as UTF-16";
}

TEST_F(HistoryFile, ADamagedFileLoadsWhatItCanAndSaysSo) {
  std::string garbage = "fn=good one\r\n";
  for (int i = 0; i < 300; ++i) garbage += char((i * 37 + 11) & 0xFF);
  garbage += "\r\nAc=mixed case\r\nfn=second\r\nxx=unknown\r\n";
  std::ofstream(tree / "QDR.HST", std::ios::binary) << garbage;
  testing::internal::CaptureStdout();
  histLoadFile(1);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ((std::vector<Text>{u" good one", u" second"}), entries(HIST_FILENAME)) << "in the file's order";
  EXPECT_NE(std::string::npos, out.find("Error: Unrecognized command history item read from [T:\\QDR.HST]!"));
  EXPECT_EQ(out.find("Unrecognized"), out.rfind("Unrecognized")) << "reported once";
  EXPECT_NE(std::string::npos, out.find("Warning: Toggles not read from [T:\\QDR.HST] - make backup NOW!"));
  EXPECT_EQ(4, gHistToggles.bViewTabWidth) << "the default toggles apply";
  EXPECT_EQ(3, gHistToggles.bFileWindowWidth);
}

TEST_F(HistoryFile, ListsKeepTheirLimitsWhileAHugeFileIsRead) {
  // About 47,000 short lines of one list: more than a 16-bit capacity can grow to by halves.
  std::string file;
  for (int i = 0; i < 47000; ++i) file += "ac=" + std::to_string(i) + "\r\n";
  for (int i = 0; i < 70000; ++i) file += "AR+" + std::to_string(i) + "\r\n";
  file += "qt=1\r\n";
  ASSERT_GT(file.size(), 237000u);
  std::ofstream(tree / "QDR.HST", std::ios::binary) << file;
  testing::internal::CaptureStdout();
  histLoadFile(1);
  std::string out = testing::internal::GetCapturedStdout();
  std::vector<Text> commands = entries(HIST_ARCCMD);
  ASSERT_EQ(size_t(HIST_MAX_UNMARKED), commands.size()) << "unmarked entries past the limit are dropped";
  EXPECT_EQ(u" 0", commands.front()) << "the newest, first in the file, are kept";
  EXPECT_EQ(u" 63", commands.back());
  HISTLIST* names = histListOfKind(HIST_ARCNAME);
  EXPECT_EQ(HIST_MAX_ENTRIES, names->n) << "marked entries stop where the count would wrap";
  EXPECT_EQ(HIST_MARK_INS, names->items[names->n - 1][0]);
  EXPECT_NE(std::string::npos, out.find("Error: Unrecognized command history item read from [T:\\QDR.HST]!\n[ac=64]"))
      << out.substr(0, 300);
  histAddItem(HIST_ARCNAME, u"one more");
  EXPECT_EQ(HIST_MAX_ENTRIES, names->n) << "a full list takes no new entry";
}

TEST_F(HistoryFile, RecognisedLineStarts) {
  writeWide("QDR.HST", u"Ac=no\r\nPN=\r\npn=C:\\ring\r\nDT+ 5-03-26\r\nft=ftps://me:secret@host/x\r\nft=ftps://me@host/y\r\nqt=1");
  wcscpy(gszLastDirectory, u"before");
  testing::internal::CaptureStdout();
  histLoadFile(1);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(std::string::npos, out.find("[Ac=no]")) << "mixed case is not a code";
  EXPECT_EQ(u"", Text(gszLastDirectory)) << "PN= alone sets an empty last directory";
  EXPECT_EQ((std::vector<Text>{Text(1, HIST_MARK_INS) + u" 5-03-26"}), entries(HIST_DATETIME));
  EXPECT_EQ((std::vector<Text>{u" ftps://me@host/y"}), entries(HIST_FTPSITE)) << "an entry with a password is not kept";
  EXPECT_EQ(0, gHistDirPaths.n);
  histSaveFile(0, nullptr, 0, 0, 0);
  Text text;
  std::string raw = bytes("QDR.HST");
  for (size_t i = 2; i + 1 < raw.size(); i += 2) text += char16_t((unsigned char)raw[i] | ((unsigned char)raw[i + 1] << 8));
  EXPECT_EQ(Text::npos, text.find(u"pn=")) << "without /QM the directory paths are not taken";
  EXPECT_EQ(Text::npos, text.find(u"secret")) << "the saved file holds no password";
}

TEST_F(HistoryFile, DirectoryPathsWithTheRestoreOption) {
  gbStartupOptions = 0x2;
  Text file;
  for (int i = 0; i < 12; ++i) file += u"pn=C:\\p" + Text(1, char16_t(u'a' + i)) + u"\r\n";
  writeWide("QDR.HST", file + u"qt=1");
  histLoadFile(1);
  histSaveFile(0, nullptr, 0, 0, 0);
  Text text;
  std::string raw = bytes("QDR.HST");
  for (size_t i = 2; i + 1 < raw.size(); i += 2) text += char16_t((unsigned char)raw[i] | ((unsigned char)raw[i + 1] << 8));
  size_t first = text.find(u"pn=");
  ASSERT_NE(Text::npos, first);
  EXPECT_EQ(first, text.find(u"pn=C:\\pc\r\n")) << "the last ten lines of the file, in their order";
  EXPECT_NE(Text::npos, text.find(u"pn=C:\\pl\r\nPN="));
}

TEST_F(HistoryFile, TheLastDirectoryFollowsEachSave) {
  wcscpy(gszLastDirectory, u"C:\\from the file");
  histSaveFile(0, u"T:\\now", 0, 0, 0);
  EXPECT_EQ(u"T:\\now", Text(gszLastDirectory)) << "the directory the file was written with";
  histSaveFile(0, nullptr, 0, 0, 0);
  EXPECT_EQ(u"", Text(gszLastDirectory)) << "no current directory writes an empty PN= line";

  wcscpy(gszLastDirectory, u"T:\\kept");
  mkdir((tree / "QDR.HST$").c_str(), 0755);  // the work file cannot be created
  std::ofstream(tree / "QDR.HST$/x") << "x";
  testing::internal::CaptureStdout();
  histSaveFile(0, u"T:\\lost", 0, 0, 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(u"T:\\kept", Text(gszLastDirectory)) << "a save that failed changes nothing";
}

TEST_F(HistoryFile, AFailedSaveKeepsTheOldFileAndIsReported) {
  std::ofstream(tree / "QDR.HST", std::ios::binary) << "\xFF\xFE" << std::string("f\0n\0=\0o\0l\0d\0", 12);
  mkdir((tree / "QDR.HST$").c_str(), 0755);  // the work file cannot be created
  std::ofstream(tree / "QDR.HST$/x") << "x";
  add(HIST_FILENAME, {u"new"});
  testing::internal::CaptureStdout();  // without a console the report goes to standard output
  histSaveFile(0, nullptr, 0, 0, 0);
  EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find("Error: Unable to save T:\\QDR.HST"));
  EXPECT_EQ(std::string("\xFF\xFE") + std::string("f\0n\0=\0o\0l\0d\0", 12), bytes("QDR.HST"));

  gfHistClosing = 1;
  testing::internal::CaptureStdout();
  histSaveFile(1, nullptr, 0, 0, 0);
  gfHistClosing = 0;
  EXPECT_EQ(std::string::npos, testing::internal::GetCapturedStdout().find("Unable")) << "not while the console closes";
}

// The failed save told on the screen: the terminal takes a new size while the report waits, and
// the rows under it come back as they stood, at the new bottom.
class HistoryFileOnScreen : public ConsoleUiTest {
 protected:
  HistoryFileOnScreen() : map_("T=" + tree.path()) {}
  void SetUp() override {
    ConsoleUiTest::SetUp();
    wcscpy(gszHistFile, u"T:\\QDR.HST");
    wcscpy(gszDataDir, u"T:\\");
  }
  void TearDown() override {
    gszHistFile[0] = gszDataDir[0] = 0;
    ConsoleUiTest::TearDown();
  }
  TempTree tree;

 private:
  DriveMap map_;
  FreshBookmarks bookmarks_;
};

TEST_F(HistoryFileOnScreen, ANewTerminalSizeWhileAFailedSaveIsToldLeavesTheScreenWhole) {
  mkdir((tree / "QDR.HST$").c_str(), 0755);  // the work file cannot be created
  std::ofstream(tree / "QDR.HST$/x") << "x";
  markBottomRows();
  whenShown([] {
    histSaveFile(0, nullptr, 0, 0, 0);
    return 0;
  }, gyMsg, u"Unable to save", [] {
    conHeadlessResize(120, 36);
    type(u"\r");
  });
  ASSERT_EQ(36, gnRows);
  expectBottomRowsBack();
  EXPECT_EQ(-1, findRow(u"Unable to save"));
}

TEST_F(HistoryFile, UnderTheProgramsFolderTheDataFolderTakesOver) {
  mkdir((tree / "usr").c_str(), 0755);
  mkdir((tree / "data").c_str(), 0755);
  wcscpy(gszProgramFilesDir, u"T:\\usr");
  wcscpy(gszHistFile, u"T:\\usr\\QDR.HST");
  wcscpy(gszDataDir, u"T:\\data\\");
  histSaveFile(0, nullptr, 0, 0, 0);
  struct stat st;
  EXPECT_EQ(0, stat((tree / "data/QDR.HST").c_str(), &st));
  EXPECT_NE(0, stat((tree / "usr/QDR.HST").c_str(), &st));
  EXPECT_EQ(u"T:\\data\\QDR.HST", Text(gszHistFile)) << "and is read from there from then on";
}

TEST_F(HistoryFile, ExitBatchFiles) {
  mkdir((tree / "my dir").c_str(), 0755);
  std::string host = tree / "my dir";
  const struct {
    int kind, noCls, dirLines;
    const char* file;
    bool hasCd, hasClear, hasProgram;
  } cases[] = {
      {0, 1, 1, "QDRIN.BAT", true, false, true},   // Alt+Q
      {0, 1, 0, "QDRIN.BAT", false, false, true},  // plain quit
  };
  for (const auto& c : cases) {
    histSaveFile(1, u"T:\\my dir", c.kind, c.noCls, c.dirLines);
    std::string text = bytes(c.file);
    EXPECT_EQ(c.hasProgram, text.rfind("[ \"${QDR_FOLLOW-}\" = 1 ] || '", 0) == 0) << text;
    EXPECT_EQ(c.hasCd, text.find("cd -- '" + host + "'\n") != std::string::npos) << text;
    EXPECT_EQ(c.hasClear, text.find("clear") != std::string::npos) << text;
    EXPECT_EQ(std::string::npos, text.find('\r'));
  }
}

TEST_F(HistoryFile, WithoutAGraphicalSessionTheUserIsToldWhereTheBatchFileIs) {
  WCHAR display[256], wayland[256];
  DWORD nd = GetEnvironmentVariableW(u"DISPLAY", display, 256), nw = GetEnvironmentVariableW(u"WAYLAND_DISPLAY", wayland, 256);
  SetEnvironmentVariableW(u"DISPLAY", nullptr);
  SetEnvironmentVariableW(u"WAYLAND_DISPLAY", nullptr);
  mkdir((tree / "it's").c_str(), 0755);
  histSaveFile(1, u"T:\\it's", 1, 0, 0);
  EXPECT_EQ("cd -- '" + tree.path() + "/it'\\''s'\nclear\n", bytes("QQ$$$.BAT"));
  EXPECT_NE(std::string::npos, std::string(gszQuitNote).find(". '" + tree.path() + "/QQ$$$.BAT'"));
  if (nd) SetEnvironmentVariableW(u"DISPLAY", Text(display, nd).c_str());
  if (nw) SetEnvironmentVariableW(u"WAYLAND_DISPLAY", Text(wayland, nw).c_str());
}

}  // namespace
