// Drive letters, and the translation between the program's Windows paths and host paths.
//
// Inside the program a path is a Windows drive path: "X:\dir\name", optionally behind the "\\?\"
// prefix, with backslashes, at most QDR_MAX_PATH characters not counting the prefix. The drive
// table gives each letter a host folder: C: is "/", and the environment variable
// QDRDRIVES="D=/mnt/x;T=/tmp/y" adds letters. A UNC path "\\server\share\..." reaches the mount
// point of that network share when it is mounted; any other UNC path fails with 53.
//
// Names travel losslessly in both directions: a host name is bytes; valid UTF-8 becomes UTF-16,
// a byte that is not part of valid UTF-8 becomes U+DC80..U+DCFF, and a character a Windows name
// cannot hold (\ : * ? " < > |) becomes U+F000 plus that character. A host name that already
// holds one of those U+F0xx characters keeps it by having its bytes escaped, so that the way
// back gives exactly the bytes on disk. Lookups on disk are exact (case-sensitive).
//
// Every drive also has a current folder; relative and drive-relative paths resolve against them
// as text, without touching the disk. The process's own working directory is never changed.
#pragma once

#include <string>
#include <string_view>

#include "platform/wintypes.h"

// Reads QDRDRIVES and QDR_AUTODRIVES again and forgets this run's automatic letters (the table
// is read once on first use; tests change it).
void drvReloadTable();
// The host folder of a drive letter (either case), or "" when the letter is not mapped or its
// mount went away.
std::string drvHostRoot(WCHAR letter);
// Bit n set for every mapped letter, A = bit 0 (automatic letters whose mount went away too).
[[nodiscard]] DWORD drvMappedLetters();

// Automatic letters: unless QDR_AUTODRIVES=0, every mounted file system that holds user data
// (block devices, network and FUSE file systems, RAM disks outside the system folders) gets a
// letter besides C: and the QDRDRIVES letters, one per mount point. A letter stays with its
// mount point for the run: a mount that went away keeps its letter and reads as not ready (21)
// until it comes back. A new mount takes the lowest free letter from D:, where a letter
// remembered for another mount point counts as taken while another is free. The assignments
// are remembered in QDRDRIVE.INI in the data folder, so that a mount gets its letter again in the
// next run. The mount table is read again by every GetLogicalDrives.
void drvRescanMounts();
// The letters the program's own drives hold (bit n for letter A + n): a new mount never gets one
// of them as its automatic letter, not even the one remembered for it.
void drvHoldLetters(DWORD mask);
struct DriveLetterFacts {
  std::string mountPoint;
  bool present = false;  // the mount is in the mount table now
  UINT driveType = 0;    // DRIVE_* as the last reading found it
  bool hotplug = false;  // its device is hot-pluggable (a USB disk)
};
// The facts of an automatic letter; false for C:, the QDRDRIVES letters and unmapped letters.
[[nodiscard]] bool drvAutoLetterFacts(WCHAR letter, DriveLetterFacts& out);
// Whether the device holding a letter's root is hot-pluggable (a USB disk that is not
// removable), as Windows tells it for IOCTL_STORAGE_GET_HOTPLUG_INFO.
bool drvIsHotplug(WCHAR letter);
// The volume behind a letter that formatting may erase: the letter's folder is the mount point of
// a block device that is removable or hot-pluggable, or of a loop device backed by an image file.
// The mount point, the device and the file system type are host text. False with what the letter
// is instead ("a fixed disk"), for every other letter.
struct FormatVolume {
  std::string mountPoint;
  std::string device;
  std::string fsType;
};
[[nodiscard]] bool drvFormatVolume(WCHAR letter, FormatVolume& out, std::u16string& why);
// Where the assignments are remembered (a host file; "" remembers nothing). Tests only: the
// program uses QDRDRIVE.INI in its data folder.
void drvSetLetterStore(const std::string& hostFile);

// One name (no separators) from host bytes to UTF-16 and back. nameToHost fails on a name
// that no host name can give: a separator, a NUL, a raw character of \ : * ? " < > |, or an
// unpaired surrogate outside U+DC80..U+DCFF.
std::u16string nameFromHost(std::string_view bytes);
// The same appended to `out`, which keeps its room: a listing converts every name into one buffer.
void appendNameFromHost(std::string_view bytes, std::u16string& out);
[[nodiscard]] bool nameToHost(std::u16string_view name, std::string& out);
// The character a name means by c: one of \ : * ? " < > | for its stand-in U+F000 + that
// character, which names keep inside the program; any other character itself.
WCHAR nameShownChar(WCHAR c);

// A translated path. `path` is absolute, without a trailing '/' (except "/" itself); its first
// `rootLen` characters are the drive root (or the share's mount point for a UNC path).
struct HostPath {
  std::string path;
  size_t rootLen = 0;
  WCHAR letter = 0;  // upper-case drive letter; 0 for a UNC path
  bool isRoot() const { return path.size() == rootLen; }
};

// Translates a Windows path (absolute, drive-relative, relative, "\\?\", "\\.\" or UNC) into a
// host path. Returns 0 or the Windows error: 206 over QDR_MAX_PATH characters, 3 for an empty
// path or an unmapped letter, 53 for a UNC path that is not a mounted share, 123 for a name
// no host name can give. "." and ".." are resolved as text and never climb above the root.
[[nodiscard]] DWORD pathToHost(const WCHAR* path, HostPath& out);

// A host path as a drive path, by the drive whose root is the longest prefix ("/x/y" with
// T=/x gives "T:\y"). Relative host paths are taken from the process's working directory.
std::u16string hostToDrivePath(std::string_view host);

// The Windows calls of this module.
[[nodiscard]] DWORD GetFullPathNameW(LPCWSTR path, DWORD cch, LPWSTR buffer, LPWSTR* filePart);
DWORD GetCurrentDirectoryW(DWORD cch, LPWSTR buffer);
[[nodiscard]] BOOL SetCurrentDirectoryW(LPCWSTR path);
