/*
 * Turns non-blocking descriptors into calls with deadlines: sending and receiving try the system
 * call first and, when it would block, sleep in one shared poll loop and try again. A SOCKET is
 * the descriptor's number itself, so no table or lock stands behind it. Addresses from the
 * resolver go one at a time into the connect, which hands over a socket that the caller must
 * close.
 */
#include "platform/netsock.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/time.h"
#include "platform/winerror.h"

namespace {

int fdOf(SOCKET s) { return static_cast<int>(s); }

DWORD fail(DWORD code) {
  SetLastError(code);
  return code;
}

// Waits for `events` on the socket within `timeoutMs`, asking the check after every slice that
// passed without them: 0, 10060, ERROR_REQUEST_ABORTED, or the error of poll.
DWORD waitFor(SOCKET s, short events, DWORD timeoutMs, const NETCHECK* check) {
  bool sliced = check && check->pfn;
  // The deadline is fixed once, so slices and interrupted polls do not lengthen it. With 500 ms
  // and a check, the polls last about 200, 200 and 100 ms; the check is asked after the first two,
  // and the last ends in the time-out.
  ULONGLONG end = GetTickCount64() + timeoutMs;
  for (;;) {
    ULONGLONG now = GetTickCount64();
    ULONGLONG left = now >= end ? 0 : end - now;
    bool last = !sliced || left <= NET_WAIT_SLICE_MS;
    pollfd p{fdOf(s), events, 0};
    int n = poll(&p, 1, static_cast<int>(last ? left : NET_WAIT_SLICE_MS));
    // An error or hang-up also counts as an event, so 0 means only that the next call on the
    // socket will not block.
    if (n > 0) return 0;
    if (n < 0 && errno != EINTR) return fail(wsaErrorFromErrno(errno));
    if (n < 0) continue;
    if (last) return fail(WSAETIMEDOUT);
    if (!check->pfn(check->pv)) return fail(ERROR_REQUEST_ABORTED);
  }
}

}  // namespace

DWORD wsaErrorFromErrno(int err) {
  switch (err) {
    case EAGAIN:
    case EINPROGRESS: return WSAEWOULDBLOCK;
    case ENETUNREACH: return WSAENETUNREACH;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    case ECONNABORTED: return WSAECONNABORTED;
    case ENOTCONN: return WSAENOTCONN;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case EINTR: return WSAEINTR;
    default: return WSAECONNRESET;
  }
}

bool netIsAddressLiteral(const char* host) {
  unsigned char buf[sizeof(in6_addr)];
  return inet_pton(AF_INET, host, buf) == 1 || inet_pton(AF_INET6, host, buf) == 1;
}

DWORD netResolve(const char* host, WORD port, std::vector<SOCKADDR_ANY>& out) {
  out.clear();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Without a socket type the resolver may list the same address once for each type.
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  char service[8];
  snprintf(service, sizeof service, "%u", unsigned(port));
  addrinfo* list = nullptr;
  int rc = getaddrinfo(host, service, &hints, &list);
  if (rc != 0) {
    if (rc == EAI_AGAIN) return fail(WSATRY_AGAIN);
    if (rc == EAI_FAIL) return fail(WSANO_RECOVERY);
    return fail(WSAHOST_NOT_FOUND);
  }
  for (addrinfo* a = list; a; a = a->ai_next) {
    if (a->ai_addrlen > sizeof(SOCKADDR_ANY::bytes)) continue;
    SOCKADDR_ANY one;
    memcpy(one.bytes, a->ai_addr, a->ai_addrlen);
    one.len = static_cast<int>(a->ai_addrlen);
    one.family = a->ai_family;
    out.push_back(one);
  }
  freeaddrinfo(list);
  return 0;
}

DWORD netConnect(const SOCKADDR_ANY& addr, DWORD timeoutMs, SOCKET* out, const NETCHECK* check) {
  *out = INVALID_SOCKET;
  int fd = socket(addr.family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
  if (fd < 0) return fail(wsaErrorFromErrno(errno));
  SOCKET s = static_cast<SOCKET>(fd);
  if (connect(fd, reinterpret_cast<const sockaddr*>(addr.bytes), addr.len) != 0) {
    if (errno != EINPROGRESS) {
      // The code is taken before close, which may change errno.
      DWORD code = wsaErrorFromErrno(errno);
      close(fd);
      return fail(code);
    }
    if (DWORD code = waitFor(s, POLLOUT, timeoutMs, check)) {
      close(fd);
      return fail(code);
    }
    // A refused connection makes the socket writable too; only SO_ERROR tells how the connect
    // ended.
    int err = 0;
    socklen_t len = sizeof err;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
    if (err != 0) {
      close(fd);
      return fail(err == ECONNREFUSED ? WSAECONNREFUSED : wsaErrorFromErrno(err));
    }
  }
  *out = s;
  return 0;
}

DWORD netPeerAddress(SOCKET s, SOCKADDR_ANY* out) {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  if (getpeername(fdOf(s), reinterpret_cast<sockaddr*>(&ss), &len) != 0) return fail(wsaErrorFromErrno(errno));
  // Only the bytes the kernel filled in are copied, 16 for an IPv4 peer; the rest of the array
  // keeps its old content.
  memcpy(out->bytes, &ss, len);
  out->len = static_cast<int>(len);
  out->family = ss.ss_family;
  return 0;
}

void netSetPort(SOCKADDR_ANY* addr, WORD port) {
  // Any family but AF_INET6 is treated as IPv4.
  if (addr->family == AF_INET6) {
    reinterpret_cast<sockaddr_in6*>(addr->bytes)->sin6_port = htons(port);
  } else {
    reinterpret_cast<sockaddr_in*>(addr->bytes)->sin_port = htons(port);
  }
}

DWORD netWaitReadable(SOCKET s, DWORD timeoutMs, const NETCHECK* check) {
  return waitFor(s, POLLIN, timeoutMs, check);
}
DWORD netWaitWritable(SOCKET s, DWORD timeoutMs, const NETCHECK* check) {
  return waitFor(s, POLLOUT, timeoutMs, check);
}

// The limit starts anew at each wait, so a long send may take longer in total. After an error some
// bytes may already have gone out, and their number is not reported.
DWORD netSendAll(SOCKET s, const void* data, size_t size, DWORD timeoutMs, const NETCHECK* check) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = send(fdOf(s), p, size, MSG_NOSIGNAL);
    if (n > 0) {
      p += n;
      size -= static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      if (DWORD code = waitFor(s, POLLOUT, timeoutMs, check)) return code;
      continue;
    }
    return fail(n == 0 ? WSAECONNRESET : wsaErrorFromErrno(errno));
  }
  return 0;
}

int netRecv(SOCKET s, void* buffer, size_t size, DWORD timeoutMs, const NETCHECK* check) {
  for (;;) {
    // Data that is already there is returned without a wait, so the check is not asked.
    ssize_t n = recv(fdOf(s), buffer, size, 0);
    if (n >= 0) return static_cast<int>(n);
    if (errno == EINTR) continue;
    if (errno != EAGAIN) {
      fail(wsaErrorFromErrno(errno));
      return -1;
    }
    if (waitFor(s, POLLIN, timeoutMs, check) != 0) return -1;
  }
}

void netShutdownSend(SOCKET s) {
  if (s != INVALID_SOCKET) shutdown(fdOf(s), SHUT_WR);
}

// The number may be given to a new socket afterwards, so no copy of it may be used or closed
// again.
void closesocket(SOCKET s) {
  if (s != INVALID_SOCKET) close(fdOf(s));
}
