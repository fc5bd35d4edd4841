// Extraction from archives through every back-end: the shipped definitions with the machine's own
// archivers, a stand-in archiver that records its arguments, and the safety of the private folder
// against hostile archives (the engine, the stand-in RAR and ZIP libraries, unzip, 7z, unrar-free).
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "archive/archive_support.h"
#include "archive/archiver.h"
#include "archive/listparse.h"
#include "archive/openarchive.h"
#include "archive/password.h"
#include "archive/rarlib.h"
#include "archive/szengine.h"
#include "archive/szextract.h"
#include "archive/szread.h"
#include "archive/unziplib.h"
#include "commands/archiverun.h"
#include "commands/arcextract.h"
#include "common/console_ui_support.h"
#include "launch_support.h"
#include "platform/spawn.h"
#include "platform/winerror.h"
#include "ui/keys.h"
#include "ui/hooks.h"

using testing_fs::readFile;
using testing_fs::writeFile;

namespace {

// Writes a zip with python's zipfile: entries "name=content", "name@target" for a link; "!" in
// front of a content spoils its CRC.
// Writes zips with python's zipfile, one per group of arguments ("--" between groups): the
// archive's name, then entries "name=content" or "name@target" for a link; "!" in front of a
// content spoils its CRC, "*n" stands for n bytes of 'x'.
const char kMakeZip[] = R"(import sys, zipfile
def make(name, *entries):
    z = zipfile.ZipFile(name, 'w')
    for a in entries:
        if '@' in a:
            n, t = a.split('@', 1); i = zipfile.ZipInfo(n); i.external_attr = 0o120777 << 16; i.create_system = 3
            z.writestr(i, t)
        else:
            n, c = a.split('=', 1); z.writestr(n, 'x' * int(c[1:]) if c.startswith('*') else c.lstrip('!'))
    z.close()
    d = bytearray(open(name, 'rb').read())
    for a in entries:
        if '=' in a and a.split('=', 1)[1].startswith('!'):
            c = a.split('=', 1)[1].lstrip('!').encode(); at = d.find(c); d[at] ^= 0xFF
    open(name, 'wb').write(bytes(d))
group = []
for a in sys.argv[1:] + ['--']:
    if a == '--':
        if group: make(*group)
        group = []
    else:
        group.append(a)
)";

// Writes stored RAR 2.9 archives, grouped as above: "!" spoils the CRC and cuts the data short
// (unrar-free checks no CRC of a stored entry).
const char kMakeRar[] = R"(import sys, struct, zlib
def blk(t, f, b):
    r = bytes([t]) + struct.pack('<HH', f, 7 + len(b)) + b
    return struct.pack('<H', zlib.crc32(r) & 0xffff) + r
def ent(n, c):
    bad = c.startswith('!'); c = ('x' * int(c[1:]) if c.startswith('*') else c.lstrip('!')).encode(); n = n.encode()
    crc = zlib.crc32(c) ^ (1 if bad else 0)
    b = struct.pack('<IIBIIBBHI', len(c) + (4096 if bad else 0), len(c), 3, crc, 0x3e5c69a3, 20, 0x30, len(n), 0x81A40020)
    return blk(0x74, 0x8000, b + n) + c
def make(name, *entries):
    out = b'Rar!\x1a\x07\x00' + blk(0x73, 0, bytes(6))
    for a in entries:
        if '=' in a:  # no links in this form
            n, c = a.split('=', 1); out += ent(n, c)
    open(name, 'wb').write(out + blk(0x7b, 0x4000, b''))
group = []
for a in sys.argv[1:] + ['--']:
    if a == '--':
        if group: make(*group)
        group = []
    else:
        group.append(a)
)";

class ArcExtract : public LaunchTest {
 protected:
  void SetUp() override {
    LaunchTest::SetUp();
    if (IsSkipped()) return;
    writeFile(tree.path() + "/mkzip.py", kMakeZip);
    writeFile(tree.path() + "/mkrar.py", kMakeRar);
    int code = 0;
    defs = LoadArchiverDefinitionsFrom(hostToDrivePath(std::string(QDR_SOURCE_DIR) + "/data/ARCHIVER.RO2").c_str(), &code);
    ASSERT_TRUE(defs);
    mkdir(host("out").c_str(), 0755);
    mkdir(host("outside").c_str(), 0755);
    writeFile(host("outside/keep.txt"), "outside");
    ClearArchivePassword();
    gfArchiveEncrypted = 0;
    gfArchiveMultiVolume = 0;
  }
  void TearDown() override {
    FreeArchiverList(defs);
    gOpenArchive.pArchiver = nullptr;
    ClearArchivePassword();
    gfArchiveEncrypted = 0;
    gfArchiveMultiVolume = 0;
    LaunchTest::TearDown();
  }
  std::string host(const std::string& rel) const { return tree.path() + "/" + rel; }
  // The definition whose name begins with `name`.
  ARCHIVERDEF* def(const char16_t* name) {
    for (ARCHIVERDEF* d = defs; d; d = d->pNext)
      if (d->pszName.rfind(name, 0) == 0) return d;
    return nullptr;
  }
  void openArchive(const std::string& rel, ARCHIVERDEF* d) {
    wcscpy(gOpenArchive.szPath, hostToDrivePath(host(rel)).c_str());
    gOpenArchive.pArchiver = d;
  }
  ARCEXTRACTOUTCOME extract(ArcBackEnd backEnd, std::vector<ARCENTRY> entries, int withPaths,
                            const char* dest = "out") {
    ARCEXTRACTJOB job;
    job.backEnd = backEnd;
    job.def = gOpenArchive.pArchiver;
    job.withPaths = withPaths;
    job.destination = hostToDrivePath(host(dest));
    return ExtractArchiveEntries(job, entries);
  }
  // Every path below a folder of the tree with its content (a link as "->target"). Walked here,
  // not by a shell: each fork of this process is slow.
  std::map<std::string, std::string> snapshot(const std::string& rel) const {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(host(rel))) {
      const std::string p = e.path().string();
      if (e.is_symlink()) out[p] = "->" + fs::read_symlink(e.path()).string();
      else out[p] = e.is_regular_file() ? readFile(p) : "<dir>";
    }
    return out;
  }
  // Whether a private folder ("qt$...") is left below a folder of the tree.
  bool privateFolderLeft(const std::string& rel) const {
    for (const auto& [path, content] : snapshot(rel))
      if (path.find("/qt$") != std::string::npos) return true;
    return false;
  }
  // Empties a folder of the tree.
  void empty(const std::string& rel) const {
    for (const auto& e : std::filesystem::directory_iterator(host(rel))) std::filesystem::remove_all(e.path());
  }
  ARCHIVERDEF* defs = nullptr;
};

ARCENTRY entry(const char16_t* path, const char16_t* target = nullptr) {
  return ARCENTRY{path, target ? target : path, 0};
}

// The shipped definitions, each with its own archiver, take one entry out of a folder of a real
// archive, with and without its folders, and agree with the archive's own bytes.
TEST_F(ArcExtract, ShippedDefinitionsExtractRealArchives) {
  const struct {
    const char* program;
    const char16_t* def;
    const char* make;  // shell command in the tree making "x.<ext>" from src/
    const char* archive;
  } kCases[] = {
      {"unzip", u"Info-ZIP", "cd src && zip -q -r ../x.zip a.txt sub", "x.zip"},
      {"7z", u"7-Zip 7z", "cd src && 7z a -bd ../x.7z a.txt sub", "x.7z"},
      {"7z", u"7-Zip zip", "cd src && 7z a -bd -tzip ../x.zip a.txt sub", "x.zip"},
      {"arj", u"Arj", "cd src && arj a -r ../x.arj a.txt 'sub/b c.txt'", "x.arj"},
      {"unrar-free", u"RAR", "python3 mkrar.py x.rar 'a.txt=hello' 'sub/b c.txt=world wide'", "x.rar"},
      {"cabextract", u"Cabinet", "cd src && gcab -c ../x.cab a.txt 'sub/b c.txt'", "x.cab"},
      {"lhasa", u"LHA", "", "x.lzh"},
  };
  for (const auto& c : kCases) {
    if (!testing_arc::have(c.program)) continue;
    SCOPED_TRACE(c.archive + std::string(" ") + c.program);
    testing_arc::run(tree.path(), "rm -rf src x.* out/* && mkdir -p src/sub && printf hello > src/a.txt && printf 'world wide' > 'src/sub/b c.txt'");
    if (c.make[0]) testing_arc::run(tree.path(), c.make);
    else writeFile(host(c.archive), testing_arc::storedLzh());
    const bool lzh = !c.make[0];  // the stored archive's second file is "sub/b c.bin" with "world!"
    openArchive(c.archive, def(c.def));
    ASSERT_TRUE(gOpenArchive.pArchiver);
    const char16_t* inner = lzh ? u"sub/b c.bin" : u"sub/b c.txt";
    ARCEXTRACTOUTCOME flat = extract(ArcBackEnd::Program, {entry(inner, u"renamed.txt")}, 0);
    EXPECT_EQ(0, flat.result) << (flat.refused.empty() ? 0 : flat.refused[0].second);
    EXPECT_EQ(lzh ? "world!" : "world wide", readFile(host("out/renamed.txt")));
    ARCEXTRACTOUTCOME deep = extract(ArcBackEnd::Program, {entry(inner, u"sub\\b c.txt"), entry(u"a.txt")}, 1);
    EXPECT_EQ(0, deep.result);
    EXPECT_EQ(2u, deep.written.size()) << (deep.refused.empty() ? 0 : deep.refused[0].second);
    EXPECT_EQ(lzh ? "world!" : "world wide", readFile(host("out/sub/b c.txt")));
    EXPECT_EQ("hello", readFile(host("out/a.txt")));
    // Nothing of the private folders stays.
    EXPECT_FALSE(privateFolderLeft("out"));
  }
}

// The archive path and the entry path reach the archiver as one argument each, whatever they
// hold; the password of a glued switch is one word with it; the run's folder is a private one
// inside the destination.
TEST_F(ArcExtract, AStandInArchiverGetsEachPathAsOneArgument) {
  symlink(argvdump().c_str(), (tree.path() + "/bin/fakearc").c_str());
  const char16_t* kNames[] = {u"with blank.txt", u"quote\"s'.txt", u"$(x).txt", u"semi;colon.txt", u"a&b.txt",
                              u"new\nline.txt"};
  ARCHIVERDEF d;
  d.pszName = u"Fake [LFN]";
  d.pszType = u"FAK";
  d.pszExtract = u"fakearc 'x -e' \"-y\"";
  mkdir(host("arc dir $(x);&").c_str(), 0755);
  writeFile(host("arc dir $(x);&/a b.fak"), "");
  openArchive("arc dir $(x);&/a b.fak", &d);
  for (const char16_t* name : kNames) {
    ARCEXTRACTOUTCOME out = extract(ArcBackEnd::Program, {entry(name)}, 0);
    EXPECT_EQ(0, out.result);
    EXPECT_EQ(1u, out.refused.size());  // the stand-in writes nothing: reported, nothing moved
  }
  const auto recorded = calls();
  ASSERT_EQ(std::size(kNames), recorded.size());
  for (size_t i = 0; i < recorded.size(); ++i) {
    ASSERT_EQ(4u, recorded[i].args.size());
    EXPECT_EQ("x -e", recorded[i].args[0]);
    EXPECT_EQ("-y", recorded[i].args[1]);
    EXPECT_EQ(host("arc dir $(x);&/a b.fak"), recorded[i].args[2]);
    EXPECT_EQ(wideToUtf8(kNames[i]), recorded[i].args[3]);
    EXPECT_EQ(0u, recorded[i].folder.rfind(host("out/qt$"), 0)) << recorded[i].folder;
  }
  // A password switch of the 7-Zip form is glued to the password.
  d.pszName = u"7-Zip stand-in";
  wcscpy(gszArchivePassword, u"p w");
  gfArchiveEncrypted = 1;
  (void)extract(ArcBackEnd::Program, {entry(u"a.txt")}, 0);
  ASSERT_EQ(std::size(kNames) + 1, calls().size());
  EXPECT_EQ("-pp w", calls().back().args[2]);
  // An entry that would read as an option is never handed over.
  ARCEXTRACTOUTCOME option = extract(ArcBackEnd::Program, {entry(u"-d.txt")}, 0);
  EXPECT_EQ(ERROR_INVALID_PARAMETER, option.refused.at(0).second);
  EXPECT_EQ(std::size(kNames) + 1, calls().size());
}

TEST_F(ArcExtract, CommandLinesThatCannotBeSplitAreNotRun) {
  symlink(argvdump().c_str(), (tree.path() + "/bin/fakearc").c_str());
  const struct {
    const char16_t* line;
    DWORD want;
  } kCases[] = {
      {u"", ERROR_INVALID_PARAMETER},
      {u"fakearc 'open", ERROR_INVALID_PARAMETER},
      {u"fakearc x > out", ERROR_INVALID_PARAMETER},
      {u"nosuchprogram -x", ERROR_FILE_NOT_FOUND},
      {u"fakearc.v2 e", ERROR_FILE_NOT_FOUND},  // a '.' no longer ends the program word
      {u"fakearc e -y", 0},
  };
  for (const auto& c : kCases) {
    ARCHIVERRUN run;
    run.line = c.line;
    std::vector<std::string> argv;
    std::string program;
    EXPECT_EQ(c.want, ArchiverArgv(run, argv, program)) << wideToUtf8(c.line);
  }
}

// The engine's road as the archive window takes it: each entry with the name and attributes the
// window reads for it, and every file comes out under its own bytes with the mode the archive
// holds, a read-only one too.
TEST_F(ArcExtract, EngineFilesComeOutWithTheirNamesAndModes) {
  if (szLoadEngine() != 0 || !testing_arc::have("7z")) GTEST_SKIP() << "needs p7zip-full";
  const struct {
    const char* name;
    mode_t mode;
  } kFiles[] = {{"plain", 0644},  {"bad\xFF\xFE", 0755}, {"line\nbreak", 0600},
                {"what?*", 0444}, {"-lead", 0644},        {"na\xC3\xAFve", 0700}};
  mkdir(host("src").c_str(), 0755);
  std::vector<std::string> names;
  for (const auto& f : kFiles) {
    writeFile(host("src/") + f.name, f.name);
    ASSERT_EQ(0, chmod((host("src/") + f.name).c_str(), f.mode));
    names.push_back(f.name);
  }
  // Info-ZIP marks no name as UTF-8; each tool stores the files by their names alone.
  const struct {
    const char* archive;
    std::vector<std::string> make;  // the archive's path and the files' follow
  } kArchives[] = {{"m.7z", {"7z", "a", "-bd"}}, {"m.zip", {"7z", "a", "-bd"}}, {"m.tar", {"7z", "a", "-bd"}},
                   {"info.zip", {"zip", "-qj"}}};
  for (const auto& [archive, make] : kArchives) {
    SCOPED_TRACE(archive);
    if (!testing_arc::have(make[0].c_str())) continue;
    std::vector<std::string> argv = make;
    argv.push_back(host(archive));
    for (const std::string& name : names) argv.push_back(host("src/") + name);
    std::string said;
    ASSERT_TRUE(procRunCapture(argv, 60000, said)) << said;
    openArchive(archive, nullptr);
    std::vector<ARCENTRY> entries;
    ARCOPENINFO info{};
    ASSERT_EQ(0, szOpenArchive(gOpenArchive.szPath, &info));
    for (DWORD i = 0; i < info.itemCount; ++i) {
      ARCITEM item;
      ASSERT_EQ(0, szReadItem(&item, nullptr, i));
      entries.push_back({item.name, item.name, item.attributes & 0xFFFF});
    }
    (void)szReaderClose(&info);
    empty("out");
    const ARCEXTRACTOUTCOME outcome = extract(ArcBackEnd::Engine, entries, 0);
    EXPECT_EQ(0, outcome.result);
    EXPECT_TRUE(outcome.refused.empty());
    for (const auto& f : kFiles) {
      struct stat st {};
      ASSERT_EQ(0, lstat(host("out/").append(f.name).c_str(), &st)) << f.name;
      EXPECT_EQ(f.mode, st.st_mode & 07777) << f.name;
      EXPECT_EQ(f.name, readFile(host("out/").append(f.name))) << f.name;
    }
  }
}

// Folders an extraction brings into the destination take the archive's modes (the owner's full
// access kept); a folder that stood keeps its own.
TEST_F(ArcExtract, FoldersBroughtInTakeTheArchivesModes) {
  if (szLoadEngine() != 0 || !testing_arc::have("tar")) GTEST_SKIP() << "needs p7zip-full";
  testing_arc::run(tree.path(), "mkdir -p m/new/deep m/old && printf a > m/new/deep/a && printf b > m/old/b && "
                                "chmod 0750 m/new && chmod 0510 m/new/deep && chmod 0705 m/old && "
                                "cd m && tar cf ../m.tar new old && mkdir -p ../out/old && chmod 0711 ../out/old");
  openArchive("m.tar", nullptr);
  const ARCEXTRACTOUTCOME out =
      extract(ArcBackEnd::Engine, {entry(u"new/deep/a", u"new\\deep\\a"), entry(u"old/b", u"old\\b")}, 1);
  EXPECT_EQ(0, out.result);
  EXPECT_EQ(2u, out.written.size());
  for (const auto& [folder, mode] : {std::pair{"out/new", 0750}, std::pair{"out/new/deep", 0710}, std::pair{"out/old", 0711}}) {
    struct stat st {};
    ASSERT_EQ(0, lstat(host(folder).c_str(), &st)) << folder;
    EXPECT_EQ(mode_t(mode), st.st_mode & 07777) << folder;
  }
  EXPECT_EQ("a", readFile(host("out/new/deep/a")));
  EXPECT_FALSE(privateFolderLeft("out"));
}

// The safety matrix: each back-end against each hostile case. Afterwards the old file in the
// destination holds its old text unless a whole new one replaced it, and nothing outside the
// destination changed.
TEST_F(ArcExtract, HostileArchivesChangeNothingOutsideTheDestination) {
  const bool engine = szLoadEngine() == 0;
  setenv("QDR_UNZIP_LIBRARY", (std::string(QDR_FAKELIB_DIR) + "/fakeunzip.so").c_str(), 1);
  setenv("QDR_UNRAR_LIBRARY", (std::string(QDR_FAKELIB_DIR) + "/fakeunrar.so").c_str(), 1);
  const bool zipLibrary = arcLoadUnzip() == 0, rarLibrary = arcLoadUnrar() == 0;
  const bool tmpfs = tree.mountFs("small", "tmpfs", "size=64k");

  enum Kind { Zip, Rar, Fake };
  const struct {
    const char* name;
    ArcBackEnd backEnd;
    Kind kind;
    const char16_t* def;  // the program's definition
    bool usable;
  } kBackEnds[] = {
      {"engine", ArcBackEnd::Engine, Zip, u"", engine},
      {"ZIP library", ArcBackEnd::ZipLibrary, Fake, u"", zipLibrary},
      {"RAR library", ArcBackEnd::RarLibrary, Fake, u"", rarLibrary},
      {"unzip", ArcBackEnd::Program, Zip, u"Info-ZIP", testing_arc::have("unzip")},
      {"7z", ArcBackEnd::Program, Zip, u"7-Zip zip", testing_arc::have("7z")},
      {"unrar-free", ArcBackEnd::Program, Rar, u"RAR", testing_arc::have("unrar-free")},
  };
  const struct {
    const char* name;
    std::vector<std::string> entries;  // "name=content" ("!" spoils it), "name@link target"
    std::vector<std::pair<std::u16string, std::u16string>> taken;  // entry, target
    int withPaths;
    const char* dest;
    bool replaces;  // a whole new a.txt may replace the old one
    bool esc;
  } kCases[] = {
      {"replace then fail", {"a.txt=!new text"}, {{u"a.txt", u"a.txt"}}, 0, "out", false, false},
      {"dot dot", {"../outside/keep.txt=evil", "a.txt=new"}, {{u"../outside/keep.txt", u"..\\outside\\keep.txt"}}, 1, "out", false, false},
      {"absolute", {"/tmp/abs-evil.txt=evil"}, {{u"/tmp/abs-evil.txt", u"tmp\\abs-evil.txt"}}, 1, "out", false, false},
      {"link in the destination", {"lnk/keep.txt=evil"}, {{u"lnk/keep.txt", u"lnk\\keep.txt"}}, 1, "out", false, false},
      {"through a link entry", {"ln@../outside", "ln/keep.txt=evil"}, {{u"ln", u"ln"}, {u"ln/keep.txt", u"ln\\keep.txt"}}, 1, "out", false, false},
      {"full disk", {"a.txt=*204800"}, {{u"a.txt", u"a.txt"}}, 0, "small", false, false},
      {"Esc", {"a.txt=new"}, {{u"a.txt", u"a.txt"}}, 0, "out", false, true},
      {"whole replace", {"a.txt=new"}, {{u"a.txt", u"a.txt"}}, 0, "out", true, false},
  };
  // Every case's archive in each form, made before the runs (one python run per form).
  std::string zips, rars;
  for (size_t i = 0; i < std::size(kCases); ++i) {
    std::string fake = "FAKEARC 0 secret\n", words;
    for (const std::string& e : kCases[i].entries) {
      words += " '" + e + "'";
      const size_t eq = e.find('=');
      if (eq == std::string::npos) continue;  // the stand-in format has no links
      const std::string content = e.substr(eq + 1);
      const bool bad = content[0] == '!';
      const std::string data = content[0] == '*' ? std::string(std::stoul(content.substr(1)), 'x')
                               : bad              ? content.substr(1)
                                                  : content;
      fake += e.substr(0, eq) + "\t3\t20\t" + (bad ? "4" : "0") + "\t3e5c69a3\t\t-\t" + data + "\n";
    }
    const std::string n = std::to_string(i);
    zips += " c" + n + ".zip" + words + " --";
    rars += " c" + n + ".rar" + words + " --";
    writeFile(host("c" + n + ".fak"), fake);
  }
  testing_arc::run(tree.path(), "python3 mkzip.py" + zips + " && python3 mkrar.py" + rars);
  for (size_t i = 0; i < std::size(kCases); ++i)
    for (const char* ext : {".zip", ".rar"}) ASSERT_EQ(0, access(host("c" + std::to_string(i) + ext).c_str(), F_OK));
  for (const auto& b : kBackEnds) {
    if (!b.usable) continue;
    for (const auto& c : kCases) {
      if (std::string(c.dest) == "small" && !tmpfs) continue;
      SCOPED_TRACE(std::string(b.name) + ": " + c.name);
      empty("out");
      if (tmpfs) empty("small");
      symlink("../outside", host("out/lnk").c_str());
      writeFile(host(std::string(c.dest) + "/a.txt"), "old");
      const std::string archive =
          "c" + std::to_string(&c - kCases) + (b.kind == Rar ? ".rar" : b.kind == Zip ? ".zip" : ".fak");
      openArchive(archive, b.def[0] ? def(b.def) : def(b.kind == Rar ? u"RAR" : u"7-Zip zip"));
      wcscpy(gszArchivePassword, u"wrong");
      std::vector<ARCENTRY> entries;
      for (const auto& [path, target] : c.taken) entries.push_back({path, target, 0});
      const auto outsideBefore = snapshot("outside");
      if (c.esc) queueKeyDown(VK_ESCAPE, 27);
      ARCEXTRACTOUTCOME out = extract(b.backEnd, entries, c.withPaths, c.dest);
      if (c.esc) {
        while (kbdPoll(1)) {
        }
      }
      EXPECT_EQ(outsideBefore, snapshot("outside"));
      EXPECT_NE(0, access("/tmp/abs-evil.txt", F_OK)) << "an absolute entry was written";
      const std::string now = readFile(host(std::string(c.dest) + "/a.txt"));
      if (c.replaces) {
        EXPECT_EQ("new", now) << out.result << " " << (out.refused.empty() ? 0 : out.refused[0].second);
      } else if (b.backEnd != ArcBackEnd::Engine || !c.esc) {
        EXPECT_EQ("old", now);
      } else {
        EXPECT_TRUE(now == "old" || now == "new") << now;
      }
      struct stat st;
      EXPECT_EQ(0, lstat(host("out/lnk").c_str(), &st));
      EXPECT_TRUE(S_ISLNK(st.st_mode));
      EXPECT_FALSE(privateFolderLeft(c.dest));
      if (!c.replaces && !c.esc) {
        EXPECT_TRUE(out.result != 0 || !out.refused.empty() || out.written.empty());
      }
    }
  }
}

}  // namespace

namespace {

// A background run: the archiver runs with its priority lowered (ours stays); its thread only
// waits, and the main thread shows the exit code at its next key read and deletes the list file.
TEST_F(ArcExtract, ABackgroundRunIsFinishedOnTheMainThread) {
  program("lowered", "awk '{print $19}' /proc/$$/stat > \"$1\"\nexit 3\n");
  writeFile(host("list"), "a.txt\n");
  ARCHIVERRUN run;
  run.line = u"lowered";
  run.words = {host("nice")};
  run.folder = hostToDrivePath(host("out"));
  run.listFile = hostToDrivePath(host("list"));
  errno = 0;
  const int ours = getpriority(PRIO_PROCESS, 0);
  EXPECT_EQ(CmdDone(), StartArchiverRun(run, 1));
  const int shown = answering(
      [&] {
        for (int i = 0; i < 1000 && access(host("list").c_str(), F_OK) == 0; ++i) {
          ArchiverRunFollowUp();
          usleep(10000);
        }
        return 0;
      },
      {{u"Archiver returned [3]", u"\r"}});
  EXPECT_EQ(0, shown);
  EXPECT_NE(0, access(host("list").c_str(), F_OK));
  // The system holds a niceness at 19 at most.
  EXPECT_EQ(std::to_string(std::min(ours + ARCHIVER_NICENESS, 19)) + "\n", readFile(host("nice")));
  EXPECT_EQ(ours, getpriority(PRIO_PROCESS, 0));
}

// The terminal takes a new size while a background run's error waits for its key: the rows the
// error covered come back as they stood, at the new bottom.
TEST_F(ArcExtract, ANewTerminalSizeWhileARunsErrorWaitsLeavesTheScreenWhole) {
  program("failing", "exit 3\n");
  writeFile(host("list"), "a.txt\n");
  ARCHIVERRUN run;
  run.line = u"failing";
  run.folder = hostToDrivePath(host("out"));
  run.listFile = hostToDrivePath(host("list"));
  markBottomRows();
  EXPECT_EQ(CmdDone(), StartArchiverRun(run, 1));
  whenShown(
      [&] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (access(host("list").c_str(), F_OK) == 0 && std::chrono::steady_clock::now() < end) {
          ArchiverRunFollowUp();
          std::this_thread::yield();
        }
        return 0;
      },
      gyMsg, u"Archiver returned [3]", [&] {
        conHeadlessResize(120, 36);
        type(u"\r");
      });
  ASSERT_EQ(36, gnRows);
  expectBottomRowsBack();
  EXPECT_EQ(-1, findRow(u"Archiver returned")) << "nothing of the error is left";
}

// The same while the error of a run in the foreground waits: the screen the run keeps comes back.
TEST_F(ArcExtract, ANewTerminalSizeWhileAForegroundRunWaitsLeavesTheScreenWhole) {
  program("failing", "exit 3\n");
  ARCHIVERRUN run;
  run.line = u"failing";
  run.folder = hostToDrivePath(host("out"));
  markBottomRows();
  whenShown([&] { return int(StartArchiverRun(run, 0).kind); }, gyMsg, u"Archiver returned", [&] {
    conHeadlessResize(120, 36);
    type(u"\r");
  });
  ASSERT_EQ(36, gnRows);
  expectBottomRowsBack();
  EXPECT_EQ(-1, findRow(u"Archiver returned")) << "nothing of the error is left";
}

}  // namespace
