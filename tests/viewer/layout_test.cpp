#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fs/pathsvc.h"
#include "platform/fileapi.h"
#include "platform/fileview.h"
#include "platform/handles.h"
#include "platform/pathmap.h"
#include "tests/common/temptree.h"
#include "tests/viewer/viewer_support.h"
#include "viewer/layout.h"

using namespace std::string_literals;

namespace {

class ViewerLayout : public ::testing::Test {
 protected:
  void SetUp() override { resetViewer(9, 20); }  // 3 text rows of 20 columns
  std::string data;
  void load(const std::string& bytes, VIEWMODE mode = VM_ALPHA) {
    data = bytes;
    viewBytes(data);
    gViewDisplay.modes.mode = mode;
  }
  // The offsets of the page's row starts (-1 for an empty row), the extra row included.
  std::vector<long> rows(ULONGLONG top = 0, int firstColumn = 0) {
    gViewPage.top = gViewFile.start + top;
    vwLayoutPage(gViewPage.width, firstColumn);
    std::vector<long> out;
    for (int r = 0; r <= gViewPage.lines; ++r) out.push_back(gViewPage.lineStart[r] ? long(gViewPage.lineStart[r] - gViewFile.start) : -1);
    return out;
  }
};

TEST_F(ViewerLayout, LineEndsAndLongLinesWithoutWrap) {
  // CR LF, LF, CR and FF each end one line; the rest of a long line is not a row of its own.
  load("ab\r\ncd\nef\rgh\fij");
  EXPECT_EQ(rows(), (std::vector<long>{0, 4, 7, 10}));
  load(std::string(50, 'x') + "\nnext\n");
  EXPECT_EQ(rows(), (std::vector<long>{0, 51, -1, -1}));
  EXPECT_EQ(gViewFile.limit, 0u) << "the whole text fits: the page's own top is the limit";
}

TEST_F(ViewerLayout, WrapCutsHardOrAfterABlank) {
  // No blank: hard cut at the width.
  load(std::string(45, 'x'), VM_WRAP);
  EXPECT_EQ(rows(), (std::vector<long>{0, 20, 40, -1}));
  // A blank within 20 units before the cut: the next row starts at the following word.
  load("aaaa bbbbbbbbbbbbbbbbbbbbbbbb", VM_WRAP);
  EXPECT_EQ(rows()[1], 5);
  // A blank at the row's own start is no place to wrap: every row moves on.
  resetViewer(9, 10);
  load(" " + std::string(30, 'x'), VM_WRAP);
  EXPECT_EQ(rows(), (std::vector<long>{0, 10, 20, 30}));
  resetViewer(9, 20);
  // A run of blanks at the cut is skipped.
  load("aaaaaaaaaaaaaaaaaaa    bbb", VM_WRAP);
  EXPECT_EQ(rows()[1], 19 + 4);
}

TEST_F(ViewerLayout, TabsAdvanceToTheNextStop) {
  gViewDisplay.modes.tabWidth = 8;
  // Two tabs take 16 columns, so 4 more characters fill the row; the word wraps after the last tab.
  load("\t\tabcdEFGH", VM_WRAP);
  EXPECT_EQ(rows()[1], 2);
  load("\tabcdefghijklmnopqrstuvwxyz", VM_ALPHA);
  EXPECT_EQ(rows()[1], -1);
  // Tabs count from the horizontal offset's column.
  load("ab\tcdefghijklmnopqrstuvwxyz\nz", VM_ALPHA);
  EXPECT_EQ(rows(0, 2)[1], 28);
}

TEST_F(ViewerLayout, JunkRowsAreWidthPrintableCharacters) {
  load("abc\r\n\x01" "defghijklmnopqrstuvwxyz0123", VM_JUNK);
  std::vector<long> r = rows();
  EXPECT_EQ(r[0], 0);
  EXPECT_EQ(r[1], 23) << "20 printable characters, line ends passed without a column";
}

TEST_F(ViewerLayout, UTF16RowsStartAfterTheByteOrderMark) {
  std::string text = "\xFF\xFE"s;
  for (char c : "one\r\ntwo\r\n"s) text += std::string{c, '\0'};
  load(text);
  gViewDisplay.charset = VCS_UNICODE;
  gViewDisplay.encoding.unicode = VU_UTF16LE;
  vwSetLineEndCodes();
  EXPECT_EQ(rows(), (std::vector<long>{2, 12, -1, -1}));
}

struct LastPageCase {
  const char* name;
  VIEWMODE mode;
  std::string bytes;
  ULONGLONG expected;
};

TEST_F(ViewerLayout, LastPageTop) {
  std::string lines;
  for (int i = 0; i < 10; ++i) lines += "line " + std::to_string(i) + "\r\n";  // 8 bytes each
  const LastPageCase cases[] = {
      {"alpha, 10 lines", VM_ALPHA, lines, 7 * 8},
      {"alpha, no final line end", VM_ALPHA, lines + "tail", 8 * 8},
      {"alpha, fits", VM_ALPHA, "a\nb\n", 0},
      {"wrap, one long line", VM_WRAP, std::string(100, 'x'), 40},
      {"wrap, long last line", VM_WRAP, "short\n" + std::string(45, 'y'), 6},
      {"dump", VM_DUMP, std::string(100, 'd'), 80},  // 8 bytes a row, 24 a page
      {"hex", VM_HEX, std::string(100, 'h'), 64},
      {"hex, fits", VM_HEX, std::string(40, 'h'), 0},
      {"junk", VM_JUNK, std::string(70, 'j'), 10},
  };
  for (const LastPageCase& c : cases) {
    SCOPED_TRACE(c.name);
    load(c.bytes, c.mode);
    PAGEGEOMETRY g = vwGetPageGeometry(0);
    EXPECT_EQ(vwFindLastPageTop(c.mode, gViewFile.size, g.pageBytes, g.bytesPerLine, gViewPage.width), c.expected);
    EXPECT_EQ(gViewFile.limit, c.expected);
  }
}

TEST_F(ViewerLayout, RowsBackwards) {
  load("first\r\nsecond\n\nthird line is longer than twenty");
  EXPECT_EQ(vwPrevRowStart(gViewFile.start + 15, 20) - gViewFile.start, 14);  // the empty line
  EXPECT_EQ(vwPrevRowStart(gViewFile.start + 14, 20) - gViewFile.start, 7);
  EXPECT_EQ(vwPrevRowStart(gViewFile.start + 7, 20) - gViewFile.start, 0);
  gViewDisplay.modes.mode = VM_WRAP;
  EXPECT_EQ(vwPrevRowStart(gViewFile.start + 29, 20) - gViewFile.start, 15) << "a wrapped row within its line";
  EXPECT_EQ(vwPrevRowStart(gViewFile.start + 40, 20) - gViewFile.start, 29);
}

TEST_F(ViewerLayout, LineCountsAndTheCounterThread) {
  std::string text = "\rone\r\ntwo\nthree\rfour\0five"s;
  load(text);
  // A CR in the very first unit is not counted; CR LF counts once; 0 counts in 8-bit text.
  EXPECT_EQ(vwCountLineEnds(gViewFile.start, gViewFile.end, false, nullptr, false), 5);
  std::string many;
  for (int i = 0; i < 100000; ++i) many += "x\n";
  load(many);
  gViewPage.curStart = gViewFile.end - 2;
  vwStartLineCounter(20);
  vwStopLineCounter();  // joined: the buffer may go now
  EXPECT_TRUE(gnViewLineNo == 100000 || gnViewLineNo == 0) << "a stopped count gives no number";
  vwStartLineCounter(20);
  vwJoinLineCounter();
  EXPECT_EQ(gnViewLineNo, 100000);
  EXPECT_EQ(gnViewerLineNumber.load(), 100000);
}

// The count unit by unit, as the rules read: an LF unless a CR is before it, a CR, a 0 in
// 8-bit text; never the view's first unit.
LONG countByRule(const std::string& text, size_t from, size_t to, bool zeros) {
  LONG count = 1;
  for (size_t i = std::max<size_t>(from, 1); i < to; ++i) {
    char u = text[i];
    if (u == '\n') count += text[i - 1] != '\r';
    else count += u == '\r' || (zeros && u == 0);
  }
  return count;
}

TEST_F(ViewerLayout, BlockCountEqualsTheCountUnitByUnit) {
  // Random text thick with CR, LF, CR LF and 0, counted from and to offsets on and off the
  // blocks' edges, in 8-bit text (zeros end lines) and in UTF-8 (they do not).
  std::mt19937 rng(49);
  const char units[] = {'\r', '\n', '\n', '\0', 'a', 'b', ' ', '\xff'};
  for (int round = 0; round < 6; ++round) {
    std::string text(20000 + rng() % 20000, 'x');
    for (char& c : text) c = units[rng() % (round % 2 ? 8 : 4 + 4 * (rng() % 2))];
    load(text);
    for (BYTE kind : {VU_NONE, VU_UTF8}) {
      gViewDisplay.encoding.unicode = kind;
      for (size_t from : {size_t(0), size_t(1), size_t(31), size_t(8160), size_t(8161), size_t(rng() % text.size())}) {
        size_t to = from + rng() % (text.size() - from + 1);
        SCOPED_TRACE(testing::Message() << "round " << round << " kind " << int(kind) << " [" << from << ", " << to << ")");
        EXPECT_EQ(vwCountLineEnds(gViewFile.start + from, gViewFile.start + to, false, nullptr, false),
                  countByRule(text, from, to, kind == VU_NONE));
        EXPECT_EQ(vwCountLineEnds(gViewFile.start + from, gViewFile.end, false, nullptr, false),
                  countByRule(text, from, text.size(), kind == VU_NONE));
      }
    }
  }
}

TEST_F(ViewerLayout, WideAndNarrowVectorCountsEqualTheCountUnitByUnit) {
  // 8-bit text is counted 64 units a turn with AVX2 where the processor has it, 16 a vector
  // otherwise, in blocks of 4,032 units: CR LF pairs over the edges of the turns and blocks seen
  // from several starts, in random text thick with CR, LF and zeros.
  struct Narrow {
    ~Narrow() { vwInjectNarrowLineCount(false); }
  } restore;
  std::mt19937 rng(83);
  const char units[] = {'\r', '\n', '\0', 'a', 'a', 'a'};
  for (bool narrow : {true, false}) {
    vwInjectNarrowLineCount(narrow);
    for (int round = 0; round < 4; ++round) {
      std::string text(9000 + rng() % 4000, 'x');
      for (char& c : text) c = units[rng() % (round % 2 ? 6 : 3)];
      for (size_t edge : {size_t(63), size_t(64), size_t(127), size_t(4032), size_t(4033), size_t(8064), size_t(8065)})
        text.replace(edge, 2, "\r\n");
      load(text);
      for (BYTE kind : {VU_NONE, VU_UTF8}) {
        gViewDisplay.encoding.unicode = kind;
        for (size_t from : {size_t(0), size_t(1), size_t(2), size_t(64), size_t(65), size_t(rng() % 4100)}) {
          size_t to = from + rng() % (text.size() - from + 1);
          SCOPED_TRACE(testing::Message() << "narrow " << narrow << " round " << round << " kind " << int(kind) << " ["
                                          << from << ", " << to << ")");
          EXPECT_EQ(vwCountLineEnds(gViewFile.start + from, gViewFile.start + to, false, nullptr, false),
                    countByRule(text, from, to, kind == VU_NONE));
          EXPECT_EQ(vwCountLineEnds(gViewFile.start + from, gViewFile.end, false, nullptr, false),
                    countByRule(text, from, text.size(), kind == VU_NONE));
        }
      }
    }
  }
}

// A file mapped as the viewer maps a large one; counts of 1 MiB or more read the file 256 KiB at
// a time.
class MappedLineCount : public ::testing::Test {
 protected:
  static constexpr size_t kPart = 1 << 20;
  void SetUp() override { resetViewer(9, 20); }
  void TearDown() override {
    vwStopLineCounter();
    UnmapFileView(view);
  }
  void map(const std::string& bytes) {
    UnmapFileView(view);
    view = nullptr;
    text = bytes;
    std::string host = tree.path() + "/lines.txt";
    testing_fs::writeFile(host, bytes);
    std::u16string path = hostToDrivePath(host);
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ASSERT_EQ(MapFileView(h, bytes.size(), &view), 0u);
    (void)CloseHandle(h);  // the view keeps the file
    gViewFile.start = gViewPage.top = view;
    gViewFile.end = view + bytes.size();
  }
  LONG count(size_t from, size_t to, const std::atomic<bool>* stop = nullptr) {
    return vwCountLineEnds(view + from, view + to, false, stop, false);
  }
  testing_fs::TempTree tree;
  std::string text;
  const BYTE* view = nullptr;
};

TEST_F(MappedLineCount, LineEndsAtTheEdgesOfTheReadsCountByTheRules) {
  // Counted from the start, the parts read begin at 1, 1 + 256 KiB, ...: `edge` is the first byte
  // of the fifth part.
  const size_t edge = 1 + kPart;
  struct Case {
    const char* name;
    size_t at;
    std::string bytes;
    size_t from;
  };
  const Case cases[] = {
      {"CR LF split by the edge", edge - 1, "\r\n", 0},
      {"CR at a part's end, text after it", edge - 1, "\rx", 0},
      {"CR at a part's end, CR after it", edge - 1, "\r\r", 0},
      {"LF at a part's start", edge, "\n", 0},
      {"zero at a part's start", edge, "\0", 0},
      {"CR LF LF over the edge", edge - 1, "\r\n\n", 0},
      {"counted from the LF of a CR LF", 2 * kPart, "\r\n", 2 * kPart + 1},
      {"a CR first in the view", 0, "\r\n", 0},
      {"a CR as the last byte", 3 * kPart - 1, "\r", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes(3 * kPart, 'a');
    for (size_t i = 0; i < bytes.size(); i += 97) bytes[i] = '\n';
    bytes.replace(c.at, c.bytes.size(), c.bytes);
    map(bytes);
    for (BYTE kind : {VU_NONE, VU_UTF8}) {
      gViewDisplay.encoding.unicode = kind;
      EXPECT_EQ(count(c.from, bytes.size()), countByRule(bytes, c.from, bytes.size(), kind == VU_NONE));
      EXPECT_EQ(count(c.from, c.at + 1), countByRule(bytes, c.from, c.at + 1, kind == VU_NONE));
    }
  }
}

TEST_F(MappedLineCount, ReadCountsEqualTheCountUnitByUnitOnRandomFiles) {
  std::mt19937 rng(4151);
  const char units[] = {'\r', '\n', '\n', '\0', 'a', 'b', ' ', '\xff'};
  for (int round = 0; round < 4; ++round) {
    std::string bytes(kPart * 2 + rng() % kPart, 'x');
    for (char& c : bytes) c = units[rng() % (round % 2 ? 8 : 4)];
    map(bytes);
    for (BYTE kind : {VU_NONE, VU_UTF8}) {
      gViewDisplay.encoding.unicode = kind;
      // The rules' count of every prefix: ends[k] = the line ends among units 1 .. k - 1.
      std::vector<LONG> ends(bytes.size() + 1, 0);
      for (size_t k = 2; k <= bytes.size(); ++k)
        ends[k] = ends[k - 1] + countByRule(bytes, k - 1, k, kind == VU_NONE) - 1;
      auto byRule = [&](size_t from, size_t to) { return 1 + ends[to] - ends[std::min(std::max<size_t>(from, 1), to)]; };
      for (size_t from : {size_t(0), size_t(1), kPart, kPart + 1, size_t(rng() % (bytes.size() - kPart))}) {
        size_t to = std::min(bytes.size(), from + kPart + rng() % (bytes.size() - from));
        SCOPED_TRACE(testing::Message() << "round " << round << " kind " << int(kind) << " [" << from << ", " << to << ")");
        EXPECT_EQ(count(from, to), byRule(from, to));
        EXPECT_EQ(count(from, bytes.size()), byRule(from, bytes.size()));
      }
      EXPECT_EQ(count(0, bytes.size()), countByRule(bytes, 0, bytes.size(), kind == VU_NONE));
    }
  }
}

TEST_F(MappedLineCount, AStopEndsTheCountAndTheCounterThreadCountsTheFile) {
  std::string bytes;
  while (bytes.size() < 3 * kPart) bytes += "line\r\n";
  map(bytes);
  std::atomic<bool> stop{true};
  EXPECT_EQ(count(0, bytes.size(), &stop), 0) << "a set stop gives no number";
  gViewPage.curStart = gViewFile.end;
  vwStartLineCounter(20);
  vwJoinLineCounter();
  EXPECT_EQ(gnViewLineNo, LONG(bytes.size() / 6 + 1));
  // A file cut short under the view gives no number rather than a wrong one.
  ASSERT_EQ(truncate((tree.path() + "/lines.txt").c_str(), LONG(kPart)), 0);
  EXPECT_EQ(count(0, bytes.size()), 0);
}

TEST_F(ViewerLayout, LineNumbersFollowTheViewBothWays) {
  std::string text;
  for (int i = 1; i <= 50; ++i) text += "line\r\n";
  load(text);
  gViewDisplay.lineMode = 1;
  gViewPage.curRow = 1;
  for (ULONGLONG top : {0ull, 6ull * 10, 6ull * 30, 6ull * 5, 6ull * 40}) {
    gViewPage.top = gViewFile.start + top;
    vwLayoutPage(gViewPage.width, 0);
    EXPECT_EQ(vwCountLines(0, 1, gViewPage.width, 0), LONG(top / 6 + 2)) << "top " << top;
  }
  // Other data at the same address after a release counts afresh.
  vwStopLineCounter();
  std::string other = text;
  for (size_t i = 0; i < 60; ++i)
    if (other[i] == '\r' || other[i] == '\n') other[i] = 'x';  // the first ten lines become one
  memcpy(data.data(), other.data(), other.size());
  gViewPage.top = gViewFile.start + 6 * 40;
  vwLayoutPage(gViewPage.width, 0);
  EXPECT_EQ(vwCountLines(0, 1, gViewPage.width, 0), 42 - 10);
}

TEST_F(ViewerLayout, PositionGauge) {
  char gauge[128];
  gViewFile.limit = 1000;
  EXPECT_EQ(vwBuildPositionGauge(gauge, 1000, 100, 0, 20), 0);
  EXPECT_STREQ(gauge, "\xCD\xCD\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4");
  EXPECT_EQ(vwBuildPositionGauge(gauge, 1000, 100, 450, 20), 9);
  // At the limit the thumb fills the rest.
  gViewFile.limit = 900;
  EXPECT_EQ(vwBuildPositionGauge(gauge, 1000, 100, 900, 20), 18);
  EXPECT_STREQ(gauge + 18, "\xCD\xCD");
  // Huge figures are scaled and stay in range.
  gViewFile.limit = 1ull << 40;
  EXPECT_EQ(vwBuildPositionGauge(gauge, 1ull << 40, 4096, 1ull << 39, 20), 9);
}

}  // namespace
