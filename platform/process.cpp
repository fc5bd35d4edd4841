// The environment table, the program's own path and the machine facts.
#include "platform/process.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include "platform/dynlib.h"
#include "platform/winerror.h"
#include "platform/pathmap.h"
#include "platform/shellfolders.h"
#include "platform/wstr.h"

// Keeps a private copy of the process environment in envTable, filled on first use, and answers
// Windows variable names from it under envLock. Names missing there can still get a value computed
// from the host's folders. Changes stay in the table and reach children through
// platformEnvironmentBlock, while the C library's environment stays as it was at start. The
// remaining calls report the program's path, its open file limit, a tracing debugger, the
// processors and the execution state.
extern char** environ;

namespace {

// A host path as the program sees it: a drive path by the longest matching drive root.
std::u16string programPathOf(const std::string& hostPath) { return hostToDrivePath(hostPath); }

// ---- The environment table ----

struct EnvEntry {
  // Both forms are kept so that a value that is not valid UTF-8 still reaches children byte for
  // byte, as long as nobody sets it anew.
  std::string name, value;              // what children get
  std::u16string wideName, wideValue;  // what the program reads
};

std::mutex envLock;  // guards envTable and envLoaded
std::vector<EnvEntry> envTable;
bool envLoaded = false;

// The caller must hold envLock.
void loadEnvironmentLocked() {
  if (envLoaded) return;
  envLoaded = true;
  for (char** e = environ; e && *e; ++e) {
    // The search starts at the second character, so "=C:=C:\dir" splits into the name "=C:" and
    // the value "C:\dir".
    const char* eq = strchr(*e + 1, '=');  // a name may begin with '='
    if (!eq) continue;
    std::string name(*e, size_t(eq - *e)), value(eq + 1);
    envTable.push_back(EnvEntry{name, value, utf8ToWide(name), utf8ToWide(value)});
  }
}

// Linux can hold "Path" and "PATH" side by side, so the exact spelling wins and the first match in
// any case comes second. The caller must hold envLock, and the pointer is good only until the
// table grows or shrinks.
EnvEntry* findLocked(const WCHAR* name) {
  loadEnvironmentLocked();
  for (EnvEntry& e : envTable)
    if (e.wideName == name) return &e;
  for (EnvEntry& e : envTable)
    if (_wcsicmp(e.wideName.c_str(), name) == 0) return &e;
  return nullptr;
}

// An empty variable counts as unset. This reads the environment from the start of the run, so a
// HOME changed through SetEnvironmentVariableW does not move the folders computed below.
std::string hostVariable(const char* name, const std::string& fallback) {
  const char* v = getenv(name);  // the C library's environment is never changed, so this is safe
  return v && *v ? std::string(v) : fallback;
}

// Windows names that Linux leaves unset.
bool answeredValue(const WCHAR* name, std::u16string& value) {
  std::string home = hostVariable("HOME", "/");
  struct Answer {
    const WCHAR* name;
    std::string host;
    bool isPath;
  };
  const Answer answers[] = {
      {u"TEMP", hostVariable("TMPDIR", "/tmp"), true},
      {u"TMP", hostVariable("TMPDIR", "/tmp"), true},
      {u"USERPROFILE", home, true},
      {u"APPDATA", hostVariable("XDG_CONFIG_HOME", home + "/.config"), true},
      {u"LOCALAPPDATA", hostVariable("XDG_DATA_HOME", home + "/.local/share"), true},
      {u"PUBLIC", XdgUserDir(home, "XDG_PUBLICSHARE_DIR", home + "/Public"), true},
      {u"SYSTEMROOT", "/", true},
      {u"COMSPEC", "/bin/sh", true},
      {u"PATHEXT", "", false},
  };
  for (const Answer& a : answers)
    if (_wcsicmp(a.name, name) == 0) {
      value = a.isPath ? programPathOf(a.host) : utf8ToWide(a.host);
      return true;
    }
  return false;
}

// The table comes first, so a TEMP that was set replaces the computed one. It takes envLock
// itself, and the mutex is not recursive, so a caller must not hold it already.
bool lookupVariable(const WCHAR* name, std::u16string& value) {
  {
    std::lock_guard lock(envLock);
    if (EnvEntry* e = findLocked(name)) {
      value = e->wideValue;
      return true;
    }
  }
  return answeredValue(name, value);
}

}  // namespace

DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string value;
  if (!lookupVariable(name, value)) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  // Too small a buffer returns the size with the terminator, while success returns the length
  // without it: a value of 5 characters needs size 6, and size 5 returns 6.
  if (value.size() >= size || !buffer) return DWORD(value.size() + 1);
  wcscpy(buffer, value.c_str());
  // An empty value returns 0 just like a failure, so the last error is cleared to let the caller
  // tell them apart.
  if (value.empty()) SetLastError(ERROR_SUCCESS);
  return DWORD(value.size());
}

BOOL SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value) {
  // A leading '=' is allowed, as in the names loaded at start; a later one would make "name=value"
  // ambiguous for children.
  if (!name || !*name || wcschr(name + 1, u'=')) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard lock(envLock);
  // A match in another case changes the existing entry, which keeps its old spelling, instead of
  // adding a second one.
  EnvEntry* e = findLocked(name);
  if (!value) {
    if (!e) {
      SetLastError(ERROR_ENVVAR_NOT_FOUND);
      return FALSE;
    }
    envTable.erase(envTable.begin() + (e - envTable.data()));
    return TRUE;
  }
  if (!e) {
    envTable.push_back(EnvEntry{wideToUtf8(name), {}, name, {}});
    e = &envTable.back();
  }
  e->wideValue = value;
  // Both forms must change together, or the program and its children would see different values.
  e->value = wideToUtf8(value);
  return TRUE;
}

DWORD ExpandEnvironmentStringsW(LPCWSTR src, LPWSTR dst, DWORD size) {
  if (!src) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string out, value;
  for (const WCHAR* p = src; *p;) {
    const WCHAR* end = *p == u'%' ? wcschr(p + 1, u'%') : nullptr;
    // Two percent signs in a row enclose no name, so in "100%%TEMP%" the first stays as text and
    // %TEMP% is then expanded.
    if (end && end > p + 1 && lookupVariable(std::u16string(p + 1, end).c_str(), value)) {
      out += value;
      p = end + 1;
    } else {
      // A '%' that opens no known name is text; the scan goes on after it, so that a literal
      // percent sign does not hide the name that follows.
      out += *p++;
    }
  }
  // The return value counts the terminator whether or not the text fitted, so a result above size
  // tells the caller that nothing was copied.
  if (dst && out.size() < size) wcscpy(dst, out.c_str());
  return DWORD(out.size() + 1);
}

// Gives the host bytes of the table entries only; computed answers such as APPDATA are not passed
// on.
std::vector<std::string> platformEnvironmentBlock() {
  std::lock_guard lock(envLock);
  loadEnvironmentLocked();
  std::vector<std::string> block;
  block.reserve(envTable.size());
  for (const EnvEntry& e : envTable) block.push_back(e.name + "=" + e.value);
  return block;
}

// ---- The program itself ----

DWORD SetOpenFileLimit(DWORD wanted) {
  struct rlimit files;
  if (getrlimit(RLIMIT_NOFILE, &files) != 0) return 0;
  // The old limit is returned as a DWORD, so a larger or unlimited one is cut to 0xFFFFFFFF.
  const DWORD before = DWORD(std::min<rlim_t>(files.rlim_cur, 0xFFFFFFFFu));
  // Only the soft limit changes, and never above the hard one: 8192 wanted with a hard limit of
  // 4096 asks for 4096.
  files.rlim_cur = files.rlim_max == RLIM_INFINITY ? wanted : std::min<rlim_t>(wanted, files.rlim_max);
  setrlimit(RLIMIT_NOFILE, &files);
  return before;
}

// Read once and kept for the run; an empty string means the link could not be read.
std::string platformExecutablePath() {
  static const std::string path = [] {
    std::string buf(256, '\0');
    for (;;) {
      ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
      if (n < 0) return std::string();
      // readlink cuts a long path without an error and adds no terminator. A completely filled
      // buffer may therefore be a cut path, and the loop tries again with 512 bytes, then 1024.
      if (size_t(n) < buf.size()) {
        buf.resize(size_t(n));
        return buf;
      }
      buf.resize(buf.size() * 2);
    }
  }();
  return path;
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
  // A null module means the program itself.
  const std::string library = module ? dynlibHostPath(module) : std::string();
  if (module && library.empty()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  std::u16string path = module ? hostToDrivePath(library) : programPathOf(platformExecutablePath());
  if (size == 0 || !buffer) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (path.size() < size) {
    wcscpy(buffer, path.c_str());
    return DWORD(path.size());
  }
  // A path that does not fit is cut and still terminated, and the full size is returned: 10
  // characters in a buffer of 10 give 9 and a zero, and the call returns 10.
  std::copy_n(path.data(), size - 1, buffer);
  buffer[size - 1] = 0;
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return size;
}

DWORD GetCurrentProcessId() { return DWORD(getpid()); }

// The kernel reports the tracing process in this line, 0 for none. It is read on each call, so a
// debugger attached later is noticed.
BOOL IsDebuggerPresent() {
  FILE* f = fopen("/proc/self/status", "r");
  if (!f) return FALSE;
  char line[256];
  long tracer = 0;
  while (fgets(line, sizeof line, f))
    if (sscanf(line, "TracerPid: %ld", &tracer) == 1) break;
  fclose(f);
  return tracer != 0 ? TRUE : FALSE;
}

// ---- The machine ----

void GetSystemInfo(SYSTEM_INFO* info) {
  *info = SYSTEM_INFO{};
#if defined(__aarch64__)
  info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_ARM64;
#elif defined(__x86_64__)
  info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
  info->dwProcessorType = 8664;
#else
  info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_INTEL;
#endif
  long page = sysconf(_SC_PAGESIZE);
  info->dwPageSize = DWORD(page);
  info->dwAllocationGranularity = DWORD(page);
  info->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(uintptr_t(0x10000));
  info->lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(uintptr_t(0x7FFFFFFEFFFF));
  cpu_set_t set;
  CPU_ZERO(&set);
  // Counts the processors this process may run on, not those installed: a process bound to CPUs 2
  // and 3 gets the count 2 and the mask 0xC.
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    info->dwNumberOfProcessors = DWORD(CPU_COUNT(&set));
    // The mask has one bit per bit of DWORD_PTR, so a higher CPU is in the count but not in the
    // mask.
    for (int cpu = 0; cpu < int(sizeof(DWORD_PTR) * 8); ++cpu)
      if (CPU_ISSET(cpu, &set)) info->dwActiveProcessorMask |= DWORD_PTR(1) << cpu;
  } else {
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    info->dwNumberOfProcessors = DWORD(online > 0 ? online : 1);
  }
}

namespace {
// One value for the whole process, atomic because several threads may exchange it.
std::atomic<EXECUTION_STATE> executionState{ES_CONTINUOUS};
}

EXECUTION_STATE SetThreadExecutionState(EXECUTION_STATE flags) {
  // Only flags with ES_CONTINUOUS replace the stored state; others leave it alone. Both ways
  // return the state from before the call.
  return (flags & ES_CONTINUOUS) ? executionState.exchange(flags) : executionState.load();
}
