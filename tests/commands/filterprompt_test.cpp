// The filter prompt: typed texts to what the pane's slot stores, the errors it shows, the regular
// expression mode, the F9 scope and the copy to the other pane.
#include "commands/filterprompt.h"

#include <gtest/gtest.h>

#include "common/console_ui_support.h"
#include "core/filespec.h"
#include "core/model_support.h"
#include "core/regex.h"
#include "platform/wstr.h"
#include "ui/history.h"

namespace {

// Fixture for the prompt tests. The mode flags, the history and the filter slots are globals, so
// they are reset on both sides of a test and no result depends on the order of the tests.
class FilterPrompt : public ConsoleUiTest {
 protected:
  void SetUp() override {
    ConsoleUiTest::SetUp();
    model_test::ResetModel();
    // Probed again for each test; those that need regular expressions skip themselves, or a part
    // of themselves, when this is 0.
    gfRegexAvailable = ProbePcre2();
    gfFilterRegexMode = 0;
    gfFilterKeyPrompt = 0;
    histFreeList(histListOfKind(HIST_FILESPEC));
  }
  void TearDown() override {
    gfFilterRegexMode = 0;
    gfFilterKeyPrompt = 0;
    histFreeList(histListOfKind(HIST_FILESPEC));
    model_test::ResetModel();
    ConsoleUiTest::TearDown();
  }
  // Runs the prompt without a given specification and returns its result: 1 when a filter was
  // stored, 0 after Esc. The keys must carry their own closing Enter or Esc. Keys queued before
  // the call by type or pressVk are read first, which lets a test put a function key ahead of the
  // text.
  int typed(std::u16string_view keys) {
    return whenShown([] { return PromptFilter(nullptr, -1, 0); }, gyCmd1, u"Filter:", keys);
  }
  // Turns the stored records of a slot back into text, so that a case can compare them with plain
  // strings.
  static std::vector<std::u16string> patterns(WORD slot) {
    std::vector<std::u16string> out;
    for (WORD i = 0; i < gawSpecTerms[slot]; ++i) {
      const FILTERREC& r = gapSpecRecords[slot][i];
      std::u16string p = r.szPattern;
      // Name records hold the extension apart: "*.txt" is stored as "*" and "txt" and joined again
      // here. Other kinds, such as a regular expression, have their whole text in szPattern.
      if (r.nKind == FK_NAME || r.nKind == FK_NAME_STAR) p += u"." + std::u16string(r.szExtPattern);
      out.push_back(p);
    }
    return out;
  }
};

TEST_F(FilterPrompt, TypedTextsToSlotContents) {
  // specText is the text as typed, while the label is a display form: a "Docs: " prefix is
  // dropped, separators become commas, and a long name is cut to 14 characters plus an arrow.
  // notAll is FALSE just for the filter *.*, which an empty input gives too.
  struct Case {
    const char16_t* keys;
    std::vector<std::u16string> patterns;
    const char16_t* specText;
    const char16_t* label;
    BOOL notAll;
  } cases[] = {
      {u"*.txt *.doc\r", {u"*.txt", u"*.doc"}, u"*.txt *.doc", u"*.txt,*.doc", TRUE},
      {u"*.txt; *.doc\r", {u"*.txt", u"*.doc"}, u"*.txt; *.doc", u"*.txt,*.doc", TRUE},
      {u"Docs: *.doc,*.txt\r", {u"*.doc", u"*.txt"}, u"Docs: *.doc,*.txt", u"*.doc,*.txt", TRUE},
      {u"\r", {u"*.*"}, u"*.*", u"*.*", FALSE},
      {u"averyveryverylongname.txt\r", {u"averyveryverylongname.txt"}, u"averyveryverylongname.txt",
       u"averyveryveryl\u25BA", TRUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(wideToUtf8(c.keys));
    EXPECT_EQ(1, typed(c.keys));
    EXPECT_EQ(c.patterns, patterns(0));
    EXPECT_EQ(std::u16string(c.specText), gaszSpecText[0]);
    EXPECT_EQ(std::u16string(c.label), gaszSpecLabel[0]);
    EXPECT_EQ(c.notAll, gafSpecNotAll[0]);
    EXPECT_EQ(patterns(0), patterns(1)) << "copied to the other pane outside split screen";
  }
}

TEST_F(FilterPrompt, RegularExpressions) {
  if (!gfRegexAvailable) GTEST_SKIP() << "PCRE2 is not installed";
  // In wildcard mode the slashes mark a regular expression; they are not part of the stored
  // pattern.
  EXPECT_EQ(1, typed(u"/^a.*z$/\r"));
  ASSERT_EQ(1, gawSpecTerms[0]);
  EXPECT_EQ(FK_REGEX, gapSpecRecords[0][0].nKind);
  EXPECT_EQ(std::u16string(u"^a.*z$"), gapSpecRecords[0][0].szPattern);
  EXPECT_TRUE(gafSpecNotAll[0]);
  // In regex mode the text is typed bare, yet the slot's text gets the slashes, so ^b+$ reads back
  // as /^b+$/.
  gfFilterRegexMode = 1;
  EXPECT_EQ(1, typed(u"^b+$\r"));
  EXPECT_EQ(std::u16string(u"^b+$"), gapSpecRecords[0][0].szPattern);
  EXPECT_EQ(std::u16string(u"/^b+$/"), gaszSpecText[0]);
}

TEST_F(FilterPrompt, ErrorsKeepThePreviousFilter) {
  if (!gfRegexAvailable) GTEST_SKIP() << "PCRE2 is not installed";
  // The known filter that must still be in the slot after each refused text below.
  ASSERT_EQ(1, typed(u"*.keep\r"));
  std::u16string longTerm(300, u'n');
  std::u16string longRegex = u"/" + std::u16string(300, u'a') + u"/";
  struct Case {
    std::u16string keys;
    const char16_t* message;
  } cases[] = {
      {u"/(/\r", u"Regex: missing closing parenthesis at column 2"},
      {longRegex + u"\r", u"Regex too long"},
      {longTerm + u".txt\r", u"Invalid filter"},
      {u"a:b:c\r", u"Invalid filter"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(wideToUtf8(c.message));
    // Enter closes the message and leads back to the open prompt; the Esc after it leaves the
    // prompt, hence the result 0.
    EXPECT_EQ(0, answering([] { return PromptFilter(nullptr, -1, 0); }, {{u"Filter:", c.keys}, {c.message, u"\r\x1b"}}));
    EXPECT_EQ((std::vector<std::u16string>{u"*.keep"}), patterns(0));
  }
}

TEST_F(FilterPrompt, AGivenSpecification) {
  // The last argument 1 is the quiet form: the text is stored without a prompt, so no keys are
  // queued.
  EXPECT_EQ(1, PromptFilter(u"*.c *.h", -1, 1));
  EXPECT_EQ((std::vector<std::u16string>{u"*.c", u"*.h"}), patterns(0));
  EXPECT_NE((std::vector<std::u16string>{u"*.c", u"*.h"}), patterns(1)) << "quiet: not copied";
  if (gfRegexAvailable) {
    EXPECT_EQ(1, PromptFilter(u"/(/", -1, 1)) << "a bad regular expression falls back to *.*";
    EXPECT_EQ((std::vector<std::u16string>{u"*.*"}), patterns(0));
  }
  // Without quiet the bad text raises the message and then the prompt, which Esc ends with 0.
  EXPECT_EQ(0, answering([] { return PromptFilter(u"a:b:c", -1, 0); }, {{u"Invalid filter", u"\r\x1b"}}));
  // The invalid text stands in the prompt for editing, also where a proposal would be highlighted.
  const BYTE savedHighlight = gConfig.fHighlightDefault;
  for (BYTE highlight : {0, 1}) {
    gConfig.fHighlightDefault = highlight;
    // The two backspaces take ":c" off "a:b:c", leaving "a:b", which is accepted. That works only
    // if the text is in the field and not replaced by the first key.
    EXPECT_EQ(1, answeringInTurn([] { return PromptFilter(u"a:b:c", -1, 0); },
                                 {{u"Invalid filter", u"\r"}, {u"Filter: a:b:c", u"\b\b\r"}}))
        << int(highlight);
    EXPECT_EQ(std::u16string(u"a:b"), std::u16string(gaszSpecText[0])) << int(highlight);
  }
  // EXPECT failures do not leave the test, so the option is put back even then; an ASSERT inside
  // the loop would skip this.
  gConfig.fHighlightDefault = savedHighlight;
}

TEST_F(FilterPrompt, TheInversionOfTheSlot) {
  gafFilterInverted[0] = 1;
  EXPECT_EQ(1, typed(u"*.a\r"));
  EXPECT_EQ(0, gafFilterInverted[0]) << "a new filter is not inverted";
  // 2 is a state saved for one more store: storing a filter turns it into 1, whereas a plain 1
  // drops to 0.
  gafFilterInverted[0] = 2;
  EXPECT_EQ(1, typed(u"*.b\r"));
  EXPECT_EQ(1, gafFilterInverted[0]) << "the saved state survives the filter stored after it";
}

TEST_F(FilterPrompt, F9AsksForFindAndLog) {
  DISKINFO* pdi = model_test::AddTestVolume('C');
  gView.psi = model_test::AddTestDir(pdi->psiRoot, u"Src");
  gfFilterKeyPrompt = 1;
  // VK_F1 + 8 is F9. Two presses choose the current branch, a single one the whole drive.
  pressVk(VK_F1 + 8);
  pressVk(VK_F1 + 8);
  EXPECT_EQ(1, whenShown([] { return PromptFilter(nullptr, -1, 0); }, gyCmd2, u"Find files in this branch", u"*.log\r"));
  EXPECT_EQ(1, gfFindLogRequest);
  EXPECT_EQ(std::u16string(u"C:\\Src"), gszFindLogBranch);
  EXPECT_EQ(1, gnFindLogLevel);
  pressVk(VK_F1 + 8);
  EXPECT_EQ(1, whenShown([] { return PromptFilter(nullptr, -1, 0); }, gyCmd2, u"Find files anywhere on the drive", u"\r"));
  EXPECT_EQ(1, gfFindLogRequest);
  // An empty branch stands for the whole drive, so the C:\Src of the first run must be gone.
  EXPECT_EQ(0, gszFindLogBranch[0]);
  // Without the key prompt there is no scope to choose, and the request left by the run before
  // must be cleared.
  gfFilterKeyPrompt = 0;
  EXPECT_EQ(1, typed(u"\r"));
  EXPECT_EQ(0, gfFindLogRequest);
}

}  // namespace

namespace {

TEST_F(FilterPrompt, GoldenRows) {
  gfFilterKeyPrompt = 1;
  DISKINFO* pdi = model_test::AddTestVolume('C');
  gView.psi = pdi->psiRoot;
  EXPECT_EQ(0, whenShown([] { return PromptFilter(nullptr, -1, 0); }, gyCmd1, u"Filter:", u"\x1b"));
  std::vector<std::u16string> rows;
  for (WORD r : {gyCmd2, gyMsg}) {
    std::u16string row = shown[r];
    // Trailing blanks are cut to keep the expected rows short. For an all-blank row npos + 1 wraps
    // to 0 and the row becomes empty.
    rows.push_back(row.erase(row.find_last_not_of(u' ') + 1));
  }
  std::vector<std::u16string> golden = {
      u"Specify files to show by wildcards, dates & sizes                                      F9 (      )",
      u"F4 Current filter  F5 Fuzzy  F6 Spell    F3 Last  \u2191 History  \u25C4\u2500\u2518 OK  Esc Cancel  F7 Regex (off)",
  };
  EXPECT_EQ(golden, rows);
}

}  // namespace

namespace {

// Text typed after the scope key (or the regex mode key) reaches the field and is stored.
TEST_F(FilterPrompt, TypingAfterTheModeKeys) {
  DISKINFO* pdi = model_test::AddTestVolume('C');
  gView.psi = model_test::AddTestDir(pdi->psiRoot, u"Src");
  gfFilterKeyPrompt = 1;
  struct Case {
    WORD vk;
    const char16_t* before;
  } cases[] = {{VK_F1 + 8, u""}, {VK_F1 + 8, u"*.c"}, {VK_F1 + 6, u""}, {VK_F1 + 6, u"a"}};
  // With the highlight option the proposal "*.*" stands highlighted until the first key; after
  // the mode key it stands highlighted again when nothing was typed, so typing replaces it.
  const BYTE savedHighlight = gConfig.fHighlightDefault;
  for (BYTE highlight : {0, 1}) {
    gConfig.fHighlightDefault = highlight;
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.vk << " after '" << wideToUtf8(c.before) << "', highlight " << int(highlight));
      gfFilterRegexMode = 0;
      type(c.before);
      pressVk(c.vk);
      // One press would leave regex mode on, and x.log would be stored as /x.log/.
      if (c.vk == VK_F1 + 6) pressVk(c.vk);  // the regex mode back off
      EXPECT_EQ(1, typed(u"x.log\r"));
      // Text typed before the key is kept: "*.c" and then "x.log" give "*.cx.log".
      EXPECT_EQ(std::u16string(c.before) + u"x.log", gaszSpecText[0]);
    }
  }
  gConfig.fHighlightDefault = savedHighlight;
}

// F4, F5, F6 and F8 are the field's own aids: a fuzzy pattern made with F5 stays in the field
// and Enter stores it.
TEST_F(FilterPrompt, TheFieldsAidsKeepThePromptOpen) {
  type(u"one two");
  // VK_F1 + 4 is F5. It puts stars around the words and in place of the blank, then adds ".*" as
  // the extension.
  pressVk(VK_F1 + 4);
  EXPECT_EQ(1, typed(u"\r"));
  EXPECT_EQ(std::u16string(u"*one*two*.*"), gaszSpecText[0]);
}

// On a split screen F8 names the source of the next F8 over the last word of the prompt's
// "F8 Other file" label, leaving the other labels as they are.
TEST_F(FilterPrompt, TheOtherFileLabelNamesTheNextSource) {
  gUi.split = 1;
  pressVk(VK_F1 + 7);
  EXPECT_EQ(1, answering([] { return PromptFilter(nullptr, -1, 0); }, {{u"F8 Other Spell ", u"\r"}}));
  // Reset before the ASSERT, which would leave the test and the split screen set.
  gUi.split = 0;
  ASSERT_EQ(1u, seen.size());
  EXPECT_NE(std::u16string::npos, seen[0][gyMsg].find(u"F3 Last  \u2191 History")) << wideToUtf8(seen[0][gyMsg]);
}

}  // namespace
