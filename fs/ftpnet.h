// Sockets and TLS for the FTP client: connecting with a time-out, the byte stream of a control or
// data connection with or without TLS, the close notification, and the server certificate check
// that ends in the user's decision.
//
// Time-outs: a connect waits at most `gdwFtpConnectTimeout` ms (20 s), every send and receive at
// most `gdwFtpIoTimeout` ms (60 s); tests shorten both (`ftpSetTimeoutsForTesting`). Every wait
// also asks the check it is given (the session's, fs/ftpsession.h) between slices of
// NET_WAIT_SLICE_MS, so that the user can end it at once.
#pragma once

#include "platform/netsock.h"
#include "platform/tls.h"
#include "platform/wintypes.h"

struct FTPSESSION;

// One TCP connection of the FTP client, with its TLS state once a handshake started (kept, also
// after a failed handshake, until the socket is closed).
struct NETSOCKET {
  SOCKET sock;
  int fTls;        // TLS runs on the connection (the handshake completed)
  TLSSTATE* pTls;  // or null
};

// The certificate decision: called with the session, the certificate's subject and issuer, its
// fingerprint and the reason it is not trusted; 0 refuses, 1 accepts this time, 2 accepts and
// keeps it.
using FTPCERTDECISION = int (*)(FTPSESSION* pSession, const WCHAR* pszSubject, const WCHAR* pszIssuer,
                                const WCHAR* pszFingerprint, const WCHAR* pszReason);

extern DWORD gdwFtpConnectTimeout;
extern DWORD gdwFtpIoTimeout;
// Tests only: shorter limits (0 puts back the usual 20 s and 60 s).
void ftpSetTimeoutsForTesting(DWORD dwConnectMs, DWORD dwIoMs);

// Nonzero when sockets are usable; `*pfTls` tells whether TLS is. The answer is kept.
[[nodiscard]] int ftpBindLibraries(int* pfTls);
// Resolves `pszHost` and connects to the first of its addresses that accepts: 0 or the last
// socket error (11001 for an unknown host or an empty list).
[[nodiscard]] DWORD ftpResolveConnect(NETSOCKET* pSock, const WCHAR* pszHost, DWORD dwPort, const NETCHECK* pCheck);
// 0, 10060 no answer within the connect time-out, 10061 refused, ERROR_REQUEST_ABORTED (the
// check), or another socket error.
[[nodiscard]] DWORD ftpSockConnect(NETSOCKET* pSock, const SOCKADDR_ANY& addr, const NETCHECK* pCheck);
// Nonzero when every byte was sent.
[[nodiscard]] int sockSend(NETSOCKET* pSock, const void* pData, size_t cb, const NETCHECK* pCheck);
// Bytes received (at most `cb`), 0 at the end of the stream, -1 on an error, a time-out or the
// check's stop.
[[nodiscard]] int sockRecvData(NETSOCKET* pSock, void* pBuffer, size_t cb, const NETCHECK* pCheck);
// The same, waiting at most `dwMs` (a caller's own deadline).
[[nodiscard]] int sockRecvWithin(NETSOCKET* pSock, void* pBuffer, size_t cb, DWORD dwMs, const NETCHECK* pCheck);
// Closes the socket with its TLS state; safe on a closed one.
void sockClose(NETSOCKET* pSock);
// The TLS handshake on a connected socket with the session's credentials (made at its first
// handshake, in `*ppCredentials`); a data connection offers the newest session of the control
// connection. 0, 8, 50 (no TLS or the handshake failed, with a message in `pszMessage`, 4096
// bytes) or 64 (the connection failed during the handshake).
[[nodiscard]]
DWORD tlsHandshake(TLSCREDENTIALS** ppCredentials, NETSOCKET* pSock, FTPSESSION* pSession, char* pszMessage);
// Checks the server's certificate after a handshake: 0 accepted (trusted, the session's accepted
// fingerprint, or the decision's yes, which becomes the accepted fingerprint, 64 characters),
// ERROR_CANCELLED refused, 50 not readable; a message in `pszMessage` on failure.
[[nodiscard]] DWORD tlsCheckCertificate(NETSOCKET* pSock, FTPSESSION* pSession, FTPCERTDECISION pfnDecision,
                          WCHAR* pszAcceptedFingerprint, char* pszMessage);
// Sends the close notification when the connection runs TLS.
void tlsCloseNotify(TLSCREDENTIALS* pCredentials, NETSOCKET* pSock, FTPSESSION* pSession);
