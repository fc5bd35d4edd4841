// The built-in ZIP and ARJ readers and the type detection on archives made by the real tools.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "archive/arctype.h"
#include "archive/arjread.h"
#include "archive/openarchive.h"
#include "archive/zipread.h"
#include "common/temptree.h"
#include "fs/qio.h"
#include "platform/fileapi.h"
#include "platform/wstr.h"
#include "archive/archive_support.h"
#include "ui/hooks.h"

using namespace testing_arc;
using testing_fs::TempTree;
using testing_fs::writeFile;
using testing_fs::readFile;

namespace {

std::vector<ARCITEM> zipItems(const std::string& host, int* last = nullptr, int* open = nullptr) {
  return readAll(host, arcZipOpen, arcZipNext, arcZipClose, last, open);
}
std::vector<ARCITEM> arjItems(const std::string& host, int* last = nullptr, int* open = nullptr) {
  return readAll(host, arcArjOpen, arcArjNext, arcArjClose, last, open);
}
std::vector<std::string> names(const std::vector<ARCITEM>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(wideToUtf8(i.name));
  return out;
}

class ZipReader : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have("zip") || !have("unzip")) GTEST_SKIP() << "zip and unzip are needed (scripts/deps.sh)";
    run(t.path(), "mkdir -p d/sub && printf hello > d/a.txt && printf world > d/sub/b.txt && "
                  "head -c 3000 /dev/urandom > d/r.bin");
  }
  TempTree t;
};

TEST_F(ZipReader, ListsWhatUnzipListsWithFoldersSizesAndDates) {
  run(t.path(), "TZ=UTC touch -d '2011-02-28 13:15:06' d/a.txt && zip -qr t.zip d");
  auto items = zipItems(t / "t.zip");
  EXPECT_EQ(names(items), lines(run(t.path(), "unzip -Z1 t.zip")));
  for (const auto& i : items) {
    bool folder = !i.name.empty() && i.name.back() == u'/';
    EXPECT_EQ(folder, (i.attributes & ARC_ATTR_FOLDER) != 0) << wideToUtf8(i.name);
    if (i.name == u"d/a.txt") {
      EXPECT_EQ(i.size, 5u);
      EXPECT_EQ(i.date >> 9, 111u);  // 2011 - 1900
      EXPECT_EQ((i.date >> 5) & 0xF, 2u);
      EXPECT_EQ(i.date & 0x1F, 28u);
    }
  }
}

// A zip made on Unix without the UTF-8 flag keeps its names as the file system's bytes: a UTF-8
// name and one that is no UTF-8 come back as the same bytes, as an archiver given the entry needs
// them.
TEST_F(ZipReader, ReadsTheNamesOfAnArchiveMadeOnUnixAsTheirBytes) {
  const std::string kNames[] = {"caf\xc3\xa9.txt", "bad\xffname"};
  std::string files;
  for (const std::string& name : kNames) {
    writeFile(t / name, "x");
    files += " '" + name + "'";
  }
  run(t.path(), "zip -q n.zip" + files);
  auto items = zipItems(t / "n.zip");
  ASSERT_EQ(items.size(), std::size(kNames));
  for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(arcNameToHost(items[i].name), kNames[i]);
}

TEST_F(ZipReader, FindsTheEndRecordBehindACommentButNotBeyondTheLastSixtyFourKiB) {
  run(t.path(), "zip -qr t.zip d && head -c 1000 /dev/zero | tr '\\0' c | zip -qz t.zip");
  EXPECT_EQ(zipItems(t / "t.zip").size(), 5u);
  EXPECT_NE(arcZipCentralDirOffset(drive(t / "t.zip").c_str()), 0u);
  // 70 KiB behind the end record: no end record is found; the local headers still list it.
  run(t.path(), "cp t.zip far.zip && head -c 71680 /dev/zero >> far.zip");
  EXPECT_EQ(arcZipCentralDirOffset(drive(t / "far.zip").c_str()), 0u);
  EXPECT_EQ(names(zipItems(t / "far.zip")), lines(run(t.path(), "unzip -Z1 t.zip")));
}

TEST_F(ZipReader, ListsBehindASelfExtractorAndFollowsExtraFieldsAndComments) {
  run(t.path(), "zip -qr t.zip d && printf 'first\\nsecond\\nthird\\nfourth\\nfifth\\n' | zip -qc t.zip d/a.txt d/r.bin");
  auto plain = names(zipItems(t / "t.zip"));
  EXPECT_EQ(plain, lines(run(t.path(), "unzip -Z1 t.zip")));
  if (access("/usr/lib/p7zip/7zCon.sfx", R_OK) != 0) GTEST_SKIP() << "7zCon.sfx (p7zip-full) is missing";
  run(t.path(), "cat /usr/lib/p7zip/7zCon.sfx t.zip > sfx.exe");
  EXPECT_EQ(names(zipItems(t / "sfx.exe")), plain);
  ULONGLONG stub = readFile("/usr/lib/p7zip/7zCon.sfx").size();
  EXPECT_EQ(arcZipCentralDirOffset(drive(t / "sfx.exe").c_str()),
            stub + arcZipCentralDirOffset(drive(t / "t.zip").c_str()));
}

TEST_F(ZipReader, ACutArchiveListsTheEntriesBeforeTheCutAndNothingElse) {
  run(t.path(), "head -c 700 /dev/urandom > d/s.bin && zip -q0r t.zip d");
  std::string whole = readFile(t / "t.zip");
  auto full = names(zipItems(t / "t.zip"));
  for (size_t cut = 100; cut < whole.size(); cut += 100) {
    writeFile(t / "cut.zip", whole.substr(0, cut));
    auto got = names(zipItems(t / "cut.zip"));
    ASSERT_LE(got.size(), full.size()) << cut;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], full[i]) << "cut at " << cut;
  }
}

// A sparse archive of 4 GiB and a little: its central directory begins below 4 GiB and its end
// record lies above; the first entry's size (5 GiB) is in the Zip64 extra field.
TEST_F(ZipReader, ReadsSixtyFourBitPositionsAndZip64SizesOfAnArchiveOverFourGiB) {
  const std::string path = t / "big.zip";
  int fd = open(path.c_str(), O_CREAT | O_RDWR | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  auto put16 = [](std::string& s, unsigned v) { s += char(v & 0xFF), s += char(v >> 8 & 0xFF); };
  auto put32 = [&](std::string& s, unsigned long long v) { put16(s, unsigned(v & 0xFFFF)), put16(s, unsigned(v >> 16 & 0xFFFF)); };
  auto put64 = [&](std::string& s, unsigned long long v) { put32(s, v & 0xFFFFFFFF), put32(s, v >> 32); };
  const unsigned long long usize = 5ull << 30, cdStart = 0xFFFFFFF0ull, packed = cdStart - 101;
  std::string local1 = "PK\x03\x04";
  put16(local1, 45), put16(local1, 0), put16(local1, 8), put32(local1, 0x21000000);
  put32(local1, 0), put32(local1, 0xFFFFFFFF), put32(local1, 0xFFFFFFFF), put16(local1, 7), put16(local1, 20);
  local1 += "big.bin";
  put16(local1, 1), put16(local1, 16), put64(local1, usize), put64(local1, packed);
  std::string local2 = "PK\x03\x04";
  put16(local2, 10), put16(local2, 0), put16(local2, 0), put32(local2, 0x21000000);
  put32(local2, 0x3610a686), put32(local2, 5), put32(local2, 5), put16(local2, 9), put16(local2, 0);
  local2 += "small.txt";
  local2 += "hello";
  std::string cd = "PK\x01\x02";
  put16(cd, 0x031E), put16(cd, 45), put16(cd, 0), put16(cd, 8), put32(cd, 0x21000000), put32(cd, 0);
  put32(cd, packed), put32(cd, 0xFFFFFFFF), put16(cd, 7), put16(cd, 12), put16(cd, 0), put16(cd, 0), put16(cd, 0);
  put32(cd, 0), put32(cd, 0);
  cd += "big.bin";
  put16(cd, 1), put16(cd, 8), put64(cd, usize);
  cd += "PK\x01\x02";
  put16(cd, 0x031E), put16(cd, 10), put16(cd, 0), put16(cd, 0), put32(cd, 0x21000000), put32(cd, 0x3610a686);
  put32(cd, 5), put32(cd, 5), put16(cd, 9), put16(cd, 0), put16(cd, 0), put16(cd, 0), put16(cd, 0);
  put32(cd, 0), put32(cd, 57 + packed);
  cd += "small.txt";
  ASSERT_EQ(cd.size(), 120u);
  std::string end = "PK\x05\x06";
  put16(end, 0), put16(end, 0), put16(end, 2), put16(end, 2), put32(end, cd.size()), put32(end, cdStart), put16(end, 0);
  ASSERT_EQ(pwrite(fd, local1.data(), local1.size(), 0), ssize_t(local1.size()));
  ASSERT_EQ(pwrite(fd, local2.data(), local2.size(), off_t(57 + packed)), ssize_t(local2.size()));
  ASSERT_EQ(pwrite(fd, cd.data(), cd.size(), off_t(cdStart)), ssize_t(cd.size()));
  ASSERT_EQ(pwrite(fd, end.data(), end.size(), off_t(cdStart + cd.size())), ssize_t(end.size()));
  close(fd);

  EXPECT_EQ(arcZipCentralDirOffset(drive(path).c_str()), cdStart);
  auto items = zipItems(path);
  ASSERT_EQ(names(items), (std::vector<std::string>{"big.bin", "small.txt"}));
  EXPECT_EQ(items[0].size, usize);
  EXPECT_EQ(items[0].packedSize, packed);
  EXPECT_EQ(items[1].size, 5u);
  EXPECT_EQ(names(items), lines(run(t.path(), "unzip -Z1 big.zip")));
  if (have("7z")) {
    std::string slt = run(t.path(), "7z l -slt big.zip");
    EXPECT_NE(slt.find("Path = big.bin"), std::string::npos);
    EXPECT_NE(slt.find("Size = 5368709120"), std::string::npos);
    EXPECT_NE(slt.find("Path = small.txt"), std::string::npos);
  }
}

// A name that ends in '/' is a folder only when the entry holds nothing.
TEST(ZipReaderEntries, OnlyAnEmptyEntryEndingInASlashIsAFolder) {
  TempTree t;
  auto put16 = [](std::string& s, unsigned v) { s += char(v & 0xFF), s += char(v >> 8 & 0xFF); };
  auto put32 = [&](std::string& s, unsigned v) { put16(s, v & 0xFFFF), put16(s, v >> 16); };
  struct Entry { std::string name, data; };
  const Entry entries[] = {{"dir/", ""}, {"odd/", "abc"}, {"file", "xy"}};
  std::string locals, central;
  for (const Entry& e : entries) {
    std::string fixed;  // version needed .. extra length, shared by both headers (CRC left 0)
    put16(fixed, 10), put16(fixed, 0), put16(fixed, 0), put32(fixed, 0x21000000), put32(fixed, 0);
    put32(fixed, unsigned(e.data.size())), put32(fixed, unsigned(e.data.size()));
    put16(fixed, unsigned(e.name.size())), put16(fixed, 0);
    std::string c = "PK\x01\x02";
    put16(c, 0x031E);
    c += fixed;
    put16(c, 0), put16(c, 0), put16(c, 0), put32(c, 0), put32(c, unsigned(locals.size()));
    central += c + e.name;
    locals += "PK\x03\x04" + fixed + e.name + e.data;
  }
  std::string end = "PK\x05\x06";
  put16(end, 0), put16(end, 0), put16(end, 3), put16(end, 3), put32(end, unsigned(central.size()));
  put32(end, unsigned(locals.size())), put16(end, 0);
  writeFile(t / "s.zip", locals + central + end);
  auto items = zipItems(t / "s.zip");
  ASSERT_EQ(names(items), (std::vector<std::string>{"dir/", "odd/", "file"}));
  EXPECT_TRUE(items[0].attributes & ARC_ATTR_FOLDER);
  EXPECT_FALSE(items[1].attributes & ARC_ATTR_FOLDER);
  EXPECT_EQ(3u, items[1].size);
  EXPECT_FALSE(items[2].attributes & ARC_ATTR_FOLDER);
}

TEST_F(ZipReader, NamesStayNamesInTheProgramsForm) {
  // Bytes a Windows name cannot hold become the platform's private-use forms; ".." stays a name.
  EXPECT_EQ(arcNameFromBytes("a/what?.txt", 11, true), u"a/what\uF03F.txt");
  EXPECT_EQ(arcNameFromBytes("../x:y", 6, false), u"../x\uF03Ay");
  EXPECT_EQ(arcNameFromBytes("a\\b\x01", 4, true), u"a\\b\x01");
  std::string longName(3000, 'n');
  EXPECT_EQ(arcNameFromBytes(longName.data(), longName.size(), true).size(), ARC_NAME_LIMIT);
}

class ArjReader : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have("arj")) GTEST_SKIP() << "arj is needed (scripts/deps.sh)";
    run(t.path(), "printf hello > a.txt && printf world > b.txt && arj a t.arj a.txt b.txt >/dev/null");
  }
  TempTree t;
};

TEST_F(ArjReader, ListsAnArchiveAndOneBehindItsSelfExtractor) {
  auto items = arjItems(t / "t.arj");
  ASSERT_EQ(names(items), (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_EQ(items[0].size, 5u);
  run(t.path(), "arj a -je sfx a.txt b.txt >/dev/null");
  std::string sfx = testing_fs::exists(t / "sfx.exe") ? "sfx.exe" : "sfx";
  EXPECT_EQ(names(arjItems(t / sfx)), names(items));
}

// A short name keeps its long form in the entry's comment; other comments leave the name alone.
TEST_F(ArjReader, ShowsTheLongNameKeptInAShortNamesComment) {
  struct Case { const char* file; const char* comment; const char* shown; };
  const Case cases[] = {
      {"LONGNA~1.TXT", "a long name.txt", "a long name.txt"},  // a name with '~'
      {"c.txt", "C.TXT", "C.TXT"},                             // the name itself in other case
      {"d.txt", "notes on d", "d.txt"},                        // a comment that is no name
  };
  std::vector<std::string> shown;
  for (const Case& c : cases) {
    writeFile(t / c.file, "x");
    writeFile(t / "comment", c.comment);
    int status = -1;
    run(t.path(), std::string("arj a l.arj '") + c.file + "' >/dev/null && arj c l.arj '" + c.file +
                      "' -jzcomment >/dev/null", &status);
    ASSERT_EQ(status, 0) << c.file;
    shown.push_back(c.shown);
  }
  EXPECT_EQ(names(arjItems(t / "l.arj")), shown);
}

// An archive made on Unix keeps the Unix mode in the access-mode field, not DOS attribute bits:
// only a file its owner may not write is read-only, nothing is a system, hidden or label entry.
TEST_F(ArjReader, ReadsTheUnixModeOfAnArchiveMadeOnUnix) {
  struct Case { const char* file; const char* mode; DWORD attributes; };
  const Case cases[] = {
      {"plain.txt", "644", 0},
      {"tool.sh", "755", 0},
      {"locked.txt", "444", ARC_ATTR_READONLY},
      {"open.txt", "666", 0},
  };
  std::string files;
  for (const Case& c : cases) {
    writeFile(t / c.file, "x");
    run(t.path(), std::string("chmod ") + c.mode + " " + c.file);
    files += std::string(" ") + c.file;
  }
  run(t.path(), "arj a m.arj" + files + " >/dev/null");
  auto items = arjItems(t / "m.arj");
  ASSERT_EQ(items.size(), std::size(cases));
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(wideToUtf8(items[i].name), cases[i].file);
    EXPECT_EQ(items[i].attributes, cases[i].attributes) << cases[i].file;
  }
}

// An archive made on Unix keeps its names as the file system's bytes: a UTF-8 name and one that is
// no UTF-8 come back as the same bytes, as an archiver given the entry needs them.
TEST_F(ArjReader, ReadsTheNamesOfAnArchiveMadeOnUnixAsTheirBytes) {
  const std::string kNames[] = {"caf\xc3\xa9.txt", "bad\xffname"};
  std::string files;
  for (const std::string& name : kNames) {
    writeFile(t / name, "x");
    files += " '" + name + "'";
  }
  run(t.path(), "arj a n.arj" + files + " >/dev/null");
  auto items = arjItems(t / "n.arj");
  ASSERT_EQ(items.size(), std::size(kNames));
  for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(arcNameToHost(items[i].name), kNames[i]);
}

// An archive made on Unix stamps its entries in Unix seconds, not as a DOS date: the entry shows
// the file's own time.
TEST_F(ArjReader, ReadsTheUnixTimeOfAnArchiveMadeOnUnix) {
  writeFile(t / "leap.txt", "x");
  run(t.path(), "touch -d '2024-02-29 14:05:08' leap.txt && arj a u.arj leap.txt >/dev/null");
  auto items = arjItems(t / "u.arj");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].date, DWORD(124 << 9 | 2 << 5 | 29));
  EXPECT_EQ(items[0].time, DWORD(14u << 27 | 5u << 21 | 8u << 15));
}

TEST_F(ArjReader, ClearsTheTopBitOfDosNamesAndEndsCutArchivesWithTheEntriesBeforeTheCut) {
  std::string bytes = readFile(t / "t.arj");
  // The first entry header follows the main header: patch its host to DOS and give its name a
  // byte with bit 7, with the header's CRC made right again.
  size_t main = 0;
  size_t first = main + 4 + (unsigned char)bytes[2] + ((unsigned char)bytes[3] << 8) + 4 + 2;
  size_t size = (unsigned char)bytes[first + 2] | (unsigned char)bytes[first + 3] << 8;
  size_t h = first + 4;
  bytes[h + 3] = 0;
  size_t nameAt = h + (unsigned char)bytes[h];
  bytes[nameAt] = char(0xC1);  // 'A' | 0x80
  DWORD crc = 0xFFFFFFFF;
  for (size_t i = 0; i < size; ++i) {
    crc ^= (unsigned char)bytes[h + i];
    for (int k = 0; k < 8; ++k) crc = crc & 1 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
  }
  crc = ~crc;
  for (int k = 0; k < 4; ++k) bytes[h + size + k] = char(crc >> (8 * k));
  writeFile(t / "dos.arj", bytes);
  EXPECT_EQ(names(arjItems(t / "dos.arj")), (std::vector<std::string>{"A.txt", "b.txt"}));

  struct Case { size_t length; int last; size_t entries; };
  const Case cases[] = {
      {first + 1, 1, 0},     // the id cut: no header where one must start
      {first + 20, 4, 0},    // cut inside the basic header: its CRC fails
  };
  for (const Case& c : cases) {
    writeFile(t / "cut.arj", bytes.substr(0, c.length));
    int last = 0;
    EXPECT_EQ(arjItems(t / "cut.arj", &last).size(), c.entries) << c.length;
    EXPECT_EQ(last, c.last) << c.length;
  }
  std::string huge = bytes;
  huge[first + 2] = char(0xFF), huge[first + 3] = char(0x7F);
  writeFile(t / "huge.arj", huge);
  int last = 0;
  EXPECT_TRUE(arjItems(t / "huge.arj", &last).empty());
  EXPECT_EQ(last, 3);
}

// ---- Type detection ----

void setArchivePath(const std::string& host) {
  std::u16string p = drive(host);
  std::copy(p.begin(), p.end() + 1, gOpenArchive.szPath);
}

// A compound file whose root entry carries the class id `kind` (0x84 database, 0x86 patch, 0 none).
std::string compoundFile(BYTE kind) {
  std::string f(1024, '\0');
  const unsigned char magic[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::memcpy(f.data(), magic, 8);
  f[30] = 9;     // 512-byte sectors
  f[48] = 0;     // the directory starts at sector 0, which lies at 512
  f[512 + 66] = 5;
  if (kind) {
    const unsigned char clsid[16] = {kind, 0x10, 0x0C, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
    std::memcpy(f.data() + 512 + 80, clsid, 16);
  } else {
    f[512 + 80] = 0x06;  // a document's class: not an installer
  }
  return f;
}

TEST(ArchiveType, KnowsArchivesByTheirBytes) {
  TempTree t;
  run(t.path(), "mkdir d && printf hello > d/a.txt");
  struct Row { const char* tool; const char* make; const char* file; const WCHAR* type; };
  const Row rows[] = {
      {"zip", "zip -qr x d", "x.zip", u"ZIP"},
      {"7z", "7z a x.7z d", "x.7z", u"7Z"},
      {"arj", "arj a x.arj d/a.txt", "x.arj", u"ARJ"},
      {"gcab", "gcab -c x.cab d/a.txt", "x.cab", u"CAB"},
      {"7z", "7z a -twim x.wim d", "x.wim", u"WIM"},
      {"gzip", "gzip -c d/a.txt > x.gz", "x.gz", u"TGZ"},
      {"tar", "tar cf x.tar d", "x.tar", u"TAR"},
      {"xorriso", "xorriso -outdev x.iso -map d /d", "x.iso", u"ISO"},
  };
  for (const Row& r : rows) {
    if (!have(r.tool)) {
      ADD_FAILURE() << r.tool << " is missing (scripts/deps.sh)";
      continue;
    }
    run(t.path(), "(" + std::string(r.make) + ") >/dev/null");
    setArchivePath(t / r.file);
    const WCHAR* type = arcTypeBySignature();
    EXPECT_TRUE(type && !wcscmp(type, r.type)) << r.file << ": " << (type ? wideToUtf8(type) : "none");
  }
  // Formats with no maker in Debian main, written here as the smallest archives the tools accept.
  std::string rar = storedRar();
  std::string lzh = storedLzh();
  struct Written { const char* file; std::string bytes; const WCHAR* type; };
  const Written written[] = {
      {"x.rar", rar, u"RAR"},
      {"x.lzh", lzh, u"LZH"},
      {"x.chm", "ITSF\x03\x00\x00\x00", u"CHM"},
      {"four.zip", "PK\x03\x04", u"ZIP"},
      {"x.msi", compoundFile(0x84), u"MSI"},
      {"x.msp", compoundFile(0x86), u"MSI"},
      {"doc.msi", compoundFile(0), nullptr},  // a document: its class says not an installer
      {"ustar.tar", "ustar", nullptr},
      {"short.iso", std::string(32770, '\0').replace(32769, 1, "C"), nullptr},
  };
  for (const Written& w : written) {
    writeFile(t / w.file, w.bytes);
    setArchivePath(t / w.file);
    const WCHAR* type = arcTypeBySignature();
    if (!w.type) EXPECT_EQ(type, nullptr) << w.file;
    else EXPECT_TRUE(type && !wcscmp(type, w.type)) << w.file << ": " << (type ? wideToUtf8(type) : "none");
  }
  EXPECT_EQ(IsMsiFile(INVALID_HANDLE_VALUE, drive(t / "x.msp").c_str()), MSI_PATCH);
  // The written archives are ones the real tools accept.
  if (have("7z")) {
    EXPECT_NE(run(t.path(), "7z l -slt x.rar").find("Path = sub/b c.bin"), std::string::npos);
    EXPECT_NE(run(t.path(), "7z l -slt x.lzh").find("Path = sub/b c.bin"), std::string::npos);
  }
  if (have("unrar-free")) { EXPECT_NE(run(t.path(), "unrar-free -t x.rar").find("sub/b c.bin"), std::string::npos); }
  if (have("lhasa")) { EXPECT_NE(run(t.path(), "lhasa l x.lzh").find("sub/b c.bin"), std::string::npos); }
  EXPECT_EQ(arcIsTypeName(u"zip"), 1);
  EXPECT_EQ(arcIsTypeName(u"GZIP"), 0);
  EXPECT_EQ(arcIsTypeName(nullptr), 0);
}

TEST(ArchiveType, InstallerKindsComeFromTheRootsClassElseFromTheName) {
  TempTree t;
  std::string zeroClass = compoundFile(0);
  zeroClass[512 + 80] = 0;
  std::string storageFirst = compoundFile(0x06);
  storageFirst[512 + 66] = 1;  // the first entry is no root: its class says nothing
  const struct {
    const char* name;
    std::string bytes;
    int kind;
  } cases[] = {
      {"setup.dat", compoundFile(0x84), MSI_DATABASE},
      {"fix.msi", compoundFile(0x86), MSI_PATCH},
      {"other.msi", compoundFile(0x85), MSI_NONE},
      {"doc.msi", compoundFile(0x06), MSI_NONE},
      {"FIX.MSP", zeroClass, MSI_PATCH},
      {"mod.Msm", zeroClass, MSI_DATABASE},
      {"plain.doc", zeroClass, MSI_NONE},
      {"root.msi", storageFirst, MSI_DATABASE},
      {"text.msi", std::string(1024, 'x'), MSI_NONE},
      {"short.msi", compoundFile(0x84).substr(0, 511), MSI_NONE},
  };
  for (const auto& c : cases) {
    writeFile(t / c.name, c.bytes);
    const std::u16string path = drive(t / c.name);
    EXPECT_EQ(IsMsiFile(INVALID_HANDLE_VALUE, path.c_str()), c.kind) << c.name;
    // Through an open handle: the same answer, and the handle is at its start again.
    HANDLE h = qioCreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << c.name;
    LARGE_INTEGER seven{};
    seven.QuadPart = 7;
    (void)SetFilePointerEx(h, seven, nullptr, FILE_BEGIN);
    EXPECT_EQ(IsMsiFile(h, path.c_str()), c.kind) << c.name;
    LARGE_INTEGER at{};
    (void)SetFilePointerEx(h, LARGE_INTEGER{}, &at, FILE_CURRENT);
    EXPECT_EQ(at.QuadPart, 0) << c.name;
    (void)qioCloseHandle(h);
  }
  EXPECT_EQ(IsMsiFile(INVALID_HANDLE_VALUE, nullptr), MSI_NONE);
  EXPECT_EQ(IsMsiFile(INVALID_HANDLE_VALUE, drive(t / "missing.msi").c_str()), MSI_NONE);
}

TEST(ArchiveType, AnInstallerTestOfAFarDirectorySectorDoesNotWrap) {
  TempTree t;
  std::string f = compoundFile(0);
  f[30] = 12;  // 4,096-byte sectors: (0x100000 + 1) << 12 is 4 GiB + 4,096
  f[48] = 0, f[49] = 0, f[50] = 0x10, f[51] = 0;
  // A document's root at 4,096, where a product wrapped to 32 bits would look.
  f.resize(4096 + 128, '\0');
  f[4096 + 66] = 5;
  f[4096 + 80] = 0x06;
  writeFile(t / "far.msi", f);
  // The root lies far beyond the file: only the extension can decide.
  EXPECT_EQ(IsMsiFile(INVALID_HANDLE_VALUE, drive(t / "far.msi").c_str()), MSI_DATABASE);
  writeFile(t / "far.doc", f);
  EXPECT_EQ(IsMsiFile(INVALID_HANDLE_VALUE, drive(t / "far.doc").c_str()), MSI_NONE);
}

}  // namespace
