// Where the model's nodes, file arrays and names live: a node shares one heap block with its full
// path, a directory's file array shares one with the long names of the entries read into it, and
// a name given later is a heap block of its own. The blocks carry a small header in front of the
// record, so they are made and freed only here. The arrays a log builds on the read-ahead's
// workers come from bulk regions instead of the heap (see FileArrayBuilder).
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "core/model.h"
#include "platform/heap.h"
#include "platform/sanitizer.h"
#include "platform/wstr.h"
#include "ui/services.h"

namespace {

// In front of every node: how many characters the path room behind the node holds, and whether
// the block lies in a bulk region.
struct NodeHeader {
  size_t cchRoom;
  size_t fBulk;
};
static_assert(sizeof(NodeHeader) % alignof(SUBDIRINFO) == 0);

// In front of every file array: the block's size, the slots before the terminator, and whether
// the block lies in a bulk region.
struct ArrayHeader {
  size_t cbBlock;
  size_t nSlots : 63;
  size_t fBulk : 1;
};
static_assert(sizeof(ArrayHeader) % alignof(FILEINFO) == 0);

constexpr size_t kPathRoomStep = 8;

[[noreturn]] void outOfMemory(const char* function) { FatalOutOfMemory("qtb", __LINE__, function); }

// The bytes asked for by the blocks the model holds. The model belongs to the main thread, but
// the read-ahead's workers build file arrays for it (FileArrayBuilder) and free those it does not
// take: the count is shared.
std::atomic<size_t> gcbStore{0};
// EntryNameChanges; raised by the workers' new arrays too.
std::atomic<uint64_t> gnNameChanges{0};

void* heapBlock(size_t bytes, const char* function) {
  void* p = std::malloc(bytes ? bytes : 1);
  if (!p) outOfMemory(function);
  gcbStore.fetch_add(bytes, std::memory_order_relaxed);
  return p;
}

void freeBlock(void* p, size_t bytes) {
  gcbStore.fetch_sub(bytes, std::memory_order_relaxed);
  std::free(p);
}

// ---- Bulk regions ----
// A region of kRegionBytes from VirtualAlloc, which aligns it to its size (so that an array finds
// its region by its address, and the region can be one large page). Its header counts the arrays
// in it and one more while a thread still fills it; whoever takes the count to zero releases the
// region. Under the address sanitizer every array stays a heap block, so that the sanitizer checks
// each one and sees the pointers the arrays hold.
constexpr bool kBulkStorage = !kAddressSanitizer;
constexpr size_t kRegionBytes = size_t(2) << 20;
constexpr size_t kBulkAlign = 16;
// Larger arrays are heap blocks: a region holds at least eight of the largest it takes.
constexpr size_t kBulkLargest = kRegionBytes / 8;

struct BulkRegion {
  std::atomic<size_t> nRefs;  // arrays in the region, and one while a thread fills it
  size_t cbUsed;              // room handed out, this header included (the filling thread only)
  size_t cbHeld;              // kRegionBytes, or less once the thread that filled it ended
};
constexpr size_t kRegionHeader = (sizeof(BulkRegion) + kBulkAlign - 1) & ~(kBulkAlign - 1);

std::atomic<size_t> gcbBulk{0};

BulkRegion* newRegion(bool largePages) {
  void* region = VirtualAlloc(nullptr, kRegionBytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (!region) return nullptr;
  if (largePages) HeapPreferLargePages(region, kRegionBytes);
  gcbBulk.fetch_add(kRegionBytes, std::memory_order_relaxed);
  return new (region) BulkRegion{{1}, kRegionHeader, kRegionBytes};
}

void dropRegionRef(BulkRegion* region) {
  if (region->nRefs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  gcbBulk.fetch_sub(region->cbHeld, std::memory_order_relaxed);
  VirtualFree(region, 0, MEM_RELEASE);
}

// Gives the room no array will take back to the system (the whole pages behind the last array):
// the last region of a thread that ended holds no more than its arrays.
void trimRegion(BulkRegion* region) {
  constexpr size_t kPage = 4096;  // the held figure rounds to it; the release takes whole pages
  size_t kept = (region->cbUsed + kPage - 1) & ~(kPage - 1);
  if (kept >= region->cbHeld) return;
  VirtualFree(reinterpret_cast<char*>(region) + kept, region->cbHeld - kept, MEM_DECOMMIT);
  gcbBulk.fetch_sub(region->cbHeld - kept, std::memory_order_relaxed);
  region->cbHeld = kept;
}

BulkRegion* regionOf(const void* p) {
  return reinterpret_cast<BulkRegion*>(reinterpret_cast<uintptr_t>(p) & ~uintptr_t(kRegionBytes - 1));
}

// The region a thread fills; it lets go of it when the thread ends.
class RegionFiller {
 public:
  RegionFiller() = default;
  RegionFiller(const RegionFiller&) = delete;
  RegionFiller& operator=(const RegionFiller&) = delete;
  ~RegionFiller() { letGo(); }
  // Gives back the room behind the region's last array and stops filling it.
  void letGo() {
    if (!region_) return;
    trimRegion(region_);
    dropRegionRef(region_);
    region_ = nullptr;
  }
  // Room for `bytes` (at most kBulkLargest), or null when no region can be mapped.
  void* take(size_t bytes) {
    bytes = (bytes + kBulkAlign - 1) & ~(kBulkAlign - 1);
    if (!region_ || region_->cbUsed + bytes > kRegionBytes) {
      if (region_) dropRegionRef(region_);
      region_ = newRegion(filled_++ > 0);
      if (!region_) return nullptr;
    }
    void* p = reinterpret_cast<char*>(region_) + region_->cbUsed;
    region_->cbUsed += bytes;
    region_->nRefs.fetch_add(1, std::memory_order_relaxed);
    return p;
  }

 private:
  BulkRegion* region_ = nullptr;
  size_t filled_ = 0;  // regions this thread took
};

thread_local RegionFiller tlFiller;

// Room for an array block of `bytes` in the calling thread's region, or null for the heap.
void* bulkBlock(size_t bytes) {
  if (!kBulkStorage || bytes > kBulkLargest) return nullptr;
  void* p = tlFiller.take(bytes);
  if (p) gcbStore.fetch_add(bytes, std::memory_order_relaxed);
  return p;
}

// A block of the model from `storage`: *bulk says whether it came from a bulk region (the heap
// serves what a region cannot).
void* modelBlock(size_t bytes, ModelStorage storage, const char* function, bool* bulk) {
  void* p = storage == ModelStorage::Bulk ? bulkBlock(bytes) : nullptr;
  *bulk = p != nullptr;
  return p ? p : heapBlock(bytes, function);
}

void freeBulkBlock(void* block, size_t bytes) {
  gcbStore.fetch_sub(bytes, std::memory_order_relaxed);
  dropRegionRef(regionOf(block));
}

void freeArrayBlock(ArrayHeader* header) {
  if (header->fBulk) freeBulkBlock(header, header->cbBlock);
  else freeBlock(header, header->cbBlock);
}

size_t nameBytes(const WCHAR* name) { return (wcslen(name) + 1) * sizeof(WCHAR); }

void freeName(WCHAR* name) {
  if (name) freeBlock(name, nameBytes(name));
}

// ---- The loose-name table ----
// A reference holds the slot's number shifted left once, so there are at most 2^31 slots. The
// read-ahead's workers take and give back slots too (they build and free arrays): under a lock.
SlotTable<const WCHAR*, (size_t(1) << 31) / 4096> gLooseNames;
std::mutex gLooseLock;

const WCHAR*& looseSlot(DWORD ref) { return gLooseNames.at(ref >> 1); }

// A slot holding `text`, as a reference.
DWORD takeLooseSlot(const WCHAR* text) {
  std::lock_guard<std::mutex> hold(gLooseLock);
  DWORD index;
  if (!gLooseNames.take(text, &index)) outOfMemory("SetEntryName");
  return index << 1 | kLooseNameBit;
}

// Gives a slot back and returns the text it held.
const WCHAR* giveLooseSlot(DWORD ref) {
  std::lock_guard<std::mutex> hold(gLooseLock);
  return gLooseNames.give(ref >> 1);
}

// A slot holding a copy of `text` in a block of its own.
DWORD newLooseName(std::u16string_view text) {
  auto* p = static_cast<WCHAR*>(heapBlock((text.size() + 1) * sizeof(WCHAR), "SetEntryName"));
  std::memcpy(p, text.data(), text.size() * sizeof(WCHAR));
  p[text.size()] = 0;
  return takeLooseSlot(p);
}

// Frees the loose name a reference holds (an in-block one goes with its block).
void freeLooseName(DWORD ref) {
  if (ref & kLooseNameBit) freeName(const_cast<WCHAR*>(giveLooseSlot(ref)));
}

// Writes `text` and its terminator at `at` in the entry's own block, moves `at` past them and
// returns the entry's reference to them (the distance in bytes from the entry).
DWORD putInBlock(const FILEINFO* entry, WCHAR*& at, std::u16string_view text) {
  std::memcpy(at, text.data(), text.size() * sizeof(WCHAR));
  at[text.size()] = 0;
  const DWORD ref = DWORD(reinterpret_cast<uintptr_t>(at) - reinterpret_cast<uintptr_t>(entry));
  at += text.size() + 1;
  return ref;
}

// Whether every place in a block of `bytes` reaches every other by an in-block reference.
bool blockHoldsNames(size_t bytes) { return bytes <= size_t(INT32_MAX); }

NodeHeader* nodeHeader(SUBDIRINFO* node) { return reinterpret_cast<NodeHeader*>(node) - 1; }
WCHAR* pathRoom(SUBDIRINFO* node) { return reinterpret_cast<WCHAR*>(node + 1); }

ArrayHeader* arrayHeader(const FILEINFO* files) {
  return reinterpret_cast<ArrayHeader*>(const_cast<FILEINFO*>(files)) - 1;
}

// Where the last component of a full path begins: behind the last backslash, or 0 for a root
// ("X:\") and a path without one.
size_t nameOffset(std::u16string_view full) {
  size_t slash = full.rfind(u'\\');
  return slash == std::u16string_view::npos || slash + 1 == full.size() ? 0 : slash + 1;
}

void writePath(SUBDIRINFO* node, WCHAR* at, std::u16string_view full) {
  std::memcpy(at, full.data(), full.size() * sizeof(WCHAR));
  at[full.size()] = 0;
  node->pszFullName = at;
  node->pszName = at + nameOffset(full);
}

void freeOwnPath(SUBDIRINFO* node) {
  if (node->pszFullName != pathRoom(node)) freeName(node->pszFullName);
}

FILEINFO* newArrayBlock(size_t slots, size_t nameUnits, const char* function,
                        ModelStorage storage = ModelStorage::Heap) {
  NoteEntryNamesChanged();
  size_t bytes = sizeof(ArrayHeader) + (slots + 1) * sizeof(FILEINFO) + nameUnits * sizeof(WCHAR);
  bool bulk = false;
  auto* header = static_cast<ArrayHeader*>(modelBlock(bytes, storage, function, &bulk));
  header->cbBlock = bytes;
  header->nSlots = slots;
  header->fBulk = bulk;
  auto* files = reinterpret_cast<FILEINFO*>(header + 1);
  new (&files[slots]) FILEINFO{};
  return files;
}

}  // namespace

// ---- Node numbers ----
// Given and taken back by the main thread only; lookups read the slots.

NodeNumbers gNodeNumbers;

DWORD NumberDirNode(SUBDIRINFO* node) {
  DWORD index;
  if (!gNodeNumbers.take(node, &index)) outOfMemory("NumberDirNode");
  node->dwNodeNumber = index + 1;
  return node->dwNodeNumber;
}

namespace {

void releaseNumber(SUBDIRINFO* node) {
  if (!node->dwNodeNumber) return;
  gNodeNumbers.give(node->dwNodeNumber - 1);
  node->dwNodeNumber = 0;
}

}  // namespace

NodeNumberScope::~NodeNumberScope() { releaseNumber(&node_); }

// ---- Nodes ----

SUBDIRINFO* NewDirNode(std::u16string_view fullPath, ModelStorage storage) {
  size_t room = (fullPath.size() + kPathRoomStep) & ~(kPathRoomStep - 1);
  size_t bytes = sizeof(NodeHeader) + sizeof(SUBDIRINFO) + room * sizeof(WCHAR);
  bool bulk = false;
  auto* header = static_cast<NodeHeader*>(modelBlock(bytes, storage, "NewDirNode", &bulk));
  header->cchRoom = room;
  header->fBulk = bulk;
  auto* node = reinterpret_cast<SUBDIRINFO*>(header + 1);
  *node = SUBDIRINFO{};
  writePath(node, pathRoom(node), fullPath);
  NumberDirNode(node);
  return node;
}

void SetNodePath(SUBDIRINFO* node, std::u16string_view fullPath) {
  if (fullPath.size() < nodeHeader(node)->cchRoom) {
    // The new text may be a view of the old path: it is moved before the old one goes.
    std::memmove(pathRoom(node), fullPath.data(), fullPath.size() * sizeof(WCHAR));
    freeOwnPath(node);
    writePath(node, pathRoom(node), std::u16string_view(pathRoom(node), fullPath.size()));
    return;
  }
  auto* fresh = static_cast<WCHAR*>(heapBlock((fullPath.size() + 1) * sizeof(WCHAR), "SetNodePath"));
  std::memcpy(fresh, fullPath.data(), fullPath.size() * sizeof(WCHAR));
  freeOwnPath(node);
  writePath(node, fresh, std::u16string_view(fresh, fullPath.size()));
}

void FreeDirNode(SUBDIRINFO* node) {
  if (!node) return;
  releaseNumber(node);
  FreeFileArray(node->pFiles);
  freeOwnPath(node);
  NodeHeader* header = nodeHeader(node);
  size_t bytes = sizeof(NodeHeader) + sizeof(SUBDIRINFO) + header->cchRoom * sizeof(WCHAR);
  if (header->fBulk) freeBulkBlock(header, bytes);
  else freeBlock(header, bytes);
}

// ---- File arrays ----

FileArrayBuilder::FileArrayBuilder(size_t slots, size_t nameUnits, ModelStorage storage)
    : files_(newArrayBlock(slots, nameUnits, "qReadDir", storage)),
      filesEnd_(files_ + slots),
      names_(reinterpret_cast<WCHAR*>(files_ + slots + 1)),
      namesEnd_(blockHoldsNames(arrayHeader(files_)->cbBlock) ? names_ + nameUnits : names_) {}

// An array not finished goes as a block: its entries may not all be written.
FileArrayBuilder::~FileArrayBuilder() {
  if (files_) freeArrayBlock(arrayHeader(files_));
}

int FileArrayBuilder::name(FILEINFO* entry, std::u16string_view text) {
  if (StoreInlineName(text, entry)) {
    entry->dwLongName = 0;
    return 0;
  }
  text = LongNamePart(text);
  if (size_t(namesEnd_ - names_) <= text.size() || entry < files_ || entry >= filesEnd_) {
    // More than the builder was told of, or an entry a reference from the block cannot follow.
    entry->dwLongName = newLooseName(text);
    return 1;
  }
  entry->dwLongName = putInBlock(entry, names_, text);
  return 1;
}

FILEINFO* FileArrayBuilder::finish() {
  FILEINFO* files = files_;
  files_ = nullptr;
  return files;
}

FILEINFO* NewFileArray(size_t slots) {
  FILEINFO* files = newArrayBlock(slots, 0, "NewFileArray");
  for (size_t i = 0; i < slots; ++i) new (&files[i]) FILEINFO{};
  return files;
}

FILEINFO* GrowFileArray(FILEINFO* files, size_t slots) {
  if (!files) return NewFileArray(slots);
  ArrayHeader* old = arrayHeader(files);
  size_t kept = old->nSlots < slots ? old->nSlots : slots;
  // The names the old block holds move into the new one with their entries.
  size_t nameUnits = 0;
  for (size_t i = 0; i < kept; ++i)
    if (files[i].dwLongName && !(files[i].dwLongName & kLooseNameBit)) nameUnits += wcslen(EntryLongName(&files[i])) + 1;
  FILEINFO* grown = newArrayBlock(slots, nameUnits, "GrowFileArray");
  bool reach = blockHoldsNames(arrayHeader(grown)->cbBlock);
  auto* names = reinterpret_cast<WCHAR*>(grown + slots + 1);
  for (size_t i = 0; i < kept; ++i) {
    FILEINFO& to = grown[i];
    MoveEntryRecord(&to, &files[i]);
    if (!to.dwLongName || (to.dwLongName & kLooseNameBit)) continue;  // a loose name stays in its slot
    std::u16string_view name(EntryLongName(&files[i]));
    if (!reach) {
      to.dwLongName = newLooseName(name);
      continue;
    }
    to.dwLongName = putInBlock(&to, names, name);
  }
  for (size_t i = kept; i < slots; ++i) new (&grown[i]) FILEINFO{};
  // Slots cut off free the names they own.
  for (size_t i = kept; i < old->nSlots; ++i) freeLooseName(files[i].dwLongName);
  freeArrayBlock(old);
  return grown;
}

void FreeFileArray(FILEINFO* files) {
  if (!files) return;
  ArrayHeader* header = arrayHeader(files);
  for (size_t i = 0; i < header->nSlots; ++i) freeLooseName(files[i].dwLongName);
  freeArrayBlock(header);
}

size_t ModelStoreBytes() { return gcbStore.load(std::memory_order_relaxed); }

size_t ModelBulkBytes() { return gcbBulk.load(std::memory_order_relaxed); }

void LetGoOfBulkRoom() { tlFiller.letGo(); }

size_t FileArrayCapacity(const FILEINFO* files) { return files ? arrayHeader(files)->nSlots : 0; }

uint64_t EntryNameChanges() { return gnNameChanges.load(std::memory_order_relaxed); }

void NoteEntryNamesChanged() { gnNameChanges.fetch_add(1, std::memory_order_relaxed); }

// ---- Names ----

void FreeEntryName(ENTRYHEAD* entry) {
  DWORD ref = entry->dwLongName;
  entry->dwLongName = 0;
  freeLooseName(ref);
}

void SetLooseEntryName(FILEINFO* entry, std::u16string_view text) {
  DWORD ref = newLooseName(text);  // before the old name goes: the text may be a view of it
  FreeEntryName(entry);
  entry->dwLongName = ref;
}

const WCHAR* LooseEntryName(DWORD ref) { return looseSlot(ref); }

size_t LooseEntryNames() {
  std::lock_guard<std::mutex> hold(gLooseLock);
  return gLooseNames.inUse();
}

BorrowedEntryName::BorrowedEntryName(FILEINFO* entry) : entry_(entry) {
  entry->dwLongName = takeLooseSlot(nullptr);
  slot_ = &looseSlot(entry->dwLongName);
}

BorrowedEntryName::~BorrowedEntryName() {
  (void)giveLooseSlot(entry_->dwLongName);
  entry_->dwLongName = 0;
}
