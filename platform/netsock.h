// TCP sockets for the FTP client: resolving, connecting with a time-out, sending and receiving
// with deadlines, and the Windows Sockets error codes.
//
// Every socket is non-blocking from the start; each call that waits takes its own limit in
// milliseconds and waits with poll, so that a silent or trickling peer never holds a caller longer
// than it asks. A call that waits may also take the caller's check (NETCHECK), which it asks
// between slices of the wait, so that the user can end a wait long before its limit. Sends never
// raise SIGPIPE (MSG_NOSIGNAL). Errors are the Windows Sockets codes below, also stored as the
// thread's last error, and ERROR_REQUEST_ABORTED when the check ended a wait.
#pragma once

#include <string>
#include <vector>

#include "platform/wintypes.h"

using SOCKET = ULONG_PTR;
constexpr SOCKET INVALID_SOCKET = ~SOCKET(0);

constexpr DWORD WSAEINTR = 10004;
constexpr DWORD WSAEWOULDBLOCK = 10035;
constexpr DWORD WSAEADDRNOTAVAIL = 10049;
constexpr DWORD WSAENETUNREACH = 10051;
constexpr DWORD WSAECONNABORTED = 10053;
constexpr DWORD WSAECONNRESET = 10054;
constexpr DWORD WSAENOTCONN = 10057;
constexpr DWORD WSAETIMEDOUT = 10060;
constexpr DWORD WSAECONNREFUSED = 10061;
constexpr DWORD WSAEHOSTUNREACH = 10065;
constexpr DWORD WSAHOST_NOT_FOUND = 11001;
constexpr DWORD WSATRY_AGAIN = 11002;
constexpr DWORD WSANO_RECOVERY = 11003;

// One socket address (IPv4 or IPv6) as the resolver gives it.
struct SOCKADDR_ANY {
  unsigned char bytes[128];  // a sockaddr_storage
  int len = 0;
  int family = 0;
};

// The caller's say in a wait: the wait looks for its event in slices of at most NET_WAIT_SLICE_MS
// and, after each slice that passed without it, calls `pfn` (when set); false from it ends the
// wait with ERROR_REQUEST_ABORTED. A null check, or one without `pfn`, waits for the limit only.
struct NETCHECK {
  bool (*pfn)(void* pv) = nullptr;
  void* pv = nullptr;
};
constexpr DWORD NET_WAIT_SLICE_MS = 200;

// The Windows Sockets code of an errno (EINPROGRESS and EAGAIN 10035, and so on); 10054 for what
// has no code of its own.
DWORD wsaErrorFromErrno(int err);

// The addresses of `host` (UTF-8; a name or an IPv4 or IPv6 literal without brackets) for TCP,
// in the resolver's order: 0, or 11001 unknown host, 11002 try again, 11003 failure.
[[nodiscard]] DWORD netResolve(const char* host, WORD port, std::vector<SOCKADDR_ANY>& out);
// True when `host` is an IPv4 or IPv6 address literal.
bool netIsAddressLiteral(const char* host);

// A connected non-blocking socket in `*out`: 0, 10060 when nothing answered within `timeoutMs`,
// 10061 refused, ERROR_REQUEST_ABORTED, or another socket error.
[[nodiscard]] DWORD netConnect(const SOCKADDR_ANY& addr, DWORD timeoutMs, SOCKET* out, const NETCHECK* check = nullptr);
// The peer's address of a connected socket: 0 or a socket error.
[[nodiscard]] DWORD netPeerAddress(SOCKET s, SOCKADDR_ANY* out);
// Sets the port of an address.
void netSetPort(SOCKADDR_ANY* addr, WORD port);

// Waits until `s` can be read (or shows an error or the peer's end): 0, 10060 after `timeoutMs`,
// or ERROR_REQUEST_ABORTED.
[[nodiscard]] DWORD netWaitReadable(SOCKET s, DWORD timeoutMs, const NETCHECK* check = nullptr);
// Waits until `s` can be written: 0, 10060 after `timeoutMs`, or ERROR_REQUEST_ABORTED.
[[nodiscard]] DWORD netWaitWritable(SOCKET s, DWORD timeoutMs, const NETCHECK* check = nullptr);
// Sends every byte, waiting at most `timeoutMs` for room each time: 0, a socket error, or
// ERROR_REQUEST_ABORTED.
[[nodiscard]]
DWORD netSendAll(SOCKET s, const void* data, size_t size, DWORD timeoutMs, const NETCHECK* check = nullptr);
// One receive of at most `size` bytes, waiting at most `timeoutMs`: the count, 0 when the peer
// closed, -1 with the error as the thread's last error (10060 after the limit,
// ERROR_REQUEST_ABORTED when the check ended the wait).
[[nodiscard]] int netRecv(SOCKET s, void* buffer, size_t size, DWORD timeoutMs, const NETCHECK* check = nullptr);
// Ends the sending side (the peer reads the end of the stream).
void netShutdownSend(SOCKET s);
// Closes the socket; INVALID_SOCKET is ignored.
void closesocket(SOCKET s);
