// Links: reading reparse targets, making junctions, symbolic and hard links.
#include <cstring>
#include <string>
#include <vector>

#include "fs/qio.h"
#include "fs/qnt.h"
#include "platform/handles.h"
#include "platform/winerror.h"
#include "platform/wstr.h"

// Reads where a symbolic link or junction points, and makes symbolic links, junctions and hard
// links. The reader works in place: the caller's path buffer receives the target, and on every
// early return it still holds the path it came with, so a failure looks the same as a path that is
// no link. Making a link is dispatched by a kind number; the junction branch fills in the reparse
// data itself, because a junction is an ordinary folder with such data attached. The makers return
// 0 or a Windows error code.
WCHAR* qioGetReparseTarget(WCHAR* pszPath, size_t cchPath) {
  if (rdrvIsRemotePath(pszPath)) return pszPath;  // remote drives have no reparse points
  HANDLE h = CreateFileW(pszPath, FILE_READ_EA, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return pszPath;
  std::vector<BYTE> buffer(MAXIMUM_REPARSE_DATA_BUFFER_SIZE, 0);
  DWORD got = 0;
  BOOL ok = DeviceIoControl(h, FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer.data(), MAXIMUM_REPARSE_DATA_BUFFER_SIZE,
                            &got, nullptr);
  (void)CloseHandle(h);
  if (!ok) return pszPath;
  auto* r = reinterpret_cast<REPARSE_DATA_BUFFER*>(buffer.data());
  const WCHAR* names;
  USHORT subOffset, subLength, printOffset, printLength;
  if (r->ReparseTag == IO_REPARSE_TAG_SYMLINK) {
    auto& s = r->SymbolicLinkReparseBuffer;
    names = s.PathBuffer;
    subOffset = s.SubstituteNameOffset, subLength = s.SubstituteNameLength;
    printOffset = s.PrintNameOffset, printLength = s.PrintNameLength;
  } else if (r->ReparseTag == IO_REPARSE_TAG_MOUNT_POINT) {
    auto& m = r->MountPointReparseBuffer;
    names = m.PathBuffer;
    subOffset = m.SubstituteNameOffset, subLength = m.SubstituteNameLength;
    printOffset = m.PrintNameOffset, printLength = m.PrintNameLength;
  } else {
    return pszPath;
  }
  // The print name when there is one, else the substitute name without its "\??\".
  std::u16string target = printLength > 1 ? std::u16string(names + printOffset / 2, printLength / 2)
                          : subLength / 2 > 4 ? std::u16string(names + subOffset / 2 + 4, subLength / 2 - 4)
                                              : std::u16string();
  // A target that does not fit is cut to cchPath - 1 characters, leaving room for the terminator.
  size_t n = std::min(target.size(), cchPath - 1);
  std::copy(target.begin(), target.begin() + n, pszPath);
  pszPath[n] = 0;
  return pszPath;
}

DWORD qioCreateJunction(const WCHAR* pszTarget, const WCHAR* pszLink) {
  std::u16string target(pszTarget);
  // "C:\dir\" loses its last backslash, while the root "C:\", at 3 characters, keeps the one it
  // needs.
  if (target.size() >= 4 && target.back() == u'\\') target.pop_back();
  if (target.size() < 3 || target[1] != u':') return ERROR_NOT_SUPPORTED;
  WCHAR root[4] = {target[0], u':', u'\\', 0};
  if (qioGetDriveTypeW(root) == DRIVE_REMOTE) return ERROR_NOT_SUPPORTED;
  std::u16string substitute = u"\\??\\" + target;
  // A failure here returns before the cleanup at the end, so a folder that already stood at the
  // link's path is not removed.
  if (!qioCreateDirectoryW(pszLink)) return GetLastError();
  HANDLE h = qioCreateFileW(pszLink, GENERIC_WRITE, 0, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
  DWORD err = 0;
  if (h == INVALID_HANDLE_VALUE) {
    err = GetLastError();
  } else {
    // Substitute name at offset 0, the print name (the target) after it; both zero-terminated.
    std::vector<BYTE> buffer(MAXIMUM_REPARSE_DATA_BUFFER_SIZE, 0);
    auto* r = reinterpret_cast<REPARSE_DATA_BUFFER*>(buffer.data());
    auto& m = r->MountPointReparseBuffer;
    USHORT subBytes = static_cast<USHORT>(substitute.size() * 2), printBytes = static_cast<USHORT>(target.size() * 2);
    r->ReparseTag = IO_REPARSE_TAG_MOUNT_POINT;
    m.SubstituteNameOffset = 0;
    m.SubstituteNameLength = subBytes;
    // The 2 extra bytes step over the substitute name's terminator. For "C:\dir" the substitute
    // name takes 20 bytes, so the print name starts at 22.
    m.PrintNameOffset = static_cast<USHORT>(subBytes + 2);
    m.PrintNameLength = printBytes;
    std::copy(substitute.begin(), substitute.end(), m.PathBuffer);
    std::copy(target.begin(), target.end(), m.PathBuffer + substitute.size() + 1);
    // The 12 bytes are the four USHORT offset and length fields (8) and two terminators (4);
    // "C:\dir" gives 20 + 12 + 12 = 44. The call below adds 8 for the tag, length and reserved
    // fields, which this length leaves out.
    r->ReparseDataLength = static_cast<USHORT>(subBytes + printBytes + 12);
    if (!DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, buffer.data(), r->ReparseDataLength + 8u, nullptr, 0, nullptr,
                         nullptr))
      err = GetLastError();
    (void)qioCloseHandle(h);
  }
  if (err) (void)qioRemoveDirectoryW(pszLink);  // no empty folder stays behind
  return err;
}

DWORD qioCreateLink(int nKind, const WCHAR* pszExisting, const WCHAR* pszLink, bool fIsFolder) {
  switch (nKind) {
    case 1: {
      // The unprivileged flag lets Windows make the link without elevation when Developer Mode is
      // on. A link to a folder must be marked as one when it is made.
      DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE | (fIsFolder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0);
      return CreateSymbolicLinkW(pszLink, pszExisting, flags) ? 0 : GetLastError();
    }
    case 2: return qioCreateJunction(pszExisting, pszLink);
    case 3: return CreateHardLinkW(pszLink, pszExisting, nullptr) ? 0 : GetLastError();
    default: return ERROR_INVALID_PARAMETER;
  }
}

DWORD qioCreateLinkElevated(const WCHAR*, const WCHAR*, bool) { return ERROR_PRIVILEGE_NOT_HELD; }
