#include "fs/readdir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "common/temptree.h"
#include "uifakes.h"
#include "fs/packdate.h"
#include "fs/qnt.h"
#include "platform/fileapi.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "ui/busy.h"
#include "ui/errors.h"
#include "ui/services.h"

using namespace testing_fs;

namespace {

class Listing : public ::testing::Test {
 protected:
  Listing() : map_("T=" + tree.path()) { resetUiScript(); }
  ~Listing() override {
    resetUiScript();
    findRefuseForTesting({});
    gfAbort = 0;
    gfAutoRefresh = 0;
    gnPendingKeys = 0;
    gwLogMethod = 2;
  }
  static std::u16string pattern(const char16_t* rel) { return std::u16string(u"\\\\?\\T:\\") + rel + u"\\*.*"; }

  struct Result {
    int count = 0;
    int found = -1;
    std::vector<std::u16string> files;
    std::vector<std::u16string> subdirs;
    std::vector<WORD> attributes;
  };
  static Result list(const std::u16string& p, bool withSubdirs) {
    Result r;
    DIRFILEREC* files = nullptr;
    DIRSUBREC* subdirs = nullptr;
    r.count = qioReadDirEx(p.c_str(), &files, withSubdirs ? &subdirs : nullptr, &r.found);
    for (DIRFILEREC* f = files; f; f = f->pNext) {
      r.files.push_back(f->szName);
      r.attributes.push_back(f->wAttributes);
    }
    for (DIRSUBREC* s = subdirs; s; s = s->pNext) r.subdirs.push_back(s->fd.cFileName);
    qioFreeFileRecs(files);
    qioFreeSubRecs(subdirs);
    return r;
  }

  TempTree tree;

 private:
  DriveMap map_;
};

std::set<std::u16string> asSet(const std::vector<std::u16string>& v) { return {v.begin(), v.end()}; }

TEST_F(Listing, FilesAndSubdirectoriesInOnePass) {
  mkdir((tree / "d").c_str(), 0755);
  mkdir((tree / "d/sub").c_str(), 0755);
  mkdir((tree / "d/.hid").c_str(), 0755);
  writeFile(tree / "d/a.txt", "12345");
  writeFile(tree / "d/b", "");
  chmod((tree / "d/b").c_str(), 0444);

  Result r = list(pattern(u"d"), true);
  EXPECT_EQ(2, r.count);
  EXPECT_EQ(1, r.found);
  EXPECT_EQ(asSet({u"a.txt", u"b"}), asSet(r.files));
  EXPECT_EQ(asSet({u"sub", u".hid"}), asSet(r.subdirs)) << "\".\" and \"..\" are never listed";
  for (size_t i = 0; i < r.files.size(); ++i)
    EXPECT_EQ(r.files[i] == u"a.txt" ? 0 : FILE_ATTRIBUTE_READONLY, r.attributes[i])
        << "exactly FILE_ATTRIBUTE_NORMAL is stored as 0";

  Result plain = list(pattern(u"d"), false);
  EXPECT_EQ(2, plain.count);
  EXPECT_TRUE(plain.subdirs.empty());

  DIRFILEREC* files = nullptr;
  ASSERT_EQ(2, qioReadDirEx(pattern(u"d").c_str(), &files, nullptr, nullptr));
  for (DIRFILEREC* f = files; f; f = f->pNext) {
    EXPECT_EQ(f->szName[0] == u'a' ? 5u : 0u, f->qwSize);
    EXPECT_GT(f->dateWritten, 512u) << "the stamps are packed";
  }
  qioFreeFileRecs(files);
}

// The stamps of a listing are those the file layer packs for each path on its own, also when
// files share a second and differ in their milliseconds.
TEST_F(Listing, StampsArePackedAsForOnePath) {
  mkdir((tree / "t").c_str(), 0755);
  struct Case {
    const char* name;
    time_t written;
    long writtenNs;
    time_t accessed;
  } cases[] = {{"a", 1700000000, 123000000, 1700000000}, {"b", 1700000000, 456789000, 1600000000},
               {"c", 1700000001, 999000000, 1700000001}, {"d", 86400 * 3, 0, 1}};
  for (const Case& c : cases) {
    writeFile(tree / ("t/" + std::string(c.name)), "x");
    struct timespec times[2] = {{c.accessed, 0}, {c.written, c.writtenNs}};
    utimensat(AT_FDCWD, (tree / ("t/" + std::string(c.name))).c_str(), times, 0);
  }
  DIRFILEREC* files = nullptr;
  ASSERT_EQ(4, qioReadDirEx(pattern(u"t").c_str(), &files, nullptr, nullptr));
  for (DIRFILEREC* f = files; f; f = f->pNext) {
    SCOPED_TRACE(wideToUtf8(f->szName));
    DIRFILEREC one{};
    ASSERT_EQ(0u, qioGetFileInfo((u"T:\\t\\" + std::u16string(f->szName)).c_str(), &one));
    EXPECT_EQ(one.dateWritten, f->dateWritten);
    EXPECT_EQ(one.timeWritten, f->timeWritten);
    EXPECT_EQ(one.dateAccessed, f->dateAccessed);
    EXPECT_EQ(one.timeAccessed, f->timeAccessed);
    EXPECT_EQ(one.dateCreated, f->dateCreated);
    EXPECT_EQ(one.timeCreated, f->timeCreated);
  }
  qioFreeFileRecs(files);
}

TEST_F(Listing, EmptyAndMissingDirectories) {
  mkdir((tree / "empty").c_str(), 0755);
  DIRFILEREC* sentinel = reinterpret_cast<DIRFILEREC*>(0x1);
  DIRFILEREC* files = sentinel;
  int found = 0;
  EXPECT_EQ(0, qioReadDirEx(pattern(u"empty").c_str(), &files, nullptr, &found));
  EXPECT_EQ(1, found);
  EXPECT_EQ(sentinel, files) << "the file list is written only when a file was listed";

  Result missing = list(std::u16string(u"\\\\?\\T:\\empty\\none.txt"), false);
  EXPECT_EQ(0, missing.count);
  EXPECT_EQ(1, missing.found) << "error 2 counts as found and empty";

  // A directory that is gone: outside a log the box is shown; Skip gives -2. While a tree is
  // logged it is simply empty.
  uiScript().boxAnswers = {ERR_ANSWER_SKIP};
  Result outside = list(pattern(u"gone"), false);
  EXPECT_EQ(-2, outside.count);
  EXPECT_EQ(0, outside.found);
  EXPECT_EQ(std::vector<int>{ERROR_PATH_NOT_FOUND}, uiScript().boxCodes);
  Result inLog = list(pattern(u"gone"), true);
  EXPECT_EQ(0, inLog.count);
  EXPECT_EQ(1, inLog.found);
  EXPECT_EQ(1u, uiScript().boxCodes.size()) << "no box in a log";
}

TEST_F(Listing, RefusedDirectories) {
  mkdir((tree / "locked").c_str(), 0755);
  writeFile(tree / "locked/f", "x");
  if (getuid() == 0) {
    findRefuseForTesting({tree / "locked"});
  } else {
    chmod((tree / "locked").c_str(), 0);
  }
  Result inLog = list(pattern(u"locked"), true);
  EXPECT_EQ(-5, inLog.count) << "a log records the refusal without a box";
  EXPECT_EQ(0, inLog.found);
  EXPECT_TRUE(uiScript().boxCodes.empty());
  // Elsewhere the box asks, with Skip offered.
  struct Case {
    std::vector<int> answers;
    int expected;
  } cases[] = {{{ERR_ANSWER_SKIP}, -5}, {{ERR_ANSWER_CANCEL}, -1}, {{ERR_ANSWER_NEXT}, -1},
               {{ERR_ANSWER_IGNORE}, -5}, {{ERR_ANSWER_RETRY, ERR_ANSWER_SKIP}, -5}};
  for (const Case& c : cases) {
    resetUiScript();
    uiScript().boxAnswers.assign(c.answers.begin(), c.answers.end());
    Result outside = list(pattern(u"locked"), false);
    EXPECT_EQ(c.expected, outside.count);
    EXPECT_EQ(std::vector<int>(c.answers.size(), ERROR_ACCESS_DENIED), uiScript().boxCodes) << "Retry lists again";
    EXPECT_EQ(std::vector<bool>(c.answers.size(), true), uiScript().boxSkipOffered);
    EXPECT_EQ(c.answers.back(), gnLastErrorAnswer);
  }
  chmod((tree / "locked").c_str(), 0755);
}

TEST_F(Listing, NamesThatAreNotUtf8ComeBackExactly) {
  mkdir((tree / "odd").c_str(), 0755);
  writeFile(tree / "odd/bad\xff\xfe.bin", "1");
  writeFile(tree / "odd/colon:star*", "2");
  Result r = list(pattern(u"odd"), false);
  ASSERT_EQ(2, r.count);
  std::set<std::u16string> names = asSet(r.files);
  EXPECT_TRUE(names.count(std::u16string(u"bad") + char16_t(0xDCFF) + char16_t(0xDCFE) + u".bin"));
  EXPECT_TRUE(names.count(std::u16string(u"colon") + char16_t(0xF03A) + u"star" + char16_t(0xF02A)));
}

// Esc during a listing: the answer to the interrupted-log question comes from the pending keys.
TEST_F(Listing, EscAsksAndStops) {
  mkdir((tree / "d").c_str(), 0755);
  for (int i = 0; i < 5; ++i) writeFile(tree / ("d/f" + std::to_string(i)), "");
  struct Case {
    const char* what;
    WORD method;
    int autoRefresh;
    KEYCODE answer;
    int expected;
    WORD keysLeft;
  } cases[] = {
      {"Continue goes on", 2, 0, 'C', 5, 0},
      {"Partial stops with -3", 2, 0, 'P', -3, 0},
      {"Esc cancels", 2, 0, 27, -1, 0},
      {"method 4 stops without asking", 4, 0, 'C', -1, 1},
      {"the automatic refresh is not interrupted", 2, 1, 'P', 5, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gwLogMethod = c.method;
    gfAutoRefresh = c.autoRefresh;
    gnPendingKeys = 0;
    gPendingKeys[gnPendingKeys++] = c.answer;
    gfAbort = 1;
    Result r = list(pattern(u"d"), true);
    EXPECT_EQ(c.expected, r.count);
    if (c.expected < 0) {
      EXPECT_TRUE(r.files.empty() && r.subdirs.empty()) << "nothing made so far is handed out";
    }
    EXPECT_EQ(c.keysLeft, gnPendingKeys);
    EXPECT_EQ(c.autoRefresh, gfAbort.load()) << "the flag is cleared when it is acted on";
  }
}

}  // namespace
