/*
 * Checks the viewer's display state: the mode and character set chosen for new bytes, the keys
 * that change them, and the small conversions behind the display. Most tests load bytes with
 * viewBytes, let vwChooseMode set gViewDisplay, then switch modes or cycle sets and read
 * gViewDisplay again. That state carries over from call to call, so within a test the order of
 * steps matters, and loops over unrelated cases reset the viewer each time round.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/viewer/viewer_support.h"
#include "ui/history.h"
#include "viewer/state.h"

using namespace std::string_literals;

namespace {

class ViewerState : public ::testing::Test {
 protected:
  void SetUp() override { resetViewer(); }
};

// Puts a zero byte before each character, so "hi" becomes 00 68 00 69. This is right for ASCII
// only, where the high byte is zero.
std::string utf16be(const std::string& ascii) {
  std::string out;
  for (char c : ascii) out += std::string{'\0', c};
  return out;
}

struct DetectCase {
  const char* name;
  std::string bytes;
  VIEWMODE mode;
  VIEWCHARSET charset;
  BYTE kind;
};

TEST_F(ViewerState, ModeAndCharsetOfFreshlyLoadedBytes) {
  // The s suffix makes std::string literals that keep their embedded zeros; a plain C string would
  // end at the first one. The two six-zero cases are both 27 bytes long: a run starting at byte 20
  // gives DUMP, while one starting at byte 21, which touches the end, does not.
  const DetectCase cases[] = {
      {"empty", ""s, VM_ALPHA, VCS_ANSI, VU_NONE},
      {"plain text", "hello world\r\nsecond line\r\n"s, VM_ALPHA, VCS_ANSI, VU_NONE},
      {"UTF-8 mark", "\xEF\xBB\xBFtext"s, VM_ALPHA, VCS_UNICODE, VU_UTF8},
      {"UTF-16LE mark", "\xFF\xFE"s + utf16le("text here"), VM_ALPHA, VCS_UNICODE, VU_UTF16LE},
      {"UTF-16BE mark", "\xFE\xFF"s + utf16be("text here"), VM_ALPHA, VCS_UNICODE, VU_UTF16BE},
      {"UTF-16LE without a mark", utf16le("hi there"), VM_ALPHA, VCS_UNICODE, VU_UTF16LE},
      {"UTF-16BE without a mark", utf16be("hi there"), VM_ALPHA, VCS_UNICODE, VU_UTF16BE},
      {"three bytes: no UTF-16 proposal", "ab\0"s, VM_ALPHA, VCS_ANSI, VU_NONE},
      {"six zeros at n-7", "abcdefghijklmnopqrst\0\0\0\0\0\0x"s, VM_DUMP, VCS_ANSI, VU_NONE},
      {"six zeros at n-6", "abcdefghijklmnopqrstu\0\0\0\0\0\0"s, VM_ALPHA, VCS_ANSI, VU_NONE},
      {"many low bytes", "\x01\x02\x03\x04\x05\x06\x07\x08" "abc"s, VM_DUMP, VCS_ANSI, VU_NONE},
      {"a third low bytes", "\x01\x02\x03" "abcdefghi"s, VM_ALPHA, VCS_ANSI, VU_NONE},
  };
  for (const DetectCase& c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp ran once for the whole test, so each case has to clear the mode and character set the
    // case before it chose.
    resetViewer();
    viewBytes(c.bytes);
    vwChooseMode(0, 0);
    EXPECT_EQ(gViewDisplay.modes.mode, c.mode);
    EXPECT_EQ(gViewDisplay.charset, c.charset);
    EXPECT_EQ(gViewDisplay.encoding.unicode, c.kind);
    EXPECT_EQ(gViewDisplay.modes.openMode, c.mode);
    EXPECT_EQ(gViewDisplay.mask, c.mode == VM_DUMP ? 1 : 0);
  }
}

TEST_F(ViewerState, UTF16OutOfStepFallsBackToTheZeroCounts) {
  // One byte swapped drops the proposal; the zeros at odd offsets still make it UTF-16LE.
  std::string bytes = utf16le("hello world, this is text");
  // Bytes 10 and 11 are the space after "hello". Swapping them puts its zero at an even offset,
  // while the other 24 characters keep theirs at odd ones.
  std::swap(bytes[10], bytes[11]);
  viewBytes(bytes);
  VIEWDETECTION found = vwScanBytes(gViewFile.start, DWORD(bytes.size()));
  EXPECT_EQ(found.kind, VU_UTF16LE);
  EXPECT_FALSE(found.binaryRun);
}

TEST_F(ViewerState, RememberedWrapAndCharsetApply) {
  std::string text = "some text\n";
  viewBytes(text);
  histSetToggle(&HISTTOGGLES::bViewReturnMode, VM_DUMP);
  // The text could not open in the remembered DUMP, so the preference for WRAP decides between the
  // two text modes.
  gViewDisplay.preferWrap = 1;  // a view ended in WRAP before the one that ended in DUMP
  histSetToggle(&HISTTOGGLES::bViewCharSet, VCS_OEM);
  vwChooseMode(0, 0);
  EXPECT_EQ(gViewDisplay.modes.mode, VM_WRAP);
  EXPECT_EQ(gViewDisplay.charset, VCS_OEM);
  EXPECT_EQ(vwViewCodePage(), 437u);
}

TEST_F(ViewerState, ModeKeysGoBackToTheRememberedMode) {
  std::string text = "line one\nline two\n";
  viewBytes(text);
  vwChooseMode(0, 0);
  ULONGLONG top = 12;
  EXPECT_EQ(vwSwitchMode(VM_HEX, &top), VM_HEX);
  EXPECT_EQ(top, 0u) << "HEX aligns the top to 16";
  EXPECT_EQ(vwSwitchMode(VM_HEX, &top), VM_ALPHA) << "H twice returns to the mode before";
  // HEX moved the top to 0, so it is put back inside the second line. "line one" and its LF take 9
  // bytes, which is why ALPHA later moves 12 back to 9.
  top = 12;
  EXPECT_EQ(vwSwitchMode(VM_JUNK, &top), VM_JUNK);
  EXPECT_EQ(gViewDisplay.modes.tabWidth, 1);
  EXPECT_EQ(vwSwitchMode(VM_ALPHA, &top), VM_ALPHA);
  EXPECT_EQ(gViewDisplay.modes.tabWidth, 4) << "JUNK's tab width is put back";
  EXPECT_EQ(top, 9u) << "ALPHA moves the top to its line's start";
}

// The text modes take back the Unicode kind they had before a byte mode, unless a character set
// was chosen since: an 8-bit set chosen in a text mode or in the byte mode stays.
TEST_F(ViewerState, TextModesTakeBackTheirUnicodeKind) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string keys;  // mode letters, c for the next character set
    VIEWCHARSET charset;
    BYTE kind;
  };
  // The last literal is split because a hex escape takes every hex digit that follows: without the
  // break, the final e would be read as part of \xA9.
  const std::string utf8 = "caf\xC3\xA9 cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e\n";
  const Case cases[] = {
      {"UTF-8 through DUMP", utf8, "da", VCS_UNICODE, VU_UTF8},
      {"UTF-16LE through HEX and JUNK to WRAP", "\xFF\xFE"s + utf16le("text here"), "hjw", VCS_UNICODE,
       VU_UTF16LE},
      {"UTF-8 shown as ANSI, through DUMP", utf8, "cda", VCS_ANSI, VU_NONE},
      {"UTF-8, OEM chosen in DUMP", utf8, "dca", VCS_OEM, VU_NONE},
      {"ANSI text through HEX", "plain text\n", "ha", VCS_ANSI, VU_NONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetViewer();
    viewBytes(c.bytes);
    vwChooseMode(0, 0);
    ULONGLONG top = 0;
    for (char key : c.keys) {
      // Keys run in order on one view. For "dca", DUMP shows the UTF-8 file in an 8-bit set, c
      // moves on to OEM, and the return to ALPHA must leave OEM alone.
      if (key == 'c') vwCycleCharset(0);
      else vwSwitchMode(key == 'a' ? VM_ALPHA : key == 'd' ? VM_DUMP : key == 'h' ? VM_HEX : key == 'j' ? VM_JUNK : VM_WRAP, &top);
    }
    EXPECT_EQ(gViewDisplay.charset, c.charset);
    EXPECT_EQ(gViewDisplay.encoding.unicode, c.kind);
  }
}

TEST_F(ViewerState, CharsetCycles) {
  std::string text = "text\n";
  viewBytes(text);
  vwChooseMode(0, 0);
  struct Step {
    int backward;
    VIEWCHARSET set;
    BYTE kind;
  };
  // Short cycle with EBCDIC support.
  for (Step s : {Step{0, VCS_OEM, 0}, Step{0, VCS_EBCDIC, 0}, Step{0, VCS_UNICODE, VU_UTF8}, Step{0, VCS_ANSI, 0},
                 Step{1, VCS_UNICODE, VU_UTF8}, Step{1, VCS_EBCDIC, 0}}) {
    // Each step starts from the set the last one left. Forward from ANSI come OEM, EBCDIC, Unicode
    // and ANSI again; the two backward steps then give Unicode and EBCDIC.
    vwCycleCharset(s.backward);
    EXPECT_EQ(gViewDisplay.charset, s.set);
    EXPECT_EQ(gViewDisplay.encoding.unicode, s.kind);
  }
  // Without EBCDIC support c goes from OEM straight to Unicode, C from Unicode to OEM.
  gConfig.fEbcdic = 0;
  gViewDisplay.charset = VCS_OEM;
  vwCycleCharset(0);
  EXPECT_EQ(gViewDisplay.charset, VCS_UNICODE);
  vwCycleCharset(1);
  EXPECT_EQ(gViewDisplay.charset, VCS_OEM);
  // In a byte mode a resulting Unicode becomes ANSI.
  ULONGLONG top = 0;
  // EBCDIC support is still off here, so the step from OEM would land on Unicode, which a byte
  // mode turns into ANSI.
  vwSwitchMode(VM_DUMP, &top);
  gViewDisplay.charset = VCS_OEM;
  vwCycleCharset(0);
  EXPECT_EQ(gViewDisplay.charset, VCS_ANSI);
}

// The widths are 2, 3, 4, 6 and 8, wrapping at both ends. All are single digits, so a string of
// them records the whole cycle.
TEST_F(ViewerState, TabWidthCycles) {
  gViewDisplay.modes.tabWidth = 2;
  std::string up;
  for (int i = 0; i < 5; ++i) {
    vwCycleTabWidth(0);
    up += char('0' + gViewDisplay.modes.tabWidth);
  }
  EXPECT_EQ(up, "34682");
  gViewDisplay.modes.tabWidth = 8;
  std::string down;
  for (int i = 0; i < 5; ++i) {
    vwCycleTabWidth(1);
    down += char('0' + gViewDisplay.modes.tabWidth);
  }
  EXPECT_EQ(down, "64328");
}

TEST_F(ViewerState, EbcdicAndControlGlyphs) {
  const BYTE ebcdic[] = {0xC8, 0x85, 0x93, 0x93, 0x96, 0x40, 0xF1};
  BYTE shown[sizeof ebcdic];
  vwEbcdicToDisplay(ebcdic, shown, sizeof ebcdic);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(shown), sizeof shown), "Hello 1");
  WCHAR text[] = {u'a', 0x1B, 0x01, 0, 0x1F};
  // The second argument is the index of the last unit, not a count: 4 is passed for five units and
  // text[4] is still expected to change. The zero at index 3 stays zero and does not end the work.
  vwControlGlyphs(text, 4);
  EXPECT_EQ(text[1], 0x2190);
  EXPECT_EQ(text[2], 0x263A);
  EXPECT_EQ(text[3], 0);
  EXPECT_EQ(text[4], 0x25BC);
}

}  // namespace
