// The tree window's loop: reading keys, the speed search, the legacy remap, the settle key and
// keeping the bar on the current directory.
#include "commands/macros.h"
#include "views/filelayout.h"
#include "windows/treeloop.h"

#include <algorithm>
#include <array>

#include "settings/colors.h"
#include "core/filters.h"
#include "views/frame.h"
#include "core/layout.h"
#include "core/options.h"
#include "views/panels.h"
#include "core/tree.h"
#include "core/treelines.h"
#include "views/treepaint.h"
#include "ui/busy.h"
#include "ui/keybars.h"
#include "ui/hooks.h"
#include "ui/prompts.h"
#include "ui/screen.h"
#include "views/quicksearch.h"
#include "views/treecursor.h"
#include "windows/fileloop.h"
#include "windows/quit.h"
#include "windows/treekeys.h"

TREELOOP gTree;
WORD gwKeyBarPage = 0;

namespace {

LONG lastBarRow() { return gyTreeEnd > 4 ? LONG(gyTreeEnd) - 4 : 0; }

}  // namespace

void LocateCurrentDirLine(LONG* pOffset, WORD* pBar) {
  if (!gView.pdi) return;
  const LONG top = gwTreeTopRow, last = std::max(lastBarRow(), top), lines = gView.pdi->nDirs;
  LONG offset = *pOffset, bar = *pBar;
  if (bar > last) {
    offset += bar - last;
    bar = last;
    SetVolumeTreePlace(gUi.pane, offset, WORD(bar));
  } else if (bar < top) {
    bar = top;
  }
  if (offset < 0) offset = 0;
  while ((bar - top) + offset > lines) {
    if (offset > 0)
      --offset;
    else
      --bar;
  }
  if (TreeLineNode(offset + bar) != gView.psi || !gView.psi) {
    // The line of the current directory, wherever it is in the buffer.
    LONG found = -1;
    for (LONG line = top; line <= top + lines && found < 0; ++line) {
      SUBDIRINFO* node = TreeLineNode(line);
      if (!node) break;
      if (node == gView.psi) found = line;
    }
    if (found >= 0) {
      if (top != 0) {  // the fixed bar keeps its row
        offset = found - top;
        bar = top;
      } else if (found >= offset && found <= offset + last) {
        bar = found - offset;
      } else if (found - bar >= 0) {
        offset = found - bar;
      } else {
        offset = 0;
        bar = found;
      }
    } else if (!gKeyLog.fTrace) {
      offset = 0;
      bar = top;
      SUBDIRINFO* first = TreeLineNode(top);
      SetCurrentDir(first ? first : gView.pdi->psiRoot);
    }
  }
  *pOffset = offset;
  *pBar = WORD(bar);
}

void RebuildAndLocate() {
  showtree();
  LocateCurrentDirLine(&gTree.offset, &gTree.bar);
  PaintTreeLines(DWORD(gTree.offset));
}

KEYCODE SettleTree() {
  if (!gView.pdi) return 0;
  // A click waiting in the detail word's toggle bits moves the bar first.
  if (gKeyDetail & 0xF0000000u) {
    LONG row = LONG(gKeyDetail & 0xFFFF);
    kbdSetKeyDetail(gKeyDetail & 0x0FFFFFFFu);
    LONG line = row - 2 - LONG(gwTreeTopRow) + gTree.offset;
    if (row >= 2 && line <= gView.pdi->nDirs) {
      gTree.bar = WORD(row - 2);
    } else if (row >= 2) {
      kbdPushKey(KEY_ENTER);
    }
  }
  if (gfTreeRepaint) {
    LocateCurrentDirLine(&gTree.offset, &gTree.bar);
    PaintTreeLines(DWORD(gTree.offset));
  }
  SUBDIRINFO* node = FindPathFromPos(gTree.offset + gTree.bar, 1, __LINE__);
  if (!node) {
    // No node under the bar (the buffer is not built, or a line was lost): the root line.
    gTree.offset = 0;
    gTree.bar = gwTreeTopRow;
    node = gView.pdi->psiRoot;
  }
  SetCurrentDir(node);
  for (WORD pane = gUi.split ? gUi.pane : 0; pane <= (gUi.split ? gUi.pane : 1); ++pane) {
    SetVolumeSavedPath(pane, gView.psi->pszFullName);
    SetVolumeTreePlace(pane, gTree.offset, gTree.bar);
  }
  gTree.indent = WORD(gView.psi->wLevel * gwLevelIndent);
  HighlightTreeLine(gTree.bar, WORD(gTree.indent + gTree.left), gAttrBar, gView.psi);
  ShowCurrentDirectory();
  TreePositionCounter(0, gTree.offset + gTree.bar - gwTreeTopRow, gView.pdi->nDirs + 1);
  QaapTellState('@');
  return 0;
}

namespace {

// The keys that leave the tree window's running search running: the search prompt, the pane
// keys, help and the command keys that only look at the tree.
constexpr std::array<KEYCODE, 7> kKeepRunning{u'|',   KEY_TAB,    WindowAction::SwitchPane, KEY_F1,
                                              KEY_ALT_F7, KEY_ALT_F8, KEY_ALT_F9};


KEYCODE legacyRemap(KEYCODE key) {
  switch (key) {
    case u'+':
    case u'=': return u'>';
    case u'-':
    case u'_': return u'<';
    case u'<':
    case u',':
    case u'.':
    case u'>': return 0;
    case KEY_DELETE: return 0x0B;  // which the key map binds like '-'
    default: return key;
  }
}

}  // namespace

KEYCODE TreeSpeedSearch(KEYCODE key) {
  SEARCHMEMORY& memory = gaSearchMemory[gUi.pane];
  SpeedSearch search{gUi.pane, memory, memory.start, &gTree.offset, &gTree.bar, &gTree.indent,
                     true, false, true, kKeepRunning};
  return SpeedSearchKey(search, key, gKeyDetail, &gTree.letter);
}

KEYCODE TreeLoopPass(KEYCODE key, bool typed) {
  if (typed) {
    if (key == KEY_SHIFT_ENTER) key = KEY_ENTER;
    key = TreeSpeedSearch(key);
    if (gKeyOptions.fLegacyKeys) key = legacyRemap(key);
    if (!key) return 0;
  }
  KEYCODE next = DispatchTreeKey(key);
  if (uiTakeQuitAfterLog()) {  // Q at the log question: quit without asking again
    gTree.quitKey = u'q';
    return 0;
  }
  if (gView.pdi) {
    SetVolumeTreePlace(gUi.pane, gTree.offset, gTree.bar);
  }
  return next;
}

KEYCODE ReadWindowKey() {
  // A command may leave its message on the bar's rows: the bar comes back before the key.
  RedrawCoveredKeyBar();
  // Split screen without statistics gives row 0 to the two path lines, and Autoview draws no
  // panel there.
  uiSetClockShown(!(gUi.split && gwSplitStats == 0) && !gaUiPane[gUi.pane].autoview);
  KEYCODE key = kbdReadWindowKey();
  uiSetClockShown(0);
  // A bar chosen with F4 lasts for one key: once the reader has used it up, the window's page is
  // the plain bar again, so that no later redraw of the bar (after the viewer, a prompt) chooses
  // it, and its modifier, once more.
  if (!gwModifierBar) gwKeyBarPage = 0;
  return key;
}

KEYCODE TreeWindowLoop(KEYCODE key) {
  gTree.quitKey = 0;
  for (;;) {
    if (key == KEY_QUIT || key == KEY_CTRL_Q || key == KEY_ALT_Q) return key;  // carried here after a confirmed quit
    bool typed = !key;
    if (!key && gfInfoBrowse && !gnPendingKeys) {
      // The information box follows the bar: it opens again after the key that closed it.
      key = keyAltChar(u'i');
      typed = false;
    }
    if (!key) {
      ApplyTodayAdvance();
      ResetBusy();
      key = ReadWindowKey();
      if (!key) continue;
    }
    key = TreeLoopPass(key, typed);
    if (gTree.quitKey) return gTree.quitKey;
  }
}
