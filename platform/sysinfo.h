// System facts the information screen shows: memory (from /proc/meminfo), the computer and user
// names, the workgroup or domain, and the one registry key the program reads for the processor
// (its name and speed from /proc/cpuinfo and cpufreq). Every other registry key answers 2.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"

using LPDWORD = DWORD*;

struct MEMORYSTATUSEX {
  DWORD dwLength;
  DWORD dwMemoryLoad;  // percent in use
  ULONGLONG ullTotalPhys;
  ULONGLONG ullAvailPhys;
  ULONGLONG ullTotalPageFile;
  ULONGLONG ullAvailPageFile;
  ULONGLONG ullTotalVirtual;
  ULONGLONG ullAvailVirtual;
  ULONGLONG ullAvailExtendedVirtual;
};
static_assert(sizeof(MEMORYSTATUSEX) == 64);
// Fails with 87 when dwLength is not the record's size, or 31 when /proc/meminfo cannot be read.
[[nodiscard]] BOOL GlobalMemoryStatusEx(MEMORYSTATUSEX* status);

// The system's commit figures in pages: CommitTotal is Committed_AS, CommitLimit is CommitLimit
// of /proc/meminfo; CommitPeak is the largest CommitTotal this process has seen (the system keeps
// no peak). The physical and kernel figures come from the same file; the handle, process and
// thread counts are not kept here (0).
struct PERFORMANCE_INFORMATION {
  DWORD cb;
  SIZE_T CommitTotal;
  SIZE_T CommitLimit;
  SIZE_T CommitPeak;
  SIZE_T PhysicalTotal;
  SIZE_T PhysicalAvailable;
  SIZE_T SystemCache;
  SIZE_T KernelTotal;
  SIZE_T KernelPaged;
  SIZE_T KernelNonpaged;
  SIZE_T PageSize;
  DWORD HandleCount;
  DWORD ProcessCount;
  DWORD ThreadCount;
};
static_assert(sizeof(PERFORMANCE_INFORMATION) == 104);
// Fails with 24 (ERROR_BAD_LENGTH) when `size` is smaller than the record, or 31 when
// /proc/meminfo cannot be read.
[[nodiscard]] BOOL GetPerformanceInfo(PERFORMANCE_INFORMATION* info, DWORD size);

// The host name; the user of the effective user id (else $USER). `size` in and out, as Windows:
// too small gives 111 (GetComputerNameW) or 122 (GetUserNameW) and the size needed.
[[nodiscard]] BOOL GetComputerNameW(LPWSTR buffer, LPDWORD size);
[[nodiscard]] BOOL GetUserNameW(LPWSTR buffer, LPDWORD size);

// Join status: 0 unknown, 2 workgroup, 3 domain. The NIS domain, when one is set, is a domain.
constexpr DWORD NetSetupUnknownStatus = 0;
constexpr DWORD NetSetupWorkgroupName = 2;
constexpr DWORD NetSetupDomainName = 3;
[[nodiscard]] DWORD NetGetJoinInformation(LPCWSTR server, LPWSTR* name, DWORD* status);
DWORD NetApiBufferFree(void* buffer);

// The registry: only HKEY_LOCAL_MACHINE "HARDWARE\DESCRIPTION\System\CentralProcessor\0" opens;
// it holds "ProcessorNameString" (REG_SZ) and "~MHz" (REG_DWORD).
using HKEY = struct HKEY__*;
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<intptr_t>(0x80000002));
constexpr DWORD KEY_QUERY_VALUE = 0x0001;
constexpr DWORD KEY_READ = 0x20019;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_DWORD = 4;
[[nodiscard]] LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, DWORD access, HKEY* result);
[[nodiscard]] LONG RegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD reserved, LPDWORD type, BYTE* data, LPDWORD size);
LONG RegCloseKey(HKEY key);
