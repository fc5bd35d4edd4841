// Memory, names, the join information and the processor key, from /proc and the system calls.
#include "platform/sysinfo.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

#include "platform/heap.h"
#include "platform/winerror.h"
#include "platform/wstr.h"

namespace {

// The "Key: value kB" lines of /proc/meminfo, in bytes.
std::map<std::string, ULONGLONG> readMeminfo() {
  std::map<std::string, ULONGLONG> values;
  std::ifstream f("/proc/meminfo");
  std::string key;
  ULONGLONG value = 0;
  std::string unit;
  // Stops at the first line that does not fit the pattern. If the file cannot be opened the map
  // stays empty, which callers notice by a missing MemTotal.
  while (f >> key >> value) {
    // Takes the rest of the line, so the next key starts on a new line. Lines without a unit are
    // plain counts and are stored unscaled.
    std::getline(f, unit);
    if (!key.empty() && key.back() == ':') key.pop_back();
    values[key] = unit.find("kB") != std::string::npos ? value * 1024 : value;
  }
  return values;
}

// Shared by the two name functions, which differ in the error for a short buffer and in whether
// the returned size counts the terminator. For "box" the buffer must hold 4 units; on success size
// becomes 3 without the terminator counted, or 4 with it.
BOOL copyName(const std::string& name, LPWSTR buffer, LPDWORD size, DWORD tooSmall, bool countTerminator) {
  std::u16string wide = utf8ToWide(name);
  if (!size) return FALSE;
  if (!buffer || *size <= wide.size()) {
    *size = DWORD(wide.size() + 1);
    SetLastError(tooSmall);
    return FALSE;
  }
  std::copy(wide.begin(), wide.end(), buffer);
  buffer[wide.size()] = 0;
  *size = DWORD(wide.size() + (countTerminator ? 1 : 0));
  return TRUE;
}

// The value of the first "name : value" line of /proc/cpuinfo, or "".
std::string cpuinfoValue(const char* name) {
  std::ifstream f("/proc/cpuinfo");
  std::string line;
  while (std::getline(f, line)) {
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string key = line.substr(0, colon);
    // Keys are padded with tabs before the colon. For an all-blank key the search gives npos, and
    // adding 1 wraps to 0, which erases the whole key.
    key.erase(key.find_last_not_of(" \t") + 1);
    // Skips the colon and the space after it. A line that ends at the colon has no such space, and
    // min keeps substr from throwing.
    if (key == name) return line.substr(std::min(colon + 2, line.size()));
  }
  return {};
}

// A marker that is only compared, never dereferenced. Opening allocates nothing, so every open
// gives this same value.
HKEY const kProcessorKey = reinterpret_cast<HKEY>(static_cast<intptr_t>(0x51445201));

}  // namespace

BOOL GlobalMemoryStatusEx(MEMORYSTATUSEX* status) {
  if (!status || status->dwLength != sizeof(MEMORYSTATUSEX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto info = readMeminfo();
  ULONGLONG total = info["MemTotal"];
  if (!total) {
    SetLastError(ERROR_GEN_FAILURE);
    return FALSE;
  }
  // Kernels without MemAvailable fall back to MemFree. Capping at total keeps the load below from
  // going under zero.
  ULONGLONG avail = std::min(info.count("MemAvailable") ? info["MemAvailable"] : info["MemFree"], total);
  ULONGLONG commitLimit = info["CommitLimit"], committed = info["Committed_AS"];
  status->ullTotalPhys = total;
  status->ullAvailPhys = avail;
  // With 16 GiB in total and 4 GiB available this gives 100 - 25 = 75.
  status->dwMemoryLoad = DWORD(100 - 100 * avail / total);
  status->ullTotalPageFile = commitLimit;
  // With overcommit the committed amount can exceed the limit; the unsigned difference would then
  // wrap, so 0 is given.
  status->ullAvailPageFile = commitLimit > committed ? commitLimit - committed : 0;
  ULONGLONG virtualSpace = 128ULL << 40;
  ULONGLONG used = 0;
  std::ifstream self("/proc/self/status");
  // VmSize is in kB. If the line is not found, used stays 0 and the whole space counts as
  // available.
  for (std::string line; std::getline(self, line);)
    if (line.rfind("VmSize:", 0) == 0) used = std::strtoull(line.c_str() + 7, nullptr, 10) * 1024;
  status->ullTotalVirtual = virtualSpace;
  status->ullAvailVirtual = virtualSpace > used ? virtualSpace - used : 0;
  status->ullAvailExtendedVirtual = 0;
  return TRUE;
}

BOOL GetPerformanceInfo(PERFORMANCE_INFORMATION* info, DWORD size) {
  if (!info || size < sizeof(PERFORMANCE_INFORMATION)) {
    SetLastError(ERROR_BAD_LENGTH);
    return FALSE;
  }
  auto values = readMeminfo();
  if (!values["MemTotal"]) {
    SetLastError(ERROR_GEN_FAILURE);
    return FALSE;
  }
  // Shared by all calls and threads of the process, and starts at 0, so the first call reports its
  // own CommitTotal as the peak.
  static std::atomic<SIZE_T> peak{0};
  const long pageSize = sysconf(_SC_PAGESIZE);
  const SIZE_T page = pageSize > 0 ? SIZE_T(pageSize) : 4096;
  // Turns bytes into pages: 8 MiB with 4096-byte pages gives 2048. A key missing from the file
  // yields 0.
  auto pages = [&](const char* key) { return SIZE_T(values[key] / page); };
  *info = PERFORMANCE_INFORMATION{};
  info->cb = sizeof(PERFORMANCE_INFORMATION);
  info->CommitTotal = pages("Committed_AS");
  info->CommitLimit = pages("CommitLimit");
  SIZE_T seen = peak.load();
  // Raises the peak without a lock. A failed exchange reloads seen, so the loop ends once this
  // value is stored or another thread has stored one at least as large.
  while (seen < info->CommitTotal && !peak.compare_exchange_weak(seen, info->CommitTotal)) {
  }
  // After a successful exchange seen still holds the old peak: with 900 stored and a total of
  // 1000, seen is 900, and max gives the 1000 just written.
  info->CommitPeak = std::max(seen, info->CommitTotal);
  info->PhysicalTotal = pages("MemTotal");
  info->PhysicalAvailable = pages(values.count("MemAvailable") ? "MemAvailable" : "MemFree");
  info->SystemCache = pages("Cached");
  info->KernelTotal = pages("Slab");
  info->KernelPaged = pages("SReclaimable");
  info->KernelNonpaged = pages("SUnreclaim");
  info->PageSize = page;
  return TRUE;
}

BOOL GetComputerNameW(LPWSTR buffer, LPDWORD size) {
  char host[256] = {0};
  // gethostname may leave a cut name unterminated, so the last byte of the zeroed array is kept
  // out of its reach.
  if (gethostname(host, sizeof host - 1) != 0) {
    SetLastError(ERROR_GEN_FAILURE);
    return FALSE;
  }
  return copyName(host, buffer, size, ERROR_BUFFER_OVERFLOW, false);
}

BOOL GetUserNameW(LPWSTR buffer, LPDWORD size) {
  std::string name;
  char work[4096];
  struct passwd pw, *found = nullptr;
  // The name found points into work, so it is copied into a string. With neither an account entry
  // nor USER the call succeeds with an empty name.
  if (getpwuid_r(geteuid(), &pw, work, sizeof work, &found) == 0 && found) name = found->pw_name;
  else if (const char* user = getenv("USER")) name = user;
  return copyName(name, buffer, size, ERROR_INSUFFICIENT_BUFFER, true);
}

DWORD NetGetJoinInformation(LPCWSTR, LPWSTR* name, DWORD* status) {
  if (!name || !status) return ERROR_INVALID_PARAMETER;
  char domain[256] = {0};
  // Linux reports "(none)" when no domain was set, so that text counts as unset.
  bool set = getdomainname(domain, sizeof domain - 1) == 0 && domain[0] && std::strcmp(domain, "(none)") != 0;
  std::u16string text = set ? utf8ToWide(domain) : u"";
  *status = set ? NetSetupDomainName : NetSetupUnknownStatus;
  // Allocated with calloc because NetApiBufferFree releases it with free; the extra zeroed unit is
  // the terminator. An unset domain still gives an allocated empty string that the caller must
  // free.
  auto* out = static_cast<LPWSTR>(std::calloc(text.size() + 1, sizeof(WCHAR)));
  if (!out) return ERROR_NOT_ENOUGH_MEMORY;
  std::copy(text.begin(), text.end(), out);
  *name = out;
  return 0;
}

DWORD NetApiBufferFree(void* buffer) {
  std::free(buffer);
  return 0;
}

LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, DWORD, HKEY* result) {
  if (!result) return LONG(ERROR_INVALID_PARAMETER);
  bool processor = key == HKEY_LOCAL_MACHINE && subKey &&
                   _wcsicmp(subKey, u"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0") == 0;
  if (!processor) return LONG(ERROR_FILE_NOT_FOUND);
  *result = kProcessorKey;
  return 0;
}

LONG RegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD, LPDWORD type, BYTE* data, LPDWORD size) {
  if (key != kProcessorKey || !name) return LONG(ERROR_FILE_NOT_FOUND);
  if (_wcsicmp(name, u"~MHz") == 0) {
    std::ifstream maxFreq("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq");
    ULONGLONG khz = 0;
    // The cpufreq figure is in kHz, so 3600000 gives 3600. Without it the "cpu MHz" text is used
    // and its fraction dropped; a missing line becomes 0 and is reported as not found below.
    DWORD mhz = maxFreq >> khz ? DWORD(khz / 1000) : DWORD(std::atof(cpuinfoValue("cpu MHz").c_str()));
    if (!mhz) return LONG(ERROR_FILE_NOT_FOUND);
    if (type) *type = REG_DWORD;
    if (!size) return LONG(ERROR_INVALID_PARAMETER);
    // A null data pointer asks for the size and succeeds; a buffer that is too small gets
    // ERROR_MORE_DATA. Both receive the size needed, and type has been filled in by then.
    if (!data || *size < sizeof(DWORD)) {
      *size = sizeof(DWORD);
      return data ? LONG(ERROR_MORE_DATA) : 0;
    }
    std::memcpy(data, &mhz, sizeof mhz);
    *size = sizeof(DWORD);
    return 0;
  }
  if (_wcsicmp(name, u"ProcessorNameString") == 0) {
    std::u16string text = utf8ToWide(cpuinfoValue("model name"));
    if (text.empty()) return LONG(ERROR_FILE_NOT_FOUND);
    // Counts bytes, terminator included: a name of 10 units needs 22. The copy below relies on
    // c_str supplying that terminator.
    DWORD bytes = DWORD((text.size() + 1) * sizeof(WCHAR));
    if (type) *type = REG_SZ;
    if (!size) return LONG(ERROR_INVALID_PARAMETER);
    if (!data || *size < bytes) {
      *size = bytes;
      return data ? LONG(ERROR_MORE_DATA) : 0;
    }
    std::memcpy(data, text.c_str(), bytes);
    *size = bytes;
    return 0;
  }
  return LONG(ERROR_FILE_NOT_FOUND);
}

// Nothing is released, as the key is a constant; it still answers queries after being closed.
LONG RegCloseKey(HKEY key) { return key == kProcessorKey ? 0 : LONG(ERROR_INVALID_HANDLE); }
