// The file cursor keys, moving the cursor to an entry, the position counter and the row painter.
#include "views/filecursor.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/colorrules.h"
#include "core/filelist.h"
#include "core/layout.h"
#include "core/treelines.h"
#include "platform/wstr.h"
#include "settings/colors.h"
#include "settings/options.h"
#include "ui/edit.h"
#include "ui/errors.h"
#include "ui/history.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "views/filedraw.h"
#include "views/filelayout.h"

namespace {

// The cursor of one key: its slot, the page and the figures of the layout.
struct Cursor {
  int r, c;  // row, column offset
  LONG first;
  int R, K, p;
  LONG P, N;

  int col() const { return p ? c / p : 0; }
  LONG slot() const { return LONG(col()) * R + r; }
  LONG index() const { return first + slot(); }
  void toSlot(LONG s) {
    s = std::max<LONG>(s, 0);
    r = int(s % R);
    c = int(s / R) * p;
  }
  // The cursor on entry i of the present page.
  void onEntry(LONG i) { toSlot(i - first); }
};

Cursor cursorOf(int row, int column) {
  const PANEINFO& pane = gaPane[gUi.pane];
  Cursor k{};
  k.R = std::max<int>(gwFileRows, 1);
  k.K = std::max<int>(pane.nColumns, 1);
  k.p = pane.nColumnPitch;
  k.P = std::max<LONG>(LONG(k.R) * k.K, 1);
  k.N = std::max<LONG>(gView.count, 0);
  k.first = std::max<LONG>(gnFirstShown, 0);
  k.r = std::clamp(row, 0, k.R - 1);
  k.c = k.p ? std::clamp(column / k.p, 0, k.K - 1) * k.p : 0;
  return k;
}

WORD screenRow(int r) { return WORD((gaPane[gUi.pane].fTreeVisible ? gyTreeEnd : 2) + r); }
WORD screenCol(int c) {
  return WORD((gUi.split && gwPaneSide == 1 && gUi.fileDisplay != FD_AUTOVIEW ? gxSplit + 1 : 1) + c);
}

void unpaint(const Cursor& k) {
  PaintFileRow(screenRow(k.r), screenCol(k.c), gAttrWindow, WORD(gaPane[gUi.pane].nColumnWidth), 0);
}
void bar(const Cursor& k) {
  PaintFileRow(screenRow(k.r), screenCol(k.c), gAttrBar, WORD(gaPane[gUi.pane].nColumnWidth), 1);
}
void redraw(const Cursor& k) {
  gnFirstShown = k.first;
  DrawFileList(k.r, k.c, -1);
}

// A playing macro that stops at the top or the bottom of a list ends.
void edgeStop(bool home) {
  if (gnMacroKeys && (home ? gfMacroStopOnHome : gfMacroStopOnEnd)) kbdEndMacro();
}

int percentOf(KEYCODE key) {
  static constexpr struct {
    BYTE vk;
    int pct;
  } kJumps[] = {{VK_END, 10},  {VK_DOWN, 20},  {VK_NEXT, 30}, {VK_LEFT, 40}, {VK_CLEAR, 50},
                {VK_RIGHT, 60}, {VK_HOME, 70}, {VK_UP, 80},    {VK_PRIOR, 90}};
  for (const auto& j : kJumps)
    if (key == keyShiftPad(j.vk)) return j.pct;
  return 0;
}

// Ctrl+Home: every remembered file cursor of the current pane back to the first entry, and each
// volume's remembered view of the pane reset as the cursors are.
void forgetRememberedCursors() {
  const WORD pane = gUi.pane, other = WORD(1 - gUi.pane);
  for (DISKINFO* pdi = gpdiFirst; pdi; pdi = pdi->pdiNext) {
    for (SUBDIRINFO* n = pdi->psiRoot; n; n = NextInBranch(n, pdi->psiRoot)) n->anFileCursor[pane] = 0;
    pdi->anViewKey[pane] = pdi->anViewKey[other];
    pdi->anViewCursor[pane] = 0;
    if (pdi == gpdiLast) break;
  }
}

// One key on the cursor: the cursor it moves, with the figures of the layout and the cursor as it
// stood before the key.
struct Move {
  Cursor& k;
  const Cursor old;
  const LONG idx, N, P;
  const int R, K, p;

  explicit Move(Cursor& cursor)
      : k(cursor), old(cursor), idx(cursor.index()), N(cursor.N), P(cursor.P), R(cursor.R), K(cursor.K), p(cursor.p) {}
  // Shows the move: the page again when it scrolled, else only the bar from its old place.
  void finish() const {
    if (k.first != old.first) {
      redraw(k);
    } else {
      unpaint(old);
      bar(k);
    }
  }
};

// Enter: the page drawn again as it stands.
void keyEnter(Move& m) { redraw(m.k); }

// Down or Space: the next entry, scrolling a line at the bottom of the last column.
void keyDown(Move& m) {
  Cursor& k = m.k;
  if (m.idx >= m.N - 1) return edgeStop(false);
  ++k.r;
  if (k.r == m.R) {
    if (m.K == 1 || k.col() == m.K - 1) {
      k.r = m.R - 1;
      if (k.first < m.N - m.P) ++k.first;
    } else {
      k.r = 0;
      k.c += m.p;
    }
  }
  m.finish();
}

// Up: the entry before, scrolling a line at the top of the first column.
void keyUp(Move& m) {
  Cursor& k = m.k;
  if (m.idx == 0) return edgeStop(true);
  if (k.r > 0) {
    --k.r;
  } else if (k.c > 0) {
    k.r = m.R - 1;
    k.c -= m.p;
  } else {
    --k.first;
    k.r = k.c = 0;
  }
  m.finish();
}

// Right: the next column, or a page on with one column.
void keyRight(Move& m) {
  Cursor& k = m.k;
  const LONG N = m.N, P = m.P;
  const int R = m.R, K = m.K;
  if (K == 1) {
    if (P < N && k.first + P < N) {
      k.first += P;
      k.r = int(std::min<LONG>(k.r, N - 1 - k.first));
      redraw(k);
    }
    return;
  }
  if (m.idx + 1 >= N) return;
  if (k.col() < K - 1) {
    if (k.first + LONG(k.col() + 1) * R >= N) return;
    k.c += m.p;
  } else {
    if (k.first >= N - P) return;
    k.first += R;
  }
  k.r = int(std::min<LONG>(k.r, N - 1 - k.first - LONG(k.col()) * R));
  m.finish();
}

// Left: the column before, or the page back by a page (one column, details) or a column.
void keyLeft(Move& m) {
  Cursor& k = m.k;
  if (gUi.fileDisplay <= FD_DETAILS || k.c == 0) {
    if (k.first == 0) return;
    k.first = std::max<LONG>(k.first - (gUi.fileDisplay <= FD_DETAILS ? m.P : m.R), 0);
    redraw(k);
    return;
  }
  k.c -= m.p;
  m.finish();
}

// PgDn: the last slot of the page, or a page on.
void keyPageDown(Move& m) {
  Cursor& k = m.k;
  const LONG N = m.N, P = m.P;
  if (m.idx >= N - 1) return edgeStop(false);
  if (gConfig.fFilePagingLikeTree && k.slot() != P - 1 && k.first + P - 1 < N) {
    k.toSlot(P - 1);
    return m.finish();
  }
  if (k.slot() != 0 && N > P) k.first = std::min(m.idx, N - P);
  if (k.first + P - 1 >= N)
    k.onEntry(N - 1);
  else
    k.toSlot(P - 1);
  m.finish();
}

// PgUp: the first slot of the page, or a page back.
void keyPageUp(Move& m) {
  Cursor& k = m.k;
  if (m.idx == 0) return edgeStop(true);
  if (gConfig.fFilePagingLikeTree && k.slot() != 0) {
    k.toSlot(0);
    return m.finish();
  }
  if (k.first > 0) k.first = std::max<LONG>(m.idx - m.P + 1, 0);
  k.toSlot(0);
  m.finish();
}

// End: the last entry, on the last page.
void keyEnd(Move& m) {
  Cursor& k = m.k;
  const LONG N = m.N, P = m.P;
  if (N - 1 >= k.first + P) {
    k.first = N - P;
    k.toSlot(P - 1);
    return redraw(k);
  }
  if (m.idx != N - 1) {
    k.onEntry(N - 1);
    return m.finish();
  }
  edgeStop(false);
}

// Home, Ctrl+Home: the first entry (Ctrl+Home also forgets the remembered cursors).
void keyHome(Move& m) {
  Cursor& k = m.k;
  if (k.first == 0 && k.slot() == 0) return edgeStop(true);
  k.first = 0;
  k.toSlot(0);
  redraw(k);
}
void keyCtrlHome(Move& m) {
  forgetRememberedCursors();
  keyHome(m);
}

// Ctrl+PgDn: the page scrolled on under the cursor.
void keyCtrlPageDown(Move& m) {
  Cursor& k = m.k;
  const LONG N = m.N, P = m.P, idx = m.idx;
  if (N - k.first <= P) return;
  if (k.slot() == 0)
    k.first = N - k.first < 2 * P ? N - P : k.first + P;
  else if (N - idx < P)
    k.first = N - P;
  else
    k.first = idx;
  k.onEntry(k.slot() == 0 ? k.first : std::max(idx, k.first));
  redraw(k);
}

// Ctrl+PgUp: the page scrolled back under the cursor.
void keyCtrlPageUp(Move& m) {
  Cursor& k = m.k;
  const LONG P = m.P, idx = m.idx;
  if (k.first == 0) return;
  if (idx < P) {
    k.first = 0;
    k.onEntry(idx);
  } else if (k.slot() == P - 1) {
    k.first = std::max<LONG>(k.first - P, 0);
  } else {
    k.first = idx - P + 1;
    k.toSlot(P - 1);
  }
  redraw(k);
}

// Ctrl+Down, Ctrl+Up: the page scrolled a line, the cursor kept on its entry where it stays shown.
void keyCtrlDown(Move& m) {
  Cursor& k = m.k;
  if (m.N - k.first <= m.P) return;
  ++k.first;
  k.onEntry(k.slot() == 0 ? k.first : m.idx);
  redraw(k);
}
void keyCtrlUp(Move& m) {
  Cursor& k = m.k;
  if (k.first == 0) return;
  --k.first;
  k.onEntry(k.slot() == m.P - 1 ? k.first + m.P - 1 : m.idx);
  redraw(k);
}

// Clear (keypad 5): the cursor's entry moved to the middle of the page.
void keyCentre(Move& m) {
  Cursor& k = m.k;
  const LONG P = m.P, idx = m.idx;
  const int R = m.R, K = m.K;
  if (idx - k.first <= P / 2 && k.first == 0) return;
  if (idx > P / 2) {
    const LONG slot = LONG(K <= 2 ? 0 : (K - 1) / 2) * R + R / 2;
    k.first = std::max<LONG>(idx - slot, 0);
  } else {
    k.first = 0;
  }
  k.onEntry(idx);
  redraw(k);
}

// Shift with a keypad key: the entry at that many tenths of the list.
void jumpToPercent(Move& m, int pct) {
  Cursor& k = m.k;
  const LONG N = m.N;
  const int R = m.R;
  unpaint(m.old);
  const LONG t = LONG(LONGLONG(pct) * N / 100);
  if (N > m.P && t > R / 2) {
    k.first = t - R / 2;
    if (m.K == 3 && t - R / 2 > R) k.first -= R;
  } else {
    k.first = 0;
  }
  k.onEntry(t);
  redraw(k);
}

// The cursor keys and what each does.
constexpr struct {
  KEYCODE key;
  void (*apply)(Move&);
} kCursorKeys[] = {
    {KEY_ENTER, keyEnter},           {KEY_SPACE, keyDown},         {KEY_DOWN, keyDown},
    {KEY_UP, keyUp},                 {KEY_RIGHT, keyRight},        {KEY_LEFT, keyLeft},
    {KEY_PGDN, keyPageDown},         {KEY_PGUP, keyPageUp},        {KEY_END, keyEnd},
    {KEY_HOME, keyHome},             {KEY_CTRL_HOME, keyCtrlHome}, {KEY_CTRL_PGDN, keyCtrlPageDown},
    {KEY_CTRL_PGUP, keyCtrlPageUp},  {KEY_CTRL_DOWN, keyCtrlDown}, {KEY_CTRL_UP, keyCtrlUp},
    {keyAlone(VK_CLEAR), keyCentre},
};

// One key on the cursor: moved, and the bar or the page drawn again.
void applyKey(KEYCODE key, Cursor& k) {
  if (k.N == 0) return;
  Move m(k);
  for (const auto& row : kCursorKeys)
    if (row.key == key) return row.apply(m);
  if (int pct = percentOf(key)) jumpToPercent(m, pct);
}

}  // namespace

LONG FileCursorKey(KEYCODE key, int* row, int* column) {
  const PANEINFO& pane = gaPane[gUi.pane];
  Cursor k = cursorOf(*row, *column);
  if (key == keyAlt(VK_OEM_1) || key == keyAlt(VK_OEM_5)) {
    LONG n = FilePositionCounter(1, 0, k.index(), k.N);
    if (n > 0) {
      gnFirstShown = 1;
      int redrawn = 0;
      MoveFileCursorTo(&k.r, &k.c, n - 1, 0, &redrawn);
      if (!redrawn) DrawFileList(k.r, k.c, -1);
      k.first = gnFirstShown;
    }
  } else {
    applyKey(key, k);
  }
  gnFirstShown = k.first;
  if (k.N > 0 && k.index() > k.N) {
    k.first = 0;
    k.toSlot(0);
    redraw(k);
  } else if (k.N > 0 && k.index() == k.N) {
    applyKey(KEY_UP, k);
  }
  gnFirstShown = k.first;
  *row = k.r;
  *column = k.c;
  SetPaneCursor(gUi.pane, k.index(), k.first);
  if (k.N > 0) DrawCursorFileInfo(pane.nCursor);
  return pane.nCursor;
}

LONG MoveFileCursorTo(int* row, int* column, LONG target, LONG current, int* redrawn) {
  Cursor k = cursorOf(*row, *column);
  if (redrawn) *redrawn = 0;
  const LONG N = k.N, P = k.P;
  if (N == 0) return current;
  target = std::clamp<LONG>(target, 0, N - 1);
  if (current >= N - 1 && target >= current) {
    bar(k);
    DrawCursorFileInfo(current);
    return current;
  }
  unpaint(k);
  const LONG firstBefore = k.first;
  const bool tagged = gfTaggedOperation != 0;
  LONG at = current;
  bool fromFirstSlot = false;
  if (N <= P) {
    k.first = 0;
    k.toSlot(target);
    at = target;
  } else {
    if (!tagged) {
      if (target >= k.first + P) k.first = std::min(P * (target / P), N - P);
      if (k.first != 0) {
        if (k.first >= target) k.first = target;
        fromFirstSlot = true;
      }
    } else if (target < k.first) {
      // A target behind the page: the page that holds it, as the tagged walk pages.
      k.first = std::min(P * (target / P), N - P);
      fromFirstSlot = true;
    }
    if (target < at && !fromFirstSlot) fromFirstSlot = true;
    if (fromFirstSlot) {
      at = k.first;
      k.toSlot(0);
    }
    for (; at < target; ++at) {
      ++k.r;
      if (k.r < k.R) continue;
      if (k.K > 1 && k.col() < k.K - 1) {
        k.r = 0;
        k.c += k.p;
      } else if (tagged) {
        k.first += P;
        k.toSlot(0);
      } else {
        ++k.first;
        k.r = k.R - 1;
      }
    }
  }
  *row = k.r;
  *column = k.c;
  gnFirstShown = k.first;
  LONG result = at;
  if (k.first != firstBefore) {
    DrawFileList(k.r, k.c, -1);
    if (redrawn) *redrawn = 1;
    result = target;
  } else {
    bar(k);
  }
  DrawCursorFileInfo(result);
  return result;
}

namespace {

struct CounterField {
  WORD row, col, width;
  std::u16string text;
  int tagLength;  // cells of the tagged count (0 without tags)
};

CounterField counterField(LONG position, LONG total) {
  CounterField f{};
  f.row = gyFrameBottom;
  LONG shown = 0;
  if (total != 0) shown = position == -1 ? 1 : (position >= 0 && position <= total ? position + 1 : 0);
  LONG tags = gView.list ? gView.list->anTagEntries[gUi.pane] : (gView.psi ? gView.psi->anTagFiles[gUi.pane] : 0);
  std::u16string totalText = utf8ToWide(uiFormatThousands(DWORD(std::max<LONG>(total, 0))));
  if (total == 0 && gView.psi && !gView.psi->bFilesRead && !gView.list) {
    f.text = u"\u2524 / \u251C";
  } else {
    f.text = u"\u2524";
    if (tags > 0) {
      std::u16string t = utf8ToWide(uiFormatThousands(DWORD(tags)));
      f.tagLength = int(t.size());
      f.text += t + u" ";
    }
    f.text += utf8ToWide(uiFormatThousands(DWORD(shown))) + u"/" + totalText + u"\u251C";
  }
  int width = std::clamp(int(totalText.size()) * 3, 25, 31);
  const PANEINFO& pane = gaPane[gUi.pane];
  int col;
  if (gaUiPane[gUi.pane].autoview) {
    if (width < pane.nColumnWidth) {
      col = pane.nColumnWidth - width + 1;
    } else {
      col = 1;
      width = std::max<int>(pane.nColumnWidth, 1);
    }
  } else if (gUi.split) {
    col = gxSplit * gwPaneSide + gwTreeWidth + 1 - width + (gwPaneSide == 1 && gwSplitStats == 1 ? 1 : 0);
  } else {
    col = gxLast - width - 21;
  }
  f.col = WORD(std::max(col, 0));
  f.width = WORD(std::max<int>(width, int(f.text.size())));
  return f;
}

void drawCounter(const CounterField& f) {
  std::u16string line(f.width - f.text.size(), u'\u2500');
  line += f.text;
  conPutTextWN(f.row, f.col, line.c_str(), int(line.size()), gAttrFrames);
  if (f.tagLength && gTagStatsColor.bAttr && gwFileColours == 0)
    conSetAttrRun(f.row, WORD(f.col + line.size() - f.text.size() + 1), gTagStatsColor.bAttr, WORD(f.tagLength));
  const PANEINFO& pane = gaPane[gUi.pane];
  if (gConfig.fColumnLines && !gaUiPane[gUi.pane].autoview && pane.nColumns > 1 && pane.nColumnPitch > 0) {
    const WORD x0 = gUi.split && gwPaneSide == 1 ? gxSplit : 0;
    const WORD col = WORD(x0 + (pane.nColumns - 1) * pane.nColumnPitch);
    const WORD top = pane.fTreeVisible ? WORD(std::max<int>(gyTreeEnd - 1, 1)) : 1;
    auto at = [](WORD r, WORD c) { return gScreen[size_t(r) * kGridCols + c].Char.UnicodeChar; };
    if (at(gyWinLast, col) == 0x2502 && at(f.row, col) == 0x2500 && at(top, col) == 0x252C)
      conPutTextW(f.row, col, u"\u2534", gAttrFrames);
  }
}

}  // namespace

LONG FilePositionCounter(int mode, int, LONG position, LONG total) {
  CounterField f = counterField(position, total);
  drawCounter(f);
  if (mode != 1) return position;
  const LONG limit = gView.list ? total : (gView.pdi ? gView.pdi->nDirs + 1 : total);
  const LONG current = std::max<LONG>(position, 0) + 1;
  WCHAR field[16];
  std::u16string start = utf8ToWide(std::to_string(current));
  start.resize(10, u' ');
  std::copy(start.begin(), start.end(), field);
  field[10] = 0;
  const WORD col = WORD(f.col + f.width - 11);
  // The field stands between its edges, as the tree's counter does: the frame line up to U+2524.
  std::u16string edge(size_t(f.width - 12), u'\u2500');
  edge += u'\u2524';
  conPutTextWN(f.row, f.col, edge.c_str(), int(edge.size()), gAttrFrames);
  for (;;) {
    KEYCODE key = EditInputLine(f.row, col, field, 'x', gView.list ? HIST_FILEPOS : HIST_DIRPOS, 2, 0, 1, 0, 0);
    if (key == KEY_ESC) {
      drawCounter(f);
      return 0;
    }
    if (key != KEY_ENTER) continue;
    std::u16string text(field);
    while (!text.empty() && text.back() == u' ') text.pop_back();
    size_t at = text.find_first_not_of(u' ');
    text = at == std::u16string::npos ? u"" : text.substr(at);
    LONGLONG value = 0;
    int sign = 0;
    if (!text.empty() && (text[0] == u'+' || text[0] == u'-')) sign = text[0] == u'+' ? 1 : -1;
    bool digits = false;
    for (size_t i = sign ? 1 : 0; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
      value = std::min<LONGLONG>(value * 10 + (text[i] - u'0'), 1LL << 40);
      digits = true;
    }
    if (sign > 0) value = current + value;
    if (sign < 0) value = value >= current ? 1 : current - value;
    if (digits && value >= 1 && value <= limit) {
      drawCounter(f);
      return LONG(value);
    }
    for (int i = int(wcslen(field)); i < 10; ++i) field[i] = u' ';
    field[10] = 0;
    uiBeep();
  }
}

void PaintFileRow(WORD row, WORD column, BYTE attribute, WORD width, int mode) {
  if (width == 0) return;
  if (mode == 1) {
    conSetAttrRun(row, column, attribute, width);
    return;
  }
  const PANEINFO& pane = gaPane[gUi.pane];
  const LONG R = std::max<int>(gwFileRows, 1);
  const WORD y0 = pane.fTreeVisible ? gyTreeEnd : 2;
  const WORD x0 = WORD(gUi.split && gwPaneSide == 1 && gUi.fileDisplay != FD_AUTOVIEW ? gxSplit + 1 : 1);
  const LONG colIndex = pane.nColumnPitch > 0 ? (column - x0) / pane.nColumnPitch : 0;
  const LONG index = gnFirstShown + colIndex * R + (row - y0);
  if (!gView.list || index < 0 || index >= gView.count) {
    conSetAttrRun(row, column, gAttrWindow, width);
    return;
  }
  const ENTRYHEAD* e = gView.list->apEntries[index];
  const WORD view = gaUiPane[gUi.pane].viewMode;
  const BYTE tagAttr = view == VIEW_DIRECTORY || view == VIEW_ARCHIVE ? gAttrTagN : gAttrTagG;
  const BYTE colour = EntryColor(nullptr, index);
  const bool dirs = gafDirEntries[gUi.pane] && e->isDirectory();
  WORD markCol = column;
  if (dirs) {
    conSetAttrRun(row, column, gAttrDirectory, std::min<WORD>(2, width));
    markCol = WORD(column + 2);
    if (width > 2) conSetAttrRun(row, markCol, colour, WORD(width - 2));
  } else {
    conSetAttrRun(row, column, colour, width);
  }
  const bool tagged = IsTagged(e, gUi.pane);
  if (tagged && markCol < column + width) conSetAttrRun(row, markCol, tagAttr, 1);
  if (gUi.fileDisplay == FD_DESCRIPTION) {
    const int from = 14 + gwNameExtra;
    if (from < width) conSetAttrRun(row, WORD(column + from), gAttrWindow, WORD(width - from));
  }
  if (mode == 2) {
    conSetCursorPos(row, markCol);
    conEchoChar(tagged ? WCHAR(0x2666) : WCHAR(0x2192), gAttrBar);
  }
}
