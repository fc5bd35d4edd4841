// The key readers: the command loops' reader (kbdReadKeyEvent), the prompts' reader (kbdGetKey),
// Esc polling and waiting, the console input's mode, and bracketed paste.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "platform/handles.h"
#include "platform/keydecode.h"
#include "platform/keylayout.h"
#include "platform/sync.h"
#include "ui/busy.h"
#include "ui/kbd_internal.h"
#include "ui/keybars.h"
#include "ui/hooks.h"
#include "ui/closing.h"
#include "ui/edit.h"
#include "ui/errors.h"
#include "ui/history.h"
#include "ui/screen.h"

KEYCODE gPendingKeys[kPendingKeyCapacity];
WORD gnPendingKeys = 0;
WORD gwModifierBar = 0;
int gfRedrawKeyBar = 0;
int gnLastTypedChar = 0;
DWORD gKeyDetail = 0;
DWORD gdwInputModeStart = 0;

KEYOPTIONS gKeyOptions;
std::atomic<int> gfAutoRefresh{0};
int gfBrowsing = 0;
int gfSizingScreen = 0;
int gfPromptRedrawKey = 0;
int gafFileWindowOpen[2] = {0, 0};
BOOL gafDirEntries[2] = {FALSE, FALSE};
WORD gwAutoviewListWidth = 0;

void kbdRequestKeyBarRedraw() { gfRedrawKeyBar = 1; }
void uiSetFileWindowOpen(WORD pane, int open) { gafFileWindowOpen[pane] = open; }
int (*gpfnPasteRoom)() = nullptr;

void uiSetKeyOptions(const KEYOPTIONS& options) { gKeyOptions = options; }

void uiSetAutoRefresh(int on) { gfAutoRefresh = on; }

int kbdSetPromptRedrawKey(int on) { return std::exchange(gfPromptRedrawKey, on); }
void kbdSetBrowsing(int browsing) { gfBrowsing = browsing; }
void kbdSetModifierBar(WORD bar) { gwModifierBar = bar; }

void uiSetDirEntries(WORD pane, BOOL on) { gafDirEntries[pane] = on; }

void uiSetAutoviewListWidth(WORD width) { gwAutoviewListWidth = width; }

namespace {

bool gInputModeKnown = false;
COORD gLastEventSize{0, 0};  // the size of the last window-size event

// ---- Bracketed paste ----
// The paste being read. Main thread; the clock thread's poll touches it only while busy, when
// the main thread does not read the console.

enum class PasteState { None, Typing, Refused };
PasteState gPaste = PasteState::None;
bool gPasteCut = false;  // some of the paste was dropped: one beep at its end
constexpr DWORD kPasteBatch = 4096;

bool isPasteMark(const INPUT_RECORD& r, UINT id) {
  return r.EventType == MENU_EVENT && r.Event.MenuEvent.dwCommandId == id;
}

// One console record; a failed read is repeated. Once the console is given back (its input
// closed by the restore) nothing can arrive: a key read then is Esc, so that a last "press a
// key" before the end does not wait for ever.
void readRecord(INPUT_RECORD& r) {
  if (!ghConIn) {
    r = INPUT_RECORD{};
    r.EventType = KEY_EVENT;
    r.Event.KeyEvent.bKeyDown = TRUE;
    r.Event.KeyEvent.wVirtualKeyCode = VK_ESCAPE;
    r.Event.KeyEvent.wVirtualScanCode = keyScanCode(VK_ESCAPE);
    r.Event.KeyEvent.uChar.UnicodeChar = KEY_ESC;
    return;
  }
  DWORD n = 0;
  while (!ReadConsoleInputW(ghConIn, &r, 1, &n) || n == 0) Sleep(10);
  uiServeCloseRequest();  // a console close asked for the close-time work: it runs here
}

void endPaste() {
  if (gPasteCut) uiBeep();
  gPaste = PasteState::None;
  gPasteCut = false;
}

void refusePaste() {
  gPaste = PasteState::Refused;
  gPasteCut = true;
}

// Reads off the refused paste, at most one batch, up to its end mark; with `wait` it blocks
// until records come. True when its end was read.
bool readOffPaste(bool wait) {
  static std::vector<INPUT_RECORD> batch(kPasteBatch);
  DWORD n = 0;
  if ((!PeekConsoleInputW(ghConIn, batch.data(), kPasteBatch, &n) || n == 0) && wait) {
    (void)WaitForSingleObject(ghConIn, INFINITE);
    PeekConsoleInputW(ghConIn, batch.data(), kPasteBatch, &n);
  }
  if (n == 0) return false;
  DWORD take = n;
  bool end = false;
  for (DWORD i = 0; i < n; ++i)
    if (isPasteMark(batch[i], kPasteEndId)) {
      take = i + 1;
      end = true;
      break;
    }
  ReadConsoleInputW(ghConIn, batch.data(), take, &n);
  if (end) endPaste();
  return end;
}

bool isShiftKey(WORD vk) { return vk == VK_SHIFT || vk == VK_LSHIFT || vk == VK_RSHIFT; }
bool isCtrlKey(WORD vk) { return vk == VK_CONTROL || vk == VK_LCONTROL || vk == VK_RCONTROL; }
bool isAltKey(WORD vk) { return vk == VK_MENU || vk == VK_LMENU || vk == VK_RMENU; }
bool heldUpOrDown() { return GetAsyncKeyState(VK_UP) < 0 || GetAsyncKeyState(VK_DOWN) < 0; }

void toggleRecording() {
  if (gCommandHooks.keyLogRecorder) gCommandHooks.keyLogRecorder(KeysRecording() ? 5 : 1, 0, 0, nullptr);
}

void logKey(KEYCODE key, DWORD state) {
  // The keys of a masked field (a password) are neither logged nor recorded.
  if ((KeyLogOpen() || KeysRecording()) && !gfEditMasked && gCommandHooks.keyLogRecorder) gCommandHooks.keyLogRecorder(2, key, state, nullptr);
}

// A shown Ctrl or Alt bar goes away (focus change, a foreign menu event).
void resetCtrlAltBar() {
  if (gwModifierBar != 1 && gwModifierBar != 2) return;
  gwModifierBar = 0;
  ShowKeyBar(0, 0);
}

// A modifier key pressed or released alone: the bar of the modifiers now held.
KEYCODE modifierHandling(const KEY_EVENT_RECORD& event) {
  if (gfBusy || gfBrowsing || ViewerMarkingRows() || ViewerHexEditing()) return 0;
  if (event.bKeyDown && isCtrlKey(event.wVirtualKeyCode)) {
    if (GetAsyncKeyState(VK_UP) < 0) return KEY_CTRL_UP;
    if (GetAsyncKeyState(VK_DOWN) < 0) return KEY_CTRL_DOWN;
  }
  DWORD state = event.dwControlKeyState;
  bool alt = kbd::altIn(state), ctrl = kbd::ctrlIn(state), shift = kbd::shiftIn(state);
  WORD bar = alt && !ctrl && !shift ? 2 : !alt && ctrl && !shift ? 1 : !alt && !ctrl && shift ? 3 : 0;
  gwModifierBar = bar;
  ShowKeyBar(bar, 0);
  return 0;
}

KEYCODE ignoreEvent(bool* ignored) {
  *ignored = true;
  return 0;
}

// The screen takes the terminal's size when it differs from the last size reported.
KEYCODE resizeToTerminal() {
  conResizeScreen(0x7fff, 0x7fff, 1, 1);
  conSetCursorMode(0);
  gLastEventSize = {SHORT(gnCols), SHORT(gnRows)};
  gfWakeForSize = 0;
  return KEY_REDRAW;
}

// A prompt took a new size: the windows behind it redraw at their next read.
bool gfRedrawOwed = false;

bool newSizeWaits() {
  return !gfSizingScreen && gfWakeForSize && (gLastEventSize.X != gnCols || gLastEventSize.Y != gnRows);
}

// The size reported last differs from the screen's: the screen takes it (KEY_REDRAW), else 0.
KEYCODE sizeChangePending() {
  if (!newSizeWaits()) {
    if (!gfRedrawOwed) return 0;
    gfRedrawOwed = false;
    return KEY_REDRAW;
  }
  gfRedrawOwed = false;
  return resizeToTerminal();
}

// A menu event: a size change noticed by the window check is applied (KEY_REDRAW); the wake-up
// event itself is dropped; other menu events reset a shown Ctrl or Alt bar.
KEYCODE menuEvent(UINT id) {
  if (id == kWakeCommandId && gCommandHooks.mainThreadPosts) gCommandHooks.mainThreadPosts();
  if (KEYCODE key = sizeChangePending()) return key;
  if (id != kWakeCommandId) resetCtrlAltBar();
  return 0;
}

// A mouse event in the command loops: the translation, with the list rows of the file windows
// and the detail word.
KEYCODE mouseEvent(const MOUSE_EVENT_RECORD& m, DWORD* pDetail) {
  ScreenState state = gScreenState;
  bool listScreen = state == SCREEN_TREE || state == SCREEN_FILES || state == SCREEN_ARCHIVE_FILES || state == SCREEN_AUTOVIEW;
  if (listScreen && m.dwEventFlags == 0 && (m.dwButtonState & RIGHTMOST_BUTTON_PRESSED)) {
    // A right double click there acts as one right click: its second press and the releases
    // are taken away.
    Sleep(500);
    INPUT_RECORD next[3];
    DWORD n = 0;
    auto doubleClick = [](const INPUT_RECORD& r) {
      return r.EventType == MOUSE_EVENT && (r.Event.MouseEvent.dwEventFlags & DOUBLE_CLICK);
    };
    if (PeekConsoleInputW(ghConIn, next, 3, &n) && n == 3 && (doubleClick(next[1]) || doubleClick(next[2])))
      ReadConsoleInputW(ghConIn, next, 3, &n);
  }
  WORD barBefore = gwModifierBar;
  KEYCODE key = kbdMouseToKey(m);
  DWORD x = DWORD(WORD(m.dwMousePosition.X));
  int row = m.dwMousePosition.Y;
  DWORD detail = x << 16 | DWORD(row);
  bool smallWindow = state == SCREEN_FILES && gabPaneLayout[gUi.pane];
  int first = smallWindow ? gySplitRow : 2;
  auto fullWindowRow = [&] { return smallWindow ? std::max(row, first - 1) - first + 2 : row; };
  if ((state == SCREEN_FILES || state == SCREEN_ARCHIVE_FILES) && !gfBrowsing &&
      (key == KEY_MOUSE_EDGE || key == KEY_MOUSE_CLICK || key == KEY_MOUSE_RIGHT || key == KEY_TAB ||
       key == KEY_CTRL_TAB)) {
    bool tab = key == KEY_TAB || key == KEY_CTRL_TAB;
    if (key == KEY_MOUSE_CLICK) {
      if (row > gyCmd1 - 2)
        key = KEY_MOUSE_BELOW;
      else if (row < first)
        key = KEY_MOUSE_ABOVE;
    }
    detail = x << 16 | DWORD(tab ? row : fullWindowRow());
    if (tab) detail += 0xF0000000u;
  } else if (key == KEY_MOUSE_DOUBLE || key == KEY_MOUSE_RDOUBLE) {
    detail = x << 16 | DWORD(fullWindowRow());
  }
  if (gKeyOptions.fLegacyKeys && (key == u',' || key == u'.')) key = key == u',' ? u'+' : u'-';
  if ((kbd::shiftIn(m.dwControlKeyState) && !(m.dwEventFlags & MOUSE_WHEELED)) || key == KEY_SHIFT_UP || key == KEY_SHIFT_DOWN)
    detail |= KEY_SHIFT;
  if (gwModifierBar != barBefore) ShowKeyBar(gwModifierBar, 0);
  if (key && pDetail) *pDetail = detail;
  return key;
}

// Keys from the queue until one is not 0 or the queue is empty. A character of a macro's text
// comes out as the character, noted as typed.
KEYCODE takeQueued() {
  KEYCODE key = 0;
  while (!key && gnQueuedKeys) key = kbdMacroStep(kbdQueueTake());
  if (key & KEY_TYPED_TEXT) {
    key &= ~KEY_TYPED_TEXT;
    gnLastTypedChar = key;
  }
  return key;
}

bool upperLatin1(KEYCODE k) { return (k >= u'A' && k <= u'Z') || (k >= 0xC0 && k <= 0xDE && k != 0xD7); }

// A queued key for the command loops, with its detail, the hand-over and the keystroke log.
KEYCODE queuedKeyForLoop(DWORD* pDetail) {
  KEYCODE key = takeQueued();
  DWORD detail = pDetail ? *pDetail : 0;
  const bool typed = key && key == gnLastTypedChar;  // a character, whatever bits its code has
  if ((!typed && (key & KEY_SHIFT)) || key == u'_' || (gafFileWindowOpen[gUi.pane] && upperLatin1(key))) detail |= KEY_SHIFT;
  if (key == KEY_NUM_PLUS) {
    key = u'+';
    detail |= 0x100;
  }
  if (pDetail) *pDetail = detail;
  if (!typed && (key & KEY_SHIFT) && (key & KEY_CTRL) && QaapActive()) kbd::qaapHandOver('^', BYTE(key));
  if (key == KEY_CTRL_F12) {
    toggleRecording();
    return 0;
  }
  logKey(key, detail);
  return key;
}

}  // namespace

namespace kbd {

Next nextRecord(INPUT_RECORD& r) {
  for (;;) {
    if (gPaste == PasteState::Refused) {
      if (!ghConIn)
        endPaste();  // the console was given back: the rest of the paste never comes
      else if (!readOffPaste(true))
        return Next::PasteDropped;
      continue;
    }
    readRecord(r);
    if (isPasteMark(r, kPasteBeginId)) {
      gPasteCut = false;
      if (gpfnPasteRoom)
        gPaste = PasteState::Typing;
      else
        refusePaste();
      continue;
    }
    if (isPasteMark(r, kPasteEndId)) {
      if (gPaste != PasteState::None) endPaste();
      continue;
    }
    if (gPaste == PasteState::Typing && r.EventType == KEY_EVENT) {
      const KEY_EVENT_RECORD& key = r.Event.KeyEvent;
      if (!key.bKeyDown) continue;
      // A line break would end the field's input: the paste stops there, as it does where the
      // field is full.
      if (key.wVirtualKeyCode == VK_RETURN || !gpfnPasteRoom || gpfnPasteRoom() <= 0) {
        refusePaste();
        continue;
      }
    }
    return Next::Record;
  }
}

bool pasteUnderway() { return gPaste != PasteState::None; }

void noteWindowSize(COORD size) {
  gLastEventSize = size;
  if (size.X != gnCols || size.Y != gnRows) gfWakeForSize = 1;
}

KEYCODE resizeUnderPrompt() {
  if (!newSizeWaits()) return 0;
  // The prompt's rows (the key-bar rows) and the cursor, as they stand before the change.
  const WORD oldCmd1 = gyCmd1, oldCols = gnCols;
  std::vector<CHAR_INFO> rows(size_t(3) * oldCols);
  for (WORD r = 0; r < 3; ++r)
    std::copy_n(&gScreen[size_t(oldCmd1 + r) * kGridCols], oldCols, &rows[size_t(r) * oldCols]);
  // The cursor as the program placed it (the console's may have moved with the terminal).
  const WORD cursorRow = gyCursor, cursorCol = gxCursor;
  kbdTakeNewSize();
  if (gfPromptRedrawKey) return KEY_REDRAW;
  // The windows behind the prompt at the new size (not during a run over tagged items, whose walk
  // moves the cursor itself until it ends); where they are not drawn, the rows of the old size the
  // prompt leaves are blanked, and the windows draw them again at their next read. The windows see
  // the screen the line editor stands over.
  bool drawn = false;
  if (gWindowHooks.redrawBehindPrompt && !gfTaggedOperation) {
    const ScreenStateScope behind;
    if (behind.saved() == SCREEN_LINE_EDITOR) uiSetScreenState(ScreenState(uiScreenUnderEditor()));
    drawn = gWindowHooks.redrawBehindPrompt();
  }
  if (!drawn && oldCmd1 < gyCmd1)
    conClearBox(oldCmd1, 0, WORD(std::min<int>(oldCmd1 + 2, gyCmd1 - 1)), gxLast, gAttrFrames);
  const WORD width = std::min(oldCols, gnCols);
  for (WORD r = 0; r < 3; ++r) {
    conClearBox(WORD(gyCmd1 + r), 0, WORD(gyCmd1 + r), gxLast, gAttrFrames);
    conWriteRect({0, SHORT(gyCmd1 + r)}, {SHORT(width - 1), SHORT(gyCmd1 + r)}, &rows[size_t(r) * oldCols]);
  }
  if (cursorRow >= oldCmd1 && cursorRow <= oldCmd1 + 2)
    conSetCursorPos(WORD(cursorRow - oldCmd1 + gyCmd1), std::min(cursorCol, gxLast));
  return 0;
}

void dropPasteNow() {
  refusePaste();
  readOffPaste(false);
}

KEYCODE keyEventRules(const KEY_EVENT_RECORD& event, DWORD* detail, bool* ignored) {
  *ignored = false;
  *detail = WORD(event.dwControlKeyState);
  WORD vk = event.wVirtualKeyCode;
  bool modifierKey = isShiftKey(vk) || isCtrlKey(vk) || isAltKey(vk);
  if (gScreenState == SCREEN_LINE_EDITOR && modifierKey) return ignoreEvent(ignored);
  if (vk == VK_LWIN || vk == VK_RWIN) return 0;
  if (vk == VK_CAPITAL || vk == 0xFF || conSelectionActive()) return ignoreEvent(ignored);
  if (!event.bKeyDown) {
    if (isCtrlKey(vk)) return heldUpOrDown() ? ignoreEvent(ignored) : modifierHandling(event);
    if (isAltKey(vk)) return modifierHandling(event);
    if (isShiftKey(vk) && (gwModifierBar || gScreenState == SCREEN_VIEWER || gScreenState == SCREEN_AUTOVIEW)) return modifierHandling(event);
    return ignoreEvent(ignored);
  }
  if (isShiftKey(vk)) {
    if (gScreenState >= SCREEN_VIEWER && gScreenState <= SCREEN_AUTOVIEW) return modifierHandling(event);
    return gfBusy ? 0 : ignoreEvent(ignored);
  }
  if (isCtrlKey(vk) || isAltKey(vk)) return modifierHandling(event);

  KEYEVENTREC key = keyOf(event);
  // A bar chosen without holding its key makes the next plain key count as pressed with it.
  if (!(key.wState & 0x1F) && key.bVirtualKey != VK_F1 + 3 && gwModifierBar) {
    if (gwModifierBar == 3 && key.bVirtualKey == VK_ESCAPE) {
      gwModifierBar = 0;
      ShowKeyBar(0, 0);
      return 0;
    }
    static constexpr WORD kStickyState[4] = {0, LEFT_CTRL_PRESSED, LEFT_ALT_PRESSED, SHIFT_PRESSED};
    key.wState = WORD(key.wState | kStickyState[gwModifierBar & 3]);
    if (!ViewerMarkingRows()) {
      gwModifierBar = 0;
      ShowKeyBar(0, 0);
    }
  }
  KEYCODE code = kbdTranslateKey(1, &key, -1);
  WORD state = key.wState;
  bool shift = shiftIn(state), ctrl = ctrlIn(state), alt = altIn(state);
  if (event.uChar.UnicodeChar) {
    if (shift && ctrl) {
      if (QaapActive()) qaapHandOver(alt ? '~' : '^', key.bVirtualKey);
      return 0;
    }
    if (shift) {
      if (code >= u'a' && code <= u'z') code -= 0x20;
      if (key.bVirtualKey == VK_SUBTRACT) code = gScreenState == SCREEN_AUTOVIEW ? u'-' : KEY_SHIFT + VK_SUBTRACT;
    } else if ((state & CAPSLOCK_ON) && !ViewerHexEditing() && code >= u'A' && code <= u'Z') {
      code += 0x20;
    }
    if (key.bVirtualKey == VK_MULTIPLY || key.bVirtualKey == VK_ADD || key.bVirtualKey == VK_SUBTRACT)
      state = WORD(state | 0x100);
  } else if (shift && ctrl && key.bVirtualKey != VK_TAB && QaapActive() && !gfHistWindowOpen) {
    qaapHandOver(alt ? '~' : '^', key.bVirtualKey);
    return 0;
  }
  *detail = DWORD(state) | (shift ? KEY_SHIFT : 0);
  if (code == KEY_CTRL_F12) {
    toggleRecording();
    return 0;
  }
  logKey(code, state);
  if ((gScreenState == SCREEN_FILES || gScreenState == SCREEN_ARCHIVE_FILES || gScreenState == SCREEN_AUTOVIEW) && gKeyOptions.fCtrlUpDownTags) {
    if (code == KEY_CTRL_UP) code = KEY_TAG_UP;
    if (code == KEY_CTRL_DOWN) code = KEY_TAG_DOWN;
  }
  return code;
}

PANEFACTS paneFacts() {
  PANEFACTS facts{};
  if (gViewHooks.paneFacts) gViewHooks.paneFacts(&facts);
  return facts;
}

void qaapHandOver(char stateLetter, BYTE command) {
  if (gCommandHooks.qaapExchange) gCommandHooks.qaapExchange(1, '-', stateLetter, command, paneFacts().nCursor, u"");
}

}  // namespace kbd

using namespace kbd;

void kbdPushKey(KEYCODE key) {
  if (gnPendingKeys < kPendingKeyCapacity) gPendingKeys[gnPendingKeys++] = key;
}

void kbdClearPendingKeys() { gnPendingKeys = 0; }

void kbdSetKeyDetail(DWORD detail) { gKeyDetail = detail; }

KEYCODE kbdReadWindowKey() { return kbdReadKeyEvent(1, &gKeyDetail); }

void kbdDropPendingKey() {
  if (gnPendingKeys) --gnPendingKeys;
}

void kbdOpenInput(int fFlush) {
  if (ghConIn) (void)CloseHandle(ghConIn);
  ghConIn = GetStdHandle(STD_INPUT_HANDLE);
  if (!ghConIn || ghConIn == INVALID_HANDLE_VALUE) {
    conRestore();
    std::printf("\nFatal Error - Could not open keyboard input handle\n");
    std::exit(-1);
  }
  kbdSetInputMode();
  if (fFlush) {
    FlushConsoleInputBuffer(ghConIn);
    kbdPoll(0);
  }
}

BOOL kbdSetInputMode() {
  DWORD mode = 0;
  GetConsoleMode(ghConIn, &mode);
  if (!gInputModeKnown) {
    gdwInputModeStart = mode;
    gInputModeKnown = true;
  }
  mode = (gdwInputModeStart & ~(ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT)) | ENABLE_WINDOW_INPUT;
  if (gKeyOptions.fMouse)
    mode = (mode & ~ENABLE_QUICK_EDIT_MODE) | ENABLE_MOUSE_INPUT | ENABLE_EXTENDED_FLAGS;
  else
    mode &= ~ENABLE_MOUSE_INPUT;
  return SetConsoleMode(ghConIn, mode);
}

int kbdWaitKey(DWORD milliseconds) {
  auto start = std::chrono::steady_clock::now();
  for (;;) {
    if (gnPendingKeys || gnQueuedKeys || pasteUnderway()) return 1;
    INPUT_RECORD r;
    DWORD n = 0;
    while (PeekConsoleInputW(ghConIn, &r, 1, &n) && n) {
      bool wakes = false;
      switch (r.EventType) {
        case KEY_EVENT: wakes = r.Event.KeyEvent.bKeyDown; break;
        case MOUSE_EVENT:
          wakes = (r.Event.MouseEvent.dwButtonState & 0xFFFF) || r.Event.MouseEvent.dwEventFlags != MOUSE_MOVED;
          break;
        case WINDOW_BUFFER_SIZE_EVENT: wakes = true; break;
        case MENU_EVENT: wakes = isPasteMark(r, kPasteBeginId) || isPasteMark(r, kPasteEndId); break;
        default: break;
      }
      if (wakes) return 1;
      ReadConsoleInputW(ghConIn, &r, 1, &n);
    }
    auto waited = std::chrono::steady_clock::now() - start;
    if (waited >= std::chrono::milliseconds(milliseconds)) return 0;
    Sleep(50);
  }
}

void kbdOweRedraw() { gfRedrawOwed = true; }

BOOL kbdTakeNewSize() {
  if (!newSizeWaits()) return FALSE;
  resizeToTerminal();
  gfRedrawOwed = true;
  return TRUE;
}

KEYCODE kbdPoll(int fPeekOnly) {
  INPUT_RECORD r;
  DWORD n = 0;
  if (pasteUnderway()) {
    dropPasteNow();
    return 0;
  }
  if (!ghConIn || !PeekConsoleInputW(ghConIn, &r, 1, &n) || n == 0) return 0;
  if (r.EventType == KEY_EVENT && r.Event.KeyEvent.bKeyDown) {
    const KEY_EVENT_RECORD& event = r.Event.KeyEvent;
    if (event.uChar.UnicodeChar == KEY_ESC ||
        (event.wVirtualKeyCode == VK_ESCAPE && (event.dwControlKeyState & CAPSLOCK_ON))) {
      FlushConsoleInputBuffer(ghConIn);
      return KEY_ESC;
    }
  }
  ReadConsoleInputW(ghConIn, &r, 1, &n);
  switch (r.EventType) {
    case KEY_EVENT: {
      const KEY_EVENT_RECORD& event = r.Event.KeyEvent;
      if (!event.bKeyDown) {
        if ((isCtrlKey(event.wVirtualKeyCode) || isAltKey(event.wVirtualKeyCode)) && !event.uChar.UnicodeChar)
          gfRedrawKeyBar = 1;
        return 0;
      }
      bool ignored;
      DWORD detail;
      KEYCODE key = keyEventRules(event, &detail, &ignored);
      if (key && !fPeekOnly) kbdQueueInsert(key);
      return key;
    }
    case MOUSE_EVENT:
      // The wheel never means Esc, and its translation would push keys for the main thread.
      if (gKeyOptions.fMouse && !(r.Event.MouseEvent.dwEventFlags & MOUSE_WHEELED) && kbdMouseToKey(r.Event.MouseEvent) == KEY_ESC) {
        FlushConsoleInputBuffer(ghConIn);
        return KEY_ESC;
      }
      return 0;
    case MENU_EVENT:
      if (isPasteMark(r, kPasteBeginId)) dropPasteNow();
      return 0;
    case WINDOW_BUFFER_SIZE_EVENT:
      // Taken while busy (the main thread does not read the console meanwhile): the windows
      // adopt the size at their next read.
      noteWindowSize(r.Event.WindowBufferSizeEvent.dwSize);
      return 0;
    default: return 0;
  }
}

KEYCODE kbdReadKeyEvent(int fUseQueues, DWORD* pDetail) {
  gnLastTypedChar = 0;
  if (fUseQueues) {
    if (gnPendingKeys) {
      KEYCODE key = gPendingKeys[--gnPendingKeys];
      if (pDetail && (key & KEY_SHIFT)) *pDetail |= KEY_SHIFT;
      return key;
    }
    if (gnQueuedKeys && (!gfBusy || gfAutoRefresh)) return queuedKeyForLoop(pDetail);
  }
  conRepaintLegacy();
  if (KEYCODE key = sizeChangePending()) return key;  // reported while a prompt read the keys
  for (;;) {
    INPUT_RECORD r;
    if (nextRecord(r) == Next::PasteDropped) return 0;
    switch (r.EventType) {
      case MENU_EVENT:
        if (KEYCODE key = menuEvent(r.Event.MenuEvent.dwCommandId)) return key;
        break;
      case FOCUS_EVENT: resetCtrlAltBar(); break;
      case WINDOW_BUFFER_SIZE_EVENT:
        noteWindowSize(r.Event.WindowBufferSizeEvent.dwSize);
        if (KEYCODE key = sizeChangePending()) return key;
        break;
      case MOUSE_EVENT:
        if (!gKeyOptions.fMouse) break;
        if (KEYCODE key = mouseEvent(r.Event.MouseEvent, pDetail)) return key;
        break;
      case KEY_EVENT: {
        bool ignored;
        DWORD detail;
        KEYCODE key = keyEventRules(r.Event.KeyEvent, &detail, &ignored);
        if (ignored) break;
        if (pDetail) *pDetail = detail;
        return key;
      }
      default: break;
    }
  }
}

KEYCODE kbdGetKey(int fShowCursor, int fUpperCase) {
  if (gCommandHooks.mainThreadPosts) gCommandHooks.mainThreadPosts();
  gnLastTypedChar = 0;
  KEYCODE key;
  bool keyboard = false;
  if (gnPendingKeys) {
    key = gPendingKeys[--gnPendingKeys];
  } else if (gnQueuedKeys) {
    key = takeQueued();
  } else {
    keyboard = true;
    int cursorWas = gfCursorVisible;
    if (fShowCursor) conSetCursorMode(1);
    {
      BusyAside aside;  // busy mode ends for the wait, every level: the key is this reader's alone
      gfCursorVisible = 1;
      key = kbdReadKeyNumpad();
    }
    if (fShowCursor) conSetCursorMode(0);
    gfCursorVisible = cursorWas;
  }
  if (fUpperCase && key >= u'a' && key <= u'z') key -= 0x20;
  if (keyboard) {
    if (key == KEY_CTRL_F12) {
      toggleRecording();
      return 0;
    }
    if (key == KEY_ALT_F12) {
      if (gCommandHooks.macroPrompt) gCommandHooks.macroPrompt(1);
      return 0;
    }
    logKey(key, 0);
  }
  return key;
}
