#include "core/filters.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/colorrules.h"
#include "core/filespec.h"
#include "core/options.h"
#include "core/regex.h"
#include "fs/packdate.h"
#include "ui/screen.h"
#include "filter_support.h"
#include "model_support.h"
#include "platform/dynlib.h"
#include "platform/wstr.h"

namespace {

using namespace model_test;
using Names = std::vector<std::u16string>;

using filter_test::setFilter;

PACKEDDATE today() {
  LOCALDATETIME now;
  qioGetLocalDateTime(&now);
  return PackDate(now.wYear, now.bMonth, now.bDay);
}

class Filters : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetModel();
    gwDateFormat = 0;
    pdi = AddTestVolume('C');
    dir = AddTestDir(pdi->psiRoot, u"work");
    unread = AddTestDir(pdi->psiRoot, u"unread");
    PACKEDDATE now = today();
    SetTestFiles(dir, {{u"a.txt", 10, PackDate(2024, 1, 1)},
                       {u"b.txt", 2000, AddDaysToDate(now, -3)},
                       {u"report", 4000},
                       {u"notes.doc", 6000},
                       {u"old.log", 0, AddDaysToDate(now, -30)},
                       {u"new.log", 500, now},
                       {u"keep.bak", 1},
                       {u"a.doc.bak", 3}});
  }
  void TearDown() override {
    gwDateFormat = 1;
    ResetModel();
  }
  // The files of the test directory that pass pane 0's filter.
  Names passing(const std::u16string& typed) {
    EXPECT_TRUE(setFilter(typed)) << wideToUtf8(typed);
    Names names;
    for (FILEINFO* f = dir->pFiles; f->szShortName[0]; ++f)
      if (PassesPaneFilter(f, 0)) {
        WCHAR n[256];
        GetEntryDisplayName(n, f);
        names.push_back(n);
      }
    return names;
  }
  DISKINFO* pdi;
  SUBDIRINFO *dir, *unread;
};

TEST_F(Filters, ValidateTerms) {
  const struct {
    const char16_t* spec;
    int valid;
  } cases[] = {
      {u"*.txt", 1},          {u"\"my file.txt\"", 1}, {u"\"my\"file", 0},  {u"a\"b", 0},
      {u"**", 0},             {u"a\\b", 0},            {u"c:x", 0},         {u"a/b", 0},
      {u"\">S1,000\"", 1},    {u">S1x", 0},            {u"=S?", 1},         {u"<L20", 1},
      {u">=010124", 1},       {u"<01/02/2024", 1},     {u">32.13.24", 0},   {u">0101", 0},
      {u">TODAY", 1},         {u">today-7", 1},        {u">TODAY-0", 0},    {u">TODAY+1", 0},
      {u"-\"x.txt\"", 1},     {u"<>S0", 1},
  };
  for (const auto& c : cases) {
    int terms = 0;
    std::u16string spec = NormalizeFilterSeparators(c.spec, &terms);
    EXPECT_EQ(c.valid, ValidateFilterSpec(spec.c_str(), terms, nullptr)) << wideToUtf8(c.spec);
  }
  std::u16string tooLong(300, u'a');
  EXPECT_EQ(0, ValidateFilterSpec(tooLong.c_str(), 1, nullptr)) << "a term must fit its field";
}

TEST_F(Filters, SeparatorsBecomeCommas) {
  int terms = 0;
  EXPECT_EQ(u"*.txt,*.doc", NormalizeFilterSeparators(u"*.txt *.doc", &terms));
  EXPECT_EQ(2, terms);
  EXPECT_EQ(u"*.txt, *.doc", NormalizeFilterSeparators(u"*.txt; *.doc", &terms));
  EXPECT_EQ(2, terms);
  EXPECT_EQ(u"\"a b.txt\",x", NormalizeFilterSeparators(u"\"a b.txt\" x", &terms));
  EXPECT_EQ(u"\"open\"", NormalizeFilterSeparators(u"\"open", &terms));
}

TEST_F(Filters, ParseTermsIntoRecords) {
  gConfig.fTrailingStarAll = 1;
  gConfig.fLeadingDotStar = 1;
  const struct {
    const char16_t* term;
    const char16_t* text;
    INT kind;
    const char16_t* pattern;
    const char16_t* ext;
    DWORD exclude;
  } names[] = {
      {u"*.txt", u"*.txt", FK_NAME_STAR, u"*", u"txt", 0},
      {u"report", u"report.", FK_NAME, u"report", u"", 0},
      {u"rep*", u"rep*.*", FK_NAME_STAR, u"rep*", u"*", 0},
      {u"a.b.", u"a.b", FK_NAME, u"a", u"b", 0},
      {u".txt", u"*.txt", FK_NAME_STAR, u"*", u"txt", 0},
      {u"-a*.*", u"-a*.*", FK_NAME_STAR, u"a*", u"*", 1},
      {u"\"my file.txt\"", u"\"my file.txt\"", FK_NAME, u"my file", u"txt", 0},
  };
  for (const auto& c : names) {
    FILTERREC rec{};
    BOOL notAll = FALSE;
    EXPECT_EQ(std::u16string(c.text), std::u16string(ParseFilterTerm(c.term, &rec, &notAll))) << wideToUtf8(c.term);
    EXPECT_EQ(c.kind, rec.nKind) << wideToUtf8(c.term);
    EXPECT_EQ(std::u16string(c.pattern), std::u16string(rec.szPattern)) << wideToUtf8(c.term);
    EXPECT_EQ(std::u16string(c.ext), std::u16string(rec.szExtPattern)) << wideToUtf8(c.term);
    EXPECT_EQ(c.exclude, rec.fExclude) << wideToUtf8(c.term);
    EXPECT_TRUE(notAll);
  }
  FILTERREC all{};
  BOOL notAll = FALSE;
  ParseFilterTerm(u"*.*", &all, &notAll);
  EXPECT_FALSE(notAll) << "\"*.*\" alone leaves the flag clear";
}

TEST_F(Filters, ParseComparisons) {
  const struct {
    int dateFormat;
    BYTE inclusive;
    const char16_t* term;
    INT kind;
    WCHAR op;
    LONGLONG value;
    PACKEDDATE date;
    DWORD exclude;
  } cases[] = {
      {0, 0, u"\">S1,000\"", FK_SIZE, FO_GREATER, 1000, 0, 0},  // a comma inside a value needs quotes
      {0, 1, u">S1000", FK_SIZE, FO_GREATER_EQUAL, 1000, 0, 0},
      {0, 0, u"-<S5", FK_SIZE, FO_GREATER_EQUAL, 5, 0, 0},
      {0, 1, u"-<S5", FK_SIZE, FO_GREATER, 5, 0, 0},
      {0, 0, u"<>S0", FK_SIZE, FO_EQUAL, 0, 0, 1},
      {0, 0, u"=S?", FK_SIZE, FO_EQUAL, -1, 0, 0},
      {0, 0, u"<=L20", FK_NAME_LENGTH, FO_LESS_EQUAL, 20, 0, 0},
      {0, 0, u"=>f9", FK_PATH_LENGTH, FO_GREATER_EQUAL, 9, 0, 0},
      {0, 0, u"-=>r3", FK_RELATIVE_LENGTH, FO_LESS, 3, 0, 0},
      {0, 0, u"=010124", FK_DATE, FO_EQUAL, 0, PackDate(2024, 1, 1), 0},
      {0, 0, u"<=01-01-24", FK_DATE, FO_LESS_EQUAL, 0, PackDate(2024, 1, 1), 0},
      {1, 0, u">12/31/99", FK_DATE, FO_GREATER, 0, PackDate(1999, 12, 31), 0},
      {5, 0, u"=20240101", FK_DATE, FO_EQUAL, 0, PackDate(2024, 1, 1), 0},
      {3, 0, u"<05.03.2024", FK_DATE, FO_LESS, 0, PackDate(2024, 3, 5), 0},
  };
  for (const auto& c : cases) {
    gwDateFormat = WORD(c.dateFormat);
    gConfig.fInclusiveCompare = c.inclusive;
    FILTERREC rec{};
    EXPECT_EQ(std::u16string(c.term), std::u16string(ParseFilterTerm(c.term, &rec, nullptr)));
    EXPECT_EQ(c.kind, rec.nKind) << wideToUtf8(c.term);
    EXPECT_EQ(c.op, rec.szExtPattern[0]) << wideToUtf8(c.term);
    if (c.kind == FK_DATE) {
      EXPECT_EQ(c.date, rec.dwDate) << wideToUtf8(c.term);
    } else {
      EXPECT_EQ(c.value, rec.qwValue) << wideToUtf8(c.term);
    }
    EXPECT_EQ(c.exclude, rec.fExclude) << wideToUtf8(c.term);
  }
  FILTERREC rec{};
  ParseFilterTerm(u">TODAY-7", &rec, nullptr);
  EXPECT_EQ(-1, rec.qwValue);
  EXPECT_EQ(AddDaysToDate(today(), -7), rec.dwDate);
}

TEST_F(Filters, MatchTheCasesUsersType) {
  const struct {
    const char16_t* filter;
    Names expected;
  } cases[] = {
      {u"*.txt,*.doc", {u"a.txt", u"b.txt", u"notes.doc"}},
      {u"*.txt,-a*.*", {u"b.txt"}},
      {u">S1000,<S5000", {u"b.txt", u"report"}},  // a range: strictly between
      {u"<S1000,>S5000", {u"a.txt", u"notes.doc", u"old.log", u"new.log", u"keep.bak", u"a.doc.bak"}},
      {u">TODAY-7,*.log", {u"new.log"}},  // date and name classes are both required
      {u"<>S0", {u"a.txt", u"b.txt", u"report", u"notes.doc", u"new.log", u"keep.bak", u"a.doc.bak"}},
      {u"report", {u"report"}},
      {u"*.*,-*.bak", {u"a.txt", u"b.txt", u"report", u"notes.doc", u"old.log", u"new.log"}},
      {u"-*.bak,*.*", {u"a.txt", u"b.txt", u"report", u"notes.doc", u"old.log", u"new.log"}},
      {u"-*.bak", {u"a.txt", u"b.txt", u"report", u"notes.doc", u"old.log", u"new.log"}},
      {u"=010124", {u"a.txt"}},
      {u"<L6", {u"a.txt", u"b.txt"}},
      {u"=F13", {u"a.txt", u"b.txt"}},  // "C:\\work\\a.txt"
      {u"*.doc", {u"notes.doc"}},  // not a.doc.bak
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, passing(c.filter)) << wideToUtf8(c.filter);
  gView.psi = dir;
  EXPECT_EQ((Names{u"a.txt", u"b.txt"}), passing(u"=R6")) << "the path length after the current directory";
  gafFilterInverted[0] = TRUE;
  EXPECT_EQ((Names{u"a.txt", u"b.txt", u"report", u"old.log", u"new.log", u"keep.bak", u"a.doc.bak"}),
            passing(u"*.doc"));
}

TEST_F(Filters, DirectoryEntriesUseTheirFigures) {
  setFilter(u"=S?");
  EXPECT_TRUE(PassesPaneFilter(unread, 0)) << "a directory whose files are not read has the size -1";
  EXPECT_FALSE(PassesPaneFilter(dir, 0));
  setFilter(u">S12000");
  EXPECT_TRUE(PassesPaneFilter(dir, 0)) << "the directory's bytes";
}

TEST_F(Filters, RegularExpressionTermsNeedThePcre2Libraries) {
  ASSERT_EQ(1, ProbePcre2());
  FILTERREC regex{};
  wcscpy(regex.szPattern, u"^n.*g$");
  regex.nKind = FK_REGEX;
  auto regexNames = [&] {
    Names names;
    for (FILEINFO* f = dir->pFiles; f->szShortName[0]; ++f)
      if (MatchFilter(&regex, 1, f, 0)) names.push_back(FileNames(dir)[size_t(f - dir->pFiles)]);
    return names;
  };
  EXPECT_EQ((Names{u"new.log"}), regexNames());
  EXPECT_EQ(1, MatchFilterRegex(u"^NEW", u"new.log")) << "without case";
  EXPECT_EQ(0, MatchFilterRegex(u"(", u"new.log")) << "a pattern that does not compile matches nothing";
  testing::internal::CaptureStdout();
  EXPECT_EQ(0, MatchFilterRegex(u"(a+)+$", u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!"));
  EXPECT_EQ(0, MatchFilterRegex(u"(a+)+$", u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!"));
  std::string told = testing::internal::GetCapturedStdout();
  EXPECT_NE(std::string::npos, told.find("Regex filter stopped at its match limit")) << told;
  EXPECT_EQ(told.find("Regex filter"), told.rfind("Regex filter")) << "told once for the pattern";

  // Without the 16-bit library the regular-expression features are off.
  FreeFilterRegexCache();
  dynlibRefuseForTesting({"libpcre2-16.so.0"});
  EXPECT_EQ(0, ProbePcre2());
  EXPECT_EQ(0, gfRegexAvailable);
  EXPECT_TRUE(regexNames().empty());
  dynlibRefuseForTesting({});
  FreeFilterRegexCache();
  EXPECT_EQ(1, ProbePcre2());
  EXPECT_EQ((Names{u"new.log"}), regexNames());
  FreeFilterRegexCache();
}

TEST_F(Filters, RecountingADirectoryKeepsTheVolumeExact) {
  SetTestFiles(dir, {{u"a.txt", 10, 0, 0, {PF_TAGGED, PF_TAGGED}},
                     {u"b.txt", 20, 0, 0, {PF_TAGGED | PF_NOTDONE, 0}},
                     {u"c.doc", 40}});
  ASSERT_TRUE(ModelIsConsistent(pdi));
  setFilter(u"*.txt");
  ApplyFilterToDir(pdi, dir);
  EXPECT_TRUE(ModelIsConsistent(pdi));
  EXPECT_EQ(2, dir->anMatchFiles[0]);
  ApplyFilterToDir(pdi, dir);  // applied again: the tagged figures must not grow
  EXPECT_TRUE(ModelIsConsistent(pdi));
  EXPECT_EQ(2, pdi->anTagFiles[0]);
  EXPECT_EQ(30u, pdi->aqwTagBytes[0]);

  gUi.split = TRUE;
  setFilter(u"*.doc", 1);
  ApplyFilterToDir(pdi, dir);
  EXPECT_TRUE(ModelIsConsistent(pdi));
  EXPECT_EQ(1, dir->anMatchFiles[1]);
  EXPECT_EQ(1, pdi->anTagFiles[1]);
}

TEST_F(Filters, DatesMoveByDays) {
  const struct {
    int format;
    PACKEDDATE date;
    long days;
    PACKEDDATE expected;
  } cases[] = {
      {0, PackDate(2024, 2, 28), 1, PackDate(2024, 2, 29)}, {0, PackDate(2023, 2, 28), 1, PackDate(2023, 3, 1)},
      {5, PackDate(2023, 12, 31), 1, PackDate(2024, 1, 1)}, {1, PackDate(2024, 3, 1), -1, PackDate(2024, 2, 29)},
      {3, PackDate(2024, 1, 10), -10, PackDate(2023, 12, 31)},
  };
  for (const auto& c : cases) {
    gwDateFormat = WORD(c.format);
    EXPECT_EQ(c.expected, AddDaysToDate(c.date, c.days)) << c.format;
  }
  gwDateFormat = 2;
  EXPECT_EQ(PackDate(2000, 1, 1), NextDay(PackDate(1999, 12, 31)));
  WORD year;
  BYTE month, day;
  WCHAR text[] = u"24.12.31";
  ParseDateString(&year, &month, &day, text);
  EXPECT_EQ(2024, year);
  EXPECT_EQ(12, month);
  EXPECT_EQ(31, day);
}

TEST_F(Filters, TheClockThreadOnlyPostsTheNewDay) {
  ASSERT_TRUE(setFilter(u">TODAY-7,*.log"));
  ApplyColorBytes(std::vector<BYTE>{'>', 'T', 'O', 'D', 'A', 'Y', ':', ' ', 'R', 'E', 'D', '\n'}, u"QCOLORS.INI", nullptr);
  ASSERT_EQ(1, gnColorRules);
  PACKEDDATE filterDate = gapSpecRecords[0][0].dwDate;
  PACKEDDATE ruleDate = gaColorRules[0].pRecords[0].dwDate;

  std::thread([] { AdvanceTodayFilters(); }).join();
  EXPECT_EQ(filterDate, gapSpecRecords[0][0].dwDate) << "nothing is written by the clock thread";
  EXPECT_EQ(0, ApplyTodayAdvance()) << "the same day: nothing moves";
  EXPECT_EQ(0, ApplyTodayAdvance()) << "nothing posted";

  LOCALDATETIME now;
  qioGetLocalDateTime(&now);
  EXPECT_EQ(1, MoveTodayTermsTo(qioDayNumber(&now) + 1));
  EXPECT_EQ(NextDay(filterDate), gapSpecRecords[0][0].dwDate);
  EXPECT_EQ(NextDay(ruleDate), gaColorRules[0].pRecords[0].dwDate);
  EXPECT_EQ(-1, RealignTodayTerms()) << "back to the real day";
  EXPECT_EQ(filterDate, gapSpecRecords[0][0].dwDate);
}

TEST_F(Filters, SlotsStartOpenAndCopyWhole) {
  InitFileSpecSlots();
  EXPECT_EQ(0, gawSpecTerms[3]);
  EXPECT_FALSE(gafSpecNotAll[3]);
  EXPECT_EQ(u"*.*", std::u16string(gaszSpecLabel[3]));
  EXPECT_TRUE(PassesPaneFilter(&dir->pFiles[0], 0));
  ASSERT_TRUE(setFilter(u"*.txt,*.doc,-a*.*", 1));
  wcscpy(gaszSpecText[1], u"Docs: *.txt,*.doc,-a*.*");
  wcscpy(gaszSpecLabel[1], u"*.txt,*.doc,-a*.*");
  gafFilterInverted[1] = TRUE;
  EXPECT_TRUE(CopyFileSpecSlot(0, 1));
  EXPECT_EQ(3, gawSpecTerms[0]);
  EXPECT_EQ(u"Docs: *.txt,*.doc,-a*.*", std::u16string(gaszSpecText[0]));
  EXPECT_EQ(u"txt", std::u16string(gapSpecRecords[0][0].szExtPattern));
  // Exchanging slots 0 and 3 through the work slot.
  CopyFileSpecSlot(2, 0);
  CopyFileSpecSlot(0, 3);
  CopyFileSpecSlot(3, 2);
  EXPECT_EQ(0, gawSpecTerms[0]);
  EXPECT_EQ(3, gawSpecTerms[3]);
  EXPECT_EQ(3, gawSpecTerms[2]) << "the work slot keeps the first slot's former contents";
  EXPECT_FALSE(gafFilterInverted[0]);
  EXPECT_TRUE(gafFilterInverted[3]);
}

}  // namespace
