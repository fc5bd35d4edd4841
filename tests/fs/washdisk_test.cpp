#include <dirent.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>

#include "common/console_ui_support.h"
#include "common/temptree.h"
#include "fs/pathsvc.h"
#include "fs/wash.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "settings/formats.h"
#include "testprovider.h"
#include "ui/busy.h"
#include "ui/errors.h"

using namespace testing_fs;

namespace {

// Keys of the answers: F2 and F3 stand as these two characters, the rest are typed.
constexpr char16_t kF2 = u'\x02', kF3 = u'\x03';
constexpr WORD kVkF2 = 0x71, kVkF3 = 0x72;

QWORD freeOf(const std::string& path) {
  struct statvfs st {};
  statvfs(path.c_str(), &st);
  return QWORD(st.f_bavail) * st.f_frsize;
}

std::vector<std::string> entriesOf(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != ".." && std::string(e->d_name) != "lost+found")
        names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

std::string fillFolderName(pid_t pid = getpid()) {
  char name[32];
  snprintf(name, sizeof name, "q$%08x", unsigned(pid));
  return name;
}

WCHAR gLetter = u'W';
const WCHAR* gTreeDir = nullptr;

// What the block seam does: count the blocks, note the screen's count line and the free space
// while the fill runs, raise the abort flag as Esc would, or spoil the block the DoD pattern
// read back.
struct ReadBack {
  std::atomic<int> blocks{0};
  int abortAt = 0;     // raise gfAbort at this block (0: never)
  bool spoil = false;  // change the bytes read back: a device that does not keep what was written
  DWORD count = 0;     // the bytes of the block just written
  std::function<void()> atBlock;
};
ReadBack* gReadBack = nullptr;

void blockSeam(BYTE* readBack, DWORD count) {
  ReadBack& r = *gReadBack;
  const int n = ++r.blocks;
  r.count = count;
  if (r.abortAt == n) gfAbort = 1;
  if (r.spoil && readBack && count) readBack[0] ^= 0xFF;
  if (r.atBlock) r.atBlock();
}

class WashDiskTest : public ConsoleUiTest {
 protected:
  void SetUp() override {
    ConsoleUiTest::SetUp();
    if (!tree.mountFs("vol", "tmpfs", "size=4m")) GTEST_SKIP() << "no mounts here (root and a mount namespace needed)";
    map_.emplace("W=" + tree / "vol");
    savedLetter_ = gModelHooks.currentDriveLetter;
    savedDir_ = gModelHooks.currentTreeDir;
    gLetter = u'W';
    gTreeDir = nullptr;
    gModelHooks.currentDriveLetter = [] { return gLetter; };
    gModelHooks.currentTreeDir = [] { return gTreeDir; };
    gReadBack = &readBack;
    gFileUpHooks.washBlock = blockSeam;
    gfAbort = 0;
    gnErrorQuiet = 0;
  }
  void TearDown() override {
    gFileUpHooks.washBlock = nullptr;
    gReadBack = nullptr;
    gModelHooks.currentDriveLetter = savedLetter_;
    gModelHooks.currentTreeDir = savedDir_;
    while (gBusyDepth > 0) SetBusy(0);
    map_.reset();
    ConsoleUiTest::TearDown();
  }

  static void press(std::u16string_view keys) {
    for (char16_t c : keys) {
      if (c == kF2)
        pressVk(kVkF2);
      else if (c == kF3)
        pressVk(kVkF3);
      else
        type(std::u16string_view(&c, 1));
    }
  }

  // One wait of Wash Disk: the text it shows, and the keys that answer it.
  struct Step {
    std::u16string_view text;
    std::u16string_view keys;
  };
  // Runs Wash Disk on a thread of its own, answers its waits in order (each once its text shows)
  // and keeps the screen of each wait in `seen`. The time allowed only tells a hang from a slow
  // fill: on a busy machine a loop-mounted image fills at a few hundred KB/s.
  CmdResult wash(const std::vector<Step>& steps) {
    using Clock = std::chrono::steady_clock;
    seen.clear();
    auto result = std::async(std::launch::async, [this] {
      if (onWashThread) onWashThread();
      return WashDisk();
    });
    auto done = [&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
    constexpr auto kHang = std::chrono::seconds(300);
    for (const Step& s : steps) {
      const auto deadline = Clock::now() + kHang;
      while (!(waitingInput() == 0 && findRow(s.text) >= 0) && !done() && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (findRow(s.text) < 0) {
        std::string rows;
        for (WORD r = 0; r < gnRows; ++r) rows += wideToUtf8(rowText(r)) + "\n";
        ADD_FAILURE() << "no wait showed \"" << wideToUtf8(std::u16string(s.text)) << "\"; the screen:\n" << rows;
        break;
      }
      std::vector<std::u16string> rows;
      for (WORD r = 0; r < gnRows; ++r) rows.push_back(rowText(r));
      seen.push_back(rows);
      press(s.keys);
    }
    for (auto deadline = Clock::now() + kHang; !done();) {
      if (Clock::now() > deadline) {
        ADD_FAILURE() << "Wash Disk waits for more than was answered";
        type(u"\x1b");
        deadline = Clock::now() + std::chrono::seconds(1);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return result.get();
  }

  std::string vol() const { return tree / "vol"; }

  // Mounts an image of `type` on `rel` and puts W: on it; the reason in `why` when it cannot.
  bool mountImageOnW(const std::string& type, int mib, std::string& why, const std::string& mkfs = "",
                     const std::string& rel = "img") {
    if (tree.mountImage(rel, type, mib, why, mkfs).empty()) return false;
    map_.reset();
    map_.emplace("W=" + tree / rel);
    return true;
  }

  // Runs once on the thread that washes, before it starts.
  std::function<void()> onWashThread;

  TempTree tree;
  ReadBack readBack;

 private:
  std::optional<DriveMap> map_;
  WCHAR (*savedLetter_)() = nullptr;
  const WCHAR* (*savedDir_)() = nullptr;
};

// Wiping destroys the data of the name being deleted, never data another name still holds: a
// link goes as itself, and one name of a file with several names goes without overwriting it.
TEST_F(WashDiskTest, WipingALinkOrOneOfSeveralNamesLeavesTheOtherNamesData) {
  const std::string vol = tree / "vol";
  const struct {
    const char* what;
    int (*make)(const char* existing, const char* name);
  } cases[] = {
      {"symbolic link", [](const char* existing, const char* name) { return symlink(existing, name); }},
      {"second name", [](const char* existing, const char* name) { return link(existing, name); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(vol + "/kept", std::string(10000, 'k'));
    ASSERT_EQ(0, c.make((vol + "/kept").c_str(), (vol + "/other").c_str()));
    EXPECT_EQ(1, qioWipeFile(u"W:\\other", 10000, 4096));
    EXPECT_EQ(std::vector<std::string>{"kept"}, entriesOf(vol)) << "the name is gone";
    EXPECT_TRUE(readFile(vol + "/kept") == std::string(10000, 'k')) << "the data the other name holds";
    unlink((vol + "/kept").c_str());
  }
}

TEST_F(WashDiskTest, EachPatternFillsTheVolumeThenGivesEveryByteBack) {
  const struct {
    std::u16string_view f2;
    const char16_t* name;
  } patterns[] = {{u"", u"(nulls)       "}, {u"\x02", u"(Random)      "}, {u"\x02\x02", u"(DoD Sanitize)"}};
  QWORD lowest = 0;
  readBack.atBlock = [&] { lowest = std::min(lowest, freeOf(vol())); };
  for (const auto& p : patterns) {
    SCOPED_TRACE(wideToUtf8(p.name));
    const QWORD before = freeOf(vol());
    lowest = before;
    press(p.f2);
    // The prompt names the drive and the pattern F2 stepped to.
    EXPECT_EQ(CmdDone(), wash({{p.name, u"\r"}, {u"Washing complete", u"\r"}}));
    ASSERT_EQ(2u, seen.size());
    EXPECT_TRUE(seenText(0, u"WASH DISK Drive W:"));
    EXPECT_LT(lowest, 65536u) << "the volume was full while the fill files stood";
    EXPECT_EQ(before, freeOf(vol()));
    EXPECT_TRUE(entriesOf(vol()).empty());
  }
}

TEST_F(WashDiskTest, TheCountLineShowsTheKilobytesWritten) {
  // At each block read back, the count line shows the blocks written before it.
  std::vector<std::pair<int, std::u16string>> lines;
  readBack.atBlock = [&] { lines.emplace_back(readBack.blocks.load(), rowText(gyCmd2)); };
  press(u"\x02\x02");
  ASSERT_EQ(CmdDone(), wash({{u"WASH DISK", u"\r"}, {u"Washing complete", u"\r"}}));
  ASSERT_GT(lines.size(), 10u);
  const int kilo = int(gdwKiloDivisor);
  const int perBlock = (65535 + kilo / 2) / kilo;
  for (int i : {2, 5, 10}) {
    const auto& [block, line] = lines[size_t(i)];
    const std::string shown = wideToUtf8(line.substr(15, 18));
    std::string digits;
    for (char c : shown)
      if (isdigit(c)) digits += c;
    EXPECT_EQ(std::to_string((block - 1) * perBlock), digits) << "block " << block << ": " << shown;
    EXPECT_NE(std::string::npos, shown.find("KBytes"));
  }
}

TEST_F(WashDiskTest, EscThenNoGoesOnWashing) {
  readBack.abortAt = 3;
  const QWORD before = freeOf(vol());
  QWORD lowest = before;
  readBack.atBlock = [&] { lowest = std::min(lowest, freeOf(vol())); };
  press(u"\x02\x02");
  // The question is answered once its last part, the F3 label's value, is drawn.
  EXPECT_EQ(CmdDone(), wash({{u"WASH DISK", u"\r"}, {u"F3 Keep temp files (no )", u"n"}, {u"Washing complete", u"\r"}}));
  ASSERT_EQ(3u, seen.size());
  EXPECT_TRUE(seenText(1, u"Cancel Wash operation?"));
  EXPECT_LT(lowest, 65536u);
  EXPECT_EQ(before, freeOf(vol()));
}

// Space freed while the volume is full calls for another fill file; when the file system has no
// record left to make it, the error is shown and the fill stops at the cancel question.
TEST_F(WashDiskTest, ANextFillFileThatCannotBeMadeIsReportedThenAsksToCancel) {
  ASSERT_EQ(0, mount(nullptr, vol().c_str(), nullptr, MS_REMOUNT, "size=4m,nr_inodes=64"));
  const std::string ballast = vol() + "/ballast";
  writeFile(ballast, std::string(512 * 1024, 'b'));
  const QWORD before = freeOf(vol());
  int records = 0;
  readBack.atBlock = [&] {
    if (records || readBack.count == WASH_BLOCK) return;
    for (int fd; records < 1000 && (fd = creat((vol() + "/r" + std::to_string(records)).c_str(), 0644)) >= 0; ++records)
      close(fd);
    ASSERT_EQ(0, truncate(ballast.c_str(), 0));
  };
  EXPECT_EQ(CmdCancelled(), wash({{u"WASH DISK", u"\r"}, {u"Error: [112] Disk Full", u"\r"},
                                  {u"F3 Keep temp files (no )", u"y"}, {u"Washing aborted", u"\r"}}));
  ASSERT_GT(records, 0);
  EXPECT_TRUE(seenText(2, u"Cancel Wash operation?"));
  for (int i = 0; i < records; ++i) unlink((vol() + "/r" + std::to_string(i)).c_str());
  unlink(ballast.c_str());
  EXPECT_TRUE(entriesOf(vol()).empty());
  EXPECT_EQ(before + 512 * 1024, freeOf(vol()));
}

TEST_F(WashDiskTest, KeptFillFilesAreOpenedAgainByTheNextWashAndRemovedByOneThatKeepsNothing) {
  const QWORD before = freeOf(vol());
  const std::string folder = vol() + "/" + fillFolderName();
  // Esc at the second block, F3, Y: the files stay, named in the fill folder.
  readBack.abortAt = 2;
  press(u"\x02\x02");
  // Each question is answered once its last part, the F3 label's value, is drawn.
  EXPECT_EQ(CmdCancelled(), wash({{u"WASH DISK", u"\r"}, {u"F3 Keep temp files (no )", u"\x03y"}, {u"Washing aborted", u"\r"}}));
  EXPECT_TRUE(seenText(1, u"Cancel Wash operation?"));
  EXPECT_EQ(std::vector<std::string>{"q$temp$q.$00"}, entriesOf(folder));
  EXPECT_LT(freeOf(vol()), before);
  // The next one opens the kept file and writes into a new one beside it.
  readBack.blocks = 0;
  press(u"\x02\x02");
  EXPECT_EQ(CmdCancelled(), wash({{u"WASH DISK", u"\r"}, {u"F3 Keep temp files (no )", u"\x03y"}, {u"Washing aborted", u"\r"}}));
  auto kept = entriesOf(folder);
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ((std::vector<std::string>{"q$temp$q.$00", "q$temp$q.$01"}), kept);
  // A third that is cancelled without keeping removes them all, and the folder.
  readBack.blocks = 0;
  press(u"\x02\x02");
  EXPECT_EQ(CmdCancelled(), wash({{u"WASH DISK", u"\r"}, {u"F3 Keep temp files (no )", u"y"}, {u"Washing aborted", u"\r"}}));
  EXPECT_TRUE(entriesOf(vol()).empty());
  EXPECT_EQ(before, freeOf(vol()));
}

// A link standing where a kept fill file would be is not one of Wash Disk's files: the file
// behind it keeps every byte, and the link stays.
TEST_F(WashDiskTest, ALinkInTheFillFolderIsNeverFollowed) {
  const std::string folder = vol() + "/" + fillFolderName();
  ASSERT_EQ(0, mkdir(folder.c_str(), 0755));
  writeFile(tree / "canary.txt", "canary");
  ASSERT_EQ(0, symlink((tree / "canary.txt").c_str(), (folder + "/q$temp$q.$00").c_str()));
  EXPECT_EQ(CmdDone(), wash({{u"WASH DISK", u"\r"}, {u"Washing complete", u"\r"}}));
  EXPECT_EQ("canary", readFile(tree / "canary.txt"));
  EXPECT_EQ(std::vector<std::string>{"q$temp$q.$00"}, entriesOf(folder));
}

TEST_F(WashDiskTest, AReadBackThatDiffersStopsTheFillUnlessRetried) {
  const QWORD before = freeOf(vol());
  readBack.spoil = true;
  press(u"\x02\x02");
  // Retry goes on to the next block, which differs again; Esc ends the fill, and the files go.
  EXPECT_EQ(CmdFailed(ERR_WIPE_VERIFY), wash({{u"WASH DISK", u"\r"},
                                             {u"DoD Sanitize verification", u"r"},
                                             {u"DoD Sanitize verification", u"\x1b"},
                                             {u"Washing complete", u"\r"}}));
  EXPECT_EQ(2, readBack.blocks.load());
  EXPECT_EQ(before, freeOf(vol()));
  EXPECT_TRUE(entriesOf(vol()).empty());
}

TEST_F(WashDiskTest, RemoteDrivesAndDrivesWithoutASizeAreRefusedWithNothingWritten) {
  TestServer server{tree / "server"};
  mkdir(server.root.c_str(), 0755);
  ASSERT_EQ(0u, mountTestServer('R', &server));
  const bool ramfs = tree.mountFs("ram", "ramfs", "");
  std::optional<DriveMap> ram;
  if (ramfs) ram.emplace("W=" + tree / "vol" + ";M=" + tree / "ram");
  const struct {
    WCHAR letter;
    const char16_t* error;
  } cases[] = {{u'R', u"Wash Disk is not for an FTP site or a device"},
               {u'M', u"Wash Disk is not for a drive without a size"}};
  for (const auto& c : cases) {
    if (c.letter == u'M' && !ramfs) continue;
    SCOPED_TRACE(char(c.letter));
    gLetter = c.letter;
    EXPECT_EQ(CmdSkipped(), wash({{c.error, u"\r"}}));
    EXPECT_TRUE(seenText(0, u"Error: "));
  }
  EXPECT_TRUE(entriesOf(server.root).empty());
  if (ramfs) {
    EXPECT_TRUE(entriesOf(tree / "ram").empty());
  }
  rdrvUnmount('R');
}

TEST_F(WashDiskTest, AReadOnlyVolumeEndsAtTheFirstCreate) {
  ASSERT_EQ(0, mount(nullptr, vol().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, "size=4m"));
  EXPECT_EQ(CmdFailed(ERROR_WRITE_PROTECT), wash({{u"WASH DISK", u"\r"}, {u"Write Protected [19]", u"\x1b"}}));
  EXPECT_TRUE(entriesOf(vol()).empty());
}

// A child washes and stops inside the fill, as a process does when it is killed: where the fill
// files hold no name the space comes back with the process; FAT keeps the fill folder.
void killedInTheFill(WashDiskTest& t, ReadBack& readBack, const std::string& vol, bool folderStays) {
  const QWORD before = freeOf(vol);
  int ready[2];
  ASSERT_EQ(0, pipe(ready));
  const pid_t child = fork();
  if (child == 0) {
    readBack.atBlock = [&] {
      if (readBack.blocks == 20) {
        (void)!write(ready[1], "x", 1);
        pause();
      }
    };
    queueKeyDown(kVkF2);
    queueKeyDown(kVkF2);
    queueKeyDown(13, u'\r');
    (void)WashDisk();
    _exit(1);
  }
  char c;
  ASSERT_EQ(1, read(ready[0], &c, 1));
  EXPECT_LT(freeOf(vol), before - 19 * 65535);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
  if (folderStays) {
    EXPECT_EQ(std::vector<std::string>{fillFolderName(child)}, entriesOf(vol));
  } else {
    EXPECT_EQ(before, freeOf(vol));
    EXPECT_TRUE(entriesOf(vol).empty());
  }
  (void)t;
}

TEST_F(WashDiskTest, AWashKilledInTheMiddleOfTheFillGivesTheSpaceBack) {
  killedInTheFill(*this, readBack, vol(), false);
}

TEST_F(WashDiskTest, AWashKilledOnExt4GivesTheSpaceBack) {
  std::string why;
  if (!mountImageOnW("ext4", 16, why)) GTEST_SKIP() << why;
  killedInTheFill(*this, readBack, tree / "img", false);
}

TEST_F(WashDiskTest, AWashKilledOnFatLeavesItsFillFolder) {
  std::string why;
  if (!mountImageOnW("vfat", 16, why)) GTEST_SKIP() << why;
  killedInTheFill(*this, readBack, tree / "img", true);
}

// A file of a marker, deleted; after Wash Disk the image holds the marker nowhere.
TEST_F(WashDiskTest, NoByteOfADeletedFileIsLeftOnTheImage) {
  for (const char* type : {"ext4", "vfat"}) {
    SCOPED_TRACE(type);
    std::string why;
    const std::string rel = std::string("img-") + type;
    if (!mountImageOnW(type, 16, why, "", rel)) GTEST_SKIP() << type << ": " << why;
    const std::string marker = "QDR-MARKER-7f3a9c";
    std::string content;
    while (content.size() < (2u << 20)) content += marker;
    writeFile(tree / (rel + "/secret.txt"), content);
    sync();
    unlink((tree / (rel + "/secret.txt")).c_str());
    sync();
    press(u"\x02");
    EXPECT_EQ(CmdDone(), wash({{u"WASH DISK", u"\r"}, {u"Washing complete", u"\r"}}));
    EXPECT_TRUE(entriesOf(tree / rel).empty());
    ASSERT_EQ(0, umount2((tree / rel).c_str(), 0));
    std::ifstream in(tree / (rel + ".img"), std::ios::binary);
    const std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(std::string::npos, image.find(marker));
  }
}

// ext4 with data inside the inodes takes small files after the fill: the file-table pass makes
// them until no inode is left, and deletes every one.
TEST_F(WashDiskTest, TheFileTablePassEndsAtTheInodeLimitAndLeavesNothing) {
  std::string why;
  if (!mountImageOnW("ext4", 16, why, "-O inline_data -N 64")) GTEST_SKIP() << why;
  const std::string img = tree / "img";
  const QWORD before = freeOf(img);
  struct statvfs st {};
  statvfs(img.c_str(), &st);
  const auto inodes = st.f_ffree;
  EXPECT_EQ(CmdDone(), wash({{u"WASH DISK", u"\r"}, {u"Washing complete", u"\r"}}));
  EXPECT_TRUE(entriesOf(img).empty());
  statvfs(img.c_str(), &st);
  EXPECT_EQ(inodes, st.f_ffree);
  EXPECT_EQ(before, freeOf(img));
}

// Without the right to the blocks kept for the administrator, those are not washed, and the
// closing line says how much that leaves.
TEST_F(WashDiskTest, BlocksKeptForTheAdministratorAreNamedWhenTheyCannotBeWritten) {
  std::string why;
  if (!mountImageOnW("ext4", 16, why, "-m 10")) GTEST_SKIP() << why;
  onWashThread = [] {
    // This thread alone loses the right to the reserved blocks.
    __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    syscall(SYS_capget, &head, data);
    data[CAP_SYS_RESOURCE / 32].effective &= ~(1u << (CAP_SYS_RESOURCE % 32));
    syscall(SYS_capset, &head, data);
  };
  EXPECT_EQ(CmdDone(), wash({{u"WASH DISK", u"\r"}, {u"Washing complete", u"\r"}}));
  ASSERT_EQ(2u, seen.size());
  EXPECT_TRUE(seenText(1, u"KBytes kept for the administrator not washed"));
}

}  // namespace
