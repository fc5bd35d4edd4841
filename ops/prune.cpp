// The prune's worker: the current directory's branch deleted from the disk and the tree (or only
// its empty directories), with the options its prompt gathered (ops/pruneprompt.cpp, the dialog);
// graft removes its source branch through the same walk without a prompt. Also the check of a
// branch against a force level that the prompt and the graft make before.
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
#include "ops/pruneprompt.h"
#include "platform/checkedfolders.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "ui/busy.h"
#include "ui/errors.h"
#include "ui/keys.h"
#include "views/treepaint.h"

using Text = std::u16string;

namespace {

constexpr DWORD kReparse = FILE_ATTRIBUTE_REPARSE_POINT;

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

// Removes one directory of the walk, or leaves it: true when it went.
bool removeWalkedDir(SUBDIRINFO* node, const PruneOptions& o, bool graft, bool recycle, bool& left,
                     PruneReport& report) {
  const Text path = node->pszFullName;
  OpsCheckWayTo(node);
  if (node->wAttrib & kReparse) {
    // A link goes as itself; another mount's root stays.
    const Text longForm = u"\\\\?\\" + path;
    if (qioRemoveDirectoryW(longForm.c_str())) return true;
    // A link that took the place of a logged directory is not the link the log saw: told.
    if (GetLastError() == ERROR_CANT_RESOLVE_FILENAME && !gErrorSkipCodes.nSticky) {
      if (report.failed(gView.pdi->cDrive, ERROR_CANT_RESOLVE_FILENAME, path.c_str()) == ERR_ANSWER_CANCEL)
        uiRaiseAbort();
    }
    left = true;
    return false;
  }
  if (o.force && (!o.onlyEmpty || node->nFiles == 0)) {
    const DWORD a = qioGetAttributes(path.c_str());
    if (a != INVALID_FILE_ATTRIBUTES && (a & 0xFFFF) != FILE_ATTRIBUTE_DIRECTORY)
      (void)qioSetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_DIRECTORY);
  }
  SetLastAnswer(ERR_ANSWER_RETRY);
  while (gnLastAnswer == ERR_ANSWER_RETRY) {
    ForgetLastAnswer();
    if (o.onlyEmpty && (node->nFiles || node->psiChild)) return false;
    const int code = int(qioDeletePath(path.c_str(), recycle, true));
    if (code == 0) return true;
    if (graft) {
      left = true;
      return false;
    }
    // Links the tree leaves out belong to the pruned branch too: each goes as itself.
    if (code == ERROR_DIR_NOT_EMPTY && !o.onlyEmpty && DeleteHiddenLinks(path.c_str()) > 0) {
      SetLastAnswer(ERR_ANSWER_RETRY);
      continue;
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
    SetLastAnswer(code == ERR_ANSWER_SKIP ? code : report.failed(gView.pdi->cDrive, code, path.c_str()));
    if (gnLastAnswer == ERR_ANSWER_CANCEL) {
      uiRaiseAbort();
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
  if (node == gView.psi && node->bFilesRead != FILES_NOT_READ && !node->fSubdirsLogged && !fAccepted) {
    (void)ToggleBranchExpansion(1);
    showtree();
    redraw = true;
  }
  int bits = 0;
  if (fHiddenCheck && (gConfig.bHideDirs & 1) && qioBranchHasHiddenDir(node->pszFullName)) bits = 2;
  const WORD stopLevel = gView.psi ? gView.psi->wLevel : 0;
  const WORD level0 = node->wLevel;
  for (SUBDIRINFO* n = node; n && !gfAbort;) {
    // A link or another mount's root is removed as itself: what lies behind it need not be logged.
    if (!fAccepted && !(n->wAttrib & kReparse)) {
      if (n->bFilesRead != FILES_READ && !endsWithSvi(n->pszFullName)) bits |= 1;
      if (n->fBranchReleased) bits |= 2;
    }
    const bool read = n->bFilesRead == FILES_READ;
    if (read && !(fSkipCurrent && n == gView.psi)) {
      if (n->wLevel) {
        if (fRefresh) {
          const DWORD a = qioGetAttributes(n->pszFullName);
          if (a != INVALID_FILE_ATTRIBUTES) {
            n->wAttrib = WORD(a);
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

namespace {

// The branch to the Recycle Bin as one object, a failure answered (retry repeats it): done with
// WindowAction::Refresh once it is gone from the disk and the tree; else key 0, failed with the
// error answered other than Retry, or skipped when the file layer passed the branch over or it is
// still there.
PruneOutcome recycleWholeBranch(SUBDIRINFO* cur, PruneReport& report) {
  DISKINFO* const pdi = cur->pdi;
  PruneOutcome outcome;
  SetLastAnswer(ERR_ANSWER_RETRY);
  while (gnLastAnswer == ERR_ANSWER_RETRY) {
    report.busy(true);
    const int code = int(qioDeletePath(cur->pszFullName, true, true));
    if (code) {
      SetLastAnswer(code == ERR_ANSWER_SKIP ? code : report.failed(pdi->cDrive, code, cur->pszFullName));
      outcome.result = code == ERR_ANSWER_SKIP ? CmdSkipped() : CmdFailed(DWORD(code));
    } else if (qioGetAttributes(cur->pszFullName) == INVALID_FILE_ATTRIBUTES) {
      RemoveGoneBranch(cur);
      RethreadBranch(pdi->psiRoot->psiChild);
      report.treeChanged();
      ForgetLastAnswer();
      outcome = {CmdDone(), WindowAction::Refresh};
    } else {
      ForgetLastAnswer();
      outcome.result = CmdSkipped();
    }
    report.busy(false);
  }
  return outcome;
}

// The branch's nodes in pre-order, the current directory first. The nodes below a link or another
// mount's root are the model's picture of another place: they leave the model here and are never
// walked.
std::vector<SUBDIRINFO*> branchNodes(SUBDIRINFO* cur) {
  std::vector<SUBDIRINFO*> nodes{cur};
  if (cur->wAttrib & kReparse) FreeBranchNodes(cur, 1);
  for (SUBDIRINFO* n = cur->psiChild; n; n = NextInBranch(n, cur)) {
    if (n->wAttrib & kReparse) FreeBranchNodes(n, 1);
    nodes.push_back(n);
  }
  return nodes;
}

// What the walk of a prune leaves.
struct PruneWalk {
  bool left = false;            // something stayed that the branch should have lost
  bool cancelled = false;
  bool ownFilesStayed = false;  // of the current directory's own files some stayed
};

// The branch bottom-up, from the last node of `nodes`: each directory's files (but the current
// directory's with the keep option, and none with only-empty), then each directory without
// children; the current directory itself stays.
PruneWalk pruneBottomUp(const std::vector<SUBDIRINFO*>& nodes, const PruneOptions& o, bool graft, bool recycle,
                        PruneReport& report) {
  PruneWalk w;
  for (size_t k = nodes.size(); k-- > 0;) {
    if (report.stopAsked()) {
      w.cancelled = true;
      break;
    }
    SUBDIRINFO* node = nodes[k];
    report.directory(node->pszFullName);
    const bool reparse = (node->wAttrib & kReparse) != 0;
    if (!(k == 0 && o.keep) && !o.onlyEmpty && node->bFilesRead == FILES_READ && !reparse) {
      int cancel = 0;
      if (DeleteDirFiles(node, o.force, recycle, &cancel) != 0) {
        if (!o.accepted) w.left = true;
        if (k == 0) w.ownFilesStayed = true;
      }
      if (cancel == ERR_ANSWER_CANCEL) {
        w.cancelled = true;
        break;
      }
    }
    if (k == 0) break;
    if ((node->bFilesRead != FILES_READ && !reparse) || node->psiChild) continue;
    if (removeWalkedDir(node, o, graft, recycle, w.left, report)) RemoveGoneBranch(node);
  }
  return w;
}

}  // namespace

PruneOutcome RunPrune(const PRUNEREQUEST& request, PruneReport& report) {
  SUBDIRINFO* const cur = request.branch;
  const PruneOptions& o = request.options;
  // The branch is reached as the log found it, never through a link that took a directory's place.
  CheckedFolders checked;
  OpsCheckWayTo(cur);
  if (!request.graft && request.recycle && o.single) return recycleWholeBranch(cur, report);

  DISKINFO* const pdi = cur->pdi;
  uiSetTaggedOperation(1);
  report.busy(true);
  const PruneWalk w = pruneBottomUp(branchNodes(cur), o, request.graft, request.recycle, report);
  RethreadBranch(pdi->psiRoot->psiChild);
  OpsVolumeChanged(pdi);
  OpsReadChangedVolumes();
  SetCurrentDir(cur);
  uiSetStickyAnswer(0);
  uiSetTaggedOperation(0);
  report.busy(false);
  report.treeChanged();
  if (w.left) return {CmdDone(), WindowAction::RelogBranch};
  if (cur->wLevel == 0 || w.ownFilesStayed || w.cancelled || o.accepted || cur->nFiles || cur->psiChild)
    return {CmdDone(), KEY_F3};
  return {CmdDone(), request.graft ? WindowAction::DeleteSilently : WindowAction::DeleteAfterPrune};
}
