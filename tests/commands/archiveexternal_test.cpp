// The ARCHIVE command's external road: the shipped definitions run for real (a list file, names
// on the command line, the other list-file form), the list file's bytes in each encoding and the
// lines and working folder of each paths mode (through a stand-in archiver that copies the list
// file away), awkward names reaching the archive unchanged, and the command-line limit.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <set>
#include <string>

#include "archive/arcchoice.h"
#include "archive/archive_support.h"
#include "archive/archiver.h"
#include "commands/archiveops.h"
#include "commands/archiverun.h"
#include "commands/openarchive.h"
#include "commands/taggedlist_support.h"
#include "fs/pathsvc.h"
#include "platform/pathmap.h"
#include "platform/spawn.h"
#include "platform/winerror.h"
#include "ui/history.h"
#include "views/filelist.h"

namespace {

using testing_fs::readFile;
using Text = std::u16string;

class ArchiveExternal : public TaggedListTest {
 protected:
  void SetUp() override {
    TaggedListTest::SetUp();
    int code = 0;
    defs_ = LoadArchiverDefinitionsFrom(hostToDrivePath(std::string(QDR_SOURCE_DIR) + "/data/ARCHIVER.RO2").c_str(), &code);
    ASSERT_TRUE(defs_);
    mkdir(host("tmp").c_str(), 0755);
    mkdir(host("out").c_str(), 0755);
    wcscpy(gszRunTempDir, hostToDrivePath(host("tmp")).c_str());
    gfEngineWrites7z = 0;
    gfArcEncrypt = 0;
    gHistToggles.fArcDisplayOutput = 0;
    histFreeAll();
  }
  void TearDown() override {
    gpArcArchiver = nullptr;
    FreeArchiverList(defs_);
    gszRunTempDir[0] = 0;
    gfEngineWrites7z = -1;
    histFreeAll();
    TaggedListTest::TearDown();
  }
  ARCHIVERDEF* shipped(const char16_t* prefix) {
    for (ARCHIVERDEF* d = defs_; d; d = d->pNext)
      if (d->pszName.rfind(prefix, 0) == 0) return d;
    ADD_FAILURE() << "no shipped definition";
    return nullptr;
  }
  // A stand-in archiver whose add command copies the list file into out/ ('/' before "list"
  // makes the list file's word an absolute path); the archive word names an existing file.
  ARCHIVERDEF* copier(const Text& name, const Text& type) {
    stand_.pszName = name;
    stand_.pszType = type;
    stand_.pszAdd = lineFromHost("cp -t " + host("out")) + u" /list";
    stand_.pszAddPaths = stand_.pszAdd;
    testing_fs::writeFile(host("made.arc"), "");
    return &stand_;
  }
  // Runs the road with Enter at "Command:".
  CmdResult run(ARCHIVERDEF* def, const Text& typed, int paths) {
    gpArcArchiver = def;
    type(u"\r");
    return ArchiveWithArchiver(typed.c_str(), paths, 0, 0);
  }
  static std::string slt(const std::string& archive) {
    std::string out;
    EXPECT_TRUE(procRunCapture({"7z", "l", "-slt", "-ba", archive}, 60000, out)) << out;
    return out;
  }
  ARCHIVERDEF* defs_ = nullptr;
  ARCHIVERDEF stand_;
};

TEST_F(ArchiveExternal, ShippedArchiversWriteTheTaggedFiles) {
  for (const char* tool : {"7z", "zip", "arj"})
    if (!testing_arc::have(tool)) GTEST_SKIP() << "needs " << tool << " (scripts/deps.sh)";
  const struct {
    const char16_t* def;
    const char* folder;
    const char16_t* typed;
    const char* archive;
    bool lineBreak;  // names go on the command line, so a line break in one may too
  } cases[] = {
      {u"7-Zip 7z", "a", u"new.7z", "a/new.7z", false},  // "@list", UTF-8
      {u"Info-ZIP", "b", u"new", "b/new.zip", true},     // names as words; the type's extension added
      {u"Arj", "c", u"new.arj", "c/new.arj", false},     // "!list"
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.archive);
    std::map<std::string, std::string> files = {
        {"a b.txt", "blank"}, {"q\"uo'te.txt", "quotes"}, {"$(x).txt", "dollar"}, {"-dash.txt", "dash"}};
    if (c.lineBreak) files.emplace("new\nline.txt", "break");
    taggedFiles(c.folder, files);
    gfTaggedOperation = 1;
    ASSERT_EQ(CmdDone(), run(shipped(c.def), c.typed, ARC_PATHS_NONE));
    const std::string listing = slt(host(c.archive));
    for (const auto& [name, content] : files) {
      if (name.find('\n') != std::string::npos) {
        // 7z lists a line break as '_': the entry is read back by its exact name instead.
        std::string out;
        EXPECT_TRUE(procRunCapture({"unzip", "-p", host(c.archive), name}, 60000, out));
        EXPECT_EQ(content, out);
        continue;
      }
      EXPECT_NE(std::string::npos, listing.find("Path = " + name + "\n")) << name << listing;
    }
  }
}

// The shipped archivers that read a list file take its names as the file system's bytes: a name
// beyond ASCII is stored as it is named on disk.
TEST_F(ArchiveExternal, ShippedListFilesNameFilesBeyondAsciiByTheirBytes) {
  for (const char* tool : {"7z", "arj"})
    if (!testing_arc::have(tool)) GTEST_SKIP() << "needs " << tool << " (scripts/deps.sh)";
  const std::string kName = "caf\xc3\xa9.txt";
  const struct {
    const char16_t* def;
    const char* folder;
    const char16_t* typed;
    std::vector<std::string> lister;  // the archiver's own listing, the archive's path appended
  } cases[] = {
      {u"7-Zip 7z", "a", u"new.7z", {"7z", "l", "-ba"}},
      {u"Arj", "c", u"new.arj", {"arj", "l"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(wideToUtf8(c.def));
    taggedFiles(c.folder, {{kName, "accent"}});
    gfTaggedOperation = 1;
    ASSERT_EQ(CmdDone(), run(shipped(c.def), c.typed, ARC_PATHS_NONE));
    std::vector<std::string> lister = c.lister;
    lister.push_back(host(std::string(c.folder) + "/" + wideToUtf8(c.typed)));
    std::string out;
    EXPECT_TRUE(procRunCapture(lister, 60000, out)) << out;
    EXPECT_NE(std::string::npos, out.find(kName)) << out;
  }
}

TEST_F(ArchiveExternal, ListFileBytesInEachEncoding) {
  const struct {
    const char16_t* name;
    const char16_t* type;
    std::string bytes;
  } cases[] = {
      {u"Wide [LFN,W]", u"XX", std::string("\xFF\xFE", 2) + std::string("\xE4\0 \0b\0\n\0", 8)},
      {u"Utf [LFN,U]", u"XX", "\xC3\xA4 b\n"},
      // A flag counts wherever it stands behind the first '[', whatever separates the flags.
      {u"Utf [LFN,UNICODE]", u"XX", "\xC3\xA4 b\n"},
      {u"Utf [LFN U]", u"XX", "\xC3\xA4 b\n"},
      {u"Utf [LFN] [U]", u"XX", "\xC3\xA4 b\n"},
      {u"Ansi [LFN]", u"ZIP", "\xC3\xA4 b\n"},  // the ANSI page here is UTF-8
      {u"Oem [LFN]", u"XX", "\x84 b\n"},        // page 437
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(wideToUtf8(c.name));
    taggedFiles("e", {{"\xC3\xA4 b", "x"}});
    ASSERT_EQ(CmdDone(), run(copier(c.name, c.type), hostToDrivePath(host("made.arc")), ARC_PATHS_NONE));
    // Without paths the list names each file by its whole path: compare the name part.
    const std::string copied = readFile(host("out/list.$$$"));
    const std::string prefix = c.bytes.substr(0, c.name[0] == u'W' ? 2 : 0);
    std::string expected = prefix;
    if (c.name[0] == u'W') {
      for (char ch : host("e/")) expected += ch, expected += '\0';
      expected += c.bytes.substr(2);
    } else {
      expected += host("e/") + c.bytes;
    }
    EXPECT_EQ(expected, copied);
  }
}

TEST_F(ArchiveExternal, PathsModesCutTheLinesAndChooseTheFolder) {
  mkdir(host("top").c_str(), 0755);
  taggedFiles("top", {});
  mkdir(host("top/cur").c_str(), 0755);
  testing_fs::writeFile(host("top/cur/f.txt"), "f");
  FreeFileList();
  ASSERT_TRUE(LogVolume(0));
  gView.psi = FindNodeByPath(u"T:\\top\\cur", nullptr, 1);
  ASSERT_TRUE(gView.psi);
  BuildDirFileList(FALSE);
  ASSERT_EQ(1, gView.count);
  const std::string root = host("");
  const struct {
    int mode;
    const char16_t* flags;
    std::string line;
    std::string folder;  // the folder the archiver runs in, host form
  } cases[] = {
      {ARC_PATHS_RELATIVE, u"R [LFN,U]", "f.txt\n", host("top/cur")},
      {ARC_PATHS_CURRENT, u"C [LFN,U]", "cur/f.txt\n", host("top")},
      {ARC_PATHS_FULL, u"F [LFN,U]", host("top/cur/f.txt") + "\n", host("top/cur")},
      {ARC_PATHS_FULL, u"N [LFN,U,NAP]", "top/cur/f.txt\n", root.substr(0, root.size() - 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(wideToUtf8(c.flags));
    ASSERT_EQ(CmdDone(), run(copier(c.flags, u"XX"), hostToDrivePath(host("made.arc")), c.mode));
    EXPECT_EQ(c.line, readFile(host("out/list.$$$")));
    HostPath folder;
    ASSERT_EQ(0u, pathToHost(gszArcWorkDir, folder));
    EXPECT_EQ(c.folder, folder.path);
  }
}

TEST_F(ArchiveExternal, ThePasswordGoesIntoItsWordAndNeverIntoTheHistory) {
  if (!testing_arc::have("7z")) GTEST_SKIP() << "needs p7zip-full";
  taggedFiles("p", {{"secret.txt", "s"}});
  gpArcArchiver = shipped(u"7-Zip 7z");
  gfArcEncrypt = 1;
  // A blank and a quote in the password stay in its word; a first confirmation that differs is
  // asked again.
  type(u"\ra b'c\rother\r\ra b'c\ra b'c\r");
  EXPECT_EQ(CmdDone(), ArchiveWithArchiver(u"locked.7z", ARC_PATHS_NONE, 0, 0));
  EXPECT_EQ(0u, waitingInput()) << "every key was read";
  gfArcEncrypt = 0;
  std::string out;
  EXPECT_TRUE(procRunCapture({"7z", "t", "-pa b'c", host("p/locked.7z")}, 60000, out)) << out;
  EXPECT_FALSE(procRunCapture({"7z", "t", "-pwrong", host("p/locked.7z")}, 60000, out));
  const HISTLIST* list = histListOfKind(HIST_ARCCMD);
  ASSERT_TRUE(list && list->n == 1);
  const Text kept = list->items[0] + 1;
  EXPECT_NE(Text::npos, kept.find(u"-p%s")) << wideToUtf8(kept);
  EXPECT_EQ(Text::npos, kept.find(u"a b'c"));
}

TEST_F(ArchiveExternal, TooManyNamesForTheCommandLine) {
  std::map<std::string, std::string> files;
  for (int i = 0; i < 100; ++i) files.emplace("a rather long file name number " + std::to_string(i) + ".txt", "x");
  taggedFiles("m", files);
  gfTaggedOperation = 1;
  gpArcArchiver = shipped(u"Info-ZIP");
  EXPECT_EQ(CmdSkipped(), answering([&] { return ArchiveWithArchiver(u"many.zip", ARC_PATHS_NONE, 0, 0); },
                         {{u"Command:", u"\r"}, {u"Too many tagged files to process", u"\r"}}));
  struct stat st;
  EXPECT_NE(0, stat(host("m/many.zip").c_str(), &st));
}

// An archiver run: a program that is not there is told with its word and nothing runs; a failing
// one is told with its code and adds nothing to the tree; one that wrote the archive under the
// name it was given, with the extension added for it in lower case, or without that extension,
// has that file added. The list file goes in every case.
TEST_F(ArchiveExternal, ArchiverRunsAreToldAndTheirArchiveLogged) {
  taggedFiles("r", {{"f.txt", "f"}});
  struct Case {
    const char* line;
    const char* made;   // the file the program makes (its one word), or none
    const char* given;  // the new archive's name as the command gave it
    std::vector<Answer> waits;
    CmdResult result;
    const char* logged;  // the name that joins the folder's entries, or none
  };
  const Case cases[] = {
      {"no-such-archiver -a", nullptr, "r/a.zip",
       {{u"Archiver error: [1] - Archiver not found - Check PATH", u"\r"}}, CmdFailed(ERROR_FILE_NOT_FOUND), nullptr},
      {"false", nullptr, "r/b.zip", {{u"Archiver returned [1]", u"\r"}}, CmdFailed(1), nullptr},
      {"touch", "r/c", "r/c.zip", {}, CmdDone(), "c"},
      {"touch", "r/d.zip", "r/d.zip", {}, CmdDone(), "d.zip"},
      {"touch", "r/e.zip", "r/e.ZIP", {}, CmdDone(), "e.zip"},  // the type word's case changed
  };
  for (const Case& c : cases) {
    ARCHIVERRUN run;
    run.line = lineFromHost(c.line);
    if (c.made) run.words.push_back(host(c.made));
    run.newArchive = hostToDrivePath(host(c.given));
    run.listFile = hostToDrivePath(host("tmp/list.lst"));
    testing_fs::writeFile(host("tmp/list.lst"), "f.txt\n");
    EXPECT_EQ(c.result, answering([&] { return StartArchiverRun(run, 0); }, c.waits)) << c.line;
    if (c.line == std::string("no-such-archiver -a")) { EXPECT_TRUE(seenText(0, u"[no-such-archiver]")); }
    EXPECT_FALSE(testing_fs::exists(host("tmp/list.lst"))) << c.line;
    listFolder(u"T:\\r");
    std::set<std::string> names;
    for (LONG i = 0; i < gView.count; ++i) names.insert(nameAt(i));
    std::set<std::string> want = {"f.txt"};
    for (const Case& before : cases) {
      if (before.logged) want.insert(before.logged);
      if (&before == &c) break;
    }
    EXPECT_EQ(want, names) << c.line;
  }
}

// An archiver that runs hidden runs in busy mode (the spinner turns while the screen stands still),
// which ends with the run. The archiver here reads a pipe that the test closes once it saw busy
// mode, or gave up waiting for it.
TEST_F(ArchiveExternal, AHiddenRunIsBusyUntilTheArchiverEnds) {
  ASSERT_EQ(0, mkfifo(host("tmp/pipe").c_str(), 0600));
  ARCHIVERRUN run;
  run.line = u"cat";
  run.words.push_back(host("tmp/pipe"));
  gHistToggles.fArcDisplayOutput = 0;
  CmdResult result = CmdSkipped();
  std::thread archiver([&] { result = StartArchiverRun(run, 0); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!gfBusy && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  const bool busyWhileRunning = gfBusy != 0;
  const int end = ::open(host("tmp/pipe").c_str(), O_WRONLY);
  ::close(end);
  archiver.join();
  EXPECT_TRUE(busyWhileRunning);
  EXPECT_EQ(CmdDone(), result);
  EXPECT_EQ(0, gfBusy.load());
}

// A background run is finished on the main thread at its next key read: a failing archiver's
// error takes a key there (the Enter typed for it; the read then gives the key after it), a run
// that wrote the archive adds it to the tree; the list file goes either way. The key is typed
// once the run's thread has woken the key reader, so that the wake comes first.
TEST_F(ArchiveExternal, ABackgroundRunIsFinishedAtTheNextKeyRead) {
  taggedFiles("g", {{"f.txt", "f"}});
  struct Case {
    const char* line;
    const char* made;
    const char16_t* typed;
    const char* logged;
  };
  const Case cases[] = {
      {"false", nullptr, u"\rx", nullptr},
      {"touch", "g/new", u"x", "new"},
  };
  for (const Case& c : cases) {
    ARCHIVERRUN run;
    run.line = lineFromHost(c.line);
    if (c.made) run.words.push_back(host(c.made));
    run.newArchive = hostToDrivePath(host("g/new"));
    run.listFile = hostToDrivePath(host("tmp/list.lst"));
    testing_fs::writeFile(host("tmp/list.lst"), "f.txt\n");
    EXPECT_EQ(CmdDone(), StartArchiverRun(run, 1)) << c.line;
    DWORD events = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (GetNumberOfConsoleInputEvents(ghConIn, &events) && !events && std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    ASSERT_NE(0u, events) << c.line << ": the run's thread never woke the key reader";
    type(c.typed);
    EXPECT_EQ(KEYCODE(u'x'), kbdGetKey(0, 0)) << c.line;
    EXPECT_FALSE(testing_fs::exists(host("tmp/list.lst"))) << c.line;
    listFolder(u"T:\\g");
    std::set<std::string> names;
    for (LONG i = 0; i < gView.count; ++i) names.insert(nameAt(i));
    EXPECT_EQ(c.logged != nullptr, names.count("new") == 1) << c.line;
  }
}

// A command that cannot be split into words, and a name bound for the list file that no line
// names exactly, are told and run nothing; no list file is left behind.
TEST_F(ArchiveExternal, AnUnsplittableCommandOrANameNoListLineHoldsRunsNothing) {
  const struct {
    const char* folder;
    const char* file;
    const char16_t* add;
    const char16_t* told;
    CmdResult result;
  } cases[] = {
      {"quote", "f.txt", u"cp 'open", u"Cannot parse Archiver command", CmdFailed(ERROR_INVALID_PARAMETER)},
      {"break", "a\nb.txt", u"cp -t out /list", u"A name with a line break cannot go into the list file", CmdSkipped()},
      // The archiver trims its lines ("b.txt" would be stored), and a name byte that is no UTF-8
      // has no line in a UTF-8 list.
      {"blank", "b.txt ", u"cp -t out /list", u"The list file cannot name this file exactly: b.txt ", CmdSkipped()},
      {"bytes", "bad\xffname", u"cp -t out /list", u"The list file cannot name this file exactly: bad", CmdSkipped()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    taggedFiles(c.folder, {{c.file, "f"}});
    gfTaggedOperation = 1;
    ARCHIVERDEF* def = copier(u"U [LFN,U]", u"XX");
    def->pszAdd = def->pszAddPaths = c.add;
    gpArcArchiver = def;
    EXPECT_EQ(c.result, answering([] { return ArchiveWithArchiver(u"made.arc", ARC_PATHS_NONE, 0, 0); },
                                  {{u"Command:", u"\r"}, {c.told, u"\r"}}));
    EXPECT_FALSE(testing_fs::exists(host("tmp/list.$$$")));
    EXPECT_FALSE(testing_fs::exists(host("out/list.$$$")));
  }
}

TEST_F(ArchiveExternal, EscAtTheCommandRunsNothing) {
  taggedFiles("n", {{"f.txt", "f"}});
  gpArcArchiver = shipped(u"7-Zip 7z");
  type(u"\x1b");
  EXPECT_EQ(CmdCancelled(), ArchiveWithArchiver(u"none.7z", ARC_PATHS_NONE, 0, 0));
  struct stat st;
  EXPECT_NE(0, stat(host("n/none.7z").c_str(), &st));
}

}  // namespace
