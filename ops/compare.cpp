// The compare's worker: the entries of the current side that meet the chosen criteria against
// their partner of the same name on the other side are tagged, for the directory-list compare or
// the branch compare as their dialog (ops/comparedialog.cpp) gathered them. Nothing on disk
// changes, and the logged tree stays as it was: a directory that is not logged is read into
// temporary records only.
#include "ops/compare.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/filelist.h"
#include "core/logging.h"
#include "core/model.h"
#include "core/options.h"
#include "core/tree.h"
#include "core/upkeep.h"
#include "fs/packdate.h"
#include "fs/qnt.h"
#include "fs/readdir.h"
#include "fs/scan.h"
#include "ops/bytecompare.h"
#include "platform/winerror.h"
#include "platform/textcompare.h"
#include "platform/time.h"
#include "platform/wstr.h"
#include "settings/options.h"
#include "ui/busy.h"
#include "ui/screen.h"
#include "views/filelist.h"
#include "views/tagging.h"

WCHAR gszLastCompareRoot[PATH_BUFFER_CHARS];

void ForgetCompareRoot() { gszLastCompareRoot[0] = 0; }

using Text = std::u16string;

namespace {

// ---- The two sides ----

struct Named {
  std::u16string_view name;
  ENTRYHEAD* entry;
  size_t order;  // the place on its side: the first of equal names is the partner
};

std::u16string_view nameOf(const ENTRYHEAD* e, EntryNameBuf& scratch) {
  if (e->isDirectory() && EntryParent(e) != e) return static_cast<const SUBDIRINFO*>(e)->pszName;
  return EntryNameView(e, scratch);
}

int compareNames(std::u16string_view a, std::u16string_view b, bool noCase) {
  if (noCase) {
    return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(), int(a.size()), b.data(), int(b.size())) -
           CSTR_EQUAL;
  }
  return a.compare(b) < 0 ? -1 : a == b ? 0 : 1;
}

// The other side sorted by name, so that each entry's partner is found by a binary search: the
// first entry of the other side (in its own order) whose name equals.
class Partners {
 public:
  Partners(const std::vector<ENTRYHEAD*>& entries, bool noCase) : noCase_(noCase) {
    names_.reserve(entries.size());
    scratch_.resize(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) names_.push_back({nameOf(entries[i], scratch_[i]), entries[i], i});
    std::stable_sort(names_.begin(), names_.end(),
                     [&](const Named& a, const Named& b) { return compareNames(a.name, b.name, noCase_) < 0; });
  }
  ENTRYHEAD* find(const ENTRYHEAD* e) const {
    EntryNameBuf scratch;
    const std::u16string_view name = nameOf(e, scratch);
    auto it = std::lower_bound(names_.begin(), names_.end(), name,
                               [&](const Named& a, std::u16string_view n) { return compareNames(a.name, n, noCase_) < 0; });
    return it != names_.end() && compareNames(it->name, name, noCase_) == 0 ? it->entry : nullptr;
  }

 private:
  bool noCase_;
  std::vector<EntryNameBuf> scratch_;
  std::vector<Named> names_;
};

std::vector<ENTRYHEAD*> filesOf(const SUBDIRINFO* node, int onlyMatching) {
  std::vector<ENTRYHEAD*> out;
  for (FILEINFO* f = node->pFiles; f && f->szShortName[0]; ++f) {
    if (IsEntryDeleted(f)) continue;
    if (onlyMatching && !(f->abPaneFlags[gUi.pane] & PF_MATCH)) continue;
    out.push_back(f);
  }
  return out;
}

std::vector<ENTRYHEAD*> subdirsOf(const SUBDIRINFO* node) {
  std::vector<ENTRYHEAD*> out;
  for (SUBDIRINFO* c = node->psiChild; c && c->wLevel == node->wLevel + 1; c = c->psiNext) out.push_back(c);
  return out;
}

// A directory that is not logged, read into records of its own and freed with this holder: a
// scratch disk whose root is the directory, so that the pane's filter marks its files.
class ScratchDir {
 public:
  explicit ScratchDir(const Text& path) : disk_(std::make_unique<DISKINFO>()) {
    node_ = NewDirNode(path);
    node_->wLevel = 1;
    node_->psiParent = node_;
    node_->pdi = disk_.get();
    node_->fShown = 1;
    disk_->cDrive = BYTE(towupper(path[0]));
    disk_->psiRoot = node_;
  }
  // Its records go without the heap's compaction that releasing a volume ends with: a branch
  // compare frees one of these per directory.
  ~ScratchDir() {
    for (SUBDIRINFO* n = NextInBranch(node_, node_); n;) {
      SUBDIRINFO* next = NextInBranch(n, node_);
      FreeDirNode(n);
      n = next;
    }
    FreeDirNode(node_);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  SUBDIRINFO* node() const { return node_; }
  DISKINFO* disk() const { return disk_.get(); }

 private:
  std::unique_ptr<DISKINFO> disk_;
  SUBDIRINFO* node_ = nullptr;
};

// ---- One entry ----

struct Run {
  CompareReport& report;
  COMPAREOPTIONS o;
  bool dirEntries = false;
  bool tagged = false;      // something was tagged in this run
  bool cancelled = false;   // a byte compare was left with Esc
  bool showEachTag = false; // the statistics follow the tags (the directory-list compare)
  ULONGLONG shownAt = 0;    // when they were last drawn for a tag
};

QWORD sizeOf(const ENTRYHEAD* e, bool dirEntries) {
  if (!dirEntries) return e->qwSize;
  WCHAR path[QDR_MAX_PATH + 2];
  return GetEntryPath(path, e) ? qioDirFilesSize(path) : 0;
}

// An entry's path as the file wrappers take it.
Text longForm(const ENTRYHEAD* e) {
  WCHAR path[QDR_MAX_PATH + 2];
  if (!GetEntryPath(path, e)) return Text();
  const Text p = path;
  return p.starts_with(u"\\\\") ? p : u"\\\\?\\" + p;
}

int stampOrder(const ENTRYHEAD* a, const ENTRYHEAD* b) {
  return qioCompareStampsConfigured(&a->stWritten, &b->stWritten);
}

// Whether entry e of the current side is to be tagged against its partner p (null: none). A byte
// compare left with Esc sets run.cancelled and tags nothing.
bool decide(Run& run, const ENTRYHEAD* e, const ENTRYHEAD* p) {
  const COMPAREOPTIONS& o = run.o;
  if (!p) return o.fUnique && o.bIdentical != 4;
  if (o.bIdentical == 4) return true;
  const bool needSizes = o.bIdentical == 1 || o.bIdentical == 3 || o.bSize || o.bBinary;
  const LONGLONG sE = needSizes ? LONGLONG(sizeOf(e, run.dirEntries)) : 0;
  const LONGLONG sP = needSizes ? LONGLONG(sizeOf(p, run.dirEntries)) : 0;
  const bool timed = o.bIdentical || o.fNewer || o.fOlder;
  const int t = timed ? stampOrder(e, p) : 0;
  bool tag = (o.bIdentical == 1 && t == 0 && sE == sP) || (o.bIdentical == 2 && t == 0) ||
             (o.bIdentical == 3 && sE == sP) || (o.fNewer && t == 1) || (o.fOlder && t == -1) ||
             (o.bSize == 1 && sE != sP) || (o.bSize == 2 && sE < sP) || (o.bSize == 3 && sE > sP);
  if (!o.bBinary) return tag;
  if (timed && !tag) return false;
  if (sE != sP) return o.bBinary == 2;
  const int r = CompareFileBytes(longForm(e).c_str(), longForm(p).c_str(), run.report.byteCompare(),
                               run.dirEntries ? -1 : sE);
  if (r == COMPARE_CANCELLED) {
    run.cancelled = true;
    return false;
  }
  return o.bBinary == 1 ? r == COMPARE_EQUAL : r != COMPARE_EQUAL;
}

// Decides every slot of the current list against the other side; false when the user stopped
// between entries.
bool compareList(Run& run, const std::vector<ENTRYHEAD*>& other, bool countEach) {
  const Partners partners(other, run.o.fIgnoreCase != 0);
  for (LONG i = 0; i < gView.count && gView.list; ++i) {
    if (run.report.stopAsked()) return false;
    ENTRYHEAD* e = gView.list->apEntries[i];
    if (countEach) run.report.itemDone();
    const ENTRYHEAD* p = partners.find(e);
    const bool readBytes = run.o.bBinary && p && run.o.bIdentical != 4;
    const bool tag = decide(run, e, p);
    if (run.cancelled) return true;
    if (run.o.bBinary && !(readBytes && e->qwSize == p->qwSize)) run.report.bytesDone(LONGLONG(e->qwSize));
    if (tag && !IsTagged(e, gUi.pane)) {
      TagEntry(nullptr, i);
      run.tagged = true;
      // At most ten times a second: a panel of directory entries is summed over their branch.
      if (run.showEachTag && GetTickCount64() - run.shownAt >= 100) {
        run.report.listFigures();
        run.shownAt = GetTickCount64();
      }
    }
  }
  return true;
}

// How a run that went on past its prompt ended: done when it tagged something; else cancelled
// when it was stopped, skipped when nothing matched.
CmdResult runEnded(const Run& run, bool stopped) {
  if (run.tagged) return CmdDone();
  return stopped ? CmdCancelled() : CmdSkipped();
}

// How a directory-list compare ends whose other directory could not be read, by the reader's code:
// failed when access was denied, skipped when the directory was passed over, else cancelled.
CmdResult otherUnread(int read) {
  if (read == -5) return CmdFailed(ERROR_ACCESS_DENIED);
  return read == -2 ? CmdSkipped() : CmdCancelled();
}

enum class DirOutcome { Done, Retry, Stop };

// One directory n of the branch against the one at the same place below the other root.
DirOutcome compareBranchDir(Run& run, SUBDIRINFO* n, const Text& otherRoot, size_t cut) {
  if (run.report.stopAsked()) return DirOutcome::Stop;
  Text otherPath = otherRoot;
  if (wcslen(n->pszFullName) > cut) {
    if (otherPath.size() > 3) otherPath += u'\\';
    otherPath += Text(n->pszFullName + cut);
  }
  std::unique_ptr<ScratchDir> scratch;
  std::vector<ENTRYHEAD*> other;
  SUBDIRINFO* found = FindNodeAnyVolume(otherPath.c_str());
  if (found && found->bFilesRead == FILES_READ) {
    other = filesOf(found, 1);
  } else {
    const DWORD attributes = qioGetAttributes(otherPath.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      scratch = std::make_unique<ScratchDir>(otherPath);
      const int read = qReadDir(scratch->disk(), scratch->node());
      // An access-denied directory counts as an empty other side; another failure asks whether
      // to cancel, and No reads the same directory again.
      if (read < 0 && read != -5) {
        uiRaiseAbort();
        return run.report.stopAsked() ? DirOutcome::Stop : DirOutcome::Retry;
      }
      if (read >= 0) {
        RecountVolume(scratch->disk());
        other = filesOf(scratch->node(), 1);
      }
    }
  }
  SetCurrentDir(n);
  BuildDirFileList(FALSE);
  const bool before = run.tagged;
  run.tagged = false;
  const bool finished = compareList(run, other, !run.o.bBinary);
  run.cancelled = false;  // Esc in a byte compare ends this directory only
  if (run.tagged) run.report.diskFigures();
  run.tagged = run.tagged || before;
  FreeFileList();
  return finished ? DirOutcome::Done : DirOutcome::Stop;
}

QWORD matchingBytes(const SUBDIRINFO* node) { return node->aqwMatchBytes[gUi.pane]; }

// The directory-list compare: the other side read, the list decided against it.
CmdResult compareDirList(const COMPAREREQUEST& request, CompareReport& report) {
  SUBDIRINFO* const current = request.current;
  const Text& otherPath = request.other;
  const bool dirEntries = request.dirEntries;
  Run run{report};
  run.o = request.options;
  run.dirEntries = dirEntries;
  run.showEachTag = true;
  // The other side: a logged node read as it is, else temporary records.
  std::unique_ptr<ScratchDir> scratch;
  std::vector<ENTRYHEAD*> other;
  SUBDIRINFO* found = FindNodeAnyVolume(otherPath.c_str());
  int read = 0;  // the other directory's reader code, negative when it could not be read
  if (!dirEntries) {
    if (found && found->bFilesRead == FILES_READ) {
      other = filesOf(found, 0);
    } else {
      scratch = std::make_unique<ScratchDir>(otherPath);
      read = qReadDir(scratch->disk(), scratch->node());
      if (read >= 0) other = filesOf(scratch->node(), 0);
    }
  } else if (found && found->fSubdirsLogged) {
    other = subdirsOf(found);
  } else {
    scratch = std::make_unique<ScratchDir>(otherPath);
    scratch->node()->fSubdirsLogged = 1;
    report.busy(true);
    if (qioMergeNodeSubdirs(scratch->node()) == 1 && scratch->node()->psiChild) RethreadBranch(scratch->node());
    report.busy(false);
    other = subdirsOf(scratch->node());
  }

  bool finished = true;
  if (read >= 0) {
    SUBDIRINFO* const saved = gView.psi;
    SetCurrentDir(current);
    const bool ownList = gView.list == nullptr;
    if (ownList) BuildDirFileList(FALSE);
    report.begins(run.o.bBinary ? LONGLONG(matchingBytes(current)) : gView.count);
    finished = compareList(run, other, !run.o.bBinary);
    if (run.tagged) report.listFigures();
    if (ownList) FreeFileList();
    SetCurrentDir(saved);
    report.ends(run.o.bBinary && finished && !run.cancelled);
  }
  if (read < 0) return otherUnread(read);
  return runEnded(run, !finished || run.cancelled);
}

// The branch compare: each logged directory of the branch against its place below the other root.
CmdResult compareBranch(const COMPAREREQUEST& request, CompareReport& report) {
  SUBDIRINFO* const root = request.current;
  const Text& otherRoot = request.other;
  Run run{report};
  run.o = request.options;
  const WORD savedMethod = gwLogMethod, savedView = gaUiPane[gUi.pane].viewMode;
  const VIEWSTATE saved = gView;
  SetViewList(nullptr, 0);
  SetLogMethod(4);
  uiSetViewMode(gUi.pane, VIEW_DIRECTORY);
  const size_t cut = wcslen(root->pszFullName) + (root->wLevel == 0 ? 0 : 1);

  LONGLONG total = 0;
  for (SUBDIRINFO* n = root; n; n = NextInBranch(n, root))
    if (n->bFilesRead == FILES_READ) total += run.o.bBinary ? LONGLONG(n->aqwMatchBytes[gUi.pane]) : n->anMatchFiles[gUi.pane];
  report.begins(total);

  bool stopped = false;
  for (SUBDIRINFO* n = root; n && !stopped; n = NextInBranch(n, root)) {
    if (n->bFilesRead != FILES_READ || !n->pFiles) continue;
    DirOutcome outcome;
    while ((outcome = compareBranchDir(run, n, otherRoot, cut)) == DirOutcome::Retry) {
    }
    stopped = outcome == DirOutcome::Stop;
  }

  SetLogMethod(savedMethod);
  uiSetViewMode(gUi.pane, savedView);
  SetCurrentDir(saved.psi);
  SetViewList(saved.list, saved.count);
  SetViewFigures(saved.files, saved.matching, saved.tagged);
  if (gConfig.fRelativeAfterCompare) {
    Text remembered = otherRoot;
    if (remembered.back() != u'\\') remembered += u'\\';
    wcsncpy(gszLastCompareRoot, remembered.c_str(), QDR_MAX_PATH);
    gszLastCompareRoot[QDR_MAX_PATH] = 0;
  }
  report.ends(!stopped && !run.cancelled && run.o.bBinary);
  return runEnded(run, stopped);
}

}  // namespace

CmdResult RunCompare(const COMPAREREQUEST& request, CompareReport& report) {
  return request.branch ? compareBranch(request, report) : compareDirList(request, report);
}
