// TLS client links over the sockets of platform/netsock.h, on the system's TLS library.
//
// TLSCREDENTIALS are a client's settings shared by all its links: TLS 1.2 or 1.3, the system's
// trusted roots, and the newest session any of its links received (TLS 1.3 tickets arrive after
// the handshake and may be good for one use only), which a link opened with `fResume` offers to
// the server. The certificate is verified during the handshake, but a failed verification does
// not stop it: the first error is kept, so that the caller decides what to do with the server's
// certificate (`tlsPeerCertificate`).
//
// A TLSSTATE is one link. Every call that waits takes its own limit in milliseconds and may take
// the caller's check (platform/netsock.h), which ends the wait as a broken connection does.
#pragma once

#include <string>

#include "platform/netsock.h"
#include "platform/wintypes.h"

struct TLSCREDENTIALS;
struct TLSSTATE;

// The certificate verdicts, in the Windows codes.
constexpr HRESULT CERT_E_EXPIRED = static_cast<HRESULT>(0x800B0101);
constexpr HRESULT CERT_E_UNTRUSTEDROOT = static_cast<HRESULT>(0x800B0109);
constexpr HRESULT CERT_E_CHAINING = static_cast<HRESULT>(0x800B010A);
constexpr HRESULT CERT_E_CN_NO_MATCH = static_cast<HRESULT>(0x800B010F);
constexpr HRESULT CERT_E_WRONG_USAGE = static_cast<HRESULT>(0x800B0110);
constexpr HRESULT CRYPT_E_REVOKED = static_cast<HRESULT>(0x80092010);
// The status of a handshake that failed without an error of the TLS library.
constexpr DWORD SEC_E_ILLEGAL_MESSAGE = 0x80090326;

// Whether the system's TLS library (libssl.so.3) loads with every entry point this file uses; the
// first call loads it, and the answer stays for the run.
bool tlsAvailable();
// New credentials, or null (out of memory or no TLS library).
[[nodiscard]] TLSCREDENTIALS* tlsNewCredentials();
void tlsFreeCredentials(TLSCREDENTIALS* cred);

// A link on the connected socket `s` to `host` (UTF-8: a name, sent as the server name, or an
// address literal, never sent); the certificate must name that host. Null when out of memory.
[[nodiscard]] TLSSTATE* tlsNewLink(TLSCREDENTIALS* cred, SOCKET s, const char* host, bool fResume);
void tlsFreeLink(TLSSTATE* link);

// Runs the client handshake: 0; 64 when the connection broke or stayed silent for `timeoutMs`;
// 50 when the handshake failed, with the TLS library's error (or SEC_E_ILLEGAL_MESSAGE) in
// `*pdwStatus`.
[[nodiscard]] DWORD tlsRunHandshake(TLSSTATE* link, DWORD timeoutMs, DWORD* pdwStatus, const NETCHECK* check = nullptr);
// Sends every byte: 0 or 64.
[[nodiscard]]
DWORD tlsWrite(TLSSTATE* link, const void* data, size_t size, DWORD timeoutMs, const NETCHECK* check = nullptr);
// At most `size` decrypted bytes: the count; 0 at the end of the stream (the peer's close
// notification or its end of the connection); -1 on an error, after `timeoutMs` of silence, or
// when the check ended the wait.
[[nodiscard]] int tlsRead(TLSSTATE* link, void* buffer, size_t size, DWORD timeoutMs, const NETCHECK* check = nullptr);
// Sends the close notification (without waiting for the peer's).
void tlsSendCloseNotify(TLSSTATE* link, DWORD timeoutMs, const NETCHECK* check = nullptr);

// The server's certificate as the link's handshake saw it.
struct TLSPEERCERT {
  HRESULT hrError = 0;        // 0 trusted, else one of the verdicts above
  std::u16string fingerprint;  // SHA-1, "AB:CD:..." (59 characters)
  std::u16string subject;      // the common name, else the organisation, else the first part
  std::u16string issuer;
};
// False when the link shows no certificate.
[[nodiscard]] bool tlsPeerCertificate(TLSSTATE* link, TLSPEERCERT* out);
