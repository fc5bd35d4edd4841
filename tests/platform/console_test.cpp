/*
 * Drives the console API against a headless terminal and reads the result back through the same
 * API. Every fixture test starts from a reset 100 by 30 console and works on the two standard
 * handles: output calls change cells, cursor and modes, while input records are queued, then
 * peeked, read or waited for, partly from a second thread. Three tests go beneath the API, taking
 * a snapshot of the model, swapping its backend, or raising control events directly. The character
 * tests at the end need no console and call the width and display functions alone.
 */
#include "platform/console.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/console_model.h"
#include "platform/handles.h"
#include "platform/keylayout.h"
#include "platform/window.h"
#include "platform/winerror.h"

namespace {

class Console : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both dimensions lie above the 80 by 25 minimum, so buffer and terminal have the same size
    // until a test resizes them.
    conHeadlessReset(100, 30);
    out = GetStdHandle(STD_OUTPUT_HANDLE);
    in = GetStdHandle(STD_INPUT_HANDLE);
  }
  // Reads a single cell: the rectangle's right and bottom are inclusive, so equal corners cover
  // one cell. A failed read is recorded as a test failure but does not stop the test.
  CHAR_INFO cell(SHORT x, SHORT y) {
    CHAR_INFO c{};
    SMALL_RECT r{x, y, x, y};
    EXPECT_TRUE(ReadConsoleOutputW(out, &c, {1, 1}, {0, 0}, &r));
    return c;
  }
  // The string is cut to the count the call reports, so a short read shows up as a different
  // string in the caller's comparison.
  std::u16string row(SHORT y, SHORT from, DWORD n) {
    std::u16string s(n, u'\0');
    DWORD read = 0;
    EXPECT_TRUE(ReadConsoleOutputCharacterW(out, s.data(), n, {from, y}, &read));
    s.resize(read);
    return s;
  }
  HANDLE out = nullptr;
  HANDLE in = nullptr;
};

// Makes a key press that carries only a character; the virtual key code, scan code and repeat
// count stay zero unless the caller fills them in.
INPUT_RECORD key(WCHAR c) {
  INPUT_RECORD r{};
  r.EventType = KEY_EVENT;
  r.Event.KeyEvent.bKeyDown = TRUE;
  r.Event.KeyEvent.uChar.UnicodeChar = c;
  return r;
}

TEST_F(Console, BufferHasTheTerminalSizeAndAtLeastTheMinimum) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  ASSERT_TRUE(GetConsoleScreenBufferInfo(out, &info));
  EXPECT_EQ(100, info.dwSize.X);
  EXPECT_EQ(30, info.dwSize.Y);
  EXPECT_EQ(99, info.srWindow.Right) << "the window is the whole buffer";
  EXPECT_EQ(29, info.srWindow.Bottom);

  // Both sides are below the minimum, so each is raised separately: 60 columns become 80 and 10
  // rows become 25.
  conHeadlessResize(60, 10);
  ASSERT_TRUE(GetConsoleScreenBufferInfo(out, &info));
  EXPECT_EQ(80, info.dwSize.X) << "a small terminal shows the top-left part of a minimum buffer";
  EXPECT_EQ(25, info.dwSize.Y);
}

TEST_F(Console, WriteOutputClipsToTheBufferAndReportsTheRegionWritten) {
  CHAR_INFO cells[4];
  for (int i = 0; i < 4; ++i) cells[i] = {{WCHAR(u'a' + i)}, 0x1F};
  // Columns 98 to 101 are asked for but the last one is 99, so only a and b are written and Right
  // comes back as 99.
  SMALL_RECT region{98, 29, 101, 29};
  ASSERT_TRUE(WriteConsoleOutputW(out, cells, {4, 1}, {0, 0}, &region));
  EXPECT_EQ(98, region.Left);
  EXPECT_EQ(99, region.Right);
  EXPECT_EQ(u"ab", row(29, 98, 2));
  EXPECT_EQ(0x1F, cell(99, 29).Attributes);

  // The region has to be set again because the call before stored the clipped one in it. Starting
  // at source cell 1 skips a, so b, c and d go to columns 10 to 12.
  region = {10, 5, 12, 5};
  ASSERT_TRUE(WriteConsoleOutputW(out, cells, {4, 1}, {1, 0}, &region)) << "from the second source cell";
  EXPECT_EQ(u"bcd", row(5, 10, 3));
}

TEST_F(Console, FillsWrapToTheNextRowsAndStopAtTheEnd) {
  DWORD written = 0;
  // Columns 98 and 99 take two of the five characters, which leaves three for row 1.
  ASSERT_TRUE(FillConsoleOutputCharacterW(out, u'x', 5, {98, 0}, &written));
  EXPECT_EQ(5u, written);
  EXPECT_EQ(u"xxx", row(1, 0, 3)) << "three cells continue on the next row";
  ASSERT_TRUE(FillConsoleOutputCharacterW(out, u'y', 1000, {90, 29}, &written));
  EXPECT_EQ(10u, written) << "stops at the end of the buffer";
  // Column 100 is one past the last, and a start outside the buffer is an error, not a fill of
  // zero cells.
  EXPECT_FALSE(FillConsoleOutputAttribute(out, 0x20, 1, {100, 0}, &written));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
}

TEST_F(Console, AttributeFillKeepsWideCharactersWhole) {
  DWORD written;
  ASSERT_TRUE(WriteConsoleW(out, u"\u4E00", 1, &written, nullptr));
  // The character covers two cells, and the flags that mark its halves share the attribute word
  // with the colours. The fill must replace the colours and leave those flags alone.
  ASSERT_TRUE(FillConsoleOutputAttribute(out, 0x4E, 2, {0, 0}, &written));
  EXPECT_EQ(0x4E | COMMON_LVB_LEADING_BYTE, cell(0, 0).Attributes);
  EXPECT_EQ(0x4E | COMMON_LVB_TRAILING_BYTE, cell(1, 0).Attributes);
}

TEST_F(Console, ProcessedTextAtTheCursor) {
  DWORD written;
  // After ab the return goes to column 0 and c replaces a; the tab blanks columns 1 to 7, b
  // included, and d lands in column 8. The newline starts row 1 at column 0, where the wide
  // character takes columns 0 and 1. Backspace moves from column 2 to 1, so z replaces the second
  // half, and the last character only beeps.
  std::u16string text = u"ab\rc\td\n\u4E00\bz\a";
  ASSERT_TRUE(WriteConsoleW(out, text.data(), DWORD(text.size()), &written, nullptr));
  EXPECT_EQ(u"c       d", row(0, 0, 9)) << "the tab fills up to the next stop";
  EXPECT_EQ(u'\u4E00', cell(0, 1).Char.UnicodeChar);
  EXPECT_EQ(u'z', cell(1, 1).Char.UnicodeChar) << "backspace steps back one cell";
  EXPECT_EQ(1u, conHeadlessBeeps());

  // The cursor stands in column 2 after z, which is where the unprocessed return is stored.
  ASSERT_TRUE(SetConsoleMode(out, 0));
  ASSERT_TRUE(WriteConsoleW(out, u"\r", 1, &written, nullptr));
  EXPECT_EQ(u'\r', cell(2, 1).Char.UnicodeChar) << "without processed output a control is a character";
}

TEST_F(Console, ProgramsOwnTerminalSequencesBecomeState) {
  DWORD mode = 0;
  ASSERT_TRUE(GetConsoleMode(out, &mode));
  ASSERT_TRUE(SetConsoleMode(out, mode | 5)) << "processed output and terminal sequences are accepted";
  DWORD written;
  // The first piece breaks off inside a sequence that the second completes, so the parser has to
  // keep its state between calls. Of both pieces only x is text; a lost state would show the rest
  // of the sequence as characters.
  const char seq1[] = "\x1b[?1049h\x1b[?25l\x1b[3";
  const char seq2[] = " q\x1b[31mx\x1b]2;t\x07";
  ASSERT_TRUE(WriteConsoleA(out, seq1, DWORD(sizeof seq1 - 1), &written, nullptr));
  ASSERT_TRUE(WriteConsoleA(out, seq2, DWORD(sizeof seq2 - 1), &written, nullptr)) << "split over two calls";
  EXPECT_TRUE(conAlternateScreenOn());
  CONSOLE_CURSOR_INFO ci{};
  ASSERT_TRUE(GetConsoleCursorInfo(out, &ci));
  EXPECT_FALSE(ci.bVisible);
  EXPECT_EQ(u"x ", row(0, 0, 2)) << "unknown sequences are dropped, never shown";
  ASSERT_TRUE(WriteConsoleA(out, "\x1b[?1049l", 8, &written, nullptr));
  EXPECT_FALSE(conAlternateScreenOn());
}

TEST_F(Console, CursorAndSizeCallsRefuseWhatTheConsoleWould) {
  EXPECT_FALSE(SetConsoleCursorPosition(out, {100, 0}));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
  // A cursor size is a percentage from 1 to 100, so 0 is refused even though the cursor is
  // visible.
  CONSOLE_CURSOR_INFO ci{0, TRUE};
  EXPECT_FALSE(SetConsoleCursorInfo(out, &ci));
  EXPECT_TRUE(SetConsoleScreenBufferSize(out, {100, 30})) << "the terminal's own size";
  EXPECT_FALSE(SetConsoleScreenBufferSize(out, {120, 30}));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
  // A window smaller than the buffer is accepted. Right is inclusive, so 100 would need a 101st
  // column and is refused.
  SMALL_RECT window{0, 0, 95, 24};
  EXPECT_TRUE(SetConsoleWindowInfo(out, TRUE, &window));
  window.Right = 100;
  EXPECT_FALSE(SetConsoleWindowInfo(out, TRUE, &window));
  COORD largest = GetLargestConsoleWindowSize(out);
  EXPECT_EQ(100, largest.X);
  EXPECT_EQ(30, largest.Y);
}

TEST_F(Console, ScreenBuffersAreHandlesOfTheirOwn) {
  HANDLE own = CreateConsoleScreenBuffer(0xC0000000, 3, nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, own);
  DWORD written;
  ASSERT_TRUE(FillConsoleOutputCharacterW(own, u'o', 1, {0, 0}, &written));
  EXPECT_EQ(u' ', cell(0, 0).Char.UnicodeChar) << "the standard buffer is another one";
  EXPECT_TRUE(SetConsoleActiveScreenBuffer(own));
  // The new size must reach a buffer made by the program too, not just the standard one.
  conHeadlessResize(120, 40);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  ASSERT_TRUE(GetConsoleScreenBufferInfo(own, &info));
  EXPECT_EQ(120, info.dwSize.X) << "every buffer follows the terminal";
  EXPECT_TRUE(CloseHandle(own));
  // The closed handle must stop working at once, with an error that names the handle, not fall
  // back to another buffer.
  EXPECT_FALSE(FillConsoleOutputCharacterW(own, u'o', 1, {0, 0}, &written));
  EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
  EXPECT_FALSE(WriteConsoleInputW(out, nullptr, 0, &written)) << "an output handle is no input";
}

TEST_F(Console, ResizeQueuesOneEventWithTheNewSize) {
  DWORD n = 0;
  conHeadlessResize(100, 30);
  ASSERT_TRUE(GetNumberOfConsoleInputEvents(in, &n));
  EXPECT_EQ(0u, n) << "the same size is no event";
  // The event must be in the queue when the resize returns, because the read that follows waits
  // for as long as the queue is empty.
  conHeadlessResize(132, 43);
  INPUT_RECORD r{};
  ASSERT_TRUE(ReadConsoleInputW(in, &r, 1, &n));
  EXPECT_EQ(WINDOW_BUFFER_SIZE_EVENT, r.EventType);
  EXPECT_EQ(132, r.Event.WindowBufferSizeEvent.dwSize.X);
  EXPECT_EQ(43, r.Event.WindowBufferSizeEvent.dwSize.Y);
}

TEST_F(Console, InputQueuePeekReadFlushAndWait) {
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(in, 10));
  INPUT_RECORD keys[2] = {key(u'a'), key(u'b')};
  DWORD n = 0;
  ASSERT_TRUE(WriteConsoleInputW(in, keys, 2, &n));
  INPUT_RECORD got[4]{};
  // Peeking copies both records and removes none, so the read after it still starts with a. That
  // read takes one record and leaves b for the flush to discard.
  ASSERT_TRUE(PeekConsoleInputW(in, got, 4, &n));
  EXPECT_EQ(2u, n);
  ASSERT_TRUE(ReadConsoleInputW(in, got, 1, &n));
  EXPECT_EQ(u'a', got[0].Event.KeyEvent.uChar.UnicodeChar);
  ASSERT_TRUE(FlushConsoleInputBuffer(in));
  ASSERT_TRUE(GetNumberOfConsoleInputEvents(in, &n));
  EXPECT_EQ(0u, n);

  // A record written by another thread wakes a blocked reader.
  std::thread writer([this] {
    INPUT_RECORD k = key(u'z');
    DWORD w;
    WriteConsoleInputW(in, &k, 1, &w);
  });
  // Room for four records does not mean waiting for four: the call returns with the one that
  // arrived. The result is the same whether the writer runs before or after the read begins.
  ASSERT_TRUE(ReadConsoleInputW(in, got, 4, &n));
  writer.join();
  EXPECT_EQ(1u, n);
  EXPECT_EQ(u'z', got[0].Event.KeyEvent.uChar.UnicodeChar);
}

// The headless console tells when a reader waits without a time limit on an empty queue; a timed
// wait does not count, and the signal ends once a record arrives.
TEST_F(Console, TellsWhenAReaderWaitsForInput) {
  EXPECT_FALSE(conHeadlessReaderWaiting());
  std::thread timed([this] { (void)WaitForSingleObject(in, 50); });
  timed.join();
  EXPECT_FALSE(conHeadlessReaderWaiting());
  // One pass blocks in a read, the other in an unlimited wait on the handle. The record is written
  // only once the reader is reported as waiting, so the signal is seen on before it is checked to
  // be off.
  for (bool readCall : {true, false}) {
    std::thread reader([this, readCall] {
      INPUT_RECORD got{};
      DWORD n = 0;
      if (readCall)
        ReadConsoleInputW(in, &got, 1, &n);
      else
        (void)WaitForSingleObject(in, INFINITE);
    });
    while (!conHeadlessReaderWaiting()) std::this_thread::yield();
    INPUT_RECORD k = key(u'q');
    DWORD w;
    WriteConsoleInputW(in, &k, 1, &w);
    reader.join();
    EXPECT_FALSE(conHeadlessReaderWaiting()) << readCall;
    // The read takes the record but the wait leaves it queued. With the passes in the other order,
    // a leftover record would let the read return at once, and the loop above could wait forever
    // for its signal.
    FlushConsoleInputBuffer(in);
  }
}

TEST_F(Console, ToUnicodeAnswersTheCharacterOfThePacketRecordRead) {
  INPUT_RECORD packet = key(0x20AC);
  packet.Event.KeyEvent.wVirtualKeyCode = VK_PACKET;
  DWORD n = 0;
  ASSERT_TRUE(WriteConsoleInputW(in, &packet, 1, &n));
  // On a thread of its own: the character is remembered per reading thread.
  std::thread reader([this] {
    BYTE state[256] = {};
    WCHAR text[2] = {};
    INPUT_RECORD got{};
    DWORD read = 0;
    // The read must come first and on this same thread: ToUnicode is given only VK_PACKET, which
    // names no character, so the answer comes from the record read here.
    ASSERT_TRUE(ReadConsoleInputW(in, &got, 1, &read));
    EXPECT_EQ(1, ToUnicode(VK_PACKET, 0, state, text, 2, 0));
    EXPECT_EQ(0x20AC, text[0]);
  });
  reader.join();
}

TEST_F(Console, TitleAndPalette) {
  ASSERT_TRUE(SetConsoleTitleW(u"QDR64"));
  // Room for three characters and the terminator, so QDR64 is cut to QDR and the returned count
  // leaves the terminator out.
  WCHAR title[4];
  EXPECT_EQ(3u, GetConsoleTitleW(title, 4));
  EXPECT_EQ(std::u16string(u"QDR"), title);

  CONSOLE_SCREEN_BUFFER_INFOEX ex{};
  ex.cbSize = sizeof ex;
  ASSERT_TRUE(GetConsoleScreenBufferInfoEx(out, &ex));
  EXPECT_EQ(0x00FFFFFFu, ex.ColorTable[15]);
  // The whole structure is read, changed in one entry and written back, so the other settings keep
  // their values. Three different colour bytes would also reveal a swapped order, which white
  // cannot.
  ex.ColorTable[15] = 0x00102030;
  ASSERT_TRUE(SetConsoleScreenBufferInfoEx(out, &ex));
  CONSOLE_SCREEN_BUFFER_INFOEX back{};
  back.cbSize = sizeof back;
  ASSERT_TRUE(GetConsoleScreenBufferInfoEx(out, &back));
  EXPECT_EQ(0x00102030u, back.ColorTable[15]);
}

TEST_F(Console, TaskbarStatesBecomeTerminalProgressStates) {
  const struct {
    DWORD state;
    int osc;
  } cases[] = {{TBPF_NORMAL, 1}, {TBPF_ERROR, 2}, {TBPF_INDETERMINATE, 3}, {TBPF_PAUSED, 4}, {TBPF_NOPROGRESS, 0}};
  TermScreen screen;
  for (const auto& c : cases) {
    // 30 of 120 is 25 per cent. The same numbers are passed for the state without progress, which
    // must still report 0.
    conSetTaskbarProgress(c.state, 30, 120);
    conmodel::snapshot(screen);
    EXPECT_EQ(c.osc, screen.progressState) << c.state;
    EXPECT_EQ(c.osc ? 25 : 0, screen.progressPercent) << c.state;
  }
}

BOOL handledFirst(DWORD) { return TRUE; }
// A control handler is a plain function without a context argument, so its count has to live
// outside the test, which sets it back to 0 first.
int calls = 0;
BOOL counting(DWORD) {
  ++calls;
  return FALSE;
}

// The terminal is the console's window: maximising and restoring it ask the terminal, once each
// time the state changes.
TEST_F(Console, MaximisingTheWindowAsksTheTerminal) {
  // Records the maximise requests in their order and ignores everything else the model asks of its
  // backend.
  struct WindowOps : conmodel::Backend {
    void screenChanged() override {}
    void alternateScreen(bool) override {}
    void mouseInput(bool) override {}
    void requestSize(SHORT, SHORT) override {}
    void flushInput() override {}
    void waitForEnter() override {}
    void copyToClipboard(const std::string&) override {}
    void requestMaximised(bool on) override { asked.push_back(on ? "maximise" : "restore"); }
    std::vector<std::string> asked;
  } ops;
  // The model holds a plain pointer to a local object, so the old backend must be back before the
  // test ends. Only non-fatal checks stand in between, so no early return can skip that.
  conmodel::Backend* before = conmodel::model().backend;
  conmodel::model().backend = &ops;
  HWND window = GetConsoleWindow();
  EXPECT_FALSE(IsZoomed(window));
  EXPECT_TRUE(ShowWindow(window, SW_MAXIMIZE));
  EXPECT_TRUE(IsZoomed(window));
  // The window is already maximised, so this call adds no request and the list ends with two
  // entries, not three.
  ShowWindow(window, SW_MAXIMIZE);
  ShowWindow(window, SW_RESTORE);
  EXPECT_FALSE(IsZoomed(window));
  conmodel::model().backend = before;
  EXPECT_EQ((std::vector<std::string>{"maximise", "restore"}), ops.asked);
}

TEST_F(Console, ControlHandlersRunLastAddedFirstUntilOneHandles) {
  calls = 0;
  ASSERT_TRUE(SetConsoleCtrlHandler(counting, TRUE));
  EXPECT_FALSE(conRaiseCtrlEvent(CTRL_CLOSE_EVENT));
  EXPECT_EQ(1, calls);
  // Added later, so it is asked first; its TRUE ends the chain and the count stays at 1.
  ASSERT_TRUE(SetConsoleCtrlHandler(handledFirst, TRUE));
  EXPECT_TRUE(conRaiseCtrlEvent(CTRL_C_EVENT));
  EXPECT_EQ(1, calls) << "the later handler answered";
  ASSERT_TRUE(SetConsoleCtrlHandler(handledFirst, FALSE));
  EXPECT_FALSE(SetConsoleCtrlHandler(handledFirst, FALSE)) << "removed once";
}

TEST(CharWidth, WideCombiningAndControls) {
  EXPECT_EQ(1, conCharWidth(u'a'));
  EXPECT_EQ(2, conCharWidth(0x4E00));
  EXPECT_EQ(2, conCharWidth(0x1F600));
  EXPECT_EQ(0, conCharWidth(0x0301));
  EXPECT_EQ(1, conCharWidth(0x07)) << "a control is drawn as a picture";
  EXPECT_EQ(1, conCharWidth(0x2500)) << "box drawing is narrow";
  // This width is per UTF-16 unit: the two halves of a pair give 1 + 1, the same 2 cells as the
  // whole character above.
  EXPECT_EQ(2, conCellWidth(0x4E00));
  EXPECT_EQ(1, conCellWidth(0xD83D)) << "each half of a pair takes one cell";
}

// Over every UTF-16 unit: what a cell shows takes the cells the character takes (the fitting code
// counts the name's own characters), shows the same when shown again (the renderer shows what the
// primitives already turned), and is never a character the terminal would act on.
TEST(ShownChar, KeepsTheCellsAndIsNeverAControl) {
  // The counter is wider than 16 bits because a 16-bit one would wrap from 0xFFFF to 0 and never
  // end the loop. Zero is left out since it stays zero, which the control check would reject.
  for (char32_t u = 1; u <= 0xFFFF; ++u) {
    const WCHAR c = WCHAR(u), shown = conShownChar(c);
    ASSERT_EQ(conCellWidth(c), conCellWidth(shown)) << "U+" << std::hex << int(u);
    ASSERT_EQ(shown, conShownChar(shown)) << "U+" << std::hex << int(u);
    const bool control = shown < 0x20 || (shown >= 0x7F && shown <= 0x9F);
    const bool bidi = shown == 0x061C || shown == 0x200E || shown == 0x200F || (shown >= 0x202A && shown <= 0x202E) ||
                      (shown >= 0x2066 && shown <= 0x2069) || shown == 0xFEFF;
    ASSERT_FALSE(control || bidi) << "U+" << std::hex << int(u);
  }
  EXPECT_EQ(0, conShownChar(0)) << "an empty cell stays empty (drawn blank)";
  EXPECT_EQ(u'\u263A', conShownChar(0x01));
  // 0xF022 is 0xF000 + 0x22, the code of the quotation mark, and is shown as that. 0xF041 has the
  // same form for A but stays as it is, so the offset alone does not decide.
  EXPECT_EQ(u'"', conShownChar(0xF022));
  EXPECT_EQ(0xF041, conShownChar(0xF041)) << "no stand-in for 'A'";
}

}  // namespace
