// The phone and camera provider: device choice, the path cache from drive paths to object ids,
// listings with the names a folder can show, transfers and the changes a device allows.
#include "fs/mtp.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "fs/mtpdevice.h"
#include "fs/remote.h"
#include "platform/fileapi.h"
#include "platform/process.h"
#include "platform/sync.h"
#include "platform/time.h"
#include "platform/winerror.h"
#include "platform/wstr.h"

namespace {

// Counts the first try as well, so a download is repeated at most three times, with a 200 ms pause
// before each repeat.
constexpr int kDownloadAttempts = 4;
// How long mtpFreeSpace reuses its last answer, failures included, before it asks the device
// again.
constexpr DWORD kSpaceMs = 2000;
constexpr ULONGLONG kSameTimeTicks = 19999999;  // under two seconds in 100 ns

// What a cached path names: a storage's top level (id 0) or an object in it.
struct PathNode {
  uint32_t storage = 0;
  uint32_t id = 0;
  // Set once the folder's children are all in the cache. From then on resolvePath answers a child
  // it doesn't find there as missing, without asking the device.
  bool listed = false;
  // True by default because the nodes built without setting it, the top level in resolvePath and a
  // new folder in mtpCreateFolder, are folders.
  bool folder = true;
  // All zero when the device gave no time.
  FILETIME modified{};
};

// Folds A to Z only, so "IMG.JPG" and "img.jpg" share a key while names that differ in the case of
// other letters stay apart. The path cache and mtpListedNames both rely on this same rule.
std::u16string folded(std::u16string text) {
  for (WCHAR& c : text)
    if (c >= u'A' && c <= u'Z') c = WCHAR(c + 32);
  return text;
}

// The context behind every operation. mtpConnect creates it and mtpClose deletes it, which also
// releases the open device.
struct MTPDEVICE {
  std::unique_ptr<MtpDevice> device;
  // The top level has no entry here; rootListed stands in for its flag.
  std::unordered_map<std::u16string, PathNode> paths;  // by the folded path
  bool rootListed = false;
  std::u16string spaceKey;
  // Tells whether the space fields around it hold an answer. Uploads and deletions clear it, since
  // they change the free space.
  bool spaceKept = false;
  DWORD spaceTick = 0;
  ULONGLONG spaceFree = 0, spaceTotal = 0;
  DWORD spaceResult = 0;
  // Text for the last failure. A first byte of 0 means there is none, which mtpConnect tests
  // before it shows the text.
  char message[400] = {0};

  // Longer text is cut to 399 bytes and the terminating zero.
  void setMessage(const std::string& text) {
    snprintf(message, sizeof message, "%s", text.c_str());
  }
  // Stores the device's text and hands the code back, so a caller can record and return in one
  // step. mtpRename passes 0 to store the text alone, because it returns a code of its own.
  DWORD failed(DWORD err) {
    setMessage(device->lastError());
    return err;
  }
};

MTPDEVICE* deviceOf(void* ctx) { return static_cast<MTPDEVICE*>(ctx); }

// "/Card/a.jpg" gives "/Card", and "/Card" gives "/". A path without a slash also counts as lying
// in the top level.
std::u16string parentOf(const std::u16string& path) {
  size_t slash = path.rfind(u'/');
  return slash == std::u16string::npos || slash == 0 ? std::u16string(u"/") : path.substr(0, slash);
}
std::u16string lastOf(const std::u16string& path) {
  size_t slash = path.rfind(u'/');
  return slash == std::u16string::npos ? path : path.substr(slash + 1);
}
std::u16string childPath(const std::u16string& folder, const std::u16string& name) {
  return folder == u"/" ? u"/" + name : folder + u"/" + name;
}
bool isRoot(const std::u16string& path) { return path.empty() || path == u"/"; }

// Drops the entry and everything below it. The test for the slash keeps "/Card/ab" when "/Card/a"
// is forgotten. The parent's listed flag is left alone, so a listed parent goes on to report the
// forgotten name as missing.
void forgetPath(MTPDEVICE* d, const std::u16string& path) {
  std::u16string key = folded(path);
  std::erase_if(d->paths, [&](const auto& e) {
    return e.first.compare(0, key.size(), key) == 0 && (e.first.size() == key.size() || e.first[key.size()] == u'/');
  });
}

// A folder that isn't in the cache is passed over: it has no flag to change, and it starts as not
// listed when it is next entered.
void setListed(MTPDEVICE* d, const std::u16string& folder, bool value) {
  if (isRoot(folder)) {
    d->rootListed = value;
    return;
  }
  auto it = d->paths.find(folded(folder));
  if (it != d->paths.end()) it->second.listed = value;
}

DWORD listFolder(MTPDEVICE* d, const std::u16string& folder, std::vector<RDRVENTRY>* out);

// The node of a path: 0, 2, 3 or the error of listing its folder.
DWORD resolvePath(MTPDEVICE* d, const std::u16string& path, PathNode* node) {
  if (isRoot(path)) {
    *node = PathNode{};
    return 0;
  }
  // The cache is asked first, so a known path costs no device call.
  auto it = d->paths.find(folded(path));
  if (it != d->paths.end()) {
    *node = it->second;
    return 0;
  }
  std::u16string parent = parentOf(path);
  bool listed = isRoot(parent) ? d->rootListed : [&] {
    auto p = d->paths.find(folded(parent));
    return p != d->paths.end() && p->second.listed;
  }();
  // The parent's children are all cached and this one isn't among them, so the answer is final
  // without a device call.
  if (listed) return ERROR_FILE_NOT_FOUND;
  // listFolder resolves the parent through this function, so the two climb to the nearest cached
  // folder and list downwards from there. With an empty cache "/Card/DCIM/a.jpg" lists "/", then
  // "/Card", then "/Card/DCIM". A parent that doesn't exist turns 2 into 3, which tells a missing
  // folder from a missing file.
  if (DWORD err = listFolder(d, parent, nullptr)) return err == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : err;
  it = d->paths.find(folded(path));
  if (it == d->paths.end()) return ERROR_FILE_NOT_FOUND;
  *node = it->second;
  return 0;
}

// 0 means the device gave no time; it must stay an empty FILETIME rather than become 1970, because
// mtpSetFileTime reads zero as unknown.
FILETIME fileTimeOf(int64_t seconds) { return seconds ? fileTimeFromUnix(seconds, 0) : FILETIME{}; }

// One folder's entries (the storages at the top), named as the folder lists them, each path in
// the cache; the folder marked listed.
DWORD listFolder(MTPDEVICE* d, const std::u16string& folder, std::vector<RDRVENTRY>* out) {
  // A copy, not a reference into the cache, so the entries added below can't disturb it.
  PathNode node;
  if (DWORD err = resolvePath(d, folder, &node)) return err;
  if (!isRoot(folder) && !node.folder) return ERROR_DIRECTORY;
  std::vector<MTPOBJECTINFO> objects;
  if (isRoot(folder)) {
    std::vector<MTPSTORAGEINFO> storages;
    if (DWORD err = d->device->storages(storages)) return d->failed(err);
    // Storages are turned into folder objects so that the naming and caching below serve both
    // cases. The id here is the storage's own.
    for (const MTPSTORAGEINFO& s : storages) objects.push_back({s.id, s.description, 0, 0, true});
  } else if (DWORD err = d->device->children(node.storage, node.id, objects)) {
    return d->failed(err);
  }
  std::vector<std::u16string> deviceNames;
  std::vector<uint32_t> ids;
  for (const MTPOBJECTINFO& o : objects) {
    deviceNames.push_back(utf8ToWide(o.name));
    ids.push_back(o.id);
  }
  std::vector<size_t> kept;
  // Some names may be left out, so names[i] belongs to objects[kept[i]] and not to objects[i].
  std::vector<std::u16string> names = mtpListedNames(deviceNames, &ids, &kept);
  for (size_t i = 0; i < names.size(); ++i) {
    const MTPOBJECTINFO& o = objects[kept[i]];
    PathNode child;
    // At the top level the id moves into `storage` and the object id becomes 0, the parent id of a
    // storage's top level. Deleting and renaming refuse nodes with id 0.
    child.storage = isRoot(folder) ? o.id : node.storage;
    child.id = isRoot(folder) ? 0 : o.id;
    child.folder = o.folder;
    child.modified = fileTimeOf(o.modified);
    std::u16string key = folded(childPath(folder, names[i]));
    auto it = d->paths.find(key);
    // Listing a folder again must not lose what is known of its subfolders, so the flag is carried
    // over, but only for the same object. Another object under the same name starts as not listed.
    if (it != d->paths.end() && it->second.id == child.id && it->second.storage == child.storage)
      child.listed = it->second.listed;
    d->paths[key] = child;
    if (out) {
      RDRVENTRY e{};
      // The name is a separate allocation that passes to whoever receives `out`, who must free it.
      e.pszName = rdrvDupName(names[i].c_str());
      e.qwSize = o.folder ? 0 : o.size;
      e.ftModified = child.modified;
      e.dwAttributes = o.folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
      out->push_back(e);
    }
  }
  // Reached only when the device answered in full. After an error the flag keeps its old value, so
  // a failed listing never makes unseen names count as missing.
  setListed(d, folder, true);
  return 0;
}

// ---- The provider's operations ----

void mtpClose(void* ctx) { delete deviceOf(ctx); }
// The pointer leads into the context: the next operation may change the text, and mtpClose ends
// its life.
const char* mtpLastMessage(void* ctx) { return ctx ? deviceOf(ctx)->message : ""; }
const WCHAR* mtpFsName(void*) { return u"MTP"; }

// Counterpart of mtpListFolder: the names are freed one by one, then the array. A null array with
// count 0 is fine.
void mtpFreeListing(RDRVENTRY* entries, DWORD count) {
  for (DWORD i = 0; i < count; ++i) free(entries[i].pszName);
  free(entries);
}

DWORD mtpListFolder(void* ctx, const WCHAR* folder, RDRVENTRY** entries, DWORD* count) {
  MTPDEVICE* d = deviceOf(ctx);
  d->message[0] = 0;
  *entries = nullptr;
  *count = 0;
  std::vector<RDRVENTRY> list;
  if (DWORD err = listFolder(d, folder, &list)) return err;
  // An empty folder is a success with a null array and count 0.
  if (list.empty()) return 0;
  auto* array = static_cast<RDRVENTRY*>(malloc(list.size() * sizeof(RDRVENTRY)));
  if (!array) {
    for (RDRVENTRY& e : list) free(e.pszName);
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  // Copies the entries with their name pointers, so the array now owns the names and the vector
  // must not free them.
  std::copy(list.begin(), list.end(), array);
  *entries = array;
  *count = static_cast<DWORD>(list.size());
  return 0;
}

// Writes from the file's current position. A negative `expected` means the size is unknown and
// switches off the length check.
DWORD mtpDownload(void* ctx, const WCHAR* path, HANDLE local, LONGLONG expected, RDRVPROGRESSFN pfn, void* data) {
  MTPDEVICE* d = deviceOf(ctx);
  d->message[0] = 0;
  PathNode node;
  if (DWORD err = resolvePath(d, path, &node)) return err;
  // A move by 0 only reads the position. If the handle can't seek, setBack fails and the first
  // error is returned without a second try.
  LARGE_INTEGER zero{}, start{};
  bool known = SetFilePointerEx(local, zero, &start, FILE_CURRENT);
  // Back to where the attempt began, nothing of it kept.
  auto setBack = [&] { return known && SetFilePointerEx(local, start, nullptr, FILE_BEGIN) && SetEndOfFile(local); };
  DWORD err = 0;
  for (int attempt = 1; attempt <= kDownloadAttempts; ++attempt) {
    LONGLONG done = 0;
    DWORD writeError = 0;
    bool stopped = false;
    uint64_t delivered = 0;
    err = d->device->download(node.id, [&](const void* bytes, size_t n) {
      DWORD written = 0;
      if (!WriteFile(local, bytes, DWORD(n), &written, nullptr) || written != n) {
        // A short write can succeed without setting an error, and that is reported as a full disk.
        writeError = written != n && GetLastError() == 0 ? ERROR_HANDLE_DISK_FULL : GetLastError();
        return false;
      }
      done += LONGLONG(n);
      if (pfn && !pfn(data, done, expected)) {
        stopped = true;
        return false;
      }
      return true;
    }, &delivered);
    // A sink that returns false makes the download fail as well, so the local causes are looked at
    // before the device's own error. A delivery of 500 bytes where 1000 were expected is a failure
    // too, even though the device reported success.
    if (writeError) err = writeError;
    else if (stopped) err = ERROR_REQUEST_ABORTED;
    else if (err) err = d->failed(err);
    else if (expected >= 0 && LONGLONG(delivered) != expected) {
      d->setMessage("Device locked, or the photo only in iCloud?");
      err = ERROR_READ_FAULT;
    }
    if (!err) return 0;
    // Must come before the next try, or its bytes would follow the partial ones. It also runs
    // before the final return, so a failed download leaves the file cut back to its starting
    // position.
    if (!setBack()) return err;
    // A stop by the user, lack of memory and local write errors end the download at once. Only
    // device errors and short deliveries are tried again.
    if (err == ERROR_REQUEST_ABORTED || err == ERROR_NOT_ENOUGH_MEMORY || writeError || attempt == kDownloadAttempts)
      return err;
    Sleep(200);
  }
  return err;
}

DWORD mtpDeleteFile(void* ctx, const WCHAR* path) {
  MTPDEVICE* d = deviceOf(ctx);
  d->message[0] = 0;
  d->spaceKept = false;
  PathNode node;
  if (DWORD err = resolvePath(d, path, &node)) return err;
  if (!node.id) return ERROR_ACCESS_DENIED;  // a storage or the device itself
  if (DWORD err = d->device->remove(node.id)) return d->failed(err);
  // The parent stays listed, so the deleted name is reported as missing without a new listing.
  forgetPath(d, path);
  return 0;
}

DWORD mtpUpload(void* ctx, const WCHAR* path, HANDLE local, LONGLONG size, RDRVPROGRESSFN pfn, void* data) {
  MTPDEVICE* d = deviceOf(ctx);
  d->message[0] = 0;
  d->spaceKept = false;
  // A negative size means the caller doesn't know it, so the file is asked; if that fails, it
  // counts as 0.
  if (size < 0) {
    LARGE_INTEGER s;
    size = GetFileSizeEx(local, &s) ? s.QuadPart : 0;
  }
  std::u16string target(path), folder = parentOf(target), name = lastOf(target);
  PathNode parent;
  if (DWORD err = resolvePath(d, folder, &parent)) return err;
  if (isRoot(folder)) return ERROR_ACCESS_DENIED;  // files live in a storage
  PathNode old;
  DWORD lookup = resolvePath(d, target, &old);
  // A missing target is the normal case of a new file. Other errors end here, as it would be
  // unknown whether something is being replaced.
  if (lookup != 0 && lookup != ERROR_FILE_NOT_FOUND) return lookup;
  // With process id 1234, replacing "a.jpg" sends ".a.jpg.qdr-1234" first. Then the old file is
  // deleted and the new one takes its name.
  bool replacing = lookup == 0;
  // A file that replaces another goes under a name of its own first: a failed send loses nothing.
  std::u16string sendName = replacing ? qformat(u".%s.qdr-%lu", name.c_str(), GetCurrentProcessId()) : name;
  FILETIME written{};
  (void)GetFileTime(local, nullptr, nullptr, &written);
  // The device gets the local file's write time in whole seconds, or 0 for "not given" when it
  // can't be read.
  int64_t modified = fileTimeToTicks(written) ? unixFromFileTime(written).sec : 0;
  // The whole file is sent, wherever the caller left its position.
  LARGE_INTEGER zero{};
  (void)SetFilePointerEx(local, zero, nullptr, FILE_BEGIN);
  LONGLONG sent = 0;
  bool stopped = false;
  DWORD readError = 0;
  uint32_t id = 0;
  DWORD err = d->device->upload(parent.storage, parent.id, wideToUtf8(sendName), uint64_t(size), modified,
                                [&](void* buffer, size_t want) -> long {
                                  DWORD got = 0;
                                  if (!ReadFile(local, buffer, DWORD(want), &got, nullptr)) {
                                    readError = GetLastError();
                                    return -1;
                                  }
                                  // The file ended before the announced size. Returning 0 would
                                  // tell the device that the data is complete, so it is made an
                                  // error.
                                  if (got == 0 && sent < size) {
                                    readError = ERROR_HANDLE_EOF;
                                    return -1;
                                  }
                                  sent += got;
                                  if (pfn && !pfn(data, sent, size)) {
                                    stopped = true;
                                    return -1;
                                  }
                                  return long(got);
                                },
                                &id);
  if (err) {
    // The source's -1 also surfaces as a device error, so the stop and the read error are checked
    // first to report the real cause.
    err = stopped ? ERROR_REQUEST_ABORTED : readError ? readError : d->failed(err);
    if (id) d->device->remove(id);  // no partial object stays
    return err;
  }
  PathNode fresh;
  fresh.storage = parent.storage;
  fresh.id = id;
  fresh.folder = false;
  fresh.modified = fileTimeOf(modified);
  // Adding the entry by hand keeps the parent's listed flag truthful, with no new listing needed.
  if (!replacing) {
    d->paths[folded(target)] = fresh;
    return 0;
  }
  d->paths[folded(childPath(folder, sendName))] = fresh;
  // Also forgets the target's cache entry and leaves its own error text in the message.
  if (DWORD e = mtpDeleteFile(ctx, path)) {
    d->device->remove(id);  // the old file stays as it was
    forgetPath(d, childPath(folder, sendName));
    return e;
  }
  forgetPath(d, childPath(folder, sendName));
  if (DWORD e = d->device->rename(id, wideToUtf8(name))) {
    d->setMessage(wideToUtf8(qformat(u"The new file is kept as %s: the device refused to rename it", sendName.c_str())));
    // The old file is gone and the new one sits under its temporary name, which was just
    // forgotten. Clearing the flag makes the next lookup list the folder and find it.
    setListed(d, folder, false);
    return e;
  }
  d->paths[folded(target)] = fresh;
  return 0;
}

DWORD mtpRemoveFolder(void* ctx, const WCHAR* path) {
  MTPDEVICE* d = deviceOf(ctx);
  std::vector<RDRVENTRY> list;
  // Asks the device again instead of trusting the cache, so a file added on the device meanwhile
  // keeps the folder from being deleted. A path that names a file ends here with ERROR_DIRECTORY.
  if (DWORD err = listFolder(d, path, &list)) return err;
  bool empty = list.empty();
  for (RDRVENTRY& e : list) free(e.pszName);
  // An empty storage passes this test, but mtpDeleteFile refuses it because its id is 0.
  return empty ? mtpDeleteFile(ctx, path) : ERROR_DIR_NOT_EMPTY;
}

DWORD mtpCreateFolder(void* ctx, const WCHAR* path) {
  MTPDEVICE* d = deviceOf(ctx);
  d->message[0] = 0;
  std::u16string target(path), folder = parentOf(target);
  PathNode parent, existing;
  if (DWORD err = resolvePath(d, folder, &parent)) return err;
  if (isRoot(folder)) return ERROR_ACCESS_DENIED;
  // The lookup ignores ASCII case, so "/Card/New" can't be made beside "/Card/new".
  if (resolvePath(d, target, &existing) == 0) return ERROR_ALREADY_EXISTS;
  uint32_t id = 0;
  if (DWORD err = d->device->makeFolder(parent.storage, parent.id, wideToUtf8(lastOf(target)), &id)) return d->failed(err);
  PathNode made;
  made.storage = parent.storage;
  made.id = id;
  // Lookups inside it are therefore answered from the cache, and later uploads add their own
  // entries.
  made.listed = true;  // a new folder is empty
  d->paths[folded(target)] = made;
  return 0;
}

DWORD mtpRename(void* ctx, const WCHAR* pszOld, const WCHAR* pszNew) {
  MTPDEVICE* d = deviceOf(ctx);
  d->message[0] = 0;
  std::u16string from(pszOld), to(pszNew);
  PathNode node;
  if (DWORD err = resolvePath(d, from, &node)) return err;
  if (!node.id) return ERROR_ACCESS_DENIED;
  std::u16string fromFolder = parentOf(from), toFolder = parentOf(to);
  // Folders that differ only in case count as the same, so no move is asked for.
  bool moved = _wcsicmp(fromFolder.c_str(), toFolder.c_str()) != 0;
  if (moved) {
    PathNode target;
    if (DWORD err = resolvePath(d, toFolder, &target)) return err;
    if (d->device->move(node.id, target.storage, target.id)) {
      d->failed(0);
      return ERROR_NOT_SUPPORTED;
    }
    forgetPath(d, from);
  }
  // This comparison does respect case, so changing "a.jpg" to "A.jpg" still reaches the device.
  // After a move, the rename is a second device call and is skipped when the name stays.
  if (lastOf(from) != lastOf(to) && d->device->rename(node.id, wideToUtf8(lastOf(to)))) {
    d->failed(0);
    if (moved) forgetPath(d, toFolder);
    return ERROR_NOT_SUPPORTED;
  }
  // Entries below a renamed folder hold the old path in their keys, so they go as well. Both
  // parents are then marked as not listed, and the next lookup reads the new name from the device.
  forgetPath(d, from);
  forgetPath(d, to);
  setListed(d, fromFolder, false);
  setListed(d, toFolder, false);
  return 0;
}

DWORD mtpSetFileTime(void* ctx, const WCHAR* path, FILETIME ft) {
  MTPDEVICE* d = deviceOf(ctx);
  d->message[0] = 0;
  PathNode node;
  if (DWORD err = resolvePath(d, path, &node)) return err;
  // Nothing is sent to the device: the call succeeds only if the time it already has is close
  // enough. A difference of 1.9 s is 19000000 ticks and passes; a full 2 s is 20000000 and
  // doesn't. The larger value comes first in the subtraction because the ticks are unsigned. An
  // unknown time, 0, never passes.
  ULONGLONG have = fileTimeToTicks(node.modified), want = fileTimeToTicks(ft);
  if (have && (have > want ? have - want : want - have) <= kSameTimeTicks) return 0;
  d->setMessage("The device keeps the time a file was sent");
  return ERROR_NOT_SUPPORTED;
}

DWORD mtpFreeSpace(void* ctx, const WCHAR* path, ULONGLONG* freeBytes, ULONGLONG* total) {
  MTPDEVICE* d = deviceOf(ctx);
  d->message[0] = 0;
  std::u16string rest(path);
  while (!rest.empty() && rest[0] == u'/') rest.erase(0, 1);
  // The key is the storage part of the path: "/Card/DCIM/a.jpg" gives "/Card", and the top level
  // gives "/". All paths in one storage thus share an answer.
  std::u16string key = u"/" + rest.substr(0, std::min(rest.find(u'/'), size_t(258)));
  // The unsigned difference stays right when GetTickCount wraps round to 0.
  if (d->spaceKept && key == d->spaceKey && GetTickCount() - d->spaceTick < kSpaceMs) {
    *freeBytes = d->spaceFree;
    *total = d->spaceTotal;
    return d->spaceResult;
  }
  *freeBytes = *total = 0;
  DWORD result = 0;
  std::vector<MTPSTORAGEINFO> storages;
  if (DWORD err = d->device->storages(storages)) {
    result = d->failed(err);
  } else {
    PathNode node;
    bool one = key != u"/";
    if (one && (result = resolvePath(d, key, &node)) == 0) {
      auto it = std::find_if(storages.begin(), storages.end(), [&](const auto& s) { return s.id == node.storage; });
      // The path may still be cached although the device no longer reports its storage.
      if (it == storages.end()) result = ERROR_NOT_READY;
      else *freeBytes = it->freeBytes, *total = std::max(it->capacity, it->freeBytes);
    }
    if (!one) {
      // The top level shows the sum over all storages. The larger of the two figures serves as
      // capacity, so a storage that reports 0 capacity never shows more free than total.
      for (const MTPSTORAGEINFO& s : storages) *freeBytes += s.freeBytes, *total += std::max(s.capacity, s.freeBytes);
      if (storages.empty()) result = ERROR_NOT_SUPPORTED;
    }
  }
  d->spaceKey = key;
  d->spaceResult = result;
  d->spaceFree = *freeBytes;
  d->spaceTotal = *total;
  // Taken after the device has answered, so a slow answer doesn't use up its own lifetime.
  d->spaceTick = GetTickCount();
  d->spaceKept = true;
  return result;
}

// `cap` counts the terminating zero and must be at least 1, or cap - 1 would wrap round.
void copyCut(const std::u16string& text, WCHAR* out, size_t cap) {
  size_t n = std::min(text.size(), cap - 1);
  std::copy(text.begin(), text.begin() + ptrdiff_t(n), out);
  out[n] = 0;
}

}  // namespace

// Filled by position, so the order must follow the fields of RDRVOPS. The extern declaration in
// the header gives this const object external linkage.
const RDRVOPS gMtpOps = {mtpClose,        mtpLastMessage,  mtpFsName,       mtpListFolder,  mtpFreeListing,
                         mtpDownload,     mtpUpload,       mtpDeleteFile,   mtpRemoveFolder, mtpCreateFolder,
                         mtpRename,       mtpSetFileTime,  DRIVE_REMOTE,    6,               mtpFreeSpace};

// The length is tested first, which keeps both index reads in range. The first character isn't
// checked to be a letter.
bool mtpIsDriveLetterName(const std::u16string& name) {
  return (name.size() == 2 || (name.size() == 3 && name[2] == u'\\')) && name[1] == u':';
}

std::vector<std::u16string> mtpListedNames(const std::vector<std::u16string>& deviceNames,
                                           const std::vector<uint32_t>* ids, std::vector<size_t>* kept) {
  std::vector<std::u16string> out;
  std::unordered_set<std::u16string> taken;
  if (kept) kept->clear();
  for (size_t i = 0; i < deviceNames.size(); ++i) {
    std::u16string name = deviceNames[i];
    if (name.empty()) name = utf8ToWide(std::to_string(ids && i < ids->size() ? (*ids)[i] : i));
    for (WCHAR& c : name)
      if (c < 32 || c == u'/' || c == u':' || c == u'\\') c = u'_';
    // Nothing is added to `kept` for these, so its indexes can run ahead: "..", "a" gives the one
    // name "a" with index 1.
    if (name == u"." || name == u"..") continue;
    // Each round builds on the previous name, so a third "a.jpg" first becomes "a (2).jpg" and
    // then "a (2) (3).jpg". The stem is cut to 200 characters and the extension to 40 with its
    // dot; the rising number still makes every round differ, so the loop ends.
    for (int n = 2; taken.count(folded(name)); ++n) {
      size_t dot = name.rfind(u'.');
      // A dot at the start isn't an extension: a second ".nomedia" becomes ".nomedia (2)".
      if (dot != std::u16string::npos && dot > 0)
        name = name.substr(0, std::min(dot, size_t(200))) + qformat(u" (%d)", n) + name.substr(dot, 40);
      else
        name = name.substr(0, 200) + qformat(u" (%d)", n);
    }
    taken.insert(folded(name));
    out.push_back(name);
    if (kept) kept->push_back(i);
  }
  return out;
}

DWORD mtpConnect(const WCHAR* pszUrl, REMOTEDRIVE* pDrive, void** ppCtx, WCHAR* pszLabel, WCHAR* pszRoot,
                 WCHAR* pszUrlOut, WCHAR* pszMessage) {
  *ppCtx = nullptr;
  pszMessage[0] = 0;
  auto message = [&](const std::u16string& text) { copyCut(text, pszMessage, 300); };
  std::u16string url(pszUrl);
  size_t start = url.find_first_not_of(u" \t");
  url.erase(0, start == std::u16string::npos ? url.size() : start);
  url.erase(0, 6);
  size_t slash = url.find(u'/');
  std::u16string wanted = url.substr(0, slash);
  if (wanted.size() > 255) return ERROR_BAD_NETPATH;
  while (!wanted.empty() && (wanted.back() == u' ' || wanted.back() == u'\t')) wanted.pop_back();
  std::u16string root = u"/";
  if (slash != std::u16string::npos && slash + 1 < url.size()) {
    root = url.substr(slash, 1023);
    while (root.size() > 1 && (root.back() == u'/' || root.back() == u' ')) root.pop_back();
  }

  std::vector<std::string> found;
  std::string why;
  if (DWORD err = mtpDetectDevices(found, why)) {
    message(utf8ToWide(why));
    return err;
  }
  std::vector<size_t> matches;
  std::u16string listed;
  for (size_t i = 0; i < found.size(); ++i) {
    std::u16string name = utf8ToWide(found[i]);
    bool driveLike = mtpIsDriveLetterName(name);
    // Without a name every device that doesn't look like a drive is a candidate; with one, the
    // name must match in full apart from case, and a drive-like device can be chosen too.
    if (wanted.empty() ? !driveLike : _wcsicmp(name.c_str(), wanted.c_str()) == 0) matches.push_back(i);
    if (!driveLike && !name.empty() && listed.size() + name.size() + 2 < 380)
      listed += (listed.empty() ? u"" : u", ") + name;
  }
  // Exactly one match is needed. Two devices of the same name are as ambiguous as no name with
  // several connected.
  if (matches.size() != 1) {
    if (listed.empty()) message(u"No phone or camera is connected (unlocked, and this computer trusted?)");
    else if (wanted.empty() || matches.size() > 1) message(qformat(u"Which device? mtp://%.200s", listed.c_str()));
    else message(qformat(u"No device \"%.60s\" - connected: %.200s", wanted.c_str(), listed.c_str()));
    return ERROR_BAD_NETPATH;
  }
  // Held by a unique_ptr until the end, so each early return closes the device.
  auto d = std::make_unique<MTPDEVICE>();
  // The index refers to the last detection, so no other detection may run between that call and
  // this one.
  if (DWORD err = mtpOpenDevice(matches[0], d->device, why)) {
    message(utf8ToWide(why));
    return err;
  }
  // Proves that the start folder exists and is a folder, and fills the cache on the way there.
  if (DWORD err = listFolder(d.get(), root, nullptr)) {
    message(qformat(u"%.200s: %.300hs", root.c_str(), d->message[0] ? d->message : "not there"));
    return err;
  }
  std::u16string name = utf8ToWide(found[matches[0]]);
  copyCut(name, pszLabel, 256);
  copyCut(root, pszRoot, 1024);
  // Uses the device's own spelling of its name. At most 6 + 200 + 390 = 596 characters, which fits
  // the 600 with the zero.
  copyCut(qformat(u"mtp://%.200s%.390s", name.c_str(), root == u"/" ? u"" : root.c_str()), pszUrlOut, 600);
  pDrive->pOps = &gMtpOps;
  *ppCtx = d.release();
  return 0;
}
