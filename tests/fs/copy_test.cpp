#include "fs/copy.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <functional>

#include "common/console_ui_support.h"
#include "common/temptree.h"
#include "fs/faultpath.h"
#include "fs/qio.h"
#include "fs/qnt.h"
#include "platform/heldfolders.h"
#include "platform/time.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "testprovider.h"
#include "ui/busy.h"
#include "ui/errors.h"
#include "ui/progress.h"

using namespace testing_fs;

namespace {

constexpr size_t kMiB = 1 << 20;

// Bytes that differ from block to block, so that a block left out or repeated shows.
std::string pattern(size_t size, unsigned seed = 1) {
  std::string s(size, '\0');
  unsigned x = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    s[i] = static_cast<char>(x >> 16);
  }
  return s;
}

// The names in a host folder.
std::vector<std::string> namesIn(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (struct dirent* e = readdir(d))
      if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

struct timespec mtimeOf(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mtim;
}

bool sameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The two ways a local file is copied.
enum class Method { System, Blocks };
const Method kMethods[] = {Method::System, Method::Blocks};
const char* nameOf(Method m) { return m == Method::System ? "system copy" : "block copy"; }

// What happens when the progress line reads its clock with `units` reported: the clock thread's
// pass (which polls Esc while busy), or a change to the file being copied.
struct AtUnits {
  long long units = 0;
  std::function<void()> act;
};
AtUnits gAtUnits;

// The units the progress line was given, less those taken back: the estimator's interval bytes,
// which nothing resets while no estimate runs.
long long progressUnits() { return static_cast<long long>(gProgressEstimate.dIntervalBytes); }

// The progress line's clock, read after every report: it stands still (so that the line's times
// stay as they are) and runs the act once its mark is reached.
DWORD progressClock() {
  if (gAtUnits.act && progressUnits() >= gAtUnits.units) {
    auto act = std::move(gAtUnits.act);
    gAtUnits.act = nullptr;
    act();
  }
  return 0;
}

class Copying : public ConsoleUiTest {
 protected:
  Copying() : map_("T=" + tree.path() + ";U=" + other.path() + ";M=" + (tree / "m")) {
    mkdir(host("m").c_str(), 0755);  // M:, where some tests mount a small file system
  }
  void SetUp() override {
    ConsoleUiTest::SetUp();
    gProgressClockHooks.ticks = progressClock;
    nextItem();
  }
  void TearDown() override {
    nextItem();
    gProgressClockHooks.ticks = GetTickCount;
    ConsoleUiTest::TearDown();
  }
  ~Copying() override {
    gfUseCopyApi = 1;
    copyInjectReadFault(0, 0, 0);
    volInjectFacts(u'M', nullptr);
    rdrvUnmountAll();
  }
  std::string host(const std::string& rel) const { return tree / rel; }
  static std::u16string T(const char16_t* rel) { return std::u16string(u"T:\\") + rel; }
  static void use(Method m) { gfUseCopyApi = m == Method::System; }

  // As a command goes on to its next item: busy mode ended, no abort, no answer remembered, and
  // the progress units counted from 0.
  static void nextItem() {
    while (gBusyDepth) SetBusy(0);
    gfAbort = 0;
    gfTaggedOperation = 0;
    gnLastErrorAnswer = 0;
    gErrorSkipCodes = ERRORSKIPCODES{};
    qioClearFaultPath();
    gAtUnits = AtUnits{};
    gProgressEstimate = PROGRESSESTIMATE{};
  }
  // Starts the progress line as a command does, for `total` units.
  static void startProgress(long long total) {
    ShowProgress(ProgressMode::Start, total);
    gProgressEstimate = PROGRESSESTIMATE{};
  }
  // The percentage the progress line shows.
  std::u16string shownPercent() { return consoleText(gyMsg, 34, 3); }
  // Esc typed while busy, polled by the clock thread's pass once the progress line has `units`.
  static void escAt(long long units) {
    typeEscWhileBusy();
    gAtUnits = {units, clockPass};
  }

  int copy(const std::u16string& from, const std::u16string& to, int replace = 0, BYTE toggles = 0,
           const std::vector<Answer>& answers = {}) {
    attributes = 0;
    stamp = PACKEDSTAMP{};
    return answering(
        [&] { return qioCopyFileWithProgress(from.c_str(), to.c_str(), source, replace, 0, toggles, &attributes, &stamp); },
        answers);
  }
  int move(const std::u16string& from, const std::u16string& to, int replace = 0,
           const std::vector<Answer>& answers = {}) {
    attributes = 0;
    return answering(
        [&] { return qioMoveFileWithProgress(from.c_str(), to.c_str(), source, replace, 0, &attributes, &stamp); }, answers);
  }

  TempTree tree, other;
  TestServer server;  // a remote drive R: over `other`, mounted by the tests that need one
  COPYSOURCE source{};  // what the model holds of the source: unknown unless a test lists it
  DWORD attributes = 0;
  PACKEDSTAMP stamp{};

 private:
  DriveMap map_;
};

// ---- Copies ----

TEST_F(Copying, BothMethodsCopyContentTimesAndProgress) {
  const size_t sizes[] = {0, 4096, 300 * 1024 + 5, 3 * kMiB + 17};
  for (Method m : kMethods) {
    for (size_t size : sizes) {
      SCOPED_TRACE(std::string(nameOf(m)) + ", size " + std::to_string(size));
      nextItem();
      use(m);
      std::string data = pattern(size, static_cast<unsigned>(size));
      writeFile(host("src"), data);
      struct timespec old[2] = {{1000000000, 123456700}, {1100000000, 500}};
      utimensat(AT_FDCWD, host("src").c_str(), old, 0);
      // The bytes, then the units a copy adds for the file: the system's copy 65,535 more.
      long long units = static_cast<long long>(size) + (m == Method::System ? 65535 : 0) + (size ? 70000 : 69999);
      startProgress(2 * units);
      ASSERT_EQ(0, copy(T(u"src"), T(u"dst")));
      EXPECT_EQ(data, readFile(host("dst")));
      EXPECT_TRUE(sameTime(old[1], mtimeOf(host("dst")))) << "the written time is kept";
      DIRFILEREC written{};
      ASSERT_EQ(0u, qioGetFileInfo(T(u"dst").c_str(), &written));
      EXPECT_EQ(written.dateWritten, stamp.dwDate) << "the stamp is the written time the copy holds";
      EXPECT_EQ(written.timeWritten, stamp.dwTime);
      EXPECT_EQ(units, progressUnits());
      EXPECT_EQ(u"50%", shownPercent());
      EXPECT_EQ(0, qioFaultPath()[0]) << "a copy that worked blames nothing";
      EXPECT_EQ(u'T', gchOperationDrive);
      EXPECT_EQ((std::vector<std::string>{"dst", "m", "src"}), namesIn(tree.path())) << "no temporary copy stays";
      unlink(host("dst").c_str());
    }
  }
}

TEST_F(Copying, TheTogglesSetTheTargetsAttributes) {
  struct Case {
    DWORD source;  // the source entry's attributes, as the model holds them
    BYTE toggles;
    DWORD expected;
  } cases[] = {
      {0, 0, 0},
      {FILE_ATTRIBUTE_READONLY, 0, FILE_ATTRIBUTE_READONLY},
      {FILE_ATTRIBUTE_READONLY, ATTRTOGGLE_CLEAR_READONLY, 0},
      {0, ATTRTOGGLE_SET_READONLY, FILE_ATTRIBUTE_READONLY},
      {0, ATTRTOGGLE_SET_ARCHIVE, FILE_ATTRIBUTE_ARCHIVE},
      {FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN, ATTRTOGGLE_CLEAR_ARCHIVE, FILE_ATTRIBUTE_HIDDEN},
  };
  if (!hasUserXattrs(tree.path())) GTEST_SKIP() << "this file system keeps no stored attributes";
  for (Method m : kMethods) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(nameOf(m)) + ", toggles " + std::to_string(c.toggles));
      use(m);
      source.attributes = c.source;
      writeFile(host("src"), "data");
      chmod(host("src").c_str(), 0755);
      (void)SetFileAttributesW(T(u"src").c_str(), c.source);
      ASSERT_EQ(0, copy(T(u"src"), T(u"dst"), 1, c.toggles));
      EXPECT_EQ(c.expected, attributes);
      EXPECT_EQ(c.expected ? c.expected : FILE_ATTRIBUTE_NORMAL, GetFileAttributesW(T(u"dst").c_str()))
          << "the copy has the attributes handed out";
      struct stat st;
      stat(host("dst").c_str(), &st);
      EXPECT_TRUE(st.st_mode & S_IXUSR) << "the permission bits of the source are kept";
      (void)SetFileAttributesW(T(u"dst").c_str(), 0);
      (void)SetFileAttributesW(T(u"src").c_str(), 0);
    }
  }
}

TEST_F(Copying, WithoutAModelEntryTheSourcesOwnAttributesAreKept) {
  if (!hasUserXattrs(tree.path())) GTEST_SKIP() << "this file system keeps no stored attributes";
  struct Case {
    const char* source;
    const char16_t* target;
    DWORD attributes;  // set on the source
    DWORD expected;    // the copy's, and handed out
  } cases[] = {
      {"src", u"dst", FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY},
      {"src", u"dst", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE},
      {".src", u"dst", 0, FILE_ATTRIBUTE_HIDDEN},  // hidden by its name: the copy gets the bit stored
  };
  for (Method m : kMethods) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(nameOf(m)) + " " + c.source + " " + std::to_string(c.attributes));
      use(m);
      writeFile(host(c.source), "data");
      std::u16string source = u"T:\\" + utf8ToWide(c.source);
      ASSERT_TRUE(SetFileAttributesW(source.c_str(), c.attributes));
      ASSERT_EQ(0, copy(source, T(c.target)));
      EXPECT_EQ(c.expected, attributes);
      EXPECT_EQ(c.expected, GetFileAttributesW(T(c.target).c_str()));
      (void)SetFileAttributesW(T(c.target).c_str(), 0);
      (void)SetFileAttributesW(source.c_str(), 0);
      unlink(host(c.source).c_str());
      unlink(host("dst").c_str());
    }
  }
}

TEST_F(Copying, AnExistingTargetIsAnErrorUnlessReplacedAndThenOnlyByACompleteCopy) {
  for (Method m : kMethods) {
    SCOPED_TRACE(nameOf(m));
    nextItem();
    use(m);
    writeFile(host("src"), "new content");
    writeFile(host("dst"), "old");
    EXPECT_EQ(static_cast<int>(ERROR_FILE_EXISTS), copy(T(u"src"), T(u"dst")));
    EXPECT_EQ("old", readFile(host("dst")));
    EXPECT_EQ(T(u"dst"), qioFaultPath()) << "the target is at fault";
    EXPECT_EQ(FILE_ATTRIBUTE_NORMAL, attributes) << "a failure hands out the old target's attributes";
    mkdir(host("folder").c_str(), 0755);
    for (int replace : {0, 1}) {
      EXPECT_EQ(static_cast<int>(ERROR_ALREADY_EXISTS), copy(T(u"src"), T(u"folder"), replace)) << "a folder is there";
      EXPECT_EQ(T(u"folder"), qioFaultPath());
      EXPECT_EQ(FILE_ATTRIBUTE_DIRECTORY, attributes);
    }
    rmdir(host("folder").c_str());

    // A read error half way through a replacing copy: the block copy asks, and is answered with
    // Cancel; the system's copy asks nothing. The old target stays.
    std::string data = pattern(3 * kMiB, 7);
    writeFile(host("src"), data);
    copyInjectReadFault(EIO, kMiB + kMiB / 2, 1);
    startProgress(2 * data.size());
    if (m == Method::Blocks) {
      EXPECT_EQ(ERR_ANSWER_CANCEL, copy(T(u"src"), T(u"dst"), 1, 0, {{u"CRC error [23]", u"c"}}));
      EXPECT_EQ(1, gfAbort.load()) << "Cancel also raises the abort flag";
      EXPECT_TRUE(seenText(0, u"Disk drive T:"));
      EXPECT_TRUE(seenText(0, T(u"src") + u" ")) << "a read error blames the source";
    } else {
      EXPECT_EQ(static_cast<int>(ERROR_CRC), copy(T(u"src"), T(u"dst"), 1));
      EXPECT_EQ(T(u"src"), qioFaultPath()) << "the target can still be written: the source is at fault";
    }
    EXPECT_EQ("old", readFile(host("dst")));
    EXPECT_EQ(0, progressUnits()) << "the bytes reported are taken back";
    EXPECT_EQ(u" 0%", shownPercent());
    EXPECT_EQ((std::vector<std::string>{"dst", "m", "src"}), namesIn(tree.path())) << "no partial copy stays";

    nextItem();
    EXPECT_EQ(0, copy(T(u"src"), T(u"dst"), 1));
    EXPECT_EQ(data, readFile(host("dst")));
    unlink(host("dst").c_str());
  }
}

TEST_F(Copying, EscDuringABlockCopyAsksAndCancelsSkipsOrGoesOn) {
  use(Method::Blocks);
  std::string data = pattern(3 * kMiB + 100, 3);
  writeFile(host("src"), data);
  struct Case {
    const char16_t* key;
    int tagged;  // Skip current file is offered in a run over tagged files
    int result;
  } cases[] = {{u"y", 0, ERR_ANSWER_CANCEL}, {u"s", 1, ERR_ANSWER_SKIP}, {u"n", 0, 0}, {u"\x1b", 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(wideToUtf8(c.key));
    nextItem();
    gfTaggedOperation = c.tagged;
    startProgress(2 * data.size());
    escAt(kMiB);
    EXPECT_EQ(c.result, copy(T(u"src"), T(u"dst"), 0, 0, {{u"Cancel operation?", c.key}}));
    EXPECT_EQ(c.tagged != 0, seenText(0, u"Skip current file"));
    if (c.result) {
      EXPECT_FALSE(exists(host("dst"))) << "the partial copy is removed";
      EXPECT_EQ(0, progressUnits());
      EXPECT_EQ(c.result, gnLastErrorAnswer);
    } else {
      EXPECT_EQ(data, readFile(host("dst")));
    }
    std::vector<std::string> expected = {"m", "src"};
    if (!c.result) expected.insert(expected.begin(), "dst");
    EXPECT_EQ(expected, namesIn(tree.path()));
    unlink(host("dst").c_str());
  }
}

TEST_F(Copying, AnAbortIsAnExplicitCancelNeverAnOldAnswer) {
  // Esc was polled before the copy began. Every copy asks "Cancel operation?" before it stops at
  // the abort flag, and Yes cancels: the call answers Cancel, whatever an earlier call left in
  // the last answer.
  writeFile(host("src"), pattern(100000));
  writeFile(host("dst"), "old");
  server.root = other.path();
  ASSERT_EQ(0u, mountTestServer('R', &server));
  struct Case {
    const char16_t* target;
    std::vector<Answer> answers;
  } cases[] = {{u"T:\\dst", {{u"Cancel operation?", u"y"}}},
               {u"T:\\new", {{u"Cancel operation?", u"y"}}},
               {u"R:\\new", {{u"Cancel operation?", u"y"}}}};
  for (int stale : {0, ERR_ANSWER_SKIP, ERR_ANSWER_RETRY}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(stale) + " " + wideToUtf8(c.target));
      nextItem();
      gnLastErrorAnswer = stale;
      typeEscWhileBusy();
      clockPass();
      ASSERT_EQ(1, gfAbort.load()) << "the clock's pass took the Esc";
      EXPECT_EQ(ERR_ANSWER_CANCEL, copy(T(u"src"), c.target, 1, 0, c.answers));
      EXPECT_EQ(ERR_ANSWER_CANCEL, gnLastErrorAnswer);
      EXPECT_EQ("old", readFile(host("dst")));
      EXPECT_FALSE(exists(host("new")));
      EXPECT_FALSE(exists(other / "new")) << "a cancelled upload leaves no partial file on the server";
    }
  }
}

TEST_F(Copying, AReadErrorIsRetriedOrItsBlockLeftOut) {
  use(Method::Blocks);
  std::string data = pattern(300 * 1024, 5);  // one block of 300 KiB + 4 KiB
  writeFile(host("src"), data);

  copyInjectReadFault(EIO, 0, 1);
  EXPECT_EQ(0, copy(T(u"src"), T(u"dst"), 0, 0, {{u"CRC error [23]", u"r"}}));
  EXPECT_EQ(data, readFile(host("dst"))) << "the retried block is copied whole";
  EXPECT_TRUE(seenText(0, u"Press: Cancel or Retry or Ignore")) << "a read error can be passed over";

  nextItem();
  copyInjectReadFault(EIO, 0, 1);
  EXPECT_EQ(0, copy(T(u"src"), T(u"dst2"), 0, 0, {{u"CRC error [23]", u"i"}}));
  EXPECT_EQ(data.substr(64 * 1024), readFile(host("dst2"))) << "after an error the block is 64 KiB, and it is left out";

  // A move must not lose the block: its source stays, and the move fails on the source.
  nextItem();
  copyInjectReadFault(EIO, 0, 1);
  EXPECT_EQ(static_cast<int>(ERROR_FILE_CORRUPT), move(T(u"src"), u"U:\\moved", 0, {{u"CRC error [23]", u"i"}}));
  EXPECT_EQ(data, readFile(host("src")));
  EXPECT_EQ(T(u"src"), qioFaultPath());
  EXPECT_EQ(u'T', gchOperationDrive);
}

TEST_F(Copying, DiskFullOnASmallFileSystem) {
  if (!tree.mountFs("m", "tmpfs", "size=256k")) GTEST_SKIP() << "needs root and a mount namespace to mount tmpfs";
  writeFile(host("src"), pattern(kMiB));
  EXPECT_EQ(ERR_NOT_ENOUGH_SPACE, copy(T(u"src"), u"M:\\big")) << "the space check comes first";
  EXPECT_EQ(u'M', gchOperationDrive);
  EXPECT_EQ(0, qioFaultPath()[0]);

  // With the space check deceived the copy itself runs into the full disk.
  VolumeFacts facts;
  facts.freeBytes = 1ULL << 40;
  facts.totalBytes = 1ULL << 41;
  volInjectFacts(u'M', &facts);
  for (Method m : kMethods) {
    SCOPED_TRACE(nameOf(m));
    nextItem();
    use(m);
    EXPECT_EQ(static_cast<int>(ERROR_DISK_FULL), copy(T(u"src"), u"M:\\big")) << "ended without a question";
    EXPECT_EQ(0, progressUnits());
    EXPECT_TRUE(namesIn(host("m")).empty()) << "nothing is left on the full disk";
    EXPECT_EQ(u"M:\\big", std::u16string(qioFaultPath()));
  }
}

TEST_F(Copying, ARunOfCopiesStopsWithNoSpaceBeforeTheDiskIsFull) {
  if (!tree.mountFs("m", "tmpfs", "size=256k")) GTEST_SKIP() << "needs root and a mount namespace to mount tmpfs";
  constexpr size_t kFile = 48 * 1024;
  writeFile(host("src"), pattern(kFile));
  for (Method m : kMethods) {
    SCOPED_TRACE(nameOf(m));
    use(m);
    int copied = 0, result = 0;
    while (!result && copied < 10) {
      result = copy(T(u"src"), u"M:\\" + utf8ToWide(std::to_string(copied)));
      if (!result) ++copied;
    }
    EXPECT_EQ(ERR_NOT_ENOUGH_SPACE, result) << "the space check refuses, not the full disk";
    EXPECT_EQ(static_cast<int>(256 * 1024 / kFile), copied) << "every file that fits is copied";
    EXPECT_EQ(static_cast<size_t>(copied), namesIn(host("m")).size()) << "the refused file leaves nothing";
    for (const std::string& name : namesIn(host("m"))) unlink(host("m/" + name).c_str());
  }
}

TEST_F(Copying, PipesAndSocketsAreNeverCopiedAsData) {
  ASSERT_EQ(0, mkfifo(host("fifo").c_str(), 0644));
  for (Method m : kMethods) {
    SCOPED_TRACE(nameOf(m));
    use(m);
    EXPECT_EQ(static_cast<int>(ERROR_NOT_SUPPORTED), copy(T(u"fifo"), T(u"dst")));
    EXPECT_FALSE(exists(host("dst")));
  }
}

TEST_F(Copying, ASourceThatVanishesOrChangesIsNoCopy) {
  use(Method::System);
  EXPECT_EQ(static_cast<int>(ERROR_FILE_NOT_FOUND), copy(T(u"gone"), T(u"dst")));
  EXPECT_EQ(T(u"gone"), qioFaultPath());

  struct Change {
    const char* what;
    std::function<void(const std::string&)> apply;
  } changes[] = {
      {"shrinks", [](const std::string& p) { truncate(p.c_str(), kMiB + kMiB / 2); }},
      {"grows", [](const std::string& p) { std::ofstream(p, std::ios::app) << "more"; }},
      {"is rewritten",
       [](const std::string& p) {
         std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(10);
         f << "changed";
       }},
  };
  for (Method m : kMethods) {
    for (const Change& c : changes) {
      SCOPED_TRACE(std::string(nameOf(m)) + ": the source " + c.what);
      nextItem();
      use(m);
      writeFile(host("src"), pattern(3 * kMiB));
      writeFile(host("dst"), "old");
      std::string src = host("src");
      gAtUnits = {kMiB, [&] { c.apply(src); }};
      EXPECT_EQ(static_cast<int>(ERROR_FILE_INVALID), copy(T(u"src"), T(u"dst"), 1));
      EXPECT_EQ("old", readFile(host("dst")));
      EXPECT_EQ(0, progressUnits());
      EXPECT_EQ(T(u"src"), qioFaultPath()) << "the source is at fault";
    }
  }
}

// A run that holds its folders open finds the files of a folder that another program removed and
// made anew behind it, as a run by paths does: the lookup and the copy go by the path again.
TEST_F(Copying, HeldFoldersRemovedAndMadeAnewAreFoundByTheirPaths) {
  use(Method::System);
  for (const char* d : {"src", "dst"}) mkdir(host(d).c_str(), 0755);
  writeFile(host("src/a"), "a");
  DIRFILEREC found{};
  int first = -1, lookup = -1, second = -1;
  answering(
      [&] {
        HeldFolders held;
        first = qioCopyFileWithProgress(T(u"src\\a").c_str(), T(u"dst\\a").c_str(), {}, 0, 0, 0, &attributes, &stamp);
        for (const char* f : {"src/a", "dst/a"}) unlink(host(f).c_str());
        for (const char* d : {"src", "dst"}) {
          rmdir(host(d).c_str());
          mkdir(host(d).c_str(), 0755);
        }
        writeFile(host("src/b"), "new b");
        lookup = int(qioGetFileInfo(T(u"src\\b").c_str(), &found));
        second = qioCopyFileWithProgress(T(u"src\\b").c_str(), T(u"dst\\b").c_str(), {}, 0, 0, 0, &attributes, &stamp);
        return 0;
      },
      {});
  EXPECT_EQ(0, first);
  EXPECT_EQ(0, lookup);
  EXPECT_EQ(5u, found.qwSize);
  EXPECT_EQ(0, second);
  EXPECT_EQ("new b", readFile(host("dst/b")));
}

TEST_F(Copying, AnUnreadableSourceIsRefusedOnTheSourceSide) {
  writeFile(host("src"), "secret");
  chmod(host("src").c_str(), 0);
  chmod(tree.path().c_str(), 0777);
  // Root reads every file: the copy runs with the file-system rights of an ordinary user (which
  // belong to the thread that runs it).
  bool root = getuid() == 0;
  for (Method m : kMethods) {
    SCOPED_TRACE(nameOf(m));
    use(m);
    int result = answering(
        [&] {
          if (root) setfsuid(65534);
          return qioCopyFileWithProgress(T(u"src").c_str(), T(u"dst").c_str(), {}, 0, 0, 0, &attributes, &stamp);
        },
        {});
    EXPECT_EQ(static_cast<int>(ERROR_ACCESS_DENIED), result);
    EXPECT_EQ(T(u"src"), qioFaultPath());
    EXPECT_FALSE(exists(host("dst")));
  }
}

TEST_F(Copying, NamesThatAreNotUtf8CopyUnderTheirOwnBytes) {
  writeFile(host("bad\xff\xfe.txt"), "odd");
  std::u16string name = nameFromHost("bad\xff\xfe.txt");
  for (Method m : kMethods) {
    SCOPED_TRACE(nameOf(m));
    use(m);
    mkdir(host("out").c_str(), 0755);
    ASSERT_EQ(0, copy(u"T:\\" + name, u"T:\\out\\" + name));
    EXPECT_EQ("odd", readFile(host("out/bad\xff\xfe.txt")));
    unlink(host("out/bad\xff\xfe.txt").c_str());
  }
}

TEST_F(Copying, AFileNamedLikeAShortAliasIsItsOwnFile) {
  writeFile(host("foobar.txt"), "new");
  writeFile(host("FOO~1.TXT"), "another file");
  EXPECT_EQ(static_cast<int>(ERROR_FILE_EXISTS), copy(T(u"foobar.txt"), T(u"FOO~1.TXT")));
  EXPECT_EQ("another file", readFile(host("FOO~1.TXT")));
  EXPECT_EQ(0, copy(T(u"foobar.txt"), T(u"FOO~1.TXT"), 1));
  EXPECT_EQ("new", readFile(host("FOO~1.TXT")));
  EXPECT_EQ((std::vector<std::string>{"FOO~1.TXT", "foobar.txt", "m"}), namesIn(tree.path()))
      << "nothing was renamed out of the way";
}

TEST_F(Copying, EncryptedEntriesAskWhereTheTargetCannotEncrypt) {
  source.attributes = FILE_ATTRIBUTE_ENCRYPTED;
  writeFile(host("src"), "sealed");
  struct Case {
    int mode;  // bits 6-7 of the toggles
    const char16_t* key;  // the answer to "copy unencrypted?"; none: no question
    int result;
  } cases[] = {
      {ATTRTOGGLE_ENCRYPTED_KEEP, u"y", 0},
      {ATTRTOGGLE_ENCRYPTED_KEEP, u"n", ERR_ANSWER_SKIP},
      {ATTRTOGGLE_ENCRYPTED_ASK, u"\x1b", ERR_ANSWER_CANCEL},
      {ATTRTOGGLE_ENCRYPTED_DECRYPT, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + (c.key ? wideToUtf8(c.key) : "no question"));
    nextItem();
    std::vector<Answer> answers;
    if (c.key) answers.push_back({u"Cannot encrypt on target - copy unencrypted?", c.key});
    EXPECT_EQ(c.result, copy(T(u"src"), T(u"dst"), 1, static_cast<BYTE>(c.mode << 6), answers));
    EXPECT_EQ(c.result == 0, exists(host("dst")));
    if (c.result == 0) {
      EXPECT_EQ(0u, attributes & FILE_ATTRIBUTE_ENCRYPTED) << "the copy is not encrypted";
    }
    unlink(host("dst").c_str());
  }
}

// ---- Times and attributes ----

TEST_F(Copying, OnlySharingAndLockViolationsAreTriedAgain) {
  struct Case {
    std::vector<DWORD> results;
    int calls;
    DWORD last;
  } cases[] = {
      {{0}, 1, 0},
      {{ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION, 0}, 3, 0},
      {{ERROR_NOT_SUPPORTED}, 1, ERROR_NOT_SUPPORTED},
      {{ERROR_ACCESS_DENIED, 0}, 1, ERROR_ACCESS_DENIED},
      {std::vector<DWORD>(12, ERROR_SHARING_VIOLATION), 10, ERROR_SHARING_VIOLATION},
  };
  for (const Case& c : cases) {
    size_t calls = 0;
    DWORD last = qioRetryTransient([&] { return c.results[std::min(calls++, c.results.size() - 1)]; });
    EXPECT_EQ(static_cast<size_t>(c.calls), calls);
    EXPECT_EQ(c.last, last);
  }
}

TEST_F(Copying, ArchiveWhereTheFileSystemKeepsNoneIsNoError) {
  if (!tree.mountFs("m", "ramfs", nullptr)) GTEST_SKIP() << "needs root and a mount namespace to mount ramfs";
  if (hasUserXattrs(host("m"))) GTEST_SKIP() << "this ramfs keeps user extended attributes";
  writeFile(host("src"), "x");
  struct Case {
    DWORD source;
    DWORD expected;  // what the copy has; hidden cannot be kept there, and that is no failure
  } cases[] = {
      {FILE_ATTRIBUTE_ARCHIVE, 0},
      {FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_READONLY},
      {FILE_ATTRIBUTE_HIDDEN, 0},
  };
  use(Method::System);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    source.attributes = c.source;
    EXPECT_EQ(0, copy(T(u"src"), u"M:\\dst")) << "the copy itself worked";
    EXPECT_EQ(c.expected, attributes);
    if (c.expected == FILE_ATTRIBUTE_READONLY) {
      EXPECT_EQ(FILE_ATTRIBUTE_READONLY, GetFileAttributesW(u"M:\\dst"));
    }
    (void)SetFileAttributesW(u"M:\\dst", 0);
    unlink(host("m/dst").c_str());
  }
}

// ---- Moves ----

TEST_F(Copying, MovesAcrossDrivesAndFileSystemsDeleteTheSourceLast) {
  bool tmpfs = tree.mountFs("m", "tmpfs", "size=8m");
  std::vector<std::u16string> targets = {u"U:\\moved"};
  if (tmpfs) targets.push_back(u"M:\\moved");
  for (Method m : kMethods) {
    for (const auto& target : targets) {
      SCOPED_TRACE(std::string(nameOf(m)) + " to " + wideToUtf8(target));
      nextItem();
      use(m);
      std::string data = pattern(2 * kMiB + 3, 9);
      writeFile(host("src"), data);
      struct timespec old[2] = {{1200000000, 0}, {1200000000, 0}};
      utimensat(AT_FDCWD, host("src").c_str(), old, 0);
      ASSERT_EQ(0, move(T(u"src"), target));
      EXPECT_FALSE(exists(host("src")));
      std::string moved = target[0] == u'U' ? other / "moved" : host("m/moved");
      EXPECT_EQ(data, readFile(moved));
      EXPECT_EQ(1200000000, mtimeOf(moved).tv_sec);
      EXPECT_EQ(0, qioFaultPath()[0]);
      unlink(moved.c_str());
    }
  }
  if (!tmpfs) GTEST_SKIP() << "moved to another drive only: no tmpfs could be mounted";

  // Esc during the system's move of a tagged file to another file system, answered Skip: nothing
  // moved.
  nextItem();
  use(Method::System);
  std::string data = pattern(3 * kMiB, 4);
  writeFile(host("src"), data);
  gfTaggedOperation = 1;
  escAt(kMiB);
  EXPECT_EQ(ERR_ANSWER_SKIP, move(T(u"src"), u"M:\\moved", 0, {{u"Cancel operation?", u"s"}}));
  EXPECT_EQ(data, readFile(host("src")));
  EXPECT_TRUE(namesIn(host("m")).empty());
  EXPECT_EQ(0, progressUnits());
}

TEST_F(Copying, AMoveWhoseSourceCannotBeDeletedLeavesNoSecondCopy) {
  server.root = other.path();
  server.failDelete = ERROR_ACCESS_DENIED;
  ASSERT_EQ(0u, mountTestServer('R', &server));
  writeFile(other / "src", "remote data");
  EXPECT_EQ(static_cast<int>(ERROR_ACCESS_DENIED), move(u"R:\\src", T(u"dst")));
  EXPECT_EQ("remote data", readFile(other / "src"));
  EXPECT_FALSE(exists(host("dst"))) << "the new copy is removed again";
  EXPECT_EQ(u'R', gchOperationDrive);
}

// The sectors a block device has written so far, by the folder it is mounted on (-1 when the
// device is not found).
long long sectorsWrittenUnder(const std::string& folder) {
  std::ifstream mounts("/proc/self/mountinfo");
  std::string line, device;
  while (std::getline(mounts, line)) {
    std::istringstream fields(line);
    std::string id, parent, numbers, root, point, field;
    fields >> id >> parent >> numbers >> root >> point;
    if (point != folder) continue;
    while (fields >> field && field != "-") {}
    std::string type;
    fields >> type >> device;
  }
  if (device.rfind("/dev/", 0) != 0) return -1;
  std::ifstream stat("/sys/block/" + device.substr(5) + "/stat");
  long long value = -1;
  for (int i = 0; i < 7 && stat >> value; ++i) {}
  return value;
}

// A move from a remote drive deletes its source only once the copy is on the disk: a crash
// after the delete must not cost the file. The disk is an ext4 image on a loop device whose
// journal is not committed on its own during the test, so only a flush writes the copy.
TEST_F(Copying, AMoveFromARemoteDriveHasItsCopyOnTheDiskBeforeTheSourceGoes) {
  std::string why;
  if (tree.mountImage("m", "ext4", 32, why).empty()) GTEST_SKIP() << why;
  ASSERT_EQ(0, mount(nullptr, host("m").c_str(), nullptr, MS_REMOUNT, "commit=600"));
  if (sectorsWrittenUnder(host("m")) < 0) GTEST_SKIP() << "the image's block device is not found";
  server.root = other.path();
  ASSERT_EQ(0u, mountTestServer('R', &server));
  // Each case moves a file of its own, all there before the drive's folder is first listed.
  const struct {
    const char* name;
    std::function<bool()> moveIt;
  } cases[] = {
      {"one", [&] { return move(u"R:\\one", u"M:\\one") == 0; }},
      {"two", [&] { return qioMoveFileW(u"R:\\two", u"M:\\two") != FALSE; }},
  };
  const std::string data = pattern(8 * kMiB, 5);
  for (const auto& c : cases) writeFile(other / c.name, data);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int disk = ::open(host("m").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    syncfs(disk);
    ::close(disk);
    const long long before = sectorsWrittenUnder(host("m"));
    long long atDelete = -1;
    server.beforeDelete = [&] { atDelete = sectorsWrittenUnder(host("m")); };
    ASSERT_TRUE(c.moveIt());
    EXPECT_FALSE(exists(other / c.name));
    EXPECT_TRUE(readFile(host("m/") + c.name) == data);
    EXPECT_GE((atDelete - before) * 512, static_cast<long long>(data.size())) << "written before the source went";
  }
}

TEST_F(Copying, RenamesOnOneDrive) {
  use(Method::Blocks);  // no system move: the rename path
  writeFile(host("a.txt"), "lower");
  writeFile(host("A.txt"), "upper");
  EXPECT_EQ(static_cast<int>(ERROR_ALREADY_EXISTS), move(T(u"a.txt"), T(u"A.txt")))
      << "two files whose names differ in case are two files";
  EXPECT_EQ("lower", readFile(host("a.txt")));
  EXPECT_EQ("upper", readFile(host("A.txt")));
  EXPECT_EQ((std::vector<std::string>{"A.txt", "a.txt", "m"}), namesIn(tree.path()));

  EXPECT_EQ(0, move(T(u"a.txt"), T(u"A.txt"), 1)) << "replacing was asked";
  EXPECT_EQ("lower", readFile(host("A.txt")));
  EXPECT_FALSE(exists(host("a.txt")));

  EXPECT_EQ(0, move(T(u"A.txt"), T(u"b.txt")));
  EXPECT_EQ("lower", readFile(host("b.txt")));
  startProgress(2);
  EXPECT_EQ(0, move(T(u"b.txt"), T(u"b.txt")));
  EXPECT_EQ(1, progressUnits()) << "a move onto itself is one unit of progress";
  EXPECT_EQ(u"50%", shownPercent());
  EXPECT_EQ(0, move(T(u"b.txt"), T(u"B.TXT")));
  EXPECT_EQ("lower", readFile(host("B.TXT")));
  EXPECT_FALSE(exists(host("b.txt")));
}

TEST_F(Copying, AMoveAppliesTheTogglesToTheModelsAttributes) {
  source.attributes = 0;
  writeFile(host("f"), "x");
  EXPECT_EQ(0, qioMoveFileWithProgress(T(u"f").c_str(), T(u"g").c_str(), source, 0, ATTRTOGGLE_SET_READONLY,
                                       &attributes, nullptr));
  EXPECT_EQ(FILE_ATTRIBUTE_READONLY, attributes);
  EXPECT_EQ(FILE_ATTRIBUTE_READONLY, GetFileAttributesW(T(u"g").c_str()));
  (void)SetFileAttributesW(T(u"g").c_str(), 0);
}

// Attributes a moved file cannot take leave the model with those the disk holds: a file system
// without stored attributes keeps the read-only bit alone, a link takes none.
TEST_F(Copying, AMoveByRenameGivesTheModelTheAttributesTheDiskTook) {
  const bool ramfs = tree.mountFs("m", "ramfs", nullptr) && !hasUserXattrs(host("m"));
  writeFile(host("target"), "x");
  const struct {
    const char* what;
    std::string from;  // made as a file, or as a link to "target" when it ends in ".lnk"
    const char16_t* source;
    const char16_t* moved;
    BYTE toggles;
    DWORD expected;
  } cases[] = {
      {"a file system without stored attributes", "m/f", u"M:\\f", u"M:\\g",
       ATTRTOGGLE_SET_READONLY | ATTRTOGGLE_SET_ARCHIVE, FILE_ATTRIBUTE_READONLY},
      {"a link", "l.lnk", u"T:\\l.lnk", u"T:\\k.lnk", ATTRTOGGLE_SET_READONLY, INVALID_FILE_ATTRIBUTES},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.from[0] == 'm' && !ramfs) continue;
    nextItem();
    if (c.from.ends_with(".lnk")) ASSERT_EQ(0, symlink("target", host(c.from).c_str()));
    else writeFile(host(c.from), "x");
    source.attributes = 0;
    ASSERT_EQ(0, qioMoveFileWithProgress(c.source, c.moved, source, 0, c.toggles, &attributes, nullptr));
    const DWORD onDisk = GetFileAttributesW(c.moved);
    EXPECT_EQ(onDisk == FILE_ATTRIBUTE_NORMAL ? 0 : onDisk, attributes) << "the model holds what the disk holds";
    if (c.expected != INVALID_FILE_ATTRIBUTES) {
      EXPECT_EQ(c.expected, attributes);
    }
    (void)SetFileAttributesW(c.moved, 0);
  }
  if (!ramfs) GTEST_SKIP() << "a link only: no ramfs without stored attributes could be mounted";
}

}  // namespace
