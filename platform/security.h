// The owner of a file: GetNamedSecurityInfoW with the owner only, LookupAccountSidW and
// ConvertSidToStringSidW. On Linux the owner is the file's user id (not followed through a
// link): its account name from the user database, the host name as its domain, and the SID
// "S-1-22-1-<uid>" when the id has no name.
#pragma once

#include "platform/wintypes.h"

constexpr int SE_FILE_OBJECT = 1;
constexpr DWORD OWNER_SECURITY_INFORMATION = 0x1;
constexpr DWORD ERROR_NONE_MAPPED = 1332;
constexpr int SidTypeUser = 1;

// An owner SID of this layer: the user id of the file.
struct SID {
  BYTE bRevision;
  BYTE bAuthorityKind;  // 22: a Unix user
  DWORD dwId;
};
using PSID = SID*;
using PSECURITY_DESCRIPTOR = void*;

// The owner of a path (other parts are not provided: their pointers must be null). The
// descriptor (freed with LocalFree) holds the SID that *owner points into. 0 or the Windows error.
[[nodiscard]]
DWORD GetNamedSecurityInfoW(const WCHAR* path, int objectType, DWORD information, PSID* owner, PSID* group,
                            void** dacl, void** sacl, PSECURITY_DESCRIPTOR* descriptor);
// The account and domain of a SID; with buffers too small the sizes needed and 122.
[[nodiscard]]
BOOL LookupAccountSidW(const WCHAR* system, PSID sid, WCHAR* name, DWORD* cchName, WCHAR* domain, DWORD* cchDomain,
                       int* use);
// The SID's text, allocated with LocalAlloc.
[[nodiscard]] BOOL ConvertSidToStringSidW(PSID sid, WCHAR** text);
