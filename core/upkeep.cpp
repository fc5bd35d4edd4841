// Keeping the model current: the destination of copies and moves, new files, change notes and
// the refresh of marked directories, recounts, removal of vanished branches, and the small list
// services.
#include "core/upkeep.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "core/display.h"
#include "core/filelist.h"
#include "core/filters.h"
#include "core/logging.h"
#include "core/neighbours.h"
#include "core/options.h"
#include "core/ring.h"
#include "core/sort.h"
#include "core/tree.h"
#include "fs/readdir.h"
#include "platform/wstr.h"
#include "ui/services.h"

BOOL gfDirWritten = FALSE;

void SetDirWritten(BOOL written) { gfDirWritten = written; }
BOOL gfResortPending = FALSE;
BOOL gfArchiveChanged = FALSE;
DISKINFO* gpdiTarget = nullptr;
SUBDIRINFO* gpsiTargetCache = nullptr;
BOOL gfTargetNoDeleted = FALSE;

namespace {

constexpr DWORD kVolumeIsCompressed = 0x8000;

bool hasFileList() { return gView.list && gView.count > 0; }

// The panes whose figures are kept: the current one, and the other in split screen.
int keptPanes(WORD (&panes)[2]) {
  panes[0] = gUi.pane;
  panes[1] = WORD(1 - gUi.pane);
  return gUi.split ? 2 : 1;
}

// Runs `step` with pane p made current.
template <class Step>
void inPane(WORD p, Step step) {
  WORD saved = gUi.pane;
  uiSetCurrentPane(p);
  step();
  uiSetCurrentPane(saved);
}

std::u16string entryName(const ENTRYHEAD* e) {
  EntryNameBuf scratch;
  return std::u16string(EntryNameView(e, scratch));
}

// The live entry of a name in an array (names compare exactly: two files whose names differ only
// in case are two files); -1 when none.
LONG findByName(const SUBDIRINFO* node, std::u16string_view name) {
  EntryNameBuf scratch;
  for (LONG i = 0; node->pFiles && node->pFiles[i].szShortName[0]; ++i)
    if (!IsEntryDeleted(&node->pFiles[i]) && EntryNameView(&node->pFiles[i], scratch) == name) return i;
  return -1;
}

// The names of the live entries of a run's destination directory, as hashes, and the slots of its
// array, so that entering each of many files into a large directory reads neither every entry's
// name nor the whole array again. Bound to the node, its array and the model's count of name
// changes: any change it did not make itself has it built anew at the next file.
class TargetNames {
 public:
  // Makes the set current for `node`.
  void bind(SUBDIRINFO* node) {
    if (node == node_ && node->pFiles == files_ && EntryNameChanges() == changes_) return;
    node_ = node;
    hashes_.clear();
    slots_ = 0;
    EntryNameBuf scratch;
    for (const FILEINFO* f = node->pFiles; f && f->szShortName[0]; ++f, ++slots_)
      if (!IsEntryDeleted(f)) hashes_.insert(hashOf(EntryNameView(f, scratch)));
    stamp();
  }
  // Whether a live entry may bear `name` (false only when none does).
  bool mayHold(std::u16string_view name) const { return hashes_.count(hashOf(name)) != 0; }
  // The slots before the terminator.
  size_t slots() const { return slots_; }
  // The run's own change: `name` entered, in a new slot when `grown`.
  void entered(std::u16string_view name, bool grown) {
    hashes_.insert(hashOf(name));
    if (grown) ++slots_;
    stamp();
  }
  void forget() { node_ = nullptr; }

 private:
  static size_t hashOf(std::u16string_view name) { return std::hash<std::u16string_view>{}(name); }
  void stamp() {
    files_ = node_->pFiles;
    changes_ = EntryNameChanges();
  }

  SUBDIRINFO* node_ = nullptr;
  const FILEINFO* files_ = nullptr;
  uint64_t changes_ = 0;
  size_t slots_ = 0;
  std::unordered_multiset<size_t> hashes_;
};
TargetNames gTargetNames;

void addFigures(SUBDIRINFO* node, LONG files, LONGLONG bytes) {
  DISKINFO* pdi = node->pdi;
  node->nFiles += files;
  node->qwBytes += QWORD(bytes);
  pdi->nFiles += files;
  pdi->qwBytes += QWORD(bytes);
}

void addMatch(SUBDIRINFO* node, WORD p, LONG files, LONGLONG bytes) {
  node->anMatchFiles[p] += files;
  node->aqwMatchBytes[p] += QWORD(bytes);
  node->pdi->anMatchFiles[p] += files;
  node->pdi->aqwMatchBytes[p] += QWORD(bytes);
}

void markForSorting(SUBDIRINFO* node) {
  node->pdi->bChanged |= 0x01;
  node->bChangeBits |= NC_RESORT;
  gfResortPending = TRUE;
}

// Whether a destination directory is part of what the current pane's file window shows.
bool inView(const WCHAR* dirPath, bool ownDirectory) {
  if (!hasFileList()) return false;
  if (ownDirectory) return true;
  WORD view = gaUiPane[gUi.pane].viewMode;
  if (view == VIEW_DIRECTORY) return false;
  if (view == VIEW_GLOBAL) return true;
  if (!gView.psi) return false;
  if (view == VIEW_SHOWALL) return towupper(dirPath[0]) == towupper(gView.psi->pszFullName[0]);
  std::u16string prefix = gView.psi->pszFullName;
  if (prefix == dirPath) return true;
  if (prefix.back() != u'\\') prefix += u'\\';
  return std::u16string_view(dirPath).starts_with(prefix);
}

// A replaced entry takes the new file's facts; its tag and matching figures follow its size.
void updateReplaced(SUBDIRINFO* node, LONG index, const FILEINFO* source, DWORD attributes, PACKEDSTAMP stamp,
                    int fKeepTags) {
  FILEINFO* entry = &node->pFiles[index];
  QWORD oldSize = entry->qwSize;
  LONGLONG delta = LONGLONG(source->qwSize) - LONGLONG(oldSize);
  addFigures(node, 0, delta);
  WORD panes[2];
  int count = keptPanes(panes);
  bool wasTagged[2] = {false, false};
  for (int i = 0; i < count; ++i) {
    WORD p = panes[i];
    if (!IsTagged(entry, p)) continue;
    wasTagged[p] = true;
    entry->abPaneFlags[p] &= BYTE(~PF_TAGBITS);
    AddTagFigures(node, p, -1, -LONGLONG(oldSize));
    if (hasFileList()) {
      gView.list->anTagListFiles[p] = std::max<LONG>(gView.list->anTagListFiles[p] - 1, 0);
      gView.list->aqwTagListBytes[p] -= std::min(gView.list->aqwTagListBytes[p], oldSize);
      if (gView.list->anTagEntries[p] > 0) --gView.list->anTagEntries[p];
      CountViewTag(-1);
    }
  }
  for (int i = 0; i < count; ++i)
    if (entry->abPaneFlags[panes[i]] & PF_MATCH) addMatch(node, panes[i], 0, delta);
  entry->wAttrib = WORD(attributes);
  entry->qwSize = source->qwSize;
  entry->stWritten = stamp;
  if (!fKeepTags) return;
  for (int i = 0; i < count; ++i) {
    WORD p = panes[i];
    if (!wasTagged[p]) continue;
    entry->abPaneFlags[p] |= PF_TAGBITS;
    AddTagFigures(node, p, 1, LONGLONG(entry->qwSize));
    if (hasFileList()) {
      ++gView.list->anTagListFiles[p];
      gView.list->aqwTagListBytes[p] += entry->qwSize;
      ++gView.list->anTagEntries[p];
      CountViewTag(1);
    }
  }
}

// A slot for one more entry: a deleted one reused, else the slot after the last one, the array
// grown where it has no room (by a quarter, so that a run of copies into a large directory does
// not copy its array for every file). Every list slot and pane cursor that pointed into a moved
// array is re-pointed to the same entry. `grown`: a new slot was taken.
FILEINFO* freeSlot(SUBDIRINFO* node, size_t count, FILEINFO** ppSource, bool& grown) {
  grown = false;
  if (!gfTargetNoDeleted) {
    for (size_t i = 0; i < count; ++i)
      if (IsEntryDeleted(&node->pFiles[i])) {
        node->bChangeBits &= BYTE(~NC_DELETED);
        for (size_t j = i + 1; j < count; ++j)
          if (IsEntryDeleted(&node->pFiles[j])) node->bChangeBits |= NC_DELETED;
        DWORD ordinal = node->pFiles[i].dwOrdinal;
        FreeEntryName(&node->pFiles[i]);
        new (&node->pFiles[i]) FILEINFO{};
        node->pFiles[i].dwOrdinal = ordinal;
        return &node->pFiles[i];
      }
    gfTargetNoDeleted = TRUE;
  }
  grown = true;
  // Room left by an earlier growth: zero-filled slots before the terminator.
  if (count + 1 <= FileArrayCapacity(node->pFiles) && !node->pFiles[count + 1].szShortName[0]) {
    node->pFiles[count].dwOrdinal = DWORD(count + 1);
    return &node->pFiles[count];
  }
  uintptr_t oldBase = reinterpret_cast<uintptr_t>(node->pFiles);
  uintptr_t oldEnd = oldBase + count * sizeof(FILEINFO);
  FILEINFO* array = GrowFileArray(node->pFiles, count + 1 + count / 4);
  array[count].dwOrdinal = DWORD(count + 1);
  node->pFiles = array;
  uintptr_t newBase = reinterpret_cast<uintptr_t>(array);
  if (newBase != oldBase && oldBase) {
    auto repoint = [&](auto*& slot) {
      uintptr_t at = reinterpret_cast<uintptr_t>(slot);
      if (at >= oldBase && at < oldEnd) slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(newBase + (at - oldBase));
    };
    for (LONG i = 0; gView.list && i < gView.count; ++i) repoint(gView.list->apEntries[i]);
    if (ppSource) repoint(*ppSource);
    for (WORD p = 0; p < std::size(gaPane); ++p) {
      ENTRYHEAD* cursor = gaPane[p].pCursorEntry;
      repoint(cursor);
      SetPaneCursorEntry(p, cursor);
    }
  }
  return &array[count];
}

// A node of a branch being removed, or a file entry owned by one (the set is sorted).
bool inRemovedBranch(const ENTRYHEAD* entry, const void* context) {
  const auto& removed = *static_cast<const std::vector<const void*>*>(context);
  auto has = [&](const void* p) { return std::binary_search(removed.begin(), removed.end(), p); };
  return has(entry) || (!entry->isDirectory() && has(EntryParent(entry)));
}

// The last node of a node's subtree in pre-order (the node itself when it has no children).
SUBDIRINFO* lastOfSubtree(SUBDIRINFO* n) {
  while (n->psiChild) {
    SUBDIRINFO* c = n->psiChild;
    while (c->psiNext && c->psiNext->wLevel == c->wLevel) c = c->psiNext;
    n = c;
  }
  return n;
}

// Refreshing one marked node; false when a re-read failed.
bool refreshMarkedNode(SUBDIRINFO* n, int fKeepTags, int fFromWindow, bool fAll) {
  BYTE bits = n->bChangeBits;
  if (!bits && !(fAll && n->bFilesRead == FILES_READ)) return true;
  if (bits & NC_RESORT) {
    if (n->pFiles) SortDirFiles(n);
    n->bChangeBits &= BYTE(~NC_RESORT);
    bits = n->bChangeBits;
    if (!bits && !fAll) return true;
  }
  if ((bits & NC_CREATED) && !(bits & NC_CHANGED)) {
    // Made by the program, which entered what it put there: nothing to read. A change noted
    // since (another writer, an extraction) is read all the same.
    n->bChangeBits = 0;
    return true;
  }
  bool logged = n->fSubdirsLogged != 0;
  bool read = n->bFilesRead == FILES_READ;
  if (!logged && !read) LogBranch(2, n, 0);
  bool ok = RereadDirKeepTags(n, fKeepTags, fFromWindow) != 0;
  if (read && !logged) n->fSubdirsLogged = 0;
  return ok;
}

}  // namespace

int RefreshTargetDir(const WCHAR* dirPath, int fMove, FILEINFO** ppSource, const WCHAR* targetPath, DWORD attributes,
                     const PACKEDSTAMP* pStamp, int fKeepTags) {
  if (!targetPath) {
    gpdiTarget = FindVolumeByLetter(dirPath[0]);
    gpsiTargetCache = nullptr;
    gfTargetNoDeleted = FALSE;
    gTargetNames.forget();
    return 0;
  }
  // 1. The destination node: the cached one while the path stays the same (exactly: on a disk
  // that tells case apart "X:\Docs" and "X:\docs" are two directories).
  SUBDIRINFO* node = gpsiTargetCache;
  if (!node || wcscmp(node->pszFullName, dirPath) != 0) {
    DISKINFO* pdi = FindVolumeByLetter(towupper(dirPath[0]));
    if (!pdi) return -1;
    DISKINFO* saved = gView.pdi;
    SetCurrentDisk(pdi);
    node = FindNodeByPath(dirPath, nullptr, 1);
    SetCurrentDisk(saved);
    gpsiTargetCache = node;
    gfTargetNoDeleted = FALSE;
  }
  if (!node || node->bFilesRead != FILES_READ || (node->bChangeBits & NC_CHANGED)) return -1;
  gTargetNames.bind(node);
  DISKINFO* pdi = node->pdi;
  FILEINFO* source = *ppSource;
  // 2. The new entry, named after the target.
  const WCHAR* slash = wcsrchr(targetPath, u'\\');
  FILEINFO temp{};
  SetEntryName(slash ? slash + 1 : targetPath, &temp);
  DWORD attrib = attributes == FILE_ATTRIBUTE_NORMAL ? 0 : attributes;
  if ((node->wAttrib & FILE_ATTRIBUTE_COMPRESSED) || (pdi->dwFsFlags & kVolumeIsCompressed))
    attrib |= FILE_ATTRIBUTE_COMPRESSED;
  temp.wAttrib = WORD(attrib);
  temp.qwSize = source->qwSize;
  temp.stWritten = pStamp && DateDay(pStamp->dwDate) ? *pStamp : source->stWritten;
  SetFileParent(&temp, node);
  bool ownDirectory = hasFileList() && EntryParent(source) == node;
  bool view = inView(dirPath, ownDirectory);
  // 3. An entry of the same name is replaced.
  const std::u16string name = entryName(&temp);
  LONG found = gTargetNames.mayHold(name) ? findByName(node, name) : -1;
  if (found >= 0 || (fMove && ownDirectory)) {
    FreeEntryName(&temp);
    if (found < 0) return 1;  // 4. a move within its own directory: the caller renames the entry
    updateReplaced(node, found, source, attrib, temp.stWritten, fKeepTags);
    if (!view) {
      markForSorting(node);
      return 0;
    }
    return 2;
  }
  // 5. A move into view takes the source's place in the list.
  bool markSource = view && fMove && PassesPaneFilter(&temp, gUi.pane);
  // 6. The slot; the array may move, and *ppSource with it.
  SUBDIRINFO* sourceDir = EntryParent(source);
  bool grown = false;
  FILEINFO* slot = freeSlot(node, gTargetNames.slots(), ppSource, grown);
  source = *ppSource;
  addFigures(node, 1, LONGLONG(temp.qwSize));
  // 7. The source leaves its directory with its tags: the entry that takes its list slot is
  // untagged, so a second command on the tagged files does not act on it again.
  if (markSource) {
    addFigures(sourceDir, -1, -LONGLONG(source->qwSize));
    for (WORD p = 0; p < 2; ++p) {
      if (p != gUi.pane && !gUi.split) continue;
      if (source->abPaneFlags[p] & PF_MATCH) addMatch(sourceDir, p, -1, -LONGLONG(source->qwSize));
      if (IsTagged(source, p)) AddTagFigures(sourceDir, p, -1, -LONGLONG(source->qwSize));
    }
  }
  // 8. The new entry.
  DWORD ordinal = slot->dwOrdinal;
  MoveEntryRecord(slot, &temp);  // the name, loose, goes with it
  slot->dwOrdinal = ordinal;
  for (WORD p = 0; p < 2; ++p) slot->abPaneFlags[p] = source->abPaneFlags[p] & PF_MATCH;
  WORD panes[2];
  int count = keptPanes(panes);
  for (int i = 0; i < count; ++i) {
    WORD p = panes[i];
    if (PassesPaneFilter(slot, p)) {
      slot->abPaneFlags[p] |= PF_MATCH;
      addMatch(node, p, 1, LONGLONG(slot->qwSize));
    } else {
      slot->abPaneFlags[p] &= BYTE(~PF_MATCH);
    }
  }
  if (markSource) {
    for (WORD p = 0; p < 2; ++p) source->abPaneFlags[p] = 0;
    MarkEntryDeleted(source);
    sourceDir->bChangeBits |= NC_DELETED;
    markForSorting(sourceDir);
    *ppSource = slot;
  }
  gTargetNames.entered(name, grown);
  if (markSource && sourceDir == node) gTargetNames.forget();
  // 10. The result.
  if (!view) {
    markForSorting(node);
    return 0;
  }
  if (!markSource) return 2;
  node->bChangeBits |= NC_RESORT;
  return 1;
}

int AddNewFileToTree(const WCHAR* path) {
  std::u16string pattern = std::u16string(u"\\\\?\\") + path;
  DIRFILEREC* rec = nullptr;
  if (qioReadDirEx(pattern.c_str(), &rec, nullptr, nullptr) <= 0 || !rec) return 2;
  FILEINFO temp{};
  SetEntryName(rec->szName, &temp);
  temp.qwSize = rec->qwSize;
  temp.wAttrib = rec->wAttributes;
  temp.stWritten = {rec->dateWritten, rec->timeWritten};
  SetFileParent(&temp, gView.psi);
  if (DISKINFO* pdi = FindVolumeByLetter(towupper(path[0]))) (void)ReadVolumeInfo(pdi);
  std::u16string dir(path);
  size_t slash = dir.rfind(u'\\');
  dir.resize(slash == std::u16string::npos ? dir.size() : std::max<size_t>(slash, 3));
  if (dir.size() == 2) dir += u'\\';
  RefreshTargetDir(dir.c_str(), 0, nullptr, nullptr, 0, nullptr, 0);
  FILEINFO* source = &temp;
  PACKEDSTAMP stamp = temp.stWritten;
  int result = RefreshTargetDir(dir.c_str(), 0, &source, path, rec->wAttributes, &stamp, 1);
  FreeEntryName(&temp);
  qioFreeFileRecs(rec);
  if (result == 2) {
    if (gpsiTargetCache) SortDirFiles(gpsiTargetCache);
    if (gaPane[gUi.pane].fInFileWindow) {
      gDisplay.buildFileList(gaUiPane[gUi.pane].viewMode == VIEW_DIRECTORY, gaUiPane[gUi.pane].taggedOnly);
      gDisplay.updateDiskStatistics();
    }
  } else if (gfResortPending && !InArchiveWindow()) {
    RefreshMarkedDirs(0);
  }
  return 0;
}

void NoteDirChanged(const WCHAR* drivePath, const WCHAR* dirPath, int fNow) {
  std::u16string dir(dirPath);
  while (!dir.empty() && dir.back() == u' ') dir.pop_back();
  if (dir.size() == 2 && dir[1] == u':') dir += u'\\';
  if (dir.empty()) return;
  bool sameLetter = drivePath && drivePath[0] && towupper(drivePath[0]) == towupper(dir[0]);
  if (!InArchiveWindow() && sameLetter) {
    SUBDIRINFO* node = FindNodeByPath(dir.c_str(), nullptr, 1);
    if (!node || node->bFilesRead != FILES_READ) return;
    node->pdi->qwSlack = 0;
    if (!fNow) {
      node->bChangeBits |= NC_CHANGED;
      gfDirWritten = TRUE;
      node->pdi->bChanged |= 0x01;
      return;
    }
    bool view = node == gView.psi ||
                (hasFileList() && gaUiPane[gUi.pane].viewMode != VIEW_DIRECTORY &&
                 (gaUiPane[gUi.pane].viewMode != VIEW_BRANCH ||
                  (gView.psi && std::u16string_view(node->pszFullName).starts_with(gView.psi->pszFullName))));
    RereadDirKeepTags(node, 1, view);
    return;
  }
  DISKINFO* pdi = FindVolumeByLetter(towupper(dir[0]));
  if (!pdi) return;
  DISKINFO* saved = gView.pdi;
  SetCurrentDisk(pdi);
  (void)ReadVolumeInfo(pdi);
  if (SUBDIRINFO* node = FindNodeByPath(dir.c_str(), nullptr, 0)) {
    if (gConfig.bAutoRefresh != 1) {
      pdi->bChanged |= 0x01;
      node->bChangeBits |= NC_CHANGED;
    }
    pdi->qwSlack = 0;
    if (node->bFilesRead == FILES_READ) {
      if (!node->fSubdirsLogged) LogBranch(4, node, 0);
      if (fNow) {
        if (hasFileList() && gaUiPane[gUi.pane].viewMode != VIEW_DIRECTORY) {
          RereadDirKeepTags(node, 1, 1);
        } else {
          qioReadNewDir(node, 1, 0);
          if (!InArchiveWindow()) RefreshMarkedBranch(node, 1, 0, 0);
        }
      }
    }
  }
  if (!fNow && InArchiveWindow() && drivePath && gConfig.bAutoRefresh != 1 &&
      _wcsnicmp(OpenArchivePath(), drivePath, wcslen(drivePath)) == 0)
    gfArchiveChanged = TRUE;
  SetCurrentDisk(saved);
}

void NoteParentDirChanged(const WCHAR* path) {
  std::u16string dir(path);
  size_t slash = dir.rfind(u'\\');
  if (slash == std::u16string::npos) return;
  dir.resize(slash);
  if (wcscmp(dir.c_str(), gaPane[gUi.pane].szPath) == 0) return;
  NoteDirChanged(u"", dir.c_str(), 0);
}

int RefreshMarkedBranch(SUBDIRINFO* node, int fKeepTags, int fFromWindow, int fAll) {
  WORD method = gwLogMethod;
  SetLogMethod(4);
  int result = 1;
  for (SUBDIRINFO* n = node; n; n = NextInBranch(n, node)) {
    if (fAll && gfAbort) break;
    if (!refreshMarkedNode(n, fKeepTags, fFromWindow, fAll)) {
      result = 0;
      break;
    }
  }
  SetLogMethod(method);
  return result;
}

void RefreshMarkedDirs(int fOtherSort) {
  SetBusy(1);
  WORD pane = gUi.pane;
  if (fOtherSort && !(gaSort[gUi.pane].file == gaSort[2].file)) uiSetCurrentPane(WORD(1 - gUi.pane));
  WORD method = gwLogMethod;
  DISKINFO* saved = gView.pdi;
  DISKINFO* pdi = gpdiFirst;
  for (WORD i = 0; pdi && i < gnDisks; ++i, pdi = pdi->pdiNext) {
    if (!(pdi->bChanged & 0x01) || !pdi->psiRoot) continue;
    SetLogMethod(4);
    SetCurrentDisk(pdi);
    bool view = hasFileList() && pdi == saved;
    for (SUBDIRINFO* n = pdi->psiRoot; n; n = NextInBranch(n, pdi->psiRoot))
      if (!refreshMarkedNode(n, 1, view, false)) break;
    pdi->bChanged &= BYTE(~0x01);
  }
  SetCurrentDisk(saved);
  SetLogMethod(method);
  uiSetCurrentPane(pane);
  gfResortPending = FALSE;
  SetBusy(0);
}

void RecountVolume(DISKINFO* pdi) {
  SUBDIRINFO* root = pdi->psiRoot;
  pdi->nFiles = pdi->nDirs = pdi->nNodes = 0;
  pdi->qwBytes = 0;
  for (int p = 0; p < 2; ++p) {
    pdi->anMatchFiles[p] = pdi->anTagFiles[p] = 0;
    pdi->aqwMatchBytes[p] = pdi->aqwTagBytes[p] = 0;
  }
  WORD panes[2];
  int count = keptPanes(panes);
  // The logged figures and the counts of nodes and lines, from the arrays and the links; then the
  // matching and tagged figures, by the panes' filters and the flag bytes. A pane that lists files
  // takes each directory's right after its files were counted; a pane that lists directories as
  // entries takes them all in one walk from the root, where each node counts once.
  for (SUBDIRINFO* n = root; n; n = NextInBranch(n, root)) {
    ++pdi->nNodes;
    if (n != root && n->fShown) ++pdi->nDirs;
    n->nSubdirs = 0;
    for (SUBDIRINFO* c = n->psiChild; c && c->wLevel == n->wLevel + 1; c = c->psiNext) ++n->nSubdirs;
    for (int i = 0; i < count; ++i) {
      WORD p = panes[i];
      n->anMatchFiles[p] = n->anTagFiles[p] = 0;
      n->aqwMatchBytes[p] = n->aqwTagBytes[p] = 0;
    }
    n->nFiles = 0;
    n->qwBytes = 0;
    if (n->bFilesRead != FILES_READ) continue;
    for (const FILEINFO* f = n->pFiles; f && f->szShortName[0]; ++f)
      if (!IsEntryDeleted(f)) ++n->nFiles, n->qwBytes += f->qwSize;
    pdi->nFiles += n->nFiles;
    pdi->qwBytes += n->qwBytes;
    for (int i = 0; i < count; ++i)
      if (!gafDirEntries[panes[i]]) ApplyFilterToPane(pdi, n, panes[i]);
  }
  for (int i = 0; i < count; ++i)
    if (gafDirEntries[panes[i]]) ApplyFilterToPane(pdi, root, panes[i]);
}

void RecountAllVolumes() {
  DISKINFO* saved = gView.pdi;
  DISKINFO* pdi = gpdiFirst;
  for (WORD i = 0; pdi && i < gnDisks; ++i, pdi = pdi->pdiNext) {
    SetCurrentDisk(pdi);
    if (pdi->psiRoot) RecountVolume(pdi);
  }
  SetCurrentDisk(saved);
}

LONG CountTaggedEntries(const SUBDIRINFO* node, WORD pane) {
  LONG count = 0;
  for (LONG i = 0; node->pFiles && i < node->nFiles && node->pFiles[i].szShortName[0]; ++i)
    if (node->pFiles[i].abPaneFlags[pane] & PF_TAGBITS) ++count;
  return count;
}

LONG FindEntryIndex(LONG ordinal, SUBDIRINFO* node, int fMatchingOnly) {
  if (!node) {
    for (LONG i = 0; gView.list && i < gView.count; ++i)
      if (gView.list->apEntries[i] && LONG(gView.list->apEntries[i]->dwOrdinal) == ordinal) return i;
    return 0;
  }
  if (gafDirEntries[gUi.pane]) return ordinal;
  LONG matching = 0;
  for (LONG i = 0; node->pFiles && node->pFiles[i].szShortName[0]; ++i) {
    if (LONG(node->pFiles[i].dwOrdinal) == ordinal) return fMatchingOnly ? matching : i;
    if (node->pFiles[i].abPaneFlags[gUi.pane] & PF_MATCH) ++matching;
  }
  return 0;
}

void RemoveListEntry(LONG i) {
  if (!gView.list || i < 0 || i >= gView.count) return;
  const ENTRYHEAD* e = gView.list->apEntries[i];
  const bool tagged = e && IsTagged(e, gUi.pane);
  std::memmove(&gView.list->apEntries[i], &gView.list->apEntries[i + 1], size_t(gView.count - i) * sizeof(ENTRYHEAD*));
  auto lower = [](LONG& figure) { figure = figure > 0 ? figure - 1 : 0; };
  lower(gView.count);
  if (tagged) lower(gView.tagged);
  lower(gView.matching);
  lower(gView.files);
}

namespace {

// The list's figures without the entry `e`, which leaves it.
void lowerListFigures(const ENTRYHEAD* e) {
  QWORD bytes = e->qwSize;
  for (WORD p = 0; p < 2; ++p) {
    if (!IsTagged(e, p)) continue;
    gView.list->anTagListFiles[p] = std::max<LONG>(gView.list->anTagListFiles[p] - 1, 0);
    gView.list->aqwTagListBytes[p] -= std::min(gView.list->aqwTagListBytes[p], bytes);
    gView.list->anTagEntries[p] = std::max<LONG>(gView.list->anTagEntries[p] - 1, 0);
    if (p == gUi.pane) CountViewTag(-1);
  }
  const bool matching = (e->abPaneFlags[gUi.pane] & PF_MATCH) && gView.matching > 0;
  AddViewFigures(gView.files > 0 ? -1 : 0, matching ? -1 : 0, 0);
}

}  // namespace

void RemoveListEntriesIf(bool (*gone)(const ENTRYHEAD* entry, const void* context), const void* context) {
  if (!gView.list) return;
  LONG kept = 0;
  for (LONG i = 0; i < gView.count; ++i) {
    ENTRYHEAD* e = gView.list->apEntries[i];
    if (!e || !gone(e, context)) {
      gView.list->apEntries[kept++] = e;
      continue;
    }
    lowerListFigures(e);
  }
  gView.list->apEntries[kept] = nullptr;
  SetViewList(gView.list, kept);
}

void RemoveListSlot(LONG i) {
  if (!gView.list || i < 0 || i >= gView.count) return;
  if (const ENTRYHEAD* e = gView.list->apEntries[i]) lowerListFigures(e);
  std::memmove(&gView.list->apEntries[i], &gView.list->apEntries[i + 1], size_t(gView.count - i) * sizeof(ENTRYHEAD*));
  SetViewList(gView.list, gView.count - 1);
}

ENTRYHEAD* ListWalkGap::Entry(LONG index) {
  if (index < at_) Close();
  if (!size_) {
    at_ = index;
  } else {
    // The entries the walk passed over move in front of the gap.
    for (; at_ < index; ++at_) std::swap(gView.list->apEntries[at_], gView.list->apEntries[at_ + size_]);
  }
  return gView.list->apEntries[index + size_];
}

void ListWalkGap::Take(LONG index) {
  if (const ENTRYHEAD* e = Entry(index)) lowerListFigures(e);
  ++size_;
  SetViewList(gView.list, gView.count - 1);
}

void ListWalkGap::Close() {
  if (!size_ || !gView.list) return;
  std::memmove(&gView.list->apEntries[at_], &gView.list->apEntries[at_ + size_],
               size_t(gView.count - at_ + 1) * sizeof(ENTRYHEAD*));
  size_ = 0;
}

void RemoveGoneBranch(SUBDIRINFO* node) {
  SUBDIRINFO* parent = node->psiParent;
  DISKINFO* pdi = node->pdi;
  // 1. Unlink: what led to the node leads past its branch (the first-child link, or the previous
  // sibling's link and the thread from the end of that sibling's subtree).
  SUBDIRINFO* after = node->psiNext;
  bool unlinked = false;
  if (parent->psiChild == node) {
    parent->psiChild = after && after->wLevel == node->wLevel ? after : nullptr;
    unlinked = true;
  } else {
    SUBDIRINFO* previous = nullptr;
    for (SUBDIRINFO* s = parent->psiChild; s && s != node && s->wLevel == node->wLevel; s = s->psiNext) previous = s;
    if (previous && previous->psiNext == node && lastOfSubtree(previous)->psiNext == node) {
      // The previous sibling and every last child down its subtree (each the end of its own
      // parent's subtree) thread to the node.
      for (SUBDIRINFO* m = previous; m; m = NextInBranch(m, previous))
        if (m->psiNext == node) m->psiNext = after;
      unlinked = true;
    }
  }
  std::vector<SUBDIRINFO*> branch;
  for (SUBDIRINFO* n = node; n; n = NextInBranch(n, node)) branch.push_back(n);
  std::vector<const void*> removed(branch.begin(), branch.end());
  std::sort(removed.begin(), removed.end());
  auto isRemoved = [&](const void* p) { return std::binary_search(removed.begin(), removed.end(), p); };
  if (!unlinked)  // threads that drifted: every link into the branch is found by a walk
    for (SUBDIRINFO* m = pdi->psiRoot; m; m = NextInBranch(m, pdi->psiRoot))
      if (!isRemoved(m) && isRemoved(m->psiNext)) m->psiNext = after;
  // 2. Nothing points into the branch any more.
  for (WORD p = 0; p < std::size(gaPane); ++p)
    if (gaPane[p].pCursorEntry && inRemovedBranch(gaPane[p].pCursorEntry, &removed)) SetPaneCursorEntry(p, nullptr);
  RemoveListEntriesIf(inRemovedBranch, &removed);
  if (isRemoved(gpReadAheadOwner)) ClearReadAheadList();
  if (isRemoved(gpsiTargetCache)) gpsiTargetCache = nullptr;
  gpsiQuickSearchMatch = nullptr;
  if (isRemoved(gView.psi)) SetCurrentDir(parent);
  for (WORD p = 0; p < std::size(gaPane); ++p)
    if (isRemoved(gaPane[p].psiShown)) SetPaneShown(p, gaPane[p].pdiShown, parent);
  // 3. The counts, then each record freed once.
  for (SUBDIRINFO* n : branch) {
    if (n->fShown && pdi->nDirs > 0) --pdi->nDirs;
    if (pdi->nNodes > 0) --pdi->nNodes;
    if (n->bFilesRead == FILES_READ) TakeDirFiguresOffVolume(n);
  }
  if (parent->nSubdirs > 0) --parent->nSubdirs;
  pdi->qwSlack = 0;
  for (SUBDIRINFO* n : branch) FreeDirNode(n);
}

void CopyPanePositions() {
  WORD cur = gUi.pane, other = WORD(1 - gUi.pane);
  DISKINFO* pdi = gpdiFirst;
  for (WORD i = 0; pdi && i < gnDisks; ++i, pdi = pdi->pdiNext) {
    pdi->anViewKey[cur] = pdi->anViewKey[other];
    pdi->anViewCursor[cur] = pdi->anViewCursor[other];
    for (SUBDIRINFO* n = pdi->psiRoot; n; n = NextInBranch(n, pdi->psiRoot)) n->anFileCursor[cur] = n->anFileCursor[other];
  }
}
