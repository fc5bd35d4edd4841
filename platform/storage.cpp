// The compound-file reader behind StgOpenStorage: header, sector allocation table (with its
// extension sectors), directory, mini stream and its table.
#include "platform/storage.h"

#include <algorithm>
#include <cstring>

#include "platform/fileapi.h"
#include "platform/handles.h"
#include "platform/wstr.h"

namespace {

// Reads a compound file held whole in memory and hands out copies of its top-level streams.
// StgOpenStorage loads the file and passes the bytes to StgOpenStorageOnBytes, whose
// CompoundFile::load builds the allocation table first, since the directory, the mini table and
// the mini stream are all read by following chains through it. IStorage::OpenStream then looks a
// name up in the directory and collects the data from big or mini sectors, depending on its size.
// Each IStream owns its copy, so it stays usable after the storage is released.
constexpr DWORD kNoEntry = 0xFFFFFFFF;
constexpr ULONGLONG kFileLimit = 512ULL << 20;

// Builds the value byte by byte, so neither alignment nor the processor's byte order matters. The
// casts come before the shifts because a top byte of 0x80 or more would overflow a signed int.
DWORD u32(const BYTE* p) { return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24; }
WORD u16(const BYTE* p) { return WORD(p[0] | p[1] << 8); }

}  // namespace

struct CompoundFile {
  std::vector<BYTE> bytes;
  unsigned shift = 9, miniShift = 6;
  DWORD miniCutoff = 4096;
  DWORD sectorCount = 0;  // whole sectors the file holds after its header
  std::vector<DWORD> fat, miniFat;
  std::vector<BYTE> directory, miniStream;

  size_t sectorSize() const { return size_t(1) << shift; }
  // The header fills the slot before sector 0, hence the plus one: with 512-byte sectors, sector 0
  // starts at byte 512 and sector 2 at 1536. The caller must have checked n against sectorCount.
  const BYTE* sector(DWORD n) const { return bytes.data() + ((size_t(n) + 1) << shift); }

  // The sectors of a chain, each inside the file and each once; `limit` caps the count.
  std::vector<DWORD> chain(DWORD start, const std::vector<DWORD>& table, DWORD count, size_t limit) const {
    std::vector<DWORD> sectors;
    std::vector<bool> seen(count, false);
    // End and free markers are huge numbers, so the test against count ends the chain on them too.
    // The table may be shorter than the file's sectors, so both bounds are needed before table[s]
    // is read.
    for (DWORD s = start; s < count && s < table.size() && !seen[s] && sectors.size() < limit; s = table[s]) {
      seen[s] = true;
      sectors.push_back(s);
    }
    return sectors;
  }

  // A stream of the big sectors, `size` bytes at most; a size of kWholeChain takes every sector
  // of the chain (the directory and the mini table, which have no size of their own).
  static constexpr ULONGLONG kWholeChain = ~0ULL;
  std::vector<BYTE> readChain(DWORD start, ULONGLONG size) const {
    const size_t n = sectorSize();
    // Rounds up to whole sectors: 1000 bytes in 512-byte sectors need 2, and the 1024 bytes
    // collected are then trimmed to 1000. The whole-chain value is handled apart because adding n
    // - 1 to it would wrap.
    const size_t limit = size == kWholeChain ? size_t(sectorCount) : size_t((size + n - 1) / n);
    std::vector<BYTE> data;
    for (DWORD s : chain(start, fat, sectorCount, limit)) data.insert(data.end(), sector(s), sector(s) + n);
    if (data.size() > size) data.resize(size_t(size));
    return data;
  }

  std::vector<BYTE> readMini(DWORD start, ULONGLONG size) const {
    const size_t n = size_t(1) << miniShift;
    // Mini sectors are numbered within miniStream, not within the file, so the bound comes from
    // what was really read. This keeps both iterators of the copy inside the vector.
    const DWORD count = DWORD(miniStream.size() / n);
    std::vector<BYTE> data;
    for (DWORD s : chain(start, miniFat, count, size_t((size + n - 1) / n)))
      data.insert(data.end(), miniStream.begin() + ptrdiff_t(size_t(s) * n), miniStream.begin() + ptrdiff_t((size_t(s) + 1) * n));
    if (data.size() > size) data.resize(size_t(size));
    return data;
  }

  size_t entries() const { return directory.size() / 128; }
  const BYTE* entry(DWORD i) const { return directory.data() + size_t(i) * 128; }

  HRESULT load() {
    // The 512-byte minimum also covers every header field read below: the last of the 109 table
    // slots ends at 76 + 4 * 109 = 512.
    if (bytes.size() < 512 || memcmp(bytes.data(), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) return STG_E_INVALIDHEADER;
    const BYTE* h = bytes.data();
    shift = u16(h + 30);
    miniShift = u16(h + 32);
    if ((shift != 9 && shift != 12) || miniShift != 6) return STG_E_INVALIDHEADER;
    // With 4096-byte sectors a 600-byte file passes the first check, and the subtraction below
    // would then wrap around to a huge count.
    if (bytes.size() < sectorSize()) return STG_E_DOCFILECORRUPT;
    // A partial sector at the end is not counted: 10300 bytes in 512-byte sectors make 20 whole
    // units, less the header, so 19.
    sectorCount = DWORD(bytes.size() / sectorSize() - 1);
    miniCutoff = u32(h + 56);
    // The allocation table's sectors: 109 in the header, the rest in a chain of extension sectors.
    std::vector<DWORD> fatSectors;
    const size_t perSector = sectorSize() / 4;
    // No more table sectors than the file's sectors need, whatever the header claims.
    const size_t fatCount = std::min<size_t>(u32(h + 44), sectorCount / perSector + 1);
    for (int i = 0; i < 109 && fatSectors.size() < fatCount; ++i) fatSectors.push_back(u32(h + 76 + 4 * i));
    std::vector<bool> seen(sectorCount, false);
    for (DWORD d = u32(h + 68); d < sectorCount && !seen[d] && fatSectors.size() < fatCount; ) {
      seen[d] = true;
      const BYTE* p = sector(d);
      // The last slot of an extension sector holds the number of the next one, so a 512-byte
      // sector lists 127 table sectors, not 128.
      for (size_t i = 0; i + 1 < perSector && fatSectors.size() < fatCount; ++i) fatSectors.push_back(u32(p + 4 * i));
      d = u32(p + 4 * (perSector - 1));
    }
    for (DWORD s : fatSectors) {
      // An entry's position in fat is its sector number. Skipping a bad table sector and going on
      // would shift all later entries, so the table ends here instead.
      if (s >= sectorCount) break;
      const BYTE* p = sector(s);
      for (size_t i = 0; i < perSector; ++i) fat.push_back(u32(p + 4 * i));
    }
    directory = readChain(u32(h + 48), kWholeChain);
    if (entries() == 0 || entry(0)[66] != 5) return STG_E_DOCFILECORRUPT;
    const std::vector<BYTE> table = readChain(u32(h + 60), kWholeChain);
    for (size_t i = 0; i + 4 <= table.size(); i += 4) miniFat.push_back(u32(table.data() + i));
    const ULONGLONG miniSize = u32(entry(0) + 120);
    // The root entry's own start and size describe the mini stream. A size larger than the file
    // leaves it empty, and streams below the cutoff then come out empty.
    if (miniSize <= bytes.size()) miniStream = readChain(u32(entry(0) + 116), miniSize);
    return S_OK;
  }

  // The entry named `name` among the root's children, or kNoEntry. The children form a tree
  // through their left and right links; each entry is visited once.
  DWORD find(const WCHAR* name) const {
    std::vector<bool> seen(entries(), false);
    // Both links of each entry are followed without comparing names for order, so a badly sorted
    // tree is still searched in full. An absent link is out of range and is dropped when popped.
    std::vector<DWORD> pending{u32(entry(0) + 76)};
    while (!pending.empty()) {
      const DWORD i = pending.back();
      pending.pop_back();
      if (i >= entries() || seen[i]) continue;
      seen[i] = true;
      const BYTE* e = entry(i);
      const WORD length = u16(e + 64);
      // The length is in bytes and includes the terminator: 10 means 4 characters. The limit of 64
      // gives at most 31, which leaves stored terminated.
      if (length >= 2 && length <= 64) {
        WCHAR stored[33] = {};
        for (size_t k = 0; k < size_t(length / 2 - 1); ++k) stored[k] = WCHAR(u16(e + 2 * k));
        if (!_wcsicmp(stored, name)) return i;
      }
      pending.push_back(u32(e + 68));
      pending.push_back(u32(e + 72));
    }
    return kNoEntry;
  }
};

HRESULT IStream::Stat(STATSTG* stat, DWORD) {
  stat->cbSize = data_.size();
  return S_OK;
}

// Reading at the end still gives S_OK with a count of 0, so callers must look at the count to
// notice the end. position_ never passes the size, which keeps the subtraction from wrapping.
HRESULT IStream::Read(void* buffer, ULONG count, ULONG* read) {
  const size_t n = std::min<size_t>(count, data_.size() - position_);
  if (n) memcpy(buffer, data_.data() + position_, n);
  position_ += n;
  if (read) *read = ULONG(n);
  return S_OK;
}

// There is no reference count: the first Release destroys the object.
ULONG IStream::Release() {
  delete this;
  return 0;
}

HRESULT IStorage::OpenStream(const WCHAR* name, void*, DWORD, DWORD, IStream** stream) {
  *stream = nullptr;
  const DWORD i = file_->find(name);
  if (i == kNoEntry || file_->entry(i)[66] != 2) return STG_E_FILENOTFOUND;
  const BYTE* e = file_->entry(i);
  // The upper half of the size is used only with 4096-byte sectors; with 512-byte ones it is
  // ignored.
  const ULONGLONG size = u32(e + 120) | (file_->shift == 12 ? ULONGLONG(u32(e + 124)) << 32 : 0);
  if (size > file_->bytes.size()) return STG_E_DOCFILECORRUPT;
  // With a cutoff of 4096, a stream of 4095 bytes lies in mini sectors and one of 4096 in big
  // ones. The start number means a different place in each case.
  std::vector<BYTE> data = size < file_->miniCutoff ? file_->readMini(u32(e + 116), size)
                                                   : file_->readChain(u32(e + 116), size);
  *stream = new IStream(std::move(data));
  return S_OK;
}

ULONG IStorage::Release() {
  delete this;
  return 0;
}

HRESULT StgOpenStorageOnBytes(std::vector<BYTE> bytes, IStorage** storage) {
  *storage = nullptr;
  auto file = std::make_shared<CompoundFile>();
  file->bytes = std::move(bytes);
  if (HRESULT hr = file->load(); hr != S_OK) return hr;
  *storage = new IStorage(std::move(file));
  return S_OK;
}

HRESULT StgOpenStorage(const WCHAR* path, IStorage*, DWORD, void*, DWORD, IStorage** storage) {
  *storage = nullptr;
  HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return STG_E_FILENOTFOUND;
  LARGE_INTEGER size{};
  std::vector<BYTE> bytes;
  bool ok = GetFileSizeEx(h, &size) && ULONGLONG(size.QuadPart) <= kFileLimit;
  if (ok) bytes.resize(size_t(size.QuadPart));
  size_t done = 0;
  while (ok && done < bytes.size()) {
    DWORD got = 0;
    // Reads at most 16 MiB a time. A read of 0 bytes before the expected size means the file
    // became shorter, and counts as failure rather than looping forever.
    if (!ReadFile(h, bytes.data() + done, DWORD(std::min<size_t>(bytes.size() - done, 1u << 24)), &got, nullptr) ||
        !got)
      ok = false;
    done += got;
  }
  (void)CloseHandle(h);
  if (!ok) return STG_E_FILENOTFOUND;
  return StgOpenStorageOnBytes(std::move(bytes), storage);
}
