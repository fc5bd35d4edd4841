/*
 * Checks how text is fitted to a column width: long paths lose their middle, long texts end in a
 * mark, file names keep a short extension, and blanks are filled in or trimmed off. Most cases
 * compare both the return value and the buffer, because the two carry different facts. Names can
 * also come from the global hook gViewHooks.entryName, which a test sets before the calls that
 * need it and clears afterwards. The last test feeds raw bytes to the encoding detector and
 * compares its code.
 */
#include "common/screen_support.h"

#include <cstring>
#include <string>

#include "ui/hooks.h"

namespace {

using Fit = ScreenTest;

TEST_F(Fit, PathCutInTheMiddle) {
  std::u16string path;
  // The letters repeat every 26 places. In 40 columns the result keeps 18 characters, three dots
  // and the last 19 (from index 81 of 100), and 18 + 3 + 19 = 40.
  for (int i = 0; i < 100; ++i) path += char16_t(u'A' + i % 26);
  WCHAR out[1100];
  gaUiPane[0].viewMode = 1;
  EXPECT_EQ(100, FitPathMiddle(out, path.c_str(), 40)) << "the path's length";
  EXPECT_EQ(path.substr(0, 18) + u"..." + path.substr(81), std::u16string(out));

  // A path that fits is padded instead: 8 characters and 4 blanks fill 12 columns. The return
  // value is then gxPathColumn, not a length.
  gxPathColumn = 7;
  EXPECT_EQ(7, FitPathMiddle(out, u"C:\\short", 12)) << "a path that fits: the remembered column";
  EXPECT_EQ(u"C:\\short    ", std::u16string(out));
}

TEST_F(Fit, WideCharactersCountTwoColumns) {
  // The path needs 3 + 30 * 2 = 63 columns, so it must be cut although it has only 33 characters.
  std::u16string path = u"C:\\" + std::u16string(30, u'\u4E00');
  WCHAR out[200];
  FitPathMiddle(out, path.c_str(), 40);
  EXPECT_EQ(40, uiTextColumns(out, std::char_traits<char16_t>::length(out)));
  WCHAR marked[64];
  WCHAR text[] = u"\u4E00\u4E00\u4E00";
  // After one wide character (2 columns), a second one and the mark would need 5 columns. One
  // blank and the mark make up the 4, stored in 3 characters.
  EXPECT_EQ(3, FitTextMarked(marked, text, -1, 4));
  EXPECT_EQ(u"\u4E00 \u25BA", std::u16string(marked)) << "a wide character that does not fit leaves a blank";
}

TEST_F(Fit, MarkedAndPlainCuts) {
  WCHAR out[300];
  WCHAR text[] = u"abcdef";
  EXPECT_EQ(4, FitTextMarked(out, text, -1, 4));
  EXPECT_EQ(u"abc\u25BA", std::u16string(out));
  EXPECT_EQ(6, FitTextMarked(out, text, -1, 6));
  EXPECT_EQ(u"abcdef", std::u16string(out));
  EXPECT_EQ(0, FitTextMarked(out, text, -1, 0));
  WCHAR empty[4] = {};
  EXPECT_EQ(0, FitTextMarked(out, empty, -1, 10));

  char narrow[300];
  EXPECT_EQ(3, FitTextAnsi(narrow, "abcdef", 4));
  EXPECT_STREQ("abc", narrow);
  EXPECT_EQ(6, FitTextAnsi(narrow, "abcdef", 6));
  EXPECT_EQ(0, FitTextAnsi(narrow, "abcdef", 0));
  // The limit counts characters while the result counts bytes. With a limit of 3 there is room for
  // two characters, the accented one (2 bytes) and t, hence 3 bytes.
  EXPECT_EQ(6, FitTextAnsi(narrow, "\xc3\xa9t\xc3\xa9s", 4)) << "four characters in six bytes fit";
  EXPECT_EQ(3, FitTextAnsi(narrow, "\xc3\xa9t\xc3\xa9s", 3)) << "UTF-8 is cut between characters";
  EXPECT_STREQ("\xc3\xa9t", narrow);
}

// Stands in for the window's list of entries: index 0 is a long name, index 1 a short one. It
// returns the length without the terminator.
int entryName(int index, WCHAR* out, int* isLong) {
  const char16_t* names[] = {u"a_rather_long_name_123.txt", u"PROGRAM.EXE"};
  std::u16string n = names[index];
  std::copy(n.begin(), n.end() + 1, out);
  *isLong = index == 0;
  return int(n.size());
}

TEST_F(Fit, NamesKeepTheirExtension) {
  // Each result fills exactly 20 columns. For .html that is 14 characters, the mark and 5 for the
  // extension; a longer extension is itself cut to three letters and a second mark.
  struct Case {
    const char16_t* name;
    const char16_t* laidOut;
  } cases[] = {
      {u"short.txt", u"short.txt           "},
      {u"a_long_name_of_25_ch.txt", u"a_long_name_of_\u25BA.txt"},  // first 15, mark, extension
      {u"abcdefghijklmnopqrstuvwxyz", u"abcdefghijklmnopqrs\u25BA"},   // no dot
      {u"abc.defghijklmnopqrstuvwxyz", u"abc.defghijklmnopqr\u25BA"},  // the dot too far left
      {u"abcdefghijklmnopq.md", u"abcdefghijklmnopq.md"},              // exactly 20
      {u"abcdefghijklmnopqrs.c", u"abcdefghijklmnopq\u25BA.c"},
      {u"abcdefghijklmnopqrst.html", u"abcdefghijklmn\u25BA.html"},
      {u"abcdefghijklmnopqrst.extension", u"abcdefghijklmn\u25BA.ext\u25BA"},
  };
  WCHAR out[64];
  for (const Case& c : cases) {
    uiLayoutNameExt(out, c.name, 1);
    EXPECT_EQ(std::u16string(c.laidOut), std::u16string(out)) << std::string(c.name, c.name + 10);
  }
  gViewHooks.entryName = entryName;
  EXPECT_EQ(0, FitNameExt(out, 0));
  EXPECT_EQ(u"a_rather_long_n\u25BA.txt", std::u16string(out));
  FitNameExt(out, 1);
  EXPECT_EQ(u"PROGRAM.EXE         ", std::u16string(out));
  WCHAR text[64] = {};
  EXPECT_EQ(11, FitTextMarked(out, text, 1, 30)) << "an empty text takes the entry's name";
  EXPECT_EQ(u"PROGRAM.EXE", std::u16string(text));
  gViewHooks.entryName = nullptr;
}

TEST_F(Fit, FillAndTrim) {
  WCHAR buf[8];
  // The count includes the terminator, so 4 gives three blanks. A count of 0 writes nothing, not
  // even a terminator, and the x stays.
  uiFillBlanks(buf, 4);
  EXPECT_EQ(u"   ", std::u16string(buf));
  buf[0] = u'x';
  uiFillBlanks(buf, 0);
  EXPECT_EQ(u'x', buf[0]);
  // uiFillChars writes no terminator: the third blank and the end of the string are left over from
  // the first fill.
  EXPECT_EQ(u'-', uiFillChars(buf, u'-', 2));
  EXPECT_EQ(u"-- ", std::u16string(buf));
  WCHAR trail[] = u"ab  ";
  EXPECT_EQ(u"ab", std::u16string(uiTrimTrailing(trail)));
}

TEST_F(Fit, TextEncodingIsDetected) {
  struct Case {
    std::string bytes;
    // 0 is plain or 8-bit text, 1 is UTF-8, 2 and 3 are the byte order marks FF FE and FE FF. The
    // last two are built with an explicit length because they contain a zero byte.
    int want;
  } cases[] = {
      {"plain ASCII text", 0},
      {"caf\xc3\xa9 au lait", 1},
      {"\xc3\x41xyz", 0},
      {"\xef\xbb\xbfx", 1},
      {std::string("\xff\xfe\x41\x00", 4), 2},
      {std::string("\xfe\xff\x00\x41", 4), 3},
      {"\xe2\x94\x80x", 1},
      {"\xe2\x94\x41x", 0},       // a three-byte lead needs two continuation bytes
      {"\xf0\x9f\x98\x80 smile", 1},
      {"Windows \xe9t\xe9", 0},   // 8-bit text
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.want, DetectTextEncoding(reinterpret_cast<const BYTE*>(c.bytes.data()), DWORD(c.bytes.size())))
        << testing::PrintToString(c.bytes);
}

}  // namespace
