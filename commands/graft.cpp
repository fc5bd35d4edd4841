// GRAFT: the current directory with its branch moved under another parent. On one volume one
// rename moves it and the logged branch follows in the tree; to another volume the branch is
// copied by the mirror and its old place pruned, where a source file goes only when its copy
// stands whole at the target.
#include "commands/graft.h"

#include <cstdio>
#include <cwctype>
#include <string>

#include "core/logging.h"
#include "core/model.h"
#include "core/options.h"
#include "core/ring.h"
#include "core/tree.h"
#include "core/treelines.h"
#include "core/upkeep.h"
#include "fs/packdate.h"
#include "fs/pathsvc.h"
#include "fs/qio.h"
#include "fs/qnt.h"
#include "fs/scan.h"
#include "ops/deletes.h"
#include "ops/destprompt.h"
#include "ops/dircopy.h"
#include "ops/fileops.h"
#include "platform/fileapi.h"
#include "platform/time.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "settings/colors.h"
#include "ui/busy.h"
#include "ui/errors.h"
#include "ui/keys.h"
#include "ui/progress.h"
#include "ui/prompts.h"
#include "ui/questions.h"
#include "ui/screen.h"
#include "views/panels.h"

using Text = std::u16string;

namespace {

// A rename with Retry offered: done, cancelled, or failed with the error the answer let stand.
CmdResult renameWithRetry(const Text& from, const Text& to) {
  for (;;) {
    const DWORD e = qioMovePath(from.c_str(), to.c_str());
    if (e == 0) return CmdDone();
    const int answer = ReportError(WORD(from[0]), int(e), from.c_str());
    if (answer == ERR_ANSWER_CANCEL) return CmdCancelled();
    if (answer != ERR_ANSWER_RETRY) return CmdFailed(e);
  }
}

// Why the branch cannot be copied whole to another volume: 1 a directory not read, 2 a released
// or hidden one, 0 none.
int incompleteBranch(SUBDIRINFO* root) {
  if ((gConfig.bHideDirs & 1) && qioBranchHasHiddenDir(root->pszFullName)) return 2;
  for (SUBDIRINFO* n = root; n && !gfAbort; n = NextInBranch(n, root)) {
    if (n->bFilesRead != FILES_READ && !Text(n->pszFullName).ends_with(u"\\System Volume Information")) return 1;
    if (n->fBranchReleased) return 2;
    if (n->bFilesRead == FILES_READ && !n->fSubdirsLogged) {
      const int r = qioMergeNodeSubdirs(n);
      if (r == 1) RethreadBranch(n);
      n->fSubdirsLogged = 1;
      for (SUBDIRINFO* c = n->psiChild; c && c->wLevel > n->wLevel; c = c->psiNext) c->fShown = 1;
    }
    if (n != root) {
      const DWORD a = qioGetAttributes(n->pszFullName);
      if (a != INVALID_FILE_ATTRIBUTES) n->wAttrib = WORD(a);
    }
  }
  const int flags = ScanBranchFlags(0, root, 3, 0, 0, 0, nullptr, 1);
  return flags & 1 ? 1 : flags & 2 ? 2 : 0;
}

// The node on the tree line above a shown node: the one threaded before it, or that one's
// nearest shown ancestor when it lies in a branch that is not shown.
SUBDIRINFO* lineAbove(SUBDIRINFO* node) {
  SUBDIRINFO* above = FindLinkingNode(node);
  while (above && above->wLevel > 0 && !above->fShown) above = above->psiParent;
  return above ? above : node->psiParent;
}

QWORD loggedBytes(const SUBDIRINFO* root) {
  QWORD sum = 0;
  for (const SUBDIRINFO* n = root; n; n = NextInBranch(n, root))
    if (n->bFilesRead == FILES_READ && n->pFiles) sum += n->qwBytes;
  return sum;
}

// Writes a copied file's data out to its medium: 0 or the Windows error.
DWORD flushFile(const Text& path) {
  HANDLE h = qioCreateFileW((u"\\\\?\\" + path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING, 0);
  if (h == INVALID_HANDLE_VALUE) return GetLastError();
  const DWORD e = FlushFileBuffers(h) ? 0 : GetLastError();
  (void)qioCloseHandle(h);
  return e;
}

constexpr ULONGLONG kFatTimeTicks = 2 * 10000000ULL;  // FAT keeps written times to two seconds

ULONGLONG ticksApart(FILETIME a, FILETIME b) {
  const ULONGLONG x = (ULONGLONG(a.dwHighDateTime) << 32) | a.dwLowDateTime;
  const ULONGLONG y = (ULONGLONG(b.dwHighDateTime) << 32) | b.dwLowDateTime;
  return x > y ? x - y : y - x;
}

// Before the prune: every source file whose copy does not stand at the target, flushed, with its
// size and its written time (within two seconds) is kept.
void keepUncopiedFiles(SUBDIRINFO* root, const Text& copyRoot) {
  const size_t cut = wcslen(root->pszFullName);
  for (SUBDIRINFO* n = root; n; n = NextInBranch(n, root)) {
    if (n->bFilesRead != FILES_READ || !n->pFiles) continue;
    const Text dir = copyRoot + Text(n->pszFullName + cut) + u"\\";
    for (FILEINFO* f = n->pFiles; f->szShortName[0]; ++f) {
      if (IsEntryDeleted(f)) continue;
      WCHAR name[MAX_NAME_CHARS + 1];
      GetEntryDisplayName(name, f);
      const Text source = Text(n->pszFullName) + u"\\" + name, target = dir + name;
      DIRFILEREC copy{};
      FILETIME sourceWritten{}, copyWritten{};
      const bool whole = qioGetFileInfo(target.c_str(), &copy) == 0 && copy.qwSize == f->qwSize &&
                         qioGetFileTimes(source.c_str(), &sourceWritten, nullptr, nullptr) &&
                         qioGetFileTimes(target.c_str(), &copyWritten, nullptr, nullptr) &&
                         ticksApart(sourceWritten, copyWritten) <= kFatTimeTicks && flushFile(target) == 0;
      if (!whole) f->abPaneFlags[gUi.pane] |= PF_KEEP;
    }
  }
}

// A stopped copy is undone: the folder the mirror made, with everything the run put into it, goes
// from the disk and the destination's tree. Nothing else is removed: not the destination the
// user named, nor a folder that took the made one's place since.
void undoCopy(const MADEFOLDER& made) {
  SUBDIRINFO* copyNode = FindNodeAnyVolume(made.path.c_str());
  const DWORD err = qioDeleteMadeFolder(made);
  if (!copyNode) return;
  if (err == 0 || qioGetAttributes(made.path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    RemoveGoneBranch(copyNode);
  } else if (copyNode->bFilesRead == FILES_READ) {
    // What could not go, or what stands there instead, is read as it is.
    (void)qioReadNewDir(copyNode, 1, 1);
  }
}

}  // namespace

CmdResult GraftBranchCommand(SUBDIRINFO* node, LONG* pFirst, WORD* pBarRow, WORD* pBarColumn, WORD left) {
  if (!node) return CmdSkipped();
  for (;;) {
    if (qioGetAttributes(node->pszFullName) != INVALID_FILE_ATTRIBUTES) break;
    const int answer = ErrorBox(WORD(node->pszFullName[0]), int(GetLastError()), false, node->pszFullName);
    if (answer == ERR_ANSWER_CANCEL) return CmdCancelled();
    if (answer != ERR_ANSWER_RETRY) break;
  }
  uiDrawGraftPrompt();
  WCHAR shown[kGridCols + 1];
  FitPathMiddle(shown, node->pszFullName, 65);
  conPutTextW(gyCmd1, 14, shown, gAttrHotKey);
  if (node->wLevel == 0) {
    OpsRefuseWithOk("Cannot graft the root directory", 0);
    return CmdSkipped();
  }
  if ((node->wAttrib & FILE_ATTRIBUTE_REPARSE_POINT) &&
      uiAskErrorYesNo("The selected branch is a junction - Continue?") != u'Y')
    return CmdCancelled();
  if (qioBranchHasReparseNode(node) && uiAskErrorYesNo("The selected branch contains a junction - Cont.?") != u'Y')
    return CmdCancelled();
  conClearBox(gyMsg, 10, gyMsg, 24, gAttrFrames);
  conPutText(gyCmd2, 10, "to:", gAttrFrames);
  conSetCursorPos(gyCmd2, 14);
  WCHAR answer[QDR_MAX_PATH + 2] = {};
  if (AskDestinationPath(answer, DEST_GRAFT, nullptr, nullptr, nullptr, 0, 0).answer == StepAnswer::Cancel)
    return CmdCancelled();
  Text dest = answer;
  if (dest.empty() || dest.back() != u'\\') dest += u'\\';
  const Text parent = dest.size() > 3 ? dest.substr(0, dest.size() - 1) : dest;
  const Text oldPath = node->pszFullName;
  // Paths compare as the model finds them: the drive letter without case, the rest exactly
  // (names that differ by case are different folders here).
  if (parent.size() == oldPath.size() && towupper(parent[0]) == towupper(oldPath[0]) &&
      parent.compare(1, Text::npos, oldPath, 1, Text::npos) == 0) {
    OpsRefuseWithOk("Cannot graft branch to itself", 0);
    return CmdSkipped();
  }
  const Text newPath = dest + node->pszName;

  if (!qioIsOtherVolume(oldPath.c_str(), dest.c_str())) {
    // One volume: one rename, and the logged branch follows.
    if (const CmdResult renamed = renameWithRetry(oldPath, newPath); !renamed.isDone()) return renamed;
    // The bar leaves the moved branch for its next sibling, else for the line above it.
    SUBDIRINFO* const after = node->psiNext && node->psiNext->wLevel == node->wLevel ? node->psiNext : lineAbove(node);
    SUBDIRINFO* destNode = FindNodeAnyVolume(parent.c_str());
    SetCurrentDir(after);
    if (destNode && destNode->fSubdirsLogged && destNode->pdi == node->pdi) {
      RelinkMovedNode(node, destNode, newPath);
    } else {
      // The new place is not in the tree: the branch leaves it, to be logged where it now stands.
      RemoveGoneBranch(node);
      if (destNode) destNode->bChangeBits |= 0x01;
    }
    return CmdDone();
  }

  // Another volume: only a whole, unchanged, movable branch.
  if (const int why = incompleteBranch(node)) {
    ShowErrorText(0, why == 1 ? "The selected branch is not fully logged" : "The selected branch contains a hidden directory");
    return CmdSkipped();
  }
  if (qioBranchFilesSize(oldPath.c_str()) != loggedBytes(node)) {
    OpsRefuseWithOk("The selected branch has been modified - please relog", 0);
    return CmdSkipped();
  }
  char probe[40];
  std::snprintf(probe, sizeof probe, "-%08ld", long(GetTickCount64() % 100000000ULL));
  const Text aside = oldPath + Text(probe, probe + std::char_traits<char>::length(probe));
  if (const CmdResult renamed = renameWithRetry(oldPath, aside); !renamed.isDone()) return renamed;
  if (const CmdResult renamed = renameWithRetry(aside, oldPath); !renamed.isDone()) return renamed;

  DISKINFO* const disk = gView.pdi;
  WORD column = *pBarColumn, row = *pBarRow, leftColumn = left;
  uiSetTaggedOperation(1);
  MADEFOLDER made;
  const CmdResult mirrored = MirrorBranch(&column, &row, &leftColumn, pFirst, dest.c_str(), &made);
  uiSetTaggedOperation(0);
  if (!mirrored.isDone()) {
    if (mirrored.isCancelled() && !made.path.empty()) {
      undoCopy(made);
      ShowProgress(ProgressMode::End, 0);
    }
    SetCurrentPlace(disk, node);
    RequestTreeRepaint();
    return mirrored;
  }
  keepUncopiedFiles(node, newPath);
  SetCurrentDir(node);
  const PruneOutcome pruned = PruneBranch(1, *pFirst, *pBarRow, left);
  ShowCurrentDirectory();
  ShowProgress(ProgressMode::End, gfAbort ? 0 : 4);
  if (!pruned.result.isDone()) {
    RequestTreeRepaint();
    return CmdCancelled();
  }
  if (pruned.key == WindowAction::RelogBranch && qioBranchFilesSize(oldPath.c_str()) == 0)
    kbdPushKey(WindowAction::DeleteSilently);
  kbdPushKey(pruned.key);
  return CmdDone();
}
