// Paths of entries, bounded by the program's path limit.
#include "core/model.h"

#include <cstring>

#include "platform/winerror.h"
#include "platform/wstr.h"

namespace {

WCHAR sharedPath[MAX_PATH_CHARS + 1];

// Builds the full path of an entry into buf (MAX_PATH_CHARS + 1 characters). Returns false, with
// buf untouched, when the path would pass the limit; *nameAt receives where the name begins.
bool buildEntryPath(WCHAR* buf, const ENTRYHEAD* entry, size_t* nameAt) {
  EntryNameBuf scratch;
  std::u16string_view name = EntryNameView(entry, scratch);
  const SUBDIRINFO* parent = EntryParent(entry);
  if (parent == entry) {  // a root: its name is its path
    if (name.size() > MAX_PATH_CHARS) return false;
    std::memcpy(buf, name.data(), name.size() * sizeof(WCHAR));
    buf[name.size()] = 0;
    *nameAt = 0;
    return true;
  }
  std::u16string_view dir(parent->pszFullName);
  bool needSlash = dir.empty() || dir.back() != u'\\';
  size_t total = dir.size() + (needSlash ? 1 : 0) + name.size();
  if (total > MAX_PATH_CHARS) return false;
  WCHAR* p = buf;
  std::memcpy(p, dir.data(), dir.size() * sizeof(WCHAR));
  p += dir.size();
  if (needSlash) *p++ = u'\\';
  *nameAt = size_t(p - buf);
  std::memcpy(p, name.data(), name.size() * sizeof(WCHAR));
  p[name.size()] = 0;
  return true;
}

}  // namespace

size_t GetEntryPathLength(const ENTRYHEAD* entry) {
  EntryNameBuf scratch;
  size_t name = EntryNameView(entry, scratch).size();
  const SUBDIRINFO* parent = EntryParent(entry);
  if (parent == entry) return name;
  std::u16string_view dir(parent->pszFullName);
  return dir.size() + ((dir.empty() || dir.back() != u'\\') ? 1 : 0) + name;
}

int GetEntryPath(WCHAR* out, const ENTRYHEAD* entry) {
  size_t nameAt;
  WCHAR path[MAX_PATH_CHARS + 1];
  if (!buildEntryPath(path, entry, &nameAt)) return 0;
  wcscpy(out, path);
  return 1;
}

WCHAR* GetEntryPathStatic(WCHAR* out, const ENTRYHEAD* entry) {
  size_t nameAt;
  WCHAR path[MAX_PATH_CHARS + 1];
  if (!buildEntryPath(path, entry, &nameAt)) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return nullptr;
  }
  wcscpy(sharedPath, path);
  if (!out) return sharedPath;
  wcscpy(out, sharedPath);
  return sharedPath + nameAt;
}
