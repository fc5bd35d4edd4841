// The mouse: key labels with their hot spots, the hot-spot search, and the translation of mouse
// events into key codes by the screen that owns the keyboard.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/wstr.h"
#include "ui/busy.h"
#include "ui/kbd_internal.h"
#include "ui/hooks.h"
#include "ui/edit.h"
#include "ui/screen.h"

HOTSPOT gErrHotSpots[kErrHotSpotCapacity];
WORD gnErrHotSpots = 0;
WORD gxMouse = 0;
WORD gyMouse = 0;
int32_t gnLastRightRow = -1;
int gfStatsPanel = 1;

void uiSetStatsPanel(int panels) { gfStatsPanel = panels; }

namespace {

// The hot spots of command row 1, command row 2 and every other row, and the saved sets of
// nested windows. Guarded by gHotSpotLock: the clock thread's Esc poll translates a waiting
// mouse event while the main thread may draw labels.
struct HotSpotSets {
  std::vector<HOTSPOT> row1;
  std::vector<HOTSPOT> row2;
  std::vector<HOTSPOT> other;
};
constexpr int kSavedSets = 4;
std::mutex gHotSpotLock;
HotSpotSets gSets;
HotSpotSets gSaved[kSavedSets];
int gnSaved = 0;
int gnOverflow = 0;  // pushes beyond the saved sets, still to be popped

// The press position and the drag along a frame column.
WORD gxPress = 0;
WORD gyPress = 0;
bool gDragging = false;

// Fixed key lines of screens without labels (rows relative to gyCmd1), each ended by key 0.
constexpr HOTSPOT kPrintSelection[] = {{9, 33, 0, u'c'}, {35, 44, 0, u'p'}, {46, 50, 0, u't'}, {69, 77, 2, KEY_ESC}, {}};
constexpr HOTSPOT kPrintOptions[] = {{0, 11, 1, u'h'},  {14, 28, 1, u'l'}, {30, 39, 1, u'm'},      {41, 50, 1, u'w'},
                                     {52, 60, 1, u'p'}, {69, 77, 2, KEY_ESC}, {}};
constexpr HOTSPOT kPrintOptionsBare[] = {{0, 14, 1, u'l'}, {16, 25, 1, u'm'}, {27, 36, 1, u'w'},
                                         {38, 46, 1, u'p'}, {69, 77, 2, KEY_ESC}, {}};
constexpr HOTSPOT kBrowse[] = {{0, 0, 2, KEY_LEFT},     {1, 1, 2, KEY_UP},     {2, 2, 2, KEY_DOWN},   {3, 3, 2, KEY_RIGHT},
                               {13, 13, 2, u'<'},    {15, 15, 2, u'>'},     {29, 38, 2, u'\\'},    {39, 49, 2, KEY_INSERT},
                               {50, 58, 2, u'l'},    {60, 66, 2, KEY_ENTER}, {68, 78, 2, KEY_ESC}, {81, 90, 2, KEY_F4},
                               {}};

std::vector<HOTSPOT>& setOfRow(HotSpotSets& sets, int row) {
  return row == gyCmd1 ? sets.row1 : row == gyCmd2 ? sets.row2 : sets.other;
}

// The first of `n` records (or up to the one with key 0) on the row (relative to gyCmd1) whose
// columns hold x; -1 for none.
KEYCODE hitIn(const HOTSPOT* records, size_t n, int relativeRow, WORD x) {
  for (size_t i = 0; i < n && records[i].key; ++i) {
    const HOTSPOT& h = records[i];
    if (h.yRow == relativeRow && x >= h.xFirst && x <= h.xLast) return h.key;
  }
  return -1;
}

bool screenIs(std::initializer_list<ScreenState> states) {
  return std::find(states.begin(), states.end(), gScreenState) != states.end();
}

// The left edge of the statistics panel for clicks in the lists.
bool leftOfStatistics(WORD x) { return gUi.split ? x < gxLast : x < gxLast - 21; }

// A click on a statistics panel that the tree or file window draws: the panel at the right edge,
// and with both panes' statistics in split screen the left pane's before the split column. The
// browse dialog of a split screen covers the panels with its tree.
bool onStatisticsPanel(WORD x) {
  if (!gfStatsPanel || !screenIs({SCREEN_TREE, SCREEN_FILES, SCREEN_ARCHIVE_TREE, SCREEN_ARCHIVE_FILES})) return false;
  if (gfBrowsing && gUi.split) return false;
  if (x > gxLast - 22) return true;
  return gUi.split && gfStatsPanel == 2 && x < gxSplit && x >= gxSplit - 21;
}

// Whether the pane's file window is the small one under the tree: always so below a tree window;
// for a file window, as it was entered (a file window entered from the tree never resets it).
bool smallFileWindow() {
  return screenIs({SCREEN_TREE, SCREEN_ARCHIVE_TREE}) || gabPaneLayout[gUi.pane] != 0;
}

// The last row of the list that a right click can reach.
int lastListRow() {
  if (screenIs({SCREEN_TREE, SCREEN_ARCHIVE_TREE})) return smallFileWindow() ? gySplitRow - 2 : gyCmd1 - 2;
  if (screenIs({SCREEN_EXECUTE, SCREEN_QUIT, SCREEN_INFO})) return gnRows - 1;
  return gyCmd1 - 2;
}

bool onFrameColumn(WORD x, bool splitBorder) { return x == 0 || (splitBorder && gUi.split && x == gxSplit); }

// A click on the captions (columns 0 to 7 of the bar rows); -1 sends the click to the hot spots.
KEYCODE captionClick(WORD y, WORD x, bool doubleClick) {
  if (gScreenState == SCREEN_AUTOVIEW && gwModifierBar == 3) {
    if (y == gyMsg && x == 0) return KEY_SHIFT_UP;
    if (y == gyMsg && x == 1) return KEY_SHIFT_DOWN;
    return 0;
  }
  if (gScreenState == SCREEN_APP_MENU && y == gyMsg) return doubleClick ? KEY_F4 : -1;
  if (y < gyMsg) return KEY_F4;
  return gwModifierBar ? KEY_F4 : KEY_ENTER;
}

// The general rules for a press.
KEYCODE pressGeneral(const MOUSE_EVENT_RECORD& m, WORD y, WORD x) {
  bool hidden = !gfCursorVisible;
  if (y < gyCmd1 && hidden) {
    if (y >= 4 && onStatisticsPanel(x)) return u'/';
    if (gUi.split && !screenIs({SCREEN_AUTOVIEW, SCREEN_APP_MENU}) && !gfBrowsing && WORD(x < gxSplit ? 0 : 1) != gwPaneSide)
      return gKeyOptions.fSwapTab ? KEY_CTRL_TAB : KEY_TAB;
    bool small = smallFileWindow();
    if (screenIs({SCREEN_TREE, SCREEN_ARCHIVE_TREE}) && small && y + 1 >= gySplitRow && y + 3 <= gyCmd1 && x != 0 && leftOfStatistics(x))
      return KEY_ENTER;
    if (gScreenState == SCREEN_FILES && small && y + 1 < gySplitRow) return KEY_ESC;
    if (onFrameColumn(x, gScreenState != SCREEN_AUTOVIEW)) {
      if (screenIs({SCREEN_FILES, SCREEN_ARCHIVE_FILES, SCREEN_AUTOVIEW}) && !(gScreenState == SCREEN_FILES && small && y <= gySplitRow)) return KEY_MOUSE_EDGE;
      if (screenIs({SCREEN_TREE, SCREEN_ARCHIVE_TREE})) return small && y + 1 >= gySplitRow ? KEY_ENTER : KEY_MOUSE_EDGE;
    }
    if (!gUi.split && screenIs({SCREEN_TREE, SCREEN_FILES, SCREEN_ARCHIVE_TREE, SCREEN_ARCHIVE_FILES}) && y == 2 && x > gxLast - 21) return u'f';
  }
  if (y >= gyCmd1) {
    if (hidden && !gfBrowsing && !screenIs({SCREEN_LOG_PROMPT, SCREEN_SPACE, SCREEN_MENU_EDITOR, SCREEN_PRINT_OPTIONS, SCREEN_PRINT_BARE, SCREEN_RELEASE_DRIVE, SCREEN_LINE_EDITOR, SCREEN_LOG_INTERRUPTED}) && x <= 7) {
      KEYCODE caption = captionClick(y, x, false);
      if (caption >= 0) return caption;
    }
    KEYCODE key = kbdHotSpotHit();
    if (key > 0) {
      DWORD state = m.dwControlKeyState;
      if ((gwModifierBar == 1 && !kbd::ctrlIn(state)) || (gwModifierBar == 2 && !kbd::altIn(state))) gwModifierBar = 0;
    }
    return key < 0 ? 0 : key;
  }
  if (gScreenState == SCREEN_INFO) return KEY_ENTER;
  return hidden ? KEY_MOUSE_CLICK : 0;
}

KEYCODE press(const MOUSE_EVENT_RECORD& m, WORD y, WORD x) {
  gxPress = x;
  gyPress = y;
  gDragging = false;
  switch (gScreenState) {
    case SCREEN_VIEWER:
    case SCREEN_VIEW_TAGGED:  // the same full-screen viewer, one file of the walk at a time
      if (y >= gyCmd1) {
        if (y < gyMsg && x <= 7) return KEY_MOUSE_CAPTION;
        KEYCODE key = kbdHotSpotHit();
        if (key > 0) return key;
        if (y == gyMsg && x <= 1) return x == 0 ? KEY_UP : KEY_DOWN;
        return 0;
      }
      return y <= 1 || y + 1 == gyCmd1 ? KEY_MOUSE_EDGE : KEY_MOUSE_CLICK;
    case SCREEN_EXECUTE:
      if (y >= gyCmd1) return std::max<KEYCODE>(kbdHotSpotHit(), 0);
      break;
    case SCREEN_QUIT:
      if (y == gyLast) return x >= 64 && x <= 66 ? u'Y' : KEY_ESC;
      break;
    case SCREEN_ERROR_BOX: {
      std::lock_guard lock(gHotSpotLock);
      for (int i = 0; i < gnErrHotSpots; ++i) {
        const HOTSPOT& h = gErrHotSpots[i];
        if (h.yRow == y && x >= h.xFirst && x <= h.xLast) return h.key;
      }
      return 0;
    }
    case SCREEN_HISTORY:
      if (y + 1 >= gyCmd1)
        if (KEYCODE key = kbdHotSpotHit(); key > 0) return key;
      break;
    default: break;
  }
  return pressGeneral(m, y, x);
}

KEYCODE wheel(const MOUSE_EVENT_RECORD& m) {
  DWORD state = m.dwControlKeyState;
  bool up = SHORT(m.dwButtonState >> 16) > 0;
  bool shift = kbd::shiftIn(state), ctrl = kbd::ctrlIn(state);
  BYTE notch = up ? 0xD8 : 0xD9;
  if (QaapActive() && shift && ctrl) {
    kbd::qaapHandOver(kbd::altIn(state) ? '~' : '^', notch);
    return 0;
  }
  if (QaapActive() && gCommandHooks.qaapWantsWheel && gCommandHooks.qaapWantsWheel()) {
    kbd::qaapHandOver(shift ? '~' : '^', notch);
    return 0;
  }
  KEYCODE page = up ? KEY_PGUP : KEY_PGDN, line = up ? KEY_UP : KEY_DOWN, tag = up ? KEY_CTRL_UP : KEY_CTRL_DOWN;
  if (screenIs({SCREEN_TREE, SCREEN_ARCHIVE_TREE})) return shift ? page : ctrl ? tag : line;
  if (screenIs({SCREEN_VIEWER, SCREEN_COMPARE})) {
    if (shift) return page;
    kbdPushKey(line);  // three lines a notch
    kbdPushKey(line);
    return line;
  }
  return ctrl ? tag : shift ? page : line;
}

}  // namespace

WORD uiPutKeyLabel(WORD row, WORD col, WORD hotOffset, WORD hotLength, KEYCODE key, const WCHAR* text) {
  WORD length = WORD(wcslen(text));
  if (col + length > gnCols) return col;
  conPutTextW(row, col, text, gAttrFrames);
  conSetAttrRun(row, WORD(col + hotOffset), gAttrHotKey, hotLength);
  int spotRow = gScreenState == SCREEN_HISTORY ? row + 1 : row;  // the history window's bar stands one row higher
  HOTSPOT spot{col, WORD(col + length - 1), SHORT(spotRow - gyCmd1), key};
  std::lock_guard lock(gHotSpotLock);
  std::vector<HOTSPOT>& set = setOfRow(gSets, spotRow);
  auto same = std::find_if(set.begin(), set.end(), [key](const HOTSPOT& h) { return h.key == key; });
  if (same != set.end())
    *same = spot;
  else
    set.push_back(spot);
  return WORD(col + length + 2);
}

int uiClearHotSpots(int fBlank) {
  if (fBlank) conClearBox(gyCmd1, 0, gyMsg, gxLast, gAttrFrames);
  std::lock_guard lock(gHotSpotLock);
  gSets = HotSpotSets();
  return 0;
}

void uiClearRowHotSpots(WORD row) {
  std::lock_guard lock(gHotSpotLock);
  setOfRow(gSets, row) = std::vector<HOTSPOT>();
}

void uiPushHotSpots() {
  std::lock_guard lock(gHotSpotLock);
  if (gnSaved < kSavedSets)
    gSaved[gnSaved++] = std::move(gSets);
  else
    ++gnOverflow;
  gSets = HotSpotSets();
}

void uiPopHotSpots() {
  std::lock_guard lock(gHotSpotLock);
  gSets = HotSpotSets();
  if (gnOverflow)
    --gnOverflow;
  else if (gnSaved)
    gSets = std::move(gSaved[--gnSaved]);
}

void uiAddErrorHotSpot(WORD row, WORD col, WORD width, KEYCODE key) {
  std::lock_guard lock(gHotSpotLock);
  if (width == 0) {
    gnErrHotSpots = 0;
    return;
  }
  if (gnErrHotSpots >= kErrHotSpotCapacity) return;
  gErrHotSpots[gnErrHotSpots++] = HOTSPOT{col, WORD(col + width - 1), SHORT(row), key};
}

KEYCODE kbdHotSpotHit() {
  int y = gyMouse;
  WORD x = gxMouse;
  std::lock_guard lock(gHotSpotLock);
  const std::vector<HOTSPOT>* set = nullptr;
  const HOTSPOT* table = nullptr;
  if (gScreenState == SCREEN_HISTORY) {
    set = y + 1 == gyCmd1 ? &gSets.row1 : y == gyCmd1 ? &gSets.row2 : y == gyCmd2 ? &gSets.other : nullptr;
    ++y;  // its labels stand one row higher than registered
  } else if (gScreenState == SCREEN_LOG_PROMPT) {
    set = y == gyCmd2 ? &gSets.row2 : y == gyMsg ? &gSets.other : nullptr;
  } else if (gfBrowsing) {
    table = kBrowse;
  } else {
    set = y == gyCmd1 ? &gSets.row1 : y == gyCmd2 ? &gSets.row2 : y == gyMsg ? &gSets.other : nullptr;
    if (set && set->empty()) set = nullptr;
    if (!set) {
      switch (gScreenState) {
        case SCREEN_PRINT_SELECT: table = kPrintSelection; break;
        case SCREEN_PRINT_OPTIONS: table = kPrintOptions; break;
        case SCREEN_PRINT_BARE: table = kPrintOptionsBare; break;
        default: break;
      }
    }
  }
  if ((!set || set->empty()) && !table) return gScreenState == SCREEN_LOG_PROMPT ? -1 : 0;
  KEYCODE key = table ? hitIn(table, SIZE_MAX, y - gyCmd1, x) : hitIn(set->data(), set->size(), y - gyCmd1, x);
  if (key != -1) return key;
  if ((gScreenState == SCREEN_LOG_PROMPT || gScreenState == SCREEN_SPACE) && y == gyMsg) {
    WCHAR c = gScreen[size_t(y) * kGridCols + x].Char.UnicodeChar;
    if (c >= u'A' && c <= u'Z') return c;
  }
  return -1;
}

KEYCODE kbdMouseToKey(const MOUSE_EVENT_RECORD& m) {
  DWORD buttons = m.dwButtonState, flags = m.dwEventFlags;
  WORD x = WORD(m.dwMousePosition.X), y = WORD(m.dwMousePosition.Y);
  bool wheelEvent = flags & (MOUSE_WHEELED | MOUSE_HWHEELED);
  if ((buttons & FROM_LEFT_2ND_BUTTON_PRESSED) && !(flags & MOUSE_MOVED) && !wheelEvent) return KEY_ENTER;
  bool left = buttons & FROM_LEFT_1ST_BUTTON_PRESSED, right = buttons & RIGHTMOST_BUTTON_PRESSED;
  if (flags == MOUSE_MOVED && !left && !right) {
    gxMouse = x;
    gyMouse = y;
    return 0;
  }
  if (flags & MOUSE_WHEELED) return wheel(m);
  gxMouse = x;
  gyMouse = y;

  if (right && screenIs({SCREEN_TREE, SCREEN_FILES, SCREEN_ARCHIVE_FILES, SCREEN_AUTOVIEW}) && y <= lastListRow() && x != 0 && leftOfStatistics(x)) {
    if ((flags & DOUBLE_CLICK) && !screenIs({SCREEN_TREE, SCREEN_ARCHIVE_TREE}) && !gafDirEntries[gUi.pane]) {
      gnLastRightRow = y;
      return KEY_MOUSE_RDOUBLE;
    }
    if (flags == 0 || ((flags & MOUSE_MOVED) && y != gnLastRightRow)) {
      gnLastRightRow = y;
      return KEY_MOUSE_RIGHT;
    }
  }
  if (!left) return 0;
  if (gfAutoRefresh) return KEY_ESC;
  if (gScreenState == SCREEN_COMPARE) return flags == 0 && y >= gyCmd1 ? std::max<KEYCODE>(kbdHotSpotHit(), 0) : 0;
  if (gScreenState == SCREEN_AUTOVIEW && flags == 0 && y >= 2 && y < gyCmd1 && x > gwAutoviewListWidth + 2) return KEY_MOUSE_CLICK;

  if ((flags & DOUBLE_CLICK) && !screenIs({SCREEN_VIEWER, SCREEN_VIEW_TAGGED})) {
    if (gfCursorVisible) return y == gyCursor && x >= gxEditField ? KEY_ENTER : 0;
    if (y >= 2 && y < gyCmd1 && x != 0 && !(gUi.split && (x == gxSplit || x == gxSplitLast))) return KEY_MOUSE_DOUBLE;
    if (y >= gyCmd1 && x <= 7 && !gfBrowsing && !screenIs({SCREEN_LOG_PROMPT, SCREEN_MENU_EDITOR, SCREEN_PRINT_OPTIONS, SCREEN_PRINT_BARE, SCREEN_LINE_EDITOR})) return std::max<KEYCODE>(captionClick(y, x, true), 0);
    return 0;
  }
  if (flags & MOUSE_MOVED) {
    if (x == gxPress && y == gyPress) return 0;
    bool menuFrame = gScreenState == SCREEN_APP_MENU || gfBrowsing;
    if (y < gyCmd1 && (gDragging || x == (menuFrame ? 1 : 0) || (gUi.split && x == gxSplit))) {
      gDragging = true;
      return y <= (menuFrame ? 3 : 2) ? KEY_HOME : KEY_MOUSE_EDGE;
    }
    return !gDragging && y < gyLast && x != 0 && leftOfStatistics(x) ? KEY_MOUSE_CLICK : 0;
  }
  return press(m, y, x);
}
