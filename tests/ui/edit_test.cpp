#include "commands/macros.h"
#include "ui/edit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/options.h"
#include "core/regex.h"
#include "platform/clipboard.h"
#include "platform/wstr.h"
#include "ui/hooks.h"
#include "common/prompt_support.h"
#include "ui/clipboard.h"
#include "ui/history.h"
#include "ui/services.h"

namespace {

using Text = std::u16string;
using Keys = std::vector<KEYCODE>;


// Keys typed as text.
Keys typed(const char16_t* text) {
  Keys keys;
  for (const char16_t* p = text; *p; ++p) keys.push_back(*p);
  return keys;
}
Keys operator+(Keys a, const Keys& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class Editor : public PromptTest {
 protected:
  void SetUp() override {
    PromptTest::SetUp();
    gfInsertMode = 1;
    clipUseDesktopTools(false);
  }
  void TearDown() override {
    PromptTest::TearDown();
    clipUseDesktopTools(true);
  }
  struct Run {
    KEYCODE key;
    Text buffer;
  };
  Run edit(WORD kind, const Text& text, int capacity, const Keys& keys, char cls = 'x', BYTE finish = 2, int offer = 0,
           int mask = 0, WORD col = 10, void (*searchModesChanged)() = nullptr) {
    std::vector<WCHAR> buf(size_t(capacity) + 2, 0);
    Text padded = text;
    padded.resize(size_t(capacity), u' ');
    std::copy(padded.begin(), padded.end(), buf.begin());
    push(keys);
    KEYCODE key = EditInputLine(20, col, buf.data(), cls, kind, finish, 0, offer, mask, 0, searchModesChanged);
    EXPECT_EQ(0, gnPendingKeys) << "every key was read";
    return {key, Text(buf.data())};
  }
  static std::vector<Text> history(WORD kind) {
    std::vector<Text> out;
    for (const Text& e : entries(kind)) out.push_back(e.substr(1));
    return out;
  }
};

TEST_F(Editor, KeysOnAPlainField) {
  const struct {
    const char* name;
    Text text;
    Keys keys;
    Text want;
  } cases[] = {
      {"typing", u"", typed(u"abc") + Keys{KEY_ENTER}, u"abc"},
      {"insert in the middle", u"ac", Keys{KEY_LEFT} + typed(u"b") + Keys{KEY_ENTER}, u"abc"},
      {"overwrite", u"abc", Keys{KEY_HOME, KEY_INSERT} + typed(u"X") + Keys{KEY_INSERT, KEY_ENTER}, u"Xbc"},
      {"backspace", u"abc", Keys{KEY_BACKSPACE, KEY_ENTER}, u"ab"},
      {"delete", u"abc", Keys{KEY_HOME, KEY_DELETE, KEY_ENTER}, u"bc"},
      {"ctrl+backspace", u"abc", Keys{KEY_CTRL_BACKSPACE} + typed(u"z") + Keys{KEY_ENTER}, u"z"},
      {"ctrl+home", u"abcdef", Keys{KEY_LEFT, KEY_LEFT, 0x424, KEY_ENTER}, u"ef"},
      {"ctrl+end", u"abcdef", Keys{KEY_HOME, KEY_RIGHT, 0x423, KEY_ENTER}, u"a"},
      {"alt+dot", u"x", Keys{KEY_ALT_DOT, KEY_ENTER}, u"x*.*"},
      {"alt brackets", u"", Keys{0x8DB, 0x8DD, KEY_ENTER}, u"\u25C4\u25BA"},
      {"control characters beep", u"", Keys{1, 2} + typed(u"a") + Keys{KEY_ENTER}, u"a"},
      {"command keys are not typed", u"", Keys{0x121, 0x122, 0x1029} + typed(u"a") + Keys{KEY_ENTER}, u"a"},
      {"cursor mark", u"abc\u0001xyz", typed(u"_") + Keys{KEY_ENTER}, u"abc_ xyz"},
      {"word left", u"one two three", Keys{KEY_CTRL_LEFT, KEY_CTRL_LEFT} + typed(u"X") + Keys{KEY_ENTER}, u"one Xtwo three"},
  };
  for (const auto& c : cases) {
    Run r = edit(HIST_FILENAME, c.text, 20, c.keys);
    EXPECT_EQ(KEY_ENTER, r.key) << c.name;
    EXPECT_EQ(c.want, r.buffer) << c.name;
  }
}

TEST_F(Editor, CapacityIsNeverPassed) {
  Run r = edit(HIST_FILENAME, u"", 3, typed(u"abcdef") + Keys{KEY_ENTER});
  EXPECT_EQ(u"abc", r.buffer);
  EXPECT_EQ(3u, conHeadlessBeeps());
}

TEST_F(Editor, AHighlightedDefault) {
  gConfig.fHighlightDefault = 1;
  const struct {
    const char* name;
    Keys keys;
    Text want;
  } cases[] = {
      {"a letter replaces it", typed(u"x") + Keys{KEY_ENTER}, u"x"},
      {"End keeps it", Keys{KEY_END} + typed(u"!") + Keys{KEY_ENTER}, u"abcdefghij!"},
      {"Left keeps it", Keys{KEY_LEFT} + typed(u"!") + Keys{KEY_ENTER}, u"abcdefghi!j"},
  };
  for (const auto& c : cases) {
    Run r = edit(HIST_VOLNAME, u"abcdefghij", 20, c.keys, 'x', 2, 1);
    EXPECT_EQ(c.want, r.buffer) << c.name;
  }
  Run esc = edit(HIST_VOLNAME, u"abcdefghij", 20, Keys{KEY_ESC}, 'x', 2, 1);
  EXPECT_EQ(KEY_ESC, esc.key);
  EXPECT_EQ(Text(20, u' '), esc.buffer) << "Esc on a highlighted default leaves blanks";
  gConfig.fHighlightDefault = 0;
  Run plain = edit(HIST_FILENAME, u"keep", 20, Keys{KEY_ESC});
  EXPECT_EQ(u"keep" + Text(16, u' '), plain.buffer) << "Esc without a default leaves the buffer";
}

// The first key on a highlighted default: moves keep or only unhighlight it, a function key the
// field does not take beeps and leaves it, the compare field highlights its last component only.
TEST_F(Editor, TheFirstKeyOnAHighlightedDefault) {
  gConfig.fHighlightDefault = 1;
  const struct {
    const char* name;
    WORD kind;
    Text text;
    Keys keys;
    Text want;
    int beeps;
  } cases[] = {
      {"Home unhighlights it, Delete then edits", HIST_VOLNAME, u"abc", Keys{KEY_HOME, KEY_DELETE, KEY_ENTER}, u"bc", 0},
      {"Ctrl+Right keeps it", HIST_VOLNAME, u"abc", Keys{KEY_CTRL_RIGHT} + typed(u"!") + Keys{KEY_ENTER}, u"abc!", 0},
      {"Home only unhighlights", HIST_VOLNAME, u"abc", Keys{KEY_HOME} + typed(u"!") + Keys{KEY_ENTER}, u"!abc", 0},
      {"F9 beeps, the default stays for the next key", HIST_VOLNAME, u"abc", Keys{keyF(9)} + typed(u"x") + Keys{KEY_ENTER}, u"x", 1},
      {"the compare field replaces its last component", HIST_COMPARE, u"dir\\name", typed(u"x") + Keys{KEY_ENTER},
       u"dir\\x", 0},
      {"a selection grown with Shift stays for the next character", HIST_FILENAME, u"abc",
       Keys{KEY_HOME, KEY_SHIFT_RIGHT, KEY_SHIFT_RIGHT} + typed(u"x") + Keys{KEY_ENTER}, u"xc", 0},
      {"a move drops a selection", HIST_FILENAME, u"abc",
       Keys{KEY_HOME, KEY_SHIFT_RIGHT, KEY_RIGHT} + typed(u"x") + Keys{KEY_ENTER}, u"abxc", 0},
  };
  for (const auto& c : cases) {
    const int beeps = conHeadlessBeeps();
    Run r = edit(c.kind, c.text, 20, c.keys, 'x', 2, 1);
    EXPECT_EQ(KEY_ENTER, r.key) << c.name;
    EXPECT_EQ(c.want, r.buffer) << c.name;
    EXPECT_EQ(c.beeps, conHeadlessBeeps() - beeps) << c.name;
  }
}

// Single-key mode (the incremental searches) returns after every key it handled, except Insert
// and the moves of a search field or of the treespec's field, which go on.
TEST_F(Editor, SingleKeyModeReturnsAfterEachHandledKey) {
  const struct {
    const char* name;
    WORD kind;
    Keys keys;
    KEYCODE key;
    Text want;
  } cases[] = {
      {"a character", HIST_FILESEARCH, typed(u"x"), u'x', u"xab"},
      {"moves and Insert go on", HIST_FILESEARCH, Keys{KEY_LEFT, KEY_HOME, KEY_INSERT, KEY_INSERT} + typed(u"x"), u'x',
       u"xab"},
      {"a move in another field returns", HIST_FILENAME, Keys{KEY_LEFT}, KEY_LEFT, u"ab"},
      {"the treespec field's moves go on", HIST_TREESPEC_EDIT, Keys{KEY_HOME, KEY_LEFT} + typed(u"x"), u'x', u"abx"},
      {"Enter", HIST_FILESEARCH, Keys{KEY_ENTER}, KEY_ENTER, u"ab"},
      {"Esc", HIST_TREESEARCH, Keys{KEY_ESC}, KEY_ESC, u"ab                  "},
  };
  for (const auto& c : cases) {
    std::vector<WCHAR> buf(22, 0);
    std::fill_n(buf.begin(), 20, u' ');
    buf[0] = u'a';
    buf[1] = u'b';
    push(c.keys);
    EXPECT_EQ(c.key, EditInputLine(20, 10, buf.data(), 'x', c.kind, 2, 1, 0, 0, 0)) << c.name;
    EXPECT_EQ(0, gnPendingKeys) << c.name;
    EXPECT_EQ(c.want, Text(buf.data())) << c.name;
  }
}

TEST_F(Editor, ASetAsideDefaultComesBackWithTab) {
  Run r = edit(HIST_FILENAME, u"name.txt", 20, Keys{KEY_TAB} + typed(u"!") + Keys{KEY_ENTER}, 'x', 2, 1);
  EXPECT_EQ(u"name.txt!", r.buffer) << "Tab on the empty field brings the default back and acts as End";
  Run twice = edit(HIST_FILENAME, u"name.txt", 20, Keys{KEY_TAB, KEY_TAB, KEY_ENTER}, 'x', 2, 1);
  EXPECT_EQ(u"NAME.TXT", twice.buffer) << "the next Tab changes case";
}

TEST_F(Editor, FinishModes) {
  const struct {
    BYTE mode;
    KEYCODE end;
    int mask;
    Text want;
  } cases[] = {
      {1, KEY_ENTER, 0, u"ab"},
      {2, KEY_ENTER, 0, u"abc"},
      {4, KEY_ENTER, 0, u"abc"},
      {2, KEY_F3, 1 << 2, u"abc\u0001" + Text(6, u' ')},  // an enabled F3 marks the cursor for the next call
  };
  for (const auto& c : cases) {
    Run r = edit(HIST_VOLNAME, u"abc", 10, Keys{KEY_LEFT, c.end}, 'x', c.mode, 0, c.mask);
    EXPECT_EQ(c.end, r.key);
    EXPECT_EQ(c.want, r.buffer) << int(c.mode);
  }
}

TEST_F(Editor, EndInANarrowScrollingField) {
  // An 8-column field of 20 characters.
  Text text = u"ABCDEFGHIJKLMNOPQRST";
  std::vector<WCHAR> buf(22, 0);
  std::copy(text.begin(), text.end(), buf.begin());
  push(Keys{KEY_END, KEY_ENTER});
  gxLast = WORD(gnCols - 1);
  // The field starts 8 columns before the right edge, so its shown width is 8.
  (void)EditInputLine(20, WORD(gnCols - 8), buf.data(), 'x', HIST_DESTPATH, 2, 0, 0, 0, 0);
  EXPECT_EQ(u"NOPQRST ", consoleText(20, WORD(gnCols - 8), 8));
}

// An 8-column field of 20 characters at the right edge, which starts scrolled to its end:
// Backspace closes up and scrolls back by one, a word start scrolled out comes back into view
// with the cursor on it, and a character typed over a selection that begins left of the shown
// part brings that place back to the middle of the field.
TEST_F(Editor, EditingANarrowScrolledField) {
  const struct {
    const char* name;
    Text text;
    Keys keys;
    Text wantShown;
    Text wantBuffer;
  } cases[] = {
      {"backspace", u"ABCDEFGHIJKLMNOPQRST", Keys{KEY_BACKSPACE}, u"MNOPQRS ", u"ABCDEFGHIJKLMNOPQRS"},
      {"word left", u"ab cdefghijklmnopqr ", Keys{KEY_CTRL_LEFT} + typed(u"X"), u"ab Xcdef", u"ab Xcdefghijklmnopqr"},
      {"typed over a selection", u"ABCDEFGHIJKLMNOPQRST", Keys{KEY_HOME} + Keys(10, KEY_RIGHT) + Keys{KEY_SHIFT_END} + typed(u"x"),
       u"GHIJx   ", u"ABCDEFGHIJx"},
  };
  for (const auto& c : cases) {
    std::vector<WCHAR> buf(22, 0);
    std::copy(c.text.begin(), c.text.end(), buf.begin());
    push(c.keys + Keys{KEY_ENTER});
    gxLast = WORD(gnCols - 1);
    (void)EditInputLine(20, WORD(gnCols - 8), buf.data(), 'x', HIST_DESTPATH, 4, 0, 0, 0, 0);
    EXPECT_EQ(c.wantShown, consoleText(20, WORD(gnCols - 8), 8)) << c.name;
    EXPECT_EQ(c.wantBuffer, Text(buf.data())) << c.name;
  }
}

TEST_F(Editor, CharacterRulesOfTheKinds) {
  const struct {
    const char* name;
    WORD kind;
    Keys keys;
    Text want;
    unsigned beeps;
  } cases[] = {
      {"sign at position 0", HIST_FILEPOS, typed(u"-12") + Keys{KEY_ENTER}, u"-12", 0},
      {"sign after a digit", HIST_FILEPOS, typed(u"1-2a") + Keys{KEY_ENTER}, u"12", 2},
      {"attribute pairs", HIST_ATTRIB, typed(u"+R-A") + Keys{KEY_ENTER}, u"+R-A", 0},
      {"letter at an even place", HIST_ATTRIB, typed(u"R=H") + Keys{KEY_ENTER}, u"+H", 1},
      {"period rule", HIST_DATEADJUST, typed(u"+3dX") + Keys{KEY_ENTER}, u"+3d", 1},
      {"slashes in paths", HIST_DESTPATH, typed(u"C:/a//b") + Keys{KEY_ENTER}, u"C:\\a\\b", 1},
      {"a backslash in a target", HIST_TARGET, typed(u"a\\b") + Keys{KEY_ENTER}, u"ab", 1},
  };
  for (const auto& c : cases) {
    conHeadlessReset(100, 30);
    ghConOut = GetStdHandle(STD_OUTPUT_HANDLE);
    Run r = edit(c.kind, u"", 20, c.keys, c.kind == HIST_ATTRIB ? 'X' : 'x');
    EXPECT_EQ(c.want, r.buffer) << c.name;
    EXPECT_EQ(c.beeps, conHeadlessBeeps()) << c.name;
  }
}

// Enter in a rename target checks each '|'-separated mask; a mask in quotes keeps its '|' up to
// its third quote, wherever in the list it stands.
TEST_F(Editor, MaskListsSplitAtTheirSeparators) {
  static std::vector<Text> checked;
  auto installed = gEditAids.checkNameMask;
  gEditAids.checkNameMask = [](const WCHAR* mask) {
    checked.push_back(mask);
    return true;
  };
  const struct {
    Text typed;
    std::vector<Text> masks;
  } cases[] = {
      {u"*.bak|\"a|b\"c\"", {u"*.bak", u"\"a|b\"c\""}},
      {u"\"a|b\"c\"|*.bak", {u"\"a|b\"c\"", u"*.bak"}},
      {u"\"x\"y\"i|*.old|\"p|q\"r\"", {u"\"x\"y\"i", u"*.old", u"\"p|q\"r\""}},
      {u"*.a | *.b", {u"*.a", u"*.b"}},
  };
  for (const auto& c : cases) {
    checked.clear();
    conHeadlessReset(100, 30);
    ghConOut = GetStdHandle(STD_OUTPUT_HANDLE);
    Run r = edit(HIST_TARGET, u"", 40, typed(c.typed.c_str()) + Keys{KEY_ENTER});
    EXPECT_EQ(KEY_ENTER, r.key) << wideToUtf8(c.typed);
    EXPECT_EQ(c.masks, checked) << wideToUtf8(c.typed);
  }
  gEditAids.checkNameMask = installed;
}

// Enter in a rename target ends only once every mask is valid; the field stays open otherwise.
TEST_F(Editor, AnInvalidMaskKeepsTheFieldOpen) {
  auto installed = gEditAids.checkNameMask;
  gEditAids.checkNameMask = [](const WCHAR* mask) { return Text(mask) != u"bad"; };
  Run r = edit(HIST_DIRNAME, u"", 40, typed(u"*.a|bad") + Keys{KEY_ENTER, KEY_BACKSPACE, KEY_BACKSPACE, KEY_BACKSPACE} +
                                          typed(u"*.b") + Keys{KEY_ENTER});
  EXPECT_EQ(KEY_ENTER, r.key);
  EXPECT_EQ(u"*.a|*.b", r.buffer);
  gEditAids.checkNameMask = installed;
}

// A search field's preset carries its modes: without a highlighted default they become the
// current ones (unless the preset is only blanks); a default under the highlight option is set
// aside and leaves them alone.
TEST_F(Editor, ASearchPresetsModes) {
  gfRegexAvailable = 1;
  const Text regex(1, WCHAR(0xFDD0 + 0x1A));
  const struct {
    const char* name;
    BYTE highlight;
    Text preset;
    Keys keys;
    BYTE wantMode;
    Text wantBuffer;
  } cases[] = {
      {"a preset", 0, regex + u"a.*b", Keys{}, 2, u"a.*b"},
      {"only blanks", 0, regex, Keys{}, 0, u""},
      {"a default under the highlight option, set aside", 1, regex + u"a.*b", Keys{}, 0, u""},
  };
  for (const auto& c : cases) {
    gbSearchMode = 0;
    gConfig.fHighlightDefault = c.highlight;
    Run r = edit(HIST_SEARCH, c.preset, 20, c.keys + Keys{KEY_ENTER}, 'x', 2, 1);
    EXPECT_EQ(c.wantMode, gbSearchMode) << c.name;
    EXPECT_EQ(c.wantBuffer, r.buffer) << c.name;
  }
  gConfig.fHighlightDefault = 0;
  gbSearchMode = 0;
}

TEST_F(Editor, TheDateTemplate) {
  gwDateFormat = 5;
  gf12HourClock = 0;
  Run r = edit(HIST_DATETIME, u"", 19, typed(u"2026/03/05 09:04:07") + Keys{KEY_ENTER});
  EXPECT_EQ(u"2026-03-05 09:04:07", r.buffer);
  conHeadlessReset(100, 30);
  ghConOut = GetStdHandle(STD_OUTPUT_HANDLE);
  Run bad = edit(HIST_DATETIME, u"", 19, typed(u"x") + Keys{KEY_ENTER});
  EXPECT_EQ(1u, conHeadlessBeeps()) << "a letter in a digit place";
  // Delete blanks a digit; before a separator it goes on over it, so the next digit typed lands
  // in the next place.
  const Text date = u"2026-03-05 09:04:07";
  EXPECT_EQ(u"2726-03-05 09:04:07", edit(HIST_DATETIME, date, 19, Keys{KEY_HOME, KEY_RIGHT, KEY_DELETE} + typed(u"7") + Keys{KEY_ENTER}).buffer);
  EXPECT_EQ(u"202 -73-05 09:04:07",
            edit(HIST_DATETIME, date, 19, Keys{KEY_HOME, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_DELETE} + typed(u"7") + Keys{KEY_ENTER}).buffer);
  gwDateFormat = 1;
}

TEST_F(Editor, ATypedCharacterReplacesASelection) {
  Run r = edit(HIST_FILENAME, u"abcdef", 20, Keys{KEY_SHIFT_HOME} + typed(u"x") + Keys{KEY_ENTER});
  EXPECT_EQ(u"x", r.buffer);
}

TEST_F(Editor, WhatReachesTheHistory) {
  gConfig.fAtOmitsHistory = 1;
  const struct {
    const char* name;
    WORD kind;
    Text typedText;
    KEYCODE end;
    Text wantBuffer;
    size_t wantEntries;
  } cases[] = {
      {"an answer", HIST_EXECUTE, u"make all", KEY_ENTER, u"make all", 1},
      {"an '@' answer", HIST_EXECUTE, u"@make", KEY_ENTER, u"make", 0},
      {"one character", HIST_FILENAME, u"x", KEY_ENTER, u"x", 0},
      {"one character in kind 3", HIST_PAGELINES, u"6", KEY_ENTER, u"6", 1},
      {"*.*", HIST_FILENAME, u"*.*", KEY_ENTER, u"*.*", 0},
      {"filters", HIST_FILESPEC, u"*.txt", KEY_ENTER, u"*.txt", 0},
      {"Esc", HIST_FILENAME, u"abc", KEY_ESC, Text(20, u' '), 0},   // nothing written back
      {"Tab", HIST_DESTPATH, u"abc", KEY_TAB, Text(20, u' '), 0},
  };
  for (const auto& c : cases) {
    histFreeAll();
    Run r = edit(c.kind, u"", 20, typed(c.typedText.c_str()) + Keys{c.end});
    EXPECT_EQ(c.wantBuffer, r.buffer) << c.name;
    EXPECT_EQ(c.wantEntries, history(c.kind).size()) << c.name;
  }
}

TEST_F(Editor, APasswordIsNeverKept) {
  Run r = edit(HIST_FTPSITE, u"", 20, typed(u"secret") + Keys{0x826, KEY_ENTER}, '*');
  EXPECT_EQ(u"secret", r.buffer);
  EXPECT_TRUE(history(HIST_FTPSITE).empty()) << "neither on Enter nor on Alt+Up";
  EXPECT_EQ(u"******", consoleText(20, 10, 6));
  EXPECT_EQ(0, gfEditMasked) << "the key readers log again after the field";
}

TEST_F(Editor, ASiteAddressThatMayHoldAPasswordIsNotKept) {
  struct Case {
    const char16_t* typedText;
    bool kept;
  } cases[] = {
      {u"ftp://me:pw@host/dir", false},
      {u"me:pw@host", false},           // no scheme is still an address
      {u"ftp://me:p/w@host", false},    // a password holding '/'
      {u"FTPES://me:pw@h:21/a@b", false},
      {u"ftp://me@host/dir", true},
      {u"host/a@b:c", true},            // '@' and ':' only in the path
      {u"ftps://host:990/pub", true},
  };
  for (const Case& c : cases) {
    histFreeList(histListOfKind(HIST_FTPSITE));
    Run r = edit(HIST_FTPSITE, u"", 60, typed(c.typedText) + Keys{KEY_ENTER});
    EXPECT_EQ(Text(c.typedText), r.buffer) << "the caller gets the address as typed";
    EXPECT_EQ(c.kept ? std::vector<Text>{c.typedText} : std::vector<Text>{}, history(HIST_FTPSITE))
        << Text(c.typedText).size();
    EXPECT_EQ(0, gfEditMasked);
  }
}

// A site address may hold a password: neither its keys nor its text reach the keystroke log or a
// macro; another field's do.
TEST_F(Editor, ASiteAddressReachesNeitherTheKeystrokeLogNorAMacro) {
  static int logged;
  logged = 0;
  gCommandHooks.keyLogRecorder = [](int operation, KEYCODE, DWORD, const char*) {
    if (operation == 2 || operation == 3) ++logged;
    return 0;
  };
  gKeyLog.fOpen = 1;
  edit(HIST_FTPSITE, u"", 60, typed(u"ftp://me:pw@host") + Keys{KEY_ENTER});
  EXPECT_EQ(0, logged);
  edit(HIST_FILENAME, u"", 20, typed(u"name") + Keys{KEY_ENTER});
  EXPECT_GT(logged, 0) << "the log sees other fields";
  gKeyLog.fOpen = 0;
  gCommandHooks.keyLogRecorder = nullptr;
}

TEST_F(Editor, UpFetchesFromTheHistory) {
  histAddItem(HIST_FILENAME, u"older");
  histAddItem(HIST_FILENAME, u"newest");
  Run r = edit(HIST_FILENAME, u"", 20, Keys{KEY_UP, KEY_ENTER, KEY_ENTER});
  EXPECT_EQ(u"newest", r.buffer);
  Run last = edit(HIST_FILENAME, u"", 20, Keys{KEY_UP, KEY_UP, KEY_ENTER, KEY_ENTER});
  EXPECT_EQ(u"older", last.buffer);
}

TEST_F(Editor, ABookmarkEndsTheInput) {
  histAddItem(HIST_FILESPEC, u"/ab+c/");
  histListOfKind(HIST_FILESPEC)->items[0][0] = u'B';
  Run r = edit(HIST_FILESPEC, u"", 20, Keys{0x842}, 'x', 2, 0, 1 << 6);
  EXPECT_EQ(EDIT_MODE_MISMATCH_OK, r.key) << "a pattern entry in a field not in pattern mode";
  EXPECT_EQ(u"ab+c", r.buffer);
  histAddItem(HIST_FILESPEC, u"*.txt");
  histListOfKind(HIST_FILESPEC)->items[0][0] = u'T';
  Run plain = edit(HIST_FILESPEC, u"", 20, Keys{0x854}, 'x', 2, 0, 1 << 6);
  EXPECT_EQ(KEY_ENTER, plain.key);
  EXPECT_EQ(u"*.txt", plain.buffer);
}

// A labelled filter picked from the history keeps its label; a labelled pattern comes as the
// pattern alone (its prompt puts the label back).
TEST_F(Editor, AFilterPickKeepsItsLabel) {
  histAddItem(HIST_FILESPEC, u"Docs: *.doc,*.txt");
  EXPECT_EQ(u"Docs: *.doc,*.txt", edit(HIST_FILESPEC, u"", 40, Keys{KEY_UP, KEY_ENTER, KEY_ENTER}, 'x', 2, 0, EditFKey(7)).buffer);
  histAddItem(HIST_FILESPEC, u"Code: /\\.c$/");
  EXPECT_EQ(u"\\.c$", edit(HIST_FILESPEC, u"", 40, Keys{KEY_UP, KEY_ENTER, KEY_ENTER}, 'x', 2, 0, EditFKey(7) | EDIT_REGEX_FIELD).buffer);
}

TEST_F(Editor, SearchModesComeWithAPick) {
  gbSearchMode = 0;
  gfRegexAvailable = 1;
  histAddItem(HIST_SEARCH, (Text(1, WCHAR(0xFDD0 + 0x1A)) + u"a.*b").c_str());
  static int told;
  told = 0;
  auto tell = [] { ++told; };
  Run r = edit(HIST_SEARCH, u"", 20, Keys{KEY_UP, KEY_ENTER, KEY_ENTER}, 'x', 2, 0, 0, 10, tell);
  EXPECT_EQ(2, gbSearchMode);
  EXPECT_EQ(u"a.*b", r.buffer);
  EXPECT_EQ(1, told) << "the prompt is told that the pick changed the modes";
  edit(HIST_SEARCH, u"", 20, Keys{KEY_UP, KEY_ENTER, KEY_ENTER}, 'x', 2, 0, 0, 10, tell);
  EXPECT_EQ(1, told) << "the same modes again: nothing to show";
  gbSearchMode = 0;
}

TEST_F(Editor, TabChangesCase) {
  const struct {
    Text text;
    int tabs;
    Text want;
  } cases[] = {
      {u"name.ext", 1, u"NAME.EXT"},
      {u"name.ext", 2, u"name.ext"},
      {u"name.ext", 3, u"Name.Ext"},
      {u"NAME.EXT", 1, u"name.ext"},  // already upper case: straight to lower
  };
  for (const auto& c : cases) {
    gbCaseModeName = gbCaseModeExt = 0;
    Keys keys(size_t(c.tabs), KEY_TAB);
    Run r = edit(HIST_FILENAME, c.text, 20, keys + Keys{KEY_ENTER});
    EXPECT_EQ(c.want, r.buffer) << c.tabs;
  }
}

TEST_F(Editor, PasteInsertsAtTheCursor) {
  ::ClipboardText(1, u"XY\nsecond line", 15, 0, nullptr);
  Run r = edit(HIST_FILENAME, u"ab", 20, Keys{KEY_LEFT, keyCtrlChar(u'V'), KEY_ENTER});
  EXPECT_EQ(u"aXYb", r.buffer) << "the first line, whatever the insert mode";
  ::ClipboardText(1, u"\"C:/x y\"", 9, 0, nullptr);
  Run quoted = edit(HIST_FILENAME, u"", 20, Keys{0x32D, KEY_ENTER});
  EXPECT_EQ(u"C:/x y", quoted.buffer) << "a quoted name loses its quotes";
  Text digits(500, u'7');
  ::ClipboardText(1, digits.c_str(), int(digits.size()) + 1, 0, nullptr);
  Run number = edit(HIST_FILEPOS, u"", 8, Keys{keyCtrlChar(u'V'), KEY_ENTER});
  EXPECT_EQ(Text(8, u'7'), number.buffer) << "typed one by one into the field's capacity";
}

// The compare's second name, the treespec in Edit mode, the destination fields and the menu
// file's field hold a path their caller put there: a path of this system typed or pasted first takes its place, where a
// name typed first is added to it (or replaces the highlighted last component).
TEST_F(Editor, APathOfThisSystemTakesThePlaceOfAPreset) {
  const struct {
    const char* name;
    WORD kind;
    int highlight;  // the highlight option, and the default flag with it
    Text text;
    Text clipboard;
    Keys keys;
    Text want;
  } cases[] = {
      {"typed on the folder", HIST_COMPARE, 0, u"C:\\w\\", u"", typed(u"/tmp/b"), u"/tmp/b"},
      {"the home folder", HIST_COMPARE, 0, u"C:\\w\\", u"", typed(u"~/b"), u"~/b"},
      {"a name goes on the folder", HIST_COMPARE, 0, u"C:\\w\\", u"", typed(u"b.txt"), u"C:\\w\\b.txt"},
      {"typed on the highlighted name", HIST_COMPARE, 1, u"C:\\w\\a.BAK", u"", typed(u"/tmp/b"), u"/tmp/b"},
      {"a name replaces the highlighted one", HIST_COMPARE, 1, u"C:\\w\\a.BAK", u"", typed(u"b.txt"), u"C:\\w\\b.txt"},
      {"pasted on the folder", HIST_COMPARE, 0, u"C:\\w\\", u"/tmp/p", Keys{keyCtrlChar(u'V')}, u"/tmp/p"},
      {"pasted on the highlighted name", HIST_COMPARE, 1, u"C:\\w\\a.BAK", u"~/p", Keys{KEY_SHIFT_INSERT}, u"~/p"},
      {"a pasted name goes on the folder", HIST_COMPARE, 0, u"C:\\w\\", u"p.txt", Keys{keyCtrlChar(u'V')}, u"C:\\w\\p.txt"},
      {"not once the text was edited", HIST_COMPARE, 0, u"C:\\w\\", u"", Keys{KEY_BACKSPACE} + typed(u"/x"), u"C:\\w/x"},
      {"the treespec's own field", HIST_TREESPEC, 0, u"C:\\w\\", u"", typed(u"/usr/share"), u"/usr/share"},
      {"a name there goes on", HIST_TREESPEC, 0, u"C:\\w\\", u"", typed(u"x"), u"C:\\w\\x"},
      {"a path picked from the history goes on", HIST_DESTPATH, 0, u"C:\\last", u"", Keys{KEY_UP, KEY_ENTER} + typed(u"/x"), u"T:\\dst\\x"},
      {"the destination shown plainly", HIST_DESTPATH, 0, u"C:\\last", u"", typed(u"/tmp/b"), u"/tmp/b"},
      {"a folder goes on the destination", HIST_DESTPATH, 0, u"C:\\last", u"", typed(u"\\sub"), u"C:\\last\\sub"},
      {"a destination pasted", HIST_DESTPATH, 0, u"C:\\last", u"~/p", Keys{keyCtrlChar(u'V')}, u"~/p"},
      {"the link's target", HIST_LINKDEST, 0, u"C:\\last", u"", typed(u"~/l"), u"~/l"},
      {"an edit called again goes on", HIST_DESTPATH, 0, u"/tmp\u0001", u"", typed(u"/x"), u"/tmp/x"},
      {"the menu file's path", HIST_MENUFILE, 0, u"C:\\q\\QDR.QAM", u"", typed(u"~/my.qam"), u"~/my.qam"},
  };
  histAddItem(HIST_DESTPATH, u"T:\\dst");
  for (const auto& c : cases) {
    gConfig.fHighlightDefault = BYTE(c.highlight);
    if (!c.clipboard.empty()) ::ClipboardText(1, c.clipboard.c_str(), int(c.clipboard.size()) + 1, 0, nullptr);
    Run r = edit(c.kind, c.text, 40, c.keys + Keys{KEY_ENTER}, 'x', 2, c.kind == HIST_TREESPEC ? 1 : c.highlight);
    EXPECT_EQ(KEY_ENTER, r.key) << c.name;
    EXPECT_EQ(c.want, r.buffer) << c.name;
  }
  gConfig.fHighlightDefault = 0;
}

TEST_F(Editor, FuzzyPatternsCycleBackToTheWords) {
  const Text steps[] = {u"*one*two*.*", u"*one*.*,*two*.*", u"*o*n*e*.*,*t*w*o*.*", u"one two"};
  Keys keys;
  for (int i = 0; i < 4; ++i) {
    keys.push_back(KEY_F5);
    Run r = edit(HIST_FILESPEC, u"one two", 40, keys + Keys{KEY_ENTER});
    EXPECT_EQ(steps[i], r.buffer) << i;
  }
}

TEST_F(Editor, KeysThatEndTheInputOrAidTheField) {
  const struct {
    const char* name;
    WORD kind;
    Text text;
    int mask;
    Keys keys;
    KEYCODE wantKey;
    Text wantBuffer;
    Text wantKept;  // the newest entry of the kind's history, when the case keeps one
  } cases[] = {
      {"Esc writes nothing back", HIST_FILENAME, u"abc", 0, typed(u"x") + Keys{KEY_ESC}, KEY_ESC, u"abc" + Text(17, u' '), u""},
      {"Ctrl+Enter ends with the text", HIST_FILENAME, u"abc", 0, typed(u"x") + Keys{KEY_CTRL_ENTER}, KEY_CTRL_ENTER, u"abcx", u""},
      {"Ctrl+Backslash ends", HIST_FILENAME, u"abc", 0, Keys{KEY_CTRL_BACKSLASH}, KEY_CTRL_BACKSLASH, u"abc", u""},
      {"a function key of the mask ends", HIST_FILENAME, u"abc", EditFKey(9), Keys{KEY_F9}, KEY_F9, u"abc", u""},
      {"a function key outside the mask does not", HIST_FILENAME, u"abc", EditFKey(7), Keys{KEY_F9, KEY_ENTER}, KEY_ENTER,
       u"abc", u""},
      {"Shift+F5 ends a Treespec field", HIST_TREESPEC, u"abc", 0, Keys{KEY_SHIFT_F5}, KEY_SHIFT_F5, u"abc", u""},
      {"Shift+F5 elsewhere does nothing", HIST_FILENAME, u"abc", 0, Keys{KEY_SHIFT_F5, KEY_ENTER}, KEY_ENTER, u"abc", u""},
      {"the menu line ends with Down", HIST_MENULINE, u"cmd", 0, Keys{KEY_DOWN}, KEY_DOWN, u"cmd", u""},
      {"F5 makes a filter a pattern", HIST_FILESPEC, u"one", 0, Keys{KEY_F5, KEY_ENTER}, KEY_ENTER, u"*one*.*", u""},
      {"F5 of a pattern-mode filter does nothing", HIST_FILESPEC, u"a+b", EDIT_REGEX_FIELD, Keys{KEY_F5, KEY_ENTER},
       KEY_ENTER, u"a+b", u""},
      {"Alt+Up keeps the text and goes on", HIST_FILENAME, u"", 0, typed(u"abc") + Keys{KEY_ALT_UP, KEY_ESC}, KEY_ESC,
       u"abc", u"abc"},
      {"Ctrl+Insert copies", HIST_FILENAME, u"ab", 0, Keys{KEY_CTRL_INSERT, keyCtrlChar(u'V'), KEY_ENTER}, KEY_ENTER,
       u"abab", u""},
      {"Ctrl+C copies", HIST_FILENAME, u"ab", 0, Keys{keyCtrlChar(u'C'), keyCtrlChar(u'V'), KEY_ENTER}, KEY_ENTER, u"abab",
       u""},
      {"Shift+Delete cuts", HIST_FILENAME, u"ab", 0, Keys{KEY_SHIFT_DELETE} + typed(u"x") + Keys{KEY_SHIFT_INSERT, KEY_ENTER},
       KEY_ENTER, u"xab", u""},
      {"Ctrl+X cuts", HIST_FILENAME, u"ab", 0, Keys{keyCtrlChar(u'X'), keyCtrlChar(u'V'), keyCtrlChar(u'V'), KEY_ENTER},
       KEY_ENTER, u"abab", u""},
      {"Ctrl+Right moves by words", HIST_FILENAME, u"one two", 0, Keys{KEY_HOME, KEY_CTRL_RIGHT} + typed(u"X") + Keys{KEY_ENTER},
       KEY_ENTER, u"one Xtwo", u""},
      {"no word moves where the text stays in place", HIST_NONE, u"one two", 0,
       Keys{KEY_CTRL_LEFT} + typed(u"X") + Keys{KEY_ENTER}, KEY_ENTER, u"one twoX", u""},
      {"Tab types itself in a batch mask", HIST_BATCHMASK, u"a", 0, Keys{KEY_TAB} + typed(u"b") + Keys{KEY_ENTER}, KEY_ENTER,
       u"a\tb", u""},
      {"a control character is typed in a batch mask", HIST_BATCHMASK, u"a", 0, Keys{2, KEY_ENTER}, KEY_ENTER, u"a\u0002",
       u""},
      {"an unclaimed Alt+F3 is ignored", HIST_FILENAME, u"a", 0, Keys{KEY_ALT_F3} + typed(u"b") + Keys{KEY_ENTER}, KEY_ENTER,
       u"ab", u""},
      {"Tab ends a destination", HIST_DESTPATH, u"a", 0, Keys{KEY_SHIFT_TAB}, KEY_SHIFT_TAB, u"a" + Text(19, u' '), u""},
  };
  for (const auto& c : cases) {
    histFreeAll();
    gwEditRememberedCursor = 0;
    Run r = edit(c.kind, c.text, 20, c.keys, 'x', 2, 0, c.mask);
    EXPECT_EQ(c.wantKey, r.key) << c.name;
    EXPECT_EQ(c.wantBuffer, r.buffer) << c.name;
    if (!c.wantKept.empty()) {
      ASSERT_FALSE(history(c.kind).empty()) << c.name;
      EXPECT_EQ(c.wantKept, history(c.kind).front()) << c.name;
    }
  }
  gwEditRememberedCursor = 0;
}

// Ctrl+C and Ctrl+X act on what is selected (a Shift selection or a highlighted default) before
// any other stage drops it; as bookmark keys that find no bookmark they act the same, and Ctrl+V
// then pastes as it does without the option: over the highlighted default.
TEST_F(Editor, ClipboardLettersActOnTheSelection) {
  const Keys selectAb{KEY_HOME, KEY_SHIFT_RIGHT, KEY_SHIFT_RIGHT};
  const struct {
    const char* name;
    BYTE bookmarks;
    BYTE highlight;
    Text text;
    Keys keys;
    Text want;
  } cases[] = {
      {"Ctrl+C copies the selection", 0, 0, u"abcdef", selectAb + Keys{keyCtrlChar(u'C'), KEY_END, keyCtrlChar(u'V')},
       u"abcdefab"},
      {"Ctrl+X cuts the selection", 0, 0, u"abcdef", selectAb + Keys{keyCtrlChar(u'X'), KEY_END, keyCtrlChar(u'V')},
       u"cdefab"},
      {"Ctrl+C keeps a highlighted default", 0, 1, u"abc", Keys{keyCtrlChar(u'C'), KEY_END, keyCtrlChar(u'V')},
       u"abcabc"},
      {"as a bookmark key Ctrl+C copies the selection", 1, 0, u"abcdef",
       selectAb + Keys{keyCtrlChar(u'C'), KEY_END, keyCtrlChar(u'V')}, u"abcdefab"},
      {"as a bookmark key Ctrl+X cuts the selection", 1, 0, u"abcdef",
       selectAb + Keys{keyCtrlChar(u'X'), KEY_END, keyCtrlChar(u'V')}, u"cdefab"},
      {"as a bookmark key Ctrl+V replaces a highlighted default", 1, 1, u"abc",
       Keys{KEY_CTRL_INSERT, keyCtrlChar(u'V'), keyCtrlChar(u'V')}, u"abcabc"},
  };
  for (const auto& c : cases) {
    gConfig.fHistoryBookmarks = c.bookmarks;
    gConfig.fHighlightDefault = c.highlight;
    ::ClipboardText(1, u"-", 2, 0, nullptr);
    Run r = edit(HIST_VOLNAME, c.text, 20, c.keys + Keys{KEY_ENTER}, 'x', 2, c.highlight);
    EXPECT_EQ(c.want, r.buffer) << c.name;
  }
  gConfig.fHistoryBookmarks = 0;
  gConfig.fHighlightDefault = 0;
}

// A field that keeps its text in place takes no character past its capacity, however it was
// filled: the last character stays and the key beeps.
TEST_F(Editor, AFullFieldInPlaceKeepsItsLastCharacter) {
  ::ClipboardText(1, u"abcde", 6, 0, nullptr);
  const struct {
    const char* name;
    WORD insert;
    Keys keys;
  } cases[] = {
      {"typed in insert mode", 1, typed(u"abcdef")},
      {"typed in overwrite mode", 0, typed(u"abcdef")},
      {"pasted, then typed", 1, Keys{keyCtrlChar(u'V')} + typed(u"f")},
  };
  for (const auto& c : cases) {
    conHeadlessReset(100, 30);
    ghConOut = GetStdHandle(STD_OUTPUT_HANDLE);
    gfInsertMode = c.insert;
    Run r = edit(HIST_NONE, u"", 5, c.keys + Keys{KEY_ENTER});
    EXPECT_EQ(u"abcde", r.buffer) << c.name;
    EXPECT_EQ(1u, conHeadlessBeeps()) << c.name;
  }
  gfInsertMode = 1;
  histAddItem(HIST_VOLNAME, u"abcde");
  Run picked = edit(HIST_VOLNAME, u"", 5, Keys{KEY_UP, KEY_ENTER} + typed(u"f") + Keys{KEY_ENTER});
  EXPECT_EQ(u"abcde", picked.buffer) << "a picked text that fills the field";
  // At the screen's edge the cursor needs a column of the screen behind the text: the field
  // scrolls by one.
  Run atEdge = edit(HIST_VOLNAME, u"", 5, Keys{KEY_UP, KEY_ENTER, KEY_ENTER}, 'x', 2, 0, 0, WORD(gnCols - 5));
  EXPECT_EQ(u"abcde", atEdge.buffer);
  EXPECT_EQ(u"bcde ", consoleText(20, WORD(gnCols - 5), 5));
}

// F4 in a menu line fetches the last directory; before there is one it leaves the line alone.
TEST_F(Editor, NoLastDirectoryLeavesTheMenuLine) {
  gszLastDirectory[0] = 0;
  EXPECT_EQ(u"cmd", edit(HIST_MENULINE, u"cmd", 20, Keys{KEY_F4, KEY_ENTER}).buffer);
  wcscpy(gszLastDirectory, u"C:\\work");
  EXPECT_EQ(u"C:\\work", edit(HIST_MENULINE, u"cmd", 20, Keys{KEY_F4, KEY_ENTER}).buffer);
  gszLastDirectory[0] = 0;
}

// A masked answer shows each of its characters as '*', a blank too, however it is drawn.
TEST_F(Editor, AMaskedAnswerHidesItsBlanks) {
  for (WORD insert : {1, 0}) {
    gfInsertMode = insert;
    Run r = edit(HIST_MENUSECRET, u"", 20, typed(u"a b") + Keys{KEY_HOME, KEY_END, KEY_ENTER}, '*');
    EXPECT_EQ(u"a b", r.buffer);
    EXPECT_EQ(u"*** ", consoleText(20, 10, 4)) << "insert " << insert;
  }
  gfInsertMode = 1;
}

// The aids read the panes through the editor's hooks; these stand for a file window with an entry
// under the cursor and, on a split screen, another pane with its own entry, spell text and filter.
class EditorWithPanes : public Editor {
 protected:
  void SetUp() override {
    Editor::SetUp();
    saved = gEditAids;
    gEditAids.entry = [](int which, EDITENTRY* out) {
      if (which == 1 && !gUi.split) return false;
      *out = which == 0 ? EDITENTRY{u"my file.txt", 1234, u" 05.03.26"} : EDITENTRY{u"other.doc", 1, u"01.01.26"};
      return true;
    };
    gEditAids.hasFileList = [] { return true; };
    gEditAids.paneText = [](int pane, EditPaneText what) -> std::u16string {
      if (pane == 0) return what == EDIT_PANE_FILESPEC ? u"*.c" : u"spell0";
      return what == EDIT_PANE_FILESPEC ? u"*.h" : what == EDIT_PANE_SPELL_TEXT ? u"spell1" : u"D:\\other\\dir";
    };
  }
  void TearDown() override {
    gEditAids = saved;
    gUi.split = 0;
    Editor::TearDown();
  }
  EDITAIDS saved{};
};

// Tab and Shift+Tab in a filter field step through the forms of the default and the cursor entry.
TEST_F(EditorWithPanes, TabFormsOfAFilter) {
  const struct {
    Keys keys;
    Text want;
  } cases[] = {
      {Keys{KEY_TAB}, u"\"my file.txt\""},
      {Keys{KEY_TAB, KEY_TAB}, u"\"my file.*\""},
      {Keys{KEY_TAB, KEY_TAB, KEY_TAB}, u"*.txt"},
      {Keys{KEY_TAB, KEY_TAB, KEY_TAB, KEY_TAB}, u"=s1234"},
      {Keys{KEY_SHIFT_TAB}, u"=05.03.26"},
      {Keys{KEY_TAB, KEY_SHIFT_TAB}, u"=05.03.26"},
      {Keys(6, KEY_TAB), u"\"my file.txt\""},
  };
  for (const auto& c : cases) {
    Run r = edit(HIST_FILESPEC, u"my file.txt", 40, c.keys + Keys{KEY_ENTER}, 'x', 2, 1);
    EXPECT_EQ(c.want, r.buffer) << c.keys.size() << " keys";
  }
}

// F8 brings the other pane's entry, spell text and filter in turn, and names the next on the
// message row; without a split screen it does nothing.
TEST_F(EditorWithPanes, TheOtherPanesTexts) {
  EXPECT_EQ(u"*.x", edit(HIST_FILESPEC, u"*.x", 20, Keys{KEY_F8, KEY_ENTER}).buffer);
  gUi.split = 1;
  const Text want[] = {u"other.doc", u"spell1", u"*.h", u"other.doc"};
  const Text next[] = {u"Spell ", u"filter", u"file  ", u"Spell "};
  for (int n = 1; n <= 4; ++n) {
    Run r = edit(HIST_FILESPEC, u"*.x", 20, Keys(size_t(n), KEY_F8) + Keys{KEY_ENTER});
    EXPECT_EQ(want[n - 1], r.buffer) << n;
    EXPECT_EQ(next[n - 1], consoleText(gyMsg, 45, 6)) << n;
  }
  EXPECT_EQ(u"aother.doc", edit(HIST_FILENAME, u"a", 20, Keys{KEY_F8, KEY_ENTER}).buffer) << "a name field";
}

// Tab in the execute line puts in the cursor entry's name (quoted when it holds a blank); in
// overwrite mode the text behind the name stays. F4 and F6 of a filter insert the pane's texts.
TEST_F(EditorWithPanes, NamesAndPaneTextsGoInAtTheCursor) {
  EXPECT_EQ(u"ls \"my file.txt\"", edit(HIST_EXECUTE, u"ls", 40, typed(u" ") + Keys{KEY_TAB, KEY_ENTER}).buffer);
  EXPECT_EQ(u"*.cspell0", edit(HIST_FILESPEC, u"", 40, Keys{KEY_F4, KEY_F6, KEY_ENTER}).buffer);
  gfInsertMode = 0;
  Run over = edit(HIST_EXECUTE, u"ab cdefghijklmnop", 40, Keys{KEY_HOME, KEY_TAB, KEY_ENTER}, 'x', 4);
  EXPECT_EQ(u"\"my file.txt\"mnop", over.buffer) << "the text ends at its length, which the name kept";
  gfInsertMode = 1;
  const Keys selectLastWord{KEY_SHIFT_LEFT, KEY_SHIFT_LEFT, KEY_SHIFT_LEFT, KEY_TAB, KEY_ENTER};
  EXPECT_EQ(u"abc \"my file.txt\"", edit(HIST_QLIST, u"abc def", 40, selectLastWord).buffer) << "the name replaces a selection";
  gEditAids.hasFileList = [] { return false; };
  gEditAids.entry = [](int, EDITENTRY*) { return false; };
  EXPECT_EQ(u"abc def", edit(HIST_QLIST, u"abc def", 40, selectLastWord).buffer) << "without a file list the selection stays";
}

// Tab and Shift+Tab in the Treespec field step through the logged folders that begin with what
// was typed before the first Tab; another key ends the series, and the next Tab starts a new one
// from the text then in the field.
TEST_F(EditorWithPanes, CompletionKeepsItsPrefixForTheSeries) {
  static std::vector<std::pair<Text, int>> asked;
  asked.clear();
  gEditAids.completeDirectory = [](const WCHAR* query, int length, bool backwards) -> std::u16string {
    asked.push_back({Text(query).substr(0, size_t(length)), backwards ? -1 : 1});
    return backwards ? u"C:\\ab" : u"C:\\abc\\d";
  };
  Run r = edit(HIST_TREESPEC, u"", 40, typed(u"C:\\a") + Keys{KEY_TAB, KEY_SHIFT_TAB, KEY_BACKSPACE, KEY_TAB, KEY_ENTER});
  EXPECT_EQ(u"C:\\abc\\d", r.buffer);
  const std::vector<std::pair<Text, int>> want = {{u"C:\\a", 1}, {u"C:\\a", -1}, {u"C:\\a", 1}};
  EXPECT_EQ(want, asked);
}

}  // namespace
