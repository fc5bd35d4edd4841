// Keys and the mouse: the one key-code scheme (KEYCODE) every part of the program receives, the
// two readers that produce key codes (kbdReadKeyEvent for the command loops of the windows,
// kbdGetKey for prompts, questions and the line editor), the three key sources they serve in
// order (keys pushed for the next read, the macro and type-ahead queue, the console), the macro
// control codes, Esc polling while busy, the sticky modifier bars, and the mouse translator with
// the hot spots that make every key label a mouse target.
//
// The key codes themselves are named in ui/keycodes.h.
//
// Invariants: gnPendingKeys <= kPendingKeyCapacity; gnQueuedKeys <= kMacroKeyCapacity. The
// queue is shared with the clock thread, whose Esc poll inserts keys typed while busy:
// every change of MacroKeyStack, gnQueuedKeys, gnMacroKeys and gnMacroRepeat is made under
// gMacroKeysLock (kbdQueueTake, kbdQueueInsert, kbdEndMacro, and the macro loader). Everything
// else here belongs to the main thread; the clock thread polls (kbdPoll) only while busy, when
// the main thread does not read the console.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>

#include "platform/wintypes.h"
#include "settings/colors.h"
#include "ui/keycodes.h"
#include "ui/screen.h"  // gaUiPane: the per-pane autoview and tagged-only the key bars read

// The record the translator works on: a console key event's virtual key, scan code, own
// character (0 when none) and the low 16 bits of its control-key state.
struct KEYEVENTREC {
  BYTE bVirtualKey;
  BYTE bScanCode;
  WCHAR wChar;
  WORD wState;
};

// ---- Key sources ----

constexpr int kPendingKeyCapacity = 256;
constexpr int kMacroKeyCapacity = 3071;

// Keys that commands push for the next read: stored at gPendingKeys[gnPendingKeys++], read from
// the top (last pushed, first read).
extern KEYCODE gPendingKeys[kPendingKeyCapacity];
extern WORD gnPendingKeys;
// Pushes a key for the next read; a full stack keeps its keys and drops this one.
void kbdPushKey(KEYCODE key);
// Drops every pushed key; drops the last pushed key, when there is one.
void kbdClearPendingKeys();
void kbdDropPendingKey();

// The macro and type-ahead queue: a macro's keys last key first from index 0 up; the readers
// take MacroKeyStack[gnQueuedKeys - 1]. gnMacroKeys is the macro's length (a new pass starts
// from it); gnMacroRepeat the passes still to play (> 0), none (0), or minus the queue index a
// loop restarts at (< 0). Guarded by gMacroKeysLock.
// A queued character of a macro's text carries KEY_TYPED_TEXT: the readers hand out the character
// alone and set gnLastTypedChar to it, since a character code above 0xFF is also a command code
// (U+0441 is Ctrl+A).
constexpr KEYCODE KEY_TYPED_TEXT = 0x10000;
extern KEYCODE MacroKeyStack[kMacroKeyCapacity];
extern WORD gnMacroKeys;
extern WORD gnQueuedKeys;
extern int32_t gnMacroRepeat;
extern std::mutex gMacroKeysLock;
// Set by the macro control codes; the error reporter and the cursor movers end the macro
// (kbdEndMacro) when they see an error, or the top or bottom of a list.
extern int gfMacroStopOnError;
extern int gfMacroStopOnHome;
extern int gfMacroStopOnEnd;

// The top queued key, taken under the lock; 0 when none waits.
[[nodiscard]] KEYCODE kbdQueueTake();
// A key typed while busy: inserted at index 0, behind every waiting key (dropped when full).
void kbdQueueInsert(KEYCODE key);
// Ends the running macro: nothing queued, no length, no repeats.
void kbdEndMacro();
// The macro prompt's start: one pass, no macro, no stop condition.
void kbdPrepareMacro();
// The passes to play.
void kbdSetMacroRepeat(int32_t passes);
// Drops the queued keys (a macro about to be loaded in their place).
void kbdClearQueue();
// The keys (at most kMacroKeyCapacity) as the macro to play: its length, and all of them queued.
void kbdQueueMacro(std::span<const KEYCODE> keys);

// ---- Reader state ----

// Which modifier bar is shown (0 plain, 1 Ctrl, 2 Alt, 3 Shift); also the sticky modifier of
// the next plain key. A screen that draws bars of its own sets it through kbdSetModifierBar (no
// bar is drawn) and puts the caller's back when it ends.
extern WORD gwModifierBar;
void kbdSetModifierBar(WORD bar);
// The command loops redraw the plain key bar before their next read and clear it; a command that
// drew over the bar's rows asks for it through kbdRequestKeyBarRedraw.
extern int gfRedrawKeyBar;
void kbdRequestKeyBarRedraw();
// The plain character of the last key read, 0 when it was no plain character.
extern int gnLastTypedChar;
// The detail word of the command loops' last key: the modifier state, or column << 16 | row.
// The loops read their keys through kbdReadWindowKey, or hand the detail of a key read otherwise
// to kbdSetKeyDetail.
extern DWORD gKeyDetail;
void kbdSetKeyDetail(DWORD detail);
// The console's input mode as the first kbdSetInputMode found it (put back around children).
extern DWORD gdwInputModeStart;

// ---- State the input reads that the windows, options and settings own ----
// Kept here so that dependencies point down; the owners set it through the setters here.

// gfAutoRefresh (ui/busy.h): the automatic refresh of a window runs
extern int gfBrowsing;      // the tree browse dialog is open (kbdSetBrowsing)
void kbdSetBrowsing(int browsing);
extern int gfSizingScreen;  // a screen-size key runs: menu events do not resize
// Set by a reader of kbdGetKey that draws the whole screen itself (the information screen): a new
// terminal size gives it KEY_REDRAW. Other prompts keep their rows at the new bottom unasked.
// kbdSetPromptRedrawKey sets it and returns what it was, for the reader to put back.
extern int gfPromptRedrawKey;
int kbdSetPromptRedrawKey(int on);
// The windows behind it are drawn again by gWindowHooks.redrawBehindPrompt (ui/hooks.h).
extern int gafFileWindowOpen[2];  // per pane: Enter opened the file window from the tree
void uiSetFileWindowOpen(WORD pane, int open);
// Per pane: the file window lists subdirectories; the windows set it through uiSetDirEntries.
extern BOOL gafDirEntries[2];
void uiSetDirEntries(WORD pane, BOOL on);
// The file list's width in autoview, set by the file window's frame (uiSetAutoviewListWidth).
extern WORD gwAutoviewListWidth;
void uiSetAutoviewListWidth(WORD width);
// The statistics panels on screen, as the file-window layout leaves them (uiSetStatsPanel): 0 none
// (autoview, or split screen without statistics), 1 the panel at the right edge, 2 also the left
// pane's panel before the split column.
extern int gfStatsPanel;
void uiSetStatsPanel(int panels);

// The options the readers, the key bars and the mouse follow, handed down by start-up (the command
// line) and by the option file's reader, each through uiSetKeyOptions. `= {}` is the start.
struct KEYOPTIONS {
  int fMouse = 1;        // mouse input enabled ("/M" clears it)
  int fLegacyKeys = 0;   // "/GK": the legacy key layout
  int fNoMaximise = 0;   // "/NOMAX": no maximise key
  // Run-time copies of option-file settings: Enter in the file window views, the selector keys
  // reassigned (',' '.' and '/' for '<' '>' and '?'), Tab and Ctrl+Tab swapped, Ctrl+Up/Down tag.
  int fEnterViews = 0;
  int fReassignSelector = 0;
  int fSwapTab = 0;
  int fCtrlUpDownTags = 0;
};
extern KEYOPTIONS gKeyOptions;
void uiSetKeyOptions(const KEYOPTIONS& options);

// What the file windows tell about the current pane (gViewHooks.paneFacts, ui/hooks.h): its
// cursor index, whether a file list exists, its entries and the pane's tagged entries.
struct PANEFACTS {
  int nCursor;
  int fList;
  DWORD nEntries;
  DWORD nTagged;
};

// Bracketed paste. While the line editor waits for a key of a field it installs this hook,
// which answers how many more characters the field takes. A paste is then typed into the field
// up to that room or its first line break, and the rest is dropped with one beep; while the hook
// is null a paste is dropped whole with a beep (pasted text in a window would run its keys as
// commands). A dropped paste is read off in bounded batches: a reader then returns 0 (no key).
extern int (*gpfnPasteRoom)();

// ---- The readers ----

// Opens the console input into ghConIn and sets its mode; with the flag, drops waiting input and
// polls once. A console that cannot be opened ends the program.
void kbdOpenInput(int fFlush);
// The input mode: no processed, line or echo input, window input; mouse input while gKeyOptions.fMouse.
BOOL kbdSetInputMode();
// 1 when input waits (or arrives within `milliseconds`), else 0.
int kbdWaitKey(DWORD milliseconds);
// Esc detection without waiting: 27 (input flushed) for a waiting Esc, another waiting key (
// inserted into the queue unless peek-only), or 0.
KEYCODE kbdPoll(int fPeekOnly);
// A new terminal size that waits (noted by the busy poll while a log runs) is taken at once, for
// a caller that draws its whole screen itself: TRUE when taken. The windows redraw at their next
// read all the same.
BOOL kbdTakeNewSize();
// The windows draw their whole screen again at their next read (KEY_REDRAW): what a popup put
// back was taken at another size.
void kbdOweRedraw();
// The command loops' reader: pending keys, queued keys outside busy mode, then the console.
// Returns 0 for a consumed event; `pDetail` (may be null) takes the detail word.
KEYCODE kbdReadKeyEvent(int fUseQueues, DWORD* pDetail);
// kbdReadKeyEvent with the queues, its detail word in gKeyDetail.
KEYCODE kbdReadWindowKey();
// The prompts' reader: pending keys, queued keys (busy or not), then the keyboard with Alt+numpad
// entry; optionally with the cursor shown and letters raised to upper case. May return 0.
KEYCODE kbdGetKey(int fShowCursor, int fUpperCase);
// The keyboard path of kbdGetKey: one key with Alt+numpad entry; 0 only when a part of a paste
// was dropped.
[[nodiscard]] KEYCODE kbdReadKeyNumpad();
// One key-down for kbdReadKeyNumpad: 1 a key is ready (`*count` the layout's characters, or a
// mouse key), 0 the left Alt key was released, -1 a part of a paste was dropped.
[[nodiscard]] int kbdReadKeyRaw(KEYEVENTREC* key, int* count);
// A key event as a key code (the record may be changed); `count` -1 asks the layout here.
[[nodiscard]] KEYCODE kbdTranslateKey(int fRaw, KEYEVENTREC* key, int count);
// Runs a key taken from the queue: control codes act and give 0, other keys pass.
[[nodiscard]] KEYCODE kbdMacroStep(KEYCODE key);

// ---- The mouse and hot spots ----

// The screen area of one key label and the key a click on it gives: columns inclusive, the row
// relative to gyCmd1 (absolute in the error box's list).
struct HOTSPOT {
  WORD xFirst;
  WORD xLast;
  SHORT yRow;
  KEYCODE key;
};

// The colours of labels (gAttrHotKey, gAttrDim, gAttrGlobal) are in settings/colors.h.

constexpr int kErrHotSpotCapacity = 12;
extern HOTSPOT gErrHotSpots[kErrHotSpotCapacity];
extern WORD gnErrHotSpots;
// The position of the last mouse event, and the row of the last right click.
extern WORD gxMouse;
extern WORD gyMouse;
extern int32_t gnLastRightRow;

// Draws a label (hot letters in the hot-key colour) and registers its hot spot; returns the
// column two blanks after it, or `col` when it would pass the right edge (nothing drawn).
WORD uiPutKeyLabel(WORD row, WORD col, WORD hotOffset, WORD hotLength, KEYCODE key, const WCHAR* text);
// Drops every hot spot; with the flag also blanks the three bottom rows.
int uiClearHotSpots(int fBlank);
void uiClearRowHotSpots(WORD row);
// Nested windows save the sets on entry and bring them back on exit (four levels kept).
void uiPushHotSpots();
void uiPopHotSpots();
// The error box's labels (absolute rows); width 0 empties the list.
void uiAddErrorHotSpot(WORD row, WORD col, WORD width, KEYCODE key);
// The key of the label under the mouse: a key, 0, or -1 (no label there).
[[nodiscard]] KEYCODE kbdHotSpotHit();
// A console mouse event as a key code, or 0.
[[nodiscard]] KEYCODE kbdMouseToKey(const MOUSE_EVENT_RECORD& event);
