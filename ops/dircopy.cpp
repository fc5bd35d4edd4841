// Copy and move of directories: the per-directory workers with the decisions of the file workers
// (target name, itself, existing target, protected items), the whole-branch transfer, and the
// model after it: the destination read again, or a moved node relinked under its new parent.
#include "ops/dircopy.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/dircmds.h"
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
#include "fs/remote.h"
#include "ops/deletes.h"
#include "ops/fileops.h"
#include "ops/forcersh.h"
#include "ops/opsupport.h"
#include "ops/replaceprompt.h"
#include "platform/fileapi.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "settings/colors.h"
#include "ui/busy.h"
#include "ui/errors.h"
#include "ui/keys.h"
#include "ui/progress.h"
#include "ui/questions.h"
#include "ui/screen.h"
#include "views/filedraw.h"
#include "views/panels.h"

using Text = std::u16string;

namespace {

constexpr int kPathTooLong = 9991;

struct Probe {
  int error = 0;  // 0 found, else the error (2: not there)
  WIN32_FIND_DATAW fd{};
  PACKEDSTAMP written{};
  QWORD size = 0;
};

Probe probe(const Text& path) {
  Probe p;
  HANDLE h = qioFindFirstFile(path.c_str(), &p.fd);
  if (h == INVALID_HANDLE_VALUE) {
    p.error = int(GetLastError());
    if (!p.error) p.error = ERROR_FILE_NOT_FOUND;
    return p;
  }
  qioFindClose(h);
  qioPackFileTime(p.fd.ftLastWriteTime, &p.written.dwDate, &p.written.dwTime);
  p.size = (QWORD(p.fd.nFileSizeHigh) << 32) | p.fd.nFileSizeLow;
  return p;
}

Text parentOfPath(const Text& path) {
  const size_t slash = path.rfind(u'\\');
  if (slash == Text::npos) return path;
  return slash <= 2 ? path.substr(0, 3) : path.substr(0, slash);
}

// Whether `target` is the directory `source` or lies below it, by identity (links, other letters,
// a disk that ignores case), else by spelling.
bool intoItself(const Text& source, const Text& target, bool& same) {
  same = _wcsicmp(source.c_str(), target.c_str()) == 0 || OpsSameFile(source, target);
  if (same) return true;
  for (Text p = parentOfPath(target); p.size() > 3; p = parentOfPath(p)) {
    if (OpsSameFile(source, p)) return true;
    if (p == parentOfPath(p)) break;
  }
  const Text below = source + u"\\";
  return target.size() > below.size() && _wcsicmp(target.substr(0, below.size()).c_str(), below.c_str()) == 0;
}

void showPathAt(WORD row, WORD column, const Text& path) {
  WCHAR shown[kGridCols + 2];
  FitPathMiddle(shown, path.c_str(), gnCols - column - 1);
  conClearBox(row, column, row, gxLast, gAttrFrames);
  conPutTextW(row, column, shown, gAttrNormal);
}

// The source directory read again: its time and attributes go into the entry.
int rereadSource(ENTRYHEAD* e, const Text& source) {
  const Probe p = probe(source);
  if (p.error) {
    SetErrorPath(source.c_str());
    return p.error;
  }
  e->stWritten = p.written;
  e->wAttrib = WORD(p.fd.dwFileAttributes);
  e->wAttribHigh = 0;
  return 0;
}

bool policyMet(BYTE policy, const Probe& src, const Probe& dst) {
  if (policy == 'O') {
    const int c = gConfig.fIgnoreHour || gConfig.fIgnoreTwoSeconds ? qioCompareStampsTolerant(&src.written, &dst.written)
                                                                       : qioCompareStamps(&src.written, &dst.written);
    return c == 1;
  }
  if (policy == 'D') return std::memcmp(&src.written, &dst.written, sizeof dst.written) != 0 || src.size != dst.size;
  return true;
}

// The progress routine of a branch transfer: the bytes to the progress line, Esc to the cancel
// flag the walk looks at between files.
struct TransferProgress {
  LONGLONG fileDone = 0;
  BOOL cancel = FALSE;
};
DWORD transferProgress(LARGE_INTEGER, LARGE_INTEGER done, LARGE_INTEGER, LARGE_INTEGER, DWORD, DWORD reason, HANDLE,
                       HANDLE, LPVOID data) {
  auto* p = static_cast<TransferProgress*>(data);
  if (reason == CALLBACK_STREAM_SWITCH) p->fileDone = 0;
  if (done.QuadPart > p->fileDone) {
    ShowProgress(1, done.QuadPart - p->fileDone);
    p->fileDone = done.QuadPart;
  }
  // Esc asks "Cancel operation?"; No lets the transfer go on.
  if (gfAbort && AskCancelOperation()) {
    p->cancel = TRUE;
    return PROGRESS_CANCEL;
  }
  return PROGRESS_CONTINUE;
}

// A node whose branch a transfer changed forgets what was logged below it and its files: both are
// read again when wanted.
void forgetBranch(SUBDIRINFO* n) {
  FreeBranchNodes(n, 1);
  n->bFilesRead = FILES_NOT_READ;
  n->bChangeBits |= NC_CHANGED;
}

// The destination's node read again after a copy or move into it: the new directory enters the
// tree unlogged (an existing one forgets what was logged below it, which the transfer changed).
void noteTargetInModel(const Text& destDir, const Text& target) {
  SUBDIRINFO* d = FindNodeAnyVolume(destDir.c_str());
  if (!d) return;
  if (SUBDIRINFO* t = FindNodeAnyVolume(target.c_str())) {
    forgetBranch(t);
  } else if (d->fSubdirsLogged && qioGetAttributes(target.c_str()) != INVALID_FILE_ATTRIBUTES) {
    SUBDIRINFO* n = InsertDirNode(d, target.c_str());
    OpsRereadDirFacts(n);
    n->bFilesRead = FILES_NOT_READ;
    n->fSubdirsLogged = 0;
    n->wAttrib |= FILE_ATTRIBUTE_DIRECTORY;
    RethreadBranch(d->pdi->psiRoot->psiChild);
  }
  d->bChangeBits |= NC_CHANGED;
}

// A worker's result of a transfer: one stopped after "Cancel operation?" was answered Yes ends
// the run as a cancel. Whatever the transfer left at the target (whole files only) enters the
// model.
int transferFailed(int result, const WCHAR* dest, const Text& target) {
  noteTargetInModel(OpsDirOf(dest), target);
  return result == ERROR_REQUEST_ABORTED && gfAbort ? ERR_ANSWER_CANCEL : result;
}

}  // namespace

void RelinkMovedNode(SUBDIRINFO* s, SUBDIRINFO* d, const Text& newPath) {
  DISKINFO* pdi = s->pdi;
  SUBDIRINFO* p = s->psiParent;
  std::vector<SUBDIRINFO*> branch;
  for (SUBDIRINFO* n = s; n; n = NextInBranch(n, s)) branch.push_back(n);
  SUBDIRINFO* after = branch.back()->psiNext;
  if (after && after->wLevel > s->wLevel) after = nullptr;
  auto inBranch = [&](const SUBDIRINFO* n) {
    for (SUBDIRINFO* b : branch)
      if (b == n) return true;
    return false;
  };
  for (SUBDIRINFO* m = pdi->psiRoot; m; m = NextInBranch(m, pdi->psiRoot)) {
    if (inBranch(m)) continue;
    if (m->psiChild == s) m->psiChild = after && after->wLevel == s->wLevel ? after : nullptr;
    if (m->psiNext && inBranch(m->psiNext)) m->psiNext = after;
  }
  if (p->nSubdirs > 0) --p->nSubdirs;
  const Text oldPath = s->pszFullName;
  RenameSubtreePaths(oldPath.c_str(), newPath.c_str(), s);
  SetNodePath(s, newPath);
  const int delta = int(d->wLevel) + 1 - int(s->wLevel);
  for (SUBDIRINFO* n : branch) n->wLevel = WORD(int(n->wLevel) + delta);
  branch.back()->psiNext = nullptr;
  s->psiParent = d;
  s->fShown = d->fSubdirsLogged;
  s->psiNext = d->psiChild;
  d->psiChild = SortSiblings(s, d->psiNext);
  d->nSubdirs += 1;
  RethreadBranch(pdi->psiRoot->psiChild);
  RecountVolume(pdi);
}

namespace {

// Links in a moved branch that named a place inside it by its full path lead nowhere once the
// branch stands elsewhere: the folders holding them are read again (such a link is now a file).
void rereadBrokenLinks(SUBDIRINFO* s) {
  std::vector<SUBDIRINFO*> holders;
  for (SUBDIRINFO* n = NextInBranch(s, s); n; n = NextInBranch(n, s)) {
    if (!(n->wAttrib & FILE_ATTRIBUTE_REPARSE_POINT)) continue;
    const DWORD a = qioGetAttributes(n->pszFullName);
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) continue;
    if (std::find(holders.begin(), holders.end(), n->psiParent) == holders.end()) holders.push_back(n->psiParent);
  }
  if (holders.empty()) return;
  for (SUBDIRINFO* h : holders) {
    if (qioMergeNodeSubdirs(h) != -1 && h->bFilesRead == FILES_READ) (void)qReadDir(h->pdi, h);
    h->bChangeBits |= NC_CHANGED;
  }
  RethreadBranch(s->pdi->psiRoot->psiChild);
  RecountVolume(s->pdi);
}

// The file a moved directory replaced leaves its folder's entries.
void forgetReplacedFile(SUBDIRINFO* dir, const Text& name) {
  if (!dir->pFiles) return;
  const size_t slots = FileArraySlots(dir->pFiles);
  for (size_t i = 0; i < slots; ++i) {
    FILEINFO* f = &dir->pFiles[i];
    WCHAR n[MAX_NAME_CHARS + 1];
    if (IsEntryDeleted(f) || !GetEntryDisplayName(n, f) || name != n) continue;
    OpsRemoveGoneFile(f);
    return;
  }
}

// "Cannot copy directory to itself" of a single run: R renames, Esc cancels, other keys skip.
int askItselfSingle(COPYSTATE& state) {
  conClearBox(gyMsg, 0, gyMsg, gxLast, gAttrFrames);
  conPutText(gyMsg, 0, "Error: ", gAttrFrames);
  conPutText(gyMsg, 7, "Cannot copy directory to itself", gAttrFrames);
  uiPutKeyLabel(gyMsg, 49, 0, 1, 'r', u"Rename Seq");
  uiPutKeyLabel(gyMsg, 61, 3, 3, KEY_ENTER, u"\u25C4\u2500\u2518 OK");
  uiPutKeyLabel(gyMsg, 69, 0, 3, KEY_ESC, u"Esc Cancel");
  if (gfBeep) uiBeep();
  const KEYCODE key = kbdGetKey(0, 1);
  if (key == 'R') {
    state.policy = 'R';
    return 0;
  }
  return key == KEY_ESC ? ERR_ANSWER_CANCEL : ERR_ANSWER_SKIP;
}

}  // namespace

Text NextDirSequenceTarget(const Text& path, bool move) {
  const size_t slash = path.rfind(u'\\');
  const Text dir = path.substr(0, slash + 1), leaf = path.substr(slash + 1);
  if (!move) {
    Text next = leaf;
    do next = NextSequenceTarget(next);
    while (qioGetAttributes((dir + next).c_str()) != INVALID_FILE_ATTRIBUTES);
    return dir + next;
  }
  const size_t dot = leaf.rfind(u'.');
  Text stem = dot == Text::npos || dot == 0 ? leaf : leaf.substr(0, dot);
  const Text ext = dot == Text::npos || dot == 0 ? Text() : leaf.substr(dot);
  if (!stem.empty() && stem.back() == u')') {
    const size_t open = stem.rfind(u'(');
    if (open != Text::npos) stem.resize(open);
  }
  for (unsigned n = 2;; ++n) {
    const std::string digits = std::to_string(n);
    const Text candidate = dir + stem + u"(" + Text(digits.begin(), digits.end()) + u")" + ext;
    if (qioGetAttributes(candidate.c_str()) == INVALID_FILE_ATTRIBUTES) return candidate;
  }
}

int TransferTreeByFiles(bool move, const WCHAR* source, const WCHAR* dest) {
  if (!qioCreateDirectoryW(dest) && GetLastError() != ERROR_ALREADY_EXISTS) return int(GetLastError());
  WIN32_FIND_DATAW fd;
  HANDLE h = qioFindFirstFileW((Text(source) + u"\\*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) {
    const int err = int(GetLastError());
    if (err != ERROR_FILE_NOT_FOUND) return err;
    if (move && !qioRemoveDirectoryW(source)) return int(GetLastError());
    return 0;
  }
  int result = 0;
  do {
    const Text name = fd.cFileName;
    if (name == u"." || name == u"..") continue;
    const Text from = Text(source) + u"\\" + name, to = Text(dest) + u"\\" + name;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      // A link or another mount's root is not walked into; a move leaves it (and its folder).
      continue;
    }
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      result = TransferTreeByFiles(move, from.c_str(), to.c_str());
    } else {
      BOOL cancel = gfAbort ? TRUE : FALSE;
      if (!qioCopyFileExW(from.c_str(), to.c_str(), nullptr, nullptr, &cancel, 0)) result = int(GetLastError());
      else if (move && !qioDeleteFileW(from.c_str())) result = int(GetLastError());
    }
    if (!result && gfAbort) result = ERROR_REQUEST_ABORTED;
  } while (!result && qioFindNextFileW(h, &fd));
  qioFindClose(h);
  if (!result && move && !qioRemoveDirectoryW(source)) result = int(GetLastError());
  return result;
}

int TransferDirectory(bool move, const WCHAR* source, const WCHAR* dest) {
  if (gnRemoteDrives > 0 && (rdrvIsRemotePath(source) || rdrvIsRemotePath(dest))) {
    Text target = dest;
    const DWORD a = qioGetFileAttributesW(dest);
    const Text src = source;
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) && src.find(u'\\') != Text::npos) {
      if (target.back() != u'\\') target += u'\\';
      target += src.substr(src.rfind(u'\\') + 1);
    }
    return TransferTreeByFiles(move, source, target.c_str());
  }
  const Text from = Text(source) + u'\0', to = Text(dest) + u'\0';
  SHFILEOPSTRUCTW op{nullptr, move ? FO_MOVE : FO_COPY, from.c_str(), to.c_str(),
                     WORD(FOF_NO_CONNECTED_ELEMENTS | 0x0200 | 0x0100 | FOF_NOCONFIRMATION), FALSE, nullptr, nullptr};
  TransferProgress progress;
  const int result = SHFileOperationTransferW(&op, transferProgress, &progress, &progress.cancel);
  if (result == 0 && op.fAnyOperationsAborted) return ERROR_REQUEST_ABORTED;
  return result;
}

int CopyDirTree(LONG index, const WCHAR* dest, const WCHAR* name, const WCHAR* mask, COPYSTATE& state, KEYCODE*) {
  ENTRYHEAD* e = gpFileList && index >= 0 && index < gFMax ? gpFileList->apEntries[index] : nullptr;
  if (!e) return ERROR_INVALID_PARAMETER;
  const QWORD bytes = e->qwSize;
  SUBDIRINFO* parent = e->psiParent;
  const Text source = Text(parent->pszFullName) + (parent->wLevel ? u"\\" : u"") + name;
  showPathAt(gyCmd1, 9, source);
  if (source.size() > 1024) {
    SetErrorPath(source.c_str());
    return ReportError(source[0], kPathTooLong);
  }
  const Text targetName = Text(mask) == name ? Text(name) : OpsApplyMask(name, mask);
  if (targetName.empty()) return ERROR_INVALID_NAME;
  Text target = Text(dest) + targetName;
  Text shellDest = targetName == name ? OpsDirOf(dest) : target;
  showPathAt(gyCmd2, 9, shellDest);
  if (target.size() + targetName.size() > 1024) {
    SetErrorPath(target.c_str());
    return ReportError(target[0], kPathTooLong);
  }
  bool same = false;
  if (intoItself(source, target, same)) {
    if (!same || state.policy != 'R') {
      if (gfTaggedOperation || !same) {
        const KEYCODE key = ShowErrorText(1, "Cannot copy directory to itself");
        return key == KEY_ESC ? ERR_ANSWER_CANCEL : ERR_ANSWER_SKIP;
      }
      if (int r = askItselfSingle(state)) return r;
    }
  }
  if (int err = rereadSource(e, source)) return err;
  const Probe src = probe(source);
  bool yes = false;
  for (;;) {
    const Probe dst = probe(target);
    if (dst.error) {
      if (state.confirm) {
        conPutText(gyMsg, 0, "Copy this file?", gAttrFrames);
        const KEYCODE a = AskYesNoAll(gyMsg, gfTaggedOperation ? 1 : 0);
        if (a == 'N') return ERR_ANSWER_NEXT;
        if (a == KEY_ESC) return ERR_ANSWER_CANCEL;
        if (a == 'A') state.confirm = 0;
      }
      const int r = TransferDirectory(false, source.c_str(), shellDest.c_str());
      if (r != ERROR_FILE_EXISTS) {
        if (r) return transferFailed(r, dest, target);
        break;
      }
      continue;
    }
    if (state.policy == 'R') {
      target = NextDirSequenceTarget(target, false);
      shellDest = target;
      showPathAt(gyCmd2, 9, target);
      continue;
    }
    if (state.policy == 'V') {
      ShowProgress(6, LONGLONG(bytes));
      return 0;
    }
    if ((state.policy == 'O' || state.policy == 'D') && !policyMet(state.policy, src, dst)) {
      ShowProgress(6, LONGLONG(dst.size));
      return 0;
    }
    const DWORD a = dst.fd.dwFileAttributes;
    const bool ro = a & FILE_ATTRIBUTE_READONLY, sh = a & (FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN);
    if (!ForceCovers(state.force, ro, sh)) {
      const int r = AskForceRsh(FORCE_REPLACE, name, targetName.c_str(), ro, sh, &state.force, char(state.policy));
      if (r == 0) {
        if (towupper(source[0]) == towupper(target[0])) ShowProgress(7, 1);
        else ShowProgress(6, LONGLONG(dst.size));
        return 0;
      }
      if (r != 'Y') return r;
    }
    bool keepAttributes = false;
    if (state.policy == 'N') {
      DIRFILEREC data{};
      (void)qioGetFileInfo(target.c_str(), &data);
      int how;
      if (int r = AskReplaceInRun(9, source, target, index, data, state, how)) return r;
      if (how == 'S') {
        shellDest = target;
        showPathAt(gyCmd2, 9, target);
      }
      // A new name for the copy, or the old target renamed away: nothing to clear at the target.
      keepAttributes = how != 'Y';
      yes = true;
    }
    if (!yes && state.policy != 'Y' && state.policy != 'O' && state.policy != 'D') return ERR_ANSWER_SKIP;
    if (!keepAttributes && (a & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN)) &&
        !qioSetAttributes(target.c_str(), a & ~(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN))) {
      SetErrorPath(target.c_str());
      return int(GetLastError());
    }
    if (int r = TransferDirectory(false, source.c_str(), shellDest.c_str())) return transferFailed(r, dest, target);
    break;
  }
  noteTargetInModel(OpsDirOf(dest), target);
  if (gfTaggedOperation) e->abPaneFlags[gwPane] &= BYTE(~PF_NOTDONE);
  if (towupper(source[0]) == towupper(target[0]) && pdiCurrent) {
    (void)ReadVolumeInfo(pdiCurrent);
    UpdateDirStatistics();
  }
  return 0;
}

int MoveDirTree(LONG index, const WCHAR* dest, const WCHAR* name, const WCHAR* mask, COPYSTATE& state, int* moved,
                const int* row, const int* col) {
  *moved = 0;
  ENTRYHEAD* e = gpFileList && index >= 0 && index < gFMax ? gpFileList->apEntries[index] : nullptr;
  if (!e) return ERROR_INVALID_PARAMETER;
  auto redraw = [&] {
    if (gfTaggedOperation && row && col) DrawFileList(*row, *col, -1);
  };
  SUBDIRINFO* parent = e->psiParent;
  const Text source = Text(parent->pszFullName) + (parent->wLevel ? u"\\" : u"") + name;
  const Text targetName = Text(mask) == name ? Text(name) : OpsApplyMask(name, mask);
  if (targetName.empty()) return ERROR_INVALID_NAME;
  Text target = Text(dest) + targetName;
  showPathAt(gyCmd1, 8, source);
  showPathAt(gyCmd2, 8, target);
  if (source.size() > 1024 || target.size() > 1024) {
    const Text& longer = source.size() > 1024 ? source : target;
    SetErrorPath(longer.c_str());
    return ReportError(longer[0], kPathTooLong);
  }
  bool same = false;
  if (intoItself(source, target, same) && !(same && state.policy == 'R')) {
    const KEYCODE key = ShowErrorText(gfBusy.load() ? 1 : 0, "Cannot move file into itself");
    return key == KEY_ESC ? ERR_ANSWER_CANCEL : 0;
  }
  if (int err = rereadSource(e, source)) return err;
  const Probe src = probe(source);
  Probe dst = probe(target);
  const bool sameLetter = towupper(source[0]) == towupper(target[0]);
  auto passOver = [&] {
    if (sameLetter) ShowProgress(7, 1);
    else ShowProgress(6, LONGLONG(e->qwSize));
    return 0;
  };
  bool existing = false;
  if (!dst.error) {
    if (state.policy == 'R') {
      target = NextDirSequenceTarget(target, true);
      showPathAt(gyCmd2, 8, target);
      dst = probe(target);
    } else {
      if (state.policy == 'V') return passOver();
      if (dst.fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return ERROR_ALREADY_EXISTS;
      if ((state.policy == 'O' || state.policy == 'D') && !policyMet(state.policy, src, dst)) return passOver();
      existing = true;
    }
  }
  if (!existing && state.confirm) {
    conPutText(gyMsg, 0, "Move this dir?", gAttrFrames);
    const KEYCODE a = AskYesNoAll(gyMsg, gfTaggedOperation ? 1 : 0);
    if (a == 'N') return ERR_ANSWER_NEXT;
    if (a == KEY_ESC) return ERR_ANSWER_CANCEL;
    if (a == 'A') state.confirm = 0;
  }
  const DWORD sa = src.fd.dwFileAttributes;
  const bool sro = sa & FILE_ATTRIBUTE_READONLY, ssh = sa & (FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN);
  if (!ForceCovers(state.force, sro, ssh)) {
    redraw();
    const int r = AskForceRsh(FORCE_MOVE, name, targetName.c_str(), sro, ssh, &state.force,
                              dst.error ? 'N' : char(state.policy));
    if (r == 0) return passOver();
    if (r != 'Y') return r;
  }
  Text aside;  // a file standing at the target, set aside for the time of the move
  if (existing) {
    const DWORD ta = dst.fd.dwFileAttributes;
    const bool tro = ta & FILE_ATTRIBUTE_READONLY, tsh = ta & (FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN);
    bool yes = false;
    if (!ForceCovers(state.force, tro, tsh)) {
      redraw();
      const int r = AskForceRsh(FORCE_MOVE_TARGET, name, targetName.c_str(), tro, tsh, &state.force, char(state.policy));
      if (r == 0) return passOver();
      if (r != 'Y') return r;
      yes = true;
    }
    if (state.policy == 'N') {
      redraw();
      DIRFILEREC data{};
      (void)qioGetFileInfo(target.c_str(), &data);
      int how;
      if (int r = AskReplaceInRun(8, source, target, index, data, state, how)) return r;
      if (how == 'S') showPathAt(gyCmd2, 8, target);
      if (how != 'Y') existing = probe(target).error == 0;
      yes = true;
    }
    if (!yes && state.policy != 'Y' && state.policy != 'O' && state.policy != 'D') return ERR_ANSWER_SKIP;
    if (existing) {
      // The file goes only once the directory stands in its place: set aside under a temporary
      // name, put back when the move fails.
      (void)qioSetAttributes(target.c_str(), FILE_ATTRIBUTE_NORMAL);
      aside = parentOfPath(target) + u"\\.qdr-aside-" + targetName;
      if (DWORD err = qioMovePath(target.c_str(), aside.c_str())) {
        SetErrorPath(target.c_str());
        return int(err);
      }
    }
  }
  bool liftedRo = false;
  if (sro) {
    if (!qioSetAttributes(source.c_str(), sa & ~FILE_ATTRIBUTE_READONLY)) {
      SetErrorPath(source.c_str());
      if (!aside.empty()) (void)qioMovePath(aside.c_str(), target.c_str());
      return int(GetLastError());
    }
    liftedRo = true;
  }
  int result;
  if (sameLetter && !(gnRemoteDrives > 0 && rdrvIsRemotePath(source.c_str()))) {
    result = int(qioMovePath(source.c_str(), target.c_str()));
    if (result == ERROR_NOT_SAME_DEVICE) result = TransferDirectory(true, source.c_str(), target.c_str());
  } else {
    result = TransferDirectory(true, source.c_str(), target.c_str());
  }
  if (result) {
    if (liftedRo && qioGetAttributes(source.c_str()) != INVALID_FILE_ATTRIBUTES) (void)qioSetAttributes(source.c_str(), sa);
    if (!aside.empty()) {
      // Whatever reached the target stays beside the file it would have replaced.
      if (qioGetAttributes(target.c_str()) == INVALID_FILE_ATTRIBUTES) (void)qioMovePath(aside.c_str(), target.c_str());
    }
    // A source that could not go whole (a mount left inside it) lost part of its branch.
    if (qioGetAttributes(source.c_str()) != INVALID_FILE_ATTRIBUTES) {
      forgetBranch(static_cast<SUBDIRINFO*>(e));
      parent->bChangeBits |= NC_CHANGED;
    }
    SetErrorPath(source.c_str());
    return transferFailed(result, dest, target);
  }
  if (!aside.empty()) (void)qioDeletePath(aside.c_str(), false, false);
  if (liftedRo) (void)qioSetAttributes(target.c_str(), sa);

  auto* node = static_cast<SUBDIRINFO*>(e);
  SUBDIRINFO* destNode = FindNodeAnyVolume(OpsDirOf(dest).c_str());
  if (sameLetter && destNode && destNode->fSubdirsLogged && destNode->pdi == node->pdi && !aside.size()) {
    // The entry and the entries of the directories below it leave the list: they moved with it.
    const Text below = source + u"\\";
    for (LONG i = gFMax - 1; i >= 0; --i) {
      ENTRYHEAD* x = gpFileList->apEntries[i];
      WCHAR p[2050];
      if (x == e || (x->isDirectory() && GetEntryPath(p, x) && Text(p).compare(0, below.size(), below) == 0))
        RemoveListEntry(i);
    }
    e->abPaneFlags[gwPane] &= BYTE(~(PF_TAGGED | PF_NOTDONE));
    parent->bChangeBits |= NC_DELETED;
    RelinkMovedNode(node, destNode, target);
    rereadBrokenLinks(node);
  } else {
    DropListedDirectory(index, 1);
    if (!aside.empty() && destNode) forgetReplacedFile(destNode, targetName);
    noteTargetInModel(OpsDirOf(dest), target);
  }
  UpdateDirStatistics();
  *moved = 1;
  return 0;
}
