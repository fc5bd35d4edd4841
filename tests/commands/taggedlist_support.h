// The tagged-file commands' tests: a folder of T: with the given files, logged and listed in the
// file window, every file tagged, on a headless console of 100 x 30 with the program's hooks.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <optional>
#include <set>
#include <string>

#include "common/console_ui_support.h"
#include "common/modeldisk.h"
#include "common/records_reset.h"
#include "common/temptree.h"
#include "core/filelist.h"
#include "core/logging.h"
#include "core/model_support.h"
#include "core/ring.h"
#include "core/tree.h"
#include "platform/wstr.h"
#include "settings/options.h"
#include "ui/busy.h"
#include "ui/errors.h"
#include "views/filelist.h"
#include "views/tagging.h"
#include "windows/windowhooks.h"

class TaggedListTest : public ConsoleUiTest {
 protected:
  void SetUp() override {
    ConsoleUiTest::SetUp();
    InstallWindowHooks();
    ResetCommandsRecords();
    map_.emplace("T=" + tree.path());
    gwLogMethod = 2;
    gfAbort = 0;
    gnLastErrorAnswer = 0;
    gConfig.bAutoRefresh = 1;
    gConfig.fHighlightDefault = 0;
  }
  void TearDown() override {
    FreeFileList();
    model_test::ResetModel();
    gfTaggedOperation = 0;
    gfTaggedSearch = 0;
    gaPane[0].fInFileWindow = 0;
    while (gBusyDepth > 0) SetBusy(0);
    map_.reset();
    ConsoleUiTest::TearDown();
  }
  std::string host(const std::string& rel) const { return tree / rel; }
  // The files (name -> content) in a new folder, logged and listed, every one tagged.
  DISKINFO* taggedFiles(const std::string& folder, const std::map<std::string, std::string>& files) {
    mkdir(host(folder).c_str(), 0755);
    for (const auto& [name, content] : files) testing_fs::writeFile(host(folder + "/" + name), content);
    DISKINFO* pdi = nullptr;
    EXPECT_EQ(0, AddVolume(u'T', 1, &pdi, 1));
    EXPECT_TRUE(LogVolume(0));
    listFolder((u"T:\\" + std::u16string(folder.begin(), folder.end())).c_str());
    for (LONG i = 0; i < gView.count; ++i) TagEntry(nullptr, i);
    return pdi;
  }
  // The file window's list of a logged folder (a directory view of it).
  void listFolder(const char16_t* folder) {
    FreeFileList();
    gView.psi = FindNodeByPath(folder, nullptr, 1);
    ASSERT_TRUE(gView.psi);
    gaPane[0].fInFileWindow = 1;
    gaUiPane[0].viewMode = VIEW_DIRECTORY;
    BuildDirFileList(FALSE);
  }
  std::string nameAt(LONG i) const {
    WCHAR n[MAX_NAME_CHARS + 1];
    GetEntryDisplayName(n, gView.list->apEntries[i]);
    return wideToUtf8(n);
  }
  LONG slot(const std::string& name) const {
    for (LONG i = 0; i < gView.count; ++i)
      if (nameAt(i) == name) return i;
    ADD_FAILURE() << "no list entry " << name;
    return -1;
  }
  std::set<std::string> taggedNames() const {
    std::set<std::string> out;
    for (LONG i = 0; i < gView.count; ++i)
      if (gView.list->apEntries[i]->abPaneFlags[0] & PF_TAGBITS) out.insert(nameAt(i));
    return out;
  }

  testing_fs::TempTree tree;

 private:
  std::optional<testing_fs::DriveMap> map_;
};
