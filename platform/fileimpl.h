// Shared inside the platform's file layer only (not a public header): the mount table, time
// conversion, the attribute emulation and the errno rules that need the path at fault.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fileapi.h"
#include "platform/handles.h"
#include "platform/pathmap.h"
#include "platform/winerror.h"
#include "platform/wintypes.h"

namespace fileimpl {

// ---- Errors ----

// The Windows code of an errno for a call on `hostPath`: ENOENT gives 2 when the parent folder
// exists and 3 when it does not.
[[nodiscard]] DWORD errorAt(int err, std::string_view hostPath, ErrnoOp op = ErrnoOp::Plain);
// The same, stored as the thread's last error; returns FALSE so callers can `return failAt(...)`.
[[nodiscard]] BOOL failAt(int err, std::string_view hostPath, ErrnoOp op = ErrnoOp::Plain);
// Stores a Windows code as the last error and returns FALSE.
[[nodiscard]] BOOL fail(DWORD code);
// The parent of a host path ("/a/b" -> "/a", "/a" -> "/").
std::string parentOf(std::string_view hostPath);
// The last component of a host path.
std::string_view leafOf(std::string_view hostPath);
// The pieces of a host text between `separator`s, in order: a piece before a leading separator or
// between two of them is empty; nothing follows a trailing separator.
std::vector<std::string_view> splitHostText(std::string_view text, char separator);

// ---- Held folders (platform/heldfolders.h) ----
// The descriptor of the host folder `hostFolder` held by the thread's open HeldFolders scope
// (opened now on its first use), or AT_FDCWD without a scope or where it cannot be opened.
[[nodiscard]] int heldFolder(std::string_view hostFolder);
// Closes a held folder after a call failed on it, so that the next call walks its path again.
// AT_FDCWD: nothing to do.
void letHeldFolderGo(int fd);
// Runs `call(dirfd, name)` (0 or an errno) on the entry `hostPath`: by its name in its folder held
// by the thread's scope, else by the whole path with AT_FDCWD. A failure in a held folder lets the
// folder go and runs the call again by the whole path, which decides (the folder may have gone
// while a new one took its path).
template <class Call>
[[nodiscard]] int atHeldFolder(const std::string& hostPath, Call call) {
  const int folder = heldFolder(parentOf(hostPath));
  if (folder == AT_FDCWD) return call(AT_FDCWD, hostPath.c_str());
  if (int err = call(folder, leafOf(hostPath).data()); !err) return 0;
  letHeldFolderGo(folder);
  return call(AT_FDCWD, hostPath.c_str());
}

// ---- Checked folders (platform/checkedfolders.h) ----
// Where a call that changes the entry `hostPath` reaches it: with its folder recorded in an open
// CheckedFolders scope, the folder's descriptor (held by the scope) and the entry's name, or the
// error (ERROR_CANT_RESOLVE_FILENAME when a folder on the way changed, 3 when one is gone) and
// then nothing may be done; else AT_FDCWD and the whole path. `name` points into `hostPath`.
struct CheckedAt {
  int dirfd;
  const char* name;
  DWORD err;
  // A path that reaches the entry through the folder's descriptor (/proc/self/fd/N/name), for the
  // calls that take no descriptor; the whole path without one.
  std::string viaFolder() const;
};
CheckedAt checkedEntry(const std::string& hostPath);
// The descriptor of the recorded folder `hostFolder` reached as above, AT_FDCWD when it is not
// recorded, or -1 with `err`.
[[nodiscard]] int checkedFolder(const std::string& hostFolder, DWORD& err);
// Forgets the recorded folder `hostPath` and those below it, after the run removed or renamed it.
void forgetCheckedFolder(const std::string& hostPath);

// ---- Times ----
// A null or zero FILETIME: "leave this time alone".
bool isZeroFileTime(const FILETIME* ft);

// ---- The attribute emulation ----

// What the listing and the attribute calls report of one directory entry.
struct EntryFacts {
  DWORD attributes = 0;
  DWORD reparseTag = 0;
  FILETIME created{}, accessed{}, written{};
  uint64_t size = 0;
  dev_t dev = 0;
  ino_t ino = 0;
  mode_t mode = 0;
  uint64_t mount = 0;  // the mount's identity (never reused where the kernel gives one)
};

// Reads the facts of `name` in the folder `dirfd` (or an absolute path with AT_FDCWD) without
// following a final link. `hostPath` is the entry's full host path (for the stored attributes),
// `driveRoot` tells that the entry is a drive root (never a reparse point). An empty `name` reads the open file `dirfd` itself.
// Returns 0 or an errno. `FactsAsk::Cached` takes what the kernel holds without asking the file
// system (the root of a network or FUSE mount that may not answer) and reads no stored bits.
enum class FactsAsk { FileSystem, Cached };
[[nodiscard]] int entryFacts(int dirfd, const char* name, std::string_view hostPath, bool driveRoot, EntryFacts& out,
               FactsAsk ask = FactsAsk::FileSystem);

// The fields that find data and attribute data share, from an entry's facts.
template <class Data>
void fillAttributeData(const EntryFacts& facts, Data* out) {
  out->dwFileAttributes = facts.attributes;
  out->ftCreationTime = facts.created;
  out->ftLastAccessTime = facts.accessed;
  out->ftLastWriteTime = facts.written;
  out->nFileSizeHigh = static_cast<DWORD>(facts.size >> 32);
  out->nFileSizeLow = static_cast<DWORD>(facts.size);
}

// Read-only is the owner's missing write permission, for root too.
inline bool modeReadOnly(mode_t mode) { return (mode & S_IWUSR) == 0; }
// The process's umask, as it was at the first ask (read without changing it).
mode_t processUmask();
// Write bits given back when read-only is cleared: those the umask allows.
mode_t writableBits();

// The stored attribute bits (hidden, system, archive) of a path in user.DOSATTRIB: 0 when there
// are none or the value is not in the "0x%X" form.
[[nodiscard]] DWORD readStoredBits(const std::string& hostPath);
// The same for `name` in the folder `dirfd` (an empty name: the open file `dirfd` itself);
// `hostPath` is the entry's full path, used where the kernel cannot read relative to a folder.
[[nodiscard]] DWORD readStoredBitsAt(int dirfd, const char* name, std::string_view hostPath);
// Whether the file system mounted as `mount` on a device can hold user extended attributes: true
// until a read there answers that it has none (vfat, exfat, ramfs, many network and FUSE file
// systems); from then on no entry of that mount is asked (the stored bits are 0 there). The
// mount is part of the key because a device number is reused: a stick or a memory file system
// mounted later may get the number of one unmounted before.
bool deviceHoldsStoredBits(dev_t dev, uint64_t mount);
// The extended attribute that holds them, and the bits of one value of it of `n` bytes (`value`
// has room for one more; a value over 63 bytes, or none (n < 0), gives 0).
constexpr const char* STORED_BITS_NAME = "user.DOSATTRIB";
[[nodiscard]] DWORD parseStoredBits(char* value, ssize_t n);
// A name starting with '.' (other than "..") hides its entry.
inline bool nameHides(std::string_view leaf) { return leaf.size() > 1 && leaf[0] == '.' && leaf != ".."; }
// Stores `bits` (hidden, system, archive); 0 removes the value. Returns 0 or a Windows error
// (50 when the file system has no user extended attributes).
[[nodiscard]] DWORD writeStoredBits(const std::string& hostPath, DWORD bits);
constexpr DWORD STORED_BITS = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

// ---- Mounts ----
struct MountEntry {
  std::string mountPoint;  // host path
  std::string root;        // the folder of the file system that is mounted there
  std::string fsType;
  std::string source;
  unsigned major = 0, minor = 0;
};
// The mount table: the one a test injected (volInjectMountTable), else /proc/self/mountinfo.
std::vector<MountEntry> readMountTable();
// Parses text in the format of /proc/self/mountinfo; lines that do not parse are left out.
std::vector<MountEntry> parseMountTable(std::string_view text);
// Undoes the octal escapes of the mount table ("\040" for a blank).
std::string unescapeOctal(std::string_view s);
// The folder that stands for /sys (a test may inject another).
std::string sysRoot();
// What the mount table and sysfs tell of a mounted file system: its drive type, whether its
// device is hot-pluggable (a USB disk), and whether its facts are read with a deadline (network
// and FUSE file systems, which may not answer).
struct MountKind {
  UINT driveType = DRIVE_FIXED;
  bool hotplug = false;
  bool slow = false;
};
MountKind kindOfMount(const MountEntry& m);
// Whether a mount gets a drive letter of its own: block-device, network, FUSE and RAM file
// systems that hold user data; never "/", pseudo file systems, system images or system folders.
bool mountHoldsUserData(const MountEntry& m);
// The result of stat and statvfs of a folder on a slow mount.
struct SlowFacts {
  int err = 0;  // errno, ETIMEDOUT when the mount did not answer in time
  bool isDir = false;
  unsigned long long blockSize = 0, blocks = 0, blocksFree = 0, blocksAvail = 0, nameMax = 255;
};
// Reads the facts of `hostPath` on a worker thread and waits for them until the deadline; while
// an earlier read of the same mount point is still stuck, fails at once. Returns !out.err.
[[nodiscard]] bool readSlowFacts(const std::string& mountPoint, const std::string& hostPath, SlowFacts& out);
// Runs `work` on a worker thread and waits for it until the deadline of slow mounts: 0 when it
// ran to its end, ETIMEDOUT when the mount did not answer in time (the worker finishes alone, so
// `work` owns what it touches) or an earlier call for the same mount point is still stuck,
// EAGAIN when no thread could be had.
[[nodiscard]] int runOnSlowMount(const std::string& mountPoint, std::function<void()> work);
// The mount point of the network or FUSE mount that holds `hostPath`, or "" (from a list of such
// mounts kept from the mount table and read again at most once a second).
std::string slowMountPointOf(std::string_view hostPath);
// Whether `hostPath` is itself the mount point of a network or FUSE mount.
bool isSlowMountPoint(std::string_view hostPath);
// The remembered mount-to-letter assignments (letter index -> mount point) and their file.
std::vector<std::pair<int, std::string>> readLetterStore();
void writeLetterStore(const std::vector<std::pair<int, std::string>>& entries);
// The deepest mount whose mount point holds `hostPath`, or null.
const MountEntry* mountOf(const std::vector<MountEntry>& table, std::string_view hostPath);
// The mount point of a mounted network share "\\server\share" (server and share without
// backslashes, compared without case), or "".
std::string shareMountPoint(std::u16string_view server, std::u16string_view share);
// The serial number of the volume holding `hostPath`: a hash of its UUID, else of its device.
DWORD volumeSerialOf(const std::string& hostPath);
// The same for a file on device `dev` reached by `hostPath`, remembered per device.
DWORD volumeSerialOfDevice(dev_t dev, const std::string& hostPath);

// ---- Open files ----
// The object behind a file handle: a descriptor and the host path it was opened by.
class FileObject : public HandleObject {
 public:
  FileObject(int fd, std::string hostPath, DWORD access) : HandleObject(HandleKind::File), fd(fd),
      hostPath(std::move(hostPath)), access(access) {}
  ~FileObject() override;
  void onClose() override;
  bool canRead() const;
  bool canWrite() const;
  bool canWriteAttributes() const;

  int fd;
  std::string hostPath;
  DWORD access;
  bool pathOnly = false;       // O_PATH: attributes, times and reparse data only
  bool linkItself = false;     // opened on a symbolic link, not its target
  bool deleteOnClose = false;  // the name goes when the last handle is closed
  bool driveRoot = false;      // the handle is a drive root (never a reparse point)
  bool readsWhole = false;     // a read that comes back short has reached the file's end
};
// The file object of a handle, or null with ERROR_INVALID_HANDLE set.
std::shared_ptr<FileObject> fileObjectOf(HANDLE h);

// The facts statx is asked for by an open that may read whole (see ReadsWhole): the kind, the
// mode and the mount's identity.
unsigned ReadsWholeFacts();
// Whether reads of the regular file `fd`, open for data, fill every buffer up to the file's end,
// from the facts `st` a statx of it gave with ReadsWholeFacts(): true on the disk and memory file
// systems; the kernel's own files (/proc, /sys) hand out a page or so a read, FUSE and network
// file systems what their server sends. Asked once a mount; without the mount's identity (an old
// kernel) the device number may stand for another file system by now, and the answer is no.
bool ReadsWhole(const struct statx& st, int fd);

// ---- Copying and removing trees ----
// The caller's progress routine and cancel flag of one copy, and for the block copy its block
// size and the routine that answers a failed block.
struct CopyProgress {
  LPPROGRESS_ROUTINE routine = nullptr;
  LPVOID data = nullptr;
  LPBOOL cancel = nullptr;   // read atomically: another thread may set it
  bool quiet = false;        // the routine asked for no more calls
  bool bytesTold = false;    // out: the routine was told of copied bytes
  DWORD blockSize = 0;       // nonzero: a block copy (no clone, no holes kept, failures answered)
  LPBLOCK_FAILED_ROUTINE failed = nullptr;
  uint64_t leftOut = 0;      // out: bytes of the source left out of the copy
  COPYFILEREPORT* report = nullptr;  // out (may be null): what a finished file copy was given
};
// A descriptor closed at the end of its scope.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};
// How a copy is kept. Plain: as said below. Durable (a move's copy, whose source goes next):
// flushed to disk before it takes its name, and the folder flushed after. Flushed (a file inside
// a folder that is copied whole under a temporary name): flushed to disk before it takes its name.
enum class CopyDurability { Plain, Flushed, Durable };
// Copies the content, permission bits (no set-ID bits), user attributes and times of the file
// `src` (links followed) to `dst`. A new target is written into an unnamed file of the target
// folder (O_TMPFILE) and linked under its name when complete, or where the file system has no
// unnamed files, under a temporary name renamed into place without replacing; over an existing
// one (only when `replace`) the data goes to a temporary name in the target folder and is renamed
// over it at the end, so no cut copy ever stands under the target's name. A failure leaves nothing of the copy behind. Returns 0 or a Windows error (80 target
// exists, 32 a file onto itself, 1235 cancelled, 112 disk full, 23 a block that cannot be read,
// 1006 the source changed while it was copied, 50 not a file).
// A walk that holds the folders of `src` and `dst` open passes them as `folders`: the source is
// opened, the unnamed copy made and linked by their names in those folders (no walk of the whole
// paths), which must be the folders the paths name.
struct CopyFolders {
  int source = AT_FDCWD;
  int target = AT_FDCWD;
};
[[nodiscard]] DWORD copyFileData(const std::string& src, const std::string& dst, bool replace, CopyProgress* progress,
                   CopyDurability durability, const CopyFolders& folders = {});
// A complete copy not yet named (writeCopy): its open file, unnamed or under the temporary name
// `tmp`, and what it was given. Dropped unnamed, it leaves nothing; its temporary name goes with it.
struct PendingCopy {
  int out = -1;
  std::string tmp;
  bool unnamed = false;
  uint64_t size = 0;
  COPYFILEREPORT given{};  // all but the hidden bit the target's name gives
  PendingCopy() = default;
  PendingCopy(const PendingCopy&) = delete;
  PendingCopy& operator=(const PendingCopy&) = delete;
  ~PendingCopy();
};
// copyFileData's first half: the whole copy of `src` for the target `dst`, made, given its
// content, times, permissions and user attributes (flushed when `durable`), but not named.
// `unnamedOnly`: where the file system has no unnamed files, nothing is made (1).
[[nodiscard]]
DWORD writeCopy(const std::string& src, const std::string& dst, bool replace, CopyProgress* progress, bool durable,
                const CopyFolders& folders, bool unnamedOnly, PendingCopy& made);
// Its second half: the complete copy takes the name `dst` (refused where one stands unless
// `replace`), and the caller's report gets what it was given.
[[nodiscard]] DWORD nameCopy(PendingCopy& made, const std::string& dst, bool replace, CopyProgress* progress,
               CopyDurability durability, const CopyFolders& folders);
// The copy of `src` made ahead for the folder `folder` by the thread's CopyAhead scope
// (platform/copyahead.h), finished and unnamed; null where there is none to take (not offered,
// not started, or failed: then every copy ahead is dropped) and the caller copies itself.
std::unique_ptr<PendingCopy> takeCopyAhead(const std::string& src, const std::string& folder);
// Drops every copy ahead of the thread's CopyAhead scope, waiting for those being made: true when
// there was any (their space is free again).
bool dropCopiesAhead();
// Whether the test hook that fails the engine's reads is armed.
bool copyReadFaultArmed();
// An unnamed file (O_TMPFILE) in `folder`, open for `oflags` (O_WRONLY or O_RDWR, with O_DSYNC and
// the like), or -1 where the file system has none (or the process table that names it for linkat
// is missing): errno tells which. `mode` is its permission bits (less the process's umask).
[[nodiscard]]
int openUnnamed(const std::string& folder, int oflags = O_WRONLY, mode_t mode = 0600, int folderFd = AT_FDCWD);
// Gives the unnamed file open on `fd` the name `dst`, which must not exist: 0 or a Windows error.
// With `folderFd` (the open folder of `dst`) the name is given in that folder.
[[nodiscard]] DWORD linkUnnamed(int fd, const std::string& dst, int folderFd = AT_FDCWD);
// Makes `dst` a symbolic link with the same target text as the link `src`.
[[nodiscard]] DWORD copyLink(const std::string& src, const std::string& dst, bool replace);
// Copies the folder `src` with everything below it to the new folder `dst` (links copied as
// links, never followed). A folder of another file system below `src` refuses the copy with 17.
// On failure nothing of `dst` is left.
[[nodiscard]] DWORD copyTree(const std::string& src, const std::string& dst);
// Deletes `path` and, for a folder, everything below it: links are removed, never followed, and
// nothing below a mount point of another file system is touched (that refuses with 5).
[[nodiscard]] DWORD removeTree(const std::string& path);
// The next entry of a folder stream other than "." and "..", or null at the end (`err` then 0)
// or on a failure (`err` its Windows code).
struct dirent* nextEntry(DIR* dir, DWORD& err);
// A name for a temporary entry in the folder of `path`, unique enough for an O_EXCL create. The
// ending ".tmp" marks a copy a later run may sweep; an entry that holds the user's only data for a
// moment (a rename through a detour) takes another ending, so no sweep ever removes it.
std::string tempNameBeside(const std::string& path, const char* ending = ".tmp");
// The start of every temporary name: then the process id in hex, '-', and ".tmp" at the end.
constexpr const char* kTempPrefix = ".qdr";
// Removes from `folder` the temporary names of runs that are gone (killed part way through a
// copy or move); each folder is looked at once per run, before the first durable copy into it.
void sweepStaleTemps(const std::string& folder);
// Flushes a folder's entries to disk, so that a rename into it outlives a power loss.
void syncFolder(const std::string& folder);

}  // namespace fileimpl
