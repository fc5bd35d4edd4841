// Ctrl+B and Alt+B on a real folder: the list in each encoding with "\n" line ends, appended to a
// read-only file, on the clipboard, cut short by a full volume with the lines before kept; and
// Alt+B on a name full of shell characters running one command that gets the name as one
// argument.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "commands/batchlist.h"
#include "commands/taggedlist_support.h"
#include "fs/pathsvc.h"
#include "launch/run.h"
#include "platform/keylayout.h"
#include "platform/spawn.h"
#include "ui/clipboard.h"
#include "views/filelayout.h"

namespace {

using testing_fs::readFile;
using testing_fs::writeFile;

constexpr BYTE kF4 = VK_F1 + 3;

class BatchList : public TaggedListTest {
 protected:
  // Ctrl+B with every key typed ahead: the name, Enter, F4 `steps` times, the mask, Enter.
  int writeList(const std::u16string& name, int steps, const std::u16string& mask) {
    type(name + u"\r");
    for (int i = 0; i < steps; ++i) pressVk(kF4);
    type(mask + u"\r");
    int row = 0, col = 0;
    return WriteBatchList(&row, &col);
  }
  // The output of the written list run by sh.
  std::string runList(const std::string& file) {
    std::string out;
    EXPECT_TRUE(procRunCapture({"sh", "-c", "exec sh \"$0\" 2>&1", file}, 60000, out));
    return out;
  }
};

TEST_F(BatchList, TheListIsWrittenInEachEncodingWithLineFeeds) {
  const struct {
    int steps;            // F4 presses: OEM, ANSI, UTF-16
    std::string eAcute;   // how "é" is written
    std::string lineEnd;  // the bytes ending each line
  } cases[] = {
      {0, "\x82", "\n"},
      {1, "\xC3\xA9", "\n"},  // the ANSI page of the platform is UTF-8
      {2, std::string("\xE9\0", 2), std::string("\n\0", 2)},
  };
  taggedFiles("d", {{"caf\xC3\xA9.txt", "1"}, {"plain.txt", "2"}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.steps);
    const std::string file = "list" + std::to_string(c.steps);
    EXPECT_EQ(1, writeList(u"T:\\" + std::u16string(file.begin(), file.end()), c.steps, u"echo %1"));
    const std::string bytes = readFile(host(file));
    EXPECT_NE(std::string::npos, bytes.find(c.eAcute)) << "the name's character in the chosen encoding";
    EXPECT_EQ(std::string::npos, bytes.find('\r')) << "no CR: sh would keep it in the last word";
    EXPECT_EQ(c.lineEnd, bytes.substr(bytes.size() - c.lineEnd.size()));
    if (c.steps == 2) { EXPECT_EQ(0u, bytes.size() % 2); }
  }
}

// A list name typed as a host path is the file it names.
TEST_F(BatchList, AHostPathNameIsTheFileItNames) {
  taggedFiles("h", {{"one.txt", "1"}});
  EXPECT_EQ(1, writeList(utf8ToWide(host("h.lst")), 0, u"echo %1"));
  EXPECT_NE(std::string::npos, readFile(host("h.lst")).find("one.txt"));
}

// The cursor walks along with the run and stays on the last entry written.
TEST_F(BatchList, TheCursorStaysOnTheLastEntryWritten) {
  taggedFiles("w", {{"a.txt", "a"}, {"b.txt", "b"}, {"c.txt", "c"}, {"d.txt", "d"}});
  UntagEntry(nullptr, slot("d.txt"));
  gwFileRows = 4;
  gaPane[0].nColumns = 1;
  gaPane[0].nColumnPitch = gaPane[0].nColumnWidth = 20;
  gaPane[0].nPerPage = 4;
  gnFirstShown = 1;
  type(u"T:\\w.lst\r");
  type(u"echo %1\r");
  int row = 3, col = 0;
  ASSERT_EQ(1, WriteBatchList(&row, &col));
  EXPECT_EQ(slot("c.txt"), gnFirstShown + row);
  EXPECT_EQ(0, col);
}

TEST_F(BatchList, HostileNamesReachTheCommandAsOneWordEach) {
  const std::string hostile = "a b$HOME`id`'q'.txt";
  taggedFiles("d", {{hostile, "x"}, {"-dash.txt", "y"}});
  EXPECT_EQ(1, writeList(u"T:\\list.sh", 0, u"printf '[%%s]\\n' %1"));
  const std::string words = runList(host("list.sh"));
  EXPECT_NE(std::string::npos, words.find("[" + host("d/" + hostile) + "]\n")) << words;
  EXPECT_NE(std::string::npos, words.find("[" + host("d/-dash.txt") + "]\n")) << words;
  EXPECT_EQ(std::string::npos, words.find("uid=")) << "the backquotes ran: " << words;
}

TEST_F(BatchList, AppendingToAReadOnlyFileClearsItsReadOnlyMark) {
  taggedFiles("d", {{"one.txt", "1"}});
  writeFile(host("list.sh"), "old\n");
  ASSERT_EQ(0, chmod(host("list.sh").c_str(), 0444));
  int row = 0, col = 0;
  EXPECT_EQ(1, answering([&] { return WriteBatchList(&row, &col); },
                         {{u"BATCH file name", u"T:\\list.sh\r"}, {u"replace?", u"aecho %4.%5\r"}}));
  EXPECT_EQ("old\necho one.txt\n", readFile(host("list.sh")));
  struct stat st;
  ASSERT_EQ(0, stat(host("list.sh").c_str(), &st));
  EXPECT_TRUE(st.st_mode & S_IWUSR);
}

TEST_F(BatchList, ClipInAnyCaseFillsTheClipboard) {
  taggedFiles("d", {{"one.txt", "1"}, {"two.txt", "2"}});
  ClipboardText(1, u"before", 7, 0, nullptr);
  EXPECT_EQ(1, writeList(u"clip:", 0, u"echo %4.%5"));
  WCHAR out[1025] = u"";
  ClipboardText(0, nullptr, 0, 0, out);
  EXPECT_EQ(u"echo one.txt\necho two.txt\n", std::u16string(out));
  EXPECT_FALSE(testing_fs::exists(host("d/clip:")));
}

TEST_F(BatchList, AFullVolumeSaysDiskFullAndKeepsTheLinesWritten) {
  if (!tree.mountFs("small", "tmpfs", "size=12k")) GTEST_SKIP() << "no mounts here (root and a mount namespace needed)";
  std::map<std::string, std::string> files;
  for (int i = 0; i < 400; ++i) files[std::string(60, 'n') + std::to_string(1000 + i)] = "";
  taggedFiles("d", files);
  type(u"T:\\small\\list.sh\r");
  type(u"echo %4\r");
  int row = 0, col = 0;
  EXPECT_EQ(1, answering([&] { return WriteBatchList(&row, &col); }, {{u"Disk Full", u"\r"}}));
  const std::string bytes = readFile(host("small/list.sh"));
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(0u, bytes.size() % std::string("echo " + std::string(60, 'n') + "1000\n").size())
      << "whole lines only: every line written before the volume filled";
  EXPECT_EQ(0, bytes.find("echo " + std::string(60, 'n') + "1000\n"));
}

TEST_F(BatchList, AltBRunsOneCommandThatGetsTheNameAsOneArgument) {
  ASSERT_GT(CreateSessionTempDir(), 0u);
  const std::string hostile = "it's a $name with `id` & more;.txt";
  taggedFiles("d", {{hostile, "x"}});
  const std::string out = host("args.txt");
  const std::u16string line = u"printf '%%s|' %4.%5 > " + lineFromHost(out);
  type(line + u"\r");
  gfKeepScreen = 1;
  const int r = RunBatchLine(unsigned(slot(hostile)));
  gfKeepScreen = 0;
  RemoveSessionTempDir();
  EXPECT_EQ(1, r);
  EXPECT_EQ(hostile + "|", readFile(out));
}

}  // namespace
