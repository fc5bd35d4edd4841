// The FTP client: one session per mounted site, its control connection and login, the replies
// and their Windows error codes, the one-command operations, listings and transfers over data
// connections.
//
// A session is used by one caller at a time (the remote-drive lock, fs/remote.h). Every operation
// connects first when the session is dropped, and runs once more, after a silent reconnection,
// when its exchange breaks down (a reply that arrives is never retried). Results are 0 or Windows
// error codes; the last reply, or a message of the client's own, is in `achReply`.
//
// Every wait of the session's connections (connecting, replies, data) asks the session's check
// between slices (platform/netsock.h): a transfer sets it to its caller's progress call for its
// length, so that Esc ends a transfer that stalls anywhere as soon as the user answers the
// question, and the removal of what a failed or stopped upload left ends at Esc.
//
// Names that reach the server are the remote-drive layer's: valid text goes out as UTF-8, the
// platform's aliases (U+F000 + one of \ : * ? " < > |) as that character and its escapes of other
// bytes (U+DC80..U+DCFF) as those bytes, so that a listed name comes back to the same file.
#pragma once

#include "fs/ftpnet.h"
#include "fs/remote.h"
#include "platform/wintypes.h"

// Reply codes that are not replies: the exchange broke down (the connection is dropped), or the
// argument was refused before anything was sent.
constexpr int FTP_REPLY_BROKEN = -1;
constexpr int FTP_REPLY_BAD_ARGUMENT = -123;  // a CR, LF or a name no host name can give
constexpr int FTP_REPLY_LONG_ARGUMENT = -206;  // the line would not fit

// One FTP connection (allocated by ftpAllocSession, freed by ftpQuit).
struct FTPSESSION {
  WCHAR wszHost[256];     // host or address (an IPv6 address without brackets); the TLS name
  DWORD dwPort;
  DWORD dwMode;           // 0 plain (no TLS here), 1 ftp:// (TLS when offered), 2 ftpes://, 3 ftps://
  WCHAR wszUser[128];
  WCHAR wszPassword[128];  // zeroed when the session is freed
  FTPCERTDECISION pfnCertDecision;  // or null: an untrusted certificate is refused
  WCHAR wszAcceptedFingerprint[64];
  int fConnected;
  NETSOCKET sockControl;
  NETCHECK check;         // asked in every wait; none: the limits alone end a wait
  TLSCREDENTIALS* pCredentials;
  char achRecv[4096];
  int nRecvFill, nRecvPos;
  int fMlst, fMfmt, fUtf8, fNoEpsv;
  WCHAR wszFolder[1024];  // the server's folder (PWD at the first login), else "/"
  char achReply[4096];    // UTF-8: the last reply (lines joined by '\n') or the client's message
};

// A zero-filled session with its control connection closed; null when out of memory.
[[nodiscard]] FTPSESSION* ftpAllocSession();

[[nodiscard]] DWORD ftpConnect(FTPSESSION* s);
// The TLS handshake on one link of the session and the check of its certificate: 0 or the error,
// with the message in `achReply`.
[[nodiscard]] DWORD ftpSecureLink(FTPSESSION* s, NETSOCKET* pSock);
// The reply code, or one of the FTP_REPLY_ codes above.
[[nodiscard]] int ftpCommand(FTPSESSION* s, const char* pszCommand, const WCHAR* pszArg);
[[nodiscard]] int ftpReadReply(FTPSESSION* s);
[[nodiscard]] DWORD ftpReplyToError(FTPSESSION* s, int nReply, DWORD dwDefault);
void ftpDropConnection(FTPSESSION* s);
// ftpCommand after connecting when needed, once more after a breakdown; a failed connection
// gives FTP_REPLY_BROKEN with its error in `*pdwConnectError`.
[[nodiscard]] int ftpCommandRetried(FTPSESSION* s, const char* pszCommand, const WCHAR* pszArg, DWORD* pdwConnectError);
[[nodiscard]] DWORD ftpSimpleCommand(FTPSESSION* s, const char* pszCommand, const WCHAR* pszPath, DWORD dwDefault);
[[nodiscard]] DWORD ftpDeleteFile(FTPSESSION* s, const WCHAR* pszPath);
[[nodiscard]] DWORD ftpRemoveFolder(FTPSESSION* s, const WCHAR* pszPath);
[[nodiscard]] DWORD ftpCreateFolder(FTPSESSION* s, const WCHAR* pszPath);
[[nodiscard]] DWORD ftpRename(FTPSESSION* s, const WCHAR* pszOld, const WCHAR* pszNew);
[[nodiscard]] DWORD ftpSetFileTime(FTPSESSION* s, const WCHAR* pszPath, FILETIME ftModified);
void ftpQuit(FTPSESSION* s);
const char* ftpLastMessage(FTPSESSION* s);
const WCHAR* ftpFsName(FTPSESSION* s);

// ---- Data connections, listings and transfers ----
[[nodiscard]] DWORD ftpOpenData(FTPSESSION* s, NETSOCKET* pData);
// The entries of a remote folder (malloc'd, as fs/remote.h asks); an empty folder gives none.
[[nodiscard]] DWORD ftpListFolder(FTPSESSION* s, const WCHAR* pszFolder, RDRVENTRY** ppEntries, DWORD* pnCount);
void ftpFreeListing(RDRVENTRY* pEntries, DWORD nCount);
// RETR into `hLocal` (cut to 0 first) and STOR from it (read from its start), 64 KiB at a time,
// calling `pfn` after every block (0 from it stops with 1235).
[[nodiscard]]
DWORD ftpRetrieve(FTPSESSION* s, const WCHAR* pszPath, HANDLE hLocal, LONGLONG llExpected, RDRVPROGRESSFN pfn,
                  void* pvData);
// A store goes to a temporary name beside the target (".NAME.qdr-PID") that is renamed over it
// only when complete; a server that refuses that way gets the plain STOR.
[[nodiscard]] DWORD ftpStore(FTPSESSION* s, const WCHAR* pszPath, HANDLE hLocal, LONGLONG llSize, RDRVPROGRESSFN pfn,
               void* pvData);

// Bounds of one listing.
constexpr size_t FTP_LISTING_MAX = 256u << 20;
