// File owners through the user database.
#include "platform/security.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/heap.h"
#include "platform/pathmap.h"
#include "platform/winerror.h"
#include "platform/wstr.h"

namespace {

// Turns the user id that owns a file into a small SID, and that SID into an account name or a text
// form. GetNamedSecurityInfoW makes the SID that the other two functions take as input; no other
// state is shared. Both halves of a lookup's answer go through copyOut, which counts in WCHARs:
// the size coming in must have room for the terminator, so a name of 4 needs 5. The size going out
// leaves the terminator out on success and counts it when the buffer is missing or too small.
BOOL copyOut(const std::u16string& text, WCHAR* out, DWORD* cch, bool* small) {
  if (!out || *cch <= text.size()) {
    *small = true;
    *cch = DWORD(text.size() + 1);
    return FALSE;
  }
  std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
  *cch = DWORD(text.size());
  return TRUE;
}

}  // namespace

DWORD GetNamedSecurityInfoW(const WCHAR* path, int objectType, DWORD information, PSID* owner, PSID* group,
                            void** dacl, void** sacl, PSECURITY_DESCRIPTOR* descriptor) {
  if (!path || objectType != SE_FILE_OBJECT || information != OWNER_SECURITY_INFORMATION || !owner || group ||
      dacl || sacl || !descriptor)
    return ERROR_INVALID_PARAMETER;
  HostPath host;
  if (DWORD e = pathToHost(path, host)) return e;
  struct stat st;
  if (lstat(host.path.c_str(), &st) != 0) return errno == ENOENT ? ERROR_FILE_NOT_FOUND : winErrorFromErrno(errno);
  // One LocalAlloc block serves as both owner and descriptor, so freeing the descriptor also ends
  // the life of *owner.
  SID* sid = static_cast<SID*>(LocalAlloc(0, sizeof(SID)));
  if (!sid) return ERROR_NOT_ENOUGH_MEMORY;
  *sid = SID{1, 22, DWORD(st.st_uid)};
  *owner = sid;
  *descriptor = sid;
  return 0;
}

BOOL LookupAccountSidW(const WCHAR*, PSID sid, WCHAR* name, DWORD* cchName, WCHAR* domain, DWORD* cchDomain,
                       int* use) {
  if (!sid || !cchName || !cchDomain) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // found->pw_name points into this buffer, so it must live until the name has been converted.
  std::vector<char> buffer(16384);
  struct passwd pw;
  struct passwd* found = nullptr;
  if (getpwuid_r(uid_t(sid->dwId), &pw, buffer.data(), buffer.size(), &found) != 0 || !found) {
    SetLastError(ERROR_NONE_MAPPED);
    return FALSE;
  }
  // Zeroing the array and holding back its last byte keeps the name terminated even when
  // gethostname cuts it.
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  bool small = false;
  const std::u16string account = nameFromHost(found->pw_name);
  const std::u16string hostName = nameFromHost(host);
  // Both copies run before either result is judged, so a short name buffer does not hide a short
  // domain buffer.
  const BOOL a = copyOut(account, name, cchName, &small);
  const BOOL d = copyOut(hostName, domain, cchDomain, &small);
  if (small || !a || !d) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  if (use) *use = SidTypeUser;
  return TRUE;
}

BOOL ConvertSidToStringSidW(PSID sid, WCHAR** text) {
  if (!sid || !text) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // User id 1000 gives "S-1-22-1-1000".
  const std::string s = "S-1-" + std::to_string(sid->bAuthorityKind) + "-1-" + std::to_string(sid->dwId);
  auto* out = static_cast<WCHAR*>(LocalAlloc(0, (s.size() + 1) * sizeof(WCHAR)));
  if (!out) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  // The loop includes index s.size(), which copies the terminator.
  for (size_t i = 0; i <= s.size(); ++i) out[i] = WCHAR(static_cast<unsigned char>(s[i]));
  *text = out;
  return TRUE;
}
