// The mask engine and the rename-mask fields: a table of (mask, source name) -> target name or
// refusal for every mask kind, the field sections on a file of known times, sequence numbers,
// and the mask check.
#include "ops/masks.h"

#include <gtest/gtest.h>

#include <string>

#include "common/console_ui_support.h"
#include "common/temptree.h"
#include "core/filelist.h"
#include "core/model_support.h"
#include "core/regex.h"
#include "ops/listing_support.h"
#include "ops/volume_support.h"
#include "views/filelist.h"
#include "views/tagging.h"
#include "ops/renamemask.h"
#include "platform/pathmap.h"
#include "platform/wstr.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <ctime>
#include "settings/options.h"

namespace {

// Copies both views first, because a string_view need not end in a null and the mask engine is
// handed plain pointers. ApplyMaskList's return value is dropped, so a refused mask shows only as
// an empty result.
std::u16string applyList(std::u16string_view name, std::u16string_view masks) {
  WCHAR out[kMaskNameChars + 1];
  std::u16string n(name), m(masks);
  ApplyMaskList(n.c_str(), m.c_str(), out);
  return out;
}

struct MaskCase {
  const char16_t* name;
  const char16_t* mask;
  const char16_t* expected;  // empty: no name
};

// The two star options are global settings. Clearing them on both sides of a test keeps one that
// sets an option, such as TheLeadingDotOption, from changing how later masks are read.
class Masks : public ::testing::Test {
 protected:
  void SetUp() override {
    gConfig.fLeadingDotStar = 0;
    gConfig.fTrailingStarAll = 0;
  }
  void TearDown() override {
    gConfig.fLeadingDotStar = 0;
    gConfig.fTrailingStarAll = 0;
  }
  static void check(const std::vector<MaskCase>& cases) {
    for (const MaskCase& c : cases)
      EXPECT_EQ(std::u16string(c.expected), applyList(c.name, c.mask))
          << wideToUtf8(c.name) << " with " << wideToUtf8(c.mask);
  }
};

// Text after a star overlays the end of the part, while text in angle brackets is inserted:
// "report" with *_old becomes "re_old", but with *<_v2> it becomes "report_v2". A question mark
// keeps one character and a slash drops one. The star runs to the last dot, so report.tar.gz keeps
// ".tar". Masks joined by '|' run in turn, each on the result before it: report.txt, report.bak,
// xeport.bak.
TEST_F(Masks, WildcardFormsOverlayInsertAndDelete) {
  check({
      {u"report.txt", u"*.bak", u"report.bak"},
      {u"report.txt", u"*.", u"report"},
      {u"report.txt", u"NEW.*", u"NEW.txt"},
      {u"README", u"NEW.*", u"NEW"},
      {u"report.txt", u"x*.*", u"xeport.txt"},
      {u"ab.txt", u"xyz*.*", u"xyz.txt"},
      {u"ab", u"xyz*.*", u"xyz"},
      {u"report.txt", u"*.*<_old>", u"report.txt_old"},
      {u"report.txt", u"*<_v2>.*", u"report_v2.txt"},
      {u"report.txt", u"<old_>*.*", u"old_report.txt"},
      {u"report.txt", u"*_old.*", u"re_old.txt"},
      {u"report.txt", u"??????_old.*", u"report_old.txt"},
      {u"report.txt", u"?a*.*", u"raport.txt"},
      {u"report.txt", u"/*.*", u"eport.txt"},
      {u"report.txt", u"*", u"report"},
      {u"report.txt", u"*.b?k", u"report.bxk"},
      {u"report.txt", u"new.", u"new"},
      {u"README", u"*.txt", u"README.txt"},
      {u"README", u"*.*", u"README"},
      {u"report.tar.gz", u"*.bak", u"report.tar.bak"},
      {u"report.txt", u"*.bak|x*.*", u"xeport.bak"},
      {u"report.txt", u"*.bak  ", u"report.bak"},
      {u"report.txt", u"a..", u"a.."},
      {u"report.txt", u"*<:x>.*", u""},  // a colon never reaches a name
  });
}

// On Linux a trailing dot is part of the name: a mask keeps the dot the name ended with, unless
// the mask itself ends with one (asks for no extension).
TEST_F(Masks, ANamesOwnTrailingDotStays) {
  // The final dot acts as an empty extension: *.bak fills it and gives trail.bak with a single
  // dot, and text inserted after the extension lands behind the dot, as in notes._old. The row
  // with two masks shows that the dot also survives being handed from one mask to the next. Names
  // without a dot gain none.
  check({
      {u"trail.", u"*.*", u"trail."},
      {u"dup.", u"*.*", u"dup."},
      {u"trail.", u"*.bak", u"trail.bak"},
      {u"trail.", u"*<_v2>.*", u"trail_v2."},
      {u"trail.", u"NEW.*", u"NEW."},
      {u"trail.", u"*.", u"trail"},
      {u"trail.", u"*.*|*.*", u"trail."},
      {u"README", u"NEW.*", u"NEW"},
      {u"README", u"*<_v2>.*", u"README_v2"},
      {u"notes.", u"x*.*", u"xotes."},
      {u"notes.", u"*.*<_old>", u"notes._old"},
      {u"a.b.", u"*.*", u"a.b."},
      {u"notes", u"*.*", u"notes"},
      {u".profile", u"*.*", u".profile"},
      {u"report.txt", u"*.", u"report"},
  });
}

// With the option on, .bak works as *.bak would, so report.txt becomes report.bak. A file already
// named .bak keeps its name and is not given a second extension.
TEST_F(Masks, TheLeadingDotOption) {
  gConfig.fLeadingDotStar = 1;
  check({{u"report.txt", u".bak", u"report.bak"}, {u".bak", u".bak", u".bak"}});
}

// What follows the third quote steers the replacement. A positive count limits the hits from the
// front and a negative one from the back: on a-b-c, 1 gives a_b-c and -1 gives a-b_c. The letters
// choose where and how: e the extension, b both parts, x the name with its dots, c exact case, s
// leaves the "cat" inside "concat" alone, u raises the result to capitals.
TEST_F(Masks, SearchAndReplace) {
  check({
      {u"a-b-c.txt", u"\"-\"_\"", u"a_b_c.txt"},
      {u"a-b-c.txt", u"\"-\"_\"1", u"a_b-c.txt"},
      {u"a-b-c.txt", u"\"-\"_\"-1", u"a-b_c.txt"},
      {u"a-b-c.txt", u"\"-\"_\"12", u"a_b_c.txt"},  // a count above 9
      {u"Photo.JPG", u"\"jpg\"jpeg\"e", u"Photo.jpeg"},
      {u"Photo.JPG", u"\"jpg\"jpeg\"ec", u"Photo.JPG"},  // with case: no hit
      {u"text.text", u"\"text\"doc\"", u"doc.text"},  // the name part only
      {u"text.text", u"\"text\"doc\"b", u"doc.doc"},
      {u"cat concat.txt", u"\"cat\"dog\"s", u"dog concat.txt"},
      {u"my file.txt", u"\"my\"our\"u", u"OUR FILE.txt"},
      {u"a.b.txt", u"\".\"_\"x", u"a_b_txt"},
      {u"report.txt", u"\"rep\"x", u""},  // no third quote
      {u"report.txt", u"\"a|b\"c\"|*.bak", u"report.bak"},  // '|' inside the quotes does not split
  });
}

// The r flag turns the search text into a pattern, and $1 puts back what the first group caught,
// here 4711. Counts work as in the plain search: on aaa, r2 gives bba and r-1 gives aab. Without
// the library the test is skipped instead of failing.
TEST_F(Masks, RegularExpressions) {
  if (!ProbePcre2()) GTEST_SKIP() << "PCRE2 is not installed";
  check({
      {u"IMG_4711.JPG", u"\"IMG_(\\d+)\"photo-$1\"r", u"photo-4711.JPG"},
      {u"IMG_4711.JPG", u"\"jpg\"jpeg\"re", u"IMG_4711.jpeg"},
      {u"IMG_4711.JPG", u"\"jpg\"jpeg\"rec", u"IMG_4711.JPG"},
      {u"aaa.txt", u"\"a\"b\"r2", u"bba.txt"},
      {u"aaa.txt", u"\"a\"b\"r-1", u"aab.txt"},
      {u"a.b.c", u"\"\\.\"_\"rx", u"a_b_c"},
      {u"name.txt", u"\"name\"a:b\"r", u""},   // a drive colon gives no name
      {u"name.txt", u"\"name\"a\\\\b\"r", u""},  // a backslash too
      {u"name.txt", u"\"(\"x\"r", u""},        // a pattern that does not compile
  });
}

// Built on the console fixture because a sequence prompt or a refused mask waits for a key, which
// whenShown supplies. The base is set up first and torn down last.
class RenameMasks : public ConsoleUiTest {
 protected:
  void SetUp() override {
    ConsoleUiTest::SetUp();
    gConfig.fTrailingStarAll = 0;
  }
  void TearDown() override {
    gConfig.fTrailingStarAll = 0;
    ConsoleUiTest::TearDown();
  }
  // A file whose last write is 31 January 2024, 14:05:09.37 local time.
  std::u16string stampedFile() {
    std::string host = tree / "a.txt";
    testing_fs::writeFile(host, "x");
    struct tm t = {};
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 mean January 2024. With tm_isdst at
    // -1, mktime works out daylight saving itself, so the local time is the same in every zone.
    t.tm_year = 124, t.tm_mon = 0, t.tm_mday = 31, t.tm_hour = 14, t.tm_min = 5, t.tm_sec = 9, t.tm_isdst = -1;
    struct timespec times[2] = {{mktime(&t), 370000000}, {mktime(&t), 370000000}};
    // The stamp has to follow the write, which would otherwise set the time to now. The 370000000
    // nanoseconds are the 37 hundredths that the tt field reads.
    utimensat(AT_FDCWD, host.c_str(), times, 0);
    return hostToDrivePath(host);
  }
  // Expands the fields without applying the mask to a name. Index -1 prepares a run, the returned
  // start number goes to `first`, and an empty path is passed on as null for masks that need no
  // file time.
  static std::u16string expand(std::u16string_view mask, const std::u16string& path, LONG* first = nullptr,
                               short* step = nullptr) {
    WCHAR out[kMaskNameChars + 1];
    std::u16string m(mask);
    LONG n = ApplyNameMask(out, m.c_str(), step, -1, path.empty() ? nullptr : path.c_str());
    if (first) *first = n;
    return out;
  }
  testing_fs::TempTree tree;
};

// Each field section becomes bracketed text, which the mask engine then inserts as it stands. 31
// January is day 031 for jjj, and text already in brackets inside a section is kept, nested. The
// last check runs both stages at once: report, then _20240131, then the old extension.
TEST_F(RenameMasks, FieldSectionsTakeTheSelectedTime) {
  std::u16string file = stampedFile();
  struct Case {
    const char16_t* mask;
    const char16_t* expanded;
  } cases[] = {
      {u"*:w_yyyymmdd:.*", u"*<_20240131>.*"}, {u":whhnnss_:*.*", u"<140509_>*.*"}, {u":wtt:", u"<37>"},
      {u":wt:", u"<03>"},                      {u":wjjj:", u"<031>"},            {u":wccyy:", u"<2024>"},
      {u":w<at >hh:", u"<<at >14>"},
  };
  for (const Case& c : cases) EXPECT_EQ(std::u16string(c.expanded), expand(c.mask, file)) << wideToUtf8(c.mask);
  WCHAR out[kMaskNameChars + 1];
  ExpandAndApplyMask(u"report.txt", u"*:w_yyyymmdd:.*", -1, file.c_str(), out);
  EXPECT_EQ(std::u16string(u"report_20240131.txt"), out);
}

TEST_F(RenameMasks, SequenceNumbersAndSteps) {
  LONG first = 0;
  short step = 0;
  // The digits set the start, and their number sets the width: 001 starts at 1 and is padded to
  // three places. In 5i100 the step comes before the i and the start after it.
  EXPECT_EQ(u"photo<%03u>.*", expand(u"photo:001:.*", u"", &first, &step));
  EXPECT_EQ(1, first);
  EXPECT_EQ(1, step);
  EXPECT_EQ(u"<%03u>*.*", expand(u":5i100:*.*", u"", &first, &step));
  EXPECT_EQ(100, first);
  EXPECT_EQ(5, step);
  // A section with a step but no start leaves empty brackets and returns -1, and d makes the step
  // negative.
  EXPECT_EQ(u"<>*.*", expand(u":2d:*.*", u"", &first, &step));
  EXPECT_EQ(-2, step);
  EXPECT_EQ(-1, first);
  WCHAR out[kMaskNameChars + 1];
  ASSERT_EQ(0, FormatSequenceName(u"<50%_><%02u>*.*", 7, out));
  EXPECT_EQ(std::u16string(u"<50%_><07>*.*"), out) << "only the conversion takes the number";
  EXPECT_EQ(6, NextSequenceNumber(1, 5));
  // Zero is still a valid number, so 1 with step -1 gives 0. The next step down would be below
  // zero, and there the user is asked instead: Esc gives -1 and typed digits become the new
  // number.
  EXPECT_EQ(0, NextSequenceNumber(1, -1));
  EXPECT_EQ(-1, whenShown([] { return int(NextSequenceNumber(0, -1)); }, gyMsg, u"Enter new sequence number:", u"\x1b"));
  EXPECT_EQ(42, whenShown([] { return int(NextSequenceNumber(0, -1)); }, gyMsg, u"Enter new sequence number:", u"42\r"));
  EXPECT_EQ(0x7FFFFFFF, whenShown([] { return int(NextSequenceNumber(0, -1)); }, gyMsg, u"Enter new sequence number:",
                                  u"99999999999999999999\r"))
      << "twenty digits are the largest number, not a wrapped one";
  // One above the largest LONG, the smallest input that has to be held at the limit.
  EXPECT_EQ(0x7FFFFFFF, whenShown([] { return int(NextSequenceNumber(0, -1)); }, gyMsg, u"Enter new sequence number:",
                                  u"2147483648\r"));
  EXPECT_EQ(u"<%01u>*.*", expand(u":99999i7:*.*", u"", &first, &step));
  EXPECT_EQ(0x7FFF, step) << "a step too large for a step is the largest, not a negative one";
  expand(u":99999d7:*.*", u"", &first, &step);
  EXPECT_EQ(-0x7FFF, step);
}

// Only a mask whose single star stands at its end gets .* added. In a*b* another star comes first,
// and abc*.txt does not end in a star, so both stay as they are.
TEST_F(RenameMasks, TheTrailingStarOption) {
  gConfig.fTrailingStarAll = 1;
  EXPECT_EQ(u"abc*.*", expand(u"abc*", u""));
  EXPECT_EQ(u"a*b*", expand(u"a*b*", u""));
  EXPECT_EQ(u"abc*.txt", expand(u"abc*.txt", u""));
}

TEST_F(RenameMasks, TheCheckAcceptsWhatTheEngineTakes) {
  struct Case {
    const char16_t* mask;
    int valid;
  } cases[] = {
      {u"*.*", 1},          {u"*:yyyy.mm:", 0},          {u"*:cccyy:.*", 1},    {u":5i100:*.*", 1},     {u"*:_yyyymmdd:.*", 1},
      {u"<:mm:>*.*", 1},    {u"\"a\"b\"-1", 1},    {u"\"a\"b\"12", 1},     {u"photo:001:.*", 1},
      {u"*:ccyy:.*", 1},    {u"a**b.txt", 0},       {u":abc:", 0},
      {u"\"::\"", 0},       {u"<x", 0},            {u"////", 0},           {u"\"a\"b\"q", 0},
      {u"//.txt", 0},       {u"a\"b", 0},          {u"\"a*\"b\"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(wideToUtf8(c.mask));
    std::u16string mask = c.mask;
    if (c.valid) {
      EXPECT_EQ(1, CheckNameMask(mask.c_str()));
    } else {
      // A refused mask opens a message box that waits for Enter, so the call has to run inside
      // whenShown. An accepted mask is checked directly.
      EXPECT_EQ(0, whenShown([&] { return CheckNameMask(mask.c_str()); }, gyMsg, u"Error:", u"\r"));
    }
  }
  EXPECT_EQ(0, whenShown([] { return CheckNameMask(u"\"\"x\"r"); }, gyMsg, u"Regex: the pattern is empty", u"\r"));
}

}  // namespace

namespace {

// The fields that count the tagged files of the file list: three of four files tagged.
class ListMasks : public OpsVolumeTest {
 protected:
  // The order matters: the files must exist before the drive is logged, and the list must be open
  // before listSlot can find the entries to tag. Since keep.txt stays untagged, a count of the
  // whole list would give 4 and fail.
  void SetUp() override {
    OpsVolumeTest::SetUp();
    for (const char* n : {"a.txt", "b.txt", "c.txt", "keep.txt"}) testing_fs::writeFile(tree / n, n);
    ops_test::logDrive(u'T');
    ops_test::openDirList(u"T:\\");
    for (const char16_t* n : {u"a.txt", u"b.txt", u"c.txt"}) TagEntry(nullptr, ops_test::listSlot(n));
  }
  // Undoes what openDirList left in globals, the list and the file-window flag, and empties the
  // model before the base fixture is torn down.
  void TearDown() override {
    FreeFileList();
    model_test::ResetModel();
    gaPane[0].fInFileWindow = 0;
    OpsVolumeTest::TearDown();
  }
};

// Three files are tagged, so x writes 3 and 0x one less. The 0 itself is written only when an
// entry's index is given: <2> while preparing, <02> at index 0. With d the count becomes a
// sequence instead: the brackets keep a number conversion and the start is returned, 3 for dx and
// 2 for d0x.
TEST_F(ListMasks, TheTaggedCountAndItsCountDown) {
  struct Case {
    const char16_t* mask;
    LONG index;  // -1: prepared for a run
    const char16_t* expanded;
    LONG first;
  } cases[] = {
      {u":x:*.*", -1, u"<3>*.*", -1},
      {u":0x:*.*", -1, u"<2>*.*", -1},  // one less, the '0' left out
      {u":0x:*.*", 0, u"<02>*.*", -1},  // one less, after the '0'
      {u":x:*.*", 0, u"<3>*.*", -1},
      {u"*:-dx:.*", -1, u"*<-%01u>.*", 3},
      {u"*:d0x:.*", -1, u"*<%01u>.*", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(wideToUtf8(c.mask) + " at " + std::to_string(c.index));
    WCHAR out[kMaskNameChars + 1];
    short step = 0;
    std::u16string mask = c.mask;
    EXPECT_EQ(c.first, ApplyNameMask(out, mask.c_str(), &step, c.index, nullptr));
    EXPECT_EQ(std::u16string(c.expanded), out);
  }
}

}  // namespace
