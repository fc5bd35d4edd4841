// The kill harness of the file operations: a child process runs a tagged operation headless over
// a set of files (empty, small, 64 MiB) from a tmpfs to the disk; the parent kills it with
// SIGKILL at random moments, for a time budget per variant, and after each kill checks that no
// file is lost: each is whole in the source, the target or both, nothing partial stands under a
// final name and only temporary names the next run sweeps are left; then a second run, not
// killed, must finish. The seed is printed so that a failing trial replays.
//
// Usage: killharness [--seconds N] [--seed S] [--variant move|copy|replace]...
// Variants (all by default): move (a Ctrl-Move), copy (a Ctrl-Copy), replace (a Ctrl-Move onto
// older targets). Later operations add their variants to the table below.
#include <dirent.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/filelist.h"
#include "core/logging.h"
#include "core/model.h"
#include "core/ring.h"
#include "core/startup.h"
#include "fs/copy.h"
#include "ops/copymove.h"
#include "platform/console.h"
#include "platform/pathmap.h"
#include "ui/errors.h"
#include "views/filelist.h"
#include "views/tagging.h"

namespace {

struct Variant {
  const char* name;
  bool move;
  bool replace;  // older targets stand in the destination
};
const Variant kVariants[] = {{"move", true, false}, {"copy", false, false}, {"replace", true, true}};

// The files of a trial: name and size; the content is a pattern of the name.
const std::vector<std::pair<std::string, size_t>>& fileSet() {
  static const std::vector<std::pair<std::string, size_t>> files = [] {
    std::vector<std::pair<std::string, size_t>> f = {{"empty", 0}, {"big.bin", 64u << 20}};
    for (int i = 0; i < 40; ++i) f.push_back({"small" + std::to_string(i) + ".txt", size_t(100 + i * 997)});
    return f;
  }();
  return files;
}

std::string content(const std::string& name, size_t size, char salt) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = char(name[i % name.size()] + salt + (i / 4096));
  return s;
}
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
void writeAll(const std::string& path, const std::string& data) { std::ofstream(path, std::ios::binary) << data; }
std::set<std::string> listNames(const std::string& dir) {
  std::set<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) out.insert(e->d_name);
    closedir(d);
  }
  return out;
}
bool isTempName(const std::string& n) { return n.rfind(".qdr", 0) == 0 && n.size() > 8 && n.ends_with(".tmp"); }

void fill(const std::string& src, const std::string& dst, const Variant& v) {
  for (const std::string& n : listNames(src)) unlink((src + "/" + n).c_str());
  for (const std::string& n : listNames(dst)) unlink((dst + "/" + n).c_str());
  for (const auto& [name, size] : fileSet()) {
    writeAll(src + "/" + name, content(name, size, 'n'));
    if (v.replace) writeAll(dst + "/" + name, content(name, size / 2 + 1, 'o'));
  }
}

// The child: the tagged operation over every file of S:\ into D:\, headless.
int child(const std::string& src, const std::string& dst, const Variant& v) {
  setenv("QDRDRIVES", ("S=" + src + ";D=" + dst).c_str(), 1);
  setenv("QDR_AUTODRIVES", "0", 1);
  drvReloadTable();
  conHeadlessReset(100, 30);
  DISKINFO* pdi = nullptr;
  if (AddVolume(u'S', 1, &pdi, 1) != 0 || !LogVolume(0)) return 3;
  psiCurrent = pdi->psiRoot;
  gaPane[0].fInFileWindow = 1;
  gawViewMode[0] = VIEW_DIRECTORY;
  BuildDirFileList(FALSE);
  for (LONG i = 0; i < gFMax; ++i) TagEntry(nullptr, i);
  gfTaggedOperation = 1;
  COPYSTATE state;
  state.policy = 'Y';
  // As the tagged move runs them: copies across file systems in a batch whose sources go after
  // one flush.
  if (v.move) qioBeginMoveBatch();
  for (LONG i = 0; i < gFMax; ++i) {
    const ENTRYHEAD* entry = gpFileList->apEntries[i];
    WCHAR name[MAX_NAME_CHARS + 1];
    GetEntryDisplayName(name, entry);
    int moved = 0;
    KEYCODE redraw = 0;
    const int r = v.move ? MoveOneFile(i, u"D:\\", name, name, state, &moved, nullptr, nullptr)
                         : CopyOneFile(i, u"D:\\", name, name, state, &redraw);
    if (r) return 4;
    if (moved && (i >= gFMax || gpFileList->apEntries[i] != entry)) --i;  // the entry left the list
  }
  return v.move && !qioEndMoveBatch().empty() ? 5 : 0;
}

// The checks after a kill: "" when every file is whole somewhere and only temporary names are
// left, else what is wrong.
std::string check(const std::string& src, const std::string& dst, const Variant& v) {
  for (const auto& [name, size] : fileSet()) {
    const std::string fresh = content(name, size, 'n'), old = content(name, size / 2 + 1, 'o');
    const bool inSource = access((src + "/" + name).c_str(), F_OK) == 0;
    const bool inTarget = access((dst + "/" + name).c_str(), F_OK) == 0;
    if (inSource && readAll(src + "/" + name) != fresh) return name + ": the source is not whole";
    if (inTarget) {
      const std::string t = readAll(dst + "/" + name);
      if (t != fresh && !(v.replace && t == old)) return name + ": a partial file under the target's name";
      if (t != fresh && !inSource) return name + ": the source went before its copy took the name";
    }
    if (!inSource && !inTarget) return name + ": lost";
    if (!v.move && !inSource) return name + ": a copy's source went";
  }
  std::set<std::string> known;
  for (const auto& f : fileSet()) known.insert(f.first);
  for (const std::string& dir : {src, dst})
    for (const std::string& n : listNames(dir))
      if (!known.count(n) && !isTempName(n)) return dir + "/" + n + ": an unknown name";
  return "";
}

// Runs the child to its end or kills it after `killAfter` (negative: never).
int runChild(const std::string& src, const std::string& dst, const Variant& v, std::chrono::microseconds killAfter) {
  const pid_t pid = fork();
  if (pid == 0) _exit(child(src, dst, v));
  if (killAfter.count() >= 0) {
    std::this_thread::sleep_for(killAfter);
    kill(pid, SIGKILL);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int main(int argc, char* argv[]) {
  double seconds = 20;
  unsigned seed = unsigned(std::random_device{}());
  std::vector<const Variant*> chosen;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--seconds" && i + 1 < argc) seconds = std::atof(argv[++i]);
    else if (a == "--seed" && i + 1 < argc) seed = unsigned(std::strtoul(argv[++i], nullptr, 10));
    else if (a == "--variant" && i + 1 < argc) {
      const std::string want = argv[++i];
      for (const Variant& v : kVariants)
        if (want == v.name) chosen.push_back(&v);
    }
  }
  if (chosen.empty())
    for (const Variant& v : kVariants) chosen.push_back(&v);
  std::printf("killharness: seed %u (replay with --seed %u)\n", seed, seed);
  const char* base = getenv("TMPDIR");
  std::string root = std::string(base && *base ? base : "/tmp") + "/qdrkill.XXXXXX";
  if (!mkdtemp(root.data())) return 1;
  const std::string src = root + "/src", dst = root + "/dst";
  mkdir(src.c_str(), 0755);
  mkdir(dst.c_str(), 0755);
  // The source on a tmpfs of its own where the machine allows, so that a move copies.
  const bool tmpfs = getuid() == 0 && unshare(CLONE_NEWNS) == 0 &&
                     mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                     mount("tmpfs", src.c_str(), "tmpfs", 0, "size=256m") == 0;
  std::printf("killharness: source on %s\n", tmpfs ? "a tmpfs" : "the same disk (no mount namespace)");
  std::mt19937 random(seed);
  int failures = 0;
  for (const Variant* v : chosen) {
    fill(src, dst, *v);
    const auto begin = std::chrono::steady_clock::now();
    if (runChild(src, dst, *v, std::chrono::microseconds(-1)) != 0) {
      std::printf("%s: the operation does not run\n", v->name);
      ++failures;
      continue;
    }
    const auto full = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begin);
    int trials = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline && failures == 0) {
      fill(src, dst, *v);
      const auto at = std::chrono::microseconds(std::uniform_int_distribution<long long>(0, full.count())(random));
      runChild(src, dst, *v, at);
      ++trials;
      std::string wrong = check(src, dst, *v);
      if (wrong.empty() && runChild(src, dst, *v, std::chrono::microseconds(-1)) != 0) wrong = "the second run fails";
      if (wrong.empty()) {
        for (const std::string& n : listNames(dst))
          if (isTempName(n)) wrong = "a temporary name the second run left: " + n;
        for (const auto& [name, size] : fileSet())
          if (readAll(dst + "/" + name) != content(name, size, 'n')) wrong = name + ": not whole after the second run";
      }
      if (!wrong.empty()) {
        std::printf("%s: trial %d, killed after %lld us: %s\n", v->name, trials, (long long)at.count(), wrong.c_str());
        ++failures;
      }
    }
    std::printf("%s: %d trials, a whole run takes %lld ms\n", v->name, trials, (long long)(full.count() / 1000));
  }
  if (tmpfs) umount2(src.c_str(), MNT_DETACH);
  std::system(("rm -rf " + root).c_str());
  return failures ? 1 : 0;
}
