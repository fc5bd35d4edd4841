// Every command that writes into a destination, stopped before its end: at its first question,
// at an error box, on a destination volume full of data and on one out of inodes, into a new
// destination and into one that already holds files. Whatever stood on either volume before the
// run is still there byte for byte afterwards (or, for a move, whole at its new place); what the
// run left behind are whole copies only; the model equals both disks.
//
// U: is a tmpfs of the test's own. "Full of data" and "out of inodes" are that tmpfs remounted,
// after the files that stood before were written, with no byte or no inode left.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "archive/archive_support.h"
#include "archive/arcchoice.h"
#include "archive/archiver.h"
#include "archive/arcwindow.h"
#include "archive/openarchive.h"
#include "archive/password.h"
#include "archive/szengine.h"
#include "commands/archiveops.h"
#include "commands/graft.h"
#include "common/console_ui_support.h"
#include "common/modeldisk.h"
#include "common/temptree.h"
#include "core/filelist.h"
#include "core/logging.h"
#include "core/model_support.h"
#include "core/options.h"
#include "core/ring.h"
#include "core/tree.h"
#include "core/upkeep.h"
#include "fs/pathsvc.h"
#include "ops/destprompt.h"
#include "ops/fileops.h"
#include "ops/listing_support.h"
#include "platform/pathmap.h"
#include "platform/wstr.h"
#include "platform/winerror.h"
#include "ui/busy.h"
#include "ui/errors.h"
#include "ui/keys.h"
#include "ui/hooks.h"
#include "views/filelist.h"
#include "views/tagging.h"

namespace {

using testing_fs::readFile;
using testing_fs::writeFile;
using Text = std::u16string;

enum class Command { Graft, Mirror, DirCopy, DirMove, TaggedCopy, TaggedMove, Extract, Archive };
enum class Stop { FirstQuestion, EscAtError, FullOfData, OutOfInodes };

const char* commandName(Command c) {
  static const char* const kNames[] = {"graft",       "mirror",      "directory copy", "directory move",
                                       "tagged copy", "tagged move", "extract",        "archive"};
  return kNames[int(c)];
}
const char* stopName(Stop s) {
  static const char* const kNames[] = {"Esc at the first question", "Esc at an error", "volume full of data",
                                       "volume out of inodes"};
  return kNames[int(s)];
}

// Everything below a host folder by its path: a file by its content, "/" a folder, "|" a pipe,
// "->" and the target a link. Pipes are never opened.
std::map<std::string, std::string> snapshot(const std::string& root) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    const std::string rel = it->path().string().substr(root.size() + 1);
    const auto status = it->symlink_status();
    if (std::filesystem::is_symlink(status)) out[rel] = "->" + std::filesystem::read_symlink(it->path()).string();
    else if (std::filesystem::is_directory(status)) out[rel] = "/";
    else if (std::filesystem::is_fifo(status)) out[rel] = "|";
    else out[rel] = readFile(it->path());
  }
  return out;
}

// The tmpfs at `at` remounted with no byte (`what` "size") or no inode ("nr_inodes") left.
bool leaveNothing(const std::string& at, const char* what) {
  struct statvfs s;
  if (statvfs(at.c_str(), &s) != 0) return false;
  const unsigned long long used = std::string(what) == "size" ? (s.f_blocks - s.f_bfree) * s.f_frsize : s.f_files - s.f_ffree;
  const std::string options = std::string(what) + "=" + std::to_string(used);
  return mount("tmpfs", at.c_str(), "tmpfs", MS_REMOUNT, options.c_str()) == 0;
}

struct Row {
  Command command;
  Stop stop;
  bool existing;  // the destination already holds files
  // The waits of the run and their keys (a prompt that neither beeps nor opens a box takes its
  // keys typed ahead with the wait before it).
  std::vector<std::pair<Text, Text>> answers;
  // Files standing before that the user agreed to replace (path below U:).
  std::set<std::string> replaced = {};
};

// The destination typed: a new folder, or the folder that holds files.
const Text kNew = u"U:\\new", kKeep = u"U:\\keep";

// Not in the table, since they do not exist: the graft and the directory move ask no question
// before they write into an existing folder; an archive that does not exist yet is written
// without a question.
const Row kRows[] = {
    // GRAFT (Alt+G) of T:\src\branch: the branch is copied by the mirror, then pruned.
    {Command::Graft, Stop::FirstQuestion, false, {{u"Enter path", kNew + u"\r"}, {u"Make new path?", u"\x1b"}}},
    {Command::Graft, Stop::EscAtError, false,
     {{u"Enter path", kNew + u"\r"}, {u"Make new path?", u"y"}, {u"Not supported", u"\x1b"}}},
    {Command::Graft, Stop::EscAtError, true, {{u"Enter path", kKeep + u"\r"}, {u"Not supported", u"\x1b"}}},
    {Command::Graft, Stop::FullOfData, false,
     {{u"Enter path", kNew + u"\r"}, {u"Make new path?", u"y"}, {u"Insufficient disk space", u"\r"}}},
    {Command::Graft, Stop::FullOfData, true, {{u"Enter path", kKeep + u"\r"}, {u"Insufficient disk space", u"\r"}}},
    {Command::Graft, Stop::OutOfInodes, false,
     {{u"Enter path", kNew + u"\r"}, {u"Make new path?", u"y"}, {u"Disk Full", u"\x1b"}}},
    {Command::Graft, Stop::OutOfInodes, true, {{u"Enter path", kKeep + u"\r"}, {u"Disk Full", u"\x1b"}}},
    // MIRROR (Alt+M) of T:\src\branch, paths Current: the copy is <destination>\branch, which the
    // existing destination already holds with a file of its own. The path mode's question takes
    // the Enter (or the Esc) after the destination.
    {Command::Mirror, Stop::FirstQuestion, false, {{u"Enter path", kNew + u"\r"}, {u"Make new path?", u"\x1b"}}},
    {Command::Mirror, Stop::FirstQuestion, true, {{u"Enter path", kKeep + u"\r\x1b"}}},
    {Command::Mirror, Stop::EscAtError, false,
     {{u"Enter path", kNew + u"\r"}, {u"Make new path?", u"y\r"}, {u"Not supported", u"\x1b"}}},
    {Command::Mirror, Stop::EscAtError, true, {{u"Enter path", kKeep + u"\r\r"}, {u"Not supported", u"\x1b"}}},
    {Command::Mirror, Stop::FullOfData, false,
     {{u"Enter path", kNew + u"\r"}, {u"Make new path?", u"y\r"}, {u"Insufficient disk space", u"\r"}}},
    {Command::Mirror, Stop::FullOfData, true, {{u"Enter path", kKeep + u"\r\r"}, {u"Insufficient disk space", u"\x1b"}}},
    {Command::Mirror, Stop::OutOfInodes, false,
     {{u"Enter path", kNew + u"\r"}, {u"Make new path?", u"y"}, {u"Disk Full", u"\x1b"}}},
    {Command::Mirror, Stop::OutOfInodes, true, {{u"Enter path", kKeep + u"\r\r"}, {u"Disk Full", u"\x1b"}}},
    // c on the directory "branch" of T:\src listed as directories; the existing destination holds
    // a "branch" of its own, which the copy merges into after "File exists, replace?".
    {Command::DirCopy, Stop::FirstQuestion, false, {{u"as:", u"\r" + kNew + u"\r"}, {u"Make new path?", u"\x1b"}}},
    {Command::DirCopy, Stop::FirstQuestion, true, {{u"as:", u"\r" + kKeep + u"\r"}, {u"File exists, replace?", u"\x1b"}}},
    {Command::DirCopy, Stop::EscAtError, false,
     {{u"as:", u"\r" + kNew + u"\r"}, {u"Make new path?", u"y"}, {u"Not supported", u"\x1b"}}},
    {Command::DirCopy, Stop::EscAtError, true,
     {{u"as:", u"\r" + kKeep + u"\r"}, {u"File exists, replace?", u"y"}, {u"Not supported", u"\x1b"}}},
    {Command::DirCopy, Stop::FullOfData, false,
     {{u"as:", u"\r" + kNew + u"\r"}, {u"Make new path?", u"y"}, {u"Disk Full", u"\x1b"}}},
    {Command::DirCopy, Stop::FullOfData, true,
     {{u"as:", u"\r" + kKeep + u"\r"}, {u"File exists, replace?", u"y"}, {u"Disk Full", u"\x1b"}}},
    {Command::DirCopy, Stop::OutOfInodes, false,
     {{u"as:", u"\r" + kNew + u"\r"}, {u"Make new path?", u"y"}, {u"Disk Full", u"\x1b"}}},
    {Command::DirCopy, Stop::OutOfInodes, true,
     {{u"as:", u"\r" + kKeep + u"\r"}, {u"File exists, replace?", u"y"}, {u"Disk Full", u"\x1b"}}},
    // m on the directory "branch" of T:\src.
    {Command::DirMove, Stop::FirstQuestion, false, {{u"as:", u"\r" + kNew + u"\r"}, {u"Make new path?", u"\x1b"}}},
    {Command::DirMove, Stop::EscAtError, false,
     {{u"as:", u"\r" + kNew + u"\r"}, {u"Make new path?", u"y"}, {u"Not supported", u"\x1b"}}},
    {Command::DirMove, Stop::EscAtError, true, {{u"as:", u"\r" + kKeep + u"\r"}, {u"Not supported", u"\x1b"}}},
    {Command::DirMove, Stop::FullOfData, false,
     {{u"as:", u"\r" + kNew + u"\r"}, {u"Make new path?", u"y"}, {u"Disk Full", u"\x1b"}}},
    {Command::DirMove, Stop::FullOfData, true, {{u"as:", u"\r" + kKeep + u"\r"}, {u"Disk Full", u"\x1b"}}},
    {Command::DirMove, Stop::OutOfInodes, false,
     {{u"as:", u"\r" + kNew + u"\r"}, {u"Make new path?", u"y"}, {u"Disk Full", u"\x1b"}}},
    {Command::DirMove, Stop::OutOfInodes, true, {{u"as:", u"\r" + kKeep + u"\r"}, {u"Disk Full", u"\x1b"}}},
    // Ctrl+C of the tagged files of T:\src\files; the existing destination holds an a.txt of its
    // own, kept by the answer neVer to "Automatically replace existing files?".
    {Command::TaggedCopy, Stop::FirstQuestion, false, {{u"COPY", u"\r" + kNew + u"\r"}, {u"Make new path?", u"\x1b"}}},
    {Command::TaggedCopy, Stop::FirstQuestion, true, {{u"COPY", u"\r" + kKeep + u"\r\x1b"}}},
    {Command::TaggedCopy, Stop::EscAtError, false,
     {{u"COPY", u"\r" + kNew + u"\r"}, {u"Make new path?", u"y"}, {u"Not supported", u"\x1b"}}},
    {Command::TaggedCopy, Stop::EscAtError, true, {{u"COPY", u"\r" + kKeep + u"\rv"}, {u"Not supported", u"\x1b"}}},
    {Command::TaggedCopy, Stop::FullOfData, false,
     {{u"COPY", u"\r" + kNew + u"\r"}, {u"Make new path?", u"y"}, {u"Insufficient disk space", u"\x1b"}}},
    {Command::TaggedCopy, Stop::FullOfData, true, {{u"COPY", u"\r" + kKeep + u"\rv"}, {u"Disk Full", u"\x1b"}}},
    {Command::TaggedCopy, Stop::OutOfInodes, false,
     {{u"COPY", u"\r" + kNew + u"\r"}, {u"Make new path?", u"y"}, {u"Disk Full", u"\x1b"}}},
    {Command::TaggedCopy, Stop::OutOfInodes, true, {{u"COPY", u"\r" + kKeep + u"\rv"}, {u"Disk Full", u"\x1b"}}},
    // Ctrl+M of the same files.
    {Command::TaggedMove, Stop::FirstQuestion, false, {{u"MOVE", u"\r" + kNew + u"\r"}, {u"Make new path?", u"\x1b"}}},
    {Command::TaggedMove, Stop::FirstQuestion, true, {{u"MOVE", u"\r" + kKeep + u"\r\x1b"}}},
    {Command::TaggedMove, Stop::EscAtError, false,
     {{u"MOVE", u"\r" + kNew + u"\r"}, {u"Make new path?", u"y"}, {u"Not supported", u"\x1b"}}},
    {Command::TaggedMove, Stop::EscAtError, true, {{u"MOVE", u"\r" + kKeep + u"\rv"}, {u"Not supported", u"\x1b"}}},
    {Command::TaggedMove, Stop::FullOfData, false,
     {{u"MOVE", u"\r" + kNew + u"\r"}, {u"Make new path?", u"y"}, {u"Insufficient disk space", u"\x1b"}}},
    {Command::TaggedMove, Stop::FullOfData, true,
     {{u"MOVE", u"\r" + kKeep + u"\rv"}, {u"Insufficient disk space", u"\x1b"}}},
    {Command::TaggedMove, Stop::OutOfInodes, false,
     {{u"MOVE", u"\r" + kNew + u"\r"}, {u"Make new path?", u"y"}, {u"Disk Full", u"\x1b"}}},
    {Command::TaggedMove, Stop::OutOfInodes, true, {{u"MOVE", u"\r" + kKeep + u"\rv"}, {u"Disk Full", u"\x1b"}}},
    // Ctrl+E of the tagged entries of an archive (a.txt, b.txt) through the engine; the existing
    // destination holds an a.txt of its own, kept by No at "File exists, replace?" (the policy
    // No is typed ahead). The archive of the error row has a damaged b.txt.
    {Command::Extract, Stop::FirstQuestion, false, {{u"Enter path", kNew + u"\r"}, {u"Make new path?", u"\x1b"}}},
    {Command::Extract, Stop::FirstQuestion, true, {{u"Enter path", kKeep + u"\rn"}, {u"File exists, replace?", u"\x1b"}}},
    {Command::Extract, Stop::EscAtError, false,
     {{u"Enter path", kNew + u"\r"}, {u"Make new path?", u"y"}, {u"Not extracted: b.txt (CRC failed)", u"\x1b"}}},
    {Command::Extract, Stop::EscAtError, true,
     {{u"Enter path", kKeep + u"\rn"},
      {u"File exists, replace?", u"n"},
      {u"Not extracted: b.txt (CRC failed)", u"\x1b"}}},
    {Command::Extract, Stop::FullOfData, false,
     {{u"Enter path", kNew + u"\r"}, {u"Make new path?", u"y"}, {u"Archiver returned", u"\x1b"}}},
    {Command::Extract, Stop::FullOfData, true,
     {{u"Enter path", kKeep + u"\rn"},
      {u"File exists, replace?", u"n"},
      {u"Not extracted: b.txt (not enough space on the disk)", u"\x1b"}}},
    {Command::Extract, Stop::OutOfInodes, false,
     {{u"Enter path", kNew + u"\r"}, {u"Make new path?", u"y"}, {u"Disk Full", u"\x1b"}}},
    {Command::Extract, Stop::OutOfInodes, true,
     {{u"Enter path", kKeep + u"\rn"}, {u"File exists, replace?", u"n"}, {u"Archiver returned", u"\x1b"}}},
    // ARCHIVE (zip) of the tagged files of T:\src\files as U:\other\out.zip (new) or over
    // U:\keep\out.zip, beside which stands a file of the user's named as the engine's temporary
    // file would be. The files of the error row hold a link whose target is gone.
    {Command::Archive, Stop::FirstQuestion, true, {{u"Replace existing archive?", u"\x1b"}}},
    {Command::Archive, Stop::EscAtError, false, {{u"could not be read", u"\x1b"}}},
    {Command::Archive, Stop::EscAtError, true,
     {{u"Replace existing archive?", u"y"}, {u"could not be read", u"\x1b"}},
     {"keep/out.zip"}},
    {Command::Archive, Stop::FullOfData, false, {{u"Cannot write the archive", u"\x1b"}}},
    {Command::Archive, Stop::FullOfData, true, {{u"Replace existing archive?", u"y"}, {u"Cannot write the archive", u"\x1b"}}},
    {Command::Archive, Stop::OutOfInodes, false, {{u"Cannot write the archive", u"\x1b"}}},
    {Command::Archive, Stop::OutOfInodes, true, {{u"Replace existing archive?", u"y"}, {u"Cannot write the archive", u"\x1b"}}},
};

class KeepWhatStood : public ConsoleUiTest {
 protected:
  void SetUp() override {
    ConsoleUiTest::SetUp();
    saved_ = gConfig;
    gConfig.bAutoRefresh = 0;  // changed folders are read again when the window comes back
  }
  void TearDown() override {
    reset();
    gConfig = saved_;
    ConsoleUiTest::TearDown();
  }
  void reset() {
    FreeFileList();
    model_test::ResetModel();
    gfTaggedOperation = 0;
    gaPane[0].fInFileWindow = 0;
    gafDirEntries[0] = 0;
    gnPendingKeys = 0;
    while (gBusyDepth > 0) SetBusy(0);
    gOpenArchive.pArchiver = nullptr;
    if (defs_) FreeArchiverList(defs_);
    defs_ = nullptr;
    gOpenArchive.szPath[0] = 0;
    gszRunTempDir[0] = 0;
    gOpenArchive.fEngineExtracts = 0;
    gArcFormat = -1;
  }
  void tagAll() {
    for (LONG i = 0; i < gView.count; ++i) TagEntry(nullptr, i);
  }
  // The zip T:\x.zip of the two files and the folder A: that lists what it holds; with `damaged`
  // the stored bytes of b.txt are changed, so that its check fails.
  void makeArchive(const testing_fs::TempTree& tree, bool damaged) {
    mkdir((tree / "arc").c_str(), 0755);
    writeFile(tree / "arc/a.txt", "archived a\n");
    writeFile(tree / "arc/b.txt", "archived b\n");
    testing_arc::run(tree / "arc", "7z a -bd -tzip -mx0 ../x.zip a.txt b.txt");
    if (damaged) {
      std::string zip = readFile(tree / "x.zip");
      const size_t at = zip.find("archived b");
      ASSERT_NE(std::string::npos, at);
      zip[at] = 'A';
      writeFile(tree / "x.zip", zip);
    }
    int code = 0;
    defs_ = LoadArchiverDefinitionsFrom(hostToDrivePath(std::string(QDR_SOURCE_DIR) + "/data/ARCHIVER.RO2").c_str(), &code);
    for (ARCHIVERDEF* d = defs_; d; d = d->pNext)
      if (d->pszName.rfind(u"7-Zip zip", 0) == 0) gOpenArchive.pArchiver = d;
    wcscpy(gOpenArchive.szPath, u"T:\\x.zip");
    gOpenArchive.fHasPaths = 0;
    ClearArchivePassword();
    gArcZipLibrary.status = gArcRarLibrary.status = WORD(ERROR_FILE_NOT_FOUND);
    gOpenArchive.fEngineExtracts = 1;
    mkdir((tree / "tmp").c_str(), 0755);
    wcscpy(gszRunTempDir, hostToDrivePath(tree / "tmp").c_str());
  }

  // Runs the row's command on the model as the tree or the file window would.
  int run(const Row& r, DISKINFO* pdiA) {
    std::vector<Answer> answers;
    for (const auto& [waitFor, keys] : r.answers) answers.push_back({waitFor, keys});
    gszLastDestination[0] = 0;
    int row = 0, col = 0;
    switch (r.command) {
      case Command::Graft: {
        SUBDIRINFO* node = gView.psi = FindNodeByPath(u"T:\\src\\branch", nullptr, 1);
        EXPECT_TRUE(node);
        LONG first = 0;
        WORD bar = 2, column = 0;
        const int result = answering([&] { return GraftBranchCommand(node, &first, &bar, &column, 0).isDone() ? 1 : 0; }, answers);
        gnPendingKeys = 0;  // the keys the graft leaves for the tree window
        return result;
      }
      case Command::Mirror: {
        gView.psi = FindNodeByPath(u"T:\\src\\branch", nullptr, 1);
        EXPECT_TRUE(gView.psi);
        gConfig.bDefaultPathMode = 2;
        WORD column = 0, bar = 0, left = 0;
        LONG first = 0;
        gfTaggedOperation = 1;
        const int result = answering([&] { return MirrorBranch(&column, &bar, &left, &first, nullptr).isDone() ? 1 : 0; }, answers);
        gfTaggedOperation = 0;
        return result;
      }
      case Command::DirCopy:
      case Command::DirMove: {
        ops_test::openDirList(u"T:\\src", true);
        const LONG at = ops_test::listSlot(u"branch");
        return answering(
            [&] { return int(r.command == Command::DirCopy ? CopyDirectory(at) : MoveDirectory(at)); }, answers);
      }
      case Command::TaggedCopy:
      case Command::TaggedMove:
        ops_test::openDirList(u"T:\\src\\files");
        tagAll();
        gfTaggedOperation = 1;
        return answering(
            [&] { return int(CopyMoveTaggedFiles(r.command == Command::TaggedMove, 0, &row, &col, 0).isDone()); },
            answers);
      case Command::Extract:
        gView.pdi = pdiA;
        ops_test::openDirList(u"A:\\");
        tagAll();
        return answering([&] { return ExtractTaggedArchiveFiles(&row, &col, 0), 0; }, answers);
      case Command::Archive: {
        ops_test::openDirList(u"T:\\src\\files");
        tagAll();
        gfTaggedOperation = 1;
        gArcFormat = ARC_FORMAT_ZIP;
        const Text name = r.existing ? u"U:\\keep\\out.zip" : u"U:\\other\\out.zip";
        return answering([&] { return int(ArchiveWithEngine(name.c_str(), ARC_PATHS_NONE, 0, 5, 0).isDone()); },
                         answers);
      }
    }
    return -1;
  }

  ARCHIVERDEF* defs_ = nullptr;
  CONFIGREC saved_{};
};

TEST_F(KeepWhatStood, AStoppedRunLeavesEverythingThatStoodBefore) {
  // Without the archive engine and 7z (p7zip-full, scripts/deps.sh) the archive rows are passed over.
  const bool archives = szLoadEngine() == 0 && testing_arc::have("7z");
  for (const Row& r : kRows) {
    if (!archives && (r.command == Command::Extract || r.command == Command::Archive)) continue;
    SCOPED_TRACE(std::string(commandName(r.command)) + ", " + stopName(r.stop) + ", " +
                 (r.existing ? "existing destination" : "new destination"));
    reset();
    testing_fs::TempTree tree, home;
    if (!home.mountFs("u", "tmpfs", "size=16m")) GTEST_SKIP() << "no mounts here (root and a mount namespace needed)";
    const std::string u = home / "u";
    testing_fs::DriveMap drives("T=" + tree.path() + ";U=" + u + ";A=" + (tree / "arc"));
    const bool error = r.stop == Stop::EscAtError;

    // The source: a branch and a folder of files, and, for the error rows, something that cannot
    // be copied (a pipe) or read (a link whose target goes after the listing).
    for (const char* d : {"src", "src/branch", "src/branch/sub", "src/files"}) mkdir((tree / d).c_str(), 0755);
    writeFile(tree / "src/branch/a.txt", "branch a\n");
    writeFile(tree / "src/branch/sub/b.txt", "branch b\n");
    writeFile(tree / "src/files/a.txt", "file a\n");
    writeFile(tree / "src/files/b.txt", "file b\n");
    if (error && r.command != Command::Archive && r.command != Command::Extract) {
      const bool files = r.command == Command::TaggedCopy || r.command == Command::TaggedMove;
      ASSERT_EQ(0, mkfifo((tree / (files ? "src/files/z.fifo" : "src/branch/sub/z.fifo")).c_str(), 0644));
    }
    if (error && r.command == Command::Archive) {
      writeFile(home / "gone.txt", "gone");
      ASSERT_EQ(0, symlink((home / "gone.txt").c_str(), (tree / "src/files/z.lnk").c_str()));
    }
    if (r.command == Command::Extract) makeArchive(tree, error);

    // The destination volume: a folder of its own always, and the folder that holds files.
    mkdir((u + "/other").c_str(), 0755);
    writeFile(u + "/other/old.txt", "stood before, elsewhere\n");
    if (r.existing) {
      mkdir((u + "/keep").c_str(), 0755);
      writeFile(u + "/keep/precious.txt", "precious\n");
      if (r.command == Command::Mirror || r.command == Command::DirCopy) {
        mkdir((u + "/keep/branch").c_str(), 0755);
        writeFile(u + "/keep/branch/old.txt", "an older copy's own file\n");
      }
      if (r.command == Command::TaggedCopy || r.command == Command::TaggedMove || r.command == Command::Extract)
        writeFile(u + "/keep/a.txt", "an a.txt of its own\n");
      if (r.command == Command::Archive) {
        writeFile(u + "/keep/out.zip", "an old archive\n");
        writeFile(u + "/keep/out.zip.qtmp", "a file of the user's\n");
      }
    }
    if (r.stop == Stop::FullOfData || r.stop == Stop::OutOfInodes) {
      ASSERT_TRUE(leaveNothing(u, r.stop == Stop::FullOfData ? "size" : "nr_inodes"));
    }

    const auto sourceBefore = snapshot(tree / "src"), destBefore = snapshot(u);
    std::set<std::string> wholeCopies;  // what a file the run writes may hold
    for (const auto& [rel, content] : sourceBefore)
      if (content != "/" && content != "|" && content.rfind("->", 0) != 0) wholeCopies.insert(content);
    wholeCopies.insert({"archived a\n", "archived b\n"});

    DISKINFO* pdiU = ops_test::logDrive(u'U');
    DISKINFO* pdiA = r.command == Command::Extract ? ops_test::logDrive(u'A') : nullptr;
    DISKINFO* pdiT = ops_test::logDrive(u'T');
    if (error && r.command == Command::Archive) unlink((home / "gone.txt").c_str());
    run(r, pdiA);

    // What stood on the destination volume stands as it was.
    const auto destAfter = snapshot(u);
    for (const auto& [rel, content] : destBefore) {
      if (r.replaced.count(rel)) continue;
      const auto at = destAfter.find(rel);
      if (at == destAfter.end()) {
        ADD_FAILURE() << "U:/" << rel << " is gone";
      } else {
        EXPECT_EQ(content, at->second) << "U:/" << rel << " changed";
      }
    }
    // Every source file stands where it stood, or whole where a move took it.
    const bool moves = r.command == Command::Graft || r.command == Command::DirMove || r.command == Command::TaggedMove;
    const std::string destFolder = r.existing ? "keep" : "new";
    const auto sourceAfter = snapshot(tree / "src");
    for (const auto& [rel, content] : sourceBefore) {
      if (content == "/") continue;
      if (sourceAfter.count(rel) && sourceAfter.at(rel) == content) continue;
      // A tagged move puts the files themselves into the destination, the others the branch.
      const std::string moved =
          destFolder + "/" + (r.command == Command::TaggedMove ? rel.substr(rel.find('/') + 1) : rel);
      const auto at = destAfter.find(moved);
      EXPECT_TRUE(moves && at != destAfter.end() && at->second == content) << "T:/src/" << rel << " is lost";
    }
    // What the run left on the destination are whole copies (and the archive it wrote).
    for (const auto& [rel, content] : destAfter) {
      if (destBefore.count(rel) || content == "/") continue;
      if (r.command == Command::Archive && rel.ends_with("out.zip")) continue;
      EXPECT_TRUE(wholeCopies.count(content)) << "U:/" << rel << " is no whole copy of a source";
    }
    // The extraction notes its destination as changed; the archive window reads it again as it
    // closes.
    if (r.command == Command::Extract) RefreshMarkedDirs(0);
    EXPECT_TRUE(testing_fs::ModelMatchesDisk(pdiT));
    EXPECT_TRUE(testing_fs::ModelMatchesDisk(pdiU));
    reset();
  }
}

}  // namespace
