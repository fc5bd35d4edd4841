// The destination prompt, which follows "as:" without a beep, takes its keys typed ahead.
// The archive window's extract keys on the headless console: the archive's entries stand in a
// logged volume (drive A: holds the same folders and files as the archive), as the window lists
// them; every file comes out of the real zip, written by 7z, and is compared with `unzip -p`.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <map>

#include "archive/arcwindow.h"
#include "archive/archive_support.h"
#include "archive/archiver.h"
#include "archive/listparse.h"
#include "archive/openarchive.h"
#include "archive/password.h"
#include "archive/szengine.h"
#include "commands/arcextract.h"
#include "commands/archiveops.h"
#include "commands/openarchive.h"
#include "commands/taggedlist_support.h"
#include "core/upkeep.h"
#include "core/neighbours.h"
#include "fs/pathsvc.h"
#include "ops/destprompt.h"
#include "platform/fileapi.h"
#include "platform/pathmap.h"
#include "platform/winerror.h"
#include "ui/hooks.h"
#include "windows/archivewindow.h"

using testing_fs::readFile;

namespace {

std::string gViewed;  // what the viewer was given to show

class ArcExtractCommands : public TaggedListTest {
 protected:
  void SetUp() override {
    TaggedListTest::SetUp();
    if (!testing_arc::have("7z") || !testing_arc::have("unzip")) GTEST_SKIP() << "needs p7zip-full and unzip";
    drives_.emplace("T=" + tree.path() + ";A=" + host("arc"));
    testing_arc::run(tree.path(),
                     "mkdir -p arc/sub dest && printf 'first\\n' > arc/a.txt && printf 'b c\\n' > 'arc/sub/b c.txt' && "
                     "seq 1 500 > arc/sub/notes.txt && mkdir arc/odd && printf 'dot\\n' > 'arc/odd/trail.' && "
                     "printf 'plain\\n' > arc/odd/trail && printf 'blank\\n' > 'arc/odd/trail ' && "
                     "cd arc && 7z a -bd -tzip ../x.zip a.txt sub odd");
    int code = 0;
    defs_ = LoadArchiverDefinitionsFrom(hostToDrivePath(std::string(QDR_SOURCE_DIR) + "/data/ARCHIVER.RO2").c_str(), &code);
    for (ARCHIVERDEF* d = defs_; d; d = d->pNext)
      if (d->pszName.rfind(u"7-Zip zip", 0) == 0) gOpenArchive.pArchiver = d;
    wcscpy(gOpenArchive.szPath, u"T:\\x.zip");
    gOpenArchive.fHasPaths = 1;
    ClearArchivePassword();
    // As on a machine without the ZIP and RAR libraries, whatever another test bound.
    gArcZipLibrary.status = gArcRarLibrary.status = WORD(ERROR_FILE_NOT_FOUND);
    wcscpy(gszRunTempDir, hostToDrivePath(host("tmp")).c_str());
    mkdir(host("tmp").c_str(), 0755);
    savedViewer_ = gpfnRunExternalViewer;
    gpfnRunExternalViewer = [](int, int, const WCHAR* path, LONG, int) {
      HostPath host;
      if (pathToHost(path, host) == 0) gViewed = testing_fs::readFile(host.path);
      return 0;
    };
    DISKINFO* pdi = nullptr;
    ASSERT_EQ(0, AddVolume(u'A', 1, &pdi, 1));
    ASSERT_TRUE(LogVolume(0));
  }
  void TearDown() override {
    gArcZipLibrary.status = gArcRarLibrary.status = 1;
    gpfnRunExternalViewer = savedViewer_;
    gOpenArchive.pArchiver = nullptr;
    FreeArchiverList(defs_);
    gszRunTempDir[0] = 0;
    TaggedListTest::TearDown();
    drives_.reset();
  }
  // Lists a folder of the archive volume.
  void list(const char16_t* folder) {
    gszLastDestination[0] = 0;  // the destination field starts empty
    listFolder(folder);
  }
  std::string unzipped(const std::string& entry) { return testing_arc::run(tree.path(), "unzip -p x.zip '" + entry + "'"); }
  // e on list entry `index`, its prompts answered in turn: how it ended.
  CmdResult extractInTurn(LONG index, const std::vector<Answer>& answers) {
    CmdResult result = CmdFailed(0);
    answeringInTurn([&] { return result = ExtractArchiveFile(index, 0, 0), 0; }, answers);
    return result;
  }

  ARCHIVERDEF* defs_ = nullptr;
  int (*savedViewer_)(int, int, const WCHAR*, LONG, int) = nullptr;
  std::optional<testing_fs::DriveMap> drives_;
};

// Through the engine and, with the engine refused, through the 7z definition.
TEST_F(ArcExtractCommands, OneEntryUnderAMaskElsewhereThenViewed) {
  for (int engine : {1, 0}) {
    SCOPED_TRACE(engine ? "engine" : "7z program");
    gOpenArchive.fEngineExtracts = engine;
    testing_arc::run(tree.path(), "rm -rf dest/*");
    list(u"A:\\sub");
    ASSERT_EQ(CmdDone(), answering([&] { return ExtractArchiveFile(slot("b c.txt"), 0, 0); },
                                   {{u"as:", u"*.md\rT:\\dest\r"}}));
    EXPECT_EQ(unzipped("sub/b c.txt"), readFile(host("dest/b c.md")));
    EXPECT_EQ("", testing_arc::run(tree.path(), "ls -A dest | grep -v '^b c.md$'"));
    // v: the entry in the run's folder for the viewer, gone afterwards.
    gViewed.clear();
    EXPECT_EQ(CmdDone(), ExtractArchiveFile(slot("notes.txt"), 1, 0));
    EXPECT_EQ(unzipped("sub/notes.txt"), gViewed);
    EXPECT_EQ("", testing_arc::run(tree.path(), "ls -A tmp"));
  }
  gOpenArchive.fEngineExtracts = 0;
}

// The preset name taken as it stands extracts an entry under its own name, also one that ends in
// a blank (which the field does not give back).
TEST_F(ArcExtractCommands, OneEntryKeepsANameEndingInABlank) {
  testing_arc::run(tree.path(), "printf 'blank\\n' > 'arc/sub/blank ' && cd arc && 7z a -bd -tzip ../x.zip sub");
  NoteDirChanged(u"A:\\", u"A:\\sub", 1);
  gOpenArchive.fEngineExtracts = 1;
  list(u"A:\\sub");
  EXPECT_EQ(CmdDone(), answering([&] { return ExtractArchiveFile(slot("blank "), 0, 0); },
                                 {{u"as:", u"blank\rT:\\dest\r"}}));
  gOpenArchive.fEngineExtracts = 0;
  EXPECT_EQ("blank\n", readFile(host("dest/blank ")));
  EXPECT_EQ("", testing_arc::run(tree.path(), "ls -A dest | grep -v '^blank $'"));
}

// A name ending in a dot or a blank is a name of its own: e takes out that entry, not the one
// without the dot or blank, and keeps its name.
TEST_F(ArcExtractCommands, ANameEndingInADotOrBlankComesOutUnderThatName) {
  for (int engine : {1, 0}) {
    SCOPED_TRACE(engine ? "engine" : "7z program");
    gOpenArchive.fEngineExtracts = engine;
    for (const char* name : {"trail.", "trail "}) {
      SCOPED_TRACE(name);
      testing_arc::run(tree.path(), "rm -rf dest/*");
      list(u"A:\\odd");
      ASSERT_EQ(CmdDone(), answering([&] { return ExtractArchiveFile(slot(name), 0, 0); }, {{u"as:", u"\rT:\\dest\r"}}));
      EXPECT_EQ(unzipped(std::string("odd/") + name), readFile(host(std::string("dest/") + name)));
      EXPECT_EQ("", testing_arc::run(tree.path(), std::string("ls -A dest | grep -vx '") + name + "'"));
    }
  }
  gOpenArchive.fEngineExtracts = 0;
}

// An ARJ archive made on Unix keeps the names' bytes and Unix times, which the engine names by
// their bytes and reads as DOS dates: e and Ctrl+E write each file under its name (UTF-8 or not)
// with the time the window lists, the file's own.
TEST_F(ArcExtractCommands, AnArjEntryComesOutUnderItsNameWithItsListedTime) {
  if (!testing_arc::have("arj")) GTEST_SKIP() << "needs arj";
  const std::string kNames[] = {"a.txt", "caf\xc3\xa9.txt", "bad\xffname"};
  for (const std::string& name : kNames) {
    if (name != "a.txt") testing_fs::writeFile(host("arc/" + name), name + "\n");
    testing_arc::run(tree.path(), "touch -d '2024-02-29 14:05:08' 'arc/" + name + "'");
  }
  testing_arc::run(tree.path(), "cd arc && arj a ../u.arj a.txt caf* bad* >/dev/null");
  DISKINFO* pdi = nullptr;
  ASSERT_EQ(0, AddVolume(u'A', 1, &pdi, 1));  // A: read again, with the new files
  ASSERT_TRUE(LogVolume(0));
  for (ARCHIVERDEF* d = defs_; d; d = d->pNext)
    if (d->pszName.rfind(u"Arj", 0) == 0) gOpenArchive.pArchiver = d;
  wcscpy(gOpenArchive.szPath, u"T:\\u.arj");
  gOpenArchive.fEngineExtracts = 1;
  for (const std::string& name : kNames) {
    struct stat want {};
    ASSERT_EQ(0, stat(host("arc/" + name).c_str(), &want));
    for (bool tagged : {false, true}) {
      SCOPED_TRACE(name + (tagged ? " Ctrl+E" : " e"));
      testing_arc::run(tree.path(), "rm -rf dest/*");
      list(u"A:\\");
      LONG at = -1;
      for (LONG i = 0; i < gView.count; ++i)
        if (arcNameToHost(ArchiveEntryPath(gView.list->apEntries[i])) == name) at = i;
      ASSERT_NE(-1, at);
      if (tagged) {
        TagEntry(nullptr, at);
        int row = 0, col = 0;
        answeringInTurn([&] { return ExtractTaggedArchiveFiles(&row, &col, 0), 0; },
                        {{u"Enter path", u"T:\\dest\r"}, {u"Automatically replace existing files?", u"n"}});
      } else {
        ASSERT_EQ(CmdDone(), answering([&] { return ExtractArchiveFile(at, 0, 0); }, {{u"as:", u"\rT:\\dest\r"}}));
      }
      struct stat got {};
      ASSERT_EQ(0, stat(host("dest/" + name).c_str(), &got));
      EXPECT_EQ(want.st_mtime, got.st_mtime);
      EXPECT_EQ(readFile(host("arc/" + name)), readFile(host("dest/" + name)));
    }
  }
  gOpenArchive.fEngineExtracts = 0;
}

// A mask at "as:" is expanded for the entry (fields and sequence number) and the new name is
// shown as "name as target" while the folder is asked.
TEST_F(ArcExtractCommands, AMaskedNameIsShownAndTakesItsSequenceNumber) {
  gOpenArchive.fEngineExtracts = 1;
  const struct {
    const char16_t* mask;
    const char16_t* shown;
    const char* written;
  } kCases[] = {
      {u"*:01:.*", u"b c.txt as b c01.txt", "dest/b c01.txt"},
      {u"*.md", u"b c.txt as b c.md", "dest/b c.md"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(wideToUtf8(c.mask));
    testing_arc::run(tree.path(), "rm -rf dest/*");
    list(u"A:\\sub");
    EXPECT_EQ(CmdDone(),
              extractInTurn(slot("b c.txt"), {{u"as:", std::u16string(c.mask) + u"\r"}, {c.shown, u"T:\\dest\r"}}));
    EXPECT_EQ(unzipped("sub/b c.txt"), readFile(host(c.written)));
  }
  gOpenArchive.fEngineExtracts = 0;
}

// A reading library that did not bind is told by its Linux file, what was wrong with it and, for
// RAR, the program that reads the archive instead.
TEST_F(ArcExtractCommands, ALibraryThatDidNotBindIsToldInLinuxWords) {
  if (!testing_arc::have("unrar-free")) GTEST_SKIP() << "needs unrar-free";
  taggedFiles("libs", {{"x.rar", testing_arc::storedRar()}, {"y.zip", readFile(host("x.zip"))}});
  const WORD engine = gArcEngine.status;
  gArcEngine.status = 2;
  gpArchiverFirst = defs_;
  const struct {
    const char16_t* archive;
    bool rar;
    WORD status;
    const char16_t* told;
  } kCases[] = {
      {u"x.rar", true, 2, u"No RAR library libunrar.so.5; unrar-free reads the archive"},
      {u"x.rar", true, 4, u"libunrar.so.5 is older than 4; unrar-free reads the archive"},
      {u"y.zip", false, 4, u"libqdrunzip.so.6 is not version 6.x"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(wideToUtf8(c.told));
    openarchive::gfRarMessageShown = false;
    (c.rar ? gArcRarLibrary : gArcZipLibrary).status = c.status;
    const LONG index = slot(wideToUtf8(c.archive).c_str());
    ASSERT_GE(index, 0);
    answeringInTurn([&] { return int(OpenArchive(0, 0, index, 0)); }, {{c.told, u"\r"}, {u"ARC ", u"\x1b"}});
  }
  gArcEngine.status = engine;
  gpArchiverFirst = nullptr;
}

// A relative destination is read from the directory that was current when the archive window
// opened, not from the archive's own volume.
TEST_F(ArcExtractCommands, ARelativeDestinationIsReadFromWhereTheWindowOpened) {
  list(u"A:\\");
  DISKINFO* const archive = gView.pdi;
  SUBDIRINFO* const folder = gView.psi;
  DISKINFO* origin = nullptr;
  ASSERT_EQ(0, AddVolume(u'T', 1, &origin, 1));
  ASSERT_TRUE(LogVolume(0));
  gpdiArchiveOrigin = origin;
  gpsiArchiveOrigin = origin->psiRoot;
  gView.pdi = archive;
  gView.psi = folder;
  EXPECT_EQ(CmdDone(), extractInTurn(slot("a.txt"), {{u"as:", u"\r"}, {u"Enter path", u"dest\r"}}));
  gpdiArchiveOrigin = nullptr;
  gpsiArchiveOrigin = nullptr;
  EXPECT_EQ(unzipped("a.txt"), readFile(host("dest/a.txt")));
}

// An entry whose data is damaged is told by its name, and nothing stands under its name: once,
// with the reason, through the engine; after the archiver's exit code through the 7z program.
TEST_F(ArcExtractCommands, ADamagedEntryIsToldOnce) {
  testing_arc::run(tree.path(), R"(python3 -c "
import zipfile
z = zipfile.ZipFile('x.zip')
i = z.getinfo('sub/notes.txt')
data = bytearray(open('x.zip', 'rb').read())
h = i.header_offset
at = h + 30 + int.from_bytes(data[h + 26:h + 28], 'little') + int.from_bytes(data[h + 28:h + 30], 'little')
at += i.compress_size // 2
data[at] ^= 0xFF
open('x.zip', 'wb').write(bytes(data))
")");
  const struct {
    int engine;
    CmdResult result;
    std::vector<Answer> told;
  } kCases[] = {
      {1, CmdFailed(ERROR_CRC), {{u"Not extracted: sub/notes.txt (CRC failed)", u"\r"}}},
      {0, CmdFailed(2), {{u"Archiver returned [2]", u"\r"}, {u"Not extracted: sub/notes.txt (not written)", u"\r"}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.engine ? "engine" : "7z program");
    gOpenArchive.fEngineExtracts = c.engine;
    list(u"A:\\sub");
    std::vector<Answer> answers = {{u"as:", u"\r"}, {u"Enter path", u"T:\\dest\r"}};
    answers.insert(answers.end(), c.told.begin(), c.told.end());
    EXPECT_EQ(c.result, extractInTurn(slot("notes.txt"), answers));
    EXPECT_EQ("", testing_arc::run(tree.path(), "ls -A dest"));
  }
  gOpenArchive.fEngineExtracts = 0;
}

// An existing hidden target is refused before anything is extracted; Esc at "as:" does nothing.
TEST_F(ArcExtractCommands, RefusalsLeaveTheDestinationAlone) {
  list(u"A:\\");
  testing_fs::writeFile(host("dest/a.txt"), "kept");
  ASSERT_TRUE(SetFileAttributesW(u"T:\\dest\\a.txt", FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(CmdSkipped(), answering([&] { return ExtractArchiveFile(slot("a.txt"), 0, 0); },
                                    {{u"as:", u"\rT:\\dest\r"}, {u"system/hidden", u"\r"}}));
  gszLastDestination[0] = 0;
  EXPECT_EQ(CmdCancelled(), answering([&] { return ExtractArchiveFile(slot("a.txt"), 0, 0); }, {{u"as:", u"\x1b"}}));
  EXPECT_EQ("kept", readFile(host("dest/a.txt")));
}

// Alt+E: the tagged entries with their folders below the destination, equal to the archive's.
TEST_F(ArcExtractCommands, TaggedEntriesWithTheirFolders) {
  // A name's trailing dot or blank is part of it.
  testing_arc::run(tree.path(), "printf 'dot\\n' > 'arc/sub/trail.' && printf 'blank\\n' > 'arc/sub/blank ' && "
                                "cd arc && 7z a -bd -tzip ../x.zip sub");
  NoteDirChanged(u"A:\\", u"A:\\sub", 1);
  for (int engine : {1, 0}) {
    SCOPED_TRACE(engine ? "engine" : "7z program");
    gOpenArchive.fEngineExtracts = engine;
    testing_arc::run(tree.path(), "rm -rf dest/*");
    list(u"A:\\sub");
    for (LONG i = 0; i < gView.count; ++i) TagEntry(nullptr, i);
    int row = 0, col = 0;
    answeringInTurn([&] { return ExtractTaggedArchiveFiles(&row, &col, 1), 0; },
                    {{u"Enter path", u"T:\\dest\r"}, {u"Automatically replace existing files?", u"n"}});
    for (const char* entry : {"sub/b c.txt", "sub/notes.txt", "sub/trail.", "sub/blank "}) {
      EXPECT_EQ(0, std::system(("cd '" + tree.path() + "' && unzip -p x.zip '" + entry + "' | cmp - 'dest/" + entry + "'").c_str()))
          << entry;
    }
    EXPECT_EQ("", testing_arc::run(tree.path(), "find dest -name 'qt$*'"));
  }
  gOpenArchive.fEngineExtracts = 0;
}

// An ARJ archive made on Unix stamps its files in seconds since 1970; the files taken out of it
// through the engine (which reads those stamps as DOS dates) get the times the window lists.
TEST_F(ArcExtractCommands, FilesOfAnArjMadeOnUnixKeepTheirTimes) {
  if (!testing_arc::have("arj") || szLoadEngine() != 0) GTEST_SKIP() << "needs arj and p7zip-full";
  testing_arc::run(tree.path(), "touch -d '2024-02-29 14:05:08' arc/sub/notes.txt 'arc/sub/b c.txt' && "
                                "cd arc && arj a -r ../x.arj sub/notes.txt 'sub/b c.txt' >/dev/null");
  NoteDirChanged(u"A:\\", u"A:\\sub", 1);
  for (ARCHIVERDEF* d = defs_; d; d = d->pNext)
    if (d->pszName.rfind(u"Arj", 0) == 0) gOpenArchive.pArchiver = d;
  wcscpy(gOpenArchive.szPath, u"T:\\x.arj");
  gOpenArchive.fEngineExtracts = 1;
  list(u"A:\\sub");
  for (LONG i = 0; i < gView.count; ++i) TagEntry(nullptr, i);
  int row = 0, col = 0;
  answeringInTurn([&] { return ExtractTaggedArchiveFiles(&row, &col, 1), 0; },
                  {{u"Enter path", u"T:\\dest\r"}, {u"Automatically replace existing files?", u"n"}});
  gOpenArchive.fEngineExtracts = 0;
  struct tm when {};
  when.tm_year = 124, when.tm_mon = 1, when.tm_mday = 29, when.tm_hour = 14, when.tm_min = 5, when.tm_sec = 8;
  when.tm_isdst = -1;
  const time_t expected = mktime(&when);
  for (const char* file : {"dest/sub/notes.txt", "dest/sub/b c.txt"}) {
    struct stat st {};
    ASSERT_EQ(0, stat(host(file).c_str(), &st)) << file;
    EXPECT_EQ(expected, st.st_mtime) << file;
  }
}

// Into a folder that stood, the replace policy is asked once: Yes replaces every file without a
// question, neVer keeps them all, Esc extracts nothing.
TEST_F(ArcExtractCommands, TaggedEntriesIntoAFolderThatStoodAskThePolicyOnce) {
  gOpenArchive.fEngineExtracts = 1;
  const struct {
    const char16_t* answer;
    const char* want;  // dest/a.txt afterwards
  } kCases[] = {{u"y", "first\n"}, {u"v", "old"}, {u"\x1b", "old"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(wideToUtf8(c.answer));
    testing_fs::writeFile(host("dest/a.txt"), "old");
    list(u"A:\\");
    for (LONG i = 0; i < gView.count; ++i) TagEntry(nullptr, i);
    int row = 0, col = 0;
    answeringInTurn([&] { return ExtractTaggedArchiveFiles(&row, &col, 0), 0; },
                    {{u"Enter path", u"T:\\dest\r"}, {u"Automatically replace existing files?", c.answer}});
    EXPECT_EQ(c.want, readFile(host("dest/a.txt")));
  }
  gOpenArchive.fEngineExtracts = 0;
}

// Entries the engine leaves out are told one by one with the reason, and nothing stands in their
// place; Esc during the run tells nothing.
TEST_F(ArcExtractCommands, EntriesLeftOutAreToldWithTheirReason) {
  testing_arc::run(tree.path(), R"(python3 -c "
import io, tarfile
with tarfile.open('h.tar', 'w') as t:
    def add(name, data=b'', kind=tarfile.REGTYPE, link=''):
        i = tarfile.TarInfo(name); i.type = kind; i.linkname = link
        i.size = len(data) if kind == tarfile.REGTYPE else 0
        t.addfile(i, io.BytesIO(data) if kind == tarfile.REGTYPE else None)
    add('sub/first.txt', b'first')
    add('sub/b c.txt', kind=tarfile.LNKTYPE, link='sub/first.txt')
    add('/sub/notes.txt', b'evil')
")");
  wcscpy(gOpenArchive.szPath, u"T:\\h.tar");
  gOpenArchive.fEngineExtracts = 1;
  const struct {
    const char* what;
    std::vector<Answer> answers;
  } kCases[] = {
      {"refused entries",
       {{u"Enter path", u"T:\\dest\r"},
        {u"Automatically replace existing files?", u"n"},
        {u"Not extracted: sub/b c.txt (a hard link: no data of its own)", u"\r"},
        {u"Not extracted: sub/notes.txt (a name that leaves the destination)", u"\r"}}},
      {"Esc", {{u"Enter path", u"T:\\dest\r"}, {u"Automatically replace existing files?", u"n\x1b"}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    testing_arc::run(tree.path(), "rm -rf dest/*");
    list(u"A:\\sub");
    for (LONG i = 0; i < gView.count; ++i) TagEntry(nullptr, i);
    int row = 0, col = 0;
    answeringInTurn([&] { return ExtractTaggedArchiveFiles(&row, &col, 1), 0; }, c.answers);
    EXPECT_EQ("", testing_arc::run(tree.path(), "find dest -mindepth 1"));
  }
  gOpenArchive.fEngineExtracts = 0;
}

// Crafted archives made here with the real tools, taken out with Alt+E (every entry of sub
// tagged) or with e on sub/notes.txt: every entry left out is named with its reason, also where
// the archive holds a name twice (the later one is written), a wrong password is told once, and
// the destination holds what each message says.
TEST_F(ArcExtractCommands, EveryEntryLeftOutOfACraftedArchiveIsNamedWithItsReason) {
  // The files the archives take, below m/.
  testing_arc::run(tree.path(), "mkdir -p m/sub && printf bc > 'm/sub/b c.txt' && printf first > m/sub/notes.txt");
  // A tar that holds sub/notes.txt twice, the later one with other bytes.
  const std::string kTarTwice = "tar cf c.tar -C m 'sub/b c.txt' sub/notes.txt && printf second > m/sub/notes.txt && "
                                "tar rf c.tar -C m sub/notes.txt";
  const struct {
    const char* name;
    const char* archive;
    std::string make;          // shell command in the tree
    bool tagged;               // Alt+E with the tagged entries, else e on notes.txt
    const char16_t* password;  // the archive is encrypted and this password is known
    std::vector<std::u16string> told;     // the messages, in order
    std::map<std::string, std::string> disk;  // dest afterwards: path -> content
  } kCases[] = {
      {"tar with one name twice", "c.tar", kTarTwice, true, nullptr,
       {u"Not extracted: sub/notes.txt (written over by a later entry of the same name)"},
       {{"sub/b c.txt", "bc"}, {"sub/notes.txt", "second"}}},
      {"tar with one name twice, e on it", "c.tar", kTarTwice, false, nullptr,
       {u"Not extracted: sub/notes.txt (written over by a later entry of the same name)"},
       {{"notes.txt", "second"}}},
      {"tar holding a file twice, the second as a hard link", "c.tar",
       "tar cf c.tar -C m 'sub/b c.txt' sub/notes.txt sub/notes.txt", false, nullptr,
       {u"Not extracted: sub/notes.txt (a hard link: no data of its own)"}, {{"notes.txt", "first"}}},
      {"zip with one name twice", "c.zip",
       "python3 -W ignore -c \"import zipfile\nz = zipfile.ZipFile('c.zip', 'w')\n"
       "z.writestr('sub/b c.txt', 'bc'); z.writestr('sub/notes.txt', 'first'); z.writestr('sub/notes.txt', 'second')\n"
       "z.close()\"",
       true, nullptr, {u"Not extracted: sub/notes.txt (written over by a later entry of the same name)"},
       {{"sub/b c.txt", "bc"}, {"sub/notes.txt", "second"}}},
      {"zip whose central directory gives a wrong offset", "c.zip",
       "cd m && zip -q ../c.zip 'sub/b c.txt' sub/notes.txt && cd .. && python3 -c \"import struct\n"
       "d = bytearray(open('c.zip', 'rb').read()); e = d.rfind(b'PK\\\\x05\\\\x06')\n"
       "d[e + 16:e + 20] = struct.pack('<I', struct.unpack('<I', d[e + 16:e + 20])[0] + 7)\n"
       "open('c.zip', 'wb').write(d)\"",
       true, nullptr,
       // The engine finds each entry twice: by the central directory, which misses its data, and
       // by its local header, whose data comes out whole.
       {u"Not extracted: sub/b c.txt (unavailable data)", u"Not extracted: sub/notes.txt (headers error)"},
       {{"sub/b c.txt", "bc"}, {"sub/notes.txt", "first"}}},
      {"zip with a damaged entry", "c.zip",
       "cd m && zip -q -0 ../c.zip 'sub/b c.txt' sub/notes.txt && cd .. && python3 -c \"\n"
       "d = bytearray(open('c.zip', 'rb').read()); d[d.find(b'first')] ^= 0x20\n"
       "open('c.zip', 'wb').write(d)\"",
       true, nullptr, {u"Not extracted: sub/notes.txt (CRC failed)"}, {{"sub/b c.txt", "bc"}}},
      {"zip with a wrong password", "c.zip", "cd m && zip -q -P right ../c.zip 'sub/b c.txt' sub/notes.txt", true,
       u"wrong", {u"Error: Incorrect password? [3]"}, {}},
  };
  gOpenArchive.fEngineExtracts = 1;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    testing_arc::run(tree.path(), "rm -rf dest/* c.* && printf first > m/sub/notes.txt && " + c.make);
    wcscpy(gOpenArchive.szPath, utf8ToWide("T:\\" + std::string(c.archive)).c_str());
    gfArchiveEncrypted = c.password ? 1 : 0;
    ClearArchivePassword();
    if (c.password) wcscpy(gszArchivePassword, c.password);
    list(u"A:\\sub");
    std::vector<Answer> answers;
    if (c.tagged) {
      answers = {{u"Enter path", u"T:\\dest\r"}, {u"Automatically replace existing files?", u"n"}};
    } else {
      answers = {{u"as:", u"\r"}, {u"Enter path", u"T:\\dest\r"}};
    }
    // Each message is waited for by its first words (a long one takes two rows).
    for (const std::u16string& told : c.told) answers.push_back({std::u16string_view(told).substr(0, 30), u"\r"});
    if (c.tagged) {
      for (LONG i = 0; i < gView.count; ++i) TagEntry(nullptr, i);
      int row = 0, col = 0;
      answeringInTurn([&] { return ExtractTaggedArchiveFiles(&row, &col, 1), 0; }, answers);
    } else {
      answeringInTurn([&] { return (void)ExtractArchiveFile(slot("notes.txt"), 0, 0), 0; }, answers);
    }
    const size_t prompts = answers.size() - c.told.size();
    for (size_t k = 0; k < c.told.size(); ++k) {
      std::u16string text;
      if (prompts + k < seen.size())
        for (std::u16string row : seen[prompts + k]) {
          row.erase(row.find_last_not_of(u' ') + 1);
          row.erase(0, row.find_first_not_of(u' '));
          if (!row.empty()) text += row + u" ";
        }
      EXPECT_NE(std::u16string::npos, text.find(c.told[k])) << wideToUtf8(text);
    }
    std::map<std::string, std::string> disk;
    for (const auto& e : std::filesystem::recursive_directory_iterator(host("dest")))
      if (!e.is_directory()) disk[e.path().string().substr(host("dest/").size())] = readFile(e.path().string());
    EXPECT_EQ(c.disk, disk);
  }
  gfArchiveEncrypted = 0;
  ClearArchivePassword();
  gOpenArchive.fEngineExtracts = 0;
}

}  // namespace
