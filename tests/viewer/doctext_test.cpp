// Document text: the extension tests, the mail header block and bodies, RTF, HTML, the XML of
// packages, files with a byte-order mark, the PDF reader program and the converters under their
// limits, and what the viewer and the content search get.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "archive/arctype.h"
#include "common/console_ui_support.h"
#include "fs/qio.h"
#include "platform/codepage.h"
#include "platform/pathmap.h"
#include "platform/process.h"
#include "platform/spawn.h"
#include "platform/wstr.h"
#include "tests/common/temptree.h"
#include "tests/tools/cfbwrite.h"
#include "tests/tools/pdfwrite.h"
#include "tests/tools/zipwrite.h"
#include "ui/busy.h"
#include "viewer/docchild.h"
#include "viewer/docformats.h"
#include "viewer/doctext.h"
#include "viewer/load.h"
#include "viewer/ooxml.h"
#include "viewer/session.h"
#include "viewer/state.h"

namespace {

// Widens byte by byte, so it is right for ASCII; expected text with other characters goes through
// fromUtf8. It stops at the first NUL, so a string with embedded zeros would come back short.
std::u16string u16(const char* utf8) {
  std::u16string out;
  for (const char* p = utf8; *p; ++p) out += char16_t(static_cast<unsigned char>(*p));
  return out;
}

// Decodes with TextBufAppendBytes, the decoder the readers' results are checked against. A
// character past U+FFFF becomes two units, as in those results. A buffer that got no memory has a
// null pText, hence the fallback to an empty string.
std::u16string fromUtf8(const std::string& s) {
  TEXTBUF t{};
  TextBufAppendBytes(&t, reinterpret_cast<const BYTE*>(s.data()), s.size(), CP_UTF8);
  std::u16string out(t.pText ? t.pText : u"", size_t(t.cchText));
  TextBufFree(&t);
  return out;
}

// Copies by cchText and not up to a terminator, and leaves the buffer with the caller, who still
// has to call TextBufFree.
std::u16string textOf(const TEXTBUF& t) { return std::u16string(t.pText ? t.pText : u"", size_t(t.cchText)); }

// Takes ownership: `bytes` is freed here and must not be used afterwards. `count` is in bytes, so
// 10 bytes make 5 units. Callers test for null first and pass wide results, never the 8-bit form.
std::u16string wideResult(BYTE* bytes, ULONGLONG count) {
  std::u16string out(reinterpret_cast<const char16_t*>(bytes), size_t(count / 2));
  free(bytes);
  return out;
}

// The three questions are asked of each path because their answers differ: a .rtf is a document
// for the search but not for the viewer, and a .docx is neither of these but a package. Case is
// ignored, and the whole extension must match, so .pdfx is no .pdf.
TEST(DocumentText, ExtensionsDecideWhichFilesAreDocuments) {
  struct CASE {
    const char16_t* path;
    int search, viewer, ooxml;
  };
  // The dot must stand in the last component: in C:\a.pdf\readme it belongs to the folder, so the
  // file has no extension.
  const CASE cases[] = {
      {u"C:\\a\\REPORT.PDF", 1, 1, 0},       {u"C:\\a\\note.rtf", 1, 0, 0},       {u"C:\\a\\page.MHTML", 1, 0, 0},
      {u"C:\\a\\mail.eml", 1, 1, 0},         {u"C:\\a\\sheet.ods", 1, 1, 0},      {u"C:\\a\\Letter.DocX", 0, 0, 1},
      {u"C:\\a\\deck.ppsm", 0, 0, 1},        {u"C:\\a.pdf\\readme", 0, 0, 0},     {u"C:\\a\\noext", 0, 0, 0},
      {u"C:\\a\\x.pdfx", 0, 0, 0},           {u"C:\\a\\old.pps", 1, 1, 0},        {u"C:\\a\\file.txt", 0, 0, 0},
  };
  for (const CASE& c : cases) {
    EXPECT_EQ(IsDocumentFile(c.path), c.search) << std::string(c.path, c.path + wcslen(c.path));
    EXPECT_EQ(IsViewerDocumentFile(c.path), c.viewer) << std::string(c.path, c.path + wcslen(c.path));
    EXPECT_EQ(IsOoxmlFile(c.path), c.ooxml) << std::string(c.path, c.path + wcslen(c.path));
  }
  EXPECT_EQ(IsDocumentFile(nullptr), 0);
}

// An append that would pass the limit is refused as a whole: with room for 2 units, 3 units add
// nothing and the length stays. Later appends go on from cchText, so the checks below build on
// each other and their order matters.
TEST(DocumentText, TheTextBufferStopsAtItsLimitAndKeepsWhatFitted) {
  TEXTBUF t{};
  ASSERT_EQ(TextBufAppend(&t, u"abc", 3), 1);
  // The first append of 3 units already reserves 65,536; the 200,000 characters appended further
  // down therefore force the buffer to grow.
  EXPECT_EQ(t.cchCapacity, 65536u);
  t.cchText = TEXTBUF_LIMIT - 2;  // as if filled: the buffer is not touched past its length
  EXPECT_EQ(TextBufAppend(&t, u"abc", 3), 0);
  EXPECT_EQ(t.cchText, TEXTBUF_LIMIT - 2);
  // The real length has to be back before textOf copies the text, as the pretended one reaches far
  // past the memory reserved.
  t.cchText = 3;
  EXPECT_EQ(textOf(t), u"abc");
  // Bytes that are not UTF-8 are read as 1252.
  ASSERT_EQ(TextBufAppendBytes(&t, reinterpret_cast<const BYTE*>("\xE9"), 1, CP_UTF8), 1);
  EXPECT_EQ(textOf(t), u"abc\u00E9");
  // UTF-8 of fewer units than bytes, and another page, decoded after what is there.
  ASSERT_EQ(TextBufAppendBytes(&t, reinterpret_cast<const BYTE*>("\xC3\xA9\xF0\x9F\x98\x80z"), 7, CP_UTF8), 1);
  ASSERT_EQ(TextBufAppendBytes(&t, reinterpret_cast<const BYTE*>("\xC0\xC1"), 2, 1251), 1);
  EXPECT_EQ(textOf(t), u"abc\u00E9\u00E9\U0001F600z\u0410\u0411");
  // Text past the first room of the buffer.
  const std::string big(200000, 'x');
  ASSERT_EQ(TextBufAppendBytes(&t, reinterpret_cast<const BYTE*>(big.data()), big.size(), CP_UTF8), 1);
  // The 10 units before the long run are abc (3), two é (2), the emoji as a surrogate pair (2), z
  // (1) and the two letters of page 1251 (2).
  EXPECT_EQ(t.cchText, 10u + big.size());
  EXPECT_EQ(t.pText[t.cchText - 1], u'x');
  TextBufFree(&t);
}

// Names match without regard to case, and a language after '*' is dropped. ISO-8859-n gives 28590
// + n, so 15 gives 28605, while windows-n gives n itself. A name with something left over
// (utf-8x), without a usable number (cp, windows-0) or unknown falls back to 1252.
TEST(MailText, CharsetNamesGiveCodePages) {
  const std::pair<const char*, UINT> cases[] = {
      {"UTF-8", 65001},     {"utf8", 65001},          {"us-ascii", 20127},    {"ISO-8859-2", 28592},
      {"iso-8859-15", 28605}, {"windows-1251", 1251}, {"cp866", 866},         {"koi8-r", 20866},
      {"Shift_JIS", 932},   {"gbk", 936},             {"big5", 950},          {"euc-kr", 949},
      {"utf-8*en", 65001},  {"iso-8859-x", 1252},     {"utf-8x", 1252},       {"x-unknown", 1252},
      {"windows-0", 1252},  {"cp", 1252},
  };
  for (const auto& [name, page] : cases) EXPECT_EQ(CharsetToCodePage(name, strlen(name)), page) << name;
}

// The block comes out as From, To, Cc, Date, Subject whatever the order in the mail, and other
// headers are left out. A folded line is joined by dropping its CRLF and keeping its tab. The
// blank between two encoded words is dropped, so the one before "aus" comes from the underscore.
TEST(MailText, TheHeaderBlockListsFiveHeadersInItsOwnOrder) {
  const std::string mail =
      "Date: Mon, 1 Jan 2024 10:00:00 +0000\r\n"
      "Subject: =?UTF-8?B?R3LDvMOfZQ==?= =?iso-8859-1?Q?_aus_K=F6ln?=\r\n"
      "X-Other: ignored\r\n"
      "From: Anna <anna@example.org>\r\n"
      "To: Ben <ben@example.org>,\r\n"
      "\tCarl <carl@example.org>\r\n"
      "Cc: =?x-unknown?Q?Caf=E9?=\r\n"
      "\r\n"
      "From: not a header\r\n";
  TEXTBUF t{};
  // The whole mail goes in, not just its head: the blank line must end the search, or the From
  // line in the body could be taken for a header. The charset x-unknown is read as 1252, which
  // makes =E9 an é.
  AppendMimeHeaders(&t, mail.data(), mail.size());
  EXPECT_EQ(textOf(t), fromUtf8("From: Anna <anna@example.org>\r\n"
                                "To: Ben <ben@example.org>,\tCarl <carl@example.org>\r\n"
                                "Cc: Café\r\n"
                                "Date: Mon, 1 Jan 2024 10:00:00 +0000\r\n"
                                "Subject: Grüße aus Köln\r\n"));
  TextBufFree(&t);
}

TEST(MailText, EncodedWordsThatAreNotWellFormedStayAsText) {
  const char* cases[][2] = {
      {"=?utf-8?Q?a b?=", "=?utf-8?Q?a b?="},  // a blank inside the text
      {"=?utf-8?X?abc?=", "=?utf-8?X?abc?="},  // not B or Q
      {"x =?utf-8?q?y?= z", "x y z"},          // ordinary text around a word is kept
      {"=?utf-8?Q?=4", "=?utf-8?Q?=4"},        // no end
  };
  for (auto& c : cases) {
    TEXTBUF t{};
    // The value is given by its begin and end, so the case without a closing ?= must stop at that
    // end instead of searching on.
    AppendHeaderValue(&t, c[0], c[0] + strlen(c[0]));
    EXPECT_EQ(textOf(t), u16(c[1])) << c[0];
    TextBufFree(&t);
  }
}

// The result tells whether a body was found, and on 0 the buffer stays empty. Parts are searched
// through nested multiparts, and a part marked as an attachment does not count as the body even if
// it is plain text.
TEST(MailText, TheBodyIsThePlainPartElseTheHtmlPartReduced) {
  // The HTML part stands first and the plain one must still win. The soft break "=\r\n" joins "a
  // long" and " line", and the CRLF before the closing boundary belongs to the boundary, so the
  // text ends without a line end.
  const std::string alternative =
      "Content-Type: multipart/alternative; boundary=\"b1\"\r\n\r\n"
      "preamble\r\n--b1\r\n"
      "Content-Type: text/html; charset=utf-8\r\n\r\n<p>html</p>\r\n"
      "--b1\r\n"
      "Content-Type: text/plain; charset=iso-8859-1\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
      "Gr=FC=DFe, a long=\r\n line\r\n"
      "--b1--\r\n";
  // The base64 data is broken by a CRLF in the middle, which the decoder has to skip.
  const std::string htmlOnly =
      "Content-Type: text/html; charset=\"windows-1252\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
      std::string("PGh0bWw+PGhlYWQ+PHN0eWxlPnB7Y29sb3I6cmVkfTwvc3R5bGU+PC9oZWFkPjxib2R5PjxwPk9uZSAmYW1wOyB0d2"
                  "8mbmJzcDt0aHJlZTwvcD48c2NyaXB0PmlmKGE8Yil4KCk7PC9zY3JpcHQ+PGRpdj5GaXJzdDxicj5zZWNvbmQg\r\n"
                  "JiN4MUY2MDA7PC9kaXY+PC9ib2R5PjwvaHRtbD4=\r\n");
  const std::string nested =
      "Content-Type: multipart/mixed; boundary=outer\r\n\r\n--outer\r\n"
      "Content-Type: multipart/related; boundary=inner\r\n\r\n--inner\r\n"
      "Content-Type: text/plain\r\n\r\nDeep text\r\n--inner--\r\n--outer--\r\n";
  const std::string attachmentOnly =
      "Content-Type: multipart/mixed; boundary=z\r\n\r\n--z\r\n"
      "Content-Type: text/plain\r\nContent-Disposition: attachment; filename=a.txt\r\n\r\nfile\r\n--z--\r\n";
  struct CASE {
    const std::string* mail;
    int found;
    const char* text;
  } cases[] = {
      {&alternative, 1, "Grüße, a long line"},
      {&htmlOnly, 1, "One & two three\nFirst\nsecond 😀\n"},
      {&nested, 1, "Deep text"},
      {&attachmentOnly, 0, ""},
  };
  for (const CASE& c : cases) {
    TEXTBUF t{};
    EXPECT_EQ(MimeMessageText(&t, *c.mail), c.found) << c.text;
    EXPECT_EQ(textOf(t), fromUtf8(c.text));
    TextBufFree(&t);
  }
}

// Runs of blanks, tabs and line ends become one blank, and none is left at the start or end of a
// line. Tag names match in any case, so </SCRIPT> closes <Script>, and a '<' inside a script opens
// no tag. An unclosed script swallows the rest, while an unfinished tag at the end stays as text.
TEST(HtmlText, BlocksEndLinesAndBlanksAreMadeOne) {
  const std::pair<const char*, const char*> cases[] = {
      {"<title>T</title><body>  a \n\t b <b>c</b><br/>d</body>", "T\na b c\nd\n"},
      {"<ul><li>one<li>two</ul>", "one\ntwo\n"},
      {"x &lt;&unknown; &#65;&#x42; &#0; y", "x <&unknown; AB y\n"},
      {"<STYLE>p{}</STYLE><Script>a<b</SCRIPT>kept", "kept\n"},
      {"<p>cut <b", "cut <b\n"},
      {"<script>never ends", ""},
  };
  for (const auto& [html, expected] : cases) {
    TEXTBUF t{};
    HtmlBytesTextAppend(&t, html, CP_UTF8);
    EXPECT_EQ(textOf(t), fromUtf8(expected)) << html;
    TextBufFree(&t);
  }
}

// Each "<?" never closed is left out on its own; the text around them stays.
TEST(HtmlText, UnclosedInstructionsAreLeftOutOneByOne) {
  // At this size the cost shows as well: looking for "?>" through the rest of the text anew for
  // each of the 200,000 would mean going over up to 1,000,000 units every time.
  std::u16string html;
  for (int i = 0; i < 200000; ++i) html += u"<?a>x";
  TEXTBUF t{};
  HtmlTextAppend(&t, html.c_str(), html.size());
  EXPECT_EQ(textOf(t), std::u16string(200000, u'x') + u"\n");
  TextBufFree(&t);
}

TEST(RtfText, ControlWordsDestinationsAndCharacters) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({\rtf1\ansi\ansicpg1252{\fonttbl{\f0 Arial;}}{\colortbl;\red0;}\f0 Hello\par World\tab end})",
       "Hello\nWorld\tend"},
      {R"({\rtf1 caf\'e9 \u8364? euro\uc2\u8364xy!})", "café € euro€!"},
      {R"({\rtf1\ansicpg1251 \'c0\'c1})", "АБ"},
      {R"({\rtf1{\*\unknowndest hidden}shown{\*\generator x;} \{braces\}\\})", "shown {braces}\\"},
      {R"({\rtf1{\field{\*\fldinst HYPERLINK "x"}{\fldrslt link}}})", "link"},
      {R"({\rtf1 a\bin3 \pa b})", "a b"},
      {R"({\rtf1 unclosed {{{ text)", "unclosed  text"},
      {R"(}}} {\rtf1 x}})", " x"},
  };
  for (const auto& [rtf, expected] : cases) {
    TEXTBUF t{};
    RtfTextAppend(&t, rtf);
    EXPECT_EQ(textOf(t), fromUtf8(expected)) << rtf;
    TextBufFree(&t);
  }
}

// Lays the parts end to end in one block, with one offset more than there are parts: part i runs
// from offsets[i] to offsets[i + 1]. For "<a/>" and "one" the offsets are 0, 4 and 7.
std::u16string ooxml(const std::vector<std::string>& parts) {
  std::string block;
  std::vector<ULONGLONG> offsets{0};
  for (const std::string& p : parts) {
    block += p;
    offsets.push_back(block.size());
  }
  // This NUL stands past the last offset, so it belongs to no part and must not show up in the
  // text.
  block += '\0';
  ULONGLONG units = 0;
  WCHAR* text = ConvertOoxmlXml(reinterpret_cast<const BYTE*>(block.data()), offsets.data(), parts.size(), &units);
  std::u16string out(text, size_t(units));
  free(text);
  return out;
}

// A paragraph's end gives one LF and the end of the part another, which is why "</w:p>" at the end
// yields two. Tags are matched by their full name, so </w:pPr> ends no paragraph. References are
// decoded once: &amp;lt; gives &lt; and not '<'. Each byte that is not valid UTF-8 gives its own
// U+FFFD, so the cut sequence E2 82 gives two.
TEST(OoxmlText, TagsReferencesAndUtf8) {
  const std::pair<std::string, std::u16string> cases[] = {
      {"<w:p><w:r><w:t>a</w:t><w:tab/><w:t>b</w:t></w:r></w:p>", u"a\tb\n\n"},
      {"<w:tabs><w:tab w:val=\"left\"/></w:tabs>x", u"\tx\n"},
      {"<w:pPr></w:pPr>a<w:br/>b</w:p>", u"a\nb\n\n"},
      {"&amp;lt;", u"&lt;\n"},
      {"&#x1F600;", u"\U0001F600\n"},
      {"&#0;x &bogus; &unterminated and more text", u"&#0;x &bogus; &unterminated and more text\n"},
      // A number past the last character gives nothing; no digits, or a name of one character, the '&'.
      {"a&#x110000;b&#65;&#X41;", u"abAA\n"},
      {"&#x; &#; &a; &quot;&apos;&gt;", u"&#x; &#; &a; \"'>\n"},
      {"a\xFF" "b", u"a\uFFFDb\n"},
      {"x\xE2\x82", u"x\uFFFD\uFFFD\n"},
      {"<?xml version=\"1.0\"?><!-- c --><si><t>s</t></si>", u"s\n\n"},
      {"<w:t>cut <w:p", u"cut \n"},
      {"\xF0\x9F\x98\x80\xC3\xA9", u"\U0001F600\u00E9\n"},
  };
  for (const auto& [xml, expected] : cases) EXPECT_EQ(ooxml({xml}), expected) << xml;
  EXPECT_EQ(ooxml({"<a/>", "one"}), u"\none\n") << "each part ends with one LF";
  // Plain text is copied in blocks of bytes: each case, at every place within a block and with
  // long plain text on both sides, reads the same.
  for (const auto& [xml, expected] : cases)
    for (size_t before = 0; before < 40; ++before) {
      // Text after a tag left open at the end is part of that tag.
      const bool openTag = xml.rfind('<') != std::string::npos &&
                           (xml.rfind('>') == std::string::npos || xml.rfind('>') < xml.rfind('<'));
      // The head shifts the case by 0 to 39 bytes, so its tags, references and multi-byte
      // characters fall on different places of a block, including across its edges.
      const std::string head(before, 'h'), tail(openTag ? 0 : 37, 't');
      std::u16string want = u16(head.c_str()) + expected;
      // The expected text ends with the LF of the part, which must stay last, so the tail goes in
      // just before it: "a\tb\n\n" becomes "a\tb\n", the tail, "\n".
      want.insert(want.size() - 1, u16(tail.c_str()));
      EXPECT_EQ(ooxml({head + xml + tail}), want) << before << " " << xml;
    }
}

// text:s gives as many blanks as text:c says, one when it is missing and at most 1024, so 99999
// yields 1024. Each cell ends with a tab and each row with LF: the cell holding 1 gives "1\n\t",
// the empty one "\t". Unlike ConvertOoxmlXml, no LF is added at the end.
TEST(OoxmlText, OpenDocumentTags) {
  const std::string xml =
      "<office:text><text:h>Title</text:h><text:p>a<text:s text:c=\"3\"/>b<text:tab/>c<text:line-break/>d"
      "<text:s/>e</text:p><text:p/><table:table><table:table-row><table:table-cell><text:p>1</text:p>"
      "</table:table-cell><table:table-cell/></table:table-row></table:table><text:s text:c=\"99999\"/>"
      "</office:text>";
  ULONGLONG units = 0;
  WCHAR* text = ConvertOdfXml(reinterpret_cast<const BYTE*>(xml.data()), xml.size(), &units);
  const std::u16string out(text, size_t(units));
  free(text);
  EXPECT_EQ(out, u"Title\na   b\tc\nd e\n\n1\n\t\t\n" + std::u16string(1024, u' '));
  // Blanks that outgrow the first room, then long plain text after them.
  std::string many, want;
  // Each round takes 73 bytes of XML, 23 for the tag and 50 letters, but gives 1,050 units. After
  // 20 rounds 1,460 bytes have become 21,000 units, so a result sized by the input alone would be
  // too small.
  for (int i = 0; i < 20; ++i) {
    many += "<text:s text:c=\"1000\"/>" + std::string(50, char('a' + i));
    want += std::string(1000, ' ') + std::string(50, char('a' + i));
  }
  text = ConvertOdfXml(reinterpret_cast<const BYTE*>(many.data()), many.size(), &units);
  EXPECT_EQ(std::u16string(text, size_t(units)), u16(want.c_str()));
  free(text);
}

// Fixtures on disk, and the programs the readers start; a headless console for the keys that
// cancel reading.
class DocumentFiles : public ConsoleUiTest {
 protected:
  // Limits, the environment and gfAbort belong to the whole process, so each test sets them anew
  // instead of relying on what the last one left.
  void SetUp() override {
    ConsoleUiTest::SetUp();
    const std::string self = platformExecutablePath();
    const std::string build = self.substr(0, self.rfind('/'));
    // The reader program is looked for one folder above the one that holds the test binary.
    setenv("QDR_DOCTEXT_PROGRAM", (build + "/../qdr_doctext").c_str(), 1);
    // The first limit is a time in milliseconds, the second the number of output bytes a child may
    // write.
    docSetChildLimits(20000, size_t(TEXTBUF_LIMIT));
    gfAbort = 0;
  }
  void TearDown() override {
    unsetenv("QDR_DOCTEXT_PROGRAM");
    docSetChildLimits(20000, size_t(TEXTBUF_LIMIT));
    // savedPath is filled by standIns; when a test did not call it, PATH was not changed and there
    // is nothing to put back.
    if (!savedPath.empty()) SetEnvironmentVariableW(u"PATH", savedPath.c_str());
    ConsoleUiTest::TearDown();
  }
  // Returns the path in drive form, as the functions under test take it; helpers that work on the
  // host, such as procRunCapture, get tree / name instead. An existing file of that name is
  // replaced.
  std::u16string write(const std::string& name, const std::string& content) {
    testing_fs::writeFile(tree / name, content);
    return hostToDrivePath(tree / name);
  }
  // A zip package made by the archive tool: items added one at a time, in this order.
  std::u16string package(const std::string& name, const std::vector<std::pair<std::string, std::string>>& items,
                         bool stored) {
    const std::string dir = tree / (name + ".items");
    mkdir(dir.c_str(), 0755);
    for (const auto& [item, content] : items) {
      const std::string path = dir + "/" + item;
      // Makes each folder on the way to the item, for word/document.xml the folder word. The
      // result of mkdir is not looked at, since a second item in the same folder finds it already
      // there.
      for (size_t at = path.find('/', dir.size() + 1); at != std::string::npos; at = path.find('/', at + 1))
        mkdir(path.substr(0, at).c_str(), 0755);
      testing_fs::writeFile(path, content);
      // The item goes in by its path below `dir`: the tool runs there; every name is an argument.
      std::string output;
      // Starts the tool once for each item, because the order of the items in the package is what
      // some tests check. In the script $0 is the folder, $1 the compression level, $2 the package
      // and $3 the item; being arguments, the names are not parsed by the shell.
      EXPECT_TRUE(procRunCapture({"sh", "-c", "cd \"$0\" && exec 7z a -tzip \"$1\" \"$2\" \"$3\"", dir,
                                  stored ? "-mx=0" : "-mx=5", tree / name, item},
                                 120000, output))
          << output;
    }
    return hostToDrivePath(tree / name);
  }
  // Programs of these names on PATH only: each a script.
  void standIns(const std::vector<std::pair<std::string, std::string>>& scripts) {
    const std::string bin = tree / "bin";
    mkdir(bin.c_str(), 0755);
    for (const auto& [name, body] : scripts) {
      testing_fs::writeFile(bin + "/" + name, "#!/bin/sh\n" + body + "\n");
      chmod((bin + "/" + name).c_str(), 0755);
    }
    // Kept at the first call only: a second call in the same test would otherwise save the PATH
    // that the first one had changed.
    if (savedPath.empty()) {
      WCHAR old[4096];
      const DWORD n = GetEnvironmentVariableW(u"PATH", old, 4096);
      savedPath.assign(old, n < 4096 ? n : 0);
    }
    SetEnvironmentVariableW(u"PATH", utf8ToWide(bin + ":/usr/bin:/bin").c_str());
  }
  // Turns a null result into the visible text <null>, so tests can compare it directly and empty
  // text stays distinct from no text. Callers leave `wide` at 1, since wideResult reads units of
  // two bytes.
  std::u16string documentText(const std::u16string& path, int wide = 1) {
    ULONGLONG count = 0;
    BYTE* text = GetIFilterText(path.c_str(), wide, &count);
    return text ? wideResult(text, count) : u"<null>";
  }
  testing_fs::TempTree tree;
  std::u16string savedPath;
};

// The checks on qpdf's file come last, because without qpdf the test is skipped from there on and
// the ones before have already counted.
TEST_F(DocumentFiles, PdfPagesComeThroughTheReaderProgram) {
  const std::u16string pdf = write("two.pdf", testing_pdf::makePdf({"First page\nsecond line", "Page two"}));
  const std::u16string text = documentText(pdf);
  EXPECT_NE(text.find(u"First page"), std::u16string::npos) << std::string(text.begin(), text.end());
  EXPECT_NE(text.find(u"Page two"), std::u16string::npos);
  // The text must follow the order of the pages: everything on the first stands before the second.
  EXPECT_LT(text.find(u"second line"), text.find(u"Page two"));
  // A damaged file and one locked by a user password give no text.
  EXPECT_EQ(documentText(write("bad.pdf", "%PDF-1.4\n1 0 obj << /Type /Catalog\n")), u"<null>");
  testing_fs::writeFile(tree / "open.pdf", testing_pdf::makePdf({"Secret words"}));
  std::string output;
  // The file is given a user password, without which its content cannot be read, so the reader has
  // to come back with nothing.
  if (!procRunCapture({"qpdf", "--encrypt", "user", "owner", "256", "--", tree / "open.pdf", tree / "locked.pdf"},
                      60000, output))
    GTEST_SKIP() << "qpdf is not installed";
  EXPECT_EQ(documentText(hostToDrivePath(tree / "locked.pdf")), u"<null>");
}

// `hang` and `crash` write "partial" first, so these cases also show that output already received
// is thrown away. `quiet` closes its output at once but keeps running: the end of the output is
// not the end of the child, and the time limit has to cover the wait for its exit too.
TEST_F(DocumentFiles, AReaderThatHangsCrashesOrFloodsGivesNoText) {
  const std::u16string pdf = write("x.pdf", testing_pdf::makePdf({"text"}));
  const std::string hang = tree / "hang.sh", crash = tree / "crash.sh", flood = tree / "flood.sh",
                    quiet = tree / "quiet.sh";
  // With exec the sleeping process is the very one that was started; as a child of the shell it
  // could outlive the shell's end and hold the output open.
  testing_fs::writeFile(hang, "#!/bin/sh\necho partial\nexec sleep 30\n");
  testing_fs::writeFile(crash, "#!/bin/sh\necho partial\nkill -SEGV $$\n");
  testing_fs::writeFile(flood, "#!/bin/sh\nexec yes flood\n");
  testing_fs::writeFile(quiet, "#!/bin/sh\nexec 1>&-\nexec sleep 30\n");
  // 300 ms ends the sleepers and 1 MiB bounds the flood, which would otherwise never end by
  // itself.
  docSetChildLimits(300, 1 << 20);
  for (const std::string& program : {hang, crash, flood, quiet}) {
    chmod(program.c_str(), 0755);
    setenv("QDR_DOCTEXT_PROGRAM", program.c_str(), 1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(documentText(pdf), u"<null>") << program;
    // The bound lies far above the 300 ms limit, to allow for a slow machine, and far below the 30
    // seconds of sleep, so waiting for a script to finish by itself would fail the test.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << program;
  }
  // A program that cannot be started ends the same way as one that fails while running.
  setenv("QDR_DOCTEXT_PROGRAM", (tree / "missing").c_str(), 1);
  EXPECT_EQ(documentText(pdf), u"<null>");
}

TEST_F(DocumentFiles, LegacyOfficeConvertersRunByArgumentListsUnderLimits) {
  // Quotes, blanks, a semicolon and $(x) would each mean something to a shell. The name has to
  // arrive unchanged, which shows that none parses it on the way.
  const std::u16string doc = write("it's a \"letter\"; $(x).doc", "not really a document");
  const std::u16string xls = write("sheet.xls", "x");
  const std::u16string ppt = write("deck.ppt", "x");
  // The converter gets the host path as one argument and its input from /dev/null.
  standIns({{"antiword", "printf 'args:%s|' \"$@\"; cat; echo done"},
            {"xls2csv", "exec sleep 30"},
            {"catppt", "kill -SEGV $$"}});
  // printf repeats its format for each argument, so every "args:" marks exactly one: -m, UTF-8.txt
  // and the path with its blanks unsplit. As the input is empty, cat returns at once and "done"
  // follows directly.
  EXPECT_EQ(documentText(doc), fromUtf8("args:-m|args:UTF-8.txt|args:" + tree / "it's a \"letter\"; $(x).doc" +
                                        "|done\n"));
  // Short limits for the converters that never end.
  docSetChildLimits(300, 1 << 20);
  EXPECT_EQ(documentText(xls), u"<null>");
  EXPECT_EQ(documentText(ppt), u"<null>");
  // This replaces the earlier antiword script, so the same document now meets a converter whose
  // output does not end.
  standIns({{"antiword", "exec yes"}});
  EXPECT_EQ(documentText(doc), u"<null>");
  standIns({});
  EXPECT_EQ(documentText(doc), u"<null>") << "no converter: no text";
}

// Blocked and ignored signals are inherited through exec, so the start of a converter has to reset
// both for the child. Doing so must not change the calling process, which is checked from the
// values read back afterwards.
TEST_F(DocumentFiles, ConvertersStartWithDefaultSignalsAndLeaveOursAsTheyWere) {
  const std::u16string doc = write("letter.doc", "x");
  // The stand-in reports its blocked signals and whether it ignores SIGUSR2 (bit 11); not a
  // shell, which would clear the blocked ones itself.
  standIns({{"antiword", ""}});
  // standIns has already set PATH and made an executable file of this name; here just its content
  // is replaced. SIGUSR2 is signal 12 on Linux and signal n has bit n - 1 in the mask, hence the
  // shift by 11.
  testing_fs::writeFile(tree / "bin/antiword",
                        "#!/usr/bin/perl\nopen(my $f, '<', '/proc/self/status');\nwhile (<$f>) {\n"
                        "  print if /^SigBlk/;\n"
                        "  print 'usr2 ignored: ', (hex((split)[1]) >> 11) & 1, \"\\n\" if /^SigIgn/;\n}\n");
  sigset_t blocked, before, after;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &blocked, &before);
  const auto oldHandler = signal(SIGUSR2, SIG_IGN);
  const std::u16string text = documentText(doc);
  // With no new set, pthread_sigmask merely reports the current mask, so this sees what
  // documentText left behind.
  pthread_sigmask(SIG_SETMASK, nullptr, &after);
  // signal returns the handler it replaces, so one call reads what is in force after the
  // conversion and puts the earlier one back. Everything is restored before the first check.
  const auto ourHandler = signal(SIGUSR2, oldHandler);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  EXPECT_EQ(text, u"SigBlk:\t0000000000000000\nusr2 ignored: 0\n");
  EXPECT_TRUE(sigismember(&after, SIGUSR1));
  EXPECT_EQ(ourHandler, SIG_IGN);
}

// comments.xml is put in first and so its text comes first, ahead of the main document; the order
// of the items decides, not their names. styles.xml is no text part and gives nothing. Stored and
// deflated packages must read the same.
TEST_F(DocumentFiles, OfficeOpenXmlPackagesInTheirItemOrder) {
  for (bool stored : {true, false}) {
    const std::u16string docx =
        package(stored ? "stored.docx" : "deflated.docx",
                {{"word/comments.xml", "<w:comments><w:p>remark</w:p></w:comments>"},
                 {"word/document.xml", "<w:body><w:p>Body<w:tab/>text &amp; more</w:p></w:body>"},
                 {"word/styles.xml", "<w:styles>not text</w:styles>"}},
                stored);
    HANDLE h = qioCreateFileW(docx.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ULONGLONG count = 0;
    BYTE* text = GetOoxmlViewerText(h, &count);
    ASSERT_NE(text, nullptr);
    // The viewer's form starts with a byte-order mark, the search's below does not. Of the two LFs
    // after each text one ends the paragraph and one the part.
    EXPECT_EQ(wideResult(text, count), u"\uFEFFremark\n\nBody\ttext & more\n\n");
    // The OEM form for a search of 8-bit text.
    text = GetOoxmlText(h, 0, &count);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text), size_t(count)), "remark\n\nBody\ttext & more\n\n");
    free(text);
    // Moving by 0 from the current position changes nothing and merely reports it. The same handle
    // was read twice above, so each call has to work from whatever the one before left.
    LARGE_INTEGER at{};
    (void)SetFilePointerEx(h, LARGE_INTEGER{}, &at, FILE_CURRENT);
    EXPECT_EQ(at.QuadPart, 0) << "the position is 0 again";
    (void)qioCloseHandle(h);
  }
}

TEST_F(DocumentFiles, DamagedPackagesGiveNoText) {
  // The handle is closed before the text is looked at: the result has its own memory and does not
  // depend on the file staying open.
  auto text = [](const std::u16string& path) -> std::u16string {
    HANDLE h = qioCreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    ULONGLONG count = 0;
    BYTE* t = GetOoxmlText(h, 1, &count);
    (void)qioCloseHandle(h);
    return t ? wideResult(t, count) : u"<null>";
  };
  // A zip ends with a record of at least 22 bytes, so at 21 bytes no package is possible, even
  // though the signature at the start is right.
  EXPECT_EQ(text(write("tiny.docx", "PK\x03\x04" + std::string(17, 'x'))), u"<null>") << "21 bytes";
  EXPECT_EQ(text(write("notzip.docx", std::string(100, 'x'))), u"<null>");
  EXPECT_EQ(text(write("cut.docx", "PK\x03\x04" + std::string(60, '\0'))), u"<null>");
  package("nodoc.xlsx", {{"xl/workbook.xml", "<x/>"}}, true);
  // The package itself is in order but holds none of the text parts, which also counts as no text
  // instead of an empty one.
  EXPECT_EQ(text(hostToDrivePath(tree / "nodoc.xlsx")), u"<null>");
  // An item whose listed size lies, both ways: at most the item's own text comes out.
  package("lies.docx", {{"word/document.xml", "<w:p>0123456789</w:p>"}}, true);
  std::string bytes = testing_fs::readFile(tree / "lies.docx");
  // Finds the item's entry in the central directory by its signature. The package has one item,
  // stored uncompressed, so nothing before it looks like that signature.
  const size_t central = bytes.find("PK\x01\x02");
  ASSERT_NE(central, std::string::npos);
  // The item holds 21 bytes, so 5 claims too little and 200 too much. Its size fits in one byte,
  // which is why changing the low byte alone sets the whole value.
  for (BYTE size : {BYTE(5), BYTE(200)}) {
    std::string lying = bytes;
    lying[central + 24] = char(size);  // the uncompressed size in the central directory
    const std::u16string got = text(write("lie.docx", lying));
    // Both outcomes are accepted, no text or a piece of the true text; what must not appear is
    // anything beyond the item, such as the bytes after it or unfilled memory.
    EXPECT_TRUE(got == u"<null>" || std::u16string(u"0123456789\n\n").find(got) != std::u16string::npos)
        << int(size) << std::string(got.begin(), got.end());
  }
}

// The plain item count of a zip has 16 bits and ends at 65,535, so 70,000 slides need the Zip64
// records. The zip is written directly, because `package` would start the tool 70,000 times.
TEST_F(DocumentFiles, APackageOfMoreThan65535TextPartsGivesEachPartsTextInOrder) {
  // Past 65,535 items the package's counts stand in its Zip64 end records; every slide is found
  // by its own stream (the time this takes for 300,000 slides is measured in doctext_bench).
  constexpr uint32_t kSlides = 70000;
  std::vector<std::pair<std::string, std::string>> slides;
  for (uint32_t i = 0; i < kSlides; ++i) slides.emplace_back("ppt/slides/slide" + std::to_string(i) + ".xml", "x");
  const std::u16string path = write("many.pptx", testing_zip::storedZip(slides));
  HANDLE h = qioCreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ULONGLONG count = 0;
  BYTE* text = GetOoxmlText(h, 0, &count);
  (void)qioCloseHandle(h);
  ASSERT_NE(text, nullptr);
  std::string expected;
  for (uint32_t i = 0; i < kSlides; ++i) expected += "x\n";
  // Compared inside EXPECT_TRUE, so that a mismatch does not print two strings of 140,000 bytes.
  EXPECT_TRUE(std::string(reinterpret_cast<char*>(text), size_t(count)) == expected);
  free(text);
}

TEST_F(DocumentFiles, APartThatClaimsHundredsOfMegabytesGivesTheTextItHolds) {
  // The item's headers say 496 MiB; it holds 21 bytes. Only what it wrote is read (what the claim
  // costs in time and memory is measured in doctext_bench).
  package("claims.docx", {{"word/document.xml", "<w:p>0123456789</w:p>"}}, true);
  std::string bytes = testing_fs::readFile(tree / "claims.docx");
  const size_t central = bytes.find("PK\x01\x02");
  ASSERT_NE(central, std::string::npos);
  // Offset 24 of a central directory entry is the uncompressed size, and 0x1F000000 bytes are 496
  // MiB. The compressed size keeps its true value, 21. Both headers get the same claim, so they
  // agree with each other.
  testing_cfb::put32(bytes, central + 24, 0x1F000000);
  testing_cfb::put32(bytes, 22, 0x1F000000);  // and in the local header
  const std::u16string path = write("claims.docx", bytes);
  HANDLE h = qioCreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ULONGLONG count = 0;
  BYTE* text = GetOoxmlText(h, 1, &count);
  (void)qioCloseHandle(h);
  const std::u16string got = text ? wideResult(text, count) : u"<null>";
  EXPECT_EQ(got, u"0123456789\n\n");
}

// The same <text:p> rules as in ConvertOdfXml apply here, reached through the file's path: one LF
// from the paragraph and none for the end of the content. A file that merely starts with PK gives
// no text.
TEST_F(DocumentFiles, OpenDocumentContentThroughTheEngine) {
  package("a.odt", {{"mimetype", "application/vnd.oasis.opendocument.text"},
                    {"content.xml", "<office:text><text:p>Hello<text:s text:c=\"2\"/>world</text:p></office:text>"}},
          false);
  EXPECT_EQ(documentText(hostToDrivePath(tree / "a.odt")), u"Hello  world\n");
  EXPECT_EQ(documentText(write("b.ods", "PK but not a zip at all, long enough")), u"<null>");
}

TEST_F(DocumentFiles, MsgFilesAreReadPropertyByProperty) {
  using testing_cfb::utf16;
  // GetDocumentText takes no path but reads the one in the viewer's session, so it is set before
  // the call and cleared after it, leaving nothing for later tests.
  auto viewed = [&](const std::string& name, const std::string& bytes) {
    wcscpy(gViewerSession.szPath, write(name, bytes).c_str());
    ULONGLONG count = 0;
    BYTE* text = GetDocumentText(&count);
    gViewerSession.szPath[0] = 0;
    return text ? wideResult(text, count) : u"<null>";
  };
  const std::string body = utf16(u"Body text", true);
  // The last four characters of a stream name tell the form of its value: 001F for UTF-16, 001E
  // for 8-bit text, 0102 for bytes. Transport headers take precedence over the single properties,
  // so "not used" stays out. HTML serves when there is no plain body, and a subject without a body
  // gives no text at all.
  struct CASE {
    const char* what;
    std::vector<std::pair<std::u16string, std::string>> streams;
    std::u16string expected;
  } cases[] = {
      {"properties as headers",
       {{u"__substg1.0_0037001F", utf16(u"Subj", true)},
        {u"__substg1.0_0C1A001F", utf16(u"Anna")},
        {u"__substg1.0_0E04001F", utf16(u"Ben")},
        {u"__substg1.0_1000001F", body}},
       u"\uFEFFFrom: Anna\r\nTo: Ben\r\nSubject: Subj\r\n\r\nBody text"},
      {"the transport headers",
       {{u"__substg1.0_007D001F", utf16(u"Subject: Hello\r\nFrom: x@y\r\n\r\n")},
        {u"__substg1.0_0037001F", utf16(u"not used")},
        {u"__substg1.0_1000001F", body}},
       u"\uFEFFFrom: x@y\r\nSubject: Hello\r\n\r\nBody text"},
      {"an HTML body only",
       {{u"__substg1.0_10130102", "<html><style>x</style><p>Para&nbsp;one</p><p>two</p>"}},
       u"\uFEFFPara one\ntwo\n"},
      {"an 8-bit body", {{u"__substg1.0_1000001E", std::string("plain\0", 6)}}, u"\uFEFFplain"},
      {"no body", {{u"__substg1.0_0037001F", utf16(u"Subj")}}, u"<null>"},
  };
  for (const CASE& c : cases) EXPECT_EQ(viewed("m.msg", testing_cfb::makeCompoundFile(c.streams)), c.expected) << c.what;
  // A .msg file of MIME text is read as a mail, with its header block.
  EXPECT_EQ(viewed("mime.msg", "Subject: S\r\nTo: T\r\n\r\nmime body"),
            u"\uFEFFTo: T\r\nSubject: S\r\n\r\nmime body");
  // Three bytes are neither a compound file nor a mail with a body.
  EXPECT_EQ(viewed("short.msg", "abc"), u"<null>");
}

TEST_F(DocumentFiles, InstallerDatabasesAreShownAsAReport) {
  const std::string msi = tree / "setup.msi";
  // msibuild runs by an argument list: the SQL keeps its backquotes and quotes.
  auto build = [&](std::vector<std::string> arguments) {
    // The program and the database go in front, so arguments[2] and [3] in the message are the
    // first two that the caller gave.
    arguments.insert(arguments.begin(), {"msibuild", msi});
    std::string output;
    // A failed ASSERT leaves just this lambda; the test goes on, and the checks of the report fail
    // after it.
    ASSERT_TRUE(procRunCapture(arguments, 30000, output)) << arguments[2] << " " << arguments[3];
  };
  build({"-s", "Demo package", "Ann Author", "Intel;1033", "{11111111-2222-3333-4444-555555555555}"});
  build({"-q", "CREATE TABLE `T` (`A` CHAR(72) NOT NULL, `B` CHAR(72), `C` CHAR(72), `D` CHAR(72) PRIMARY KEY `A`)"});
  // The 50 characters run 10 past the 40 units of column B. Its neighbour c then begins at offset
  // 58 instead of 48, and since column C is 16 wide, D is back at its own offset, 66.
  build({"-q", "INSERT INTO `T` (`A`, `B`, `C`, `D`) VALUES ('k1', '" + std::string(50, 'x') + "', 'c', 'd')"});
  // An octal escape takes at most three digits, so \001b is U+0001 and then b; written in hex, the
  // b would become part of the number.
  build({"-q", "INSERT INTO `T` (`A`, `B`, `C`, `D`) VALUES ('k2', 'two\nlines', '" + std::string(16, 'c') +
                   "', 'a\001b')"});
  build({"-q", "CREATE TABLE `One` (`K` CHAR(8) NOT NULL PRIMARY KEY `K`)"});
  build({"-q", "INSERT INTO `One` (`K`) VALUES ('only')"});
  // GetMsiText is told the kind but not the path, which it takes from the session, so szPath has
  // to be set before it. IsMsiFile gets no open handle here and has to decide by the path.
  auto report = [&](const std::string& host) -> std::u16string {
    const std::u16string path = hostToDrivePath(host);
    wcscpy(gViewerSession.szPath, path.c_str());
    const int kind = IsMsiFile(INVALID_HANDLE_VALUE, path.c_str());
    ULONGLONG count = 0;
    BYTE* text = GetMsiText(kind, &count);
    gViewerSession.szPath[0] = 0;
    return text ? wideResult(text, count) : u"<null>";
  };
  const std::u16string text = report(msi);
  auto has = [&](const char* piece) { return text.find(fromUtf8(piece)) != std::u16string::npos; };
  EXPECT_TRUE(has("\uFEFFsetup.msi - Windows Installer database\r\n\r\nSummary information\r\n"))
      << std::string(text.begin(), text.end());
  EXPECT_TRUE(has("  Subject                         Demo package\r\n"));
  EXPECT_TRUE(has("  Template (platform;languages)   Intel;1033\r\n"));
  EXPECT_TRUE(has("  Revision number (package code)  {11111111-2222-3333-4444-555555555555}\r\n"));
  EXPECT_TRUE(has("  Word count (source type)        0  long names, uncompressed\r\n"));
  // The count includes _Streams and _Storages, which no statement above created, next to the two
  // that were.
  EXPECT_TRUE(has("\r\nTables (4)\r\n  One                                   1\r\n"
                  "  T                                     2\r\n  _Streams                              1\r\n"
                  "  _Storages                             0\r\n"));
  // The rule under a heading is as wide as the widest cell, 4 for "only", and stops at 40: column
  // B of T holds 50 characters and still gets 40 dashes.
  EXPECT_TRUE(has("\r\nOne  (1 row)\r\n  K\r\n  ----\r\n  only\r\n"));
  // A cell over 40 units pushes the rest of its line right until a later column takes it back;
  // a line break and U+0001 are written as escapes.
  EXPECT_TRUE(has("\r\nT  (2 rows)\r\n"
                  "  A   B                                         C                 D\r\n"
                  "  --  ----------------------------------------  ----------------  ------\r\n"
                  "  k1  xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx  c       d\r\n"
                  "  k2  two\\nlines                                cccccccccccccccc  a\\x01b\r\n"));
  EXPECT_TRUE(has("\r\n_Streams  (1 row)\r\n  Name                    Data\r\n"));
  // The content of a stream is not printed; its cell ends with a size in bytes.
  EXPECT_TRUE(has(" bytes]\r\n"));
  // A patch by its root's class id: libmsi opens it as a patch, and its labels are the patch's.
  std::string bytes = testing_fs::readFile(msi);
  // Bytes 48 and 49 of a compound file hold the low half of its first directory sector's number.
  // Sector n starts at (n + 1) * 512, as the header takes the first 512 bytes: sector 1 is at
  // 1024. The root entry comes first there, with its class id at offset 80.
  const size_t root = (size_t(uint8_t(bytes[48]) | uint8_t(bytes[49]) << 8) + 1) << 9;
  bytes[root + 80] = '\x86';
  testing_fs::writeFile(tree / "fix.msp", bytes);
  const std::u16string patch = report(tree / "fix.msp");
  // The kind changes the labels as well as the title: the same property is called "package code"
  // for a database and "patch codes" for a patch.
  EXPECT_NE(patch.find(u"fix.msp - Windows Installer patch\r\n"), std::u16string::npos);
  EXPECT_NE(patch.find(u"  Revision number (patch codes)   {11111111-"), std::u16string::npos);
  // A merge module by its name; a damaged database gives no report.
  testing_fs::writeFile(tree / "mod.msm", testing_fs::readFile(msi));
  EXPECT_NE(report(tree / "mod.msm").find(u"mod.msm - Windows Installer merge module"), std::u16string::npos);
  bytes = testing_fs::readFile(msi);
  // 1536 bytes are the header and two sectors, so the start still looks like a compound file while
  // most of its content is gone.
  testing_fs::writeFile(tree / "cut.msi", bytes.substr(0, 1536));
  EXPECT_EQ(report(tree / "cut.msi"), u"<null>");
  // A table name longer than 200 characters is listed with 0 rows and not queried: it is not
  // counted among the tables and has no grid.
  const std::string longName(201, 'L');
  build({"-q", "CREATE TABLE `" + longName + "` (`K` CHAR(8) NOT NULL PRIMARY KEY `K`)"});
  const std::u16string withLong = report(msi);
  // Still 4, as before the new table was made, though the next check finds its name in the list.
  EXPECT_NE(withLong.find(u"\r\nTables (4)\r\n"), std::u16string::npos)
      << std::string(withLong.begin(), withLong.end());
  EXPECT_NE(withLong.find(u16(("  " + longName + "      0\r\n").c_str())), std::u16string::npos);
  EXPECT_EQ(withLong.find(u16(("\r\n" + longName + "  (").c_str())), std::u16string::npos);
  // In the viewer: document text, t for the bytes.
  wcscpy(gViewerSession.szPath, hostToDrivePath(msi).c_str());
  // Both flags off asks for document text instead of the bytes; they are global, and a test before
  // this one may have changed them.
  gViewFile.docRaw = gViewFile.rawBytes = 0;
  ASSERT_EQ(vwLoadFile(), 0);
  EXPECT_EQ(gViewFile.docText, 1);
  vwFreeFile();
  gViewerSession.szPath[0] = 0;
}

TEST_F(DocumentFiles, EscCancelsTheContentSearchsReadingButTheViewerReadsNoKey) {
  const std::u16string docx = package("esc.docx", {{"word/document.xml", "<w:p>text</w:p>"}}, true);
  const std::u16string rtf = write("esc.rtf", R"({\rtf1 text})");
  HANDLE h = qioCreateFileW(docx.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The same two files are read once for the search and once for the viewer. `cancels` stands for
  // three results that go together: no text, gfAbort set and the key used up.
  struct CASE {
    const char* what;
    std::function<BYTE*(ULONGLONG*)> read;
    bool cancels;
  } cases[] = {
      {"the search's package", [h](ULONGLONG* n) { return GetOoxmlText(h, 1, n); }, true},
      {"the viewer's package", [h](ULONGLONG* n) { return GetOoxmlViewerText(h, n); }, false},
      {"the search's document", [&rtf](ULONGLONG* n) { return GetIFilterText(rtf.c_str(), 1, n); }, true},
      {"the viewer's document",
       [&rtf](ULONGLONG* n) {
         wcscpy(gViewerSession.szPath, rtf.c_str());
         BYTE* text = GetDocumentText(n);
         gViewerSession.szPath[0] = 0;
         return text;
       },
       false},
  };
  for (const CASE& c : cases) {
    gfAbort = 0;
    // The Esc is waiting before the reading starts, so the result does not depend on timing.
    type(u"\x1b");
    ULONGLONG count = 0;
    BYTE* text = c.read(&count);
    EXPECT_EQ(text == nullptr, c.cancels) << c.what;
    EXPECT_EQ(gfAbort, c.cancels ? 1 : 0) << c.what;
    // The viewer must leave the key in the queue, where it is still an ordinary key for the viewer
    // itself.
    EXPECT_EQ(waitingInput(), c.cancels ? 0u : 1u) << c.what << ": the Esc is read only to cancel";
    free(text);
    // The viewer's cases leave their Esc behind; without this the next case would start with two
    // keys and count wrongly.
    FlushConsoleInputBuffer(ghConIn);
  }
  // Cleared because the last search case set it, and a set flag could stop the reading in a later
  // test.
  gfAbort = 0;
  (void)qioCloseHandle(h);
}

TEST_F(DocumentFiles, ByteOrderMarkFiles) {
  // The bytes are built with an explicit length where they contain zeros, which would otherwise
  // end the string. UTF-16LE gives text only for the 8-bit request, big-endian is swapped, and a
  // mark with nothing after it or the start of a UTF-32 mark gives none.
  struct CASE {
    const char* name;
    std::string bytes;
    int wide;
    const char* expected;  // null: no text
  } cases[] = {
      {"le.txt", std::string("\xFF\xFEh\0i\0", 6), 1, nullptr},
      {"le.txt", std::string("\xFF\xFEh\0i\0", 6), 0, "hi"},
      {"le32.txt", std::string("\xFF\xFE\0\0", 4), 0, nullptr},
      {"be.txt", std::string("\xFE\xFF\0h\0i", 6), 1, "hi"},
      {"utf8.txt", "\xEF\xBB\xBFgr\xC3\xBC\xC3\x9F", 1, "grüß"},
      {"empty8.txt", "\xEF\xBB\xBF", 1, nullptr},
      {"plain.txt", "no mark", 1, nullptr},
      {"one.txt", "\xFF", 1, nullptr},
  };
  for (const CASE& c : cases) {
    const std::u16string path = write(c.name, c.bytes);
    HANDLE h = qioCreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    ULONGLONG count = 0;
    BYTE* text = ReadBomTextFile(h, c.wide, &count);
    (void)qioCloseHandle(h);
    if (!c.expected) {
      EXPECT_EQ(text, nullptr) << c.name << c.wide;
      // Normally frees null, which does nothing; if the check above failed, it keeps the
      // unexpected text from leaking.
      free(text);
      continue;
    }
    ASSERT_NE(text, nullptr) << c.name;
    if (c.wide) EXPECT_EQ(wideResult(text, count), fromUtf8(c.expected)) << c.name;
    else {
      EXPECT_EQ(std::string(reinterpret_cast<char*>(text), size_t(count)), c.expected) << c.name;
      free(text);
    }
  }
}

TEST_F(DocumentFiles, TheContentSearchGetsTextOfEveryKind) {
  standIns({{"antiword", "echo wordword"}, {"xls2csv", "echo wordword"}, {"catppt", "echo wordword"}});
  // One file for each way to the text. In several the word sits inside inline markup, and in
  // a.docx a <w:r> splits it in the middle: such tags must add nothing, or the search would not
  // find it.
  std::vector<std::u16string> files = {
      write("a.pdf", testing_pdf::makePdf({"the wordword here"})),
      write("a.eml", "From: x\r\nSubject: s\r\n\r\nthe wordword here\r\n"),
      write("a.mht", "Content-Type: text/html\r\n\r\n<p>the <b>wordword</b> here"),
      write("a.rtf", R"({\rtf1 the {\b wordword} here})"),
      write("a.msg", "Subject: plain MIME\r\n\r\nwordword\r\n"),
      write("b.msg", testing_cfb::makeCompoundFile({{u"__substg1.0_1000001F", testing_cfb::utf16(u"wordword")}})),
      write("a.doc", "x"),
      write("a.xls", "x"),
      write("a.ppt", "x"),
      package("a.docx", {{"word/document.xml", "<w:p>word<w:r>word</w:r></w:p>"}}, false),
      package("a.xlsx", {{"xl/sharedStrings.xml", "<si><t>wordword</t></si>"}}, false),
      package("a.pptx", {{"ppt/slides/slide1.xml", "<a:p>wordword</a:p>"}}, false),
      package("a.odp", {{"content.xml", "<text:p>wordword</text:p>"}}, false),
      write("bom.txt", "\xEF\xBB\xBFwordword"),
  };
  for (const std::u16string& path : files) {
    HANDLE h = qioCreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    // Both forms are asked for through the same open handle, so the second call must not depend on
    // the position the first one left.
    for (int wide : {1, 0}) {
      DOCUMENTTEXT text = vwSearchDocumentText(path.c_str(), h, wide);
      ASSERT_NE(text.pText, nullptr) << std::string(path.begin(), path.end()) << wide;
      // cbText counts bytes: halved for the UTF-16 form, used as it is for the 8-bit one, where
      // widening is enough because the word is ASCII.
      std::u16string found = wide ? std::u16string(reinterpret_cast<char16_t*>(text.pText), text.cbText / 2)
                                  : u16(std::string(reinterpret_cast<char*>(text.pText), text.cbText).c_str());
      EXPECT_NE(found.find(u"wordword"), std::u16string::npos) << std::string(path.begin(), path.end());
      // Text that comes from a byte-order mark is still the file's own, so it is not marked as a
      // document's.
      EXPECT_EQ(text.fDocument, path.find(u"bom.txt") == std::u16string::npos ? 1 : 0);
      // This result is released with delete[], unlike those of the readers called directly above,
      // which are released with free.
      delete[] text.pText;
    }
    (void)qioCloseHandle(h);
  }
}

TEST_F(DocumentFiles, TheViewerShowsDocumentTextWithTheMailHeadersAndTheBytesOnRequest) {
  const std::string mail = "Subject: Hi\r\nFrom: A <a@x>\r\n\r\nBody\r\n";
  wcscpy(gViewerSession.szPath, write("m.eml", mail).c_str());
  gViewFile.docRaw = gViewFile.rawBytes = 0;
  ASSERT_EQ(vwLoadFile(), 0);
  EXPECT_EQ(gViewFile.docText, 1);
  // start and end are byte pointers, so the distance is halved. The headers come in the block's
  // own order, From before Subject, and an empty line parts them from the body.
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(gViewFile.start), size_t(gViewFile.end - gViewFile.start) / 2),
            u"\uFEFFFrom: A <a@x>\r\nSubject: Hi\r\n\r\nBody\r\n");
  vwFreeFile();
  // Asks for the bytes of the same file. docText then turns 0 while docFile stays 1, which tells a
  // document shown as bytes from a file that is none.
  gViewFile.docRaw = 1;
  ASSERT_EQ(vwLoadFile(), 0);
  EXPECT_EQ(gViewFile.docText, 0);
  EXPECT_EQ(gViewFile.docFile, 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(gViewFile.start), size_t(gViewFile.end - gViewFile.start)), mail);
  vwFreeFile();
  gViewFile.docRaw = 0;
  // A document that gives no text is an ordinary file.
  wcscpy(gViewerSession.szPath, write("bad.pdf", "%PDF-junk").c_str());
  // Failing to get text is no failure to load: the result is still 0, and with docFile 0 the file
  // counts as an ordinary one despite its extension.
  ASSERT_EQ(vwLoadFile(), 0);
  EXPECT_EQ(gViewFile.docText, 0);
  EXPECT_EQ(gViewFile.docFile, 0);
  vwFreeFile();
  gViewerSession.szPath[0] = 0;
}

}  // namespace
