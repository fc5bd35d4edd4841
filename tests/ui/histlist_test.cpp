/*
 * Checks the lists of earlier entries that prompts offer: adding, replacing, dropping, sorting,
 * deleting and reading labels. An entry is stored newest first as one mark character, a blank when
 * unmarked, followed by its text. Search entries put more in front of the text: a character
 * holding the search modes and an optional label between two marks. The lists and modes are
 * globals, so the fixture empties the lists around each test and sets the modes before it. What a
 * test adds therefore fixes the indexes it later marks or compares.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/regex.h"
#include "platform/wstr.h"
#include "ui/history.h"

namespace {

using Text = std::u16string;

class HistoryLists : public ::testing::Test {
 protected:
  void SetUp() override {
    histFreeAll();
    // Mode 0 with search-for 3 corresponds to flags 0x0E; tests that expect unchanged modes depend
    // on these values.
    gbSearchMode = 0;
    gbSearchFor = 3;
    gfRegexAvailable = 1;
    gwHistKind = 0;
  }
  void TearDown() override { histFreeAll(); }

  // The entries of a kind's list, newest first, each with its mark.
  static std::vector<Text> entries(WORD kind) {
    std::vector<Text> out;
    HISTLIST* list = histListOfKind(kind);
    for (WORD i = 0; i < list->n; ++i) out.emplace_back(list->items[i]);
    return out;
  }
  // Overwrites the mark in place. The index is valid only until the next entry is added, which
  // shifts the older ones.
  static void mark(WORD kind, WORD index, WCHAR m) { histListOfKind(kind)->items[index][0] = m; }
};

TEST_F(HistoryLists, ReenteredTextMovesToTheFrontWithItsNewCase) {
  // The texts are added from five to one, so e:\five is the oldest, at index 4. Entering it again
  // must keep its mark K, take the new capitals and leave one copy.
  for (const char16_t* t : {u"e:\\five", u"d:\\four", u"c:\\three", u"b:\\two", u"a:\\one"}) histAddItem(HIST_DESTPATH, t);
  mark(HIST_DESTPATH, 4, u'K');
  histAddItem(HIST_DESTPATH, u"E:\\FIVE");
  EXPECT_EQ((std::vector<Text>{u"KE:\\FIVE", u" a:\\one", u" b:\\two", u" c:\\three", u" d:\\four"}),
            entries(HIST_DESTPATH));
}

TEST_F(HistoryLists, OldestUnmarkedEntryMakesRoom) {
  histAddItem(HIST_FILENAME, u"marked-old");
  mark(HIST_FILENAME, 0, HIST_MARK_INS);
  // A letter and a digit number the names, for instance nB1 for 27, so that none of the 64 equals
  // another and replaces it.
  for (int i = 0; i < 32; ++i) histAddItem(HIST_FILENAME, (u"n" + Text(1, char16_t(u'A' + i % 26)) + char16_t(u'0' + i / 26)).c_str());
  histAddItem(HIST_FILENAME, u"marked-mid");
  mark(HIST_FILENAME, 0, u'7');
  for (int i = 32; i < 64; ++i) histAddItem(HIST_FILENAME, (u"n" + Text(1, char16_t(u'A' + i % 26)) + char16_t(u'0' + i / 26)).c_str());
  ASSERT_EQ(66, histListOfKind(HIST_FILENAME)->n) << "64 unmarked and two marked entries";
  // The 32 newer names are at 0 to 31, marked-mid at 32, the older names at 33 to 64 and
  // marked-old at 65. Index 64 is thus the oldest entry that may be dropped.
  Text oldestUnmarked = entries(HIST_FILENAME)[64];
  histAddItem(HIST_FILENAME, u"new");
  auto after = entries(HIST_FILENAME);
  ASSERT_EQ(66u, after.size()) << "the list keeps its size";
  EXPECT_EQ(u" new", after[0]);
  // The new entry pushes marked-mid from 32 to 33, while marked-old stays at 65 because one entry
  // in front of it was dropped.
  EXPECT_EQ(u"7marked-mid", after[33]);
  EXPECT_EQ(Text(1, HIST_MARK_INS) + u"marked-old", after[65]) << "marked entries are never dropped";
  EXPECT_EQ(after.end(), std::find(after.begin(), after.end(), oldestUnmarked));
}

TEST_F(HistoryLists, EqualityFollowsTheKind) {
  const struct {
    WORD kind;
    const char16_t *first, *second;
    // 1 means the second text was taken as equal and replaced the first; 2 means both are kept.
    size_t count;
  } cases[] = {
      {HIST_EXECUTE, u"dir", u"DIR", 2},                  // case counts
      {HIST_FILENAME, u"dir", u"DIR", 1},                 // case does not
      {HIST_DATETIME, u"05-03-26 09:04:07", u" 5-03-26  9:04:07", 1},  // a blank for a leading zero
      {HIST_DATETIME, u"05-03-26 09:04:07", u"05-03-26 09:04:08", 2},
      {HIST_TREESPEC_EDIT, u"C:\\ab", u"C:\\abc", 1},     // one more character replaces
      {HIST_TREESPEC_EDIT, u"C:\\ab", u"C:\\abcd", 2},
  };
  for (const auto& c : cases) {
    histFreeAll();
    histAddItem(c.kind, c.first);
    histAddItem(c.kind, c.second);
    EXPECT_EQ(c.count, entries(c.kind).size()) << c.kind << " " << std::string(c.second, c.second + 3);
  }
  histFreeAll();
  histAddItem(HIST_DATETIME, u" 5-03-26  9:04:07");
  ASSERT_EQ(1u, entries(HIST_DATETIME).size());
  // The first blank is the mark. After it the blanks that stood for leading zeros have become
  // zeros, which is what lets the two spellings compare equal.
  EXPECT_EQ(u" 05-03-26 09:04:07", entries(HIST_DATETIME)[0]) << "the date entry is stored normalised";
}

TEST_F(HistoryLists, NothingIsAddedWithoutTextOrList) {
  // None of these kinds has a list that takes entries this way, so adding must do nothing.
  for (WORD kind : {WORD(0), WORD(20), HIST_TOLERANCE, HIST_REPEAT, HIST_DIRPATHS}) histAddItem(kind, u"x");
  histAddItem(HIST_FILENAME, u"");
  histAddItem(HIST_FILENAME, nullptr);
  for (auto& list : gaHistLists) EXPECT_EQ(0, list.n);
  EXPECT_EQ(0, gHistDirPaths.n);
}

TEST_F(HistoryLists, MenuAnswersCarryTheFieldName) {
  // The answer is stored as name=text with the name taken from this global. The fixture does not
  // reset it, so the test clears it at the end.
  wcscpy(gszMenuVarName, u"TARGET");
  histAddItem(HIST_MENUVAR, u"c:\\x");
  EXPECT_EQ(u" TARGET=c:\\x", entries(HIST_MENUVAR)[0]);
  gszMenuVarName[0] = 0;
}

TEST_F(HistoryLists, DeletingUnmarkedKeepsMarksInOrder) {
  for (const char16_t* t : {u"a", u"b", u"c", u"d", u"e"}) histAddItem(HIST_FILENAME, t);
  // Newest first the list is e, d, c, b, a, so the marks go to d and b.
  mark(HIST_FILENAME, 1, u'B');
  mark(HIST_FILENAME, 3, HIST_MARK_INS);
  histDeleteUnmarked(histListOfKind(HIST_FILENAME));
  EXPECT_EQ((std::vector<Text>{u"Bd", Text(1, HIST_MARK_INS) + u"b"}), entries(HIST_FILENAME));
}

TEST_F(HistoryLists, SortModes) {
  for (const char16_t* t : {u"b", u"\"a", u"C"}) histAddItem(HIST_EXECUTE, t);
  // Before sorting, C is at index 0, "a at 1 and b at 2. The first two codes sort by text without
  // regard to case, otherwise C would come before b; the other two sort by mark.
  mark(HIST_EXECUTE, 0, u'Z');  // C
  mark(HIST_EXECUTE, 1, u'A');  // "a
  const struct {
    int code;
    std::vector<Text> want;
  } cases[] = {
      {1138, {u"ZC", u" b", u"A\"a"}},  // index 0 holds the greatest text: ascending from the top
      {1139, {u"A\"a", u" b", u"ZC"}},
      {1140, {u" b", u"ZC", u"A\"a"}},  // unmarked entries at index 0
      {1141, {u"A\"a", u"ZC", u" b"}},
  };
  // The comparison depends on the current kind, so this must be set before sorting. It makes "a
  // compare as a.
  gwHistKind = HIST_EXECUTE;  // a leading quote is not compared
  for (const auto& c : cases) {
    histSortAll(c.code);
    EXPECT_EQ(c.want, entries(HIST_EXECUTE)) << c.code;
  }
}

TEST_F(HistoryLists, LabelsOfFilterEntries) {
  histAddItem(HIST_FILESPEC, u"Pictures  : *.jpg,*.png");
  histAddItem(HIST_FILESPEC, u"/a:b/");
  histAddItem(HIST_DIRSPEC, u"Tmp: *tmp*");
  // Room for 20 characters and the terminator; a longer label is cut to fit.
  WCHAR label[21];
  histGetItemLabel(HIST_FILESPEC, u"A very long label that is cut: *.x", label);
  EXPECT_EQ(u"A very long label th", Text(label));
  histGetItemLabel(HIST_FILESPEC, u"/a:b/", label);
  EXPECT_EQ(u"", Text(label)) << "a pattern between slashes has no label";
  // The filter behind the label is compared without regard to case, and the blanks before the
  // colon are not part of the label returned.
  EXPECT_EQ(1, histFindLabel(HIST_FILESPEC, u"*.JPG,*.png", label));
  EXPECT_EQ(u"Pictures", Text(label));
  EXPECT_EQ(0, histFindLabel(HIST_FILESPEC, u"*tmp*", label)) << "kind 16 looks in the file filters only";
  EXPECT_EQ(1, histFindLabel(HIST_DIRSPEC, u"*tmp*", label));
  EXPECT_TRUE(histKindHasLabels(HIST_SEARCH));
  EXPECT_FALSE(histKindHasLabels(HIST_FILENAME));
}

TEST_F(HistoryLists, RemovingAnFtpSiteComparesExactly) {
  for (const char16_t* t : {u"ftp://a", u"ftp://B", u"ftp://c"}) histAddItem(HIST_FTPSITE, t);
  histRemoveFtpSite(u"ftp://b");
  EXPECT_EQ(3u, entries(HIST_FTPSITE).size()) << "case counts";
  histRemoveFtpSite(u"ftp://B");
  EXPECT_EQ((std::vector<Text>{u" ftp://c", u" ftp://a"}), entries(HIST_FTPSITE));
}

// ---- Search entries ----

TEST_F(HistoryLists, SearchEntriesCarryTheirModes) {
  gbSearchMode = 2;
  gbSearchFor = 1;
  histAddSearchItem(u"a.*b");
  // The flags are 0x10 for a regular expression, 0x08, which each of these entries has, and
  // search-for shifted left by one: 0x10 + 0x08 + 2 = 0x1A. Bit 0 stands for And/or. substr(1)
  // drops the mark.
  EXPECT_EQ(Text(1, WCHAR(0xFDD0 + 0x1A)) + u"a.*b", entries(HIST_SEARCH)[0].substr(1));

  Text longText(1025, u'x');
  histAddSearchItem(longText.c_str());
  EXPECT_EQ(longText, entries(HIST_SEARCH)[0].substr(1)) << "a long text goes without a mode character";
}

TEST_F(HistoryLists, ReenteredSearchKeepsItsLabel) {
  gbSearchMode = 0;
  // The order is mode character, label mark, label, label mark, text. Only the text is compared,
  // so needle finds this entry; its label is carried over while the mode character is replaced.
  Text labelled = Text(1, WCHAR(0xFDD8)) + Text(1, HIST_LABEL_MARK) + u"mine" + HIST_LABEL_MARK + u"needle";
  histAddItem(HIST_SEARCH, labelled.c_str());
  histAddItem(HIST_SEARCH, u"other");
  gbSearchMode = 1;  // And/or, search-for 3: flags 0x0F
  histAddSearchItem(u"needle");
  auto list = entries(HIST_SEARCH);
  ASSERT_EQ(2u, list.size());
  EXPECT_EQ(Text(1, u' ') + WCHAR(0xFDDF) + HIST_LABEL_MARK + u"mine" + HIST_LABEL_MARK + u"needle", list[0]);
}

TEST_F(HistoryLists, PrefixAndLabelReading) {
  Text label30(30, u'L');
  Text entry = Text(1, WCHAR(0xFDD8)) + HIST_LABEL_MARK + label30 + HIST_LABEL_MARK + u"text";
  WCHAR label[21];
  histCopySearchLabel(entry.c_str(), label);
  EXPECT_EQ(Text(20, u'L'), Text(label));
  // Both the mode character and the whole label are skipped, however long the label is.
  EXPECT_EQ(u"text", Text(histSkipItemPrefix(entry.c_str())));

  Text open = Text(1, HIST_LABEL_MARK) + u"no close";
  EXPECT_EQ(u"no close", Text(histSkipItemPrefix(open.c_str()))) << "only the opening mark is skipped";
  histCopySearchLabel(open.c_str(), label);
  EXPECT_EQ(u"", Text(label));
  WCHAR buf[32];
  wcscpy(buf, open.c_str());
  histStripSearchLabel(buf, 1);
  EXPECT_EQ(open, Text(buf)) << "an unclosed label is not taken off";
  EXPECT_EQ(nullptr, histSkipItemPrefix(nullptr));
}

TEST_F(HistoryLists, StrippingWithPaddingKeepsTheLength) {
  Text entry = Text(1, WCHAR(0xFDD8)) + HIST_LABEL_MARK + u"abcde" + HIST_LABEL_MARK + u"text";
  WCHAR buf[64];
  wcscpy(buf, entry.c_str());
  histApplySearchPrefix(buf, 1, 1);
  // The mode character, two label marks and five letters are 8 characters. They are taken off the
  // front and returned as 8 blanks at the end, so the length stays 12.
  EXPECT_EQ(u"text" + Text(8, u' '), Text(buf));
}

TEST_F(HistoryLists, ModesTakenFromAPrefix) {
  const struct {
    WCHAR flags;
    int regex, takeModes;
    const char16_t* rest;
    BYTE wantMode, wantFor;
    bool wantChanged;
  } cases[] = {
      {0x1A, 1, 1, u"x", 2, 1, true},   // regular expression, search-for 1
      {0x1B, 0, 1, u"x", 1, 1, true},   // regular expression without PCRE2: bit 0 decides
      {0x1A, 0, 1, u"x", 0, 1, true},
      {0x1A, 1, 0, u"   ", 0, 3, false},  // a blank preset leaves the modes alone
      {0x0E, 1, 1, u"x", 0, 3, false},   // same modes: nothing changes
  };
  // The modes are set again for each case because the call writes to them. Its result says whether
  // they changed, and the prefix comes off the text in each case, changed or not.
  for (const auto& c : cases) {
    gbSearchMode = 0;
    gbSearchFor = 3;
    gfRegexAvailable = c.regex;
    WCHAR buf[16];
    wcscpy(buf, (Text(1, WCHAR(0xFDD0 + c.flags)) + c.rest).c_str());
    EXPECT_EQ(c.wantChanged, histApplySearchPrefix(buf, c.takeModes, 0)) << int(c.flags);
    EXPECT_EQ(c.rest, Text(buf));
    EXPECT_EQ(c.wantMode, gbSearchMode) << int(c.flags);
    EXPECT_EQ(c.wantFor, gbSearchFor) << int(c.flags);
  }
}

TEST_F(HistoryLists, SearchModeCycle) {
  const struct {
    BYTE from;
    // A flag of 1 leaves out the regular expression step, as a lack of support for it does: mode 1
    // then returns to 0 instead of going on to 2.
    int regex, flag;
    BYTE to;
  } cases[] = {{0, 1, 0, 1}, {1, 1, 0, 2}, {1, 0, 0, 0}, {1, 1, 1, 0}, {2, 1, 0, 0}};
  for (const auto& c : cases) {
    gbSearchMode = c.from;
    gfRegexAvailable = c.regex;
    histNextSearchMode(c.flag);
    EXPECT_EQ(c.to, gbSearchMode);
  }
  gbSearchMode = 2;
  EXPECT_STREQ("Regex ", histSearchModeLabel());
}

}  // namespace
