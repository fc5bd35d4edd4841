// The FTP client against vsftpd on loopback, with curl and lftp as peers on the same server in the
// same run: one big file down and up (plain FTP and FTPS), 1,000 files of 4 KiB each way, and a
// folder of 100,000 entries listed. Each case reports the client's time, the peer's, and their
// ratio (goals: 1.15 for the big file against curl, 1.2 for the small files against lftp, 1.5 for
// the listing against curl), and the growth of the largest resident size during the case (flat in
// the file size).
//
// QDR_BENCH_FTP_MIB sets the big file's size in MiB (1024 by default).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/turns.h"
#include "fs/ftpsession.h"
#include "fs/ftpfixtures.h"
#include "platform/fileapi.h"
#include "platform/handles.h"
#include "platform/pathmap.h"
#include "platform/wstr.h"

using namespace testing_ftp;

namespace {

size_t bigBytes() {
  const char* mib = getenv("QDR_BENCH_FTP_MIB");
  long n = mib && *mib ? strtol(mib, nullptr, 10) : 1024;
  return static_cast<size_t>(n > 0 ? n : 1) << 20;
}

double seconds(const std::function<void()>& f) {
  auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

long peakKiB() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

struct Site {
  std::unique_ptr<Vsftpd> server;
  std::string work;  // a local folder of the client's
  bool tls;
  FTPSESSION* session = nullptr;
  ~Site() {
    ftpQuit(session);
    if (!work.empty()) bench::removeTree(work);
  }
  std::string url(const std::string& path) const {
    return "ftp://127.0.0.1:" + std::to_string(server->port()) + "/" + path;
  }
  // curl on the server with `args` after its own.
  void curl(std::vector<std::string> args) const {
    std::vector<std::string> all = {"curl", "-s", "-S", "-u", "anonymous:x"};
    if (tls) all.insert(all.end(), {"--ssl-reqd", "--cacert", testCerts().ca.cert});
    all.insert(all.end(), args.begin(), args.end());
    bench::runProgram(all);
  }
  // lftp on the server, anonymous, in the local folder, running `script`.
  void lftp(const std::string& script) const {
    bench::runProgram({"lftp", "-u", "anonymous,x", "-p", std::to_string(server->port()), "-e",
                       "set cmd:fail-exit yes; " + script + "; bye", "127.0.0.1"},
                      work);
  }
  std::u16string remote(const std::string& name) const { return utf8ToWide(server->root() + "/" + name); }
  HANDLE local(const std::string& name, bool create) const {
    return CreateFileW(hostToDrivePath(work + "/" + name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                       create ? CREATE_ALWAYS : OPEN_EXISTING, 0, nullptr);
  }
};

Site& site(bool tls) {
  static Site sites[2];
  Site& s = sites[tls];
  if (!s.server) {
    trustTestCa();
    s.tls = tls;
    s.server = std::make_unique<Vsftpd>(false, testCerts().valid, tls);
    char pattern[] = "/tmp/qdrftpbench.XXXXXX";
    s.work = mkdtemp(pattern);
    s.session = newSession(s.server->port(), tls ? 2 : 1);
    if (ftpConnect(s.session) != 0) fprintf(stderr, "login: %s\n", ftpLastMessage(s.session));
  }
  return s;
}

void report(benchmark::State& state, double ours, double peer, long grownKiB) {
  state.counters["ours_s"] = ours;
  state.counters["peer_s"] = peer;
  state.counters["ratio"] = ours / peer;
  state.counters["rss_growth_KiB"] = static_cast<double>(grownKiB);
}

void BigDown(benchmark::State& state) {
  Site& s = site(state.range(0) != 0);
  size_t size = bigBytes();
  bench::writeFile(s.server->root() + "/big.bin", size);
  chmod((s.server->root() + "/big.bin").c_str(), 0644);
  for (auto _ : state) {
    DWORD error = 0;
    long before = peakKiB();
    double ours = seconds([&] {
      HANDLE h = s.local("big.down", true);
      error = ftpRetrieve(s.session, s.remote("big.bin").c_str(), h, static_cast<LONGLONG>(size), nullptr, nullptr);
      CloseHandle(h);
    });
    long grown = peakKiB() - before;
    double peer = seconds([&] { s.curl({"-o", s.work + "/big.curl", s.url("big.bin")}); });
    report(state, ours, peer, grown);
    state.counters["error"] = error;  // 0: the transfer was whole
  }
}
BENCHMARK(BigDown)->Arg(0)->Arg(1)->ArgName("tls")->Iterations(1)->Unit(benchmark::kSecond);

void BigUp(benchmark::State& state) {
  Site& s = site(state.range(0) != 0);
  size_t size = bigBytes();
  bench::writeFile(s.work + "/big.up", size);
  for (auto _ : state) {
    DWORD error = 0;
    long before = peakKiB();
    double ours = seconds([&] {
      HANDLE h = s.local("big.up", false);
      error = ftpStore(s.session, s.remote("up.bin").c_str(), h, static_cast<LONGLONG>(size), nullptr, nullptr);
      CloseHandle(h);
    });
    long grown = peakKiB() - before;
    double peer = seconds([&] { s.curl({"-T", s.work + "/big.up", s.url("up.curl")}); });
    report(state, ours, peer, grown);
    state.counters["error"] = error;  // 0: the transfer was whole
  }
}
BENCHMARK(BigUp)->Arg(0)->Arg(1)->ArgName("tls")->Iterations(1)->Unit(benchmark::kSecond);

constexpr int kSmall = 1000;

void SmallFiles(benchmark::State& state) {
  Site& s = site(false);
  mkdir((s.server->root() + "/small").c_str(), 0755);
  mkdir((s.work + "/small").c_str(), 0755);
  mkdir((s.work + "/lftp").c_str(), 0755);
  for (int i = 0; i < kSmall; ++i) bench::writeFile(s.server->root() + "/small/f" + std::to_string(i), 4096);
  bench::runProgram({"chown", "-R", "nobody:nogroup", s.server->root()});
  for (auto _ : state) {
    double ours = seconds([&] {
      for (int i = 0; i < kSmall; ++i) {
        std::string name = "f" + std::to_string(i);
        HANDLE h = s.local("small/" + name, true);
        ftpRetrieve(s.session, s.remote("small/" + name).c_str(), h, 4096, nullptr, nullptr);
        CloseHandle(h);
      }
      ftpCreateFolder(s.session, s.remote("back").c_str());
      for (int i = 0; i < kSmall; ++i) {
        std::string name = "f" + std::to_string(i);
        HANDLE h = s.local("small/" + name, false);
        ftpStore(s.session, s.remote("back/" + name).c_str(), h, 4096, nullptr, nullptr);
        CloseHandle(h);
      }
    });
    double peer = seconds([&] {
      s.lftp("cd small; lcd lftp; mget *");
      s.lftp("mkdir lftpback; cd lftpback; lcd lftp; mput *");
    });
    report(state, ours, peer, 0);
  }
}
BENCHMARK(SmallFiles)->Iterations(1)->Unit(benchmark::kSecond);

void Listing(benchmark::State& state) {
  Site& s = site(false);
  std::string dir = s.server->root() + "/many";
  mkdir(dir.c_str(), 0755);
  for (int i = 0; i < 100000; ++i) close(open((dir + "/entry " + std::to_string(i)).c_str(), O_CREAT | O_WRONLY, 0644));
  for (auto _ : state) {
    DWORD count = 0;
    double ours = seconds([&] {
      RDRVENTRY* entries = nullptr;
      count = 0;
      ftpListFolder(s.session, s.remote("many").c_str(), &entries, &count);
      ftpFreeListing(entries, count);
    });
    double peer = seconds([&] { s.curl({"-o", "/dev/null", s.url("many/")}); });
    report(state, ours, peer, 0);
    state.counters["entries"] = count;
  }
}
BENCHMARK(Listing)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
