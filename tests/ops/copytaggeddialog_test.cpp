// The copy and move of tagged files as the person sees them on the headless console, on real
// folders: the run's titles, the paths and the progress line at a replace question in the middle
// of a run, each answer to that question, and a full disk answered with a new destination or with
// Esc at the prompt for it; the disk and the list's marks afterwards. The worker alone, with a
// report that records what it is told and answers the new destination's question.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/console_ui_support.h"
#include "common/modeldisk.h"
#include "common/temptree.h"
#include "core/filelist.h"
#include "core/model_support.h"
#include "core/startup.h"
#include "fs/readdir.h"
#include "ops/copytagged.h"
#include "ops/destprompt.h"
#include "ops/fileops.h"
#include "ops/listing_support.h"
#include "platform/wstr.h"
#include "platform/winerror.h"
#include "ui/busy.h"
#include "ui/errors.h"
#include "ui/progress.h"
#include "ui/screen.h"
#include "views/filelist.h"
#include "views/tagging.h"

namespace {

using testing_fs::exists;
using testing_fs::ModelMatchesDisk;
using testing_fs::readFile;
using testing_fs::writeFile;

class CopyTaggedScreen : public ConsoleUiTest {
 protected:
  void SetUp() override {
    ConsoleUiTest::SetUp();
    model_test::ResetModel();
    gwLogMethod = 2;
    gfAbort = 0;
    gnLastErrorAnswer = 0;
    gnErrorQuiet = 0;
    gszLastDestination[0] = 0;
  }
  void TearDown() override {
    FreeFileList();
    model_test::ResetModel();
    gfTaggedOperation = 0;
    gaPane[0].fInFileWindow = 0;
    while (gBusyDepth > 0) SetBusy(0);
    map_.reset();
    ConsoleUiTest::TearDown();
  }
  // T: is `dir` below the tree; U: (when given) another folder or disk.
  void mapDrives(const std::string& letters) { map_.emplace(letters); }
  // The folder src of T: logged and listed, every file tagged, for a tagged command.
  DISKINFO* tagSources() {
    DISKINFO* pdi = ops_test::logDrive(u'T');
    ops_test::openDirList(u"T:\\src");
    for (LONG i = 0; i < gView.count; ++i) TagEntry(nullptr, i);
    gfTaggedOperation = 1;
    return pdi;
  }
  bool pending(const char16_t* name) {
    const LONG at = ops_test::listSlot(name);
    return at >= 0 && (gView.list->apEntries[at]->abPaneFlags[0] & PF_NOTDONE) != 0;
  }
  // A row of the `n`th wait from column `col`, without the blanks that end it.
  std::u16string seenRow(size_t n, WORD row, size_t col = 0) const {
    std::u16string text = row < seen[n].size() ? seen[n][row].substr(std::min(col, seen[n][row].size())) : u"";
    while (!text.empty() && text.back() == u' ') text.pop_back();
    return text;
  }

  testing_fs::TempTree tree;

 private:
  std::optional<testing_fs::DriveMap> map_;
};

// A tagged copy or move of a.txt, b.txt, c.txt into dst, which holds a b.txt of its own: the
// replace question stands under the run's titles with b.txt's two paths and the progress line of
// the files before it; Yes replaces the target, No keeps it and the run goes on (a moved source
// that stays stays pending), Esc ends the run there with c.txt where it was.
TEST_F(CopyTaggedScreen, AReplaceQuestionInTheMiddleOfARunAndItsAnswers) {
  struct Case {
    bool move;
    const char16_t* answer;
    const char* bInDst;           // what dst/b.txt holds afterwards
    std::set<std::string> inDst;  // the names dst holds afterwards
    std::set<std::string> inSrc;
    bool bPending, cPending;
  };
  const Case cases[] = {
      {false, u"y", "b.txt", {"a.txt", "b.txt", "c.txt"}, {"a.txt", "b.txt", "c.txt"}, false, false},
      {false, u"n", "old b", {"a.txt", "b.txt", "c.txt"}, {"a.txt", "b.txt", "c.txt"}, false, false},
      {false, u"\x1b", "old b", {"a.txt", "b.txt"}, {"a.txt", "b.txt", "c.txt"}, true, true},
      {true, u"y", "b.txt", {"a.txt", "b.txt", "c.txt"}, {}, false, false},
      {true, u"n", "old b", {"a.txt", "b.txt", "c.txt"}, {"b.txt"}, true, false},
      {true, u"\x1b", "old b", {"a.txt", "b.txt"}, {"b.txt", "c.txt"}, true, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.move ? "move" : "copy") + " answered " + wideToUtf8(c.answer));
    const std::string dir = tree / ("r" + std::to_string(n++));
    mkdir(dir.c_str(), 0755);
    mkdir((dir + "/src").c_str(), 0755);
    mkdir((dir + "/dst").c_str(), 0755);
    for (const char* f : {"a.txt", "b.txt", "c.txt"}) writeFile(dir + "/src/" + f, f);
    writeFile(dir + "/dst/b.txt", "old b");
    FreeFileList();
    model_test::ResetModel();
    gszLastDestination[0] = 0;
    mapDrives("T=" + dir);
    DISKINFO* pdi = tagSources();
    // The end of a run that was not stopped waits for a key.
    gProgressOptions.fCompletionPrompt = 1;
    const bool stopped = c.answer[0] == u'\x1b';
    std::vector<Answer> answers = {{c.move ? u"MOVE" : u"COPY", u"\rT:\\dst\rn"}, {u"File exists, replace?", c.answer}};
    if (!stopped) answers.push_back({u"Done: Press any key", u"\r"});
    int row = 0, col = 0;
    const CmdResult ran = answering([&] { return CopyMoveTaggedFiles(c.move, 0, &row, &col, 0); }, answers);
    gProgressOptions.fCompletionPrompt = 0;
    EXPECT_EQ(CmdDone(), ran);
    ASSERT_EQ(stopped ? 2u : 3u, seen.size());
    // The titles, and the entry's name at its paths' columns (9 for a copy, 8 for a move); the
    // cursor on b.txt, the second of three (of two once a.txt moved out of the list).
    EXPECT_EQ(c.move ? u"MOVING: b.txt" : u"COPYING: b.txt", seenRow(1, gyCmd1).substr(0, c.move ? 13 : 14));
    EXPECT_EQ(c.move ? u"    to: b.txt" : u"     to: b.txt", seenRow(1, gyCmd2).substr(0, c.move ? 13 : 14));
    EXPECT_TRUE(seenText(1, c.move ? u"1/2" : u"2/3"));
    // The progress line ran to its end: its time stands beside the completion's wait.
    if (!stopped) { EXPECT_NE(std::u16string::npos, seenRow(2, gyMsg).find(u"Time: ")) << wideToUtf8(seenRow(2, gyMsg)); }

    EXPECT_EQ(c.inDst, ops_test::hostNames(dir + "/dst"));
    EXPECT_EQ(c.inSrc, ops_test::hostNames(dir + "/src"));
    EXPECT_EQ(c.bInDst, readFile(dir + "/dst/b.txt"));
    EXPECT_EQ("a.txt", readFile(dir + "/dst/a.txt"));
    if (!c.move || c.inSrc.count("b.txt")) { EXPECT_EQ(c.bPending, pending(u"b.txt")); }
    if (!c.move || c.inSrc.count("c.txt")) { EXPECT_EQ(c.cPending, pending(u"c.txt")); }
    EXPECT_TRUE(ModelMatchesDisk(pdi));
    gfTaggedOperation = 0;
  }
}

// A tagged copy or move onto a small disk V: that fills up at f3.bin: Enter at the full disk's
// line and Enter at its options ask for a new destination, where the run goes on with f3.bin;
// Esc at that prompt ends the run with f3.bin where it was and pending. A move takes each source
// away only once its copy on the other disk is whole.
TEST_F(CopyTaggedScreen, AFullDiskAsksForANewDestinationInTheMiddleOfARun) {
  struct Case {
    bool move;
    bool newDestination;  // else Esc at the prompt for it
  };
  const Case cases[] = {{false, false}, {true, true}, {true, false}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.move ? "move" : "copy") + (c.newDestination ? " to a new destination" : ", Esc"));
    const std::string disk = "v" + std::to_string(n), dir = tree / ("t" + std::to_string(n++));
    if (!tree.mountFs(disk, "tmpfs", "size=16m")) GTEST_SKIP() << "no mounts here (root and a mount namespace needed)";
    mkdir(dir.c_str(), 0755);
    mkdir((dir + "/more").c_str(), 0755);
    mkdir((dir + "/src").c_str(), 0755);
    for (const char* f : {"f1.bin", "f2.bin", "f3.bin"}) writeFile(dir + "/src/" + f, std::string(6 << 20, f[1]));
    FreeFileList();
    model_test::ResetModel();
    gszLastDestination[0] = 0;
    mapDrives("T=" + dir + ";V=" + (tree / disk));
    DISKINFO* v = ops_test::logDrive(u'V');
    DISKINFO* t = tagSources();
    int row = 0, col = 0;
    // The prompt for the new destination holds the last one typed ("V:\\") until three
    // Backspaces clear it.
    const std::u16string again = c.newDestination ? u"\r\r\b\b\bT:\\more\ry" : u"\r\r\x1b";
    // A run that was not stopped waits for a key at its end.
    gProgressOptions.fCompletionPrompt = 1;
    std::vector<Answer> answers = {{c.move ? u"MOVE" : u"COPY", u"\rV:\\\ry"}, {u"f3.bin", again}};
    if (c.newDestination) answers.push_back({u"Done: Press any key", u"\r"});
    const CmdResult ran = answering([&] { return CopyMoveTaggedFiles(c.move, 0, &row, &col, 0); }, answers);
    gProgressOptions.fCompletionPrompt = 0;
    EXPECT_EQ(CmdDone(), ran);
    ASSERT_EQ(c.newDestination ? 3u : 2u, seen.size());
    // The full disk's line under the titles and f3.bin's paths, the cursor on it.
    EXPECT_EQ(c.move ? u"MOVING: T:\\src\\f3.bin" : u"COPYING: T:\\src\\f3.bin", seenRow(1, gyCmd1));
    EXPECT_EQ(c.move ? u"    to: V:\\f3.bin" : u"     to: V:\\f3.bin", seenRow(1, gyCmd2));
    EXPECT_TRUE(seenText(1, c.move ? u"1/1" : u"3/3"));
    EXPECT_EQ((std::set<std::string>{"f1.bin", "f2.bin"}), ops_test::hostNames(tree / disk));
    for (const char* f : {"f1.bin", "f2.bin"})
      EXPECT_TRUE(readFile(tree / (disk + "/" + f)) == std::string(6 << 20, f[1])) << f;
    const std::set<std::string> inMore = c.newDestination ? std::set<std::string>{"f3.bin"} : std::set<std::string>{};
    EXPECT_EQ(inMore, ops_test::hostNames(dir + "/more"));
    if (c.newDestination) { EXPECT_TRUE(readFile(dir + "/more/f3.bin") == std::string(6 << 20, '3')); }
    std::set<std::string> inSrc = {"f1.bin", "f2.bin", "f3.bin"};
    if (c.move) inSrc = c.newDestination ? std::set<std::string>{} : std::set<std::string>{"f3.bin"};
    EXPECT_EQ(inSrc, ops_test::hostNames(dir + "/src"));
    if (!c.newDestination) {
      EXPECT_TRUE(pending(u"f3.bin"));
      EXPECT_TRUE(readFile(dir + "/src/f3.bin") == std::string(6 << 20, '3'));
    }
    EXPECT_TRUE(ModelMatchesDisk(v));
    EXPECT_TRUE(ModelMatchesDisk(t));
    gfTaggedOperation = 0;
  }
}

// A CopyTaggedReport that records what the worker tells it as words, answering each error with
// Next and the new destination's question with `newDest` (empty: Cancel).
struct RecordingTaggedReport final : CopyTaggedReport {
  std::vector<std::string> told;
  std::u16string newDest;

  void walkStarts(bool) override { told.push_back("walk"); }
  void titles() override { told.push_back("titles"); }
  void progress(ProgressMode mode, LONGLONG) override {
    if (mode == ProgressMode::Start) told.push_back("start");
  }
  bool stopAsked() override { return false; }
  void entry(LONG index) override { told.push_back("entry " + std::to_string(index)); }
  void listChanged() override {}
  void entryGone() override { told.push_back("gone"); }
  void moved(LONG, bool, bool) override {}
  StepAnswer error(WORD, int code, const WCHAR*) override {
    told.push_back("error " + std::to_string(code));
    return StepAnswer::Next;
  }
  StepAnswer fault(int code) override {
    const bool full = code == ERROR_DISK_FULL || code == ERR_NOT_ENOUGH_SPACE;
    told.push_back(full ? "full" : "fault " + std::to_string(code));
    return StepAnswer::Next;
  }
  void errorAnswered() override {}
  StepAnswer newDestination(TAGGEDDESTINATION& where, COPYSTATE& state) override {
    told.push_back("new destination");
    if (newDest.empty()) return StepAnswer::Cancel;
    std::copy(newDest.begin(), newDest.end(), where.dest);
    where.dest[newDest.size()] = 0;
    state.policy = 'Y';
    return StepAnswer::Done;
  }
  void ending(bool aborted) override { told.push_back(aborted ? "ending aborted" : "ending"); }
  void ended() override { told.push_back("ended"); }
};

// The worker of a tagged copy onto a small disk V: that fills up at f3.bin: it asks its report
// for a new destination and goes on there with f3.bin, or (Cancel) ends the run aborted with
// f3.bin pending; the titles and the entries come in the order of the walk.
TEST_F(CopyTaggedScreen, TheWorkerAsksItsReportForANewDestinationAfterAFullDisk) {
  for (const std::u16string newDest : {u"T:\\more\\", u""}) {
    SCOPED_TRACE(newDest.empty() ? "cancelled" : "to T:\\more");
    const std::string disk = newDest.empty() ? "w1" : "w0", dir = tree / (disk + "t");
    if (!tree.mountFs(disk, "tmpfs", "size=16m")) GTEST_SKIP() << "no mounts here (root and a mount namespace needed)";
    mkdir(dir.c_str(), 0755);
    mkdir((dir + "/more").c_str(), 0755);
    mkdir((dir + "/src").c_str(), 0755);
    for (const char* f : {"f1.bin", "f2.bin", "f3.bin"}) writeFile(dir + "/src/" + f, std::string(6 << 20, f[1]));
    FreeFileList();
    model_test::ResetModel();
    mapDrives("T=" + dir + ";V=" + (tree / disk));
    DISKINFO* v = ops_test::logDrive(u'V');
    DISKINFO* t = tagSources();
    int row = 0, col = 0;
    COPYTAGGEDREQUEST request;
    request.logName = "Ctrl-Copy";
    request.caseMode = true;  // names kept
    request.state.policy = 'Y';
    std::copy_n(u"V:\\", 4, request.where.dest);
    request.row = &row;
    request.col = &col;
    RecordingTaggedReport report;
    report.newDest = newDest;
    EXPECT_EQ(CmdDone(), RunCopyTagged(request, report));
    std::vector<std::string> expected = {"walk", "start", "titles", "entry 0", "entry 1", "entry 2", "full",
                                         "new destination"};
    if (newDest.empty()) {
      expected.insert(expected.end(), {"ending aborted", "ended"});
    } else {
      expected.insert(expected.end(), {"titles", "entry 2", "ending", "ended"});
    }
    EXPECT_EQ(expected, report.told);
    EXPECT_EQ((std::set<std::string>{"f1.bin", "f2.bin"}), ops_test::hostNames(tree / disk));
    const std::set<std::string> inMore = newDest.empty() ? std::set<std::string>{} : std::set<std::string>{"f3.bin"};
    EXPECT_EQ(inMore, ops_test::hostNames(dir + "/more"));
    EXPECT_EQ(newDest.empty(), pending(u"f3.bin"));
    EXPECT_TRUE(ModelMatchesDisk(v));
    EXPECT_TRUE(ModelMatchesDisk(t));
    gfTaggedOperation = 0;
  }
}

}  // namespace
