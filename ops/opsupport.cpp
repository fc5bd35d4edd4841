// List entries, paths and the model's upkeep shared by the file operations.
#include "ops/masks.h"
#include "fs/faultpath.h"
#include "ops/opsupport.h"

#include <algorithm>
#include <cstring>

#include "core/filelist.h"
#include "core/options.h"
#include "core/filters.h"
#include "core/ring.h"
#include "core/upkeep.h"
#include "fs/dirrec.h"
#include "fs/pathsvc.h"
#include "fs/qnt.h"
#include "platform/checkedfolders.h"
#include "ops/deletes.h"
#include "ops/fileops.h"
#include "platform/time.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "ui/busy.h"
#include "settings/colors.h"
#include "ui/errors.h"
#include "ui/keys.h"
#include "ui/progress.h"
#include "ui/prompts.h"
#include "ui/questions.h"
#include "ui/hooks.h"
#include "ui/screen.h"
#include "views/panels.h"
#include "views/tagging.h"

using Text = std::u16string;

namespace {

bool sameEntry(const ENTRYHEAD* e, const void* context) { return e == context; }

// The letters of the volumes a removed file changed whose figures were not read again since.
std::u16string unreadVolumes;
ULONGLONG volumesReadAt = 0;
constexpr ULONGLONG kVolumeReadEveryMs = 500;

// The list slot of an entry, or -1.
LONG slotOf(const ENTRYHEAD* entry) {
  for (LONG i = 0; gView.list && i < gView.count; ++i)
    if (gView.list->apEntries[i] == entry) return i;
  return -1;
}

// A file leaving its directory loses its tags in every pane that lists files, with the figures
// of its directory, its volume and, when it is listed, the list's.
void untagLeaving(FILEINFO* f, bool listed) {
  for (WORD p = 0; p < 2; ++p) {
    if (gafDirEntries[p] || !IsTagged(f, p)) continue;
    AddTagFigures(EntryParent(f), p, -1, -LONGLONG(f->qwSize));
    f->abPaneFlags[p] &= BYTE(~PF_TAGBITS);
    if (!listed) continue;
    const FILELIST& list = *gView.list;
    SetListTagFigures(p, std::max<LONG>(list.anTagEntries[p] - 1, 0), std::max<LONG>(list.anTagListFiles[p] - 1, 0),
                      list.aqwTagListBytes[p] - std::min(list.aqwTagListBytes[p], f->qwSize));
    if (p == gUi.pane) CountViewTag(-1);
  }
}

// A pane listing directories counts a directory by its own files' bytes: a directory whose files
// changed is counted again there.
void recountDirEntryPanes(SUBDIRINFO* dir) {
  for (WORD p = 0; p < 2; ++p)
    if (gafDirEntries[p] && (p == gUi.pane || gUi.split)) ApplyFilterToPane(dir->pdi, dir, p);
}

}  // namespace

FILEINFO* OpsListFile(LONG index) {
  if (index < 0) return nullptr;
  if (gView.list) return index < gView.count ? reinterpret_cast<FILEINFO*>(gView.list->apEntries[index]) : nullptr;
  if (!gView.psi || !gView.psi->pFiles) return nullptr;
  return LONG(FileArraySlots(gView.psi->pFiles)) > index ? &gView.psi->pFiles[index] : nullptr;
}

COPYSOURCE OpsCopySource(const FILEINFO* file) {
  if (!file || file->isDirectory()) return {};
  return {DWORD(file->wAttrib), ULONGLONG(file->qwSize)};
}

int OpsRereadEntry(FILEINFO* entry, const Text& path) {
  DIRFILEREC rec{};
  if (DWORD err = qioGetFileInfo(path.c_str(), &rec)) {
    qioSetFaultPath(path.c_str());
    return int(err);
  }
  entry->stWritten = {rec.dateWritten, rec.timeWritten};
  entry->wAttrib = rec.wAttributes;
  const LONGLONG delta = LONGLONG(rec.qwSize) - LONGLONG(entry->qwSize);
  if (!delta) return 0;
  SUBDIRINFO* dir = EntryParent(entry);
  DISKINFO* pdi = dir->pdi;
  entry->qwSize = rec.qwSize;
  dir->qwBytes += QWORD(delta);
  pdi->qwBytes += QWORD(delta);
  const bool listed = slotOf(entry) >= 0;
  for (WORD p = 0; p < 2; ++p) {
    if (entry->abPaneFlags[p] & PF_MATCH) {
      dir->aqwMatchBytes[p] += QWORD(delta);
      pdi->aqwMatchBytes[p] += QWORD(delta);
      if (listed) SetListMatchBytes(p, gView.list->aqwMatchListBytes[p] + QWORD(delta));
    }
    if (IsTagged(entry, p)) {
      AddTagFigures(dir, p, 0, delta);
      if (listed) AddListTagFigures(p, 0, 0, delta);
    }
  }
  return 0;
}

void OpsEntryTakesName(FILEINFO* entry, const Text& name, const Text& path) {
  SetEntryName(name.c_str(), entry);
  (void)OpsRereadEntry(entry, path);
  EntryParent(entry)->bChangeBits |= NC_RESORT;
}

Text OpsApplyMask(const WCHAR* name, const WCHAR* mask) {
  WCHAR out[kMaskNameChars + 1] = {};
  ApplyMaskList(name, mask, out);
  return out;
}

bool OpsIsHostPathMask(std::u16string_view typed) {
  return IsHostPathText(typed) && typed.find_first_of(u"*?<>\"|:") == std::u16string_view::npos;
}

bool OpsSameFile(const Text& source, const Text& target, bool* targetMissing) {
  FILEIDENTITY a{}, b{};
  const DWORD err = qioGetFileIdentity(target.c_str(), &b);
  if (targetMissing) *targetMissing = err == ERROR_FILE_NOT_FOUND;
  if (err == 0) return qioGetFileIdentity(source.c_str(), &a) == 0 && a == b;
  return source == target;
}

bool OpsEntryGone(const ENTRYHEAD* entry) {
  WCHAR path[QDR_MAX_PATH + 2];
  DIRFILEREC rec{};
  return GetEntryPath(path, entry) && qioGetFileInfo(path, &rec) == ERROR_FILE_NOT_FOUND;
}

bool OpsRemoveIfGone(const ENTRYHEAD* entry, LONG index) {
  if (entry->isDirectory() || !OpsEntryGone(entry)) return false;
  RemoveDeletedEntry(index);
  return true;
}

void OpsRefreshVolumeFigures(bool final) {
  static ULONGLONG readAt = 0;
  static bool due = false;
  constexpr ULONGLONG kEveryMs = 500;
  const ULONGLONG now = GetTickCount64();
  if (final ? !due : gfTaggedOperation && now - readAt < kEveryMs) {
    due = due || !final;
    return;
  }
  due = false;
  readAt = now;
  if (gView.pdi) (void)ReadVolumeInfo(gView.pdi);
  UpdateDirStatistics();
}

Text OpsDirOf(const WCHAR* dest) {
  Text dir = dest;
  if (dir.size() > 3 && dir.back() == u'\\') dir.pop_back();
  return dir;
}

void OpsEntryMoved(LONG index, FILEINFO* entry, const WCHAR* dest, const Text& target, const Text& targetName,
                   DWORD attributes, const PACKEDSTAMP& stamp) {
  const Text dir = OpsDirOf(dest);
  SUBDIRINFO* sourceDir = EntryParent(entry);
  const bool listed = gView.list && index >= 0 && index < gView.count && gView.list->apEntries[index] == entry;
  // Only a move within the entry's own directory keeps the entry, renamed and untagged.
  if (dir == sourceDir->pszFullName) {
    FILEINFO* slot = entry;
    if (RefreshTargetDir(dir.c_str(), 1, &slot, target.c_str(), attributes, &stamp, 0) == 1) {
      if (listed && IsTagged(slot, gUi.pane)) UntagEntry(nullptr, index);
      slot->abPaneFlags[gUi.pane] &= BYTE(~PF_TAGBITS);
      SetEntryName(targetName.c_str(), slot);
      EntryParent(slot)->bChangeBits |= NC_RESORT;
      return;
    }
    OpsRemoveGoneFile(slot, listed ? index : -1);
    return;
  }
  // Anywhere else the entry leaves its directory, its tags first with every figure that counts
  // them. A target that enters a directory the list shows takes the entry's list slot (the
  // source is then marked deleted there); else the entry leaves the list too.
  untagLeaving(entry, listed);
  FILEINFO* slot = entry;
  FILEINFO** shown = listed ? reinterpret_cast<FILEINFO**>(&gView.list->apEntries[index]) : &slot;
  if (RefreshTargetDir(dir.c_str(), 1, shown, target.c_str(), attributes, &stamp, 0) == 1) {
    if (gaUiPane[gUi.pane].viewMode != VIEW_ARCHIVE) OpsVolumeChanged(sourceDir->pdi);
    recountDirEntryPanes(sourceDir);
    return;
  }
  OpsRemoveGoneFile(entry, listed ? index : -1);
}

void RemoveDeletedEntry(LONG index) {
  OpsRemoveGoneFile(reinterpret_cast<FILEINFO*>(gView.list->apEntries[index]), index);
  OpsReadChangedVolumes();
}

void OpsVolumeChanged(DISKINFO* pdi) {
  if (unreadVolumes.find(WCHAR(pdi->cDrive)) == std::u16string::npos) unreadVolumes += WCHAR(pdi->cDrive);
  if (GetTickCount64() - volumesReadAt >= kVolumeReadEveryMs) OpsReadChangedVolumes();
}

void OpsReadChangedVolumes() {
  for (WCHAR letter : unreadVolumes)
    if (DISKINFO* pdi = FindVolumeByLetter(letter)) (void)ReadVolumeInfo(pdi);
  unreadVolumes.clear();
  volumesReadAt = GetTickCount64();
}

namespace {

// The model's part of OpsRemoveGoneFile, once the entry left the list.
void removeGoneFromModel(FILEINFO* f) {
  SUBDIRINFO* dir = EntryParent(f);
  DISKINFO* pdi = dir->pdi;
  const QWORD size = f->qwSize;
  dir->nFiles -= 1;
  dir->qwBytes -= size;
  pdi->nFiles -= 1;
  pdi->qwBytes -= size;
  bool dirEntries = false;
  for (WORD p = 0; p < 2; ++p) {
    if (gafDirEntries[p]) {
      // A pane listing directories counts the directory, by its own files' bytes, not the file.
      f->abPaneFlags[p] = 0;
      dirEntries = true;
      continue;
    }
    if (f->abPaneFlags[p] & PF_MATCH) {
      dir->anMatchFiles[p] -= 1;
      dir->aqwMatchBytes[p] -= size;
      pdi->anMatchFiles[p] -= 1;
      pdi->aqwMatchBytes[p] -= size;
    }
    if (IsTagged(f, p)) AddTagFigures(dir, p, -1, -LONGLONG(size));
    f->abPaneFlags[p] = 0;
  }
  dir->bChangeBits |= NC_DELETED;
  MarkEntryDeleted(f);
  if (dirEntries) recountDirEntryPanes(dir);
}

}  // namespace

void OpsRemoveGoneFile(FILEINFO* f, LONG slot) {
  ENTRYHEAD* e = f;
  if (!InArchiveWindow()) OpsVolumeChanged(EntryParent(e)->pdi);
  if (gView.list && slot >= 0 && slot < gView.count && gView.list->apEntries[slot] == e)
    RemoveListSlot(slot);
  else
    RemoveListEntriesIf(sameEntry, e);
  removeGoneFromModel(f);
}

void OpsRemoveGoneFile(FILEINFO* f, LONG slot, ListWalkGap& gap) {
  if (!InArchiveWindow()) OpsVolumeChanged(EntryParent(f)->pdi);
  if (gView.list && slot >= 0 && slot < gView.count && gap.Entry(slot) == f) {
    gap.Take(slot);
  } else {
    gap.Close();
    RemoveListEntriesIf(sameEntry, f);
  }
  removeGoneFromModel(f);
}

void OpsFillField(WCHAR* field, const Text& text, size_t capacity) {
  Text t = text.substr(0, capacity);
  t.resize(capacity, u' ');
  t.copy(field, capacity);
  field[capacity] = 0;
}

Text OpsFieldText(const WCHAR* field) {
  Text t = field;
  t.erase(t.find_last_not_of(u' ') + 1);
  if (t.find_first_not_of(u' ') == Text::npos) t.clear();
  return t;
}

namespace {

CheckedStep stepTo(const SUBDIRINFO* d) {
  if (!d->wLevel) return CheckedStep::Top;
  return (d->wAttrib & FILE_ATTRIBUTE_REPARSE_POINT) ? CheckedStep::Link : CheckedStep::Folder;
}

}  // namespace

void OpsCheckWayTo(const SUBDIRINFO* dir) {
  if (!dir || !CheckedFoldersOpen()) return;
  // The entries of one directory come one after another: its way is recorded once.
  if (CheckedWayKnown(dir->pszFullName, stepTo(dir), dir->qwDevice, dir->qwInode)) return;
  const SUBDIRINFO* way[MAX_PATH_CHARS / 2 + 1];
  size_t n = 0;
  for (const SUBDIRINFO* d = dir; d && n < std::size(way); d = d->psiParent) {
    way[n++] = d;
    if (!d->wLevel || d->psiParent == d) break;
  }
  while (n > 0) {
    const SUBDIRINFO* d = way[--n];
    CheckFolderOnWay(d->pszFullName, stepTo(d), d->qwDevice, d->qwInode);
  }
}

void OpsCheckWayToEntry(const ENTRYHEAD* entry) {
  if (!entry) return;
  if (entry->isDirectory()) OpsCheckWayTo(static_cast<const SUBDIRINFO*>(entry));
  else OpsCheckWayTo(EntryParent(entry));
}

void OpsProgressBytes::busy(bool on) { SetBusy(on ? 1 : 0); }

void OpsProgressBytes::bytesRead(LONGLONG bytes) {
  if (gfProgressRunning) ShowProgress(ProgressMode::AddBytes, bytes);
}

int DropListedDirectory(LONG index, int dropBelow) {
  auto* node = static_cast<SUBDIRINFO*>(gView.list->apEntries[index]);
  SUBDIRINFO* parent = node->psiParent;
  DISKINFO* pdi = node->pdi;
  (void)ReadVolumeInfo(pdi);
  parent->bChangeBits |= NC_DELETED;
  if (dropBelow && gfProgressRunning && gaUiPane[gUi.pane].viewMode >= VIEW_BRANCH) {
    // Tagged entries below it leave the list with it: they count as handled.
    const std::u16string below = std::u16string(node->pszFullName) + u'\\';
    LONG tagged = 0;
    for (LONG i = gfTaggedOperation ? index : 0; i < gView.count; ++i) {
      const ENTRYHEAD* e = gView.list->apEntries[i];
      WCHAR p[2050];
      if (e != node && OpsTaggedMatching(e) && GetEntryPath(p, e) && std::u16string(p).compare(0, below.size(), below) == 0)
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

void OpsRefuseWithOk(const char* text, WORD blankFrom) {
  uiEndMacroOnError();
  conClearBox(gyMsg, blankFrom, gyMsg, gxLast, gAttrFrames);
  conPutText(gyMsg, 0, "Error: ", gAttrFrames);
  conPutText(gyMsg, 7, text, gAttrFrames);
  uiPutKeyLabel(gyMsg, COL_HINT_OK, 3, 3, KEY_ENTER, u"\u25C4\u2500\u2518 OK");
  if (gConsoleOptions.fBeep) uiBeep();
  (void)kbdGetKey(0, 0);
}
