/*
 * Runs the viewer's lexers over short UTF-16 texts and compares their output with expected
 * strings, one letter for each unit's code and one digit for its fold mark. A LexerLanguage
 * supplies the definition and style set, lexerRun calls the lexer through it and turns both output
 * buffers into text, and the table tests compare that text row by row. The last two tests call
 * keyword lookup, number scanning and the operator check directly. Each test builds its own
 * languages, so none depends on the order in which tests run.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "viewer/lexers.h"
#include "viewer/syntaxdefs.h"

namespace {

// A language of the test's own, without definition files: its delimiters, a style set whose
// categories all name style 1 (the preprocessor's only when asked), keyword class 0 on style 2
// and the words of keyword classes 0 and 5.
struct LexerLanguage {
  LANGDEF lang{};
  std::unique_ptr<STYLESET> set = std::make_unique<STYLESET>();
  LexerLanguage(const char16_t* name, const char16_t* line, const char16_t* start, const char16_t* end, LEXERFN lexer,
                bool preprocessor = true) {
    // The length plus one copies the terminating zero too, here and for the three delimiters. An
    // empty delimiter therefore arrives as an empty string, which is how a test says that the
    // language has no block comments.
    std::char_traits<char16_t>::copy(lang.name, name, std::char_traits<char16_t>::length(name) + 1);
    std::char_traits<char16_t>::copy(lang.commentLine, line, std::char_traits<char16_t>::length(line) + 1);
    std::char_traits<char16_t>::copy(lang.commentStart, start, std::char_traits<char16_t>::length(start) + 1);
    std::char_traits<char16_t>::copy(lang.commentEnd, end, std::char_traits<char16_t>::length(end) + 1);
    lang.lexer = lexer;
    memset(set->categoryStyle, 1, sizeof set->categoryStyle);
    // Slot 11 matches the position of 'p' in the letter table of lexerCodeLetter, code 211.
    // Without a style there the C-family lexer reads no directives: "#if x" gives ".KK..", so the
    // "if" becomes an ordinary keyword.
    if (!preprocessor) set->categoryStyle[11] = kNoStyle;
    memset(set->keywordStyle, kNoStyle, sizeof set->keywordStyle);
    memset(set->markupSlotStyle, kNoStyle, sizeof set->markupSlotStyle);
    // Only class 0 has a style at first, so words added to another class get no code from
    // vwKeywordCode until a test sets that class's style too.
    set->keywordStyle[0] = 2;
    addWords(0, u"if else get-item");
    addWords(5, u"notes");
  }
  // Takes one or more words separated by blanks and sorts the list again after each addition, so a
  // test may add words at any point before it runs a lexer or looks a word up.
  void addWords(int list, const std::u16string& words) {
    vwAddKeywords(&set->keywords[list], words.c_str(), 0, words.size());
    vwSortKeywords(&set->keywords[list]);
  }
};

// Codes as letters: '.' none, c comment, l line comment, d doc comment, L line doc comment,
// k doc keyword, s string, h character, v verbatim, r raw string, n number, o operator,
// p preprocessor, K a keyword; the PowerShell style ids as digits and letters from 1.
char lexerCodeLetter(BYTE c) {
  if (c == 0) return '.';
  // The leading '0' is never returned, since code 0 has already left as '.'; it makes the index
  // equal the style id, so 14 reads 'E' and 16 reads 'G'.
  if (c < 200) return "0123456789ABCDEFGH"[c];
  // Must come before the table below, which has no letters for keyword codes. All classes collapse
  // into 'K', so a table row can't tell which class matched;
  // KeywordCodeTakesTheFirstClassWithAStyle checks the numbers instead.
  if (c >= SC_KEYWORD && c < 230) return 'K';
  return "cldLkshvrnop?"[c - 200];
}

// The codes of a text as letters and its fold marks as digits.
std::pair<std::string, std::string> lexerRun(const LexerLanguage& l, const std::u16string& text) {
  // Both buffers start zeroed, so a unit the lexer leaves alone reads as '.' and '0' instead of
  // stale data.
  std::vector<BYTE> codes(text.size() + 1), marks(text.size() + 1);
  l.lang.lexer(&l.lang, l.set.get(), text.c_str(), text.size(), codes.data(), marks.data());
  std::string letters, digits;
  for (size_t i = 0; i < text.size(); ++i) {
    letters += lexerCodeLetter(codes[i]);
    // In the expected strings 1 stands on the first unit of a block and 2 on its last: "(* a\n*)
    // x" gives "100000200", with the 2 on the closing parenthesis.
    digits += char('0' + marks[i]);
  }
  return {letters, digits};
}

// The codes, and the marks where given, need one character for each UTF-16 unit of the text, line
// breaks included: CR LF takes two, a backslash before it a third.
struct LexerCase {
  const char* what;
  const char16_t* text;
  const char* codes;
  const char* marks;  // null: not looked at
};

// The rows vary the delimiters while the lexer stays the same. Braces mark a block even on one
// line, but a comment must span lines to do so. "get-item" is in the word list, yet the hyphen
// splits it here into two unlisted words.
TEST(Lexers, GenericLexerFollowsTheLanguageDelimiters) {
  const LexerLanguage quote(u"vb", u"'", u"", u"", vwLexGeneric);
  const LexerLanguage star(u"cobol", u"*", u"", u"", vwLexGeneric);
  const LexerLanguage pascal(u"pascal", u"//", u"(*", u"*)", vwLexGeneric);
  const LexerLanguage words(u"words", u"#", u"BEGIN", u"END", vwLexGeneric);
  // The rows refer to the languages above instead of copying them, as a LexerLanguage holds a
  // unique_ptr and can't be copied.
  const struct {
    const LexerLanguage& language;
    LexerCase c;
  } cases[] = {
      {quote, {"a quote that begins line comments makes no strings", u"x = 'a'", "..o.lll", nullptr}},
      {star, {"a star comment counts only at a line's start", u"a * b\n  * c", "..o.....lll", nullptr}},
      {pascal, {"a block comment over lines is a block", u"(* a\n*) x", "ccccccc..", "100000200"}},
      {pascal, {"a block comment on one line is no block", u"(* a *)", "ccccccc", "0000000"}},
      {pascal, {"an unclosed block comment runs to the end", u"x (* a", "..cccc", nullptr}},
      {words, {"delimiters match without case", u"begin x End y", "ccccccccccc..", nullptr}},
      {words, {"keywords without case, not inside words", u"IF iffy else", "KK......KKKK", nullptr}},
      {words, {"numbers only at a word's start", u"x1 2.5e-3 0x1F", "...nnnnnn.nnnn", nullptr}},
      {words, {"an escaped quote stays inside the string", u"\"a\\\"b\" c", "ssssss..", nullptr}},
      {words, {"a quote without partner on its line is plain", u"'a\n'b'", "...hhh", nullptr}},
      {words, {"braces mark blocks", u"{x}", "o.o", "102"}},
      {words, {"a keyword with an operator character is never found", u"get-item", "...o....", nullptr}},
  };
  for (const auto& [language, c] : cases) {
    const auto [codes, marks] = lexerRun(language, c.text);
    EXPECT_EQ(codes, c.codes) << c.what;
    if (c.marks) {
      EXPECT_EQ(marks, c.marks) << c.what;
    }
  }
}

TEST(Lexers, CFamilyLexerReadsDirectivesLiteralsAndTemplates) {
  const LexerLanguage c(u"c", u"//", u"/*", u"*/", vwLexCFamily);
  const LexerLanguage plainC(u"c", u"//", u"/*", u"*/", vwLexCFamily, false);
  const LexerLanguage js(u"javascript", u"//", u"/*", u"*/", vwLexCFamily);
  const LexerLanguage cs(u"CS", u"//", u"/*", u"*/", vwLexCFamily);
  // In the first raw string row the inner parenthesis and quote don't close the literal, because
  // the delimiter d is missing between them. Past 16 delimiter units, the R turns plain and an
  // ordinary string starts at the quote.
  const LexerLanguage cpp(u"cpp", u"//", u"/*", u"*/", vwLexCFamily);
  const LexerLanguage go(u"go", u"//", u"/*", u"*/", vwLexCFamily);
  const struct {
    const LexerLanguage& language;
    LexerCase c;
  } cases[] = {
      {c, {"a directive goes on after a backslash and a line break", u"#define A \\\r\n  B\nx", "pppppppppppppppp..",
           nullptr}},
      {c, {"a directive after blanks at a line's start", u"  #if x", "..ppppp", nullptr}},
      {c, {"a directive ends before its comment", u"#if x /* c */", "ppppppccccccc", nullptr}},
      {c, {"a '#' inside a line is plain", u"x #y", "....", nullptr}},
      {plainC, {"no preprocessor style: no directive", u"#if x", ".KK..", nullptr}},
      {c, {"no template strings in C", u"`a`", "...", nullptr}},
      {js, {"a template string over lines is a block", u"`a\nb`", "rrrrr", "10002"}},
      {c, {"an escaped quote in a character literal", u"'\\''", "hhhh", nullptr}},
      {c, {"a backslash before CR LF continues a string", u"\"a\\\r\nb\"", "sssssss", nullptr}},
      {c, {"numbers with a leading dot, members without", u".5f a.b", "nnn..o.", nullptr}},
      {c, {"a doc comment over lines is a block", u"/** a\n */", "ddddddddd", "100000002"}},
      {cs, {"an interpolated verbatim string takes doubled quotes", u"$@\"a\"\"b\" x", "vvvvvvvv..", nullptr}},
      {cs, {"an unclosed interpolated string runs to the line end", u"$\"a\nx", "sss..", nullptr}},
      {c, {"no C# forms outside C#", u"@\"a\"", ".sss", nullptr}},
      {c, {"line comments: '///' and '//!' are doc comments, '////' is not", u"/// a\n//! b\n//// c", "LLLLL.LLLLL.llllll", nullptr}},
      {c, {"doc comment keywords after '@' or a backslash, not inside words", u"/** @param x\\n a@b */", "ddddkkkkkkddddddddddd", nullptr}},
      {c, {"'/*!' opens a doc comment, '/**/' is a plain one", u"/*! a */ /**/", "dddddddd.cccc", nullptr}},
      {c, {"an unclosed comment runs to the end", u"x /* a\nb", "..cccccc", "00100002"}},
      {cpp, {"a raw string ends at its delimiter only", u"R\"d(a)\"b)d\" x", "rrrrrrrrrrr..", nullptr}},
      {cpp, {"a raw string over lines is a block", u"u8R\"(a\nb)\";", "rrrrrrrrrro", "10000000020"}},
      {cpp, {"an unclosed raw string runs to the end", u"R\"(a", "rrrr", nullptr}},
      {cpp,
       {"a raw string delimiter of more than 16 units is none", u"R\"abcdefghijklmnopq(a)abcdefghijklmnopq\"",
        ".sssssssssssssssssssssssssssssssssssssss", nullptr}},
      {c, {"no raw strings in C", u"R\"(a)\"", ".sssss", nullptr}},
      {c, {"prefixed literals", u"L\"a\" u'b' U\"c\" u8\"d\" Lx\"e\" LUX\"f\"", "ssss.hhhh.ssss.sssss.sssss....sss", nullptr}},
      {cs, {"a C# raw string of three quotes over lines is a block", u"\"\"\"a\"\"\nb\"\"\" x", "vvvvvvvvvvv..", "1000000000200"}},
      {cs, {"verbatim and interpolated prefixes", u"@\"a\\\" $$x @@\"", "vvvvv......vv", nullptr}},
      {go, {"a Go raw string takes no escapes", u"`a\\` x`", "rrrr..r", nullptr}},
      {js, {"a template string takes escapes", u"`a\\` x`", "rrrrrrr", nullptr}},
      {c, {"identifiers hold '$' and letters past ASCII", u"a$b if \u00e9if if2 {}", "....KK.........oo", "00000000000000012"}},
  };
  for (const auto& [language, lc] : cases) {
    const auto [codes, marks] = lexerRun(language, lc.text);
    EXPECT_EQ(codes, lc.codes) << lc.what;
    if (lc.marks) {
      EXPECT_EQ(marks, lc.marks) << lc.what;
    }
  }
}

// Codes here are the lexer's own style ids, not the shared codes from 200 up. Unlike in the
// generic lexer, a hyphen belongs to a word, so "Get-Item" is found in class 0 and gives eight 8s.
// A string over two lines gets no fold marks, while a here-string does.
TEST(Lexers, PowerShellLexerWritesItsOwnStyles) {
  LexerLanguage ps(u"powershell", u"#", u"<#", u"#>", vwLexPowerShell);
  const LexerCase cases[] = {
      {"variables: scoped, automatic and braced", u"$env:Path $$ ${a b} $x:", "555555555.55.555555.556", nullptr},
      {"a braced variable stops before a line feed", u"${a\nb}", "555.76", "000002"},
      {"a here-string runs to its closing line", u"@\"\nx\n \"@ y", "EEEEEEEE.7", "1000000200"},
      {"a here-string header with text after it is no here-string", u"@' x", ".333", nullptr},
      {"numbers", u"1.5 .5 0x1F", "444.44.4444", nullptr},
      {"words hold hyphens", u"-eq a-b Get-Item", "777.777.88888888", nullptr},
      {"doubled single quotes stay in the string", u"'it''s'", "3333333", nullptr},
      {"a backquote escapes a double quote", u"\"a`\"b\"", "222222", nullptr},
      {"help keywords after a blank only", u"<#\n.notes a.notes #>", "DDDGGGGGGDDDDDDDDDDD", "10000000000000000002"},
      {"a string runs over lines", u"\"a\nb\"", "22222", "00000"},
      {"comments to the line end", u"x # y\nz", "7.111.7", nullptr},
      {"automatic variables of one sign", u"$? $^ $_", "55.55.55", nullptr},
      {"an unclosed block comment and here-string run to the end", u"<# a\n@'\nb", "DDDDDDDDD", "100000002"},
      {"an unclosed here-string runs to the end", u"@'\nb\n'@x", "FFFFFFF7", "10000020"},
      {"operators and braces", u"{ a += 1 }", "6.7.66.4.6", "1000000002"},
      {"the keyword classes", u"if ls gci fn mine other", "88.99.AAA.BB.CCCC.77777", nullptr},
      {"a hyphen before a letter begins a word", u"-not - 1 -", "7777.6.4.6", nullptr},
  };
  // Classes 1 to 4 have no entry in keywordStyle, yet their words come out as 9, A, B and C: this
  // lexer doesn't depend on those styles. A word in no class, such as "other", stays 7.
  ps.addWords(1, u"ls");
  ps.addWords(2, u"gci");
  ps.addWords(3, u"fn");
  ps.addWords(4, u"mine");
  for (const LexerCase& c : cases) {
    const auto [codes, marks] = lexerRun(ps, c.text);
    EXPECT_EQ(codes, c.codes) << c.what;
    if (c.marks) {
      EXPECT_EQ(marks, c.marks) << c.what;
    }
  }
}

TEST(Lexers, KeywordCodeTakesTheFirstClassWithAStyle) {
  LexerLanguage l(u"x", u"#", u"", u"", vwLexGeneric);
  l.addWords(1, u"both");
  l.addWords(2, u"both");
  const std::u16string word = u"Both";
  EXPECT_EQ(vwKeywordCode(l.set.get(), word.c_str(), 0, word.size()), 0) << "no class of the word has a style";
  // The word is now in classes 1 and 2 but only class 2 has a style, so the lookup has to pass
  // over class 1. Once class 1 gets a style as well, the lower class wins, whichever was styled
  // first.
  l.set->keywordStyle[2] = 7;
  EXPECT_EQ(vwKeywordCode(l.set.get(), word.c_str(), 0, word.size()), SC_KEYWORD + 2);
  l.set->keywordStyle[1] = 7;
  EXPECT_EQ(vwKeywordCode(l.set.get(), word.c_str(), 0, word.size()), SC_KEYWORD + 1);
  const std::u16string longWord(128, u'a');
  // Class 0 already has a style, so a result of 0 can only mean that the word was not found, not
  // that its class lacks a style.
  l.addWords(0, longWord);
  EXPECT_EQ(vwKeywordCode(l.set.get(), longWord.c_str(), 0, longWord.size()), 0) << "words of 128 units are never listed";
}

TEST(Lexers, NumbersAndOperators) {
  const struct {
    const char16_t* text;
    // Index just past the number. In "1e+5+" the first sign belongs to the exponent and the second
    // ends the number at 4; in "1e+" no digit follows the sign, so the end is 2. Letters are taken
    // along, as the x in "1'000x" shows.
    size_t end;
  } numbers[] = {{u"1'000x", 6}, {u"1e+5+", 4}, {u"0x1p-3;", 6}, {u"1.e", 3}, {u"1.-2", 1}, {u"1e+", 2}, {u"2'", 1}};
  for (const auto& c : numbers) {
    const std::u16string t = c.text;
    EXPECT_EQ(vwScanNumber(t.c_str(), t.size(), 0), c.end) << std::string(t.begin(), t.end());
  }
  // Compares both ways for every ASCII unit from 1, so an operator missing from the function fails
  // as surely as an extra one. The length 24 leaves out the literal's terminating zero; unit 0 has
  // its own check below.
  for (char16_t u = 1; u < 128; ++u)
    EXPECT_EQ(vwIsOperatorChar(u) != 0, std::char_traits<char>::find("%^&*()-+=|{}[]:;<>,/?!.~", 24, char(u)) != nullptr) << int(u);
  EXPECT_EQ(vwIsOperatorChar(0), 0);
  // U+2212 is the mathematical minus sign: it looks like the ASCII hyphen, but does not count as
  // an operator.
  EXPECT_EQ(vwIsOperatorChar(0x2212), 0);
}

}  // namespace
