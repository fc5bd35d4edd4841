#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>
#include <functional>

#include "archive/openarchive.h"
#include "core/logging.h"
#include "core/neighbours.h"
#include "core/ring.h"
#include "platform/fileview.h"
#include "platform/pathmap.h"
#include "platform/wstr.h"
#include "tests/common/console_ui_support.h"
#include "tests/common/temptree.h"
#include "tests/viewer/companion_support.h"
#include "tests/viewer/viewer_support.h"
#include "settings/colors.h"
#include "settings/options.h"
#include "ui/errors.h"
#include "ui/keys.h"
#include "viewer/load.h"
#include "viewer/session.h"
#include "viewer/state.h"
#include "views/filelist.h"
#include "views/tagging.h"

namespace {

class ViewerLoad : public ConsoleUiTest {
 protected:
  // Each view starts from the viewer's start state, whatever an earlier view remembered.
  void SetUp() override {
    ConsoleUiTest::SetUp();
    ResetViewerRecords();
  }
  void TearDown() override {
    vwFreeFile();
    // A test that prepared a file by itself forgets its entry as the end of a view does: the
    // entry belongs to this test's list.
    gViewFile.entry = nullptr;
    fileViewInjectMapLimit(0);
    ConsoleUiTest::TearDown();
  }
  testing_fs::TempTree tree;
  void setPath(const std::string& name, const std::string& content) {
    std::string host = tree.path() + "/" + name;
    testing_fs::writeFile(host, content);
    wcscpy(gViewerSession.szPath, hostToDrivePath(host).c_str());
  }
};

TEST_F(ViewerLoad, SmallFilesAreReadAndLargeOnesMapped) {
  setPath("empty.txt", "");
  ASSERT_EQ(vwLoadFile(), 0);
  EXPECT_NE(gViewFile.start, nullptr);
  EXPECT_EQ(gViewFile.size, 1u) << "an empty file is an empty view of size 1";
  vwFreeFile();
  setPath("small.txt", "hello");
  ASSERT_EQ(vwLoadFile(), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(gViewFile.start), size_t(gViewFile.end - gViewFile.start)), "hello");
  EXPECT_EQ(gViewFile.mapped, 0);
  vwFreeFile();
  setPath("large.bin", std::string(kViewHeapLimit, 'L'));
  ASSERT_EQ(vwLoadFile(), 0);
  EXPECT_EQ(gViewFile.mapped, 1);
  EXPECT_EQ(gViewFile.size, kViewHeapLimit + 1);
  EXPECT_EQ(gViewFile.start[kViewHeapLimit - 1], 'L');
}

TEST_F(ViewerLoad, TheMappingHalvesDownToAFloor) {
  setPath("big.bin", std::string(1 << 20, 'B'));
  // The address space takes 200,000 bytes: 1 MiB halves twice to 262,144, then 131,072 maps.
  fileViewInjectMapLimit(200000);
  kbdPushKey('x');  // any key but Esc at the message goes on
  ASSERT_EQ(vwLoadFile(), 0);
  EXPECT_EQ(gViewFile.mapped, 1);
  EXPECT_EQ(gViewFile.size, 131072u + 1);
  vwFreeFile();
  kbdPushKey(KEY_ESC);
  EXPECT_EQ(vwLoadFile(), ERR_ANSWER_CANCEL) << "Esc at the message cancels";
  vwFreeFile();
  // Below the floor nothing is asked of the mapping again: the first part is read instead.
  setPath("bigger.bin", std::string(2 << 20, 'C'));
  fileViewInjectMapLimit(1000);
  kbdPushKey('x');
  ASSERT_EQ(vwLoadFile(), 0);
  EXPECT_EQ(gViewFile.mapped, 0);
  EXPECT_EQ(gViewFile.size, kViewReadFallback + 1);
}

// In autoview a file that maps only in part says so on the message row, without a box that waits
// for a key; the next load, whole, gives the row back to the key bar.
TEST_F(ViewerLoad, AutoviewTellsAShortenedViewOnTheMessageRow) {
  setPath("big.bin", std::string(1 << 20, 'B'));
  fileViewInjectMapLimit(200000);
  const ScreenState savedState = gScreenState.exchange(SCREEN_AUTOVIEW);
  gaUiPane[gUi.pane].autoview = 1;
  const std::u16string text = u"File too large to view.  Only the first 0MB shown";
  kbdPushKey('x');
  const int loaded = vwLoadFile();
  const WORD unread = gnPendingKeys;
  gnPendingKeys = 0;
  const std::u16string told = consoleText(gyMsg, 10, int(text.size()));
  vwFreeFile();
  fileViewInjectMapLimit(0);
  setPath("small.txt", "small");
  const int again = vwLoadFile();
  const std::u16string after = consoleText(gyMsg, 10, int(text.size()));
  gaUiPane[gUi.pane].autoview = 0;
  gScreenState = savedState;
  EXPECT_EQ(loaded, 0);
  EXPECT_EQ(unread, 1) << "the load read no key";
  EXPECT_EQ(told, text);
  EXPECT_EQ(again, 0);
  EXPECT_EQ(after.find(u"File too large"), std::u16string::npos) << "the key bar is back";
}

// A load that took more than two seconds before the file's bytes were read (here a document
// reader that gives no text after three) marks the view slow; a quick one does not.
TEST_F(ViewerLoad, ALoadThatTookLongMarksTheViewSlow) {
  const std::string reader = tree.path() + "/slow.sh";
  testing_fs::writeFile(reader, "#!/bin/sh\nsleep 3\nexit 1\n");
  chmod(reader.c_str(), 0755);
  setenv("QDR_DOCTEXT_PROGRAM", reader.c_str(), 1);
  setPath("quick.txt", "quick");
  ASSERT_EQ(vwLoadFile(), 0);
  EXPECT_EQ(gViewFile.slow, 0);
  vwFreeFile();
  setPath("slow.pdf", "%PDF-1.4 not much of a document\n");
  const int loaded = vwLoadFile();
  unsetenv("QDR_DOCTEXT_PROGRAM");
  ASSERT_EQ(loaded, 0);
  EXPECT_EQ(gViewFile.docText, 0) << "the bytes are shown";
  EXPECT_EQ(gViewFile.slow, 1);
}

// The syntax decision of a load, on a JSON file of a little over 1 MiB: the size option in
// megabytes (0 means 200, 0xFFFF no limit), the force request over it, and the autoview panel,
// which puts colouring of a file over 1 MiB off.
TEST_F(ViewerLoad, TheSizeLimitForceAndAutoviewDecideTheColouring) {
  std::string json = "[";
  while (json.size() < 0x110000) json += "12345,";
  json += "0]";
  setPath("big.json", json);
  const struct {
    const char* name;
    WORD limit;
    int force, autoview;
    int styled, tooBig, deferred;
  } cases[] = {
      {"over a limit of 1 MB: plain", 1, 0, 0, 0, 1, 0},
      {"over the limit but forced: coloured", 1, 1, 0, 1, 1, 0},
      {"0 means 200 MB", 0, 0, 0, 1, 0, 0},
      {"0xFFFF means no limit", 0xFFFF, 0, 0, 1, 0, 0},
      {"in autoview over 1 MiB: put off", 0, 0, 1, 0, 0, 1},
      {"in autoview and too big: not put off", 1, 0, 1, 0, 1, 0},
  };
  const WORD savedLimit = gConfig.wSyntaxLimit;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gConfig.wSyntaxLimit = c.limit;
    gViewSyntax.force = c.force;
    gaUiPane[gUi.pane].autoview = c.autoview;
    gViewSyntax.off = gViewFile.rawBytes = gViewSyntax.toggled = 0;
    const int loaded = vwLoadFile();
    gaUiPane[gUi.pane].autoview = 0;
    ASSERT_EQ(loaded, 0);
    EXPECT_EQ(gViewSyntax.view, c.styled);
    EXPECT_EQ(gViewSyntax.tooBig, c.tooBig);
    EXPECT_EQ(gViewSyntax.deferred, c.deferred);
    EXPECT_EQ(gViewSyntax.candidate, 1) << "t can still colour it";
    if (!c.styled) {
      EXPECT_EQ(gViewFile.size, json.size() + 1) << "the file's own bytes";
    }
    vwFreeFile();
  }
  gConfig.wSyntaxLimit = savedLimit;
  gViewSyntax.force = gViewSyntax.tooBig = gViewSyntax.deferred = 0;
}

// The help file is known by its name in any case.
TEST_F(ViewerLoad, TheHelpFileIsKnownByItsNameInAnyCase) {
  const struct {
    const char16_t* path;
    int help;
  } cases[] = {{u"C:\\prog\\QDR.HLP", 1}, {u"C:\\prog\\qdr.hlp", 1}, {u"C:\\prog\\qdr.hlp.txt", 0}, {u"C:\\prog\\xqdr.hlp", 0}};
  for (const auto& c : cases) {
    ASSERT_EQ(0, vwPrepareFile(0, -1, c.path));
    EXPECT_EQ(gViewFile.helpFile, c.help) << wideToUtf8(c.path);
  }
  gViewFile.helpFile = 0;
}

TEST_F(ViewerLoad, OpenErrorsAreReturned) {
  wcscpy(gViewerSession.szPath, hostToDrivePath(tree.path() + "/missing.txt").c_str());
  EXPECT_EQ(vwLoadFile(), 2);
  EXPECT_EQ(gViewFile.start, nullptr);
  // A UNC path is opened as it is, without the long-path prefix in front.
  wcscpy(gViewerSession.szPath, u"\\\\noserver\\noshare\\file.txt");
  EXPECT_EQ(vwLoadFile(), 53);
}

TEST_F(ViewerLoad, FitTitle) {
  WCHAR out[PATH_BUFFER_CHARS];
  vwFitTitle(out, u"C:\\dir", u"name.txt");
  EXPECT_EQ(std::u16string(out), u"C:\\dir\\name.txt");
  vwFitTitle(out, u"C:\\", u"name.txt");
  EXPECT_EQ(std::u16string(out), u"C:\\name.txt");
  std::u16string folder = u"C:\\" + std::u16string(120, u'f');
  vwFitTitle(out, folder.c_str(), u"name.txt");
  EXPECT_EQ(std::u16string(out), folder.substr(0, 99 - 8 - 4) + u"...\\name.txt");
  std::u16string name(120, u'n');
  vwFitTitle(out, u"C:\\dir", name.c_str());
  EXPECT_EQ(std::u16string(out), name.substr(0, 97) + u"\u25BA");
}

TEST_F(ViewerLoad, ViewFileShowsTheFileAndRestoresTheScreen) {
  setPath("view.txt", "first line\nsecond line\n");
  std::u16string path = gViewerSession.szPath;
  conPutText(10, 0, "BACKDROP", gAttrFrames);
  gViewFile.changed = 1;  // as an outer view that read its file again leaves it
  int result = whenShown([&] { return ViewFile(0, 0, 0, -1, path.c_str(), 0, 0); }, 2, u"first line", u"\x1b");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(shown[3].substr(0, 11), u"second line");
  EXPECT_EQ(consoleText(10, 0, 8), u"BACKDROP");
  EXPECT_EQ(gViewerSession.szPath[0], 0);
  EXPECT_EQ(gViewFile.changed, 1) << "a view inside another keeps the outer view's mark";
  gViewFile.changed = 0;
}

}  // namespace

namespace {

TEST_F(ViewerLoad, AFileCutShortWhileViewedGivesTheLoadError) {
  std::string content;
  while (content.size() < 2 * kViewHeapLimit) content += "a line of the mapped file\n";
  setPath("cut.txt", content);
  std::string host = tree.path() + "/cut.txt";
  std::u16string path = gViewerSession.szPath;
  int result = whenShown([&] { return ViewFile(0, 0, 0, -1, path.c_str(), 0, 0); }, 2, u"a line of", [&] {
    // Another program empties the file while the page shows: End reads the vanished pages.
    ASSERT_EQ(truncate(host.c_str(), 0), 0);
    pressVk(VK_END);
    pressVk(VK_ESCAPE, 0x1B);
  });
  EXPECT_EQ(gViewFile.start, nullptr);
  EXPECT_EQ(result, ERR_ANSWER_CANCEL) << "the error box's answer ends the view";
}

}  // namespace

namespace {

TEST_F(ViewerLoad, AResizedTerminalGivesTheViewItsNewSize) {
  std::string text;
  for (int i = 1; i <= 60; ++i) text += "row " + std::to_string(i) + "\n";
  setPath("rows.txt", text);
  std::u16string path = gViewerSession.szPath;
  int result = whenShown([&] { return ViewFile(0, 0, 0, -1, path.c_str(), 0, 0); }, 2, u"row 1", [&] {
    conHeadlessResize(100, 40);
    pressVk(VK_ESCAPE, 0x1B);
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(gViewPage.lines, 34);
}

}  // namespace

namespace {

// A view that starts in line mode puts its current line where a search puts its hit: the placement
// percentage of QDR.INI, of the page's rows.
TEST_F(ViewerLoad, LineModeStartsOnThePlacementRow) {
  std::string text;
  for (int i = 1; i <= 100; ++i) text += "line " + std::to_string(i) + "\n";
  setPath("lines.txt", text);
  const std::u16string path = gViewerSession.szPath;
  const BYTE savedOffset = gConfig.bSearchHitOffset;
  for (const BYTE percent : {BYTE(0), BYTE(25), BYTE(100)}) {
    SCOPED_TRACE(int(percent));
    gConfig.bSearchHitOffset = percent;
    gViewDisplay.lineMode = 1;
    whenShown([&] { return ViewFile(0, 1, 0, -1, path.c_str(), 0, 0); }, 2, u"line 1", u"\x1b");
    const int lines = gnRows - 6;
    const int row = std::min((lines * percent + 50) / 100, lines - 1);
    for (int r = 0; r < lines; ++r) {
      EXPECT_EQ(shownAttrs[size_t(r + 2)][0] == gAttrBar, r == row) << "row " << r;
    }
  }
  gViewDisplay.lineMode = 0;
  gConfig.bSearchHitOffset = savedOffset;
}

// Walking the tagged files is a run over tagged items for the error boxes while it lasts.
TEST_F(ViewerLoad, TheTaggedWalkIsARunOverTaggedItems) {
  testing_fs::DriveMap map("T=" + tree.path());
  testing_fs::writeFile(tree / "a.txt", "first file\n");
  testing_fs::writeFile(tree / "b.txt", "second file\n");
  ASSERT_NO_FATAL_FAILURE(listDriveTRoot(2));
  TagEntry(nullptr, 0);
  TagEntry(nullptr, 1);
  int during = -1;
  whenShown([] { return int(ViewTaggedFiles(0)); }, 2, u"first file", [&] {
    during = gfTaggedOperation;
    pressVk(VK_ESCAPE, 0x1B);
  });
  EXPECT_EQ(during, 1);
  EXPECT_EQ(gfTaggedOperation, 0) << "ended with the walk";
}

// A walk shows which tagged file of how many is in view at the right of the key bar's first row,
// and after an untag how many are left; a longer counter before leaves nothing behind.
TEST_F(ViewerLoad, TheWalkShowsItsCounterOnTheKeyBar) {
  testing_fs::DriveMap map("T=" + tree.path());
  const char* const names[] = {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt", "f.txt", "g.txt", "h.txt", "i.txt", "j.txt"};
  for (const char* name : names) testing_fs::writeFile(tree / name, std::string("file ") + name + "\n");
  ASSERT_NO_FATAL_FAILURE(listDriveTRoot(10));
  for (LONG i = 0; i < 10; ++i) TagEntry(nullptr, i);
  answeringInTurn([] { return int(ViewTaggedFiles(0)); },
                  {{u"file a.txt", u"p"}, {u"file j.txt", u"u"}, {u"-/9", u"\x1b"}});
  ASSERT_EQ(seen.size(), 3u);
  const WORD row = gyCmd1;
  const std::u16string expected[] = {u"        1/10 ", u"       10/10 ", u"         -/9 "};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i][row].substr(80, 13), expected[i]);
  }
}

// The companion program is told what the viewer shows: an entry of the file list viewed full
// screen as state 'v' with its index; the help file as state '@' of mode 'g', the companion's
// answer handed back when the view ends, as for a view without mode memory. A file given by name
// tells nothing.
TEST_F(ViewerLoad, TheCompanionProgramIsToldWhatIsViewed) {
  testing_fs::DriveMap map("T=" + tree.path());
  testing_fs::writeFile(tree / "a.txt", "first file\n");
  testing_fs::writeFile(tree / "b.txt", "second file\n");
  testing_fs::writeFile(tree / "QDR.HLP", "help text\n");
  ASSERT_NO_FATAL_FAILURE(listDriveTRoot(3));
  gaPane[gUi.pane].nCursor = 2;
  struct Call {
    char modeLetter, stateLetter;
    int index;
    bool operator==(const Call&) const = default;
  };
  CompanionRecorder companion([](char stateLetter) { return stateLetter == '@' ? int('x') : 0; });
  auto calls = [] {
    std::vector<Call> got;
    for (const CompanionCall& k : CompanionRecorder::calls()) got.push_back({k.modeLetter, k.stateLetter, k.index});
    return got;
  };
  const std::u16string help = hostToDrivePath(tree.path() + "/QDR.HLP"), named = hostToDrivePath(tree.path() + "/b.txt");
  struct Case {
    const char* name;
    std::function<int()> view;
    const char16_t* shows;
    std::vector<Call> told;
  };
  const Case cases[] = {
      {"an entry", [] { return ViewFile(0, 0, 1, 0, nullptr, 0, 0); }, u"first file", {{'-', 'v', 0}}},
      {"an entry without mode memory", [] { return ViewFile(0, 1, 1, 0, nullptr, 0, 0); }, u"first file",
       {{'-', 'v', 0}, {'g', 0, 2}}},
      {"a file by name", [&] { return ViewFile(0, 0, 0, -1, named.c_str(), 0, 0); }, u"second file", {}},
      {"the help file", [&] { return ViewFile(0, 0, 0, -1, help.c_str(), 0, 0); }, u"help text",
       {{'g', '@', 2}, {'g', 'x', 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CompanionRecorder::calls().clear();
    whenShown(c.view, 2, c.shows, u"\x1b");
    EXPECT_TRUE(calls() == c.told);
  }
}

// The title row names what is viewed: a file given by path as its path; a list entry, and the
// archiver's extract file "\QDR.$$$" given with the entry's index, as the entry's folder and name;
// inside an archive window the entry's name alone, also for an extracted copy given by its path.
// Only the extract file outside an archive window is marked as an archive member's extract.
TEST_F(ViewerLoad, TheTitleNamesTheFileOrTheEntry) {
  testing_fs::DriveMap map("T=" + tree.path());
  testing_fs::writeFile(tree / "a.txt", "first file\n");
  testing_fs::writeFile(tree / "QDR.$$$", "extract\n");
  testing_fs::writeFile(tree / "copy.txt", "copy\n");
  ASSERT_NO_FATAL_FAILURE(listDriveTRoot(3));
  LONG entry = -1;
  for (LONG i = 0; i < gView.count; ++i) {
    WCHAR name[MAX_NAME_CHARS + 1];
    GetEntryDisplayName(name, gView.list->apEntries[i]);
    if (std::u16string(name) == u"a.txt") entry = i;
  }
  ASSERT_GE(entry, 0);
  const std::u16string extract = hostToDrivePath(tree.path() + "/QDR.$$$");
  const std::u16string copy = hostToDrivePath(tree.path() + "/copy.txt");
  struct Case {
    const char* name;
    int archiveWindow, fromList;
    LONG index;
    std::u16string path, title, opened;
    int arcExtract;
  };
  const Case cases[] = {
      {"a path", 0, 0, -1, copy, copy, copy, 0},
      {"a list entry", 0, 1, entry, u"", u"T:\\a.txt", u"T:\\a.txt", 0},
      {"the extract file with an index", 0, 0, entry, extract, u"T:\\a.txt", extract, 1},
      {"a copy with an index in an archive window", 1, 0, entry, copy, u"a.txt", copy, 0},
      {"a list entry in an archive window", 1, 1, entry, u"", u"a.txt", u"T:\\a.txt", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gOpenArchive.fWindow = c.archiveWindow;
    gViewFile.arcExtract = 0;
    ASSERT_EQ(0, vwPrepareFile(c.fromList, int(c.index), c.fromList ? nullptr : c.path.c_str()));
    gOpenArchive.fWindow = 0;
    EXPECT_EQ(consoleText(0, 1, int(c.title.size()) + 1), c.title + u" ");
    EXPECT_EQ(std::u16string(gViewerSession.szPath), c.opened);
    EXPECT_EQ(gViewFile.arcExtract, c.arcExtract);
  }
  gViewFile.arcExtract = 0;
}

// In the autoview of a branch view the title's part that is the current directory takes the
// CURRPATH colour, as the window's path line does.
TEST_F(ViewerLoad, TheBranchViewsAutoviewTitleColoursTheCurrentPath) {
  testing_fs::DriveMap map("T=" + tree.path());
  testing_fs::writeFile(tree / "a.txt", "first file\n");
  ASSERT_NO_FATAL_FAILURE(listDriveTRoot(1));
  const COLORSET savedColour = gCurrPathColor;
  gCurrPathColor.bAttr = 0x4E;
  gaUiPane[gUi.pane].viewMode = VIEW_BRANCH;
  gaUiPane[gUi.pane].autoview = 1;
  const int prepared = vwPrepareFile(1, 0, nullptr);
  gaUiPane[gUi.pane].autoview = 0;
  gaUiPane[gUi.pane].viewMode = VIEW_DIRECTORY;
  gCurrPathColor = savedColour;
  ASSERT_EQ(prepared, 0);
  ASSERT_EQ(consoleText(0, 1, 8), u"T:\\a.txt");
  for (WORD col = 1; col <= 3; ++col) EXPECT_EQ(consoleAttr(0, col), 0x4E) << col;
  EXPECT_EQ(consoleAttr(0, 4), gAttrFrames);
}

// A walk tells the companion program each file it shows (mode 1, mode letter 'v', no command, the
// entry's index): the first one as 'w' when the walk starts on it, every other one as '@'.
TEST_F(ViewerLoad, TheWalkTellsTheCompanionProgramEachFile) {
  testing_fs::DriveMap map("T=" + tree.path());
  testing_fs::writeFile(tree / "a.txt", "first file\n");
  testing_fs::writeFile(tree / "b.txt", "second file\n");
  testing_fs::writeFile(tree / "c.txt", "third file\n");
  ASSERT_NO_FATAL_FAILURE(listDriveTRoot(3));
  CompanionRecorder companion;
  const std::vector<CompanionCall>& calls = CompanionRecorder::calls();
  struct Case {
    const char* name;
    std::vector<LONG> tagged;
    std::vector<Answer> answers;
    std::vector<CompanionCall> told;
  };
  const Case cases[] = {
      {"the walk starts on a tagged file", {0, 2}, {{u"first file", u"n"}, {u"third file", u"\x1b"}},
       {{1, 'v', 'w', '-', 0, u""}, {1, 'v', '@', '-', 2, u""}}},
      {"the start is not tagged", {1}, {{u"second file", u"\x1b"}}, {{1, 'v', '@', '-', 1, u""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (LONG i = 0; i < 3; ++i) UntagEntry(nullptr, i);
    for (LONG i : c.tagged) TagEntry(nullptr, i);
    CompanionRecorder::calls().clear();
    answeringInTurn([] { return int(ViewTaggedFiles(0)); }, c.answers);
    EXPECT_TRUE(calls == c.told) << calls.size() << " calls";
  }
}

// A walk marks every tagged file pending as it starts and each file it shows done: the files a
// walk left early never reached stay pending.
TEST_F(ViewerLoad, AWalkLeftEarlyLeavesTheFilesItDidNotShowPending) {
  testing_fs::DriveMap map("T=" + tree.path());
  testing_fs::writeFile(tree / "a.txt", "first file\n");
  testing_fs::writeFile(tree / "b.txt", "second file\n");
  testing_fs::writeFile(tree / "c.txt", "third file\n");
  ASSERT_NO_FATAL_FAILURE(listDriveTRoot(3));
  for (LONG i = 0; i < 3; ++i) {
    TagEntry(nullptr, i);
    gView.list->apEntries[i]->abPaneFlags[0] &= BYTE(~PF_NOTDONE);
  }
  answeringInTurn([] { return int(ViewTaggedFiles(0)); }, {{u"first file", u"n"}, {u"second file", u"\x1b"}});
  const auto pending = [](LONG i) { return (gView.list->apEntries[i]->abPaneFlags[0] & PF_NOTDONE) != 0; };
  EXPECT_FALSE(pending(0));
  EXPECT_FALSE(pending(1));
  EXPECT_TRUE(pending(2)) << "never shown";
}

// A walk whose files all fail to load, the error answered with Skip (which the next file's same
// error takes without asking), stops when it comes back to the first file it skipped: one pass.
TEST_F(ViewerLoad, AWalkThatOnlySkipsStopsAfterOnePass) {
  testing_fs::DriveMap map("T=" + tree.path());
  testing_fs::writeFile(tree / "a.txt", "first file\n");
  testing_fs::writeFile(tree / "b.txt", "second file\n");
  ASSERT_NO_FATAL_FAILURE(listDriveTRoot(2));
  TagEntry(nullptr, 0);
  TagEntry(nullptr, 1);
  unlink((tree / "a.txt").c_str());
  unlink((tree / "b.txt").c_str());
  const LONG last = LONG(answering([] { return int(ViewTaggedFiles(0)); }, {{u"a.txt", u"s"}}));
  EXPECT_EQ(last, 0) << "the walk ends on the file it skipped first";
  EXPECT_EQ(gfTaggedOperation, 0);
}

}  // namespace
