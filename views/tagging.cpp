// The tagging primitives and the counts that go with every tag.
#include "views/tagging.h"

#include <vector>

#include "core/filters.h"
#include "core/model.h"
#include "core/treelines.h"
#include "ui/busy.h"

namespace {

// Sets and clears the tag bits of files and directories for one pane and keeps the tag figures in
// step. TagEntry and UntagEntry handle one item each; the list, range, disk and branch commands
// pick items by their match and tag bits and use those two for files and list slots. A null node
// stands for the list in gView.list, any other node for that directory. CopyTagsToOtherPanel and
// ClearViewTags write the flags directly, for a pane the caller names. MarkTaggedPending and
// PartialUntag form a pair around an operation on the tagged entries.
bool tagDirEntries() { return gafDirEntries[gUi.pane] != 0; }
BYTE& flagsOf(ENTRYHEAD* e) { return e->abPaneFlags[gUi.pane]; }
bool matching(const ENTRYHEAD* e) { return (e->abPaneFlags[gUi.pane] & PF_MATCH) != 0; }
bool tagged(const ENTRYHEAD* e) { return IsTagged(e, gUi.pane); }

// The size a list slot counts with when tagged: a directory entry counts its own files' bytes, as
// the recount of its volume does, whatever the size column shows at the moment (the column may
// change between a tag and its untag).
QWORD slotSize(const ENTRYHEAD* e) {
  if (tagDirEntries() && e->isDirectory()) return DirEntryBytes(static_cast<const SUBDIRINFO*>(e));
  return e->qwSize;
}

// The live file slots of a node's array.
template <class Step>
void forEachFile(SUBDIRINFO* node, Step step) {
  if (!node->pFiles) return;
  // The step gets the slot number, not a running count, because TagEntry and UntagEntry index
  // pFiles with it.
  size_t slots = FileArraySlots(node->pFiles);
  for (size_t i = 0; i < slots; ++i)
    if (!IsEntryDeleted(&node->pFiles[i])) step(LONG(i), &node->pFiles[i]);
}

void tagNodeFlag(SUBDIRINFO* node, bool on) {
  if (on)
    flagsOf(node) |= PF_TAGBITS;
  else
    flagsOf(node) &= BYTE(~PF_TAGBITS);
}

// The directory-entry figures of tagging the node itself: those of its parent's list and its
// volume, as for its list slot (the root, an entry of no other list, only its volume's).
void countNodeTag(SUBDIRINFO* node, int sign) {
  if (!tagDirEntries()) return;
  const WORD p = gUi.pane;
  SUBDIRINFO* parent = node->psiParent;
  const LONGLONG bytes = LONGLONG(sign) * LONGLONG(DirEntryBytes(node));
  // A root may have no parent or be its own parent; both cases go to the volume's figures.
  if (parent && parent != node) {
    AddTagFigures(parent, p, sign, bytes);
  } else {
    node->pdi->anTagFiles[p] += sign;
    // A negative amount converted to unsigned wraps around and so subtracts: a total of 1200 with
    // bytes at -500 becomes 700.
    node->pdi->aqwTagBytes[p] += QWORD(bytes);
  }
}

// Index -1 selects the form of TagEntry and UntagEntry that works on the node itself.
void toggleNode(SUBDIRINFO* node) {
  if (tagged(node))
    UntagEntry(node, -1);
  else
    TagEntry(node, -1);
}

// Action 0 tags, 1 untags and any other value inverts; both callers pass 0, 1 or 2.
void perNode(SUBDIRINFO* node, int action) {
  if (action == 0)
    TagAllMatching(node);
  else if (action == 1)
    UntagAll(node);
  else
    InvertTags(node);
}

}  // namespace

// The arguments select one of three targets: a node with a negative index is the directory itself,
// a node with an index is that slot of its files, and a null node is a slot of the current list.
// The present state is not tested, so callers must skip tagged items or they are counted twice.
void TagEntry(SUBDIRINFO* node, LONG index) {
  const WORD p = gUi.pane;
  if (node && index < 0) {
    tagNodeFlag(node, true);
    countNodeTag(node, 1);
    return;
  }
  if (node) {
    FILEINFO* f = &node->pFiles[index];
    flagsOf(f) |= PF_TAGBITS;
    AddTagFigures(node, p, 1, LONGLONG(f->qwSize));
    return;
  }
  ENTRYHEAD* e = gView.list->apEntries[index];
  // A list slot moves three sets of figures: those of its parent directory, those of the list and
  // the view's count.
  QWORD size = slotSize(e);
  flagsOf(e) |= PF_TAGBITS;
  AddTagFigures(EntryParent(e), p, 1, LONGLONG(size));
  AddListTagFigures(p, 1, 1, LONGLONG(size));
  CountViewTag(1);
}

// The targets are chosen as in TagEntry. The item must be tagged when this is called, since its
// size and count are subtracted without a test.
void UntagEntry(SUBDIRINFO* node, LONG index) {
  const WORD p = gUi.pane;
  if (node && index < 0) {
    tagNodeFlag(node, false);
    countNodeTag(node, -1);
    return;
  }
  if (node) {
    FILEINFO* f = &node->pFiles[index];
    flagsOf(f) &= BYTE(~PF_TAGBITS);
    AddTagFigures(node, p, -1, -LONGLONG(f->qwSize));
    return;
  }
  ENTRYHEAD* e = gView.list->apEntries[index];
  QWORD size = slotSize(e);
  flagsOf(e) &= BYTE(~PF_TAGBITS);
  AddTagFigures(EntryParent(e), p, -1, -LONGLONG(size));
  // The list's entry count is lowered only while it is above 0, so it can't become negative here.
  AddListTagFigures(p, gView.list->anTagEntries[p] > 0 ? -1 : 0, -1, -LONGLONG(size));
  CountViewTag(-1);
}

void TagAllMatching(SUBDIRINFO* node) {
  if (node) {
    if (tagDirEntries()) {
      tagNodeFlag(node, true);
      return;
    }
    forEachFile(node, [&](LONG i, FILEINFO* f) {
      // The masked comparison holds only for a file that matches and has no tag bit at all, which
      // keeps tagged files from being counted again.
      if ((flagsOf(f) & (PF_TAGBITS | PF_MATCH)) == PF_MATCH) TagEntry(node, i);
    });
    return;
  }
  for (LONG i = 0; gView.list && i < gView.count; ++i)
    if ((flagsOf(gView.list->apEntries[i]) & (PF_TAGBITS | PF_MATCH)) == PF_MATCH) TagEntry(nullptr, i);
}

// Outside the directory-entries branch, items without the match bit keep their tags.
void UntagAll(SUBDIRINFO* node) {
  if (node) {
    if (tagDirEntries()) {
      tagNodeFlag(node, false);
      return;
    }
    forEachFile(node, [&](LONG i, FILEINFO* f) {
      if (matching(f) && tagged(f)) UntagEntry(node, i);
    });
    return;
  }
  for (LONG i = 0; gView.list && i < gView.count; ++i)
    if (matching(gView.list->apEntries[i]) && tagged(gView.list->apEntries[i])) UntagEntry(nullptr, i);
}

// Only matching items change state, except that in directory-entries mode a given node is toggled
// whether it matches or not.
void InvertTags(SUBDIRINFO* node) {
  if (node) {
    if (tagDirEntries()) {
      toggleNode(node);
      return;
    }
    forEachFile(node, [&](LONG i, FILEINFO* f) {
      if (!matching(f)) return;
      if (tagged(f))
        UntagEntry(node, i);
      else
        TagEntry(node, i);
    });
    return;
  }
  for (LONG i = 0; gView.list && i < gView.count; ++i) {
    ENTRYHEAD* e = gView.list->apEntries[i];
    if (!matching(e)) continue;
    if (tagged(e))
      UntagEntry(nullptr, i);
    else
      TagEntry(nullptr, i);
  }
}

void TagRange(LONG index, BOOL fTag, BOOL fToEnd) {
  // The entry at index belongs to the range either way: with 10 entries and index 3, fToEnd covers
  // 3 to 9, otherwise 0 to 3.
  LONG i = fToEnd ? index : 0;
  for (; gView.list && i < gView.count && (fToEnd || i <= index); ++i) {
    ENTRYHEAD* e = gView.list->apEntries[i];
    if (!matching(e)) continue;
    // Entries already in the wanted state are left out, or the figures would move twice for one
    // tag.
    if (fTag && !tagged(e))
      TagEntry(nullptr, i);
    else if (!fTag && tagged(e))
      UntagEntry(nullptr, i);
  }
}

void TagDiskFiles(WCHAR letter) {
  if (!gView.pdi || !gView.pdi->psiRoot) return;
  int action = letter == u'T' ? 0 : letter == u'U' ? 1 : 2;
  SUBDIRINFO* root = gView.pdi->psiRoot;
  // A directory whose files were not read is passed over, except in directory-entries mode, where
  // its own flag is what changes.
  for (SUBDIRINFO* n = root; n; n = NextInBranch(n, root))
    if (tagDirEntries() || n->bFilesRead != FILES_NOT_READ) perNode(n, action);
}

void TagBranchByKey(KEYCODE key) {
  if (!gView.psi) return;
  // Any key other than these three gives -1 and leaves all tags as they are.
  int action = key == KEY_F7 ? 0 : key == KEY_F8 ? 1 : key == KEY_F9 ? 2 : -1;
  if (action < 0) return;
  for (SUBDIRINFO* n = gView.psi; n; n = NextInBranch(n, gView.psi)) perNode(n, action);
}

LONG CopyTagsToOtherPanel(BOOL fNoListHeader, WORD pane) {
  // The named pane is the one written to, and the other is the source. It has to be 0 or 1 for the
  // subtraction to give a pane.
  const WORD other = WORD(1 - pane);
  DISKINFO* pdi = gpdiFirst;
  for (WORD v = 0; pdi && v < gnDisks; ++v, pdi = pdi->pdiNext) {
    pdi->anMatchFiles[pane] = pdi->anMatchFiles[other];
    pdi->aqwMatchBytes[pane] = pdi->aqwMatchBytes[other];
    pdi->anTagFiles[pane] = pdi->anTagFiles[other];
    pdi->aqwTagBytes[pane] = pdi->aqwTagBytes[other];
    pdi->anViewKey[pane] = pdi->anViewKey[other];
    if (!pdi->psiRoot) continue;
    for (SUBDIRINFO* n = pdi->psiRoot; n; n = NextInBranch(n, pdi->psiRoot)) {
      // The flag byte is copied whole, match bit included, so the match figures are copied along
      // with the tag figures.
      n->abPaneFlags[pane] = n->abPaneFlags[other];
      // A directory that was not read gets its own flags and nothing more.
      if (n->bFilesRead == FILES_NOT_READ) continue;
      n->anMatchFiles[pane] = n->anMatchFiles[other];
      n->aqwMatchBytes[pane] = n->aqwMatchBytes[other];
      n->anTagFiles[pane] = n->anTagFiles[other];
      n->aqwTagBytes[pane] = n->aqwTagBytes[other];
      if (!n->pFiles) continue;
      size_t slots = FileArraySlots(n->pFiles);
      for (size_t i = 0; i < slots; ++i) n->pFiles[i].abPaneFlags[pane] = n->pFiles[i].abPaneFlags[other];
    }
  }
  // The result is the list's count of tagged entries, or 0 when the list is absent or not wanted.
  if (fNoListHeader || !gView.list) return 0;
  const FILELIST& list = *gView.list;
  SetListTagFigures(pane, list.anTagEntries[other], list.anTagListFiles[other], list.aqwTagListBytes[other]);
  return gView.list->anTagEntries[pane];
}

void MarkTaggedPending() {
  for (LONG i = 0; gView.list && i < gView.count; ++i) {
    ENTRYHEAD* e = gView.list->apEntries[i];
    // PartialUntag later keeps the tag of each entry that still has this bit.
    if (matching(e) && tagged(e)) flagsOf(e) |= PF_NOTDONE;
  }
}

void PartialUntag() {
  for (LONG i = 0; gView.list && i < gView.count; ++i) {
    ENTRYHEAD* e = gView.list->apEntries[i];
    BYTE f = flagsOf(e);
    // If five entries were marked pending and three have lost the bit since, those three are
    // untagged and two stay tagged.
    if ((f & PF_MATCH) && (f & PF_TAGGED) && !(f & PF_NOTDONE)) UntagEntry(nullptr, i);
  }
}

// Only bits are cleared here; no tag figure is changed, so a caller that needs them at 0 must see
// to that itself.
void ClearViewTags(WORD pane) {
  SetBusy(1);
  auto clear = [pane](SUBDIRINFO* n) {
    // A directory's own tag bits go only in directory-entries mode, while those of its files go in
    // both modes.
    if (gafDirEntries[pane]) n->abPaneFlags[pane] &= BYTE(~PF_TAGBITS);
    if (n->bFilesRead == FILES_NOT_READ || !n->pFiles) return;
    size_t slots = FileArraySlots(n->pFiles);
    for (size_t i = 0; i < slots; ++i) n->pFiles[i].abPaneFlags[pane] &= BYTE(~PF_TAGBITS);
  };
  auto walk = [&](SUBDIRINFO* top) {
    for (SUBDIRINFO* n = top; n; n = NextInBranch(n, top)) clear(n);
  };
  switch (gaUiPane[pane].viewMode) {
    case VIEW_DIRECTORY:
    case VIEW_ARCHIVE:
      // Leaving by break rather than return makes sure that SetBusy(0) at the end is reached.
      if (!gView.psi) break;
      clear(gView.psi);
      // In directory-entries mode the view's entries are the directory's subdirectories (their
      // own files are no entries of this view).
      if (gafDirEntries[pane])
        for (SUBDIRINFO* c = gView.psi->psiChild; c && c->wLevel == gView.psi->wLevel + 1; c = c->psiNext)
          c->abPaneFlags[pane] &= BYTE(~PF_TAGBITS);
      break;
    case VIEW_BRANCH:
      if (gView.psi) walk(gView.psi);
      break;
    case VIEW_SHOWALL:
      if (gView.pdi && gView.pdi->psiRoot) walk(gView.pdi->psiRoot);
      break;
    default: {
      DISKINFO* pdi = gView.pdi;
      for (WORD v = 0; pdi && v < gnDisks; ++v, pdi = pdi->pdiNext)
        if (pdi->psiRoot) walk(pdi->psiRoot);
    }
  }
  SetBusy(0);
}
