// sh lines: the byte form of a line, the split into words and the test for lines that need sh.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launch/shellwords.h"
#include "platform/winerror.h"

namespace {

// Checks the helpers for sh lines on plain strings, with no fixture and no shell started. Two
// tables hold SplitCommandWords and LineNeedsShell to opposite answers: a line that splits into
// words needs no shell, and a line that needs one is refused by the splitter. The ShellScanner
// tests feed text one character at a time and then read the state reached, so each row gets a
// fresh scanner.
TEST(ShellLine, AnyBytesComeBackThroughTheWideForm) {
  // Besides valid UTF-8 the rows hold stray bytes, an encoded surrogate and cut-off sequences. The
  // length 6 keeps the zero byte and the two letters after it, which a plain literal would lose.
  const std::string cases[] = {"plain", "caf\xc3\xa9", "\xff\xfe", "a\xc3", "\xed\xa0\x80", "\xf0\x9f\x98\x80x",
                               std::string("nul\0in", 6), "\xe2\x82"};
  for (const std::string& bytes : cases) EXPECT_EQ(lineToHost(lineFromHost(bytes)), bytes) << bytes;
  EXPECT_EQ(lineFromHost("caf\xc3\xa9"), u"caf\u00e9");
  // 0xFF cannot occur in UTF-8, so it is carried as 0xDC00 + 0xFF = 0xDCFF, a lone low surrogate
  // that lineToHost can turn back into the byte.
  EXPECT_EQ(lineFromHost("\xff"), std::u16string(1, char16_t(0xDCFF)));
}

TEST(ShellLine, PlainLinesSplitAsShReadsThem) {
  struct Case {
    std::string line;
    std::vector<std::string> words;
  };
  // Inside double quotes a backslash escapes only some characters, so \" gives a quote but \x
  // keeps both. An = after the program and a # inside a word are plain text.
  const Case cases[] = {
      {"prog a  b\tc", {"prog", "a", "b", "c"}},
      {"prog 'a b' \"c d\"", {"prog", "a b", "c d"}},
      {"prog 'it'\\''s'", {"prog", "it's"}},
      {"prog \"a\\\"b\\\\c\\$d\"", {"prog", "a\"b\\c$d"}},
      {"prog \"a\\xb\"", {"prog", "a\\xb"}},
      {"prog a\\ b", {"prog", "a b"}},
      {"prog ''", {"prog", ""}},
      {"prog 'new\nline'", {"prog", "new\nline"}},
      {"  prog  ", {"prog"}},
      {"prog a=b", {"prog", "a=b"}},
      {"prog x#y", {"prog", "x#y"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words;
    EXPECT_EQ(SplitCommandWords(c.line, words), 0u) << c.line;
    EXPECT_EQ(words, c.words) << c.line;
    EXPECT_FALSE(LineNeedsShell(c.line)) << c.line;
  }
}

TEST(ShellLine, LinesWithShellSyntaxGoToSh) {
  // Position decides some rows: X=1 before the program is an assignment, and # after a blank
  // starts a comment. cd and exit act on the shell itself, and an open quote or a final backslash
  // leaves the line unfinished.
  const std::string cases[] = {"a | b", "a && b", "a; b", "a > f", "a < f", "(a)",    "echo $HOME", "echo `date`",
                               "ls *.c", "ls ?",  "ls [ab]", "cd ~",  "a\nb", "a # c", "if true; then :; fi",
                               "for x in y", "while x", "case x", "{ a; }", "! a", "X=1 prog", "cd dir", "exit 3", "echo \"$x\"",
                               "prog 'open", "prog \"open", "prog \\"};
  for (const std::string& line : cases) {
    EXPECT_TRUE(LineNeedsShell(line)) << line;
    // The old word shows that a refusal also empties the output.
    std::vector<std::string> words{"left"};
    EXPECT_EQ(SplitCommandWords(line, words), DWORD(ERROR_INVALID_PARAMETER)) << line;
    EXPECT_TRUE(words.empty());
  }
}

TEST(ShellLine, FirstWordKeepsItsPlaceInTheLine) {
  std::string word;
  size_t begin = 0, end = 0;
  ASSERT_TRUE(FirstCommandWord("  'my ed' -n x", word, begin, end));
  EXPECT_EQ(word, "my ed");
  // Two blanks come first, so the word begins at 2; 'my ed' is 7 characters with its quotes, so
  // end is 9, one past the closing quote.
  EXPECT_EQ(begin, 2u);
  EXPECT_EQ(end, 9u);
  EXPECT_FALSE(FirstCommandWord("   ", word, begin, end));
  EXPECT_FALSE(FirstCommandWord("$EDITOR x", word, begin, end));
}

// The scanner's state at the end of a line, and where words begin.
TEST(ShellLine, ScannerFollowsQuotesCommentsAndHereDocuments) {
  struct Case {
    std::u16string text;
    ShellState state;
    bool backquote;
  };
  const Case cases[] = {
      {u"prog ", ShellState::Outside, false},   {u"prog \"a ", ShellState::Double, false},
      {u"prog 'a ", ShellState::Single, false}, {u"prog \"a\\\" ", ShellState::Double, false},
      {u"prog # x ", ShellState::Comment, false}, {u"prog x# ", ShellState::Outside, false},
      {u"prog `x ", ShellState::Outside, true},  {u"prog \"`x '", ShellState::Single, true},
      {u"prog `x` ", ShellState::Outside, false}, {u"cat <<EOF\n", ShellState::HereBody, false},
      {u"cat <<'EOF'\n", ShellState::HereLiteral, false}, {u"cat <<-\"E\"\nbody\n", ShellState::HereLiteral, false},
      {u"cat <<EOF\nx\nEOF\n", ShellState::Outside, false}, {u"cat <<<x\n", ShellState::Outside, false},
      // $(...) starts a fresh state, inside "..." too, nests, and ends at its own ')'.
      {u"prog \"$(x ", ShellState::Outside, false},    {u"prog \"$(x \"", ShellState::Double, false},
      {u"prog \"$(x \"a\" ", ShellState::Outside, false}, {u"prog \"$(x ')' ", ShellState::Outside, false},
      {u"prog \"$(x) ", ShellState::Double, false},    {u"prog $(a (b) ", ShellState::Outside, false},
      {u"prog \"$(a (b)) ", ShellState::Double, false}, {u"prog \"$(a \"$(b ')' ", ShellState::Outside, false},
      {u"prog \"$(a \"$(b) ", ShellState::Double, false}, {u"prog \"$((1+", ShellState::Outside, false},
      {u"prog \"\\$(x ", ShellState::Double, false},  {u"prog '$(x ", ShellState::Single, false},
      {u"prog `a \"$(b '", ShellState::Single, true},   {u"prog `a $(b` ", ShellState::Outside, false},
      {u"prog $(a `b` \"", ShellState::Double, false},  {u"prog \"${x-\"a\"}\"", ShellState::Outside, false},
      {u"prog \"${x-\"a\"} ", ShellState::Double, false},
  };
  for (const Case& c : cases) {
    ShellScanner s;
    for (char16_t ch : c.text) s.put(ch);
    EXPECT_EQ(int(s.state()), int(c.state)) << std::string(c.text.begin(), c.text.end());
    EXPECT_EQ(s.inBackquote(), c.backquote) << std::string(c.text.begin(), c.text.end());
  }
  // A value put right after the opening quote still starts the word; one character later it does
  // not.
  ShellScanner words;
  for (char16_t ch : std::u16string(u"prog \"")) words.put(ch);
  EXPECT_TRUE(words.atWordStart());
  words.put(u'x');
  EXPECT_FALSE(words.atWordStart());
}

TEST(ShellLine, AValueThatWouldEndAHereDocumentIsSeen) {
  ShellScanner s;
  for (char16_t ch : std::u16string(u"cat <<EOF\n")) s.put(ch);
  s.putValue(u"EOF");
  // Until the line ends, more text could follow the value; endLine completes it as EOF alone,
  // which closes the document early.
  s.endLine();
  EXPECT_TRUE(s.valueEndedHereDoc());
}

}  // namespace
