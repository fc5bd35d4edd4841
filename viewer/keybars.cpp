#include "viewer/keybars.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "core/neighbours.h"
#include "platform/codepage.h"
#include "platform/wstr.h"
#include "settings/colors.h"
#include "ui/history.h"
#include "ui/keybars.h"
#include "ui/keys.h"
#include "ui/hooks.h"
#include "ui/prompts.h"
#include "ui/screen.h"
#include "viewer/commands.h"
#include "viewer/paint.h"
#include "viewer/search.h"
#include "viewer/session.h"
#include "viewer/state.h"
#include "viewer/syntax.h"


namespace {

// A label: its column, hot-part offset and length, key and text.
struct Label {
  WORD column;
  WORD hotOffset;
  WORD hotLength;
  KEYCODE key;
  const char16_t* text;
};

void labels(WORD row, std::initializer_list<Label> list) {
  for (const Label& l : list) uiPutKeyLabel(row, l.column, l.hotOffset, l.hotLength, l.key, l.text);
}

void text(WORD row, WORD column, const char* s, WORD attr = gAttrFrames) { conPutText(row, column, s, attr); }

void clearBars() {
  conClearBox(gyCmd1, 0, gyMsg, WORD(gnCols - 1), gAttrFrames);
  uiClearHotSpots(0);
}

bool textMode() { return gViewDisplay.modes.mode == VM_ALPHA || gViewDisplay.modes.mode == VM_WRAP; }

// The tagged walk's counter, right-aligned to end at column 92 of the first row.
void walkCounter() {
  if (!gViewRun.allTagged) return;
  int n = int(strlen(gViewRun.counter));
  if (93 - n >= 0 && 93 <= gnCols) text(gyCmd1, WORD(93 - n), gViewRun.counter);
}

const char* modeWord() {
  switch (gViewDisplay.modes.mode) {
    case VM_DUMP: return "DUMP  ";
    case VM_HEX: return "HEX   ";
    case VM_WRAP: return "WRAP  ";
    case VM_JUNK: return "JUNK  ";
    default: return "ALPHA ";
  }
}

const char* charsetWord() {
  switch (gViewDisplay.charset) {
    case VCS_ANSI: return "    ANSI";
    case VCS_OEM: return "     OEM";
    case VCS_EBCDIC: return "  EBCDIC";
    default:
      if (const char* word = vwSyntaxCharsetWord()) return word;
      return gViewFile.docText ? "DOC TEXT" : vwEncodingName(gViewDisplay.encoding.unicode);
  }
}

// The rows cleared and the bar's name and "COMMANDS" written.
void barHead(WORD shown, const char* name) {
  clearBars();
  gViewDisplay.keyBarShown = shown;
  text(gyCmd1, 0, name);
  text(gyCmd2, 0, "COMMANDS");
}

// "0..9 <what> bookmark" at column 10 of the second row, the digits as hot letters.
void bookmarkDigits(const char* what) {
  char line[40];
  snprintf(line, sizeof line, "0..9 %s bookmark", what);
  text(gyCmd2, 10, line);
  conSetAttrRun(gyCmd2, 10, gAttrHotKey, 1);
  conSetAttrRun(gyCmd2, 13, gAttrHotKey, 1);
}

// While a search runs: what is searched for, and the text.
void searchingLine() {
  clearBars();
  static const char* const kinds[4] = {"text", "hex", "unicode", "txt+uni"};
  const BYTE kind = gViewSearch.regex ? gViewDisplay.encoding.regexKind : gSearchKind;
  char line[96];
  snprintf(line, sizeof line, "%s for (%s%s", gViewRun.allTagged ? "SEARCHING all tagged files" : "SEARCHING file",
           kinds[kind & 3], gViewSearch.regex ? " regex):" : "):");
  text(gyCmd1, 0, line);
  const int column = int(strlen(line)) + 1;
  std::u16string shown(gszViewSearchText);
  if (column < gnCols && int(shown.size()) > gnCols - column) shown.resize(size_t(gnCols - column));
  if (column < gnCols) conPutTextW(gyCmd1, WORD(column), shown.c_str(), gViewDisplay.attrLineNo);
  walkCounter();
}

}  // namespace

int vwDrawKeyBar() {
  if (gViewerSession.wMarkRow) return 1;
  // In autoview the file window's bars are shown: AUTOVIEW, or while the Shift bar is up the
  // viewer's own bar (drawn through this function again, with the window marked closed for the
  // time). A terminal sends no Shift release: a Shift that came with the last key would keep the
  // bar up and shift the next key, so only a Shift bar already shown stays.
  if (gaUiPane[gUi.pane].autoview && gafFileWindowOpen[gUi.pane]) {
    ShowKeyBar(gwModifierBar == 3 ? 3 : 0, 1);
    return 1;
  }
  if (gViewRun.searching) {
    searchingLine();
    return 0;
  }
  barHead(0, gViewRun.allTagged ? "VIEW ALL" : "VIEW");
  WORD r1 = gyCmd1, r2 = gyCmd2, r3 = gyMsg;
  if (textMode()) {
    labels(r1, {{10, 0, 1, 'a', u"Alpha"}, {17, 0, 1, 'c', u"Charset"}, {26, 0, 1, 'd', u"Dump"},
                {32, 0, 1, 'e', u"Edit"}, {38, 0, 1, 'g', u"Gather"}, {46, 0, 1, 'h', u"Hex"},
                {51, 0, 1, 'i', u"Info"}, {57, 0, 1, 'j', u"Junk"}, {63, 0, 1, 'l', u"Line"},
                {69, 0, 1, 'm', u"Mask"}, {74, 0, 1, 'o', u"Offset"}});
    labels(r2, {{10, 0, 1, 'r', u"Ruler"}, {25, 0, 3, KEY_TAB, u"Tab ( )"}, {34, 0, 1, 'w', u"Wrap"}});
    char width[4];
    snprintf(width, sizeof width, "%d", gViewDisplay.modes.tabWidth);
    text(r2, 30, width);
  } else {
    labels(r1, {{10, 0, 1, 'a', u"Alpha"}, {17, 0, 1, 'c', u"Charset"}, {26, 0, 1, 'd', u"Dump"},
                {32, 0, 1, 'e', u"Edit"}, {38, 0, 1, 'g', u"Gather"}, {46, 0, 1, 'h', u"Hex"},
                {51, 0, 1, 'i', u"Info"}, {57, 0, 1, 'j', u"Junk"}});
    if (gViewDisplay.modes.mode != VM_JUNK) labels(r1, {{63, 0, 1, 'm', u"Mask"}});
    labels(r1, {{69, 0, 1, 'o', u"Offset"}});
    labels(r2, {{10, 0, 1, 'r', u"Ruler"}, {25, 0, 1, 'w', u"Wrap"}});
  }
  // The format key: a file with a syntax type or a document, outside a walk over tagged files.
  if ((gViewSyntax.candidate || gViewFile.docFile) && !gViewRun.allTagged) labels(r2, {{17, 5, 1, 't', u"Format"}});
  // A file shown from an archive window cannot be edited or read again.
  const bool archive = InArchiveWindow();
  if (gViewFile.helpFile || gViewFile.arcExtract || archive) conSetAttrRun(r1, 32, gAttrDim, 1);
  labels(r2, {{40, 0, 1, 'f', u"Find:"}, {45, 0, 1, '/', u"/"}, {46, 0, 1, '+', u"+"}, {49, 0, 1, 'b', u"Backward:"},
              {58, 0, 1, '\\', u"\\"}, {59, 0, 1, '-', u"-"}, {62, 5, 5, ' ', u"Next:Space"},
              {76, 0, 3, KEY_ESC, u"Esc"}});
  // The direction of the search that Space goes on with.
  if (gViewSearch.nSlots > 0 || gViewSearch.regex) conPutTextW(r2, 74, gViewSearch.backward ? u"\u2191" : u"\u2193", gAttrFrames);
  labels(r3, {{0, 0, 1, KEY_UP, u"\u2191"}, {1, 0, 1, KEY_DOWN, u"\u2193"}});
  text(r3, 3, "Scroll");
  labels(r3, {{10, 0, 2, KEY_F3, u"F3 Reload"}});
  if (archive) conSetAttrRun(r3, 10, gAttrDim, 2);
  if (gViewRun.allTagged) {
    text(r3, 25, "/     file");
    labels(r3, {{21, 0, 1, 'n', u"Next"}, {26, 0, 1, 'p', u"Prev"}, {37, 0, 1, 'u', u"Untag"},
                {44, 0, 2, keyF(8), u"F8 (    )"}});
  } else {
    labels(r3, {{21, 0, 2, keyF(6), u"F6 Gap (0)"}, {37, 0, 2, keyF(8), u"F8 S-Skip (    )"}});
    const char gap[2] = {char('0' + gHistToggles.bGatherGap % 3), 0};
    text(r3, 29, gap);
  }
  text(r3, 48, gViewSearch.byHit ? "hit " : "page");
  text(r3, 55, charsetWord());
  text(r3, 64, modeWord());
  text(r3, 70, gViewDisplay.mask ? "(masked )" : "(no mask)");
  return 1;
}

void vwDrawShiftKeyBar() {
  barHead(3, "SHIFT");
  text(gyCmd2, 0, "COMMANDS  F2 F3 F4 F5 F6 Scroll speed  F7 Loop (   )");
  for (int i = 0; i < 5; ++i) {
    char16_t label[3] = {u'F', char16_t(u'2' + i), 0};
    uiPutKeyLabel(gyCmd2, WORD(10 + 3 * i), 0, 2, keyShiftF(2 + i), label);
  }
  uiPutKeyLabel(gyCmd2, 39, 0, 2, keyShiftF(7), u"F7 Loop (   )");
  text(gyCmd2, 48, gViewRun.scrollLoop ? "yes" : "no ");
  labels(gyMsg, {{0, 0, 1, KEY_UP, u"\u2191"}, {1, 0, 1, KEY_DOWN, u"\u2193"}});
  text(gyMsg, 3, "Auto scroll");
  text(gyMsg, 58, "Press any key to stop");
  walkCounter();
}

void vwDrawCtrlKeyBar() {
  barHead(1, "CTRL VIEW");
  bookmarkDigits("Set");
  std::lock_guard lock(gcsHistory);
  const HISTLIST* searches = histListOfKind(HIST_SEARCH);
  if (searches && searches->n > 1 && searches->items[0]) {
    labels(gyCmd1, {{10, 0, 1, keyCtrlChar(u's'), u"Search previous"}});
    // The newest search text without its mark, in parentheses, cut at the screen's edge.
    std::u16string latest = u"(" + std::u16string(searches->items[0] + 1) + u")";
    int room = int(gnCols) - 26;
    if (room > 1 && int(latest.size()) > room) latest = latest.substr(0, size_t(room - 1)) + u"\u25BA";
    if (room > 0) conPutTextW(gyCmd1, 26, latest.c_str(), gAttrFrames);
  }
  if (gViewDisplay.modes.mode == VM_ALPHA)
    labels(gyCmd2, {{29, 0, 4, KEY_CTRL_HOME, u"Home Page full left"}, {50, 0, 3, KEY_CTRL_END, u"End Page full right"}});
  if (InArchiveWindow()) {
    text(gyMsg, 10, "F3 Auto-Reload");
    conSetAttrRun(gyMsg, 10, gAttrDim, 2);
  } else {
    labels(gyMsg, {{10, 0, 2, keyCtrlF(3), u"F3 Auto-Reload"}});
  }
  walkCounter();
}

void vwDrawAltKeyBar() {
  barHead(2, "ALT VIEW");
  if (gViewRun.allTagged)
    labels(gyCmd1, {{31, 0, 4, KEY_ALT_HOME, u"Home First"}, {43, 0, 3, KEY_ALT_END, u"End Last file"}});
  bookmarkDigits("Goto");
  labels(gyMsg, {{10, 0, 2, keyAltF(5), u"F5 Foreground"}, {25, 0, 2, keyAltF(6), u"F6 Background"}});
  // A terminal has no console window: Alt+F7 zooms.
  if (gViewFile.helpFile) text(gyMsg, 58, "F7 Zoom", gAttrDim);
  else labels(gyMsg, {{58, 0, 2, keyAltF(7), u"F7 Zoom"}});
  if (!gViewFile.arcExtract && !InArchiveWindow()) {
    labels(gyCmd1, {{10, 0, 1, keyAltChar(u'e'), u"Edit"}});
    if (gViewFile.helpFile) conSetAttrRun(gyCmd1, 10, gAttrDim, 1);
  }
  walkCounter();
}

void vwDrawWalkCounter() {
  if (gnCols <= 80) return;
  conClearBox(gyCmd1, 80, gyCmd1, WORD(std::min(92, gnCols - 1)), gAttrFrames);
  const int n = int(strlen(gViewRun.counter));
  if (n <= 92 && gnCols > 91) text(gyCmd1, WORD(92 - n), gViewRun.counter);
}
