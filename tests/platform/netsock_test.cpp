// The waits of the sockets on loopback connections whose peer stays silent, will not read, or
// will not accept: the caller's check is asked between slices and ends the wait long before its
// limit, a check that says go on leaves the wait to its event or its limit.
#include "platform/netsock.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/winerror.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr DWORD kLongLimitMs = 30000;

// A loopback listener on a port of its own, with the given queue of connections.
struct Listener {
  explicit Listener(int backlog) {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd, backlog);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    std::vector<SOCKADDR_ANY> addrs;
    EXPECT_EQ(0u, netResolve("127.0.0.1", ntohs(a.sin_port), addrs));
    EXPECT_FALSE(addrs.empty());
    if (!addrs.empty()) addr = addrs[0];
  }
  ~Listener() { close(fd); }
  int fd = -1;
  SOCKADDR_ANY addr;
};

// A connected pair: the client's socket (netConnect's) and the server's end.
struct Pair {
  Pair() : listener(1) {
    EXPECT_EQ(0u, netConnect(listener.addr, 5000, &client));
    server = accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
    EXPECT_GE(server, 0);
  }
  ~Pair() {
    closesocket(client);
    if (server >= 0) close(server);
  }
  Listener listener;
  SOCKET client = INVALID_SOCKET;
  int server = -1;
};

// A check that counts its calls and runs `act` at each (with the call's number): its answer.
struct CountingCheck {
  std::function<bool(int call)> act;
  int calls = 0;
  NETCHECK check() {
    return NETCHECK{[](void* pv) {
                      auto* c = static_cast<CountingCheck*>(pv);
                      return c->act(++c->calls);
                    },
                    this};
  }
};

long long msSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Each kind of wait against a peer that keeps it waiting; the check says stop at its third call.
TEST(NetWaitCheck, ACheckThatSaysStopEndsEveryKindOfWaitWithinASlice) {
  struct Case {
    const char* what;
    std::function<DWORD(Pair&, Listener&, const NETCHECK*)> wait;
  } cases[] = {
      {"receive from a silent peer",
       [](Pair& p, Listener&, const NETCHECK* check) {
         char byte;
         return netRecv(p.client, &byte, 1, kLongLimitMs, check) < 0 ? GetLastError() : 0;
       }},
      {"wait to read from a silent peer",
       [](Pair& p, Listener&, const NETCHECK* check) { return netWaitReadable(p.client, kLongLimitMs, check); }},
      {"send to a peer that reads nothing",
       [](Pair& p, Listener&, const NETCHECK* check) {
         std::string data(64 << 20, 'x');  // more than both ends' buffers hold
         return netSendAll(p.client, data.data(), data.size(), kLongLimitMs, check);
       }},
      {"connect to a listener whose queue is full",
       [](Pair&, Listener& full, const NETCHECK* check) {
         SOCKET s = INVALID_SOCKET;
         DWORD e = netConnect(full.addr, kLongLimitMs, &s, check);
         closesocket(s);
         return e;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pair pair;
    // A listener that accepts nothing: connections fill its queue until one is left waiting.
    Listener full(0);
    std::vector<SOCKET> queued;
    for (DWORD e = 0; e == 0 && queued.size() < 64;) {
      SOCKET s = INVALID_SOCKET;
      e = netConnect(full.addr, 300, &s);
      if (e == 0) queued.push_back(s);
      else EXPECT_EQ(WSAETIMEDOUT, e);
    }
    CountingCheck counting{[](int call) { return call < 3; }};
    NETCHECK check = counting.check();
    Clock::time_point start = Clock::now();
    EXPECT_EQ(ERROR_REQUEST_ABORTED, c.wait(pair, full, &check));
    long long ms = msSince(start);
    EXPECT_EQ(3, counting.calls);
    EXPECT_GE(ms, 2 * NET_WAIT_SLICE_MS) << "a check is asked once a slice has passed";
    // Far below the limit, with room for a loaded machine or a sanitizer build.
    EXPECT_LT(ms, kLongLimitMs / 3) << "the stop ends the wait at once, not at its limit";
    for (SOCKET s : queued) closesocket(s);
  }
}

// A check that says go on changes nothing: the wait ends when its event comes, here bytes the
// peer sends at the check's second call, or at its limit.
TEST(NetWaitCheck, ACheckThatSaysGoOnLeavesTheWaitToItsEventOrItsLimit) {
  Pair pair;
  CountingCheck counting{[&](int call) {
    if (call == 2) {
      EXPECT_EQ(3, send(pair.server, "abc", 3, MSG_NOSIGNAL));
    }
    return true;
  }};
  NETCHECK check = counting.check();
  char got[8] = {};
  EXPECT_EQ(3, netRecv(pair.client, got, sizeof got, kLongLimitMs, &check));
  EXPECT_STREQ("abc", got);
  EXPECT_EQ(2, counting.calls);

  CountingCheck always{[](int) { return true; }};
  check = always.check();
  Clock::time_point start = Clock::now();
  EXPECT_EQ(WSAETIMEDOUT, netWaitReadable(pair.client, 5 * NET_WAIT_SLICE_MS / 2, &check));
  // The limit is counted on the system's millisecond tick, whose first millisecond may be part gone.
  EXPECT_GE(msSince(start), 5 * NET_WAIT_SLICE_MS / 2 - 1);
  EXPECT_EQ(2, always.calls) << "two whole slices, then the rest of the limit";
}

}  // namespace
