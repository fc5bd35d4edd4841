// Console set-up at start, the title, the palette entry, the control handler, and the restore
// that every way out of the program goes through.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/handles.h"
#include "platform/wstr.h"
#include "ui/hooks.h"
#include "ui/screen.h"

// Takes the console over at the start and gives it back at the end. conInit records the window
// size, colours, cursor and, if the option asks for it, the contents of the start screen in these
// globals; conRestore reads them back, so it depends on conInit having run. The options have to be
// set before conInit and keep their fKeepStartScreen value until conRestore, as both branch on it.
// Both also go through conAltScreen, which tracks the current screen in gfAltScreen. The title,
// palette and foreground helpers work on the same handles in between.
int gfTerminal = 0;
HWND ghConWnd = nullptr;
HANDLE ghConOutOrig = nullptr;
HANDLE ghConIn = nullptr;
CONSOLE_SCREEN_BUFFER_INFO gcsbiStart{};
BYTE gbAttrStart = 0x07;
WORD gnRowsStart = 0;
WORD gnColsStart = 0;
RECT grcWindowStart{};
CHAR_INFO* gpStartScreen1 = nullptr;
CHAR_INFO* gpStartScreen2 = nullptr;
int gfAltScreen = 0;
HANDLE ghAltScreenBuf = nullptr;
WCHAR gszTitle[255];
CONSOLEOPTIONS gConsoleOptions;
UINT gnViewCodePage = 0;

namespace {

// The start screen is kept in two pieces when it has more than this many rows.
constexpr int kFirstPieceRows = 200;

}  // namespace

void uiSetConsoleOptions(const CONSOLEOPTIONS& options) { gConsoleOptions = options; }

void uiSetViewCodePage(UINT codePage) { gnViewCodePage = codePage; }

int conDetectHost() {
  // The console is the terminal the program runs in: its one window is always found, and the
  // program always drives it with terminal sequences, "/CONHOST" or not.
  ghConWnd = GetConsoleWindow();
  gfTerminal = 1;
  if (gConsoleOptions.fDebug) std::printf("Running under: %s\n", conTerminalName().c_str());
  return gfTerminal;
}

void conInit() {
  // The terminal decides the size: the largest that fits is the window's own.
  WORD rows = 0x7fff, cols = 0x7fff;
  ghConWnd = GetConsoleWindow();
  GetWindowRect(ghConWnd, &grcWindowStart);
  // No path is known yet, so the path parts of the title stay out.
  conSetTitle(nullptr);

  ghConOut = ghConOutOrig = GetStdHandle(STD_OUTPUT_HANDLE);
  GetConsoleScreenBufferInfo(ghConOut, &gcsbiStart);
  gbAttrStart = BYTE(gcsbiStart.wAttributes);
  // The window rectangle includes its last row and column, hence the + 1: Top 0 and Bottom 24 are
  // 25 rows.
  gnRows = gnRowsStart = WORD(gcsbiStart.srWindow.Bottom - gcsbiStart.srWindow.Top + 1);
  gnCols = gnColsStart = WORD(gcsbiStart.srWindow.Right - gcsbiStart.srWindow.Left + 1);

  // The copy has to be made before the resize and the switch to the alternate screen below. It
  // covers the whole buffer, not just the visible window.
  if (gConsoleOptions.fKeepStartScreen) {
    WORD lastRow = WORD(gcsbiStart.dwSize.Y - 1), lastCol = WORD(gcsbiStart.dwSize.X - 1);
    // A buffer of 300 rows is kept as rows 0 to 199 and 200 to 299. conRestore makes the same
    // split from the same gcsbiStart.
    if (gcsbiStart.dwSize.Y > kFirstPieceRows) {
      gpStartScreen1 = conSaveConsoleRect(0, 0, kFirstPieceRows - 1, lastCol);
      gpStartScreen2 = conSaveConsoleRect(kFirstPieceRows, 0, lastRow, lastCol);
    } else {
      gpStartScreen1 = conSaveConsoleRect(0, 0, lastRow, lastCol);
    }
  }

  conResizeScreen(rows, cols, 1, 0);
  // With mode 0 the console neither acts on control characters nor wraps at the line end.
  // conAltScreen therefore turns on the flags it needs for its own sequence.
  SetConsoleMode(ghConOut, 0);
  conAltScreen(1);
  if (!gnViewCodePage) gnViewCodePage = 1;
  // memset and sizeof both count bytes, so these two lines hold only while gszHLine is an array of
  // single-byte characters.
  std::memset(gszHLine, 0xC4, sizeof gszHLine - 1);
  gszHLine[sizeof gszHLine - 1] = 0;
}

void conAltScreen(int on) {
  // Once a switch was made on one screen buffer, a call while another buffer is the current one
  // does nothing.
  if (ghAltScreenBuf && ghAltScreenBuf != ghConOut) return;
  // Asking for the screen already shown does nothing, so conRestore can call this even if the
  // switch at the start failed.
  if (bool(gfAltScreen) == bool(on)) return;
  DWORD mode;
  // If the console refuses terminal sequences, gfAltScreen stays as it was and the program goes on
  // in the main screen.
  if (!GetConsoleMode(ghConOut, &mode) ||
      !SetConsoleMode(ghConOut, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING))
    return;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  // These values stand in if the cursor cannot be queried.
  CONSOLE_CURSOR_INFO cursor{25, TRUE};
  GetConsoleScreenBufferInfo(ghConOut, &info);
  GetConsoleCursorInfo(ghConOut, &cursor);
  DWORD written;
  // Both sequences are 8 bytes long, so one length serves either way.
  WriteConsoleA(ghConOut, on ? "\x1b[?1049h" : "\x1b[?1049l", 8, &written, nullptr);
  // The mode, colours and cursor read before the switch are put back, so that the caller finds
  // them unchanged on the other screen.
  SetConsoleMode(ghConOut, mode);
  SetConsoleTextAttribute(ghConOut, info.wAttributes);
  SetConsoleCursorInfo(ghConOut, &cursor);
  SetConsoleCursorPosition(ghConOut, info.dwCursorPosition);
  ghAltScreenBuf = ghConOut;
  gfAltScreen = on ? 1 : 0;
  conWriteVT(cursor.bVisible ? "\x1b[?25h" : "\x1b[?25l");
}

void conRestore() {
  gfLeaving = 1;
  // The alternate screen is left first, so that the clearing and restoring below reach the main
  // screen.
  conAltScreen(0);
  WORD cursorRow = 0, cursorCol = 0;
  if (gConsoleOptions.fKeepStartScreen) {
    conClearScreen(gbAttrStart);
    // The start size comes back before the saved pieces, whose coordinates belong to the start
    // buffer.
    conResizeScreen(gnRowsStart, gnColsStart, 1, 0);
    gabTextAttr[1] = gbAttrStart;
    SetConsoleTextAttribute(ghConOut, gbAttrStart);
    WORD lastRow = WORD(gcsbiStart.dwSize.Y - 1), lastCol = WORD(gcsbiStart.dwSize.X - 1);
    if (gcsbiStart.dwSize.Y > kFirstPieceRows) {
      conRestoreRect(0, 0, kFirstPieceRows - 1, lastCol, gpStartScreen1);
      conRestoreRect(kFirstPieceRows, 0, lastRow, lastCol, gpStartScreen2);
    } else {
      conRestoreRect(0, 0, lastRow, lastCol, gpStartScreen1);
    }
    gpStartScreen1 = gpStartScreen2 = nullptr;
    cursorRow = WORD(gcsbiStart.dwCursorPosition.Y);
    cursorCol = WORD(gcsbiStart.dwCursorPosition.X);
  } else {
    ghConOut = ghConOutOrig;
    SetConsoleActiveScreenBuffer(ghConOut);
    gabTextAttr[1] = gbAttrStart;
    SetConsoleTextAttribute(ghConOut, gbAttrStart);
    conClearScreen(gbAttrStart);
  }
  // The cursor returns to its place in the restored start screen, or to the top left corner of a
  // cleared one.
  conSetCursorPos(cursorRow, cursorCol);
  conSetCursorMode(1);
  conResetCursorShape();
  // Control characters such as line feeds take effect again after the mode 0 set by conInit.
  SetConsoleMode(ghConOut, ENABLE_PROCESSED_OUTPUT);
  if (ghConIn) {
    (void)CloseHandle(ghConIn);
    // Cleared so that a second call does not close the handle twice.
    ghConIn = nullptr;
  }
}

// Builds the title from the configured part letters in their order, skipping unknown ones. With
// the parts P and T, the path C:\A and the text Main, P gives "C:\A -" and T adds a blank and the
// text: "C:\A - Main".
BOOL conSetTitle(const WCHAR* path) {
  constexpr size_t kLongest = 253;
  std::u16string title;
  bool hasPath = path && *path;
  int text = 0;
  for (int i = 0; i < gConsoleOptions.nTitleParts; ++i) {
    switch (gConsoleOptions.acTitleParts[i]) {
      case 'O':
      case 'P':
        if (!hasPath) break;
        if (!title.empty()) title += u" - ";
        title += path;
        if (i < 3 && i + 1 < gConsoleOptions.nTitleParts) title += u" -";
        break;
      case 'T':
        if (!title.empty()) title += u' ';
        // Each T takes the next configured text; once they are used up it adds at most a blank.
        if (text < gConsoleOptions.nTitleTexts) title += gConsoleOptions.aszTitleText[text++];
        break;
      case 'V':
        title += u" v";
        title += kProgramVersion;
        break;
      case 'Q':
        if (!title.empty()) title += u' ';
        title += u"Quadrl64";
        break;
      default: break;
    }
  }
  // A longer title becomes 254 characters with the cut mark at index 253; the closing zero at
  // index 254 then fills the last place of gszTitle.
  if (title.size() > kLongest) {
    title.resize(kLongest + 1);
    title[kLongest] = kCutMark;
  }
  // The title shows a path's characters as the screen's cells do.
  std::transform(title.begin(), title.end(), gszTitle, conShownChar);
  gszTitle[title.size()] = 0;
  return SetConsoleTitleW(gszTitle);
}

int conSelectionActive() {
  CONSOLE_SELECTION_INFO info{};
  return GetConsoleSelectionInfo(&info) && (info.dwFlags & CONSOLE_SELECTION_IN_PROGRESS) ? 1 : 0;
}

BOOL conSetPaletteEntry(int index, DWORD rgb, DWORD* old) {
  if (index < 0 || index > 15) return 0;
  CONSOLE_SCREEN_BUFFER_INFOEX info{};
  info.cbSize = sizeof info;
  if (!GetConsoleScreenBufferInfoEx(ghConOut, &info)) return 0;
  // The console keeps colours as 0xBBGGRR, while callers pass 0xRRGGBB: 0xFF8000 becomes 0x0080FF.
  // The swap is its own inverse, so it serves both directions.
  auto swapRedBlue = [](DWORD c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); };
  if (old) *old = swapRedBlue(info.ColorTable[index]);
  info.ColorTable[index] = swapRedBlue(rgb);
  // The get call reports the window one smaller than the set call expects.
  ++info.srWindow.Right;
  ++info.srWindow.Bottom;
  return SetConsoleScreenBufferInfoEx(ghConOut, &info);
}

void conBringToFront() {
  // A minimised window is left as it is.
  if (!ghConWnd || IsIconic(ghConWnd)) return;
  HWND root = GetAncestor(ghConWnd, GA_ROOTOWNER);
  if (!root) root = ghConWnd;
  if (GetForegroundWindow() != root) SetForegroundWindow(root);
}

// While gfTerminal is 0 the answer is 1; after conDetectHost it depends on ghConWnd alone.
int conHasWindow() { return !gfTerminal || ghConWnd ? 1 : 0; }

BOOL conCtrlHandler(DWORD ctrlType) {
  // TRUE marks Ctrl+C and Ctrl+Break as handled, so they do not end the program. For the other
  // events the hook has to finish its work before the return. Windows calls the handler on a
  // separate thread, so the hook runs alongside the main one.
  if (ctrlType == CTRL_C_EVENT || ctrlType == CTRL_BREAK_EVENT) return TRUE;
  if (gCoreHooks.consoleClosing) gCoreHooks.consoleClosing();
  return FALSE;  // not handled: the process ends
}
