// Structured storage, read only: compound files (the container of mail messages and installer
// databases) opened by StgOpenStorage, their top-level streams by IStorage::OpenStream.
//
// The file is read whole into memory (at most 512 MiB). Every sector chain stays inside the file
// and is walked once: a chain that comes back to a sector it passed ends there, as does one that
// leaves the file; a stream's size is taken only when the file can hold it. A damaged file gives
// an error or a shorter stream, never a read outside what was read.
#pragma once

#include <memory>
#include <vector>

#include "platform/shellfolders.h"  // S_OK
#include "platform/wintypes.h"

constexpr DWORD STGM_READ = 0x00000000;
constexpr DWORD STGM_SHARE_DENY_NONE = 0x00000040;
constexpr DWORD STGM_SHARE_DENY_WRITE = 0x00000020;
constexpr DWORD STGM_SHARE_EXCLUSIVE = 0x00000010;
constexpr DWORD STGM_TRANSACTED = 0x00010000;
constexpr DWORD STATFLAG_NONAME = 1;
constexpr HRESULT STG_E_FILENOTFOUND = static_cast<HRESULT>(0x80030002);
constexpr HRESULT STG_E_INVALIDHEADER = static_cast<HRESULT>(0x800300FB);
constexpr HRESULT STG_E_FILEALREADYEXISTS = static_cast<HRESULT>(0x80030050);
constexpr HRESULT STG_E_DOCFILECORRUPT = static_cast<HRESULT>(0x80030109);

struct STATSTG {
  ULONGLONG cbSize;
};

struct CompoundFile;

class IStream {
 public:
  explicit IStream(std::vector<BYTE> data) : data_(std::move(data)) {}
  [[nodiscard]] HRESULT Stat(STATSTG* stat, DWORD flags);
  [[nodiscard]] HRESULT Read(void* buffer, ULONG count, ULONG* read);
  ULONG Release();

 private:
  std::vector<BYTE> data_;
  size_t position_ = 0;
};

class IStorage {
 public:
  explicit IStorage(std::shared_ptr<CompoundFile> file) : file_(std::move(file)) {}
  // A stream among the storage's direct children, by name (case ignored as the format does).
  [[nodiscard]] HRESULT OpenStream(const WCHAR* name, void* reserved, DWORD mode, DWORD reserved2, IStream** stream);
  ULONG Release();

 private:
  std::shared_ptr<CompoundFile> file_;
};

// Opens the root storage of a compound file (the path in the program's form). S_OK, or
// STG_E_FILENOTFOUND, STG_E_INVALIDHEADER, STG_E_DOCFILECORRUPT.
[[nodiscard]] HRESULT StgOpenStorage(const WCHAR* path, IStorage* priority, DWORD mode, void* exclude, DWORD reserved,
                       IStorage** storage);
// The same over bytes in memory (the fuzz target and tests).
HRESULT StgOpenStorageOnBytes(std::vector<BYTE> bytes, IStorage** storage);
