// GATHER: what each display mode writes for a marked range, as one table of exact bytes; the
// target prompt on real files (appending, the clipboard forms, a printer stream of the test print
// service, a full disk, a pipe).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "archive/openarchive.h"
#include "platform/clipboard.h"
#include "platform/printer.h"
#include "search/print_support.h"
#include "tests/viewer/viewer_keys_support.h"
#include "tests/viewer/viewer_support.h"
#include "ui/clipboard.h"
#include "ui/hooks.h"
#include "ui/history.h"
#include "ui/prompts.h"
#include "viewer/gather.h"
#include "viewer/session.h"

namespace {

// Checks gathering at two levels. The GatherFormat tests call vwGatherFormat with a sink that
// collects its output and compare exact bytes; the GatherPromptTest cases run vwGatherText through
// its prompt and look at the resulting files, clipboard or print job. Both work on global state:
// viewBytes() must load the data before offsets are added to gViewFile.start, and the gap, mask
// and character set come from gHistToggles and gViewDisplay. Tests therefore set these first and
// put back what would reach the next one.
std::string gathered(BYTE mode, size_t a, size_t b, bool existed, const std::string& data) {
  std::string out;
  vwGatherFormat(mode, gViewFile.start + a, gViewFile.start + b, true, existed, [&](const char* p, size_t n) {
    out.append(p, n);
    return true;
  });
  return out;
}

// Builds one expected HEX row over 80 blanks: the offset at column 0, the pairs from column 10,
// the characters from column 62. Sixteen pairs with their double blanks between groups take 50
// columns, 10 to 59. Each replacement overwrites as many columns as it inserts, so a short last
// row keeps its width.
std::string hexLine(const std::string& offset, const std::string& pairs, const std::string& chars) {
  std::string line(80, ' ');
  line.replace(0, offset.size(), offset);
  line.replace(10, pairs.size(), pairs);
  line.replace(62, chars.size(), chars);
  return line + "\r\n";
}

struct GatherFormatCase {
  const char* name;
  BYTE mode;
  std::string data;
  // Both ends are inclusive: 0 and 3 in "abc\rdef" take four bytes, the CR among them.
  size_t a, b;  // the marked ends (either order)
  // Whether the target was already there; the gap is written only then.
  bool existed;
  // How many line ends go before appended text, in the style of the data: 2 gives LF LF for LF
  // lines, 1 gives CR LF for CR LF lines.
  BYTE gap;
  int mask;
  std::string expected;
};

TEST(GatherFormat, EachModeWritesTheBytesTheTableSays) {
  // A to Z, then A to J, so offset 16 is Q (51 hex) and the last row holds the four bytes G to J.
  std::string thirtySix;
  for (int i = 0; i < 36; ++i) thirtySix += char('A' + i % 26);
  std::string dump80(80, ' ');
  // The 68 x bytes fill one DUMP row exactly, so the y bytes start the second row at offset 68,
  // which is 44 hex.
  const std::string dumpData = std::string(68, 'x') + std::string(10, 'y');
  std::string dumpFirst = dump80, dumpSecond = dump80;
  dumpFirst.replace(0, 6, "000000");
  dumpFirst.replace(9, 68, std::string(68, 'x'));
  dumpSecond.replace(0, 6, "000044");
  dumpSecond.replace(9, 10, std::string(10, 'y'));
  // ALPHA, HEX and DUMP widen a mark to whole lines or rows: in DUMP the end 70 lies in the second
  // row, yet all ten y bytes are written. An ALPHA range that ends in LF alone still gets CR LF
  // after it, hence "a\n\r\n". The JUNK case writes 81 printable bytes, skipping 01 and 02: 80
  // fill the first row and a single c is left for the second, padded with 79 blanks.
  const GatherFormatCase cases[] = {
      {"ALPHA: the middle of a CR LF line gathers through its line end", VM_ALPHA, "one\r\ntwo words\r\nthree\r\n", 5, 9,
       false, 0, 0, "two words\r\n"},
      {"ALPHA: a last line without a line end gets CR LF", VM_ALPHA, "one\r\nlast", 5, 6, false, 0, 0, "last\r\n"},
      {"ALPHA: LF range appended with gap 2 writes LF LF, the text, CR LF", VM_ALPHA, "a\nb\n", 0, 0, true, 2, 0,
       "\n\na\n\r\n"},
      {"ALPHA: a CR LF range appended with gap 1 writes CR LF first", VM_ALPHA, "a\r\nb\r\n", 0, 0, true, 1, 0,
       "\r\na\r\n"},
      {"ALPHA: no gap for a new file", VM_ALPHA, "a\nb\n", 0, 0, false, 2, 0, "a\n\r\n"},
      {"ALPHA: the ends in either order", VM_ALPHA, "one\ntwo\n", 5, 0, false, 0, 0, "one\ntwo\n\r\n"},
      {"WRAP: the range as marked, a CR alone then CR LF", VM_WRAP, "abc\rdef", 0, 3, false, 0, 0, "abc\r\r\n"},
      {"HEX: the last 20 bytes of a 36-byte file give two lines", VM_HEX, thirtySix, 16, 35, false, 0, 0,
       hexLine("00000010", "51 52 53 54  55 56 57 58  59 5A 41 42  43 44 45 46", "QRSTUVWXYZABCDEF") +
           hexLine("00000020", "47 48 49 4A", "GHIJ")},
      {"HEX: a 10-byte file gives one line of ten pairs", VM_HEX, "0123456789", 0, 9, false, 0, 0,
       hexLine("00000000", "30 31 32 33  34 35 36 37  38 39", "0123456789")},
      {"HEX: an end inside a line writes the whole line", VM_HEX, thirtySix, 0, 3, false, 0, 0,
       hexLine("00000000", "41 42 43 44  45 46 47 48  49 4A 4B 4C  4D 4E 4F 50", "ABCDEFGHIJKLMNOP")},
      {"HEX: 0 and LF show as the placeholder, an existing file gets a blank line first", VM_HEX,
       std::string("\0\n\x01", 3), 0, 2, true, 0, 0, "\r\n\r\n" + hexLine("00000000", "00 0A 01", "\xFA\xFA\x01")},
      {"HEX: the mask puts the placeholder for control and high bytes", VM_HEX, "\x01\xA0z", 0, 2, false, 0, 1,
       hexLine("00000000", "01 A0 7A", "\xFA\xFAz")},
      {"DUMP: 80 columns hold 68 bytes from column 9", VM_DUMP, dumpData, 0, 70, false, 0, 0,
       dumpFirst + "\r\n" + dumpSecond + "\r\n"},
      {"JUNK: printable bytes in rows of the window's width, the end a row further", VM_JUNK,
       "ab\x01\x02" + std::string(100, 'c'), 0, 1, false, 0, 0,
       "ab" + std::string(78, 'c') + "\r\n" + "c" + std::string(79, ' ') + "\r\n"},
  };
  for (const GatherFormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The width of 80 matters to the expected rows: JUNK breaks its lines at the window's width.
    resetViewer(25, 80);
    gViewDisplay.mask = c.mask;
    gHistToggles.bGatherGap = c.gap;
    viewBytes(c.data);
    EXPECT_EQ(gathered(c.mode, c.a, c.b, c.existed, c.data), c.expected);
  }
  // Gap and mask are globals, and the next test expects no gap although its target exists.
  gHistToggles.bGatherGap = 0;
  gViewDisplay.mask = 0;
}

TEST(GatherFormat, Utf16TextKeepsItsUnitsAndTheMaskDropsLineBreaksOnTheClipboard) {
  resetViewer(25, 80);
  // The explicit length 8 keeps the NUL bytes: four UTF-16LE units, a, CR, LF and b.
  const std::string data("a\0\r\0\n\0b\0", 8);
  viewBytes(data);
  gViewDisplay.charset = VCS_UNICODE;
  gViewDisplay.encoding.unicode = VU_UTF16LE;
  // From here a line end is looked for in two-byte units, so CR LF is the four bytes 0D 00 0A 00.
  vwSetLineEndCodes();
  EXPECT_EQ(gathered(VM_ALPHA, 0, 0, true, data), std::string("a\0\r\0\n\0", 6)) << "a line ending in CR LF, no gap";
  gViewDisplay.mask = 1;
  // Offset 6 is the first byte of the last unit, and the whole b is still taken.
  EXPECT_EQ(vwGatherClipboardText(VM_WRAP, gViewFile.start, gViewFile.start + 6), u"ab");
  gViewDisplay.mask = 0;
  EXPECT_EQ(vwGatherClipboardText(VM_WRAP, gViewFile.start, gViewFile.start + 6), u"a\r\nb");
}

TEST(GatherFormat, OffsetsFrom4GiBAreWrittenInFull) {
  // A view whose data starts 4 GiB before the marked byte: only the offset text is looked at.
  resetViewer(25, 80);
  const std::string data(16, 'q');
  viewBytes(data);
  const BYTE* base = gViewFile.start;
  // The marked byte now has offset 100000000 hex, the first that needs nine digits. The memory
  // before base is not the view's, so nothing there may be read.
  gViewFile.start = base - 0x100000000ull;
  // The size grows by the same distance, so the 16 bytes at base still lie inside the view.
  gViewFile.size = 0x100000000ull + 17;
  std::string out;
  vwGatherFormat(VM_HEX, base, base, true, false, [&](const char* p, size_t n) {
    out.append(p, n);
    return true;
  });
  // Put back at once, because the shifted pointer does not point into the data.
  gViewFile.start = base;
  EXPECT_EQ(out.substr(0, 10), "100000000 ");
}

// The prompt on real files, answered through the headless console.
class GatherPromptTest : public ViewerKeysTest {
 protected:
  void SetUp() override {
    ViewerKeysTest::SetUp();
    openSized(80, 25);
    clipUseDesktopTools(false);
    resetViewer(25, 80);
    gHistToggles.bGatherGap = 0;
    // A gather leaves its target here, so it is emptied to keep one test's answer out of the next
    // test's prompt.
    gszGatherPath[0] = 0;
    gConfig.bAutoRefresh = 1;
    data = "first line\r\nsecond line\r\n";
    viewBytes(data);
    gViewerSession.szPath[0] = 0;
  }
  void TearDown() override {
    // Leaves no pointer to this test's bytes behind once the fixture is gone.
    gViewFile.start = gViewFile.end = nullptr;
    ViewerKeysTest::TearDown();
  }
  std::string data;
  std::string host(const std::string& name) { return tree.path() + "/" + name; }
  // A file that cannot be opened reads as an empty string, so a target that was never made fails
  // the comparison.
  std::string read(const std::string& name) {
    std::ifstream in(host(name), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Gathers the first line with Enter and answers the prompt with `target`, then the steps.
  int gatherTo(const std::u16string& target, std::vector<Step> more = {}) {
    // The step holds its own copy of the target, since it types the text later, from inside run().
    std::vector<Step> steps = {{u"Append marked text to file:", [target] { type(target + u"\r"); }}};
    for (Step& s : more) steps.push_back(std::move(s));
    // The index -1 stands for a file in no list. The mark covers three bytes, which ALPHA widens
    // to the whole first line. The result is 1 for a file or a print job and 0 for the clipboard
    // or a gather given up.
    return run([] { return vwGatherText(-1, gViewerSession.szPath, VM_ALPHA, gViewFile.start, gViewFile.start + 2, KEY_ENTER); },
               steps);
  }
  std::u16string clipboard() {
    WCHAR out[1025] = u"";
    ClipboardText(0, nullptr, 0, 0, out);
    return out;
  }
};

TEST_F(GatherPromptTest, AFileIsMadeThenAppendedToWithTheGap) {
  const std::u16string target = hostToDrivePath(host("out.txt"));
  EXPECT_EQ(1, gatherTo(target));
  EXPECT_EQ(read("out.txt"), "first line\r\n");
  // Set before the second gather, so the blank line between the two copies comes from the append.
  gHistToggles.bGatherGap = 1;
  EXPECT_EQ(1, gatherTo(target));
  EXPECT_EQ(read("out.txt"), "first line\r\n\r\nfirst line\r\n");
  EXPECT_EQ(std::u16string(gszGatherPath), target);
}

TEST_F(GatherPromptTest, ABareNameLiesBesideTheViewedFileAndLosesItsQuotes) {
  // Nothing creates viewed.txt: its path serves only to give the folder for the bare name.
  qswprintf(gViewerSession.szPath, PATH_BUFFER_CHARS, u"%s", hostToDrivePath(host("viewed.txt")).c_str());
  EXPECT_EQ(1, gatherTo(u"\"bare name.txt\""));
  EXPECT_EQ(read("bare name.txt"), "first line\r\n");
}

// The target is expanded for the viewed entry of the file list ("%4" its name without the
// extension); in a view of a file that is in no list "%4" stays as typed.
TEST_F(GatherPromptTest, TheTargetIsExpandedForAListedFileOnly) {
  testing_fs::DriveMap map("T=" + tree.path());
  testing_fs::writeFile(host("notes.txt"), data);
  ASSERT_NO_FATAL_FAILURE(listDriveTRoot(1));
  qswprintf(gViewerSession.szPath, PATH_BUFFER_CHARS, u"%s", u"T:\\notes.txt");
  // Index 0 is the listed notes.txt, which makes "%4" become "notes".
  EXPECT_EQ(1, run([] { return vwGatherText(0, gViewerSession.szPath, VM_ALPHA, gViewFile.start, gViewFile.start + 2, KEY_ENTER); },
                   {{u"Append marked text to file:", [] { type(u"%4-gathered.txt\r"); }}}));
  EXPECT_EQ(read("notes-gathered.txt"), "first line\r\n");
  // The session's path still names T:\notes.txt; only the index is now -1, so the index decides
  // whether the target is expanded.
  EXPECT_EQ(1, gatherTo(u"%4-gathered.txt"));
  EXPECT_EQ(read("%4-gathered.txt"), "first line\r\n");
}

// In an archive window a relative target lies in the archive's folder, as if that folder were
// current: ".\name" in it, "\name" at the root of its drive.
TEST_F(GatherPromptTest, InAnArchiveWindowRelativeTargetsStartFromTheArchivesFolder) {
  testing_fs::DriveMap map("T=" + tree.path());
  ASSERT_EQ(0, mkdir(host("sub").c_str(), 0755));
  qswprintf(gOpenArchive.szPath, PATH_BUFFER_CHARS, u"%s", u"T:\\sub\\pack.zip");
  // The ASSERT stands before this line, so an early return cannot leave the archive window
  // switched on for later tests.
  gOpenArchive.fWindow = 1;
  const int dotted = gatherTo(u".\\dotted.txt");
  const int rooted = gatherTo(u"\\rooted.txt");
  gOpenArchive.fWindow = 0;
  gOpenArchive.szPath[0] = 0;
  EXPECT_EQ(1, dotted);
  EXPECT_EQ(read("sub/dotted.txt"), "first line\r\n");
  EXPECT_EQ(1, rooted);
  EXPECT_EQ(read("rooted.txt"), "first line\r\n");
}

TEST_F(GatherPromptTest, TheClipboardFormsReplaceOrAppend) {
  // The length 4 counts the terminating NUL of "old".
  ClipboardText(1, u"old", 4, 0, nullptr);
  // A clipboard gather returns 0 even when it worked, so the clipboard's text is what proves it.
  EXPECT_EQ(0, gatherTo(u"clip+:"));
  EXPECT_EQ(clipboard(), u"oldfirst line\r\n") << "CLIP+: appends (gap 0: nothing between)";
  EXPECT_EQ(0, gatherTo(u"CLIP-:"));
  EXPECT_EQ(clipboard(), u"first line\r\n") << "CLIP-: replaces";
  EXPECT_EQ(0, run([] { return vwGatherText(-1, gViewerSession.szPath, VM_ALPHA, gViewFile.start, gViewFile.start, KEY_ENTER); },
                   {{u"Append marked text to file:", vk(VK_F1 + 3)}}))
      << "F4 with an empty line writes nothing";
  EXPECT_EQ(clipboard(), u"first line\r\n");
}

TEST_F(GatherPromptTest, APipeIsRefusedWithError5) {
  ASSERT_EQ(0, mkfifo(host("pipe").c_str(), 0644));
  // The pipe has no reader, so a plain blocking open for writing would hang here. Answering c at
  // the error box leads back to the prompt, which then needs its own Esc.
  EXPECT_EQ(0, gatherTo(hostToDrivePath(host("pipe")), {{u"Retry", keys(u"c")}, {u"Append marked text to file:", vk(VK_ESCAPE)}}));
  // Screens are counted from 0 in step order, so 1 is the error box. Either the number or the word
  // is accepted, and "ccess" matches both spellings of its first letter.
  EXPECT_TRUE(shows(1, u"[5]") || shows(1, u"ccess")) << "the error box names error 5";
}

TEST_F(GatherPromptTest, AFullDiskCutsTheAppendBack) {
  if (!tree.mountFs("small", "tmpfs", "size=64k")) GTEST_SKIP() << "no tmpfs mount here";
  const std::string full = host("small/full.txt");
  {
    // The block closes the stream, so the 60 KiB are on the file system before the gather starts
    // and 4 KiB of the 64 remain.
    std::ofstream f(full, std::ios::binary);
    f << std::string(60 * 1024, 'z');
  }
  // A gathered range larger than what is left on the file system.
  std::string big;
  // 2000 lines of 28 bytes make 56,000 bytes, far more than the 4 KiB left, so the write fails
  // after it has begun.
  for (int i = 0; i < 2000; ++i) big += "a line that fills the disk\r\n";
  viewBytes(big);
  data = big;
  // WRAP takes the range as marked, and since the end is inclusive, end - 1 covers the data to its
  // last byte.
  const int result = run(
      [] { return vwGatherText(-1, gViewerSession.szPath, VM_WRAP, gViewFile.start, gViewFile.end - 1, KEY_ENTER); },
      {{u"Append marked text to file:", [full] { type(hostToDrivePath(full) + u"\r"); }},
       {u"Disk Full", vk(VK_ESCAPE)}});
  EXPECT_EQ(0, result);
  struct stat st{};
  stat(full.c_str(), &st);
  EXPECT_EQ(st.st_size, 60 * 1024) << "the append is cut back to the file's old length";
}

// A gather into a new file that the disk cannot take leaves no file behind.
TEST_F(GatherPromptTest, AFullDiskLeavesNoNewFileBehind) {
  if (!tree.mountFs("small", "tmpfs", "size=64k")) GTEST_SKIP() << "no tmpfs mount here";
  {
    // The space is taken by another file this time, so the target does not exist when the gather
    // starts and has no old length to go back to.
    std::ofstream f(host("small/filler"), std::ios::binary);
    f << std::string(60 * 1024, 'z');
  }
  std::string big;
  for (int i = 0; i < 2000; ++i) big += "a line that fills the disk\r\n";
  viewBytes(big);
  data = big;
  const std::string target = host("small/new.txt");
  const int result = run(
      [] { return vwGatherText(-1, gViewerSession.szPath, VM_WRAP, gViewFile.start, gViewFile.end - 1, KEY_ENTER); },
      {{u"Append marked text to file:", [target] { type(hostToDrivePath(target) + u"\r"); }},
       {u"Disk Full", vk(VK_ESCAPE)}});
  EXPECT_EQ(0, result);
  EXPECT_NE(0, access(target.c_str(), F_OK)) << "the file the gather made is gone";
}

TEST_F(GatherPromptTest, LptAndPrnAreRawJobsEndingWithAFormFeed) {
  if (!search_test::testPrintServiceRunning()) GTEST_SKIP() << "the test print service is not running";
  for (const char16_t* target : {u"LPT1", u"prn"}) {
    SCOPED_TRACE(std::string(target[0] == u'L' ? "LPT1" : "prn"));
    // A gap of 2 would show up as leading line ends if print jobs received it.
    gHistToggles.bGatherGap = 2;
    EXPECT_EQ(1, gatherTo(target));
    const DWORD job = printLastJobId();
    // Zero means no job was made, and the lookup below would have nothing to find.
    ASSERT_NE(0u, job);
    EXPECT_EQ(search_test::printedJob("QdrTest", job), "first line\r\n\f") << "no gap, a form feed last";
  }
}

}  // namespace
