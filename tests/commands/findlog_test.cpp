// Find and Log on real trees: the directories found are those `find -name` finds for a table of
// patterns, only their branches are logged (the counts checked), with and without workers; the
// listing records keep their layout; links and never-log entries are kept out; Esc stops the search
// and the logging.
#include "commands/findlog.h"

#include <unistd.h>

#include <cstdio>
#include <sys/time.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <thread>

#include "core/display.h"
#include "core/filespec.h"
#include "core/filter_support.h"
#include "core/nolog.h"
#include "fs/remote.h"
#include "fs/testprovider.h"
#include "platform/fileapi.h"
#include "platform/time.h"
#include "tree_support.h"

namespace {

using filter_test::setFilter;

class FindLog : public TreeCommandTest {
 protected:
  void SetUp() override {
    TreeCommandTest::SetUp();
    make({"src/main.cpp", "src/main.h", "src/util/str.h", "src/util/str.cpp", "docs/readme.txt", "docs/api/index.h",
          "empty/deeper/", "build/obj/a.o", "build/obj/b.o", "top.h", "notes/todo.txt"});
    symlink((tree / "src").c_str(), (tree / "docs/link").c_str());
    logRoot();
    gszFindLogBranch[0] = 0;
    gnFindLogLevel = 0;
    gnFindLogWorkersWanted = 0;
    gfFindLogLogging = FALSE;
  }
  void TearDown() override {
    setFilter(u"*.*");
    FreeNoLogList();
    gnFindLogWorkersWanted = 0;
    TreeCommandTest::TearDown();
  }
  // The directories `find -name pattern` lists files in, as drive paths.
  std::set<std::u16string> findDirs(const std::string& pattern) {
    std::set<std::u16string> dirs;
    std::string command = "find '" + tree.path() + "' -type f -name '" + pattern + "'";
    FILE* p = popen(command.c_str(), "r");
    char line[4096];
    while (p && fgets(line, sizeof line, p)) {
      std::string host(line);
      host.erase(host.find_last_not_of('\n') + 1);
      host = host.substr(tree.path().size(), host.rfind('/') - tree.path().size());
      std::u16string drive = u"T:" + utf8ToWide(host);
      for (auto& c : drive) c = c == u'/' ? u'\\' : c;
      dirs.insert(drive);
    }
    if (p) pclose(p);
    return dirs;
  }
};

TEST_F(FindLog, FindsWhatFindFindsAndLogsOnlyThoseBranches) {
  struct Case {
    const char16_t* filter;
    const char* pattern;
  };
  const Case cases[] = {{u"*.h", "*.h"}, {u"*.cpp", "*.cpp"}, {u"*.o", "*.o"}, {u"str.*", "str.*"},
                        {u"*.txt", "*.txt"}, {u"*.none", "*.none"}};
  for (int workers : {0, -1}) {
    for (const Case& c : cases) {
      model_test::ResetModel();
      logRoot();
      gnFindLogWorkersWanted = workers;
      ASSERT_TRUE(setFilter(c.filter));
      std::set<std::u16string> expected = findDirs(c.pattern);
      if (expected.empty()) type(u"\r");  // answers the message of an empty search
      int result = FindAndLog();
      EXPECT_EQ(expected.empty() ? 0 : 1, result) << c.pattern;
      std::set<std::u16string> logged;
      int readDirs = 0;
      for (SUBDIRINFO* n : model_test::AllNodes(gView.pdi)) {
        if (n->bFilesRead != FILES_READ || n == gView.pdi->psiRoot) continue;
        ++readDirs;
        for (const FILEINFO* f = n->pFiles; f && f->szShortName[0]; ++f)
          if (PassesPaneFilter(f, 0)) {
            logged.insert(n->pszFullName);
            break;
          }
      }
      std::set<std::u16string> expectedBelowRoot = expected;
      expectedBelowRoot.erase(u"T:");
      EXPECT_EQ(expectedBelowRoot, logged) << c.pattern << " workers " << workers;
      EXPECT_EQ(int(expectedBelowRoot.size()), readDirs) << "only the directories found have their files read";
      EXPECT_EQ(nullptr, node(u"T:\\docs\\link\\util")) << "a directory link is never entered";
      EXPECT_TRUE(model_test::ModelIsConsistent(gView.pdi)) << c.pattern;
      EXPECT_EQ(0u, waitingInput());
    }
  }
}

// The tree stands on the branch searched, else on the first directory logged, and the volume keeps
// that path for the current pane only.
TEST_F(FindLog, TheTreeGoesToTheBranchSearchedElseToTheFirstDirectoryLogged) {
  const struct {
    const char16_t* filter;
    const char16_t* branch;
    WORD pane;
    const char16_t* shown;
  } cases[] = {
      {u"*.h", u"", 0, u"T:\\"},
      {u"*.cpp", u"", 1, u"T:\\"},
      {u"*.h", u"T:\\src", 1, u"T:\\src"},
      {u"*.h", u"T:\\docs\\api", 0, u"T:\\docs\\api"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(wideToUtf8(c.shown) + " pane " + std::to_string(c.pane));
    model_test::ResetModel();
    DISKINFO* pdi = logRoot();
    uiSetCurrentPane(c.pane);
    ASSERT_TRUE(setFilter(c.filter));
    wcscpy(gszFindLogBranch, c.branch);
    for (int p = 0; p < 2; ++p) wcscpy(pdi->szSavedPathname[p], u"T:");
    EXPECT_EQ(1, FindAndLog());
    ASSERT_EQ(pdi, gView.pdi);
    EXPECT_EQ(std::u16string(c.shown), gView.psi->pszFullName);
    EXPECT_EQ(std::u16string(c.shown), pdi->szSavedPathname[c.pane]);
    EXPECT_EQ(std::u16string(u"T:"), pdi->szSavedPathname[1 - c.pane]);
  }
  uiSetCurrentPane(0);
}

TEST_F(FindLog, TheSearchCountsAndStopsAndKeepsNeverLoggedBranchesOut) {
  setFilter(u"*.h");
  std::u16string root = u"T:";
  FINDLOGRESULT r = FindLogSearch(root.c_str(), 0, false, false,
                                  [](const FILEINFO& e) { return PassesPaneFilter(&e, 0) != 0; }, nullptr);
  EXPECT_EQ(4u, r.nFiles);
  EXPECT_EQ((std::vector<std::u16string>{u"T:", u"T:\\docs\\api", u"T:\\src", u"T:\\src\\util"}),
            [&] { auto d = r.dirs; std::sort(d.begin(), d.end()); return d; }());
  EXPECT_EQ(10u, r.nSearched) << "every directory but the link";
  EXPECT_FALSE(r.fStopped);
  const char list[] = "src\r\n";
  ApplyNoLogBytes(std::span<const BYTE>(reinterpret_cast<const BYTE*>(list), sizeof list - 1), u"QNOLOG.INI", nullptr);
  ASSERT_EQ(1, gnNoLogEntries);
  for (int workers : {0, -1}) {
    gnFindLogWorkersWanted = workers;
    FINDLOGRESULT kept = FindLogSearch(root.c_str(), 0, false, false,
                                       [](const FILEINFO& e) { return PassesPaneFilter(&e, 0) != 0; }, nullptr);
    EXPECT_EQ(8u, kept.nSearched) << "src and its branch are neither searched nor logged";
    EXPECT_EQ(2u, kept.nFiles);
  }
  FINDLOGRESULT stopped = FindLogSearch(root.c_str(), 0, false, false, [](const FILEINFO&) { return true; },
                                        [](const FINDLOGRESULT&, const WCHAR*) { return false; });
  EXPECT_LE(stopped.nSearched, 11u);
}

// Lets the status interval of the search and of the logging (75 ms) pass, as a slow disk does
// while one folder is read: the Esc typed meanwhile is looked for at the next status.
void letTheStatusIntervalPass() {
  const DWORD from = GetTickCount();
  while (GetTickCount() - from <= 100) std::this_thread::yield();
}

// Esc while the search runs (typed as a folder of a remote drive is listed, slowly) stops it and
// raises the abort flag, so that an operation that runs Find and Log stops as well: the flag
// stands after it. The filter matches nothing, so that nothing is logged.
TEST_F(FindLog, EscWhileSearchingStopsTheSearchAndRaisesTheAbortFlag) {
  testing_fs::TempTree server;
  make({"a/x.txt", "b/y.txt"}, server);
  testing_fs::TestServer provider;
  provider.root = server.path();
  ASSERT_EQ(0u, testing_fs::mountTestServer('R', &provider));
  logRoot(u'R');
  ASSERT_TRUE(setFilter(u"*.none"));
  bool typed = false;
  provider.beforeList = [&typed] {
    if (typed) return;
    typed = true;
    queueKeyDown(VK_ESCAPE, 0x1B);
    letTheStatusIntervalPass();
  };
  SetBusy(1);  // the operation around Find and Log
  EXPECT_EQ(0, answering([] { return FindAndLog(); }, {{u"Stopped - no matching files", u"\r"}}));
  EXPECT_TRUE(typed);
  EXPECT_EQ(1, gfAbort.load());
  SetBusy(0);
  provider.beforeList = nullptr;
  rdrvUnmountAll();
}

// Esc while the directories found are logged (typed as one is read, slowly) stops the logging:
// the message tells how many of them were logged, and those after them are not read.
TEST_F(FindLog, EscWhileLoggingTheFoundDirectoriesStopsTheLogging) {
  ASSERT_TRUE(setFilter(u"*.h"));
  static bool typed;
  typed = false;
  const DisplayHooks kept = gDisplay;
  gDisplay.drawByteTotals = [](DISKINFO*, int) {
    if (!gfFindLogLogging || typed) return;
    typed = true;
    queueKeyDown(VK_ESCAPE, 0x1B);
    letTheStatusIntervalPass();
  };
  EXPECT_EQ(1, answering([] { return FindAndLog(); }, {{u"of the 4 directories found logged", u"\r"}}));
  gDisplay = kept;
  EXPECT_TRUE(typed);
  EXPECT_TRUE(seenText(0, u"Stopped - "));
  SUBDIRINFO* src = node(u"T:\\src");
  EXPECT_TRUE(!src || src->bFilesRead != FILES_READ) << "a directory after the Esc was read";
}

// Listing by name (facts read only where the filter needs them) finds exactly what the whole
// listing finds, for names, exclusions, sizes, dates, lengths and inverted filters.
TEST_F(FindLog, ListingByNameFindsWhatTheWholeListingFinds) {
  testing_fs::writeFile(tree / "src/main.cpp", std::string(100, 'x'));
  testing_fs::writeFile(tree / "docs/api/big.h", std::string(5000, 'x'));
  testing_fs::writeFile(tree / "src/util/str.cpp", std::string(50, 'x'));
  struct timeval old[2] = {{1262304000, 0}, {1262304000, 0}};  // 2010
  utimes((tree / "docs/readme.txt").c_str(), old);
  utimes((tree / "src/util/str.h").c_str(), old);
  const char16_t* filters[] = {u"*.h",       u"*.h,-main.*", u"str.*,>S1", u"*.cpp,<S60", u">S10",
                               u">TODAY-7,*.txt", u"<TODAY-7", u"<L6", u"-*.o", u"*.*,-*.h,-*.txt"};
  auto sorted = [](std::vector<std::u16string> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  auto matches = [](const FILEINFO& e) { return PassesPaneFilter(&e, 0) != 0; };
  std::u16string root = u"T:";
  for (const char16_t* filter : filters)
    for (BOOL inverted : {FALSE, TRUE})
      for (int workers : {0, -1}) {
        ASSERT_TRUE(setFilter(filter));
        gafFilterInverted[0] = inverted;
        gnFindLogWorkersWanted = workers;
        bool dates = std::u16string_view(filter).find(u"TODAY") != std::u16string_view::npos;
        FINDLOGRESULT whole = FindLogSearch(root.c_str(), 0, false, dates, matches, nullptr);
        FINDLOGRESULT named = FindLogSearch(root.c_str(), 0, false, dates, matches, nullptr, PaneFindLogNeeds(0));
        std::string what = wideToUtf8(filter) + (inverted ? " inverted" : "") + " workers " + std::to_string(workers);
        EXPECT_EQ(whole.nFiles, named.nFiles) << what;
        EXPECT_EQ(sorted(whole.dirs), sorted(named.dirs)) << what;
        EXPECT_EQ(whole.nSearched, named.nSearched) << what;
        EXPECT_GT(whole.nFiles, 0u) << what << ": every filter of the table finds something";
      }
  gafFilterInverted[0] = FALSE;
  // The needs themselves: a name refused by the name terms is never looked at again.
  setFilter(u"*.h,>S1");
  FindLogNeeds needs = PaneFindLogNeeds(0);
  EXPECT_EQ(FindLogNeed::Facts, needs(u"a.h"));
  EXPECT_EQ(FindLogNeed::Nothing, needs(u"a.cpp"));
  setFilter(u"*.h,-x*.*");
  needs = PaneFindLogNeeds(0);
  EXPECT_EQ(FindLogNeed::Name, needs(u"a.h"));
  EXPECT_EQ(FindLogNeed::Nothing, needs(u"x.h"));
}

// The records of the files found and logged are those a whole log of the same folders stores:
// names, sizes, attributes (hidden, read-only, stored bits) and the three times.
TEST_F(FindLog, FoundFilesAreStoredAsAWholeLogStoresThem) {
  testing_fs::writeFile(tree / "src/main.h", std::string(3000, 'y'));
  testing_fs::writeFile(tree / "src/.hidden.h", "");
  chmod((tree / "src/util/str.h").c_str(), 0444);
  struct timeval old[2] = {{1262304000, 500000}, {1262304000, 250000}};
  utimes((tree / "docs/api/index.h").c_str(), old);
  (void)SetFileAttributesW(u"T:\\top.h", FILE_ATTRIBUTE_SYSTEM);  // where the file system stores such bits
  struct Record {
    QWORD size;
    WORD attributes;
    PACKEDSTAMP created, written, accessed;
    bool operator==(const Record& o) const {
      auto same = [](const PACKEDSTAMP& a, const PACKEDSTAMP& b) { return a.dwDate == b.dwDate && a.dwTime == b.dwTime; };
      return size == o.size && attributes == o.attributes && same(created, o.created) && same(written, o.written) &&
             same(accessed, o.accessed);
    }
  };
  // The records of the read folders (or of those named), with the folders read.
  auto records = [](std::set<std::u16string>& folders) {
    std::map<std::u16string, Record> kept;
    bool all = folders.empty();
    for (SUBDIRINFO* n : model_test::AllNodes(gView.pdi)) {
      if (n->bFilesRead != FILES_READ || (!all && !folders.count(n->pszFullName))) continue;
      if (all) folders.insert(n->pszFullName);
      for (const FILEINFO* f = n->pFiles; f && f->szShortName[0]; ++f) {
        WCHAR path[1100];
        EXPECT_EQ(1, GetEntryPath(path, f));
        kept[path] = Record{f->qwSize, f->wAttrib, f->stCreated, f->stWritten, f->stAccessed};
      }
    }
    return kept;
  };
  for (int workers : {0, -1}) {
    model_test::ResetModel();
    logRoot();
    gnFindLogWorkersWanted = workers;
    ASSERT_TRUE(setFilter(u"*.h"));
    ASSERT_EQ(1, FindAndLog());
    std::set<std::u16string> folders;
    std::map<std::u16string, Record> found = records(folders);
    ASSERT_TRUE(found.count(u"T:\\src\\.hidden.h"));
    EXPECT_EQ(FILE_ATTRIBUTE_HIDDEN, found[u"T:\\src\\.hidden.h"].attributes);
    EXPECT_EQ(FILE_ATTRIBUTE_READONLY, found[u"T:\\src\\util\\str.h"].attributes);
    EXPECT_EQ(3000u, found[u"T:\\src\\main.h"].size);
    model_test::ResetModel();
    gwLogMethod = 2;
    ASSERT_EQ(0, LogDisk(u'T', 0, 0, 1));
    gwLogMethod = 0;
    std::map<std::u16string, Record> logged = records(folders);
    EXPECT_EQ(logged.size(), found.size()) << "workers " << workers;
    for (const auto& [path, record] : logged) {
      ASSERT_TRUE(found.count(path)) << wideToUtf8(path);
      EXPECT_TRUE(found[path] == record) << wideToUtf8(path);
    }
  }
}

TEST_F(FindLog, ListingRecordsAreLaidOutAtMultiplesOfEight) {
  FINDLOGDIR* dir = FindLogNewDir(u"T:", u"", 0);
  EXPECT_EQ(std::u16string(u"T:"), dir->szPath);
  WIN32_FIND_DATAW fd{};
  fd.dwFileAttributes = FILE_ATTRIBUTE_ARCHIVE;
  fd.nFileSizeLow = 7;
  fd.ftLastWriteTime = {0x11223344, 0x55667788};
  std::vector<size_t> offsets;
  for (int i = 0; i < 600; ++i) {
    std::u16string name(size_t(i % 13 + 1), u'a');
    wcscpy(fd.cFileName, name.c_str());
    offsets.push_back(dir->cbUsed);
    FindLogKeep(dir, fd);
  }
  EXPECT_GT(dir->cbCapacity, 4096u) << "the buffer grew";
  for (size_t i = 0; i < offsets.size(); ++i) {
    const BYTE* record = dir->pListing + offsets[i];
    EXPECT_EQ(0u, offsets[i] % 8);
    WORD length;
    std::memcpy(&length, record + FINDLOGENTRY::kLength, 2);
    EXPECT_EQ(((38 + 2 * (i % 13 + 2)) + 7) & ~size_t(7), length);
    FILETIME written;
    std::memcpy(&written, record + FINDLOGENTRY::kWritten, 8);
    EXPECT_EQ(0x55667788u, written.dwHighDateTime);
  }
  FindLogFreeDir(dir);
  FINDLOGDIR* child = FindLogNewDir(u"T:\\a", u"b", 2);
  EXPECT_EQ(std::u16string(u"T:\\a\\b"), child->szPath);
  FindLogFreeDir(child);
}

TEST_F(FindLog, FoundPathsAreReachedExactlyWhenNamesDifferOnlyInCase) {
  make({"Case/x.h", "case/y.h"});
  model_test::ResetModel();
  logRoot();
  FindLogPathReset();
  SUBDIRINFO* lower = FindLogPath(u"T:\\case");
  SUBDIRINFO* upper = FindLogPath(u"T:\\Case");
  ASSERT_NE(nullptr, lower);
  ASSERT_NE(nullptr, upper);
  EXPECT_EQ(std::u16string(u"T:\\case"), lower->pszFullName);
  EXPECT_EQ(std::u16string(u"T:\\Case"), upper->pszFullName);
  EXPECT_EQ(nullptr, FindLogPath(u"T:\\nothere"));
}

}  // namespace
