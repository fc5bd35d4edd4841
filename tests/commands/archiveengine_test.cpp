// The ARCHIVE command's built-in road on real folders with the real engine: every format read
// back by the archivers' own tools, the names the paths modes store, passwords the tools accept,
// the newest member's time, the self-extracting program run, the replace question, a file that
// cannot be read, and a full volume that leaves the old archive as it was.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <filesystem>
#include <random>
#include <set>
#include <string>

#include "common/branchlist.h"
#include "archive/arcchoice.h"
#include "archive/szengine.h"
#include "commands/archiveops.h"
#include "commands/taggedlist_support.h"
#include "platform/pathmap.h"
#include "platform/spawn.h"
#include "platform/winerror.h"
#include "ui/help.h"
#include "ui/history.h"
#include "ui/hooks.h"
#include "views/filelist.h"

namespace {

using testing_fs::readFile;
using testing_fs::writeFile;
using Text = std::u16string;

// Shared ground for the tests: the archive settings are process-wide globals, so they are reset
// both before and after each test. Otherwise an encrypted or ZipCrypto run would change the tests
// after it.
class ArchiveEngine : public TaggedListTest {
 protected:
  void SetUp() override {
    TaggedListTest::SetUp();
    // GTEST_SKIP returns from SetUp at once and the test body does not run, so the settings below
    // are left alone. TearDown still runs, which is why it resets them itself.
    if (szLoadEngine() != 0) GTEST_SKIP() << "no archive engine (p7zip-full, scripts/deps.sh)";
    gArcLevel = 3;
    gfArcEncrypt = gfArcZipCrypto = gfArcTimeNewest = 0;
    histFreeAll();
  }
  void TearDown() override {
    gArcFormat = -1;
    gfArcEncrypt = gfArcZipCrypto = gfArcTimeNewest = 0;
    histFreeAll();
    TaggedListTest::TearDown();
  }
  // Three tagged files in a new folder T:\<folder>.
  void threeFiles(const std::string& folder = "d") {
    // The contents matter later: the self-extracting test compares the 5000 letters of two.txt and
    // the text of one.txt with what comes out.
    taggedFiles(folder, {{"one.txt", "first file"}, {"two.txt", std::string(5000, 't')}, {"three.bin", "3"}});
    gfTaggedOperation = 1;
  }
  // Runs the command as the user's choice of format would: the format goes through the global
  // gArcFormat, the rest through arguments. The name is passed as typed, so an extension or a full
  // path in it is the command's to handle.
  CmdResult archive(int format, const Text& name, int paths = ARC_PATHS_NONE, int encrypt = 0) {
    gArcFormat = format;
    return ArchiveWithEngine(name.c_str(), paths, encrypt, 5, 0);
  }
  // The output of a tool and whether it ended with 0.
  static bool tool(const std::vector<std::string>& argv, std::string* out = nullptr) {
    // The text is handed over even when the tool fails, so callers can print what it said in the
    // failure message.
    std::string text;
    const bool ok = procRunCapture(argv, 60000, text);
    if (out) *out = text;
    return ok;
  }
  // The item paths `7z l -slt` lists.
  static std::set<std::string> listed(const std::string& archive) {
    // The -ba switch drops the header, which has a "Path = " line of its own for the archive.
    // EXPECT is used because ASSERT cannot stand in a function that returns a value.
    std::string out;
    EXPECT_TRUE(tool({"7z", "l", "-slt", "-ba", archive}, &out)) << out;
    std::set<std::string> names;
    // "Path = " is 7 characters. For "Path = one.txt" with at = 0 the line ends at 14, so 14 - 0 -
    // 7 = 7 characters are taken: "one.txt". Names that hold a line break would be cut here.
    for (size_t at = out.find("Path = "); at != std::string::npos; at = out.find("Path = ", at + 1))
      names.insert(out.substr(at + 7, out.find('\n', at) - at - 7));
    return names;
  }
};

TEST_F(ArchiveEngine, EveryBuiltInFormatHoldsTheThreeFiles) {
  // The rows cover three ways to type a name: without an extension, where the format's own is
  // added ("backup" becomes backup.tar.gz), with one, which is kept (all.txz), and as a full path,
  // which puts the archive outside the folder of the tagged files.
  const struct {
    int format;
    const char16_t* typed;
    const char* file;
    bool throughTar;  // a compressed tar: its listing through tar
  } cases[] = {
      {ARC_FORMAT_ZIP, u"all", "f1/all.zip", false},          {ARC_FORMAT_7Z, u"all", "f2/all.7z", false},
      {ARC_FORMAT_TAR, u"all", "f4/all.tar", false},          {ARC_FORMAT_TGZ, u"backup", "f5/backup.tar.gz", true},
      {ARC_FORMAT_TXZ, u"all.txz", "f6/all.txz", true},       {ARC_FORMAT_TBZ, u"all", "f7/all.tar.bz2", true},
      {ARC_FORMAT_ZIP, u"T:\\elsewhere.zip", "elsewhere.zip", false},
  };
  const std::set<std::string> three = {"one.txt", "two.txt", "three.bin"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // The first two characters name the source folder: "f1/all.zip" gives f1. The last row gives
    // "el", a folder for the sources only, as its archive goes to T:\.
    threeFiles(std::string(c.file).substr(0, 2));
    ASSERT_EQ(CmdDone(), archive(c.format, c.typed));
    const std::string path = host(c.file);
    // For a compressed tar, 7z would list only the one tar inside, not the three files, so tar
    // does the listing.
    if (c.throughTar) {
      std::string out;
      ASSERT_TRUE(tool({"tar", "-tf", path}, &out)) << out;
      std::set<std::string> names;
      // Each name ends at a line feed: in "one.txt\ntwo.txt\n" end is 7, then at is 8 and end 15.
      // The loop stops when no line feed is left.
      for (size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1)
        names.insert(out.substr(at, end - at));
      EXPECT_EQ(three, names);
    } else {
      EXPECT_EQ(three, listed(path));
    }
    // Listing reads names only; the test command unpacks the data and checks it against the stored
    // checksums.
    std::string out;
    EXPECT_TRUE(tool({"7z", "t", "-bd", path}, &out)) << out;
  }
}

TEST_F(ArchiveEngine, PathsModesStoreTheFoldersBelowTheirCut) {
  mkdir(host("x").c_str(), 0755);
  mkdir(host("x/data").c_str(), 0755);
  mkdir(host("x/data/a").c_str(), 0755);
  writeFile(host("x/data/a/b.txt"), "b");
  writeFile(host("x/data/c.txt"), "c");
  DISKINFO* pdi = nullptr;
  ASSERT_EQ(0, AddVolume(u'T', 1, &pdi, 1));
  ASSERT_TRUE(LogVolume(0));
  // A fatal failure inside the helper returns only from the helper, so the macro is needed to stop
  // this test as well.
  ASSERT_NO_FATAL_FAILURE(testing_fs::ListBranchAllTagged(u"T:\\x\\data", 2));
  gfTaggedOperation = 1;
  // For b.txt the modes keep ever more of T:\x\data\a\b.txt: the bare name, the part below the
  // listed folder data, the part from data on, and the whole path without its drive. The archives
  // land in data too, yet the earlier ones must not turn up as members of the later ones.
  const struct {
    int mode;
    const char16_t* name;
    std::set<std::string> stored;
  } cases[] = {
      {ARC_PATHS_NONE, u"none.zip", {"b.txt", "c.txt"}},
      {ARC_PATHS_RELATIVE, u"relative.zip", {"a/b.txt", "c.txt"}},
      {ARC_PATHS_CURRENT, u"current.zip", {"data/a/b.txt", "data/c.txt"}},
      {ARC_PATHS_FULL, u"full.zip", {"x/data/a/b.txt", "x/data/c.txt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    ASSERT_EQ(CmdDone(), archive(ARC_FORMAT_ZIP, c.name, c.mode));
    EXPECT_EQ(c.stored, listed(host("x/data/" + std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)))));
  }
  // The pane outlives the test, so it is put back to the directory view for the tests that follow.
  gaUiPane[0].viewMode = VIEW_DIRECTORY;
}

// Files whose names a Windows name could not be, tagged beside files whose names differ only by
// a last '.' or blank: each goes into the archive under its own name with its own data, and the
// format's own tool gives the names' bytes back.
TEST_F(ArchiveEngine, EveryFileKeepsItsOwnNameAndData) {
  // The first literal is split because a hex escape takes every hex digit after it, and the b of
  // "bytes" would be read as part of \xFE. The pairs "dot", "dot." and "blank", "blank " would
  // become one file under Windows name rules.
  const std::string kNames[] = {
      "bad\xFF\xFE" "bytes.txt", "line\nbreak.txt", "say \"hi\".txt", "star*.txt", "what?.txt", "-leading.txt",
      "dot", "dot.", "blank", "blank ",
  };
  std::map<std::string, std::string> files;
  // The data holds the file's own name, so two members with their contents swapped would be
  // noticed, not just a missing one.
  for (const std::string& name : kNames) files[name] = "data of [" + name + "]";
  const struct {
    int format;
    const char* folder;
    const char16_t* typed;
    const char* file;
    const char* tool;
  } cases[] = {
      {ARC_FORMAT_ZIP, "o1", u"odd", "odd.zip", "7z"},
      {ARC_FORMAT_7Z, "o2", u"odd", "odd.7z", "7z"},
      {ARC_FORMAT_TAR, "o3", u"odd", "odd.tar", "tar"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    taggedFiles(c.folder, files);
    gfTaggedOperation = 1;
    ASSERT_EQ(CmdDone(), archive(c.format, c.typed));
    // Unpacking goes to a folder of its own, o1-x beside o1, so the comparison reads the archive's
    // files and not the sources. From here on the local string archive hides the method of the
    // same name.
    const std::string archive = host(c.folder + std::string("/") + c.file), out = host(c.folder + std::string("-x"));
    mkdir(out.c_str(), 0755);
    std::string said;
    ASSERT_TRUE(std::string(c.tool) == "7z" ? tool({"7z", "x", "-bd", "-y", "-o" + out, archive}, &said)
                                            : tool({"tar", "-xf", archive, "-C", out}, &said))
        << said;
    for (const std::string& name : kNames) EXPECT_EQ(files[name], readFile(out + "/" + name)) << name;
  }
}

TEST_F(ArchiveEngine, EncryptedArchivesOpenWithTheirPasswordOnly) {
  const struct {
    int format;
    BYTE zipCrypto;
    const char* file;
    bool unzipToo;  // ZipCrypto: Info-ZIP reads it as well
  } cases[] = {
      {ARC_FORMAT_ZIP, 0, "d1/aes.zip", false},
      {ARC_FORMAT_ZIP, 1, "d2/zc.zip", true},
      {ARC_FORMAT_7Z, 0, "d3/aes.7z", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    threeFiles(std::string(c.file).substr(0, std::string(c.file).find('/')));
    gfArcZipCrypto = c.zipCrypto;
    // A first pair that differs is asked again after the error.
    type(u"one\rtwo\r\rpa ss\rpa ss\r");
    // "d1/aes.zip" without its first three characters is "aes.zip", the name typed into the
    // command; the folder part was used for the sources.
    const std::string name = std::string(c.file).substr(3);
    ASSERT_EQ(CmdDone(), archive(c.format, Text(name.begin(), name.end()), ARC_PATHS_NONE, 1));
    // Nothing left over means the error took one Return and the second pair was accepted without a
    // further prompt.
    EXPECT_EQ(0u, waitingInput()) << "every key was read";
    std::string out;
    EXPECT_TRUE(tool({"7z", "t", "-bd", "-ppa ss", host(c.file)}, &out)) << out;
    // The wrong password has to fail as well: 7z ignores a password it does not need, so an
    // archive left unencrypted would pass the check above.
    EXPECT_FALSE(tool({"7z", "t", "-bd", "-pwrong", host(c.file)}, &out));
    if (c.unzipToo) {
      EXPECT_TRUE(tool({"unzip", "-t", "-P", "pa ss", host(c.file)}, &out)) << out;
    }
  }
}

TEST_F(ArchiveEngine, TheHistoryKeepsThePseudoCommandAndNeverThePassword) {
  threeFiles();
  // This test calls the command without the archive() helper, so it sets the format itself, and
  // encryption comes from the global instead of an argument. Level 5 is what the expected text
  // calls ultra.
  gArcFormat = ARC_FORMAT_ZIP;
  gfArcEncrypt = 1;
  gArcLevel = 5;
  type(u"s3cret\rs3cret\r");
  ASSERT_EQ(CmdDone(), ArchiveWithEngineChoice(u"h.zip", ARC_PATHS_NONE, 0));
  const HISTLIST* list = histListOfKind(HIST_ARCCMD);
  // SetUp emptied the history, so a single entry can only come from this run. The ASSERT also
  // guards the access to items[0] below.
  ASSERT_TRUE(list && list->n == 1);
  // The text starts after the item's first character. Comparing the whole of it, not a part, is
  // what proves that the password is nowhere in it.
  EXPECT_EQ(u"7-Zip built in: .zip, level ultra, aes", Text(list->items[0] + 1));
}

TEST_F(ArchiveEngine, TimeNewestGivesTheArchiveItsNewestMembersTime) {
  threeFiles();
  const time_t y2001 = 978307200 + 86400 * 40, y1999 = 915148800;
  // The newest time belongs to the middle file, so taking the time of the first or the last one in
  // this list would fail.
  for (const auto& [file, when] : {std::pair{"d/one.txt", y1999}, {"d/two.txt", y2001}, {"d/three.bin", y1999}}) {
    struct utimbuf t = {when, when};
    ASSERT_EQ(0, utime(host(file).c_str(), &t));
  }
  gfArcTimeNewest = 1;
  ASSERT_EQ(CmdDone(), archive(ARC_FORMAT_7Z, u"dated"));
  struct stat st;
  ASSERT_EQ(0, stat(host("d/dated.7z").c_str(), &st));
  EXPECT_EQ(y2001, st.st_mtime);
}

TEST_F(ArchiveEngine, AnExeUnpacksItselfWhenRun) {
  gfArcSfxSearched = 0;
  if (!arcFindSfxModule()) GTEST_SKIP() << "no self-extractor module (p7zip-full puts 7zCon.sfx beside 7z.so)";
  threeFiles();
  // The old program makes the replace question appear, which the queued y answers. It also has no
  // execute bits to lend, so those checked below must come from the new file.
  writeFile(host("d/self.exe"), "an old program");
  type(u"y");
  ASSERT_EQ(CmdDone(), archive(ARC_FORMAT_SFX, u"self.exe"));
  struct stat st;
  ASSERT_EQ(0, stat(host("d/self.exe").c_str(), &st));
  EXPECT_TRUE(st.st_mode & S_IXUSR) << "the module's execute bits";
  const std::string bytes = readFile(host("d/self.exe"));
  HostPath modulePath;
  ASSERT_EQ(0u, pathToHost(arcFindSfxModule(), modulePath));
  const std::string module = readFile(modulePath.path);
  EXPECT_EQ(0u, bytes.find(module)) << "the module first, then the archive";
  EXPECT_NE(0, access(host("d/self.exe.7z.$$$").c_str(), F_OK)) << "the temporary archive is gone";
  mkdir(host("out").c_str(), 0755);
  std::string out;
  // The archive itself is the program started here; it unpacks into out, away from the sources.
  ASSERT_TRUE(tool({host("d/self.exe"), "-y", "-o" + host("out")}, &out)) << out;
  EXPECT_EQ(std::string(5000, 't'), readFile(host("out/two.txt")));
  EXPECT_EQ("first file", readFile(host("out/one.txt")));
  gfArcSfxSearched = 0;
}

TEST_F(ArchiveEngine, AnExistingArchiveIsReplacedOnlyAfterYes) {
  threeFiles();
  writeFile(host("d/old.7z"), "old bytes");
  // The order matters: both refusals come first, since the yes overwrites the old bytes that they
  // are checked against.
  const struct {
    const char16_t* answer;
    CmdResult result;
    bool replaced;
  } cases[] = {{u"n", CmdCancelled(), false}, {u"\x1b", CmdCancelled(), false}, {u"y", CmdDone(), true}};
  for (const auto& c : cases) {
    CmdResult r = CmdFailed(0);
    // The comma makes the lambda store the command's result in r and then return 0.
    whenShown([&] { return r = archive(ARC_FORMAT_7Z, u"old.7z"), 0; }, gyMsg, u"Warning: Replace existing archive?",
              c.answer);
    EXPECT_EQ(c.result, r);
    EXPECT_EQ(c.replaced, readFile(host("d/old.7z")) != "old bytes");
  }
  EXPECT_EQ((std::set<std::string>{"one.txt", "two.txt", "three.bin"}), listed(host("d/old.7z")));
}

// F1 at the question opens the help of the ARCHIVE command, which its label offers, on the line
// that tells how to add to an existing archive; the question then waits on.
TEST_F(ArchiveEngine, HelpAtTheReplaceQuestionTellsHowToAdd) {
  threeFiles();
  writeFile(host("d/old.7z"), "old bytes");
  // The hook lambdas capture nothing, so what they share with the test is static. Statics keep
  // their values, hence the fresh assignments below.
  static std::u16string helpPath;
  static DWORD opened;
  helpPath = hostToDrivePath(std::string(QDR_SOURCE_DIR) + "/data/QDR.HLP");
  opened = 0;
  const auto savedPath = gHelpHooks.filePath;
  const auto savedView = gHelpHooks.viewFile;
  gHelpHooks.filePath = [] { return helpPath; };
  gHelpHooks.viewFile = [](const WCHAR*, DWORD offset) { opened = offset; };
  CmdResult r = CmdFailed(0);
  whenShown([&] { return r = archive(ARC_FORMAT_7Z, u"old.7z"), 0; }, gyMsg, u"Warning: Replace existing archive?",
            [] {
              pressVk(VK_F1);
              type(u"n");
            });
  // The hooks are put back before the checks, because a failing ASSERT leaves the test at once.
  gHelpHooks.filePath = savedPath;
  gHelpHooks.viewFile = savedView;
  EXPECT_EQ(CmdCancelled(), r);
  EXPECT_NE(std::u16string::npos, shown[gyMsg].find(u"F1 Help")) << wideToUtf8(shown[gyMsg]);
  const std::string help = readFile(std::string(QDR_SOURCE_DIR) + "/data/QDR.HLP");
  // An offset past the end would make substr throw, so it is checked first. The topic then runs
  // from the opened offset to the next " 3.", which ties the help line to the place F1 opened.
  ASSERT_LT(opened, help.size());
  const std::string topic = help.substr(opened, help.find(" 3.", opened) - opened);
  EXPECT_NE(std::string::npos, topic.find("to add the files to an existing archive")) << topic;
  EXPECT_EQ("old bytes", readFile(host("d/old.7z")));
}

TEST_F(ArchiveEngine, AFileThatCannotBeReadIsLeftOutAndTold) {
  // A link among three files whose target goes after the listing: it dangles when archived.
  writeFile(host("target.txt"), "t");
  mkdir(host("d").c_str(), 0755);
  ASSERT_EQ(0, symlink(host("target.txt").c_str(), host("d/link.txt").c_str()));
  taggedFiles("d", {{"one.txt", "1"}, {"two.txt", "2"}});
  // The link counts as a file while its target still exists; only after that is the target
  // removed.
  ASSERT_EQ(3, gView.count);
  ASSERT_EQ(0, unlink(host("target.txt").c_str()));
  gfTaggedOperation = 1;
  // A file left out is reported but does not fail the command: the result is still done, and the
  // other two are stored.
  EXPECT_EQ(CmdDone(), answering([&] { return archive(ARC_FORMAT_ZIP, u"some"); },
                         {{u"1 file could not be read, left out", u"\r"}}));
  EXPECT_EQ((std::set<std::string>{"one.txt", "two.txt"}), listed(host("d/some.zip")));
}

// The run's own files beside the archive (the engine's new archive, the tar of a compressed tar,
// the self-extractor's 7z archive and its assembly) take names that are free: files of the user's
// that stand under the first names tried stay as they were, and nothing of the run is left.
TEST_F(ArchiveEngine, FilesStandingUnderTheRunsTemporaryNamesAreKept) {
  threeFiles();
  mkdir(host("out").c_str(), 0755);
  gfArcSfxSearched = 0;
  // Each row lists the names a run would try first. The formats built in two steps need more: for
  // w.tar.gz the tar in between is w.tar.gz.qtar, which has a temporary name of its own.
  const struct {
    int format;
    const char* archive;
    std::vector<std::string> standing;
  } cases[] = {
      {ARC_FORMAT_ZIP, "w.zip", {"w.zip.qtmp"}},
      {ARC_FORMAT_TGZ, "w.tar.gz", {"w.tar.gz.qtmp", "w.tar.gz.qtar", "w.tar.gz.qtar.qtmp"}},
      {ARC_FORMAT_SFX, "w.exe", {"w.exe.qtmp", "w.exe.7z.$$$", "w.exe.7z.$$$.qtmp"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.archive);
    if (c.format == ARC_FORMAT_SFX && !arcFindSfxModule()) continue;  // no self-extractor module here
    for (const std::string& name : c.standing) writeFile(host("out/" + name), "the user's " + name);
    const Text typed = u"T:\\out\\" + Text(c.archive, c.archive + strlen(c.archive));
    ASSERT_EQ(CmdDone(), archive(c.format, typed));
    for (const std::string& name : c.standing) EXPECT_EQ("the user's " + name, readFile(host("out/" + name)));
    std::string out;
    EXPECT_TRUE(tool({"7z", "t", "-bd", host(std::string("out/") + c.archive)}, &out)) << out;
    std::set<std::string> names;
    // The archives go to out while the sources stay in d, so once the standing files are taken
    // away, the archive must be the only name here.
    for (const auto& e : std::filesystem::directory_iterator(host("out"))) names.insert(e.path().filename().string());
    for (const std::string& name : c.standing) names.erase(name);
    EXPECT_EQ(std::set<std::string>{c.archive}, names) << "nothing of the run is left";
    std::filesystem::remove_all(host("out"));
    mkdir(host("out").c_str(), 0755);
  }
  gfArcSfxSearched = 0;
}

TEST_F(ArchiveEngine, AFullVolumeLeavesTheOldArchiveAsItWas) {
  if (!tree.mountFs("small", "tmpfs", "size=64k")) GTEST_SKIP() << "no mounts here (root and a mount namespace needed)";
  // Random bytes do not compress, so 400000 of them cannot fit on a volume of 64k, while 5000
  // equal letters would. The fixed seed gives the same bytes in every run.
  std::mt19937 random(7);
  std::string noise(400000, '\0');
  for (char& c : noise) c = char(random());
  taggedFiles("d", {{"big.bin", noise}});
  gfTaggedOperation = 1;
  const std::string old = "an old archive the new one must not destroy";
  writeFile(host("small/keep.7z"), old);
  // The yes comes before the failure, so the old archive has to survive even though its
  // replacement was agreed to.
  EXPECT_EQ(CmdFailed(ERROR_WRITE_FAULT),
            answering([&] { return archive(ARC_FORMAT_7Z, u"T:\\small\\keep.7z"); },
                      {{u"Warning: Replace existing archive?", u"y"}, {u"Cannot write the archive", u"\r"}}));
  EXPECT_EQ(old, readFile(host("small/keep.7z")));
  // The unfinished new archive must be gone too, or it would go on filling the small volume.
  std::set<std::string> left;
  for (const char* n : {"keep.7z.qtmp"})
    if (access(host(std::string("small/") + n).c_str(), F_OK) == 0) left.insert(n);
  EXPECT_TRUE(left.empty());
}

}  // namespace
