// The fake portable device: a folder whose subfolders are the devices and theirs the storages,
// with the switches of MTPFAKESWITCHES. Ids are given to paths as they are first seen.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <map>

#include "fs/mtpdevice.h"
#include "platform/winerror.h"

// Serves the portable-device calls from a local directory tree when QDR_MTP_FAKE names one, and
// passes them to the libmtp side when the variable is unset or empty. Detection stores the sorted
// device names in gDetected and opening takes an index into that list, so a detection has to come
// first. An open device works on numeric ids: listing, uploading and making folders hand them out
// through idOf, and later calls turn them back into paths through pathOf. The switches in gMtpFake
// are read as the calls run, so a change also reaches a device that is already open.
MTPFAKESWITCHES gMtpFake;

namespace {


namespace stdfs = std::filesystem;

// Codes without a case of their own, such as ENOSPC from a full disk, come out as
// ERROR_GEN_FAILURE; the exact reason then survives in the text that fail() builds.
DWORD errnoCode(int e) {
  switch (e) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case EEXIST: return ERROR_FILE_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    default: return ERROR_GEN_FAILURE;
  }
}

class FakeDevice : public MtpDevice {
 public:
  explicit FakeDevice(std::string root) : root_(std::move(root)) {}

  DWORD storages(std::vector<MTPSTORAGEINFO>& out) override {
    // Counted before the folder is read, so a question that fails counts too.
    ++gMtpFake.storageQuestions;
    out.clear();
    std::error_code ec;
    for (const auto& e : stdfs::directory_iterator(root_, ec)) {
      if (!e.is_directory()) continue;
      MTPSTORAGEINFO s;
      s.id = idOf(e.path().string());
      s.description = e.path().filename().string();
      struct statvfs v;
      // The cast comes before the multiplication to keep it in 64 bits: 2,000,000 blocks of 4096
      // bytes are 8,192,000,000, more than 32 bits hold. f_bavail leaves out the blocks reserved
      // for root. If statvfs fails the storage is still listed, with its sizes as they were
      // constructed.
      if (statvfs(e.path().c_str(), &v) == 0) {
        s.freeBytes = uint64_t(v.f_bavail) * v.f_frsize;
        s.capacity = uint64_t(v.f_blocks) * v.f_frsize;
      }
      out.push_back(s);
    }
    return ec ? fail("storages", ec.value()) : 0;
  }

  DWORD children(uint32_t storage, uint32_t parent, std::vector<MTPOBJECTINFO>& out) override {
    out.clear();
    // Parent 0 means the top of the storage. A storage's id sits in the same map as the ids of
    // folders, so one lookup serves both, and an empty result means an id not handed out or since
    // forgotten.
    std::string folder = pathOf(parent ? parent : storage);
    if (folder.empty()) return fail("children", ENOENT);
    std::error_code ec;
    for (const auto& e : stdfs::directory_iterator(folder, ec)) {
      struct stat st;
      // lstat describes a symbolic link itself, so a link to a directory is not reported as a
      // folder. An entry that vanished after the directory was read is left out without failing
      // the listing.
      if (lstat(e.path().c_str(), &st) != 0) continue;
      MTPOBJECTINFO o;
      o.id = idOf(e.path().string());
      o.name = e.path().filename().string();
      o.folder = S_ISDIR(st.st_mode);
      o.size = o.folder ? 0 : uint64_t(st.st_size);
      o.modified = st.st_mtime;
      out.push_back(o);
    }
    return ec ? fail("children", ec.value()) : 0;
  }

  DWORD download(uint32_t id, const MTPSINK& sink, uint64_t* delivered) override {
    *delivered = 0;
    std::string path = pathOf(id);
    FILE* f = path.empty() ? nullptr : fopen(path.c_str(), "rbe");
    if (!f) return fail("download", ENOENT);
    struct stat st;
    fstat(fileno(f), &st);
    // A short delivery ends after half the bytes, as a locked phone does.
    uint64_t limit = gMtpFake.shortDeliveries > 0 ? uint64_t(st.st_size) / 2 : UINT64_MAX;
    // One unit is used up by each download that opens its file, so a value of 2 shortens the next
    // two.
    if (gMtpFake.shortDeliveries > 0) --gMtpFake.shortDeliveries;
    char buf[65536];
    DWORD result = 0;
    // With a 200,000-byte file cut short the limit is 100,000: the reads take 65,536 and then
    // 34,464 bytes, and the loop ends with result 0. The caller learns of the shortfall from
    // *delivered alone. A chunk the sink refuses is not counted.
    for (size_t n; *delivered < limit && (n = fread(buf, 1, std::min<uint64_t>(sizeof buf, limit - *delivered), f)) > 0;) {
      if (!sink(buf, n)) {
        result = ERROR_REQUEST_ABORTED;
        break;
      }
      *delivered += n;
    }
    fclose(f);
    return result;
  }

  DWORD upload(uint32_t storage, uint32_t parent, const std::string& name, uint64_t size, int64_t modified,
               const MTPSOURCE& source, uint32_t* newId) override {
    std::string path = pathOf(parent ? parent : storage) + "/" + name;
    // An existing name is refused rather than overwritten; *newId is not written on this return or
    // the next.
    if (access(path.c_str(), F_OK) == 0) return fail("upload", EEXIST);
    FILE* f = fopen(path.c_str(), "wbe");
    if (!f) return fail("upload", errno);
    char buf[65536];
    uint64_t sent = 0;
    DWORD result = 0;
    while (sent < size) {
      long n = source(buf, std::min<uint64_t>(sizeof buf, size - sent));
      // The source must supply all of size: an early end gives ERROR_HANDLE_EOF, a negative count
      // ERROR_READ_FAULT.
      if (n <= 0) {
        result = n < 0 ? ERROR_READ_FAULT : ERROR_HANDLE_EOF;
        break;
      }
      // A negative switch turns this off. With 100,000 set and 65,536 bytes sent, a second full
      // chunk would reach 131,072, so 34,464 bytes are written and the upload fails with exactly
      // 100,000 in the file. An upload of exactly 100,000 bytes succeeds.
      if (gMtpFake.failUploadAfter >= 0 && sent + uint64_t(n) > uint64_t(gMtpFake.failUploadAfter)) {
        fwrite(buf, 1, size_t(gMtpFake.failUploadAfter - long(sent)), f);
        message_ = "upload: the device stopped taking data";
        result = ERROR_GEN_FAILURE;
        break;
      }
      fwrite(buf, 1, size_t(n), f);
      sent += uint64_t(n);
    }
    fclose(f);
    // Done after fclose, because flushing the buffered bytes would set the modification time to
    // now again. A time of 0 leaves the file's own.
    if (modified) {
      struct timespec times[2] = {{modified, 0}, {modified, 0}};
      utimensat(AT_FDCWD, path.c_str(), times, 0);
    }
    // The object exists from the first byte on, whole or not.
    *newId = idOf(path);
    return result;
  }

  DWORD remove(uint32_t id) override {
    std::string path = pathOf(id);
    // The C function takes files and empty directories; a directory with content fails with
    // ENOTEMPTY and keeps its id.
    if (path.empty() || ::remove(path.c_str()) != 0) return fail("remove", path.empty() ? ENOENT : errno);
    forget(id);
    return 0;
  }

  DWORD makeFolder(uint32_t storage, uint32_t parent, const std::string& name, uint32_t* newId) override {
    std::string path = pathOf(parent ? parent : storage) + "/" + name;
    if (mkdir(path.c_str(), 0755) != 0) return fail("makeFolder", errno);
    *newId = idOf(path);
    return 0;
  }

  DWORD rename(uint32_t id, const std::string& name) override {
    std::string path = pathOf(id);
    if (gMtpFake.refuseRename) return fail("rename", EPERM);
    std::string to = stdfs::path(path).parent_path().string() + "/" + name;
    return relocate(id, path, to);
  }

  DWORD move(uint32_t id, uint32_t storage, uint32_t parent) override {
    std::string path = pathOf(id);
    if (gMtpFake.refuseRename) return fail("move", EPERM);
    return relocate(id, path, pathOf(parent ? parent : storage) + "/" + stdfs::path(path).filename().string());
  }

  std::string lastError() override { return message_; }

 private:
  DWORD fail(const char* what, int e) {
    message_ = std::string(what) + ": " + strerror(e);
    return errnoCode(e);
  }
  // The same path gives the same id until it is forgotten or relocated. Counting starts at
  // 0x10001, which leaves 0 free to mean "no parent".
  uint32_t idOf(const std::string& path) {
    auto it = ids_.find(path);
    if (it != ids_.end()) return it->second;
    ids_[path] = next_;
    paths_[next_] = path;
    return next_++;
  }
  std::string pathOf(uint32_t id) {
    auto it = paths_.find(id);
    return it == paths_.end() ? std::string() : it->second;
  }
  void forget(uint32_t id) {
    // The path is the key into ids_, so this entry has to go before the one in paths_ that
    // supplies it.
    ids_.erase(paths_[id]);
    paths_.erase(id);
  }
  DWORD relocate(uint32_t id, const std::string& from, const std::string& to) {
    if (from.empty() || access(to.c_str(), F_OK) == 0) return fail("rename", from.empty() ? ENOENT : EEXIST);
    if (::rename(from.c_str(), to.c_str()) != 0) return fail("rename", errno);
    // Ids stay with their objects: every path below the old one moves.
    std::map<uint32_t, std::string> moved;
    // The added slash keeps siblings apart: moving /f/p to /f/q turns /f/p/x into /f/q/x but
    // leaves /f/p2 alone.
    for (const auto& [i, p] : paths_)
      if (p == from || p.compare(0, from.size() + 1, from + "/") == 0) moved[i] = to + p.substr(from.size());
    for (const auto& [i, p] : moved) {
      // paths_[i] still holds the old path here, which is the key to erase; the next line
      // overwrites it.
      ids_.erase(paths_[i]);
      paths_[i] = p;
      ids_[p] = i;
    }
    (void)id;
    return 0;
  }

  std::string root_, message_;
  std::map<std::string, uint32_t> ids_;
  std::map<uint32_t, std::string> paths_;
  uint32_t next_ = 0x10001;
};

}  // namespace

DWORD mtpFakeDetect(const std::string& folder, std::vector<std::string>& names, std::string& message) {
  names.clear();
  std::error_code ec;
  for (const auto& e : stdfs::directory_iterator(folder, ec))
    if (e.is_directory()) names.push_back(e.path().filename().string());
  // Directory order is unspecified, and the position in this list is what mtpOpenDevice takes.
  std::sort(names.begin(), names.end());
  return 0;
}

DWORD mtpFakeOpen(const std::string& folder, const std::string& name, std::unique_ptr<MtpDevice>& out,
                  std::string& message) {
  if (gMtpFake.held) {
    message = "The device is in use by another program (the desktop's MTP service?)";
    return ERROR_BUSY;
  }
  // The folder is not looked at here; a missing one shows at the first storages() call.
  out = std::make_unique<FakeDevice>(folder + "/" + name);
  return 0;
}

namespace {
std::vector<std::string> gDetected;  // the names of the last detection, for the fake side
}

DWORD mtpDetectDevices(std::vector<std::string>& names, std::string& message) {
  const char* fake = getenv("QDR_MTP_FAKE");
  if (!fake || !*fake) return mtpLibDetect(names, message);
  DWORD err = mtpFakeDetect(fake, names, message);
  gDetected = names;
  return err;
}

DWORD mtpOpenDevice(size_t index, std::unique_ptr<MtpDevice>& out, std::string& message) {
  const char* fake = getenv("QDR_MTP_FAKE");
  if (!fake || !*fake) return mtpLibOpen(index, out, message);
  if (index >= gDetected.size()) return ERROR_DEV_NOT_EXIST;
  return mtpFakeOpen(fake, gDetected[index], out, message);
}
