// The tagged copy command between an FTP drive and a local folder, against a server of the
// tests' own that cuts a transfer short (and calls it complete), aborts it with 426, resets it or
// lets it stall: the error box tells why, or Esc during a stall asks the cancel question, nothing
// new is left under the target's name, and the model stays equal to the disk on the local side
// and to the server's files on the FTP side.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "../fs/ftpfixtures.h"
#include "common/console_ui_support.h"
#include "common/modeldisk.h"
#include "common/temptree.h"
#include "core/filelist.h"
#include "core/logging.h"
#include "core/model_support.h"
#include "core/ring.h"
#include "core/tree.h"
#include "fs/copy.h"
#include "fs/ftpnet.h"
#include "fs/remote.h"
#include "ops/destprompt.h"
#include "ops/fileops.h"
#include "ops/linkreport_support.h"
#include "ops/links.h"
#include "ops/listing_support.h"
#include "ops/volume_support.h"
#include "platform/wstr.h"
#include "ui/busy.h"
#include "ui/errors.h"
#include "ui/progress.h"
#include "views/filelist.h"
#include "views/tagging.h"

namespace {

using testing_fs::ModelMatchesDisk;
using testing_ftp::ScriptServer;
using Fault = ScriptServer::Fault;
using testing_ftp::ScriptConn;

std::string bytePattern(size_t size) {
  std::string data(size, 0);
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>(i * 13 + i / 4096);
  return data;
}

// What happens once a transfer stands still: the first report of the copy's progress that brings
// no new byte (the progress line reads its clock at every report), when it was already under way.
std::function<void()> gOnStill;
ULONGLONG gqwLastReported = 0;
DWORD stillClock() {
  if (gOnStill && gqwCopiedBytes > 0 && gqwCopiedBytes == gqwLastReported) {
    auto act = std::move(gOnStill);
    gOnStill = nullptr;
    act();
  }
  gqwLastReported = gqwCopiedBytes;
  return GetTickCount();
}

class FtpCopy : public OpsVolumeTest {
 protected:
  void SetUp() override {
    OpsVolumeTest::SetUp();
    gszLastDestination[0] = 0;
    ftpSetTimeoutsForTesting(3000, 1000);
    mkdir((tree / "dst").c_str(), 0755);
    mkdir((tree / "src").c_str(), 0755);
    testing_fs::writeFile(tree / "src/big.bin", bytePattern(8 << 20));
    server.faultAfter = 300000;
    server.files["/big.bin"] = bytePattern(1048576);
    server.listing = "type=file;size=1048576;modify=20240102030405; big.bin\r\n";
    WCHAR message[300];
    std::u16string url = u"ftp://me:secret@127.0.0.1:" + utf8ToWide(std::to_string(server.port())) + u"/";
    ASSERT_EQ(0u, rdrvMount('S', url.c_str(), nullptr, message)) << wideToUtf8(message);
  }
  void TearDown() override {
    gProgressClockHooks.ticks = GetTickCount;
    gOnStill = nullptr;
    FreeFileList();
    model_test::ResetModel();
    gfTaggedOperation = 0;
    gaPane[0].fInFileWindow = 0;
    while (gBusyDepth > 0) SetBusy(0);
    rdrvUnmountAll();
    ftpSetTimeoutsForTesting(0, 0);
    OpsVolumeTest::TearDown();
  }
  // Opens the file window on `folder` (logged on its drive) with `name` tagged (a run that
  // failed left it tagged).
  void tagIn(const char16_t* folder, const char16_t* name) {
    ops_test::openDirList(folder);
    LONG slot = ops_test::listSlot(name);
    ASSERT_GE(slot, 0);
    if (!(gView.list->apEntries[slot]->abPaneFlags[0] & PF_TAGBITS)) TagEntry(nullptr, slot);
    gfTaggedOperation = 1;
  }
  // The files the model holds in a logged folder.
  static std::set<std::string> modelFiles(const char16_t* folder) {
    std::set<std::string> names;
    SUBDIRINFO* node = FindNodeAnyVolume(folder);
    EXPECT_NE(nullptr, node) << wideToUtf8(folder);
    if (!node) return names;
    for (const FILEINFO* f = node->pFiles; f && f->szShortName[0]; ++f) {
      if (IsEntryDeleted(f)) continue;
      WCHAR name[MAX_NAME_CHARS + 1];
      GetEntryDisplayName(name, f);
      names.insert(wideToUtf8(name));
    }
    return names;
  }
  std::set<std::string> serverFiles() {
    std::set<std::string> names;
    for (const auto& [path, bytes] : server.files) names.insert(path.substr(1));
    return names;
  }

  ScriptServer server;
};

struct FaultCase {
  Fault fault;
  const char16_t* reason;  // the start of what the error box shows after the path
};

// A junction leads only to a folder of a local disk: one to a folder of the site is refused with
// its message and makes nothing, nor leaves an empty folder behind.
TEST_F(FtpCopy, AJunctionToAFolderOfTheSiteIsRefused) {
  RecordingLinkReport report;
  EXPECT_EQ(ERR_ANSWER_SKIP, CreateLinkOfKind(LINK_JUNCTION, u"S:\\", u"T:\\lnk", true, report));
  EXPECT_EQ(std::vector<std::string>{"A junction can only point to a folder on a local drive"}, report.refusals);
  struct stat st {};
  EXPECT_NE(0, lstat((tree / "lnk").c_str(), &st));
}

TEST_F(FtpCopy, ADownloadTheServerCutsShortIsReportedAndLeavesNoFile) {
  const FaultCase cases[] = {
      {Fault::Short, u"S:\\big.bin - The transfer ended after 300000 of"},
      {Fault::Abort, u"S:\\big.bin - 426 Connection closed; transfer"},
      {Fault::Reset, u"S:\\big.bin - The data connection broke off"},
      {Fault::Stall, u"S:\\big.bin - The data connection broke off"},
  };
  DISKINFO* local = ops_test::logDrive(u'T');
  ops_test::logDrive(u'S');
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(int(c.fault));
    seen.clear();
    gszLastDestination[0] = 0;
    tagIn(u"S:\\", u"big.bin");
    server.fault = c.fault;
    int row = 0, col = 0;
    EXPECT_EQ(CmdDone(), answering([&] { return CopyMoveTaggedFiles(0, 0, &row, &col, 0); },
                                   {{u"COPY", u"\rT:\\dst\ry"}, {c.reason, u"\x1b"}}));
    server.fault = Fault::None;
    EXPECT_TRUE(seenText(1, u"Device: Disk drive S:")) << "the drive whose server failed";
    EXPECT_TRUE(seenText(1, u"Network Error [59]"));
    EXPECT_EQ(std::set<std::string>{}, ops_test::hostNames(tree / "dst")) << "no big.bin, no temporary file";
    EXPECT_TRUE(ModelMatchesDisk(local));
    EXPECT_EQ(std::set<std::string>{}, modelFiles(u"T:\\dst"));
    FreeFileList();
  }
}

// The site goes away in the middle of a download (the control connection dropped at the data
// connection's setup or at the transfer, on both tries): the box names the site's file and drive,
// not the local target that was never the trouble.
TEST_F(FtpCopy, ADownloadTheSiteDropsBlamesTheSite) {
  DISKINFO* local = ops_test::logDrive(u'T');
  ops_test::logDrive(u'S');
  for (const char* verb : {"EPSV", "RETR"}) {
    SCOPED_TRACE(verb);
    seen.clear();
    gszLastDestination[0] = 0;
    tagIn(u"S:\\", u"big.bin");
    server.setVerb(verb, [](ScriptConn&, const std::string&) { return false; });
    int row = 0, col = 0;
    EXPECT_EQ(CmdDone(), answering([&] { return CopyMoveTaggedFiles(0, 0, &row, &col, 0); },
                                   {{u"COPY", u"\rT:\\dst\ry"}, {u"S:\\big.bin", u"\x1b"}}));
    server.clearVerbs();
    EXPECT_TRUE(seenText(1, u"Device: Disk drive S:"));
    EXPECT_TRUE(seenText(1, u"\u2588 S:\\big.bin")) << "the box's path";
    EXPECT_EQ(std::set<std::string>{}, ops_test::hostNames(tree / "dst")) << "no big.bin, no temporary file";
    EXPECT_TRUE(ModelMatchesDisk(local));
    FreeFileList();
  }
}

TEST_F(FtpCopy, AnUploadTheServerCutsShortIsReportedAndLeavesNoFile) {
  const FaultCase cases[] = {
      {Fault::Short, u"S:\\big.bin - The server holds 300000 of the"},
      {Fault::Abort, u"S:\\big.bin - The data connection broke off"},
      {Fault::Reset, u"S:\\big.bin - The data connection broke off"},
      {Fault::Stall, u"S:\\big.bin - The data connection broke off"},
  };
  server.files.clear();
  server.listing.clear();
  ops_test::logDrive(u'S');
  DISKINFO* local = ops_test::logDrive(u'T');
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(int(c.fault));
    seen.clear();
    gszLastDestination[0] = 0;
    tagIn(u"T:\\src", u"big.bin");
    server.fault = c.fault;
    int row = 0, col = 0;
    EXPECT_EQ(CmdDone(), answering([&] { return CopyMoveTaggedFiles(0, 0, &row, &col, 0); },
                                   {{u"COPY", u"\rS:\\\ry"}, {c.reason, u"\x1b"}}));
    server.fault = Fault::None;
    EXPECT_TRUE(seenText(1, u"Device: Disk drive S:"));
    EXPECT_TRUE(seenText(1, u"Network Error [59]"));
    EXPECT_EQ(std::set<std::string>{}, serverFiles()) << "no big.bin, no temporary file";
    EXPECT_EQ(serverFiles(), modelFiles(u"S:\\"));
    EXPECT_TRUE(ModelMatchesDisk(local));
    FreeFileList();
  }
}

// Esc pressed while a transfer stands still (a download whose server sends no more, an upload
// whose server reads no more) is answered with the cancel question at once, long before the
// time-out; Yes leaves no partial file on either side, nor the upload's temporary on the server.
TEST_F(FtpCopy, EscDuringAStalledTransferAsksAndLeavesNoPartialFile) {
  ftpSetTimeoutsForTesting(3000, 20000);
  gProgressClockHooks.ticks = stillClock;
  testing_fs::writeFile(tree / "src/up.bin", bytePattern(8 << 20));
  DISKINFO* local = ops_test::logDrive(u'T');
  DISKINFO* remote = ops_test::logDrive(u'S');
  const struct {
    const char* what;
    DISKINFO* drive;
    const char16_t* folder;  // where the tagged file lies
    const char16_t* name;
    const char16_t* target;
  } cases[] = {{"download", remote, u"S:\\", u"big.bin", u"T:\\dst"},
               {"upload", local, u"T:\\src", u"up.bin", u"S:\\"}};
  server.fault = Fault::Stall;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    seen.clear();
    gszLastDestination[0] = 0;
    gView.pdi = c.drive;
    tagIn(c.folder, c.name);
    std::chrono::steady_clock::time_point pressed{};
    gqwLastReported = 0;
    gOnStill = [&] {
      pressed = std::chrono::steady_clock::now();
      typeEscWhileBusy();
      clockPass();
    };
    int row = 0, col = 0;
    CmdResult result;
    std::u16string keys = u"\r" + std::u16string(c.target) + u"\ry";
    // The question does not beep: it is known by its text.
    answeringInTurn(
        [&] {
          result = CopyMoveTaggedFiles(0, 0, &row, &col, 0);
          return 0;
        },
        {{u"COPY", keys}, {u"Cancel operation?", u"y"}});
    EXPECT_EQ(CmdDone(), result) << "the run ends where the user stopped it";
    ASSERT_NE(std::chrono::steady_clock::time_point{}, pressed) << "the transfer stood still";
    EXPECT_LT(std::chrono::steady_clock::now() - pressed, std::chrono::milliseconds(gdwFtpIoTimeout / 2))
        << "Esc is answered long before the time-out";
    EXPECT_EQ(std::set<std::string>{}, ops_test::hostNames(tree / "dst")) << "no partial file, no temporary file";
    EXPECT_EQ(std::set<std::string>{"big.bin"}, serverFiles()) << "no partial file, no temporary file";
    EXPECT_EQ(bytePattern(1048576), server.files["/big.bin"]);
    EXPECT_EQ(serverFiles(), modelFiles(u"S:\\"));
    EXPECT_TRUE(ModelMatchesDisk(local));
    FreeFileList();
  }
}

}  // namespace
