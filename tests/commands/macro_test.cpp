// Keyboard macros on the headless console: texts and .qtm files against the keys they queue, the
// key names, the readers handing out typed text, and the "MACRO:" prompt.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "commands/macros.h"
#include "common/console_ui_support.h"
#include "common/temptree.h"
#include "fs/pathsvc.h"
#include "platform/wstr.h"
#include "ui/edit.h"
#include "ui/history.h"
#include "ui/keys.h"
#include "ui/hooks.h"

namespace {

using Keys = std::vector<KEYCODE>;

// The characters as the loader queues typed text.
Keys typed(std::u16string_view text) {
  Keys keys;
  for (WCHAR c : text) keys.push_back(c | KEY_TYPED_TEXT);
  return keys;
}
Keys operator+(Keys a, const Keys& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class MacroTest : public ConsoleUiTest {
 protected:
  MacroTest() : map_("T=" + tree.path()) { mkdir((tree / "data").c_str(), 0755); }
  void SetUp() override {
    ConsoleUiTest::SetUp();
    savedData_ = gszDataDir;
    wcscpy(gszDataDir, u"T:\\data\\");
    histFreeList(histListOfKind(HIST_MACRO));
    kbdEndMacro();
  }
  void TearDown() override {
    kbdEndMacro();
    histFreeList(histListOfKind(HIST_MACRO));
    wcscpy(gszDataDir, savedData_.c_str());
    ConsoleUiTest::TearDown();
  }
  // The queued keys, first key first.
  static Keys queued() {
    Keys keys;
    for (int i = gnQueuedKeys - 1; i >= 0; --i) keys.push_back(MacroKeyStack[i]);
    return keys;
  }
  void file(const std::string& rel, const std::string& bytes) { testing_fs::writeFile(tree / rel, bytes); }
  // LoadMacro, its message (when one is expected) answered with Enter; whether it showed on the
  // message line.
  bool load(const std::u16string& text, const std::u16string& message, int* result) {
    if (message.empty()) {
      *result = answering([&] { return LoadMacro(text.c_str()); }, {});
      return seen.empty();
    }
    *result = answering([&] { return LoadMacro(text.c_str()); }, {{message, u"\r"}});
    return !seen.empty() && seen.back()[gyMsg].find(u"Error: " + message) != std::u16string::npos;
  }

  testing_fs::TempTree tree;

 private:
  testing_fs::DriveMap map_;
  std::u16string savedData_;
};

TEST_F(MacroTest, EveryNameOfTheTableGivesItsCode) {
  std::set<std::string> names;
  int rows = 0;
  for (const KEYNAME* row = KeyNameTable; row->name; ++row, ++rows) {
    SCOPED_TRACE(row->name);
    EXPECT_TRUE(names.insert(row->name).second) << "the name is given twice";
    const std::string name(row->name);
    EXPECT_EQ(row->code, KeyNameToCode(std::u16string(name.begin(), name.end())));
  }
  EXPECT_EQ(kKeyNameCount, rows);
  EXPECT_EQ(0, KeyNameTable[kKeyNameCount].code);

  // Case counts only after the first '_'.
  const struct {
    std::u16string token;
    KEYCODE code;
  } cases[] = {{u"ALT_x", 0x858}, {u"ALT_X", 0x858}, {u"alt_x", 0}, {u"tab", 0}, {u"Tab", 0}, {u"TAB", 0x009},
               {u"ctrl_sh_q", 0},  {u"CTRL_sh_q", 0x651}, {u"STOP", -1}, {u"stop", 0}, {u"SH_NUM-", 0x26D},
               {u"ALT_.", 0x8BE},  {u"F12", 0x17B},       {u"F13", 0},   {u"", 0},      {u"\u00C9SC", 0}};
  for (const auto& c : cases) EXPECT_EQ(c.code, KeyNameToCode(c.token)) << std::string(c.token.begin(), c.token.end());
}

// The keys a text or a file gives, and the message it shows.
TEST_F(MacroTest, TextsAndFilesQueueTheirKeys) {
  const std::u16string letters = [] {
    std::u16string t;
    for (int i = 0; i < 5000; ++i) t += i ? u",x" : u"x";
    return t;
  }();
  const std::u16string longToken(300, u'A');
  file("data/utf8.qtm", "\xC3\xA9\xE4\xB8\xAD,F1\r\n");
  file("data/oem.qtm", "\x82\xC4,F1\n");
  file("data/comments.qtm", "; only a comment\n   ;another\n");
  file("data/blanks.qtm", "   F1\n");
  file("data/lines.qtm", "\xEF\xBB\xBF" "F1\n;skip,F9\nab\nRET");
  file("data/stop.qtm", "STOP\n");
  file("data/my.macro", "F3");
  file("data/mymacro.qtm", "F4");
  file("data/empty.qtm", "");
  file("data/quoted.qtm", "\"a\n,b\",RET\n");
  mkfifo((tree / "data/pipe.qtm").c_str(), 0600);

  const struct {
    std::u16string text;
    Keys keys;
    int result;
    std::u16string message;
  } cases[] = {
      {u"dir,RET", typed(u"dir") + Keys{0x00D}, 4, u""},
      {u"F2,,,ALT_x", {0x171, 0x858}, 2, u""},
      {u"tab,TAB", typed(u"tab") + Keys{0x009}, 4, u""},
      {u"\"a,b\",RET", typed(u"\"a,b\"") + Keys{0x00D}, 6, u""},
      {u"\"a,b,RET", typed(u"\"a") + typed(u"b") + Keys{0x00D}, 4, u""},  // no partner before RET
      {u"\"a,RET,b\"", typed(u"\"a") + Keys{0x00D} + typed(u"b\""), 5, u""},
      {u"F1,STOP,F2", {0x170}, 1, u""},
      {u"STOP_IF_TAGS,F1", {0x1074, 0x170}, 2, u""},
      {u"F1,STOPx,F2", {0x170}, 1, u""},
      {u"F1,xSTOP", Keys{0x170} + typed(u"xSTOP"), 6, u""},
      {u"\u00E9,\u4E2D", typed(u"\u00E9\u4E2D"), 2, u""},
      {u"\u0441,CTRL_A", typed(u"\u0441") + Keys{0x441}, 2, u""},
      {u",,F1,", {0x170}, 1, u""},
      {longToken, typed(longToken), 300, u""},
      {letters, Keys(kMacroKeyCapacity, u'x' | KEY_TYPED_TEXT), kMacroKeyCapacity, u"Macro buffer full - truncated"},
      {u"@T:\\data\\utf8.qtm", typed(u"\u00E9\u4E2D") + Keys{0x170}, 3, u""},
      {u"@T:\\data\\oem.qtm", typed(u"\u00E9\u2500") + Keys{0x170}, 3, u""},
      {u"@T:\\data\\comments", {}, 0, u""},
      {u"@T:\\data\\blanks", typed(u"   F1"), 5, u""},
      {u"@T:\\data\\lines", Keys{0x170} + typed(u"ab") + Keys{0x00D}, 4, u""},
      {u"@T:\\data\\quoted", typed(u"\"a,,b\"") + Keys{0x00D}, 7, u""},  // the line's end is a comma
      {u"@T:\\data\\stop.qtm", {}, 0, u"No macro commands read from file"},
      {u"@T:\\data\\empty.qtm", {}, 0, u""},
      {u"@\"T:\\data\\my.macro\"", {0x172}, 1, u""},
      {u"@mymacro", {0x173}, 1, u""},  // a bare name: the data folder
      {u"@T:\\data\\missing", {}, -1, u"Unable to open macro file"},
      {u"@T:\\data\\pipe.qtm", {}, -1, u"Unable to open macro file"},
      {u"@T:\\data", {}, -1, u"Unable to open macro file"},
      {u"@T:\\" + std::u16string(260, u'n') + u".qtm", {}, -1, u"Unable to open macro file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.begin() + std::min<size_t>(c.text.size(), 40)));
    kbdEndMacro();
    int result = 0;
    seen.clear();
    EXPECT_TRUE(load(c.text, c.message, &result));
    EXPECT_EQ(c.result, result);
    if (result >= 0) {
      EXPECT_EQ(c.keys, queued());
    }
  }
}

// A file that grows while it is read is read as far as it was long, and reading ends once the
// queue is full: a file far larger than any macro is not read to its end.
TEST_F(MacroTest, AFileIsReadOnlyUntilTheQueueIsFull) {
  std::string big;
  while (big.size() < (8u << 20)) big += "x,y,z,\n";
  file("data/big.qtm", big);
  int result = 0;
  EXPECT_TRUE(load(u"@T:\\data\\big", u"Macro buffer full - truncated", &result));
  EXPECT_EQ(kMacroKeyCapacity, result);
}

// Typed text leaves the readers as characters that the line editor takes literally, whatever
// command shares the code.
TEST_F(MacroTest, TheReadersHandOutTypedTextAsCharacters) {
  ASSERT_EQ(4, LoadMacro(u"\u4E2D\u0441,F1,x"));
  EXPECT_EQ(0x4E2D, kbdGetKey(0, 0));
  EXPECT_EQ(0x4E2D, gnLastTypedChar);
  EXPECT_EQ(0x441, kbdGetKey(0, 0));
  EXPECT_EQ(0x441, gnLastTypedChar);
  EXPECT_EQ(0x170, kbdGetKey(0, 0));
  EXPECT_EQ(0, gnLastTypedChar);
  DWORD detail = 0;
  EXPECT_EQ(u'x', kbdReadKeyEvent(1, &detail));
  EXPECT_EQ(u'x', gnLastTypedChar);

  // The Cyrillic es (U+0441, the code of Ctrl+A) and a CJK letter end up in the field.
  ASSERT_EQ(4, LoadMacro(u"\u0441\u4E2Dz,RET"));
  std::vector<WCHAR> field(22, u' ');
  field[20] = 0;
  EXPECT_EQ(KEY_ENTER, EditInputLine(gyCmd1, 7, field.data(), 'x', HIST_MACRO, 2, 0, 0, 0, 16));
  std::u16string text(field.data());
  EXPECT_EQ(u"\u0441\u4E2Dz", text.substr(0, text.find_last_not_of(u' ') + 1));
}

// The prompt: a typed macro, the repeat count, Alt+F12's replay of the newest entry, and the
// cursor's .qtm file offered.
TEST_F(MacroTest, ThePromptLoadsWhatIsTypedAndReplaysTheLast) {
  EXPECT_EQ(3, answering([] { return MacroPrompt(0); }, {{u"Enter macro or @filename.qtm", u"ab,F1\r"}}));
  EXPECT_EQ(typed(u"ab") + Keys{0x170}, queued());
  EXPECT_EQ(1, gnMacroRepeat);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(0, findOnRow(gyCmd1, u"MACRO:")) << "the prompt's rows";
  EXPECT_NE(std::u16string::npos, seen[0][gyCmd2].find(u"F4 Repeat"));
  EXPECT_NE(std::u16string::npos, seen[0][gyCmd2].find(u"(1)"));

  kbdEndMacro();
  EXPECT_EQ(3, MacroPrompt(1)) << "the newest history entry plays unasked";
  EXPECT_EQ(typed(u"ab") + Keys{0x170}, queued()) << "ab,F1 is the newest entry";

  // F4 sets the repeat count (keys pushed are read last first); Esc leaves without a macro.
  kbdEndMacro();
  histFreeList(histListOfKind(HIST_MACRO));
  for (KEYCODE k : {KEY_ENTER, KEYCODE(u'y'), KEY_ENTER, KEYCODE(u'5'), KEY_CTRL_END, KEY_HOME, KEY_F4}) kbdPushKey(k);
  EXPECT_EQ(1, MacroPrompt(0));
  EXPECT_EQ(5, gnMacroRepeat);
  EXPECT_EQ(typed(u"y"), queued());
  kbdEndMacro();
  kbdPushKey(KEY_ESC);
  EXPECT_EQ(0, MacroPrompt(0));
  EXPECT_EQ(Keys{}, queued());
}

}  // namespace
