// Copy and move of directories: the per-directory workers with the decisions of the file workers
// (target name, itself, existing target, protected items) around the whole-branch transfer
// (ops/dirtransfer.cpp), and the model after it: the destination read again, or a moved node
// relinked under its new parent. What they show and ask goes to their report
// (ops/dircopydialog.cpp).
#include "ops/dircopy.h"

#include <algorithm>
#include <cstring>
#include <optional>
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
#include "fs/faultpath.h"
#include "fs/packdate.h"
#include "fs/qio.h"
#include "fs/qnt.h"
#include "fs/remote.h"
#include "ops/deletes.h"
#include "ops/fileops.h"
#include "ops/forcersh.h"
#include "ops/opsupport.h"
#include "platform/fileapi.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "ui/busy.h"
#include "ui/errors.h"
#include "views/panels.h"

using Text = std::u16string;

namespace {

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
  (void)qioFindClose(h);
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

// The source directory read again: its time and attributes go into the entry.
int rereadSource(ENTRYHEAD* e, const Text& source) {
  const Probe p = probe(source);
  if (p.error) {
    qioSetFaultPath(source.c_str());
    return p.error;
  }
  e->stWritten = p.written;
  e->wAttrib = WORD(p.fd.dwFileAttributes);
  return 0;
}

bool policyMet(BYTE policy, const Probe& src, const Probe& dst) {
  if (policy == 'O') {
    return qioCompareStampsConfigured(&src.written, &dst.written) == 1;
  }
  if (policy == 'D') return std::memcmp(&src.written, &dst.written, sizeof dst.written) != 0 || src.size != dst.size;
  return true;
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

namespace {

// A step of a worker: nothing when the worker goes on, else the worker's result.
using StepResult = std::optional<CopyResult>;

// One directory of a copy or move: its list entry, its paths and what the steps learn of them.
struct DirTransfer {
  LONG index = 0;
  ENTRYHEAD* e = nullptr;
  const WCHAR* dest = nullptr;  // the destination directory, ending with '\'
  const WCHAR* name = nullptr;
  DirCopyReport* report = nullptr;
  Text source, targetName, target;
  Probe src;  // the source as read before the transfer
};

// The list entry at `index`, or null.
ENTRYHEAD* listedEntry(LONG index) {
  return gView.list && index >= 0 && index < gView.count ? gView.list->apEntries[index] : nullptr;
}

// The source's path: its parent's and its name.
Text sourcePathOf(const ENTRYHEAD* e, const WCHAR* name) {
  const SUBDIRINFO* parent = EntryParent(e);
  return Text(parent->pszFullName) + (parent->wLevel ? u"\\" : u"") + name;
}

// The name of the target by the mask ("" when the mask gives none).
Text targetNameOf(const WCHAR* name, const WCHAR* mask) {
  return Text(mask) == name ? Text(name) : OpsApplyMask(name, mask);
}

// A path too long for the file layer, reported: the report's answer.
CopyResult reportTooLong(CopyReport& report, const Text& path) {
  return {report.error(path[0], ERR_PATH_TOO_LONG, path.c_str())};
}

// The confirmation of each item when the run asks for it: No, Esc, or All (which stops the
// asking).
StepResult askConfirmation(CopyReport& report, COPYSTATE& state) {
  if (!state.confirm) return std::nullopt;
  const StepAnswer answer = report.confirmNew(state);
  if (answer == StepAnswer::Done) return std::nullopt;
  return CopyResult{answer};
}

// The copy's paths: the source shown, the target and the shell's destination (the destination
// directory itself when the name stays, which the shell then copies into), each length checked.
StepResult copyPaths(DirTransfer& t, const WCHAR* mask, Text& shellDest) {
  t.source = sourcePathOf(t.e, t.name);
  t.report->source(t.source);
  if (t.source.size() > 1024) return reportTooLong(*t.report, t.source);
  t.targetName = targetNameOf(t.name, mask);
  if (t.targetName.empty()) return CopyResultOf(ERROR_INVALID_NAME);
  t.target = Text(t.dest) + t.targetName;
  shellDest = t.targetName == t.name ? OpsDirOf(t.dest) : t.target;
  t.report->target(shellDest);
  if (t.target.size() + t.targetName.size() > 1024) return reportTooLong(*t.report, t.target);
  return std::nullopt;
}

// A copy into the directory itself or below it is refused; onto itself a single run may choose
// Rename Seq instead.
StepResult copyOntoItself(const DirTransfer& t, COPYSTATE& state) {
  bool same = false;
  if (!intoItself(t.source, t.target, same) || (same && state.policy == 'R')) return std::nullopt;
  const StepAnswer answer = t.report->ontoItself(state, !same);
  if (answer == StepAnswer::Done) return std::nullopt;
  return CopyResult{answer == StepAnswer::Cancel ? StepAnswer::Cancel : StepAnswer::Skip};
}

// An existing target the policy leaves as it is (skipped always, or not older, or not different):
// the progress line counts the directory as done, and the worker's result is Done.
StepResult copyTargetKept(const DirTransfer& t, const COPYSTATE& state, const Probe& dst, QWORD bytes) {
  if (state.policy == 'V') {
    t.report->counted(bytes);
    return CopyResult{};
  }
  if ((state.policy == 'O' || state.policy == 'D') && !policyMet(state.policy, t.src, dst)) {
    t.report->counted(dst.size);
    return CopyResult{};
  }
  return std::nullopt;
}

// The replace of an existing target: its protection covered or asked about, the replace question
// of the 'N' policy (which may give the copy a new name or rename the old target away), the
// target's protection cleared, then the transfer. Nothing once the directory was copied.
StepResult replaceTarget(DirTransfer& t, COPYSTATE& state, const Probe& dst, Text& shellDest) {
  const DWORD a = dst.fd.dwFileAttributes;
  const bool ro = a & FILE_ATTRIBUTE_READONLY, sh = a & (FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN);
  if (!ForceCovers(state.force, ro, sh)) {
    const StepAnswer r =
        t.report->protectedItem(FORCE_REPLACE, t.name, t.targetName.c_str(), ro, sh, state, char(state.policy));
    if (r == StepAnswer::Skip) {
      if (towupper(t.source[0]) == towupper(t.target[0])) t.report->itemDone();
      else t.report->counted(dst.size);
      return CopyResult{};
    }
    if (r != StepAnswer::Done) return CopyResult{r};
  }
  bool keepAttributes = false, yes = false;
  if (state.policy == 'N') {
    DIRFILEREC data{};
    (void)qioGetFileInfo(t.target.c_str(), &data);
    int how;
    if (const StepAnswer r = t.report->replace(t.source, t.target, data, state, how); r != StepAnswer::Done)
      return CopyResult{r};
    if (how == 'S') {
      shellDest = t.target;
      t.report->targetChosen(t.target);
    }
    // A new name for the copy, or the old target renamed away: nothing to clear at the target.
    keepAttributes = how != 'Y';
    yes = true;
  }
  if (!yes && state.policy != 'Y' && state.policy != 'O' && state.policy != 'D') return CopyResult{StepAnswer::Skip};
  constexpr DWORD kProtect = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN;
  if (!keepAttributes && (a & kProtect) && !qioSetAttributes(t.target.c_str(), a & ~kProtect)) {
    qioSetFaultPath(t.target.c_str());
    return CopyResultOf(int(GetLastError()));
  }
  if (int r = TransferDirectory(false, t.source.c_str(), shellDest.c_str(), *t.report))
    return CopyResultOf(transferFailed(r, t.dest, t.target));
  return std::nullopt;
}

// The copy itself: to a free target at once (after the confirmation), else by the policy (a
// sequence name tries again). Nothing once the directory was copied.
StepResult copyByPolicy(DirTransfer& t, COPYSTATE& state, Text& shellDest) {
  const QWORD bytes = t.e->qwSize;
  for (;;) {
    const Probe dst = probe(t.target);
    if (dst.error) {
      if (StepResult r = askConfirmation(*t.report, state)) return r;
      const int r = TransferDirectory(false, t.source.c_str(), shellDest.c_str(), *t.report);
      if (r == ERROR_FILE_EXISTS) continue;
      if (r) return CopyResultOf(transferFailed(r, t.dest, t.target));
      return std::nullopt;
    }
    if (state.policy == 'R') {
      t.target = NextDirSequenceTarget(t.target, false);
      shellDest = t.target;
      t.report->target(t.target);
      continue;
    }
    if (StepResult r = copyTargetKept(t, state, dst, bytes)) return r;
    return replaceTarget(t, state, dst, shellDest);
  }
}

// The model after a copy: the destination read again, the entry done, the volume's figures.
void copiedIntoModel(const DirTransfer& t) {
  noteTargetInModel(OpsDirOf(t.dest), t.target);
  if (gfTaggedOperation) t.e->abPaneFlags[gUi.pane] &= BYTE(~PF_NOTDONE);
  if (towupper(t.source[0]) == towupper(t.target[0]) && gView.pdi) {
    (void)ReadVolumeInfo(gView.pdi);
    UpdateDirStatistics();
  }
}

}  // namespace

namespace {

CopyResult copyDir(const COPYREQUEST& request, DirCopyReport& report) {
  COPYSTATE& state = *request.state;
  const WCHAR* mask = request.mask;
  DirTransfer t{request.index, listedEntry(request.index), request.dest, request.name, &report};
  if (!t.e) return CopyResultOf(ERROR_INVALID_PARAMETER);
  Text shellDest;
  if (StepResult r = copyPaths(t, mask, shellDest)) return *r;
  if (StepResult r = copyOntoItself(t, state)) return *r;
  if (int err = rereadSource(t.e, t.source)) return CopyResultOf(err);
  t.src = probe(t.source);
  if (StepResult r = copyByPolicy(t, state, shellDest)) return *r;
  copiedIntoModel(t);
  return {};
}

// One directory move: the transfer, the target as probed, and what the move sets aside or lifts.
struct DirMove : DirTransfer {
  Probe dst;
  bool sameLetter = false;
  bool existing = false;  // a file stands at the target and is to be replaced
  Text aside;             // that file, set aside for the time of the move
  bool liftedRo = false;  // the source's read-only bit was lifted for the move

  // The directory passed over: the progress line counts it; the worker's result Done.
  CopyResult passOver() const {
    if (sameLetter) report->itemDone();
    else report->counted(e->qwSize);
    return {};
  }
};

// The move's paths: the target by the mask, both shown, their lengths checked.
StepResult movePaths(DirMove& m, const WCHAR* mask) {
  m.source = sourcePathOf(m.e, m.name);
  m.targetName = targetNameOf(m.name, mask);
  if (m.targetName.empty()) return CopyResultOf(ERROR_INVALID_NAME);
  m.target = Text(m.dest) + m.targetName;
  m.report->source(m.source);
  m.report->target(m.target);
  if (m.source.size() > 1024) return reportTooLong(*m.report, m.source);
  if (m.target.size() > 1024) return reportTooLong(*m.report, m.target);
  return std::nullopt;
}

// A move into the directory itself or below it is refused (onto itself only Rename Seq goes on).
StepResult moveOntoItself(const DirMove& m, COPYSTATE& state) {
  bool same = false;
  if (!intoItself(m.source, m.target, same) || (same && state.policy == 'R')) return std::nullopt;
  return CopyResult{m.report->ontoItself(state, !same) == StepAnswer::Cancel ? StepAnswer::Cancel : StepAnswer::Done};
}

// The target as it stands: a sequence name past an existing one, or by the policy passed over,
// refused for a directory, or a file to replace.
StepResult sizeUpTarget(DirMove& m, const COPYSTATE& state) {
  m.src = probe(m.source);
  m.dst = probe(m.target);
  m.sameLetter = towupper(m.source[0]) == towupper(m.target[0]);
  if (m.dst.error) return std::nullopt;
  if (state.policy == 'R') {
    m.target = NextDirSequenceTarget(m.target, true);
    m.report->target(m.target);
    m.dst = probe(m.target);
    return std::nullopt;
  }
  if (state.policy == 'V') return m.passOver();
  if (m.dst.fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return CopyResultOf(ERROR_ALREADY_EXISTS);
  if ((state.policy == 'O' || state.policy == 'D') && !policyMet(state.policy, m.src, m.dst)) return m.passOver();
  m.existing = true;
  return std::nullopt;
}

// A protected source the force level does not cover is asked about.
StepResult sourceProtectionCovered(const DirMove& m, COPYSTATE& state) {
  const DWORD sa = m.src.fd.dwFileAttributes;
  const bool sro = sa & FILE_ATTRIBUTE_READONLY, ssh = sa & (FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN);
  if (ForceCovers(state.force, sro, ssh)) return std::nullopt;
  const StepAnswer r = m.report->protectedItem(FORCE_MOVE, m.name, m.targetName.c_str(), sro, ssh, state,
                                               m.dst.error ? 'N' : char(state.policy));
  if (r == StepAnswer::Skip) return m.passOver();
  if (r != StepAnswer::Done) return CopyResult{r};
  return std::nullopt;
}

// A file standing at the target: its protection and the replace question answered, then set
// aside under a temporary name (it goes only once the directory stands in its place, and comes
// back when the move fails).
StepResult setTargetAside(DirMove& m, COPYSTATE& state) {
  if (!m.existing) return std::nullopt;
  const DWORD ta = m.dst.fd.dwFileAttributes;
  const bool tro = ta & FILE_ATTRIBUTE_READONLY, tsh = ta & (FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN);
  bool yes = false;
  if (!ForceCovers(state.force, tro, tsh)) {
    const StepAnswer r = m.report->protectedItem(FORCE_MOVE_TARGET, m.name, m.targetName.c_str(), tro, tsh, state,
                                                 char(state.policy));
    if (r == StepAnswer::Skip) return m.passOver();
    if (r != StepAnswer::Done) return CopyResult{r};
    yes = true;
  }
  if (state.policy == 'N') {
    DIRFILEREC data{};
    (void)qioGetFileInfo(m.target.c_str(), &data);
    int how;
    if (const StepAnswer r = m.report->replace(m.source, m.target, data, state, how); r != StepAnswer::Done)
      return CopyResult{r};
    if (how == 'S') m.report->targetChosen(m.target);
    if (how != 'Y') m.existing = probe(m.target).error == 0;
    yes = true;
  }
  if (!yes && state.policy != 'Y' && state.policy != 'O' && state.policy != 'D') return CopyResult{StepAnswer::Skip};
  if (!m.existing) return std::nullopt;
  (void)qioSetAttributes(m.target.c_str(), FILE_ATTRIBUTE_NORMAL);
  m.aside = parentOfPath(m.target) + u"\\.qdr-aside-" + m.targetName;
  if (DWORD err = qioMovePath(m.target.c_str(), m.aside.c_str())) {
    qioSetFaultPath(m.target.c_str());
    return CopyResultOf(int(err));
  }
  return std::nullopt;
}

// The move itself, the source's read-only bit lifted for it: a rename on one letter (a copy
// and delete across devices or to a remote drive). A failure puts back what can be put back and
// gives its result; 0 when the directory moved.
int moveDirectory(DirMove& m) {
  const DWORD sa = m.src.fd.dwFileAttributes;
  if (sa & FILE_ATTRIBUTE_READONLY) {
    if (!qioSetAttributes(m.source.c_str(), sa & ~FILE_ATTRIBUTE_READONLY)) {
      qioSetFaultPath(m.source.c_str());
      if (!m.aside.empty()) (void)qioMovePath(m.aside.c_str(), m.target.c_str());
      return int(GetLastError());
    }
    m.liftedRo = true;
  }
  int result;
  if (m.sameLetter && !(gnRemoteDrives > 0 && rdrvIsRemotePath(m.source.c_str()))) {
    result = int(qioMovePath(m.source.c_str(), m.target.c_str()));
    if (result == ERROR_NOT_SAME_DEVICE) result = TransferDirectory(true, m.source.c_str(), m.target.c_str(), *m.report);
  } else {
    result = TransferDirectory(true, m.source.c_str(), m.target.c_str(), *m.report);
  }
  if (!result) return 0;
  const auto there = [](const Text& path) { return qioGetAttributes(path.c_str()) != INVALID_FILE_ATTRIBUTES; };
  if (m.liftedRo && there(m.source)) (void)qioSetAttributes(m.source.c_str(), sa);
  // Whatever reached the target stays beside the file it would have replaced.
  if (!m.aside.empty() && !there(m.target)) (void)qioMovePath(m.aside.c_str(), m.target.c_str());
  // A source that could not go whole (a mount left inside it) lost part of its branch.
  if (there(m.source)) {
    forgetBranch(static_cast<SUBDIRINFO*>(m.e));
    EntryParent(m.e)->bChangeBits |= NC_CHANGED;
  }
  qioSetFaultPath(m.source.c_str());
  return transferFailed(result, m.dest, m.target);
}

// The model after a move: on one logged volume the node is relinked under its new parent (its
// entry and those of the directories below it leave the list), else the entry leaves the list
// and the destination is read again. The set-aside file goes and the source's mode comes back.
void movedIntoModel(DirMove& m) {
  if (!m.aside.empty()) (void)qioDeletePath(m.aside.c_str(), false, false);
  if (m.liftedRo) (void)qioSetAttributes(m.target.c_str(), m.src.fd.dwFileAttributes);
  auto* node = static_cast<SUBDIRINFO*>(m.e);
  SUBDIRINFO* parent = EntryParent(m.e);
  SUBDIRINFO* destNode = FindNodeAnyVolume(OpsDirOf(m.dest).c_str());
  if (m.sameLetter && destNode && destNode->fSubdirsLogged && destNode->pdi == node->pdi && !m.aside.size()) {
    const Text below = m.source + u"\\";
    for (LONG i = gView.count - 1; i >= 0; --i) {
      ENTRYHEAD* x = gView.list->apEntries[i];
      WCHAR p[2050];
      if (x == m.e || (x->isDirectory() && GetEntryPath(p, x) && Text(p).compare(0, below.size(), below) == 0))
        RemoveListSlot(i);
    }
    m.e->abPaneFlags[gUi.pane] &= BYTE(~(PF_TAGGED | PF_NOTDONE));
    parent->bChangeBits |= NC_DELETED;
    RelinkMovedNode(node, destNode, m.target);
    rereadBrokenLinks(node);
  } else {
    DropListedDirectory(m.index, 1);
    if (!m.aside.empty() && destNode) forgetReplacedFile(destNode, m.targetName);
    noteTargetInModel(OpsDirOf(m.dest), m.target);
  }
  UpdateDirStatistics();
}

CopyResult moveDir(const COPYREQUEST& request, DirCopyReport& report) {
  COPYSTATE& state = *request.state;
  const WCHAR* mask = request.mask;
  int* moved = request.moved;
  *moved = 0;
  DirMove m;
  m.index = request.index;
  m.e = listedEntry(request.index);
  if (!m.e) return CopyResultOf(ERROR_INVALID_PARAMETER);
  m.dest = request.dest;
  m.name = request.name;
  m.report = &report;
  if (StepResult r = movePaths(m, mask)) return *r;
  if (StepResult r = moveOntoItself(m, state)) return *r;
  if (int err = rereadSource(m.e, m.source)) return CopyResultOf(err);
  if (StepResult r = sizeUpTarget(m, state)) return *r;
  if (!m.existing) {
    if (StepResult r = askConfirmation(report, state)) return *r;
  }
  if (StepResult r = sourceProtectionCovered(m, state)) return *r;
  if (StepResult r = setTargetAside(m, state)) return *r;
  if (int r = moveDirectory(m)) return CopyResultOf(r);
  movedIntoModel(m);
  *moved = 1;
  return {};
}

}  // namespace

CopyResult RunCopyDir(const COPYREQUEST& request, DirCopyReport& report) {
  return request.move ? moveDir(request, report) : copyDir(request, report);
}
