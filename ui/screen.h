// The screen: the shadow grid of every cell QDR64 shows and the primitives that draw into it
// and, in the same call, into the console; console set-up and restore; the screen geometry
// that follows the terminal's size; and the small text-fitting and formatting services the
// windows use to put text into a fixed number of cells.
//
// Invariants: `gScreen` is what the console shows (rows below `gnRows`, columns below `gnCols`);
// the primitives do not check bounds (callers keep every run inside the 250 x 1024 grid); a wide
// character takes two cells, the first marked COMMON_LVB_LEADING_BYTE, its continuation
// COMMON_LVB_TRAILING_BYTE, and the fitting code counts such cells, so its columns are the
// screen's. The geometry globals are written only by the resize engine.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/window.h"
#include "platform/wintypes.h"
#include "settings/colors.h"
#include "settings/formats.h"
#include "settings/version.h"

// ---- The grid and its primitives ----

constexpr int kGridRows = 250;
constexpr int kGridCols = 1024;

// The shadow grid, row-major: row r, column c is gScreen[r * kGridCols + c].
extern CHAR_INFO gScreen[kGridRows * kGridCols];
// The console buffer every primitive writes to.
extern HANDLE ghConOut;
// The character shown for each OEM byte; 0 where the OEM code page decides.
// Start-up sets the box characters through conSetOemCharacter.
extern WCHAR gOemToUnicode[256];
void conSetOemCharacter(BYTE oem, WCHAR c);
// 1023 OEM horizontal lines (0xC4) and a terminator: a ready line for position counters.
extern char gszHLine[kGridCols];
// The cursor position last given to the console, and whether the last cursor mode showed it.
extern WORD gyCursor;
extern WORD gxCursor;
extern int gfCursorVisible;
// Remembered console text attributes, slots 1 to 3 (index 0 unused); slot 3 is the attribute of
// conPutTextCur.
extern WORD gabTextAttr[4];
// The screen or dialog that owns the keyboard. Each window loop sets its own state while it runs
// and puts the previous one back when it ends; the key readers, the mouse, the key bars and the
// clock choose their behaviour by it.
enum ScreenState : WORD {
  SCREEN_NONE = 0,            // start-up, before a window runs
  SCREEN_TREE = 1,            // the tree window
  SCREEN_FILES = 2,           // a file window
  SCREEN_ARCHIVE_TREE = 3,    // an archive's tree
  SCREEN_ARCHIVE_FILES = 4,   // an archive's file window
  SCREEN_VIEWER = 5,          // the viewer and help
  SCREEN_VIEW_TAGGED = 6,     // viewing the tagged files
  SCREEN_AUTOVIEW = 7,        // autoview
  SCREEN_LOG_PROMPT = 8,      // the log-disk prompt
  SCREEN_SPACE = 9,           // the available-space screen
  SCREEN_EXECUTE = 10,        // the execute prompt
  SCREEN_APP_MENU = 11,       // the application menu
  SCREEN_MENU_EDITOR = 12,    // the menu script editor
  SCREEN_PRINT_SELECT = 13,   // print selection
  SCREEN_PRINT_OPTIONS = 14,  // print options
  SCREEN_PRINT_BARE = 15,     // print options without headers
  SCREEN_QUIT = 16,           // the quit confirmation
  SCREEN_RELEASE_DRIVE = 17,  // the release-drive prompt
  SCREEN_LINE_EDITOR = 18,    // the line editor
  SCREEN_HISTORY = 19,        // the history window
  SCREEN_INFO = 20,           // the information screen
  SCREEN_TREE_SEARCH = 21,    // the tree's quick search
  SCREEN_ERROR_BOX = 22,      // the error box
  SCREEN_ERROR_LINE = 23,     // an error on the message line
  SCREEN_LOG_INTERRUPTED = 24,  // the question after an interrupted log
  SCREEN_COMPARE = 25,        // the text compare
};
extern std::atomic<ScreenState> gScreenState;  // read by the clock thread; written only by ui/
// The window a loop shows from now on (the tree, a file window, an archive's windows), kept.
void uiSetScreenState(ScreenState state);
// A screen or dialog shown over another: sets its state and gives the one it found back when the
// scope ends, on every way out, or earlier through giveBack() where the caller's drawing after it
// needs the state underneath.
class ScreenStateScope {
 public:
  // Sets `shown` for the scope's life.
  explicit ScreenStateScope(ScreenState shown);
  // Sets the state found aside unchanged; a call of uiSetScreenState then changes it.
  ScreenStateScope();
  ScreenStateScope(const ScreenStateScope&) = delete;
  ScreenStateScope& operator=(const ScreenStateScope&) = delete;
  ~ScreenStateScope();
  // The state found when the scope began.
  ScreenState saved() const { return saved_; }
  // Gives the state found back now; the end of the scope then leaves the state alone.
  void giveBack();

 private:
  ScreenState saved_;
  bool held_ = true;
};

// The colours of screen elements the primitives draw with are in settings/colors.h.

BOOL conPutText(WORD row, WORD col, const char* text, WORD attr);
BOOL conPutTextCur(WORD row, WORD col, const char* text);
BOOL conPutTextW(WORD row, WORD col, const WCHAR* text, WORD attr);
// Exactly `count` characters, terminators included.
BOOL conPutTextWN(WORD row, WORD col, const WCHAR* text, int count, WORD attr);
// `width` cells laid out by the caller, to the grid and the console at row, col.
BOOL conPutCells(WORD row, WORD col, const CHAR_INFO* cells, int width);
// One character in the frames colour; the cursor then steps right.
void conPutCharAt(WORD row, WORD col, WCHAR c);
// One character at the cursor; the cursor then steps right.
BOOL conEchoChar(WCHAR c, WORD attr);
// Rows top..bottom, columns left..right (inclusive) blanked in the attribute.
void conClearBox(WORD top, WORD left, WORD bottom, WORD right, WORD attr);
// The whole console buffer blanked; the grid is not touched.
BOOL conClearScreen(WORD attr);
// A horizontal edge: the left, fill and right OEM characters over `width` cells.
BOOL conDrawHLine(WORD row, WORD col, WORD width, BYTE left, BYTE fill, BYTE right, WORD attr);
// The attribute of `length` cells changed, characters kept.
BOOL conSetAttrRun(WORD row, WORD col, WORD attr, WORD length);
BOOL conSetAttrRunP(const BYTE* attr, WORD length, WORD row, WORD col);
BYTE conGetCellAttr(WORD row, WORD col);
// Cells written to or read from the console only (inclusive corners).
BOOL conWriteRect(COORD topLeft, COORD bottomRight, const CHAR_INFO* cells);
BOOL conReadRect(COORD topLeft, COORD bottomRight, CHAR_INFO* cells);
// `count` cells read back from the console as OEM bytes (0xFA for a character the code page
// lacks); returns 0.
int conReadText(WORD row, WORD col, char* dest, WORD count);
// A saved rectangle (inclusive bounds) from the grid or from the console; null without memory.
// conRestoreRect puts it back and frees it.
CHAR_INFO* conSaveRect(WORD top, WORD left, WORD bottom, WORD right);
CHAR_INFO* conSaveConsoleRect(WORD top, WORD left, WORD bottom, WORD right);
void conRestoreRect(WORD top, WORD left, WORD bottom, WORD right, CHAR_INFO* saved);

// The rows from `top` down to the message row, kept while a question or a box stands over them
// and put back when it goes (at the latest when the object goes out of scope). They keep their
// own size: after a new terminal size meanwhile, the rows above the command rows come back where
// they were and the command and message rows at the new bottom, where the key reader moved them,
// each row as wide as it was taken and cut to the screen's width. So the putting back never reads
// past the cells kept, nor writes them at another width.
class SavedScreen {
 public:
  explicit SavedScreen(WORD top);
  ~SavedScreen();
  SavedScreen(const SavedScreen&) = delete;
  SavedScreen& operator=(const SavedScreen&) = delete;
  void restore();

 private:
  WORD top_, msg_, cols_;  // as they were when the rows were taken
  CHAR_INFO* cells_;       // null once put back (or when the save found no memory)
};

BOOL conSetCursorPos(WORD row, WORD col);
// 1 up, 2 down, 3 left, 4 right, wrapping over the whole grid.
BOOL conStepCursor(int direction);
// 0 hidden, 1 small, 2 block; returns the previous mode.
int conSetCursorMode(int mode);
BOOL conResetCursorShape();
BOOL conWriteVT(const char* text);
// Slot 1, 2 or 3 (any other value: no slot); returns the slot's previous attribute (0 for none).
WORD conSetTextAttr(int slot, WORD attr);
int conVtRefused();
void conRepaintLegacy();
void uiBeep();

// ---- Console set-up and restore ----

// Terminal mode; always 1 on Linux, where the console is the terminal.
extern int gfTerminal;
extern HWND ghConWnd;
extern HANDLE ghConOutOrig;
extern HANDLE ghConIn;
// The console as conInit found it.
extern CONSOLE_SCREEN_BUFFER_INFO gcsbiStart;
extern BYTE gbAttrStart;
extern WORD gnRowsStart;
extern WORD gnColsStart;
extern RECT grcWindowStart;
extern CHAR_INFO* gpStartScreen1;
extern CHAR_INFO* gpStartScreen2;
// The alternate screen: on, and the buffer it was last switched on.
extern int gfAltScreen;
extern HANDLE ghAltScreenBuf;
// The console title as last set.
extern WCHAR gszTitle[255];

// The command-line options the console follows, handed down by the command-line reader through
// uiSetConsoleOptions; `= {}` is the start.
struct CONSOLEOPTIONS {
  int fBeep = 1;             // beeps sound ("/B" clears it)
  int fKeepStartScreen = 1;  // keep the start screen and put it back at exit
  int fDebug = 0;            // "/DEB"
  // The title options: the part letters O, P, Q, V, T in the order given, the flag bits O 0x03,
  // P 0x13, Q 0x04, V 0x08, and up to two title texts.
  BYTE bTitleFlags = 0;
  char acTitleParts[16] = {};
  int nTitleParts = 0;
  WCHAR aszTitleText[2][128] = {};
  int nTitleTexts = 0;
};
extern CONSOLEOPTIONS gConsoleOptions;
void uiSetConsoleOptions(const CONSOLEOPTIONS& options);
// The viewer's code page for OEM text: the command line's ("/CP:") through uiSetViewCodePage,
// else 1 once the console is set up.
extern UINT gnViewCodePage;
void uiSetViewCodePage(UINT codePage);

int conDetectHost();
void conInit();
void conRestore();
void conAltScreen(int on);
// The title from the title options and the path (null or empty: no path).
BOOL conSetTitle(const WCHAR* path);
int conSelectionActive();
// Palette entry 0-15 to 0xRRGGBB; the old colour to `old` when given. 0 when not possible.
BOOL conSetPaletteEntry(int index, DWORD rgb, DWORD* old);
void conBringToFront();
int conHasWindow();
// Ctrl+C and Ctrl+Break are handled and do nothing; close, log-off and shut-down run the
// close-time work and end the process.
BOOL conCtrlHandler(DWORD ctrlType);
// The close-time work (history, temporary folder, companion program) is gCoreHooks.consoleClosing
// (ui/hooks.h), installed by start-up.

// ---- Screen size and geometry ----

extern WORD gnRows;
extern WORD gnCols;
// The screen size wanted before the screen opens (the option file's and the command line's), or
// the size put back after the configuration program; the geometry follows at the next sizing.
void uiSetScreenSize(WORD rows, WORD cols);
extern WORD gyLast;
extern WORD gxLast;
extern WORD gyMsg;          // message and prompt row: gnRows - 1
extern WORD gyCmd2;         // second key-bar row: gnRows - 2
extern WORD gyCmd1;         // first key-bar row: gnRows - 3
extern WORD gyFrameBottom;  // bottom frame line of the windows: gnRows - 4
extern WORD gyWinLast;      // last row inside the windows: gnRows - 5
extern WORD gyWinLast1;     // gnRows - 6
extern WORD gySplitRow;     // first row of the window below the tree window
extern WORD gnTreeRows;     // gySplitRow - 4
extern WORD gnLowerRows;    // gnRows - gySplitRow - 4
extern WORD gySplitDefault;
extern WORD gxSplit;  // split column of the two panes
extern WORD gxSplitLast;
// The windows move the split through these: the first row of the window below the tree (the tree's
// rows follow from it) with the lower window's rows; the split column (gxSplitLast follows).
void uiSetSplitRow(WORD row, WORD lowerRows);
void uiSetSplitColumn(WORD column);
extern WORD gnRowsFirst;  // the size after the first sizing of the run

// Columns of the command and message rows that many prompts share: the hints of the message row
// (F1 Help, the Enter OK key and Esc Cancel), and on the key-bar rows the value of a yes/no toggle
// behind its key label and the force level behind its F2 label.
constexpr WORD COL_HINT_HELP = 60;
constexpr WORD COL_HINT_ESC = 69;
constexpr WORD COL_HINT_OK = 73;
constexpr WORD COL_TOGGLE_VALUE = 75;
constexpr WORD COL_FORCE_LEVEL = 74;
extern WORD gnColsFirst;
// The largest size and whether the screen has it.
extern WORD gnMaxRows;
extern WORD gnMaxCols;
extern int gfMaxRows;
extern int gfMaxCols;
extern int gfMaximised;
// Tree-window size setting: mode 0 percentage, 1 fixed first row of the lower window, 2 rows
// counted from the bottom; the value; the kept last split row (0 none). The option file's reader
// sets the mode through uiSetTreeSizeMode.
extern BYTE gbTreeSizeMode;
void uiSetTreeSizeMode(BYTE mode);
extern BYTE gbTreeSizeValue;
void uiSetTreeSizeValue(BYTE value);
// The value that keeps a split row the user moved the divider to, read in the present mode.
void uiKeepTreeSize(WORD row);
extern WORD gySplitKept;
void uiKeepSplitRow(WORD row);
// Split layout: 1 narrows both panes by 22 columns for the tree beside them; -1 (unset) becomes
// 0 on first use.
extern int gnSplitLayout;
// A file-window display flag that a narrower screen clears (the file windows own its meaning and
// set it through uiSetNameExtra).
extern WORD gwNameExtra;
void uiSetNameExtra(WORD extra);
// Set by conRestore: the resize engine then only sizes and sets the basic geometry.
extern int gfLeaving;
// Window-change check state shared with the key reader.
extern int gfWakePending;
extern int gfWakeForSize;
// The wake-up event's command id: "QTME" with the first letter in the most significant byte.
constexpr UINT kWakeCommandId = 0x51544D45;

// rows, columns: 0 the largest, 0x7fff the window's size, rows 0xFFFF maximise. Key: 0 none, 1
// the key reader, 2165 Alt+F6, 2166 Alt+F7, 2167/2168 Alt+F8/F9, 2679/2680 with Shift. Returns
// the row count before the change.
WORD conResizeScreen(WORD rows, WORD cols, int forceLayout, int key);
WORD conResizeEngine(WORD rows, WORD cols, int forceLayout, int key);
// Visible rows in the high and columns in the low 16 bits; 0 on failure.
DWORD conGetWindowSize();
DWORD conWaitWindowSize(DWORD previous);
void conGetMonitorRect(RECT* rect, int wholeMonitor);
int conFitToMonitor();
int conCheckWindowChanges();
void conKeepOnScreen(int force);

// ---- Text fitting, numbers, dates and scroll bars ----

constexpr WCHAR kCutMark = 0x25BA;

// The number, time and date settings the formatting reads are in settings/formats.h.

// Pane and window state read by the fitting and the scroll bar; the windows write gUi and set
// gaUiPane through the setters below. gUi and gaUiPane are what a window opened over a pane saves
// and puts back; `= {}` is the state at start.
struct UISTATE {
  WORD pane = 0;         // the current pane, 0 or 1
  int split = 0;         // both panes on screen
  WORD fileDisplay = 0;  // file display mode 0-5
};
extern UISTATE gUi;
// The layers above set it through these: the current pane alone (SelectPanel also moves the pane's
// side), split screen, the file display mode, or the whole record (put back by a window opened
// over the panes).
void uiSetCurrentPane(WORD pane);
void uiSetSplit(int split);
void uiSetFileDisplay(WORD display);
void uiSetState(const UISTATE& state);
// The screen's state of one pane.
struct UIPANE {
  WORD viewMode = 1;         // 1 directory (the start), 2 archive, 3 branch, 4 showall, 5 global
  BOOL taggedOnly = FALSE;   // the file window lists tagged entries only
  int autoview = 0;          // autoview is on
};
extern UIPANE gaUiPane[2];
// The windows set a pane's state through these: one field, or the whole record (put back by a
// window opened over the pane). uiSetAutoview returns what autoview was.
void uiSetViewMode(WORD pane, WORD viewMode);
void uiSetTaggedOnly(WORD pane, BOOL taggedOnly);
int uiSetAutoview(WORD pane, int autoview);
void uiSetPaneState(WORD pane, const UIPANE& state);
extern WORD gwPaneSide;  // the screen side the current pane is drawn on
void uiSetPaneSide(WORD side);
// The panes are drawn on each other's sides; the windows set it through uiSetPanesSwapped.
extern int gfPanesSwapped;
void uiSetPanesSwapped(int swapped);
// Per pane: the layout state (0: no window below the tree), set by the file window.
extern BYTE gabPaneLayout[2];
void uiSetPaneLayout(WORD pane, BYTE layout);
extern WORD gwQuickSearchState;   // the screen state the tree's quick search keeps while it runs
extern WORD gxPathColumn;         // the tree window's remembered path column
extern WORD gawThumbRow[2];       // per pane: the row the scroll-bar thumb was last drawn on

// Display columns of a text as the screen lays it out.
int uiTextColumns(const WCHAR* text, size_t length);

// A text broken into lines of at most `width` columns: at the last blank within the width (never
// at the first character), else right at the width; blanks that start a line are skipped. An
// empty text is one empty line.
std::vector<std::u16string> uiWrapText(const std::u16string& text, int width);

int FitPathMiddle(WCHAR* dest, const WCHAR* path, int width);
int FitTextAnsi(char* dest, const char* text, int width);
int FitTextMarked(WCHAR* dest, WCHAR* text, int index, int width);
int FitNameExt(WCHAR* dest, int index);
// The layout of FitNameExt for a given name: 20 columns, the extension kept when cut.
void uiLayoutNameExt(WCHAR* dest, const WCHAR* name, int isLong);
int uiFormatNumber(char* dest, LONGLONG value, const char* mask);
const char* uiFormatThousands(DWORD value);
void uiTimeString(char* dest);
void uiDateString(char* dest);
void uiFormatTime(char* dest, const SYSTEMTIME& time);
void uiFormatDate(char* dest, const SYSTEMTIME& time);
void uiFillBlanks(WCHAR* buffer, int n);
WCHAR uiFillChars(WCHAR* buffer, WCHAR c, int n);
WCHAR* uiTrimTrailing(WCHAR* text);
void conDrawScrollTrack(WORD firstRow, WORD col, WORD endRow, WORD attr);
BOOL conDrawScrollThumb(DWORD position, DWORD total, WORD visible, int erase);
BOOL uiPutStretchedLine(WORD row, int extra, const char* pattern);
void SelectPanel(WORD pane);
// 0 other, 1 UTF-8, 2 UTF-16 little-endian, 3 UTF-16 big-endian.
int DetectTextEncoding(const BYTE* bytes, DWORD length);
