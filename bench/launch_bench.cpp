// Starting a program and waiting for it: RunProgram of /bin/true (hidden, waited), next to a bare
// posix_spawn + waitpid loop and system(3), each 1,000 runs an iteration. The goal: RunProgram at
// most 1.2 times the bare spawn loop.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>

#include "launch/run.h"

extern char** environ;

namespace {

constexpr int kRuns = 1000;

void RunProgramTrue(benchmark::State& state) {
  for (auto _ : state)
    for (int i = 0; i < kRuns; ++i) benchmark::DoNotOptimize(RunProgram(0, 0, 1, 0, u"/bin/true", nullptr));
}

void BareSpawnTrue(benchmark::State& state) {
  char* argv[] = {const_cast<char*>("/bin/true"), nullptr};
  for (auto _ : state)
    for (int i = 0; i < kRuns; ++i) {
      pid_t pid;
      if (posix_spawn(&pid, "/bin/true", nullptr, nullptr, argv, environ) == 0) {
        int status;
        waitpid(pid, &status, 0);
      }
    }
}

void SystemTrue(benchmark::State& state) {
  for (auto _ : state)
    for (int i = 0; i < kRuns; ++i) benchmark::DoNotOptimize(std::system("/bin/true"));
}

BENCHMARK(BareSpawnTrue)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(RunProgramTrue)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(SystemTrue)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
