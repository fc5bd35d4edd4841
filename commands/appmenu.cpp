// The application menu screen: the item tree in a framed list with a highlight bar and scroll
// thumb, collapsing and expanding branches, jumps by first letter, moving items, running an
// item's script, and switching and saving the menu file. One key table (`menu`) drives the loop
// and draws the MENU and ALT MENU bars.
#include "commands/appmenu.h"

#include <algorithm>
#include <vector>

#include "commands/launching.h"
#include "platform/charcase.h"
#include "platform/wstr.h"
#include "settings/options.h"
#include "ui/edit.h"
#include "ui/help.h"
#include "ui/helptext.h"
#include "ui/history.h"
#include "ui/keybars.h"
#include "ui/keytable.h"
#include "ui/hooks.h"
#include "ui/prompts.h"
#include "ui/questions.h"
#include "ui/screen.h"
#include "views/panels.h"

// Runs the menu as a modal loop: ApplicationMenu saves the screen, reads the menu file and passes
// keys to runKey until a handler sets closeKey. The items form one linked list in tree order,
// where a branch is an item plus the deeper items right after it; gpMenuLines holds the lines on
// show. The cursor is gwMenuTop plus gwMenuRow, an index into those lines. Handlers that change
// the tree rebuild the lines before placing the cursor, and runKey then repaints. The file is
// written at the end if items or the cursor changed.
LONG gwMenuRow = 0;
// The text cells between the two frame columns. DrawMenuTitle sets it from the screen width, so it
// must run before lines are built or drawn.
LONG gwMenuWidth = 78;

namespace {

struct MenuScreen {
  LONG fileIndex = -1;
  ScreenStateScope caller;  // the state of the window the menu opened over
  // Shown as the star in the title row. Either this or `moved` makes the menu file be written on
  // leaving.
  bool changed = false;
  // Set by cursor moves and by collapsing or opening one level, which show no star.
  bool moved = false;
  KEYCODE closeKey = 0;  // set when the menu is to close
  KEYCODE pending = 0;   // the next key, from a command
  DWORD detail = 0;      // the cell of a mouse key (column << 16 | row), 0 for a typed key
};

// The menu now open, or null. ApplicationMenu puts the previous value back when it ends, so one
// menu may open over another.
MenuScreen* gMenu = nullptr;

// On a wide screen with one pane and no autoview the statistics panel stays beside the menu.
bool MenuBesidePanel() { return gnCols > 102 && !gUi.split && !gaUiPane[gUi.pane].autoview; }
void redraw(MenuScreen&, KEYCODE);
// Screen row of the thumb drawn last, kept so that DrawMenuThumb can paint the track over it; 0
// means none is drawn yet.
WORD gyThumb = 0;

constexpr WCHAR kTrack = 0x2591;
constexpr WCHAR kThumb = 0x2593;

LONG current() { return gwMenuTop + gwMenuRow; }
// Null when the cursor is past the list. The handlers use the result unchecked and rely on the
// notEmpty condition in the key table and on a clamped cursor.
MENUITEM* currentItem() { return current() < gnMenuLines ? gpMenuLines[size_t(current())] : nullptr; }
BYTE levelOf(LONG line) { return gpMenuLines[size_t(line)]->bLevel; }
bool hasTitle(LONG line) {
  const char* t = gpMenuLines[size_t(line)]->pszTitle;
  return t && t[0];
}

// Text of line `line`: flag, indentation or tree graphics, title.
std::u16string lineText(LONG line) {
  const MENUITEM* item = gpMenuLines[size_t(line)];
  std::u16string text(1, item->chFlag == '+' ? u'+' : u' ');
  const BYTE level = item->bLevel;
  if (!gHistToggles.fMenuTreeLines) {
    // Tree graphics also take three cells per level, so titles start in the same column in both
    // modes and DrawMenuHighlight can use one formula.
    if (line) text.append(size_t(3) * level, u' ');
  } else if (level) {
    // For each depth, whether a later line of that depth follows before a shallower one.
    auto continues = [line](BYTE depth) {
      // The first later line at this depth or above decides. With levels 3, 2, 1 following, depth
      // 2 continues; with 3, 1 it does not.
      for (LONG n = line + 1; n < gnMenuLines; ++n) {
        if (levelOf(n) < depth) return false;
        if (levelOf(n) == depth) return true;
      }
      return false;
    };
    // Ancestor depths 1 to level - 1 get a bar or blanks, then the item's own depth gets its
    // branch sign. Depth 0 has no column of its own.
    for (BYTE k = 1; k < level; ++k) text += continues(k) ? u"\u2502  " : u"   ";
    text += continues(level) ? u"\u251C\u2500\u2500" : u"\u2514\u2500\u2500";
  }
  if (item->pszTitle) text += MenuTextWide(item->pszTitle);
  if (text.size() > size_t(gwMenuWidth)) {
    text.resize(size_t(gwMenuWidth));
    text.back() = kCutMark;
  }
  // Padding to the full width overwrites whatever the row showed before.
  text.resize(size_t(gwMenuWidth), u' ');
  return text;
}

// Keeps the cursor on a line of the menu: a state block may name a line the menu no longer has.
void clampCursor() {
  if (gwMenuTop + gwMenuRow < gnMenuLines) return;
  gwMenuRow = std::clamp<LONG>(gwMenuRow, 0, std::max<LONG>(0, std::min(gwMenuRows, gnMenuLines) - 1));
  SetMenuTop(std::max<LONG>(0, gnMenuLines - 1 - gwMenuRow));
}

// The items must come first, since they repaint the text and the track in the normal colour and
// would wipe out the highlight and the thumb.
void redrawAll() {
  DrawMenuItems();
  DrawMenuHighlight(true);
  DrawMenuThumb(gwMenuRow, gnMenuLines);
}

void setMoved(MenuScreen& s) { s.moved = true; }

void markChanged(MenuScreen& s) {
  s.changed = true;
  DrawMenuChangedMark(true);
}

void saved(MenuScreen& s) {
  s.changed = s.moved = false;
  DrawMenuChangedMark(false);
}

// ---- Moving the cursor ----

void up(MenuScreen& s, KEYCODE) {
  // On the first line nothing happens and `moved` stays as it was. The window scrolls only once
  // the cursor is on its top row.
  if (!current()) return;
  if (gwMenuRow) --gwMenuRow;
  else SetMenuTop(gwMenuTop - 1);
  setMoved(s);
}

void down(MenuScreen& s, KEYCODE) {
  if (current() + 1 >= gnMenuLines) return;
  if (gwMenuRow + 1 < gwMenuRows) ++gwMenuRow;
  else SetMenuTop(gwMenuTop + 1);
  setMoved(s);
}

// The top line that shows the end of the list with a full window, or 0 when the list is shorter
// than the window.
LONG lastTop() { return std::max<LONG>(0, gnMenuLines - gwMenuRows); }

// The first press goes to the top row of the window, and from there the next one goes back a whole
// window.
void pageUp(MenuScreen& s, KEYCODE) {
  if (!current()) return;
  if (gwMenuRow) gwMenuRow = 0;
  else SetMenuTop(std::max<LONG>(0, gwMenuTop - gwMenuRows));
  setMoved(s);
}

void pageDown(MenuScreen& s, KEYCODE) {
  if (gwMenuRow + 1 < gwMenuRows && current() + 1 < gnMenuLines) {
    // Above the bottom row the cursor goes to the last filled row, without scrolling.
    gwMenuRow = std::min<LONG>(gwMenuRows - 1, gnMenuLines - 1 - gwMenuTop);
  } else {
    SetMenuTop(std::min(gwMenuTop + gwMenuRows, lastTop()));
    gwMenuRow = std::min<LONG>(gwMenuRow, gnMenuLines - 1 - gwMenuTop);
  }
  setMoved(s);
}

void home(MenuScreen& s, KEYCODE) {
  SetMenuTop(0);
  gwMenuRow = 0;
  setMoved(s);
}

void end(MenuScreen& s, KEYCODE) {
  // The top is set first because the row is worked out from it.
  SetMenuTop(lastTop());
  gwMenuRow = gnMenuLines - 1 - gwMenuTop;
  setMoved(s);
}

void ctrlPageUp(MenuScreen& s, KEYCODE) {
  const LONG line = current();
  if (gwMenuRow == gwMenuRows - 1) {
    SetMenuTop(std::max<LONG>(0, gwMenuTop - gwMenuRows));
    gwMenuRow = std::min<LONG>(gwMenuRows - 1, gnMenuLines - 1 - gwMenuTop);
  } else {
    SetMenuTop(std::max<LONG>(0, line - (gwMenuRows - 1)));
    gwMenuRow = line - gwMenuTop;
  }
  setMoved(s);
}

void ctrlPageDown(MenuScreen& s, KEYCODE) {
  const LONG line = current();
  // The mirror of ctrlPageUp: from the top row the window goes on a page, else the cursor's line
  // becomes the top row. Near the end of the list lastTop limits this, and the row is worked out
  // anew.
  if (gwMenuRow == 0) SetMenuTop(std::min(gwMenuTop + gwMenuRows, lastTop()));
  else SetMenuTop(std::min(line, lastTop()));
  gwMenuRow = std::clamp<LONG>(line - gwMenuTop, 0, std::min<LONG>(gwMenuRows - 1, gnMenuLines - 1 - gwMenuTop));
  setMoved(s);
}

void ctrlUp(MenuScreen& s, KEYCODE key) {
  // The window scrolls while the cursor stays on its line, until it reaches the bottom row and is
  // carried along. With nothing above the window this acts as Up.
  if (!gwMenuTop) return up(s, key);
  SetMenuTop(gwMenuTop - 1);
  if (gwMenuRow + 1 < gwMenuRows) ++gwMenuRow;
  setMoved(s);
}

void ctrlDown(MenuScreen& s, KEYCODE key) {
  if (current() + 1 >= gnMenuLines) return down(s, key);
  // Once the end of the list is in view the window cannot scroll further, so the cursor moves
  // instead.
  if (gwMenuTop + gwMenuRows < gnMenuLines) {
    SetMenuTop(gwMenuTop + 1);
    if (gwMenuRow) --gwMenuRow;
  } else {
    ++gwMenuRow;
  }
  setMoved(s);
}

// Tab: the next line of the same level (with a title) while the levels are not smaller.
void nextSibling(MenuScreen& s, KEYCODE key) {
  const LONG line = current();
  if (!line) return down(s, key);
  for (LONG n = line + 1; n < gnMenuLines && levelOf(n) >= levelOf(line); ++n)
    if (levelOf(n) == levelOf(line) && hasTitle(n)) {
      if (n >= gwMenuTop + gwMenuRows && n >= gnMenuLines - gwMenuRows) {
        SetMenuTop(lastTop());
        gwMenuRow = n - gwMenuTop;
      } else {
        PlaceMenuCursor(n);
      }
      return setMoved(s);
    }
}

// Going up above the window: the top when n is near it, else n on row gwMenuRows - 3.
void placeAbove(LONG n) {
  if (n >= gwMenuTop) return PlaceMenuCursor(n);
  if (n < 4 || n <= gwMenuRows) {
    SetMenuTop(0);
    gwMenuRow = n;
  } else {
    SetMenuTop(n - std::max<LONG>(0, gwMenuRows - 3));
    gwMenuRow = n - gwMenuTop;
  }
}

void previousSibling(MenuScreen& s, KEYCODE) {
  const LONG line = current();
  // The scan ends at the first shallower line, so the cursor does not leave its branch.
  for (LONG n = line - 1; n >= 0 && levelOf(n) >= levelOf(line); --n)
    if (levelOf(n) == levelOf(line) && hasTitle(n)) {
      placeAbove(n);
      return setMoved(s);
    }
}

// The nearest earlier line with a smaller level, or -1 when there is none.
LONG parentLine(LONG line) {
  for (LONG n = line - 1; n >= 0; --n)
    if (levelOf(n) < levelOf(line)) return n;
  return -1;
}

void parent(MenuScreen& s, KEYCODE key) {
  const LONG n = parentLine(current());
  // Left stops below level 0, while Backspace may go up to a line of that level.
  if (n < 0 || (key == KEY_LEFT && levelOf(n) == 0)) return;
  placeAbove(n);
  setMoved(s);
}

// Ctrl+Home and Ctrl+End: the first or last line of the same level in the same branch.
void branchEnd(MenuScreen& s, KEYCODE key) {
  const LONG line = current();
  // The first line takes level 1, so Ctrl+End on it finds the last line of the top branches.
  const BYTE level = line ? levelOf(line) : 1;
  LONG target = -1;
  if (key == KEY_CTRL_END) {
    for (LONG n = line + 1; n < gnMenuLines && levelOf(n) >= level; ++n)
      if (levelOf(n) == level) target = n;
  } else {
    for (LONG n = line - 1; n > 0 && levelOf(n) >= level; --n)
      if (levelOf(n) == level) target = n;
  }
  if (target < 0) return;
  if (target < gwMenuTop) placeAbove(target);
  else PlaceMenuCursor(target);
  setMoved(s);
}

// Moves down from a line of level 0, or when the next line lies deeper than level 1; otherwise the
// key does nothing.
void right(MenuScreen& s, KEYCODE key) {
  const LONG line = current();
  if (levelOf(line) == 0 || (line + 1 < gnMenuLines && levelOf(line + 1) > 1)) down(s, key);
}

// ---- Collapsing and expanding ----

bool hasSubItems(const MENUITEM* item) { return item->pNext && item->pNext->bLevel > item->bLevel; }

// BuildMenuLines gets the cursor line and returns the one to use afterwards; a line above the
// window is put on row 0.
void rebuild() {
  const LONG row = BuildMenuLines(current()) - gwMenuTop;
  gwMenuRow = std::max<LONG>(0, row);
}

void collapse(MenuScreen& s, KEYCODE) {
  MENUITEM* item = currentItem();
  // An item without deeper items after it cannot be collapsed, so the '+' flag marks real branches
  // here.
  if (item->chFlag == '+' || !hasSubItems(item)) return;
  item->chFlag = '+';
  rebuild();
  setMoved(s);
}

void expandOne(MenuScreen& s, KEYCODE) {
  MENUITEM* item = currentItem();
  if (item->chFlag != '+') return;
  item->chFlag = ' ';
  // Sub-items that have a branch are collapsed in turn, so one level opens at a time.
  for (MENUITEM* sub = item->pNext; sub && sub->bLevel > item->bLevel; sub = sub->pNext)
    sub->chFlag = hasSubItems(sub) ? '+' : ' ';
  rebuild();
  setMoved(s);
}

void expandAll(MenuScreen&, KEYCODE) {
  MENUITEM* item = currentItem();
  item->chFlag = ' ';
  // Clearing the flag throughout the branch opens it to its full depth, unlike expandOne.
  for (MENUITEM* sub = item->pNext; sub && sub->bLevel > item->bLevel; sub = sub->pNext) sub->chFlag = ' ';
  rebuild();
}

// Repeated presses climb the tree: an open branch is collapsed first, then the cursor goes to the
// parent. KEY_LEFT is passed on so that parent() applies its level 0 limit; level 1 items go to
// the first line instead.
void ctrlLeft(MenuScreen& s, KEYCODE key) {
  MENUITEM* item = currentItem();
  if (item->chFlag != '+' && hasSubItems(item)) return collapse(s, key);
  if (item->bLevel == 1) return home(s, key);
  parent(s, KEY_LEFT);
}

void ctrlRight(MenuScreen& s, KEYCODE key) {
  if (currentItem()->chFlag == '+') return expandOne(s, key);
  right(s, key);
}

// A letter: the next line whose title, after its leading blanks, begins with the key's letter.
void jump(MenuScreen& s, KEYCODE key) {
  auto starts = [key](LONG n) {
    const char* t = gpMenuLines[size_t(n)]->pszTitle;
    if (!t) return false;
    while (*t == ' ') ++t;
    if (!*t) return false;
    // The title is held in bytes, so its first one is converted before it is lowered and compared
    // with the key.
    std::u16string c = MenuTextWide(std::string_view(t, 1));
    WCHAR lower = c.empty() ? 0 : c[0];
    CharLowerBuffW(&lower, 1);
    return lower == WCHAR(key);
  };
  const LONG line = current();
  LONG found = -1;
  for (LONG n = line + 1; n < gnMenuLines && found < 0; ++n)
    if (starts(n)) found = n;
  for (LONG n = 1; n < line && found < 0; ++n)
    if (starts(n)) found = n;
  if (found < 0) return;
  PlaceMenuCursor(found);
  setMoved(s);
}

// ---- Running ----

void run(MenuScreen& s, KEYCODE key) {
  MENUITEM* item = currentItem();
  // An item without a script is a heading: running it opens its branch if that is collapsed and
  // otherwise does nothing.
  if (!item->pFirstLine) {
    if (item->chFlag == '+') expandOne(s, key);
    return;
  }
  // The size is noted first because the screen may have another one after the run; the menu must
  // then be laid out anew.
  const WORD rows = gnRows, cols = gnCols;
  const int result = GenerateMenuBatch(gwMenuRow, s.fileIndex, s.caller.saved(), 0, key == keyAltChar(u'X'));
  // Ctrl+Enter reverses the option: it keeps open a menu that would close after a run, and closes
  // one that would stay. A result of 1 closes the menu either way.
  const bool closes = gConfig.fMenuCloses ? key != KEY_CTRL_ENTER : key == KEY_CTRL_ENTER;
  if (result == 1 || closes) {
    s.closeKey = KEY_ESC;
  } else if (rows != gnRows || cols != gnCols) {
    redraw(s, key);
  }
}

void viewScript(MenuScreen& s, KEYCODE) {
  if (currentItem()->pFirstLine) GenerateMenuBatch(gwMenuRow, s.fileIndex, s.caller.saved(), 1, 0);
}

// ---- The mouse ----

WORD mouseRow(const MenuScreen& s) { return WORD(s.detail & ~DWORD(KEY_SHIFT) & 0xFFFF); }
WORD mouseColumn(const MenuScreen& s) { return WORD((s.detail >> 16) & 0x0FFF); }

// The scroll-bar column: the window goes to the part of the list the clicked row stands for, and
// the cursor to that row, within the list.
void scrollBarClick(WORD y) {
  const LONG row = std::clamp<LONG>(LONG(y) - 2, 0, gwMenuRows - 1);
  const LONG target = std::min<LONG>(gnMenuLines - 1, row * gnMenuLines / std::max<LONG>(1, gwMenuRows));
  SetMenuTop(std::clamp<LONG>(target - row, 0, lastTop()));
  gwMenuRow = std::min<LONG>(row, gnMenuLines - 1 - gwMenuTop);
}

// A click: a list row takes the cursor, the top frame acts as Up and the bottom frame as Down;
// the cursor moved by the mouse does not count as a move of the menu.
void mouseClick(MenuScreen& s, KEYCODE key) {
  const WORD y = mouseRow(s), x = mouseColumn(s);
  // Kept and put back at the end, since up() and down() set `moved` themselves.
  const bool moved = s.moved;
  if (key == KEY_MOUSE_EDGE || (x == 0 && y >= 2 && y < gwMenuRows + 2)) {
    scrollBarClick(y);
  } else if (x > gwMenuWidth) {
    return;  // the right frame and the statistics panel beside the menu
  } else if (y == 1) {
    up(s, key);
  } else if (y == gwMenuRows + 2) {
    down(s, key);
  } else if (y >= 2 && y < gwMenuRows + 2 && gwMenuTop + LONG(y) - 2 < gnMenuLines) {
    // The list begins on screen row 2, below the title row and the top frame.
    gwMenuRow = LONG(y) - 2;
  }
  s.moved = moved;
}

// A double click on a line runs it as Enter does.
void mouseDouble(MenuScreen& s, KEYCODE) {
  const WORD y = mouseRow(s), x = mouseColumn(s);
  // Column 0 is the scroll bar and column 1 the flag, so neither of them starts an item.
  if (x < 2 || x > gwMenuWidth || y < 2 || y >= gwMenuRows + 2 || gwMenuTop + LONG(y) - 2 >= gnMenuLines) return;
  gwMenuRow = LONG(y) - 2;
  run(s, KEY_ENTER);
}

// ---- Commands ----

void leave(MenuScreen& s, KEYCODE key) { s.closeKey = key; }

void help(MenuScreen&, KEYCODE) {
  ShowHelp(HELP_TOPIC_MENU);
  ShowKeyBar(gwModifierBar, 1);
}

void save(MenuScreen& s, KEYCODE) {
  // The marks are cleared only after a successful write, so a failed save is tried again on
  // leaving.
  if (WriteMenuFile(int(gwMenuRow))) saved(s);
}

void switchFile(MenuScreen& s, KEYCODE) {
  // The present menu is written before the prompt, which may replace its items. An empty menu is
  // not written.
  if ((s.changed || s.moved) && gnMenuItems && WriteMenuFile(int(gwMenuRow))) saved(s);
  const int row = MenuFilePrompt();
  // A negative row leaves the present menu and its marks alone. Otherwise the row belongs to the
  // newly read menu and may not fit it, hence the clamp.
  if (row >= 0) {
    gwMenuRow = row;
    clampCursor();
    s.changed = s.moved = false;
    DrawMenuChangedMark(false);
    // A new menu whose first item has a title counts as changed, so it will be written on leaving.
    if (gfMenuNew && gpMenuFirst && gpMenuFirst->pszTitle) markChanged(s);
  }
  ShowKeyBar(gwModifierBar, 1);
  redrawAll();
}

void switchBar(MenuScreen&, KEYCODE) { ShowKeyBar(gwModifierBar == 2 ? 0 : 2, 1); }

void graphics(MenuScreen&, KEYCODE) {
  histSetToggle(&HISTTOGGLES::fMenuTreeLines, !gHistToggles.fMenuTreeLines);
  redrawAll();
}

void redraw(MenuScreen&, KEYCODE) {
  const LONG line = current();
  SetMenuWindowRows(std::max<LONG>(1, LONG(gnRows) - 6));
  if (gwMenuRow >= gwMenuRows) {
    SetMenuTop(line - gwMenuRows + 1);
    gwMenuRow = gwMenuRows - 1;
  }
  // This comes before the other parts: it clears the title row that holds the star, and sets the
  // width redrawAll needs.
  DrawMenuTitle();
  if (MenuBesidePanel()) {
    DrawStatsPanels(1);
    UpdateDiskStatistics();
    ShowCurrentDirName();
    ShowCurrentDirTotals();
  }
  DrawMenuChangedMark(gMenu->changed);
  DrawMenuFileName();
  redrawAll();
  ShowKeyBar(gwModifierBar, 1);
}

void addItem(MenuScreen& s, KEYCODE) {
  if (InsertMenuItem()) markChanged(s);
  ShowKeyBar(gwModifierBar, 1);
}

void copyItem(MenuScreen& s, KEYCODE) {
  if (current() && CopyMenuItem()) markChanged(s);
  ShowKeyBar(gwModifierBar, 1);
}

void deleteItem(MenuScreen& s, KEYCODE key) {
  // The first line cannot be deleted, and copyItem refuses it in the same way.
  if (current() && DeleteMenuItem()) {
    markChanged(s);
    // The highlight is removed while gwMenuRow still names its row; up() then takes the cursor to
    // the line before the deleted one.
    DrawMenuHighlight(false);
    up(s, key);
    redrawAll();
  }
  ShowKeyBar(gwModifierBar, 1);
}

void editScript(MenuScreen& s, KEYCODE) {
  const LONG line = EditMenuScript(current(), &s.changed);
  DrawMenuChangedMark(s.changed);
  // The returned line may lie past the end of the list, so it is limited to the last one. An empty
  // list gives -1, which PlaceMenuCursor ignores.
  PlaceMenuCursor(std::min(line, gnMenuLines - 1));
  redrawAll();
  ShowKeyBar(gwModifierBar, 1);
}

void renameItem(MenuScreen& s, KEYCODE) {
  MENUITEM* item = currentItem();
  conClearBox(gyCmd1, 0, gyMsg, 79, gAttrFrames);
  conPutText(gyMsg, 0, "Enter new item name", gAttrFrames);
  uiShowHistoryHints();
  DrawMenuHighlight(false);
  const WORD row = WORD(gwMenuRow + 2);
  conPutCharAt(row, WORD(gwMenuWidth), u' ');
  std::string title;
  // The field starts where the title is drawn: one frame cell, one flag cell and three cells per
  // level, so column 8 at level 2. An unchanged title does not mark the menu as changed.
  if (EditMenuTitle(row, WORD(3 * item->bLevel + 2), item->pszTitle ? item->pszTitle : "", &title) &&
      title != (item->pszTitle ? item->pszTitle : "")) {
    // The item owns its title as an array from new[], so the old one is released before the new
    // copy takes its place.
    delete[] item->pszTitle;
    item->pszTitle = MenuTextDup(title);
    markChanged(s);
  }
  redrawAll();
  ShowKeyBar(gwModifierBar, 1);
}

void undo(MenuScreen& s, KEYCODE) {
  if (UndoMenuChanges()) {
    s.changed = false;
    DrawMenuChangedMark(false);
    // The restored list may be shorter than the one the cursor was in.
    clampCursor();
  }
  redrawAll();
  ShowKeyBar(gwModifierBar, 1);
}

// ---- Moving an item with its branch ----

std::vector<MENUITEM*> listItems() {
  std::vector<MENUITEM*> items;
  for (MENUITEM* i = gpMenuFirst; i; i = i->pNext) items.push_back(i);
  return items;
}

// The end (one past) of the branch of items[at].
size_t branchEndOf(const std::vector<MENUITEM*>& items, size_t at) {
  // Deeper items directly after an item belong to its branch, so the first one at the same or a
  // smaller level ends it.
  size_t e = at + 1;
  while (e < items.size() && items[e]->bLevel > items[at]->bLevel) ++e;
  return e;
}

// One step of the move; false when it does nothing.
bool moveStep(MENUITEM* item, KEYCODE key) {
  // The step works on a flat copy of the list, which LinkMenuItems turns back into links. A
  // refused step returns before levels or links are touched.
  std::vector<MENUITEM*> items = listItems();
  const size_t at = size_t(std::find(items.begin(), items.end(), item) - items.begin());
  const size_t e = branchEndOf(items, at);
  const BYTE level = item->bLevel;
  const LONG line = MenuLineOf(item);
  // Copied before `items` is edited, because the erase and insert calls below would shift these
  // positions.
  std::vector<MENUITEM*> branch(items.begin() + long(at), items.begin() + long(e));
  auto shift = [&](int by) {
    for (MENUITEM* i : branch) i->bLevel = BYTE(i->bLevel + by);
  };
  if (key == KEY_UP) {
    // A shallower line directly above is the parent, so the item is already the first in its
    // branch.
    if (line <= 0 || levelOf(line - 1) < level) return false;
    size_t sibling = at;
    while (sibling > 0 && items[sibling - 1]->bLevel >= level) {
      --sibling;
      if (items[sibling]->bLevel == level) break;
    }
    if (sibling == at || items[sibling]->bLevel != level) return false;
    // The sibling lies before the branch, so its index still holds after the erase.
    items.erase(items.begin() + long(at), items.begin() + long(e));
    items.insert(items.begin() + long(sibling), branch.begin(), branch.end());
  } else if (key == KEY_DOWN) {
    // Something other than a sibling after the branch means the item is the last one at its level
    // here.
    if (e >= items.size() || items[e]->bLevel != level) return false;
    const size_t after = branchEndOf(items, e);
    // Inserting first leaves `at` and `e` valid, since the new place lies behind them.
    items.insert(items.begin() + long(after), branch.begin(), branch.end());
    items.erase(items.begin() + long(at), items.begin() + long(e));
  } else if (key == KEY_RIGHT) {
    // An item may be at most one level deeper than the line above it. Below a line of level 2, an
    // item of level 2 goes to 3 and no further. The test for 0xFF keeps the byte from wrapping.
    if (line <= 0 || level > levelOf(line - 1) || level == 0xFF) return false;
    shift(1);
  } else if (key == KEY_LEFT) {
    // Level 1 is the outermost an item can be moved to.
    if (level < 2) return false;
    // The branch goes behind its remaining siblings, which would otherwise become its sub-items.
    // Levels 1, 2 (moved), 2, 1 turn into 1, 2, 1 (moved), 1.
    size_t after = e;
    while (after < items.size() && items[after]->bLevel >= level) ++after;
    items.insert(items.begin() + long(after), branch.begin(), branch.end());
    items.erase(items.begin() + long(at), items.begin() + long(e));
    shift(-1);
  } else {
    return false;
  }
  LinkMenuItems(items);
  return true;
}

void moveItem(MenuScreen& s, KEYCODE) {
  MENUITEM* item = currentItem();
  if (!item->bLevel) return;
  std::vector<std::pair<MENUITEM*, BYTE>> before;
  // The steps change the real list at once, so the order and levels are recorded for Esc to bring
  // back.
  for (MENUITEM* i = gpMenuFirst; i; i = i->pNext) before.emplace_back(i, i->bLevel);
  const LONG top = gwMenuTop, row = gwMenuRow;
  conClearBox(gyCmd1, 0, gyMsg, WORD(gnCols - 1), gAttrFrames);
  uiClearHotSpots(0);
  conPutText(gyMsg, 0, "Arrows move the item tree", gAttrFrames);
  uiPutKeyLabel(gyMsg, 61, 0, 3, KEY_ENTER, u"\u25C4\u2500\u2518 OK");
  uiPutKeyLabel(gyMsg, COL_HINT_ESC, 0, 3, KEY_ESC, u"Esc Cancel");
  for (;;) {
    const KEYCODE key = kbdGetKey(0, 1);
    if (key == KEY_ENTER) {
      // Below a collapsed line, or moved into a collapsed branch, it is collapsed too.
      const LONG line = MenuLineOf(item);
      if (line < 0 || (line > 0 && gpMenuLines[size_t(line - 1)]->chFlag == '+')) item->chFlag = '+';
      markChanged(s);
      break;
    }
    if (key == KEY_ESC) {
      std::vector<MENUITEM*> items;
      for (auto& [i, level] : before) {
        i->bLevel = level;
        items.push_back(i);
      }
      LinkMenuItems(items);
      SetMenuTop(top);
      gwMenuRow = row;
      BuildMenuLines(0);
      break;
    }
    if (key == KEY_REDRAW) {
      redraw(s, key);
      continue;
    }
    if (!moveStep(item, key)) continue;
    // The lines are rebuilt before MenuLineOf can find the item's new place. If it is hidden in a
    // collapsed branch the result is -1 and the cursor stays where it is.
    BuildMenuLines(0);
    DrawMenuHighlight(false);
    PlaceMenuCursor(MenuLineOf(item));
    redrawAll();
  }
  // Enter may have set a '+' flag since the last build, which changes the lines on show.
  BuildMenuLines(0);
  redrawAll();
  ShowKeyBar(gwModifierBar, 1);
}

// ---- The key table ----

bool notEmpty(const MenuScreen&) { return gnMenuItems != 0; }

// Labels for the two key bars. The last argument counts the hot characters at the start of the
// text.
constexpr KeyLabel plain(const char16_t* text, WORD column, BYTE hot) { return {text, BAR_PLAIN, 2, column, hot}; }
constexpr KeyLabel alt(const char16_t* text, BYTE line, WORD column, BYTE hot = 1) {
  return {text, BAR_ALT, line, column, hot};
}

// Rows with notEmpty need a loaded menu. The rows without it must match the keys that
// ApplicationMenu lets through while the menu is empty; a new row of that sort needs both places
// changed.
constexpr KeyRow<MenuScreen> kMenuKeys[] = {
    {KEY_ENTER, run, plain(u"\u25C4\u2500\u2518 Execute command", 0, 3), notEmpty},
    {KEY_CTRL_ENTER, run, {}, notEmpty},
    {KEY_F2, switchFile, plain(u"F2 Load", 21, 2)},
    {KEY_F3, save, plain(u"F3 Save", 30, 2), notEmpty},
    {KEY_F5, graphics, plain(u"F5 Graphics toggle", 39, 2), notEmpty},
    {KEY_F1, help, plain(u"F1 Help", 60, 2)},
    {KEY_ESC, leave, plain(u"Esc Cancel", 69, 3)},
    {KEY_F9, leave},
    {KEY_F4, switchBar, {}, notEmpty},
    {keyAltChar(u'A'), addItem, alt(u"Add item", 0, 10), notEmpty},
    {keyAltChar(u'C'), copyItem, alt(u"Copy item", 0, 20), notEmpty},
    {keyAltChar(u'D'), deleteItem, alt(u"Delete item", 0, 31), notEmpty},
    {keyAltChar(u'E'), editScript, alt(u"Edit script", 0, 44), notEmpty},
    {keyAltChar(u'M'), moveItem, alt(u"Move item", 0, 57), notEmpty},
    {keyAltChar(u'R'), renameItem, alt(u"Rename item", 0, 68), notEmpty},
    {keyAltChar(u'U'), undo, alt(u"Undo", 1, 10), notEmpty},
    {keyAltChar(u'V'), viewScript, alt(u"View", 1, 16), notEmpty},
    {keyAltChar(u'X'), run, alt(u"eXecute", 1, 22, 0), notEmpty},  // its hot letter is the second
    {KEY_UP, up, {}, notEmpty},
    {KEY_DOWN, down, {}, notEmpty},
    {KEY_PGUP, pageUp, {}, notEmpty},
    {KEY_PGDN, pageDown, {}, notEmpty},
    {KEY_HOME, home, {}, notEmpty},
    {KEY_END, end, {}, notEmpty},
    {KEY_CTRL_PGUP, ctrlPageUp, {}, notEmpty},
    {KEY_CTRL_PGDN, ctrlPageDown, {}, notEmpty},
    {KEY_CTRL_UP, ctrlUp, {}, notEmpty},
    {KEY_CTRL_DOWN, ctrlDown, {}, notEmpty},
    {KEY_TAB, nextSibling, {}, notEmpty},
    {KEY_SHIFT_TAB, previousSibling, {}, notEmpty},
    {KEY_CTRL_END, branchEnd, {}, notEmpty},
    {KEY_CTRL_HOME, branchEnd, {}, notEmpty},
    {KEY_BACKSPACE, parent, {}, notEmpty},
    {KEY_LEFT, parent, {}, notEmpty},
    {KEY_RIGHT, right, {}, notEmpty},
    {KEY_CTRL_LEFT, ctrlLeft, {}, notEmpty},
    {KEY_CTRL_RIGHT, ctrlRight, {}, notEmpty},
    {u'-', collapse, {}, notEmpty},
    {u'_', collapse, {}, notEmpty},
    {11, collapse, {}, notEmpty},
    {u'+', expandOne, {}, notEmpty},
    {u'=', expandOne, {}, notEmpty},
    {u'*', expandAll, {}, notEmpty},
    {KEY_MOUSE_CLICK, mouseClick, {}, notEmpty},
    {KEY_MOUSE_EDGE, mouseClick, {}, notEmpty},
    {KEY_MOUSE_DOUBLE, mouseDouble, {}, notEmpty},
    {KEY_REDRAW, redraw},
};
// The constant exists so that the table is registered during static initialisation.
const bool kMenuKeysRegistered = registerKeyTable<MenuScreen>("menu", kMenuKeys);

// Keys that change the file: refused with a message while it is read-only.
bool refusedWhenReadOnly(KEYCODE key) {
  // The loop also meets the terminating null of the literal, which the test for `c` skips.
  // Running, viewing and undoing stay allowed.
  for (char16_t c : u"ACDEMR")
    if (c && key == keyAltChar(c)) return true;
  return key == KEY_F3;
}

void readOnlyRefusal(MenuScreen&, KEYCODE) {
  WCHAR fitted[64];
  FitPathMiddle(fitted, gszMenuPath, 50);
  uiTrimTrailing(fitted);
  std::u16string text = u"[" + std::u16string(fitted) + u"] is read-only";
  ShowErrorTextW(0, text.c_str());
  ShowKeyBar(gwModifierBar, 1);
}

}  // namespace

void DrawMenuKeyBar(int modifier) {
  // May be called with no menu open, and then draws nothing.
  if (!gMenu) return;
  uiClearHotSpots(1);
  if (modifier == 2) {
    conPutText(gyCmd1, 0, "ALT MENU", gAttrFrames);
    conPutText(gyCmd2, 0, "COMMANDS", gAttrFrames);
    drawKeyTableBar<MenuScreen>(kMenuKeys, *gMenu, BAR_ALT, gyCmd1, 0);
    // The eXecute label starts in column 22 and its hot letter is the second, so the colour is set
    // by hand in column 23.
    if (gnMenuItems) conSetAttrRun(gyCmd2, 23, gAttrHotKey, 1);
    return;
  }
  conPutText(gyCmd1, 0, "MENU", gAttrFrames);
  conPutText(gyCmd2, 0, "COMMANDS", gAttrFrames);
  conPutText(gyCmd1, 20, "Menu editing functions are available via the Alt menu", gAttrFrames);
  conPutText(gyCmd2, 25, "Press first letter of menu item to jump", gAttrFrames);
  drawKeyTableBar<MenuScreen>(kMenuKeys, *gMenu, BAR_PLAIN, gyCmd1, 0);
}

namespace {

void runKey(MenuScreen& s, KEYCODE key) {
  if (gfMenuReadOnly && refusedWhenReadOnly(key)) return readOnlyRefusal(s, key);
  // Removed before the handler runs, because the row to clear is found from the cursor the handler
  // may move.
  DrawMenuHighlight(false);
  // The table is tried first, so '+', '-' and '*' work on branches and do not jump to a title.
  if (!runKeyRow<MenuScreen>(kMenuKeys, s, key) && notEmpty(s) && key >= 0x21 && key <= 0xFE) jump(s, key);
  // A closing menu is not repainted, since ApplicationMenu is about to put the old screen back.
  if (s.closeKey) return;
  DrawMenuItems();
  DrawMenuHighlight(true);
  DrawMenuThumb(gwMenuRow, gnMenuLines);
}

}  // namespace

// Gives -1 for an item that is not on show, such as one inside a collapsed branch.
LONG MenuLineOf(const MENUITEM* item) {
  for (LONG n = 0; n < gnMenuLines; ++n)
    if (gpMenuLines[size_t(n)] == item) return n;
  return -1;
}

void PlaceMenuCursor(LONG n) {
  if (n < 0) return;
  if (n >= gwMenuTop && n < gwMenuTop + gwMenuRows) {
    gwMenuRow = n - gwMenuTop;
  } else if (n < gwMenuTop && n < 4) {
    SetMenuTop(0);
    gwMenuRow = n;
  } else {
    SetMenuTop(std::max<LONG>(0, n - 3));
    gwMenuRow = n - gwMenuTop;
  }
}

bool EditMenuTitle(WORD row, WORD col, const std::string& preset, std::string* title) {
  std::u16string text = MenuTextWide(preset);
  // Asks again after a beep while the text cannot be converted, starting from what was typed.
  // `offer` is 1 on the first round only.
  for (int offer = 1;; offer = 0) {
    WCHAR field[257];
    uiFillBlanks(field, 255);
    std::copy_n(text.data(), std::min<size_t>(text.size(), 255), field);
    field[255] = 0;
    KEYCODE key;
    {
      const HotKeyColorScope plain(gAttrNormal);
      key = EditInputLine(row, col, field, 'x', HIST_MENUITEM, 2, 0, offer, 0, 0);
    }
    if (key != KEY_ENTER) return false;
    uiTrimTrailing(field);
    text = field;
    if (MenuTextOem(text, title)) return true;
    uiBeep();
  }
}

void DrawMenuChangedMark(bool changed) { conPutText(0, 11, changed ? "*" : " ", gAttrFramesAlt); }

void DrawMenuTitle() {
  // The statistics panel takes 21 columns when it is shown. On 80 columns without it the frame is
  // 80 wide and the text 78.
  const WORD w = WORD(MenuBesidePanel() ? gnCols - 21 : gnCols);
  gwMenuWidth = LONG(w) - 2;
  const WORD bottom = WORD(gwMenuRows + 2);
  conClearBox(0, 0, 0, WORD(gxLast - 21), gAttrFramesAlt);
  conClearBox(0, WORD(gnCols - 16), 0, gxLast, gAttrFramesAlt);
  conPutText(0, 1, "QPlotMenu   ", gAttrFramesAlt);
  char date[32];
  uiDateString(date);
  conPutText(0, WORD(gxLast - 20), date, gAttrFramesAlt);
  conDrawHLine(1, 0, w, 0xDA, 0xC4, 0xBF, gAttrMenu);
  conClearBox(2, 1, WORD(bottom - 1), WORD(w - 2), gAttrMenu);
  // Only the right side is drawn here; column 0 is the scroll track, which DrawMenuItems paints.
  for (WORD r = 2; r < bottom; ++r) conPutTextWN(r, WORD(w - 1), u"\u2502", 1, gAttrMenu);
  conDrawHLine(bottom, 0, w, 0xC0, 0xC4, 0xD9, gAttrMenu);
  conClearBox(gyCmd1, 0, gyMsg, gxLast, gAttrFrames);
}

void DrawMenuItems() {
  for (WORD r = 0; r < gwMenuRows; ++r) conPutTextWN(WORD(r + 2), 0, &kTrack, 1, gAttrMenu);
  std::vector<std::u16string> text;
  for (LONG n = 0; n < gnMenuLines; ++n) text.push_back(lineText(n));
  // The text of the whole list is stored, not just the visible part, so DrawMenuWindow can show
  // another section without building it again.
  SetMenuText(std::move(text));
  DrawMenuWindow(gwMenuTop);
}

void DrawMenuWindow(LONG first) {
  const std::u16string blank(size_t(gwMenuWidth), u' ');
  for (LONG r = 0; r < gwMenuRows; ++r) {
    const LONG line = first + r;
    // Rows beyond the list are blanked. The stored texts are padded to gwMenuWidth, which is the
    // count written below.
    const std::u16string& text = line < LONG(gpMenuText.size()) ? gpMenuText[size_t(line)] : blank;
    conPutTextWN(WORD(r + 2), 1, text.c_str(), int(gwMenuWidth), gAttrMenu);
  }
}

void DrawMenuThumb(LONG row, LONG lines) {
  // The old row is checked because the window may have shrunk since the thumb was drawn.
  if (gyThumb >= 2 && gyThumb < gwMenuRows + 2) conPutTextWN(gyThumb, 0, &kTrack, 1, gAttrMenu);
  const LONG line = gwMenuTop + row;
  LONG y;
  if (line == 0) y = 2;
  else if (line >= lines - 1) y = gwMenuRows + 1;
  else y = std::max<LONG>(2, (gwMenuRows * 100 - 200) / std::max<LONG>(1, (lines * 100) / (line + 1)) + 1);
  gyThumb = WORD(y);
  conPutTextWN(gyThumb, 0, &kThumb, 1, gAttrBar);
}

void DrawMenuHighlight(bool on) {
  if (!gnMenuLines || current() >= gnMenuLines) return;
  const WORD row = WORD(gwMenuRow + 2);
  if (!on) {
    conSetAttrRun(row, 1, gAttrMenu, WORD(gwMenuWidth));
    return;
  }
  const MENUITEM* item = currentItem();
  const int indent = 3 * item->bLevel;
  // An untitled item gets a bar over nearly the whole row, since there is no text to start from.
  // With a title the bar begins after the indentation and keeps at least one cell however deep the
  // item is.
  if (!item->pszTitle || !item->pszTitle[0]) conSetAttrRun(row, 2, gAttrBar, WORD(gwMenuWidth - 1));
  else conSetAttrRun(row, WORD(indent + 1), gAttrBar, WORD(std::max(1, int(gwMenuWidth) - indent)));
}

KEYCODE ApplicationMenu(LONG cursor, const WCHAR* menuFile) {
  MenuScreen s;
  s.fileIndex = cursor;
  MenuScreen* outer = gMenu;
  gMenu = &s;
  // Compared again at the end, because the saved screen fits only a terminal of the same size.
  const WORD rows = gnRows, cols = gnCols;
  const WORD bar = gwModifierBar;
  uiSetScreenState(SCREEN_APP_MENU);
  CHAR_INFO* screen = conSaveRect(0, 0, gyMsg, WORD(gnCols - 1));
  uiPushHotSpots();
  // Must precede DrawMenuTitle, which places the bottom frame by the number of list rows.
  SetMenuWindowRows(std::max<LONG>(1, LONG(gnRows) - 6));
  gyThumb = 0;
  DrawMenuTitle();

  gwMenuRow = ReadMenuFile(menuFile);
  // The row comes from the file and may lie outside the list that was read.
  clampCursor();
  DrawMenuFileName();
  if (gfMenuNew && gpMenuFirst && gpMenuFirst->pszTitle) markChanged(s);
  ShowKeyBar(0, 1);
  if (gnMenuItems) redrawAll();
  // A named file that gave no items leads straight to the file prompt, as if F2 had been pressed.
  if (!gnMenuItems && menuFile) s.pending = KEY_F2;

  while (!s.closeKey) {
    if (!s.pending) RedrawCoveredKeyBar();  // "Generating batch script..." and errors of a run
    s.detail = 0;
    KEYCODE key = s.pending ? s.pending : kbdReadKeyEvent(1, &s.detail);
    s.pending = 0;
    if (!gnMenuItems && key != KEY_ESC && key != KEY_F1 && key != KEY_F2 && key != KEY_F9 && key != KEY_REDRAW)
      continue;
    runKey(s, key);
  }

  // Must run before the items are freed. A failed write does not keep the menu open.
  if (s.changed || s.moved) (void)WriteMenuFile(int(gwMenuRow));
  FreeMenuItems();
  SetMenuText({});
  gMenu = outer;
  s.caller.giveBack();
  kbdSetModifierBar(bar);
  uiPopHotSpots();
  if (rows == gnRows && cols == gnCols) {
    conRestoreRect(0, 0, gyMsg, WORD(gnCols - 1), screen);
  } else {
    delete[] screen;
    // The saved cells do not fit the new size, so they are dropped and the caller is told to
    // redraw through the key queue.
    kbdPushKey(KEY_REDRAW);
  }
  return s.closeKey;
}
