#include "commands/macros.h"
#include "windows/quit.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "common/console_ui_support.h"
#include "common/temptree.h"
#include "fs/pathsvc.h"
#include "fs/qio.h"
#include "platform/process.h"
#include "platform/wstr.h"
#include "ui/hooks.h"
#include "views/views_support.h"

namespace {

// The keystroke log lives in the run's temporary folder: what the quit sequence's end of the log
// found there.
bool gRunFolderAtLogEnd = false;
int gLogEnds = 0;

class QuitSequence : public ViewTest {
 protected:
  QuitSequence() : map_("T=" + tree.path()), recorder_(gCommandHooks.keyLogRecorder) {
    mkdir((tree / "tmp").c_str(), 0755);
    SetEnvironmentVariableW(u"QTEMP", u"T:\\tmp");
  }
  ~QuitSequence() override {
    RemoveSessionTempDir();
    SetEnvironmentVariableW(u"QTEMP", nullptr);
    gCommandHooks.keyLogRecorder = recorder_;
    gKeyLog.fOpen = 0;
  }
  testing_fs::TempTree tree;

 private:
  testing_fs::DriveMap map_;
  int (*recorder_)(int, KEYCODE, DWORD, const char*);  // the program's recorder, back after each test
};

// The keystroke log ends before the run's temporary folder (which holds it) is removed; the
// current disk is released.
TEST_F(QuitSequence, EndsTheKeystrokeLogBeforeTheRunFolderGoes) {
  wcscpy(gszDataDir, u"T:\\");
  ASSERT_NE(0u, CreateSessionTempDir());
  std::u16string folder = gszRunTempDir;
  gKeyLog.fOpen = 1;
  gLogEnds = 0;
  gCommandHooks.keyLogRecorder = [](int operation, KEYCODE, DWORD, const char*) {
    if (operation == 4) {
      ++gLogEnds;
      gRunFolderAtLogEnd = qioGetFileAttributesW(gszRunTempDir) != INVALID_FILE_ATTRIBUTES;
      gKeyLog.fOpen = 0;
    }
    return 0;
  };
  gView.psi = root;
  EXPECT_EQ(0, RunQuitSequence(KEY_QUIT));
  EXPECT_EQ(1, gLogEnds);
  EXPECT_TRUE(gRunFolderAtLogEnd) << "the log ended after its folder was removed";
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, qioGetFileAttributesW(folder.c_str())) << "the run's folder is left";
  EXPECT_EQ(0, gnDisks) << "the current disk is released";
  gszDataDir[0] = 0;
}

}  // namespace

namespace {

using QuitQuestion = ConsoleUiTest;

// The terminal takes a new size while the quit question waits: No puts the rows it covered back as
// they stood, at the new bottom.
TEST_F(QuitQuestion, ANewTerminalSizeWhileItWaitsLeavesTheScreenWhole) {
  markBottomRows();
  EXPECT_EQ(0, whenShown([] { return ConfirmQuit(1); }, gyMsg, u"Are you sure you wish to exit?", [] {
              conHeadlessResize(120, 36);
              type(u"n");
            }));
  ASSERT_EQ(36, gnRows);
  expectBottomRowsBack();
  EXPECT_EQ(-1, findRow(u"Are you sure"));
}

}  // namespace
