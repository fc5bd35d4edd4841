/*
 * Takes the terminal over for drawing and hands it back, with escape sequences for the switch and
 * console calls for the rest. The first open saves the input mode and hides the cursor; further
 * opens only clear and redraw. Closing undoes this and resets gScreenOpen, so the pair can be
 * repeated around another program's run.
 */
#include "qshell/screen.h"

#include <string>
#include <vector>

#include "platform/console.h"

namespace {

bool gScreenOpen = false;
DWORD gInputMode = 0;  // the input mode before the screen was taken

// Both flags are needed for the terminal to act on the sequence; the caller's output mode is put
// back afterwards.
void sendSequence(HANDLE out, const char* sequence) {
  DWORD mode = 0;
  GetConsoleMode(out, &mode);
  SetConsoleMode(out, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  DWORD written;
  WriteConsoleA(out, sequence, DWORD(std::char_traits<char>::length(sequence)), &written, nullptr);
  SetConsoleMode(out, mode);
}

}  // namespace

void shellOpenScreen(std::u16string_view topRow) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  // Saving again while open would overwrite gInputMode with the screen's own mode.
  if (!gScreenOpen) {
    sendSequence(out, "\x1b[?1049h");
    GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &gInputMode);
    SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), ENABLE_MOUSE_INPUT | ENABLE_EXTENDED_FLAGS);
    CONSOLE_CURSOR_INFO cursor{25, FALSE};
    SetConsoleCursorInfo(out, &cursor);
    gScreenOpen = true;
  }
  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(out, &info);
  DWORD cells = DWORD(info.dwSize.X) * DWORD(info.dwSize.Y), written = 0;
  FillConsoleOutputCharacterW(out, u' ', cells, COORD{0, 0}, &written);
  FillConsoleOutputAttribute(out, 0x07, cells, COORD{0, 0}, &written);
  std::vector<CHAR_INFO> row(size_t(info.dwSize.X), CHAR_INFO{});
  for (size_t i = 0; i < row.size(); ++i) {
    // A longer path is cut at the right edge, a shorter one padded.
    row[i].Char.UnicodeChar = i < topRow.size() ? topRow[i] : u' ';
    row[i].Attributes = 0x70;
  }
  SMALL_RECT region{0, 0, SHORT(info.dwSize.X - 1), 0};
  WriteConsoleOutputW(out, row.data(), COORD{info.dwSize.X, 1}, COORD{0, 0}, &region);
}

void shellCloseScreen() {
  // Without a prior open there is no saved mode to restore.
  if (!gScreenOpen) return;
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  sendSequence(out, "\x1b[?1049l");
  CONSOLE_CURSOR_INFO cursor{25, TRUE};
  SetConsoleCursorInfo(out, &cursor);
  SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), gInputMode);
  gScreenOpen = false;
}
