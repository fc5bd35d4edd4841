/*
 * Checks the viewer's search on small in-memory files: plain, hex, star and And/or terms, regular
 * expressions, then the placing of a hit on the page and the jumps. A test calls load and then
 * prepare, which fills the global prompt settings and lets vwSetupSearch build the terms; find
 * runs the scan and turns its result into an offset. Two randomised tests compare the scans with a
 * simpler way to the same answer. Settings and search state are global, so the fixture sets them
 * before each test and turns the search off after it.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/neighbours.h"
#include "core/regex.h"
#include "platform/wstr.h"
#include "search/terms.h"
#include "settings/options.h"
#include "tests/viewer/viewer_support.h"
#include "ui/busy.h"
#include "ui/history.h"
#include "viewer/commands.h"
#include "viewer/layout.h"
#include "viewer/paint.h"
#include "viewer/search.h"
#include "viewer/session.h"

namespace {

// Positions and lengths are in bytes of the file, also for UTF-16 and UTF-8 text.
struct SearchCase {
  const char* name;
  std::string bytes;
  const char16_t* text;
  BYTE kind;
  int caseSensitive;
  BYTE searchMode;  // 0 plain, 1 And/or, 2 regex
  VIEWCHARSET charset;
  BYTE unicode;
  VIEWMODE mode;
  long long hit;  // -1 none
  // Compared only when a hit is expected.
  ULONGLONG length;
};


std::string ebcdic(const std::string& ascii) {
  std::string out;
  // The cast to BYTE keeps the table index from going negative for a char above 127.
  for (char c : ascii) out += char(gabEbcdic[BYTE(c)]);
  return out;
}

// The base of the regex and placement tests as well, which use its load, prepare and find.
class ViewerSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    resetViewer();
    gViewerSession.szPath[0] = 0;
    gbSearchMode = 0;
    gfSearchCase = 0;
    gViewSearch.byHit = 0;
    gViewSearch.regex = 0;
    gfAbort = 0;
    // A window of 1 MiB and a margin of 64 KiB; the window tests below shrink both, so they are
    // set anew for each test.
    gViewSearch.regexWindow = 1 << 20;
    gViewSearch.regexMargin = 64 << 10;
    gConfig.bSearchHitOffset = 0;
  }
  void TearDown() override {
    // Switches the global regex search off, so the next test does not start with this one's
    // pattern.
    vwSetRegexSearch(0, nullptr, 0, 0);
    gbSearchMode = 0;
    gfSearchCase = 0;
  }
  std::string data;
  // The state the placement and jump functions work on; the tests read its top offset and first
  // column.
  ViewerLoop v;
  void load(const std::string& bytes, VIEWMODE mode, VIEWCHARSET charset = VCS_ANSI, BYTE unicode = VU_NONE) {
    data = bytes;
    viewBytes(data);
    gViewDisplay.modes.mode = mode;
    gViewDisplay.charset = charset;
    gViewDisplay.encoding.unicode = unicode;
    vwSetLineEndCodes();
  }
  // Call load first: the forms a term is searched in depend on the file's mode and charset. The
  // same text and kind find the UTF-16 form in DUMP but not in ALPHA. The prompt values are
  // globals and must be in place before vwSetupSearch runs.
  void prepare(const char16_t* text, BYTE kind, int caseSensitive = 0, BYTE searchMode = 0) {
    wcscpy(gszViewSearchText, text);
    gViewSearch.kindPrompt = kind;
    gfSearchCase = caseSensitive;
    gbSearchMode = searchMode;
    vwSetupSearch(v);
  }
  // Returns the hit's offset for a result of 1 and -1 for 0. Any other code, such as VR_ABORT or
  // VR_LIMIT, is passed on as it is, so a test can tell a stopped scan from one without a hit.
  long long find(ULONGLONG from, int backward = 0, ULONGLONG* length = nullptr) {
    ULONGLONG hit = 0, n = 0;
    int rc = vwScanForHit(from, backward, &hit, &n);
    if (length) *length = n;
    return rc == 1 ? (long long)hit : rc == 0 ? -1 : rc;
  }
};

// Each case: the first hit forward from offset 0, as the scan finds it.
TEST_F(ViewerSearch, FindsEveryKindInEveryMode) {
  // Lengths cover the bytes from the hit's first to its last, including those stepped over: JUNK
  // finds abc in a, two control bytes, b, c with length 5. "Hello" behind "say " in UTF-16 is at
  // unit 4, so byte 8, with length 10. In the last case 61 00 62 00 does occur, but at the odd
  // offset 1, inside a unit, so there is no hit.
  const SearchCase cases[] = {
      {"hex bytes", "xxAByy", u"41 42", SEARCH_HEX, 0, 0, VCS_ANSI, 0, VM_HEX, 2, 2},
      {"hex is exact", "xxabAB", u"41 42", SEARCH_HEX, 0, 0, VCS_ANSI, 0, VM_HEX, 4, 2},
      {"text ignores case", "xx Needle", u"needle", SEARCH_TEXT, 0, 0, VCS_ANSI, 0, VM_ALPHA, 3, 6},
      {"text with case", "needle NEEDLE", u"NEEDLE", SEARCH_TEXT, 1, 0, VCS_ANSI, 0, VM_ALPHA, 7, 6},
      {"text and Unicode in DUMP: the UTF-16 form", "zz" + utf16le("abc"), u"abc", SEARCH_TEXTUNICODE, 0, 0,
       VCS_ANSI, 0, VM_DUMP, 2, 6},
      {"text and Unicode in DUMP: the 8-bit form", "zzzabc", u"abc", SEARCH_TEXTUNICODE, 0, 0, VCS_ANSI, 0, VM_DUMP,
       3, 3},
      {"text and Unicode in ALPHA: only the shown form", "zz" + utf16le("abc"), u"abc", SEARCH_TEXTUNICODE, 0, 0,
       VCS_ANSI, 0, VM_ALPHA, -1, 0},
      {"Unicode text", utf16le("say Hello"), u"hello", SEARCH_TEXTUNICODE, 0, 0, VCS_UNICODE, VU_UTF16LE, VM_ALPHA, 8,
       10},
      {"EBCDIC without case", ebcdic("say HeLLo"), u"hello", SEARCH_TEXT, 0, 0, VCS_EBCDIC, 0, VM_ALPHA, 4, 5},
      {"EBCDIC with case", ebcdic("HELLO hello"), u"hello", SEARCH_TEXT, 1, 0, VCS_EBCDIC, 0, VM_ALPHA, 6, 5},
      {"a*c on one line", "xx abc", u"a*c", SEARCH_TEXT, 0, 0, VCS_ANSI, 0, VM_ALPHA, 3, 3},
      {"a*c never crosses a line end", "ab\ncx", u"a*c", SEARCH_TEXT, 0, 0, VCS_ANSI, 0, VM_ALPHA, -1, 0},
      {"a*c on the line after one without c", "aab\nxaac", u"a*c", SEARCH_TEXT, 0, 0, VCS_ANSI, 0, VM_ALPHA, 5, 3},
      {"a*c in UTF-16 across a line end", utf16le("ab\nc"), u"a*c", SEARCH_UNICODE, 0, 0, VCS_UNICODE, VU_UTF16LE,
       VM_ALPHA, -1, 0},
      {"a*c in UTF-16 on one line", utf16le("xabc"), u"a*c", SEARCH_UNICODE, 0, 0, VCS_UNICODE, VU_UTF16LE, VM_ALPHA,
       2, 6},
      {"a*c in JUNK", "zz a\x01" "bc", u"a*c", SEARCH_TEXT, 0, 0, VCS_ANSI, 0, VM_JUNK, 3, 4},
      {"a*c after a letter of two UTF-8 bytes: the pieces are counted in UTF-8 bytes", "xx \xC3\xA9" "b c",
       u"\u00E9*c", SEARCH_TEXT, 0, 0, VCS_UNICODE, VU_UTF8, VM_ALPHA, 3, 5},
      {"JUNK skips unprintable bytes", "zz a\x01\x02" "bc", u"abc", SEARCH_TEXT, 0, 0, VCS_ANSI, 0, VM_JUNK, 3, 5},
      {"And/or: the first position any term matches", "xx bar foo", u"foo or bar", SEARCH_TEXT, 0, 1, VCS_ANSI, 0,
       VM_ALPHA, 3, 3},
      {"UTF-8 text", "caf\xC3\xA9 ol\xC3\xA9", u"ol\u00E9", SEARCH_TEXT, 0, 0, VCS_UNICODE, VU_UTF8, VM_ALPHA, 6, 4},
      {"UTF-8 letters without case", "xx \xC3\xA9t\xC3\xA9", u"\u00C9T\u00C9", SEARCH_TEXT, 0, 0, VCS_UNICODE, VU_UTF8,
       VM_ALPHA, 3, 5},
      {"UTF-8 letters whose cases begin with other bytes", "x \xD1\x91\xD0\xB6", u"\u0401\u0416", SEARCH_TEXT, 0, 0,
       VCS_UNICODE, VU_UTF8, VM_ALPHA, 2, 4},
      {"UTF-8 letters with case", "\xC3\x89 \xC3\xA9", u"\u00E9", SEARCH_TEXT, 1, 0, VCS_UNICODE, VU_UTF8, VM_ALPHA, 3, 2},
      {"hex finds the line end ALPHA steps over", "abc\r\nxyz", u"0D 0A", SEARCH_HEX, 0, 0, VCS_ANSI, 0, VM_ALPHA, 3, 2},
      {"hex in JUNK skips unprintable bytes", "x a\x01" "b\x02" "c", u"61 62 63", SEARCH_HEX, 0, 0, VCS_ANSI, 0, VM_JUNK,
       2, 5},
      {"OEM letters without case", "zz\xE4\x84", u"\u00C4", SEARCH_TEXT, 0, 0, VCS_OEM, 0, VM_ALPHA, 3, 1},
      {"a one-byte term in the last byte", "abcz", u"z", SEARCH_TEXT, 0, 0, VCS_ANSI, 0, VM_ALPHA, 3, 1},
      {"a UTF-16 unit whose low byte is a CR (U+010D)", utf16le("x") + std::string("\x0D\x01", 2), u"\u010D",
       SEARCH_UNICODE, 0, 0, VCS_UNICODE, VU_UTF16LE, VM_ALPHA, 2, 2},
      {"a UTF-16BE unit whose high byte is an LF (U+0A05)", std::string("\0x\x0A\x05", 4), u"\u0A05", SEARCH_UNICODE,
       0, 0, VCS_UNICODE, VU_UTF16BE, VM_ALPHA, 2, 2},
      {"a UTF-16 hit starts at a unit, never inside one", std::string("\x20\x61\x00\x62\x00\x00", 6), u"ab",
       SEARCH_UNICODE, 0, 0, VCS_UNICODE, VU_UTF16LE, VM_ALPHA, -1, 0},
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The file is loaded before the term is prepared, since each row changes mode and encoding
    // too.
    load(c.bytes, c.mode, c.charset, c.unicode);
    prepare(c.text, c.kind, c.caseSensitive, c.searchMode);
    ULONGLONG length = 0;
    EXPECT_EQ(find(0, 0, &length), c.hit);
    if (c.hit >= 0) {
      EXPECT_EQ(length, c.length);
    }
  }
}

// A '*' term needs room for its pieces only: at the end of the data the scan in either direction
// still tries it where "ac" fits.
TEST_F(ViewerSearch, AStarTermFitsWhereItsPiecesFit) {
  load("xx ac", VM_ALPHA);
  prepare(u"a*c", SEARCH_TEXT);
  ULONGLONG length = 0;
  // At offset 3 only two bytes remain, fewer than the three characters of the pattern, yet "ac"
  // matches with nothing for the star.
  EXPECT_EQ(find(0, 0, &length), 3);
  EXPECT_EQ(length, 2u);
  EXPECT_EQ(find(4, 1), 3) << "backward from the last byte";
}

// A '*' term over one long line whose later piece stands only on the next line: no hit in either
// direction, nor among the page's hits (how long such a line takes is measured in viewer_bench).
TEST_F(ViewerSearch, AStarTermDoesNotReachPastItsLine) {
  // 262,144 letters a, then a line feed and the q, so each a begins a match that cannot be
  // completed on its line.
  load(std::string(256 << 10, 'a') + "\nq", VM_ALPHA);
  prepare(u"a*q", SEARCH_TEXT);
  EXPECT_EQ(find(0), -1);
  std::vector<VIEWREGEXHIT> hits;
  EXPECT_EQ(vwCollectPatternHits(gViewFile.start + 8192, gViewFile.start + 10000, &hits), 0);
  // The start is one past the last byte; the scan then begins at the last byte.
  EXPECT_EQ(find(data.size(), 1), -1);
  // With two stars there is a middle piece that matches all along the line before the last one
  // fails.
  prepare(u"a*a*q", SEARCH_TEXT);
  EXPECT_EQ(find(0), -1);
  EXPECT_EQ(find(data.size(), 1), -1);
}

// What the scans learn about a line never changes a result: from every start, forward and
// backward, the hit is the one a test of each position on its own gives.
TEST_F(ViewerSearch, AStarScanFindsWhatEachPositionOnItsOwnFinds) {
  // A fixed seed gives the same texts on every run, so a failure can be repeated.
  std::mt19937 random(7);
  const char16_t* patterns[] = {u"a*b", u"ab*b*c", u"a*a*c", u"b*", u"c*ab*a"};
  for (const char16_t* pattern : patterns) {
    for (int round = 0; round < 60; ++round) {
      std::string text;
      const int n = 1 + int(random() % 60);
      // a and b stand twice in the alphabet, which makes repeated pieces common, and the line feed
      // keeps the lines short.
      for (int i = 0; i < n; ++i) text += "aabbc\n"[random() % 6];
      // One round in three the text is UTF-16: the pieces step by units. One in three holds it on
      // both sides of a byte in an 8-bit dump, where the UTF-16 form is looked for at even and at
      // odd offsets: what a start learns about its line holds for starts of its own parity only.
      if (round % 3 == 1) {
        load(utf16le(text), VM_ALPHA, VCS_UNICODE, VU_UTF16LE);
        prepare(pattern, SEARCH_UNICODE);
      } else if (round % 3 == 2) {
        // The single z shifts the second half: with k characters before it, z is at byte 2k and
        // the next unit starts at the odd offset 2k + 1.
        load(utf16le(text.substr(0, text.size() / 2)) + "z" + utf16le(text.substr(text.size() / 2)), VM_DUMP);
        prepare(pattern, SEARCH_TEXTUNICODE);
      } else {
        load(text, VM_ALPHA);
        prepare(pattern, SEARCH_TEXT);
      }
      // From here on offsets are those of the loaded bytes, which for UTF-16 are twice as many as
      // the characters generated.
      text = data;
      // The reference answer: a new pass before each position, so nothing learned at another
      // position can affect it. A result of 0 or more means that a term matched.
      auto alone = [&](ULONGLONG at) {
        vwBeginPatternPass();
        ULONGLONG length = 0;
        return vwMatchSlotsAt(at, &length) >= 0;
      };
      // Includes the offset behind the last byte, where a forward scan has nothing left and a
      // backward one starts at the last byte.
      for (ULONGLONG from = 0; from <= text.size(); ++from) {
        long long forward = -1, backward = -1;
        for (ULONGLONG at = from; at < text.size() && forward < 0; ++at)
          if (alone(at)) forward = (long long)at;
        // Counts down without a signed index: the start is limited to the last byte and raised by
        // one, because the condition lowers it before the body runs. The text has at least one
        // character, so size() - 1 does not wrap.
        for (ULONGLONG at = std::min<ULONGLONG>(from, text.size() - 1) + 1; at-- > 0 && backward < 0;)
          if (alone(at)) backward = (long long)at;
        SCOPED_TRACE(testing::Message() << "text \"" << text << "\" from " << from);
        EXPECT_EQ(find(from), forward);
        EXPECT_EQ(find(from, 1), backward);
      }
    }
  }
}

// A search set up without text has no term: the term searched before is not found again.
TEST_F(ViewerSearch, AnEmptyTextLeavesNoTermToFind) {
  load("abc abc", VM_ALPHA);
  prepare(u"abc", SEARCH_TEXT);
  EXPECT_EQ(find(0), 0);
  prepare(u"", SEARCH_TEXT);
  EXPECT_EQ(find(0), -1);
  // The pattern's length goes back to 0 along with the term.
  EXPECT_EQ(vwPatternLength(), 0);
}

TEST_F(ViewerSearch, OverlappingHitsComeOneAfterTheOther) {
  // "aa" stands at 1 and at 2, sharing the middle letter, so a search continued one byte on must
  // find the second.
  load("xaaa", VM_ALPHA);
  prepare(u"aa", SEARCH_TEXT);
  EXPECT_EQ(find(0), 1);
  EXPECT_EQ(find(2), 2) << "one byte after the first hit";
  EXPECT_EQ(find(3), -1);
  EXPECT_EQ(find(3, 1), 2) << "backward from the last byte";
  // The start counts in a backward search: a hit beginning exactly there is found.
  EXPECT_EQ(find(1, 1), 1);
  EXPECT_EQ(find(0, 1), -1);
}

TEST_F(ViewerSearch, AnAbortedScanStopsWithoutAHit) {
  std::string big(3 << 20, 'x');
  big += "needle";
  load(big, VM_DUMP);
  prepare(u"needle", SEARCH_TEXT);
  // Set before the scan starts. The second find shows that the prepared term survives an aborted
  // scan and needs no new set-up.
  gfAbort = 1;
  EXPECT_EQ(find(0), VR_ABORT);
  gfAbort = 0;
  EXPECT_EQ(find(0), (long long)(3 << 20));
}

TEST_F(ViewerSearch, TheHexPromptTextIsParsedOrRefused) {
  BYTE bytes[SEARCH_TERM_CHARS];
  // The result is the number of bytes; a digit that is not hex refuses the whole text with 0.
  EXPECT_EQ(HexTextToBytes(u"41 42", bytes), 2);
  EXPECT_EQ(HexTextToBytes(u"4G", bytes), 0);
}

// ---- Regular expressions ----

class ViewerRegex : public ViewerSearch {
 protected:
  // The base set-up runs before the library check, so the global state is in order even when the
  // test is skipped.
  void SetUp() override {
    ViewerSearch::SetUp();
    if (!regexBound()) GTEST_SKIP() << "scripts/deps.sh installs libpcre2-8-0 and libpcre2-16-0";
  }
};

TEST_F(ViewerRegex, ForwardAndBackward) {
  load("xx abc\nyy a-c\n", VM_ALPHA);
  prepare(u"a.c", SEARCH_TEXT, 0, 2);
  // If the pattern were not taken as a regular expression, the results below would say nothing
  // about the regex search, so the test stops here.
  ASSERT_EQ(gViewSearch.regex, 1);
  ULONGLONG length = 0;
  EXPECT_EQ(find(0, 0, &length), 3);
  EXPECT_EQ(length, 3u);
  // The second line starts at 7 and its match three bytes later, at 10.
  EXPECT_EQ(find(4), 10);
  EXPECT_EQ(find(13, 1), 10);
  EXPECT_EQ(find(9, 1), 3);
}

TEST_F(ViewerRegex, BackwardWalksWindowsToTheStart) {
  std::string text(120000, '.');
  text.replace(10, 6, "target");
  load(text, VM_ALPHA);
  prepare(u"tar.et", SEARCH_TEXT, 0, 2);
  // Static, so the lambda can use it without a capture. It keeps its value between runs of the
  // test, which is why it is set to 0 separately.
  static int windows;
  windows = 0;
  // Returning false lets the search go on. One call for two windows means that it is made between
  // them and not once for each.
  const auto countWindow = [](ULONGLONG) {
    ++windows;
    return false;
  };
  ULONGLONG position = 0, length = 0;
  EXPECT_EQ(vwRegexFindBackward(100000, &position, &length, countWindow), 1);
  EXPECT_EQ(position, 10u);
  EXPECT_EQ(windows, 1) << "from 100,000 the second window reaches offset 10";
}

// The windows of a forward search give the hits of one call over the whole text.
TEST_F(ViewerRegex, WindowsFindWhatOneCallFinds) {
  // Checks the windowed search against MatchRegex on the whole text. The patterns include a
  // lookbehind and line anchors, whose result depends on bytes before the position being tried,
  // and an open class that can run over several windows.
  std::mt19937 random(38);
  const char16_t* patterns[] = {u"ab+c", u"a[^z]*z", u"^b.*a$", u"(?<=a)bb", u"c\\d?a", u"b{3,}", u"\\r^", u"^\\n"};
  for (const char16_t* pattern : patterns) {
    for (int round = 0; round < 40; ++round) {
      std::string text;
      int n = 50 + int(random() % 400);
      // CR and LF are drawn separately, so lone ones and both orders occur.
      for (int i = 0; i < n; ++i) text += "abcz\n1\r"[random() % 7];
      load(text, VM_ALPHA);
      prepare(pattern, SEARCH_TEXT, 1, 2);
      REGEXMATCHER* whole = CreateRegexMatcher(pattern, 1, RX_ANSI);
      ASSERT_NE(whole, nullptr);
      // Windows of 1 to 40 bytes and margins of 0 to 7, so most texts need many windows and
      // matches often cross their ends.
      gViewSearch.regexWindow = 1 + random() % 40;
      gViewSearch.regexMargin = random() % 8;
      ULONGLONG from = random() % text.size();
      size_t s = 0, e = 0;
      // Receives the text from its beginning with a start offset, so a lookbehind or an anchor at
      // the start can see the bytes before it.
      int expected = MatchRegex(whole, text.data(), text.size(), from, &s, &e);
      ULONGLONG position = 0, length = 0;
      int found = vwRegexFindForward(from, text.size(), &position, &length);
      // Anything but a match from the single call counts as no hit.
      EXPECT_EQ(found, expected == 1 ? 1 : 0) << "pattern " << round;
      if (found == 1 && expected == 1) {
        EXPECT_EQ(position, s);
        EXPECT_EQ(length, e - s);
      }
      // Each round creates its own matcher and has to free it.
      FreeRegexMatcher(whole);
    }
  }
}

// A window whose subject would end inside a character of the match, for every small window and
// margin: the windows find the match one call over the whole text finds.
TEST_F(ViewerRegex, WindowsEndingInsideACharacterFindWhatOneCallFinds) {
  // The character past U+FFFF takes two units, so n starts at byte 20 x 2 = 40 and the match is 2
  // + 4 = 6 bytes long.
  std::u16string wide(20, u'x');
  wide += u"n\U0001D11Ez";
  const struct {
    const char* what;
    VIEWCHARSET charset;
    BYTE unicode;
    BYTE kind;
    const char16_t* pattern;
    std::string text;
    ULONGLONG at;
    ULONGLONG length;
  } cases[] = {
      {"UTF-8", VCS_UNICODE, VU_UTF8, SEARCH_TEXT, u"n\u4C27", std::string(20, 'x') + "n\xe4\xb0\xa7z", 20, 4},
      {"UTF-8, four bytes", VCS_UNICODE, VU_UTF8, SEARCH_TEXT, u"n\U0001D11E",
       std::string(20, 'x') + "n\xf0\x9d\x84\x9ez", 20, 5},
      {"UTF-16", VCS_UNICODE, VU_UTF16LE, SEARCH_UNICODE, u"n\U0001D11E",
       std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * 2), 40, 6},
  };
  for (const auto& c : cases) {
    load(c.text, VM_ALPHA, c.charset, c.unicode);
    prepare(c.pattern, c.kind, 0, 2);
    // The match starts at 20 in the UTF-8 texts, so these sizes put the end of a subject before
    // it, behind it and at each byte within it. In the first case the character is at bytes 21 to
    // 23, and an end at 22 or 23 would cut it.
    for (ULONGLONG window = 1; window <= 24; ++window) {
      for (ULONGLONG margin = 0; margin <= 3; ++margin) {
        gViewSearch.regexWindow = window;
        gViewSearch.regexMargin = margin;
        ULONGLONG position = 0, length = 0;
        EXPECT_EQ(1, vwRegexFindForward(0, c.text.size(), &position, &length))
            << c.what << ", window " << window << ", margin " << margin;
        EXPECT_EQ(c.at, position) << c.what << ", window " << window << ", margin " << margin;
        EXPECT_EQ(c.length, length) << c.what << ", window " << window << ", margin " << margin;
      }
    }
  }
}

// A backward window's subject ends 64 KiB past its bound; a longer match whose character it would
// cut is found all the same.
TEST_F(ViewerRegex, ABackwardWindowEndingInsideACharacterFindsTheMatch) {
  // The n and 65,535 letters y fill bytes 0 to 65,535; the three-byte character follows at 65,536
  // and the match ends at 65,539.
  std::string text = "n" + std::string(65535, 'y') + "\xe4\xb0\xa7z";
  load(text, VM_ALPHA, VCS_UNICODE, VU_UTF8);
  prepare(u"ny*\u4C27", SEARCH_TEXT, 0, 2);
  // Starts at 1, so the expected 0 can only come from the search itself.
  ULONGLONG position = 1, length = 0;
  EXPECT_EQ(vwRegexFindBackward(0, &position, &length), 1)
      << "the subject from offset 0 ends at 65,537, inside the character";
  EXPECT_EQ(position, 0u);
  EXPECT_EQ(length, 65539u);
}

TEST_F(ViewerRegex, APathologicalPatternStopsAtTheLimitWithTheLibrarysText) {
  // The b behind the run makes the end anchor fail, and the nested repeats can split 40 letters in
  // a vast number of ways before that is certain.
  load(std::string(40, 'a') + "b", VM_ALPHA);
  prepare(u"(a+)+$", SEARCH_TEXT, 1, 2);
  // The limit comes back as its own code, distinct from the -1 of a search without a hit.
  EXPECT_EQ(find(0), VR_LIMIT);
  EXPECT_NE(std::string(gViewSearch.regexError), "");
}

TEST_F(ViewerRegex, NoMatcherForEbcdicOrUtf16BigEndian) {
  load(ebcdic("abc"), VM_ALPHA, VCS_EBCDIC);
  prepare(u"abc", SEARCH_TEXT, 0, 2);
  EXPECT_EQ(vwEnsureRegexMatchers(), 0);
  // Without a matcher the search ends as one without a hit, not with an error code.
  EXPECT_EQ(find(0), -1);
  load(std::string("\0a\0b\0c", 6), VM_ALPHA, VCS_UNICODE, VU_UTF16BE);
  prepare(u"abc", SEARCH_UNICODE, 0, 2);
  EXPECT_EQ(vwEnsureRegexMatchers(), 0);
  load(utf16le("xxabc"), VM_ALPHA, VCS_UNICODE, VU_UTF16LE);
  prepare(u"b.", SEARCH_UNICODE, 0, 2);
  // The b is unit 3 of the text, so byte 6.
  EXPECT_EQ(find(0), 6);
}

// ---- Placement ----

class ViewerPlacement : public ViewerSearch {
 protected:
  // Numbered lines let a test find the offset of a given line by its text.
  std::string lines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "line " + std::to_string(i) + "\n";
    return text;
  }
  // Lays the page out again from v.top and returns the row whose line holds the hit, or -1 when it
  // is not on the page. A null start behind a row marks the last line, which then takes any later
  // offset. The call changes the global page, not v.
  int rowOf(ULONGLONG hit) {
    gViewPage.top = gViewFile.start + v.top;
    vwLayoutPage(gViewPage.width, 0);
    for (int r = 0; r < gViewPage.lines; ++r)
      if (gViewPage.lineStart[r] && gViewPage.lineStart[r] <= gViewFile.start + hit &&
          (!gViewPage.lineStart[r + 1] || gViewPage.lineStart[r + 1] > gViewFile.start + hit))
        return r;
    return -1;
  }
};

TEST_F(ViewerPlacement, TheHitGoesToThePercentOfThePage) {
  resetViewer(46);  // 40 text rows
  load(lines(200), VM_ALPHA);
  gConfig.bSearchHitOffset = 25;
  const ULONGLONG hit = data.find("line 100\n");
  // 25 % of the 40 rows is row 10; a backward search counts the same share from the bottom and
  // gives row 30.
  vwPlaceHit(v, hit, 8, 0);
  EXPECT_EQ(rowOf(hit), 10) << "forward: 25 %";
  // Back to the start of the file, because a hit already on the page would be left where it is.
  v.top = 0;
  vwPlaceHit(v, hit, 8, 1);
  EXPECT_EQ(rowOf(hit), 30) << "backward: 75 %";
  gConfig.bSearchHitOffset = 0;
  v.top = 0;
  vwPlaceHit(v, hit, 8, 0);
  EXPECT_EQ(rowOf(hit), 0) << "0: the hit's line on top";
  const ULONGLONG near = data.find("line 110\n");
  vwPlaceHit(v, near, 8, 0);
  EXPECT_EQ(rowOf(near), 10) << "a hit already on the page leaves it";
}

TEST_F(ViewerPlacement, ByteModesPlaceByRows) {
  resetViewer(46);
  load(std::string(16 * 1000, 'x'), VM_HEX);
  gConfig.bSearchHitOffset = 25;
  // Offset 8,007 lies in row 500. Ten rows above it is row 490, and the top stays a multiple of 16
  // although the hit is not at the start of its row.
  vwPlaceHit(v, 16 * 500 + 7, 1, 0);
  EXPECT_EQ(v.top, 16u * 490);
  gConfig.bSearchHitOffset = 0;
  v.top = 0;
  vwPlaceHit(v, 16 * 500 + 7, 1, 1);
  // With 40 rows the last one is row 39, so the page starts at row 461.
  EXPECT_EQ(v.top, 16u * (500 - 39)) << "backward: the hit's row is the page's last";
}

TEST_F(ViewerPlacement, AWrapHitOnThePageDoesNotScroll) {
  load(lines(100), VM_WRAP);
  gViewSearch.byHit = 1;
  // The page starts two lines above the hit, so the hit is already visible and the top must stay.
  v.top = data.find("line 10\n");
  const ULONGLONG hit = data.find("line 12\n");
  vwPlaceHit(v, hit, 4, 0);
  EXPECT_EQ(v.top, data.find("line 10\n"));
}

TEST_F(ViewerPlacement, AWideHitScrollsTheColumns) {
  load(std::string(300, 'x') + "needle\n", VM_ALPHA);
  vwPlaceHit(v, 300, 6, 0);
  // Half the width and half the hit's length off 300 give 257, which the 1 makes 258.
  EXPECT_EQ(v.firstColumn, 300 - 80 / 2 - 3 + 1) << "centred and made even";
}

// ---- Jumps ----

TEST_F(ViewerPlacement, PercentJumpPutsTheTargetLineOnTheMiddleRow) {
  std::string text;
  for (int i = 0; text.size() < 1000; ++i) text += "row " + std::to_string(i) + "\n";
  // Cut to exactly 1,000 bytes, since the jump's target is worked out from the size; the last byte
  // is then made a line feed so that the cut line is closed.
  text.resize(1000);
  text.back() = '\n';
  load(text, VM_ALPHA);
  vwJumpPercent(v, 10);
  ULONGLONG target = 99;  // 10 x (1001 / 100) - 1
  int row = rowOf(target);
  // The target's line goes half a page down, not to the top, so rowOf is needed to see where it
  // landed.
  EXPECT_EQ(row, gViewPage.lines / 2 - 1);
  load(std::string(100000, 'x'), VM_HEX);
  v.top = 0;
  vwJumpPercent(v, 50);
  EXPECT_EQ(v.top % 16, 0u);
  // The top is above the middle of the file by about half a page of 16-byte rows, so the check
  // allows 600 bytes either way.
  EXPECT_NEAR(double(v.top), 50000.0, 600.0);
}

TEST_F(ViewerPlacement, BookmarksAndCtrlEnd) {
  load(lines(300), VM_ALPHA);
  vwGoBookmark(v, 3);
  EXPECT_EQ(v.top, 0u) << "an unset slot is the start";
  v.top = 640;
  vwSetBookmark(v, 3);
  v.top = 0;
  vwGoBookmark(v, 3);
  EXPECT_EQ(v.top, 640u);
  v.top = 0;
  vwCtrlEnd(v);
  EXPECT_EQ(v.firstColumn, 0) << "every line fits";
  // The long line comes first and a short one after it, so the result shows that the widest line
  // decides and not the last.
  load(std::string(101, 'y') + "\nshort\n", VM_ALPHA);
  vwCtrlEnd(v);
  EXPECT_EQ(v.firstColumn, 22) << "101 - 80 = 21, made even";
}

}  // namespace

