// A change of letter case alone on a disk that takes both spellings for one file goes through a
// temporary name; where the file can then neither take its new name nor go back, the user is told
// the name it stands under, and the model holds that name.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "common/console_ui_support.h"
#include "common/temptree.h"
#include "core/filelist.h"
#include "core/model.h"
#include "core/model_support.h"
#include "fs/qnt.h"
#include "fs/remote.h"
#include "fs/testprovider.h"
#include "ops/copymove.h"
#include "ops/destprompt.h"
#include "ops/fileops.h"
#include "ops/listing_support.h"
#include "platform/wstr.h"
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

// The rename and the move of a file onto a name that differs in case alone.
TEST_F(CaseRename, AFileLeftUnderItsTemporaryNameIsToldAndListedThere) {
  const struct {
    const char* what;
    std::function<int(LONG)> run;  // 1 when the command is done
    std::vector<Answer> answers;
  } cases[] = {
      {"rename",
       [](LONG at) {
         int confirm = 0;
         BYTE force = 0;
         return int(RenameOneEntry(at, u"ABC", &confirm, &force, 0).answer == StepAnswer::Done);
       },
       {{u"Access Denied", u"\x1b"}}},
      {"move", [](LONG at) { return int(MoveFileCommand(at).isDone()); },
       {{u"as:", u"ABC\r"}, {u"Enter path", u"R:\\\r"}, {u"replace?", u"y"}, {u"Access Denied", u"\x1b"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FreeFileList();
    model_test::ResetModel();
    rdrvUnmountAll();
    gszLastDestination[0] = 0;
    for (const std::string& name : ops_test::hostNames(remote_.path())) std::remove((remote_ / name).c_str());
    writeFile(remote_ / "abc", "data");
    server_.refuseRenameOf.clear();
    ASSERT_EQ(0u, mountTestServer('R', &server_));
    ops_test::logDrive(u'R');
    ops_test::openDirList(u"R:\\");
    // The temporary name cannot be renamed again: neither to the new spelling nor back.
    server_.refuseRenameOf = u"/ABC$";
    const LONG at = ops_test::listSlot(u"abc");
    EXPECT_EQ(0, answeringInTurn([&] { return c.run(at); }, c.answers));
    EXPECT_EQ((std::set<std::string>{"ABC$"}), ops_test::hostNames(remote_.path()));
    EXPECT_EQ("data", readFile(remote_ / "ABC$")) << "the data stays whole";
    EXPECT_TRUE(seenText(c.answers.size() - 1, u"R:\\ABC$")) << "the report names where the file is";
    EXPECT_EQ((std::set<std::u16string>{u"ABC$"}), listed()) << "the model holds the name the disk holds";
  }
}

}  // namespace
