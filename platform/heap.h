// The process heap and the local allocator.
//
// There is one heap, the process heap (HeapCreate is not offered). Its blocks carry their size
// in front, so that HeapReAlloc with HEAP_ZERO_MEMORY can zero exactly the part it adds; they are
// freed with HeapFree only. LocalAlloc blocks (those FormatMessage allocates) are freed with
// LocalFree only. Failures return NULL; out of memory is the caller's to handle.
#pragma once

#include "platform/wintypes.h"

constexpr DWORD HEAP_NO_SERIALIZE = 0x00000001;        // accepted; the heap is always serialised
constexpr DWORD HEAP_GENERATE_EXCEPTIONS = 0x00000004;  // accepted; failures return NULL
constexpr DWORD HEAP_ZERO_MEMORY = 0x00000008;
constexpr DWORD HEAP_REALLOC_IN_PLACE_ONLY = 0x00000010;

HANDLE GetProcessHeap();
// Calls with another heap handle fail with ERROR_INVALID_HANDLE.
[[nodiscard]] LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes);
// A block that cannot grow in place under HEAP_REALLOC_IN_PLACE_ONLY stays as it is: NULL.
[[nodiscard]] LPVOID HeapReAlloc(HANDLE heap, DWORD flags, LPVOID block, SIZE_T bytes);
BOOL HeapFree(HANDLE heap, DWORD flags, LPVOID block);  // a NULL block is fine
// Gives freed memory back to the system; returns the bytes the allocator still holds free (at
// least 1, since 0 would mean failure).
SIZE_T HeapCompact(HANDLE heap, DWORD flags);

using HLOCAL = void*;
constexpr UINT LMEM_FIXED = 0x0000;
constexpr UINT LMEM_ZEROINIT = 0x0040;
HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);
HLOCAL LocalFree(HLOCAL block);  // NULL on success

// Global memory, for the clipboard: a movable block is a handle whose GlobalLock gives its bytes.
using HGLOBAL = void*;
constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
[[nodiscard]] LPVOID GlobalLock(HGLOBAL block);
BOOL GlobalUnlock(HGLOBAL block);
SIZE_T GlobalSize(HGLOBAL block);
HGLOBAL GlobalFree(HGLOBAL block);  // NULL on success

// Asks the system to back the pages of a large block (malloc's, or the heap's) with large pages
// where it offers them: a block of megabytes filled once from one end then costs a few page faults
// instead of one per 4 KiB. Only a hint (blocks under 2 MiB are left alone); the bytes are
// unchanged.
void HeapPreferLargePages(void* block, SIZE_T bytes);

// Pages of the address space outside the heap, zero-filled: VirtualAlloc with no address and
// MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE (other forms fail with ERROR_INVALID_PARAMETER); a size
// of 2 MiB or more comes at an address aligned to 2 MiB, so that large pages can back it
// (HeapPreferLargePages). VirtualFree with MEM_RELEASE and size 0 gives the whole allocation back;
// with MEM_DECOMMIT it drops the contents of the whole pages within the range given (they read as
// zeros again and hold no memory until written).
constexpr DWORD MEM_COMMIT = 0x00001000;
constexpr DWORD MEM_RESERVE = 0x00002000;
constexpr DWORD MEM_DECOMMIT = 0x00004000;
constexpr DWORD MEM_RELEASE = 0x00008000;
constexpr DWORD PAGE_READWRITE = 0x04;
[[nodiscard]] LPVOID VirtualAlloc(LPVOID address, SIZE_T bytes, DWORD allocationType, DWORD protect);
BOOL VirtualFree(LPVOID address, SIZE_T bytes, DWORD freeType);

// Zeroes memory in a way the compiler keeps (for secrets such as passwords).
void SecureZeroMemory(void* block, SIZE_T bytes);
