// ShowKeyBar: the bar of each screen state and modifier; the history window's bars, and the viewer's,
// the menu's and the windows' bars through their hooks.
#include "ui/keybars.h"

#include <vector>

#include "platform/wstr.h"
#include "ui/busy.h"
#include "ui/keys.h"
#include "ui/hooks.h"
#include "ui/history.h"
#include "ui/screen.h"


namespace {

ScreenState gwLastBarState = SCREEN_NONE;
WORD gwLastBarModifier = 0;

// The three rows as the last bar left them: where they stood, how wide they were, their cells.
struct DrawnBar {
  WORD top = 0;
  WORD cols = 0;
  std::vector<CHAR_INFO> cells;
};
DrawnBar gDrawnBar;

// The compared columns of a bar row: all but the last, where the clock blinks the macro marks.
WORD barColumns() { return gxLast; }

const CHAR_INFO* barRow(WORD row) { return &gScreen[size_t(row) * kGridCols]; }

void keepDrawnBar() {
  gDrawnBar.top = gyCmd1;
  gDrawnBar.cols = barColumns();
  gDrawnBar.cells.clear();
  for (WORD row = gyCmd1; row <= gyMsg; ++row)
    gDrawnBar.cells.insert(gDrawnBar.cells.end(), barRow(row), barRow(row) + gDrawnBar.cols);
}

bool barRowsAsDrawn() {
  if (gDrawnBar.top != gyCmd1 || gDrawnBar.cols != barColumns() ||
      gDrawnBar.cells.size() != size_t(gyMsg - gyCmd1 + 1) * gDrawnBar.cols)
    return false;
  const CHAR_INFO* kept = gDrawnBar.cells.data();
  for (WORD row = gyCmd1; row <= gyMsg; ++row, kept += gDrawnBar.cols) {
    const CHAR_INFO* shown = barRow(row);
    for (WORD c = 0; c < gDrawnBar.cols; ++c)
      if (shown[c].Char.UnicodeChar != kept[c].Char.UnicodeChar || shown[c].Attributes != kept[c].Attributes)
        return false;
  }
  return true;
}

// ---- The history window: its own bars, with the Ctrl and Shift additions ----

bool historyPicker() { return gwHistKind == 26 || gwHistKind == 31 || gwHistKind == 43; }

void historyCtrlBar() {
  histDrawWindowKeyBar();
  if (historyPicker()) return;
  WORD row = WORD(gyHistKeyLine + 1), col = WORD(gxHistLeft + 2);
  conPutTextW(row, col, u"A..Z/0..9 Mark item", gAttrFrames);
  for (WORD offset : {0, 3, 5, 8}) conSetAttrRun(row, WORD(col + offset), gAttrHotKey, 1);
}

void historyShiftBar() {
  histDrawWindowKeyBar();
  if (historyPicker()) return;
  conPutTextW(gyHistKeyLine, WORD(gxHistLeft + 36), u"/  Search", gAttrFrames);
  uiPutKeyLabel(gyHistKeyLine, WORD(gxHistLeft + 35), 0, 1, KEY_LEFT, u"\u2190");
  uiPutKeyLabel(gyHistKeyLine, WORD(gxHistLeft + 37), 0, 1, KEY_RIGHT, u"\u2192");
}

// The viewer's bars, drawn by the viewer through its hooks.
template <int modifier>
void viewerBar() {
  if (gViewerHooks.keyBars[modifier]) gViewerHooks.keyBars[modifier]();
}

// The viewer's plain bar for autoview's Shift, as if the pane's file window were closed.
void autoviewShiftBar() {
  int open = gafFileWindowOpen[gUi.pane];
  gafFileWindowOpen[gUi.pane] = 0;
  viewerBar<0>();
  gafFileWindowOpen[gUi.pane] = open;
}

// The bars of the windows the windows layer draws from their key tables.
template <int modifier>
void windowBar() {
  if (gWindowHooks.keyBar) gWindowHooks.keyBar(gScreenState, modifier);
}

using BarFn = void (*)();

// The bar of a screen state for a modifier (0 plain, 1 Ctrl, 2 Alt, 3 Shift); null for none.
BarFn barOf(ScreenState state, WORD modifier) {
  static constexpr struct {
    ScreenState state;
    BarFn bars[4];
  } kBars[] = {
      {SCREEN_TREE, {windowBar<0>, windowBar<1>, windowBar<2>, nullptr}},
      {SCREEN_FILES, {windowBar<0>, windowBar<1>, windowBar<2>, nullptr}},
      {SCREEN_ARCHIVE_FILES, {windowBar<0>, windowBar<1>, windowBar<2>, nullptr}},
      {SCREEN_ARCHIVE_TREE, {windowBar<0>, windowBar<1>, windowBar<2>, nullptr}},
      {SCREEN_VIEWER, {viewerBar<0>, viewerBar<1>, viewerBar<2>, viewerBar<3>}},
      {SCREEN_VIEW_TAGGED, {viewerBar<0>, viewerBar<1>, viewerBar<2>, viewerBar<3>}},
      {SCREEN_AUTOVIEW, {windowBar<0>, windowBar<1>, windowBar<2>, autoviewShiftBar}},
      {SCREEN_HISTORY, {histDrawWindowKeyBar, historyCtrlBar, histDrawWindowAltKeyBar, historyShiftBar}},
  };
  for (const auto& entry : kBars)
    if (entry.state == state) return entry.bars[modifier & 3];
  return nullptr;
}

}  // namespace


void ShowKeyBar(WORD modifier, int fForce) {
  if (gfBusy || gfBrowsing) return;
  if (!fForce && gScreenState == gwLastBarState && modifier == gwLastBarModifier) return;
  if (gScreenState == SCREEN_COMPARE) {
    if (gViewerHooks.compareKeyBar) gViewerHooks.compareKeyBar(modifier);
  } else if (gScreenState == SCREEN_APP_MENU) {
    if (gCommandHooks.menuKeyBar) gCommandHooks.menuKeyBar(modifier);
  } else if (BarFn bar = barOf(gScreenState, modifier)) {
    bar();
  }
  gwLastBarState = gScreenState;
  gwLastBarModifier = modifier;
  gwModifierBar = modifier;
  keepDrawnBar();
}

void RedrawCoveredKeyBar() {
  if (gfRedrawKeyBar)
    ShowKeyBar(0, 1);
  else if (!barRowsAsDrawn())
    ShowKeyBar(gScreenState == gwLastBarState ? gwLastBarModifier : 0, 1);
  gfRedrawKeyBar = 0;
}

void uiDrawArchiveCaption() {
  const WCHAR* path = OpenArchivePath();
  for (const WCHAR* p = OpenArchivePath(); *p; ++p)
    if (*p == u'\\') path = p + 1;
  std::u16string caption = path;
  const WCHAR* library = gArchiverHooks.readerLibraryName ? gArchiverHooks.readerLibraryName() : nullptr;
  if (library) caption += u" (" + std::u16string(library) + u")";
  WCHAR fitted[64];
  FitTextMarked(fitted, caption.data(), -1, 47);
  conPutTextW(gyMsg, 12, fitted, gAttrFrames);
}
