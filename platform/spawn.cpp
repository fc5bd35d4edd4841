// Starting helper programs with posix_spawn.
#include "platform/spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/process.h"
#include "platform/winerror.h"
#include "platform/wstr.h"

namespace {

// The child starts with the default signal mask and dispositions (the parent blocks signals for
// its signal thread), and optionally in a session of its own.
struct SpawnAttr {
  posix_spawnattr_t attr;
  explicit SpawnAttr(bool newSession) {
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (newSession) flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setflags(&attr, flags);
  }
  ~SpawnAttr() { posix_spawnattr_destroy(&attr); }
};

struct FileActions {
  posix_spawn_file_actions_t actions;
  FileActions() { posix_spawn_file_actions_init(&actions); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
};

// The null-ended pointer arrays an exec call takes, over strings that outlive them.
std::vector<char*> execVector(const std::vector<std::string>& strings) {
  std::vector<char*> v;
  v.reserve(strings.size() + 1);
  for (const auto& s : strings) v.push_back(const_cast<char*>(s.c_str()));
  v.push_back(nullptr);
  return v;
}

pid_t spawn(const std::vector<std::string>& argv, const FileActions& files, const SpawnAttr& attr) {
  if (argv.empty()) return -1;
  std::vector<char*> args = execVector(argv);
  const std::vector<std::string> env = platformEnvironmentBlock();
  std::vector<char*> envp = execVector(env);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &files.actions, &attr.attr, args.data(), envp.data()) != 0) return -1;
  return pid;
}

// Inputs of detached children not yet written to the end.
std::mutex gInputLock;
std::condition_variable gInputDone;
int gInputsPending = 0;

// Feeds the input (if any), then waits for the child so that it does not stay a zombie.
void reapLater(pid_t pid, int inputFd, std::string input) {
  if (inputFd >= 0) {
    std::lock_guard lock(gInputLock);
    ++gInputsPending;
  }
  std::thread([pid, inputFd, input = std::move(input)] {
    if (inputFd >= 0) {
      const char* p = input.data();
      size_t left = input.size();
      while (left) {
        ssize_t w = ::write(inputFd, p, left);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        p += w;
        left -= size_t(w);
      }
      ::close(inputFd);
      std::lock_guard lock(gInputLock);
      --gInputsPending;
      gInputDone.notify_all();
    }
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

std::string envValue(const char16_t* name) {
  WCHAR buf[1024];
  DWORD n = GetEnvironmentVariableW(name, buf, DWORD(std::size(buf)));
  return n && n < std::size(buf) ? wideToUtf8(std::u16string_view(buf, n)) : std::string();
}

}  // namespace

bool procSpawnDetached(const std::vector<std::string>& argv, const std::string* input) {
  int pipeFds[2] = {-1, -1};
  if (input && pipe2(pipeFds, O_CLOEXEC) != 0) return false;
  FileActions files;
  if (input)
    posix_spawn_file_actions_adddup2(&files.actions, pipeFds[0], 0);
  else
    posix_spawn_file_actions_addopen(&files.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files.actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files.actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = spawn(argv, files, SpawnAttr(true));
  if (input) ::close(pipeFds[0]);
  if (pid < 0) {
    if (input) ::close(pipeFds[1]);
    return false;
  }
  reapLater(pid, input ? pipeFds[1] : -1, input ? *input : std::string());
  return true;
}

bool procFinishDetachedInput(DWORD timeoutMs) {
  std::unique_lock lock(gInputLock);
  return gInputDone.wait_for(lock, std::chrono::milliseconds(timeoutMs), [] { return gInputsPending == 0; });
}

bool procRunCapture(const std::vector<std::string>& argv, DWORD timeoutMs, std::string& output) {
  output.clear();
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return false;
  FileActions files;
  posix_spawn_file_actions_addopen(&files.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&files.actions, out[1], 1);
  posix_spawn_file_actions_addopen(&files.actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = spawn(argv, files, SpawnAttr(true));
  ::close(out[1]);
  if (pid < 0) {
    ::close(out[0]);
    return false;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  bool timedOut = false;
  char buf[4096];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    pollfd p{out[0], POLLIN, 0};
    int n = poll(&p, 1, int(left.count()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) continue;
    ssize_t r = ::read(out[0], buf, sizeof buf);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    output.append(buf, size_t(r));
  }
  ::close(out[0]);
  if (timedOut) kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return !timedOut && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

namespace {

// The child of procRunLimited's vfork, in a frame of its own below the parent's (whose frame it
// must leave as it is): its limits, its standard handles, the default handlers, no signal
// blocked, then the program.
[[noreturn]] __attribute__((noinline)) void execLimited(const char* program, char* const* args, char* const* envp,
                                                         const PROCLIMITS& limits, int devnull, int output) {
  setsid();
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  if (limits.cpuSeconds) {
    const rlimit cpu{limits.cpuSeconds, limits.cpuSeconds + 1};
    setrlimit(RLIMIT_CPU, &cpu);
  }
  if (limits.addressSpace) {
    const rlimit as{rlim_t(limits.addressSpace), rlim_t(limits.addressSpace)};
    setrlimit(RLIMIT_AS, &as);
  }
  dup2(devnull, 0);
  dup2(output, 1);
  dup2(devnull, 2);
  for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execve(program, args, envp);
  _exit(127);
}

}  // namespace

PROCRUN procRunLimited(const std::vector<std::string>& argv, const PROCLIMITS& limits, std::string& output) {
  output.clear();
  if (argv.empty()) return PROCRUN_NOPROGRAM;
  const std::string program = procFindProgram(argv[0]);
  if (program.empty() || access(program.c_str(), X_OK) != 0) return PROCRUN_NOPROGRAM;
  // Everything the child needs is made before the vfork: after it only async-signal-safe calls.
  std::vector<char*> args = execVector(argv);
  const std::vector<std::string> env = platformEnvironmentBlock();
  std::vector<char*> envp = execVector(env);
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return PROCRUN_NOPROGRAM;
  const int devnull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (devnull < 0) {
    ::close(out[0]);
    ::close(out[1]);
    return PROCRUN_NOPROGRAM;
  }
  // vfork: the child borrows this process's memory until its execve, so starting a reader costs
  // the same whatever the size of this process (a fork would copy its page tables and make every
  // later write to its pages a copy). The child makes only system calls on its own stack; all
  // signals stay blocked until it has set every handler back to the default, so that no handler
  // of this process runs in it.
  sigset_t all, saved;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &saved);
  const pid_t pid = vfork();
  if (pid == 0) execLimited(program.c_str(), args.data(), envp.data(), limits, devnull, out[1]);
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  ::close(out[1]);
  ::close(devnull);
  if (pid < 0) {
    ::close(out[0]);
    return PROCRUN_NOPROGRAM;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limits.wallMs);
  PROCRUN ended = PROCRUN_DONE;
  char buf[65536];
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      ended = PROCRUN_KILLED;
      break;
    }
    if (limits.cancel && limits.cancel()) {
      ended = PROCRUN_CANCELLED;
      break;
    }
    pollfd p{out[0], POLLIN, 0};
    const int n = poll(&p, 1, int(std::min<long long>(left, limits.cancel ? 50 : left)));
    if (n <= 0) continue;
    const ssize_t r = ::read(out[0], buf, sizeof buf);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    if (output.size() + size_t(r) > limits.maxOutput) {
      ended = PROCRUN_KILLED;
      break;
    }
    output.append(buf, size_t(r));
  }
  ::close(out[0]);
  int status = 0;
  // A child that closed its output but goes on running is held to the same limits. Its end is
  // waited for on a descriptor of the process (ready when it ends), else in steps of 10 ms.
  const int ending = ended == PROCRUN_DONE ? int(syscall(SYS_pidfd_open, pid, 0)) : -1;
  while (ended == PROCRUN_DONE) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid || (done < 0 && errno != EINTR)) break;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    const int step = int(std::min<long long>(left, limits.cancel ? 50 : left));
    if (left <= 0) ended = PROCRUN_KILLED;
    else if (limits.cancel && limits.cancel()) ended = PROCRUN_CANCELLED;
    else if (pollfd p{ending, POLLIN, 0}; ending < 0 || poll(&p, 1, step) < 0) poll(nullptr, 0, 10);
  }
  if (ending >= 0) ::close(ending);
  if (ended != PROCRUN_DONE) {
    kill(pid, SIGKILL);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (ended == PROCRUN_DONE && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) ended = PROCRUN_FAILED;
  if (ended != PROCRUN_DONE) output.clear();
  return ended;
}

bool procHasGraphicalSession() { return !envValue(u"WAYLAND_DISPLAY").empty() || !envValue(u"DISPLAY").empty(); }

bool procStartInNewTerminal(const std::vector<std::string>& argv) {
  if (!procHasGraphicalSession()) return false;
  std::vector<std::string> terminals;
  if (std::string chosen = envValue(u"TERMINAL"); !chosen.empty()) terminals.push_back(chosen);
  terminals.push_back("x-terminal-emulator");
  for (const auto& terminal : terminals) {
    std::vector<std::string> full{terminal, "-e"};
    full.insert(full.end(), argv.begin(), argv.end());
    if (procSpawnDetached(full, nullptr)) return true;
  }
  return false;
}

DWORD procSpawnChild(const ChildSpec& spec, int* pid) {
  *pid = -1;
  if (spec.argv.empty()) return ERROR_INVALID_PARAMETER;
  FileActions files;
  if (spec.hidden) {
    posix_spawn_file_actions_addopen(&files.actions, 0, "/dev/null", O_RDONLY, 0);
    if (spec.output.empty())
      posix_spawn_file_actions_addopen(&files.actions, 1, "/dev/null", O_WRONLY, 0);
    else
      posix_spawn_file_actions_addopen(&files.actions, 1, spec.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files.actions, 2, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addclosefrom_np(&files.actions, 3);
  struct stat st;
  if (!spec.folder.empty() && ::stat(spec.folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
      access(spec.folder.c_str(), X_OK) == 0)
    posix_spawn_file_actions_addchdir_np(&files.actions, spec.folder.c_str());
  std::vector<char*> args = execVector(spec.argv);
  std::vector<char*> envp = execVector(spec.env);
  SpawnAttr attr(spec.hidden);
  pid_t child = -1;
  auto start = [&] { return posix_spawn(&child, args[0], &files.actions, &attr.attr, args.data(), envp.data()); };
  int err = 0;
  if (spec.niceness > 0) {
    // A child takes the niceness of the thread that starts it (on Linux each thread has its own):
    // a thread of its own lowers itself and starts the child, which so runs lowered from its first
    // instruction, and so does every program it starts. Lowered from outside after the start, the
    // child could run, and start others, at ours first.
    std::thread([&] {
      errno = 0;
      const int now = getpriority(PRIO_PROCESS, 0);
      if (errno == 0) (void)setpriority(PRIO_PROCESS, 0, now + spec.niceness);
      err = start();
    }).join();
  } else {
    err = start();
  }
  if (err != 0) return winErrorFromErrno(err);
  *pid = child;
  return 0;
}

int procWaitChild(int pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 128 + SIGKILL;  // not ours to wait for any more
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

void procReapLater(int pid) { reapLater(pid, -1, {}); }

std::string procFindProgram(const std::string& word) {
  auto isFile = [](const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  };
  if (word.empty()) return {};
  if (word.find('/') != std::string::npos) return isFile(word) ? word : std::string();
  std::string path = envValue(u"PATH");
  size_t at = 0;
  while (at <= path.size()) {
    size_t end = path.find(':', at);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(at, end - at);
    at = end + 1;
    if (dir.empty() || dir[0] != '/') continue;  // relative entries would depend on the folder
    std::string candidate = dir + "/" + word;
    if (isFile(candidate)) return candidate;
  }
  return {};
}

bool procIsDirectProgram(const std::string& path) {
  if (access(path.c_str(), X_OK) != 0) return false;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char magic[4] = {};
  ssize_t n = ::read(fd, magic, sizeof magic);
  ::close(fd);
  return (n == 4 && magic[0] == 0x7F && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F') ||
         (n >= 2 && magic[0] == '#' && magic[1] == '!');
}
