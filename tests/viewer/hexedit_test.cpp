// The hex editor on real files in a fresh temporary folder: the keys as one table of cases, and
// the saving rules (in place for every name of the file, never over a file changed on disk,
// every write error to the error box with Retry).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <optional>
#include <sstream>

#include "platform/winerror.h"
#include "tests/fs/testprovider.h"
#include "tests/viewer/companion_support.h"
#include "tests/viewer/viewer_keys_support.h"
#include "ui/help.h"
#include "ui/history.h"
#include "ui/hooks.h"
#include "viewer/gather.h"

namespace {

std::string readHost(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// While it lives, writes past the limit that `lower` sets fail with EFBIG (SIGXFSZ ignored) until
// `lift()` gives the old limit back.
class FileSizeLimit {
 public:
  FileSizeLimit() {
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &old_);
    getrlimit(RLIMIT_FSIZE, &saved_);
  }
  ~FileSizeLimit() {
    lift();
    sigaction(SIGXFSZ, &old_, nullptr);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  void lower(rlim_t bytes) {
    rlimit small = saved_;
    small.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &small);
  }
  void lift() { setrlimit(RLIMIT_FSIZE, &saved_); }

 private:
  struct sigaction old_{};
  rlimit saved_{};
};

class HexEditTest : public ViewerKeysTest {
 protected:
  void SetUp() override {
    ViewerKeysTest::SetUp();
    openSized(80, 25);
    histSetToggle(&HISTTOGGLES::bViewReturnMode, 0);
    histSetToggle(&HISTTOGGLES::bViewCharSet, 0);
    gConfig.bNoModeDetection = 1;
  }
  std::string host(const std::string& name) { return tree.path() + "/" + name; }
  // In the editor of a 64-byte file: writes limited to 8 bytes, then 41 typed on the first byte
  // and 42 on the last, and Enter.
  static void editPastTheLimit(FileSizeLimit& limit) {
    limit.lower(8);
    type(u"41");
    pressVk(VK_END);
    type(u"42\r");
  }
  // Types a text the step owns (keys() keeps only a view of its text).
  static std::function<void()> typed(std::u16string text) {
    return [text] { type(text); };
  }
  // Opens the file in HEX mode (`charset` keys before: c steps the character set) and the
  // editor (with `open`, e by default), types `keys`, then leaves the viewer; the screens of the
  // steps are kept.
  void edit(const std::u16string& path, std::vector<Step> inEditor, std::u16string charset = u"",
            std::function<void()> open = keys(u"e")) {
    // Each view starts in ALPHA with the ANSI set, whatever the last one remembered.
    histSetToggle(&HISTTOGGLES::bViewReturnMode, 0);
    histSetToggle(&HISTTOGGLES::bViewCharSet, 0);
    std::vector<Step> steps = {{u"F3 Reload", typed(u"h" + charset)}, {u"HEX", std::move(open)}};
    for (Step& s : inEditor) steps.push_back(std::move(s));
    steps.push_back({u"F3 Reload", vk(VK_ESCAPE)});
    run(view(path), steps);
  }
};

// One case: the file's bytes, the keys typed in the editor (characters; "\t" Tab, "\x1b" Esc,
// "\r" Enter; a 0x100 + vk entry presses that key), and the bytes on disk after the view.
struct KeyCase {
  const char* name;
  std::string content;
  std::u16string charset;  // keys in the viewer before the editor ("c" steps to OEM)
  std::vector<std::u16string> strokes;
  std::u16string answer;   // typed at "Save modifications to disk?" (empty: not asked)
  std::string expected;
};

std::string zeros(size_t n) { return std::string(n, '\0'); }
std::string with(std::string s, std::initializer_list<std::pair<size_t, char>> bytes) {
  for (auto [at, b] : bytes) s[at] = b;
  return s;
}
std::u16string press(WORD key) { return std::u16string(1, char16_t(0x100 + key)); }

TEST_F(HexEditTest, KeysChangeTheBytesAsTheTableSays) {
  const std::string hundred = [] {
    std::string s;
    for (int i = 0; i < 100; ++i) s += char('a' + i % 26);
    return s;
  }();
  const KeyCase cases[] = {
      {"4 then 1 gives 0x41", zeros(32), u"", {u"41"}, u"y", with(zeros(32), {{0, 0x41}})},
      {"the low nibble moves to the next byte", zeros(32), u"", {u"4142"}, u"y", with(zeros(32), {{0, 0x41}, {1, 0x42}})},
      {"lower-case digits are upper-cased", zeros(32), u"", {u"ab"}, u"y", with(zeros(32), {{0, char(0xAB)}})},
      {"a bad digit beeps and changes nothing", zeros(32), u"", {u"g4z1"}, u"y", with(zeros(32), {{0, 0x41}})},
      {"Tab and A with ANSI stores 0x41", zeros(32), u"", {u"\tA"}, u"y", with(zeros(32), {{0, 0x41}})},
      {"ANSI takes no character of two bytes", zeros(32), u"", {u"\t\u00e9B"}, u"y", with(zeros(32), {{0, 0x42}})},
      {"Tab and A with OEM stores its OEM code", zeros(32), u"c", {u"\tA\u00e9"}, u"y",
       with(zeros(32), {{0, 0x41}, {1, char(0x82)}})},
      {"Esc after changes discards them without a question", zeros(32), u"", {u"41\x1b"}, u"", zeros(32)},
      {"Enter and N discards the changes", zeros(32), u"", {u"41"}, u"n", zeros(32)},
      {"End reaches the last byte of a 100-byte file", hundred, u"", {press(VK_END), u"7A7B"}, u"y",
       with(hundred, {{99, 0x7B}})},
      {"Down and Left move by row and nibble", zeros(64), u"", {press(VK_DOWN), press(VK_RIGHT), press(VK_RIGHT),
       press(VK_LEFT), u"5"}, u"y", with(zeros(64), {{16, 0x05}})},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string path = file("data.bin", c.content);
    std::vector<Step> steps;
    for (size_t i = 0; i < c.strokes.size(); ++i) {
      std::u16string s = c.strokes[i];
      const bool vkey = s.size() == 1 && s[0] >= 0x100;
      steps.push_back({u"HEX EDIT", vkey ? vk(WORD(s[0] - 0x100)) : typed(s)});
    }
    const bool escaped = c.strokes.back().back() == u'\x1b';
    if (!escaped) steps.push_back({u"HEX EDIT", keys(u"\r")});
    if (!c.answer.empty()) steps.push_back({u"Save modifications to disk?", keys(c.answer)});
    edit(path, steps, c.charset);
    EXPECT_EQ(readHost(host("data.bin")), c.expected);
  }
}

// e, E and Alt+E alike edit the bytes in HEX (Alt+E names the alternate editor only in the text
// modes).
TEST_F(HexEditTest, EveryEditKeyOpensTheHexEditor) {
  const struct {
    const char* name;
    std::function<void()> open;
  } cases[] = {
      {"e", keys(u"e")},
      {"E", keys(u"E")},
      {"Alt+E", [] { queueKeyDown('E', u'e', LEFT_ALT_PRESSED); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string path = file("key.bin", zeros(32));
    edit(path, {{u"HEX EDIT", keys(u"41\r")}, {u"Save modifications to disk?", keys(u"y")}}, u"", c.open);
    EXPECT_EQ(readHost(host("key.bin")), with(zeros(32), {{0, 0x41}}));
  }
}

TEST_F(HexEditTest, PgDnSavesAndOpensTheNextPageTwice) {
  const int page = 16 * (25 - 6);
  const std::u16string path = file("pages.bin", zeros(size_t(page) * 3));
  edit(path, {{u"HEX EDIT", keys(u"41")},
              {u"HEX EDIT", vk(VK_NEXT)},
              {u"00000130", keys(u"42")},
              {u"HEX EDIT", vk(VK_NEXT)},
              {u"00000260", keys(u"43\r")},
              {u"Save modifications to disk?", keys(u"y")}});
  std::string expected = zeros(size_t(page) * 3);
  expected[0] = 0x41;
  expected[size_t(page)] = 0x42;
  expected[size_t(page) * 2] = 0x43;
  EXPECT_EQ(readHost(host("pages.bin")), expected);
}

TEST_F(HexEditTest, PgUpSavesAndOpensThePageBefore) {
  const int page = 16 * (25 - 6);
  const std::u16string path = file("back.bin", zeros(size_t(page) * 2));
  edit(path, {{u"HEX EDIT", vk(VK_NEXT)},
              {u"00000130", keys(u"42")},
              {u"HEX EDIT", vk(VK_PRIOR)},
              {u"Byte: 00000000", keys(u"41\r")},
              {u"Save modifications to disk?", keys(u"y")}});
  std::string expected = zeros(size_t(page) * 2);
  expected[0] = 0x41;
  expected[size_t(page)] = 0x42;
  EXPECT_EQ(readHost(host("back.bin")), expected);
}

TEST_F(HexEditTest, F8DropsTheEditsAndOpensTheEditorAgainOnTheFile) {
  const std::u16string path = file("undo.bin", std::string(32, 'x'));
  edit(path, {{u"HEX EDIT", keys(u"41")}, {u"HEX EDIT", vk(VK_F1 + 7)}, {u"HEX EDIT", keys(u"\x1b")}});
  // The editor opened again shows the file's byte under the cursor, not the edit.
  EXPECT_TRUE(shows(4, u"78 xx 120")) << "the reopened editor shows the byte on disk";
  EXPECT_EQ(readHost(host("undo.bin")), std::string(32, 'x'));
}

TEST_F(HexEditTest, ASaveWritesTheFileUnderEveryNameInPlace) {
  const std::u16string path = file("first.bin", zeros(32));
  ASSERT_EQ(0, link(host("first.bin").c_str(), host("second.bin").c_str()));
  struct stat before{};
  stat(host("first.bin").c_str(), &before);
  edit(path, {{u"HEX EDIT", keys(u"41\r")}, {u"Save modifications to disk?", keys(u"y")}});
  struct stat after{};
  stat(host("second.bin").c_str(), &after);
  EXPECT_EQ(after.st_ino, before.st_ino) << "written in place, not replaced";
  EXPECT_EQ(readHost(host("first.bin")), with(zeros(32), {{0, 0x41}}));
  EXPECT_EQ(readHost(host("second.bin")), with(zeros(32), {{0, 0x41}}));
}

// Other bytes written by another program while the editor has the file, with the file's size
// and modification time changed, or kept (as a copy that keeps the time leaves them).
struct OutsideChange {
  const char* name;
  bool keepSizeAndTime;
};

TEST_F(HexEditTest, AFileChangedBehindTheViewerIsNotWrittenOver) {
  const OutsideChange cases[] = {{"a new time", false}, {"the same size and time", true}};
  for (const OutsideChange& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string path = file("moving.bin", zeros(32));
    const std::string outside = std::string(32, 'o');
    const bool keep = c.keepSizeAndTime;
    edit(path, {{u"HEX EDIT", [&, keep] {
                   struct stat before{};
                   ASSERT_EQ(0, stat(host("moving.bin").c_str(), &before));
                   testing_fs::writeFile(host("moving.bin"), outside);
                   if (keep) {
                     const timespec times[2] = {before.st_atim, before.st_mtim};
                     ASSERT_EQ(0, utimensat(AT_FDCWD, host("moving.bin").c_str(), times, 0));
                   }
                   type(u"41\r");
                 }},
                {u"Save modifications to disk?", keys(u"y")},
                {u"File has changed on disk since it was loaded - not saved", vk(VK_ESCAPE)}});
    EXPECT_EQ(readHost(host("moving.bin")), outside);
  }
}

TEST_F(HexEditTest, TheEditsStayAfterAChangedFileIsRefusedAndReloadShowsTheDisk) {
  const std::u16string path = file("moving.bin", zeros(32));
  edit(path, {{u"HEX EDIT", [&] {
                 testing_fs::writeFile(host("moving.bin"), std::string(32, 'o'));
                 type(u"41\r");
               }},
              {u"Save modifications to disk?", keys(u"y")},
              {u"File has changed on disk since it was loaded - not saved", keys(u"\r")},
              // Back in the editor with the edit on screen; F8 and Esc leave it, F3 reloads.
              {u"HEX EDIT", keys(u"\x1b")},
              {u"F3 Reload", vk(VK_F1 + 2)}});
  EXPECT_TRUE(shows(5, u"41 00 00")) << "the edit stays on screen";
  EXPECT_TRUE(shows(7, u"6F 6F 6F")) << "reloading shows the file as it is now";
  EXPECT_EQ(readHost(host("moving.bin")), std::string(32, 'o'));
}

TEST_F(HexEditTest, TwoSavesOfOneViewBothLand) {
  // The editor's own save takes the file's identity again, so a second save is not refused.
  const std::u16string path = file("twice.bin", zeros(32));
  edit(path, {{u"HEX EDIT", keys(u"41\r")},
              {u"Save modifications to disk?", keys(u"y")},
              {u"F3 Reload", keys(u"e")},
              {u"HEX EDIT", keys(u"42\r")},
              {u"Save modifications to disk?", keys(u"y")}});
  EXPECT_EQ(readHost(host("twice.bin")), with(zeros(32), {{0, 0x42}}));
}

TEST_F(HexEditTest, AReadOnlyFileWarnsAndFailsToSaveWithError5) {
  const std::u16string path = file("locked.bin", zeros(32));
  ASSERT_EQ(0, chmod(host("locked.bin").c_str(), 0444));
  edit(path, {{u"file is read-only and changes cannot be saved!", keys(u"\r")},
              {u"HEX EDIT", keys(u"41\r")},
              {u"Save modifications to disk?", keys(u"y")},
              {u"Retry", keys(u"c")}});
  EXPECT_EQ(readHost(host("locked.bin")), zeros(32));
}

TEST_F(HexEditTest, AWriteErrorGoesToTheErrorBoxAndRetryWritesThePage) {
  const std::u16string path = file("limited.bin", zeros(64));
  FileSizeLimit limit;
  edit(path, {{u"HEX EDIT", [&] { editPastTheLimit(limit); }},
              {u"Save modifications to disk?", keys(u"y")},
              {u"Retry", [&] {
                 limit.lift();
                 type(u"r");
               }}});
  limit.lift();
  EXPECT_EQ(readHost(host("limited.bin")), with(zeros(64), {{0, 0x41}, {63, 0x42}}));
}

// A save given up at its error box leaves the file as it was, even when the write landed in part
// (here the first 8 bytes before the limit): the page's old bytes are put back. The file then
// still counts as the one loaded, so a later save of the same view lands.
TEST_F(HexEditTest, ACancelledWriteErrorLeavesTheFileAsItWas) {
  const std::u16string path = file("partial.bin", zeros(64));
  FileSizeLimit limit;
  std::string afterCancel;
  edit(path, {{u"HEX EDIT", [&] { editPastTheLimit(limit); }},
              {u"Save modifications to disk?", keys(u"y")},
              {u"Retry", [&] {
                 limit.lift();
                 type(u"c");
               }},
              {u"F3 Reload", [&] {
                 afterCancel = readHost(host("partial.bin"));
                 type(u"e");
               }},
              {u"HEX EDIT", keys(u"43\r")},
              {u"Save modifications to disk?", keys(u"y")}});
  limit.lift();
  EXPECT_EQ(afterCancel, zeros(64)) << "nothing of the given-up save stays";
  EXPECT_EQ(readHost(host("partial.bin")), with(zeros(64), {{0, 0x43}})) << "the next save is not refused";
}

// A file of 4 GiB and more shows the cursor's offset with nine digits from the first byte on, as
// the HEX display does (a sparse file; the edit is left with Esc, nothing is written).
TEST_F(HexEditTest, OffsetsFrom4GiBShowNineDigits) {
  const std::u16string path = file("big.bin", "");
  ASSERT_EQ(0, truncate(host("big.bin").c_str(), 1ll << 32));
  edit(path, {{u"HEX EDIT", [] {
                 pressVk(VK_END);
                 type(u"7");
               }},
              {u"Byte: 00000012F", keys(u"\x1b")}});
  struct stat st{};
  ASSERT_EQ(0, stat(host("big.bin").c_str(), &st));
  EXPECT_EQ(st.st_size, 1ll << 32);
}

// A click on a cell of the page moves the edit cursor there: a hex pair's first column to its
// high nibble, its second to the low one, a character cell to the character column. A click on
// the blanks between the pairs, on a cell past the file's end or outside the page leaves the
// cursor where it was. The screen is 80 columns wide (the page starts at column 0) and the file
// 40 bytes: rows 2 and 3 are full, row 4 holds bytes 32 to 39.
struct ClickCase {
  const char* name;
  WORD x, y;
  std::u16string typed;
  std::string expected;
};

TEST_F(HexEditTest, AClickMovesTheCursorToTheCellItHits) {
  // The viewer as the file window opens it (clicks on the page are the viewer's there).
  const ScreenState savedState = gScreenState.exchange(SCREEN_VIEWER);
  const std::string start = zeros(40);
  const ClickCase cases[] = {
      {"a pair's first column: the high nibble", 11 + 3 * 5 + 1, 3, u"7", with(start, {{21, 0x70}})},
      {"a pair's second column: the low nibble", 11 + 3 * 5 + 1 + 1, 3, u"7", with(start, {{21, 0x07}})},
      {"the first pair of a row", 11, 4, u"AB", with(start, {{32, char(0xAB)}})},
      {"a character cell switches to characters", 63 + 2, 2, u"Z", with(start, {{2, 'Z'}})},
      {"the last character of a row", 63 + 15, 3, u"Q", with(start, {{31, 'Q'}})},
      {"the blanks between two groups: no move", 11 + 3 * 3 + 2, 2, u"5", with(start, {{0, 0x50}})},
      {"a cell past the file's end: no move", 11 + 3 * 12 + 3, 4, u"5", with(start, {{0, 0x50}})},
      {"a row of the page below the data: no move", 63, 6, u"5", with(start, {{0, 0x50}})},
      {"the offset column: no move", 3, 3, u"5", with(start, {{0, 0x50}})},
  };
  for (const ClickCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string path = file("click.bin", start);
    const WORD x = c.x, y = c.y;
    const std::u16string typedText = c.typed;
    edit(path, {{u"HEX EDIT", [x, y, typedText] {
                   click(x, y);
                   type(typedText);
                 }},
                {u"HEX EDIT", keys(u"\r")},
                {u"Save modifications to disk?", keys(u"y")}});
    EXPECT_EQ(readHost(host("click.bin")), c.expected);
  }
  gScreenState = savedState;
}

// In a walk over the tagged files the editor takes clicks as in a view of one file.
TEST_F(HexEditTest, AClickMovesTheCursorInAWalkOverTaggedFiles) {
  testing_fs::DriveMap map("T=" + tree.path());
  file("walk.bin", zeros(40));
  ASSERT_NO_FATAL_FAILURE(logAndTagAll(1));
  histSetToggle(&HISTTOGGLES::bViewReturnMode, 0);
  histSetToggle(&HISTTOGGLES::bViewCharSet, 0);
  run([] { return int(ViewTaggedFiles(0)); }, {{u"F3 Reload", keys(u"h")},
                                               {u"HEX", keys(u"e")},
                                               {u"HEX EDIT", [] {
                                                  click(11 + 3 * 5 + 1, 3);
                                                  type(u"7");
                                                }},
                                               {u"HEX EDIT", keys(u"\r")},
                                               {u"Save modifications to disk?", keys(u"y")},
                                               {u"F3 Reload", vk(VK_ESCAPE)}});
  EXPECT_EQ(readHost(host("walk.bin")), with(zeros(40), {{21, 0x70}}));
}

// F1 opens the viewer's help at the editor's section with the cursor hidden; Esc gives the
// editor back with its cursor and its edits.
TEST_F(HexEditTest, F1ShowsTheEditorsHelpAndEditingGoesOn) {
  // A help file whose viewer chapter is longer than the window, the editor's section in its middle.
  std::string help = " 1. Start\r\n\r\n 3.8 The viewer\r\n\r\n";
  for (int i = 0; i < 40; ++i) help += " Paragraph " + std::to_string(i) + ".\r\n\r\n";
  help += " 3.8.6 The hex editor\r\n\r\n";
  for (int i = 40; i < 80; ++i) help += " Paragraph " + std::to_string(i) + ".\r\n\r\n";
  help += " 3.9 Comparing files\r\n";
  static std::string helpPath;
  helpPath = tree.path() + "/QDR.HLP";
  testing_fs::writeFile(helpPath, help);
  gHelpTopicOffsets = {};
  const auto savedPath = gHelpHooks.filePath;
  gHelpHooks.filePath = [] { return hostToDrivePath(helpPath); };
  auto cursorShown = [] {
    CONSOLE_CURSOR_INFO info{};
    GetConsoleCursorInfo(ghConOut, &info);
    return info.bVisible != FALSE;
  };
  const std::u16string path = file("help.bin", zeros(32));
  bool cursorInHelp = true, cursorAfter = false;
  edit(path, {{u"HEX EDIT", [] {
                 type(u"4");
                 pressVk(VK_F1);
               }},
              {u"3.8.6 The hex editor", [&] {
                 cursorInHelp = cursorShown();
                 pressVk(VK_ESCAPE);
               }},
              {u"HEX EDIT", [&] {
                 cursorAfter = cursorShown();
                 type(u"2\r");
               }},
              {u"Save modifications to disk?", keys(u"y")}});
  gHelpHooks.filePath = savedPath;
  gHelpTopicOffsets = {};
  ASSERT_EQ(screens.size(), 7u);
  // The help window's first text row is the section's heading.
  EXPECT_EQ(screens[3][3].find(u" 3.8.6 The hex editor"), 1u) << wideToUtf8(screens[3][3]);
  EXPECT_FALSE(cursorInHelp) << "the cursor is hidden while the help shows";
  EXPECT_TRUE(cursorAfter) << "and shown again in the editor";
  EXPECT_EQ(readHost(host("help.bin")), with(zeros(32), {{0, 0x42}})) << "the nibble typed before F1 stays";
}

// With the companion program's exchange on, a save tells it that the viewed entry changed (mode
// 1, 'g', '@', no command, the entry's index); leaving without a save tells it nothing of that.
TEST_F(HexEditTest, ASaveTellsTheCompanionProgramWhichEntryChanged) {
  testing_fs::DriveMap map("T=" + tree.path());
  file("first.bin", zeros(32));
  file("second.bin", zeros(32));
  logAndTagAll(2);
  std::optional<CompanionRecorder> companion;
  companion.emplace();
  const std::vector<CompanionCall>& calls = CompanionRecorder::calls();
  auto changes = [&] {
    int n = 0;
    for (const CompanionCall& c : calls)
      if (c.modeLetter == 'g') ++n;
    return n;
  };
  auto viewEntry = [](int index) { return [index] { return ViewFile(0, 0, 1, index, nullptr, 0, 0); }; };
  histSetToggle(&HISTTOGGLES::bViewReturnMode, 0);
  histSetToggle(&HISTTOGGLES::bViewCharSet, 0);
  run(viewEntry(1), {{u"F3 Reload", keys(u"h")}, {u"HEX", keys(u"e")}, {u"HEX EDIT", keys(u"41\x1b")},
                     {u"F3 Reload", vk(VK_ESCAPE)}});
  EXPECT_EQ(changes(), 0) << "nothing saved, nothing told";
  histSetToggle(&HISTTOGGLES::bViewReturnMode, 0);
  histSetToggle(&HISTTOGGLES::bViewCharSet, 0);
  run(viewEntry(1), {{u"F3 Reload", keys(u"h")}, {u"HEX", keys(u"e")}, {u"HEX EDIT", keys(u"41\r")},
                     {u"Save modifications to disk?", keys(u"y")}, {u"F3 Reload", vk(VK_ESCAPE)}});
  companion.reset();
  ASSERT_EQ(changes(), 1);
  for (const CompanionCall& c : calls) {
    if (c.modeLetter != 'g') continue;
    EXPECT_EQ(c.mode, 1);
    EXPECT_EQ(c.stateLetter, '@');
    EXPECT_EQ(c.command, '-');
    EXPECT_EQ(c.index, 1);
    EXPECT_EQ(c.text, u"");
  }
  EXPECT_EQ(readHost(host("second.bin")), with(zeros(32), {{0, 0x41}}));
}

// A file on a remote drive is saved through the drive's working copy and sent back when the
// editor closes it; the editor's identity check compares what the drive tells of the file (its
// size and time), not the local copies each open makes, so a save and a second one both land,
// a copy the server refused is reported with Retry, and a file changed on the server since it
// was loaded is still refused.
TEST_F(HexEditTest, AFileOnARemoteDriveIsSavedAndSentBack) {
  testing_fs::TempTree server;
  testing_fs::TestServer provider;
  provider.root = server.path();
  testing_fs::writeFile(server.path() + "/remote.bin", zeros(32));
  testing_fs::writeFile(server.path() + "/moved.bin", zeros(32));
  ASSERT_EQ(0u, testing_fs::mountTestServer('R', &provider));
  edit(u"R:\\remote.bin", {{u"HEX EDIT", keys(u"41\r")},
                             {u"Save modifications to disk?", keys(u"y")},
                             {u"F3 Reload", keys(u"e")},
                             {u"HEX EDIT", [] {
                                pressVk(VK_END);
                                type(u"42\r");
                              }},
                             {u"Save modifications to disk?", keys(u"y")}});
  EXPECT_EQ(testing_fs::readFile(server.path() + "/remote.bin"), with(zeros(32), {{0, 0x41}, {31, 0x42}}))
      << "both saves reached the server";
  EXPECT_GE(provider.uploads, 2);

  // A copy the server does not take is reported (the remote drive's message, then the error), and
  // Retry sends the page again.
  provider.failUpload = ERROR_ACCESS_DENIED;
  edit(u"R:\\remote.bin", {{u"HEX EDIT", keys(u"43\r")},
                             {u"Save modifications to disk?", keys(u"y")},
                             {u"Not sent to the server", keys(u"\r")},
                             {u"Retry", keys(u"r")}});
  EXPECT_EQ(testing_fs::readFile(server.path() + "/remote.bin"), with(zeros(32), {{0, 0x43}, {31, 0x42}}));

  edit(u"R:\\moved.bin", {{u"HEX EDIT", [&] {
                              // Another client writes the file on the server.
                              testing_fs::writeFile(server.path() + "/moved.bin", std::string(40, 'o'));
                              type(u"41\r");
                            }},
                            {u"Save modifications to disk?", keys(u"y")},
                            {u"File has changed on disk since it was loaded - not saved", vk(VK_ESCAPE)}});
  rdrvUnmountAll();
  EXPECT_EQ(testing_fs::readFile(server.path() + "/moved.bin"), std::string(40, 'o'));
}

}  // namespace
