// The model's globals, its heap blocks, and the names of entries.
#include "core/model.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/filelist.h"
#include "platform/wstr.h"
#include "ui/hooks.h"
#include "ui/services.h"

VIEWSTATE gView;
PANEINFO gaPane[4];
// gafDirEntries is defined with the key layer (ui/keys.h), which reads it for the key bars and the
// mouse; gaUiPane with the screen's fitting (ui/fit.cpp).

DISKINFO* gpdiFirst = nullptr;
DISKINFO* gpdiLast = nullptr;
WORD gnDisks = 0;

namespace {

// Installed with the ring, so that it answers wherever the ring exists.
[[maybe_unused]] const bool loggedVolumesHookInstalled = [] {
  gVolumeRingHooks = VOLUMERINGHOOKS{.loggedVolumes = [] { return gnDisks; }};
  return true;
}();

[[noreturn]] void outOfMemory(const std::source_location& where) {
  FatalOutOfMemory("qtb", int(where.line()), where.function_name());
}


bool holdsBlank(std::u16string_view s) { return s.find(u' ') != std::u16string_view::npos; }

// The inline 8.3 form of a name, or false when the name has none. The form is taken only when
// showing it gives back the very same name, so no name is ever changed by storing it inline:
// showing a form with blanks (EntryNameView) drops those that end the part before the dot and
// those that end the name, so neither part may end with a blank of its own.
bool inlineForm(std::u16string_view name, WCHAR (&out)[kInlineNameChars]) {
  size_t n = name.size();
  // A unit 0 would end the inline text early.
  if (n == 0 || n > 12 || name.find(u'\0') != std::u16string_view::npos) return false;
  size_t dot = name.rfind(u'.');
  bool hasExt = dot != std::u16string_view::npos && dot != 0;
  size_t at = 0;
  if (hasExt) {
    if (n - dot - 1 > 3 || dot > 8 || name[dot - 1] == u' ' || name[n - 1] == u' ') return false;
    for (size_t i = 0; i < dot; ++i) out[at++] = name[i];  // "%-8s.%s"
    while (at < 8) out[at++] = u' ';
    for (size_t i = dot; i < n; ++i) out[at++] = name[i];
  } else {
    if (holdsBlank(name) || n > 8) return false;
    for (size_t i = 0; i < n; ++i) out[at++] = name[i];  // "%-12s"
    while (at < 12) out[at++] = u' ';
  }
  while (at < kInlineNameChars) out[at++] = 0;
  return true;
}

}  // namespace

void* ModelCalloc(size_t count, size_t size, std::source_location where) {
  void* p = std::calloc(count ? count : 1, size ? size : 1);
  if (!p) outOfMemory(where);
  return p;
}

void* ModelRealloc(void* block, size_t size, std::source_location where) {
  void* p = std::realloc(block, size ? size : 1);
  if (!p) outOfMemory(where);
  return p;
}

WCHAR* ModelStrDup(std::u16string_view text, std::source_location where) {
  auto* p = static_cast<WCHAR*>(ModelCalloc(text.size() + 1, sizeof(WCHAR), where));
  std::memcpy(p, text.data(), text.size() * sizeof(WCHAR));
  return p;
}

size_t FileArraySlots(const FILEINFO* files) {
  size_t n = 0;
  if (files)
    while (files[n].szShortName[0]) ++n;
  return n;
}

bool IsEntryInArray(const ENTRYHEAD* entry, const SUBDIRINFO* dir) {
  const FILEINFO* files = dir->pFiles;
  if (!entry || !files) return false;
  return entry >= files && entry < files + FileArraySlots(files);
}

void TakeDirFiguresOffVolume(const SUBDIRINFO* dir) {
  DISKINFO* pdi = dir->pdi;
  auto lower = [](auto& figure, auto by) { figure = figure >= by ? decltype(figure + 0)(figure - by) : 0; };
  lower(pdi->nFiles, dir->nFiles);
  lower(pdi->qwBytes, dir->qwBytes);
  for (int p = 0; p < 2; ++p) {
    lower(pdi->anMatchFiles[p], dir->anMatchFiles[p]);
    lower(pdi->aqwMatchBytes[p], dir->aqwMatchBytes[p]);
    lower(pdi->anTagFiles[p], dir->anTagFiles[p]);
    lower(pdi->aqwTagBytes[p], dir->aqwTagBytes[p]);
  }
}

void DropDirFiles(SUBDIRINFO* dir) {
  for (WORD p = 0; p < std::size(gaPane); ++p)
    if (IsEntryInArray(gaPane[p].pCursorEntry, dir)) SetPaneCursorEntry(p, nullptr);
  TakeDirFiguresOffVolume(dir);
  FreeFileArray(dir->pFiles);
  dir->pFiles = nullptr;
  dir->nFiles = 0;
  dir->qwBytes = 0;
  for (int p = 0; p < 2; ++p) {
    dir->anMatchFiles[p] = dir->anTagFiles[p] = 0;
    dir->aqwMatchBytes[p] = dir->aqwTagBytes[p] = 0;
  }
  dir->bFilesRead = FILES_NOT_READ;
}

bool IsEntryDeleted(const FILEINFO* entry) {
  return entry->szShortName[DELETED_MARK_INDEX] == DELETED_MARK && entry->szShortName[0] == 0xFFFF;
}

std::u16string_view InlineName(const FILEINFO* entry) {
  return std::u16string_view(entry->szShortName, wcsnlen(entry->szShortName, kInlineNameChars));
}

void MarkEntryDeleted(FILEINFO* entry) {
  NoteEntryNamesChanged();
  FreeEntryName(entry);
  for (size_t i = 0; i < DELETED_MARK_INDEX; ++i) entry->szShortName[i] = 0xFFFF;
  entry->szShortName[DELETED_MARK_INDEX] = DELETED_MARK;
}

std::u16string_view EntryNameView(const ENTRYHEAD* entry, EntryNameBuf& scratch) {
  if (entry->isDirectory())
    if (const WCHAR* name = static_cast<const SUBDIRINFO*>(entry)->pszName) return name;
  const auto* file = static_cast<const FILEINFO*>(entry);
  const WCHAR* inl = file->szShortName;
  if (const WCHAR* longName = EntryLongName(file)) {
    if (inl[kInlineKeptChars] == u' ' || inl[kInlineKeptChars] == 0) return longName;
    // The inline field's first eleven characters, then the rest from the long field.
    std::u16string_view rest = std::u16string_view(longName).substr(0, MAX_NAME_CHARS - kInlineKeptChars);
    std::memcpy(scratch.at, inl, kInlineKeptChars * sizeof(WCHAR));
    std::memcpy(scratch.at + kInlineKeptChars, rest.data(), rest.size() * sizeof(WCHAR));
    size_t n = kInlineKeptChars + rest.size();
    scratch.at[n] = 0;
    return std::u16string_view(scratch.at, n);
  }
  std::u16string_view text(inl, wcsnlen(inl, kInlineNameChars));
  if (!holdsBlank(text)) return text;
  // "name    .ext" or "name        ": the base before character 8, then the extension.
  WCHAR* out = scratch.at;
  size_t n = std::min<size_t>(text.size(), 8);
  while (n && text[n - 1] == u' ') --n;
  std::memcpy(out, text.data(), n * sizeof(WCHAR));
  if (text.size() > 8 && text[8] == u'.') {
    out[n++] = u'.';
    for (size_t i = 9; i < text.size(); ++i) out[n++] = text[i];
    while (n && out[n - 1] == u' ') --n;
  }
  out[n] = 0;
  return std::u16string_view(out, n);
}

int GetEntryDisplayName(WCHAR* out, const ENTRYHEAD* entry) {
  EntryNameBuf scratch;
  std::u16string_view name = EntryNameView(entry, scratch);
  name = name.substr(0, MAX_NAME_CHARS);
  std::memcpy(out, name.data(), name.size() * sizeof(WCHAR));
  out[name.size()] = 0;
  return int(name.size());
}

std::u16string_view LongNamePart(std::u16string_view name) {
  return name.substr(LongNameCut(name.size(), name.size() > kInlineKeptChars ? name[kInlineKeptChars] : u' '));
}

size_t LongNameUnits(std::u16string_view name) {
  WCHAR form[kInlineNameChars];
  return name.size() <= 12 && inlineForm(name, form) ? 0 : LongNamePart(name).size() + 1;
}

bool StoreInlineName(std::u16string_view name, FILEINFO* entry) {
  if (inlineForm(name, entry->szShortName)) return true;
  // The long name's inline form: the name padded with blanks to 12, or its first 11 characters
  // and the cut mark.
  size_t kept = name.size() <= 12 ? name.size() : 11;
  std::memcpy(entry->szShortName, name.data(), kept * sizeof(WCHAR));
  for (size_t i = kept; i < 12; ++i) entry->szShortName[i] = u' ';
  if (name.size() > 12) entry->szShortName[11] = kCutMark;
  return false;
}

int SetEntryName(const WCHAR* name, ENTRYHEAD* entry) {
  if (EntryParent(entry)) NoteEntryNamesChanged();  // an entry of the tree, not one being made
  std::u16string_view text(name);
  if (gafDirEntries[gUi.pane] && EntryParent(entry) && entry->isDirectory()) {
    auto* node = static_cast<SUBDIRINFO*>(entry);
    std::u16string_view full(node->pszFullName);
    size_t slash = full.rfind(u'\\');
    std::u16string path(full.substr(0, slash == std::u16string_view::npos ? 0 : slash + 1));
    SetNodePath(node, path + name);
    return 1;
  }
  auto* file = static_cast<FILEINFO*>(entry);
  if (StoreInlineName(text, file)) {
    FreeEntryName(file);
    return 0;
  }
  SetLooseEntryName(file, LongNamePart(text));
  return 1;
}

void AddTagFigures(SUBDIRINFO* dir, WORD pane, LONG files, LONGLONG bytes) {
  dir->anTagFiles[pane] += files;
  dir->aqwTagBytes[pane] += QWORD(bytes);
  dir->pdi->anTagFiles[pane] += files;
  dir->pdi->aqwTagBytes[pane] += QWORD(bytes);
}
