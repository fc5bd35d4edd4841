#include "core/logging.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/treegen.h"
#include "ui/hooks.h"
#include "ui/prompts.h"
#include "common/console_ui_support.h"
#include "common/readahead_cases.h"
#include "core/dircmds.h"
#include "core/filelist.h"
#include "core/upkeep.h"
#include "disk_support.h"

using namespace disk_test;
using testing_fs::writeFile;
using model_test::ModelIsConsistent;

namespace {

// The question after an interrupted log, answered from the pending-key stack: every answer still
// on the stack stands for one more Esc press and raises the abort flag again, so that a test
// interrupts a log anywhere; 'C' when the stack is empty.
KEYCODE answerFromStack(int) {
  KEYCODE answer = 'C';
  while (gnPendingKeys > 0) {
    KEYCODE key = gPendingKeys[--gnPendingKeys];
    if (key == KEY_ESC || key == 'c' || key == 'C' || key == 'p' || key == 'P') {
      answer = key == KEY_ESC ? KEY_ESC : (key & ~0x20);
      break;
    }
  }
  if (gnPendingKeys > 0) gfAbort = 1;
  return answer;
}

class Logging : public DiskTest {
 protected:
  Logging() { gCoreHooks.askLogInterrupted = answerFromStack; }
  ~Logging() override { gCoreHooks.askLogInterrupted = uiAskLogInterrupted; }

  // depth 2, fanout 2: T:\, T:\dir00, T:\dir00\dir00, T:\dir00\dir01, T:\dir01, ...; 3 files each.
  void makeSmallTree() {
    made = treegen::makeTree(tree.path(), treegen::makeShape(2, 2, 3, false));
  }
  treegen::Made made;
};

// Each method and level limit: which levels are recorded, which are read, which count as logged.
TEST_F(Logging, MethodsAndLevelLimits) {
  makeSmallTree();
  struct Case {
    WORD method;
    SHORT levels;
    int deepest;        // deepest level recorded
    int readFrom;       // levels readFrom..readTo have their files read
    int readTo;
    int loggedTo;       // nodes down to this level count as logged (fSubdirsLogged)
    bool rootRead;
  } cases[] = {
      {2, -1, 2, 1, 2, 2, true},   {3, -1, 2, 1, 2, 2, false}, {1, -1, 2, 0, -1, 2, false},
      {0, -1, 1, 0, -1, 0, true},  {4, -1, 1, 0, -1, 0, false}, {2, 0, 1, 0, -1, 0, true},
      {2, 1, 2, 1, 1, 1, true},    {1, 0, 1, 0, -1, 0, false},  {1, 1, 2, 0, -1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "method " << c.method << ", levels " << c.levels);
    reset();
    gwLogLevels = c.levels;
    DISKINFO* pdi = logT(c.method);
    ASSERT_TRUE(pdi);
    EXPECT_TRUE(ModelIsConsistent(pdi));
    EXPECT_EQ(c.rootRead, pdi->psiRoot->bFilesRead == FILES_READ);
    int deepest = 0;
    for (SUBDIRINFO* n : model_test::AllNodes(pdi)) {
      if (n == pdi->psiRoot) continue;
      deepest = std::max<int>(deepest, n->wLevel);
      bool read = n->wLevel >= c.readFrom && n->wLevel <= c.readTo;
      EXPECT_EQ(read ? FILES_READ : FILES_NOT_READ, n->bFilesRead) << wideToUtf8(n->pszFullName);
      EXPECT_EQ(n->wLevel <= c.loggedTo, n->fSubdirsLogged != 0) << wideToUtf8(n->pszFullName);
      EXPECT_TRUE(n->fShown);
    }
    EXPECT_EQ(c.deepest, deepest);
  }
}

TEST_F(Logging, AFullLogMatchesTheDisk) {
  made = treegen::makeTree(tree.path(), treegen::makeShape(3, 3, 7));
  DISKINFO* pdi = logT(2);
  ASSERT_TRUE(pdi);
  EXPECT_TRUE(ModelIsConsistent(pdi));
  DiskView disk = diskView(tree.path()), model = modelView(pdi);
  EXPECT_EQ(disk.dirs, model.dirs);
  EXPECT_EQ(disk.files, model.files);
  EXPECT_EQ(LONG(made.files), pdi->nFiles);
  EXPECT_EQ(made.bytes, pdi->qwBytes);
  EXPECT_EQ(LONG(made.dirs), pdi->nDirs);
  EXPECT_EQ(pdi->psiRoot, gView.psi);
}

// The model is the same whether the read-ahead workers listed the folders or the main thread did,
// with two or eight workers and with the buffer cap holding them back.
TEST_F(Logging, ReadAheadGivesTheSameModel) {
  treegen::makeTree(tree.path(), treegen::makeShape(3, 3, 9));
  ASSERT_TRUE(logT(2));  // the folders' access times settle on the first listing
  reset();
  DISKINFO* pdi = logT(2);
  ASSERT_TRUE(pdi);
  std::string plain = snapshot(pdi);
  for (const testing_fs::ReadAheadCase& c : testing_fs::kReadAheadCases) {
    SCOPED_TRACE(testing::Message() << c.workers << " workers, cap " << c.cap);
    reset();
    gfMultiThreadLog = TRUE;
    gnPFWorkersWanted = c.workers;
    gqwPFBufferCap = c.cap;
    pdi = logT(2);
    ASSERT_TRUE(pdi);
    EXPECT_FALSE(qioPFIsActive()) << "the log stops its read-ahead";
    EXPECT_TRUE(ModelIsConsistent(pdi));
    EXPECT_EQ(plain, snapshot(pdi));
  }
}

// Folders with nothing but "." and ".." to list, or nothing but folders, a link to an empty one and
// a refused one come out of the read-ahead's log as out of the main thread's: read, logged, empty.
TEST_F(Logging, ReadAheadGivesTheSameModelForEmptyFolders) {
  makeSmallTree();
  for (const char* folder : {"empty", "only folders", "only folders/a", "only folders/b", "only folders/b/c",
                             "hidden only", "refused", "refused/in"})
    mkdir(host(folder).c_str(), 0755);
  writeFile(host("hidden only/.h"), "h");
  symlink("empty", host("to empty").c_str());
  findRefuseForTesting({host("refused")});
  ASSERT_TRUE(logT(2));  // the folders' access times settle on the first listing
  reset();
  findRefuseForTesting({host("refused")});
  DISKINFO* pdi = logT(2);
  ASSERT_TRUE(pdi);
  const std::string plain = snapshot(pdi);
  ASSERT_NE(std::string::npos, plain.find("T:\\only folders\\b\\c ")) << plain;
  for (int workers : {2, 8}) {
    SCOPED_TRACE(testing::Message() << workers << " workers");
    reset();
    findRefuseForTesting({host("refused")});
    gfMultiThreadLog = TRUE;
    gnPFWorkersWanted = workers;
    pdi = logT(2);
    ASSERT_TRUE(pdi);
    EXPECT_TRUE(ModelIsConsistent(pdi));
    EXPECT_EQ(plain, snapshot(pdi));
  }
}

// Esc during a log asks "Select log option"; each key on the pending stack answers one Esc press.
TEST_F(Logging, EscContinuePartialAndCancel) {
  makeSmallTree();
  DISKINFO* full = logT(2);
  ASSERT_TRUE(full);
  std::string whole = snapshot(full);
  // Continue: the log goes on as if nothing happened.
  reset();
  SetBusy(1);
  gPendingKeys[gnPendingKeys++] = 'C';
  gfAbort = 1;
  DISKINFO* pdi = logT(2);
  SetBusy(0);
  ASSERT_TRUE(pdi);
  EXPECT_EQ(whole, snapshot(pdi));
  // Cancel: nothing below the root stays.
  reset();
  SetBusy(1);
  gPendingKeys[gnPendingKeys++] = 27;
  gfAbort = 1;
  EXPECT_EQ(nullptr, logT(2));
  SetBusy(0);
  pdi = FindVolumeByLetter(u'T');
  EXPECT_EQ(nullptr, pdi->psiRoot->psiChild);
  EXPECT_EQ(0, pdi->nFiles);
  EXPECT_TRUE(ModelIsConsistent(pdi));
  // Partial at every point of the walk: what is recorded is consistent and true to the disk, and
  // every directory not logged in full can be logged later.
  DiskView disk = diskView(tree.path());
  int partialSeen = 0;
  for (int continues = 0; continues < 60; ++continues) {
    SCOPED_TRACE(testing::Message() << continues << " presses answered Continue");
    reset();
    SetBusy(1);
    gPendingKeys[gnPendingKeys++] = 'P';
    for (int i = 0; i < continues; ++i) gPendingKeys[gnPendingKeys++] = 'C';
    gfAbort = 1;
    pdi = logT(2);
    SetBusy(0);
    bool partial = gnPendingKeys == 0;
    gnPendingKeys = 0;
    if (!pdi) {  // Partial while the root's files were read: the log did not get going
      EXPECT_TRUE(ModelIsConsistent(FindVolumeByLetter(u'T')));
      continue;
    }
    EXPECT_EQ(2, gwLogMethod) << "the method of the walk is not kept";
    EXPECT_TRUE(ModelIsConsistent(pdi));
    DiskView model = modelView(pdi);
    for (const std::u16string& d : model.dirs)
      EXPECT_TRUE(std::binary_search(disk.dirs.begin(), disk.dirs.end(), d)) << wideToUtf8(d);
    for (auto& [d, names] : model.files) EXPECT_EQ(disk.files[d], names) << wideToUtf8(d);
    if (!partial) continue;
    ++partialSeen;
    gView.psi = pdi->psiRoot;
    EXPECT_EQ(1, LogUnloggedBranches());
    EXPECT_TRUE(ModelIsConsistent(pdi));
    EXPECT_EQ(disk.dirs, modelView(pdi).dirs) << "the unlogged branches were logged";
  }
  EXPECT_GT(partialSeen, 10);
}

TEST_F(Logging, PartialInABranchLogGivesCancel) {
  makeSmallTree();
  DISKINFO* pdi = logT(4);
  ASSERT_TRUE(pdi);
  SUBDIRINFO* dir = node(u"T:\\dir00");
  ASSERT_TRUE(dir);
  SetBusy(1);
  gPendingKeys[gnPendingKeys++] = 'P';
  gPendingKeys[gnPendingKeys++] = 'C';
  gfAbort = 1;
  gnLastAnswer = 0;
  gwLogMethod = 4;
  EXPECT_EQ(0, LogBranch(2, dir, 0));
  SetBusy(0);
  EXPECT_EQ(ERR_ANSWER_CANCEL, gnLastAnswer);
  EXPECT_EQ(4, gwLogMethod) << "restored";
  EXPECT_TRUE(ModelIsConsistent(pdi));
}

TEST_F(Logging, RefusedDirectoriesAreKeptMarked) {
  makeSmallTree();
  mkdir(host("locked").c_str(), 0755);
  mkdir(host("locked/inner").c_str(), 0755);
  writeFile(host("locked/f"), "x");
  findRefuseForTesting({host("locked")});
  DISKINFO* pdi = logT(2);
  ASSERT_TRUE(pdi) << "no box stops the log";
  EXPECT_NE(ERR_ANSWER_CANCEL, gnLastErrorAnswer);
  SUBDIRINFO* locked = node(u"T:\\locked");
  ASSERT_TRUE(locked);
  EXPECT_EQ(FILES_REFUSED, locked->bFilesRead);
  EXPECT_EQ(0, locked->fSubdirsLogged);
  EXPECT_EQ(nullptr, locked->psiChild);
  EXPECT_TRUE(ModelIsConsistent(pdi)) << "counted in nDirs";
}

// The answer of the last box stays for the code after a log. A box of the walk of the tree (a
// folder past the path limit, reached by a log of the tree alone) keeps its answer: the quiet
// box of a quiet log skips it. Logging the unlogged branches forgets an answer given before each
// branch, so that an old Cancel does not end it at a branch that asks nothing (a refused one).
TEST_F(Logging, TheAnswerOfTheLastBoxStaysAfterTheLog) {
  std::string chain;
  for (char c : std::string("abcdef")) {
    chain += (chain.empty() ? "" : "/") + std::string(200, c);
    mkdir(host(chain).c_str(), 0755);
  }
  uiSetErrorQuiet(1);
  gnLastErrorAnswer = ERR_ANSWER_NEXT;  // an answer of an earlier box
  DISKINFO* pdi = logT(1);
  ASSERT_TRUE(pdi);
  EXPECT_EQ(ERR_ANSWER_SKIP, gnLastErrorAnswer);
  std::u16string above = u"T:\\" + utf8ToWide(chain.substr(0, chain.rfind('/')));
  std::replace(above.begin(), above.end(), u'/', u'\\');
  ASSERT_TRUE(node(above.c_str()));
  SUBDIRINFO* past = node(above.c_str())->psiChild;
  ASSERT_TRUE(past) << "the folder past the limit stands in the tree";
  EXPECT_EQ(0, past->fSubdirsLogged);
  EXPECT_TRUE(ModelIsConsistent(pdi));
  uiSetErrorQuiet(0);

  reset();
  std::filesystem::remove_all(host(chain.substr(0, 200)));
  makeSmallTree();
  findRefuseForTesting({host("dir00")});
  pdi = logT(0);  // the root's files read, the branches below it not logged
  ASSERT_TRUE(pdi);
  ASSERT_TRUE(node(u"T:\\dir01"));
  ASSERT_EQ(nullptr, node(u"T:\\dir01")->psiChild) << "not logged yet";
  gView.psi = pdi->psiRoot;
  gnLastErrorAnswer = ERR_ANSWER_CANCEL;
  EXPECT_EQ(1, LogUnloggedBranches());
  EXPECT_TRUE(node(u"T:\\dir01\\dir01")) << "logged after the refused branch";
  EXPECT_TRUE(ModelIsConsistent(pdi));
}

// Logging on the headless console, where a report waits for its answer.
class LoggingOnScreen : public ConsoleUiTest {
 protected:
  LoggingOnScreen() : map_("T=" + tree.path()) {}
  void SetUp() override {
    ConsoleUiTest::SetUp();
    model_test::ResetModel();
    gwLogMethod = 2;
    gwLogLevels = -1;
  }
  void TearDown() override {
    model_test::ResetModel();
    ConsoleUiTest::TearDown();
  }

  testing_fs::TempTree tree;
  testing_fs::DriveMap map_;
};

// A folder chain that passes the path limit: the folder past it is named in the box with the
// error's text, and Skip leaves it unread (in the tree, not logged) while the log goes on with
// everything else, the levels above it and the folders after it.
TEST_F(LoggingOnScreen, AFolderPastThePathLimitIsNamedAndSkipLogsTheRest) {
  std::string chain;
  for (char c : std::string("abcdef")) {
    chain += (chain.empty() ? "" : "/") + std::string(200, c);
    mkdir((tree / chain).c_str(), 0755);
  }
  writeFile(tree / (chain + "/deepest.txt"), "x");
  writeFile(tree / (chain.substr(0, chain.rfind('/')) + "/fifth.txt"), "x");
  mkdir((tree / (std::string(200, 'a') + "/side")).c_str(), 0755);
  writeFile(tree / (std::string(200, 'a') + "/side/s.txt"), "x");
  mkdir((tree / "zlast").c_str(), 0755);
  writeFile(tree / "zlast/q.txt", "x");

  DISKINFO* pdi = nullptr;
  ASSERT_EQ(0, AddVolume(u'T', 1, &pdi, 1));
  const int logged = answering([] { return LogVolume(0); }, {{u"File/path name too long [206]", u"s"}});
  EXPECT_EQ(1, logged);
  ASSERT_EQ(1u, seen.size());
  std::u16string box;
  for (const std::u16string& row : seen[0]) box += row + u"\n";
  EXPECT_NE(std::u16string::npos, box.find(u"File/path name too long [206]")) << wideToUtf8(box);
  EXPECT_NE(std::u16string::npos, box.find(u"Disk drive T:"));
  EXPECT_NE(std::u16string::npos, box.find(std::u16string(30, u'f'))) << "the folder past the limit";

  std::u16string fifth = u"T:\\" + std::u16string(chain.begin(), chain.begin() + long(chain.rfind('/')));
  std::replace(fifth.begin(), fifth.end(), u'/', u'\\');
  SUBDIRINFO* above = FindNodeByPath(fifth.c_str(), nullptr, 1);
  ASSERT_TRUE(above);
  EXPECT_EQ(FILES_READ, above->bFilesRead) << "the level within the limit is read";
  EXPECT_EQ(std::vector<std::u16string>{u"fifth.txt"}, model_test::FileNames(above));
  SUBDIRINFO* past = above->psiChild;
  ASSERT_TRUE(past) << "the folder past the limit stands in the tree";
  EXPECT_EQ(std::u16string(200, u'f'), past->pszName);
  EXPECT_NE(FILES_READ, past->bFilesRead);
  EXPECT_EQ(0, past->fSubdirsLogged);
  const std::u16string afterIt[] = {u"T:\\" + std::u16string(200, u'a') + u"\\side", u"T:\\zlast"};
  for (const std::u16string& read : afterIt) {
    SUBDIRINFO* n = FindNodeByPath(read.c_str(), nullptr, 1);
    ASSERT_TRUE(n) << wideToUtf8(read);
    EXPECT_EQ(FILES_READ, n->bFilesRead) << wideToUtf8(read) << ": the log went on after the folder";
    EXPECT_EQ(1, n->nFiles) << wideToUtf8(read);
  }
  EXPECT_TRUE(ModelIsConsistent(pdi));
}

TEST_F(Logging, NeverLogListAndHiddenDirectories) {
  makeSmallTree();
  mkdir(host("skipme").c_str(), 0755);
  mkdir(host("skipme/below").c_str(), 0755);
  writeFile(host("skipme/f"), "x");
  mkdir(host(".secret").c_str(), 0755);
  const char list[] = "skipme\r\n";
  ApplyNoLogBytes(std::span<const BYTE>(reinterpret_cast<const BYTE*>(list), sizeof list - 1), u"QNOLOG.INI", nullptr);
  gConfig.bHideDirs = 1;
  // Whatever the method, a directory on the list stays unlogged, to be logged when asked for.
  for (WORD method : {2, 3, 1}) {
    DISKINFO* pdi = logT(method);
    ASSERT_TRUE(pdi);
    SUBDIRINFO* skip = node(u"T:\\skipme");
    ASSERT_TRUE(skip) << "recorded, method " << method;
    EXPECT_EQ(FILES_NOT_READ, skip->bFilesRead) << "not read, method " << method;
    EXPECT_EQ(nullptr, skip->psiChild) << "not entered, method " << method;
    EXPECT_EQ(0, skip->fSubdirsLogged) << "not logged, method " << method;
    EXPECT_EQ(nullptr, node(u"T:\\.secret")) << "hidden directories are not logged at all";
    EXPECT_TRUE(ModelIsConsistent(pdi));
    ReleaseVolume(pdi);
  }
}

// A link that leads back to a directory the walk is in is recorded but not entered; a link to a
// directory elsewhere is entered (the hiding option and the switch to skip junctions being off).
TEST_F(Logging, LinkLoopsEndAtOnce) {
  makeSmallTree();
  symlink("..", host("dir00/up").c_str());
  symlink(".", host("self").c_str());
  symlink("dir00", host("other").c_str());
  gConfig.bHideDirs = 0;
  DISKINFO* pdi = logT(2);
  ASSERT_TRUE(pdi);
  EXPECT_TRUE(ModelIsConsistent(pdi));
  for (const char16_t* loop : {u"T:\\self", u"T:\\dir00\\up", u"T:\\other\\up"}) {
    SUBDIRINFO* n = node(loop);
    ASSERT_TRUE(n) << wideToUtf8(loop);
    EXPECT_EQ(nullptr, n->psiChild) << wideToUtf8(loop);
    EXPECT_EQ(0, n->fSubdirsLogged);
  }
  ASSERT_TRUE(node(u"T:\\other\\dir00")) << "a link elsewhere is entered";
  // With the switch to skip junctions, links are recorded and not entered; hidden by the option
  // they are not recorded.
  reset();
  gHistToggles.fLogSkipJunctions = TRUE;
  pdi = logT(2);
  ASSERT_TRUE(node(u"T:\\other"));
  EXPECT_EQ(nullptr, node(u"T:\\other")->psiChild);
  reset();
  gConfig.bHideDirs = 2;
  pdi = logT(2);
  EXPECT_EQ(nullptr, node(u"T:\\other"));
  EXPECT_TRUE(ModelIsConsistent(pdi));
}

TEST_F(Logging, AWholeDiskLogStaysOnItsFileSystem) {
  makeSmallTree();
  if (!tree.mountFs("mnt", "tmpfs", "size=1m")) GTEST_SKIP() << "mounting a file system needs root and a mount namespace";
  mkdir(host("mnt/inside").c_str(), 0755);
  gConfig.bHideDirs = 2;
  ASSERT_TRUE(logT(2));
  EXPECT_EQ(nullptr, node(u"T:\\mnt")) << "a mount point is hidden like a junction";
  reset();
  gConfig.bHideDirs = 0;
  gHistToggles.fLogSkipJunctions = TRUE;
  DISKINFO* pdi = logT(2);
  ASSERT_TRUE(node(u"T:\\mnt"));
  EXPECT_EQ(nullptr, node(u"T:\\mnt")->psiChild) << "recorded, not entered";
  EXPECT_TRUE(ModelIsConsistent(pdi));
}

// A directory that vanishes between its parent's listing and its own counts as empty.
TEST_F(Logging, DirectoriesThatVanishWhileBeingRead) {
  makeSmallTree();
  const WCHAR* root[1] = {u"T:"};
  ASSERT_EQ(1, qioPFStart(root, 1, 0));  // the root's listing waits in memory
  ASSERT_TRUE(qioPFWaitIdle(10000));
  for (const char* f : {"file00000.dat", "file00001.dat", "file00002.dat"}) unlink(host(std::string("dir01/dir01/") + f).c_str());
  rmdir(host("dir01/dir01").c_str());
  for (const char* f : {"file00000.dat", "file00001.dat", "file00002.dat"}) {
    unlink(host(std::string("dir01/dir00/") + f).c_str());
    unlink(host(std::string("dir01/") + f).c_str());
  }
  rmdir(host("dir01/dir00").c_str());
  rmdir(host("dir01").c_str());
  DISKINFO* pdi = logT(2);
  qioPFStop();
  ASSERT_TRUE(pdi);
  SUBDIRINFO* gone = node(u"T:\\dir01");
  ASSERT_TRUE(gone) << "the root's listing still held it";
  EXPECT_EQ(0, gone->nFiles);
  EXPECT_EQ(nullptr, gone->psiChild);
  EXPECT_TRUE(ModelIsConsistent(pdi));
}

TEST_F(Logging, NamesThatAreNotUtf8) {
  mkdir(host("odd\xff").c_str(), 0755);
  writeFile(host("odd\xff/bad\xfe.txt"), "12");
  DISKINFO* pdi = logT(2);
  ASSERT_TRUE(pdi);
  std::u16string dir = std::u16string(u"T:\\odd") + char16_t(0xDCFF);
  SUBDIRINFO* n = node(dir.c_str());
  ASSERT_TRUE(n);
  ASSERT_EQ(1, n->nFiles);
  EXPECT_EQ(std::u16string(u"bad") + char16_t(0xDCFE) + u".txt", model_test::FileNames(n)[0]);
  EXPECT_EQ(2u, n->qwBytes);
}

TEST_F(Logging, ADirectoryOf200000Files) {
  mkdir(host("big").c_str(), 0755);
  int dfd = open(host("big").c_str(), O_DIRECTORY | O_RDONLY);
  ASSERT_GE(dfd, 0);
  for (int i = 0; i < 200000; ++i) {
    char name[32];
    snprintf(name, sizeof name, "f%06d.dat", i);
    int fd = openat(dfd, name, O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    close(fd);
  }
  close(dfd);
  gfMultiThreadLog = TRUE;
  DISKINFO* pdi = logT(2);
  ASSERT_TRUE(pdi);
  SUBDIRINFO* big = node(u"T:\\big");
  ASSERT_TRUE(big);
  EXPECT_EQ(200000, big->nFiles);
  EXPECT_EQ(u"f000000.dat", model_test::FileNames(big).front()) << "sorted";
  EXPECT_TRUE(ModelIsConsistent(pdi));
}

// Tags stay with the names the user tagged when a directory is read again.
TEST_F(Logging, TagsAreKeptByNameOnAReread) {
  mkdir(host("d").c_str(), 0755);
  for (const char* f : {"a.txt", "A.txt", "keep.dat", "gone.dat", "plain"}) writeFile(host(std::string("d/") + f), "1234");
  DISKINFO* pdi = logT(2);
  ASSERT_TRUE(pdi);
  SUBDIRINFO* d = node(u"T:\\d");
  for (FILEINFO* f = d->pFiles; f->szShortName[0]; ++f) {
    WCHAR buf[256];
    GetEntryDisplayName(buf, f);
    if (std::u16string(buf) == u"a.txt" || std::u16string(buf) == u"keep.dat" || std::u16string(buf) == u"gone.dat")
      model_test::TagTestFile(f);
  }
  ASSERT_TRUE(ModelIsConsistent(pdi));
  unlink(host("d/gone.dat").c_str());
  writeFile(host("d/new.dat"), "99");
  ASSERT_EQ(1, RereadDirKeepTags(d, 1, 0));
  EXPECT_TRUE(ModelIsConsistent(pdi));
  std::vector<std::u16string> tagged;
  for (FILEINFO* f = d->pFiles; f->szShortName[0]; ++f)
    if (IsTagged(f, 0)) {
      WCHAR buf[256];
      GetEntryDisplayName(buf, f);
      tagged.push_back(buf);
    }
  std::sort(tagged.begin(), tagged.end());
  EXPECT_EQ((std::vector<std::u16string>{u"a.txt", u"keep.dat"}), tagged) << "A.txt is another file";
  EXPECT_EQ(2, pdi->anTagFiles[0]);
  EXPECT_EQ(8u, pdi->aqwTagBytes[0]);
  // Without keeping tags the re-read starts untagged.
  ASSERT_EQ(1, RereadDirKeepTags(d, 0, 0));
  EXPECT_EQ(0, pdi->anTagFiles[0]);
  EXPECT_TRUE(ModelIsConsistent(pdi));
}

TEST_F(Logging, RelogAndUnlog) {
  makeSmallTree();
  DISKINFO* pdi = logT(2);
  ASSERT_TRUE(pdi);
  mkdir(host("dir00/fresh").c_str(), 0755);
  writeFile(host("dir00/fresh/x"), "x");
  gView.psi = node(u"T:\\dir00");
  EXPECT_EQ(3, RelogCurrentDir());
  EXPECT_TRUE(ModelIsConsistent(pdi));
  ASSERT_TRUE(node(u"T:\\dir00\\fresh"));
  EXPECT_EQ(1, node(u"T:\\dir00\\fresh")->nFiles);
  UnlogBranchFiles(node(u"T:\\dir00"), 1);
  EXPECT_TRUE(ModelIsConsistent(pdi));
  EXPECT_EQ(FILES_NOT_READ, node(u"T:\\dir00\\fresh")->bFilesRead);
  EXPECT_EQ(LONG(3 * 4), pdi->nFiles) << "the root, dir01 and its two children keep theirs";
  gView.psi = pdi->psiRoot;
  EXPECT_EQ(0, RelogCurrentDir());
  EXPECT_TRUE(ModelIsConsistent(pdi));
  EXPECT_EQ(diskView(tree.path()).dirs, modelView(pdi).dirs);
}

// A pane that lists directories counts directories: dropping a directory's files leaves the
// pane's figures as a recount from the root makes them, in the directory view and outside it.
TEST_F(Logging, DroppingFilesKeepsTheFiguresOfAPaneListingDirectories) {
  makeSmallTree();
  DISKINFO* pdi = logT(2);
  ASSERT_TRUE(pdi);
  struct Figures {
    LONG match, tagged;
    QWORD matchBytes, taggedBytes;
    bool operator==(const Figures&) const = default;
  };
  auto figures = [&] {
    return Figures{pdi->anMatchFiles[0], pdi->anTagFiles[0], pdi->aqwMatchBytes[0], pdi->aqwTagBytes[0]};
  };
  for (const char16_t* path : {u"T:\\dir00", u"T:\\dir01\\dir00"}) {
    gafDirEntries[0] = TRUE;
    SUBDIRINFO* dir = node(path);
    ASSERT_TRUE(dir);
    // The directory and one below it tagged as entries.
    SUBDIRINFO* child = dir->psiChild && dir->psiChild->wLevel > dir->wLevel ? dir->psiChild : nullptr;
    for (SUBDIRINFO* n : {dir, child})
      if (n) n->abPaneFlags[0] |= PF_TAGGED | PF_NOTDONE;
    RecountVolume(pdi);
    UnlogBranchFiles(dir, 0);
    const Figures after = figures();
    RecountVolume(pdi);
    const Figures recounted = figures();
    EXPECT_EQ(recounted.match, after.match) << wideToUtf8(path);
    EXPECT_EQ(recounted.matchBytes, after.matchBytes) << wideToUtf8(path);
    EXPECT_EQ(recounted.tagged, after.tagged) << wideToUtf8(path);
    EXPECT_EQ(recounted.taggedBytes, after.taggedBytes) << wideToUtf8(path);
    for (SUBDIRINFO* n : {dir, child})
      if (n) n->abPaneFlags[0] &= BYTE(~(PF_TAGGED | PF_NOTDONE));
    gafDirEntries[0] = FALSE;
    RecountVolume(pdi);
    EXPECT_TRUE(ModelIsConsistent(pdi));
  }
}

// What a plain walk reads of every file below T:\ (FindFirstFileW per folder, each stamp packed
// on its own): name, size, attributes and the three stamps, keyed by the full path.
std::map<std::u16string, std::string> plainFacts(const std::u16string& dir) {
  std::map<std::u16string, std::string> out;
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((dir + u"\\*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return out;
  std::vector<std::u16string> subdirs;
  do {
    std::u16string name = fd.cFileName;
    if (name == u"." || name == u"..") continue;
    std::u16string path = dir + u"\\" + name;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) subdirs.push_back(path);
      continue;
    }
    PACKEDSTAMP c, w, a;
    qioPackFileTime(fd.ftCreationTime, &c.dwDate, &c.dwTime);
    qioPackFileTime(fd.ftLastWriteTime, &w.dwDate, &w.dwTime);
    qioPackFileTime(fd.ftLastAccessTime, &a.dwDate, &a.dwTime);
    DWORD attributes = fd.dwFileAttributes == FILE_ATTRIBUTE_NORMAL ? 0 : fd.dwFileAttributes;
    out[path] = std::to_string((QWORD(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow) + " a" + std::to_string(attributes) +
                " c" + std::to_string(c.dwDate) + "." + std::to_string(c.dwTime) + " w" + std::to_string(w.dwDate) +
                "." + std::to_string(w.dwTime) + " x" + std::to_string(a.dwDate) + "." + std::to_string(a.dwTime);
  } while (FindNextFileW(h, &fd));
  (void)FindClose(h);
  for (const std::u16string& sub : subdirs) out.merge(plainFacts(sub));
  return out;
}

std::map<std::u16string, std::string> loggedFacts(DISKINFO* pdi) {
  std::map<std::u16string, std::string> out;
  auto text = [](const PACKEDSTAMP& s) { return std::to_string(s.dwDate) + "." + std::to_string(s.dwTime); };
  for (SUBDIRINFO* n : model_test::AllNodes(pdi))
    for (const FILEINFO* f = n->pFiles; f && f->szShortName[0]; ++f) {
      WCHAR path[PATH_BUFFER_CHARS];
      EXPECT_TRUE(GetEntryPath(path, f));
      std::u16string key(path);
      EXPECT_EQ(0u, out.count(key)) << "listed twice: " << wideToUtf8(key);
      out[key] = std::to_string(f->qwSize) + " a" + std::to_string(f->wAttrib) + " c" + text(f->stCreated) + " w" +
                 text(f->stWritten) + " x" + text(f->stAccessed);
    }
  return out;
}

// Every logged file has the name, size, attributes and stamps a plain walk reads, whether the
// main thread listed the folders or read-ahead workers did: names of every form (short, 8.3,
// long, blanks, non-ASCII), stored attribute bits, read-only, stamps with milliseconds, spread
// over years and on both sides of summer-time changes, and files sharing one second.
TEST_F(Logging, EveryLoggedFileMatchesAPlainWalk) {
  treegen::makeTree(tree.path(), treegen::makeShape(2, 3, 40));
  const struct {
    const char* name;
    DWORD attributes;
    long long seconds;  // since 1970
    long nanoseconds;
  } extra[] = {
      {"dir00/hidden.sys", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, 1711846799, 999000000},
      {"dir00/after change.txt", FILE_ATTRIBUTE_ARCHIVE, 1711846800, 0},
      {"dir01/read only", FILE_ATTRIBUTE_READONLY, 946684800, 123456789},
      {"dir01/OLD.DAT", 0, 315532800, 500000000},
      {"dir01/twelve chars", 0, 2000000000, 1000000},
      {"dir00/exactly12.ab", 0, 1729990800, 0},
      {"dir01/ABCDEFGH.TXT", FILE_ATTRIBUTE_HIDDEN, 1729987200, 250000000},
  };
  for (const auto& e : extra) {
    writeFile(host(e.name), "content");
    struct timespec times[2] = {{e.seconds, e.nanoseconds}, {e.seconds + 86400 * 200, e.nanoseconds / 2}};
    ASSERT_EQ(0, utimensat(AT_FDCWD, host(e.name).c_str(), times, 0));
    std::u16string path = u"T:\\" + utf8ToWide(e.name);
    std::replace(path.begin(), path.end(), u'/', u'\\');
    if (e.attributes) { ASSERT_TRUE(SetFileAttributesW(path.c_str(), e.attributes)) << e.name; }
  }
  std::map<std::u16string, std::string> expected = plainFacts(u"T:");
  ASSERT_GT(expected.size(), 500u);
  struct Run {
    bool readAhead;
    int workers;
  };
  for (Run run : {Run{false, 0}, Run{true, 2}, Run{true, 8}}) {
    SCOPED_TRACE(testing::Message() << (run.readAhead ? "read-ahead with " : "main thread alone ") << run.workers);
    reset();
    gfMultiThreadLog = run.readAhead;
    gnPFWorkersWanted = run.workers;
    DISKINFO* pdi = logT(2);
    ASSERT_TRUE(pdi);
    EXPECT_TRUE(ModelIsConsistent(pdi));
    std::map<std::u16string, std::string> logged = loggedFacts(pdi);
    EXPECT_EQ(expected.size(), logged.size());
    for (const auto& [path, facts] : expected) {
      auto it = logged.find(path);
      if (it == logged.end()) {
        ADD_FAILURE() << "not logged: " << wideToUtf8(path);
        continue;
      }
      EXPECT_EQ(facts, it->second) << wideToUtf8(path);
    }
  }
}

// The read-ahead's workers sort each folder's files before the main thread takes them (or leave
// them to it for the orders they may not use): every order gives what the main thread alone gives,
// ties included (names that differ in case only, equal sizes and stamps).
TEST_F(Logging, FilesSortedByTheWorkersAreInTheMainThreadsOrder) {
  treegen::makeTree(tree.path(), treegen::makeShape(2, 3, 25));
  for (const char* name : {"a.txt", "A.txt", "b.dat", "c", ".start", "x.tar.gz", "file10", "file9", "Z.TXT"}) {
    writeFile(host(std::string("dir01/") + name), "same");
    struct timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
    ASSERT_EQ(0, utimensat(AT_FDCWD, host(std::string("dir01/") + name).c_str(), times, 0));
  }
  const SORTREC saved = gaSort[0].file;
  const SORTREC records[] = {
      {SORT_NAME, 0, 0, 0, 0},     {SORT_NAME, 0, 1, 0, 0},     {SORT_EXTENSION, 0, 0, 0, 0},
      {SORT_SIZE, 0, 1, 0, 0},     {SORT_DATE, 0, 0, 0, 1},     {SORT_UNSORTED, 0, 0, 0, 0},
      {SORT_NAME_DATE_PATH, 1, 0, 0, 0}, {SORT_PATH_LENGTH, 0, 0, 0, 0}, {SORT_NUMBER, 0, 0, 0, 0},
      {SORT_NAME, 0, 0, 1, 0},
  };
  for (const SORTREC& rec : records) {
    SCOPED_TRACE(testing::Message() << "criterion " << int(rec.bCriterion) << " descending " << int(rec.fDescending)
                                    << " ansi " << int(rec.fAnsiOrder));
    reset();
    gaSort[0].file = rec;
    DISKINFO* pdi = logT(2);
    ASSERT_TRUE(pdi);
    std::string alone = snapshot(pdi, false);
    reset();
    gaSort[0].file = rec;
    gfMultiThreadLog = TRUE;
    gnPFWorkersWanted = 2;
    pdi = logT(2);
    ASSERT_TRUE(pdi);
    EXPECT_TRUE(ModelIsConsistent(pdi));
    EXPECT_EQ(alone, snapshot(pdi, false));
  }
  gaSort[0].file = saved;
}

// The blocks the model holds: what logging a tree takes is given back in full when the volume's
// tree is freed, a released branch gives back its part, and relogging it takes the same again.
TEST_F(Logging, ReleasingReloggingAndFreeingGiveTheMemoryBack) {
  treegen::makeTree(tree.path(), treegen::makeShape(2, 3, 30));
  mkdir(host("dir01/long names").c_str(), 0755);
  for (int i = 0; i < 20; ++i) writeFile(host("dir01/long names/a file with a long name " + std::to_string(i)), "");
  DISKINFO* pdi = logT(2);
  ASSERT_TRUE(pdi);
  auto heap = [] { return ModelStoreBytes(); };
  gView.pdi = pdi;
  // One round first: the buffers logging keeps between directories take their room.
  auto releaseAndRelog = [&] {
    SUBDIRINFO* branch = node(u"T:\\dir01");
    EXPECT_TRUE(branch);
    FreeBranchNodes(branch, 1);
    size_t released = heap();
    EXPECT_GE(RelogNode(branch, 2), 0);
    return released;
  };
  releaseAndRelog();
  FreeVolumeTree(pdi);
  size_t empty = heap();
  EXPECT_EQ(0u, empty);
  ASSERT_EQ(1, LogVolume(0));
  size_t logged = heap();
  EXPECT_GT(logged, empty + 130 * sizeof(FILEINFO));
  size_t released = releaseAndRelog();
  EXPECT_LT(released + 50 * sizeof(FILEINFO), logged) << "the branch's files, names and nodes went";
  EXPECT_TRUE(ModelIsConsistent(pdi));
  EXPECT_EQ(logged, heap()) << "relogging takes what the first log took";
  FreeVolumeTree(pdi);
  EXPECT_EQ(empty, heap()) << "nothing of the tree stays";
}

}  // namespace
