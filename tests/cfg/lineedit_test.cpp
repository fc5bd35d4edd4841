// The line editor: keys on a field, what Enter and Esc give back.
#include "cfg/lineedit.h"

#include "cfg/cfg_support.h"
#include "cfg/console.h"
#include "platform/clipboard.h"
#include "platform/console.h"

namespace {

// Runs cfgEditLine on strings padded with blanks, whose size is the width of the field. The keys
// are queued before the call, and the call then works on the string in place and returns the key
// that ended it. Enter leaves the edited text without its trailing blanks, while Esc and a line
// feed leave the string as it was. Insert mode is a global shared by all calls.
class LineEditor : public CfgTest {};

TEST_F(LineEditor, KeysEditTheField) {
  struct Case {
    const char* what;
    const char* start;
    size_t length;
    const char* keys;
    const char* result;
  };
  const Case cases[] = {
      {"typing inserts at the end", "ab", 10, "cd{Enter}", "abcd"},
      {"Home, then typing inserts at the start", "ab", 10, "{Home}x{Enter}", "xab"},
      {"Insert switches to overwriting", "abc", 10, "{Home}{Ins}xy{Enter}", "xyc"},
      {"Backspace removes left of the cursor", "abc", 10, "{BS}{Enter}", "ab"},
      {"Delete removes under the cursor", "abc", 10, "{Home}{Del}{Enter}", "bc"},
      {"Ctrl+Backspace empties the field", "abc", 10, "{C-BS}z{Enter}", "z"},
      {"Ctrl+Left goes after the separator", "C:\\bin\\ed", 20, "{C-Left}x{Enter}", "C:\\bin\\xed"},
      {"Ctrl+Left without a separator goes to the start", "abc", 10, "{C-Left}x{Enter}", "xabc"},
      {"Ctrl+Left at the start stays there", "abc", 10, "{Home}{C-Left}x{Enter}", "xabc"},
      {"Ctrl+Left one past the start goes to it", "abc", 10, "{Home}{Right}{C-Left}x{Enter}", "xabc"},
      {"Ctrl+Right goes past the next separator", "one two", 20, "{Home}{C-Right}x{Enter}", "one xtwo"},
      {"Left and Right move inside the text", "abc", 10, "{Left}{Left}{Right}x{Enter}", "abxc"},
      {"a full field takes no more", "abc", 3, "xyz{Enter}", "abc"},
      {"trailing blanks are dropped", "ab", 10, "  {Enter}", "ab"},
      {"a line feed ends without a change", "ab", 10, "cd{LF}", "ab"},
      {"Esc ends without a change", "ab", 10, "cd{Esc}", "ab"},
  };
  for (const Case& c : cases) {
    // {Ins} changes this global, so it is set again for each case; otherwise the overwriting case
    // would affect those after it.
    gfCfgInsertMode = true;
    std::string text = c.start;
    text.resize(c.length, ' ');
    std::string before = text;
    keys(c.keys);
    CFGKEY key = cfgEditLine(text, false);
    // When the field is left by another key, the string must match the copy with its padding, so
    // the result column is not read there.
    if (key == cfgkey::Enter)
      EXPECT_EQ(text, c.result) << c.what;
    else
      EXPECT_EQ(text, before) << c.what;
  }
}

TEST_F(LineEditor, ALongFieldScrollsInAViewOf73Columns) {
  std::string text(100, 'a');
  text.replace(0, 5, "start");
  text.resize(255, ' ');
  std::vector<std::string> shown;
  whenShown([&] { return cfgEditLine(text, false); }, "aaaa", "{Esc}", &shown);
  EXPECT_EQ(shown[32].size(), 5u + 73u);  // the end of the text is in view
  // The text is "start" and 95 times 'a', 100 characters in all. A view of 73 columns holding
  // nothing but 'a' must begin at position 5 or later, so it has scrolled away from the start.
  EXPECT_EQ(shown[32].substr(5), std::string(73, 'a'));
}

TEST_F(LineEditor, TypingBehindTheLastPositionOnlyBeeps) {
  std::string text(255, 'x');
  // The beep counter is compared with its value before the call, as it may already have counted
  // others.
  unsigned beeps = conHeadlessBeeps();
  keys("y{Enter}");
  cfgEditLine(text, false);
  EXPECT_EQ(text, std::string(255, 'x'));
  EXPECT_EQ(conHeadlessBeeps(), beeps + 1);
}

TEST_F(LineEditor, InsertDoesNotSwitchForTheColumnsValue) {
  std::string text = "123    ";
  keys("{Home}{Ins}9{Enter}");
  cfgEditLine(text, true);
  // Inserting gives "9123"; had {Ins} switched to overwriting, the 9 would have replaced the 1 and
  // left "923".
  EXPECT_EQ(text, "9123");
  EXPECT_TRUE(gfCfgInsertMode);
}

TEST_F(LineEditor, PasteTakesTheClipboardsFirstLine) {
  std::string clip = "pasted\r\nsecond";
  cfgClipboard(1, clip);
  std::string text = "ab        ";
  keys("{Home}{C-V}{Enter}");
  cfgEditLine(text, false);
  // The six characters before the line break go in ahead of "ab", which makes 8 of the 10
  // positions; "second" is dropped.
  EXPECT_EQ(text, "pastedab");
}

}  // namespace
