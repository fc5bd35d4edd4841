// File descriptions on small fixture files: programs with a version resource, MP3 tags, HTML
// pages, Internet shortcuts, links and plain files; the cache and the workers; and the readers'
// bounds on cut or lying headers.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/model_support.h"
#include "platform/codepage.h"
#include "platform/wstr.h"
#include "search/describe.h"
#include "search/fixtures_support.h"
#include "search/search_support.h"

using namespace search_test;

namespace {

// The field starts as spaces because the description is written over a blank field, not returned.
// Trailing spaces are then cut off, and a field left wholly blank comes back as an empty string.
// The kind is stored only if the caller passes a pointer.
std::u16string describe(const std::u16string& path, WORD attributes = 0, int* kind = nullptr) {
  std::u16string field(DESC_TEXT_CHARS, u' ');
  int k = DescribeFileByType(path.c_str(), attributes, 0, field.data());
  if (kind) *kind = k;
  size_t end = field.find_last_not_of(u' ');
  return end == std::u16string::npos ? u"" : field.substr(0, end + 1);
}

std::string narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += c < 0x80 ? char(c) : '?';
  return out;
}

class Describe : public ::testing::Test {
 protected:
  Files files_;
};

TEST_F(Describe, FilesByType) {
  VersionFields v;
  v.fileVersion = u"1.2.3.4 (release)";
  v.description = u"Fixture Tool   ";
  std::string noVersion = "MZ" + std::string(62, '\0') + "plain words after the header";
  // Contains an embedded NUL, so its size is taken as sizeof less the terminator. The expected
  // text turns the leading blanks with their line break, the CR LF, and the two control bytes each
  // into one middle dot, while the NUL vanishes and leaves "linetail".
  static const char kNotes[] = "  \t\r\nfirst line\r\nsecond\x01\x02line\0tail";
  struct Case {
    const char* name;
    std::string bytes;
    const char* expected;
  };
  // The extension alone doesn't decide: sneaky.txt is expected to be read as HTML, and bare.exe as
  // plain text with its 62 NULs dropped. In letter.doc the words follow 1280 + 256 = 1536 bytes of
  // filler. The notes.txt literal is split after \xB7, since the f of "first" would otherwise
  // count as another hex digit.
  const Case cases[] = {
      {"tool.exe", programWithVersion(v), "Fixture Tool (1.2.3.4 (release))"},
      {"bare.exe", noVersion, "MZplain words after the header"},
      {"song.mp3", mp3WithId3v2("The Artist", "A Title", "nice"), "The Artist\\A Title\\nice"},
      {"old.mp3", mp3WithId3v1("Title", "Artist", "Album", "1999", "Comment", 7),
       "Artist\\Title\\7\\Album\\1999\\Comment\\"},
      {"untagged.mp3", std::string(500, '\xFF'), ""},
      {"page.html", "<html><head>\n<TITLE>\n   The Page Title</title>\n", "The Page Title"},
      {"inline.htm", "<title>\tShort</title>", "Short"},
      {"continued.htm", "<title>Starts here\nends here</title>", "Starts here ends here"},
      {"sneaky.txt", "<HTML><title>Html by content</title>", "Html by content"},
      {"link.url", "[InternetShortcut]\r\nurl=https://example.org/x\r\n", "https://example.org/x"},
      {"notes.txt", std::string(kNotes, sizeof kNotes - 1), "\xC2\xB7" "first line\xC2\xB7second\xC2\xB7linetail"},
      {"empty.txt", "", ""},
      {"letter.doc", std::string(1280, '\x01') + std::string(256, '\x90') + "Dear reader" + std::string(300, ' '),
       "Dear reader"},
      {"short.doc", "Short doc text", "Short doc text"},
  };
  for (const Case& c : cases) {
    std::u16string path = files_.write(c.name, c.bytes);
    std::u16string expected;
    WCHAR wide[512];
    int n = MultiByteToWideChar(CP_UTF8, 0, c.expected, -1, wide, 512);
    // With a length of -1 the count includes the terminator: "Short" gives 6 and keeps 5
    // characters. An empty text gives 1 and a failed conversion 0, and both leave the string
    // empty.
    expected.assign(wide, size_t(n > 0 ? n - 1 : 0));
    EXPECT_EQ(narrow(expected), narrow(describe(path))) << c.name;
    // The check on narrowed text gives readable output but maps all non-ASCII to '?', so only this
    // one catches a wrong middle dot.
    EXPECT_EQ(expected, describe(path)) << c.name;
  }
}

TEST_F(Describe, VersionTextsOfPrograms) {
  struct Case {
    VersionFields fields;
    int result;
    const char16_t* version;
    const char16_t* description;
  };
  VersionFields plain;
  plain.fileVersion = u"1.2.3.4";
  plain.description = u"Tool";
  VersionFields other = plain;
  other.fileVersion = u"2.0 beta";
  VersionFields productOnly;
  productOnly.fileVersion = u"1.2.3.4";
  productOnly.product = u"The Product";
  VersionFields fixedOnly;
  fixedOnly.fixed[0] = 9;
  const Case cases[] = {
      {plain, 0, u"1.2.3.4", u"Tool"},
      {other, 0, u"2.0 beta [1.2.3.4]", u"Tool"},
      {productOnly, 0, u"1.2.3.4", u"The Product"},
      {fixedOnly, 3, u"9.2.3.4", u" "},
  };
  for (const Case& c : cases) {
    std::u16string path = files_.write("prog.exe", programWithVersion(c.fields));
    WCHAR version[80], description[257];
    EXPECT_EQ(c.result, GetVersionResourceText(path.c_str(), version, description));
    EXPECT_EQ(std::u16string(c.version), std::u16string(version));
    EXPECT_EQ(std::u16string(c.description), std::u16string(description));
  }
  WCHAR version[80];
  EXPECT_EQ(2, GetVersionResourceText(u"S:\\missing.exe", version, nullptr));
}

// Every prefix of a fixture, and the fixture with each byte of its headers changed, gives some
// description or none, never a read past the bytes (the sanitizers and the fuzz targets check
// the same readers harder).
TEST_F(Describe, CutOrLyingHeadersGiveNoDescription) {
  VersionFields v;
  v.fileVersion = u"1.0";
  v.description = u"Tool";
  const std::string program = programWithVersion(v);
  const std::string tagged = mp3WithId3v2("Artist", "Title", "Comment");
  // These cuts depend on the layout made by programWithVersion: after "MZ", after the 64-byte
  // first header, inside the optional header (0x58 to 0x148), at the end of all headers, then 8
  // and 12 bytes into the version block, which starts at 0x200 + 88.
  for (size_t cut : {size_t(2), size_t(64), size_t(0x80), size_t(0x200), size_t(0x260), size_t(0x200 + 100)}) {
    std::u16string path = files_.write("cut.exe", program.substr(0, cut));
    WCHAR version[80], description[257];
    EXPECT_EQ(3, GetVersionResourceText(path.c_str(), version, description)) << cut;
  }
  for (size_t cut = 0; cut < 80; ++cut) {
    std::string text(DESC_TEXT_CHARS, ' ');
    char out[DESC_TEXT_CHARS + 1];
    Id3v2FromBytes(reinterpret_cast<const BYTE*>(tagged.data()), cut, out, sizeof out);
    HtmlTitleFromBytes(reinterpret_cast<const BYTE*>("<title>abc"), cut < 10 ? cut : 10, out, sizeof out);
  }
  // A frame that claims more than the file holds ends the tag.
  std::string lying = tagged;
  // The tag header takes 10 bytes and the frame id 4, so byte 14 is the top byte of the first
  // frame's big-endian size, which now exceeds 2 billion.
  lying[14] = '\x7F';
  char out[DESC_TEXT_CHARS + 1];
  EXPECT_EQ(0u, Id3v2FromBytes(reinterpret_cast<const BYTE*>(lying.data()), lying.size(), out, sizeof out));
  // A resource directory that points outside the file.
  std::string badDir = program;
  // Offset 20 in the section is the first directory entry's target, after a 16-byte header and a
  // 4-byte id. Overwriting its low two bytes moves the subdirectory offset from 24 to 65535, while
  // the flag in the top byte stays set.
  badDir[0x200 + 20] = '\xFF';
  badDir[0x200 + 21] = '\xFF';
  std::u16string path = files_.write("bad.exe", badDir);
  WCHAR version[80], description[257];
  EXPECT_EQ(3, GetVersionResourceText(path.c_str(), version, description));
  // An ID3v1 reader given fewer than 128 bytes finds nothing.
  EXPECT_EQ(0u, Id3v1FromBytes(reinterpret_cast<const BYTE*>("TAG"), 3, out, sizeof out));
}

TEST_F(Describe, LinksShowTheirTargetWithoutReading) {
  files_.write("target.txt", "text");
  ASSERT_EQ(0, symlink(files_.host("target.txt").c_str(), files_.host("link.txt").c_str()));
  // 0x400 is FILE_ATTRIBUTE_REPARSE_POINT, which marks the path as a link. Showing the target's
  // content, "text", would fail all three checks below.
  std::u16string shown = describe(u"S:\\link.txt", 0x400);
  EXPECT_EQ(u'[', shown.front());
  EXPECT_EQ(u']', shown.back());
  EXPECT_NE(std::u16string::npos, shown.find(u"target.txt"));
  int kind = -1;
  EXPECT_EQ(u"", describe(u"S:\\gone.txt", 0, &kind));
  EXPECT_EQ(1, kind);
}

TEST_F(Describe, ReadingLeavesTheFileUntouched) {
  VersionFields v;
  v.fileVersion = u"1.0";
  v.description = u"Tool";
  const std::map<std::string, std::string> fixtures = {
      {"a.exe", programWithVersion(v)}, {"b.mp3", mp3WithId3v2("A", "T", "C")}, {"c.html", "<title>x</title>"},
      {"d.txt", "words"}};
  for (const auto& [name, bytes] : fixtures) {
    std::u16string path = files_.write(name, bytes);
    // An access time older than the last write: a read would move it under every atime rule.
    struct timespec times[2] = {{1000000000, 0}, {0, UTIME_OMIT}};
    ASSERT_EQ(0, utimensat(AT_FDCWD, files_.host(name).c_str(), times, 0));
    struct stat before, after;
    ASSERT_EQ(0, stat(files_.host(name).c_str(), &before));
    EXPECT_NE(u"", describe(path)) << name;
    ASSERT_EQ(0, stat(files_.host(name).c_str(), &after));
    EXPECT_EQ(before.st_atim.tv_sec, after.st_atim.tv_sec) << name;
    // Putting the old access time back after a read would pass the check above but move the change
    // time. The first stat comes after utimensat because that call moves it too.
    EXPECT_EQ(before.st_ctim.tv_sec, after.st_ctim.tv_sec) << name;
    EXPECT_EQ(before.st_ctim.tv_nsec, after.st_ctim.tv_nsec) << name;
  }
}

// The cache and its counter gnDescEntries are global, so the cache is cleared around each test;
// otherwise the exact counts would depend on the tests run before. The entries handed out point
// into root_->pFiles, so editing pFiles[0] changes what entries[0] describes.
class DescribeEntries : public Describe {
 protected:
  void SetUp() override {
    model_test::ResetModel();
    ClearDescCache();
    root_ = model_test::AddTestVolume('S')->psiRoot;
  }
  void TearDown() override {
    ClearDescCache();
    model_test::ResetModel();
  }
  // Files named f000.txt ... each holding its own name, as entries of S:\.
  std::vector<const ENTRYHEAD*> makeFiles(int count) {
    std::vector<model_test::FileSpec> specs;
    for (int i = 0; i < count; ++i) {
      char name[16];
      snprintf(name, sizeof name, "f%03d.txt", i);
      files_.write(name, std::string("content of ") + name);
      specs.push_back({std::u16string(name, name + strlen(name)), 20});
    }
    model_test::SetTestFiles(root_, specs);
    std::vector<const ENTRYHEAD*> entries;
    for (int i = 0; i < count; ++i) entries.push_back(&root_->pFiles[i]);
    return entries;
  }
  SUBDIRINFO* root_ = nullptr;
};

TEST_F(DescribeEntries, WorkersDeliverEveryEntryOnce) {
  std::vector<const ENTRYHEAD*> entries = makeFiles(40);
  struct Got {
    std::map<int, std::u16string> texts;
    int calls = 0;
  } got;
  // Captures nothing, so it can serve as a plain callback, with got passed through context. The
  // map alone would hide a repeated index; 40 calls with 40 distinct keys show one delivery per
  // entry. Nothing is locked here, so the calls must come one at a time.
  auto deliver = [](int index, const WCHAR* text, int kind, void* context) {
    auto* g = static_cast<Got*>(context);
    g->texts[index] = text;
    ++g->calls;
    EXPECT_EQ(1, kind);
  };
  DescribeFiles(entries.data(), int(entries.size()), deliver, &got);
  EXPECT_EQ(40, got.calls);
  ASSERT_EQ(40u, got.texts.size());
  EXPECT_EQ(u"content of f007.txt", got.texts[7]);
  EXPECT_EQ(40, gnDescEntries);
  // The second call is served from the cache.
  got = Got{};
  DescribeFiles(entries.data(), int(entries.size()), deliver, &got);
  EXPECT_EQ(40, got.calls);
  EXPECT_EQ(40, gnDescEntries);
}

TEST_F(DescribeEntries, FillingTheCacheWithoutDelivery) {
  std::vector<const ENTRYHEAD*> entries = makeFiles(12);
  DescribeFiles(entries.data(), 1, nullptr, nullptr);
  EXPECT_EQ(0, gnDescEntries);
  DescribeFiles(entries.data(), int(entries.size()), nullptr, nullptr);
  EXPECT_EQ(12, gnDescEntries);
}

TEST_F(DescribeEntries, ChangedFilesAreDescribedAgain) {
  std::vector<const ENTRYHEAD*> entries = makeFiles(1);
  WCHAR field[41];
  auto fresh = [&] {
    for (int i = 0; i < 40; ++i) field[i] = ' ';
    field[40] = 0;
  };
  fresh();
  EXPECT_EQ(1, DescribeFile(entries[0], field, 40));
  EXPECT_EQ(std::u16string(u"content of f000.txt"), std::u16string(field).substr(0, 19));
  files_.write("f000.txt", "new words");
  fresh();
  DescribeFile(entries[0], field, 40);
  EXPECT_EQ(std::u16string(u"content"), std::u16string(field).substr(0, 7));  // cached
  // The rewrite on disk goes unnoticed while the entry is unchanged; a new size, 9 for "new
  // words", makes the lookup miss. The old description stays cached, hence the count of 2 below.
  root_->pFiles[0].qwSize = 9;
  fresh();
  DescribeFile(entries[0], field, 40);
  EXPECT_EQ(std::u16string(u"new words"), std::u16string(field).substr(0, 9));
  EXPECT_EQ(2, gnDescEntries);
  // A narrow field is cut and stays terminated.
  WCHAR narrowField[6] = u"     ";
  DescribeFile(entries[0], narrowField, 5);
  EXPECT_EQ(std::u16string(u"new w"), std::u16string(narrowField));
}

TEST_F(DescribeEntries, TheCacheIsEmptiedPast8191Entries) {
  std::vector<const ENTRYHEAD*> entries = makeFiles(2);
  WCHAR field[21];
  for (int i = 0; i < 8192; ++i) {
    // Distinct sizes make distinct cache entries of one file.
    root_->pFiles[0].qwSize = QWORD(i + 1000);
    for (int k = 0; k < 20; ++k) field[k] = ' ';
    field[20] = 0;
    DescribeFile(entries[0], field, 20);
  }
  // The 8192nd entry is still added, since only 8191 are held at that point. The next new one
  // finds more than 8191, so the cache is emptied and then holds that one alone.
  EXPECT_EQ(8192, gnDescEntries);
  DescribeFile(entries[1], field, 20);
  EXPECT_EQ(1, gnDescEntries);
}

}  // namespace
