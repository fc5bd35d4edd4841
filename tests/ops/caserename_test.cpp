// A change of letter case alone on a disk that takes both spellings for one file goes through a
// temporary name; where the file can then neither take its new name nor go back, the user is told
// the name it stands under, and the model holds that name.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "common/console_ui_support.h"
#include "common/temptree.h"
#include "core/filelist.h"
#include "core/model.h"
#include "core/model_support.h"
#include "fs/remote.h"
#include "ops/listing_support.h"
#include "ops/copymove.h"
#include "platform/wstr.h"
#include "fs/testprovider.h"
#include "ui/errors.h"

using namespace testing_fs;

namespace {

class CaseRename : public ConsoleUiTest {
 protected:
  void SetUp() override {
    ConsoleUiTest::SetUp();
    model_test::ResetModel();
    gnLastErrorAnswer = 0;
    server_.root = remote_.path();
    server_.caseTakenByItself = true;
  }
  void TearDown() override {
    FreeFileList();
    model_test::ResetModel();
    rdrvUnmountAll();
    ConsoleUiTest::TearDown();
  }
  // The names the model lists in the open directory.
  static std::set<std::u16string> listed() {
    std::set<std::u16string> names;
    for (LONG i = 0; i < gView.count; ++i) {
      WCHAR n[MAX_NAME_CHARS + 1];
      GetEntryDisplayName(n, gView.list->apEntries[i]);
      names.insert(n);
    }
    return names;
  }

  testing_fs::TempTree remote_;
  testing_fs::TestServer server_;
};

TEST_F(CaseRename, AFileLeftUnderItsTemporaryNameIsToldAndListedThere) {
  writeFile(remote_ / "abc", "data");
  ASSERT_EQ(0u, testing_fs::mountTestServer('R', &server_));
  ops_test::logDrive(u'R');
  ops_test::openDirList(u"R:\\");
  // The temporary name cannot be renamed again: neither to the new spelling nor back.
  server_.refuseRenameOf = u"/ABC$";
  int confirm = 0;
  BYTE force = 0;
  RenameResult result{};
  (void)answering([&] {
    result = RenameOneEntry(ops_test::listSlot(u"abc"), u"ABC", &confirm, &force, 0);
    return 0;
  }, {{u"Access Denied", u"\x1b"}});
  EXPECT_NE(StepAnswer::Done, result.answer);
  EXPECT_EQ((std::set<std::string>{"ABC$"}), ops_test::hostNames(remote_.path())) << "the data stays whole";
  EXPECT_EQ("data", readFile(remote_ / "ABC$"));
  EXPECT_TRUE(seenText(0, u"ABC$")) << "the report names where the file is";
  EXPECT_EQ((std::set<std::u16string>{u"ABC$"}), listed()) << "the model holds the name the disk holds";
}

}  // namespace
