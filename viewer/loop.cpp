#include "viewer/loop.h"

#include <array>
#include <cstring>
#include <span>

#include "core/neighbours.h"
#include "platform/codepage.h"
#include "platform/fileview.h"
#include "platform/keylayout.h"
#include "platform/winerror.h"
#include "settings/colors.h"
#include "settings/options.h"
#include "ui/errors.h"
#include "ui/keybars.h"
#include "ui/keys.h"
#include "ui/keytable.h"
#include "ui/neighbours.h"
#include "ui/screen.h"
#include "viewer/autoview.h"
#include "viewer/keybars.h"
#include "viewer/layout.h"
#include "viewer/load.h"
#include "viewer/paint.h"
#include "viewer/skip.h"
#include "viewer/state.h"

namespace {

// One run of the loop over one file.
struct ViewerLoop {
  ULONGLONG top = 0;
  int firstColumn = 0;  // horizontal offset (even)
  KEYCODE exitKey = KEY_ENTER;
  int result = 0;
  bool done = false;
  bool barShown = false;
};

bool textMode() { return gabViewModes.mode == VM_ALPHA || gabViewModes.mode == VM_WRAP || gabViewModes.mode == VM_JUNK; }
int rowWidth() { return gnViewWidth; }
ULONGLONG bytesOf(const BYTE* p) { return ULONGLONG(p - gpViewStart); }

ULONGLONG lastPageTop() {
  PAGEGEOMETRY g = vwGetPageGeometry(gnViewLeft != 0);
  return vwFindLastPageTop(gabViewModes.mode, gqwViewSize, g.pageBytes, g.bytesPerLine, gnViewWidth);
}

void rowDown(ViewerLoop& v, KEYCODE) {
  if (textMode()) {
    if (v.top >= gqwViewLimit || !gaViewLineStart[1]) return;
    v.top = bytesOf(gaViewLineStart[1]);
  } else {
    PAGEGEOMETRY g = vwGetPageGeometry(gnViewLeft != 0);
    if (v.top + ULONGLONG(g.bytesPerLine) <= lastPageTop()) v.top += ULONGLONG(g.bytesPerLine);
  }
}

void rowUp(ViewerLoop& v, KEYCODE) {
  if (v.top == 0) return;
  if (textMode()) {
    v.top = bytesOf(vwPrevRowStart(gpViewStart + v.top, rowWidth()));
  } else {
    ULONGLONG per = ULONGLONG(vwGetPageGeometry(gnViewLeft != 0).bytesPerLine);
    v.top = v.top > per ? v.top - per : 0;
  }
}

void pageDown(ViewerLoop& v, KEYCODE) {
  if (textMode()) {
    if (gaViewLineStart[gnViewLines] && v.top < gqwViewLimit) v.top = bytesOf(gaViewLineStart[gnViewLines]);
  } else {
    PAGEGEOMETRY g = vwGetPageGeometry(gnViewLeft != 0);
    v.top = std::min(v.top + g.pageBytes, lastPageTop());
  }
}

void pageUp(ViewerLoop& v, KEYCODE) {
  if (textMode()) {
    for (int i = 0; i < gnViewLines && v.top > 0; ++i) rowUp(v, 0);
  } else {
    PAGEGEOMETRY g = vwGetPageGeometry(gnViewLeft != 0);
    v.top = v.top > g.pageBytes ? v.top - g.pageBytes : 0;
  }
}

void home(ViewerLoop& v, KEYCODE) { v.top = 0; }
void end(ViewerLoop& v, KEYCODE) { v.top = lastPageTop(); }

void left(ViewerLoop& v, KEYCODE) {
  if (gabViewModes.mode != VM_WRAP && gabViewModes.mode != VM_JUNK && v.firstColumn >= 2) v.firstColumn -= 2;
}
// Right: ALPHA scrolls on; DUMP and HEX only in a narrow autoview window, up to an offset of 20.
void right(ViewerLoop& v, KEYCODE) {
  const BYTE mode = gabViewModes.mode;
  if (mode == VM_ALPHA) {
    if (v.firstColumn < 8000) v.firstColumn += 2;
  } else if ((mode == VM_DUMP || mode == VM_HEX) && gnViewLeft != 0 && v.firstColumn <= 19 &&
             gnViewWidth <= (mode == VM_HEX ? 77 : 75)) {
    v.firstColumn += 2;
  }
}

void switchMode(ViewerLoop& v, KEYCODE key) {
  VIEWMODE wanted = key == 'a' ? VM_ALPHA : key == 'd' ? VM_DUMP : key == 'h' ? VM_HEX : key == 'j' ? VM_JUNK : VM_WRAP;
  VIEWMODE mode = vwSwitchMode(wanted, &v.top);
  if (mode != VM_ALPHA) v.firstColumn = 0;
  conClearBox(2, WORD(gnViewLeft), WORD(gyWinLast), WORD(gnViewLeft + gnViewWidth - 1), gAttrViewText);
  vwDrawRuler(v.firstColumn);
  vwDrawKeyBar();
}

void charset(ViewerLoop&, KEYCODE key) {
  vwCycleCharset(key == 'C');
  vwDrawKeyBar();
}

void mask(ViewerLoop&, KEYCODE) {
  if (gabViewModes.mode == VM_JUNK) return;
  gfViewMask = !gfViewMask;
  vwDrawKeyBar();
}

void tab(ViewerLoop&, KEYCODE key) {
  if (gabViewModes.mode != VM_ALPHA && gabViewModes.mode != VM_WRAP) return;
  vwCycleTabWidth(key == KEY_SHIFT_TAB);
  vwDrawKeyBar();
}

void ruler(ViewerLoop& v, KEYCODE key) {
  if (key == 'r') gfViewRuler = !gfViewRuler;
  else gfViewInfo = !gfViewInfo;
  vwDrawRuler(v.firstColumn);
}

void lineMode(ViewerLoop& v, KEYCODE) {
  gfViewLineMode = !gfViewLineMode;
  gwViewCurRow = 0;
  vwDrawRuler(v.firstColumn);
}

void skip(ViewerLoop& v, KEYCODE key) {
  ULONGLONG top = vwSkipPrompt(v.top, key);
  if (top >= gqwViewSize) top = lastPageTop();
  v.top = top;
  vwDrawKeyBar();
}

void quit(ViewerLoop& v, KEYCODE) {
  v.exitKey = KEY_ENTER;
  v.done = true;
}

// The walk over tagged files: next and previous.
void walk(ViewerLoop& v, KEYCODE key) {
  if (!gfViewAllTagged) return;
  v.result = (key == 'n' || key == 'P') ? 1 : 3;
  v.exitKey = gnViewTaggedCount ? 'N' : KEY_ESC;
  v.done = true;
}
void walkEnds(ViewerLoop& v, KEYCODE key) {
  if (!gfViewAllTagged) return;
  v.result = key == KEY_ALT_HOME ? 4 : 5;
  v.exitKey = 'N';
  v.done = true;
}

constexpr KeyRow<ViewerLoop> kViewerKeys[] = {
    {KEY_DOWN, rowDown},   {KEY_UP, rowUp},     {KEY_PGDN, pageDown}, {KEY_PGUP, pageUp},
    {KEY_HOME, home},      {KEY_END, end},      {KEY_LEFT, left},     {KEY_RIGHT, right},
    {'a', switchMode},     {'d', switchMode},   {'h', switchMode},    {'j', switchMode},
    {'w', switchMode},     {'c', charset},      {'C', charset},       {'m', mask},
    {KEY_TAB, tab},        {KEY_SHIFT_TAB, tab}, {'r', ruler},        {'i', ruler},
    {'l', lineMode},       {KEY_ESC, quit},     {KEY_ENTER, quit},    {'q', quit},
    {'Q', quit},           {'n', walk},         {'N', walk},          {'p', walk},
    {'P', walk},           {KEY_ALT_HOME, walkEnds}, {KEY_ALT_END, walkEnds},
    {'o', skip},           {'0', skip},         {'1', skip},          {'2', skip},
    {'3', skip},           {'4', skip},         {'5', skip},          {'6', skip},
    {'7', skip},           {'8', skip},         {'9', skip},
};
const bool kViewerKeysRegistered = registerKeyTable<ViewerLoop>("viewer", kViewerKeys);

// Shift with these letters is ignored: the commands take the lower-case letters.
bool ignoredShiftLetter(KEYCODE key) { return key < 128 && strchr("ADGHIJLMRSW", int(key)) && key; }

// The window's size from the screen's, its text rows cleared and its two frame lines drawn.
void drawFrame() {
  gnViewLines = std::min<int>(gnRows - 6, kViewMaxLines);
  gnViewWidth = gnCols;
  gnViewLeft = 0;
  conClearBox(2, 0, WORD(gyWinLast), WORD(gnCols - 1), gAttrViewText);
  conDrawHLine(1, 0, gnCols, 0xC4, 0xC4, 0xC4, gAttrFrames);
  conDrawHLine(gyFrameBottom, 0, gnCols, 0xC4, 0xC4, 0xC4, gAttrFrames);
}

struct Pass {
  ViewerLoop* loop;
  KEYCODE key;
};

// The load-error path: reports `code` for the viewed file; true when the user asked to retry.
bool reportLoadError(int code, int* answer) {
  uiClearHotSpots(0);
  SetErrorPath(gszViewPath);
  WCHAR drive = gszViewPath[0] ? gszViewPath[0] : u'C';
  *answer = ReportError(WORD(drive), code);
  return *answer == ERR_ANSWER_RETRY;
}

}  // namespace

int vwViewerLoop(int allTagged, int noModeMemory, int fromFileList, int fileIndex, const WCHAR* path,
                 DWORD startOffset, int returnKeys) {
  vwInstallKeyBars();
  gfViewAllTagged = allTagged;
  gabViewEncoding.entryAttr = BYTE(conSetTextAttr(3, gAttrFrames));
  // In autoview the file window's frame stays: the view takes the area right of its names
  // column, draws no key bar of its own and leaves the screen as it is when it ends.
  const bool autoview = vwAutoviewOn();
  const KEYCODE closeKey = allTagged || autoview ? 'N' : KEY_ENTER;
  if (autoview) {
    gnViewLines = std::min<int>(gnRows - 6, kViewMaxLines);
    vwAutoviewWindow();
  } else {
    if (!allTagged && !gpViewSavedScreen) vwSaveScreen();
    drawFrame();
  }
  ScreenState savedState = gScreenState.load();
  ViewerLoop v;
  int answer = 0;
  for (;;) {
    int code = vwPrepareFile(fromFileList, fileIndex, path);
    if (code == 0) code = vwLoadFile();
    if (code == 1223 && !autoview) {
      vwCloseFile(closeKey);
      gScreenState = savedState;
      return 1223;
    }
    if (code == 0 && gpViewStart) break;
    vwFreeFile();
    if (code == 1223 || !reportLoadError(code, &answer)) {
      vwCloseFile(closeKey);
      gScreenState = savedState;
      conSetTextAttr(3, gabViewEncoding.entryAttr);
      return autoview ? vwAutoviewErrorKey(answer) : answer;
    }
  }
  vwChooseMode(noModeMemory, autoview);
  v.top = std::min<ULONGLONG>(startOffset, gqwViewSize - 1);
  if (gViewLastMode.tabWidth < 2) gViewLastMode.tabWidth = 4;
  if (gabViewModes.mode != VM_JUNK) gabViewModes.tabWidth = gViewLastMode.tabWidth;
  gfViewerActive = 1;
  // Autoview keeps its state; a full-screen view over a suspended autoview takes the viewer's.
  if (gScreenState != SCREEN_VIEW_TAGGED && !(autoview && gScreenState == SCREEN_AUTOVIEW)) gScreenState = SCREEN_VIEWER;
  gwViewCurRow = 0;
  vwDrawRuler(0);
  // The first bar follows the modifiers of the last key event: Ctrl alone or Alt alone.
  bool ctrl = GetKeyState(VK_CONTROL) < 0, alt = GetKeyState(VK_MENU) < 0;
  if (autoview) {
    // the file window's bar stays
  } else if (ctrl && !alt) {
    vwDrawCtrlKeyBar();
  } else if (alt && !ctrl) {
    vwDrawAltKeyBar();
  } else {
    vwDrawKeyBar();
  }

  KEYCODE key = 0;
  while (!v.done) {
    Pass pass{&v, key};
    DWORD fault = RunGuardedFileView(
        [](void* context) {
          Pass& p = *static_cast<Pass*>(context);
          if (p.key) runKeyRow<ViewerLoop>(kViewerKeys, *p.loop, p.key);
          if (p.loop->done) return;
          vwPaintPage(p.loop->top, p.loop->firstColumn);
          if (textMode() && gaViewLineStart[0]) p.loop->top = bytesOf(gaViewLineStart[0]);
          PAGEGEOMETRY g = vwGetPageGeometry(gnViewLeft != 0);
          char gauge[1100];
          vwBuildPositionGauge(gauge, gqwViewSize, g.pageBytes, p.loop->top, std::min<int>(gnViewWidth, 1024));
          WCHAR wide[1100];
          int n = MultiByteToWideChar(437, 0, gauge, -1, wide, 1100);
          conPutTextWN(gyFrameBottom, WORD(gnViewLeft), wide, n > 0 ? n - 1 : 0, gAttrFrames);
        },
        &pass);
    if (fault) {
      // A page of the mapped file vanished (it was truncated): the file is loaded again.
      vwFreeFile();
      if (!reportLoadError(int(fault), &answer)) {
        v.result = answer;
        break;
      }
      if (vwLoadFile() || !gpViewStart) {
        v.result = 0;
        break;
      }
      v.top = 0;
      key = 0;
      continue;
    }
    if (v.done) break;
    if (returnKeys) break;
    DWORD detail = 0;
    if (autoview) {
      // The file window's quick search hands its prompt back at once.
      key = savedState == SCREEN_TREE_SEARCH ? KEYCODE(u'|') : kbdReadKeyEvent(1, &detail);
      gKeyDetail = detail;
      AUTOVIEWKEY k = vwAutoviewKey(key, detail);
      if (k.returned) {
        v.result = k.key;
        v.exitKey = 'N';
        break;
      }
      key = k.key;
      if (key == KEY_REDRAW) key = 0;
      continue;
    }
    key = kbdReadKeyEvent(1, &detail);
    if (ignoredShiftLetter(key)) key = 0;
    if (key == KEY_REDRAW) {
      // The terminal's size changed: the window takes the new size.
      drawFrame();
      vwDrawRuler(v.firstColumn);
      vwDrawKeyBar();
      key = 0;
    }
  }
  if (!gfViewHelpFile && !noModeMemory) {
    gViewLastMode.charset = (gViewCharset != VCS_UNICODE || gConfig.bNoModeDetection == 1) ? gViewCharset : VCS_ANSI;
    gViewLastMode.mode = gabViewModes.mode;
    if (gabViewModes.mode == VM_WRAP) gfViewPreferWrap = 1;
    if (gabViewModes.mode == VM_ALPHA) gfViewPreferWrap = 0;
  }
  gViewLastMode.tabWidth = gabViewModes.mode == VM_JUNK ? gViewLastMode.tabWidth : gabViewModes.tabWidth;
  gScreenState = savedState;
  gfViewerActive = 0;
  gfViewArcExtract = 0;
  vwCloseFile(autoview ? 'N' : v.exitKey);
  conSetTextAttr(3, gabViewEncoding.entryAttr);
  return v.result;
}
