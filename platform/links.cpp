// Symbolic links, hard links, junctions and the reparse data that describes them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/fileapi.h"
#include "platform/fileimpl.h"
#include "platform/wstr.h"

using namespace fileimpl;

namespace {

bool isSep(WCHAR c) { return c == u'\\' || c == u'/'; }

// The host text of a link target given in Windows form: a drive, UNC or rooted path becomes an
// absolute host path; a relative one stays relative, its names mapped one by one.
DWORD linkTextFromWindows(std::u16string_view target, std::string& out) {
  if (target.size() >= 4 && target.substr(0, 4) == u"\\??\\") target.remove_prefix(4);
  bool absolute = (target.size() >= 2 && target[1] == u':') || (!target.empty() && isSep(target[0]));
  if (absolute) {
    HostPath host;
    std::u16string t(target);
    if (DWORD err = pathToHost(t.c_str(), host)) return err;
    out = host.path;
    return 0;
  }
  out.clear();
  size_t i = 0;
  std::string name;
  while (i <= target.size()) {
    size_t j = i;
    while (j < target.size() && !isSep(target[j])) ++j;
    std::u16string_view part = target.substr(i, j - i);
    if (!part.empty()) {
      if (part == u"." || part == u"..") {
        name = part == u"." ? "." : "..";
      } else if (!nameToHost(part, name)) {
        return ERROR_INVALID_NAME;
      }
      if (!out.empty()) out += '/';
      out += name;
    }
    i = j + 1;
  }
  return out.empty() ? ERROR_INVALID_NAME : 0;
}

// The Windows form of a link's host text: the print name, and whether it is relative.
std::u16string linkTextToWindows(std::string_view text, bool& relative) {
  relative = text.empty() || text[0] != '/';
  if (!relative) return hostToDrivePath(text);
  std::u16string out;
  for (std::string_view part : splitHostText(text, '/')) {
    if (part.empty()) continue;
    if (!out.empty()) out += u'\\';
    out += nameFromHost(part);
  }
  return out;
}

// Fills a reparse record of either form: substitute name, its terminator, print name, its
// terminator. Returns the bytes used, or 0 when `size` is too small.
DWORD buildReparse(void* out, DWORD size, DWORD tag, const std::u16string& substitute, const std::u16string& print,
                   ULONG flags) {
  auto* r = static_cast<REPARSE_DATA_BUFFER*>(out);
  bool symlink = tag == IO_REPARSE_TAG_SYMLINK;
  DWORD header = symlink ? 12 : 8;
  DWORD names = static_cast<DWORD>((substitute.size() + print.size() + 2) * sizeof(WCHAR));
  DWORD total = REPARSE_DATA_BUFFER_HEADER_SIZE + header + names;
  if (!out || size < total) return 0;
  memset(out, 0, total);
  r->ReparseTag = tag;
  r->ReparseDataLength = static_cast<USHORT>(header + names);
  USHORT subBytes = static_cast<USHORT>(substitute.size() * sizeof(WCHAR));
  USHORT printBytes = static_cast<USHORT>(print.size() * sizeof(WCHAR));
  WCHAR* buffer;
  if (symlink) {
    auto& s = r->SymbolicLinkReparseBuffer;
    s.SubstituteNameLength = subBytes;
    s.PrintNameOffset = static_cast<USHORT>(subBytes + sizeof(WCHAR));
    s.PrintNameLength = printBytes;
    s.Flags = flags;
    buffer = s.PathBuffer;
  } else {
    auto& m = r->MountPointReparseBuffer;
    m.SubstituteNameLength = subBytes;
    m.PrintNameOffset = static_cast<USHORT>(subBytes + sizeof(WCHAR));
    m.PrintNameLength = printBytes;
    buffer = m.PathBuffer;
  }
  std::copy(substitute.begin(), substitute.end(), buffer);
  std::copy(print.begin(), print.end(), buffer + substitute.size() + 1);
  return total;
}

BOOL getReparse(FileObject& file, LPVOID out, DWORD outSize, LPDWORD returned) {
  std::u16string substitute, print;
  DWORD tag;
  ULONG flags = 0;
  if (file.linkItself) {
    char text[4096];
    ssize_t n = readlinkat(file.fd, "", text, sizeof text - 1);
    if (n < 0) return failAt(errno, file.hostPath);
    bool relative;
    print = linkTextToWindows(std::string_view(text, static_cast<size_t>(n)), relative);
    substitute = relative ? print : u"\\??\\" + print;
    flags = relative ? SYMLINK_FLAG_RELATIVE : 0;
    tag = IO_REPARSE_TAG_SYMLINK;
  } else {
    EntryFacts facts;
    if (file.driveRoot || entryFacts(AT_FDCWD, file.hostPath.c_str(), file.hostPath, false, facts) != 0 ||
        facts.reparseTag != IO_REPARSE_TAG_MOUNT_POINT)
      return fail(ERROR_NOT_A_REPARSE_POINT);
    // The root of another file system names that volume, so walkers see a different volume.
    WCHAR name[64];
    qswprintf(name, 64, u"\\??\\Volume{%08lx-0000-0000-0000-%012llx}\\", volumeSerialOf(file.hostPath),
              static_cast<unsigned long long>(facts.dev));
    substitute = name;
    tag = IO_REPARSE_TAG_MOUNT_POINT;
  }
  DWORD used = buildReparse(out, outSize, tag, substitute, print, flags);
  if (!used) return fail(ERROR_INSUFFICIENT_BUFFER);
  if (returned) *returned = used;
  return TRUE;
}

// A refused symlink(): EPERM is the file system's own answer that it holds no symbolic links
// (FAT, exFAT), which Windows gives as "not supported".
BOOL symlinkFailed(int err, const std::string& hostPath, ErrnoOp op) {
  return err == EPERM ? fail(ERROR_NOT_SUPPORTED) : failAt(err, hostPath, op);
}

// Turns the empty folder of `file` into a link to the record's target: the folder is removed
// and a symbolic link made in its place (put back when the link cannot be made).
BOOL setReparse(FileObject& file, LPVOID in, DWORD inSize) {
  auto* r = static_cast<REPARSE_DATA_BUFFER*>(in);
  if (!in || inSize < REPARSE_DATA_BUFFER_HEADER_SIZE + 8) return fail(ERROR_INVALID_REPARSE_DATA);
  if (!(file.access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA))) return fail(ERROR_ACCESS_DENIED);
  const WCHAR* buffer;
  USHORT offset, length;
  if (r->ReparseTag == IO_REPARSE_TAG_MOUNT_POINT) {
    buffer = r->MountPointReparseBuffer.PathBuffer;
    offset = r->MountPointReparseBuffer.SubstituteNameOffset;
    length = r->MountPointReparseBuffer.SubstituteNameLength;
  } else if (r->ReparseTag == IO_REPARSE_TAG_SYMLINK) {
    buffer = r->SymbolicLinkReparseBuffer.PathBuffer;
    offset = r->SymbolicLinkReparseBuffer.SubstituteNameOffset;
    length = r->SymbolicLinkReparseBuffer.SubstituteNameLength;
  } else {
    return fail(ERROR_NOT_SUPPORTED);
  }
  const char* end = static_cast<const char*>(in) + inSize;
  if (reinterpret_cast<const char*>(buffer) + offset + length > end) return fail(ERROR_INVALID_REPARSE_DATA);
  std::u16string_view target(buffer + offset / sizeof(WCHAR), length / sizeof(WCHAR));
  std::string text;
  if (DWORD err = linkTextFromWindows(target, text)) return fail(err);
  struct stat st;
  if (lstat(file.hostPath.c_str(), &st) != 0) return failAt(errno, file.hostPath);
  if (!S_ISDIR(st.st_mode)) return fail(ERROR_NOT_SUPPORTED);
  if (rmdir(file.hostPath.c_str()) != 0) return failAt(errno, file.hostPath, ErrnoOp::RemoveFolder);
  if (symlink(text.c_str(), file.hostPath.c_str()) != 0) {
    int err = errno;
    mkdir(file.hostPath.c_str(), st.st_mode & 07777);
    return symlinkFailed(err, file.hostPath, ErrnoOp::Plain);
  }
  return TRUE;
}

}  // namespace

BOOLEAN CreateSymbolicLinkW(LPCWSTR link, LPCWSTR target, DWORD) {
  HostPath host;
  if (DWORD err = pathToHost(link, host)) return static_cast<BOOLEAN>(fail(err));
  if (!target) return static_cast<BOOLEAN>(fail(ERROR_INVALID_PARAMETER));
  std::string text;
  if (DWORD err = linkTextFromWindows(target, text)) return static_cast<BOOLEAN>(fail(err));
  if (symlink(text.c_str(), host.path.c_str()) != 0)
    return static_cast<BOOLEAN>(symlinkFailed(errno, host.path, ErrnoOp::NameChange));
  return 1;
}

BOOL CreateHardLinkW(LPCWSTR link, LPCWSTR existing, LPSECURITY_ATTRIBUTES) {
  HostPath to, from;
  if (DWORD err = pathToHost(link, to)) return fail(err);
  if (DWORD err = pathToHost(existing, from)) return fail(err);
  if (linkat(AT_FDCWD, from.path.c_str(), AT_FDCWD, to.path.c_str(), 0) != 0) {
    int err = errno;
    struct stat st;
    if (err == ENOENT && lstat(from.path.c_str(), &st) != 0) return failAt(err, from.path);
    return failAt(err, to.path, ErrnoOp::NameChange);
  }
  return TRUE;
}

BOOL DeviceIoControl(HANDLE h, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize, LPDWORD returned,
                     LPOVERLAPPED) {
  if (returned) *returned = 0;
  auto file = fileObjectOf(h);
  if (!file) return FALSE;
  if (code == FSCTL_GET_REPARSE_POINT) return getReparse(*file, out, outSize, returned);
  if (code == FSCTL_SET_REPARSE_POINT) return setReparse(*file, in, inSize);
  return fail(ERROR_INVALID_FUNCTION);
}
