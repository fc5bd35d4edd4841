// Attribute changes, stamps and links: the change texts, the stamp texts and the times they give,
// then the commands on real folders (tmpfs, FAT and exFAT images where the machine mounts them),
// each followed by the check that the model equals the disk. A change the disk does not keep is
// reported as 50 and the model holds what the disk holds.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>

#include <optional>
#include <set>
#include <filesystem>
#include <string>

#include "common/console_ui_support.h"
#include "common/modeldisk.h"
#include "common/temptree.h"
#include "core/filelist.h"
#include "core/logging.h"
#include "core/model_support.h"
#include "core/ring.h"
#include "core/tree.h"
#include "core/upkeep.h"
#include "fs/qnt.h"
#include "fs/scan.h"
#include "ops/attributes.h"
#include "ops/destprompt.h"
#include "ops/fileops.h"
#include "ops/links.h"
#include "ops/stamps.h"
#include "ops/linkreport_support.h"
#include "ops/listing_support.h"
#include "ops/volume_support.h"
#include "platform/fileapi.h"
#include "platform/keylayout.h"
#include "platform/shelllink.h"
#include "platform/time.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "settings/formats.h"
#include "settings/options.h"
#include "ui/busy.h"
#include "ui/errors.h"
#include "ui/keys.h"
#include "ui/prompts.h"
#include "views/filelayout.h"
#include "views/filelist.h"
#include "views/tagging.h"

namespace {

using testing_fs::exists;
using testing_fs::ModelMatchesDisk;
using testing_fs::writeFile;

// ---- The change texts ----

TEST(AttributeChanges, TextsToSetAndClear) {
  struct Case {
    const char16_t* text;
    bool withT;
    WORD set, clear;
  };
  const Case cases[] = {
      {u"+R-A", true, FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_ARCHIVE},
      {u"R+A", true, FILE_ATTRIBUTE_ARCHIVE, 0},  // no sign before R: left alone
      {u"+R-R", true, FILE_ATTRIBUTE_READONLY, 0},  // only the first R counts
      {u"+T", true, FILE_ATTRIBUTE_TEMPORARY, 0},
      {u"+T", false, 0, 0},  // the tagged command does not read T
      {u"-h+s", true, FILE_ATTRIBUTE_SYSTEM, FILE_ATTRIBUTE_HIDDEN},
      {u"x+Rq-S", true, FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_SYSTEM},
      {u"", true, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(wideToUtf8(c.text));
    EXPECT_EQ((ATTRCHANGES{c.set, c.clear}), ParseAttributeChanges(c.text, c.withT));
  }
  EXPECT_EQ(FILE_ATTRIBUTE_READONLY, ApplyAttributeChanges(FILE_ATTRIBUTE_ARCHIVE, ParseAttributeChanges(u"+R-A", false)));
}

// ---- The stamp texts ----

struct DateCase {
  WORD format;
  bool twelve, fat;
  const char16_t* text;
  bool valid;
  STAMPVALUES values;
};

TEST(StampTexts, DatesAndTimesOverTheFormats) {
  constexpr short K = STAMP_KEEP_TIME;
  const DateCase cases[] = {
      {0, false, false, u"31-01-24 14:05:09", true, {2024, 1, 31, 14, 5, 9}},
      {1, false, false, u"01-31-24 14:05:09", true, {2024, 1, 31, 14, 5, 9}},
      {2, false, false, u"24-01-31 14:05:09", true, {2024, 1, 31, 14, 5, 9}},
      {3, false, false, u"31-01-2024 14:05:09", true, {2024, 1, 31, 14, 5, 9}},
      {4, false, false, u"01-31-2024 14:05:09", true, {2024, 1, 31, 14, 5, 9}},
      {5, false, false, u"2024-01-31 14:05:09", true, {2024, 1, 31, 14, 5, 9}},
      {0, false, false, u"01-01-79 10:00:00", true, {2079, 1, 1, 10, 0, 0}},
      {0, false, false, u"01-01-80 10:00:00", true, {1980, 1, 1, 10, 0, 0}},
      {0, false, false, u"29-02-23 10:00:00", false, {}},
      {0, false, false, u"29-02-24 10:00:00", true, {2024, 2, 29, 10, 0, 0}},
      {5, false, false, u"2100-02-29 10:00:00", false, {}},  // a century that is not a leap year
      {5, false, false, u"2000-02-29 10:00:00", true, {2000, 2, 29, 10, 0, 0}},
      {0, false, false, u"31-04-24 10:00:00", false, {}},
      {0, false, false, u"31-01-24 10:00", false, {}},  // a time without seconds
      {0, false, false, u"31-01-24 24:00:00", false, {}},
      {0, false, false, u"31-01-24", true, {2024, 1, 31, K, K, K}},           // each keeps its time
      {0, false, false, u"         10:00:00", true, {0, 0, 0, 10, 0, 0}},    // each keeps its date
      {0, false, false, u" 1-02-24 10:00:00", true, {2024, 2, 1, 10, 0, 0}},  // a blank before a digit
      {3, false, true, u"01-01-1975 10:00:00", false, {}},  // FAT holds 1980 to 2127
      {3, false, false, u"01-01-1975 10:00:00", true, {1975, 1, 1, 10, 0, 0}},
      {0, false, true, u"01-01-75 10:00:00", true, {2075, 1, 1, 10, 0, 0}},
      {0, true, false, u"31-01-24  2:05:09 pm", true, {2024, 1, 31, 14, 5, 9}},
      {0, true, false, u"31-01-24 12:05:09 am", true, {2024, 1, 31, 0, 5, 9}},
      {0, true, false, u"31-01-24 12:05:09 pm", true, {2024, 1, 31, 12, 5, 9}},
      {3, true, false, u"31-01-2024  2:05:09 pm", true, {2024, 1, 31, 14, 5, 9}},
  };
  for (const DateCase& c : cases) {
    SCOPED_TRACE(wideToUtf8(c.text) + " format " + std::to_string(c.format));
    STAMPVALUES v{};
    bool dateGiven = false, timeGiven = false;
    const bool valid = ReadStampDateTime(c.text, STAMPTEXTRULES{c.format, c.twelve, c.fat}, &v, &dateGiven, &timeGiven);
    EXPECT_EQ(c.valid, valid);
    if (valid && c.valid) {
      EXPECT_EQ(c.values, v);
    }
  }
}

TEST(StampTexts, Amounts) {
  struct Case {
    const char16_t* text;
    STAMPVALUES values;
    BYTE even;
  };
  const Case cases[] = {
      {u"+1m", {0, 1, 0, 0, 0, 0}, 0},
      {u"-1y", {-1, 0, 0, 0, 0, 0}, 0},
      {u"+2dh", {0, 0, 2, 2, 0, 0}, 0},  // the number stays in force
      {u"+1d -3n", {0, 0, 1, 0, -3, 0}, 0},
      {u"-1d+30s", {0, 0, -1, 0, 0, 30}, 0},
      {u"e", {}, 1},
      {u"+1n e", {0, 0, 0, 0, 1, 0}, 1},
      {u"+1?d", {0, 0, 1, 0, 0, 0}, 0},  // other characters are skipped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(wideToUtf8(c.text));
    STAMPVALUES v{};
    BYTE even = 0;
    ReadStampAmounts(c.text, STAMPTEXTRULES{0, false, false}, &v, &even);
    EXPECT_EQ(c.values, v);
    EXPECT_EQ(c.even, even);
  }
}

FILETIME localTime(WORD y, WORD mo, WORD d, WORD h, WORD mi, WORD s, WORD ms = 0) {
  SYSTEMTIME st{y, mo, 0, d, h, mi, s, ms};
  FILETIME local, utc;
  EXPECT_TRUE(SystemTimeToFileTime(&st, &local));
  EXPECT_TRUE(LocalFileTimeToFileTime(&local, &utc));
  return utc;
}
SYSTEMTIME asLocal(FILETIME ft) {
  FILETIME local;
  SYSTEMTIME st{};
  (void)FileTimeToLocalFileTime(&ft, &local);
  (void)FileTimeToSystemTime(&local, &st);
  return st;
}

TEST(StampTexts, AmountsAppliedByTheCalendar) {
  struct Case {
    const char* what;
    FILETIME from;
    STAMPVALUES amounts;
    BYTE even;
    WORD y, mo, d, h, mi, s, ms;
  };
  const Case cases[] = {
      {"+1m on 31 January 2024", localTime(2024, 1, 31, 10, 0, 0), {0, 1, 0, 0, 0, 0}, 0, 2024, 2, 29, 10, 0, 0, 0},
      {"+1m on 31 January 2023", localTime(2023, 1, 31, 10, 0, 0), {0, 1, 0, 0, 0, 0}, 0, 2023, 2, 28, 10, 0, 0, 0},
      {"-1y on 29 February 2024", localTime(2024, 2, 29, 10, 0, 0), {-1, 0, 0, 0, 0, 0}, 0, 2023, 2, 28, 10, 0, 0, 0},
      {"+76y on 29 February 2024 (2100 is no leap year)", localTime(2024, 2, 29, 10, 0, 0), {76, 0, 0, 0, 0, 0}, 0,
       2100, 2, 28, 10, 0, 0, 0},
      {"+2dh", localTime(2024, 1, 31, 23, 0, 0), {0, 0, 2, 2, 0, 0}, 0, 2024, 2, 3, 1, 0, 0, 0},
      {"-13m", localTime(2024, 1, 15, 10, 0, 0), {0, -13, 0, 0, 0, 0}, 0, 2022, 12, 15, 10, 0, 0, 0},
      {"+11m over December", localTime(2024, 3, 15, 10, 0, 0), {0, 11, 0, 0, 0, 0}, 0, 2025, 2, 15, 10, 0, 0, 0},
      {"e on an odd second", localTime(2024, 1, 1, 10, 0, 3), {}, 1, 2024, 1, 1, 10, 0, 4, 0},
      {"e on a fraction", localTime(2024, 1, 1, 10, 0, 1, 500), {}, 1, 2024, 1, 1, 10, 0, 2, 0},
      {"e on an even second", localTime(2024, 1, 1, 10, 0, 2), {}, 1, 2024, 1, 1, 10, 0, 2, 0},
      {"keeps the fraction", localTime(2024, 1, 1, 10, 0, 2, 250), {0, 0, 0, 0, 1, 0}, 0, 2024, 1, 1, 10, 1, 2, 250},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SYSTEMTIME st = asLocal(ApplyStampValues(c.from, STAMP_ADJUST, c.amounts, STAMPOPTIONS{c.even, 0, 0, 0}));
    EXPECT_EQ((std::vector<WORD>{c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms}),
              (std::vector<WORD>{st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds}));
  }
  // An amount past the last time a stamp can hold stops there instead of wrapping round.
  const FILETIME last = ApplyStampValues(localTime(30827, 12, 1, 0, 0, 0), STAMP_ADJUST, STAMPVALUES{0, 0, 30000, 0, 0, 0},
                                         STAMPOPTIONS{});
  EXPECT_EQ(0x7FFFFFFFFFFFFFFFULL, ULONGLONG(last.dwHighDateTime) << 32 | last.dwLowDateTime);
  // Set to: the parts given replace the old ones; the rest stay; milliseconds go.
  const SYSTEMTIME set = asLocal(ApplyStampValues(localTime(2020, 5, 6, 7, 8, 9, 123), STAMP_SET,
                                                  STAMPVALUES{0, 0, 0, 10, 0, 0}, STAMPOPTIONS{}));
  EXPECT_EQ((std::vector<WORD>{2020, 5, 6, 10, 0, 0, 0}),
            (std::vector<WORD>{set.wYear, set.wMonth, set.wDay, set.wHour, set.wMinute, set.wSecond, set.wMilliseconds}));
}

TEST(StampTexts, NowReadsBackAsAValidTimestampInEachFormat) {
  const WORD saved = gwDateFormat;
  for (WORD format = 0; format <= 5; ++format) {
    gwDateFormat = format;
    WCHAR now[32];
    NowDateTimeText(now);
    STAMPVALUES v{};
    bool d = false, t = false;
    EXPECT_TRUE(ReadStampDateTime(now, STAMPTEXTRULES{format, false, false}, &v, &d, &t)) << wideToUtf8(now);
    EXPECT_TRUE(d && t);
  }
  gwDateFormat = saved;
}

// ---- The stamp prompt ----

class StampPrompt : public ConsoleUiTest {
 protected:
  void SetUp() override {
    ConsoleUiTest::SetUp();
    saved_ = gConfig;
    protection_ = gbRenameProtection;
    format_ = gwDateFormat;
    twelve_ = gf12HourClock;
    gwDateFormat = 0;
    gf12HourClock = 0;
    gConfig.fHighlightDefault = 1;  // a typed time replaces the time of now
  }
  void TearDown() override {
    gConfig = saved_;
    gbRenameProtection = protection_;
    gwDateFormat = format_;
    gf12HourClock = twelve_;
    ConsoleUiTest::TearDown();
  }

 private:
  CONFIGREC saved_{};
  BYTE protection_ = 0;
  WORD format_ = 0;
  int twelve_ = 0;
};

// The prompt's keys, for a directory (53) and a tagged run (55): the mode it returns with its
// values, and the options it leaves: F9 adjust, Tab the item's own time, F7 the kind, an invalid
// time refused, F2 and F4 of the tagged form, Esc.
TEST_F(StampPrompt, TheKeysAndWhatTheyGive) {
  SYSTEMTIME st{};
  st.wYear = 2023, st.wMonth = 11, st.wDay = 14, st.wHour = 22, st.wMinute = 13, st.wSecond = 20;
  FILETIME local, written;
  ASSERT_TRUE(SystemTimeToFileTime(&st, &local) && LocalFileTimeToFileTime(&local, &written));
  const FILETIME times[3] = {written, written, written};
  const struct {
    const char* what;
    WORD topic;
    std::vector<WORD> before;  // function keys pressed before the first wait
    std::vector<Answer> answers;
    int mode;
    STAMPVALUES values;
    BYTE kind, force, confirm;
  } cases[] = {
      {"set to", 53, {}, {{u"set to:", u"31-01-24 14:05:09\r"}}, STAMP_SET, {2024, 1, 31, 14, 5, 9}, 0, 0, 0},
      {"adjust", 53, {VK_F1 + 8}, {{u"adjust:", u"+1d2h\r"}}, STAMP_ADJUST, {0, 0, 1, 2, 0, 0}, 0, 0, 0},
      {"Tab: the item's own time", 53, {}, {{u"set to:", u"\t\r"}}, STAMP_SET, {2023, 11, 14, 22, 13, 20}, 0, 0, 0},
      {"F7: created", 53, {VK_F1 + 6}, {{u"created", u"\x1b"}}, 0, {}, 1, 0, 0},
      {"an invalid time", 53, {}, {{u"set to:", u"31-02-24 10:00:00\r"}, {u"Invalid timestamp", u"\r\x1b"}}, 0, {}, 0, 0, 0},
      {"tagged: F2 and F4", 55, {VK_F1 + 1, VK_F1 + 1, VK_F1 + 3}, {{u"Confirm (yes)", u"\x1b"}}, 0, {}, 0, 2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    gbRenameProtection = 2;
    STAMPOPTIONS options{0, 0, 0, 0};
    STAMPVALUES values{};
    for (WORD vk : c.before) pressVk(vk);
    EXPECT_EQ(c.mode, answering([&] { return AskStampValues(1, -1, times, &options, &values, c.topic); }, c.answers));
    if (c.mode) { EXPECT_EQ(c.values, values); }
    EXPECT_EQ(c.kind, options.bKind);
    EXPECT_EQ(c.force, options.bForce);
    EXPECT_EQ(c.confirm, options.fConfirm);
  }
  ASSERT_FALSE(seen.empty());
  EXPECT_NE(std::u16string::npos, seen[0][gyCmd1].find(u"F2 Override attributes (+SH )")) << wideToUtf8(seen[0][gyCmd1]);
}

// ---- The commands on real folders ----

class AttrStampLink : public OpsVolumeTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    OpsVolumeTest::SetUp();
    gszLastDestination[0] = 0;
    saved_ = gConfig;
    protection_ = gbRenameProtection;
    gConfig.bOverrideAttribs = 0;
    gbRenameProtection = 0;
    std::string why;
    if (std::string(GetParam()) == "tmpfs") {
      form_ = tree.mountFs("u", "tmpfs", "size=16m") ? "tmpfs" : "";
      why = "no mounts here (root and a mount namespace needed)";
    } else {
      form_ = tree.mountImage("u", GetParam(), 32, why);
    }
    if (form_.empty()) GTEST_SKIP() << GetParam() << ": " << why;
    xattrs_ = testing_fs::hasUserXattrs(tree / "u");
    std::printf("%s mounted by %s, user attributes %s\n", GetParam(), form_.c_str(), xattrs_ ? "kept" : "not kept");
  }
  void TearDown() override {
    FreeFileList();
    model_test::ResetModel();
    gfTaggedOperation = 0;
    gaPane[0].fInFileWindow = 0;
    gafFileWindowOpen[0] = 0;
    gafDirEntries[0] = 0;
    while (gBusyDepth > 0) SetBusy(0);
    gConfig = saved_;
    gbRenameProtection = protection_;
    OpsVolumeTest::TearDown();
  }
  std::string host(const std::string& rel) const { return tree / rel; }
  DISKINFO* log() { return ops_test::logDrive(u'T'); }
  void openList(const char16_t* path) { ops_test::openDirList(path); }
  LONG slot(const char16_t* name) { return ops_test::listSlot(name); }
  void tagAll() {
    for (LONG i = 0; i < gView.count; ++i) TagEntry(nullptr, i);
    gfTaggedOperation = 1;
  }
  bool isFat() const { return std::string(GetParam()) != "tmpfs"; }
  // A new folder u\d holding the files (each holding its own name), written and accessed at
  // second 1,600,000,000.
  void oldFiles(std::initializer_list<const char*> names) {
    mkdir(host("u/d").c_str(), 0755);
    const struct timespec old[2] = {{1600000000, 0}, {1600000000, 0}};
    for (const char* n : names) {
      writeFile(host(std::string("u/d/") + n), n);
      utimensat(AT_FDCWD, host(std::string("u/d/") + n).c_str(), old, 0);
    }
  }
  // u\src\a.txt listed, and u\out already holding a shortcut a.lnk: the name a link to it takes.
  DISKINFO* shortcutNameTaken() {
    mkdir(host("u/src").c_str(), 0755);
    mkdir(host("u/out").c_str(), 0755);
    writeFile(host("u/src/a.txt"), "a");
    writeFile(host("u/out/a.lnk"), "kept");
    DISKINFO* pdi = log();
    openList(u"T:\\u\\src");
    gConfig.fHighlightDefault = 1;
    return pdi;
  }

  std::string form_;
  bool xattrs_ = false;

 private:
  CONFIGREC saved_{};
  BYTE protection_ = 0;
};

// Every change the table asks for either sticks (and the model shows it) or is reported as 50
// with the model holding what the disk holds: +R where the mode bits stick, H S A where the disk
// keeps user attributes, never T.
TEST_P(AttrStampLink, TaggedAttributeChangesStickOrAreReported) {
  mkdir(host("u/d").c_str(), 0755);
  for (const char* n : {"a.txt", "b.txt", "c.txt"}) writeFile(host(std::string("u/d/") + n), n);
  DISKINFO* pdi = log();
  struct Case {
    const char16_t* keys;
    DWORD bit;
    bool sticks;
  };
  // exFAT through FUSE keeps no mode bits; the kernel's FAT and exFAT keep the read-only bit.
  const bool roSticks = form_ == "tmpfs" || form_ == "kernel";
  const Case cases[] = {
      {u"+R\r", FILE_ATTRIBUTE_READONLY, roSticks},
      {u"-R\r", FILE_ATTRIBUTE_READONLY, true},
      {u"+S\r", FILE_ATTRIBUTE_SYSTEM, xattrs_},
      {u"+H\r", FILE_ATTRIBUTE_HIDDEN, xattrs_},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(wideToUtf8(c.keys));
    openList(u"T:\\u\\d");
    if (c.keys == cases[0].keys) tagAll();
    int row = 0, col = 0;
    std::vector<Answer> answers = {{u"ATTRIBUTES", c.keys}};
    // Each refusal is one error box; Next goes on.
    if (!c.sticks)
      for (int i = 0; i < 3; ++i) answers.push_back({u"Error", u"\r"});
    EXPECT_EQ(CmdDone(), answering([&] { return AttributesTagged(&row, &col); }, answers));
    for (size_t n = 1; n < seen.size(); ++n) EXPECT_TRUE(seenText(n, u"[50]")) << n;
    EXPECT_EQ(c.sticks ? 1u : 4u, seen.size());
    const DWORD a = qioGetAttributes(u"T:\\u\\d\\a.txt");
    const bool setting = c.keys[0] == u'+';
    EXPECT_EQ(setting && c.sticks, (a & c.bit) != 0);
    EXPECT_EQ(a & 0x27, gView.list->apEntries[slot(u"a.txt")]->wAttrib & 0x27) << "the model holds the disk's";
    EXPECT_TRUE(ModelMatchesDisk(pdi));
    FreeFileList();
  }
}

// An attribute change ends each file by the answer of its error box: Cancel stops a tagged run
// (the files after it stay as they were) and raises the abort flag, which a caller busy around
// the run still finds; another answer goes on with the next file. The answer stays as the file
// layer's last one for the code after the command, and a change that sticks forgets an older
// one. A file whose path is too long for the change is refused in the box (206) before anything
// is tried on it, and a Cancel there ends the run at once; a file gone since it was listed is
// one the change fails on (2, not found), and after its Cancel the run asks whether to cancel.
TEST_P(AttrStampLink, AttributeChangesEndEachFileByTheAnswerOfItsBox) {
  if (form_ != "tmpfs") GTEST_SKIP() << "the deep names and the read-only bits are the tmpfs's";
  std::string deep = "u";
  for (int i = 0; i < 4; ++i) deep += "/" + std::string(240, char('a' + i));
  ASSERT_TRUE(std::filesystem::create_directories(host(deep)));
  writeFile(host(deep + "/a" + std::string(59, 'x')), "a");  // its path passes 1,024 characters
  writeFile(host(deep + "/b.txt"), "b");
  mkdir(host("u/d").c_str(), 0755);
  for (const char* n : {"a.txt", "b.txt"}) writeFile(host(std::string("u/d/") + n), n);
  std::u16string deepDir = u"T:\\" + utf8ToWide(deep);
  for (char16_t& ch : deepDir) ch = ch == u'/' ? u'\\' : ch;
  struct Case {
    const char* what;
    std::u16string dir;
    bool tagged;              // the tagged command, else the one-item command on a.txt
    bool gone;                // a.txt is removed once listed
    std::vector<Answer> answers;
    int lastAnswer;           // the file layer's last answer after the command
    bool aborted;             // the abort flag stands raised after the run
    bool secondReadOnly;      // b.txt ends read-only
  };
  const Case cases[] = {
      {"a path too long, Cancel", deepDir, true, false,
       {{u"ATTRIBUTES", u"+R\r"}, {u"[206]", u"\x1b"}}, ERR_ANSWER_CANCEL, true, false},
      {"a path too long, Skip", deepDir, true, false, {{u"ATTRIBUTES", u"+R\r"}, {u"[206]", u"\r"}}, 0, false, true},
      {"a file gone, Cancel", u"T:\\u\\d", true, true,
       {{u"ATTRIBUTES", u"+R\r"}, {u"File Not Found", u"\x1b"}, {u"Cancel operation?", u"y"}}, ERR_ANSWER_CANCEL, true,
       false},
      {"every change sticks", u"T:\\u\\d", true, false, {{u"ATTRIBUTES", u"+R\r"}}, 0, false, true},
      {"one item gone, Cancel", u"T:\\u\\d", false, true, {{u"ATTRIBUTES", u"+R\r"}, {u"File Not Found", u"\x1b"}},
       ERR_ANSWER_CANCEL, false, false},
      {"one item that sticks", u"T:\\u\\d", false, false, {{u"ATTRIBUTES", u"+R\r"}}, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string hostDir = c.dir == deepDir ? host(deep) : host("u/d");
    writeFile(host("u/d/a.txt"), "a");
    for (const char* n : {"a.txt", "b.txt"}) chmod((hostDir + "/" + n).c_str(), 0644);
    model_test::ResetModel();
    DISKINFO* pdi = log();
    openList(c.dir.c_str());
    if (c.gone) unlink(host("u/d/a.txt").c_str());
    gnLastErrorAnswer = ERR_ANSWER_NEXT;  // an answer of an earlier command
    int row = 0, col = 0;
    if (c.tagged) tagAll();
    const LONG item = c.tagged ? -1 : slot(u"a.txt");
    // The question whether to cancel comes without a beep: the waits are known by their texts.
    CmdResult ran;
    bool aborted = false;
    (void)answeringInTurn(
        [&] {
          SetBusy(1);
          ran = c.tagged ? AttributesTagged(&row, &col) : AttributesCommand(nullptr, item);
          aborted = gfAbort != 0;
          SetBusy(0);
          return 0;
        },
        c.answers);
    gfTaggedOperation = 0;
    EXPECT_EQ(CmdDone(), ran);
    EXPECT_EQ(c.answers.size(), seen.size());
    EXPECT_EQ(c.lastAnswer, gnLastErrorAnswer);
    EXPECT_EQ(c.aborted, aborted);
    struct stat st {};
    ASSERT_EQ(0, stat((hostDir + "/b.txt").c_str(), &st));
    EXPECT_EQ(c.secondReadOnly, !(st.st_mode & S_IWUSR));
    // The tagged run takes a file it found gone out of the list and the model.
    if (!c.gone || c.tagged) {
      EXPECT_TRUE(ModelMatchesDisk(pdi));
    }
    FreeFileList();
  }
}

// The tree window's attribute change: the current directory, and with F4 every directory below
// it whose files were read; a volume root itself is never changed.
TEST_P(AttrStampLink, TheTreeWindowChangesTheDirectoryAndWithF4ItsLoggedBranch) {
  if (form_ != "tmpfs") GTEST_SKIP() << "a directory's read-only bit is its mode bit, which tmpfs keeps as set";
  const std::vector<std::string> dirs = {"u/a", "u/a/b", "u/a/b/c", "u/z"};
  for (const std::string& d : dirs) mkdir(host(d).c_str(), 0755);
  struct Case {
    const char16_t* dir;
    bool f4;
    std::set<std::string> readOnly;
  };
  const Case cases[] = {
      {u"T:\\u\\a", false, {"u/a"}},
      {u"T:\\u\\a", true, {"u/a", "u/a/b", "u/a/b/c"}},
      {u"T:\\", false, {}},
      {u"T:\\", true, {"u", "u/a", "u/a/b", "u/a/b/c", "u/z"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(wideToUtf8(c.dir) + (c.f4 ? " with F4" : ""));
    chmod(host("u").c_str(), 0755);
    for (const std::string& d : dirs) chmod(host(d).c_str(), 0755);
    model_test::ResetModel();
    DISKINFO* pdi = log();
    SUBDIRINFO* node = FindNodeByPath(c.dir, nullptr, 1);
    ASSERT_TRUE(node);
    gView.psi = node;
    if (c.f4) pressVk(VK_F1 + 3);
    CmdResult changed;
    answering([&] { changed = AttributesCommand(node, 0); return 0; }, {{u"ATTRIBUTES", u"+R\r"}});
    EXPECT_EQ(CmdDone(), changed);
    std::set<std::string> readOnly;
    for (const char* d : {"u", "u/a", "u/a/b", "u/a/b/c", "u/z"}) {
      struct stat st {};
      if (stat(host(d).c_str(), &st) == 0 && !(st.st_mode & S_IWUSR)) readOnly.insert(d);
    }
    EXPECT_EQ(c.readOnly, readOnly);
    EXPECT_TRUE(ModelMatchesDisk(pdi));
  }
  for (const std::string& d : dirs) chmod(host(d).c_str(), 0755);
  chmod(host("u").c_str(), 0755);
}

TEST_P(AttrStampLink, TemporaryNeverSticksOnTheOneItemCommand) {
  writeFile(host("u/t.txt"), "t");
  DISKINFO* pdi = log();
  openList(u"T:\\u");
  answering([&] { (void)AttributesCommand(nullptr, slot(u"t.txt")); return 0; },
            {{u"ATTRIBUTES", u"+T\r"}, {u"Error", u"\r"}});
  ASSERT_EQ(2u, seen.size()) << "the refusal is reported";
  EXPECT_FALSE(gView.list->apEntries[slot(u"t.txt")]->wAttrib & FILE_ATTRIBUTE_TEMPORARY);
  EXPECT_TRUE(ModelMatchesDisk(pdi));
}

// Ctrl+N adjust +1d over tagged files: every time moves by a day, a read-only file is read-only
// again, and the model holds the disk's times; stamping the creation time alone is reported.
TEST_P(AttrStampLink, TaggedAdjustAndTheCreationTime) {
  mkdir(host("u/d").c_str(), 0755);
  const struct timespec t[2] = {{1700000000, 0}, {1700000000, 0}};  // an even second
  for (const char* n : {"a.txt", "b.txt", "ro.txt"}) {
    writeFile(host(std::string("u/d/") + n), n);
    utimensat(AT_FDCWD, host(std::string("u/d/") + n).c_str(), t, 0);
  }
  chmod(host("u/d/ro.txt").c_str(), 0444);
  // The FUSE forms of FAT and exFAT keep no time the program sets: each file is reported (50)
  // and keeps its time, in the model too.
  const bool kept = form_ == "tmpfs" || form_ == "kernel";
  const bool roKept = kept;
  DISKINFO* pdi = log();
  openList(u"T:\\u\\d");
  tagAll();
  int row = 0, col = 0;
  queueKeyDown(VK_F1 + 8);  // adjust
  std::vector<Answer> answers = {{u"adjust:", u"+1d\r"}};
  if (!kept)
    for (int i = 0; i < 3; ++i) answers.push_back({u"[50]", u"\r"});
  EXPECT_EQ(CmdDone(), answering([&] { return StampTagged(0, &row, &col); }, answers));
  EXPECT_EQ(kept ? 1u : 4u, seen.size());
  for (const char* n : {"a.txt", "b.txt", "ro.txt"}) {
    struct stat st;
    ASSERT_EQ(0, stat(host(std::string("u/d/") + n).c_str(), &st));
    EXPECT_EQ(1700000000 + (kept ? 86400 : 0), st.st_mtim.tv_sec) << n;
  }
  struct stat ro;
  stat(host("u/d/ro.txt").c_str(), &ro);
  if (roKept) {
    EXPECT_EQ(0u, ro.st_mode & 0222) << "read-only again";
  }
  EXPECT_TRUE(ModelMatchesDisk(pdi));
  // The creation time alone: Linux cannot set it.
  queueKeyDown(VK_F1 + 6);  // created
  EXPECT_EQ(CmdDone(), answering([&] { return StampFile(slot(u"a.txt")); },
                                {{u"created", u"01-01-20 10:00:00\r"}, {u"Error", u"\r"}}));
  ASSERT_EQ(2u, seen.size()) << "the creation time is reported as not kept";
  EXPECT_TRUE(ModelMatchesDisk(pdi));
}

// F8 in split screen takes the written time of the other pane's cursor entry into the field.
TEST_P(AttrStampLink, F8TakesTheOtherPanesTime) {
  if (std::string(GetParam()) != "tmpfs") GTEST_SKIP() << "the FUSE forms keep no time the program sets";
  mkdir(host("u/d").c_str(), 0755);
  writeFile(host("u/d/a.txt"), "a");
  writeFile(host("u/d/b.txt"), "b");
  const struct timespec t[2] = {{1600000000, 0}, {1600000000, 0}};
  utimensat(AT_FDCWD, host("u/d/b.txt").c_str(), t, 0);
  DISKINFO* pdi = log();
  openList(u"T:\\u\\d");
  gUi.split = 1;
  gaPane[1].pCursorEntry = gView.list->apEntries[slot(u"b.txt")];
  queueKeyDown(VK_F1 + 7);
  const CmdResult answer = answering([&] { return StampFile(slot(u"a.txt")); }, {{u"STAMP", u"\r"}});
  gUi.split = 0;
  gaPane[1].pCursorEntry = nullptr;
  EXPECT_EQ(CmdDone(), answer);
  struct stat st;
  ASSERT_EQ(0, stat(host("u/d/a.txt").c_str(), &st));
  EXPECT_EQ(1600000000, st.st_mtim.tv_sec);
  EXPECT_TRUE(ModelMatchesDisk(pdi));
}

// The tree window's stamp: a volume root is refused; a directory takes the typed time, and its
// old time is what F5 offers at the next stamp prompt.
TEST_P(AttrStampLink, TheTreeWindowStampsADirectoryAndF5OffersItsOldTime) {
  if (std::string(GetParam()) != "tmpfs") GTEST_SKIP() << "the FUSE forms keep no time the program sets";
  mkdir(host("u/d").c_str(), 0755);
  writeFile(host("u/d/f.txt"), "f");
  const struct timespec old[2] = {{1600000000, 0}, {1600000000, 0}};
  utimensat(AT_FDCWD, host("u/d").c_str(), old, 0);
  DISKINFO* pdi = log();
  gwDateFormat = 0;
  gConfig.fHighlightDefault = 1;  // the field's time of now gives way to the typed one
  gView.psi = FindNodeByPath(u"T:\\", nullptr, 1);
  CmdResult stamped;
  answering([&] { stamped = StampDirectory(); return 0; }, {{u"Cannot change root directory timestamp", u"\r"}});
  EXPECT_EQ(1u, seen.size());
  EXPECT_EQ(CmdSkipped(), stamped);
  gView.psi = FindNodeByPath(u"T:\\u\\d", nullptr, 1);
  ASSERT_TRUE(gView.psi);
  // Typed as it reads: the field's template steps over each separator after a number by itself,
  // and the separator typed then is the one it stepped over.
  answering([&] { stamped = StampDirectory(); return 0; }, {{u"STAMP", u"31-01-24 14:05:09\r"}});
  EXPECT_EQ(CmdDone(), stamped);
  struct tm typed = {};
  typed.tm_year = 124, typed.tm_mon = 0, typed.tm_mday = 31, typed.tm_hour = 14, typed.tm_min = 5, typed.tm_sec = 9;
  typed.tm_isdst = -1;
  struct stat st;
  ASSERT_EQ(0, stat(host("u/d").c_str(), &st));
  EXPECT_EQ(mktime(&typed), st.st_mtim.tv_sec);
  openList(u"T:\\u\\d");
  queueKeyDown(VK_F1 + 4);  // F5: the previous item's old time
  EXPECT_EQ(CmdDone(), answering([&] { return StampFile(slot(u"f.txt")); }, {{u"F5 Previous", u"\r"}}));
  ASSERT_EQ(0, stat(host("u/d/f.txt").c_str(), &st));
  EXPECT_EQ(1600000000, st.st_mtim.tv_sec);
  EXPECT_TRUE(ModelMatchesDisk(pdi));
}

// Ctrl+N with a question per file and the attribute protection on: Yes stamps, No passes over
// (the file stays pending), a read-only file passed over at its protection question is not asked.
TEST_P(AttrStampLink, TaggedStampsAskForEachFileAndPassOverAProtectedOne) {
  if (form_ != "tmpfs") GTEST_SKIP() << "the times and the read-only bit are the tmpfs's";
  oldFiles({"a.txt", "b.txt", "c.txt", "d.txt"});
  chmod(host("u/d/d.txt").c_str(), 0444);
  gbRenameProtection = 2;
  DISKINFO* pdi = log();
  openList(u"T:\\u\\d");
  tagAll();
  int row = 0, col = 0;
  pressVk(VK_F1 + 3);  // F4: a question per file
  pressVk(VK_F1 + 8);  // F9: adjust
  CmdResult ran = answeringInTurn(
      [&] { return StampTagged(0, &row, &col); },
      {{u"adjust:", u"+1d\r"},
       {u"STAMPING: a.txt", u"y"},
       {u"STAMPING: b.txt", u"n"},
       {u"STAMPING: c.txt", u"y"},
       {u"read-only", u"\r"}});
  EXPECT_EQ(CmdDone(), ran);
  const struct {
    const char16_t* name;
    bool stamped;
  } files[] = {{u"a.txt", true}, {u"b.txt", false}, {u"c.txt", true}, {u"d.txt", false}};
  for (const auto& f : files) {
    SCOPED_TRACE(wideToUtf8(f.name));
    struct stat st;
    ASSERT_EQ(0, stat(host("u/d/" + wideToUtf8(f.name)).c_str(), &st));
    EXPECT_EQ(1600000000 + (f.stamped ? 86400 : 0), st.st_mtim.tv_sec);
    EXPECT_EQ(!f.stamped, (gView.list->apEntries[slot(f.name)]->abPaneFlags[0] & PF_NOTDONE) != 0);
  }
  EXPECT_TRUE(ModelMatchesDisk(pdi));
  chmod(host("u/d/d.txt").c_str(), 0644);
}

// A time the disk refuses (an immutable file) is answered in the error box: Skip passes over the
// file and the run goes on to the next, Cancel ends the run there once the stop is confirmed. The
// box's answer stays as the file layer's last one; a stamp that works after it forgets it.
TEST_P(AttrStampLink, ARefusedStampIsPassedOverOrEndsTheRun) {
  if (form_ != "tmpfs") GTEST_SKIP() << "the times and the immutable flag are the tmpfs's";
  const struct {
    const char* what;
    std::vector<Answer> answers;
    bool lastStamped;  // c.txt, after the refused b.txt
    int keptAnswer;
    int kindKeys;  // F7 presses: 3 stamps the three times one after the other
  } cases[] = {
      {"Skip", {{u"adjust:", u"+1d\r"}, {u"Access Denied [5]", u"s"}}, true, 0, 0},
      {"Cancel",
       {{u"adjust:", u"+1d\r"}, {u"Access Denied [5]", u"c"}, {u"Cancel operation?", u"y"}},
       false,
       ERR_ANSWER_CANCEL,
       0},
      // The three times one after the other: the creation time this system cannot set is passed
      // over for a.txt; the Cancel at b.txt's first time holds for its other two, no box follows.
      {"Cancel, all three times",
       {{u"adjust:", u"+1d\r"},
        {u"Not supported on this system", u"\r"},
        {u"Access Denied [5]", u"c"},
        {u"Cancel operation?", u"y"}},
       false,
       ERR_ANSWER_CANCEL,
       3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    oldFiles({"a.txt", "b.txt", "c.txt"});
    if (!setImmutable(host("u/d/b.txt"), true)) GTEST_SKIP() << "the disk has no immutable flag";
    DISKINFO* pdi = log();
    openList(u"T:\\u\\d");
    tagAll();
    gnLastErrorAnswer = 0;
    int row = 0, col = 0;
    for (int k = 0; k < c.kindKeys; ++k) pressVk(VK_F1 + 6);
    pressVk(VK_F1 + 8);  // adjust
    CmdResult ran = answeringInTurn(
        [&] { return StampTagged(0, &row, &col); },
        c.answers);
    setImmutable(host("u/d/b.txt"), false);
    EXPECT_EQ(CmdDone(), ran);
    EXPECT_EQ(c.keptAnswer, gnLastErrorAnswer);
    const struct {
      const char* name;
      bool stamped;
    } files[] = {{"a.txt", true}, {"b.txt", false}, {"c.txt", c.lastStamped}};
    for (const auto& f : files) {
      struct stat st;
      ASSERT_EQ(0, stat(host(std::string("u/d/") + f.name).c_str(), &st));
      EXPECT_EQ(1600000000 + (f.stamped ? 86400 : 0), st.st_mtim.tv_sec) << f.name;
    }
    EXPECT_TRUE(ModelMatchesDisk(pdi));
    FreeFileList();
    model_test::ResetModel();
    std::filesystem::remove_all(host("u/d"));
  }
}

// A tagged entry whose times cannot be read (gone since the log) is reported and leaves the list
// and the model: Skip goes on to the next entry, Cancel ends the run there once the stop is
// confirmed.
TEST_P(AttrStampLink, AnEntryWhoseTimesCannotBeReadIsReportedAndItsAnswerHolds) {
  if (form_ != "tmpfs") GTEST_SKIP() << "the times are the tmpfs's";
  const struct {
    const char* what;
    std::vector<Answer> answers;
    bool lastStamped;  // c.txt, after the gone b.txt
  } cases[] = {
      {"Skip", {{u"adjust:", u"+1d\r"}, {u"b.txt", u"s"}}, true},
      {"Cancel", {{u"adjust:", u"+1d\r"}, {u"b.txt", u"c"}, {u"Cancel operation?", u"y"}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    oldFiles({"a.txt", "b.txt", "c.txt"});
    DISKINFO* pdi = log();
    openList(u"T:\\u\\d");
    tagAll();
    std::filesystem::remove(host("u/d/b.txt"));
    int row = 0, col = 0;
    pressVk(VK_F1 + 8);  // adjust
    CmdResult ran = answeringInTurn([&] { return StampTagged(0, &row, &col); }, c.answers);
    EXPECT_EQ(CmdDone(), ran);
    for (const auto& [name, stamped] : {std::pair{"a.txt", true}, std::pair{"c.txt", c.lastStamped}}) {
      struct stat st;
      ASSERT_EQ(0, stat(host(std::string("u/d/") + name).c_str(), &st));
      EXPECT_EQ(1600000000 + (stamped ? 86400 : 0), st.st_mtim.tv_sec) << name;
    }
    EXPECT_EQ(2, gView.count);
    EXPECT_TRUE(ModelMatchesDisk(pdi));
    FreeFileList();
    model_test::ResetModel();
    std::filesystem::remove_all(host("u/d"));
  }
}

// The one-item stamp of the three times one after the other on a file the disk refuses: the
// answer at its first time holds for the other two, no box follows.
TEST_P(AttrStampLink, TheOneItemStampAsksOnceForItsThreeTimes) {
  if (form_ != "tmpfs") GTEST_SKIP() << "the times and the immutable flag are the tmpfs's";
  mkdir(host("u/d").c_str(), 0755);
  writeFile(host("u/d/a.txt"), "a");
  if (!setImmutable(host("u/d/a.txt"), true)) GTEST_SKIP() << "the disk has no immutable flag";
  DISKINFO* pdi = log();
  openList(u"T:\\u\\d");
  for (int k = 0; k < 3; ++k) pressVk(VK_F1 + 6);  // all three times
  pressVk(VK_F1 + 8);                                // adjust
  CmdResult ran = answeringInTurn(
      [&] { return StampFile(slot(u"a.txt")); },
      {{u"adjust:", u"+1d\r"}, {u"Access Denied [5]", u"c"}});
  setImmutable(host("u/d/a.txt"), false);
  EXPECT_EQ(CmdDone(), ran);
  EXPECT_TRUE(ModelMatchesDisk(pdi));
}

// Increment +1n over three tagged files: the first gets its own time plus a minute, each next
// one the time before it plus a minute.
TEST_P(AttrStampLink, IncrementClimbsFromFileToFile) {
  if (form_ != "tmpfs" && form_ != "kernel") GTEST_SKIP() << "the FUSE forms keep no time set (above)";
  mkdir(host("u/d").c_str(), 0755);
  const time_t base = 1700000000;
  int n = 0;
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
    writeFile(host(std::string("u/d/") + name), name);
    const struct timespec t[2] = {{base + 600 * n, 0}, {base + 600 * n, 0}};  // each its own time
    utimensat(AT_FDCWD, host(std::string("u/d/") + name).c_str(), t, 0);
    ++n;
  }
  DISKINFO* pdi = log();
  openList(u"T:\\u\\d");
  tagAll();
  int row = 0, col = 0;
  queueKeyDown(VK_F1 + 8);  // adjust
  queueKeyDown(VK_F1 + 8);  // increment (offered in a tagged run)
  gnLastErrorAnswer = ERR_ANSWER_NEXT;  // an answer of an earlier command
  EXPECT_EQ(CmdDone(), answering([&] { return StampTagged(0, &row, &col); }, {{u"increment:", u"+1n\r"}}));
  EXPECT_EQ(1u, seen.size()) << "no error";
  EXPECT_EQ(0, gnLastErrorAnswer) << "the stamps that worked forget an older answer";
  n = 1;
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
    struct stat st;
    ASSERT_EQ(0, stat(host(std::string("u/d/") + name).c_str(), &st));
    EXPECT_EQ(base + 60 * n, st.st_mtim.tv_sec) << name;
    ++n;
  }
  EXPECT_TRUE(ModelMatchesDisk(pdi));
}

// The tagged attribute, rename and stamp commands end at their prompts cancelled (Esc, or Enter
// with nothing typed) and leave every file as it was; the stamp without a cursor entry asks
// nothing.
TEST_P(AttrStampLink, TheTaggedCommandsAreCancelledAtTheirPrompts) {
  if (form_ != "tmpfs") GTEST_SKIP() << "nothing here depends on the disk's form";
  mkdir(host("u/d").c_str(), 0755);
  for (const char* n : {"a.txt", "b.txt"}) writeFile(host(std::string("u/d/") + n), n);
  const struct timespec t[2] = {{1600000000, 0}, {1600000000, 0}};
  for (const char* n : {"a.txt", "b.txt"}) utimensat(AT_FDCWD, host(std::string("u/d/") + n).c_str(), t, 0);
  DISKINFO* pdi = log();
  openList(u"T:\\u\\d");
  tagAll();
  int row = 0, col = 0;
  const struct {
    const char* what;
    std::function<CmdResult()> command;
    Answer answer;
  } cases[] = {
      {"attributes, Esc", [&] { return AttributesTagged(&row, &col); }, {u"ATTRIBUTES", u"+R\x1b"}},
      {"attributes, nothing typed", [&] { return AttributesTagged(&row, &col); }, {u"ATTRIBUTES", u"\r"}},
      {"rename, Esc", [&] { return RenameTagged(&row, &col); }, {u"RENAME", u"x*.*\x1b"}},
      {"rename, no mask", [&] { return RenameTagged(&row, &col); }, {u"RENAME", u"\r"}},
      {"stamp, Esc", [&] { return StampTagged(0, &row, &col); }, {u"STAMP", u"\x1b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    gfTaggedOperation = 1;
    EXPECT_EQ(CmdCancelled(), answering(c.command, {c.answer}));
    gfTaggedOperation = 0;
    EXPECT_EQ(1u, seen.size()) << "nothing asked after the prompt";
    EXPECT_EQ((std::set<std::string>{"a.txt", "b.txt"}), ops_test::hostNames(host("u/d")));
    for (const char* n : {"a.txt", "b.txt"}) {
      struct stat st;
      ASSERT_EQ(0, stat(host(std::string("u/d/") + n).c_str(), &st));
      EXPECT_EQ(1600000000, st.st_mtim.tv_sec) << n;
      EXPECT_NE(0, st.st_mode & 0200) << n;
    }
    EXPECT_EQ(2, gView.list->anTagEntries[0]) << "the files stay tagged";
    EXPECT_TRUE(ModelMatchesDisk(pdi));
  }
  EXPECT_EQ(CmdSkipped(), StampTagged(-1, &row, &col)) << "no cursor entry";
}

// On FAT a second off the two-second grid does not stick: reported, the model holds the disk's.
TEST_P(AttrStampLink, AnOddSecondOnFat) {
  if (form_ != "kernel") GTEST_SKIP() << "tmpfs keeps every second; the FUSE forms no time at all (above)";
  writeFile(host("u/f.txt"), "f");
  DISKINFO* pdi = log();
  openList(u"T:\\u");
  gwDateFormat = 0;
  EXPECT_EQ(CmdDone(), answering([&] { return StampFile(slot(u"f.txt")); },
                                 {{u"STAMP", u"01-02-24 10:00:01\r"}, {u"Error", u"\r"}}));
  EXPECT_EQ(2u, seen.size()) << "the odd second is reported";
  EXPECT_TRUE(ModelMatchesDisk(pdi));
}

// Link kinds x sources on the disk: tmpfs makes symbolic and hard links and junctions; FAT and
// exFAT hold no links and say so (50), a hard link there is refused with its own code.
TEST_P(AttrStampLink, LinkKindsBySourcesOnTheDisk) {
  mkdir(host("u/src").c_str(), 0755);
  mkdir(host("u/src/dir").c_str(), 0755);
  writeFile(host("u/src/file.txt"), "f");
  mkdir(host("u/out").c_str(), 0755);
  RecordingLinkReport report;
  struct Case {
    int kind;
    const char16_t* source;
    bool dir;
    int onTmpfs;
  };
  const Case cases[] = {
      {LINK_SYMLINK, u"T:\\u\\src\\file.txt", false, 0}, {LINK_SYMLINK, u"T:\\u\\src\\dir", true, 0},
      {LINK_HARDLINK, u"T:\\u\\src\\file.txt", false, 0}, {LINK_JUNCTION, u"T:\\u\\src\\dir", true, 0},
      {LINK_SYMLINK, u"T:\\u\\out\\l0", false, 0},  // a link to a link
      {7, u"T:\\u\\src\\file.txt", false, ERROR_INVALID_PARAMETER},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::u16string link = u"T:\\u\\out\\l" + utf8ToWide(std::to_string(n++));
    SCOPED_TRACE(wideToUtf8(link) + " kind " + std::to_string(c.kind));
    const int r = CreateLinkOfKind(c.kind, c.source, link.c_str(), c.dir, report);
    if (!isFat() || c.kind == 7) {
      EXPECT_EQ(c.onTmpfs, r);
    } else if (c.kind == LINK_HARDLINK) {
      EXPECT_NE(0, r);
    } else {
      EXPECT_EQ(int(ERROR_NOT_SUPPORTED), r) << "the disk holds no links";
      EXPECT_FALSE(exists(host("u/out/") + wideToUtf8(link.substr(link.rfind(u'\\') + 1)))) << "nothing left";
    }
  }
  if (!isFat()) {
    EXPECT_EQ(int(ERROR_ALREADY_EXISTS), CreateLinkOfKind(LINK_SYMLINK, u"T:\\u\\src\\file.txt", u"T:\\u\\out\\l0", false, report));
  }
}

// h on the cursor file: a symbolic link made in a logged folder shows in the model; the same
// name again gives 183; a shortcut goes to the desktop folder and reads back as its target.
TEST_P(AttrStampLink, MakeLinkCommandEntersTheLinkAndRefusesAnExistingName) {
  if (isFat()) GTEST_SKIP() << "links are refused there (the table above)";
  mkdir(host("u/src").c_str(), 0755);
  mkdir(host("u/out").c_str(), 0755);
  writeFile(host("u/src/file.txt"), "f");
  DISKINFO* pdi = log();
  openList(u"T:\\u\\src");
  gFileLinkKind = LINK_SYMLINK;
  EXPECT_EQ(CmdDone(), answering([&] { return MakeLinkCommand(slot(u"file.txt"), nullptr); },
                                 {{u"Create SYMLINK", u"\rT:\\u\\out\\\r"}}));
  struct stat st;
  ASSERT_EQ(0, lstat(host("u/out/file.txt").c_str(), &st));
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_TRUE(ModelMatchesDisk(pdi));
  SUBDIRINFO* out = FindNodeByPath(u"T:\\u\\out", nullptr, 1);
  ASSERT_TRUE(out);
  EXPECT_EQ(1, out->nFiles) << "the link is in the model";
  // Again: the name exists (183), reported with the link path.
  EXPECT_EQ(CmdFailed(ERROR_ALREADY_EXISTS), answering([&] { return MakeLinkCommand(slot(u"file.txt"), nullptr); },
                                                      {{u"Create SYMLINK", u"\r\r"}, {u"[183]", u"\r"}}));
  EXPECT_EQ(2u, seen.size()) << "the last destination is offered again";
  // A shortcut: the name without its extension and ".lnk", in the desktop folder, read back.
  mkdir(host("desk").c_str(), 0755);
  mkdir(host("cfg").c_str(), 0755);
  writeFile(host("cfg/user-dirs.dirs"), "XDG_DESKTOP_DIR=\"" + host("desk") + "\"\n");
  setenv("XDG_CONFIG_HOME", host("cfg").c_str(), 1);
  gFileLinkKind = LINK_SHORTCUT;
  gConfig.fHighlightDefault = 1;  // the destination field starts with the desktop folder
  EXPECT_EQ(CmdDone(),
            answering([&] { return MakeLinkCommand(slot(u"file.txt"), nullptr); }, {{u"Create SHORTCUT", u"\r\r"}}));
  unsetenv("XDG_CONFIG_HOME");
  ASSERT_TRUE(exists(host("desk/file.lnk")));
  IShellLinkW link;
  ASSERT_EQ(S_OK, link.Load(hostToDrivePath(host("desk/file.lnk")).c_str(), 0));
  WCHAR target[MAX_PATH];
  ASSERT_EQ(S_OK, link.GetPath(target, MAX_PATH, nullptr, 0));
  EXPECT_EQ(u"T:\\u\\src\\file.txt", std::u16string(target));
}

// An existing shortcut: neVer skips it, Yes (policy) replaces it, a read-only one needs the force
// level.
TEST_P(AttrStampLink, ShortcutReplaceByPolicyAndForceLevel) {
  if (isFat() && form_ == "exfat-fuse") GTEST_SKIP() << "exFAT through FUSE keeps no read-only bit";
  writeFile(host("u/target.txt"), "t");
  writeFile(host("u/s.lnk"), "old");
  WCHAR link[300];
  RecordingLinkReport report;
  BYTE policy = 'V', force = 0;
  wcscpy(link, u"T:\\u\\s.lnk");
  EXPECT_EQ(ERR_ANSWER_SKIP, CreateShortcutFile(u"T:\\u\\target.txt", link, &policy, &force, report));
  EXPECT_EQ("old", testing_fs::readFile(host("u/s.lnk")));
  policy = 'Y';
  EXPECT_EQ(0, CreateShortcutFile(u"T:\\u\\target.txt", link, &policy, &force, report));
  EXPECT_NE("old", testing_fs::readFile(host("u/s.lnk")));
  chmod(host("u/s.lnk").c_str(), 0444);
  force = 1;  // covers read-only
  EXPECT_EQ(0, CreateShortcutFile(u"T:\\u\\target.txt", link, &policy, &force, report));
  // A name with another extension gets lnk in its place; one holding ".lnk" in any case stays.
  wcscpy(link, u"T:\\u\\x.txt");
  EXPECT_EQ(0, CreateShortcutFile(u"T:\\u\\target.txt", link, &policy, &force, report));
  EXPECT_EQ(u"T:\\u\\x.lnk", std::u16string(link));
  wcscpy(link, u"T:\\u\\y.LNK");
  EXPECT_EQ(0, CreateShortcutFile(u"T:\\u\\target.txt", link, &policy, &force, report));
  EXPECT_EQ(u"T:\\u\\y.LNK", std::u16string(link));
  EXPECT_EQ(0, report.questions) << "neither policy asks, and the level covers the read-only one";
}

// What a made link is on the disk.
std::string linkKindOnDisk(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return "missing";
  if (S_ISLNK(st.st_mode)) return "symlink";
  if (st.st_nlink > 1) return "hardlink";
  return testing_fs::readFile(path).starts_with("[Desktop Entry]") ? "shortcut" : "other";
}

// h on a file or the tree window's directory: F5 turns the kind round for the source's type and
// keeps it for the next link; a proposed name the user left alone follows the kind (a shortcut's
// without its extension), a typed one stays.
TEST_P(AttrStampLink, TheKindKeyTurnsTheKindAndKeepsATypedName) {
  if (isFat()) GTEST_SKIP() << "links are refused there";
  mkdir(host("u/src").c_str(), 0755);
  mkdir(host("u/src/dir").c_str(), 0755);
  writeFile(host("u/src/a.txt"), "a");
  const struct {
    const char* what;
    bool directory;
    int f5;                  // presses
    const char16_t* before;  // typed before the presses
    const char16_t* header;
    int kindAfter;
    const char* made;  // in out/
    const char* kind;
  } cases[] = {
      {"file, shortcut", false, 0, u"", u"Create SHORTCUT to file:", LINK_SHORTCUT, "a.lnk", "shortcut"},
      {"file, symbolic link", false, 1, u"", u"Create SYMLINK to file:", LINK_SYMLINK, "a.txt", "symlink"},
      {"file, hard link", false, 2, u"", u"Create HARDLINK to file:", LINK_HARDLINK, "a.txt", "hardlink"},
      {"file, round to the shortcut", false, 3, u"", u"Create SHORTCUT to file:", LINK_SHORTCUT, "a.lnk", "shortcut"},
      {"file, a typed name stays", false, 1, u"mine", u"Create SYMLINK to file:", LINK_SYMLINK, "mine", "symlink"},
      {"directory, junction", true, 1, u"", u"Create JUNCTION to directory:", LINK_JUNCTION, "dir", "symlink"},
      {"directory, symbolic link", true, 2, u"", u"Create SYMLINK to directory:", LINK_SYMLINK, "dir", "symlink"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string out = "u/out" + std::to_string(n++);
    mkdir(host(out).c_str(), 0755);
    FreeFileList();
    model_test::ResetModel();
    DISKINFO* pdi = log();
    openList(u"T:\\u\\src");
    gConfig.fHighlightDefault = 1;  // a typed destination replaces the one offered
    gFileLinkKind = gDirLinkKind = LINK_SHORTCUT;
    type(c.before);
    for (int i = 0; i < c.f5; ++i) pressVk(VK_F1 + 4);
    const std::u16string dest = u"T:\\" + utf8ToWide(out);
    for (char16_t& ch : const_cast<std::u16string&>(dest)) ch = ch == u'/' ? u'\\' : ch;
    CmdResult made = answeringInTurn(
        [&] {
          return c.directory ? MakeLinkCommand(-1, u"T:\\u\\src\\dir") : MakeLinkCommand(slot(u"a.txt"), nullptr);
        },
        {{c.header, u"\r"}, {u"Directory:", dest + u"\r"}});
    EXPECT_EQ(CmdDone(), made);
    EXPECT_EQ(c.kindAfter, c.directory ? gDirLinkKind : gFileLinkKind) << "the kind stays for the next link";
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(10u, seen[0][gyMsg].find(u"F1 Help  Tab Case  F3 Last  F5 Link type  \u2191 History  \u25C4\u2500\u2518 OK  Esc Cancel"))
        << wideToUtf8(seen[0][gyMsg]);
    EXPECT_EQ((std::set<std::string>{c.made}), ops_test::hostNames(host(out)));
    EXPECT_EQ(c.kind, linkKindOnDisk(host(out + "/" + c.made)));
    EXPECT_TRUE(ModelMatchesDisk(pdi));
  }
}

// A shortcut whose name is taken: "Src" at the replace question asks for the name again, the
// destination kept, and the old shortcut stays as it was; Yes replaces it.
TEST_P(AttrStampLink, AShortcutOntoATakenNameAsksAgainOrReplaces) {
  if (isFat()) GTEST_SKIP() << "the desktop entries are the tmpfs's";
  DISKINFO* pdi = shortcutNameTaken();
  gFileLinkKind = LINK_SHORTCUT;
  CmdResult made;
  auto makeLink = [&] {
    made = MakeLinkCommand(slot(u"a.txt"), nullptr);
    return 0;
  };
  (void)answeringInTurn(makeLink, {{u"Create SHORTCUT to file:", u"\r"},
                                   {u"Directory:", u"T:\\u\\out\r"},
                                   {u"File exists, replace?", u"s"},
                                   {u"Create SHORTCUT to file:", u"b\r"}});
  EXPECT_EQ(CmdDone(), made);
  EXPECT_EQ((std::set<std::string>{"a.lnk", "b.lnk"}), ops_test::hostNames(host("u/out")));
  EXPECT_EQ("kept", testing_fs::readFile(host("u/out/a.lnk")));
  EXPECT_EQ("shortcut", linkKindOnDisk(host("u/out/b.lnk")));
  (void)answeringInTurn(makeLink, {{u"Create SHORTCUT to file:", u"\r"},
                                   {u"Directory:", u"T:\\u\\out\r"},
                                   {u"File exists, replace?", u"y"}});
  EXPECT_EQ(CmdDone(), made);
  EXPECT_EQ("shortcut", linkKindOnDisk(host("u/out/a.lnk")));
  EXPECT_TRUE(ModelMatchesDisk(pdi));
}

// How the link commands end short of a link: Esc at the name, the directory or the replace
// question cancels; No at the replace question passes the link over (the old shortcut stays as it
// was); the tagged command is cancelled at its mask, its directory or its replace policy; the
// single command without a cursor entry asks nothing.
TEST_P(AttrStampLink, TheLinkCommandsSayHowTheyEndedShortOfALink) {
  if (isFat()) GTEST_SKIP() << "the desktop entries are the tmpfs's";
  DISKINFO* pdi = shortcutNameTaken();
  const struct {
    const char* what;
    bool tagged;
    std::vector<Answer> answers;
    CmdResult result;
  } cases[] = {
      {"Esc at the name", false, {{u"Create SHORTCUT to file:", u"\x1b"}}, CmdCancelled()},
      {"Esc at the directory", false, {{u"Create SHORTCUT to file:", u"\r"}, {u"Directory:", u"\x1b"}}, CmdCancelled()},
      {"Esc at the replace question", false,
       {{u"Create SHORTCUT to file:", u"\r"}, {u"Directory:", u"T:\\u\\out\r"}, {u"File exists, replace?", u"\x1b"}},
       CmdCancelled()},
      {"No at the replace question", false,
       {{u"Create SHORTCUT to file:", u"\r"}, {u"Directory:", u"T:\\u\\out\r"}, {u"File exists, replace?", u"n"}},
       CmdSkipped()},
      {"tagged: Esc at the mask", true, {{u"Create SHORTCUT to", u"\x1b"}}, CmdCancelled()},
      {"tagged: Esc at the directory", true, {{u"Create SHORTCUT to", u"\r"}, {u"Directory:", u"\x1b"}},
       CmdCancelled()},
      {"tagged: Esc at the replace policy", true,
       {{u"Create SHORTCUT to", u"\r"}, {u"Directory:", u"T:\\u\\out\r"}, {u"Automatically replace", u"\x1b"}},
       CmdCancelled()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    gFileLinkKind = LINK_SHORTCUT;
    if (c.tagged && !IsTagged(gView.list->apEntries[0], 0)) tagAll();  // once, for the tagged cases that follow
    int row = 0, col = 0;
    CmdResult ended = answeringInTurn(
        [&] { return c.tagged ? MakeLinksForTagged(&row, &col) : MakeLinkCommand(slot(u"a.txt"), nullptr); },
        c.answers);
    gfTaggedOperation = 0;
    EXPECT_EQ(c.result, ended);
    EXPECT_EQ((std::set<std::string>{"a.lnk"}), ops_test::hostNames(host("u/out")));
    EXPECT_EQ("kept", testing_fs::readFile(host("u/out/a.lnk")));
    EXPECT_TRUE(ModelMatchesDisk(pdi));
  }
  EXPECT_EQ(CmdSkipped(), MakeLinkCommand(-1, nullptr)) << "no cursor entry";
}

// Esc at the replace question of a tagged shortcut run ends the run: the next file's shortcut,
// whose name is taken too, is not asked about.
TEST_P(AttrStampLink, EscAtATaggedShortcutsReplaceQuestionEndsTheRun) {
  if (isFat()) GTEST_SKIP() << "the desktop entries are the tmpfs's";
  for (const char* d : {"u/src", "u/out"}) mkdir(host(d).c_str(), 0755);
  writeFile(host("u/src/b.txt"), "b");
  writeFile(host("u/out/b.lnk"), "kept");
  DISKINFO* pdi = shortcutNameTaken();
  tagAll();
  gFileLinkKind = LINK_SHORTCUT;
  int row = 0, col = 0;
  CmdResult ended = answeringInTurn(
      [&] { return MakeLinksForTagged(&row, &col); },
      {{u"Create SHORTCUT to", u"\r"},
       {u"Directory:", u"T:\\u\\out\r"},
       {u"Automatically replace", u"\r"},
       {u"File exists, replace?", u"\x1b"}});
  gfTaggedOperation = 0;
  EXPECT_EQ(CmdDone(), ended) << "a run stopped on the way counts as done";
  EXPECT_EQ(4u, seen.size());
  for (const char* lnk : {"u/out/a.lnk", "u/out/b.lnk"}) EXPECT_EQ("kept", testing_fs::readFile(host(lnk))) << lnk;
  EXPECT_TRUE(ModelMatchesDisk(pdi));
}

// Ctrl+H on the tagged files: one link each under the mask, the kind chosen with F5 (its default
// mask with it), every file marked done; an existing shortcut is left alone when the policy says
// never.
TEST_P(AttrStampLink, LinksForTheTaggedFilesOneEachUnderTheMask) {
  if (isFat()) GTEST_SKIP() << "links are refused there";
  mkdir(host("u/src").c_str(), 0755);
  for (const char* f : {"a.txt", "b.txt"}) writeFile(host(std::string("u/src/") + f), f);
  const struct {
    const char* what;
    int f5;
    const char16_t* header;
    const char16_t* mask;     // typed at the header
    const char16_t* replace;  // the answer to the replace policy question
    std::set<std::string> made;
    const char* kind;
  } cases[] = {
      {"shortcuts named without extension", 0, u"Create SHORTCUT to", u"\r", u"\r",
       {"a.lnk", "b.lnk"}, "shortcut"},
      {"symbolic links keep the names", 1, u"Create SYMLINK to", u"\r", u"\r",
       {"a.txt", "b.txt"}, "symlink"},
      {"hard links under a mask", 2, u"Create HARDLINK to", u"*.bak\r", u"\r",
       {"a.bak", "b.bak"}, "hardlink"},
      {"an existing shortcut is never replaced", 0, u"Create SHORTCUT to", u"\r", u"v",
       {"a.lnk", "b.lnk"}, "other"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string out = "u/tout" + std::to_string(n++);
    mkdir(host(out).c_str(), 0755);
    const bool existing = std::string(c.kind) == "other";
    if (existing)
      for (const char* f : {"a.lnk", "b.lnk"}) writeFile(host(out + "/" + f), "kept");
    FreeFileList();
    model_test::ResetModel();
    DISKINFO* pdi = log();
    openList(u"T:\\u\\src");
    gConfig.fHighlightDefault = 1;
    tagAll();
    gFileLinkKind = LINK_SHORTCUT;
    for (int i = 0; i < c.f5; ++i) pressVk(VK_F1 + 4);
    std::u16string dest = u"T:\\" + utf8ToWide(out) + u"\r";
    for (char16_t& ch : dest) ch = ch == u'/' ? u'\\' : ch;
    int row = 0, col = 0;
    CmdResult ran = answeringInTurn(
        [&] { return MakeLinksForTagged(&row, &col); },
        {{c.header, c.mask}, {u"Directory:", dest}, {u"Automatically replace", c.replace}});
    EXPECT_EQ(CmdDone(), ran);
    gfTaggedOperation = 0;
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(10u, seen[0][gyMsg].find(u"F1 Help  F3 Last  F5 Link type  \u2191 History  \u25C4\u2500\u2518 OK  Esc Cancel"))
        << "no Tab key here: " << wideToUtf8(seen[0][gyMsg]);
    EXPECT_EQ(c.made, ops_test::hostNames(host(out)));
    for (const std::string& m : c.made) EXPECT_EQ(c.kind, linkKindOnDisk(host(out + "/" + m))) << m;
    if (existing) { EXPECT_EQ("kept", testing_fs::readFile(host(out + "/a.lnk"))); }
    for (LONG i = 0; i < gView.count; ++i) {
      EXPECT_EQ(existing, (gView.list->apEntries[i]->abPaneFlags[0] & PF_NOTDONE) != 0) << i;
    }
    EXPECT_TRUE(ModelMatchesDisk(pdi));
  }
}

// The rows of the link commands while they work: the tagged run names each entry and its link
// under "Link to:" and "as:", where its error box finds them; the one shortcut's replace question
// stands under "Shortcut to:". An error answered Cancel stops the run before the next entry.
TEST_P(AttrStampLink, TheLinkRunsShowTheEntryAndItsLinkOnTheCommandRows) {
  if (isFat()) GTEST_SKIP() << "links are refused there";
  mkdir(host("u/src").c_str(), 0755);
  mkdir(host("u/lout").c_str(), 0755);
  for (const char* f : {"a.txt", "b.txt"}) writeFile(host(std::string("u/src/") + f), f);
  writeFile(host("u/lout/a.txt"), "kept");
  DISKINFO* pdi = log();
  openList(u"T:\\u\\src");
  gConfig.fHighlightDefault = 1;
  tagAll();
  gFileLinkKind = LINK_SYMLINK;
  int row = 0, col = 0;
  CmdResult ran = answeringInTurn(
      [&] { return MakeLinksForTagged(&row, &col); },
      {{u"Create SYMLINK to", u"\r"}, {u"Directory:", u"T:\\u\\lout\r"}, {u"Automatically replace", u"\r"},
       {u"[183]", u"\x1b"}});
  gfTaggedOperation = 0;
  EXPECT_EQ(CmdDone(), ran);
  ASSERT_EQ(4u, seen.size());
  EXPECT_EQ(0u, seen[3][gyCmd1].find(u"Link to:     a.txt")) << wideToUtf8(seen[3][gyCmd1]);
  EXPECT_EQ(0u, seen[3][gyCmd2].find(u"         as: T:\\u\\lout\\a.txt")) << wideToUtf8(seen[3][gyCmd2]);
  EXPECT_EQ((std::set<std::string>{"a.txt"}), ops_test::hostNames(host("u/lout")));
  EXPECT_EQ("kept", testing_fs::readFile(host("u/lout/a.txt")));
  EXPECT_TRUE(ModelMatchesDisk(pdi));

  FreeFileList();
  model_test::ResetModel();
  pdi = shortcutNameTaken();
  gFileLinkKind = LINK_SHORTCUT;
  (void)answeringInTurn(
      [&] {
        ran = MakeLinkCommand(slot(u"a.txt"), nullptr);
        return 0;
      },
      {{u"Create SHORTCUT to file:", u"\r"}, {u"Directory:", u"T:\\u\\out\r"}, {u"File exists, replace?", u"n"}});
  EXPECT_EQ(CmdSkipped(), ran);
  ASSERT_EQ(3u, seen.size());
  EXPECT_EQ(0u, seen[2][gyCmd1].find(u"Shortcut to: ")) << wideToUtf8(seen[2][gyCmd1]);
  EXPECT_EQ("kept", testing_fs::readFile(host("u/out/a.lnk")));
  EXPECT_TRUE(ModelMatchesDisk(pdi));
}

// A file whose path is longer than a path can be here: the single command refuses it at once
// (161, the path is bad, not a name), the tagged command in its error box (206) naming the drive
// the file lies on, not the destination's; Esc there ends the run before the next file.
TEST_P(AttrStampLink, ASourcePathTooLongIsReportedOnItsOwnDrive) {
  if (isFat()) GTEST_SKIP() << "the deep names are the tmpfs's";
  std::string deep = "u";
  for (int i = 0; i < 4; ++i) deep += "/" + std::string(240, char('a' + i));
  ASSERT_TRUE(std::filesystem::create_directories(host(deep)));
  mkdir(host("u/vout").c_str(), 0755);
  for (const char* first : {"f", "g"}) writeFile(host(deep + "/" + first + std::string(59, 'x')), first);
  testing_fs::DriveMap drives("T=" + tree.path() + ";V=" + host("u/vout"));
  DISKINFO* pdi = log();
  std::u16string dir = u"T:\\" + utf8ToWide(deep);
  for (char16_t& ch : dir) ch = ch == u'/' ? u'\\' : ch;
  openList(dir.c_str());
  ASSERT_EQ(2, gView.count);
  gFileLinkKind = LINK_SYMLINK;
  EXPECT_EQ(CmdFailed(ERROR_BAD_PATHNAME), answering([] { return MakeLinkCommand(0, nullptr); }, {{u"[161]", u"\r"}}));
  EXPECT_EQ(1u, seen.size());
  tagAll();
  gConfig.fHighlightDefault = 1;
  int row = 0, col = 0;
  CmdResult ran = answeringInTurn(
      [&] { return MakeLinksForTagged(&row, &col); },
      {{u"Create SYMLINK to", u"\r"}, {u"Directory:", u"V:\\\r"}, {u"Automatically replace", u"\r"}, {u"[206]", u"\x1b"}});
  EXPECT_EQ(CmdDone(), ran) << "a run stopped on the way counts as done";
  ASSERT_EQ(4u, seen.size());
  EXPECT_TRUE(seenText(3, u"Disk drive T:"));
  EXPECT_TRUE(ops_test::hostNames(host("u/vout")).empty());
  EXPECT_TRUE(ModelMatchesDisk(pdi));
}

INSTANTIATE_TEST_SUITE_P(Disks, AttrStampLink, ::testing::Values("tmpfs", "vfat", "exfat"));

}  // namespace
