// An archive file opened for reading by position, for the readers and the type detection.
#pragma once

#include <memory>

#include "platform/wintypes.h"

class ArcFile {
 public:
  ArcFile() = default;
  ~ArcFile() { close(); }
  ArcFile(const ArcFile&) = delete;
  ArcFile& operator=(const ArcFile&) = delete;

  // Opens for reading, sharing read and write; false when it cannot (the last error set).
  [[nodiscard]] bool open(const WCHAR* path);
  void close();
  bool isOpen() const { return h_ != INVALID_HANDLE_VALUE; }
  ULONGLONG size() const { return size_; }
  // Reads up to `count` bytes at `offset`; the bytes read, or -1 on a failed seek or read. Reads
  // of at most a block are served from one block read at a time, so that a walk over many small
  // headers costs one system call per block.
  long long readAt(ULONGLONG offset, void* buffer, DWORD count);
  // Reads exactly `count` bytes at `offset`.
  [[nodiscard]]
  bool readExact(ULONGLONG offset, void* buffer, DWORD count) { return readAt(offset, buffer, count) == count; }

 private:
  long long readDirect(ULONGLONG offset, void* buffer, DWORD count);
  static constexpr DWORD kBlock = 256 * 1024;
  HANDLE h_ = INVALID_HANDLE_VALUE;
  ULONGLONG size_ = 0;
  std::unique_ptr<BYTE[]> block_;
  ULONGLONG blockAt_ = 0;
  DWORD blockBytes_ = 0;
};

inline WORD arcGet16(const BYTE* p) { return WORD(p[0] | (p[1] << 8)); }
inline DWORD arcGet32(const BYTE* p) { return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24; }
inline ULONGLONG arcGet64(const BYTE* p) { return ULONGLONG(arcGet32(p)) | ULONGLONG(arcGet32(p + 4)) << 32; }
