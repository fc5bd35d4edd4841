// TLS links on OpenSSL, bound by name when the first credentials are made.
#include "platform/tls.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <cstring>

#include "platform/dynlib.h"
#include "platform/time.h"
#include "platform/wstr.h"

struct TLSCREDENTIALS {
  SSL_CTX* ctx = nullptr;
  SSL_SESSION* newest = nullptr;
};

struct TLSSTATE {
  SSL* ssl = nullptr;
  SOCKET sock = INVALID_SOCKET;
  int firstError = X509_V_OK;
};

namespace {

// The library's entry points. libssl (with the libcrypto it depends on) is loaded when the first
// credentials are made, not with the program: their loading and relocation would cost every start
// while only the sessions that open an FTPS site use them. Once loaded they stay for the rest of
// the run. The library's macros that stand for these calls are written out where they are used.
#define QDR_TLS_ENTRIES(X)                                                                                    \
  X(ASN1_STRING_to_UTF8) X(CRYPTO_free) X(ERR_clear_error) X(ERR_peek_last_error) X(EVP_sha1) X(SSL_connect) \
  X(SSL_ctrl) X(SSL_CTX_ctrl) X(SSL_CTX_free) X(SSL_CTX_get_ex_data) X(SSL_CTX_new) X(SSL_CTX_sess_set_new_cb)  \
  X(SSL_CTX_set_default_verify_paths) X(SSL_CTX_set_ex_data) X(SSL_CTX_set_options) X(SSL_CTX_set_verify)       \
  X(SSL_free) X(SSL_get1_peer_certificate) X(SSL_get_error) X(SSL_get_ex_data)                                \
  X(SSL_get_ex_data_X509_STORE_CTX_idx) X(SSL_get_SSL_CTX) X(SSL_get_verify_result) X(SSL_new) X(SSL_read)     \
  X(SSL_SESSION_free) X(SSL_session_reused) X(SSL_set1_host) X(SSL_set_ex_data) X(SSL_set_fd)                 \
  X(SSL_set_session) X(SSL_shutdown) X(SSL_write) X(TLS_client_method) X(X509_digest) X(X509_free)            \
  X(X509_get_issuer_name) X(X509_get_subject_name) X(X509_NAME_ENTRY_get_data) X(X509_NAME_entry_count)        \
  X(X509_NAME_get_entry) X(X509_NAME_get_index_by_NID) X(X509_STORE_CTX_get_error) X(X509_STORE_CTX_get_ex_data)

struct TlsApi {
  QDR_TLS_ENTRIES(QDR_ENTRY_MEMBER)
};

// Null when the library or one of its entry points is missing: then no credentials are made.
const TlsApi* loadedTls() {
  static const TlsApi* const api = BindLibrary<TlsApi>(
      u"libssl.so.3", [](HMODULE module, TlsApi& api) { return true QDR_TLS_ENTRIES(QDR_ENTRY_BIND); });
  return api;
}

const TlsApi& tls() { return *loadedTls(); }

// The newest session of any link replaces the kept one; the callback keeps the reference.
int keepNewestSession(SSL* ssl, SSL_SESSION* session) {
  auto* cred = static_cast<TLSCREDENTIALS*>(tls().SSL_CTX_get_ex_data(tls().SSL_get_SSL_CTX(ssl), 0));
  if (!cred) return 0;
  if (cred->newest) tls().SSL_SESSION_free(cred->newest);
  cred->newest = session;
  return 1;
}

// Keeps the first verification error and lets the handshake go on.
int keepFirstError(int ok, X509_STORE_CTX* store) {
  if (!ok) {
    auto* ssl =
        static_cast<SSL*>(tls().X509_STORE_CTX_get_ex_data(store, tls().SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto* link = ssl ? static_cast<TLSSTATE*>(tls().SSL_get_ex_data(ssl, 0)) : nullptr;
    if (link && link->firstError == X509_V_OK) link->firstError = tls().X509_STORE_CTX_get_error(store);
  }
  return 1;
}

HRESULT verdictOf(long err) {
  switch (err) {
    case X509_V_OK: return 0;
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID: return CERT_E_EXPIRED;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE: return CERT_E_UNTRUSTEDROOT;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH: return CERT_E_CN_NO_MATCH;
    case X509_V_ERR_INVALID_PURPOSE: return CERT_E_WRONG_USAGE;
    case X509_V_ERR_CERT_REVOKED: return CRYPT_E_REVOKED;
    default: return CERT_E_CHAINING;
  }
}

std::u16string displayName(const X509_NAME* name) {
  if (!name) return {};
  int pos = -1;
  for (int nid : {NID_commonName, NID_organizationName}) {
    pos = tls().X509_NAME_get_index_by_NID(name, nid, -1);
    if (pos >= 0) break;
  }
  if (pos < 0 && tls().X509_NAME_entry_count(name) > 0) pos = 0;
  if (pos < 0) return {};
  unsigned char* utf8 = nullptr;
  int len = tls().ASN1_STRING_to_UTF8(&utf8, tls().X509_NAME_ENTRY_get_data(tls().X509_NAME_get_entry(name, pos)));
  if (len < 0) return {};
  std::u16string out = utf8ToWide(std::string_view(reinterpret_cast<char*>(utf8), static_cast<size_t>(len)));
  tls().CRYPTO_free(utf8, __FILE__, __LINE__);
  if (out.size() > 256) out.resize(256);
  return out;
}

// Blocks SIGPIPE on this thread for one call of the TLS library (its socket writes would raise it
// on a connection the peer closed) and takes away a SIGPIPE that call raised.
class PipeSignalGuard {
 public:
  PipeSignalGuard() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
    sigset_t pending;
    sigpending(&pending);
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
  }
  ~PipeSignalGuard() {
    sigset_t pending;
    sigpending(&pending);
    if (!wasPending_ && sigismember(&pending, SIGPIPE) == 1) {
      timespec zero{};
      sigtimedwait(&pipe_, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  PipeSignalGuard(const PipeSignalGuard&) = delete;
  PipeSignalGuard& operator=(const PipeSignalGuard&) = delete;

 private:
  sigset_t pipe_, old_;
  bool wasPending_ = false;
};

// Runs one call of the TLS library until it completes, waiting on the socket while it asks to.
// The call's result (> 0 done), or <= 0 with its error code in `*sslError` (SSL_ERROR_SYSCALL
// after the time limit or when the check ended a wait).
template <class Call>
int drive(TLSSTATE* link, DWORD timeoutMs, const NETCHECK* check, int* sslError, Call call) {
  PipeSignalGuard guard;
  ULONGLONG end = GetTickCount64() + timeoutMs;
  for (;;) {
    tls().ERR_clear_error();
    int rc = call();
    if (rc > 0) return rc;
    int err = tls().SSL_get_error(link->ssl, rc);
    if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
      ULONGLONG now = GetTickCount64();
      DWORD left = now >= end ? 0 : static_cast<DWORD>(end - now);
      DWORD waited = err == SSL_ERROR_WANT_READ ? netWaitReadable(link->sock, left, check)
                                                : netWaitWritable(link->sock, left, check);
      if (waited == 0) continue;
      err = SSL_ERROR_SYSCALL;
    }
    *sslError = err;
    return rc;
  }
}

}  // namespace

bool tlsAvailable() { return loadedTls() != nullptr; }

TLSCREDENTIALS* tlsNewCredentials() {
  if (!tlsAvailable()) return nullptr;
  auto* cred = new (std::nothrow) TLSCREDENTIALS;
  if (!cred) return nullptr;
  cred->ctx = tls().SSL_CTX_new(tls().TLS_client_method());
  if (!cred->ctx) {
    delete cred;
    return nullptr;
  }
  tls().SSL_CTX_ctrl(cred->ctx, SSL_CTRL_SET_MIN_PROTO_VERSION, TLS1_2_VERSION, nullptr);
  tls().SSL_CTX_set_default_verify_paths(cred->ctx);
  tls().SSL_CTX_set_verify(cred->ctx, SSL_VERIFY_PEER, keepFirstError);
  // A data link whose server ends it without a close notification has still ended its data.
  tls().SSL_CTX_set_options(cred->ctx, SSL_OP_IGNORE_UNEXPECTED_EOF);
  tls().SSL_CTX_ctrl(cred->ctx, SSL_CTRL_SET_SESS_CACHE_MODE,
                     SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE, nullptr);
  tls().SSL_CTX_sess_set_new_cb(cred->ctx, keepNewestSession);
  tls().SSL_CTX_set_ex_data(cred->ctx, 0, cred);
  return cred;
}

void tlsFreeCredentials(TLSCREDENTIALS* cred) {
  if (!cred) return;
  if (cred->newest) tls().SSL_SESSION_free(cred->newest);
  tls().SSL_CTX_free(cred->ctx);
  delete cred;
}

TLSSTATE* tlsNewLink(TLSCREDENTIALS* cred, SOCKET s, const char* host, bool fResume) {
  auto* link = new (std::nothrow) TLSSTATE;
  if (!link) return nullptr;
  link->sock = s;
  link->ssl = tls().SSL_new(cred->ctx);
  if (!link->ssl || !tls().SSL_set_fd(link->ssl, static_cast<int>(s))) {
    tlsFreeLink(link);
    return nullptr;
  }
  tls().SSL_set_ex_data(link->ssl, 0, link);
  if (!netIsAddressLiteral(host))
    tls().SSL_ctrl(link->ssl, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name, const_cast<char*>(host));
  tls().SSL_set1_host(link->ssl, host);
  if (fResume && cred->newest) tls().SSL_set_session(link->ssl, cred->newest);
  return link;
}

void tlsFreeLink(TLSSTATE* link) {
  if (!link) return;
  tls().SSL_free(link->ssl);
  delete link;
}

DWORD tlsRunHandshake(TLSSTATE* link, DWORD timeoutMs, DWORD* pdwStatus, const NETCHECK* check) {
  *pdwStatus = 0;
  int err = 0;
  if (drive(link, timeoutMs, check, &err, [&] { return tls().SSL_connect(link->ssl); }) > 0) return 0;
  if (err != SSL_ERROR_SSL) return 64;
  unsigned long code = tls().ERR_peek_last_error();
  *pdwStatus = code ? static_cast<DWORD>(code) : SEC_E_ILLEGAL_MESSAGE;
  return 50;
}

DWORD tlsWrite(TLSSTATE* link, const void* data, size_t size, DWORD timeoutMs, const NETCHECK* check) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    int chunk = size > 1 << 30 ? 1 << 30 : static_cast<int>(size);
    int err = 0;
    int n = drive(link, timeoutMs, check, &err, [&] { return tls().SSL_write(link->ssl, p, chunk); });
    if (n <= 0) return 64;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

int tlsRead(TLSSTATE* link, void* buffer, size_t size, DWORD timeoutMs, const NETCHECK* check) {
  int chunk = size > 1 << 30 ? 1 << 30 : static_cast<int>(size);
  int err = 0;
  int n = drive(link, timeoutMs, check, &err, [&] { return tls().SSL_read(link->ssl, buffer, chunk); });
  if (n > 0) return n;
  return err == SSL_ERROR_ZERO_RETURN ? 0 : -1;
}

void tlsSendCloseNotify(TLSSTATE* link, DWORD timeoutMs, const NETCHECK* check) {
  int err = 0;
  // 0 (sent, the peer's not yet seen) is the end wanted here; only a wait is driven.
  drive(link, timeoutMs, check, &err, [&] {
    int rc = tls().SSL_shutdown(link->ssl);
    return rc == 0 ? 1 : rc;
  });
}

bool tlsPeerCertificate(TLSSTATE* link, TLSPEERCERT* out) {
  X509* cert = tls().SSL_get1_peer_certificate(link->ssl);
  if (!cert) return false;
  long err = tls().SSL_session_reused(link->ssl) ? tls().SSL_get_verify_result(link->ssl) : link->firstError;
  out->hrError = verdictOf(err);
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int mdLen = 0;
  out->fingerprint.clear();
  if (tls().X509_digest(cert, tls().EVP_sha1(), md, &mdLen)) {
    static const char hex[] = "0123456789ABCDEF";
    for (unsigned i = 0; i < mdLen; ++i) {
      if (i) out->fingerprint += u':';
      out->fingerprint += static_cast<WCHAR>(hex[md[i] >> 4]);
      out->fingerprint += static_cast<WCHAR>(hex[md[i] & 15]);
    }
  }
  out->subject = displayName(tls().X509_get_subject_name(cert));
  out->issuer = displayName(tls().X509_get_issuer_name(cert));
  tls().X509_free(cert);
  return true;
}
