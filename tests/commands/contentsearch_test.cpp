// Ctrl+S over tagged files on a real folder: each search kind, mode and scope leaves exactly the
// files that hold the text tagged, with every figure equal to a recount; an unreadable file is
// kept or untagged by the error box's answer; Esc changes nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "common/branchlist.h"
#include "commands/contentsearch.h"
#include "commands/taggedlist_support.h"
#include "common/temptree.h"
#include "core/regex.h"
#include "core/upkeep.h"
#include "platform/keylayout.h"
#include "platform/spawn.h"
#include "platform/winerror.h"
#include "search/ahead.h"
#include "search/content.h"
#include "search/terms.h"
#include "tests/fs/testprovider.h"
#include "ui/history.h"
#include "viewer/commands.h"
#include "viewer/load.h"
#include "views/filelist.h"

namespace {

using testing_fs::ModelMatchesDisk;

std::string utf16le(const std::string& ascii) {
  std::string out;
  for (char c : ascii) out += c, out += '\0';
  return out;
}

// A ZIP archive with one stored entry (name, content), written with a fixed time.
std::string storedZip(const std::string& name, const std::string& content) {
  auto le16 = [](unsigned v) { return std::string{char(v & 0xFF), char(v >> 8 & 0xFF)}; };
  auto le32 = [&](unsigned v) { return le16(v & 0xFFFF) + le16(v >> 16); };
  unsigned crc = 0xFFFFFFFF;
  for (unsigned char c : content) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
  }
  crc = ~crc;
  const std::string common = le16(10) + le16(0) + le16(0) + le16(0) + le16(0x21) + le32(crc) +
                             le32(unsigned(content.size())) + le32(unsigned(content.size())) +
                             le16(unsigned(name.size())) + le16(0);
  const std::string local = "PK\x03\x04" + common + name + content;
  const std::string central = std::string("PK\x01\x02") + le16(20) + common + le16(0) + le16(0) + le16(0) + le32(0) +
                              le32(0) + name;
  return local + central + "PK\x05\x06" + le16(0) + le16(0) + le16(1) + le16(1) + le32(unsigned(central.size())) +
         le32(unsigned(local.size())) + le16(0);
}

class ContentSearch : public TaggedListTest {
 protected:
  void SetUp() override {
    TaggedListTest::SetUp();
    gfSearchCase = 0;
    gbSearchMode = 0;
    gnSearchScopeKiB = 32;
  }
  void TearDown() override {
    gnSearchThreadsWanted = 0;
    ClearSearchMatchers();
    gbSearchMode = 0;
    gfSearchCase = 0;
    TaggedListTest::TearDown();
  }
  // Ctrl+S with function keys pressed before the text: the command's result.
  int search(const std::vector<BYTE>& fkeys, std::u16string text, std::vector<Answer> later = {}) {
    for (BYTE vk : fkeys) pressVk(vk);
    text += u"\r";
    std::vector<Answer> answers{{u"SEARCH", text}};
    answers.insert(answers.end(), later.begin(), later.end());
    int row = 0, col = 0;
    gfTaggedOperation = gfTaggedSearch = 1;
    const int r = answering([&] { return SearchTaggedFiles(&row, &col); }, answers);
    gfTaggedOperation = gfTaggedSearch = 0;
    return r;
  }
};

constexpr BYTE F2 = VK_F1 + 1, F4 = VK_F1 + 3, F5 = VK_F1 + 4, F6 = VK_F1 + 5;

TEST_F(ContentSearch, OnlyTheFilesThatHoldTheTextStayTagged) {
  const std::string pad(100 * 1024, 'x');
  const std::map<std::string, std::string> files = {
      {"plain.txt", "a haystack with Needle inside"},
      {"none.txt", "nothing to find here"},
      {"utf16.txt", utf16le("utf16 needle text")},
      {"both.txt", "alpha and then beta"},
      {"alpha.txt", "alpha only"},
      {"head.bin", "needle" + pad},
      {"tail.bin", pad + "needle"},
      {"toc.zip", storedZip("needle.txt", "x")},
      {"inside.zip", storedZip("other.txt", "needle")},
  };
  struct Case {
    const char* what;
    std::vector<BYTE> fkeys;  // F4 steps the kind from txt+uni: text, hex, unicode
    BYTE mode;
    std::u16string text;
    std::set<std::string> hits;
  };
  const std::set<std::string> anyNeedle = {"plain.txt", "utf16.txt", "head.bin", "tail.bin", "toc.zip", "inside.zip"};
  std::vector<Case> cases = {
      {"txt+uni without case", {}, 0, u"needle", anyNeedle},
      {"text", {F4}, 0, u"needle", {"plain.txt", "head.bin", "tail.bin", "toc.zip", "inside.zip"}},
      {"unicode", {F4, F4, F4}, 0, u"needle", {"utf16.txt"}},
      {"case-sensitive", {F2}, 0, u"Needle", {"plain.txt"}},
      {"hex", {F4, F4}, 0, u"4E 65 65 64 6C 65", {"plain.txt"}},
      {"and/or", {F4}, 1, u"alpha & beta", {"both.txt"}},
      {"zip table of contents", {F4, F5}, 0, u"needle", {"toc.zip"}},
      {"first 32K", {F4, F5, F5}, 0, u"needle", {"plain.txt", "head.bin", "toc.zip", "inside.zip"}},
      {"last 32K", {F4, F5, F5, F5}, 0, u"needle", {"plain.txt", "tail.bin", "toc.zip", "inside.zip"}},
  };
  if (gfRegexAvailable || ProbePcre2())
    cases.push_back({"regex", {F4}, 2, u"ne+dle", {"plain.txt", "head.bin", "tail.bin", "toc.zip", "inside.zip"}});
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FreeFileList();
    model_test::ResetModel();
    DISKINFO* pdi = taggedFiles("d" + std::to_string(n++), files);
    gbSearchMode = c.mode;
    gfSearchCase = 0;
    EXPECT_EQ(1, search(c.fkeys, c.text));
    EXPECT_EQ(c.hits, taggedNames());
    EXPECT_EQ(LONG(c.hits.size()), gView.list->anTagEntries[0]);
    EXPECT_TRUE(ModelMatchesDisk(pdi));
  }
  EXPECT_EQ(SEARCH_TEXT, gSearchKind) << "a txt+uni run leaves the shared kind at text";
}

TEST_F(ContentSearch, WorkersLeaveTheSameFilesTaggedAsOneThread) {
  // A generated folder: the term across the edge of the 1 MiB blocks, at a file's start and end,
  // in binary files, in text with a byte-order mark (searched as document text), and two files
  // that cannot be opened (one untagged, one kept by the answer).
  std::mt19937 rng(5111);
  const size_t block = 1 << 20;
  std::map<std::string, std::string> files = {
      {"edge-across.bin", std::string(block - 3, 'x') + "needle gamma"},
      {"edge-after.bin", std::string(block, 'x') + "Needle"},
      {"edge-apart.bin", std::string(block - 3, 'x') + "nee dle"},
      {"mark16.txt", "\xFF\xFE" + utf16le("a needle")},
      {"mark8.txt", "\xEF\xBB\xBFgamma needle"},
      {"gone-a.txt", "needle"},
      {"gone-b.txt", "needle"},
  };
  const std::string words[] = {"hay", "needle", "Needle", "gamma", "nee", "dle", std::string(2, '\0'), "\xFF\x01", "\r\n"};
  for (int i = 0; i < 150; ++i) {
    std::string text;
    const size_t length = rng() % 4000;
    while (text.size() < length) text += rng() % 150 ? words[0] + char(' ' + rng() % 90) : words[rng() % 9];
    files["f" + std::to_string(i) + (i % 5 ? ".txt" : ".bin")] = text;
  }
  struct Case {
    const char* what;
    std::vector<BYTE> fkeys;
    BYTE mode;
    std::u16string text;
  };
  const Case cases[] = {
      {"text with case", {F4, F2}, 0, u"Needle"},
      {"txt+uni without case", {}, 0, u"needle"},
      {"hex", {F4, F4}, 0, u"6E 65 65 64 6C 65"},
      {"and/or", {F4}, 1, u"needle & gamma"},
      {"last 32K", {F4, F5, F5, F5}, 0, u"needle"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::set<std::string> tagged[2];
    for (int threads : {1, 4}) {
      FreeFileList();
      model_test::ResetModel();
      gErrorSkipCodes = ERRORSKIPCODES{};
      const std::string folder = "d" + std::to_string(n++);
      taggedFiles(folder, files);
      for (const char* gone : {"/gone-a.txt", "/gone-b.txt"}) {
        ASSERT_EQ(0, unlink(host(folder + gone).c_str()));
        ASSERT_EQ(0, mkdir(host(folder + gone).c_str(), 0755));
      }
      gnSearchThreadsWanted = threads;
      gbSearchMode = c.mode;
      gfSearchCase = 0;
      EXPECT_EQ(1, search(c.fkeys, c.text, {{u"Skip file", u"U"}, {u"Skip file", u"K"}}));
      tagged[threads > 1] = taggedNames();
      EXPECT_EQ(LONG(tagged[threads > 1].size()), gView.list->anTagEntries[0]);
    }
    EXPECT_EQ(tagged[0], tagged[1]);
    EXPECT_TRUE(tagged[0].count("gone-b.txt") && !tagged[0].count("gone-a.txt"));
    EXPECT_GT(tagged[0].size(), 10u);
    EXPECT_LT(tagged[0].size(), files.size() - 10);
  }
}

// A regular expression searched by the workers leaves tagged exactly the files grep -rlE lists:
// a branch of several folders, small files of lines, and files around and across the 1 MiB block
// with matches that straddle its edge, a line that begins at it, and a match whose end the next
// block's first byte decides; each pattern with case and without.
TEST_F(ContentSearch, ARegexLeavesTaggedTheFilesGrepLists) {
  if (!gfRegexAvailable && !ProbePcre2()) GTEST_SKIP() << "no regular-expression library";
  const size_t block = SEARCH_BLOCK_SEQUENTIAL;
  // Hay of whole lines to `size` bytes, then `tail`: what the tail holds begins at `size`.
  auto hay = [](size_t size, const std::string& tail) {
    std::string text;
    while (text.size() < size) text += "hay stack of straw\n";
    text.resize(size);
    text.back() = '\n';
    return text + tail;
  };
  std::map<std::string, std::string> files = {
      {"a/edge-needle.txt", hay(block - 3, "needle\n")},
      {"a/edge-walking.txt", hay(block - 8, "walking12345x\n")},
      {"b/edge-line.txt", hay(block, "gamma ray\n")},
      {"b/edge-delta.txt", hay(block - 5, "delta\n")},
      {"b/edge-deltax.txt", hay(block - 5, "deltax\n")},
      {"c/edge-abc.txt", hay(block - 1, "abc foo\n")},
      {"c/big-none.txt", hay(block + 500, "")},
      {"c/short-none.txt", hay(40, "")},
  };
  std::mt19937 rng(7219);
  const char* const words[] = {"needle",  "Needle",  "neeedle", "walking12345x", "Walking12345X", "sing1234x",
                               "gamma",   "GAMMA",   "delta",   "deltas",        "foo42",         "BAR7",
                               "555-1234", "55-1234", "abc",    "aXc",           "hay",           "straw"};
  const char* const folders[] = {"a", "b", "c", "c/d"};
  for (int i = 0; i < 80; ++i) {
    std::string text;
    const size_t length = rng() % 3000;
    while (text.size() < length) {
      text += rng() % 4 ? "hay " : std::string(words[rng() % std::size(words)]) + (rng() % 3 ? " " : "\n");
      if (rng() % 9 == 0) text += '\n';
    }
    files[std::string(folders[i % 4]) + "/f" + std::to_string(i) + ".txt"] = text;
  }
  for (const char* folder : {"r", "r/a", "r/b", "r/c", "r/c/d"}) ASSERT_EQ(0, mkdir(host(folder).c_str(), 0755));
  for (const auto& [name, content] : files) testing_fs::writeFile(host("r/" + name), content);

  const char* const patterns[] = {"ne+dle",          "[a-z]+ing[0-9]{5}x", "^gamma", "delta$", "(foo|bar)[0-9]+",
                                  "\\bwalk",         "[0-9]{3}-[0-9]{4}",  "a.c"};
  int checked = 0;
  for (const char* pattern : patterns) {
    for (const bool withCase : {true, false}) {
      SCOPED_TRACE(std::string(pattern) + (withCase ? " with case" : " without case"));
      std::string listed;
      (void)procRunCapture({"grep", withCase ? "-rlE" : "-rliE", pattern, host("r")}, 60000, listed);
      std::set<std::string> expected;
      for (size_t start = 0, end; (end = listed.find('\n', start)) != std::string::npos; start = end + 1)
        expected.insert(listed.substr(listed.rfind('/', end) + 1, end - listed.rfind('/', end) - 1));
      // The branch list of T:\r with every file tagged.
      FreeFileList();
      model_test::ResetModel();
      DISKINFO* pdi = nullptr;
      ASSERT_EQ(0, AddVolume(u'T', 1, &pdi, 1));
      ASSERT_TRUE(LogVolume(0));
      RecountAllVolumes();
      ASSERT_NO_FATAL_FAILURE(testing_fs::ListBranchAllTagged(u"T:\\r", LONG(files.size())));
      ASSERT_EQ(LONG(files.size()), gView.list->anTagEntries[0]);
      gnSearchThreadsWanted = 4;
      gbSearchMode = 2;
      gfSearchCase = 0;
      std::vector<BYTE> keys = {F4};
      if (withCase) keys.push_back(F2);
      std::u16string text;
      for (const char* c = pattern; *c; ++c) text += char16_t(*c);
      EXPECT_EQ(1, search(keys, text));
      EXPECT_EQ(expected, taggedNames());
      EXPECT_EQ(LONG(expected.size()), gView.list->anTagEntries[0]);
      EXPECT_TRUE(ModelMatchesDisk(pdi));
      checked += !expected.empty() && expected.size() < files.size();
    }
  }
  gaUiPane[0].viewMode = VIEW_DIRECTORY;
  EXPECT_EQ(int(2 * std::size(patterns)), checked) << "each search finds some files and misses others";
}

TEST_F(ContentSearch, TheSizeKeyStepsThroughTheSizesOfTheFirstAndLastScopes) {
  const std::string pad(300 * 1024, 'x');
  taggedFiles("d", {{"deep.bin", pad + "needle" + pad}});
  // F5 twice: first n KiB; F6 three times: 64, 128, 256 KiB, which still misses the needle at 300.
  EXPECT_EQ(1, search({F4, F5, F5, F6, F6, F6}, u"needle"));
  EXPECT_EQ(256u, gnSearchScopeKiB);
  EXPECT_TRUE(taggedNames().empty());
  FreeFileList();
  model_test::ResetModel();
  taggedFiles("e", {{"deep.bin", pad + "needle" + pad}});
  // 512 KiB reaches it; one more F6 would wrap to 32.
  EXPECT_EQ(1, search({F4, F5, F5, F6}, u"needle"));
  EXPECT_EQ(512u, gnSearchScopeKiB);
  EXPECT_EQ((std::set<std::string>{"deep.bin"}), taggedNames());
}

// F7 steps the mode: plain, And/or, then Regex only for a kind that is not hex (and only with the
// regular-expression library); F4 onto hex takes a Regex mode back to plain. The message row shows
// the mode's word while the prompt waits, and the mode stays for the next search.
TEST_F(ContentSearch, TheModeKeyAndTheKindKeyKeepTheModeOneTheKindCanSearch) {
  constexpr BYTE F7 = VK_F1 + 6;
  const bool regex = gfRegexAvailable || ProbePcre2();
  const struct {
    const char* what;
    std::vector<BYTE> keys;  // F4 steps the kind from txt+uni: text, hex, unicode
    BYTE mode;
  } cases[] = {
      {"txt+uni, F7", {F7}, 1},
      {"txt+uni, F7 twice", {F7, F7}, BYTE(regex ? 2 : 0)},
      {"hex, F7", {F4, F4, F7}, 1},
      {"hex, F7 twice", {F4, F4, F7, F7}, 0},
      {"text, F7 twice, then F4 to hex", {F4, F7, F7, F4}, 0},
      {"text, F7 three times", {F4, F7, F7, F7}, BYTE(regex ? 0 : 1)},
  };
  const char16_t* const words[] = {u"      ", u"And/or", u"Regex "};
  taggedFiles("d", {{"a.txt", "text"}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    gbSearchMode = 0;
    for (BYTE vk : c.keys) pressVk(vk);
    int row = 0, col = 0;
    gfTaggedOperation = gfTaggedSearch = 1;
    EXPECT_EQ(1, answering([&] { return SearchTaggedFiles(&row, &col); }, {{u"SEARCH", u"\x1b"}}));
    gfTaggedOperation = gfTaggedSearch = 0;
    EXPECT_EQ(c.mode, gbSearchMode);
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(std::u16string(words[c.mode]), seen[0][gyMsg].substr(32, 6));
  }
  EXPECT_EQ((std::set<std::string>{"a.txt"}), taggedNames()) << "nothing was searched";
}

TEST_F(ContentSearch, AnUnreadableFileIsKeptOrUntaggedByTheAnswer) {
  const struct {
    const char16_t* answer;
    std::set<std::string> tagged;
  } cases[] = {
      {u"T", {"a.txt", "b.txt"}},
      {u"K", {"a.txt", "b.txt"}},
      {u"U", {"a.txt"}},
      {u"L", {"a.txt"}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(wideToUtf8(c.answer));
    FreeFileList();
    model_test::ResetModel();
    gErrorSkipCodes = ERRORSKIPCODES{};
    const std::string folder = "d" + std::to_string(n++);
    taggedFiles(folder, {{"a.txt", "needle"}, {"b.txt", "needle"}, {"c.txt", "hay"}});
    // b.txt becomes a folder after it was listed: opening it as a file fails.
    ASSERT_EQ(0, unlink(host(folder + "/b.txt").c_str()));
    ASSERT_EQ(0, mkdir(host(folder + "/b.txt").c_str(), 0755));
    EXPECT_EQ(1, search({F4}, u"needle", {{u"Skip file", c.answer}}));
    EXPECT_EQ(c.tagged, taggedNames());
    EXPECT_EQ(LONG(c.tagged.size()), gView.list->anTagEntries[0]);
  }
}

// The error box names the drive of the file it is about.
TEST_F(ContentSearch, TheErrorBoxNamesTheDriveOfTheFile) {
  const struct {
    const char* what;
    std::function<int(const std::string&)> spoil;
  } cases[] = {
      {"a folder in the file's place", [](const std::string& path) { return mkdir(path.c_str(), 0755); }},
      {"a broken link in the file's place",
       [](const std::string& path) { return symlink((path + ".gone").c_str(), path.c_str()); }},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FreeFileList();
    model_test::ResetModel();
    gErrorSkipCodes = ERRORSKIPCODES{};
    gchOperationDrive = 0;
    const std::string folder = "e" + std::to_string(n++);
    taggedFiles(folder, {{"a.txt", "needle"}, {"b.txt", "needle"}});
    ASSERT_EQ(0, unlink(host(folder + "/b.txt").c_str()));
    ASSERT_EQ(0, c.spoil(host(folder + "/b.txt")));
    EXPECT_EQ(1, search({F4}, u"needle", {{u"Skip file", u"U"}}));
    EXPECT_TRUE(seenText(1, u"Device: Disk drive T:"));
    EXPECT_EQ((std::set<std::string>{"a.txt"}), taggedNames());
  }
}

// Pipes, sockets and devices, and links to them, hold no content to search: the search passes
// over them without an error, as files without the text.
TEST_F(ContentSearch, EntriesWithoutContentArePassedOverQuietly) {
  const struct {
    const char* what;
    std::function<int(const std::string&)> make;
  } cases[] = {
      {"a pipe", [](const std::string& path) { return mkfifo(path.c_str(), 0644); }},
      {"a link to a device", [](const std::string& path) { return symlink("/dev/null", path.c_str()); }},
      {"a link to a pipe",
       [](const std::string& path) {
         return mkfifo((path + ".pipe").c_str(), 0644) || symlink((path + ".pipe").c_str(), path.c_str());
       }},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FreeFileList();
    model_test::ResetModel();
    gErrorSkipCodes = ERRORSKIPCODES{};
    const std::string folder = "q" + std::to_string(n++);
    ASSERT_EQ(0, mkdir(host(folder).c_str(), 0755));
    ASSERT_EQ(0, c.make(host(folder + "/odd")));
    taggedFiles(folder, {{"a.txt", "needle"}, {"b.txt", "hay"}});
    ASSERT_TRUE(taggedNames().count("odd"));
    EXPECT_EQ(1, search({F4}, u"needle"));
    EXPECT_EQ((std::set<std::string>{"a.txt"}), taggedNames());
  }
}

// A remote drive's server that refuses a fetch with the code pipes and devices give: that is a
// failure to tell, not a file without content.
TEST_F(ContentSearch, ARemoteRefusalIsTold) {
  testing_fs::TempTree server;
  testing_fs::TestServer provider;
  provider.root = server.path();
  testing_fs::writeFile(server / "a.txt", "needle");
  ASSERT_EQ(0u, testing_fs::mountTestServer('R', &provider));
  provider.failDownload = ERROR_NOT_SUPPORTED;
  PrepareSearch(u"needle", 0);
  gfTaggedSearch = 1;
  const int r = answering(
      [] {
        BYTE buffer[SEARCH_BLOCK_RANDOM];
        int found[SEARCH_MAX_MATCHERS] = {};
        return SearchFileContent(buffer, sizeof buffer, u"R:\\a.txt", gaTermMatchers, nullptr, gnTermMatchers, found,
                                 SEARCH_TEXT, 0, 0, 0, SCOPE_FILE, 0);
      },
      {{u"Error: [50] Not supported on this system", u"\r"}});
  gfTaggedSearch = 0;
  rdrvUnmountAll();
  EXPECT_EQ(0, r);
}

TEST_F(ContentSearch, CancelAtAnErrorEndsTheRunWithTheRestStillTagged) {
  taggedFiles("d", {{"a.txt", "hay"}, {"b.txt", "needle"}, {"c.txt", "hay"}});
  ASSERT_EQ(0, unlink(host("d/b.txt").c_str()));
  ASSERT_EQ(0, mkdir(host("d/b.txt").c_str(), 0755));
  gErrorSkipCodes = ERRORSKIPCODES{};
  // Cancel at the error box, then Yes to "Cancel operation?".
  EXPECT_EQ(1, search({F4}, u"needle", {{u"Skip file", u"Cy"}}));
  EXPECT_EQ((std::set<std::string>{"b.txt", "c.txt"}), taggedNames());
  EXPECT_EQ(2, gView.list->anTagEntries[0]);
}

// A cancel raised before the run (by a search elsewhere) is not the run's: every file is searched.
TEST_F(ContentSearch, ACancelLeftFromBeforeDoesNotEndTheRun) {
  taggedFiles("d", {{"a.txt", "hay"}, {"b.txt", "needle"}, {"c.txt", "needle"}});
  gfSearchCancel = 1;
  EXPECT_EQ(1, search({F4}, u"needle"));
  EXPECT_EQ((std::set<std::string>{"b.txt", "c.txt"}), taggedNames());
  EXPECT_EQ(0, gfSearchCancel.load());
}

// The view opened after a search takes the search over: its next-hit key finds the text at once.
TEST_F(ContentSearch, TheNextViewTakesTheSearchOver) {
  std::string text;
  for (int i = 0; i < 80; ++i) text += i == 50 ? "the needle here\n" : "row " + std::to_string(i) + "\n";
  taggedFiles("d", {{"a.txt", text}});
  gszViewSearchText[0] = 0;
  EXPECT_EQ(1, search({F4}, u"needle"));
  answeringInTurn([] { return ViewFile(0, 0, 0, -1, u"T:\\d\\a.txt", 0, 0); },
                  {{u"row 0", u"+"}, {u"the needle here", u"\x1b"}});
  EXPECT_TRUE(seenText(1, u"the needle here"));
  gszViewSearchText[0] = 0;
}

// Esc while a worker reads a long file: the "in file:" row names that file while it is read, and
// No to the question stops its search (it counts as not found and loses its tag) and the run goes
// on with the rest.
TEST_F(ContentSearch, EscStopsTheLongFileAWorkerReadsWhichTheRowNames) {
  ASSERT_EQ(0, mkdir(host("d").c_str(), 0755));
  const int fd = ::open(host("d/a-huge.bin").c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_LE(0, fd);
  ASSERT_EQ(0, ftruncate(fd, off_t(1) << 40));  // a terabyte of hole: far longer than the test
  ::close(fd);
  taggedFiles("d", {{"b.txt", "needle"}, {"c.txt", "hay"}});
  gnSearchThreadsWanted = 2;
  // Esc once the row names the long file (or after a while when it never does).
  std::atomic<bool> named{false};
  std::thread esc([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(named = findOnRow(gyCmd2, u"a-huge.bin") >= 0) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    gfAbort = 1;
  });
  int row = 0, col = 0;
  gfTaggedOperation = gfTaggedSearch = 1;
  EXPECT_EQ(1, answeringInTurn([&] { return SearchTaggedFiles(&row, &col); },
                               {{u"SEARCH", u"needle\r"}, {u"Cancel operation?", u"N"}}));
  gfTaggedOperation = gfTaggedSearch = 0;
  esc.join();
  EXPECT_TRUE(named) << "the row named the file being read";
  EXPECT_EQ((std::set<std::string>{"b.txt"}), taggedNames());
}

TEST_F(ContentSearch, EscOrAnEmptyTextSearchesNothing) {
  taggedFiles("d", {{"a.txt", "hay"}, {"b.txt", "needle"}});
  int row = 0, col = 0;
  for (const char16_t* keys : {u"\x1b", u"\r"}) {
    EXPECT_EQ(1, answering([&] { return SearchTaggedFiles(&row, &col); }, {{u"SEARCH", keys}}));
    EXPECT_EQ((std::set<std::string>{"a.txt", "b.txt"}), taggedNames());
    EXPECT_EQ(0, gBusyDepth);
  }
}

TEST_F(ContentSearch, ATextThatCannotBeSearchedKeepsThePromptOpenAndTheTags) {
  struct Case {
    std::vector<BYTE> fkeys;
    BYTE mode;
    const char16_t* text;
    const char16_t* refusal;
  };
  const Case cases[] = {
      {{F4, F4}, 0, u"4142x\r", u"Invalid hex string!"},
      {{}, 1, u"(hay\r", u"Invalid expression!"},
      {{}, 1, u"hay)\r", u"Invalid expression!"},
      {{}, 1, u"\"hay AND x\r", u"Invalid expression!"},
  };
  taggedFiles("d", {{"a.txt", "AB"}, {"b.txt", "hay"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + 4));
    for (LONG i = 0; i < gView.count; ++i)
      if (!(gView.list->apEntries[i]->abPaneFlags[0] & PF_TAGBITS)) TagEntry(nullptr, i);
    gbSearchMode = c.mode;
    for (BYTE vk : c.fkeys) pressVk(vk);
    int row = 0, col = 0;
    EXPECT_EQ(1, answering([&] { return SearchTaggedFiles(&row, &col); },
                           {{u"SEARCH", c.text}, {c.refusal, u" \x1b"}}));
    EXPECT_EQ((std::set<std::string>{"a.txt", "b.txt"}), taggedNames());
  }
}

}  // namespace

