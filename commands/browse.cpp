// The tree browse dialog (F2 in a path prompt).
#include "commands/browse.h"

#include <algorithm>
#include <string>

#include "commands/logdisk.h"
#include "commands/treespec.h"
#include "core/display.h"
#include "core/logging.h"
#include "core/neighbours.h"
#include "core/ring.h"
#include "core/sort.h"
#include "core/tree.h"
#include "core/treelines.h"
#include "platform/console.h"
#include "platform/wstr.h"
#include "settings/colors.h"
#include "settings/options.h"
#include "ui/keys.h"
#include "ui/screen.h"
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
  const WORD archiveColumn = gfArchiveWindow ? 14 : 11;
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

struct Dialog {
  WORD bar = 0;
  LONG offset = 0;
  WORD left = 2;
  EchoField echo;

  int rows() const { return TreespecTreeRows(); }
  SUBDIRINFO* highlighted() const { return psiCurrent; }

  void drawFrame() {
    WORD right = WORD(left + gwTreeWidth - 2);
    WORD bottom = WORD(kFirstRow + rows());
    conClearBox(kTopEdge, WORD(left - 1), bottom, right, gAttrWindow);
    conDrawHLine(kTopEdge, WORD(left - 1), WORD(right - left + 2), 0xDA, 0xC4, 0xBF, gAttrFrames);
    conDrawHLine(bottom, WORD(left - 1), WORD(right - left + 2), 0xC0, 0xC4, 0xD9, gAttrFrames);
    for (WORD r = kFirstRow; r < bottom; ++r) {
      conPutCharAt(r, WORD(left - 1), 0x2502);
      conPutCharAt(r, right, 0x2502);
    }
  }

  void drawHints() {
    conClearBox(gyMsg, 0, gyMsg, WORD(gnCols - 1), gAttrNormal);
    conPutTextW(gyMsg, 0, u"\u2190\u2191\u2193\u2192 ", gAttrWindow);
    conPutText(gyMsg, 5, "Scroll", gAttrFrames);
    if (gnDisks > 1) {
      conPutText(gyMsg, 13, gfLegacyKeys ? "+/-" : gConfig.fReassignLessGreater ? ", ." : "< >", gAttrWindow);
      conPutText(gyMsg, 17, "Select disk", gAttrFrames);
    }
    conPutText(gyMsg, 29, "\\", gAttrWindow);
    conPutText(gyMsg, 31, "Treespec", gAttrFrames);
    conPutText(gyMsg, gfLegacyKeys ? 39 : 41, gfLegacyKeys ? "Ins" : "+", gAttrWindow);
    conPutText(gyMsg, 43, "Expand", gAttrFrames);
    conPutText(gyMsg, 51, "L", gAttrWindow);
    conPutText(gyMsg, 52, "og disk", gAttrFrames);
    if (gnCols > 90) {
      conPutText(gyMsg, 81, "F4", gAttrWindow);
      conPutText(gyMsg, 84, "Current", gAttrFrames);
    }
  }

  // Rebuilds the picture and shows the current directory.
  void redraw() {
    showtree();
    if (!psiCurrent && pdiCurrent) psiCurrent = pdiCurrent->psiRoot;
    if (psiCurrent) TreespecShowNode(psiCurrent, &bar, &offset, left);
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
  }

  // The tree cursor's keys: the bar moves, Enter only redraws, Esc ends (false).
  bool moveCursor(KEYCODE key) {
    WORD indent = WORD(psiCurrent ? psiCurrent->wLevel * gwLevelIndent : 0);
    // A letter or digit jumps to the next directory whose name begins with it.
    WCHAR ch = 0;
    if ((key >= u'A' && key <= u'Z') || (key >= u'a' && key <= u'z' && key != u'l') || (key >= u'0' && key <= u'9')) {
      ch = WCHAR(key);
      key = KEY_LETTER_JUMP;
    }
    KEYCODE r = MoveListCursor(key, &indent, &bar, &left, &offset, ch, 1);
    if (r == KEY_ESC) return false;
    if (SUBDIRINFO* node = TreeLineNode(offset + bar); node && (r == KEY_SETTLE || r == KEY_ENTER))
      TreespecShowNode(node, &bar, &offset, left);
    return true;
  }

  // '+': the highlighted directory gets its files and the level below it.
  void logHighlighted() {
    SUBDIRINFO* node = highlighted();
    if (!node || node->bFilesRead == FILES_READ) return;
    if (node == pdiCurrent->psiRoot && !node->psiChild) {
      LogVolume(0);
    } else if (LogBranch(4, node, 0)) {
      qReadDir(pdiCurrent, node);
    }
    psiCurrent = node;
    redraw();
  }

  void switchDisk(bool forward) {
    if (gnDisks < 2 || !pdiCurrent) return;
    remember();
    pdiCurrent = forward ? pdiCurrent->pdiNext : pdiCurrent->pdiPrev;
    if (gConfig.bAutoRefresh == 0) ReadVolumeInfo(pdiCurrent);
    goToRemembered();
  }

  void remember() {
    if (!pdiCurrent || !psiCurrent) return;
    gbBrowseLetter = pdiCurrent->cDrive;
    CopyPathLimited(pdiCurrent->szBrowsePath, psiCurrent->pszFullName);
    pdiCurrent->nBrowseOffset = offset;
    pdiCurrent->wBrowseBar = bar;
  }

  void goToRemembered() {
    psiCurrent = pdiCurrent->psiRoot;
    offset = pdiCurrent->Offset[gwPane];
    bar = pdiCurrent->yBar[gwPane];
    showtree();
    if (pdiCurrent->szBrowsePath[0]) {
      if (SUBDIRINFO* node = FindNodeByPath(pdiCurrent->szBrowsePath, nullptr, 1); node && node->fShown) {
        psiCurrent = node;
        offset = pdiCurrent->nBrowseOffset;
        bar = pdiCurrent->wBrowseBar;
      }
    } else if (SUBDIRINFO* node = TreeLineNode(offset + bar)) {
      psiCurrent = node;
    }
    if (psiCurrent) TreespecShowNode(psiCurrent, &bar, &offset, left);
  }

  void treespec(BYTE kind, const WCHAR* path) {
    WORD column = 0;
    CHAR_INFO* rows = conSaveRect(gyCmd1, 0, gyMsg, WORD(gnCols - 1));
    PromptTreespec(&bar, &column, left, &offset, kind, path);
    if (rows) conRestoreRect(gyCmd1, 0, gyMsg, WORD(gnCols - 1), rows);
    if (psiCurrent) TreespecShowNode(psiCurrent, &bar, &offset, left);
  }
};

}  // namespace

SUBDIRINFO* BrowseTreeForDir(int kind, const WCHAR* startPath) {
  if (!gpdiFirst) return nullptr;
  DISKINFO* savedDisk = pdiCurrent;
  SUBDIRINFO* savedDir = psiCurrent;
  WORD savedWidth = gwTreeWidth;
  WORD savedMethod = gwLogMethod;
  ScreenState savedState = gScreenState;
  BOOL savedBrowsing = gfBrowsing;
  gfBrowseTree = TRUE;
  gfBrowsing = TRUE;  // key bars stay as they are; merges remove nothing meanwhile
  Dialog d;
  if (gafAutoview[gwPane])
    d.left = WORD(gaPane[gwPane].nColumnWidth + 3);
  else if (gfSplit && gwPaneSide == 0)
    d.left = WORD(gxSplit + 2);
  int width = gfSplit || gafAutoview[gwPane] ? int(gnCols) - d.left - 3 : int(gnCols) - d.left - 24;
  gwTreeWidth = WORD(std::clamp(width, 12, 1024));
  CHAR_INFO* screen = conSaveRect(0, 0, WORD(gnRows - 1), WORD(gnCols - 1));

  d.echo = echoFieldFor(kind);
  d.drawHints();
  DISKINFO* pdi = gbBrowseLetter ? FindVolumeByLetter(gbBrowseLetter) : nullptr;
  if (!pdi) pdi = gfArchiveWindow ? gpdiFirst : (pdiCurrent ? pdiCurrent : gpdiFirst);
  pdiCurrent = pdi;
  gbBrowseLetter = pdi->cDrive;
  d.drawFrame();
  d.goToRemembered();

  // The start path: the treespec prompt goes there first.
  std::u16string start = startPath ? startPath : u"";
  if (size_t mark = start.find(u'\x01'); mark != std::u16string::npos) start.erase(mark);
  start.erase(start.find_last_not_of(u' ') + 1);
  if (!start.empty() && iswalpha(start[0])) {
    gbBrowseLetter = BYTE(towupper(start[0]));
    d.treespec(3, start.c_str());
  }

  SUBDIRINFO* chosen = nullptr;
  for (bool open = true; open;) {
    d.echoPath();
    KEYCODE key = kbdReadKeyEvent(1, nullptr);
    switch (key) {
      case KEY_ENTER: chosen = d.highlighted(); open = false; break;
      case KEY_ESC: open = false; break;
      case u'+':
      case u'=':
      case KEY_INSERT: d.logHighlighted(); break;
      case u'-':
      case u'*':
      case KEY_DELETE: uiBeep(); break;
      case u'<':
      case u',': d.switchDisk(false); break;
      case u'>':
      case u'.': d.switchDisk(true); break;
      case u'\\':
      case u';': d.treespec(0, nullptr); break;
      case KEY_CTRL_BACKSLASH:
      case keyCtrl(VK_OEM_1): d.treespec(1, nullptr); break;
      case keyF(4):
        if (savedDisk) {
          pdiCurrent = savedDisk;
          psiCurrent = savedDir;
          d.redraw();
        }
        break;
      case keyF(5):
      case keyF(6):
        if (d.highlighted()) {
          ToggleBranchExpansion(key == keyF(6));
          d.redraw();
        }
        break;
      case keyF(3):
      case keyShiftF(3):
      case keyAltF(3):
        if (SUBDIRINFO* node = d.highlighted()) {
          if (!node->fSubdirsLogged && node->bFilesRead != FILES_READ)
            LogBranch(4, node, 0);
          else if (key == keyShiftF(3) && qioMergeNodeSubdirs(node) == 1)
            RethreadBranch(pdiCurrent->psiRoot->psiChild);
          else if (key != keyShiftF(3))
            qioReadNewDir(node, 0, 1);
          psiCurrent = node;
          d.redraw();
        }
        break;
      case u'l': {
        gwLogMethod = 0;
        PromptLogDisk(0, 0, 1);
        gwLogMethod = savedMethod;
        if (pdiCurrent) d.goToRemembered();
        d.drawHints();
        break;
      }
      default:
        open = d.moveCursor(key);
        break;
    }
  }

  // Closing: the browsed disk remembers where the dialog stood.
  d.remember();
  conRestoreRect(0, 0, WORD(gnRows - 1), WORD(gnCols - 1), screen);
  pdiCurrent = savedDisk;
  psiCurrent = savedDir;
  gwTreeWidth = savedWidth;
  gwLogMethod = savedMethod;
  gfBrowseTree = FALSE;
  gfBrowsing = savedBrowsing;
  gScreenState = savedState;
  if (pdiCurrent) showtree();
  return chosen;
}
