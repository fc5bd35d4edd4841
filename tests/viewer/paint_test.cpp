/*
 * Paints pages of small in-memory files on an 80 by 25 test console and reads the cells back,
 * characters for the content tests and attributes for the hit tests. A test calls load to set
 * bytes, mode, charset and encoding, changes the global display or search state if it needs to,
 * then calls vwPaintPage or vwDrawRuler. The expected columns follow from each mode's row layout,
 * which also fixes where the ruler's digits and the hit colours must fall.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/common/screen_support.h"
#include "tests/viewer/viewer_support.h"
#include "viewer/layout.h"
#include "viewer/paint.h"

using namespace std::string_literals;

namespace {

class ViewerPaint : public ScreenTest {
 protected:
  // The console is opened first and the viewer reset to the same size, given as rows and then
  // columns.
  void SetUp() override {
    open(80, 25);
    resetViewer(25, 80);
  }
  // Keeps the file's bytes for the whole test, so that gViewFile's pointers stay good after load
  // returns.
  std::string data;
  // vwSetLineEndCodes takes no arguments and comes last, once the charset and encoding it has to
  // suit are in place. The defaults stand for plain 8-bit ANSI text.
  void load(const std::string& bytes, VIEWMODE mode, VIEWCHARSET set = VCS_ANSI, BYTE kind = VU_NONE) {
    data = bytes;
    viewBytes(data);
    gViewDisplay.modes.mode = mode;
    gViewDisplay.charset = set;
    gViewDisplay.encoding.unicode = kind;
    vwSetLineEndCodes();
  }
  // Row r of the page is console row r + 2; the ruler and the line number are on console row 1.
  std::u16string row(int r, int n = 80) { return consoleText(WORD(r + 2), 0, n); }
};

// Fills up to the full width, so a comparison also proves that the rest of the row was blanked.
// Longer text would be cut to n.
std::u16string padded(std::u16string text, size_t n = 80) {
  text.resize(n, u' ');
  return text;
}

TEST_F(ViewerPaint, DumpRows) {
  // 68 bytes a row at 80 columns; 0x00 and 0xFF are dots, 0x7F stays even masked.
  std::string bytes = "AB\0\xFF\x7F"s + std::string(70, 'z');
  load(bytes, VM_DUMP);
  gViewDisplay.mask = 1;
  vwPaintPage(0, 0);
  EXPECT_EQ(row(0, 21), u" 00000000  AB\u00B7\u00B7\u2302zzzzz");
  // 0x44 is 68, the bytes on the first row. Of the 5 + 70 = 75 bytes, 7 are left for this one.
  EXPECT_EQ(row(1, 18), u" 00000044  zzzzzzz");
  EXPECT_EQ(row(2), padded(u""));
  // Without the mask a control byte shows its glyph; the OEM set's dot is 0xFA.
  load("\x1B" "a\0"s, VM_DUMP, VCS_OEM);
  gViewDisplay.mask = 0;
  vwPaintPage(0, 0);
  EXPECT_EQ(row(0, 14), u" 00000000  \u2190a\u00B7");
}

TEST_F(ViewerPaint, HexRowsWithEightAndNineDigitOffsets) {
  // Twenty bytes fill one row of 16 and leave 4 for a second.
  std::string bytes;
  for (int i = 0; i < 20; ++i) bytes += char('A' + i);
  load(bytes, VM_HEX);
  vwPaintPage(0, 0);
  EXPECT_EQ(row(0, 79),
            u" 00000000  41 42 43 44  45 46 47 48  49 4A 4B 4C  4D 4E 4F 50  ABCDEFGHIJKLMNOP");
  // Digits start at column 11, with three columns a byte and one more blank after each group of
  // four: 11 + 4 x 3 + 1 = 24.
  EXPECT_EQ(row(0).substr(24, 2), u"45") << "byte 4's digits at column 24";
  EXPECT_EQ(row(1, 16), u" 00000010  51 52");
  // A file of 4 GiB or more: nine digits without the leading blank.
  gViewFile.size = (1ull << 32) + 1;
  vwPaintPage(16, 0);
  // The ninth digit takes the place of the leading blank, so the bytes still start at column 11.
  EXPECT_EQ(row(0, 16), u"000000010  51 52");
}

TEST_F(ViewerPaint, EightBitTextRows) {
  // The literal is split after \x1B because a hex escape takes in as many hex digits as follow,
  // and the 'e' of "esc" is one.
  load("tab\there\r\n\x1B" "esc\r\nlast"s, VM_ALPHA);
  vwPaintPage(0, 0);
  // The tab after three characters fills one column, up to column 4.
  EXPECT_EQ(row(0), padded(u"tab here"));
  EXPECT_EQ(row(1), padded(u"\u2190esc"));
  EXPECT_EQ(row(2), padded(u"last"));
  EXPECT_EQ(row(3), padded(u""));
  gViewDisplay.mask = 1;
  vwPaintPage(0, 0);
  // Masked, a control byte is a blank in text, where DUMP draws a dot.
  EXPECT_EQ(row(1), padded(u" esc"));
  // The horizontal offset drops the first columns.
  gViewDisplay.mask = 0;
  vwPaintPage(0, 2);
  EXPECT_EQ(row(0), padded(u"b here"));
  // EBCDIC bytes are translated.
  load("\xC8\x85\x93\x93\x96"s, VM_ALPHA, VCS_EBCDIC);
  vwPaintPage(0, 0);
  EXPECT_EQ(row(0), padded(u"Hello"));
}

TEST_F(ViewerPaint, UnicodeTextRows) {
  load("gr\xC3\xBC\xC3\x9F" "e\nzwei"s, VM_ALPHA, VCS_UNICODE, VU_UTF8);
  vwPaintPage(0, 0);
  EXPECT_EQ(row(0), padded(u"grüße"));
  EXPECT_EQ(row(1), padded(u"zwei"));
  std::string le = "\xFF\xFE"s, be = "\xFE\xFF"s;
  // The s suffix makes this a string object, so the loop does not visit the terminating zero as it
  // would in a bare array. Each unit is stored low byte first for one text and high byte first for
  // the other.
  for (char16_t c : u"Ω text\r\nnext"s) {
    le += std::string{char(c & 0xFF), char(c >> 8)};
    be += std::string{char(c >> 8), char(c & 0xFF)};
  }
  load(le, VM_ALPHA, VCS_UNICODE, VU_UTF16LE);
  vwPaintPage(0, 0);
  std::u16string first = row(0), second = row(1);
  // The byte order mark takes no column: the text starts at column 0.
  EXPECT_EQ(first, padded(u"Ω text"));
  EXPECT_EQ(second, padded(u"next"));
  load(be, VM_ALPHA, VCS_UNICODE, VU_UTF16BE);
  vwPaintPage(0, 0);
  EXPECT_EQ(row(0), first) << "UTF-16BE shows the same text as its UTF-16LE twin";
  EXPECT_EQ(row(1), second);
}

TEST_F(ViewerPaint, LongUTF8LineScrolledSideways) {
  std::string line;
  for (int i = 0; i < 10000; ++i) line += "\xC3\xA9";  // 20,000 bytes of é
  line += "END";
  load(line, VM_ALPHA, VCS_UNICODE, VU_UTF8);
  // The offset counts characters: 10,000 - 9,990 leaves ten of them before END. Counted in bytes
  // it would land in the middle of the run.
  vwPaintPage(0, 9990);
  EXPECT_EQ(row(0), padded(u"ééééééééééEND"));
}

TEST_F(ViewerPaint, CurrentLineInLineMode) {
  load("one\ntwo\nthree\n", VM_ALPHA);
  gViewDisplay.lineMode = 1;
  // Page row 1 is the second line, which is console row 3 in the checks below.
  gViewPage.curRow = 1;
  vwPaintPage(0, 0);
  EXPECT_EQ(consoleAttr(3, 0), gAttrBar);
  EXPECT_EQ(consoleAttr(2, 0), gViewDisplay.attrText);
  EXPECT_EQ(consoleText(1, 71, 8), u"       2") << "the current line's number";
}

}  // namespace

namespace {

// The ruler has to agree with the column layout of each mode, so the checks look at single columns
// as well as at the pattern.
TEST_F(ViewerPaint, RulerRowByMode) {
  load("text\n", VM_ALPHA);
  gViewDisplay.ruler = 1;
  vwDrawRuler(0);
  std::u16string ruler = consoleText(1, 0, 30);
  EXPECT_EQ(ruler.substr(0, 12), u"┬┬┬┬│┬┬┬10┬┬");
  EXPECT_EQ(ruler.substr(18, 2), u"20");
  vwDrawRuler(6);  // scrolled sideways: column 7 is the first shown
  // Column 10 ends the label "10". With column 7 at index 0, the label falls on indexes 2 and 3.
  EXPECT_EQ(consoleText(1, 0, 6), u"┬┬10┬┬");
  gViewDisplay.modes.mode = VM_DUMP;
  vwDrawRuler(0);
  // The byte at offset k stands in column 11 + k: each digit over the offset it names.
  EXPECT_EQ(consoleText(1, 0, 32), u"───────────┬┬┬┬4┬┬┬8┬┬┬C┬┬┬0┬┬┬4");
  // Only the low hex digit of an offset is shown, so 0x24 reads 4.
  EXPECT_EQ(consoleText(1, 11 + 0x24, 1), u"4");
  gViewDisplay.modes.mode = VM_HEX;
  vwDrawRuler(0);
  std::u16string hex = consoleText(1, 0, 80);
  EXPECT_EQ(hex.substr(11, 2), u"00");
  EXPECT_EQ(hex.substr(24, 2), u"04");
  // Byte 15 stands at 11 + 15 x 3 + 3 = 59, the 3 being the gaps after three groups.
  EXPECT_EQ(hex.substr(59, 2), u"0F");
  // Line mode puts the number's box on the row.
  gViewDisplay.ruler = 0;
  gViewDisplay.lineMode = 1;
  gViewDisplay.modes.mode = VM_ALPHA;
  vwDrawRuler(0);
  // The box edges are at columns 70 and 79, which leaves the eight columns that the line number
  // fills.
  EXPECT_EQ(consoleText(1, 70, 10), u"┤        ├");
}

}  // namespace

namespace {

// Which cells of a row carry the hit colour: 'h' for a hit cell, '.' for any other.
std::string hitCells(int r, int n) {
  std::string cells;
  // Looks for the gAttrVHitO colour alone, so the text colour must differ from it for the result
  // to mean anything.
  for (int c = 0; c < n; ++c) cells += conGetCellAttr(WORD(r + 2), WORD(c)) == gAttrVHitO ? 'h' : '.';
  return cells;
}

struct HitCase {
  const char* name;
  VIEWMODE mode;
  BYTE kind;
  std::string bytes;
  // Both are in bytes of the file, whatever the encoding: FIND in UTF-16 has a length of 8 but
  // colours four cells.
  size_t hit, length;
  int firstColumn;
  int row;
  size_t cells;
  std::string expected;
};

// Takes the console and load from ViewerPaint and adds the case as a parameter.
class ViewerHits : public ViewerPaint, public testing::WithParamInterface<HitCase> {};

TEST_P(ViewerHits, ColoursTheHitCells) {
  const HitCase& c = GetParam();
  load(c.bytes, c.mode, c.kind ? VCS_UNICODE : VCS_ANSI, c.kind);
  gViewDisplay.attrText = 0x07;
  gAttrVHitO = 0x4E;
  gViewSearch.byHit = 0;
  // The hit is a pointer into the viewed bytes, not an offset.
  gViewSearch.hit = gViewFile.start + c.hit;
  gViewSearch.hitLength = c.length;
  vwPaintPage(0, c.firstColumn);
  EXPECT_EQ(hitCells(c.row, int(c.cells)), c.expected);
  EXPECT_EQ(gViewSearch.firstHit, gViewFile.start + c.hit);
  // The search state is global and outlives this test's bytes, so the pointer into them is dropped
  // here.
  gViewSearch.hit = nullptr;
}

// At 68 bytes a row the hit at 66 is split: FI in columns 77 and 78 of the first row, ND in
// columns 11 and 12 of the second.
const std::string kTwoRows = std::string(66, 'a') + "FIND" + std::string(10, 'b');

// The name of each case becomes part of the test's name, so names must be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Rows, ViewerHits,
    testing::Values(
        HitCase{"TextInsideRow", VM_ALPHA, VU_NONE, "ab\tFIND x\n", 3, 4, 0, 0, 10, "....hhhh.."s},
        HitCase{"TextShiftedLeft", VM_ALPHA, VU_NONE, "abcdFINDx\n", 4, 4, 6, 0, 4, "hh.."},
        HitCase{"WrapAcrossRowEndFirstRow", VM_WRAP, VU_NONE, std::string(78, 'a') + "FIND", 78, 4, 0, 0, 80,
                std::string(78, '.') + "hh"},
        HitCase{"WrapAcrossRowEndNextRow", VM_WRAP, VU_NONE, std::string(78, 'a') + "FIND", 78, 4, 0, 1, 4, "hh.."},
        HitCase{"Utf8CountsCharacters", VM_ALPHA, VU_UTF8, "\xC3\xA9xFIND\n", 3, 4, 0, 0, 7, "..hhhh."},
        // Drawn as U+FFFD, one column each: a stray continuation byte, a byte that begins no
        // character, a character cut short; a character past U+FFFF takes two.
        HitCase{"Utf8StrayContinuationByte", VM_ALPHA, VU_UTF8, "ab\xBE" "FIND\n", 3, 4, 0, 0, 8, "...hhhh."},
        HitCase{"Utf8ByteThatBeginsNoCharacter", VM_ALPHA, VU_UTF8, "a\xFF" "FIND\n", 2, 4, 0, 0, 7, "..hhhh."},
        HitCase{"Utf8CharacterCutShort", VM_ALPHA, VU_UTF8, "a\xE4\xB0" "FIND\n", 3, 4, 0, 0, 7, "..hhhh."},
        HitCase{"Utf8PastTheBasicPlane", VM_ALPHA, VU_UTF8, "\xF0\x9D\x84\x9E" "FIND\n", 4, 4, 0, 0, 7, "..hhhh."},
        HitCase{"Utf16OneColumnAUnit", VM_ALPHA, VU_UTF16LE, "a\0F\0I\0N\0D\0z\0"s, 2, 8, 0, 0, 6, ".hhhh."},
        HitCase{"DumpInsideRow", VM_DUMP, VU_NONE, "xyFINDz", 2, 4, 0, 0, 18, ".............hhhh."},
        HitCase{"DumpAcrossRowEndFirstRow", VM_DUMP, VU_NONE, kTwoRows, 66, 4, 0, 0, 80,
                std::string(77, '.') + "hh."},
        HitCase{"DumpAcrossRowEndNextRow", VM_DUMP, VU_NONE, kTwoRows, 66, 4, 0, 1, 14, "...........hh."},
        // Bytes 3 and 4 sit on either side of the group gap; their characters at 66 and 67.
        HitCase{"HexDigitsAndCharacters", VM_HEX, VU_NONE, "0123FINDz", 3, 2, 0, 0, 70,
                std::string(20, '.') + "hh..hh" + std::string(40, '.') + "hh.."},
        HitCase{"HexAcrossRowEnd", VM_HEX, VU_NONE, std::string(15, 'a') + "FI", 15, 2, 0, 1, 14,
                "...........hh."}),
    [](const testing::TestParamInfo<HitCase>& info) { return std::string(info.param.name); });

TEST_F(ViewerPaint, CurrentHitInItsOwnColourAndNoHitLeavesTheRow) {
  load("FIND\n", VM_ALPHA);
  gViewDisplay.attrText = 0x07;
  gAttrVHitC = 0x2F;
  gViewSearch.hit = gViewFile.start;
  gViewSearch.hitLength = 4;
  gViewSearch.byHit = 1;
  vwPaintPage(0, 0);
  EXPECT_EQ(conGetCellAttr(2, 3), gAttrVHitC);
  // The hit covers columns 0 to 3; the cell behind it keeps the text colour.
  EXPECT_EQ(conGetCellAttr(2, 4), gViewDisplay.attrText);
  gViewSearch.byHit = 0;
  gViewSearch.hit = nullptr;
  // Painting again without a hit must restore the cells coloured before and leave firstHit null.
  vwPaintPage(0, 0);
  EXPECT_EQ(conGetCellAttr(2, 0), gViewDisplay.attrText);
  EXPECT_EQ(gViewSearch.firstHit, nullptr);
}

TEST_F(ViewerPaint, HitOnTheBarRowInTheBarColourSwappedWhenTheyAgree) {
  // In line mode the current line is drawn in BAR; a hit colour equal to BAR would vanish there.
  load("FIND\nnext\n", VM_ALPHA);
  gViewDisplay.lineMode = 1;
  gViewDisplay.attrText = 0x07;
  gAttrBar = gAttrVHitO = 0x1E;
  gViewSearch.byHit = 0;
  gViewSearch.hit = gViewFile.start;
  gViewSearch.hitLength = 4;
  vwPaintPage(0, 0);
  gViewSearch.hit = nullptr;
  gViewDisplay.lineMode = 0;
  EXPECT_EQ(conGetCellAttr(2, 4), 0x1E) << "the rest of the current line is in BAR";
  // Swapping the two halves of 0x1E exchanges foreground and background and gives 0xE1, which
  // stands out on the bar.
  EXPECT_EQ(conGetCellAttr(2, 0), 0xE1);
  EXPECT_EQ(conGetCellAttr(2, 3), 0xE1);
}

}  // namespace
