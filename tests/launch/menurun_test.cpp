// The menu's Enter on an item: the script made for this user alone in the run's folder, run by sh
// with the nine literal words, and what is left of it after a secure script, a cancelled prompt or
// a generation that stopped.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/console_ui_support.h"
#include "common/temptree.h"
#include "core/filelist.h"
#include "core/model.h"
#include "core/model_support.h"
#include "core/neighbours.h"
#include "fs/pathsvc.h"
#include "launch/argvdump.h"
#include "launch/menufile.h"
#include "platform/wstr.h"
#include "ui/screen.h"

namespace {

using testing_fs::DriveMap;
using testing_fs::TempTree;

std::u16string gViewed;
int viewRecorder(int, int, const WCHAR* path, LONG, int) {
  gViewed = path;
  return 0;
}

class MenuRunTest : public ConsoleUiTest {
 protected:
  MenuRunTest() : map_("T=" + tree_.path()) {}
  void SetUp() override {
    ConsoleUiTest::SetUp();
    model_test::ResetModel();
    mkdir((tree_ / "dir").c_str(), 0755);
    mkdir((tree_ / "run").c_str(), 0700);
    // The second name holds a line break, the input for the first fault case; its list entry is 1,
    // that of a.txt is 0.
    for (const char* name : {"a.txt", "new\nline"}) testing_fs::writeFile(tree_ / ("dir/" + std::string(name)), "");
    DISKINFO* pdi = model_test::AddTestVolume('T');
    SUBDIRINFO* dir = model_test::AddTestDir(pdi->psiRoot, u"dir");
    model_test::SetTestFiles(dir, {{u"a.txt"}, {nameFromHost("new\nline")}});
    gView.psi = dir;
    gView.list = static_cast<FILELIST*>(std::calloc(1, sizeof(FILELIST) + sizeof(ENTRYHEAD*) * 3));
    gView.list->apEntries[0] = &dir->pFiles[0];
    gView.list->apEntries[1] = &dir->pFiles[1];
    gView.count = 2;
    savedTemp_ = gszRunTempDir;
    wcscpy(gszRunTempDir, u"T:\\run");
    dump_ = tree_ / "dump";
    SetEnvironmentVariableW(u"ARGVDUMP_OUT", utf8ToWide(dump_).c_str());
    gpfnRunExternalViewer = viewRecorder;
    gViewed.clear();
  }
  void TearDown() override {
    FreeMenuItems();
    SetMenuTop(0);
    wcscpy(gszRunTempDir, savedTemp_.c_str());
    SetEnvironmentVariableW(u"ARGVDUMP_OUT", nullptr);
    gpfnRunExternalViewer = nullptr;
    model_test::ResetModel();
    ConsoleUiTest::TearDown();
  }

  // One menu item whose script is `lines` ({P} stands for the argument stand-in), the current line.
  void menu(const std::vector<std::string>& lines) {
    FreeMenuItems();
    gpMenuFirst = NewMenuItem("Item", 0);
    gpMenuFirst->chFlag = ' ';
    // next points at the link to fill, first pFirstLine and then each new line's pNext, so the
    // lines keep their order and the first needs no case of its own.
    MENULINE** next = &gpMenuFirst->pFirstLine;
    for (const std::string& l : lines) {
      std::string text = l;
      for (size_t at; (at = text.find("{P}")) != std::string::npos;) text.replace(at, 3, argv_test::standIn());
      *next = NewMenuLine(text.c_str());
      next = &(*next)->pNext;
    }
    BuildMenuLines(0);
    SetMenuTop(0);
  }

  std::vector<argv_test::Call> calls() {
    return testing_fs::exists(dump_) ? argv_test::readCalls(dump_) : std::vector<argv_test::Call>{};
  }
  std::string script() const { return tree_ / "run/QDR_MENU.BAT"; }

  TempTree tree_;
  DriveMap map_;
  std::string dump_;
  std::u16string savedTemp_;
};

TEST_F(MenuRunTest, TheScriptIsMadeAnewForTheUserAloneAndRunWithTheNineWords) {
  if (access(argv_test::standIn().c_str(), X_OK) != 0) GTEST_SKIP() << "needs argvdump";
  // A link left where the script goes is replaced, never written through.
  testing_fs::writeFile(tree_ / "victim", "keep");
  ASSERT_EQ(symlink((tree_ / "victim").c_str(), script().c_str()), 0);
  // %1 is filled in when the script is made and becomes the host path of a.txt, while $1 and $9
  // are left to sh, whose words are the literal texts %1 and %9.
  menu({"{P} %1 \"$1\" \"$9\""});
  EXPECT_EQ(GenerateMenuBatch(0, 0, 0, 0, 0), 0);
  std::vector<argv_test::Call> c = calls();
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].args, (std::vector<std::string>{tree_ / "dir/a.txt", "%1", "%9"}));
  EXPECT_EQ(c[0].folder, tree_ / "dir");
  EXPECT_EQ(testing_fs::readFile(tree_ / "victim"), "keep");
  struct stat st;
  // lstat does not follow links, so a link still standing here would fail the regular file check
  // instead of passing for its target.
  ASSERT_EQ(lstat(script().c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(testing_fs::readFile(script()).starts_with("#!/bin/sh\n"));
}

TEST_F(MenuRunTest, ASecureScriptGoesWhetherItRanOrNot) {
  if (access(argv_test::standIn().c_str(), X_OK) != 0) GTEST_SKIP() << "needs argvdump";
  menu({"REM #QTSecure", "#QTSETQ PW", "{P} \"$PW\""});
  // The key is queued before the call, since the prompt is answered while GenerateMenuBatch is
  // still running.
  type(u"\x1b");
  EXPECT_EQ(GenerateMenuBatch(0, 0, 0, 0, 0), 0);
  EXPECT_TRUE(calls().empty()) << "Esc at the last prompt runs nothing";
  EXPECT_FALSE(testing_fs::exists(script())) << "the answer is not left on disk";

  type(u"secret\r");
  GenerateMenuBatch(0, 0, 0, 0, 0);
  std::vector<argv_test::Call> c = calls();
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].args, std::vector<std::string>{"secret"});
  EXPECT_FALSE(testing_fs::exists(script()));
}

TEST_F(MenuRunTest, FaultsAreToldAndNothingRuns) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    LONG entry;
    const char16_t* temp;
    std::u16string message;
  };
  // In the first row entry 1 makes REM %1 carry the name's line break into a comment, and what
  // follows the break would stand on a line of its own.
  const Case cases[] = {
      {"a name with a line break in a comment", {"REM %1", "{P} ran"}, 1, u"T:\\run",
       u"Script line 1: a value with a line break cannot stand there"},
      {"no folder for the script", {"{P} ran"}, 0, u"T:\\missing",
       u"Cannot create file: [T:\\missing\\QDR_MENU.BAT]"},
      {"a list that cannot be made", {"REM #QTTag T:\\missing\\l.txt", "{P} ran"}, 0, u"T:\\run",
       u"Cannot create file: [T:\\missing\\l.txt]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    menu(c.lines);
    wcscpy(gszRunTempDir, c.temp);
    // The error line's OK, once the message shows.
    EXPECT_EQ(whenShown([&] { return GenerateMenuBatch(0, c.entry, 0, 0, 0); }, gyMsg, c.message, u"\r"), 0);
    EXPECT_TRUE(calls().empty());
    EXPECT_FALSE(testing_fs::exists(script()));
  }
}

TEST_F(MenuRunTest, ViewShowsTheScriptAndRunsNothing) {
  menu({"{P} ran", "REM #QTExit"});
  EXPECT_EQ(GenerateMenuBatch(0, 0, 0, 1, 0), 1) << "#QTExit closes the menu";
  EXPECT_EQ(gViewed, u"T:\\run\\QDR_MENU.BAT");
  EXPECT_TRUE(calls().empty());
  // The #QTView line has the same effect as the 1 in the fourth argument above, which is 0 here;
  // without #QTExit the answer is 0.
  menu({"REM #QTView", "{P} ran"});
  // Emptied so that the path from the first run cannot satisfy the second check.
  gViewed.clear();
  EXPECT_EQ(GenerateMenuBatch(0, 0, 0, 0, 0), 0);
  EXPECT_EQ(gViewed, u"T:\\run\\QDR_MENU.BAT");
  EXPECT_TRUE(calls().empty());
}

}  // namespace
