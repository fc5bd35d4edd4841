/*
 * Serves the operations of a remote drive out of a host folder, so that tests can drive the
 * remote-drive layer without a network. mountTestServer parks the server and start folder in two
 * file-level pointers, and connect picks them up to fill in the drive. From then on the TestServer
 * travels as the context pointer: each path-taking operation except freeSpace joins its root to
 * the remote path and makes plain POSIX calls. Results are Windows error codes, 0 for success. The
 * test owns the TestServer, which must outlive the mount.
 */
#include "testprovider.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/fileapi.h"
#include "platform/time.h"
#include "platform/winerror.h"
#include "platform/wstr.h"

namespace testing_fs {

namespace {

// Handed over this way because connect has no context parameter; each mount overwrites both.
TestServer* pendingServer;
const WCHAR* pendingStart;

// Plain joining without a separator: root "/tmp/s" and path "/a/b" give "/tmp/s/a/b", so the path
// must bring its leading slash.
std::string hostOf(void* ctx, const WCHAR* path) {
  return static_cast<TestServer*>(ctx)->root + wideToUtf8(path);
}

DWORD fromErrno(int err) { return err == ENOENT ? ERROR_FILE_NOT_FOUND : winErrorFromErrno(err); }

FILETIME fileTime(const struct timespec& ts) { return fileTimeFromUnix(ts.tv_sec, ts.tv_nsec); }

void close(void* ctx) { static_cast<TestServer*>(ctx)->lastMessage = "closed"; }
// The pointer reaches into the string itself and holds only until the next message is stored.
const char* lastMessage(void* ctx) { return static_cast<TestServer*>(ctx)->lastMessage.c_str(); }
const WCHAR* fsName(void*) { return u"TESTFS"; }

DWORD listFolder(void* ctx, const WCHAR* folder, RDRVENTRY** entries, DWORD* count) {
  static_cast<TestServer*>(ctx)->listCalls++;
  // The hook runs before failList is read, so it can make this very listing fail; the call is
  // counted either way.
  if (static_cast<TestServer*>(ctx)->beforeList) static_cast<TestServer*>(ctx)->beforeList();
  if (DWORD err = static_cast<TestServer*>(ctx)->failList) return err;
  std::string dir = hostOf(ctx, folder);
  DIR* d = opendir(dir.c_str());
  if (!d) return fromErrno(errno);
  std::vector<RDRVENTRY> list;
  while (struct dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    // stat follows links, so a dangling link, or an entry deleted since readdir, is left out of
    // the listing.
    if (stat((dir + "/" + name).c_str(), &st) != 0) continue;
    std::u16string wide = utf8ToWide(name);
    list.push_back({rdrvDupName(wide.c_str()), static_cast<ULONGLONG>(S_ISDIR(st.st_mode) ? 0 : st.st_size),
                    fileTime(st.st_mtim), S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0u});
  }
  closedir(d);
  *entries = static_cast<RDRVENTRY*>(malloc(std::max<size_t>(1, list.size()) * sizeof(RDRVENTRY)));
  // A shallow copy: the name pointers now belong to the returned array, and freeListing releases
  // them.
  std::copy(list.begin(), list.end(), *entries);
  *count = static_cast<DWORD>(list.size());
  return 0;
}

void freeListing(RDRVENTRY* entries, DWORD count) {
  for (DWORD i = 0; i < count; ++i) free(entries[i].pszName);
  free(entries);
}

// Like an FTP server: the local file is rewritten from its start.
DWORD download(void* ctx, const WCHAR* path, HANDLE local, LONGLONG, RDRVPROGRESSFN fn, void* data) {
  auto* s = static_cast<TestServer*>(ctx);
  s->downloads++;
  if (DWORD err = s->failDownload) {
    // Cleared before returning, so a retry goes through; the local file has not been touched yet.
    s->failDownload = 0;
    s->lastMessage = "550 Transfer refused";
    return err;
  }
  // Opened before the local file is emptied, so a missing remote file leaves the local content as
  // it was.
  int fd = open(hostOf(ctx, path).c_str(), O_RDONLY);
  if (fd < 0) return fromErrno(errno);
  (void)SetFilePointer(local, 0, nullptr, FILE_BEGIN);
  (void)SetEndOfFile(local);
  // Blocks of 1 MiB, as a server's transfer arrives in large reads.
  std::vector<char> buf(size_t(1) << 20);
  LONGLONG done = 0;
  ssize_t n;
  struct stat st;
  fstat(fd, &st);
  while ((n = read(fd, buf.data(), buf.size())) > 0) {
    DWORD written;
    (void)WriteFile(local, buf.data(), static_cast<DWORD>(n), &written, nullptr);
    done += n;
    // A zero answer stops the transfer after the block was written, so the local file keeps what
    // has arrived so far.
    if (fn && !fn(data, done, st.st_size)) {
      ::close(fd);
      return ERROR_REQUEST_ABORTED;
    }
  }
  ::close(fd);
  s->lastMessage = "226 Transfer complete";
  return 0;
}

DWORD upload(void* ctx, const WCHAR* path, HANDLE local, LONGLONG size, RDRVPROGRESSFN fn, void* data) {
  auto* s = static_cast<TestServer*>(ctx);
  s->uploads++;
  if (DWORD err = s->failUpload) {
    s->failUpload = 0;
    s->lastMessage = "552 Quota exceeded";
    return err;
  }
  (void)SetFilePointer(local, 0, nullptr, FILE_BEGIN);
  // An existing remote file is emptied here, so an upload aborted later leaves a partial file in
  // its place.
  int fd = open(hostOf(ctx, path).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return fromErrno(errno);
  char buf[4096];
  DWORD n;
  LONGLONG done = 0;
  while (ReadFile(local, buf, sizeof buf, &n, nullptr) && n > 0) {
    if (write(fd, buf, n) != static_cast<ssize_t>(n)) break;
    done += n;
    // The total is the caller's size, not a measured one; 10000 bytes in full reads report 4096,
    // 8192, then 10000.
    if (fn && !fn(data, done, size)) {
      ::close(fd);
      return ERROR_REQUEST_ABORTED;
    }
  }
  ::close(fd);
  s->lastMessage = "226 Transfer complete";
  return 0;
}

DWORD deleteFile(void* ctx, const WCHAR* path) {
  auto* s = static_cast<TestServer*>(ctx);
  // Runs before failDelete is read, so the hook can still decide the outcome. removeFolder
  // consults neither.
  if (s->beforeDelete) s->beforeDelete();
  if (DWORD err = s->failDelete) return err;
  return unlink(hostOf(ctx, path).c_str()) == 0 ? 0 : fromErrno(errno);
}
DWORD removeFolder(void* ctx, const WCHAR* path) { return rmdir(hostOf(ctx, path).c_str()) == 0 ? 0 : fromErrno(errno); }
DWORD createFolder(void* ctx, const WCHAR* path) {
  return mkdir(hostOf(ctx, path).c_str(), 0755) == 0 ? 0 : fromErrno(errno);
}

DWORD renameEntry(void* ctx, const WCHAR* from, const WCHAR* to) {
  auto* s = static_cast<TestServer*>(ctx);
  // Equal without case means a change of case alone, as "/a.txt" to "/A.txt". This refusal is
  // tested before caseTakenByItself and wins when both are set.
  if (!s->canRename || (s->refuseCaseRename && _wcsicmp(from, to) == 0)) return ERROR_NOT_SUPPORTED;
  if (s->caseTakenByItself && _wcsicmp(from, to) == 0) return ERROR_ALREADY_EXISTS;
  if (s->refuseRenameOf == from) return ERROR_ACCESS_DENIED;
  // POSIX rename replaces an existing target file without an error.
  return rename(hostOf(ctx, from).c_str(), hostOf(ctx, to).c_str()) == 0 ? 0 : fromErrno(errno);
}

DWORD setFileTime(void* ctx, const WCHAR* path, FILETIME ft) {
  static_cast<TestServer*>(ctx)->timeSets++;
  UnixTime t = unixFromFileTime(ft);
  struct timespec ts[2];
  // Access and modification time both take the one given time.
  ts[0].tv_sec = ts[1].tv_sec = t.sec;
  ts[0].tv_nsec = ts[1].tv_nsec = t.nsec;
  return utimensat(AT_FDCWD, hostOf(ctx, path).c_str(), ts, 0) == 0 ? 0 : fromErrno(errno);
}

DWORD freeSpace(void* ctx, const WCHAR*, ULONGLONG* freeBytes, ULONGLONG* total) {
  // Read at each call, so a test can withdraw the answer after mounting.
  if (!static_cast<TestServer*>(ctx)->hasFreeSpace) return ERROR_NOT_SUPPORTED;
  *freeBytes = 1ULL << 30;
  *total = 4ULL << 30;
  return 0;
}

DWORD connect(const WCHAR* url, const WCHAR*, REMOTEDRIVE* drive, WCHAR*) {
  // The table is fixed at mount time: setting hasFreeSpace later does not add the operation to a
  // drive mounted without it.
  drive->pOps = pendingServer->hasFreeSpace ? &gTestOpsWithSpace : &gTestOps;
  drive->pCtx = pendingServer;
  wcsncpy(drive->wszUrl, url, 599);
  wcscpy(drive->wszLabel, u"testhost");
  wcsncpy(drive->wszRoot, pendingStart, 1023);
  return 0;
}

}  // namespace

const RDRVOPS gTestOps = {close, lastMessage, fsName, listFolder, freeListing, download, upload, deleteFile,
                          removeFolder, createFolder, renameEntry, setFileTime, DRIVE_REMOTE, 7, nullptr};
const RDRVOPS gTestOpsWithSpace = {close, lastMessage, fsName, listFolder, freeListing, download, upload, deleteFile,
                                   removeFolder, createFolder, renameEntry, setFileTime, DRIVE_REMOTE, 6, freeSpace};

DWORD mountTestServer(char letter, TestServer* server, const WCHAR* start) {
  // Both must be set before rdrvMountWith, since connect reads them.
  pendingServer = server;
  pendingStart = start;
  WCHAR message[300];
  std::u16string url = u"test://" + utf8ToWide(server->root);
  return rdrvMountWith(letter, connect, url.c_str(), nullptr, message);
}

}  // namespace testing_fs
