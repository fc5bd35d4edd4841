// The file list builders and the list's sort.
#include "views/filelist.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/model.h"
#include "core/sort.h"
#include "core/upkeep.h"
#include "ui/busy.h"
#include "ui/errors.h"
#include "views/panels.h"

namespace {

size_t listBytes(size_t slots) { return offsetof(FILELIST, apEntries) + slots * sizeof(ENTRYHEAD*); }

// The list block resized for `capacity` entries and the spare slot (a new one when list is null);
// a failure is reported with Retry, and when the user gives up the block is freed and null comes
// back. The caller clears the new slots.
FILELIST* resizeList(FILELIST* list, LONG capacity) {
  for (;;) {
    auto* block = static_cast<FILELIST*>(std::realloc(list, listBytes(size_t(capacity) + 1)));
    if (block) return block;
    if (ErrorBox(0, 8, false, nullptr) != ERR_ANSWER_RETRY) {
      std::free(list);
      return nullptr;
    }
  }
}

// Fills a new list. Entries are stored while there is room; past it the block grows, and the
// volumes walked are recounted at the end.
class ListBuilder {
 public:
  ListBuilder(LONG capacity, BOOL taggedOnly) : capacity_(std::max<LONG>(capacity, 0)), taggedOnly_(taggedOnly) {
    list_ = resizeList(nullptr, capacity_);
    if (list_) std::memset(list_, 0, listBytes(size_t(capacity_) + 1));
  }
  bool ok() const { return list_ != nullptr; }
  FILELIST* list() { return list_; }

  // The selection rule of a live entry: matching, and tagged unless the list takes all matching
  // entries; an untagged entry kept by PF_KEEP enters a tagged-only list once.
  void select(ENTRYHEAD* e) {
    const WORD p = gUi.pane;
    BYTE& flags = e->abPaneFlags[p];
    if (!(flags & PF_MATCH)) return;
    bool tagged = (flags & PF_TAGBITS) != 0;
    if (!tagged && taggedOnly_) {
      if (!(flags & PF_KEEP)) return;
      flags &= BYTE(~PF_KEEP);
      CountViewTag(1);
      ++capacity_;
      grow(capacity_);
    }
    if (count_ >= capacity_) {
      overflow_ = true;
      grow(std::max<LONG>(capacity_ * 2, 16));
    }
    if (!list_) return;
    list_->apEntries[count_++] = e;
    if (tagged) ++list_->anTagEntries[p];
  }
  // The node's tagged and matching figures go into the header.
  void addHeader(const SUBDIRINFO* n) {
    if (!list_) return;
    const WORD p = gUi.pane;
    list_->anTagListFiles[p] += n->anTagFiles[p];
    list_->aqwTagListBytes[p] += n->aqwTagBytes[p];
    list_->aqwMatchListBytes[p] += n->aqwMatchBytes[p];
  }
  void addFiles(SUBDIRINFO* n) {
    if (n->bFilesRead == FILES_NOT_READ || !n->pFiles) return;
    for (FILEINFO* f = n->pFiles; f->szShortName[0]; ++f)
      if (!IsEntryDeleted(f)) select(f);
  }
  bool overflowed() const { return overflow_; }

  // Publishes the list (none when empty).
  void finish() {
    if (count_ == 0) {
      std::free(list_);
      list_ = nullptr;
    }
    SetViewList(list_, count_);
  }

 private:
  void grow(LONG capacity) {
    if (!list_) return;
    list_ = resizeList(list_, capacity);
    if (!list_) {
      count_ = 0;
      return;
    }
    capacity_ = capacity;
    std::fill(list_->apEntries + count_, list_->apEntries + capacity + 1, nullptr);
  }

  FILELIST* list_ = nullptr;
  LONG capacity_;
  LONG count_ = 0;
  BOOL taggedOnly_;
  bool overflow_ = false;
};

void resetView() {
  FreeFileList();
  SetViewFigures(0, 0, 0);
}

// What the branch, showall and global views cover: the volumes (the global view's every volume in
// ring order from `first`, else the current one) and where their walks start (the branch of
// gView.psi, or each volume's root).
struct ViewScope {
  WORD view;
  std::vector<DISKINFO*> volumes;
  std::vector<SUBDIRINFO*> tops;
};

ViewScope scopeOfView(DISKINFO* first) {
  ViewScope scope{gaUiPane[gUi.pane].viewMode, {}, {}};
  if (!gView.pdi || !gView.pdi->psiRoot) return scope;
  if (scope.view != VIEW_GLOBAL || !first) first = gView.pdi;
  scope.volumes.push_back(first);
  if (scope.view == VIEW_GLOBAL)
    for (DISKINFO* pdi = first->pdiNext; pdi && pdi != first && scope.volumes.size() < gnDisks; pdi = pdi->pdiNext)
      scope.volumes.push_back(pdi);
  if (scope.view == VIEW_BRANCH) {
    if (gView.psi) scope.tops.push_back(gView.psi);
  } else {
    for (DISKINFO* pdi : scope.volumes)
      if (pdi->psiRoot) scope.tops.push_back(pdi->psiRoot);
  }
  return scope;
}

bool keepsArrayOrder(bool global) {
  const SORTREC& rec = gaSort[gUi.pane].file;
  if (!(rec == gaSort[2].file)) return false;
  if (global) return rec.fByPath || rec.bCriterion == SORT_UNSORTED;
  return !gaPane[gUi.pane].fArraysSortedOther;
}

}  // namespace

void BuildDirFileList(BOOL fTaggedOnly) {
  if (gafDirEntries[gUi.pane]) {
    BuildSubdirList(gaUiPane[gUi.pane].taggedOnly);
    return;
  }
  resetView();
  SUBDIRINFO* dir = gView.psi;
  if (!dir) return;
  const WORD p = gUi.pane;
  SetViewFigures(dir->nFiles, dir->anMatchFiles[p], dir->anTagFiles[p]);
  LONG expected = fTaggedOnly ? gView.tagged : gView.matching;
  if (expected <= 0 && !(fTaggedOnly && dir->pFiles)) return;
  ListBuilder b(expected, fTaggedOnly);
  if (!b.ok()) return;
  b.addHeader(dir);
  b.addFiles(dir);
  if (b.overflowed()) {
    RecountVolume(dir->pdi);
    SetViewFigures(gView.files, dir->anMatchFiles[p], dir->anTagFiles[p]);
  }
  b.finish();
  if (gView.count > 1 && !keepsArrayOrder(false)) SortFileList();
}

void BuildGlobalFileList(BOOL fTaggedOnly, int, int) {
  if (gafDirEntries[gUi.pane]) {
    BuildGlobalDirList(fTaggedOnly);
    return;
  }
  resetView();
  const WORD p = gUi.pane;
  const ViewScope scope = scopeOfView(gpdiFirst);  // drive letters ascending
  if (scope.tops.empty()) return;
  auto figures = [&] {
    SetViewFigures(0, 0, 0);
    if (scope.view == VIEW_BRANCH) {
      for (const SUBDIRINFO* n = gView.psi; n; n = NextInBranch(n, gView.psi)) {
        if (n->bFilesRead == FILES_NOT_READ || !n->pFiles) continue;
        AddViewFigures(n->nFiles, n->anMatchFiles[p], n->anTagFiles[p]);
      }
      return;
    }
    for (const DISKINFO* pdi : scope.volumes) {
      AddViewFigures(pdi->nFiles, pdi->anMatchFiles[p], pdi->anTagFiles[p]);
    }
  };
  figures();
  SetBusy(1);
  ListBuilder b(fTaggedOnly ? gView.tagged : gView.matching, fTaggedOnly);
  if (b.ok()) {
    for (SUBDIRINFO* top : scope.tops)
      for (SUBDIRINFO* n = top; n; n = NextInBranch(n, top)) {
        if (n->bFilesRead == FILES_NOT_READ || !n->pFiles) continue;
        b.addFiles(n);
        b.addHeader(n);
      }
    if (b.overflowed()) {
      // The counts were out of step with the flags: rebuilt from the flags.
      for (DISKINFO* pdi : scope.volumes) RecountVolume(pdi);
      LONG keptTagged = gView.tagged;
      figures();
      SetViewFigures(gView.files, gView.matching, std::max(gView.tagged, keptTagged));
    }
    b.finish();
  }
  SetBusy(0);
  if (gView.count > 1 && !keepsArrayOrder(true)) {
    MarkPane(p, PaneMark::SortedOther, 0);
    SortFileList();
  }
}

void BuildGlobalDirList(BOOL fTaggedOnly) {
  resetView();
  const WORD p = gUi.pane;
  const ViewScope scope = scopeOfView(gView.pdi);
  if (scope.tops.empty()) return;
  auto selected = [&](const SUBDIRINFO* n) {
    BYTE f = n->abPaneFlags[p];
    return (f & PF_MATCH) && (!fTaggedOnly || (f & PF_TAGBITS));
  };
  LONG expected = 0;
  for (SUBDIRINFO* top : scope.tops)
    for (const SUBDIRINFO* n = top; n; n = NextInBranch(n, top)) {
      AddViewFigures(1, 0, (n->abPaneFlags[p] & PF_MATCH) && (n->abPaneFlags[p] & PF_TAGBITS) ? 1 : 0);
      expected += selected(n);
    }
  SetBusy(1);
  ListBuilder b(expected, FALSE);
  if (b.ok()) {
    for (SUBDIRINFO* top : scope.tops) {
      b.addHeader(top);
      for (SUBDIRINFO* n = top; n; n = NextInBranch(n, top)) {
        if (selected(n)) b.select(n);
        if (n != top && n->psiChild) b.addHeader(n);
      }
    }
    b.finish();
  }
  SetBusy(0);
  if (gView.count > 1) {
    MarkPane(p, PaneMark::SortedOther, 0);
    SortFileList();
  }
}

void BuildSubdirList(BOOL fTaggedOnly) {
  resetView();
  SUBDIRINFO* dir = gView.psi;
  if (!dir) return;
  const WORD p = gUi.pane;
  auto selected = [&](const SUBDIRINFO* n) {
    BYTE f = n->abPaneFlags[p];
    return (f & PF_MATCH) && (!fTaggedOnly || (f & PF_TAGBITS));
  };
  LONG expected = 0;
  auto children = [&](auto step) {
    for (SUBDIRINFO* c = dir->psiChild; c && c->wLevel == dir->wLevel + 1; c = c->psiNext) step(c);
  };
  children([&](SUBDIRINFO* c) {
    AddViewFigures(1, 0, (c->abPaneFlags[p] & PF_MATCH) && (c->abPaneFlags[p] & PF_TAGBITS) ? 1 : 0);
    expected += selected(c);
  });
  if (expected == 0) return;
  ListBuilder b(expected, FALSE);
  if (!b.ok()) return;
  b.addHeader(dir);
  children([&](SUBDIRINFO* c) {
    if (selected(c)) b.select(c);
  });
  b.finish();
  if (gView.count > 1) SortFileList();
}
