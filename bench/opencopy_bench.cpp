// Opening a file of a remote drive: the Open command on a 200 MB file of a drive served by the
// tests' provider over a local folder (its working copy made in the Open folder, a stand-in
// xdg-open run on it and waited for, the copy given back and deleted), next to the same done by
// hand: `cp` of the file, the stand-in run on the copy, the copy deleted; in turns. The goal: the
// program at most 1.3 times the hand's way.
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "commands/launching.h"
#include "fs/pathsvc.h"
#include "platform/pathmap.h"
#include "platform/process.h"
#include "platform/wstr.h"
#include "tests/fs/testprovider.h"
#include "turns.h"

namespace {

using namespace bench;

constexpr size_t kFileBytes = size_t(200) << 20;

void OpenRemoteFile(benchmark::State& state) {
  char pattern[] = "/tmp/qdr-openbench.XXXXXX";
  const char* dir = mkdtemp(pattern);
  if (!dir) return state.SkipWithError("no temporary folder");
  const std::string root = dir;
  for (const char* sub : {"/server", "/tmp", "/bin", "/out"}) mkdir((root + sub).c_str(), 0700);
  if (!writeFile(root + "/server/big.bin", kFileBytes, 7)) return state.SkipWithError("no test file");
  const std::string opener = root + "/bin/xdg-open";
  FILE* f = std::fopen(opener.c_str(), "w");
  std::fputs("#!/bin/sh\nexit 0\n", f);
  std::fclose(f);
  chmod(opener.c_str(), 0755);
  openHeadlessScreen();
  setenv("QDRDRIVES", ("T=" + root).c_str(), 1);
  drvReloadTable();
  SetEnvironmentVariableW(u"QTEMP", u"T:\\tmp");
  SetEnvironmentVariableW(u"DISPLAY", nullptr);
  SetEnvironmentVariableW(u"WAYLAND_DISPLAY", nullptr);
  WCHAR path[8192];
  const DWORD n = GetEnvironmentVariableW(u"PATH", path, 8192);
  SetEnvironmentVariableW(u"PATH", (utf8ToWide(root + "/bin:") + std::u16string(path, n < 8192 ? n : 0)).c_str());
  if (!CreateSessionTempDir()) return state.SkipWithError("no run folder");
  testing_fs::TestServer server;
  server.root = root + "/server";
  if (testing_fs::mountTestServer('R', &server)) return state.SkipWithError("no remote drive");

  Turns t;
  const std::string copy = root + "/out/big.bin";
  const bool ok = runTurns(
      state, t, [&] { unlink(copy.c_str()); },
      [&] {
        return runProgram({"cp", root + "/server/big.bin", copy}) && runProgram({opener, copy}) &&
               unlink(copy.c_str()) == 0;
      },
      [] {},
      [&] {
        OpenFileCommand(-1, u"R:\\big.bin", 0, 0);
        return gfProgramWaited != 0;
      });
  rdrvUnmountAll();
  RemoveSessionTempDir();
  removeTree(root);
  if (!ok) return;
  reportTurns(state, t, "cp_ms");
  state.counters["load"] = loadAverage();
  state.counters["copies"] = server.downloads;  // one a turn: no copy was shared
}

BENCHMARK(OpenRemoteFile)->Unit(benchmark::kMillisecond)->Iterations(9);

}  // namespace
