/*
 * Checks the conversions between code pages and UTF-16, the OEM/ANSI pair built on the same pages,
 * and the case functions. toWide and toBytes ask for the size and then convert, so the tests that
 * use them also check that both calls agree. The tests go from the tables for 437 and 1252 through
 * default characters and invalid UTF-8 to buffers that are too small, where '#' bytes placed
 * behind the allowed room show an overrun.
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <iconv.h>

#include "platform/charcase.h"
#include "platform/winerror.h"

namespace {

// The first call only counts, the second must write exactly that many units. A failed count gives
// an empty string, so a caller that indexes the result needs valid input.
std::u16string toWide(UINT page, const std::string& bytes, DWORD flags = 0) {
  int n = MultiByteToWideChar(page, flags, bytes.data(), int(bytes.size()), nullptr, 0);
  std::u16string out(size_t(n), u'\0');
  if (n > 0) {
    EXPECT_EQ(n, MultiByteToWideChar(page, flags, bytes.data(), int(bytes.size()), out.data(), n));
  }
  return out;
}

// `used` and `def` go to both calls, so after a non-empty result `used` holds what the converting
// call reported.
std::string toBytes(UINT page, const std::u16string& wide, BOOL* used = nullptr, const char* def = nullptr) {
  int n = WideCharToMultiByte(page, 0, wide.data(), int(wide.size()), nullptr, 0, def, used);
  std::string out(size_t(n), '\0');
  if (n > 0) {
    EXPECT_EQ(n, WideCharToMultiByte(page, 0, wide.data(), int(wide.size()), out.data(), n, def, used));
  }
  return out;
}

// The C library's converter as the reference for the own tables.
bool iconvByte(const char* page, unsigned char b, char16_t* out) {
  iconv_t cd = iconv_open("UTF-16LE", page);
  char in = char(b);
  char* ip = &in;
  size_t il = 1, ol = 2;
  char* op = reinterpret_cast<char*>(out);
  // Success means that the one byte became exactly one UTF-16 unit: both bytes of room are used
  // up. Naming the byte order in "UTF-16LE" keeps a byte order mark out of those two bytes.
  bool ok = iconv(cd, &ip, &il, &op, &ol) != size_t(-1) && ol == 0;
  iconv_close(cd);
  return ok;
}

TEST(CodePages, OwnTablesAgreeWithTheSystemConverter) {
  for (auto [page, name] : {std::pair{437u, "IBM437"}, std::pair{1252u, "CP1252"}}) {
    for (int b = 0x80; b < 0x100; ++b) {
      char16_t want;
      if (!iconvByte(name, static_cast<unsigned char>(b), &want)) continue;  // 1252's unassigned bytes
      EXPECT_EQ(want, toWide(page, std::string(1, char(b)))[0]) << name << " byte " << b;
    }
  }
}

TEST(CodePages, Oem437BoxCharactersAndControlCodes) {
  EXPECT_EQ(u"╔═╗║╚╝│─┌┐└┘█░", toWide(CP_OEMCP, "\xC9\xCD\xBB\xBA\xC8\xBC\xB3\xC4\xDA\xBF\xC0\xD9\xDB\xB0"));
  EXPECT_EQ(std::u16string(u"\x01\x1B\x7F", 3), toWide(437, "\x01\x1B\x7F"));
  std::string all;
  // Zero is left out; the other 255 bytes must survive the way to UTF-16 and back.
  for (int b = 1; b < 256; ++b) all.push_back(char(b));
  // Starts as TRUE so that the check below shows the conversion clearing it.
  BOOL used = TRUE;
  EXPECT_EQ(all, toBytes(437, toWide(437, all), &used)) << "every byte comes back";
  EXPECT_FALSE(used);
}

TEST(CodePages, Ansi1252Specials) {
  // 0x81 and 0x8D have no character in 1252 and come through as the control codes of the same
  // value; the next line shows 0x81 going back.
  EXPECT_EQ(u"€‚ƒ„…™Ÿ\u0081\u008D\u00A0é", toWide(1252, "\x80\x82\x83\x84\x85\x99\x9F\x81\x8D\xA0\xE9"));
  EXPECT_EQ("\x80\x99\x9F\x81\xFF", toBytes(1252, u"€™Ÿ\u0081ÿ"));
}

TEST(CodePages, DefaultCharacterForWhatThePageCannotHold) {
  struct Case {
    UINT page;
    std::u16string text;
    const char* def;
    std::string want;
    BOOL used;
  };
  // The literal "a\x8E" "b" is split because a hex escape would take the b as another digit. In
  // the lone surrogate case the ANSI page writes U+FFFD as EF BF BD, not the given "?", and still
  // reports a default as used.
  const Case cases[] = {
      {437, u"a€b", nullptr, "a?b", TRUE},
      {437, u"a€b", "#", "a#b", TRUE},
      {437, u"aÄb", nullptr, "a\x8E" "b", FALSE},
      {1252, u"Ω😀", nullptr, "??", TRUE},  // one default for a surrogate pair
      {28595, u"Жx€", ".", "\xB6x.", TRUE},  // through iconv
      {CP_ACP, u"a\xD800z", "?", "a\xEF\xBF\xBDz", TRUE},  // accepted for the ANSI page
      {CP_ACP, u"añ", "?", "a\xC3\xB1", FALSE},
  };
  for (const Case& c : cases) {
    // Neither TRUE nor FALSE, so a call that leaves it alone fails the comparison.
    BOOL used = 2;
    EXPECT_EQ(c.want, toBytes(c.page, c.text, &used, c.def)) << c.page;
    EXPECT_EQ(c.used, used) << c.page;
  }
  char out[8];
  BOOL used;
  EXPECT_EQ(0, WideCharToMultiByte(CP_UTF8, 0, u"a", 1, out, 8, nullptr, &used)) << "as Windows: not for UTF-8";
  EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
}

TEST(CodePages, Utf8InvalidInput) {
  // Only the byte C3, which lacks its continuation, is replaced; the "(" after it is kept.
  EXPECT_EQ(u"a\uFFFD(b", toWide(CP_UTF8, "a\xC3(b"));
  // In order: a lead byte without continuation, an overlong "/", an encoded surrogate (U+D800), a
  // value above U+10FFFF, and a sequence cut off at the end.
  for (const char* bad : {"a\xC3(b", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "abc\xE2\x82"}) {
    // Cleared each time, so that an error left by the previous string cannot satisfy the check.
    SetLastError(0);
    WCHAR out[16];
    EXPECT_EQ(0, MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bad, -1, out, 16)) << bad;
    EXPECT_EQ(ERROR_NO_UNICODE_TRANSLATION, GetLastError());
  }
  char out[16];
  EXPECT_EQ(0, WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, u"a\xDC00", 2, out, 16, nullptr, nullptr));
  EXPECT_EQ(ERROR_NO_UNICODE_TRANSLATION, GetLastError());
  EXPECT_EQ("a\xEF\xBF\xBD", toBytes(CP_UTF8, u"a\xDC00"));
}

TEST(CodePages, Utf8ReadsTheSameWithRoomForEveryByteOrOnlyForItsUnits) {
  // With room for as many units as bytes UTF-8 is decoded in place; with room for its units only,
  // through the general path.
  for (const std::string& bytes : {std::string("plain"), std::string("h\xC3\xA9j \xE2\x82\xAC \xF0\x9F\x98\x80"),
                                  std::string("a\xC3(b\xFF"), std::string("\xC0\xAF\xED\xA0\x80"),
                                  std::string("\xF4\x90\x80\x80z"), std::string("abc\xE2\x82"),
                                  std::string("nul\0inside", 11)}) {
    // UTF-8 never gives more units than it has bytes (four bytes make at most two units), so this
    // room is always enough.
    std::u16string inPlace(bytes.size(), u'\0');
    const int room = int(bytes.size());
    const int n = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), room, inPlace.data(), room);
    ASSERT_GT(n, 0) << bytes;
    inPlace.resize(size_t(n));
    EXPECT_EQ(toWide(CP_UTF8, bytes), inPlace) << bytes;
  }
}

TEST(CodePages, TerminatorAndSizeQueries) {
  EXPECT_EQ(4, MultiByteToWideChar(CP_ACP, 0, "h\xC3\xA9j", -1, nullptr, 0)) << "h, é, j and the terminator";
  WCHAR w[8];
  EXPECT_EQ(4, MultiByteToWideChar(CP_ACP, 0, "h\xC3\xA9j", -1, w, 8));
  EXPECT_EQ(std::u16string(u"héj"), std::u16string(w));
  // One byte for h, two for é, one for j and one for the terminator.
  EXPECT_EQ(5, WideCharToMultiByte(CP_ACP, 0, u"héj", -1, nullptr, 0, nullptr, nullptr));
  // A length of zero is an error, not an empty conversion; -1 is what asks for reading up to the
  // terminator.
  EXPECT_EQ(0, MultiByteToWideChar(CP_ACP, 0, "x", 0, w, 8));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
  EXPECT_EQ(0, MultiByteToWideChar(12345, 0, "x", 1, w, 8));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
}

TEST(CodePages, SmallBufferFailsWithoutOverrun) {
  // Five units, of which the call is told of four: h, é and l fill three, the terminator the
  // fourth, and the last must stay '#'.
  WCHAR w[5] = {u'#', u'#', u'#', u'#', u'#'};
  EXPECT_EQ(0, MultiByteToWideChar(CP_UTF8, 0, "h\xC3\xA9llo", -1, w, 4));
  EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
  EXPECT_EQ(std::u16string(u"hél"), std::u16string(w)) << "whole characters and a terminator";
  EXPECT_EQ(u'#', w[4]);

  // With room for two units, "a" leaves one, too few for the emoji's pair, so the terminator goes
  // there.
  WCHAR pair[3] = {u'#', u'#', u'#'};
  EXPECT_EQ(0, MultiByteToWideChar(CP_UTF8, 0, "a\xF0\x9F\x98\x80", 5, pair, 2));
  EXPECT_EQ(std::u16string(u"a"), std::u16string(pair)) << "half a surrogate pair is never written";

  struct Case {
    UINT page;
    std::u16string text;
    int room;
    std::string want;
  };
  // The terminator counts against the room. For "aé€" in 4 bytes, a and é take 3 and the
  // terminator the fourth; for "€€" in 3 bytes, one € would fill the room, so nothing but the
  // terminator is written. In 932 two characters of two bytes and the terminator make 5.
  const Case cases[] = {
      {CP_ACP, u"aé€", 4, "a\xC3\xA9"},
      {CP_ACP, u"€€", 3, ""},
      {437, u"abcdef", 4, "abc"},
      {932, u"日本語", 5, "\x93\xFA\x96\x7B"},
  };
  for (const Case& c : cases) {
    char out[16];
    memset(out, '#', sizeof out);
    EXPECT_EQ(0, WideCharToMultiByte(c.page, 0, c.text.data(), int(c.text.size()), out, c.room, nullptr, nullptr));
    EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
    // Reading up to the first null also proves that the failed call terminated its output, as the
    // buffer was filled with '#'.
    EXPECT_EQ(c.want, std::string(out)) << c.page;
    EXPECT_EQ('#', out[c.room]) << "nothing past the end";
  }
}

TEST(CodePages, EveryViewerPageConverts) {
  // Plain ASCII text, which each of these pages can hold, though not always as the same bytes:
  // page 37 is EBCDIC.
  const std::u16string sample = u"Hello, 123";
  for (UINT page : {20127u, 28591u, 28592u, 28593u, 28594u, 28595u, 28596u, 28597u, 28598u, 28599u, 932u, 936u,
                    949u, 950u, 20866u, 21866u, 54936u, 50220u, 850u, 37u, 1250u, 1251u, 866u, 10000u}) {
    std::string bytes = toBytes(page, sample);
    ASSERT_FALSE(bytes.empty()) << page;
    EXPECT_EQ(sample, toWide(page, bytes)) << page;
  }
  EXPECT_EQ("\xC8\x85\x93\x93\x96", toBytes(37, u"Hello")) << "EBCDIC";
  EXPECT_EQ(u"日本", toWide(932, "\x93\xFA\x96\x7B"));
  EXPECT_EQ(u"日本", toWide(54936, toBytes(54936, u"日本")));
  WCHAR w[8];
  EXPECT_EQ(0, MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, "a\x81", 2, w, 8)) << "a lead byte without its trail";
  EXPECT_EQ(ERROR_NO_UNICODE_TRANSLATION, GetLastError());
  EXPECT_EQ(u"a\uFFFD", toWide(932, "a\x81"));
}

TEST(CodePages, PageFacts) {
  EXPECT_EQ(65001u, GetACP());
  EXPECT_EQ(437u, GetOEMCP());
  CPINFO info;
  ASSERT_TRUE(GetCPInfo(CP_OEMCP, &info));
  EXPECT_EQ(1u, info.MaxCharSize);
  EXPECT_EQ('?', info.DefaultChar[0]);
  ASSERT_TRUE(GetCPInfo(CP_ACP, &info));
  EXPECT_EQ(4u, info.MaxCharSize);
  ASSERT_TRUE(GetCPInfo(932, &info));
  EXPECT_EQ(2u, info.MaxCharSize);
  EXPECT_EQ(0x81, info.LeadByte[0]);
  EXPECT_FALSE(GetCPInfo(4711, &info));
}

TEST(OemAnsi, ConvertsWithoutOverrun) {
  char buf[8];
  memset(buf, '#', sizeof buf);
  ASSERT_TRUE(OemToCharA("\x8E\xC9z", buf));
  // The function takes no size, so the source's three bytes are the limit. Ä takes two and ╔ would
  // need three, and the z behind it is not pulled forward.
  EXPECT_EQ("\xC3\x84", std::string(buf)) << "three bytes of room hold Ä but not ╔ as well";
  EXPECT_EQ('#', buf[4]);

  char in[] = "\xC3\x84\xE2\x95\x94z";  // Ä╔z
  // Source and target may be the same here because the OEM form is shorter: six bytes become
  // three.
  ASSERT_TRUE(CharToOemA(in, in));
  EXPECT_EQ("\x8E\xC9z", std::string(in)) << "in place";

  char oem[4] = {'\x81', 'a', '\x82', '#'};
  // The count is a length, not a string: ü and a fill the three bytes exactly, and é no longer
  // fits.
  ASSERT_TRUE(OemToCharBuffA(oem, buf, 3));
  EXPECT_EQ(std::string("\xC3\xBC" "a"), std::string(buf, 3));
  char utf[6] = {'\xC3', '\xBC', 'a', '\xC3', '\xA9', '#'};
  ASSERT_TRUE(CharToOemBuffA(utf, utf, 5));
  EXPECT_EQ(std::string("\x81" "a\x82\0\0#", 6), std::string(utf, 6)) << "the rest of the length is zeroed";
}

TEST(CharCase, UnicodeSimpleMappingForWideAndAsciiForNarrow) {
  // ß stays, as its capital form would be two letters, and both σ and ς become Σ.
  std::u16string s = u"äöü straße σς ǆ 😀";
  CharUpperW(s.data());
  EXPECT_EQ(u"ÄÖÜ STRAßE ΣΣ Ǆ 😀", s);
  CharLowerBuffW(s.data(), 3);
  EXPECT_EQ(u"äöü STRAßE ΣΣ Ǆ 😀", s);
  // A pointer whose value is just a character is taken as that character, and the result comes
  // back the same way.
  EXPECT_EQ(u'É', WCHAR(reinterpret_cast<uintptr_t>(CharUpperW(reinterpret_cast<LPWSTR>(uintptr_t(u'é'))))));
  EXPECT_TRUE(IsCharAlphaW(u'ß'));
  EXPECT_FALSE(IsCharAlphaW(u'1'));
  // Half of a surrogate pair is no letter on its own.
  EXPECT_FALSE(IsCharAlphaW(0xD83D));

  // The narrow functions change ASCII letters only, so the two UTF-8 bytes of ä stay whole.
  char narrow[] = "\xC3\xA4" "bC";
  CharUpperA(narrow);
  EXPECT_EQ(std::string("\xC3\xA4" "BC"), narrow);
  EXPECT_EQ(4u, CharLowerBuffA(narrow, 4));
  EXPECT_EQ(std::string("\xC3\xA4" "bc"), narrow);
}

}  // namespace
