#include "views/quicksearch.h"

#include <cstring>

#include "core/filelist.h"
#include "core/wildcard.h"
#include "platform/wstr.h"
#include "settings/colors.h"
#include "settings/options.h"
#include "ui/edit.h"
#include "ui/history.h"
#include "ui/neighbours.h"
#include "ui/prompts.h"
#include "ui/screen.h"
#include "views/filecursor.h"
#include "views/filedraw.h"
#include "views/filelayout.h"
#include "core/treelines.h"
#include "ui/errors.h"

namespace {

// The run of one search: where it began, its first match, whether the end was reported.
struct SearchRun {
  LONG start = 0;
  LONG firstMatch = -1;
  bool endReported = false;
};
SearchRun gRun;

// Last lengths and extension mark of each pane's typed search, for the recall key.
struct LastTyped {
  BYTE nameLen = 0, extLen = 0, inExt = 0;
};
LastTyped gLast[2];

enum Direction { Forward, Backward };

// The entry index fitting the patterns, walking from `from` in the direction to the end of the
// list, then from the other end back to `stop`; -1 when none.
LONG walk(const WCHAR* namePat, const WCHAR* extPat, LONG from, LONG stop, Direction dir, bool limitToFirst) {
  if (!gpFileList || gFMax == 0) return -1;
  WCHAR name[260];
  const LONG n = gFMax;
  LONG i = from;
  for (LONG steps = 0; steps < n; ++steps) {
    if (i < 0) i = n - 1;
    if (i >= n) i = 0;
    if (steps > 0 && i == stop) return -1;
    if (dir == Forward && limitToFirst && gRun.firstMatch >= 0 && steps > 0 && i == gRun.firstMatch + 1 &&
        gRun.firstMatch + 1 != from)
      return -1;
    GetEntryDisplayName(name, gpFileList->apEntries[i]);
    if (QuickSearchMatches(namePat, extPat, name)) return i;
    i += dir == Forward ? 1 : -1;
  }
  return -1;
}

// Moves the file cursor to `target`.
void moveTo(int* pRow, int* pCol, LONG* pCursor, LONG target) {
  if (target < gnFirstShown || target < *pCursor) {
    gnFirstShown = 1;
    *pRow = *pCol = 0;
    *pCursor = FileCursorKey(KEY_HOME, pRow, pCol);
  }
  gfTaggedOperation = 1;
  *pCursor = MoveFileCursorTo(pRow, pCol, target, *pCursor, nullptr);
  gfTaggedOperation = 0;
  gaPane[gwPane].nCursor = *pCursor;
  gaPane[gwPane].nFirstShown = gnFirstShown;
  if (gfQaapActive && gpfnQaapExchange) gpfnQaapExchange(1, '-', 0x40, '-', *pCursor, u"");
}

void splitText(const WCHAR* text, WCHAR* name, WCHAR* ext) {
  const WCHAR* dot = wcsrchr(text, u'.');
  size_t n = dot ? size_t(dot - text) : wcslen(text);
  if (n > 255) n = 255;
  std::memcpy(name, text, n * sizeof(WCHAR));
  name[n] = 0;
  ext[0] = 0;
  if (dot) {
    size_t m = wcslen(dot + 1);
    if (m > 255) m = 255;
    std::memcpy(ext, dot + 1, m * sizeof(WCHAR));
    ext[m] = 0;
  }
}

// One search from the key: 0 moved, 1 every match seen, 2 no match.
int searchStep(const WCHAR* namePat, const WCHAR* extPat, int* pRow, int* pCol, LONG* pCursor, KEYCODE key,
               bool firstPass) {
  LONG from;
  Direction dir = Forward;
  bool limit = false;
  const LONG cur = *pCursor;
  switch (key) {
    case KEY_PGDN: case u'"': case KEY_CTRL_DOWN: case 0x101A:
      if (gRun.endReported && gRun.firstMatch >= 0)
        from = cur == gRun.firstMatch ? gRun.firstMatch + 1 : gRun.firstMatch;
      else
        from = cur + 1;
      limit = true;
      break;
    case KEY_PGUP: case KEY_CTRL_UP:
      dir = Backward;
      from = gRun.endReported && cur == gRun.firstMatch ? gRun.firstMatch - 1 : cur - 1;
      break;
    case KEY_CTRL_PGDN: case KEY_CTRL_END:
      dir = Backward;
      from = gFMax - 1;
      gRun.endReported = true;
      break;
    case KEY_CTRL_HOME: case KEY_CTRL_PGUP:
      from = 0;
      gRun.endReported = true;
      break;
    default:  // a typed character: forward from the start again
      gRun.firstMatch = -1;
      gRun.endReported = false;
      from = firstPass ? gRun.start + 1 : gRun.start;
      limit = true;
      break;
  }
  if (from >= gFMax) from = 0;
  if (from < 0) from = gFMax - 1;
  const LONG stop = from;
  LONG found = walk(namePat, extPat, from, stop, dir, limit);
  if (found < 0) {
    uiBeep();
    return 2;
  }
  if (found == gRun.firstMatch && !gRun.endReported) {
    gRun.endReported = true;
    uiBeep();
    return 1;
  }
  gRun.endReported = false;
  moveTo(pRow, pCol, pCursor, found);
  if (gRun.firstMatch < 0) gRun.firstMatch = found;
  return 0;
}

void storeRecord(const WCHAR* name, const WCHAR* ext) {
  PANEINFO& p = gaPane[gwPane];
  auto store = [](WCHAR* out, BYTE* len, const WCHAR* in) {
    size_t n = wcslen(in);
    if (n && in[n - 1] == u'*') --n;
    if (n > 20) n = 20;
    std::memcpy(out, in, n * sizeof(WCHAR));
    out[n] = 0;
    *len = BYTE(n);
  };
  store(p.szFileSearchName, &p.bFileSearchNameLen, name);
  store(p.szFileSearchExt, &p.bFileSearchExtLen, ext);
}

void buildText() {
  PANEINFO& p = gaPane[gwPane];
  if (p.bFileSearchExtLen || p.fFileSearchInExt)
    qswprintf(p.szFileSearchText, 40, u"%s.%s", p.szFileSearchName, p.szFileSearchExt);
  else
    qswprintf(p.szFileSearchText, 40, u"%s", p.szFileSearchName);
}

}  // namespace

bool QuickSearchMatches(const WCHAR* namePattern, const WCHAR* extPattern, const WCHAR* name) {
  if (!MatchWildcard(namePattern, name, WILD_NAMEEXT)) return false;
  const WCHAR* dot = wcsrchr(name, u'.');
  if (dot && dot != name) return MatchWildcard(extPattern, dot + 1, WILD_NAMEEXT) != 0;
  return extPattern[0] == 0 || (extPattern[0] == u'*' && extPattern[1] == 0);
}

void QuickSearchBegin(LONG start) {
  gRun = SearchRun{};
  gRun.start = start;
}

void QuickSearchEndTyping() {
  PANEINFO& p = gaPane[gwPane];
  gLast[gwPane] = {p.bFileSearchNameLen, p.bFileSearchExtLen, p.fFileSearchInExt};
  p.bFileSearchNameLen = p.bFileSearchExtLen = 0;
  p.fFileSearchInExt = 0;
  DrawWindowFrameLine(0, p.szFileSearchText[0] ? p.szFileSearchText : nullptr, 0, 0);
}

bool QuickSearchRecall() {
  PANEINFO& p = gaPane[gwPane];
  if (p.bFileSearchNameLen + p.bFileSearchExtLen == 0) {
    p.bFileSearchNameLen = gLast[gwPane].nameLen;
    p.bFileSearchExtLen = gLast[gwPane].extLen;
    p.fFileSearchInExt = gLast[gwPane].inExt;
  }
  return p.bFileSearchNameLen + p.bFileSearchExtLen != 0;
}

void QuickSearchClear(int* pRow, int* pCol, LONG* pCursor) {
  PANEINFO& p = gaPane[gwPane];
  const bool running = p.bFileSearchNameLen + p.bFileSearchExtLen != 0;
  p.bFileSearchNameLen = p.bFileSearchExtLen = 0;
  p.fFileSearchInExt = 0;
  p.szFileSearchName[0] = p.szFileSearchExt[0] = p.szFileSearchText[0] = 0;
  gLast[gwPane] = {};
  if (running && gFMax) moveTo(pRow, pCol, pCursor, gRun.start < gFMax ? gRun.start : 0);
  DrawWindowFrameLine(0, nullptr, 0, 0);
}

bool QuickSearchBackspace() {
  if (!QuickSearchRecall()) return false;
  PANEINFO& p = gaPane[gwPane];
  if (p.fFileSearchInExt && p.bFileSearchExtLen == 0) p.fFileSearchInExt = 0;
  if (p.fFileSearchInExt)
    p.szFileSearchExt[--p.bFileSearchExtLen] = 0;
  else if (p.bFileSearchNameLen)
    p.szFileSearchName[--p.bFileSearchNameLen] = 0;
  if (p.bFileSearchNameLen + p.bFileSearchExtLen == 0) {
    p.fFileSearchInExt = 0;
    p.szFileSearchText[0] = 0;
  }
  return true;
}

KEYCODE QuickSearchFiles(int* pRow, int* pCol, LONG* pCursor, LONG start, KEYCODE key) {
  PANEINFO& p = gaPane[gwPane];
  if (key != 0) {
    // Active mode: the pane's typed patterns, each open to the right.
    WCHAR name[24], ext[24];
    qswprintf(name, 24, u"%s*", p.szFileSearchName);
    qswprintf(ext, 24, u"%s*", p.szFileSearchExt);
    const bool first = p.bFileSearchNameLen + p.bFileSearchExtLen == 1 && key != 0x101A;
    if (first) gRun.start = *pCursor;
    buildText();
    int state = searchStep(name, ext, pRow, pCol, pCursor, key == 0x101A ? KEYCODE(0x101A) : KEYCODE(u'a'), first);
    DrawWindowFrameLine(0, p.szFileSearchText, 1, state);
    return 0;
  }
  const ScreenState savedState = gScreenState;
  gScreenState = SCREEN_TREE_SEARCH;
  WCHAR field[64];
  const WCHAR* preset = gConfig.fSpellSearch && p.szFileSearchText[0] ? p.szFileSearchText : u"*.*";
  qswprintf(field, 64, u"%-41s", preset);
  uiDrawSpeedSearchPrompt();
  DrawWindowFrameLine(0, nullptr, 0, 0);
  gRun = SearchRun{};
  gRun.start = start;
  gwEditRememberedCursor = 0;  // the cursor starts before the preset: typing narrows "*.*"
  KEYCODE result = 0;
  bool firstPass = true;
  for (;;) {
    const KEYCODE k = EditInputLine(gyCmd1, 12, field, 0, HIST_FILESEARCH, 0, 1, 0, 0, 0);
    if (k == 0) break;  // the input ended without a key: the search stays where it is
    WCHAR text[64];
    wcscpy(text, field);
    for (int n = int(wcslen(text)); n > 0 && text[n - 1] == u' '; --n) text[n - 1] = 0;
    if (k == KEY_ESC || k == KEY_SHIFT_ESC || (k == KEY_ENTER && !text[0])) {
      if (gFMax) moveTo(pRow, pCol, pCursor, start < gFMax ? start : 0);
      DrawWindowFrameLine(0, nullptr, 0, 0);
      break;
    }
    WCHAR name[256], ext[256];
    splitText(text, name, ext);
    if (k == KEY_ENTER) {
      if (wcscmp(text, u"*.*")) histAddItem(HIST_FILESEARCH, text);
      storeRecord(name, ext);
      wcsncpy(p.szFileSearchText, text, 39);
      p.szFileSearchText[39] = 0;
      DrawWindowFrameLine(0, p.szFileSearchText, 1, 0);
      break;
    }
    const bool searchKey = k == KEY_PGDN || k == KEY_PGUP || k == u'"' || k == KEY_CTRL_DOWN || k == KEY_CTRL_UP ||
                           k == KEY_CTRL_PGDN || k == KEY_CTRL_END || k == KEY_CTRL_HOME || k == KEY_CTRL_PGUP;
    // The editor hands back every key that changed the text; only the keys that end an input
    // without Enter go to the window.
    if (k == KEY_CTRL_ENTER || k == KEY_CTRL_BACKSLASH || k == KEY_LINEFEED) {
      result = k;
      break;
    }
    const int state = searchStep(name, ext, pRow, pCol, pCursor, searchKey ? k : KEYCODE(u'a'), firstPass);
    firstPass = false;
    DrawWindowFrameLine(0, text, 0, state);
  }
  gScreenState = savedState;
  return result;
}

void DrawWindowFrameLine(int kind, const WCHAR* text, int fCursor, int state) {
  if (!gConfig.fSpellSearch || gafAutoview[gwPane]) {
    if (kind == 0 && gFMax) FilePositionCounter(0, 0, gaPane[gwPane].nCursor, gFMax);
    return;
  }
  WORD width = 57;
  if (gfSplit && gwTreeWidth < width) width = gwTreeWidth;
  WCHAR line[128];
  for (WORD i = 0; i < width; ++i) line[i] = 0x2500;
  line[width] = 0;
  WORD typedEnd = 0;
  if (text && text[0]) {
    static const WCHAR* const kForms[] = {u"<Search: %s>", u"<End Search: %s>", u"<No Match: %s>"};
    WCHAR shown[96];
    int n = qswprintf(shown, 96, kForms[state < 0 || state > 2 ? 0 : state], text);
    if (gfSplit && n > int(gxSplitLast) - 1) n = int(gxSplitLast) - 1;
    if (n > int(width)) n = width;
    for (int i = 0; i < n; ++i) line[i] = shown[i];
    const PANEINFO& p = gaPane[gwPane];
    const BYTE nameLen = kind == 1 ? p.bDirSearchNameLen : p.bFileSearchNameLen;
    const BYTE extLen = kind == 1 ? p.bDirSearchExtLen : p.bFileSearchExtLen;
    const BYTE inExt = kind == 1 ? p.fDirSearchInExt : p.fFileSearchInExt;
    typedEnd = WORD((state == 1 ? 14 : state == 2 ? 12 : 10) + nameLen + (inExt ? 2 + extLen : 0));
    if (gfSplit && typedEnd > gxSplitLast - 1) typedEnd = WORD(gxSplitLast - 1);
  }
  const WORD left = WORD((gfSplit ? gxSplit * gwPaneSide : 0) + 1);
  conPutTextW(gyFrameBottom, left, line, gAttrFrames);
  if (fCursor && text && text[0]) conSetAttrRun(gyFrameBottom, WORD(left + typedEnd), gAttrBar, 1);
  if (kind == 0 && gFMax) FilePositionCounter(0, 0, gaPane[gwPane].nCursor, gFMax);
}
