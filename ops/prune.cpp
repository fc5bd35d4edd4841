// Prune: the current directory's branch deleted from the disk and the tree (or only its empty
// directories), after the checks and the prompt with its options; graft removes its source branch
// through the same walk without a prompt.
#include <string>
#include <vector>

#include "core/dircmds.h"
#include "core/logging.h"
#include "core/model.h"
#include "core/neighbours.h"
#include "core/options.h"
#include "core/ring.h"
#include "core/tree.h"
#include "core/upkeep.h"
#include "fs/qio.h"
#include "fs/qnt.h"
#include "fs/scan.h"
#include "ops/deletes.h"
#include "ops/fileops.h"
#include "ops/forcersh.h"
#include "ops/opsupport.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "settings/colors.h"
#include "ui/busy.h"
#include "ui/edit.h"
#include "ui/errors.h"
#include "ui/keys.h"
#include "ui/prompts.h"
#include "ui/questions.h"
#include "ui/screen.h"
#include "views/treepaint.h"

using Text = std::u16string;

namespace {

constexpr DWORD kReparse = FILE_ATTRIBUTE_REPARSE_POINT;
constexpr KEYCODE kPruneRelog = 0x1030, kPruneDeleteDir = 0x1028, kGraftDeleteDir = 0x1069;

// The options of one prune, from its prompt.
struct PruneOptions {
  BYTE force = 0;
  bool single = true, keep = false, onlyEmpty = false, accepted = false;
};

bool endsWithSvi(const WCHAR* path) {
  static const Text tail = u"\\System Volume Information";
  const Text p = path;
  return p.size() >= tail.size() && p.compare(p.size() - tail.size(), tail.size(), tail) == 0;
}

// Tests one item's attributes against the force level.
void testAttributes(DWORD a, BYTE level, int& bits, int* presence) {
  if (a & FILE_ATTRIBUTE_READONLY) {
    if (presence) *presence |= 4;
    if (level != RSH_READONLY && level != RSH_ALL) bits |= 4;
  }
  if (a & (FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN)) {
    if (presence) *presence |= 8;
    if (level != RSH_SYSHIDDEN && level != RSH_ALL) bits |= 8;
  }
}

void drawForceLabel(bool onlyEmpty) {
  uiPutKeyLabel(gyCmd2, 44, 0, 2, KEY_F2,
                onlyEmpty ? u" F2 Force delete of RSH dirs (no  )" : u"F2 Force delete of RSH files (no  )");
}

// Whether the level covers the kinds of protected items seen (presence bits 4 and 8).
bool levelCovers(BYTE level, int presence) {
  return ForceCovers(level, presence & 4, presence & 8);
}

// The prompt and its checks: false when cancelled.
bool askPruneOptions(SUBDIRINFO* cur, PruneOptions& o) {
  conClearBox(gyCmd1, 0, gyMsg, gxLast, gAttrFrames);
  uiClearHotSpots(0);
  gfRecycleDeletes = (gConfig.bRecycleBin & 2) ? 1 : 0;
  conPutText(gyCmd1, 0, "PRUNE:", gAttrFrames);
  if ((cur->wAttrib & kReparse) && uiAskErrorYesNo("The source branch is a junction - Continue?") != 'Y') return false;
  SetBusy(1);
  conPutText(gyMsg, 0, "Checking attributes...", gAttrFrames);
  int bits = ScanBranchFlags(1, cur, gConfig.bOverrideAttribs, 0, 0, 0, nullptr, gConfig.bAutoRefresh != 1);
  SetBusy(0);
  if (bits & 1) {
    if (uiAskErrorYesNo("The source branch is not fully logged - Cont.?") != 'Y') return false;
    o.accepted = true;
  } else if (bits & 2) {
    if (uiAskErrorYesNo("The branch contains a hidden directory - Cont.?") != 'Y') return false;
    o.accepted = true;
  }
  conPutText(gyMsg, 0, "Checking for junctions...", gAttrFrames);
  if (qioBranchHasReparseNode(cur) && uiAskErrorYesNo("The source branch contains a junction - Cont.?") != 'Y')
    return false;
  conClearBox(gyMsg, 0, gyMsg, 24, gAttrFrames);
  uiClearHotSpots(0);

  const bool root = cur->wLevel == 0;
  const bool offered = OpsOnLocalFixedDrive(cur);
  bool available = false, autoSet = false;
  o.single = false;
  o.force = gConfig.bOverrideAttribs;
  if (offered) {
    uiPutKeyLabel(gyCmd1, 55, 0, 2, KEY_F4, u"F4 Use Recycle Bin (no )");
    if (!root && !o.accepted) {
      available = true;
      if (gfRecycleDeletes) o.single = true;
      else autoSet = true;
    }
  } else {
    uiPutKeyLabel(gyCmd1, 16, 0, 2, KEY_F5, u"F5 Keep current directory files (no )");
  }

  const BYTE confirm = gConfig.bPruneConfirm;
  WCHAR field[262];
  const size_t width = confirm == 1 ? 259 : confirm == 2 ? 1 : 5;
  const WORD column = confirm == 1 ? 25 : confirm == 2 ? 14 : 22;
  for (size_t i = 0; i < width; ++i) field[i] = u' ';
  field[width] = 0;
  conPutText(gyMsg, 0, confirm == 1 ? "Type the directory name:" : confirm == 2 ? "Are you sure?" : "Enter the word PRUNE:",
             gAttrFrames);
  uiShowOkHelpHints();
  for (;;) {
    if (o.keep || !offered || !gfRecycleDeletes) available = false;
    drawForceLabel(o.onlyEmpty);
    conPutText(gyCmd1, 5, o.onlyEmpty ? " EMPTY:" : ":      ", gAttrFrames);
    if (offered) conPutText(gyCmd1, 75, gfRecycleDeletes ? "yes" : "no ", gAttrFrames);
    const bool singleLayout = offered && gfRecycleDeletes && available;
    if (singleLayout) {
      uiPutKeyLabel(gyCmd2, 0, 0, 0, KEY_F6, u" ");
      uiPutKeyLabel(gyCmd2, 2, 0, 2, KEY_F3, u"F3 Recycle branch as single object (   )");
      conPutText(gyCmd2, 38, o.single ? "yes" : "no ", gAttrFrames);
      conClearBox(gyCmd1, 16, gyCmd1, 54, gAttrFrames);
      o.onlyEmpty = false;
    } else {
      conClearBox(gyCmd2, 1, gyCmd2, 42, gAttrFrames);
      uiPutKeyLabel(gyCmd2, 0, 0, 0, KEY_F3, u" ");
      uiPutKeyLabel(gyCmd2, 4, 0, 2, KEY_F6, u"F6 Delete only empty directories (   )");
      conPutText(gyCmd2, 38, o.onlyEmpty ? "yes" : "no ", gAttrFrames);
    }
    if (!(o.single && available)) {
      uiPutKeyLabel(gyCmd1, 16, 0, 2, KEY_F5, u"F5 Keep current directory files (no )");
      conPutText(gyCmd1, 49, o.keep ? "yes" : "no ", gAttrFrames);
    }
    conPutText(gyCmd2, 74, ForceLevelText(o.force), gAttrFrames);
    const KEYCODE key = EditInputLine(gyMsg, column, field, confirm == 1 ? 'x' : 'X', 0, 2, 0, 1, 0x3E, 49);
    if (InArchiveWindow() && key >= KEY_F2 && key <= KEY_F6) continue;
    if (key == KEY_F2) {
      o.force = BYTE((o.force + 1) & 3);
    } else if (key == KEY_F4 && offered) {
      gfRecycleDeletes = !gfRecycleDeletes;
      if (gfRecycleDeletes && !o.keep && !root && !o.accepted) {
        available = true;
        if (autoSet) o.single = true;
      } else {
        available = false;
      }
      autoSet = false;
    } else if (key == KEY_F6) {
      if (available) o.single = false;
      o.onlyEmpty = !o.onlyEmpty;
      if (o.onlyEmpty) o.keep = true;
    } else if (key == KEY_F3) {
      if (gfRecycleDeletes && available) o.single = !o.single;
    } else if (key == KEY_F5) {
      if (o.single && available) continue;
      o.keep = !o.keep;
      if (!o.keep) o.onlyEmpty = false;
      if (offered && gfRecycleDeletes && !root) available = !o.keep;
    } else if (key == KEY_ENTER) {
      Text typed = field;
      typed.erase(typed.find_last_not_of(u' ') + 1);
      bool ok;
      if (confirm == 1) ok = !typed.empty() && _wcsicmp(typed.c_str(), cur->pszName) == 0;
      else if (confirm == 2) ok = !typed.empty() && (typed[0] == u'Y' || typed[0] == u'y');
      else ok = typed == u"PRUNE";
      if (!ok) return false;
      break;
    } else if (key == KEY_ESC) {
      return false;
    }
  }

  // Protected items must be covered by the level, or the prune is cancelled.
  int presence = 0;
  SetBusy(1);
  bits = ScanBranchFlags(0, cur, o.force, o.keep, o.onlyEmpty, o.accepted, &presence, 0);
  SetBusy(0);
  while (bits) {
    if (gfBeep) uiBeep();
    conClearBox(gyCmd1, 0, gyMsg, gxLast, gAttrFrames);
    uiClearHotSpots(0);
    char line[160];
    snprintf(line, sizeof line, "PRUNE%s:  The source branch contains 1 or more %sdirectories that are",
             o.onlyEmpty ? " EMPTY" : "", o.onlyEmpty ? "" : "files or ");
    conPutText(gyCmd1, 0, line, gAttrFrames);
    conPutText(gyCmd2, o.onlyEmpty ? 14 : 8, "read-only, system or hidden.", gAttrFrames);
    drawForceLabel(o.onlyEmpty);
    conClearBox(gyMsg, 58, gyMsg, 66, gAttrFrames);
    uiPutKeyLabel(gyMsg, 69, 0, 3, KEY_ESC, u"Esc Cancel");
    bool allowed = false, again = false;
    while (!again) {
      conPutText(gyCmd2, 74, ForceLevelText(o.force), gAttrFrames);
      const KEYCODE key = kbdGetKey(0, 0);
      if (key == KEY_F2 && !InArchiveWindow()) {
        o.force = BYTE((o.force + 1) & 3);
        allowed = levelCovers(o.force, presence);
        uiShowRetryHints(allowed ? 1 : 0);
      } else if (key == KEY_ENTER && allowed) {
        SetBusy(1);
        bits = ScanBranchFlags(0, cur, o.force, o.keep, o.onlyEmpty, o.accepted, &presence, 0);
        SetBusy(0);
        again = true;
      } else if (key == KEY_ESC) {
        return false;
      }
    }
  }
  if ((gfRecycleDeletes && o.keep) || o.onlyEmpty) o.single = false;
  return true;
}

// Removes one directory of the walk, or leaves it: true when it went.
bool removeWalkedDir(SUBDIRINFO* node, const PruneOptions& o, bool graft, bool recycle, bool& left) {
  const Text path = node->pszFullName;
  if (node->wAttrib & kReparse) {
    // A link goes as itself; another mount's root stays.
    const Text longForm = u"\\\\?\\" + path;
    if (qioRemoveDirectoryW(longForm.c_str())) return true;
    left = true;
    return false;
  }
  if (o.force && (!o.onlyEmpty || node->nFiles == 0)) {
    const DWORD a = qioGetAttributes(path.c_str());
    if (a != INVALID_FILE_ATTRIBUTES && (a & 0xFFFF) != FILE_ATTRIBUTE_DIRECTORY)
      (void)qioSetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_DIRECTORY);
  }
  gnLastAnswer = ERR_ANSWER_RETRY;
  while (gnLastAnswer == ERR_ANSWER_RETRY) {
    gnLastAnswer = 0;
    if (o.onlyEmpty && (node->nFiles || node->psiChild)) return false;
    const int code = int(qioDeletePath(path.c_str(), recycle, true));
    if (code == 0) return true;
    if (graft) {
      left = true;
      return false;
    }
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return false;
    if (code == ERROR_ACCESS_DENIED && endsWithSvi(path.c_str())) return false;
    if (code == ERROR_DIR_NOT_EMPTY && o.onlyEmpty) {
      (void)RereadDirKeepTags(node, 0, 0);
      return false;
    }
    if (gErrorSkipCodes.nSticky) {
      left = true;
      return false;
    }
    SetErrorPath(path.c_str());
    gnLastAnswer = code == ERR_ANSWER_SKIP ? code : ErrorBox(pdiCurrent->cDrive, code, true);
    if (gnLastAnswer == ERR_ANSWER_CANCEL) {
      gfAbort = 1;
      return false;
    }
    if (gnLastAnswer != ERR_ANSWER_RETRY) left = true;
  }
  return false;
}

}  // namespace

int ScanBranchFlags(int fHiddenCheck, SUBDIRINFO* node, BYTE level, int fSkipCurrent, int fOnlyEmpty, int fAccepted,
                    int* presence, int fRefresh) {
  if (!node) return 0;
  bool redraw = false;
  if (node == psiCurrent && node->bFilesRead != FILES_NOT_READ && !node->fSubdirsLogged && !fAccepted) {
    (void)ToggleBranchExpansion(1);
    showtree();
    redraw = true;
  }
  int bits = 0;
  if (fHiddenCheck && (gConfig.bHideDirs & 1) && qioBranchHasHiddenDir(node->pszFullName)) bits = 2;
  const WORD stopLevel = psiCurrent ? psiCurrent->wLevel : 0;
  const WORD level0 = node->wLevel;
  for (SUBDIRINFO* n = node; n && !gfAbort;) {
    // A link or another mount's root is removed as itself: what lies behind it need not be logged.
    if (!fAccepted && !(n->wAttrib & kReparse)) {
      if (n->bFilesRead != FILES_READ && !endsWithSvi(n->pszFullName)) bits |= 1;
      if (n->fBranchReleased) bits |= 2;
    }
    const bool read = n->bFilesRead == FILES_READ;
    if (read && !(fSkipCurrent && n == psiCurrent)) {
      if (n->wLevel) {
        if (fRefresh) {
          const DWORD a = qioGetAttributes(n->pszFullName);
          if (a != INVALID_FILE_ATTRIBUTES) {
            n->wAttrib = WORD(a);
            n->wAttribHigh = 0;
          }
        }
        if (!fOnlyEmpty || (n->nFiles == 0 && !n->psiChild)) testAttributes(n->wAttrib, level, bits, presence);
      }
      if ((bits & 12) != 12 && !fOnlyEmpty && n->nFiles && n->pFiles) {
        const size_t slots = FileArraySlots(n->pFiles);
        for (size_t i = 0; i < slots && (bits & 12) != 12; ++i)
          if (!IsEntryDeleted(&n->pFiles[i])) testAttributes(n->pFiles[i].wAttrib, level, bits, presence);
      }
    }
    // A link's or another mount's nodes are not the branch's own: nothing below one is deleted.
    if (n->psiChild && !(n->wAttrib & kReparse))
      bits |= ScanBranchFlags(0, n->psiChild, level, fSkipCurrent, fOnlyEmpty, fAccepted, presence, fRefresh);
    if (bits & 3) break;
    SUBDIRINFO* next = n->psiNext;
    while (next && next->wLevel > n->wLevel) next = next->psiNext;
    if (!next || next->wLevel < level0 || next->wLevel <= stopLevel || next->wLevel != n->wLevel) break;
    n = next;
  }
  if (redraw) PaintTreeLines(0);
  return bits;
}

KEYCODE PruneBranch(int fGraft, LONG first, WORD barRow, WORD nameColumn) {
  (void)barRow;
  (void)nameColumn;
  SUBDIRINFO* const cur = psiCurrent;
  if (!cur) return 0;
  PruneOptions o;
  bool recycle = false;
  if (fGraft) {
    o.force = RSH_ALL;
    o.single = false;
  } else {
    if (!askPruneOptions(cur, o)) return gScreenState == SCREEN_FILES ? ERR_ANSWER_CANCEL : 0;
    recycle = gfRecycleDeletes != 0;
  }
  uiClearHotSpots(1);
  conPutText(gyCmd1, 0, "PRUNING:", gAttrFrames);
  if (o.onlyEmpty) conPutText(gyCmd1, 7, " EMPTY:", gAttrFrames);
  DISKINFO* const pdi = cur->pdi;

  if (!fGraft && recycle && o.single) {
    KEYCODE result = 0;
    gnLastAnswer = ERR_ANSWER_RETRY;
    while (gnLastAnswer == ERR_ANSWER_RETRY) {
      SetBusy(1);
      const int code = int(qioDeletePath(cur->pszFullName, true, true));
      if (code) {
        SetErrorPath(cur->pszFullName);
        gnLastAnswer = code == ERR_ANSWER_SKIP ? code : ErrorBox(pdi->cDrive, code, true);
      } else if (qioGetAttributes(cur->pszFullName) == INVALID_FILE_ATTRIBUTES) {
        RemoveGoneBranch(cur);
        RethreadBranch(pdi->psiRoot->psiChild);
        showtree();
        PaintTreeLines(DWORD(first));
        gnLastAnswer = 0;
        result = KEY_REFRESH;
      } else {
        gnLastAnswer = 0;
      }
      SetBusy(0);
    }
    return result;
  }

  gfTaggedOperation = 1;
  SetBusy(1);
  // The branch bottom-up: the nodes in pre-order, handled from the last. The nodes below a link
  // or another mount's root are the model's picture of another place: they leave the model first
  // and are never walked.
  std::vector<SUBDIRINFO*> nodes{cur};
  if (cur->wAttrib & kReparse) FreeBranchNodes(cur, 1);
  for (SUBDIRINFO* n = cur->psiChild; n; n = NextInBranch(n, cur)) {
    if (n->wAttrib & kReparse) FreeBranchNodes(n, 1);
    nodes.push_back(n);
  }
  bool left = false, cancelled = false, ownFilesStayed = false;
  for (size_t k = nodes.size(); k-- > 0;) {
    if (AskCancelOperation()) {
      cancelled = true;
      break;
    }
    SUBDIRINFO* node = nodes[k];
    WCHAR shown[kGridCols + 2];
    FitPathMiddle(shown, node->pszFullName, gnCols - (o.onlyEmpty ? 16 : 10));
    conClearBox(gyCmd1, o.onlyEmpty ? 15 : 9, gyCmd1, gxLast, gAttrFrames);
    conPutTextW(gyCmd1, o.onlyEmpty ? 15 : 9, shown, gAttrNormal);
    const bool reparse = (node->wAttrib & kReparse) != 0;
    if (!(k == 0 && o.keep) && !o.onlyEmpty && node->bFilesRead == FILES_READ && !reparse) {
      int cancel = 0;
      if (DeleteDirFiles(node, o.force, recycle, &cancel) != 0) {
        if (!o.accepted) left = true;
        if (k == 0) ownFilesStayed = true;
      }
      if (cancel == ERR_ANSWER_CANCEL) {
        cancelled = true;
        break;
      }
    }
    if (k == 0) break;
    if ((node->bFilesRead != FILES_READ && !reparse) || node->psiChild) continue;
    if (removeWalkedDir(node, o, fGraft != 0, recycle, left)) RemoveGoneBranch(node);
  }
  RethreadBranch(pdi->psiRoot->psiChild);
  OpsVolumeChanged(pdi);
  OpsReadChangedVolumes();
  psiCurrent = cur;
  gErrorSkipCodes.nSticky = 0;
  gfTaggedOperation = 0;
  SetBusy(0);
  showtree();
  PaintTreeLines(DWORD(first));
  if (left) return kPruneRelog;
  if (cur->wLevel == 0 || ownFilesStayed || cancelled || o.accepted || cur->nFiles || cur->psiChild) return KEY_F3;
  return fGraft ? kGraftDeleteDir : kPruneDeleteDir;
}
