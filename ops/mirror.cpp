// The mirror's worker: the current branch copied to a destination (plain duplicate), kept in step
// One way (what the destination holds beyond the source is deleted) or Two way (the destination
// copied back onto the source afterwards), as the request of its dialog (ops/mirrordialog.cpp) or
// of the graft, which copies a branch through it without prompts, says.
//
// The replace policy of the per-file copy decides which side wins an existing file. A One way
// run deletes only below its destination root, and never reaches through a link there; a stopped
// run deletes nothing and makes no return pass.
#include "ops/mirror.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "core/errorlog.h"
#include "core/logging.h"
#include "core/model.h"
#include "core/options.h"
#include "core/ring.h"
#include "core/startup.h"
#include "core/tree.h"
#include "core/upkeep.h"
#include "fs/faultpath.h"
#include "fs/qio.h"
#include "fs/pathsvc.h"
#include "fs/qnt.h"
#include "fs/scan.h"
#include "ops/copymove.h"
#include "ops/fileops.h"
#include "ops/uphooks.h"
#include "platform/fileapi.h"
#include "platform/winerror.h"
#include "platform/time.h"
#include "platform/wstr.h"
#include "ui/busy.h"
#include "ui/errors.h"
#include "ui/keys.h"
#include "views/filelist.h"


using Text = std::u16string;

namespace {

constexpr BYTE kChangedBit = 0x01, kCreatedBit = 0x02;
constexpr DWORD kProtectBits = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
constexpr ULONGLONG kLeastFileBytes = 65535;
constexpr BYTE kOneWay = 1, kTwoWay = 2, kTwoWayLogged = 3, kReturnPass = 4;

Text withSlash(Text p) {
  if (p.empty() || p.back() != u'\\') p += u'\\';
  return p;
}
Text withoutSlash(Text p) {
  if (p.size() > 3 && p.back() == u'\\') p.pop_back();
  return p;
}

// The node of a directory that is logged with its files read gets the changed bit, its disk the
// changed mark.
void markChanged(const Text& dir) {
  SUBDIRINFO* node = FindNodeAnyVolume(withoutSlash(dir).c_str());
  if (!node || node->bFilesRead != FILES_READ) return;
  node->bChangeBits |= kChangedBit;
  if (node->pdi) node->pdi->bChanged |= 1;
}

// The directories of a logged branch marked as changed on disk are read again, keeping tags.
void rereadChanged(SUBDIRINFO* top) {
  for (SUBDIRINFO* n = top; n; n = NextInBranch(n, top))
    if ((n->bChangeBits & kChangedBit) && n->bFilesRead == FILES_READ) (void)RereadDirKeepTags(n, 1, 0);
}

// A path that exists and is a directory (a link to one counts).
bool isDirectory(const Text& path) {
  const DWORD a = qioGetAttributes(withoutSlash(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}
bool existsOnDisk(const Text& path) { return qioGetAttributes(withoutSlash(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

// Deletes one file or link (or with `folder` an empty directory, or a link or mount root as
// itself) after lifting its protection bits; shows it first.
void deleteOne(const Text& path, DWORD attributes, bool folder, bool& first, MirrorReport& report) {
  report.deleting(path, first);
  first = false;
  if (attributes & kProtectBits) (void)qioSetAttributes(path.c_str(), attributes & ~kProtectBits);
  const DWORD code = qioDeletePath(path.c_str(), false, folder);
  if (code != 0) {
    if (attributes & kProtectBits) (void)qioSetAttributes(path.c_str(), attributes);
    SetLastError(code);
    (void)report.error(WORD(path[0]), int(code));
  }
}

// The listing of a directory without "." and "..".
template <typename Each>
int listDir(const Text& dir, Each each) {
  WIN32_FIND_DATAW fd;
  HANDLE h = qioFindFirstFile((withSlash(dir) + u"*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD e = GetLastError();
    return e == ERROR_FILE_NOT_FOUND || e == ERROR_NO_MORE_FILES ? 0 : int(e ? e : ERROR_PATH_NOT_FOUND);
  }
  int result = 0;
  do {
    const Text name = fd.cFileName;
    if (name == u"." || name == u"..") continue;
    result = each(name, fd.dwFileAttributes);
  } while (result == 0 && qioFindNextFileW(h, &fd));
  (void)qioFindClose(h);
  return result;
}

}  // namespace

MIRRORSCAN ScanMirrorBranch(const SUBDIRINFO* root) {
  MIRRORSCAN s;
  for (const SUBDIRINFO* n = root; n; n = NextInBranch(n, root)) {
    if (n->fBranchReleased || n->bFilesRead != FILES_READ) {
      s.fullyLogged = false;
      if (n->bFilesRead != FILES_READ) continue;
    }
    s.matching += n->anMatchFiles[gUi.pane];
    for (const FILEINFO* f = n->pFiles; f && f->szShortName[0]; ++f) {
      if (IsEntryDeleted(f)) continue;
      s.progressBytes += std::max<ULONGLONG>(f->qwSize, kLeastFileBytes);
      s.bytes += f->qwSize;
      s.largest = std::max<ULONGLONG>(s.largest, f->qwSize);
    }
  }
  return s;
}

namespace {

// Whether `a` is `b` or one of its ancestors, by exact path or by identity of what exists.
bool sameFile(const Text& a, const Text& b) {
  FILEIDENTITY x{}, y{};
  return qioGetFileIdentity(withoutSlash(a).c_str(), &x) == 0 && qioGetFileIdentity(withoutSlash(b).c_str(), &y) == 0 &&
         x == y;
}
bool isAncestorOrSelf(const Text& a, const Text& b) {
  const Text pa = withSlash(a), pb = withSlash(b);
  if (pb.starts_with(pa)) return true;
  // Every existing ancestor of b (b itself included) compared with a by identity.
  for (Text p = withoutSlash(pb);;) {
    if (existsOnDisk(p) && sameFile(p, a)) return true;
    const size_t cut = p.rfind(u'\\');
    if (cut == Text::npos || p.size() <= 3) return false;
    p = cut < 3 ? p.substr(0, 3) : p.substr(0, cut);
  }
}

// The run's settings as the request gave them and as the passes change them.
struct MirrorRun {
  MirrorReport& report;
  bool graft = false;
  BYTE pathMode = 2;
  BYTE toggles = 0;
  BYTE policyIndex = 0;
  BYTE syncMode = 0;
  COPYSTATE state;
  MIRRORSCAN scan;
  MADEFOLDER* made = nullptr;  // graft mode: the first folder the run makes
  int lastAnswer = 0;
  SUBDIRINFO* destNode = nullptr;
  bool walked = false;  // a pass got past its checks and prompts
};

// Where one pass puts the branch: the branch root's paths, the destination, the destination root
// (the destination joined with the root's relative part by the path mode) and where the relative
// part of a node's path begins.
struct PassPlace {
  Text rootPath;
  Text sourcePath;   // the root's path with a backslash past a disk root
  Text destination;  // ends with a backslash
  Text destRoot;
  size_t cut = 0;
};

// The place of a pass of `root` onto `destination` by the run's path mode.
PassPlace placeOfPass(const MirrorRun& m, const SUBDIRINFO* root, const Text& destination) {
  PassPlace p;
  p.rootPath = root->pszFullName;
  p.sourcePath = p.rootPath.size() > 3 ? p.rootPath + u'\\' : p.rootPath;
  p.destination = destination;
  Text relative;
  switch (m.pathMode) {
    case 2:
      p.cut = size_t(root->pszName - root->pszFullName);
      relative = root->wLevel ? Text(root->pszName) : Text();
      if (!root->wLevel) p.cut = 3;
      break;
    case 1:
      p.cut = 3;
      relative = p.rootPath.size() > 3 ? p.rootPath.substr(3) : Text();
      break;
    default:
      p.cut = p.rootPath.size() + (root->wLevel ? 1 : 0);
      break;
  }
  p.destRoot = withoutSlash(destination + relative);
  return p;
}

// A destination with room for the branch's bytes and its largest file (a drive that takes
// removable media is not asked, unless for a graft); false after the refusal.
bool roomForBranch(const MirrorRun& m, const Text& destRoot) {
  const WCHAR driveRoot[] = {destRoot[0], u':', u'\\', 0};
  const UINT type = qioGetDriveTypeW(driveRoot);
  if (!m.graft && (type == DRIVE_REMOVABLE || type == DRIVE_CDROM)) return true;
  // Free space against the branch's bytes, the FAT limit against its largest file.
  DISKSPACE space{};
  ULONGLONG free = ~0ULL;
  const char drive[] = {char(destRoot[0]), ':', '\\', 0};
  const bool spaceKnown = qioGetDiskSpace(drive, &space, &free) == 0;
  const int fat = m.scan.largest ? CheckFatLimit(destRoot.c_str(), m.scan.largest) : 0;
  if ((spaceKnown && free < m.scan.bytes) || fat == ERR_FAT_FILE_TOO_LARGE || fat == ERR_NOT_ENOUGH_SPACE) {
    char text[96];
    std::snprintf(text, sizeof text, "Insufficient disk space (need:%llu/free:%llu)", (unsigned long long)m.scan.bytes,
                  (unsigned long long)(spaceKnown ? free : 0));
    m.report.refused(text);
    return false;
  }
  return true;
}

// The checks of the destination before any prompt: not the branch, not holding it, not inside it
// (but for a return pass), no existing folder for a graft, and room on a disk the first pass
// makes the root on. Looks up the destination root's node. False after a refusal.
bool destinationAccepted(MirrorRun& m, const PassPlace& p, bool firstPass) {
  if (_wcsicmp(p.sourcePath.c_str(), p.destination.c_str()) == 0) {
    m.report.refused("Cannot duplicate to current branch");
    return false;
  }
  // A destination root that holds the branch would lose it to the deletions (no source entry has
  // a counterpart below itself), and one inside the branch would be walked as source.
  if (isAncestorOrSelf(p.destRoot, p.rootPath) ||
      (m.syncMode != 0 && m.syncMode != kReturnPass && isAncestorOrSelf(p.rootPath, p.destRoot))) {
    m.report.refused("Cannot duplicate to current branch");
    return false;
  }
  const bool rootExists = isDirectory(p.destRoot);
  m.destNode = rootExists ? FindNodeAnyVolume(p.destRoot.c_str()) : nullptr;
  if (rootExists && m.graft) {
    m.report.refused("Directory name already exists");
    return false;
  }
  if (!rootExists && !p.destRoot.starts_with(u"\\\\") && firstPass) return roomForBranch(m, p.destRoot);
  return true;
}

// The replace policy's letter from the policy index, or asked for (index 4): false on Esc.
bool policyChosen(MirrorRun& m) {
  constexpr BYTE kLetters[] = {'O', 'D', 'Y', 'V'};
  if (m.policyIndex < 4) {
    m.state.policy = kLetters[m.policyIndex];
    return true;
  }
  return m.report.askPolicy(&m.state.policy, &m.state.force);
}

// The cautions of a synchronising first pass: false when not answered Y. A Two way run onto a
// destination branch that is not fully read may have it read whole first.
bool syncConfirmed(MirrorRun& m, bool firstPass) {
  if (!firstPass || (m.syncMode != kOneWay && m.syncMode != kTwoWay && m.syncMode != kTwoWayLogged)) return true;
  if (m.syncMode == kOneWay) return m.report.confirmed(MirrorQuestion::OneWay);
  if (!m.destNode) {
    m.syncMode = kTwoWayLogged;
    return true;
  }
  if (!m.report.confirmed(MirrorQuestion::TwoWay)) return false;
  bool unread = false;
  for (const SUBDIRINFO* n = m.destNode; n && !unread; n = NextInBranch(n, m.destNode))
    unread = n->bFilesRead != FILES_READ;
  if (unread && m.report.confirmed(MirrorQuestion::LogDestination)) m.syncMode = kTwoWayLogged;
  return true;
}

// The run's labels, and in the Full path mode the branch root's ancestors made under the
// destination: false when that failed.
bool fullPathMade(const MirrorRun& m, const PassPlace& p) {
  m.report.copying();
  return !(m.pathMode == 1 && MirrorMakeFullPath(p.sourcePath.c_str(), p.destination.c_str(), m.toggles) > 0);
}

// Busy mode, the progress line of the first pass and the error log's header.
void beginWalk(MirrorRun& m, bool firstPass) {
  m.report.walkBegins(firstPass, m.scan.progressBytes);
  m.walked = true;
  ErrorLog(0, m.scan.matching, 0, "Mirror", u"");
}

// What the walk of a pass leaves to its end.
struct PassWalk {
  bool rootExisted = false, stopped = false;
  // The target directories that stood before the run, with their sources: a One way run deletes
  // their extra files once the whole walk is done, so that a stopped run deletes nothing.
  std::vector<std::pair<Text, Text>> existing;
  bool ownDisk = false;  // the copies go onto the branch's own disk
  ULONGLONG figuresReadAt = 0;
};

// The target directory of one node: its path with a trailing backslash, and its part below the
// destination.
struct NodeTarget {
  WCHAR path[QDR_MAX_PATH + 2] = {};
  WCHAR rel[QDR_MAX_PATH + 2] = {};
};

// The free space of the branch's own disk read again into the panel.
void showOwnDiskFigures(const MirrorRun& m, SUBDIRINFO* root, PassWalk& w) {
  (void)ReadVolumeInfo(root->pdi);
  m.report.diskFigures();
  w.figuresReadAt = GetTickCount64();
}

// Makes (or finds) gView.psi's target directory, with its errors reported and a retry made
// again: the directory maker's result.
int makeNodeTarget(MirrorRun& m, const SUBDIRINFO* root, const PassPlace& p, NodeTarget& t) {
  int made;
  for (;;) {
    m.lastAnswer = 0;
    made = MirrorMakeTargetDir(root, t.path, p.destination.c_str(), t.rel, p.cut, m.pathMode, m.toggles);
    if (made == ERROR_CANCELLED) break;
    if (made == ERROR_PATH_NOT_FOUND) m.lastAnswer = m.report.fault(WORD(qioFaultPath()[0]), ERROR_PATH_NOT_FOUND);
    else if (made > 0) m.lastAnswer = gnLastErrorAnswer;
    if (made <= 0 || m.lastAnswer != ERR_ANSWER_RETRY) break;
  }
  return made;
}

// Copies the files of node `n` into its target directory, each error answered: true when the
// run was stopped.
bool copyNodeFiles(MirrorRun& m, SUBDIRINFO* n, const SUBDIRINFO* root, const PassPlace& p, NodeTarget& t) {
  bool stopped = false;
  const size_t slots = n->pFiles ? FileArraySlots(n->pFiles) : 0;
  for (size_t i = 0; i < slots && m.lastAnswer != ERR_ANSWER_CANCEL; ++i) {
    if (m.report.stopAsked()) return true;
    FILEINFO* f = &n->pFiles[i];
    if (IsEntryDeleted(f)) continue;
    WCHAR name[MAX_NAME_CHARS + 1];
    GetEntryDisplayName(name, f);
    KEYCODE redraw = 0;
    const CopyResult copied = CopyOneFile(LONG(i), t.path, name, u"*.*", m.state, &redraw);
    // A target path too long answered Retry has no new name to ask for here: its error is reported.
    const int code = copied.answer == StepAnswer::AskNewName ? ERROR_FILENAME_EXCED_RANGE : int(WORD(copied.error));
    int answer = code ? code : ReporterAnswerOf(copied.answer);
    if (code != 0) {
      answer = 0;
      if (m.graft && code == ERROR_FILE_NOT_FOUND) answer = m.report.fault(WORD(t.path[0]), code);
      if (!m.graft || code != ERROR_FILE_NOT_FOUND ||
          (answer != ERR_ANSWER_RETRY && answer != ERR_ANSWER_NEXT && answer != ERR_ANSWER_SKIP && answer != ERR_ANSWER_CANCEL))
        answer = m.report.fault(0, code);
      m.report.redrawProgress();
    }
    m.lastAnswer = answer;
    if (m.graft && (answer == ERR_ANSWER_NEXT || answer == ERR_ANSWER_SKIP)) f->abPaneFlags[gUi.pane] |= PF_KEEP;
    if (answer == ERR_ANSWER_RETRY) {
      --i;  // the same file again
    } else if (answer == ERR_ANSWER_NEXT && (code == ERROR_DISK_FULL || code == ERR_NOT_ENOUGH_SPACE)) {
      // The medium may have been changed: its directory again, then the same file.
      if (MirrorMakeTargetDir(root, t.path, p.destination.c_str(), t.rel, p.cut, m.pathMode, m.toggles) > 0)
        uiRaiseAbort();
      else
        --i;
    } else if (answer == ERR_ANSWER_CANCEL) {
      stopped = true;
    }
  }
  return stopped;
}

// A directory this run made takes its source's times.
void takeSourceTimes(const SUBDIRINFO* n, const NodeTarget& t) {
  FILETIME written{}, created{}, accessed{};
  if (!qioGetFileTimes(n->pszFullName, &written, &created, &accessed)) return;
  const Text target = withoutSlash(t.path);
  (void)SetEntryTimes(ENTRYTIME_WRITTEN, target.c_str(), written);
  (void)SetEntryTimes(ENTRYTIME_ACCESSED, target.c_str(), accessed);
  (void)SetEntryTimes(ENTRYTIME_CREATED, target.c_str(), created);
}

// One node of the walk: its target directory, its files, the made directory's times and the
// own disk's figures.
void walkNode(MirrorRun& m, SUBDIRINFO* n, SUBDIRINFO* root, const PassPlace& p, PassWalk& w) {
  SetCurrentDir(n);
  NodeTarget t;
  const int made = makeNodeTarget(m, root, p, t);
  if (n == root) w.rootExisted = made == -1;
  if (made == ERROR_CANCELLED || m.lastAnswer == ERR_ANSWER_CANCEL) {
    w.stopped = true;
    return;
  }
  if (made > 0) return;
  if (m.graft && made == 0 && m.made && m.made->path.empty())
    (void)qioRecordMadeFolder(withoutSlash(t.path).c_str(), m.made);
  if (m.syncMode == kOneWay && made == -1) w.existing.push_back({withSlash(n->pszFullName), t.path});
  (void)RefreshTargetDir(t.path, 0, nullptr, nullptr, 0, nullptr, 0);
  m.report.directory(n->pszFullName, t.path);
  if (copyNodeFiles(m, n, root, p, t)) w.stopped = true;
  if (made == 0) takeSourceTimes(n, t);
  // Copies onto the branch's own disk take its free space: the panel follows it as the walk
  // goes (at most twice a second: reading a volume's figures is not free) and at its end.
  if (w.ownDisk && GetTickCount64() - w.figuresReadAt >= 500) showOwnDiskFigures(m, root, w);
}

// The walk over the branch's nodes in pre-order (the folders this run made passed over, but for a
// graft), with the current node and the file list put back at its end.
PassWalk walkBranch(MirrorRun& m, SUBDIRINFO* root, const PassPlace& p) {
  const VIEWSTATE saved = gView;
  SetViewList(nullptr, 0);  // the per-file copy takes its entries from the current node's array
  PassWalk w;
  w.ownDisk = root->pdi && towupper(p.destination[0]) == towupper(WCHAR(root->pdi->cDrive)) && !gUi.split;
  w.figuresReadAt = GetTickCount64();
  for (SUBDIRINFO* n = root; n && !w.stopped; n = NextInBranch(n, root)) {
    if (n != root && (n->bChangeBits & kCreatedBit) && !m.graft) continue;
    walkNode(m, n, root, p, w);
  }
  if (w.ownDisk) showOwnDiskFigures(m, root, w);
  SetCurrentDir(saved.psi);
  SetViewList(saved.list, saved.count);
  return w;
}

// A One way run's deletions of what the source lacks: the extra files of the directories that
// stood, then the extra tree; the destination's logged branch follows (its directories merged
// again, and the files of every directory that lost some read again).
void deleteWhatSourceLacks(MirrorRun& m, const PassPlace& p, const PassWalk& w) {
  m.report.syncBegins();
  for (const auto& [sourceDir, targetDir] : w.existing)
    if (MirrorDeleteExtraFiles(sourceDir.c_str(), targetDir.c_str(), m.report) == ERROR_CANCELLED) break;
  const Text destRoot = withSlash(p.destRoot);
  (void)MirrorDeleteExtraTree(withSlash(p.rootPath).c_str(), destRoot.c_str(), destRoot.size(), m.report);
  m.destNode = FindNodeAnyVolume(p.destRoot.c_str());
  if (m.destNode && m.destNode->bFilesRead == FILES_READ) (void)qioReadNewDir(m.destNode, 1, 1);
  m.destNode = FindNodeAnyVolume(p.destRoot.c_str());
  rereadChanged(m.destNode);
}

// The end of a pass: a stopped run deletes nothing and makes no return pass; the destination's
// logged branch drops the marks of the run and reads its changed directories again; a One way
// run deletes what the source lacks. 1 done, ERROR_CANCELLED stopped.
int finishPass(MirrorRun& m, const PassPlace& p, const PassWalk& w) {
  int result = 1;
  if (gfAbort || w.stopped || m.lastAnswer == ERR_ANSWER_CANCEL) {
    uiClearAbort();
    result = ERROR_CANCELLED;
    m.syncMode = 0;
  }
  m.destNode = FindNodeAnyVolume(p.destRoot.c_str());
  if (m.destNode) {
    for (SUBDIRINFO* n = m.destNode; n; n = NextInBranch(n, m.destNode)) n->bChangeBits &= BYTE(~kCreatedBit);
    rereadChanged(m.destNode);
  }
  if (m.syncMode == kOneWay && w.rootExisted) deleteWhatSourceLacks(m, p, w);
  if (!w.rootExisted && m.syncMode != kReturnPass && (m.syncMode == kTwoWay || m.syncMode == kTwoWayLogged))
    m.syncMode = 0;  // a destination made by this run has nothing to give back
  m.report.walkEnds();
  return result;
}

// One pass over the branch below `root` onto `destination` (ending with a backslash): 0 refused
// or left in a prompt, 1 done, ERROR_CANCELLED stopped.
int runPass(MirrorRun& m, SUBDIRINFO* root, const Text& destination, bool firstPass) {
  const PassPlace p = placeOfPass(m, root, destination);
  if (!destinationAccepted(m, p, firstPass) || !policyChosen(m) || !syncConfirmed(m, firstPass) || !fullPathMade(m, p))
    return 0;
  beginWalk(m, firstPass);
  const PassWalk w = walkBranch(m, root, p);
  return finishPass(m, p, w);
}

// The return pass of a Two way run: the destination branch copied back onto the source.
int returnPass(MirrorRun& m, const Text& sourceRootPath, const Text& destRoot, WORD* pBarColumn, WORD* pBarRow,
               WORD* pLeft, LONG* pFirst, DISKINFO*& added) {
  if (!m.destNode) {
    const WCHAR letter = destRoot[0];
    if (gOpsUpHooks.mirrorTreespec) {
      if (gOpsUpHooks.mirrorTreespec(pBarRow, pBarColumn, int(*pLeft), pFirst, destRoot.c_str()) == KEY_ESC)
        m.lastAnswer = 0;
    } else if (!FindVolumeByLetter(letter)) {
      DISKINFO* pdi = nullptr;
      if (AddVolume(letter, 1, &pdi, 1) == 0 && pdi) {
        added = pdi;
        (void)LogVolume(0);
      }
    }
    m.destNode = FindNodeAnyVolume(destRoot.c_str());
  }
  if (!m.destNode) return 1;
  if (m.syncMode == kTwoWayLogged) {
    // The branch is read on the destination's disk: it is the current one for the call.
    SUBDIRINFO* const saved = gView.psi;
    DISKINFO* const savedDisk = gView.pdi;
    SetCurrentDir(m.destNode);
    SetCurrentDisk(m.destNode->pdi);
    (void)LogUnloggedBranches();
    SetCurrentDir(saved);
    SetCurrentDisk(savedDisk);
  }
  m.pathMode = 3;
  m.syncMode = kReturnPass;
  m.report.firstPassEnds();
  const Text back = withSlash(sourceRootPath);
  return runPass(m, m.destNode, back, false);
}

// A pass's result as the command's: 1 done, ERROR_CANCELLED stopped, 0 refused or nothing to do.
CmdResult passResult(int result) {
  if (result == 1) return CmdDone();
  return result == ERROR_CANCELLED ? CmdCancelled() : CmdSkipped();
}

}  // namespace

int MirrorMakeTargetDir(const SUBDIRINFO* branchRoot, WCHAR* target, const WCHAR* destination, WCHAR* relative,
                        size_t cut, BYTE pathMode, BYTE toggles) {
  const SUBDIRINFO* node = gView.psi;
  const DWORD source = qioGetAttributes(node->pszFullName);
  if (source == INVALID_FILE_ATTRIBUTES) {
    qioSetFaultPath(node->pszFullName);
    return 3;
  }
  const Text full = node->pszFullName;
  Text rel;
  if (node->wLevel == 0 && pathMode != 2) rel.clear();
  else if (pathMode == 1) rel = full.size() > 3 ? full.substr(3) : Text();
  else if (pathMode == 3 && node == branchRoot) rel.clear();
  else rel = full.size() > cut ? full.substr(cut) : Text();
  wcscpy(relative, rel.c_str());
  const Text dest = destination;
  const Text targetDir = rel.empty() ? withoutSlash(dest) : withSlash(dest) + rel;
  int result = -1;
  if (!rel.empty()) {
    // Making a child changes its parent's written time: the parent's own is put back.
    const Text parent = targetDir.substr(0, targetDir.rfind(u'\\'));
    FILETIME parentWritten{};
    const bool parentKnown = withSlash(parent) != withSlash(dest) && isDirectory(parent) &&
                             qioGetFileTimes(parent.c_str(), &parentWritten, nullptr, nullptr);
    const LONG made = MakeDirectoryPath(withSlash(dest).c_str(), rel.c_str(), 1);
    if (made > 0) return int(made);
    result = made == 0 ? 0 : -1;
    if (parentKnown && result == 0) (void)SetEntryTimes(ENTRYTIME_WRITTEN, parent.c_str(), parentWritten);
  } else if (!isDirectory(targetDir)) {
    const LONG made = MakeDirectoryPath(withSlash(dest).c_str(), nullptr, 1);
    if (made > 0) return int(made);
    result = made == 0 ? 0 : -1;
  }
  if (SUBDIRINFO* t = FindNodeAnyVolume(targetDir.c_str())) t->bChangeBits |= kCreatedBit;
  // The target's attributes: read-only and archive by the toggles or from the source, and the
  // source's system and hidden bits.
  const DWORD current = qioGetAttributes(targetDir.c_str());
  if (current != INVALID_FILE_ATTRIBUTES && rel.size()) {
    const int archive = toggles & 0x0F, readOnly = (toggles >> 4) & 0x03;
    DWORD want = current;
    if (readOnly == 1) want &= ~DWORD(FILE_ATTRIBUTE_READONLY);
    else if (readOnly == 2 || (source & FILE_ATTRIBUTE_READONLY)) want |= FILE_ATTRIBUTE_READONLY;
    if (archive == 1) want &= ~DWORD(FILE_ATTRIBUTE_ARCHIVE);
    else if (archive == 2 || (source & FILE_ATTRIBUTE_ARCHIVE)) want |= FILE_ATTRIBUTE_ARCHIVE;
    want |= source & (FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN);
    if (want != current && qioSetAttributes(targetDir.c_str(), want)) {
      if (SUBDIRINFO* t = FindNodeAnyVolume(targetDir.c_str())) t->wAttrib = WORD(want);
    }
  }
  wcscpy(target, withSlash(targetDir).c_str());
  return result;
}

int MirrorMakeFullPath(const WCHAR* sourcePath, const WCHAR* destination, BYTE toggles) {
  SUBDIRINFO* const saved = gView.psi;
  const Text source = withoutSlash(sourcePath);
  Text previousMade;
  Text previousSource;
  int result = -1;
  for (size_t at = source.find(u'\\', 3); ; at = source.find(u'\\', at + 1)) {
    const Text ancestor = at == Text::npos ? source : source.substr(0, at);
    if (at == Text::npos) break;  // the branch root itself is the walk's first node
    SUBDIRINFO* node = FindNodeAnyVolume(ancestor.c_str());
    if (!node) break;
    SetCurrentDir(node);
    WCHAR target[QDR_MAX_PATH + 2], rel[QDR_MAX_PATH + 2];
    result = MirrorMakeTargetDir(nullptr, target, destination, rel, 0, 1, toggles);
    if (result > 0) break;
    if (!previousMade.empty()) {
      FILETIME w{}, c{}, a{};
      if (qioGetFileTimes(previousSource.c_str(), &w, &c, &a)) (void)SetEntryTimes(ENTRYTIME_WRITTEN, previousMade.c_str(), w);
    }
    previousMade = result == 0 ? withoutSlash(target) : Text();
    previousSource = ancestor;
  }
  SetCurrentDir(saved);
  return result;
}

int MirrorDeleteExtraFiles(const WCHAR* sourceDir, const WCHAR* destDir, MirrorReport& report) {
  const Text source = withSlash(sourceDir), dest = withSlash(destDir);
  bool first = true, stopped = false;
  const int listed = listDir(dest, [&](const Text& name, DWORD attributes) -> int {
    if (report.stopAsked()) {
      stopped = true;
      return ERROR_CANCELLED;
    }
    // Directories (and links to them) are the tree deletion's.
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return 0;
    if (existsOnDisk(source + name)) return 0;
    deleteOne(dest + name, attributes, false, first, report);
    markChanged(dest);
    return 0;
  });
  if (stopped) return ERROR_CANCELLED;
  if (listed != 0) {
    (void)report.error(WORD(dest[0]), listed);
    return listed;
  }
  return 0;
}

int MirrorDeleteExtraTree(const WCHAR* sourceRoot, const WCHAR* destDir, size_t destRootLength, MirrorReport& report) {
  const Text source = withSlash(sourceRoot), dest = withSlash(destDir);
  const Text counterpart = source + dest.substr(std::min(destRootLength, dest.size()));
  bool first = true;
  int result = listDir(dest, [&](const Text& name, DWORD attributes) -> int {
    if (report.stopAsked()) return ERROR_CANCELLED;
    const Text path = dest + name;
    const bool there = existsOnDisk(counterpart + name);
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      // A link or another mount's root: never entered; removed as itself when the source has
      // nothing of that name.
      if (!there) {
        deleteOne(path, attributes, (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0, first, report);
        markChanged(dest);
      }
      return 0;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return MirrorDeleteExtraTree(sourceRoot, (path + u'\\').c_str(), destRootLength, report);
    if (!there) {
      deleteOne(path, attributes, false, first, report);
      markChanged(dest);
    }
    return 0;
  });
  if (result == 0 && dest.size() > destRootLength && !existsOnDisk(counterpart)) {
    const Text self = withoutSlash(dest);
    deleteOne(self, qioGetAttributes(self.c_str()), true, first, report);
    if (existsOnDisk(self)) result = int(GetLastError() ? GetLastError() : ERROR_DIR_NOT_EMPTY);
    markChanged(self.substr(0, self.rfind(u'\\') + 1));
  }
  return result;
}

CmdResult RunMirror(const MIRRORREQUEST& request, MirrorReport& report) {
  SUBDIRINFO* const root = request.root;
  MirrorRun m{report};
  m.graft = request.graft;
  m.scan = request.scan;
  m.state.force = request.force;
  m.toggles = request.toggles;
  m.policyIndex = request.policyIndex;
  m.syncMode = request.syncMode;
  m.pathMode = request.pathMode;
  m.made = request.made;
  const Text& dest = request.destination;

  DISKINFO* added = nullptr;
  const Text sourceRootPath = root->pszFullName;
  int result = runPass(m, root, dest, true);
  if (result == 1 && (m.syncMode == kTwoWay || m.syncMode == kTwoWayLogged)) {
    // The destination root of the first pass.
    const Text full = root->pszFullName;
    Text relative = m.pathMode == 1 ? (full.size() > 3 ? full.substr(3) : Text())
                    : m.pathMode == 2 && root->wLevel ? Text(root->pszName)
                                                      : Text();
    const Text destRoot = withoutSlash(dest + relative);
    result = returnPass(m, sourceRootPath, destRoot, request.pBarColumn, request.pBarRow, request.pLeft,
                        request.pFirst, added);
  }

  if (added) (void)ReleaseVolume(added);
  SetCurrentDisk(request.disk);
  if (DISKINFO* other = FindVolumeByLetter(dest[0]); other && other != gView.pdi) (void)ReadVolumeInfo(other);
  report.runEnds(m.walked);
  if (m.walked) ErrorLog(2, 0, 0, "Mirror", nullptr);
  SetCurrentDir(root);
  return passResult(result);
}
