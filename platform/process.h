// The process: its environment, its own path, its id and the facts about the machine it runs on.
//
// The environment is an own UTF-16 table, copied from the C library's at first use and guarded
// by a lock (setenv would race with readers on other threads); the C library's copy is never
// changed. Child programs get the table through platformEnvironmentBlock. Names are matched
// exactly first and then without case (Windows names are case-insensitive). Entries taken over
// from the start-up environment keep their original bytes for children, so a value that is not
// valid UTF-8 passes through unchanged.
//
// Windows names that Linux does not set are answered when the table lacks them, but never
// exported: TEMP and TMP ($TMPDIR, else /tmp), USERPROFILE ($HOME), APPDATA ($XDG_CONFIG_HOME,
// else ~/.config), LOCALAPPDATA ($XDG_DATA_HOME, else ~/.local/share), PUBLIC (the public share
// folder of user-dirs.dirs, else ~/Public), SYSTEMROOT (/), COMSPEC (/bin/sh) and PATHEXT (empty).
#pragma once

#include <string>
#include <vector>

#include "platform/wintypes.h"

// The length of the value without the terminator when it fits in `size`; else the size needed
// including the terminator (nothing is written). A missing name gives 0 with
// ERROR_ENVVAR_NOT_FOUND (203); an empty value gives 0 with the last error 0.
[[nodiscard]] DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size);
// A NULL value removes the name (203 when it was not there). A name that is empty or holds '='
// after its first character fails with ERROR_INVALID_PARAMETER.
BOOL SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value);
// Replaces each %NAME% whose name is known by its value; unknown ones stay as written. Returns
// the size of the result including the terminator, whether it fitted in `size` or not; nothing is
// written when it does not fit.
[[nodiscard]] DWORD ExpandEnvironmentStringsW(LPCWSTR src, LPWSTR dst, DWORD size);
// "NAME=value" entries for a child program.
std::vector<std::string> platformEnvironmentBlock();

// ---- The program itself ----
using HMODULE = void*;
// The host path of the running program (from /proc/self/exe).
std::string platformExecutablePath();
// The program itself (a NULL module) or a library loaded by LoadLibraryW (platform/dynlib.h), as
// a drive path. Returns the characters stored without the terminator;
// a buffer that is too small gets the path cut to fit with its terminator, and the result is
// `size` with ERROR_INSUFFICIENT_BUFFER.
[[nodiscard]] DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);
DWORD GetCurrentProcessId();
BOOL IsDebuggerPresent();  // a tracer is attached (TracerPid in /proc/self/status)
// Sets the number of files the process may hold open to `wanted`, at most the system's hard limit
// for it, and returns the number allowed before (0 when it cannot be read).
DWORD SetOpenFileLimit(DWORD wanted);

// ---- The machine ----
constexpr WORD PROCESSOR_ARCHITECTURE_INTEL = 0;
constexpr WORD PROCESSOR_ARCHITECTURE_ARM64 = 12;
constexpr WORD PROCESSOR_ARCHITECTURE_AMD64 = 9;
struct SYSTEM_INFO {
  WORD wProcessorArchitecture;
  WORD wReserved;
  DWORD dwPageSize;
  LPVOID lpMinimumApplicationAddress;
  LPVOID lpMaximumApplicationAddress;
  DWORD_PTR dwActiveProcessorMask;
  DWORD dwNumberOfProcessors;  // the processors this process may run on (CPU affinity)
  DWORD dwProcessorType;
  DWORD dwAllocationGranularity;
  WORD wProcessorLevel;
  WORD wProcessorRevision;
};
void GetSystemInfo(SYSTEM_INFO* info);

// Keeping the machine awake is left to the desktop: the state is only remembered. Returns the
// previous state; a call without ES_CONTINUOUS leaves the remembered state as it is.
using EXECUTION_STATE = DWORD;
constexpr EXECUTION_STATE ES_SYSTEM_REQUIRED = 0x00000001;
constexpr EXECUTION_STATE ES_DISPLAY_REQUIRED = 0x00000002;
constexpr EXECUTION_STATE ES_AWAYMODE_REQUIRED = 0x00000040;
constexpr EXECUTION_STATE ES_CONTINUOUS = 0x80000000;
EXECUTION_STATE SetThreadExecutionState(EXECUTION_STATE flags);
