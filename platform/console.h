// The console: an in-memory model of screen buffers (cells, cursor, text attribute, modes), the
// title, the 16-colour palette and one input queue of INPUT_RECORDs, offered through the Windows
// console calls the program is written against.
//
// Two back ends show the model. The headless one (the default) has no terminal: tests inject input
// records, read cells back, count beeps and set the size. The terminal one is attached once by
// conAttachTerminal: it owns /dev/tty, takes over its modes while the program writes its own
// "ESC[?1049h" and gives them back on "ESC[?1049l" and on every way out of the process, draws the
// active buffer by sending only changed cells, and feeds the input queue through the terminal
// input decoder (platform/keydecode.h).
//
// Invariants: every buffer has the terminal's size (at least 80 x 25); the window of a buffer is
// the whole buffer. All calls may be made from any thread: the model has one lock, the input
// queue another, and only the renderer writes to the terminal, under the output lock.
#pragma once

#include <string>
#include <string_view>

#include "platform/wintypes.h"

constexpr DWORD STD_INPUT_HANDLE = static_cast<DWORD>(-10);
constexpr DWORD STD_OUTPUT_HANDLE = static_cast<DWORD>(-11);
constexpr DWORD STD_ERROR_HANDLE = static_cast<DWORD>(-12);
constexpr DWORD CONSOLE_TEXTMODE_BUFFER = 1;

// Output modes.
constexpr DWORD ENABLE_PROCESSED_OUTPUT = 0x0001;
constexpr DWORD ENABLE_WRAP_AT_EOL_OUTPUT = 0x0002;
constexpr DWORD ENABLE_VIRTUAL_TERMINAL_PROCESSING = 0x0004;
// Input modes.
constexpr DWORD ENABLE_PROCESSED_INPUT = 0x0001;
constexpr DWORD ENABLE_LINE_INPUT = 0x0002;
constexpr DWORD ENABLE_ECHO_INPUT = 0x0004;
constexpr DWORD ENABLE_WINDOW_INPUT = 0x0008;
constexpr DWORD ENABLE_MOUSE_INPUT = 0x0010;
constexpr DWORD ENABLE_INSERT_MODE = 0x0020;
constexpr DWORD ENABLE_QUICK_EDIT_MODE = 0x0040;
constexpr DWORD ENABLE_EXTENDED_FLAGS = 0x0080;

// Console control events.
constexpr DWORD CTRL_C_EVENT = 0;
constexpr DWORD CTRL_BREAK_EVENT = 1;
constexpr DWORD CTRL_CLOSE_EVENT = 2;
constexpr DWORD CTRL_LOGOFF_EVENT = 5;
constexpr DWORD CTRL_SHUTDOWN_EVENT = 6;

constexpr UINT MB_OK = 0x00000000;

// Taskbar progress states.
constexpr DWORD TBPF_NOPROGRESS = 0;
constexpr DWORD TBPF_INDETERMINATE = 0x1;
constexpr DWORD TBPF_NORMAL = 0x2;
constexpr DWORD TBPF_ERROR = 0x4;
constexpr DWORD TBPF_PAUSED = 0x8;

using COLORREF = DWORD;  // 0x00BBGGRR

struct CONSOLE_CURSOR_INFO {
  DWORD dwSize;  // 1..100 percent of the cell
  BOOL bVisible;
};
struct CONSOLE_SCREEN_BUFFER_INFO {
  COORD dwSize;
  COORD dwCursorPosition;
  WORD wAttributes;
  SMALL_RECT srWindow;
  COORD dwMaximumWindowSize;
};
struct CONSOLE_SCREEN_BUFFER_INFOEX {
  ULONG cbSize;
  COORD dwSize;
  COORD dwCursorPosition;
  WORD wAttributes;
  SMALL_RECT srWindow;
  COORD dwMaximumWindowSize;
  WORD wPopupAttributes;
  BOOL bFullscreenSupported;
  COLORREF ColorTable[16];
};
struct CONSOLE_SELECTION_INFO {
  DWORD dwFlags;
  COORD dwSelectionAnchor;
  SMALL_RECT srSelection;
};
constexpr DWORD CONSOLE_SELECTION_IN_PROGRESS = 0x0001;

using PHANDLER_ROUTINE = BOOL (*)(DWORD ctrlType);

// ---- Handles and buffers ----
HANDLE GetStdHandle(DWORD nStdHandle);
[[nodiscard]] HANDLE CreateConsoleScreenBuffer(DWORD desiredAccess, DWORD shareMode, const void* securityAttributes,
                                 DWORD flags, LPVOID screenBufferData);
BOOL SetConsoleActiveScreenBuffer(HANDLE hConsoleOutput);

// ---- Cells ----
BOOL WriteConsoleOutputW(HANDLE hConsoleOutput, const CHAR_INFO* buffer, COORD bufferSize, COORD bufferCoord,
                         SMALL_RECT* writeRegion);
BOOL ReadConsoleOutputW(HANDLE hConsoleOutput, CHAR_INFO* buffer, COORD bufferSize, COORD bufferCoord,
                        SMALL_RECT* readRegion);
BOOL ReadConsoleOutputCharacterW(HANDLE hConsoleOutput, LPWSTR character, DWORD length, COORD readCoord,
                                 DWORD* numberRead);
BOOL FillConsoleOutputCharacterW(HANDLE hConsoleOutput, WCHAR character, DWORD length, COORD writeCoord,
                                 DWORD* numberWritten);
BOOL FillConsoleOutputAttribute(HANDLE hConsoleOutput, WORD attribute, DWORD length, COORD writeCoord,
                                DWORD* numberWritten);
// Text at the cursor. With ENABLE_PROCESSED_OUTPUT, CR, LF, BS, BEL and TAB act; with
// ENABLE_VIRTUAL_TERMINAL_PROCESSING, "ESC[?25h/l", "ESC[Ps q" and "ESC[?1049h/l" become model
// state and other sequences are dropped. WriteConsoleA takes UTF-8 (the ANSI code page).
BOOL WriteConsoleW(HANDLE hConsoleOutput, const void* buffer, DWORD charsToWrite, DWORD* charsWritten,
                   LPVOID reserved);
BOOL WriteConsoleA(HANDLE hConsoleOutput, const void* buffer, DWORD charsToWrite, DWORD* charsWritten,
                   LPVOID reserved);

// ---- Cursor, attribute, modes, geometry ----
BOOL SetConsoleCursorPosition(HANDLE hConsoleOutput, COORD position);
BOOL GetConsoleCursorInfo(HANDLE hConsoleOutput, CONSOLE_CURSOR_INFO* info);
BOOL SetConsoleCursorInfo(HANDLE hConsoleOutput, const CONSOLE_CURSOR_INFO* info);
BOOL SetConsoleTextAttribute(HANDLE hConsoleOutput, WORD attributes);
BOOL GetConsoleMode(HANDLE hConsoleHandle, DWORD* mode);
BOOL SetConsoleMode(HANDLE hConsoleHandle, DWORD mode);
BOOL GetConsoleScreenBufferInfo(HANDLE hConsoleOutput, CONSOLE_SCREEN_BUFFER_INFO* info);
BOOL GetConsoleScreenBufferInfoEx(HANDLE hConsoleOutput, CONSOLE_SCREEN_BUFFER_INFOEX* info);
BOOL SetConsoleScreenBufferInfoEx(HANDLE hConsoleOutput, CONSOLE_SCREEN_BUFFER_INFOEX* info);
// The terminal decides the size: its own size succeeds, any other fails with 87 (the terminal is
// asked once, by "CSI 8;rows;cols t", which most terminals ignore).
BOOL SetConsoleScreenBufferSize(HANDLE hConsoleOutput, COORD size);
// Succeeds for a window inside the buffer; the window stays the whole buffer.
BOOL SetConsoleWindowInfo(HANDLE hConsoleOutput, BOOL absolute, const SMALL_RECT* window);
COORD GetLargestConsoleWindowSize(HANDLE hConsoleOutput);

// ---- Title, selection, control events, beep ----
BOOL SetConsoleTitleW(LPCWSTR title);
DWORD GetConsoleTitleW(LPWSTR title, DWORD size);
// The terminal selects text on its own: never a selection in progress.
BOOL GetConsoleSelectionInfo(CONSOLE_SELECTION_INFO* info);
// Handlers run on the signal thread, last added first: SIGHUP gives CTRL_CLOSE_EVENT and SIGTERM
// or SIGQUIT CTRL_SHUTDOWN_EVENT; after them the terminal is restored and the process ends by
// that signal. SIGINT from another process is ignored (Ctrl+C is a key).
BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add);
BOOL MessageBeep(UINT type);

// ---- Input ----
// Blocks until at least one record waits; returns up to `length` records.
BOOL ReadConsoleInputW(HANDLE hConsoleInput, INPUT_RECORD* buffer, DWORD length, DWORD* numberRead);
BOOL PeekConsoleInputW(HANDLE hConsoleInput, INPUT_RECORD* buffer, DWORD length, DWORD* numberRead);
BOOL GetNumberOfConsoleInputEvents(HANDLE hConsoleInput, DWORD* numberOfEvents);
BOOL FlushConsoleInputBuffer(HANDLE hConsoleInput);
// Appends records from any thread and wakes a waiting reader.
BOOL WriteConsoleInputW(HANDLE hConsoleInput, const INPUT_RECORD* buffer, DWORD length, DWORD* numberWritten);

// ---- Character widths ----
// Columns a code point takes on a terminal: 2 wide, 0 combining or format character, else 1
// (control characters count 1: they are drawn as pictures).
int conCharWidth(char32_t cp);
// Cells a UTF-16 unit takes in a screen buffer: 2 for a wide character of the BMP (its cell and
// a continuation cell), else 1 (each half of a surrogate pair and a zero-width character take
// one cell each).
int conCellWidth(WCHAR c);
// The character a cell holding c shows, so that no text from outside (a name above all) can
// reorder or hide what stands around it: U+0001..U+001F as their code page 437 pictures, U+007F
// as U+2302, the C1 controls, the bidirectional formatting characters (U+061C, U+200E, U+200F,
// U+202A..U+202E, U+2066..U+2069) and U+FEFF as U+FFFD, and a name's stand-in for one of
// \ : * ? " < > | as that character (nameShownChar). U+0000 (an empty cell, drawn blank),
// surrogates and every other character are themselves. The result takes the cells c takes.
WCHAR conShownChar(WCHAR c);

// ---- Without a console ----
// One key from standard input without echo (the byte; -1 at the end of the input). A terminal is
// put into non-canonical mode for the read and restored after it.
int _getch();

// ---- Taskbar progress ----
// Shows the state (TBPF_*) and percentage on the terminal where it is known to show progress
// ("OSC 9;4"); TBPF_NOPROGRESS clears it. Cleared as well when the terminal is given back.
void conSetTaskbarProgress(DWORD state, ULONGLONG completed, ULONGLONG total);

// ---- The terminal back end ----
// Checks that standard input is a terminal and the process is in its foreground, opens
// /dev/tty, takes over the termination, hang-up, stop and resize signals (a signal thread) and
// makes sure the terminal is given back on every way out. Changes nothing of the terminal yet:
// the program's "ESC[?1049h" enters it. On failure returns a Windows code and a one-line
// message, and nothing was changed.
[[nodiscard]] DWORD conAttachTerminal(std::string* message);
// Before the program takes the terminal over (start-up messages on standard output): waits for
// Enter typed on the terminal. Returns at once without a terminal and once it is taken over.
void conWaitForEnter();
// Hands text to the terminal's own clipboard ("OSC 52", write only; not on the Linux console, not
// past about 100,000 bytes). The headless console keeps the last text for conHeadlessClipboard.
void conCopyToTerminalClipboard(std::u16string_view text);
// Name of the terminal for diagnostics ($TERM_PROGRAM, else $TERM), empty without one.
std::string conTerminalName();

// ---- A child program in the foreground ----
// Hands the terminal to a child program that the caller starts next and waits for: the tty is no
// longer read, the leave sequence is sent and the start-up modes are set again, so the child sees
// the user's screen. Until conTakeBackTerminal the program ignores SIGINT and SIGQUIT (they are
// the child's), a stop signal stops the program without writing to the terminal, SIGCONT leaves
// the terminal alone, and SIGTERM or SIGHUP goes to the child named by conChildRunning first
// (waited for within the handlers' deadline). The headless console changes nothing.
void conHandOverTerminal();
// The child that owns the terminal now (0: it ended).
void conChildRunning(int pid);
// Writes `text` on the terminal's main screen at the bottom right and waits for one key read from
// the tty (raw for the read). The headless console returns at once.
void conPauseOnMainScreen(std::string_view text);
// Takes the terminal back: resets what a full-screen child may leave (mouse reports, keypad and
// cursor-key modes, scroll region, character set, attributes, keyboard flags) with the cursor
// left where the child put it (the user's screen gets it back at the end), raw mode, reading
// the tty, the size, and then the alternate screen with a full repaint; with keepMainScreen the
// program stays on the main screen, nothing is cleared and only what is drawn next is sent.
void conTakeBackTerminal(bool keepMainScreen);
// Whether a child owns the terminal (between the two calls above).
bool conTerminalHandedOver();

// ---- The headless back end (tests) ----
// Drops every buffer, handler, title, palette change and queued record, and gives the console
// a terminal of cols x rows. Handles from before are no longer valid.
void conHeadlessReset(SHORT cols, SHORT rows);
// The terminal changes its size: buffers follow and a WINDOW_BUFFER_SIZE_EVENT is queued when
// the size changed.
void conHeadlessResize(SHORT cols, SHORT rows);
// Beeps sounded so far.
unsigned conHeadlessBeeps();
// Whether a reader waits for input without a time limit (ReadConsoleInputW, or WaitForSingleObject
// on the input handle with INFINITE) on an empty queue: the program has drawn what it shows and
// waits for the user. Tests wait for this instead of for the screen to stay still.
bool conHeadlessReaderWaiting();
// The last text handed to the terminal's clipboard.
std::u16string conHeadlessClipboard();
// Whether the program has switched the terminal's alternate screen on.
bool conAlternateScreenOn();
// Calls the control handlers for an event as the signal thread would, without ending the process.
[[nodiscard]] BOOL conRaiseCtrlEvent(DWORD ctrlType);
