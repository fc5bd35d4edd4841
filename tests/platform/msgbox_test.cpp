// MessageBoxW: a framed box on the console while it is up, answered by keys, the covered cells
// put back; standard error while it is not.
#include "platform/msgbox.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "platform/keylayout.h"
#include "platform/wstr.h"

namespace {

void sendVt(const char* sequence) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  SetConsoleMode(out, ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  DWORD written;
  WriteConsoleA(out, sequence, DWORD(strlen(sequence)), &written, nullptr);
}

// The trailing blanks are cut, so expected rows need only their leading ones. The width of 80
// matches conHeadlessReset(80, 25).
std::u16string rowText(SHORT row) {
  std::u16string text(80, u' ');
  DWORD read = 0;
  ReadConsoleOutputCharacterW(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), 80, COORD{0, row}, &read);
  while (!text.empty() && text.back() == u' ') text.pop_back();
  return text;
}

// Queues a key press only; no release follows it.
void key(WORD vk, WCHAR c) {
  INPUT_RECORD rec{};
  rec.EventType = KEY_EVENT;
  rec.Event.KeyEvent.bKeyDown = TRUE;
  rec.Event.KeyEvent.wVirtualKeyCode = vk;
  rec.Event.KeyEvent.uChar.UnicodeChar = c;
  DWORD written;
  WriteConsoleInputW(GetStdHandle(STD_INPUT_HANDLE), &rec, 1, &written);
}

// Gives up after ten seconds without failing, so that a box which never reads shows up in the
// caller's expectations.
void waitForReader() {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!conHeadlessReaderWaiting() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(MessageBox, OnTheConsoleKeysAnswerAndTheCellsComeBack) {
  struct Case {
    UINT type;
    std::vector<std::pair<WORD, WCHAR>> keys;
    int answer;
  };
  // With Yes and No, keys that mean neither are passed over: x and F1 leave the box up until Y.
  // With OK alone, x already answers.
  const Case cases[] = {
      {MB_YESNO, {{'Y', u'y'}}, IDYES},
      {MB_YESNO, {{VK_RETURN, 13}}, IDYES},
      {MB_YESNO, {{'N', u'N'}}, IDNO},
      {MB_YESNO, {{VK_ESCAPE, 27}}, IDNO},
      {MB_YESNO, {{'X', u'x'}, {VK_F1, 0}, {'Y', u'Y'}}, IDYES},
      {MB_OK, {{'X', u'x'}}, IDOK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    conHeadlessReset(80, 25);
    // The alternate screen makes the box go to the console; the test below leaves this step out
    // and gets standard error.
    sendVt("\x1b[?1049h");
    std::vector<CHAR_INFO> cells;
    for (WCHAR ch : std::u16string(u"underneath")) cells.push_back(CHAR_INFO{{ch}, 0x07});
    // Ten cells for ten letters, columns 35 to 44 of row 12, which the box's blank row will cover.
    SMALL_RECT region{35, 12, 44, 12};
    WriteConsoleOutputW(GetStdHandle(STD_OUTPUT_HANDLE), cells.data(), COORD{10, 1}, COORD{0, 0}, &region);
    // MessageBoxW blocks until a key answers it, so it runs on its own thread while this one looks
    // at the screen and types.
    auto answer = std::async(std::launch::async,
                             [&] { return MessageBoxW(nullptr, u"Wipe the disk?\nfor good", u"Question", c.type); });
    // Reading the rows sooner could catch the screen before the box is drawn.
    waitForReader();
    // Two text rows, a blank row and the buttons, centred.
    EXPECT_EQ(rowText(9), u"                               ┌─── Question ───┐");
    // The box is 18 cells wide, so it starts at column (80 - 18) / 2 = 31.
    EXPECT_EQ(rowText(10), u"                               │ Wipe the disk? │");
    EXPECT_EQ(rowText(11), u"                               │ for good       │");
    EXPECT_EQ(rowText(13), c.type == MB_YESNO ? u"                               │ Yes  No        │"
                                              : u"                               │ OK             │");
    for (auto [vk, ch] : c.keys) key(vk, ch);
    // get() waits for MessageBoxW to return, so the covered cells are back before row 12 is read.
    EXPECT_EQ(answer.get(), c.answer);
    EXPECT_EQ(rowText(12), u"                                   underneath");
  }
}

TEST(MessageBox, WithoutTheConsoleTheTextGoesToStandardError) {
  conHeadlessReset(80, 25);
  testing::internal::CaptureStderr();
  // The byte 0xFF is not UTF-8, yet it must come out of the wide text as the same byte.
  EXPECT_EQ(MessageBoxW(nullptr, lineFromHost("Error code: [5]\n[/tmp/bad\xff]").c_str(), u"QSHELL Error", MB_OK), IDOK);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "QSHELL Error: Error code: [5]\n[/tmp/bad\xff]\n");
}

}  // namespace
