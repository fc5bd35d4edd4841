// FTP sites as drives: the program's commands on a site mounted on a drive letter (the remote-drive
// layer with the FTP provider, as the log dialog mounts it) against lftp and curl on the same
// vsftpd on loopback, in the same run, in turns (each side from the same state, the side that goes
// first alternating):
//
// - 1,000 files of 4 KiB tagged in the site's folder and copied to a local folder by Ctrl-Copy
//   (CopyMoveTaggedFiles with its keys typed, the model's upkeep included) against
//   `lftp mirror`, and 1,000 local files tagged and copied to a folder of the site against
//   `lftp mirror -R`; goal 1.3;
// - logging a site of 10,000 files in 100 folders with its files (every folder listed) against
//   `lftp find`; goal 1.5;
// - one file of 1 GiB copied from the site and to it (qioCopyFileWithProgress) against `curl`;
//   goal 1.2.
//
// Each reports the medians of its turns (`lftp_ms` or `curl_ms`, `qdr_ms`), `ratio` = the
// program's median / the tool's, and the machine's load (one-minute average) before and after;
// the lftp cases also lftp's start and login alone (`lftp_login_ms`) and the ratio without it
// (`ratio_less_login`), as the program's side works on a site mounted before. The copies are
// compared with their sources after the turns.
// The servers are started by the FTP tests' fixtures (run as root, with vsftpd installed).
// QDR_BENCH_FTP_MIB sets the big file's size in MiB (1024 by default); TMPDIR chooses the local
// file system (drive B:).
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/turns.h"
#include "commands/commandhooks.h"
#include "core/filelist.h"
#include "core/logging.h"
#include "core/model.h"
#include "core/options.h"
#include "core/ring.h"
#include "core/startup.h"
#include "core/tree.h"
#include "fs/copy.h"
#include "fs/ftpfixtures.h"
#include "fs/remote.h"
#include "ops/destprompt.h"
#include "ops/fileops.h"
#include "ops/opsupport.h"
#include "platform/console.h"
#include "platform/pathmap.h"
#include "platform/wstr.h"
#include "settings/options.h"
#include "ui/errors.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "views/filelist.h"
#include "views/tagging.h"

using namespace bench;

namespace {

constexpr int kSmallFiles = 1000;
constexpr int kLogFolders = 100, kLogFilesPerFolder = 100;

size_t bigBytes() {
  const char* mib = getenv("QDR_BENCH_FTP_MIB");
  const long n = mib && *mib ? strtol(mib, nullptr, 10) : 1024;
  return static_cast<size_t>(n > 0 ? n : 1) << 20;
}

// The server with its data, the local folder (drive B:), and the two sites mounted: Z: on copy/
// (small/, big.bin; the uploads go below it) and Y: on tree/ (100 folders of 100 files), both in
// the server's root.
struct Bench {
  std::unique_ptr<testing_ftp::Vsftpd> server;
  std::string local;
  bool ready = false;

  Bench() {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/qdrftpdrivebench.XXXXXX";
    local = mkdtemp(pattern.data());
    setenv("QDRDRIVES", ("B=" + local).c_str(), 1);
    drvReloadTable();
    server = std::make_unique<testing_ftp::Vsftpd>(false, testing_ftp::testCerts().valid, false);
    if (!server->running()) {
      fprintf(stderr, "vsftpd did not start (run as root; scripts/deps.sh installs it)\n");
      return;
    }
    const std::string& root = server->root();
    mkdir((root + "/copy").c_str(), 0755);
    mkdir((root + "/copy/small").c_str(), 0755);
    mkdir((local + "/src").c_str(), 0755);
    for (int i = 0; i < kSmallFiles; ++i) {
      char name[24];
      snprintf(name, sizeof name, "/f%04d.dat", i);
      writeFile(root + "/copy/small" + name, 4096, unsigned(i));
      writeFile(local + "/src" + name, 4096, unsigned(i) + 7);
    }
    writeFile(root + "/copy/big.bin", bigBytes(), 3);
    writeFile(local + "/big.up", bigBytes(), 5);
    mkdir((root + "/tree").c_str(), 0755);
    for (int d = 0; d < kLogFolders; ++d) {
      char folder[24];
      snprintf(folder, sizeof folder, "/tree/d%02d", d);
      mkdir((root + folder).c_str(), 0755);
      for (int f = 0; f < kLogFilesPerFolder; ++f) {
        char name[24];
        snprintf(name, sizeof name, "/f%04d.txt", f);
        writeFile(root + folder + name, size_t(100 + f), unsigned(f));
      }
    }
    if (!runProgram({"chown", "-R", "nobody:nogroup", root})) return;

    // A screen of 100 x 30 with its rows laid out, the keyboard, and the hooks of the program.
    InstallCoreHooks();
    InstallCommandHooks();
    bench::openHeadlessScreen();
    // The replace question is asked for an empty destination too, so the typed keys always fit.
    gConfig.bNoEmptyTargetPrompt = 0;

    WCHAR message[300];
    for (auto [letter, path] : {std::pair{'Z', "/copy/"}, std::pair{'Y', "/tree/"}}) {
      if (DWORD err = rdrvMount(letter, utf8ToWide(url(root + path)).c_str(), nullptr, message)) {
        fprintf(stderr, "mount %c: %u %s\n", letter, unsigned(err), wideToUtf8(message).c_str());
        return;
      }
    }
    ready = true;
  }
  ~Bench() {
    rdrvUnmountAll();
    removeTree(local);
  }
  // The server's paths are those of the host (it runs without a root of its own): a site's folder
  // is named by its host path; curl takes a path below the folder of the login, the root.
  std::string url(const std::string& hostPath) const {
    return "ftp://127.0.0.1:" + std::to_string(server->port()) + hostPath;
  }
  // lftp on the server, anonymous, in the local folder, running `script`.
  bool lftp(const std::string& script) const {
    return runProgram({"lftp", "-u", "anonymous,x", "-p", std::to_string(server->port()), "-e",
                       "set cmd:fail-exit yes; " + script + "; bye", "127.0.0.1"},
                      local);
  }
  // Every listing the drives keep forgotten, as after a while away from them.
  static void forgetListings() {
    RemoteLock lock(gcsRemote);
    for (char letter : {'Z', 'Y'})
      if (REMOTEDRIVE* d = gRemoteDrives[letter - 'A'].load()) rdrvDropListing(d, u"/");
  }
  // `path` quoted for lftp's command language.
  static std::string quoted(const std::string& path) {
    std::string q = "\"";
    for (char c : path) q += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
    return q + "\"";
  }
  // A folder of the server emptied and made again, owned by the server's user; the listings
  // forgotten.
  void freshServerFolder(const std::string& path) const {
    const std::string full = server->root() + path;
    removeTree(full);
    mkdir(full.c_str(), 0755);
    runProgram({"chown", "nobody:nogroup", full});
    forgetListings();
  }
};

Bench& bench() {
  static Bench b;
  return b;
}

bool start(benchmark::State& state) {
  if (bench().ready) return true;
  state.SkipWithError("the server or the drives are not ready");
  return false;
}

void reportLoad(benchmark::State& state, double before) {
  state.counters["load_before"] = before;
  state.counters["load_after"] = loadAverage();
}

// A letter logged (again) with the files of every folder, as a branch log of its root reads them.
DISKINFO* logWithFiles(WCHAR letter) {
  DISKINFO* pdi = FindVolumeByLetter(letter);
  const WORD method = gwLogMethod;
  gwLogMethod = 2;
  const bool ok = AddVolume(letter, pdi ? 0 : 1, &pdi, 1) == 0 && LogVolume(0);
  gwLogMethod = method;
  return ok ? pdi : nullptr;
}

// B: and Z: logged anew with their files (the listing cache forgotten first), `current` the
// current folder and its files tagged in the file window.
void logAndTag(const char16_t* current) {
  FreeFileList();
  Bench::forgetListings();
  for (WCHAR letter : {u'B', u'Z'})
    if (!logWithFiles(letter)) std::abort();
  gView.pdi = FindVolumeByLetter(current[0]);
  gView.psi = FindNodeByPath(current, nullptr, 1);
  if (!gView.psi) std::abort();
  gaPane[0].fInFileWindow = 1;
  gaUiPane[0].viewMode = VIEW_DIRECTORY;
  gafDirEntries[0] = 0;
  BuildDirFileList(FALSE);
  for (LONG i = 0; i < gView.count; ++i) TagEntry(nullptr, i);
  gszLastDestination[0] = 0;
}

// The tagged files copied to `destination` as Ctrl-Copy runs them.
bool copyTagged(const std::u16string& destination) {
  queueKeys(u"\r" + destination + u"\ry");
  int row = 0, col = 0;
  gfTaggedOperation = 1;  // as the file window sets it around its tagged commands
  const bool ran = CopyMoveTaggedFiles(0, 0, &row, &col, 0).isDone();
  gfTaggedOperation = 0;
  return ran;
}

// What of lftp's time is its start and login (the program works on a site mounted before):
// `lftp_login_ms`, the median of five runs that only log in, and `ratio_less_login` = the
// program's median / (lftp's median - that).
void reportLogin(benchmark::State& state, const Turns& t) {
  std::vector<double> login;
  for (int i = 0; i < 5; ++i) {
    const auto from = Clock::now();
    bench().lftp("cd " + Bench::quoted(bench().server->root()));
    login.push_back(millisSince(from));
  }
  state.counters["lftp_login_ms"] = median(login);
  state.counters["ratio_less_login"] = median(t.qdr) / (median(t.tool) - median(login));
}

// After the turns: the program's copies hold the bytes of their sources (untimed).
void checkSame(benchmark::State& state, const std::string& copy, const std::string& source) {
  if (!runProgram({"diff", "-r", "-q", copy, source})) state.SkipWithError("the copies differ from their sources");
}

void BM_TaggedFromSite(benchmark::State& state) {
  if (!start(state)) return;
  Bench& b = bench();
  const double load = loadAverage();
  Turns t;
  auto prepareTool = [&] { removeTree(b.local + "/lftp"); };
  auto byTool = [&] {
    return b.lftp("mirror " + Bench::quoted(b.server->root() + "/copy/small") + " lftp") &&
           filesIn(b.local + "/lftp") == kSmallFiles;
  };
  auto prepareQdr = [&] {
    removeTree(b.local + "/down");
    mkdir((b.local + "/down").c_str(), 0755);
    logAndTag(u"Z:\\small");
  };
  auto byQdr = [&] { return copyTagged(u"B:\\down") && filesIn(b.local + "/down") == kSmallFiles; };
  if (runTurns(state, t, prepareTool, byTool, prepareQdr, byQdr)) reportTurns(state, t, "lftp_ms");
  checkSame(state, b.local + "/down", b.server->root() + "/copy/small");
  reportLogin(state, t);
  reportLoad(state, load);
}
BENCHMARK(BM_TaggedFromSite)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_TaggedToSite(benchmark::State& state) {
  if (!start(state)) return;
  Bench& b = bench();
  const double load = loadAverage();
  const std::string& root = b.server->root();
  Turns t;
  auto prepareTool = [&] { b.freshServerFolder("/copy/lftpback"); };
  auto byTool = [&] {
    return b.lftp("mirror -R src " + Bench::quoted(root + "/copy/lftpback")) &&
           filesIn(root + "/copy/lftpback") == kSmallFiles;
  };
  auto prepareQdr = [&] {
    b.freshServerFolder("/copy/back");
    logAndTag(u"B:\\src");
  };
  auto byQdr = [&] { return copyTagged(u"Z:\\back") && filesIn(root + "/copy/back") == kSmallFiles; };
  if (runTurns(state, t, prepareTool, byTool, prepareQdr, byQdr)) reportTurns(state, t, "lftp_ms");
  checkSame(state, root + "/copy/back", b.local + "/src");
  reportLogin(state, t);
  reportLoad(state, load);
}
BENCHMARK(BM_TaggedToSite)->Unit(benchmark::kMillisecond)->Iterations(5);

// The whole site logged with its files, as a branch log of the drive's root reads it.
void BM_LogSite(benchmark::State& state) {
  if (!start(state)) return;
  Bench& b = bench();
  const double load = loadAverage();
  Turns t;
  auto prepareQdr = [] {
    FreeFileList();
    Bench::forgetListings();
  };
  DWORD files = 0, folders = 0;
  auto byQdr = [&] {
    DISKINFO* pdi = logWithFiles(u'Y');
    files = pdi ? pdi->nFiles : 0;
    folders = pdi ? pdi->nDirs : 0;
    return files == kLogFolders * kLogFilesPerFolder;
  };
  auto byTool = [&] { return b.lftp("find " + Bench::quoted(b.server->root() + "/tree")); };
  if (runTurns(state, t, [] {}, byTool, prepareQdr, byQdr)) reportTurns(state, t, "lftp_ms");
  state.counters["files"] = files;
  state.counters["folders"] = folders;
  reportLogin(state, t);
  reportLoad(state, load);
}
BENCHMARK(BM_LogSite)->Unit(benchmark::kMillisecond)->Iterations(5);

bool copyOne(const char16_t* from, const char16_t* to) {
  DWORD attributes = 0;
  PACKEDSTAMP stamp{};
  return qioCopyFileWithProgress(from, to, {}, 0, 0, 0, &attributes, &stamp) == 0;
}

off_t sizeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

void BM_BigFromSite(benchmark::State& state) {
  if (!start(state)) return;
  Bench& b = bench();
  const double load = loadAverage();
  const off_t size = off_t(bigBytes());
  Turns t;
  auto prepareTool = [&] { removeTree(b.local + "/big.curl"); };
  auto byTool = [&] {
    return runProgram({"curl", "-s", "-S", "-u", "anonymous:x", "-o", b.local + "/big.curl",
                       b.url("/copy/big.bin")}) &&
           sizeOf(b.local + "/big.curl") == size;
  };
  auto prepareQdr = [&] {
    removeTree(b.local + "/big.down");
    Bench::forgetListings();
  };
  auto byQdr = [&] { return copyOne(u"Z:\\big.bin", u"B:\\big.down") && sizeOf(b.local + "/big.down") == size; };
  if (runTurns(state, t, prepareTool, byTool, prepareQdr, byQdr)) reportTurns(state, t, "curl_ms");
  checkSame(state, b.local + "/big.down", b.server->root() + "/copy/big.bin");
  state.counters["MiB"] = double(size >> 20);
  reportLoad(state, load);
}
BENCHMARK(BM_BigFromSite)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BigToSite(benchmark::State& state) {
  if (!start(state)) return;
  Bench& b = bench();
  const double load = loadAverage();
  const off_t size = off_t(bigBytes());
  const std::string& root = b.server->root();
  Turns t;
  auto prepareTool = [&] { removeTree(root + "/copy/up.curl"); };
  auto byTool = [&] {
    return runProgram(
               {"curl", "-s", "-S", "-u", "anonymous:x", "-T", b.local + "/big.up", b.url("/copy/up.curl")}) &&
           sizeOf(root + "/copy/up.curl") == size;
  };
  auto prepareQdr = [&] {
    removeTree(root + "/copy/up.bin");
    Bench::forgetListings();
  };
  auto byQdr = [&] { return copyOne(u"B:\\big.up", u"Z:\\up.bin") && sizeOf(root + "/copy/up.bin") == size; };
  if (runTurns(state, t, prepareTool, byTool, prepareQdr, byQdr)) reportTurns(state, t, "curl_ms");
  checkSame(state, root + "/copy/up.bin", b.local + "/big.up");
  state.counters["MiB"] = double(size >> 20);
  reportLoad(state, load);
}
BENCHMARK(BM_BigToSite)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
