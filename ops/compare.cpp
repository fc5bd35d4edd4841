// The directory-list compare (c in the tree, Alt+F4 in a directory window) and the branch compare
// (Alt+C): the entries of the current side that meet the chosen criteria against their partner of
// the same name on the other side are tagged. Nothing on disk changes, and the logged tree stays
// as it was: a directory that is not logged is read into temporary records only.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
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
#include "ops/compare.h"
#include "ops/destprompt.h"
#include "ops/fileops.h"
#include "platform/winerror.h"
#include "platform/textcompare.h"
#include "platform/time.h"
#include "platform/wstr.h"
#include "settings/colors.h"
#include "ui/busy.h"
#include "ui/errors.h"
#include "ui/help.h"
#include "ui/history.h"
#include "ui/keys.h"
#include "ui/progress.h"
#include "ui/prompts.h"
#include "ui/questions.h"
#include "ui/screen.h"
#include "views/filelist.h"
#include "views/panels.h"
#include "views/tagging.h"

WCHAR gszLastCompareRoot[PATH_BUFFER_CHARS];

using Text = std::u16string;

namespace {

constexpr const char* kIdenticalText[] = {"no   ", "dt&sz", "date ", "size ", "name "};
constexpr const char* kSizeText[] = {"       ", "differ ", "smaller", "larger "};
constexpr const char* kBinaryText[] = {"no    ", "same  ", "differ"};

enum class Which { List, Branch };

COMPAREOPTIONS defaults() {
  return {gConfig.bCmpIdentical, gConfig.fCmpUnique,  gConfig.fCmpNewer,           gConfig.fCmpOlder,
          gConfig.bCmpSize,      gConfig.bCmpBinary, gConfig.bCmpCaseInsensitive};
}

// The remembered toggles a command uses by the configured choice, or none for the defaults.
using Toggle = BYTE HISTTOGGLES::*;
struct Remembered {
  Toggle identical, unique, newer, older, size, binary, noCase;
};
std::optional<Remembered> remembered(Which which) {
  const Remembered list{&HISTTOGGLES::bCmpListIdentical, &HISTTOGGLES::fCmpListUnique, &HISTTOGGLES::fCmpListNewer,  &HISTTOGGLES::fCmpListOlder,
                        &HISTTOGGLES::bCmpListSize,      &HISTTOGGLES::bCmpListBinary, &HISTTOGGLES::fCmpListNoCase};
  const Remembered branch{&HISTTOGGLES::bCmpBranchIdentical, &HISTTOGGLES::fCmpBranchUnique, &HISTTOGGLES::fCmpBranchNewer,  &HISTTOGGLES::fCmpBranchOlder,
                          &HISTTOGGLES::bCmpBranchSize,      &HISTTOGGLES::bCmpBranchBinary, &HISTTOGGLES::fCmpBranchNoCase};
  switch (gConfig.bCmpRemembered) {
    case 0: return which == Which::List ? std::optional(list) : std::nullopt;
    case 1: return which == Which::Branch ? std::optional(branch) : std::nullopt;
    case 2: return which == Which::List ? list : branch;
    case 3: return list;
    default: return std::nullopt;
  }
}

COMPAREOPTIONS loadOptions(Which which) {
  const auto r = remembered(which);
  if (!r) return defaults();
  const HISTTOGGLES& t = gHistToggles;
  return {t.*r->identical, t.*r->unique, t.*r->newer, t.*r->older, t.*r->size, t.*r->binary, t.*r->noCase};
}

void storeOptions(Which which, const COMPAREOPTIONS& o) {
  if (const auto r = remembered(which)) {
    histSetToggle(r->identical, o.bIdentical);
    histSetToggle(r->unique, o.fUnique);
    histSetToggle(r->newer, o.fNewer);
    histSetToggle(r->older, o.fOlder);
    histSetToggle(r->size, o.bSize);
    histSetToggle(r->binary, o.bBinary);
    histSetToggle(r->noCase, o.fIgnoreCase);
  }
}

void put(WORD row, WORD col, const char* text) { conPutText(row, col, text, gAttrFrames); }

// The option loop: true on Enter with the options in `o`, false on Esc.
bool askOptions(Which which, COMPAREOPTIONS& o, const WCHAR* current, const WCHAR* other, int helpTopic) {
  for (;;) {
    const bool byName = o.bIdentical == 4;
    // The path prompt's rows and its hints go first; the header row stays.
    conClearBox(gyCmd2, 0, gyMsg, gxLast, gAttrFrames);
    uiClearHotSpots(0);
    uiDrawCompareOptions(byName, which == Which::List ? 22 : 16, current, other);
    put(gyCmd2, 17, kIdenticalText[std::min<int>(o.bIdentical, 4)]);
    if (!byName) {
      put(gyCmd2, 33, o.fUnique ? "yes" : "no ");
      put(gyCmd2, 46, o.fNewer ? "yes" : "no ");
      put(gyCmd2, 59, o.fOlder ? "yes" : "no ");
      put(gyCmd2, 71, kSizeText[std::min<int>(o.bSize, 3)]);
      put(gyMsg, 21, kBinaryText[std::min<int>(o.bBinary, 2)]);
    }
    put(gyMsg, 46, o.fIgnoreCase ? "no " : "yes");
    const KEYCODE key = kbdGetKey(0, 1);
    switch (key) {
      case u'I': o.bIdentical = BYTE((o.bIdentical + 1) % 5); break;
      case u'U': if (!byName) o.fUnique ^= 1; break;
      case u'N': if (!byName) o.fNewer ^= 1; break;
      case u'O': if (!byName) o.fOlder ^= 1; break;
      case u'S': if (!byName) o.bSize = BYTE((o.bSize + 1) % 4); break;
      case u'B': if (!byName) o.bBinary = BYTE((o.bBinary + 1) % 3); break;
      case u'C': o.fIgnoreCase ^= 1; break;
      case keyF(12): o = defaults(); break;
      case KEY_F1: ShowHelp(helpTopic); break;
      case KEY_ENTER: return true;
      case KEY_ESC: return false;
      default: break;
    }
  }
}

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
  const int r = CompareFileBytes(longForm(e).c_str(), longForm(p).c_str(), run.dirEntries ? -1 : sE);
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
    if (AskCancelOperation()) return false;
    ENTRYHEAD* e = gView.list->apEntries[i];
    if (countEach) ShowProgress(ProgressMode::ItemDone, 1);
    const ENTRYHEAD* p = partners.find(e);
    const bool readBytes = run.o.bBinary && p && run.o.bIdentical != 4;
    const bool tag = decide(run, e, p);
    if (run.cancelled) return true;
    if (run.o.bBinary && !(readBytes && e->qwSize == p->qwSize)) ShowProgress(ProgressMode::AddBytes, LONGLONG(e->qwSize));
    if (tag && !IsTagged(e, gUi.pane)) {
      TagEntry(nullptr, i);
      run.tagged = true;
      // At most ten times a second: a panel of directory entries is summed over their branch.
      if (run.showEachTag && GetTickCount64() - run.shownAt >= 100) {
        UpdateDirStatistics();
        run.shownAt = GetTickCount64();
      }
    }
  }
  return true;
}

void endProgress(const Run& run, bool stopped) {
  ShowProgress(ProgressMode::End, run.o.bBinary && !stopped && !run.cancelled ? 4 : 0);
  SetBusy(0);
}

// The header, the other path and the options: done when the compare goes on; cancelled by Esc at
// the path or the options; failed when the path is not found, skipped for the directory itself
// (both reported).
CmdResult prompt(Which which, const SUBDIRINFO* current, Text& other, COMPAREOPTIONS& o, int helpTopic) {
  const WORD col = which == Which::List ? 22 : 16;
  WCHAR fitted[kGridCols + 1];
  FitPathMiddle(fitted, current->pszFullName, std::max(int(gnCols) - int(col), 0));
  conPutTextW(gyCmd1, col, fitted, gAttrHotKey);
  WCHAR field[1026] = {};
  const DestAnswer r = AskDestinationPath(field, which == Which::List ? DEST_COMPARE_LIST : DEST_COMPARE_BRANCH,
                                          nullptr, nullptr, nullptr, 0, WORD(helpTopic));
  if (r.answer == StepAnswer::Cancel) return CmdCancelled();
  if (r.missing) {
    (void)ReportError(WORD(field[0]), ERROR_PATH_NOT_FOUND, nullptr);
    return CmdFailed(ERROR_PATH_NOT_FOUND);
  }
  other = field;
  if (_wcsicmp(current->pszFullName, field) == 0) {
    ShowErrorText(0, "Cannot compare directory to itself");
    return CmdSkipped();
  }
  o = loadOptions(which);
  if (!askOptions(which, o, current->pszFullName, field, which == Which::List ? helpTopic : HELP_TOPIC_TREE_PROMPTS))
    return CmdCancelled();
  DrawCompareSummary(o.bBinary, o.bIdentical, o.fNewer, o.fOlder, o.bSize, o.fUnique);
  return CmdDone();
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
  if (AskCancelOperation()) return DirOutcome::Stop;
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
        gfAbort = 1;
        return AskCancelOperation() ? DirOutcome::Stop : DirOutcome::Retry;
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
  if (run.tagged) UpdateDiskStatistics();
  run.tagged = run.tagged || before;
  FreeFileList();
  return finished ? DirOutcome::Done : DirOutcome::Stop;
}

QWORD matchingBytes(const SUBDIRINFO* node) { return node->aqwMatchBytes[gUi.pane]; }

}  // namespace

void DrawCompareSummary(BYTE bBinary, BYTE bIdentical, BYTE fNewer, BYTE fOlder, BYTE bSize, BYTE fUnique) {
  conClearBox(gyCmd2, 6, gyCmd2, gxLast, gAttrFrames);
  std::string s;
  char part[40];
  if (bBinary) {
    std::snprintf(part, sizeof part, "Binary (%s)", kBinaryText[std::min<int>(bBinary, 2)]);
    s = part;
    if (bIdentical || fNewer || fOlder || bSize) s += " & ";
  }
  std::string criteria;
  auto add = [&](const std::string& text) { criteria += (criteria.empty() ? "" : "/") + text; };
  if (bIdentical) {
    std::snprintf(part, sizeof part, "Identical (%s)", kIdenticalText[std::min<int>(bIdentical, 4)]);
    add(part);
  }
  if (fNewer) add("Newer");
  if (fOlder) add("Older");
  if (bSize) {
    std::snprintf(part, sizeof part, "Size (%s)", kSizeText[std::min<int>(bSize, 3)]);
    add(part);
  }
  s += criteria;
  if (fUnique) s += bBinary ? " or Unique" : s.empty() ? "Unique" : "/Unique";
  if (!s.empty()) put(gyCmd2, 6, s.c_str());
}

CmdResult CompareDirList(SUBDIRINFO* node) {
  SUBDIRINFO* current = node ? node : gView.psi;
  if (!current) return CmdSkipped();
  const bool dirEntries = gafDirEntries[gUi.pane] != 0;
  uiDrawCompareListPrompt();
  if (!dirEntries) {
    if (current->bFilesRead != FILES_READ) {
      uiErrorDirNotLogged();
      return CmdSkipped();
    }
    if (current->nFiles == 0) {
      ShowErrorText(0, "Directory is empty, nothing to compare");
      return CmdSkipped();
    }
  } else if (!current->psiChild || current->psiChild->wLevel != current->wLevel + 1) {
    uiErrorDirNotLogged();
    return CmdSkipped();
  }
  Text otherPath;
  Run run;
  run.dirEntries = dirEntries;
  run.showEachTag = true;
  const int helpTopic = gView.list && gView.count ? HELP_TOPIC_COMPARE_FILE_LIST : HELP_TOPIC_COMPARE_FILES;
  if (const CmdResult asked = prompt(Which::List, current, otherPath, run.o, helpTopic); !asked.isDone()) return asked;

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
    SetBusy(1);
    if (qioMergeNodeSubdirs(scratch->node()) == 1 && scratch->node()->psiChild) RethreadBranch(scratch->node());
    SetBusy(0);
    other = subdirsOf(scratch->node());
  }

  bool finished = true;
  if (read >= 0) {
    SUBDIRINFO* const saved = gView.psi;
    SetCurrentDir(current);
    const bool ownList = gView.list == nullptr;
    if (ownList) BuildDirFileList(FALSE);
    SetBusy(1);
    if (run.o.bBinary) ShowProgress(ProgressMode::Start, LONGLONG(matchingBytes(current)));
    else ShowProgress(ProgressMode::Start, gView.count);
    finished = compareList(run, other, !run.o.bBinary);
    if (run.tagged) UpdateDirStatistics();
    if (ownList) FreeFileList();
    SetCurrentDir(saved);
    endProgress(run, !finished);
  }
  uiSetStickyAnswer(0);
  storeOptions(Which::List, run.o);
  if (read < 0) return otherUnread(read);
  return runEnded(run, !finished || run.cancelled);
}

CmdResult CompareBranch(SUBDIRINFO* node) {
  SUBDIRINFO* const root = node ? node : gView.psi;
  if (!root || gafDirEntries[gUi.pane]) return CmdSkipped();
  uiDrawCompareBranchPrompt();
  Text otherRoot;
  Run run;
  if (const CmdResult asked = prompt(Which::Branch, root, otherRoot, run.o, HELP_TOPIC_COMPARE_BRANCH); !asked.isDone())
    return asked;

  const WORD savedMethod = gwLogMethod, savedView = gaUiPane[gUi.pane].viewMode;
  const VIEWSTATE saved = gView;
  SetViewList(nullptr, 0);
  SetLogMethod(4);
  uiSetViewMode(gUi.pane, VIEW_DIRECTORY);
  const size_t cut = wcslen(root->pszFullName) + (root->wLevel == 0 ? 0 : 1);

  SetBusy(1);
  LONGLONG total = 0;
  for (SUBDIRINFO* n = root; n; n = NextInBranch(n, root))
    if (n->bFilesRead == FILES_READ) total += run.o.bBinary ? LONGLONG(n->aqwMatchBytes[gUi.pane]) : n->anMatchFiles[gUi.pane];
  ShowProgress(ProgressMode::Start, total);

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
  uiSetStickyAnswer(0);
  if (gConfig.fRelativeAfterCompare) {
    Text remembered = otherRoot;
    if (remembered.back() != u'\\') remembered += u'\\';
    wcsncpy(gszLastCompareRoot, remembered.c_str(), QDR_MAX_PATH);
    gszLastCompareRoot[QDR_MAX_PATH] = 0;
  }
  storeOptions(Which::Branch, run.o);
  endProgress(run, stopped);
  return runEnded(run, stopped);
}
