#include "viewer/loop.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "core/neighbours.h"
#include "core/upkeep.h"
#include "platform/codepage.h"
#include "platform/fileview.h"
#include "platform/keylayout.h"
#include "platform/winerror.h"
#include "settings/colors.h"
#include "settings/options.h"
#include "ui/busy.h"
#include "ui/errors.h"
#include "ui/help.h"
#include "ui/keybars.h"
#include "ui/keys.h"
#include "ui/keytable.h"
#include "ui/hooks.h"
#include "ui/history.h"
#include "ui/prompts.h"
#include "ui/screen.h"
#include "viewer/autoview.h"
#include "viewer/commands.h"
#include "viewer/gather.h"
#include "viewer/keybars.h"
#include "viewer/layout.h"
#include "viewer/load.h"
#include "viewer/paint.h"
#include "viewer/search.h"
#include "viewer/session.h"
#include "viewer/skip.h"
#include "viewer/state.h"
#include "viewer/syntax.h"
#include "views/fileframe.h"

namespace {

bool loopTextMode() { return gViewDisplay.modes.mode == VM_ALPHA || gViewDisplay.modes.mode == VM_WRAP || gViewDisplay.modes.mode == VM_JUNK; }
bool lineTextMode() { return gViewDisplay.modes.mode == VM_ALPHA || gViewDisplay.modes.mode == VM_WRAP; }
int rowWidth() { return gViewPage.width; }
ULONGLONG bytesOf(const BYTE* p) { return ULONGLONG(p - gViewFile.start); }

ULONGLONG lastPageTop() { return vwLastPageTop(); }

// The last page row that holds a line.
int lastLineRow() {
  int r = gViewPage.lines - 1;
  while (r > 0 && !gViewPage.lineStart[r]) --r;
  return r;
}

bool lineModeOn() { return gViewDisplay.lineMode && lineTextMode(); }

void rowDown(ViewerLoop& v, KEYCODE) {
  if (loopTextMode()) {
    if (lineModeOn() && gViewPage.curRow < lastLineRow()) {
      ++gViewPage.curRow;
      return;
    }
    if (v.top >= gViewFile.limit || !gViewPage.lineStart[1]) return;
    v.top = bytesOf(gViewPage.lineStart[1]);
  } else {
    PAGEGEOMETRY g = vwGetPageGeometry(gViewPage.left != 0);
    if (v.top + ULONGLONG(g.bytesPerLine) <= lastPageTop()) v.top += ULONGLONG(g.bytesPerLine);
  }
}

void rowUp(ViewerLoop& v, KEYCODE) {
  if (lineModeOn() && gViewPage.curRow > 0) {
    --gViewPage.curRow;
    return;
  }
  if (v.top == 0) return;
  if (loopTextMode()) {
    v.top = bytesOf(vwPrevRowStart(gViewFile.start + v.top, rowWidth()));
  } else {
    ULONGLONG per = ULONGLONG(vwGetPageGeometry(gViewPage.left != 0).bytesPerLine);
    v.top = v.top > per ? v.top - per : 0;
  }
}

void pageDown(ViewerLoop& v, KEYCODE) {
  if (loopTextMode()) {
    if (lineModeOn() && gViewPage.curRow < lastLineRow() && !gViewerSession.wMarkRow) {
      gViewPage.curRow = WORD(lastLineRow());
      return;
    }
    if (gViewPage.lineStart[gViewPage.lines] && v.top < gViewFile.limit) v.top = bytesOf(gViewPage.lineStart[gViewPage.lines - 1]);
    if (v.top > lastPageTop()) {
      v.top = lastPageTop();
      if (lineModeOn()) gViewPage.curRow = WORD(gViewPage.lines - 1);
    }
  } else {
    PAGEGEOMETRY g = vwGetPageGeometry(gViewPage.left != 0);
    v.top = std::min(v.top + g.pageBytes, lastPageTop());
  }
}

void pageUp(ViewerLoop& v, KEYCODE) {
  if (lineModeOn() && gViewPage.curRow > 0) {
    gViewPage.curRow = 0;
    return;
  }
  if (loopTextMode()) {
    for (int i = 0; i < gViewPage.lines && v.top > 0; ++i) v.top = bytesOf(vwPrevRowStart(gViewFile.start + v.top, rowWidth()));
  } else {
    PAGEGEOMETRY g = vwGetPageGeometry(gViewPage.left != 0);
    v.top = v.top > g.pageBytes ? v.top - g.pageBytes : 0;
  }
}

void home(ViewerLoop& v, KEYCODE) {
  v.top = 0;
  v.firstColumn = 0;
  vwDrawRuler(0);
  if (lineModeOn()) gViewPage.curRow = 0;
}
void end(ViewerLoop& v, KEYCODE) {
  v.top = lastPageTop();
  if (lineModeOn()) gViewPage.curRow = WORD(gViewPage.lines - 1);
}

void left(ViewerLoop& v, KEYCODE) {
  if (gViewDisplay.modes.mode != VM_WRAP && gViewDisplay.modes.mode != VM_JUNK && v.firstColumn >= 2) v.firstColumn -= 2;
  vwDrawRuler(v.firstColumn);
}
// Right: ALPHA scrolls on; DUMP and HEX only in a narrow autoview window, up to an offset of 20.
void right(ViewerLoop& v, KEYCODE) {
  const BYTE mode = gViewDisplay.modes.mode;
  if (mode == VM_ALPHA) {
    if (v.firstColumn < 8000) v.firstColumn += 2;
  } else if ((mode == VM_DUMP || mode == VM_HEX) && gViewPage.left != 0 && v.firstColumn <= 19 &&
             gViewPage.width <= (mode == VM_HEX ? 77 : 75)) {
    v.firstColumn += 2;
  }
  vwDrawRuler(v.firstColumn);
}
void ctrlRight(ViewerLoop& v, KEYCODE) {
  if (gViewDisplay.modes.mode == VM_ALPHA && v.firstColumn < 8000) v.firstColumn += 20;
  vwDrawRuler(v.firstColumn);
}
void ctrlLeft(ViewerLoop& v, KEYCODE) {
  const BYTE mode = gViewDisplay.modes.mode;
  if (mode == VM_ALPHA || mode == VM_DUMP || mode == VM_HEX) v.firstColumn = std::max(0, v.firstColumn - 20);
  vwDrawRuler(v.firstColumn);
}
void ctrlHome(ViewerLoop& v, KEYCODE) {
  if (gViewDisplay.modes.mode == VM_ALPHA) v.firstColumn = 0;
  vwDrawRuler(v.firstColumn);
}
void ctrlEnd(ViewerLoop& v, KEYCODE) { vwCtrlEnd(v); }

// Line mode: the page one line up or down with the current line kept on its text.
void ctrlUp(ViewerLoop& v, KEYCODE) {
  if (!lineModeOn() || v.top == 0) return;
  v.top = bytesOf(vwPrevRowStart(gViewFile.start + v.top, rowWidth()));
  if (gViewPage.curRow < gViewPage.lines - 1) ++gViewPage.curRow;
}
void ctrlDown(ViewerLoop& v, KEYCODE) {
  if (!lineModeOn() || !gViewPage.lineStart[gViewPage.lines] || !gViewPage.lineStart[1]) return;
  v.top = bytesOf(gViewPage.lineStart[1]);
  if (gViewPage.curRow > 0) --gViewPage.curRow;
}
void ctrlPgUp(ViewerLoop& v, KEYCODE) {
  if (!lineModeOn() || v.top == 0) return;
  while (gViewPage.curRow < gViewPage.lines - 1 && v.top > 0) {
    v.top = bytesOf(vwPrevRowStart(gViewFile.start + v.top, rowWidth()));
    ++gViewPage.curRow;
  }
}
void ctrlPgDn(ViewerLoop& v, KEYCODE) {
  if (!lineModeOn() || !gViewPage.lineStart[gViewPage.lines]) return;
  int row = gViewPage.curRow == 0 ? lastLineRow() : gViewPage.curRow;
  if (gViewPage.lineStart[row]) v.top = bytesOf(gViewPage.lineStart[row]);
  gViewPage.curRow = 0;
}

// Shift with keypad 1-9 (Num Lock off) and keypad 5 alone.
void percent(ViewerLoop& v, KEYCODE key) {
  static constexpr KEYCODE pad[9] = {KEY_SHIFT_END_PAD, KEY_SHIFT_DOWN_PAD, KEY_SHIFT_PGDN_PAD,
                                     KEY_SHIFT_LEFT_PAD, keyShiftPad(VK_CLEAR), KEY_SHIFT_RIGHT_PAD,
                                     KEY_SHIFT_HOME_PAD, KEY_SHIFT_UP_PAD, KEY_SHIFT_PGUP_PAD};
  for (int i = 0; i < 9; ++i)
    if (pad[i] == key) vwJumpPercent(v, 10 * (i + 1));
}
void keypadFive(ViewerLoop& v, KEYCODE) {
  if (!lineModeOn()) {
    vwJumpPercent(v, 50);
    return;
  }
  if (gViewerSession.wMarkRow) return;
  const int middle = gViewPage.lines / 2;
  while (gViewPage.curRow > middle && gViewPage.lineStart[gViewPage.lines] && gViewPage.lineStart[1]) {
    v.top = bytesOf(gViewPage.lineStart[1]);
    --gViewPage.curRow;
    gViewPage.top = gViewFile.start + v.top;
    vwLayoutPage(gViewPage.width, gViewDisplay.modes.mode == VM_ALPHA ? v.firstColumn : 0);
  }
  while (gViewPage.curRow < middle && v.top > 0) {
    v.top = bytesOf(vwPrevRowStart(gViewFile.start + v.top, rowWidth()));
    ++gViewPage.curRow;
  }
}

// Document and syntax text are text made from the file: the byte modes show the file's own bytes,
// read again, and the text modes read its text again. False when the file could not be read.
bool reloadForMode(ViewerLoop& v, VIEWMODE target) {
  const bool bytes = target == VM_DUMP || target == VM_HEX || target == VM_JUNK;
  const bool textShown = (gViewFile.docText || gViewSyntax.view) && !gViewFile.rawBytes;
  if (bytes ? !textShown : !gViewFile.rawBytes) return true;
  gViewFile.rawBytes = bytes;
  vwFreeFile();
  gViewFile.changed = 1;
  if (vwLoadFile() || !gViewFile.start) return false;
  vwGuessCharset();
  v.top = 0;
  v.firstColumn = 0;
  gViewPage.curRow = 0;
  return true;
}

void switchMode(ViewerLoop& v, KEYCODE key) {
  key = KEYCODE(tolower(int(key)));
  const VIEWMODE target = vwModeForKey(key == 'a'   ? VM_ALPHA
                                       : key == 'd' ? VM_DUMP
                                       : key == 'h' ? VM_HEX
                                       : key == 'j' ? VM_JUNK
                                                    : VM_WRAP);
  if (!reloadForMode(v, target)) {
    v.result = 0;
    v.done = true;
    return;
  }
  VIEWMODE mode = vwSwitchMode(target, &v.top);
  if (mode != VM_ALPHA) v.firstColumn = 0;
  conClearBox(2, WORD(gViewPage.left), WORD(gyWinLast), WORD(gViewPage.left + gViewPage.width - 1), gViewDisplay.attrText);
  vwBuildSearchPatterns(0);
  vwDrawRuler(v.firstColumn);
  vwDrawKeyBar();
}

void charset(ViewerLoop&, KEYCODE key) {
  vwCycleCharset(key == 'C');
  vwBuildSearchPatterns(0);
  vwDrawKeyBar();
}

void mask(ViewerLoop&, KEYCODE) {
  if (gViewDisplay.modes.mode == VM_JUNK) return;
  gViewDisplay.mask = !gViewDisplay.mask;
  vwDrawKeyBar();
}

void tab(ViewerLoop&, KEYCODE key) {
  if (gViewDisplay.modes.mode != VM_ALPHA && gViewDisplay.modes.mode != VM_WRAP) return;
  vwCycleTabWidth(key == KEY_SHIFT_TAB);
  vwDrawKeyBar();
}

// Row 1 holds the ruler or the information line, never both: each key turns the other off.
void ruler(ViewerLoop& v, KEYCODE key) {
  if (key == 'r' || key == 'R' || key == keyCtrlChar(u'r')) {
    gViewDisplay.ruler = !gViewDisplay.ruler;
    gViewDisplay.info = 0;
  } else {
    gViewDisplay.info = !gViewDisplay.info;
    gViewDisplay.ruler = 0;
  }
  vwDrawRuler(v.firstColumn);
}

void lineMode(ViewerLoop& v, KEYCODE) { vwToggleLineMode(v); }

void skip(ViewerLoop& v, KEYCODE key) {
  // A legacy terminal sends no Ctrl or Alt with a digit: while the CTRL or ALT bar is shown, a
  // digit sets or goes to its bookmark.
  if (key >= '0' && key <= '9' && gViewDisplay.keyBarShown == 1) {
    vwSetBookmark(v, int(key - '0'));
    return;
  }
  if (key >= '0' && key <= '9' && gViewDisplay.keyBarShown == 2) {
    vwGoBookmark(v, int(key - '0'));
    return;
  }
  ULONGLONG top = vwSkipPrompt(v.top, key);
  if (top >= gViewFile.size) top = lastPageTop();
  v.top = top;
  vwDrawKeyBar();
}

void setBookmark(ViewerLoop& v, KEYCODE key) { vwSetBookmark(v, int((key & 0xFF) - '0')); }
void goBookmark(ViewerLoop& v, KEYCODE key) { vwGoBookmark(v, int((key & 0xFF) - '0')); }

void quit(ViewerLoop& v, KEYCODE) {
  v.exitKey = KEY_ENTER;
  v.done = true;
}

// Del: the file window views again once the view has ended.
void viewAgain(ViewerLoop& v, KEYCODE) {
  kbdPushKey(gViewRun.allTagged ? keyCtrlChar(u'v') : KEYCODE('v'));
  quit(v, 0);
}

// The walk over tagged files: next and previous.
void walk(ViewerLoop& v, KEYCODE key) {
  if (!gViewRun.allTagged) return;
  v.result = (key == 'n' || key == 'P') ? 1 : 3;
  v.exitKey = gViewRun.taggedCount ? 'N' : KEY_ESC;
  v.done = true;
}
void walkEnds(ViewerLoop& v, KEYCODE key) {
  if (!gViewRun.allTagged) return;
  v.result = key == KEY_ALT_HOME ? 4 : 5;
  v.exitKey = 'N';
  v.done = true;
}
void untag(ViewerLoop& v, KEYCODE) { vwUntagCurrent(v); }

// The search keys, mapped to the command's own.
void search(ViewerLoop& v, KEYCODE key) {
  KEYCODE mapped = 'S';
  switch (key) {
    case 'f': case 'F': mapped = 'F'; break;
    case 'b': case 'B': mapped = 'B'; break;
    case '\\': mapped = '\\'; break;
    case '+': case '=': mapped = '+'; break;
    case '-': case '_': mapped = '-'; break;
    case ' ': mapped = ' '; break;
    default: break;
  }
  vwSearchCommand(v, mapped);
}
void searchPrevious(ViewerLoop& v, KEYCODE) { vwSearchPrevious(v); }
void skipByHit(ViewerLoop&, KEYCODE) {
  gViewSearch.byHit = !gViewSearch.byHit;
  conPutText(gyMsg, 48, gViewSearch.byHit ? "hit " : "page", gAttrFrames);
}

void format(ViewerLoop& v, KEYCODE) {
  if (!vwFormat(v)) v.done = true;
}

void colour(ViewerLoop&, KEYCODE key) { vwNextColour(key == KEY_ALT_F6); }

void reload(ViewerLoop& v, KEYCODE) {
  if (InArchiveWindow()) return;
  if (!vwReload(v)) {
    if (gViewRun.autoReload) SetBusy(0);
    gViewRun.autoReload = 0;
    v.result = 0;
    v.done = true;
    return;
  }
  if (!gViewRun.autoReload) return;
  // Auto reload: any key stops it, else the file is read again after a pause.
  if (gfAbort || kbdWaitKey(1500)) {
    kbdPoll(0);
    v.nextKey = KEY_CTRL_F3;
  } else {
    v.nextKey = KEY_F3;
  }
}

void autoReload(ViewerLoop& v, KEYCODE) {
  if (InArchiveWindow()) return;
  gViewRun.autoReload = !gViewRun.autoReload;
  SetBusy(gViewRun.autoReload);
  if (!gViewRun.autoReload) {
    kbdReadKeyEvent(1, nullptr);  // the key that stopped it
    vwDrawKeyBar();
    return;
  }
  conClearBox(gyCmd1, 0, gyMsg, WORD(gnCols - 1), gAttrFrames);
  uiClearHotSpots(0);
  conPutText(gyCmd1, 0, "AUTO", gAttrFrames);
  conPutText(gyCmd2, 0, "REFRESH", gAttrFrames);
  conPutText(gyMsg, 58, "Press any key to stop", gAttrFrames);
  v.nextKey = KEY_F3;
}

void edit(ViewerLoop& v, KEYCODE key) { vwEdit(v, key, v.entryIndex, v.fromFileList); }
void execute(ViewerLoop&, KEYCODE key);
void mark(ViewerLoop& v, KEYCODE) { vwStartMarking(v); }
void copyLine(ViewerLoop& v, KEYCODE key) { vwCopyLine(v, key, v.entryIndex); }
void gap(ViewerLoop&, KEYCODE) {
  histSetToggle(&HISTTOGGLES::bGatherGap, BYTE((gHistToggles.bGatherGap + 1) % 3));
  if (!gViewRun.allTagged) {
    char digit[2] = {char('0' + gHistToggles.bGatherGap), 0};
    conPutText(gyMsg, 29, digit, gAttrFrames);
  }
}
void help(ViewerLoop&, KEYCODE) { uiShowViewerHelp(u""); }
void macro(ViewerLoop&, KEYCODE key) {
  if (key == KEY_CTRL_F12) {
    if (gCommandHooks.keyLogRecorder) gCommandHooks.keyLogRecorder(1, 0, 0, nullptr);
  } else if (gCommandHooks.macroPrompt) {
    gCommandHooks.macroPrompt(key == KEY_ALT_F12 ? 1 : 0);
  }
}

void autoScroll(ViewerLoop& v, KEYCODE key) {
  static constexpr DWORD delays[5] = {11, 31, 250, 1000, 2000};
  for (int i = 0; i < 5; ++i)
    if (key == keyShiftF(2 + i)) v.scrollDelay = delays[i];
}
void scrollLoop(ViewerLoop&, KEYCODE) {
  gViewRun.scrollLoop = !gViewRun.scrollLoop;
  if (gViewDisplay.keyBarShown == 3) conPutText(gyCmd2, 48, gViewRun.scrollLoop ? "yes" : "no ", gAttrFrames);
}
void keyBarOnly(ViewerLoop&, KEYCODE) { vwDrawKeyBar(); }

// The next key bar: plain, Ctrl, Alt, Shift, plain ...
void nextBar(ViewerLoop&, KEYCODE) {
  switch (gViewDisplay.keyBarShown) {
    case 0: vwDrawCtrlKeyBar(); break;
    case 1: vwDrawAltKeyBar(); break;
    case 2: vwDrawShiftKeyBar(); break;
    default: vwDrawKeyBar(); break;
  }
}

void drawFrame();

// The view's commands read the file again: when it is no longer the file the view opened (an
// editor or another program wrote it), its folder is read again into the model before the file
// window's next key, so the list shows its size and time as they are. Unless the automatic
// refresh option says no.
void noteChangedFile(const VIEWFILESTAMP& opened) {
  if (gConfig.bAutoRefresh == 1 || gViewFile.helpFile || !gViewerSession.szPath[0]) return;
  if (opened.valid && gViewFile.stamp == opened) return;
  std::u16string folder(gViewerSession.szPath);
  const size_t slash = folder.rfind(u'\\');
  if (slash == std::u16string::npos) return;
  folder.resize(slash);
  NoteDirChanged(gViewerSession.szPath, folder.c_str(), 0);
}

void redraw(ViewerLoop& v, KEYCODE) {
  if (v.autoview) return;
  drawFrame();
  vwDrawRuler(v.firstColumn);
  vwDrawKeyBar();
}

void screenSize(ViewerLoop& v, KEYCODE key) {
  if (gViewFile.helpFile || v.autoview) return;
  if (!ConsoleSizeKeys(key)) return;
  redraw(v, 0);
  vwDrawAltKeyBar();
  if (lineModeOn() && gViewPage.curRow > gViewPage.lines - 1) gViewPage.curRow = WORD(gViewPage.lines - 1);
}

// A click: with line numbers the clicked row's line becomes current, else it scrolls.
void click(ViewerLoop& v, KEYCODE) {
  const int row = int(gKeyDetail & 0xFFFF);
  const int column = int(gKeyDetail >> 16 & 0x0FFF);
  // The syntax view: a click on a line's first column toggles the fold starting there.
  if (gViewSyntax.view && lineTextMode() && v.firstColumn == 0 && column == gViewPage.left && row >= 2 &&
      row - 2 < gViewPage.lines && gViewPage.lineStart[row - 2]) {
    ULONGLONG size = 0;
    if (const BYTE* text = vwToggleFold(gViewPage.lineStart[row - 2], &size)) {
      gViewFile.start = text;
      gViewFile.end = text + size;
      gViewFile.size = size + 1;
      if (v.top >= size) v.top = 0;
      gViewPage.curRow = 0;
    }
    return;
  }
  if (lineModeOn() && row >= 2 && row <= gyCmd1 - 2) {
    gViewPage.curRow = WORD(std::min(row - 2, lastLineRow()));
    return;
  }
  if (row < gnRows / 2) rowUp(v, 0);
  else rowDown(v, 0);
}

constexpr KeyRow<ViewerLoop> kViewerKeys[] = {
    // Moving
    {KEY_DOWN, rowDown}, {KEY_SHIFT_DOWN, rowDown}, {KEY_UP, rowUp}, {KEY_SHIFT_UP, rowUp},
    {KEY_PGDN, pageDown}, {KEY_SHIFT_PGDN, pageDown}, {KEY_PGUP, pageUp}, {KEY_SHIFT_PGUP, pageUp},
    {KEY_HOME, home}, {KEY_SHIFT_HOME, home}, {KEY_END, end}, {KEY_SHIFT_END, end},
    {KEY_LEFT, left}, {KEY_RIGHT, right}, {KEY_CTRL_LEFT, ctrlLeft}, {KEY_CTRL_RIGHT, ctrlRight},
    {KEY_CTRL_HOME, ctrlHome}, {KEY_CTRL_END, ctrlEnd}, {KEY_CTRL_UP, ctrlUp}, {KEY_CTRL_DOWN, ctrlDown},
    {KEY_CTRL_PGUP, ctrlPgUp}, {KEY_CTRL_PGDN, ctrlPgDn},
    {KEY_SHIFT_END_PAD, percent}, {KEY_SHIFT_DOWN_PAD, percent}, {KEY_SHIFT_PGDN_PAD, percent},
    {KEY_SHIFT_LEFT_PAD, percent}, {keyShiftPad(VK_CLEAR), percent}, {KEY_SHIFT_RIGHT_PAD, percent},
    {KEY_SHIFT_HOME_PAD, percent}, {KEY_SHIFT_UP_PAD, percent}, {KEY_SHIFT_PGUP_PAD, percent},
    {keyAlone(VK_CLEAR), keypadFive},
    {'.', skip}, {'>', skip}, {'o', skip}, {'O', skip},
    {'0', skip}, {'1', skip}, {'2', skip}, {'3', skip}, {'4', skip},
    {'5', skip}, {'6', skip}, {'7', skip}, {'8', skip}, {'9', skip},
    {keyCtrlChar(u'0'), setBookmark}, {keyCtrlChar(u'1'), setBookmark}, {keyCtrlChar(u'2'), setBookmark},
    {keyCtrlChar(u'3'), setBookmark}, {keyCtrlChar(u'4'), setBookmark}, {keyCtrlChar(u'5'), setBookmark},
    {keyCtrlChar(u'6'), setBookmark}, {keyCtrlChar(u'7'), setBookmark}, {keyCtrlChar(u'8'), setBookmark},
    {keyCtrlChar(u'9'), setBookmark},
    {keyAltChar(u'0'), goBookmark}, {keyAltChar(u'1'), goBookmark}, {keyAltChar(u'2'), goBookmark},
    {keyAltChar(u'3'), goBookmark}, {keyAltChar(u'4'), goBookmark}, {keyAltChar(u'5'), goBookmark},
    {keyAltChar(u'6'), goBookmark}, {keyAltChar(u'7'), goBookmark}, {keyAltChar(u'8'), goBookmark},
    {keyAltChar(u'9'), goBookmark},
    // Modes, character set, display
    {'a', switchMode}, {'A', switchMode}, {'d', switchMode}, {'D', switchMode}, {'h', switchMode},
    {'H', switchMode}, {'j', switchMode}, {'J', switchMode}, {'w', switchMode}, {'W', switchMode},
    {'c', charset}, {'C', charset}, {'m', mask}, {'M', mask},
    {KEY_TAB, tab}, {KEY_SHIFT_TAB, tab}, {'r', ruler}, {'R', ruler}, {keyCtrlChar(u'r'), ruler},
    {'i', ruler}, {'I', ruler}, {keyCtrlChar(u'i'), ruler},
    {'l', lineMode}, {'L', lineMode}, {'t', format}, {'T', format},
    {KEY_ALT_F5, colour}, {KEY_ALT_F6, colour},
    {keyAltF(7), screenSize}, {keyAltF(8), screenSize}, {keyAltF(9), screenSize},
    {KEY_ALT + KEY_SHIFT + VK_F1 + 7, screenSize}, {KEY_ALT + KEY_SHIFT + VK_F1 + 8, screenSize},
    // Search
    {'f', search}, {'F', search}, {'s', search}, {'S', search}, {'/', search}, {'?', search},
    {KEY_F9, search}, {KEY_SHIFT_F9, search}, {'b', search}, {'B', search}, {'\\', search},
    {'+', search}, {'=', search}, {'-', search}, {'_', search}, {' ', search},
    {keyCtrlChar(u's'), searchPrevious}, {KEY_F8, skipByHit},
    // Files and programs
    {'e', edit}, {'E', edit}, {keyAltChar(u'e'), edit}, {'x', execute}, {keyAltChar(u'x'), execute},
    {KEY_F3, reload}, {KEY_CTRL_F3, autoReload},
    {'n', walk}, {'N', walk}, {'p', walk}, {'P', walk}, {KEY_ALT_HOME, walkEnds}, {KEY_ALT_END, walkEnds},
    {'u', untag}, {'U', untag}, {KEY_DELETE, viewAgain},
    {KEY_ESC, quit}, {KEY_ENTER, quit}, {'q', quit}, {'Q', quit},
    // Gathering and others
    {'g', mark}, {'G', mark}, {KEY_F4, copyLine}, {keyCtrlChar(u'c'), copyLine}, {KEY_CTRL_INSERT, copyLine},
    {KEY_F5, copyLine}, {KEY_F6, gap}, {KEY_F1, help},
    {KEY_F12, macro}, {KEY_ALT_F12, macro}, {KEY_CTRL_F12, macro},
    {keyShiftF(2), autoScroll}, {keyShiftF(3), autoScroll}, {keyShiftF(4), autoScroll}, {keyShiftF(5), autoScroll},
    {keyShiftF(6), autoScroll}, {keyShiftF(7), scrollLoop},
    {keyShiftF(1), keyBarOnly}, {keyShiftF(10), keyBarOnly}, {keyShiftF(11), keyBarOnly}, {keyShiftF(12), keyBarOnly},
    {KEY_MOUSE_CLICK, click}, {KEY_REDRAW, redraw}, {KEY_MOUSE_CAPTION, nextBar},
};
const bool kViewerKeysRegistered = registerKeyTable<ViewerLoop>("viewer", kViewerKeys);

void execute(ViewerLoop& v, KEYCODE key) { vwExecute(key, v.entryIndex); }

}  // namespace

void vwRunKey(ViewerLoop& v, KEYCODE key) {
  if (vwMarkingKey(v, key, v.entryIndex)) return;
  runKeyRow<ViewerLoop>(kViewerKeys, v, key);
  vwFollowMarking(v);
}

namespace {

// Shift with these letters is ignored: the commands take the lower-case letters.
bool ignoredShiftLetter(KEYCODE key) { return key < 128 && strchr("ADGHIJLMRSW", int(key)) && key; }

// The window's size from the screen's, its text rows cleared and its two frame lines drawn.
void drawFrame() {
  gViewPage.lines = std::min<int>(gnRows - 6, kViewMaxLines);
  gViewPage.width = gnCols;
  gViewPage.left = 0;
  conClearBox(2, 0, WORD(gyWinLast), WORD(gnCols - 1), gViewDisplay.attrText);
  conDrawHLine(1, 0, gnCols, 0xC4, 0xC4, 0xC4, gAttrFrames);
  conDrawHLine(gyFrameBottom, 0, gnCols, 0xC4, 0xC4, 0xC4, gAttrFrames);
}

// Auto scroll: Down once the delay has passed without a key; a key ends it (Shift+F2 .. Shift+F6
// change its speed) and is carried out. The scroll also ends at the end of the data (or starts
// over at the top while the loop is on).
KEYCODE autoScrollKey(ViewerLoop& v) {
  bool atEnd;
  if (loopTextMode()) {
    atEnd = !gViewPage.lineStart[gViewPage.lines] || v.top >= gViewFile.size;
  } else {
    PAGEGEOMETRY g = vwGetPageGeometry(gViewPage.left != 0);
    atEnd = v.top + g.pageBytes + ULONGLONG(g.bytesPerLine) > gViewFile.size;
  }
  if (atEnd) {
    if (loopTextMode() && gViewRun.scrollLoop) return KEY_HOME;
    v.scrollDelay = 0;
    return 0;
  }
  if (!kbdWaitKey(v.scrollDelay <= 11 ? 0 : v.scrollDelay)) return KEY_DOWN;
  DWORD detail = 0;
  KEYCODE key = kbdReadKeyEvent(1, &detail);
  bool speed = false;
  for (int i = 2; i <= 6; ++i) speed |= key == keyShiftF(i);
  if (!speed) v.scrollDelay = 0;
  return key;
}

struct Pass {
  ViewerLoop* loop;
  KEYCODE key;
};

// What one call of the loop keeps besides the state its commands work on.
struct LoopCall {
  explicit LoopCall(const VIEWREQUEST& r) : request(r) {}
  const VIEWREQUEST& request;
  bool autoview = false;
  KEYCODE closeKey = KEY_ENTER;  // the exit key of a view whose file does not load
  std::optional<ScreenStateScope> screen;  // the state found when the window opened
  bool continueSearch = false;   // the walk's search goes on in this file
  bool carriedSearch = false;    // ... and waits for the first paint
  int qaapReply = 0;
  int outerFileChanged = 0;      // the mark of a view this one was started from
};

// The load-error path: reports `code` for the viewed file; true when the user asked to retry.
bool reportLoadError(int code, int* answer) {
  uiClearHotSpots(0);
  WCHAR drive = gViewerSession.szPath[0] ? gViewerSession.szPath[0] : u'C';
  *answer = ReportError(WORD(drive), code, gViewerSession.szPath);
  return *answer == ERR_ANSWER_RETRY;
}

// The view's window: in autoview the area right of the file window's names column (its frame
// and key bar stay), else the whole screen, saved first, with the viewer's frame.
void openWindow(LoopCall& c, ViewerLoop& v) {
  const VIEWREQUEST& rq = c.request;
  gViewRun.allTagged = rq.allTagged;
  gViewDisplay.encoding.entryAttr = BYTE(conSetTextAttr(3, gAttrFrames));
  c.autoview = vwAutoviewOn();
  c.closeKey = rq.allTagged || c.autoview ? 'N' : KEY_ENTER;
  if (c.autoview) {
    gViewPage.lines = std::min<int>(gnRows - 6, kViewMaxLines);
    vwAutoviewWindow();
  } else {
    if (!rq.allTagged && !gViewRun.savedScreen) vwSaveScreen();
    drawFrame();
  }
  c.screen.emplace();
  v.autoview = c.autoview;
  v.entryIndex = rq.fromFileList ? rq.fileIndex : -1;
  v.fromFileList = rq.fromFileList;
  // In a walk over tagged files the path is the marker "L" (the last file in the search's
  // direction) and a nonzero start offset says the search goes on in this file.
  v.lastMarker = rq.allTagged && rq.path && rq.path[0] == u'L' && rq.path[1] == 0;
  c.continueSearch = rq.allTagged && rq.startOffset != 0;
}

// The file prepared and loaded, a failure offered for Retry; false when the view ends (with
// *result) instead.
bool loadViewedFile(LoopCall& c, int* result) {
  const VIEWREQUEST& rq = c.request;
  int answer = 0;
  for (;;) {
    int code = vwPrepareFile(rq.fromFileList, rq.fileIndex, rq.path);
    if (code == 0) code = vwLoadFile();
    if (code == ERROR_CANCELLED && !c.autoview) {
      vwCloseFile(c.closeKey);
      c.screen->giveBack();
      *result = ERROR_CANCELLED;
      return false;
    }
    if (code == 0 && gViewFile.start) return true;
    vwFreeFile();
    if (code == ERROR_CANCELLED || !reportLoadError(code, &answer)) {
      vwCloseFile(c.closeKey);
      c.screen->giveBack();
      conSetTextAttr(3, gViewDisplay.encoding.entryAttr);
      *result = c.autoview ? vwAutoviewErrorKey(answer) : answer;
      return false;
    }
  }
}

// The companion program learns what is viewed: the help file as state '@' of mode 'g' (its
// answer goes back to it when the view ends), an entry of the file list viewed full screen as
// state 'v'.
void tellCompanion(LoopCall& c) {
  if (!QaapActive() || !gCommandHooks.qaapExchange) return;
  if (gViewFile.helpFile) c.qaapReply = gCommandHooks.qaapExchange(1, 'g', '@', '-', int(gaPane[gUi.pane].nCursor), u"");
  else if (!c.autoview && !c.request.allTagged && c.request.fileIndex != -1)
    gCommandHooks.qaapExchange(1, '-', 'v', '-', c.request.fileIndex, u"");
}

// The start position and tab width; the viewer marks itself active and draws its ruler row.
void startView(LoopCall& c, ViewerLoop& v) {
  v.openedStamp = gViewFile.stamp;
  // A view started from inside another keeps the outer view's mark for it.
  c.outerFileChanged = std::exchange(gViewFile.changed, 0);
  v.top = c.request.allTagged ? 0 : std::min<ULONGLONG>(c.request.startOffset, gViewFile.size - 1);
  if (gHistToggles.bViewTabWidth < 2) histSetToggle(&HISTTOGGLES::bViewTabWidth, 4);
  if (gViewDisplay.modes.mode != VM_JUNK) gViewDisplay.modes.tabWidth = gHistToggles.bViewTabWidth;
  gViewerSession.fActive = 1;
  // Autoview keeps its state; a full-screen view over a suspended autoview takes the viewer's.
  if (gScreenState != SCREEN_VIEW_TAGGED && !(c.autoview && gScreenState == SCREEN_AUTOVIEW)) uiSetScreenState(SCREEN_VIEWER);
  gViewPage.curRow = 0;
  // A search runs on only into the next file of a walk that asks for it: one that a walk left
  // running when it ended would show its line as the next view's key bar, and its hit would point
  // into the last file's bytes.
  if (!c.continueSearch) {
    gViewRun.searching = 0;
    gViewSearch.hit = nullptr;
    gViewSearch.hitLength = 0;
  }
  vwDrawRuler(0);
}

// The first key bar, full screen only: it follows the modifiers held, Ctrl alone or Alt alone,
// when the terminal reports their releases (otherwise the modifier of the key that opened the
// view would stand as held); a walk's counter beside it.
void drawFirstKeyBar(const LoopCall& c) {
  if (c.autoview) return;  // the file window's bar stays
  const bool held = keyboardState().releasesReported();
  bool ctrl = held && GetKeyState(VK_CONTROL) < 0, alt = held && GetKeyState(VK_MENU) < 0;
  if (ctrl && !alt) vwDrawCtrlKeyBar();
  else if (alt && !ctrl) vwDrawAltKeyBar();
  else vwDrawKeyBar();
  if (c.request.allTagged) vwDrawWalkCounter();
}

// The search state, the current line of line mode, and a search carried from the previous file:
// after the first paint it becomes a next-hit key (a backward search starts from the last page),
// unless that paint already shows a hit.
void startSearchAndLine(LoopCall& c, ViewerLoop& v) {
  vwStartSearchState(v);
  // Line mode outlasts the view: its current line starts where a search places its hit, until the
  // first paint counts it.
  if (lineModeOn()) {
    const int row = std::min((gViewPage.lines * gViewSearch.hitPercent + 50) / 100, gViewPage.lines - 1);
    gViewPage.curRow = WORD(std::max(row, 0));
    gnViewLineNo = std::max(row, 1);
  }
  c.carriedSearch = c.continueSearch && (gszViewSearchText[0] || gViewSearch.regex);
  if (c.carriedSearch) {
    gViewRun.searching = 1;
    if (gViewSearch.backward) v.top = vwLastPageTop();
    gViewPage.top = gViewFile.start + v.top;
  }
}

// The page painted at the loop's top (which a text mode aligns to its first line) with its gauge.
void paintPass(ViewerLoop& loop) {
  vwPaintPage(loop.top, loop.firstColumn);
  if (loopTextMode() && gViewPage.lineStart[0]) loop.top = bytesOf(gViewPage.lineStart[0]);
  vwDrawPositionGauge(loop.top);
}

// One pass under the guard against vanished file pages: the key carried out (and the keys the
// commands queue, each after a paint of its own), then the page painted.
void runAndPaint(void* context) {
  Pass& p = *static_cast<Pass*>(context);
  ViewerLoop& loop = *p.loop;
  KEYCODE key = p.key;
  while (key && !loop.done) {
    loop.nextKey = 0;
    vwRunKey(loop, key);
    key = loop.nextKey;
    if (key) paintPass(loop);  // a command that queues a key shows its page first
  }
  if (!loop.done) paintPass(loop);
}

// A page of the mapped file vanished (it was truncated): the file is loaded again, from the top;
// false when the view ends instead.
bool reloadAfterFault(ViewerLoop& v, DWORD fault) {
  vwFreeFile();
  int answer = 0;
  if (!reportLoadError(int(fault), &answer)) {
    v.result = answer;
    return false;
  }
  if (vwLoadFile() || !gViewFile.start) {
    v.result = 0;
    return false;
  }
  v.top = 0;
  return true;
}

// The carried search after the first paint: its next-hit key, or 0 (the key bar back) when the
// paint already shows a hit.
KEYCODE carriedSearchKey(LoopCall& c) {
  c.carriedSearch = false;
  if (!gViewSearch.firstHit) return gViewSearch.backward ? '-' : '+';
  gViewRun.searching = 0;
  vwDrawKeyBar();
  return 0;
}

// Autoview's key: the file window's quick search hands its prompt back at once, colouring put
// off for a large file starts after a second without a key (as a shifted T); the file window's
// keys end the view and go back to it. False when the view ends.
bool autoviewKey(const LoopCall& c, ViewerLoop& v, KEYCODE* key) {
  DWORD detail = 0;
  if (c.screen->saved() == SCREEN_TREE_SEARCH) {
    *key = KEYCODE(u'|');
  } else if (gViewSyntax.deferred && vwSyntaxDeferralDue()) {
    *key = KEYCODE(u'T');
    detail = KEY_SHIFT;
  } else {
    *key = kbdReadKeyEvent(1, &detail);
  }
  kbdSetKeyDetail(detail);
  AUTOVIEWKEY k = vwAutoviewKey(*key, detail);
  if (k.returned) {
    v.result = k.key;
    v.exitKey = 'N';
    return false;
  }
  *key = k.key == KEY_REDRAW ? 0 : k.key;
  return true;
}

// The full-screen key: auto scroll's, else one read (the first after "End of Search" brings the
// key bar back, and an Enter then only acknowledges the message); Shift letters are ignored.
KEYCODE fullScreenKey(ViewerLoop& v) {
  if (v.scrollDelay) {
    if (KEYCODE key = autoScrollKey(v)) return key;
  }
  DWORD detail = 0;
  KEYCODE key = kbdReadKeyEvent(1, &detail);
  kbdSetKeyDetail(detail);
  if (!v.barShown) {
    v.barShown = true;
    vwDrawKeyBar();
    if (key == KEY_ENTER && !gViewRun.searching) key = 0;
  }
  if (ignoredShiftLetter(key) && !gViewerSession.wMarkRow) key = 0;
  return key;
}

// The loop: carry out a key and paint the page, then find the next key, until the view ends.
void runLoop(LoopCall& c, ViewerLoop& v) {
  KEYCODE key = 0;
  while (!v.done) {
    Pass pass{&v, key};
    if (DWORD fault = RunGuardedFileView(runAndPaint, &pass)) {
      if (!reloadAfterFault(v, fault)) return;
      key = 0;
      continue;
    }
    if (v.done) return;
    if (c.carriedSearch && (key = carriedSearchKey(c)) != 0) continue;
    if (c.request.returnKeys) return;
    if (c.autoview) {
      if (!autoviewKey(c, v, &key)) return;
      continue;
    }
    key = fullScreenKey(v);
  }
}

// The mode and character set remembered for the next view, or (for the help file and views that
// keep no mode) the companion program given its answer back; the tab width in both cases.
void rememberMode(const LoopCall& c) {
  if (gViewFile.helpFile || c.request.noModeMemory) {
    if (QaapActive() && gCommandHooks.qaapExchange) gCommandHooks.qaapExchange(1, 'g', char(c.qaapReply), '-', int(gaPane[gUi.pane].nCursor), u"");
  } else {
    histSetToggle(&HISTTOGGLES::bViewCharSet, (gViewDisplay.charset != VCS_UNICODE || gConfig.bNoModeDetection == 1) ? gViewDisplay.charset : VCS_ANSI);
    histSetToggle(&HISTTOGGLES::bViewReturnMode, gViewDisplay.modes.mode);
    if (gViewDisplay.modes.mode == VM_WRAP) gViewDisplay.preferWrap = 1;
    if (gViewDisplay.modes.mode == VM_ALPHA) gViewDisplay.preferWrap = 0;
  }
  histSetToggle(&HISTTOGGLES::bViewTabWidth, gViewDisplay.modes.mode == VM_JUNK ? gHistToggles.bViewTabWidth : gViewDisplay.modes.tabWidth);
}

// The tail every view leaves through: state put back, a changed file noted, the file closed.
int closeView(LoopCall& c, const ViewerLoop& v) {
  rememberMode(c);
  c.screen->giveBack();
  gViewerSession.fActive = 0;
  gViewFile.arcExtract = 0;
  if (gViewerSession.wMarkRow) conSetCursorMode(0);
  if (gViewFile.changed) noteChangedFile(v.openedStamp);
  gViewFile.changed = c.outerFileChanged;
  vwCloseFile(c.autoview ? 'N' : v.exitKey);
  conSetTextAttr(3, gViewDisplay.encoding.entryAttr);
  return v.result;
}

}  // namespace

int vwViewerLoop(const VIEWREQUEST& request) {
  LoopCall c(request);
  ViewerLoop v;
  openWindow(c, v);
  if (int result = 0; !loadViewedFile(c, &result)) return result;
  vwChooseMode(request.noModeMemory, c.autoview);
  tellCompanion(c);
  startView(c, v);
  drawFirstKeyBar(c);
  startSearchAndLine(c, v);
  runLoop(c, v);
  return closeView(c, v);
}
