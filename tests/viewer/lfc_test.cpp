// The compare engine: two texts and options in, the rows of the line-up out.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <string>

#include "common/temptree.h"
#include "platform/winerror.h"
#include "viewer/lfc.h"
#include "viewer/lfc_support.h"

namespace {

struct Options {
  int caseInsensitive = 0, white = 0, empty = 0, hex = 0, sync = 0, blockSize = 4;
};


void lineUp(LFCCONTEXT& c, const std::string& left, const std::string& right, const Options& o) {
  lfcSetFile(c.files[0], left);
  lfcSetFile(c.files[1], right);
  c.opt.caseInsensitive = o.caseInsensitive;
  c.opt.white = o.white;
  c.opt.empty = o.empty;
  c.opt.hex = o.hex;
  c.opt.sync = o.sync;
  c.opt.blockSize = o.blockSize;
  ASSERT_EQ(lfcLineUp(c), 0);
}

// The rows as "left:right" with '-' for a missing side and '=' after an equal pair; line
// numbers (physical, from 1) rather than indexes.
std::string rows(const LFCCONTEXT& c) {
  std::string out;
  for (const LFCPAIR& p : c.pairs) {
    if (!out.empty()) out += ' ';
    out += p.left < 0 ? "-" : std::to_string(c.files[0].lines[size_t(p.left)].number);
    out += ':';
    out += p.right < 0 ? "-" : std::to_string(c.files[1].lines[size_t(p.right)].number);
    if (p.equal) out += '=';
  }
  return out;
}


struct LineUpCase {
  const char* name;
  std::string left, right;
  Options options;
  int similar;
  std::string rows;
};

TEST(LfcLineUp, CasesOfTheLineUp) {
  const LineUpCase cases[] = {
      {"CR LF against LF is similar", "a\r\nb\r\nc\r\n", "a\nb\nc\n", {}, 1, "1:1= 2:2= 3:3="},
      {"a letter, CR, LF and a letter are two lines", "a\r\nb", "a\nb\n", {}, 1, "1:1= 2:2="},
      {"LF CR ends two lines", "a\n\rb", "a\n\nb", {}, 1, "1:1= 2:2= 3:3="},
      {"the last line without a break is compared", "a\nb", "a\nc", {}, 0, "1:1= 2:2"},
      {"White: runs of blanks are one, ends trimmed", "one  two\n", "\tone\ttwo  \n", {.white = 1}, 1, "1:1="},
      {"White keeps words apart", "onetwo\n", "one two\n", {.white = 1}, 0, "1:1"},
      {"without White blanks count", "one  two\n", "one two\n", {}, 0, "1:1"},
      {"Case folds letters", "Hello World\n", "hello world\n", {.caseInsensitive = 1}, 1, "1:1="},
      {"Empty leaves blank lines out, numbers stay physical", "a\n\n  \nb\n", "a\nb\n", {.empty = 1}, 1,
       "1:1= 4:2="},
      {"one inserted line on the right", lfcNumbered(1, 10), lfcNumbered(1, 5) + "new\n" + lfcNumbered(6, 10), {}, 0,
       "1:1= 2:2= 3:3= 4:4= 5:5= -:6 6:7= 7:8= 8:9= 9:10= 10:11="},
      {"one deleted line on the left", lfcNumbered(1, 6), lfcNumbered(1, 2) + lfcNumbered(4, 6), {}, 0,
       "1:1= 2:2= 3:- 4:3= 5:4= 6:5="},
      {"a changed line pairs with its counterpart", lfcNumbered(1, 6), lfcNumbered(1, 2) + "other\n" + lfcNumbered(4, 6), {}, 0,
       "1:1= 2:2= 3:3 4:4= 5:5= 6:6="},
      {"all different: changed pairs, the longer rest one-sided", "a\nb\nc\n", "x\ny\n", {}, 0, "1:1 2:2 3:-"},
      {"an empty right file", "a\nb\n", "", {}, 0, "1:- 2:-"},
      {"an empty left file", "", "a\n", {}, 0, "-:1"},
      {"hex pairs block n with block n", std::string(40, 'a'), std::string(16, 'a') + std::string(8, 'b'), {.hex = 1},
       0, "1:1= 2:2 3:-"},
  };
  for (const LineUpCase& t : cases) {
    SCOPED_TRACE(t.name);
    LFCCONTEXT c;
    c.hexUnitsPerRow = 0;
    lineUp(c, t.left, t.right, t.options);
    if (t.options.hex) {
      // The layout of an 80-column screen gives the block size; this case asks for 16 bytes.
      c.hexUnitsPerRow = 16;
      ASSERT_EQ(lfcBuildLineTable(c, c.files[0], 16), 1);
      ASSERT_EQ(lfcBuildLineTable(c, c.files[1], 16), 1);
      ASSERT_EQ(lfcMatchLines(c), 0);
    }
    EXPECT_EQ(c.similar, t.similar);
    EXPECT_EQ(rows(c), t.rows);
  }
}

TEST(LfcLineUp, SurrogatesAreNeverFolded) {
  // U+10400 and U+10428 differ only in case; as surrogate units they stay apart.
  std::string left = "\xFF\xFE" + std::string("\x01\xD8\x00\xDC\n\0", 6);
  std::string right = "\xFF\xFE" + std::string("\x01\xD8\x28\xDC\n\0", 6);
  LFCCONTEXT c;
  lineUp(c, left, right, {.caseInsensitive = 1});
  EXPECT_EQ(c.files[0].encoding, LFC_UTF16);
  EXPECT_EQ(c.similar, 0);
  // Letters of the basic plane fold.
  lineUp(c, "\xC3\x84pfel\n", "\xC3\xA4pfel\n", {.caseInsensitive = 1});
  EXPECT_EQ(c.files[0].encoding, LFC_UTF8);
  EXPECT_EQ(c.similar, 1);
}

TEST(LfcLineUp, SyncFindsAnInsertionBeyondTheWindow) {
  std::string before = lfcNumbered(1, 20), after = lfcNumbered(21, 40);
  std::string inserted = lfcNumbered(1, 2500, "inserted ");
  LFCCONTEXT c;
  lineUp(c, before + after, before + inserted + after, {});
  // Without Sync the insertion is not found: lines 21.. pair as changed lines with inserted ones.
  EXPECT_EQ(c.pairs[20].left, 20);
  EXPECT_EQ(c.pairs[20].right, 20);
  EXPECT_EQ(c.pairs[20].equal, 0);
  lineUp(c, before + after, before + inserted + after, {.sync = 1});
  ASSERT_EQ(c.pairs.size(), 2540u);
  for (int k = 20; k < 2520; ++k) EXPECT_EQ(c.pairs[size_t(k)].left, -1);
  EXPECT_EQ(c.pairs[2520].left, 20);
  EXPECT_EQ(c.pairs[2520].right, 2520);
  EXPECT_EQ(c.pairs[2520].equal, 1);
}

TEST(LfcDetect, EncodingsByTheirBytes) {
  struct Case {
    std::string bytes;
    int encoding;
    DWORD bom;
  } cases[] = {
      {"\xFF\xFE" "a\0", LFC_UTF16, 2},
      {"\xEF\xBB\xBF" "abc", LFC_UTF8, 3},
      {"caf\xC3\xA9\n", LFC_UTF8, 0},
      {"plain ascii\n", LFC_ANSI, 0},
      {"caf\xE9\n", LFC_ANSI, 0},             // a Latin-1 byte is no UTF-8
      {"\xC0\xAF\n", LFC_ANSI, 0},            // overlong
      {"\xED\xA0\x80\n", LFC_ANSI, 0},        // a surrogate
      {"\xF4\x90\x80\x80\n", LFC_ANSI, 0},    // above U+10FFFF
      {"ab\xE2\x82", LFC_ANSI, 0},            // cut at the end
      {std::string("h\0e\0l\0l\0o\0\r\0\n\0", 14), LFC_UTF16, 0},  // UTF-16 without a mark
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.bytes);
    LFCFILE f;
    lfcSetFile(f, t.bytes);
    EXPECT_EQ(f.encoding, t.encoding);
    EXPECT_EQ(f.bomLength, t.bom);
  }
}

TEST(LfcDecode, AnEightBitFileIsWidenedByteForByte) {
  LFCFILE f;
  lfcSetFile(f, "caf\xE9\n");
  ASSERT_EQ(lfcDecodeText(f, 0), 1);
  EXPECT_EQ(std::u16string(f.text.data(), size_t(f.textLength)), u"caf\u00E9\n");
  // With Oem the OEM page decodes it (0xE9 is Theta there).
  ASSERT_EQ(lfcDecodeText(f, 437), 1);
  EXPECT_EQ(std::u16string(f.text.data(), size_t(f.textLength)), u"caf\u0398\n");
}

TEST(LfcPosition, TheTopRowKeepsItsPlaceAcrossALineUp) {
  LFCCONTEXT c;
  std::string left = lfcNumbered(1, 30), right = lfcNumbered(1, 10) + "\n\n" + lfcNumbered(11, 30);
  lineUp(c, left, right, {});
  int side = -1;
  c.top = 25;
  ULONGLONG at = lfcPairPosition(c, c.top, &side);
  EXPECT_EQ(side, 0);
  lineUp(c, left, right, {.empty = 1});
  int top = lfcPairAtPosition(c, at, side);
  EXPECT_EQ(c.files[0].lines[size_t(c.pairs[size_t(top)].left)].number, 24u);
}

// The line-up as written out: every point of the window scored. The engine scores only points
// its hash index offers; both must choose alike.
std::vector<LFCPAIR> referenceLineUp(const LFCCONTEXT& c) {
  std::vector<LFCPAIR> out;
  const int L = int(c.files[0].lines.size()), R = int(c.files[1].lines.size()), W = c.window, B = c.opt.blockSize;
  auto score = [&](int l, int r) {
    int s = 0;
    for (int t = 0; t < B && l + t < L && r + t < R; ++t) s += lfcLinesEqual(c, l + t, r + t);
    return s;
  };
  int j = 0, i = 0;
  while (j < L) {
    if (i >= R) {
      for (; j < L; ++j) out.push_back({j, -1, 0});
      return out;
    }
    if (lfcLinesEqual(c, j, i)) {
      out.push_back({j, i, 1});
      ++j, ++i;
      continue;
    }
    int best = -1, bestDistance = 0, cl = j, cr = i;
    bool perfect = false;
    for (int k = i; k < R && k - i < W; ++k) {
      int s = score(j, k);
      if (s > best) best = s, bestDistance = k - i, cl = j, cr = k;
      if (s == B) {
        perfect = true;
        break;
      }
    }
    for (int k = 0; k < W && (!perfect || k <= bestDistance); ++k) {
      int s = score(j + k, i);
      if (s > best || (s == best && k < bestDistance)) best = s, bestDistance = k, cl = j + k, cr = i;
      if (s == B || j + k + 1 >= L) break;
    }
    for (; j < cl; ++j) out.push_back({j, -1, 0});
    for (; i < cr; ++i) out.push_back({-1, i, 0});
    out.push_back({j, i, lfcLinesEqual(c, j, i)});
    ++j, ++i;
  }
  for (; i < R; ++i) out.push_back({-1, i, 0});
  return out;
}

TEST(LfcLineUp, TheHashIndexChoosesAsScoringEveryPoint) {
  std::mt19937 random(42);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    // Few distinct lines so that many points score alike and the tie rules decide.
    auto text = [&](int lines) {
      std::string s;
      for (int k = 0; k < lines; ++k) s += char('a' + random() % 4), s += '\n';
      return s;
    };
    LFCCONTEXT c;
    Options o;
    o.blockSize = 1 + int(random() % 9);
    lineUp(c, text(int(random() % 60)), text(int(random() % 60)), o);
    c.window = 1 + int(random() % 30);
    ASSERT_EQ(lfcMatchLines(c), 0);
    std::vector<LFCPAIR> expected = referenceLineUp(c);
    ASSERT_EQ(c.pairs.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
      EXPECT_EQ(c.pairs[k].left, expected[k].left) << k;
      EXPECT_EQ(c.pairs[k].right, expected[k].right) << k;
      EXPECT_EQ(c.pairs[k].equal, expected[k].equal) << k;
    }
  }
}

// Loading refuses what it cannot hold or read whole before taking any memory: a file larger than
// the memory left (a sparse one here, never read), a pipe (which would block the open), a missing
// file; an ordinary file comes whole with its four zero bytes.
TEST(LfcLoad, WhatCannotBeLoadedIsRefusedUnread) {
  testing_fs::TempTree tree;
  testing_fs::DriveMap map{"T=" + tree.path()};
  testing_fs::writeFile(tree / "small.txt", "two\nlines\n");
  testing_fs::writeFile(tree / "huge", "");
  ASSERT_EQ(truncate((tree / "huge").c_str(), off_t(1) << 40), 0);
  ASSERT_EQ(mkfifo((tree / "pipe").c_str(), 0644), 0);
  struct Case {
    const char16_t* path;
    DWORD error;
  } cases[] = {
      {u"T:\\small.txt", 0},
      {u"T:\\huge", ERROR_NOT_ENOUGH_MEMORY},
      {u"T:\\pipe", ERROR_NOT_SUPPORTED},
      {u"T:\\missing", ERROR_FILE_NOT_FOUND},
  };
  for (const Case& c : cases) {
    LFCFILE f;
    EXPECT_EQ(lfcLoadFile(f, c.path), c.error) << int(c.error);
    EXPECT_EQ(f.data.size(), c.error ? 0u : 14u);
    if (!c.error) {
      EXPECT_EQ(std::string(f.data.begin(), f.data.end()), std::string("two\nlines\n") + std::string(4, '\0'));
    }
  }
}

// 7-bit text with control bytes and NULs reads as itself, unit for unit, in the UTF-8 pages.
TEST(LfcDecode, SevenBitTextIsItsOwnUnits) {
  std::string text("a\0b\x01\x7F\tc\r\n", 9);
  for (int page : {0, 65001}) {
    LFCFILE f;
    lfcSetFile(f, text);
    f.encoding = LFC_ANSI;
    ASSERT_EQ(lfcDecodeText(f, page), 1);
    ASSERT_EQ(f.textLength, text.size()) << page;
    for (size_t i = 0; i < text.size(); ++i) EXPECT_EQ(f.text[i], WCHAR(BYTE(text[i]))) << page << " at " << i;
  }
}

}  // namespace
