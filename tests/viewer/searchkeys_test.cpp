#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "core/logging.h"
#include "core/model.h"
#include "core/ring.h"
#include "fs/readdir.h"
#include "core/neighbours.h"
#include "core/regex.h"
#include "platform/console.h"
#include "platform/pathmap.h"
#include "platform/wstr.h"
#include "settings/colors.h"
#include "settings/options.h"
#include "tests/common/console_ui_support.h"
#include "tests/common/temptree.h"
#include "tests/viewer/viewer_keys_support.h"
#include "tests/viewer/viewer_support.h"
#include "ui/busy.h"
#include "ui/errors.h"
#include "ui/history.h"
#include "ui/keys.h"
#include "viewer/commands.h"
#include "viewer/load.h"
#include "viewer/paint.h"
#include "viewer/search.h"
#include "viewer/session.h"
#include "views/filelist.h"
#include "views/tagging.h"

namespace {

class ViewerSearchKeys : public ViewerKeysTest {};

// The page stays at the last hit when the search ends: "End of Search" is shown over it.
TEST_F(ViewerSearchKeys, SlashFindsNextFindsAndEndOfSearch) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += i == 40 ? "here is the needle\n" : "filler line " + std::to_string(i) + "\n";
  auto path = file("one.txt", text);
  int result = run(view(path), {
                                   {u"filler line 0", keys(u"/")},
                                   {u"Search forward from current location:", keys(u"needle\r")},
                                   {u"here is the needle", keys(u"+")},
                                   {u"End of Search", keys(u"\r")},
                                   {u"VIEW", keys(u"\x1b")},
                               });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(screens[2][2].substr(0, 18), u"here is the needle") << "placed on the top row (QDR.INI 0x44 = 0)";
  EXPECT_TRUE(shows(3, u"End of Search"));
  EXPECT_FALSE(shows(3, u"BACKWARD"));
  EXPECT_EQ(screens[3][2].substr(0, 18), u"here is the needle") << "the page stays at the last hit";
  EXPECT_EQ(screens[4][2].substr(0, 18), u"here is the needle");
  EXPECT_FALSE(shows(4, u"filler line 99"));
}

// S after "End of Search" starts over at the beginning of the file, though the prompt came
// between and the page stayed at the last hit; a backward search that ends stays as well.
TEST_F(ViewerSearchKeys, SAfterEndOfSearchStartsOver) {
  std::string text;
  for (int i = 0; i < 100; ++i)
    text += i == 10 || i == 40 ? "needle " + std::to_string(i) + "\n" : "filler line " + std::to_string(i) + "\n";
  auto path = file("one.txt", text);
  run(view(path), {
                      {u"filler line 0", keys(u"/")},
                      {u"Search forward from current location:", keys(u"needle\r")},
                      {u"needle 10", keys(u"+")},
                      {u"needle 40", keys(u"+")},
                      {u"End of Search", keys(u"\r")},
                      {u"VIEW", keys(u"s")},
                      {u"Search forward from current location:", keys(u"needle\r")},
                      {u"needle 10", keys(u"-")},
                      {u"End of Search", keys(u"\x1b")},
                  });
  EXPECT_EQ(screens[4][2].substr(0, 9), u"needle 40");
  EXPECT_EQ(screens[7][2], screens[0][2]) << "started over: the first page, which shows the hit";
  EXPECT_FALSE(shows(7, u"needle 40"));
  EXPECT_TRUE(shows(8, u"BACKWARD"));
  EXPECT_EQ(screens[8][2], screens[0][2]);
}

// B tries every term of an And/or search as far as it fits: a short term in the last bytes is
// found though the first term is longer.
TEST_F(ViewerSearchKeys, BackwardFromTheEndFindsAShortTermInTheLastBytes) {
  auto path = file("ao.txt", "zzzz\nlast foo");
  run(view(path), {
                      {u"zzzz", keys(u"b")},
                      {u"Search backwards", vk(VK_F1 + 6)},
                      {u"And/or", keys(u"barbaz or foo\r")},
                      {u"VIEW", keys(u"\x1b")},
                  });
  EXPECT_FALSE(shows(2, u"End of Search"));
}

// \ on the last page searches back from the end of the data: a one-letter term in the last byte,
// which the page shows, is found.
TEST_F(ViewerSearchKeys, BackslashOnTheLastPageTriesTheLastByte) {
  std::string text;
  for (int i = 0; i < 60; ++i) text += "line " + std::to_string(i) + "\n";
  auto path = file("end.txt", text + "end z");
  run(view(path), {
                      {u"line 0", vk(VK_END)},
                      {u"end z", keys(u"\\")},
                      {u"Search backwards from current location:", keys(u"z\r")},
                      {u"VIEW", keys(u"\x1b")},
                  });
  EXPECT_FALSE(shows(3, u"End of Search"));
}

TEST_F(ViewerSearchKeys, BackwardFromTheEndAndAPromptEscape) {
  std::string text;
  for (int i = 0; i < 80; ++i) text += i == 5 ? "early mark\n" : "line " + std::to_string(i) + "\n";
  auto path = file("two.txt", text);
  run(view(path), {
                      {u"line 0", keys(u"/")},
                      {u"Search forward", keys(u"\x1b")},
                      {u"VIEW", keys(u"B")},
                      {u"Search backwards from end of file:", keys(u"mark\r")},
                      {u"early mark", keys(u"-")},
                      {u"End of Search", keys(u"\x1b")},
                  });
  EXPECT_TRUE(shows(5, u"in BACKWARD direction"));
}

TEST_F(ViewerSearchKeys, HexSearchAndTheInvalidHexMessage) {
  auto path = file("bytes.bin", std::string(300, '\x01') + "AB" + std::string(3000, '\x02'));
  run(view(path), {
                      {u"00000000", keys(u"h/4G\r")},
                      {u"Invalid hex string!", keys(u"x")},
                      {u"Enter search string", [] {
                         pressVk(VK_HOME);
                         for (int i = 0; i < 4; ++i) pressVk(VK_DELETE);
                         type(u"41 42\r");
                       }},
                      {u"00000120", keys(u"\x1b")},
                  });
  EXPECT_TRUE(shows(1, u"Invalid hex string!"));
  EXPECT_TRUE(shows(2, u"hex    ")) << "HEX mode starts the prompt with hex";
  int row = -1;
  for (size_t r = 0; r < screens[3].size(); ++r)
    if (screens[3][r].find(u"00000120") != std::u16string::npos) row = int(r);
  EXPECT_EQ(row, 20) << "the hit at 0x12C lies on the first page (24 rows of 16 bytes): the page stays";
}

TEST_F(ViewerSearchKeys, F7SwitchesToARegularExpression) {
  if (!regexBound()) GTEST_SKIP() << "PCRE2 is not installed";
  std::string text;
  for (int i = 0; i < 100; ++i) text += i == 30 ? "value=4711;\n" : "nothing " + std::to_string(i) + "\n";
  auto path = file("re.txt", text);
  run(view(path), {
                      {u"nothing 0", keys(u"/")},
                      {u"Search forward", vk(VK_F1 + 6)},
                      {u"And/or", vk(VK_F1 + 6)},
                      {u"Regex ", keys(u"=4[0-9]*;\r")},
                      {u"value=4711;", keys(u"\x1b")},
                  });
  EXPECT_EQ(gViewSearch.regex, 1);
  EXPECT_EQ(screens[4][2].substr(0, 11), u"value=4711;");
}

// A regular expression whose hits are empty (an empty line) goes on to the next one with +: the
// placed hit counts as the page's though no cell of it can be coloured.
TEST_F(ViewerSearchKeys, NextFindsTheNextEmptyRegexHit) {
  if (!regexBound()) GTEST_SKIP() << "PCRE2 is not installed";
  std::string text;
  for (int i = 0; i < 200; ++i) text += i % 50 == 49 ? "\n" : "row " + std::to_string(i) + "\n";
  auto path = file("empty.txt", text);
  run(view(path), {
                      {u"row 0", keys(u"/")},
                      {u"Search forward", vk(VK_F1 + 6)},
                      {u"And/or", vk(VK_F1 + 6)},
                      {u"Regex ", keys(u"^$\r")},
                      {u"row 50", keys(u"+")},
                      {u"row 100", keys(u"\x1b")},
                  });
  EXPECT_EQ(screens[5][3].substr(0, 7), u"row 100");
}

// An empty regex match at the very end of the data is no hit: + after the last line's end says
// "End of Search" instead of finding that empty end again and again.
TEST_F(ViewerSearchKeys, AnEmptyRegexMatchAtTheEndIsNoHit) {
  if (!regexBound()) GTEST_SKIP() << "PCRE2 is not installed";
  auto path = file("ends.txt", "first\nlast");
  run(view(path), {
                      {u"first", keys(u"/")},
                      {u"Search forward", vk(VK_F1 + 6)},
                      {u"And/or", vk(VK_F1 + 6)},
                      {u"Regex ", keys(u"$\r")},
                      {u"VIEW", keys(u"+")},
                      {u"End of Search", keys(u"\x1b")},
                  });
}

TEST_F(ViewerSearchKeys, CtrlSRecallsTheSearchBeforeWithItsOptions) {
  // Entries: a mode character (U+FDD0 + flags), then the text. 0x08: the kind follows (0 text,
  // 1 << 1 hex).
  histAddItem(HIST_SEARCH, u"\uFDD8older");
  histAddItem(HIST_SEARCH, u"\uFDDAnewer");
  std::string text;
  // Below the first page: the next-hit key finds it (a hit the page already shows counts as seen).
  for (int i = 0; i < 80; ++i) text += i == 50 ? "the older one\n" : "row " + std::to_string(i) + "\n";
  auto path = file("prev.txt", text);
  run(view(path), {
                      {u"row 0", [] { queueKeyDown('S', 0x13, LEFT_CTRL_PRESSED); }},
                      {u"CTRL VIEW", keys(u"+")},
                      {u"the older one", keys(u"\x1b")},
                  });
  EXPECT_EQ(std::u16string(gszViewSearchText), u"older");
  EXPECT_EQ(gViewSearch.kindPrompt, 0) << "the entry's kind: text";
}

// Ctrl+S takes the search mode of the entry it recalls: And/or, a regular expression where the
// library is there (plain text where it is not, whatever else the entry says), else plain text.
TEST_F(ViewerSearchKeys, CtrlSTakesTheModeOfTheEntryItRecalls) {
  struct Case {
    const char* name;
    const char16_t* entry;  // U+FDD0 + flags (0x01 And/or, 0x08 a kind follows, 0x10 regex), the text
    int regexAvailable;
    BYTE mode;
  };
  const Case cases[] = {
      {"plain", u"\uFDD8older", 1, 0},
      {"And/or", u"\uFDD9older", 1, 1},
      {"regex", u"\uFDE8older", 1, 2},
      {"regex without the library", u"\uFDE8older", 0, 0},
      {"regex and And/or without the library", u"\uFDE9older", 0, 0},
  };
  std::string text;
  for (int i = 0; i < 80; ++i) text += i == 50 ? "the older one\n" : "row " + std::to_string(i) + "\n";
  auto path = file("modes.txt", text);
  // The library is bound (which sets the flag) before the flag is kept, so that the flag given
  // back is the bound one.
  const bool bound = regexBound();
  const int regexAvailable = gfRegexAvailable;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.mode == 2 && !bound) continue;
    histFreeAll();
    histAddItem(HIST_SEARCH, c.entry);
    histAddItem(HIST_SEARCH, u"\uFDD8newer");
    histSetRegexAvailable(c.regexAvailable);
    gbSearchMode = BYTE((c.mode + 1) % 3);
    run(view(path), {
                        {u"row 0", [] { queueKeyDown('S', 0x13, LEFT_CTRL_PRESSED); }},
                        {u"CTRL VIEW", keys(u"+")},
                        {u"the older one", keys(u"\x1b")},
                    });
    EXPECT_EQ(gbSearchMode, c.mode);
  }
  histSetRegexAvailable(regexAvailable);
}

// A hex search has no regular-expression mode: the prompt opened over the hex dump, or turned to
// hex by F4, shows and keeps plain text; a text prompt keeps the regular expression.
TEST_F(ViewerSearchKeys, AHexPromptTakesTheRegexModeBackToPlain) {
  struct Case {
    const char* name;
    const char16_t* open;  // the view's keys up to the prompt
    std::vector<WORD> promptKeys;
    const char16_t* kind;
    BYTE mode;
  };
  const Case cases[] = {
      {"a text prompt", u"/", {}, u"txt+uni", 2},
      {"F4 from txt+uni to text, then to hex", u"/", {VK_F1 + 3, VK_F1 + 3}, u"hex    ", 0},
      {"the prompt over the hex dump", u"h/", {}, u"hex    ", 0},
  };
  auto path = file("modes.txt", "some text\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetViewer();
    gbSearchMode = 2;
    run(view(path), {
                        {u"some text", keys(c.open)},
                        {u"Search forward", [&c] {
                           for (WORD k : c.promptKeys) pressVk(k);
                         }},
                        {u"Search forward", keys(u"\x1b")},
                        {u"VIEW", keys(u"\x1b")},
                    });
    EXPECT_EQ(screens[2][gyMsg].substr(32, 6), c.mode == 2 ? u"Regex " : u"      ");
    EXPECT_EQ(screens[2][gyCmd2].substr(57, 7), c.kind);
    EXPECT_EQ(gbSearchMode, c.mode);
  }
}

TEST_F(ViewerSearchKeys, EditRefusesAReadOnlyFileWhenTheOptionIsSet) {
  auto path = file("ro.txt", "read only\n");
  chmod((tree.path() + "/ro.txt").c_str(), 0444);
  gConfig.fNoEditReadOnly = 1;
  run(view(path), {
                      {u"read only", keys(u"e")},
                      {u"File is read-only and cannot be edited!", keys(u"\r")},
                      {u"VIEW", keys(u"\x1b")},
                  });
  EXPECT_TRUE(shows(1, u"File is read-only and cannot be edited!"));
}

// Three tagged files for a walk, the token in the second only.
class TaggedWalk : public ViewerSearchKeys {
 protected:
  void SetUp() override {
    ViewerSearchKeys::SetUp();
    map.emplace("T=" + tree.path());
    testing_fs::writeFile(tree / "a.txt", "first file\nnothing here\n");
    testing_fs::writeFile(tree / "b.txt", "second file\nthe token is here\n");
    testing_fs::writeFile(tree / "c.txt", "third file\nnothing either\n");
    ASSERT_NO_FATAL_FAILURE(logAndTagAll(3));
  }
  void TearDown() override {
    map.reset();
    ViewerSearchKeys::TearDown();
  }
  std::optional<testing_fs::DriveMap> map;
};

// A walk over three tagged files: a search that fails in one file goes on in the next; failing in
// the last ("L") shows "End of Search", and the next search opens the first file again.
TEST_F(TaggedWalk, ASearchGoesOnThroughTheTaggedFiles) {
  run([] { return int(ViewTaggedFiles(0)); }, {
                                                  {u"first file", keys(u"/")},
                                                  {u"Search forward", keys(u"token\r")},
                                                  {u"the token is here", keys(u"+")},
                                                  {u"End of Search", keys(u"\r")},
                                                  {u"third file", keys(u"+")},
                                                  {u"the token is here", keys(u"\x1b")},
                                              });
  EXPECT_TRUE(shows(2, u"second file"));
  EXPECT_TRUE(shows(3, u"third file"));
}

// The same walk with S for the next search: its prompt comes between "End of Search" in the last
// file and the scan, and the walk still goes on with the first file.
TEST_F(TaggedWalk, SAfterEndOfSearchInTheLastTaggedFileOpensTheFirst) {
  run([] { return int(ViewTaggedFiles(0)); }, {
                                                  {u"first file", keys(u"/")},
                                                  {u"Search forward", keys(u"token\r")},
                                                  {u"the token is here", keys(u"+")},
                                                  {u"End of Search", keys(u"\r")},
                                                  {u"third file", keys(u"s")},
                                                  {u"Search forward", keys(u"token\r")},
                                                  {u"the token is here", keys(u"\x1b")},
                                              });
  EXPECT_TRUE(shows(6, u"second file"));
}

// Key-down records written in one call: the view reads none of them before the last is there.
void typeAtOnce(std::u16string_view chars) {
  std::vector<INPUT_RECORD> records;
  for (WCHAR c : chars) {
    INPUT_RECORD r{};
    r.EventType = KEY_EVENT;
    r.Event.KeyEvent.bKeyDown = TRUE;
    r.Event.KeyEvent.wRepeatCount = 1;
    r.Event.KeyEvent.wVirtualKeyCode = c >= u'a' && c <= u'z' ? WORD(c - 32) : c < 32 ? WORD(c) : 0;
    r.Event.KeyEvent.uChar.UnicodeChar = c;
    records.push_back(r);
  }
  DWORD written = 0;
  WriteConsoleInputW(GetStdHandle(STD_INPUT_HANDLE), records.data(), DWORD(records.size()), &written);
}

// An Esc that waits when a search would run on into the next tagged file stops the search: the
// walk shows the next file from its top with the walk's own key bar, not the searching line.
TEST_F(ViewerSearchKeys, AnEscBetweenTaggedFilesStopsTheCarriedSearch) {
  testing_fs::DriveMap map("T=" + tree.path());
  testing_fs::writeFile(tree / "a.txt", "first file\nnothing here\n");
  testing_fs::writeFile(tree / "b.txt", "second file\nthe token is here\n");
  ASSERT_NO_FATAL_FAILURE(logAndTagAll(2));
  run([] { return int(ViewTaggedFiles(0)); }, {
                                                  {u"first file", keys(u"/")},
                                                  {u"Search forward", [] { typeAtOnce(u"token\r\x1b"); }},
                                                  {u"second file", keys(u"\x1b")},
                                              });
  EXPECT_TRUE(shows(2, u"VIEW ALL"));
  EXPECT_FALSE(shows(2, u"SEARCHING"));
  EXPECT_EQ(gViewRun.searching, 0);
}

// A walk that ends while its search was to run on into the next file (that file could not be
// loaded) leaves the search under way: the next view starts with its own bar, not the searching
// line.
TEST_F(ViewerSearchKeys, AViewStartsWithItsOwnBarWhateverSearchTheLastOneLeft) {
  gViewRun.searching = 1;
  run(view(file("plain.txt", "just text\n")), {{u"just text", keys(u"\x1b")}});
  EXPECT_TRUE(shows(0, u"VIEW"));
  EXPECT_FALSE(shows(0, u"SEARCHING"));
  EXPECT_EQ(gViewRun.searching, 0);
}

}  // namespace

namespace {

// A sparse file past 4 GiB: the scan, the placement and the jumps work with 64-bit offsets (the
// scan starts near the term: a scan over 4 GiB of holes belongs to the benchmark).
TEST_F(ViewerSearchKeys, OffsetsBeyondFourGiB) {
  const std::string host = tree.path() + "/sparse.bin";
  const ULONGLONG fourGiB = 4ull << 30;
  int fd = ::open(host.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, off_t(fourGiB + 8192)), 0);
  ASSERT_EQ(pwrite(fd, "NEEDLE", 6, off_t(fourGiB + 100)), 6);
  close(fd);
  resetViewer(gnRows, gnCols);
  wcscpy(gViewerSession.szPath, hostToDrivePath(host).c_str());
  ASSERT_EQ(vwLoadFile(), 0);
  ASSERT_EQ(gViewFile.size, fourGiB + 8192 + 1);
  gViewDisplay.modes.mode = VM_HEX;
  wcscpy(gszViewSearchText, u"needle");
  gViewSearch.kindPrompt = SEARCH_TEXT;
  gbSearchMode = 0;
  gfSearchCase = 0;
  ViewerLoop v;
  vwSetupSearch(v);
  ULONGLONG hit = 0, length = 0;
  ASSERT_EQ(vwScanForHit(fourGiB - 4096, 0, &hit, &length), 1);
  EXPECT_EQ(hit, fourGiB + 100);
  ASSERT_EQ(vwScanForHit(fourGiB + 8000, 1, &hit, &length), 1);
  EXPECT_EQ(hit, fourGiB + 100);
  vwPlaceHit(v, hit, length, 0);
  EXPECT_EQ(v.top, (fourGiB + 100) / 16 * 16);
  v.top = 0;
  vwJumpPercent(v, 90);
  EXPECT_GT(v.top, fourGiB / 10 * 9 - 4096);
  EXPECT_EQ(v.top % 16, 0u);
}

}  // namespace

namespace {

// Every read of the data by a search runs in the guarded section: a file cut short under the
// search gives the load-error box, not a crash.
TEST_F(ViewerSearchKeys, AFileCutDuringASearchGivesTheLoadError) {
  std::string content;
  while (content.size() < 2 * kViewHeapLimit) content += "a line of the mapped file\n";
  content += "needle\n";
  auto path = file("cut.txt", content);
  const std::string host = tree.path() + "/cut.txt";
  int result = whenShown(view(path), 2, u"a line of", [&] {
    ASSERT_EQ(truncate(host.c_str(), 0), 0);
    type(u"/needle\r");
    pressVk(VK_ESCAPE, 0x1B);
  });
  EXPECT_EQ(result, ERR_ANSWER_CANCEL);
  EXPECT_EQ(gViewFile.start, nullptr);
}

}  // namespace

namespace {

// F3 under auto reload once the file is gone: the view ends and the busy state with it.
TEST_F(ViewerSearchKeys, AutoReloadEndsTheViewWhenTheFileIsGone) {
  auto path = file("auto.txt", "reloaded text\n");
  const std::string host = tree.path() + "/auto.txt";
  bool busyWhileOn = false;
  int result = whenShown(view(path), 2, u"reloaded text", [&] {
    queueKeyDown(VK_F1 + 2, 0, LEFT_CTRL_PRESSED);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (findRow(u"Press any key to stop") < 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    busyWhileOn = gfBusy != 0;
    ASSERT_EQ(unlink(host.c_str()), 0);
  });
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(busyWhileOn);
  EXPECT_EQ(gfBusy, 0);
  EXPECT_EQ(gViewRun.autoReload, 0);
}

}  // namespace

namespace {

// In HEX a hit past the page's bytes moves the page, even where the same bytes would fit one page
// of text lines.
TEST_F(ViewerSearchKeys, AHexHitPastTheHexPageMovesThePage) {
  std::string text;
  for (int i = 0; i < 20; ++i) text += "a line of 20 bytes.\n";  // the hit at 400, on line 21
  text += "GPL here\n";
  for (int i = 0; i < 40; ++i) text += "and more lines after\n";
  auto path = file("hex.txt", text);
  run(view(path), {
                      {u"a line of", keys(u"h")},
                      {u"00000000", keys(u"f")},
                      {u"Search forward from beginning of file:", keys(u"47 50 4C\r")},
                      {u"00000190", keys(u"\x1b")},
                  });
  EXPECT_EQ(screens[3][2].substr(0, 9), u" 00000190") << "the hit's row on top (QDR.INI 0x44 = 0)";
}

}  // namespace
