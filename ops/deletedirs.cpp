// Deleting directories: one logged directory with its contents, a logged branch bottom-up, the
// files of one directory; the list facts the delete commands ask; and the commands that log or
// release every tagged directory at once.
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
#include "ops/opsupport.h"
#include "platform/checkedfolders.h"
#include "platform/fileapi.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "ui/busy.h"
#include "ui/errors.h"
#include "views/tagging.h"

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

int DeleteDirFiles(SUBDIRINFO* node, BYTE force, bool recycle, int* cancel, bool justLogged, DeleteReport& report) {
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
        answer = report.errorWithSkip(gView.pdi ? gView.pdi->cDrive : path[0], code, path.c_str());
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

int DeleteNodeTree(SUBDIRINFO* node, bool top, BYTE force, bool recycle, DeleteReport& report) {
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
          if (int err = DeleteNodeTree(n->psiChild, false, force, recycle, report)) return err;
        }
        if (int err = DeleteDirFiles(n, force, false, nullptr, true, report)) return err;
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

int DeleteDirNode(SUBDIRINFO* node, bool useShell, DeleteReport& report) {
  const Text path = node->pszFullName;
  if (node == gView.psi) {
    report.currentDirectoryRefused();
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
  if (qioBranchHasReparseNode(node) && !report.junctionAccepted())
    return ERR_ANSWER_SKIP;
  const int result = DeleteNodeTree(node, true, gConfig.bOverrideAttribs, false, report);
  OpsReadChangedVolumes();
  if (result == 0) FreeBranchNodes(node, 1);
  return result;
}

KEYCODE RunTaggedDirsLog(KEYCODE command) {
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
  return command == '-' ? WindowAction::Refresh : WindowAction::Reread;
}
