// The command loop of an archive's tree window: one key table, read by the dispatcher and by the
// key bars. Keys that do what they do in a disk's tree window run the tree window's own commands.
#include <algorithm>
#include <span>

#include "commands/treespec.h"
#include "core/filelist.h"
#include "core/layout.h"
#include "core/options.h"
#include "core/tree.h"
#include "core/treelines.h"
#include "settings/colors.h"
#include "settings/options.h"
#include "ui/busy.h"
#include "ui/help.h"
#include "ui/keybars.h"
#include "ui/keytable.h"
#include "ui/hooks.h"
#include "ui/screen.h"
#include "views/filedraw.h"
#include "views/filelist.h"
#include "views/fileview.h"
#include "views/frame.h"
#include "views/panels.h"
#include "views/treecursor.h"
#include "views/treepaint.h"
#include "windows/archivewindow.h"
#include "windows/filewindow.h"
#include "windows/treekeys.h"
#include "windows/treeloop.h"

namespace archivetree {

// The loop's state between keys.
struct ARCTREE {
  KEYCODE next = 0;    // the key to run next (0: read one)
  bool leave = false;  // the archive window ends
};

// The speed search of archive windows, kept from one archive window to the next while the
// disk's tree keeps its own.
struct ArchiveSearch {
  WCHAR name[41] = {};
  WCHAR ext[41] = {};
  WCHAR text[48] = {};
  BYTE nameLen = 0, extLen = 0, inExt = 0;
} gArchiveSearch;

void putSearchIntoPane() {
  PANEINFO p = gaPane[gUi.pane];
  std::copy_n(gArchiveSearch.name, 41, p.szDirSearchName);
  std::copy_n(gArchiveSearch.ext, 41, p.szDirSearchExt);
  std::copy_n(gArchiveSearch.text, 48, p.szDirSearchText);
  p.bDirSearchNameLen = gArchiveSearch.nameLen;
  p.bDirSearchExtLen = gArchiveSearch.extLen;
  p.fDirSearchInExt = gArchiveSearch.inExt;
  SetPaneSearch(gUi.pane, true, p);
}

void takeSearchFromPane() {
  const PANEINFO& p = gaPane[gUi.pane];
  std::copy_n(p.szDirSearchName, 41, gArchiveSearch.name);
  std::copy_n(p.szDirSearchExt, 41, gArchiveSearch.ext);
  std::copy_n(p.szDirSearchText, 48, gArchiveSearch.text);
  gArchiveSearch.nameLen = p.bDirSearchNameLen;
  gArchiveSearch.extLen = p.bDirSearchExtLen;
  gArchiveSearch.inExt = p.fDirSearchInExt;
}

// The statistics panel's column, or -1 when no panel is shown.
int panelColumn() {
  if (gUi.split && gwSplitStats == 0) return -1;
  if (gUi.split && gwSplitStats == 2 && gwPaneSide == 0) return int(gxSplit) - 21;
  return int(gxLast) - 20;
}

// The file labels of the panel below the current directory: "File", "Bytes" and "Attributes"
// (on a screen tall enough for each), the rows below cleared first.
void drawFileLabels() {
  const int c = panelColumn();
  if (c < 0) return;
  if (gnRows >= 28) conClearBox(21, WORD(c + 2), 23, WORD(c + 19), gAttrWindow);
  if (gnRows >= 26) {
    conPutText(20, WORD(c), "File", gAttrFrames);
    conPutText(21, WORD(c), "Bytes", gAttrFrames);
  }
  if (gnRows >= 27) conPutText(22, WORD(c), "Attributes", gAttrFrames);
}

// The tree drawn again from the volume's position for the pane and settled on its line.
void backToTree() {
  uiSetScreenState(SCREEN_ARCHIVE_TREE);
  uiSetViewMode(gUi.pane, VIEW_ARCHIVE);
  ShowKeyBar(0, 1);
  DrawStatsTitles();
  gTree.offset = gView.pdi->Offset[gUi.pane];
  gTree.bar = gView.pdi->yBar[gUi.pane];
  RebuildAndLocate();
  SettleTree();
  drawFileLabels();
}

// Runs the file window on the list built; the key it returned last.
KEYCODE runFileWindow() {
  KEYCODE r;
  {
    // The hot letters get the colour they had before the file window back.
    const HotKeyColorScope kept;
    uiSetScreenState(SCREEN_ARCHIVE_FILES);
    ShowKeyBar(0, 1);
    r = FileWindowLoop(1);
    while (r == 1) r = FileWindowLoop(0);
  }
  conSetTextAttr(3, gAttrHotKey);
  FreeFileList();
  return r;
}

// Enter and Ctrl+Enter: the file window of the current archive folder.
void openFolder(ARCTREE& w, KEYCODE key) {
  SUBDIRINFO* dir = gView.psi;
  if (!dir) return;
  SetVolumeTreePlace(gUi.pane, gTree.offset, gTree.bar);
  const bool tagged = key == KEY_CTRL_ENTER;
  if (dir->nFiles == 0) {
    if (!(gConfig.bEmptyWindowAccess & 2)) return;
  } else if ((tagged && dir->anTagFiles[gUi.pane] == 0) ||
             (!(gConfig.bNoMatchWindowAccess & 2) && dir->anMatchFiles[gUi.pane] == 0)) {
    return;
  }
  uiSetTaggedOnly(gUi.pane, tagged);
  SetVolumeViewKey(gUi.pane, key);
  psiFileWindow = dir;
  BuildDirFileList(tagged);
  uiSetViewMode(gUi.pane, VIEW_ARCHIVE);
  const KEYCODE r = runFileWindow();
  if (gView.pdi->nFiles == 0) {
    w.leave = true;
    return;
  }
  drawFileLabels();
  if (r == KEY_TAB) {
    w.next = KEY_TAB;
    return;
  }
  backToTree();
  if (r == KEY_ESC)
    w.leave = true;
  else
    w.next = r;
}

// b, s, Ctrl+B, Ctrl+S: the branch (at the root: the showall) or showall file window.
void openGlobal(ARCTREE& w, KEYCODE key) {
  if (!gView.psi) return;
  const bool branch = (key == u'b' || key == keyCtrlChar(u'b')) && gView.psi->wLevel > 0;
  if (key == keyCtrlChar(u'b') || key == keyCtrlChar(u's')) uiSetTaggedOnly(gUi.pane, TRUE);
  SetVolumeTreePlace(gUi.pane, gTree.offset, gTree.bar);
  uiSetViewMode(gUi.pane, branch ? VIEW_BRANCH : VIEW_SHOWALL);
  psiFileWindow = gView.psi;
  BuildGlobalFileList(gaUiPane[gUi.pane].taggedOnly, 0, 0);
  if (gView.count <= 0) {
    uiSetTaggedOnly(gUi.pane, FALSE);
    uiSetViewMode(gUi.pane, VIEW_ARCHIVE);
    FreeFileList();
    return;
  }
  const KEYCODE r = runFileWindow();
  if (gView.pdi->nFiles == 0) {
    w.leave = true;
    return;
  }
  if (r == u'q' || r == KEY_TAB) {
    uiSetViewMode(gUi.pane, VIEW_ARCHIVE);
    w.next = r;
    return;
  }
  if (r == u'\\') {
    // '\' from the list: the treespec prompt over the tree drawn again; the folder it reaches
    // opens at once (Enter), Esc leaves the archive window.
    backToTree();
    const KEYCODE reached = PromptTreespec(&gTree.bar, &gTree.indent, gTree.left, &gTree.offset, 0, nullptr);
    if (reached != KEY_ESC && reached != 0) {
      kbdPushKey(KEY_ENTER);
      w.next = reached;
      return;
    }
    backToTree();
    w.leave = reached == KEY_ESC;
    return;
  }
  backToTree();
  if (r == KEY_ESC)
    w.leave = true;
  else
    w.next = r;
}

void leave(ARCTREE& w, KEYCODE) { w.leave = true; }

void help(ARCTREE&, KEYCODE) { ShowHelp(HELP_TOPIC_TREE_PROMPTS); }

// Keys that do in an archive's tree what they do in a disk's tree.
void viaTree(ARCTREE& w, KEYCODE key) { w.next = DispatchTreeKey(key); }

constexpr KeyLabel cmd(const char16_t* text, KeyBar bar, WORD column = kKeyLabelFollow, BYTE hotOffset = 0) {
  return KeyLabel{text, bar, 0, column, 1, hotOffset};
}
constexpr KeyLabel msg(const char16_t* text, KeyBar bar, WORD column, BYTE hot) {
  return KeyLabel{text, bar, 2, column, hot, 0};
}

using Row = KeyRow<ARCTREE>;
constexpr Row kArchiveTreeKeys[] = {
    {KEY_ENTER, openFolder, msg(u"\u25C4\u2500\u2518 File", BAR_PLAIN, 0, 3)},
    {KEY_CTRL_ENTER, openFolder},
    {u'b', openGlobal, cmd(u"Branch", BAR_PLAIN, 10)},
    {u'f', viaTree, cmd(u"Filter", BAR_PLAIN)},
    {u'p', viaTree, cmd(u"Print", BAR_PLAIN)},
    {u's', openGlobal, cmd(u"Showall", BAR_PLAIN)},
    {u't', viaTree, cmd(u"Tag", BAR_PLAIN)},
    {u'u', viaTree, cmd(u"Untag", BAR_PLAIN)},
    {u'x', viaTree, cmd(u"eXecute", BAR_PLAIN, kKeyLabelFollow, 1)},
    {KEY_F1, help, msg(u"F1 Help", BAR_PLAIN, 60, 2)},
    {KEY_ESC, leave, msg(u"Esc Cancel", BAR_PLAIN, 69, 3)},
    {u'q', leave},
    {keyCtrlChar(u'b'), openGlobal, cmd(u"Branch", BAR_CTRL, 10)},
    {keyCtrlChar(u's'), openGlobal, cmd(u"Showall tagged", BAR_CTRL)},
    {keyCtrlChar(u't'), viaTree, cmd(u"Tag all", BAR_CTRL)},
    {keyCtrlChar(u'u'), viaTree, cmd(u"Untag all", BAR_CTRL)},
    {KEY_CTRL_F7, viaTree, msg(u"F7 Tag Branch", BAR_CTRL, 10, 2)},
    {KEY_CTRL_F8, viaTree, msg(u"F8 Untag branch", BAR_CTRL, kKeyLabelFollow, 2)},
    {KEY_CTRL_F9, viaTree, msg(u"F9 Invert branch tags", BAR_CTRL, kKeyLabelFollow, 2)},
    {keyCtrlChar(u'f'), viaTree},
    {KEY_CTRL_INSERT, viaTree},
    {keyAltChar(u'f'), viaTree, cmd(u"File display", BAR_ALT, 10)},
    {keyAltChar(u'k'), viaTree, cmd(u"KByte", BAR_ALT)},
    {keyAltChar(u's'), viaTree, cmd(u"Sort criteria", BAR_ALT)},
    {keyAltChar(u't'), viaTree, cmd(u"Tag", BAR_ALT)},
    {keyAltChar(u'u'), viaTree, cmd(u"Untag", BAR_ALT)},
    {keyAltChar(u'x'), viaTree, cmd(u"eXecute", BAR_ALT, kKeyLabelFollow, 1)},
    {u'|', viaTree},
    {KEY_F5, viaTree},
    {KEY_F6, viaTree},
    {KEY_F12, viaTree},
    {KEY_ALT_F12, viaTree},
    {KEY_ALT_UP, viaTree},
    {KEY_ALT_DOWN, viaTree},
    {KEY_ALT_HOME, viaTree},
    {KEY_ALT_F7, viaTree, {}, [](const ARCTREE&) { return !gUi.split; }},
    {KEY_ALT_F8, viaTree, {}, [](const ARCTREE&) { return !gUi.split; }},
    {KEY_ALT_F9, viaTree, {}, [](const ARCTREE&) { return !gUi.split; }},
    // The tree cursor.
    {KEY_UP, viaTree},
    {KEY_DOWN, viaTree},
    {KEY_LEFT, viaTree},
    {KEY_RIGHT, viaTree},
    {KEY_HOME, viaTree},
    {KEY_END, viaTree},
    {KEY_PGUP, viaTree},
    {KEY_PGDN, viaTree},
    {KEY_TAB, viaTree},
    {KEY_SHIFT_TAB, viaTree},
    {KEY_BACKSPACE, viaTree},
    {KEY_SPACE, viaTree},
    {KEY_SHIFT_UP, viaTree},
    {KEY_SHIFT_DOWN, viaTree},
    {KEY_SHIFT_PGUP, viaTree},
    {KEY_SHIFT_PGDN, viaTree},
    {KEY_CTRL_UP, viaTree},
    {KEY_CTRL_DOWN, viaTree},
    {KEY_CTRL_LEFT, viaTree},
    {KEY_CTRL_RIGHT, viaTree},
    {KEY_CTRL_HOME, viaTree},
    {KEY_CTRL_END, viaTree},
    {KEY_CTRL_PGUP, viaTree},
    {KEY_CTRL_PGDN, viaTree},
    {KEY_CTRL_TAB, viaTree},
    {keyCtrlShift(VK_TAB), viaTree},
    {WindowAction::SearchStep, viaTree},
    {WindowAction::SearchAgain, viaTree},
    {WindowAction::LetterJump, viaTree},
    {WindowAction::Refresh, viaTree},
    {KEY_MOUSE_CLICK, viaTree},
    {KEY_MOUSE_DOUBLE, viaTree},
};
const bool kKeysRegistered = registerKeyTable<ARCTREE>("archive tree window", kArchiveTreeKeys);

// The start: the panel's file labels, the panel titles and the file window's header.
void drawStart() {
  drawFileLabels();
  DrawStatsTitles();
  DrawFileWindowHeader(gUi.fileDisplay, 0, 0);
}

}  // namespace archivetree


void DrawArchiveTreeKeyBar(int modifier) {
  using namespace archivetree;
  static constexpr const char16_t* kCaptions[] = {u"ARC DIR", u"CTRL DIR", u"ALT DIR"};
  if (modifier < 0 || modifier > 2) return;
  uiClearHotSpots(1);
  conClearBox(gyCmd1, 0, gyMsg, gxLast, gAttrFrames);
  conPutTextW(gyCmd1, 0, kCaptions[modifier], gAttrFrames);
  conPutTextW(gyCmd2, 0, u"COMMANDS", gAttrFrames);
  const ARCTREE state;
  drawKeyTableBar(std::span<const Row>(kArchiveTreeKeys), state, KeyBar(modifier), gyCmd1, 0);
  if (modifier == 0) uiDrawArchiveCaption();
}

KEYCODE ArchiveTreeWindowLoop() {
  using namespace archivetree;
  putSearchIntoPane();
  drawStart();
  ARCTREE w;
  KEYCODE key = WindowAction::Refresh;
  while (!w.leave) {
    bool typed = false;
    if (!key) {
      ResetBusy();
      key = ReadWindowKey();
      typed = true;
      if (!key) continue;
    }
    if (typed) {
      if (key == KEY_SHIFT_ENTER) key = KEY_ENTER;
      key = TreeSpeedSearch(key);
      if (!key) continue;
    }
    w.next = 0;
    (void)runKeyRow(std::span<const Row>(kArchiveTreeKeys), w, key);
    if (gView.pdi) {
      SetVolumeTreePlace(gUi.pane, gTree.offset, gTree.bar);
    }
    key = w.next;
  }
  takeSearchFromPane();
  return 0;
}
