// The mirror on real folders (a tmpfs, FAT and exFAT images), with the model held against the
// disk after every run: One way makes the destination equal to the logged source and touches
// nothing outside it (over random trees), never reaching through a link there; Two way with
// Older leaves both sides the union with the later copy of each file; the refusals of a
// destination that holds the branch or lies in it; a stopped run deletes nothing; a destination
// without the room refuses before anything is copied, one that fills up on the way keeps only
// whole copies.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/console_ui_support.h"
#include "common/modeldisk.h"
#include "common/temptree.h"
#include "core/logging.h"
#include "core/model_support.h"
#include "core/options.h"
#include "core/ring.h"
#include "core/startup.h"
#include "core/tree.h"
#include "fs/readdir.h"
#include "ops/destprompt.h"
#include "commands/graft.h"
#include "ops/fileops.h"
#include "ops/mirror.h"
#include "ops/opsupport.h"
#include "ops/listing_support.h"
#include "platform/keylayout.h"
#include "platform/wstr.h"
#include "ui/busy.h"
#include "ui/errors.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "views/filelist.h"

namespace {

using testing_fs::exists;
using testing_fs::ModelMatchesDisk;
using testing_fs::readFile;
using testing_fs::writeFile;

// Every file below a host folder by its relative path, with a hash of its contents ("/" for a
// folder, "->" and the target for a link).
std::map<std::string, std::string> files(const std::string& root) {
  std::map<std::string, std::string> out;
  if (!exists(root)) return out;
  for (auto it = std::filesystem::recursive_directory_iterator(root); it != std::filesystem::recursive_directory_iterator();
       ++it) {
    const std::string rel = it->path().string().substr(root.size() + 1);
    if (it->is_symlink()) out[rel] = "->" + std::filesystem::read_symlink(it->path()).string();
    else if (it->is_directory()) out[rel] = "/";
    else out[rel] = std::to_string(std::hash<std::string>{}(readFile(it->path())));
  }
  return out;
}

void setWritten(const std::string& path, time_t seconds) {
  const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

class Mirror : public ConsoleUiTest {
 protected:
  void SetUp() override {
    ConsoleUiTest::SetUp();
    model_test::ResetModel();
    gwLogMethod = 2;
    gfAbort = 0;
    gnErrorQuiet = 0;
    saved_ = gConfig;
    savedPathMode_ = gbDefaultPathMode;
    gConfig.bOverrideAttribs = 0;
    gfIgnoreTwoSecDiff = 1;
  }
  void TearDown() override {
    FreeFileList();
    model_test::ResetModel();
    gfTaggedOperation = 0;
    while (gBusyDepth > 0) SetBusy(0);
    gConfig = saved_;
    gfIgnoreTwoSecDiff = 0;
    gbDefaultPathMode = savedPathMode_;
    map_.reset();
    ConsoleUiTest::TearDown();
  }
  // U is a folder of `home` mounted as `type` ("" a plain folder of the tree's disk).
  bool mapDrives(const std::string& type, int mib = 32) {
    std::string u = home / "u";
    if (type == "tmpfs") {
      if (!home.mountFs("u", "tmpfs", ("size=" + std::to_string(mib) + "m").c_str())) return why = "no mounts here", false;
    } else if (!type.empty()) {
      if (home.mountImage("u", type, mib, why).empty()) return false;
    } else {
      mkdir(u.c_str(), 0755);
    }
    map_.emplace("T=" + tree.path() + ";U=" + u);
    return true;
  }
  std::string t(const std::string& rel) const { return tree / rel; }
  std::string u(const std::string& rel) const { return home / ("u/" + rel); }
  DISKINFO* log(WCHAR letter) { return ops_test::logDrive(letter); }
  // Alt+M on `branch` to `dest` with `syncPresses` presses of F8 (1 One way, 2 Two way), the
  // destination typed with `more` after it: the path mode's Enter, the caution's answer, the
  // answer of a box that follows.
  CmdResult mirror(const char16_t* branch, const std::u16string& dest, int syncPresses, std::u16string more = u"\r") {
    gView.psi = FindNodeByPath(branch, nullptr, 1);
    EXPECT_TRUE(gView.psi);
    gszLastDestination[0] = 0;
    gbDefaultPathMode = pathMode;
    gfIgnoreTwoSecDiff = 1;
    WORD column = 0, row = 0, left = 0;
    LONG first = 0;
    gfTaggedOperation = 1;
    CmdResult r;
    whenShown([&] { r = MirrorBranch(&column, &row, &left, &first, nullptr); return 0; }, gyMsg, u"Enter path",
              [&] {
                for (int i = 0; i < syncPresses; ++i) pressVk(WORD(VK_F1 + 7));
                type(dest + u"\r" + more);
              });
    gfTaggedOperation = 0;
    return r;
  }

  testing_fs::TempTree tree;
  testing_fs::TempTree home;
  std::string why;
  BYTE pathMode = 3;  // Relative: the branch's contents land in the destination

 private:
  std::optional<testing_fs::DriveMap> map_;
  CONFIGREC saved_{};
  BYTE savedPathMode_ = 1;
};

// A random tree of folders and files below `root`.
void randomTree(std::mt19937& rng, const std::string& root, int depth) {
  mkdir(root.c_str(), 0755);
  const int entries = int(rng() % 5);
  for (int i = 0; i < entries; ++i) {
    const std::string name = std::string(1, char('a' + rng() % 6)) + std::to_string(rng() % 3);
    if (depth > 0 && rng() % 3 == 0) {
      randomTree(rng, root + "/" + name, depth - 1);
    } else if (!exists(root + "/" + name)) {
      writeFile(root + "/" + name + ".f", std::string(rng() % 3000, char('a' + rng() % 26)));
    }
  }
}

class MirrorOn : public Mirror, public testing::WithParamInterface<const char*> {};

TEST_P(MirrorOn, OneWayMakesTheDestinationTheLoggedSourceAndTouchesNothingElse) {
  if (!mapDrives(GetParam())) GTEST_SKIP() << why;
  const bool links = std::string(GetParam()) == "tmpfs";
  mkdir(t("outside").c_str(), 0755);
  writeFile(t("outside/canary.txt"), "canary");
  for (unsigned seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::filesystem::remove_all(t("src"));
    std::filesystem::remove_all(u("dst"));
    std::filesystem::remove_all(u("beside"));
    randomTree(rng, t("src"), 3);
    randomTree(rng, u("dst"), 3);  // names shared with the source, and extra ones
    mkdir(u("beside").c_str(), 0755);
    writeFile(u("beside/keep.txt"), "beside");
    if (links) {
      symlink(t("outside").c_str(), u("dst/alink").c_str());           // no counterpart: removed as itself
      symlink(t("outside/canary.txt").c_str(), u("dst/flink").c_str());
    }
    DISKINFO* pdiU = log(u'U');
    DISKINFO* pdiT = log(u'T');
    const auto source = files(t("src")), outsideU = files(u("beside")), treeBefore = files(tree.path());
    EXPECT_EQ(CmdDone(), mirror(u"T:\\src", u"U:\\dst", 1, u"\ry"));
    EXPECT_EQ(source, files(u("dst"))) << "the destination is the source";
    EXPECT_EQ(outsideU, files(u("beside"))) << "nothing beside the destination changed";
    EXPECT_EQ(treeBefore, files(tree.path())) << "the source side is untouched";
    EXPECT_EQ("canary", readFile(t("outside/canary.txt")));
    EXPECT_TRUE(ModelMatchesDisk(pdiT));
    EXPECT_TRUE(ModelMatchesDisk(pdiU));
    model_test::ResetModel();
  }
}

INSTANTIATE_TEST_SUITE_P(FileSystems, MirrorOn, testing::Values("tmpfs", "vfat", "exfat"));

TEST_F(Mirror, TwoWayWithOlderLeavesBothSidesTheUnionWithTheLaterCopies) {
  if (!mapDrives("tmpfs")) GTEST_SKIP() << why;
  constexpr time_t T0 = 1700000000;
  for (const char* d : {"src", "src/sub"}) mkdir(t(d).c_str(), 0755);
  for (const char* d : {"dst", "dst/sub", "dst/extra"}) mkdir(u(d).c_str(), 0755);
  writeFile(t("src/a.txt"), "a old");
  setWritten(t("src/a.txt"), T0);
  writeFile(u("dst/a.txt"), "a new");
  setWritten(u("dst/a.txt"), T0 + 100);
  writeFile(t("src/sub/b.txt"), "b new");
  setWritten(t("src/sub/b.txt"), T0 + 100);
  writeFile(u("dst/sub/b.txt"), "b old");
  setWritten(u("dst/sub/b.txt"), T0);
  writeFile(t("src/only-src.txt"), "s");
  writeFile(u("dst/extra/only-dst.txt"), "d");
  DISKINFO* pdiU = log(u'U');
  DISKINFO* pdiT = log(u'T');
  EXPECT_EQ(CmdDone(), mirror(u"T:\\src", u"U:\\dst", 2, u"\ry"));
  auto hash = [](const char* text) { return std::to_string(std::hash<std::string>{}(text)); };
  const std::map<std::string, std::string> both{{"a.txt", hash("a new")}, {"sub", "/"},
                                                {"sub/b.txt", hash("b new")}, {"only-src.txt", hash("s")},
                                                {"extra", "/"}, {"extra/only-dst.txt", hash("d")}};
  EXPECT_EQ(both, files(t("src")));
  EXPECT_EQ(both, files(u("dst")));
  EXPECT_TRUE(ModelMatchesDisk(pdiT));
  EXPECT_TRUE(ModelMatchesDisk(pdiU));
}

// A Two way run onto a destination branch whose files are not all read offers to read it whole
// first: with Y the return pass brings back the files of the folder that was not read too, and
// what is read there is recorded on the destination's disk.
TEST_F(Mirror, TwoWayOntoAPartlyReadDestinationReadsItWholeFirstWhenAsked) {
  if (!mapDrives("tmpfs")) GTEST_SKIP() << why;
  mkdir(t("src").c_str(), 0755);
  for (const char* d : {"dst", "dst/extra"}) mkdir(u(d).c_str(), 0755);
  writeFile(t("src/a.txt"), "a");
  writeFile(u("dst/extra/only-dst.txt"), "d");
  DISKINFO* pdiU = log(u'U');
  SUBDIRINFO* extra = FindNodeByPath(u"U:\\dst\\extra", nullptr, 1);
  ASSERT_TRUE(extra);
  UnlogBranchFiles(extra, 0);
  DISKINFO* pdiT = log(u'T');
  EXPECT_EQ(CmdDone(), mirror(u"T:\\src", u"U:\\dst", 2, u"\ryy"));
  const std::map<std::string, std::string> both{
      {"a.txt", std::to_string(std::hash<std::string>{}("a"))},
      {"extra", "/"},
      {"extra/only-dst.txt", std::to_string(std::hash<std::string>{}("d"))}};
  EXPECT_EQ(both, files(t("src")));
  EXPECT_EQ(both, files(u("dst")));
  EXPECT_TRUE(ModelMatchesDisk(pdiT));
  EXPECT_TRUE(ModelMatchesDisk(pdiU));
}

// A graft through the mirror onto a folder that already holds one of the branch's name is refused
// before anything is copied.
TEST_F(Mirror, AGraftOntoAFolderOfTheBranchsNameIsRefused) {
  if (!mapDrives("")) GTEST_SKIP() << why;
  mkdir(t("src").c_str(), 0755);
  writeFile(t("src/f.txt"), "f");
  for (const char* d : {"dst", "dst/src"}) mkdir(u(d).c_str(), 0755);
  log(u'U');
  log(u'T');
  gView.psi = FindNodeByPath(u"T:\\src", nullptr, 1);
  ASSERT_TRUE(gView.psi);
  WORD column = 0, row = 0, left = 0;
  LONG first = 0;
  CmdResult result;
  answering([&] { result = MirrorBranch(&column, &row, &left, &first, u"U:\\dst\\"); return 0; },
            {{u"Directory name already exists", u"\r"}});
  EXPECT_EQ(CmdSkipped(), result);
  EXPECT_EQ((std::map<std::string, std::string>{{"src", "/"}}), files(u("dst")));
}

TEST_F(Mirror, ADestinationThatHoldsTheBranchOrLiesInItIsRefused) {
  if (!mapDrives("")) GTEST_SKIP() << why;
  for (const char* d : {"src", "src/in"}) mkdir(t(d).c_str(), 0755);
  writeFile(t("src/f.txt"), "f");
  writeFile(t("src/in/g.txt"), "g");
  symlink(t("src").c_str(), t("alias").c_str());
  struct Row {
    const char* what;
    const char16_t* dest;
    int sync;
  };
  const Row rows[] = {
      {"itself, with a backslash", u"T:\\src\\", 0},
      {"its parent, One way", u"T:\\", 1},
      {"a folder inside it, One way", u"T:\\src\\in", 1},
      {"a folder inside it, Two way", u"T:\\src\\in", 2},
      {"a link to it, One way", u"T:\\alias", 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    DISKINFO* pdi = log(u'T');
    const auto before = files(tree.path());
    EXPECT_EQ(CmdSkipped(), mirror(u"T:\\src", r.dest, r.sync, u"\r\r"));
    EXPECT_GE(findRow(u"Cannot duplicate to current branch"), 0);
    EXPECT_EQ(before, files(tree.path()));
    EXPECT_TRUE(ModelMatchesDisk(pdi));
    model_test::ResetModel();
  }
}

// A run stopped in an error box deletes nothing and gives nothing back.
TEST_F(Mirror, AStoppedRunDeletesNothingAndMakesNoReturnPass) {
  if (!mapDrives("tmpfs")) GTEST_SKIP() << why;
  mkdir(t("src").c_str(), 0755);
  mkdir(u("dst").c_str(), 0755);
  writeFile(t("src/clash"), "a file here");
  mkdir(u("dst/clash").c_str(), 0755);  // a folder where the file goes: the copy fails
  writeFile(u("dst/extra.txt"), "extra");
  DISKINFO* pdiU = log(u'U');
  DISKINFO* pdiT = log(u'T');
  for (const int sync : {1, 2}) {
    SCOPED_TRACE(sync == 1 ? "One way" : "Two way");
    EXPECT_EQ(CmdCancelled(), mirror(u"T:\\src", u"U:\\dst", sync, u"\ry\x1b"));
    EXPECT_EQ("extra", readFile(u("dst/extra.txt")));
    EXPECT_FALSE(exists(t("src/extra.txt")));
  }
  EXPECT_TRUE(ModelMatchesDisk(pdiT));
  EXPECT_TRUE(ModelMatchesDisk(pdiU));
}

// The rows of a One way run as the person sees them at each wait: the prompt's title and keys,
// the path mode, the caution, and "COPYING:" with "to:" at a copy's error box (passed over with
// N: the run goes on and deletes what the source lacks).
TEST_F(Mirror, TheRunsRowsNameWhatItDoes) {
  if (!mapDrives("tmpfs")) GTEST_SKIP() << why;
  mkdir(t("src").c_str(), 0755);
  mkdir(u("dst").c_str(), 0755);
  writeFile(t("src/clash"), "a file here");
  mkdir(u("dst/clash").c_str(), 0755);  // a folder where the file goes: the copy fails
  writeFile(u("dst/extra.txt"), "extra");
  DISKINFO* pdiU = log(u'U');
  DISKINFO* pdiT = log(u'T');
  gView.psi = FindNodeByPath(u"T:\\src", nullptr, 1);
  gszLastDestination[0] = 0;
  gbDefaultPathMode = 3;
  WORD column = 0, row = 0, left = 0;
  LONG first = 0;
  gfTaggedOperation = 1;
  CmdResult r;
  pressVk(WORD(VK_F1 + 7));  // One way
  (void)answeringInTurn([&] { r = MirrorBranch(&column, &row, &left, &first, nullptr); return 0; },
                        {{u"Enter path", u"U:\\dst\r"}, {u"Paths are", u"\r"}, {u"CAUTION", u"y"}, {u"Disk drive", u"n"}});
  gfTaggedOperation = 0;
  EXPECT_EQ(CmdDone(), r);
  const struct {
    size_t wait;
    WORD row;
    const char16_t* text;
  } rows[] = {
      {0, gyCmd1, u"MIRROR: Duplicate Branch & COPY logged files  F4 (Older )  F8 Sync (One way)"},
      {0, gyCmd2, u"       To: "},
      {1, gyCmd2, u"       To: U:\\dst\\*.*"},
      {1, gyMsg, u"   Source: Paths are (relative) Full Curr Rel"},
      {2, gyCmd1, u"CAUTION: This will delete non-matching destination directories and files"},
      {2, gyCmd2, u"Are you sure?"},
      {3, gyCmd1, u"COPYING: T:\\src\\clash"},
      {3, gyCmd2, u"     to: U:\\dst\\clash"},
  };
  ASSERT_EQ(4u, seen.size());
  for (const auto& c : rows) EXPECT_EQ(0u, seen[c.wait][c.row].find(c.text)) << c.wait << ": " << wideToUtf8(seen[c.wait][c.row]);
  EXPECT_FALSE(exists(u("dst/extra.txt")));
  EXPECT_TRUE(ModelMatchesDisk(pdiT));
  EXPECT_TRUE(ModelMatchesDisk(pdiU));
}

TEST_F(Mirror, ADestinationWithoutTheRoomRefusesBeforeCopying) {
  if (!mapDrives("tmpfs", 1)) GTEST_SKIP() << why;
  mkdir(t("src").c_str(), 0755);
  for (int i = 0; i < 3; ++i) writeFile(t("src/f" + std::to_string(i)), std::string(512 << 10, 'x'));
  pathMode = 2;  // Current: the copy would be U:\src
  DISKINFO* pdiU = log(u'U');
  DISKINFO* pdiT = log(u'T');
  EXPECT_EQ(CmdSkipped(), mirror(u"T:\\src", u"U:\\", 0, u"\r\r"));
  EXPECT_GE(findRow(u"Insufficient disk space (need:1572864/free:"), 0);
  EXPECT_FALSE(exists(u("src"))) << "nothing was copied";
  EXPECT_TRUE(ModelMatchesDisk(pdiT));
  EXPECT_TRUE(ModelMatchesDisk(pdiU));
}

// A destination that fills up during the walk (its free space counted the files' bytes, not the
// pages they take) stops at the error box: every file there is whole, nothing else was left.
TEST_F(Mirror, ADiskFullDuringTheWalkLeavesOnlyWholeCopies) {
  if (!mapDrives("tmpfs", 1)) GTEST_SKIP() << why;
  mkdir(t("src").c_str(), 0755);
  for (int i = 0; i < 400; ++i) writeFile(t("src/f" + std::to_string(1000 + i)), std::string(1 + i % 7, 'a' + char(i % 26)));
  pathMode = 2;  // Current: the copy is U:\src
  DISKINFO* pdiU = log(u'U');
  DISKINFO* pdiT = log(u'T');
  EXPECT_EQ(CmdCancelled(), mirror(u"T:\\src", u"U:\\", 0, u"\r\x1b"));
  const auto source = files(t("src"));
  const auto copied = files(u("src"));
  EXPECT_GT(copied.size(), 0u);
  EXPECT_LT(copied.size(), source.size()) << "the medium filled before the end";
  for (const auto& [name, hash] : copied) {
    ASSERT_TRUE(source.count(name)) << "left behind: " << name;
    EXPECT_EQ(source.at(name), hash) << name;
  }
  EXPECT_TRUE(ModelMatchesDisk(pdiT));
  EXPECT_TRUE(ModelMatchesDisk(pdiU));
}

// The mirror's report for a run without the screen: every caution answered Yes, every fault
// recorded and answered Next (`onFault` runs first; Cancel past the hundredth), `onDirectory` run
// at each directory the walk reaches, and the stop asked as the screen asks it once its question
// is answered Yes: whenever the Esc flag is up.
struct RecordingMirrorReport final : MirrorReport {
  std::function<void(const std::u16string& source)> onDirectory = [](const std::u16string&) {};
  std::function<void(int code)> onFault = [](int) {};
  std::vector<int> faults;

  void refused(const char* text) override { ADD_FAILURE() << "refused: " << text; }
  bool askPolicy(BYTE*, BYTE*) override { return true; }
  bool confirmed(MirrorQuestion) override { return true; }
  void copying() override {}
  void walkBegins(bool, ULONGLONG) override {}
  void directory(const WCHAR* source, const WCHAR*) override { onDirectory(source); }
  bool stopAsked() override { return gfAbort != 0; }
  int fault(WORD, int code) override { return answer(code); }
  int error(WORD, int code) override { return answer(code); }
  void redrawProgress() override {}
  void diskFigures() override {}
  void walkEnds() override {}
  void syncBegins() override {}
  void deleting(const std::u16string&, bool) override {}
  void firstPassEnds() override {}
  void runEnds(bool) override {}

 private:
  int answer(int code) {
    faults.push_back(code);
    onFault(code);
    // A run that asks on and on is ended (its faults show it).
    return faults.size() > 100 ? ERR_ANSWER_CANCEL : ERR_ANSWER_NEXT;
  }
};

// A walk stopped on the way ends cancelled with what it copied whole, and leaves the Esc flag
// down for the commands after it: Esc confirmed at a directory, or a destination out of room
// answered Next (the medium may have been changed) where the source's directory cannot be read
// any more to make its target again.
TEST_F(Mirror, AWalkStoppedOnTheWayEndsCancelledAndPutsTheEscFlagDown) {
  if (!mapDrives("tmpfs", 1)) GTEST_SKIP() << why;
  const struct {
    const char* what;
    std::function<void()> make;  // the source tree below T:\src
    std::function<void(RecordingMirrorReport&)> arm;
    std::vector<int> faults;
  } cases[] = {
      {"Esc confirmed at the second directory",
       [this] {
         for (const char* d : {"src", "src/a", "src/b"}) mkdir(t(d).c_str(), 0755);
         writeFile(t("src/a/x.txt"), "x");
         writeFile(t("src/b/y.txt"), "y");
       },
       [](RecordingMirrorReport& r) {
         r.onDirectory = [](const std::u16string& source) {
           if (source.ends_with(u"\\b")) uiRaiseAbort();
         };
       },
       {}},
      {"the destination out of room answered Next, the source gone",
       [this] {
         mkdir(t("src").c_str(), 0755);
         for (int i = 0; i < 400; ++i) writeFile(t("src/f" + std::to_string(1000 + i)), std::string(1 + i % 7, 'a'));
         mkdir(u("src").c_str(), 0755);  // stood before: the gone source's times are not asked for
       },
       [this](RecordingMirrorReport& r) {
         r.onFault = [this](int code) {
           if (code == ERR_NOT_ENOUGH_SPACE) rename(t("src").c_str(), t("src.away").c_str());
         };
       },
       {ERR_NOT_ENOUGH_SPACE}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(t("src"));
    std::filesystem::remove_all(u("src"));
    c.make();
    log(u'U');
    log(u'T');
    RecordingMirrorReport report;
    c.arm(report);
    MIRRORREQUEST request;
    request.root = FindNodeByPath(u"T:\\src", nullptr, 1);
    ASSERT_TRUE(request.root);
    gView.psi = request.root;
    request.disk = request.root->pdi;
    request.destination = u"U:\\";
    request.pathMode = 2;  // Current: the copy is U:\src
    request.scan = ScanMirrorBranch(request.root);
    gfTaggedOperation = 1;
    EXPECT_EQ(CmdCancelled(), RunMirror(request, report));
    gfTaggedOperation = 0;
    EXPECT_EQ(0, gfAbort) << "the run's stop does not outlive it";
    EXPECT_EQ(c.faults, report.faults);
    if (testing_fs::exists(t("src.away"))) rename(t("src.away").c_str(), t("src").c_str());
    const auto source = files(t("src"));
    const auto copied = files(u("src"));
    EXPECT_LT(copied.size(), source.size()) << "the walk ended before the end";
    for (const auto& [name, hash] : copied) {
      ASSERT_TRUE(source.count(name)) << "left behind: " << name;
      EXPECT_EQ(source.at(name), hash) << name;
    }
    model_test::ResetModel();
  }
}

// A branch mirrored onto its own disk: the disk's free space is read again as the walk goes, so
// that the figure the tree shows afterwards is what the disk holds (the copies' own reading is
// spaced out, here made to fall due only after the run).
TEST_F(Mirror, OntoItsOwnDiskTheFreeSpaceFollowsTheWalk) {
  if (!mapDrives("tmpfs")) GTEST_SKIP() << why;
  for (const char* d : {"src", "src/a", "src/b", "dst"}) mkdir(u(d).c_str(), 0755);
  writeFile(u("src/a/one.bin"), std::string(1 << 20, 'a'));
  writeFile(u("src/b/two.bin"), std::string(1 << 20, 'b'));
  DISKINFO* pdiU = log(u'U');
  gfTaggedOperation = 1;
  OpsRefreshVolumeFigures(false);  // just read: the copies' next reading falls due later
  EXPECT_EQ(CmdDone(), mirror(u"U:\\src", u"U:\\dst", 0, u"\r"));
  EXPECT_EQ(files(u("src")), files(u("dst")));
  struct statvfs fs {};
  ASSERT_EQ(0, statvfs(u("").c_str(), &fs));
  EXPECT_EQ(QWORD(fs.f_bavail) * fs.f_frsize, pdiU->qwFree);
  EXPECT_TRUE(ModelMatchesDisk(pdiU));
}

class Graft : public Mirror {
 protected:
  CmdResult run(const char16_t* branch, const std::u16string& dest, std::u16string more = u"") {
    gView.psi = FindNodeByPath(branch, nullptr, 1);
    EXPECT_TRUE(gView.psi);
    gszLastDestination[0] = 0;
    gfIgnoreTwoSecDiff = 1;
    LONG first = 0;
    WORD row = 2, column = 0;
    SUBDIRINFO* node = gView.psi;
    CmdResult r;
    whenShown([&] { r = GraftBranchCommand(node, &first, &row, &column, 0); return 0; }, gyMsg, u"Enter path",
              [&] { type(dest + u"\r" + more); });
    gnPendingKeys = 0;  // the keys the graft left for the tree window
    return r;
  }
};

// On one volume the logged branch follows the rename (or leaves the tree when its new parent is
// not logged below), and the bar goes to the moved branch's next
// sibling, else to the line above where it stood.
TEST_F(Graft, OnOneVolumeTheBranchMovesWithItsLoggedNodesAndTheBarStaysBehind) {
  if (!mapDrives("")) GTEST_SKIP() << why;
  struct Case {
    const char* name;
    std::vector<const char*> folders;  // the branch's folder is the last, with sub under it
    const char16_t* branch;
    const char16_t* dest;
    const char* movedTo;  // where the branch's folder stands afterwards
    const char16_t* bar;
    bool destLogged = true;  // the destination's subdirectories are logged
  } cases[] = {
      {"a next sibling takes the bar", {"dst", "zz", "src"}, u"T:\\src", u"T:\\dst", "dst/src", u"T:\\zz"},
      {"the last sibling leaves it to the line above, a sibling whose branch is not shown",
       {"dst", "dst/in", "src"}, u"T:\\src", u"T:\\dst\\in", "dst/in/src", u"T:\\dst"},
      {"an only child leaves it to its parent", {"p", "q", "p/src"}, u"T:\\p\\src", u"T:\\q", "q/src", u"T:\\p"},
      {"under a parent not logged below the branch leaves the tree", {"dst", "zz", "src"}, u"T:\\src", u"T:\\dst",
       "dst/src", u"T:\\zz", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model_test::ResetModel();
    std::filesystem::remove_all(tree.path());
    std::filesystem::create_directories(tree.path());
    for (const char* d : c.folders) mkdir(t(d).c_str(), 0755);
    const std::string src = c.folders.back();
    mkdir(t(src + "/sub").c_str(), 0755);
    writeFile(t(src + "/a.txt"), "a");
    writeFile(t(src + "/sub/b.txt"), "b");
    DISKINFO* pdi = log(u'T');
    if (!c.destLogged) {
      SUBDIRINFO* dest = FindNodeByPath(c.dest, nullptr, 1);
      ASSERT_TRUE(dest && !dest->psiChild);
      dest->fSubdirsLogged = 0;
    }
    const auto before = files(t(src));
    EXPECT_EQ(CmdDone(), run(c.branch, c.dest));
    EXPECT_FALSE(exists(t(src)));
    EXPECT_EQ(before, files(t(c.movedTo)));
    SUBDIRINFO* moved = FindNodeByPath((std::u16string(c.dest) + u"\\src\\sub").c_str(), nullptr, 1);
    EXPECT_EQ(nullptr, FindNodeByPath(c.branch, nullptr, 1)) << "no node at the old place";
    if (c.destLogged) {
      ASSERT_TRUE(moved) << "the logged branch followed";
      EXPECT_EQ(FILES_READ, moved->bFilesRead);
    } else {
      EXPECT_EQ(nullptr, moved) << "logged again when its new place is visited";
    }
    ASSERT_TRUE(gView.psi);
    EXPECT_EQ(wideToUtf8(c.bar), wideToUtf8(gView.psi->pszFullName));
    EXPECT_TRUE(ModelMatchesDisk(pdi));
  }
}

// Across volumes the branch is copied and pruned; a file the FAT image cannot take stays at the
// source, and every other file stands whole on one side.
TEST_F(Graft, AcrossVolumesAFileThatCannotBeCopiedStaysAtTheSource) {
  if (!mapDrives("vfat")) GTEST_SKIP() << why;
  for (const char* d : {"src", "src/sub"}) mkdir(t(d).c_str(), 0755);
  writeFile(t("src/a.txt"), "a");
  writeFile(t("src/sub/b.txt"), "b");
  writeFile(t("src/sub/what?.txt"), "no FAT name");  // '?' cannot stand in a FAT name
  DISKINFO* pdiU = log(u'U');
  DISKINFO* pdiT = log(u'T');
  (void)run(u"T:\\src", u"U:\\", u"nnnn");
  EXPECT_EQ("no FAT name", readFile(t("src/sub/what?.txt"))) << "its copy failed: it stays";
  EXPECT_EQ("a", readFile(u("src/a.txt")));
  EXPECT_EQ("b", readFile(u("src/sub/b.txt")));
  EXPECT_FALSE(exists(t("src/a.txt"))) << "a copied file leaves the source";
  EXPECT_TRUE(ModelMatchesDisk(pdiT));
  EXPECT_TRUE(ModelMatchesDisk(pdiU));
}

// To another volume only a whole branch that still matches the disk goes: each refusal says why
// and copies nothing.
TEST_F(Graft, AcrossVolumesAnIncompleteOrChangedBranchIsRefused) {
  if (!mapDrives("tmpfs")) GTEST_SKIP() << why;
  const struct {
    const char* what;
    std::function<void(const std::string& src)> spoil;  // after logging
    const char16_t* message;
  } cases[] = {
      {"a folder whose files were released",
       [](const std::string& src) {
         UnlogBranchFiles(FindNodeByPath(utf8ToWide("T:\\" + src.substr(src.rfind('/') + 1) + "\\sub").c_str(),
                                         nullptr, 1),
                          0);
       },
       u"The selected branch is not fully logged"},
      {"a file grown since logging", [](const std::string& src) { writeFile(src + "/a.txt", "grown"); },
       u"The selected branch has been modified - please relog"},
      {"a hidden folder while hidden folders are not shown",
       [](const std::string&) { gConfig.bHideDirs |= 1; }, u"The selected branch contains a hidden directory"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    model_test::ResetModel();
    const std::string name = "src" + std::to_string(n++);
    for (const std::string& d : {name, name + "/sub", name + "/.hidden"}) mkdir(t(d).c_str(), 0755);
    writeFile(t(name + "/a.txt"), "a");
    log(u'U');
    log(u'T');
    c.spoil(t(name));
    const auto before = files(t(name));
    gView.psi = FindNodeByPath(utf8ToWide("T:\\" + name).c_str(), nullptr, 1);
    ASSERT_TRUE(gView.psi);
    LONG first = 0;
    WORD row = 2, column = 0;
    SUBDIRINFO* node = gView.psi;
    gszLastDestination[0] = 0;
    CmdResult r;
    answeringInTurn([&] { r = GraftBranchCommand(node, &first, &row, &column, 0); return 0; },
                    {{u"Enter path", u"U:\\\r"}, {c.message, u"\r"}});
    EXPECT_EQ(CmdSkipped(), r);
    EXPECT_EQ(before, files(t(name)));
    EXPECT_FALSE(exists(u(name))) << "nothing copied";
    gConfig.bHideDirs = 0;
  }
}

// Names differ by case on these disks: a folder whose name differs from the branch's only in case
// is another folder, and the branch goes under it.
TEST_F(Graft, AFolderNamedLikeTheBranchInAnotherCaseIsAnotherFolder) {
  if (!mapDrives("")) GTEST_SKIP() << why;
  for (const char* d : {"SRC", "src"}) mkdir(t(d).c_str(), 0755);
  writeFile(t("src/a.txt"), "a");
  DISKINFO* pdi = log(u'T');
  SUBDIRINFO* node = FindNodeByPath(u"T:\\src", nullptr, 1);
  ASSERT_TRUE(node);
  gView.psi = node;
  gszLastDestination[0] = 0;
  LONG first = 0;
  WORD row = 2, column = 0;
  // A refusal would be a wait no answer foresees: the test fails and Esc answers it.
  CmdResult r;
  answeringInTurn([&] { r = GraftBranchCommand(node, &first, &row, &column, 0); return 0; },
                  {{u"Enter path", u"T:\\SRC\r"}});
  EXPECT_EQ(CmdDone(), r);
  gnPendingKeys = 0;
  EXPECT_EQ("a", readFile(t("SRC/src/a.txt")));
  EXPECT_FALSE(exists(t("src")));
  EXPECT_TRUE(ModelMatchesDisk(pdi));
}

TEST_F(Graft, RefusesTheRootAndItself) {
  if (!mapDrives("")) GTEST_SKIP() << why;
  mkdir(t("src").c_str(), 0755);
  DISKINFO* pdi = log(u'T');
  gView.psi = FindNodeByPath(u"T:\\", nullptr, 1);
  LONG first = 0;
  WORD row = 2, column = 0;
  SUBDIRINFO* root = gView.psi;
  CmdResult r;
  answering([&] { r = GraftBranchCommand(root, &first, &row, &column, 0); return 0; },
            {{u"Cannot graft the root directory", u"\r"}});
  EXPECT_EQ(CmdSkipped(), r);
  EXPECT_EQ(CmdSkipped(), run(u"T:\\src", u"T:\\src", u"\r"));
  EXPECT_TRUE(exists(t("src")));
  EXPECT_TRUE(ModelMatchesDisk(pdi));
}

}  // namespace
