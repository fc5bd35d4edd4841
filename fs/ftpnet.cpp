/*
 * Connects sockets for the FTP client and moves bytes over them, with or without TLS. A NETSOCKET
 * is filled by a successful connect, gets its TLS link in tlsHandshake, and is reset by sockClose.
 * Its fTls flag decides on every send and receive whether the bytes go through the TLS link or
 * straight to the socket. The certificate check needs the link and so comes after the handshake.
 * Both time-outs are globals shared by all sessions.
 */
#include "fs/ftpnet.h"

#include <cstdio>
#include <vector>

#include "fs/ftpsession.h"
#include "platform/winerror.h"
#include "platform/wstr.h"

DWORD gdwFtpConnectTimeout = 20000;
DWORD gdwFtpIoTimeout = 60000;

void ftpSetTimeoutsForTesting(DWORD dwConnectMs, DWORD dwIoMs) {
  gdwFtpConnectTimeout = dwConnectMs ? dwConnectMs : 20000;
  gdwFtpIoTimeout = dwIoMs ? dwIoMs : 60000;
}

int ftpBindLibraries(int* pfTls) {
  // Sockets are the system's own and always there; the TLS library is loaded by name, and where
  // it is missing FTP runs without TLS.
  if (pfTls) *pfTls = tlsAvailable() ? 1 : 0;
  return 1;
}

DWORD ftpSockConnect(NETSOCKET* pSock, const SOCKADDR_ANY& addr, const NETCHECK* pCheck) {
  SOCKET s = INVALID_SOCKET;
  // On failure pSock is not touched, so a closed socket stays marked as closed.
  if (DWORD err = netConnect(addr, gdwFtpConnectTimeout, &s, pCheck)) return err;
  pSock->sock = s;
  pSock->fTls = 0;
  pSock->pTls = nullptr;
  return 0;
}

DWORD ftpResolveConnect(NETSOCKET* pSock, const WCHAR* pszHost, DWORD dwPort, const NETCHECK* pCheck) {
  std::string host = wideToUtf8(pszHost);
  // A port of 0 or beyond 65535 is refused before the cast to WORD could turn it into another one:
  // 65557 would become 21.
  if (host.size() > 512 || dwPort == 0 || dwPort > 65535) return WSAHOST_NOT_FOUND;
  std::vector<SOCKADDR_ANY> addrs;
  if (DWORD err = netResolve(host.c_str(), static_cast<WORD>(dwPort), addrs)) return err;
  DWORD last = WSAHOST_NOT_FOUND;
  for (const SOCKADDR_ANY& a : addrs) {
    last = ftpSockConnect(pSock, a, pCheck);
    // A stop by the user ends the loop as well; otherwise the next address would be tried after
    // the user had given up.
    if (last == 0 || last == ERROR_REQUEST_ABORTED) return last;
  }
  return last;
}

int sockRecvWithin(NETSOCKET* pSock, void* pBuffer, size_t cb, DWORD dwMs, const NETCHECK* pCheck) {
  // -1 and not 0, since 0 would read as an orderly end of the stream.
  if (pSock->sock == INVALID_SOCKET) return -1;
  if (pSock->fTls) return tlsRead(pSock->pTls, pBuffer, cb, dwMs, pCheck);
  return netRecv(pSock->sock, pBuffer, cb, dwMs, pCheck);
}

int sockRecvData(NETSOCKET* pSock, void* pBuffer, size_t cb, const NETCHECK* pCheck) {
  return sockRecvWithin(pSock, pBuffer, cb, gdwFtpIoTimeout, pCheck);
}

// The calls below return 0 for success, so the comparison turns their result round into nonzero
// for sent.
int sockSend(NETSOCKET* pSock, const void* pData, size_t cb, const NETCHECK* pCheck) {
  if (pSock->sock == INVALID_SOCKET) return 0;
  if (pSock->fTls) return tlsWrite(pSock->pTls, pData, cb, gdwFtpIoTimeout, pCheck) == 0;
  return netSendAll(pSock->sock, pData, cb, gdwFtpIoTimeout, pCheck) == 0;
}

void sockClose(NETSOCKET* pSock) {
  // The TLS link was made on this socket, so it is released before the socket is closed.
  tlsFreeLink(pSock->pTls);
  closesocket(pSock->sock);
  pSock->sock = INVALID_SOCKET;
  pSock->fTls = 0;
  pSock->pTls = nullptr;
}

DWORD tlsHandshake(TLSCREDENTIALS** ppCredentials, NETSOCKET* pSock, FTPSESSION* pSession, char* pszMessage) {
  // Made once and kept in the caller's pointer, so later handshakes of the session share the same
  // credentials.
  if (!*ppCredentials) {
    *ppCredentials = tlsNewCredentials();
    if (!*ppCredentials) {
      snprintf(pszMessage, 4096, "TLS could not start (0x%08lX)", static_cast<unsigned long>(SEC_E_ILLEGAL_MESSAGE));
      return 50;
    }
  }
  std::string host = wideToUtf8(pSession->wszHost);
  // Told by address: any socket other than the session's own sockControl counts as a data
  // connection.
  bool fData = pSock != &pSession->sockControl;
  pSock->pTls = tlsNewLink(*ppCredentials, pSock->sock, host.c_str(), fData);
  if (!pSock->pTls) return 8;
  DWORD status = 0;
  DWORD err = tlsRunHandshake(pSock->pTls, gdwFtpIoTimeout, &status, &pSession->check);
  if (err == ERROR_NOT_SUPPORTED) snprintf(pszMessage, 4096, "TLS handshake failed (0x%08lX)", static_cast<unsigned long>(status));
  // Set only now, so that no data goes through an unfinished link. After a failure pTls stays set
  // until sockClose frees it.
  if (err == 0) pSock->fTls = 1;
  return err;
}

namespace {

const WCHAR* reasonText(HRESULT hr) {
  switch (hr) {
    case CERT_E_EXPIRED: return u"It has expired, or is not valid yet";
    case CERT_E_UNTRUSTEDROOT:
    case CERT_E_CHAINING: return u"Its issuer is not one this system trusts (self-signed?)";
    case CRYPT_E_REVOKED: return u"It has been revoked";
    case CERT_E_CN_NO_MATCH: return u"It is made out to another name";
    default: return u"This system does not accept it";
  }
}

}  // namespace

DWORD tlsCheckCertificate(NETSOCKET* pSock, FTPSESSION* pSession, FTPCERTDECISION pfnDecision,
                          WCHAR* pszAcceptedFingerprint, char* pszMessage) {
  TLSPEERCERT cert;
  if (!pSock->pTls || !tlsPeerCertificate(pSock->pTls, &cert)) {
    snprintf(pszMessage, 4096, "The server's certificate could not be read");
    return 50;
  }
  if (cert.hrError == 0) return 0;
  const std::u16string& fp = cert.fingerprint;
  // A certificate accepted earlier in the session passes without asking again. The test for an
  // empty fingerprint matters, because an empty one would equal an accepted fingerprint that is
  // still empty.
  if (!fp.empty() && fp == pszAcceptedFingerprint) return 0;
  if (pfnDecision && !fp.empty() &&
      pfnDecision(pSession, cert.subject.c_str(), cert.issuer.c_str(), fp.c_str(), reasonText(cert.hrError)) != 0) {
    // At most 63 characters and a terminator, to fit the 64 of the buffer.
    size_t n = fp.size() < 63 ? fp.size() : 63;
    fp.copy(pszAcceptedFingerprint, n);
    pszAcceptedFingerprint[n] = 0;
    return 0;
  }
  snprintf(pszMessage, 4096, "The server's certificate was refused");
  return ERROR_CANCELLED;
}

void tlsCloseNotify(TLSCREDENTIALS* pCredentials, NETSOCKET* pSock, FTPSESSION* pSession) {
  // Without a completed handshake there is no TLS stream to end, so nothing is sent.
  if (pCredentials && pSock->fTls && pSock->pTls)
    tlsSendCloseNotify(pSock->pTls, gdwFtpIoTimeout, &pSession->check);
}
