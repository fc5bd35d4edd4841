// Deleting directories: one logged directory with its contents, a logged branch bottom-up, the
// files of one directory, the typed confirmation of a delete for good, and the commands that log
// or release every tagged directory at once.
#include <algorithm>
#include <string>

#include "core/dircmds.h"
#include "core/errorlog.h"
#include "core/filelist.h"
#include "core/logging.h"
#include "core/model.h"
#include "core/options.h"
#include "core/ring.h"
#include "core/tree.h"
#include "core/upkeep.h"
#include "fs/packdate.h"
#include "fs/qio.h"
#include "fs/qnt.h"
#include "fs/readdir.h"
#include "fs/remote.h"
#include "ops/deletes.h"
#include "ops/fileops.h"
#include "ops/forcersh.h"
#include "ops/opsupport.h"
#include "ops/uphooks.h"
#include "platform/checkedfolders.h"
#include "platform/fileapi.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "settings/colors.h"
#include "ui/busy.h"
#include "ui/edit.h"
#include "ui/errors.h"
#include "ui/helptext.h"
#include "ui/history.h"
#include "ui/keys.h"
#include "ui/progress.h"
#include "ui/prompts.h"
#include "ui/questions.h"
#include "ui/screen.h"
#include "views/filecursor.h"
#include "views/filedraw.h"
#include "views/filelist.h"
#include "views/panels.h"
#include "views/tagging.h"
#include "views/treepaint.h"

using Text = std::u16string;

namespace {

constexpr DWORD kReparse = FILE_ATTRIBUTE_REPARSE_POINT;

bool fixedDrive(const WCHAR* path) {
  const WCHAR root[4] = {path[0], path[0] ? path[1] : u'\0', path[0] && path[1] ? path[2] : u'\0', 0};
  return qioGetDriveTypeW(root) == DRIVE_FIXED;
}

// The shell's branch delete of one path: 0, ERR_ANSWER_SKIP (refused or aborted) or the error.
int shellDelete(const WCHAR* path, WORD flags) {
  const Text from = Text(path) + u'\0';
  SHFILEOPSTRUCTW op{nullptr, FO_DELETE, from.c_str(), nullptr, flags, FALSE, nullptr, nullptr};
  const int result = SHFileOperationW(&op);
  if (result == 7 || result == 8 || op.fAnyOperationsAborted) return ERR_ANSWER_SKIP;
  return result;
}

int removeLinkItself(const WCHAR* path) {
  const Text longForm = u"\\\\?\\" + Text(path);
  return qioRemoveDirectoryW(longForm.c_str()) ? 0 : int(GetLastError());
}

}  // namespace

void OpsRefuseWithOk(const char* text, WORD blankFrom) {
  uiEndMacroOnError();
  conClearBox(gyMsg, blankFrom, gyMsg, gxLast, gAttrFrames);
  conPutText(gyMsg, 0, "Error: ", gAttrFrames);
  conPutText(gyMsg, 7, text, gAttrFrames);
  uiPutKeyLabel(gyMsg, COL_HINT_OK, 3, 3, KEY_ENTER, u"\u25C4\u2500\u2518 OK");
  if (gConsoleOptions.fBeep) uiBeep();
  (void)kbdGetKey(0, 0);
}

ProtectedStep OpsProtectedEntry(ENTRYHEAD* e, BYTE* force, bool confirmEach, int* row, int* col, bool* forced) {
  const bool ro = (e->wAttrib & FILE_ATTRIBUTE_READONLY) != 0;
  const bool sh = (e->wAttrib & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
  *forced = false;
  while (!ForceCovers(*force, ro, sh)) {
    DrawFileList(*row, *col, -1);
    WCHAR name[PATH_BUFFER_CHARS];
    GetEntryDisplayName(name, e);
    const int answer = AskForceRsh(FORCE_DELETE, name, nullptr, ro, sh, force, confirmEach ? 'N' : 'D');
    if (answer == ERR_ANSWER_CANCEL) return ProtectedStep::Stop;
    if (answer == ERR_ANSWER_RETRY) continue;  // the level as the question left it
    if (answer != 'Y') return ProtectedStep::PassedOver;
    *forced = true;
    break;
  }
  return ProtectedStep::Go;
}

void OpsRecountListTags() {
  if (!gView.list) return;
  for (WORD p = 0; p < 2; ++p) {
    LONG count = 0;
    QWORD bytes = 0;
    for (LONG i = 0; i < gView.count; ++i) {
      const ENTRYHEAD* e = gView.list->apEntries[i];
      if (!IsTagged(e, p)) continue;
      ++count;
      bytes += e->qwSize;
    }
    SetListTagFigures(p, count, count, bytes);
    if (p == gUi.pane) SetViewFigures(gView.files, gView.matching, count);
  }
}

bool OpsTaggedMatching(const ENTRYHEAD* e) {
  return e && (e->abPaneFlags[gUi.pane] & PF_TAGBITS) && (e->abPaneFlags[gUi.pane] & PF_MATCH);
}

bool OpsOnLocalFixedDrive(const SUBDIRINFO* dir) {
  const DISKINFO* pdi = dir ? dir->pdi : nullptr;
  if (!pdi || pdi->bDriveType != DRIVE_FIXED) return false;
  // A letter for a folder of a local disk names the drive path it reaches: it is offered too,
  // as the tree's own directory delete does; a network name behind the letter is not.
  const WCHAR* location = pdi->szRemoteName;
  return !location[0] || location[1] == u':';
}

Text OpsShownNameMarked(const ENTRYHEAD* e, int width) {
  WCHAR name[PATH_BUFFER_CHARS], shown[kGridCols + 2];
  GetEntryDisplayName(name, e);
  FitTextMarked(shown, name, -1, std::clamp(width, 1, 256));
  return shown;
}

void OpsRereadDirFacts(SUBDIRINFO* dir) {
  if (!dir || !dir->wLevel) return;
  WIN32_FIND_DATAW fd;
  HANDLE h = qioFindFirstFile(dir->pszFullName, &fd);
  if (h == INVALID_HANDLE_VALUE) return;
  (void)qioFindClose(h);
  dir->wAttrib = WORD(fd.dwFileAttributes);
  qioPackFileTime(fd.ftCreationTime, &dir->stCreated.dwDate, &dir->stCreated.dwTime);
  qioPackFileTime(fd.ftLastWriteTime, &dir->stWritten.dwDate, &dir->stWritten.dwTime);
  qioPackFileTime(fd.ftLastAccessTime, &dir->stAccessed.dwDate, &dir->stAccessed.dwTime);
}

int DeleteDirFiles(SUBDIRINFO* node, BYTE force, bool recycle, int* cancel, bool justLogged) {
  if (!node->pFiles) return 0;
  OpsCheckWayTo(node);
  Text prefix = node->pszFullName;
  if (node->wLevel) prefix += u'\\';
  int result = 0;
  QioFolderDeletes folder;
  const size_t slots = FileArraySlots(node->pFiles);
  for (size_t i = 0; i < slots; ++i) {
    FILEINFO* f = &node->pFiles[i];
    if (IsEntryDeleted(f)) continue;
    if (f->abPaneFlags[gUi.pane] & PF_KEEP) {
      f->abPaneFlags[gUi.pane] &= BYTE(~PF_KEEP);
      continue;
    }
    WCHAR name[PATH_BUFFER_CHARS];
    GetEntryDisplayName(name, f);
    const Text path = prefix + name;
    // The log just made read each file's mode: a read-only one is refused by it as the disk would
    // refuse it, any other is unlinked without its mode read again. A retry asks the disk.
    bool modeKnown = justLogged;
    for (;;) {
      if (force && (f->wAttrib & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)))
        (void)qioSetAttributes(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      int code;
      if (recycle)
        code = int(qioDeletePath(path.c_str(), true, false));
      else if (modeKnown && !force && (f->wAttrib & FILE_ATTRIBUTE_READONLY))
        code = ERROR_ACCESS_DENIED;
      else
        code = int(folder.deleteFile(path.c_str(), modeKnown));
      modeKnown = false;
      if (code == 0 || code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
        OpsRemoveGoneFile(f);  // gone from disk: out of the counts and the list at once
        break;
      }
      int answer = code;
      if (code != ERR_ANSWER_SKIP) {
        answer = ErrorBox(gView.pdi ? gView.pdi->cDrive : path[0], code, true, path.c_str());
      }
      if (answer == ERR_ANSWER_RETRY) continue;
      // What stayed keeps its attributes as the disk has them.
      if (force) {
        const DWORD now = qioGetAttributes(path.c_str());
        if (now != INVALID_FILE_ATTRIBUTES && (now & 0xFFFF) != f->wAttrib)
          (void)qioSetAttributes(path.c_str(), f->wAttrib ? f->wAttrib : FILE_ATTRIBUTE_NORMAL);
      }
      result = code;
      if (answer == ERR_ANSWER_CANCEL) {
        if (cancel) *cancel = ERR_ANSWER_CANCEL;
        return code;
      }
      break;
    }
  }
  // Each deleted file left the figures with its entry and stays in the array marked deleted, so
  // the directory still counts as read.
  return result;
}

int DeleteHiddenLinks(const WCHAR* folder) {
  const Text prefix = Text(folder) + (Text(folder).back() == u'\\' ? u"" : u"\\");
  WIN32_FIND_DATAW fd;
  HANDLE h = qioFindFirstFileW((prefix + u"*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return 0;
  int removed = 0;
  do {
    if (qioIsLinkLike(fd) && qioHiddenByOption(fd, gConfig.bHideDirs) &&
        removeLinkItself((prefix + fd.cFileName).c_str()) == 0)
      ++removed;
  } while (qioFindNextFileW(h, &fd));
  (void)qioFindClose(h);
  return removed;
}

int DeleteNodeTree(SUBDIRINFO* node, bool top, BYTE force, bool recycle) {
  const WORD level = node->wLevel;
  for (SUBDIRINFO* n = node; n && n->wLevel >= level;) {
    SUBDIRINFO* next = n->psiNext;
    if (n->wLevel == level || !top) {
      OpsCheckWayTo(n);
      if (n->wAttrib & kReparse) {
        // A link or another mount's root: its model children go, the link alone is removed.
        FreeBranchNodes(n, 1);
        if (int err = removeLinkItself(n->pszFullName)) return err;
      } else {
        if (n->psiChild) {
          if (int err = DeleteNodeTree(n->psiChild, false, force, recycle)) return err;
        }
        if (int err = DeleteDirFiles(n, force, false, nullptr, true)) return err;
        int err;
        if (recycle && fixedDrive(n->pszFullName))
          err = shellDelete(n->pszFullName, FOF_SILENT | FOF_NOCONFIRMATION | FOF_ALLOWUNDO |
                                                FOF_NO_CONNECTED_ELEMENTS | FOF_WANTNUKEWARNING);
        else
          err = removeLinkItself(n->pszFullName);
        // Links the tree leaves out belong to the branch too.
        if (err == ERROR_DIR_NOT_EMPTY && DeleteHiddenLinks(n->pszFullName) > 0) err = removeLinkItself(n->pszFullName);
        if (err) return err;
      }
    }
    if (top) break;
    // The next sibling: past this node's branch, at the same level.
    while (next && next->wLevel > n->wLevel) next = next->psiNext;
    if (!next || next->wLevel != level) break;
    n = next;
  }
  return 0;
}

int DeleteDirNode(SUBDIRINFO* node, bool useShell) {
  const Text path = node->pszFullName;
  if (node == gView.psi) {
    (void)ShowErrorText(gfBusy.load() ? 1 : 0, "Cannot delete current directory");
    return ERR_ANSWER_SKIP;
  }
  // The directory, and every one below it, is reached as the log found it, never through a link.
  CheckedFolders checked;
  OpsCheckWayTo(node);
  if (node->wAttrib & kReparse) {
    FreeBranchNodes(node, 1);
    return removeLinkItself(path.c_str());
  }
  const bool remote = gnRemoteDrives > 0 && rdrvIsRemotePath(path.c_str());
  if (useShell && !remote) {
    WORD flags = FOF_SILENT | FOF_NOCONFIRMATION | 0x0200 | FOF_NOERRORUI;
    if (fixedDrive(path.c_str())) flags |= FOF_ALLOWUNDO;
    const int result = shellDelete(path.c_str(), flags);
    if (result == 0) FreeBranchNodes(node, 1);
    return result;
  }
  DISKINFO* pdi = node->pdi;
  const BOOL nested = StartReadAheadList();
  if (node->bFilesRead != FILES_NOT_READ || node->fSubdirsLogged) FreeBranchNodes(node, 1);
  if (qReadDir(pdi, node) >= 0) (void)LogBranch(3, node, 1);
  EndReadAheadList(nested, pdi);
  if (qioBranchHasReparseNode(node) && uiAskErrorYesNo("The source branch contains a junction - Cont.?") != 'Y')
    return ERR_ANSWER_SKIP;
  const int result = DeleteNodeTree(node, true, gConfig.bOverrideAttribs, false);
  OpsReadChangedVolumes();
  if (result == 0) FreeBranchNodes(node, 1);
  return result;
}

int DropListedDirectory(LONG index, int dropBelow) {
  auto* node = static_cast<SUBDIRINFO*>(gView.list->apEntries[index]);
  SUBDIRINFO* parent = node->psiParent;
  DISKINFO* pdi = node->pdi;
  (void)ReadVolumeInfo(pdi);
  parent->bChangeBits |= NC_DELETED;
  if (dropBelow && gfProgressRunning && gaUiPane[gUi.pane].viewMode >= VIEW_BRANCH) {
    // Tagged entries below it leave the list with it: they count as handled.
    const Text below = Text(node->pszFullName) + u'\\';
    LONG tagged = 0;
    for (LONG i = gfTaggedOperation ? index : 0; i < gView.count; ++i) {
      const ENTRYHEAD* e = gView.list->apEntries[i];
      WCHAR p[2050];
      if (e != node && OpsTaggedMatching(e) && GetEntryPath(p, e) && Text(p).compare(0, below.size(), below) == 0)
        ++tagged;
    }
    if (tagged) ShowProgress(ProgressMode::AddBytes, tagged);
  }
  RemoveGoneBranch(node);
  if (!parent->psiChild) parent->fSubdirsLogged = 1;
  // The listed directory counted among its parent's and its volume's matching and tagged entries,
  // and its size in the list's tagged figures as it was when it was tagged.
  RecountVolume(pdi);
  OpsRecountListTags();
  return 1;
}

bool OpsTypedConfirmation(const WCHAR* name, size_t nameChars) {
  WCHAR field[262];
  Text want;
  WORD column;
  char cls;
  size_t width;
  switch (gConfig.bPruneConfirm) {
    case 1: {
      want = Text(name).substr(0, nameChars ? nameChars : Text::npos);
      Text prompt = u"Enter the name \"" + want + u"\":";
      if (!nameChars) prompt = u"Type the directory name:";
      conPutTextW(gyMsg, 0, prompt.c_str(), gAttrFrames);
      column = WORD(prompt.size() + 1);
      cls = 'x';
      width = 259;
      break;
    }
    case 2:
      conPutText(gyMsg, 0, "Are you sure?", gAttrFrames);
      column = 14;
      cls = 'X';
      width = 1;
      break;
    default:
      conPutText(gyMsg, 0, "Enter the word PRUNE:", gAttrFrames);
      column = 22;
      cls = 'X';
      width = 5;
      break;
  }
  for (size_t i = 0; i < width; ++i) field[i] = u' ';
  field[width] = 0;
  uiShowOkHelpHints();
  if (EditInputLine(gyMsg, column, field, cls, 0, 2, 0, 1, 0, HELP_TOPIC_PRUNE) != KEY_ENTER) return false;
  Text typed = field;
  typed.erase(typed.find_last_not_of(u' ') + 1);
  switch (gConfig.bPruneConfirm) {
    case 1:
      return !typed.empty() && _wcsicmp(typed.c_str(), want.c_str()) == 0;
    case 2:
      return !typed.empty() && (typed[0] == u'Y' || typed[0] == u'y');
    default:
      return typed == u"PRUNE";
  }
}

KEYCODE TaggedDirsCommand(KEYCODE key, int* row, int* col) {
  (void)row;
  (void)col;
  KEYCODE command;
  if (key == 0) {
    command = gOpsUpHooks.promptLogOptions ? gOpsUpHooks.promptLogOptions() : KEY_ESC;
    if (command == KEY_ESC || command == 0) return 0;
  } else if (key == keyCtrl(VK_ADD) || key == keyCtrl(VK_OEM_PLUS)) {
    command = 'F';
  } else {
    command = '-';
  }
  uiClearHotSpots(1);
  uiPutKeyLabel(gyMsg, COL_HINT_ESC, 0, 3, KEY_ESC, u"Esc Cancel");
  if (command == 'D') return 'D';
  SetBusy(1);
  SUBDIRINFO* const saved = gView.psi;
  for (LONG i = 0; gView.list && i < gView.count; ++i) {
    ENTRYHEAD* e = gView.list->apEntries[i];
    if (!OpsTaggedMatching(e)) continue;
    auto* node = static_cast<SUBDIRINFO*>(e);
    SetCurrentDir(node);
    if (command == '-') {
      if (node->fSubdirsLogged || node->psiChild) {
        FreeBranchNodes(node, 1);
        SetCurrentDir(saved);
        i = -1;  // the list changed: start again
        continue;
      }
    } else if (command == 'B') {
      (void)RelogCurrentDir();
    } else if (command == 'F' || command == 'O' || command == 'U') {
      const WORD method = gwLogMethod;
      SetLogMethod(4);
      int logged = 1;
      if (!node->fSubdirsLogged || node->bFilesRead == FILES_REFUSED) logged = LogBranch(4, node, 0);
      SetLogMethod(method);
      if (command == 'F' && logged) (void)qReadDir(node->pdi, node);
    } else if (command >= '1' && command <= '9') {
      SetLogLevelLimit(SHORT(command - '0'));
      (void)RelogCurrentDir();
      SetLogLevelLimit(-1);
    } else if (command == 'T') {
      (void)LogBranch(1, node, 0);
    }
    SetCurrentDir(saved);
  }
  SetBusy(0);
  if (command == '-') {
    showtree();
    return WindowAction::Refresh;
  }
  return WindowAction::Reread;
}
