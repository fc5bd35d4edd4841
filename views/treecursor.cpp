// Moving the tree cursor by one key, and the tree's position counter.
#include "views/filelayout.h"
#include "views/treecursor.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "settings/colors.h"
#include "settings/options.h"
#include "core/layout.h"
#include "core/logging.h"
#include "core/options.h"
#include "core/tree.h"
#include "core/treelines.h"
#include "views/treepaint.h"
#include "core/wildcard.h"
#include "platform/wstr.h"
#include "ui/edit.h"
#include "ui/history.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "views/quicksearch.h"

// Turns keys into new values for the tree window's first shown line and bar row, with typed
// searching layered on top. SpeedSearchKey edits the pane's search record and answers with an
// action such as SearchStep; handed to MoveListCursor, that action makes quickSearchStep read the
// same record and look for a fitting directory. Inside MoveListCursor a Cursor wraps the caller's
// position, and the handlers follow one order: choose the target line, take the bar off at the old
// place, change the position, then let moved() repaint if the window scrolled. Some handlers
// return another key instead, which the caller must feed back in.
SEARCHMEMORY gaSearchMemory[2];

void CopySearchMemory(WORD from, WORD to) { gaSearchMemory[to] = gaSearchMemory[from]; }

namespace {

// The cursor's position and the limits of the window it moves in.
struct Cursor {
  // These pointers lead into the caller's own variables, so a change through them is the result of
  // the move; nothing is copied back at the end.
  WORD* pIndent;
  WORD* pRow;
  WORD* pLeft;
  LONG* pOffset;
  bool browse;
  LONG top;    // T: first bar row (0, or 3 with the fixed bar)
  LONG last;   // B: last bar row
  LONG lines;  // N: the volume's directory lines below the root
  // The first shown line on entry. repaintIfMoved compares against it, so it has to be captured
  // before a handler touches *pOffset.
  LONG offsetBefore;
  WORD rowBefore;

  LONG line() const { return *pOffset + *pRow; }
  LONG firstLine() const { return top; }          // the root's line
  LONG lastLine() const { return top + lines; }   // the last directory's line
  bool fixedBar() const { return top != 0; }
  // Tests against rows 0 to last. It suits the free bar, where top is 0; the placing methods deal
  // with the fixed bar before asking.
  bool inWindow(LONG l) const { return l >= *pOffset && l <= *pOffset + last; }

  void set(LONG offset, LONG row) {
    *pOffset = offset;
    *pRow = WORD(std::max<LONG>(row, 0));
  }
  // The fixed bar keeps its row; the window moves under it.
  void placeFixed(LONG l) { set(l - top, top); }

  void placeDown(LONG l) {
    if (fixedBar()) return placeFixed(l);
    if (inWindow(l)) return set(*pOffset, l - *pOffset);
    if (l > lines - last) {
      LONG offset = std::max<LONG>(lines - last, 0);
      return set(offset, l - offset);
    }
    set(l - 3, 3);
  }
  // A parent lies above the bar, so there is no end-of-tree case: it goes to row 3, or the window
  // starts at the root when the line is 3 or less.
  void placeParent(LONG l) {
    if (fixedBar()) return placeFixed(l);
    if (inWindow(l)) return set(*pOffset, l - *pOffset);
    if (l > 3) return set(l - 3, 3);
    set(0, l);
  }
  void placeUpSearch(LONG l) {
    if (fixedBar()) return placeFixed(l);
    if (inWindow(l)) return set(*pOffset, l - *pOffset);
    if (l > 3 && l > last) return set(l - last + 3, last - 3);
    set(0, l);
  }
  void placeJump(LONG l) {
    if (fixedBar()) return placeFixed(l);
    if (inWindow(l)) return set(*pOffset, l - *pOffset);
    if (l > lines - last) {
      LONG offset = std::max<LONG>(lines - last, 0);
      return set(offset, std::min(l - offset, last));
    }
    if (l > 3) return set(l - 3, 3);
    set(0, std::min(l, last));
  }
};

// A line without a node yields -1, which is below every real level, so loops that compare levels
// stop there instead of following a null pointer.
int levelOf(LONG line) {
  SUBDIRINFO* n = TreeLineNode(line);
  return n ? n->wLevel : -1;
}

// Repaints the bar's row in the plain directory colour. It reads the current row and indent, so it
// must run before either changes, or the old bar stays on the screen and a wrong row is
// recoloured.
void barOff(const Cursor& c) {
  BYTE colour = c.browse ? BYTE(gabTextAttr[3]) : gAttrDirectory;
  HighlightTreeLine(*c.pRow, WORD(*c.pIndent + *c.pLeft), colour, gView.psi);
}

void repaintIfMoved(const Cursor& c) {
  if (*c.pOffset == c.offsetBefore) return;
  if (c.browse)
    PaintBrowseTreeLines(DWORD(*c.pOffset));
  else
    PaintTreeLines(DWORD(*c.pOffset));
}

// Last step of a successful move. When only the row changed, no tree lines are repainted; the
// caller draws the new bar on Refresh.
KEYCODE moved(const Cursor& c) {
  repaintIfMoved(c);
  return WindowAction::Refresh;
}

// A key that can't go further up ends a running macro if that option is set, so a macro that
// repeats a movement comes to a stop. The result 0 tells the caller that nothing moved.
KEYCODE stopAtTop() {
  if (gfMacroStopOnHome) kbdEndMacro();
  return 0;
}
KEYCODE stopAtEnd() {
  if (gfMacroStopOnEnd) kbdEndMacro();
  return 0;
}

// The nearest line above with a level below `level`, or -1.
LONG parentLine(const Cursor& c, int level) {
  for (LONG l = c.line() - 1; l >= c.firstLine(); --l)
    if (levelOf(l) < level) return l;
  return -1;
}

// Speed search: the name and extension patterns of the pane's typed texts, each matching as a
// prefix; "*.*" when nothing is typed.
struct SearchPatterns {
  std::u16string name, ext;
};

// Takes the stored lengths, not a terminator, as the end of the typed texts, because ending a
// search sets the lengths to 0 and leaves the characters in place.
SearchPatterns searchPatterns(const PANEINFO& pane) {
  SearchPatterns p;
  p.name.assign(pane.szDirSearchName, pane.bDirSearchNameLen);
  p.ext.assign(pane.szDirSearchExt, pane.bDirSearchExtLen);
  p.name += u'*';
  p.ext += u'*';
  return p;
}

// Splits the name at its last dot, so "a.b.txt" is tested as "a.b" and "txt". A leading dot starts
// no extension: ".git" is all stem. The root never fits, and a name without an extension fits only
// while no extension is typed.
bool nodeFits(const SUBDIRINFO* node, const SearchPatterns& p) {
  if (!node || node->wLevel == 0) return false;
  std::u16string name = node->pszName;
  size_t dot = name.rfind(u'.');
  bool hasExt = dot != std::u16string::npos && dot > 0;
  std::u16string stem = hasExt ? name.substr(0, dot) : name;
  if (!MatchWildcard(p.name.c_str(), stem.c_str(), WILD_NAMEEXT)) return false;
  if (hasExt) return MatchWildcard(p.ext.c_str(), name.c_str() + dot + 1, WILD_NAMEEXT) != 0;
  return p.ext.empty() || p.ext == u"*";
}

// The dot also appears when extension mode is on but still empty, so the user sees where the next
// character goes.
std::u16string searchText(const PANEINFO& pane) {
  std::u16string text(pane.szDirSearchName, pane.bDirSearchNameLen);
  if (pane.fDirSearchInExt || pane.bDirSearchExtLen) text += u'.' + std::u16string(pane.szDirSearchExt, pane.bDirSearchExtLen);
  return text;
}

KEYCODE quickSearchStep(Cursor& c, KEYCODE key) {
  // The browse dialog keeps its search in records 2 and 3, apart from the tree window's, and picks
  // one by the current pane.
  const WORD index = c.browse ? (gUi.pane == 1 ? 2 : 3) : gUi.pane;
  const PANEINFO& pane = gaPane[index];
  SearchPatterns p = searchPatterns(pane);
  // Both lengths are 0: there is nothing to look for, so the frame line is cleared and the bar
  // stays.
  if (p.name == u"*" && p.ext == u"*") {
    PANEINFO cleared = pane;
    cleared.szDirSearchText[0] = 0;
    SetPaneSearch(index, true, cleared);
    DrawWindowFrameLine(1, nullptr, 1, 0);
    return 0;
  }
  std::u16string text = searchText(pane);
  LONG start = c.line();
  if (key == WindowAction::SearchAgain) {
    // The remembered match counts only if it belongs to the current volume and still fits the
    // patterns; otherwise it is forgotten so that it can't be reported as the sole match.
    if (gpsiQuickSearchMatch && (gpsiQuickSearchMatch->pdi != gView.pdi || !nodeFits(gpsiQuickSearchMatch, p)))
      SetQuickSearchMatch(nullptr);
  } else if (pane.bDirSearchNameLen + pane.bDirSearchExtLen == 1) {
    // The first character typed looks beyond the current line; finding that line again means it
    // is the only match.
    SUBDIRINFO* here = TreeLineNode(start);
    if (nodeFits(here, p)) SetQuickSearchMatch(here);
    ++start;
  } else {
    // A longer text tries the current line first: while it still fits, the bar stays.
    SetQuickSearchMatch(nullptr);
  }
  LONG found = -1;
  // Two passes make the search wrap: from start to the last directory, then from the root up to
  // the line before start. After a first character start is one past the bar, so the bar's own
  // line is tried last.
  for (LONG l = std::max(start, c.firstLine()); l <= c.lastLine() && found < 0; ++l)
    if (nodeFits(TreeLineNode(l), p)) found = l;
  for (LONG l = c.firstLine(); l < start && found < 0; ++l)
    if (nodeFits(TreeLineNode(l), p)) found = l;
  // A failed search leaves the bar where it was and can end a macro, like a movement that hits the
  // end.
  if (found < 0) {
    uiBeep();
    DrawWindowFrameLine(1, text.c_str(), 1, 2);
    return stopAtEnd();
  }
  SUBDIRINFO* node = TreeLineNode(found);
  if (node == gpsiQuickSearchMatch && found == c.line()) {
    // The only match: say so and let the next key decide.
    DrawWindowFrameLine(1, text.c_str(), 1, 1);
    uiBeep();
    // Reads a key here, outside the caller's loop. The key is passed on as the result, so it isn't
    // lost; a second '"' becomes another search step and u'q' becomes Quit.
    KEYCODE next = kbdReadWindowKey();
    if (next == u'"') return WindowAction::SearchStep;
    DrawWindowFrameLine(1, text.c_str(), 1, 0);
    return next == u'q' ? WindowAction::Quit : next;
  }
  SetQuickSearchMatch(node);
  barOff(c);
  if (found < c.line())
    c.placeUpSearch(found);  // wrapped round from the top
  else
    c.placeDown(found);
  DrawWindowFrameLine(1, text.c_str(), 1, 0);
  return moved(c);
}

// Moves the bar to the bar's destination line in a direction (step 1 down, -1 up).
KEYCODE moveTo(Cursor& c, LONG line, int step) {
  barOff(c);
  if (step > 0)
    c.placeDown(line);
  else
    c.placeUpSearch(line);
  return moved(c);
}

// The next (step 1) or previous (step -1) sibling: the nearest line at the current level (level 1
// from the root going down), not passing a line of a lower level.
KEYCODE sibling(Cursor& c, int step) {
  int level = levelOf(c.line());
  if (step > 0) level = std::max(level, 1);
  for (LONG l = c.line() + step; l >= c.firstLine() && l <= c.lastLine(); l += step) {
    int lv = levelOf(l);
    if (lv < level) break;
    if (lv == level) return moveTo(c, l, step);
  }
  return step > 0 ? stopAtEnd() : stopAtTop();
}

// Shift+arrows and Shift+PgUp/PgDn: the next line in a direction whose files are (or are not) read.
KEYCODE seekRead(Cursor& c, int step, bool read) {
  for (LONG l = c.line() + step; l >= c.firstLine() && l <= c.lastLine(); l += step) {
    SUBDIRINFO* n = TreeLineNode(l);
    if (!n) break;
    if ((n->bFilesRead == FILES_READ) == read) return moveTo(c, l, step);
  }
  return step > 0 ? stopAtEnd() : stopAtTop();
}

// The digit stands for tenths of the tree, and multiplying first keeps the precision. With 250
// lines and digit 3 the target is 75; with last 20 it is shown in mid-window, at offset 65 and row
// 10. Targets in the first half page keep offset 0.
KEYCODE percentJump(Cursor& c, int digit) {
  LONG target = c.lines * digit * 10 / 100;
  LONG half = c.last / 2;
  barOff(c);
  if (c.fixedBar())
    c.placeFixed(c.top + target);
  else if (target > half)
    c.set(target - half, half);
  else
    c.set(0, target);
  return moved(c);
}

KEYCODE lineUp(Cursor& c) {
  if (c.line() <= c.firstLine()) return stopAtTop();
  barOff(c);
  // The guard above ensures that line() is greater than top, so with the bar on the top row the
  // offset is at least 1 and can't become negative.
  if (c.fixedBar() || *c.pRow <= c.top)
    --*c.pOffset;
  else
    --*c.pRow;
  return moved(c);
}

KEYCODE lineDown(Cursor& c) {
  if (c.line() >= c.lastLine()) return stopAtEnd();
  barOff(c);
  // The free bar walks down to the last row before the window scrolls; the fixed bar scrolls at
  // once.
  if (!c.fixedBar() && *c.pRow < c.last)
    ++*c.pRow;
  else
    ++*c.pOffset;
  return moved(c);
}

KEYCODE pageUp(Cursor& c) {
  if (c.line() <= c.firstLine()) return stopAtTop();
  barOff(c);
  // The first press takes a free bar to the top row, and only the next one scrolls. That scroll is
  // `last` lines, so the former top line stays visible at the bottom.
  if (!c.fixedBar() && *c.pRow > c.top) {
    *c.pRow = WORD(c.top);
  } else if (c.fixedBar()) {
    LONG offset = *c.pOffset <= c.last ? 0 : *c.pOffset - c.last + c.top;
    if (*c.pOffset == c.lines && c.lines + c.top > c.last) offset = c.lines - c.last + c.top;
    c.set(std::max<LONG>(offset, 0), c.top);
  } else {
    c.set(*c.pOffset <= c.last ? 0 : *c.pOffset - c.last + c.top, c.top);
  }
  return moved(c);
}

KEYCODE pageDown(Cursor& c) {
  if (c.line() >= c.lastLine()) return stopAtEnd();
  barOff(c);
  if (c.fixedBar()) {
    c.set(*c.pOffset + c.last < c.lines + c.top ? *c.pOffset + c.last - c.top : c.lines, c.top);
  } else if (*c.pRow < c.last) {
    *c.pRow = WORD(std::min<LONG>(c.last, c.lastLine() - *c.pOffset));
  } else {
    // The largest offset that still fills the window; it is held at 0 for a tree shorter than the
    // window.
    LONG limit = std::max<LONG>(c.lines - c.last, 0);
    c.set(*c.pOffset + c.last < limit ? *c.pOffset + c.last : limit, c.last);
    if (c.line() > c.lastLine()) *c.pRow = WORD(c.lastLine() - *c.pOffset);
  }
  return moved(c);
}

// If the last directory is already visible, only the bar moves and the window isn't repainted.
// Otherwise the final page is shown with the bar on its bottom row.
KEYCODE endKey(Cursor& c) {
  if (c.line() >= c.lastLine()) return stopAtEnd();
  barOff(c);
  if (c.fixedBar())
    c.set(c.lines, c.top);
  else if (c.inWindow(c.lastLine()))
    *c.pRow = WORD(c.lastLine() - *c.pOffset);
  else
    c.set(c.lines - c.last, c.last);
  return moved(c);
}

KEYCODE centre(Cursor& c) {
  LONG half = c.last / 2;
  barOff(c);
  if (c.fixedBar()) {
    LONG h = c.lines / 2;
    c.set(h > c.top ? h - c.top : h, c.top);
    return moved(c);
  }
  if (*c.pRow == half) return 0;
  LONG offset = *c.pOffset + (*c.pRow - half);
  if (offset < 0)
    c.set(0, c.line());
  else
    c.set(offset, half);
  return moved(c);
}

// Goes to the first directory under the same parent: back over lines of the same or a deeper
// level, then forward to the first one of exactly this level. The forward loop must end, since the
// bar's own line qualifies.
KEYCODE ctrlHome(Cursor& c) {
  int level = levelOf(c.line());
  LONG l = c.line();
  while (l - 1 >= c.firstLine() && levelOf(l - 1) >= level) --l;
  if (l == c.line()) return 0;
  while (levelOf(l) != level) ++l;
  barOff(c);
  if (c.fixedBar())
    c.placeFixed(l);
  else if (c.inWindow(l))
    *c.pRow = WORD(l - *c.pOffset);
  else
    c.set(l, 0);
  return moved(c);
}

// Keeps the last line of the bar's level found before a line of a lower level, which is the last
// sibling. From the root it is the last first-level directory.
KEYCODE ctrlEnd(Cursor& c) {
  int level = std::max(levelOf(c.line()), 1);
  LONG found = -1;
  for (LONG l = c.line() + 1; l <= c.lastLine() && levelOf(l) >= level; ++l)
    if (levelOf(l) == level) found = l;
  if (found < 0) return 0;
  barOff(c);
  if (c.fixedBar())
    c.placeFixed(found);
  else if (c.inWindow(found))
    *c.pRow = WORD(found - *c.pOffset);
  else
    c.set(found - c.last, c.last);
  return moved(c);
}

KEYCODE scrollKeepNode(Cursor& c, LONG by) {
  // by > 0: the window shows later lines; the bar follows its node while it can.
  LONG offset = std::clamp<LONG>(*c.pOffset + by, 0, std::max<LONG>(c.lines - c.last, 0));
  if (offset == *c.pOffset) return 0;
  LONG keep = c.line();
  barOff(c);
  *c.pOffset = offset;
  *c.pRow = WORD(std::clamp<LONG>(keep - offset, 0, c.last));
  return moved(c);
}

KEYCODE typedLine(Cursor& c) {
  // The counter works with 1-based lines including the root, hence lines + 1 as the total and the
  // - 1 when converting back: typing 1 means the root. An empty field also returns 0 and leaves
  // the bar alone.
  LONG n = TreePositionCounter(1, c.line() - c.firstLine(), c.lines + 1);
  if (n == 0) return WindowAction::Refresh;
  barOff(c);
  c.placeJump(c.firstLine() + n - 1);
  return moved(c);
}

// Compares first characters without regard to case and wraps past the end. The bar's own line is
// tried last, so finding it means no other directory starts with the letter, and nothing moves.
KEYCODE letterJump(Cursor& c, WCHAR ch) {
  auto fits = [ch](LONG l) {
    SUBDIRINFO* n = TreeLineNode(l);
    return n && n->wLevel > 0 && n->pszName[0] && WCHAR(towupper(n->pszName[0])) == WCHAR(towupper(ch));
  };
  LONG found = -1;
  for (LONG l = c.line() + 1; l <= c.lastLine() && found < 0; ++l)
    if (fits(l)) found = l;
  for (LONG l = c.firstLine(); l <= c.line() && found < 0; ++l)
    if (fits(l)) found = l;
  if (found < 0 || found == c.line()) return found < 0 ? stopAtEnd() : 0;
  return moveTo(c, found, found > c.line() ? 1 : -1);
}

KEYCODE ctrlRight(Cursor& c) {
  SUBDIRINFO* node = TreeLineNode(c.line());
  if (!node) return 0;
  // Subdirectories already logged: the first child is on the next line, so the step is handed back
  // as a Down key.
  if (node->fSubdirsLogged) return node->psiChild ? KEY_DOWN : 0;
  if (node->psiChild) return KEY_F6;  // show every level
  // Neither logged nor holding children: the branch is read and the tree lines rebuilt, then
  // painted from the same offset. The repaint is done directly because moved() would skip it with
  // an unchanged offset.
  LogBranch(4, node, 1);
  showtree();
  c.browse ? PaintBrowseTreeLines(DWORD(*c.pOffset)) : void(PaintTreeLines(DWORD(*c.pOffset)));
  return WindowAction::Refresh;
}

}  // namespace

// Sets up the window limits, drops stale search state and sends the key to its handler. The Cursor
// lives for one call, so the limits follow the current layout each time.
KEYCODE MoveListCursor(KEYCODE key, WORD* pIndent, WORD* pRow, WORD* pLeft, LONG* pOffset, WCHAR ch, int browse) {
  if (!gView.pdi) return key;
  Cursor c{pIndent, pRow, pLeft, pOffset, browse != 0, LONG(gwTreeTopRow), 0, gView.pdi->nDirs, *pOffset, *pRow};
  c.last = browse ? LONG(gyCmd1) - 6 : LONG(gyTreeEnd) - 4;
  // Keeps the last row from falling above the bar's first row in a very low window; std::clamp and
  // the row arithmetic below rely on last not being negative.
  if (c.last < c.top) c.last = c.top;
  // Any key other than a search step forgets the last match, so a later search can't mistake it
  // for the one it has just come back to.
  if (key != WindowAction::SearchAgain && key != WindowAction::SearchStep) SetQuickSearchMatch(nullptr);
  bool split = gUi.split && !browse;
  // The swap applies only to the split tree window, where one of the two keys changes the pane and
  // the other goes to the next sibling.
  if (split && gKeyOptions.fSwapTab && (key == KEY_TAB || key == KEY_CTRL_TAB)) key = key == KEY_TAB ? KEY_CTRL_TAB : KEY_TAB;
  int level = levelOf(c.line());

  switch (key) {
    case KEY_UP: return lineUp(c);
    case KEY_DOWN:
    case u' ': return lineDown(c);
    case KEY_PGUP: return pageUp(c);
    case KEY_PGDN: return pageDown(c);
    case KEY_HOME:
      if (c.line() <= c.firstLine()) return stopAtTop();
      // Comes before the indent is reset, since the old bar must be removed at its old column. The
      // repaint afterwards is unconditional because moved() looks only at the offset, not at the
      // indent.
      barOff(c);
      c.set(0, c.top);
      *pIndent = 0;
      c.browse ? PaintBrowseTreeLines(0) : void(PaintTreeLines(0));
      return WindowAction::Refresh;
    case KEY_END: return endKey(c);
    case keyAlone(VK_CLEAR): return centre(c);
    case KEY_SHIFT_END_PAD: return percentJump(c, 1);
    case KEY_SHIFT_DOWN_PAD: return percentJump(c, 2);
    case KEY_SHIFT_PGDN_PAD: return percentJump(c, 3);
    case KEY_SHIFT_LEFT_PAD: return percentJump(c, 4);
    case keyShiftPad(VK_CLEAR): return percentJump(c, 5);
    case KEY_SHIFT_RIGHT_PAD: return percentJump(c, 6);
    case KEY_SHIFT_HOME_PAD: return percentJump(c, 7);
    case KEY_SHIFT_UP_PAD: return percentJump(c, 8);
    case KEY_SHIFT_PGUP_PAD: return percentJump(c, 9);
    case KEY_LEFT:
    case KEY_BACKSPACE: {
      if (level <= 0) return stopAtTop();
      LONG parent = parentLine(c, level);
      if (parent < 0) return 0;
      // Both keys climb one level; only on a first-level directory do they differ:
      // Left stays, Backspace reaches the root.
      if (key == KEY_LEFT && parent == c.firstLine()) return 0;
      barOff(c);
      c.placeParent(parent);
      return moved(c);
    }
    case KEY_RIGHT: {
      bool next = c.line() < c.lastLine();
      // From the root Right always steps down if there is a line. Elsewhere it stops when the next
      // line is a first-level directory, so it doesn't run on into the next top-level branch.
      return next && (level == 0 || levelOf(c.line() + 1) > 1) ? KEY_DOWN : 0;
    }
    case KEY_TAB:
      if (split) return WindowAction::SwitchPane;
      return sibling(c, 1);
    case KEY_CTRL_TAB: return sibling(c, 1);
    case KEY_SHIFT_TAB:
    case keyCtrlShift(VK_TAB): return sibling(c, -1);
    case KEY_CTRL_HOME: return ctrlHome(c);
    case KEY_CTRL_END: return ctrlEnd(c);
    case KEY_CTRL_LEFT: {
      SUBDIRINFO* node = TreeLineNode(c.line());
      // On a directory whose subdirectories aren't logged the key climbs. First-level directories
      // use Home, because Left refuses to go on to the root.
      if (node && !node->fSubdirsLogged) return level == 1 ? KEY_HOME : KEY_LEFT;
      return gKeyOptions.fLegacyKeys ? KEY_DELETE : u'-';
    }
    case KEY_CTRL_RIGHT: return ctrlRight(c);
    case KEY_CTRL_UP:
      if (c.fixedBar()) return lineUp(c);
      return scrollKeepNode(c, -1);
    case KEY_CTRL_DOWN:
      if (c.fixedBar()) return lineDown(c);
      return scrollKeepNode(c, 1);
    case KEY_CTRL_PGUP: {
      if (c.fixedBar()) return 0;
      // Rows between the bar and the bottom. Scrolling back by that many puts the bar's directory
      // on the last row: last 20, row 5 and offset 40 give offset 25 and row 20. With the bar
      // already there, a whole page is scrolled.
      LONG k = c.last - *pRow;
      if (*pOffset == 0) return 0;
      if (*pRow == c.last) return scrollKeepNode(c, -c.last);
      if (*pOffset > k) {
        LONG keep = c.line();
        barOff(c);
        *pOffset -= k;
        *pRow = WORD(std::clamp<LONG>(keep - *pOffset, 0, c.last));
        return moved(c);
      }
      return scrollKeepNode(c, -*pOffset);
    }
    case KEY_CTRL_PGDN:
      if (c.fixedBar() || *pOffset + c.last >= c.lines) return 0;
      // The counterpart downward: scrolling by the bar's row brings its directory to row 0, and
      // from row 0 a whole page follows.
      return scrollKeepNode(c, *pRow == 0 ? c.last : *pRow);
    case KEY_SHIFT_UP: return seekRead(c, -1, true);
    case KEY_SHIFT_DOWN: return seekRead(c, 1, true);
    case KEY_SHIFT_PGUP: return seekRead(c, -1, false);
    case KEY_SHIFT_PGDN: return seekRead(c, 1, false);
    case keyAlt(VK_OEM_1):
    case keyAlt(VK_OEM_5): return typedLine(c);
    case WindowAction::LetterJump: return letterJump(c, ch);
    case WindowAction::SearchStep:
    case WindowAction::SearchAgain: return quickSearchStep(c, key);
    default: return key;
  }
}

LONG TreePositionCounter(int ask, LONG position, LONG total) {
  LONG shown = total == 0 || total < position ? 0 : position + 1;
  std::string shownText = uiFormatThousands(DWORD(shown));
  std::string totalWithMark = std::string(uiFormatThousands(DWORD(total))) + "\xC3";
  // Three times the length of the total, held between 24 and 31: a 9-character total gives 27.
  int width = std::clamp(int(totalWithMark.size()) * 3, 24, 31);
  int column = gUi.split ? int(gxSplit) * gwPaneSide + gwTreeWidth - width + 1 + (gwPaneSide == 1 && gwSplitStats == 1)
                       : int(gxLast) - width - 21;
  column = std::max(column, 1);
  // Right-aligns the counter in the filled field and returns where it begins. A counter wider than
  // the field loses its left end, so the total stays readable.
  auto draw = [&](const std::string& counter) {
    std::string field(size_t(width), '\xC4');
    size_t n = std::min(counter.size(), field.size());
    field.replace(field.size() - n, n, counter.substr(counter.size() - n));
    conPutText(1, WORD(column), field.c_str(), gAttrFrames);
    return int(field.size() - n);
  };
  if (!ask) {
    draw("\xB4" + std::string(shownText) + "/" + totalWithMark);
    return 0;
  }
  char number[16];
  // Padded to ten characters to match the ten blanks of the edit buffer, which starts one column
  // further on, after the leading mark.
  std::snprintf(number, sizeof number, "%-10d", int(shown));
  int at = draw("\xB4" + std::string(number) + "\xC3");
  // The field starts empty over the shown number: what is typed is the new line (or +n, -n).
  WCHAR buffer[16];
  for (int i = 0; i < 10; ++i) buffer[i] = u' ';
  buffer[10] = 0;
  for (;;) {
    KEYCODE end = EditInputLine(1, WORD(column + at + 1), buffer, 0, HIST_DIRPOS, 0, 0, 0, 0, 0);
    if (end == KEY_ESC) return 0;
    std::u16string text(buffer);
    while (!text.empty() && text.back() == u' ') text.pop_back();
    // Characters other than digits are skipped, so "1,250" reads as 1250.
    LONG value = 0;
    bool relative = !text.empty() && (text[0] == u'+' || text[0] == u'-');
    for (size_t i = relative ? 1 : 0; i < text.size(); ++i)
      if (text[i] >= u'0' && text[i] <= u'9') value = value * 10 + (text[i] - u'0');
    if (relative && text[0] == u'+') value = shown + value;
    // With 40 shown, "-5" gives 35 and "-50" gives 1; "+5" gives 45.
    if (relative && text[0] == u'-') value = value > shown ? 1 : shown - value;
    if (value <= total) return value;
    // A number above the total is refused: the typed text stays, is padded to ten characters again
    // and goes back to the editor.
    for (size_t i = text.size(); i < 10; ++i) buffer[i] = u' ';
    buffer[10] = 0;
    uiBeep();
  }
}

namespace {

// Only the capital codes count as letters, so a code like u'q' isn't taken as search text here.
bool isLetterOrDigit(KEYCODE key) { return (key >= u'A' && key <= u'Z') || (key >= u'0' && key <= u'9'); }

// The keys that type into a search: letters, digits and the editing keys always, punctuation as
// the window and the reassignment settings say.
bool isSearchKey(const SpeedSearch& s, KEYCODE key, DWORD detail) {
  if (isLetterOrDigit(key) || key == KEY_SHIFT_BACKSPACE || key == KEY_SHIFT_ESC) return true;
  if (s.colonAndShiftDelete && (key == KEY_SHIFT_DELETE || key == u':')) return true;
  if (s.shiftedPunctuation && (detail & SHIFT_PRESSED) && key < 0x80 &&
      std::u16string_view(u"~^_` !#$%&'():@").find(char16_t(key)) != std::u16string_view::npos)
    return true;
  // These four are search keys only while the reader's detail lacks bit 0x100, so the same
  // characters can still act as commands when it is set.
  if (gConfig.fReassignPlusMinus && !(detail & 0x100) && (key == u'*' || key == u'+' || key == u'-' || key == u'='))
    return true;
  if (gConfig.fReassignLessGreater && (key == u'<' || key == u'>' || key == u'?')) return true;
  return gConfig.fReassignBrackets && (key == u'[' || key == u']' || key == u'{' || key == u'}');
}

// Extension mode alone doesn't count as running; at least one character must be typed.
bool searchRunning(const PANEINFO& pane) { return pane.bDirSearchNameLen || pane.bDirSearchExtLen; }

// The search record of the pane the search runs in, and a change to it.
const PANEINFO& searchPane(const SpeedSearch& s) { return gaPane[s.pane]; }
// Edits a copy and hands it to SetPaneSearch, so search changes go through that one call and the
// record's other fields are passed along unaltered.
template <class Change>
void changeSearch(const SpeedSearch& s, Change change) {
  PANEINFO p = gaPane[s.pane];
  change(p);
  SetPaneSearch(s.pane, true, p);
}

// No search running: the remembered one comes back (its texts are still in the record).
void takePreviousLengths(const SpeedSearch& s) {
  if (searchRunning(searchPane(s))) return;
  changeSearch(s, [&](PANEINFO& p) {
    p.bDirSearchNameLen = s.memory.nameLen;
    p.bDirSearchExtLen = s.memory.extLen;
    p.fDirSearchInExt = s.memory.inExt;
  });
}

// Ends the search: its lengths and mode are remembered for '"', the record emptied.
void endSearch(const SpeedSearch& s) {
  // The memory must be filled before the record is emptied. It is a reference member, so it can be
  // written although s is const.
  s.memory.nameLen = searchPane(s).bDirSearchNameLen;
  s.memory.extLen = searchPane(s).bDirSearchExtLen;
  s.memory.inExt = searchPane(s).fDirSearchInExt;
  changeSearch(s, [](PANEINFO& p) {
    p.bDirSearchNameLen = p.bDirSearchExtLen = 0;
    p.fDirSearchInExt = 0;
  });
  DrawWindowFrameLine(1, nullptr, 0, 0);
}

// Shift+Esc: every search ends, also the remembered one; a running search's start comes back.
KEYCODE cancelSearch(const SpeedSearch& s) {
  // Read before the lengths are cleared, as it decides whether there is a start position to
  // restore.
  bool running = searchRunning(searchPane(s));
  changeSearch(s, [](PANEINFO& p) {
    p.bDirSearchNameLen = p.bDirSearchExtLen = 0;
    p.fDirSearchInExt = 0;
  });
  s.memory.nameLen = s.memory.extLen = s.memory.inExt = 0;
  if (running) {
    *s.pOffset = s.start.offset;
    *s.pBar = s.start.bar;
    if (s.pIndent) *s.pIndent = s.start.indent;
  }
  // Follows the restore, so the tree is painted from the offset the search began at.
  if (s.repaintOnCancel) PaintTreeLines(DWORD(*s.pOffset));
  DrawWindowFrameLine(1, nullptr, 0, 0);
  return running || s.repaintOnCancel ? WindowAction::Refresh : 0;
}

// Shift+Backspace: the extension loses its last character while it is typed, else the name.
KEYCODE shortenSearch(const SpeedSearch& s) {
  // After a finished search this key resumes the remembered text, less one character.
  takePreviousLengths(s);
  changeSearch(s, [](PANEINFO& p) {
    // With name "AB" and extension "C", the first press empties the extension but stays in its
    // mode; the second leaves the mode and shortens the name to "A".
    if (p.fDirSearchInExt && p.bDirSearchExtLen) {
      --p.bDirSearchExtLen;
    } else {
      p.fDirSearchInExt = 0;
      if (p.bDirSearchNameLen) --p.bDirSearchNameLen;
    }
  });
  if (searchRunning(searchPane(s))) return WindowAction::SearchStep;
  endSearch(s);
  return 0;
}

// A character joins the name, or the extension while that is typed; the first one begins the
// search at the current position.
KEYCODE extendSearch(const SpeedSearch& s, KEYCODE key) {
  constexpr BYTE kNameMax = 30, kExtMax = 10;
  const bool first = !searchRunning(searchPane(s));
  // The start position is saved for the first character only; later steps have moved the bar, and
  // saving again would lose the place to return to.
  if (first) {
    s.start.offset = *s.pOffset;
    s.start.bar = *s.pBar;
    if (s.pIndent) s.start.indent = *s.pIndent;
  }
  WCHAR c = key == u'<' ? u',' : key == u'>' ? u'.' : WCHAR(key);
  changeSearch(s, [&](PANEINFO& p) {
    if (first) p.szDirSearchText[0] = 0;
    if (p.fDirSearchInExt) {
      // Characters beyond 10 in the extension or 30 in the name are dropped, which keeps the
      // writes within these limits; the search step still runs with the unchanged text.
      if (p.bDirSearchExtLen < kExtMax) p.szDirSearchExt[p.bDirSearchExtLen++] = c;
    } else if (p.bDirSearchNameLen < kNameMax) {
      p.szDirSearchName[p.bDirSearchNameLen++] = c;
    }
  });
  return WindowAction::SearchStep;
}

}  // namespace

KEYCODE SpeedSearchKey(const SpeedSearch& s, KEYCODE key, DWORD detail, WCHAR* pLetter) {
  // Handled ahead of the setting test, so recalling a search works even while typed searching is
  // off.
  if (key == u'"') {
    takePreviousLengths(s);
    return searchRunning(searchPane(s)) ? WindowAction::SearchAgain : 0;
  }
  if (!gConfig.fSpellSearch) {
    if (!isLetterOrDigit(key)) return key;
    *pLetter = WCHAR(key);
    return WindowAction::LetterJump;
  }
  if (!isSearchKey(s, key, detail)) {
    // A key that isn't search text ends the search before it is handled, unless the window lists
    // it in keepRunning. The key itself is returned either way.
    if (searchRunning(searchPane(s)) && std::find(s.keepRunning.begin(), s.keepRunning.end(), key) == s.keepRunning.end())
      endSearch(s);
    return key;
  }
  switch (key) {
    case KEY_SHIFT_ESC: return cancelSearch(s);
    case KEY_SHIFT_BACKSPACE: return shortenSearch(s);
    case KEY_SHIFT_DELETE: return 0;  // nothing to take away
    case u':': {
      takePreviousLengths(s);
      // Switches typing between name and extension without moving the bar; just the frame line
      // shows the change.
      changeSearch(s, [](PANEINFO& p) { p.fDirSearchInExt = !p.fDirSearchInExt; });
      std::u16string text = searchText(searchPane(s));
      DrawWindowFrameLine(1, text.empty() ? u"*.*" : text.c_str(), 1, 0);
      return 0;
    }
    default: return extendSearch(s, key);
  }
}
