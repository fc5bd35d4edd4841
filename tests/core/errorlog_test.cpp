#include "core/errorlog.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/console_ui_support.h"
#include "common/temptree.h"
#include "core/options.h"
#include "fs/faultpath.h"
#include "fs/pathsvc.h"
#include "platform/process.h"
#include "platform/wstr.h"
#include "common/prompt_support.h"
#include "ui/errors.h"
#include "ui/history.h"
#include "ui/services.h"

using namespace testing_fs;

namespace {

using Text = std::u16string;

// The run's folder T:\run and the error log switched on and empty.
void startErrorLog(const TempTree& tree) {
  mkdir((tree / "run").c_str(), 0755);
  wcscpy(gszRunTempDir, u"T:\\run");
  gConfig.fErrorLog = 1;
  gnErrorsLogged = 0;
  gszErrorLogHeader[0] = 0;
}

class ErrorLogTest : public PromptTest {
 protected:
  ErrorLogTest() : map_("T=" + tree.path()) {}
  void SetUp() override {
    PromptTest::SetUp();
    startErrorLog(tree);
  }
  void TearDown() override {
    gszRunTempDir[0] = 0;
    PromptTest::TearDown();
  }
  // The log (or another file of the tree) as UTF-16 text after its byte-order mark.
  Text wideFile(const std::string& rel, bool* hasMark = nullptr) {
    std::ifstream in(tree / rel, std::ios::binary);
    std::string raw((std::istreambuf_iterator<char>(in)), {});
    if (hasMark) *hasMark = raw.size() >= 2 && raw.substr(0, 2) == "\xFF\xFE";
    Text text;
    for (size_t i = 2; i + 1 < raw.size(); i += 2) text += char16_t((unsigned char)raw[i] | ((unsigned char)raw[i + 1] << 8));
    return text;
  }
  static std::vector<Text> lines(const Text& text) {
    std::vector<Text> out;
    size_t start = 0;
    for (size_t p = text.find(u"\r\n"); p != Text::npos; p = text.find(u"\r\n", start)) {
      out.push_back(text.substr(start, p - start));
      start = p + 2;
    }
    return out;
  }
  void run(const char* name, const char* endName, std::initializer_list<std::pair<int, const char16_t*>> errors,
           std::vector<KEYCODE> boxKeys) {
    ErrorLog(ERRLOG_START, int(errors.size()), 0, name, nullptr);
    for (const auto& [answer, path] : errors) ErrorLog(ERRLOG_ENTRY, 5, answer, "Access is denied.", path);
    push(boxKeys);
    ErrorLog(ERRLOG_END, 0, 0, endName, nullptr);
  }

  TempTree tree;

 private:
  DriveMap map_;
};

TEST_F(ErrorLogTest, ARunWritesItsHeaderAndEntries) {
  run("Ctrl-Copy", "Copy",
      {{ERR_ANSWER_SKIP, u"T:\\a"}, {ERR_ANSWER_IGNORE, u"T:\\b"}, {'K', u"T:\\c"}}, {27});
  bool mark = false;
  auto l = lines(wideFile("run/qdrerr.log", &mark));
  EXPECT_TRUE(mark);
  ASSERT_EQ(4u, l.size());
  EXPECT_TRUE(l[0].starts_with(u"[Ctrl-Copy operation on 3 files started @ ")) << wideToUtf8(l[0]);
  EXPECT_TRUE(l[1].ends_with(u" : Access is denied. [5] (S) : T:\\a")) << wideToUtf8(l[1]);
  EXPECT_TRUE(l[2].ends_with(u"(I) : T:\\b"));
  EXPECT_TRUE(l[3].ends_with(u"(K) : T:\\c"));
  EXPECT_EQ(0u, gnErrorsLogged);
  EXPECT_EQ(0, gErrorSkipCodes.nSticky);

  run("Ctrl-Move", "Move", {{ERR_ANSWER_SKIP, u"T:\\d"}}, {27});
  auto both = lines(wideFile("run/qdrerr.log"));
  ASSERT_EQ(7u, both.size());
  EXPECT_EQ(u"", both[4]) << "an empty line before the second run's header";
  EXPECT_TRUE(both[5].starts_with(u"[Ctrl-Move operation on 1 files"));
}

TEST_F(ErrorLogTest, ViewOpensTheLogAtItsEnd) {
  run("Ctrl-Delete", "Delete", {{ERR_ANSWER_SKIP, u"T:\\a"}}, {u'v'});
  ASSERT_EQ(1, gnPendingKeys);
  EXPECT_EQ(0x123, gPendingKeys[0]) << "End is pushed for the viewer";
}

TEST_F(ErrorLogTest, SavingTheLastRunOnly) {
  run("Ctrl-Copy", "Copy", {{ERR_ANSWER_SKIP, u"T:\\first"}}, {27});
  // F4 switches to the last run; Ctrl+Backspace empties the proposal for the typed name.
  run("Ctrl-Move", "Move", {{ERR_ANSWER_SKIP, u"T:\\second"}},
      {u's', 0x173, 0x408, u'T', u':', u'\\', u'l', u'a', u's', u't', u'.', u'l', u'o', u'g', 13});
  bool mark = false;
  auto l = lines(wideFile("last.log", &mark));
  EXPECT_TRUE(mark);
  ASSERT_EQ(2u, l.size());
  EXPECT_TRUE(l[0].starts_with(u"[Ctrl-Move operation"));
  EXPECT_TRUE(l[1].ends_with(u"T:\\second"));
  EXPECT_EQ(u"T:\\last.log", Text(histListOfKind(HIST_LOGFILE)->items[0] + 1));
}

// The last run saved over an existing file on a disk too full for it: the file keeps what it
// held, and nothing of the run is left under its name or beside it.
TEST_F(ErrorLogTest, ALastRunThatDoesNotFitLeavesTheTargetAsItWas) {
  if (!tree.mountFs("full", "tmpfs", "size=64k")) GTEST_SKIP() << "no mounts here (root and a mount namespace needed)";
  std::ofstream(tree / "full/keep.log") << "kept";
  {
    std::ofstream filler(tree / "full/filler", std::ios::binary);
    const std::string block(1024, 'x');
    while (filler.write(block.data(), std::streamsize(block.size())) && filler.flush()) {
    }
  }
  const Text path = u"T:\\" + Text(1021, u'p');
  std::vector<KEYCODE> keys = {u's', 0x173, 0x408};
  for (char16_t c : Text(u"T:\\full\\keep.log")) keys.push_back(c);
  keys.push_back(13);
  testing::internal::CaptureStdout();  // the failed save is told there without a console
  run("Ctrl-Copy", "Copy", {{ERR_ANSWER_SKIP, path.c_str()}, {ERR_ANSWER_SKIP, path.c_str()}, {ERR_ANSWER_SKIP, path.c_str()}},
      keys);
  const std::string told = testing::internal::GetCapturedStdout();
  EXPECT_NE(std::string::npos, told.find("Error:")) << told;
  std::ifstream kept(tree / "full/keep.log");
  const std::string content(std::istreambuf_iterator<char>(kept), {});
  EXPECT_EQ("kept", content.substr(0, 40)) << content.size() << " bytes";
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(tree / "full")) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ((std::vector<std::string>{"filler", "keep.log"}), names);
  EXPECT_FALSE(std::ifstream(tree / "run/qdrerr.log.last").good()) << "the run's own copy goes";
}

TEST_F(ErrorLogTest, SavingTheWholeLogAndTheProposedName) {
  run("Ctrl-Copy", "Copy", {{ERR_ANSWER_SKIP, u"T:\\first"}}, {27});
  run("Ctrl-Move", "Move", {{ERR_ANSWER_SKIP, u"T:\\second"}}, {u's', 0x408, u'T', u':', u'\\', u'a', u'l', u'l', 13});
  EXPECT_EQ(wideFile("run/qdrerr.log"), wideFile("all"));
  // The proposal: the folder of the last saved log and a name of the date and time.
  run("Ctrl-Copy", "Copy", {{ERR_ANSWER_SKIP, u"T:\\third"}}, {u's', 27});
  Text field = consoleText(gyCmd1, 15, 30);
  EXPECT_TRUE(field.starts_with(u"T:\\")) << wideToUtf8(field);
  EXPECT_EQ(u'@', field[11]) << wideToUtf8(field);
  EXPECT_EQ(u".log", field.substr(18, 4)) << wideToUtf8(field);
}

TEST_F(ErrorLogTest, ALongPathIsWrittenWhole) {
  Text path = u"T:\\" + Text(1021, u'p');
  run("Ctrl-Copy", "Copy", {{ERR_ANSWER_SKIP, path.c_str()}}, {27});
  auto l = lines(wideFile("run/qdrerr.log"));
  ASSERT_EQ(2u, l.size());
  EXPECT_TRUE(l[1].ends_with(path));
}

TEST_F(ErrorLogTest, AnOverLongSaveNameChangesNothing) {
  std::remove("%QL%");  // a name a cut path could take in the working folder
  run("Ctrl-Copy", "Copy", {{ERR_ANSWER_SKIP, u"T:\\a"}}, {27});
  Text before = wideFile("run/qdrerr.log");
  // Two references of 600 characters each: the path they make is refused whole, not cut.
  SetEnvironmentVariableW(u"QL", (u"T:\\" + Text(600, u'n')).c_str());
  run("Ctrl-Copy", "Copy", {{ERR_ANSWER_SKIP, u"T:\\b"}}, {u's', 0x408, u'%', u'Q', u'L', u'%', u'%', u'Q', u'L', u'%', 13});
  SetEnvironmentVariableW(u"QL", nullptr);
  EXPECT_TRUE(wideFile("run/qdrerr.log").starts_with(before)) << "the log is kept";
  size_t files = 0;
  for (const auto& name : {"a", "b"}) files += std::ifstream(tree / name).good();
  EXPECT_EQ(0u, files);
  EXPECT_FALSE(std::ifstream("%QL%").good()) << "nothing written under the reference's own name";
}

TEST_F(ErrorLogTest, OffByOption) {
  gConfig.fErrorLog = 0;
  qioSetFaultPath(u"T:\\x");
  gErrorSkipCodes.nSticky = ERR_ANSWER_SKIP;
  ErrorLog(ERRLOG_START, 1, 0, "Ctrl-Copy", nullptr);
  ErrorLog(ERRLOG_ENTRY, 5, ERR_ANSWER_SKIP, "x", u"T:\\a");
  ErrorLog(ERRLOG_END, 0, 0, "Copy", nullptr);
  struct stat st;
  EXPECT_NE(0, stat((tree / "run/qdrerr.log").c_str(), &st));
  EXPECT_EQ(0, qioFaultPath()[0]);
  EXPECT_EQ(0, gErrorSkipCodes.nSticky) << "the end releases the skip memory";
}

// The end box as the screen shows it, with its frame of blocks as the error box has.
class ErrorLogOnScreen : public ConsoleUiTest {
 protected:
  ErrorLogOnScreen() : map_("T=" + tree.path()) {}
  void SetUp() override {
    ConsoleUiTest::SetUp();
    startErrorLog(tree);
  }
  void TearDown() override {
    gszRunTempDir[0] = 0;
    gConfig = {};
    ConsoleUiTest::TearDown();
  }
  TempTree tree;

 private:
  DriveMap map_;
};

TEST_F(ErrorLogOnScreen, TheEndBoxCountsTheErrors) {
  const struct {
    int errors;
    const char16_t* line;
  } cases[] = {{1, u"Copy completed with 1 error "}, {3, u"Copy completed with 3 errors"}};
  for (const auto& c : cases) {
    ErrorLog(ERRLOG_START, c.errors, 0, "Ctrl-Copy", nullptr);
    for (int i = 0; i < c.errors; ++i) ErrorLog(ERRLOG_ENTRY, 5, ERR_ANSWER_SKIP, "Access is denied.", u"T:\\a");
    whenShown([] { return ErrorLog(ERRLOG_END, 0, 0, "Copy", nullptr); }, 8, u"completed with", u"\x1b");
    EXPECT_EQ(Text(c.line), shown[8].substr(21, 28));
    EXPECT_EQ(u"An error log is available", shown[9].substr(27, 25));
    EXPECT_EQ(u"\u2588" + Text(40, u'\u2580') + u"\u2588", shown[7].substr(19, 42)) << "the top edge";
    EXPECT_EQ(u"\u2588", shown[9].substr(19, 1)) << "a side edge";
    EXPECT_EQ(u"\u2588" + Text(40, u'\u2584') + u"\u2588", shown[11].substr(19, 42)) << "the bottom edge";
    EXPECT_EQ(-1, findRow(u"completed with")) << "the box goes with Esc";
  }
}

}  // namespace
