// The tree commands' tests: a fresh folder on T: (and a second on U:) on a headless console of
// 100 x 30 with the windows' drawing hooked in, the model reset around each test, and the tree
// window's geometry set as the layout sets it.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "common/console_ui_support.h"
#include "common/records_reset.h"
#include "common/temptree.h"
#include "core/layout.h"
#include "core/logging.h"
#include "core/model.h"
#include "core/model_support.h"
#include "core/ring.h"
#include "core/tree.h"
#include "core/treelines.h"
#include "fs/readdir.h"
#include "platform/wstr.h"
#include "settings/options.h"
#include "ui/busy.h"
#include "ui/history.h"
#include "views/filelayout.h"
#include "views/treepaint.h"
#include "views/viewhooks.h"

class TreeCommandTest : public ConsoleUiTest {
 protected:
  TreeCommandTest() : map_("T=" + tree.path() + ";U=" + other.path()) {}
  void SetUp() override {
    ConsoleUiTest::SetUp();
    InstallViewHooks();
    ResetCommandsRecords();
    gwLogMethod = 0;
    gwLogLevels = -1;
    gfMultiThreadLog = FALSE;
    gnPFWorkersWanted = 0;
    gyTreeEnd = 20;
    gwTreeWidth = 60;
    gwLevelIndent = 3;
    gwTreeTopRow = 0;
    gConfig.bNoRootFiles = 0;
    gConfig.bAutoRefresh = 1;
    gnPendingKeys = 0;
    gfAbort = 0;
  }
  void TearDown() override {
    while (gBusyDepth > 0) SetBusy(0);
    model_test::ResetModel();
    gfAbort = 0;
    ConsoleUiTest::TearDown();
  }
  // Folders (ending in '/') and files (with their text) below the T: tree.
  void make(const std::vector<std::string>& entries, testing_fs::TempTree& where) {
    for (const std::string& e : entries) {
      std::string path = where / e;
      size_t last = e.back() == '/' ? path.size() - 1 : path.rfind('/');
      for (size_t at = where.path().size(); (at = path.find('/', at + 1)) != std::string::npos && at <= last;)
        mkdir(path.substr(0, at).c_str(), 0755);
      if (e.back() != '/') testing_fs::writeFile(path, "x");
    }
  }
  void make(const std::vector<std::string>& entries) { make(entries, tree); }
  // Logs T: root only and makes it current.
  DISKINFO* logRoot(WCHAR letter = u'T') {
    EXPECT_EQ(0, LogDisk(letter, 0, 0, 1));
    showtree();
    return gView.pdi;
  }
  static std::u16string current() { return gView.psi ? gView.psi->pszFullName : u""; }
  static SUBDIRINFO* node(const char16_t* path) { return FindNodeByPath(path, nullptr, 1); }

  testing_fs::TempTree tree;
  testing_fs::TempTree other;

 private:
  testing_fs::DriveMap map_;
};
