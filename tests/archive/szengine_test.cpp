// The engine client on the real engine (Debian's 7z.so), archives made by the real tools in a
// fresh folder per test.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "archive/archive_support.h"
#include "archive/openarchive.h"
#include "archive/password.h"
#include "archive/szengine.h"
#include "archive/szextract.h"
#include "archive/szprogress.h"
#include "archive/szread.h"
#include "archive/szupdate.h"
#include "common/console_ui_support.h"
#include "common/screen_support.h"
#include "fs/qio.h"
#include "common/temptree.h"
#include "platform/dynlib.h"
#include "platform/time.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "ui/busy.h"
#include "ui/hooks.h"
#include "ui/progress.h"

using namespace testing_arc;
using testing_fs::readFile;
using testing_fs::TempTree;
using testing_fs::writeFile;

namespace {

bool engineInstalled() { return access("/usr/lib/p7zip/7z.so", R_OK) == 0; }

// ---- Streams over memory ----

struct StreamCase {
  const char* what;
  uint32_t length;
  uint32_t startAt;
  int64_t offset;
  uint32_t origin;
  uint64_t wantPosition;  // ~0: refused
  uint32_t wantAfter;     // the position afterwards
};
const StreamCase kSeeks[] = {
    {"to the end", 100, 5, 100, 0, 100, 100},
    {"past the end from the start", 100, 5, 101, 0, ~uint64_t(0), 5},
    {"before the start", 100, 5, -1, 0, ~uint64_t(0), 5},
    {"back from the end to the start", 100, 5, -100, 2, 0, 0},
    {"forward from the end", 100, 5, 1, 2, ~uint64_t(0), 5},
    {"relative within", 100, 50, -20, 1, 30, 30},
    {"relative past the end", 100, 50, 51, 1, ~uint64_t(0), 50},
    {"an unknown origin", 100, 5, 0, 3, ~uint64_t(0), 5},
};

TEST(SzStreams, MemorySeeksStayWithinTheBuffer) {
  for (const StreamCase& c : kSeeks) {
    std::string buffer(c.length, 'x');
    SZ_IN_MEM in;
    ASSERT_EQ(1, szInMemInit(&in, buffer.data(), c.length));
    uint64_t at = 0;
    (void)szInMemSeek(&in, c.startAt, 0, &at);
    EXPECT_EQ(SZ_S_OK, szInMemSeek(&in, c.offset, c.origin, &at)) << c.what;
    EXPECT_EQ(c.wantPosition, at) << c.what;
    EXPECT_EQ(c.wantAfter, in.cursor->position) << c.what;
    EXPECT_EQ(0u, szObjectRelease(&in));
    EXPECT_EQ(nullptr, in.table);
  }
}

TEST(SzStreams, ReadsAndWritesStopAtTheBuffersEnd) {
  const char data[] = "abcd";
  SZ_IN_MEM in;
  ASSERT_EQ(1, szInMemInit(&in, data, 4));
  uint64_t at = 0;
  (void)szInMemSeek(&in, 2, 0, &at);
  char got[10];
  uint32_t n = 99;
  EXPECT_EQ(SZ_S_OK, szInMemRead(&in, got, 10, &n));
  EXPECT_EQ(2u, n);
  EXPECT_EQ(SZ_S_OK, szInMemRead(&in, got, 10, &n));
  EXPECT_EQ(0u, n);
  szObjectRelease(&in);

  char room[8] = {};
  SZ_OUT_MEM out;
  ASSERT_EQ(1, szOutMemInit(&out, room, 8));
  (void)szOutMemSeek(&out, 5, 0, &at);
  EXPECT_EQ(SZ_S_OK, szOutMemWrite(&out, "12345", 5, &n));
  EXPECT_EQ(3u, n);
  EXPECT_EQ(SZ_E_FAIL, szOutMemWrite(&out, "6", 1, &n));
  EXPECT_EQ(0u, n);
  EXPECT_EQ(SZ_S_OK, szOutMemWrite(&out, "", 0, &n));
  EXPECT_EQ(SZ_E_FAIL, szOutMemSetSize(&out, 1));
  EXPECT_EQ(std::string("123"), std::string(room + 5, 3));
  szObjectRelease(&out);
}

TEST(SzStreams, StringsCrossTheBoundaryAsUtf32) {
  const std::u16string text = u"a\U0001F600\u00E9";
  EXPECT_EQ(std::u32string(U"a\U0001F600\u00E9"), szToEngine(text));
  EXPECT_EQ(text, szFromEngine(szToEngine(text).c_str()));
  WCHAR* wide = szUtf8ToWide("\xC3\xA9t\xC3\xA9");
  ASSERT_NE(nullptr, wide);
  EXPECT_EQ(std::u16string(u"\u00E9t\u00E9"), std::u16string(wide));
  delete[] wide;
  EXPECT_EQ(nullptr, szUtf8ToWide("\xFF"));
}

TEST(SzStreams, AnOpenCallbackWithoutPasswordStillNotesTheAsk) {
  SZ_OPEN_CALLBACK cb;
  ASSERT_EQ(1, szOpenCbInit(&cb, u"", nullptr));
  SZBSTR given = nullptr;
  EXPECT_EQ(SZ_S_OK, szPasswordCryptoGetTextPassword(&cb.password, &given));
  EXPECT_EQ(nullptr, given);
  EXPECT_EQ(1, cb.password.asked.load());
  EXPECT_EQ(0u, szObjectRelease(&cb));
}

// What each object answers when the engine asks it for an interface: itself, a part of it, or
// nothing (then null and E_NOINTERFACE); a stream over a handle also answers IUnknown.
TEST(SzObjects, AnswerTheInterfacesOfTheirType) {
  TempTree t;
  writeFile(t / "a.bin", "abc");
  SZ_IN_FILE file;
  ASSERT_EQ(1, szInFileOpen(&file, (t / "a.bin").c_str()));
  SZ_HANDLE_INSTREAM* handle =
      szHandleInStreamNew(qioCreateFileW(drive(t / "a.bin").c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0));
  ASSERT_NE(nullptr, handle);
  char room[4];
  SZ_OUT_MEM out;
  ASSERT_EQ(1, szOutMemInit(&out, room, 4));
  SZ_OPEN_CALLBACK open;
  ASSERT_EQ(1, szOpenCbInit(&open, u"pw", nullptr));
  struct Case {
    const char* what;
    void* object;
    const SZGUID& iid;
    void* answer;  // null: none
  };
  const Case cases[] = {
      {"a file stream as IInStream", &file, IID_SZ_IInStream, &file},
      {"a file stream as IUnknown", &file, IID_SZ_IUnknown, nullptr},
      {"a handle stream as IUnknown", handle, IID_SZ_IUnknown, handle},
      {"a handle stream as ISequentialInStream", handle, IID_SZ_ISequentialInStream, handle},
      {"a handle stream as IOutStream", handle, IID_SZ_IOutStream, nullptr},
      {"a memory output as ISequentialOutStream", &out, IID_SZ_ISequentialOutStream, nullptr},
      {"an open callback's password", &open, IID_SZ_ICryptoGetTextPassword, &open.password},
      {"an open callback's volumes", &open, IID_SZ_IArchiveOpenVolumeCallback, &open.volume},
      {"an open callback as IInStream", &open, IID_SZ_IInStream, nullptr},
  };
  for (const Case& c : cases) {
    void* got = &got;
    const HRESULT r = szQueryInterface(c.object, c.iid, &got);
    EXPECT_EQ(c.answer ? SZ_S_OK : SZ_E_NOINTERFACE, r) << c.what;
    EXPECT_EQ(c.answer, got) << c.what;
    if (got) szRelease(got);
  }
  EXPECT_EQ(0u, szObjectRelease(&file));
  EXPECT_EQ(0u, szRelease(handle));
  EXPECT_EQ(0u, szObjectRelease(&out));
  EXPECT_EQ(0u, szObjectRelease(&open));
}

// The engine asks for another volume by name: a bare name is looked for beside the archive, a
// name with a folder where it says; one that is not there gives S_FALSE and no stream.
TEST(SzObjects, VolumesAreOpenedBesideTheArchive) {
  TempTree t;
  mkdir((t / "other").c_str(), 0755);
  writeFile(t / "a.7z.002", "beside");
  writeFile(t / "other/x.002", "elsewhere");
  SZ_OPEN_CALLBACK open;
  ASSERT_EQ(1, szOpenCbInit(&open, nullptr, (t / "a.7z.001").c_str()));
  const std::string elsewhere = t / "other/x.002";
  struct Case {
    std::u32string name;
    HRESULT result;
    const char* data;
  } cases[] = {
      {U"a.7z.002", SZ_S_OK, "beside"},
      {std::u32string(elsewhere.begin(), elsewhere.end()), SZ_S_OK, "elsewhere"},
      {U"a.7z.003", SZ_S_FALSE, nullptr},
  };
  for (const Case& c : cases) {
    void* stream = &stream;
    EXPECT_EQ(c.result, szVolumeCbGetStream(&open.volume, c.name.c_str(), &stream));
    if (!c.data) {
      EXPECT_EQ(nullptr, stream);
      continue;
    }
    ASSERT_NE(nullptr, stream);
    char got[16] = {};
    DWORD n = 0;
    EXPECT_TRUE(ReadFile(static_cast<SZ_IN_FILE*>(stream)->file, got, sizeof got, &n, nullptr));
    EXPECT_EQ(std::string(c.data), std::string(got, n));
    EXPECT_EQ(0u, szRelease(stream));
  }
  EXPECT_EQ(0u, szObjectRelease(&open));
}

// ---- Loading ----

TEST(SzEngine, LoadsDebiansEngineOnce) {
  if (!engineInstalled()) GTEST_SKIP() << "p7zip-full is needed (scripts/deps.sh)";
  ASSERT_EQ(0, szLoadEngine());
  EXPECT_EQ(1, szIsEngineLoaded());
  EXPECT_EQ(0, szLoadEngine());
  void* handler = nullptr;
  ASSERT_EQ(0, szCreateHandler(&handler, SZ_FORMAT_7Z, 0, 0));
  ASSERT_NE(nullptr, handler);
  szRelease(handler);
  EXPECT_EQ(1, szCreateHandler(&handler, 0xFE, 0, 0));  // no such format
  EXPECT_EQ(nullptr, handler);
}

// Loading is once per process: each case runs in a child of its own.
int refusedEngine() {
  dynlibRefuseForTesting({"/usr/lib/p7zip/7z.so"});
  const int first = szLoadEngine(), second = szLoadEngine();
  return first == 2 && second == 2 && !szIsEngineLoaded() ? 0 : 1;
}
int foreignEngine() {
  setenv("QDR_7Z_ENGINE", QDR_FAKELIB_DIR "/fakeengine.so", 1);
  return szLoadEngine() == 4 && !szIsEngineLoaded() ? 0 : 1;
}

TEST(SzEngineDeathTest, RefusedOrForeignEnginesAreNotBound) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(refusedEngine()), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(std::exit(foreignEngine()), ::testing::ExitedWithCode(0), "");
}

// The engine through a link in a folder whose "Codecs" holds fake plug-ins of 3 and 2 methods.
int pluginsBeside(const std::string& engine) {
  setenv("QDR_7Z_ENGINE", engine.c_str(), 1);
  if (szLoadEngine() != 0 || szLoadCodecs() != 0) return 1;
  uint32_t n = 0;
  (void)szCodecsGetNumMethods(szCodecsObject(), &n);
  SZPROPVARIANT v{};
  const HRESULT fourth = szCodecsGetProperty(szCodecsObject(), 4, 0, &v);
  const uint64_t which = v.uhVal;
  const HRESULT beyond = szCodecsGetProperty(szCodecsObject(), 5, 0, &v);
  // A second operation reuses the plug-ins.
  const size_t plugins = szCodecPluginCount();
  (void)szReleaseCodecs();
  (void)szLoadCodecs();
  const bool same = szCodecPluginCount() == plugins;
  (void)szReleaseCodecs();
  // The listing order decides which plug-in comes first: index 4 is the last method of either.
  const bool last = which == 201 || which == 102;
  return n == 5 && fourth == SZ_S_OK && last && beyond == SZ_E_FAIL && plugins == 2 && same ? 0 : 1;
}

TEST(SzEngineDeathTest, PlugInsBesideTheEngineFormOneMethodList) {
  if (!engineInstalled()) GTEST_SKIP() << "p7zip-full is needed (scripts/deps.sh)";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempTree t;
  mkdir((t / "Codecs").c_str(), 0755);
  ASSERT_EQ(0, symlink("/usr/lib/p7zip/7z.so", (t / "7z.so").c_str()));
  ASSERT_EQ(0, symlink(QDR_FAKELIB_DIR "/fakecodecs3.so", (t / "Codecs/a3.so").c_str()));
  ASSERT_EQ(0, symlink(QDR_FAKELIB_DIR "/fakecodecs2.so", (t / "Codecs/b2.so").c_str()));
  // Another interface type is skipped like a file that is no library.
  ASSERT_EQ(0, symlink(QDR_FAKELIB_DIR "/fakeengine.so", (t / "Codecs/c.so").c_str()));
  writeFile(t / "Codecs/readme.txt", "not a library");
  EXPECT_EXIT(std::exit(pluginsBeside(t / "7z.so")), ::testing::ExitedWithCode(0), "");
}

// ---- Reading, extracting and creating on real archives ----

class SzArchive : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!engineInstalled() || !have("7z")) GTEST_SKIP() << "p7zip-full is needed (scripts/deps.sh)";
    ASSERT_EQ(0, szLoadEngine());
    ClearArchivePassword();
    gfAbort = 0;
    run(t.path(), "mkdir -p src/d/sub && printf hello > src/d/a.txt && printf world > src/d/sub/b.txt");
  }
  void TearDown() override {
    ClearArchivePassword();
    gfAbort = 0;
  }
  std::vector<std::string> list(const std::string& archive, int* openResult = nullptr, DWORD* flags = nullptr) {
    std::vector<std::string> out;
    ARCOPENINFO info{};
    const std::u16string path = drive(t / archive);
    const int r = szOpenArchive(path.c_str(), &info);
    if (openResult) *openResult = r;
    if (flags) *flags = info.flags;
    if (r != 0) return out;
    ARCSCRATCH scratch{};
    for (DWORD i = 0; i < info.itemCount; ++i) {
      ARCITEM item;
      if (szReadItem(&item, &scratch, i) != 0) break;
      out.push_back(wideToUtf8(item.name) + (item.attributes & ARC_ATTR_FOLDER ? "/" : ""));
    }
    (void)szReaderClose(&info);
    std::sort(out.begin(), out.end());
    return out;
  }
  int extract(const std::string& archive, const std::string& target, std::vector<const WCHAR*> names = {u"*"},
              int withPaths = 1) {
    const std::u16string a = drive(t / archive), d = drive(t / target);
    return szExtractItems(a.c_str(), d.c_str(), int(names.size()), names.data(), withPaths);
  }
  void setPassword(const char16_t* p) { wcscpy(gszArchivePassword, p); }
  TempTree t;
};

TEST_F(SzArchive, ListsEveryWritableFormat) {
  const struct {
    const char* make;
    const char* archive;
    std::vector<std::string> want;
  } kCases[] = {
      {"7z a -bd ../a.7z d", "a.7z", {"d/", "d/a.txt", "d/sub/", "d/sub/b.txt"}},
      {"zip -qr ../a.zip d", "a.zip", {"d/", "d/a.txt", "d/sub/", "d/sub/b.txt"}},
      {"tar cf ../a.tar d", "a.tar", {"d/", "d/a.txt", "d/sub/", "d/sub/b.txt"}},
      {"gzip -nc d/a.txt > ../x.txt.gz", "x.txt.gz", {"x.txt"}},
      {"xz -c d/a.txt > ../y.xz", "y.xz", {"y"}},
      {"bzip2 -c d/a.txt > ../z.bz2", "z.bz2", {"z"}},
      {"tar czf ../x.tgz d", "x.tgz", {"x.tar"}},
  };
  for (const auto& c : kCases) {
    run(t / "src", c.make);
    EXPECT_EQ(c.want, list(c.archive)) << c.archive;
  }
  std::u16string inner;
  EXPECT_EQ(1, szSingleTarName(drive(t / "x.tgz").c_str(), inner));
  EXPECT_EQ(u"x.tar", inner);
  EXPECT_EQ(0, szSingleTarName(drive(t / "x.txt.gz").c_str(), inner));
  EXPECT_EQ(0, szSingleTarName(drive(t / "a.zip").c_str(), inner));
}

// Volumes cut from one archive (name.7z.001, .002, ...) are opened and extracted as the archive
// they hold; volumes of a file that is no archive give that one file.
TEST_F(SzArchive, SplitVolumesOpenAsTheArchiveTheyHold) {
  run(t.path(), "head -c 300000 /dev/urandom > src/big.bin && cp src/big.bin src/raw.bin && "
                "cd src && 7z a -bd -v100k ../multi.7z big.bin d >/dev/null && split -b 120000 -d -a 3 "
                "--numeric-suffixes=1 raw.bin ../raw.bin.");
  const struct {
    const char* first;
    std::vector<std::string> listed;
    std::vector<std::pair<std::string, std::string>> extracted;  // written, equal to the source
  } kCases[] = {
      {"multi.7z.001", {"big.bin", "d/", "d/a.txt", "d/sub/", "d/sub/b.txt"},
       {{"big.bin", "src/big.bin"}, {"d/sub/b.txt", "src/d/sub/b.txt"}}},
      {"raw.bin.001", {"raw.bin"}, {{"raw.bin", "src/raw.bin"}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.first);
    int opened = -2;
    EXPECT_EQ(c.listed, list(c.first, &opened));
    EXPECT_EQ(0, opened);
    szCloseArchive();
    run(t.path(), "rm -rf out && mkdir out");
    EXPECT_EQ(0, extract(c.first, "out"));
    for (const auto& [written, source] : c.extracted)
      EXPECT_TRUE(readFile(t / source) == readFile(t / ("out/" + written))) << written;
  }
}

TEST_F(SzArchive, EncryptedHeadersAskForThePassword) {
  run(t / "src", "7z a -bd -psecret -mhe=on ../e.7z d");
  int r = 0;
  DWORD flags = 0;
  EXPECT_TRUE(list("e.7z", &r, &flags).empty());
  EXPECT_EQ(1, r);
  EXPECT_TRUE(flags & ARCOPEN_PASSWORD);
  setPassword(u"secret");
  EXPECT_EQ(4u, list("e.7z", &r, &flags).size());
  EXPECT_EQ(0, r);
  EXPECT_FALSE(flags & ARCOPEN_PASSWORD);
}

TEST_F(SzArchive, LongPathsAreCutAtTheNameLimit) {
  std::string deep = "src";
  for (int i = 0; i < 15; ++i) deep += "/" + std::string(99, char('a' + i));
  run(t.path(), "mkdir -p " + deep + " && printf x > " + deep + "/f");
  run(t / "src", "7z a -bd ../long.7z " + deep.substr(4) + "/f");
  const auto names = list("long.7z");
  ASSERT_FALSE(names.empty());
  size_t longest = 0;
  for (const auto& n : names) longest = std::max(longest, n.size());
  EXPECT_EQ(ARC_NAME_LIMIT, longest);
}

TEST_F(SzArchive, ListingTextCountsFilesAndFolders) {
  run(t / "src", "7z a -bd ../a.7z d");
  wcscpy(gOpenArchive.szPath, drive(t / "a.7z").c_str());
  ASSERT_EQ(1, WriteArchiveListing(drive(t / "list.txt").c_str()));
  const std::string text = readFile(t / "list.txt");
  EXPECT_EQ(0u, text.find("\xEF\xBB\xBF" "Archive: a.7z  (listed by 7-Zip)\r\n\r\n"));
  EXPECT_NE(std::string::npos, text.find("  2 files, 2 folders\r\n"));
  EXPECT_NE(std::string::npos, text.find("D.... ")) << text;
  EXPECT_NE(std::string::npos, text.find(" d/sub/b.txt\r\n")) << text;
}

// What the listing says of a name with a character Windows names cannot hold, of an entry without
// a date, of a locked entry, of one file, and of an archive whose names are locked too (the
// password is asked first, nothing is written).
TEST_F(SzArchive, ListingTextMarksUndatedAndLockedEntries) {
  struct Case { const char* make; const char* archive; int result; std::vector<std::string> has; };
  run(t / "src", "printf q > 'd/what?.txt'");
  const Case cases[] = {
      // A character a Windows name cannot hold is listed as the archive names it.
      {"7z a -bd ../odd.7z 'd/what?.txt'", "odd.7z", 1, {" d/what?.txt\r\n"}},
      {"7z a -bd -mtm=off ../plain.7z d/a.txt", "plain.7z", 1,
       {std::string(19, ' ') + " ....A            5 ", "  1 file, 0 folders\r\n"}},
      {"7z a -bd -psecret -mhe=off ../locked.7z d/a.txt", "locked.7z", 1, {" d/a.txt *\r\n"}},
      {"7z a -bd -psecret -mhe=on ../hidden.7z d/a.txt", "hidden.7z", 2, {}},
  };
  for (const Case& c : cases) {
    run(t / "src", std::string(c.make) + " >/dev/null");
    wcscpy(gOpenArchive.szPath, drive(t / c.archive).c_str());
    const std::string listing = t / (std::string(c.archive) + ".txt");
    EXPECT_EQ(c.result, WriteArchiveListing(drive(listing).c_str())) << c.archive;
    ClearArchivePassword();
    if (c.result != 1) {
      EXPECT_FALSE(testing_fs::exists(listing)) << c.archive;
      continue;
    }
    const std::string text = readFile(listing);
    for (const std::string& part : c.has) EXPECT_NE(std::string::npos, text.find(part)) << c.archive << "\n" << text;
  }
}

TEST_F(SzArchive, ExtractsWithAndWithoutPaths) {
  run(t / "src", "7z a -bd ../a.7z d");
  EXPECT_EQ(0, extract("a.7z", "out"));
  EXPECT_EQ("hello", readFile(t / "out/d/a.txt"));
  EXPECT_EQ("world", readFile(t / "out/d/sub/b.txt"));
  EXPECT_EQ(0, extract("a.7z", "flat", {u"d/sub/b.txt"}, 0));
  EXPECT_EQ("world", readFile(t / "flat/b.txt"));
  EXPECT_EQ("", run(t / "flat", "ls -A | grep -v b.txt"));
  // Exact names ignore case and the separator; masks match below folders.
  EXPECT_EQ(0, extract("a.7z", "exact", {u"D\\A.TXT"}));
  EXPECT_EQ("hello", readFile(t / "exact/d/a.txt"));
  EXPECT_EQ(0, extract("a.7z", "none", {u"nothing.here"}));
  EXPECT_NE(0, access((t / "none/d").c_str(), F_OK));
  EXPECT_TRUE(szLastExtractRefusals().empty());
}

// A ZIP of stored files, each holding its own name, with the "made by" word and the external
// attributes given.
struct ZipEntry {
  const char* name;
  unsigned madeBy;
  unsigned external;
};
std::string storedZip(const std::vector<ZipEntry>& entries) {
  std::string locals, central;
  for (const ZipEntry& e : entries) {
    const std::string name = e.name, data = e.name;
    std::string fixed;  // version needed .. name length, shared by both headers
    put16(fixed, 10), put16(fixed, 0), put16(fixed, 0), put16(fixed, kDosTime), put16(fixed, kDosDate);
    put32(fixed, crc32(data)), put32(fixed, unsigned(data.size())), put32(fixed, unsigned(data.size()));
    put16(fixed, unsigned(name.size())), put16(fixed, 0);
    std::string c = "PK\x01\x02";
    put16(c, e.madeBy);
    c += fixed;
    put16(c, 0), put16(c, 0), put16(c, 0), put32(c, e.external), put32(c, unsigned(locals.size()));
    central += c + name;
    locals += "PK\x03\x04" + fixed + name + data;
  }
  std::string end = "PK\x05\x06";
  put16(end, 0), put16(end, 0), put16(end, unsigned(entries.size())), put16(end, unsigned(entries.size()));
  put32(end, unsigned(central.size())), put32(end, unsigned(locals.size())), put16(end, 0);
  return locals + central + end;
}

// Folders written with paths take the modes the archive holds for them, in every format that
// keeps them, the owner's full access kept; each is told with its mode.
TEST_F(SzArchive, ExtractedFoldersTakeTheirModes) {
  run(t.path(), "mkdir -p m/open/shut && printf x > m/open/shut/f && chmod 0750 m/open && chmod 0500 m/open/shut");
  for (const auto& [make, archive] : {std::pair{"tar cf ../m.tar open", "m.tar"},
                                      std::pair{"7z a -bd ../m.7z open", "m.7z"},
                                      std::pair{"zip -qr ../m.zip open", "m.zip"}}) {
    SCOPED_TRACE(make);
    run(t / "m", make);
    run(t.path(), "rm -rf out");
    ASSERT_EQ(0, extract(archive, "out"));
    for (const auto& [folder, mode] : {std::pair{"out/open", 0750}, std::pair{"out/open/shut", 0700}}) {
      struct stat st {};
      ASSERT_EQ(0, lstat((t / folder).c_str(), &st)) << folder;
      EXPECT_EQ(mode_t(mode), st.st_mode & 07777) << folder;
    }
    std::map<std::u16string, DWORD> told;
    for (const SZFOLDERMODE& f : szLastExtractFolderModes()) told[f.relative] = f.mode;
    EXPECT_EQ((std::map<std::u16string, DWORD>{{u"open", 0750}, {u"open\\shut", 0700}}), told);
    EXPECT_EQ("x", readFile(t / "out/open/shut/f"));
  }
}

TEST_F(SzArchive, ExtractedFilesTakeTheModesTheArchiveHolds) {
  if (!have("zip")) GTEST_SKIP() << "zip is needed";
  const struct {
    const char* name;
    mode_t mode;
  } kFiles[] = {{"f644", 0644}, {"f755", 0755}, {"f600", 0600}, {"f444", 0444}, {"f700", 0700}};
  std::string names;
  for (const auto& f : kFiles) {
    writeFile(t / "src/" + f.name, f.name);
    ASSERT_EQ(0, chmod((t / "src/" + f.name).c_str(), f.mode));
    names += std::string(" ") + f.name;
  }
  // A link entry is reported, not extracted.
  ASSERT_EQ(0, symlink("f755", (t / "src/link").c_str()));
  const mode_t mask = umask(022);
  umask(mask);
  for (const char* make : {"7z a -bd ../m.7z", "zip -qy ../m.zip", "tar cf ../m.tar", "7z a -bd -tzip ../z.zip",
                           "7z a -bd -ttar ../t.tar"}) {
    SCOPED_TRACE(make);
    const std::string archive = std::string(make).substr(std::string(make).rfind("../") + 3);
    run(t / "src", std::string(make) + names + " link");
    run(t.path(), "rm -rf out");
    ASSERT_EQ(4, extract(archive, "out"));
    for (const auto& f : kFiles) {
      struct stat st {};
      ASSERT_EQ(0, lstat((t / "out/" + f.name).c_str(), &st)) << f.name;
      EXPECT_EQ(f.mode, st.st_mode & 07777) << f.name;
      EXPECT_EQ(f.name, readFile(t / "out/" + f.name));
    }
    struct stat st {};
    EXPECT_NE(0, lstat((t / "out/link").c_str(), &st));
    ASSERT_EQ(1u, szLastExtractRefusals().size());
    EXPECT_EQ(u"link", szLastExtractRefusals()[0].path);
    EXPECT_EQ(ERROR_CANT_ACCESS_FILE, szLastExtractRefusals()[0].error);
  }
  // Entries that hold no mode: a Windows host's, and a Unix host's that stored none at all.
  writeFile(t / "none.zip", storedZip({{"fat.txt", 0x0014, 0x20}, {"unix.txt", 0x0314, 0x20}}));
  ASSERT_EQ(0, extract("none.zip", "none"));
  for (const char* name : {"fat.txt", "unix.txt"}) {
    struct stat st {};
    ASSERT_EQ(0, lstat((t / "none/" + name).c_str(), &st)) << name;
    EXPECT_EQ(0666 & ~mask, st.st_mode & 07777) << name;
  }
}

// What the recording callbacks below keep: the progress they report into and the threads that
// called them.
struct ThreadRecord {
  SZPROGRESS progress;
  std::mutex lock;  // guards threads
  std::set<std::thread::id> threads;
  void note() {
    std::lock_guard guard(lock);
    threads.insert(std::this_thread::get_id());
  }
};
HRESULT noneAnswered(void*, const SZGUID*, void** out) {
  *out = nullptr;
  return SZ_E_NOINTERFACE;
}
uint32_t neverCounted(void*) { return 1; }
template <class T>
HRESULT recordSetTotal(T* self, uint64_t total) {
  self->record.note();
  return self->record.progress.setTotal(total);
}
template <class T>
HRESULT recordSetCompleted(T* self, const uint64_t* value) {
  self->record.note();
  return self->record.progress.setCompleted(value);
}

// An extraction callback of the test's own (built as the client's other callers build theirs: the
// default callback with its slots replaced) that records the thread of every call and counts the
// bytes the engine writes.
struct RecordingExtract;
struct RecordingStream {
  SZSLOT* table;
  RecordingExtract* owner;
};
struct RecordingExtract : SZ_EXTRACT_CALLBACK {
  ThreadRecord record;
  std::atomic<uint64_t> written{0};
  std::atomic<int> failed{0};
  RecordingStream stream;
};
HRESULT recordingWrite(RecordingStream* self, const void*, uint32_t size, uint32_t* processed) {
  self->owner->record.note();
  self->owner->written += size;
  if (processed) *processed = size;
  return SZ_S_OK;
}
SZSLOT kRecordingStreamTable[] = {szSlot(noneAnswered), szSlot(neverCounted), szSlot(neverCounted),
                                  szSlot(recordingWrite)};
HRESULT recordingGetStream(RecordingExtract* self, uint32_t, void** stream, int32_t askMode) {
  self->record.note();
  *stream = askMode == 0 ? &self->stream : nullptr;
  return SZ_S_OK;
}
HRESULT recordingResult(RecordingExtract* self, int32_t result) {
  self->record.note();
  if (result != SZ_OPRES_OK) self->failed = 1;
  return SZ_S_OK;
}

// The threads that called the callbacks of one whole extraction run as the program runs it: the
// engine call on a worker, the command thread drawing and polling meanwhile.
std::set<std::thread::id> callbackThreads(const std::string& archive, uint64_t* written) {
  SZ_IN_FILE in;
  EXPECT_EQ(1, szInFileOpen(&in, archive.c_str()));
  void* handler = szOpenWithAnyFormat(&in, 0, nullptr, archive.c_str(), nullptr);
  EXPECT_NE(nullptr, handler);
  if (!handler) return {};
  RecordingExtract rec;
  EXPECT_EQ(1, szExtractCbInit(&rec, handler, nullptr));
  rec.stream = {kRecordingStreamTable, &rec};
  rec.table[3] = szSlot(recordSetTotal<RecordingExtract>);
  rec.table[4] = szSlot(recordSetCompleted<RecordingExtract>);
  rec.table[5] = szSlot(recordingGetStream);
  rec.table[7] = szSlot(recordingResult);
  const HRESULT r =
      szRunEngineCall(rec.record.progress, 12, [&] { return szInExtract(handler, nullptr, uint32_t(-1), 0, &rec); });
  EXPECT_EQ(SZ_S_OK, r) << archive;
  EXPECT_EQ(0, rec.failed.load()) << archive;
  *written = rec.written;
  szObjectRelease(static_cast<SZ_EXTRACT_CALLBACK*>(&rec));
  szRelease(handler);
  szObjectRelease(&in);
  return rec.record.threads;
}

TEST_F(SzArchive, MultiThreadedCodersRoundTrip) {
  // Coders that run on the engine's threads: BCJ2 with LZMA2 in 7z, and a ZIP written with
  // several threads by the client itself; the callbacks only store what the command thread draws.
  run(t.path(), "head -c 3000000 /dev/urandom > src/d/r.bin && cp /usr/lib/p7zip/7z.so src/d/code.so");
  run(t / "src", "7z a -bd -m0=BCJ2 -m1=LZMA2 -mmt=4 ../mt.7z d");
  EXPECT_EQ(0, extract("mt.7z", "out7z"));
  EXPECT_EQ("same\n", run(t.path(), "diff -r src/d out7z/d >/dev/null && echo same"));
  std::vector<std::u16string> sources, names;
  for (const char* name : {"a.txt", "sub/b.txt", "r.bin", "code.so"}) {
    sources.push_back(drive(t / "src/d" + "/" + name));
    names.push_back(utf8ToWide(name));
  }
  std::vector<ARCADDITEM> items;
  for (size_t i = 0; i < sources.size(); ++i) items.push_back({sources[i].c_str(), names[i].c_str()});
  DWORD unreadable = 0;
  ASSERT_EQ(0, szArchiveFiles(drive(t / "mt.zip").c_str(), u"ZIP", 5, nullptr, nullptr, items.data(),
                              DWORD(items.size()), &unreadable));
  EXPECT_EQ(0, extract("mt.zip", "outzip"));
  EXPECT_EQ("same\n", run(t.path(), "diff -r src/d outzip >/dev/null && echo same"));
  // The same extractions through callbacks that record their callers: never the command thread.
  const uint64_t want = std::stoull(run(t.path(), "cat src/d/a.txt src/d/sub/b.txt src/d/r.bin src/d/code.so | wc -c"));
  for (const char* archive : {"mt.7z", "mt.zip"}) {
    uint64_t written = 0;
    const auto threads = callbackThreads(t / archive, &written);
    EXPECT_FALSE(threads.empty()) << archive;
    EXPECT_EQ(0u, threads.count(std::this_thread::get_id())) << archive << ": a callback ran on the command thread";
    EXPECT_EQ(want, written) << archive;
    RecordProperty(std::string(archive) + "_callback_threads", int(threads.size()));
  }
}

// An update callback of the test's own over data in memory: it records the threads that call it
// and that read its items' streams.
struct RecordingUpdate;
struct RecordingInStream {
  SZSLOT* table;
  RecordingUpdate* owner;
  const std::string* data;
  size_t at;
};
struct RecordingUpdate : SZOBJECT {
  ThreadRecord record;
  std::vector<std::string> names, data;
  std::vector<RecordingInStream> streams;
};
HRESULT recordingRead(RecordingInStream* self, void* data, uint32_t size, uint32_t* processed) {
  self->owner->record.note();
  const size_t n = std::min<size_t>(size, self->data->size() - self->at);
  std::memcpy(data, self->data->data() + self->at, n);
  self->at += n;
  if (processed) *processed = uint32_t(n);
  return SZ_S_OK;
}
SZSLOT kRecordingInTable[] = {szSlot(noneAnswered), szSlot(neverCounted), szSlot(neverCounted),
                              szSlot(recordingRead)};
HRESULT updateItemInfo(RecordingUpdate* self, uint32_t, int32_t* newData, int32_t* newProps, uint32_t* inArchive) {
  self->record.note();
  *newData = *newProps = 1;
  *inArchive = uint32_t(-1);
  return SZ_S_OK;
}
HRESULT updateProperty(RecordingUpdate* self, uint32_t index, PROPID id, SZPROPVARIANT* value) {
  self->record.note();
  *value = SZPROPVARIANT{};
  if (id == kpidPath) {
    value->vt = VT_BSTR;
    value->bstrVal = szAllocString(utf8ToWide(self->names[index]));
  } else if (id == kpidIsDir || id == kpidIsAnti) {
    value->vt = VT_BOOL;
  } else if (id == kpidSize) {
    value->vt = VT_UI8;
    value->uhVal = self->data[index].size();
  }
  return SZ_S_OK;
}
HRESULT updateStream(RecordingUpdate* self, uint32_t index, void** stream) {
  self->record.note();
  *stream = &self->streams[index];
  return SZ_S_OK;
}
HRESULT updateResult(RecordingUpdate* self, int32_t) {
  self->record.note();
  return SZ_S_OK;
}
SZSLOT kRecordingUpdateTable[] = {szSlot(noneAnswered),
                                  szSlot(neverCounted),
                                  szSlot(neverCounted),
                                  szSlot(recordSetTotal<RecordingUpdate>),
                                  szSlot(recordSetCompleted<RecordingUpdate>),
                                  szSlot(updateItemInfo),
                                  szSlot(updateProperty),
                                  szSlot(updateStream),
                                  szSlot(updateResult)};

TEST_F(SzArchive, ACompressingZipReadsItsItemsOffTheCommandThread) {
  RecordingUpdate rec;
  rec.table = kRecordingUpdateTable;
  for (int i = 0; i < 6; ++i) {
    rec.names.push_back("part" + std::to_string(i) + ".bin");
    rec.data.push_back(run(t.path(), "head -c 1500000 /dev/urandom | base64"));
  }
  for (const std::string& d : rec.data) rec.streams.push_back({kRecordingInTable, &rec, &d, 0});
  void* handler = nullptr;
  ASSERT_EQ(0, szCreateHandler(&handler, SZ_FORMAT_ZIP, 1, 5));
  void* setter = nullptr;
  ASSERT_EQ(SZ_S_OK, szQueryInterface(handler, IID_SZ_ISetProperties, &setter));
  const char32_t* names[] = {U"x", U"mt"};
  SZPROPVARIANT values[2] = {};
  values[0].vt = values[1].vt = VT_UI4;
  values[0].ulVal = 5;
  values[1].ulVal = 4;
  EXPECT_EQ(SZ_S_OK, szSetProperties(setter, names, values, 2));
  szRelease(setter);
  SZ_OUT_FILE out;
  ASSERT_EQ(1, szOutFileOpen(&out, drive(t / "mt.zip").c_str()));
  const HRESULT r = szRunEngineCall(rec.record.progress, 12, [&] {
    return szOutUpdateItems(handler, &out, uint32_t(rec.names.size()), &rec);
  });
  szObjectRelease(&out);
  szRelease(handler);
  EXPECT_EQ(SZ_S_OK, r);
  EXPECT_EQ("ok\n", run(t.path(), "7z t mt.zip >/dev/null && echo ok"));
  for (const RecordingInStream& s : rec.streams) EXPECT_EQ(s.data->size(), s.at);
  EXPECT_EQ(0u, rec.record.threads.count(std::this_thread::get_id())) << "a callback ran on the command thread";
  // The coders of a multi-threaded ZIP read their items on threads of their own.
  EXPECT_GE(rec.record.threads.size(), 2u);
  RecordProperty("zip_callback_threads", int(rec.record.threads.size()));
}

TEST_F(SzArchive, AFullDiskLeavesTheOldFileAndNoPartFile) {
  if (!t.mountFs("small", "tmpfs", "size=1m")) GTEST_SKIP() << "no mounts here (root and a mount namespace needed)";
  run(t.path(), "head -c 3000000 /dev/urandom > src/d/big.bin");
  run(t / "src", "7z a -bd -mx0 ../big.7z d/big.bin");
  run(t.path(), "mkdir -p small/out/d && printf old > small/out/d/big.bin");
  EXPECT_EQ(4, extract("big.7z", "small/out"));
  EXPECT_EQ("old", readFile(t / "small/out/d/big.bin"));
  EXPECT_EQ("", run(t / "small/out", "find . -name '.qdr*'"));
  ASSERT_EQ(1u, szLastExtractRefusals().size());
  EXPECT_EQ(112u, szLastExtractRefusals()[0].error);
  EXPECT_EQ(u"d/big.bin", szLastExtractRefusals()[0].path);  // its path in the archive
}

// The tree around the target as `find` lists it, the target itself left out.
std::string treeAround(const TempTree& t) { return run(t.path(), "find . -path ./out -prune -o -print | sort"); }

TEST_F(SzArchive, NothingIsWrittenOutsideTheTargetFolder) {
  if (!have("zip")) GTEST_SKIP() << "zip is needed";
  // Names that climb out or are absolute, written by tar -P; links by zip -y and tar.
  run(t.path(), "mkdir -p w/inner && cd w/inner && printf up > ../up.txt && printf abs > /tmp/qdr-abs-$$.txt && "
                "tar -P -cf ../../climb.tar ../up.txt /tmp/qdr-abs-$$.txt; rm -f /tmp/qdr-abs-$$.txt");
  run(t.path(), "mkdir -p l && cd l && ln -s /tmp link && ln -s ../.. up && printf data > f.txt && "
                "zip -qy ../links.zip link up f.txt && tar cf ../links.tar link up f.txt");
  // A file written through a link entry that came first.
  run(t.path(), "mkdir -p via/link && printf evil > via/link/evil.txt && rm -rf via/link && "
                "ln -s .. via/link && cd via && tar cf ../through.tar link && rm link && mkdir link && "
                "printf evil > link/evil.txt && tar rf ../through.tar link/evil.txt");
  const std::string before = treeAround(t);
  for (const char* archive : {"climb.tar", "links.zip", "links.tar", "through.tar"}) {
    run(t.path(), "rm -rf out");
    const int r = extract(archive, "out");
    EXPECT_EQ(before, treeAround(t)) << archive;
    EXPECT_EQ("", run(t / "out", "find . -type l")) << archive << ": a link was made";
    if (std::string(archive) == "climb.tar") {
      EXPECT_EQ(4, r);
      EXPECT_EQ(2u, szLastExtractRefusals().size());
    }
  }
  // Link entries are reported, not extracted; the files beside them are.
  run(t.path(), "rm -rf out");
  EXPECT_EQ(4, extract("links.zip", "out"));
  EXPECT_NE(0, access((t / "out/link").c_str(), F_OK));
  EXPECT_EQ("data", readFile(t / "out/f.txt"));
  EXPECT_EQ(2u, szLastExtractRefusals().size());
}

// Names as a Linux folder holds them, each through a new archive of every format: the program
// lists them as the model names the files, extracts them under their own bytes, and the format's
// own tool gives the same bytes back.
TEST_F(SzArchive, OddNamesKeepTheirBytesThroughNewArchives) {
  const std::string kNames[] = {
      "bad\xFF\xFE" "bytes.txt",       // no UTF-8
      "tail\xC3",                      // a sequence cut short at the end
      "line\nbreak.txt",               // a line break
      "say \"hi\".txt",                // characters a Windows name cannot hold
      "star*.txt",
      "what?.txt",
      "a:b<c>d|e.txt",
      "-leading.txt",                  // looks like an option
      "na\xC3\xAFve \xE2\x82\xAC.txt", // UTF-8 that is not ASCII
      "alias\xEF\x80\xAA.txt",         // U+F02A itself, the private-use form of '*'
      "escape\xEE\xBE\x80.txt",        // U+EF80 itself, the engine's form of the byte 0x80
      "high\xF0\x9F\x98\x80.txt",      // outside the 16-bit plane
  };
  ASSERT_EQ(0, mkdir((t / "n").c_str(), 0755));
  std::vector<std::u16string> sources, names;
  for (const std::string& name : kNames) {
    writeFile(t / "n/" + name, "data of " + name);
    sources.push_back(drive(t / "n/" + name));
    names.push_back(nameFromHost(name));
  }
  std::vector<ARCADDITEM> items;
  for (size_t i = 0; i < sources.size(); ++i) items.push_back({sources[i].c_str(), names[i].c_str()});
  const struct {
    const char* archive;
    const WCHAR* word;
    const char* extract;  // the format's own tool, into the folder "x"
  } kFormats[] = {
      {"n.zip", u"ZIP", "7z x -bd -ox n.zip"},
      {"n.7z", u"7Z", "7z x -bd -ox n.7z"},
      {"n.tar", u"TAR", "mkdir x && tar xf n.tar -C x"},
  };
  for (const auto& format : kFormats) {
    SCOPED_TRACE(format.archive);
    DWORD unreadable = 0;
    ASSERT_EQ(0, szArchiveFiles(drive(t / format.archive).c_str(), format.word, 5, nullptr, nullptr, items.data(),
                                DWORD(items.size()), &unreadable));
    EXPECT_EQ(0u, unreadable);
    std::set<std::u16string> listed;
    ARCOPENINFO info{};
    ASSERT_EQ(0, szOpenArchive(drive(t / format.archive).c_str(), &info));
    for (DWORD i = 0; i < info.itemCount; ++i) {
      ARCITEM item;
      ASSERT_EQ(0, szReadItem(&item, nullptr, i));
      listed.insert(item.name);
    }
    (void)szReaderClose(&info);
    EXPECT_EQ(std::set<std::u16string>(names.begin(), names.end()), listed);
    run(t.path(), "rm -rf out x && " + std::string(format.extract));
    EXPECT_EQ(0, extract(format.archive, "out"));
    for (const std::string& name : kNames) {
      EXPECT_EQ("data of " + name, readFile(t / "out/" + name)) << "extracted: " << name;
      EXPECT_EQ("data of " + name, readFile(t / "x/" + name)) << "the tool: " << name;
    }
  }
}

TEST_F(SzArchive, OddNamesStayNamesInsideTheFolder) {
  // Names with ':', '*', '\', a newline, bytes that are no UTF-8, a name of 300 bytes (no file
  // system holds it) and a path whose target would pass 1,025 characters.
  std::string deep = "deep";
  for (int i = 0; i < 16; ++i) deep += "/" + std::string(70, char('a' + i));
  run(t.path(), "mkdir -p odd/" + deep + " && printf 6 > odd/" + deep + "/f");
  run(t.path(), "cd odd && printf 1 > 'a:b' && printf 2 > 's*r' && printf 3 > 'x\\y' && "
                "printf 4 > \"$(printf 'nl\\nx')\" && printf 5 > \"$(printf 'b\\377d')\" && tar cf ../odd.tar * && "
                "printf 7 > ../long && cd .. && "
                "tar rf odd.tar --transform \"s/^long$/$(head -c 300 /dev/zero | tr '\\0' n)/\" long");
  ASSERT_NE(std::string::npos, run(t.path(), "tar tf odd.tar").find(std::string(300, 'n')));
  const std::string before = treeAround(t);
  const int r = extract("odd.tar", "out");
  EXPECT_EQ(before, treeAround(t));
  EXPECT_EQ("1", readFile(t / "out/a:b"));
  EXPECT_EQ("2", readFile(t / "out/s*r"));
  EXPECT_EQ("4", readFile(t / "out/nl\nx"));
  EXPECT_EQ("5", readFile(t / "out/b\xFF" "d"));
  // The long path and the long name are refused and reported, nothing of them written.
  EXPECT_EQ(4, r);
  bool longName = false;
  for (const SZREFUSAL& refusal : szLastExtractRefusals()) {
    EXPECT_EQ(206u, refusal.error) << wideToUtf8(refusal.path) << ": " << refusal.reason;
    if (refusal.path == std::u16string(300, u'n')) longName = true;
  }
  EXPECT_TRUE(longName);
  EXPECT_EQ("", run(t / "out", "find . -name f -o -name '.qdr*'"));
}

TEST_F(SzArchive, AFailedItemNeverStandsUnderItsNameAndTheOldFileLives) {
  run(t.path(), "head -c 300000 /dev/urandom > src/d/big.bin");
  run(t / "src", "7z a -bd -mx0 ../a.7z d/big.bin d/a.txt");
  // A changed byte in the middle of the stored data: a CRC error.
  std::string data = readFile(t / "a.7z");
  data[data.size() / 2] ^= 0x55;
  writeFile(t / "bad.7z", data);
  run(t.path(), "mkdir -p out/d && printf old > out/d/big.bin");
  EXPECT_EQ(4, extract("bad.7z", "out"));
  EXPECT_EQ("old", readFile(t / "out/d/big.bin"));
  EXPECT_EQ("", run(t / "out/d", "ls -A | grep -F .qdr"));

  run(t / "src", "7z a -bd -psecret ../p.7z d/a.txt");
  setPassword(u"wrong");
  EXPECT_EQ(3, extract("p.7z", "pw"));
  EXPECT_NE(0, access((t / "pw/d/a.txt").c_str(), F_OK));
  setPassword(u"secret");
  EXPECT_EQ(0, extract("p.7z", "pw"));
  EXPECT_EQ("hello", readFile(t / "pw/d/a.txt"));
}

// A ZIP archive whose one entry (1,000 bytes deflated) claims 2^63 - 1 bytes in its Zip64 fields.
std::string archiveClaimingTheLargestSize(TempTree& t) {
  run(t.path(), "head -c 1000 /dev/zero > huge.bin && zip -q -fz huge.zip huge.bin");
  std::string data = readFile(t / "huge.zip");
  auto u16 = [&](size_t at) { return size_t(uint8_t(data[at])) | size_t(uint8_t(data[at + 1])) << 8; };
  // The Zip64 field of a header's extra block: its first 8 bytes are the size unpacked.
  auto patch = [&](size_t extra, size_t length) {
    for (size_t at = extra; at + 4 <= extra + length; at += 4 + u16(at + 2))
      if (u16(at) == 1)
        for (int i = 0; i < 8; ++i) data[at + 4 + size_t(i)] = char(i == 7 ? 0x7F : 0xFF);
  };
  patch(30 + u16(26), u16(28));  // the local header
  const size_t central = data.find("PK\x01\x02");
  if (central != std::string::npos) patch(central + 46 + u16(central + 28), u16(central + 30));
  writeFile(t / "huge.zip", data);
  return "huge.zip";
}

// The percentages the progress line drew, read as it reads its clock after each drawing; the
// clock moves a second a reading, so that the time left is worked out at every step.
std::vector<std::u16string> gDrawnPercents;
DWORD gLineMs = 0;
DWORD percentReadingClock() {
  std::u16string shown(3, u' ');
  DWORD read = 0;
  ReadConsoleOutputCharacterW(ghConOut, shown.data(), 3, {34, SHORT(gyMsg)}, &read);
  gDrawnPercents.push_back(shown);
  return gLineMs += 1000;
}

// The engine's extraction with the progress line on a headless console.
class SzProgressLine : public ScreenTest {
 protected:
  void SetUp() override {
    if (!engineInstalled() || !have("zip")) GTEST_SKIP() << "p7zip-full and zip are needed (scripts/deps.sh)";
    ScreenTest::SetUp();
    gyMsg = WORD(gnRows - 1);
    ASSERT_EQ(0, szLoadEngine());
    ClearArchivePassword();
    gfAbort = 0;
  }
  TempTree t;
};

// An entry that claims the largest size an archive can give: the engine reports it to the
// progress line (drawn for every report here) as the total and, once the item ends, as done; the
// line climbs to 99 % and shows a percentage from 0 to 99 at every step. The item fails (its data
// ends early) and nothing stands under its name.
TEST_F(SzProgressLine, AnEntryClaimingTheLargestSizeKeepsTheLineInRange) {
  const std::u16string archive = drive(t / archiveClaimingTheLargestSize(t));
  const std::u16string out = drive(t / "out");
  gDrawnPercents.clear();
  gProgressClockHooks.ticks = percentReadingClock;
  gfEngineProgressLockstep = true;
  const WCHAR* all[] = {u"*"};
  const int r = szExtractItems(archive.c_str(), out.c_str(), 1, all, 1);
  gfEngineProgressLockstep = false;
  gProgressClockHooks.ticks = GetTickCount;
  EXPECT_EQ(4, r);
  EXPECT_NE(0, access((t / "out/huge.bin").c_str(), F_OK));
  EXPECT_EQ("", run(t.path(), "find out -name '.qdr*'"));
  ASSERT_FALSE(gDrawnPercents.empty()) << "the progress line never ran";
  int last = 0;
  for (const std::u16string& p : gDrawnPercents) {
    ASSERT_EQ(3u, p.size());
    const int value = std::atoi(wideToUtf8(p.substr(0, 2)).c_str());
    EXPECT_TRUE(p[2] == u'%' && value >= last && value <= 99) << wideToUtf8(p) << " after " << last;
    last = value;
  }
  EXPECT_EQ(99, last);
}

// An engine call on the headless console with the keyboard's input open, each progress report
// drawn (and the keyboard looked at) before the engine goes on.
class SzEngineCallKeys : public ConsoleUiTest {
 protected:
  void SetUp() override {
    ConsoleUiTest::SetUp();
    gfAbort = 0;
    gfEngineProgressLockstep = true;
  }
  void TearDown() override {
    gfEngineProgressLockstep = false;
    gfAbort = 0;
    FlushConsoleInputBuffer(GetStdHandle(STD_INPUT_HANDLE));
    ConsoleUiTest::TearDown();
  }
};

// A key that waits while the engine reports: Esc cancels the call and raises the abort flag, so
// that the operation around the call stops as well; another key leaves both alone.
TEST_F(SzEngineCallKeys, EscCancelsTheCallAndRaisesTheAbortFlag) {
  struct Case {
    const char* what;
    const char16_t* keys;
    HRESULT result;
    int abort;
  };
  const Case cases[] = {
      {"Esc", u"\x1b", SZ_E_ABORT, 1},
      {"a letter", u"x", SZ_S_OK, 0},
      {"no key", u"", SZ_S_OK, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FlushConsoleInputBuffer(GetStdHandle(STD_INPUT_HANDLE));
    gfAbort = 0;
    type(c.keys);
    SZPROGRESS progress;
    const HRESULT r = szRunEngineCall(progress, 12, [&] {
      if (const HRESULT h = progress.setTotal(100); h != SZ_S_OK) return h;
      const uint64_t done = 100;
      return progress.setCompleted(&done);
    });
    EXPECT_EQ(c.result, r);
    EXPECT_EQ(c.abort, gfAbort.load());
  }
}

// Raises the abort flag, as Esc does, the moment `present` holds, looking in this process with
// hardly a pause until finish() (after the call under test has returned): the state it waits for
// lasts only as long as the engine writes one file, and a look that starts a program could miss
// it on a busy machine.
class EscWhen {
 public:
  explicit EscWhen(std::function<bool()> present)
      : thread_([this, present = std::move(present)] {
          while (!done_) {
            if (present()) {
              gfAbort = 1;
              seen_ = true;
              return;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
          }
        }) {}
  ~EscWhen() { finish(); }
  EscWhen(const EscWhen&) = delete;
  EscWhen& operator=(const EscWhen&) = delete;
  // Stops looking; whether the state was seen (and Esc given).
  bool finish() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
    return seen_;
  }

 private:
  std::atomic<bool> done_{false}, seen_{false};
  std::thread thread_;
};

// Whether a file whose name begins with `prefix` lies anywhere below `dir` (missing: no).
bool holdsNameStarting(const std::string& dir, const std::string& prefix) {
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->path().filename().string().rfind(prefix, 0) == 0) return true;
  return false;
}

TEST_F(SzArchive, EscDuringALargeItemLeavesNoPartFile) {
  run(t.path(), "head -c 60000000 /dev/urandom > src/d/big.bin");
  run(t / "src", "7z a -bd -mx0 ../big.7z d/big.bin");
  // Esc comes once the item's temporary file exists.
  const std::string out = t / "out";
  EscWhen esc([out] { return holdsNameStarting(out, ".qdr"); });
  const int r = extract("big.7z", "out");
  ASSERT_TRUE(esc.finish()) << "the item's temporary file never showed";
  EXPECT_EQ(5, r);
  EXPECT_EQ("", run(t.path(), "find out -type f"));
}

TEST_F(SzArchive, AFileForItsOwnerAloneIsNeverOpenToOthersWhileWritten) {
  run(t.path(), "head -c 60000000 /dev/urandom > src/d/big.bin && chmod 600 src/d/big.bin");
  run(t / "src", "7z a -bd -mx0 ../big.7z d/big.bin");
  // The bits of the item's temporary file, looked at while the engine writes it.
  const std::string out = t / "out/d";
  std::atomic<bool> done{false};
  std::atomic<int> seen{-1};
  std::thread watch([&] {
    while (!done && seen < 0) {
      std::error_code ec;
      for (auto it = std::filesystem::directory_iterator(out, ec); !ec && it != std::filesystem::directory_iterator();
           it.increment(ec)) {
        struct stat st {};
        if (it->path().filename().string().rfind(".qdr", 0) == 0 && lstat(it->path().c_str(), &st) == 0)
          seen = int(st.st_mode & 07777);
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  const int r = extract("big.7z", "out");
  done = true;
  watch.join();
  EXPECT_EQ(0, r);
  ASSERT_GE(seen, 0) << "the item's temporary file never showed";
  EXPECT_EQ(0, seen & 077) << std::oct << seen;
  struct stat st {};
  ASSERT_EQ(0, stat((t / "out/d/big.bin").c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 07777);
}

TEST_F(SzArchive, CreatesArchivesTheToolsAccept) {
  if (!have("unzip")) GTEST_SKIP() << "unzip is needed";
  run(t.path(), "printf secret > src/locked.txt && chmod 000 src/locked.txt");
  const std::u16string a = drive(t / "src/d/a.txt"), b = drive(t / "src/d/sub/b.txt"), dir = drive(t / "src/d"),
                       locked = drive(t / "src/locked.txt");
  const ARCADDITEM items[] = {{a.c_str(), u"a\\a.txt"}, {b.c_str(), u"a\\b.txt"}, {dir.c_str(), u"d"},
                              {locked.c_str(), u"locked.txt"}};
  const bool root = geteuid() == 0;
  const struct {
    const char* name;
    const WCHAR* word;
    int level;
    const WCHAR* password;
    const WCHAR* method;
    const char* check;
  } kCases[] = {
      {"n.zip", u"ZIP", 12, nullptr, nullptr, "unzip -tq n.zip && unzip -Z1 n.zip"},
      {"aes.zip", u"zip", -1, u"pw", nullptr, "7z t -ppw aes.zip >/dev/null && 7z l -slt aes.zip | grep -m1 AES"},
      {"zc.zip", u"ZIP", 5, u"pw", u"ZipCrypto", "unzip -tq -P pw zc.zip"},
      {"n.7z", u"7Z", 5, nullptr, nullptr, "7z t n.7z >/dev/null && echo ok"},
      {"he.7z", u"7Z", 5, u"pw", nullptr, "7z l -pwrong he.7z >/dev/null || echo refused"},
      // A password beyond the 16-bit plane reaches the engine as the tool gives it.
      {"wide.7z", u"7Z", 5, u"p\U0001F600w", nullptr, "7z t '-pp\xF0\x9F\x98\x80w' wide.7z >/dev/null && echo ok"},
      {"n.tar", u"TAR", 0, nullptr, nullptr, "tar tf n.tar"},
      {"n.tar.gz", u"GZIP", 5, nullptr, nullptr, "tar tzf n.tar.gz && ls n.tar.gz.*"},
      {"n.txz", u"XZ", 5, nullptr, nullptr, "tar tJf n.txz"},
      {"n.tbz2", u"BZIP2", 5, nullptr, nullptr, "tar tjf n.tbz2"},
  };
  for (const auto& c : kCases) {
    DWORD unreadable = 0;
    EXPECT_EQ(0, szArchiveFiles(drive(t / c.name).c_str(), c.word, c.level, c.password, c.method, items, 4,
                                &unreadable))
        << c.name;
    EXPECT_EQ(root ? 1u : 2u, unreadable) << c.name;
    const std::string out = run(t.path(), c.check);
    const std::string name = c.name;
    if (name == "n.zip" || name.find(".t") != std::string::npos) {
      EXPECT_NE(std::string::npos, out.find("a/b.txt")) << name << ": " << out;
    }
    if (name == "aes.zip") {
      EXPECT_NE(std::string::npos, out.find("AES-256")) << out;
    }
    if (name == "zc.zip") {
      EXPECT_NE(std::string::npos, out.find("No errors detected")) << out;
    }
    if (name == "n.7z") {
      EXPECT_EQ("ok\n", out);
    }
    if (name == "he.7z") {
      EXPECT_EQ("refused\n", out);
    }
    if (name == "wide.7z") {
      EXPECT_EQ("ok\n", out);
    }
  }
  EXPECT_EQ("", run(t.path(), "ls -A | grep -E 'qtmp|qtar'"));
  EXPECT_EQ(6, szArchiveFiles(drive(t / "x.rar").c_str(), u"RAR", 5, nullptr, nullptr, items, 4, nullptr));
  EXPECT_NE(0, access((t / "x.rar").c_str(), F_OK));
  EXPECT_EQ(u"report.tar", szInnerTarName(u"C:\\x\\report.tar.gz"));
  EXPECT_EQ(u"notes.tar", szInnerTarName(u"notes.tbz2"));
  EXPECT_EQ(u"data.tar", szInnerTarName(u"data.xz"));
  EXPECT_EQ(u"data.csv.tar", szInnerTarName(u"data.csv.gz"));
}

// The attribute column of a listing, by entry name: `zipinfo` and `tar tv` lines begin with the
// mode and end with the name; `7z l -slt` gives "Path = name" and later "Attributes = letters
// mode" (for tar "Mode = mode").
std::map<std::string, std::string> modesOfListing(const std::string& text) {
  std::map<std::string, std::string> out;
  std::string path;
  for (const std::string& line : lines(text)) {
    if (line.rfind("Path = ", 0) == 0) path = line.substr(7);
    if ((line.rfind("Attributes = ", 0) == 0 || line.rfind("Mode = ", 0) == 0) && !path.empty())
      out[path] = line.substr(line.find('=') + 2);
    if (line.size() > 10 && std::strchr("-dl?", line[0]) && line[1] != ' ' && line.find(' ') == 10)
      out[line.substr(line.rfind(' ') + 1)] = line.substr(0, 10);
  }
  return out;
}

TEST_F(SzArchive, EntriesCarryTheFilesOwnModes) {
  if (!have("unzip") || !have("zipinfo")) GTEST_SKIP() << "unzip is needed";
  const struct {
    const char* name;
    mode_t mode;
    const char* shown;
  } kFiles[] = {
      {"f644", 0644, "-rw-r--r--"},
      {"f755", 0755, "-rwxr-xr-x"},
      {"f600", 0600, "-rw-------"},
      // A link's entry holds what the link leads to: the file's data and mode.
      {"link", 0755, "-rwxr-xr-x"},
  };
  ASSERT_EQ(0, mkdir((t / "m").c_str(), 0755));
  std::vector<std::u16string> sources;
  for (const auto& f : kFiles) {
    if (std::string(f.name) != "link") {
      writeFile(t / "m/" + f.name, std::string("data of ") + f.name);
      ASSERT_EQ(0, chmod((t / "m/" + f.name).c_str(), f.mode));
    }
    sources.push_back(drive(t / "m/" + f.name));
  }
  ASSERT_EQ(0, symlink("f755", (t / "m/link").c_str()));
  std::vector<ARCADDITEM> items;
  for (const std::u16string& source : sources) items.push_back({source.c_str(), source.c_str() + source.rfind(u'\\') + 1});
  const struct {
    const char* archive;
    const WCHAR* word;
    std::vector<std::string> listings;  // commands whose listing shows the modes
    const char* extract;                // the format's own tool, into the folder "x"
  } kFormats[] = {
      {"m.zip", u"ZIP", {"zipinfo m.zip", "7z l -slt -ba m.zip"}, "unzip -q m.zip -d x"},
      {"m.7z", u"7Z", {"7z l -slt -ba m.7z"}, "7z x -bd -ox m.7z"},
      {"m.tar", u"TAR", {"tar tvf m.tar", "7z l -slt -ba m.tar"}, "tar xf m.tar -C x"},
      {"m.tar.gz", u"GZIP", {"tar tzvf m.tar.gz"}, "tar xzf m.tar.gz -C x"},
  };
  for (const auto& format : kFormats) {
    SCOPED_TRACE(format.archive);
    DWORD unreadable = 0;
    ASSERT_EQ(0, szArchiveFiles(drive(t / format.archive).c_str(), format.word, 5, nullptr, nullptr, items.data(),
                                DWORD(items.size()), &unreadable));
    EXPECT_EQ(0u, unreadable);
    for (const std::string& command : format.listings) {
      const std::string text = run(t.path(), command);
      const auto modes = modesOfListing(text);
      for (const auto& f : kFiles) {
        const auto it = modes.find(f.name);
        ASSERT_NE(modes.end(), it) << command << " does not list " << f.name << ":\n" << text;
        EXPECT_EQ(f.shown, it->second.substr(it->second.rfind(' ') + 1)) << command << ": " << f.name;
      }
      EXPECT_EQ(modes.at("f755"), modes.at("link")) << command << ": the link's entry is told as a link";
    }
    // ZIP entries name the Unix host.
    if (std::string(format.archive) == "m.zip") {
      EXPECT_EQ("", run(t.path(), "zipinfo m.zip | grep '^-' | grep -v ' unx '"));
    }
    // The tool gives every file its mode and its data back.
    run(t.path(), "rm -rf x && mkdir x && " + std::string(format.extract));
    for (const auto& f : kFiles) {
      struct stat st {};
      ASSERT_EQ(0, lstat((t / "x/" + f.name).c_str(), &st)) << f.name;
      EXPECT_TRUE(S_ISREG(st.st_mode)) << f.name;
      EXPECT_EQ(f.mode, st.st_mode & 07777) << f.name;
      EXPECT_EQ(readFile(t / "m/" + f.name), readFile(t / "x/" + f.name)) << f.name;
    }
  }
}

TEST_F(SzArchive, EscWhileArchivingKeepsTheOldArchive) {
  run(t.path(), "head -c 40000000 /dev/urandom > src/big.bin && printf old > old.7z");
  const std::u16string big = drive(t / "src/big.bin");
  const ARCADDITEM items[] = {{big.c_str(), u"big.bin"}};
  // Esc comes once the new archive's work file exists.
  const std::string work = t / "old.7z.qtmp";
  EscWhen esc([work] { return access(work.c_str(), F_OK) == 0; });
  const int r = szArchiveFiles(drive(t / "old.7z").c_str(), u"7Z", 1, nullptr, nullptr, items, 1, nullptr);
  ASSERT_TRUE(esc.finish()) << "the work file never showed";
  EXPECT_EQ(5, r);
  EXPECT_EQ("old", readFile(t / "old.7z"));
  EXPECT_NE(0, access((t / "old.7z.qtmp").c_str(), F_OK));
}

// A write that must hold every item (the compressed tar's one tar) and cannot read one of them
// keeps the old archive, and leaves no work file; without that demand the item is left out.
TEST_F(SzArchive, AnItemLeftOutKeepsTheOldArchiveWhenEveryItemIsNeeded) {
  const struct {
    const char* archive;
    BYTE format;
    bool everyItem;
    int want;
    bool oldKept;
  } kCases[] = {
      {"old.tar.gz", SZ_FORMAT_GZIP, true, 7, true},
      {"old.7z", SZ_FORMAT_7Z, true, 7, true},
      {"old.zip", SZ_FORMAT_ZIP, false, 0, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.archive);
    writeFile(t / c.archive, "old");
    const std::u16string gone = drive(t / "src/gone.tar");
    const std::u16string there = drive(t / "src/d/a.txt");
    const ARCADDITEM items[] = {{there.c_str(), u"a.txt"}, {gone.c_str(), u"gone.tar"}};
    DWORD unreadable = 0;
    EXPECT_EQ(c.want, szUpdateArchive(drive(t / c.archive).c_str(), c.format, 5, nullptr, nullptr, items, 2,
                                      &unreadable, "COMPRESSING:", c.everyItem));
    EXPECT_EQ(1u, unreadable);
    EXPECT_EQ(c.oldKept, readFile(t / c.archive) == "old");
    EXPECT_FALSE(holdsNameStarting(t.path(), std::string(c.archive) + ".")) << "a work file stayed";
  }
}

// ---- Target paths and masks ----

TEST(SzTargetPath, RefusesEverythingThatLeavesTheFolder) {
  const struct {
    const WCHAR* item;
    int withPaths;
    const WCHAR* want;  // null: refused
  } kCases[] = {
      {u"a/b.txt", 1, u"T:\\x\\a\\b.txt"},
      {u"dir/sub/f.txt", 0, u"T:\\x\\f.txt"},
      {u"..\\x.txt", 1, nullptr},
      {u"a/../b.txt", 1, nullptr},
      {u"C:\\x.txt", 1, nullptr},
      {u"C\uF03A/x.txt", 1, nullptr},
      {u"/etc/passwd", 1, nullptr},
      {u"\\x", 1, nullptr},
      {u"dir/", 0, nullptr},
      {u"", 1, nullptr},
      {u"a\uF03Ab", 1, u"T:\\x\\a\uF03Ab"},
      {u"./a", 1, nullptr},
  };
  for (const auto& c : kCases) {
    std::u16string path, relative;
    const int r = szExtractTargetPath(path, relative, u"T:\\x", c.item, c.withPaths);
    EXPECT_EQ(c.want ? 1 : 0, r) << wideToUtf8(c.item);
    if (c.want) {
      EXPECT_EQ(std::u16string(c.want), path) << wideToUtf8(c.item);
    }
  }
  std::u16string path, relative;
  EXPECT_EQ(0, szExtractTargetPath(path, relative, u"T:\\x", std::u16string(1100, u'a').c_str(), 1));
}

TEST(SzMask, MatchesLikeTheItemNames) {
  const struct {
    const WCHAR* mask;
    const WCHAR* path;
    int want;
  } kCases[] = {
      {u"*.txt", u"readme.TXT", 1}, {u"*.txt", u"sub/notes.txt", 1}, {u"a?c", u"ABC", 1},
      {u"a?c", u"ac", 0},           {u"sub\\*", u"sub/x", 1},         {u"*", u"", 1},
      {u"?", u"", 0},               {u"*a*b", u"xaxxb", 1},           {u"*a*b", u"xaxxbc", 0},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(c.want, arcMatchItemMask(c.mask, c.path)) << wideToUtf8(c.mask) << " " << wideToUtf8(c.path);
  const WCHAR* masks[] = {u"*.c", u"*.h"};
  EXPECT_EQ(0, arcNoMaskMatches(u"x.h", 2, masks));
  EXPECT_EQ(1, arcNoMaskMatches(u"x.cpp", 2, masks));
  EXPECT_EQ(1, arcNoMaskMatches(u"x.c", 0, masks));
}

// A tar made of the current folder names every entry "./...": the entries read and come out
// without that part, where the same tar without it would put them.
TEST_F(SzArchive, ATarOfTheCurrentFolderReadsAndExtractsWithoutItsDotParts) {
  run(t.path(), "cd src && tar cf ../dot.tar . && tar cf ../plain.tar d");
  std::vector<std::string> names = list("dot.tar");
  names.erase(std::remove(names.begin(), names.end(), "/"), names.end());  // "./" itself: no name
  EXPECT_EQ(list("plain.tar"), names);
  EXPECT_EQ(0, extract("dot.tar", "out", {u"d/sub/b.txt"}));
  EXPECT_EQ("world", readFile(t / "out/d/sub/b.txt"));
  EXPECT_EQ(0, extract("dot.tar", "all"));
  EXPECT_EQ("hello", readFile(t / "all/d/a.txt"));
  EXPECT_EQ("world", readFile(t / "all/d/sub/b.txt"));
}

}  // namespace
