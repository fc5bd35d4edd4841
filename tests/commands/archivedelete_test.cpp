// Deleting entries of an archive window through the shipped definitions' delete commands, on the
// headless console. The archive's entries stand in a logged volume (drive A: holds the same
// folders and files as the archive), as the window lists them; after each delete the model must
// hold exactly the files the archive holds (`unzip -Z1`, `7z l -slt`).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "archive/archive_support.h"
#include "archive/archiver.h"
#include "archive/arcwindow.h"
#include "archive/listparse.h"
#include "archive/openarchive.h"
#include "archive/password.h"
#include "commands/arcextract.h"
#include "commands/archivedelete.h"
#include "commands/archivedelete_support.h"
#include "commands/openarchive.h"
#include "commands/taggedlist_support.h"
#include "core/neighbours.h"
#include "fs/pathsvc.h"
#include "ops/fileops.h"
#include "platform/pathmap.h"
#include "platform/process.h"
#include "settings/colors.h"
#include "ui/keybars.h"
#include "ui/hooks.h"

namespace {

using testing_arc::run;

std::string toolsFolder() {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string path(self, size_t(n > 0 ? n : 0));
  return path.substr(0, path.rfind('/') + 1);
}

// The arguments of each call the stand-in archiver recorded.
std::vector<std::vector<std::string>> recordedCalls(const std::string& dump) {
  std::vector<std::vector<std::string>> calls;
  const std::string bytes = testing_fs::readFile(dump);
  size_t at = 0;
  auto field = [&] {
    const size_t end = bytes.find('\0', at);
    std::string f = bytes.substr(at, end - at);
    at = end + 1;
    return f;
  };
  while (at < bytes.size()) {
    const std::string tag = field();
    if (tag == "CALL") {
      calls.emplace_back();
    } else {
      const std::string value = field();
      if (tag == "ARG") calls.back().push_back(value);
    }
  }
  return calls;
}

class ArchiveDelete : public TaggedListTest {
 protected:
  void SetUp() override {
    TaggedListTest::SetUp();
    if (!testing_arc::have("7z") || !testing_arc::have("zip") || !testing_arc::have("unzip"))
      GTEST_SKIP() << "needs p7zip-full, zip and unzip";
    drives_.emplace("T=" + tree.path() + ";A=" + host("arc"));
    int code = 0;
    defs_ = LoadArchiverDefinitionsFrom(hostToDrivePath(std::string(QDR_SOURCE_DIR) + "/data/ARCHIVER.RO2").c_str(), &code);
    wcscpy(gszRunTempDir, hostToDrivePath(host("tmp")).c_str());
    mkdir(host("tmp").c_str(), 0755);
    wcscpy(gszArcWorkDir, u"T:\\");
    (void)arcBindEngine();
    SetArchiveDeleteHooks(true);
    gOpenArchive.fWindow = 1;
    gOpenArchive.fHasPaths = 1;
  }
  void TearDown() override {
    SetArchiveDeleteHooks(false);
    gOpenArchive.fWindow = gfArchiveEncrypted = gOpenArchive.fHasPaths = gOpenArchive.fEngineExtracts = 0;
    ClearArchivePassword();
    gOpenArchive.pArchiver = nullptr;
    FreeArchiverList(defs_);
    gszRunTempDir[0] = gszArcWorkDir[0] = 0;
    gaUiPane[0].viewMode = VIEW_DIRECTORY;
    SetEnvironmentVariableW(u"ARGVDUMP_OUT", nullptr);
    SetEnvironmentVariableW(u"ARGVDUMP_EXIT", nullptr);
    TaggedListTest::TearDown();
    drives_.reset();
  }

  ARCHIVERDEF* definition(std::u16string_view name) {
    for (ARCHIVERDEF* d = defs_; d; d = d->pNext)
      if (d->pszName.starts_with(name)) return d;
    ADD_FAILURE() << "no definition";
    return nullptr;
  }

  // The folder arc/ with its files (`odd` among those of docs/), the archive `name` made of it by
  // `maker` (run in arc/), A: logged as the window's volume and `folder` of it listed in an
  // archive window.
  void open(ARCHIVERDEF* def, const std::string& name, const std::string& maker, const char16_t* folder,
            const std::string& odd = "n & m.txt") {
    run(tree.path(), "rm -rf arc " + name + " && mkdir -p arc/docs && printf 1 > arc/a.txt && printf 22 > 'arc/b c.txt' && "
                     "printf 333 > arc/docs/one.txt && printf 4444 > arc/docs/two.txt && printf 5 > 'arc/docs/" + odd + "'");
    run(host("arc"), maker);
    ASSERT_TRUE(testing_fs::exists(tree / name));
    gOpenArchive.pArchiver = def;
    // The window reads ZIP and 7z archives with the engine when it is there.
    gOpenArchive.fEngineExtracts = (def->pszType == u"ZIP" || def->pszType == u"7Z") && gArcEngine.usable();
    wcscpy(gOpenArchive.szPath, (u"T:\\" + utf8ToWide(name)).c_str());
    archive_ = name;
    ClearArchivePassword();
    FreeFileList();
    model_test::ResetModel();
    DISKINFO* pdi = nullptr;
    ASSERT_EQ(0, AddVolume(u'A', 1, &pdi, 1));
    ASSERT_TRUE(LogVolume(0));
    gView.pdi = pdi;
    list(folder);
  }
  void list(const char16_t* folder) {
    listFolder(folder);
    gaUiPane[0].viewMode = VIEW_ARCHIVE;
  }
  // The files the model holds, by their paths in the archive.
  std::set<std::string> modelFiles() const {
    std::set<std::string> out;
    for (SUBDIRINFO* n = gView.pdi->psiRoot; n; n = NextInBranch(n, gView.pdi->psiRoot))
      for (FILEINFO* f = n->pFiles; f && f->szShortName[0]; ++f)
        if (!IsEntryDeleted(f)) out.insert(wideToUtf8(ArchiveEntryPath(f)));
    return out;
  }
  // The files the archive holds, by its own archiver's listing.
  std::set<std::string> archiveFiles() const {
    std::set<std::string> out;
    if (archive_.ends_with(".zip")) {
      for (const std::string& line : testing_arc::lines(run(tree.path(), "unzip -Z1 " + archive_)))
        if (!line.empty() && line.back() != '/') out.insert(line);
      return out;
    }
    std::string path;
    bool past = false;
    for (const std::string& line : testing_arc::lines(run(tree.path(), "7z l -slt " + archive_))) {
      if (line.starts_with("----------")) past = true;
      if (past && line.starts_with("Path = ")) path = line.substr(7);
      if (past && line.starts_with("Attributes = ") && !line.starts_with("Attributes = D")) out.insert(path);
    }
    return out;
  }
  QWORD archiveSize() const { return QWORD(std::filesystem::file_size(tree / archive_)); }
  // The single delete as the file window runs it: the question answered with `yes` (Y and what
  // is typed ahead for a question without a beep), then the entry taken out of the list when it
  // was deleted.
  CmdResult deleteOne(const std::string& name, std::u16string_view yes = u"y", std::vector<Answer> more = {}) {
    more.insert(more.begin(), {u"Delete this", yes});
    const CmdResult r = answering([&] { return DeleteEntry(slot(name), 0, nullptr); }, more);
    if (r.isDone()) RemoveDeletedEntry(slot(name));
    return r;
  }

  ARCHIVERDEF* defs_ = nullptr;
  std::string archive_;
  std::optional<testing_fs::DriveMap> drives_;
};

struct DefinitionCase {
  const char16_t* definition;
  const char* archive;
  const char* maker;
  const char* odd;  // a name of docs/ that goes into the list file or onto the command line
};
const DefinitionCase kDefinitions[] = {
    {u"Info-ZIP", "x.zip", "zip -qr ../x.zip .", "n & m.txt"},
    {u"7-Zip zip", "x.zip", "zip -qr ../x.zip .", "$(x) && y.txt"},
    {u"7-Zip 7z", "x.7z", "7z a -bd -t7z ../x.7z . >/dev/null", "\xc3\xbc n.txt"},
    // A list file's line keeps a name's own blanks at its ends.
    {u"Info-ZIP", "x.zip", "zip -qr ../x.zip .", "blank "},
    {u"7-Zip zip", "x.zip", "zip -qr ../x.zip .", "blank "},
    {u"7-Zip 7z", "x.7z", "7z a -bd -t7z ../x.7z . >/dev/null", " lead"},
};

// d and Ctrl+D (answered "delete without asking") through each shipped definition: the entries
// leave the archive and the model alike, and the volume's size field follows the archive.
TEST_F(ArchiveDelete, SingleAndTaggedThroughTheShippedDefinitions) {
  for (const DefinitionCase& c : kDefinitions) {
    SCOPED_TRACE(wideToUtf8(c.definition));
    open(definition(c.definition), c.archive, c.maker, u"A:\\docs", c.odd);
    ASSERT_TRUE(archiveFiles().contains("docs/one.txt"));
    EXPECT_EQ(CmdDone(), deleteOne("one.txt"));
    EXPECT_FALSE(archiveFiles().contains("docs/one.txt"));
    EXPECT_EQ(archiveFiles(), modelFiles());
    EXPECT_EQ(archiveSize(), gView.pdi->qwFree);

    for (LONG i = 0; i < gView.count; ++i) TagEntry(nullptr, i);
    int row = 0, col = 0;
    EXPECT_EQ(CmdDone(), answering([&] { return DeleteTaggedFiles(&row, &col); }, {{u"Confirm delete for each", u"n"}}));
    EXPECT_EQ(0, gView.count);
    EXPECT_EQ((std::set<std::string>{"a.txt", "b c.txt"}), archiveFiles());
    EXPECT_EQ(archiveFiles(), modelFiles());
    EXPECT_EQ(archiveSize(), gView.pdi->qwFree);
    EXPECT_EQ("", run(tree.path(), "ls -A tmp")) << "the list file is removed";
  }
}

// Archivers read names as patterns unless told not to: the shipped definitions delete the entry
// named "*.txt" alone, on the command line and through the list file.
TEST_F(ArchiveDelete, WildcardCharactersInANameDeleteThatEntryAlone) {
  const std::string kStar = "\xef\x80\xaa.txt";  // "*.txt" as the model names it
  for (const DefinitionCase& c : kDefinitions) {
    SCOPED_TRACE(wideToUtf8(c.definition));
    const std::set<std::string> others = {"a.txt", "b c.txt", "docs/one.txt", "docs/two.txt"};
    open(definition(c.definition), c.archive, c.maker, u"A:\\docs", "*.txt");
    EXPECT_EQ(CmdDone(), deleteOne(kStar));
    EXPECT_EQ(others, archiveFiles());
    EXPECT_EQ(archiveFiles(), modelFiles());

    open(definition(c.definition), c.archive, c.maker, u"A:\\docs", "*.txt");
    TagEntry(nullptr, slot(kStar));
    TagEntry(nullptr, slot("one.txt"));
    int row = 0, col = 0;
    EXPECT_EQ(CmdDone(), answering([&] { return DeleteTaggedFiles(&row, &col); }, {{u"Confirm delete for each", u"n"}}));
    EXPECT_EQ((std::set<std::string>{"a.txt", "b c.txt", "docs/two.txt"}), archiveFiles());
    EXPECT_EQ(archiveFiles(), modelFiles());
  }
}

// A name ending in a dot or a blank is a name of its own: d and Ctrl+D delete that entry, never
// the one without the dot or blank beside it.
TEST_F(ArchiveDelete, ANameEndingInADotOrBlankDeletesThatEntryAlone) {
  for (const DefinitionCase& c : kDefinitions) {
    for (const char* odd : {"one.txt.", "one.txt "}) {
      SCOPED_TRACE(wideToUtf8(c.definition) + " [" + odd + "]");
      const std::set<std::string> others = {"a.txt", "b c.txt", "docs/one.txt", "docs/two.txt"};
      open(definition(c.definition), c.archive, c.maker, u"A:\\docs", odd);
      EXPECT_EQ(CmdDone(), deleteOne(odd));
      EXPECT_EQ(others, archiveFiles());
      EXPECT_EQ(archiveFiles(), modelFiles());

      open(definition(c.definition), c.archive, c.maker, u"A:\\docs", odd);
      TagEntry(nullptr, slot(odd));
      int row = 0, col = 0;
      EXPECT_EQ(CmdDone(), answering([&] { return DeleteTaggedFiles(&row, &col); }, {{u"Confirm delete for each", u"n"}}));
      EXPECT_EQ(others, archiveFiles());
      EXPECT_EQ(archiveFiles(), modelFiles());
    }
  }
}

// A name beginning with '-' would read as a switch on the command line: d hands it to a
// definition with a list file through a one-line list file, and one without refuses it and runs
// nothing.
TEST_F(ArchiveDelete, ANameBeginningWithADashGoesThroughTheListFile) {
  const struct {
    const char16_t* definition;
    const char* archive;
    const char* maker;
    bool deleted;
  } kCases[] = {
      {u"7-Zip 7z", "x.7z", "printf 9 > ./-x.txt && 7z a -bd -t7z ../x.7z . >/dev/null", true},
      {u"7-Zip zip", "x.zip", "printf 9 > ./-x.txt && zip -qr ../x.zip .", true},
      {u"Info-ZIP", "x.zip", "printf 9 > ./-x.txt && zip -qr ../x.zip .", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(wideToUtf8(c.definition));
    open(definition(c.definition), c.archive, c.maker, u"A:\\");
    ASSERT_TRUE(archiveFiles().contains("-x.txt"));
    std::vector<Answer> refusal;
    if (!c.deleted) refusal.push_back({u"beginning with '-' cannot be handed", u"\r"});
    EXPECT_EQ(c.deleted ? CmdDone() : CmdSkipped(), deleteOne("-x.txt", u"y", refusal));
    EXPECT_EQ(!c.deleted, archiveFiles().contains("-x.txt"));
    EXPECT_TRUE(archiveFiles().contains("a.txt"));
    EXPECT_EQ(archiveFiles(), modelFiles());
    EXPECT_EQ("", run(tree.path(), "ls -A tmp")) << "the list file is removed";
  }
}

// Whatever the archiver's exit code claims, the archive read afterwards decides what leaves the
// model; a non-zero code is shown, and the archive layer fails with it when the entry stayed.
TEST_F(ArchiveDelete, TheArchiveReadAgainDecidesWhatLeavesTheModel) {
  struct Case {
    const char* name;
    const char* script;   // $1 the archive, $2 the entry
    CmdResult result;     // of DeleteEntry
    CmdResult fromArchive;  // of DeleteFromArchive under it
    bool error;           // "Archiver returned" shown
  };
  const Case cases[] = {
      {"deletes, then fails", "zip -q -d \"$1\" \"$2\"; exit 3", CmdDone(), CmdDone(), true},
      {"fails without deleting", "exit 2", CmdSkipped(), CmdFailed(2), true},
      {"claims success without deleting", "exit 0", CmdSkipped(), CmdSkipped(), false},
      {"takes a later entry with it", "zip -q -d \"$1\" \"$2\" 'b c.txt'", CmdDone(), CmdDone(), false},
  };
  static CmdResult fromArchive;
  gOpsUpHooks.deleteFromArchive = [](LONG index) { return fromArchive = DeleteFromArchive(index); };
  mkdir(host("bin").c_str(), 0755);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_fs::writeFile(host("bin/fakedel"), std::string("#!/bin/sh\n") + c.script + "\n");
    chmod(host("bin/fakedel").c_str(), 0755);
    ARCHIVERDEF* def = definition(u"Info-ZIP");
    def->pszDelete = utf8ToWide(host("bin/fakedel"));
    open(def, "x.zip", "zip -qr ../x.zip .", u"A:\\");
    std::vector<Answer> error;
    if (c.error) error.push_back({u"Archiver returned", u"\r"});
    fromArchive = CmdCancelled();  // none of the cases ends so: the hook must have run
    EXPECT_EQ(c.result, deleteOne("a.txt", u"y", error));
    EXPECT_EQ(c.fromArchive, fromArchive);
    EXPECT_EQ(archiveFiles(), modelFiles());
    LONG rootFiles = 0;
    for (const std::string& f : archiveFiles()) rootFiles += f.find('/') == std::string::npos;
    EXPECT_EQ(rootFiles, gView.count) << "the list follows the model";
  }
}

// A read-only archive: Esc keeps it as it is; O lifts the attribute for the delete and sets it
// again afterwards (read-only: without the owner's write bit).
TEST_F(ArchiveDelete, ReadOnlyArchiveRefusedOrOverridden) {
  struct Case {
    const char16_t* key;
    CmdResult result;
  };
  for (const Case& c : {Case{u"\x1b", CmdCancelled()}, Case{u"o", CmdDone()}}) {
    open(definition(u"Info-ZIP"), "x.zip", "zip -qr ../x.zip .", u"A:\\");
    chmod(host("x.zip").c_str(), 0444);
    const std::string before = testing_fs::readFile(host("x.zip"));
    EXPECT_EQ(c.result, deleteOne("a.txt", u"y", {{u"Archive is read-only", c.key}}));
    EXPECT_TRUE(seenText(1, u"Override"));
    struct stat st{};
    ASSERT_EQ(0, stat(host("x.zip").c_str(), &st));
    EXPECT_EQ(0u, st.st_mode & S_IWUSR) << "read-only again";
    EXPECT_EQ(c.result.isDone(), !archiveFiles().contains("a.txt"));
    if (!c.result.isDone()) {
      EXPECT_EQ(before, testing_fs::readFile(host("x.zip")));
    }
    EXPECT_EQ(archiveFiles(), modelFiles());
  }
}

// The terminal takes a new size while the read-only question waits: Esc puts the rows it covered
// (the delete question's) back as they stood, at the new bottom.
TEST_F(ArchiveDelete, ANewTerminalSizeWhileTheReadOnlyQuestionWaitsLeavesTheScreenWhole) {
  open(definition(u"Info-ZIP"), "x.zip", "zip -qr ../x.zip .", u"A:\\");
  chmod(host("x.zip").c_str(), 0444);
  type(u"y");  // the delete question's answer
  CmdResult refused;
  whenShown([&] { refused = DeleteEntry(slot("a.txt"), 0, nullptr); return 0; }, gyMsg, u"Archive is read-only", [] {
    conHeadlessResize(120, 36);
    type(u"\x1b");
  });
  EXPECT_EQ(CmdCancelled(), refused);
  ASSERT_EQ(36, gnRows);
  // The delete question's rows: its first row, the rest blank, every row at the new width.
  EXPECT_EQ(u"DELETE file: a.txt" + std::u16string(gnCols - 18, u' '), rowText(gyCmd1));
  EXPECT_EQ(std::u16string(gnCols, u' '), rowText(gyCmd2));
  EXPECT_EQ(std::u16string(gnCols, u' '), rowText(gyMsg));
  EXPECT_EQ(-1, findRow(u"Archive is read-only"));
  EXPECT_EQ(KEY_REDRAW, kbdReadKeyEvent(1, nullptr)) << "the windows draw the new size next";
}

// A writable archive stays writable after d and Ctrl+D: the attribute is only set back where it
// was lifted.
TEST_F(ArchiveDelete, WritableArchiveStaysWritable) {
  open(definition(u"7-Zip zip"), "x.zip", "zip -qr ../x.zip .", u"A:\\docs");
  auto writable = [&] {
    struct stat st{};
    return stat(host("x.zip").c_str(), &st) == 0 && (st.st_mode & S_IWUSR) != 0;
  };
  EXPECT_EQ(CmdDone(), deleteOne("one.txt"));
  EXPECT_TRUE(writable());
  for (LONG i = 0; i < gView.count; ++i) TagEntry(nullptr, i);
  int row = 0, col = 0;
  EXPECT_EQ(CmdDone(), answering([&] { return DeleteTaggedFiles(&row, &col); }, {{u"Confirm delete for each", u"n"}}));
  EXPECT_TRUE(writable());
}

// A definition without a delete command: d and Ctrl+D beep and ask nothing, and the archive key
// bar shows "Delete" dimmed; with one, it is not.
TEST_F(ArchiveDelete, WithoutDeleteCommandBeepsAndDims) {
  ARCHIVERDEF* def = definition(u"Info-ZIP");
  open(def, "x.zip", "zip -qr ../x.zip .", u"A:\\");
  InstallArchiveHooks();
  gScreenState = SCREEN_ARCHIVE_FILES;
  ShowKeyBar(0, 1);
  const int at = findOnRow(gyCmd1, u"Delete");
  ASSERT_GE(at, 0);
  EXPECT_NE(gAttrDim, consoleAttr(gyCmd1, WORD(at)));

  def->pszDelete.clear();
  ShowKeyBar(0, 1);
  EXPECT_EQ(gAttrDim, consoleAttr(gyCmd1, WORD(at)));
  const std::string before = testing_fs::readFile(host("x.zip"));
  unsigned beeps = conHeadlessBeeps();
  EXPECT_EQ(CmdCancelled(), DeleteEntry(slot("a.txt"), 0, nullptr));
  EXPECT_EQ(beeps + 1, conHeadlessBeeps());
  for (LONG i = 0; i < gView.count; ++i) TagEntry(nullptr, i);
  int row = 0, col = 0;
  beeps = conHeadlessBeeps();
  EXPECT_EQ(CmdCancelled(), DeleteTaggedFiles(&row, &col));
  EXPECT_EQ(beeps + 1, conHeadlessBeeps());
  EXPECT_EQ(before, testing_fs::readFile(host("x.zip")));
  EXPECT_EQ(2, gView.count);
}

// An encrypted archive of a "Jar" archiver (a stand-in that records its arguments): the first
// delete asks for the password, which goes on the command line glued to the definition's switch
// word; the next ones reuse it; a failing run forgets it, so the next delete asks again, and Esc
// there runs nothing.
TEST_F(ArchiveDelete, JarPasswordAskedOnceForgottenAfterAFailure) {
  const std::string standIn = toolsFolder() + "argvdump";
  if (access(standIn.c_str(), X_OK) != 0) GTEST_SKIP() << "needs argvdump";
  ARCHIVERDEF* def = definition(u"Info-ZIP");
  def->pszName = u"Jar 1.02 [LFN]";
  def->pszType = u"JAR";
  def->pszDelete = utf8ToWide(standIn) + u" d -y";
  open(def, "x.j", "printf 'not an archive' > ../x.j", u"A:\\");
  gfArchiveEncrypted = 1;
  const std::string dump = host("calls");
  SetEnvironmentVariableW(u"ARGVDUMP_OUT", utf8ToWide(dump).c_str());

  EXPECT_EQ(CmdDone(), deleteOne("a.txt", u"yse cret\r"));
  EXPECT_EQ(CmdDone(), deleteOne("b c.txt"));
  SetEnvironmentVariableW(u"ARGVDUMP_EXIT", u"1");
  list(u"A:\\docs");
  EXPECT_EQ(CmdSkipped(), deleteOne("one.txt", u"y", {{u"Incorrect password?", u"\r"}}));
  EXPECT_EQ(0, gszArchivePassword[0]) << "forgotten";
  EXPECT_EQ(CmdSkipped(), deleteOne("two.txt", u"y\x1b"));

  const std::string archive = host("x.j");
  const std::vector<std::vector<std::string>> expected = {
      {"d", "-y", "-gse cret", archive, "a.txt"},
      {"d", "-y", "-gse cret", archive, "b c.txt"},
      {"d", "-y", "-gse cret", archive, "docs/one.txt"},
  };
  EXPECT_EQ(expected, recordedCalls(dump));
}

// A delete command with a list file ("7z d -y @list") gets the tagged entries of a folder, names
// with blanks and non-ASCII letters among them, in one run; one without gets one run per entry, and
// so do the entries a failing run left (each failure shown). Esc on a single delete's failure
// stops the deletes (the question it raises answered Y); on the list file's it does not.
TEST_F(ArchiveDelete, TaggedEntriesInOneRunThroughTheListFile) {
  const std::string standIn = toolsFolder() + "argvdump";
  if (access(standIn.c_str(), X_OK) != 0) GTEST_SKIP() << "needs argvdump";
  const std::string dump = host("calls");
  SetEnvironmentVariableW(u"ARGVDUMP_OUT", utf8ToWide(dump).c_str());
  struct Case {
    const char* name;
    std::u16string command;
    const char16_t* exitCode;  // the stand-in's, none for 0
    size_t runs;
    CmdResult inOneRun;  // of DeleteTaggedFromArchive: skipped or failed hands the entries to the single deletes
    std::vector<std::u16string_view> failures;  // the keys that answer each failure shown, in turn
  };
  const Case cases[] = {{"list file", u" d -y @list", nullptr, 1, CmdDone(), {}},
                        {"one by one", u" d -y", nullptr, 3, CmdSkipped(), {}},
                        {"list file, failing", u" d -y @list", u"1", 4, CmdFailed(1), {u"\r", u"\r", u"\r", u"\r"}},
                        {"one by one, failing, Esc", u" d -y", u"1", 1, CmdSkipped(), {u"\x1by"}},
                        {"list file, failing, Esc on both kinds", u" d -y @list", u"1", 2, CmdFailed(1),
                         {u"\x1b", u"\x1by"}}};
  static CmdResult inOneRun;
  gOpsUpHooks.deleteTaggedFromArchive = [](int* row, int* col) { return inOneRun = DeleteTaggedFromArchive(row, col); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dump);
    ARCHIVERDEF* def = definition(u"7-Zip 7z");
    def->pszDelete = utf8ToWide(standIn) + c.command;
    open(def, "x.7z", "7z a -bd -t7z ../x.7z . >/dev/null", u"A:\\docs");
    for (LONG i = 0; i < gView.count; ++i) TagEntry(nullptr, i);
    int row = 0, col = 0;
    SetEnvironmentVariableW(u"ARGVDUMP_EXIT", c.exitCode);
    std::vector<Answer> answers = {{u"Confirm delete for each", u"n"}};
    for (std::u16string_view keys : c.failures) answers.push_back({u"Archiver returned [1]", keys});
    inOneRun = CmdCancelled();  // none of the cases ends so: the hook must have run
    (void)answering([&] { return DeleteTaggedFiles(&row, &col); }, answers);
    EXPECT_EQ(c.inOneRun, inOneRun);
    const auto calls = recordedCalls(dump);
    ASSERT_EQ(c.runs, calls.size());
    EXPECT_EQ((std::vector<std::string>{"d", "-y", host("x.7z")}), std::vector<std::string>(calls[0].begin(), calls[0].begin() + 3));
    if (c.command.ends_with(u"@list")) {
      ASSERT_EQ(4u, calls[0].size());
      EXPECT_EQ("@" + host("tmp/list.$$$"), calls[0][3]);
    }
    // The stand-in deleted nothing: the model keeps every entry.
    EXPECT_EQ(archiveFiles(), modelFiles());
    EXPECT_EQ(3, gView.count);
  }
}

}  // namespace
