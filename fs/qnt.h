// The local file layer's path primitives: the long-path rule, links and reparse points, the
// names stored on disk, and the free-space and size checks before a file is stored.
//
// Every primitive goes through the qio wrappers (fs/qio.h), so remote drives work wherever the
// wrappers allow. Paths are at most QDR_MAX_PATH (1,024) characters; longer ones are refused
// with ERROR_BAD_PATHNAME (161). A drive path gets the "\\?\" prefix before it reaches the
// wrappers; a path that starts with two backslashes (UNC, or already prefixed) passes as it is
// where a primitive says so.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "fs/dirrec.h"
#include "platform/pathmap.h"
#include "platform/wintypes.h"

// ---- Long paths and single-path operations (0 or a Windows error code unless said) ----
// The attributes, or INVALID_FILE_ATTRIBUTES (last error 161 for a path over the limit).
[[nodiscard]] DWORD qioGetAttributes(const WCHAR* pszPath);
// Nonzero on success; FALSE with last error 161 for a path over the limit.
[[nodiscard]] BOOL qioSetAttributes(const WCHAR* pszPath, DWORD dwAttributes);
[[nodiscard]] DWORD qioCreateDirectory(const WCHAR* pszPath);
// Renames or moves; an existing target is an error (183).
[[nodiscard]] DWORD qioMovePath(const WCHAR* pszOld, const WCHAR* pszNew);
// Deletes a file or an empty folder, or moves it to the Recycle Bin on a fixed drive; ERR_ANSWER_SKIP when
// the shell skipped it.
[[nodiscard]] DWORD qioDeletePath(const WCHAR* pszPath, bool fToRecycleBin, bool fIsFolder);
// qioDeletePath(path, false, false) for the many files of a run: each file's folder is opened
// once and the file deleted by its name in it, the same checks and results without walking the
// whole path again for every file. A remote drive's file, and one whose folder cannot be opened,
// goes by its path. Holds up to kOpenFolders folders open at once; when all are taken, one not used
// for a while gives its place up, else the file goes by its path. The folders close with the object.
// With `modeKnown` the caller read the file's kind and attributes a moment before (a branch it
// logged anew for its delete) and refused a read-only file itself: in an open folder the file is
// unlinked without its mode read again (UnlinkFileInFolderW). In a checked run
// (platform/checkedfolders.h) a recorded folder is reached as recorded for every file.
class QioFolderDeletes {
 public:
  QioFolderDeletes() = default;
  QioFolderDeletes(const QioFolderDeletes&) = delete;
  QioFolderDeletes& operator=(const QioFolderDeletes&) = delete;
  ~QioFolderDeletes();
  [[nodiscard]] DWORD deleteFile(const WCHAR* pszPath, bool modeKnown = false);

 private:
  static constexpr size_t kOpenFolders = 256;
  struct Folder {
    std::u16string path;
    HANDLE handle;
    unsigned long long usedAt;
  };
  [[nodiscard]] HANDLE folderOf(std::u16string_view folder);
  std::vector<Folder> folders_;
  std::unordered_map<std::u16string, size_t> slots_;  // folder path -> its place in folders_
  std::u16string key_;
  size_t last_ = 0;  // the folder of the previous file
  unsigned long long deletes_ = 0;
};
// The three stamps, the size and the attributes of one path.
[[nodiscard]] DWORD qioGetFileInfo(const WCHAR* pszPath, DIRFILEREC* pRec);
// Written, created and accessed times: 1, or 0 after the error was reported (its box's answer kept
// as the last answer). A null path gives 1.
[[nodiscard]]
int qioGetFileTimes(const WCHAR* pszPath, FILETIME* pftWritten, FILETIME* pftCreated, FILETIME* pftAccessed);
// The path with the names stored on disk: the length of `pszOut` (QDR_MAX_PATH + 1 characters),
// or 0 when a component is missing (or the path is not a drive path within the limit).
int qioTruePathName(const WCHAR* pszPath, WCHAR* pszOut, bool fWantLong);
// Replaces a link or junction path in `pszPath` (capacity `cchPath`) by its target; any failure
// leaves it unchanged. Returns `pszPath`.
WCHAR* qioGetReparseTarget(WCHAR* pszPath, size_t cchPath = QDR_MAX_PATH + 1);
// 1 when `pszPath` lies on another drive than `pszReference`, also through junctions and links.
int qioIsOtherVolume(const WCHAR* pszReference, const WCHAR* pszPath);
// The identity of a file or folder: two paths with equal identities name the same one.
struct FILEIDENTITY {
  DWORD dwVolumeSerial;
  ULONGLONG qwFileIndex;
  bool operator==(const FILEIDENTITY&) const = default;
};
// The identity of what `pszPath` names (a link is followed): 0 or a Windows error (50 on a remote
// drive, whose entries have none).
[[nodiscard]] DWORD qioGetFileIdentity(const WCHAR* pszPath, FILEIDENTITY* pId);
// The name of a file of the run's own beside `pszPath`, try `nTry`: the first is `pszPath` followed
// by `pszEnding`, the others put "." and the try's number before the ending.
std::u16string qioNameBeside(const WCHAR* pszPath, const WCHAR* pszEnding, unsigned nTry);
// Makes a new file of the run's own beside `pszPath` under the first name of qioNameBeside that is
// free. A name that stands is never opened, so that a clean-up removes only what the run made.
// The handle (reading and writing, reads shared) with the name in `made`, or INVALID_HANDLE_VALUE
// with the last error.
[[nodiscard]] HANDLE qioCreateNewBeside(const WCHAR* pszPath, const WCHAR* pszEnding, std::u16string& made);
// The find-first of the file layer: "\\?\" in front unless the text starts with two backslashes.
[[nodiscard]] HANDLE qioFindFirstFile(const WCHAR* pszPattern, WIN32_FIND_DATAW* pfd);

// ---- Links ----
[[nodiscard]] DWORD qioCreateJunction(const WCHAR* pszTarget, const WCHAR* pszLink);
// Kind 1 symbolic link, 2 junction, 3 hard link: 0, 50, 87 or a Windows error.
[[nodiscard]] DWORD qioCreateLink(int nKind, const WCHAR* pszExisting, const WCHAR* pszLink, bool fIsFolder);
// Links need no privilege here and nothing is ever elevated: always ERROR_PRIVILEGE_NOT_HELD.
[[nodiscard]] DWORD qioCreateLinkElevated(const WCHAR* pszExisting, const WCHAR* pszLink, bool fIsFolder);

// ---- Free space and size checks ----
struct DISKSPACE {
  DWORD dwSectorsPerCluster;
  ULONGLONG qwTotalClusters;
  ULONGLONG qwFreeClusters;
  DWORD dwBytesPerSector;
  // Free bytes in all, the blocks kept for the administrator included: capacity less this is the
  // used space (the clusters above count only what the caller may still write).
  ULONGLONG qwTotalFree;
};
// 0 when `qwSize` bytes fit on the target's volume, ERR_FAT_FILE_TOO_LARGE over 4 GB onto FAT, ERR_NOT_ENOUGH_SPACE not enough
// space, or an answer of the error box.
[[nodiscard]] int CheckFatLimit(const WCHAR* pszTarget, ULONGLONG qwSize);
// The space of the drive of an 8-bit path (only its drive letter counts): 0 or an answer of the
// error box. Free bytes are all ones when a remote drive cannot tell them.
[[nodiscard]] int qioGetDiskSpace(const char* pszPath, DISKSPACE* pSpace, ULONGLONG* pqwFree);
DWORD qioGetHandleSize(HANDLE h, ULONGLONG* pqwSize);

// The answer of the last error box given while listing or copying (0 after a listing that
// worked); read by the callers of the copy and the delete commands. The file layer writes it; the
// layers above keep the answer of their own boxes and forget it through the two below.
extern int gnLastErrorAnswer;
// Keeps an error box's answer (or a code that stands for one) as the last answer and gives it back.
int KeepLastErrorAnswer(int answer);
// Forgets the last answer: what the operation tried next worked.
void ForgetLastErrorAnswer();

