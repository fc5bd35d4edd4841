// Deleting files and directories, prune, and the copy and move of directories on real folders,
// each followed by the check that the model still equals the disk: the protection table, the
// Trash and back, links, loops and mounts inside a branch (never entered), a copy onto itself,
// a relinked move, a full disk, and the wiping of a file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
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
#include "fs/qnt.h"
#include "fs/readdir.h"
#include "fs/remote.h"
#include "fs/testprovider.h"
#include "fs/wash.h"
#include "ops/deletes.h"
#include "ops/destprompt.h"
#include "ops/dircopy.h"
#include "ops/fileops.h"
#include "ops/listing_support.h"
#include "ops/uphooks.h"
#include "ops/volume_support.h"
#include "platform/fileapi.h"
#include "platform/keylayout.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "ui/busy.h"
#include "ui/errors.h"
#include "ui/history.h"
#include "ui/keys.h"
#include "ui/progress.h"
#include "ui/screen.h"
#include "views/filedraw.h"
#include "views/filelayout.h"
#include "views/filelist.h"
#include "views/tagging.h"

namespace {

using testing_fs::exists;
using testing_fs::ModelMatchesDisk;
using testing_fs::readFile;
using testing_fs::writeFile;

// The prune of the current branch for the answering helpers: its outcome goes to `outcome`, its
// next key is the call's value.
std::function<int()> pruneInto(PruneOutcome& outcome) {
  return [&outcome] {
    outcome = PruneBranch(0, 0, 0, 0);
    return int(outcome.key);
  };
}

class DirOps : public OpsVolumeTest {
 protected:
  void SetUp() override {
    OpsVolumeTest::SetUp();
    gszLastDestination[0] = 0;
    saved_ = gConfig;
    screen_ = gScreenState;
    gConfig.bRecycleBin = 0;
    gConfig.bOverrideAttribs = 0;
    gConfig.bPruneConfirm = 0;
    // The Trash of these tests lies in the tree, on the tree's own disk.
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  }
  void TearDown() override {
    FreeFileList();
    model_test::ResetModel();
    gfTaggedOperation = 0;
    gaPane[0].fInFileWindow = 0;
    gafFileWindowOpen[0] = 0;
    gScreenState = screen_;
    gafDirEntries[0] = 0;
    while (gBusyDepth > 0) SetBusy(0);
    gConfig = saved_;
    unsetenv("XDG_DATA_HOME");
    OpsVolumeTest::TearDown();
  }
  std::string host(const std::string& rel) const { return tree / rel; }
  DISKINFO* log(WCHAR letter) { return ops_test::logDrive(letter); }
  // The file window's list of a logged directory: its files, or with `dirs` its subdirectories.
  void openList(const char16_t* path, bool dirs = false) { ops_test::openDirList(path, dirs); }
  LONG slot(const char16_t* name) { return ops_test::listSlot(name); }
  std::set<std::string> names(const std::string& rel) { return ops_test::hostNames(host(rel)); }
  // A branch "b" holding files, a subfolder, a link to the outside folder "outside" (whose
  // canary must survive everything), and a link back up to "b" (a loop).
  void branchWithLinks(const std::string& b) {
    mkdir(host("outside").c_str(), 0755);
    writeFile(host("outside/canary.txt"), "canary");
    mkdir(host(b).c_str(), 0755);
    mkdir(host(b + "/sub").c_str(), 0755);
    writeFile(host(b + "/a.txt"), "a");
    writeFile(host(b + "/sub/s.txt"), "s");
    symlink(host("outside").c_str(), host(b + "/sub/out").c_str());
    symlink(host(b).c_str(), host(b + "/sub/loop").c_str());
  }
  void expectCanary() {
    EXPECT_EQ("canary", readFile(host("outside/canary.txt"))) << "nothing behind a link is touched";
  }

  testing_fs::TempTree home;  // the Trash, on the same disk as the tree but outside the logged drive

 private:
  CONFIGREC saved_{};
  ScreenState screen_{};
};

bool setHostAttributes(const std::string& path, DWORD attributes) {
  const std::u16string w = u"\\\\?\\" + hostToDrivePath(path);
  return SetFileAttributesW(w.c_str(), attributes);
}

TEST_F(DirOps, TheProtectionOfAFileAgainstEachForceLevel) {
  struct Attr {
    const char* name;
    DWORD bits;
  };
  const Attr attrs[] = {{"R", FILE_ATTRIBUTE_READONLY},
                        {"H", FILE_ATTRIBUTE_HIDDEN},
                        {"S", FILE_ATTRIBUTE_SYSTEM},
                        {"RH", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN},
                        {"RSH", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN}};
  mkdir(host("d").c_str(), 0755);
  for (const Attr& a : attrs) {
    for (BYTE level = 0; level <= 3; ++level) {
      SCOPED_TRACE(std::string(a.name) + " at level " + std::to_string(level));
      const std::string file = host("d/f.txt");
      writeFile(file, "x");
      ASSERT_TRUE(setHostAttributes(file, a.bits));
      DISKINFO* pdi = log(u'T');
      openList(u"T:\\d");
      const bool ro = a.bits & FILE_ATTRIBUTE_READONLY, sh = a.bits & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
      const bool refused = (ro && level != 1 && level != 3) || (sh && level != 2 && level != 3);
      // Esc at the first question: the refusal comes exactly when the level does not cover.
      EXPECT_EQ(CmdCancelled(), answering([&] { return DeleteEntry(0, level, nullptr); }, {{u"DELETE", u"\x1b"}}));
      EXPECT_EQ(refused, seenText(0, u"Error: File is")) << "the refusal";
      if (refused && ro && sh) {
        EXPECT_TRUE(seenText(0, u"read-only/"));
      }
      EXPECT_TRUE(exists(file));
      EXPECT_TRUE(ModelMatchesDisk(pdi));
      // O overrides the refusal; Y deletes.
      EXPECT_EQ(CmdDone(), answering([&] { return DeleteEntry(0, level, nullptr); },
                                     {{u"DELETE", refused ? u"oy" : u"y"}}));
      EXPECT_FALSE(exists(file));
      RemoveDeletedEntry(0);
      EXPECT_TRUE(ModelMatchesDisk(pdi));
      FreeFileList();
      model_test::ResetModel();
    }
  }
}

// The same table for a directory deleted from the list of directories (its own attributes) and
// for prune (a protected file in the branch): the refusal comes exactly where the level does not
// cover, and a covered level deletes.
TEST_F(DirOps, TheProtectionOfADirectoryAndOfAPrunedBranchAgainstEachForceLevel) {
  struct Attr {
    const char* name;
    DWORD bits;
  };
  const Attr attrs[] = {{"R", FILE_ATTRIBUTE_READONLY},
                        {"H", FILE_ATTRIBUTE_HIDDEN},
                        {"S", FILE_ATTRIBUTE_SYSTEM},
                        {"RH", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN},
                        {"RSH", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN}};
  for (const Attr& a : attrs) {
    for (BYTE level = 0; level <= 3; ++level) {
      SCOPED_TRACE(std::string(a.name) + " at level " + std::to_string(level));
      const bool ro = a.bits & FILE_ATTRIBUTE_READONLY, sh = a.bits & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
      const bool refused = (ro && level != 1 && level != 3) || (sh && level != 2 && level != 3);
      // The directory delete.
      mkdir(host("d").c_str(), 0755);
      writeFile(host("d/in.txt"), "in");
      ASSERT_TRUE(setHostAttributes(host("d"), a.bits | FILE_ATTRIBUTE_DIRECTORY));
      DISKINFO* pdi = log(u'T');
      openList(u"T:\\", true);
      EXPECT_EQ(CmdCancelled(),
                answering([&] { return DeleteEntry(slot(u"d"), level, nullptr); }, {{u"DELETE", u"\x1b"}}));
      EXPECT_EQ(refused, seenText(0, u"Error: File is")) << "the directory's refusal";
      EXPECT_TRUE(ModelMatchesDisk(pdi));
      EXPECT_EQ(CmdDone(), answering([&] { return DeleteEntry(slot(u"d"), level, nullptr); },
                                     {{u"DELETE", refused ? u"oy" : u"y"}}));
      EXPECT_FALSE(exists(host("d")));
      DropListedDirectory(0, 1);
      EXPECT_TRUE(ModelMatchesDisk(pdi));
      FreeFileList();
      model_test::ResetModel();
      // Prune: the level is the configured one; a refusal is cancelled with Esc.
      mkdir(host("p").c_str(), 0755);
      writeFile(host("p/f.txt"), "f");
      ASSERT_TRUE(setHostAttributes(host("p/f.txt"), a.bits));
      gConfig.bOverrideAttribs = level;
      pdi = log(u'T');
      gView.psi = FindNodeByPath(u"T:\\p", nullptr, 1);
      ASSERT_TRUE(gView.psi);
      std::vector<Answer> answers{{u"PRUNE", u"PRUNE\r"}};
      if (refused) answers.push_back({u"read-only, system or hidden", u"\x1b"});
      PruneOutcome pruned;
      const int r = answering(pruneInto(pruned), answers);
      EXPECT_EQ(refused, exists(host("p/f.txt"))) << "pruned only when the level covers";
      if (!refused) {
        EXPECT_EQ(0x1028, r);
        EXPECT_EQ(CmdDone(), pruned.result);
      } else {
        EXPECT_EQ(0, r);
        EXPECT_EQ(CmdCancelled(), pruned.result) << "Esc at the refusal";
      }
      EXPECT_TRUE(ModelMatchesDisk(pdi));
      gConfig.bOverrideAttribs = 0;
      if (refused) {
        ASSERT_TRUE(setHostAttributes(host("p/f.txt"), FILE_ATTRIBUTE_NORMAL));
      }
      std::filesystem::remove_all(host("p"));
      FreeFileList();
      model_test::ResetModel();
    }
  }
}

// The directory delete reads the branch again before it deletes, and that reading stands for each
// file's mode: a read-only file inside is refused at level 0 (reported; skipped, it stays with its
// mode, and the delete stops there with the model equal to the disk) and deleted where the level
// covers read-only.
TEST_F(DirOps, AReadOnlyFileInsideADeletedDirectoryIsKeptUnlessTheLevelCoversIt) {
  for (BYTE level : {BYTE(0), BYTE(1)}) {
    SCOPED_TRACE("level " + std::to_string(level));
    mkdir(host("d").c_str(), 0755);
    mkdir(host("d/sub").c_str(), 0755);
    writeFile(host("d/plain.txt"), "p");
    writeFile(host("d/sub/ro.txt"), "r");
    ASSERT_TRUE(setHostAttributes(host("d/sub/ro.txt"), FILE_ATTRIBUTE_READONLY));
    gConfig.bOverrideAttribs = level;
    DISKINFO* pdi = log(u'T');
    openList(u"T:\\", true);
    std::vector<Answer> answers{{u"DELETE", u"y"}};
    if (level == 0) answers.push_back({u"Access Denied [5]", u"s"});
    const CmdResult r = answering([&] { return DeleteEntry(slot(u"d"), level, nullptr); }, answers);
    if (r.isDone()) DropListedDirectory(0, 1);  // the command's caller takes a deleted one off the list
    EXPECT_TRUE(ModelMatchesDisk(pdi));
    if (level == 0) {
      EXPECT_EQ((std::set<std::string>{"ro.txt"}), names("d/sub"));
      struct stat st;
      ASSERT_EQ(0, stat(host("d/sub/ro.txt").c_str(), &st));
      EXPECT_EQ(0, st.st_mode & 0222) << "kept read-only";
      ASSERT_TRUE(setHostAttributes(host("d/sub/ro.txt"), FILE_ATTRIBUTE_NORMAL));
    } else {
      EXPECT_FALSE(exists(host("d")));
    }
    FreeFileList();
    model_test::ResetModel();
    gConfig.bOverrideAttribs = 0;
    std::filesystem::remove_all(host("d"));
  }
}

TEST_F(DirOps, AFailedDeleteKeepsTheTagThePendingMarkAndTheAttributes) {
  mkdir(host("d").c_str(), 0755);
  for (const char* n : {"1.txt", "2.txt", "3.txt"}) writeFile(host(std::string("d/") + n), n);
  // An immutable file: even root cannot delete it (skipped where the disk has no such flag).
  const std::string stuck = host("d/2.txt");
  ASSERT_TRUE(setHostAttributes(stuck, FILE_ATTRIBUTE_READONLY));
  if (!setImmutable(stuck, true)) GTEST_SKIP() << "the disk has no immutable flag";
  gConfig.bOverrideAttribs = 1;  // +R: the read-only file is tried without a question
  DISKINFO* pdi = log(u'T');
  openList(u"T:\\d");
  for (LONG i = 0; i < gView.count; ++i) TagEntry(nullptr, i);
  gfTaggedOperation = 1;
  int row = 0, col = 0;
  // N: no question per file; the error is answered Next file.
  const CmdResult ran = answering([&] { return DeleteTaggedFiles(&row, &col); },
                                  {{u"DELETE", u"n"}, {u"Next file", u"n"}});
  setImmutable(stuck, false);
  EXPECT_EQ(CmdDone(), ran);
  EXPECT_EQ((std::set<std::string>{"2.txt"}), names("d"));
  ASSERT_EQ(1, gView.count);
  EXPECT_TRUE(gView.list->apEntries[0]->abPaneFlags[0] & PF_NOTDONE) << "it stays pending";
  EXPECT_TRUE(IsTagged(gView.list->apEntries[0], 0));
  struct stat st;
  ASSERT_EQ(0, stat(stuck.c_str(), &st));
  EXPECT_EQ(0, st.st_mode & 0222) << "the read-only attribute cleared for the delete is put back";
  EXPECT_TRUE(ModelMatchesDisk(pdi));
}

// The screen's rows as the autoview hook of a tagged delete finds them, before the question for
// the file it shows draws the list again.
std::vector<std::u16string> gRowsAtAutoview[2];
int gAutoviews = 0;
std::function<void()> gOnAutoview;

// Ctrl+D of 50 tagged files draws the list again after every 20th file gone: the 21st and the 42nd
// are read-only and stop the walk with a question, whose autoview finds the screen as the walk
// left it.
TEST_F(DirOps, TheTaggedDeleteRedrawsTheListAfterEveryTwentiethFile) {
  mkdir(host("d").c_str(), 0755);
  char name[16];
  for (int i = 1; i <= 50; ++i) {
    std::snprintf(name, sizeof name, "f%02d.txt", i);
    writeFile(host(std::string("d/") + name), name);
  }
  ASSERT_TRUE(setHostAttributes(host("d/f21.txt"), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(setHostAttributes(host("d/f42.txt"), FILE_ATTRIBUTE_READONLY));
  DISKINFO* pdi = log(u'T');
  openList(u"T:\\d");
  for (LONG i = 0; i < gView.count; ++i) TagEntry(nullptr, i);
  gfTaggedOperation = 1;
  // The file window open on the whole screen, its first page drawn.
  gafFileWindowOpen[0] = 1;
  gScreenState = SCREEN_FILES;
  gnFirstShown = 0;
  LayoutFileWindow(-1);
  int row = 0, col = 0;
  DrawFileList(row, col, -1);
  ASSERT_GE(findRow(u"f05.txt"), 0) << "the list is on the screen";
  gAutoviews = 0;
  for (auto& rows : gRowsAtAutoview) rows.clear();
  gaUiPane[0].autoview = 1;
  void (*const savedHook)(LONG) = gOpsUpHooks.autoviewEntry;
  gOnAutoview = [&] {
    if (gAutoviews < 2)
      for (WORD r = 0; r < WORD(gnRows); ++r) gRowsAtAutoview[gAutoviews].push_back(consoleText(r, 0, gnCols));
    ++gAutoviews;
  };
  gOpsUpHooks.autoviewEntry = [](LONG) { gOnAutoview(); };
  // N: no question per file; each read-only file is skipped with Enter.
  const CmdResult ran = answering([&] { return DeleteTaggedFiles(&row, &col); },
                                  {{u"DELETE", u"n"}, {u"read-only", u"\r"}, {u"read-only", u"\r"}});
  gOpsUpHooks.autoviewEntry = savedHook;
  gaUiPane[0].autoview = 0;
  EXPECT_EQ(CmdDone(), ran);
  ASSERT_EQ(2, gAutoviews);
  // The names the list's rows show, top to bottom.
  auto listed = [&](int wait) {
    std::vector<std::string> out;
    for (const std::u16string& r : gRowsAtAutoview[wait]) {
      const size_t at = r.find(u".txt");
      if (at == 5 && r[2] == u'f') out.push_back(wideToUtf8(r.substr(at - 3, 7)));
    }
    return out;
  };
  auto run = [](int from, int to) {
    std::vector<std::string> out;
    char n[16];
    for (int i = from; i <= to; ++i) out.push_back((std::snprintf(n, sizeof n, "f%02d.txt", i), n));
    return out;
  };
  const std::vector<std::string> first = listed(0);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(run(21, int(20 + first.size())), first) << "the list drawn again after the 20th";
  std::vector<std::string> second = run(42, 50);
  second.insert(second.begin(), "f21.txt");
  EXPECT_EQ(second, listed(1)) << "the list drawn again after the 40th";
  EXPECT_EQ((std::set<std::string>{"f21.txt", "f42.txt"}), names("d"));
  EXPECT_EQ(2, gView.count);
  EXPECT_TRUE(ModelMatchesDisk(pdi));
}

// The answers of the tagged delete's question, on three files (the questions come one after
// another without a beep): a question per file (Yes to the first, All to the second takes the
// third without asking), none, washing (offered with the
// washing option only), Esc; F2 raises the force level so a read-only file goes without its
// question. A walk that started is done, however it ended. A wash that worked forgets the answer
// of an earlier error box.
TEST_F(DirOps, TheTaggedFileDeleteQuestionsAnswers) {
  const int wipeAlt = gfWipeAlt;
  const struct {
    const char* what;
    bool wipeAlt;
    std::vector<Answer> answers;
    CmdResult result;
    std::set<std::string> left;
  } cases[] = {
      {"a question each, then All", false,
       {{u"DELETE", u"y"}, {u"file: 1.txt", u"y"}, {u"file: 2.txt", u"a"}}, CmdDone(), {}},
      {"a question each, No and Esc", false,
       {{u"DELETE", u"\r"}, {u"file: 1.txt", u"n"}, {u"file: 2.txt", u"\x1b"}}, CmdDone(),
       {"1.txt", "2.txt", "3.txt"}},
      {"no question, the read-only file forced by F2", false, {{u"DELETE", u"n"}}, CmdDone(), {}},
      {"washed", true, {{u"DELETE", u"w"}}, CmdDone(), {}},
      {"Esc", false, {{u"DELETE", u"\x1b"}}, CmdCancelled(), {"1.txt", "2.txt", "3.txt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    mkdir(host("d").c_str(), 0755);
    for (const char* n : {"1.txt", "2.txt", "3.txt"}) writeFile(host(std::string("d/") + n), n);
    ASSERT_TRUE(setHostAttributes(host("d/3.txt"), FILE_ATTRIBUTE_READONLY));
    gfWipeAlt = c.wipeAlt;
    DISKINFO* pdi = log(u'T');
    openList(u"T:\\d");
    for (LONG i = 0; i < gView.count; ++i) TagEntry(nullptr, i);
    gfTaggedOperation = 1;
    int row = 0, col = 0;
    pressVk(VK_F1 + 1);  // F2: +R
    gnLastErrorAnswer = ERR_ANSWER_NEXT;
    CmdResult ended = answeringInTurn(
        [&] { return DeleteTaggedFiles(&row, &col); },
        c.answers);
    EXPECT_EQ(c.result, ended);
    if (c.wipeAlt) {
      EXPECT_EQ(0, gnLastErrorAnswer);
    }
    ASSERT_FALSE(seen.empty());
    EXPECT_NE(std::u16string::npos, seen[0][gyCmd2].find(u"F2 Force delete of RSH files (+R  )"));
    EXPECT_EQ(c.left, names("d"));
    EXPECT_TRUE(ModelMatchesDisk(pdi));
    FreeFileList();
    model_test::ResetModel();
    std::filesystem::remove_all(host("d"));
  }
  gfWipeAlt = wipeAlt;
}

// The tagged directory delete: a question per directory (Yes, then No), Esc at the question, and
// the refusal of the branch view when the current directory is tagged. It is done when a directory
// went; a walk that took none is cancelled when stopped, else skipped.
TEST_F(DirOps, TheTaggedDirectoryDeleteQuestionsAnswers) {
  const struct {
    const char* what;
    std::vector<Answer> answers;
    CmdResult result;
    std::set<std::string> left;
  } cases[] = {
      {"a question each", {{u"DELETE", u"y"}, {u"directory: a", u"y"}, {u"directory: b", u"n"}},
       CmdDone(), {"b"}},
      {"a question each, No to both", {{u"DELETE", u"y"}, {u"directory: a", u"n"}, {u"directory: b", u"n"}},
       CmdSkipped(), {"a", "b"}},
      {"a question each, No and Esc", {{u"DELETE", u"y"}, {u"directory: a", u"n"}, {u"directory: b", u"\x1b"}},
       CmdCancelled(), {"a", "b"}},
      {"Esc", {{u"DELETE", u"\x1b"}}, CmdCancelled(), {"a", "b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* d : {"p", "p/a", "p/b"}) mkdir(host(d).c_str(), 0755);
    writeFile(host("p/a/f.txt"), "f");
    DISKINFO* pdi = log(u'T');
    openList(u"T:\\p", true);
    for (LONG i = 0; i < gView.count; ++i) TagEntry(nullptr, i);
    gfTaggedOperation = 1;
    int row = 0, col = 0;
    CmdResult ended = answeringInTurn(
        [&] { return DeleteTaggedDirs(&row, &col); },
        c.answers);
    EXPECT_EQ(c.result, ended);
    ASSERT_FALSE(seen.empty());
    EXPECT_NE(std::u16string::npos, seen[0][gyCmd2].find(u"F2 Force delete of RSH dirs (no  )"));
    EXPECT_EQ(c.left, names("p"));
    EXPECT_TRUE(ModelMatchesDisk(pdi));
    FreeFileList();
    model_test::ResetModel();
    std::filesystem::remove_all(host("p"));
  }
  // The branch view with the current directory tagged.
  for (const char* d : {"p", "p/a"}) mkdir(host(d).c_str(), 0755);
  log(u'T');
  gView.psi = FindNodeByPath(u"T:\\p", nullptr, 1);
  gaPane[0].fInFileWindow = 1;
  gaUiPane[0].viewMode = VIEW_BRANCH;
  gafDirEntries[0] = 1;
  RecountAllVolumes();
  BuildGlobalFileList(FALSE, 0, 0);
  TagEntry(nullptr, slot(u"a"));
  gView.psi->abPaneFlags[0] |= PF_TAGGED | PF_MATCH;
  gfTaggedOperation = 1;
  int row = 0, col = 0;
  EXPECT_EQ(CmdSkipped(), answering([&] { return DeleteTaggedDirs(&row, &col); },
                                    {{u"Cannot delete current directory in Branch mode", u"\r"}}));
  EXPECT_TRUE(exists(host("p/a")));
  gaUiPane[0].viewMode = VIEW_DIRECTORY;
}

// The single file's question: No and Enter keep the file; Yes deletes it to the Trash (offered
// and on) or, after F4, for good; F6 washes it unless the Trash was switched on after it.
TEST_F(DirOps, TheSingleFileQuestionsAnswers) {
  const struct {
    const char* what;
    std::vector<WORD> before;  // function keys pressed before the answer
    const char16_t* keys;
    CmdResult result;
    bool gone, inTrash;
  } cases[] = {
      {"No", {}, u"n", CmdSkipped(), false, false},
      {"Enter", {}, u"\r", CmdSkipped(), false, false},
      {"Esc", {}, u"\x1b", CmdCancelled(), false, false},
      {"Yes, to the Trash", {}, u"y", CmdDone(), true, true},
      {"F4: for good", {VK_F1 + 3}, u"y", CmdDone(), true, false},
      {"F4 and F6: washed", {VK_F1 + 3, VK_F1 + 5}, u"y", CmdDone(), true, false},
      {"F6, then the Trash switched on again", {VK_F1 + 5, VK_F1 + 3, VK_F1 + 3}, u"y", CmdDone(), true, true},
  };
  const std::string trashed = home / "data/Trash/files/f.txt";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    mkdir(host("d").c_str(), 0755);
    writeFile(host("d/f.txt"), "x");
    gConfig.bRecycleBin = 1;  // the model's reset leaves it off
    std::filesystem::remove(trashed);
    std::filesystem::remove(home / "data/Trash/info/f.txt.trashinfo");
    DISKINFO* pdi = log(u'T');
    openList(u"T:\\d");
    for (WORD vk : c.before) pressVk(vk);
    EXPECT_EQ(c.result, answering([&] { return DeleteEntry(0, 0, nullptr); }, {{u"Delete this file?", c.keys}}));
    if (c.result.isDone()) RemoveDeletedEntry(0);
    EXPECT_EQ(c.gone, !exists(host("d/f.txt")));
    EXPECT_EQ(c.inTrash, exists(trashed));
    EXPECT_TRUE(ModelMatchesDisk(pdi));
    FreeFileList();
    model_test::ResetModel();
    std::filesystem::remove_all(host("d"));
  }
}

// What the wash of a file does at each block it writes (its seam, called while it runs).
std::function<void()> gOnWashBlock;

// What the deletes show besides their questions: the washing title with the entry's name while
// the wash runs (the cursor entry's after F6, and each tagged file's in a tagged wash), and the
// refusal of a delete of the current directory, which stays.
TEST_F(DirOps, TheWashingTitleAndTheRefusalOfTheCurrentDirectory) {
  const int wipeAlt = gfWipeAlt;
  // The command row as the wash found it.
  std::u16string washingRow;
  gOnWashBlock = [&] {
    if (washingRow.empty()) washingRow = consoleText(gyCmd1, 0, gnCols);
  };
  gFileUpHooks.washBlock = [](BYTE*, DWORD) { gOnWashBlock(); };
  mkdir(host("d").c_str(), 0755);
  writeFile(host("d/f.txt"), "x");
  DISKINFO* pdi = log(u'T');
  openList(u"T:\\d");
  pressVk(VK_F1 + 5);  // F6: washing
  washingRow.clear();
  EXPECT_EQ(CmdDone(), answering([&] { return DeleteEntry(0, 0, nullptr); }, {{u"Delete this file?", u"y"}}));
  EXPECT_EQ(0u, washingRow.find(u"WASHING file: f.txt")) << wideToUtf8(washingRow);
  EXPECT_FALSE(exists(host("d/f.txt")));
  RemoveDeletedEntry(0);
  EXPECT_TRUE(ModelMatchesDisk(pdi));
  FreeFileList();
  model_test::ResetModel();

  writeFile(host("d/1.txt"), "1");
  gfWipeAlt = 1;
  pdi = log(u'T');
  openList(u"T:\\d");
  TagEntry(nullptr, 0);
  gfTaggedOperation = 1;
  int row = 0, col = 0;
  washingRow.clear();
  EXPECT_EQ(CmdDone(), answering([&] { return DeleteTaggedFiles(&row, &col); }, {{u"DELETE", u"w"}}));
  EXPECT_EQ(0u, washingRow.find(u"WASHING: 1.txt")) << wideToUtf8(washingRow);
  EXPECT_TRUE(names("d").empty());
  EXPECT_TRUE(ModelMatchesDisk(pdi));
  gFileUpHooks.washBlock = nullptr;
  gfWipeAlt = wipeAlt;
  gfTaggedOperation = 0;
  FreeFileList();
  model_test::ResetModel();

  mkdir(host("d/a").c_str(), 0755);
  log(u'T');
  openList(u"T:\\d", true);
  SUBDIRINFO* const parent = gView.psi;
  gView.psi = static_cast<SUBDIRINFO*>(gView.list->apEntries[slot(u"a")]);
  EXPECT_EQ(CmdSkipped(), answering([&] { return DeleteEntry(slot(u"a"), 0, nullptr); },
                                    {{u"Delete this directory?", u"y"}, {u"Cannot delete current directory", u"\r"}}));
  gView.psi = parent;
  EXPECT_TRUE(exists(host("d/a")));
}

// The commands on every tagged directory at once: the release takes the logged branches below
// them out of the tree (the directories stay), and the full log reads them again.
TEST_F(DirOps, TheTaggedDirectoriesAreReleasedAndLoggedAgain) {
  for (const char* d : {"p", "p/a", "p/a/x", "p/b", "p/b/y"}) mkdir(host(d).c_str(), 0755);
  writeFile(host("p/a/x/f.txt"), "f");
  DISKINFO* pdi = log(u'T');
  ASSERT_TRUE(FindNodeByPath(u"T:\\p\\a\\x", nullptr, 1));
  openList(u"T:\\p", true);
  for (LONG i = 0; i < gView.count; ++i) TagEntry(nullptr, i);
  int row = 0, col = 0;
  EXPECT_EQ(WindowAction::Refresh, TaggedDirsCommand(keyCtrl(VK_SUBTRACT), &row, &col));
  EXPECT_EQ(nullptr, FindNodeByPath(u"T:\\p\\a\\x", nullptr, 1));
  EXPECT_EQ(nullptr, FindNodeByPath(u"T:\\p\\b\\y", nullptr, 1));
  EXPECT_NE(nullptr, FindNodeByPath(u"T:\\p\\a", nullptr, 1));
  EXPECT_EQ(WindowAction::Reread, TaggedDirsCommand(keyCtrl(VK_ADD), &row, &col));
  EXPECT_NE(nullptr, FindNodeByPath(u"T:\\p\\a\\x", nullptr, 1));
  EXPECT_NE(nullptr, FindNodeByPath(u"T:\\p\\b\\y", nullptr, 1));
  EXPECT_TRUE(ModelMatchesDisk(pdi));
}

TEST_F(DirOps, FilesAndADirectoryGoToTheTrashAndComeBackWhole) {
  gConfig.bRecycleBin = 3;
  mkdir(host("d").c_str(), 0755);
  writeFile(host("d/keep.txt"), "keep me");
  struct timespec t[2] = {{1700000000, 0}, {1700000000, 0}};
  utimensat(AT_FDCWD, host("d/keep.txt").c_str(), t, 0);
  mkdir(host("d/sub").c_str(), 0755);
  writeFile(host("d/sub/inner.txt"), "inner");
  DISKINFO* pdi = log(u'T');
  ASSERT_EQ(DRIVE_FIXED, pdi->bDriveType) << "the tree lies on a disk";
  openList(u"T:\\d");
  EXPECT_EQ(CmdDone(), answering([&] { return DeleteEntry(slot(u"keep.txt"), 0, nullptr); }, {{u"Recycle Bin", u"y"}}));
  RemoveDeletedEntry(0);
  EXPECT_FALSE(exists(host("d/keep.txt")));
  EXPECT_TRUE(ModelMatchesDisk(pdi));
  // The directory, from the list of directories.
  openList(u"T:\\d", true);
  EXPECT_EQ(CmdDone(), answering([&] { return DeleteEntry(slot(u"sub"), 0, nullptr); }, {{u"Recycle Bin", u"y"}}));
  DropListedDirectory(0, 1);
  EXPECT_FALSE(exists(host("d/sub")));
  EXPECT_TRUE(ModelMatchesDisk(pdi));
  // Both come back from their entries in the Trash.
  const std::string trash = home / "data/Trash";
  for (const char* item : {"keep.txt", "sub"}) {
    std::ifstream info(trash + "/info/" + item + ".trashinfo");
    std::string line, original;
    while (std::getline(info, line))
      if (line.rfind("Path=", 0) == 0) original = line.substr(5);
    ASSERT_EQ(host(std::string("d/") + item), original) << item;
    ASSERT_EQ(0, rename((trash + "/files/" + item).c_str(), original.c_str()));
  }
  EXPECT_EQ("keep me", readFile(host("d/keep.txt")));
  EXPECT_EQ("inner", readFile(host("d/sub/inner.txt")));
  struct stat st;
  ASSERT_EQ(0, stat(host("d/keep.txt").c_str(), &st));
  EXPECT_EQ(1700000000, st.st_mtim.tv_sec) << "the time comes back too";
}

TEST_F(DirOps, ADirectoryDeleteRemovesLinksAsLinksAndLeavesAMount) {
  branchWithLinks("b");
  const bool mounted = tree.mountFs("b/mnt", "tmpfs", "size=1m");
  if (mounted) writeFile(host("b/mnt/m.txt"), "mounted");
  DISKINFO* pdi = log(u'T');
  openList(u"T:\\", true);
  TagEntry(nullptr, slot(u"b"));
  gfTaggedOperation = 1;
  int row = 0, col = 0;
  std::vector<Answer> answers{{u"DELETE", u"nPRUNE\r"}, {u"junction", u"y"}};
  if (mounted) answers.push_back({u"Sharing Violation", u"n"});  // the mount cannot go: passed over
  const CmdResult ran = answering([&] { return DeleteTaggedDirs(&row, &col); }, answers);
  expectCanary();
  if (mounted) {
    EXPECT_EQ(CmdSkipped(), ran) << "the directory stayed";
    EXPECT_EQ("mounted", readFile(host("b/mnt/m.txt"))) << "another mount is never entered";
  } else {
    EXPECT_EQ(CmdDone(), ran);
    EXPECT_FALSE(exists(host("b")));
  }
  EXPECT_TRUE(ModelMatchesDisk(pdi));
}

TEST_F(DirOps, TheTypedConfirmationOfTheTaggedDirectoryDelete) {
  struct Case {
    BYTE mode;
    const char16_t* typed;
    bool deletes;
  };
  const Case cases[] = {{0, u"prune", true},    {0, u"PRUN", false},  {1, u"proje", true},
                        {1, u"proj", false},    {1, u"projects", false}, {2, u"y", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(wideToUtf8(c.typed));
    mkdir(host("Projects").c_str(), 0755);
    writeFile(host("Projects/p.txt"), "p");
    gConfig.bPruneConfirm = c.mode;
    DISKINFO* pdi = log(u'T');
    openList(u"T:\\", true);
    TagEntry(nullptr, slot(u"Projects"));
    gfTaggedOperation = 1;
    int row = 0, col = 0;
    const std::u16string keys = u"n" + std::u16string(c.typed) + u"\r";
    EXPECT_EQ(c.deletes ? CmdDone() : CmdCancelled(),
              answering([&] { return DeleteTaggedDirs(&row, &col); }, {{u"DELETE", keys}}));
    EXPECT_EQ(!c.deletes, exists(host("Projects")));
    EXPECT_TRUE(ModelMatchesDisk(pdi));
    FreeFileList();
    model_test::ResetModel();
  }
}

TEST_F(DirOps, ATaggedDirectoryWithATaggedOneBelowIsDeletedOnce) {
  mkdir(host("p").c_str(), 0755);
  mkdir(host("p/a").c_str(), 0755);
  mkdir(host("p/a/b").c_str(), 0755);
  writeFile(host("p/a/b/f.txt"), "f");
  DISKINFO* pdi = log(u'T');
  gView.psi = FindNodeByPath(u"T:\\p", nullptr, 1);
  gaPane[0].fInFileWindow = 1;
  gaUiPane[0].viewMode = VIEW_BRANCH;
  gafDirEntries[0] = 1;
  RecountAllVolumes();
  BuildGlobalFileList(FALSE, 0, 0);
  TagEntry(nullptr, slot(u"a"));
  TagEntry(nullptr, slot(u"b"));
  gfTaggedOperation = 1;
  int row = 0, col = 0;
  EXPECT_EQ(CmdDone(), answering([&] { return DeleteTaggedDirs(&row, &col); }, {{u"DELETE", u"nPRUNE\r"}}));
  EXPECT_TRUE(names("p").empty());
  EXPECT_EQ(0, gView.list ? gView.list->anTagEntries[0] : 0);
  EXPECT_TRUE(ModelMatchesDisk(pdi));
}

// A list of directories counts a tagged directory by its own files' bytes, whatever the tree's
// size column shows (its branch's bytes are larger here): the model check holds after tags, an
// untag and a delete for every column, and it catches the branch figure in the list's tagged bytes.
TEST_F(DirOps, TheModelCheckCountsDirectoryEntriesByTheirOwnFilesWhateverTheSizeColumn) {
  const BYTE saved = gHistToggles.bTreeSizeColumn;
  for (BYTE column : {BYTE(0), BYTE(1), BYTE(2), BYTE(4)}) {
    SCOPED_TRACE(int(column));
    mkdir(host("p").c_str(), 0755);
    mkdir(host("p/sub").c_str(), 0755);
    mkdir(host("q").c_str(), 0755);
    writeFile(host("p/own.txt"), "own");
    writeFile(host("p/sub/deep.txt"), std::string(1000, 'd'));
    writeFile(host("q/q.txt"), "qq");
    DISKINFO* pdi = log(u'T');
    openList(u"T:\\", true);
    gHistToggles.bTreeSizeColumn = column;
    TagEntry(nullptr, slot(u"p"));
    TagEntry(nullptr, slot(u"q"));
    EXPECT_TRUE(ModelMatchesDisk(pdi));
    const QWORD kept = gView.list->aqwTagListBytes[0];
    gView.list->aqwTagListBytes[0] += 1000;  // p counted by its branch
    EXPECT_FALSE(ModelMatchesDisk(pdi)) << "the check counts a directory entry by its own files";
    gView.list->aqwTagListBytes[0] = kept;
    UntagEntry(nullptr, slot(u"q"));
    EXPECT_TRUE(ModelMatchesDisk(pdi));
    gfTaggedOperation = 1;
    int row = 0, col = 0;
    EXPECT_EQ(CmdDone(), answering([&] { return DeleteTaggedDirs(&row, &col); }, {{u"DELETE", u"nPRUNE\r"}}));
    gfTaggedOperation = 0;
    EXPECT_FALSE(exists(host("p")));
    EXPECT_TRUE(ModelMatchesDisk(pdi));
    FreeFileList();
    model_test::ResetModel();
    std::filesystem::remove_all(host("q"));
  }
  gHistToggles.bTreeSizeColumn = saved;
}

TEST_F(DirOps, PruneDeletesTheBranchButNeverBehindALink) {
  branchWithLinks("b");
  const bool mounted = tree.mountFs("b/mnt", "tmpfs", "size=1m");
  if (mounted) writeFile(host("b/mnt/m.txt"), "mounted");
  DISKINFO* pdi = log(u'T');
  gView.psi = FindNodeByPath(u"T:\\b", nullptr, 1);
  ASSERT_TRUE(gView.psi);
  // A mount root in the branch stays ("left": the tree is logged again).
  PruneOutcome pruned;
  EXPECT_EQ(mounted ? 0x1030 : 0x1028, answering(pruneInto(pruned), {{u"junction", u"yPRUNE\r"}}));
  EXPECT_EQ(CmdDone(), pruned.result);
  expectCanary();
  if (mounted) {
    EXPECT_EQ((std::set<std::string>{"mnt"}), names("b")) << "everything else below the current directory went";
    EXPECT_EQ("mounted", readFile(host("b/mnt/m.txt"))) << "another mount is never entered";
  } else {
    EXPECT_TRUE(names("b").empty()) << "everything below the current directory went";
  }
  EXPECT_TRUE(ModelMatchesDisk(pdi));
}

// Links to folders that the tree leaves out (the directory-hiding option hides link-like folders)
// belong to the branch too: the prune and the delete of a tagged directory remove each as itself.
TEST_F(DirOps, LinksTheTreeLeavesOutGoWithTheirBranchAsLinks) {
  const struct {
    const char* what;
    std::function<void()> run;
  } cases[] = {
      {"prune",
       [this] {
         gView.psi = FindNodeByPath(u"T:\\b", nullptr, 1);
         ASSERT_TRUE(gView.psi);
         PruneOutcome pruned;
         EXPECT_EQ(0x1028, answering(pruneInto(pruned), {{u"Enter the word PRUNE", u"PRUNE\r"}}));
         EXPECT_TRUE(names("b").empty()) << "everything below the current directory went";
       }},
      {"tagged directory delete",
       [this] {
         openList(u"T:\\", true);
         TagEntry(nullptr, slot(u"b"));
         gfTaggedOperation = 1;
         int row = 0, col = 0;
         EXPECT_EQ(CmdDone(), answering([&] { return DeleteTaggedDirs(&row, &col); }, {{u"DELETE", u"nPRUNE\r"}}));
         gfTaggedOperation = 0;
         EXPECT_FALSE(exists(host("b")));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    gConfig.bHideDirs = 2;
    branchWithLinks("b");
    DISKINFO* pdi = log(u'T');
    c.run();
    expectCanary();
    EXPECT_TRUE(ModelMatchesDisk(pdi));
    FreeFileList();
    model_test::ResetModel();
    std::filesystem::remove_all(host("b"));
  }
}

// Esc at the prune prompt cancels it and deletes nothing; without a current directory nothing is
// asked. Neither has a next key for the tree.
TEST_F(DirOps, APruneIsCancelledAtItsPromptAndSkippedWithoutADirectory) {
  mkdir(host("b").c_str(), 0755);
  mkdir(host("b/c").c_str(), 0755);
  writeFile(host("b/c/x.txt"), "x");
  DISKINFO* pdi = log(u'T');
  gView.psi = FindNodeByPath(u"T:\\b", nullptr, 1);
  ASSERT_TRUE(gView.psi);
  PruneOutcome pruned;
  EXPECT_EQ(0, answering(pruneInto(pruned), {{u"PRUNE", u"PRU\x1b"}}));
  EXPECT_EQ(CmdCancelled(), pruned.result);
  EXPECT_EQ("x", readFile(host("b/c/x.txt")));
  EXPECT_TRUE(ModelMatchesDisk(pdi));
  gView.psi = nullptr;
  pruned = PruneBranch(0, 0, 0, 0);
  EXPECT_EQ(CmdSkipped(), pruned.result);
  EXPECT_EQ(0, pruned.key);
}

TEST_F(DirOps, AnOnlyEmptyPruneLeavesFoldersThatHoldSomething) {
  mkdir(host("b").c_str(), 0755);
  for (const char* d : {"b/empty1", "b/empty2", "b/full", "b/looks"}) mkdir(host(d).c_str(), 0755);
  writeFile(host("b/full/f.txt"), "f");
  DISKINFO* pdi = log(u'T');
  writeFile(host("b/looks/late.txt"), "not in the model");  // looks empty in the tree
  gView.psi = FindNodeByPath(u"T:\\b", nullptr, 1);
  ASSERT_TRUE(gView.psi);
  PruneOutcome pruned;
  const int r = whenShown(pruneInto(pruned), gyMsg, u"PRUNE", [] {
    pressVk(VK_F1 + 5);
    type(u"PRUNE\r");
  });
  EXPECT_EQ(KEY_F3, r) << "the current directory keeps children: the branch is logged again";
  EXPECT_EQ(CmdDone(), pruned.result);
  EXPECT_EQ((std::set<std::string>{"full", "looks"}), names("b"));
  EXPECT_EQ("not in the model", readFile(host("b/looks/late.txt")));
  EXPECT_TRUE(ModelMatchesDisk(pdi));
}

// What the prune cannot remove (an immutable folder) is answered in the error box: Skip leaves the
// folder and the walk goes on, Cancel stops the walk once the stop is confirmed. A branch that
// cannot go to the Trash whole stays whole, with the error answered.
TEST_F(DirOps, WhatThePruneCannotRemoveIsAnsweredInTheErrorBox) {
  const struct {
    const char* what;
    const char* stuck;  // the immutable folder
    bool recycle;
    std::vector<Answer> answers;
    std::set<std::string> left;  // what stays in p
    CmdResult result;
    KEYCODE key;
  } cases[] = {
      {"Skip", "p/b", false, {{u"PRUNE", u"PRUNE\r"}, {u"Access Denied [5]", u"s"}}, {"b"}, CmdDone(),
       WindowAction::RelogBranch},
      {"Cancel", "p/b", false,
       {{u"PRUNE", u"PRUNE\r"}, {u"Access Denied [5]", u"c"}, {u"Cancel operation?", u"y"}}, {"a", "b"}, CmdDone(),
       KEY_F3},
      {"to the Trash, Cancel", "p", true, {{u"PRUNE", u"PRUNE\r"}, {u"Access Denied [5]", u"c"}}, {"a", "b", "c"},
       CmdFailed(ERROR_ACCESS_DENIED), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* d : {"p", "p/a", "p/b", "p/c"}) mkdir(host(d).c_str(), 0755);
    writeFile(host("p/a/f.txt"), "a");
    writeFile(host("p/c/f.txt"), "c");
    if (!setImmutable(host(c.stuck), true)) GTEST_SKIP() << "the disk has no immutable flag";
    gConfig.bRecycleBin = c.recycle ? 2 : 0;
    DISKINFO* pdi = log(u'T');
    gView.psi = FindNodeByPath(u"T:\\p", nullptr, 1);
    ASSERT_TRUE(gView.psi);
    PruneOutcome pruned;
    const int key = answeringInTurn(pruneInto(pruned), c.answers);
    setImmutable(host(c.stuck), false);
    EXPECT_EQ(c.result, pruned.result);
    EXPECT_EQ(int(c.key), key);
    EXPECT_EQ(c.left, names("p"));
    EXPECT_TRUE(ModelMatchesDisk(pdi));
    std::filesystem::remove_all(host("p"));
    FreeFileList();
    model_test::ResetModel();
  }
}

// While a prune works its row names it and the directory it is at, the current one last; with
// only the empty directories the row says so.
TEST_F(DirOps, ThePruneRowNamesTheDirectoryItIsAt) {
  const struct {
    const char* what;
    bool onlyEmpty;
    const char16_t* row;
  } cases[] = {
      {"the branch", false, u"PRUNING: T:\\b "},
      {"its empty directories", true, u"PRUNING EMPTY: T:\\b "},  // " EMPTY:" is drawn from column 7
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    mkdir(host("b").c_str(), 0755);
    mkdir(host("b/c").c_str(), 0755);
    writeFile(host("b/x.txt"), "x");
    DISKINFO* pdi = log(u'T');
    gView.psi = FindNodeByPath(u"T:\\b", nullptr, 1);
    ASSERT_TRUE(gView.psi);
    PruneOutcome pruned;
    (void)whenShown(pruneInto(pruned), gyMsg, u"PRUNE", [&] {
      if (c.onlyEmpty) pressVk(VK_F1 + 5);
      type(u"PRUNE\r");
    });
    EXPECT_EQ(CmdDone(), pruned.result);
    EXPECT_EQ(0, rowText(gyCmd1).find(c.row)) << wideToUtf8(rowText(gyCmd1));
    EXPECT_FALSE(exists(host("b/c")));
    EXPECT_TRUE(ModelMatchesDisk(pdi));
    FreeFileList();
    model_test::ResetModel();
    std::filesystem::remove_all(host("b"));
  }
}

// The prune prompt's options: F5 keeps the current directory's own files (its subfolders go),
// and a read-only file the level does not cover is pruned once F2 raises the level at the
// warning and Enter looks at the branch again.
TEST_F(DirOps, ThePruneOptionsKeepTheOwnFilesOrRaiseTheLevelAtTheWarning) {
  struct Case {
    const char* what;
    DWORD fileAttributes;
    std::function<void()> keys;
    int result;
    std::set<std::string> left;  // what stays in the current directory (which the caller deletes)
  };
  const Case cases[] = {
      {"F5 keeps the own files", FILE_ATTRIBUTE_NORMAL,
       [] {
         pressVk(VK_F1 + 4);
         type(u"PRUNE\r");
       },
       KEY_F3, {"top.txt"}},
      {"F2 at the warning covers the read-only file", FILE_ATTRIBUTE_READONLY,
       [] {
         type(u"PRUNE\r");
         pressVk(VK_F1 + 1);
         type(u"\r");
       },
       0x1028, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mkdir(host("b").c_str(), 0755);
    mkdir(host("b/c").c_str(), 0755);
    writeFile(host("b/c/x.txt"), "x");
    writeFile(host("b/top.txt"), "t");
    ASSERT_TRUE(setHostAttributes(host("b/c/x.txt"), c.fileAttributes));
    DISKINFO* pdi = log(u'T');
    gView.psi = FindNodeByPath(u"T:\\b", nullptr, 1);
    ASSERT_TRUE(gView.psi);
    PruneOutcome pruned;
    EXPECT_EQ(c.result, whenShown(pruneInto(pruned), gyMsg, u"PRUNE", c.keys));
    EXPECT_EQ(CmdDone(), pruned.result);
    EXPECT_EQ(c.left, names("b"));
    EXPECT_TRUE(ModelMatchesDisk(pdi));
    std::filesystem::remove_all(host("b"));
    FreeFileList();
    model_test::ResetModel();
  }
}

// The whole branch goes to the Trash as one object and comes back from its entry there with the
// same bytes, times and paths.
TEST_F(DirOps, APruneToTheTrashTakesTheBranchAsOneObjectAndItComesBack) {
  gConfig.bRecycleBin = 3;
  mkdir(host("b").c_str(), 0755);
  mkdir(host("b/c").c_str(), 0755);
  writeFile(host("b/c/x.txt"), "x");
  writeFile(host("b/top.txt"), std::string(5000, 't'));
  const struct timespec t[2] = {{1600000000, 0}, {1600000000, 0}};
  for (const char* rel : {"b/c/x.txt", "b/top.txt", "b/c"}) utimensat(AT_FDCWD, host(rel).c_str(), t, 0);
  DISKINFO* pdi = log(u'T');
  ASSERT_EQ(DRIVE_FIXED, pdi->bDriveType) << "the tree lies on a disk";
  gView.psi = FindNodeByPath(u"T:\\b", nullptr, 1);
  PruneOutcome pruned;
  EXPECT_EQ(WindowAction::Refresh, answering(pruneInto(pruned), {{u"PRUNE", u"PRUNE\r"}}));
  EXPECT_EQ(CmdDone(), pruned.result);
  EXPECT_FALSE(exists(host("b")));
  const std::string trash = home / "data/Trash";
  EXPECT_EQ((std::set<std::string>{"b"}), [&] {
    std::set<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(trash + "/files")) out.insert(e.path().filename());
    return out;
  }()) << "one object in the Trash";
  EXPECT_TRUE(ModelMatchesDisk(pdi));
  std::ifstream info(trash + "/info/b.trashinfo");
  std::string line, original;
  while (std::getline(info, line))
    if (line.rfind("Path=", 0) == 0) original = line.substr(5);
  ASSERT_EQ(host("b"), original);
  ASSERT_EQ(0, rename((trash + "/files/b").c_str(), original.c_str()));
  EXPECT_EQ("x", readFile(host("b/c/x.txt")));
  EXPECT_EQ(std::string(5000, 't'), readFile(host("b/top.txt")));
  for (const char* rel : {"b/c/x.txt", "b/top.txt", "b/c"}) {
    struct stat st;
    ASSERT_EQ(0, stat(host(rel).c_str(), &st)) << rel;
    EXPECT_EQ(1600000000, st.st_mtim.tv_sec) << rel << ": the time comes back too";
  }
}

// Tagged directories go through the directory workers: a copy takes each branch whole, a move
// takes them out of their folder, and the model stays equal to the disk after each.
TEST_F(DirOps, TaggedDirectoriesAreCopiedAndMovedWithTheirBranches) {
  for (const char* d : {"w", "w/one", "w/one/deep", "w/two", "c", "m"}) mkdir(host(d).c_str(), 0755);
  writeFile(host("w/one/deep/d.txt"), "d");
  writeFile(host("w/two/t.txt"), "t");
  struct Case {
    int move;
    const char16_t* to;
    std::string dest;
  };
  for (const Case& c : {Case{0, u"T:\\c\r", "c"}, Case{1, u"T:\\m\r", "m"}}) {
    SCOPED_TRACE(c.dest);
    gszLastDestination[0] = 0;
    DISKINFO* pdi = log(u'T');
    openList(u"T:\\w", true);
    for (const char16_t* name : {u"one", u"two"}) TagEntry(nullptr, slot(name));
    gfTaggedOperation = 1;
    int row = 0, col = 0;
    EXPECT_EQ(1, answeringInTurn([&] { return int(CopyMoveTaggedDirs(c.move, 0, &row, &col, 0).isDone()); },
                                 {{u"tagged", u"\r"}, {u"to:", c.to}, {u"Automatically", u"y"}}));
    EXPECT_EQ("d", readFile(host(c.dest + "/one/deep/d.txt")));
    EXPECT_EQ("t", readFile(host(c.dest + "/two/t.txt")));
    EXPECT_TRUE(ModelMatchesDisk(pdi)) << "the tree and the list still shown";
    FreeFileList();
    EXPECT_TRUE(ModelMatchesDisk(pdi)) << "the tree as the disk holds it";
    model_test::ResetModel();
    gfTaggedOperation = 0;
  }
  EXPECT_EQ((std::set<std::string>{}), names("w")) << "the move took both";
}

TEST_F(DirOps, ADirectoryCopyCopiesLinksAsLinksAndRefusesItself) {
  branchWithLinks("b");
  mkdir(host("dst").c_str(), 0755);
  DISKINFO* pdi = log(u'T');
  openList(u"T:\\", true);
  gfTaggedOperation = 1;
  COPYSTATE state;
  KEYCODE redraw = 0;
  EXPECT_EQ(0, ops_test::codeOf(CopyDirTree(slot(u"b"), u"T:\\dst\\", u"b", u"b", state, &redraw)));
  EXPECT_TRUE(ModelMatchesDisk(pdi));
  EXPECT_EQ("s", readFile(host("dst/b/sub/s.txt")));
  char target[512] = {};
  ASSERT_GT(readlink(host("dst/b/sub/out").c_str(), target, sizeof target - 1), 0) << "the link is copied as a link";
  EXPECT_EQ(host("outside"), target);
  expectCanary();
  EXPECT_TRUE(ModelMatchesDisk(pdi));
  // Into itself, and below itself: refused before anything is written.
  for (const char16_t* dest : {u"T:\\", u"T:\\b\\sub\\"}) {
    SCOPED_TRACE(wideToUtf8(dest));
    EXPECT_EQ(ERR_ANSWER_SKIP, answering([&] { return ops_test::codeOf(CopyDirTree(slot(u"b"), dest, u"b", u"b", state, &redraw)); },
                                         {{u"Cannot copy directory to itself", u"\r"}}));
  }
  EXPECT_EQ((std::set<std::string>{"a.txt", "sub"}), names("b"));
  EXPECT_EQ((std::set<std::string>{"loop", "out", "s.txt"}), names("b/sub"));
  EXPECT_TRUE(ModelMatchesDisk(pdi));
}

// The branch transfer of a directory copy: its bytes go to the running progress line; Esc on the
// way asks "Cancel operation?", No lets the copy finish, Yes stops it as a cancel and leaves no
// file in part.
TEST_F(DirOps, ABranchCopyCountsItsBytesAndStopsAtEsc) {
  const struct {
    const char* what;
    std::u16string answer;
    int result;
  } cases[] = {
      {"no Esc", u"", 0},
      {"Esc and No", u"n", 0},
      {"Esc and Yes", u"y", ERR_ANSWER_CANCEL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dst = "d" + std::to_string(&c - cases);
    mkdir(host("s").c_str(), 0755);
    mkdir(host("s/sub").c_str(), 0755);
    writeFile(host("s/one.bin"), std::string(300000, '1'));
    writeFile(host("s/sub/two.bin"), std::string(200000, '2'));
    mkdir(host(dst).c_str(), 0755);
    DISKINFO* pdi = log(u'T');
    openList(u"T:\\", true);
    gfTaggedOperation = 1;
    COPYSTATE state;
    KEYCODE redraw = 0;
    ShowProgress(ProgressMode::Start, 500000);
    gfAbort = c.answer.empty() ? 0 : 1;
    const std::u16string dest = u"T:\\" + utf8ToWide(dst) + u"\\";
    const std::vector<Answer> answers =
        c.answer.empty() ? std::vector<Answer>{} : std::vector<Answer>{{u"Cancel operation?", c.answer}};
    EXPECT_EQ(c.result, answering([&] { return ops_test::codeOf(CopyDirTree(slot(u"s"), dest.c_str(), u"s", u"s", state, &redraw)); },
                                  answers));
    const std::u16string progress = rowText(gyMsg);
    ShowProgress(ProgressMode::End, 0);
    gfAbort = 0;
    if (c.result == 0) {
      EXPECT_EQ(std::string(300000, '1'), readFile(host(dst + "/s/one.bin")));
      EXPECT_EQ(std::string(200000, '2'), readFile(host(dst + "/s/sub/two.bin")));
      EXPECT_NE(std::u16string::npos, progress.find(u"99%")) << "the bytes on the line: " << wideToUtf8(progress);
    } else {
      for (const std::string& f : {dst + "/s/one.bin", dst + "/s/sub/two.bin"}) {
        const size_t size = f.ends_with("one.bin") ? 300000 : 200000;
        EXPECT_TRUE(!exists(host(f)) || readFile(host(f)).size() == size) << f << " in part";
      }
    }
    EXPECT_EQ((std::set<std::string>{"one.bin", "sub"}), names("s"));
    EXPECT_TRUE(ModelMatchesDisk(pdi));
    FreeFileList();
    model_test::ResetModel();
    gfTaggedOperation = 0;
  }
}

// A branch copied or moved to a remote drive goes file by file through the file layer: every
// file and folder arrives, and a move leaves nothing of the branch behind.
TEST_F(DirOps, ABranchGoesToARemoteDriveFileByFile) {
  for (const bool move : {false, true}) {
    SCOPED_TRACE(move ? "move" : "copy");
    testing_fs::TempTree remote;
    testing_fs::TestServer server;
    server.root = remote.path();
    ASSERT_EQ(0u, testing_fs::mountTestServer('R', &server));
    mkdir(host("b").c_str(), 0755);
    mkdir(host("b/sub").c_str(), 0755);
    mkdir(host("b/sub/deep").c_str(), 0755);
    writeFile(host("b/a.txt"), "a");
    writeFile(host("b/sub/deep/d.bin"), std::string(70000, 'd'));
    DISKINFO* pdi = log(u'T');
    openList(u"T:\\", true);
    gfTaggedOperation = 1;
    COPYSTATE state;
    KEYCODE redraw = 0;
    int moved = 0;
    const CopyResult result = move ? MoveDirTree(slot(u"b"), u"R:\\", u"b", u"b", state, &moved, nullptr, nullptr)
                                   : CopyDirTree(slot(u"b"), u"R:\\", u"b", u"b", state, &redraw);
    EXPECT_EQ(0, ops_test::codeOf(result));
    EXPECT_EQ("a", readFile(remote / "b/a.txt"));
    EXPECT_EQ(std::string(70000, 'd'), readFile(remote / "b/sub/deep/d.bin"));
    EXPECT_EQ((std::set<std::string>{"deep"}), ops_test::hostNames(remote / "b/sub"));
    EXPECT_EQ(move ? std::set<std::string>{} : (std::set<std::string>{"a.txt", "sub"}), names("b"));
    EXPECT_EQ(move ? 1 : 0, moved);
    EXPECT_TRUE(ModelMatchesDisk(pdi));
    FreeFileList();
    model_test::ResetModel();
    rdrvUnmountAll();
    gfTaggedOperation = 0;
  }
}

TEST_F(DirOps, ASameVolumeMoveRelinksTheLoggedBranch) {
  mkdir(host("a").c_str(), 0755);
  mkdir(host("a/m").c_str(), 0755);
  mkdir(host("a/m/deep").c_str(), 0755);
  writeFile(host("a/m/deep/d.txt"), "d");
  mkdir(host("z").c_str(), 0755);
  DISKINFO* pdi = log(u'T');
  openList(u"T:\\a", true);
  gfTaggedOperation = 1;
  COPYSTATE state;
  int moved = 0;
  EXPECT_EQ(0, ops_test::codeOf(MoveDirTree(slot(u"m"), u"T:\\z\\", u"m", u"m", state, &moved, nullptr, nullptr)));
  EXPECT_EQ(1, moved);
  EXPECT_EQ("d", readFile(host("z/m/deep/d.txt")));
  SUBDIRINFO* deep = FindNodeByPath(u"T:\\z\\m\\deep", nullptr, 1);
  ASSERT_TRUE(deep) << "the moved branch keeps its logged nodes under their new paths";
  EXPECT_EQ(3, deep->wLevel);
  EXPECT_EQ(FILES_READ, deep->bFilesRead);
  EXPECT_FALSE(FindNodeByPath(u"T:\\a\\m", nullptr, 1));
  EXPECT_TRUE(ModelMatchesDisk(pdi));
}

// Folder links inside a branch moved on its own volume stay links to the same places; a mount
// inside a copied branch stays where it is and nothing below it is copied.
TEST_F(DirOps, ASameVolumeMoveKeepsLinksAsLinks) {
  branchWithLinks("b");
  // Beside the loop by full path (which leads nowhere once the branch stands elsewhere), a loop
  // that still closes there.
  symlink("..", host("b/sub/up").c_str());
  mkdir(host("z").c_str(), 0755);
  DISKINFO* pdi = log(u'T');
  openList(u"T:\\", true);
  gfTaggedOperation = 1;
  COPYSTATE state;
  int moved = 0;
  EXPECT_EQ(0, ops_test::codeOf(MoveDirTree(slot(u"b"), u"T:\\z\\", u"b", u"b", state, &moved, nullptr, nullptr)));
  EXPECT_EQ(1, moved);
  EXPECT_FALSE(exists(host("b")));
  EXPECT_EQ("s", readFile(host("z/b/sub/s.txt")));
  for (const char* link : {"out", "loop", "up"}) {
    struct stat st;
    ASSERT_EQ(0, lstat(host(std::string("z/b/sub/") + link).c_str(), &st)) << link;
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << link << " is moved as a link";
  }
  char target[512] = {};
  ASSERT_GT(readlink(host("z/b/sub/out").c_str(), target, sizeof target - 1), 0);
  EXPECT_EQ(host("outside"), target);
  EXPECT_EQ((std::set<std::string>{"canary.txt"}), names("outside"));
  expectCanary();
  EXPECT_TRUE(ModelMatchesDisk(pdi));
}

TEST_F(DirOps, ACopiedBranchLeavesAMountInsideIt) {
  branchWithLinks("b");
  if (!tree.mountFs("b/mnt", "tmpfs", "size=1m")) GTEST_SKIP() << "no mounts here (root and a mount namespace needed)";
  writeFile(host("b/mnt/m.txt"), "mounted");
  mkdir(host("dst").c_str(), 0755);
  DISKINFO* pdi = log(u'T');
  openList(u"T:\\", true);
  gfTaggedOperation = 1;
  COPYSTATE state;
  KEYCODE redraw = 0;
  (void)CopyDirTree(slot(u"b"), u"T:\\dst\\", u"b", u"b", state, &redraw);
  EXPECT_EQ("s", readFile(host("dst/b/sub/s.txt")));
  EXPECT_FALSE(exists(host("dst/b/mnt/m.txt"))) << "nothing below another mount is copied";
  EXPECT_EQ("mounted", readFile(host("b/mnt/m.txt")));
  expectCanary();
  EXPECT_TRUE(ModelMatchesDisk(pdi));
}

TEST_F(DirOps, ADirectoryMovedOntoAFileReplacesItOnlyWhenMoved) {
  mkdir(host("src").c_str(), 0755);
  mkdir(host("src/m").c_str(), 0755);
  writeFile(host("src/m/in.txt"), "in");
  mkdir(host("dst").c_str(), 0755);
  writeFile(host("dst/m"), "a file of that name");
  DISKINFO* pdi = log(u'T');
  openList(u"T:\\src", true);
  gfTaggedOperation = 1;
  COPYSTATE state;
  state.policy = 'Y';
  int moved = 0;
  EXPECT_EQ(0, ops_test::codeOf(MoveDirTree(slot(u"m"), u"T:\\dst\\", u"m", u"m", state, &moved, nullptr, nullptr)));
  EXPECT_EQ(1, moved);
  EXPECT_EQ("in", readFile(host("dst/m/in.txt")));
  EXPECT_EQ((std::set<std::string>{"m"}), names("dst")) << "the file set aside is gone";
  EXPECT_TRUE(ModelMatchesDisk(pdi));
}

class DirOpsAcross : public DirOps {
 protected:
  void SetUp() override {
    DirOps::SetUp();
    // Outside the tree of T: so that T:'s model knows nothing of it.
    if (!home.mountFs("u", "tmpfs", "size=2m")) GTEST_SKIP() << "no mounts here (root and a mount namespace needed)";
    map2_.emplace("T=" + tree.path() + ";U=" + (home / "u"));
  }
  void TearDown() override {
    map2_.reset();
    DirOps::TearDown();
  }
  std::optional<testing_fs::DriveMap> map2_;
};

TEST_F(DirOpsAcross, AMoveAcrossDisksMovesEveryFileAndLeavesTheSourceOnlyEmpty) {
  branchWithLinks("b");
  DISKINFO* u = log(u'U');
  DISKINFO* t = log(u'T');
  openList(u"T:\\", true);
  gfTaggedOperation = 1;
  COPYSTATE state;
  int moved = 0;
  EXPECT_EQ(0, ops_test::codeOf(MoveDirTree(slot(u"b"), u"U:\\", u"b", u"b", state, &moved, nullptr, nullptr)));
  EXPECT_EQ(1, moved);
  EXPECT_FALSE(exists(host("b")));
  EXPECT_EQ("s", readFile(home / "u/b/sub/s.txt"));
  char target[512] = {};
  ASSERT_GT(readlink((home / "u/b/sub/out").c_str(), target, sizeof target - 1), 0);
  expectCanary();
  EXPECT_TRUE(ModelMatchesDisk(t));
  EXPECT_TRUE(ModelMatchesDisk(u));
}

// A mount inside a branch moved to another disk stays mounted where it was, with all it holds;
// nothing below it is moved, and the rest of the branch is.
TEST_F(DirOpsAcross, AMoveAcrossDisksLeavesAMountInsideTheBranch) {
  branchWithLinks("b");
  if (!tree.mountFs("b/mnt", "tmpfs", "size=1m")) GTEST_SKIP() << "no mounts inside the tree";
  writeFile(host("b/mnt/m.txt"), "mounted");
  DISKINFO* u = log(u'U');
  DISKINFO* t = log(u'T');
  openList(u"T:\\", true);
  gfTaggedOperation = 1;
  COPYSTATE state;
  int moved = 0;
  const int r = answering([&] { return ops_test::codeOf(MoveDirTree(slot(u"b"), u"U:\\", u"b", u"b", state, &moved, nullptr, nullptr)); }, {});
  EXPECT_NE(0, r) << "the source that cannot go is reported";
  EXPECT_EQ(0, moved);
  EXPECT_EQ("mounted", readFile(host("b/mnt/m.txt"))) << "the mount is left";
  EXPECT_FALSE(exists(home / "u/b/mnt/m.txt")) << "nothing below the mount is moved";
  EXPECT_EQ("s", readFile(home / "u/b/sub/s.txt"));
  EXPECT_FALSE(exists(host("b/sub"))) << "the rest of the branch is moved";
  expectCanary();
  EXPECT_TRUE(ModelMatchesDisk(t)) << "the source's model keeps only what stayed";
  EXPECT_TRUE(ModelMatchesDisk(u));
}

TEST_F(DirOpsAcross, ACopyOntoAFullDiskStopsWithEveryFileWholeOrAbsent) {
  mkdir(host("big").c_str(), 0755);
  for (int i = 0; i < 6; ++i) writeFile(host("big/f" + std::to_string(i)), std::string(512 << 10, char('a' + i)));
  DISKINFO* u = log(u'U');
  DISKINFO* t = log(u'T');
  openList(u"T:\\", true);
  gfTaggedOperation = 1;
  COPYSTATE state;
  KEYCODE redraw = 0;
  EXPECT_EQ(ERROR_DISK_FULL, ops_test::codeOf(CopyDirTree(slot(u"big"), u"U:\\", u"big", u"big", state, &redraw)));
  EXPECT_FALSE(exists(home / "u/big")) << "a new copy that fails leaves nothing";
  EXPECT_TRUE([&] {
    DIR* d = opendir((home / "u").c_str());
    int n = 0;
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.' ? 1 : 0;
    closedir(d);
    return n == 0;
  }()) << "nothing of the copy is left";
  for (int i = 0; i < 6; ++i) EXPECT_EQ(std::string(512 << 10, char('a' + i)), readFile(host("big/f" + std::to_string(i))));
  EXPECT_TRUE(ModelMatchesDisk(t));
  EXPECT_TRUE(ModelMatchesDisk(u));
}

TEST_F(DirOps, AWipedFileIsGoneWithNoNameLeft) {
  mkdir(host("w").c_str(), 0755);
  writeFile(host("w/secret.txt"), std::string(200000, 'S'));
  gfTaggedOperation = 1;
  EXPECT_EQ(1, qioWipeFile(hostToDrivePath(host("w/secret.txt")).c_str(), 200000, 4096));
  EXPECT_TRUE(names("w").empty());
  WCHAR name[] = u"abc.TXT";
  WashScrambleName(name);
  EXPECT_EQ(std::u16string(u"abc.TXT").size(), std::u16string(name).size());
  EXPECT_NE(std::u16string(u"abc.TXT"), std::u16string(name));
  for (WCHAR c : std::u16string(name)) EXPECT_TRUE(iswalnum(c)) << "a scrambled name holds letters and digits";
}

}  // namespace

namespace {

// The directory commands on a tmpfs and on FAT and exFAT images (no links, no owner bits, names
// without case).
class DirOpsOnImages : public DirOps, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    DirOps::SetUp();
    std::string why;
    std::string form;
    if (tmpfs()) {
      form = home.mountFs("v", "tmpfs", "size=16m") ? "tmpfs" : "";
      why = "no mounts here (root and a mount namespace needed)";
    } else {
      form = home.mountImage("v", GetParam(), 32, why);
    }
    if (form.empty()) GTEST_SKIP() << GetParam() << ": " << why;
    std::printf("%s mounted by %s\n", GetParam(), form.c_str());
    map2_.emplace("T=" + tree.path() + ";V=" + (home / "v"));
  }
  void TearDown() override {
    map2_.reset();
    DirOps::TearDown();
  }
  bool tmpfs() const { return std::string(GetParam()) == "tmpfs"; }
  std::optional<testing_fs::DriveMap> map2_;
};

// On the tmpfs the branch holds a link to an outside folder with a canary file and a link loop
// (copied as links), and the copy to prune gets a mount of its own, which the prune leaves.
TEST_P(DirOpsOnImages, ABranchIsCopiedDeletedAndPrunedThere) {
  mkdir(host("b").c_str(), 0755);
  if (tmpfs()) branchWithLinks("b/c");
  mkdir(host("b/c").c_str(), 0755);
  mkdir(host("b/c/d").c_str(), 0755);
  writeFile(host("b/top.txt"), "top");
  writeFile(host("b/c/d/deep.txt"), std::string(70000, 'd'));
  DISKINFO* v = log(u'V');
  DISKINFO* t = log(u'T');
  openList(u"T:\\", true);
  gfTaggedOperation = 1;
  COPYSTATE state;
  KEYCODE redraw = 0;
  // Two copies: one to delete as a listed directory, one to prune.
  EXPECT_EQ(0, ops_test::codeOf(CopyDirTree(slot(u"b"), u"V:\\", u"b", u"b", state, &redraw)));
  EXPECT_EQ(0, ops_test::codeOf(CopyDirTree(slot(u"b"), u"V:\\", u"b", u"p", state, &redraw)));
  EXPECT_EQ(70000u, readFile(home / "v/p/c/d/deep.txt").size());
  EXPECT_TRUE(readFile(home / "v/p/c/d/deep.txt") == std::string(70000, 'd'));
  EXPECT_TRUE(ModelMatchesDisk(t));
  EXPECT_TRUE(ModelMatchesDisk(v));
  bool mounted = false;
  if (tmpfs()) {
    for (const char* link : {"v/b/c/sub/out", "v/b/c/sub/loop", "v/p/c/sub/out"}) {
      struct stat st;
      EXPECT_TRUE(lstat((home / link).c_str(), &st) == 0 && S_ISLNK(st.st_mode)) << link << " is copied as a link";
    }
    mounted = home.mountFs("v/p/mnt", "tmpfs", "size=1m");
    if (mounted) writeFile(home / "v/p/mnt/m.txt", "mounted");
  }
  FreeFileList();
  model_test::ResetModel();
  v = log(u'V');
  openList(u"V:\\", true);
  TagEntry(nullptr, slot(u"b"));
  int row = 0, col = 0;
  std::vector<Answer> answers{{u"DELETE", u"nPRUNE\r"}};
  if (tmpfs()) answers.push_back({u"junction", u"y"});
  EXPECT_EQ(CmdDone(), answering([&] { return DeleteTaggedDirs(&row, &col); }, answers));
  EXPECT_FALSE(exists(home / "v/b"));
  EXPECT_TRUE(ModelMatchesDisk(v));
  FreeFileList();
  gfTaggedOperation = 0;
  gView.psi = FindNodeByPath(u"V:\\p", nullptr, 1);
  ASSERT_TRUE(gView.psi);
  const std::vector<Answer> pruneAnswers{tmpfs() ? Answer{u"junction", u"yPRUNE\r"} : Answer{u"PRUNE", u"PRUNE\r"}};
  PruneOutcome pruned;
  EXPECT_EQ(mounted ? 0x1030 : 0x1028, answering(pruneInto(pruned), pruneAnswers));
  EXPECT_EQ(CmdDone(), pruned.result);
  EXPECT_TRUE(exists(home / "v/p"));
  EXPECT_FALSE(exists(home / "v/p/c"));
  if (mounted) { EXPECT_EQ("mounted", readFile(home / "v/p/mnt/m.txt")) << "another mount is never entered"; }
  if (tmpfs()) expectCanary();
  EXPECT_TRUE(ModelMatchesDisk(v));
}

INSTANTIATE_TEST_SUITE_P(Images, DirOpsOnImages, ::testing::Values("tmpfs", "vfat", "exfat"));

}  // namespace
