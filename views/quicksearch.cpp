#include "views/quicksearch.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "core/filelist.h"
#include "core/wildcard.h"
#include "platform/wstr.h"
#include "settings/colors.h"
#include "settings/options.h"
#include "ui/edit.h"
#include "ui/history.h"
#include "ui/hooks.h"
#include "ui/prompts.h"
#include "ui/screen.h"
#include "views/filecursor.h"
#include "views/filedraw.h"
#include "views/filelayout.h"
#include "views/panels.h"
#include "views/treepaint.h"
#include "core/layout.h"
#include "core/tree.h"
#include "core/treelines.h"
#include "ui/errors.h"

namespace {

// The run of one search: where it began, its first match, whether the end was reported.
struct SearchRun {
  LONG start = 0;
  LONG firstMatch = -1;
  bool endReported = false;
};
SearchRun gRun;  // the file window's run, kept across the steps of active mode

// Last lengths and extension mark of each pane's typed search, for the recall key.
struct LastTyped {
  BYTE nameLen = 0, extLen = 0, inExt = 0;
};
LastTyped gLast[2];

enum Direction { Forward, Backward };

// The tree's rows from a first line: the tree window's, or the browse dialog's box.
void paintTree(LONG first) {
  if (gfBrowseTree)
    PaintBrowseTreeLines(DWORD(first));
  else
    PaintTreeLines(DWORD(first));
}

// What a search walks and moves: the file list or the tree's lines below the root.
class SearchTarget {
 public:
  virtual ~SearchTarget() = default;
  virtual LONG count() const = 0;
  virtual void name(LONG i, WCHAR* out) const = 0;  // out holds 260 characters
  virtual LONG current() const = 0;
  virtual void moveTo(LONG i, Direction dir) = 0;
};

// The entries of the file list; the cursor row, column offset and index are the caller's.
class FileTarget : public SearchTarget {
 public:
  FileTarget(int* row, int* col, LONG* cursor) : row_(row), col_(col), cursor_(cursor) {}
  LONG count() const override { return gView.list ? gView.count : 0; }
  void name(LONG i, WCHAR* out) const override { GetEntryDisplayName(out, gView.list->apEntries[i]); }
  LONG current() const override { return *cursor_; }
  void moveTo(LONG target, Direction) override {
    if (target < gnFirstShown || target < *cursor_) {
      gnFirstShown = 1;
      *row_ = *col_ = 0;
      *cursor_ = FileCursorKey(KEY_HOME, row_, col_);
    }
    uiSetTaggedOperation(1);
    *cursor_ = MoveFileCursorTo(row_, col_, target, *cursor_, nullptr);
    uiSetTaggedOperation(0);
    SetPaneCursor(gUi.pane, *cursor_, gnFirstShown);
    if (QaapActive() && gCommandHooks.qaapExchange) gCommandHooks.qaapExchange(1, '-', 0x40, '-', *cursor_, u"");
  }

 private:
  int* row_;
  int* col_;
  LONG* cursor_;
};

// The tree's lines below the root (item i is picture line gwTreeTopRow + 1 + i); the bar row,
// the offset, the level indent and the tree's left column are the caller's.
class TreeTarget : public SearchTarget {
 public:
  TreeTarget(WORD* indent, WORD* bar, WORD* left, LONG* offset)
      : indent_(indent), bar_(bar), left_(left), offset_(offset) {}
  LONG count() const override { return gView.pdi ? LONG(gView.pdi->nDirs) : 0; }
  void name(LONG i, WCHAR* out) const override {
    const SUBDIRINFO* node = TreeLineNode(line(i));
    wcsncpy(out, node && node->pszName ? node->pszName : u"", 259);
    out[259] = 0;
  }
  LONG current() const override { return *offset_ + *bar_ - gwTreeTopRow - 1; }
  void moveTo(LONG target, Direction dir) override {
    const LONG rows = std::max<LONG>(gfBrowseTree ? LONG(gyCmd1) - 5 : LONG(gyTreeEnd) - 3, 1);
    const LONG wanted = line(target);
    HighlightTreeLine(*bar_, WORD(*indent_ + *left_), gAttrDirectory, gView.psi);
    if (wanted < *offset_ || wanted >= *offset_ + rows) {
      LONG offset = dir == Forward ? wanted - 3 : wanted - (rows - 4);
      const LONG lastLine = LONG(gwTreeTopRow) + count();
      offset = std::min(offset, std::max<LONG>(lastLine - rows + 1, 0));
      *offset_ = std::max<LONG>(offset, 0);
    }
    paintTree(*offset_);
    *bar_ = WORD(wanted - *offset_);
    if (SUBDIRINFO* node = FindPathFromPos(wanted, 1, 0)) SetCurrentDir(node);
    *indent_ = WORD(gView.psi->wLevel * gwLevelIndent);
    HighlightTreeLine(*bar_, WORD(*indent_ + *left_), gAttrBar, gView.psi);
    if (gView.pdi) {
      SetVolumeTreePlace(gUi.pane, *offset_, *bar_);
    }
    if (!gfBrowseTree) ShowCurrentDirectory();
    if (QaapActive() && gCommandHooks.qaapExchange) gCommandHooks.qaapExchange(1, '-', 0x40, '-', 0, gView.psi->pszFullName);
  }

 private:
  static LONG line(LONG i) { return LONG(gwTreeTopRow) + 1 + i; }
  WORD* indent_;
  WORD* bar_;
  WORD* left_;
  LONG* offset_;
};

// The item fitting the patterns, walking from `from` in the direction to the end, then from the
// other end back to where it began; forward with a first match known, the walk ends beyond it.
// -1 when none.
LONG walk(const SearchTarget& t, const SearchRun& run, const WCHAR* namePat, const WCHAR* extPat, LONG from,
          Direction dir, bool limitToFirst) {
  const LONG n = t.count();
  WCHAR name[260];
  LONG i = from;
  for (LONG steps = 0; steps < n; ++steps) {
    if (i < 0) i = n - 1;
    if (i >= n) i = 0;
    if (steps > 0 && i == from) return -1;
    if (dir == Forward && limitToFirst && run.firstMatch >= 0 && steps > 0 && i == run.firstMatch + 1 &&
        run.firstMatch + 1 != from)
      return -1;
    t.name(i, name);
    if (QuickSearchMatches(namePat, extPat, name)) return i;
    i += dir == Forward ? 1 : -1;
  }
  return -1;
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
int searchStep(SearchTarget& t, SearchRun& run, const WCHAR* namePat, const WCHAR* extPat, KEYCODE key,
               bool firstPass) {
  const LONG n = t.count();
  if (n <= 0) {
    uiBeep();
    return 2;
  }
  LONG from;
  Direction dir = Forward;
  bool limit = false;
  const LONG cur = t.current();
  switch (key) {
    case KEY_PGDN: case u'"': case KEY_CTRL_DOWN: case WindowAction::SearchAgain:
      if (run.endReported && run.firstMatch >= 0)
        from = cur == run.firstMatch ? run.firstMatch + 1 : run.firstMatch;
      else
        from = cur + 1;
      limit = true;
      break;
    case KEY_PGUP: case KEY_CTRL_UP:
      dir = Backward;
      from = run.endReported && cur == run.firstMatch ? run.firstMatch - 1 : cur - 1;
      break;
    case KEY_CTRL_PGDN: case KEY_CTRL_END:
      dir = Backward;
      from = n - 1;
      run.endReported = true;
      break;
    case KEY_CTRL_HOME: case KEY_CTRL_PGUP:
      from = 0;
      run.endReported = true;
      break;
    default:  // a typed character: forward from the start again
      run.firstMatch = -1;
      run.endReported = false;
      from = firstPass ? run.start + 1 : run.start;
      limit = true;
      break;
  }
  // Past the end the walk wraps; before the first item it wraps backward, and forward (from the
  // tree's root line, which is no item) it starts at the first item.
  if (from >= n) from = 0;
  if (from < 0) from = dir == Forward ? 0 : n - 1;
  const LONG found = walk(t, run, namePat, extPat, from, dir, limit);
  if (found < 0) {
    uiBeep();
    return 2;
  }
  if (found == run.firstMatch && !run.endReported) {
    run.endReported = true;
    uiBeep();
    return 1;
  }
  run.endReported = false;
  t.moveTo(found, dir);
  if (run.firstMatch < 0) run.firstMatch = found;
  return 0;
}

// The pane's search record of the tree (kind 1) or of the files (kind 0): the two patterns less
// one trailing "*", their lengths, and the whole text. True when a pattern is left.
bool storeRecord(int kind, const WCHAR* name, const WCHAR* ext, const WCHAR* text) {
  PANEINFO p = gaPane[gUi.pane];
  auto store = [](WCHAR* out, BYTE* len, size_t cap, const WCHAR* in) {
    size_t n = wcslen(in);
    if (n && in[n - 1] == u'*') --n;
    n = std::min(n, cap - 1);
    std::memcpy(out, in, n * sizeof(WCHAR));
    out[n] = 0;
    *len = BYTE(n);
  };
  if (kind == 1) {
    store(p.szDirSearchName, &p.bDirSearchNameLen, std::size(p.szDirSearchName), name);
    store(p.szDirSearchExt, &p.bDirSearchExtLen, std::size(p.szDirSearchExt), ext);
    qswprintf(p.szDirSearchText, std::size(p.szDirSearchText), u"%s", text);
  } else {
    store(p.szFileSearchName, &p.bFileSearchNameLen, std::size(p.szFileSearchName), name);
    store(p.szFileSearchExt, &p.bFileSearchExtLen, std::size(p.szFileSearchExt), ext);
    qswprintf(p.szFileSearchText, std::size(p.szFileSearchText), u"%s", text);
  }
  SetPaneSearch(gUi.pane, kind == 1, p);
  return kind == 1 ? p.bDirSearchNameLen + p.bDirSearchExtLen != 0 : p.bFileSearchNameLen + p.bFileSearchExtLen != 0;
}

void buildText() {
  PANEINFO p = gaPane[gUi.pane];
  if (p.bFileSearchExtLen || p.fFileSearchInExt)
    qswprintf(p.szFileSearchText, 40, u"%s.%s", p.szFileSearchName, p.szFileSearchExt);
  else
    qswprintf(p.szFileSearchText, 40, u"%s", p.szFileSearchName);
  SetPaneSearch(gUi.pane, false, p);
}

// The "Search for:" prompt over a target (kind 0 files, 1 tree). Esc (and Enter on an empty
// text, and Shift+Esc in a file window) calls `back`; Enter keeps the match and the text. The
// key that ended the prompt for the window, or 0.
KEYCODE runPrompt(SearchTarget& t, int kind, const WCHAR* preset, void (*back)(void*), void* context) {
  const WORD histKind = kind == 1 ? HIST_TREESEARCH : HIST_FILESEARCH;
  const ScreenStateScope shown(SCREEN_TREE_SEARCH);
  WCHAR field[64];
  qswprintf(field, 64, u"%-41s", preset);
  uiDrawSpeedSearchPrompt();
  DrawWindowFrameLine(kind, nullptr, 0, 0);
  SearchRun run;
  run.start = t.current();
  uiForgetEditCursor();  // the cursor starts before the preset: typing narrows "*.*"
  KEYCODE result = 0;
  bool firstPass = true;
  for (;;) {
    const KEYCODE k = EditInputLine(gyCmd1, 12, field, 0, histKind, 0, 1, 0, 0, 0);
    if (k == 0) {  // the input ended without a key: the search stays where it is
      DrawWindowFrameLine(kind, nullptr, 0, 0);
      break;
    }
    WCHAR text[64];
    wcscpy(text, field);
    for (int n = int(wcslen(text)); n > 0 && text[n - 1] == u' '; --n) text[n - 1] = 0;
    const bool shiftEscStays = k == KEY_SHIFT_ESC && kind == 1;
    if (k == KEY_ESC || (k == KEY_SHIFT_ESC && !shiftEscStays) || (k == KEY_ENTER && !text[0] && kind == 0)) {
      back(context);
      DrawWindowFrameLine(kind, nullptr, 0, 0);
      break;
    }
    if (shiftEscStays) {  // the search ends where it stands, and so does its frame line
      DrawWindowFrameLine(kind, nullptr, 0, 0);
      break;
    }
    WCHAR name[256], ext[256];
    splitText(text, name, ext);
    if (k == KEY_ENTER) {
      if (wcscmp(text, u"*.*")) histAddItem(histKind, text);
      // The kept search goes on in the frame line only while it holds a pattern to type on:
      // "*.*" and "*" keep nothing, and the plain line comes back.
      if (storeRecord(kind, name, ext, text))
        DrawWindowFrameLine(kind, text, 1, 0);
      else
        DrawWindowFrameLine(kind, nullptr, 0, 0);
      break;
    }
    // The editor hands back every key that changed the text; only the keys that end an input
    // without Enter go to the window.
    if (k == KEY_CTRL_ENTER || k == KEY_CTRL_BACKSLASH || k == KEY_LINEFEED) {
      result = k;
      break;
    }
    const bool searchKey = k == KEY_PGDN || k == KEY_PGUP || k == u'"' || k == KEY_CTRL_DOWN || k == KEY_CTRL_UP ||
                           k == KEY_CTRL_PGDN || k == KEY_CTRL_END || k == KEY_CTRL_HOME || k == KEY_CTRL_PGUP;
    const int state = searchStep(t, run, name, ext, searchKey ? k : KEYCODE(u'a'), firstPass);
    firstPass = false;
    DrawWindowFrameLine(kind, text, 0, state);
  }
  return result;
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
  PANEINFO p = gaPane[gUi.pane];
  gLast[gUi.pane] = {p.bFileSearchNameLen, p.bFileSearchExtLen, p.fFileSearchInExt};
  p.bFileSearchNameLen = p.bFileSearchExtLen = 0;
  p.fFileSearchInExt = 0;
  SetPaneSearch(gUi.pane, false, p);
  DrawWindowFrameLine(0, p.szFileSearchText[0] ? p.szFileSearchText : nullptr, 0, 0);
}

bool QuickSearchRecall() {
  PANEINFO p = gaPane[gUi.pane];
  if (p.bFileSearchNameLen + p.bFileSearchExtLen == 0) {
    p.bFileSearchNameLen = gLast[gUi.pane].nameLen;
    p.bFileSearchExtLen = gLast[gUi.pane].extLen;
    p.fFileSearchInExt = gLast[gUi.pane].inExt;
    SetPaneSearch(gUi.pane, false, p);
  }
  return p.bFileSearchNameLen + p.bFileSearchExtLen != 0;
}

void QuickSearchClear(int* pRow, int* pCol, LONG* pCursor) {
  PANEINFO p = gaPane[gUi.pane];
  const bool running = p.bFileSearchNameLen + p.bFileSearchExtLen != 0;
  p.bFileSearchNameLen = p.bFileSearchExtLen = 0;
  p.fFileSearchInExt = 0;
  p.szFileSearchName[0] = p.szFileSearchExt[0] = p.szFileSearchText[0] = 0;
  SetPaneSearch(gUi.pane, false, p);
  gLast[gUi.pane] = {};
  if (running && gView.count) {
    FileTarget files(pRow, pCol, pCursor);
    files.moveTo(gRun.start < gView.count ? gRun.start : 0, Forward);
  }
  DrawWindowFrameLine(0, nullptr, 0, 0);
}

bool QuickSearchBackspace() {
  if (!QuickSearchRecall()) return false;
  PANEINFO p = gaPane[gUi.pane];
  if (p.fFileSearchInExt && p.bFileSearchExtLen == 0) p.fFileSearchInExt = 0;
  if (p.fFileSearchInExt)
    p.szFileSearchExt[--p.bFileSearchExtLen] = 0;
  else if (p.bFileSearchNameLen)
    p.szFileSearchName[--p.bFileSearchNameLen] = 0;
  if (p.bFileSearchNameLen + p.bFileSearchExtLen == 0) {
    p.fFileSearchInExt = 0;
    p.szFileSearchText[0] = 0;
  }
  SetPaneSearch(gUi.pane, false, p);
  return true;
}

KEYCODE QuickSearchFiles(int* pRow, int* pCol, LONG* pCursor, LONG start, KEYCODE key) {
  const PANEINFO& p = gaPane[gUi.pane];
  FileTarget files(pRow, pCol, pCursor);
  if (key != 0) {
    // Active mode: the pane's typed patterns, each open to the right.
    WCHAR name[24], ext[24];
    qswprintf(name, 24, u"%s*", p.szFileSearchName);
    qswprintf(ext, 24, u"%s*", p.szFileSearchExt);
    const bool first = p.bFileSearchNameLen + p.bFileSearchExtLen == 1 && key != WindowAction::SearchAgain;
    if (first) gRun.start = *pCursor;
    buildText();
    const KEYCODE step = key == WindowAction::SearchAgain ? WindowAction::SearchAgain : KEYCODE(u'a');
    const int state = searchStep(files, gRun, name, ext, step, first);
    DrawWindowFrameLine(0, p.szFileSearchText, 1, state);
    return 0;
  }
  struct Back {
    FileTarget* files;
    LONG start;
  } back{&files, start};
  const WCHAR* preset = gConfig.fSpellSearch && p.szFileSearchText[0] ? p.szFileSearchText : u"*.*";
  return runPrompt(files, 0, preset, [](void* c) {
    Back& b = *static_cast<Back*>(c);
    if (gView.count) b.files->moveTo(b.start < gView.count ? b.start : 0, Forward);
  }, &back);
}

void QuickSearchTree(WORD* pIndent, WORD* pRow, WORD* pLeft, LONG* pOffset) {
  if (!gView.pdi) return;
  TreeTarget tree(pIndent, pRow, pLeft, pOffset);
  // Esc puts back the offset, the bar and the current directory.
  struct Back {
    TreeTarget* tree;
    WORD* indent;
    WORD* bar;
    WORD* left;
    LONG* offset;
    LONG savedOffset;
    WORD savedBar, savedIndent;
    SUBDIRINFO* savedNode;
  } back{&tree, pIndent, pRow, pLeft, pOffset, *pOffset, *pRow, *pIndent, gView.psi};
  const PANEINFO& p = gaPane[gUi.pane];
  const WCHAR* preset = gConfig.fSpellSearch && p.szDirSearchText[0] ? p.szDirSearchText : u"*.*";
  runPrompt(tree, 1, preset, [](void* c) {
    Back& b = *static_cast<Back*>(c);
    HighlightTreeLine(*b.bar, WORD(*b.indent + *b.left), gAttrDirectory, gView.psi);
    *b.offset = b.savedOffset;
    *b.bar = b.savedBar;
    *b.indent = b.savedIndent;
    SetCurrentDir(b.savedNode);
    paintTree(*b.offset);
    HighlightTreeLine(*b.bar, WORD(*b.indent + *b.left), gAttrBar, gView.psi);
    if (gView.pdi) {
      SetVolumeTreePlace(gUi.pane, *b.offset, *b.bar);
    }
    if (!gfBrowseTree) ShowCurrentDirectory();
  }, &back);
}

void DrawWindowFrameLine(int kind, const WCHAR* text, int fCursor, int state) {
  if (!gConfig.fSpellSearch || gaUiPane[gUi.pane].autoview) {
    if (kind == 0 && gView.count) FilePositionCounter(0, 0, gaPane[gUi.pane].nCursor, gView.count);
    return;
  }
  WORD width = 57;
  if (gUi.split && gwTreeWidth < width) width = gwTreeWidth;
  WCHAR line[128];
  for (WORD i = 0; i < width; ++i) line[i] = 0x2500;
  line[width] = 0;
  WORD typedEnd = 0;
  if (text && text[0]) {
    static const WCHAR* const kForms[] = {u"<Search: %s>", u"<End Search: %s>", u"<No Match: %s>"};
    WCHAR shown[96];
    int n = qswprintf(shown, 96, kForms[state < 0 || state > 2 ? 0 : state], text);
    if (gUi.split && n > int(gxSplitLast) - 1) n = int(gxSplitLast) - 1;
    if (n > int(width)) n = width;
    for (int i = 0; i < n; ++i) line[i] = shown[i];
    const PANEINFO& p = gaPane[gUi.pane];
    const BYTE nameLen = kind == 1 ? p.bDirSearchNameLen : p.bFileSearchNameLen;
    const BYTE extLen = kind == 1 ? p.bDirSearchExtLen : p.bFileSearchExtLen;
    const BYTE inExt = kind == 1 ? p.fDirSearchInExt : p.fFileSearchInExt;
    typedEnd = WORD((state == 1 ? 14 : state == 2 ? 12 : 10) + nameLen + (inExt ? 2 + extLen : 0));
    if (gUi.split && typedEnd > gxSplitLast - 1) typedEnd = WORD(gxSplitLast - 1);
  }
  const WORD left = WORD((gUi.split ? gxSplit * gwPaneSide : 0) + 1);
  conPutTextW(gyFrameBottom, left, line, gAttrFrames);
  if (fCursor && text && text[0]) conSetAttrRun(gyFrameBottom, WORD(left + typedEnd), gAttrBar, 1);
  if (kind == 0 && gView.count) FilePositionCounter(0, 0, gaPane[gUi.pane].nCursor, gView.count);
}
