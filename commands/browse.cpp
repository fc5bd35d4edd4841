// The tree browse dialog (F2 in a path prompt).
#include "commands/browse.h"

#include <algorithm>
#include <string>

#include "commands/browsesearch.h"
#include "commands/dirhistory.h"
#include "commands/logdisk.h"
#include "commands/treespec.h"
#include "core/display.h"
#include "core/logging.h"
#include "core/neighbours.h"
#include "core/ring.h"
#include "core/tree.h"
#include "core/treelines.h"
#include "platform/console.h"
#include "platform/wstr.h"
#include "settings/colors.h"
#include "settings/options.h"
#include "ui/errors.h"
#include "ui/help.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "ui/services.h"
#include "views/panels.h"
#include "views/quicksearch.h"
#include "views/treecursor.h"
#include "views/treepaint.h"

BYTE gbBrowseLetter = 0;

namespace {

constexpr WORD kTopEdge = 2;
constexpr WORD kFirstRow = 3;

// Where the calling prompt's field lies: its row, its column, and the columns cleared first.
struct EchoField {
  WORD row = 0;
  WORD column = 0;
};

EchoField echoFieldFor(int kind) {
  EchoField f{gyCmd2, 11};
  const WORD archiveColumn = InArchiveWindow() ? 14 : 11;
  switch (kind) {
    case 1: f.column = 14; break;
    case 2: f.column = 16; break;
    case 3: f.column = 22; break;
    case 5: f.column = 14; break;
    case 8:
      f.column = archiveColumn;
      conClearBox(gyCmd1, WORD(gnCols > 95 ? 46 : 41), gyCmd1, WORD(gnCols - 1), gAttrNormal);
      break;
    case 9: {
      CONSOLE_SCREEN_BUFFER_INFO info{};
      GetConsoleScreenBufferInfo(ghConOut, &info);
      f.row = WORD(info.dwCursorPosition.Y);
      f.column = WORD(info.dwCursorPosition.X);
      conClearBox(gyCmd2, 0, gyCmd2, WORD(gnCols - 1), gAttrNormal);
      break;
    }
    default:
      f.column = archiveColumn;
      conClearBox(gyCmd1, WORD(gnCols - 15), gyCmd1, WORD(gnCols - 2), gAttrNormal);
      break;
  }
  return f;
}

// Runs a prompt on the prompt rows, which come back afterwards.
template <class Run>
void onPromptRows(Run run) {
  SavedScreen rows(gyCmd1);
  run();
}

struct Dialog {
  WORD bar = 0;
  LONG offset = 0;
  WORD left = 2;
  EchoField echo;
  bool panel = false;  // the statistics panel is shown beside the box
  BrowseSearch search;

  int rows() const { return TreespecTreeRows(); }
  WORD right() const { return WORD(left + gwTreeWidth - 2); }
  SUBDIRINFO* highlighted() const { return gView.psi; }

  void drawFrame() {
    WORD bottom = WORD(kFirstRow + rows());
    conClearBox(kTopEdge, WORD(left - 1), bottom, right(), gAttrWindow);
    conDrawHLine(kTopEdge, WORD(left - 1), WORD(right() - left + 2), 0xDA, 0xC4, 0xBF, gAttrFrames);
    conDrawHLine(bottom, WORD(left - 1), WORD(right() - left + 2), 0xC0, 0xC4, 0xD9, gAttrFrames);
    for (WORD r = kFirstRow; r < bottom; ++r) conPutCharAt(r, right(), 0x2502);
    drawTrack();
  }

  // The scroll track down the box's left edge, its thumb in proportion to the bar's line.
  void drawTrack() {
    const WORD bottom = WORD(kFirstRow + rows());
    conDrawScrollTrack(kFirstRow, WORD(left - 1), bottom, gAttrFrames);
    if (!gView.pdi) return;
    const LONG total = std::max<LONG>(gView.pdi->nDirs, 1);
    const LONG line = std::clamp<LONG>(offset + bar - LONG(gwTreeTopRow), 0, total);
    conPutTextWN(WORD(kFirstRow + LONG(rows() - 1) * line / total), WORD(left - 1), &gScreenOptions.wScrollThumb, 1, gAttrFrames);
  }

  void drawHints() {
    conClearBox(gyMsg, 0, gyMsg, WORD(gnCols - 1), gAttrNormal);
    conPutTextW(gyMsg, 0, u"\u2190\u2191\u2193\u2192 ", gAttrWindow);
    conPutText(gyMsg, 5, "Scroll", gAttrFrames);
    if (gnDisks > 1) {
      conPutText(gyMsg, 13, gKeyOptions.fLegacyKeys ? "+/-" : gConfig.fReassignLessGreater ? ", ." : "< >", gAttrWindow);
      conPutText(gyMsg, 17, "Select disk", gAttrFrames);
    }
    conPutText(gyMsg, 29, "\\", gAttrWindow);
    conPutText(gyMsg, 31, "Treespec", gAttrFrames);
    conPutText(gyMsg, gKeyOptions.fLegacyKeys ? 39 : 41, gKeyOptions.fLegacyKeys ? "Ins" : "+", gAttrWindow);
    conPutText(gyMsg, 43, "Expand", gAttrFrames);
    conPutText(gyMsg, 51, "L", gAttrWindow);
    conPutText(gyMsg, 52, "og disk", gAttrFrames);
    if (gnCols > 90) {
      conPutText(gyMsg, 81, "F4", gAttrWindow);
      conPutText(gyMsg, 84, "Current", gAttrFrames);
    }
  }

  // The browsed disk's figures in the statistics panel.
  void drawPanel() {
    if (!panel) return;
    DrawStatsPanel(WORD(gxLast - 21), 0);
    if (InArchiveWindow()) conPutText(4, WORD(gnCols - 21), "DISK   ", gAttrFrames);  // over "ARCHIVE"
    UpdateDiskStatistics();
    conSetTextAttr(3, gAttrBrowse);  // the panel leaves the window colour behind
  }

  // Rebuilds the picture and shows the current directory.
  void redraw() {
    showtree();
    if (!gView.psi && gView.pdi) SetCurrentDir(gView.pdi->psiRoot);
    if (gView.psi) TreespecShowNode(gView.psi, &bar, &offset, left);
  }

  void echoPath() {
    const SUBDIRINFO* node = highlighted();
    if (!node) return;
    int width = std::min<int>(int(gnCols) - echo.column, 256);
    if (width > 0) {
      std::vector<WCHAR> fitted(size_t(width) + 1 + 3, 0);
      FitPathMiddle(fitted.data(), node->pszFullName, width);
      std::u16string text(fitted.data());
      text.resize(size_t(width), u' ');
      conPutTextW(echo.row, echo.column, text.c_str(), gAttrWindow);
    }
    int boxWidth = int(gwTreeWidth);
    std::vector<WCHAR> title(size_t(boxWidth) + 4, 0);
    FitPathMiddle(title.data(), node->pszFullName, boxWidth - 2);
    conDrawHLine(0, WORD(left - 1), WORD(boxWidth), 0x20, 0x20, 0x20, gAttrFrames);
    conPutTextW(0, WORD(left), title.data(), gAttrFrames);
    drawTrack();
    if (panel) {
      ShowCurrentDirName();
      ShowCurrentDirTotals();
    }
  }

  // The tree cursor's keys (and the speed search's pseudo keys): the bar moves. The result is a
  // key the search read that is handled next, or 0.
  KEYCODE moveCursor(KEYCODE key, WCHAR ch) {
    WORD indent = WORD(gView.psi ? gView.psi->wLevel * gwLevelIndent : 0);
    KEYCODE r = MoveListCursor(key, &indent, &bar, &left, &offset, ch, 1);
    if (SUBDIRINFO* node = TreeLineNode(offset + bar); node && r != 0)
      TreespecShowNode(node, &bar, &offset, left);
    // A key read while the search stood on its only match is the user's next key.
    bool readNext = r != key && r != 0 && r != WindowAction::Refresh && r != WindowAction::Quit;
    return readNext ? r : 0;
  }

  // '+': the highlighted directory gets its files and the level below it.
  void logHighlighted() {
    SUBDIRINFO* node = highlighted();
    if (!node || node->bFilesRead == FILES_READ) return;
    if (node == gView.pdi->psiRoot && !node->psiChild) {
      LogVolume(0);
    } else if (LogBranch(4, node, 0)) {
      qReadDir(gView.pdi, node);
    }
    SetCurrentDir(node);
    redraw();
    drawPanel();
  }

  void switchDisk(bool forward) {
    if (gnDisks < 2 || !gView.pdi) return;
    remember();
    SetCurrentDisk(forward ? gView.pdi->pdiNext : gView.pdi->pdiPrev);
    if (gConfig.bAutoRefresh == 0) ReadVolumeInfo(gView.pdi);
    goToRemembered();
    drawPanel();
  }

  void remember() {
    if (!gView.pdi || !gView.psi) return;
    gbBrowseLetter = gView.pdi->cDrive;
    SetVolumeBrowsePlace(gView.psi->pszFullName, offset, bar);
  }

  void goToRemembered() {
    SetCurrentDir(gView.pdi->psiRoot);
    offset = gView.pdi->Offset[gUi.pane];
    bar = gView.pdi->yBar[gUi.pane];
    showtree();
    if (gView.pdi->szBrowsePath[0]) {
      if (SUBDIRINFO* node = FindNodeByPath(gView.pdi->szBrowsePath, nullptr, 1); node && node->fShown) {
        SetCurrentDir(node);
        offset = gView.pdi->nBrowseOffset;
        bar = gView.pdi->wBrowseBar;
      }
    } else if (SUBDIRINFO* node = TreeLineNode(offset + bar)) {
      SetCurrentDir(node);
    }
    if (gView.psi) TreespecShowNode(gView.psi, &bar, &offset, left);
  }

  // Runs the treespec prompt over the box; the prompt rows come back afterwards.
  void treespec(BYTE kind, const WCHAR* path) {
    WORD column = 0;
    DISKINFO* before = gView.pdi;
    if (before != nullptr && kind >= 3) remember();
    onPromptRows([&] { PromptTreespec(&bar, &column, left, &offset, kind, path); });
    if (gView.psi) TreespecShowNode(gView.psi, &bar, &offset, left);
    if (gView.pdi != before) drawPanel();
  }

  // A directory of the directory history: gone to through the treespec prompt.
  void jump(LONG_PTR found) {
    if (!found) return;
    std::u16string path = reinterpret_cast<const WCHAR*>(found);
    treespec(3, path.c_str());
  }

  // '|': the incremental search prompt, on the prompt rows.
  void searchPrompt() {
    WORD indent = WORD(gView.psi ? gView.psi->wLevel * gwLevelIndent : 0);
    onPromptRows([&] { QuickSearchTree(&indent, &bar, &left, &offset); });
    if (gView.psi) TreespecShowNode(gView.psi, &bar, &offset, left);
  }

  // F6: every node below the highlighted one shown or hidden (and expanded or collapsed where its
  // files are read); F5 one level.
  void toggleBranch(bool whole) {
    if (!highlighted()) return;
    ToggleBranchExpansion(whole);
    redraw();
  }

  // Mouse keys; the detail holds the column in its high word and the row in its low word. The
  // result is the key to handle next, or 0.
  KEYCODE mouse(KEYCODE key, DWORD detail) {
    const int x = int(detail >> 16), y = int(detail & 0xFFFF);
    const int lastRow = int(kFirstRow) + rows() - 1;
    const bool onTrack = key == KEY_MOUSE_EDGE || x == left - 1;
    if (key == KEY_MOUSE_DOUBLE) {
      if (x < left || x >= right() || y < kFirstRow || y > lastRow) return 0;
      SUBDIRINFO* node = highlighted();
      if (!node) return 0;
      if (node->bFilesRead != FILES_READ) return u'+';
      return x == 2 ? keyF(6) : KEY_ENTER;
    }
    if (onTrack) {
      // The scroll track: a jump in proportion to the row.
      if (y < kFirstRow || y > lastRow || !gView.pdi) return 0;
      LONG lines = gView.pdi->nDirs;
      LONG line = rows() > 1 ? LONG(y - kFirstRow) * lines / (rows() - 1) : 0;
      if (SUBDIRINFO* node = TreeLineNode(LONG(gwTreeTopRow) + std::min(line, lines))) TreespecShowNode(node, &bar, &offset, left);
      return 0;
    }
    if (x < left || x >= right() || y > lastRow + 1) return 0;
    if (y < kFirstRow) return KEY_UP;
    SUBDIRINFO* node = TreeLineNode(offset + (y - kFirstRow));
    if (!node) return KEY_DOWN;
    TreespecShowNode(node, &bar, &offset, left);
    return 0;
  }
};

}  // namespace

namespace {

// The disk keys: -1 previous, 1 next, 0 none. Under "/GK" '+' and '-' step the disks.
int diskStep(KEYCODE key) {
  if (gKeyOptions.fLegacyKeys) {
    if (key == u'<' || key == u',' || key == u'-' || key == u'_') return -1;
    return key == u'.' || key == u'+' || key == u'=' ? 1 : 0;
  }
  if (key == u'<' || key == u',') return -1;
  return key == u'>' || key == u'.' ? 1 : 0;
}

bool isLogKey(KEYCODE key) { return key == KEY_INSERT || (!gKeyOptions.fLegacyKeys && (key == u'+' || key == u'=')); }

// The disk the dialog starts on: the one browsed last when it is logged, else the current one.
// Over an archive window the ring's first disk is the way to the one browsed last, which is
// logged (or made current) quietly with its root files left out.
DISKINFO* startDisk() {
  if (InArchiveWindow()) {
    SetCurrentDisk(gpdiFirst);
    if (gbBrowseLetter && gbBrowseLetter != gpdiFirst->cDrive) {
      WORD method = gwLogMethod;
      SetLogMethod(0);
      {
        const RootFilesScope noRootFiles(1);
        (void)LogDisk(WCHAR(gbBrowseLetter), 0, 0, 0);
      }
      SetLogMethod(method);
      uiSetErrorQuiet(0);
    }
    return gView.pdi && gView.pdi->psiRoot ? gView.pdi : gpdiFirst;
  }
  DISKINFO* pdi = gbBrowseLetter ? FindVolumeByLetter(gbBrowseLetter) : nullptr;
  return pdi ? pdi : (gView.pdi ? gView.pdi : gpdiFirst);
}

}  // namespace

namespace {

// What the dialog borrows from its caller and gives back when it closes.
struct CallerState {
  DISKINFO* disk = gView.pdi;
  SUBDIRINFO* dir = gView.psi;
  WORD treeWidth = gwTreeWidth;
  WORD logMethod = gwLogMethod;
  ScreenStateScope screen;  // set aside as the dialog opens
  BOOL browsing = gfBrowsing;
};

// Places the box: beside the file list in Autoview, in the left half of a split screen, else
// across the screen with the statistics panel on its right; the tree is as wide as the box.
void placeDialog(Dialog& d) {
  if (gaUiPane[gUi.pane].autoview)
    d.left = WORD(gaPane[gUi.pane].nColumnWidth + 3);
  else if (gUi.split && gwPaneSide == 0)
    d.left = WORD(gxSplit + 2);
  d.panel = !gUi.split && !gaUiPane[gUi.pane].autoview;
  int width = d.panel ? int(gnCols) - d.left - 24 : int(gnCols) - d.left - 3;
  SetTreeWidth(WORD(std::clamp(width, 12, 1024)));
}

// Draws the dialog on the disk it starts on, the bar where that disk was browsed last.
void openDialog(Dialog& d, int kind) {
  d.echo = echoFieldFor(kind);
  conSetCursorMode(0);  // the echo field's place is known; the dialog shows no text cursor
  d.drawHints();
  SetCurrentDisk(startDisk());
  gbBrowseLetter = gView.pdi->cDrive;
  d.drawPanel();
  d.drawFrame();
  d.goToRemembered();
}

// The start path (the caller's field, its cursor mark and padding cut off): the treespec prompt
// goes there first.
void goToStartPath(Dialog& d, const WCHAR* startPath) {
  std::u16string start = startPath ? startPath : u"";
  if (size_t mark = start.find(u'\x01'); mark != std::u16string::npos) start.erase(mark);
  start.erase(start.find_last_not_of(u' ') + 1);
  if (!start.empty() && iswalpha(start[0])) {
    gbBrowseLetter = BYTE(towupper(start[0]));
    d.treespec(3, start.c_str());
  }
}

// The dialog's key loop: the key to handle next when an action produced one, and how it ended.
struct BrowseLoop {
  Dialog& d;
  const CallerState& caller;
  KEYCODE next = 0;  // a key an action produced, handled before the next one is read
  bool open = true;
  SUBDIRINFO* chosen = nullptr;
};

// Enter: the highlighted directory is chosen. Esc: nothing is.
void browseChoose(BrowseLoop& b, KEYCODE) {
  b.chosen = b.d.highlighted();
  b.open = false;
}
void browseCancel(BrowseLoop& b, KEYCODE) { b.open = false; }
void browseIgnore(BrowseLoop&, KEYCODE) {}

// '-', '*', Del: the tree window's keys that do nothing here.
void browseRefuse(BrowseLoop&, KEYCODE) {
  if (!gKeyOptions.fLegacyKeys) uiBeep();
}

// '\', ';': the treespec prompt; Ctrl+\, Ctrl+;: its previous target.
void browseTreespec(BrowseLoop& b, KEYCODE) { b.d.treespec(0, nullptr); }
void browsePreviousTarget(BrowseLoop& b, KEYCODE) { b.d.treespec(1, nullptr); }

// '[', ']', F11: back, forward or a pick from the directory history.
void browseHistoryBack(BrowseLoop& b, KEYCODE) { b.d.jump(DirHistory(1, -1, nullptr)); }
void browseHistoryForward(BrowseLoop& b, KEYCODE) { b.d.jump(DirHistory(1, 1, nullptr)); }
void browseHistoryList(BrowseLoop& b, KEYCODE) { b.d.jump(DirHistory(7, 0, nullptr)); }

// F4: back to the caller's disk and directory.
void browseBackToCaller(BrowseLoop& b, KEYCODE) {
  if (!b.caller.disk) return;
  bool otherDisk = gView.pdi != b.caller.disk;
  SetCurrentPlace(b.caller.disk, b.caller.dir);
  b.d.redraw();
  if (otherDisk) b.d.drawPanel();
}

// F5 one level, F6 the whole branch shown or hidden.
void browseToggleBranch(BrowseLoop& b, KEYCODE key) { b.d.toggleBranch(key == keyF(6)); }

// F3, Shift+F3, Alt+F3: the highlighted directory logged one level deep when it is not, else read
// again (Shift+F3 merges the disk's new subdirectories).
void browseRefresh(BrowseLoop& b, KEYCODE key) {
  SUBDIRINFO* node = b.d.highlighted();
  if (!node) return;
  if (!node->fSubdirsLogged && node->bFilesRead != FILES_READ)
    LogBranch(4, node, 0);
  else if (key == keyShiftF(3) && qioMergeNodeSubdirs(node) == 1)
    RethreadBranch(gView.pdi->psiRoot->psiChild);
  else if (key != keyShiftF(3))
    qioReadNewDir(node, 0, 1);
  SetCurrentDir(node);
  b.d.redraw();
}

// 'l': the log-disk prompt, logging without its method question.
void browseLogDisk(BrowseLoop& b, KEYCODE) {
  SetLogMethod(0);
  onPromptRows([] { PromptLogDisk(0, 0, 1); });
  SetLogMethod(b.caller.logMethod);
  if (gView.pdi) b.d.goToRemembered();
  b.d.drawHints();
  b.d.drawPanel();
}

// '|': the incremental search prompt.
void browseSearch(BrowseLoop& b, KEYCODE) { b.d.searchPrompt(); }

// F1: the dialog's help page.
void browseHelp(BrowseLoop&, KEYCODE) {
  SetBrowseTree(FALSE);
  ShowHelp(HELP_TOPIC_BROWSE);
  SetBrowseTree(TRUE);
}

// The speed search put the cursor back where it began.
void browseSettle(BrowseLoop& b, KEYCODE) {
  Dialog& d = b.d;
  if (SUBDIRINFO* node = TreeLineNode(d.offset + d.bar)) TreespecShowNode(node, &d.bar, &d.offset, d.left);
}

// The dialog's own keys; any other key moves the tree cursor.
constexpr struct {
  KEYCODE key;
  void (*handle)(BrowseLoop&, KEYCODE);
} kBrowseKeys[] = {
    {0, browseIgnore},
    {KEY_ENTER, browseChoose},
    {KEY_ESC, browseCancel},
    {u'-', browseRefuse},
    {u'*', browseRefuse},
    {KEY_DELETE, browseRefuse},
    {u'\\', browseTreespec},
    {u';', browseTreespec},
    {KEY_CTRL_BACKSLASH, browsePreviousTarget},
    {keyCtrl(VK_OEM_1), browsePreviousTarget},
    {u'[', browseHistoryBack},
    {KEY_ALT_LEFT, browseHistoryBack},
    {u']', browseHistoryForward},
    {KEY_ALT_RIGHT, browseHistoryForward},
    {KEY_F11, browseHistoryList},
    {keyF(4), browseBackToCaller},
    {keyF(5), browseToggleBranch},
    {keyF(6), browseToggleBranch},
    {keyF(3), browseRefresh},
    {keyShiftF(3), browseRefresh},
    {keyAltF(3), browseRefresh},
    {u'l', browseLogDisk},
    {u'|', browseSearch},
    {KEY_F1, browseHelp},
    {WindowAction::Refresh, browseSettle},
};

// Acts on one key (after the speed search saw it): the disk keys, the log key, the dialog's own
// keys, else the tree cursor.
void handleBrowseKey(BrowseLoop& b, KEYCODE key, WCHAR letter) {
  if (int step = diskStep(key)) return b.d.switchDisk(step > 0);
  if (isLogKey(key)) return b.d.logHighlighted();
  for (const auto& row : kBrowseKeys)
    if (row.key == key) return row.handle(b, key);
  b.next = b.d.moveCursor(key, letter);
}

// Reads and handles keys until Enter or Esc: the directory chosen, or null.
SUBDIRINFO* runDialog(Dialog& d, const CallerState& caller) {
  BrowseLoop b{d, caller};
  while (b.open) {
    d.echoPath();
    KEYCODE key = b.next;
    DWORD detail = 0;
    WCHAR letter = 0;
    b.next = 0;
    if (!key) {
      key = kbdReadKeyEvent(1, &detail);
      if (key == KEY_MOUSE_CLICK || key == KEY_MOUSE_EDGE || key == KEY_MOUSE_DOUBLE) {
        b.next = d.mouse(key, detail);
        continue;
      }
    }
    key = d.search.take(key, detail, &d.offset, &d.bar, &letter);
    handleBrowseKey(b, key, letter);
  }
  return b.chosen;
}

// Gives the caller its disk, directory and settings back; the browsed disk remembers where the
// dialog stood.
void closeDialog(Dialog& d, CallerState& caller, SavedScreen& screen, WORD textAttr) {
  d.remember();
  uiPopHotSpots();
  screen.restore();
  SetCurrentPlace(caller.disk, caller.dir);
  SetTreeWidth(caller.treeWidth);
  SetLogMethod(caller.logMethod);
  SetBrowseTree(FALSE);
  kbdSetBrowsing(caller.browsing);
  caller.screen.giveBack();
  conSetTextAttr(3, textAttr);
  if (gView.pdi) showtree();
}

}  // namespace

SUBDIRINFO* BrowseTreeForDir(int kind, const WCHAR* startPath) {
  if (!gpdiFirst) return nullptr;
  CallerState caller;
  SetBrowseTree(TRUE);
  kbdSetBrowsing(TRUE);  // key bars stay as they are; merges remove nothing meanwhile
  Dialog d;
  placeDialog(d);
  SavedScreen screen(0);
  uiPushHotSpots();
  const WORD savedText = conSetTextAttr(3, gAttrBrowse);  // the tree lines' colour in the box
  openDialog(d, kind);
  goToStartPath(d, startPath);
  SUBDIRINFO* chosen = runDialog(d, caller);
  closeDialog(d, caller, screen, savedText);
  return chosen;
}
