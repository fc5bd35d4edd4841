// The content search over real files: every encoding, case, '*' pieces, expressions, regular
// expressions, matches across block boundaries and the scopes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <random>
#include <atomic>
#include <string>
#include <string_view>

#include "core/neighbours.h"
#include "core/regex.h"
#include "platform/wstr.h"
#include "search/content.h"
#include "viewer/session.h"
#include "search/search_support.h"
#include "search/uphooks.h"

using search_test::Files;
using search_test::oemBytes;
using search_test::utf16leBytes;
using search_test::utf8Bytes;

namespace {

// How PrepareSearch takes the term: as plain text with '*' pieces, as an expression of terms, or
// as a regular expression.
constexpr int kPlain = 0, kExpr = 1, kRegex = 2;

// One file and one search over it: `bytes` is the file's whole content, `kind` the encodings to
// look in, `mode` one of the three constants above, and `found` the expected result.
struct SearchCase {
  const char* name;
  const char16_t* term;
  BYTE kind;
  int caseSensitive;
  int mode;
  std::string bytes;
  int found;
};

std::string lots(char c, size_t n) { return std::string(n, c); }

class ContentSearch : public ::testing::Test {
 protected:
  // The regular expression cases need the library, so its absence stops a test here rather than
  // showing up as wrong results.
  void SetUp() override { ASSERT_EQ(1, ProbePcre2()); }
  // The matchers and flags are globals of the process, so they are put back for the tests that
  // follow.
  void TearDown() override {
    ClearSearchMatchers();
    gfSearchPlainPath = 0;
    gfSearchCancel = 0;
  }

  // Prepares the search and runs it over the file; the result of SearchFileContent.
  int search(const std::u16string& path, const char16_t* term, BYTE kind, int caseSensitive, int mode,
             int scope = SCOPE_FILE, DWORD nKiB = 0, ULONGLONG size = 0) {
    // Kind and case go into globals before PrepareSearch, which judges the term by the kind: the
    // same text can be valid as text and refused as hex.
    gSearchKind = kind;
    gfSearchCase = caseSensitive;
    // Preparation counts as failed when it returns 0 and has also left no matcher. The -2 then
    // differs from the results the tests expect (1, 0 and -1), so a term that was not accepted
    // cannot pass as not found.
    if (PrepareSearch(term, mode) == 0 && gnTermMatchers == 0) return -2;
    auto buffer = std::make_unique<BYTE[]>(SEARCH_BLOCK_SEQUENTIAL);
    int found[SEARCH_MAX_MATCHERS] = {};
    // For the first or last n KiB the block is as large as the range: 32 gives 32768 bytes. The
    // range has to fit the buffer allocated above.
    DWORD cb = scope >= SCOPE_FIRST_KIB ? nKiB * 1024 : SEARCH_BLOCK_SEQUENTIAL;
    return SearchFileContent(buffer.get(), cb, path.c_str(), gaTermMatchers, mode == kExpr ? &gSearchExpr : nullptr,
                             gnTermMatchers, found, kind, 1, caseSensitive, size, scope, nKiB);
  }
  Files files_;
};

TEST_F(ContentSearch, TermsInEveryEncodingAndCase) {
  // Filler for matches that cross the edge at 1048576: cut by 3 bytes, it lets "BOUNDARY" start at
  // 1048573, with three letters before the edge and five after it. Cut by 5 before UTF-16 text, it
  // puts the edge in the middle of a two-byte character.
  const std::string mib = lots('.', 1024 * 1024);
  // A single byte in front puts UTF-16 text at an odd offset, where a search in steps of two from
  // the start would miss it. The gap that '*' stands for may be empty but holds no line break, and
  // the pieces must come in order. The hex case gives its length, 6, because a NUL is part of its
  // bytes. In "regex at the first read's end" the ten letters end exactly at the edge and an "x"
  // follows, so $ must not match there.
  const SearchCase cases[] = {
      {"plain", u"needle", SEARCH_TEXT, 0, kPlain, "hay needle hay", 1},
      {"plain absent", u"needle", SEARCH_TEXT, 0, kPlain, "hay needl hay eedle", 0},
      {"no case", u"NeEdLe", SEARCH_TEXT, 0, kPlain, "xxNEEDLExx", 1},
      {"case kept", u"NeEdLe", SEARCH_TEXT, 1, kPlain, "xxNEEDLExx", 0},
      {"case exact", u"NEEDLE", SEARCH_TEXT, 1, kPlain, "xxNEEDLExx", 1},
      {"one char", u"q", SEARCH_TEXT, 0, kPlain, "abcQ", 1},
      {"at the very end", u"end", SEARCH_TEXT, 1, kPlain, lots('x', 100) + "end", 1},
      {"oem umlaut", u"Äpfel", SEARCH_TEXT, 0, kPlain, "xx" + oemBytes(u"äpfel") + "xx", 1},
      {"utf8 umlaut", u"Äpfel", SEARCH_TEXT, 0, kPlain, "xx" + utf8Bytes(u"äpfel") + "xx", 1},
      {"utf8 umlaut case kept", u"Äpfel", SEARCH_TEXT, 1, kPlain, "xx" + utf8Bytes(u"äpfel") + "xx", 0},
      {"utf16 found by text+unicode", u"needle", SEARCH_TEXTUNICODE, 0, kPlain, "\x01" + utf16leBytes(u"NEEDLE"), 1},
      {"utf16 not by text", u"needle", SEARCH_TEXT, 0, kPlain, utf16leBytes(u"needle"), 0},
      {"utf16 odd offset", u"Straße", SEARCH_UNICODE, 0, kPlain, "\x07" + utf16leBytes(u"xSTRAßEx"), 1},
      {"utf16 even offset", u"Straße", SEARCH_UNICODE, 1, kPlain, "\x07\x08" + utf16leBytes(u"xStraßex"), 1},
      {"utf16 case kept", u"Straße", SEARCH_UNICODE, 1, kPlain, utf16leBytes(u"STRASSE"), 0},
      {"unicode misses oem", u"needle", SEARCH_UNICODE, 0, kPlain, "needle", 0},
      {"pieces", u"ab*cd", SEARCH_TEXT, 0, kPlain, "zzabXXcdzz", 1},
      {"pieces adjacent", u"ab*cd", SEARCH_TEXT, 0, kPlain, "abcd", 1},
      {"pieces across lines", u"ab*cd", SEARCH_TEXT, 0, kPlain, "zzab\ncdzz", 0},
      {"pieces across cr", u"ab*cd", SEARCH_TEXT, 0, kPlain, "zzab\rcd", 0},
      {"pieces in order", u"ab*cd*ef", SEARCH_TEXT, 0, kPlain, "ef ab cd", 0},
      {"pieces three", u"ab*cd*ef", SEARCH_TEXT, 0, kPlain, "AB..CD..EF", 1},
      {"pieces utf16", u"ab*cd", SEARCH_UNICODE, 0, kPlain, utf16leBytes(u"xabYYcdx"), 1},
      {"and both", u"alpha AND beta", SEARCH_TEXT, 0, kExpr, "beta ... alpha", 1},
      {"and one", u"alpha AND beta", SEARCH_TEXT, 0, kExpr, "alpha only", 0},
      {"or one", u"alpha OR beta", SEARCH_TEXT, 0, kExpr, "only beta", 1},
      {"grouped", u"a1 AND (b2 OR c3)", SEARCH_TEXT, 0, kExpr, "c3 a1", 1},
      {"grouped missing", u"a1 AND (b2 OR c3)", SEARCH_TEXT, 0, kExpr, "b3 a1 c2", 0},
      {"mixed encodings", u"alpha AND beta", SEARCH_TEXTUNICODE, 0, kExpr, "alpha" + utf16leBytes(u"beta"), 1},
      {"hex", u"0d 0a 00", SEARCH_HEX, 1, kExpr, std::string("ab\r\n\0x", 6), 1},
      {"hex absent", u"0d 0a 00", SEARCH_HEX, 1, kExpr, "ab\r\nx", 0},
      {"regex", u"n[e]+dle\\d", SEARCH_TEXT, 0, kRegex, "xx NEEEDLE7", 1},
      {"regex absent", u"n[e]+dle\\d", SEARCH_TEXT, 0, kRegex, "xx NEEEDLE", 0},
      {"regex utf16 odd", u"wo+rd", SEARCH_UNICODE, 0, kRegex, "\x01" + utf16leBytes(u"a woooRD"), 1},
      {"regex utf8", u"ä+pfel", SEARCH_TEXT, 0, kRegex, utf8Bytes(u"ÄÄpfel"), 1},
      {"across a block", u"boundary", SEARCH_TEXT, 0, kPlain, mib.substr(0, mib.size() - 3) + "BOUNDARY", 1},
      {"utf16 across a block", u"boundary", SEARCH_TEXTUNICODE, 0, kPlain,
       mib.substr(0, mib.size() - 5) + utf16leBytes(u"boundary"), 1},
      {"pieces across a block", u"bo*ry", SEARCH_TEXT, 0, kPlain, mib.substr(0, mib.size() - 3) + "boXXry", 1},
      {"umlaut across a block", u"Äpfel", SEARCH_TEXT, 0, kPlain,
       mib.substr(0, mib.size() - 2) + utf8Bytes(u"äpfel"), 1},
      {"regex across a block", u"bound[a-z]+ry", SEARCH_TEXT, 0, kRegex,
       mib.substr(0, mib.size() - 4) + "boundaaary", 1},
      {"across the first read", u"boundary", SEARCH_TEXT, 0, kPlain, lots('.', SEARCH_FIRST_READ - 3) + "BOUNDARY", 1},
      {"regex across the first read", u"bound[a-z]+ry$", SEARCH_TEXT, 0, kRegex,
       lots('.', SEARCH_FIRST_READ - 4) + "boundaaary\n", 1},
      {"regex at the first read's end", u"bound[a-z]+ry$", SEARCH_TEXT, 0, kRegex,
       lots('.', SEARCH_FIRST_READ - 10) + "boundaaaryx\n", 0},
      {"across the block after the first read", u"boundary", SEARCH_TEXT, 0, kPlain,
       lots('.', SEARCH_FIRST_READ + SEARCH_BLOCK_SEQUENTIAL - 10) + "BOUNDARY", 1},
      {"expression across a block", u"first AND second", SEARCH_TEXT, 0, kExpr,
       "first" + mib.substr(0, mib.size() - 8) + "second", 1},
  };
  // The whole table runs once on each of the two search paths, which must agree on every case.
  for (int plainPath = 0; plainPath < 2; ++plainPath) {
    gfSearchPlainPath = plainPath;
    for (const SearchCase& c : cases) {
      std::u16string path = files_.write("f.bin", c.bytes);
      EXPECT_EQ(c.found, search(path, c.term, c.kind, c.caseSensitive, c.mode))
          << c.name << (plainPath ? " (plain path)" : " (scan of many bytes)");
    }
  }
}

// A regular expression searched on the lines that hold its literal finds, over blocks of any
// size, what the search of whole blocks finds, and what one match over the whole file finds;
// half of the files hold a match put at a random place, so many matches cross a block's edge,
// patterns that look past their match's end ($, \b) included.
TEST_F(ContentSearch, ARegexByItsLiteralsLinesFindsAcrossBlockEdges) {
  // Each `match` brings the neighbours its pattern looks at: the line break before "b01gin" for ^,
  // the one after "abbc" for $, the "!" for the look-ahead. It therefore still matches wherever it
  // is put in.
  const struct {
    const char16_t* pattern;
    const char* match;
  } cases[] = {{u"[a-z]+ing[0-9]{2}x", "zing01x"}, {u"ab+c$", "abbc\n"},    {u"^b.*gin", "\nb01gin"},
               {u"(?<=a)bc\\b", "abc "},           {u"(?i)Gin\\d", "GIN0"}, {u"x\\d+(?=!)", "x01!"}};
  // Made of characters the patterns use, so that random text holds many near misses and some
  // chance matches. sizeof counts the ending NUL, hence the - 1 where a character is picked.
  const char alphabet[] = "abcgin01x \n\r";
  // A fixed seed, so a failure comes back with the same files and block sizes on the next run.
  std::mt19937 random(491);
  for (const auto& c : cases) {
    REGEXMATCHER* whole = CreateRegexMatcher(c.pattern, 1, RX_OEM);
    ASSERT_NE(nullptr, whole);
    for (int round = 0; round < 40; ++round) {
      std::string text;
      size_t n = 200 + random() % 3000;
      for (size_t i = 0; i < n; ++i) text += alphabet[random() % (sizeof(alphabet) - 1)];
      // Odd rounds get a sure match. Even rounds are left to chance, which is why the expected
      // result is worked out from the text and not taken from the round.
      if (round % 2) text.insert(random() % text.size(), c.match);
      size_t s, e;
      // The reference: one match over the whole text in memory, where no block edge exists.
      int expected = MatchRegex(whole, text.data(), text.size(), 0, &s, &e) == 1;
      std::u16string path = files_.write("r.txt", text);
      // 64 to 575 bytes, against files of 200 bytes and more: with the smallest block even the
      // shortest file spans four blocks.
      DWORD block = 64 + random() % 512;
      auto buffer = std::make_unique<BYTE[]>(block);
      int results[2];
      for (int byLines = 0; byLines < 2; ++byLines) {
        gSearchKind = SEARCH_TEXT;
        gfSearchCase = 1;
        // Prepared anew in each pass, because the first pass clears the literal in the matcher and
        // the second needs it back.
        ASSERT_EQ(1, PrepareSearch(c.pattern, kRegex));
        // Without a literal both passes would search in the same way and their agreement would
        // prove nothing.
        ASSERT_NE(0, gaTermMatchers[0].pRegex->literal.cb);
        // An empty literal turns the search by lines off, so that this pass runs the expression
        // over whole blocks.
        if (!byLines) gaTermMatchers[0].pRegex->literal = REGEXLITERAL{};
        int found[SEARCH_MAX_MATCHERS] = {};
        results[byLines] = SearchFileContent(buffer.get(), block, path.c_str(), gaTermMatchers, nullptr,
                                             gnTermMatchers, found, SEARCH_TEXT, 1, 1, 0, SCOPE_FILE, 0);
      }
      // The first check compares the two ways with each other, the second with the whole text, so
      // an error they share is noticed too.
      EXPECT_EQ(results[0], results[1]) << c.match << " round " << round << " block " << block;
      EXPECT_EQ(expected, results[1]) << c.match << " round " << round << " block " << block;
    }
    FreeRegexMatcher(whole);
  }
}

// A match that ends exactly at a block's edge is judged by the file's next byte, as one match
// over the whole file judges it: a pattern that looks past its end ($, \b, a look-ahead, a
// greedy repeat) must not take the block's end for the end of the text.
TEST_F(ContentSearch, ARegexMatchEndingAtABlockEdgeSeesTheNextByte) {
  const struct {
    const char16_t* pattern;
    const char* atEdge;  // ends at the first block's edge
    const char* after;   // the rest of the file
  } cases[] = {{u"ab+c$", "abbc", "d\n"},      {u"ab+c$", "abbc", "\n"},      {u"abc\\b", "abc", "d"},
               {u"abc\\b", "abc", " d"},       {u"abc(?=!)", "abc", "?"},     {u"abc(?=!)", "abc", "!"},
               {u"x\\d+y?\\b", "x12", "3z"},   {u"x\\d+y?\\b", "x12", "y"},   {u"abc$", "abc", ""},
               {u"(?<=a)bc(?!d)", "abc", "d"}, {u"(?<=a)bc(?!d)", "abc", "e"}};
  const DWORD block = 64;
  for (const auto& c : cases) {
    // Places atEdge so that its last byte is the block's last. For "abbc" that is 51 dots, a line
    // break, 8 dashes and 4 letters, 64 bytes in all. The line break gives the match a line that
    // begins inside the block and runs on into the next one.
    std::string text = lots('.', block - std::strlen(c.atEdge) - 9) + "\n" + lots('-', 8) + c.atEdge + c.after;
    REGEXMATCHER* whole = CreateRegexMatcher(c.pattern, 1, RX_OEM);
    ASSERT_NE(nullptr, whole);
    size_t s, e;
    // The byte after the edge decides. For ab+c$ a following "d" gives 0 and a line break gives 1.
    // For x\d+y?\b the text "x12" followed by "3z" gives 0, since no word end comes after the
    // digits, while "x12" followed by "y" gives 1. With nothing after it, abc$ matches at the end
    // of the file.
    int expected = MatchRegex(whole, text.data(), text.size(), 0, &s, &e) == 1;
    FreeRegexMatcher(whole);
    std::u16string path = files_.write("edge.txt", text);
    auto buffer = std::make_unique<BYTE[]>(block);
    for (int byLines = 0; byLines < 2; ++byLines) {
      gSearchKind = SEARCH_TEXT;
      gfSearchCase = 1;
      ASSERT_EQ(1, PrepareSearch(c.pattern, kRegex));
      if (!byLines) gaTermMatchers[0].pRegex->literal = REGEXLITERAL{};
      int found[SEARCH_MAX_MATCHERS] = {};
      EXPECT_EQ(expected, SearchFileContent(buffer.get(), block, path.c_str(), gaTermMatchers, nullptr,
                                            gnTermMatchers, found, SEARCH_TEXT, 1, 1, 0, SCOPE_FILE, 0))
          << c.atEdge << "|" << c.after << (byLines ? " (by lines)" : "");
    }
  }
}

// A regular expression that stops at the library's limit leaves the file as a possible match and
// says so, instead of reporting it as not found.
TEST_F(ContentSearch, ARegexAtItsLimitIsNotNotFound) {
  // The nested repeat can split 40 letters in 2^39 ways, and the "!" makes every one of them fail
  // at $, so the library reaches its limit before it can say no.
  std::u16string path = files_.write("f.txt", lots('a', 40) + "!");
  testing::internal::CaptureStdout();
  int result = search(path, u"(a+)+$", SEARCH_TEXT, 0, kRegex);
  std::string told = testing::internal::GetCapturedStdout();
  EXPECT_EQ(-1, result);
  EXPECT_NE(std::string::npos, told.find("Regex stopped at its match limit")) << told;
  // The limit concerns this one file; a raised cancel flag would end the search of the others as
  // well.
  EXPECT_EQ(0, gfSearchCancel);
  // Without the "!" the first attempt succeeds, so the same pattern stays far from the limit.
  EXPECT_EQ(1, search(files_.write("g.txt", lots('a', 40)), u"(a+)+$", SEARCH_TEXT, 0, kRegex)) << "a match still is one";
}

TEST_F(ContentSearch, TermsKeptForTheViewer) {
  gSearchKind = SEARCH_TEXT;
  ASSERT_EQ(1, PrepareSearch(u"one OR two", kExpr));
  SEARCHEXPR saved{};
  WCHAR text[SEARCH_TERM_CHARS];
  // The count of terms in the expression; the text comes back as it was typed.
  EXPECT_EQ(2, SaveSearchTerms(&saved, text));
  EXPECT_EQ(std::u16string(u"one OR two"), std::u16string(text));
  WCHAR pattern[SEARCH_TERM_CHARS];
  BYTE kind = 0;
  // The two getters exclude each other: after an expression there is no last regular expression,
  // and after the regular expression below there are no terms to save.
  EXPECT_EQ(0, GetLastRegexSearch(pattern, &kind));
  gSearchKind = SEARCH_UNICODE;
  ASSERT_EQ(1, PrepareSearch(u"a.c", kRegex));
  EXPECT_EQ(0, SaveSearchTerms(&saved, text));
  EXPECT_EQ(1, GetLastRegexSearch(pattern, &kind));
  EXPECT_EQ(std::u16string(u"a.c"), std::u16string(pattern));
  EXPECT_EQ(SEARCH_UNICODE, kind);
  char error[160];
  EXPECT_EQ(0, CheckRegexPattern(u"a(", SEARCH_TEXT, 0, error));
  EXPECT_NE(nullptr, strstr(error, " at column "));
  // Hex bytes cannot be searched by a regular expression, so even a valid pattern is refused for
  // that kind.
  EXPECT_EQ(0, CheckRegexPattern(u"a", SEARCH_HEX, 0, error));
  EXPECT_EQ(1, CheckRegexPattern(u"ä+", SEARCH_TEXTUNICODE, 1, error));
  // A hex search takes only an expression of valid hex strings.
  gSearchKind = SEARCH_HEX;
  EXPECT_EQ(0, PrepareSearch(u"41 42", kPlain));
  // One bad term spoils the whole expression: "41 42" is valid, but G is no hex digit.
  EXPECT_EQ(0, PrepareSearch(u"41 42 OR 4G", kExpr));
  EXPECT_EQ(1, PrepareSearch(u"41 42 OR 43", kExpr));
}

TEST_F(ContentSearch, FirstAndLastKibibytes) {
  std::string bytes = lots('-', 50000);
  // The needle lies at 40000 of 50000 bytes. The first 32 KiB end at 32768, before it, and the
  // first 48 KiB at 49152, after it. The last 32 KiB begin at 17232, before it, and the last 8 KiB
  // at 41808, past it.
  bytes.replace(40000, 6, "needle");
  std::u16string path = files_.write("scoped.txt", bytes);
  EXPECT_EQ(0, search(path, u"needle", SEARCH_TEXT, 0, kPlain, SCOPE_FIRST_KIB, 32));
  EXPECT_EQ(1, search(path, u"needle", SEARCH_TEXT, 0, kPlain, SCOPE_FIRST_KIB, 48));
  EXPECT_EQ(1, search(path, u"needle", SEARCH_TEXT, 0, kPlain, SCOPE_LAST_KIB, 32, bytes.size()));
  EXPECT_EQ(0, search(path, u"needle", SEARCH_TEXT, 0, kPlain, SCOPE_LAST_KIB, 8, bytes.size()));
  // Without a size the last-n scope reads from the start.
  EXPECT_EQ(0, search(path, u"needle", SEARCH_TEXT, 0, kPlain, SCOPE_LAST_KIB, 32, 0));
}

TEST_F(ContentSearch, ZipScopeAndDocumentTextThroughHooks) {
  std::u16string path = files_.write("a.zip", "PK....central:needle");
  // Without the archive engine nothing is searched.
  EXPECT_EQ(0, search(path, u"needle", SEARCH_TEXT, 0, kPlain, SCOPE_ZIP_TOC));
  // The hook reports where the table of contents begins. Offset 6 is just behind "PK....", so the
  // needle is in the range and the "PK" is not. Its return value 0 stands for success.
  gSearchUpHooks.zipCentralDirectory = [](const WCHAR*, ULONGLONG* offset) {
    *offset = 6;
    return 0;
  };
  EXPECT_EQ(1, search(path, u"needle", SEARCH_TEXT, 0, kPlain, SCOPE_ZIP_TOC));
  EXPECT_EQ(0, search(path, u"PK", SEARCH_TEXT, 1, kPlain, SCOPE_ZIP_TOC));
  // The fixture's TearDown leaves the hooks alone, so a test that sets one clears it itself.
  gSearchUpHooks.zipCentralDirectory = nullptr;

  // A document's text is searched first; when it holds nothing, the raw file.
  std::u16string doc = files_.write("a.docx", "raw-bytes-only");
  gSearchUpHooks.documentText = [](const WCHAR*, HANDLE, int) {
    static const char text[] = "extracted words";
    BYTE* copy = new BYTE[sizeof text];
    memcpy(copy, text, sizeof text);
    // The length leaves out the ending NUL: 15 bytes for "extracted words".
    return DOCUMENTTEXT{copy, sizeof text - 1, 1};
  };
  EXPECT_EQ(1, search(doc, u"words", SEARCH_TEXT, 0, kPlain));
  EXPECT_EQ(1, search(doc, u"bytes", SEARCH_TEXT, 0, kPlain));
  EXPECT_EQ(0, search(doc, u"absent", SEARCH_TEXT, 0, kPlain));
  gSearchUpHooks.documentText = nullptr;
}

// A quiet search (off the main thread) finds as the main one does, counts its progress for its
// caller, and leaves to the main thread what needs it: a file it cannot open, a document by its
// name or by a byte-order mark at its start, a ZIP file's table of contents. Its stop flag ends
// it.
TEST_F(ContentSearch, AQuietSearchLeavesToTheMainThreadWhatNeedsIt) {
  const std::string text = lots('-', 3000) + "needle";
  const std::u16string plain = files_.write("plain.txt", text);
  const std::u16string marked = files_.write("marked.txt", "\xEF\xBB\xBFneedle");
  const std::u16string zip = files_.write("q.zip", "PK....central:needle");
  // A hook that finds no text, so a result of 1 could come just from the raw bytes.
  gSearchUpHooks.documentText = [](const WCHAR*, HANDLE, int) { return DOCUMENTTEXT{nullptr, 0, 0}; };
  gSearchUpHooks.isDocument = [](const WCHAR* path) { return int(std::u16string_view(path).ends_with(u".docx")); };
  // This file holds the needle in plain bytes, as do the marked one and the ZIP file. A quiet
  // search that went ahead with them would report 1 and not SEARCH_ON_MAIN.
  const std::u16string doc = files_.write("q.docx", "needle");
  const struct {
    const char* name;
    std::u16string path;
    int scope;
    bool stop;
    int result;
  } cases[] = {
      {"found", plain, SCOPE_FILE, false, 1},
      {"not there", files_.write("none.txt", "hay"), SCOPE_FILE, false, 0},
      {"cannot open", plain + u"-gone", SCOPE_FILE, false, SEARCH_ON_MAIN},
      {"a document by its name", doc, SCOPE_FILE, false, SEARCH_ON_MAIN},
      {"a byte-order mark", marked, SCOPE_FILE, false, SEARCH_ON_MAIN},
      {"a ZIP file's contents", zip, SCOPE_ZIP_TOC, false, SEARCH_ON_MAIN},
      {"stopped", plain, SCOPE_FILE, true, SEARCH_STOPPED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gSearchKind = SEARCH_TEXT;
    gfSearchCase = 0;
    const int prepared = PrepareSearch(u"needle", kPlain);
    ASSERT_TRUE(prepared != 0 || gnTermMatchers != 0);
    auto buffer = std::make_unique<BYTE[]>(SEARCH_BLOCK_SEQUENTIAL);
    int found[SEARCH_MAX_MATCHERS] = {};
    // Raised before the search begins in the last case. That file holds the needle, so just the
    // flag keeps the result from being 1.
    std::atomic<bool> stop{c.stop};
    SEARCHQUIET quiet{&stop, 0};
    // The size is given for the plain file alone; the other cases pass 0, which stands for not
    // known.
    const ULONGLONG size = c.path == plain ? text.size() : 0;
    EXPECT_EQ(c.result, SearchFileContentQuietly(buffer.get(), SEARCH_BLOCK_SEQUENTIAL, c.path.c_str(), gaTermMatchers,
                                                 nullptr, gnTermMatchers, found, SEARCH_TEXT, 0, size, c.scope, 0,
                                                 &quiet));
    if (c.result == 1) {
      // 3006 bytes, the 3000 dashes and the needle behind them.
      EXPECT_EQ(text.size(), quiet.cbProgress) << "the whole file counted";
    }
  }
  gSearchUpHooks.documentText = nullptr;
  gSearchUpHooks.isDocument = nullptr;
}

TEST_F(ContentSearch, ExpressionAgainstTheViewedFile) {
  std::u16string path = files_.write("viewed.txt", "has alpha and gamma");
  gSearchKind = SEARCH_TEXT;
  // AND binds more tightly than OR, so this reads as (alpha AND beta) OR gamma.
  ASSERT_EQ(1, PrepareSearch(u"alpha AND beta OR gamma", kExpr));
  // EvaluateSearchExpression gets no path; it works on the file named in the viewer's session.
  wcscpy(gViewerSession.szPath, path.c_str());
  int found[SEARCH_MAX_TERMS] = {};
  EXPECT_EQ(1, EvaluateSearchExpression(0, 0, found));
  // alpha is in the file, yet it is not marked, because beta is absent and their group failed.
  // Just the terms that make the expression true are marked, here gamma.
  EXPECT_EQ(0, found[0]);
  EXPECT_EQ(0, found[1]);
  EXPECT_EQ(1, found[2]);

  ASSERT_EQ(1, PrepareSearch(u"alpha AND beta", kExpr));
  EXPECT_EQ(0, EvaluateSearchExpression(0, 0, found));
  EXPECT_EQ(0, found[0]);
  EXPECT_EQ(0, found[1]);
  // The session is global too, so the path is taken out again for later tests.
  gViewerSession.szPath[0] = 0;
}

}  // namespace

#include "common/console_ui_support.h"
#include "ui/errors.h"

namespace {

// A file that cannot be read (a folder opened as a file gives 5) during a search of tagged
// files: the error box's answer decides.
class ContentSearchErrors : public ConsoleUiTest {
 protected:
  // This test's own flags and matchers go first, then the base class takes down its console.
  void TearDown() override {
    gfTaggedSearch = 0;
    gfSearchCancel = 0;
    ClearSearchMatchers();
    ConsoleUiTest::TearDown();
  }
  Files files_;
};

TEST_F(ContentSearchErrors, TheAnswerSkipsKeepsOrCancels) {
  ASSERT_EQ(0, mkdir(files_.host("folder").c_str(), 0755));
  gfTaggedSearch = 1;
  gSearchKind = SEARCH_TEXT;
  PrepareSearch(u"needle", 0);
  // K and T keep the file as a possible match (-1), U and L count it as not found (0), and C gives
  // 0 as well but also raises the cancel flag.
  const struct {
    const char16_t* keys;
    int result;
    int cancelled;
  } cases[] = {{u"K", -1, 0}, {u"T", -1, 0}, {u"U", 0, 0}, {u"L", 0, 0}, {u"C", 0, 1}};
  for (const auto& c : cases) {
    // Both are cleared before each answer, so that neither a cancel nor what an earlier answer
    // left in the skip codes decides the next case without the box.
    gfSearchCancel = 0;
    gErrorSkipCodes = ERRORSKIPCODES{};
    // Runs the search and answers the box that shows "Skip file" with the case's key. The lambda
    // needs no captures, since the path is a literal: S:\folder is the folder made above.
    int r = answering(
        [] {
          BYTE buffer[SEARCH_BLOCK_RANDOM];
          int found[SEARCH_MAX_MATCHERS] = {};
          return SearchFileContent(buffer, sizeof buffer, u"S:\\folder", gaTermMatchers, nullptr, gnTermMatchers,
                                   found, SEARCH_TEXT, 0, 0, 0, SCOPE_FILE, 0);
        },
        {{u"Skip file", c.keys}});
    // The key is a single ASCII letter, so narrowing it to char for the message loses nothing.
    EXPECT_EQ(c.result, r) << std::string(c.keys, c.keys + 1);
    EXPECT_EQ(c.cancelled, gfSearchCancel.load());
  }
}

}  // namespace
