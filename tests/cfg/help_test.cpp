// The help window: the chapter found on the raw bytes of QDR.HLP, the reflow, the window.
#include "cfg/help.h"

#include <thread>

#include "cfg/cfg_support.h"
#include "cfg/console.h"

namespace {

std::vector<BYTE> bytesOf(const std::string& text) { return std::vector<BYTE>(text.begin(), text.end()); }

// Section 3.7.2 is left out on purpose, and lines stand before and after the chapter, so that a
// missing heading and both chapter limits can be checked.
const std::string kChapter =
    "Intro line\r\n"
    " 3.7 Configuration\r\n"
    " Overview text.\r\n"
    " 3.7.1 Configuration page 1\r\n"
    " Page one text.\r\n"
    " 3.7.3 Configuration page 3\r\n"
    " Page three text.\r\n"
    " 3.8 The viewer\r\n"
    " After the chapter.\r\n";

// Entry 0 is the heading 3.7 and entry n is 3.7.n. Each offset points at the blank that starts the
// heading line, and 0 means not found, which is unambiguous here because the intro line occupies
// offset 0.
TEST(HelpIndex, OffsetsAreTheStartsOfTheHeadingLinesInTheRawBytes) {
  CfgHelpIndex index = cfgHelpIndex(bytesOf(kChapter));
  EXPECT_EQ(index.sections[0], kChapter.find(" 3.7 C"));
  EXPECT_EQ(index.sections[1], kChapter.find(" 3.7.1 C"));
  EXPECT_EQ(index.sections[2], 0u) << "a section without a heading";
  EXPECT_EQ(index.sections[3], kChapter.find(" 3.7.3 C"));
  EXPECT_EQ(index.end, kChapter.find(" 3.8 T"));
  // Three headings and three text lines; the 3.8 line that ends the chapter is not counted.
  EXPECT_EQ(index.lines, 6);
  // Lines ended by LF alone give the same starts of their own text.
  std::string unix = kChapter;
  // Five line ends come before the 3.7.3 heading, so without their CRs it lies 5 bytes earlier,
  // and the index must follow.
  for (size_t at; (at = unix.find('\r')) != std::string::npos;) unix.erase(at, 1);
  CfgHelpIndex plain = cfgHelpIndex(bytesOf(unix));
  EXPECT_EQ(plain.sections[3], unix.find(" 3.7.3 C"));
}

TEST(HelpText, OpensAtTheSectionsFirstLine) {
  CfgHelpText text = cfgHelpText(bytesOf(kChapter), 3);
  // The whole chapter is returned whichever section is asked for, and first is an index into it, 4
  // for section 3 here. The size is asserted because the next lines index the vector.
  ASSERT_EQ(text.lines.size(), 6u);
  EXPECT_EQ(text.lines[size_t(text.first)], " 3.7.3 Configuration page 3");
  EXPECT_EQ(text.lines[0], " 3.7 Configuration");
  EXPECT_EQ(cfgHelpText(bytesOf("no chapter here\r\n"), 1).lines.size(), 0u);
}

TEST(HelpReflow, LongLinesWrapAndJoinTheirParagraph) {
  struct Case {
    const char* what;
    std::vector<std::string> source;
    std::vector<std::string> out;
  };
  // This is 1 + 60 + 1 + 28 + 1 = 91 characters, over the limit of 78, so it breaks at the blank
  // after the a's. The rest ends in a full stop, which is why the joined text follows after two
  // blanks; in the hanging indent case, with no full stop, one blank is expected.
  std::string ninety = " " + std::string(60, 'a') + " " + std::string(28, 'b') + ".";
  const Case cases[] = {
      {"a long line's rest is joined to the next line after two blanks",
       {ninety, " next words"},
       {" " + std::string(60, 'a'), " " + std::string(28, 'b') + ".  next words"}},
      {"a line that fits stays as it is, and so does the next",
       {" " + std::string(60, 'a') + " tail", " more"},
       {" " + std::string(60, 'a') + " tail", " more"}},
      {"a box-drawing line is not joined",
       {" " + std::string(70, 'a') + " " + std::string(10, 'c'), " \xC4\xC4 box"},
       {" " + std::string(70, 'a'), " " + std::string(10, 'c'), " \xC4\xC4 box"}},
      {"three blanks in a row are not joined",
       {" " + std::string(70, 'a') + " " + std::string(10, 'c'), " key   meaning"},
       {" " + std::string(70, 'a'), " " + std::string(10, 'c'), " key   meaning"}},
      {"a hanging indent carries the rest",
       {"   F5       " + std::string(60, 'f') + " " + std::string(10, 'g'), "            more"},
       {"   F5       " + std::string(60, 'f'), "            " + std::string(10, 'g') + " more"}},
  };
  for (const Case& c : cases) {
    CfgHelpReflow reflow(100);
    // Each line is passed along with the one after it, null for the last. Text may still be held
    // back for joining, so flush must come before lines() is read.
    for (size_t i = 0; i < c.source.size(); ++i)
      reflow.add(c.source[i], i + 1 < c.source.size() ? &c.source[i + 1] : nullptr);
    reflow.flush();
    EXPECT_EQ(reflow.lines(), c.out) << c.what;
    for (const std::string& line : reflow.lines()) EXPECT_LE(line.size(), 78u) << c.what;
  }
}

TEST(HelpReflow, ALineIndentedPastTheWrapColumnEnds) {
  // These indents leave almost no room, or none, within 78 columns, where a wrap that keeps the
  // indent could never advance.
  for (size_t indent : {76u, 77u, 90u, 200u}) {
    std::string line = std::string(indent, ' ') + std::string(10, 'x') + " " + std::string(30, 'y');
    CfgHelpReflow reflow(100);
    reflow.add(line, nullptr);
    reflow.flush();
    std::string shown;
    for (const std::string& out : reflow.lines()) {
      EXPECT_LE(out.size(), 78u) << indent;
      // The pieces are glued together without a separator, so a run cut across two lines is still
      // found; the test demands that no characters are lost, not that words stay whole.
      shown += out;
    }
    EXPECT_NE(shown.find(std::string(10, 'x')), std::string::npos) << indent;
    EXPECT_NE(shown.find(std::string(30, 'y')), std::string::npos) << indent;
  }
}

TEST(HelpText, AUtf8FileIsShownInTheOemPage) {
  // The heading directly follows the three-byte UTF-8 mark and must still be recognised. The
  // accented e becomes the single byte 0x82, and the euro sign, which has no place in the page,
  // becomes a full stop.
  std::string file = "\xEF\xBB\xBF 3.7 Configuration\r\n caf\xC3\xA9 \xE2\x82\xAC\r\n 3.8 The viewer\r\n";
  CfgHelpText text = cfgHelpText(bytesOf(file), 0);
  ASSERT_EQ(text.lines.size(), 2u);
  EXPECT_EQ(text.lines[1], " caf\x82 .");
}

class HelpWindow : public CfgTest {};

TEST_F(HelpWindow, F1OpensAtThePagesSectionAndHomeGoesToTheStart) {
  writeFile("QDR.HLP", bytesOf(kChapter));
  std::thread window([] { cfgShowHelp(3); });
  EXPECT_TRUE(waitShown("Page three text."));
  // Column 0 is skipped because the help text starts in column 1; 27 is the length of the expected
  // heading.
  EXPECT_EQ(gridRow(1).substr(1, 27), " 3.7.3 Configuration page 3");
  EXPECT_NE(gridRow(33).find("Configuration overview"), std::string::npos);
  queueKeys("{Home}");
  EXPECT_TRUE(waitShown("Overview text."));
  EXPECT_EQ(gridRow(1).substr(1, 18), " 3.7 Configuration");
  queueKeys("{Esc}");
  window.join();
}

TEST_F(HelpWindow, ShortChapterStaysAtTheFirstLineOnPgDnAndEnd) {
  writeFile("QDR.HLP", bytesOf(kChapter));
  // All three keys are queued before the window opens. The six lines fit on the screen, so none of
  // the keys may scroll and row 1 must still show the first heading.
  keys("{PgDn}{End}{Down}");
  std::vector<std::string> shown;
  whenShown([] { cfgShowHelp(0); return 0; }, "Overview", "{Esc}", &shown);
  EXPECT_EQ(shown[1].substr(1, 18), " 3.7 Configuration");
}

TEST_F(HelpWindow, WithoutTheFileNothingIsShown) {
  cfgPutText(5, 5, "page", CFG_PLAIN);
  // Called directly on the test's thread with no key queued: it has to return by itself and leave
  // the page's text untouched.
  cfgShowHelp(1);
  EXPECT_EQ(gridRow(5), "     page");
}

TEST(HelpFile, TheShippedFileHasEverySection) {
  std::vector<BYTE> file = sourceFile("data/QDR.HLP");
  CfgHelpIndex index = cfgHelpIndex(file);
  // Since 0 means not found, this also requires some text before the chapter in the shipped file.
  for (int s = 0; s <= 8; ++s) EXPECT_NE(index.sections[s], 0u) << "section " << s;
  EXPECT_NE(index.end, 0u);
  for (int s = 1; s <= 8; ++s) {
    CfgHelpText text = cfgHelpText(file, s);
    for (const std::string& line : text.lines) EXPECT_LE(line.size(), 78u);
  }
}

}  // namespace
