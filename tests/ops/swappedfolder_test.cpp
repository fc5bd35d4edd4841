// A logged folder that another program replaces after the log, by a link to a folder outside the
// drive or by another folder: every command that changes what lies below logged folders reaches
// each folder as the log found it, so the replacement is reported with the folder's path, the
// entries in it stay tagged, and nothing behind the link, in the new folder, or in the folder that
// was moved away is touched. The swap comes before the command, and while a delete runs.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "common/console_ui_support.h"
#include "common/modeldisk.h"
#include "common/temptree.h"
#include "core/filelist.h"
#include "core/logging.h"
#include "core/model_support.h"
#include "core/options.h"
#include "core/ring.h"
#include "core/startup.h"
#include "core/tree.h"
#include "core/upkeep.h"
#include "fs/readdir.h"
#include "fs/wash.h"
#include "ops/copymove.h"
#include "ops/deletes.h"
#include "ops/destprompt.h"
#include "ops/fileops.h"
#include "ops/listing_support.h"
#include "ops/uphooks.h"
#include "ops/volume_support.h"
#include "platform/keylayout.h"
#include "platform/wstr.h"
#include "ui/busy.h"
#include "ui/errors.h"
#include "ui/history.h"
#include "ui/hooks.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "views/filelist.h"
#include "views/tagging.h"

namespace {

using testing_fs::readFile;
using testing_fs::writeFile;

// What a file was before the command: its content, mode and written time.
struct FileState {
  std::string content;
  mode_t mode = 0;
  time_t written = 0;
  bool operator==(const FileState&) const = default;
};

std::map<std::string, FileState> folderState(const std::string& folder) {
  std::map<std::string, FileState> out;
  for (const std::string& name : ops_test::hostNames(folder)) {
    struct stat st{};
    lstat((folder + "/" + name).c_str(), &st);
    out[name] = {readFile(folder + "/" + name), st.st_mode, st.st_mtim.tv_sec};
  }
  return out;
}

class SwappedFolder : public OpsVolumeTest {
 protected:
  void SetUp() override {
    OpsVolumeTest::SetUp();
    saved_ = gConfig;
    gConfig.bRecycleBin = 0;
    gConfig.bOverrideAttribs = 0;
    gConfig.bPruneConfirm = 0;
    gszLastDestination[0] = 0;
    wipeAlt_ = gfWipeAlt;
    setenv("XDG_DATA_HOME", (away / "data").c_str(), 1);
    // T:\del holds a\ and b\; the folder outside the drive holds files of b's names.
    for (const std::string& d : {host("del/a"), host("del/b"), away / "outside"}) std::filesystem::create_directories(d);
    for (const char* n : {"a1.txt", "a2.txt", "a3.txt"}) writeFile(host(std::string("del/a/") + n), n);
    for (const char* n : {"f01.txt", "f02.txt"}) {
      writeFile(host(std::string("del/b/") + n), std::string("logged ") + n);
      writeFile(away / ("outside/" + std::string(n)), std::string("outside ") + n);
    }
    pdi_ = ops_test::logDrive(u'T');
    outside_ = folderState(away / "outside");
    logged_ = folderState(host("del/b"));
  }
  void TearDown() override {
    gOpsUpHooks.autoviewEntry = nullptr;
    gaUiPane[0].autoview = 0;
    FreeFileList();
    model_test::ResetModel();
    gfTaggedOperation = 0;
    gaPane[0].fInFileWindow = 0;
    gafDirEntries[0] = 0;
    gErrorSkipCodes = {};
    while (gBusyDepth > 0) SetBusy(0);
    gfWipeAlt = wipeAlt_;
    gConfig = saved_;
    unsetenv("XDG_DATA_HOME");
    OpsVolumeTest::TearDown();
  }
  std::string host(const std::string& rel) const { return tree / rel; }

  // Another program moves b away and puts a link to the outside folder in its place, or with
  // `folder` a new folder holding files of the same names.
  void swap(bool folder = false) {
    ASSERT_EQ(0, rename(host("del/b").c_str(), host("del/b.moved").c_str()));
    if (!folder) {
      ASSERT_EQ(0, symlink((away / "outside").c_str(), host("del/b").c_str()));
      return;
    }
    ASSERT_EQ(0, mkdir(host("del/b").c_str(), 0755));
    for (const char* n : {"f01.txt", "f02.txt"}) writeFile(host(std::string("del/b/") + n), "new");
    replaced_ = folderState(host("del/b"));
  }

  // The branch list of T:\del (its files, or with `dirs` its directories), every entry tagged.
  void taggedBranch(bool dirs = false) {
    FreeFileList();
    gView.psi = FindNodeByPath(u"T:\\del", nullptr, 1);
    ASSERT_TRUE(gView.psi);
    gaPane[0].fInFileWindow = 1;
    gaUiPane[0].viewMode = VIEW_BRANCH;
    gafDirEntries[0] = dirs ? 1 : 0;
    RecountAllVolumes();
    BuildGlobalFileList(FALSE, 0, 0);
    for (LONG i = 0; i < gView.count; ++i) TagEntry(nullptr, i);
    gfTaggedOperation = 1;
  }
  // The directory list of a logged directory, every entry tagged.
  void taggedList(const char16_t* path, bool dirs = false) {
    ops_test::openDirList(path, dirs);
    for (LONG i = 0; i < gView.count; ++i) TagEntry(nullptr, i);
    gfTaggedOperation = 1;
  }

  // Nothing outside, in the folder moved away or in a folder put in b's place changed, b itself
  // is what the other program made it, and the replaced folder was reported by its path.
  void expectNothingReached(const std::set<std::string>& goneFromMoved = {}) {
    EXPECT_EQ(outside_, folderState(away / "outside")) << "nothing behind the link is touched";
    auto moved = logged_;
    for (const std::string& n : goneFromMoved) moved.erase(n);
    EXPECT_EQ(moved, folderState(host("del/b.moved"))) << "the folder moved away is not touched";
    if (!replaced_.empty()) {
      EXPECT_EQ(replaced_, folderState(host("del/b"))) << "nor the new folder";
    }
    struct stat st{};
    EXPECT_EQ(0, lstat(host("del/b").c_str(), &st));
    EXPECT_EQ(replaced_.empty(), S_ISLNK(st.st_mode)) << "b stays as the other program left it";
    for (const std::string& n : ops_test::hostNames(away / "data/Trash/files"))
      EXPECT_EQ('a', n[0]) << n << ": nothing of b went to the Trash";
    bool reported = false;
    for (size_t n = 0; n < seen.size(); ++n)
      reported = reported || (seenText(n, u"[1921]") && seenText(n, u"T:\\del\\b"));
    EXPECT_TRUE(reported) << "the replaced folder is reported by its path";
  }
  // The entries of the list below T:\del\b are still tagged.
  void expectBStillTagged() {
    int tagged = 0;
    for (LONG i = 0; gView.list && i < gView.count; ++i) {
      const ENTRYHEAD* e = gView.list->apEntries[i];
      WCHAR path[2050];
      if (GetEntryPath(path, e) && std::u16string(path).starts_with(u"T:\\del\\b\\")) {
        EXPECT_TRUE(e->abPaneFlags[0] & PF_TAGBITS) << wideToUtf8(path);
        ++tagged;
      }
    }
    EXPECT_EQ(2, tagged) << "b's files stay in the list";
  }

  testing_fs::TempTree away;  // outside the drive: the link's target and the Trash
  DISKINFO* pdi_ = nullptr;
  std::map<std::string, FileState> outside_, logged_, replaced_;

 private:
  CONFIGREC saved_{};
  int wipeAlt_ = 0;
};

// Each command on a b that became a link (or another folder) after the log: the command runs,
// the replaced folder is reported, nothing behind it is reached.
TEST_F(SwappedFolder, NoCommandReachesThroughAFolderReplacedAfterTheLog) {
  int row = 0, col = 0;
  int confirm = 0;
  BYTE force = 0;
  PruneOutcome pruned;
  const struct Case {
    const char* what;
    bool folder;  // b replaced by another folder rather than a link
    std::function<void()> list;
    std::function<int()> run;
    std::vector<Answer> answers;
    bool bTagged;  // b's files are in the list and stay tagged
    std::set<std::string> left;  // what stays of a (the command's own work is done there)
    bool inTurn = false;  // a wait follows without a beep (the stop's question): known by its text
  } cases[] = {
      {"tagged delete for good", false, [&] { taggedBranch(); },
       [&] { return int(DeleteTaggedFiles(&row, &col).isDone()); }, {{u"DELETE", u"n"}, {u"[1921]", u"s"}}, true, {}},
      {"tagged delete, b another folder", true, [&] { taggedBranch(); },
       [&] { return int(DeleteTaggedFiles(&row, &col).isDone()); }, {{u"DELETE", u"n"}, {u"[1921]", u"s"}}, true, {}},
      {"tagged delete to the Trash", false,
       [&] {
         gConfig.bRecycleBin = 1;
         taggedBranch();
       },
       [&] { return int(DeleteTaggedFiles(&row, &col).isDone()); }, {{u"DELETE", u"n"}, {u"[1921]", u"s"}}, true, {}},
      {"tagged wash", false,
       [&] {
         gfWipeAlt = 1;
         taggedBranch();
       },
       [&] { return int(DeleteTaggedFiles(&row, &col).isDone()); },
       {{u"DELETE", u"w"}, {u"[1921]", u"s"}}, true, {}},  // the wash's own report, once
      {"cursor delete", false, [&] { ops_test::openDirList(u"T:\\del\\b"); },
       [&] { return int(DeleteEntry(ops_test::listSlot(u"f01.txt"), 0, nullptr).isDone()); },
       {{u"DELETE file", u"y"}, {u"[1921]", u"c"}}, false, {"a1.txt", "a2.txt", "a3.txt"}},
      {"tagged directory delete", false, [&] { taggedList(u"T:\\del", true); },
       [&] { return int(DeleteTaggedDirs(&row, &col).isDone()); }, {{u"DELETE", u"nPRUNE\r"}, {u"[1921]", u"s"}}, false,
       {}},
      {"tagged move", false,
       [&] {
         mkdir(host("dst").c_str(), 0755);
         taggedList(u"T:\\del\\b");
       },
       [&] { return int(CopyMoveTaggedFiles(1, 0, &row, &col, 0).isDone()); },
       {{u"MOVE", u"\rT:\\dst\ry"}, {u"[1921]", u"s"}}, true, {"a1.txt", "a2.txt", "a3.txt"}},
      {"tagged move with paths", false,
       [&] {
         mkdir(host("dst").c_str(), 0755);
         taggedList(u"T:\\del\\b");
       },
       [&] { return int(CopyMoveTaggedFiles(1, 1, &row, &col, 0).isDone()); },
       {{u"MOVE", u"\rT:\\dst\r\ry"}, {u"[1921]", u"s"}}, true, {"a1.txt", "a2.txt", "a3.txt"}},
      {"tagged directory move", false,
       [&] {
         mkdir(host("dst").c_str(), 0755);
         taggedList(u"T:\\del", true);
       },
       [&] { return int(CopyMoveTaggedDirs(1, 0, &row, &col, 0).isDone()); },
       {{u"MOVE", u"\rT:\\dst\ry"}, {u"[1921]", u"s"}}, false, {}},
      {"directory rename", false, [&] { ops_test::openDirList(u"T:\\del", true); },
       [&] { return int(RenameOneEntry(ops_test::listSlot(u"b"), u"c", &confirm, &force, 0).answer); }, {{u"[1921]", u"c"}}, false,
       {"a1.txt", "a2.txt", "a3.txt"}},
      {"prune", false, [&] { gView.psi = FindNodeByPath(u"T:\\del", nullptr, 1); },
       [&] {
         pruned = PruneBranch(0, 0, 0, 0);
         return int(pruned.key);
       },
       {{u"junction", u"yPRUNE\r"}, {u"[1921]", u"s"}}, false, {}},  // the link is seen, and passed
      {"prune, Cancel at the link", false, [&] { gView.psi = FindNodeByPath(u"T:\\del", nullptr, 1); },
       [&] {
         pruned = PruneBranch(0, 0, 0, 0);
         return int(pruned.key);
       },
       // The walk goes bottom-up, b before a: it ends at b, and a keeps its files.
       {{u"junction", u"yPRUNE\r"}, {u"[1921]", u"c"}, {u"Cancel operation?", u"y"}}, false,
       {"a1.txt", "a2.txt", "a3.txt"}, true},
      {"tagged attributes", false, [&] { taggedList(u"T:\\del\\b"); },
       [&] { return int(AttributesTagged(&row, &col).isDone()); }, {{u"ATTRIBUTES", u"+R\r"}, {u"[1921]", u"s"}}, true,
       {"a1.txt", "a2.txt", "a3.txt"}},
      {"tagged stamps", false, [&] { taggedList(u"T:\\del\\b"); },
       [&] {
         queueKeyDown(VK_F1 + 8);  // adjust
         return int(StampTagged(0, &row, &col).isDone());
       },
       {{u"adjust:", u"+1d\r"}, {u"[1921]", u"s"}}, true, {"a1.txt", "a2.txt", "a3.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.list();
    swap(c.folder);
    (void)(c.inTurn ? answeringInTurn(c.run, c.answers) : answering(c.run, c.answers));
    expectNothingReached();
    if (c.bTagged) expectBStillTagged();
    EXPECT_EQ(c.left, ops_test::hostNames(host("del/a"))) << "the command did its work where nothing changed";
    // No folder is left behind for files that did not go.
    EXPECT_FALSE(testing_fs::exists(host("dst/f01.txt")) || testing_fs::exists(host("dst/b")) ||
                 testing_fs::exists(host("dst/del")) || testing_fs::exists(host("del/c")));
    // The next case starts from the logged tree again.
    TearDown();
    std::filesystem::remove_all(tree.path());
    mkdir(tree.path().c_str(), 0755);
    std::filesystem::remove_all(away.path());
    mkdir(away.path().c_str(), 0755);
    replaced_.clear();
    SetUp();
  }
}

// The swap while a delete runs, at the question for one of b's files (the autoview's turn): the
// files the delete reached before stay deleted, the rest is reported and nothing behind the link
// is touched; at b's first file the folder moved away keeps everything.
TEST_F(SwappedFolder, ASwapWhileTheDeleteRunsStopsItAtTheFolder) {
  const struct {
    const char* what;
    const char16_t* swapAt;
    std::vector<Answer> answers;
    std::set<std::string> goneFromMoved;
  } cases[] = {
      {"at b's first file", u"f01.txt",
       {{u"DELETE", u"y"}, {u"file: a1.txt", u"y"}, {u"file: a2.txt", u"y"}, {u"file: a3.txt", u"y"},
        {u"file: f01.txt", u"y"}, {u"[1921]", u"s"}, {u"file: f02.txt", u"y"}},
       {}},
      {"between b's files", u"f02.txt",
       {{u"DELETE", u"y"}, {u"file: a1.txt", u"y"}, {u"file: a2.txt", u"y"}, {u"file: a3.txt", u"y"},
        {u"file: f01.txt", u"y"}, {u"file: f02.txt", u"y"}, {u"[1921]", u"s"}},
       {"f01.txt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    taggedBranch();
    static std::function<void(LONG)> atEntry;
    atEntry = [&](LONG index) {
      WCHAR name[MAX_NAME_CHARS + 1];
      GetEntryDisplayName(name, gView.list->apEntries[index]);
      WCHAR path[2050];
      GetEntryPath(path, gView.list->apEntries[index]);
      if (std::u16string(name) == c.swapAt && std::u16string(path).starts_with(u"T:\\del\\b\\") &&
          !testing_fs::exists(host("del/b.moved")))
        swap();
    };
    gaUiPane[0].autoview = 1;
    gOpsUpHooks.autoviewEntry = [](LONG index) { atEntry(index); };
    int row = 0, col = 0;
    CmdResult ran = answeringInTurn(
        [&] { return DeleteTaggedFiles(&row, &col); },
        c.answers);
    EXPECT_EQ(CmdDone(), ran);
    gOpsUpHooks.autoviewEntry = nullptr;
    gaUiPane[0].autoview = 0;
    EXPECT_TRUE(ops_test::hostNames(host("del/a")).empty()) << "the delete went on where nothing changed";
    expectNothingReached(c.goneFromMoved);
    TearDown();
    std::filesystem::remove_all(tree.path());
    mkdir(tree.path().c_str(), 0755);
    std::filesystem::remove_all(away.path());
    mkdir(away.path().c_str(), 0755);
    SetUp();
  }
}

}  // namespace
