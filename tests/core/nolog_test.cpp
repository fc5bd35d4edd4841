/*
 * Checks how a list of folders to leave unlogged is read and how paths are tested against it. Each
 * test hands bytes to ApplyNoLogBytes, which fills the table gaNoLog and its count gnNoLogEntries
 * and names refused lines in a problem list; IsNoLogPath then answers from that table for a level
 * and a path. The table is global, so the fixture zeroes the count before a test and frees the
 * list after it.
 */
#include "core/nolog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/wstr.h"

namespace {

using Bytes = std::vector<BYTE>;

Bytes narrowFile(const std::string& text, bool mark) {
  std::string all = (mark ? std::string("\xEF\xBB\xBF") : std::string()) + text;
  return Bytes(all.begin(), all.end());
}

// Writes UTF-16 with its FF FE mark and the low byte of each unit first, so 'A' becomes 41 00.
Bytes utf16File(const std::u16string& text) {
  Bytes bytes = {0xFF, 0xFE};
  for (char16_t c : text) {
    bytes.push_back(BYTE(c & 0xFF));
    bytes.push_back(BYTE(c >> 8));
  }
  return bytes;
}

// Ten lines that give seven entries: the comment and the blank line give none, the sixth and
// seventh are refused, and the "**" line gives two.
const char kList[] =
    "; folders never to log\r\n"
    "\\$RECYCLE.BIN\r\n"
    "node_modules   \r\n"
    "C:\\Users\\**\\Cache\r\n"
    "C:\\Temp\\\r\n"
    "*:Temp\\x\r\n"
    "C:\\**Temp\r\n"
    "*:Temp\r\n"
    "*\\build\r\n"
    "\r\n";

class NoLog : public ::testing::Test {
 protected:
  void SetUp() override { gnNoLogEntries = 0; }
  void TearDown() override { FreeNoLogList(); }
  void apply(const Bytes& bytes) {
    problems.clear();
    ApplyNoLogBytes(bytes, u"QNOLOG.INI", &problems);
  }
  SettingsProblems problems;
};

TEST_F(NoLog, ReadsPatternsAndTheirLevels) {
  apply(narrowFile(kList, false));
  ASSERT_EQ(7, gnNoLogEntries);
  EXPECT_EQ(u"*:\\$RECYCLE.BIN", std::u16string(gaNoLog[0].pszPattern));
  // wLevel counts the folders below the root: "\$RECYCLE.BIN" is 1, and "*\build", read as
  // "*:\*\build", is 2.
  EXPECT_EQ(1, gaNoLog[0].wLevel);
  EXPECT_TRUE(gaNoLog[1].fNameOnly);
  EXPECT_EQ(u"C:\\Users\\**\\Cache", std::u16string(gaNoLog[2].pszPattern));
  EXPECT_EQ(u"C:\\Users\\Cache", std::u16string(gaNoLog[3].pszPattern)) << "the companion without \"**\\\"";
  EXPECT_TRUE(gaNoLog[2].fDeep && gaNoLog[3].fDeep);
  EXPECT_EQ(u"C:\\Temp", std::u16string(gaNoLog[4].pszPattern));
  EXPECT_EQ(u"*:Temp", std::u16string(gaNoLog[5].pszPattern));
  EXPECT_EQ(u"*:\\*\\build", std::u16string(gaNoLog[6].pszPattern));
  EXPECT_EQ(2, gaNoLog[6].wLevel);
  ASSERT_EQ(2u, problems.size()) << "the two ignored lines are named";
  EXPECT_EQ(6, problems[0].line);
  EXPECT_EQ(7, problems[1].line);
}

TEST_F(NoLog, TestsDirectories) {
  apply(narrowFile(kList, false));
  // The level is the path's depth. "\$RECYCLE.BIN" fits at level 1 only, so the same name one
  // folder deeper gives 0, while the bare name node_modules fits at level 3 too. Case is ignored.
  const struct {
    int level;
    const char16_t* path;
    int expected;
  } cases[] = {
      {1, u"D:\\$Recycle.Bin", 1},   {2, u"D:\\x\\$RECYCLE.BIN", 0},
      {3, u"C:\\src\\app\\node_modules", 1}, {1, u"C:\\node_modules2", 0},
      {4, u"C:\\Users\\a\\b\\Cache", 1}, {2, u"C:\\Users\\Cache", 1}, {2, u"C:\\Users\\Caches", 0},
      {1, u"C:\\Temp", 1},           {2, u"C:\\x\\Temp", 0},
      {2, u"E:\\proj\\build", 1},    {3, u"E:\\proj\\sub\\build", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, IsNoLogPath(c.level, c.path)) << wideToUtf8(c.path);
}

TEST_F(NoLog, ReadsTheSameInEveryEncoding) {
  apply(narrowFile(kList, false));
  std::vector<std::u16string> plain;
  for (int i = 0; i < gnNoLogEntries; ++i) plain.push_back(gaNoLog[i].pszPattern);
  for (const Bytes& bytes : {narrowFile(kList, true), utf16File(utf8ToWide(kList))}) {
    apply(bytes);
    std::vector<std::u16string> read;
    for (int i = 0; i < gnNoLogEntries; ++i) read.push_back(gaNoLog[i].pszPattern);
    EXPECT_EQ(plain, read);
  }
  apply(narrowFile("C:\\Program Files\\Gro\xDF\r\n", false));  // an OEM byte beyond ASCII
  ASSERT_EQ(1, gnNoLogEntries);
}

TEST_F(NoLog, ALongLineIsNamedAndTheRestRead) {
  apply(narrowFile("a\n" + std::string(2000, 'x') + "\nb\n", false));
  EXPECT_EQ(2, gnNoLogEntries);
  ASSERT_EQ(1u, problems.size());
  EXPECT_EQ(2, problems[0].line);
}

TEST_F(NoLog, ASwitchedOffListMatchesNothing) {
  apply(narrowFile(kList, false));
  FreeNoLogList();
  // A count of -1 means switched off: loading must leave it so, and no path may match.
  gnNoLogEntries = -1;
  LoadNoLogList();
  EXPECT_EQ(0, IsNoLogPath(1, u"D:\\$RECYCLE.BIN"));
  EXPECT_EQ(-1, gnNoLogEntries);
  gnNoLogEntries = 0;
}

// A line written as a host folder is the drive path that maps it, with its wildcards.
TEST_F(NoLog, AHostFolderIsItsDrivePath) {
  // The third line gives two entries, since "**" may also stand for no folder: C:\srv\tmp matches
  // at level 2.
  apply(narrowFile("/srv/cache\r\n/srv/*/node_modules/\r\n/srv/**/tmp\r\n", false));
  ASSERT_EQ(4, gnNoLogEntries);
  EXPECT_TRUE(problems.empty());
  EXPECT_EQ(u"C:\\srv\\cache", std::u16string(gaNoLog[0].pszPattern));
  EXPECT_EQ(u"C:\\srv\\*\\node_modules", std::u16string(gaNoLog[1].pszPattern));
  EXPECT_EQ(2, gaNoLog[0].wLevel);
  EXPECT_TRUE(IsNoLogPath(2, u"C:\\srv\\cache"));
  EXPECT_TRUE(IsNoLogPath(3, u"C:\\srv\\web\\node_modules"));
  EXPECT_FALSE(IsNoLogPath(3, u"C:\\srv\\web\\src"));
  EXPECT_TRUE(IsNoLogPath(4, u"C:\\srv\\a\\b\\tmp"));
  EXPECT_TRUE(IsNoLogPath(2, u"C:\\srv\\tmp"));
}

}  // namespace
