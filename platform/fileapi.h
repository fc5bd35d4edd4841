// The Windows file, directory, link, volume and C runtime file calls, on Linux.
//
// Each call keeps its Windows name, arguments, results and error codes (the thread's last error,
// or errno for the C runtime forms). Paths are translated by platform/pathmap.h. What callers
// rely on and a naive port would lose is kept:
// - a rename or move onto an existing name fails with 183 unless replacing was asked;
// - a move across file systems copies, verifies, renames into place and only then deletes the
//   source, so the source survives any failure; a copy never touches an existing target before
//   its new content is complete;
// - read-only is the owner's missing write permission and refuses write, replace and delete with
//   5, for root too; hidden is a name starting with '.' or a stored bit; hidden, system and
//   archive set by the user live in the user.DOSATTRIB extended attribute, and setting them where
//   the file system has none fails with 50;
// - last write and last access come from the file, creation from the birth time where recorded,
//   else the last write time; setting a creation time is accepted and changes nothing;
// - a symbolic link is a reparse point with the symbolic-link tag and is never followed by delete
//   or remove; a folder that is the mount point of another file system is a reparse point with
//   the mount-point tag; junctions are made as folder symbolic links;
// - the Recycle Bin is the freedesktop Trash;
// - volume facts come from statfs, statvfs, the mount table and sysfs; tests may inject them.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/window.h"
#include "platform/wintypes.h"

struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;
struct OVERLAPPED;
using LPOVERLAPPED = OVERLAPPED*;
using LPDWORD = DWORD*;
using PLARGE_INTEGER = LARGE_INTEGER*;
using PULARGE_INTEGER = ULARGE_INTEGER*;
using LPBOOL = BOOL*;

// ---- Access, sharing, dispositions and flags of CreateFileW ----
constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;
constexpr DWORD GENERIC_EXECUTE = 0x20000000;
constexpr DWORD GENERIC_ALL = 0x10000000;
constexpr DWORD FILE_READ_DATA = 0x0001;
constexpr DWORD FILE_WRITE_DATA = 0x0002;
constexpr DWORD FILE_APPEND_DATA = 0x0004;
constexpr DWORD FILE_READ_EA = 0x0008;
constexpr DWORD FILE_WRITE_EA = 0x0010;
constexpr DWORD FILE_READ_ATTRIBUTES = 0x0080;
constexpr DWORD FILE_WRITE_ATTRIBUTES = 0x0100;
constexpr DWORD DELETE = 0x00010000;

constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD FILE_SHARE_DELETE = 0x4;

constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;

constexpr DWORD FILE_FLAG_WRITE_THROUGH = 0x80000000;
constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000;
constexpr DWORD FILE_FLAG_NO_BUFFERING = 0x20000000;
constexpr DWORD FILE_FLAG_RANDOM_ACCESS = 0x10000000;
constexpr DWORD FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000;
constexpr DWORD FILE_FLAG_DELETE_ON_CLOSE = 0x04000000;
constexpr DWORD FILE_FLAG_BACKUP_SEMANTICS = 0x02000000;
constexpr DWORD FILE_FLAG_OPEN_REPARSE_POINT = 0x00200000;

constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFF;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFF;

// ---- Files and handles ----
[[nodiscard]] HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa, DWORD disposition,
                   DWORD flagsAndAttributes, HANDLE templateFile);
// A new file only this user may read or write (no Windows call: what CreateFileW with a security
// descriptor granting the owner alone gives): CREATE_NEW for GENERIC_WRITE, mode 0600; 80 when
// the name is taken.
[[nodiscard]] HANDLE CreatePrivateFileW(LPCWSTR path);
[[nodiscard]] BOOL ReadFile(HANDLE h, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped);
[[nodiscard]] BOOL WriteFile(HANDLE h, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED overlapped);
[[nodiscard]] DWORD SetFilePointer(HANDLE h, LONG distanceLow, LONG* distanceHigh, DWORD method);
[[nodiscard]] BOOL SetFilePointerEx(HANDLE h, LARGE_INTEGER distance, PLARGE_INTEGER newPosition, DWORD method);
[[nodiscard]] BOOL SetEndOfFile(HANDLE h);
// A lock on the whole file, held by the open file until it is closed: the range is not used (the
// host's flock, advisory: it binds programs that lock too, not plain readers and writers).
// Without LOCKFILE_FAIL_IMMEDIATELY it waits; with it, a lock another open file holds gives 33
// (ERROR_LOCK_VIOLATION).
constexpr DWORD LOCKFILE_FAIL_IMMEDIATELY = 0x1;
constexpr DWORD LOCKFILE_EXCLUSIVE_LOCK = 0x2;
[[nodiscard]]
BOOL LockFileEx(HANDLE h, DWORD flags, DWORD reserved, DWORD bytesLow, DWORD bytesHigh, LPOVERLAPPED overlapped);
// Writes a file's data to disk; on a folder opened for writing (FILE_FLAG_BACKUP_SEMANTICS),
// everything written to the file system that holds the folder, as a volume handle would.
[[nodiscard]] BOOL FlushFileBuffers(HANDLE h);
DWORD GetFileSize(HANDLE h, LPDWORD sizeHigh);
[[nodiscard]] BOOL GetFileSizeEx(HANDLE h, PLARGE_INTEGER size);
[[nodiscard]] BOOL GetFileTime(HANDLE h, FILETIME* created, FILETIME* accessed, FILETIME* written);
// A null or zero FILETIME leaves that time alone; a creation time cannot be stored and is ignored.
// An access time of 0xFFFFFFFF/0xFFFFFFFF keeps reads through the handle from changing the access
// time (O_NOATIME where the file's owner or the privilege allows; else reads change it as
// usual); it writes nothing and needs no write access.
[[nodiscard]] BOOL SetFileTime(HANDLE h, const FILETIME* created, const FILETIME* accessed, const FILETIME* written);

// The identity of an open file: the volume serial and the file index together name one file (two
// names of one file, or one folder reached through a link, give the same pair).
struct BY_HANDLE_FILE_INFORMATION {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD dwVolumeSerialNumber;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD nNumberOfLinks;
  DWORD nFileIndexHigh;
  DWORD nFileIndexLow;
};
[[nodiscard]] BOOL GetFileInformationByHandle(HANDLE h, BY_HANDLE_FILE_INFORMATION* info);

// ---- Permission bits (Linux forms without a Windows call of their own) ----
// The permission bits a new file gets when nothing else is asked for: 0666 less the umask.
[[nodiscard]] DWORD NewFilePermissions();
// Gives the open file `h` the permission bits of `mode` (0777: read, write and execute for the
// owner, the group and others; set-ID and sticky bits are never set). FALSE with the last error:
// 50 for a link opened itself, 5 for a handle opened without a right to write attributes.
[[nodiscard]] BOOL SetFilePermissionsByHandle(HANDLE h, DWORD mode);

// ---- Unnamed files (Linux forms without a Windows call of their own) ----
// A new file without a name in the folder `folder` (it takes no entry there and its space comes
// back by itself when its last handle closes, also when the process is killed), open for `access`
// with FILE_FLAG_WRITE_THROUGH honoured. Fails with ERROR_NOT_SUPPORTED where the file system keeps
// no unnamed files (FAT, exFAT, network and FUSE mounts).
[[nodiscard]] HANDLE CreateUnnamedFileW(LPCWSTR folder, DWORD access, DWORD flags);
// Gives the unnamed file of `h` the name `path`, which must not exist (80 when it does).
[[nodiscard]] BOOL LinkUnnamedFileW(HANDLE h, LPCWSTR path);
// Writes the file's data of `length` bytes from `offset` to the device and drops them from the
// memory cache, so that the next read of them comes from the device.
[[nodiscard]] BOOL DropFileCacheRange(HANDLE h, LONGLONG offset, LONGLONG length);

[[nodiscard]] DWORD GetTempPathW(DWORD cch, LPWSTR buffer);
UINT GetTempFileNameW(LPCWSTR path, LPCWSTR prefix, UINT unique, LPWSTR tempFileName);
// Our own: a new folder only this user may enter (mkdtemp) in `path`, named `prefix` and six
// characters; its path in `folder` (MAX_PATH characters). FALSE with the last error set.
[[nodiscard]] BOOL CreateTempFolderW(LPCWSTR path, LPCWSTR prefix, LPWSTR folder);

// ---- Finding files ----
enum FINDEX_INFO_LEVELS { FindExInfoStandard = 0, FindExInfoBasic = 1 };
enum FINDEX_SEARCH_OPS { FindExSearchNameMatch = 0, FindExSearchLimitToDirectories = 1, FindExSearchLimitToDevices = 2 };
constexpr DWORD FIND_FIRST_EX_CASE_SENSITIVE = 1;
constexpr DWORD FIND_FIRST_EX_LARGE_FETCH = 2;
// This layer's own flag: a listing of names and the directory bit. An entry the folder's own
// listing names as a plain file (no folder, no link) comes without its facts: attributes 0 (a
// real entry always has at least one bit), size and times 0, until FindEntryFactsW reads them.
// Folders, links and entries whose kind the folder does not tell come with every fact.
constexpr DWORD FIND_FIRST_EX_NAMES_ONLY = 0x100;
// This layer's own flag: the listing leaves out "." and ".." (as a drive root's does), so that a
// caller that has no use for them does not pay for their facts. A folder with nothing else in it
// then fails as an empty match does (ERROR_FILE_NOT_FOUND).
constexpr DWORD FIND_FIRST_EX_NO_DOTS = 0x200;

[[nodiscard]] HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* data);
[[nodiscard]] HANDLE FindFirstFileExW(LPCWSTR pattern, FINDEX_INFO_LEVELS level, LPVOID data, FINDEX_SEARCH_OPS op,
                        LPVOID filter, DWORD flags);
[[nodiscard]] BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* data);
[[nodiscard]] BOOL FindClose(HANDLE find);
// The facts (attributes, size, times) of the entry a listing returned last, read relative to its
// folder, into data (the name stays): TRUE, or FALSE with 2 when the entry went away since it was
// listed. Facts that cannot be read give a plain file with no facts, as the listing itself does.
[[nodiscard]] BOOL FindEntryFactsW(HANDLE find, WIN32_FIND_DATAW* data);
// The Windows wildcard rule, without regard to case: '*' any run, '?' any one character, "*" and
// "*.*" match every name, a pattern ending in "." or ".*" also matches a name without a dot.
bool wildcardMatchW(const WCHAR* pattern, const WCHAR* name);

// ---- Attributes and times ----
enum GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard = 0, GetFileExMaxInfoLevel = 1 };
[[nodiscard]] DWORD GetFileAttributesW(LPCWSTR path);
[[nodiscard]] BOOL GetFileAttributesExW(LPCWSTR path, GET_FILEEX_INFO_LEVELS level, LPVOID data);
// The bytes a file takes on disk (its allocated blocks): the low half, the high half through
// `high`. On failure INVALID_FILE_SIZE with the last error set; a success leaves it at 0.
[[nodiscard]] DWORD GetCompressedFileSizeW(LPCWSTR path, LPDWORD high);
[[nodiscard]] BOOL SetFileAttributesW(LPCWSTR path, DWORD attributes);
// Linux volumes have no short names: the path of an existing entry comes back unchanged.
[[nodiscard]] DWORD GetShortPathNameW(LPCWSTR longPath, LPWSTR shortPath, DWORD cch);

// ---- Folders, delete, move and copy ----
[[nodiscard]] BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES sa);
[[nodiscard]] BOOL RemoveDirectoryW(LPCWSTR path);
// A folder only this user may enter (no Windows call: what a security descriptor granting the
// owner alone gives): made with mode 0700, 183 when the name is taken.
[[nodiscard]] BOOL CreatePrivateDirectoryW(LPCWSTR path);
// Whether the path is a folder of this user's that nobody else may write into: a real folder
// (not a link), owned by the process's user, neither group- nor world-writable.
BOOL IsPrivateDirectoryW(LPCWSTR path);
[[nodiscard]] BOOL DeleteFileW(LPCWSTR path);
// DeleteFileW of the entry `name` (one name, no separators) of the folder `folder`, a handle that
// CreateFileW opened on a folder with FILE_FLAG_BACKUP_SEMANTICS: the same checks and results, the
// name looked up in the open folder instead of the whole path walked again (no Windows call; for
// runs that delete many files of one folder).
[[nodiscard]] BOOL DeleteFileInFolderW(HANDLE folder, LPCWSTR name);
// DeleteFileInFolderW without reading the entry's mode first (no Windows call): for a caller that
// read the entry's kind and attributes itself a moment before (a branch it logged anew to delete
// it) and refuses a read-only file by those. A folder still refuses (5); a link goes itself.
[[nodiscard]] BOOL UnlinkFileInFolderW(HANDLE folder, LPCWSTR name);

constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
constexpr DWORD MOVEFILE_COPY_ALLOWED = 0x2;
constexpr DWORD MOVEFILE_DELAY_UNTIL_REBOOT = 0x4;
constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x8;

constexpr DWORD COPY_FILE_FAIL_IF_EXISTS = 0x1;
constexpr DWORD COPY_FILE_RESTARTABLE = 0x2;
constexpr DWORD COPY_FILE_COPY_SYMLINK = 0x800;
// This layer's own flag: the copy is written under a temporary name beside the target, flushed
// to disk and only then renamed to the target's name (the copy of a move, whose source goes next).
constexpr DWORD COPY_FILE_DURABLE = 0x10000000;

constexpr DWORD PROGRESS_CONTINUE = 0;
constexpr DWORD PROGRESS_CANCEL = 1;
constexpr DWORD PROGRESS_STOP = 2;
constexpr DWORD PROGRESS_QUIET = 3;
constexpr DWORD CALLBACK_CHUNK_FINISHED = 0;
constexpr DWORD CALLBACK_STREAM_SWITCH = 1;

using LPPROGRESS_ROUTINE = DWORD (*)(LARGE_INTEGER totalFileSize, LARGE_INTEGER totalBytesTransferred,
                                     LARGE_INTEGER streamSize, LARGE_INTEGER streamBytesTransferred,
                                     DWORD streamNumber, DWORD callbackReason, HANDLE sourceFile,
                                     HANDLE destinationFile, LPVOID data);

[[nodiscard]] BOOL MoveFileW(LPCWSTR existing, LPCWSTR target);
// MOVEFILE_WRITE_THROUGH: a rename is on the disk (its folder flushed) before the call returns.
[[nodiscard]] BOOL MoveFileExW(LPCWSTR existing, LPCWSTR target, DWORD flags);
[[nodiscard]] BOOL MoveFileWithProgressW(LPCWSTR existing, LPCWSTR target, LPPROGRESS_ROUTINE progress, LPVOID data,
                           DWORD flags);
[[nodiscard]] BOOL CopyFileW(LPCWSTR existing, LPCWSTR target, BOOL failIfExists);
// A source that changes size or is written to while it is copied fails with 1006 and leaves no
// copy; a block that cannot be read fails with 23, disk full with 112.
[[nodiscard]]
BOOL CopyFileExW(LPCWSTR existing, LPCWSTR target, LPPROGRESS_ROUTINE progress, LPVOID data, LPBOOL cancel,
                 DWORD flags);
// Volumes here never hold encrypted files: the flag is accepted and changes nothing.
constexpr DWORD COPY_FILE_ALLOW_DECRYPTED_DESTINATION = 0x8;

// What a finished copy of a file was given, as the engine's own calls below tell it, so that the
// caller need not read the source or the copy again (no Windows record).
struct COPYFILEREPORT {
  // The source's last access and last write times as it was copied.
  FILETIME ftSourceAccessed;
  FILETIME ftSourceWritten;
  // TRUE when the copy got the source's permission bits, stored attribute bits and both times;
  // FALSE where the file system refused one of them (or for a link copied as a link): the caller
  // then reads the copy.
  BOOL fKept;
  // When kept: the copy's read-only, hidden, system and archive bits.
  DWORD dwCopyAttributes;
  // When kept: the copy's last write time as its file system holds it once the times were set
  // (a disk may round the source's time, FAT to two seconds).
  FILETIME ftCopyWritten;
};
// CopyFileExW that also fills `report` (may be null) when the copy worked (no Windows call).
[[nodiscard]]
BOOL CopyFileReportW(LPCWSTR existing, LPCWSTR target, LPPROGRESS_ROUTINE progress, LPVOID data, LPBOOL cancel,
                     DWORD flags, COPYFILEREPORT* report);

// ---- The program's own block copy, on the engine of CopyFileExW (no Windows call) ----
// The copy goes to a temporary name in the target folder like CopyFileExW's, in blocks of the
// caller's size, and every block that cannot be read or written is answered by the caller:
// BLOCK_RETRY copies it again, BLOCK_LEAVE_OUT moves the source on by one block while the target
// stays where it is (the block is left out of the copy), BLOCK_STOP ends the copy with 1235.
// Disk full ends it with 112 without asking. The routine may lower the block size.
constexpr DWORD BLOCK_RETRY = 0;
constexpr DWORD BLOCK_LEAVE_OUT = 1;
constexpr DWORD BLOCK_STOP = 2;
using LPBLOCK_FAILED_ROUTINE = DWORD (*)(DWORD error, BOOL writing, LPDWORD blockSize, LPVOID data);
// `leftOut` (may be null) receives the bytes left out; the copy is that much shorter than its source.
// `report` (may be null) is filled as by CopyFileReportW.
[[nodiscard]]
BOOL CopyFileBlocksW(LPCWSTR existing, LPCWSTR target, LPPROGRESS_ROUTINE progress, LPBLOCK_FAILED_ROUTINE failed,
                     LPVOID data, DWORD blockSize, DWORD flags, PULARGE_INTEGER leftOut, COPYFILEREPORT* report);
// Test hook: the next `count` reads of the copy engine whose range holds source offset `offset`
// fail with the errno `err`; a count of 0 removes the fault.
void copyInjectReadFault(int err, ULONGLONG offset, int count);

// ---- Links and reparse points ----
constexpr DWORD SYMBOLIC_LINK_FLAG_DIRECTORY = 0x1;
constexpr DWORD SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE = 0x2;
constexpr DWORD IO_REPARSE_TAG_MOUNT_POINT = 0xA0000003;
constexpr DWORD IO_REPARSE_TAG_SYMLINK = 0xA000000C;
constexpr DWORD SYMLINK_FLAG_RELATIVE = 0x1;
constexpr DWORD FSCTL_SET_REPARSE_POINT = 0x000900A4;
constexpr DWORD FSCTL_GET_REPARSE_POINT = 0x000900A8;
constexpr DWORD MAXIMUM_REPARSE_DATA_BUFFER_SIZE = 16 * 1024;
constexpr DWORD REPARSE_DATA_BUFFER_HEADER_SIZE = 8;

// The published layout of reparse data: names are located by byte offsets into PathBuffer.
struct REPARSE_DATA_BUFFER {
  ULONG ReparseTag;
  USHORT ReparseDataLength;  // bytes after the 8-byte header
  USHORT Reserved;
  union {
    struct {
      USHORT SubstituteNameOffset;
      USHORT SubstituteNameLength;
      USHORT PrintNameOffset;
      USHORT PrintNameLength;
      ULONG Flags;
      WCHAR PathBuffer[1];
    } SymbolicLinkReparseBuffer;
    struct {
      USHORT SubstituteNameOffset;
      USHORT SubstituteNameLength;
      USHORT PrintNameOffset;
      USHORT PrintNameLength;
      WCHAR PathBuffer[1];
    } MountPointReparseBuffer;
    struct {
      UCHAR DataBuffer[1];
    } GenericReparseBuffer;
  };
};

BOOLEAN CreateSymbolicLinkW(LPCWSTR link, LPCWSTR target, DWORD flags);
[[nodiscard]] BOOL CreateHardLinkW(LPCWSTR link, LPCWSTR existing, LPSECURITY_ATTRIBUTES sa);
// FSCTL_GET_REPARSE_POINT on a handle opened with FILE_FLAG_OPEN_REPARSE_POINT, and
// FSCTL_SET_REPARSE_POINT with a mount-point (junction) or symbolic-link record on an empty folder.
[[nodiscard]]
BOOL DeviceIoControl(HANDLE h, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize, LPDWORD returned,
                     LPOVERLAPPED overlapped);

// ---- The shell's delete ----
constexpr UINT FO_MOVE = 1;
constexpr UINT FO_COPY = 2;
constexpr UINT FO_DELETE = 3;
constexpr UINT FO_RENAME = 4;
constexpr WORD FOF_SILENT = 0x0004;
constexpr WORD FOF_NOCONFIRMATION = 0x0010;
constexpr WORD FOF_ALLOWUNDO = 0x0040;
constexpr WORD FOF_NOERRORUI = 0x0400;
constexpr WORD FOF_NO_CONNECTED_ELEMENTS = 0x2000;
constexpr WORD FOF_WANTNUKEWARNING = 0x4000;

struct SHFILEOPSTRUCTW {
  void* hwnd;
  UINT wFunc;
  LPCWSTR pFrom;  // names, each NUL-terminated, the list ended by a second NUL
  LPCWSTR pTo;
  WORD fFlags;
  BOOL fAnyOperationsAborted;
  LPVOID hNameMappings;
  LPCWSTR lpszProgressTitle;
};
// FO_DELETE: with FOF_ALLOWUNDO each item moves to the freedesktop Trash of its volume (an info
// entry made first, then a rename; never a copy across file systems); without it the item is
// deleted, a folder with everything below it, never following a link or crossing into another
// mount. FO_COPY and FO_MOVE: as SHFileOperationTransferW without progress. Returns 0 or a Windows
// error code.
[[nodiscard]] int SHFileOperationW(SHFILEOPSTRUCTW* op);
// FO_COPY and FO_MOVE of each item of pFrom to pTo: a folder that exists at pTo receives the item
// inside it under its own name, else the item takes pTo's name. Folders are merged into existing
// ones and their files replaced without asking, each file through a temporary name (a new copy
// that fails is removed again); links are copied as links, never followed;
// another file system mounted below the source and a folder met twice on the way down are left
// out. A move renames within one file system, else copies each file, flushes it and only then
// deletes it, and removes each folder after its children (a folder that keeps something stays).
// A copy into the item itself or below it is refused with 87. `routine` and `cancel` (may be null)
// are the file copy's progress routine and cancel flag; a cancel ends with 1235 and
// fAnyOperationsAborted set. (The shell's own dialog has no counterpart here: this is the call the
// program makes instead.)
[[nodiscard]] int SHFileOperationTransferW(SHFILEOPSTRUCTW* op, LPPROGRESS_ROUTINE routine, LPVOID data, LPBOOL cancel);

// ---- Volumes and drives ----
constexpr UINT DRIVE_UNKNOWN = 0;
constexpr UINT DRIVE_NO_ROOT_DIR = 1;
constexpr UINT DRIVE_REMOVABLE = 2;
constexpr UINT DRIVE_FIXED = 3;
constexpr UINT DRIVE_REMOTE = 4;
constexpr UINT DRIVE_CDROM = 5;
constexpr UINT DRIVE_RAMDISK = 6;

constexpr DWORD FILE_CASE_SENSITIVE_SEARCH = 0x1;
constexpr DWORD FILE_CASE_PRESERVED_NAMES = 0x2;
constexpr DWORD FILE_UNICODE_ON_DISK = 0x4;
constexpr DWORD FILE_PERSISTENT_ACLS = 0x8;
constexpr DWORD FILE_SUPPORTS_REPARSE_POINTS = 0x80;

DWORD GetLogicalDrives();
UINT GetDriveTypeW(LPCWSTR root);
UINT GetDriveTypeA(LPCSTR root);
// Buffers for a volume's label and its file system's name, terminators included.
constexpr DWORD VOLUME_LABEL_CHARS = 256;
constexpr DWORD FS_NAME_CHARS = 32;
[[nodiscard]]
BOOL GetVolumeInformationW(LPCWSTR root, LPWSTR label, DWORD labelSize, LPDWORD serial, LPDWORD maxComponent,
                           LPDWORD flags, LPWSTR fsName, DWORD fsNameSize);
[[nodiscard]]
BOOL GetVolumeInformationA(LPCSTR root, LPSTR label, DWORD labelSize, LPDWORD serial, LPDWORD maxComponent,
                           LPDWORD flags, LPSTR fsName, DWORD fsNameSize);
[[nodiscard]]
BOOL GetDiskFreeSpaceW(LPCWSTR root, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector, LPDWORD freeClusters,
                       LPDWORD totalClusters);
[[nodiscard]]
BOOL GetDiskFreeSpaceA(LPCSTR root, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector, LPDWORD freeClusters,
                       LPDWORD totalClusters);
[[nodiscard]] BOOL GetDiskFreeSpaceExW(LPCWSTR folder, PULARGE_INTEGER freeToCaller, PULARGE_INTEGER total,
                         PULARGE_INTEGER totalFree);
[[nodiscard]] BOOL GetDiskFreeSpaceExA(LPCSTR folder, PULARGE_INTEGER freeToCaller, PULARGE_INTEGER total,
                         PULARGE_INTEGER totalFree);

// Volume facts a test puts in place of the real ones, per drive letter; a field left empty is
// read from the system. `spaceError` makes the free-space calls fail with that code.
struct VolumeFacts {
  std::optional<std::u16string> fsName;
  std::optional<std::u16string> label;
  std::optional<DWORD> serial;
  std::optional<DWORD> fsFlags;
  std::optional<UINT> driveType;
  std::optional<ULONGLONG> freeBytes;   // free to the caller and free in all
  std::optional<ULONGLONG> totalBytes;
  std::optional<DWORD> spaceError;
};
// Installs (or with null removes) the injected facts of a drive letter.
void volInjectFacts(WCHAR letter, const VolumeFacts* facts);

// A mount table a test puts in place of the system's: the text in the format of
// /proc/self/mountinfo, and the folder that stands for /sys (its dev/block/MAJ:MIN links tell
// removability and USB devices). Null gives back the system's.
struct MountSource {
  std::string mountinfo;
  std::string sysRoot;
};
void volInjectMountTable(const MountSource* source);
// The facts of network and FUSE mounts (stat, free space) are read on a worker and waited for at
// most this long (2000 ms unless a test sets another); a mount that does not answer in time is
// not ready (121, ERROR_SEM_TIMEOUT) until that read returns. Listings of folders there and the
// attributes of their entries keep the same deadline and answer 21 (ERROR_NOT_READY) when the
// mount does not answer. Setting the deadline also reads the mount table again at the next use.
void volSetNetworkDeadline(DWORD milliseconds);
// Tests: a call made on the worker before the facts of a network or FUSE mount are read (it may
// block, as a dead server does); null removes it.
void volInjectNetworkProbe(std::function<void(const std::string& hostPath)> probe);

// Volume labels cannot be set here: 50 (ERROR_NOT_SUPPORTED).
[[nodiscard]] BOOL SetVolumeLabelW(LPCWSTR root, LPCWSTR label);
[[nodiscard]] BOOL SetVolumeLabelA(LPCSTR root, LPCSTR label);
// The device behind "X:": "\??\" and the root's drive path for a letter whose root is not a
// mount root (a substituted drive), else "\Device\" and the device's base name. The result is
// followed by an empty string (two terminators); 0 with 122 when it does not fit, 3 for a letter
// without a root.
[[nodiscard]] DWORD QueryDosDeviceW(LPCWSTR device, LPWSTR target, DWORD cch);
// The remote name of a letter on a network file system ("\\server\share" or "host:/path");
// 2250 (ERROR_NOT_CONNECTED) for a local letter; 1 when it does not fit (234 ERROR_MORE_DATA).
[[nodiscard]] DWORD WNetGetConnectionW(LPCWSTR localName, LPWSTR remoteName, LPDWORD cch);
// Shares are mounted outside the program: the map dialog answers 50 and leaves the provider's
// text for WNetGetLastErrorW.
[[nodiscard]] DWORD WNetConnectionDialog(HWND owner, DWORD type);
// The disconnect dialog answers the same way: there is nothing mapped to disconnect.
[[nodiscard]] DWORD WNetDisconnectDialog(HWND owner, DWORD type);
DWORD WNetGetLastErrorW(LPDWORD error, LPWSTR text, DWORD cchText, LPWSTR provider, DWORD cchProvider);
constexpr DWORD RESOURCETYPE_DISK = 1;
constexpr DWORD CONNECT_INTERACTIVE = 0x8;
struct NETRESOURCEW {
  DWORD dwScope, dwType, dwDisplayType, dwUsage;
  LPWSTR lpLocalName, lpRemoteName, lpComment, lpProvider;
};
// A share is never mapped by the program: 50 with the provider's text for WNetGetLastErrorW.
[[nodiscard]] DWORD WNetAddConnection2W(NETRESOURCEW* resource, LPCWSTR password, LPCWSTR user, DWORD flags);
// Nothing the program mapped can be cancelled: 2250 (ERROR_NOT_CONNECTED).
[[nodiscard]] DWORD WNetCancelConnection2W(LPCWSTR name, DWORD flags, BOOL force);

// Tests that run as root (which reads every folder) refuse the listing of these host folders
// with ERROR_ACCESS_DENIED, as a user without read permission would see it; an empty list
// removes the refusal.
void findRefuseForTesting(std::vector<std::string> hostFolders);

// ---- The C runtime's file forms (errno on failure) ----
// The stat record with 64-bit times and a 64-bit size (a 32-bit size misreports files over 2 GiB).
struct _stat64 {
  DWORD st_dev;
  ULONGLONG st_ino;
  WORD st_mode;  // _S_IFDIR 0x4000, _S_IFREG 0x8000 and the permission bits
  SHORT st_nlink;
  SHORT st_uid;
  SHORT st_gid;
  DWORD st_rdev;
  LONGLONG st_size;
  // (The C library makes st_atime and its kin macros, so the times carry a suffix.)
  LONGLONG st_atime64;
  LONGLONG st_mtime64;
  LONGLONG st_ctime64;
};
constexpr WORD _S_IFDIR = 0x4000;
constexpr WORD _S_IFREG = 0x8000;

// Modes "r", "w", "a" with "+", "b", "t" (no text translation), "N" (never inherited, always so
// here) and "D" (the file is deleted when the stream is closed).
[[nodiscard]] FILE* _wfopen(LPCWSTR path, LPCWSTR mode);
[[nodiscard]] int _wstat64(LPCWSTR path, struct _stat64* st);
// Modes 0 (exists), 2 (writable), 4 (readable), 6 (both); write is refused by read-only.
[[nodiscard]] int _waccess(LPCWSTR path, int mode);

// ---- The C runtime's low-level file forms (errno on failure) ----
constexpr int _O_RDONLY = 0x0000;
constexpr int _O_WRONLY = 0x0001;
constexpr int _O_RDWR = 0x0002;
constexpr int _O_APPEND = 0x0008;
constexpr int _O_CREAT = 0x0100;
constexpr int _O_TRUNC = 0x0200;
constexpr int _O_EXCL = 0x0400;
constexpr int _O_NOINHERIT = 0x0080;  // always so here
constexpr int _O_BINARY = 0x8000;     // there is no text mode
constexpr int _SH_DENYRW = 0x10;
constexpr int _SH_DENYWR = 0x20;
constexpr int _SH_DENYRD = 0x30;
constexpr int _SH_DENYNO = 0x40;
constexpr int _S_IREAD = 0x0100;
constexpr int _S_IWRITE = 0x0080;
// No Windows flag: the file is its owner's alone (mode 0600), also when it existed already; for
// files that hold what was typed.
constexpr int _S_IOWNER = 0x0001;
// Opens a file descriptor. A deny mode other than _SH_DENYNO holds an exclusive lock on the file
// for as long as the descriptor is open (another open with a deny mode fails with EACCES); the
// lock is on the file the name leads to once it is held (a file its holder deleted before letting
// go is never handed out); a truncation happens only after the lock is held, so a refused open
// changes nothing.
[[nodiscard]] int _wsopen_s(int* pfd, LPCWSTR path, int oflag, int shflag, int pmode);
// Tests stop an open with a deny mode between the file's open and its lock (null: not at all).
void lowioLockPauseForTesting(void (*pause)());
[[nodiscard]] int _write(int fd, const void* buffer, unsigned int count);
// At most `count` bytes; 0 at the end of the file, -1 on an error.
[[nodiscard]] int _read(int fd, void* buffer, unsigned int count);
// Writes the file's data through to the disk: 0, or -1.
[[nodiscard]] int _commit(int fd);
[[nodiscard]] int _close(int fd);
