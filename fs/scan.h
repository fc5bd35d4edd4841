// Whole-folder questions the commands ask before they act (does a folder hold files or folders,
// does a branch hide a hidden folder, how many bytes it holds), and setting one time of a file or
// folder with the model kept in step.
//
// Every listing goes through the wrappers, so remote drives answer too; a folder that cannot be
// listed counts as empty. The branch walks descend into junctions and links to folders, and
// remember every folder they entered by its identity (volume serial and file index): a link that
// leads back to a folder already walked is not entered again, so a cycle ends instead of
// recursing for ever. A folder whose path would pass the path limit is not entered.
#pragma once

#include <cstddef>

#include "fs/packdate.h"
#include "platform/wintypes.h"

// What a folder holds: 0 nothing (or it cannot be listed), 1 only folders, 2 only files, 3 both.
int qioDirContentKinds(const WCHAR* pszPath);
// 1 when a hidden or system folder lies anywhere below the path, else 0 (also when gfAbort
// stops the search).
int qioBranchHasHiddenDir(const WCHAR* pszPath);
// The bytes of the folder's own files (0 when it cannot be made the current folder, as on a
// remote drive).
ULONGLONG qioDirFilesSize(const WCHAR* pszPath);
// The bytes of every file below the folder.
ULONGLONG qioBranchFilesSize(const WCHAR* pszPath);

// The kinds of time SetEntryTimes and qioSetPathTime set.
constexpr int ENTRYTIME_WRITTEN = 0;
constexpr int ENTRYTIME_CREATED = 1;
constexpr int ENTRYTIME_ACCESSED = 2;
constexpr int ENTRYTIME_ALL = 3;

// Sets one time (or all three) of the entry at a path. A read-only entry is made writable for the
// change and read-only again afterwards, whether the time was set or not. Returns 0 or the first
// Windows error.
[[nodiscard]] DWORD SetEntryTimes(int nKind, const WCHAR* pszPath, FILETIME ft);
// Sets one time (or all three) of a path: 0, 161 over the path limit, or the Windows error.
// `dwFlags` are the attributes a file is opened with.
[[nodiscard]] DWORD qioSetPathTime(int nKind, DWORD dwFlags, const WCHAR* pszPath, bool fIsFolder, FILETIME ft);

