/*
 * Checks how the viewer turns markup and source code into styled, foldable text and colours it.
 * Most tests give a text to vwBuildStyledText, which publishes characters, a style slot for each
 * one and fold records in gViewSyntax.text; helpers turn these into short strings to compare.
 * Other tests cover type detection, decoding, definition files, the lexers and the painted screen.
 * The build also depends on shared state: the session's path picks the language, gSyntaxDefs holds
 * the definitions read from the program folder, and the viewer's text attribute picks dark or
 * light styles. The fixtures therefore clear the path, folder and definitions after each test.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/neighbours.h"
#include "platform/pathmap.h"
#include "tests/common/golden_support.h"
#include "tests/common/screen_support.h"
#include "tests/viewer/viewer_support.h"
#include "platform/wstr.h"
#include "ui/busy.h"
#include "viewer/lexers.h"
#include "viewer/markup.h"
#include "viewer/paint.h"
#include "viewer/session.h"
#include "viewer/state.h"
#include "viewer/styled.h"
#include "viewer/syntax.h"
#include "viewer/syntaxdefs.h"
#include "viewer/syntaxtheme.h"

namespace {

// Widens unit by unit without decoding, so it is meant for ASCII: where char is signed, a byte
// from 0x80 up would become a unit near 0xFFFF.
std::u16string syntaxWide(const std::string& s) { return std::u16string(s.begin(), s.end()); }
// Units outside ASCII become '?', so positions in the result are the same as in the source text.
// The U+FEFF that opens a styled text therefore shows as '?' at index 0.
std::string syntaxNarrow(const char16_t* p, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += p[i] < 128 ? char(p[i]) : '?';
  return out;
}

// The published styled text as lines of text (marker column first) and lines of slot digits.
std::vector<std::string> syntaxLines() {
  std::vector<std::string> lines;
  const STYLEDTEXT& st = gViewSyntax.text;
  std::string text, slots;
  // Unit 0 is the U+FEFF mark, so the first line's marker column is at unit 1.
  for (ULONGLONG i = 1; i < st.length; ++i) {
    if (st.text[i] == u'\r') continue;
    if (st.text[i] == u'\n') {
      lines.push_back(text + "|" + slots);
      text.clear();
      slots.clear();
      continue;
    }
    text += st.text[i] < 128 ? char(st.text[i]) : '?';
    // One digit goes out for each character, so text and slots line up column by column on either
    // side of the '|'.
    slots += "0123456789abcdef"[st.styles[i] & 15];
  }
  // The last line has no line end to push it. A text that does end in LF gives a final entry of
  // just "|".
  lines.push_back(text + "|" + slots);
  return lines;
}

// The build of a text of a type: its lines, or a single "FAILED".
std::vector<std::string> syntaxBuild(int type, const std::string& source) {
  const std::u16string text = syntaxWide(source);
  // The result lives in the global gViewSyntax.text, so the buffers of a build made earlier in the
  // same test are released first.
  vwFreeSyntaxBuffers();
  if (!vwBuildStyledText(type, text.c_str(), text.size())) return {"FAILED"};
  return syntaxLines();
}

// Cuts each line at its first '|'. A line without one, such as "FAILED", is kept whole, since find
// then returns npos. A source that itself contains '|' would be cut short.
std::vector<std::string> syntaxTextOnly(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& l : lines) out.push_back(l.substr(0, l.find('|')));
  return out;
}

class Syntax : public ::testing::Test {
 protected:
  // The definitions are read once a run: a view of an earlier test may have read them from
  // another folder.
  void SetUp() override { vwResetSyntaxDefinitions(); }
  // Later tests share these globals. A path left behind could pick a language for them, and a
  // folder left behind could supply their definitions.
  void TearDown() override {
    vwFreeSyntaxBuffers();
    vwResetSyntaxDefinitions();
    gSyntaxDefs.programFolder[0] = 0;
    gViewerSession.szPath[0] = 0;
  }
};

struct SyntaxFormatCase {
  const char* name;
  int type;
  const char* input;
  std::vector<std::string> lines;  // text|slots, or text only when no '|' is given
};

// Column 0 holds '>' on a line that opens a fold and a blank on others, and each nesting level
// indents by two. "><a>|8121" reads as the marker in slot 8, the angle brackets in 1 and the name
// in 2. In JSON a key takes slot 3, a string 4, a keyword 6 and an escape 7.
TEST_F(Syntax, FormattersWriteTextSlotsAndFolds) {
  const SyntaxFormatCase cases[] = {
      {"nested xml", ST_XML, "<a><b>x</b></a>", {"><a>|8121", "   <b>x</b>|00012101121", " </a>|01121"}},
      {"declaration", ST_XML, "<?xml version=\"1.0\"?><r/>",
       {" <?xml version=\"1.0\"?>|0116660333333314444411", " <r/>|01211"}},
      {"blanks around =", ST_XML, "<a  x = 'v'/>", {" <a x='v'/>|01203144411"}},
      {"no blank between attributes", ST_XML, "<a x='1'y='2'/>", {"FAILED"}},
      {"text before the root", ST_XML, "t<a/>", {"FAILED"}},
      {"two roots with text between", ST_XML, "<a/>t<b/>", {"FAILED"}},
      {"two roots", ST_XML, "<a/><b/>", {" <a/>", " <b/>"}},
      {"comment over three lines", ST_XML, "<a><!-- x\ny\nz --></a>", {"><a>", "   <!-- x", " y", " z -->", " </a>"}},
      {"end tag of another element", ST_XML, "<a>x</b>", {"FAILED"}},
      {"end tag before any start", ST_XML, "</a>", {"FAILED"}},
      {"cdata outside the root", ST_XML, "<![CDATA[x]]><a/>", {"FAILED"}},
      {"cdata between the tags", ST_XML, "<a><![CDATA[x]]></a  >", {" <a><![CDATA[x]]></a>|012166666666606661121"}},
      {"less-than in a value", ST_XML, "<a x='<'/>", {"FAILED"}},
      {"unquoted value", ST_XML, "<a x=1/>", {"FAILED"}},
      {"unclosed root", ST_XML, "<a><b/>", {"FAILED"}},
      {"number starting with a dot", ST_JSON, "[.5]", {"FAILED"}},
      {"number starting with plus", ST_JSON, "[+1]", {"FAILED"}},
      {"unknown escape", ST_JSON, "[\"a\\x\"]", {"FAILED"}},
      {"keyword run on", ST_JSON, "[truex]", {"FAILED"}},
      {"unclosed block comment", ST_JSON, "[1] /* x", {"FAILED"}},
      {"empty text", ST_JSON, "", {"FAILED"}},
      {"two values on one line", ST_JSON, "{} [-0.5e+10]", {" {}", " [-0.5e+10]"}},
      {"an array holding an array", ST_JSON, "[1,[2]]", {">[", "   1,", "   [2]", " ]"}},
      {"object with an inline array", ST_JSON, "{\"a\":[1,2,3],\"b\":{}}",
       {">{", "   \"a\": [1, 2, 3],", "   \"b\": {}", " }"}},
      {"slots of json", ST_JSON, "{\"k\":\"v\\n\",\"t\":true}",
       {">{|81", "   \"k\": \"v\\n\",|00033310447741", "   \"t\": true|000333106666", " }|01"}},
      {"trailing commas", ST_JSON, "[1,{\"a\":2,},]", {">[", "   1,", ">  {", "     \"a\": 2,", "   },", " ]"}},
      {"key then brace", ST_JSON, "{\"a\":}", {"FAILED"}},
      {"key without colon", ST_JSON, "{\"a\" 1}", {"FAILED"}},
      {"leading zero", ST_JSON, "[01]", {"FAILED"}},
      {"number ending in a dot", ST_JSON, "[1.]", {"FAILED"}},
      {"exponent without digits", ST_JSON, "[1e]", {"FAILED"}},
      {"json lines", ST_JSON, "{\"a\":1}\n{\"b\":2}", {">{", "   \"a\": 1", " }", ">{", "   \"b\": 2", " }"}},
      {"line comment after a value", ST_JSON, "{\"a\":1 // one\n,\"b\":2}",
       {">{", "   \"a\": 1 // one", "   ,", "   \"b\": 2", " }"}},
      {"comment only", ST_JSON, "// x", {"FAILED"}},
      {"li without end tags", ST_HTML, "<ul><li>a<li>b</ul>", {"><ul>", "   <li>a", "   <li>b", " </ul>"}},
      {"p closed by div", ST_HTML, "<p>a<div>b</div>", {" <p>a", " <div>b</div>"}},
      {"span inside div", ST_HTML, "<div>x <span>y</span> z</div>", {" <div>x <span>y</span> z</div>"}},
      {"br in a paragraph", ST_HTML, "<p>a<br>b</p>", {"><p>a<br>", "   b", " </p>"}},
      {"pre keeps its layout", ST_HTML, "<div><pre> a\n  b</pre></div>", {"><div>", ">  <pre> a", "   b</pre>", " </div>"}},
      {"short script", ST_HTML, "<script> var a; </script>", {" <script>var a;</script>"}},
      {"long script", ST_HTML, "<script>\n    if (a)\n      b();\n</script>",
       {"><script>", "   if (a)", "     b();", " </script>"}},
      {"less-than and a digit", ST_HTML, "<p>1 <2</p>", {" <p>1 <2</p>"}},
      {"a cell of an inner table closes only the inner cell", ST_HTML,
       "<table><tr><td>a<table><tr><td>b<td>c</table>d<td>e</table>",
       {"><table>", ">  <tr>", ">    <td>a", ">      <table>", ">        <tr>", "           <td>b", "           <td>c",
        "       </table>", "       d", "     <td>e", " </table>"}},
      {"dt and dd close each other", ST_HTML, "<dl><dt>a<dd>b<dt>c</dl>", {"><dl>", "   <dt>a", "   <dd>b", "   <dt>c", " </dl>"}},
      {"optgroup closes an option and an optgroup", ST_HTML, "<select><option>a<optgroup><option>b<optgroup>c</select>",
       {"><select>", "   <option>a", ">  <optgroup>", "     <option>b", "   <optgroup>c", " </select>"}},
      {"textarea keeps its lines", ST_HTML, "<div><textarea>a\n\n &amp; b</textarea></div>",
       {"><div>|812221", ">  <textarea>a|80012222222210", " |0", "  &amp; b</textarea>|00777770011222222221", " </div>|0112221"}},
      {"script loses its common indentation", ST_HTML, "<div><script>\n\t\tif (a) {\n\n\t\t  b();\n\t\t}\n</script></div>",
       {"><div>", ">  <script>", "     if (a) {", " ", "       b();", "     }", "   </script>", " </div>"}},
      {"text before a block in a block", ST_HTML, "<div>text<div>inner</div>tail</div>",
       {"><div>text", "   <div>inner</div>", "   tail", " </div>"}},
  };
  for (const SyntaxFormatCase& c : cases) {
    std::vector<std::string> got = syntaxBuild(c.type, c.input);
    // The first expected line decides for the whole case: with a '|' there, every line must give
    // its slots. "FAILED" is compared whole too, since a refused build returns exactly that one
    // line.
    const bool withSlots = c.lines[0].find('|') != std::string::npos || c.lines[0] == "FAILED";
    EXPECT_EQ(withSlots ? got : syntaxTextOnly(got), c.lines) << c.name;
  }
}

TEST_F(Syntax, XmlKeepsShortTextBetweenItsTags) {
  // The limit is 200 characters: text of that length stays on the line of its tags, and one more
  // moves it to an indented line of its own.
  const std::string t200(200, 'x'), t201(201, 'x');
  EXPECT_EQ(syntaxTextOnly(syntaxBuild(ST_XML, "<a>" + t200 + "</a>")), std::vector<std::string>{" <a>" + t200 + "</a>"});
  EXPECT_EQ(syntaxTextOnly(syntaxBuild(ST_XML, "<a>" + t201 + "</a>")), (std::vector<std::string>{"><a>", "   " + t201, " </a>"}));
}

TEST_F(Syntax, StrayEndTagsMakeTheRawCopy) {
  std::string html = "<p>a";
  // Eleven end tags match nothing that is open, so the formatter gives up laying the text out. The
  // result is not a failure but the source's own lines, without added indentation or fold markers.
  for (int i = 0; i < 11; ++i) html += "</x>";
  html += "\n<b>c</b>";
  EXPECT_EQ(syntaxTextOnly(syntaxBuild(ST_HTML, html)), (std::vector<std::string>{" <p>a</x></x></x></x></x></x></x></x></x></x></x>", " <b>c</b>"}));
}

TEST_F(Syntax, BuilderCopiesCharactersAsLaidOut) {
  STYLEDTEXT st;
  stInit(&st, 16);
  // The copy measures tab stops from contentStart, so the marker column must be in place and left
  // out of the count before anything is copied.
  st.lineStart = 0;
  stAppend(&st, u' ', 0);
  st.contentStart = 1;
  const std::u16string src = u"\tx\ty\r\na\rb\n\rc\x01\x85";
  stCopyRange(&st, src.c_str(), 0, src.size(), 3);
  // With stops every four columns, the first tab gives four blanks and the one after x gives
  // three. CR LF, a lone CR and a lone LF each end a line, so LF followed by CR leaves an empty
  // line between b and c. Every new line gets its marker blank, and the control character 1 turns
  // into a blank.
  EXPECT_EQ(syntaxNarrow(st.text, st.length), " " "    x   y\r\n a\r\n b\r\n \r\n c ?");
  // The one unit of difference is the first line's marker, appended by hand before the copy; the
  // markers of later lines are part of the copied length.
  EXPECT_EQ(stCopiedLength(src.c_str(), src.size()), st.length - 1) << "the code copy's room is its exact length";
  stIndentLine(&st, 0);
  const ULONGLONG before = st.length;
  stNewLine(&st);
  stIndentLine(&st, 1);
  // A new line costs three units, CR, LF and the marker blank, and one indent level costs two
  // more.
  EXPECT_EQ(st.length, before + 3 + 2);
  // The block would start on the line still being written. With no further line to hide, no fold
  // is recorded.
  stAddFold(&st, st.lineStart);
  EXPECT_EQ(st.foldCount, 0u);
  // This text is a local one, not the published one that TearDown frees, so it has to be released
  // here.
  stFree(&st);
}

TEST_F(Syntax, DeeplyNestedJsonOutgrowsItsBoundAndIsShownPlain) {
  // At two blanks a level, giving each of 100000 brackets its own line would take about ten
  // billion blanks on the way down alone. The build has to stop at its size limit and report
  // failure.
  std::string nested(100000, '[');
  nested += std::string(100000, ']');
  EXPECT_EQ(syntaxBuild(ST_JSON, nested), std::vector<std::string>{"FAILED"});
}

TEST_F(Syntax, EscDuringTheBuildShowsTheFilePlain) {
  // The clock thread raises gfAbort on Esc while the load runs busy.
  std::string many = "[";
  for (int i = 0; i < 40000; ++i) many += "1,";
  many += "1]";
  gfAbort = 1;
  EXPECT_EQ(syntaxBuild(ST_JSON, many), std::vector<std::string>{"FAILED"});
  // The flag is global and has to be lowered by hand. Building the same text again then shows that
  // the flag, not the text, stopped the first build.
  gfAbort = 0;
  EXPECT_NE(syntaxBuild(ST_JSON, many), std::vector<std::string>{"FAILED"});
}

// Follows one text through folding and unfolding. While nothing is folded the view is the
// published arrays themselves, which must not be freed here; a folded view is a separate pair of
// buffers that the caller frees. vwIsStyledText tells the two apart.
TEST_F(Syntax, FoldsToggleByTheMarkerInTheView) {
  const std::u16string text = u"{\"a\":{\"b\":[1,{\"c\":2}]},\"d\":3}";
  ASSERT_TRUE(vwBuildStyledText(ST_JSON, text.c_str(), text.size()));
  ULONGLONG bytes = 0;
  const BYTE* styles = nullptr;
  const BYTE* view = vwBuildFoldedView(&bytes, &styles);
  ASSERT_TRUE(vwIsStyledText(view) && vwIsStyledText(styles));
  // The byte count is halved because the view holds two-byte units. Positions found in this string
  // can be passed straight to vwToggleFold.
  const std::string whole = syntaxNarrow(reinterpret_cast<const char16_t*>(view), bytes / 2);
  const size_t inner = whole.find(">  \"a\"");
  ASSERT_NE(inner, std::string::npos);
  // Folding the outer block hides the inner one, whose marker can then not be toggled.
  const BYTE* folded = vwToggleFold(1, &bytes, &styles);
  ASSERT_TRUE(folded);
  // What is left is the U+FEFF mark, the marker turned to '+' and the opening line. The line with
  // the closing bracket is hidden along with the contents.
  EXPECT_EQ(syntaxNarrow(reinterpret_cast<const char16_t*>(folded), bytes / 2), "?+{\r\n");
  EXPECT_FALSE(vwIsStyledText(folded));
  // The next call fails and clears bytes and styles, so the pointer is kept in order to free the
  // folded styles afterwards.
  const BYTE* foldedStyles = styles;
  const BYTE* stale = vwToggleFold(inner, &bytes, &styles);
  EXPECT_EQ(stale, nullptr);
  EXPECT_EQ(bytes, 0u);
  free(const_cast<BYTE*>(folded));
  free(const_cast<BYTE*>(foldedStyles));
  // A line that starts no block changes nothing; unfolding gives the syntax arrays back.
  const BYTE* open = vwToggleFold(1, &bytes, &styles);
  ASSERT_TRUE(open && vwIsStyledText(open) && vwIsStyledText(styles));
  // With nothing folded the view is the whole text again, so the position found at the start
  // points at the inner marker once more.
  const BYTE* innerFolded = vwToggleFold(inner, &bytes, &styles);
  ASSERT_TRUE(innerFolded);
  const std::string shown = syntaxNarrow(reinterpret_cast<const char16_t*>(innerFolded), bytes / 2);
  // The fold takes the inner block's closing line with it, comma included, so "d" follows directly
  // on the folded line.
  EXPECT_NE(shown.find("+  \"a\": {\r\n   \"d\": 3"), std::string::npos) << shown;
  free(const_cast<BYTE*>(innerFolded));
  free(const_cast<BYTE*>(styles));
}

TEST_F(Syntax, AClickOnALineThatOpensNoBlockChangesNothing) {
  const std::u16string text = u"[1,{\"a\":2,},]";
  ASSERT_TRUE(vwBuildStyledText(ST_JSON, text.c_str(), text.size()));
  // The outer array and the object inside it. The trailing commas neither fail the build nor add a
  // fold.
  ASSERT_EQ(gViewSyntax.text.foldCount, 2u);
  ULONGLONG bytes = 0;
  const BYTE* styles = nullptr;
  // The lines of "1,", "a": 2 and the closing bracket open no block.
  const std::string whole = syntaxNarrow(gViewSyntax.text.text, gViewSyntax.text.length);
  for (const char* line : {"   1,", "     \"a\": 2,", " ]"}) {
    const size_t at = whole.find(line);
    ASSERT_NE(at, std::string::npos) << line;
    // Both outputs start with values a failed call must not leave behind, so the checks below see
    // them being cleared rather than merely untouched.
    bytes = 1;
    styles = gViewSyntax.text.styles;
    EXPECT_EQ(vwToggleFold(at, &bytes, &styles), nullptr) << line;
    EXPECT_EQ(bytes, 0u);
    EXPECT_EQ(styles, nullptr);
  }
  // A position past the end of the text has to be refused in the same way, without changing any
  // fold.
  EXPECT_EQ(vwToggleFold(gViewSyntax.text.length + 5, &bytes, &styles), nullptr);
  for (ULONGLONG k = 0; k < gViewSyntax.text.foldCount; ++k) EXPECT_FALSE(gViewSyntax.text.folds[k].folded);
}

struct SyntaxTypeCase {
  const char* path;
  std::string bytes;
  int type;
};

TEST_F(Syntax, TypeComesFromTheFirstCharactersAndTheName) {
  // The opening characters usually decide. An array or a comment is too common in other texts to
  // count alone, so "[1,2]" and "// c" are JSON only under a JSON file name, though an empty array
  // passes without one. "<" needs a name, '!' or '?' after it. Cases with zero bytes give their
  // length, since a C string would end at the first zero.
  const SyntaxTypeCase cases[] = {
      {"C:\\d\\data.txt", "[1,2]", ST_NONE},
      {"C:\\d\\data.json", "[1,2]", ST_JSON},
      {"C:\\d\\a.txt", "  {\"k\":1}", ST_JSON},
      {"C:\\d\\a.txt", "<note>", ST_XML},
      {"C:\\d\\a.txt", "<!doctype HTML>", ST_HTML},
      {"C:\\d\\a.txt", "< b", ST_NONE},
      {"C:\\d\\a.htm", "<x", ST_HTML},
      {"C:\\d\\a.txt", std::string("<\0a\0b\0>\0", 8), ST_XML},
      {"C:\\d\\a.txt", "\xEF\xBB\xBF<?xml?>", ST_XML},
      {"C:\\d\\a.txt", std::string("\xFE\xFF\0<\0a", 6), ST_XML},
      {"C:\\d\\a.txt", std::string("\xFF\xFE<\0h\0t\0m\0l\0", 12), ST_HTML},
      {"C:\\d\\a.txt", "\r\n{ }", ST_JSON},
      {"C:\\d\\a.txt", "[ ]", ST_JSON},
      {"C:\\d\\a.txt", "[1]", ST_NONE},
      {"C:\\d\\a.txt", "// c", ST_NONE},
      {"C:\\d\\a.jsonc", "// c", ST_JSON},
      {"C:\\d\\a.txt", "<_x", ST_XML},
      {"C:\\d\\a.txt", "<1", ST_NONE},
      {"C:\\d\\a.txt", "<?PHP", ST_XML},
  };
  for (const SyntaxTypeCase& c : cases) {
    // vwSyntaxTypeOfText takes only the bytes and reads the file name from the session, so the
    // path has to be set before each call.
    qswprintf(gViewerSession.szPath, PATH_BUFFER_CHARS, u"%s", syntaxWide(c.path).c_str());
    EXPECT_EQ(vwSyntaxTypeOfText(reinterpret_cast<const BYTE*>(c.bytes.data()), c.bytes.size()), c.type) << c.path << " " << c.bytes;
  }
}

TEST_F(Syntax, DecodingFollowsTheDeclaredCharset) {
  // The decoder hands over a buffer that the caller frees. A null result becomes "<null>", so a
  // failed decode shows up as an ordinary mismatch.
  auto decode = [](const std::string& bytes, int html) {
    ULONGLONG n = 0;
    WCHAR* text = vwDecodeForSyntax(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size(), html, &n);
    std::u16string out = text ? std::u16string(text, n) : u"<null>";
    free(text);
    return out;
  };
  EXPECT_NE(decode("<?xml version=\"1.0\" encoding=\"windows-1251\"?><a>\xC0</a>", 0).find(u"<a>\u0410</a>"), std::u16string::npos);
  // The declaration takes 24 units and "<a>" three more, so the text starts at 27, where two UTF-8
  // bytes have become one unit.
  EXPECT_EQ(decode("<?xml encoding='utf-8'?><a>\xC3\xA9</a>", 0).substr(27, 1), u"\u00E9");
  // E9 FF is not valid UTF-8 and no charset is declared, so the bytes are read as an 8-bit set
  // instead of failing.
  EXPECT_EQ(decode("<a>\xE9\xFF</a>", 0).substr(3, 2), u"\u00E9\u00FF");
  EXPECT_EQ(decode("<meta charset=koi8-r><p>\xC1", 1).substr(24, 1), u"\u0430");
  // A byte order mark decides the encoding and is left out of the result. The next case has no
  // mark, and its zeros at even offsets show big-endian text.
  EXPECT_EQ(decode(std::string("\xFF\xFE<\0a\0", 6), 0), u"<a");
  EXPECT_EQ(decode(std::string("\0<\0a", 4), 0), u"<a");
  EXPECT_EQ(vwCodePageOfCharset(u"ISO-8859-2"), 28592u);
  // Zero means there is no code page to convert with. That is the answer for an unusable number
  // and for utf-8 too, which does not come back as 65001.
  EXPECT_EQ(vwCodePageOfCharset(u"cp0"), 0u);
  EXPECT_EQ(vwCodePageOfCharset(u"utf-8"), 0u);
  EXPECT_EQ(vwCodePageOfCharset(u"Shift_JIS"), 932u);
}

TEST_F(Syntax, RgbMapsToConsoleColours) {
  // Red is in the high byte of rgb, so 0x0000FF is bright blue, code 9. Colours between the
  // sixteen console ones go to a near match, as orange FF8000 does to yellow, 14.
  const struct {
    DWORD rgb;
    int code;
  } cases[] = {{0x808080, 8}, {0xC0C0C0, 7}, {0xFFFFFF, 15}, {0x0000FF, 9}, {0x800000, 4}, {0xFF8000, 14}, {0x000000, 0}};
  for (const auto& c : cases) EXPECT_EQ(vwRgbToConsoleColor(c.rgb), c.code) << std::hex << c.rgb;
  // Navy on black is too dark: its bright form stands out instead.
  gSyntaxDefs.slotDefined[1] = 1;
  gSyntaxDefs.slotRgb[1] = 0x000080;
  gSyntaxDefs.slotBold[1] = 0;
  EXPECT_EQ(vwSlotAttribute(1, 0x07), 0x09);
  // Cyan on a cyan background (both intensities too close to it) and grey on light grey text give the base attribute.
  gSyntaxDefs.slotRgb[1] = 0x008080;
  EXPECT_EQ(vwSlotAttribute(1, 0x30), 0x30);
  // This grey maps to code 7, which is already the text's own foreground in 0x17. Slot 8, the one
  // used for fold markers, gives the base attribute too.
  gSyntaxDefs.slotRgb[1] = 0xC0C0C0;
  EXPECT_EQ(vwSlotAttribute(1, 0x17), 0x17);
  EXPECT_EQ(vwSlotAttribute(8, 0x17), 0x17);
  gSyntaxDefs.slotDefined[1] = 0;
}

// Fixture definition files written into a folder of the test's own.
class SyntaxFiles : public Syntax {
 protected:
  void SetUp() override {
    Syntax::SetUp();
    folder_.use();
  }
  // The stream is a temporary that closes at the end of the statement, so the file is complete
  // before any loader opens it.
  void write(const std::string& name, const std::string& text) { std::ofstream(host_ + "/" + name) << text; }
  SyntaxProgramFolder folder_;
  // Refers into folder_, so it has to stay declared after it: members are initialised in the order
  // of their declaration.
  const std::string& host_ = folder_.tree.path();
};

TEST_F(SyntaxFiles, LanguagesFromLangsXml) {
  // Each entry tries one rule. A language inside a comment, one without extensions and json5 are
  // left out; a second Keywords element of the same name is ignored; and an extension claimed
  // twice goes to the first language.
  write("langs.xml",
        "<Languages><!-- <Language name=\"hidden\" ext=\"q\"/> -->"
        "<Language name=\"noext\" commentLine=\"#\"/>"
        "<Language name=\"json5\" ext=\"json5\"/>"
        "<Language name=\"first\" ext=\"h C cpp\" commentLine=\"//\" commentStart=\"/*\" commentEnd=\"\">"
        "<Keywords name=\"instre1\">if Else &amp;x</Keywords><Keywords name=\"instre1\">later</Keywords></Language>"
        "<Language name=\"second\" ext=\"h q\"/></Languages>");
  gViewerSession.szPath[0] = 0;
  qswprintf(gViewerSession.szPath, PATH_BUFFER_CHARS, u"C:\\x\\A.CPP");
  LANGDEF* lang = vwLanguageByExtension();
  ASSERT_TRUE(lang);
  EXPECT_EQ(std::u16string(lang->name), u"first");
  // Extensions are kept in lower case with a blank on both sides, so a search for " c " cannot
  // match inside "cpp".
  EXPECT_EQ(std::u16string(lang->extensions), u" h c cpp ");
  EXPECT_EQ(lang->commentStart[0], 0);  // no commentEnd
  EXPECT_TRUE(vwIsKeyword(&lang->keywords[0], u"ELSE", 0, 4));
  EXPECT_TRUE(vwIsKeyword(&lang->keywords[0], u"&x", 0, 2));
  EXPECT_FALSE(vwIsKeyword(&lang->keywords[0], u"later", 0, 5));
  EXPECT_EQ(vwLanguageOfPath(u"C:\\x\\y.h"), lang);
  EXPECT_EQ(std::u16string(vwLanguageOfPath(u"C:\\x\\y.q")->name), u"second");
  EXPECT_EQ(vwLanguageOfPath(u"C:\\x.json5"), nullptr);
  // The dot belongs to the folder name, so this path has no extension.
  EXPECT_EQ(vwLanguageOfPath(u"C:\\x.y\\noext"), nullptr);
  EXPECT_EQ(gSyntaxDefs.languages.size(), 2u);
}

TEST_F(SyntaxFiles, StyleSetsNamesAndDarkFiles) {
  write("langs.xml", "<Language name=\"cpp\" ext=\"cpp\"/>");
  // The empty fgColor still defines a style, in black. Id 300 is beyond the 256 ids a set holds,
  // so STRING is dropped and its category stays without a style.
  write("stylers.xml",
        "<LexerType name=\"CPP\"><WordsStyle name=\"comment\" styleID=\"1\" fgColor=\"\" fontStyle=\"1\"/>"
        "<WordsStyle name=\"STRING\" styleID=\"300\" fgColor=\"FF0000\"/>"
        "<WordsStyle name=\"WORD\" styleID=\"5\" fgColor=\"0000FF\" keywordClass=\"instre2\">alpha</WordsStyle>"
        "</LexerType><WidgetStyle styleID=\"32\" bgColor=\"1E1E1E\"/>");
  LANGDEF* lang = vwLanguageOfPath(u"C:\\a.cpp");
  ASSERT_TRUE(lang);
  STYLESET* light = vwLoadStyleSet(lang, 0);
  ASSERT_TRUE(light);
  EXPECT_TRUE(light->styles[1].defined);
  EXPECT_EQ(light->styles[1].rgbFore, 0u);
  EXPECT_EQ(light->styles[1].bold, 1);
  EXPECT_EQ(light->defaultStyle, 0);  // no style named DEFAULT
  EXPECT_EQ(light->categoryStyle[0], 1);
  EXPECT_EQ(light->categoryStyle[3], 1);  // line doc comment falls back to the comment
  EXPECT_EQ(light->categoryStyle[5], kNoStyle);  // id 300 is skipped
  // Only instre2 has a style of its own here, yet both keyword classes end up with 5, since a
  // class without one takes the style named WORD.
  EXPECT_EQ(light->keywordStyle[0], 5);          // instre1 falls back to the style named WORD
  EXPECT_EQ(light->keywordStyle[1], 5);
  EXPECT_TRUE(vwIsKeyword(&light->keywords[1], u"Alpha", 0, 5));
  // The program folder's stylers file is dark (1E1E1E): the dark set takes it.
  STYLESET* dark = vwLoadStyleSet(lang, 1);
  ASSERT_TRUE(dark);
  EXPECT_TRUE(dark->styles[5].defined);
  // vwLoadStyleSet hands each set over to its caller, and these two are not stored in the
  // language, so they are deleted here.
  delete light;
  delete dark;
}

// The shipped files, found as the program finds them: "syntax" beside the program.
class ShippedSyntax : public Syntax {
 protected:
  void SetUp() override {
    Syntax::SetUp();
    qswprintf(gSyntaxDefs.programFolder, 260, u"%s", hostToDrivePath(QDR_SOURCE_DIR "/data").c_str());
  }
};

TEST_F(ShippedSyntax, EveryLanguageLoadsAndEveryStyleNameIsUsed) {
  vwLoadLanguages();
  // The order matters as well as the names, because the loop compares entry by entry with the
  // loaded list.
  const char* const expected[] = {"c", "cpp", "cs", "java", "javascript", "typescript", "go", "rust", "python", "bash",
                                  "powershell", "perl", "ruby", "lua", "php", "sql", "makefile", "cmake", "ini",
                                  "yaml", "css", "batch"};
  ASSERT_EQ(gSyntaxDefs.languages.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    LANGDEF& lang = gSyntaxDefs.languages[i];
    EXPECT_EQ(std::u16string(lang.name), syntaxWide(expected[i]));
    // The list is wrapped in blanks, so a length of 2 or less means it holds no extension.
    EXPECT_GT(std::char_traits<char16_t>::length(lang.extensions), 2u) << expected[i];
    EXPECT_TRUE(lang.commentLine[0] || lang.commentStart[0]) << expected[i];
    const bool hasKeywords = !lang.keywords[0].words.empty();
    EXPECT_TRUE(hasKeywords || !strcmp(expected[i], "ini")) << expected[i];
    for (int kind = 0; kind < 2; ++kind) {
      STYLESET* set = vwLoadStyleSet(&lang, kind);
      ASSERT_TRUE(set);
      const bool powershell = lang.lexer == vwLexPowerShell;
      for (int id = 0; id < 256; ++id) {
        if (!set->styles[id].defined) continue;
        // A style that nothing refers to would be a misspelt or left-over name in the shipped
        // file. PowerShell's lexer writes style ids straight into its codes instead of going
        // through categories, so its ids 1 to 16 count as used.
        bool used = id == set->defaultStyle || (powershell && id >= 1 && id <= 16);
        for (BYTE c : set->categoryStyle) used = used || c == id;
        for (BYTE k : set->keywordStyle) used = used || k == id;
        EXPECT_TRUE(used) << expected[i] << " style " << id << " kind " << kind;
      }
      if (hasKeywords && !powershell) { EXPECT_NE(set->keywordStyle[0], kNoStyle) << expected[i]; }
      DWORD back = 0;
      // vwThemeBackground reads the set from gSyntaxDefs, so each one is lent to it for the check
      // and taken out again before the delete, which would otherwise leave a dangling pointer.
      gSyntaxDefs.styleSet = set;
      ASSERT_TRUE(vwThemeBackground(&back));
      EXPECT_EQ(back, kind ? 0x1E1E1Eu : 0xFFFFFFu);
      gSyntaxDefs.styleSet = nullptr;
      delete set;
    }
  }
  EXPECT_EQ(vwLanguageOfPath(u"C:\\x\\y.H")->lexer, vwLexCFamily);
  EXPECT_EQ(vwLanguageOfPath(u"C:\\x\\y.ps1")->lexer, vwLexPowerShell);
  EXPECT_EQ(vwLanguageOfPath(u"C:\\x\\y.py")->lexer, vwLexGeneric);
}

TEST_F(ShippedSyntax, MarkupSlotsFollowTheViewerBackground) {
  for (int type = ST_XML; type <= ST_JSON; ++type) {
    // The theme is chosen by the viewer's background at load time, so the attribute has to change
    // before each load. A different colour in slot 3 shows that the second load did not keep the
    // first theme.
    gViewDisplay.attrText = 0x1F;  // dark blue
    ASSERT_TRUE(vwLoadSyntaxTheme(type)) << type;
    for (int slot = 1; slot <= 7; ++slot) EXPECT_TRUE(gSyntaxDefs.slotDefined[slot]) << type << " " << slot;
    const DWORD dark = gSyntaxDefs.slotRgb[3];
    gViewDisplay.attrText = 0xF0;  // black on white
    ASSERT_TRUE(vwLoadSyntaxTheme(type));
    EXPECT_NE(gSyntaxDefs.slotRgb[3], dark) << type;
  }
  gViewDisplay.attrText = 0x1F;
}

// Lexer codes as letters: '.' none, c comment, l line comment, d doc comment, L line doc,
// k doc keyword, s string, h character, v verbatim, r raw, n number, o operator, p preprocessor,
// K a keyword class, and the PowerShell style ids as digits and letters from 1.
char syntaxCodeLetter(BYTE c) {
  // Values below 200 are style ids and print as one character up to 17. Codes from 200 to 212
  // index the string at the end, and 213 to 229 are the keyword classes.
  if (c == 0) return '.';
  if (c < 200) return "0123456789ABCDEFGH"[c];
  if (c >= 213 && c < 230) return 'K';
  return "cldLkshvrnop?"[c - 200];
}

// Runs a language's lexer directly, without the build, so its raw codes can be seen before they
// turn into slots. The languages must already be loaded; an unknown name gives "no language",
// which then shows in the comparison.
std::string syntaxLex(const char* language, const std::string& source, std::string* marks = nullptr) {
  LANGDEF* lang = nullptr;
  for (LANGDEF& l : gSyntaxDefs.languages)
    if (std::u16string(l.name) == syntaxWide(language)) lang = &l;
  if (!lang) return "no language";
  if (!lang->styleSetTried[0]) lang->styleSets[0] = vwLoadStyleSet(lang, 0);
  const std::u16string text = syntaxWide(source);
  // Both arrays start out as zeros, so a unit the lexer never writes reads as '.' in the codes and
  // '0' in the marks.
  std::vector<BYTE> codes(text.size() + 1), mk(text.size() + 1);
  lang->lexer(lang, lang->styleSets[0], text.c_str(), text.size(), codes.data(), mk.data());
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) out += syntaxCodeLetter(codes[i]);
  if (marks) {
    marks->clear();
    for (size_t i = 0; i < text.size(); ++i) *marks += char('0' + mk[i]);
  }
  return out;
}

struct SyntaxLexCase {
  const char* language;
  const char* input;
  const char* codes;
};

TEST_F(ShippedSyntax, LexersCodeEveryUnit) {
  vwLoadLanguages();
  const SyntaxLexCase cases[] = {
      {"batch", "REMARK x\nREM y\nrem z\necho REM", ".........lllll.lllll.KKKK...."},
      {"python", "x = \"a\nb\" 'c'", "..o.......hhh"},
      {"c", "/**/ /*** x */ /// a\n//// b", "cccc.ddddddddd.LLLLL.llllll"},
      {"cpp", "/** @param a \\brief b@c */", "ddddkkkkkkdddkkkkkkddddddd"},
      {"cpp", "x = \"abc", "..o.ssss"},
      {"cpp", "R\"xy(a)\"b)xy\" u8\"s\" LR\"(q)\"", "rrrrrrrrrrrrr.sssss.rrrrrrr"},
      {"cpp", "#include <a> // c", "pppppppppppppllll"},
      {"cs", "@\"a\"\"b\" @if $\"x", "vvvvvvv..KK.sss"},
      {"cs", "\"\"\"a\"b\"\"\" x", "vvvvvvvvv.."},
      {"cpp", "1.5e+3f x 'a' 'b", "nnnnnnn...hhh.hh"},
      {"python", "x1 2", "...n"},
      {"go", "`a\\`b`", "rrrr.r"},
      {"javascript", "`a\\`b`", "rrrrrr"},
      {"powershell", "<# .synopsis x #> $a 'b' Get-ChildItem -x 12", "DDDGGGGGGGGGDDDDD.55.333.9999999999999.77.44"},
  };
  for (const SyntaxLexCase& c : cases) EXPECT_EQ(syntaxLex(c.language, c.input), c.codes) << c.language << ": " << c.input;
  std::string marks;
  syntaxLex("powershell", "<# x #>", &marks);
  // Marks drive the folds: 1 is on the first unit of an opening and 2 on the last unit of a
  // closing, so a block comment folds just as braces do.
  EXPECT_EQ(marks, "1000002");
  syntaxLex("c", "{ /* a\nb */ }", &marks);
  EXPECT_EQ(marks, "1010000000202");
}

TEST_F(ShippedSyntax, SourceCodeIsCopiedWithSlotsAndFolds) {
  // For ST_CODE the language comes from this path, so it must be set before the build.
  qswprintf(gViewerSession.szPath, PATH_BUFFER_CHARS, u"C:\\x\\a.cpp");
  gViewDisplay.attrText = 0xF0;
  const std::u16string text = u"int f() {\n\treturn 1; // x\n}";
  ASSERT_TRUE(vwBuildStyledText(ST_CODE, text.c_str(), text.size()));
  std::vector<std::string> lines = syntaxTextOnly(syntaxLines());
  EXPECT_EQ(lines, (std::vector<std::string>{">int f() {", "     return 1; // x", " }"}));
  const std::vector<std::string> all = syntaxLines();
  const std::string slots = all[0].substr(all[0].find('|') + 1);
  // Index 0 is the marker column, so the source's first character is at 1: "int" takes 1 to 3, f
  // is at 5 and the parentheses are at 6 and 7.
  EXPECT_NE(slots[1], '0');  // int is a type word
  EXPECT_NE(slots[6], '0');  // operators
  EXPECT_EQ(slots[6], slots[7]);
  EXPECT_EQ(slots[5], '0');
  gViewDisplay.attrText = 0x1F;
}

TEST_F(ShippedSyntax, BlocksSharingALongLineEndAtTheirOwnLines) {
  qswprintf(gViewerSession.szPath, PATH_BUFFER_CHARS, u"C:\\x\\a.c");
  // Blocks that open on one long line and close on lines of their own, then blocks that open on
  // lines of their own and close on one long line: each fold's line ends are those of its own
  // lines (what such a text costs to build is measured in syntax_bench).
  const size_t k = 80000;
  std::u16string text = std::u16string(k, u'{') + u"\n";
  for (size_t i = 0; i < k; ++i) text += u"}\n";
  for (size_t i = 0; i < k; ++i) text += u"{\n";
  text += std::u16string(k, u'}');
  ASSERT_TRUE(vwBuildStyledText(ST_CODE, text.c_str(), text.size()));
  const STYLEDTEXT& st = gViewSyntax.text;
  // Every brace pair makes a fold, including the 80000 that share their opening line and so have
  // the same marker.
  ASSERT_EQ(st.foldCount, 2 * k);
  // Finds the unit just past the line's LF by a plain scan, as an independent check on the
  // recorded ends. The last line has no LF, so its end is the length of the text.
  auto lineEnd = [&](ULONGLONG from) {
    while (from < st.length && st.text[from] != u'\n') ++from;
    return from < st.length ? from + 1 : from;
  };
  // These are the first and last fold of each half. Scanning for every fold would be slow, since
  // the long lines would be read again tens of thousands of times.
  for (const ULONGLONG r : std::initializer_list<ULONGLONG>{0, k - 1, k, 2 * k - 1}) {
    const FOLDREC& f = st.folds[r];
    EXPECT_EQ(f.firstLineEnd, lineEnd(f.marker)) << r;
    EXPECT_EQ(f.lastLineEnd, lineEnd(f.lastLine)) << r;
    if (r) {
      // Folds are sorted by marker, and where markers are equal the enclosing block comes first,
      // so an outer fold is met before those inside it.
      EXPECT_TRUE(st.folds[r - 1].marker < f.marker || st.folds[r - 1].lastLineEnd >= f.lastLineEnd) << r;
    }
  }
  EXPECT_EQ(st.folds[0].marker, 1u);
  // The outermost block of the long first line closes on the k-th line after it (the first line
  // holds U+FEFF, its marker, k braces and CR LF; each later one a marker, a brace and CR LF).
  EXPECT_EQ(st.folds[0].lastLineEnd, 5 * k + 4);
  EXPECT_EQ(st.folds[2 * k - 1].lastLineEnd, st.length);
}

}  // namespace

namespace {

// A styled view painted on the screen: each row's text, then its cells' foreground colours (hex)
// and, below, its background colours, so a golden file shows which words take which colour.
class SyntaxScreen : public ScreenTest {
 protected:
  void SetUp() override {
    open(60, 16);
    resetViewer(16, 60);
    vwResetSyntaxDefinitions();  // read once a run, perhaps by an earlier test from another folder
    qswprintf(gSyntaxDefs.programFolder, 260, u"%s", hostToDrivePath(QDR_SOURCE_DIR "/data").c_str());
  }
  // The view is freed first, and then the file pointers that paint() aimed into it are cleared so
  // that nothing can read the released memory.
  void TearDown() override {
    vwFreeSyntaxView();
    gViewFile.start = gViewFile.end = nullptr;
    vwResetSyntaxDefinitions();
    gSyntaxDefs.programFolder[0] = 0;
    gViewerSession.szPath[0] = 0;
    gViewSyntax.theme = 0;
    gViewDisplay.attrText = 0x1F;
    ScreenTest::TearDown();
  }
  std::u16string paint(const char16_t* path, int type, const std::u16string& source, BYTE attr) {
    qswprintf(gViewerSession.szPath, PATH_BUFFER_CHARS, u"%s", path);
    // The attribute has to be set before the theme is loaded and the text built, since both choose
    // dark or light styles by it.
    gViewDisplay.attrText = attr;
    gViewSyntax.theme = type == ST_CODE ? 0 : vwLoadSyntaxTheme(type);
    EXPECT_TRUE(vwBuildStyledText(type, source.c_str(), source.size()));
    ULONGLONG bytes = 0;
    const BYTE* styles = nullptr;
    const BYTE* view = vwBuildFoldedView(&bytes, &styles);
    // The styled view takes the place of the loaded file: the file range and page top point into
    // it, and the charset is set to UTF-16LE to match its units. The line-end codes are worked out
    // only after that, because they depend on the charset.
    gViewFile.start = gViewPage.top = view;
    gViewFile.end = view + bytes;
    gViewFile.size = gViewFile.limit = bytes + 1;
    gViewSyntax.styles = styles;
    gViewSyntax.view = 1;
    gViewSyntax.type = type;
    gViewDisplay.charset = VCS_UNICODE;
    gViewDisplay.encoding.unicode = VU_UTF16LE;
    vwSetLineEndCodes();
    vwPaintPage(0, 0);
    std::u16string out;
    // The page starts at screen row 2. Each row gives three strings of 60 characters, so a word,
    // its foreground and its background stand under one another in the golden file.
    for (WORD r = 2; r < 2 + WORD(gViewPage.lines); ++r) {
      std::u16string text = consoleText(r, 0, 60), fore, back;
      for (WORD c = 0; c < 60; ++c) {
        const WORD a = consoleAttr(r, c);
        // The low four bits of a console attribute are the foreground and the next four the
        // background, each written as one hex digit.
        fore += u"0123456789ABCDEF"[a & 15];
        back += u"0123456789ABCDEF"[(a >> 4) & 15];
      }
      out += text + u"\n" + fore + u"\n" + back + u"\n";
    }
    return out;
  }
};

// The samples are short enough for the 60 by 16 screen but mix several kinds of token: a
// preprocessor line, a comment, type words, strings with an escape and numbers here, and a
// declaration, an attribute, a comment and an entity in the XML.
const std::u16string kCppSample =
    u"#include <cstdio>\n// Prints a greeting.\nint main() {\n  const char* s = \"hi\";\n  return std::printf(\"%s\\n\", s) > 0 ? 0 : 1;\n}\n";
const std::u16string kJsonSample = u"{\"name\":\"demo\",\"n\":[1,2],\"ok\":true}";
const std::u16string kXmlSample = u"<?xml version=\"1.0\"?><a x=\"1\"><!-- c --><b>t &amp; u</b></a>";

TEST_F(SyntaxScreen, SourceCodeInDarkAndLightColours) {
  expectGoldenText("viewer", "syntax_cpp_dark", paint(u"C:\\d\\sample.cpp", ST_CODE, kCppSample, 0x1F));
  // TearDown runs once, after both paintings, so the first build's buffers are released here
  // before the second build replaces them.
  vwFreeSyntaxBuffers();
  expectGoldenText("viewer", "syntax_cpp_light", paint(u"C:\\d\\sample.cpp", ST_CODE, kCppSample, 0xF0));
}

TEST_F(SyntaxScreen, MarkupInDarkAndLightColours) {
  expectGoldenText("viewer", "syntax_json_dark", paint(u"C:\\d\\a.json", ST_JSON, kJsonSample, 0x1F));
  vwFreeSyntaxBuffers();
  expectGoldenText("viewer", "syntax_json_light", paint(u"C:\\d\\a.json", ST_JSON, kJsonSample, 0xF0));
  vwFreeSyntaxBuffers();
  expectGoldenText("viewer", "syntax_xml_dark", paint(u"C:\\d\\a.xml", ST_XML, kXmlSample, 0x07));
  vwFreeSyntaxBuffers();
  expectGoldenText("viewer", "syntax_xml_light", paint(u"C:\\d\\a.xml", ST_XML, kXmlSample, 0xF0));
}

}  // namespace
