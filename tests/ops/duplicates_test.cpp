// The duplicates finder on real folders logged as one or two volumes: every mode and scope as one
// table of small trees (name groups, equal sizes with different contents, files of size 0, size
// tolerances), the prompts' keys, "All files", Esc. Every run leaves the trees, the logged model
// and the model's flags as they were.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/console_ui_support.h"
#include "common/modeldisk.h"
#include "common/temptree.h"
#include "core/filelist.h"
#include "core/logging.h"
#include "core/model_support.h"
#include "core/options.h"
#include "core/ring.h"
#include "core/sort.h"
#include "core/tree.h"
#include "ops/duplicates.h"
#include "ops/fileops.h"
#include "ops/picture_support.h"
#include "platform/wstr.h"
#include "ui/busy.h"
#include "ui/keycodes.h"
#include "ui/screen.h"
#include "views/filelist.h"
#include "views/fileview.h"
#include "views/tagging.h"

namespace duplicates_test {

using ops_test::hostPicture;
using ops_test::modelPicture;

constexpr time_t T0 = 1700000000;

// One file of a case: "T:dir/name" or "U:dir/name", its contents (or a size for a sparse file of
// zeros with one distinguishing byte at its end) and its written time.
struct File {
  const char* path;
  std::string bytes;
  time_t when = T0;
  off_t sparse = -1;
};

struct Case {
  const char* what;
  std::vector<File> files;
  WORD view;
  std::u16string keys;  // typed at the first prompt
  std::set<std::string> kept;  // "T:dir/name"; empty: the window is left
};

std::string big(char tail) { return std::string(9000, 'b') + tail; }  // equal in the first 4 KiB

const std::vector<File> kNames = {
    {"T:a/x.txt", "1", T0},      {"T:b/x.txt", "22", T0 + 60}, {"T:c/X.TXT", "333", T0 + 60},
    {"T:a/solo.txt", "s", T0},   {"T:b/pair.dat", "", T0 + 9}, {"T:c/pair.dat", "", T0 + 9},
    {"T:a/y.txt", "y", T0},      {"T:b/y.txt", "y", T0},       {"T:c/y.txt", "y", T0 + 120},
};

const std::vector<File> kContents = {
    {"T:a/hello", "hello world"},  {"T:b/hello.copy", "hello world"}, {"T:c/hellp", "hellp world"},
    {"T:a/p", "AAAA1"},            {"T:b/q", "AAAA2"},                {"T:c/r", "AAAA2"},
    {"T:a/e1", ""},                {"T:b/e2", ""},                    {"T:a/big1", big('1')},
    {"T:b/big2", big('2')},        {"T:c/big3", big('1')},            {"T:a/three1", "abc"},
    {"T:b/three2", "abd"},         {"T:c/three3", "abe"},             {"T:a/alone", "a much longer text"},
};

const std::vector<File> kSizes = {
    {"T:a/s100", std::string(100, 'x')}, {"T:a/s1100", std::string(1100, 'y')}, {"T:a/s3000", std::string(3000, 'z')},
    {"T:a/t100", std::string(100, 'q')}, {"T:a/z1", ""},                          {"T:a/z2", ""},
};

const std::vector<File> kMegaNear = {{"T:a/m10", "", T0, 10}, {"T:a/m1020010", "", T0, 1020010}};
const std::vector<File> kMegaFar = {{"T:a/n10", "", T0, 10}, {"T:a/n1030010", "", T0, 1030010}};

const std::vector<File> kDrives = {
    {"T:a/f.txt", "1"}, {"T:b/f.txt", "2"}, {"U:a/f.txt", "3"}, {"T:a/g.txt", "1"},
    {"T:b/g.txt", "2"}, {"T:a/h.txt", "1"}, {"U:z/h.txt", "2"},
};

std::vector<Case> cases() {
  return {
      // Names, without case, in a showall list.
      {"duplicate names", kNames, VIEW_SHOWALL, u"d",
       {"T:a/x.txt", "T:b/x.txt", "T:c/X.TXT", "T:b/pair.dat", "T:c/pair.dat", "T:a/y.txt", "T:b/y.txt", "T:c/y.txt"}},
      {"unique names", kNames, VIEW_SHOWALL, u"u", {"T:a/solo.txt"}},
      {"identical dates", kNames, VIEW_SHOWALL, u"i",
       {"T:b/x.txt", "T:c/X.TXT", "T:b/pair.dat", "T:c/pair.dat", "T:a/y.txt", "T:b/y.txt"}},
      {"newest dates: a group of one time goes", kNames, VIEW_SHOWALL, u"n", {"T:b/x.txt", "T:c/X.TXT", "T:c/y.txt"}},
      {"oldest dates: both tied for the earliest stay", kNames, VIEW_SHOWALL, u"o",
       {"T:a/x.txt", "T:a/y.txt", "T:b/y.txt"}},
      {"no name repeats: nothing is left", {{"T:a/one", "1"}, {"T:a/two", "2"}}, VIEW_SHOWALL, u"d", {}},
      {"a branch list sees its branch only", kNames, VIEW_BRANCH, u"d", {}},
      // Contents: equal sizes with other bytes, files of size 0 (kept as equal, or left out),
      // files equal in their first block and different later.
      {"binary content", kContents, VIEW_SHOWALL, u"b\r",
       {"T:a/hello", "T:b/hello.copy", "T:b/q", "T:c/r", "T:a/e1", "T:b/e2", "T:a/big1", "T:c/big3"}},
      {"binary content, C, without files of size 0", kContents, VIEW_SHOWALL, u"c0\r",
       {"T:a/hello", "T:b/hello.copy", "T:b/q", "T:c/r", "T:a/big1", "T:c/big3"}},
      // Sizes: exact, within 1k (1024 bytes, runs chain), files of size 0 toggled, 1m (1,024,000).
      {"size", kSizes, VIEW_SHOWALL, u"z\r", {"T:a/s100", "T:a/t100", "T:a/z1", "T:a/z2"}},
      {"size within 1k", kSizes, VIEW_SHOWALL, u"zt1k\r\r",
       {"T:a/s100", "T:a/t100", "T:a/s1100", "T:a/z1", "T:a/z2"}},
      {"size within 1k, without files of size 0", kSizes, VIEW_SHOWALL, u"zt1k\r0\r",
       {"T:a/s100", "T:a/t100", "T:a/s1100"}},
      {"size within 1m is 1,024,000 bytes: within", kMegaNear, VIEW_SHOWALL, u"zt1m\r\r", {"T:a/m10", "T:a/m1020010"}},
      {"size within 1m is 1,024,000 bytes: beyond", kMegaFar, VIEW_SHOWALL, u"zt1m\r\r", {}},
      {"size within 999 bytes", kSizes, VIEW_SHOWALL, u"zt999\r\r", {"T:a/s100", "T:a/t100", "T:a/z1", "T:a/z2"}},
      // Scopes of the global list: anywhere, across drives, at matching paths.
      {"global, all", kDrives, VIEW_GLOBAL, u"d",
       {"T:a/f.txt", "T:b/f.txt", "U:a/f.txt", "T:a/g.txt", "T:b/g.txt", "T:a/h.txt", "U:z/h.txt"}},
      {"global, across drives", kDrives, VIEW_GLOBAL, u"sd",
       {"T:a/f.txt", "T:b/f.txt", "U:a/f.txt", "T:a/h.txt", "U:z/h.txt"}},
      {"global, matching paths", kDrives, VIEW_GLOBAL, u"ssd", {"T:a/f.txt", "U:a/f.txt"}},
      {"global, unique across drives", kDrives, VIEW_GLOBAL, u"su", {"T:a/g.txt", "T:b/g.txt"}},
      {"scope turns round", kDrives, VIEW_GLOBAL, u"sssd",
       {"T:a/f.txt", "T:b/f.txt", "U:a/f.txt", "T:a/g.txt", "T:b/g.txt", "T:a/h.txt", "U:z/h.txt"}},
  };
}

class Duplicates : public ConsoleUiTest {
 protected:
  void SetUp() override {
    ConsoleUiTest::SetUp();
    model_test::ResetModel();
    map_.emplace("T=" + t.path() + ";U=" + u.path());
    gwLogMethod = 2;
    gfAbort = 0;
    gfDupZeroByteFiles = 1;
    std::strcpy(gszDupTolerance, "0");
    highlight_ = gConfig.fHighlightDefault;
    gConfig.fHighlightDefault = 1;  // the tolerance typed replaces the one shown
  }
  void TearDown() override {
    gConfig.fHighlightDefault = highlight_;
    FreeFileList();
    model_test::ResetModel();
    while (gBusyDepth > 0) SetBusy(0);
    gafDuplicatesList[0] = 0;
    gaUiPane[0].viewMode = VIEW_DIRECTORY;
    gaPane[0].fInFileWindow = 0;
    map_.reset();
    ConsoleUiTest::TearDown();
  }

  std::string host(const std::string& path) const { return (path[0] == 'T' ? t : u) / path.substr(2); }

  void make(const std::vector<File>& files) {
    for (auto* root : {&t, &u}) {
      for (const auto& entry : std::filesystem::directory_iterator(root->path())) std::filesystem::remove_all(entry);
    }
    for (const File& f : files) {
      const std::string p = host(f.path);
      std::filesystem::create_directories(std::filesystem::path(p).parent_path());
      if (f.sparse >= 0) {
        const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(0, ftruncate(fd, f.sparse));
        close(fd);
      } else {
        testing_fs::writeFile(p, f.bytes);
      }
      const struct timespec times[2] = {{f.when, 0}, {f.when, 0}};
      utimensat(AT_FDCWD, p.c_str(), times, 0);
    }
  }

  // Logs the volumes the files lie on (T last, so that it is current) and opens `view` on T's
  // folder a (the branch view) or root.
  void logAndOpen(const std::vector<File>& files, WORD view) {
    bool onU = false;
    for (const File& f : files) onU |= f.path[0] == 'U';
    for (const char letter : onU ? std::string("UT") : std::string("T")) {
      DISKINFO* pdi = nullptr;
      ASSERT_EQ(0, AddVolume(WCHAR(letter), 1, &pdi, 1));
      ASSERT_TRUE(LogVolume(0));
      volumes_.push_back(pdi);
    }
    gView.psi = view == VIEW_BRANCH ? FindNodeByPath(u"T:\\a", nullptr, 1) : gView.pdi->psiRoot;
    ASSERT_TRUE(gView.psi);
    gaPane[0].fInFileWindow = 1;
    gaUiPane[0].viewMode = view;
    gaSort[0].file = {SORT_NAME, 0, 0, 0, 0};
    BuildGlobalFileList(FALSE, 0, 0);
  }

  // The list as "T:dir/name" texts, in order.
  static std::vector<std::string> listed() {
    std::vector<std::string> out;
    for (LONG i = 0; i < gView.count; ++i) {
      WCHAR path[MAX_PATH_CHARS + 1];
      GetEntryPath(path, gView.list->apEntries[i]);
      std::string s = wideToUtf8(path);
      for (char& c : s) c = c == '\\' ? '/' : c;
      out.push_back(s.substr(0, 2) + s.substr(3));
    }
    return out;
  }

  // Every entry's pane flags, so that a run that tags or marks anything is seen.
  std::string flags() const {
    std::string s;
    for (DISKINFO* pdi : volumes_)
      for (SUBDIRINFO* n : model_test::AllNodes(pdi)) {
        s += std::to_string(n->abPaneFlags[0]) + " ";
        for (FILEINFO* f = n->pFiles; f && f->szShortName[0]; ++f) s += std::to_string(f->abPaneFlags[0]);
      }
    return s;
  }

  // FindDuplicates with `keys` typed at its prompt; checks that nothing on disk, in the model or
  // in the model's flags changed.
  KEYCODE run(const std::u16string& keys) {
    const auto beforeT = hostPicture(t.path()), beforeU = hostPicture(u.path());
    std::vector<std::string> models;
    for (DISKINFO* pdi : volumes_) models.push_back(modelPicture(pdi));
    const std::string marks = flags();
    const KEYCODE r = KEYCODE(answering([] { return int(FindDuplicates()); }, {{u"Show files with:", keys}}));
    EXPECT_EQ(beforeT, hostPicture(t.path())) << "nothing on disk changes";
    EXPECT_EQ(beforeU, hostPicture(u.path()));
    for (size_t k = 0; k < volumes_.size(); ++k) {
      EXPECT_EQ(models[k], modelPicture(volumes_[k])) << "nor the logged model";
      EXPECT_TRUE(testing_fs::ModelMatchesDisk(volumes_[k]));
    }
    EXPECT_EQ(marks, flags()) << "no entry is tagged or keeps a working mark";
    return r;
  }

  testing_fs::TempTree t;
  testing_fs::TempTree u;
  std::vector<DISKINFO*> volumes_;

 private:
  std::optional<testing_fs::DriveMap> map_;
  BYTE highlight_ = 0;
};

TEST_F(Duplicates, EveryModeAndScopeOverNamesSizesContentsAndTolerances) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    make(c.files);
    logAndOpen(c.files, c.view);
    gfDupZeroByteFiles = 1;
    std::strcpy(gszDupTolerance, "0");
    const KEYCODE r = run(c.keys);
    const auto left = listed();
    EXPECT_EQ(c.kept, std::set<std::string>(left.begin(), left.end()));
    EXPECT_EQ(LONG(c.kept.size()), gView.count);
    EXPECT_EQ(LONG(c.kept.size()), gView.matching);
    EXPECT_EQ(c.kept.empty() ? KEY_ESC : KEY_HOME, r);
    EXPECT_EQ(c.kept.empty() ? 0 : 1, gafDuplicatesList[0]);
    if (!c.kept.empty()) {
      EXPECT_EQ(u'#', rowText(0)[0]) << "the pane marker";
      QWORD bytes = 0;
      for (LONG i = 0; i < gView.count; ++i) bytes += gView.list->apEntries[i]->qwSize;
      EXPECT_EQ(bytes, gView.list->aqwMatchListBytes[0]) << "the list's matching bytes are the survivors'";
      EXPECT_EQ(0, gView.list->anTagEntries[0]);
      EXPECT_EQ(0u, gView.list->aqwTagListBytes[0]);
    }
    FreeFileList();
    gafDuplicatesList[0] = 0;
    model_test::ResetModel();
    volumes_.clear();
  }
}

// The name modes leave each group together in name order and the list sorted by name and date;
// the content modes sort by size, descending, and keep an ascending size order they find.
TEST_F(Duplicates, TheSortRecordAndTheOrderOfTheSurvivors) {
  make(kNames);
  logAndOpen(kNames, VIEW_SHOWALL);
  gaSort[0].file.fByPath = 1;
  run(u"d");
  EXPECT_EQ(SORT_NAME_DATE, gaSort[0].file.bCriterion);
  EXPECT_EQ(0, gaSort[0].file.fByPath);
  const std::vector<std::string> names = {"T:b/pair.dat", "T:c/pair.dat", "T:a/x.txt", "T:b/x.txt",
                                          "T:c/X.TXT",    "T:a/y.txt",    "T:b/y.txt", "T:c/y.txt"};
  EXPECT_EQ(names, listed());

  FreeFileList();
  gaSort[0].file = {SORT_NAME, 0, 0, 0, 0};
  BuildGlobalFileList(FALSE, 0, 0);
  run(u"z\r");
  EXPECT_EQ(SORT_SIZE, gaSort[0].file.bCriterion);
  EXPECT_EQ(1, gaSort[0].file.fDescending);
  EXPECT_EQ(1u, gView.list->apEntries[0]->qwSize) << "the largest first: the file of 3 bytes and the one of 2 went";
  EXPECT_EQ(0u, gView.list->apEntries[gView.count - 1]->qwSize);

  FreeFileList();
  gaSort[0].file = {SORT_SIZE, 0, 0, 0, 0};
  BuildGlobalFileList(FALSE, 0, 0);
  run(u"z\r");
  EXPECT_EQ(0, gaSort[0].file.fDescending) << "a size order keeps its direction";
  EXPECT_EQ(0u, gView.list->apEntries[0]->qwSize);
}

// Entries tagged before the run keep their tags: the narrowed list's tag figures and the view's are
// those of the tagged entries that stay, not of the ones that went.
TEST_F(Duplicates, TheNarrowedListCountsOnlyItsTaggedSurvivors) {
  make(kNames);
  logAndOpen(kNames, VIEW_SHOWALL);
  const std::vector<std::string> all = listed();
  for (const char* name : {"T:b/x.txt", "T:c/X.TXT", "T:a/solo.txt"}) {
    const LONG i = LONG(std::find(all.begin(), all.end(), name) - all.begin());
    ASSERT_LT(i, gView.count) << name;
    TagEntry(nullptr, i);
  }
  run(u"d");
  EXPECT_EQ(8, gView.count) << "solo.txt went, the other names repeat";
  EXPECT_EQ(2, gView.tagged);
  EXPECT_EQ(2, gView.list->anTagEntries[0]);
  EXPECT_EQ(2, gView.list->anTagListFiles[0]);
  EXPECT_EQ(5u, gView.list->aqwTagListBytes[0]) << "x.txt's 2 bytes and X.TXT's 3";
}

// "All files" gives the whole list back; Esc at either prompt leaves the list as it was; the
// tolerance and the files-of-size-0 choice last for the next run, an emptied tolerance reads 0.
TEST_F(Duplicates, AllFilesEscAndWhatIsKept) {
  make(kSizes);
  logAndOpen(kSizes, VIEW_SHOWALL);
  const LONG all = gView.count;
  EXPECT_EQ(KEY_HOME, run(u"zt1k\r0\r"));
  EXPECT_EQ(3, gView.count);
  EXPECT_STREQ("1k", gszDupTolerance);
  EXPECT_EQ(0, gfDupZeroByteFiles);
  EXPECT_EQ(WindowAction::Refresh, run(u"a"));
  EXPECT_EQ(all, gView.count);
  EXPECT_EQ(0, gafDuplicatesList[0]);
  EXPECT_NE(u'#', rowText(0)[0]);
  EXPECT_EQ(0, run(u"\x1b"));
  EXPECT_EQ(0, run(u"z\x1b"));
  EXPECT_EQ(all, gView.count);
  // An emptied tolerance is 0; the sub-prompt shows the unit beside a plain number.
  EXPECT_EQ(0, answering([] { return int(FindDuplicates()); }, {{u"Show files with:", u"zt\x08\x08\r\x1b"}}));
  EXPECT_STREQ("0", gszDupTolerance);
  EXPECT_NE(std::u16string::npos, rowText(gyCmd2).find(u"Tolerance: 0 Bytes")) << wideToUtf8(rowText(gyCmd2));
}

// The prompts as the user meets them: the first with its keys and, in the global view, the scope
// written inside its parentheses and turned round by S; the content and size options with the
// choice about files of size 0 and the tolerance with its unit.
TEST_F(Duplicates, ThePromptsShowTheirKeysTheScopeAndTheOptions) {
  make(kDrives);
  logAndOpen(kDrives, VIEW_GLOBAL);
  gfDupZeroByteFiles = 1;
  std::strcpy(gszDupTolerance, "0");
  EXPECT_EQ(0, answeringInTurn([] { return int(FindDuplicates()); },
                               {{u"(all)", u"s"},
                                {u"(across drives)", u"s"},
                                {u"(matching paths)", u"s"},
                                {u"(all)", u"z"},
                                {u"Tolerance:", u"0"},
                                {u"(no )", u"t2k\r"},
                                {u"2k", u"\x1b"}}));
  ASSERT_EQ(7u, seen.size());
  auto at = [&](size_t wait, WORD row, size_t col, std::u16string_view text) {
    const std::u16string& r = seen[wait][row];
    return r.size() >= col + text.size() && std::u16string_view(r).substr(col, text.size()) == text;
  };
  const struct {
    size_t wait;
    WORD row;
    size_t col;
    const char16_t* text;
  } shown[] = {
      {0, gyCmd1, 0, u"Show files with:"},    {0, gyCmd1, 18, u"Duplicate names"}, {0, gyCmd1, 35, u"Binary content"},
      {0, gyCmd1, 51, u"siZe"},               {0, gyCmd1, 57, u"Unique names"},    {0, gyCmd2, 18, u"duplicates with:"},
      {0, gyCmd2, 35, u"Identical dates"},    {0, gyCmd2, 52, u"Newest dates"},    {0, gyCmd2, 66, u"Oldest dates"},
      {0, gyMsg, 18, u"All files"},           {0, gyMsg, 29, u"global Scope (all)            "},
      {1, gyMsg, 43, u"across drives) "},     {2, gyMsg, 43, u"matching paths)"},  {3, gyMsg, 43, u"all)           "},
      {4, gyCmd1, 0, u"Show files with:  Duplicate siZe"}, {4, gyCmd2, 18, u"0-byte files (yes)"},
      {4, gyCmd2, 38, u"Tolerance: 0 Bytes"}, {5, gyCmd2, 18, u"0-byte files (no )"},
      {6, gyCmd2, 38, u"Tolerance: 2k"},
  };
  for (const auto& s : shown)
    EXPECT_TRUE(at(s.wait, s.row, s.col, s.text))
        << wideToUtf8(s.text) << " at " << s.col << " of wait " << s.wait << ": " << wideToUtf8(seen[s.wait][s.row]);
  EXPECT_EQ(std::u16string::npos, seen[6][gyCmd2].find(u"Bytes")) << "a tolerance in k shows no unit";
  EXPECT_STREQ("2k", gszDupTolerance);
  EXPECT_EQ(0, gfDupZeroByteFiles);
}

// Esc while the walk runs (the abort flag) stops it: what was not reached stays, nothing is marked.
TEST_F(Duplicates, EscStopsTheWalkAndLeavesTheRest) {
  make(kContents);
  logAndOpen(kContents, VIEW_SHOWALL);
  const LONG all = gView.count;
  // Two levels, so that the prompt's wait for a key (which ends one) leaves the flag up.
  SetBusy(1);
  SetBusy(1);
  gfAbort = 1;
  EXPECT_EQ(KEY_HOME, run(u"b\r"));
  EXPECT_EQ(all, gView.count);
  EXPECT_EQ(0, gfAbort);
  SetBusy(0);
  SetBusy(0);
}

// The pair test of two list entries: names without case, then the scope's rule on disks and paths.
TEST_F(Duplicates, ThePairTestOfEachScope) {
  const std::vector<File> files = {{"T:a/f.txt", "1"}, {"T:b/F.TXT", "2"}, {"U:a/f.txt", "3"}, {"U:b/f.txt", "4"},
                                   {"T:a/g.txt", "5"}};
  make(files);
  logAndOpen(files, VIEW_GLOBAL);
  auto at = [](const std::string& path) {
    const auto all = listed();
    return LONG(std::find(all.begin(), all.end(), path) - all.begin());
  };
  const struct {
    const char *a, *b;
    int scope;
    int sign;  // -1, 0 or 1
  } rows[] = {
      {"T:a/f.txt", "T:b/F.TXT", 0, 0},  {"T:a/f.txt", "T:b/F.TXT", 1, 0},  {"T:a/f.txt", "T:b/F.TXT", 2, -1},
      {"T:a/f.txt", "U:b/f.txt", 2, 0},  {"T:a/f.txt", "U:a/f.txt", 3, 0},  {"T:a/f.txt", "U:b/f.txt", 3, -1},
      {"U:b/f.txt", "T:a/f.txt", 3, 1},  {"T:a/f.txt", "T:b/F.TXT", 3, -1}, {"T:a/f.txt", "T:a/g.txt", 1, -1},
      {"T:a/g.txt", "U:a/f.txt", 3, 1},
  };
  for (const auto& r : rows) {
    const int c = CompareDuplicatePair(at(r.a), at(r.b), r.scope);
    EXPECT_EQ(r.sign, (c > 0) - (c < 0)) << r.a << " " << r.b << " scope " << r.scope;
  }
}

TEST_F(Duplicates, ToleranceText) {
  const struct {
    const char* text;
    QWORD bytes;
  } rows[] = {{"0", 0},       {"1000", 1000},        {"1k", 1024},  {"1K", 1024},
              {"1m", 1024000}, {"2M", 2048000},     {"1km", 1048576000}, {"x", 0},
              {"12 kB", 12288}, {"99999999999999999999", ~QWORD(0)}};
  for (const auto& r : rows) EXPECT_EQ(r.bytes, DupToleranceBytes(r.text)) << r.text;
}

}  // namespace duplicates_test
