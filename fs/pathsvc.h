// Path services of the file layer: the temporary folder of the run, the program and data-file
// locator, and the resolution of typed paths with their %NAME% references.
//
// The temporary folder QTMPnnn lies below QTEMP (else the system's temporary folder) and is in use
// while its QDR.PID is locked: the lock is held for the whole run, so a folder whose lock can be
// taken belongs to a run that ended and is reused. Removing a folder never follows a link out of it
// and never changes the current directory.
//
// A program is looked for only in the program folder, the data folder, the tools folder and along
// PATH, never in the start folder or the directory being browsed; a data file (QDR.HST, QDR.INI
// and the other settings files) is looked for in those places too, starting at the start folder
// and the current tree directory.
#pragma once

#include <atomic>
#include <initializer_list>
#include <string>
#include <string_view>

#include "fs/qnt.h"
#include "platform/wintypes.h"

// ---- The program's folders ----
// The folders found at start (start-up records them), each ending in '\': the current folder at start, the program's
// folder, the data folder (the user's configuration folder when the program is installed under
// the system's programs folder, else the program's folder) and the tools folder (the data folder
// without its trailing '\').
extern WCHAR gszStartDir[520];
extern WCHAR gszProgramDir[PATH_BUFFER_CHARS];
extern WCHAR gszDataDir[PATH_BUFFER_CHARS];
extern WCHAR gszToolsDir[PATH_BUFFER_CHARS];
// Sets the tools folder (start-up and the option reader), cut to the buffer's size.
void qioSetToolsDir(std::u16string_view folder);
// The command interpreter that runs command lines for the program: the COMSPEC variable, which
// the environment answers with the system shell "/bin/sh" (in drive form) unless the user set
// another (start-up reads it); runners hand it to the system in host form.
extern WCHAR gszComSpec[MAX_PATH + 1];
// The system's programs folder (cut before " ("): a program installed below it keeps its data in
// the user's configuration folder.
extern WCHAR gszProgramFilesDir[MAX_PATH + 1];

// What the file layer reads of the model above it and hands back to it, installed whole by the
// model at start (InstallCoreHooks); each entry is null until then.
struct MODELHOOKS {
  // The current tree directory (null or empty: none), for the locators and typed paths.
  const WCHAR* (*currentTreeDir)() = nullptr;
  // The drive letter of the current volume (0: none).
  WCHAR (*currentDriveLetter)() = nullptr;
  // The saved path of a letter's volume in the current pane (null or empty: none).
  const WCHAR* (*driveSavedPath)(WCHAR letter) = nullptr;
  // Stores the free space Wash Disk read as the current disk's figure.
  void (*storeCurrentDiskFree)(QWORD freeBytes) = nullptr;
  // Whether a file list exists (the 4 GB test of CheckFatLimit is made only then).
  bool (*hasFileList)() = nullptr;
};
extern MODELHOOKS gModelHooks;

// What the file layer calls in the commands layer above it, installed whole at start by
// InstallCommandHooks (commands/commandhooks.h); each entry is null until then, with the answer
// given with it.
struct FILEUPHOOKS {
  // The user's answer to an untrusted certificate of an FTP server: 0 refuse, 1 accept this time,
  // 2 accept and save. Unset: refused.
  int (*certPrompt)(const WCHAR* host, const WCHAR* subject, const WCHAR* issuer, const WCHAR* fingerprint,
                    const WCHAR* reason) = nullptr;
  // Shows a message of the remote drives (a failed upload at close, a file left on the server, a
  // certificate that could not be saved). Unset: nothing is shown.
  int (*remoteNotify)(const WCHAR* text) = nullptr;
  // Called once for each block Wash Disk writes, after its last pass: by the DoD pattern with the
  // block read back before it is compared (tests change it to stand for a device that does not
  // keep what was written), else with null and the bytes the last pass wrote. Unset: nothing.
  void (*washBlock)(BYTE* readBack, DWORD count) = nullptr;
  // Expands a typed name mask (a text with two or more ':' after its drive part) in place, in a
  // buffer of QDR_MAX_PATH + 1 characters: the rename masks' expansion. Unset: kept as typed.
  void (*expandNameMask)(WCHAR* text) = nullptr;
};
extern FILEUPHOOKS gFileUpHooks;

// ---- The temporary folder of the run ----
// The folder without a trailing backslash; empty when there is none.
extern WCHAR gszRunTempDir[MAX_PATH + 1];
// The descriptor of the open, locked QDR.PID, or -1.
extern int gfdRunLock;

// The folder that the first set variable of `names` (QTEMP, TEMP, TMP) names, with a trailing
// backslash; a value written as this system writes paths ("/tmp", "~/tmp") comes in its drive
// form, a closing ';' dropped. Empty when none is set.
std::u16string TempFolderFromVariables(std::initializer_list<const char16_t*> names);
// Chooses, creates and locks the folder of the run and sets #QTTemp; the length of the folder's
// path, or 0 after the failure was told on standard output. A folder is taken only with its lock.
[[nodiscard]] DWORD CreateSessionTempDir();
// Removes the run's folder while its lock is still held: its contents, then its lock file, then
// the folder, and lets go of the lock last. A run that took the folder in between (its own lock
// file stands in it) keeps it. Without a held lock the folder is not the run's and stays.
void RemoveSessionTempDir();
// Tests stop the removal at the moments another run may come in: 1 with the folder emptied but
// for its lock file, 2 with the lock file gone (null: not at all).
void runTempRemovalPauseForTesting(void (*pause)(int moment));
// Deletes a folder with everything below it; a link inside (or the folder itself, when it is a
// link) is removed as a link, its target untouched. 0 or the last Windows error.
[[nodiscard]] DWORD DeleteDirectoryTree(const WCHAR* pszPath);
// A folder a run made, for the clean-up after the run stops: its path and the identity it had when
// it was made. A remote drive's folders have no identity: such a folder is known by its path.
struct MADEFOLDER {
  std::u16string path;  // empty: none recorded
  FILEIDENTITY id{};
  bool known = false;  // id holds the identity
};
// Records the folder this run has just made at `pszPath`: 0, or the error of reading its identity
// (then nothing is recorded, and nothing will be removed).
[[nodiscard]] DWORD qioRecordMadeFolder(const WCHAR* pszPath, MADEFOLDER* pMade);
// Deletes a recorded folder with everything below it, when its path still names the folder that
// was made: 0, ERROR_ALREADY_EXISTS when another stands there now (left as it is), the error of
// looking at it (ERROR_FILE_NOT_FOUND when it is gone), or the deletion's.
[[nodiscard]] DWORD qioDeleteMadeFolder(const MADEFOLDER& made);

// ---- The locator (results in one static buffer, overwritten by the next call; main thread) ----
// The program named at the start of a command line: the full path, or null. A name without an
// extension is tried as it stands (it must be an executable file), then with .EXE, .COM, .BAT and
// .CMD.
const WCHAR* qioLocateProgram(const WCHAR* pszCommand);
// A data file: a drive-absolute name is returned unchanged; otherwise the full path, or null.
const WCHAR* qioLocateDataFile(const WCHAR* pszName);
// The first folder of a search-path variable that holds the name; null when none does. PATH is the
// system's own list (':' between host folders); other variables may use ';'. Relative entries
// (the current directory) are never searched.
const WCHAR* qioSearchPathVar(const WCHAR* pszVariable, const WCHAR* pszName);

// ---- Typed paths ----
// Expands %NAME% references, makes the path absolute against the current tree directory (or a
// drive's remembered path), removes "\.." steps and puts in the names stored on disk. A text
// that begins with '/', or with "~" alone or before a separator (the HOME folder), is a host path:
// it becomes the drive path of the drive that maps it, '\' counting as a separator there too.
// This is the one place where every path prompt learns that rule. `pszOut`
// holds QDR_MAX_PATH + 1 characters: a result past that leaves it empty with the last error 206.
// Nonzero when the text was expanded, made absolute, collapsed or masked.
int ResolveTypedPath(WCHAR* pszOut, const WCHAR* pszTyped);
// Whether a typed text is a host path as ResolveTypedPath takes it: it begins with '/', or it is
// "~" alone or before a separator. A name that only begins with '~' is a name.
bool IsHostPathText(std::u16string_view text);
// A typed host path resolved (ResolveTypedPath) with its closing separator kept, for the prompts
// where it tells a folder ("/tmp/x/" gives "C:\tmp\x\"); empty for any other text and for one
// that does not resolve.
std::u16string TypedHostPathToDrive(std::u16string_view text);
// Replaces every %NAME% whose variable is set by its value; other references stay as typed.
// `pszOut` holds QDR_MAX_PATH + 1 characters: a longer result is cut there with the last error
// 206. Nonzero when at least one reference was replaced.
int ExpandEnvReferences(WCHAR* pszOut, const WCHAR* pszText);
// One reference, the text cursor standing behind its '%': 1 when the value was written (the text
// cursor then on the closing '%'), 0 when the reference was copied. Writes at most 1024
// characters, or the reference as typed.
[[nodiscard]] int ExpandEnvReferenceAt(const WCHAR** ppszText, WCHAR** ppszOut);

// The line number the viewer publishes as #QTLine: -1 while its line counter runs, else known.
// A reference to #QTLine waits for it at most kLineNumberWaitMs, then expands to nothing.
extern std::atomic<LONG> gnViewerLineNumber;
void PublishViewerLineNumber(LONG line);
constexpr DWORD kLineNumberWaitMs = 2000;

