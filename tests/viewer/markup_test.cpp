/*
 * Runs ASCII texts through the markup tokenizer, the reference and JSON scanners and the
 * formatters for XML, JSON and HTML, and compares kinds, end offsets and written lines with
 * tables. Formatter tables go through expectFormats to formatLines, which sets up a StyledFixture,
 * lets the formatter write into its buffer and reads text and style slots back as strings. Scanner
 * tables call their function directly at offset 0. A formatter that returns zero shows up as the
 * single line "FAILED", so refusals stand in the same tables as output.
 */
#include "viewer/markup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Widens unit by unit without decoding, so an offset counted in the char literal is the same
// offset in the UTF-16 text. That holds for ASCII input, which the tables keep to.
std::u16string markupWide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// The formatters write after the U+FEFF and the first marker column, as the build does.
struct StyledFixture {
  STYLEDTEXT st;
  // Leaves U+FEFF at index 0 and the marker column at index 1. lineStart has to be taken between
  // the two later appends: it names the marker column, while contentStart names the unit behind
  // it, index 2.
  explicit StyledFixture(ULONGLONG n) {
    stInit(&st, n);
    stAppend(&st, 0xFEFF, 0);
    st.lineStart = st.length;
    stAppend(&st, u' ', 0);
    st.contentStart = st.length;
  }
  ~StyledFixture() { stFree(&st); }

  // The lines written, marker column first, each as text|slots.
  std::vector<std::string> lines() const {
    // Walks text and styles in step, starting at index 1 to leave out the U+FEFF. For <a>x &amp;
    // y</a> the slots read 01210077777001121: 0 for the marker, 121 for <a>, 00 for x and the
    // blank, 77777 for the reference, 00 for the blank and y, 1121 for the end tag.
    std::vector<std::string> out;
    std::string text, slots;
    for (ULONGLONG i = 1; i < st.length; ++i) {
      if (st.text[i] == u'\r') continue;
      if (st.text[i] == u'\n') {
        out.push_back(text + "|" + slots);
        text.clear();
        slots.clear();
        continue;
      }
      // A unit outside ASCII becomes a single '?', which keeps the text as long as its slots.
      text += st.text[i] < 128 ? char(st.text[i]) : '?';
      // Only the low four bits of the style are shown, one hex digit for each unit.
      slots += "0123456789abcdef"[st.styles[i] & 15];
    }
    // The last line is reported without needing a line feed; output that ends in one gives a
    // further line that is just "|".
    out.push_back(text + "|" + slots);
    return out;
  }
};

using Formatter = int (*)(const WCHAR*, ULONGLONG, STYLEDTEXT*);

// The formatted lines (text|slots), or a single "FAILED".
std::vector<std::string> formatLines(Formatter format, const std::string& source) {
  const std::u16string text = markupWide(source);
  StyledFixture f(text.size());
  // Zero means the text was refused; whatever the formatter had written by then is not looked at.
  if (!format(text.c_str(), text.size(), &f.st)) return {"FAILED"};
  return f.lines();
}

// Cuts each line at its first '|'. Where there is none, find gives npos and substr keeps the whole
// string, so "FAILED" passes through unchanged.
std::vector<std::string> textOnly(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& l : lines) out.push_back(l.substr(0, l.find('|')));
  return out;
}

// The list of lines must not be empty, because expectFormats reads its first entry to choose how
// to compare.
struct MarkupFormatCase {
  const char* name;
  const char* input;
  std::vector<std::string> lines;  // text|slots, text only when the first line has no '|', or "FAILED"
};

void expectFormats(Formatter format, const MarkupFormatCase* cases, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const MarkupFormatCase& c = cases[i];
    const std::vector<std::string> got = formatLines(format, c.input);
    // The first expected line decides for the whole case, so a case gives slots for each of its
    // lines or for none. An expected "FAILED" is compared with the full output, so a text wrongly
    // accepted is reported with its slots.
    const bool withSlots = c.lines[0].find('|') != std::string::npos || c.lines[0] == "FAILED";
    EXPECT_EQ(withSlots ? got : textOnly(got), c.lines) << c.name;
  }
}

// Bits of a mask: kBoth is 1 | 2, and a case runs in each mode whose bit is set.
constexpr int kStrict = 1, kLenient = 2, kBoth = 3;

// A construct whose result depends on the mode has one row for each mode. The malformed rows
// expect an end of 0 and an empty name, so a refused token claims no text.
struct TokenCase {
  const char* name;
  const char* input;
  int modes;
  int kind;
  ULONGLONG end;
  const char* tagName;  // the name range's text
};

TEST(MarkupTokens, EachConstructHasItsKindAndExtent) {
  // The ends are offsets behind the token. In "<!-->-->" the "-->" at offset 2 shares its dashes
  // with the opener and does not count, so the comment ends at 8 and not at 5. In "<a x=b/>" the
  // slash belongs to the unquoted value, which makes the tag a start tag and not an empty one.
  const TokenCase cases[] = {
      {"end of the text", "", kBoth, MK_END, 0, ""},
      {"text up to the next less-than", "ab<c>", kBoth, MK_TEXT, 2, ""},
      {"less-than and a blank", "< a<b>", kLenient, MK_TEXT, 3, ""},
      {"less-than and a digit", "<2", kLenient, MK_TEXT, 2, ""},
      {"less-than, slash and a blank", "</ a>", kLenient, MK_TEXT, 5, ""},
      {"empty name", "<>", kLenient, MK_TEXT, 2, ""},
      {"empty name", "<>", kStrict, MK_MALFORMED, 0, ""},
      {"comment", "<!-- x -->y", kBoth, MK_COMMENT, 10, ""},
      {"comment close inside the opener", "<!-->-->", kBoth, MK_COMMENT, 8, ""},
      {"unclosed comment", "<!-- x", kLenient, MK_COMMENT, 6, ""},
      {"unclosed comment", "<!-- x", kStrict, MK_MALFORMED, 0, ""},
      {"cdata holding markup", "<![CDATA[<a>]]>b", kBoth, MK_CDATA, 15, ""},
      {"unclosed cdata", "<![CDATA[x", kLenient, MK_COMMENT, 10, ""},
      {"unclosed cdata", "<![CDATA[x", kStrict, MK_MALFORMED, 0, ""},
      {"declaration with a subset", "<!DOCTYPE a [<!ENTITY b '>'>]>x", kBoth, MK_DECL, 30, ""},
      {"unclosed declaration", "<!x", kLenient, MK_DECL, 3, ""},
      {"unclosed declaration", "<!x", kStrict, MK_MALFORMED, 0, ""},
      {"instruction", "<?xml v='1'?>x", kBoth, MK_PI, 13, "xml"},
      {"instruction without a target", "<? x ?>", kLenient, MK_COMMENT, 7, ""},
      {"instruction without a target", "<? x ?>", kStrict, MK_MALFORMED, 0, ""},
      {"unclosed instruction", "<?a>b", kLenient, MK_COMMENT, 4, ""},
      {"unclosed instruction at the end", "<?a", kLenient, MK_COMMENT, 3, ""},
      {"unclosed instruction", "<?a>b", kStrict, MK_MALFORMED, 0, ""},
      {"end tag with blanks", "</a >", kBoth, MK_ENDTAG, 5, "a"},
      {"end tag with more after its name", "</a x>", kLenient, MK_ENDTAG, 6, "a"},
      {"end tag with more after its name", "</a x>", kStrict, MK_MALFORMED, 0, ""},
      {"unclosed end tag", "</a", kLenient, MK_TEXT, 3, ""},
      {"unclosed end tag", "</a", kStrict, MK_MALFORMED, 0, ""},
      {"start tag", "<a x='1'>b", kBoth, MK_START, 9, "a"},
      {"empty tag with blanks around =", "<a x = \"1\" />", kBoth, MK_EMPTY, 13, "a"},
      {"no blank between attributes", "<a x='1'y='2'>", kLenient, MK_START, 14, "a"},
      {"no blank between attributes", "<a x='1'y='2'>", kStrict, MK_MALFORMED, 0, ""},
      {"unquoted value", "<a x=1>", kLenient, MK_START, 7, "a"},
      {"unquoted value", "<a x=1>", kStrict, MK_MALFORMED, 0, ""},
      {"unquoted value runs over a slash", "<a x=b/>", kLenient, MK_START, 8, "a"},
      {"less-than in a value", "<a x='<'>", kLenient, MK_START, 9, "a"},
      {"less-than in a value", "<a x='<'>", kStrict, MK_MALFORMED, 0, ""},
      {"attribute without a value", "<a x>", kLenient, MK_START, 5, "a"},
      {"attribute without a value", "<a x>", kStrict, MK_MALFORMED, 0, ""},
      {"stray slash and equals", "<a / = b>", kLenient, MK_START, 9, "a"},
      {"unclosed quoted value", "<a x='1>", kLenient, MK_TEXT, 8, ""},
      {"unclosed quoted value", "<a x='1>", kStrict, MK_MALFORMED, 0, ""},
      {"tag cut off by the end", "<a x", kLenient, MK_TEXT, 4, ""},
      {"tag cut off by the end", "<a x", kStrict, MK_MALFORMED, 0, ""},
      {"name up to a slash", "<a/>", kBoth, MK_EMPTY, 4, "a"},
  };
  for (const TokenCase& c : cases) {
    const std::u16string text = markupWide(c.input);
    for (int lenient = 0; lenient < 2; ++lenient) {
      if (!(c.modes & (lenient ? kLenient : kStrict))) continue;
      // Zeroed for each call, so a field the tokenizer leaves alone reads as 0 and not as the
      // previous case's value.
      MARKUPTOKEN t{};
      EXPECT_EQ(vwNextMarkupToken(text.c_str(), text.size(), 0, &t, lenient), c.kind) << c.name << " " << lenient;
      EXPECT_EQ(t.kind, c.kind) << c.name;
      EXPECT_EQ(t.start, 0u) << c.name;
      EXPECT_EQ(t.end, c.end) << c.name << " " << lenient;
      // Stops the test here because the next check subtracts the two: the offsets are unsigned,
      // and a reversed range would wrap to a huge length.
      ASSERT_LE(t.nameStart, t.nameEnd) << c.name;
      // Compares the text of the range, not its offsets, so an empty name may stand at any
      // position.
      EXPECT_EQ(std::u16string(text.c_str() + t.nameStart, t.nameEnd - t.nameStart), markupWide(c.tagName))
          << c.name << " " << lenient;
    }
  }
}

// The result counts the ampersand and the semicolon: eleven units between them give 1 + 11 + 1 =
// 13, and twelve give 0. A blank or a second ampersand before the semicolon also gives 0, as does
// an offset that is not at an ampersand.
TEST(MarkupTokens, CharacterReferencesHoldOneToElevenUnits) {
  const struct {
    const char* text;
    ULONGLONG length;
  } cases[] = {
      {"&amp;x", 5}, {"&#x20AC;", 8}, {"&;", 0}, {"&a b;", 0}, {"&a&b;", 0}, {"&amp", 0},
      {"&12345678901;", 13}, {"&123456789012;", 0}, {"x&amp;", 0},
  };
  for (const auto& c : cases) {
    const std::u16string text = markupWide(c.text);
    EXPECT_EQ(vwEntityLength(text.c_str(), text.size(), 0), c.length) << c.text;
  }
  // The end given bounds the reference, not the text's terminator.
  const std::u16string cut = u"&amp;";
  // With the end at 4 only "&amp" is visible. The semicolon at offset 4 is in memory but must not
  // be used.
  EXPECT_EQ(vwEntityLength(cut.c_str(), 4, 0), 0u);
}

TEST(MarkupJson, ScannersTakeOnlyJsonValues) {
  // The end is the offset behind the closing quote, or -1. In the last row the quote at offset 2
  // is escaped, so the string closes at offset 3 and the end is 4.
  const struct {
    const char* text;
    LONGLONG end;
  } strings[] = {
      {"\"a\"x", 3}, {"\"\\u00e9\\n\\/\"", 12}, {"\"\\u00g9\"", -1}, {"\"\\u00e\"", -1}, {"\"a\\x\"", -1},
      {"\"a\nb\"", -1}, {"\"a\rb\"", -1}, {"\"abc", -1}, {"\"\\", -1}, {"\"\\\"\"", 4},
  };
  for (const auto& c : strings) {
    const std::u16string text = markupWide(c.text);
    EXPECT_EQ(vwScanJsonString(text.c_str(), text.size(), 0), c.end) << c.text;
  }
  // A number must also stop where a JSON value may stop: "12E3]" ends at 4, while "1x" and "1.5.2"
  // are refused whole and not cut to their valid beginning.
  const struct {
    const char* text;
    LONGLONG end;
  } numbers[] = {
      {"0", 1}, {"-0.5e+10,", 8}, {"12E3]", 4}, {"01", -1}, {"1.", -1}, {".5", -1}, {"+1", -1}, {"-", -1},
      {"1e", -1}, {"1e+", -1}, {"1x", -1}, {"1.5.2", -1}, {"-a", -1},
  };
  for (const auto& c : numbers) {
    const std::u16string text = markupWide(c.text);
    EXPECT_EQ(vwScanJsonNumber(text.c_str(), text.size(), 0), c.end) << c.text;
  }
  // Failure is 0 here and not -1. A letter or digit straight after the word refuses it, as in
  // "nullx" and "null1".
  const struct {
    const char* text;
    ULONGLONG end;
  } keywords[] = {{"true", 4}, {"false]", 5}, {"null,", 4}, {"nullx", 0}, {"null1", 0}, {"True", 0}, {"nul", 0}};
  for (const auto& c : keywords) {
    const std::u16string text = markupWide(c.text);
    EXPECT_EQ(vwScanJsonKeyword(text.c_str(), text.size(), 0), c.end) << c.text;
  }
}

TEST(MarkupXml, FormatsWellFormedTextAndRefusesTheRest) {
  // Each expected line begins with the marker column: '>' (slot 8) on an element whose content
  // goes on to lines of its own, otherwise a blank. A level of depth is two more blanks. The
  // second line of a CDATA section gets the marker column but no indent, since blanks added there
  // would change its content.
  const MarkupFormatCase cases[] = {
      {"text over lines goes one level deeper", "<a>x\n  y </a>", {"><a>", "   x", "   y", " </a>"}},
      {"blank text between the tags", "<a>  \n </a>", {" <a></a>"}},
      {"references in text", "<a>x &amp; y</a>", {" <a>x &amp; y</a>|01210077777001121"}},
      {"prolog lines", "<?xml version='1.0'?>\n<!DOCTYPE a>\n<a/>", {" <?xml version='1.0'?>", " <!DOCTYPE a>", " <a/>"}},
      {"attributes normalised", "<a\n  x='1'\ty = \"2\"  ></a>", {" <a x='1' y=\"2\"></a>|01203144403144411121"}},
      {"instruction inside the root", "<a><?pi data?></a>", {"><a>|8121", "   <?pi data?>|00011660333311", " </a>|01121"}},
      {"cdata over lines", "<a><![CDATA[x\ny]]></a>", {"><a>", "   <![CDATA[x", " y]]>", " </a>"}},
      {"end tag names compare exactly", "<a></A>", {"FAILED"}},
      {"crossed elements", "<a><b></a></b>", {"FAILED"}},
      {"unclosed comment", "<a><!-- x</a>", {"FAILED"}},
      {"nothing at all", "", {"FAILED"}},
      {"a comment and no root", "<!-- x -->", {"FAILED"}},
      {"text after the root", "<a/>x", {"FAILED"}},
      {"blank text around the root", " \r\n<a/>\r\n ", {" <a/>"}},
  };
  expectFormats(vwFormatXml, cases, std::size(cases));
}

TEST(MarkupJson, FormatsValidTextAndRefusesTheRest) {
  // Top-level values may follow one another without a comma, as in the first case, and a comma
  // between them is refused in the last. A comment behind an opening brace stays on that line and
  // makes the object open over several lines.
  const MarkupFormatCase cases[] = {
      {"empty containers", "[ ]\n{ }", {" []", " {}"}},
      {"escapes in their own slot", "[\"a\\u00e9\"]", {" [\"a\\u00e9\"]|014477777741"}},
      {"block comment behind the opener", "{/* c */\"a\":1}", {">{ /* c */", "   \"a\": 1", " }"}},
      {"comment lines before a value", "// one\n// two\n[1]", {" // one", " // two", " [1]"}},
      {"closer of the other kind", "[1}", {"FAILED"}},
      {"missing comma", "[1 2]", {"FAILED"}},
      {"comma before the first element", "[,1]", {"FAILED"}},
      {"unclosed string", "[\"a]", {"FAILED"}},
      {"unclosed array", "[1,2", {"FAILED"}},
      {"comma between top-level values", "{},{}", {"FAILED"}},
  };
  expectFormats(vwFormatJson, cases, std::size(cases));
}

// Each element of a short array counts its length and 2 against the 80 units of the line.
TEST(MarkupJson, ShortArraysStayOnTheirLine) {
  // Each "10" costs 2 + 2 = 4 units. Twenty elements take exactly 80 and stay on one line;
  // twenty-one take 84 and get a line each.
  for (int count : {20, 21}) {
    std::string json = "[", inlined = " [";
    std::vector<std::string> lines = {">["};
    for (int i = 0; i < count; ++i) {
      json += i ? ",10" : "10";
      inlined += i ? ", 10" : "10";
      // The last element carries no comma, so its line differs from the others.
      lines.push_back(i + 1 < count ? "   10," : "   10");
    }
    json += "]";
    lines.push_back(" ]");
    const std::vector<std::string> want = count == 20 ? std::vector<std::string>{inlined + "]"} : lines;
    EXPECT_EQ(textOnly(formatLines(vwFormatJson, json)), want) << count;
  }
}

TEST(MarkupHtml, IndentsBlocksAndFlowsInlineContent) {
  // HTML is repaired where XML is refused: a second list item ends the one before it, elements
  // still open at the end are accepted, and no end tags are made up for them. Tag names match
  // without regard to case but are written as stored. In the pre case the blanks before y are the
  // source's own two behind the marker column, not an indent.
  const MarkupFormatCase cases[] = {
      {"less-than and a blank is text", "<p>a < b</p>", {" <p>a < b</p>"}},
      {"tag names in any case", "<UL><LI>a<Li>b</ul>", {"><UL>", "   <LI>a", "   <Li>b", " </ul>"}},
      {"pre keeps markup in its content", "<pre>a <b>x</b>\n  y</pre>", {"><pre>a <b>x</b>", "   y</pre>"}},
      {"xmp copies its content as text", "<xmp><b>x</b></xmp>", {" <xmp><b>x</b></xmp>|01222100000000112221"}},
      {"void block element", "<div>a<hr>b</div>", {"><div>a", "   <hr>", "   b", " </div>"}},
      {"elements left open at the end", "<div><p>a", {"><div>", "   <p>a"}},
      {"comment on its own line", "<p>a<!-- c -->b</p>", {"><p>a", "   <!-- c -->", "   b", " </p>"}},
      {"instruction without a close", "<p>a<?x>b</p>", {"><p>a", "   <?x>", "   b", " </p>"}},
      {"white space collapsed", "<p>  a \n\t b  </p>", {" <p>a b</p>"}},
  };
  expectFormats(vwFormatHtml, cases, std::size(cases));
}

// Ten end tags without a start tag are tolerated, each on a line of its own; one more makes the
// formatter refuse the text.
TEST(MarkupHtml, TenStrayEndTagsStillFormat) {
  std::string html = "<p>a";
  for (int i = 0; i < 10; ++i) html += "</x>";
  html += "\n<b>c</b>";
  std::vector<std::string> want = {"><p>a"};
  for (int i = 0; i < 10; ++i) want.push_back("   </x>");
  want.push_back("   <b>c</b>");
  EXPECT_EQ(textOnly(formatLines(vwFormatHtml, html)), want);
  // Offset 4 is just behind "<p>a", so this adds the eleventh stray end tag next to the other ten.
  html.insert(4, "</x>");
  EXPECT_EQ(formatLines(vwFormatHtml, html), std::vector<std::string>{"FAILED"});
}

TEST(MarkupHtml, RawCopyKeepsTheLayout) {
  // The line break and blanks inside the start tag stay, but the blank in "</p >" is dropped. An
  // unclosed <?a> has slot 5 on its four units, where the closed instruction in the XML table is
  // split into slots 1, 6 and 3.
  const MarkupFormatCase cases[] = {
      {"tags keep their blanks", "<p\n  class=x>a</p >", {" <p|012", "   class=x>a</p>|0003333314101121"}},
      {"script content as it is", "<script>if (a<b) x();</script>", {" <script>if (a<b) x();</script>"}},
      {"references styled", "a &lt; b", {" a &lt; b|000777700"}},
      {"unclosed instruction", "<?a>b", {" <?a>b|055550"}},
  };
  expectFormats(vwFormatHtmlRawText, cases, std::size(cases));
}

// Instructions that are never closed: each is a token of its own, the formatter puts each on a
// line, the raw copy keeps them as stored (what a page of them costs is in syntax_bench).
TEST(MarkupHtml, UnclosedInstructionsAreTokensOfTheirOwn) {
  std::u16string html;
  for (int i = 0; i < 200000; ++i) html += u"<?a>";
  for (Formatter format : {vwFormatHtml, vwFormatHtmlRawText}) {
    // A fresh buffer for each formatter, sized for the 800,000 units of the source.
    StyledFixture f(html.size());
    EXPECT_EQ(format(html.c_str(), html.size(), &f.st), 1);
    // The formatter puts each on a line of its own, the raw copy keeps them on one.
    const std::u16string want = format == vwFormatHtml ? u" <?a>\r\n <?a>\r\n" : u" <?a><?a><?a>";
    // The comparison below reads want.size() units from index 1, so the buffer must be longer than
    // that.
    ASSERT_GT(f.st.length, want.size());
    // Index 0 is the U+FEFF; the expected text starts with the marker column.
    EXPECT_EQ(std::u16string(f.st.text + 1, want.size()), want);
  }
}

}  // namespace
