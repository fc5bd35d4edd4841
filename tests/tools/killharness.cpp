// The kill harness of the file operations: a child process runs a tagged operation headless over
// a set of files (empty, small, 64 MiB) from a tmpfs to the disk; the parent kills it with
// SIGKILL at random moments, for a time budget per variant, and after each kill checks that no
// file is lost: each is whole in the source, the target or both, nothing partial stands under a
// final name and only temporary names the next run sweeps are left; then a second run, not
// killed, must finish. The seed is printed so that a failing trial replays.
//
// Usage: killharness [--seconds N] [--seed S] [--part I/N] [--variant move|copy|replace|fatcase|dirmove|extract|archive|sfx|graft]...
// --part I/N runs every N-th of the chosen variants from the I-th on (I from 0): N harnesses side by
// side, each on a processor of its own, run them all in an N-th of the time.
// Variants (all by default): move (a Ctrl-Move), copy (a Ctrl-Copy), replace (a Ctrl-Move onto
// older targets), fatcase (a change of letter case alone of every name on a FAT image, where
// exactly one name must hold each whole file: one of the two spellings, or the detour between
// them that FAT through FUSE needs), dirmove (a directory of some thousand small files moved
// whole, for a part of the time), extract (an archive holding a 200 MB item and small files
// extracted through the archive engine over older files of the same names: each final name holds
// the old file or the whole new one), archive (files written into a 7z archive through the engine
// over an old archive: the old archive byte for byte, or the new one whole), sfx (the ARCHIVE
// command's self-extracting program written over an old "out.exe": the old file byte for byte, or
// the module followed by a whole 7z archive), graft (the directory of
// dirmove grafted to the other volume: copied by the mirror, then pruned at its old place). Later operations add
// their variants to the table below. A run
// that is not killed ends with the check that the model still equals the disk.
#include <dirent.h>
#include <signal.h>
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
#include <tuple>
#include <vector>

#include "common/modeldisk.h"
#include "common/temptree.h"
#include "core/filelist.h"
#include "core/logging.h"
#include "core/model.h"
#include "core/ring.h"
#include "core/startup.h"
#include "core/tree.h"
#include "commands/archiveops.h"
#include "commands/graft.h"
#include "archive/arcchoice.h"
#include "archive/szextract.h"
#include "archive/szupdate.h"
#include "fs/copy.h"
#include "ops/copymove.h"
#include "ops/dircopy.h"
#include "platform/console.h"
#include "platform/pathmap.h"
#include "platform/spawn.h"
#include "platform/wstr.h"
#include "ui/errors.h"
#include "ui/keys.h"
#include "views/filelist.h"
#include "views/tagging.h"

namespace {

struct Variant {
  const char* name;
  bool move;
  bool replace;             // older targets stand in the destination
  bool caseRename = false;  // the files are renamed in place on a FAT image, to their names in upper case
  bool tree = false;        // a directory "tree" moved whole (tree.cpp's checks)
  double share = 1;         // the part of the time budget it takes
  int engine = 0;           // 1 extract an archive, 2 write one (through the archive engine), 3 a self-extractor
  bool graft = false;       // the directory "tree" grafted to the other volume (copied, then pruned)
};
const Variant kVariants[] = {{"move", true, false},
                             {"copy", false, false},
                             {"replace", true, true},
                             {"fatcase", false, false, true},
                             {"dirmove", true, false, false, true, 0.4},
                             {"extract", false, true, false, false, 1, 1},
                             {"archive", false, false, false, false, 1, 2},
                             {"sfx", false, false, false, false, 0.5, 3},
                             {"graft", true, false, false, true, 0.4, 0, true}};

using FileSet = std::vector<std::pair<std::string, size_t>>;
// The files of a trial: name and size; the content is a pattern of the name. A rename copies
// nothing: the image holds small files only.
const FileSet& fileSet(const Variant& v) {
  static const FileSet small = [] {
    FileSet f = {{"empty", 0}};
    for (int i = 0; i < 40; ++i) f.push_back({"small" + std::to_string(i) + ".txt", size_t(100 + i * 997)});
    return f;
  }();
  static const FileSet withBig = [] {
    FileSet f = small;
    f.push_back({"big.bin", 64u << 20});
    return f;
  }();
  static const FileSet withHuge = [] {
    FileSet f = small;
    f.push_back({"huge.bin", 200u << 20});
    return f;
  }();
  return v.caseRename ? small : v.engine == 1 ? withHuge : withBig;
}
std::string upper(std::string s) {
  for (char& c : s) c = char(toupper(static_cast<unsigned char>(c)));
  return s;
}

// The content of a file is made once and kept for the variant (forgetContents): a trial
// writes and checks the same contents again and again, and making them byte by byte took most of
// a trial's time.
std::map<std::tuple<std::string, size_t, char>, std::string> gContents;
const std::string& content(const std::string& name, size_t size, char salt) {
  std::string& s = gContents[{name, size, salt}];
  if (s.size() != size) {
    s.assign(size, '\0');
    for (size_t i = 0; i < size; ++i) s[i] = char(name[i % name.size()] + salt + (i / 4096));
  }
  return s;
}
void forgetContents() { gContents.clear(); }
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return "";
  std::string s(size_t(in.tellg()), '\0');
  in.seekg(0);
  in.read(s.data(), std::streamsize(s.size()));
  s.resize(size_t(in.gcount()));
  return s;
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

// The directory variant: "tree" with kTreeFolders folders of kTreeFiles small files each.
constexpr int kTreeFolders = 20, kTreeFiles = 150;
std::string treeFile(int d, int f) { return "tree/d" + std::to_string(d) + "/f" + std::to_string(f) + ".txt"; }
void fillTree(const std::string& src, const std::string& dst) {
  std::system(("rm -rf " + src + "/tree " + dst + "/tree").c_str());
  mkdir((src + "/tree").c_str(), 0755);
  for (int d = 0; d < kTreeFolders; ++d) {
    mkdir((src + "/tree/d" + std::to_string(d)).c_str(), 0755);
    for (int f = 0; f < kTreeFiles; ++f) writeAll(src + "/" + treeFile(d, f), content(treeFile(d, f), 200 + f, 'n'));
  }
}
// Every file whole in the source or the target (or both), none lost, nothing cut under its name.
std::string checkTree(const std::string& src, const std::string& dst) {
  for (int d = 0; d < kTreeFolders; ++d) {
    for (int f = 0; f < kTreeFiles; ++f) {
      const std::string rel = treeFile(d, f), fresh = content(rel, 200 + f, 'n');
      const bool inSource = access((src + "/" + rel).c_str(), F_OK) == 0;
      const bool inTarget = access((dst + "/" + rel).c_str(), F_OK) == 0;
      if (inSource && readAll(src + "/" + rel) != fresh) return rel + ": the source is not whole";
      if (inTarget && readAll(dst + "/" + rel) != fresh) return rel + ": a partial file under the target's name";
      if (!inSource && !inTarget) return rel + ": lost";
    }
    for (const std::string& n : listNames(dst + "/tree/d" + std::to_string(d)))
      if (!isTempName(n) && n.rfind('f', 0) != 0) return n + ": an unknown name";
  }
  return "";
}

// The old archive the archive variant writes over.
const std::string kOldArchive = "an old archive that must survive";

// The engine variants: the source files (and for extract their archive, made once with the real
// tool, stored), the older files or the old archive in the target.
void fillEngine(const std::string& src, const std::string& dst, const Variant& v) {
  std::system(("rm -rf " + dst + " && mkdir -p " + dst).c_str());
  // The source holds this variant's files only (the tmpfs has room for one set).
  const std::string keep = v.engine == 1 ? "files.7z" : "big.bin";
  if (access((src + "/" + keep).c_str(), F_OK) != 0) std::system(("rm -rf " + src + "/*").c_str());
  if (v.engine >= 2) {
    writeAll(dst + (v.engine == 2 ? "/out.7z" : "/out.exe"), kOldArchive);
    if (access((src + "/big.bin").c_str(), F_OK) == 0) return;
    for (const auto& [name, size] : fileSet(v)) writeAll(src + "/" + name, content(name, size, 'n'));
    return;
  }
  for (const auto& [name, size] : fileSet(v)) writeAll(dst + "/" + name, content(name, size / 2 + 1, 'o'));
  if (access((src + "/files.7z").c_str(), F_OK) == 0) return;
  // Made on the disk beside the target: the tmpfs holds the archive only.
  const std::string made = dst + "/../made";
  mkdir(made.c_str(), 0755);
  for (const auto& [name, size] : fileSet(v)) writeAll(made + "/" + name, content(name, size, 'n'));
  std::system(("cd " + made + " && 7z a -bd -bso0 -mx0 " + src + "/files.7z . >/dev/null && rm -rf " + made).c_str());
}

void fill(const std::string& src, const std::string& dst, const Variant& v) {
  if (v.engine) return fillEngine(src, dst, v);
  if (v.tree) return fillTree(src, dst);
  std::system(("rm -rf " + src + "/tree " + dst + "/tree").c_str());
  for (const std::string& n : listNames(src)) unlink((src + "/" + n).c_str());
  for (const std::string& n : listNames(dst)) unlink((dst + "/" + n).c_str());
  for (const auto& [name, size] : fileSet(v)) {
    writeAll(src + "/" + name, content(name, size, 'n'));
    if (v.replace) writeAll(dst + "/" + name, content(name, size / 2 + 1, 'o'));
  }
}

// The child: the tagged operation over every file of S:\ into D:\ (a rename: within S:\),
// headless; a run to its end checks that the model equals the disk.
int child(const std::string& src, const std::string& dst, const Variant& v) {
  setenv("QDRDRIVES", ("S=" + src + ";D=" + dst).c_str(), 1);
  setenv("QDR_AUTODRIVES", "0", 1);
  drvReloadTable();
  conHeadlessReset(100, 30);
  if (v.engine == 1) {
    const WCHAR* all[] = {u"*"};
    return szExtractItems(u"S:\\files.7z", u"D:\\", 1, all, 1) == 0 ? 0 : 4;
  }
  if (v.engine == 2) {
    std::vector<std::u16string> sources;
    std::vector<std::u16string> names;
    for (const auto& f : fileSet(v)) {
      sources.push_back(u"S:\\" + utf8ToWide(f.first));
      names.push_back(utf8ToWide(f.first));
    }
    std::vector<ARCADDITEM> items;
    for (size_t i = 0; i < sources.size(); ++i) items.push_back({sources[i].c_str(), names[i].c_str()});
    DWORD unreadable = 0;
    return szArchiveFiles(u"D:\\out.7z", u"7Z", 1, nullptr, nullptr, items.data(), DWORD(items.size()),
                          &unreadable) == 0 && unreadable == 0
               ? 0
               : 4;
  }
  if (v.engine == 3) {
    // The ARCHIVE command's exe format over the tagged files of S:\, answering Yes to the
    // replace question.
    DISKINFO* pdi = nullptr;
    if (AddVolume(u'S', 1, &pdi, 1) != 0 || !LogVolume(0)) return 3;
    gView.psi = pdi->psiRoot;
    gaPane[0].fInFileWindow = 1;
    gaUiPane[0].viewMode = VIEW_DIRECTORY;
    BuildDirFileList(FALSE);
    for (LONG i = 0; i < gView.count; ++i) TagEntry(nullptr, i);
    gfTaggedOperation = 1;
    gArcFormat = ARC_FORMAT_SFX;
    if (!arcFindSfxModule()) return 3;
    kbdPushKey(u'y');
    return ArchiveWithEngine(u"D:\\out.exe", ARC_PATHS_NONE, 0, 1, 0).isDone() ? 0 : 4;
  }
  if (v.graft) {
    // Alt+G on S:\tree with D:\ typed; a copy a killed run left stands in the way of another graft,
    // which refuses it, so a run after a kill has nothing left to do.
    if (access((src + "/tree").c_str(), F_OK) != 0 || access((dst + "/tree").c_str(), F_OK) == 0) return 0;
    DISKINFO* pdi = nullptr;
    if (AddVolume(u'S', 1, &pdi, 1) != 0 || !LogVolume(0)) return 3;
    gView.psi = FindNodeByPath(u"S:\\tree", nullptr, 1);
    if (!gView.psi) return 3;
    const std::u16string typed = u"D:\\\r";
    for (auto c = typed.rbegin(); c != typed.rend(); ++c) kbdPushKey(*c);
    LONG first = 0;
    WORD row = 2, column = 0;
    if (!GraftBranchCommand(gView.psi, &first, &row, &column, 0).isDone()) return 4;
    return access((src + "/tree").c_str(), F_OK) == 0 && !listNames(src + "/tree").empty() ? 4 : 0;
  }
  if (v.tree) {
    // The directory move's transfer; a run after a kill merges into what the first one moved.
    if (access((src + "/tree").c_str(), F_OK) != 0) return 0;
    // Nothing shows the bytes and nothing asks: the run is killed on the way.
    struct Quiet final : TransferReport {
      void bytesCopied(LONGLONG) override {}
      bool stopAsked() override { return false; }
    } quiet;
    return TransferDirectory(true, u"S:\\tree", u"D:\\", quiet) ? 4 : 0;
  }
  DISKINFO* pdi = nullptr;
  if (AddVolume(u'S', 1, &pdi, 1) != 0 || !LogVolume(0)) return 3;
  gView.psi = pdi->psiRoot;
  gaPane[0].fInFileWindow = 1;
  gaUiPane[0].viewMode = VIEW_DIRECTORY;
  BuildDirFileList(FALSE);
  for (LONG i = 0; i < gView.count; ++i) TagEntry(nullptr, i);
  gfTaggedOperation = 1;
  COPYSTATE state;
  state.policy = 'Y';
  // As the tagged move runs them: copies across file systems in a batch whose sources go after
  // one flush.
  if (v.move) qioBeginMoveBatch();
  for (LONG i = 0; i < gView.count; ++i) {
    const ENTRYHEAD* entry = gView.list->apEntries[i];
    WCHAR name[MAX_NAME_CHARS + 1];
    GetEntryDisplayName(name, entry);
    int moved = 0, confirm = 0;
    KEYCODE redraw = 0;
    BYTE force = 0;
    const std::u16string upperName = ChangeNameCase(name, 1, 1);
    const StepAnswer r =
        v.caseRename ? (upperName != name ? RenameOneEntry(i, upperName.c_str(), &confirm, &force, 0).answer : StepAnswer::Done)
        : v.move     ? MoveOneFile(i, u"D:\\", name, name, state, &moved, nullptr, nullptr).answer
                     : CopyOneFile(i, u"D:\\", name, name, state, &redraw).answer;
    if (r != StepAnswer::Done) return 4;
    if (moved && (i >= gView.count || gView.list->apEntries[i] != entry)) --i;  // the entry left the list
  }
  if (v.move && !qioEndMoveBatch().empty()) return 5;
  if (auto same = testing_fs::ModelMatchesDisk(pdi); !same) {
    std::printf("the model differs from the disk: %s\n", same.message());
    return 5;
  }
  return 0;
}

// The name a change of case alone on FAT through FUSE passes through: that file system cannot
// rename a file over its other spelling without losing its data, so the rename takes two steps,
// and a kill between them leaves the file under this name.
std::string detourOf(const std::string& name) { return upper(name) + "$"; }

// After a kill during the renames: exactly one name of each file holds the whole file: one of
// the two spellings, or the detour between them.
std::string checkRenamed(const std::string& dir, const Variant& v) {
  const std::set<std::string> present = listNames(dir);
  std::set<std::string> known;
  for (const auto& [name, size] : fileSet(v)) {
    const std::string big = upper(name), detour = detourOf(name);
    known.insert({name, big, detour});
    const int names = int(present.count(name)) + int(present.count(big)) + int(present.count(detour));
    if (names == 0) return name + ": lost";
    if (names > 1) return name + ": under two names";
    const std::string& at = present.count(name) ? name : present.count(big) ? big : detour;
    if (readAll(dir + "/" + at) != content(name, size, 'n')) return name + ": not whole";
  }
  for (const std::string& n : present)
    if (!known.count(n) && !isTempName(n)) return dir + "/" + n + ": an unknown name";
  return "";
}

// The checks after a kill: "" when every file is whole somewhere and only temporary names are
// left, else what is wrong.
// The archive variant: the old archive byte for byte, or a new one the real tool tests whole; a
// leftover "out.7z.qtmp" is the only other name (the next run removes it first).
std::string checkArchive(const std::string& dst) {
  const std::string archive = readAll(dst + "/out.7z");
  if (archive != kOldArchive &&
      std::system(("7z t -bd -bso0 -bse0 " + dst + "/out.7z >/dev/null 2>&1").c_str()) != 0)
    return "out.7z is neither the old archive nor a whole new one";
  for (const std::string& n : listNames(dst))
    if (n != "out.7z" && n != "out.7z.qtmp") return dst + "/" + n + ": an unknown name";
  return "";
}

// The sfx variant: the old file byte for byte, or the module followed by a 7z archive the real
// tool tests whole; the temporary names the next run removes first are the only others.
std::string checkSfx(const std::string& dst) {
  const std::string program = readAll(dst + "/out.exe");
  if (program != kOldArchive) {
    const std::string module = readAll("/usr/lib/p7zip/7zCon.sfx");
    if (program.compare(0, module.size(), module) != 0) return "out.exe does not begin with the module";
    writeAll(dst + "/../tail.7z", program.substr(module.size()));
    std::string tested;
    if (!procRunCapture({"7z", "t", "-bd", "-bso0", "-bse0", dst + "/../tail.7z"}, 60000, tested))
      return "out.exe is neither the old file nor the module and a whole archive";
  }
  for (const std::string& n : listNames(dst))
    if (n != "out.exe" && n != "out.exe.qtmp" && n != "out.exe.7z.$$$" && n != "out.exe.7z.$$$.qtmp")
      return dst + "/" + n + ": an unknown name";
  return "";
}

std::string check(const std::string& src, const std::string& dst, const Variant& v) {
  if (v.engine == 2) return checkArchive(dst);
  if (v.engine == 3) return checkSfx(dst);
  if (v.caseRename) return checkRenamed(src, v);
  if (v.tree) return checkTree(src, dst);
  for (const auto& [name, size] : fileSet(v)) {
    const std::string &fresh = content(name, size, 'n'), &old = content(name, size / 2 + 1, 'o');
    if (v.engine) {
      const std::string t = readAll(dst + "/" + name);
      if (t != fresh && t != old) return name + ": neither the old file nor the whole new one";
      continue;
    }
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
  std::set<std::string> known = {"files.7z"};
  for (const auto& f : fileSet(v)) known.insert(f.first);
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
  int part = 0, parts = 1;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--seconds" && i + 1 < argc) seconds = std::atof(argv[++i]);
    else if (a == "--seed" && i + 1 < argc) seed = unsigned(std::strtoul(argv[++i], nullptr, 10));
    else if (a == "--variant" && i + 1 < argc) {
      const std::string want = argv[++i];
      for (const Variant& v : kVariants)
        if (want == v.name) chosen.push_back(&v);
    } else if (a == "--part" && i + 1 < argc) {
      if (std::sscanf(argv[++i], "%d/%d", &part, &parts) != 2 || parts < 1 || part < 0 || part >= parts) {
        std::fprintf(stderr, "killharness: --part wants I/N with 0 <= I < N\n");
        return 2;
      }
    }
  }
  if (chosen.empty())
    for (const Variant& v : kVariants) chosen.push_back(&v);
  std::vector<const Variant*> mine;
  for (size_t i = part; i < chosen.size(); i += parts) mine.push_back(chosen[i]);
  chosen = mine;
  const std::string partArg = parts > 1 ? " --part " + std::to_string(part) + "/" + std::to_string(parts) : "";
  std::printf("killharness: seed %u (replay with --seed %u%s)\n", seed, seed, partArg.c_str());
  testing_fs::TempTree root;
  if (root.path().empty()) return 1;
  const std::string dst = root / "dst";
  mkdir(dst.c_str(), 0755);
  // The source on a tmpfs of its own where the machine allows, so that a move copies.
  const bool tmpfs = root.mountFs("src", "tmpfs", "size=256m");
  if (!tmpfs) mkdir((root / "src").c_str(), 0755);
  std::printf("killharness: source on %s\n", tmpfs ? "a tmpfs" : "the same disk (no mount namespace)");
  std::string fatForm, why;
  std::mt19937 random(seed);
  int failures = 0;
  for (const Variant* v : chosen) {
    forgetContents();  // the last variant's
    if (v->caseRename && fatForm.empty() && (fatForm = root.mountImage("fat", "vfat", 16, why)).empty()) {
      std::printf("%s: passed over: no FAT image here (%s)\n", v->name, why.c_str());
      continue;
    }
    if (v->caseRename) std::printf("%s: a FAT image mounted by %s\n", v->name, fatForm.c_str());
    const std::string src = root / (v->caseRename ? "fat" : "src");
    fill(src, dst, *v);
    const auto begin = std::chrono::steady_clock::now();
    if (runChild(src, dst, *v, std::chrono::microseconds(-1)) != 0) {
      std::printf("%s: the operation does not run\n", v->name);
      ++failures;
      continue;
    }
    const auto full = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begin);
    int trials = 0, detoured = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds * v->share);
    while (std::chrono::steady_clock::now() < deadline && failures == 0) {
      fill(src, dst, *v);
      const auto at = std::chrono::microseconds(std::uniform_int_distribution<long long>(0, full.count())(random));
      runChild(src, dst, *v, at);
      ++trials;
      std::string wrong = check(src, dst, *v);
      // What the killed run left beside its target: the second run never removes a file it did
      // not make, so a temporary file of the killed run's stays (an archive's "<name>.qtmp").
      const std::string finalDir = v->caseRename ? src : dst;
      const std::set<std::string> afterKill = listNames(finalDir);
      if (wrong.empty() && runChild(src, dst, *v, std::chrono::microseconds(-1)) != 0) wrong = "the second run fails";
      if (wrong.empty()) {
        // Every file under its final name, whole; no temporary name of the second run's left.
        const std::set<std::string> present = listNames(finalDir);
        std::set<std::string> added;
        for (const std::string& n : present)
          if (!afterKill.count(n)) added.insert(n);
        for (const std::string& n : added)
          if (isTempName(n)) wrong = "a temporary name the second run left: " + n;
        const auto addedOnly = [&](const char* target) { return added.empty() || (added.size() == 1 && added.count(target)); };
        if (v->engine == 2) {
          if (readAll(dst + "/out.7z") == kOldArchive || !checkArchive(dst).empty() || !addedOnly("out.7z"))
            wrong = "the second run left no whole new archive, or left temporary files";
        } else if (v->engine == 3) {
          if (readAll(dst + "/out.exe") == kOldArchive || !checkSfx(dst).empty() || !addedOnly("out.exe"))
            wrong = "the second run left no whole new program, or left temporary files";
        } else if (v->tree) {
          // A graft killed after its copy began leaves the copy, which the next graft refuses to
          // overwrite: the files stay whole on one side or both.
          if (!v->graft && access((src + "/tree").c_str(), F_OK) == 0) wrong = "the source folder stays after the second run";
          if (wrong.empty()) wrong = checkTree(src, dst);
        } else {
          for (const auto& [name, size] : fileSet(*v)) {
            std::string finalName = v->caseRename ? upper(name) : name;
            if (v->caseRename && !present.count(finalName) && present.count(detourOf(name))) {
              finalName = detourOf(name);  // the second run does not know the detour
              ++detoured;
            }
            if (!present.count(finalName) || readAll(finalDir + "/" + finalName) != content(name, size, 'n'))
              wrong = finalName + ": not whole after the second run";
          }
        }
      }
      if (!wrong.empty()) {
        std::printf("%s: trial %d, killed after %lld us: %s\n", v->name, trials, (long long)at.count(), wrong.c_str());
        ++failures;
      }
    }
    std::printf("%s: %d trials, a whole run takes %lld ms\n", v->name, trials, (long long)(full.count() / 1000));
    if (detoured) std::printf("%s: %d files left under the detour name by a kill\n", v->name, detoured);
  }
  return failures ? 1 : 0;
}
